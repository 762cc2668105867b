#!/usr/bin/env python3
"""The prompt at 96 and at 144 DPI under Wine, on a prefix and Xvfb of its
own: the dialog laid out at the DPI, and the ball read from a screenshot,
90 px at both (drawn at its stored size) and pixel for pixel the bitmap
(nothing stretched it).

    dpi_test.py BUILD WORK
"""
import os
import shutil
import subprocess
import sys
import time

from launchkit import wine
from launchkit.skip import need

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

DPI_KEYS = [r"HKCU\Control Panel\Desktop", r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"]
# The ball's two greens (grass); the picture's outermost pixels are black.
GREENS = {(0, 0x80, 0), (0, 0xFF, 0)}


def winpath(path):
    return "Z:" + path.replace("/", "\\")


def set_dpi(env, dpi, log):
    for key in DPI_KEYS:
        subprocess.run(["wine", "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                       env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, check=True)
    # Read when the server starts afresh.
    subprocess.run(["wineserver", "-k"], env=env, stdout=log, stderr=log)
    subprocess.run(["wineserver", "-w"], env=env, stdout=log, stderr=log, timeout=60)


def pixels(png):
    """(width, height, rows of (r, g, b)) of an image, through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True, check=True).stdout
    w, h = map(int, size.split())
    raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return w, h, [[tuple(raw[3 * (y * w + x):3 * (y * w + x) + 3]) for x in range(w)] for y in range(h)]


def green_box(png):
    w, h, rows = pixels(png)
    xs = [x for y in range(h) for x in range(w) if rows[y][x] in GREENS]
    ys = [y for y in range(h) for x in range(w) if rows[y][x] in GREENS]
    return (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if xs else (0, 0)


def shoot(env, dpi, build, work):
    """One run of the checker's dpi mode; the facts it wrote and what the
    screenshot shows."""
    run = os.path.join(work, str(dpi))
    shutil.rmtree(run, ignore_errors=True)
    os.makedirs(run)
    tests = os.path.join(build, "prompt", "tests")
    args = ["wine", os.path.join(tests, "checker.exe"), "dpi", winpath(run), winpath(os.path.join(build, "dist", "playprompt.exe")),
            winpath(os.path.join(tests, "probe.dll"))]
    with open(os.path.join(run, "checker.log"), "w") as out:
        checker = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    rect = os.path.join(run, "shot.rect")
    deadline = time.monotonic() + 60
    while not os.path.exists(rect) and checker.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    facts = {}
    if os.path.exists(rect):
        with open(rect) as f:
            facts = {w[0]: list(map(int, w[1:])) for w in (line.split() for line in f) if w}
        shot = os.path.join(run, "screen.png")
        subprocess.run(["import", "-display", env["DISPLAY"], "-window", "root", shot], check=True)
        x, y, w, h = facts["dialog"]
        subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", os.path.join(run, "dialog.png")],
                       check=True)
        x, y, w, h = facts["picture"]
        subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", os.path.join(run, "ball.png")],
                       check=True)
        open(os.path.join(run, "shot.done"), "w").close()
    try:
        checker.wait(60)
    except subprocess.TimeoutExpired:
        checker.kill()
    with open(os.path.join(run, "checker.log")) as f:
        log = f.read()
    return run, facts, checker.returncode, log


def main():
    build, work = (os.path.abspath(a) for a in sys.argv[1:3])
    need("wine", "wineserver", "Xvfb", "import", "convert", "identify", "compare")
    os.makedirs(work, exist_ok=True)
    xvfb, display = wine.start_xvfb(os.path.join(work, "xvfb.log"))
    env = wine.wine_env(os.path.join(work, "prefix"), display, os.environ["PATH"])
    faults, seen = [], {}
    bitmap = os.path.join(work, "football.png")
    subprocess.run(["convert", os.path.join(build, "prompt", "football.bmp"), bitmap], check=True)
    try:
        wine.make_prefix(env, os.path.join(work, "wine.log"))
        for dpi in (96, 144):
            with open(os.path.join(work, "wine.log"), "a") as log:
                set_dpi(env, dpi, log)
            run, facts, code, log = shoot(env, dpi, build, work)
            if code != 0 or not facts:
                faults.append(f"{dpi} DPI: the checker ended with {code}:\n{log}")
                continue
            seen[dpi] = facts
            ball = os.path.join(run, "ball.png")
            differ = subprocess.run(["compare", "-metric", "AE", ball, bitmap, "null:"], capture_output=True,
                                    text=True).stderr.strip()
            green = green_box(os.path.join(run, "dialog.png"))
            width = green[0] + 2  # the black frame around the grass
            print(f"{dpi} DPI: the prompt sees {facts['dpi'][0]} DPI; dialog {facts['dialog'][2]}x{facts['dialog'][3]} px, "
                  f"client {facts['client'][0]}x{facts['client'][1]} px; ball {width} px wide in the screenshot "
                  f"(grass {green[0]}x{green[1]}), {differ} pixels differ from the bitmap")
            if facts["dpi"][0] != dpi:
                faults.append(f"{dpi} DPI: the prompt's dialog is at {facts['dpi'][0]} DPI")
            if facts["picture"][2:] != [90, 90] or width != 90 or green[1] + 2 != 90:
                faults.append(f"{dpi} DPI: the ball is {facts['picture'][2]}x{facts['picture'][3]} px as placed, "
                              f"{width} px wide in the screenshot; 90 wanted")
            if differ != "0":
                faults.append(f"{dpi} DPI: the ball on the screen differs from the bitmap in {differ} pixels "
                              "(stretched or not drawn)")
        if len(seen) == 2:
            ratio = [seen[144]["client"][i] / seen[96]["client"][i] for i in (0, 1)]
            print(f"dialog client at 144 DPI against 96: {ratio[0]:.2f} x {ratio[1]:.2f}")
            if not all(1.4 <= r <= 1.6 for r in ratio):
                faults.append(f"the dialog at 144 DPI is {ratio[0]:.2f} x {ratio[1]:.2f} times its size at 96, "
                              "not laid out at the DPI")
    finally:
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
        xvfb.kill()
        xvfb.wait()
    print("FAIL: " + "\n  ".join(faults) if faults else "the prompt at 96 and 144 DPI as expected")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

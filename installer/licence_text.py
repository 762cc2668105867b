"""The installer's licence page: the notices the package carries, one
after another under their names, CR LF as the player's texts are.

    licence_text.py OUT FILE...
"""
import os
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: licence_text.py OUT FILE...")
    parts = []
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            text = f.read().replace(b"\r\n", b"\n").decode("latin-1").rstrip("\n")
        name = "DOSBOX\\" + os.path.basename(path)
        parts.append(f"{name}\n{'=' * len(name)}\n\n{text}\n")
    with open(sys.argv[1], "wb") as f:
        f.write("\n\n".join(parts).replace("\n", "\r\n").encode("latin-1"))


if __name__ == "__main__":
    main()

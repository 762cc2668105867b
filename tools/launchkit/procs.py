"""The one scan of /proc: which processes run in a folder, and what they
are and have spent.  A process that ends during the scan, or is not ours to
read, is passed over."""
import os

CLK_TCK = os.sysconf("SC_CLK_TCK")


def in_folder(folder, is_it):
    """Pids of the processes whose current folder is `folder` and for which
    is_it(pid) holds."""
    real = os.path.realpath(folder)
    pids = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.path.realpath(f"/proc/{pid}/cwd") == real and is_it(pid):
                pids.append(int(pid))
        except OSError:
            pass
    return pids


def program(pid):
    """The program as the process was started: its first argument (a Wine
    process gives its Windows path there)."""
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return f.read().split(b"\0")[0].decode(errors="replace")


def executable(pid):
    return os.path.realpath(f"/proc/{pid}/exe")


def name(pid):
    """The process's short name, or "" when there is no such process."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def stat(pid):
    """A process's parent pid and the CPU seconds it has spent (user and
    system); OSError when it is gone."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[1]), (int(fields[11]) + int(fields[12])) / CLK_TCK

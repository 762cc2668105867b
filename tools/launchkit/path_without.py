"""A PATH without some programs: one folder of links to every other program
on it, for a road that must not reach them (Wine and a Linux dosbox, a build
without node and npm, a fetch without apt)."""
import os
import shutil


def path_without(bin_dir, hidden, path=None):
    """Makes bin_dir (afresh) hold a link to each program on `path` (PATH by
    default), the first of each name as a shell finds it, but those named in
    `hidden`.  Each entry is taken from the folder's absolute path, so a
    relative entry links to what it names from here; a folder that is not
    there or not readable is passed over.  Returns the folders a hidden
    program was found in, for CMake's CMAKE_IGNORE_PATH."""
    shutil.rmtree(bin_dir, ignore_errors=True)
    os.makedirs(bin_dir)
    hidden_in = []
    for folder in (path if path is not None else os.environ["PATH"]).split(os.pathsep):
        if not folder:
            continue
        folder = os.path.abspath(folder)
        try:
            names = sorted(os.listdir(folder))
        except OSError:
            continue
        for name in names:
            program = os.path.join(folder, name)
            if not (os.path.isfile(program) and os.access(program, os.X_OK)):
                continue
            if name in hidden:
                hidden_in.append(folder)
            elif not os.path.lexists(os.path.join(bin_dir, name)):
                os.symlink(program, os.path.join(bin_dir, name))
    return sorted(set(hidden_in))

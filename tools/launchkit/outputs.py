"""Writing a build step's output."""


def write_changed(path, data):
    """Writes the bytes `data` to `path` unless it holds them already: unchanged
    bytes keep the file's time, so nothing that depends on it is redone."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)

"""The fields of a Windows shortcut (.lnk) that say what it starts: the
target's local path, the working folder, the arguments and the icon."""
import struct

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON, UNICODE = (
    1 << n for n in range(8))


def _cstring(data, at, wide):
    if wide:
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[at:end].decode("utf-16-le")
    return data[at:data.index(b"\0", at)].decode("latin-1")


def read(data):
    """{"target", "working_dir", "arguments", "icon", "icon_index"}; absent
    strings are ""."""
    if struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise ValueError("not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    icon_index = struct.unpack_from("<i", data, 0x38)[0]
    at = 0x4C
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = ""
    if flags & HAS_LINK_INFO:
        size, header, info_flags, _, base, _, suffix = struct.unpack_from("<7I", data, at)
        if info_flags & 1:
            if header >= 0x24:
                base_w, suffix_w = struct.unpack_from("<2I", data, at + 28)
                target = _cstring(data, at + base_w, True) + _cstring(data, at + suffix_w, True)
            else:
                target = _cstring(data, at + base, False) + _cstring(data, at + suffix, False)
        at += size
    wide = bool(flags & UNICODE)
    strings = {}
    for flag, name in ((HAS_NAME, "name"), (HAS_RELATIVE_PATH, "relative_path"), (HAS_WORKING_DIR, "working_dir"),
                       (HAS_ARGUMENTS, "arguments"), (HAS_ICON, "icon")):
        if flags & flag:
            count = struct.unpack_from("<H", data, at)[0]
            length = count * (2 if wide else 1)
            raw = data[at + 2:at + 2 + length]
            # Wine counts the terminating NUL in.
            strings[name] = raw.decode("utf-16-le" if wide else "latin-1").rstrip("\0")
            at += 2 + length
    return {"target": target, "working_dir": strings.get("working_dir", ""),
            "arguments": strings.get("arguments", ""), "icon": strings.get("icon", ""), "icon_index": icon_index}

// Cuts a program path down to its directory, in place; a drive's root
// keeps its separator: D:\PLAY.EXE gives D:\, not D:.
// The character step is a parameter so the host tests can stand in for
// CharNextA; a double-byte character is stepped over whole, so its second
// byte is never taken for a separator.
#ifndef PLAYPROMPT_DIRCUT_H
#define PLAYPROMPT_DIRCUT_H

template <typename Step>
inline void CutToDirectory(char *path, Step next)
{
    char *cut = path;
    for (char *p = path; *p; p = next(p)) {
        if (*p == '\\' || *p == '/')
            cut = p;
    }
    // A bare "D:" names that drive's remembered directory, not its root.
    if (cut == path + 2 && path[1] == ':')
        ++cut;
    *cut = 0;
}

// GetModuleFileNameA returns the length copied; a name that fills the whole
// buffer (XP leaves it without a NUL, later Windows cut it short by one)
// has been cut, and its last separator may be a parent folder's.  Then
// nothing is kept and false comes back, so no other folder is ever taken
// for the program's own.
template <typename Step>
inline bool CutModulePath(char *path, unsigned long len, unsigned long size, Step next)
{
    if (len >= size) {
        path[0] = 0;
        return false;
    }
    path[len] = 0;
    CutToDirectory(path, next);
    return true;
}

#endif

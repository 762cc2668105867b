// What the player sees, for the player's Wine tests, run under the same
// wineserver as the game.
//   look            one line per visible top-level window:
//                   pid|class|title|x y w h|iconic|the text of its static controls
//   look consoles   for each cmd.exe with a console: "== console PID",
//                   "title TITLE", then the lines on its screen
//   look close CLASS   the close box of each visible window of that class
//                   pressed (its system menu's Close)
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string text(HWND w)
{
    char buf[2048];
    int n = GetWindowTextA(w, buf, sizeof buf);
    std::string s(buf, n > 0 ? n : 0);
    for (char &c : s)
        if (c == '\r' || c == '\n' || c == '|')
            c = ' ';
    return s;
}

BOOL CALLBACK statics(HWND w, LPARAM out)
{
    char cls[64];
    GetClassNameA(w, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") == 0 && IsWindowVisible(w)) {
        std::string *s = (std::string *)out;
        *s += text(w) + " ";
    }
    return TRUE;
}

BOOL CALLBACK top(HWND w, LPARAM)
{
    if (!IsWindowVisible(w))
        return TRUE;
    char cls[128];
    GetClassNameA(w, cls, sizeof cls);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    RECT r;
    GetWindowRect(w, &r);
    std::string inside;
    EnumChildWindows(w, statics, (LPARAM)&inside);
    std::printf("%lu|%s|%s|%ld %ld %ld %ld|%d|%s\n", pid, cls, text(w).c_str(), r.left, r.top, r.right - r.left,
                r.bottom - r.top, IsIconic(w) ? 1 : 0, inside.c_str());
    return TRUE;
}

void console(DWORD pid)
{
    FreeConsole();
    if (!AttachConsole(pid))
        return;
    HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                             OPEN_EXISTING, 0, NULL);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(out, &info)) {
        FreeConsole();
        return;
    }
    std::string all = "== console " + std::to_string(pid) + "\n";
    char title[512];
    DWORD n = GetConsoleTitleA(title, sizeof title);
    all += "title " + std::string(title, n) + "\n";
    for (SHORT y = 0; y <= info.srWindow.Bottom; ++y) {
        char line[512];
        DWORD got = 0;
        COORD at = {0, y};
        DWORD width = info.dwSize.X < (SHORT)sizeof line ? info.dwSize.X : sizeof line;
        ReadConsoleOutputCharacterA(out, line, width, at, &got);
        std::string s(line, got);
        s.erase(s.find_last_not_of(' ') + 1);
        all += s + "\n";
    }
    CloseHandle(out);
    FreeConsole();
    std::fputs(all.c_str(), stdout);
    std::fflush(stdout);
}

void consoles()
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 e;
    e.dwSize = sizeof e;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
        if (lstrcmpiA(e.szExeFile, "cmd.exe") == 0)
            console(e.th32ProcessID);
    CloseHandle(snap);
}

}  // namespace

BOOL CALLBACK closeOne(HWND w, LPARAM cls)
{
    char name[128];
    GetClassNameA(w, name, sizeof name);
    if (IsWindowVisible(w) && lstrcmpiA(name, (const char *)cls) == 0)
        PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
        EnumWindows(closeOne, (LPARAM)argv[2]);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "consoles") == 0)
        consoles();
    else
        EnumWindows(top, 0);
    return 0;
}

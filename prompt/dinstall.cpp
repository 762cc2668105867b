// The play prompt: asks whether to play and, on "Play", starts GAME.BAT from
// the prompt's own directory, or says why it cannot. Built without any C
// runtime; imports come only from USER32, KERNEL32 and GDI32.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "dircut.h"
#include "game_name.h"

#define IDS_PICTURE 118
#define IDC_PICTURE 102

char szAppName[] = GAME_NAME;
const char *copy_list[] = {"GAME.BAT"};
char SetupDirectory[MAX_PATH];
HINSTANCE hinst;
// The module's name filled the buffer: cut, so its folder is unknown.
static BOOL folderCut;

static char *NextChar(char *p)
{
    return CharNextA(p);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int Register(HINSTANCE instance)
{
    WNDCLASSA wc;
    wc.style = CS_VREDRAW | CS_HREDRAW;
    wc.lpfnWndProc = WndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(NULL, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(NULL, IDC_CROSS);
    wc.hbrBackground = (HBRUSH)GetStockObject(GRAY_BRUSH);
    wc.lpszMenuName = NULL;
    wc.lpszClassName = szAppName;
    return RegisterClassA(&wc) != 0;
}

// The marker window is what a second start finds; it is never shown.
HWND Create(HINSTANCE instance)
{
    return CreateWindowExA(0, szAppName, szAppName, WS_MINIMIZE,
                           130, 130, 220, 80, NULL, NULL, instance, NULL);
}

void SetBitmap(HWND hDlg, int id, const char *name)
{
    HWND ctl = GetDlgItem(hDlg, id);
    if (!ctl)
        return;
    HANDLE bmp = LoadImageA(hinst, name, IMAGE_BITMAP, 0, 0,
                            LR_CREATEDIBSECTION | LR_DEFAULTSIZE);
    if (!bmp)
        return;
    HGDIOBJ prev = (HGDIOBJ)SendMessageA(ctl, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bmp);
    if (prev)
        DeleteObject(prev);
}

// The dialog is hidden first, so the message stands in its place.
static void Tell(HWND hDlg, const char *text)
{
    ShowWindow(hDlg, SW_HIDE);
    MessageBoxA(NULL, text, szAppName, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Starting GAME.BAT from any other folder could run someone else's batch
// file, so a folder that cannot be made current starts nothing, nor one
// whose name came back cut.  The words are GAME.BAT's own for a deep folder.
static void Play(HWND hDlg)
{
    char text[MAX_PATH + 400];
    if (folderCut) {
        Tell(hDlg,
             "The game could not be started.\n\n"
             "The game's folder lies too deep for Windows: the full name of "
             "DOSBOX\\DOSBOX.EXE would be longer than 259 characters, so DOSBox "
             "cannot be started.  Move the game's folder nearer the top of the "
             "drive, into a folder with a short name, and start it there.");
        return;
    }
    const char *folder = SetupDirectory[0] ? SetupDirectory : "(Windows did not give its name)";
    if (!SetupDirectory[0] || !SetCurrentDirectoryA(SetupDirectory)) {
        wsprintfA(text,
                  "The game could not be started: Windows cannot open the game's folder\n\n%s\n\n"
                  "Folder names with letters outside this Windows' own alphabet cannot work, "
                  "nor folders nested too deep. Copy the game's folder to one with a short, "
                  "plain name (for example C:\\Games\\Pitchcraft) and start playprompt.exe there.",
                  folder);
        Tell(hDlg, text);
        return;
    }
    UINT started = WinExec(copy_list[0], SW_SHOW);
    if (started > 31)
        return;
    if (started == ERROR_FILE_NOT_FOUND || started == ERROR_PATH_NOT_FOUND)
        wsprintfA(text,
                  "The game could not be started: GAME.BAT is missing from the game's folder\n\n%s\n\n"
                  "Copy the game's files into this folder again; GAME.BAT is one of them.",
                  folder);
    else
        wsprintfA(text,
                  "The game could not be started: Windows would not run GAME.BAT in the game's folder\n\n%s\n\n"
                  "(error %u). Try double-clicking GAME.BAT in that folder.",
                  folder, started);
    Tell(hDlg, text);
}

INT_PTR CALLBACK masterDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (msg) {
    case WM_INITDIALOG: {
        char buf[128];
        // The string names the bitmap; without it use the bitmap's own name.
        if (LoadStringA(GetModuleHandleA(NULL), IDS_PICTURE, buf, sizeof buf) <= 0)
            lstrcpynA(buf, "FOOTBALL", sizeof buf);
        SetBitmap(hDlg, IDC_PICTURE, buf);
        return FALSE;
    }
    case WM_COMMAND:
        // The whole wParam is compared: a notification code in the high
        // word is not a click.
        if (wParam == IDOK) {
            Play(hDlg);
            EndDialog(hDlg, -1);
        } else if (wParam == IDCANCEL) {
            EndDialog(hDlg, -1);
        }
        return FALSE;
    }
    return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE prev, LPSTR cmdline, int show)
{
    (void)prev;
    (void)cmdline;
    (void)show;
    hinst = instance;
    if (FindWindowA(szAppName, NULL))
        return 0;

    DWORD len = GetModuleFileNameA(instance, SetupDirectory, MAX_PATH);
    folderCut = !CutModulePath(SetupDirectory, len, MAX_PATH, NextChar);

    if (!Register(hinst))
        return 0;
    if (!Create(hinst))
        return 0;
    DialogBoxParamA(instance, "DLG_MASTER", NULL, masterDlgProc, 0);
    return 0;
}

// No C runtime: this is the entry point the linker is told about.
extern "C" void __cdecl PromptStart(void)
{
    char *cmd = GetCommandLineA();
    // Step over the program name, as a runtime's start-up would.
    if (*cmd == '"') {
        ++cmd;
        while (*cmd && *cmd != '"')
            cmd = CharNextA(cmd);
        if (*cmd == '"')
            ++cmd;
    } else {
        while (*cmd && *cmd != ' ' && *cmd != '\t')
            cmd = CharNextA(cmd);
    }
    while (*cmd == ' ' || *cmd == '\t')
        ++cmd;
    WinMain(GetModuleHandleA(NULL), NULL, cmd, SW_SHOWDEFAULT);
    ExitProcess(0);
}

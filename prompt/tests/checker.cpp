// Drives the play prompt under Wine through the Win32 API.
//   checker MODE WORKDIR PROMPT_EXE PROBE_DLL
// WORKDIR is a fresh directory for this run; each scenario lays out copies of
// the prompt and recording GAME.BAT files inside it.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "probe.h"

namespace {

// Runs the one scenario that MODE names and turns the number of failed checks into the exit code.
// A scenario lays out its directories, starts the prompt, finds its dialog by process id, posts
// input to it, then watches windows, exit code and the ran.txt records the batch files leave. What
// can't be read from outside is asked through a hook that runs the probe DLL in the prompt's own
// thread and answers in shared memory. A failed check is counted and the run goes on, so scenarios
// close their prompt themselves, and main ends those left over.
const char kCaption[] = "Vantrel Sports - Pitchcraft Glorymen";
const char kMarker[] = "Pitchcraft Glorymen";
const DWORD kStartTimeout = 20000;  // a cold Wine start can be slow
const DWORD kExitTimeout = 10000;
const DWORD kQuietWait = 3000;      // how long a started batch file may take to show

int failures;
std::string workDir, promptExe, probeDll;
// Process handles stay open until the checker exits, so main can still ask at the end whether each
// process has finished.
std::vector<HANDLE> started;

// Counts and returns; a caller that can't go on must return by itself. The flush keeps the line
// even if the checker is killed later on.
void fail(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::printf("FAIL: ");
    std::vprintf(fmt, ap);
    std::printf("\n");
    std::fflush(stdout);
    va_end(ap);
    ++failures;
}

// Adds a separator unconditionally, so dir must not end in one; driveRoot appends to its root
// directly for that reason.
std::string join(const std::string &dir, const std::string &name) { return dir + "\\" + name; }

// True for directories as well as files.
bool exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Binary mode, so the \r\n in the batch texts reaches the disk as written.
void writeFile(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        fail("cannot write %s", path.c_str());
        return;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// A file that can't be opened reads as empty. The line end that cd writes is trimmed so that the
// result compares equal to a plain path.
std::string readFile(const std::string &path)
{
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// A directory pair for one scenario: "app" holds the prompt, "start" is the
// current directory it is started from. Both may get a recording GAME.BAT
// that writes its current directory next to itself as ran.txt.
struct Layout {
    std::string app, start;
};

// Can be run over an existing directory: copies overwrite, and an old ran.txt or an unwanted
// GAME.BAT is deleted, so a record found later comes from this scenario.
Layout makeLayout(const std::string &name, bool appBat, bool startBat)
{
    Layout l;
    std::string base = join(workDir, name);
    CreateDirectoryA(base.c_str(), NULL);
    l.app = join(base, "app");
    l.start = join(base, "start");
    CreateDirectoryA(l.app.c_str(), NULL);
    CreateDirectoryA(l.start.c_str(), NULL);
    if (!CopyFileA(promptExe.c_str(), join(l.app, "playprompt.exe").c_str(), FALSE))
        fail("cannot copy the prompt into %s", l.app.c_str());
    // As installed: the manifest beside the program.
    if (!CopyFileA((promptExe + ".manifest").c_str(), join(l.app, "playprompt.exe.manifest").c_str(), FALSE))
        fail("cannot copy playprompt.exe.manifest into %s", l.app.c_str());
    // Goes over pointers so that the address tells which of the two directories is in hand and
    // which flag applies.
    for (const std::string *dir : {&l.app, &l.start}) {
        DeleteFileA(join(*dir, "ran.txt").c_str());
        bool want = dir == &l.app ? appBat : startBat;
        // The record's path is absolute: it lands beside its own GAME.BAT wherever that is run, so
        // its place tells which batch file ran and its content tells in which directory.
        if (want)
            writeFile(join(*dir, "GAME.BAT"), "@echo off\r\ncd > \"" + join(*dir, "ran.txt") + "\"\r\n");
        else
            DeleteFileA(join(*dir, "GAME.BAT").c_str());
    }
    return l;
}

// On failure the result is all zero; waitDialog and waitExitZero return at once on a null
// hProcess, so the fault is reported a single time.
PROCESS_INFORMATION startPrompt(const std::string &exe, const std::string &cwd)
{
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    // The quotes keep a path with spaces together as one argument.
    std::string cmd = "\"" + exe + "\"";
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    if (!CreateProcessA(exe.c_str(), line.data(), NULL, NULL, FALSE, 0, NULL, cwd.c_str(), &si, &pi)) {
        fail("CreateProcess %s failed: %lu", exe.c_str(), GetLastError());
        return pi;
    }
    started.push_back(pi.hProcess);
    return pi;
}

// Stays 0 for a window that has gone by now, which matches no running prompt.
DWORD ownerPid(HWND w)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return pid;
}

// Walks the top-level windows of the dialog class, each search resuming after the window found
// before. The process id is compared because a second prompt would carry the same class and
// caption.
HWND findDialogOf(DWORD pid)
{
    HWND w = NULL;
    while ((w = FindWindowExA(NULL, w, "#32770", kCaption)) != NULL)
        if (ownerPid(w) == pid)
            return w;
    return NULL;
}

// Counts over all processes, hidden dialogs included.
int countDialogs()
{
    int n = 0;
    HWND w = NULL;
    while ((w = FindWindowExA(NULL, w, "#32770", kCaption)) != NULL)
        ++n;
    return n;
}

// Gives NULL when the process never started, ended early or ran out of time; the last two are
// reported here, so callers just return.
HWND waitDialog(const PROCESS_INFORMATION &pi)
{
    if (!pi.hProcess)
        return NULL;
    DWORD t0 = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    while (GetTickCount() - t0 < kStartTimeout) {
        HWND w = findDialogOf(pi.dwProcessId);
        if (w && IsWindowVisible(w)) {
            Sleep(200);  // let it finish painting before it is driven
            return w;
        }
        // Serves as the pause between polls as well, and notices at once a prompt that quits
        // without a dialog.
        if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(pi.hProcess, &code);
            fail("the prompt ended (exit %lu) without showing its dialog", code);
            return NULL;
        }
    }
    fail("no dialog \"%s\" within %lu ms", kCaption, kStartTimeout);
    return NULL;
}

// Waits for the process to end; while it runs, a dialog of its own is a
// fault when noDialog is set.
bool waitExitZero(const PROCESS_INFORMATION &pi, const char *what, bool noDialog = false)
{
    if (!pi.hProcess)
        return false;
    DWORD t0 = GetTickCount();
    bool sawDialog = false;
    // Each round waits up to 20 ms for the end of the process, then looks for a dialog and at the
    // clock.
    while (WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT) {
        // Remembered and reported once after the loop, not at each poll. It counts as a failure
        // but leaves the return value alone, which speaks for the exit code.
        if (noDialog && findDialogOf(pi.dwProcessId))
            sawDialog = true;
        if (GetTickCount() - t0 > kExitTimeout) {
            fail("%s: the prompt did not end within %lu ms", what, kExitTimeout);
            // Ends the stuck prompt here, so that its windows don't disturb the starts that
            // follow.
            TerminateProcess(pi.hProcess, 99);
            return false;
        }
    }
    if (sawDialog)
        fail("%s: the prompt showed a dialog", what);
    // A start value other than 0, so a failed query can't pass for a clean exit.
    DWORD code = 1234;
    GetExitCodeProcess(pi.hProcess, &code);
    if (code != 0) {
        fail("%s: exit code %lu, expected 0", what, code);
        return false;
    }
    return true;
}

// Watches the window alone; the process may live on after it, which is why callers follow up with
// waitExitZero. That call also ends a prompt whose dialog stayed open here.
bool waitGone(HWND dlg, const char *what)
{
    DWORD t0 = GetTickCount();
    while (IsWindow(dlg)) {
        if (GetTickCount() - t0 > kExitTimeout) {
            fail("%s: the dialog is still open", what);
            return false;
        }
        Sleep(20);
    }
    return true;
}

// Sends WM_GETTEXT itself because GetWindowText does not fetch the text of a control in another
// process. A hung or vanished window yields an empty string, and text is cut at 255 characters.
std::string windowText(HWND w)
{
    char buf[256] = "";
    SendMessageTimeoutA(w, WM_GETTEXT, sizeof buf, (LPARAM)buf, SMTO_ABORTIFHUNG, 5000, NULL);
    return buf;
}

std::string className(HWND w)
{
    char buf[64] = "";
    GetClassNameA(w, buf, sizeof buf);
    return buf;
}

// Posted, so the checker does not wait inside the prompt's handling of the click. Id 2 is the
// Cancel button.
void clickCancel(HWND dlg)
{
    PostMessageA(GetDlgItem(dlg, 2), BM_CLICK, 0, 0);
}

// Asks the probe inside the prompt's process.
bool ask(HWND dlg, ProbeShared *s)
{
    // Loaded into the checker as well, since SetWindowsHookExA needs the module handle and the
    // procedure's address from here.
    HMODULE mod = LoadLibraryA(probeDll.c_str());
    if (!mod) {
        fail("cannot load %s: %lu", probeDll.c_str(), GetLastError());
        return false;
    }
    HOOKPROC proc = (HOOKPROC)GetProcAddress(mod, "ProbeHook");
    // Hooking a thread of another process makes the system load the DLL there. The hook is
    // confined to the dialog's thread, so other programs are left alone.
    HHOOK hook = proc ? SetWindowsHookExA(WH_CALLWNDPROC, proc, mod, GetWindowThreadProcessId(dlg, NULL)) : NULL;
    if (!hook) {
        fail("cannot hook the dialog's thread: %lu", GetLastError());
        return false;
    }
    // Cleared before the question, so an earlier answer can't be taken for this one.
    s->answered = 0;
    DWORD_PTR result;
    // WH_CALLWNDPROC sees sent messages, not posted ones, so this must be a send. It returns after
    // the hook has run in the dialog's thread, which makes it right to unhook next and then read
    // the answer.
    SendMessageTimeoutA(dlg, RegisterWindowMessageA(PROBE_MESSAGE), 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
    UnhookWindowsHookEx(hook);
    if (!s->answered) {
        fail("the probe did not answer from inside the prompt");
        return false;
    }
    return true;
}

// What one control must look like; the style is compared exactly, apart from the default-button
// bit of buttons.
struct Control {
    int id;
    const char *cls;
    const char *text;
    DWORD style;
    // In dialog units, not pixels; the probe converts them inside the prompt, where the dialog's
    // font is known.
    int x, y, w, h;
};

// The order matters: layout walks the real controls in z-order and pairs them with these rows by
// position.
const Control kControls[] = {
    {1, "Button", "Play", 0x50010000, 90, 50, 40, 14},
    {2, "Button", "Cancel", 0x50010000, 160, 50, 40, 14},
    {103, "Static", "Do you wish to", 0x50020000, 90, 10, 60, 10},
    {104, "Static", "play Pitchcraft Glorymen?", 0x50020000, 90, 20, 110, 10},
    {102, "Static", "", 0x5000000E, 10, 10, 60, 60},
};
const int kControlCount = sizeof kControls / sizeof kControls[0];

bool sameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// An actual rectangle against x, y, w, h in pixels.
bool placedAt(const RECT &a, LONG x, LONG y, LONG w, LONG h)
{
    // Right and bottom are exclusive, so a rectangle from 10 to 100 is 90 wide.
    return a.left == x && a.top == y && a.right - a.left == w && a.bottom - a.top == h;
}

// ---- scenarios ----

void layout()
{
    // No GAME.BAT is needed, as this scenario ends with Cancel.
    Layout l = makeLayout("layout", false, false);
    PROCESS_INFORMATION pi = startPrompt(join(l.app, "playprompt.exe"), l.start);
    HWND dlg = waitDialog(pi);
    if (!dlg)
        return;
    // FindWindow knows nothing of process ids, so this shows that class and caption alone lead to
    // the same dialog.
    if (FindWindowA("#32770", kCaption) != dlg)
        fail("FindWindow(\"#32770\", caption) does not find the prompt's dialog");
    if (windowText(dlg) != kCaption)
        fail("caption is \"%s\"", windowText(dlg).c_str());
    DWORD style = GetWindowLongA(dlg, GWL_STYLE);
    const DWORD want = 0x90C800C0 & ~DS_SETFONT;  // DS_SETFONT is a template flag only
    // Checks that the wanted bits are there; bits that must be absent are tested separately below,
    // and others are let pass.
    if ((style & want) != want)
        fail("dialog style 0x%08lX lacks bits of 0x%08lX", style, want);
    if (style & (WS_CHILD | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
        fail("dialog style 0x%08lX has unexpected bits", style);
    DWORD exstyle = GetWindowLongA(dlg, GWL_EXSTYLE);
    if (exstyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_APPWINDOW | WS_EX_CONTEXTHELP))
        fail("dialog exstyle 0x%08lX has unexpected bits", exstyle);
    if (GetParent(dlg) || GetWindow(dlg, GW_OWNER))
        fail("the dialog has an owner");

    // Controls in template order, which is also their z-order.
    HWND ctl = GetWindow(dlg, GW_CHILD);
    // Stops at the first missing control, as the later rows would have nothing to compare with. At
    // the last row a further sibling means there are too many.
    for (int i = 0; i < kControlCount; ++i, ctl = GetWindow(ctl, GW_HWNDNEXT)) {
        const Control &c = kControls[i];
        if (!ctl) {
            fail("only %d controls, expected %d", i, kControlCount);
            break;
        }
        int id = GetDlgCtrlID(ctl);
        if (id != c.id)
            fail("control %d has id %d, expected %d", i + 1, id, c.id);
        // Window class names are not case-sensitive, hence the comparison without case.
        if (lstrcmpiA(className(ctl).c_str(), c.cls) != 0)
            fail("control %d class \"%s\", expected %s", c.id, className(ctl).c_str(), c.cls);
        if (windowText(ctl) != c.text)
            fail("control %d text \"%s\", expected \"%s\"", c.id, windowText(ctl).c_str(), c.text);
        DWORD s = GetWindowLongA(ctl, GWL_STYLE);
        // A focused push button shows as the default one for the moment.
        DWORD seen = lstrcmpiA(c.cls, "Button") == 0 ? (s & ~BS_DEFPUSHBUTTON) : s;
        if (seen != c.style)
            fail("control %d style 0x%08lX, expected 0x%08lX", c.id, s, c.style);
        // WS_EX_NOPARENTNOTIFY is let through because the dialog manager sets it on controls by
        // itself.
        if (GetWindowLongA(ctl, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY)
            fail("control %d exstyle 0x%08lX", c.id, GetWindowLongA(ctl, GWL_EXSTYLE));
        if (i == kControlCount - 1 && GetWindow(ctl, GW_HWNDNEXT))
            fail("more than %d controls", kControlCount);
    }
    // Searched by class with any title; the owner is compared because a window of this class could
    // belong to another process.
    HWND marker = FindWindowA(kMarker, NULL);
    if (!marker || ownerPid(marker) != pi.dwProcessId) {
        fail("no marker window of class \"%s\" in the prompt", kMarker);
    } else {
        if (windowText(marker) != kMarker)
            fail("marker title \"%s\"", windowText(marker).c_str());
        if (IsWindowVisible(marker))
            fail("the marker window is visible");
        if (!IsIconic(marker))
            fail("the marker window is not minimized");
        DWORD ms = GetWindowLongA(marker, GWL_STYLE);
        // An overlapped window always gets a caption; nothing else may be added.
        const DWORD allowed = WS_MINIMIZE | WS_CAPTION | WS_CLIPSIBLINGS;
        if ((ms & WS_MINIMIZE) == 0 || (ms & ~allowed) != 0)
            fail("marker style 0x%08lX, expected WS_MINIMIZE alone (plus caption, clip siblings)", ms);
        if (GetParent(marker) || GetWindow(marker, GW_OWNER))
            fail("the marker window has a parent or owner");
    }

    // Backed by the page file and known by name, so a second process can map the same bytes. It
    // has to exist before ask sends its question.
    HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(ProbeShared), PROBE_MAPPING);
    ProbeShared *s = map ? (ProbeShared *)MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ProbeShared)) : NULL;
    if (!s) {
        fail("cannot share memory with the probe");
    } else {
        // Clears the answers, so a field that the probe leaves alone reads as not found.
        std::memset(s, 0, sizeof *s);
        s->count = kControlCount;
        for (int i = 0; i < kControlCount; ++i) {
            s->ids[i] = kControls[i].id;
            // These rectangles hold x, y, width and height, not edges. The mapped ones are read
            // the same way below: m.right is a width in pixels and m.bottom a height.
            s->units[i] = {kControls[i].x, kControls[i].y, kControls[i].w, kControls[i].h};
        }
        s->dialogUnits = {70, 70, 220, 80};
        if (ask(dlg, s)) {
            // An answer from another process would describe the wrong windows.
            if (s->pid != pi.dwProcessId)
                fail("the probe answered from process %lu, not the prompt", s->pid);
            for (int i = 0; i < kControlCount; ++i) {
                const Control &c = kControls[i];
                const RECT &m = s->mapped[i], &a = s->actual[i];
                if (!s->found[i]) {
                    fail("control %d not found inside the prompt", c.id);
                    continue;
                }
                // Only the corner follows from the dialog units here; 60x60 units come to a size
                // in pixels that depends on the font, while the bitmap is 90x90.
                if (c.id == 102) {
                    // The picture control takes the bitmap's size, keeping its corner.
                    if (!placedAt(a, m.left, m.top, 90, 90))
                        fail("picture at %ld,%ld %ldx%ld px, expected %ld,%ld 90x90 px (10,10 dialog units)",
                             a.left, a.top, a.right - a.left, a.bottom - a.top, m.left, m.top);
                } else if (!placedAt(a, m.left, m.top, m.right, m.bottom)) {
                    fail("control %d at %ld,%ld %ldx%ld px, expected %ld,%ld %ldx%ld px (%d,%d %dx%d dialog units)",
                         c.id, a.left, a.top, a.right - a.left, a.bottom - a.top, m.left, m.top, m.right,
                         m.bottom, c.x, c.y, c.w, c.h);
                }
            }
            // A dialog template's size is that of its client area, so the frame and caption are
            // left out of the comparison.
            const RECT &dm = s->dialogMapped;
            if (s->client.right != dm.right || s->client.bottom != dm.bottom)
                fail("dialog client %ldx%ld px, expected %ldx%ld px (220x80 dialog units)", s->client.right,
                     s->client.bottom, dm.right, dm.bottom);
            if (s->clientOrigin.x != dm.left || s->clientOrigin.y != dm.top)
                fail("dialog client at %ld,%ld px, expected %ld,%ld px (70,70 dialog units)", s->clientOrigin.x,
                     s->clientOrigin.y, dm.left, dm.top);
            if (!s->imageFound)
                fail("the picture control holds no bitmap");
            else if (s->imageWidth != 90 || s->imageHeight != 90)
                fail("the picture is %dx%d, expected 90x90", s->imageWidth, s->imageHeight);
            else if (!s->imageIsDib || s->imageBits != 4)
                fail("the picture is not a 4-bit DIB section (dib %d, %d bits)", s->imageIsDib, s->imageBits);
            // Wine reports the same awareness with the manifest and without,
            // so what shows it honoured is Common Controls 6, loaded from its
            // side-by-side assembly, which nothing else in the prompt asks for.
            std::string controls = s->controlsModule;
            // Lowers the string in place to match the lower-case name searched for, as the path's
            // spelling may vary in case.
            CharLowerA(&controls[0]);
            if (controls.find("common-controls_6595b64144ccf1df_6.") == std::string::npos)
                fail("Common Controls 6 is not loaded (comctl32: \"%s\"): the manifest beside the prompt "
                     "was not honoured", s->controlsModule);
            std::printf("DPI awareness %d (per monitor v2: %d) at %u DPI; comctl32 \"%s\"\n", s->dpiAwareness,
                        s->perMonitorV2, s->windowDpi, s->controlsModule);
            if (!s->markerFound) {
                fail("the probe found no marker window");
            } else {
                // The window is minimized, so its current rectangle says nothing of the size it
                // was created with; the normal position does. 350 - 130 gives the width of 220,
                // 210 - 130 the height of 80.
                const RECT &r = s->markerPlacement.rcNormalPosition;
                RECT want = {130, 130, 350, 210};
                if (!sameRect(r, want))
                    fail("marker normal position %ld,%ld-%ld,%ld, expected 130,130-350,210", r.left, r.top,
                         r.right, r.bottom);
                // Either of the two minimized states is accepted.
                if (s->markerPlacement.showCmd != SW_SHOWMINIMIZED && s->markerPlacement.showCmd != SW_MINIMIZE)
                    fail("marker show state %u", s->markerPlacement.showCmd);
                if (!s->markerCursorIsCross)
                    fail("marker class cursor is not the cross");
                if (!s->markerBrushIsGrey)
                    fail("marker class background is not the grey stock brush");
                if (!s->markerIconIsApplication)
                    fail("marker class icon is not the application icon");
                if (!s->markerModuleIsPrompt)
                    fail("marker class is not registered for the prompt's instance");
                if (s->markerClassExtra || s->markerWindowExtra)
                    fail("marker class has extra bytes (%d class, %d window)", s->markerClassExtra,
                         s->markerWindowExtra);
            }
        }
    }
    // Both handles may be null here, since a failed mapping is reported without leaving the
    // function; the prompt still has to be closed below.
    if (s)
        UnmapViewOfFile(s);
    if (map)
        CloseHandle(map);

    if (!IsWindow(dlg))
        fail("the dialog closed while being looked at");
    clickCancel(dlg);
    waitGone(dlg, "layout");
    waitExitZero(pi, "layout");
}

// Waits for the recording GAME.BAT's ran.txt and checks the directory it names.
void expectRanIn(const std::string &record, const std::string &dir, const char *what)
{
    DWORD t0 = GetTickCount();
    // The batch file runs in a process of its own and may come up after the prompt has ended, so
    // its record is polled for.
    while (!exists(record) && GetTickCount() - t0 < kExitTimeout)
        Sleep(50);
    Sleep(300);  // let the batch file finish writing
    if (!exists(record))
        fail("Play did not run the GAME.BAT %s", what);
    else if (lstrcmpiA(readFile(record).c_str(), dir.c_str()) != 0)
        fail("GAME.BAT ran in \"%s\", expected \"%s\"", readFile(record).c_str(), dir.c_str());
}

// Both directories hold a GAME.BAT and the prompt is started from the other one, so a name looked
// up in the starting directory would run the wrong file and leave its record there.
void play()
{
    Layout l = makeLayout("play", true, true);
    PROCESS_INFORMATION pi = startPrompt(join(l.app, "playprompt.exe"), l.start);
    HWND dlg = waitDialog(pi);
    if (!dlg)
        return;
    // Id 1 is the Play button.
    PostMessageA(GetDlgItem(dlg, 1), BM_CLICK, 0, 0);
    waitGone(dlg, "Play");
    waitExitZero(pi, "Play");
    expectRanIn(join(l.app, "ran.txt"), l.app, "next to the prompt");
    // Looked at after expectRanIn, whose waiting also gave a wrongly started batch file time to
    // leave its mark.
    if (exists(join(l.start, "ran.txt")))
        fail("Play ran the GAME.BAT of the starting directory");
}

// The prompt at the root of drive C: (a CD's autorun, a stick), started
// with another folder of that drive remembered as its current one ("=C:",
// which cmd keeps per drive): GAME.BAT must run at the root all the same.
void driveRoot()
{
    const std::string root = "C:\\", other = "C:\\prompt root test";
    const std::string exe = root + "playprompt.exe", bat = root + "GAME.BAT", record = root + "ran.txt";
    // Used for its starting directory and that directory's GAME.BAT; the prompt under test is the
    // copy at the root.
    Layout l = makeLayout("root", false, true);
    // Must exist, or the drive's remembered directory would point nowhere.
    CreateDirectoryA(other.c_str(), NULL);
    DeleteFileA(record.c_str());
    if (!CopyFileA(promptExe.c_str(), exe.c_str(), FALSE))
        fail("cannot copy the prompt to %s", exe.c_str());
    writeFile(bat, "@echo off\r\ncd > \"" + record + "\"\r\n");
    // Set in the checker's own environment because the prompt inherits it at CreateProcess. It is
    // removed right after the start, when the child already has its copy.
    SetEnvironmentVariableA("=C:", other.c_str());
    PROCESS_INFORMATION pi = startPrompt(exe, l.start);
    SetEnvironmentVariableA("=C:", NULL);
    // No early return when the dialog fails to show: the files put at the root must be deleted in
    // either case.
    if (HWND dlg = waitDialog(pi)) {
        PostMessageA(GetDlgItem(dlg, 1), BM_CLICK, 0, 0);
        waitGone(dlg, "Play at the root");
        waitExitZero(pi, "Play at the root");
        expectRanIn(record, root, "at the root");
        if (exists(join(l.start, "ran.txt")))
            fail("Play ran the GAME.BAT of the starting directory");
    }
    for (const std::string &path : {exe, bat, record})
        DeleteFileA(path.c_str());
    RemoveDirectoryA(other.c_str());
}

// Each way of closing gets its own copy of the prompt, so a batch file run by
// any of them shows whose it was; one quiet wait at the end covers them all.
void closeWays()
{
    struct Way {
        const char *name;
        int target;  // 0: the dialog, else a control id
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Way ways[] = {
        {"cancel", 2, BM_CLICK, 0, 0},
        {"escape", 0, WM_KEYDOWN, VK_ESCAPE, 0x00010001},
        {"sysclose", 0, WM_SYSCOMMAND, SC_CLOSE, 0},
        {"close", 0, WM_CLOSE, 0, 0},
        {"idcancel", 0, WM_COMMAND, IDCANCEL, 0},
    };
    std::vector<Layout> layouts;
    for (const Way &w : ways) {
        Layout l = makeLayout(w.name, true, true);
        // Stored before anything can skip the rest of the round, so layouts[i] still belongs to
        // ways[i] in the final check.
        layouts.push_back(l);
        PROCESS_INFORMATION pi = startPrompt(join(l.app, "playprompt.exe"), l.start);
        HWND dlg = waitDialog(pi);
        if (!dlg)
            continue;
        HWND target = w.target ? GetDlgItem(dlg, w.target) : dlg;
        // Posted, so that it passes through the dialog's message loop: the dialog manager turns
        // Escape into a cancel there, and a sent WM_KEYDOWN would bypass it.
        PostMessageA(target, w.msg, w.wParam, w.lParam);
        waitGone(dlg, w.name);
        waitExitZero(pi, w.name);
    }
    // A batch file could still be starting after its prompt has ended, so its absence means
    // something only after a pause.
    Sleep(kQuietWait);
    for (size_t i = 0; i < layouts.size(); ++i)
        for (const std::string *dir : {&layouts[i].app, &layouts[i].start})
            if (exists(join(*dir, "ran.txt")))
                fail("%s started %s", ways[i].name, join(*dir, "GAME.BAT").c_str());
}

void ignoredCommands()
{
    Layout l = makeLayout("ignored", true, true);
    PROCESS_INFORMATION pi = startPrompt(join(l.app, "playprompt.exe"), l.start);
    HWND dlg = waitDialog(pi);
    if (!dlg)
        return;
    struct Cmd {
        // The control id in the low word and the notification code in the high word: MAKEWPARAM(2,
        // BN_SETFOCUS) is 0x00060002.
        WPARAM wParam;
        int control;  // sent as lParam, as a control's notification would be
    };
    // Ids 1 and 2 with a code other than 0, and other ids with code 0. The prompt must take none
    // of them for a press of Play or Cancel.
    const Cmd cmds[] = {
        {MAKEWPARAM(1, 1), 0},  {MAKEWPARAM(2, 1), 0},
        {MAKEWPARAM(1, BN_DOUBLECLICKED), 1}, {MAKEWPARAM(2, BN_SETFOCUS), 2},
        {MAKEWPARAM(103, 0), 103}, {MAKEWPARAM(3, 0), 0}, {0, 0},
    };
    for (const Cmd &c : cmds) {
        LPARAM from = c.control ? (LPARAM)GetDlgItem(dlg, c.control) : 0;
        DWORD_PTR r;
        // Sent, so the prompt has dealt with each command before the check that follows, and a
        // failure names the command that caused it.
        SendMessageTimeoutA(dlg, WM_COMMAND, c.wParam, from, SMTO_ABORTIFHUNG, 5000, &r);
        // A wait of 0 ms merely asks whether the process is still running.
        if (!IsWindow(dlg) || WaitForSingleObject(pi.hProcess, 0) != WAIT_TIMEOUT) {
            fail("WM_COMMAND 0x%08lX closed the prompt", (unsigned long)c.wParam);
            return;
        }
    }
    // Leaves time for a delayed close, or for a batch file started without closing the dialog.
    Sleep(kQuietWait);
    if (!IsWindow(dlg) || !IsWindowVisible(dlg))
        fail("the dialog did not stay open");
    for (const std::string *dir : {&l.app, &l.start})
        if (exists(join(*dir, "ran.txt")))
            fail("an ignored command started %s", join(*dir, "GAME.BAT").c_str());
    clickCancel(dlg);
    waitGone(dlg, "ignored");
    waitExitZero(pi, "ignored");
}

void secondStart()
{
    Layout l = makeLayout("single", false, false);
    std::string exe = join(l.app, "playprompt.exe");
    PROCESS_INFORMATION first = startPrompt(exe, l.start);
    HWND dlg = waitDialog(first);
    if (!dlg)
        return;
    // Kept to show later that the same window is still the marker.
    HWND marker = FindWindowA(kMarker, NULL);
    PROCESS_INFORMATION second = startPrompt(exe, l.start);
    // The second start must end by itself with exit code 0 and without a dialog of its own.
    waitExitZero(second, "second start", true);
    if (!IsWindow(dlg) || !IsWindowVisible(dlg) || findDialogOf(first.dwProcessId) != dlg)
        fail("the first prompt's dialog did not stay as it was");
    if (WaitForSingleObject(first.hProcess, 0) != WAIT_TIMEOUT)
        fail("the first prompt ended");
    if (countDialogs() != 1)
        fail("%d dialogs open, expected 1", countDialogs());
    // The first search returns the topmost window of the class, the second goes on behind it; the
    // same handle and then nothing means exactly one marker.
    if (FindWindowA(kMarker, NULL) != marker || FindWindowExA(NULL, marker, kMarker, NULL))
        fail("the marker window changed or a second one appeared");
    if (GetForegroundWindow() != NULL && ownerPid(GetForegroundWindow()) == second.dwProcessId)
        fail("the second start took the foreground");
    clickCancel(dlg);
    waitGone(dlg, "first prompt");
    waitExitZero(first, "first prompt");
}

// The windows made here exist to be found, so default handling is enough.
LRESULT CALLBACK plainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Created without WS_VISIBLE: FindWindow finds hidden windows too. Failures are counted, and the
// result is then NULL.
HWND makeWindow(const char *cls, const char *title)
{
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = plainProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = cls;
    if (!RegisterClassA(&wc))
        fail("cannot register class %s", cls);
    HWND w = CreateWindowExA(0, cls, title, WS_OVERLAPPED, 0, 0, 50, 50, NULL, NULL, wc.hInstance, NULL);
    if (!w)
        fail("cannot create window of class %s", cls);
    return w;
}

// In this order, because a class can't be unregistered while a window of it exists. The instance
// must be the one makeWindow registered with.
void dropWindow(HWND w, const char *cls)
{
    DestroyWindow(w);
    UnregisterClassA(cls, GetModuleHandleA(NULL));
}

void markerBlocks()
{
    Layout l = makeLayout("marker", false, false);
    std::string exe = join(l.app, "playprompt.exe");

    // The title is empty, so the class name alone must stop the prompt.
    HWND blocker = makeWindow(kMarker, "");
    PROCESS_INFORMATION pi = startPrompt(exe, l.start);
    waitExitZero(pi, "start beside a window of the marker class", true);
    // Removed before the next start, which it would block as well.
    dropWindow(blocker, kMarker);

    // The reverse case: the marker's title on another class must not stop the prompt, so here the
    // dialog is expected.
    HWND decoy = makeWindow("PlayPromptDecoy", kMarker);
    pi = startPrompt(exe, l.start);
    HWND dlg = waitDialog(pi);
    if (dlg) {
        clickCancel(dlg);
        waitGone(dlg, "start beside a window merely titled like the marker");
        waitExitZero(pi, "start beside a window merely titled like the marker");
    }
    dropWindow(decoy, "PlayPromptDecoy");
}

// The prompt's message box: its text, once the dialog has been hidden;
// OK closes it. Empty when none showed.
std::string takeMessage(const PROCESS_INFORMATION &pi, HWND dlg, const char *what)
{
    DWORD t0 = GetTickCount();
    HWND box = NULL;
    // The box is told from the dialog by its caption: both have the dialog class, but the box is
    // titled with kMarker and the dialog with kCaption.
    while (!box && GetTickCount() - t0 < kExitTimeout) {
        HWND w = NULL;
        while ((w = FindWindowExA(NULL, w, "#32770", kMarker)) != NULL)
            if (ownerPid(w) == pi.dwProcessId && IsWindowVisible(w))
                box = w;
        // A prompt that has ended can show no box any more, so the wait is cut short.
        if (!box && WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0)
            break;
    }
    if (!box) {
        fail("%s: no message box", what);
        return "";
    }
    // The handle may already be invalid at this point, which counts as hidden.
    if (IsWindow(dlg) && IsWindowVisible(dlg))
        fail("%s: the dialog still shows beside the message", what);
    // Joins the text of every Static child, so it does not matter which of them holds the message.
    std::string text;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (lstrcmpiA(className(c).c_str(), "Static") == 0)
            text += windowText(c);
    // After the text is read, since the box and its children go away once this is handled.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return text;
}

// Looks for a part, case-sensitive, so the wording around it may change freely.
void expectMessage(const std::string &text, const char *part, const char *what)
{
    if (text.find(part) == std::string::npos)
        fail("%s: the message does not say \"%s\": \"%s\"", what, part, text.c_str());
}

void noGame()
{
    Layout l = makeLayout("nogame", false, false);
    PROCESS_INFORMATION pi = startPrompt(join(l.app, "playprompt.exe"), l.start);
    HWND dlg = waitDialog(pi);
    if (!dlg)
        return;
    PostMessageA(GetDlgItem(dlg, 1), BM_CLICK, 0, 0);
    // Comes before waitGone because the message box has to be answered before the prompt can
    // finish.
    std::string text = takeMessage(pi, dlg, "Play without GAME.BAT");
    expectMessage(text, "GAME.BAT is missing", "Play without GAME.BAT");
    // The message must name the folder that was searched, not the one the prompt was started from.
    expectMessage(text, l.app.c_str(), "Play without GAME.BAT");
    waitGone(dlg, "Play without GAME.BAT");
    // A missing game is still expected to give exit code 0.
    waitExitZero(pi, "Play without GAME.BAT");
}

// The game in a folder whose name the ANSI code page cannot hold, the
// prompt started from a folder with a GAME.BAT of its own: the name the
// prompt gets cannot be made current, so neither batch file may run.
void codePage()
{
    UINT acp = GetACP();
    const wchar_t *names[] = {L"\x0418\x0433\x0440\x0430", L"\x904A\x6232", L"\x03A0\x03B1\x03B9\x03C7\x03BD\x03AF\x03B4\x03B9"};
    const wchar_t *name = NULL;
    for (const wchar_t *n : names) {
        BOOL lost = FALSE;
        char out[64];
        // Takes the first name that loses a character in the conversion. Without
        // WC_NO_BEST_FIT_CHARS a look-alike could stand in for it and the loss would go unnoticed.
        if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, n, -1, out, sizeof out, NULL, &lost) && lost) {
            name = n;
            break;
        }
    }
    if (!name) {
        fail("code page %u holds every candidate folder name", acp);
        return;
    }
    // The plain app folder serves as the source of the copy; the GAME.BAT in start is the one that
    // must not run.
    Layout l = makeLayout("codepage", false, true);
    // Widens byte by byte, so WORKDIR has to be plain ASCII.
    std::wstring base(l.app.begin(), l.app.end());
    std::wstring app = base.substr(0, base.rfind(L'\\')) + L"\\" + name;
    std::wstring appRecord = app + L"\\ran.txt";
    CreateDirectoryW(app.c_str(), NULL);
    std::wstring exe = app + L"\\playprompt.exe";
    if (!CopyFileW(base.append(L"\\playprompt.exe").c_str(), exe.c_str(), FALSE))
        fail("cannot copy the prompt into the code page's outsider");
    // Unlike makeLayout's batch files this one names ran.txt without a path, so its record lands
    // in the directory that is current when it runs.
    FILE *f = _wfopen((app + L"\\GAME.BAT").c_str(), L"wb");
    if (f) {
        std::fputs("@echo off\r\ncd > ran.txt\r\n", f);
        std::fclose(f);
    }
    STARTUPINFOW si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    std::wstring cmd = L"\"" + exe + L"\"";
    std::wstring start(l.start.begin(), l.start.end());
    // startPrompt works with ANSI paths, which can't express this folder, so the wide call is made
    // here. CreateProcessW may write to its command line, hence the modifiable string.
    if (!CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, start.c_str(), &si, &pi)) {
        fail("CreateProcess in the outsider folder failed: %lu", GetLastError());
        return;
    }
    // Recorded by hand, as startPrompt would do, so that main can end it if it is left over.
    started.push_back(pi.hProcess);
    HWND dlg = waitDialog(pi);
    if (!dlg)
        return;
    PostMessageA(GetDlgItem(dlg, 1), BM_CLICK, 0, 0);
    std::string text = takeMessage(pi, dlg, "Play from the outsider folder");
    expectMessage(text, "cannot open the game's folder", "Play from the outsider folder");
    // Checks the parent folder's name, which survives the conversion; the last part does not
    // arrive intact.
    expectMessage(text, "codepage\\", "Play from the outsider folder");
    waitGone(dlg, "Play from the outsider folder");
    waitExitZero(pi, "Play from the outsider folder");
    Sleep(kQuietWait);
    // Either GAME.BAT would leave its record here if run with the starting folder as the current
    // one.
    if (exists(join(l.start, "ran.txt")))
        fail("Play ran the GAME.BAT of the folder it was started from");
    if (GetFileAttributesW(appRecord.c_str()) != INVALID_FILE_ATTRIBUTES)
        fail("Play ran the game's GAME.BAT from another current folder");
    // Prints from the parent folder to the end of that line. If no line break follows, the count
    // is larger than the rest and substr stops at the end of the text.
    size_t at = text.find("codepage\\");
    if (at != std::string::npos)
        std::printf("code page %u; the folder's name as the prompt got it: \"%s\"\n", acp,
                    text.substr(at, text.find('\n', at) - at).c_str());
}

// What the script captures, handed over whole (written, then renamed), and
// a wait for the script to say it has taken its screenshot.
void awaitShot(const char *what)
{
    std::string done = join(workDir, "shot.done");
    // Goes first, so that an answer to an earlier request does not end the wait at once.
    DeleteFileA(done.c_str());
    writeFile(join(workDir, "shot.tmp"), what);
    // The rename makes shot.rect appear with its full content. MoveFileA does not replace a file,
    // so none of that name may be there.
    MoveFileA(join(workDir, "shot.tmp").c_str(), join(workDir, "shot.rect").c_str());
    DWORD t0 = GetTickCount();
    while (!exists(done) && GetTickCount() - t0 < 30000)
        Sleep(50);
    // Counted but not fatal; the caller still has its prompt to close.
    if (!exists(done))
        fail("no screenshot was taken");
}

// Writes the dialog's screen rectangle for the script to capture, then waits
// for it to say it is done.
void screenshot()
{
    Layout l = makeLayout("shot", false, false);
    PROCESS_INFORMATION pi = startPrompt(join(l.app, "playprompt.exe"), l.start);
    HWND dlg = waitDialog(pi);
    if (!dlg)
        return;
    Sleep(500);
    RECT r;
    GetWindowRect(dlg, &r);
    char buf[64];
    // Size, then position: a dialog from 100,90 to 560,270 gives 460x180+100+90.
    std::snprintf(buf, sizeof buf, "%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
    awaitShot(buf);
    clickCancel(dlg);
    waitGone(dlg, "screenshot");
    waitExitZero(pi, "screenshot");
}

// For the DPI test: the dialog's and the picture's screen rectangles, and
// the DPI the prompt sees, written for the script to capture; then, as for
// the screenshot, a wait for it to say it is done.
void dpiShot()
{
    Layout l = makeLayout("dpi", false, false);
    PROCESS_INFORMATION pi = startPrompt(join(l.app, "playprompt.exe"), l.start);
    HWND dlg = waitDialog(pi);
    if (!dlg)
        return;
    Sleep(500);
    HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(ProbeShared), PROBE_MAPPING);
    ProbeShared *s = map ? (ProbeShared *)MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ProbeShared)) : NULL;
    if (!s) {
        fail("cannot share memory with the probe");
        return;
    }
    std::memset(s, 0, sizeof *s);
    // Asks for the picture control alone. Its dialog units stay zero, as just its actual rectangle
    // is used.
    s->count = 1;
    s->ids[0] = 102;
    if (ask(dlg, s)) {
        RECT d, p = s->actual[0];
        GetWindowRect(dlg, &d);
        char buf[160];
        // The picture's rectangle is relative to the client area, so the client origin is added
        // for screen coordinates: an origin of 105,130 and a picture at 15,16 give 120,146.
        std::snprintf(buf, sizeof buf, "dialog %ld %ld %ld %ld\npicture %ld %ld %ld %ld\ndpi %u\nclient %ld %ld\n",
                      d.left, d.top, d.right - d.left, d.bottom - d.top, s->clientOrigin.x + p.left,
                      s->clientOrigin.y + p.top, p.right - p.left, p.bottom - p.top, s->windowDpi, s->client.right,
                      s->client.bottom);
        awaitShot(buf);
    }
    // Reached whether or not the probe answered, so the mapping is released and the prompt closed
    // in both cases.
    UnmapViewOfFile(s);
    CloseHandle(map);
    clickCancel(dlg);
    waitGone(dlg, "dpi");
    waitExitZero(pi, "dpi");
}

}  // namespace

// Returns 0 when all checks passed, 1 when one failed or the prompt is missing, and 2 for a wrong
// call or an unknown mode.
int main(int argc, char **argv)
{
    if (argc != 5) {
        std::printf("usage: checker MODE WORKDIR PROMPT_EXE PROBE_DLL\n");
        return 2;
    }
    std::string mode = argv[1];
    workDir = argv[2];
    promptExe = argv[3];
    probeDll = argv[4];
    // The result is ignored, as the directory may be there already.
    CreateDirectoryA(workDir.c_str(), NULL);
    if (!exists(promptExe)) {
        std::printf("FAIL: no prompt at %s\n", promptExe.c_str());
        return 1;
    }

    // Ties a mode name to its function; a new scenario becomes reachable by adding a row to the
    // table below.
    struct Scenario {
        const char *name;
        void (*run)();
    };
    const Scenario scenarios[] = {
        {"layout", layout},   {"play", play},       {"close", closeWays}, {"ignored", ignoredCommands},
        {"single", secondStart}, {"marker", markerBlocks}, {"nogame", noGame}, {"shot", screenshot}, {"root", driveRoot},
        {"codepage", codePage}, {"dpi", dpiShot},
    };
    bool known = false;
    for (const Scenario &s : scenarios) {
        if (mode == s.name) {
            known = true;
            s.run();
        }
    }
    if (!known) {
        std::printf("unknown mode %s\n", mode.c_str());
        return 2;
    }
    // Leave nothing running for the next scenario.
    for (HANDLE h : started)
        if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) {
            // A scenario that returned early may leave its prompt open. Ending it counts as a
            // failure, so the leftover does not go unnoticed.
            TerminateProcess(h, 99);
            fail("a prompt was still running at the end");
        }
    std::printf("%s: %s\n", mode.c_str(), failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}

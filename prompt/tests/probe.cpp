// Loaded into the prompt's process by a thread hook; answers one question
// per PROBE_MESSAGE sent to the dialog.
#include "probe.h"

// Reports what the dialog looks like from inside its own process, where its window, class and
// module handles can be compared directly. ProbeHook recognises the registered message and calls
// answer(), which opens the shared mapping, reads the request from it and writes the measurements
// back, with dpiFacts() adding the DPI details. The answered flag is set last, so a reader should
// wait for it before using the other fields.
static UINT probeMessage;

// Asked by name: the prompt's Windows may lack them, and old headers too.
static void dpiFacts(HWND dlg, ProbeShared *s)
{
    typedef HANDLE(WINAPI * GetContext)(void);
    typedef int(WINAPI * Awareness)(HANDLE);
    typedef BOOL(WINAPI * Equal)(HANDLE, HANDLE);
    typedef UINT(WINAPI * DpiFor)(HWND);
    HMODULE user = GetModuleHandleA("user32.dll");
    GetContext context = (GetContext)GetProcAddress(user, "GetThreadDpiAwarenessContext");
    Awareness awareness = (Awareness)GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext");
    Equal equal = (Equal)GetProcAddress(user, "AreDpiAwarenessContextsEqual");
    DpiFor dpiFor = (DpiFor)GetProcAddress(user, "GetDpiForWindow");
    s->dpiAwareness = context && awareness ? awareness(context()) : -1;
    // -4 is the predefined per monitor v2 context. Contexts are opaque handles, so they are
    // compared by the system's function and not with ==.
    s->perMonitorV2 = context && equal && equal(context(), (HANDLE)(LONG_PTR)-4);
    s->windowDpi = dpiFor ? dpiFor(dlg) : 0;

    s->controlsModule[0] = 0;
    // Common Controls 6 is loaded to draw the buttons when the manifest
    // asks for it; without, nothing in the prompt loads it.
    if (HMODULE mod = GetModuleHandleA("comctl32.dll"))
        GetModuleFileNameA(mod, s->controlsModule, MAX_PATH);
}

static void answer(HWND dlg)
{
    HANDLE map = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, PROBE_MAPPING);
    if (!map)
        return;
    ProbeShared *s = (ProbeShared *)MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ProbeShared));
    if (s) {
        s->pid = GetCurrentProcessId();
        // count comes from shared memory, so PROBE_MAX also bounds the loop.
        for (int i = 0; i < s->count && i < PROBE_MAX; ++i) {
            // MapDialogRect converts in place, so a copy keeps the requested units intact.
            RECT r = s->units[i];
            MapDialogRect(dlg, &r);
            s->mapped[i] = r;
            HWND ctl = GetDlgItem(dlg, s->ids[i]);
            s->found[i] = ctl != NULL;
            if (ctl) {
                RECT w;
                GetWindowRect(ctl, &w);
                // Brings the screen rectangle into the dialog's client coordinates, the same space
                // as mapped[i], so the two can be compared.
                MapWindowPoints(NULL, dlg, (POINT *)&w, 2);
                s->actual[i] = w;
            }
        }
        RECT dr = s->dialogUnits;
        MapDialogRect(dlg, &dr);
        s->dialogMapped = dr;
        POINT origin = {0, 0};
        ClientToScreen(dlg, &origin);
        s->clientOrigin = origin;
        GetClientRect(dlg, &s->client);

        HWND picture = GetDlgItem(dlg, 102);
        HGDIOBJ image = picture ? (HGDIOBJ)SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0) : NULL;
        s->imageFound = image != NULL;
        if (image) {
            DIBSECTION dib;
            int got = GetObjectA(image, sizeof dib, &dib);
            // GetObject returns the full DIBSECTION size only for a DIB section; for other bitmaps
            // it fills just the leading BITMAP part.
            s->imageIsDib = got == (int)sizeof(DIBSECTION);
            s->imageWidth = dib.dsBm.bmWidth;
            s->imageHeight = dib.dsBm.bmHeight;
            s->imageBits = dib.dsBm.bmBitsPixel;
        }

        HWND marker = FindWindowA("Pitchcraft Glorymen", "Pitchcraft Glorymen");
        DWORD owner = 0;
        if (marker)
            GetWindowThreadProcessId(marker, &owner);
        // FindWindow searches the whole desktop, so a window of the same name from another process
        // must not count.
        s->markerFound = marker && owner == GetCurrentProcessId();
        if (s->markerFound) {
            // GetWindowPlacement requires length to be set beforehand.
            s->markerPlacement.length = sizeof(WINDOWPLACEMENT);
            GetWindowPlacement(marker, &s->markerPlacement);
            // Stock cursors, icons and brushes are shared, so equal handles mean the same object.
            s->markerCursorIsCross = (HCURSOR)GetClassLongPtrA(marker, GCLP_HCURSOR) == LoadCursorA(NULL, IDC_CROSS);
            s->markerBrushIsGrey = (HGDIOBJ)GetClassLongPtrA(marker, GCLP_HBRBACKGROUND) == GetStockObject(GRAY_BRUSH);
            s->markerIconIsApplication = (HICON)GetClassLongPtrA(marker, GCLP_HICON) == LoadIconA(NULL, IDI_APPLICATION);
            s->markerModuleIsPrompt = (HMODULE)GetClassLongPtrA(marker, GCLP_HMODULE) == GetModuleHandleA(NULL);
            s->markerClassExtra = GetClassLongA(marker, GCL_CBCLSEXTRA);
            s->markerWindowExtra = GetClassLongA(marker, GCL_CBWNDEXTRA);
        }
        dpiFacts(dlg, s);
        InterlockedExchange(&s->answered, 1);
        UnmapViewOfFile(s);
    }
    CloseHandle(map);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK ProbeHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        // Registering the same string gives the same number in every process, so once per process
        // is enough.
        if (!probeMessage)
            probeMessage = RegisterWindowMessageA(PROBE_MESSAGE);
        const CWPSTRUCT *m = (const CWPSTRUCT *)lParam;
        if (m->message == probeMessage)
            answer(m->hwnd);
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

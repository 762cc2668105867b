// Shared between the checker and the probe it hooks into the prompt's
// process: some answers (dialog units, bitmap handles, placement) are only
// right when asked from inside the process that owns the windows.
#ifndef PLAYPROMPT_PROBE_H
#define PLAYPROMPT_PROBE_H

#include <windows.h>

#define PROBE_MAPPING "PlayPromptProbeShared"
#define PROBE_MESSAGE "PlayPromptProbeAsk"
#define PROBE_MAX 8

struct ProbeShared {
    // Filled by the checker.
    int count;
    int ids[PROBE_MAX];
    RECT units[PROBE_MAX];   // left, top, width, height in dialog units
    RECT dialogUnits;        // the dialog's own x, y, w, h
    // Filled by the probe.
    LONG answered;
    DWORD pid;
    int found[PROBE_MAX];
    // x, y, w, h each turned into pixels on its own by MapDialogRect, as the
    // dialog manager does: x + w and y + h may round differently.
    RECT mapped[PROBE_MAX];
    RECT actual[PROBE_MAX];  // the control's rectangle in dialog client pixels
    RECT dialogMapped;       // likewise x, y, w, h
    POINT clientOrigin;      // dialog client origin in screen pixels
    RECT client;
    int imageFound, imageIsDib, imageWidth, imageHeight, imageBits;
    int markerFound;
    WINDOWPLACEMENT markerPlacement;
    // Class handles compared with the process's own system handles.
    int markerCursorIsCross, markerBrushIsGrey, markerIconIsApplication, markerModuleIsPrompt;
    int markerClassExtra, markerWindowExtra;
    // What the manifest beside the prompt asks for: the awareness
    // (2 per monitor, 1 system, 0 unaware, -1 not asked), whether it is
    // per monitor v2, and the Common Controls loaded.
    int dpiAwareness, perMonitorV2;
    UINT windowDpi;
    char controlsModule[MAX_PATH];
};

#endif

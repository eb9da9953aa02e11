#include "addins/spectrel/spectrel_texts.h"
#include "addins/spectrel/spectrel_window.h"
#include "addins/spectrel/ui/spectrel_dlg.h"
#include "platform/win/message_box_dialog.h"
#include "platform/win/win_app.h"

void PrepareSpectrelMessageBoxes() {
    // With a screen the add-in's boxes are dialogs with its own title;
    // without one they take their default answers (the layer's rule).
    if (WinApp::EnsureStarted() && !WinApp::IsHeadless())
        InstallMessageBoxDialogs(SpectrelText(kSpectrelTextTitle));
}

SpectrelDialogRunner HarmonicsWindowRunner() {
    return [](CContourValues& values, HarmonicAnalysis& analysis) {
        SpectrelIniSettings settings;
        CSpectrelDlg dialog(values, analysis, settings);
        dialog.DoModal();
    };
}

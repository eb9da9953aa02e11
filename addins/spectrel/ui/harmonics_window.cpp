#include "addins/spectrel/spectrel_window.h"

#include "addins/spectrel/ui/spectrel_dlg.h"

SpectrelDialogRunner HarmonicsWindowRunner() {
    return [](CContourValues& values, HarmonicAnalysis& analysis) {
        SpectrelIniSettings settings;
        CSpectrelDlg dialog(values, analysis, settings);
        dialog.DoModal();
    };
}

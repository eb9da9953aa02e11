#pragma once
// The harmonics command: the checks of the active window and its contour,
// the values of the shown quantity along it, then the Harmonics window on
// them. Runs on the main program's user-interface thread and holds nothing
// of the main program once it returns.

#include <functional>

#include "addins/spectrel/contour_values.h"
#include "addins/spectrel/harmonic_analysis.h"
#include "platform/com/unknown.h"

// The settings in the user's Spectrel.INI.
class SpectrelIniSettings : public SpectrelSettingsStore {
  public:
    static constexpr const char* kFileName = "Spectrel.INI";
    int ReadInt(const char* section, const char* key, int defaultValue) override;
    void WriteInt(const char* section, const char* key, int value) override;
};

// Shows the Harmonics window modally on the sampled values and the loaded
// analysis settings; it writes the settings back when it closes.
using SpectrelDialogRunner =
    std::function<void(CContourValues& values, HarmonicAnalysis& analysis)>;

// The command on `application`: S_OK when it ended in an orderly way (also
// after a failed check and its message); the failure code of an automation
// call that failed; E_POINTER without an application or an active problem.
// Without a dialog runner the command says that the window is not in this
// build.
HRESULT RunSpectrelCommand(IDispatch* application, SpectrelSettingsStore& settings,
                           const SpectrelDialogRunner& dialog);

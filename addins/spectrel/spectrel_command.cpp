/*
 * Keeps the settings in an INI file and runs the command as a chain of steps, several of which can
 * end it early: contour check, choice of key, sampling, settings, dialog.
 */
#include "addins/spectrel/spectrel_command.h"

#include "addins/spectrel/automation_contour_source.h"
#include "addins/spectrel/spectrel_texts.h"
#include "platform/registry/private_profile.h"

int SpectrelIniSettings::ReadInt(const char* section, const char* key, int defaultValue) {
    return GetPrivateProfileInt(section, key, defaultValue, kFileName);
}

void SpectrelIniSettings::WriteInt(const char* section, const char* key, int value) {
    WritePrivateProfileInt(section, key, value, kFileName);
}

HRESULT RunSpectrelCommand(IDispatch* application, SpectrelSettingsStore& settings,
                           const SpectrelDialogRunner& dialog) {
    if (application == nullptr) return E_POINTER;
    AutomationContourSource source(application);
    CContourValues values(source);
    // A success code other than S_OK also ends the command, but is reported as S_OK.
    if (const HRESULT hr = values.Prepare(); hr != S_OK) return FAILED(hr) ? hr : S_OK;
    int key = -1;
    if (const HRESULT hr = values.DefaultKey(&key); FAILED(hr)) return hr;
    // Without a usable default key the potential, id 5, is analysed.
    if (key < 0) key = 5;
    if (!values.ReadValues(key)) return S_OK;
    HarmonicAnalysis analysis;
    analysis.Selection.SetKey(key);
    analysis.LoadSettings(settings);
    if (!dialog) {
        ShowSpectrelMessage(SpectrelText(kSpectrelTextDialogNotBuilt));
        return S_OK;
    }
    dialog(values, analysis);
    return S_OK;
}

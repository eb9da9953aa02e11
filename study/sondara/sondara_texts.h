#pragma once
// The wizard's string table: the texts it shows and writes, by their ids.

#include <string>

namespace sondara {

enum SondaraTextId : int {
    kTextNewRow = 10071,       // "<new>": the input list's trailing row
    kTextWizardTitle = 10092,  // the wizard's title, also the settings file's APPLICATION
    kTextDoNotEdit = 10201,    // first line of a settings file
    kTextCompany = 10202,
    kTextOpenForReadHead = 10630,
    kTextOpenForReadTail = 10631,
    kTextLoadError = 10632,
    kTextWrongSettingsFile = 10633,
    kTextOpenForWriteHead = 10634,
    kTextOpenForWriteTail = 10635,
    kTextWriteError = 10636,
    // Texts of our own for failures the file format leaves without one.
    kTextSettingsNoEnd = 10637,
    kTextSettingsRecordOrder = 10638,
};

// The text of `id`; an unknown id gives an empty text (a programmer mistake
// that the texts test catches).
std::string SondaraText(int id);

}  // namespace sondara

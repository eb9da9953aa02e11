// The exploring-object wizard's settings file (.akg): the input is the
// whole file, read into an empty wizard. A refusal says why; a file that
// reads must be saved, and what is saved must read back to the same answers
// and be saved again as the same bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "study/sondara/wizard_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace File = sondara::WizardSettingsFile;
    const std::string text(reinterpret_cast<const char*>(data), size);
    sondara::WizardAnswers answers;
    std::string error;
    if (!File::Read(text, answers, &error)) {
        if (error.empty()) fuzz::Fault("a settings file refused without a message");
        return 0;
    }
    // Save's own refusal (a value it cannot put on one line) must never
    // meet what the reader took.
    const std::string path = fuzz::WorkFile("wizard.akg");
    if (!File::Save(path, answers, &error)) fuzz::Fault("answers that read cannot be saved: " + error);
    const std::vector<std::uint8_t> saved = fuzz::ReadFile(path);
    const std::string first(saved.begin(), saved.end());
    if (first != File::Text(answers)) fuzz::Fault("the saved file is not the answers' text");
    sondara::WizardAnswers again;
    if (!File::Read(first, again, &error)) fuzz::Fault("a saved settings file does not read: " + error);
    if (!(again == answers)) fuzz::Fault("a saved settings file reads as other answers");
    if (File::Text(again) != first) fuzz::Fault("answers read back are saved as other bytes");
    return 0;
}

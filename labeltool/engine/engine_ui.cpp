/*
 * Carries the engine's messages, questions, status text and busy state to whichever EngineUi is
 * installed, or to a default one. The free functions format their text and look the object up at
 * each call, so an exchange takes effect at once.
 */
#include "labeltool/engine/engine_ui.h"

#include <cstdarg>
#include <set>

#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_strings.h"
#include "platform/message_box.h"

void EngineUi::ShowMessage(const std::string& text) {
    ShowMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

bool EngineUi::AskOkCancel(const std::string& text) {
    return ShowMessageBox(text, MB_OKCANCEL | MB_ICONEXCLAMATION) == kIdOk;
}

bool EngineUi::AskYesNo(const std::string& text) {
    return ShowMessageBox(text, MB_YESNO | MB_ICONQUESTION) == kIdYes;
}

void EngineUi::SetStatusText(const std::string&) {}

namespace {

EngineUi& DefaultEngineUi() {
    // Made on first use, so a message sent before any object is installed still finds one.
    static EngineUi ui;
    return ui;
}

EngineUi* g_engineUi = nullptr;

}  // namespace

EngineUi& CurrentEngineUi() { return g_engineUi != nullptr ? *g_engineUi : DefaultEngineUi(); }

// Null restores the default. The returned pointer lets a caller put the earlier object back.
EngineUi* SetEngineUi(EngineUi* ui) {
    EngineUi* previous = g_engineUi;
    g_engineUi = ui;
    return previous;
}

// The arguments must fit the placeholders of the table's text; the compiler cannot check them.
void MessageBoxFormat(int id, ...) {
    va_list args;
    va_start(args, id);
    const std::string text = FormatTextV(TgdString(id), args);
    va_end(args);
    CurrentEngineUi().ShowMessage(text);
}

void MessageBoxText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    CurrentEngineUi().ShowMessage(text);
}

void ReportOnce(const std::string& text) {
    static std::set<std::string> reported;
    if (reported.insert(text).second) CurrentEngineUi().ShowMessage(text);
}

void ReportCvError(const std::string& text, const std::string& errorText) {
    MessageBoxFormat(163, text.c_str(), errorText.c_str());
}

// Also begins the busy state, so each call needs an EndBusy on every way out, exceptions included.
void SetStatusText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    CurrentEngineUi().BeginBusy();
    CurrentEngineUi().SetStatusText(text);
}

void EndBusy() {
    CurrentEngineUi().SetStatusText({});
    CurrentEngineUi().EndBusy();
}

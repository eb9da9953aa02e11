/*
 * Reads the label varier's own start-up switches on top of the framework's and turns the result
 * into one start choice. ParseParam takes one argument at a time and only gathers flags;
 * ChooseTgdStart weighs them once the line is parsed, and TgdStartKind turns the text kept from /T
 * into an analysis kind.
 */
#include "labeltool/app/tgd_command_line.h"

#include "labeltool/engine/engine_globals.h"

namespace {

// The framework's own switches; "/Unregister" must not count as /U.
bool TgdIsFrameworkSwitch(const std::string& param) {
    // Kept in lower case, because the parameter is lowered before the comparison; only a whole
    // match counts.
    static const char* const kFrameworkSwitches[] = {
        "embedding", "automation", "register", "regserver", "unregister",
        "unregserver", "dde", "p", "pt"};
    std::string lower = param;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const char* name : kFrameworkSwitches) {
        if (lower == name) return true;
    }
    return false;
}

}  // namespace

void CTGDCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, bool isLast) {
    CCommandLineInfo::ParseParam(param, isSwitch, isLast);
    if (!isSwitch || param.empty() || TgdIsFrameworkSwitch(param)) return;
    char first = param[0];
    if (first == 'T' || first == 't') {
        m_bCustom = true;
        m_bKind = true;
        // /TO keeps "O", while a bare /T keeps an empty text and so means a serial analysis.
        m_strKind = param.substr(1);
    } else if (first == 'U' || first == 'u') {
        m_bCustom = true;
        m_bUseCurrent = true;
    }
}

int TgdStartKind(const std::string& kindText) {
    if (kindText == "T" || kindText == "t") return kToleranceAnalysis;
    if (kindText == "O" || kindText == "o") return kOptimization;
    return kSerialAnalysis;
}

TgdStartChoice ChooseTgdStart(const CTGDCommandLineInfo& info) {
    // The order sets the priority: /T wins over /U, and both win over a register command or a file
    // name.
    if (info.m_bKind) return TgdStartChoice::NewOfKind;
    if (info.m_bUseCurrent) return TgdStartChoice::NewFromHistory;
    // A register or unregister run ends after its work, with no window.
    if (info.m_nShellCommand == CCommandLineInfo::AppRegister ||
        info.m_nShellCommand == CCommandLineInfo::AppUnregister) {
        return TgdStartChoice::ShellCommand;
    }
    if (info.m_strFileName.empty()) return TgdStartChoice::NewFromHistory;
    return TgdStartChoice::ShellCommand;
}

/*
 * Sorts program arguments into switches and plain words and records them in a CCommandLineInfo.
 * ParseCommandLine splits each argument and passes it on to the virtual ParseParam, which updates
 * the record. Order matters, because the meaning of a plain argument depends on the switches and
 * file name seen before it.
 */
#include "platform/command_line_info.h"

#include <strings.h>

namespace {

bool EqualNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

bool SplitCommandLineSwitch(const std::string& argument, std::string* word) {
    if (argument.size() >= 2 && argument[0] == '-') {
        size_t start = (argument[1] == '-') ? 2 : 1;
        // A bare "--" has no word after the dashes, so it counts as a plain argument, as does a
        // single "-".
        if (start >= argument.size()) return false;
        *word = argument.substr(start);
        return true;
    }
    // "/pt" gives the word "pt", while "/tmp/a" and "/a.cvp" stay plain because of the second
    // slash or the dot.
    if (argument.size() >= 2 && argument[0] == '/' && argument.find('/', 1) == std::string::npos &&
        argument.find('.') == std::string::npos) {
        *word = argument.substr(1);
        return true;
    }
    return false;
}

void CCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, bool /*isLast*/) {
    if (isSwitch) {
        if (EqualNoCase(param, "pt")) {
            m_nShellCommand = FilePrintTo;
        } else if (EqualNoCase(param, "p")) {
            m_nShellCommand = FilePrint;
        } else if (EqualNoCase(param, "Register") || EqualNoCase(param, "Regserver")) {
            m_nShellCommand = AppRegister;
        } else if (EqualNoCase(param, "Unregister") || EqualNoCase(param, "Unregserver")) {
            m_nShellCommand = AppUnregister;
        } else if (EqualNoCase(param, "dde")) {
            m_nShellCommand = FileDDE;
            m_bShowSplash = false;
        } else if (EqualNoCase(param, "Embedding")) {
            m_bRunEmbedded = true;
            m_bShowSplash = false;
        } else if (EqualNoCase(param, "Automation")) {
            m_bRunAutomated = true;
            m_bShowSplash = false;
        }
        // Unknown switches are ignored here and never become a file name.
        return;
    }
    // Print-to takes the file, then the printer, driver and port names.
    if (m_nShellCommand == FilePrintTo && !m_strFileName.empty()) {
        if (m_strPrinterName.empty())
            m_strPrinterName = param;
        else if (m_strDriverName.empty())
            m_strDriverName = param;
        else if (m_strPortName.empty())
            m_strPortName = param;
        return;
    }
    m_strFileName = param;
    // Only the default is replaced: a print switch given before the file keeps its command.
    if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
    m_bShowSplash = false;
}

void ParseCommandLine(int argc, const char* const* argv, CCommandLineInfo& info) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i] ? argv[i] : "";
        std::string word;
        bool isSwitch = SplitCommandLineSwitch(argument, &word);
        info.ParseParam(isSwitch ? word : argument, isSwitch, i + 1 == argc);
    }
}

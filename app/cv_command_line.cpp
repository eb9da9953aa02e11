#include "app/cv_command_line.h"

#include <glob.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "base/text_utils.h"
#include "platform/resources.h"

namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string FullPath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

}  // namespace

std::vector<std::string> MatchFilePattern(const std::string& pattern) {
    std::vector<std::string> matches;
    glob_t found{};
    // Only regular files match: a pattern that names folders opens nothing.
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(found.gl_pathv[i], ec))
                matches.push_back(FullPath(found.gl_pathv[i]));
        }
    }
    globfree(&found);
    return matches;
}

void CCVCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, bool isLast) {
    if (isSwitch) {
        if (EqualNoCase(param, LoadResString(IDS_SWITCH_SOLVE_AND_EXIT))) m_bSolveAndExit = true;
        // Every line of the register-only list ends with a line feed; a last
        // line without one is not a switch.
        std::string words = LoadResString(IDS_SWITCHES_REGISTER_ONLY);
        int lines = static_cast<int>(std::count(words.begin(), words.end(), '\n'));
        for (int line = 0; line < lines; ++line) {
            if (EqualNoCase(param, GetTextLine(words, line))) {
                m_bRegisterOnly = true;
                break;
            }
        }
    } else if (m_nShellCommand == FilePrintTo && !m_strFileName.empty()) {
        // The printer, driver and port of the print-to switch.
        if (m_strPrinterName.empty()) m_strPrintToPath = FullPath(param);
    } else {
        std::vector<std::string> matches = MatchFilePattern(param);
        if (matches.empty()) m_listUnmatched.push_back(param);
        m_listFiles.insert(m_listFiles.end(), matches.begin(), matches.end());
    }
    CCommandLineInfo::ParseParam(param, isSwitch, isLast);
}

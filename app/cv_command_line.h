#pragma once
// The program's command line: the framework's switches plus the
// solve-and-exit and register-only words (resource strings 106 and 109) and
// the list of problem files that the plain arguments match.

#include <string>
#include <vector>

#include "platform/command_line_info.h"

inline constexpr unsigned IDS_SWITCH_SOLVE_AND_EXIT = 106;
inline constexpr unsigned IDS_SWITCHES_REGISTER_ONLY = 109;

class CCVCommandLineInfo : public CCommandLineInfo {
  public:
    void ParseParam(const std::string& param, bool isSwitch, bool isLast) override;

    // Full paths of every file the plain arguments matched, in argument
    // order and, within one pattern, in the order the file system lists them
    // (sorted by name, which is what a directory listing gives on this
    // system).
    std::vector<std::string> m_listFiles;
    // Plain arguments that matched no regular file (a missing file, a
    // pattern without a match, a folder), as given; the batch reports each
    // and fails.
    std::vector<std::string> m_listUnmatched;
    bool m_bSolveAndExit = false;
    bool m_bRegisterOnly = false;
    // The print-to switch's printer as a full path, made against the folder
    // the program started in (printing writes PDF files: the printer names
    // a folder or a PDF file, app/print_switches.h); empty without one. The
    // printer, driver and port arguments are not files to open.
    std::string m_strPrintToPath;
};

// The full paths of the files a wildcard pattern matches ('*', '?', '[...]'),
// or of the named file when it exists. No match gives an empty list.
std::vector<std::string> MatchFilePattern(const std::string& pattern);

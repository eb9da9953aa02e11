#pragma once
// CTGDCommandLineInfo: the label varier's command line. Besides the
// framework's switches (/Embedding, /Automation, /Register, /Unregister, a
// file name) it takes /T<kind> (a new analysis of that kind: "T" tolerance,
// "O" optimisation, anything else serial) and /U (start from the problem
// open in the main program).

#include <string>

#include "platform/command_line_info.h"

class CTGDCommandLineInfo : public CCommandLineInfo {
  public:
    void ParseParam(const std::string& param, bool isSwitch, bool isLast) override;

    bool m_bCustom = false;      // /T or /U seen
    bool m_bUseCurrent = false;  // /U
    bool m_bKind = false;        // /T
    std::string m_strKind;       // the text after /T
};

// What start-up does with a parsed command line.
enum class TgdStartChoice {
    NewOfKind,        // a new analysis of TgdStartKind's kind (/T)
    NewFromHistory,   // a new analysis of the kind last chosen
    ShellCommand,     // the framework's command: open the file, register ...
};
TgdStartChoice ChooseTgdStart(const CTGDCommandLineInfo& info);
// The analysis kind /T names: 1 for "T", 2 for "O" (either case), else 0.
int TgdStartKind(const std::string& kindText);

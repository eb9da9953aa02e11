#pragma once
// CCommandLineInfo: the framework's command-line record and parser.
//
// The parser walks the arguments in order and hands each to ParseParam with
// its switch character removed. A switch is an argument that starts with '-'
// (one or two) or with '/' when the rest is a plain word: on this system an
// argument such as "/home/x.cvp" is a path, never a switch. The framework's
// own switches are recognised without regard to case: "Embedding",
// "Automation", "Register"/"Regserver", "Unregister"/"Unregserver", "dde",
// "p" (print the file) and "pt" (print to: the file, then the printer,
// driver and port as the next plain arguments). Otherwise the last plain
// argument is the file to open.

#include <string>
#include <vector>

class CCommandLineInfo {
  public:
    enum ShellCommand {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing,
    };

    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo() = default;

    // One argument: its text without the switch character, whether it was
    // a switch and whether it is the last argument.
    virtual void ParseParam(const std::string& param, bool isSwitch, bool isLast);

    bool m_bShowSplash = true;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    ShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;
};

// Whether an argument is a switch on this system, and its word.
bool SplitCommandLineSwitch(const std::string& argument, std::string* word);

// Runs the parser over the program's arguments (argv[1] onwards).
void ParseCommandLine(int argc, const char* const* argv, CCommandLineInfo& info);

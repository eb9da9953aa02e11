#pragma once
// The asynchronous runner's one operation on the main program: the command
// line's rule, the five operations through the automation client, and the
// report under "Async\I <pid>" below the study key of HKEY_LOCAL_MACHINE:
// the default value (DWORD) holds the operation's code while it runs, then
// 0 or -1; "Deal" (string) says what runs; "i<id>" (string) holds each
// integral as "d" + its value in the invariant number form; "Result"
// (string) is "Ok" or the failure's text; "Reason" (string), written with
// a failure when the main program said why, holds its words (a document
// name that two open documents share, for one).

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace Atelpump {

// The report key of a process: "Async\I " + its id (the blank stands where
// the sign of a negative id would be).
std::string ReportKey(pid_t pid);

// Splits the text after the leading "/": the command, and the name (the
// rest after the blank or tab that ends the command, each tab a blank,
// runs of blanks kept). False when there are fewer than two parts.
bool SplitCommandLine(std::string_view afterSlash, std::string& command, std::string& name);

// The command line from the program's arguments: joined with one blank,
// so a name passed as its own argument keeps every blank.
std::string JoinArguments(const std::vector<std::string>& args);

// Runs one operation and writes its report under ReportKey(pid).
void RunAsyncCommand(const std::string& commandLine, pid_t pid);

// The registry helpers, on keys below the study key.
bool WriteRegValue(const std::string& key, const std::string& name, const std::string& text);
bool WriteRegValue(const std::string& key, const std::string& name, std::int32_t number);
bool DeleteRegTree(const std::string& key);
std::vector<std::string> ListRegSubkeys(const std::string& key);

}  // namespace Atelpump

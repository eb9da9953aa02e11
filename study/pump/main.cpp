// Atelpump: performs one long operation on Calvex for the study program
// and reports it in the registry (see async_runner.h).

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/client/activation.h"
#include "study/pump/async_runner.h"

namespace {

// The text must agree with what RunAsyncCommand accepts and writes, since nothing ties the two
// together when a command or code is added.
const char* kAtelpumpHelp =
    "Usage: Atelpump /COMMAND NAME\n"
    "\n"
    "Performs one operation on the running Calvex (started when none runs) and\n"
    "reports it under HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvelle\\CVAtelion\\Async\\I <pid>:\n"
    "  /Solve NAME              solves the open problem NAME\n"
    "  /BuildMesh NAME          builds the mesh of the open model NAME\n"
    "  /LoadModel NAME          loads the model of the open problem NAME\n"
    "  /SaveModel NAME          saves the open model NAME under its own name\n"
    "  /Integrals;ID;ID... NAME the integrals over the contour of the problem's\n"
    "                           first field window\n"
    "The arguments are joined with one blank; the name is the rest of the line\n"
    "after the blank that ends the command, blanks kept. The default value holds\n"
    "the code (1 to 5) while the operation runs, then 0 or -1; \"Deal\" says what\n"
    "runs, \"i<ID>\" holds each integral as \"d\" and its value, \"Result\" is \"Ok\" or\n"
    "the failure. The exit code is always 0.\n";

}  // namespace

int main(int argc, char** argv) {
    // Help is answered when the option is the sole argument; with more arguments "-h" goes into
    // the command line like the others.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kAtelpumpHelp, stdout);
        return 0;
    }
    // The program's own name is left out, so the joined line begins with the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    // The process's own id picks the report key, so runs going on side by side write to separate
    // keys.
    Atelpump::RunAsyncCommand(Atelpump::JoinArguments(args), ::getpid());
    // The client's connections are dropped after the report is written and before the process
    // ends.
    ComClient::DisconnectAll();
    return 0;
}

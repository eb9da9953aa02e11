// TGDCall: one command of the label varier's line language, sent to TGD.
#include <cstdio>
#include <string>
#include <vector>

#include "labeltool/call/tgd_call.h"

// Prints the help for a lone --help; otherwise passes the words after the program name to
// RunTgdCall and returns its result as the exit code.
int main(int argc, char** argv) {
    // The count must be exactly 2: "--help" followed by another word is sent to TGD as an ordinary
    // command line.
    if (argc == 2 && std::string(argv[1]) == "--help") {
        // The usage text is the one RunTgdCall prints when it gets no words, but here it goes to
        // standard output, since the user asked for it.
        std::fputs(kTgdCallUsage, stdout);
        std::fputs(
            "\nThe words form one line for TGD's optimisation: \"Open <file.kva>\", \"Clear\",\n"
            "or one number per variable. TGD is started when it is not running.\n"
            "The last argument \">file\" writes the answer to the file, \">>file\" appends;\n"
            "quote it in a shell (TGDCall 1.5 2.5 '>>out.txt'), or the shell redirects.\n"
            "\nOpen answers nothing when the analysis is worked on where it lies. When its\n"
            "base problem cannot be (an installed example, a folder you cannot write), TGD\n"
            "works on your copy under ~/Calvora and Open answers with the message that says\n"
            "so: \"Problem <problem> cannot be worked on where it lies. Tagdrift works on your\n"
            "copy <copy>; the generated problems go beside it.\" The exit code is 0.\n"
            "\nA session: the TGD that the first TGDCall starts serves the following ones\n"
            "on the analysis opened. It ends by itself 60 seconds after the last TGDCall\n"
            "(at once when no analysis was opened), and the Calvex it started ends with\n"
            "it; a later TGDCall starts a new TGD, which must be told Open again.\n"
            "CALVORA_TGD_IDLE_SECONDS=N in the environment of the TGDCall that starts TGD\n"
            "makes it wait N seconds instead (0: end with each TGDCall). A TGD the user\n"
            "started with its windows serves TGDCall too and ends only when the user\n"
            "closes it.\n",
            stdout);
        return 0;
    }
    // Starting at argv + 1 drops the program name. Without words the vector is empty, and
    // RunTgdCall answers with the usage on its error stream and code 0.
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunTgdCall(args, stdout, stderr);
}

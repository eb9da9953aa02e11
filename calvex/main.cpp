// Calvex, the main program: the windowed program, the solve-and-exit batch
// and the print switches (see app/calvora_app.h).

#include <strings.h>

#include <string>

#include "app/calvora_app.h"
#include "app/cv_command_line.h"
#include "base/chunk_arena.h"
#include "platform/command_line_info.h"
#include "platform/resources.h"

namespace {

// Whether the command line asks for the solve-and-exit batch.
bool IsBatchSolve(int argc, char** argv) {
    const std::string solveAndExit = LoadResString(IDS_SWITCH_SOLVE_AND_EXIT);
    for (int i = 1; i < argc; ++i) {
        std::string word;
        if (argv[i] != nullptr && SplitCommandLineSwitch(argv[i], &word) &&
            strcasecmp(word.c_str(), solveAndExit.c_str()) == 0)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // A batch solve's stages (reading, solving, the post-solve stage) run
    // one after another and the process then ends: what one stage frees on
    // the heap serves the next instead of coming back from the system
    // cleared again. The windowed program keeps the library's settings, so
    // that it gives memory back between the user's solves.
    if (IsBatchSolve(argc, argv)) ChunkArena::KeepFreedHeapMemory();
    CCalvoraApp app;
    return app.Run(argc, argv);
}

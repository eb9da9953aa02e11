// Calvex, the main program: the windowed program, the solve-and-exit batch
// and the print switches (see app/calvora_app.h).

#include "app/calvora_app.h"

int main(int argc, char** argv) {
    CCalvoraApp app;
    return app.Run(argc, argv);
}

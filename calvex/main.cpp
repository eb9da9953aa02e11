// Calvex, the main program. Without the window layer it serves the
// solve-and-exit start only (see app/calvora_app.h).

#include "app/calvora_app.h"

int main(int argc, char** argv) {
    CCalvoraApp app;
    return app.Run(argc, argv);
}

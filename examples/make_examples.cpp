// Writes the shipped example problems: for each example of
// examples/example_set.h its model file (drawn, labelled and meshed), its
// data file and its problem file, into <folder>/<name>/.
//
//   calvora_make_examples [folder]      (default: the examples folder of the
//                                        source tree)

#include <filesystem>
#include <iostream>
#include <string>

#include "examples/example_set.h"

#ifndef CALVORA_EXAMPLES_DIR
#define CALVORA_EXAMPLES_DIR "examples"
#endif

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : CALVORA_EXAMPLES_DIR;
    int failures = 0;
    for (const Examples::Example& example : Examples::AllExamples()) {
        const std::string folder = root + "/" + example.name;
        try {
            std::filesystem::create_directories(folder);
            // Results of an earlier model would no longer fit the new one.
            std::filesystem::remove(folder + "/" + example.name + ".res");
            const int nodes = example.Build(folder, example.spacing);
            std::cout << example.name << ": " << nodes << " mesh nodes\n";
        } catch (const std::exception& e) {
            std::cerr << example.name << ": " << e.what() << '\n';
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

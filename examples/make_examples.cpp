// Writes the shipped example problems: for each example of
// examples/example_set.h its model file (drawn, labelled and meshed), its
// data file, its circuit file when it has one, and its problem file, into
// <folder>/<name>/; a linked example also the problem and data file of its
// source, which shares the example's model, and its problem the link.
//
//   calvora_make_examples [folder] [--all] [name...]
//
// folder defaults to the examples folder of the source tree. Without --all
// only the examples with a missing file are written, so the files of the
// others (committed, solved and checked) stay as they are; names restrict the
// run to those examples.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "examples/example_set.h"

#ifndef CALVORA_EXAMPLES_DIR
#define CALVORA_EXAMPLES_DIR "examples"
#endif

int main(int argc, char** argv) {
    std::string root = CALVORA_EXAMPLES_DIR;
    bool all = false;
    bool rootGiven = false;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all") == 0) {
            all = true;
        } else if (!rootGiven) {
            root = argv[i];
            rootGiven = true;
        } else {
            names.emplace_back(argv[i]);
        }
    }
    for (const std::string& name : names) {
        if (Examples::FindExample(name) == nullptr) {
            std::cerr << name << ": no such example\n";
            return 1;
        }
    }
    int failures = 0;
    for (const Examples::Example& example : Examples::AllExamples()) {
        if (!names.empty() && std::find(names.begin(), names.end(), example.name) == names.end())
            continue;
        const std::string folder = root + "/" + example.name;
        bool complete = true;
        for (const std::string& file : example.Files(folder))
            complete = complete && std::filesystem::exists(file);
        if (complete && !all) {
            std::cout << example.name << ": files present, kept\n";
            continue;
        }
        try {
            std::filesystem::create_directories(folder);
            // Results of an earlier model would no longer fit the new one.
            std::filesystem::remove(example.ResultsPath(folder));
            if (example.source != nullptr)
                std::filesystem::remove(example.SourceResultsPath(folder));
            const int nodes = example.Build(folder, example.spacing);
            std::cout << example.name << ": " << nodes << " mesh nodes\n";
        } catch (const std::exception& e) {
            std::cerr << example.name << ": " << e.what() << '\n';
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

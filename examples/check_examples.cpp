// Compares the solved examples with their analytic answers: for each
// example whose results file exists, the values and field vectors at a few
// points (the nearest mesh node standing for each) and the largest and
// root-mean-square nodal errors over the whole mesh, relative to the
// example's scales. The current-flow examples also check their current
// (and report their resistance) from the computed field and the layers'
// resistivities. Transient examples are compared at their last
// layer, after their layer times are checked against the output times asked
// for; an example with a circuit also compares the current of its
// conductor's circuit element in that layer. Stress examples compare the
// displacement and the strain in place of the potential and the field, at
// the nodes where their answer stands for the model, and single components
// (a displacement or strain at a point) each within its own tolerance. AC
// examples compare complex values and fields (the moduli of the
// differences); the round wire also checks its impedance from its
// conductor value. A refined example also checks that its mesh became
// denser where the field changes fastest than where it is smooth.
//
//   calvora_check_examples [folder [name...]]
//       folder: default the examples folder of the source tree; names: only
//       these examples (default every one)
//
// Exit status 0 when every example checked was found and lies within its
// tolerance, 1 otherwise (2 for a name that is no example).

#include <cstdio>
#include <string>
#include <vector>

#include "examples/example_check.h"
#include "examples/example_set.h"

#ifndef CALVORA_EXAMPLES_DIR
#define CALVORA_EXAMPLES_DIR "examples"
#endif

int main(int argc, char** argv) {
    using namespace Examples;
    const std::string root = argc > 1 ? argv[1] : CALVORA_EXAMPLES_DIR;
    std::vector<const Example*> checked;
    for (int i = 2; i < argc; ++i) {
        const Example* named = FindExample(argv[i]);
        if (named == nullptr) {
            std::fprintf(stderr, "%s: no example of that name\n", argv[i]);
            return 2;
        }
        checked.push_back(named);
    }
    if (checked.empty())
        for (const Example& example : AllExamples()) checked.push_back(&example);
    int failures = 0;
    for (const Example* example : checked)
        if (!CheckExample(*example, root + "/" + example->name, stdout)) ++failures;
    return failures == 0 ? 0 : 1;
}

#pragma once
// Section writers of the generated project's results: the module's
// `BuildContour` and `Calculations`, and the class's `ResultNames` and
// `GetResult`. Output i of the output page is result name i and result value
// i, always in list order. Written against the same frame as the start-up
// sections (startup_sections.h): `CV`, the main program's application proxy,
// joins the module's shared variables, and the class holds the work flags
// `Built`, `Meshed`, `Saved` and `Solved`.

#include <string>

#include "study/sondara/generator.h"

namespace sondara {

// The field-point variable and its type for problem kind 0-8, as the
// catalogue's local-value expressions spell them; {nullptr, nullptr} outside.
struct ResultFieldPoint {
    const char* variable;
    const char* type;
};
ResultFieldPoint ResultFieldPointOf(int problemType);

// `BuildContour`: one local per geometric input and three example segments
// the user replaces.
std::string WriteBuildContour(const GeneratorRequest& request);

// `ResultNames`: the output names in list order.
std::string WriteResultNames(const GeneratorRequest& request);

// `Calculations`: one local per post-processing input, the field point and
// the contour, then each output's expression stored at its index; an empty
// expression stores 0. Expressions are the user's C++ and are written as
// they stand.
std::string WriteCalculations(const GeneratorRequest& request);

// `GetResult`: takes the point's inputs, then builds, meshes, saves and
// solves only what they invalidated, verifying each stage and retrying it
// while the study program asks to, and computes the outputs.
std::string WriteGetResult(const GeneratorRequest& request);

}  // namespace sondara

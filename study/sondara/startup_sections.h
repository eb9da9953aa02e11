#pragma once
// Section writers of the generated project's start-up and parameter code:
// the parameter list of the class, the class's `InitLabels`, and the user's
// completion points `ModifyModel`, `SetLabel` and `PreSolve` of the module
// `Custom`. Each returns the C++ text it adds, in the order the file reads.
//
// The generated code is written against the project frame: the module's
// shared variables live in namespace `Custom` (`Mess`, a
// std::shared_ptr<AK::Messenger>; `theParameters`, a
// std::shared_ptr<AK::Parameters>; `Prb`, the main program's problem proxy;
// `Cancel`), module procedures are written inside that namespace and class
// procedures see it through a using-directive. A failure of the main program
// arrives as a std::exception whose what() is its description; every
// procedure that calls the main program reports it through the messenger and
// never lets it escape to the study program.
//
// Texts become escaped string literals and numbers invariant double literals:
// a Default that is not a number throws std::invalid_argument naming it.

#include <string>

#include "study/sondara/generator.h"

namespace sondara {

// The label-content type of problem kind 0-8 ("LabelBlockES", ...); nullptr outside.
const char* StartupLabelContentType(int problemType);

// `Parameters` (a fresh list of every input with its default value, in list
// order) and `SetParameters`, which keeps the list the study program gives.
std::string WriteParametersProperty(const GeneratorRequest& request);

// `ModifyModel`: one local per geometric input, then the place for the
// user's changes of the model.
std::string WriteModifyModel(const GeneratorRequest& request);

// `InitLabels`: copies the untouched basic data file over the work data file
// in the work folder `layout` names, so every initialisation starts from the
// basic data. Empty when no basic data file was given.
std::string WriteInitLabels(const GeneratorRequest& request, const ProjectLayout& layout);

// `SetLabel`: one branch per physical input, in list order, with commented
// examples of editing a block label's content.
std::string WriteSetLabel(const GeneratorRequest& request);

// `PreSolve`: one local per problem input, then the place for the user's
// problem settings, and the problem saved.
std::string WritePreSolve(const GeneratorRequest& request);

}  // namespace sondara

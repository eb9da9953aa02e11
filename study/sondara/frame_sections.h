#pragma once
// The frame of the generated project around the section writers' procedures:
// the class's header (<class>.h: the class over the study frame, its
// procedures and work flags), the class's source (<class>.cpp: the
// constructor, `Init`, the procedures, and the library's entry points that
// register "ExpObj.<name>"), the module Custom's header and source
// (<module>.h/.cpp: the shared variables and the user's completion points),
// and the whole set of files that `Generate` writes.
//
// The generated code builds against the installed package Calvora
// (study/sondara/sdk): the class implements CalvoraStudy::ExploringClass and
// drives the main program through the Calvora:: values.

#include <string>

#include "study/sondara/generator.h"

namespace sondara {

// The class id of the generated class: the same name always gives the same
// id, so a project generated again replaces its registration.
std::string FrameClassIdOf(const std::string& name);

std::string WriteClassHeader(const GeneratorRequest& request, const ProjectLayout& layout);
// `Init`: the work folder checked (or created when every basic file is
// converted into code), the basic data copied, the main program started,
// the name waited free, and a new problem of the wizard's kind saved into
// the work folder.
std::string WriteInitialization(const GeneratorRequest& request, const ProjectLayout& layout);
std::string WriteClassSource(const GeneratorRequest& request, const ProjectLayout& layout);
std::string WriteModuleHeader(const GeneratorRequest& request, const ProjectLayout& layout);
std::string WriteModuleSource(const GeneratorRequest& request, const ProjectLayout& layout);

// Every file of the project: CMakeLists.txt and the class's and the
// module's files, named by `layout`. This is the generator's SourceWriter.
GeneratedSources WriteProjectSources(const GeneratorRequest& request, const ProjectLayout& layout);

// Generate with WriteProjectSources: what the wizard's Finish calls to
// write a complete project.
bool GenerateProject(const GeneratorRequest& request, GeneratorUi& ui,
                     ProjectLayout* layout = nullptr);

}  // namespace sondara

#pragma once
// The generated project's CMakeLists.txt: the exploring object as a module
// library named after the class, without a "lib" prefix and built into the
// project folder itself, so that the library's folder (the object's Path)
// holds its work folder. It finds the installed SDK as the CMake package
// `Calvora`, which supplies the target `Calvora::ExploringObject` (headers
// and libraries an exploring object builds against) and the imported
// program `Calvora::regsvr`; the `register` target registers the built
// library as "ExpObj.<name>".

#include <string>

#include "study/sondara/generator.h"

namespace sondara {

std::string WriteProjectCMakeLists(const GeneratorRequest& request, const ProjectLayout& layout);

}  // namespace sondara

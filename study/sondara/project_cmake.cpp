/*
 * Assembles the text of a CMakeLists.txt in one string and returns it; writing it to disk is left
 * to the caller. The class name from the request becomes the project, target and registration
 * name, while the layout supplies the two source file bases and the work folder's name. For a
 * request named `Coil` the text declares project `ExpObj_Coil` and a module target `Coil`.
 */
#include "study/sondara/project_cmake.h"

namespace sondara {

std::string WriteProjectCMakeLists(const GeneratorRequest& request, const ProjectLayout& layout) {
    // The names are C++ identifiers and the file bases are built from them,
    // so none needs quoting in CMake.
    const std::string& c = request.name;
    std::string out;
    out += "# The exploring object " + c + ", loaded by the parametric study program as \"ExpObj." +
           c + "\".\n";
    out +=
        "# Build: cmake -S . -B build && cmake --build build && cmake --build build --target "
        "register\n";
    out += "cmake_minimum_required(VERSION 3.20)\n";
    out += "project(ExpObj_" + c + " LANGUAGES CXX)\n\n";
    out += "set(CMAKE_CXX_STANDARD 20)\n";
    out += "set(CMAKE_CXX_STANDARD_REQUIRED ON)\n\n";
    out += "find_package(Calvora REQUIRED)\n\n";
    out += "add_library(" + c + " MODULE " + layout.classBase + ".cpp " + layout.moduleBase +
           ".cpp)\n";
    out += "target_link_libraries(" + c + " PRIVATE Calvora::ExploringObject)\n";
    out += "# The library lies beside its work folder " + layout.workFolder +
           ", which it finds from its own path.\n";
    out += "set_target_properties(" + c +
           " PROPERTIES PREFIX \"\"\n"
           "                      LIBRARY_OUTPUT_DIRECTORY \"${CMAKE_CURRENT_SOURCE_DIR}\")\n\n";
    // The generated target depends on the library, so building `register` first brings the library
    // up to date. CMake itself replaces the TARGET_FILE expression with the path of the built
    // file.
    out += "add_custom_target(register\n";
    out += "                  COMMAND Calvora::regsvr \"$<TARGET_FILE:" + c + ">\"\n";
    out += "                  DEPENDS " + c + "\n";
    out += "                  COMMENT \"Registering ExpObj." + c + "\")\n";
    return out;
}

}  // namespace sondara

#pragma once
// This folder's tables as a resource module
// (platform/resources/resource_module.h).
//
// Every table of this folder is built twice: into the static library the
// program's libraries link, which registers the tables as the program's
// built-in module as it starts (built_in/registration.cpp), so that those
// libraries, their tests and the batch tools have their texts without
// loading anything; and into the shared module `Lexipack.so`, whose entry
// point answers the same table, and which `Calvex` loads at start and sets
// as the loaded module.

#include "platform/resources/resource_module.h"

namespace Lexipack {

// The name of the entry point of the shared module.
inline constexpr const char* kModuleEntryPoint = "CalvoraLexipackModule";
using ModuleEntryPoint = const Resources::ModuleTable* (*)();

// The module of this folder's tables (version Resources::kModuleVersion).
const Resources::ModuleTable* TablesModule();

// Its lookups.
const char* BuiltInString(unsigned id);
const Resources::DialogTemplate* BuiltInDialog(unsigned id);
const Resources::MenuTemplate* BuiltInMenu(unsigned id);
const Resources::AccelTemplate* BuiltInAccelerators(unsigned id);
const Resources::ToolbarBitmap* BuiltInBitmap(unsigned id);
const Resources::PictureStrip* BuiltInPictureStrip(unsigned id);

}  // namespace Lexipack

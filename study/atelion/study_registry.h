#pragma once
// The study key and its helpers: every list the study program keeps in the
// registry (exploring objects, iterators, sessions, runner reports) lies
// below HKEY_LOCAL_MACHINE "SOFTWARE\Norvelle\CVAtelion\". Callers pass a
// path relative to that key. None of the helpers raises or shows a
// message: failure is their result.
//
// Values: numbers are stored as REG_DWORD, texts as REG_SZ. A text is
// always stored as a text, even one that reads as a number (an author
// "2.5" stays "2.5"); only a number given as a number becomes a DWORD.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/registry/registry.h"

namespace Atelion {

inline constexpr const char* kStudyKey = "SOFTWARE\\Norvelle\\CVAtelion\\";

// No value (std::monostate), a text, or a 32-bit number.
using RegData = std::variant<std::monostate, std::string, std::int32_t>;

// The subkey names of a key in enumeration order; empty when the key is
// missing or has none.
std::vector<std::string> ListRegSubkeys(std::string_view path);
// Deletes the key with everything below it; true when the key itself went.
bool DeleteRegTree(std::string_view path);
// A value below any root: the text of REG_SZ, the number of REG_DWORD, no
// value for anything else or a missing key or value.
RegData QueryRegValue(RegistryHive hive, std::string_view fullPath, std::string_view name);
RegData ReadRegValue(std::string_view path, std::string_view name);
// Writes a text (REG_SZ) or a number (REG_DWORD), creating the key; false
// for no value and when the registry refuses.
bool WriteRegValue(std::string_view path, std::string_view name, const RegData& data);
// A number rounded to the nearest integer, halves to even (2.5 is 2, 3.5
// is 4), stored as REG_DWORD; false beyond the 32-bit range.
bool WriteRegNumber(std::string_view path, std::string_view name, double value);
// What a value reads as text: the text, the decimal number, "" for none.
std::string RegText(const RegData& data);

// Whether the class registered under `progId` (HKEY_CLASSES_ROOT: the
// ProgID's CLSID, then that class's value "Parallel") says it may solve
// several points at once; false when anything is missing.
bool RegisteredClassParallel(std::string_view progId);

}  // namespace Atelion

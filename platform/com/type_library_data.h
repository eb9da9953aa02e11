#pragma once
// The form in which a type-library module hands its library to the loader
// (platform/com/type_info.h): plain constant data, so that the module links
// nothing and the loader reads it without running any of the module's code
// beyond its entry point.
//
// A type-library module exports one function, kEntryPoint, that answers a
// pointer to its Library (static data that lives as long as the module is
// loaded). The loader refuses a library whose `layout` is not kLayout.
//
// Functions list the members of an interface in member order, the members
// of its bases first (member n is entry n + 6 of the table of functions).
// The result of a member is its last parameter, flagged kParamRetval.

#include <cstddef>
#include <cstdint>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace TypeLibraryData {

inline constexpr unsigned kLayout = 2;
inline constexpr const char* kEntryPoint = "CalvoraTypeLibrary";

enum class Kind : std::uint8_t { Enum, Interface, Coclass };

// Parameter flags.
inline constexpr std::uint16_t kParamIn = 0x01;
inline constexpr std::uint16_t kParamOut = 0x02;
inline constexpr std::uint16_t kParamRetval = 0x08;
inline constexpr std::uint16_t kParamOptional = 0x10;
inline constexpr std::uint16_t kParamHasDefault = 0x20;

// Invoke kinds of functions.
inline constexpr std::uint16_t kInvokeFunc = 1;
inline constexpr std::uint16_t kInvokeGet = 2;
inline constexpr std::uint16_t kInvokePut = 4;
inline constexpr std::uint16_t kInvokePutRef = 8;

// Function flags: a member without a function is hidden.
inline constexpr std::uint16_t kFuncHidden = 0x40;

// Type flags.
inline constexpr std::uint16_t kTypeCreatable = 0x0002;
inline constexpr std::uint16_t kTypeAggregatable = 0x0400;
inline constexpr std::uint16_t kTypeDual = 0x0040;

struct Param {
    const char* name;
    std::uint16_t vt;          // VT_I4, VT_BOOL, VT_DISPATCH, VT_ARRAY | VT_R8, ...
    const char* typeName;      // for an interface of the library, its name; else null
    std::uint16_t flags;       // kParam*
    const char* defaultValue;  // the number a left-out argument takes, or null
};

struct Function {
    const char* name;
    std::int32_t memberId;  // the DISPID
    std::uint16_t invokeKind;
    std::uint16_t flags;
    std::uint16_t number;  // the member number (entry number + 6)
    std::uint16_t paramCount;
    const Param* params;
    const char* help;
};

struct Constant {
    const char* name;
    std::int32_t value;
    const char* help;
};

struct Type {
    Kind kind;
    const char* name;
    const char* guid;  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"; null for an enumeration
    const char* base;  // an interface's base, a coclass's default interface
    std::uint16_t flags;
    std::uint16_t count;  // functions of an interface, constants of an enumeration
    const Function* functions;
    const Constant* constants;
    const char* help;
};

struct Library {
    unsigned layout;  // kLayout
    const char* name;
    const char* libid;
    std::uint16_t majorVersion;
    std::uint16_t minorVersion;
    const char* helpFile;
    const Type* types;
    std::size_t count;
};

using EntryPoint = const Library* (*)();

}  // namespace TypeLibraryData

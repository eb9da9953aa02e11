#pragma once
// What the module knows of an object's interface from its type information
// (read from the registered library on this side; it never travels): the
// interface's name and, per member name, its DISPID and the parameters of
// its get, put and method forms, with the member's help string.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/type_info.h"
#include "platform/com/unknown.h"

namespace CalvoraPython {

struct ParamInfo {
    std::string name;        // a valid Python name ("async" becomes "async_")
    std::string type;        // the Python type a caller gives: int, float, str, bool, object,
                             // or the interface's name
    std::uint16_t flags = 0; // PARAMFLAG_*
    std::string defaultText; // what a left-out optional parameter stands for, when known

    bool IsOutOnly() const { return (flags & PARAMFLAG_FOUT) && !(flags & PARAMFLAG_FIN); }
    bool IsOptional() const { return (flags & PARAMFLAG_FOPT) != 0; }
};

// One form of a member (get, put or method); its [retval] result is not
// among the parameters.
struct FormInfo {
    bool present = false;
    std::vector<ParamInfo> params;  // a put's value last
    std::string result;             // the result's Python type; empty when none

    // The parameters a caller gives (the [out]-only ones come back instead).
    std::size_t InCount() const;
    std::size_t RequiredCount() const;
    // The PARAMFLAG_ flags in order, as the call builder takes them.
    std::vector<std::uint16_t> Shape() const;
};

struct MemberInfo {
    std::string name;
    DISPID id = DISPID_UNKNOWN;
    std::string help;
    bool hidden = false;  // a member without a function that keeps its place
    FormInfo get, put, method;

    // The arguments a put takes before its value.
    std::size_t PutIndexCount() const { return put.present ? put.InCount() - 1 : 0; }
    std::size_t PutRequiredIndexCount() const;
};

struct InterfaceInfo {
    std::string name;
    std::string help;  // the interface's help string
    std::map<std::string, MemberInfo> members;  // by lower-case name

    const MemberInfo* Find(const std::string& name) const;
};

// The description of the interface `info` describes, made once per
// interface and kept for the process's life; null when `info` is null.
std::shared_ptr<const InterfaceInfo> DescribeInterface(ITypeInfo* info);

}  // namespace CalvoraPython

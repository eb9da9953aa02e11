#pragma once
// Resource strings of the main program.
//
// Every text the program shows is a numbered string of the program's
// resource module (resources/resource_module.h); texts are UTF-8.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

// The string of a resource id, or an empty text when the module has none.
std::string LoadResString(unsigned id);

// Whether the resource module has a string of that id.
bool HasResString(unsigned id);

// One argument of a printf-style format: an integer, a float or a text.
struct FormatArg {
    FormatArg(int v) : value(static_cast<long long>(v)) {}
    FormatArg(unsigned v) : value(static_cast<long long>(v)) {}
    FormatArg(long v) : value(static_cast<long long>(v)) {}
    FormatArg(long long v) : value(v) {}
    FormatArg(unsigned long v) : value(static_cast<long long>(v)) {}
    FormatArg(double v) : value(v) {}
    FormatArg(const char* v) : value(std::string(v ? v : "")) {}
    FormatArg(std::string v) : value(std::move(v)) {}
    std::variant<long long, double, std::string> value;
};

// Formats a printf-style text: %d %i %u %x %X %o %c, %f %e %g %E %G, %s and %%
// with flags, width and precision (a '*' width is not supported). Each
// conversion takes the next argument and converts it to the kind the
// conversion wants (a text given to %d formats as its number, a number given
// to %s as its shortest text). Missing arguments format as nothing; an
// unknown conversion is copied as it stands.
std::string FormatText(const std::string& format, std::initializer_list<FormatArg> args);

// FormatText over the string of a resource id.
std::string FormatResString(unsigned id, std::initializer_list<FormatArg> args);

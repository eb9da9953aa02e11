/*
 * Expands printf-style templates with a list of typed arguments, converting each value to what its
 * directive asks for. FormatText walks the template, copies plain text and cuts out each
 * directive; the conversion letter then decides which As helper turns the next argument into an
 * integer, a double or text. Printf has the C library render that one value. FormatResString does
 * the same for a template held as a resource.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/resources.h"

namespace {

std::string ShortestText(double v) {
    char buffer[64];
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 comes out as 0.3.
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

long long AsInteger(const FormatArg& arg) {
    if (auto p = std::get_if<long long>(&arg.value)) return *p;
    if (auto p = std::get_if<double>(&arg.value)) return static_cast<long long>(*p);
    // Reads the leading number and stops at the first character that does not fit: "12abc" gives
    // 12, "abc" gives 0.
    return std::strtoll(std::get<std::string>(arg.value).c_str(), nullptr, 10);
}

double AsDouble(const FormatArg& arg) {
    if (auto p = std::get_if<double>(&arg.value)) return *p;
    if (auto p = std::get_if<long long>(&arg.value)) return static_cast<double>(*p);
    return std::strtod(std::get<std::string>(arg.value).c_str(), nullptr);
}

std::string AsText(const FormatArg& arg) {
    if (auto p = std::get_if<std::string>(&arg.value)) return *p;
    if (auto p = std::get_if<long long>(&arg.value)) return std::to_string(*p);
    return ShortestText(std::get<double>(arg.value));
}

template <class T>
std::string Printf(const std::string& directive, T value) {
    // This first call measures. The count leaves out the terminator, hence the extra byte in the
    // buffer; an error (negative) and an empty result both give an empty string.
    int n = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (n <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::snprintf(buffer.data(), buffer.size(), directive.c_str(), value);
    return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

std::string FormatText(const std::string& format, std::initializer_list<FormatArg> args) {
    std::string out;
    auto next = args.begin();
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        size_t j = i + 1;
        while (j < format.size() && std::string("-+ #0").find(format[j]) != std::string::npos) ++j;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
        if (j < format.size() && format[j] == '.') {
            ++j;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
        }
        size_t lengthStart = j;
        while (j < format.size() && std::string("hlLqjzt").find(format[j]) != std::string::npos)
            ++j;
        // The template ended inside a directive, as in "100%": the tail is kept as text.
        if (j >= format.size()) {
            out.append(format, i, std::string::npos);
            break;
        }
        char conv = format[j];
        // The directive without its length modifiers; the value is passed at the
        // width the conversion below names.
        std::string directive = format.substr(i, lengthStart - i);
        bool known = std::string("diuxXocfeEgGs").find(conv) != std::string::npos;
        // An unlisted letter is copied with its directive and uses up no argument: "%*d" puts out
        // "%*", then "d".
        if (!known) {
            out.append(format, i, j + 1 - i);
            i = j + 1;
            continue;
        }
        // Once the arguments run out, a known directive yields nothing and the text after it still
        // follows.
        if (next == args.end()) {
            i = j + 1;
            continue;
        }
        const FormatArg& arg = *next++;
        switch (conv) {
            case 'd':
            case 'i':
                out += Printf(directive + "lld", AsInteger(arg));
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                out += Printf(directive + "ll" + conv, static_cast<unsigned long long>(AsInteger(arg)));
                break;
            case 'c':
                out += Printf(directive + "c", static_cast<int>(AsInteger(arg)));
                break;
            case 's':
                // The temporary string lives until the statement ends, so its pointer holds
                // through both snprintf calls.
                out += Printf(directive + "s", AsText(arg).c_str());
                break;
            default:
                out += Printf(directive + conv, AsDouble(arg));
                break;
        }
        i = j + 1;
    }
    return out;
}

std::string FormatResString(unsigned id, std::initializer_list<FormatArg> args) {
    return FormatText(LoadResString(id), args);
}

/*
 * Turns the bounds typed for each input parameter into C++ source text for a generated class. One
 * helper writes a lookup function per direction, a chain of tests on the parameter's description,
 * and WriteParameterBounds calls it for the lower and then the upper side before adding the two
 * functions that use those lookups. The class name goes into the text unescaped, so it must
 * already be an identifier.
 */
#include "study/sondara/class_sections.h"

#include <charconv>
#include <system_error>

#include "study/sondara/cpp_text.h"

namespace sondara {

namespace {

// Below this a geometric minimum counts as zero: such a parameter must be
// positive.
constexpr double kSectionsPositiveLimit = 1e-44;

// A text that isn't wholly a number gives false, so SectionsBound passes it on to
// CppDoubleLiteral, which throws with the parameter's description. "0" and "-5" give true, "0.5"
// gives false.
bool SectionsBelowPositiveLimit(const std::string& text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value < kSectionsPositiveLimit;
}

void SectionsBound(std::string& out, const std::string& className, const WizardAnswers& answers,
                   bool lower) {
    const char* function = lower ? "PrmMin" : "PrmMax";
    out += lower ? "/// The lower bound of each input parameter and the text that reports a value "
                   "below it.\n"
                 : "/// The upper bound of each input parameter and the text that reports a value "
                   "above it.\n";
    out += "/// Returns true when the bound depends on the value of another input parameter.\n";
    out += "bool " + className + "::" + function +
           "(const std::string& paramName, ParameterBound& bound) {\n";
    out += "    // TODO: set the bound and its text of each parameter here; return true when the\n";
    out += "    // bound depends on another input parameter's value.\n";
    for (const WizardInput& in : answers.inputs) {
        const std::string& text = lower ? in.min : in.max;
        std::string value;
        bool exclusive = false;
        std::string message;
        // Only a lower bound can become exclusive. A Geometrical minimum of "0" is written as 0.0
        // with exclusive true, so the generated check refuses 0 and still passes 0.001; a negative
        // minimum is raised to 0.0 the same way.
        if (lower && in.type == "Geometrical" && SectionsBelowPositiveLimit(text)) {
            value = "0.0";
            exclusive = true;
            message = in.description + " parameter should be positive";
        } else {
            value = CppDoubleLiteral(text, in.description + (lower ? " minimum" : " maximum"));
            message = in.description + (lower ? " parameter minimum validation error"
                                              : " parameter maximum validation error");
        }
        // Each block returns once its name matches, so of two inputs with the same description the
        // first one's bound counts.
        out += "    if (paramName == " + CppStringLiteral(in.description) + ") {\n";
        out += "        bound.known = true;\n";
        out += "        bound.value = " + value + ";\n";
        // The std::string is needed: a literal plus the chosen literal would be two pointers,
        // which can't be added.
        out += std::string("        bound.exclusive = ") + (exclusive ? "true" : "false") + ";\n";
        out += "        bound.errMsg = " + CppStringLiteral(message) + ";\n";
        out += "        return false;\n";
        out += "    }\n";
    }
    out += "    return false;\n";
    out += "}\n\n\n";
}

}  // namespace

std::string WriteParameterBounds(const GeneratorRequest& request) {
    const std::string& c = request.name;
    std::string out;
    SectionsBound(out, c, request.answers, true);
    SectionsBound(out, c, request.answers, false);
    out += "// TODO: the functions below need no change as a rule.\n\n\n";
    out +=
        "/// Checks each parameter against its own bounds; errMsg names the first bound broken.\n";
    out += "bool " + c +
           "::ValidateValues(const std::vector<std::pair<std::string, double>>& values, "
           "std::string& errMsg) {\n";
    out += "    for (const auto& [name, value] : values) {\n";
    out += "        ParameterBound min;\n";
    out += "        PrmMin(name, min);\n";
    // An unlisted name leaves known false, so its default value 0 isn't taken for a bound.
    out += "        if (min.known && (min.exclusive ? value <= min.value : value < min.value)) {\n";
    out += "            errMsg = min.errMsg;\n";
    out += "            return false;\n";
    out += "        }\n";
    out += "        ParameterBound max;\n";
    out += "        PrmMax(name, max);\n";
    // The upper bound itself is allowed: with a maximum of 5, 5 passes and 5.1 is refused.
    out += "        if (max.known && value > max.value) {\n";
    out += "            errMsg = max.errMsg;\n";
    out += "            return false;\n";
    out += "        }\n";
    out += "    }\n";
    out += "    return true;\n";
    out += "}\n\n\n";
    out += "/// The range of one parameter: 0 to 0 for a name without bounds.\n";
    out += "std::pair<double, double> " + c + "::GetMinMaxValues(const std::string& paramName) {\n";
    out += "    ParameterBound min;\n";
    out += "    ParameterBound max;\n";
    out += "    PrmMin(paramName, min);\n";
    out += "    PrmMax(paramName, max);\n";
    out += "    return {min.value, max.value};\n";
    out += "}\n\n\n";
    return out;
}

}  // namespace sondara

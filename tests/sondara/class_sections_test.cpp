/*
 * Checks generated C++ in two ways: the parameter bounds are compiled with a small main program
 * and judged by what it prints, while string and number literals are compared as text. A bound
 * that is not a number must stop the generation with an exception, so that no broken literal
 * reaches the generated code.
 */
#include "study/sondara/class_sections.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "study/sondara/cpp_text.h"
#include "tests/temp_dir.h"

namespace {

using sondara::WizardInput;

sondara::GeneratorRequest SectionsTestRequest() {
    sondara::GeneratorRequest request;
    request.name = "Coil";
    // The fifth and sixth texts are the lower and upper bound. Gap is geometrical with a minimum
    // of -1, so its generated bound becomes 0 and excludes 0 itself; Permittivity is physical and
    // keeps -1. The last name holds quotes and a backslash, which have to survive as a C++
    // literal.
    request.answers.inputs = {
        {"Radius", "Geometrical", "R", "mm", "0", "10", "1"},
        {"Gap", "Geometrical", "G", "mm", "-1", "2.5", "1"},
        {"Tiny", "Geometrical", "T", "mm", "1e-3", "1", "0.5"},
        {"Permittivity", "Physical", "Eps", "", "-1", "1e3", "2"},
        {"Say \"hi\" \\ now", "Problem", "S", "", "0", "1", "0"},
    };
    return request;
}

// Runs `program` (C++ source) built by the compiler the project is built
// with; returns its standard output.
std::string SectionsTestRun(const std::string& program) {
    test_support::TempDir dir;
    std::ofstream(dir.File("main.cpp")) << program;
    const std::string exe = dir.File("main");
    const std::string compile = std::string(CALVORA_TEST_CXX) +
                                " -std=c++20 -Wall -Wextra -Werror -o '" + exe + "' '" +
                                dir.File("main.cpp") + "' 2>&1";
    std::string output;
    auto run = [&](const std::string& command) {
        output.clear();
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return -1;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        return ::pclose(pipe);
    };
    if (run(compile) != 0) {
        ADD_FAILURE() << "the generated code does not compile:\n" << output << "\n" << program;
        return {};
    }
    run("'" + exe + "'");
    return output;
}

// The generated bounds, compiled and run: each parameter against its own
// bounds, the geometric "should be positive" refusing 0.
TEST(SondaraClassSections, GeneratedBoundsCompileAndCheckEachParameter) {
    const std::string section = sondara::WriteParameterBounds(SectionsTestRequest());
    // Declares the four members the generated section defines, so a changed signature in the
    // generator shows up as a compile error. `err` starts as `unchanged`, which would be printed
    // if a refusal set no message.
    const std::string program = R"(#include <cstdio>
#include <string>
#include <utility>
#include <vector>
struct ParameterBound { bool known = false; double value = 0; bool exclusive = false; std::string errMsg; };
struct Coil {
    bool PrmMin(const std::string& paramName, ParameterBound& bound);
    bool PrmMax(const std::string& paramName, ParameterBound& bound);
    bool ValidateValues(const std::vector<std::pair<std::string, double>>& values, std::string& errMsg);
    std::pair<double, double> GetMinMaxValues(const std::string& paramName);
};
)" + section + R"(
int main() {
    const std::vector<std::vector<std::pair<std::string, double>>> sets = {
        {{"Radius", 0}}, {{"Radius", 1e-9}}, {{"Gap", 0}}, {{"Gap", 2.5}}, {{"Gap", 2.6}},
        {{"Tiny", 1e-3}}, {{"Tiny", 9e-4}}, {{"Permittivity", -1}}, {{"Permittivity", -1.5}},
        {{"Radius", 5}, {"Unknown", -100}, {"Permittivity", 5}},
        {{"Say \"hi\" \\ now", 1}}, {{"Say \"hi\" \\ now", 1.5}},
    };
    for (const auto& set : sets) {
        std::string err = "unchanged";
        const bool ok = Coil().ValidateValues(set, err);
        std::printf("%s\n", ok ? "ok" : err.c_str());
    }
    for (const char* name : {"Gap", "Permittivity", "Unknown"}) {
        auto [min, max] = Coil().GetMinMaxValues(name);
        std::printf("%g %g\n", min, max);
    }
}
)";
    // Twelve value sets, then three ranges. Gap passes at 2.5 and fails at 2.6, so a maximum
    // includes its own value, as does Tiny's minimum of 1e-3. Unknown has no bounds: -100 passes,
    // and its range prints as 0 0.
    EXPECT_EQ(SectionsTestRun(program),
              "Radius parameter should be positive\n"
              "ok\n"
              "Gap parameter should be positive\n"
              "ok\n"
              "Gap parameter maximum validation error\n"
              "ok\n"
              "Tiny parameter minimum validation error\n"
              "ok\n"
              "Permittivity parameter minimum validation error\n"
              "ok\n"
              "ok\n"
              "Say \"hi\" \\ now parameter maximum validation error\n"
              "0 2.5\n"
              "-1 1000\n"
              "0 0\n");
}

TEST(SondaraClassSections, BoundThatIsNotANumberFailsTheGeneration) {
    struct Row {
        const char* name;
        WizardInput input;
        std::string error;
    };
    const Row rows[] = {
        {"decimal comma",
         {"Eps", "Physical", "Eps", "", "1,5", "3", "2"},
         "Eps minimum: '1,5' is not a number"},
        {"empty max",
         {"Eps", "Physical", "Eps", "", "1", "", "2"},
         "Eps maximum: '' is not a number"},
        {"geometric text min",
         {"R", "Geometrical", "R", "", "abc", "3", "2"},
         "R minimum: 'abc' is not a number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sondara::GeneratorRequest request;
        request.name = "X";
        request.answers.inputs = {row.input};
        // Written out instead of EXPECT_THROW because the message matters: it has to give the
        // parameter, the side and the text as typed. The `abc` row shows that a geometric minimum
        // must be a number too, even though one below 0 is replaced by 0.
        try {
            sondara::WriteParameterBounds(request);
            ADD_FAILURE() << "no failure";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), row.error);
        }
    }
}

TEST(SondaraCppText, LiteralsReadBackAsTheyWereTyped) {
    struct Row {
        const char* name;
        std::string text;
        std::string literal;
    };
    // A line break becomes the octal escape \012, which ends after three digits, so the `1` behind
    // it stays a character of its own; a hex escape would swallow it. UTF-8 bytes pass through
    // unescaped.
    const Row rows[] = {
        {"plain", "Charge", "\"Charge\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line break then digit", "a\n1", "\"a\\0121\""},
        {"tab", "\t", "\"\\011\""},
        {"UTF-8 kept", "\xce\xb5r", "\"\xce\xb5r\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sondara::CppStringLiteral(row.text), row.literal);
    }
    struct NumberRow {
        const char* text;
        const char* literal;
    };
    // Each expected literal has a point or an exponent, so C++ reads it as a double; a bare `1`
    // would be an int.
    const NumberRow numbers[] = {{"1", "1.0"},       {"-0.5", "-0.5"}, {"1e3", "1000.0"},
                                 {"1e-44", "1e-44"}, {"0.1", "0.1"},   {"1e300", "1e+300"}};
    for (const NumberRow& row : numbers) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(sondara::CppDoubleLiteral(row.text, "x"), row.literal);
    }
    // The text must be a plain finite number from end to end. strtod on its own would accept ` 1`,
    // `inf`, `nan` and `0x10`, and 1e999 is beyond the range of a double.
    for (const char* bad : {"", " 1", "1 ", "1,5", "inf", "nan", "0x10", "1e999"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(sondara::CppDoubleLiteral(bad, "x"), std::invalid_argument);
    }
}

}  // namespace

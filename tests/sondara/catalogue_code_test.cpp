#include "study/sondara/catalogue_code.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "study/sondara/result_sections.h"
#include "study/sondara/sondara_texts.h"
#include "tests/temp_dir.h"

namespace {

using sondara::StandardOutput;

// A key is a letter and a decimal number: `i` for integrals and geometric entries, `p` for local
// values. Its meaning depends on the kind: p0 is Voltage under 0 but Temperature under 2, and i12
// does not exist under 2. Malformed keys such as p+1 or p1x must give no entry instead of being
// read as far as the digits go.
TEST(SondaraCatalogueCode, KeysNameTheSamePlaceInEveryKind) {
    struct Row {
        const char* name;
        int kind;
        const char* key;
        const char* entry;  // nullptr: the kind offers no such key
        const char* expression;
    } rows[] = {
        {"voltage, electrostatics", 0, "p0", "Voltage", "LocalsES.U()"},
        {"p0 under heat transfer", 2, "p0", "Temperature", "Locals.Potential()"},
        {"stored energy", 0, "i12", "Stored energy",
         "Res.GetIntegral(Calvora::cvElectrostaticEnergy, Cnt).Abs()"},
        {"heat transfer offers no i12", 2, "i12", nullptr, nullptr},
        {"geometric under stress", 4, "i1900", "Contour length",
         "Res.GetIntegral(Calvora::cvLength, Cnt).Abs()"},
        {"geometric under AC current flow", 8, "i1903", "Cross section area",
         "Res.GetIntegral(Calvora::cvCrossSect, Cnt).Abs()"},
        {"a chain of members", 0, "p5", "Field gradient", "LocalsES.GradE().Principal().R()"},
        {"transient magnetics", 7, "p20", "Total current density", "LocalsTE.Jtotal()"},
        {"AC magnetics", 6, "p20", "Total current density", "LocalsHE.Jtotal().RMS()"},
        {"first free geometric id", 1, "i1904", nullptr, nullptr},
        {"past the geometric ids", 1, "i1910", nullptr, nullptr},
        {"between the groups", 1, "i1899", nullptr, nullptr},
        {"past the integrals", 1, "i50", nullptr, nullptr},
        {"past the locals", 1, "p50", nullptr, nullptr},
        {"no number", 1, "p", nullptr, nullptr},
        {"signed", 1, "p+1", nullptr, nullptr},
        {"negative", 1, "p-1", nullptr, nullptr},
        {"trailing text", 1, "p1x", nullptr, nullptr},
        {"unknown letter", 1, "x1", nullptr, nullptr},
        {"custom entry", 1, "", nullptr, nullptr},
        {"kind 9", 9, "p0", nullptr, nullptr},
        {"geometric with no kind chosen", -1, "i1900", "Contour length",
         "Res.GetIntegral(Calvora::cvLength, Cnt).Abs()"},
        {"no kind chosen", -1, "i0", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<StandardOutput> entry = sondara::StandardOutputOfKey(row.kind, row.key);
        // Fatal on a mismatch, which ends the whole test: going on would compare the entry's
        // strings with null pointers.
        ASSERT_EQ(entry.has_value(), row.entry != nullptr);
        if (!entry) continue;
        EXPECT_EQ(entry->key, row.key);
        EXPECT_EQ(entry->name, row.entry);
        EXPECT_EQ(entry->expression, row.expression);
        EXPECT_EQ(entry->image, row.key[0] == 'p' ? 1 : 2);
    }
    for (int kind : {-1, 9}) {
        const std::vector<StandardOutput> geometric = sondara::StandardOutputs(kind);
        ASSERT_EQ(geometric.size(), 4u);
        EXPECT_EQ(geometric.front().key, "i1900");
        EXPECT_EQ(geometric.back().key, "i1903");
    }
}

// Every kind's list: geometric entries first, then integrals, then local
// values, ids rising within each group; keys unique and found again by
// key; the name at the entry's id and the expression 2000 above it in the
// wizard's texts. An integral's constant depends only on its place k.
TEST(SondaraCatalogueCode, EveryKindsListIsOrderedAndNumberedLikeTheStringTable) {
    // Indexed by k, the last two digits of an integral's id. Slots 21, 22 and 36 to 49 stay null,
    // so an integral listed at one of those places stops at the fatal null check below, before the
    // null pointer is appended to a string.
    const char* constants[50] = {};
    const char* named[] = {"cvPotential_ds",
                           "cvPotential_dv",
                           "cvGrad_t_dl",
                           "cvGrad_n_ds",
                           "cvKGrad_t_dl",
                           "cvKGrad_n_ds",
                           "cvGrad_dv",
                           "cvGrad2_dv",
                           "cvKGrad_dv",
                           "cvKGrad2_dv",
                           "cvGradKGrad_n_ds",
                           "cvGradKGrad_dv",
                           "cvElectrostaticEnergy",
                           "cvMagneticEnergy",
                           "cvMagneticCoenergy",
                           "cvMaxwellForce",
                           "cvMaxwellTorque",
                           "cvFluxLinkage",
                           "cvForce",
                           "cvTorque",
                           "cvlengthen"};
    for (int k = 0; k <= 20; ++k) constants[k] = named[k];
    const char* upper[] = {"cvCurrentTotal",    "cvCurrentExtern", "cvCurrentEddies",
                           "cvPower",           "cvEnergyFlow",    "cvLorentzForceIntegral",
                           "cvLorentzTorque",   "cvCurrentActive", "cvCurrentReactive",
                           "cvCurrentApparent", "cvPowerActive",   "cvPowerReactive",
                           "cvPowerApparent"};
    for (int k = 23; k <= 35; ++k) constants[k] = upper[k - 23];

    // Whole list lengths by kind, geometric entries included; a changed catalogue needs new
    // numbers here and in the total of the compile test.
    const std::size_t sizes[] = {24, 26, 18, 18, 17, 21, 37, 35, 35};
    for (int kind = 0; kind <= 8; ++kind) {
        SCOPED_TRACE(kind);
        const std::vector<StandardOutput> list = sondara::StandardOutputs(kind);
        EXPECT_EQ(list.size(), sizes[kind]);
        std::set<std::string> keys;
        int group = 0;
        int lastId = -1;
        for (const StandardOutput& o : list) {
            SCOPED_TRACE(o.key);
            // Splits an id into its group. Ids from 1900 are geometric; below that the hundreds
            // give kind + 1 and the last two digits the place, with local values starting at 50.
            // Key p20 of kind 7 is 800 + 50 + 20 = 870, so its name stands at 870 and its
            // expression at 2870.
            const int g = o.id >= 1900 ? 0 : o.id % 100 < 50 ? 1 : 2;
            EXPECT_GE(g, group);
            // Compared only inside a group: the fall from the geometric ids at 1900 to the
            // integrals' hundreds is part of the order.
            if (g == group) EXPECT_GT(o.id, lastId);
            group = g;
            lastId = o.id;
            EXPECT_TRUE(keys.insert(o.key).second);
            if (o.id < 1900) EXPECT_EQ(o.id / 100, kind + 1);
            const std::optional<StandardOutput> again = sondara::StandardOutputOfKey(kind, o.key);
            ASSERT_TRUE(again.has_value());
            EXPECT_EQ(again->id, o.id);
            EXPECT_EQ(sondara::SondaraText(o.id), o.name);
            EXPECT_EQ(sondara::SondaraText(o.id + 2000), o.expression);
            if (g == 1) {
                const int k = o.id % 100;
                ASSERT_NE(constants[k], nullptr) << "no constant for k = " << k;
                EXPECT_EQ(o.expression,
                          std::string("Res.GetIntegral(Calvora::") + constants[k] + ", Cnt).Abs()");
                EXPECT_EQ(o.key, "i" + std::to_string(k));
            }
            if (g == 2) {
                EXPECT_EQ(o.key, "p" + std::to_string(o.id % 100 - 50));
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test: an expression of kind 0 has to begin with `LocalsES.`, the variable
                // CatalogueFunction declares as a parameter.
                EXPECT_EQ(o.expression.rfind(
                              std::string(sondara::ResultFieldPointOf(kind).variable) + ".", 0),
                          0u);
            }
        }
    }
    EXPECT_EQ(sondara::SondaraText(1904), "");
    EXPECT_EQ(sondara::SondaraText(3904), "");
}

// ---------------------------------------------------------------------------
// The expressions compiled against the object model itself: a stand-in of
// the typed proxies made from the object model's generated C++ header,
// where each interface becomes a class whose property gets and methods are
// members of the same names, returning what the interface returns. An
// expression that names a member the object model lacks, or takes a member
// of a value that has none (a number's RMS), does not compile.

std::string CatalogueProxyType(const std::string& type) {
    // Numbers stay numbers, so a member call on one is refused. Any other name at the end is taken
    // for a type of the object model and qualified from the global namespace, so that a proxy
    // member of the same name cannot hide it.
    if (type == "double" || type == "std::int32_t") return type;
    if (type == "VARIANT_BOOL") return "bool";
    if (type == "BSTR") return "std::string";
    if (type == "VARIANT") return "::Calvora::Any";
    if (type == "IUnknown" || type == "IDispatch") return "::Calvora::Any";
    return "::Calvora::" + type;
}

// The stand-in header; empty when the object model's header cannot be read.
std::string CatalogueProxies(const std::string& header) {
    std::ifstream in(header);
    if (!in) return {};
    // The header is matched line by line, not parsed: one declaration per line, with exactly this
    // indentation. Lines of another shape are passed over, and an expression that needs what was
    // skipped then fails to compile.
    const std::regex open(R"(^struct (\w+) : (\w+) \{$)");
    const std::regex member(R"(^    virtual HRESULT (\w+)\((.*)\) = 0;.*$)");
    const std::regex enumerator(R"(^    (cv\w+) = (-?\w+),.*$)");
    const std::regex parameter(R"(^\s*(.*?)\s*(\**)\s*(\w+)$)");
    std::string out =
        "#include <cstdint>\n#include <string>\nnamespace Calvora {\n"
        "struct Any { template <class T> Any(const T&) {} Any() = default; };\n"
        "struct Base {};\n";
    std::string declared;
    std::string line;
    bool inStruct = false;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, enumerator)) {
            out += "inline constexpr std::int32_t " + m[1].str() + " = " + m[2].str() + ";\n";
        } else if (std::regex_match(line, m, open)) {
            const std::string base = m[2].str() == "IDispatch" ? "Base" : m[2].str();
            declared += "struct " + m[1].str() + ";\n";
            // A base other than IDispatch is kept, so its members are found through inheritance.
            // Definitions follow the header's order, which already puts a base before the types
            // derived from it.
            out += "struct " + m[1].str() + " : " + base + " {\n";
            inStruct = true;
        } else if (inStruct && line == "};") {
            out += "};\n";
            inStruct = false;
        } else if (inStruct && std::regex_match(line, m, member)) {
            std::string name = m[1].str();
            if (name.rfind("put_", 0) == 0 || name.rfind("putref_", 0) == 0) continue;
            if (name.rfind("get_", 0) == 0) name = name.substr(4);
            std::vector<std::string> params;
            std::stringstream list(m[2].str());
            std::string p;
            while (std::getline(list, p, ',')) params.push_back(p);
            // Stays `void` unless the last parameter is called `result`. A void member can be
            // declared, but its call cannot supply the double that a generated function returns.
            std::string result = "void";
            std::string args;
            bool usable = true;
            for (std::size_t i = 0; i < params.size(); ++i) {
                std::smatch pm;
                const std::string& text = params[i];
                // A member whose signature cannot be read is left out whole, since a guessed one
                // might let a wrong expression compile.
                if (!std::regex_match(text, pm, parameter)) {
                    usable = false;
                    break;
                }
                const std::string type = pm[1].str();
                const std::size_t stars = pm[2].str().size();
                if (type == "SAFEARRAY") {
                    usable = false;
                    break;
                }
                const bool isObject = type != "double" && type != "std::int32_t" &&
                                      type != "VARIANT_BOOL" && type != "BSTR" && type != "VARIANT";
                // The out parameter turns into the return value and its stars are discarded:
                // `HRESULT get_X(double* result)` becomes `double X() const`.
                if (i + 1 == params.size() && pm[3].str() == "result") {
                    result = CatalogueProxyType(type);
                    continue;
                }
                if (!args.empty()) args += ", ";
                // Pointers become references because the expressions pass objects such as Cnt
                // directly: `Contour* c` turns into an unnamed `const ::Calvora::Contour&`.
                args += (isObject || type == "BSTR" || type == "VARIANT" ? "const " : "") +
                        CatalogueProxyType(type) + (stars > 0 || type == "BSTR" ? "&" : "");
            }
            if (usable) out += "    " + result + " " + name + "(" + args + ") const;\n";
        }
    }
    out += "using Result = IResult;\n}  // namespace Calvora\n";
    // Every interface is declared before any is defined: members return
    // interfaces that come later in the header.
    return out.insert(out.find("struct Any"), declared);
}

// Compiles `body` after the stand-in; the compiler's complaint, or "" when
// it compiles.
std::string CatalogueCompile(const std::string& proxies, const std::string& body) {
    test_support::TempDir dir;
    std::ofstream(dir.File("outputs.cpp")) << proxies << body;
    // A syntax check suffices and linking would fail, as the proxy members have no bodies. -Werror
    // makes a warning count as a failure, and the redirect brings the compiler's messages into the
    // pipe.
    const std::string command = std::string(CALVORA_TEST_CXX) +
                                " -std=c++20 -Wall -Wextra -Werror -fsyntax-only '" +
                                dir.File("outputs.cpp") + "' 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "no compiler";
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    // The exit status decides, not the output; a silent failure is given a text so that an empty
    // string stands for success alone.
    if (status == 0) return {};
    return output.empty() ? "failed" : output;
}

// One function per output: the expression's value stored as a double.
std::string CatalogueFunction(int kind, const StandardOutput& o) {
    // Kind and key in the name keep functions apart when a key occurs under several kinds: p0 of
    // kind 0 gives Output_0_p0, returning `LocalsES.U()`. Integrals use Res and Cnt, local values
    // only the field point, hence the maybe_unused marks under -Werror. The double return type
    // refuses values that do not convert to a number.
    const sondara::ResultFieldPoint point = sondara::ResultFieldPointOf(kind);
    return "double Output_" + std::to_string(kind) + "_" + o.key +
           "([[maybe_unused]] Calvora::Result& Res, [[maybe_unused]] Calvora::Contour& Cnt, "
           "[[maybe_unused]] Calvora::" +
           point.type + "& " + point.variable + ") {\n    return " + o.expression + ";\n}\n";
}

TEST(SondaraCatalogueCode, EveryExpressionCompilesAgainstTheObjectModel) {
    const std::string proxies = CatalogueProxies(CALVORA_CORVANE_HEADER);
    ASSERT_FALSE(proxies.empty()) << "cannot read " << CALVORA_CORVANE_HEADER;
    std::string body;
    std::size_t count = 0;
    for (int kind = 0; kind <= 8; ++kind) {
        for (const StandardOutput& o : sondara::StandardOutputs(kind)) {
            body += CatalogueFunction(kind, o);
            ++count;
        }
    }
    // 231 functions in all. Without the count, empty lists would compile and pass.
    EXPECT_EQ(count, 24u + 26 + 18 + 18 + 17 + 21 + 37 + 35 + 35);
    EXPECT_EQ(CatalogueCompile(proxies, body), "");

    // The stand-in is as strict as the object model: a member a value does
    // not have, a member no interface has, and a value that is not a
    // number are refused.
    struct Row {
        const char* name;
        int kind;
        const char* expression;
    } wrong[] = {
        {"a number's RMS", 7, "LocalsTE.Jtotal().RMS()"},
        {"a member no field point has", 0, "LocalsES.Voltage()"},
        {"a vector where a number goes", 0, "LocalsES.E()"},
        {"an unknown constant", 0, "Res.GetIntegral(Calvora::cvCharge, Cnt).Abs()"},
    };
    // One compile per wrong expression, since a single refusal would hide that the others got
    // through. The key `x` only completes the function name, as in Output_7_x.
    for (const Row& row : wrong) {
        SCOPED_TRACE(row.name);
        StandardOutput o;
        o.key = "x";
        o.expression = row.expression;
        EXPECT_NE(CatalogueCompile(proxies, CatalogueFunction(row.kind, o)), "");
    }
}

}  // namespace

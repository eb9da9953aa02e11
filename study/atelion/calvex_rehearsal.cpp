/*
 * Takes a running main program through one complete small problem: open, load, mesh, save, solve,
 * analyse and integrate. It works on a copy of a shipped example in a folder made for the purpose,
 * which is removed at the end. The calls are late-bound and share the text behind `why`: the first
 * failure fills it, and later steps are skipped while it is set.
 */
#include "study/atelion/calvex_rehearsal.h"

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/program_folders.h"

namespace Atelion {

namespace fs = std::filesystem;

// Tries the folder beside the program, then the installed layout, then a configured source tree;
// the first that holds the coaxial problem wins. For a program in /opt/x/bin the second is
// /opt/x/share/calvora/examples. Empty when none fits.
std::string RehearsalExamples(const std::string& programFolder) {
    const fs::path folder(programFolder);
    std::vector<fs::path> candidates = {folder / "examples",
                                        folder / ".." / "share" / "calvora" / "examples"};
    if (const std::string source = ConfiguredSourceTree(folder.string()); !source.empty())
        candidates.push_back(fs::path(source) / "examples");
    for (const fs::path& candidate : candidates) {
        const fs::path examples = candidate.lexically_normal();
        std::error_code ec;
        if (fs::is_regular_file(examples / "coaxial" / "coaxial.pbm", ec)) return examples.string();
    }
    return {};
}

bool RehearseCalvex(IDispatch* app, const std::string& folder, std::string* why) {
    why->clear();
    if (app == nullptr) {
        *why = "no application to rehearse";
        return false;
    }
    const std::string program = CurrentProgramFolder();
    const std::string examples = program.empty() ? std::string() : RehearsalExamples(program);
    if (examples.empty()) {
        *why = "no shipped example for the program in '" + program + "'";
        return false;
    }
    std::error_code ec;
    // An existing folder makes create_directory return false without an error code. Refusing it
    // matters, because the whole folder is deleted at the end.
    if (!fs::create_directory(folder, ec) || ec) {
        *why = "cannot make " + folder + (ec ? ": " + ec.message() : std::string(": it exists"));
        return false;
    }
    const fs::path run(folder);
    for (const char* ext : {".pbm", ".des", ".mod"}) {
        const std::string name = std::string("coaxial") + ext;
        if (!fs::copy_file(fs::path(examples) / "coaxial" / name, run / name, ec)) {
            *why = "cannot copy " + name + ": " + ec.message();
            fs::remove_all(run, ec);
            return false;
        }
    }
    // Each step stops the rehearsal at its first failure, with the reason.
    const auto call = [&](IDispatch* object, const char* member, std::uint16_t flags,
                          std::vector<Variant> args = {}) {
        ComClient::LateCallResult r = ComClient::LateCall(object, member, flags, std::move(args));
        // Only the first reason is kept; failures that follow from it do not overwrite it.
        if (!r.Ok() && why->empty()) *why = r.error;
        return r;
    };
    const auto get = [&](IDispatch* object, const char* member, std::vector<Variant> args = {}) {
        // A null object comes from an earlier failure that has already given its reason, so nested
        // calls simply pass the null on.
        if (object == nullptr) return ComPtr<IDispatch>();
        ComClient::LateCallResult r =
            call(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args));
        if (!r.Ok() || r.value.vt != VT_DISPATCH || r.value.pdispVal == nullptr) {
            if (why->empty()) *why = std::string(member) + ": no object";
            return ComPtr<IDispatch>();
        }
        return ComPtr<IDispatch>(r.value.pdispVal);
    };
    const auto step = [&](IDispatch* object, const char* member, std::vector<Variant> args = {}) {
        return object != nullptr && why->empty() &&
               call(object, member, DISPATCH_METHOD, std::move(args)).Ok();
    };
    const ComPtr<IDispatch> problem =
        get(get(app, "Problems").Get(), "Open", {Variant((run / "coaxial.pbm").string())});
    ComPtr<IDispatch> model, result;
    if (step(problem.Get(), "LoadModel")) model = get(problem.Get(), "Model");
    // The order is needed: the mesh is saved before the solve, and the argument false makes the
    // solve wait, so that the analysis finds it ended.
    if (step(get(model.Get(), "Shapes").Get(), "BuildMesh") && step(model.Get(), "Save") &&
        step(problem.Get(), "SolveProblem", {Variant(false)}) &&
        step(problem.Get(), "AnalyzeResults"))
        result = get(problem.Get(), "Result");
    // The charge inside a circle between the conductors (r = 15 mm): the
    // contour walker's and the integral's first use.
    const ComPtr<IDispatch> contour =
        get(get(result.Get(), "GetFieldWindow", {Variant(std::int32_t{1})}).Get(), "Contour");
    const auto point = [&](double x) { return get(app, "PointXY", {Variant(x), Variant(0.0)}); };
    // The contour goes to (0.015, 0), then by two arcs of 180 degrees to (-0.015, 0) and back,
    // which closes the circle.
    if (step(contour.Get(), "Delete", {Variant(true)}))
        for (const auto& [x, angle] : {std::pair{0.015, 0.0}, {-0.015, 180.0}, {0.015, 180.0}}) {
            const ComPtr<IDispatch> to = point(x);
            if (!step(contour.Get(), "AddLineTo", {Variant(to.Get()), Variant(angle)})) break;
        }
    const ComPtr<IDispatch> charge =
        why->empty() ? get(result.Get(), "GetIntegral",
                           {Variant(std::int32_t{5005}), Variant(contour.Get())})
                     : ComPtr<IDispatch>();
    // Success is settled before the documents are closed, so a failing Close does not change it.
    const bool done = charge && why->empty();
    // Whatever was opened is closed, after a failure too, and before the folder with its files is
    // removed. These calls bypass the helper above, so they leave the reason untouched.
    for (IDispatch* document : {result.Get(), problem.Get(), model.Get()})
        if (document != nullptr)
            ComClient::LateCall(document, "Close", DISPATCH_METHOD, {Variant(false), Variant("")});
    fs::remove_all(run, ec);
    return done;
}

}  // namespace Atelion

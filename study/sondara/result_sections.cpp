/*
 * Writes the C++ source of the generated project's result procedures as strings; the quoted calls
 * run later, in the generated library. In that library `GetResult` takes the inputs, passes
 * through four guarded stages, opens the results and calls `Calculations`, which in turn calls
 * `BuildContour`. `ResultNames` and `Calculations` walk the same output list, so changing the
 * order in one loop alone would put values under the wrong names. The problem kind decides which
 * field-point variable and type the generated text declares.
 */
#include "study/sondara/result_sections.h"

#include <iterator>
#include <stdexcept>

#include "study/sondara/cpp_text.h"

namespace sondara {

namespace {

// Emits one constant per input of the given type, in list order, and nothing when no input
// matches. The value is looked up by the input's description, which goes through CppStringLiteral
// because it is free text. The generated body may leave some constants unread, hence
// `[[maybe_unused]]`.
void ResultLocals(std::string& out, const WizardAnswers& answers, const std::string& type,
                  const std::string& indent) {
    for (const WizardInput& in : answers.inputs) {
        if (in.type != type) continue;
        out += indent + "[[maybe_unused]] const double " + in.variable + " = ParameterValue(" +
               CppStringLiteral(in.description) + ");\n";
    }
}

// One guarded stage of GetResult: run `work` unless `flag` says it is still
// valid, verify with `check`, and retry under `code` while the study program
// answers to try again.
void ResultStage(std::string& out, const std::string& comment, const std::string& flag,
                 const std::string& work, const std::string& check, const std::string& code) {
    // The emitted loop has two ways out: the check passes and `break` leads to the next stage, or
    // `Cancel` is set and the whole generated procedure returns.
    out += "        // " + comment + "\n";
    out += "        for (;;) {\n";
    out += "            if (!" + flag + ") " + work + "\n";
    out += "            if (Cancel) return;\n";
    out += "            if (" + check + ") break;\n";
    out += "            Mess->SetError(AK::" + code + ", \"\", Cancel);\n";
    out += "            if (Cancel) return;\n";
    // Clearing the flag makes the next round do the work again. Without it, a stage that was
    // skipped because its flag was set would repeat the same failed check with nothing changed.
    out += "            " + flag + " = false;\n";
    out += "        }\n";
}

}  // namespace

// The problem kind is the index into the table, so the order of the rows matters. Kinds 1, 2, 3
// and 5 share the plain `Locals` and `FieldPoint` pair; kind 4, for example, gives `LocalsSA` and
// `FieldPointSA`.
ResultFieldPoint ResultFieldPointOf(int problemType) {
    static const ResultFieldPoint kPoints[] = {
        {"LocalsES", "FieldPointES"}, {"Locals", "FieldPoint"},     {"Locals", "FieldPoint"},
        {"Locals", "FieldPoint"},     {"LocalsSA", "FieldPointSA"}, {"Locals", "FieldPoint"},
        {"LocalsHE", "FieldPointHE"}, {"LocalsTE", "FieldPointTE"}, {"LocalsEC", "FieldPointEC"}};
    // With nine rows, kind 8 is the last one accepted; -1 and 9 both give the null pair, which
    // callers must test before using the names.
    if (problemType < 0 || problemType >= static_cast<int>(std::size(kPoints)))
        return {nullptr, nullptr};
    return kPoints[problemType];
}

std::string WriteBuildContour(const GeneratorRequest& request) {
    std::string out;
    out +=
        "/// The contour the integral outputs are taken over, for the current geometric input "
        "values.\n";
    out += "Calvora::Contour BuildContour() {\n";
    out += "    try {\n";
    out += "        Mess->SetState(\"Building contour\", Cancel);\n";
    out += "        if (Cancel) return {};\n";
    out += "        Calvora::FieldWindow Wnd = Prb.Result().Windows().Item(1);\n";
    out += "        auto Cnt = Wnd.Contour();\n";
    // The locals are emitted inside the generated `try`, so an exception while reading an input
    // reaches the same handler as one from the contour calls.
    ResultLocals(out, request.answers, "Geometrical", "        ");
    out += "        // TODO: build the contour here, in place of the three example segments.\n";
    out += "        Cnt.AddLineTo(CV.PointXY(0, 1), 0);\n";
    out += "        Cnt.AddLineTo(CV.PointXY(2, 1), 180);\n";
    out += "        Cnt.AddLineTo(CV.PointXY(0, 1), 180);\n";
    out += "        return Cnt;\n";
    out += "    } catch (const std::exception& e) {\n";
    out += "        Mess->SetError(AK::akCritical | AK::akServerError,\n";
    out +=
        "                       std::string(\"Contour building caused Calvora error.\") + "
        "\"\\n\" + e.what(), Cancel);\n";
    out += "    }\n";
    // Reached in the generated code after the handler has reported the error; the caller then gets
    // an empty contour instead of an exception.
    out += "    return {};\n";
    out += "}\n\n\n";
    return out;
}

std::string WriteResultNames(const GeneratorRequest& request) {
    std::string out;
    out += "/// The output names, in the order of the result values.\n";
    out += "std::shared_ptr<AK::Parameters> " + request.name + "::ResultNames() {\n";
    out += "    Cancel = false;\n";
    out += "    auto Prms = std::make_shared<AK::Parameters>();\n";
    // Names are escaped as string literals here, so line breaks and quotes in a name do not need
    // the cleaning that `WriteCalculations` does for its comments.
    for (const WizardOutput& o : request.answers.outputs)
        out += "    Prms->AddResult(" + CppStringLiteral(o.name) + ");\n";
    out += "    return Prms;\n";
    out += "}\n\n\n";
    return out;
}

std::string WriteCalculations(const GeneratorRequest& request) {
    const ResultFieldPoint point = ResultFieldPointOf(request.answers.problemType);
    // This must come before the names are used: building a std::string from a null pointer is
    // undefined behaviour.
    if (point.variable == nullptr) throw std::invalid_argument("no problem kind is chosen");
    std::string out;
    out += "/// Computes the outputs of the solved problem into Pt: output i at value i.\n";
    out += "/// Errors go to the caller's handler.\n";
    out += "void Calculations(AK::ResultPoint& Pt) {\n";
    out += "    auto Res = Prb.Result();\n";
    ResultLocals(out, request.answers, "Postprocess", "    ");
    out +=
        "    // TODO: when there are point outputs, put the point needed in place of "
        "CV.PointXY(0, 0);\n";
    out += "    // otherwise remove the next line.\n";
    out += "    [[maybe_unused]] Calvora::" + std::string(point.type) + " " + point.variable +
           " = Res.GetLocalValues(CV.PointXY(0, 0));\n";
    out += "    // TODO: when there are no integral outputs, remove the next line.\n";
    out += "    [[maybe_unused]] Calvora::Contour Cnt = BuildContour();\n";
    out += "    Mess->SetState(\"Getting result values\", Cancel);\n";
    out += "    if (Cancel) return;\n";
    // Result values are numbered from 1, so the index is raised before it is written.
    int index = 0;
    for (const WizardOutput& o : request.answers.outputs) {
        ++index;
        std::string name = o.name;
        // The name is about to go into a `//` comment, which ends at a line break; the rest of a
        // two-line name would otherwise be compiled as code. The loop works on a copy and leaves
        // the request unchanged.
        for (char& ch : name)
            if (ch == '\r' || ch == '\n') ch = ' ';
        out += "    // " + name + "\n";
        // If the second output has no expression, this emits `Pt.SetValue(2, 0);`, which keeps the
        // numbering of the outputs after it.
        out += "    Pt.SetValue(" + std::to_string(index) + ", " +
               (o.value.empty() ? "0" : o.value) + ");\n";
    }
    out += "    Mess->SetState(\"Ready\", Cancel);\n";
    out += "}\n\n\n";
    return out;
}

std::string WriteGetResult(const GeneratorRequest& request) {
    std::string out;
    out +=
        "/// Solves one point: takes its inputs, brings the model and the problem up to date, "
        "and computes the outputs.\n";
    out += "/// A stage whose flag is still set is only verified.\n";
    out +=
        "void " + request.name + "::GetResult(const AK::Parameters& Prms, AK::ResultPoint& Pt) {\n";
    // The generated procedure clears `Cancel` first, so that a cancellation left from an earlier
    // point does not stop this one at its first test.
    out += "    Cancel = false;\n";
    out += "    try {\n";
    out += "        Mess->SetState(\"Getting result\", Cancel);\n";
    out += "        if (Cancel) return;\n";
    out += "        SetInputValues(Prms);\n";
    // The stages follow the data: a model is built, then meshed, saved and solved. Each check
    // reads the state from the problem itself and does not rely on the flag alone.
    ResultStage(out, "Model building", "Built", "BuildModel();", "Prb.Model()", "akModelNotLoaded");
    ResultStage(out, "Shapes meshing", "Meshed", "MeshModel();",
                "Prb.Model().Shapes().Meshed() == Calvora::cvAllMeshed", "akShapesNotMeshed");
    ResultStage(out, "Model saving", "Saved", "SaveModel();", "Prb.Model().Saved()",
                "akModelNotSaved");
    // The work is two calls, and ResultStage puts it directly after an `if` without braces. The
    // braces in this text keep `SolveProblem` under the same condition as `PreSolve`.
    ResultStage(out, "Problem solving", "Solved",
                "{\n                PreSolve();\n                SolveProblem();\n            }",
                "Prb.Solved()", "akProblemNotSolved");
    out += "        Mess->SetState(\"Creating CV Postprocessor View\", Cancel);\n";
    out += "        if (Cancel) return;\n";
    // The generated code opens the results before `Calculations`, which begins by reading
    // `Prb.Result()`.
    out += "        Prb.AnalyzeResults();\n";
    out += "        Calculations(Pt);\n";
    out += "    } catch (const std::exception& e) {\n";
    out += "        Mess->SetError(AK::akCritical | AK::akServerError,\n";
    out +=
        "                       std::string(\"Getting result caused Calvora error.\") + "
        "\"\\n\" + e.what(), Cancel);\n";
    out += "    }\n";
    out += "}\n\n\n";
    return out;
}

}  // namespace sondara

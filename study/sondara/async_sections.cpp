/*
 * Builds, as one string of C++ source, six member functions of the class named by request.name.
 * The generated steps form a chain: a step checks the operation that ended before it, sets its
 * flag (Built, Meshed, Saved, Solved), then either asks Mess for the next operation and returns,
 * or calls the next step directly when that flag is already true. The small helpers append the
 * pieces that repeat between steps, and WriteAsyncProcedures puts them in order. Text is appended
 * strictly in output order, so moving a call moves the generated statement.
 */
#include "study/sondara/async_sections.h"

#include "study/sondara/cpp_text.h"

namespace sondara {

namespace {

// The generated step reads Cancel right after SetState and returns, so nothing written after this
// pair runs once Cancel is set. The indentation is fixed at four spaces, which fits only the top
// level of a function body.
void AsyncState(std::string& out, const char* text) {
    out += "    Mess->SetState(" + CppStringLiteral(text) + ", Cancel);\n";
    out += "    if (Cancel) return;\n";
}

// Steps 5 to 7 of a loaded model: mesh it, or go on when it is meshed.
void AsyncMeshNext(std::string& out) {
    // The closing brace of the function is left to the caller, since both AsyncSolve and
    // AsyncLoaded end with this text. When Meshed is true, AsyncMeshed runs inside the same call
    // and no mesh is asked for.
    AsyncState(out, "Building mesh");
    out += "    if (Meshed) {\n";
    out += "        AsyncMeshed();\n";
    out += "        return;\n";
    out += "    }\n";
    out += "    Mess->BuildMeshAsync();\n";
}

// A check of the previous operation: when `failed`, report `code` with no
// text (the study program asks its own question); on "try again" clear
// `flags` and ask for `again`.
void AsyncCheck(std::string& out, const std::string& failed, const char* code, const char* flags,
                const char* again) {
    // The arguments other than the error text are pasted in as code, not quoted. With flags "Saved
    // = Solved" the line becomes "Saved = Solved = false;", a chained assignment that clears both.
    out += "    if (" + failed + ") {\n";
    out += "        Mess->SetError(AK::" + std::string(code) + ", \"\", Cancel);\n";
    out += "        if (!Cancel) {\n";
    out += "            " + std::string(flags) + " = false;\n";
    out += "            Mess->" + std::string(again) + "();\n";
    out += "        }\n";
    // The return stands outside the Cancel test: after asking again the step must also end,
    // because the repeated operation has yet to finish.
    out += "        return;\n";
    out += "    }\n";
}

}  // namespace

std::string WriteAsyncProcedures(const GeneratorRequest& request, const ProjectLayout& layout) {
    const std::string& c = request.name;
    const bool fromFile = !request.answers.modelCode;
    std::string out;
    out += "// Asynchronous solving: the study program calls AsyncSolve with each point and the\n";
    out += "// other steps when the operation each of them asked for has ended.\n\n\n";
    out += "/// Takes the point's inputs and asks for the model";
    out += fromFile ? " to be loaded.\n" : " to be meshed.\n";
    out += "void " + c + "::AsyncSolve(const AK::Parameters& Prms) {\n";
    out += "    Cancel = false;\n";
    out += "    SetInputValues(Prms);\n";
    // A model from a file is loaded asynchronously, so AsyncSolve ends with that request and
    // AsyncLoaded goes on. A model built as code is ready at once and goes straight to meshing.
    if (fromFile) {
        // These state calls are written out by hand because they sit one level deeper than
        // AsyncState indents.
        out += "    if (!Built) {\n";
        out += "        if (auto Res = Prb.Result()) Res.Close();\n";
        out += "        Mess->SetState(\"Deleting old model\", Cancel);\n";
        out += "        if (Cancel) return;\n";
        out += "        if (auto Mdl = Prb.Model()) {\n";
        out += "            Mdl.Shapes().RemoveMesh();\n";
        out += "            Mdl.Close(false);\n";
        out += "        }\n";
        // With no model file named in the request there is nothing to copy, and the copy loop is
        // left out of the generated code.
        if (!request.model.empty()) {
            out += "        Mess->SetState(\"Copying model file\", Cancel);\n";
            out += "        if (Cancel) return;\n";
            out += "        const std::filesystem::path folder = std::filesystem::path(Path()) / " +
                   CppStringLiteral(layout.workFolder) + ";\n";
            out += "        const std::filesystem::path basic = folder / " +
                   CppStringLiteral(c + "_Basic.mod") + ";\n";
            // The generated loop repeats the copy until it succeeds or Cancel is set. For a class
            // Coil it copies Coil_Basic.mod over Coil.mod, so each attempt starts from the
            // unchanged basic file; the error_code overload reports a failed copy without
            // throwing.
            out += "        for (;;) {\n";
            out += "            std::error_code ec;\n";
            out += "            std::filesystem::copy_file(basic, folder / " +
                   CppStringLiteral(c + ".mod") + ",\n";
            out +=
                "                                       "
                "std::filesystem::copy_options::overwrite_existing, ec);\n";
            out += "            if (!ec) break;\n";
            out += "            Mess->SetError(AK::akCritical | AK::akErrorCopyModel,\n";
            out +=
                "                           \"Error: Cann't copy basic model file '\" + "
                "basic.string() + \"'.\", Cancel);\n";
            out += "            if (Cancel) return;\n";
            out += "        }\n";
        }
        out += "    }\n";
        AsyncState(out, "Opening new model");
        // The load request stands after the Built block, so it is made whether or not the old
        // model was closed.
        out += "    Mess->LoadModelAsync();\n";
    } else {
        out += "    if (!Built) {\n";
        out += "        BuildModel();\n";
        out += "        Built = true;\n";
        out += "    }\n";
        AsyncMeshNext(out);
    }
    out += "}\n\n\n";

    if (fromFile) {
        out += "/// The model has been loaded: changes it for the inputs and asks for the mesh.\n";
        out += "void " + c + "::AsyncLoaded() {\n";
        out += "    Cancel = false;\n";
        out += "    if (!Built) {\n";
        out += "        ModifyModel();\n";
        out += "        if (Cancel) return;\n";
        out += "    }\n";
        // Each check clears the flag of its own operation and of those after it: four flags here,
        // three after meshing, two after saving and one after solving. Results that depend on the
        // repeated operation are thus made anew.
        AsyncCheck(out, "!Prb.Model()", "akModelNotLoaded", "Built = Meshed = Saved = Solved",
                   "LoadModelAsync");
        out += "    Built = true;\n";
    } else {
        out += "/// Never called: a model built as code is not loaded asynchronously.\n";
        out += "void " + c + "::AsyncLoaded() {\n";
        out += "    Cancel = false;\n";
        out += "    Built = true;\n";
    }
    AsyncMeshNext(out);
    out += "}\n\n\n";

    out += "/// The model has been meshed: asks for it to be saved.\n";
    out += "void " + c + "::AsyncMeshed() {\n";
    out += "    Cancel = false;\n";
    AsyncCheck(out, "Prb.Model().Shapes().Meshed() != Calvora::cvAllMeshed", "akShapesNotMeshed",
               "Meshed = Saved = Solved", "BuildMeshAsync");
    // The flag is set only past the check, so a failed mesh never reaches this assignment.
    out += "    Meshed = true;\n";
    AsyncState(out, "Saving model");
    out += "    if (Saved) {\n";
    out += "        AsyncSaved();\n";
    out += "        return;\n";
    out += "    }\n";
    out += "    Mess->SaveModelAsync();\n";
    out += "}\n\n\n";

    out += "/// The model has been saved: prepares the problem and asks for the solve.\n";
    out += "void " + c + "::AsyncSaved() {\n";
    out += "    Cancel = false;\n";
    AsyncCheck(out, "!Prb.Model().Saved()", "akModelNotSaved", "Saved = Solved", "SaveModelAsync");
    out += "    Saved = true;\n";
    AsyncState(out, "Solving problem");
    out += "    if (Solved) {\n";
    out += "        AsyncSolved();\n";
    out += "        return;\n";
    out += "    }\n";
    // PreSolve comes after the Solved shortcut, so it runs only when a solve is really about to be
    // asked for.
    out += "    PreSolve();\n";
    out += "    Mess->SolveAsync();\n";
    out += "}\n\n\n";

    out += "/// The problem has been solved: the point's work is done.\n";
    out += "void " + c + "::AsyncSolved() {\n";
    out += "    Cancel = false;\n";
    AsyncCheck(out, "!Prb.Solved()", "akProblemNotSolved", "Solved", "SolveAsync");
    out += "    Solved = true;\n";
    // Cancel is not tested after this last state, so SetDone follows in any case. The earlier
    // steps return on Cancel without reaching SetDone.
    out += "    Mess->SetState(\"Ready\", Cancel);\n";
    out += "    Mess->SetDone();\n";
    out += "}\n\n\n";

    out += "/// The integrals asked for have been computed.\n";
    out += "void " + c + "::AsyncCalculated() {\n";
    out += "    // TODO: integrals computed asynchronously may speed up Calculations.\n";
    out += "    Mess->SetDone();\n";
    out += "}\n\n\n";
    return out;
}

}  // namespace sondara

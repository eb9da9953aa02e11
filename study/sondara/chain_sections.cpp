/*
 * Writes the source of the generated class's blocking steps: build the model from a file, mesh,
 * save, solve and terminate. The first four share a frame: ChainHead opens the function and a try
 * block, the writer appends the body, and ChainServerError adds the handler and closes both, so
 * the two must be used as a pair. The generated steps pass their results on through the flags
 * Built, Meshed, Saved and Solved, and report through Mess. Terminate has its own frame because it
 * ignores failures instead of reporting them.
 */
#include "study/sondara/chain_sections.h"

#include "study/sondara/cpp_text.h"

namespace sondara {

namespace {

// Leaves the function and its try block open; text added next must be indented by eight spaces to
// match.
void ChainHead(std::string& out, const std::string& comment, const std::string& head) {
    out += "/// " + comment + "\n";
    out += head + " {\n";
    out += "    try {\n";
}

// leaveOnCancel is false for the closing "Ready", where the function is about to end and a return
// would change nothing.
void ChainState(std::string& out, const std::string& text, bool leaveOnCancel) {
    out += "        Mess->SetState(" + CppStringLiteral(text) + ", Cancel);\n";
    if (leaveOnCancel) out += "        if (Cancel) return;\n";
}

// The generated handler wraps the message in std::string because two string literals cannot be
// joined with +. The doubled backslash here puts the escape \n into the generated code, not a line
// break into its source.
void ChainServerError(std::string& out, const std::string& text) {
    out += "    } catch (const std::exception& e) {\n";
    out += "        Mess->SetError(AK::akCritical | AK::akServerError,\n";
    out += "                       std::string(" + CppStringLiteral(text) +
           ") + \"\\n\" + e.what(), Cancel);\n";
    out += "    }\n";
    out += "}\n\n\n";
}

}  // namespace

std::string WriteBuildModelFromFile(const GeneratorRequest& request, const ProjectLayout& layout) {
    const std::string& c = request.name;
    std::string out;
    ChainHead(out, "Loads the basic model afresh and changes it for the current geometric inputs.",
              "void " + c + "::BuildModel()");
    // The result is closed before the model it came from is removed. Both are tested first, as
    // either may be absent.
    out += "        if (auto Res = Prb.Result()) Res.Close();\n";
    ChainState(out, "Deleting old model", true);
    out += "        if (auto Mdl = Prb.Model()) {\n";
    out += "            Mdl.Shapes().RemoveMesh();\n";
    out += "            Mdl.Close(false);\n";
    out += "        }\n";
    if (!request.model.empty()) {
        ChainState(out, "Copying model file", true);
        out += "        const std::filesystem::path folder = std::filesystem::path(Path()) / " +
               CppStringLiteral(layout.workFolder) + ";\n";
        out += "        const std::filesystem::path basic = folder / " +
               CppStringLiteral(c + "_Basic.mod") + ";\n";
        // Tries the copy again after each reported error until it succeeds or Cancel is set. For a
        // class Coil, Coil_Basic.mod replaces Coil.mod, so the changes made for earlier inputs do
        // not pile up.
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
    ChainState(out, "Loading new model", true);
    out += "        Prb.LoadModel();\n";
    // The changes come before the flags are read, so Meshed and Saved describe the model as
    // changed. A return on Cancel leaves the flags as they were.
    out += "        ModifyModel();\n";
    out += "        if (Cancel) return;\n";
    out += "        auto Mdl = Prb.Model();\n";
    // Built tells whether there is a model at all. The && in the next two flags stops there when
    // it is false, so an empty Mdl is never asked for its shapes or its saved state.
    out += "        Built = static_cast<bool>(Mdl);\n";
    out += "        Meshed = Built && Mdl.Shapes().Meshed() == Calvora::cvAllMeshed;\n";
    out += "        Saved = Built && Mdl.Saved();\n";
    ChainState(out, "Ready", false);
    ChainServerError(out, "Model building caused Calvora error.");
    return out;
}

std::string WriteMeshModel(const GeneratorRequest& request) {
    std::string out;
    ChainHead(out, "Meshes every block of the model that is not meshed yet.",
              "void " + request.name + "::MeshModel()");
    ChainState(out, "Loading model", true);
    // An open model is used as it is. After a load the handle has to be fetched again, since the
    // one taken before is empty.
    out += "        auto Mdl = Prb.Model();\n";
    out += "        if (!Mdl) {\n";
    out += "            Prb.LoadModel();\n";
    out += "            Mdl = Prb.Model();\n";
    out += "        }\n";
    ChainState(out, "Building mesh", true);
    // A new mesh changes the model: it has to be saved again.
    out += "        if (Mdl.Shapes().Meshed() != Calvora::cvAllMeshed) {\n";
    out += "            Mdl.Shapes().BuildMesh();\n";
    out += "            Saved = false;\n";
    out += "        }\n";
    // Meshed is read back from the model, not assumed, so a mesh that covers only some of the
    // shapes leaves it false.
    out += "        Meshed = Mdl.Shapes().Meshed() == Calvora::cvAllMeshed;\n";
    ChainState(out, "Ready", false);
    ChainServerError(out, "Model shapes meshing caused Calvora error.");
    return out;
}

std::string WriteSaveModel(const GeneratorRequest& request) {
    std::string out;
    ChainHead(out, "Saves the model when it has changes.",
              "void " + request.name + "::SaveModel()");
    ChainState(out, "Saving model", true);
    out += "        auto Mdl = Prb.Model();\n";
    // Without a model there is nothing to save, and Saved keeps its value.
    out += "        if (!Mdl) return;\n";
    out += "        if (!Mdl.Saved()) Mdl.Save();\n";
    out += "        Saved = Mdl.Saved();\n";
    ChainState(out, "Ready", false);
    ChainServerError(out, "Model saving caused Calvora error.");
    return out;
}

std::string WriteSolveProblem(const GeneratorRequest& request) {
    std::string out;
    ChainHead(out, "Solves the problem, waiting until the solve has ended.",
              "void " + request.name + "::SolveProblem()");
    // The problem is saved before the solve is announced, so it happens even when Cancel then
    // stops the step.
    out += "        Prb.Save();\n";
    ChainState(out, "Solving problem", true);
    // The model stays open: the next point's stages find it loaded, meshed
    // and saved.
    out += "        Prb.SolveProblem();\n";
    // An exception from SolveProblem jumps to the handler, so Solved is set only after a solve
    // that returned normally.
    out += "        Solved = true;\n";
    ChainState(out, "Ready", false);
    ChainServerError(out, "Problem solving caused Calvora error.");
    return out;
}

std::string WriteClassTerminate(const GeneratorRequest& request) {
    std::string out;
    out +=
        "/// Closes the model and the problem without saving and lets go of the main program; "
        "failures are ignored.\n";
    out += "void " + request.name + "::Terminate() {\n";
    // SetState needs a variable for its cancel answer. A local one leaves the class's Cancel
    // alone, and closing down goes on whatever the answer is.
    out += "    bool ignored = false;\n";
    out += "    try {\n";
    out += "        if (Mess) Mess->SetState(\"Deinitializing ExploringObject\", ignored);\n";
    out += "    } catch (const std::exception&) {\n";
    out += "    }\n";
    // Each action has a try block of its own, so a failure in one does not keep the later ones
    // from running.
    out += "    try {\n";
    out += "        if (Prb) {\n";
    out += "            if (auto Mdl = Prb.Model()) Mdl.Close(false);\n";
    out += "        }\n";
    out += "    } catch (const std::exception&) {\n";
    out += "    }\n";
    out += "    try {\n";
    // The model is reached through Prb, so it is closed first and the problem after it.
    out += "        if (Prb) Prb.Close(false);\n";
    out += "    } catch (const std::exception&) {\n";
    out += "    }\n";
    // The assignments stand outside the try blocks and run even when both closes failed. Prb is
    // emptied before CV.
    out += "    Prb = {};\n";
    out += "    CV = {};\n";
    out += "    try {\n";
    out += "        if (Mess) Mess->SetState(\"Ready\", ignored);\n";
    out += "    } catch (const std::exception&) {\n";
    out += "    }\n";
    out += "}\n\n\n";
    return out;
}

}  // namespace sondara

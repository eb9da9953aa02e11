/*
 * Drives the main program over late-bound COM: it holds one process-wide connection, turns failed
 * calls into ComError, and copies, links, solves, saves and cleans problem documents.
 * GetCvApplication connects on first use, and the document functions reach the main program's
 * collections through it or through objects obtained from it. Copying links and solving are both
 * recursive walks over a problem's Links, each carrying a set of canonical paths so that a loop of
 * links comes to an end. Documents already open are matched by path, and closing one discards its
 * changes, so whatever must last is saved first.
 */
#include "labeltool/engine/cv_connection.h"

#include <strings.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_strings.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/problem_record.h"
#include "platform/com/client/activation.h"
#include "platform/com/client/calvora_version.h"
#include "platform/com/client/late_call.h"
#include "platform/message_box.h"

namespace {

// Null means not connected. It is set only after the version check has passed, so a program that
// was refused never stays here.
ComPtr<IDispatch> g_cvApp;
// The main program's window waits for this program's own window.
bool g_cvWindowHeld = false;
// Has a meaning only while g_cvApp is set; the two are filled and cleared together.
ComClient::ProductVersion g_cvVersion;

// Keeps both the HRESULT and the callee's text, so that ReportCvCallError can recognise one
// special code and show the text for the others.
[[noreturn]] void ThrowCvFailure(const ComClient::LateCallResult& result) {
    throw ComError(result.hr, result.error);
}

// Reference files of a problem, by kind.
constexpr long kModelFile = 0;
// These values travel as the index argument of ReferencedFile. The braced conversions from long to
// a 32-bit integer compile because the values are constants that fit.
constexpr long kDataFile = 1;
constexpr long kCircuitFile = 3;

bool CopyLinksWalk(const CvObject& problem, const std::string& modelPath, const std::string& prefix,
                   bool saveModel, std::set<std::string>& visited);

// Copies one linked problem and then, through CopyLinksWalk, the problems it links to in turn. The
// empty data path makes the copy share the linked problem's data file. The inner walk gets
// saveModel false: a copy is only pointed at modelPath, it never writes a model there.
bool CopyLinkedProblem(const std::string& newPath, const std::string& linkedPath,
                       const std::string& modelPath, const std::string& prefix,
                       std::set<std::string>& visited) {
    const CvObject linked = OpenCvProblem(linkedPath);
    if (!CopyCvProblem(linked, newPath, "")) return false;
    // CopyCvProblem returns no object, so the copy is looked up again by its path; if it is still
    // open, that very document is found.
    const CvObject copy = OpenCvProblem(newPath);
    CopyLinksWalk(copy, modelPath, prefix, false, visited);
    // Saving must come before Close, which is told to discard changes; the links turned by the
    // walk would be lost otherwise.
    SaveCvProblem(copy);
    copy.Call("Close", {Variant(false), Variant("")});
    return true;
}

// Points the problem at the shared model, then replaces each linked problem not yet visited with a
// copy and recurses into it. The visited set is shared by the whole walk, not kept per branch.
bool CopyLinksWalk(const CvObject& problem, const std::string& modelPath, const std::string& prefix,
                   bool saveModel, std::set<std::string>& visited) {
    if (saveModel) {
        problem.Call("LoadModel");
        const CvObject model = problem.Object("Model");
        // A document still open under modelPath is closed before the present model is saved there,
        // so that two open models do not claim one path.
        CloseCvDocument(GetCvApplication().Object("Models"), modelPath);
        model.Call("SaveAs", {Variant(modelPath)});
    }
    problem.PutIndexed("ReferencedFile", {Variant(std::int32_t{kModelFile})}, Variant(modelPath));
    const CvObject links = problem.Object("Links");
    const long count = links.Long("Count");
    for (long i = 1; i <= count; ++i) {
        const CvObject link = links.Object("Item", {Variant(std::int32_t(i))});
        const std::string linked = link.Text("FileName");
        // The name follows the link's position, not the number of copies made: if the second of
        // three links is skipped, the new files carry the numbers 1 and 3.
        const std::string newPath = LinkedProblemPath(prefix, static_cast<int>(i));
        std::string key = std::filesystem::weakly_canonical(linked).string();
        if (!visited.insert(key).second) continue;  // a cycle: this problem is copied already
        // The copy's own path counts as visited too, so a later link that already names it does
        // not make a copy of the copy. The file need not exist yet, which weakly_canonical allows.
        visited.insert(std::filesystem::weakly_canonical(newPath).string());
        if (!CopyLinkedProblem(newPath, linked, modelPath, LinkedProblemPrefix(prefix, int(i)),
                               visited)) {
            return false;
        }
        // The link is turned only after its copy has succeeded; on a failure it still names the
        // problem it had.
        link.Put("FileName", Variant(newPath));
    }
    problem.Call("Save");
    return true;
}

// Solves the linked problems first, then the problem itself. With A linking to B and B back to A,
// A is marked and goes down to B, B finds A marked and is solved, and then A is solved.
bool SolveWalk(const std::string& path, std::set<std::string>& visited) {
    // Marked before the links are followed, not after solving; marking later would let a cycle
    // recurse without end.
    if (!visited.insert(std::filesystem::weakly_canonical(path).string()).second) return true;
    const CvObject problem = OpenCvProblem(path);
    // A problem that reports itself solved is closed at once, and its links are not looked at.
    if (problem.Bool("Solved")) {
        problem.Call("Close", {Variant(false), Variant("")});
        return true;
    }
    const CvObject links = problem.Object("Links");
    const long count = links.Long("Count");
    for (long i = 1; i <= count; ++i) {
        SolveWalk(links.Object("Item", {Variant(std::int32_t(i))}).Text("FileName"), visited);
    }
    problem.Call("SolveProblem", {Variant(false)});
    // The close below discards changes, so everything is saved while the problem is still open.
    SaveCvProblem(problem);
    problem.Call("Close", {Variant(false), Variant("")});
    return true;
}

}  // namespace

Variant CvObject::Call(const std::string& member, std::vector<Variant> args) const {
    if (!m_object) throw ComError(E_POINTER, member + ": the object is missing");
    ComClient::LateCallResult result = ComClient::LateGet(m_object.Get(), member, std::move(args));
    if (!result.Ok()) ThrowCvFailure(result);
    // A member of a local is not moved implicitly on return; without std::move the Variant would
    // be copied.
    return std::move(result.value);
}

// Appends one by-reference Variant per expected output, lets the callee write through them, and
// returns the slots. With two arguments and outs 3, the call carries five.
std::vector<Variant> CvObject::CallWithOuts(const std::string& member, std::vector<Variant> args,
                                            std::size_t outs) const {
    // The slots are allocated before the references to them are taken.
    std::vector<Variant> slots(outs);
    for (std::size_t i = 0; i < outs; ++i) {
        Variant reference;
        // A by-reference Variant does not own what it points to, so the slots outlive the argument
        // list and are still valid after the call.
        reference.vt = VT_BYREF | VT_VARIANT;
        reference.pvarVal = &slots[i];
        args.push_back(std::move(reference));
    }
    Call(member, std::move(args));
    return slots;
}

void CvObject::Put(const std::string& member, Variant value) const {
    if (!m_object) throw ComError(E_POINTER, member + ": the object is missing");
    const ComClient::LateCallResult result = ComClient::LatePut(m_object.Get(), member, std::move(value));
    if (!result.Ok()) ThrowCvFailure(result);
}

// The value goes last, after the indices: ReferencedFile for the data file is sent as index 1,
// then the path.
void CvObject::PutIndexed(const std::string& member, std::vector<Variant> args, Variant value) const {
    if (!m_object) throw ComError(E_POINTER, member + ": the object is missing");
    args.push_back(std::move(value));
    const ComClient::LateCallResult result =
        ComClient::LateCall(m_object.Get(), member, DISPATCH_PROPERTYPUT, std::move(args));
    if (!result.Ok()) ThrowCvFailure(result);
}

// Takes an object out of either interface kind. An answer that holds neither, or an unknown that
// does not support IDispatch, gives an empty object instead of an error, so the failure shows up
// only at the next call on it.
CvObject CvObject::FromVariant(const Variant& value) {
    if (value.vt == VT_DISPATCH) return CvObject(ComPtr<IDispatch>(value.pdispVal));
    if (value.vt == VT_UNKNOWN && value.punkVal != nullptr) {
        IDispatch* dispatch = nullptr;
        if (SUCCEEDED(value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
            // QueryInterface has already counted this reference, so it is adopted; counting it
            // once more would keep the object alive for good.
            return CvObject(ComPtr<IDispatch>::Adopt(dispatch));
        }
    }
    return CvObject();
}

double CvObject::ToDouble(const Variant& value) {
    Variant converted;
    if (FAILED(converted.ChangeType(VT_R8, &value))) {
        throw ComError(DISP_E_TYPEMISMATCH, "the main program answered no number");
    }
    return converted.dblVal;
}

CvObject CvObject::Object(const std::string& member, std::vector<Variant> args) const {
    return FromVariant(Call(member, std::move(args)));
}

double CvObject::Double(const std::string& member, std::vector<Variant> args) const {
    return ToDouble(Call(member, std::move(args)));
}

// The answer is coerced, so a member that returns another numeric type is accepted as long as it
// converts to a 32-bit integer.
long CvObject::Long(const std::string& member, std::vector<Variant> args) const {
    Variant converted;
    const Variant value = Call(member, std::move(args));
    if (FAILED(converted.ChangeType(VT_I4, &value))) {
        throw ComError(DISP_E_TYPEMISMATCH, member + ": the main program answered no integer");
    }
    return converted.lVal;
}

bool CvObject::Bool(const std::string& member, std::vector<Variant> args) const {
    Variant converted;
    const Variant value = Call(member, std::move(args));
    if (FAILED(converted.ChangeType(VT_BOOL, &value))) {
        throw ComError(DISP_E_TYPEMISMATCH, member + ": the main program answered no flag");
    }
    // Automation's true is -1, not 1, so the flag is compared with false.
    return converted.boolVal != VARIANT_FALSE;
}

std::string CvObject::Text(const std::string& member, std::vector<Variant> args) const {
    Variant converted;
    const Variant value = Call(member, std::move(args));
    if (FAILED(converted.ChangeType(VT_BSTR, &value))) {
        throw ComError(DISP_E_TYPEMISMATCH, member + ": the main program answered no text");
    }
    return Utf8FromBstr(converted.bstrVal);
}

// Does the two steps, placing and showing, each with its own error handling, so that a failure of
// the first never prevents the second.
void ShowCvMainWindow(const CvObject& app) {
    // Shown before this program's window, the main program would open
    // where that window is about to come.
    if (CurrentEngineUi().IsOwnWindowComing()) {
        // Remembered so that ShowCvMainWindowWhenReady knows there is a window to show later.
        g_cvWindowHeld = true;
        return;
    }
    g_cvWindowHeld = false;
    // Told where this program's window is, the main program opens beside
    // it rather than over it (a main program older than that member is
    // shown all the same).
    int left = 0, top = 0, width = 0, height = 0;
    if (CurrentEngineUi().GetOwnWindowRect(&left, &top, &width, &height)) {
        try {
            app.Call("SetClientWindow",
                     {Variant(std::int32_t(left)), Variant(std::int32_t(top)),
                      Variant(std::int32_t(width)), Variant(std::int32_t(height))});
        } catch (const ComError&) {
        }
    }
    try {
        app.Object("MainWindow").Put("Visible", Variant(true));
    } catch (const ComError&) {
    }
}

void ShowCvMainWindowWhenReady() {
    if (!g_cvWindowHeld || !g_cvApp) return;
    // If this program's window is still to come even now, the call simply holds the main window
    // back again.
    ShowCvMainWindow(CvObject(g_cvApp));
}

// Returns the existing connection, or makes one. The result can be empty when the version was
// refused; a member called on it then throws E_POINTER, which is how callers such as OpenCvProblem
// notice.
CvObject GetCvApplication() {
    if (g_cvApp) return CvObject(g_cvApp);
    // This also begins the busy state, so each way out below, the refusal and the exceptions
    // included, has to call EndBusy.
    SetStatusText("%s", "Starting Calvora...");
    try {
        ComPtr<IDispatch> app;
        std::string error;
        const HRESULT hr = ComClient::CreateObject("Calvora.Application", app.Receive(), &error);
        if (FAILED(hr)) throw ComError(hr, error);
        ComClient::ProductVersion version;
        std::string shown;
        if (!ComClient::ReadProductVersion(app.Get(), &version, &shown, &error) ||
            version < ComClient::ProductVersion{5, 1}) {
            EndBusy();
            MessageBoxFormat(150, "5.1");
            return CvObject();
        }
        g_cvVersion = version;
        g_strCvVersion = std::to_string(version.major) + "." + std::to_string(version.minor);
        // Stored before the window is shown, so the connection is already in place for anything
        // that asks for it from here on.
        g_cvApp = app;
        // The main window shows itself to a user who works beside the runs;
        // a program without one (unattended) simply has none to show.
        ShowCvMainWindow(CvObject(app));
    } catch (...) {
        EndBusy();
        throw;
    }
    EndBusy();
    return CvObject(g_cvApp);
}

// Releases only this reference; CvObjects still held elsewhere keep their own. The version goes
// too, so nothing of the old connection is compared after a new one.
void DisconnectCvApplication() {
    g_cvApp = nullptr;
    g_cvWindowHeld = false;
    g_cvVersion = {};
    g_strCvVersion.clear();
}

// False while not connected, so features that need a newer version are then left out.
bool CvVersionAtLeast(int major, int minor) {
    return g_cvApp && !(g_cvVersion < ComClient::ProductVersion{major, minor});
}

// Compares spelling only and resolves nothing: a relative path and its full form count as
// different.
bool SameCvPath(const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Looks through the open problems first, so that a problem with unsaved changes is used as it
// stands in memory. Items are counted from 1.
CvObject OpenCvProblem(const std::string& path) {
    const CvObject problems = GetCvApplication().Object("Problems");
    const long count = problems.Long("Count");
    for (long i = 1; i <= count; ++i) {
        const CvObject problem = problems.Object("Item", {Variant(std::int32_t(i))});
        if (SameCvPath(problem.Text("FullName"), path)) return problem;
    }
    SetStatusText("Opening %s...", path.c_str());
    try {
        const CvObject opened = problems.Object("Open", {Variant(path)});
        EndBusy();
        return opened;
    } catch (...) {
        EndBusy();
        throw;
    }
}

void CloseCvDocument(const CvObject& documents, const std::string& path) {
    if (path.empty()) return;
    const long count = documents.Long("Count");
    for (long i = 1; i <= count; ++i) {
        const CvObject document = documents.Object("Item", {Variant(std::int32_t(i))});
        if (SameCvPath(document.Text("FullName"), path)) {
            document.Call("Close", {Variant(false), Variant("")});
            // Leaving at once matters: the close shortens the collection, and the count read above
            // would no longer hold.
            return;
        }
    }
}

void SaveCvProblem(const CvObject& problem) {
    // The parts are saved before the problem that refers to them.
    for (const char* part : {"DataDoc", "Model"}) {
        CvObject document;
        try {
            document = problem.Object(part);
        } catch (const ComError&) {
            continue;  // not loaded: nothing of it changed
        }
        if (document && !document.Bool("Saved")) document.Call("Save");
    }
    if (!problem.Bool("Saved")) problem.Call("Save");
}

// Builds the new problem in the main program itself: adds an empty one, saves it under newPath,
// carries the settings over one by one, then sets the referenced files and links. A ComError on
// the way is reported here and becomes false, so callers need no handler for it.
bool CopyCvProblem(const CvObject& base, const std::string& newPath,
                   const std::string& newDataPath) {
    try {
        const CvObject app = GetCvApplication();
        const CvObject problems = app.Object("Problems");
        CloseCvDocument(problems, newPath);
        const CvObject copy = problems.Object("Add");
        copy.Call("SaveAs", {Variant(newPath)});
        for (const char* setting : {"Coordinates", "LengthUnits", "ProblemType", "PlaneStrain",
                                    "Precision", "Frequency", "Class", "EndTime"}) {
            copy.Put(setting, base.Call(setting));
        }
        if (CvVersionAtLeast(5, 4)) copy.Put("Depth", base.Call("Depth"));
        if (base.Double("TimeStep") > 0) copy.Put("TimeStep", base.Call("TimeStep"));
        // Must be put before the test below, which reads the flag back from the copy.
        copy.Put("AutoTimeStep", base.Call("AutoTimeStep"));
        // The main program refuses a time value that is not positive: a
        // static problem's zero keeps the new problem's default.
        if (!copy.Bool("AutoTimeStep") && base.Double("OutputStep") > 0) {
            copy.Put("OutputStep", base.Call("OutputStep"));
        }

        const std::string baseData = base.Text("ReferencedFile", {Variant(std::int32_t{kDataFile})});
        if (!newDataPath.empty()) {
            // A data document of an earlier problem of this name may still be
            // open (made visible by a change, a result window or a user);
            // opened again it would be found in memory and the copy below
            // never read.
            CloseCvDocument(app.Object("DataDocs", {base.Call("ProblemType")}), newDataPath);
            std::error_code error;
            // Called with an error code because the handler below catches ComError only; a
            // filesystem exception would pass through it.
            std::filesystem::copy_file(baseData, newDataPath,
                                       std::filesystem::copy_options::overwrite_existing, error);
            if (error) {
                MessageBoxText("Cannot copy the data file %s to %s: %s", baseData.c_str(),
                               newDataPath.c_str(), error.message().c_str());
                return false;
            }
            // The copy can take over a read-only mode from the base's file; the owner's write
            // right is added so that the new data can be changed.
            std::filesystem::permissions(newDataPath, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, error);
            copy.PutIndexed("ReferencedFile", {Variant(std::int32_t{kDataFile})}, Variant(newDataPath));
        } else {
            copy.PutIndexed("ReferencedFile", {Variant(std::int32_t{kDataFile})}, Variant(baseData));
        }
        copy.PutIndexed("ReferencedFile", {Variant(std::int32_t{kModelFile})},
                        base.Call("ReferencedFile", {Variant(std::int32_t{kModelFile})}));
        // Tested from left to right: the circuit members are asked for only from 5.4 on, and
        // HasCircuit only where a circuit is allowed.
        if (CvVersionAtLeast(5, 4) && base.Bool("CircuitAllowed") && base.Bool("HasCircuit")) {
            copy.PutIndexed("ReferencedFile", {Variant(std::int32_t{kCircuitFile})},
                            base.Call("ReferencedFile", {Variant(std::int32_t{kCircuitFile})}));
        }
        const CvObject baseLinks = base.Object("Links");
        const CvObject copyLinks = copy.Object("Links");
        const long count = baseLinks.Long("Count");
        for (long i = 1; i <= count; ++i) {
            const CvObject link = baseLinks.Object("Item", {Variant(std::int32_t(i))});
            // The links still name the base's linked problems; CopyProblemLinks is what replaces
            // them with private copies.
            copyLinks.Call("Add", {link.Call("Kind"), link.Call("FileName")});
        }
        copy.Call("Save");
        // The base may hold unsaved changes, which the close on the next line would drop.
        SaveCvProblem(base);
        base.Call("Close", {Variant(false), Variant("")});
        return true;
    } catch (const ComError& error) {
        ReportCvCallError(error, MB_OK);
        return false;
    }
}

bool CopyProblemLinks(const CvObject& problem, const std::string& modelPath,
                      const std::string& prefix, bool saveModel) {
    std::set<std::string> visited;
    // The starting problem counts as visited, so a link leading back to it is not copied.
    visited.insert(std::filesystem::weakly_canonical(problem.Text("FullName")).string());
    return CopyLinksWalk(problem, modelPath, prefix, saveModel, visited);
}

// Closes another circuit open at the path, saves, then updates the reference and saves the problem
// so the reference reaches its file. A ComError goes on to the caller.
bool SaveCvCircuitAs(const CvObject& problem, const CvObject& circuit, const std::string& path) {
    CloseCvDocument(GetCvApplication().Object("Circuits"), path);
    circuit.Call("SaveAs", {Variant(path)});
    problem.PutIndexed("ReferencedFile", {Variant(std::int32_t{kCircuitFile})}, Variant(path));
    problem.Call("Save");
    return true;
}

bool SolveCvProblem(const std::string& path) {
    std::set<std::string> visited;
    return SolveWalk(path, visited);
}

bool CleanWorkingFolder(const std::string& folder, const std::string& extension,
                        const CvObject* documents, bool remove) {
    SetStatusText("%s", "Cleaning working folder...");
    std::error_code error;
    // A folder that cannot be opened gives an empty range here, so nothing is cleaned and the
    // answer is still true.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path& path = entry.path();
        const std::string name = path.filename().string();
        // Only the first character is tested: 12.mod and 7_L1.pbm count as generated, base.pbm
        // does not.
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        // The extension comes with its dot, so fewer than two characters means none; the
        // comparison starts after the dot and ignores case.
        if (path.extension().string().size() < 2 ||
            ::strcasecmp(path.extension().string().c_str() + 1, extension.c_str()) != 0) {
            continue;
        }
        if (documents != nullptr) {
            // A document that cannot be closed does not stop the cleaning; its file is still tried
            // below.
            try {
                CloseCvDocument(*documents, path.string());
            } catch (const ComError&) {
            }
        }
        if (!remove) continue;
        std::error_code ignored;
        // A file that cannot be deleted is passed over and the loop goes on.
        std::filesystem::remove(path, ignored);
    }
    EndBusy();
    return true;
}

// Without closeOpen the collections stay empty, null pointers are passed on, and files are deleted
// without asking the main program.
bool CleanGeneratedFiles(const std::string& folder, bool closeOpen) {
    CvObject models, problems, circuits;
    if (closeOpen) {
        const CvObject app = GetCvApplication();
        models = app.Object("Models");
        problems = app.Object("Problems");
        if (CvVersionAtLeast(5, 4)) circuits = app.Object("Circuits");
    }
    CleanWorkingFolder(folder, "mod", models ? &models : nullptr);
    CleanWorkingFolder(folder, "pbm", problems ? &problems : nullptr);
    CleanWorkingFolder(folder, "res", nullptr);
    CleanWorkingFolder(folder, "kcr", circuits ? &circuits : nullptr);
    // The data files of every problem kind: a generated problem keeps its
    // base's data extension, whatever the kind. A data document still open
    // on one (its window shown) is closed first: a problem generated again
    // under that name would otherwise take it from memory, not from its new
    // file.
    std::vector<CvObject> dataDocs;
    if (closeOpen) {
        const CvObject app = GetCvApplication();
        for (std::int32_t kind = 0; kind <= 8; ++kind) {
            try {
                dataDocs.push_back(app.Object("DataDocs", {Variant(kind)}));
            } catch (const ComError&) {
            }
        }
    }
    for (const char* extension : {"des", "dms", "dht", "dsa", "dcf", "dhe", "dec"}) {
        // Each data collection gets a pass that only closes, because a file's extension does not
        // tell which collection holds it. The deleting pass follows once all of them are done.
        for (const CvObject& documents : dataDocs) {
            if (documents) CleanWorkingFolder(folder, extension, &documents, false);
        }
        CleanWorkingFolder(folder, extension, nullptr);
    }
    return true;
}

int ReportCvCallError(const ComError& error, unsigned style) {
    // The refused call counts as answered with OK, so a caller that goes on after OK does so
    // without a message.
    if (error.Error() == RPC_E_CANTCALLOUT_ININPUTSYNCCALL) return kIdOk;
    const std::string text = std::string(TgdString(180)) + error.what();
    // The low four bits hold the button set, the higher ones the icon: 0x31 masked gives 1, which
    // is MB_OKCANCEL.
    if ((style & 0xF) == MB_OKCANCEL) {
        return CurrentEngineUi().AskOkCancel(text) ? kIdOk : kIdCancel;
    }
    CurrentEngineUi().ShowMessage(text);
    return kIdOk;
}

CvObject SelectLabeledShapes(const CvObject& model, const std::string& name, int kind) {
    // The range check also guards the subscript below: kinds 1 to 3 become indices 0 to 2, so an
    // edge, kind 2, puts its name in the middle slot.
    if (!model || kind < 1 || kind > 3) return CvObject();
    std::vector<Variant> names = {Variant(""), Variant(""), Variant("")};
    names[static_cast<std::size_t>(kind - 1)] = Variant(name);
    const CvObject range = model.Object("Shapes").Object("Labeled", std::move(names));
    range.Call("Select");
    return range;
}

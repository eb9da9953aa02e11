/*
 * Carries one problem record through its life in the main program: open a source problem, copy it
 * into the working folder, change the copy, save, solve and read the results. The Generate methods
 * open the base problem into m_pProblem and let Create copy it and reopen the record on that copy,
 * while the Prepare methods stay on the base problem and only fill in m_changes. ApplyChange and
 * ApplyAction edit through m_pProblem and note what they touched in three flags, which SaveFiles
 * reads later to pick the documents to write. A false result often follows a message to the user,
 * but Solve also throws CTGDException, and a ComError passes to the caller where no handler is
 * written.
 */
#include "labeltool/engine/problem_operations.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "base/crt_random.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_strings.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/label_property_access.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/quantities.h"
#include "labeltool/engine/property_family.h"
#include "labeltool/engine/step_records.h"
#include "platform/runtime_folder.h"

namespace {

// The solve poll reads the state this often; the main program solves in its
// own process meanwhile.
constexpr auto kSolvePollInterval = std::chrono::milliseconds(20);
// Arguments of ReferencedFile that choose which file of a problem is asked for.
constexpr long kModelFileKind = 0;
constexpr long kDataFileKind = 1;

// The error_code overload keeps the test from throwing, so an unreadable path counts as no file,
// just as an empty one does.
bool ProblemFileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Gives the problem its own model (and private linked problems) before its
// geometry changes.
bool MakeModelPrivate(CLProblem& problem) {
    // ApplyAction and ApplyChange come here before each transformation they run. Once the problem
    // refers to the model path of its own number, nothing is copied again.
    const std::string own = problem.GetModelPath();
    if (SameCvPath(problem.m_pProblem.Text("ReferencedFile", {Variant(std::int32_t{kModelFileKind})}),
                   own)) {
        return true;
    }
    return CopyProblemLinks(problem.m_pProblem, own, problem.GetLinkPrefix(), true);
}

// The value an action writes: set, increase by, increase by per cent.
double ActionValue(const CLAction& action, LabelPropertyAccess& access) {
    // The two increases read the current value, so `access` must be bound to the label first. With
    // a current value of 200 and m_dValue 5 the results are 5, 205 and 210. An operation code
    // other than the first two is taken as per cent.
    switch (action.m_nOperation) {
        case kSetTo:
            return action.m_dValue;
        case kIncreaseBy:
            return access.GetValue() + action.m_dValue;
        default:
            return access.GetValue() * (1 + action.m_dValue * 0.01);
    }
}

// Ties the busy state to a scope, so an early return or an exception ends it too. The text goes
// through "%s", which keeps a per cent sign in it from being read as a format.
class BusyScope {
  public:
    explicit BusyScope(const std::string& text) { SetStatusText("%s", text.c_str()); }
    ~BusyScope() { EndBusy(); }
};

}  // namespace

// With useBasePath the owner's base problem is opened whatever number the record has; without an
// owner the record's own path is used. A missing file, an object that is not a problem and a
// ComError are each reported here and give false.
bool CLProblem::Open(bool loadModel, bool useBasePath) {
    const std::string path = useBasePath && m_pOwner != nullptr ? m_pOwner->m_strBaseProblem
                                                                 : GetProblemPath();
    const std::string title = GetTitle(1, false);
    auto missing = [&](int id, const std::string& file) {
        std::string text = FormatResourceString(id, title.c_str(), file.c_str());
        // For a numbered run the message gets an extra text and the owner is marked as having
        // files missing. The base problem, step 0, gets the plain message.
        if (m_nStep != 0) {
            text += TgdString(302);
            if (m_pOwner != nullptr) m_pOwner->m_bFilesMissing = true;
        }
        CurrentEngineUi().ShowMessage(text);
        return false;
    };
    if (!ProblemFileExists(path)) return missing(193, path);
    try {
        const CvObject problem = OpenCvProblem(path);
        if (!problem) {
            MessageBoxText("%s is not a problem.", path.c_str());
            return false;
        }
        // The handle is stored before the model is looked for, so after a false return for a
        // missing model it still refers to the opened problem.
        m_pProblem = problem;
        // These globals describe the problem opened last, whichever record opened it.
        g_nProblemClass = static_cast<int>(problem.Long("Class"));
        g_nProblemType = static_cast<int>(problem.Long("ProblemType"));
        // Step 0 has no generated names: GetModelPath and GetDataPath return these stored paths
        // for it, so they must be read from the problem itself.
        if (m_nStep == 0) {
            m_strBaseModelPath = problem.Text("ReferencedFile", {Variant(std::int32_t{kModelFileKind})});
            m_strBaseDataPath = problem.Text("ReferencedFile", {Variant(std::int32_t{kDataFileKind})});
        }
        if (loadModel) {
            const std::string model =
                problem.Text("ReferencedFile", {Variant(std::int32_t{kModelFileKind})});
            if (!ProblemFileExists(model)) return missing(194, model);
            problem.Call("LoadModel");
            if (CvVersionAtLeast(5, 0)) problem.Object("Model").Call("Activate");
        }
        return true;
    } catch (const ComError& error) {
        ReportCvError(FormatResourceString(195, title.c_str()), error.what());
        return false;
    }
}

// Renumbering comes first because the title and the generated file names are built from the
// numbers. From step 3, substep 1, a new step gives "4.pbm", while asSubstep gives "3_2.pbm". The
// record keeps its new number even when a later step fails.
bool CLProblem::Create(bool asSubstep) {
    Renumber(asSubstep);
    BusyScope busy(FormatResourceString(269, GetTitle(1, false).c_str()));
    if (m_pOwner == nullptr) return false;
    // The generated problems are written into the working folder and later
    // cleaned from it: one that someone else made, or may write into, is
    // refused rather than used (it may lie in a shared place).
    const std::string& folder = m_pOwner->m_strWorkingFolder;
    std::string why;
    // A folder that exists already (EEXIST) is no error and goes on to the ownership check.
    if ((::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) ||
        !RuntimeFolder::IsOwnFolder(folder, &why)) {
        // When mkdir fails, IsOwnFolder is not called and `why` is still empty, so the reason is
        // taken from errno.
        if (why.empty()) why = folder + ": " + std::strerror(errno);
        MessageBoxText("%s", why.c_str());
        return false;
    }
    // Must be set before the copy, since GetProblemPath and GetDataPath join their names to this
    // folder.
    m_pOwner->m_strGeneratedFolder = m_pOwner->m_strWorkingFolder;
    try {
        const std::string data =
            m_pProblem.Text("ReferencedFile", {Variant(std::int32_t{kDataFileKind})});
        // extension() includes the dot and GetDataPath adds its own, so ".dat" is kept as "dat".
        // It is read before the copy because the copy's data path needs it.
        m_strDataExtension = std::filesystem::path(data).extension().string();
        if (!m_strDataExtension.empty()) m_strDataExtension.erase(0, 1);
    } catch (const ComError& e) {
        ReportCvCallError(e, 0);
        return false;
    }
    // m_pProblem is still the source problem here, while the two paths already carry the new
    // number.
    if (!CopyCvProblem(m_pProblem, GetProblemPath(), GetDataPath())) return false;
    Open(true, false);
    // CloseFiles looks the documents up by these stored paths, which still name this run after the
    // record has been renumbered.
    m_strModelPath = GetModelPath();
    m_strProblemPath = GetProblemPath();
    return true;
}

// Relies on the flags gathered since ApplyChanges last cleared them. The circuit also needs
// program version 5.4 and a problem that has one. A failed save shows as a ComError, not as a
// false result.
bool CLProblem::SaveFiles() {
    if (m_bModelChanged) m_pProblem.Object("Model").Call("Save");
    const CvObject data = m_pProblem.Object("DataDoc");
    if (m_bDataChanged) data.Call("Save");
    if (m_bCircuitChanged && CvVersionAtLeast(5, 4) && m_pProblem.Bool("HasCircuit")) {
        m_pProblem.Object("Circuit").Call("Save");
    }
    return true;
}

// The model is closed before the problem, because it is reached through the problem's handle. Only
// the model's failure is swallowed; if closing the problem throws, m_pProblem stays set.
bool CLProblem::Close() {
    try {
        m_pProblem.Object("Model").Call("Close", {Variant(false), Variant("")});
    } catch (const ComError&) {
        // The model was not loaded.
    }
    m_pProblem.Call("Close", {Variant(false), Variant("")});
    m_pProblem = CvObject();
    return true;
}

// For callers that cannot handle a failed close: the handle is dropped in either case, and a
// record that is not open is left alone.
void CLProblem::CloseIfOpen() {
    if (!m_pProblem) return;
    try {
        Close();
    } catch (const ComError&) {
        m_pProblem = CvObject();
    }
}

// Works from the stored paths, not from m_pProblem, so it also reaches documents whose handle the
// record has given up. Without a running application there is nothing to close.
void CLProblem::CloseFiles() {
    const CvObject app = GetCvApplication();
    if (!app) return;
    CloseCvDocument(app.Object("Models"), m_strModelPath);
    CloseCvDocument(app.Object("Problems"), m_strProblemPath);
}

// Clearing the flags first makes them describe this call alone. The first change that fails ends
// the loop, and the edits and flags of the changes before it remain.
bool CLProblem::ApplyChanges() {
    BusyScope busy(TgdString(501));
    m_bModelChanged = m_bDataChanged = m_bCircuitChanged = false;
    for (auto& change : m_changes) {
        if (!ApplyChange(change, *this)) return false;
    }
    return true;
}

// Returns 0 when solved, 1 when the problem could not be opened and 2 when the user cancelled. A
// solve that fails or exceeds the time limit throws CTGDException instead. A limit of 0 or less
// means none.
int CLProblem::Solve(ProgressSink* progress, const std::string& prefix, int timeLimitSeconds) {
    if (!Open(true, false)) return 1;
    if (progress != nullptr) progress->SetText(FormatResourceString(443, prefix.c_str()));
    const CvObject model = m_pProblem.Object("Model");
    model.Object("Shapes").Call("BuildMesh", {Variant(true), Variant(true)});
    // The model is written only if it counts as unsaved after meshing, and this is done before the
    // solve starts.
    if (!model.Bool("Saved")) model.Call("Save");
    // Linked problems are solved before the problem that refers to them. The collection counts
    // from 1.
    const CvObject links = m_pProblem.Object("Links");
    const long count = links.Long("Count");
    for (long i = 1; i <= count; ++i) {
        SolveCvProblem(links.Object("Item", {Variant(std::int32_t(i))}).Text("FileName"));
    }
    // The returned state object is polled below until it stops running. A steady clock keeps
    // changes of the system time out of the time limit.
    const CvObject state = m_pProblem.Object("SolveProblem", {Variant(true)});
    const auto started = std::chrono::steady_clock::now();
    while (state.Bool("Running")) {
        std::string text = prefix + "\n\n";
        const long pass = state.Long("Pass");
        if (pass > 0) text += FormatResourceString(444, pass);
        text += FormatResourceString(445, state.Long("Iteration"), state.Long("IterationTotal"));
        if (progress != nullptr) {
            progress->SetText(text);
            // Messages are pumped before the cancel test so that a click made since the last poll
            // is seen. Without a progress sink the user cannot cancel, and only the solve's end or
            // the time limit leaves the loop.
            progress->PumpMessages();
            if (progress->IsCancelled()) {
                state.Call("Stop");
                return 2;
            }
        }
        if (timeLimitSeconds > 0 &&
            std::chrono::steady_clock::now() - started > std::chrono::seconds(timeLimitSeconds)) {
            state.Call("Stop");
            throw CTGDException("The solve of " + GetTitle(1, false) + " took longer than " +
                                std::to_string(timeLimitSeconds) + " seconds and was stopped.");
        }
        std::this_thread::sleep_for(kSolvePollInterval);
    }
    // The end of the run does not mean success; only the Solved property decides that. Otherwise
    // the status text, or a general message when it is empty, goes into the exception.
    if (m_pProblem.Bool("Solved")) {
        m_pProblem.Call("AnalyzeResults");
        return 0;
    }
    const std::string status = state.Text("StatusText");
    throw CTGDException(status.empty() ? std::string(TgdString(559))
                                       : std::string(TgdString(180)) + status);
}

// Result i belongs to value i, an order that GetValue relies on. A quantity that raises a ComError
// is marked kCannotCalculate and the others are still evaluated, but an error while fetching the
// Result object goes to the caller.
bool CLProblem::CollectResults(const std::vector<CLValDescr>& values) {
    g_nQuantityProblemType = static_cast<int>(m_pProblem.Long("ProblemType"));
    const CvObject result = m_pProblem.Object("Result");
    m_results.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        try {
            EvaluateQuantity(values[i], *this, result, m_results[i], m_pOwner);
        } catch (const ComError&) {
            m_results[i].m_dValue = kCannotCalculate;
        }
    }
    return true;
}

// The base problem is opened first because Create copies whatever m_pProblem refers to. The draws
// for all changes are made before ApplyChanges edits the copy, so nominal values are read from
// unchanged data.
CLProblem::Generated CLProblem::GenerateRandomRun(const std::vector<CLVariation>& variations,
                                                  CrtRandom& random) {
    CloseFiles();
    if (!Open(true, true) || !Create(false)) return Generated::notMade;
    CopyVariations(variations);
    ProblemNominalReader reader(*this);
    for (auto& change : m_changes) change.Randomize(&reader, random);
    const bool applied = ApplyChanges();
    // The files are saved even when a change failed; the result tells the caller which case it
    // was.
    SaveFiles();
    return applied ? Generated::made : Generated::changesFailed;
}

// One cursor runs through `values` for all changes, so the vector must follow the order of the
// variations. A change that cannot take its values ends the run before anything is applied,
// although the files of the run already exist by then.
CLProblem::Generated CLProblem::GenerateFromValues(const std::vector<double>& values,
                                                   bool asCoordinates,
                                                   const std::vector<CLVariation>& variations) {
    CloseFiles();
    if (!Open(true, true) || !Create(false)) return Generated::notMade;
    CopyVariations(variations);
    std::size_t cursor = 0;
    for (auto& change : m_changes) {
        if (!change.SetFromVector(values, cursor, asCoordinates)) {
            MessageBoxText("%s: its move has no length (both ends coincide) or the values ran out.",
                           change.m_strDescription.c_str());
            return Generated::changesFailed;
        }
    }
    const bool applied = ApplyChanges();
    SaveFiles();
    return applied ? Generated::made : Generated::changesFailed;
}

// No copy is made and the number stays as it is: m_pProblem is the base problem itself, with
// changes that are set neutral and not applied.
CLProblem::Generated CLProblem::PrepareNominalRun(const std::vector<CLVariation>& variations) {
    CloseFiles();
    if (!Open(true, true)) return Generated::notMade;
    CopyVariations(variations);
    SetNeutralChanges();
    return Generated::made;
}

// Also stays on the base problem, but fills each change with its nominal value, which
// GetParameterVector can then turn into a vector.
CLProblem::Generated CLProblem::PrepareStartValues(const std::vector<CLVariation>& variations) {
    CloseFiles();
    if (!Open(true, true)) return Generated::notMade;
    CopyVariations(variations);
    ProblemNominalReader reader(*this);
    for (auto& change : m_changes) change.SetNominal(&reader);
    return Generated::made;
}

bool ApplyAction(const CLAction& action, CLProblem& problem) {
    BusyScope busy(TgdString(268));
    if (!action.IsGeometric()) {
        // An unknown property code is refused here, before a label has been touched.
        if (CreateProperty(PropertyIdOfCode(action.m_nPropertyCode)) == nullptr) {
            MessageBoxFormat(147, action.m_nPropertyCode);
            return false;
        }
        if (action.m_labels.empty()) throw std::invalid_argument("property action without labels");
        for (const auto& label : action.m_labels) {
            // Each label gets its own access, so an increase starts from that label's own value:
            // 10 per cent on labels of 100 and 200 writes 110 and 220. A failure returns at once
            // and leaves the labels before it changed.
            LabelPropertyAccess access;
            access.CopyProblem(problem);
            if (!access.Bind(label, action.m_nPropertyCode)) return false;
            if (!access.SetValue(ActionValue(action, access))) return false;
            if (label.m_nOwner == kOwnerDataLabel) problem.m_bDataChanged = true;
            if (label.m_nOwner == kOwnerCircuitElement) problem.m_bCircuitChanged = true;
        }
        return true;
    }
    if (!MakeModelPrivate(problem)) return false;
    problem.m_bModelChanged = true;
    return TransformLabels(problem, action.m_labels, action.m_nGeometricOperation, action.m_dX,
                           action.m_dY, action.m_dAngleOrFactor, action.m_strText, false);
}

// A step without actions succeeds.
bool ApplyStep(const CLStep& step, CLProblem& problem) {
    bool result = true;
    for (const auto& action : step.m_actions) {
        result = ApplyAction(action, problem);
        if (!result) break;
    }
    return result;
}

bool ApplyChange(CLChange& change, CLProblem& problem) {
    if (change.IsGeometric()) {
        problem.m_bModelChanged = true;
        const int operation = change.m_nGeometricOperation;
        // A move by (0, 0), a rotation by 0 and a scaling by 1 change nothing. They succeed here,
        // before a private model is made and before TransformLabels could report that no shape
        // moved.
        if ((operation == 0 && change.m_dMoveX == 0 && change.m_dMoveY == 0) ||
            (operation == 1 && change.m_dTransform == 0) ||
            (operation == 2 && change.m_dTransform == 1)) {
            return true;
        }
        if (!MakeModelPrivate(problem)) return false;
        // For a move (x, y) is the displacement; for the other operations it is the fixed point.
        const double x = operation == 0 ? change.m_dMoveX : change.m_dX;
        const double y = operation == 0 ? change.m_dMoveY : change.m_dY;
        return TransformLabels(problem, change.m_labels, operation, x, y, change.m_dTransform,
                               change.m_strDescription, true);
    }
    for (const auto& label : change.m_labels) {
        LabelPropertyAccess access;
        access.CopyProblem(problem);
        if (!access.Bind(label, change.m_nPropertyCode)) return false;
        // The value is written as it stands unless it is an offset, as in a tolerance analysis or
        // with m_bFromNominal. An offset of 0.5 on a label holding 10 writes 10.5, worked out for
        // each label separately.
        double value = change.m_dPropertyValue;
        if (change.m_bFromNominal || g_nAnalysisKind == kToleranceAnalysis) {
            value += access.GetValue();
        }
        if (!access.SetValue(value)) return false;
        if (label.m_nOwner == kOwnerDataLabel) problem.m_bDataChanged = true;
        if (label.m_nOwner == kOwnerCircuitElement) problem.m_bCircuitChanged = true;
    }
    return true;
}

bool TransformLabels(CLProblem& problem, const std::vector<CLLabel>& labels, int operation,
                     double x, double y, double value, const std::string& description,
                     bool isChange) {
    const CvObject model = problem.m_pProblem.Object("Model");
    const CvObject shapes = model.Object("Shapes");
    shapes.Call("Select", {Variant(false)});
    // The labelled shapes: selecting each label's range adds it to the
    // selection (a label's shapes are selected once, never toggled back).
    long total = 0;
    // Labels of kinds outside 1 to 3 are passed over. The total may count a shape twice when it
    // carries two labels, which does no harm because it is only compared with zero.
    for (const auto& label : labels) {
        if (label.m_nKind < 1 || label.m_nKind > 3) continue;
        total += SelectLabeledShapes(model, label.m_strName, label.m_nKind).Long("Count");
    }
    const CvObject selection = model.Object("Selection");
    if (total == 0 || selection.Long("Count") == 0) {
        MessageBoxFormat(148, description.c_str());
        return false;
    }

    // Up to two reference vertices verify that the shapes moved. A moved
    // shape is a new object of the model: the references are found again by
    // the user data 56 and 57 they carry during the move.
    struct Reference {
        long id;
        double x, y;
    };
    // Two vertices are used because one may sit on the fixed point. Rotating by 90 degrees about
    // (0, 0) leaves a vertex there in place, while one at (1, 0) goes to (0, 1) and proves the
    // move.
    std::vector<Reference> references;
    // Takes a vertex only while there is room, and not the same one twice, since neighbouring
    // edges share their end vertices.
    auto mark = [&](const CvObject& vertex) {
        if (references.size() >= 2 || !vertex) return;
        const long id = vertex.Long("ID");
        for (const auto& r : references) {
            if (r.id == id) return;
        }
        const CvObject p = vertex.Object("Point");
        if (!p) return;
        references.push_back({id, p.Double("X"), p.Double("Y")});
    };
    const long count = selection.Long("Count");
    for (long i = 1; i <= count && references.size() < 2; ++i) {
        const CvObject shape = selection.Object("Item", {Variant(std::int32_t(i))});
        const long type = shape.Long("Type");
        // Type 1 is taken as a vertex itself, type 2 offers its two end vertices, and type 3 those
        // of the first edge of its boundary 0.
        if (type == 1) {
            mark(shape);
        } else if (type == 2) {
            mark(shape.Object("StartVertex"));
            mark(shape.Object("EndVertex"));
        } else if (type == 3) {
            const CvObject edge =
                shape.Object("Boundary", {Variant(std::int32_t{0})}).Object("Item", {Variant(std::int32_t{1})});
            mark(edge.Object("StartVertex"));
            mark(edge.Object("EndVertex"));
        }
    }
    // Marking is an edit of the model: done after every reference was read.
    for (std::size_t n = 0; n < references.size(); ++n) {
        shapes.Object("ItemByID", {Variant(std::int32_t(references[n].id))})
            .Put("UserData", Variant(std::int32_t(56 + n)));
    }
    // Only a rotation is converted, from degrees to radians: 90 becomes about 1.5708. A scale
    // factor passes unchanged.
    const double v = operation == 1 ? value * 0.017453292519943295 : value;
    const CvObject point = GetCvApplication().Object("PointXY", {Variant(x), Variant(y)});
    const CvObject moved =
        selection.Object("Move", {Variant(std::int32_t(operation)), Variant(point.Get()), Variant(v)});
    bool anyMoved = false;
    for (std::size_t n = 0; n < references.size(); ++n) {
        const CvObject found =
            shapes.Object("Flagged", {Variant(std::int32_t(56 + n))});
        // A reference that cannot be found again says nothing about movement and is skipped.
        if (found.Long("Count") < 1) continue;
        const CvObject vertex = found.Object("Item", {Variant(std::int32_t{1})});
        const CvObject p = vertex.Object("Point");
        // A shift of at least 0.0001 in one coordinate counts as movement; a move by (0.00005, 0)
        // does not.
        if (std::fabs(p.Double("X") - references[n].x) >= 0.0001 ||
            std::fabs(p.Double("Y") - references[n].y) >= 0.0001) {
            anyMoved = true;
        }
        // Clears the mark, so that the next transformation does not find this vertex under the
        // same number.
        vertex.Put("UserData", Variant(std::int32_t{0}));
    }
    // With no reference there is nothing to compare, and the move is taken as done. If the
    // references stayed put, a step action fails without a message, while a change still passes
    // when Move returned at least one shape.
    if (references.empty() || anyMoved) return true;
    if (!isChange) return false;
    if (moved && moved.Long("Count") > 0) return true;
    MessageBoxFormat(812);
    return false;
}

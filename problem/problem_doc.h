#pragma once
// CProblemDoc: the document of one analysis problem.
//
// A problem holds no geometry and no material data itself. It names the
// files that do (a model file, up to two data files of its kind, a circuit
// file for the kinds that can carry one) and up to three linked problems
// whose results feed it, and it holds the analysis settings: kind,
// coordinate class, precision level, length unit, frequency, depth, time
// records and option flags. While the named documents are open it binds
// them (model and circuit through observing pointers, data documents by
// problem references) and is their command target, which makes it their
// current problem. It also carries the state of a solve: the solving flags
// that the solver thread and the GUI thread share, the lock the solver
// thread holds for a whole solve, the last solve's result, the open results
// document and the automation solving-state object.
//
// Files: problem_doc.cpp (data, settings, type tests, consistency, commands),
// problem_file.cpp (the problem file " 300" / " 400"), problem_bindings.cpp
// (framework overrides, binding and opening the named documents, saving
// them), problem_links.cpp (the link rules). The solve road, the result
// status and the stage services live in the solve driver and stage files
// (see the delimited block at the end of the class).
//
// `CProblemDoc`, the problem document (settings, file names by slot, up to three `ProblemLink`s,
// two `TimeRecord`s, the solve state shared with the solver thread: `m_Lock`, atomic
// `m_bSolving`/`m_bAutomationSolve`, `m_SolveResult`). It is the command target of its model and
// data documents, which makes it their current problem; its commands are `OnCmdMsg` (solve,
// analyse, properties and mail go through `AppServices::runCommand`). `problem_doc.cpp`: type
// tests, `SetKind`, `ChangeFile`, `CopyFrom` (a scratch problem, `MakeScratch`, never binds
// documents), the `Same*` comparisons, `CheckConsistency` (nonlinear, link and circuit flags from
// the model's labels and the data documents' curve items), label collections. `problem_file.cpp`:
// the problem file "KP" " 300"/" 400" (" 300" only when every name fits its 64 bytes in the
// capitals its reader restores; kind, class, precision and unit range-checked on reading, archive
// exception 5; short files file exception 14; stored names resolved on disk ignoring case).
// `problem_bindings.cpp`: framework overrides, binding of model/data/circuit, `OpenDataDocument`
// (bare documents off the GUI thread), `OpenForBatch`, `SaveModified` (stops and waits for a
// running solve; each document's own answer decides for it, and only a real save clears a modified
// flag), `SaveDependents` (really saves: interactive through `DoFileSave`, silent to the own path;
// names the first document left unsaved), `SaveForSolve` (the dependents and the problem itself),
// `SaveModifiedDependents`. Closing or destroying a problem stops and joins its solver threads.
// `problem_links.cpp`: the link rules (`ProblemLinkKind`, `CouplingTable`, `SetLinkKind`,
// `CheckLink`, `AddLink`, `RemoveLinkOfKind`).

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/float_doc.h"
#include "base/observer.h"
#include "base/path_utils.h"
#include "circuit/circuit_command_target.h"
#include "data/data_doc.h"
#include "model/model_doc.h"
#include "platform/file.h"
#include "problem/problem_commands.h"
#include "problem/solve_result.h"

class CCircuitDoc;
class CDataDoc;
class CDocTemplate;
class CView;
class MemPool;
class CoSolvingState;

namespace ModelSpace {
class ModelTopology;
class SealedTopology;
}  // namespace ModelSpace
namespace ProblemSpace {
class CSolveController;
}

// ---------------------------------------------------------------------------
// Problem kinds and the free type tests on a kind code.

inline constexpr std::int32_t kProblemKindCount = 9;  // kinds 0-8
inline constexpr std::int32_t kLengthUnitCount = 9;   // length units 0-8

// Kind 3 or 7.
bool IsTransientKind(std::int32_t kind);
// Kind 6 or 7: the kinds that may carry a circuit.
bool CanHaveCircuitKind(std::int32_t kind);

// Flag bits of CProblemDoc::m_nFlags.
inline constexpr std::int32_t kProblemPlaneStrain = 0x01;  // stress problems
inline constexpr std::int32_t kProblemNonlinear = 0x02;    // derived by CheckConsistency
inline constexpr std::int32_t kProblemHasLinks = 0x04;     // derived by CheckConsistency
inline constexpr std::int32_t kProblemPolar = 0x08;        // polar coordinates in the editor
inline constexpr std::int32_t kProblemHasCircuit = 0x10;   // derived by CheckConsistency
inline constexpr std::int32_t kProblemOptionFlag = 0x20;   // stored unchanged
inline constexpr std::int32_t kProblemDerivedFlags =
    kProblemNonlinear | kProblemHasLinks | kProblemHasCircuit;

// File slots of CProblemDoc::m_szFile.
inline constexpr int kSlotModel = 0;
inline constexpr int kSlotData1 = 1;
inline constexpr int kSlotData2 = 2;
inline constexpr int kSlotCircuit = 3;
inline constexpr int kFileSlotCount = 4;

// Link tags.
inline constexpr std::int32_t kLinkTagForces = 10;
inline constexpr std::int32_t kLinkTagTemperature = 20;
inline constexpr std::int32_t kLinkTagMagneticState = 25;
inline constexpr std::int32_t kLinkTagHeat = 30;
inline constexpr std::int32_t kMaxLinks = 3;

// Command codes of OnCmdMsg (the model's and data documents' codes).
inline constexpr int kProblemCommandRun = 0;
inline constexpr int kProblemCommandUpdate = -1;

// The update state of a command, filled by OnCmdMsg with code -1 when
// `extra` points to one: the document layer's command state, so that the
// model and data documents pass the state of their menus on unchanged.
using ProblemCommandUI = DocumentCommandUI;

// ---------------------------------------------------------------------------

// Four times of a time record. In m_OutputTimes: first output time, end
// time, output interval (0 = record unused), spare. In m_StepTimes: start
// time, end time, time step, spare. An interval or step of -1 is the
// automatic setting. Only the first three values are stored in the file.
struct TimeRecord {
    float m_fStart = 0.0f;
    float m_fEnd = 0.0f;
    float m_fInterval = 0.0f;
    float m_fSpare = 0.0f;

    // False when both intervals are 0 or all four values are equal.
    bool Differs(const TimeRecord& other) const;
};

// One link to another problem whose results feed this one.
struct ProblemLink {
    std::int32_t m_nTag = 0;         // 10, 20, 25 or 30 (1500 + index while being built)
    PathBuffer m_szFile;             // the linked problem's file (at most 260 bytes)
    std::int32_t m_nSourceKind = 0;  // the linked problem's kind, -1 until known
    float m_fTime = 0.0f;            // time of the source's results used; -1 when not transient

    // The coupled-quantity index (ProblemLinkKind of tag and source kind).
    int Kind() const;
};

// Coupled-quantity index of a link: tag 10 with source 0 or 8 -> 0 (electric
// forces); tag 10 with 1, 6 or 7 -> 1 (magnetic forces); tag 20 -> 2
// (temperature field); tag 30 -> 3 (generated heat); tag 25 -> 4 (initial
// magnetic state); anything else -1.
int ProblemLinkKind(std::int32_t tag, std::int32_t sourceKind);

// The display names of coupled quantities 0-3 ("Electric forces", "Magnetic
// forces", "Temperature field", "Generated heat"); empty for other indexes.
const std::string& CoupledQuantityName(int index);

// The coupled-quantity index that may flow from a source kind into a
// receiving kind, or -1 (kinds outside 0-8 give -1).
int CouplingTable(std::int32_t receivingKind, std::int32_t sourceKind);

// Whether a link can carry its quantity into a problem of `receivingKind`:
// its tag fits its source kind (10 forces: 0, 1, 6, 7, 8; 20 temperature:
// 2, 3; 25 magnetic state: 1, 7; 30 heat: 5, 6, 7, 8) and the quantity it
// carries is the one CouplingTable lets flow from that source kind into
// that receiving kind. The stages and solvers use nothing else.
bool LinkFitsKind(std::int32_t receivingKind, const ProblemLink& link);
// Why a link that does not fit cannot be used (message 3165 with the linked
// file's name, the source kind's name and the receiving kind's name).
inline constexpr unsigned kMsgLinkUnusable = 3165;
std::string LinkRefusalText(std::int32_t receivingKind, const ProblemLink& link);

// The link record's tag holds 1500 + coupled-quantity index on entry. When
// the source kind fits that index the tag becomes the link tag and the
// source kind is stored; otherwise the record stays unchanged.
void SetLinkKind(ProblemLink& link, std::int32_t sourceKind);

// ---------------------------------------------------------------------------

// Observing pointers to a problem (the automation label collections) are
// cleared when the problem is destroyed.
class CProblemDoc : public CFloatDoc,
                    public MultiPointableObject<CProblemDoc>,
                    public ModelSpace::CommandTarget,
                    public DataCommandTarget,
                    public CircuitCommandTarget {
  public:
    // Observer of the bound model's label events: kind 1 selects the label
    // in the problem's views, kind 2 updates all documents.
    class LabelEventObserver : public Observer<const ModelSpace::TypedLabel&> {
      public:
        explicit LabelEventObserver(CProblemDoc* problem) : m_pProblem(problem) {}
        void Notify(const ModelSpace::TypedLabel& event) override;

      private:
        CProblemDoc* m_pProblem;
    };

    // The observing pointer of the model, which also drops the model's
    // label observer from m_DocLists when the model goes away.
    class ModelPointer : public ObservingPointer<ModelSpace::CModelDoc> {
      public:
        explicit ModelPointer(CProblemDoc* problem) : m_pProblem(problem) {}
        void Notify(const ModelSpace::CModelDoc* model) override;

      private:
        CProblemDoc* m_pProblem;
    };

    // The defaults: no file names, stamp = now, kind 0, class 0, precision
    // 1, flags 0, unit 0, no links, frequency 50, depth 1, zero time
    // records, nothing bound, no solve.
    CProblemDoc();
    // Makes this a scratch problem that never binds documents (the
    // temporary copy of ChangeFile and the properties sheet's record).
    void MakeScratch();
    bool IsScratch() const { return m_bScratch; }
    // Stops a running solve and joins the problem's solver threads, unbinds
    // everything (as OnCloseDocument) and updates the data documents of the
    // kind.
    ~CProblemDoc() override;

    // --- The file (problem_file.cpp) ---
    // Writes or reads the problem file through the archive's file. Reading
    // refuses a bad signature, a newer version and out-of-range settings
    // (CArchiveException badIndex), a short file (CFileException endOfFile)
    // and then binds the named documents.
    void Serialize(CArchive& ar) override;
    // The two steps of Serialize without the framework's archive. `path` is
    // the path the names are stored relative to / resolved against (the
    // file's own path when empty).
    void WriteProblemFile(CFile& file, const std::string& path = {});
    void ReadProblemFile(CFile& file, const std::string& path = {});

    // --- Framework overrides (problem_bindings.cpp) ---
    bool OnOpenDocument(const std::string& path) override;
    bool OnNewDocument() override;
    // Saving under a new path (not a copy) first takes the relative names
    // along (FollowRelativeNames); when the problem file is not written
    // after all, that is undone.
    bool OnSaveDocument(const std::string& path) override;
    // A save that leaves the problem its path (`replace` false) is a copy:
    // the names and documents stay as they are.
    bool DoSave(const std::string& path, bool replace = true) override;
    void SetPathName(const std::string& path, bool addToMRU = true) override;
    void SetModifiedFlag(bool modified = true) override;
    // True while m_bSolving is set, or the document is modified.
    bool IsModified() override;
    // While a solve runs asks message 3052 (No keeps the problem); Yes stops
    // the solve and waits for the solver thread. Then the problem's own
    // question and those of data documents 1 and 2 (one document bound in
    // both slots is asked once). Each question decides for its own document
    // only: a modified flag is cleared by a real save and by nothing else, so
    // a No never makes a document that stays open look saved.
    bool SaveModified() override;
    // Stops a running solve of the problem and joins its solver thread, then
    // unbinds everything and closes as the framework does.
    void OnCloseDocument() override;

    // --- Commands (problem_doc.cpp) ---
    // The problem's message map, also reached through the model and data
    // documents whose command target the problem is. Code 0 runs the
    // command, code -1 fills the ProblemCommandUI that `extra` points to
    // (when not null). True when the id is one of the problem's.
    bool OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo) override;
    // The same commands routed from the problem's window, then the base's
    // Close, Save and Save As.
    bool OnDocumentCommand(unsigned id, DocumentCommandUI* ui) override;
    // "<item text>: <title>", replacing an old title after ": ".
    std::string UpdateSolveMenuText(const std::string& itemText) const;

    // --- Names ---
    void SetFileName(int slot, const char* name);
    void SetFileName(int slot, std::string_view name);
    void SetCircuitFileName(const char* name);
    const PathBuffer& GetFileName(int slot) const;
    // The full path of the file of a slot (empty when none is named): a
    // name kept relative is taken against the problem's folder, or against
    // the current folder while the problem has no path. Every reader of the
    // problem's files (documents, solve stages) finds them by it.
    std::string FullFilePath(int slot) const;
    bool FileNameEquals(int slot, const CProblemDoc& other) const;
    // Stores into the slot the name made from the template's extension and
    // the folder and name of `path`, relative to `folder`.
    void AssignFileName(CDocTemplate* docTemplate, const std::string& path, int slot,
                        const std::string& folder);

    // --- Bound documents ---
    ModelSpace::CModelDoc* GetModelDocument() const { return m_pModelDoc.Get(); }
    CDataDoc* GetDataDoc1() const { return m_pDataDoc[0]; }
    CDataDoc* GetDataDoc2() const { return m_pDataDoc[1]; }
    // Data document of slot 1 or 2 (index 0 or 1); null otherwise.
    CDataDoc* GetDataDoc(int index) const;
    CCircuitDoc* GetCircuitDocument() const;
    bool IsOwnDocument(int slot, const CDocument* doc) const;
    bool ReferencesFile(const char* name, int slot) const;

    // --- Type tests ---
    bool IsTransient() const { return IsTransientKind(m_nKind); }
    bool IsMagnetic() const { return m_nKind == 1 || m_nKind == 6 || m_nKind == 7; }
    bool IsMagneticAxisymmetric() const { return IsMagnetic() && m_nClass == 1; }
    bool IsAC() const { return m_nKind == 6 || m_nKind == 8; }
    bool IsACMagneticOrTransient() const { return CanHaveCircuitKind(m_nKind); }
    bool HasCircuit() const {
        return CanHaveCircuitKind(m_nKind) && !m_szFile[kSlotCircuit].empty();
    }

    // --- Settings ---
    void SetKind(std::int32_t kind);
    // Trims blanks; empty clears the slot; else adds the slot's extension
    // when missing and makes the name absolute against the problem's path.
    // False (nothing changed) when the file can be neither found nor made.
    bool ChangeFile(int slot, const std::string& name);
    void CopyFrom(const CProblemDoc& other);
    bool SameSolutionSettings(const CProblemDoc& other) const;
    bool SameFiles(const CProblemDoc& other) const;
    bool SameLinks(const CProblemDoc& other) const;
    bool SameAs(const CProblemDoc& other) const;
    bool SameSettings(const CProblemDoc& other) const;
    void StampTime();
    void SetOptionFlag(bool on);
    // The model settings record: coordinate class, length unit, polar flag.
    struct ModelSettings {
        std::int32_t coordinateClass = 0;
        std::int32_t lengthUnit = 0;
        bool polar = false;
    };
    ModelSettings GetModelSettings() const;
    // Resource string 3037 (nonlinear) or 3038 (linear) with the title and
    // the kind's name (line m_nKind of string 3010).
    std::string GetDescription() const;
    // The model's mesh node count into `count`; true when it is 0.
    bool GetNodeCount(std::int32_t& count);

    // --- Consistency and labels ---
    void CheckConsistency();
    // Appends the label names of a kind (0 area, 1 edge, 2 vertex) as
    // 17-byte records to `pool`, skipping those in `exclude`.
    void CollectLabelNames(MemPool& pool, int kind, MemPool* exclude = nullptr);
    void CollectLabelRecords(int kind, MemPool& pool, CDataDoc* dataDoc = nullptr);
    void CollectLabelRecordsDeque(int kind, std::vector<std::string>& queue,
                                  CDataDoc* dataDoc = nullptr);
    // Updates the problem's views unless `sender` is the problem, then the
    // tree views of every open data document of the kind, with the hint and
    // (when given) the label's name.
    void UpdateAllDocuments(const void* sender, std::intptr_t hint,
                            const ModelSpace::TypedLabel* label);
    // The problem tree selects the label (through AppServices).
    void SelectLabelInViews(const ModelSpace::TypedLabel& label);

    // --- Bindings (problem_bindings.cpp) ---
    void AttachModel(ModelSpace::CModelDoc* model, bool giveSettings = true);
    void DetachModel();
    void SetModelDocument(ModelSpace::CModelDoc* model);
    // The circuit becomes the problem's: the problem is its current
    // problem, its command handler and the observer of its label events
    // (a selected block selects its label in the problem's views).
    // Detaching undoes all three.
    void AttachCircuit(CCircuitDoc* circuit);
    void DetachCircuit();
    void SetCircuitDocument(CCircuitDoc* circuit);
    // A document the problem binds is the user's when the problem is
    // (CDocument::IsOpenedForClient cleared), a client's otherwise as it was.
    void KeepUsersDocument(CDocument& doc) const;
    // Binds data document of slot 1 or 2 from the current name: the old one
    // (when there is one) is saved, released and no longer targets the
    // problem; the new one is opened, referenced and targets it.
    void BindDataDocument(int slot, bool saveOld = true);
    void ReleaseDataDocument(int slot, bool saveOld);
    CDocument* OpenLinkedProblem(int index);
    CDocument* OpenReferencedDocument(bool isLink, int slot);
    void LoadModel();
    void LoadCircuit();
    void SetCurrent();
    void ActivateIfShown();
    // Saves the modified documents the problem names: its bound model,
    // circuit and data documents, and every other open document of those
    // paths (names relative to the problem's folder taken against it).
    // Interactive: each through its own save command (DoFileSave), which asks
    // for a path (DocumentHooks().askSavePath) when the document has none.
    // Silent: each to its own path; a document without one is not saved.
    // Every document is tried; false when any is left unsaved (a failed or
    // cancelled save), and then `unsaved` (may be null) gets the path of the
    // first, or its title when it has no path.
    bool SaveDependents(bool interactive, std::string* unsaved = nullptr);
    // Everything a solve reads from disk: SaveDependents, then the problem
    // itself when it is modified, the same way. Same answer and `unsaved`.
    bool SaveForSolve(bool interactive, std::string* unsaved = nullptr);
    // `state`: 0 before the first question of a series, then the answer
    // (kIdOk / kIdCancel) of message 107.
    bool SaveModifiedDependents(int& state);

    // --- Link rules (problem_links.cpp) ---
    bool IsLinkKindAllowed(int index) const;
    // Checks a link against its opened source; `text` (may be null) gets
    // the message. `stamp` 0 skips the result checks.
    bool CheckLink(const ProblemLink& link, CProblemDoc* source, std::string* text,
                   std::int32_t stamp);
    int AddLink(int index, const std::string& fileName, std::string* text, float time);
    int RemoveLinkOfKind(int index);

    // ======== Solve road and stage services (solve driver and stage files) ====
    // Declared here so the solve driver and the stage services can define
    // them as members; nothing in the problem's own files calls them.
    int CheckStatus(std::string* text, bool checkLinks);
    std::int32_t ReadResultStatus();
    void SolveWithController(bool async, ProblemSpace::CSolveController* controller);
    void SolveCommand();
    void SolveAdaptiveCommand();
    void SolveAndClose();
    void AnalyzeResultsCommand();
    bool RefineMeshAndRerun();
    // ======== end of solve road block ========

    // --- Data (the problem's members, in order) ---
    PathBuffer m_szFile[kFileSlotCount];
    std::int32_t m_tStamp;
    std::int32_t m_nKind = 0;
    std::int32_t m_nClass = 0;
    std::int32_t m_nPrecision = 1;
    std::int32_t m_nFlags = 0;
    std::int32_t m_nLengthUnit = 0;
    std::int32_t m_nLinks = 0;
    float m_fFrequency = 50.0f;
    float m_fDepth = 1.0f;
    ProblemLink m_Links[kMaxLinks];
    // Held by the solver thread for a whole solve; SaveModified enters it to
    // wait for the solver.
    std::recursive_mutex m_Lock;
    std::atomic<bool> m_bSolving{false};
    std::atomic<bool> m_bAutomationSolve{false};
    CDocument* m_pResultDoc = nullptr;
    // Why the last opening of the results failed, as the post-processor said
    // it (empty: it opened, or gave no reason), for a client that asked for
    // the results and must hear the failure rather than a success.
    std::string m_strResultOpenError;
    CDataDoc* m_pDataDoc[2] = {nullptr, nullptr};
    ObservingPointer<CCircuitDoc> m_pCircuitDoc;
    bool m_bSavingCopy = false;
    std::atomic<bool> m_bNoSolveNotice{false};
    std::atomic<CoSolvingState*> m_pSolvingState{nullptr};
    SolveResult m_SolveResult;
    // Why the refinement pass of the last solve with a controller failed
    // (empty when it did not): the solve that follows starts with a clean
    // m_SolveResult, and a batch that promised a refined solve reports this.
    std::string m_strRefinementFailure;
    // The checked model topology the solver of the running solve read, for
    // the post-solve stage that follows (it takes it only when the model
    // file is still the one read); the solve chain drops it when it ends.
    std::shared_ptr<const ModelSpace::ModelTopology> m_pSolveTopology;
    // Set while a solve chain runs (ScopedResultsStaging): its stages hand
    // their outputs on as open files with no name in the folder, and
    // m_pStagedResults is the one the last stage handed on
    // (problem/stage_services.h).
    bool m_bStagingResults = false;
    std::unique_ptr<CFile> m_pStagedResults;
    // The model file every stage of that chain reads (OpenStageModel): the
    // file as it was when the first stage opened it, whatever replaces it
    // in the folder meanwhile.
    std::unique_ptr<CFile> m_pStagedModel;
    // That topology, sealed with every byte of the model file when the solve
    // ended well, for the results document opened after it: it takes the
    // topology only for exactly those bytes (model/sealed_topology.h). A new
    // solve drops it first. Written by the solve under m_Lock; read under it.
    std::shared_ptr<const ModelSpace::SealedTopology> m_pCheckedModel;
    TimeRecord m_OutputTimes;
    TimeRecord m_StepTimes;
    ModelPointer m_pModelDoc{this};
    LabelEventObserver m_LabelObserver{this};
    ObserverList<const ModelSpace::TypedLabel&> m_DocLists;

  public:
    ObserverList<const CProblemDoc*>& GetObserverList() override { return m_problemObservers; }

  private:
    ObserverList<const CProblemDoc*> m_problemObservers;

    void CopySettingsFrom(const CProblemDoc& other);
    // The documents SaveDependents saves, each once: bound model, circuit and
    // data documents, each followed by the other open documents of its path.
    std::vector<CDocument*> CollectDependents() const;
    ModelSpace::CModelDoc* FindOpenModel(const std::string& path) const;
    CCircuitDoc* FindOpenCircuit(const std::string& path) const;
    // The bound model went away: its label observer leaves m_DocLists.
    void ForgetModelObservers();
    // Detaches model and circuit, releases the data documents, closes the
    // results document.
    void UnbindAll();
    // What taking the names along changed, so that a save failing later
    // puts all of it back: the slot's name before, the document written
    // beside the new path (with its path and modified flag before) and the
    // file made there.
    struct NameMove {
        int slot = 0;
        PathBuffer name;
        CDocument* doc = nullptr;
        std::string docPath;
        bool docModified = false;
        std::string created;
    };
    // Before the problem is saved under `newPath`, one rule for the model,
    // the data and the circuit: a relative name that would lead elsewhere
    // from there and names an existing file (or an open document read from
    // one) takes it along beside the new path when nothing of that name is
    // there (an open document is written there and is that file from then
    // on, unsaved edits included; a file is copied); when a different file
    // of that name is there already, the name becomes the full name of the
    // original. A document not written yet is written beside the new path,
    // and the save is refused when a file of its name is there. Nothing is
    // ever written over a file. False when something cannot be done: the
    // user is told why and nothing is left changed.
    bool FollowRelativeNames(const std::string& newPath, std::vector<NameMove>& moves);
    void UndoNameMoves(std::vector<NameMove>& moves);

    bool m_bScratch = false;
    // False while DoSave writes a copy.
    bool m_bSaveReplaces = true;
    // Set by the new-document handling: the model, data and circuit names
    // are this new problem's own, so files missing under them are made
    // without asking when the problem opens them.
    bool m_bNamedNewFiles = false;
    // The model's typed-label observer while it is in m_DocLists.
    Observer<const ModelSpace::TypedLabel&>* m_pModelLabelObserver = nullptr;
};

// The open data document of the kind's data template with that path, else
// on the GUI thread the template opens it without showing it (unattended
// for the call), on any other thread a bare data document of the kind reads
// it. Null for an empty path, a missing file or a failed read.
CDataDoc* OpenDataDocument(const std::string& path, std::int32_t kind);

// Why the data file at `path` gives no data document of `kind`: the text of
// the file exception for a missing or empty file, or of what reading it
// throws (a damaged file); empty when it reads. Reads the file afresh and
// shows nothing.
std::string DataDocumentFailure(const std::string& path, std::int32_t kind);

// The open problem of that path, else a bare problem read from the file
// (owned by the caller: close it with CloseDocumentIfNoViews). Null for an
// empty path, a missing file or a failed read.
CProblemDoc* OpenForBatch(const std::string& path);

namespace ProblemSpace {
// Deletes a document that has no views (through its close); nothing for a
// null document or one with views.
void CloseDocumentIfNoViews(CDocument* doc);
}  // namespace ProblemSpace
using ProblemSpace::CloseDocumentIfNoViews;

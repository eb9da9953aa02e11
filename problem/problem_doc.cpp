/*
 * Implements the problem document: it keeps one problem's settings, file names by slot and links,
 * and binds the open model, data and circuit documents behind those names. ChangeFile builds a
 * changed scratch copy and hands it to CopyFrom, which rebinds just the slots whose names differ.
 * After a change of kind or file, CheckConsistency derives flag bits anew from the links, the
 * circuit and the labels, and the views are refreshed. Menu commands enter through
 * OnDocumentCommand, and OnCmdMsg answers them itself or passes them to hooks held by AppServices.
 */
#include "problem/problem_doc.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/mem_pool.h"
#include "base/text_utils.h"
#include "circuit/circuit_doc.h"
#include "data/label_body.h"
#include "data/scalar_labels.h"
#include "model/model_file.h"
#include "platform/doc_template.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/native_path.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "problem/problem_internal.h"
#include "problem/solve_driver.h"
#include "problem/solver_threads.h"

using ProblemSpace::AppServices;

// ---------------------------------------------------------------------------
// Free type tests and records

bool IsTransientKind(std::int32_t kind) { return kind == 3 || kind == 7; }

// Kind 7 passes this test and IsTransientKind, so both the circuit and the time records count for
// it.
bool CanHaveCircuitKind(std::int32_t kind) { return kind == 6 || kind == 7; }

// Two records with a zero interval count as equal whatever their other fields hold: start 0, end
// 5, interval 0 matches start 0, end 9, interval 0. Once either interval is nonzero, all four
// fields are compared exactly, without a tolerance.
bool TimeRecord::Differs(const TimeRecord& other) const {
    if (m_fInterval == 0.0f && other.m_fInterval == 0.0f) return false;
    return m_fStart != other.m_fStart || m_fEnd != other.m_fEnd ||
           m_fInterval != other.m_fInterval || m_fSpare != other.m_fSpare;
}

int ProblemLink::Kind() const { return ProblemLinkKind(m_nTag, m_nSourceKind); }

namespace ProblemSpace::detail {

// Folds the letters A to Z alone, independent of the locale; bytes outside that range, such as
// those of accented letters, must match exactly. Two empty names are equal, so slots that are
// empty on both sides compare as the same file.
bool SameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// An empty result stands for a null template, a template without a filter string, or a filter
// without a dot.
std::string TemplateExtension(const CDocTemplate* docTemplate) {
    if (docTemplate == nullptr) return {};
    std::string ext;
    if (!docTemplate->GetDocString(ext, CDocTemplate::filterExt)) return {};
    // "*.mod;*.mdl" or ".mod": the first extension with its dot.
    ext = ext.substr(0, ext.find(';'));
    const std::size_t dot = ext.find('.');
    return dot == std::string::npos ? std::string() : ext.substr(dot);
}

// Walks the documents of the template for this kind and keeps those that really are data
// documents. The pointers are borrowed from the template, so the list should be used at once and
// not stored. A kind without a template gives an empty list.
std::vector<CDataDoc*> OpenDataDocumentsOfKind(std::int32_t kind) {
    std::vector<CDataDoc*> docs;
    if (CDocTemplate* t = AppServices::Instance().GetDataTemplate(kind)) {
        for (CDocument* d : t->GetDocuments())
            if (auto* data = dynamic_cast<CDataDoc*>(d)) docs.push_back(data);
    }
    return docs;
}

int AskProblemQuestion(const std::string& text, unsigned style) {
    if (AppServices::Instance().IsUnattended()) {
        // The previous quiet state is kept and put back, so a caller that had already turned quiet
        // mode on still has it on afterwards.
        const bool quiet = SetMessageBoxQuiet(true);
        const int answer = ShowMessageBox(text, style);
        SetMessageBoxQuiet(quiet);
        return answer;
    }
    return ShowMessageBox(text, style);
}

std::int32_t CurrentStamp() {
    // The low 32 bits of the system time, as the file stores it.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr)));
}

}  // namespace ProblemSpace::detail

using namespace ProblemSpace::detail;

// ---------------------------------------------------------------------------
// Construction

void CProblemDoc::LabelEventObserver::Notify(const ModelSpace::TypedLabel& event) {
    // Flag 1 selects the label in the views and flag 2 refreshes; other values are ignored. For a
    // refresh the label's kind serves as the hint, and an event with an empty name is passed on as
    // a null label.
    if (event.flag == 1) {
        m_pProblem->SelectLabelInViews(event);
    } else if (event.flag == 2) {
        m_pProblem->UpdateAllDocuments(nullptr, event.kind,
                                       event.name[0] != '\0' ? &event : nullptr);
    }
}

// The comparison comes before the base class handles the notice, because that call may change what
// the pointer holds. A notice from a model other than the bound one leaves the model observers
// alone.
void CProblemDoc::ModelPointer::Notify(const ModelSpace::CModelDoc* model) {
    if (model != nullptr && Get() == model) m_pProblem->ForgetModelObservers();
    ObservingPointer<ModelSpace::CModelDoc>::Notify(model);
}

CProblemDoc::CProblemDoc() : CFloatDoc(false), m_tStamp(CurrentStamp()) {
    SetTypeCode(kTypeProblem);
}

// The order matters: observers are told while the members are still intact, the solver threads are
// joined next, and then the documents are unbound. The final refresh names this document as
// sender, so UpdateAllDocuments skips its own views and reaches the data documents. A scratch
// problem takes no part in the thread stop or the refresh.
CProblemDoc::~CProblemDoc() {
    m_problemObservers.Notify(this);
    // A worker still solving this problem must be gone before its members.
    if (!m_bScratch) ProblemSpace::StopAndJoinSolverThreads(*this);
    UnbindAll();
    if (!m_bScratch) UpdateAllDocuments(this, 0, nullptr);
}

// Must be called before CopyFrom: a scratch problem then takes over names and settings without
// attaching or releasing any open document.
void CProblemDoc::MakeScratch() { m_bScratch = true; }

// ---------------------------------------------------------------------------
// Names

void CProblemDoc::SetFileName(int slot, const char* name) {
    // A slot out of range is ignored without a report. Just the stored name changes here; a
    // document already bound to the slot stays bound, whereas ChangeFile also rebinds.
    if (slot < 0 || slot >= kFileSlotCount) return;
    m_szFile[slot].Assign(name);
}

void CProblemDoc::SetFileName(int slot, std::string_view name) {
    if (slot < 0 || slot >= kFileSlotCount) return;
    m_szFile[slot].Assign(name);
}

void CProblemDoc::SetCircuitFileName(const char* name) { SetFileName(kSlotCircuit, name); }

const PathBuffer& CProblemDoc::GetFileName(int slot) const {
    // The function returns a reference, so a bad slot needs an object that outlives the call.
    static const PathBuffer empty;
    if (slot < 0 || slot >= kFileSlotCount) return empty;
    return m_szFile[slot];
}

// Compares the names as stored, ignoring case, without resolving them to full paths. A relative
// and an absolute name of the same file therefore differ.
bool CProblemDoc::FileNameEquals(int slot, const CProblemDoc& other) const {
    if (slot < 0 || slot >= kFileSlotCount) return false;
    return SameNameNoCase(m_szFile[slot].str(), other.m_szFile[slot].str());
}

void CProblemDoc::AssignFileName(CDocTemplate* docTemplate, const std::string& path, int slot,
                                 const std::string& folder) {
    (void)folder;
    if (slot < 0 || slot >= kFileSlotCount) return;
    // The name is kept absolute (folder, name and the template's extension):
    // a name relative to `folder` would later be resolved against whatever
    // the current folder is then.
    m_szFile[slot] = MergePath(TemplateExtension(docTemplate), path, "pn");
}

// ---------------------------------------------------------------------------
// Bound documents

CDataDoc* CProblemDoc::GetDataDoc(int index) const {
    return (index == 0 || index == 1) ? m_pDataDoc[index] : nullptr;
}

CCircuitDoc* CProblemDoc::GetCircuitDocument() const { return m_pCircuitDoc.Get(); }

// A negative slot asks whether the document is bound anywhere in this problem; a valid slot asks
// about that one alone. Null is turned away first, since it would otherwise match every slot with
// nothing bound.
bool CProblemDoc::IsOwnDocument(int slot, const CDocument* doc) const {
    if (doc == nullptr) return false;
    const CDocument* model = m_pModelDoc.Get();
    const CDocument* circuit = m_pCircuitDoc.Get();
    switch (slot) {
        case kSlotModel:
            return model == doc;
        case kSlotData1:
            return m_pDataDoc[0] == doc;
        case kSlotData2:
            return m_pDataDoc[1] == doc;
        case kSlotCircuit:
            return circuit == doc;
        default:
            if (slot < 0)
                return model == doc || m_pDataDoc[0] == doc || m_pDataDoc[1] == doc ||
                       circuit == doc;
            return false;
    }
}

// Slot -1 stands for the problem's own path. There an empty name asks whether the problem has a
// path at all, while for the file slots an empty name never matches. The own path is compared as a
// path first and then as plain text.
bool CProblemDoc::ReferencesFile(const char* name, int slot) const {
    if (name == nullptr) return false;
    const std::string_view text(name);
    if (slot == -1) {
        if (text.empty()) return !GetPathName().empty();
        return SameDocumentPath(std::string(text), GetPathName()) ||
               SameNameNoCase(text, GetPathName());
    }
    if (slot < 0 || slot >= kFileSlotCount || text.empty()) return false;
    // A circuit name can stay stored after the kind has changed to one without a circuit; it must
    // not count as a reference then.
    if (slot == kSlotCircuit && !CanHaveCircuitKind(m_nKind)) return false;
    return SameNameNoCase(text, m_szFile[slot].str());
}

// ---------------------------------------------------------------------------
// Settings

void CProblemDoc::SetKind(std::int32_t kind) {
    // A kind outside 0-8 would index the kind tables out of range.
    if (kind < 0 || kind >= kProblemKindCount) return;
    // The flag is set before the IsModified test below, so that a change of kind on an unmodified
    // problem still gets its data files renamed and rebound.
    if (kind != m_nKind) SetModifiedFlag(true);
    m_nKind = kind;
    if (IsModified() && !m_bScratch) {
        const std::string ext = TemplateExtension(AppServices::Instance().GetDataTemplate(kind));
        for (int slot = kSlotData1; slot <= kSlotData2; ++slot) {
            if (m_szFile[slot].empty()) continue;
            // The folder and name stay and the extension becomes that of the new kind's template.
            // With the filter "*.abc", "plate.old" turns into "plate.abc". BindDataDocument is
            // given just the slot, so the new name has to be stored before it runs.
            m_szFile[slot] = MergePath(ext, m_szFile[slot].str(), "pn");
            ReleaseDataDocument(slot, true);
            BindDataDocument(slot, false);
        }
    }
    if (CCircuitDoc* circuit = m_pCircuitDoc.Get()) circuit->SetCurrentProblem(this);
    CheckConsistency();
    UpdateAllViews(nullptr);
}

// Returns false for a bad slot, or when the file neither exists nor can be created; the problem is
// then unchanged. Blanks and tabs around the name are dropped, and a name made of nothing else
// clears the slot.
bool CProblemDoc::ChangeFile(int slot, const std::string& name) {
    if (slot < 0 || slot >= kFileSlotCount) return false;
    const std::size_t first = name.find_first_not_of(" \t");
    const std::size_t last = name.find_last_not_of(" \t");
    const std::string trimmed =
        first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    PathBuffer target;
    if (!trimmed.empty()) {
        CDocTemplate* docTemplate = nullptr;
        auto& services = AppServices::Instance();
        // The template of a data slot depends on the problem kind, that of the other slots on the
        // slot number alone.
        if (slot == kSlotData1 || slot == kSlotData2)
            docTemplate = services.GetDataTemplate(m_nKind);
        else
            docTemplate = services.GetLinkTemplate(slot);
        // Names from clients may come in the stored (Windows) form.
        target = MergePath(ToNativePath(trimmed), TemplateExtension(docTemplate), "e");
        // Relative names are resolved against the problem's own path, so this step waits until the
        // problem has one.
        if (!GetPathName().empty()) MakeAbsolutePath(target, GetPathName());
        // An existing file is stored under the path the search returns, which may be spelled
        // differently from the name typed in. CanCreateFile reports failure with a nonzero value.
        const std::string existing = FindExistingPath(target.str());
        if (!existing.empty()) {
            target.Assign(existing);
        } else if (CanCreateFile(target.str()) != 0) {
            return false;
        }
    }
    // The new name goes into a scratch copy because CopyFrom finds its work by comparing old and
    // new names. Writing it straight into this document would make both equal, and the old file's
    // document would stay bound.
    CProblemDoc scratch;
    scratch.MakeScratch();
    scratch.CopyFrom(*this);
    scratch.m_szFile[slot] = target;
    CopyFrom(scratch);
    SetModifiedFlag(true);
    CheckConsistency();
    UpdateAllViews(nullptr);
    return true;
}

void CProblemDoc::CopySettingsFrom(const CProblemDoc& other) {
    m_tStamp = other.m_tStamp;
    m_nKind = other.m_nKind;
    m_nClass = other.m_nClass;
    m_nPrecision = other.m_nPrecision;
    m_nFlags = other.m_nFlags;
    m_nLengthUnit = other.m_nLengthUnit;
    // The count is forced into the range of the link array, since CopyFrom uses it as the bound of
    // its copy loop. A count of -1 becomes 0.
    m_nLinks = std::clamp(other.m_nLinks, 0, kMaxLinks);
    m_fFrequency = other.m_fFrequency;
    m_fDepth = other.m_fDepth;
    if (!other.GetPathName().empty()) {
        CDocument::SetPathName(other.GetPathName(), false);
    } else {
        ClearPathName();
    }
    // Set after the path, so that the source's title stands even if setting the path changes the
    // title.
    CDocument::SetTitle(other.GetTitle());
}

// Takes over settings, names, links and times. A scratch target gets the values alone; otherwise
// each slot whose name differs is first released from its old document and then bound to the new
// one. Copying a problem onto itself does nothing.
void CProblemDoc::CopyFrom(const CProblemDoc& other) {
    if (&other == this) return;
    CopySettingsFrom(other);
    if (!m_bScratch) {
        auto& services = AppServices::Instance();
        // The names must be compared before the loop further down overwrites them. The old model
        // is detached and every open model drops this problem as its command target; the new one
        // is attached just when it is already open, and nothing is loaded from disk here.
        if (!SameNameNoCase(m_szFile[kSlotModel].str(), other.m_szFile[kSlotModel].str())) {
            DetachModel();
            if (CDocTemplate* t = services.m_pModelTemplate) {
                for (CDocument* d : t->GetDocuments())
                    if (auto* model = dynamic_cast<ModelSpace::CModelDoc*>(d))
                        model->ReleaseCommandTarget(this);
            }
            m_szFile[kSlotModel] = other.m_szFile[kSlotModel];
            if (ModelSpace::CModelDoc* model = FindOpenModel(m_szFile[kSlotModel].str())) {
                AttachModel(model, true);
                services.SetLoadingDocument(this);
            }
        }
        for (int slot = kSlotData1; slot <= kSlotData2; ++slot) {
            if (SameNameNoCase(m_szFile[slot].str(), other.m_szFile[slot].str())) continue;
            // Released while the slot still holds the old name, and bound once it holds the new
            // one.
            ReleaseDataDocument(slot, true);
            m_szFile[slot] = other.m_szFile[slot];
            BindDataDocument(slot, false);
        }
        // Follows the same steps as the model: detach, clear this problem from all open circuits,
        // store the name, attach if the circuit is open.
        if (!SameNameNoCase(m_szFile[kSlotCircuit].str(), other.m_szFile[kSlotCircuit].str())) {
            DetachCircuit();
            if (CDocTemplate* t = services.m_pCircuitTemplate) {
                for (CDocument* d : t->GetDocuments())
                    if (auto* circuit = dynamic_cast<CCircuitDoc*>(d))
                        circuit->ClearCurrentProblem(this);
            }
            m_szFile[kSlotCircuit] = other.m_szFile[kSlotCircuit];
            if (CCircuitDoc* circuit = FindOpenCircuit(m_szFile[kSlotCircuit].str()))
                AttachCircuit(circuit);
        }
    }
    // For a scratch target this is the sole copy of the names. For others it picks up names that
    // differ just in case, which the comparisons above treat as equal and leave alone.
    for (int slot = 0; slot < kFileSlotCount; ++slot) m_szFile[slot] = other.m_szFile[slot];
    // CopySettingsFrom has already set and clamped the count. Entries beyond it keep their old
    // contents, so readers must stop at m_nLinks.
    for (int i = 0; i < m_nLinks; ++i) {
        m_Links[i].m_nTag = other.m_Links[i].m_nTag;
        m_Links[i].m_szFile = other.m_Links[i].m_szFile;
        m_Links[i].m_nSourceKind = other.m_Links[i].m_nSourceKind;
        m_Links[i].m_fTime = other.m_Links[i].m_fTime;
    }
    m_bSavingCopy = other.m_bSavingCopy;
    m_OutputTimes = other.m_OutputTimes;
    m_StepTimes = other.m_StepTimes;
}

// Compares what bears on a solution and leaves out the polar flag, the length unit, the title and
// the stamp. The depth counts just for class 0 with a circuit, and the time records just for a
// transient problem. Floating-point values must match exactly.
bool CProblemDoc::SameSolutionSettings(const CProblemDoc& other) const {
    if (m_nKind != other.m_nKind || m_nClass != other.m_nClass ||
        m_nPrecision != other.m_nPrecision || m_nLinks != other.m_nLinks ||
        m_fFrequency != other.m_fFrequency ||
        (m_nFlags & ~kProblemPolar) != (other.m_nFlags & ~kProblemPolar)) {
        return false;
    }
    if (HasCircuit() && m_nClass == 0 && m_fDepth != other.m_fDepth) return false;
    if (IsTransient() &&
        (m_OutputTimes.Differs(other.m_OutputTimes) || m_StepTimes.Differs(other.m_StepTimes)))
        return false;
    return true;
}

// Circuit names are compared only if this problem's kind can have a circuit, so a leftover name
// makes no difference. The loop relies on the model and data slots being numbered in sequence.
bool CProblemDoc::SameFiles(const CProblemDoc& other) const {
    for (int slot = kSlotModel; slot <= kSlotData2; ++slot)
        if (!FileNameEquals(slot, other)) return false;
    if (CanHaveCircuitKind(m_nKind) && !FileNameEquals(kSlotCircuit, other)) return false;
    return true;
}

// Links are compared by position: the same two links in reverse order count as different.
bool CProblemDoc::SameLinks(const CProblemDoc& other) const {
    if (m_nLinks != other.m_nLinks) return false;
    for (int i = 0; i < std::clamp(m_nLinks, 0, kMaxLinks); ++i) {
        const ProblemLink& a = m_Links[i];
        const ProblemLink& b = other.m_Links[i];
        if (a.m_nTag != b.m_nTag || a.m_nSourceKind != b.m_nSourceKind || a.m_fTime != b.m_fTime ||
            !SameNameNoCase(a.m_szFile.str(), b.m_szFile.str()))
            return false;
    }
    return true;
}

// The settings come first, which ensures that both kinds are equal before SameFiles decides from
// one of them whether the circuit matters.
bool CProblemDoc::SameAs(const CProblemDoc& other) const {
    return SameSolutionSettings(other) && SameFiles(other) && SameLinks(other);
}

// Stricter in places than SameSolutionSettings: it takes the whole flag word with the polar bit,
// the length unit, the depth of class 0 even without a circuit, and the time records for every
// kind. It does not look at kind, precision or frequency.
bool CProblemDoc::SameSettings(const CProblemDoc& other) const {
    if (m_nFlags != other.m_nFlags || m_nLengthUnit != other.m_nLengthUnit) return false;
    if (m_nClass == 0 && m_fDepth != other.m_fDepth) return false;
    return !m_OutputTimes.Differs(other.m_OutputTimes) && !m_StepTimes.Differs(other.m_StepTimes);
}

void CProblemDoc::StampTime() { m_tStamp = CurrentStamp(); }

void CProblemDoc::SetOptionFlag(bool on) {
    if (on)
        m_nFlags |= kProblemOptionFlag;
    else
        m_nFlags &= ~kProblemOptionFlag;
}

CProblemDoc::ModelSettings CProblemDoc::GetModelSettings() const {
    return ModelSettings{m_nClass, m_nLengthUnit, (m_nFlags & kProblemPolar) != 0};
}

std::string CProblemDoc::GetDescription() const {
    // The kind names are lines of one text resource, picked by the kind number. The nonlinear
    // wording follows the flag as CheckConsistency last left it.
    const std::string kindName = GetTextLine(LoadResString(kStrProblemKindNames), m_nKind);
    const unsigned id =
        (m_nFlags & kProblemNonlinear) ? kStrDescriptionNonlinear : kStrDescriptionLinear;
    return FormatResString(id, {GetTitle(), kindName});
}

// The return value is true when there are no nodes, not when the call succeeds. A header total of
// 250 gives count 250 and false; a negative total, no model name or an unreadable file gives 0 and
// true.
bool CProblemDoc::GetNodeCount(std::int32_t& count) {
    count = 0;
    // A modified model in memory is ahead of its file, so its own count is used. In all other
    // cases the header on disk is read.
    if (auto* model = dynamic_cast<ModelSpace::CModelDocImpl*>(m_pModelDoc.Get());
        model != nullptr && model->IsModified()) {
        count = model->meshNodeCount;
        return count == 0;
    }
    if (m_szFile[kSlotModel].empty()) return true;
    try {
        CFile file(FullFilePath(kSlotModel), CFile::modeRead | CFile::shareDenyWrite);
        ModelSpace::ModelFileHeader header;
        header.Read(file);
        count = std::max(header.meshNodeTotal, 0);
    } catch (const std::exception&) {
        count = 0;
    }
    return count == 0;
}

// ---------------------------------------------------------------------------
// Consistency and labels

namespace {

// Sixteen characters of a label name and a closing zero.
constexpr unsigned kNameRecordSize = 17;
constexpr unsigned kNameChunkSize = 2048;

// A linear search that respects case and looks at no more than 16 characters.
bool PoolHoldsName(MemPool& pool, const char* name) {
    MemPool::Iterator it;
    for (void* p = it.First(pool); p != nullptr; p = it.Next())
        if (std::strncmp(static_cast<const char*>(p), name, 16) == 0) return true;
    return false;
}

// Longer names are cut: "abcdefghijklmnopqrst" is kept as "abcdefghijklmnop", so names alike in
// their first 16 characters become the same. The zeroed record provides the terminator. A caller
// that passes the target pool as the exclude pool gets each name once.
void AppendName(MemPool& pool, std::string_view name, MemPool* exclude) {
    char record[kNameRecordSize] = {};
    std::memcpy(record, name.data(), std::min<std::size_t>(name.size(), 16));
    if (exclude != nullptr && PoolHoldsName(*exclude, record)) return;
    std::memcpy(pool.Allocate(), record, kNameRecordSize);
}

// Whether a heat-transfer edge label radiates: the radiation term depends
// on the temperature, so only the nonlinear family solves it. A damaged body
// counts as none: the solve reports it.
bool Radiates(int kind, const DataEditor::Item* record) {
    if (record == nullptr) return false;
    try {
        return DecodeScalarEdge(kind, *record).radiation;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Gathers the names of the labels the model uses for one kind, from the open model if there is
// one, else from the model file. If reading the file fails midway, the names found so far stay in
// the pool.
void CProblemDoc::CollectLabelNames(MemPool& pool, int kind, MemPool* exclude) {
    if (kind < 0 || kind > 2) return;
    if (ModelSpace::CModelDoc* model = m_pModelDoc.Get()) {
        auto it = model->CreateLabelIterator(kind);
        while (it && it->HasCurrent()) {
            const char* name = it->Next();
            if (name != nullptr)
                AppendName(pool, std::string_view(name, strnlen(name, 16)), exclude);
        }
        return;
    }
    if (m_szFile[kSlotModel].empty()) return;
    try {
        CFile file(FullFilePath(kSlotModel), CFile::modeRead | CFile::shareDenyWrite);
        ModelSpace::ModelFileHeader header;
        header.Read(file);
        if (header.labelCount <= 0) return;
        file.Seek(header.labelOffset, CFile::begin);
        for (std::int32_t i = 0; i < header.labelCount; ++i) {
            ModelSpace::ModelFileLabelRecord record;
            record.Read(file);
            // The usage word has one bit per kind. A value of 3 has bits 0 and 1 set, so the label
            // is listed for kinds 0 and 1 but not for 2.
            if (record.usage & (1u << kind)) AppendName(pool, record.name, exclude);
        }
    } catch (const std::exception&) {
        // A model file that cannot be read ends the walk.
    }
}

// With a given data document just that one is read; otherwise both bound ones are, and a name
// present in both appears twice in the pool.
void CProblemDoc::CollectLabelRecords(int kind, MemPool& pool, CDataDoc* dataDoc) {
    if (kind < 0 || kind > 2) return;
    for (int i = 0; i < 2; ++i) {
        CDataDoc* doc = dataDoc != nullptr ? dataDoc : m_pDataDoc[i];
        if (doc != nullptr) {
            if (const LabelList* list = doc->GetLabelList(kind))
                for (const DataEditor::Item& record : *list) AppendName(pool, record.name, nullptr);
        }
        // A given document would be read a second time without this exit.
        if (dataDoc != nullptr) break;
    }
}

// Goes through a pool, so these names are limited to 16 characters as well. They are added after
// whatever the queue already holds.
void CProblemDoc::CollectLabelRecordsDeque(int kind, std::vector<std::string>& queue,
                                           CDataDoc* dataDoc) {
    MemPool pool(kNameRecordSize, kNameChunkSize);
    CollectLabelRecords(kind, pool, dataDoc);
    MemPool::Iterator it;
    for (void* p = it.First(pool); p != nullptr; p = it.Next())
        queue.emplace_back(static_cast<const char*>(p), strnlen(static_cast<const char*>(p), 16));
}

// The derived bits are cleared and built up again, so a link, circuit or curve that has gone
// leaves no flag behind. Views are refreshed only if the result differs from the old flags, which
// spares callers that run this after every change.
void CProblemDoc::CheckConsistency() {
    const std::int32_t old = m_nFlags;
    m_nFlags &= ~kProblemDerivedFlags;
    if (m_nLinks != 0) m_nFlags |= kProblemHasLinks;
    if (HasCircuit()) m_nFlags |= kProblemHasCircuit;
    if (m_nKind == 1 || m_nKind == 2 || m_nKind == 3 || m_nKind == 7) {
        const bool heat = m_nKind == 2 || m_nKind == 3;
        auto nonlinearIn = [this, heat](MemPool& names, int list) {
            MemPool::Iterator it;
            for (void* p = it.First(names); p != nullptr; p = it.Next()) {
                const char* raw = static_cast<const char*>(p);
                const std::string_view name(raw, strnlen(raw, 16));
                const DataEditor::Item* record = nullptr;
                // The first data document takes precedence. If it has the label with a constant
                // value, a curve under the same name in the second is not considered.
                if (m_pDataDoc[0] != nullptr) record = m_pDataDoc[0]->FindLabel(name, list);
                if (record == nullptr && m_pDataDoc[1] != nullptr)
                    record = m_pDataDoc[1]->FindLabel(name, list);
                // A curve-valued property (or one that keeps its curve).
                if (record != nullptr && AnyItemHoldsCurve(record->body)) return true;
                if (heat && list == CDataDoc::kEdgeList && Radiates(m_nKind, record)) return true;
            }
            return false;
        };
        MemPool areas(kNameRecordSize, kNameChunkSize);
        MemPool edges(kNameRecordSize, kNameChunkSize);
        // The walk starts from labels in the model, so a curve in a data label that the model does
        // not use leaves the problem linear. Kind 0 names are looked up in the area list, kind 1
        // names in the edge list.
        CollectLabelNames(areas, 0);
        CollectLabelNames(edges, 1);
        bool nonlinear = nonlinearIn(areas, CDataDoc::kAreaList);
        if (!nonlinear && heat) nonlinear = nonlinearIn(edges, CDataDoc::kEdgeList);
        if (nonlinear) m_nFlags |= kProblemNonlinear;
    }
    if (m_nFlags != old) UpdateAllViews(nullptr);
}

// Refreshes this problem's views, unless it is the sender, and the tree views of all open data
// documents of its kind, bound or not. A null label reaches the data documents as an empty name.
void CProblemDoc::UpdateAllDocuments(const void* sender, std::intptr_t hint,
                                     const ModelSpace::TypedLabel* label) {
    if (sender != this) UpdateAllViews(nullptr, hint, const_cast<ModelSpace::TypedLabel*>(label));
    const std::string_view name =
        label != nullptr ? std::string_view(label->name, strnlen(label->name, 16)) : "";
    for (CDataDoc* doc : OpenDataDocumentsOfKind(m_nKind))
        doc->UpdateTreeViews(nullptr, hint, name);
}

// Without an installed hook the selection is silently dropped.
void CProblemDoc::SelectLabelInViews(const ModelSpace::TypedLabel& label) {
    if (auto& hook = AppServices::Instance().selectLabelInViews) hook(*this, label);
}

// ---------------------------------------------------------------------------
// Commands

std::string CProblemDoc::UpdateSolveMenuText(const std::string& itemText) const {
    // The shortcut after the tab stays last.
    const std::size_t tab = itemText.find('\t');
    const std::string shortcut = tab == std::string::npos ? std::string() : itemText.substr(tab);
    const std::string text = itemText.substr(0, tab);
    // Cutting at the first ": " removes a title added by an earlier update, so titles do not pile
    // up. With the title "plate", "Solve: old" plus a tab and F9 splits at tab 10 and colon 5 and
    // becomes "Solve: plate" plus the same tab and F9.
    const std::size_t colon = text.find(": ");
    const std::string item = colon == std::string::npos ? text : text.substr(0, colon);
    return item + ": " + GetTitle() + shortcut;
}

// A non-null ui makes this a query for the state of the menu item; null runs the command. Ids that
// OnCmdMsg does not know go on to the base class.
bool CProblemDoc::OnDocumentCommand(unsigned id, DocumentCommandUI* ui) {
    if (OnCmdMsg(id, ui != nullptr ? kProblemCommandUpdate : kProblemCommandRun, ui, nullptr))
        return true;
    return CFloatDoc::OnDocumentCommand(id, ui);
}

// Returning true means that the id belongs to this document, even if the item was disabled or no
// hook was there to act. Any code other than the update code runs the command.
bool CProblemDoc::OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo) {
    (void)handlerInfo;
    const bool update = code == kProblemCommandUpdate;
    auto* ui = static_cast<ProblemCommandUI*>(extra);
    // Has no effect in a run call, where extra may be null.
    auto setEnabled = [&](bool enabled) {
        if (update && ui != nullptr) ui->enabled = enabled;
    };
    auto runHook = [&] {
        if (auto& hook = AppServices::Instance().runCommand) hook(*this, id);
    };
    switch (id) {
        case kCmdAnalyzeResults:
            // Offered only where this build has a window for the results.
            if (update)
                setEnabled(ProblemSpace::CanShowResults(*this));
            else
                runHook();
            return true;
        case kCmdBatchSolve:
        case kCmdProperties:
        case kCmdSendMail:
            if (update)
                setEnabled(true);
            else
                runHook();
            return true;
        case kCmdSolve:
            if (update) {
                // The item is greyed while a solve is in progress. The flag is read atomically, as
                // solver threads work beside the user interface.
                setEnabled(!m_bSolving.load());
                if (ui != nullptr) {
                    ui->text = UpdateSolveMenuText(ui->text);
                    ui->textChanged = true;
                }
            } else {
                runHook();
            }
            return true;
        case kCmdSolveAdaptive:
            if (update)
                setEnabled(true);
            else
                runHook();
            return true;
        case kCmdOpenFirst:
        case kCmdOpenModel:
        case kCmdOpenFirst + 2:
        case kCmdOpenFirst + 3:
            if (update)
                setEnabled(true);
            else if (id == kCmdOpenModel)
                OpenReferencedDocument(false, kSlotModel);
            return true;
        case kCmdOpenCircuit:
            // The circuit is tested in the run branch too, so a command sent without a previous
            // menu update does nothing when there is none.
            if (update)
                setEnabled(HasCircuit());
            else if (HasCircuit())
                OpenReferencedDocument(false, kSlotCircuit);
            return true;
        case kCmdSaveWithDependents:
            if (update) {
                setEnabled(true);
            } else {
                // Dependents go first, so that any change their saving makes to the problem is
                // still written by DoFileSave.
                SaveDependents(false);
                DoFileSave();
            }
            return true;
        case kCmdSaveProblem:
            if (update)
                setEnabled(true);
            else
                DoFileSave();
            return true;
        // False lets OnDocumentCommand offer the id to CFloatDoc.
        default:
            return false;
    }
}

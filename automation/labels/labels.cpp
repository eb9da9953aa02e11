/*
 * Serves labels and label collections to automation clients by looking up the document's lists
 * again on each call instead of trusting stored state. A collection is bound once to a data
 * document or a problem; count, item access and enumeration then build a short-lived iterator,
 * which takes a snapshot of records or names and turns entries into label objects. A label keeps a
 * record's address but uses it only after finding that address in the document's list. Methods
 * that need the document first call Live, then do their work inside Guarded. Changes to the
 * document are followed by a view update for the list and name concerned.
 */
#include "automation/labels/labels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "automation/automation_errors.h"
#include "automation/document_objects.h"
#include "automation/labels/label_contents.h"
#include "base/mem_pool.h"
#include "platform/text_encoding.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"

namespace Automation {

namespace {

const IID& LabelIid() { return Corvane::Label::kIid; }
const IID& LabelsIid() { return Corvane::Labels::kIid; }

// Compares against fixed ASCII characters, so the result depends on no locale, and the bytes of a
// multi-byte UTF-8 character, which are 0x80 or above, never match.
bool LabelsIsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The pool record of a name: 17 bytes, zero-padded.
constexpr unsigned kLabelsNameSlot = 17;
constexpr unsigned kLabelsNameChunk = 2048;

// The scan stops after 16 bytes, so a name that fills its slot up to the last byte is still read
// within the record.
std::string LabelsPoolName(const void* slot) {
    const char* raw = static_cast<const char*>(slot);
    return std::string(raw, strnlen(raw, kLabelsNameSlot - 1));
}

// The slot is zeroed and at most 16 bytes are copied in, so byte 17 stays zero: a 20-byte name
// keeps its first 16 bytes. All 17 bytes are then copied, which leaves nothing in the pool record
// undefined.
void LabelsPoolAppend(MemPool& pool, const std::string& name) {
    char slot[kLabelsNameSlot] = {};
    std::memcpy(slot, name.data(), std::min<std::size_t>(name.size(), kLabelsNameSlot - 1));
    std::memcpy(pool.Allocate(), slot, kLabelsNameSlot);
}

// Without a problem the summary stays as Init(0) leaves it, so callers may pass null.
ProblemSummary LabelsSummaryOf(CProblemDoc* problem) {
    ProblemSummary summary;
    summary.Init(0);
    if (problem != nullptr) summary.Assign(problem);
    return summary;
}

// The records of one list of a data document, in list order.
class CoLabelsDataIterator : public ModelSpace::ICVIteratorT<CoLabelObject> {
  public:
    // Reset runs during construction and takes the first snapshot, so the iterator is ready to use
    // at once.
    CoLabelsDataIterator(CDataDoc* doc, int list) : m_doc(doc), m_list(list) { Reset(); }
    // Tells only whether snapshot entries remain. Next can still return null after a true answer
    // if those remaining records have left the list, so its result has to be tested.
    bool HasCurrent() const override { return m_at < m_records.size(); }
    CoLabelObject* Next() override {
        // Records removed since the walk began are passed over.
        while (m_at < m_records.size()) {
            DataEditor::Item* record = m_records[m_at++];
            // This test must come before record->name is read: the pointer comes from the
            // snapshot, and a removed record may no longer exist.
            if (!StillListed(record)) continue;
            auto* label = new CoLabelObject();
            label->Set(m_doc.Get(), m_list, record, record->name, ProblemSummary{});
            return label;
        }
        return nullptr;
    }
    // The entry at `index` of the walk's start, made alone.
    CoLabelObject* MakeAt(std::size_t index) {
        // The index is zero-based. One past the end makes Next return null, and a record that is
        // gone makes it go on to the following one.
        m_at = index;
        return Next();
    }
    // Takes a new snapshot as well as rewinding, so records added since the last one are included.
    // The stamp is stored with the pointers because StillListed uses it to tell whether they can
    // be used without a search.
    void Reset() override {
        m_records.clear();
        m_at = 0;
        m_seenList = m_doc ? m_doc->GetLabelList(m_list) : nullptr;
        m_seenStamp = m_seenList != nullptr ? m_seenList->Stamp() : 0;
        if (m_seenList != nullptr)
            for (DataEditor::Item& record : *m_seenList) m_records.push_back(&record);
    }

  private:
    bool StillListed(const DataEditor::Item* record) const {
        // The list is fetched again through the observed document, so a document that has gone
        // gives null here and m_seenList is compared but not followed.
        DataEditor::ItemList* list = m_doc ? m_doc->GetLabelList(m_list) : nullptr;
        if (list == nullptr) return false;
        // Nothing has left the list since the walk began: every record taken
        // then is there still, and no search is needed (a walk stays linear
        // in the records).
        if (list == m_seenList && list->Stamp() == m_seenStamp) return true;
        // Only addresses are compared; the record itself is not read, since it may already be
        // destroyed.
        for (const DataEditor::Item& each : *list)
            if (&each == record) return true;
        return false;
    }

    ObservingPointer<CDataDoc> m_doc;
    int m_list;
    std::vector<DataEditor::Item*> m_records;
    std::size_t m_at = 0;
    // The list the records were taken from and its stamp then.
    DataEditor::ItemList* m_seenList = nullptr;
    std::uint64_t m_seenStamp = 0;
};

// The labels a problem uses: model names, then the records of its own and
// of its library data document; the names are taken once, when made.
class CoLabelsProblemIterator : public ModelSpace::ICVIteratorT<CoLabelObject> {
  public:
    CoLabelsProblemIterator(CProblemDoc* problem, int list)
        : m_problem(problem), m_list(list), m_pool(kLabelsNameSlot, kLabelsNameChunk) {
        // With no problem the name list stays empty, so the size is 0 and Next returns null.
        if (problem == nullptr) return;
        // The model's names enter the pool first and record names are appended after them. This
        // order decides the positions clients see, so it must not be changed.
        problem->CollectLabelNames(m_pool, list);
        // The names in the pool, kept beside it so that each record's name is
        // looked up once instead of searched for in the whole pool.
        std::unordered_set<std::string> pooled;
        {
            MemPool::Iterator it;
            for (void* p = it.First(m_pool); p != nullptr; p = it.Next())
                pooled.insert(LabelsPoolName(p));
        }
        // The problem's own document comes before the library, and each appended name also goes
        // into the set. A name found in both documents is therefore listed once, at the place the
        // own document gives it.
        for (CDataDoc* doc : {problem->GetDataDoc1(), problem->GetDataDoc2()}) {
            DataEditor::ItemList* records = doc ? doc->GetLabelList(list) : nullptr;
            if (records == nullptr) continue;
            for (const DataEditor::Item& record : *records) {
                if (pooled.count(record.name) != 0) continue;
                LabelsPoolAppend(m_pool, record.name);
                // As the pool keeps it: cut to its slot, and at a zero byte.
                pooled.insert(std::string(
                    record.name.c_str(),
                    strnlen(record.name.c_str(),
                            std::min<std::size_t>(record.name.size(), kLabelsNameSlot - 1))));
            }
        }
        // Walks the finished pool a second time to copy the names into a vector, which gives Size
        // and MakeAt direct access by index.
        MemPool::Iterator it;
        for (void* p = it.First(m_pool); p != nullptr; p = it.Next())
            m_names.push_back(LabelsPoolName(p));
    }
    std::size_t Size() const { return m_names.size(); }
    // The name at `index` made into its label alone.
    CoLabelObject* MakeAt(std::size_t index) {
        m_at = index;
        return Next();
    }
    bool HasCurrent() const override { return m_at < m_names.size(); }
    CoLabelObject* Next() override {
        if (m_at >= m_names.size()) return nullptr;
        const std::string& name = m_names[m_at++];
        auto* label = new CoLabelObject();
        // Documents and records are looked up now, not when the names were collected, so a record
        // added in between is found. If the problem has gone, both documents are null and the
        // label carries a name only.
        CProblemDoc* problem = m_problem.Get();
        CDataDoc* own = problem ? problem->GetDataDoc1() : nullptr;
        CDataDoc* library = problem ? problem->GetDataDoc2() : nullptr;
        // The first match wins, so a record of the problem's own document hides a library record
        // with the same name.
        for (CDataDoc* doc : {own, library}) {
            if (doc == nullptr) continue;
            if (DataEditor::Item* record = doc->FindLabel(name, m_list)) {
                label->Set(doc, m_list, record, name, LabelsSummaryOf(problem));
                return label;
            }
        }
        // Neither document defines the name. The label is tied to the problem's own document, so a
        // later put of its content creates the record there and not in the library.
        label->Set(own, m_list, nullptr, name, ProblemSummary{});
        return label;
    }
    // Only rewinds. The names stay as collected at construction, whereas the data document
    // iterator takes a new snapshot.
    void Reset() override { m_at = 0; }

  private:
    ObservingPointer<CProblemDoc> m_problem;
    int m_list;
    MemPool m_pool;
    std::vector<std::string> m_names;
    std::size_t m_at = 0;
};

}  // namespace

// Trimming comes before cutting, so leading blanks do not use up the 16 bytes. Text made only of
// blanks gives an empty string, which put_Name answers with S_FALSE. A two-byte character that
// starts at byte 16 is dropped whole, leaving 15 bytes.
std::string LabelNameOf(const std::string& text) {
    std::string_view view(text);
    while (!view.empty() && LabelsIsBlank(view.front())) view.remove_prefix(1);
    while (!view.empty() && LabelsIsBlank(view.back())) view.remove_suffix(1);
    return CutUtf8AtBoundary(view, kLabelNameBytes);
}

// ---------------------------------------------------------------------------
// CoLabel.

void CoLabel::Set(CDataDoc* doc, int list, DataEditor::Item* record, const std::string& ownName,
                  const ProblemSummary& summary) {
    m_doc = doc;
    // The observing pointer becomes null when the document goes. This flag lets Live tell that
    // case from a label that never had a document.
    m_hadDoc = doc != nullptr;
    m_list = list;
    m_record = record;
    m_ownName = CutUtf8AtBoundary(ownName, kLabelNameBytes);
    m_summary = summary;
}

// Searches the list for the stored address on every call and reads the record only through a
// match. The cost is linear in the list, so methods fetch the record once and keep it in a local
// variable.
DataEditor::Item* CoLabel::GetRecord() const {
    if (m_record == nullptr || !m_doc) return nullptr;
    DataEditor::ItemList* list = m_doc->GetLabelList(m_list);
    if (list == nullptr) return nullptr;
    for (DataEditor::Item& each : *list)
        if (&each == m_record) return m_record;
    return nullptr;
}

std::string CoLabel::GetName() const {
    const DataEditor::Item* record = GetRecord();
    return record != nullptr ? record->name : m_ownName;
}

// A label that never had a document or a record passes this test. Callers therefore still have to
// handle a null document or record after S_OK, which they mostly answer with S_FALSE.
HRESULT CoLabel::Live() const {
    if ((m_hadDoc && !m_doc) || (m_record != nullptr && GetRecord() == nullptr))
        return ReportErrorId(LabelIid(), kIdsDocumentClosed);
    return S_OK;
}

HRESULT CoLabel::get_Application(Corvane::IApplication** value) {
    return GetApplicationObject(value);
}

HRESULT CoLabel::get_Content(IDispatch** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (const HRESULT hr = Live(); hr != S_OK) return hr;
    return Guarded(LabelIid(), [&]() -> HRESULT {
        // A label of a problem without a data document has no problem kind
        // to take its content from.
        if (!m_doc) return S_FALSE;
        return MakeLabelContent(m_doc->GetProblemKind(), m_list, GetRecord(), m_summary, value);
    });
}

HRESULT CoLabel::put_Content(IDispatch* content) {
    if (const HRESULT hr = Live(); hr != S_OK) return hr;
    return Guarded(LabelIid(), [&]() -> HRESULT {
        CDataDoc* doc = m_doc.Get();
        if (doc == nullptr) return S_FALSE;
        if (content == nullptr) return ReportErrorId(LabelIid(), kIdsNotThisContent);
        LabelBody body;
        // Everything is read and checked before the record is touched.
        if (const HRESULT hr =
                ReadLabelContent(doc->GetProblemKind(), m_list, content, m_summary, &body);
            hr != S_OK)
            return hr;
        // Looked up only after the content has been read, so the pointer used below is fresh. Null
        // here means the label never had a record, because Live has already refused one whose
        // record is gone.
        DataEditor::Item* record = GetRecord();
        if (record == nullptr) {
            DataEditor::ItemList* list = doc->GetLabelList(m_list);
            if (list == nullptr) return S_FALSE;
            // The name may have been given to a record since this label was
            // listed: that record is the label's now.
            record = list->FindByName(m_ownName);
            if (record == nullptr) record = &list->Add(m_ownName, LabelBody{});
            // From here on the label follows this record: a rename shows in its name, and removing
            // the record makes Live fail.
            m_record = record;
        }
        // Properties put back as they were keep the record's own bytes.
        if (!SameLabelContent(doc->GetProblemKind(), m_list, record->body, body))
            record->body.swap(body);
        // Reached also when the body was left alone, so putting back equal content still updates
        // the views and marks the document modified.
        doc->UpdateAllViewsWithProblems(nullptr, m_list, record->name);
        doc->SetModifiedFlag(true);
        return S_OK;
    });
}

HRESULT CoLabel::get_Kind(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = 0;
    if (const HRESULT hr = Live(); hr != S_OK) return hr;
    // The kind is 3 minus the list index: list 2 gives 1 (vertex), list 1 gives 2 (edge) and list
    // 0 gives 3 (block).
    const DataEditor::Item* record = GetRecord();
    *value = 3 - (record != nullptr ? record->list : m_list);
    return S_OK;
}

HRESULT CoLabel::get_DataDoc(Corvane::IDataDoc** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (const HRESULT hr = Live(); hr != S_OK) return hr;
    return Guarded(LabelIid(), [&]() -> HRESULT {
        if (!m_doc) return S_FALSE;
        return GetDocumentObject(*m_doc.Get(), value);
    });
}

HRESULT CoLabel::get_Name(BSTR* value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (const HRESULT hr = Live(); hr != S_OK) return hr;
    return Guarded(LabelIid(), [&]() -> HRESULT {
        *value = BstrFromUtf8(GetName());
        return *value != nullptr ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT CoLabel::put_Name(BSTR value) {
    if (const HRESULT hr = Live(); hr != S_OK) return hr;
    return Guarded(LabelIid(), [&]() -> HRESULT {
        DataEditor::Item* record = GetRecord();
        CDataDoc* doc = m_doc.Get();
        // A label that has only a name cannot be renamed, because there is no record to carry the
        // new name.
        if (record == nullptr || doc == nullptr) return S_FALSE;
        const std::string name = LabelNameOf(Utf8FromBstr(value));
        if (name.empty()) return S_FALSE;
        // Must come before the search for a taken name. Otherwise the label would find its own
        // record and report its unchanged name as belonging to another.
        if (name == record->name) return S_OK;
        DataEditor::ItemList* list = doc->GetLabelList(m_list);
        if (list == nullptr) return S_FALSE;
        if (list->FindByName(name) != nullptr) return ReportErrorId(LabelIid(), kIdsLabelNameTaken);
        // Copied by value, because the record's name changes in Rename while the old one is still
        // needed for the view update.
        const std::string old = record->name;
        list->Rename(old, name);
        // Both names are announced, as views may refer to the label by the old name or already
        // contain the new one.
        doc->UpdateAllViewsWithProblems(nullptr, m_list, old);
        doc->UpdateAllViewsWithProblems(nullptr, m_list, name);
        doc->SetModifiedFlag(true);
        return S_OK;
    });
}

HRESULT CoLabel::Edit(VARIANT_BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = VARIANT_FALSE;
    if (const HRESULT hr = Live(); hr != S_OK) return hr;
    return Guarded(LabelIid(), [&]() -> HRESULT {
        CDataDoc* doc = m_doc.Get();
        if (doc == nullptr) return S_FALSE;
        // A server that runs unattended shows no window to anyone.
        if (ProblemSpace::AppServices::Instance().IsUnattended()) return S_OK;
        if (const HRESULT hr = RefuseWhenNobodySees(LabelIid(), "Label.Edit"); hr != S_OK)
            return hr;
        // The modified flag serves as the change detector: it is cleared, the editor runs, and a
        // set flag then means that something was changed. The earlier state is kept so that an
        // edit without changes can put it back; a document with unsaved changes stays marked as
        // modified.
        const bool wasModified = doc->IsModified();
        doc->SetModifiedFlag(false);
        const std::string name = GetName();
        doc->EditLabel(name, m_list);
        if (doc->IsModified()) {
            *value = VARIANT_TRUE;
            // Editing a label that had no record may have created one under this name, so it is
            // looked up and the label follows it from now on.
            if (m_record == nullptr) m_record = doc->FindLabel(name, m_list);
            doc->UpdateAllViewsWithProblems(nullptr, m_list, name);
        } else {
            doc->SetModifiedFlag(wasModified);
        }
        return S_OK;
    });
}

// ---------------------------------------------------------------------------
// CoLabels.

namespace {

// Shared by both creation functions; the type of target selects the Bind overload. The kind is
// checked before an object is made, and its error is reported under the caller's interface in
// reportAs. Kinds 1, 2 and 3 become list indexes 2, 1 and 0. The local pointer holds the object
// until QueryInterface has given out its own reference.
template <class Target>
HRESULT LabelsCreate(Target* target, std::int32_t kind, bool problemMode, Corvane::Labels** out,
                     const IID& reportAs) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (kind < 1 || kind > 3) return ReportErrorId(reportAs, kIdsLabelKindOf);
    ComObject<CoLabels>* object = nullptr;
    if (FAILED(ComObject<CoLabels>::CreateInstance(&object))) return S_FALSE;
    ComPtr<CoLabels> held(object);
    held->Bind(target, 3 - kind, problemMode);
    return held->QueryInterface(Corvane::Labels::kIid, reinterpret_cast<void**>(out)) == S_OK
               ? S_OK
               : S_FALSE;
}

}  // namespace

// The unnamed flag is ignored: the overload chosen sets the mode, so mode and target cannot
// disagree.
void CoLabels::Bind(CDataDoc* doc, int list, bool) {
    m_doc = doc;
    m_list = list;
    m_problemMode = false;
}

void CoLabels::Bind(CProblemDoc* problem, int list, bool) {
    m_problem = problem;
    m_list = list;
    m_problemMode = true;
}

HRESULT CoLabels::CreateForDataDoc(CDataDoc* doc, std::int32_t kind, Corvane::Labels** out) {
    return LabelsCreate(doc, kind, false, out, Corvane::IDataDoc::kIid);
}

HRESULT CoLabels::CreateForProblem(CProblemDoc* problem, std::int32_t kind, Corvane::Labels** out) {
    return LabelsCreate(problem, kind, true, out, Corvane::IProblem::kIid);
}

// Each call returns a new iterator with its own snapshot, and the collection keeps no pointer to
// it.
ModelSpace::ICVIteratorT<CoLabelObject>* CoLabels::CreateIterator() {
    if (m_problemMode) return new CoLabelsProblemIterator(m_problem.Get(), m_list);
    return new CoLabelsDataIterator(m_doc.Get(), m_list);
}

std::string CoLabels::NameOf(CoLabelObject& label) { return label.GetName(); }

CoLabelObject* CoLabels::MakeItemAt(std::int32_t position) {
    // Rejected before the conversion to an unsigned index, where position 0 would otherwise wrap
    // round to a huge value. Position 1 becomes index 0.
    if (position <= 0) return nullptr;
    const auto index = static_cast<std::size_t>(position - 1);
    if (m_problemMode) return CoLabelsProblemIterator(m_problem.Get(), m_list).MakeAt(index);
    return CoLabelsDataIterator(m_doc.Get(), m_list).MakeAt(index);
}

// Problem mode has to gather the names to count them, since duplicates between the model and the
// two documents count once. Data document mode asks the list directly.
std::int32_t CoLabels::ItemCount() {
    if (m_problemMode)
        return static_cast<std::int32_t>(CoLabelsProblemIterator(m_problem.Get(), m_list).Size());
    DataEditor::ItemList* list = m_doc ? m_doc->GetLabelList(m_list) : nullptr;
    return list != nullptr ? list->GetCount() : 0;
}

HRESULT CoLabels::Live() const {
    // Only the pointer that belongs to the current mode is tested; the other one was never bound
    // and is null.
    if (m_problemMode ? !m_problem : !m_doc) return ReportErrorId(LabelsIid(), kIdsDocumentClosed);
    return S_OK;
}

// In problem mode the library document is never returned, so changes made through the collection
// do not reach it.
CDataDoc* CoLabels::TargetDocument() const {
    if (!m_problemMode) return m_doc.Get();
    return m_problem ? m_problem->GetDataDoc1() : nullptr;
}

ProblemSummary CoLabels::Summary() const {
    return m_problemMode ? LabelsSummaryOf(m_problem.Get()) : ProblemSummary{};
}

HRESULT CoLabels::get__NewEnum(IUnknown** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (const HRESULT hr = Live(); hr != S_OK) return hr;
    return NewEnum(value);
}

HRESULT CoLabels::get_Item(VARIANT index, Corvane::Label** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (const HRESULT hr = Live(); hr != S_OK) return hr;
    return ItemOf(index, value);
}

HRESULT CoLabels::get_Count(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = 0;
    if (const HRESULT hr = Live(); hr != S_OK) return hr;
    return CountOf(value);
}

HRESULT CoLabels::get_Application(Corvane::IApplication** value) {
    return GetApplicationObject(value);
}

HRESULT CoLabels::get_Kind(std::int32_t* value) {
    // Needs only the list index, so it answers without Live even after the document has gone.
    if (value == nullptr) return E_POINTER;
    *value = 3 - m_list;
    return S_OK;
}

HRESULT CoLabels::Add(Corvane::Label** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (const HRESULT hr = Live(); hr != S_OK) return hr;
    return Guarded(LabelsIid(), [&]() -> HRESULT {
        CDataDoc* doc = TargetDocument();
        if (doc == nullptr) return S_FALSE;
        // NewLabel makes the record in the document; the rest of the method wraps it in a label
        // object for the client.
        DataEditor::Item* record = doc->NewLabel(m_list);
        if (record == nullptr) return S_FALSE;
        ComObject<CoLabel>* label = nullptr;
        if (FAILED(ComObject<CoLabel>::CreateInstance(&label))) return E_OUTOFMEMORY;
        ComPtr<CoLabel> held(label);
        held->Set(doc, m_list, record, record->name, Summary());
        doc->UpdateAllViewsWithProblems(nullptr, m_list, record->name);
        return held->QueryInterface(LabelIid(), reinterpret_cast<void**>(value));
    });
}

HRESULT CoLabels::Remove(VARIANT index) {
    if (const HRESULT hr = Live(); hr != S_OK) return hr;
    return Guarded(LabelsIid(), [&]() -> HRESULT {
        CDataDoc* doc = TargetDocument();
        if (doc == nullptr) return S_FALSE;
        ComPtr<Corvane::Label> found;
        // Any failure to resolve the index, such as an unknown name, becomes S_FALSE here.
        if (ItemOf(index, found.Receive()) != S_OK || !found) return S_FALSE;
        auto* label = dynamic_cast<CoLabel*>(found.Get());
        if (label == nullptr) return S_FALSE;
        // Copied before the removal, since the record that holds the name is gone by the time the
        // views are updated.
        const std::string name = label->GetName();
        // The index is resolved over everything the collection lists, but removal works by name in
        // the target document. In problem mode a label that only the model or the library knows is
        // not in that list and gives S_FALSE.
        DataEditor::ItemList* list = doc->GetLabelList(m_list);
        if (list == nullptr || !list->RemoveByName(name)) return S_FALSE;
        doc->UpdateAllViewsWithProblems(nullptr, m_list, name);
        doc->SetModifiedFlag(true);
        return S_OK;
    });
}

HRESULT CoLabels::AddCopy(Corvane::Label* source, Corvane::Label** value) {
    if (source == nullptr || value == nullptr) return E_POINTER;
    *value = nullptr;
    if (const HRESULT hr = Live(); hr != S_OK) return hr;
    return Guarded(LabelsIid(), [&]() -> HRESULT {
        // A Label object of another class gives null here and is refused below like a label
        // without a record.
        auto* from = dynamic_cast<CoLabel*>(source);
        const DataEditor::Item* record = from != nullptr ? from->GetRecord() : nullptr;
        CDataDoc* fromDoc = from != nullptr ? from->GetDataDocument() : nullptr;
        if (record == nullptr || fromDoc == nullptr || record->list != m_list)
            return ReportErrorId(LabelsIid(), kIdsCannotCopyLabel);
        CDataDoc* doc = TargetDocument();
        if (doc == nullptr) return S_FALSE;
        // A body means something only to the data kind that wrote it.
        if (DataProblemKindOf(fromDoc->GetProblemKind()) !=
            DataProblemKindOf(doc->GetProblemKind()))
            return ReportErrorId(LabelsIid(), kIdsOtherDataKind);
        DataEditor::ItemList* list = doc->GetLabelList(m_list);
        if (list == nullptr) return S_FALSE;
        // Made before the list is touched, so running out of memory at this point leaves the
        // document unchanged.
        ComObject<CoLabel>* label = nullptr;
        if (FAILED(ComObject<CoLabel>::CreateInstance(&label))) return E_OUTOFMEMORY;
        ComPtr<CoLabel> held(label);
        const LabelBody body = record->body;  // the source may be in this list
        DataEditor::Item& copy = list->Add(record->name, body);
        // The copy enters the list under the source's name and is renamed afterwards. The label
        // and the view update below read copy.name only after this step, so they get the final
        // name.
        list->MakeUniqueName(copy);
        doc->SetModifiedFlag(true);
        held->Set(doc, m_list, &copy, copy.name, Summary());
        doc->UpdateAllViewsWithProblems(nullptr, m_list, copy.name);
        return held->QueryInterface(LabelIid(), reinterpret_cast<void**>(value));
    });
}

}  // namespace Automation

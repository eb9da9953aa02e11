#pragma once
// The labels of a data document or of a problem as automation objects: the
// collection Labels (CoLabels) and one label (CoLabel).
//
// A collection lists the labels of one kind (1 vertex, 2 edge, 3 block;
// inside, list index 3 - kind) in one of two modes:
//   - data document: the records of the document's list, in list order;
//   - problem: the names of that kind the problem's model uses, then the
//     record names of its own data document not listed yet, then those of
//     its library data document (names compare exactly). Each name takes
//     the record of the own document, else of the library one; a name that
//     neither defines gives a label without a record, which belongs to the
//     own data document (when there is one).
// The name list is taken anew by every Count, Item and enumeration.
//
// Labels and collections are made anew on every request and own nothing of
// the program: they observe their data document and problem, and a label
// also its record. Once the document (or problem) of a collection is gone
// its members fail with error 10032; a label fails so once its document or
// its record is gone (the record removed, in the program or through
// Remove). A rename of the record in the program shows in Name.
//
// Names cross as UTF-8 and are cut to 16 bytes at a character boundary.
// Add names the new label by string 2001 made unique (" (2)", " (3)", ...
// within 16 bytes); Name put trims white space, keeps 16 bytes, answers
// S_FALSE for an empty name, S_OK without a change for the same name, and
// error 10019 for a name another label of the list has. AddCopy copies the
// source's body under a unique name; a source of another label kind, without
// a record or document, fails with 10018, one of a data document of another
// data kind with 10061.
//
// Content get decodes the record into a new content object of the data
// document's problem kind and the label's kind (a cleared one for a label
// without a record); Content put reads an object of that content interface
// back: every value is checked before the record is written, a refused one
// fails with its message and leaves the record as it was. An object that is
// not a content of that kind is refused with error 10060 and changes
// nothing. A label without a record gets one on its first successful put.
// Each change marks the document modified and updates its views and the
// views of the problems that use it.
//
// Edit runs the label's property sheet (the data document's EditLabel) and
// answers True when the document changed; while the program is unattended
// it shows nothing and answers False.

#include <cstdint>
#include <string>

#include "automation/base_collection.h"
#include "corvane/corvane.h"
#include "base/observer.h"
#include "data/data_doc.h"
#include "platform/com/error_info.h"

class CProblemDoc;

namespace Automation {

inline constexpr std::uint32_t kIdsLabelKindOf = 10012;      // kind not 1, 2 or 3
inline constexpr std::uint32_t kIdsCannotCopyLabel = 10018;  // AddCopy source unusable
inline constexpr std::uint32_t kIdsLabelNameTaken = 10019;   // Name put onto another's name
inline constexpr std::uint32_t kIdsValueRefused = 10027;     // an item refused a value
inline constexpr std::uint32_t kIdsNotThisContent = 10060;   // Content put of a foreign object
inline constexpr std::uint32_t kIdsOtherDataKind = 10061;    // AddCopy across data kinds

// The longest label name in bytes.
inline constexpr std::size_t kLabelNameBytes = DataEditor::Item::kMaxNameLength;
// A client's name as a label keeps it: white space trimmed at both ends,
// then cut to 16 bytes at a character boundary.
std::string LabelNameOf(const std::string& text);

class CoLabel : public DispatchImpl<CoLabel, Corvane::Label>,
                public SupportErrorInfoImpl<Corvane::Label> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Label, ISupportErrorInfo>(this, iid);
    }

    // The label `record` (or, without one, the name `ownName`) of list
    // `list` of `doc` (may be null), with the problem's summary.
    void Set(CDataDoc* doc, int list, DataEditor::Item* record, const std::string& ownName,
             const ProblemSummary& summary);

    // The record while it is still in its document's list; else null.
    DataEditor::Item* GetRecord() const;
    CDataDoc* GetDataDocument() const { return m_doc.Get(); }
    int GetListIndex() const { return m_list; }
    // The record's name, or the label's own.
    std::string GetName() const;

    HRESULT get_Application(Corvane::IApplication** value) override;
    HRESULT get_Content(IDispatch** value) override;
    HRESULT put_Content(IDispatch* content) override;
    HRESULT get_Kind(std::int32_t* value) override;
    HRESULT get_DataDoc(Corvane::IDataDoc** value) override;
    HRESULT get_Name(BSTR* value) override;
    HRESULT put_Name(BSTR value) override;
    HRESULT Edit(VARIANT_BOOL* value) override;

  private:
    // S_OK while the label's document and record (when it had them) exist;
    // else error 10032.
    HRESULT Live() const;

    ObservingPointer<CDataDoc> m_doc;
    bool m_hadDoc = false;
    DataEditor::Item* m_record = nullptr;  // compared with the list's records first
    std::string m_ownName;
    int m_list = 0;
    ProblemSummary m_summary;
};

using CoLabelObject = ComObject<CoLabel>;

class CoLabels : public BaseCollection<CoLabels, Corvane::Labels, CoLabelObject, Corvane::Label>,
                 public SupportErrorInfoImpl<Corvane::Labels> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Labels, ISupportErrorInfo>(this, iid);
    }

    // A new collection of label kind `kind` (1-3; anything else fails with
    // error 10012) over a data document or a problem; one reference in *out.
    static HRESULT CreateForDataDoc(CDataDoc* doc, std::int32_t kind, Corvane::Labels** out);
    static HRESULT CreateForProblem(CProblemDoc* problem, std::int32_t kind, Corvane::Labels** out);

    // Binds a new collection to a data document or a problem and a list.
    void Bind(CDataDoc* doc, int list, bool problemMode);
    void Bind(CProblemDoc* problem, int list, bool problemMode);

    // BaseCollection's supply; ItemCount counts the labels without making
    // a label object for each (one pass over the names).
    ModelSpace::ICVIteratorT<CoLabelObject>* CreateIterator();
    std::string NameOf(CoLabelObject& label);
    std::int32_t ItemCount();
    // The label at a 1-based position alone (null past the last), so that
    // Item(i) makes one label object, not every one before it.
    CoLabelObject* MakeItemAt(std::int32_t position);

    HRESULT get__NewEnum(IUnknown** value) override;
    HRESULT get_Item(VARIANT index, Corvane::Label** value) override;
    HRESULT get_Count(std::int32_t* value) override;
    HRESULT get_Application(Corvane::IApplication** value) override;
    HRESULT get_Kind(std::int32_t* value) override;
    HRESULT Add(Corvane::Label** value) override;
    HRESULT Remove(VARIANT index) override;
    HRESULT AddCopy(Corvane::Label* source, Corvane::Label** value) override;

  private:
    // S_OK while what the collection works on exists; else error 10032.
    HRESULT Live() const;
    // The document Add, Remove and AddCopy change: the data document, or
    // the problem's own data document; null when there is none.
    CDataDoc* TargetDocument() const;
    // The problem's summary (problem mode), else the defaults.
    ProblemSummary Summary() const;

    int m_list = 0;
    bool m_problemMode = false;
    ObservingPointer<CDataDoc> m_doc;
    ObservingPointer<CProblemDoc> m_problem;
};

}  // namespace Automation

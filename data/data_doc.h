#pragma once
// The label data document.
//
// A data document holds the label data of one problem kind: for every named
// label of a model (an area, edge or vertex label) the properties the user
// gave it, kept as a tagged body (data/label_body.h). It is saved to the
// data file (data/data_file.h), edited in its own window and kept alive
// while open problems use it. One class per problem kind (data/data_docs.h)
// decides how its labels are edited; everything else is here.
//
// What the document needs of windows, message boxes, the clipboard and the
// problem documents goes through GetDataDocHooks(); every hook may be empty
// and then does what its comment says, so the document works headless.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/float_doc.h"
#include "base/mem_pool.h"
#include "base/observer.h"
#include "data/label_body.h"
#include "platform/exceptions.h"

class CDataDoc;
class CFrameWnd;
class CView;

namespace DataEditor {

// The framework's user exception: an operation that has told the user why
// it stops (message 101 of a refused rename) and is abandoned without a
// further message.
class CUserException : public CException {
  public:
    CUserException() : CException("operation abandoned") {}
};

// The labels of one kind: a pool of records walked in pool order, where a
// new record takes the place a removed record freed when there is one, else
// the place after all others. Every record the list makes carries the
// list's index. Names are unique within a list (the operations below keep
// them so; Add trusts its caller) and compare as exact, case-sensitive byte
// strings of at most Item::kMaxNameLength bytes.
class ItemList {
    // A pooled record. The pool takes bit 0 of a slot's first byte as its
    // free mark, and a record begins with its list index (1 for edge
    // labels), so a null word comes first.
    struct Slot {
        void* poolMark = nullptr;
        Item item;
    };
    using Pool = MemPoolC<Slot>;

  public:
    explicit ItemList(int listIndex);
    ~ItemList();
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    int GetListIndex() const { return m_listIndex; }
    int GetCount() const { return m_pool.GetCount(); }
    bool IsEmpty() const { return GetCount() == 0; }

    // A new record with the name (cut to kMaxNameLength bytes at a character
    // boundary) and a copy of the body bytes. The caller guarantees that the
    // name is not in the list yet, or makes it unique at once
    // (MakeUniqueName). The record stays where it is until removed.
    Item& Add(std::string_view name, const std::uint8_t* body, std::size_t bodySize);
    Item& Add(std::string_view name, LabelBody body);

    // The record with exactly this name, or null.
    Item* FindByName(std::string_view name);
    const Item* FindByName(std::string_view name) const;

    // Removes the record with this name (its body goes with it); false when
    // there is none.
    bool RemoveByName(std::string_view name);
    // Removes this record of the list; false when it is not one of them.
    bool Remove(const Item& record);

    // Gives the record named `oldName` the name `newName` (cut as in Add).
    // When `newName` is taken already, message 101 (formatted with the new
    // name, error icon) is shown and CUserException thrown; the list is
    // unchanged. False when `oldName` is not in the list.
    bool Rename(std::string_view oldName, std::string_view newName);

    // Gives `record` (a record of this list) a name no other record has:
    // while the name is taken, an earlier " (n)" suffix is dropped and
    // " (n)" appended for n = 2, 3, ..., the name cut so that it keeps within
    // kMaxNameLength bytes. Iron next to Iron becomes Iron (2).
    void MakeUniqueName(Item& record);

    // Removes every record.
    void Clear();

    // A stamp drawn anew (from one count for every list of the process)
    // when the list is made and each time a record leaves it: a walk that
    // kept the records' addresses may use them while the stamp it saw
    // stays, and must look again once it changed. A list made later never
    // shows an earlier list's stamp.
    std::uint64_t Stamp() const { return m_stamp; }

    // Range-for over the records in pool order.
    template <class PoolIterator, class Ref>
    class BasicIterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        using reference = Ref;
        using pointer = std::remove_reference_t<Ref>*;

        BasicIterator() = default;
        explicit BasicIterator(PoolIterator it) : m_it(it) {}
        reference operator*() const { return m_it->item; }
        pointer operator->() const { return &m_it->item; }
        BasicIterator& operator++() {
            ++m_it;
            return *this;
        }
        friend bool operator==(const BasicIterator& a, const BasicIterator& b) {
            return a.m_it == b.m_it;
        }

      private:
        PoolIterator m_it;
    };
    using iterator = BasicIterator<Pool::iterator, Item&>;
    using const_iterator = BasicIterator<Pool::const_iterator, const Item&>;

    iterator begin() { return iterator(m_pool.begin()); }
    iterator end() { return iterator(m_pool.end()); }
    const_iterator begin() const { return const_iterator(m_pool.begin()); }
    const_iterator end() const { return const_iterator(m_pool.end()); }

  private:
    static std::uint64_t NewStamp();

    int m_listIndex;
    Pool m_pool;
    std::uint64_t m_stamp = NewStamp();
};

}  // namespace DataEditor

using LabelList = DataEditor::ItemList;

// The problem description handed to the label property sheets.
struct ProblemSummary {
    std::int32_t problemType = 0;      // 0-8
    std::int32_t coordinateClass = 0;  // 0 plane, 1 axisymmetric
    std::int32_t precision = 1;
    std::int32_t flags = 0;
    std::int32_t lengthUnit = 0;  // index 0-7
    float frequency = 50.0f;      // Hz
    bool transient = false;
    bool circuit = false;

    // The given type, coordinate class 0, precision 1, flags 0, length unit
    // 0, frequency 50, not transient, no circuit.
    void Init(std::int32_t type);
    // Copies the problem's settings (DataDocHooks::assignSummary); nothing
    // without a problem.
    void Assign(CDocument* problem);
    // Length unit 0, then Assign.
    void AssignFrom(CDocument* problem);
};

// A data object: payloads cached under clipboard formats. The copy, cut and
// drag of a label hand one out; pasting reads one, or the clipboard.
class LabelDataSource {
  public:
    void CacheData(std::uint16_t format, std::vector<std::uint8_t> data);
    bool IsDataAvailable(std::uint16_t format) const;
    // The payload of the format, or null.
    const std::vector<std::uint8_t>* GetData(std::uint16_t format) const;

  private:
    std::map<std::uint16_t, std::vector<std::uint8_t>> m_data;
};

// The document routes some commands to it first (the problem document that
// linked the data document last).
class DataCommandTarget {
  public:
    // True when the target handled the command (code 0) or its update
    // (code -1).
    virtual bool OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo) = 0;

  protected:
    ~DataCommandTarget() = default;
};

// Message-box styles and answers of DataDocHooks::messageBox.
inline constexpr unsigned kDataMsgOk = 0x00;
inline constexpr unsigned kDataMsgOkCancel = 0x01;
inline constexpr unsigned kDataMsgIconError = 0x10;
inline constexpr unsigned kDataMsgIconQuestion = 0x20;

// Resource ids the document shows.
inline constexpr unsigned kMsgLabelNameTaken = 101;   // rename onto a name in use
inline constexpr unsigned kMsgCreateDataFile = 1008;  // open of a missing file
inline constexpr unsigned kStrNewLabelName = 2001;    // name of a new label

// Links of a problem to a data file (CDocManagerEx's link kinds).
inline constexpr int kLinkDataFile = 1;
inline constexpr int kLinkLibraryFile = 2;

class LabelProperties;

// What the data documents ask of the rest of the program.
struct DataDocHooks {
    // The text of a resource id. Empty (or an empty answer): the built-in
    // English text.
    std::function<std::string(unsigned id)> loadString;
    // Shows a message box with a formatted text and a style; answers IDOK,
    // IDCANCEL and so on. Empty: the text goes to standard error and the
    // unattended answer is given (IDOK).
    std::function<int(unsigned id, const std::string& text, unsigned style)> messageBox;
    // Seconds since 1970-01-01 UTC. Empty: the system clock.
    std::function<std::int64_t()> currentTime;
    // The application's silent-open flag. Empty: never set; setting it does
    // nothing.
    std::function<bool()> getSilentOpen;
    std::function<void(bool on)> setSilentOpen;
    // Whether a frame window is visible. Empty: no frame is (headless).
    std::function<bool(CFrameWnd* frame)> isFrameVisible;
    // The application's current problem document, or null. Empty: none.
    std::function<CDocument*()> currentProblem;
    // Whether the problem links `path` in the slot (kLinkDataFile,
    // kLinkLibraryFile). Empty: it does not.
    std::function<bool(CDocument* problem, const std::string& path, int slot)> problemLinksPath;
    // The open problems that link `path` in the slot, in document order.
    // Empty: none.
    std::function<std::vector<CDocument*>(const std::string& path, int slot)>
        collectProblemsUsingPath;
    // The open problems that link the document in the slot. Empty: none.
    std::function<std::vector<CDocument*>(CDataDoc& doc, int slot)> collectProblemsUsingDoc;
    // Fills a summary from a problem document's settings. Empty: the
    // summary keeps what it held.
    std::function<void(CDocument* problem, ProblemSummary& summary)> assignSummary;
    // The clipboard's payload of a format, or nothing. Empty: the clipboard
    // holds nothing.
    std::function<std::optional<std::vector<std::uint8_t>>(std::uint16_t format)> readClipboard;
    // Runs the property sheet of a label modally over `properties` (a copy
    // the sheet may change); true on OK. Empty: cancelled.
    std::function<bool(CDataDoc& doc, DataEditor::Item& record, LabelProperties& properties,
                       const ProblemSummary& summary)>
        runLabelSheet;
};

DataDocHooks& GetDataDocHooks();

// The text of a resource id through DataDocHooks::loadString, or the
// built-in English text ("" for an id the documents do not use).
std::string DataResourceText(unsigned id);

// True when data of problem kind `a` serves problem kind `b`: equal kinds,
// or equal after mapping transient magnetics (7) to magnetostatics (1) and
// transient heat transfer (3) to heat transfer (2).
bool SameDataKind(int a, int b);

// The clipboard format name of a problem kind 0-8 (null for others).
const char* DataClipboardFormatName(int problemKind);

// Observing pointers to a data document (the automation label objects)
// are cleared when the document is destroyed.
class CDataDoc : public CFloatDoc, public MultiPointableObject<CDataDoc> {
  public:
    static constexpr int kListCount = 7;      // lists in memory and in a " 600" file
    static constexpr int kEditableLists = 3;  // area, edge, vertex labels
    static constexpr int kAreaList = 0;
    static constexpr int kEdgeList = 1;
    static constexpr int kVertexList = 2;

    // Commands that go to the command target first.
    static bool IsTargetCommand(unsigned id);

    // `problemKind` 0-8 (the steady kind of the family), `typeCode` the
    // CFloatDoc type code. The time stamp is the current time, the kind's
    // clipboard format is registered, the lists are empty, no problem
    // references the document and there is no command target.
    CDataDoc(int problemKind, std::int32_t typeCode, bool hidden = false);
    ~CDataDoc() override;

    // --- Framework operations ---
    // Writes or reads the data file (data/data_file.cpp).
    void Serialize(CArchive& ar) override;
    // Marking the document modified also sets the time stamp to now.
    void SetModifiedFlag(bool modified = true) override;
    // When the last view has gone while problems still use the document, a
    // new invisible frame is made for it through its template (silent-open
    // flag set meanwhile) and given the first update; then the framework's
    // handling.
    void OnChangedViewList() override;
    // An existing file opens as usual. A missing one is offered to be
    // created (message 1008, OK and Cancel) unless the document is embedded
    // or the silent-open flag is set; on OK (or silently) the document
    // starts empty with the path as its own.
    bool OnOpenDocument(const std::string& path) override;
    // While problems use the document it stops deleting itself first (it
    // survives the closing of its windows); then CFloatDoc's close.
    void OnCloseDocument() override;
    // A read-only file is saved under a new name (the save dialog); else
    // the document's path (an empty one also asks).
    bool DoFileSave() override;

    // Destroys the frames of all views, each prepared by PreCloseFrame.
    virtual void CloseAllFrames();

    // The kind's editing of a label (decode, sheet, encode when changed);
    // true on OK. The base edits nothing and answers false.
    virtual bool EditAreaLabel(DataEditor::Item& record, const ProblemSummary& summary);
    virtual bool EditEdgeLabel(DataEditor::Item& record, const ProblemSummary& summary);
    virtual bool EditNodeLabel(DataEditor::Item& record, const ProblemSummary& summary);

    virtual int GetProblemKind() const { return m_problemKind; }

    virtual void SetCommandTarget(DataCommandTarget* target) { m_pCommandTarget = target; }
    // Clears the target only when it is `target`; answers the former one.
    virtual DataCommandTarget* ReleaseCommandTarget(DataCommandTarget* target);
    DataCommandTarget* GetCommandTarget() const { return m_pCommandTarget; }

    // Commands of IsTargetCommand go to the command target first; true when
    // it handled them. The document handles no command of its own.
    virtual bool OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo);
    // The same routed from a data window's menus and keys (the target's
    // commands with the menu's state), then the base's Close, Save, Save As.
    bool OnDocumentCommand(unsigned id, DocumentCommandUI* ui) override;

    // The visibility query of IThunkable: the first view's frame is visible,
    // or problems reference the document.
    bool IsVisible();

    // --- Label lists ---
    // List 0-6, or null for another index.
    DataEditor::ItemList* GetLabelList(int index);
    const DataEditor::ItemList* GetLabelList(int index) const;
    // The label of list `index` with exactly that name, or null.
    DataEditor::Item* FindLabel(std::string_view name, int index);

    // --- Operations; each marks the document modified when it changes a list ---
    // Removes the label; false when there is none.
    bool DeleteLabel(std::string_view name, int index);
    // ItemList::Rename (message 101 and CUserException when the new name is
    // taken); false when the old name is absent.
    bool RenameLabel(std::string_view oldName, std::string_view newName, int index);
    // A label named by string 2001, made unique, with an empty body, in list
    // 0-2; null for another index.
    DataEditor::Item* NewLabel(int index);
    // Edits the label of list 0-2 (see data_doc.cpp); a name not in the list
    // is added for the edit and removed again when the sheet is cancelled.
    void EditLabel(std::string_view name, int index);
    // Reads the document's clipboard format from `source`, or from the
    // clipboard when null: a 4-byte list index (0-2) and one label record,
    // which joins that list under a unique name. A missing or short payload
    // throws CFileException(endOfFile); a list index outside 0-2 or a record
    // the file layout refuses throws CArchiveException(badIndex). The lists
    // are unchanged on failure.
    DataEditor::Item* PasteLabel(const LabelDataSource* source = nullptr);
    // The label as a data source under the document's clipboard format;
    // null when there is no such label.
    std::unique_ptr<LabelDataSource> CopyLabelToDataSource(std::string_view name, int index);

    // The clipboard payload of a label (4-byte list index and the record).
    static std::vector<std::uint8_t> MakeLabelPayload(const DataEditor::Item& record);

    // Updates every view with the list index as hint and the label name (a
    // zero-terminated text, null for none) as object, then the views of the
    // open problems that link the document as data or library file.
    void UpdateAllViewsWithProblems(CView* sender, std::intptr_t hint, std::string_view name);
    // Updates every view of the document but `sender` (the data windows).
    void UpdateTreeViews(CView* sender, std::intptr_t hint, std::string_view name);

    // The current problem when it links the document's path as data or
    // library file; else the first open problem linking it as data file;
    // else the first linking it as library file; else null.
    CDocument* FindUsingProblem();

    // The count of problem links. On the step from 0 to 1 the views in
    // hidden frames get their first update again and the document stops
    // deleting itself with its last view.
    void AddProblemReference();
    // Nothing at 0. On the step from 1 to 0 the document deletes itself
    // with its last view again and, when no view's frame is visible, closes
    // at once (the object is then gone).
    void ReleaseProblemReference();
    int GetProblemReferenceCount() const { return m_nProblemRefs; }

    // Seconds since 1970 (low 32 bits); saved in the file.
    std::uint32_t GetTimeStamp() const { return m_timeStamp; }
    void SetTimeStamp(std::uint32_t stamp) { m_timeStamp = stamp; }
    std::uint16_t GetClipboardFormat() const { return m_clipboardFormat; }
    // Set while a label of this document is dragged.
    bool IsDragSource() const { return m_bDragSource; }
    void SetDragSource(bool on) { m_bDragSource = on; }

    // Now, as the time stamp holds it.
    static std::uint32_t CurrentTimeStamp();

    ObserverList<const CDataDoc*>& GetObserverList() override { return m_observers; }

  private:
    std::uint32_t m_timeStamp;
    std::uint16_t m_clipboardFormat;
    bool m_bDragSource = false;
    int m_problemKind;
    std::unique_ptr<DataEditor::ItemList> m_lists[kListCount];
    int m_nProblemRefs = 0;
    DataCommandTarget* m_pCommandTarget = nullptr;
    // Set while OnCloseDocument runs: the frames going then are not
    // replaced by a hidden one.
    bool m_bClosing = false;
    ObserverList<const CDataDoc*> m_observers;
};

// The failure of a solve whose data documents hold no data for label `name`
// of list `list` (0 block, 1 edge, 2 vertex): message 3011 + list with the
// name, then the full path of each document read (string 3132; a relative
// name made whole against the current folder, where the program read it),
// or, when none has a file, string 3133. A user whose problem names a data
// file relative to some other folder sees which file was read.
inline constexpr unsigned kIdsLabelMissingBlock = 3011;
inline constexpr unsigned kIdsDataFilesRead = 3132;
inline constexpr unsigned kIdsNoDataFileRead = 3133;
std::string MissingLabelText(int list, std::string_view name,
                             std::initializer_list<const CDataDoc*> documents);

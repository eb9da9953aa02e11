/*
 * Keeps named label records in seven lists and runs the lookups, edits, renames and pastes on
 * them, reaching dialogs, clipboard and problem documents through replaceable hooks. A label
 * command goes from the document to one list, which finds the record by a linear walk. Adding,
 * deleting, renaming or pasting marks the document modified only once the step has succeeded, and
 * that renews the time stamp. New and pasted records join the list first and are made unique
 * afterwards, so two equal names can exist for a moment. The problem reference count, the
 * auto-delete flag and the closing flag together decide whether the document outlives its last
 * view.
 */
#include "data/data_doc.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <system_error>

#include "base/file_header.h"
#include "data/data_file.h"
#include "data/label_kinds.h"
#include "platform/clipboard_format.h"
#include "platform/doc_template.h"
#include "platform/file.h"
#include "platform/mem_file.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"
#include "platform/view.h"

// ---------------------------------------------------------------------------
// Hooks and texts

DataDocHooks& GetDataDocHooks() {
    // Built on the first call, so hooks can be set or read during static initialisation too.
    // Callers get a reference to the one object, and a hook assigned later takes effect from the
    // next call on.
    static DataDocHooks hooks;
    return hooks;
}

std::string DataResourceText(unsigned id) {
    if (const auto& load = GetDataDocHooks().loadString) {
        std::string text = load(id);
        if (!text.empty()) return text;
    }
    // The "%s" in the first two texts marks where FormatResourceText puts the name or path; a text
    // from the hook needs the same mark, or the argument is not shown.
    switch (id) {
        case kMsgLabelNameTaken:
            return "The name \"%s\" is already used by another label of this kind.";
        case kMsgCreateDataFile:
            return "The data file %s does not exist.\nDo you want to create it?";
        case kStrNewLabelName:
            return "New label";
        default:
            return {};
    }
}

namespace {

// The resource text with its first "%s" replaced by `argument`.
std::string FormatResourceText(unsigned id, std::string_view argument) {
    std::string text = DataResourceText(id);
    // A plain text replacement, not printf formatting: a percent sign inside a label name or path
    // stays as it is, and only the first "%s" is replaced.
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

int ShowDataMessage(unsigned id, const std::string& text, unsigned style) {
    if (const auto& box = GetDataDocHooks().messageBox) return box(id, text, style);
    // With no message box the answer IDOK also agrees to questions: OnOpenDocument then starts a
    // new document for a missing path instead of failing.
    std::cerr << "message " << id << ": " << text << '\n';
    return IDOK;
}

bool FrameVisible(CFrameWnd* frame) {
    const auto& visible = GetDataDocHooks().isFrameVisible;
    // Without the hook every frame counts as hidden, so the last ReleaseProblemReference closes
    // the document at once.
    return frame && visible && visible(frame);
}

bool SilentOpen() {
    const auto& get = GetDataDocHooks().getSilentOpen;
    return get && get();
}

// Sets the silent-open flag for its lifetime and restores it afterwards.
class SilentOpenScope {
  public:
    // The old state is read before the flag is set, so nested scopes restore correctly: an inner
    // scope that found the flag set leaves it set. The destructor also restores it when creating a
    // frame throws.
    SilentOpenScope() : m_saved(SilentOpen()) { Set(true); }
    ~SilentOpenScope() { Set(m_saved); }
    SilentOpenScope(const SilentOpenScope&) = delete;
    SilentOpenScope& operator=(const SilentOpenScope&) = delete;

  private:
    static void Set(bool on) {
        if (const auto& set = GetDataDocHooks().setSilentOpen) set(on);
    }
    bool m_saved;
};

// The name is cut between UTF-8 characters, so the result can be a little shorter than the limit.
// FindByName does not cut, so a caller holding an overlong name must pass it through here to match
// the stored form.
std::string CutName(std::string_view name) {
    return CutUtf8AtBoundary(name, DataEditor::Item::kMaxNameLength);
}

// Compares characters directly, which is defined for the negative char values of UTF-8 bytes and
// does not depend on the locale, unlike std::isdigit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

bool SameDataKind(int a, int b) {
    if (a == b) return true;
    // Both sides are mapped before comparing, so the order of the arguments does not matter: 7 and
    // 1 both give 1 and match, while 7 and 3 give 1 and 2 and do not.
    auto steady = [](int kind) { return kind == 7 ? 1 : kind == 3 ? 2 : kind; };
    return steady(a) == steady(b);
}

const char* DataClipboardFormatName(int problemKind) {
    // Kinds 1 and 7 share a name, as do 2 and 3, so a label copied from one can be pasted into the
    // other. The index is the problem kind, so the order of the entries must stay.
    static const char* const kNames[9] = {
        "Electrostatics Data Item", "Magnetics Data Item",       "Heat Transfer Data Item",
        "Heat Transfer Data Item",  "Stress Analysis Data Item", "DC Conduction Data Item",
        "AC Magnetics Data Item",   "Magnetics Data Item",       "AC Conduction Data Item",
    };
    return (problemKind >= 0 && problemKind < 9) ? kNames[problemKind] : nullptr;
}

// ---------------------------------------------------------------------------
// DataEditor::ItemList

namespace DataEditor {

ItemList::ItemList(int listIndex) : m_listIndex(listIndex) {}

std::uint64_t ItemList::NewStamp() {
    static std::atomic<std::uint64_t> next{1};
    // Relaxed order is enough because only the uniqueness of the number counts; it does not
    // publish other data between threads. Counting starts at 1, so 0 is not handed out short of a
    // wrap.
    return next.fetch_add(1, std::memory_order_relaxed);
}

ItemList::~ItemList() = default;

Item& ItemList::Add(std::string_view name, const std::uint8_t* body, std::size_t bodySize) {
    LabelBody copy;
    if (body && bodySize > 0) copy.assign(body, body + bodySize);
    return Add(name, std::move(copy));
}

Item& ItemList::Add(std::string_view name, LabelBody body) {
    // Cut before the pool gives out a slot: copying the text can throw, and after New only
    // assignments and moves follow, so a failed copy leaves no unnamed record in the list.
    std::string cut = CutName(name);
    Slot* slot = m_pool.New();
    slot->item.list = m_listIndex;
    slot->item.name = std::move(cut);
    slot->item.body = std::move(body);
    return slot->item;
}

Item* ItemList::FindByName(std::string_view name) {
    for (Slot& slot : m_pool) {
        if (slot.item.name == name) return &slot.item;
    }
    return nullptr;
}

const Item* ItemList::FindByName(std::string_view name) const {
    // The cast is sound because the other overload only reads the records; the result becomes
    // const again on return.
    return const_cast<ItemList*>(this)->FindByName(name);
}

bool ItemList::RemoveByName(std::string_view name) {
    for (Slot& slot : m_pool) {
        if (slot.item.name == name) {
            // `name` may be a view of this record's own text, so it must not be read after the
            // delete. Returning at once also keeps the walk from stepping on from a freed slot.
            m_pool.Delete(&slot);
            m_stamp = NewStamp();
            return true;
        }
    }
    return false;
}

bool ItemList::Remove(const Item& record) {
    for (Slot& slot : m_pool) {
        // Compares addresses, not names. PasteLabel relies on this to take back a refused record
        // while an older label may still carry the same name.
        if (&slot.item == &record) {
            m_pool.Delete(&slot);
            m_stamp = NewStamp();
            return true;
        }
    }
    return false;
}

bool ItemList::Rename(std::string_view oldName, std::string_view newName) {
    std::string cut = CutName(newName);
    // The cut name is tested, so two names that differ only beyond the length limit clash. This
    // test comes before the search for the old name: a taken new name throws even when the old
    // name is absent, and a label's own present name counts as taken.
    if (FindByName(cut)) {
        ShowDataMessage(kMsgLabelNameTaken, FormatResourceText(kMsgLabelNameTaken, cut),
                        kDataMsgOk | kDataMsgIconError);
        throw CUserException();
    }
    Item* record = FindByName(oldName);
    if (!record) return false;
    record->name = std::move(cut);
    return true;
}

void ItemList::MakeUniqueName(Item& record) {
    std::string work = std::move(record.name);
    record.name.clear();  // so the record never collides with itself
    // With Iron and Iron (2) present, another Iron is tried as Iron (2) for n = 2, loses that
    // suffix again and ends as Iron (3). Counting starts at 2 whatever number the name came with,
    // so a taken Iron (7) is next tried as Iron (2).
    for (int n = 2; FindByName(work); ++n) {
        // Only a suffix with white space before the bracket is dropped: Iron(2) keeps its text and
        // becomes Iron(2) (2). Without this step the suffixes would pile up with each round.
        if (!work.empty() && work.back() == ')') {
            std::size_t at = work.size() - 1;  // the ")"
            while (at > 0 && IsDigit(work[at - 1])) --at;
            // work[at - 1] is the character reached before the digits.
            if (at >= 2 && work[at - 1] == '(' && IsWhiteSpace(work[at - 2])) work.resize(at - 2);
        }
        const std::string suffix = " (" + std::to_string(n) + ")";
        // The room shrinks as the number grows: " (2)" takes 4 bytes and " (10)" takes 5. Cutting
        // before appending keeps the number whole, so each round tries a different name.
        const std::size_t room = Item::kMaxNameLength - suffix.size();
        if (work.size() >= room) work = CutUtf8AtBoundary(work, room);
        work += suffix;
    }
    record.name = std::move(work);
}

void ItemList::Clear() {
    m_pool.Clear(true);
    m_stamp = NewStamp();
}

}  // namespace DataEditor

// ---------------------------------------------------------------------------
// ProblemSummary, LabelDataSource

void ProblemSummary::Init(std::int32_t type) { *this = ProblemSummary{type}; }

void ProblemSummary::Assign(CDocument* problem) {
    if (!problem) return;
    if (const auto& assign = GetDataDocHooks().assignSummary) assign(problem, *this);
}

void ProblemSummary::AssignFrom(CDocument* problem) {
    // Reset first, so the unit is 0 even without a problem or a hook to fill it.
    lengthUnit = 0;
    Assign(problem);
}

void LabelDataSource::CacheData(std::uint16_t format, std::vector<std::uint8_t> data) {
    m_data[format] = std::move(data);
}

bool LabelDataSource::IsDataAvailable(std::uint16_t format) const {
    return m_data.count(format) != 0;
}

const std::vector<std::uint8_t>* LabelDataSource::GetData(std::uint16_t format) const {
    const auto it = m_data.find(format);
    // The pointer leads into the map: it is good while the source lives, and caching the same
    // format again changes what it shows.
    return it == m_data.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// CDataDoc

bool CDataDoc::IsTargetCommand(unsigned id) {
    return (id >= 33100 && id <= 33103) || (id >= 32700 && id <= 32709) || id == 57612;
}

std::uint32_t CDataDoc::CurrentTimeStamp() {
    const auto& now = GetDataDocHooks().currentTime;
    const std::int64_t seconds = now ? now() : static_cast<std::int64_t>(std::time(nullptr));
    return static_cast<std::uint32_t>(seconds);  // the low 32 bits
}

CDataDoc::CDataDoc(int problemKind, std::int32_t typeCode, bool hidden)
    : CFloatDoc(hidden), m_timeStamp(CurrentTimeStamp()), m_problemKind(problemKind) {
    const char* format = DataClipboardFormatName(problemKind);
    // A kind outside 0-8 has no format name and gets format 0.
    m_clipboardFormat = format ? RegisterClipboardFormat(format) : 0;
    SetTypeCode(typeCode);
    // Each list learns its own position and stamps it on its records; MakeLabelPayload writes that
    // number, and PasteLabel uses it to choose the list.
    for (int i = 0; i < kListCount; ++i) m_lists[i] = std::make_unique<DataEditor::ItemList>(i);
}

// Observers are told in the destructor's body, while the lists and other members still exist; the
// derived class's part is already gone by then.
CDataDoc::~CDataDoc() { m_observers.Notify(this); }

void CDataDoc::SetModifiedFlag(bool modified) {
    CFloatDoc::SetModifiedFlag(modified);
    // Clearing the flag leaves the stamp alone, so it keeps the time of the last change.
    if (modified) m_timeStamp = CurrentTimeStamp();
}

void CDataDoc::OnChangedViewList() {
    // Once the new frame has its view the list is no longer empty, so a repeated call made while
    // the frame is being created would not add a second one.
    if (GetViews().empty() && m_nProblemRefs > 0 && !m_bClosing) {
        if (CDocTemplate* docTemplate = GetDocTemplate()) {
            CFrameWnd* frame = nullptr;
            {
                SilentOpenScope silent;
                frame = docTemplate->CreateNewFrame(this, nullptr);
                if (frame) docTemplate->InitialUpdateFrame(frame, this, false);
            }
            if (frame) {
                // A copy of the list, since an update may add or remove views. HasView is asked
                // before the pointer is used, because an earlier update may have destroyed that
                // view.
                const std::vector<CView*> views = GetViews();
                for (CView* view : views) {
                    if (HasView(view) && view->GetParentFrame() == frame) view->OnInitialUpdate();
                }
            }
        }
    }
    // Called last, so the base finds the replacement view rather than an empty list when it
    // decides whether the document should go.
    CFloatDoc::OnChangedViewList();
}

bool CDataDoc::OnOpenDocument(const std::string& path) {
    // Only whether something is there and its size count here (a stat, not
    // the file status, which also asks whether it may be written).
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        // An empty file ends before its header: damaged, not a document
        // without labels (whose problem would then miss every label). What
        // is not a regular file is refused by the open, in its own words.
        if (info.st_size == 0 && S_ISREG(info.st_mode)) {
            const CFileException error(CFileException::endOfFile, -1, path);
            ReportSaveLoadException(path, &error, false, AFX_IDP_FAILED_TO_OPEN_DOC);
            return false;
        }
        return CFloatDoc::OnOpenDocument(path);
    }
    if (!m_bEmbedded && !SilentOpen()) {
        const int answer =
            ShowDataMessage(kMsgCreateDataFile, FormatResourceText(kMsgCreateDataFile, path),
                            kDataMsgOkCancel | kDataMsgIconQuestion);
        if (answer != IDOK) return false;
    }
    if (!OnNewDocument()) return false;
    try {
        SetPathName(path, false);
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

void CDataDoc::OnCloseDocument() {
    // Must come before `deletes` is worked out and before the base closes, since both depend on
    // this flag.
    if (m_nProblemRefs > 0) m_bAutoDelete = false;
    // CFloatDoc's close deletes the object exactly when it is not hidden and
    // deletes itself; otherwise the document lives on and is open again.
    const bool deletes = !IsHidden() && m_bAutoDelete;
    m_bClosing = true;
    CFloatDoc::OnCloseDocument();
    // After a deleting close the object no longer exists, so only the local variable may be read
    // here; the member is touched only when the document lives on.
    if (!deletes) m_bClosing = false;
}

bool CDataDoc::DoFileSave() {
    const std::string path = GetPathName();
    CFileStatus status;
    // A file whose status cannot be read, such as one not written yet, does not count as read-only
    // and goes to the plain save below.
    if (!path.empty() && CFile::GetStatus(path, status) && (status.m_attribute & CFile::readOnly)) {
        return DoSave(std::string(), true);
    }
    return DoSave(path, true);
}

void CDataDoc::CloseAllFrames() { CFrameList(this).DestroyAll(); }

// With these defaults EditLabel ends as after a cancelled sheet: a record added for the edit is
// removed again.
bool CDataDoc::EditAreaLabel(DataEditor::Item&, const ProblemSummary&) { return false; }
bool CDataDoc::EditEdgeLabel(DataEditor::Item&, const ProblemSummary&) { return false; }
bool CDataDoc::EditNodeLabel(DataEditor::Item&, const ProblemSummary&) { return false; }

DataCommandTarget* CDataDoc::ReleaseCommandTarget(DataCommandTarget* target) {
    DataCommandTarget* former = m_pCommandTarget;
    // When a second problem has since become the target, the first one's release leaves it in
    // place; the caller can tell from the returned pointer.
    if (former == target) m_pCommandTarget = nullptr;
    return former;
}

bool CDataDoc::OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo) {
    if (m_pCommandTarget && IsTargetCommand(id) &&
        m_pCommandTarget->OnCmdMsg(id, code, extra, handlerInfo)) {
        return true;
    }
    return false;
}

bool CDataDoc::OnDocumentCommand(unsigned id, DocumentCommandUI* ui) {
    // A non-null `ui` asks for the command's menu state (code -1, with `ui` as the extra
    // argument); null carries the command out (code 0). A target that answers false lets the
    // command go on to the base.
    if (OnCmdMsg(id, ui != nullptr ? -1 : 0, ui, nullptr)) return true;
    return CFloatDoc::OnDocumentCommand(id, ui);
}

bool CDataDoc::IsVisible() {
    if (CView* view = GetFirstView()) {
        if (FrameVisible(view->GetParentFrame())) return true;
    }
    return m_nProblemRefs > 0;
}

DataEditor::ItemList* CDataDoc::GetLabelList(int index) {
    return (index >= 0 && index < kListCount) ? m_lists[index].get() : nullptr;
}

const DataEditor::ItemList* CDataDoc::GetLabelList(int index) const {
    return (index >= 0 && index < kListCount) ? m_lists[index].get() : nullptr;
}

DataEditor::Item* CDataDoc::FindLabel(std::string_view name, int index) {
    DataEditor::ItemList* list = GetLabelList(index);
    return list ? list->FindByName(name) : nullptr;
}

bool CDataDoc::DeleteLabel(std::string_view name, int index) {
    DataEditor::ItemList* list = GetLabelList(index);
    if (!list || !list->RemoveByName(name)) return false;
    SetModifiedFlag();
    return true;
}

bool CDataDoc::RenameLabel(std::string_view oldName, std::string_view newName, int index) {
    DataEditor::ItemList* list = GetLabelList(index);
    // A taken name leaves through the exception from Rename, so the document is not marked
    // modified then.
    if (!list || !list->Rename(oldName, newName)) return false;
    SetModifiedFlag();
    return true;
}

DataEditor::Item* CDataDoc::NewLabel(int index) {
    if (index < 0 || index >= kEditableLists) return nullptr;
    DataEditor::ItemList& list = *m_lists[index];
    // Added under a name that may already exist and made unique right after: with the built-in
    // text, the second such label becomes "New label (2)".
    DataEditor::Item& record = list.Add(DataResourceText(kStrNewLabelName), LabelBody{});
    list.MakeUniqueName(record);
    SetModifiedFlag();
    return &record;
}

void CDataDoc::EditLabel(std::string_view name, int index) {
    if (index < 0 || index >= kEditableLists) return;
    // The sheets show every property of the kind family: magnetostatic and
    // heat-transfer data are edited as for their transient problems.
    ProblemSummary summary;
    summary.Init(m_problemKind == 1 ? 7 : m_problemKind == 2 ? 3 : m_problemKind);
    // Without a problem using this document, the sheet works with the defaults of Init, such as 50
    // Hz and length unit 0.
    if (CDocument* problem = FindUsingProblem()) summary.Assign(problem);

    DataEditor::ItemList& list = *m_lists[index];
    // Cut as Add would cut it; otherwise an overlong name would miss its stored record and a
    // duplicate would be added.
    const std::string key = CutName(name);
    DataEditor::Item* record = list.FindByName(key);
    const bool isNew = record == nullptr;
    if (isNew) record = &list.Add(key, LabelBody{});

    bool ok = false;
    try {
        switch (index) {
            case kAreaList:
                ok = EditAreaLabel(*record, summary);
                break;
            case kEdgeList:
                ok = EditEdgeLabel(*record, summary);
                break;
            default:
                ok = EditNodeLabel(*record, summary);
                break;
        }
    } catch (...) {
        // A record added only for this edit must not survive a failure; one that was there before
        // stays in the list.
        if (isNew) list.Remove(*record);
        throw;
    }
    if (isNew) {
        if (ok) {
            SetModifiedFlag();
        } else {
            list.Remove(*record);
        }
    }
}

DataEditor::Item* CDataDoc::PasteLabel(const LabelDataSource* source) {
    std::vector<std::uint8_t> payload;
    if (source) {
        const std::vector<std::uint8_t>* data = source->GetData(m_clipboardFormat);
        if (!data) ThrowEndOfFile({});
        // Copied because the source is const and may be pasted again, while the memory file takes
        // over the buffer it is given.
        payload = *data;
    } else {
        std::optional<std::vector<std::uint8_t>> data;
        if (const auto& read = GetDataDocHooks().readClipboard) data = read(m_clipboardFormat);
        if (!data) ThrowEndOfFile({});
        payload = std::move(*data);
    }

    CMemFile file;
    file.Attach(std::move(payload));
    std::uint8_t head[4];
    ReadFileExact4(file, head);
    // Low byte first, whatever the machine's byte order: 02 00 00 00 gives 2, the vertex list.
    // Four bytes FF give -1, which the range test refuses.
    const auto index = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(head[0]) | (static_cast<std::uint32_t>(head[1]) << 8) |
        (static_cast<std::uint32_t>(head[2]) << 16) | (static_cast<std::uint32_t>(head[3]) << 24));
    // Only the editable lists take pasted labels; the index is the payload's
    // word and is trusted no further than that.
    if (index < 0 || index >= kEditableLists) {
        ThrowBadIndex({}, "pasted label names list " + std::to_string(index) + " of " +
                              std::to_string(kEditableLists));
    }
    DataEditor::ItemList& list = *m_lists[index];
    DataEditor::Item& record = ReadLabelRecord(list, file);
    // A pasted body is refused as a file's would be (data_file.h): the
    // label goes again and the document stays as it was.
    try {
        // Called only for its exceptions, with this document's kind; nothing it returns is kept,
        // and the record holds on to its tagged body.
        DecodeLabel(GetProblemKind(), record);
    } catch (...) {
        list.Remove(record);
        throw;
    }
    list.MakeUniqueName(record);
    SetModifiedFlag();
    return &record;
}

std::vector<std::uint8_t> CDataDoc::MakeLabelPayload(const DataEditor::Item& record) {
    CMemFile file(4096);
    const auto index = static_cast<std::uint32_t>(record.list);
    // Must mirror the reading in PasteLabel: an edge label, list 1, starts with 01 00 00 00.
    const std::uint8_t head[4] = {
        static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8),
        static_cast<std::uint8_t>(index >> 16), static_cast<std::uint8_t>(index >> 24)};
    file.Write(head, 4);
    WriteLabelRecord(record, file);
    return file.Detach();
}

std::unique_ptr<LabelDataSource> CDataDoc::CopyLabelToDataSource(std::string_view name, int index) {
    const DataEditor::Item* record = FindLabel(name, index);
    if (!record) return nullptr;
    auto source = std::make_unique<LabelDataSource>();
    // The payload is a snapshot, so later edits or removal of the label do not change it. Labels
    // of lists 3-6 can be copied too, but PasteLabel refuses their index.
    source->CacheData(m_clipboardFormat, MakeLabelPayload(*record));
    return source;
}

void CDataDoc::UpdateAllViewsWithProblems(CView* sender, std::intptr_t hint,
                                          std::string_view name) {
    // The view need not end in a zero, so the views get a local copy that does. It lasts only for
    // this call; a view that wants to keep the name must copy it.
    std::string text(name);
    void* object = name.empty() ? nullptr : text.data();
    UpdateAllViews(sender, hint, object);

    std::vector<CDocument*> problems;
    if (const auto& collect = GetDataDocHooks().collectProblemsUsingDoc) {
        for (int slot : {kLinkDataFile, kLinkLibraryFile}) {
            for (CDocument* problem : collect(*this, slot)) {
                // A problem that links this document both as data file and as library is collected
                // once, so its views are updated once. Null entries are passed over.
                if (problem &&
                    std::find(problems.begin(), problems.end(), problem) == problems.end()) {
                    problems.push_back(problem);
                }
            }
        }
    }
    for (CDocument* problem : problems) problem->UpdateAllViews(sender, hint, object);
}

void CDataDoc::UpdateTreeViews(CView* sender, std::intptr_t hint, std::string_view name) {
    std::string text(name);
    UpdateAllViews(sender, hint, name.empty() ? nullptr : text.data());
}

CDocument* CDataDoc::FindUsingProblem() {
    const DataDocHooks& hooks = GetDataDocHooks();
    const std::string& path = GetPathName();
    if (hooks.currentProblem && hooks.problemLinksPath) {
        CDocument* current = hooks.currentProblem();
        if (current && (hooks.problemLinksPath(current, path, kLinkDataFile) ||
                        hooks.problemLinksPath(current, path, kLinkLibraryFile))) {
            return current;
        }
    }
    if (hooks.collectProblemsUsingPath) {
        for (int slot : {kLinkDataFile, kLinkLibraryFile}) {
            for (CDocument* problem : hooks.collectProblemsUsingPath(path, slot)) {
                if (problem) return problem;
            }
        }
    }
    return nullptr;
}

void CDataDoc::AddProblemReference() {
    if (++m_nProblemRefs != 1) return;
    // Views in hidden frames are brought up to date for the problem's sake.
    const std::vector<CView*> views = GetViews();
    for (CView* view : views) {
        CFrameWnd* frame = view->GetParentFrame();
        if (HasView(view) && frame && !FrameVisible(frame)) view->OnInitialUpdate();
    }
    m_bAutoDelete = false;
}

void CDataDoc::ReleaseProblemReference() {
    // Stops a surplus release from taking the count below 0 or closing the document a second time.
    if (m_nProblemRefs == 0) return;
    if (--m_nProblemRefs != 0) return;
    // Set before the close below, which deletes the object only with this flag on. The count is
    // already 0, so OnCloseDocument does not switch the flag off again.
    m_bAutoDelete = true;
    for (CView* view : GetViews()) {
        if (FrameVisible(view->GetParentFrame())) return;  // the user keeps it open
    }
    OnCloseDocument();  // deletes the document
}

std::string MissingLabelText(int list, std::string_view name,
                             std::initializer_list<const CDataDoc*> documents) {
    // A list outside 0-2 falls back to the block text: list 2 gives id 3013, list 5 gives 3011.
    const unsigned kind = static_cast<unsigned>(list >= 0 && list < 3 ? list : 0);
    std::string text = LoadResString(kIdsLabelMissingBlock + kind) + std::string(name) + ".";
    std::string read;
    for (const CDataDoc* document : documents) {
        if (document == nullptr || document->GetPathName().empty()) continue;
        std::filesystem::path path(document->GetPathName());
        std::error_code error;
        if (path.is_relative()) {
            // If the current folder cannot be determined, the relative path is shown as it is
            // instead of throwing.
            const std::filesystem::path whole = std::filesystem::absolute(path, error);
            if (!error) path = whole;
        }
        if (!read.empty()) read += ", ";
        // Tidied as text only, without touching the disk: /work/../lib/a becomes /lib/a, and
        // symbolic links are not followed.
        read += path.lexically_normal().string();
    }
    text += " ";
    text += read.empty() ? LoadResString(kIdsNoDataFileRead)
                         : FormatResString(kIdsDataFilesRead, {read});
    return text;
}

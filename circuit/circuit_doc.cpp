/*
 * Keeps a circuit's wires and devices in a slot list and carries it through files, edits, node
 * numbering and closing. CircuitChanged is the common end of an edit: it tidies the wires, numbers
 * the nodes, recomputes the extent, sets the modified flag and then updates the other views.
 * Loading and saving go through records, which skip empty slots, so indexes are stable only while
 * the document stays loaded. Problems and windows are reached only through the hooks, observers
 * and command handler, and an empty hook or null handler is passed over. Code that adds or deletes
 * elements directly must renumber before asking for nodes.
 */
#include "circuit/circuit_doc.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "circuit/device_catalogue.h"
#include "model/model_doc.h"
#include "platform/archive.h"
#include "platform/clipboard_format.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"

// The hooks are created on the first call, so other static objects may fill them in during
// start-up whatever the initialisation order. All circuit documents share this one set.
CircuitDocHooks& GetCircuitDocHooks() {
    static CircuitDocHooks hooks;
    return hooks;
}

// The stamp keeps only the low 32 bits of the time, going through unsigned so that the value
// wraps: 2147483648 seconds becomes -2147483648, and 4294967301 becomes 5. A later stamp is
// therefore not necessarily the larger number.
std::int32_t CCircuitDoc::CurrentStamp() {
    const auto& now = GetCircuitDocHooks().currentTime;
    const std::int64_t seconds = now ? now() : static_cast<std::int64_t>(std::time(nullptr));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds));  // the low 32 bits
}

CCircuitDoc::CCircuitDoc(bool hidden)
    : CFloatDoc(hidden),
      m_nStamp(CurrentStamp()),
      m_clipboardFormat(RegisterClipboardFormat(kCircuitClipboardFormatName)),
      m_pUndo(std::make_unique<CircuitUndoManager>(*this)) {}

// Observers are told here too, so a document destroyed without OnCloseDocument still announces
// itself. The members are still alive while this body runs.
CCircuitDoc::~CCircuitDoc() { NotifyGone(); }

void CCircuitDoc::NotifyGone() { m_observers.Notify(this); }

// The comparison keeps a problem that lets go late from clearing another one that has since taken
// its place.
void CCircuitDoc::ClearCurrentProblem(CDocument* problem) {
    if (m_pCurrentProblem == problem) m_pCurrentProblem = nullptr;
}

// The former handler is returned even when it is not the target and stays in place, so the caller
// learns from the answer whether its own was released.
CircuitCommandTarget* CCircuitDoc::ReleaseCommandHandler(CircuitCommandTarget* target) {
    CircuitCommandTarget* former = m_pCommandHandler;
    if (former == target) m_pCommandHandler = nullptr;
    return former;
}

void CCircuitDoc::AddLabelObserver(Observer<const TypedLabelEvent&>* observer) {
    m_labelObservers.Add(observer);
}

void CCircuitDoc::RemoveLabelObserver(Observer<const TypedLabelEvent&>* observer) {
    m_labelObservers.Remove(observer);
}

void CCircuitDoc::NotifyBlockSelected(const std::string& name) {
    TypedLabelEvent event;
    // Takes at most 16 bytes, then steps back over UTF-8 continuation bytes. With a 17-byte name
    // ending in a two-byte character, name[16] is a continuation byte, so n drops to 15 and the
    // whole character is left out. The terminator needs a seventeenth byte in the event.
    std::size_t n = std::min<std::size_t>(name.size(), 16);
    // Never cut inside a character.
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    std::memcpy(event.name, name.data(), n);
    event.name[n] = '\0';
    event.kind = 0;
    event.flag = 1;
    m_labelObservers.Notify(event);
}

// ---------------------------------------------------------------------------
// Framework

void CCircuitDoc::SetModifiedFlag(bool modified) {
    CFloatDoc::SetModifiedFlag(modified);
    // Clearing the flag leaves the stamp alone, so after a save the document still carries the
    // stamp that was written to the file.
    if (modified) m_nStamp = CurrentStamp();
}

bool CCircuitDoc::IsHandlerCommand(unsigned id) {
    return (id >= 33100 && id <= 33103) || (id >= 32700 && id <= 32709) || id == 57612;
}

// A non-null ui marks a state query, passed to the handler as code -1; null means the command
// itself, code 0. What the handler declines falls through to the base class.
bool CCircuitDoc::OnDocumentCommand(unsigned id, DocumentCommandUI* ui) {
    if (m_pCommandHandler && IsHandlerCommand(id) &&
        m_pCommandHandler->OnCmdMsg(id, ui != nullptr ? -1 : 0, ui, nullptr))
        return true;
    return CFloatDoc::OnDocumentCommand(id, ui);
}

void CCircuitDoc::DeleteContents() {
    m_elements.clear();
    m_nodes.clear();
    m_nNodeCount = 0;
    // The undo steps belong to the slots just emptied, so the history is replaced along with them.
    m_pUndo = std::make_unique<CircuitUndoManager>(*this);
}

void CCircuitDoc::Serialize(CArchive& ar) {
    // The circuit reader and writer work on the file directly, past the archive's buffer. Flushing
    // first brings the file position in line with the archive.
    ar.Flush();
    CFile& file = *ar.GetFile();
    if (ar.IsStoring()) {
        // A changed circuit is saved with the time of the save.
        if (IsModified()) m_nStamp = CurrentStamp();
        WriteCircuitFile(file, m_nStamp, GetRecords());
        return;
    }
    // The read finishes before any member is assigned, so an exception from it leaves both stamp
    // and elements untouched.
    const CircuitFileContent content = ReadCircuitFile(file);
    m_nStamp = content.stamp;
    SetRecords(content.elements);
    if (content.oldVersion) ShowMessageBox(LoadResString(CircuitMsg::kOldVersion), MB_OK);
}

bool CCircuitDoc::OnNewDocument() {
    if (!CFloatDoc::OnNewDocument()) return false;
    SetViewParameters(-100.0f, -100.0f, 100.0f, 100.0f);
    if (const auto& notify = GetCircuitDocHooks().notifyProblemsOfCircuit)
        notify(*this, GetPathName());
    return true;
}

bool CCircuitDoc::OnOpenDocument(const std::string& path) {
    CFileStatus status;
    if (CFile::GetStatus(path, status)) {
        if (!CFloatDoc::OnOpenDocument(path)) return false;
        // The path must be set before the hook runs, because the hook is handed GetPathName() to
        // find the problems that use this circuit.
        SetPathName(path, true);
        if (!IsHidden()) {
            if (const auto& notify = GetCircuitDocHooks().notifyProblemsOfCircuit)
                notify(*this, GetPathName());
        }
        return true;
    }
    const auto& silent = GetCircuitDocHooks().isSilentOpen;
    // The order of the tests matters: an embedded or silent open answers yes before the message
    // box is reached, so no dialog appears there.
    const bool create = m_bEmbedded || (silent && silent()) ||
                        ShowMessageBox(FormatResString(CircuitMsg::kCreateFile, {path}),
                                       MB_OKCANCEL | MB_ICONQUESTION) == kIdOk;
    if (!create) return false;
    if (!CFloatDoc::OnNewDocument()) return false;
    SetPathName(path, false);
    SetViewParameters(-100.0f, -100.0f, 100.0f, 100.0f);
    if (const auto& notify = GetCircuitDocHooks().notifyProblemsOfCircuit)
        notify(*this, GetPathName());
    return true;
}

bool CCircuitDoc::OnSaveDocument(const std::string& path) {
    // Decided before the save, so that the test after it still compares with the path the document
    // had at the start. A save under the same path skips both the search for another open circuit
    // and the rebinding of problems.
    const bool renamed = !SameDocumentPath(path, GetPathName());
    if (renamed) {
        if (const auto& find = GetCircuitDocHooks().findOpenCircuit) {
            CCircuitDoc* other = find(*this, path);
            if (other != nullptr && other != this) {
                ShowMessageBox(FormatResString(CircuitMsg::kPathInUse, {path}),
                               MB_OK | MB_ICONEXCLAMATION);
                return false;
            }
        }
    }
    // The framework writes beside the file and renames; the modified flag
    // is cleared only when that succeeded.
    if (!CFloatDoc::OnSaveDocument(path)) return false;
    if (renamed && !IsHidden()) {
        if (const auto& notify = GetCircuitDocHooks().notifyProblemsOfCircuit) notify(*this, path);
    }
    return true;
}

// The empty path makes the hook detach the problems without attaching others. The base's close
// comes last, so problems and observers are told while the document is still whole.
void CCircuitDoc::OnCloseDocument() {
    if (!IsHidden()) {
        if (const auto& notify = GetCircuitDocHooks().notifyProblemsOfCircuit) notify(*this, {});
    }
    NotifyGone();
    CFloatDoc::OnCloseDocument();
}

// ---------------------------------------------------------------------------
// Elements

CCircElement* CCircuitDoc::GetElement(std::int32_t index) const {
    // The range is tested before the conversion to an unsigned type, where -1 would become a huge
    // index. Callers may thus pass -1 for "no element".
    if (index < 0 || index >= GetSlotCount()) return nullptr;
    return m_elements[static_cast<std::size_t>(index)].get();
}

CCircDevice* CCircuitDoc::GetDevice(std::int32_t index) const {
    CCircElement* e = GetElement(index);
    return e != nullptr && e->IsDevice() ? static_cast<CCircDevice*>(e) : nullptr;
}

std::int32_t CCircuitDoc::CountElements() const {
    return static_cast<std::int32_t>(std::count_if(m_elements.begin(), m_elements.end(),
                                                   [](const auto& e) { return e != nullptr; }));
}

// Sets the index to the slot about to be filled, which keeps index and slot equal. Growing the
// list may move the slots but not the elements, so element pointers survive while iterators and
// references into the list do not. The modified flag is left to the caller.
std::int32_t CCircuitDoc::AddElement(std::unique_ptr<CCircElement> element) {
    const std::int32_t index = GetSlotCount();
    element->index = index;
    m_elements.push_back(std::move(element));
    return index;
}

// The catalogue's name serves as the prefix for the unique name. The device is shifted by the
// difference between target and current pin 0: with pin 0 at (-10, 0) and the target (30, 40), it
// moves by (40, 40).
CCircDevice* CCircuitDoc::AddDevice(CircuitPoint pin0, std::int32_t code) {
    std::unique_ptr<CCircDevice> device = DeviceCatalogue::Get().CreateDevice(code);
    if (!device) return nullptr;
    device->name = MakeUniqueName(device->name, device->IsBlock());
    device->Move(pin0 - device->GetPin(0));
    device->LayoutTexts(nullptr);
    // The raw pointer is taken before the move, which leaves `device` null.
    CCircDevice* added = device.get();
    AddElement(std::move(device));
    SetModifiedFlag(true);
    return added;
}

bool CCircuitDoc::AddWire(const CCircWire& wire) {
    if (wire.IsZeroLength()) return false;
    AddElement(std::make_unique<CCircWire>(wire));
    SetModifiedFlag(true);
    return true;
}

// The view is told first, while the element still exists to be repainted. The slot is emptied
// rather than erased, so no other index shifts. Neither the modified flag nor the nodes are
// updated here.
void CCircuitDoc::DeleteElement(std::int32_t index, CircuitViewLink* view) {
    CCircElement* e = GetElement(index);
    if (e == nullptr) return;
    if (view) {
        view->Deselect(index);
        view->InvalidateElement(*e);
    }
    m_elements[static_cast<std::size_t>(index)].reset();
}

// Blocks and other devices have separate name spaces, so a block and a resistor may both be called
// "A1".
CCircDevice* CCircuitDoc::FindDeviceByName(const std::string& name, std::int32_t excluded,
                                           bool block) const {
    for (const auto& e : m_elements) {
        if (!e || !e->IsDevice() || e->index == excluded) continue;
        auto* d = static_cast<CCircDevice*>(e.get());
        if (d->IsBlock() == block && d->name == name) return d;
    }
    return nullptr;
}

std::string CCircuitDoc::MakeUniqueName(const std::string& prefix, bool block) const {
    // Among n + 1 candidates one is free whatever n devices are named.
    const std::int64_t limit = static_cast<std::int64_t>(m_elements.size()) + 1;
    // Gaps are filled first: with R1 and R3 present, the prefix "R" gives R2. Different n give
    // different names, so the loop returns before running out of candidates.
    for (std::int64_t n = 1; n <= limit; ++n) {
        std::string name = prefix + std::to_string(n);
        if (FindDeviceByName(name, -1, block) == nullptr) return name;
    }
    return prefix + std::to_string(limit + 1);
}

std::vector<std::int32_t> CCircuitDoc::DevicesStartingAt(CircuitPoint point) const {
    std::vector<std::int32_t> found;
    for (const auto& e : m_elements) {
        if (!e || !e->IsDevice()) continue;
        const CircuitPoint a = e->GetPin(0), b = e->GetPin(1);
        // The left pin may be either one: a device with pins (100, 0) and (0, 0) starts at (0, 0)
        // just as its mirror image does.
        if (a.y == b.y && std::min(a.x, b.x) == point.x && a.y == point.y)
            found.push_back(e->index);
    }
    return found;
}

// Asks about every device before deleting any, so a Cancel at the last question still leaves them
// all. After consent the earlier selection is not put back.
bool CCircuitDoc::ConfirmReplaceAtPoint(CircuitPoint point, CircuitViewLink* view) {
    const std::vector<std::int32_t> found = DevicesStartingAt(point);
    if (found.empty()) return true;
    const CircuitSelection before = view ? view->GetSelection() : CircuitSelection{};
    for (std::int32_t index : found) {
        if (view) {
            view->ClearSelection();
            view->AddToSelection(index);
        }
        if (ShowMessageBox(LoadResString(CircuitMsg::kReplaceDevice),
                           MB_OKCANCEL | MB_ICONQUESTION) != kIdOk) {
            if (view) view->SetSelection(before);
            return false;
        }
    }
    for (std::int32_t index : found) DeleteElement(index, view);
    return true;
}

// ---------------------------------------------------------------------------
// Circuit

FloatRect CCircuitDoc::GetExtent() const {
    FloatRect r = FloatRect::Empty();
    for (const auto& e : m_elements)
        if (e) r = FloatRect::Union(r, e->GetBounds());
    if (r.IsEmpty()) return {-150.0f, -150.0f, 150.0f, 150.0f};
    // The longer side decides. Bounds of 100 x 20 centred on (50, 10) grow to (-100, -140, 200,
    // 160), whereas 400 x 20 stays as it is.
    if (std::max(r.x1 - r.x0, r.y1 - r.y0) < 300.0f) {
        const float cx = (r.x0 + r.x1) / 2.0f, cy = (r.y0 + r.y1) / 2.0f;
        r = FloatRect::Union(r, {cx - 150.0f, cy - 150.0f, cx + 150.0f, cy + 150.0f});
    }
    return r;
}

// Cuts each wire that a pin or wire end touches between its ends. With a pin at (40, 0), the wire
// (0, 0)-(100, 0) becomes (40, 0)-(100, 0) in its slot, and (0, 0)-(40, 0) is appended. The slot
// count is read anew on each pass, so appended parts are examined too. The strict test leaves out
// a wire's own ends; without it the splitting would never end.
bool CCircuitDoc::SplitWiresAtPins() {
    bool changed = false;
    for (std::int32_t i = 0; i < GetSlotCount(); ++i) {
        for (int pin = 0; pin < 2; ++pin) {
            const CCircElement* e = GetElement(i);
            if (e == nullptr) break;
            const CircuitPoint p = e->GetPin(pin);
            for (std::int32_t w = 0; w < GetSlotCount(); ++w) {
                CCircElement* candidate = GetElement(w);
                if (candidate == nullptr || candidate->IsDevice()) continue;
                auto* wire = static_cast<CCircWire*>(candidate);
                if (!wire->ContainsStrictly(p)) continue;
                // This wire keeps its slot as (point, p1); the part before
                // the point is appended.
                const CCircWire before(wire->p0, p, wire->direction);
                wire->p0 = p;
                AddWire(before);
                changed = true;
            }
        }
    }
    return changed;
}

// Deletes one wire and returns at once, since the loop's element is gone by then. Normalize calls
// again until nothing is found.
bool CCircuitDoc::RemoveZeroLengthWires(CircuitViewLink* view) {
    for (const auto& e : m_elements) {
        if (e && !e->IsDevice() && static_cast<const CCircWire&>(*e).IsZeroLength()) {
            DeleteElement(e->index, view);
            return true;
        }
    }
    return false;
}

bool CCircuitDoc::RemoveDuplicateWires(CircuitViewLink* view) {
    for (const auto& e : m_elements) {
        if (!e || e->IsDevice()) continue;
        const CircuitPoint a = e->GetPin(0), b = e->GetPin(1);
        // The other element may also be a device: a wire running straight between a device's two
        // pins is removed and the device stays. Direction does not matter, and of two equal wires
        // the one in the lower slot goes.
        for (const auto& other : m_elements) {
            if (!other || other->index == e->index) continue;
            const CircuitPoint c = other->GetPin(0), d = other->GetPin(1);
            if ((a == c && b == d) || (a == d && b == c)) {
                DeleteElement(e->index, view);
                return true;
            }
        }
    }
    return false;
}

// The index must hold a wire, as the cast is unchecked. Joining needs exactly one other element at
// the point, a wire of the same direction; a device pin or a third wire keeps the joint. For
// example, (0, 0)-(50, 0) meeting (80, 0)-(50, 0) at end 1 becomes (0, 0)-(80, 0).
bool CCircuitDoc::MergeAtEnd(std::int32_t wireIndex, int end, CircuitViewLink* view) {
    auto* wire = static_cast<CCircWire*>(GetElement(wireIndex));
    const CircuitPoint point = wire->GetPin(end);
    CCircWire* meeting = nullptr;
    int meetingEnd = 0;
    int count = 0;
    for (const auto& e : m_elements) {
        if (!e || e->index == wireIndex) continue;
        const int at = e->GetPin(0) == point ? 0 : e->GetPin(1) == point ? 1 : -1;
        if (at < 0) continue;
        if (e->IsDevice()) return false;
        if (++count > 1) return false;
        meeting = static_cast<CCircWire*>(e.get());
        meetingEnd = at;
    }
    if (meeting == nullptr || meeting->direction != wire->direction) return false;
    (end == 0 ? wire->p0 : wire->p1) = meeting->GetPin(1 - meetingEnd);
    // Deleted only after its far end has been copied into the surviving wire.
    DeleteElement(meeting->index, view);
    return true;
}

bool CCircuitDoc::MergeCollinearWires(CircuitViewLink* view) {
    for (std::int32_t i = 0; i < GetSlotCount(); ++i) {
        for (int end = 0; end < 2; ++end) {
            const CCircElement* e = GetElement(i);
            if (e == nullptr || e->IsDevice()) break;
            if (MergeAtEnd(i, end, view)) return true;
        }
    }
    return false;
}

// Any change restarts at the splitting, so joining runs only when there are no overlaps,
// zero-length wires or duplicates left. Take (0, 0)-(60, 0) and (40, 0)-(100, 0): splitting leaves
// 0-40, 40-60 twice and 60-100; one double is removed, and two joins give (0, 0)-(100, 0).
bool CCircuitDoc::Normalize(CircuitViewLink* view) {
    while (SplitWiresAtPins() || RemoveZeroLengthWires(view) || RemoveDuplicateWires(view) ||
           MergeCollinearWires(view)) {
    }
    return true;
}

// Pins share a node only when their points are equal, so a wire merely passing over a pin is not
// connected until it has been split there. A wire (0, 0)-(50, 0) followed by a device (50,
// 0)-(100, 0) gets nodes 0, 1 and 1, 2.
void CCircuitDoc::RebuildNodes() {
    m_nodes.clear();
    m_nNodeCount = 0;
    for (const auto& e : m_elements) {
        if (!e) continue;
        for (int pin = 0; pin < 2; ++pin) {
            // Inserts the point with the next number only if it is new; otherwise the existing
            // entry is returned and its number is reused.
            auto [it, added] = m_nodes.try_emplace(e->GetPin(pin), m_nNodeCount, 0);
            if (added) ++m_nNodeCount;
            ++it->second.second;
            (pin == 0 ? e->node0 : e->node1) = it->second.first;
        }
    }
    // Needs a second pass, because a pin count is final only after every element has been seen. A
    // pin alone at its point is free.
    for (const auto& e : m_elements) {
        if (!e) continue;
        e->free0 = NodePinCount(e->GetPin(0)) == 1;
        e->free1 = NodePinCount(e->GetPin(1)) == 1;
    }
}

// Answers from the last numbering: after elements are added or deleted the map is out of date
// until RebuildNodes runs.
std::int32_t CCircuitDoc::FindNodeAt(CircuitPoint point) const {
    const auto it = m_nodes.find(point);
    return it == m_nodes.end() ? -1 : it->second.first;
}

std::int32_t CCircuitDoc::NodePinCount(CircuitPoint point) const {
    const auto it = m_nodes.find(point);
    return it == m_nodes.end() ? 0 : it->second.second;
}

bool CCircuitDoc::GetNetlist(std::vector<CCircDeviceData>& list) {
    RebuildNodes();
    list.clear();
    for (const auto& e : m_elements)
        if (e) list.push_back(e->GetData());
    return true;
}

void CCircuitDoc::UpdateOtherViews(CircuitViewLink* view) {
    UpdateAllViews(view ? view->GetUpdateSender() : nullptr, 0, nullptr);
}

// The order matters: the nodes rely on wires already split at the pins, the extent on the final
// elements, and the views are updated last so that they draw the finished state. The stamp is
// renewed even when tidying changed nothing.
void CCircuitDoc::CircuitChanged(CircuitViewLink* view) {
    Normalize(view);
    RebuildNodes();
    const FloatRect extent = GetExtent();
    SetViewParameters(extent.x0, extent.y0, extent.x1, extent.y1);
    SetModifiedFlag(true);
    UpdateOtherViews(view);
}

std::vector<CircuitFileElement> CCircuitDoc::GetRecords() const {
    std::vector<CircuitFileElement> records;
    for (const auto& e : m_elements)
        if (e) records.push_back(e->ToRecord());
    return records;
}

// Builds the new list aside, so an exception on the way leaves the old elements in place. Indexes
// count the elements kept, so a skipped record leaves no gap.
void CCircuitDoc::SetRecords(const std::vector<CircuitFileElement>& records) {
    ElementList elements;
    elements.reserve(records.size());
    for (const CircuitFileElement& r : records) {
        std::unique_ptr<CCircElement> e = CCircElement::FromRecord(r);
        if (!e) continue;  // the readers let no such record through
        e->index = static_cast<std::int32_t>(elements.size());
        elements.push_back(std::move(e));
    }
    m_elements = std::move(elements);
    // The node map stays empty until RebuildNodes, and FindNodeAt answers -1 meanwhile. The old
    // undo steps refer to the replaced slots, hence the new manager.
    m_nodes.clear();
    m_nNodeCount = 0;
    m_pUndo = std::make_unique<CircuitUndoManager>(*this);
}

std::vector<std::uint8_t> CCircuitDoc::CopyToPayload(const CircuitSelection& selection) const {
    std::vector<CircuitFileElement> records;
    // Walks the list instead of the selection, so a selected index whose slot is empty simply
    // drops out.
    for (const auto& e : m_elements)
        if (e && selection.count(e->index) != 0) records.push_back(e->ToRecord());
    if (records.empty()) return {};
    return WriteCircuitPayload(records);
}

// A result of 0 means either that the label is in order or that nothing was checked. The `true`
// asks for the model to be looked at as well.
int CCircuitDoc::GetBlockLabelStatus(const CCircDevice& device) const {
    if (!device.IsBlock() || m_pCurrentProblem == nullptr) return 0;
    const auto& check = GetCircuitDocHooks().checkBlockLabel;
    return check ? check(*this, device.name, true) : 0;
}

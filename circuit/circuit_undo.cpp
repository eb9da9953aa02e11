/*
 * Keeps whole copies of the circuit in a map by id, while undo and redo entries carry just a text
 * and an id. A committed step reaches Record, which files the state from before the change; Undo
 * and Redo then restore an entry's snapshot and move the two cursors. m_current names the snapshot
 * that equals the present state and m_saved the one that equals the saved state, and comparing
 * them sets the document's modified flag.
 */
#include "circuit/circuit_undo.h"

#include <algorithm>
#include <set>

#include "circuit/circuit_doc.h"
#include "platform/document.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"

namespace {

constexpr unsigned kSettingsSection = 550;
constexpr const char* kDepthEntry = "CircuitUndoStackDepth";

int ClampDepth(int depth) { return std::clamp(depth, 0, CircuitUndoManager::kMaxDepth); }

}  // namespace

// ---------------------------------------------------------------------------
// CircuitSnapshot

CircuitSnapshot::CircuitSnapshot(const CCircuitDoc& doc, const CircuitViewLink* view) {
    m_elements.reserve(doc.m_elements.size());
    for (const auto& e : doc.m_elements) m_elements.push_back(e ? e->Clone() : nullptr);
    if (view) m_selection = view->GetSelection();
}

CircuitSnapshot::~CircuitSnapshot() = default;

// The document receives fresh clones and the snapshot keeps its own, so the same state can be
// restored again later. Slots added since the snapshot stay empty: 3 slots restored into a list of
// 5 leave slots 3 and 4 null.
void CircuitSnapshot::Restore(CCircuitDoc& doc, CircuitViewLink* view) const {
    for (auto& e : doc.m_elements) {
        if (e && view) view->InvalidateElement(*e);
        e.reset();
    }
    // The document's list only grows, so every slot of the snapshot exists.
    if (doc.m_elements.size() < m_elements.size()) doc.m_elements.resize(m_elements.size());
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        if (!m_elements[i]) continue;
        doc.m_elements[i] = m_elements[i]->Clone();
        doc.m_elements[i]->index = static_cast<std::int32_t>(i);
        if (view) view->InvalidateElement(*doc.m_elements[i]);
    }
    if (view) view->SetSelection(m_selection);
}

// ---------------------------------------------------------------------------
// CircuitUndoManager

CircuitUndoManager::CircuitUndoManager(CCircuitDoc& doc) : m_doc(doc) { LoadDepth(); }

CircuitUndoManager::~CircuitUndoManager() = default;

void CircuitUndoManager::LoadDepth() {
    m_depth = ClampDepth(
        AppProfile().GetProfileInt(LoadResString(kSettingsSection), kDepthEntry, kDefaultDepth));
}

void CircuitUndoManager::SetDepth(int depth) {
    depth = ClampDepth(depth);
    TrimUndo(depth);
    m_depth = depth;
    AppProfile().WriteProfileInt(LoadResString(kSettingsSection), kDepthEntry, depth);
    FreeUnnamedSnapshots();
}

std::int32_t CircuitUndoManager::Store(std::unique_ptr<CircuitSnapshot> snapshot,
                                       bool wasModified) {
    const std::int32_t id = m_nextId++;
    m_store.emplace(id, std::move(snapshot));
    m_current = id;
    // An unmodified document equals its saved form, so this id becomes the saved state and a later
    // return to it clears the modified flag.
    if (!wasModified) m_saved = id;
    return id;
}

std::int32_t CircuitUndoManager::TakeSnapshot(const CircuitViewLink* view) {
    return Store(std::make_unique<CircuitSnapshot>(m_doc, view), m_doc.IsModified());
}

void CircuitUndoManager::Record(std::unique_ptr<CircuitSnapshot> before, bool wasModified,
                                unsigned textId) {
    const std::int32_t state = Store(std::move(before), wasModified);
    m_redo.clear();
    m_redoCursor = -1;
    // Entries above the cursor are undone steps kept for Redo, and a new step drops them. With
    // three entries and one undone, the cursor is 1, the list is cut to two and the new entry
    // lands at index 2.
    m_undo.resize(static_cast<std::size_t>(m_undoCursor + 1));
    m_current = -1;  // the state after the step has no snapshot yet
    m_undo.push_back({textId, LoadResString(textId), state});
    m_undoCursor = static_cast<int>(m_undo.size()) - 1;
    TrimUndo(m_depth);
    FreeUnnamedSnapshots();
}

void CircuitUndoManager::TrimUndo(int depth) {
    // The cursor drops with each removed front entry, so it keeps pointing at the same step. At
    // depth 2, a fourth step puts it at 3; one entry goes and three stay.
    while (m_undoCursor > depth && !m_undo.empty()) {
        m_undo.pop_front();
        --m_undoCursor;
    }
}

// m_saved does not keep a snapshot alive. It may go on naming a freed one, and since ids are not
// reused, m_current then cannot match it.
void CircuitUndoManager::FreeUnnamedSnapshots() {
    std::set<std::int32_t> named;
    if (m_current >= 0) named.insert(m_current);
    for (const CircuitUndoEntry& e : m_undo) named.insert(e.state);
    for (const CircuitUndoEntry& e : m_redo) named.insert(e.state);
    for (auto it = m_store.begin(); it != m_store.end();) {
        if (named.count(it->first) == 0)
            it = m_store.erase(it);
        else
            ++it;
    }
}

void CircuitUndoManager::ApplyModifiedAndUpdate() {
    m_doc.SetModifiedFlag(m_current != m_saved);
    m_doc.UpdateAllViews(nullptr, 0, nullptr);
}

void CircuitUndoManager::Undo(CircuitViewLink* view) {
    if (m_undoCursor < 0) return;
    std::int32_t state;
    // After two steps the entries hold states 0 and 1 and m_current is -1. The first undo captures
    // the present as 2, restores 1 and gives its redo entry state 2; the second finds m_current at
    // 1, reuses that id for redo and restores 0.
    if (m_current < 0) {
        state = TakeSnapshot(view);
    } else {
        state = m_current;
        if (!m_doc.IsModified()) m_saved = m_current;
    }
    const CircuitUndoEntry entry = m_undo[static_cast<std::size_t>(m_undoCursor)];
    const auto it = m_store.find(entry.state);
    if (it != m_store.end()) it->second->Restore(m_doc, view);
    m_current = entry.state;
    --m_undoCursor;
    m_redo.resize(static_cast<std::size_t>(m_redoCursor + 1));
    m_redo.push_back({entry.textId, entry.text, state});
    m_redoCursor = static_cast<int>(m_redo.size()) - 1;
    // Must follow the push above, since the new redo entry may be all that names the state just
    // captured.
    FreeUnnamedSnapshots();
    ApplyModifiedAndUpdate();
}

void CircuitUndoManager::Redo(CircuitViewLink* view) {
    if (m_redoCursor < 0) return;
    // No capture is needed here: a redo entry exists only after an undo, which left m_current
    // naming a stored state, and Record clears both. The undone entry is still in m_undo, so
    // raising its cursor brings it back.
    if (!m_doc.IsModified()) m_saved = m_current;
    const CircuitUndoEntry entry = m_redo[static_cast<std::size_t>(m_redoCursor)];
    const auto it = m_store.find(entry.state);
    if (it != m_store.end()) it->second->Restore(m_doc, view);
    m_current = entry.state;
    --m_redoCursor;
    ++m_undoCursor;
    ApplyModifiedAndUpdate();
}

const CircuitUndoEntry* CircuitUndoManager::UndoEntry() const {
    return m_undoCursor >= 0 ? &m_undo[static_cast<std::size_t>(m_undoCursor)] : nullptr;
}

const CircuitUndoEntry* CircuitUndoManager::RedoEntry() const {
    return m_redoCursor >= 0 ? &m_redo[static_cast<std::size_t>(m_redoCursor)] : nullptr;
}

std::string CircuitUndoManager::MenuText(unsigned format, const CircuitUndoEntry* entry) const {
    if (entry == nullptr) return {};
    return FormatResString(format, {entry->text});
}

std::string CircuitUndoManager::UndoMenuText() const {
    return MenuText(CircuitUndoText::kUndoFormat, UndoEntry());
}

std::string CircuitUndoManager::RedoMenuText() const {
    return MenuText(CircuitUndoText::kRedoFormat, RedoEntry());
}

void CircuitUndoManager::UpdateUndoCommand(DocumentCommandUI& ui) const {
    ui.enabled = CanUndo();
    // With no step to offer, the command's text is left as it was.
    if (ui.enabled) {
        ui.text = UndoMenuText();
        ui.textChanged = true;
    }
}

void CircuitUndoManager::UpdateRedoCommand(DocumentCommandUI& ui) const {
    ui.enabled = CanRedo();
    if (ui.enabled) {
        ui.text = RedoMenuText();
        ui.textChanged = true;
    }
}

// ---------------------------------------------------------------------------
// CircuitUndoStep

CircuitUndoStep::CircuitUndoStep(CCircuitDoc& doc, const CircuitViewLink* view)
    : m_doc(doc),
      m_snapshot(std::make_unique<CircuitSnapshot>(doc, view)),
      m_wasModified(doc.IsModified()) {}

CircuitUndoStep::~CircuitUndoStep() = default;

void CircuitUndoStep::Commit(unsigned textId) {
    // Record takes the snapshot away, so a second Commit does nothing. The modified flag passed on
    // is the one read at construction, because the change itself may have set it since.
    if (!m_snapshot) return;
    m_doc.GetUndoManager().Record(std::move(m_snapshot), m_wasModified, textId);
}

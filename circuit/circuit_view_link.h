#pragma once
// CircuitViewLink: the editing view as the circuit document sees it. The
// document's edits keep the view's selection in step (a deleted element
// leaves it, a placed or pasted one joins it), ask for repaints of the
// areas they change, and the undo snapshots copy and restore the
// selection. The drawing views implement it; HeadlessCircuitView keeps a
// plain selection for work without a window (tests, automation).
//
// Every document operation that takes a link accepts null: no view, no
// selection, nothing repainted.

#include <cstdint>
#include <set>

class CCircElement;
class CView;

using CircuitSelection = std::set<std::int32_t>;

class CircuitViewLink {
  public:
    // The selected element indexes.
    virtual const CircuitSelection& GetSelection() const = 0;
    // Replaces the selection (an undo restoring its snapshot).
    virtual void SetSelection(const CircuitSelection& selection) = 0;
    virtual void ClearSelection() = 0;
    virtual void AddToSelection(std::int32_t index) = 0;
    virtual void Deselect(std::int32_t index) = 0;
    // The element's area is repainted (called before and after it changes,
    // and before it is deleted).
    virtual void InvalidateElement(const CCircElement& element) = 0;
    // The view as the sender of document updates (the other views are
    // updated); null for none.
    virtual CView* GetUpdateSender() { return nullptr; }

  protected:
    ~CircuitViewLink() = default;
};

class HeadlessCircuitView : public CircuitViewLink {
  public:
    const CircuitSelection& GetSelection() const override { return m_selection; }
    void SetSelection(const CircuitSelection& selection) override { m_selection = selection; }
    void ClearSelection() override { m_selection.clear(); }
    void AddToSelection(std::int32_t index) override { m_selection.insert(index); }
    void Deselect(std::int32_t index) override { m_selection.erase(index); }
    void InvalidateElement(const CCircElement&) override {}

  private:
    CircuitSelection m_selection;
};

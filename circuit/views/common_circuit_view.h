#pragma once
// CCommonCircuitView: the drawing and selection view of a circuit, the base
// of the circuit editor (circuit_view.h) and of the result windows that
// draw a circuit with its currents and voltages.
//
// It shows the wires and devices of the circuit document that
// GetCircuitDoc answers (by default its own document), keeps the selection
// (a set of element indexes), hit-tests world points, runs the zoom
// commands 32835-32839 (a zoom band in zoom mode, the mouse mode's value
// 1), offers a tool tip for the element under the pointer and hosts the
// mouse trackers (circuit_trackers.h): while one runs the view's messages
// go to it first.
//
// World points of circuits are int32 on the circuit grid; a client point
// becomes one through the view's mapping, cut toward zero. The derived
// views choose the selection look (SetSelectionColours), hear about
// selection changes (OnSelectionChanged) and answer the tool tips.
//
// As the circuit document's CircuitViewLink the view keeps its selection
// in step with the document's edits and repaints what they change.

#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "circuit/circuit_geometry.h"
#include "circuit/circuit_painter.h"
#include "circuit/circuit_view_link.h"
#include "views/float_view.h"

class CCircuitDoc;
class CCircElement;
class CCommonCircTracker;
class CFont;

// Mouse modes of the circuit views (the editor adds its own above 1).
namespace CircuitMouseMode {
inline constexpr int kSelect = 0;
inline constexpr int kZoom = 1;
inline constexpr int kPlace = 2;
inline constexpr int kWires = 3;
}  // namespace CircuitMouseMode

// The zoom band's cursor.
inline constexpr int kCircuitZoomCursor = 1075;

class CCommonCircuitView : public CFloatView, public CircuitViewLink, public CircuitTextMeasure {
  public:
    // Isotropic, fit margin 0.1, scroll bars, scroll margin 0.9.
    CCommonCircuitView();
    ~CCommonCircuitView() override;

    // ---- What the derived views decide ----
    // The circuit drawn: the view's document when it is a circuit
    // document, else null.
    virtual CCircuitDoc* GetCircuitDoc() const;
    // The pen, brush and text colour of the normal or selected look;
    // nothing here.
    virtual void SetSelectionColours(CDC& dc, bool selected);
    // After every change of the selection that the view itself makes
    // (SelectAtPoint, SelectInRect); nothing here.
    virtual void OnSelectionChanged() {}
    // Whether the element may have a tool tip; true here.
    virtual bool MayShowToolTip(std::int32_t index, const CCircElement& element) const;
    // The tool tip of an element; false (none) here.
    virtual bool GetToolTipText(std::string& text, std::int32_t index,
                                const CCircElement& element) const;
    // The block check of a block device (the "?" marker); 0 here.
    virtual int BlockLabelStatus(const CCircDevice& device) const;

    // ---- Mouse mode ----
    int GetMouseMode() const { return m_mouseMode; }
    int GetSavedMouseMode() const { return m_savedMode; }
    // The mode becomes `mode`; the cursor follows.
    void SetMouseMode(int mode);

    // ---- Selection (element indexes of the document) ----
    bool IsSelected(std::int32_t index) const { return m_selection.count(index) != 0; }
    // The selected indexes that name an element of the document.
    std::int32_t CountSelected() const;
    const CircuitSelection& GetSelection() const override { return m_selection; }
    void SetSelection(const CircuitSelection& selection) override;
    void ClearSelection() override;
    void AddToSelection(std::int32_t index) override;
    void Deselect(std::int32_t index) override;
    void InvalidateElement(const CCircElement& element) override;
    CView* GetUpdateSender() override { return this; }
    // With Control (flag 8) every element hit at the point toggles;
    // without, the selection becomes the elements hit. Then
    // OnSelectionChanged.
    void SelectAtPoint(int flags, FloatPoint world);
    // Without Control the selection is cleared first; every element whose
    // two pins lie in the rectangle (borders included) joins. Then
    // OnSelectionChanged.
    void SelectInRect(int flags, const FloatRect& world);

    // ---- Hit tests (-1: none) ----
    // The first element, in document order, whose hit test takes the point.
    std::int32_t HitTestElement(CircuitPoint p) const;
    // The first device whose body takes the point.
    std::int32_t HitTestDevice(CircuitPoint p) const;
    // The end code (0 or 1) of the first wire with an end at the point.
    int HitTestWireEnd(FloatPoint world) const;
    // Whether a selected element is hit.
    bool HitTestSelected(FloatPoint world) const;
    // The circuit node at exactly the point after the last numbering.
    std::int32_t FindNodeAt(FloatPoint world) const;

    // ---- Coordinates ----
    // A client point through the view's mapping to world, cut toward zero.
    CircuitPoint ClientToWorldInt(CPoint client) const;
    // The client rectangle's world rectangle, ordered.
    FloatRect ClientRectToWorld(const RECT& client) const;
    // The absolute world extents of a device rectangle of that size.
    FloatPoint DeviceSizeToWorld(int width, int height) const;
    // The client pixel of a world point (y down).
    CPoint WorldToClient(FloatPoint world) const;
    // The client rectangle (y down, ordered) of a world rectangle, as
    // WorldRectToDevice encloses it.
    CRect WorldRectToClient(const FloatRect& world) const;

    // ---- Drawing ----
    bool ShowsPinMarkers() const { return m_showPinMarkers; }
    void SetShowPinMarkers(bool show) { m_showPinMarkers = show; }
    void CreateElementFont(CFont& font) const;
    // The part of `dc` to paint, in the palette's background colour.
    static void FillBackground(CDC& dc);
    // Every element of the circuit in list order: its texts laid out with
    // the context, then drawn in its look. The element font must be
    // selected.
    void DrawElements(CDC& dc);
    // The text size of the element font through the view's own context.
    CircuitSize TextSizeInWorld(const std::string& text) const override;

    // ---- Tool tips ----
    // The tip of the element under a client point ("" for none): the
    // element's text when MayShowToolTip and GetToolTipText give one, at
    // most 80 characters. The view shows it as the pointer rests there.
    std::string ToolTipAt(CPoint client) const;
    // The tip of tool `id` (element id + 1); "" for 0 or an id beyond the
    // elements.
    std::string ToolTipForTool(std::int32_t id) const;

    // ---- Trackers ----
    void SetActiveTracker(CCommonCircTracker* tracker) { m_pTracker = tracker; }
    CCommonCircTracker* GetActiveTracker() const { return m_pTracker; }

    // ---- CFloatView ----
    // The background and the elements in the element font (no grid).
    void OnDraw(CDC* dc) override;
    // A view first updated before its window had a size fits the circuit
    // when it gets one.
    void OnInitialUpdate() override;
    void OnSize(UINT type, int cx, int cy) override;
    FloatRect GetDocumentExtent() const override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  protected:
    // A left press in zoom mode: the zoom band; true when the press was
    // taken.
    bool OnZoomPress(CPoint client);
    // The cursor for the pointer at a client point; in zoom mode the zoom
    // cursor, otherwise none here (the derived views choose).
    virtual void UpdateCursor(CPoint client);
    // The tool tip follows the pointer.
    void UpdateToolTip(CPoint client);

    int m_mouseMode = CircuitMouseMode::kSelect;
    int m_savedMode = CircuitMouseMode::kSelect;

  private:
    void OnZoomCommand(UINT id);

    CircuitSelection m_selection;
    bool m_showPinMarkers = true;
    CCommonCircTracker* m_pTracker = nullptr;
    std::string m_shownTip;
    bool m_fitWhenSized = false;
};

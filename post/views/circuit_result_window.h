#pragma once
// The circuit window of a result: the circuit drawing with its devices
// selectable (CShowCircuitView), beside it a tree of the devices with their
// values (CCircuitTree, pane 1148 of the frame's side dock) and, for a
// result with time layers, two time plots of the selected devices under the
// drawing (CShowCircuitTimeplotView: current and voltage).
//
// Selection is the results document's: each device's flags word
// (post/circuit_result.h) says whether it is selected. A view whose
// selection changes writes the flags of the devices it knows and sends
// hint 6 in two passes; on the second pass the drawing and the tree take
// the flags over and the time plots remake their curves.
//
// Opening (the results document's command 32905, the field window's button
// and menu item): a circuit that no longer matches its results (edited
// after the solve) is refused with message 35806 and no window opens; a
// circuit file that cannot be read with message 35807.
//
// Frame commands: 32914 time plots on or off (only with time layers),
// 34003 tree pane on or off, 34004 tree pane off, 57648 another window.
// Tree commands: 57634/57635 copy, 32912 collapse and 32913 expand the item
// under the last right click with everything below it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "circuit/views/common_circuit_view.h"
#include "ui/tree_view_formatted.h"
#include "views/axes_view_alone.h"
#include "views/float_view.h"

class CMDIFrameWindow;
class CSplitterWnd;

namespace ShowSpace {

class CCircuitTree;
class CShowCircuitDoc;
class ShowDoc;

inline constexpr UINT kCircuitWindowResource = 146;
inline constexpr UINT kCircuitTreePaneId = 1148;
inline constexpr UINT kCircuitTreeImages = 147;
inline constexpr UINT kCircuitTreeContextMenu = 1143;
inline constexpr UINT kCircuitPlotContextMenu = 182;

namespace CircuitWindowCommand {
inline constexpr UINT kOpen = 32905;
inline constexpr UINT kTimePlots = 32914;
inline constexpr UINT kTree = 34003;
inline constexpr UINT kTreeOff = 34004;
inline constexpr UINT kCollapse = 32912;
inline constexpr UINT kExpand = 32913;
inline constexpr UINT kMonochrome = 35535;
inline constexpr UINT kNewWindow = 57648;
inline constexpr UINT kLayerFromMainFrame = 59440;
}  // namespace CircuitWindowCommand

// What a view of the circuit tells about the selection of a device.
class ISelectionStateReader {
  public:
    virtual bool IsSelectedDevice(int device) const = 0;
    virtual bool IsValidDevice(int device) const = 0;

  protected:
    ~ISelectionStateReader() = default;
};

class CShowCircuitView : public CCommonCircuitView, public ISelectionStateReader {
  public:
    ShowDoc* GetShowDoc() const;
    CShowCircuitDoc* GetCircuit() const;

    // The drawing of the document's circuit result (null without one).
    CCircuitDoc* GetCircuitDoc() const override;
    void SetSelectionColours(CDC& dc, bool selected) override;
    void OnSelectionChanged() override;
    bool MayShowToolTip(std::int32_t index, const CCircElement& element) const override;
    // The device's nominal value (resistors, inductors, capacitors), its
    // current and its voltage, a line each.
    bool GetToolTipText(std::string& text, std::int32_t index,
                        const CCircElement& element) const override;

    bool IsSelectedDevice(int device) const override;
    bool IsValidDevice(int device) const override;

    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    void OnDraw(CDC* dc) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    bool m_bSyncing = false;
};

class CCircuitTree : public CTreeViewFormatted, public ISelectionStateReader {
  public:
    CCircuitTree();
    ~CCircuitTree() override;

    ShowDoc* GetShowDoc() const;
    CShowCircuitDoc* GetCircuit() const;

    // The device of an item: the item data of its top-level ancestor; -1
    // for no item.
    int DeviceOfItem(HTREEITEM item);
    // The top-level item of a device, or null.
    HTREEITEM ItemOfDevice(int device);
    // Removes every device's lines and inserts the lines of its kinds 0
    // (resistors, inductors, capacitors), 1, 2 and 5.
    void FillValueLines();
    // The item under the last right click (null when none).
    HTREEITEM GetRightClickItem() const { return m_hRightClick; }

    bool IsSelectedDevice(int device) const override;
    bool IsValidDevice(int device) const override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

  protected:
    bool PreCreateWindow(DWORD& style) override;

  private:
    void WriteSelection();
    void TakeSelection();
    void ExpandBelow(HTREEITEM item, bool expand, UINT state);

    bool m_bInitialised = false;
    bool m_bSyncing = false;
    HTREEITEM m_hRightClick = nullptr;
    std::unique_ptr<ItemInfoProvider> m_pValueProvider;
};

// The value provider of the circuit tree: an item's text "name symbol =
// value unit" split into its four parts for copying; an item that is not
// selected is written in the colour of its device's current curve when the
// time plots draw one, so that the tree matches the plots.
class CItemInfoProviderValue : public CItemInfoProviderIntrinsic {
  public:
    struct Parts {
        std::string name, symbol, value, unit;
    };
    CItemInfoProviderValue(CTreeCtrl* tree, CCircuitTree* owner = nullptr)
        : CItemInfoProviderIntrinsic(tree), m_pTree(tree), m_pOwner(owner) {}
    static Parts Split(const std::string& text);
    void GetItemText(std::string& text, HTREEITEM item, bool strip, UINT format) override;
    void GetColors(CItemColors& colours, HTREEITEM item) override;

  private:
    CTreeCtrl* m_pTree;
    CCircuitTree* m_pOwner;
};

class CShowCircuitTimeplotView : public CAxesViewAlone {
  public:
    struct AxisRecord {
        std::string symbol = "T";
        std::string name = "Time";
        std::string unit = "s";
        float minimum = 0.0f;
        float maximum = 1.0f;
    };

    explicit CShowCircuitTimeplotView(int kind = 1) : m_nKind(kind) {}

    ShowDoc* GetShowDoc() const;
    CShowCircuitDoc* GetCircuit() const;
    int GetQuantityKind() const { return m_nKind; }
    // Axis captions of kind 0 (x) and `kind` (y), the visible rectangle from
    // their ranges, a redraw.
    void ShowQuantityKind(int kind);
    AxisRecord& GetAxisRecord(int kind);
    void SetAxisCaptionsFrom(const AxisRecord& x, const AxisRecord& y);
    // The curves of the selected devices anew, the y range fitted to them.
    void Rescale();
    void SetBlackAndWhite(bool on);

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    void OnDraw(CDC* dc) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    void OnRButtonDown(UINT flags, CPoint point) override;

  private:
    int m_nKind = 1;
    bool m_bInitialised = false;
    std::map<int, AxisRecord> m_axes;
};

class CShowCircuitFrame : public CFloatFrame {
  public:
    CShowCircuitFrame();
    ~CShowCircuitFrame() override;

    bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr) override;
    void InitialUpdateFrame(CDocument* doc, bool makeVisible) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool DestroyWindow() override;

    ShowDoc* GetShowDoc() const;
    // The drawing (row 0 of the splitter, or the single view).
    CShowCircuitView* GetCircuitView() const;
    // Row 1 (kind 1) or 2 (kind 2) of the splitter; null without it.
    CShowCircuitTimeplotView* GetTimePlot(int row) const;
    bool HasTimePlots() const;
    // Switches the time plots on or off; false when not possible.
    bool SetTimePlots(bool on);
    CCircuitTree* GetTree() const;
    CCircuitTree* OpenTree();
    void CloseTree();

  private:
    void UpdateTitle();
    CShowCircuitView* MakeSingleView(CDocument* doc);

    std::unique_ptr<CSplitterWnd> m_pSplitter;
    CCircuitTree* m_pTree = nullptr;
    HWND m_treeHwnd = nullptr;
};

// Opens (or activates) the circuit window of `doc`; null (the reason shown)
// when the result has no circuit, its circuit cannot be read or no longer
// matches the results, or no window can be made.
CShowCircuitFrame* OpenCircuitWindow(ShowDoc& doc);

// Makes a circuit window on `doc` inside `main` (the circuit template's
// frame factory).
CShowCircuitFrame* CreateCircuitResultWindow(CDocument* doc, CMDIFrameWindow* main);

// Gives the circuit template (146) its frame factory and installs the
// results document's command 32905. False when the template is missing.
bool InstallCircuitResultWindows(CMDIFrameWindow* main);

}  // namespace ShowSpace

#pragma once
// Docking windows: control bars at the left or right edge of a frame that
// stack docking frames (ui/docking_frame.h) one below the other.
//
// Each frame has a caption strip drawn by the docking window, with two small
// buttons (CDockingButton): close (command 20001) and a toggle that
// collapses (20002) or expands (20003) the frame. Expanded frames share the
// free height equally; a collapsed frame shows only its caption. A splitter
// strip along the inner edge changes the docked width: a left press on it
// starts a drag that follows the mouse with an XOR tracker drawn into the
// owner frame's window; Enter or releasing the button commits the width,
// Escape, a right click, WM_CANCELMODE or losing the capture cancel it.
// Sizes live in memory only.
//
// The owner is the frame the window docks in (its parent while docked, a
// CFrameWindow that lays its bars out); for CDockingWndChild it is the document frame
// that keeps side docks (CSideDockBars). What the program's main frame
// does besides layout (command routing to the active docking frame, the
// help context, its own menu) it offers through CDockHost.
//
// A docking window can also float in a mini-frame of its own
// (platform/win/mini_frame.h: FloatControlBar, DockControlBar). Floating,
// it has margins of 1 and no splitter, fills the mini-frame and remembers
// the mini-frame's size as its floating size, apart from its docked size;
// the mini-frame's title is the active frame's document title. A
// persistent window's mini-frame has no close box; closing a
// self-destroying window's mini-frame closes its frames. When the last
// frame of a floating persistent window goes, the window docks back at the
// side it docked at last (the left side when it never did). The frame it
// docks in stays its owner while it floats: sizes, layout, the main
// window's menu, help context and accelerators work as when docked.
//
// Caption buttons draw their symbols as shapes: a cross for close ("r"), a
// triangle pointing up for collapse ("u") and one pointing down for expand
// ("t"); the letters stay the buttons' texts.

#include <cstdint>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/frame_window.h"
#include "platform/win/mini_frame.h"

class CDC;
class CDockingFrame;
class CDockingFrameChild;
class CSideDockBars;

// Command ids of the caption buttons.
inline constexpr UINT ID_DOCKING_CLOSE = 20001;
inline constexpr UINT ID_DOCKING_COLLAPSE = 20002;
inline constexpr UINT ID_DOCKING_EXPAND = 20003;
// Control ids of the left and right docking windows.
inline constexpr UINT AFX_IDW_DOCKING_LEFT = 59424;
inline constexpr UINT AFX_IDW_DOCKING_RIGHT = 59425;

// What the top-level frame of the program (the main frame) does for the
// docking frames inside it. A frame that does not implement it still lays
// docking windows out; the calls below are then skipped.
class CDockHost {
  public:
    // The docking frame that has the user's attention, or null when none
    // has (commands then go elsewhere).
    virtual void SetActiveDockingFrame(CDockingFrame* frame) = 0;
    virtual CDockingFrame* GetActiveDockingFrame() const = 0;
    // The help context of what the user works in now.
    virtual void SetHelpContextId(DWORD id) { (void)id; }
    // A docking frame without a menu of its own has the user's attention,
    // or none is left to give the menu: the host shows the menu that fits
    // (its own, or that of the window that has the attention then).
    virtual void RestoreOwnMenu() {}

  protected:
    ~CDockHost() = default;
};

// A view whose pane in a side dock wants a width of its own (value lists,
// legends): the side dock's default width.
class CPreferredWidthView {
  public:
    virtual int GetPreferredWidth() const = 0;

  protected:
    ~CPreferredWidthView() = default;
};

// Draws a caption symbol ('r' close, 'u' collapse, 't' expand) in `ink`,
// fitted into `box`.
void DrawCaptionGlyph(CDC& dc, char glyph, const RECT& box, COLORREF ink);

// A caption button: owner-drawn, its text the symbol, its clicks sent to
// its frame as WM_COMMAND (its id, 0).
class CDockingButton : public CButton {
  public:
    bool Create(char glyph, CWnd* parent, UINT id, CDockingFrame* owner);
    // Switches the command and symbol (the toggle button).
    void SetCommand(UINT id, char glyph);
    char GetGlyph() const;
    CDockingFrame* GetOwnerFrame() const { return m_pOwnerFrame; }

    // Button face, raised or pushed, with the symbol centred at y = 2
    // (one pixel right and down when pushed, grey when disabled).
    void DrawItem(DRAWITEMSTRUCT* item) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    CDockingFrame* m_pOwnerFrame = nullptr;
};

class CDockingWnd : public CControlBar {
  public:
    // The hit-test answer over the splitter strip.
    static constexpr UINT kHitSplitter = 22;
    static constexpr UINT kHitClient = 1;

    CDockingWnd();
    ~CDockingWnd() override;

    // Creates the window as a child of `owner` with bar style `style`
    // (CBRS_ALIGN_LEFT or CBRS_ALIGN_RIGHT: where it docks) and an empty
    // rectangle; the owner's layout sizes it.
    bool Create(CWnd* owner, DWORD style, UINT id);

    // ---- Frames ----

    // Takes a frame created as a child of this window (its buttons are
    // children here too): first in the list, active and activated.
    void AddFrame(CDockingFrame* frame);
    void SetActiveFrame(CDockingFrame* frame);
    void ActivateFrame(CDockingFrame* frame);
    void ExpandFrame(CDockingFrame* frame, bool relayout);
    // Refused for a collapsed frame, and for the only frame unless forced.
    void CollapseFrame(CDockingFrame* frame, bool force);
    CDockingFrame* FirstExpandedFrame() const;
    // Called when a frame's window is destroyed.
    virtual void RemoveFrame(CDockingFrame* frame);
    // A frame that is not made yet but will come (a document whose frame
    // waits until somebody needs it) holds its place: the window keeps the
    // width it has with a frame, so its owner's layout, and with it the
    // default place of every window opened meanwhile, is the one a frame
    // made at once gives. The place is given up when the frame has come
    // (AddFrame) or will not come.
    void HoldFramePlace();
    void ReleaseFramePlace();
    int GetHeldFramePlaces() const { return m_nHeldPlaces; }
    // Closes every frame through its document: false (and the remaining
    // frames in place) when a document refuses.
    virtual bool CloseAllFrames();
    void UpdateFloatingTitle(CDockingFrame* frame);

    // Places the captions, buttons and frames.
    void Layout();
    // Partners on the two sides of one frame; null unlinks.
    void Link(CDockingWnd* partner);

    // ---- Sizes ----

    // `owner` is the dock site (also while floating).
    virtual CSize GetDefaultSize(CWnd* owner);
    CSize CalcFixedLayout(bool stretch, bool horizontal) override;
    CSize CalcDynamicLayout(int length, DWORD mode) override;
    virtual void RecalcOwnerLayout();

    // ---- The splitter ----

    virtual void StartDrag();
    virtual void EndDrag(bool commit);
    virtual void ClampDrag(int* position);
    // XORs the tracker rectangle (owner client coordinates): drawn twice,
    // the pixels are back.
    virtual void DrawTracker(const CRect& rect);
    UINT HitTest(CPoint client) const;

    // ---- State ----

    const std::vector<CDockingFrame*>& GetFrames() const { return m_frames; }
    bool HasFrame(const CDockingFrame* frame) const;
    CDockingFrame* GetActiveFrame() const { return m_pActive; }
    int GetExpandedCount() const { return m_nExpanded; }
    CDockingWnd* GetPartner() const { return m_pPartner; }
    bool IsSelfDestroying() const { return m_bSelfDestroy; }
    // A floating window's close box follows: only a self-destroying window
    // can be closed from its mini-frame.
    void SetSelfDestroying(bool on);
    CSize GetDockedSize() const { return m_sizeDocked; }
    void SetDockedWidth(int width) { m_sizeDocked.cx = width; }
    CSize GetFloatingSize() const { return m_sizeFloating; }
    bool IsDragging() const { return m_bDragging; }
    int GetDragPosition() const { return m_nDragPos; }
    // The splitter strip (client coordinates; empty unless docked left or
    // right) and the margins around the frames (left, top, right, bottom).
    CRect GetSplitterRect() const { return m_rcSplitter; }
    CRect GetMargins() const { return m_rcMargins; }
    int GetCaptionHeight() const { return m_cyCaption; }
    int GetCaptionButtonWidth() const { return m_cxCaptionButton; }
    int GetCaptionGap() const { return m_nCaptionGap; }
    // The caption row of a frame (client coordinates), empty for others.
    CRect GetCaptionRect(const CDockingFrame* frame) const;
    // The window objects own themselves when set (deleted with the window).
    bool m_bAutoDelete = false;
    // The top-level window of the dock site (the main frame), also while
    // the window floats.
    CWnd* GetMainWindow() const;

    // Floating, the window goes with its mini-frame (it would stay behind
    // empty otherwise).
    bool DestroyWindow() override;

    // ---- Messages ----

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    // WM_CLOSE (from the mini-frame): a self-destroying window closes its
    // frames; a persistent one stays.
    void OnClose() override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void PostNcDestroy() override;

  protected:
    // The frame whose layout holds this window: the dock site, the parent
    // while docked, the mini-frame's owner while floating.
    virtual CWnd* GetLayoutOwner() const;
    // The window the tracker is drawn into.
    virtual CWnd* GetTrackerWindow() const;
    // The width a drag may add: the main window's width.
    virtual int GetDragRoom() const;
    // CBRS_ALIGN_LEFT or CBRS_ALIGN_RIGHT when docked at that side, else 0.
    DWORD DockedSide() const;
    // The tracker at drag position `position`, in the tracker window.
    CRect TrackerRect(int position) const;
    void FocusActiveView();
    CDockHost* Host() const;

    int m_nExpanded = 0;
    int m_nHeldPlaces = 0;
    bool m_bSelfDestroy = true;
    CDockingWnd* m_pPartner = nullptr;
    std::vector<CDockingFrame*> m_frames;  // stacking order, top first
    int m_nCaptionGap = 2;
    int m_cxCaptionButton = 0;
    int m_cyCaption = 0;
    CDockingFrame* m_pActive = nullptr;
    int m_nDragPos = 0;
    bool m_bDragging = false;
    CSize m_sizeFloating;
    CSize m_sizeDocked;
    CRect m_rcSplitter;
    CRect m_rcMargins;
    bool m_bDestroying = false;
    std::vector<CRect> m_captions;  // parallel to m_frames
};

// The docking window of a document frame's side docks.
class CDockingWndChild : public CDockingWnd {
  public:
    explicit CDockingWndChild(CSideDockBars* sideBars = nullptr) : m_pSideBars(sideBars) {}

    // The document frame that keeps it (also while it floats).
    CFrameWindow* GetDockSite() const;
    CSideDockBars* GetSideBars() const { return m_pSideBars; }
    void ForgetSideBars() { m_pSideBars = nullptr; }

    // The site's quarter width (at most 40 characters), or the active
    // pane's own width when its view has one.
    CSize GetDefaultSize(CWnd* owner) override;
    void RemoveFrame(CDockingFrame* frame) override;
    void RecalcOwnerLayout() override;
    void OnDestroy() override;

  protected:
    // Layout, tracker and drag room all work against the dock site: a drag
    // may add up to the site's client width.
    CWnd* GetLayoutOwner() const override;
    CWnd* GetTrackerWindow() const override;
    int GetDragRoom() const override;

  private:
    CSideDockBars* m_pSideBars;
};

#pragma once
// FieldFrame: the field window, the document window (a CFloatFrame of
// window kind 3) of an opened result. Its client is a dynamic splitter of
// at most two rows and two columns whose panes are field views of the same
// results document; beside it, in the frame's side docking bars, two
// optional panes: the values pane (CValuesWnd) and the colour legend
// (CLegendWnd).
//
// CLegendLinker attaches a legend pane to a field view (the view then tells
// the legend when its picture changes) or detaches it.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "views/float_view.h"

class CDocument;
class CMDIFrameWindow;

namespace ShowSpace {

class FieldView;
class CValuesWnd;
class CLegendWnd;
class CLocker;

class FieldFrame : public CFloatFrame {
  public:
    static constexpr std::int32_t kWindowKind = 3;
    // The field window's resource (title, menu) and its new-window command.
    static constexpr UINT kResourceId = 143;
    static constexpr UINT kCmdNewWindow = 57648;
    // Pane kinds and their control ids.
    static constexpr int kValuesPane = 0;
    static constexpr int kLegendPane = 1;
    static constexpr UINT kValuesPaneId = 1072;
    static constexpr UINT kLegendPaneId = 1073;
    static constexpr int kMinPaneSize = 10;

    FieldFrame();
    ~FieldFrame() override;

    // Makes the splitter as the frame's client with one field view of
    // `doc`; false when it or the view cannot be made.
    bool CreateSplitter(CDocument* doc);
    // What makes the splitter's views (a family's own field view); unset:
    // the general FieldView. Set before CreateSplitter.
    using ViewFactory = std::function<FieldView*()>;
    void SetViewFactory(ViewFactory factory) { m_viewFactory = std::move(factory); }
    CChildSplitterWnd& GetSplitter() { return m_splitter; }

    // 0 values pane (CValuesWnd), 1 legend pane (CLegendWnd); creates it.
    // Null for another kind or when the pane cannot be made.
    CWnd* GetPane(int kind);
    void ClosePane(int kind);
    CValuesWnd* GetValuesPane() const;
    CLegendWnd* GetLegendPane() const;
    FieldView* GetCurrentView() const;
    void SetCurrentView(FieldView* view) { m_current = view; }
    // Every field view of the splitter, in pane order.
    template <class Fn>
    void ForEachView(Fn&& fn) const;
    int ViewCount() const;
    FieldView* ViewAt(int index) const;

    // The field frame that hosts the window's frame, or null.
    static FieldFrame* FromPane(CWnd* wnd);
    // That field frame's current field view, or null.
    static FieldView* ViewOfPane(CWnd* wnd);

    // Locked while a contour of its views is in use.
    CLocker& GetLocker() { return *m_locker; }

    // ---- Window ----
    bool DestroyWindow() override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr) override;
    void InitialUpdateFrame(CDocument* doc, bool makeVisible) override;
    // A field view made active becomes the current view; the legend
    // follows it.
    void SetActiveView(CView* view) override;
    // Lays the frame out with its side panes kept to their share of the
    // width (see FitSidePanes).
    void RecalcLayout(bool notify = true) override;

    // True while the frame lays itself out at the size it had (its side
    // panes opened, closed or changed width): its field views keep their
    // pictures where they are instead of fitting them to their new width,
    // so the model point under the mouse stays the same and the next pick
    // lands where the user sees it.
    bool KeepsPictures() const { return m_keepPictures; }

    // The widest the side that holds the panes may be in a frame whose
    // client is `clientWidth` wide: a third with the legend alone, half
    // with the values pane, which lists names and values.
    static int SidePaneLimit(int clientWidth, bool withValues);

  private:
    void UpdatePaneTitles();
    // Narrows the side that holds the panes to its limit, however the
    // frame came to be narrow (opened so, or narrowed afterwards): the
    // picture always keeps the larger part.
    void FitSidePanes();

    CChildSplitterWnd m_splitter;
    // A pane's window may go without telling the frame (the user closes its
    // docking pane): its handle tells whether the pointer still holds.
    bool PaneAlive(int kind) const;
    void ForgetDeadPanes();

    CSize m_laidOutClient;  // the client area's size at the last layout
    bool m_keepPictures = false;
    CValuesWnd* m_values = nullptr;
    CLegendWnd* m_legend = nullptr;
    HWND m_valuesHwnd = nullptr;
    HWND m_legendHwnd = nullptr;
    FieldView* m_current = nullptr;
    std::unique_ptr<CLocker> m_locker;
    ViewFactory m_viewFactory;
};

template <class Fn>
void FieldFrame::ForEachView(Fn&& fn) const {
    const int count = ViewCount();
    for (int i = 0; i < count; ++i)
        if (FieldView* view = ViewAt(i)) fn(view);
}

// Attaches (action 1) or detaches (action 2) a legend pane to a field view:
// a detach clears the view's legend only when it is this legend.
class CLegendLinker {
  public:
    static constexpr int kAttach = 1;
    static constexpr int kDetach = 2;
    CLegendLinker(int action, CLegendWnd* legend) : m_action(action), m_legend(legend) {}
    void Apply(FieldView& view) const;

  private:
    int m_action;
    CLegendWnd* m_legend;
};

// Makes a field window on the results document `doc` inside the main frame
// `main`, holding the splitter with one field view (made by `views`, or
// the general one); null when the window cannot be made. The field
// template's frame factory.
FieldFrame* CreateFieldWindow(CDocument* doc, CMDIFrameWindow* main,
                              FieldFrame::ViewFactory views = {});

// Gives the field template (143) its frame factory so that opening a
// result makes a field window in `main`. Call once after the results
// templates are registered; false when the template is not there.
bool InstallFieldWindowTemplate(CMDIFrameWindow* main);

}  // namespace ShowSpace

#include "app/window_automation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/app_automation.h"
#include "app/calvora_app.h"
#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/result_frame_objects.h"
#include "app/result_window_automation.h"
#include "automation/automation_errors.h"
#include "automation/collections.h"
#include "automation/document_objects.h"
#include "automation/value_objects.h"
#include "base/float_doc.h"
#include "model/views/model_frame.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/remote/connection.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/native_path.h"
#include "platform/resources.h"
#include "platform/view.h"
#include "platform/win/wnd.h"
#include "problem/app_services.h"
#include "ui/child_frame.h"
#include "views/float_view.h"
#include "views/view_data_source.h"

// ---------------------------------------------------------------------------
// Window functions.

namespace {

// The parent whose client area a child window's position is relative to;
// null for a top-level window (positions on the screen).
CWnd* PositionParent(CWnd* wnd) {
    return (wnd->GetStyle() & WS_CHILD) != 0 ? wnd->GetParent() : nullptr;
}

// The window rectangle in the parent's client coordinates (screen for a
// top-level window).
CRect WindowRectInParent(CWnd* wnd) {
    CRect rect;
    wnd->GetWindowRect(&rect);
    if (CWnd* parent = PositionParent(wnd)) parent->ScreenToClient(&rect);
    return rect;
}

// Shows the window normal at `normal` (parent coordinates), or minimised.
// Minimising keeps the rectangle the window returns to: the window is only
// told to minimise.
void WritePlacement(CWnd* wnd, bool minimise, const CRect& normal) {
    if (minimise) {
        // From maximised it returns to its normal size, as a new placement
        // would have it.
        if (wnd->IsZoomed()) wnd->ShowWindow(SW_RESTORE);
        wnd->ShowWindow(SW_MINIMIZE);
        return;
    }
    WINDOWPLACEMENT placement;
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = normal;
    wnd->SetWindowPlacement(placement);
}

// The error for a geometry value outside what a window may take.
std::string FormatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

HRESULT OutOfRange(const char* what, double value, std::int32_t low, std::int32_t high) {
    return Automation::ReportError(Corvane::Window::kIid, E_INVALIDARG,
                                   std::string(what) + " " + FormatNumber(value) + " is outside " +
                                       std::to_string(low) + " to " + std::to_string(high) +
                                       " pixels.");
}

HRESULT PutExtent(CWnd* wnd, std::int32_t value, bool width) {
    // Checked before anything else: a window as large as a client may ask
    // would take more memory than there is to draw.
    if (value > kMaxWindowExtent)
        return OutOfRange(width ? "The width" : "The height", value, 11, kMaxWindowExtent);
    if (wnd == nullptr) return S_FALSE;
    if (wnd->IsZoomed() || wnd->IsIconic()) return S_OK;
    WINDOWPLACEMENT placement;
    wnd->GetWindowPlacement(&placement);
    CRect normal(placement.rcNormalPosition);
    if (value <= 10) {
        WritePlacement(wnd, true, normal);
        return S_OK;
    }
    if (width)
        normal.right = normal.left + value;
    else
        normal.bottom = normal.top + value;
    WritePlacement(wnd, false, normal);
    return S_OK;
}

}  // namespace

HRESULT WindowGetState(CWnd* wnd, std::int32_t* state) {
    if (state == nullptr) return E_POINTER;
    if (wnd == nullptr) return S_FALSE;
    // Minimised wins: a window minimised from maximised is minimised.
    *state = wnd->IsIconic() ? 0 : wnd->IsZoomed() ? 1 : 2;
    return S_OK;
}

HRESULT WindowPutState(CWnd* wnd, std::int32_t state) {
    if (wnd == nullptr) return S_FALSE;
    // Only the show state changes: the window keeps the rectangle it
    // returns to.
    switch (state) {
        case 3:
            break;
        case 1:
            wnd->ShowWindow(SW_MAXIMIZE);
            break;
        case 0:
            WritePlacement(wnd, true, CRect());
            break;
        default:
            wnd->ShowWindow(wnd->IsZoomed() || wnd->IsIconic() ? SW_RESTORE : SW_SHOWNORMAL);
            break;
    }
    return S_OK;
}

HRESULT WindowGetVisible(CWnd* wnd, VARIANT_BOOL* visible) {
    if (visible == nullptr) return E_POINTER;
    if (wnd == nullptr) return S_FALSE;
    *visible = wnd->IsWindowVisible() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT WindowPutVisible(CWnd* wnd, VARIANT_BOOL visible) {
    if (wnd == nullptr) return S_FALSE;
    wnd->ShowWindow(visible != 0 ? SW_SHOW : SW_HIDE);
    return S_OK;
}

HRESULT WindowGetTop(CWnd* wnd, std::int32_t* top) {
    if (top == nullptr) return E_POINTER;
    if (wnd == nullptr) return S_FALSE;
    *top = WindowRectInParent(wnd).top;
    return S_OK;
}

HRESULT WindowGetLeft(CWnd* wnd, std::int32_t* left) {
    if (left == nullptr) return E_POINTER;
    if (wnd == nullptr) return S_FALSE;
    *left = WindowRectInParent(wnd).left;
    return S_OK;
}

HRESULT WindowPutTop(CWnd* wnd, std::int32_t top) {
    if (top < -kMaxWindowCoordinate || top > kMaxWindowCoordinate)
        return OutOfRange("The top", top, -kMaxWindowCoordinate, kMaxWindowCoordinate);
    if (wnd == nullptr) return S_FALSE;
    WINDOWPLACEMENT placement;
    wnd->GetWindowPlacement(&placement);
    CRect normal(placement.rcNormalPosition);
    normal.OffsetRect(0, top - normal.top);
    placement.rcNormalPosition = normal;
    wnd->SetWindowPlacement(placement);
    return S_OK;
}

HRESULT WindowPutLeft(CWnd* wnd, std::int32_t left) {
    if (left < -kMaxWindowCoordinate || left > kMaxWindowCoordinate)
        return OutOfRange("The left", left, -kMaxWindowCoordinate, kMaxWindowCoordinate);
    if (wnd == nullptr) return S_FALSE;
    if (wnd->IsZoomed() || wnd->IsIconic()) return S_FALSE;
    const CRect rect = WindowRectInParent(wnd);
    wnd->MoveWindow(left, rect.top, rect.Width(), rect.Height());
    return S_OK;
}

HRESULT WindowGetWidth(CWnd* wnd, std::int32_t* width) {
    if (width == nullptr) return E_POINTER;
    if (wnd == nullptr) return S_OK;
    CRect rect;
    wnd->GetWindowRect(&rect);
    *width = rect.Width();
    return S_OK;
}

HRESULT WindowGetHeight(CWnd* wnd, std::int32_t* height) {
    if (height == nullptr) return E_POINTER;
    if (wnd == nullptr) return S_OK;
    CRect rect;
    wnd->GetWindowRect(&rect);
    *height = rect.Height();
    return S_OK;
}

HRESULT WindowPutWidth(CWnd* wnd, std::int32_t width) { return PutExtent(wnd, width, true); }

HRESULT WindowPutHeight(CWnd* wnd, std::int32_t height) { return PutExtent(wnd, height, false); }

HRESULT WindowGetCaption(CWnd* wnd, BSTR* caption) {
    if (caption == nullptr) return E_POINTER;
    if (wnd == nullptr) return S_OK;
    *caption = BstrFromUtf8(wnd->GetWindowText());
    return *caption != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT WindowPutCaption(CWnd* wnd, BSTR caption) {
    if (wnd != nullptr) wnd->SetWindowText(Utf8FromBstr(caption));
    return S_OK;
}

HRESULT WindowGetClientRect(CWnd* wnd, Corvane::Rectangle** rect) {
    if (rect == nullptr) return E_POINTER;
    if (wnd == nullptr) return S_OK;
    *rect = nullptr;
    CRect client;
    wnd->GetClientRect(&client);
    wnd->ClientToScreen(&client);
    return Automation::NewRectangleObject(
        static_cast<float>(client.left), static_cast<float>(client.top),
        static_cast<float>(client.right), static_cast<float>(client.bottom), rect);
}

HRESULT WindowPutClientRect(CWnd* wnd, Corvane::Rectangle* rect) {
    if (wnd == nullptr) return S_FALSE;
    Automation::RectangleSides sides;
    if (!Automation::ReadRectangleObject(rect, &sides)) return S_FALSE;
    // Every side is checked before it is converted or used: a float beyond
    // the window range has no integer form, and a huge window no memory.
    const std::pair<const char*, float> named[] = {{"The left", sides.left},
                                                   {"The top", sides.top},
                                                   {"The right", sides.right},
                                                   {"The bottom", sides.bottom}};
    for (const auto& [what, v] : named) {
        if (!(v >= -kMaxWindowCoordinate && v <= kMaxWindowCoordinate))
            return OutOfRange(what, v, -kMaxWindowCoordinate, kMaxWindowCoordinate);
    }
    if (sides.left > sides.right) std::swap(sides.left, sides.right);
    if (sides.top > sides.bottom) std::swap(sides.top, sides.bottom);
    if (sides.right - sides.left > kMaxWindowExtent)
        return OutOfRange("The width", sides.right - sides.left, 0, kMaxWindowExtent);
    if (sides.bottom - sides.top > kMaxWindowExtent)
        return OutOfRange("The height", sides.bottom - sides.top, 0, kMaxWindowExtent);
    // Truncated toward zero, as the coordinates were given.
    const auto whole = [](float v) { return static_cast<LONG>(std::trunc(v)); };
    CRect client, window;
    wnd->GetClientRect(&client);
    wnd->ClientToScreen(&client);
    wnd->GetWindowRect(&window);
    // The frame's borders stay as they are around the new client area.
    CRect wanted(whole(sides.left) - (client.left - window.left),
                 whole(sides.top) - (client.top - window.top),
                 window.right + whole(sides.right) - client.right,
                 window.bottom + whole(sides.bottom) - client.bottom);
    // A window rectangle 10 pixels high or less, or under 10 wide, is too
    // small to show: the window is minimised instead.
    if (wanted.Height() <= 10 || wanted.Width() < 10) {
        WritePlacement(wnd, true, wanted);
        return S_OK;
    }
    if (CWnd* parent = PositionParent(wnd)) parent->ScreenToClient(&wanted);
    WritePlacement(wnd, false, wanted);
    return S_OK;
}

// ---------------------------------------------------------------------------
// The frames' Window objects.

struct FrameToken {
    CFrameWindow* frame = nullptr;
    FrameAutomationLink* link = nullptr;
};

namespace {

// Whether the document shows in one frame only (so a frame's Close may
// settle it).
bool ShownInOneFrame(CDocument* doc) {
    CFrameWnd* only = nullptr;
    for (CView* view : doc->GetViews()) {
        CFrameWnd* frame = view != nullptr ? view->GetParentFrame() : nullptr;
        if (frame == nullptr) continue;
        if (only != nullptr && frame != only) return false;
        only = frame;
    }
    return true;
}

}  // namespace

// The Window members of a frame's object, for an object of interface
// `Itf` (Window, or an interface that extends it). Derived lists its
// interfaces (GetInterface) and its dispatch table.
template <class Derived, class Itf>
class CoFrameWindowBase : public DispatchImpl<Derived, Itf>,
                          public SupportErrorInfoImpl<Corvane::Window, Itf> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;

    void Bind(std::shared_ptr<FrameToken> token, std::int32_t kind) {
        m_token = std::move(token);
        m_nKind = kind;
    }

    // After automation's Close, the last reference closes the frame.
    ~CoFrameWindowBase() {
        if (!m_bClosing) return;
        try {
            if (CFrameWindow* frame = Live()) frame->SendMessage(WM_CLOSE);
        } catch (...) {
            // A destructor lets nothing out; the frame stays hidden.
        }
    }

    HRESULT get_Height(std::int32_t* value) override {
        return Checked(value, [&](CFrameWindow* f) { return WindowGetHeight(f, value); });
    }
    HRESULT put_Height(std::int32_t value) override {
        return Checked([&](CFrameWindow* f) { return WindowPutHeight(f, value); });
    }
    HRESULT get_Width(std::int32_t* value) override {
        return Checked(value, [&](CFrameWindow* f) { return WindowGetWidth(f, value); });
    }
    HRESULT put_Width(std::int32_t value) override {
        return Checked([&](CFrameWindow* f) { return WindowPutWidth(f, value); });
    }
    HRESULT get_Left(std::int32_t* value) override {
        return Checked(value, [&](CFrameWindow* f) { return WindowGetLeft(f, value); });
    }
    HRESULT put_Left(std::int32_t value) override {
        return Checked([&](CFrameWindow* f) { return WindowPutLeft(f, value); });
    }
    HRESULT get_Top(std::int32_t* value) override {
        return Checked(value, [&](CFrameWindow* f) { return WindowGetTop(f, value); });
    }
    HRESULT put_Top(std::int32_t value) override {
        return Checked([&](CFrameWindow* f) { return WindowPutTop(f, value); });
    }
    // Whether anybody can see the window: a program nobody sees (started
    // for clients, its main window never shown) keeps its windows off the
    // screen, shown only to the toolkit, so they answer False until a
    // client shows the main window.
    HRESULT get_Visible(VARIANT_BOOL* value) override {
        return Checked(value, [&](CFrameWindow* f) {
            const HRESULT hr = WindowGetVisible(f, value);
            if (hr == S_OK && WindowsUnseen()) *value = VARIANT_FALSE;
            return hr;
        });
    }
    HRESULT put_Visible(VARIANT_BOOL value) override {
        return Checked([&](CFrameWindow* f) {
            // The main window of a program that serves clients shows as
            // their tool's: beside the client, leaving it the keyboard.
            CoCalvoraApp& app = CoCalvoraApp::Instance();
            auto* main = IsMain() ? dynamic_cast<CMainFrame*>(f) : nullptr;
            if (main != nullptr && value != 0 && app.ServesClientsOnly()) {
                // Not on the screen yet: nobody saw the program (its window
                // was kept off the screen) or a client hid it.
                // A window a client hid while maximised comes back so: it
                // had been seen, and the client made it cover the screen.
                if (!main->IsWindowVisible() && main->IsZoomed() && app.MainWindowHiddenByClient())
                    main->ShowWindow(SW_SHOWMAXIMIZED);
                else if (!main->IsWindowVisible() || WindowsUnseen())
                    main->ShowForClient(app.GetClientWindow());
                return FollowMain(f, S_OK);
            }
            return FollowMain(f, WindowPutVisible(f, value));
        });
    }
    HRESULT get_WindowState(std::int32_t* value) override {
        return Checked(value, [&](CFrameWindow* f) { return WindowGetState(f, value); });
    }
    HRESULT put_WindowState(std::int32_t value) override {
        return Checked([&](CFrameWindow* f) { return FollowMain(f, WindowPutState(f, value)); });
    }
    HRESULT get_Application(Corvane::IApplication** value) override {
        return Automation::GetApplicationObject(value);
    }
    HRESULT get_Caption(BSTR* value) override {
        return Checked(value, [&](CFrameWindow* f) { return WindowGetCaption(f, value); });
    }
    HRESULT put_Caption(BSTR value) override {
        return Checked([&](CFrameWindow* f) { return WindowPutCaption(f, value); });
    }
    HRESULT Close(VARIANT_BOOL save, BSTR fileName) override;
    HRESULT PrintOut(std::int32_t) override { return SendToView(57608, "Window.Print"); }
    HRESULT PrintDirect() override { return SendToView(57609, "Window.PrintDirect"); }
    // A drawing window copies its picture; the main window passes the call
    // to the active document window.
    HRESULT CopyPicture() override {
        if (IsMain()) return Forward([](Corvane::Window* w) { return w->CopyPicture(); });
        return Checked([](CFrameWindow* f) -> HRESULT {
            auto* drawing = dynamic_cast<CFloatFrame*>(f);
            return drawing != nullptr && drawing->CopyActiveView() ? S_OK : E_NOTIMPL;
        });
    }
    HRESULT get_WindowKind(std::int32_t* value) override {
        return Checked(value, [&](CFrameWindow*) {
            *value = m_nKind;
            return S_OK;
        });
    }
    HRESULT get_Document(Corvane::IDocument** value) override;
    HRESULT get_ClientRect(Corvane::Rectangle** value) override {
        return Checked(value, [&](CFrameWindow* f) { return WindowGetClientRect(f, value); });
    }
    HRESULT put_ClientRect(Corvane::Rectangle* value) override {
        return Checked([&](CFrameWindow* f) { return WindowPutClientRect(f, value); });
    }
    // A drawing window puts a bitmap of that size and colour depth on the
    // clipboard; the main window passes the call on.
    HRESULT ExportPicture(std::int32_t width, std::int32_t height, std::int32_t depth) override {
        if (height >= 0 && !CViewDataSourceImpl::PictureSizeAllowed(width, height)) {
            return Automation::ReportError(
                Corvane::Window::kIid, E_INVALIDARG,
                "A picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels is larger than " +
                    std::to_string(CViewDataSourceImpl::kMaxPictureSide) + " pixels a side or " +
                    std::to_string(CViewDataSourceImpl::kMaxPicturePixels) + " pixels in all.");
        }
        if (IsMain())
            return Forward(
                [&](Corvane::Window* w) { return w->ExportPicture(width, height, depth); });
        return Checked([&](CFrameWindow* f) -> HRESULT {
            auto* drawing = dynamic_cast<CFloatFrame*>(f);
            if (drawing == nullptr ||
                dynamic_cast<CFloatView*>(drawing->GetActiveView()) == nullptr)
                return E_NOTIMPL;
            if (drawing->CopyActiveViewPicture(width, height, depth)) return S_OK;
            return Automation::ReportError(Corvane::Window::kIid, E_FAIL,
                                           "The picture could not be copied.");
        });
    }

  protected:
    bool IsMain() const { return m_nKind == Corvane::kWindowMain; }

    // The frame while its window lives, else null.
    CFrameWindow* Live() const {
        CFrameWindow* frame = m_token != nullptr ? m_token->frame : nullptr;
        return frame != nullptr && CWnd::IsWindow(frame->m_hWnd) ? frame : nullptr;
    }
    // The answer of every member once the window is gone, for the
    // interface `iid` the member belongs to.
    static HRESULT Gone(const IID& iid = Corvane::Window::kIid) {
        return Automation::ReportErrorText(iid, RPC_E_DISCONNECTED, Automation::kIdsWindowClosed);
    }
    template <class F>
    HRESULT Checked(F&& body) {
        CFrameWindow* frame = Live();
        if (frame == nullptr) return Gone();
        return Automation::Guarded(Itf::kIid, [&]() -> HRESULT { return body(frame); });
    }
    template <class T, class F>
    HRESULT Checked(T* out, F&& body) {
        if (out == nullptr) return E_POINTER;
        return Checked(std::forward<F>(body));
    }

  private:
    // A client that shows or hides the main window shows or hides the
    // program: what it holds is seen while the main window is (app_automation.h).
    HRESULT FollowMain(CFrameWindow* frame, HRESULT hr) {
        if (IsMain()) CoCalvoraApp::Instance().SetMainWindowShown(frame->IsWindowVisible());
        return hr;
    }
    // The main window's members that act on the active document window.
    template <class F>
    HRESULT Forward(F&& call) {
        if (Live() == nullptr) return Gone();
        CChildFrame* child = GetActiveChildFrame();
        FrameAutomationLink* link = child != nullptr ? AutomationLinkOf(*child) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        if (window == nullptr)
            return Automation::ReportErrorText(Corvane::Window::kIid, E_FAIL,
                                               Automation::kIdsNoDocumentWindow);
        ComPtr<Corvane::Window> keep(window);
        return Automation::Guarded(Itf::kIid, [&]() -> HRESULT { return call(window); });
    }
    // The view's printing commands ask the user: a file to print to, or
    // the preview's buttons.
    HRESULT SendToView(UINT command, const char* member) {
        return Checked([&](CFrameWindow* frame) {
            if (const HRESULT hr = Automation::RefuseWhenNobodySees(Itf::kIid, member); hr != S_OK)
                return hr;
            CFrameWindow* target = frame;
            if (IsMain()) target = GetActiveChildFrame();
            CViewWindow* view = target != nullptr ? target->GetActiveViewWindow() : nullptr;
            if (view != nullptr) view->SendMessage(WM_COMMAND, command);
            return S_OK;
        });
    }

    std::shared_ptr<FrameToken> m_token;
    std::int32_t m_nKind = Corvane::kWindowOtherDocument;
    bool m_bClosing = false;
};

template <class Derived, class Itf>
HRESULT CoFrameWindowBase<Derived, Itf>::Close(VARIANT_BOOL save, BSTR fileName) {
    return Automation::Guarded(Itf::kIid, [&]() -> HRESULT {
        CFrameWindow* frame = Live();
        if (frame == nullptr || m_bClosing) return Gone();
        // The frame may go (and give back its reference) while this runs: the
        // object lives until the member returns.
        ComPtr<Derived> keep(static_cast<Derived*>(this));
        if (IsMain()) return QuitApplication();
        ProblemSpace::ScopedUnattended quiet(true);
        CDocument* doc = frame->GetActiveDocument();
        const std::string name = Utf8FromBstr(fileName);
        if (doc != nullptr && ShownInOneFrame(doc)) {
            if (save == 0) {
                doc->SetModifiedFlag(false);
            } else if (!name.empty()) {
                // A copy: the document keeps its own path. A copy that could not
                // be saved leaves everything open.
                if (!doc->DoSave(ToNativePath(name), false))
                    return Automation::ReportError(
                        Corvane::Window::kIid, STG_E_CANTSAVE,
                        FormatResString(Automation::kIdsCannotSaveAs, {name}));
                doc->SetModifiedFlag(false);
            }
        }
        frame->ShowWindow(SW_HIDE);
        if (auto* child = dynamic_cast<CChildFrame*>(frame)) child->OnAutomationClose();
        m_bClosing = true;
        if (m_token != nullptr && m_token->link != nullptr) m_token->link->ReleaseOwnReference();
        return S_OK;
    });
}

template <class Derived, class Itf>
HRESULT CoFrameWindowBase<Derived, Itf>::get_Document(Corvane::IDocument** value) {
    return Automation::Guarded(Itf::kIid, [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        CFrameWindow* frame = Live();
        if (frame == nullptr) return Gone();
        if (IsMain()) return S_OK;
        CDocument* doc = frame->GetActiveDocument();
        auto* floating = dynamic_cast<CFloatDoc*>(doc);
        if (floating == nullptr) return S_FALSE;
        return Automation::GetDocumentObject(*floating, value);
    });
}

// The Window object of the main frame and of every document frame but the
// model windows.
class CoFrameWindow : public CoFrameWindowBase<CoFrameWindow, Corvane::Window> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Window, ISupportErrorInfo>(this, iid);
    }
};

// ---------------------------------------------------------------------------
// The model windows' object: Window and ModelWindow.

namespace {

// X and Y of a given Point as floats; false when `given` is null or
// offers no Point.
bool ReadPoint(Corvane::Point* given, FloatPoint* out) {
    ComPtr<Corvane::Point> point = ComPtr<Corvane::Point>(given).As<Corvane::Point>();
    if (!point) return false;
    double x = 0.0;
    double y = 0.0;
    Automation::GetPointCoordinates(point.Get(), &x, &y);
    *out = FloatPoint{static_cast<float>(x), static_cast<float>(y)};
    return true;
}

// Hands a tracked point (a dispatch reference of the view's making) to a
// Point out pointer; the reference passes over.
void PassPoint(IDispatch* made, Corvane::Point** out) {
    ComPtr<IDispatch> held = ComPtr<IDispatch>::Adopt(made);
    if (out == nullptr) return;
    *out = held.As<Corvane::Point>().Detach();
}

}  // namespace

class CoModelWindow : public CoFrameWindowBase<CoModelWindow, Corvane::ModelWindow> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::ModelWindow, Corvane::Window, ISupportErrorInfo>(this, iid);
    }

    HRESULT ZoomToPoints(Corvane::Point* first, Corvane::Point* second) override {
        return OnModelFrame([&](CModelFrame& frame) {
            FloatPoint a;
            FloatPoint b;
            const bool hasA = ReadPoint(first, &a);
            const bool hasB = ReadPoint(second, &b);
            return frame.ZoomToPoints(hasA ? &a : nullptr, hasB ? &b : nullptr);
        });
    }

    HRESULT get_ViewOption(std::int32_t index, VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = VARIANT_FALSE;
        return OnModelFrame([&](CModelFrame& frame) {
            if (!IsOptionIndex(index)) return BadIndex();
            bool on = false;
            const HRESULT hr = frame.GetViewOption(index, &on);
            *value = on ? VARIANT_TRUE : VARIANT_FALSE;
            return hr;
        });
    }

    HRESULT put_ViewOption(std::int32_t index, VARIANT_BOOL value) override {
        return OnModelFrame([&](CModelFrame& frame) {
            if (!IsOptionIndex(index)) return BadIndex();
            return frame.SetViewOption(index, value != 0);
        });
    }

    HRESULT GetMousePosition(VARIANT_BOOL useB, Corvane::Point** point, std::int32_t* flags,
                             VARIANT_BOOL* found) override {
        if (found == nullptr) return E_POINTER;
        *found = VARIANT_FALSE;
        if (point != nullptr) *point = nullptr;
        return OnDrawingView([&](CFloatView& view) {
            IDispatch* made = nullptr;
            const HRESULT hr =
                view.GetTrackedPoint(useB, flags, point != nullptr ? &made : nullptr);
            PassPoint(made, point);
            *found = hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
            return hr;
        });
    }

    HRESULT GetLastRect(VARIANT_BOOL useB, Corvane::Point** corner1, Corvane::Point** corner2,
                        std::int32_t* flags, VARIANT_BOOL* found) override {
        if (found == nullptr) return E_POINTER;
        *found = VARIANT_FALSE;
        if (corner1 != nullptr) *corner1 = nullptr;
        if (corner2 != nullptr) *corner2 = nullptr;
        return OnDrawingView([&](CFloatView& view) {
            IDispatch* made1 = nullptr;
            IDispatch* made2 = nullptr;
            const HRESULT hr =
                view.GetTrackedRect(useB, corner1 != nullptr ? &made1 : nullptr,
                                    corner2 != nullptr ? &made2 : nullptr, flags, found);
            PassPoint(made1, corner1);
            PassPoint(made2, corner2);
            return hr;
        });
    }

    HRESULT GetLastClick(VARIANT_BOOL useB, Corvane::Point** point, std::int32_t* flags,
                         VARIANT_BOOL* found) override {
        if (found == nullptr) return E_POINTER;
        *found = VARIANT_FALSE;
        if (point != nullptr) *point = nullptr;
        return OnDrawingView([&](CFloatView& view) {
            IDispatch* made = nullptr;
            const HRESULT hr =
                view.GetTrackedClick(useB, point != nullptr ? &made : nullptr, flags, found);
            PassPoint(made, point);
            return hr;
        });
    }

  private:
    static bool IsOptionIndex(std::int32_t index) { return index >= 0 && index <= 3; }
    static HRESULT BadIndex() {
        return Automation::ReportErrorId(Corvane::ModelWindow::kIid,
                                         Automation::kIdsViewOptionIndex);
    }
    // `body` on the model frame while its window lives; S_FALSE when the
    // window is no model window.
    template <class F>
    HRESULT OnModelFrame(F&& body) {
        CFrameWindow* live = Live();
        if (live == nullptr) return Gone(Corvane::ModelWindow::kIid);
        auto* frame = dynamic_cast<CModelFrame*>(live);
        if (frame == nullptr) return S_FALSE;
        return Automation::Guarded(Corvane::ModelWindow::kIid,
                                   [&]() -> HRESULT { return body(*frame); });
    }
    // `body` on the frame's active drawing view; S_FALSE without one.
    template <class F>
    HRESULT OnDrawingView(F&& body) {
        return OnModelFrame([&](CModelFrame& frame) -> HRESULT {
            auto* view = dynamic_cast<CFloatView*>(frame.GetActiveView());
            return view != nullptr ? body(*view) : S_FALSE;
        });
    }
};

// ---------------------------------------------------------------------------
// The field windows' object: Window and FieldWindow. Its own members work
// on the frame's active field view (app/result_window_automation.h).

class CoFieldWindow : public CoFrameWindowBase<CoFieldWindow, Corvane::FieldWindow> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::FieldWindow, Corvane::Window, ISupportErrorInfo>(this, iid);
    }

    HRESULT get_Contour(Corvane::Contour** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        CFrameWindow* frame = Live();
        if (frame == nullptr) return Gone(Corvane::FieldWindow::kIid);
        return Automation::Guarded(Corvane::FieldWindow::kIid,
                                   [&]() -> HRESULT { return FieldFrameContour(frame, value); });
    }
    HRESULT Zoom(IDispatch* point1, IDispatch* point2) override {
        return OnField([&](CFrameWindow* frame) { return FieldFrameZoom(frame, point1, point2); });
    }
    HRESULT get_Picture(Corvane::FieldPicture** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return OnField([&](CFrameWindow* frame) { return FieldFramePicture(frame, value); });
    }
    HRESULT put_Picture(Corvane::FieldPicture* value) override {
        if (value == nullptr) return E_POINTER;
        return OnField([&](CFrameWindow* frame) { return FieldFrameApplyPicture(frame, value); });
    }
    HRESULT get_LegendVisible(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = VARIANT_FALSE;
        return OnField([&](CFrameWindow* frame) { return FieldFrameLegendVisible(frame, value); });
    }
    HRESULT put_LegendVisible(VARIANT_BOOL value) override {
        return OnField(
            [&](CFrameWindow* frame) { return FieldFrameShowLegend(frame, value != 0); });
    }
    HRESULT CopyLegend() override {
        return OnField([&](CFrameWindow* frame) { return FieldFrameCopyLegend(frame); });
    }
    HRESULT GetMousePoint(VARIANT_BOOL snapped, IDispatch** point, std::int32_t* keys,
                          VARIANT_BOOL* result) override {
        return Mouse(0, snapped, point, nullptr, keys, result);
    }
    HRESULT GetMouseRect(VARIANT_BOOL snapped, IDispatch** corner1, IDispatch** corner2,
                         std::int32_t* keys, VARIANT_BOOL* result) override {
        return Mouse(1, snapped, corner1, corner2, keys, result);
    }
    HRESULT GetMouseClick(VARIANT_BOOL snapped, IDispatch** point, std::int32_t* keys,
                          VARIANT_BOOL* result) override {
        return Mouse(2, snapped, point, nullptr, keys, result);
    }
    HRESULT SavePictureState(BSTR fileName) override {
        return OnField(
            [&](CFrameWindow* frame) { return FieldFramePictureState(frame, fileName, true); });
    }
    HRESULT LoadPictureState(BSTR fileName) override {
        return OnField(
            [&](CFrameWindow* frame) { return FieldFramePictureState(frame, fileName, false); });
    }

  private:
    // `body` on the live frame; error 10040 once its window is gone.
    template <class F>
    HRESULT OnField(F&& body) {
        CFrameWindow* frame = Live();
        if (frame == nullptr) return Gone(Corvane::FieldWindow::kIid);
        return Automation::Guarded(Corvane::FieldWindow::kIid,
                                   [&]() -> HRESULT { return body(frame); });
    }
    HRESULT Mouse(int what, VARIANT_BOOL snapped, IDispatch** point1, IDispatch** point2,
                  std::int32_t* keys, VARIANT_BOOL* result) {
        if (result == nullptr) return E_POINTER;
        *result = VARIANT_FALSE;
        if (point1 != nullptr) *point1 = nullptr;
        if (point2 != nullptr) *point2 = nullptr;
        if (keys != nullptr) *keys = 0;
        return OnField([&](CFrameWindow* frame) {
            return FieldFrameMouse(frame, what, snapped, point1, point2, keys, result);
        });
    }
};

// ---------------------------------------------------------------------------
// FrameAutomationLink.

FrameAutomationLink::FrameAutomationLink(CFrameWindow* frame, std::int32_t kind)
    : m_token(std::make_shared<FrameToken>()), m_nKind(kind) {
    m_token->frame = frame;
    m_token->link = this;
}

FrameAutomationLink::~FrameAutomationLink() {
    m_token->frame = nullptr;
    m_token->link = nullptr;
    if (Corvane::Window* object = std::exchange(m_pObject, nullptr)) object->Release();
}

namespace {

// A new frame object of type T bound to the frame, with one reference;
// null when it cannot be made.
template <class T>
Corvane::Window* MakeFrameObject(std::shared_ptr<FrameToken> token, std::int32_t kind) {
    ComObject<T>* object = nullptr;
    if (FAILED(ComObject<T>::CreateInstance(&object))) return nullptr;
    object->Bind(std::move(token), kind);
    object->AddRef();
    return object;
}

}  // namespace

// ---------------------------------------------------------------------------
// The result windows' objects: Window with TableWindow (kind 5),
// XYPlotWindow (kind 4), TimePlotWindow (kind 7) or TimeTableWindow (kind
// 8); their own members are
// app/result_frame_objects.h.

template <class Derived, class Itf>
class CoResultFrameBase : public CoFrameWindowBase<Derived, Itf> {
  protected:
    using Base = CoFrameWindowBase<Derived, Itf>;
    template <class F>
    HRESULT OnFrame(F&& body) {
        CFrameWindow* frame = Base::Live();
        if (frame == nullptr) return Base::Gone(Itf::kIid);
        return Automation::Guarded(Itf::kIid, [&]() -> HRESULT { return body(frame); });
    }
};

class CoTableWindow : public CoResultFrameBase<CoTableWindow, Corvane::TableWindow> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::TableWindow, Corvane::Window, ISupportErrorInfo>(this, iid);
    }
    // A table copies its selected rows; it has no picture to export.
    HRESULT CopyPicture() override { return Copy(); }
    HRESULT ExportPicture(std::int32_t, std::int32_t, std::int32_t) override {
        return OnFrame([](CFrameWindow*) { return S_FALSE; });
    }
    HRESULT get_Contour(Corvane::Contour** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return OnFrame([&](CFrameWindow* f) { return TableFrameContour(f, value); });
    }
    HRESULT Copy() override {
        return OnFrame([](CFrameWindow* f) { return TableFrameCopy(f); });
    }
    HRESULT get_Columns(Corvane::Columns** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return OnFrame([&](CFrameWindow* f) { return TableFrameColumns(f, value); });
    }
    HRESULT get_Rows(Corvane::Rows** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return OnFrame([&](CFrameWindow* f) { return TableFrameRows(f, value); });
    }
};

class CoXYPlotWindow : public CoResultFrameBase<CoXYPlotWindow, Corvane::XYPlotWindow> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::XYPlotWindow, Corvane::Window, ISupportErrorInfo>(this, iid);
    }
    HRESULT Zoom(IDispatch* first, IDispatch* second) override {
        return OnFrame([&](CFrameWindow* f) { return XYPlotFrameZoom(f, first, second); });
    }
    HRESULT get_Contour(Corvane::Contour** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return OnFrame([&](CFrameWindow* f) { return XYPlotFrameContour(f, value); });
    }
    HRESULT get_FieldWindow(Corvane::FieldWindow** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return OnFrame([&](CFrameWindow* f) { return XYPlotFrameFieldWindow(f, value); });
    }
    HRESULT get_Picture(Corvane::PlotPicture** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return OnFrame([&](CFrameWindow* f) { return XYPlotFrameGetPicture(f, value); });
    }
    HRESULT put_Picture(Corvane::PlotPicture* value) override {
        return OnFrame([&](CFrameWindow* f) { return XYPlotFramePutPicture(f, value); });
    }
    HRESULT get_LegendVisible(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = VARIANT_FALSE;
        return OnFrame([&](CFrameWindow* f) { return XYPlotFrameGetLegend(f, value); });
    }
    HRESULT put_LegendVisible(VARIANT_BOOL value) override {
        return OnFrame([&](CFrameWindow* f) { return XYPlotFramePutLegend(f, value); });
    }
    HRESULT CopyLegend() override {
        return OnFrame([](CFrameWindow* f) { return XYPlotFrameCopyLegend(f); });
    }
};

class CoTimePlotWindow : public CoResultFrameBase<CoTimePlotWindow, Corvane::TimePlotWindow> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::TimePlotWindow, Corvane::Window, ISupportErrorInfo>(this,
                                                                                           iid);
    }
    HRESULT Zoom(IDispatch* first, IDispatch* second) override {
        return OnFrame([&](CFrameWindow* f) { return TimePlotFrameZoom(f, first, second); });
    }
    HRESULT get_LegendVisible(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = VARIANT_FALSE;
        return OnFrame([&](CFrameWindow* f) { return TimePlotFrameGetLegend(f, value); });
    }
    HRESULT put_LegendVisible(VARIANT_BOOL value) override {
        return OnFrame([&](CFrameWindow* f) { return TimePlotFramePutLegend(f, value); });
    }
    HRESULT CopyLegend() override {
        return OnFrame([](CFrameWindow* f) { return TimePlotFrameCopyLegend(f); });
    }
    HRESULT get_Picture(Corvane::TimePlotPicture** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return OnFrame([&](CFrameWindow* f) { return TimePlotFrameGetPicture(f, value); });
    }
    HRESULT put_Picture(Corvane::TimePlotPicture* value) override {
        return OnFrame([&](CFrameWindow* f) { return TimePlotFramePutPicture(f, value); });
    }
};

class CoTimeTableWindow : public CoResultFrameBase<CoTimeTableWindow, Corvane::TimeTableWindow> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::TimeTableWindow, Corvane::Window, ISupportErrorInfo>(this,
                                                                                            iid);
    }
    HRESULT CopyPicture() override { return Copy(); }
    HRESULT ExportPicture(std::int32_t, std::int32_t, std::int32_t) override {
        return OnFrame([](CFrameWindow*) { return S_FALSE; });
    }
    HRESULT get_Point(Corvane::Point** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return OnFrame([&](CFrameWindow* f) { return TimeTableFrameGetPoint(f, value); });
    }
    HRESULT put_Point(Corvane::Point* value) override {
        return OnFrame([&](CFrameWindow* f) { return TimeTableFramePutPoint(f, value); });
    }
    HRESULT Copy() override {
        return OnFrame([](CFrameWindow* f) { return TimeTableFrameCopy(f); });
    }
    HRESULT Select(VARIANT from, VARIANT to) override {
        return OnFrame([&](CFrameWindow* f) { return TimeTableFrameSelect(f, from, to); });
    }
};

Corvane::Window* FrameAutomationLink::GetWindow() {
    if (m_bGivenBack || m_token->frame == nullptr) return nullptr;
    if (m_pObject == nullptr)
        m_pObject =
            m_nKind == Corvane::kWindowModel    ? MakeFrameObject<CoModelWindow>(m_token, m_nKind)
            : m_nKind == Corvane::kWindowField  ? MakeFrameObject<CoFieldWindow>(m_token, m_nKind)
            : m_nKind == Corvane::kWindowTable  ? MakeFrameObject<CoTableWindow>(m_token, m_nKind)
            : m_nKind == Corvane::kWindowXYPlot ? MakeFrameObject<CoXYPlotWindow>(m_token, m_nKind)
            : m_nKind == Corvane::kWindowTimePlot
                ? MakeFrameObject<CoTimePlotWindow>(m_token, m_nKind)
            : m_nKind == Corvane::kWindowTimeTable
                ? MakeFrameObject<CoTimeTableWindow>(m_token, m_nKind)
                : MakeFrameObject<CoFrameWindow>(m_token, m_nKind);
    return m_pObject;
}

bool FrameAutomationLink::ReleaseOwnReference() {
    if (m_bGivenBack || m_pObject == nullptr) return false;
    m_bGivenBack = true;
    std::exchange(m_pObject, nullptr)->Release();
    return true;
}

// ---------------------------------------------------------------------------
// The application's windows.

HRESULT GetMainWindowObject(Corvane::Window** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    CMainFrame* main = GetMainFrame();
    Corvane::Window* window = main != nullptr ? main->GetAutomationLink().GetWindow() : nullptr;
    if (window == nullptr) return S_FALSE;
    window->AddRef();
    *out = window;
    return S_OK;
}

namespace {

class ApplicationWindowsScope : public Automation::WindowsScope {
  public:
    std::vector<ComPtr<Corvane::Window>> CurrentWindows() override {
        std::vector<ComPtr<Corvane::Window>> windows;
        CMainFrame* main = GetMainFrame();
        if (main == nullptr || main->m_hWndMDIClient == nullptr) return windows;
        // The active frame first, then the others in window order.
        // Each child comes once, so only the active one needs passing over
        // (a search of the list for each child would make the list's cost
        // grow with the square of the windows).
        std::vector<CChildFrame*> frames;
        auto* active = dynamic_cast<CChildFrame*>(main->MDIGetActive());
        if (active != nullptr) frames.push_back(active);
        for (CMDIChildWindow* child : MdiChildren(main->m_hWndMDIClient))
            if (auto* frame = dynamic_cast<CChildFrame*>(child);
                frame != nullptr && frame != active)
                frames.push_back(frame);
        for (CChildFrame* frame : frames) {
            if (!frame->IsWindowVisible()) continue;
            FrameAutomationLink* link = AutomationLinkOf(*frame);
            if (Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr)
                windows.emplace_back(window);
        }
        return windows;
    }
    void Arrange(std::int32_t arrangement) override {
        CMainFrame* main = GetMainFrame();
        if (main == nullptr) return;
        switch (arrangement) {
            case 0:
                main->MDICascade();
                break;
            case 1:
                main->MDITile(MDITILE_HORIZONTAL);
                break;
            case 2:
                main->MDITile(MDITILE_VERTICAL);
                break;
            case 3:
                main->MDIIconArrange();
                break;
            default:
                break;
        }
    }
};

}  // namespace

std::shared_ptr<Automation::WindowsScope> MakeApplicationWindowsScope() {
    if (GetMainFrame() == nullptr) return nullptr;
    return std::make_shared<ApplicationWindowsScope>();
}

// ---------------------------------------------------------------------------
// The frames of a document, for the document objects.

namespace {

// The Window object of a frame, or null for a frame without one (the
// docking frames of problems).
ComPtr<Corvane::Window> WindowOf(CFrameWnd* frame) {
    auto* child = dynamic_cast<CChildFrame*>(frame);
    FrameAutomationLink* link = child != nullptr ? AutomationLinkOf(*child) : nullptr;
    return ComPtr<Corvane::Window>(link != nullptr ? link->GetWindow() : nullptr);
}

// The document windows of the main frame that show `doc`, each once, in
// window order. Found from the document's views (a document has a few),
// not from a list of every window: NewWindow, Activate and Print each
// looked for the document's frame among all the windows open.
std::vector<CChildFrame*> DocumentChildFrames(const CDocument& doc, CMainFrame* main) {
    std::vector<CChildFrame*> frames;
    for (CView* view : doc.GetViews()) {
        auto* frame = dynamic_cast<CChildFrame*>(view != nullptr ? view->GetParentFrame() : nullptr);
        if (frame != nullptr && frame->GetMDIFrame() == main &&
            std::ranges::find(frames, frame) == frames.end())
            frames.push_back(frame);
    }
    // Window order is the order the windows were made, which their serial
    // numbers keep.
    std::ranges::sort(frames, {}, &CChildFrame::GetSerialNumber);
    return frames;
}

// The first frame that shows `doc`: the document windows from the active
// one in window order, then any other frame of its views.
CFrameWnd* FindDocumentFrame(const CDocument& doc) {
    CMainFrame* main = GetMainFrame();
    if (main != nullptr && main->m_hWndMDIClient != nullptr) {
        const std::vector<CChildFrame*> frames = DocumentChildFrames(doc, main);
        auto* active = dynamic_cast<CChildFrame*>(main->MDIGetActive());
        const bool activeShows = std::ranges::find(frames, active) != frames.end();
        // The window whose active document it is, as the document itself
        // finds it; then any window with a view of it.
        if (dynamic_cast<const CFloatDoc*>(&doc) != nullptr) {
            if (activeShows && active->GetActiveDocument() == &doc) return active;
            for (CChildFrame* frame : frames)
                if (frame->GetActiveDocument() == &doc) return frame;
        }
        if (activeShows) return active;
        if (!frames.empty()) return frames.front();
    }
    for (CView* view : doc.GetViews())
        if (CFrameWnd* frame = view != nullptr ? view->GetParentFrame() : nullptr) return frame;
    return nullptr;
}

// The frames of one document's views, in the views' order (a frame with
// two views of the document comes twice).
class DocumentWindowsScope : public Automation::WindowsScope {
  public:
    explicit DocumentWindowsScope(CDocument& doc) : m_pDocument(&doc) {}
    std::vector<ComPtr<Corvane::Window>> CurrentWindows() override {
        std::vector<ComPtr<Corvane::Window>> windows;
        // The document may have gone since the collection was made: it is
        // looked for among the open documents first.
        if (!IsOpenDocument(m_pDocument)) return windows;
        CDocTemplate::MakePendingFrame(*m_pDocument);
        for (CView* view : m_pDocument->GetViews())
            if (ComPtr<Corvane::Window> window =
                    WindowOf(view != nullptr ? view->GetParentFrame() : nullptr))
                windows.push_back(window);
        return windows;
    }
    void Arrange(std::int32_t) override {}

  private:
    static bool IsOpenDocument(const CDocument* doc) {
        const CCalvoraApp* app = CoCalvoraApp::Instance().GetApp();
        CDocManager* manager = app != nullptr ? app->GetDocManager() : nullptr;
        if (manager == nullptr) return false;
        for (std::size_t i = 0; i < manager->GetTemplateCount(); ++i)
            if (manager->GetTemplate(i)->HasDocument(doc)) return true;
        return false;
    }

    CDocument* m_pDocument;
};

}  // namespace

void InstallDocumentWindowHooks() {
    Automation::DocumentWindowHooks& hooks = Automation::GetDocumentWindowHooks();
    // A client that asks for a document's windows gets the frames it would
    // have had all along: a frame that waited is made first.
    hooks.findFrame = [](CDocument& doc, bool activate) -> ComPtr<Corvane::Window> {
        CDocTemplate::MakePendingFrame(doc);
        CFrameWnd* frame = FindDocumentFrame(doc);
        if (frame == nullptr) return nullptr;
        if (activate) frame->ActivateFrame();
        return WindowOf(frame);
    };
    // Opened again by a client: its window comes to the front, unless the
    // call came from another process into the user's program, where a
    // client's request shows no window (the user works in the client's).
    hooks.showOpenedAgain = [](CDocument& doc) {
        if (Remote::ServingPeerCall() && !WindowsUnseen()) return;
        CDocTemplate::MakePendingFrame(doc);
        if (CFrameWnd* frame = FindDocumentFrame(doc)) frame->ActivateFrame();
    };
    hooks.documentWindows = [](CDocument& doc) -> std::shared_ptr<Automation::WindowsScope> {
        return std::make_shared<DocumentWindowsScope>(doc);
    };
    hooks.newWindow = [](CDocument& doc) -> ComPtr<Corvane::Window> {
        CDocTemplate::MakePendingFrame(doc);
        CDocTemplate* docTemplate = doc.GetDocTemplate();
        CFrameWnd* existing = FindDocumentFrame(doc);
        if (docTemplate == nullptr) return nullptr;
        if (existing != nullptr) existing->ActivateFrame();
        CFrameWnd* frame = docTemplate->CreateNewFrame(&doc, existing);
        if (frame == nullptr) return nullptr;
        docTemplate->InitialUpdateFrame(frame, &doc, true);
        return WindowOf(frame);
    };
}

/*
 * Keeps the tools of the tip windows in one map shared by the whole program and shows the text of
 * the tool under the mouse. CToolTipCtrl packs its arguments into a TOOLINFO and sends a TTM_
 * message; ToolTipControlProc passes it to TipToolsMessage, which reads or changes the map.
 * ShowToolTipOfTools searches that map and shows the match through QToolTip, not through the tip
 * window. The tip window itself paints just its own window text, and its tools are dropped when it
 * is destroyed.
 */
#include "platform/win/tool_tip.h"

#include <QPainter>
#include <QToolTip>
#include <QWidget>
#include <map>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/window_record.h"

namespace {

// Pixels between the tip's left edge and its text.
constexpr int kTipTextInset = 2;

// The widget behind a tip window. It holds the handle and not the record, and looks the record up
// at each paint, so a paint that comes after the window has died draws nothing. It takes neither
// activation, focus nor mouse input from the window beneath.
class TipWidget final : public QWidget {
  public:
    explicit TipWidget(HWND hwnd) : QWidget(nullptr), m_hwnd(hwnd) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        HWND__* r = WindowLayer::Live(m_hwnd);
        if (r == nullptr || width() <= 0 || height() <= 0) return;
        // Drawing goes to an off-screen surface through the CDC, so GDI fonts and colours apply;
        // the finished image is copied to the widget at the end.
        CSurface surface(width(), height());
        if (surface.IsNull()) return;
        CDC dc;
        dc.AttachSurface(&surface);
        const CRect all(0, 0, width(), height());
        dc.FillSolidRect(&all, GetSysColor(COLOR_INFOBK));
        CBrush frame;
        frame.CreateSolidBrush(GetSysColor(COLOR_INFOTEXT));
        dc.FrameRect(&all, &frame);
        auto* font = static_cast<const CFont*>(r->font);
        CFont* old = nullptr;
        // The window's own font wins if it has really been created; otherwise the stock GUI font
        // is used.
        if (font != nullptr && font->IsCreated()) {
            old = dc.SelectObject(const_cast<CFont*>(font));
        } else if (auto* stock = dynamic_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT))) {
            old = dc.SelectObject(stock);
        }
        TEXTMETRIC tm;
        dc.GetTextMetrics(&tm);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
        // Centres the line vertically: a height of 21 with a text height of 13 starts it at y = 4.
        dc.TextOut(kTipTextInset, (height() - tm.tmHeight) / 2, r->text);
        if (old != nullptr) dc.SelectObject(old);
        QPainter painter(this);
        painter.drawImage(0, 0, SurfaceImage(surface));
    }

  private:
    HWND m_hwnd;
};

// The tools of every tip window that has some, by tip window.
struct TipTools {
    // Starts true, so tools work without a TTM_ACTIVATE.
    bool active = true;
    std::vector<TOOLINFO> tools;
};
std::map<HWND, TipTools>& TipToolsByWindow() {
    static std::map<HWND, TipTools> tools;
    return tools;
}

// A tool is known by window and id together, so two windows may use the same id. The pointer leads
// into the vector and must not be kept across an add or a delete.
TOOLINFO* FindTipTool(HWND tip, HWND window, std::uintptr_t id) {
    auto found = TipToolsByWindow().find(tip);
    if (found == TipToolsByWindow().end()) return nullptr;
    for (TOOLINFO& tool : found->second.tools) {
        if (tool.hwnd == window && tool.uId == id)
            return &tool;
    }
    return nullptr;
}

// Answers true when the message is dealt with and *result is set, false to leave it to further
// handling.
bool TipToolsMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* in = reinterpret_cast<const TOOLINFO*>(lParam);
    switch (message) {
        case TTM_ACTIVATE:
            // Indexing creates a missing entry, so a tip switched off before its first tool is
            // added stays off.
            TipToolsByWindow()[hwnd].active = wParam != 0;
            *result = 0;
            return true;
        case TTM_ADDTOOL: {
            // A tool needs a live window; the 0 answered here becomes AddTool's false.
            if (in == nullptr || WindowLayer::Live(in->hwnd) == nullptr) {
                *result = 0;
                return true;
            }
            // Adding a known window and id again replaces the tool whole, keeping its place and
            // the count.
            if (TOOLINFO* old = FindTipTool(hwnd, in->hwnd, in->uId)) {
                *old = *in;
            } else {
                TipToolsByWindow()[hwnd].tools.push_back(*in);
            }
            *result = 1;
            return true;
        }
        case TTM_DELTOOL: {
            auto found = TipToolsByWindow().find(hwnd);
            if (in != nullptr && found != TipToolsByWindow().end()) {
                // The entry stays even when its last tool goes, which preserves the active flag.
                std::erase_if(found->second.tools, [in](const TOOLINFO& tool) {
                    return tool.hwnd == in->hwnd && tool.uId == in->uId;
                });
            }
            *result = 0;
            return true;
        }
        case TTM_NEWTOOLRECT:
        case TTM_UPDATETIPTEXT:
            if (in != nullptr) {
                if (TOOLINFO* tool = FindTipTool(hwnd, in->hwnd, in->uId)) {
                    if (message == TTM_NEWTOOLRECT) {
                        // The flags stay as they were, so a tool covering its whole window still
                        // does, whatever rectangle it is given.
                        tool->rect = in->rect;
                    } else {
                        tool->text = in->text;
                    }
                }
            }
            *result = 0;
            return true;
        case TTM_GETTOOLINFO: {
            auto* out = reinterpret_cast<TOOLINFO*>(lParam);
            // The caller's structure is both question and answer: its window and id are read
            // first, then it is overwritten. For an unknown tool it is left untouched.
            const TOOLINFO* tool = out != nullptr ? FindTipTool(hwnd, out->hwnd, out->uId) : nullptr;
            if (tool != nullptr) *out = *tool;
            *result = tool != nullptr ? 1 : 0;
            return true;
        }
        case TTM_GETTOOLCOUNT: {
            auto found = TipToolsByWindow().find(hwnd);
            *result = found != TipToolsByWindow().end()
                          ? static_cast<LRESULT>(found->second.tools.size())
                          : 0;
            return true;
        }
        case TTM_RELAYEVENT:
            *result = 0;
            return true;
        case WM_DESTROY:
            // A later window could be given the same handle value and would otherwise inherit
            // these tools. Answering false lets the destruction carry on.
            TipToolsByWindow().erase(hwnd);
            return false;
        default:
            return false;
    }
}

}  // namespace

QWidget* CreateToolTipControl(HWND hwnd, QWidget*) { return new TipWidget(hwnd); }

bool ToolTipControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->widget == nullptr) return false;
    // A new text or font shows at once.
    if (message == WM_SETTEXT || message == WM_SETFONT) r->widget->update();
    return TipToolsMessage(hwnd, message, wParam, lParam, result);
}

// The first match wins: tips in the map's handle order, then tools in the order they were added,
// so of two overlapping tools in one tip the earlier shows. False means nothing matched.
bool ShowToolTipOfTools(HWND window, int clientX, int clientY, const QPoint& global) {
    HWND__* w = WindowLayer::Live(window);
    if (w == nullptr || w->widget == nullptr) return false;
    for (const auto& [tip, tools] : TipToolsByWindow()) {
        if (!tools.active || WindowLayer::Live(tip) == nullptr) continue;
        for (const TOOLINFO& tool : tools.tools) {
            if (tool.hwnd != window || tool.text.empty()) continue;
            const bool whole = (tool.uFlags & TTF_IDISHWND) != 0;
            // Right and bottom edges are outside: with left 10 and right 20, x = 10 hits and x =
            // 20 misses, so adjoining tools do not overlap.
            if (!whole && (clientX < tool.rect.left || clientX >= tool.rect.right ||
                           clientY < tool.rect.top || clientY >= tool.rect.bottom))
                continue;
            QToolTip::showText(global, QString::fromStdString(tool.text), w->widget);
            return true;
        }
    }
    return false;
}

bool CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    return CreateEx(0, "tooltips_class32", "", WS_POPUP | style, CRect(0, 0, 1, 1), parent, 0);
}

bool CToolTipCtrl::AddTool(CWnd* wnd, const std::string& text, const RECT* rect,
                           std::uintptr_t id) {
    if (wnd == nullptr) return false;
    TOOLINFO tool;
    tool.hwnd = wnd->m_hWnd;
    tool.uId = id;
    tool.text = text;
    if (rect != nullptr) {
        tool.rect = *rect;
    } else {
        // Without a rectangle the tool covers the whole window, and the hit test skips its
        // coordinates.
        tool.uFlags |= TTF_IDISHWND;
    }
    // The message is handled before SendMessage returns and the handler stores a copy, so passing
    // the address of a local is enough.
    return SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
}

void CToolTipCtrl::DelTool(CWnd* wnd, std::uintptr_t id) {
    if (wnd == nullptr) return;
    TOOLINFO tool;
    tool.hwnd = wnd->m_hWnd;
    tool.uId = id;
    SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&tool));
}

void CToolTipCtrl::SetToolRect(CWnd* wnd, std::uintptr_t id, const RECT* rect) {
    if (wnd == nullptr || rect == nullptr) return;
    TOOLINFO tool;
    tool.hwnd = wnd->m_hWnd;
    tool.uId = id;
    tool.rect = *rect;
    SendMessage(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&tool));
}

// Changes the text of an existing tool; an unknown one is ignored, not added. An empty text keeps
// the tool but stops it from showing.
void CToolTipCtrl::UpdateTipText(const std::string& text, CWnd* wnd, std::uintptr_t id) {
    if (wnd == nullptr) return;
    TOOLINFO tool;
    tool.hwnd = wnd->m_hWnd;
    tool.uId = id;
    tool.text = text;
    SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&tool));
}

bool CToolTipCtrl::GetToolText(CWnd* wnd, std::uintptr_t id, std::string* text) const {
    if (wnd == nullptr) return false;
    TOOLINFO tool;
    tool.hwnd = wnd->m_hWnd;
    tool.uId = id;
    // On success the handler has filled the local with the stored tool. A null `text` merely asks
    // whether the tool exists.
    if (SendMessage(TTM_GETTOOLINFO, 0,
                                                     reinterpret_cast<LPARAM>(&tool)) == 0)
        return false;
    if (text != nullptr) *text = tool.text;
    return true;
}

int CToolTipCtrl::GetToolCount() const {
    return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT));
}

void CToolTipCtrl::Activate(bool active) { SendMessage(TTM_ACTIVATE, active ? 1 : 0); }

void CToolTipCtrl::RelayEvent(const MSG* msg) {
    SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
}

// Makes a tip window for a control and answers its bare handle, or null when creation fails.
HWND CreateControlTipWindow(HWND owner) {
    CWnd maker;
    if (!maker.CreateEx(0, "tooltips_class32", "", WS_POPUP, CRect(0, 0, 1, 1),
                        CWnd::FromHandle(owner), 0))
        return nullptr;
    // Left without an object, so the owner of the control can subclass it.
    const HWND tip = maker.UnsubclassWindow();
    if (HWND__* r = WindowLayer::Live(tip); r != nullptr && r->widget != nullptr) {
        // Input and focus pass the tip by, so showing it over the control does not take the mouse
        // or the keyboard from it.
        r->widget->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint |
                                  Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        r->widget->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    return tip;
}

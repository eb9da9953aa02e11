#include "app/context_bars.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "model/views/model_view.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/mdi.h"
#include "platform/win/mini_frame.h"
#include "post/views/field_view.h"

namespace ContextBars {
namespace {

// The degree sign as the boxes' texts hold it (UTF-8).
constexpr char kDegreeSign[] = "\xC2\xB0";

const char* SkipBlanks(const char* p) {
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// A number at the start of `text` (after blanks), as strtod reads it; the
// rest of the text in `rest`. False when no number starts the text.
bool ReadNumber(const std::string& text, double* number, const char** rest) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // Numbers are read in the C locale (the window layer keeps LC_NUMERIC
    // there). Out-of-range results come back as infinities or subnormals,
    // which the callers judge.
    const double value = std::strtod(begin, &end);
    if (end == begin) return false;
    *number = value;
    *rest = end;
    return true;
}

}  // namespace

bool ParseAngleText(const std::string& text, double* number) {
    double value = 0.0;
    const char* p = nullptr;
    if (!ReadNumber(text, &value, &p)) return false;
    p = SkipBlanks(p);
    // One character may follow the number, and only the degree sign.
    if (*p != '\0') {
        if (std::string_view(p).substr(0, sizeof kDegreeSign - 1) != kDegreeSign) return false;
        p = SkipBlanks(p + sizeof kDegreeSign - 1);
    }
    if (*p != '\0') return false;
    *number = value;
    return true;
}

bool ParseValueText(const std::string& text, double* number) {
    double value = 0.0;
    const char* p = nullptr;
    if (!ReadNumber(text, &value, &p)) return false;
    if (*SkipBlanks(p) != '\0') return false;
    *number = value;
    return true;
}

std::string FormatAngle(double degrees) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", degrees);
    return std::string(buffer) + kDegreeSign;
}

int AngleRow(double degrees) {
    for (int row = 0; row < 4; ++row)
        if (kAngleTable[row] == degrees) return row;
    return -1;
}

}  // namespace ContextBars

namespace {

using namespace ContextBars;

// Pixels per inch of the screen, vertically.
int ScreenDpiY() {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    return dc.GetDeviceCaps(LOGPIXELSY);
}

// Shows the angle in its box: its entry when it is one of the four, else
// the angle as text.
void ShowAngle(CComboTool& box, double degrees) {
    const int row = AngleRow(degrees);
    if (row >= 0) {
        // Selecting the entry also replaces what was typed over it.
        box.SetCurSel(row);
    } else {
        box.SetWindowText(FormatAngle(degrees));
    }
}

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// The boxes' styles: an editable drop-down (angles) and a drop-down list
// with a scroll bar (values), both visible and disabled until a view
// enables them.
constexpr DWORD kAngleBoxStyle = WS_VISIBLE | WS_DISABLED | WS_TABSTOP | CBS_DROPDOWN;
constexpr DWORD kValueBoxStyle =
    WS_VISIBLE | WS_DISABLED | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;

constexpr int kGapWidth = 12;
constexpr int kAngleBoxWidth = 140;
constexpr int kValueBoxWidth = 80;
constexpr int kDropDownHeight = 100;

// Button tables; ID_SEPARATOR (0) is a separator, and the places of the
// boxes and the gaps around them start as separators too.
constexpr UINT kModelButtons[] = {
    57648,  // a new window on the active document
    ID_SEPARATOR,
    32801,         // select mode
    32802,         // insert mode
    ID_SEPARATOR,  // gap
    ID_SEPARATOR,  // the angle box
    ID_SEPARATOR,  // gap
    32835,         // zoom band
    32836,         // zoom back
    32837,         // zoom to the model
    ID_SEPARATOR,
    32811,  // build the mesh
    32817,  // remove meshes
};
constexpr int kModelGapBefore = 4;
constexpr int kModelAngle = 5;
constexpr int kModelGapAfter = 6;

constexpr UINT kShowButtons[] = {
    57648,  // a new window on the active document
    ID_SEPARATOR,
    34003,         // the values pane
    34010,         // local values mode
    35522,         // integrals
    ID_SEPARATOR,  // gap
    ID_SEPARATOR,  // the value box
    ID_SEPARATOR,  // gap
    32835,         // zoom band
    32836,         // zoom back
    32837,         // zoom to all
    ID_SEPARATOR,
    34005,  // legend
    ID_SEPARATOR,
    35509,         // contour mode
    ID_SEPARATOR,  // gap
    ID_SEPARATOR,  // the angle box
    ID_SEPARATOR,  // gap
    35520,         // XY plot along the contour
    35523,         // contour table
    32905,         // the circuit window
    35610,         // time plot at the clicked point
    32866,         // time table at the clicked point
    ID_SEPARATOR,
    35590,  // the particle beam
};
constexpr int kShowValueGapBefore = 5;
constexpr int kShowValue = 6;
constexpr int kShowValueGapAfter = 7;
constexpr int kShowAngleGapBefore = 15;
constexpr int kShowAngle = 16;
constexpr int kShowAngleGapAfter = 17;

// The circuit editor's buttons (its tool-bar resource).
constexpr UINT kCircuitButtons[] = {
    57648,  // a new window on the active document
    ID_SEPARATOR,
    32885,  // select mode
    32892,  // draw wires
    ID_SEPARATOR,
    32886,  // resistors
    32887,  // inductors
    32888,  // capacitors
    32889,  // voltage sources
    32890,  // current sources
    32891,  // blocks of the field model
    ID_SEPARATOR,
    32882,  // rotate a quarter turn counter-clockwise
    32883,  // rotate half a turn
    32884,  // rotate a quarter turn clockwise
    ID_SEPARATOR,
    32835,  // zoom band
    32836,  // zoom back
    32838,  // the whole circuit
};

// The bars that have windows, for CContextBar::Find.
std::vector<CContextBar*>& LiveBars() {
    static std::vector<CContextBar*> bars;
    return bars;
}

void Forget(CContextBar* bar) {
    auto& bars = LiveBars();
    bars.erase(std::remove(bars.begin(), bars.end(), bar), bars.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// CComboTool.

bool CComboTool::PreTranslateMessage(MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN || msg->hwnd != m_hWnd)
        return CComboBox::PreTranslateMessage(msg);
    switch (msg->wParam) {
        case VK_ESCAPE:
            SetWindowText("");
            if (CWnd* main = MainWindow()) main->SetFocus();
            return true;
        case VK_RETURN:
            // The box's loss of the focus ends the edit.
            if (CWnd* main = MainWindow()) main->SetFocus();
            return true;
        case VK_UP:
        case VK_DOWN:
            if (IsKeyDown(VK_MENU) || IsKeyDown(VK_CONTROL)) break;
            if (SendMessage(kComboGetDroppedState) != 0) break;
            // A control that cannot drop its list down answers 0: the key
            // then steps through the entries as the control does it.
            if (SendMessage(kComboShowDropDown, 1) != 0) return true;
            break;
        default:
            break;
    }
    return CComboBox::PreTranslateMessage(msg);
}

bool CComboTool::KeepsKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_DELETE) return false;
    return dynamic_cast<CComboTool*>(CWnd::FromHandlePermanent(msg.hwnd)) != nullptr;
}

CWnd* CComboTool::MainWindow() const {
    for (CWnd* w = GetParent(); w != nullptr; w = w->GetParent()) {
        if (auto* bar = dynamic_cast<CControlBar*>(w)) {
            if (CFrameWindow* frame = bar->GetCommandTarget()) return frame->GetTopLevelParent();
            break;
        }
    }
    return m_hWnd != nullptr ? GetTopLevelParent() : nullptr;
}

std::uintptr_t CComboTool::FloatData(float value) { return std::bit_cast<std::uint32_t>(value); }

int CComboTool::AddValue(const std::string& text, float value) {
    const int index = AddString(text);
    if (index >= 0) SetItemData(index, FloatData(value));
    return index;
}

void CComboTool::SelectValue(float value) {
    const int count = GetCount();
    for (int i = 1; i < count; ++i) {
        const auto bits = static_cast<std::uint32_t>(GetItemData(i));
        if (std::bit_cast<float>(bits) != value) continue;
        SetCurSel(i);
        m_selectedData = bits;
        return;
    }
}

int CComboTool::GetShownEntry() const {
    const int entry = GetCurSel();
    if (entry < 0) return -1;
    if ((GetStyle() & 0x3) == CBS_DROPDOWNLIST) return entry;
    return GetWindowText() == GetLBText(entry) ? entry : -1;
}

// ---------------------------------------------------------------------------
// CContextBar.

bool CContextBar::CreateBar(CFrameWindow* parent, const UINT* ids, int count, UINT captionId,
                            UINT bitmapId) {
    if (parent == nullptr || m_hWnd != nullptr) return false;
    m_boxes.clear();
    m_widths.clear();
    if (!CToolBar::Create(parent, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, m_nBarId)) return false;
    LiveBars().push_back(this);
    SetBarStyle(GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    if (!SetButtons(ids, count)) return false;
    LoadBitmap(bitmapId);
    // Shown beside the standard tool bar, on its row.
    SetDockedBeside(true);
    m_widths.assign(static_cast<std::size_t>(count), 0);
    if (captionId != 0) SetWindowText(LoadResString(captionId));
    return true;
}

CContextBar* CContextBar::Find(const CFrameWindow* frame, UINT id) {
    if (frame == nullptr) return nullptr;
    for (CContextBar* bar : LiveBars())
        if (bar->m_hWnd != nullptr && bar->GetBarId() == id && bar->GetCommandTarget() == frame)
            return bar;
    return nullptr;
}

void CContextBar::OnDestroy() {
    Forget(this);
    CToolBar::OnDestroy();
}

void CContextBar::PostNcDestroy() {
    Forget(this);
    if (m_bAutoDelete) delete this;
}

void CContextBar::SetSeparator(int index, int width, UINT id) {
    if (index < 0 || index >= GetCount()) return;
    Button& button = m_buttons[static_cast<std::size_t>(index)];
    button.id = id;
    button.style = TBSTYLE_SEP;
    button.state = TBSTATE_ENABLED;
    button.text.clear();
    button.tip.clear();
    m_widths.resize(m_buttons.size(), 0);
    m_widths[static_cast<std::size_t>(index)] = width;
    Layout();
    LayoutWide();
}

bool CContextBar::CreateBox(CComboTool& box, int index, UINT id, DWORD style) {
    if (index < 0 || index >= GetCount()) return false;
    CRect place;
    GetItemRect(index, &place);
    // On a large-font screen the box is taller than the buttons: it starts
    // at the bar's top.
    if (ScreenDpiY() > 108) place.top = 0;
    place.bottom = place.top + kDropDownHeight;
    if (!box.Create(style | WS_CHILD, place, this, id)) return false;
    m_boxes.push_back({&box, index});
    LayoutWide();
    return true;
}

void CContextBar::FillAngleBox(CComboTool& box) {
    box.ResetContent();
    for (UINT i = 0; i < 4; ++i) box.AddString(LoadResString(kAngleStringFirst + i));
    box.SetCurSel(0);
}

bool CContextBar::CreateBoxFont() {
    if (m_font.GetSafeHandle() != nullptr) return true;
    // The layer offers no double-byte system font, so every system takes
    // the sans-serif face.
    const std::string face = LoadResString(kBoxFontFace);
    return m_font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS,
                             face.c_str());
}

int CContextBar::GetItemWidth(int index) const {
    CRect r;
    GetItemRect(index, &r);
    return r.Width();
}

void CContextBar::LayoutWide() {
    m_widths.resize(m_buttons.size(), 0);
    const bool vertical = IsVertical();
    if (!vertical && !m_buttons.empty()) {
        int at = m_buttons.front().rect.left;
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            Button& button = m_buttons[i];
            const bool wide = (button.style & TBSTYLE_SEP) != 0 && m_widths[i] > 0;
            const int width = wide ? m_widths[i] : button.rect.Width();
            button.rect = CRect(at, button.rect.top, at + width, button.rect.bottom);
            at += width;
        }
    }
    FitToClient();
    for (const Box& entry : m_boxes) {
        CComboTool* box = entry.box;
        if (box->m_hWnd == nullptr) continue;
        // A bar standing on end has no room for its boxes, nor a short bar
        // for those past its end.
        if (vertical || IsButtonHidden(entry.index)) {
            box->ShowWindow(SW_HIDE);
            continue;
        }
        CRect place, now;
        GetItemRect(entry.index, &place);
        box->GetWindowRect(&now);
        const int top = ScreenDpiY() > 108 ? 0 : place.top;
        box->MoveWindow(place.left, top, place.Width(), now.Height());
        if ((box->GetStyle() & WS_VISIBLE) == 0) box->ShowWindow(SW_SHOWNA);
    }
    if (m_hWnd != nullptr) Invalidate();
}

CSize CContextBar::CalcFixedLayout(bool stretch, bool horizontal) {
    CSize size = CToolBar::CalcFixedLayout(stretch, horizontal);
    if (!horizontal) return size;
    m_widths.resize(m_buttons.size(), 0);
    if (!stretch) {
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            const Button& button = m_buttons[i];
            if ((button.style & TBSTYLE_SEP) != 0 && m_widths[i] > 0)
                size.cx += m_widths[i] - ButtonSize(button).cx;
        }
    }
    for (const Box& entry : m_boxes) {
        if (entry.box->m_hWnd == nullptr) continue;
        CRect r;
        entry.box->GetWindowRect(&r);
        // The boxes sit within the bar's border like the buttons.
        size.cy = std::max<int>(size.cy, r.Height() + 4);
    }
    return size;
}

void CContextBar::OnSize(UINT type, int cx, int cy) {
    CToolBar::OnSize(type, cx, cy);
    LayoutWide();
}

bool CContextBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const bool handled = CToolBar::OnWndMsg(message, wParam, lParam, result);
    // Docked on a side, floating or back: the buttons and boxes take their
    // places for where the bar is now.
    if (message == WM_DOCKSTATECHANGED && m_hWnd != nullptr) {
        Layout();
        LayoutWide();
    }
    return handled;
}

bool CContextBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (lParam != 0 && (code == CBN_SELCHANGE || code == CBN_KILLFOCUS)) {
        for (const Box& entry : m_boxes) {
            if (entry.box->m_hWnd == nullptr ||
                static_cast<UINT>(entry.box->GetDlgCtrlID()) != id ||
                reinterpret_cast<HWND>(lParam) != entry.box->m_hWnd)
                continue;
            OnBoxNotify(id, code);
            return true;
        }
    }
    return CToolBar::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// CModelBar.

bool CModelBar::Create(CFrameWindow* parent) {
    if (!CreateBar(parent, kModelButtons, static_cast<int>(std::size(kModelButtons)),
                   kModelBarCaption, 148))
        return false;
    SetSeparator(kModelGapBefore, kGapWidth);
    SetSeparator(kModelGapAfter, kGapWidth);
    SetSeparator(kModelAngle, kAngleBoxWidth, kModelAngleBoxId);
    if (!CreateBox(m_angleBox, kModelAngle, kModelAngleBoxId, kAngleBoxStyle)) return false;
    FillAngleBox(m_angleBox);
    if (CreateBoxFont()) m_angleBox.SetFont(&m_font);
    EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    m_angleBox.SetCurSel(0);
    m_angle = 0.0;
    return true;
}

CModelBar* CModelBar::Of(const CFrameWindow* frame) {
    return dynamic_cast<CModelBar*>(Find(frame, kModelBarId));
}

double CModelBar::GetAngleRadians() const { return m_angle * kDegreesToRadians; }

void CModelBar::OnBoxNotify(UINT id, UINT code) {
    if (id == kModelAngleBoxId && (code == CBN_KILLFOCUS || code == CBN_SELCHANGE)) TakeAngle();
}

void CModelBar::TakeAngle() {
    if (m_angleBox.m_hWnd == nullptr) return;
    const int entry = m_angleBox.GetShownEntry();
    if (entry >= 0 && entry < 4) {
        m_angle = kAngleTable[entry];
        GiveAngleToActiveView();
        return;
    }
    double number = 0.0;
    // A taken number must be finite, and zero or of normal size (a
    // subnormal angle is noise, not an angle).
    if (ParseAngleText(m_angleBox.GetWindowText(), &number) && std::isfinite(number) &&
        (number == 0.0 || std::fabs(number) >= DBL_MIN)) {
        double remainder = std::fmod(number, 360.0);
        if (std::fabs(remainder) < DBL_MIN) remainder = 0.0;
        if (360.0 - std::fabs(remainder) > DBL_MIN) m_angle = remainder;
    }
    ShowAngle(m_angleBox, m_angle);
    GiveAngleToActiveView();
}

void CModelBar::GiveAngleToActiveView() {
    // New edges of the model window being worked in are arcs of this
    // angle; the other model windows keep theirs.
    if (ModelSpace::CModelView* view = ModelSpace::GetActiveModelView())
        view->SetArcAngleDegrees(m_angle);
}

void CModelBar::ShowViewAngle(double degrees) {
    m_angle = std::isfinite(degrees) ? degrees : 0.0;
    if (m_angleBox.m_hWnd != nullptr) ShowAngle(m_angleBox, m_angle);
}

// ---------------------------------------------------------------------------
// CShowBar.

bool CShowBar::Create(CFrameWindow* parent) {
    if (!CreateBar(parent, kShowButtons, static_cast<int>(std::size(kShowButtons)), kShowBarCaption,
                   189))
        return false;
    SetSeparator(kShowValueGapBefore, kGapWidth);
    SetSeparator(kShowValueGapAfter, kGapWidth);
    SetSeparator(kShowValue, kValueBoxWidth, kShowValueBoxId);
    if (!CreateBox(m_valueBox, kShowValue, kShowValueBoxId, kValueBoxStyle)) return false;
    m_valueBox.ResetContent();
    const int first = m_valueBox.AddString(LoadResString(kValueBoxTitle) + ":");
    m_valueBox.SetItemData(first, 0);
    m_valueBox.SetCurSel(first);
    m_value = 0.0f;

    SetSeparator(kShowAngleGapBefore, kGapWidth);
    SetSeparator(kShowAngleGapAfter, kGapWidth);
    SetSeparator(kShowAngle, kAngleBoxWidth, kShowAngleBoxId);
    if (!CreateBox(m_angleBox, kShowAngle, kShowAngleBoxId, kAngleBoxStyle)) return false;
    FillAngleBox(m_angleBox);
    m_angle = 0.0;

    if (CreateBoxFont()) {
        m_angleBox.SetFont(&m_font);
        m_valueBox.SetFont(&m_font);
    }
    EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    return true;
}

CShowBar* CShowBar::Of(const CFrameWindow* frame) {
    return dynamic_cast<CShowBar*>(Find(frame, kShowBarId));
}

double CShowBar::GetAngleRadians() const { return m_angle * kDegreesToRadians; }

void CShowBar::OnBoxNotify(UINT id, UINT code) {
    if (id == kShowAngleBoxId && code == CBN_KILLFOCUS) TakeAngle();
    if (id == kShowValueBoxId) TakeValue();
}

void CShowBar::TakeAngle() {
    if (m_angleBox.m_hWnd == nullptr) return;
    const int entry = m_angleBox.GetShownEntry();
    if (entry >= 0 && entry < 4) {
        m_angle = kAngleTable[entry];
        ShowSpace::FieldView::SetContourArcAngleDegrees(m_angle);
        return;
    }
    double angle = m_angle;
    double number = 0.0;
    // Any finite number is taken, subnormal ones too.
    if (ParseAngleText(m_angleBox.GetWindowText(), &number) && std::isfinite(number))
        angle = number;
    m_angle = std::fmod(angle, 360.0);
    ShowAngle(m_angleBox, m_angle);
    // The field windows' contour pieces; the model windows keep their own.
    ShowSpace::FieldView::SetContourArcAngleDegrees(m_angle);
}

void CShowBar::TakeValue() {
    if (m_valueBox.m_hWnd == nullptr) return;
    const float before = m_value;
    double number = 0.0;
    // The value is a float: a number beyond the float range is refused like
    // one that is not finite.
    if (ParseValueText(m_valueBox.GetWindowText(), &number) && std::isfinite(number) &&
        std::fabs(number) <= static_cast<double>(FLT_MAX))
        m_value = static_cast<float>(number);
    if (m_value != before) SendValueCommand();
}

void CShowBar::SendValueCommand() {
    auto* frame = dynamic_cast<CMDIFrameWindow*>(GetCommandTarget());
    if (frame == nullptr) return;
    CMDIChildWindow* child = frame->MDIGetActive();
    if (child == nullptr) return;
    if (CViewWindow* view = child->GetActiveViewWindow())
        view->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(kSetValueCommand), 0), 0);
}

// ---------------------------------------------------------------------------
// CCircuitBar.

bool CCircuitBar::Create(CFrameWindow* parent) {
    if (!CreateBar(parent, kCircuitButtons, static_cast<int>(std::size(kCircuitButtons)), 0, 145))
        return false;
    EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    return true;
}

// ---------------------------------------------------------------------------
// CContextBarSet.

bool CContextBarSet::CreateAll(CFrameWindow* parent) {
    for (CContextBar* bar : m_bars)
        if (!bar->Create(parent)) return false;
    return true;
}

CContextBar* CContextBarSet::Find(UINT id) const {
    for (CContextBar* bar : m_bars)
        if (bar->GetBarId() == id) return bar;
    return nullptr;
}

void CContextBarSet::ShowOnly(CContextBar* bar) {
    for (CContextBar* other : m_bars)
        if (other != bar) ShowBar(other, false);
    if (bar != nullptr) ShowBar(bar, true);
}

void CContextBarSet::Hide(UINT id) {
    if (CContextBar* bar = Find(id)) ShowBar(bar, false);
}

void CContextBarSet::ShowBar(CContextBar* bar, bool show) {
    if (bar == nullptr || bar->m_hWnd == nullptr) return;
    const bool visible = (bar->GetStyle() & WS_VISIBLE) != 0;
    if (CMiniFrameWnd* mini = CMiniFrameWnd::FromBar(bar)) {
        if (!visible && show) bar->ShowWindow(SW_SHOWNA);
        mini->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
        if (!show) bar->ShowWindow(SW_HIDE);
        return;
    }
    if (visible == show) return;
    bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    if (auto* site = dynamic_cast<CFrameWindow*>(CMiniFrameWnd::DockSiteOf(bar)))
        site->RecalcLayout();
}

// ---------------------------------------------------------------------------
// The main frame's factory.

namespace {

template <class Bar>
CControlBar* MakeBar(CFrameWindow* frame) {
    auto* bar = new Bar;
    if (bar->Create(frame)) {
        bar->m_bAutoDelete = true;
        return bar;
    }
    // A half-made bar goes with its window, or at once without one.
    if (bar->m_hWnd != nullptr) {
        bar->m_bAutoDelete = true;
        bar->DestroyWindow();
    } else {
        delete bar;
    }
    return nullptr;
}

}  // namespace

std::vector<CControlBar*> MakeContextBars(CFrameWindow* frame) {
    return {MakeBar<CModelBar>(frame), MakeBar<CShowBar>(frame), MakeBar<CCircuitBar>(frame)};
}

/*
 * Fills the About box from the texts the dialog holds plus one program-wide version string, and
 * turns two static controls into clickable links. DoDataExchange binds the links to their
 * controls; a click sets m_bVisited in OnChildNotify, and OnPaint picks the colour from that flag.
 * The version must be set before the dialog initialises to appear in it.
 */
#include "ui/about_dialog.h"

#include "platform/win/dc.h"

namespace {

std::string& VersionText() {
    static std::string text;
    return text;
}

constexpr COLORREF kLinkColour = RGB(0, 0, 255);
constexpr COLORREF kVisitedColour = RGB(128, 0, 128);

}  // namespace

void SetProgramVersionText(std::string text) { VersionText() = std::move(text); }
const std::string& GetProgramVersionText() { return VersionText(); }

CAboutDlg::CAboutDlg(std::string firstText, std::string secondText, UINT templateId)
    : CCVDialog(templateId), m_strFirst(std::move(firstText)), m_strSecond(std::move(secondText)) {}

bool CAboutDlg::OnInitDialog() {
    CCVDialog::OnInitDialog();
    SetDlgItemText(1270, m_strFirst);
    SetDlgItemText(1271, m_strSecond);
    // With no version set, control 1264 keeps whatever text the template gave it.
    if (!GetProgramVersionText().empty()) SetDlgItemText(1264, GetProgramVersionText());
    return true;
}

void CAboutLinkedDlg::DoDataExchange(CDataExchange* dx) {
    CAboutDlg::DoDataExchange(dx);
    DDX_Control(dx, 1144, m_link1);
    DDX_Control(dx, 1143, m_link2);
}

void CAboutLinkedDlg::CStaticLink::PreSubclassWindow() {
    SetWindowCursor(CursorFromResource(kLinkCursorResource));
    CStatic::PreSubclassWindow();
}

void CAboutLinkedDlg::CStaticLink::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CFont font;
    // Copying the current font and changing only the underline keeps the control's own face and
    // size.
    LOGFONT record = dc.GetCurrentFontValue();
    record.lfUnderline = 1;
    font.CreateFontIndirect(&record);
    CFont* old = dc.SelectObject(&font);
    dc.SetTextColor(m_bVisited ? kVisitedColour : kLinkColour);
    dc.SetBkMode(TRANSPARENT);
    // DT_NOPREFIX keeps an ampersand in an address from being drawn as an underline mark.
    dc.DrawText(GetWindowText(), &client, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    // The font is destroyed before the device context at the end of the scope, so it must be
    // deselected first.
    dc.SelectObject(old);
}

bool CAboutLinkedDlg::CStaticLink::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam,
                                                 LRESULT* result) {
    if (message != WM_COMMAND || HIWORD(wParam) != STN_CLICKED)
        return CStatic::OnChildNotify(message, wParam, lParam, result);
    // Results up to 32 count as failure: 2 beeps and leaves the flag alone, 33 marks the link
    // visited. A later failure doesn't clear the flag.
    if (ShellOpen(GetWindowText()) <= 32) {
        MessageBeep(0);
    } else {
        m_bVisited = true;
        Invalidate();
    }
    return true;
}

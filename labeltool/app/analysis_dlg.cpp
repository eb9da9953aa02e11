/*
 * Fills a list with three analysis kinds and keeps an HTML description in step with the selected
 * row. The row number is the kind itself, so the list, both string tables and m_nKind share one
 * order. Selection changes don't update the text directly: they post kCmdDescribe, which comes
 * back through OnCommand to Describe. OnOK reads the selection again and stores it.
 */
#include "labeltool/app/analysis_dlg.h"

#include "labeltool/app/analysis_doc.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/html_view.h"
#include "labeltool/app/tgd_resources.h"

namespace {

// Indexed by row together with kAnalysisKindTexts: row 1 is named by string 504 and described by
// 505. A new kind needs an entry in both, and the limits of 3 and 2 below changed.
constexpr unsigned kAnalysisKindNames[] = {503, 504, 543};
// The descriptions of serial, tolerance and optimisation, and of no choice.
constexpr unsigned kAnalysisKindTexts[] = {506, 505, 595};
constexpr unsigned kAnalysisNoKindText = 507;

}  // namespace

CAnalysisDlg::CAnalysisDlg() : CDialog(kTgdIddNewAnalysis) {}

// Defined here, where CHtmlView is complete; the header only declares it, and the unique_ptr needs
// the full type to delete it.
CAnalysisDlg::~CAnalysisDlg() = default;

bool CAnalysisDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(kIdKinds, this);
    if (CWnd* placeholder = GetDlgItem(kIdDescription)) {
        CRect rect;
        placeholder->GetWindowRect(&rect);
        // GetWindowRect gives screen coordinates, but a child window is placed in its parent's
        // client coordinates.
        ScreenToClient(&rect);
        placeholder->ShowWindow(SW_HIDE);
        m_description = std::make_unique<CHtmlView>();
        if (!m_description->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, rect, this,
                                   kIdDescription + 1))
            m_description.reset();
    }
    CRect listRect;
    m_list.GetClientRect(&listRect);
    m_list.InsertColumn(0, "", LVCFMT_LEFT, listRect.Width() - 4);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    for (int i = 0; i < 3; ++i) m_list.InsertItem(i, LoadResString(kAnalysisKindNames[i]));
    // A preselected kind outside 0 to 2, such as 7, falls back to row 0.
    const int kind = m_nKind >= 0 && m_nKind <= 2 ? m_nKind : 0;
    m_list.SetItemState(kind, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    PostMessage(WM_COMMAND, kCmdDescribe);
    return true;
}

bool CAnalysisDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A control's notification carries its window handle in lParam, so zero marks the posted
    // command.
    if (LOWORD(wParam) == kCmdDescribe && lParam == 0) {
        Describe();
        return true;
    }
    return CDialog::OnCommand(wParam, lParam);
}

bool CAnalysisDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == static_cast<std::uintptr_t>(kIdKinds)) {
        if (header->code == NM_DBLCLK) {
            OnOK();
            return true;
        }
        // Posted, so that Describe reads the selection after the list has finished changing it;
        // one move can send several notifications.
        if (header->code == LVN_ITEMCHANGED || header->code == NM_CLICK)
            PostMessage(WM_COMMAND, kCmdDescribe);
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

// Also copies the selected row to m_nKind, before OK is pressed, so callers should read that field
// only after OK.
void CAnalysisDlg::Describe() {
    if (m_list.m_hWnd == nullptr) return;
    unsigned text = kAnalysisNoKindText;
    if (m_list.GetSelectedCount() == 1) {
        const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
        if (selected >= 0 && selected <= 2) {
            m_nKind = selected;
            text = kAnalysisKindTexts[selected];
        }
    }
    if (m_description)
        m_description->SetHtml("<html><body style='background:#fffff0;font-size:small'>" +
                               LoadResString(text) + "</body></html>");
}

std::string CAnalysisDlg::GetDescriptionText() const {
    return m_description ? m_description->GetPlainText() : std::string();
}

void CAnalysisDlg::OnOK() {
    // A double click on empty space gets here too, and with no row selected the dialog stays open.
    if (m_list.GetSelectedCount() != 1) return;
    m_nKind = m_list.GetNextItem(-1, LVNI_SELECTED);
    TgdProfile().WriteProfileInt("History", "Analysis", m_nKind);
    CDialog::OnOK();
}

#include "app/print_setup.h"

#include <iterator>
#include <utility>

#include "app/main_frame.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/win_defs.h"

namespace {

constexpr PaperSize kPapers[] = {
    {"A4", 1546, 210.0, 297.0},     {"A3", 1547, 297.0, 420.0},    {"A5", 1548, 148.0, 210.0},
    {"Letter", 1549, 215.9, 279.4}, {"Legal", 1550, 215.9, 355.6},
};

constexpr const char* kPaperKey = "PrintPaper";
constexpr const char* kLandscapeKey = "PrintLandscape";
constexpr int kPrintDpi = 300;

std::string SettingsSection() { return LoadResString(CMainFrame::kIdsSettingsSection); }

}  // namespace

const PaperSize* GetPaperSizes(std::size_t* count) {
    if (count != nullptr) *count = std::size(kPapers);
    return kPapers;
}

CPrintDC::PageSetup PageSetupOf(const PrintSetupChoice& choice) {
    const PaperSize& paper = kPapers[choice.paper < std::size(kPapers) ? choice.paper : 0];
    CPrintDC::PageSetup setup;
    setup.widthMm = choice.landscape ? paper.heightMm : paper.widthMm;
    setup.heightMm = choice.landscape ? paper.widthMm : paper.heightMm;
    setup.marginMm = 0;
    setup.dpi = kPrintDpi;
    return setup;
}

PrintSetupChoice ReadPrintSetup(const Profile& profile) {
    PrintSetupChoice choice;
    const std::string section = SettingsSection();
    const std::string key = profile.GetProfileString(section, kPaperKey, "");
    for (std::size_t i = 0; i < std::size(kPapers); ++i)
        if (key == kPapers[i].key) choice.paper = i;
    choice.landscape = profile.GetProfileInt(section, kLandscapeKey, 0) != 0;
    return choice;
}

void WritePrintSetup(const Profile& profile, const PrintSetupChoice& choice) {
    const std::string section = SettingsSection();
    const std::size_t paper = choice.paper < std::size(kPapers) ? choice.paper : 0;
    profile.WriteProfileString(section, kPaperKey, kPapers[paper].key);
    profile.WriteProfileInt(section, kLandscapeKey, choice.landscape ? 1 : 0);
}

void ApplyStoredPrintSetup(const Profile& profile) {
    CPrintDC::SetDefaultSetup(PageSetupOf(ReadPrintSetup(profile)));
}

// ---------------------------------------------------------------------------
// CPrintSetupDlg

CPrintSetupDlg::CPrintSetupDlg(const PrintSetupChoice& choice, CWnd* parent)
    : CDialog(kIdd, parent),
      m_paper(static_cast<int>(choice.paper < std::size(kPapers) ? choice.paper : 0)),
      m_orientation(choice.landscape ? 1 : 0) {}

bool CPrintSetupDlg::OnInitDialog() {
    // The list is filled before the exchange selects the current paper.
    if (CWnd* box = GetDlgItem(kIdPaper)) {
        for (const PaperSize& paper : kPapers) {
            const std::string name = LoadResString(paper.nameId);
            box->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
    }
    SetDlgItemText(kIdPrinter, LoadResString(kIdsPrintSetupPrinter));
    return CDialog::OnInitDialog();
}

void CPrintSetupDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    // A list or a group with nothing picked keeps what the dialog had.
    int paper = m_paper;
    int orientation = m_orientation;
    DDX_CBIndex(dx, kIdPaper, paper);
    DDX_Radio(dx, kIdPortrait, orientation);
    if (paper >= 0 && paper < static_cast<int>(std::size(kPapers))) m_paper = paper;
    if (orientation == 0 || orientation == 1) m_orientation = orientation;
}

PrintSetupChoice CPrintSetupDlg::GetChoice() const {
    PrintSetupChoice choice;
    choice.paper = static_cast<std::size_t>(m_paper);
    choice.landscape = m_orientation == 1;
    return choice;
}

bool RunPrintSetup(CWnd* owner, const Profile& profile) {
    CPrintSetupDlg dialog(ReadPrintSetup(profile), owner);
    if (dialog.DoModal() != IDOK) return false;
    const PrintSetupChoice choice = dialog.GetChoice();
    WritePrintSetup(profile, choice);
    CPrintDC::SetDefaultSetup(PageSetupOf(choice));
    return true;
}

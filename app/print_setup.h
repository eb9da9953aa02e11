#pragma once
// The print setup of Calvex (File > Print Setup): the sheet that prints are
// laid out on. Printing writes PDF files (there is no printer behind it), so
// the setup is the paper size and the orientation; each print still asks
// for the name of its file, and the print switches of the command line name
// theirs themselves (app/print_switches.h).
//
// The choice becomes the printer context's default sheet
// (CPrintDC::SetDefaultSetup), which every print that names no sheet takes,
// and is kept in the profile (section string 550, "PrintPaper": the paper's
// key such as "A4" or "Letter", "PrintLandscape": 0 or 1), so the next
// session prints on the same sheet. A profile value that names no paper of
// the list reads as A4; any orientation value other than 0 as landscape.

#include <cstddef>
#include <string>

#include "platform/win/dialog.h"
#include "platform/win/print_dc.h"

class Profile;

// A paper of the list: its profile key, the string of its name in the
// list, and its size upright (width below height).
struct PaperSize {
    const char* key;
    unsigned nameId;
    double widthMm;
    double heightMm;
};

// The papers the setup offers, A4 first.
const PaperSize* GetPaperSizes(std::size_t* count);

struct PrintSetupChoice {
    std::size_t paper = 0;  // index into GetPaperSizes
    bool landscape = false;
};

// The sheet of a choice: the paper turned on its side for landscape, no
// margin (the views keep their own), 300 dpi.
CPrintDC::PageSetup PageSetupOf(const PrintSetupChoice& choice);

PrintSetupChoice ReadPrintSetup(const Profile& profile);
void WritePrintSetup(const Profile& profile, const PrintSetupChoice& choice);
// Makes the profile's choice the default sheet of prints (the main frame
// does it when it is created).
void ApplyStoredPrintSetup(const Profile& profile);

// The dialog (template kIdd): the printer line, the paper list and the two
// orientation buttons.
class CPrintSetupDlg : public CDialog {
  public:
    static constexpr UINT kIdd = 1538;
    static constexpr int kIdPrinter = 1539;  // static text: where prints go
    static constexpr int kIdPaper = 1540;
    static constexpr int kIdPortrait = 1541;  // first of the orientation group
    static constexpr int kIdLandscape = 1542;

    CPrintSetupDlg(const PrintSetupChoice& choice, CWnd* parent);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // What the dialog shows and, after OK, what the user chose.
    PrintSetupChoice GetChoice() const;

  private:
    int m_paper = 0;
    int m_orientation = 0;  // 0 portrait, 1 landscape
};

// The print-setup command: the dialog over `owner` with the current choice;
// OK stores the new one in the profile and makes it the default sheet.
// Answers whether the user chose OK.
bool RunPrintSetup(CWnd* owner, const Profile& profile);

// Strings of the setup.
inline constexpr unsigned kIdsPrintSetupPrinter = 1545;  // the printer line

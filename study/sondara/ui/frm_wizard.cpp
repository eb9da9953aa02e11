/*
 * Runs the wizard's window: the controls of all pages are made once, one page is shown at a time,
 * and Finish turns the answers into a request for Generate. Init prepares the window and then
 * connects to the main program, whose object is held in CV until the window closes. Leaving a path
 * field checks it and stores the accepted value in theName, theLocation, theModel, theData or
 * theSketch; an empty theLocation keeps Finish disabled. Loading a settings file runs the same
 * checks as typing. Finish and a confirmed Cancel both save the settings first and leave the
 * window open if that fails.
 */
#include "study/sondara/ui/frm_wizard.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/com/client/activation.h"
#include "platform/com/client/calvora_version.h"
#include "platform/forms/common_dialog.h"
#include "platform/forms/help_topic.h"
#include "platform/forms/twips.h"
#include "platform/message_box.h"
#include "platform/win/win_app.h"
#include "study/sondara/sondara_texts.h"
#include "study/sondara/ui/wizard_addin.h"
#include "study/sondara/ui/wizard_window_texts.h"
#include "study/sondara/wizard_checks.h"

namespace sondara {

namespace fs = std::filesystem;

namespace {

// The window's size and the button row, in twips.
constexpr int kWizardWidth = 9690;
constexpr int kWizardHeight = 6975;
// The tall pictures of the first and last pages stop 120 twips above this row, at 5940.
constexpr int kWizardButtonTop = 6060;
// At 96 dpi a pixel is 15 twips, so the band is 68 pixels high, the height of the picture made for
// it.
constexpr int kWizardBandHeight = 1020;

std::string WzText(int id) { return WizardWindowText(id); }

// Pictures of the pages: a vertical band for pages 0 and 7, a horizontal one
// for the others; shades of the study tool's blue.
CSurface WizardPagePicture(int width, int height, bool vertical) {
    CSurface picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (vertical) {
                // t runs from 0 to just under 1, so red climbs from 30 towards 130, green from 70
                // towards 155 and blue from 150 towards 250, and no channel leaves the range 0 to
                // 255.
                const double t = double(y) / height;
                picture.SetPixel(x, y,
                                 RGB(static_cast<int>(30 + 100 * t), static_cast<int>(70 + 85 * t),
                                     static_cast<int>(150 + 100 * t)));
            } else {
                // Light under the heading's dark text, bluer to the right.
                const double t = double(x) / width;
                // Squaring t keeps the left part nearly white, where the heading stands. Halfway
                // across, t * t is 0.25 and the colour is 240, 243, 252.
                picture.SetPixel(
                    x, y,
                    RGB(static_cast<int>(255 - 60 * t * t), static_cast<int>(255 - 45 * t * t),
                        static_cast<int>(255 - 10 * t * t)));
            }
        }
    }
    if (vertical) {
        // Concentric field lines around a conductor.
        const int cx = width / 2, cy = height / 3;
        // For the 160 pixel wide picture the limit is 76, so the radii are 12, 22 and so on up to
        // 72, seven rings that stay clear of the edges.
        for (int radius = 12; radius < width / 2 - 4; radius += 10) {
            // 720 half-degree steps make one full turn. On the largest ring, radius 72, a step is
            // about 0.63 pixel, so the line shows no gaps.
            for (int a = 0; a < 720; ++a) {
                const double phi = a * 3.14159265358979 / 360.0;
                const int x = cx + static_cast<int>(radius * std::cos(phi));
                const int y = cy + static_cast<int>(radius * std::sin(phi));
                // A ring can pass the top edge in a picture that is low for its width, since the
                // centre is at a third of the height.
                if (x >= 0 && y >= 0 && x < width && y < height)
                    picture.SetPixel(x, y, RGB(235, 240, 255));
            }
        }
    }
    return picture;
}

// The notice and warning pictures of page 7.
CSurface WizardResultPicture(bool information) {
    constexpr int kSize = 32;
    CSurface picture(kSize, kSize);
    // The button face colour fills the corners, so the round or triangular sign seems to lie
    // directly on the window.
    picture.Fill(GetSysColor(COLOR_BTNFACE));
    const COLORREF fill = information ? RGB(40, 90, 200) : RGB(235, 190, 20);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // 15.5 is the middle of the pixels 0 to 31, which makes both shapes symmetrical.
            const double dx = x - 15.5, dy = y - 15.5;
            // The notice is a disc of radius 15. The warning is a triangle that widens by 0.55 to
            // each side per row: row 3 has two pixels, and row 31 allows 15.95, which covers the
            // full width.
            const bool inside = information ? dx * dx + dy * dy <= 15 * 15
                                            : y >= 2 && std::abs(dx) <= (y - 2) * 0.55;
            if (inside) picture.SetPixel(x, y, fill);
        }
    }
    // "i": a dot over a stem; "!": a stem over a dot.
    const COLORREF mark = information ? RGB(255, 255, 255) : RGB(0, 0, 0);
    for (int y = 0; y < kSize; ++y) {
        const bool on = information ? (y >= 7 && y <= 9) || (y >= 13 && y <= 25)
                                    : (y >= 11 && y <= 22) || (y >= 25 && y <= 27);
        if (!on) continue;
        // Columns 15 and 16 lie on both sides of the centre at 15.5.
        for (int x = 15; x <= 16; ++x) picture.SetPixel(x, y, mark);
    }
    return picture;
}

// The error_code overload makes a path that cannot be examined count as no file instead of
// throwing. A folder also gives false.
bool WizardFileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace

std::string WizardHelpTopic(int page) {
    static constexpr const char* kTopics[kWizardPageCount] = {
        "Wizard.htm",           "WizardSavingFile.htm",
        "WizardProject.htm",    "WizardProblemProperties.htm",
        "WizardBasicFiles.htm", "WizardInputs.htm",
        "WizardOutputs.htm",    "Wizard.htm"};
    // A page number outside the table falls back to the general topic of page 0, which the last
    // page uses as well.
    const int index = page >= 0 && page < kWizardPageCount ? page : 0;
    return std::string("Atelion.chm::/HTML/") + kTopics[index];
}

// ---- frmLaunch, frmProgress ----

frmLaunch::frmLaunch() : Form(WzText(10098), 5400, 1500) { closeBox = false; }

// This window stands on the screen while ConnectMainProgram waits for the main program to start,
// hence the wait cursor.
void frmLaunch::CreateControls() {
    SetWindowCursor(IDC_WAIT);
    lblLaunchText.Create(*this, WzText(10097), 240, 360, 4830, 375,
                         Forms::Label::Alignment::kCenter);
}

// Without a close box the user cannot remove the window while the generator still reports its
// stages to it; FinishClick unloads it.
frmProgress::frmProgress() : Form(SondaraText(kTextGeneratingCaption), 6000, 1800) {
    closeBox = false;
}

void frmProgress::CreateControls() {
    lblState.Create(*this, "", 240, 240, 5430, 315);
    Bar.Create(*this, 240, 720, 5430, 315);
    // SetStage moves the bar one step for each stage and holds it at 4, so further stages leave it
    // full.
    Bar.SetRange(0, 4);
}

// ---- frmWizard: the window ----

frmWizard::frmWizard() : Form(WzText(10016), kWizardWidth, kWizardHeight) {
    // The output dialogs go first, then the main program's object is released. The add-in is told
    // last, when the window holds neither any more.
    onUnload = [this] {
        for (const auto& dialog : m_outputDialogs) dialog->Unload();
        CV.Reset();
        if (AddIn != nullptr) AddIn->WindowUnloaded(this);
    };
}

// The flag is cleared before anything else, because a focus task posted by lvCombo may still be
// waiting. It holds its own copy of m_alive and does nothing once the flag is false.
frmWizard::~frmWizard() {
    *m_alive = false;
    // Removed before Unload, so the add-in is not called about a window that is already being
    // destroyed. The dialogs the handler would have closed are therefore unloaded here.
    onUnload = nullptr;
    for (const auto& dialog : m_outputDialogs) dialog->Unload();
    Unload();
}

void frmWizard::CreateControls() {
    LOGFONT lf{};
    // CreatePointFontIndirect takes the height in tenths of a point, so 100 is 10 points and the
    // 160 below is 16. Both fonts must exist before CreatePageControls, which hands their
    // addresses to the labels.
    lf.lfHeight = 100;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = DEFAULT_CHARSET;
    m_headingFont.CreatePointFontIndirect(&lf);
    lf.lfHeight = 160;
    m_bigHeadingFont.CreatePointFontIndirect(&lf);

    CreatePageControls();
    // The Load event: options off with "load from file" chosen, the cell
    // editors out of view, the geometric outputs in the catalogue, captions.
    optModelLink.SetValue(true);
    optDataLink.SetValue(true);
    // With no model or data file accepted yet there is nothing to choose between; the checks on
    // those fields change this later.
    for (Forms::OptionButton* option : {&optModelCode, &optModelLink, &optDataCode, &optDataLink})
        option->EnableWindow(false);
    lvEdit.ShowWindow(SW_HIDE);
    lvCombo.ShowWindow(SW_HIDE);
    lvInput.Clear();
    FillStandardOutputs();
    SetCaptions();
    // Leaves just the controls of curPage visible; everything was created in one window, page upon
    // page.
    for (int page = 0; page < kWizardPageCount; ++page) ShowPage(page, page == curPage);
}

// Creates each control once and enters it in m_page under its page, which is the list ShowPage
// walks. A control left out of m_page is not switched with the pages: the button row stays visible
// throughout, and the band and the cell editors are shown and hidden by code of their own.
void frmWizard::CreatePageControls() {
    const int width = ScaleWidth();
    // Pages 0 and 7: a tall picture on the left and a large heading.
    imgIntro.Create(*this, 0, 0, 2400, kWizardButtonTop - 120);
    imgIntro.SetPicture(WizardPagePicture(160, 390, true));
    lblIntroHeading.Create(*this, "", 2640, 360, width - 2880, 840);
    lblIntroHeading.SetFont(&m_bigHeadingFont);
    m_page[kPageIntroduction] = {&imgIntro, &lblIntroHeading};
    for (int i = 0; i < 5; ++i) {
        static constexpr int kTops[5] = {1440, 2100, 2820, 3180, 3900};
        lblIntro[i].Create(*this, "", 2640, kTops[i], width - 2880, i <= 1 ? 600 : 330);
        m_page[kPageIntroduction].push_back(&lblIntro[i]);
    }
    imgFinished.Create(*this, 0, 0, 2400, kWizardButtonTop - 120);
    imgFinished.SetPicture(WizardPagePicture(160, 390, true));
    lblFinHeading.Create(*this, "", 2640, 360, width - 2880, 840);
    lblFinHeading.SetFont(&m_bigHeadingFont);
    // 480 twips are 32 pixels at 96 dpi, the size WizardResultPicture draws.
    imgResult.Create(*this, 2640, 1500, 480, 480);
    lblFin1.Create(*this, "", 3300, 1500, width - 3540, 600);
    lblFin2.Create(*this, "", 3300, 2280, width - 3540, 600);
    m_page[kPageFinished] = {&imgFinished, &lblFinHeading, &imgResult, &lblFin1, &lblFin2};

    // The band of pages 1-6: shown with each of them.
    imgBand.Create(*this, 0, 0, width, kWizardBandHeight);
    imgBand.SetPicture(WizardPagePicture(640, 68, false));
    lblHeading.Create(*this, "", 240, 120, width - 480, 300);
    lblHeading.SetFont(&m_headingFont);
    lblExplanation.Create(*this, "", 480, 450, width - 720, 540);

    // Page 1 Saving.
    lblFile.Create(*this, "", 480, 1440, 7800, 255);
    edFile.Create(*this, "", 480, 1740, 7860, 315);
    btnFile.Create(*this, "...", 8460, 1740, 435, 315);
    m_page[kPageSaving] = {&lblFile, &edFile, &btnFile};

    // Page 2 Name.
    lblLocation.Create(*this, "", 480, 1440, 7800, 255);
    edLocation.Create(*this, "", 480, 1740, 7860, 315);
    btnLocation.Create(*this, "...", 8460, 1740, 435, 315);
    lblAuthor.Create(*this, "", 480, 2340, 7800, 255);
    edAuthor.Create(*this, "", 480, 2640, 7860, 315);
    chkAsync.Create(*this, "", 480, 3240, 7860, 315);
    m_page[kPageName] = {&lblLocation, &edLocation, &btnLocation, &lblAuthor, &edAuthor, &chkAsync};

    // Page 3 Problem.
    Forms::Label* labels[] = {&lblType, &lblClass, &lblCoord, &lblUnit};
    Forms::ComboBox* lists[] = {&cmbType, &cmbClass, &cmbCoord, &cmbUnit};
    // Rows are 600 twips apart. Each label starts 60 lower than its list, which brings its text
    // level with the text in the box: row 2 has them at 2700 and 2640.
    for (int i = 0; i < 4; ++i) {
        labels[i]->Create(*this, "", 480, 1500 + i * 600, 2520, 255);
        lists[i]->Create(*this, 3120, 1440 + i * 600, 4200, 315,
                         Forms::ComboBox::Style::kDropDownList);
        m_page[kPageProblem].push_back(labels[i]);
        m_page[kPageProblem].push_back(lists[i]);
    }

    // Page 4 Data: each pair of options is a group of its own (the next
    // field ends the run).
    lblModel.Create(*this, "", 480, 1200, 7800, 255);
    edModel.Create(*this, "", 480, 1470, 7860, 315);
    btnModel.Create(*this, "...", 8460, 1470, 435, 315);
    optModelCode.Create(*this, "", 720, 1860, 3840, 285);
    optModelLink.Create(*this, "", 4680, 1860, 3840, 285);
    lblData.Create(*this, "", 480, 2340, 7800, 255);
    edData.Create(*this, "", 480, 2610, 7860, 315);
    btnData.Create(*this, "...", 8460, 2610, 435, 315);
    optDataCode.Create(*this, "", 720, 3000, 3840, 285);
    optDataLink.Create(*this, "", 4680, 3000, 3840, 285);
    lblSketch.Create(*this, "", 480, 3480, 7800, 255);
    edSketch.Create(*this, "", 480, 3750, 7860, 315);
    btnSketch.Create(*this, "...", 8460, 3750, 435, 315);
    btnCreateSketch.Create(*this, "", 480, 4320, 2640, 375);
    btnCreateSketch.EnableWindow(false);
    m_page[kPageData] = {&lblModel,  &edModel,  &btnModel,  &optModelCode,   &optModelLink,
                         &lblData,   &edData,   &btnData,   &optDataCode,    &optDataLink,
                         &lblSketch, &edSketch, &btnSketch, &btnCreateSketch};

    // Page 5 Input.
    lblInput_List.Create(*this, "", 480, 1200, 7800, 255);
    lvInput.Create(*this, 480, 1470, 8640, 3600);
    lvInput.SetExtendedStyle(lvInput.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const int widths[] = {2100, 1320, 1260, 900, 960, 960, 960};
    // curColumn counts these columns from 1. Column 2, Type, is edited in lvCombo and the others
    // in lvEdit, so a column put in front of Type would break the tests for 2 in the focus
    // handlers. The widths add up to 8460 of the list's 8640 twips.
    const char* captions[] = {"Description", "Type", "Variable", "Unit", "Min", "Max", "Default"};
    for (int i = 0; i < 7; ++i) lvInput.AddColumn(captions[i], widths[i]);
    btnInputRemove.Create(*this, "", 480, 5220, 2880, 375);
    // The cell editors sit over the list: made after it.
    lvEdit.Create(*this, "", 480, 1470, 900, 315);
    lvCombo.Create(*this, 480, 1470, 1200, 315, Forms::ComboBox::Style::kDropDownCombo);
    m_page[kPageInput] = {&lblInput_List, &lvInput, &btnInputRemove};

    // Page 6 Output.
    m_images = std::make_unique<Forms::ImageList>(16, 16);
    // Draws the three icons for the output lists, in the order in which they are added to the
    // image list.
    for (int image = 1; image <= 3; ++image) {
        CSurface picture(16, 16);
        picture.Fill(RGB(255, 0, 255));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const double dx = x - 7.5, dy = y - 7.5;
                bool on = false;
                // The disc is six pixels across with its corners cut: offsets 2.5 and 1.5 give 8.5
                // and are inside, while 2.5 and 2.5 give 12.5 and are not.
                if (image == 1) on = dx * dx + dy * dy <= 12;  // a point
                // A two-pixel stem with a hook to the right at the top and to the left at the
                // bottom.
                if (image == 2)
                    on = (x >= 6 && x <= 7 && y >= 3 && y <= 12) || (y == 2 && x >= 7 && x <= 10) ||
                         (y == 13 && x >= 3 && x <= 6);
                // The outline of a square from 3 to 12 with one diagonal.
                if (image == 3)
                    on = x >= 3 && x <= 12 && y >= 3 && y <= 12 &&
                         (x == 3 || x == 12 || y == 3 || y == 12 || x == y);
                if (on)
                    picture.SetPixel(x, y,
                                     image == 1   ? RGB(200, 40, 40)
                                     : image == 2 ? RGB(30, 80, 190)
                                                  : RGB(40, 130, 40));
            }
        }
        m_images->Add(picture);
    }
    lblOutput_List1.Create(*this, "", 480, 1200, 3900, 255);
    lvOutput.Create(*this, 480, 1470, 4020, 3600);
    // Both lists receive a plain pointer to the same image list, so m_images has to live as long
    // as they do.
    lvOutput.SetSmallIcons(m_images.get());
    lvOutput.SetExtendedStyle(lvOutput.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    lvOutput.AddColumn("Name", 2100);
    lvOutput.AddColumn("Value", 1800);
    btnOutputStandard.Create(*this, "", 4620, 2880, 480, 375);
    lblOutput_List2.Create(*this, "", 5220, 1200, 3900, 255);
    lvStandard.Create(*this, 5220, 1470, 3900, 3600);
    lvStandard.SetSmallIcons(m_images.get());
    lvStandard.SetExtendedStyle(lvStandard.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    lvStandard.AddColumn("Name", 3600);
    btnOutputCustom.Create(*this, "", 480, 5220, 1290, 375);
    btnOutputEdit.Create(*this, "", 1845, 5220, 1290, 375);
    btnOutputRemove.Create(*this, "", 3210, 5220, 1290, 375);
    m_page[kPageOutput] = {&lblOutput_List1, &lvOutput,       &btnOutputStandard,
                           &lblOutput_List2, &lvStandard,     &btnOutputCustom,
                           &btnOutputEdit,   &btnOutputRemove};

    // The button row.
    btnHelp.Create(*this, "", 240, kWizardButtonTop, 1125, 375);
    btnCancel.Create(*this, "", 3780, kWizardButtonTop, 1125, 375);
    btnBack.Create(*this, "", 5100, kWizardButtonTop, 1125, 375);
    btnNext.Create(*this, "", 6225, kWizardButtonTop, 1125, 375);
    btnFinish.Create(*this, "", 7545, kWizardButtonTop, 1125, 375);

    // Events.
    btnNext.onClick = [this] { GoToPage(curPage + 1); };
    // On page 0 this asks for page -1, and Next on the last page asks for one too many. GoToPage
    // ignores both, so the buttons need no test.
    btnBack.onClick = [this] { GoToPage(curPage - 1); };
    btnHelp.onClick = [this] { ShowHelp(); };
    btnFinish.onClick = [this] { FinishClick(); };
    btnCancel.onClick = [this] { CancelClick(); };
    // The same functions are called directly by the Browse buttons and by Load, so a path is
    // checked alike however it got into the field.
    edFile.onLostFocus = [this] { FileLostFocus(); };
    edLocation.onLostFocus = [this] { LocationLostFocus(); };
    edModel.onLostFocus = [this] { ModelLostFocus(); };
    edData.onLostFocus = [this] { DataLostFocus(); };
    edSketch.onLostFocus = [this] { SketchLostFocus(); };
    btnFile.onClick = [this] { BrowseFile(); };
    btnLocation.onClick = [this] { BrowseLocation(); };
    btnModel.onClick = [this] {
        BrowseBasicFile(edModel, WzText(10086), &frmWizard::ModelLostFocus);
    };
    btnData.onClick = [this] {
        // The filter is made at the click, because it depends on the problem type chosen at that
        // moment.
        BrowseBasicFile(edData, WizardDataFilter(cmbType.ListIndex()), &frmWizard::DataLostFocus);
    };
    btnSketch.onClick = [this] {
        BrowseBasicFile(edSketch, WzText(10087), &frmWizard::SketchLostFocus);
    };
    // isEditing is read after InputMouseDown has dealt with the click, so the result reflects the
    // state that call leaves behind.
    lvInput.onMouseDown = [this](int x) {
        InputMouseDown(x);
        return !isEditing;
    };
    lvInput.onItemClick = [this](int index) { OpenCellEditor(index); };
    lvEdit.onKeyDown = [this](UINT key, bool shift) { return EditKey(key, shift); };
    lvCombo.onKeyDown = [this](UINT key, bool shift) { return ComboKey(key, shift); };
    // While a cell is under edit its editor keeps the focus.
    lvEdit.onLostFocus = [this] {
        if (isEditing && curColumn != 2 && lvEdit.IsWindowVisible()) lvEdit.SetFocus();
    };
    // The combo takes the focus back once the change of focus has ended.
    lvCombo.onLostFocus = [this] {
        if (!isEditing || curColumn != 2 || !lvCombo.IsWindowVisible()) return;
        // The task copies alive because it may run after the window is gone; the flag is tested
        // before any member is touched. The other conditions are tested again, since editing may
        // have ended or moved to another column in the meantime.
        WinApp::PostTask([this, alive = m_alive] {
            if (*alive && isEditing && curColumn == 2 && lvCombo.IsWindowVisible())
                lvCombo.CWnd::SetFocus();
        });
    };
    btnInputRemove.onClick = [this] { RemoveInput(); };
    btnOutputStandard.onClick = [this] { AddStandardOutputs(); };
    lvStandard.onDblClick = [this](int) { AddStandardOutputs(); };
    btnOutputCustom.onClick = [this] { OpenOutputDialog(-1); };
    btnOutputEdit.onClick = [this] { EditOutput(true); };
    lvOutput.onDblClick = [this](int) { EditOutput(false); };
    btnOutputRemove.onClick = [this] { RemoveOutput(); };
}

void frmWizard::SetCaptions() {
    SetCaption(WzText(10016));
    btnHelp.SetWindowText(WzText(10009));
    btnCancel.SetWindowText(WzText(10011));
    btnBack.SetWindowText(WzText(10017));
    btnNext.SetWindowText(WzText(10018));
    btnFinish.SetWindowText(WzText(10019));
    lblIntroHeading.SetCaption(WzText(10020));
    for (int i = 0; i < 5; ++i) lblIntro[i].SetCaption(WzText(10021 + i));
    lblFile.SetCaption(WzText(10028));
    lblLocation.SetCaption(WzText(10031));
    lblAuthor.SetCaption(WzText(10032));
    chkAsync.SetWindowText(WzText(10033));
    // Asynchronous solving starts switched on; a loaded settings file can switch it off through
    // ApplyAnswers.
    chkAsync.SetValue(1);
    lblType.SetCaption(WzText(10036));
    lblClass.SetCaption(WzText(10037));
    lblCoord.SetCaption(WzText(10038));
    lblUnit.SetCaption(WzText(10039));
    // The lists: every string of a run of ten that exists.
    const std::pair<Forms::ComboBox*, int> runs[] = {
        {&cmbClass, 11100}, {&cmbCoord, 11120}, {&cmbUnit, 11110}, {&cmbType, 11030}};
    // Each list is emptied first, so calling this again does not double its entries.
    for (const auto& [list, base] : runs) {
        list->Clear();
        for (int i = 0; i < 10; ++i) {
            const std::string text = WzText(base + i);
            // Missing texts are skipped, so an entry's index equals its offset in the run only
            // while the run has no gap: without base + 3, the text of base + 4 would get index 3.
            // The index matters because Answers stores it as the choice.
            if (!text.empty()) list->AddItem(text);
        }
    }
    lblModel.SetCaption(WzText(10042));
    optModelCode.SetWindowText(WzText(10043));
    optModelLink.SetWindowText(WzText(10044));
    lblData.SetCaption(WzText(10045));
    optDataCode.SetWindowText(WzText(10046));
    optDataLink.SetWindowText(WzText(10047));
    lblSketch.SetCaption(WzText(10048));
    btnCreateSketch.SetWindowText(WzText(10049));
    lblInput_List.SetCaption(WzText(10052));
    btnInputRemove.SetWindowText(WzText(10053));
    lvCombo.Clear();
    // Relies on the four type ids, 12090 to 12093, being consecutive; the entries appear as
    // Geometrical, Physical, Postprocess and Problem.
    for (int id = kTextGeometrical; id <= kTextProblem; ++id) lvCombo.AddItem(WzText(id));
    lblOutput_List1.SetCaption(WzText(10056));
    lblOutput_List2.SetCaption(WzText(10057));
    btnOutputStandard.SetWindowText(WzText(10058));
    btnOutputCustom.SetWindowText(WzText(10059));
    btnOutputEdit.SetWindowText(WzText(10060));
    btnOutputRemove.SetWindowText(WzText(10061));
    lblFinHeading.SetCaption(WzText(10062));
    lblFin1.SetCaption(WzText(10063));
    lblFin2.SetCaption(WzText(10064));
}

// Switches one page's controls and, when showing, also the band they share. It does not change
// curPage, so callers hide the old page and show the new one themselves.
void frmWizard::ShowPage(int page, bool show) {
    if (page < 0 || page >= kWizardPageCount) return;
    for (CWnd* control : m_page[page]) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
    // Hiding a page leaves the band alone; the page shown next decides about it. Going from page 2
    // to page 3 therefore keeps the band in place and only changes its texts.
    if (!show) return;
    const bool band = page != kPageIntroduction && page != kPageFinished;
    imgBand.ShowWindow(band ? SW_SHOW : SW_HIDE);
    lblHeading.ShowWindow(band ? SW_SHOW : SW_HIDE);
    lblExplanation.ShowWindow(band ? SW_SHOW : SW_HIDE);
    // The zeros belong to the first and last pages, which have no band, so these ids are not
    // looked up.
    static constexpr int kHeadings[kWizardPageCount][2] = {
        {0, 0},         {10026, 10027}, {10029, 10030}, {10034, 10035},
        {10040, 10041}, {10050, 10051}, {10054, 10055}, {0, 0}};
    if (band) {
        // A label shows "&&" as one ampersand.
        lblHeading.SetCaption(WzText(kHeadings[page][0]));
        lblExplanation.SetCaption(WzText(kHeadings[page][1]));
    }
}

// Ignores a page outside the range and the current page itself, so nothing is stored or redrawn
// for them.
void frmWizard::GoToPage(int page) {
    if (page < 0 || page >= kWizardPageCount || page == curPage) return;
    // A cell under edit is stored before its page goes (a value the cell
    // refuses has been reported and stays out).
    if (isEditing) {
        // The visible editor tells which commit applies: the combo for the Type column, the text
        // box for the others.
        if (lvCombo.IsWindowVisible()) {
            CommitCombo();
        } else {
            CommitEdit();
        }
        // A refused value leaves the cell under edit. The editors are not in m_page, so without
        // this call one would stay over the next page, and its focus handler would keep pulling
        // the focus back.
        if (isEditing) CloseCellEditor();
    }
    ShowPage(curPage, false);
    curPage = page;
    // The new page is shown before SetupPage runs, because that sets the focus to one of its
    // fields and a hidden window cannot usefully hold it.
    ShowPage(curPage, true);
    SetupPage();
}

void frmWizard::EnableFinish(bool on) { btnFinish.EnableWindow(on); }

// Starts from the common button state and then adjusts it for curPage, so a page's case holds just
// what differs and nothing is left over from the page before.
void frmWizard::SetupPage() {
    btnBack.EnableWindow(true);
    btnNext.EnableWindow(true);
    // Finish depends on an accepted location, not on the page, so it can be pressed early, with
    // the remaining answers as they stand.
    btnFinish.EnableWindow(!theLocation.empty());
    btnNext.SetDefault(true);
    switch (curPage) {
        case kPageIntroduction:
            btnBack.EnableWindow(false);
            break;
        case kPageName:
            edLocation.SetFocus();
            break;
        case kPageProblem:
            cmbType.CWnd::SetFocus();
            break;
        case kPageData:
            edModel.SetFocus();
            break;
        case kPageInput:
            // Enter belongs to the cell editors.
            btnNext.SetDefault(false);
            break;
        case kPageOutput:
            lvStandard.Clear();
            FillStandardOutputs();
            SyncOutputList();
            break;
        case kPageFinished: {
            btnNext.EnableWindow(false);
            // Reads back the state set above. Without a location the page shows the warning
            // picture and the other two texts, and Enter leads back instead of finishing.
            const bool finish = btnFinish.IsWindowEnabled();
            if (finish) {
                btnFinish.SetDefault(true);
            } else {
                btnBack.SetDefault(true);
            }
            lblFin1.SetCaption(WzText(finish ? 10063 : 10065));
            lblFin2.SetCaption(WzText(finish ? 10064 : 10066));
            imgResult.SetPicture(WizardResultPicture(finish));
            break;
        }
        default:
            break;
    }
    // From here on, choosing an existing settings file asks before it replaces the answers.
    // FileLostFocus clears the flag after a load, so a second file picked on the same page loads
    // without a question until the page changes again.
    if (curPage > 0) askBeforeLoad = true;
}

// Puts the window into its starting state. Load has to come first, because the steps after it
// write into controls that do not exist before.
void frmWizard::PrepareRun() {
    Load();
    // The sessions folder and the first settings file name not yet taken.
    std::error_code ec;
    const fs::path sessions = fs::path(libraryFolder) / "WizardSessions";
    if (!fs::is_directory(sessions, ec)) fs::create_directories(sessions, ec);
    // Takes the lowest free number: with Generation1 and Generation3 present the result is
    // Generation2. If the folder could not be created, no file is found in it, so the loop still
    // ends at 1 and the failure shows when the settings are saved.
    for (int n = 1;; ++n) {
        const fs::path file = sessions / ("Generation" + std::to_string(n) + ".akg");
        if (!fs::exists(file, ec)) {
            // The name belongs to no existing file, so leaving the field untouched does not
            // trigger a load.
            edFile.SetText(file.string());
            break;
        }
    }
    for (int page = 0; page < kWizardPageCount; ++page) ShowPage(page, false);
    // Choosing the first entry gives each list a valid index, so the generator is not handed a
    // problem kind of -1.
    for (Forms::ComboBox* list : {&cmbType, &cmbClass, &cmbCoord, &cmbUnit}) list->SetListIndex(0);
    // The test keeps a second run from adding another trailing row.
    if (lvInput.Count() == 0) AppendNewRow();
    curItem = 0;
    curColumn = 1;
    curPage = kPageIntroduction;
    ShowPage(curPage, true);
    SetupPage();
}

// Returns false when the main program cannot be used; the user has been told by then. The window
// is prepared before connecting, so it is filled in either case, and the normal cursor comes back
// on both outcomes.
bool frmWizard::Init() {
    SetWindowCursor(IDC_WAIT);
    PrepareRun();
    const bool connected = ConnectMainProgram();
    SetWindowCursor(IDC_ARROW);
    return connected;
}

// Starts the main program and accepts it only if its version can be read and suits the wizard. The
// new object stays in a local pointer until both tests have passed, and each failure empties CV,
// so a CV that is set always belongs to an accepted version.
bool frmWizard::ConnectMainProgram() {
    const std::string title = SondaraText(kTextWizardTitle);
    frmLaunch launch;
    launch.Show();
    // Lets the launch window paint itself before CreateObject blocks this thread.
    WinApp::PumpUntilIdle();
    std::string error;
    ComPtr<IDispatch> application;
    const HRESULT hr =
        ComClient::CreateObject("Calvora.Application", application.Receive(), &error);
    // Closed before the result is examined, so it does not stand beside an error message.
    launch.Unload();
    if (FAILED(hr) || !application) {
        CV.Reset();
        ShowMessageBox(WzText(10614), MB_OK | MB_ICONSTOP, 0, title);
        return false;
    }
    ComClient::ProductVersion version;
    std::string shown;
    // A program whose version cannot be read is reported with the same text as one that cannot be
    // started.
    if (!ComClient::ReadProductVersion(application.Get(), &version, &shown, &error)) {
        CV.Reset();
        ShowMessageBox(WzText(10614), MB_OK | MB_ICONSTOP, 0, title);
        return false;
    }
    if (!WizardAcceptsVersion(version)) {
        CV.Reset();
        ShowMessageBox(WizardVersionRefusal(), MB_OK | MB_ICONEXCLAMATION, 0, WzText(10093));
        return false;
    }
    CV = std::move(application);
    return true;
}

void frmWizard::ShowHelp() { Forms::ShowHelpTopic(WizardHelpTopic(curPage), this); }

// Collects the answers as the controls show them, so a path that failed its check is still
// included as typed. FinishClick therefore passes the accepted paths separately. The inputs and
// outputs come from m_inputs and m_outputs, not from the rows of the lists.
WizardAnswers frmWizard::Answers() const {
    WizardAnswers answers;
    answers.location = edLocation.Text();
    answers.author = edAuthor.Text();
    answers.asynchronous = chkAsync.Value();
    answers.problemType = cmbType.ListIndex();
    answers.problemClass = cmbClass.ListIndex();
    answers.coordinates = cmbCoord.ListIndex();
    answers.lengthUnits = cmbUnit.ListIndex();
    answers.model = edModel.Text();
    answers.modelCode = optModelCode.Value();
    answers.data = edData.Text();
    answers.dataCode = optDataCode.Value();
    answers.sketch = edSketch.Text();
    answers.inputs = m_inputs;
    answers.outputs = m_outputs;
    return answers;
}

bool frmWizard::Save(const std::string& name, std::string& errMsg) {
    return WizardSettingsFile::Save(name, Answers(), &errMsg);
}

// Starts from the current answers, so whatever the file does not supply keeps its value. The
// checks run while the file is being read and can raise the same questions as typing, for instance
// whether to create a missing folder.
bool frmWizard::Load(const std::string& name, std::string& errMsg) {
    WizardAnswers answers = Answers();
    // A checked field is set and checked as when the user leaves it; what
    // the check changes (the model's option) goes back into the answers.
    auto check = [this](WizardCheckedField field, WizardAnswers& a) {
        switch (field) {
            case WizardCheckedField::kLocation:
                edLocation.SetText(a.location);
                LocationLostFocus();
                break;
            case WizardCheckedField::kModel:
                edModel.SetText(a.model);
                ModelLostFocus();
                // The check selects the link option when the model file is missing; without
                // reading it back, ApplyAnswers would restore the choice from the file.
                a.modelCode = optModelCode.Value();
                break;
            case WizardCheckedField::kData:
                edData.SetText(a.data);
                DataLostFocus();
                a.dataCode = optDataCode.Value();
                break;
            case WizardCheckedField::kSketch:
                edSketch.SetText(a.sketch);
                SketchLostFocus();
                break;
        }
    };
    const bool loaded = WizardSettingsFile::Load(name, answers, &errMsg, check);
    // What was read stays, also after a failure.
    ApplyAnswers(answers, true);
    return loaded;
}

// Writes the answers into the controls without running the field checks, which Load has already
// done. With replaceLists false the inputs, the outputs and a cell under edit stay as they are.
void frmWizard::ApplyAnswers(const WizardAnswers& answers, bool replaceLists) {
    edLocation.SetText(answers.location);
    edAuthor.SetText(answers.author);
    chkAsync.SetValue(answers.asynchronous);
    cmbType.SetListIndex(answers.problemType);
    cmbClass.SetListIndex(answers.problemClass);
    cmbCoord.SetListIndex(answers.coordinates);
    cmbUnit.SetListIndex(answers.lengthUnits);
    edModel.SetText(answers.model);
    edData.SetText(answers.data);
    edSketch.SetText(answers.sketch);
    (answers.modelCode ? optModelCode : optModelLink).SetValue(true);
    (answers.dataCode ? optDataCode : optDataLink).SetValue(true);
    if (!replaceLists) return;
    // The editor is closed without storing its value, because the row it belongs to is about to
    // disappear.
    if (isEditing) CloseCellEditor();
    m_inputs = answers.inputs;
    lvInput.Clear();
    for (std::size_t row = 0; row < m_inputs.size(); ++row) {
        lvInput.Add(m_inputs[row].description);
        RefreshInputRow(static_cast<int>(row));
    }
    // Added after the inputs, so that list row n and m_inputs[n] describe the same input and the
    // trailing row has no entry.
    AppendNewRow();
    // The stored outputs and their rows are cleared together and then refilled one by one, which
    // keeps both in the same order.
    m_outputs.clear();
    lvOutput.Clear();
    for (const WizardOutput& output : answers.outputs)
        AppendOutput(output.name, output.key, output.icon, output.value);
}

// ---- Finish and Cancel ----

namespace {

// The generator's questions and notices, and the progress window.
class WizardGeneratorUi : public GeneratorUi {
  public:
    explicit WizardGeneratorUi(frmProgress& progress) : m_progress(progress) {}
    GeneratorAnswer Ask(const std::string& text) override {
        switch (ShowMessageBox(text, MB_YESNOCANCEL | MB_ICONEXCLAMATION, 0,
                               SondaraText(kTextWizardTitle))) {
            case kIdYes:
                return GeneratorAnswer::kYes;
            case kIdNo:
                return GeneratorAnswer::kNo;
            // Whatever is neither Yes nor No counts as Cancel.
            default:
                return GeneratorAnswer::kCancel;
        }
    }
    void ShowError(const std::string& text) override {
        ShowMessageBox(text, MB_OK | MB_ICONSTOP, 0, SondaraText(kTextWizardTitle));
    }
    void ShowDone(const std::string& text) override {
        // Hidden first, so the progress window does not remain next to the final message.
        m_progress.Hide();
        ShowMessageBox(text, MB_OK | MB_ICONINFORMATION, 0, SondaraText(kTextWizardTitle));
    }
    void SetStage(const std::string& text) override {
        m_progress.lblState.SetCaption(text);
        // The minimum keeps the bar inside its range of 0 to 4: a fifth stage changes the text and
        // leaves the bar at 4.
        m_progress.Bar.SetValue(std::min(m_progress.Bar.Value() + 1, 4));
        // The generator runs on the window's own thread, so waiting messages are handled here to
        // let the new text and bar appear.
        Forms::DoEvents();
    }

  private:
    // Held by reference, so the progress window has to outlive this object; FinishClick declares
    // it first for that reason.
    frmProgress& m_progress;
};

// An empty path stays empty, because it means that no file was given. With C:\Work\New as the
// current folder, ..\Coil.mod becomes C:\Work\Coil.mod; if the path cannot be resolved it is
// returned as typed.
std::string WizardAbsolute(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

}  // namespace

void frmWizard::FinishClick() {
    const std::string title = SondaraText(kTextWizardTitle);
    if (isEditing) CommitEdit();
    std::string error;
    // Saving comes before generating, so the answers are on disk whatever the generator does. If
    // it fails, nothing is generated and the window stays.
    if (!Save(edFile.Text(), error)) {
        ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION, 0, title);
        return;
    }
    Hide();
    GeneratorRequest request;
    // The name, the location and the three file paths are the values accepted by the field checks,
    // so a file that was not found arrives as an empty path and not as the text still in its
    // field.
    request.name = theName;
    request.location = theLocation;
    request.answers = Answers();
    request.model = WizardAbsolute(theModel);
    request.data = WizardAbsolute(theData);
    request.sketch = WizardAbsolute(theSketch);
    frmProgress progress;
    progress.Show(this);
    WizardGeneratorUi ui(progress);
    ProjectLayout layout;
    // Without a source writer nothing is generated, and the result counts as a failure that brings
    // the window back.
    const bool generated = sourceWriter ? Generate(request, ui, sourceWriter, &layout) : false;
    if (!sourceWriter) ui.ShowError("The project writer is not available in this build.");
    progress.Unload();
    if (generated) {
        theWork = (layout.folder / layout.workFolder).string();
        // The main program is released before closing. Closing may end this window's life, so the
        // function returns right after it without touching a member.
        CV.Reset();
        if (AddIn != nullptr) {
            AddIn->CloseMe();
        } else {
            Unload();
        }
        return;
    }
    // After a failure or a cancelled question the window returns with its answers intact, ready
    // for another try.
    Show();
}

void frmWizard::CancelClick() {
    const std::string title = SondaraText(kTextWizardTitle);
    // Any reply other than Yes keeps the wizard open.
    if (ShowMessageBox(WzText(10090), MB_YESNO | MB_ICONQUESTION, 0, title) != kIdYes) return;
    std::string error;
    // The settings are saved on cancelling as well, so the work can be loaded again later. A
    // failed save keeps the window open so that the answers are not lost.
    if (!Save(edFile.Text(), error)) {
        ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION, 0, title);
        return;
    }
    CV.Reset();
    if (AddIn != nullptr) {
        AddIn->CloseMe();
    } else {
        Unload();
    }
}

// ---- Pages 1-4: the checks on leaving a field ----

void frmWizard::LocationLostFocus() {
    const std::string title = SondaraText(kTextWizardTitle);
    const std::string text = edLocation.Text();
    // Clearing theLocation as well as the button matters, because SetupPage derives the button's
    // state from theLocation at each page change.
    if (text.empty()) {
        theName.clear();
        theLocation.clear();
        EnableFinish(false);
        return;
    }
    // A path the Browse dialog gives with an extension names the same
    // project as without it.
    theName = fs::path(text).stem().string();
    std::error_code ec;
    // C:\Work\Coil.prj gives the name Coil and the folder C:\Work. A bare Coil is completed with
    // the current folder, which then becomes the location.
    fs::path folder = fs::absolute(fs::path(text), ec).lexically_normal().parent_path();
    if (ec) folder = fs::current_path(ec);
    if (!fs::is_directory(folder, ec)) {
        const std::string shown = folder.string();
        if (ShowMessageBox(WzText(10601) + shown + WzText(10602), MB_YESNO | MB_ICONEXCLAMATION, 0,
                           title) != kIdYes) {
            // A refused folder leaves the text in the field for correction, but with no location
            // Finish stays off.
            theLocation.clear();
            EnableFinish(false);
            return;
        }
        fs::create_directories(folder, ec);
        // Asks whether the folder is there now instead of using the result of create_directories,
        // which is also false when the folder already existed.
        if (!fs::is_directory(folder, ec)) {
            ShowMessageBox(WzText(10603) + shown + WzText(10604), MB_OK | MB_ICONEXCLAMATION, 0,
                           title);
            theLocation.clear();
            EnableFinish(false);
            return;
        }
    }
    theLocation = folder.string();
    // This is a notice and not a refusal: Finish is enabled after it all the same.
    if (const std::optional<std::string> notice = ExploringObjectRegisteredNotice(theName))
        ShowMessageBox(*notice, MB_OK | MB_ICONINFORMATION, 0, title);
    EnableFinish(true);
}

void frmWizard::ModelLostFocus() {
    const std::string text = edModel.Text();
    if (text.empty()) {
        // An empty field is a valid answer meaning no model, so there is no message.
        theModel.clear();
        optModelCode.EnableWindow(false);
        optModelLink.EnableWindow(false);
        return;
    }
    if (WizardFileExists(text)) {
        optModelLink.EnableWindow(true);
        theModel = text;
        return;
    }
    // The typed text stays in the field, but theModel is emptied and the option returns to the
    // link, so a missing file does not reach the generator.
    ShowMessageBox(WzText(10608) + text + WzText(10609), MB_OK | MB_ICONINFORMATION, 0,
                   SondaraText(kTextWizardTitle));
    optModelLink.SetValue(true);
    optModelCode.EnableWindow(false);
    optModelLink.EnableWindow(false);
    theModel.clear();
}

// Follows the same steps as the model field. An empty theData also means that WriteInitLabels adds
// no procedure to the generated class.
void frmWizard::DataLostFocus() {
    const std::string text = edData.Text();
    if (text.empty()) {
        theData.clear();
        optDataCode.EnableWindow(false);
        optDataLink.EnableWindow(false);
        return;
    }
    if (WizardFileExists(text)) {
        optDataLink.EnableWindow(true);
        theData = text;
        return;
    }
    ShowMessageBox(WzText(10610) + text + WzText(10611), MB_OK | MB_ICONINFORMATION, 0,
                   SondaraText(kTextWizardTitle));
    optDataLink.SetValue(true);
    optDataCode.EnableWindow(false);
    optDataLink.EnableWindow(false);
    theData.clear();
}

void frmWizard::SketchLostFocus() {
    // Stored first and emptied again below if the file is missing; an empty field passes without a
    // message.
    theSketch = edSketch.Text();
    if (theSketch.empty() || WizardFileExists(theSketch)) return;
    ShowMessageBox(WzText(10612) + theSketch + WzText(10613), MB_OK | MB_ICONINFORMATION, 0,
                   SondaraText(kTextWizardTitle));
    theSketch.clear();
}

void frmWizard::FileLostFocus() {
    const std::string title = SondaraText(kTextWizardTitle);
    const std::string text = edFile.Text();
    if (text.empty()) return;
    std::error_code ec;
    const std::string path = fs::absolute(text, ec).lexically_normal().string();
    // A name without a file is normal here: it is where the settings will be saved, so there is
    // nothing to load.
    if (!WizardFileExists(path)) return;
    std::string error;
    if (!askBeforeLoad) {
        if (!Load(path, error)) ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION, 0, title);
        return;
    }
    switch (ShowMessageBox(WzText(10088), MB_YESNOCANCEL | MB_ICONQUESTION, 0, title)) {
        case kIdCancel:
            // Cancel returns to the field for another name. No keeps both the name and the current
            // answers, which will then be written over that file at the next save.
            edFile.SetFocus();
            return;
        case kIdYes:
            if (!Load(path, error)) ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION, 0, title);
            askBeforeLoad = false;
            return;
        default:
            return;
    }
}

namespace {

// The folder of a typed path when it exists, else `fallback`.
std::string WizardBrowseFolder(const std::string& typed, const std::string& fallback) {
    std::error_code ec;
    if (!typed.empty()) {
        // The path is completed before its folder is taken, so a bare file name leads to the
        // current folder and not to an empty one.
        const fs::path folder = fs::absolute(typed, ec).parent_path();
        if (!ec && fs::is_directory(folder, ec)) return folder.string();
    }
    return fallback;
}

}  // namespace

void frmWizard::BrowseFile() {
    Forms::CommonDialog dialog;
    // The dialog gets the name without its folder or extension; the folder goes in separately
    // through initDir.
    dialog.fileName = edFile.Text().empty() ? "" : fs::path(edFile.Text()).stem().string();
    dialog.initDir =
        WizardBrowseFolder(edFile.Text(), (fs::path(libraryFolder) / "WizardSessions").string());
    dialog.filter = WzText(10089);
    dialog.defaultExt = "akg";
    // A cancelled dialog leaves the field as it was and runs no check.
    if (!dialog.ShowOpen()) return;
    edFile.SetText(dialog.fileName);
    // Called directly, because setting the text does not move the focus and so raises no
    // lost-focus event.
    FileLostFocus();
}

void frmWizard::BrowseLocation() {
    Forms::CommonDialog dialog;
    dialog.fileName = theName;
    dialog.initDir = theLocation;
    dialog.filter = WzText(10085);
    // The dialog accepts existing folders only, while a typed path may name a new one that
    // LocationLostFocus offers to create. A save dialog is used because the project itself need
    // not exist yet.
    dialog.flags = Forms::cdlOFNPathMustExist;
    if (!dialog.ShowSave()) return;
    edLocation.SetText(dialog.fileName);
    LocationLostFocus();
}

// Serves the model, data and sketch fields, which differ in the filter and in the check passed as
// a member pointer. The dialog opens in the folder of the typed path, or in the project's location
// if that folder does not exist.
void frmWizard::BrowseBasicFile(Forms::TextBox& field, const std::string& filter,
                                void (frmWizard::*check)()) {
    Forms::CommonDialog dialog;
    const std::string typed = field.Text();
    dialog.fileName = typed.empty() ? "" : fs::path(typed).stem().string();
    dialog.initDir = WizardBrowseFolder(typed, theLocation);
    dialog.filter = filter;
    // The dialog returns existing files only, so the check that follows normally accepts the
    // choice without a message.
    dialog.flags = Forms::cdlOFNFileMustExist;
    if (!dialog.ShowOpen()) return;
    field.SetText(dialog.fileName);
    (this->*check)();
}

}  // namespace sondara

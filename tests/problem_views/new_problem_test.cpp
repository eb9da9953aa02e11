// The new-problem wizard: the Name page composes the problem's path as
// folder + separator + name, refuses a path too long for a path buffer,
// proves a new path usable and questions an existing file; a new problem
// made from an open one takes its settings and copies its files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/exceptions.h"
#include "platform/view.h"
#include "problem/views/new_problem_dialog.h"
#include "tests/problem_views/problem_sheet_fixture.h"

namespace {

using test_support::ProblemSheetFixture;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The problem tree of an open problem: the view that keeps it open.
class TreeStandIn : public CView {
  public:
    void OnUpdate(CView*, std::intptr_t, void*) override {}
};

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class NewProblemTest : public ProblemSheetFixture {
  protected:
    static CProblemProps* RunningSheet() {
        for (CWnd* w = CWnd::GetFocus(); w != nullptr; w = w->GetParent())
            if (auto* sheet = dynamic_cast<CProblemProps*>(w)) return sheet;
        return nullptr;
    }

    // Fills the Name page's texts as the program does and tells the page.
    static void SetNameTexts(CProblemPropsName& page, const std::string& folder,
                             const std::string& name) {
        page.SetDlgItemText(1146, folder);
        page.SetDlgItemText(1107, name);
        Notify(&page, 1107, EN_CHANGE);
    }
};

// The path rules of the Name page, each row through Next of a wizard over
// a problem without a path.
TEST_F(NewProblemTest, TheNamePageComposesAndChecksThePath) {
    const std::string dir = m_dir.Path().string();
    // A folder deep enough that a name brings the path to 260 bytes.
    const std::string deep = dir + "/" + std::string(200, 'x');
    std::filesystem::create_directories(deep);
    const std::size_t fill = 260 - (deep.size() + 1 + 4);  // name bytes for exactly 260
    WriteBytes(m_dir.File("taken.pbm"), "KP");

    struct Row {
        const char* name;
        std::string folder, file;
        int answer;        // to question 1013
        bool left;         // the wizard went on to the General page
        std::string path;  // the new problem's path when left
        std::string box;   // the message shown, empty for none
    } const rows[] = {
        {"folder without separator", dir, "alpha", kIdOk, true, dir + "/alpha.pbm", ""},
        {"folder with separator", dir + "/", "beta", kIdOk, true, dir + "/beta.pbm", ""},
        {"path of 260 bytes", deep, std::string(fill, 'n'), kIdOk, true,
         deep + "/" + std::string(fill, 'n') + ".pbm", ""},
        {"path of 261 bytes", deep, std::string(fill + 1, 'n'), kIdOk, false, "",
         FormatResString(1027, {deep + "/" + std::string(fill + 1, 'n')})},
        {"existing file, No", dir, "taken", kIdNo, false, "",
         FormatResString(1013, {dir + "/taken.pbm"})},
        {"existing file, Yes", dir, "taken", kIdYes, true, dir + "/taken.pbm",
         FormatResString(1013, {dir + "/taken.pbm"})},
        {"missing folder", dir + "/absent", "gamma", kIdOk, false, "",
         CFileException(CFileException::badPath, ENOENT, dir + "/absent/gamma.pbm").what()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_boxes.clear();
        m_answers = {row.answer};
        CProblemDoc problem;
        problem.MakeScratch();
        CProblemProps sheet(problem, true);
        ASSERT_NE(sheet.GetNamePage(), nullptr);
        bool checkEnabled = true;
        unsigned buttons = 0;
        CPropertyPage* active = nullptr;
        Script({
            [&] {
                CProblemPropsName& page = *sheet.GetNamePage();
                EXPECT_EQ(sheet.GetWizardButtons(), 0u);  // no name yet
                // No open problem has a path: nothing to take settings from.
                checkEnabled = page.GetDlgItem(1216)->IsWindowEnabled();
                SetNameTexts(page, row.folder, row.file);
                buttons = sheet.GetWizardButtons();
                Click(&sheet, ID_WIZNEXT);
            },
            [&] {
                active = sheet.GetActivePage();
                Click(&sheet, IDCANCEL);
            },
        });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_FALSE(checkEnabled);
        EXPECT_EQ(buttons, PSWIZB_NEXT);
        if (row.box.empty())
            EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
        else
            EXPECT_EQ(m_boxes, std::vector<std::string>{row.box});
        if (row.left) {
            EXPECT_EQ(active, &sheet.GetGeneralPage());
            EXPECT_EQ(sheet.GetScratch().GetPathName(), row.path);
            // The default names sit beside the new problem.
            const std::string stem = row.path.substr(0, row.path.size() - 4);
            EXPECT_EQ(sheet.GetScratch().m_szFile[kSlotModel].str(), stem + ".mod");
            EXPECT_EQ(sheet.GetScratch().m_szFile[kSlotData1].str(), stem + ".des");
        } else {
            EXPECT_EQ(active, sheet.GetNamePage());
            EXPECT_EQ(sheet.GetScratch().GetPathName(), "");
        }
        // Proving a path usable leaves no file behind.
        if (row.left && std::string(row.name) != "existing file, Yes") {
            EXPECT_FALSE(std::filesystem::exists(row.path));
        }
    }
}

// A name chosen in the file dialog is not questioned again even though the
// file exists; typing into the name afterwards brings the question back.
TEST_F(NewProblemTest, ABrowsedNameIsNotQuestionedUntilItIsEdited) {
    const std::string taken = m_dir.File("chosen.pbm");
    WriteBytes(taken, "KP");
    m_fileAnswer = taken;
    m_answers = {kIdNo};
    CProblemDoc problem;
    problem.MakeScratch();
    CProblemProps sheet(problem, true);
    CPropertyPage* afterBrowse = nullptr;
    CPropertyPage* afterTyping = nullptr;
    std::string folderText, nameText;
    Script({
        [&] { Click(sheet.GetNamePage(), 1011); },
        [&] {
            folderText = sheet.GetNamePage()->GetDlgItemText(1146);
            nameText = sheet.GetNamePage()->GetDlgItemText(1107);
            EXPECT_TRUE(sheet.GetNamePage()->IsBrowsed());
            Click(&sheet, ID_WIZNEXT);
        },
        [&] {
            afterBrowse = sheet.GetActivePage();
            Click(&sheet, ID_WIZBACK);
        },
        [&] {
            TypeInto(sheet.GetNamePage(), 1107, "chosen");
            EXPECT_FALSE(sheet.GetNamePage()->IsBrowsed());
            Click(&sheet, ID_WIZNEXT);
        },
        [&] {
            afterTyping = sheet.GetActivePage();
            Click(&sheet, IDCANCEL);
        },
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    ASSERT_EQ(m_fileRequests.size(), 1u);
    EXPECT_TRUE(m_fileRequests[0].save);
    EXPECT_TRUE(m_fileRequests[0].overwritePrompt);
    EXPECT_EQ(m_fileRequests[0].title, LoadResString(1009));
    EXPECT_EQ(m_fileRequests[0].filter, "Problem files|*.pbm||");
    EXPECT_EQ(folderText, m_dir.Path().string() + "/");
    EXPECT_EQ(nameText, "chosen");
    EXPECT_EQ(afterBrowse, &sheet.GetGeneralPage());
    EXPECT_EQ(afterTyping, sheet.GetNamePage());
    EXPECT_EQ(m_boxes, std::vector<std::string>{FormatResString(1013, {taken})});
    EXPECT_TRUE(std::filesystem::exists(taken));
}

// A new problem made from an open transient problem: the wizard walks
// Name, General, Coordinates and Time; the new problem takes the settings
// and the document copies the source's model and data files to the new
// names.
TEST_F(NewProblemTest, TheWizardCopiesTheSourceProblemsFiles) {
    auto& services = ProblemSpace::AppServices::Instance();
    auto* source = static_cast<CProblemDoc*>(m_problems->CreateNewDocument());
    source->CDocument::SetPathName(m_dir.File("source.pbm"), false);
    source->m_nKind = 3;
    source->m_nClass = 1;
    source->m_nLengthUnit = 2;
    source->m_nPrecision = 2;
    source->m_StepTimes = {0.0f, 8.0f, 0.25f, 0.0f};
    source->m_OutputTimes = {1.0f, 8.0f, 2.0f, 0.0f};
    WriteBytes(m_dir.File("source.mod"), "model bytes \x01\x02");
    source->m_szFile[kSlotModel].Assign(m_dir.File("source.mod"));
    source->m_szFile[kSlotData1].Assign(MakeDataFile("source.dht", 3, "Copper"));
    TreeStandIn tree;
    source->AddView(&tree);
    services.SetLoadingDocument(source);
    auto savedSheet = services.newProblemSheet;
    services.newProblemSheet = RunNewProblemWizard;

    std::vector<unsigned> buttons;
    std::vector<UINT> pages;
    Script({
        [&] {
            CProblemProps* sheet = RunningSheet();
            ASSERT_NE(sheet, nullptr);
            CProblemPropsName& name = *sheet->GetNamePage();
            EXPECT_TRUE(name.GetDlgItem(1216)->IsWindowEnabled());
            EXPECT_FALSE(name.GetDlgItem(1217)->IsWindowEnabled());
            SetNameTexts(name, m_dir.Path().string(), "copy");
            Click(&name, 1216);
            EXPECT_TRUE(name.GetDlgItem(1217)->IsWindowEnabled());
            Click(sheet, ID_WIZNEXT);
        },
        [&] {
            CProblemProps* sheet = RunningSheet();
            ASSERT_NE(sheet, nullptr);
            for (int step = 0; step < 3; ++step) {
                pages.push_back(sheet->GetActivePage()->GetTemplateId());
                buttons.push_back(sheet->GetWizardButtons());
                Click(sheet, step < 2 ? ID_WIZNEXT : ID_WIZFINISH);
            }
        },
    });
    // Shown (not embedded): an embedded new problem takes default names.
    auto* made = dynamic_cast<CProblemDoc*>(m_problems->OpenDocumentFile("", true));
    services.newProblemSheet = savedSheet;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(pages, (std::vector<UINT>{1075, 1076, 1097}));
    EXPECT_EQ(buttons, (std::vector<unsigned>{PSWIZB_BACK | PSWIZB_NEXT, PSWIZB_BACK | PSWIZB_NEXT,
                                              PSWIZB_BACK | PSWIZB_FINISH}));
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();

    EXPECT_EQ(made->GetPathName(), m_dir.File("copy.pbm"));
    EXPECT_EQ(made->m_nKind, 3);
    EXPECT_EQ(made->m_nClass, 1);
    EXPECT_EQ(made->m_nLengthUnit, 2);
    EXPECT_EQ(made->m_nPrecision, 2);
    EXPECT_FLOAT_EQ(made->m_StepTimes.m_fInterval, 0.25f);
    EXPECT_FLOAT_EQ(made->m_OutputTimes.m_fStart, 1.0f);
    EXPECT_FLOAT_EQ(made->m_OutputTimes.m_fInterval, 2.0f);
    EXPECT_EQ(made->m_szFile[kSlotModel].str(), m_dir.File("copy.mod"));
    EXPECT_EQ(made->m_szFile[kSlotData1].str(), m_dir.File("copy.dht"));
    EXPECT_EQ(ReadBytes(m_dir.File("copy.mod")), ReadBytes(m_dir.File("source.mod")));
    EXPECT_EQ(ReadBytes(m_dir.File("copy.dht")), ReadBytes(m_dir.File("source.dht")));
    // The source is untouched.
    EXPECT_EQ(source->m_szFile[kSlotModel].str(), m_dir.File("source.mod"));
}

// A new problem that has its path already skips the Name page: the wizard
// starts on the General page and the names follow the kind chosen there.
TEST_F(NewProblemTest, AProblemWithAPathStartsOnTheGeneralPage) {
    CProblemDoc problem;
    problem.MakeScratch();
    problem.CDocument::SetPathName(m_dir.File("given.pbm"), false);
    std::string copyFrom = "unchanged";
    std::vector<UINT> pages;
    Script({
        [&] {
            CProblemProps* sheet = RunningSheet();
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->GetNamePage(), nullptr);
            pages.push_back(sheet->GetActivePage()->GetTemplateId());
            CProblemPropsGeneral& general = sheet->GetGeneralPage();
            general.GetDlgItem(1000)->SendMessage(LB_SETCURSEL, KindListPosition(2));
            Notify(&general, 1000, 1 /* LBN_SELCHANGE */);
            Click(sheet, ID_WIZNEXT);
            pages.push_back(sheet->GetActivePage()->GetTemplateId());
            EXPECT_EQ(sheet->GetWizardButtons(), PSWIZB_BACK | PSWIZB_FINISH);
            Click(sheet, ID_WIZFINISH);
        },
    });
    ASSERT_TRUE(RunNewProblemWizard(problem, copyFrom));
    EXPECT_EQ(pages, (std::vector<UINT>{1075, 1076}));
    EXPECT_EQ(copyFrom, "");
    EXPECT_EQ(problem.m_nKind, 2);
    EXPECT_EQ(problem.GetPathName(), m_dir.File("given.pbm"));
    EXPECT_EQ(problem.m_szFile[kSlotModel].str(), m_dir.File("given.mod"));
    EXPECT_EQ(problem.m_szFile[kSlotData1].str(), m_dir.File("given.dht"));
}

}  // namespace

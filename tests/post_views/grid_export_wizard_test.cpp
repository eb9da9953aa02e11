// The grid export wizard worked through its pages: the default grid of a
// result's extent, the coaxial potential on a grid written from the field
// view's command, the refusals that keep a page open, the question before
// a file is replaced, the mesh file, and the choices kept for the next
// export.

#include "post/views/grid_export_wizard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/resources.h"
#include "platform/win/property_sheet.h"
#include "post/result_family.h"
#include "tests/post/hand_mesh.h"
#include "tests/post_views/result_windows_fixture.h"
#include "tests/temp_dir.h"
#include "tests/win/modal_script.h"

namespace grid_export_wizard_test {

using namespace ShowSpace;
using result_windows_test::ResultWindows;

// Binary mode keeps each CR LF as it was written, which Lines needs for its split. A file that was
// never written reads as an empty string, so it shows up later as a wrong line count and not as an
// error here.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at CR LF only; a lone LF stays inside its line. Empty lines in the middle are kept, but a
// closing CR LF adds none: "a\r\nb\r\n" is cut at 1 and 4, the position ends at 6, the size, and
// two lines come back.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The helpers work on the wizard that is open at the moment, so they belong in the steps of a
// ModalScript and not in the test body around it.
class ExportWizard : public ResultWindows {
  protected:
    // The options outlive a wizard run, so without the reset a test would open on the mode,
    // quantities and steps that an earlier test in the same process left behind.
    void SetUp() override {
        ResultWindows::SetUp();
        // Each test starts from the choices of a program just started.
        GridExportOptions() = TextExportOptions{};
    }
    static CWnd* Sheet() { return Dialog(); }
    static void Next() { Press(ID_WIZNEXT); }
    static void Finish() { Press(ID_WIZFINISH); }
    // Checks the quantity list's line of a code.
    static void CheckQuantity(int code) {
        // The lookup needs the page's own list object: the cast to CCheckListBox would fail on a
        // plain wrapper made for the handle.
        auto* list = dynamic_cast<CCheckListBox*>(
            CWnd::FromHandlePermanent(Item(CGridExportQuantities::kListId)->m_hWnd));
        ASSERT_NE(list, nullptr);
        // Lines are found by the code in their item data, not by position. A code that is not
        // listed clicks nothing and reports nothing, so the failure appears in a later step.
        for (int i = 0; i < list->GetCount(); ++i)
            if (static_cast<int>(list->GetItemData(i)) == code)
                InputSim::Click(list, list->GetCheckBoxRect(i).CenterPoint());
    }
    static std::string Text(int id) { return Item(id)->GetWindowText(); }

    // Made anew with the fixture for each test, which is why the refusals test can demand an empty
    // folder.
    test_support::TempDir dir;
};

TEST_F(ExportWizard, TheDefaultGridOfAnExtentOfTenByFiveIs21By21) {
    hand_mesh::HandDoc hand({{0.0f, 0.0f, 1.0f, 1.0f, 10, 5}});
    // A linear field gives values that can be worked out by hand: 3 * 10 + 5 = 35 at the far
    // corner and 3 * 0.5 + 0 = 1.5 at the second point.
    hand.SetField([](float x, float y, FieldPoint& p) { p.U = 3 * x + y; });
    std::string counts, name;
    // The steps are handed over before the wizard opens, because RunGridExport returns only after
    // the sheet has closed.
    test_support::ModalScript::Run({
        [&] { Next(); },
        [&] {
            counts = Text(CGridExportQuantities::kInfoId);
            CheckQuantity(0);
            Next();
        },
        [&] {
            Type(CGridExportFile::kFolderId, dir.Path().string());
            Type(CGridExportFile::kNameId, "grid.txt");
            Finish();
        },
    });
    EXPECT_TRUE(RunGridExport(hand.Doc(), &main));
    EXPECT_EQ(counts, "The grid has 21 x 21 = 441 points.");
    const std::vector<std::string> lines = Lines(ReadAll(dir.File("grid.txt")));
    // Two header lines and 441 points make 443. This must be an ASSERT, since back() and lines[3]
    // below rely on the lines being there.
    ASSERT_EQ(lines.size(), 2u + 21u * 21u);
    // Three columns: x, y and the one quantity checked.
    EXPECT_EQ(lines[0], "21\t21\t3");
    EXPECT_EQ(lines[1], "x_(m)\ty_(m)\tU_(V)");
    // The points lie 0.5 and 0.25 apart, the values of the field.
    std::istringstream last(lines.back());
    double x = 0, y = 0, u = 0;
    last >> x >> y >> u;
    EXPECT_DOUBLE_EQ(x, 10.0);
    EXPECT_DOUBLE_EQ(y, 5.0);
    EXPECT_NEAR(u, 35.0, 1e-4);
    // The second point has moved in x, so x runs fastest through the file.
    std::istringstream second(lines[3]);
    second >> x >> y >> u;
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_NEAR(u, 1.5, 1e-5);
}

TEST_F(ExportWizard, TheFieldViewsCommandExportsTheCoaxialPotential) {
    std::vector<std::string> pages;
    test_support::ModalScript::Run({
        [&] { Next(); },
        [&] {
            CheckQuantity(0);
            // A coarser grid than the default.
            Type(CGridExportQuantities::kXStepId, std::to_string(0.004 * k));
            Type(CGridExportQuantities::kYStepId, std::to_string(0.004 * k));
            Next();
        },
        [&] {
            Type(CGridExportFile::kFolderId, dir.Path().string());
            Type(CGridExportFile::kNameId, "coax.txt");
            Finish();
        },
    });
    view->SendMessage(WM_COMMAND, FieldCommand::kGridExport, 0);
    WinApp::PumpUntilIdle();
    const std::vector<std::string> lines = Lines(ReadAll(dir.File("coax.txt")));
    ASSERT_GT(lines.size(), 2u);
    int nx = 0, ny = 0, columns = 0;
    {
        std::istringstream in(lines[0]);
        in >> nx >> ny >> columns;
    }
    // Each grid point has its line, including those outside the ring compared below.
    ASSERT_EQ(lines.size(), 2u + static_cast<std::size_t>(nx * ny));
    EXPECT_EQ(columns, 3);
    int inside = 0;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        double x = 0, y = 0, u = 0;
        in >> x >> y >> u;
        const double r = std::hypot(x, y) / k;
        // Only this ring is compared with the closed form. A line that cannot be parsed leaves x
        // and y at 0 and is skipped here too.
        if (r < 0.0105 || r > 0.0195) continue;
        EXPECT_NEAR(u, Potential(r), 0.5) << lines[i];
        ++inside;
    }
    // Keeps the test from passing when the loop has skipped nearly everything.
    EXPECT_GT(inside, 20);
}

TEST_F(ExportWizard, RefusalsKeepThePageOpen) {
    struct Row {
        const char* name;
        bool check;        // a quantity chosen
        const char* step;  // x step typed, or null
        const char* xMin;  // x min typed, or null
        unsigned message;
    };
    const Row rows[] = {
        {"no quantity", false, nullptr, nullptr, 35445},
        {"a step of 0", true, "0", nullptr, 35444},
        {"a negative step", true, "-1", nullptr, 35444},
        {"a grid beside the result", true, nullptr, "100", 35446},
        {"not a number", true, "1,5", nullptr, kIdsInvalidNumber},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // SetUp ran once for all rows, so the options and the message list are cleared here;
        // otherwise boxes.front() could be an earlier row's message.
        GridExportOptions() = TextExportOptions{};
        boxes.clear();
        bool stayed = false;
        test_support::ModalScript::Run({
            [&] { Next(); },
            [&] {
                if (row.check) CheckQuantity(0);
                if (row.step != nullptr) Type(CGridExportQuantities::kXStepId, row.step);
                if (row.xMin != nullptr) {
                    // The upper end goes in first, so the range is not reversed between the two
                    // entries.
                    Type(CGridExportQuantities::kXMaxId, "200");
                    Type(CGridExportQuantities::kXMinId, row.xMin);
                }
                Next();
            },
            [&] {
                // The page may exist while hidden behind the next one, so being visible is what
                // shows that Next was refused.
                stayed = Item(CGridExportQuantities::kInfoId) != nullptr &&
                         Item(CGridExportQuantities::kInfoId)->IsWindowVisible();
                // The sheet has to be closed, or the SendMessage below would not return.
                Press(IDCANCEL);
            },
        });
        view->SendMessage(WM_COMMAND, FieldCommand::kGridExport, 0);
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(stayed);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), LoadResString(row.message));
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "nothing written";
    }
}

TEST_F(ExportWizard, AnExistingFileIsReplacedOnlyOnYes) {
    const std::string path = dir.File("kept.txt");
    {
        std::ofstream out(path, std::ios::binary);
        out << "kept";
    }
    // No must come first: it leaves "kept" in place for the second round, while Yes overwrites it.
    for (int reply : {kIdNo, kIdYes}) {
        SCOPED_TRACE(reply);
        answer = reply;
        boxes.clear();
        bool stayed = false;
        test_support::ModalScript::Run({
            [&] { Next(); },
            [&] {
                // The options are not reset between the rounds, so this click counts on the
                // cancelled first round having left no quantity chosen.
                CheckQuantity(0);
                Next();
            },
            [&] {
                Type(CGridExportFile::kFolderId, dir.Path().string());
                Type(CGridExportFile::kNameId, "kept.txt");
                Finish();
            },
            [&] {
                // After Yes the sheet is gone, so Cancel is pressed only if one is still open.
                stayed = Sheet() != nullptr;
                if (stayed) Press(IDCANCEL);
            },
        });
        view->SendMessage(WM_COMMAND, FieldCommand::kGridExport, 0);
        WinApp::PumpUntilIdle();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(path), std::string::npos);
        EXPECT_EQ(stayed, reply == kIdNo);
        // One comparison covers both replies: the old content must survive No and must not survive
        // Yes.
        EXPECT_EQ(ReadAll(path) == "kept", reply == kIdNo);
    }
}

TEST_F(ExportWizard, TheMeshFileAndTheChoicesKeptForTheNextExport) {
    std::string meshName;
    test_support::ModalScript::Run({
        [&] {
            // The mesh: the first choice of the welcome page.
            Press(CGridExportWelcome::kChoiceId);
            Next();
        },
        [&] {
            // The proposed name has to be read before the typing below replaces it.
            meshName = Text(CGridExportMesh::kNameId);
            Type(CGridExportMesh::kFolderId, dir.Path().string());
            Type(CGridExportMesh::kNameId, "coax.msh");
            Finish();
        },
    });
    view->SendMessage(WM_COMMAND, FieldCommand::kGridExport, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(meshName, "coaxial.msh") << "named after the problem";
    const std::vector<std::string> lines = Lines(ReadAll(dir.File("coax.msh")));
    ASSERT_FALSE(lines.empty());
    std::istringstream header(lines[0]);
    long nodes = 0, elements = 0;
    header >> nodes >> elements;
    EXPECT_GT(nodes, 100);
    EXPECT_GT(elements, nodes);
    EXPECT_EQ(GridExportOptions().mode, 1);

    // A grid export next: no quantity was chosen yet, so the grid and the
    // file start from the result again.
    std::string xStep;
    // The first step only presses Next, so this run also counts on the welcome page offering the
    // grid although mode 1 was kept.
    test_support::ModalScript::Run({
        [&] { Next(); },
        [&] {
            CheckQuantity(1);
            Type(CGridExportQuantities::kXStepId, "0.002");
            Next();
        },
        [&] {
            Type(CGridExportFile::kNameId, "values");
            Press(CGridExportFile::kKindId + 2);  // binary
            Type(CGridExportFile::kFolderId, dir.Path().string());
            Finish();
        },
    });
    view->SendMessage(WM_COMMAND, FieldCommand::kGridExport, 0);
    WinApp::PumpUntilIdle();
    // The chosen quantities are a bit mask by code: code 1 alone gives 1u << 1 = 2.
    EXPECT_EQ(GridExportOptions().quantities, 1u << 1);
    EXPECT_TRUE(GridExportOptions().flags & GridFlag::kBinary);
    // The name was typed without an extension; the binary kind supplies ".bin", and the option
    // holds the whole path.
    EXPECT_EQ(std::filesystem::path(GridExportOptions().fileName).filename(), "values.bin");
    EXPECT_TRUE(std::filesystem::exists(GridExportOptions().fileName));
    // With a quantity chosen the next export keeps the grid.
    test_support::ModalScript::Run({
        [&] { Next(); },
        [&] {
            xStep = Text(CGridExportQuantities::kXStepId);
            Press(IDCANCEL);
        },
    });
    view->SendMessage(WM_COMMAND, FieldCommand::kGridExport, 0);
    WinApp::PumpUntilIdle();
    // Compared as text, so the step must come back just as it was typed.
    EXPECT_EQ(xStep, "0.002");
}

}  // namespace grid_export_wizard_test

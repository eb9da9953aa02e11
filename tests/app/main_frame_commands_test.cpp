// The main frame's menu commands in the started program: the View menu's
// bars, File > Print Setup (and what later prints make of it), and the help
// commands that open the help pane on a topic; the pictures of the bars'
// buttons.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_commands.h"
#include "app/calvora_app.h"
#include "app/help_pane.h"
#include "app/main_frame.h"
#include "app/print_setup.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/print_dc.h"
#include "platform/win/tool_bar.h"
#include "platform/win/win_app.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"
#include "tests/win/modal_script.h"

namespace {

namespace fs = std::filesystem;

const std::string kCommandsExampleDir =
    std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";
const std::string kShippedHelpDir =
    (fs::path(CALVORA_FIXTURES_DIR) / ".." / ".." / "help").lexically_normal().string();

// The paper size (points) of the first page of a PDF file, from its media
// box; {0, 0} when there is none.
std::pair<double, double> FirstPdfPageSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string pdf((std::istreambuf_iterator<char>(in)), {});
    const auto at = pdf.find("/MediaBox");
    if (at == std::string::npos) return {0, 0};
    std::istringstream box(pdf.substr(pdf.find('[', at) + 1, 80));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    box >> x0 >> y0 >> x1 >> y1;
    return {x1 - x0, y1 - y0};
}

// The program started with its windows, in a folder of its own that holds
// the coaxial example, with the shipped help.
class MainFrameCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
            fs::copy_file(kCommandsExampleDir + "/" + name, dir.File(name));
        CPrintDC::SetDefaultSetup(CPrintDC::PageSetup());
        Start();
    }
    void TearDown() override {
        Stop();
        CPrintDC::SetDefaultSetup(CPrintDC::PageSetup());
    }

    void Start(std::vector<const char*> argv = {"Calvex"}) {
        app = std::make_unique<CCalvoraApp>();
        app->SetErrorStream(err);
        ASSERT_TRUE(app->InitInstance(static_cast<int>(argv.size()), argv.data())) << err.str();
        frame = app->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        WinApp::PumpUntilIdle();
    }
    void Stop() {
        if (app == nullptr) return;
        if (app->GetMainFrame() != nullptr) app->GetMainFrame()->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        app->ExitInstance();
        app.reset();
        frame = nullptr;
    }

    void Command(UINT id) {
        frame->SendMessage(WM_COMMAND, id);
        WinApp::PumpUntilIdle();
    }

    // The state of a command as the user sees it: its entry when its
    // pop-up opens; for a command the menu shown now does not hold (the
    // menus differ between windows), what the frame's routing answers, as a
    // tool-bar button or an accelerator sees it.
    struct EntryState {
        bool enabled;
        bool checked;
    };
    EntryState StateOf(UINT id) {
        if (CMenu* bar = CMenu::FromHandle(GetMenu(frame->m_hWnd))) {
            for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
                CMenu* popup = bar->GetSubMenu(i);
                if (popup == nullptr || popup->GetMenuState(id, MF_BYCOMMAND) == kNoMenuEntry)
                    continue;
                frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), i);
                const UINT state = popup->GetMenuState(id, MF_BYCOMMAND);
                return {(state & (MF_GRAYED | MF_DISABLED)) == 0, (state & MF_CHECKED) != 0};
            }
        }
        CCmdUI ui;
        ui.m_nID = id;
        const bool handled = frame->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return {handled && ui.m_bEnabled, ui.m_nCheck == 1};
    }
    bool Checked(UINT id) { return StateOf(id).checked; }
    bool Grayed(UINT id) { return !StateOf(id).enabled; }

    CRect DocumentArea() const {
        CRect area;
        frame->GetMDIClient()->GetWindowRect(&area);
        return area;
    }

    // The address the help pane shows, or "" when it is closed.
    std::string HelpPage() const {
        CEmbeddedHelpFrame* pane = frame->GetHelpPane();
        return pane != nullptr ? pane->GetControl().GetView().GetAddress() : std::string();
    }

    test_support::TempDir dir;
    test_support::TempDir registry;
    test_support::ScopedEnv registryRoot{"CALVORA_REGISTRY_ROOT", registry.Path().c_str()};
    test_support::ScopedEnv help{"CALVORA_HELP_DIR", kShippedHelpDir.c_str()};
    test_support::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.Path().c_str()};
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned style) {
        shown.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    std::ostringstream err;
    std::unique_ptr<CCalvoraApp> app;
    CMainFrame* frame = nullptr;
};

// Each bar's command hides it when it shows and shows it when it is hidden,
// and its View entry is enabled and checked exactly while the bar shows. The
// standard tool bar and the status bar give their room to the documents.
TEST_F(MainFrameCommandsTest, TheViewMenuShowsAndHidesEachBarWithItsCheckMark) {
    struct Row {
        const char* name;
        UINT id;
        bool shownAtStart;
        bool takesRoom;  // hiding it gives the document area more height
    } const rows[] = {
        {"standard tool bar", CMainFrame::kIdToolBar, true, true},
        {"status bar", CMainFrame::kIdStatusBar, true, true},
        {"model bar", CMainFrame::kIdModelBar, false, false},
        {"show bar", CMainFrame::kIdShowBar, false, false},
        {"circuit bar", CMainFrame::kIdCircuitBar, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CControlBar* bar = frame->GetBarOfCommand(row.id);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetDlgCtrlID(), static_cast<int>(row.id));
        EXPECT_FALSE(Grayed(row.id));
        EXPECT_EQ(Checked(row.id), row.shownAtStart);
        EXPECT_EQ(bar->IsWindowVisible(), row.shownAtStart);

        const int before = DocumentArea().Height();
        Command(row.id);
        EXPECT_EQ(bar->IsWindowVisible(), !row.shownAtStart);
        EXPECT_EQ(Checked(row.id), !row.shownAtStart);
        if (row.takesRoom)
            EXPECT_GT(DocumentArea().Height(), before) << "its room goes to the documents";

        Command(row.id);
        EXPECT_EQ(bar->IsWindowVisible(), row.shownAtStart);
        EXPECT_EQ(Checked(row.id), row.shownAtStart);
        EXPECT_EQ(DocumentArea().Height(), before);
    }
    EXPECT_TRUE(shown.empty()) << shown.front();
}

// Every button of the program's bars shows a picture of its own: drawn (not
// the face alone), greyed differently when disabled, and never the same as
// another button's of its bar.
TEST_F(MainFrameCommandsTest, EveryButtonOfEveryBarHasAPictureOfItsOwn) {
    if (frame->GetHelpPane() == nullptr) frame->ToggleHelpPane();
    WinApp::PumpUntilIdle();
    ASSERT_NE(frame->GetHelpPane(), nullptr);
    constexpr UINT kHelpBar = 0;  // the help pane's bar, not one of the frame's
    for (const UINT barId : {CMainFrame::kIdToolBar, CMainFrame::kIdModelBar,
                             CMainFrame::kIdShowBar, CMainFrame::kIdCircuitBar, kHelpBar}) {
        SCOPED_TRACE("bar " + std::to_string(barId));
        CToolBar* bar = barId == kHelpBar ? frame->GetHelpPane()->GetControl().GetToolBar()
                                          : dynamic_cast<CToolBar*>(frame->GetBarOfCommand(barId));
        ASSERT_NE(bar, nullptr);
        std::map<std::vector<std::uint32_t>, UINT> seen;
        int buttons = 0;
        for (int i = 0; i < bar->GetCount(); ++i) {
            if (bar->GetButtonStyle(i) & TBSTYLE_SEP) continue;
            const UINT id = bar->GetItemID(i);
            SCOPED_TRACE("command " + std::to_string(id));
            ++buttons;
            EXPECT_TRUE(bar->HasPicture(i));
            const std::vector<std::uint32_t> normal = bar->GetPicturePixels(i, true);
            const std::vector<std::uint32_t> greyed = bar->GetPicturePixels(i, false);
            ASSERT_FALSE(normal.empty());
            EXPECT_GE(std::set<std::uint32_t>(normal.begin(), normal.end()).size(), 3u)
                << "a drawing, not a plain face";
            EXPECT_NE(normal, greyed);
            for (const std::uint32_t pixel : greyed) {
                const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
                ASSERT_LE(std::max({r, g, b}) - std::min({r, g, b}), 12) << "greyed has no hue";
            }
            const auto [other, fresh] = seen.emplace(normal, id);
            EXPECT_TRUE(fresh) << "same picture as command " << other->second;
        }
        EXPECT_GT(buttons, 0);
    }
}

// The context bars stay the views' to show: a bar the user hid shows again
// when a view of its kind takes the focus, and a bar the user showed goes
// when a view of another kind does.
TEST_F(MainFrameCommandsTest, ViewsStillShowTheirContextBarAfterTheUserToggledOne) {
    CControlBar* model = frame->GetBarOfCommand(CMainFrame::kIdModelBar);
    CControlBar* circuit = frame->GetBarOfCommand(CMainFrame::kIdCircuitBar);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(circuit, nullptr);
    ASSERT_NE(app->OpenDocumentFile(dir.File("coaxial.mod")), nullptr);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(model->IsWindowVisible()) << "the model window shows its bar";

    Command(CMainFrame::kIdModelBar);
    EXPECT_FALSE(model->IsWindowVisible());
    EXPECT_FALSE(Checked(CMainFrame::kIdModelBar));
    Command(CMainFrame::kIdCircuitBar);
    EXPECT_TRUE(circuit->IsWindowVisible());

    // The model view takes the focus again.
    CMainFrame::ShowContextBar(CMainFrame::kIdModelBar);
    EXPECT_TRUE(model->IsWindowVisible());
    EXPECT_TRUE(Checked(CMainFrame::kIdModelBar));
    EXPECT_FALSE(circuit->IsWindowVisible());
    EXPECT_FALSE(Checked(CMainFrame::kIdCircuitBar));
}

// File > Print Setup: the dialog offers the papers and the orientation, OK
// keeps the choice for the next prints and the next session, Cancel keeps
// what was there.
TEST_F(MainFrameCommandsTest, PrintSetupChoosesTheSheetOfLaterPrints) {
    EXPECT_FALSE(Grayed(kIdPrintSetup));
    std::size_t papers = 0;
    const PaperSize* paperList = GetPaperSizes(&papers);
    std::size_t letter = papers;
    for (std::size_t i = 0; i < papers; ++i)
        if (std::string(paperList[i].key) == "Letter") letter = i;
    ASSERT_LT(letter, papers);

    // Cancel after changing everything changes nothing.
    bool seenDialog = false;
    test_support::ModalScript::Run({[&] {
        CPrintSetupDlg* dialog = nullptr;
        for (HWND hwnd : TopLevelWindows())
            if (auto* d = dynamic_cast<CPrintSetupDlg*>(CWnd::FromHandlePermanent(hwnd)))
                dialog = d;
        ASSERT_NE(dialog, nullptr);
        seenDialog = true;
        CWnd* paper = dialog->GetDlgItem(CPrintSetupDlg::kIdPaper);
        EXPECT_EQ(paper->SendMessage(CB_GETCOUNT), static_cast<LRESULT>(papers));
        EXPECT_EQ(paper->SendMessage(CB_GETCURSEL), 0) << "A4 until the user chose another";
        EXPECT_EQ(dialog->IsDlgButtonChecked(CPrintSetupDlg::kIdPortrait), 1);
        EXPECT_EQ(dialog->GetDlgItemText(CPrintSetupDlg::kIdPrinter),
                  LoadResString(kIdsPrintSetupPrinter));
        paper->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(letter));
        dialog->GetDlgItem(CPrintSetupDlg::kIdLandscape)->SendMessage(BM_CLICK);
        dialog->GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK);
    }});
    Command(kIdPrintSetup);
    ASSERT_TRUE(seenDialog);
    EXPECT_EQ(CPrintDC::GetDefaultSetup().widthMm, 210.0);
    EXPECT_EQ(CPrintDC::GetDefaultSetup().heightMm, 297.0);
    EXPECT_EQ(AppProfile().GetProfileString(LoadResString(CMainFrame::kIdsSettingsSection),
                                            "PrintPaper", ""),
              "");

    // OK: Letter on its side.
    test_support::ModalScript::Run({[&] {
        for (HWND hwnd : TopLevelWindows())
            if (auto* d = dynamic_cast<CPrintSetupDlg*>(CWnd::FromHandlePermanent(hwnd))) {
                d->GetDlgItem(CPrintSetupDlg::kIdPaper)
                    ->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(letter));
                d->GetDlgItem(CPrintSetupDlg::kIdLandscape)->SendMessage(BM_CLICK);
                d->GetDlgItem(IDOK)->SendMessage(BM_CLICK);
            }
    }});
    Command(kIdPrintSetup);
    EXPECT_DOUBLE_EQ(CPrintDC::GetDefaultSetup().widthMm, 279.4);
    EXPECT_DOUBLE_EQ(CPrintDC::GetDefaultSetup().heightMm, 215.9);
    EXPECT_EQ(AppProfile().GetProfileString(LoadResString(CMainFrame::kIdsSettingsSection),
                                            "PrintPaper", ""),
              "Letter");
    EXPECT_EQ(AppProfile().GetProfileInt(LoadResString(CMainFrame::kIdsSettingsSection),
                                         "PrintLandscape", 0),
              1);

    // A print of the model window comes out on that sheet: 11 x 8.5 inches.
    ASSERT_NE(app->OpenDocumentFile(dir.File("coaxial.mod")), nullptr);
    WinApp::PumpUntilIdle();
    const std::string pdf = dir.File("model.pdf");
    FileDialogPresenter previous =
        SetFileDialogPresenter([&pdf](FileDialogRequest&) { return pdf; });
    Command(57607);
    SetFileDialogPresenter(previous);
    ASSERT_TRUE(fs::exists(pdf)) << (shown.empty() ? "no print" : shown.front());
    const auto [width, height] = FirstPdfPageSize(pdf);
    EXPECT_NEAR(width, 792.0, 1.0);
    EXPECT_NEAR(height, 612.0, 1.0);

    // The next session prints on the same sheet, and the dialog starts
    // from it.
    Stop();
    CPrintDC::SetDefaultSetup(CPrintDC::PageSetup());
    Start();
    EXPECT_DOUBLE_EQ(CPrintDC::GetDefaultSetup().widthMm, 279.4);
    EXPECT_DOUBLE_EQ(CPrintDC::GetDefaultSetup().heightMm, 215.9);
    int selected = -1, landscape = -1;
    test_support::ModalScript::Run({[&] {
        for (HWND hwnd : TopLevelWindows())
            if (auto* d = dynamic_cast<CPrintSetupDlg*>(CWnd::FromHandlePermanent(hwnd))) {
                selected = static_cast<int>(
                    d->GetDlgItem(CPrintSetupDlg::kIdPaper)->SendMessage(CB_GETCURSEL));
                landscape = d->IsDlgButtonChecked(CPrintSetupDlg::kIdLandscape);
                d->GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK);
            }
    }});
    Command(kIdPrintSetup);
    EXPECT_EQ(selected, static_cast<int>(letter));
    EXPECT_EQ(landscape, 1);
}

// The profile's values as the setup reads them: a paper it does not know is
// A4, any orientation but 0 is landscape; the sheet turns with it.
TEST(PrintSetupProfile, StoredChoicesReadBackAndUnknownPapersAreA4) {
    test_support::TempDir registry;
    test_support::ScopedEnv root{"CALVORA_REGISTRY_ROOT", registry.Path().c_str()};
    Profile profile("Calvora", "Calvex");
    struct Row {
        const char* name;
        const char* paper;
        int landscape;
        double width, height;
    } const rows[] = {
        {"nothing stored", nullptr, -1, 210.0, 297.0},
        {"A3 upright", "A3", 0, 297.0, 420.0},
        {"A5 on its side", "A5", 1, 210.0, 148.0},
        {"Legal, any nonzero orientation", "Legal", 7, 355.6, 215.9},
        {"an unknown paper", "B17", 0, 210.0, 297.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.paper != nullptr)
            profile.WriteProfileString(LoadResString(CMainFrame::kIdsSettingsSection), "PrintPaper",
                                       row.paper);
        if (row.landscape >= 0)
            profile.WriteProfileInt(LoadResString(CMainFrame::kIdsSettingsSection),
                                    "PrintLandscape", row.landscape);
        const CPrintDC::PageSetup setup = PageSetupOf(ReadPrintSetup(profile));
        EXPECT_DOUBLE_EQ(setup.widthMm, row.width);
        EXPECT_DOUBLE_EQ(setup.heightMm, row.height);
        EXPECT_EQ(setup.marginMm, 0.0);
        EXPECT_GT(setup.dpi, 0);
        // What is written reads back the same.
        const PrintSetupChoice choice = ReadPrintSetup(profile);
        WritePrintSetup(profile, choice);
        const PrintSetupChoice again = ReadPrintSetup(profile);
        EXPECT_EQ(again.paper, choice.paper);
        EXPECT_EQ(again.landscape, choice.landscape);
    }
}

// Help > Help Topics opens the pane on the contents, also when the pane was
// closed, and leaves an open pane open; the object model's help shows its
// own topic, which lists what this build offers.
TEST_F(MainFrameCommandsTest, HelpCommandsOpenThePaneOnTheirTopic) {
    struct Row {
        const char* name;
        UINT command;
        bool closeFirst;
        const char* page;
    } const rows[] = {
        {"help topics, pane closed", CMainFrame::kIdHelpTopics, true, "/index.htm"},
        {"object model, pane open", kIdObjectModelHelp, false, "/object_model.htm"},
        {"help topics, pane open", CMainFrame::kIdHelpTopics, false, "/index.htm"},
        {"object model, pane closed", kIdObjectModelHelp, true, "/object_model.htm"},
        {"help finder", CMainFrame::kIdHelpFinder, true, "/index.htm"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.closeFirst && frame->GetHelpPane() != nullptr) Command(CMainFrame::kIdHelpPane);
        ASSERT_EQ(frame->GetHelpPane() == nullptr, row.closeFirst);
        EXPECT_FALSE(Grayed(row.command));
        Command(row.command);
        ASSERT_NE(frame->GetHelpPane(), nullptr);
        const std::string page = HelpPage();
        EXPECT_NE(page.find(row.page), std::string::npos) << page;
        EXPECT_TRUE(Checked(CMainFrame::kIdHelpPane));
    }
    EXPECT_TRUE(shown.empty()) << shown.front();

    const std::string topic = kShippedHelpDir + LoadResString(CMainFrame::kIdsObjectModelTopic);
    std::ifstream in(topic);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const char* object : {"Application", "Window", "ModelWindow", "Windows", "Documents",
                               "Point", "Rectangle", "Constants", "not available in this build"})
        EXPECT_NE(text.find(object), std::string::npos) << object;
}

// Without help files no start waits on a box nobody asked for: a user's
// start says so once on the status bar, a start for clients once on
// standard error, and neither opens the start page; the program's window is
// up either way. The help commands, asked for, then say where the help was
// looked for.
TEST_F(MainFrameCommandsTest, AStartWithoutHelpFilesSaysSoOnceAndAsksNothing) {
    Stop();
    test_support::TempDir empty;
    const std::string missing = empty.File("none");
    help.Set(missing.c_str());
    struct Row {
        const char* name;
        std::vector<const char*> argv;
        bool onStatusBar;  // else on standard error
    };
    const Row rows[] = {
        {"a user's start", {"Calvex"}, true},
        {"an automation start", {"Calvex", "/Automation"}, false},
        {"an embedding start", {"Calvex", "/Embedding"}, false},
    };
    const std::string said = "help files could not be found";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        err.str("");
        shown.clear();
        Start(row.argv);
        EXPECT_TRUE(shown.empty()) << "a box at start: " << shown.front();
        EXPECT_TRUE(frame->IsWindowVisible());
        EXPECT_EQ(frame->GetHelpPane(), nullptr) << "no start page without help";
        const std::string status = frame->GetStatusBar().GetPaneText(0);
        const std::string where = row.onStatusBar ? status : err.str();
        EXPECT_NE(where.find(said), std::string::npos) << where;
        EXPECT_NE(where.find(missing), std::string::npos) << where;
        EXPECT_EQ(where.find(said), where.rfind(said)) << "said once: " << where;
        EXPECT_EQ((row.onStatusBar ? err.str() : status).find(said), std::string::npos);

        // Help > Help Topics and Ctrl+F1 (the help pane), through the
        // frame's own routing: each says it, with the place searched.
        Command(CMainFrame::kIdHelpTopics);
        InputSim::PressKey(frame, VK_F1, InputSim::kControl);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(frame->GetHelpPane(), nullptr);
        ASSERT_EQ(shown.size(), 2u);
        for (const std::string& text : shown) {
            EXPECT_NE(text.find(said), std::string::npos) << text;
            EXPECT_NE(text.find(missing), std::string::npos) << text;
            EXPECT_EQ(text.find("\"\""), std::string::npos) << text;
        }
        Stop();
    }
    shown.clear();
    Start();
}

// Without help files the commands say so and open nothing.
TEST_F(MainFrameCommandsTest, HelpCommandsWithoutHelpFilesSayWhy) {
    Stop();
    test_support::TempDir empty;
    help.Set(empty.File("none").c_str());
    Start();
    shown.clear();
    for (UINT command : {CMainFrame::kIdHelpTopics, static_cast<UINT>(kIdObjectModelHelp)}) {
        SCOPED_TRACE(command);
        Command(command);
        EXPECT_EQ(frame->GetHelpPane(), nullptr);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("Help is not available"), std::string::npos) << shown[0];
        shown.clear();
    }
}

}  // namespace

// The shell's windows as a user meets them in the running program: dialogs
// and sheets open whole on the screen in the middle of their owner, Window
// > Cascade leaves usable windows, the Window menu lists the open windows
// and activates the chosen one, a click into a docked pane brings that
// window's menu, a data window's caption names its file, the Solve entry
// names its problem and its key, and the status bar lets go of the
// coordinates of a view the pointer left or that closed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/program_scenes.h"
#include "ui/docking_frame.h"
#include "ui/docking_wnd.h"

namespace {

using test_support::Mentions;

constexpr UINT kCmdAbout = 57664;
constexpr UINT kCmdCascade = 57650;
constexpr UINT kCmdProblemPropertiesSheet = 33103;

class ShellWindowsTest : public test_support::ProgramScenes {
  protected:
    // The texts of the menu bar's pop-ups.
    std::vector<std::string> MenuBarPopups() {
        std::vector<std::string> names;
        CMenu* bar = CMenu::FromHandle(GetMenu(Main()->m_hWnd));
        if (bar == nullptr) return names;
        for (int i = 0; i < bar->GetMenuItemCount(); ++i)
            if (bar->GetSubMenu(i) != nullptr)
                names.push_back(bar->GetMenuString(i, MF_BYPOSITION));
        return names;
    }
    bool HasPopup(const std::string& name) {
        for (const std::string& popup : MenuBarPopups())
            if (popup == name) return true;
        return false;
    }

    struct WindowEntry {
        UINT id;
        std::string text;
        bool checked;
    };
    // The Window pop-up of the menu bar, opened as a menu opens: its
    // entries for the document windows.
    std::vector<WindowEntry> WindowMenuEntries() {
        std::vector<WindowEntry> entries;
        CMenu* bar = CMenu::FromHandle(GetMenu(Main()->m_hWnd));
        if (bar == nullptr) return entries;
        for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
            if (bar->GetMenuString(i, MF_BYPOSITION) != "&Window") continue;
            CMenu* popup = bar->GetSubMenu(i);
            Main()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), i);
            for (int k = 0; k < popup->GetMenuItemCount(); ++k) {
                const UINT id = popup->GetMenuItemID(k);
                if (id < AFX_IDM_FIRST_MDICHILD || id >= AFX_IDM_FIRST_MDICHILD + 0x100) continue;
                const UINT state = popup->GetMenuState(k, MF_BYPOSITION);
                entries.push_back({id, popup->GetMenuString(k, MF_BYPOSITION),
                                   (state & MF_CHECKED) != 0 && (state & MF_GRAYED) == 0});
            }
        }
        return entries;
    }

    CDataTreeView* DataTree() {
        for (CView* v : data->GetViews())
            if (auto* tree = dynamic_cast<CDataTreeView*>(v)) return tree;
        return nullptr;
    }
    CFrameWindow* FrameOf(CDocument* doc) {
        for (CView* v : doc->GetViews())
            if (auto* view = dynamic_cast<CViewWindow*>(v)) return view->GetParentFrameWindow();
        return nullptr;
    }
};

CRect Screen() {
    const std::vector<CRect> screens = GetScreenRects();
    return screens.empty() ? CRect() : screens.front();
}

bool Inside(const CRect& inner, const CRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Dialogs and sheets the program opens lie whole inside the screen's free
// area (their title bar too), in the middle of the main window when that
// leaves them on the screen, else pushed onto it from the edge.
TEST_F(ShellWindowsTest, DialogsAndSheetsOpenInTheMiddleOfTheirOwnerAndWholeOnTheScreen) {
    Enter(Scene::Problem);
    const CRect screen = Screen();
    ASSERT_FALSE(screen.IsRectEmpty());
    const int w = screen.Width() * 3 / 4;
    const int h = screen.Height() * 3 / 4;
    struct Row {
        const char* name;
        CRect owner;
        bool centred;  // the owner's middle leaves the dialog on the screen
    };
    const Row rows[] = {
        {"owner on the screen, off its middle",
         CRect(screen.left + screen.Width() / 16, screen.top + screen.Height() / 16,
               screen.left + screen.Width() / 16 + w, screen.top + screen.Height() / 16 + h),
         true},
        {"owner past the right and bottom edges",
         CRect(screen.right - w / 4, screen.bottom - h / 4, screen.right - w / 4 + w,
               screen.bottom - h / 4 + h),
         false},
        {"owner past the left and top edges",
         CRect(screen.left - w + 40, screen.top - h + 30, screen.left + 40, screen.top + 30),
         false},
        {"owner larger than the screen",
         CRect(screen.left - 50, screen.top - 50, screen.right + 50, screen.bottom + 50), true},
    };
    struct Opener {
        const char* name;
        UINT command;
    };
    const Opener openers[] = {{"the about dialog", kCmdAbout},
                              {"the problem's properties sheet", kCmdProblemPropertiesSheet}};
    for (const Row& row : rows) {
        for (const Opener& opener : openers) {
            SCOPED_TRACE(std::string(row.name) + ", " + opener.name);
            Main()->MoveWindow(row.owner);
            WinApp::PumpUntilIdle();
            // Whole frames, title bars included.
            CRect owner;
            Main()->GetWindowFrameRect(&owner);
            std::vector<CRect> placed;
            onModal = [&placed](CWnd* dialog) {
                CRect r;
                dialog->GetWindowFrameRect(&r);
                placed.push_back(r);
            };
            const Seen s = Menu(opener.command);
            onModal = nullptr;
            ASSERT_EQ(placed.size(), 1u);
            const CRect& r = placed.front();
            EXPECT_TRUE(Inside(r, screen))
                << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
            if (row.centred) {
                EXPECT_LE(std::abs(r.CenterPoint().x - owner.CenterPoint().x), 1);
                EXPECT_LE(std::abs(r.CenterPoint().y - owner.CenterPoint().y), 1);
            } else {
                // As near to the owner's middle as the screen allows: it
                // touches the edge the owner crosses.
                EXPECT_TRUE(r.left == screen.left || r.right == screen.right);
                EXPECT_TRUE(r.top == screen.top || r.bottom == screen.bottom);
            }
        }
    }
}

// As the main window narrows, the side docks give way to the document area
// in proportion to their widths, each down to its minimum, and get their
// widths back when it widens again; a document window that reaches past the
// area gets scroll bars that reach it.
TEST_F(ShellWindowsTest, SideDocksGiveWayAndTheDocumentAreaScrollsAtSmallSizes) {
    // The windows open while the main window is large.
    Main()->MoveWindow(0, 0, 1600, 1000);
    WinApp::PumpUntilIdle();
    Enter(Scene::Field);
    Main()->ToggleHelpPane();
    WinApp::PumpUntilIdle();
    CDockingWnd* left = Main()->GetLeftDockingWnd();
    CDockingWnd* right = Main()->GetRightDockingWnd();
    CWnd* client = Main()->GetMDIClient();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(client, nullptr);
    const auto width = [](CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        return static_cast<int>(r.Width());
    };
    // The user sized the field window, not maximised, to fill the large
    // window's document area.
    CMDIChildWindow* field = Main()->MDIGetActive();
    ASSERT_NE(field, nullptr);
    Main()->MDIRestore(field);
    WinApp::PumpUntilIdle();
    {
        CRect area;
        client->GetClientRect(&area);
        field->MoveWindow(0, 0, area.Width(), area.Height());
        WinApp::PumpUntilIdle();
    }
    const struct {
        const char* name;
        int width, height;
        bool narrowed;  // the docks' own widths leave the area less than half
    } rows[] = {{"1600x1000", 1600, 1000, false},
                {"900x600", 900, 600, true},
                {"500x400", 500, 400, true},
                {"1600x1000 again", 1600, 1000, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Main()->MoveWindow(0, 0, row.width, row.height);
        WinApp::PumpUntilIdle();
        ASSERT_TRUE(left->IsWindowVisible() && right->IsWindowVisible()) << "both docks show";
        CRect area;
        Main()->GetClientRect(&area);
        const int ownLeft = left->GetDockedSize().cx, ownRight = right->GetDockedSize().cx;
        const int l = width(left), r = width(right);
        const int floorLeft = std::min(ownLeft, kMinSideBarWidth);
        const int floorRight = std::min(ownRight, kMinSideBarWidth);
        EXPECT_EQ(ownLeft + ownRight > area.Width() * kMinPaneShare / 100, row.narrowed)
            << ownLeft << " + " << ownRight << " in " << area.Width();
        if (!row.narrowed) {
            EXPECT_EQ(l, ownLeft) << "a dock keeps its width while there is room";
            EXPECT_EQ(r, ownRight);
            continue;
        }
        EXPECT_LT(l, ownLeft);
        EXPECT_LT(r, ownRight);
        EXPECT_GE(l, floorLeft) << "never below its minimum";
        EXPECT_GE(r, floorRight);
        if (l > floorLeft && r > floorRight) {
            // Half the area is the documents'; each dock gave the same
            // share of what it had above its minimum.
            EXPECT_NEAR(width(client), area.Width() - area.Width() * kMinPaneShare / 100, 3);
            EXPECT_NEAR(double(ownLeft - l) / (ownLeft - floorLeft),
                        double(ownRight - r) / (ownRight - floorRight), 0.02);
        }
        // The field window, sized for the large window, reaches past the
        // area: a scroll bar spans what lies outside.
        CRect child, shown;
        field->GetWindowRect(&child);
        client->GetWindowRect(&shown);
        const int past = child.right - shown.right;
        ASSERT_GT(past, 0);
        SCROLLINFO bar;
        ASSERT_TRUE(client->GetScrollInfo(SB_HORZ, &bar));
        const int reach = bar.nMax - bar.nMin + 1 - static_cast<int>(bar.nPage);
        EXPECT_GE(reach, past) << "the bar reaches the window's right edge";
    }
}

// Window > Cascade stacks the document windows one step apart, none
// maximised, each at least two thirds of the client area and inside it.
TEST_F(ShellWindowsTest, CascadeLeavesUsableWindowsInsideTheClientArea) {
    Enter(Scene::Model);
    ASSERT_NE(app.OpenDocumentFile(dir.File("coaxial.des")), nullptr);
    std::filesystem::copy_file(ExampleDir() + "/coaxial.des", dir.File("second.des"));
    ASSERT_NE(app.OpenDocumentFile(dir.File("second.des")), nullptr);
    WinApp::PumpUntilIdle();
    Menu(kCmdCascade);
    CRect client;
    Main()->GetMDIClient()->GetWindowRect(&client);
    std::vector<CMDIChildWindow*> shown;
    for (CMDIChildWindow* child : MdiChildren(Main()->m_hWndMDIClient))
        if (child->IsWindowVisible()) shown.push_back(child);
    ASSERT_EQ(shown.size(), 3u);
    std::vector<CPoint> corners;
    for (CMDIChildWindow* child : shown) {
        SCOPED_TRACE(child->GetWindowText());
        CRect r;
        child->GetWindowRect(&r);
        EXPECT_FALSE(child->IsZoomed());
        EXPECT_TRUE(Inside(r, client));
        EXPECT_GE(r.Width(), client.Width() * 2 / 3 - 1);
        EXPECT_GE(r.Height(), client.Height() * 2 / 3 - 1);
        for (const CPoint& other : corners) EXPECT_NE(r.TopLeft(), other);
        corners.push_back(r.TopLeft());
    }
}

// The Window menu lists the open document windows by their captions,
// numbered, the active one checked; choosing one activates it, also while
// the problem's docked tree had the user's attention.
TEST_F(ShellWindowsTest, TheWindowMenuListsTheWindowsAndActivatesTheChosenOne) {
    Enter(Scene::Model);
    data = dynamic_cast<CDataDoc*>(app.OpenDocumentFile(dir.File("coaxial.des")));
    ASSERT_NE(data, nullptr);
    WinApp::PumpUntilIdle();
    // In the order the windows were made, the active one checked.
    std::vector<WindowEntry> entries = WindowMenuEntries();
    std::vector<std::string> expected;
    for (CMDIChildWindow* child : MdiChildren(Main()->m_hWndMDIClient))
        if (child->IsWindowVisible())
            expected.push_back("&" + std::to_string(expected.size() + 1) + " " +
                               child->GetWindowText());
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_EQ(expected.size(), 2u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].text, expected[i]);
        EXPECT_EQ(entries[i].checked, Mentions(entries[i].text, "coaxial.des"))
            << "the data window, opened last, is the active one";
    }
    const auto entryOf = [&](const char* file) {
        for (const WindowEntry& entry : WindowMenuEntries())
            if (Mentions(entry.text, file)) return entry;
        ADD_FAILURE() << "no entry for " << file;
        return WindowEntry{0, "", false};
    };

    struct Row {
        const char* name;
        bool fromProblemTree;
        const char* file;
        CDocument* expected;
        const char* ownPopup;  // a pop-up only that window's menu has
    };
    const Row rows[] = {
        {"the model window", false, "coaxial.mod", model, "&Model"},
        {"the data window", false, "coaxial.des", data, "&Label"},
        {"the model window, chosen while the problem tree had the attention", true, "coaxial.mod",
         model, "&Model"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.fromProblemTree) {
            InputSim::Click(DataTree(), CPoint(5, 5));
            WinApp::PumpUntilIdle();
            InputSim::Click(dynamic_cast<CWnd*>(problem->GetFirstView()), CPoint(5, 5));
            WinApp::PumpUntilIdle();
            ASSERT_NE(Main()->GetFrameActivationHwnd(), nullptr);
        }
        Menu(entryOf(row.file).id);
        CMDIChildWindow* active = Main()->MDIGetActive();
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->GetActiveDocument(), row.expected);
        EXPECT_EQ(Main()->GetFrameActivationHwnd(), nullptr)
            << "the chosen window has the commands";
        EXPECT_TRUE(HasPopup(row.ownPopup)) << "its menu shows";
        for (const WindowEntry& entry : WindowMenuEntries())
            EXPECT_EQ(entry.checked, Mentions(entry.text, row.file)) << entry.text;
    }
}

// A click into the problem's docked tree, or a key typed there, makes the
// problem window the one with the user's attention: its menu (the main
// frame's, with the Problem entries) replaces the data window's, and a
// click or a key back in the data window brings the data window's menu
// back.
TEST_F(ShellWindowsTest, AClickIntoADockedPaneBringsItsWindowsMenu) {
    struct Row {
        const char* name;
        bool click;  // else a key
    };
    for (const Row& row : {Row{"a click", true}, Row{"a key", false}}) {
        SCOPED_TRACE(row.name);
        Enter(Scene::Data);
        OpenProblem();
        // The user works in the data window.
        InputSim::Click(DataTree(), CPoint(5, 5));
        WinApp::PumpUntilIdle();
        ASSERT_TRUE(HasPopup("&Label")) << "the data window's menu";
        auto* tree = dynamic_cast<CWnd*>(problem->GetFirstView());
        ASSERT_NE(tree, nullptr);
        const auto turnTo = [&row](CWnd* wnd) {
            if (row.click) {
                InputSim::Click(wnd, CPoint(5, 5));
            } else {
                // The focus went there without a click (the keyboard, a
                // program): the first key makes it the window of the
                // commands.
                wnd->SetFocus();
                InputSim::PressKey(wnd, VK_DOWN);
            }
            WinApp::PumpUntilIdle();
        };
        turnTo(tree);
        EXPECT_FALSE(HasPopup("&Label"));
        EXPECT_TRUE(HasPopup("&Problem"));
        auto* frame = dynamic_cast<CDockingFrame*>(tree->GetParent());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(Main()->GetFrameActivationHwnd(), frame->m_hWnd);
        EXPECT_EQ(MenuText(kCmdSolve), "&Solve: coaxial.pbm\tF5");

        turnTo(DataTree());
        EXPECT_TRUE(HasPopup("&Label"));
        EXPECT_EQ(Main()->GetFrameActivationHwnd(), nullptr);
    }
}

// The Solve entry shows its name and its key, and names the problem it
// solves where there is one.
TEST_F(ShellWindowsTest, TheSolveEntryShowsItsNameItsKeyAndItsProblem) {
    const struct {
        const char* name;
        Scene scene;
        const char* text;
    } rows[] = {
        {"no document", Scene::Empty, "&Solve\tF5"},
        {"problem window", Scene::Problem, "&Solve: coaxial.pbm\tF5"},
        {"model window", Scene::Model, "&Solve: coaxial.pbm\tF5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Enter(row.scene);
        EXPECT_EQ(MenuText(kCmdSolve), row.text);
        // Opening the menu again keeps the text as it is.
        EXPECT_EQ(MenuText(kCmdSolve), row.text);
    }
}

// A data window's caption names its file, and follows a Save As.
TEST_F(ShellWindowsTest, ADataWindowsCaptionNamesItsFile) {
    Enter(Scene::Data);
    CFrameWindow* frame = FrameOf(data);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWindowText(), "coaxial.des");
    dialogPaths.push_back(dir.File("renamed.des"));
    Menu(ID_FILE_SAVE_AS);
    WinApp::RunIdle();
    EXPECT_EQ(frame->GetWindowText(), "renamed.des");
    ASSERT_EQ(WindowMenuEntries().size(), 1u);
    EXPECT_EQ(WindowMenuEntries()[0].text, "&1 renamed.des");
}

// The status bar shows the pointer's coordinates only while the pointer is
// over the view that wrote them: leaving it, moving to another window or
// closing the view empties them.
TEST_F(ShellWindowsTest, TheStatusBarLetsGoOfAViewsCoordinates) {
    Enter(Scene::Model);
    auto* view = dynamic_cast<CWnd*>(focus);
    ASSERT_NE(view, nullptr);
    CStatusBar& bar = Main()->GetStatusBar();
    const auto coordinates = [&bar] {
        std::string text;
        for (int i = 1; i < bar.GetCount(); ++i) text += bar.GetPaneText(i);
        return text;
    };
    const auto pointAtView = [&] {
        InputSim::MouseMove(view, CPoint(20, 20));
        InputSim::MouseMove(view, CPoint(30, 25));
        WinApp::PumpUntilIdle();
        ASSERT_NE(coordinates(), "") << "the view shows where the pointer is";
    };
    pointAtView();
    InputSim::MouseLeave(view);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(coordinates(), "") << "the pointer left the view";

    pointAtView();
    InputSim::MouseMove(&Main()->GetToolBar(), CPoint(5, 5));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(coordinates(), "") << "the pointer moved to another window";

    pointAtView();
    model->OnCloseDocument();
    model = nullptr;
    WinApp::PumpUntilIdle();
    EXPECT_EQ(coordinates(), "") << "the view closed";
}

// File > Exit after a label of the problem's data was renamed: the data
// file's save question comes once, however it is answered; No leaves the
// file as it was and the program ends, Cancel keeps the program and the
// change.
TEST_F(ShellWindowsTest, ExitAsksOnceAboutAChangedDataFile) {
    constexpr UINT kCmdExit = 57665;
    struct Row {
        const char* name;
        int answer;
        bool programEnds;
    };
    // The program that ends is the last row's.
    const Row rows[] = {{"answered Cancel", IDCANCEL, false}, {"answered No", IDNO, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(Main(), nullptr);
        Enter(Scene::Problem);
        const std::string before = data->GetLabelList(0)->begin()->name;
        ASSERT_TRUE(data->RenameLabel(before, "Renamed", 0));
        ASSERT_TRUE(data->IsModified());
        const auto onDisk = std::filesystem::last_write_time(dir.File("coaxial.des"));
        std::vector<std::string> questions;
        ScopedMessageBoxPresenter answer{[&](const std::string& text, unsigned) {
            questions.push_back(text);
            return row.answer;
        }};
        Main()->SendMessage(WM_COMMAND, kCmdExit, 0);
        WinApp::PumpUntilIdle();
        int aboutData = 0;
        for (const std::string& q : questions) aboutData += Mentions(q, "coaxial.des");
        EXPECT_EQ(aboutData, 1) << (questions.empty() ? std::string() : questions.front());
        EXPECT_EQ(Main() == nullptr, row.programEnds);
        EXPECT_EQ(std::filesystem::last_write_time(dir.File("coaxial.des")), onDisk);
        if (!row.programEnds) EXPECT_TRUE(data->IsModified()) << "the change is kept";
    }
}

// A file of ours that holds something else (here a line of text) is
// refused with what it is not, in words, and its path said once.
TEST_F(ShellWindowsTest, AFileOfAnotherKindIsRefusedInWords) {
    struct Row {
        const char* name;
        const char* kind;
    };
    const Row rows[] = {{"notes.pbm", "is not a problem file"},
                        {"notes.mod", "is not a model file"},
                        {"notes.des", "is not a data file"},
                        {"notes.dht", "is not a data file"},
                        {"notes.kcr", "is not a circuit file"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.File(row.name);
        {
            std::ofstream out(path, std::ios::binary);
            out << "This is a text file, not a model.\n";
        }
        CDocument* opened = nullptr;
        Watch([&] { opened = app.OpenDocumentFile(path); });
        EXPECT_EQ(opened, nullptr);
        ASSERT_EQ(seen.messages.size(), 1u);
        const std::string& text = seen.messages.front();
        EXPECT_TRUE(Mentions(text, path + " " + row.kind)) << text;
        EXPECT_EQ(text.find(path), text.rfind(path)) << "the path once: " << text;
        EXPECT_FALSE(Mentions(text, "signature")) << text;
        EXPECT_FALSE(Mentions(text, "\"Th\"")) << text;
    }
}

}  // namespace

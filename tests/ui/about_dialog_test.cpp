// The About box: its texts, and links that open, turn purple and keep the
// link cursor, or beep and stay blue when they cannot be opened.

#include "ui/about_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

// Whether any pixel of the window shows the colour.
bool Shows(const CWnd& wnd, COLORREF colour) {
    // Draws the window into a picture of its own and looks for one pixel of exactly this colour,
    // so blended edge pixels do not count. A failed render also gives false.
    CSurface picture;
    if (!wnd.RenderToSurface(picture)) return false;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if (picture.GetPixel(x, y) == colour) return true;
    return false;
}

TEST(AboutDialog, LinksOpenTurnPurpleOrBeep) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    SetProgramVersionText("Version 5.5.0");
    std::vector<std::string> opened;
    // The answer follows the ShellExecute rule that a value above 32 means success: 2 is a failed
    // opening, 42 further down a good one. The handler reads `answer` by reference, so changing it
    // between the clicks is enough.
    int answer = 2;
    ShellOpenHandler previous = SetShellOpenHandler([&](const std::string& address) {
        opened.push_back(address);
        return answer;
    });
    int beeps = 0;
    auto previousBeep = SetMessageBeepHook([&](UINT) { ++beeps; });

    CAboutLinkedDlg dialog("Calvex", "Two-dimensional fields");
    ASSERT_TRUE(dialog.Create(kAboutTemplate));
    EXPECT_EQ(dialog.GetDlgItemText(1270), "Calvex");
    EXPECT_EQ(dialog.GetDlgItemText(1271), "Two-dimensional fields");
    EXPECT_EQ(dialog.GetDlgItemText(1264), "Version 5.5.0");
    EXPECT_EQ(dialog.m_link1.GetWindowCursor(), IDC_HAND);
    EXPECT_EQ(dialog.GetDlgItem(1270)->GetWindowCursor(), IDC_ARROW);
    EXPECT_TRUE(Shows(dialog.m_link1, RGB(0, 0, 255)));

    // The shell cannot open it: a beep, still blue.
    InputSim::Click(&dialog.m_link1, CPoint(4, 4));
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(dialog.m_link1.IsVisited());
    // Now it opens: purple from then on.
    answer = 42;
    InputSim::Click(&dialog.m_link1, CPoint(4, 4));
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(dialog.m_link1.IsVisited());
    EXPECT_TRUE(Shows(dialog.m_link1, RGB(128, 0, 128)));
    // Shows also gives false when rendering fails; the check for purple just before proves that
    // the window could be drawn.
    EXPECT_FALSE(Shows(dialog.m_link1, RGB(0, 0, 255)));
    // Both clicks reached the handler, the failed one too. ASSERT stops on a wrong count before
    // opened[0] is read.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], dialog.m_link1.GetWindowText());

    dialog.DestroyWindow();
    SetShellOpenHandler(std::move(previous));
    SetMessageBeepHook(std::move(previousBeep));
    WinApp::PumpUntilIdle();
}

TEST(ShellOpen, OnlyWebMailAndFileAddressesAreHandedOn) {
    std::vector<std::string> opened;
    ShellOpenHandler previous = SetShellOpenHandler([&](const std::string& address) {
        opened.push_back(address);
        return 42;
    });
    struct Row {
        const char* address;
        bool opens;
    };
    const Row rows[] = {
        {"https://calvora.example/", true}, {"mailto:a@b.example", true},
        {"http://x.example/a?b=c", true},   {"file:///tmp/x.pbm", true},
        {"javascript:alert(1)", false},     {"smb://server/share", false},
        {"ftp://x.example/", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        // The handler answers 42 to whatever it gets, so a result of 32 or less has to come from
        // ShellOpen refusing the address.
        EXPECT_EQ(ShellOpen(row.address) > 32, row.opens);
    }
    // One call for each of the four rows that open; a refused address that still reached the
    // handler would raise the count.
    EXPECT_EQ(opened.size(), 4u);
    SetShellOpenHandler(std::move(previous));
}

}  // namespace

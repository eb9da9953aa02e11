// Property sheets driven through their tabs and buttons: a page that holds
// a refused value keeps the sheet on it; OK reaches the pages that were
// shown; Cancel leaves the values alone.

#include "platform/win/property_sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/win/controls.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/win/modal_script.h"

namespace {

class WidthPage : public CPropertyPage {
  public:
    WidthPage() : CPropertyPage(1149, "Size") {}
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, 1312, width);
        DDV_MinMaxInt(dx, width, 12, 32767);
    }
    void OnOK() override { ++oks; }
    int width = 100;
    int oks = 0;
};

class InfoPage : public CPropertyPage {
  public:
    InfoPage() : CPropertyPage(100, "About") {}
    bool OnSetActive() override {
        ++shown;
        return true;
    }
    void OnOK() override { ++oks; }
    int shown = 0;
    int oks = 0;
};

class SheetTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }
    void TearDown() override { WinApp::PumpUntilIdle(); }

    static void Script(std::vector<std::function<void()>> steps) {
        test_support::ModalScript::Run(std::move(steps));
    }
    static CWnd* Tabs(CPropertySheet& sheet) { return sheet.GetDlgItem(kSheetTabId); }

    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

TEST_F(SheetTest, ARefusedValueKeepsThePageAndOkReachesShownPagesOnly) {
    CPropertySheet sheet("Settings");
    WidthPage size;
    InfoPage info;
    sheet.AddPage(&size);
    sheet.AddPage(&info);
    CWnd* edit = nullptr;
    Script({
        [&] {
            ASSERT_EQ(sheet.GetActivePage(), &size);
            EXPECT_EQ(Tabs(sheet)->SendMessage(TCM_GETITEMCOUNT), 2);
            EXPECT_EQ(size.GetDlgItem(1312)->GetWindowText(), "100");
            edit = size.GetDlgItem(1312);
            edit->SetFocus();
            edit->SendMessage(EM_SETSEL, 0, -1);
            InputSim::TypeText(edit, "3");
        },
        // The user picks the other tab: refused, the sheet stays.
        [&] {
            CRect tab;
            ASSERT_TRUE(
                Tabs(sheet)->SendMessage(TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab)));
            InputSim::Click(Tabs(sheet), tab.CenterPoint());
        },
        [&] {
            EXPECT_EQ(sheet.GetActiveIndex(), 0);
            EXPECT_EQ(info.shown, 0);
            EXPECT_EQ(boxes.size(), 1u);
            // OK is refused the same way.
            sheet.GetDlgItem(IDOK)->SendMessage(BM_CLICK);
        },
        [&] {
            EXPECT_TRUE(sheet.IsWindowVisible());
            EXPECT_EQ(boxes.size(), 2u);
            edit->SendMessage(EM_SETSEL, 0, -1);
            InputSim::TypeText(edit, "640");
            CRect tab;
            Tabs(sheet)->SendMessage(TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
            InputSim::Click(Tabs(sheet), tab.CenterPoint());
        },
        [&] {
            EXPECT_EQ(info.shown, 1);
            EXPECT_EQ(Tabs(sheet)->SendMessage(TCM_GETCURSEL), 1);
            InputSim::PressKey(&sheet, VK_RETURN);
        },
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.oks, 1);
    EXPECT_EQ(info.oks, 1);
}

TEST_F(SheetTest, CancelLeavesTheValuesAndPagesNeverShownAreNeverBuilt) {
    CPropertySheet sheet("Settings");
    WidthPage size;
    InfoPage info;
    sheet.AddPage(&size);
    sheet.AddPage(&info);
    Script({
        [&] {
            CWnd* edit = size.GetDlgItem(1312);
            edit->SetFocus();
            edit->SendMessage(EM_SETSEL, 0, -1);
            InputSim::TypeText(edit, "300");
            InputSim::PressKey(edit, VK_ESCAPE);
        },
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(size.width, 100);
    EXPECT_EQ(size.oks, 0);
    EXPECT_EQ(info.shown, 0);
    EXPECT_EQ(info.m_hWnd, nullptr);
}

}  // namespace

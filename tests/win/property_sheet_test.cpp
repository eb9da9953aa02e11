// Property sheets driven through their tabs and buttons: a page that holds
// a refused value keeps the sheet on it; OK reaches the pages that were
// shown; Cancel leaves the values alone. In wizard mode Back, Next and
// Finish follow the flags the pages post, a page can redirect or hold Next,
// Finish answers ID_WIZFINISH and Escape cancels.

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

// A wizard page that offers `buttons` as it becomes active, the way pages
// do: by posting the set-wizard-buttons message to the sheet. On the
// picture-options template its width edit must hold 12 to 32767.
class StepPage : public CPropertyPage {
  public:
    StepPage(UINT templateId, unsigned buttons) : CPropertyPage(templateId), buttons(buttons) {}
    bool OnSetActive() override {
        GetSheet()->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(buttons));
        return true;
    }
    void DoDataExchange(CDataExchange* dx) override {
        if (GetTemplateId() != 1149) return;
        DDX_Text(dx, 1312, width);
        DDV_MinMaxInt(dx, width, 12, 32767);
    }
    LRESULT OnWizardNext() override { return next; }
    bool OnWizardFinish() override {
        ++finishes;
        return finishAllowed;
    }
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
    unsigned buttons;
    int width = 100;
    LRESULT next = 0;
    bool finishAllowed = true;
    int finishes = 0, oks = 0, cancels = 0;
};

// The offered buttons as the user sees them: enabled and visible.
struct Offer {
    bool back, next, finish;
    bool operator==(const Offer&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Offer& o) {
    return out << "back " << o.back << " next " << o.next << " finish " << o.finish;
}

Offer Offered(CPropertySheet& sheet) {
    const auto usable = [&](int id) {
        CWnd* b = sheet.GetDlgItem(id);
        return b != nullptr && b->IsWindowVisible() && b->IsWindowEnabled();
    };
    return {usable(ID_WIZBACK), usable(ID_WIZNEXT), usable(ID_WIZFINISH)};
}

void ClickButton(CPropertySheet& sheet, int id) {
    CWnd* button = sheet.GetDlgItem(id);
    ASSERT_NE(button, nullptr) << id;
    CRect r;
    button->GetClientRect(&r);
    InputSim::Click(button, r.CenterPoint());
}

// Enter typed in the active page's width edit.
void EnterInPage(CPropertySheet& sheet) {
    CWnd* edit = sheet.GetActivePage()->GetDlgItem(1312);
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    InputSim::PressKey(edit, VK_RETURN);
}

TEST_F(SheetTest, AWizardWalksByTheFlagsItsPagesPostAndFinishAnswersWizFinish) {
    CPropertySheet sheet("Wizard");
    sheet.SetWizardMode();
    StepPage first(1149, PSWIZB_NEXT), middle(100, PSWIZB_BACK | PSWIZB_NEXT),
        last(1149, PSWIZB_BACK | PSWIZB_FINISH);
    for (StepPage* page : {&first, &middle, &last}) sheet.AddPage(page);
    std::vector<Offer> offers;
    std::vector<int> pages;
    const auto record = [&] {
        pages.push_back(sheet.GetActiveIndex());
        offers.push_back(Offered(sheet));
    };
    Script({
        [] {},  // the first page's posted buttons arrive
        [&] {
            // A wizard shows no tabs, no OK and no Apply.
            EXPECT_EQ(Tabs(sheet), nullptr);
            EXPECT_EQ(sheet.GetDlgItem(IDOK), nullptr);
            EXPECT_EQ(sheet.GetDlgItem(ID_APPLY_NOW), nullptr);
            record();
            // Back is not offered on the first page: a real click on it,
            // and its command sent anyway, stay.
            ClickButton(sheet, ID_WIZBACK);
            sheet.SendMessage(WM_COMMAND, MAKEWPARAM(ID_WIZBACK, BN_CLICKED));
        },
        [&] {
            record();
            ClickButton(sheet, ID_WIZNEXT);
        },
        [&] {
            record();
            ClickButton(sheet, ID_WIZBACK);
        },
        [&] {
            record();
            EnterInPage(sheet);  // Enter goes forward: Next
        },
        [&] {
            record();
            ClickButton(sheet, ID_WIZNEXT);
        },
        [&] {
            record();
            // Next is not offered on the last page; its command stays.
            sheet.SendMessage(WM_COMMAND, MAKEWPARAM(ID_WIZNEXT, BN_CLICKED));
        },
        [&] {
            record();
            EnterInPage(sheet);  // Enter goes forward: Finish
        },
    });
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    EXPECT_EQ(ID_WIZFINISH, 12325);
    EXPECT_EQ(pages, (std::vector<int>{0, 0, 1, 0, 1, 2, 2}));
    const Offer kFirst{false, true, false}, kMiddle{true, true, false}, kLast{true, false, true};
    EXPECT_EQ(offers, (std::vector<Offer>{kFirst, kFirst, kMiddle, kFirst, kMiddle, kLast, kLast}));
    EXPECT_EQ(last.finishes, 1);
    // Every page that was built gets OnOK; none is cancelled.
    EXPECT_EQ(first.oks + middle.oks + last.oks, 3);
    EXPECT_EQ(first.cancels + middle.cancels + last.cancels, 0);
}

// Where Next, Back and Finish go and what holds them. Each row is a run of
// user actions: N Next, B Back, F Finish (real clicks), n and b the Next and
// Back commands sent even while not offered, T a refused width typed into
// the active page, E Escape; the active page is recorded before each
// action.
TEST_F(SheetTest, AWizardPageRedirectsOrHoldsNextAndARefusedValueHoldsEveryButton) {
    constexpr unsigned kBackNext = PSWIZB_BACK | PSWIZB_NEXT;
    struct Row {
        const char* name;
        LRESULT firstNext;   // what the first page's OnWizardNext answers
        unsigned middle;     // the buttons the middle page offers
        bool finishAllowed;  // the last page's OnWizardFinish
        const char* actions;
        std::vector<int> path;
        int result;  // DoModal
        int warnings;
    } const rows[] = {
        {"neighbours", 0, kBackNext, true, "NNF", {0, 1, 2}, ID_WIZFINISH, 0},
        {"redirected to a template", 1149, kBackNext, true, "NF", {0, 2}, ID_WIZFINISH, 0},
        {"held by the page", -1, kBackNext, true, "NE", {0, 0}, IDCANCEL, 0},
        {"nothing offered holds the commands", 0, 0, true, "NbnE", {0, 1, 1, 1}, IDCANCEL, 0},
        {"refused width holds Back and Finish",
         0,
         kBackNext,
         true,
         "NNTBFE",
         {0, 1, 2, 2, 2},
         IDCANCEL,
         2},
        {"finish refused by the page", 0, kBackNext, false, "NNFE", {0, 1, 2, 2}, IDCANCEL, 0},
        {"escape on the first page", 0, kBackNext, true, "E", {0}, IDCANCEL, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        CPropertySheet sheet("Wizard");
        sheet.SetWizardMode();
        // Three templates, so that a redirection names one page; the last
        // page holds the width.
        StepPage first(100, PSWIZB_NEXT), middle(1026, row.middle),
            last(1149, PSWIZB_BACK | PSWIZB_FINISH);
        first.next = row.firstNext;
        last.finishAllowed = row.finishAllowed;
        for (StepPage* page : {&first, &middle, &last}) sheet.AddPage(page);
        std::vector<int> path;
        // The first step lets the sheet take the buttons its first page
        // posted while the sheet was built.
        std::vector<std::function<void()>> steps{[] {}};
        for (const char* a = row.actions; *a != '\0'; ++a) {
            steps.push_back([&, action = *a] {
                path.push_back(sheet.GetActiveIndex());
                switch (action) {
                    case 'N':
                        ClickButton(sheet, ID_WIZNEXT);
                        break;
                    case 'B':
                        ClickButton(sheet, ID_WIZBACK);
                        break;
                    case 'F':
                        ClickButton(sheet, ID_WIZFINISH);
                        break;
                    case 'b':
                        sheet.SendMessage(WM_COMMAND, MAKEWPARAM(ID_WIZBACK, BN_CLICKED));
                        break;
                    case 'n':
                        sheet.SendMessage(WM_COMMAND, MAKEWPARAM(ID_WIZNEXT, BN_CLICKED));
                        break;
                    case 'E':
                        InputSim::PressKey(&sheet, VK_ESCAPE);
                        break;
                    case 'T': {
                        path.pop_back();  // typing is no step of the walk
                        CWnd* edit = sheet.GetActivePage()->GetDlgItem(1312);
                        ASSERT_NE(edit, nullptr);
                        edit->SetFocus();
                        edit->SendMessage(EM_SETSEL, 0, -1);
                        InputSim::TypeText(edit, "3");
                        break;
                    }
                    default:
                        ADD_FAILURE() << action;
                }
            });
        }
        Script(std::move(steps));
        EXPECT_EQ(sheet.DoModal(), row.result);
        EXPECT_EQ(path, row.path);
        EXPECT_EQ(static_cast<int>(boxes.size()), row.warnings);
        const int cancels = first.cancels + middle.cancels + last.cancels;
        const int oks = first.oks + middle.oks + last.oks;
        EXPECT_EQ(cancels > 0, row.result == IDCANCEL);
        EXPECT_EQ(oks > 0, row.result == ID_WIZFINISH);
    }
}

// Where the focus starts: on the page's first field, or on a page without
// one on the default button, so that Enter typed wherever the sheet put
// the focus goes where that button says (and never to Cancel).
TEST_F(SheetTest, TheFocusStartsOnThePagesFirstFieldElseOnTheDefaultButton) {
    const auto focusedId = [] {
        CWnd* focus = CWnd::GetFocus();
        return focus != nullptr ? focus->GetDlgCtrlID() : 0;
    };
    // Enter where the focus is; at the sheet when nothing holds it.
    const auto enter = [](CPropertySheet& sheet) {
        CWnd* focus = CWnd::GetFocus();
        InputSim::PressKey(focus != nullptr ? focus : &sheet, VK_RETURN);
    };
    {
        CPropertySheet sheet("Settings");
        WidthPage size;
        sheet.AddPage(&size);
        int focused = 0;
        Script({[&] {
            focused = focusedId();
            enter(sheet);
        }});
        EXPECT_EQ(sheet.DoModal(), IDOK);
        EXPECT_EQ(focused, 1312) << "the width, the page's first field";
    }
    // A wizard whose first and last pages hold only texts (the capacitance
    // wizard's welcome page), the middle one the width.
    CPropertySheet sheet("Wizard");
    sheet.SetWizardMode();
    StepPage first(1190, PSWIZB_NEXT), middle(1149, PSWIZB_BACK | PSWIZB_NEXT),
        last(1190, PSWIZB_BACK | PSWIZB_FINISH);
    for (StepPage* page : {&first, &middle, &last}) sheet.AddPage(page);
    std::vector<int> pages, focused;
    const auto open = std::make_shared<bool>(true);
    const auto record = [&] {
        pages.push_back(sheet.GetActiveIndex());
        focused.push_back(focusedId());
    };
    Script({
        [] {},  // the first page's posted buttons arrive
        [&] {
            record();
            enter(sheet);
        },
        [] {},
        [&] {
            record();
            enter(sheet);  // in the width edit
        },
        [] {},
        [&] {
            record();
            enter(sheet);
        },
        // Still open (a step went astray): closed, so that the test ends.
        // When the walk went right this step runs after DoModal returned,
        // in a later event loop, so it must not touch the sheet then.
        [&sheet, open] {
            if (*open && sheet.IsModal()) InputSim::PressKey(&sheet, VK_ESCAPE);
        },
    });
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    *open = false;
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(focused, (std::vector<int>{ID_WIZNEXT, 1312, ID_WIZFINISH}));
    EXPECT_EQ(first.cancels + middle.cancels + last.cancels, 0);
}

}  // namespace

// Dialogs from templates, driven as a user drives them: typing into the
// edits, clicking and pressing keys while the modal loop runs, then reading
// what the dialog stored and the messages it showed.

#include "platform/win/dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/resources/dialog_template.h"
#include "platform/win/controls.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "tests/win/modal_script.h"

namespace {

constexpr UINT kOptions = 1149;  // a template with number edits, a list and OK/Cancel

class SizeDialog : public CDialog {
  public:
    SizeDialog() : CDialog(kOptions) {}
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, 1312, width);
        DDV_MinMaxInt(dx, width, 12, 32767);
        DDX_Text(dx, 1310, quality);
        DDV_MinMaxDouble(dx, quality, 1, 100);
    }
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        if (onInit) onInit(*this);
        return true;
    }
    int width = 640;
    double quality = 75;
    std::function<void(SizeDialog&)> onInit;
};

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }
    void TearDown() override { WinApp::PumpUntilIdle(); }

    static void Script(std::vector<std::function<void()>> steps) {
        test_support::ModalScript::Run(std::move(steps));
    }

    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

TEST_F(DialogTest, TemplateControlsAreBuiltInDialogUnitsAndTabOrder) {
    SizeDialog dialog;
    ASSERT_TRUE(dialog.Create(kOptions));
    const Resources::DialogTemplate* t = Resources::FindDialogTemplate(kOptions);
    ASSERT_NE(t, nullptr);
    const CSize units = GetDialogBaseUnits();
    // Every control, in template order, at its place in pixels.
    CWnd* w = dialog.GetWindow(GW_CHILD);
    for (std::size_t i = 0; i < t->count; ++i, w = w->GetWindow(GW_HWNDNEXT)) {
        ASSERT_NE(w, nullptr) << i;
        const Resources::DialogControl& c = t->controls[i];
        EXPECT_EQ(w->GetDlgCtrlID(), c.id) << i;
        RECT r;
        w->GetWindowRect(&r);
        dialog.ScreenToClient(&r);
        EXPECT_EQ(r.left, c.x * units.cx / 4) << i;
        EXPECT_EQ(r.top, c.y * units.cy / 8) << i;
    }
    EXPECT_EQ(w, nullptr);
    // The data went into the controls, and the first tab stop has the focus.
    EXPECT_EQ(dialog.GetDlgItemText(1312), "640");
    EXPECT_EQ(dialog.GetDefID(), IDOK);
    dialog.DestroyWindow();
}

TEST_F(DialogTest, ARefusedNumberKeepsTheDialogOpenUntilItIsMended) {
    SizeDialog dialog;
    CWnd* width = nullptr;
    Script({
        [&] {
            width = dialog.GetDlgItem(1312);
            width->SetFocus();
            width->SendMessage(EM_SETSEL, 0, -1);
            InputSim::TypeText(width, "abc");
        },
        [&] { InputSim::PressKey(&dialog, VK_RETURN); },
        [&] {
            // Still open: the message was shown and the focus is back in
            // the field with its text selected.
            EXPECT_TRUE(dialog.IsWindowVisible());
            EXPECT_EQ(CWnd::GetFocus(), width);
            int start = -1, end = -1;
            const LRESULT sel = width->SendMessage(EM_GETSEL);
            start = LOWORD(sel);
            end = HIWORD(sel);
            EXPECT_EQ(end - start, 3);
            InputSim::TypeText(width, "5");
            dialog.GetDlgItem(IDOK)->SendMessage(BM_CLICK);
        },
        [&] {
            EXPECT_TRUE(dialog.IsWindowVisible()) << "5 is below the range";
            width->SendMessage(EM_SETSEL, 0, -1);
            InputSim::TypeText(width, "800");
            InputSim::Click(dialog.GetDlgItem(IDOK), CPoint(3, 3));
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.width, 800);
    const std::vector<std::string> expected = {
        LoadResString(AFX_IDP_PARSE_INT), FormatResString(AFX_IDP_PARSE_INT_RANGE, {12, 32767})};
    EXPECT_EQ(boxes, expected);
}

TEST_F(DialogTest, CancelAndEscapeCloseWithoutTakingTheValues) {
    struct Row {
        const char* name;
        std::function<void(SizeDialog&)> close;
    };
    const Row rows[] = {
        {"Escape", [](SizeDialog& d) { InputSim::PressKey(d.GetDlgItem(1312), VK_ESCAPE); }},
        {"Cancel button", [](SizeDialog& d) { d.GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK); }},
        {"close box", [](SizeDialog& d) { d.SendMessage(WM_CLOSE); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SizeDialog dialog;
        Script({
            [&] {
                CWnd* width = dialog.GetDlgItem(1312);
                width->SetFocus();
                width->SendMessage(EM_SETSEL, 0, -1);
                InputSim::TypeText(width, "not a number");
            },
            [&] { row.close(dialog); },
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(dialog.width, 640);
    }
    EXPECT_TRUE(boxes.empty());
}

// The window the user typed in before a dialog opened has the keyboard
// again when the dialog closes, however it closed.
TEST_F(DialogTest, TheFocusGoesBackToTheWindowItCameFrom) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, kCustomWindowClass, "Owner", WS_OVERLAPPED, CRect(0, 0, 300, 200),
                               nullptr, 0));
    owner.ShowWindow(SW_SHOW);
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 200, 30), &owner, 5));
    const struct {
        const char* name;
        std::function<void(SizeDialog&)> close;
    } rows[] = {
        {"Enter", [](SizeDialog& d) { InputSim::PressKey(d.GetDlgItem(1312), VK_RETURN); }},
        {"Escape", [](SizeDialog& d) { InputSim::PressKey(d.GetDlgItem(1312), VK_ESCAPE); }},
        {"close box", [](SizeDialog& d) { d.SendMessage(WM_CLOSE); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        edit.SetFocus();
        WinApp::PumpUntilIdle();
        ASSERT_EQ(CWnd::GetFocus(), &edit);
        SizeDialog dialog;
        dialog.m_pParentWnd = &owner;
        bool focusInDialog = false;
        Script({[&] {
            focusInDialog = CWnd::GetFocus() != nullptr && dialog.IsChild(CWnd::GetFocus());
            row.close(dialog);
        }});
        dialog.DoModal();
        EXPECT_TRUE(focusInDialog);
        EXPECT_EQ(CWnd::GetFocus(), &edit);
    }
    owner.DestroyWindow();
}

// An edit that wants every key, as a tree's label edit does.
class AllKeysEdit : public CWnd {
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
        if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) ++keys;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int keys = 0;
};

TEST_F(DialogTest, AControlThatWantsAllKeysKeepsEnterAndEscape) {
    SizeDialog dialog;
    AllKeysEdit edit;
    Script({
        [&] {
            ASSERT_TRUE(edit.SubclassDlgItem(1313, &dialog));
            edit.SetFocus();
            InputSim::PressKey(&edit, VK_RETURN);
            InputSim::PressKey(&edit, VK_ESCAPE);
        },
        [&] {
            EXPECT_TRUE(dialog.IsWindowVisible());
            EXPECT_EQ(edit.keys, 2);
            edit.UnsubclassWindow();
            dialog.GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK);
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, EndDialogDuringInitialisationEndsAtOnce) {
    SizeDialog dialog;
    dialog.onInit = [](SizeDialog& d) { d.EndDialog(77); };
    EXPECT_EQ(dialog.DoModal(), 77);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(DialogTest, AQuitWhileNoLoopRunsEndsTheNextRunNotTheNextDialog) {
    // A main window closed while nothing runs the program's loop (a test, a
    // start that ends early) asks for a quit.
    PostQuitMessage(3);
    WinApp::PumpUntilIdle();
    SizeDialog dialog;
    Script({[&] { dialog.GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "the dialog ran until its Cancel";
    EXPECT_EQ(WinApp::Run(), 3) << "the program's loop takes the quit";
}

TEST_F(DialogTest, AQuitDuringADialogBeforeTheProgramsLoopEndsTheDialogAndTheNextRun) {
    // A program that shows a box while it starts (before its loop runs)
    // and meanwhile is told to end, by a client's Quit served in the box's
    // loop: the box goes, and the program's loop, once it starts, ends at
    // once instead of waiting for ever with no window.
    SizeDialog dialog;
    Script({[&] { PostQuitMessage(4); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "the dialog ended, declined, with the quit";
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    // A later quit, in case the first one was lost: the loop then ends with
    // it instead of never.
    WinApp::PostTask([] { WinApp::Quit(99); });
    const int first = WinApp::Run();
    EXPECT_EQ(first, 4) << "the program's loop takes the quit it was told during the dialog";
    if (first == 4) {
        // The later quit, taken while no loop runs, is the next Run's.
        WinApp::PumpUntilIdle();
        EXPECT_EQ(WinApp::Run(), 99);
    }
}

TEST_F(DialogTest, AnEndMeantForAnEarlierWindowDoesNotEndANewDialog) {
    SizeDialog dialog;
    // An end asked for this address while no dialog of it ran.
    WinApp::EndModalLoop(&dialog, 55);
    Script({[&] { dialog.GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, AMissingTemplateFailsTheDialog) {
    CDialog dialog(424242);
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_FALSE(dialog.Create(424242));
}

// A frame that translates its shortcuts as a main window does, for every
// key that comes up its chain.
class ShortcutFrame : public CWnd {
  public:
    ShortcutFrame() {
        const ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'A', 700}, {FVIRTKEY, VK_DELETE, 701}};
        table = CreateAcceleratorTable(keys, 2);
    }
    ~ShortcutFrame() override { DestroyAcceleratorTable(table); }
    bool PreTranslateMessage(MSG* msg) override { return TranslateAccelerator(m_hWnd, table, msg); }
    bool OnCommand(WPARAM wParam, LPARAM) override {
        commands.push_back(LOWORD(wParam));
        return true;
    }
    HACCEL table = nullptr;
    std::vector<UINT> commands;
};

// Keys typed in a dialog are the dialog's: its owner's shortcuts never see
// them (Ctrl+A selects the edit's text, Delete deletes it), and a table
// the owner translates for another window refuses them too. A window the
// frame owns that is no dialog (a floating bar) passes its keys on.
TEST_F(DialogTest, KeysInADialogNeverReachItsOwnersShortcuts) {
    ShortcutFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Frame", WS_OVERLAPPED, CRect(0, 0, 400, 300),
                               nullptr, 0));
    frame.ShowWindow(SW_SHOW);
    struct Row {
        const char* name;
        bool modal;
    };
    for (const Row row : {Row{"a modal dialog", true}, Row{"a modeless dialog", false}}) {
        SCOPED_TRACE(row.name);
        frame.commands.clear();
        SizeDialog dialog;
        dialog.m_pParentWnd = &frame;
        std::string selected;
        std::string left;
        bool bypass = false;
        const auto type = [&] {
            CWnd* edit = dialog.GetDlgItem(1312);
            ASSERT_NE(edit, nullptr);
            edit->SetFocus();
            edit->SetWindowText("1234");
            InputSim::PressKey(edit, 'A', InputSim::kControl);
            const auto range = static_cast<std::uintptr_t>(edit->SendMessage(EM_GETSEL));
            selected = std::to_string(LOWORD(range)) + "-" + std::to_string(HIWORD(range));
            InputSim::PressKey(edit, VK_DELETE);
            left = edit->GetWindowText();
            // The owner's table asked directly for the dialog's key.
            MSG msg{edit->m_hWnd, WM_KEYDOWN, VK_DELETE, 1, {}};
            bypass = TranslateAccelerator(frame.m_hWnd, frame.table, &msg);
        };
        if (row.modal) {
            Script({type, [&dialog] { dialog.EndDialog(IDCANCEL); }});
            dialog.DoModal();
        } else {
            ASSERT_TRUE(dialog.Create(kOptions, &frame));
            type();
            dialog.DestroyWindow();
        }
        EXPECT_EQ(selected, "0-4") << "Ctrl+A selected the edit's text";
        EXPECT_EQ(left, "") << "Delete deleted it";
        EXPECT_FALSE(bypass);
        EXPECT_TRUE(frame.commands.empty());
    }

    // A floating bar: an owned window that is no dialog.
    CWnd bar;
    ASSERT_TRUE(
        bar.CreateEx(0, kCustomWindowClass, "Bar", WS_OVERLAPPED, CRect(0, 0, 100, 50), &frame, 0));
    frame.commands.clear();
    InputSim::PressKey(&bar, 'A', InputSim::kControl);
    EXPECT_EQ(frame.commands, std::vector<UINT>{700});
    bar.DestroyWindow();
    frame.DestroyWindow();
}

// A dialog opens whole on the screen: in the middle of its owner when the
// owner's middle allows it, else pushed from the edge the owner crosses
// onto the screen; a dialog without a parent belongs to the program's main
// window.
TEST_F(DialogTest, ADialogOpensInTheMiddleOfItsOwnerAndWholeOnTheScreen) {
    const std::vector<CRect> screens = GetScreenRects();
    ASSERT_FALSE(screens.empty());
    const CRect screen = screens.front();
    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Main", WS_OVERLAPPED, CRect(0, 0, 400, 300),
                               nullptr, 0));
    frame.ShowWindow(SW_SHOW);
    WinApp::SetMainWindow(frame.m_hWnd);
    struct Row {
        const char* name;
        CPoint ownerAt;
        bool parent;  // else the dialog has none and takes the main window
        int edgeX;    // -1 left edge, 1 right edge, 0 centred
        int edgeY;
    };
    const Row rows[] = {
        {"owner on the screen", CPoint(screen.left + 30, screen.top + 40), true, 0, 0},
        {"no parent: the main window", CPoint(screen.left + 30, screen.top + 40), false, 0, 0},
        {"owner across the right and bottom edges", CPoint(screen.right - 100, screen.bottom - 60),
         true, 1, 1},
        {"owner across the left and top edges", CPoint(screen.left - 350, screen.top - 270), true,
         -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frame.MoveWindow(row.ownerAt.x, row.ownerAt.y, 400, 300);
        WinApp::PumpUntilIdle();
        CRect owner;
        frame.GetWindowFrameRect(&owner);
        SizeDialog dialog;
        if (row.parent) dialog.m_pParentWnd = &frame;
        CRect placed;
        CWnd* ownerSeen = nullptr;
        Script({[&] {
            dialog.GetWindowFrameRect(&placed);
            ownerSeen = dialog.GetOwner();
            dialog.EndDialog(IDCANCEL);
        }});
        dialog.DoModal();
        EXPECT_EQ(ownerSeen, &frame);
        EXPECT_GE(placed.left, screen.left);
        EXPECT_GE(placed.top, screen.top);
        EXPECT_LE(placed.right, screen.right);
        EXPECT_LE(placed.bottom, screen.bottom);
        const auto check = [](int edge, int low, int high, int at, int middle, int ownerMiddle) {
            if (edge < 0) EXPECT_EQ(low, at);
            if (edge > 0) EXPECT_EQ(high, at);
            if (edge == 0) EXPECT_LE(std::abs(middle - ownerMiddle), 1);
        };
        check(row.edgeX, placed.left, placed.right, row.edgeX < 0 ? screen.left : screen.right,
              placed.CenterPoint().x, owner.CenterPoint().x);
        check(row.edgeY, placed.top, placed.bottom, row.edgeY < 0 ? screen.top : screen.bottom,
              placed.CenterPoint().y, owner.CenterPoint().y);
    }
    WinApp::SetMainWindow(nullptr);
    frame.DestroyWindow();
}

// A font given to a static control (as a wizard page gives its heading a
// bold face) shows in what the control draws: its face, height, weight and
// slant; WM_GETFONT answers the font; a null font gives the control its
// own font back.
namespace heading_font {

const Resources::DialogControl kControls[] = {
    {"Static", "Welcome to the wizard", 2101, 7, 7, 200, 30, 0, 0},
    {"Static", "llllll", 2102, 7, 40, 200, 30, 0, 0},
    {"Static", "iiiiii", 2103, 7, 72, 200, 30, 0, 0},
    {"Static", "MMMMMM", 2104, 7, 104, 200, 30, 0, 0},
};
const Resources::DialogTemplate kTemplate{9101,      "Heading",           220, 140, 0,
                                          kControls, std::size(kControls)};

// The box and number of the dark pixels (the text's ink) of a control as
// the screen shows it.
struct Ink {
    CRect box;
    int pixels = 0;
    int leftOfTopRow = 0;     // the first ink column of the box's top row
    int leftOfBottomRow = 0;  // ... and of its bottom row
};

Ink InkOf(CWnd& control) {
    CSurface shown;
    Ink ink;
    if (!control.RenderToSurface(shown)) return ink;
    int l = shown.Width(), t = shown.Height(), r = -1, b = -1;
    auto dark = [&](int x, int y) {
        const COLORREF c = shown.GetPixel(x, y);
        return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 110;
    };
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x)
            if (dark(x, y)) {
                ++ink.pixels;
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
            }
    if (r < 0) return ink;
    ink.box = CRect(l, t, r + 1, b + 1);
    auto firstInk = [&](int y) {
        for (int x = 0; x < shown.Width(); ++x)
            if (dark(x, y)) return x;
        return -1;
    };
    ink.leftOfTopRow = firstInk(t + 1);
    ink.leftOfBottomRow = firstInk(b - 1);
    return ink;
}

LOGFONT Face(const char* face, int height, int weight, bool italic) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face);
    return lf;
}

}  // namespace heading_font

TEST_F(DialogTest, AFontGivenToAStaticShowsInItsText) {
    using namespace heading_font;
    CDialog dialog;
    ASSERT_TRUE(dialog.CreateIndirect(kTemplate, nullptr));
    dialog.ShowWindow(SW_SHOW);
    WinApp::PumpUntilIdle();
    CWnd* heading = dialog.GetDlgItem(2101);
    ASSERT_NE(heading, nullptr);
    const Ink plain = InkOf(*heading);
    ASSERT_GT(plain.pixels, 0);
    EXPECT_EQ(heading->SendMessage(WM_GETFONT), 0);

    CFont normal, bold, italic, mono;
    const LOGFONT normalFace = Face("Arial", -24, FW_NORMAL, false);
    const LOGFONT boldFace = Face("Arial", -24, FW_BOLD, false);
    const LOGFONT italicFace = Face("Arial", -24, FW_NORMAL, true);
    const LOGFONT monoFace = Face("Courier New", -24, FW_NORMAL, false);
    ASSERT_TRUE(normal.CreateFontIndirect(&normalFace));
    ASSERT_TRUE(bold.CreateFontIndirect(&boldFace));
    ASSERT_TRUE(italic.CreateFontIndirect(&italicFace));
    ASSERT_TRUE(mono.CreateFontIndirect(&monoFace));
    auto give = [](CWnd* control, CFont* font) {
        control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
        WinApp::PumpUntilIdle();
    };

    // Height: 24 pixels tall letters stand well above the dialog's font.
    give(heading, &normal);
    EXPECT_EQ(heading->SendMessage(WM_GETFONT), reinterpret_cast<LRESULT>(&normal));
    const Ink tall = InkOf(*heading);
    EXPECT_GE(tall.box.Height(), plain.box.Height() * 3 / 2);
    // Weight: the same letters in bold take more ink.
    give(heading, &bold);
    EXPECT_EQ(heading->SendMessage(WM_GETFONT), reinterpret_cast<LRESULT>(&bold));
    const Ink heavy = InkOf(*heading);
    EXPECT_GE(heavy.pixels, tall.pixels * 5 / 4);
    EXPECT_NEAR(heavy.box.Height(), tall.box.Height(), 2);
    // Slant: upright strokes start in one column from bottom to top; in
    // italic the top of a stroke leans right.
    CWnd* strokes = dialog.GetDlgItem(2102);
    give(strokes, &normal);
    const Ink upright = InkOf(*strokes);
    EXPECT_NEAR(upright.leftOfTopRow, upright.leftOfBottomRow, 1);
    give(strokes, &italic);
    const Ink leaning = InkOf(*strokes);
    EXPECT_GE(leaning.leftOfTopRow - leaning.leftOfBottomRow, 3);
    // Face: in a monospaced face a row of narrow letters is about as long as
    // a row of wide ones; in a proportional face it is far shorter.
    CWnd* narrow = dialog.GetDlgItem(2103);
    CWnd* wide = dialog.GetDlgItem(2104);
    give(narrow, &normal);
    give(wide, &normal);
    const int proportionalGap = InkOf(*wide).box.Width() - InkOf(*narrow).box.Width();
    give(narrow, &mono);
    give(wide, &mono);
    const int monoGap = InkOf(*wide).box.Width() - InkOf(*narrow).box.Width();
    EXPECT_GT(proportionalGap, monoGap + 40);

    // No font: the control's own again.
    give(heading, nullptr);
    EXPECT_EQ(heading->SendMessage(WM_GETFONT), 0);
    const Ink back = InkOf(*heading);
    EXPECT_EQ(back.box, plain.box);
    EXPECT_EQ(back.pixels, plain.pixels);
    dialog.DestroyWindow();
}

TEST(NumberText, OnlyOneFiniteNumberWithBlanksAroundIt) {
    struct Row {
        const char* text;
        bool valid;
        double value;
    };
    const Row rows[] = {
        {"1e3", true, 1000},  {" 2 ", true, 2},  {"-0.5", true, -0.5}, {"+7", true, 7},
        {"5 mm", false, 0},   {"1,5", false, 0}, {"inf", false, 0},    {"nan", false, 0},
        {"", false, 0},       {"   ", false, 0}, {"1e999", false, 0},  {"0x10", false, 0},
        {"1e39", true, 1e39}, {".5", true, 0.5},
    };
    // The user's locale must not change how numbers read.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        double value = -1;
        EXPECT_EQ(ParseDoubleText(row.text, value), row.valid);
        if (row.valid) {
            EXPECT_DOUBLE_EQ(value, row.value);
        }
    }
    long long i = 0;
    EXPECT_TRUE(ParseIntText(" 42 ", i));
    EXPECT_EQ(i, 42);
    EXPECT_FALSE(ParseIntText("4.2", i));
    EXPECT_FALSE(ParseIntText("99999999999999999999", i));
    std::setlocale(LC_NUMERIC, previous != nullptr ? "C" : "C");
}

}  // namespace

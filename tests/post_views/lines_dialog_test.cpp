// The contour-by-coordinates dialog worked as a user works it: points and
// arc angles typed, Add (Enter) pressed, Undo, Close; the pieces it asks
// the contour for, the angle box's reading, and the question when only a
// start point was set.

#include "post/views/lines_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/picture_settings.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"

namespace {

using namespace ShowSpace;
using L = LinesDialog;

using post_views_test::kPi;

// One accepted AddPiece call as the contour stored it: the end points are those after snapping,
// while sweep is kept exactly as it was passed in, in radians.
struct Piece {
    FloatPoint from, to;
    double sweep;
};

// A contour of pieces in a list; a piece that ends where the first began
// closes it. Snapping moves points onto the whole-number grid.
class FakeContour : public ContourPointTarget {
  public:
    // With no pieces the out parameter is left untouched, so a caller has to look at the return
    // value before it reads the point.
    bool GetLastPoint(FloatPoint& point) const override {
        if (pieces.empty()) return false;
        point = pieces.back().to;
        return true;
    }
    FloatPoint Snap(FloatPoint p) const override {
        return snap ? FloatPoint{std::round(p.x), std::round(p.y)} : p;
    }
    // The start argument counts for the first piece alone; later pieces begin where the previous
    // one ended, so the chain has no gaps. Both ends are snapped before the length test: with snap
    // on, a piece from (0, 0) to (0.4, 0.3) rounds to (0, 0), is refused and leaves the list
    // unchanged.
    bool AddPiece(FloatPoint start, FloatPoint to, double sweep, bool& closed) override {
        const FloatPoint from = pieces.empty() ? Snap(start) : pieces.back().to;
        to = Snap(to);
        closed = false;
        if (from.x == to.x && from.y == to.y) return false;
        pieces.push_back({from, to, sweep});
        const FloatPoint first = pieces.front().from;
        // Coordinates are compared exactly, with no tolerance, against the start of the first
        // piece as it was stored after snapping.
        closed = pieces.size() > 1 && to.x == first.x && to.y == first.y;
        return true;
    }
    // The counter goes up even when the list is empty, so undos tells how often the dialog asked,
    // not how many pieces went away.
    void UndoStep() override {
        if (!pieces.empty()) pieces.pop_back();
        ++undos;
    }
    // Just the request is counted. The pieces keep their order and direction, so a test can check
    // that the button reached the contour but not what it did to the geometry.
    void Reverse() override { ++reversals; }

    std::vector<Piece> pieces;
    bool snap = false;
    int undos = 0;
    int reversals = 0;
};

class LinesDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        // The arc angle is held by FieldView for the whole program, not by a dialog. Resetting it
        // before and after each test keeps, for example, the -90 left by one test out of the next
        // one's angle box.
        ShowSpace::FieldView::SetContourArcAngleDegrees(0.0);
    }
    void TearDown() override {
        // Messages still queued are handled here, before the next test sets up its own windows and
        // focus.
        WinApp::PumpUntilIdle();
        ShowSpace::FieldView::SetContourArcAngleDegrees(0.0);
    }

    // The dialog that holds the focus (the window with OK and Cancel; a
    // dialog's parent may be a view).
    static CWnd* Dialog() {
        CWnd* w = CWnd::GetFocus();
        // The walk goes from the focused window up through its parents and ends with null when
        // none of them has both buttons. Open() relies on that null; Item() does not test for it,
        // so it may be used only while a dialog holds the focus.
        while (w != nullptr &&
               (w->GetDlgItem(IDOK) == nullptr || w->GetDlgItem(IDCANCEL) == nullptr))
            w = w->GetParent();
        return w;
    }
    static CWnd* Item(int id) { return Dialog()->GetDlgItem(id); }
    // Selecting the whole text first makes the typed characters replace the old number instead of
    // being added to it.
    static void Type(int id, const std::string& text) {
        CWnd* edit = Item(id);
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(edit, text);
    }
    // The box is emptied through its window text here, not by a selection as in Type(), so the
    // characters go into an empty box.
    static void TypeAngle(const std::string& text) {
        CWnd* box = Item(L::kAngleBoxId);
        box->SetFocus();
        box->SetWindowText("");
        InputSim::TypeText(box, text);
    }
    // The click goes to the middle of the control in its own client coordinates, so the dialog
    // gets a mouse press and not a direct call of its handler.
    static void Press(int id) {
        CWnd* item = Item(id);
        CRect r;
        item->GetClientRect(&r);
        InputSim::Click(item, r.CenterPoint());
    }
    // Keys go to whatever window has the focus, as from a real keyboard. After Type() that is the
    // edit just filled.
    static void PressEnter() { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }
    static void PressEscape() { InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE); }
    static bool Open() { return Dialog() != nullptr && Dialog()->IsWindowVisible(); }

    std::vector<std::string> boxes;
    int answer = kIdYes;
    // No real message box opens: the text is recorded and the current answer returned, so a step
    // can set the answer just before the key that raises the question. The lambda reaches boxes
    // and answer through this; both are declared above it and so are destroyed after it.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return answer;
    }};
};

// Three Enters give two pieces, because the first one merely sets the start point (1, 2). The next
// two add (1, 2) to (4, 2) with 90 degrees and (4, 2) to (4, 6) with -450 degrees.
TEST_F(LinesDialogTest, EachAddExtendsTheContourWithTheArcAngle) {
    FakeContour contour;
    L dialog(contour, CoordinateContext{0, false, 1});
    std::string okBefore, okAfter, unit;
    std::vector<std::string> captions;
    // The steps are handed over before DoModal and run inside its message loop. The locals they
    // capture by reference must therefore live until DoModal returns.
    test_support::ModalScript::Run({
        [&] {
            // The caption has to be read before Enter, since setting the start point changes it
            // from Start to Add.
            okBefore = Item(IDOK)->GetWindowText();
            unit = Item(L::kFirstUnitId)->GetWindowText();
            for (int id : {L::kFirstCaptionId, L::kSecondCaptionId})
                captions.push_back(Item(id)->GetWindowText());
            Type(L::kFirstId, "1");
            Type(L::kSecondId, "2");
            PressEnter();
        },
        [&] {
            okAfter = Item(IDOK)->GetWindowText();
            Type(L::kFirstId, "4");
            Type(L::kSecondId, "2");
            TypeAngle("90");
            PressEnter();
        },
        [&] {
            Type(L::kFirstId, "4");
            Type(L::kSecondId, "6");
            TypeAngle("-450");
            PressEnter();
        },
        [&] { PressEscape(); },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(okBefore, "&Start");
    EXPECT_EQ(okAfter, "&Add");
    EXPECT_EQ(unit, "(mm)");
    EXPECT_EQ(captions, (std::vector<std::string>{"&x:", "&y:"}));
    ASSERT_EQ(contour.pieces.size(), 2u);
    EXPECT_FLOAT_EQ(contour.pieces[0].from.x, 1.0f);
    EXPECT_FLOAT_EQ(contour.pieces[0].from.y, 2.0f);
    EXPECT_FLOAT_EQ(contour.pieces[0].to.x, 4.0f);
    EXPECT_NEAR(contour.pieces[0].sweep, kPi / 2, 1e-12);
    EXPECT_FLOAT_EQ(contour.pieces[1].to.y, 6.0f);
    EXPECT_NEAR(contour.pieces[1].sweep, -kPi / 2, 1e-12);  // -450 degrees is -90
    // Pieces are counted here, not presses of Enter: the press that set the start point is left
    // out.
    EXPECT_EQ(dialog.AddedCount(), 2);
    // The arc angle stays for the program's angle boxes.
    EXPECT_DOUBLE_EQ(ShowSpace::FieldView::GetContourArcAngleDegrees(), -90.0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LinesDialogTest, TheAngleBoxTakesANumberAndAtMostTheDegreeSign) {
    struct Row {
        const char* name;
        const char* text;
        bool accepted;
        double angle;
    };
    // The bytes C2 B0 are the degree sign in UTF-8. The angle of a refused row is not compared
    // with the dialog's.
    const Row rows[] = {
        {"plain", "45", true, 45.0},
        {"degree sign", "45\xC2\xB0", true, 45.0},
        {"beyond a turn", "-450", true, -90.0},
        {"a letter after", "45x", false, 0.0},
        {"not a number", "abc", false, 0.0},
        {"sign only", "-", false, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        // Answering No lets Escape end the dialog should it ask about a lone start point. With Yes
        // it would stay open after the last step of the script.
        answer = kIdNo;
        // An accepted row leaves its angle behind for the program, so without this reset the
        // refused rows would find -90 from the row before them and not the 0 they check.
        ShowSpace::FieldView::SetContourArcAngleDegrees(0.0);
        FakeContour contour;
        L dialog(contour, CoordinateContext{});
        bool openAfterOk = false;
        test_support::ModalScript::Run({
            [&] {
                TypeAngle(row.text);
                Press(IDOK);
            },
            [&] {
                openAfterOk = Open();
                // In an accepted row OK has already set the start point at (0, 0), so typing 3 and
                // pressing Enter makes the single piece from (0, 0) to (3, 0) that carries the
                // angle.
                if (row.accepted) {
                    Type(L::kFirstId, "3");
                    PressEnter();
                }
            },
            [&] { PressEscape(); },
        });
        dialog.DoModal();
        EXPECT_TRUE(openAfterOk);
        if (row.accepted) {
            EXPECT_DOUBLE_EQ(dialog.GetArcAngle(), row.angle);
            ASSERT_EQ(contour.pieces.size(), 1u);
            EXPECT_NEAR(contour.pieces[0].sweep, row.angle * kPi / 180.0, 1e-12);
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_TRUE(contour.pieces.empty());
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.front(), LoadResString(kMsgNotANumber));
            // A refused angle is not kept for the program.
            EXPECT_DOUBLE_EQ(ShowSpace::FieldView::GetContourArcAngleDegrees(), 0.0);
        }
    }
}

// The path is (0, 0), (2, 0), (2, 2) and back to (0, 0). The third piece ends on the first start
// point, AddPiece reports closed, and DoModal returns IDCANCEL just as it does after Escape.
TEST_F(LinesDialogTest, APieceThatClosesTheContourEndsTheDialog) {
    FakeContour contour;
    L dialog(contour, CoordinateContext{});
    bool openBeforeClosing = false;
    test_support::ModalScript::Run({
        [&] { PressEnter(); },  // start at (0, 0)
        [&] {
            Type(L::kFirstId, "2");
            PressEnter();
        },
        [&] {
            Type(L::kSecondId, "2");
            PressEnter();
        },
        [&] {
            openBeforeClosing = Open();
            Type(L::kFirstId, "0");
            Type(L::kSecondId, "0");
            PressEnter();
        },
        // Only reached when the dialog stayed open.
        [&] {
            if (Open()) PressEscape();
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(openBeforeClosing);
    ASSERT_EQ(contour.pieces.size(), 3u);
    EXPECT_FLOAT_EQ(contour.pieces[2].to.x, 0.0f);
    EXPECT_FLOAT_EQ(contour.pieces[2].to.y, 0.0f);
    EXPECT_TRUE(boxes.empty());
}

// One Enter sets the start point (5, 0) and adds no piece. Each Escape then raises the question:
// Yes keeps the dialog open, No discards the point and lets it close.
TEST_F(LinesDialogTest, ClosingWithOnlyAStartPointAsks) {
    FakeContour contour;
    L dialog(contour, CoordinateContext{});
    bool openAfterYes = false;
    test_support::ModalScript::Run({
        [&] {
            Type(L::kFirstId, "5");
            PressEnter();
        },
        [&] {
            // The answer must be in place before the key is pressed, because the presenter reads
            // it while the question is being asked.
            answer = kIdYes;  // keep adding
            PressEscape();
        },
        [&] {
            openAfterYes = Open();
            answer = kIdNo;  // drop the start point
            PressEscape();
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(openAfterYes);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], LoadResString(L::kIdsKeepStartPoint));
    EXPECT_FALSE(dialog.HasStartPoint());
    EXPECT_TRUE(contour.pieces.empty());
}

TEST_F(LinesDialogTest, UndoTakesTheLastPieceBackAndShowsTheNewEnd) {
    FakeContour contour;
    // The contour is filled before the dialog is built, so the edits open on its last point, (1,
    // 3). Undo removes the second piece, the end falls back to (1, 0), and the y edit goes from 3
    // to 0.
    contour.pieces = {{{0, 0}, {1, 0}, 0.0}, {{1, 0}, {1, 3}, 0.0}};
    L dialog(contour, CoordinateContext{});
    std::string xBefore, yBefore, yAfter;
    test_support::ModalScript::Run({
        [&] {
            xBefore = Item(L::kFirstId)->GetWindowText();
            yBefore = Item(L::kSecondId)->GetWindowText();
            Press(L::kUndoId);
        },
        [&] {
            yAfter = Item(L::kSecondId)->GetWindowText();
            Press(L::kReverseId);
        },
        [&] { PressEscape(); },
    });
    dialog.DoModal();
    EXPECT_EQ(xBefore, "1");
    EXPECT_EQ(yBefore, "3");
    EXPECT_EQ(yAfter, "0");
    EXPECT_EQ(contour.undos, 1);
    EXPECT_EQ(contour.reversals, 1);
    EXPECT_EQ(contour.pieces.size(), 1u);
}

// The true in the context selects polar entry. Radius 2 at 0 degrees is the start (2, 0), and
// radius 2 at 90 degrees is (0, 2). The cosine of 90 degrees is not exactly zero in floating
// point, hence the tolerance.
TEST_F(LinesDialogTest, PolarEntryTakesRadiusAndDegrees) {
    FakeContour contour;
    L dialog(contour, CoordinateContext{0, true, 0});
    std::string angleUnit;
    test_support::ModalScript::Run({
        [&] {
            angleUnit = Item(L::kSecondUnitId)->GetWindowText();
            Type(L::kFirstId, "2");
            Type(L::kSecondId, "0");
            PressEnter();
        },
        [&] {
            Type(L::kFirstId, "2");
            Type(L::kSecondId, "90");
            PressEnter();
        },
        [&] { PressEscape(); },
    });
    dialog.DoModal();
    EXPECT_EQ(angleUnit, "(" + LoadResString(810) + ")");
    ASSERT_EQ(contour.pieces.size(), 1u);
    EXPECT_NEAR(contour.pieces[0].from.x, 2.0, 1e-6);
    EXPECT_NEAR(contour.pieces[0].to.x, 0.0, 1e-6);
    EXPECT_NEAR(contour.pieces[0].to.y, 2.0, 1e-6);
}

}  // namespace

// ---------------------------------------------------------------------------
// The dialog on a field window of the solved coaxial example.

namespace {

using post_views_test::MainFrame;

class LinesOnAViewTest : public LinesDialogTest {
  protected:
    // The local static solves the example on first use and keeps it for later tests, so a change
    // made to this document would be seen by the tests that follow.
    static post_test::SolvedExample& Coax() {
        static post_test::SolvedExample coax("coaxial");
        return coax;
    }
    // The base class goes first because it sets up the offscreen platform the windows need. The
    // main frame must exist before the field window that takes it as parent, and the queue is
    // drained before the current view is fetched.
    void SetUp() override {
        LinesDialogTest::SetUp();
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 900, 700);
        main.ShowWindow(SW_SHOW);
        ASSERT_TRUE(Coax().Ok()) << Coax().Error();
        frame = CreateFieldWindow(&Coax().Doc(), &main);
        ASSERT_NE(frame, nullptr);
        frame->InitialUpdateFrame(&Coax().Doc(), true);
        frame->MoveWindow(0, 0, 700, 560);
        WinApp::PumpUntilIdle();
        view = frame->GetCurrentView();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the frame may still be
        // null or without a window. It is destroyed before the main frame, its parent.
        if (frame != nullptr && frame->m_hWnd != nullptr) frame->DestroyWindow();
        main.DestroyWindow();
        LinesDialogTest::TearDown();
    }

    MainFrame main;
    FieldFrame* frame = nullptr;
    FieldView* view = nullptr;
};

TEST_F(LinesOnAViewTest, PointsTypedBecomeTheViewsContour) {
    // A quarter circle of radius 15 mm about the axis, between the
    // conductors (display units).
    const double r = 0.015 * Coax().Doc().GetUnitsPerMetre();
    // to_string writes six decimals, so the typed radius can differ slightly from r; the checks
    // below allow a ten-thousandth of r. At 1000 units per metre the text would be 15.000000.
    const std::string rText = std::to_string(r);
    test_support::ModalScript::Run({
        [&] {
            Type(L::kFirstId, rText);
            Type(L::kSecondId, "0");
            PressEnter();
        },
        [&] {
            Type(L::kFirstId, "0");
            Type(L::kSecondId, rText);
            TypeAngle("90");
            PressEnter();
        },
        [&] { PressEscape(); },
    });
    // The result is true although the dialog is left with Escape: pieces enter the contour at each
    // Add, not when the dialog closes.
    EXPECT_TRUE(RunLinesDialog(*view));
    const CContour& contour = view->GetContour();
    ASSERT_EQ(contour.BranchCount(), 1);
    const CBranch* branch = contour.GetFirstBranch();
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->PartCount(), 1);
    const CLinePart* part = branch->GetLastPart();
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->IsArc());
    EXPECT_NEAR(part->start.x, r, 1e-4 * r);
    EXPECT_NEAR(part->start.y, 0.0, 1e-4 * r);
    EXPECT_NEAR(part->end.x, 0.0, 1e-4 * r);
    EXPECT_NEAR(part->end.y, r, 1e-4 * r);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace

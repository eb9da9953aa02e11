// The results list of TGD's views, drawn and pointed at as the user sees
// it: the cells each analysis kind colours (read back from the rendered
// list), the rows' tips of a serial analysis, and the header's column tips,
// which follow the columns when the user drags a divider.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/my_list_ctrl.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_kind_views.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/app/tgd_windows_app.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/header_ctrl.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

// What a results cell shows in colour: pixels of red text, of blue text,
// and of the variation columns' shade.
struct TgdResultsInk {
    // One pixel is enough to count a cell as coloured; the tests ask only whether a count is above
    // zero.
    int red = 0;
    int blue = 0;
    int shade = 0;
};

// The tests fill the document by hand and never solve anything: Start, Fill, the flags and goals,
// UpdateView, then ShowResults. The view shows only what the document held at its last UpdateView,
// so later changes need another one.
class TgdResultsListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        InstallTgdResources();
        m_presenter = std::make_unique<ScopedMessageBoxPresenter>(
            [this](const std::string& text, unsigned style) {
                m_messages.push_back(text);
                // A test or TearDown can force one answer through m_answer; 0 leaves each box its
                // default.
                return m_answer != 0 ? m_answer : DefaultMessageBoxAnswer(style);
            });
        TgdProfile().DeleteProfileSection("History");
    }
    void TearDown() override {
        if (m_app) {
            if (CTgdMainFrame* frame = m_app->GetMainFrame();
                frame != nullptr && CWnd::IsWindow(frame->m_hWnd)) {
                // Closing may ask about the changed document. No lets the frame close without
                // saving the made-up results.
                m_answer = IDNO;
                frame->SendMessage(WM_CLOSE);
                WinApp::PumpUntilIdle();
                EXPECT_EQ(WinApp::Run(), 0);
            }
            m_app->ExitInstance();
            m_app.reset();
        }
        m_presenter.reset();
    }

    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. The document
    // lives only as long as the application.
    CTGDDoc& Start(const char* kindSwitch) {
        const char* args[] = {"TGD", kindSwitch};
        CTGDCommandLineInfo info;
        ParseCommandLine(2, args, info);
        m_app = std::make_unique<CTGDApp>();
        EXPECT_TRUE(m_app->InitInstance(info));
        WinApp::PumpUntilIdle();
        return *m_app->GetDocument();
    }

    CTGDView& View() { return *m_app->GetView(); }
    CMyListCtrl& Results() { return View().GetResultsList(); }

    // Shows the results page the way the user does: a click on its tab.
    void ShowResults() {
        CWnd* tabs = View().GetForm().GetDlgItem(CTGDView::kIdPages);
        CRect rect;
        tabs->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(CTGDView::kResultsPage),
                          reinterpret_cast<LPARAM>(&rect));
        InputSim::Click(tabs, rect.CenterPoint());
        WinApp::PumpUntilIdle();
    }

    // Values named `names`; one problem per row of `rows` (step, repetition,
    // then one result per value).
    static void Fill(CTGDDoc& doc, const std::vector<std::string>& names,
                     const std::vector<std::vector<double>>& rows) {
        // Values and problems are added to what the document already has, not put in its place.
        // The values' order sets the order of the results in every row.
        for (const std::string& name : names) {
            CLValDescr value;
            value.m_strName = name;
            doc.m_values.push_back(value);
        }
        for (const std::vector<double>& row : rows) {
            CLProblem problem(&doc);
            // Step and repetition travel as doubles to share one row with the results. The row {1,
            // 1, 3.5, 1.0, 4.0} is step 1, repetition 1, and three results.
            problem.m_nStep = static_cast<int>(row[0]);
            problem.m_nSubstep = static_cast<int>(row[1]);
            for (std::size_t v = 2; v < row.size(); ++v)
                problem.m_results.push_back(CLResult{0, row[v], kNoSecondValue});
            // Added only now, when its results are complete.
            AddProblem(doc, problem);
        }
    }

    // Renders the list as the user sees it and reads the colours of one
    // cell (a few pixels in from its edges, clear of the grid lines).
    TgdResultsInk Ink(int row, int column) {
        CMyListCtrl& list = Results();
        CSurface picture;
        EXPECT_TRUE(list.RenderToSurface(picture));
        CRect window;
        list.GetWindowRect(&window);
        // The left field carries the code of the wanted part, as the list view message for item
        // rectangles expects.
        CRect bounds{LVIR_BOUNDS, 0, 0, 0};
        EXPECT_TRUE(list.GetItemRect(row, &bounds, LVIR_BOUNDS));
        list.ClientToScreen(&bounds);
        CHeaderCtrl* header = list.GetHeaderCtrl();
        CRect item;
        // The row's rectangle spans all columns, so the cell's left and right come from the
        // header. Header and list have different client corners, which is why both rectangles are
        // turned into screen coordinates before they are combined.
        EXPECT_TRUE(header->GetItemRect(column, &item));
        header->ClientToScreen(&item);
        const CRect cell(item.left + 3, bounds.top + 2, item.right - 3, bounds.bottom - 2);
        TgdResultsInk ink;
        for (int y = cell.top; y < cell.bottom; ++y) {
            for (int x = cell.left; x < cell.right; ++x) {
                const COLORREF c = picture.GetPixel(x - window.left, y - window.top);
                const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
                // A tolerant test, because text edges are smoothed: full red (255, 0, 0) counts,
                // while a pale edge such as (255, 128, 128) and black text do not.
                if (r >= 180 && g <= 90 && b <= 90) ++ink.red;
                if (b >= 180 && r <= 90 && g <= 90) ++ink.blue;
                // The shade is a flat fill, so it is matched exactly. Its red part of 240 keeps it
                // from counting as blue text.
                if (c == RGB(240, 240, 255)) ++ink.shade;
            }
        }
        return ink;
    }

    std::unique_ptr<CTGDApp> m_app;
    std::unique_ptr<ScopedMessageBoxPresenter> m_presenter;
    std::vector<std::string> m_messages;
    int m_answer = 0;
};

enum class TgdInk { kNone, kRed, kBlue };

// Checks both colours every time: a cell expected red must also have no blue pixel, and one
// expected plain must have neither.
void ExpectTgdInk(const TgdResultsInk& ink, TgdInk expected) {
    EXPECT_EQ(ink.red > 0, expected == TgdInk::kRed) << "red pixels " << ink.red;
    EXPECT_EQ(ink.blue > 0, expected == TgdInk::kBlue) << "blue pixels " << ink.blue;
}

TEST_F(TgdResultsListTest, SerialExtremesOfShowMaxMinValuesAreRedAndBlue) {
    CTGDDoc& doc = Start("/TS");
    // "Charge" and "Equal" ask for their extremes, "Energy" does not.
    Fill(doc, {"Charge", "Energy", "Equal"},
         {{0, 0, 2.0, 5.0, 4.0}, {1, 1, 3.5, 1.0, 4.0}, {2, 1, 1.25, 9.0, 4.0}});
    // The flags can be set only after Fill, which creates the values.
    doc.m_values[0].m_bShowMaxMin = true;
    doc.m_values[2].m_bShowMaxMin = true;
    doc.UpdateView();
    ShowResults();
    ASSERT_EQ(Results().GetItemCount(), 3);
    // Column 0 is the step, so value v stands in column v + 1. Charge runs 2.0, 3.5, 1.25, which
    // makes row 1 the largest and row 2 the smallest. Where all results are equal, each is both
    // extremes and red wins.
    const struct {
        const char* name;
        int row;
        int column;
        TgdInk ink;
    } cells[] = {
        {"largest charge", 1, 1, TgdInk::kRed},
        {"smallest charge", 2, 1, TgdInk::kBlue},
        {"middle charge", 0, 1, TgdInk::kNone},
        {"largest energy, no flag", 2, 2, TgdInk::kNone},
        {"smallest energy, no flag", 1, 2, TgdInk::kNone},
        {"equal to both extremes", 0, 3, TgdInk::kRed},
        {"equal to both extremes, last row", 2, 3, TgdInk::kRed},
        {"the step column", 1, 0, TgdInk::kNone},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.name);
        ExpectTgdInk(Ink(cell.row, cell.column), cell.ink);
    }
}

TEST_F(TgdResultsListTest, OptimizationColoursEveryBestRunOnlyAfterARun) {
    CTGDDoc& doc = Start("/TO");
    Fill(doc, {"Flux", "Loss"},
         {{0, 0, 7.0, 3.0}, {1, 0, 6.0, 1.0}, {2, 0, 8.0, 2.0}, {3, 0, 6.5, 1.0}});
    // Loss becomes the goal. Without variations it stands in column 2, after the run column and
    // Flux.
    doc.m_values[1].m_nGoalType = kMinimize;
    // Before any run there is no best objective: nothing is coloured.
    doc.UpdateView();
    ShowResults();
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE("before a run, row " + std::to_string(row));
        ExpectTgdInk(Ink(row, 2), TgdInk::kNone);
    }
    // The best objective is set by hand in place of a run. For a maximised goal it is the negated
    // value: the largest Loss, 3.0 in row 0, matches -3.0. Minimising takes the value as it is, so
    // 1.0 matches rows 1 and 3.
    const struct {
        const char* name;
        int goalType;
        double best;
        std::vector<TgdInk> goalColumn;
    } runs[] = {
        // Both rows at the best objective show: ties all stand out.
        {"minimise", kMinimize, 1.0, {TgdInk::kNone, TgdInk::kBlue, TgdInk::kNone, TgdInk::kBlue}},
        {"maximise", kMaximize, -3.0, {TgdInk::kRed, TgdInk::kNone, TgdInk::kNone, TgdInk::kNone}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        doc.m_values[1].m_nGoalType = run.goalType;
        doc.m_dBestObjective = run.best;
        // Both cases use the same document, so the second also shows that the blue of rows 1 and 3
        // goes away once they are no longer best.
        doc.UpdateView();
        WinApp::PumpUntilIdle();
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            ExpectTgdInk(Ink(row, 2), run.goalColumn[static_cast<std::size_t>(row)]);
            // The value that is not the goal stays black.
            ExpectTgdInk(Ink(row, 1), TgdInk::kNone);
        }
    }
}

TEST_F(TgdResultsListTest, ToleranceShadesVariationsAndMarksRunsBeyondTheMaxDeviation) {
    CTGDDoc& doc = Start("/TT");
    // One variation adds one column after the run column, which moves the two values to columns 2
    // and 3.
    CLVariation variation;
    variation.m_nKind = 1;
    variation.m_nPropertyCode = 4;
    variation.m_dMaxOrTo = 10;
    variation.m_strShortName = "Change permittivity";
    variation.m_strDescription = "Change permittivity for Dielectric";
    doc.m_variations.push_back(variation);
    Fill(doc, {"Charge", "Energy"}, {{0, 0, 10.0, 5.0}, {1, 0, 10.4, 50.0}, {2, 0, 10.5, 5.0}});
    // The deviation is taken from the nominal run in row 0, and reaching the limit is enough: 10.5
    // - 10.0 = 0.5 is marked, 10.4 is only 0.4 away. These numbers were picked so that 0.5 comes
    // out exactly in binary.
    doc.m_values[0].m_dMaxDeviation = 0.5;  // reached by 10.5, not by 10.4
    // Zero switches the check off rather than allowing no deviation: row 1 is 45 away from the
    // nominal 5.0 and stays plain.
    doc.m_values[1].m_dMaxDeviation = 0;    // never red, however far it moves
    // Fill makes problems without variations, so each gets its copy here, before the view is
    // built.
    for (CLProblem& problem : doc.m_problems) problem.CopyVariations(doc.m_variations);
    doc.UpdateView();
    ShowResults();
    const struct {
        const char* name;
        int row;
        int column;
        TgdInk ink;
        bool shaded;
    } cells[] = {
        {"variation column", 1, 1, TgdInk::kNone, true},
        {"nominal run", 0, 2, TgdInk::kNone, false},
        {"inside the deviation", 1, 2, TgdInk::kNone, false},
        {"at the deviation", 2, 2, TgdInk::kRed, false},
        {"no max deviation", 1, 3, TgdInk::kNone, false},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.name);
        const TgdResultsInk ink = Ink(cell.row, cell.column);
        ExpectTgdInk(ink, cell.ink);
        EXPECT_EQ(ink.shade > 0, cell.shaded) << "shaded pixels " << ink.shade;
    }
}

TEST_F(TgdResultsListTest, SerialRowTipsNameTheStepAndItsRepetition) {
    CTGDDoc& doc = Start("/TS");
    // Step 2 appears with repetitions 1 and 3: a first repetition is not mentioned in the tip, a
    // later one adds its number of times.
    Fill(doc, {"Charge"}, {{0, 0, 1.0}, {1, 1, 1.1}, {2, 1, 1.2}, {2, 3, 1.3}});
    doc.UpdateView();
    ShowResults();
    const char* expected[] = {"Base problem", "After performing step 1", "After performing step 2",
                              "After performing step 2 3 times"};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(expected[row]);
        CRect bounds{LVIR_BOUNDS, 0, 0, 0};
        ASSERT_TRUE(Results().GetItemRect(row, &bounds, LVIR_BOUNDS));
        // The point lies 20 pixels from the list's left edge at the middle of the row, so the tip
        // asked for is the row's and not a header column's.
        EXPECT_EQ(InputSim::ShowToolTip(&Results(), CPoint(20, bounds.CenterPoint().y)),
                  expected[row]);
    }
}

TEST_F(TgdResultsListTest, HeaderTipsNameEachColumnAndFollowADraggedDivider) {
    CTGDDoc& doc = Start("/TO");
    CLVariation variation;
    variation.m_nKind = 1;
    variation.m_strShortName = "Change mu";
    variation.m_strDescription = "Change relative permeability for Core";
    doc.m_variations.push_back(variation);
    Fill(doc, {"Inductance"}, {{0, 0, 1.0}});
    doc.UpdateView();
    ShowResults();
    CMyListCtrl& list = Results();
    CHeaderCtrl* header = list.GetHeaderCtrl();
    ASSERT_NE(header, nullptr);
    // The run column, one variation and one value.
    ASSERT_EQ(header->GetItemCount(), 3);
    // Reads the column's rectangle on each call, so it points at the column's middle wherever a
    // drag has moved it.
    auto tipAt = [&](int column) {
        CRect item;
        header->GetItemRect(column, &item);
        return InputSim::ShowToolTip(header, item.CenterPoint());
    };
    EXPECT_EQ(tipAt(0), LoadResString(345));
    // The tip gives the full description, not the short name the variation also has.
    EXPECT_EQ(tipAt(1), "Change relative permeability for Core");
    EXPECT_EQ(tipAt(2), "Inductance");

    // The user drags column 0's divider 60 pixels right: the point that was
    // just inside column 1 now lies in column 0 and shows its tip.
    CRect first, second;
    header->GetItemRect(0, &first);
    header->GetItemRect(1, &second);
    // Kept fixed while the columns move. It lies 20 pixels past the divider, less than the 60 of
    // the drag: with column 0 ending at 80 the point is at 100, and the dragged divider ends near
    // 140, to the right of it.
    const CPoint insideSecond(second.left + 20, second.CenterPoint().y);
    EXPECT_EQ(InputSim::ShowToolTip(header, insideSecond), "Change relative permeability for Core");
    // The last pixel of column 0 is close enough to the divider for the header to take it as a
    // grab.
    const CPoint divider(first.right - 1, first.CenterPoint().y);
    InputSim::MouseDown(header, divider);
    InputSim::MouseMove(header, CPoint(divider.x + 30, divider.y), true);
    InputSim::MouseMove(header, CPoint(divider.x + 60, divider.y), true);
    InputSim::MouseUp(header, CPoint(divider.x + 60, divider.y));
    WinApp::PumpUntilIdle();
    // Anything above 20 pixels of growth puts the fixed point in column 0, so 30 is enough and the
    // exact end of the drag need not match.
    ASSERT_GT(list.GetColumnWidth(0), first.Width() + 30);
    EXPECT_EQ(InputSim::ShowToolTip(header, insideSecond), LoadResString(345));
    EXPECT_EQ(tipAt(1), "Change relative permeability for Core");
    // A width set through the list moves the tips too.
    list.SetColumnWidth(0, first.Width());
    WinApp::PumpUntilIdle();
    // With the old width back, the same point lies in column 1 again.
    EXPECT_EQ(InputSim::ShowToolTip(header, insideSecond), "Change relative permeability for Core");
    EXPECT_EQ(tipAt(2), "Inductance");
}

TEST_F(TgdResultsListTest, HeaderTipsGrowPastAHundredColumnsAndGoWithThem) {
    CTGDDoc& doc = Start("/TS");
    std::vector<std::string> names;
    // Starts with the step and repetition that Fill expects, before the results.
    std::vector<double> row = {0, 0};
    // The first column comes before the 130 values, which gives 131 columns, and column c shows
    // "Value c".
    for (int v = 0; v < 130; ++v) {
        names.push_back("Value " + std::to_string(v + 1));
        row.push_back(v);
    }
    Fill(doc, names, {row});
    doc.UpdateView();
    ShowResults();
    CMyListCtrl& list = Results();
    ASSERT_EQ(list.GetHeaderCtrl()->GetItemCount(), 131);
    EXPECT_EQ(list.GetColumnTipCount(), 131);
    EXPECT_EQ(list.GetColumnTip(0), LoadResString(345));
    EXPECT_EQ(list.GetColumnTip(101), "Value 101");
    EXPECT_EQ(list.GetColumnTip(130), "Value 130");
    // A column past the last one is refused and adds nothing.
    EXPECT_FALSE(list.SetColumnTip(131, "beyond"));
    EXPECT_FALSE(list.SetColumnTip(-1, "before"));
    EXPECT_EQ(list.GetColumnTipCount(), 131);
    // Rebuilding with fewer values drops the tips of the columns that went;
    // the first column keeps its own.
    doc.m_values.resize(2);
    doc.UpdateView();
    // The first column and the two values left. The problem still holds 130 results, so the
    // columns follow the values and not the results.
    EXPECT_EQ(list.GetColumnTipCount(), 3);
    EXPECT_EQ(list.GetColumnTip(0), LoadResString(345));
    EXPECT_EQ(list.GetColumnTip(2), "Value 2");
}

}  // namespace

#pragma once
// What the tests of the contour table, the XY plot and the grid export
// share: the solved coaxial capacitor in a field window of a main frame the
// test owns, a radial contour from r = 12 mm to r = 18 mm drawn on its
// field view, and the windows opened through the field view's commands.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/table_view.h"
#include "post/views/xy_plot_view.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"

namespace result_windows_test {

using namespace ShowSpace;

class ResultWindows : public ::testing::Test {
  protected:
    static post_test::SolvedExample& Coax() {
        static post_test::SolvedExample coax("coaxial");
        return coax;
    }

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(Coax().Ok()) << Coax().Error();
        doc = &Coax().Doc();
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 1100, 760);
        main.ShowWindow(SW_SHOW);
        frame = CreateFieldWindow(doc, &main);
        ASSERT_NE(frame, nullptr);
        frame->InitialUpdateFrame(doc, true);
        frame->MoveWindow(0, 0, 900, 600);
        WinApp::PumpUntilIdle();
        view = frame->GetCurrentView();
        ASSERT_NE(view, nullptr);
        k = doc->GetUnitsPerMetre();
        boxes.clear();
        answer = kIdOk;
        previousBoxes = SetMessageBoxPresenter([this](const std::string& text, unsigned) {
            boxes.push_back(text);
            return answer;
        });
    }
    void TearDown() override {
        SetMessageBoxPresenter(previousBoxes);
        if (frame != nullptr && CWnd::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        WinApp::PumpUntilIdle();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // A straight contour piece in metres.
    void AddPiece(double x0, double y0, double x1, double y1) {
        view->AddContourPiece(float(x0 * k), float(y0 * k), 0, nullptr, float(x1 * k),
                              float(y1 * k), 0, nullptr, 0.0);
        WinApp::PumpUntilIdle();
    }
    void AddRadialContour() { AddPiece(0.012, 0.0, 0.018, 0.0); }

    TableView* OpenTable() {
        view->SendMessage(WM_COMMAND, FieldCommand::kContourTable, 0);
        WinApp::PumpUntilIdle();
        return FindTable();
    }
    TableView* FindTable() const {
        for (CView* v : doc->GetViews())
            if (auto* table = dynamic_cast<TableView*>(v)) return table;
        return nullptr;
    }
    XYPlotView* OpenPlot() {
        view->SendMessage(WM_COMMAND, FieldCommand::kXYPlot, 0);
        WinApp::PumpUntilIdle();
        return FindPlot();
    }
    XYPlotView* FindPlot() const {
        for (CView* v : doc->GetViews())
            if (auto* plot = dynamic_cast<XYPlotView*>(v)) return plot;
        return nullptr;
    }
    int CountViews(bool tables) const {
        int n = 0;
        for (CView* v : doc->GetViews())
            n += tables ? dynamic_cast<TableView*>(v) != nullptr
                        : dynamic_cast<XYPlotView*>(v) != nullptr;
        return n;
    }

    // The modal dialog that holds the focus (the window with OK and Cancel,
    // or a wizard's sheet with its buttons), and its controls as a user
    // works them.
    static CWnd* Dialog() {
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr &&
               (w->GetDlgItem(IDCANCEL) == nullptr ||
                (w->GetDlgItem(IDOK) == nullptr && w->GetDlgItem(0x3024) == nullptr &&
                 w->GetDlgItem(0x3025) == nullptr)))
            w = w->GetParent();
        return w;
    }
    static CWnd* Item(int id) {
        CWnd* dialog = Dialog();
        return dialog != nullptr ? FindItem(dialog, id) : nullptr;
    }
    // A control anywhere below a window (a wizard's page is a child of its
    // sheet).
    static CWnd* FindItem(CWnd* parent, int id) {
        if (CWnd* direct = parent->GetDlgItem(id)) return direct;
        for (CWnd* child = parent->GetWindow(GW_CHILD); child != nullptr;
             child = child->GetWindow(GW_HWNDNEXT))
            if (CWnd* found = child->GetDlgItem(id)) return found;
        return nullptr;
    }
    static void Type(int id, const std::string& text) {
        CWnd* edit = Item(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        if (text.empty())
            InputSim::PressKey(edit, VK_DELETE);
        else
            InputSim::TypeText(edit, text);
    }
    // Clicks a button near its left edge: on a check box or radio button
    // that is its box, which a click always toggles.
    static void Press(int id) {
        CWnd* item = Item(id);
        ASSERT_NE(item, nullptr) << id;
        CRect r;
        item->GetClientRect(&r);
        InputSim::Click(item, CPoint(std::min<LONG>(6, r.Width() / 2), r.Height() / 2));
    }
    static void PressEnter() { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }
    static void PressEscape() { InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE); }

    static double Potential(double r) {
        using Examples::Setup::kCoaxA, Examples::Setup::kCoaxB, Examples::Setup::kCoaxU;
        return kCoaxU * std::log(kCoaxB / r) / std::log(kCoaxB / kCoaxA);
    }
    static double Field(double r) {
        using Examples::Setup::kCoaxA, Examples::Setup::kCoaxB, Examples::Setup::kCoaxU;
        return kCoaxU / (r * std::log(kCoaxB / kCoaxA));
    }

    post_views_test::MainFrame main;
    FieldFrame* frame = nullptr;
    FieldView* view = nullptr;
    ShowDoc* doc = nullptr;
    double k = 1.0;
    std::vector<std::string> boxes;
    int answer = kIdOk;
    MessageBoxPresenter previousBoxes;
};

}  // namespace result_windows_test

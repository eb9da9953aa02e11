// The label sheets of every problem kind and label list, opened through the
// data document's label editing as a user opens them: each opens with the
// focus on the field a user fills first, the first value of a block's
// material (a value typed at once lands there), else its page's first
// field.

#include "data/views/label_sheet.h"

#include <gtest/gtest.h>

#include <string>

#include "data/data_doc.h"
#include "platform/win/input_sim.h"
#include "platform/win/property_sheet.h"
#include "platform/win/win_app.h"
#include "tests/data_views/label_sheet_fixture.h"
#include "tests/win/modal_script.h"

namespace {

class LabelSheetTest : public LabelSheetFixture {};

// The first control of a page, in tab order, that takes the focus.
CWnd* FirstField(CWnd* page) {
    for (CWnd* w = page->GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
        const DWORD style = w->GetStyle();
        if ((style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 && w->IsWindowEnabled())
            return w;
    }
    return nullptr;
}

// The first value edit of each kind's block page: the first component of
// the material's permittivity, permeability, conductivity or Young's modulus.
constexpr int kFirstComponent = 1022;
constexpr int kYoungsModulusX = 1500;

TEST_F(LabelSheetTest, EverySheetOpensWithTheFocusOnTheFieldAUserFillsFirst) {
    struct Row {
        const char* name;
        int kind;
        int list;
        int start;  // the control the focus starts on; 0: the page's first field
    } const rows[] = {
        {"electrostatic block", 0, CDataDoc::kAreaList, kFirstComponent},
        {"electrostatic edge", 0, CDataDoc::kEdgeList, 0},
        {"electrostatic vertex", 0, CDataDoc::kVertexList, 0},
        {"magnetostatic block", 1, CDataDoc::kAreaList, kFirstComponent},
        {"magnetostatic edge", 1, CDataDoc::kEdgeList, 0},
        {"magnetostatic vertex", 1, CDataDoc::kVertexList, 0},
        {"heat block", 2, CDataDoc::kAreaList, kFirstComponent},
        {"heat edge", 2, CDataDoc::kEdgeList, 0},
        {"heat vertex", 2, CDataDoc::kVertexList, 0},
        {"transient heat block", 3, CDataDoc::kAreaList, kFirstComponent},
        {"transient heat edge", 3, CDataDoc::kEdgeList, 0},
        {"transient heat vertex", 3, CDataDoc::kVertexList, 0},
        {"stress block", 4, CDataDoc::kAreaList, kYoungsModulusX},
        {"stress edge", 4, CDataDoc::kEdgeList, 0},
        {"stress vertex", 4, CDataDoc::kVertexList, 0},
        {"current flow block", 5, CDataDoc::kAreaList, kFirstComponent},
        {"current flow edge", 5, CDataDoc::kEdgeList, 0},
        {"current flow vertex", 5, CDataDoc::kVertexList, 0},
        {"AC magnetic block", 6, CDataDoc::kAreaList, kFirstComponent},
        {"AC magnetic edge", 6, CDataDoc::kEdgeList, 0},
        {"AC magnetic vertex", 6, CDataDoc::kVertexList, 0},
        {"transient magnetic block", 7, CDataDoc::kAreaList, kFirstComponent},
        {"transient magnetic edge", 7, CDataDoc::kEdgeList, 0},
        {"transient magnetic vertex", 7, CDataDoc::kVertexList, 0},
        {"AC conduction block", 8, CDataDoc::kAreaList, kFirstComponent},
        {"AC conduction edge", 8, CDataDoc::kEdgeList, 0},
        {"AC conduction vertex", 8, CDataDoc::kVertexList, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A label without a body yet: the sheet shows the kind's defaults.
        auto doc = DocWith(row.kind, row.list, "Label", LabelBody{});
        bool opened = false;
        int focused = -1, first = -2;
        test_support::ModalScript::Run({[&] {
            // The sheet stands on its first page; the layer knows which.
            CPropertySheet* sheet = nullptr;
            for (CWnd* w : WinApp::RunningModalWindows())
                if ((sheet = dynamic_cast<CPropertySheet*>(w)) != nullptr) break;
            if (sheet == nullptr) return;
            opened = true;
            CPropertyPage* page = sheet->GetActivePage();
            CWnd* field = page != nullptr ? FirstField(page) : nullptr;
            first = row.start != 0 ? row.start : field != nullptr ? field->GetDlgCtrlID() : -3;
            CWnd* focus = CWnd::GetFocus();
            focused = focus != nullptr ? focus->GetDlgCtrlID() : -4;
            InputSim::PressKey(focus != nullptr ? focus : sheet, VK_ESCAPE);
        }});
        doc->EditLabel("Label", row.list);
        WinApp::PumpUntilIdle();
        ASSERT_TRUE(opened);
        EXPECT_TRUE(WinApp::RunningModalWindows().empty());
        EXPECT_EQ(focused, first);
        EXPECT_TRUE(boxes.empty());
    }
}

// A value typed at once on a block sheet, then Enter: the sheet takes it as
// the material's first value (the sheet opened again shows it there), and
// nothing else asked anything.
TEST_F(LabelSheetTest, AValueTypedAtOnceOnABlockSheetBecomesItsFirstValue) {
    struct Row {
        const char* name;
        int kind;
        int field;  // where the value shows
    } const rows[] = {
        {"electrostatic", 0, kFirstComponent}, {"magnetostatic", 1, kFirstComponent},
        {"heat", 2, kFirstComponent},          {"transient heat", 3, kFirstComponent},
        {"stress", 4, kYoungsModulusX},        {"current flow", 5, kFirstComponent},
        {"AC magnetic", 6, kFirstComponent},   {"transient magnetic", 7, kFirstComponent},
        {"AC conduction", 8, kFirstComponent},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(row.kind, CDataDoc::kAreaList, "Label", LabelBody{});
        bool typed = false;
        // The keyboard's keys go where the focus is, as a user types them.
        test_support::ModalScript::Run({[&] {
            CWnd* focus = CWnd::GetFocus();
            if (focus == nullptr) return;
            typed = true;
            InputSim::TypeText(focus, "7");
            InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
        }});
        doc->EditLabel("Label", CDataDoc::kAreaList);
        WinApp::PumpUntilIdle();
        ASSERT_TRUE(typed);
        EXPECT_TRUE(WinApp::RunningModalWindows().empty()) << "Enter pressed OK";
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_TRUE(doc->IsModified());
        std::string shown = "<not opened>";
        test_support::ModalScript::Run({[&] {
            shown = Text(row.field);
            PressEscape();
        }});
        doc->EditLabel("Label", CDataDoc::kAreaList);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(shown, "7");
    }
}

}  // namespace

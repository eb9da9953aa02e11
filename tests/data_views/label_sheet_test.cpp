// The label sheets of every problem kind and label list, opened through the
// data document's label editing as a user opens them: each opens with the
// focus on its page's first field.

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

TEST_F(LabelSheetTest, EverySheetOpensWithTheFocusOnItsFirstField) {
    struct Row {
        const char* name;
        int kind;
        int list;
    } const rows[] = {
        {"electrostatic block", 0, CDataDoc::kAreaList},
        {"electrostatic edge", 0, CDataDoc::kEdgeList},
        {"electrostatic vertex", 0, CDataDoc::kVertexList},
        {"magnetostatic block", 1, CDataDoc::kAreaList},
        {"magnetostatic edge", 1, CDataDoc::kEdgeList},
        {"magnetostatic vertex", 1, CDataDoc::kVertexList},
        {"heat block", 2, CDataDoc::kAreaList},
        {"heat edge", 2, CDataDoc::kEdgeList},
        {"heat vertex", 2, CDataDoc::kVertexList},
        {"transient heat block", 3, CDataDoc::kAreaList},
        {"transient heat edge", 3, CDataDoc::kEdgeList},
        {"transient heat vertex", 3, CDataDoc::kVertexList},
        {"stress block", 4, CDataDoc::kAreaList},
        {"stress edge", 4, CDataDoc::kEdgeList},
        {"stress vertex", 4, CDataDoc::kVertexList},
        {"current flow block", 5, CDataDoc::kAreaList},
        {"current flow edge", 5, CDataDoc::kEdgeList},
        {"current flow vertex", 5, CDataDoc::kVertexList},
        {"AC magnetic block", 6, CDataDoc::kAreaList},
        {"AC magnetic edge", 6, CDataDoc::kEdgeList},
        {"AC magnetic vertex", 6, CDataDoc::kVertexList},
        {"transient magnetic block", 7, CDataDoc::kAreaList},
        {"transient magnetic edge", 7, CDataDoc::kEdgeList},
        {"transient magnetic vertex", 7, CDataDoc::kVertexList},
        {"AC conduction block", 8, CDataDoc::kAreaList},
        {"AC conduction edge", 8, CDataDoc::kEdgeList},
        {"AC conduction vertex", 8, CDataDoc::kVertexList},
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
            first = field != nullptr ? field->GetDlgCtrlID() : -3;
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

}  // namespace

// The notes of the vertex pages (what a value may be, the unit of a source)
// stand before the pages' check boxes in tab order, so a box that disables
// the fields after it never greys them.

#include <gtest/gtest.h>

#include <string>

#include "data/data_doc.h"
#include "data/data_docs.h"
#include "data/views/label_sheet.h"
#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/property_sheet.h"
#include "platform/win/win_app.h"
#include "tests/data_views/label_sheet_fixture.h"
#include "tests/win/modal_script.h"

namespace {

// The visible page of the sheet that has the focus.
CWnd* ActivePage() {
    CWnd* sheet = CWnd::GetFocus();
    while (sheet != nullptr && sheet->GetParent() != nullptr) sheet = sheet->GetParent();
    if (sheet == nullptr) return nullptr;
    for (CWnd* page = sheet->GetWindow(GW_CHILD); page != nullptr;
         page = page->GetWindow(GW_HWNDNEXT)) {
        if (page->IsWindowVisible() && page->GetDlgCtrlID() != kSheetTabId &&
            page->GetClassName() != "Button")
            return page;
    }
    return nullptr;
}

class LabelPageNotesTest : public LabelSheetFixture {};

TEST_F(LabelPageNotesTest, VertexNotesStayEnabledWithNoConditionChecked) {
    // Every kind's vertex page but stress analysis's, which has no note.
    for (int kind : {0, 1, 2, 3, 5, 6, 7, 8}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        auto doc = NewDoc(kind);
        int notes = 0;
        test_support::ModalScript::Run({[&] {
            CWnd* page = ActivePage();
            ASSERT_NE(page, nullptr);
            for (CWnd* w = page->GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
                if (w->GetClassName() != "Static" || w->GetDlgCtrlID() != -1) continue;
                if (w->GetWindowText().find("formula") == std::string::npos &&
                    w->GetWindowText().find(" in ") == std::string::npos)
                    continue;
                ++notes;
                EXPECT_TRUE(w->IsWindowEnabled()) << w->GetWindowText();
            }
            InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE);
        }});
        doc->EditLabel("Corner", CDataDoc::kVertexList);
        WinApp::PumpUntilIdle();
        EXPECT_GT(notes, 0);
    }
    EXPECT_TRUE(boxes.empty());
}

}  // namespace

#pragma once
// What the label sheet tests share: a fixture that installs the sheets for
// the data documents' label editing, makes documents holding a label, and
// works the open sheet as a user does (the control of the visible page,
// typed text, clicks, OK and Escape), recording the message boxes shown.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "data/data_doc.h"
#include "data/data_docs.h"
#include "data/label_body.h"
#include "data/views/curve_editor.h"
#include "data/views/label_sheet.h"
#include "platform/message_box.h"
#include "platform/win/controls.h"
#include "platform/win/input_sim.h"
#include "platform/win/property_sheet.h"
#include "platform/win/win_app.h"
#include "tests/views/views_test_support.h"

// The body a label record encodes to.
template <class Body>
LabelBody Encoded(Body record) {
    LabelBody body;
    record.Encode(body);
    return body;
}

// A block body whose material item (code 0) holds 0 in both components: a
// block without a material as another writer may have stored it.
inline LabelBody ZeroMaterialBody() {
    LabelBody body;
    const std::uint8_t zeros[8] = {};
    AppendItem(body, zeros, sizeof zeros, 0);
    return body;
}

class LabelSheetFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        m_savedHooks = GetDataDocHooks();
        InstallLabelSheets();
    }
    void TearDown() override {
        GetDataDocHooks() = m_savedHooks;
        WinApp::PumpUntilIdle();
    }

    static std::unique_ptr<CDataDoc> NewDoc(int kind) {
        auto doc = CreateDataDocument(kind);
        doc->m_bAutoDelete = false;
        return doc;
    }
    // A document of the kind holding one label with the body, not modified.
    static std::unique_ptr<CDataDoc> DocWith(int kind, int list, const char* name, LabelBody body) {
        auto doc = NewDoc(kind);
        doc->GetLabelList(list)->Add(name, std::move(body));
        doc->SetModifiedFlag(false);
        return doc;
    }

    // The top-level window holding the focus: the open sheet.
    static CWnd* Sheet() {
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr && w->GetParent() != nullptr) w = w->GetParent();
        return w;
    }
    // The control of the sheet's visible page, or null.
    static CWnd* ItemOf(CWnd* sheet, int id) {
        if (sheet == nullptr) return nullptr;
        for (CWnd* page = sheet->GetWindow(GW_CHILD); page != nullptr;
             page = page->GetWindow(GW_HWNDNEXT)) {
            if (!page->IsWindowVisible() || page->GetDlgCtrlID() == kSheetTabId) continue;
            if (CWnd* control = page->GetDlgItem(id)) return control;
        }
        return nullptr;
    }
    static CWnd* Item(int id) { return ItemOf(Sheet(), id); }
    static std::string Text(int id) {
        CWnd* w = Item(id);
        return w != nullptr ? w->GetWindowText() : "<missing>";
    }
    static void Type(CWnd* box, const std::string& text) {
        box->SetFocus();
        box->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(box, text);
    }
    static void Type(int id, const std::string& text) { Type(Item(id), text); }
    static void Click(CWnd* button) {
        button->SetFocus();
        button->SendMessage(BM_CLICK);
    }
    static void Click(int id) { Click(Item(id)); }
    static bool Checked(int id) { return Item(id)->SendMessage(BM_GETCHECK) == BST_CHECKED; }
    static bool Enabled(int id) { return Item(id)->IsWindowEnabled(); }
    static bool Visible(int id) { return Item(id)->IsWindowVisible(); }
    static void PressOk() { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }
    static void PressEscape() { InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE); }
    // The float edit's own text of a value.
    static std::string Shown(float value) { return FloatToShortestText(value); }

    // The open curve editor (a window of the focus's chain, owned by the
    // page).
    static CurveEdit* Editor() {
        for (CWnd* w = CWnd::GetFocus(); w != nullptr; w = w->GetParent())
            if (auto* editor = dynamic_cast<CurveEdit*>(w)) return editor;
        return nullptr;
    }

    // The texts of the message boxes shown, each answered with `answer`.
    std::vector<std::string> boxes;
    int answer = kIdOk;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return answer;
    }};

  private:
    DataDocHooks m_savedHooks;
};

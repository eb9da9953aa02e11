// A new user's first hour, in one walk through the real program: a new
// problem from the wizard in millimetres, a square plate with a round hole
// typed and drawn in the model window, its labels named in the property
// sheet, their data entered in the data window opened from the problem's
// tree, a mesh, a solve from the key, and the capacitance read off a
// contour in the field window. Every step is a menu command, a key or a
// mouse event; the only stand-ins are the message-box responder and the
// file-dialog presenter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/context_bars.h"
#include "app/main_frame.h"
#include "data/data_doc.h"
#include "data/views/data_tree_view.h"
#include "data/views/label_pages_electro.h"
#include "model/model_doc.h"
#include "model/views/model_props.h"
#include "model/views/model_view.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/recent_file_list.h"
#include "platform/win/controls.h"
#include "platform/win/file_dialog.h"
#include "platform/win/image_io.h"
#include "platform/win/input_sim.h"
#include "platform/win/property_sheet.h"
#include "platform/win/surface.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_app.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/integral_chapter.h"
#include "post/views/values_chapter.h"
#include "post/views/values_wnd.h"
#include "problem/problem_doc.h"
#include "problem/solver_threads.h"
#include "problem/stage_services.h"
#include "problem/views/problem_sheet.h"
#include "problem/views/problem_tree_view.h"
#include "tests/app/program_environment.h"
#include "tests/app/scoped_env.h"
#include "tests/win/modal_script.h"

namespace {

namespace fs = std::filesystem;
using test_support::ModalScript;
using namespace ShowSpace;

constexpr double kPi = 3.14159265358979323846;
constexpr double kEps0 = 8.8541878128e-12;

// The plate: a square of side 100 mm, a hole of diameter 20 mm at its
// centre; the hole's rim at 1 V, the outer edges at 0 V.
constexpr double kSide = 100.0;  // mm
constexpr double kHoleDiameter = 20.0;
constexpr double kVolts = 1.0;

// A small round conductor in a square: its capacitance per unit length is
// that of a circle whose radius is the square's conformal radius about its
// centre. The map z -> integral of 1 / sqrt(1 + z^4) takes the unit disc to
// a square of side sqrt(2) K, K = Gamma(1/4)^2 / (4 sqrt(2 pi)), without
// scaling the centre: the radius is side * 4 sqrt(pi) / Gamma(1/4)^2 =
// 0.53935 side. What the hole's finite size adds falls with the fourth power
// of its radius over that (about 1e-3 of it here).
double SquareCoaxCapacitance(double side, double diameter) {
    const double conformalRadius = side * 4 * std::sqrt(kPi) / std::pow(std::tgamma(0.25), 2);
    return 2 * kPi * kEps0 / std::log(conformalRadius / (diameter / 2));
}

// The top-level window holding the focus: the open dialog or sheet.
CWnd* ActiveDialog() {
    CWnd* w = CWnd::GetFocus();
    return w != nullptr ? w->GetTopLevelParent() : nullptr;
}

// The control of a dialog's visible page (or of the dialog itself).
CWnd* DialogItem(int id) {
    CWnd* dialog = ActiveDialog();
    if (dialog == nullptr) return nullptr;
    for (CWnd* page = dialog->GetWindow(GW_CHILD); page != nullptr;
         page = page->GetWindow(GW_HWNDNEXT)) {
        if (!page->IsWindowVisible() || page->GetDlgCtrlID() == kSheetTabId) continue;
        if (CWnd* control = page->GetDlgItem(id)) return control;
    }
    return dialog->GetDlgItem(id);
}

void TypeInto(CWnd* box, const std::string& text) {
    ASSERT_NE(box, nullptr);
    box->SetFocus();
    box->SendMessage(EM_SETSEL, 0, -1);
    InputSim::TypeText(box, text);
}
void TypeInto(int id, const std::string& text) { TypeInto(DialogItem(id), text); }

void ClickButton(CWnd* button) {
    ASSERT_NE(button, nullptr);
    button->SetFocus();
    button->SendMessage(BM_CLICK);
}
void ClickButton(int id) { ClickButton(DialogItem(id)); }

void PressEnter() { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }
void PressEscape() { InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE); }

// With CALVORA_WALK_PICTURES naming a folder (scripts/screenshots sets it),
// the walk leaves a picture of each step there for review.
void Picture(CWnd* window, const std::string& name) {
    const char* folder = std::getenv("CALVORA_WALK_PICTURES");
    if (folder == nullptr || *folder == '\0' || window == nullptr) return;
    for (int i = 0; i < 3; ++i) WinApp::PumpUntilIdle();
    CSurface picture;
    std::string error;
    const std::string path = std::string(folder) + "/" + name + ".png";
    EXPECT_TRUE(window->RenderToSurface(picture) &&
                SavePicture(picture, path, PictureFormat::Png, PictureOptions{}, &error))
        << path << ": " << error;
}

// Works the dialog the next event opens: waits until its modal loop runs
// (a double click opens its sheet after the click's own handling), then
// runs the steps one after another.
void InNextDialog(std::vector<std::function<void()>> steps, int patience = 1000) {
    if (!WinApp::IsAnyModalLoopRunning()) {
        if (patience > 0)
            WinApp::PostTask([steps = std::move(steps), patience]() mutable {
                InNextDialog(std::move(steps), patience - 1);
            });
        return;
    }
    ModalScript::Run(std::move(steps));
}

template <class T>
T* FindView(CDocTemplate* templ) {
    if (templ == nullptr) return nullptr;
    for (CDocument* doc : templ->GetDocuments())
        for (CView* v : doc->GetViews())
            if (auto* view = dynamic_cast<T*>(v)) return view;
    return nullptr;
}

class NewUserWalk : public ::testing::Test, protected test_support::ProgramEnvironment {
  protected:
    void SetUp() override {
        fs::create_directories(work);
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        frame = app.GetMainFrame();
        ASSERT_NE(frame, nullptr);
        frame->MoveWindow(0, 0, 1200, 900);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        answer = [](const std::string&) { return IDNO; };
        if (app.GetMainFrame() != nullptr) app.GetMainFrame()->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }

    // A menu command of the main window, as a click on its item sends it.
    void Menu(UINT id) {
        frame->SendMessage(WM_COMMAND, id, 0);
        WinApp::PumpUntilIdle();
    }
    // A key pressed in the window with the focus.
    void Key(UINT key, UINT modifiers = 0) {
        CWnd* focus = CWnd::GetFocus();
        ASSERT_NE(focus, nullptr);
        InputSim::PressKey(focus, key, modifiers);
        WinApp::PumpUntilIdle();
    }

    CProblemDoc* Problem() const {
        for (CDocument* doc : app.GetProblemTemplate()->GetDocuments())
            if (auto* problem = dynamic_cast<CProblemDoc*>(doc)) return problem;
        return nullptr;
    }
    CProblemTreeView* Tree() const {
        CProblemDoc* problem = Problem();
        return problem != nullptr ? dynamic_cast<CProblemTreeView*>(problem->GetFirstView())
                                  : nullptr;
    }
    // The centre of a tree item, scrolled into view.
    static CPoint ItemCentre(CTreeCtrl& tree, HTREEITEM item) {
        tree.EnsureVisible(item);
        WinApp::PumpUntilIdle();
        CRect r;
        EXPECT_TRUE(tree.GetItemRect(item, &r, true));
        return r.CenterPoint();
    }
    // A double click on an item of a tree control's window.
    static void DoubleClickItem(CWnd* window, CTreeCtrl& tree, HTREEITEM item) {
        ASSERT_NE(item, nullptr);
        const CPoint at = ItemCentre(tree, item);
        InputSim::DoubleClick(window, at);
        WinApp::PumpUntilIdle();
    }

    // The model view's client pixel of a point in millimetres.
    CPoint At(double xmm, double ymm) const {
        const CPoint d = model->WorldToDevice(static_cast<float>(xmm * 1e-3),
                                              static_cast<float>(ymm * 1e-3));
        return CPoint(d.x, model->ClientHeight() - 1 - d.y);
    }
    void Drag(CWnd* view, CPoint from, CPoint to) {
        ModalScript::Run({
            [=] { InputSim::MouseMove(view, to, true); },
            [=] { InputSim::MouseUp(view, to, false); },
        });
        InputSim::MouseDown(view, from, false);
        WinApp::PumpUntilIdle();
    }
    void Click(CWnd* view, CPoint at) {
        ModalScript::Run({[=] { InputSim::MouseUp(view, at, false); }});
        InputSim::MouseDown(view, at, false);
        WinApp::PumpUntilIdle();
    }
    // Selects the object under a point of the model and names its label in
    // the property sheet that Enter opens.
    void NameLabel(double xmm, double ymm, const std::string& label) {
        model->SendMessage(WM_COMMAND, ModelViewCommand::kClearSelection, 0);
        Click(model, At(xmm, ymm));
        std::string caption;
        ModalScript::Run({[&] {
            caption = ActiveDialog() != nullptr ? ActiveDialog()->GetWindowText() : "";
            CWnd* box = DialogItem(ModelSpace::CModelPropertyPage::kLabelId);
            ASSERT_NE(box, nullptr) << caption;
            // Over the box's text ("<No label>"): Ctrl+A, then the name.
            box->SetFocus();
            InputSim::PressKey(box, 'A', InputSim::kControl);
            InputSim::TypeText(box, label);
            PressEnter();
        }});
        Key(VK_RETURN);
        EXPECT_FALSE(caption.empty()) << "the property sheet opened for " << label;
    }

    fs::path work = dir.Path() / "work";
    test_support::ScopedEnv home{"HOME", dir.Path().c_str()};
    // The help pane shows the shipped pages, as an installed program's does.
    test_support::ScopedEnv shippedHelp{"CALVORA_HELP_DIR",
                                        CALVORA_FIXTURES_DIR "/../../help"};
    std::function<int(const std::string&)> answer = [](const std::string&) { return IDOK; };
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned) {
        shown.push_back(text);
        return answer(text);
    }};
    std::ostringstream err;
    CCalvoraApp app;
    CMainFrame* frame = nullptr;
    ModelSpace::CModelView* model = nullptr;
};

TEST_F(NewUserWalk, FromAnEmptyProgramToTheCapacitanceOfTheirOwnPlate) {
    // --- File > New: the wizard, in millimetres.
    std::vector<std::string> pageTexts;
    ModalScript::Run({
        [&] {
            TypeInto(1146, work.string());
            TypeInto(1107, "plate");
            Picture(ActiveDialog(), "walk-1-wizard-name");
            ClickButton(ID_WIZNEXT);
        },
        [&] {
            // Electrostatics is the first kind; plane is the first class.
            CWnd* kinds = DialogItem(1000);
            ASSERT_NE(kinds, nullptr);
            kinds->SendMessage(LB_SETCURSEL, 0);
            ClickButton(ID_WIZNEXT);
        },
        [&] {
            ClickButton(1091);  // millimetres
            Picture(ActiveDialog(), "walk-2-wizard-unit");
            ClickButton(ID_WIZFINISH);
        },
    });
    Menu(57600);
    CProblemDoc* problem = Problem();
    ASSERT_NE(problem, nullptr) << (shown.empty() ? err.str() : shown.front());
    EXPECT_EQ(problem->GetPathName(), (work / "plate.pbm").string());
    CProblemTreeView* tree = Tree();
    ASSERT_NE(tree, nullptr);

    // --- The model from the tree: six vertices typed, in millimetres.
    DoubleClickItem(tree, tree->GetTreeCtrl(), tree->GetFileItem(0));
    model = FindView<ModelSpace::CModelView>(app.GetModelTemplate());
    ASSERT_NE(model, nullptr) << (shown.empty() ? "no model window" : shown.back());
    // The problem made its model a moment ago: it opens without a question.
    for (const std::string& text : shown)
        EXPECT_EQ(text.find("does not exist"), std::string::npos) << text;
    // Named by the wizard, neither file is written yet: the recent files
    // name neither (a plain start would reopen what is not there).
    const auto listed = [this](const fs::path& file) {
        for (const std::string& entry : app.GetRecentFileList()->Entries())
            if (fs::path(entry) == file) return true;
        return false;
    };
    for (const char* name : {"plate.pbm", "plate.mod"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fs::exists(work / name));
        EXPECT_FALSE(listed(work / name)) << "listed before it was written";
    }
    // A click into the new window: its commands are the menu's now.
    Click(model, CPoint(model->ClientWidth() / 2, model->ClientHeight() / 2));
    const double r = kHoleDiameter / 2, c = kSide / 2;
    const double points[6][2] = {{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide},
                                 {c - r, c},  {c + r, c}};
    std::string unitCaption;
    std::vector<std::function<void()>> typing;
    typing.push_back([&] {
        unitCaption = DialogItem(1048) != nullptr ? DialogItem(1048)->GetWindowText() : "";
    });
    for (const auto& p : points) {
        typing.push_back([p] {
            TypeInto(1176, std::to_string(p[0]));
            TypeInto(1177, std::to_string(p[1]));
            PressEnter();
        });
    }
    typing.push_back([] { PressEscape(); });
    ModalScript::Run(std::move(typing));
    Menu(ModelViewCommand::kNodesDialog);
    EXPECT_EQ(unitCaption, "(mm)") << "the model asks in the problem's unit";
    ModelSpace::CModelDocImpl* doc = model->GetModelDocument();
    ASSERT_EQ(doc->nodes.GetCount(), 6);
    // Zoom All: the typed points fill the window.
    Menu(ModelViewCommand::kZoomToModel);
    // The pointer over the hole's centre reads its millimetres.
    InputSim::MouseMove(model, At(c, c));
    WinApp::PumpUntilIdle();
    {
        const std::string text = frame->GetStatusBar().GetPaneText(1);
        double x = 0.0, y = 0.0;
        ASSERT_EQ(std::sscanf(text.c_str(), "%lf mm, %lf mm", &x, &y), 2) << text;
        EXPECT_NEAR(x, c, 0.02 * kSide) << text;
        EXPECT_NEAR(y, c, 0.02 * kSide) << text;
    }

    // --- Four straight edges, then the hole as two half circles.
    Menu(ModelViewCommand::kInsertMode);
    for (int i = 0; i < 4; ++i)
        Drag(model, At(points[i][0], points[i][1]), At(points[(i + 1) % 4][0], points[(i + 1) % 4][1]));
    CModelBar* bar = CModelBar::Of(frame);
    ASSERT_NE(bar, nullptr);
    CComboTool& angleBox = bar->GetAngleBox();
    EXPECT_TRUE(angleBox.IsWindowEnabled()) << "the model window's angle box takes input";
    // Into the box, over its text, Enter: the focus goes back to the model.
    angleBox.SetFocus();
    angleBox.SetWindowText("");
    InputSim::TypeText(&angleBox, "180");
    InputSim::PressKey(&angleBox, VK_RETURN);
    WinApp::PumpUntilIdle();
    Drag(model, At(c - r, c), At(c + r, c));
    Drag(model, At(c + r, c), At(c - r, c));
    int edges = 0;
    for (const auto& e : doc->edges) edges += !e.HasFlag(ModelOnlySpace::FlagMesh);
    EXPECT_EQ(edges, 6);
    Picture(frame, "walk-3-model-with-hole");

    // --- Labels: the plate, its outer edges, the hole's rim.
    Menu(ModelViewCommand::kSelectMode);
    NameLabel(c / 3, c / 3, "Air");
    for (const auto& at : {std::pair{c, 0.0}, {kSide, c}, {c, kSide}, {0.0, c}})
        NameLabel(at.first, at.second, "Ground");
    NameLabel(c, c + r, "Rim");
    NameLabel(c, c - r, "Rim");
    Key('S', InputSim::kControl);
    EXPECT_TRUE(fs::exists(work / "plate.mod"));
    EXPECT_FALSE(doc->IsModified()) << "Ctrl+S saved the model";
    EXPECT_TRUE(listed(work / "plate.mod")) << "saved, the model is a recent file";

    // --- The data window from the tree, each missing label's sheet from it.
    // A data window that opened with the problem is closed first: the tree
    // must bring it back.
    if (CDataTreeView* open = FindView<CDataTreeView>(app.GetDataTemplate(0))) {
        Click(open, CPoint(5, 5));
        Menu(ID_FILE_CLOSE);
    }
    const auto dataShown = [&]() -> CDataTreeView* {
        CDataTreeView* view = FindView<CDataTreeView>(app.GetDataTemplate(0));
        return view != nullptr && view->IsWindowVisible() ? view : nullptr;
    };
    ASSERT_EQ(dataShown(), nullptr);
    DoubleClickItem(tree, tree->GetTreeCtrl(), tree->GetFileItem(1));
    CDataTreeView* data = dataShown();
    ASSERT_NE(data, nullptr) << "the data window opens from the tree";
    for (const std::string& text : shown)
        EXPECT_EQ(text.find("does not exist"), std::string::npos) << text;
    EXPECT_EQ(data->GetDataDocument(), problem->GetDataDoc1())
        << "the window shows the problem's own data, not a second copy";
    CTreeCtrl& labels = data->GetTreeCtrl();
    const auto labelItem = [&](const std::string& name) -> HTREEITEM {
        for (HTREEITEM kind = labels.GetChildItem(data->GetRootItem()); kind != nullptr;
             kind = labels.GetNextSiblingItem(kind)) {
            labels.Expand(kind, TVE_EXPAND);
            for (HTREEITEM item = labels.GetChildItem(kind); item != nullptr;
                 item = labels.GetNextSiblingItem(item))
                if (labels.GetItemText(item) == name) return item;
        }
        return nullptr;
    };
    using namespace LabelPageIds;
    std::string permittivity;
    const struct {
        const char* name;
        std::function<void()> fill;
    } entries[] = {
        {"Air", [&] { permittivity = DialogItem(kValueX) ? DialogItem(kValueX)->GetWindowText() : ""; }},
        {"Ground", [] { ClickButton(kFirstKind); TypeInto(kPotential, "0"); }},
        {"Rim", [] { ClickButton(kFirstKind); TypeInto(kPotential, "1"); }},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        const HTREEITEM item = labelItem(entry.name);
        ASSERT_NE(item, nullptr) << "the model's label is listed as missing";
        const CPoint at = ItemCentre(labels, item);
        InNextDialog({entry.fill, [] { PressEnter(); }});
        InputSim::DoubleClick(data, at);
        WinApp::PumpUntilIdle();
    }
    EXPECT_EQ(permittivity, "1") << "a new block starts as vacuum";
    Picture(frame, "walk-4-data-window");
    data->SetFocus();
    Key('S', InputSim::kControl);
    EXPECT_FALSE(data->GetDataDocument()->IsModified()) << "Ctrl+S saved the data";

    // --- Mesh in the model window, then F5.
    Click(model, At(-c / 2, -c / 2));  // beside the plate: the selection goes
    Menu(ModelViewCommand::kBuildMesh + 1);  // Mesh > Build > All Blocks
    answer = [](const std::string& text) {
        return text.find("open") != std::string::npos ? IDYES : IDOK;
    };
    shown.clear();
    Key(VK_F5);
    ProblemSpace::WaitForSolverThreads();
    WinApp::PumpUntilIdle();
    ASSERT_EQ(shown.size(), 1u) << shown.front();
    EXPECT_NE(shown.front().find("has been solved"), std::string::npos) << shown.front();
    EXPECT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);

    // --- The field window: colour map and legend, a contour round the hole.
    FieldView* field = nullptr;
    for (CDocument* doc : app.GetDocManager()->GetOpenDocuments())
        if (dynamic_cast<ShowDoc*>(doc) != nullptr)
            for (CView* v : doc->GetViews())
                if (auto* f = dynamic_cast<FieldView*>(v)) field = f;
    ASSERT_NE(field, nullptr) << "the results open in the field window";
    EXPECT_NE(field->GetPictureLayers() & FieldView::kColourMap, 0) << "the colour map by default";
    FieldFrame* fieldFrame = field->GetFieldFrame();
    ASSERT_NE(fieldFrame, nullptr);
    CWnd* legend = fieldFrame->GetPane(FieldFrame::kLegendPane);
    EXPECT_TRUE(legend != nullptr && legend->IsWindowVisible()) << "the legend by default";

    Picture(frame, "walk-5-field-with-legend");
    field->SendMessage(WM_COMMAND, FieldCommand::kContourMode, 0);
    ASSERT_TRUE(field->IsContourMode());
    const auto fieldAt = [&](double xmm, double ymm) {
        // The field window draws in the problem's length unit.
        const CPoint d = field->WorldToDevice(static_cast<float>(xmm), static_cast<float>(ymm));
        return CPoint(d.x, field->ClientHeight() - 1 - d.y);
    };
    const double square[5][2] = {{c - 2 * r, c - 2 * r}, {c + 2 * r, c - 2 * r},
                                 {c + 2 * r, c + 2 * r}, {c - 2 * r, c + 2 * r},
                                 {c - 2 * r, c - 2 * r}};
    for (int i = 0; i < 4; ++i)
        Drag(field, fieldAt(square[i][0], square[i][1]), fieldAt(square[i + 1][0], square[i + 1][1]));
    field->SendMessage(WM_COMMAND, FieldCommand::kShowIntegrals, 0);
    WinApp::PumpUntilIdle();
    auto* values = dynamic_cast<CValuesWnd*>(fieldFrame->GetPane(FieldFrame::kValuesPane));
    ASSERT_NE(values, nullptr);
    CIntegralValuesChapter& integrals = *values->GetIntegralChapter();
    auto* charge = dynamic_cast<CValuesSubTree*>(integrals.FindItem(ValuesKey::kIntegralBase + 5));
    ASSERT_NE(charge, nullptr) << "the contour is closed round the hole";
    // The value shows on a double click on its item.
    CRect r2;
    ASSERT_TRUE(values->GetTreeCtrl().GetItemRect(charge->GetTreeItem(), &r2, true));
    InputSim::DoubleClick(values, r2.CenterPoint());
    WinApp::PumpUntilIdle();
    ASSERT_EQ(charge->Children().size(), 1u);
    Picture(frame, "walk-6-capacitance");
    const double expected = SquareCoaxCapacitance(kSide * 1e-3, kHoleDiameter * 1e-3);
    EXPECT_NEAR(charge->Children()[0]->m_dValue / kVolts, expected, 1e-2 * expected);
}

}  // namespace

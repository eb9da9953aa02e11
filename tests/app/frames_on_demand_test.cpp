// Frames made when somebody needs them. A program started for clients that
// no user has taken over opens a problem's own data document without its
// window and tree: the document holds a stand-in view, so it lives, saves
// and closes as a shown one does. The window is made, with the tree a seen
// program shows, as soon as a client asks for the document's windows or a
// user takes the program over. The problem's own tree waits the same way,
// its place in the main window's dock held, until it is needed (a picture
// of the main window, the problem activated, the user). Each scenario runs twice through the object
// model, once in a program the user took over at its start (frames made at
// once) and once unseen, and what a client or user then finds must agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_automation.h"
#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "corvane/corvane.h"
#include "data/data_doc.h"
#include "data/views/data_tree_view.h"
#include "examples/example_set.h"
#include "platform/com/class_objects.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/frame.h"
#include "platform/message_box.h"
#include "platform/view.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "problem/problem_doc.h"
#include "problem/solver_threads.h"
#include "problem/views/problem_tree_view.h"
#include "ui/docking_frame.h"
#include "ui/docking_wnd.h"
#include "tests/app/calvex_runs.h"
#include "tests/app/program_environment.h"
#include "tests/automation/automation_test_support.h"

namespace {

using test_support::Call;
using test_support::Get;
using test_support::Object;
using test_support::Put;

// The open data documents of every template.
std::vector<CDataDoc*> OpenDataDocuments(CCalvoraApp& app) {
    std::vector<CDataDoc*> docs;
    CDocManager* manager = app.GetDocManager();
    for (std::size_t t = 0; manager != nullptr && t < manager->GetTemplateCount(); ++t)
        for (CDocument* doc : manager->GetTemplate(t)->GetDocuments())
            if (auto* data = dynamic_cast<CDataDoc*>(doc)) docs.push_back(data);
    return docs;
}

// What a document's views are: frames made, stand-ins, the data tree.
struct ViewCensus {
    int framed = 0;
    int shownFrames = 0;
    int standIns = 0;
    CDataTreeView* tree = nullptr;
};

ViewCensus CountViews(const CDocument& doc) {
    ViewCensus census;
    for (CView* view : doc.GetViews()) {
        if (view->IsStandIn()) ++census.standIns;
        if (CFrameWnd* frame = view->GetParentFrame()) {
            ++census.framed;
            census.shownFrames += frame->IsFrameVisible();
        }
        if (auto* tree = dynamic_cast<CDataTreeView*>(view)) census.tree = tree;
    }
    return census;
}

// Every item of a tree as "depth:text", depth first.
void CollectItems(CTreeCtrl& tree, HTREEITEM item, int depth, std::vector<std::string>& out) {
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        const bool expanded = (tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
        const bool selected = (tree.GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
        out.push_back(std::to_string(depth) + (expanded ? "+" : "") + (selected ? "*" : "") +
                      ":" + tree.GetItemText(item));
        CollectItems(tree, tree.GetChildItem(item), depth + 1, out);
    }
}

std::vector<std::string> TreeItems(CTreeViewEx& view) {
    std::vector<std::string> items;
    CTreeCtrl& tree = view.GetTreeCtrl();
    CollectItems(tree, tree.GetRootItem(), 0, items);
    return items;
}

// The problem's tree among its views.
CProblemTreeView* ProblemTreeOf(CCalvoraApp& app) {
    CDocManager* manager = app.GetDocManager();
    for (std::size_t t = 0; manager != nullptr && t < manager->GetTemplateCount(); ++t)
        for (CDocument* doc : manager->GetTemplate(t)->GetDocuments())
            if (dynamic_cast<CProblemDoc*>(doc) != nullptr)
                for (CView* view : doc->GetViews())
                    if (auto* tree = dynamic_cast<CProblemTreeView*>(view)) return tree;
    return nullptr;
}

// Whether two pictures are the same pixel for pixel.
::testing::AssertionResult SamePixels(const CSurface& a, const CSurface& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return ::testing::AssertionFailure()
               << "sizes " << a.Width() << " x " << a.Height() << " and " << b.Width() << " x "
               << b.Height();
    int differing = 0, top = a.Height(), bottom = -1;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) {
                ++differing;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differing << " pixels differ in rows " << top << " to " << bottom;
}

// How a client's program ends a scenario.
enum class Ending {
    UserTakesOver,      // the user takes the program over
    ClientAsksWindows,  // a client asks the data document for its windows
    ClientCloses,       // a client closes the problem (its data with it)
    ClientSavesData,    // a client saves the data document and closes it
};

struct Scenario {
    const char* name;
    Ending ending;
};

struct Observed {
    // Right after the problem was opened.
    int dataDocsAtOpen = 0;
    ViewCensus atOpen;
    // The document counts as shown (to its problem, which keeps it).
    bool documentVisibleAtOpen = false;
    bool dataModifiedAtOpen = false;
    bool dataModifiedAfterEdit = false;
    // After the ending.
    int dataDocsAtEnd = 0;
    ViewCensus atEnd;
    bool documentVisibleAtEnd = false;
    std::int32_t windowsOfData = -1;
    std::vector<std::string> treeItems;
    // The problem's tree: a picture of it, then its entries.
    CSurface problemTreePicture;
    std::vector<std::string> problemTreeItems;
    bool dataModifiedAfterSave = true;
    std::string savedFile;
    std::vector<std::string> asked;
};

// In a program started for clients (taken over by the user at its start
// when `seen`): opens the coaxial example's problem through the object
// model, renames a label of its data (an edit the tree shows, made while an
// unseen program's tree does not exist yet), then ends as the scenario says.
void RunScenario(bool seen, Ending ending, Observed* out) {
    test_support::ProgramEnvironment environment;
    ScopedMessageBoxPresenter responder{[out](const std::string& text, unsigned style) {
        out->asked.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    const std::string folder = environment.dir.File("coaxial");
    test_support::CopyExample(*coaxial, folder);
    std::ostringstream err;
    CCalvoraApp app;
    app.SetErrorStream(err);
    const char* argv[] = {"Calvex", "/Automation"};
    ASSERT_TRUE(app.InitInstance(2, argv)) << err.str();
    WinApp::PumpUntilIdle();
    if (seen) CoCalvoraApp::Instance().SetUserControl(true);
    ASSERT_EQ(WindowsUnseen(), !seen);
    {
        void* raw = nullptr;
        ASSERT_EQ(CoCreateInstance(Corvane::CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_IDispatch, &raw),
                  S_OK);
        ComPtr<IDispatch> application;
        application.Attach(static_cast<IDispatch*>(raw));
        const ComPtr<IDispatch> problem = Object(Object(application.Get(), "Problems").Get(),
                                                 "Open", {Variant(coaxial->ProblemPath(folder))});
        ASSERT_TRUE(problem);
        WinApp::PumpUntilIdle();
        std::vector<CDataDoc*> docs = OpenDataDocuments(app);
        out->dataDocsAtOpen = static_cast<int>(docs.size());
        ASSERT_EQ(docs.size(), 1u);
        CDataDoc* data = docs.front();
        out->atOpen = CountViews(*data);
        out->documentVisibleAtOpen = data->IsVisible();
        out->dataModifiedAtOpen = data->IsModified();
        {
            const ComPtr<IDispatch> dataObject = Object(problem.Get(), "DataDoc");
            ASSERT_TRUE(dataObject);
            // The first label of the first kind that has one.
            ComPtr<IDispatch> label;
            for (std::int32_t kind = 1; kind <= 3 && !label; ++kind) {
                const ComPtr<IDispatch> labels =
                    Object(dataObject.Get(), "Labels", {Variant(kind)});
                ASSERT_TRUE(labels);
                const Variant count = Get(labels.Get(), "Count");
                if (count.vt == VT_I4 && count.lVal > 0)
                    label = Object(labels.Get(), "Item", {Variant(std::int32_t{1})});
            }
            ASSERT_TRUE(label);
            ASSERT_EQ(Put(label.Get(), "Name", Variant("Renamed")), S_OK);
        }
        WinApp::PumpUntilIdle();
        out->dataModifiedAfterEdit = data->IsModified();
        // The model's edges take a label the data does not define: the
        // problem's tree lists it as missing.
        ASSERT_EQ(Call(problem.Get(), "LoadModel"), S_OK);
        const ComPtr<IDispatch> model = Object(problem.Get(), "Model");
        ASSERT_TRUE(model);
        const ComPtr<IDispatch> edges = Object(Object(model.Get(), "Shapes").Get(), "Edges");
        ASSERT_TRUE(edges);
        ASSERT_EQ(Put(edges.Get(), "Label", Variant("Fresh")), S_OK);
        WinApp::PumpUntilIdle();

        switch (ending) {
            case Ending::UserTakesOver:
                CoCalvoraApp::Instance().SetUserControl(true);
                break;
            case Ending::ClientAsksWindows: {
                const ComPtr<IDispatch> dataObject = Object(problem.Get(), "DataDoc");
                ASSERT_TRUE(dataObject);
                const ComPtr<IDispatch> windows = Object(dataObject.Get(), "Windows");
                ASSERT_TRUE(windows);
                const Variant count = Get(windows.Get(), "Count");
                ASSERT_EQ(count.vt, VT_I4);
                out->windowsOfData = count.lVal;
                break;
            }
            case Ending::ClientCloses:
                ASSERT_EQ(Call(problem.Get(), "Close", {Variant(false), Variant("")}), S_OK);
                break;
            case Ending::ClientSavesData: {
                const ComPtr<IDispatch> dataObject = Object(problem.Get(), "DataDoc");
                ASSERT_TRUE(dataObject);
                ASSERT_EQ(Call(dataObject.Get(), "Save"), S_OK);
                out->dataModifiedAfterSave = data->IsModified();
                std::ifstream in(data->GetPathName(), std::ios::binary);
                out->savedFile.assign(std::istreambuf_iterator<char>(in), {});
                ASSERT_EQ(Call(dataObject.Get(), "Close", {Variant(false), Variant("")}), S_OK);
                break;
            }
        }
        WinApp::PumpUntilIdle();
        if (ending == Ending::UserTakesOver || ending == Ending::ClientAsksWindows) {
            // No client reaches the problem's tree, which an unseen program
            // makes when it is needed: a picture of the main window, which
            // shows it, is taken first.
            CSurface mainPicture;
            if (CMainFrame* main = app.GetMainFrame()) EXPECT_TRUE(main->RenderToSurface(mainPicture));
            CProblemTreeView* tree = ProblemTreeOf(app);
            ASSERT_NE(tree, nullptr);
            EXPECT_TRUE(tree->RenderToSurface(out->problemTreePicture));
            out->problemTreeItems = TreeItems(*tree);
        }
        docs = OpenDataDocuments(app);
        out->dataDocsAtEnd = static_cast<int>(docs.size());
        if (!docs.empty()) {
            out->atEnd = CountViews(*docs.front());
            out->documentVisibleAtEnd = docs.front()->IsVisible();
            if (out->atEnd.tree != nullptr) out->treeItems = TreeItems(*out->atEnd.tree);
        }
        if (ending != Ending::ClientCloses)
            Call(problem.Get(), "Close", {Variant(false), Variant("")});
        Call(model.Get(), "Close", {Variant(false), Variant("")});
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(OpenDataDocuments(app).empty()) << "the data document outlived its problem";
        Call(application.Get(), "Quit");
    }
    ProblemSpace::WaitForSolverThreads();
    if (CMainFrame* main = app.GetMainFrame()) main->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    app.ExitInstance();
}

const Scenario kScenarios[] = {
    {"the user takes the program over", Ending::UserTakesOver},
    {"a client asks the data document for its windows", Ending::ClientAsksWindows},
    {"a client closes the problem", Ending::ClientCloses},
    {"a client saves the data document and closes it", Ending::ClientSavesData},
};

TEST(FramesOnDemand, AnUnseenProgramMakesADataWindowOnlyWhenAskedAndThenTheSeenOne) {
    for (const Scenario& row : kScenarios) {
        SCOPED_TRACE(row.name);
        Observed user, client;
        RunScenario(true, row.ending, &user);
        if (HasFatalFailure()) return;
        RunScenario(false, row.ending, &client);
        if (HasFatalFailure()) return;

        // Seen, the problem's data document has its (hidden) window and
        // tree at once; unseen, a stand-in only.
        EXPECT_EQ(user.atOpen.framed, 1);
        EXPECT_EQ(user.atOpen.standIns, 0);
        EXPECT_NE(user.atOpen.tree, nullptr);
        EXPECT_EQ(client.atOpen.framed, 0);
        EXPECT_EQ(client.atOpen.standIns, 1);
        EXPECT_EQ(client.atOpen.tree, nullptr);
        // Either way the same document, out of sight and unmodified.
        EXPECT_EQ(user.dataDocsAtOpen, 1);
        EXPECT_EQ(client.dataDocsAtOpen, 1);
        EXPECT_EQ(user.atOpen.shownFrames, 0);
        EXPECT_TRUE(user.documentVisibleAtOpen);
        EXPECT_TRUE(client.documentVisibleAtOpen);
        EXPECT_FALSE(user.dataModifiedAtOpen);
        EXPECT_FALSE(client.dataModifiedAtOpen);
        EXPECT_TRUE(user.dataModifiedAfterEdit);
        EXPECT_TRUE(client.dataModifiedAfterEdit);

        // What is found at the end agrees.
        EXPECT_EQ(client.dataDocsAtEnd, user.dataDocsAtEnd);
        EXPECT_EQ(client.atEnd.framed, user.atEnd.framed);
        EXPECT_EQ(client.atEnd.standIns, 0);
        EXPECT_EQ(client.atEnd.shownFrames, user.atEnd.shownFrames);
        EXPECT_EQ(client.documentVisibleAtEnd, user.documentVisibleAtEnd);
        EXPECT_EQ(client.windowsOfData, user.windowsOfData);
        EXPECT_EQ(client.treeItems, user.treeItems);
        // The problem's tree, kept behind while unseen, is the seen one's
        // when read: its entries and its picture.
        EXPECT_EQ(client.problemTreeItems, user.problemTreeItems);
        EXPECT_TRUE(SamePixels(client.problemTreePicture, user.problemTreePicture));
        EXPECT_TRUE(client.asked.empty()) << client.asked.front();
        EXPECT_TRUE(user.asked.empty()) << user.asked.front();
        switch (row.ending) {
            case Ending::UserTakesOver:
            case Ending::ClientAsksWindows:
                // The problem's tree lists the renamed label and the
                // missing one the model uses.
                for (const char* name : {"Renamed", "Fresh"})
                    EXPECT_NE(std::find_if(user.problemTreeItems.begin(),
                                           user.problemTreeItems.end(),
                                           [name](const std::string& item) {
                                               return item.find(name) != std::string::npos;
                                           }),
                              user.problemTreeItems.end())
                        << name;
                EXPECT_GT(user.problemTreePicture.Width(), 0);
                // The tree lists the example's labels, the renamed one
                // under its new name.
                EXPECT_GT(user.treeItems.size(), 3u);
                EXPECT_NE(std::find_if(user.treeItems.begin(), user.treeItems.end(),
                                       [](const std::string& item) {
                                           return item.find("Renamed") != std::string::npos;
                                       }),
                          user.treeItems.end());
                EXPECT_EQ(user.atEnd.framed, 1);
                break;
            case Ending::ClientCloses:
                EXPECT_EQ(user.dataDocsAtEnd, 0);
                break;
            case Ending::ClientSavesData:
                // The same file, with the renamed label in it.
                EXPECT_FALSE(user.dataModifiedAfterSave);
                EXPECT_FALSE(client.dataModifiedAfterSave);
                EXPECT_NE(user.savedFile.find("Renamed"), std::string::npos);
                // Alike but for the second each was written in: the time
                // stamp, the 4 bytes after the 6-byte signature "KD 300".
                ASSERT_GE(user.savedFile.size(), 10u);
                ASSERT_EQ(user.savedFile.compare(0, 6, "KD 300"), 0);
                ASSERT_EQ(client.savedFile.size(), user.savedFile.size());
                client.savedFile.replace(6, 4, 4, '\0');
                user.savedFile.replace(6, 4, 4, '\0');
                EXPECT_EQ(client.savedFile, user.savedFile);
                break;
        }
        if (row.ending == Ending::ClientAsksWindows) EXPECT_GE(user.windowsOfData, 1);
    }
}

// ---------------------------------------------------------------------------
// The problem's own tree, in the main window's left dock.

// The problem document open in the program (the only one of a scenario).
CProblemDoc* OpenProblemDoc(CCalvoraApp& app) {
    CDocManager* manager = app.GetDocManager();
    for (std::size_t t = 0; manager != nullptr && t < manager->GetTemplateCount(); ++t)
        for (CDocument* doc : manager->GetTemplate(t)->GetDocuments())
            if (auto* problem = dynamic_cast<CProblemDoc*>(doc)) return problem;
    return nullptr;
}

// A window's place in its parent's client area.
std::string PlaceOf(CWnd& window) {
    CRect rect;
    window.GetWindowRect(&rect);
    if (CWnd* parent = window.GetParent()) parent->ScreenToClient(&rect);
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
           std::to_string(rect.Width()) + "x" + std::to_string(rect.Height());
}

// How the main window is laid out: its document area, its left dock's
// place, and each shown document window's title and place, in window order
// (the active one first).
std::vector<std::string> Layout(CMainFrame& main) {
    std::vector<std::string> layout;
    CRect area;
    main.GetMDIClientObject().GetClientRect(&area);
    layout.push_back("area " + std::to_string(area.Width()) + "x" + std::to_string(area.Height()));
    if (CDockingWnd* dock = main.GetLeftDockingWnd()) layout.push_back("dock " + PlaceOf(*dock));
    std::vector<CMDIChildWindow*> children;
    if (CMDIChildWindow* active = main.MDIGetActive()) children.push_back(active);
    for (CMDIChildWindow* child : MdiChildren(main.m_hWndMDIClient))
        if (std::find(children.begin(), children.end(), child) == children.end())
            children.push_back(child);
    for (CMDIChildWindow* child : children) {
        // A hidden window (a problem's data tree) takes no place.
        if (!child->IsWindowVisible()) continue;
        CDocument* doc = child->GetActiveDocument();
        layout.push_back((doc != nullptr ? doc->GetTitle() : std::string("?")) + " " +
                         PlaceOf(*child));
    }
    return layout;
}

// The texts of the main window's menu bar.
std::vector<std::string> MenuBar(CMainFrame& main) {
    std::vector<std::string> texts;
    CMenu* bar = CMenu::FromHandle(GetMenu(main.m_hWnd));
    for (int i = 0; bar != nullptr && i < bar->GetMenuItemCount(); ++i)
        texts.push_back(bar->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION));
    return texts;
}

// How a point of a study ends with the problem still open.
enum class PointEnding {
    UserTakesOver,       // the user takes the program over
    MainWindowPicture,   // a picture is taken of the main window
    ClientActivates,     // a client activates the problem
    ClientSavesAndCloses,  // a client saves the problem and the model, then closes them
    ClientCloses,        // a client closes the problem without saving
};

struct PointScenario {
    const char* name;
    PointEnding ending;
};

struct PointObserved {
    ViewCensus atOpen;
    int heldPlacesAtOpen = 0;
    std::vector<std::string> layoutAtOpen;
    // After the model's window, and after the field window, opened.
    std::vector<std::string> layoutWithModel;
    std::vector<std::string> layoutWithField;
    ViewCensus beforeEnding;
    // The charge inside the contour, as the client read it.
    double charge = 0.0;
    // After the ending.
    ViewCensus atEnd;
    int heldPlacesAtEnd = 0;
    std::vector<std::string> layoutAtEnd;
    std::vector<std::string> menuAtEnd;
    bool problemFrameActive = false;
    bool problemPaneHasFocus = false;
    std::vector<std::string> problemTreeItems;
    CSurface problemTreePicture;
    CSurface mainPicture;
    std::string savedProblem;
    // The model as the point saved it.
    std::string savedModel;
    bool problemOpenAtEnd = true;
    std::vector<std::string> asked;
};

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Who sees the program of a point, and when its problem's tree is made.
enum class Program {
    Seen,          // the user took it over at its start: the tree made at the open
    TreeAtOnce,    // unseen, the tree made right at the open
    TreeWhenNeeded,  // unseen, the tree made when the ending needs it
};

// A point of a study of the coaxial example, as a study's object makes it
// (its shapes drawn again with radii of its own, labelled, meshed, saved,
// solved, the charge inside a circle read through the field window's
// contour), in a program started for clients; then the ending.
void RunPoint(Program program, PointEnding ending, PointObserved* out) {
    const bool seen = program == Program::Seen;
    test_support::ProgramEnvironment environment;
    ScopedMessageBoxPresenter responder{[out](const std::string& text, unsigned style) {
        out->asked.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    const std::string folder = environment.dir.File("coaxial");
    test_support::CopyExample(*coaxial, folder);
    std::ostringstream err;
    CCalvoraApp app;
    app.SetErrorStream(err);
    const char* argv[] = {"Calvex", "/Automation"};
    ASSERT_TRUE(app.InitInstance(2, argv)) << err.str();
    WinApp::PumpUntilIdle();
    if (seen) CoCalvoraApp::Instance().SetUserControl(true);
    ASSERT_EQ(WindowsUnseen(), !seen);
    CMainFrame* main = app.GetMainFrame();
    ASSERT_NE(main, nullptr);
    CDockingWnd* dock = main->GetLeftDockingWnd();
    ASSERT_NE(dock, nullptr);
    {
        void* raw = nullptr;
        ASSERT_EQ(CoCreateInstance(Corvane::CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_IDispatch, &raw),
                  S_OK);
        ComPtr<IDispatch> application;
        application.Attach(static_cast<IDispatch*>(raw));
        IDispatch* a = application.Get();
        const auto point = [a](double x, double y) {
            return Object(a, "PointXY", {Variant(x), Variant(y)});
        };
        const ComPtr<IDispatch> problem =
            Object(Object(a, "Problems").Get(), "Open", {Variant(coaxial->ProblemPath(folder))});
        ASSERT_TRUE(problem);
        WinApp::PumpUntilIdle();
        CProblemDoc* problemDoc = OpenProblemDoc(app);
        ASSERT_NE(problemDoc, nullptr);
        if (program == Program::TreeAtOnce) CDocTemplate::MakePendingFrame(*problemDoc);
        out->atOpen = CountViews(*problemDoc);
        out->heldPlacesAtOpen = dock->GetHeldFramePlaces();
        out->layoutAtOpen = Layout(*main);

        ASSERT_EQ(Call(problem.Get(), "LoadModel"), S_OK);
        const ComPtr<IDispatch> model = Object(problem.Get(), "Model");
        ASSERT_TRUE(model);
        const ComPtr<IDispatch> shapes = Object(model.Get(), "Shapes");
        ASSERT_TRUE(shapes);
        ASSERT_EQ(Call(shapes.Get(), "Delete"), S_OK);
        const double inner = 0.004, outer = 0.02;
        for (double r : {outer, inner}) {
            ASSERT_EQ(Call(shapes.Get(), "AddEdge",
                           {Variant(point(r, 0).Get()), Variant(point(-r, 0).Get()), Variant(M_PI)}),
                      S_OK);
            ASSERT_EQ(Call(shapes.Get(), "AddEdge",
                           {Variant(point(-r, 0).Get()), Variant(point(r, 0).Get()), Variant(M_PI)}),
                      S_OK);
        }
        ASSERT_EQ(Put(Object(shapes.Get(), "Edges").Get(), "Label", Variant("Outer")), S_OK);
        const ComPtr<IDispatch> core = Object(
            shapes.Get(), "InCircle", {Variant(point(0, 0).Get()), Variant(inner * 1.001)});
        ASSERT_TRUE(core);
        ASSERT_EQ(Put(Object(core.Get(), "Edges").Get(), "Label", Variant("Inner")), S_OK);
        ASSERT_EQ(Put(Object(shapes.Get(), "Blocks").Get(), "Label", Variant("Air")), S_OK);
        const ComPtr<IDispatch> coreBlocks = Object(core.Get(), "Blocks");
        const Variant coreCount = Get(coreBlocks.Get(), "Count");
        if (coreCount.vt == VT_I4 && coreCount.lVal > 0)
            ASSERT_EQ(Put(coreBlocks.Get(), "Label", Variant("")), S_OK);
        ASSERT_EQ(Put(Object(shapes.Get(), "Vertices").Get(), "Spacing", Variant(outer / 25)),
                  S_OK);
        ASSERT_EQ(Put(Object(core.Get(), "Vertices").Get(), "Spacing", Variant(inner / 25)), S_OK);
        ASSERT_EQ(Call(shapes.Get(), "BuildMesh"), S_OK);
        ASSERT_EQ(Call(model.Get(), "Save"), S_OK);
        ASSERT_NE(problemDoc->GetModelDocument(), nullptr);
        out->savedModel = FileBytes(problemDoc->GetModelDocument()->GetPathName());
        WinApp::PumpUntilIdle();
        out->layoutWithModel = Layout(*main);

        ASSERT_EQ(Call(problem.Get(), "SolveProblem", {Variant(false)}), S_OK);
        ProblemSpace::WaitForSolverThreads();
        ASSERT_EQ(Call(problem.Get(), "AnalyzeResults"), S_OK);
        const ComPtr<IDispatch> result = Object(problem.Get(), "Result");
        ASSERT_TRUE(result);
        const ComPtr<IDispatch> window =
            Object(result.Get(), "GetFieldWindow", {Variant(std::int32_t{1})});
        ASSERT_TRUE(window);
        const ComPtr<IDispatch> contour = Object(window.Get(), "Contour");
        ASSERT_TRUE(contour);
        ASSERT_EQ(Call(contour.Get(), "Delete", {Variant(true)}), S_OK);
        const double r = (inner + outer) / 2;
        ASSERT_EQ(Call(contour.Get(), "AddLineTo", {Variant(point(r, 0).Get()), Variant(0.0)}),
                  S_OK);
        ASSERT_EQ(Call(contour.Get(), "AddLineTo", {Variant(point(-r, 0).Get()), Variant(180.0)}),
                  S_OK);
        ASSERT_EQ(Call(contour.Get(), "AddLineTo", {Variant(point(r, 0).Get()), Variant(180.0)}),
                  S_OK);
        const ComPtr<IDispatch> charge = Object(
            result.Get(), "GetIntegral", {Variant(std::int32_t{5005}), Variant(contour.Get())});
        ASSERT_TRUE(charge);
        const Variant q = Get(charge.Get(), "Abs");
        ASSERT_EQ(q.vt, VT_R8);
        out->charge = q.dblVal;
        WinApp::PumpUntilIdle();
        out->layoutWithField = Layout(*main);
        out->beforeEnding = CountViews(*problemDoc);

        switch (ending) {
            case PointEnding::UserTakesOver:
                CoCalvoraApp::Instance().SetUserControl(true);
                break;
            case PointEnding::MainWindowPicture:
                ASSERT_TRUE(main->RenderToSurface(out->mainPicture));
                break;
            case PointEnding::ClientActivates:
                ASSERT_EQ(Call(problem.Get(), "Activate"), S_OK);
                break;
            case PointEnding::ClientSavesAndCloses:
                ASSERT_EQ(Call(problem.Get(), "Save"), S_OK);
                out->savedProblem = FileBytes(problemDoc->GetPathName());
                ASSERT_EQ(Call(result.Get(), "Close", {Variant(false), Variant("")}), S_OK);
                ASSERT_EQ(Call(problem.Get(), "Close", {Variant(true), Variant("")}), S_OK);
                break;
            case PointEnding::ClientCloses:
                ASSERT_EQ(Call(problem.Get(), "Close", {Variant(false), Variant("")}), S_OK);
                break;
        }
        WinApp::PumpUntilIdle();
        problemDoc = OpenProblemDoc(app);
        out->problemOpenAtEnd = problemDoc != nullptr;
        if (problemDoc != nullptr) {
            out->atEnd = CountViews(*problemDoc);
            if (CProblemTreeView* tree = ProblemTreeOf(app)) {
                out->problemTreeItems = TreeItems(*tree);
                if (ending != PointEnding::MainWindowPicture)
                    EXPECT_TRUE(tree->RenderToSurface(out->problemTreePicture));
                CDockingFrame* active = main->GetActiveDockingFrame();
                out->problemFrameActive =
                    active != nullptr && active == dynamic_cast<CDockingFrame*>(tree->GetParentFrame());
                out->problemPaneHasFocus = CWnd::GetFocus() == tree;
            }
        }
        out->heldPlacesAtEnd = dock->GetHeldFramePlaces();
        out->layoutAtEnd = Layout(*main);
        out->menuAtEnd = MenuBar(*main);
        if (problemDoc != nullptr) Call(problem.Get(), "Close", {Variant(false), Variant("")});
        Call(model.Get(), "Close", {Variant(false), Variant("")});
        WinApp::PumpUntilIdle();
        EXPECT_EQ(dock->GetHeldFramePlaces(), 0);
        Call(a, "Quit");
    }
    ProblemSpace::WaitForSolverThreads();
    // Quit may have closed the main window already: ask the program again.
    if (CMainFrame* frame = app.GetMainFrame()) frame->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    app.ExitInstance();
}

const PointScenario kPointScenarios[] = {
    {"the user takes the program over", PointEnding::UserTakesOver},
    {"a picture of the main window", PointEnding::MainWindowPicture},
    {"a client activates the problem", PointEnding::ClientActivates},
    {"a client saves the problem and closes it", PointEnding::ClientSavesAndCloses},
    {"a client closes the problem", PointEnding::ClientCloses},
};

TEST(FramesOnDemand, AnUnseenProgramMakesAProblemsTreeOnlyWhenNeededAndLaysOutAsWithIt) {
    for (const PointScenario& row : kPointScenarios) {
        SCOPED_TRACE(row.name);
        PointObserved user, atOnce, client;
        RunPoint(Program::Seen, row.ending, &user);
        if (HasFatalFailure()) return;
        RunPoint(Program::TreeAtOnce, row.ending, &atOnce);
        if (HasFatalFailure()) return;
        RunPoint(Program::TreeWhenNeeded, row.ending, &client);
        if (HasFatalFailure()) return;

        // Seen, the problem's tree is made with it; unseen, a stand-in
        // holds its place in the dock until the ending.
        for (const PointObserved* made : {&user, &atOnce}) {
            EXPECT_EQ(made->atOpen.framed, 1);
            EXPECT_EQ(made->atOpen.standIns, 0);
            EXPECT_EQ(made->heldPlacesAtOpen, 0);
        }
        EXPECT_EQ(client.atOpen.framed, 0);
        EXPECT_EQ(client.atOpen.standIns, 1);
        EXPECT_EQ(client.heldPlacesAtOpen, 1);
        EXPECT_EQ(client.beforeEnding.framed, 0) << "made before anybody needed it";
        EXPECT_EQ(client.beforeEnding.standIns, 1);
        EXPECT_FALSE(user.savedModel.empty());
        EXPECT_GT(user.charge, 0.0);
        ASSERT_EQ(user.layoutWithField.size(), 4u);

        for (const PointObserved* reference : {&user, &atOnce}) {
            SCOPED_TRACE(reference == &user ? "against the seen program"
                                            : "against the tree made at once");
            // The same document area, and the same places for the model's
            // and the field's windows, so the same picture sizes and the
            // same contour tolerance: the charge is the same number.
            EXPECT_EQ(client.layoutAtOpen, reference->layoutAtOpen);
            EXPECT_EQ(client.layoutWithModel, reference->layoutWithModel);
            EXPECT_EQ(client.layoutWithField, reference->layoutWithField);
            EXPECT_EQ(std::memcmp(&client.charge, &reference->charge, sizeof(double)), 0)
                << client.charge << " against " << reference->charge;
            // What is found at the end agrees.
            EXPECT_EQ(client.problemOpenAtEnd, reference->problemOpenAtEnd);
            EXPECT_EQ(client.atEnd.framed, reference->atEnd.framed);
            EXPECT_EQ(client.atEnd.standIns, 0);
            EXPECT_EQ(client.heldPlacesAtEnd, 0);
            EXPECT_EQ(client.layoutAtEnd, reference->layoutAtEnd);
            EXPECT_EQ(client.problemTreeItems, reference->problemTreeItems);
            // Files alike but for the second each was written in: the time
            // stamp, the 4 bytes after the 6-byte signature.
            std::string problems[2] = {client.savedProblem, reference->savedProblem};
            std::string models[2] = {client.savedModel, reference->savedModel};
            for (std::string* file : {&problems[0], &problems[1], &models[0], &models[1]})
                if (file->size() >= 10) file->replace(6, 4, 4, '\0');
            EXPECT_TRUE(problems[0] == problems[1]) << "the problems saved differ";
            EXPECT_TRUE(models[0] == models[1]) << "the models saved differ";
            EXPECT_TRUE(client.asked.empty()) << client.asked.front();
        }
        // Where the user's attention is (which frame takes commands, the
        // menu, the keyboard focus) is the unseen program's own: a document
        // window opened unseen does not take it from the problem's tree.
        EXPECT_EQ(client.menuAtEnd, atOnce.menuAtEnd);
        EXPECT_EQ(client.problemFrameActive, atOnce.problemFrameActive);
        EXPECT_EQ(client.problemPaneHasFocus, atOnce.problemPaneHasFocus);
        EXPECT_TRUE(SamePixels(client.problemTreePicture, atOnce.problemTreePicture));
        EXPECT_TRUE(SamePixels(client.mainPicture, atOnce.mainPicture));
        switch (row.ending) {
            case PointEnding::UserTakesOver:
            case PointEnding::MainWindowPicture:
            case PointEnding::ClientActivates:
                EXPECT_EQ(user.atEnd.framed, 1);
                // The labels the point gave the model, in the tree.
                for (const char* name : {"Outer", "Inner", "Air"})
                    EXPECT_NE(std::find_if(user.problemTreeItems.begin(),
                                           user.problemTreeItems.end(),
                                           [name](const std::string& item) {
                                               return item.find(name) != std::string::npos;
                                           }),
                              user.problemTreeItems.end())
                        << name;
                break;
            case PointEnding::ClientSavesAndCloses:
                EXPECT_FALSE(user.problemOpenAtEnd);
                EXPECT_FALSE(user.savedProblem.empty());
                break;
            case PointEnding::ClientCloses:
                EXPECT_FALSE(user.problemOpenAtEnd);
                break;
        }
        if (row.ending == PointEnding::MainWindowPicture) EXPECT_GT(atOnce.mainPicture.Width(), 0);
    }
}

}  // namespace

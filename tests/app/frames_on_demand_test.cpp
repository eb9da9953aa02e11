// Frames made when somebody needs them. A program started for clients that
// no user has taken over opens a problem's own data document without its
// window and tree: the document holds a stand-in view, so it lives, saves
// and closes as a shown one does. The window is made, with the tree a seen
// program shows, as soon as a client asks for the document's windows or a
// user takes the program over. The problem's own tree is kept behind
// meanwhile and caught up before it is read (a picture, the user). Each scenario runs twice through the object
// model, once in a program the user took over at its start (frames made at
// once) and once unseen, and what a client or user then finds must agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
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
#include "platform/win/surface.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "problem/problem_doc.h"
#include "problem/solver_threads.h"
#include "problem/views/problem_tree_view.h"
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

}  // namespace

// The problem tree, driven through its tree control by clicks and commands:
// the entries show the problem's files, links, circuit and labels as the
// problem and its data documents change; double clicks and the open
// commands reach the application's opener; label picks by the user reach
// the problem's label observers; the context menu shows the problem's
// command states; and a finished solve asks whether to open the results.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/data_docs.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_driver.h"
#include "problem/stage_services.h"
#include "problem/stage_table.h"
#include "problem/views/problem_tree_view.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"
#include "tests/problem_views/recording_sender.h"
#include "tests/temp_dir.h"

namespace {

using ProblemSpace::AppServices;

// A model file holding only a header and its label section (usage bits:
// 1 area, 2 edge, 4 vertex).
void WriteModelWithLabels(const std::string& path,
                          const std::vector<std::pair<std::uint16_t, std::string>>& labels) {
    // The file is written straight through without seeking back, so the label count and the offset
    // of the label section have to be settled before the header goes out.
    ModelSpace::ModelFileHeader header;
    header.labelCount = static_cast<std::int32_t>(labels.size());
    header.ChooseVersion();
    // The records start directly behind the header, so the offset is the header's own size, taken
    // after ChooseVersion() has settled the version.
    header.labelOffset = header.Size();
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    header.Write(file);
    for (const auto& [usage, name] : labels) {
        ModelSpace::ModelFileLabelRecord record;
        record.usage = usage;
        record.name = name;
        record.Write(file);
    }
}

// A frame that outlives its window. The fixture holds it as a plain member and creates its window
// anew after DestroyWindow(), so the object must not delete itself as an MFC frame normally does
// when its window goes.
class TreeFrame : public CFrameWindow {
  public:
    void PostNcDestroy() override {}  // owned by the test
};

// One request to the opener, as the fixture's hook records it. For a file the slot is 0 model, 1
// data, 2 library or 3 circuit; for a link it is the index into the problem's links. The defaulted
// comparison lets whole vectors of calls be compared.
struct OpenCall {
    bool isLink;
    int slot;
    bool operator==(const OpenCall&) const = default;
};

// Keeps each announced label as "kind:name", so a pick of the area label Iron (kind 0) is recorded
// as "0:Iron". The tests clear the list before the step they look at.
class LabelRecorder : public Observer<const ModelSpace::TypedLabel&> {
  public:
    void Notify(const ModelSpace::TypedLabel& label) override {
        picks.push_back(std::to_string(label.kind) + ":" + label.name);
    }
    std::vector<std::string> picks;
};

// Every test starts with an unsaved kind of setup: a problem in memory named coil.pbm and a real
// model file on disk, but no window. A test shapes the problem first, then calls Show(), and after
// later changes calls Update(). Opening and running commands end in the recording hooks, so the
// tests read what the tree asked for from opened and commands.
class ProblemTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        // The hooks and services are global to the process. They are saved before the first one is
        // replaced and put back in TearDown().
        savedTreeHooks = GetProblemTreeHooks();
        savedRun = AppServices::Instance().runCommand;
        savedSelect = AppServices::Instance().selectLabelInViews;
        savedPost = ProblemSpace::GetSolveDriverHooks().postCommand;
        ProblemSpace::GetSolveDriverHooks().postCommand = nullptr;
        // Records the request and opens nothing. A test that wants the tree's own way of opening
        // sets this hook to null.
        GetProblemTreeHooks().openReferenced = [this](CProblemDoc&, bool isLink, int slot) {
            opened.push_back({isLink, slot});
        };
        AppServices::Instance().runCommand = [this](CProblemDoc&, unsigned id) {
            commands.push_back(id);
        };
        problem = std::make_unique<CProblemDoc>();
        // The unique_ptr owns the problem. With auto-delete on, an MFC document deletes itself
        // when its last view closes, and destroying the frame would then free it a second time.
        problem->m_bAutoDelete = false;
        // False keeps the path out of the list of recent files.
        problem->SetPathName(dir.File("coil.pbm"), false);
        problem->SetTitle("coil.pbm");
        modelPath = dir.File("coil.mod");
        // Area labels Iron, Air and Coil, the edge label Wall and the vertex label Tip. The
        // expected void entries of the label tests follow from this list and the data documents
        // each test attaches.
        WriteModelWithLabels(modelPath,
                             {{1, "Iron"}, {1, "Air"}, {1, "Coil"}, {2, "Wall"}, {4, "Tip"}});
    }
    void TearDown() override {
        // The window goes first, while the problem its view shows still exists. A test may have
        // destroyed the frame itself or never shown it, hence the check.
        if (frame.m_hWnd != nullptr) frame.DestroyWindow();
        WinApp::PumpUntilIdle();
        // The fixture's data documents are its own (a test whose problem
        // opened its documents has closed it already).
        if (problem) problem->m_pDataDoc[0] = problem->m_pDataDoc[1] = nullptr;
        problem.reset();
        // The recording lambdas hold a pointer to this fixture, so they must not stay installed
        // after it is gone.
        GetProblemTreeHooks() = savedTreeHooks;
        AppServices::Instance().runCommand = savedRun;
        AppServices::Instance().selectLabelInViews = savedSelect;
        ProblemSpace::GetSolveDriverHooks().postCommand = savedPost;
    }

    // Creates the frame and the tree in it. The first filling happens here, so kind, files, links
    // and data documents should be set before the call or be followed by Update(). An ASSERT
    // failing in here leaves only this function, not the test that called it.
    void Show() {
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Problem", WS_OVERLAPPED,
                                   CRect(0, 0, 420, 560), nullptr, 0));
        view = CreateProblemTreeView(frame, *problem);
        ASSERT_NE(view, nullptr);
        // Sends the views their initial update, which is when an MFC view first reads its
        // document.
        frame.InitialUpdateFrame(problem.get(), true);
        WinApp::PumpUntilIdle();
    }
    // With no sender named no view is left out of the update. Hint 0 with a null pointer names no
    // particular label; the tests that change one label call UpdateAllViews() themselves with that
    // label.
    void Update(std::intptr_t hint = 0, const char* name = nullptr) {
        problem->UpdateAllViews(nullptr, hint, const_cast<char*>(name));
        WinApp::PumpUntilIdle();
    }

    CTreeCtrl& Tree() { return view->GetTreeCtrl(); }
    std::string Text(HTREEITEM item) { return Tree().GetItemText(item); }
    // The texts one level below the item, in the order the tree shows them. Comparing the result
    // with a list therefore checks the sorting as well as the contents.
    std::vector<std::string> Children(HTREEITEM item) {
        std::vector<std::string> texts;
        for (HTREEITEM c = Tree().GetChildItem(item); c != nullptr;
             c = Tree().GetNextSiblingItem(c))
            texts.push_back(Text(c));
        return texts;
    }
    // Counts from 0 and gives null when there are too few children. For index 1 the loop steps
    // once, to the second child, and stops as the count has reached 0.
    HTREEITEM Child(HTREEITEM item, int index) {
        HTREEITEM c = Tree().GetChildItem(item);
        while (c != nullptr && index-- > 0) c = Tree().GetNextSiblingItem(c);
        return c;
    }
    // A point on the item's text, for the simulated mouse.
    CPoint Centre(HTREEITEM item) {
        // A tree control has no rectangle for an item that is not visible, for instance under a
        // collapsed parent. Scrolling it into view, which also expands its parents, has to come
        // before GetItemRect().
        Tree().EnsureVisible(item);
        WinApp::PumpUntilIdle();
        CRect r;
        // True asks for the rectangle of the text alone, so the click lands on the label and not
        // on the expand button or the empty part of the row.
        EXPECT_TRUE(Tree().GetItemRect(item, &r, true));
        return r.CenterPoint();
    }
    // Writes the link straight into the problem's array. Tag and source kind together choose the
    // caption the tree gives it.
    void AddLink(int index, std::int32_t tag, std::int32_t sourceKind, const std::string& file) {
        ProblemLink& link = problem->m_Links[index];
        link.m_nTag = tag;
        link.m_nSourceKind = sourceKind;
        link.m_szFile = PathBuffer(dir.File(file));
        // The count follows the last index written, so links must be added as 0, 1, 2 and so on.
        // Writing index 0 after index 1 would cut the list back to one link.
        problem->m_nLinks = index + 1;
    }
    // A data document filled with the given pairs of list and name, where list 0 holds area, 1
    // edge and 2 vertex labels. It takes the problem's kind at the moment of the call, so m_nKind
    // must be set before. The caller owns the document; the problem gets a bare pointer to it.
    std::unique_ptr<CDataDoc> MakeData(const std::vector<std::pair<int, std::string>>& labels) {
        auto data = CreateDataDocument(problem->m_nKind, true);
        data->m_bAutoDelete = false;
        for (const auto& [list, name] : labels) data->GetLabelList(list)->Add(name, LabelBody{});
        return data;
    }

    // Declared first and so destroyed last, after the problem whose paths lead into it.
    test_support::TempDir dir;
    std::string modelPath;
    std::unique_ptr<CProblemDoc> problem;
    TreeFrame frame;
    // Set by Show() and owned by the frame's window, not by the test. It must not be used after
    // frame.DestroyWindow() until the next Show().
    CProblemTreeView* view = nullptr;
    std::vector<OpenCall> opened;
    std::vector<unsigned> commands;
    ProblemTreeHooks savedTreeHooks;
    std::function<void(CProblemDoc&, unsigned)> savedRun;
    std::function<void(CProblemDoc&, const ModelSpace::TypedLabel&)> savedSelect;
    std::function<void(CView&, unsigned)> savedPost;
};

// Builds a fresh problem and a fresh window for each row and compares the whole tree with it.
// Kinds 6 and 7 get a circuit entry even without a circuit file, while kinds 1, 2 and 4 get none.
TEST_F(ProblemTreeTest, TheEntriesShowTheProblemsFilesLinksAndCircuit) {
    struct Row {
        const char* name;
        std::int32_t kind;
        bool model, data1, circuit;
        // Tag, source kind and file name. The tag alone does not fix the caption: tag 10 reads
        // "Electric forces" from a source of kind 8 and "Magnetic forces" from one of kind 1.
        std::vector<std::tuple<std::int32_t, std::int32_t, const char*>> links;
        std::vector<std::string> files;  // the three file entries
        std::vector<std::string> linkCaptions;
        std::vector<std::string> linkFiles;  // under the captions, in caption order
        const char* circuitText;             // null: no circuit entry
        // The slot the circuit entry should carry: 3 with a circuit file, -1 without. It is not
        // looked at in rows that have no circuit entry.
        int circuitSlot;
    };
    const Row rows[] = {
        {"a bare problem",
         2,
         false,
         false,
         false,
         {},
         {"Model: (none)", "Data: (none)", "Library: (none)"},
         {"No links"},
         {},
         nullptr,
         -1},
        {"files named relative to the problem",
         1,
         true,
         true,
         false,
         {},
         {"Model: coil.mod", "Data: coil.dms", "Library: (none)"},
         {"No links"},
         {},
         nullptr,
         -1},
        {"a transient magnetic problem shows its circuit",
         7,
         true,
         false,
         true,
         {},
         {"Model: coil.mod", "Data: (none)", "Library: (none)"},
         {"No links"},
         {},
         "Circuit: coil.kcr",
         3},
        {"an AC magnetic problem without a circuit file",
         6,
         false,
         false,
         false,
         {},
         {"Model: (none)", "Data: (none)", "Library: (none)"},
         {"No links"},
         {},
         "Circuit: (none)",
         -1},
        {"links captioned by kind and sorted",
         4,
         false,
         false,
         false,
         {{20, 2, "heat.pbm"}, {10, 8, "acflow.pbm"}},
         {"Model: (none)", "Data: (none)", "Library: (none)"},
         {"Electric forces", "Temperature field"},
         {"acflow.pbm", "heat.pbm"},
         nullptr,
         -1},
        {"forces of a magnetic source, heat, magnetic state",
         7,
         false,
         false,
         false,
         {{10, 1, "ms.pbm"}, {30, 5, "flow.pbm"}, {25, 6, "ac.pbm"}},
         {"Model: (none)", "Data: (none)", "Library: (none)"},
         {"Generated heat", "Initial magnetic state", "Magnetic forces"},
         {"flow.pbm", "ac.pbm", "ms.pbm"},
         "Circuit: (none)",
         -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Replacing the pointer destroys the problem of the row before. That is possible because
        // the end of the loop has already destroyed the window that showed it.
        problem = std::make_unique<CProblemDoc>();
        problem->m_bAutoDelete = false;
        problem->SetPathName(dir.File("coil.pbm"), false);
        problem->m_nKind = row.kind;
        if (row.model) problem->SetFileName(kSlotModel, dir.File("coil.mod"));
        if (row.data1) problem->SetFileName(kSlotData1, dir.File("coil.dms"));
        if (row.circuit) problem->SetFileName(kSlotCircuit, dir.File("coil.kcr"));
        for (std::size_t j = 0; j < row.links.size(); ++j) {
            const auto& [tag, source, file] = row.links[j];
            AddLink(static_cast<int>(j), tag, source, file);
        }
        Show();
        EXPECT_EQ(Text(view->GetRootItem()), problem->GetDescription());
        // Three file entries and the links entry make four; the circuit is the fifth.
        EXPECT_EQ(Children(view->GetRootItem()).size(), row.circuitText ? 5u : 4u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Text(view->GetFileItem(i)), row.files[i]);
            const bool named = !problem->GetFileName(i).empty();
            // An entry whose file is not named still stands in the tree but carries slot -1, which
            // marks that there is nothing to open.
            EXPECT_EQ(view->GetFileObject(i).m_nSlot, named ? i : -1);
        }
        EXPECT_EQ(Children(view->GetLinksItem()), row.linkCaptions);
        // Flattens the two levels under the links entry. In the row with heat.pbm and acflow.pbm
        // the captions sort to "Electric forces", "Temperature field", so the files come out as
        // acflow.pbm, heat.pbm, the reverse of the order they were added in.
        std::vector<std::string> linkFiles;
        for (HTREEITEM c = Tree().GetChildItem(view->GetLinksItem()); c != nullptr;
             c = Tree().GetNextSiblingItem(c))
            for (const std::string& text : Children(c)) linkFiles.push_back(text);
        EXPECT_EQ(linkFiles, row.linkFiles);
        for (std::size_t j = 0; j < row.links.size(); ++j) {
            // Link objects are found by the link's index in the problem, not by the sorted
            // position. Link 0, heat.pbm, keeps slot 0 although its caption is shown second.
            EXPECT_EQ(view->GetLinkObject(static_cast<int>(j)).m_nSlot, static_cast<int>(j));
            EXPECT_EQ(view->GetLinkObject(static_cast<int>(j)).m_nLink, 1);
        }
        if (row.circuitText != nullptr) {
            ASSERT_NE(view->GetCircuitItem(), nullptr);
            EXPECT_EQ(Text(view->GetCircuitItem()), row.circuitText);
            EXPECT_EQ(view->GetCircuitObject().m_nSlot, row.circuitSlot);
        } else {
            EXPECT_EQ(view->GetCircuitItem(), nullptr);
        }
        // The frame object is used again by the next row, and Show() can create its window only
        // when the old one is gone.
        frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
}

// One window stays open throughout. The problem is changed under it, and after each Update() the
// tree must match the new state without being created again.
TEST_F(ProblemTreeTest, LinksAndTheCircuitFollowTheProblem) {
    problem->m_nKind = 7;
    Show();
    EXPECT_EQ(Children(view->GetLinksItem()), std::vector<std::string>{"No links"});
    // A first link replaces the "no links" entry.
    AddLink(0, 20, 3, "heat.pbm");
    Update();
    EXPECT_EQ(Children(view->GetLinksItem()), std::vector<std::string>{"Temperature field"});
    // Kind 7 to 2 removes the circuit entry; back to 7 brings it without a
    // file until one is named.
    problem->SetKind(2);
    Update();
    EXPECT_EQ(view->GetCircuitItem(), nullptr);
    problem->SetKind(7);
    Update();
    ASSERT_NE(view->GetCircuitItem(), nullptr);
    EXPECT_EQ(view->GetCircuitObject().m_nSlot, -1);
    EXPECT_EQ(Text(view->GetCircuitItem()), "Circuit: (none)");
    problem->SetFileName(kSlotCircuit, dir.File("drive.kcr"));
    Update();
    EXPECT_EQ(view->GetCircuitObject().m_nSlot, 3);
    // The entry shows the name relative to the problem's folder, as the path given was absolute.
    EXPECT_EQ(Text(view->GetCircuitItem()), "Circuit: drive.kcr");
    // Removing the link brings the "no links" entry back.
    problem->m_nLinks = 0;
    Update();
    EXPECT_EQ(Children(view->GetLinksItem()), std::vector<std::string>{"No links"});
}

// A shown problem with both data documents attached. The first holds the area labels Iron and
// Extra, the second the area label Air and the edge label Wall. Against the model this leaves Coil
// and Tip without data, while Extra is known to the first document but not to the model.
class ProblemTreeLabelTest : public ProblemTreeTest {
  protected:
    void SetUp() override {
        ProblemTreeTest::SetUp();
        // Set before MakeData(), which creates the documents for the problem's kind.
        problem->m_nKind = 1;
        problem->SetFileName(kSlotModel, modelPath);
        problem->SetFileName(kSlotData1, dir.File("coil.dms"));
        problem->SetFileName(kSlotData2, dir.File("lib.dms"));
        first = MakeData({{0, "Iron"}, {0, "Extra"}});
        second = MakeData({{0, "Air"}, {1, "Wall"}});
        // Attached as bare pointers before Show(), so the first filling already lists their
        // labels. The base TearDown() takes the pointers out again before the problem is
        // destroyed.
        problem->m_pDataDoc[0] = first.get();
        problem->m_pDataDoc[1] = second.get();
        problem->m_DocLists.Add(&recorder);
        Show();
    }
    void TearDown() override {
        // Must come before the base TearDown(), which destroys the problem and with it the
        // observer list.
        problem->m_DocLists.Remove(&recorder);
        ProblemTreeTest::TearDown();
    }
    // Group 0 is the first data document and 1 the second; kinds 0, 1 and 2 are the heads Blocks,
    // Edges and Vertices. Gives null when the document of that group is not open.
    HTREEITEM Head(int group, int kind) { return view->GetLabelHead(group, kind); }
    // A void label is one the model uses but no data document holds. An item that is no label
    // entry, or a null one that was not found, fails the test and counts as not void. EXPECT is
    // used because ASSERT cannot return from a function with a result.
    bool IsVoid(HTREEITEM item) {
        auto* label = dynamic_cast<CProblemLabelItem*>(view->GetItemObject(item));
        EXPECT_NE(label, nullptr);
        return label != nullptr && label->m_bVoid;
    }

    std::unique_ptr<CDataDoc> first, second;
    LabelRecorder recorder;
};

TEST_F(ProblemTreeLabelTest, EachDataFileListsItsLabelsAndTheFirstTheVoidOnes) {
    EXPECT_EQ(Children(view->GetFileItem(1)),
              (std::vector<std::string>{"Blocks", "Edges", "Vertices"}));
    // Area labels of the first document: its own, and the model's label
    // that no document holds (Coil) as void; Air is the second's only.
    EXPECT_EQ(Children(Head(0, 0)), (std::vector<std::string>{"Coil", "Extra", "Iron"}));
    EXPECT_TRUE(IsVoid(view->FindItemByName(0, 0, "Coil")));
    EXPECT_FALSE(IsVoid(view->FindItemByName(0, 0, "Iron")));
    EXPECT_EQ(Children(Head(0, 1)), std::vector<std::string>{"(no labels)"}) << "Wall is held";
    EXPECT_EQ(Children(Head(0, 2)), std::vector<std::string>{"Tip"});
    EXPECT_TRUE(IsVoid(view->FindItemByName(0, 2, "Tip")));
    // Extra and Iron do not appear here: a document lists its own labels, and the void ones go to
    // the first document's heads alone.
    EXPECT_EQ(Children(Head(1, 0)), std::vector<std::string>{"Air"});
    EXPECT_EQ(Children(Head(1, 1)), std::vector<std::string>{"Wall"});
    EXPECT_EQ(Children(Head(1, 2)), std::vector<std::string>{"(no labels)"});

    // Without the second document its labels become void under the first,
    // and its file entry holds nothing.
    problem->m_pDataDoc[1] = nullptr;
    Update();
    EXPECT_EQ(Children(Head(0, 0)), (std::vector<std::string>{"Air", "Coil", "Extra", "Iron"}));
    EXPECT_EQ(Children(Head(0, 1)), std::vector<std::string>{"Wall"});
    EXPECT_TRUE(Children(view->GetFileItem(2)).empty());
    // Without its document the group has no heads at all, unlike an open document with an empty
    // list, which keeps the head and shows a placeholder.
    EXPECT_EQ(Head(1, 0), nullptr);
    // A closed first document leaves the second's labels listed.
    problem->m_pDataDoc[0] = nullptr;
    problem->m_pDataDoc[1] = second.get();
    Update();
    // The void labels go with the first document. Coil and Tip are still without data, yet they
    // are not moved under the second.
    EXPECT_TRUE(Children(view->GetFileItem(1)).empty());
    EXPECT_EQ(Children(Head(1, 0)), std::vector<std::string>{"Air"});
}

// The rows run in order on the same two documents and build on each other. Coil gets data in row
// one, Iron turns void in row two, Extra disappears in row three, Coil moves to the second
// document in row four, and the edge label Wall turns void in row five. A row moved or removed
// changes what the later ones must expect.
TEST_F(ProblemTreeLabelTest, AChangedLabelChangesOnlyItsEntry) {
    struct Row {
        const char* name;
        std::function<void()> change;
        int kind;
        const char* label;
        std::vector<std::string> firstAreas;  // Children(Head(0, kind))
        std::vector<std::string> secondAreas;
        // The changed entry is expected to become the selected one, in whichever group now shows
        // it. When the label has left the tree altogether the selection must stay where it was.
        const char* selected;  // text of the selected entry, null: unchanged
        bool selectedVoid;
    };
    const Row rows[] = {
        {"a void label gets data",
         [this] { first->GetLabelList(0)->Add("Coil", LabelBody{}); },
         0,
         "Coil",
         {"Coil", "Extra", "Iron"},
         {"Air"},
         "Coil",
         false},
        {"a label that loses its data but is in the model turns void",
         [this] { first->GetLabelList(0)->RemoveByName("Iron"); },
         0,
         "Iron",
         {"Coil", "Extra", "Iron"},
         {"Air"},
         "Iron",
         true},
        {"a label the model does not know goes",
         [this] { first->GetLabelList(0)->RemoveByName("Extra"); },
         0,
         "Extra",
         {"Coil", "Iron"},
         {"Air"},
         nullptr,
         false},
        {"a new label of the second document joins it, and leaves the first",
         [this] {
             first->GetLabelList(0)->RemoveByName("Coil");
             second->GetLabelList(0)->Add("Coil", LabelBody{});
         },
         0,
         "Coil",
         {"Iron"},
         {"Air", "Coil"},
         "Coil",
         false},
        {"the last vertex label goes and the placeholder comes",
         [this] { second->GetLabelList(1)->RemoveByName("Wall"); },
         1,
         "Wall",
         {"Wall"},
         {"(no labels)"},
         "Wall",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A known starting point: a row that expects no new selection can then check that the root
        // is still selected.
        Tree().SelectItem(view->GetRootItem());
        // Cleared after the selection above, so the list holds just what the change itself would
        // announce.
        recorder.picks.clear();
        row.change();
        ModelSpace::TypedLabel label;
        // The names here are shorter than 16 characters, and strncpy fills the rest with zeros, so
        // the text ends properly. For kind 0 the hint passed below is 0, as in Update(); the
        // pointer to this label is what tells the two apart.
        std::strncpy(label.name, row.label, 16);
        label.kind = row.kind;
        // As the problem passes a model's label event on.
        problem->UpdateAllViews(nullptr, row.kind, &label);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(Children(Head(0, row.kind)), row.firstAreas);
        EXPECT_EQ(Children(Head(1, row.kind)), row.secondAreas);
        const HTREEITEM selected = Tree().GetSelectedItem();
        if (row.selected != nullptr) {
            EXPECT_EQ(Text(selected), row.selected);
            EXPECT_EQ(IsVoid(selected), row.selectedVoid);
        } else {
            EXPECT_EQ(selected, view->GetRootItem());
        }
        EXPECT_TRUE(recorder.picks.empty()) << "a change is no pick of the user";
    }
}

TEST_F(ProblemTreeLabelTest, OnlyTheUsersPicksOfLabelsAreAnnounced) {
    // Opens the file entries first and then the heads below them, so that every item to be clicked
    // is already unfolded and no parent has to open between the clicks.
    for (int group = 0; group < 2; ++group) Tree().Expand(view->GetFileItem(1 + group), TVE_EXPAND);
    for (int group = 0; group < 2; ++group)
        for (int kind = 0; kind < 3; ++kind) Tree().Expand(Head(group, kind), TVE_EXPAND);
    WinApp::PumpUntilIdle();
    struct Row {
        const char* name;
        HTREEITEM item;
        std::vector<std::string> picks;
    };
    // The item handles are taken once, before the clicks. Picking a label must therefore not
    // rebuild the tree, or the later handles would no longer be valid.
    const Row rows[] = {
        {"a label of the first document", view->FindItemByName(0, 0, "Iron"), {"0:Iron"}},
        {"a void label", view->FindItemByName(0, 0, "Coil"), {"0:Coil"}},
        {"an edge label of the second", view->FindItemByName(1, 1, "Wall"), {"1:Wall"}},
        {"a placeholder is no label", Child(Head(1, 2), 0), {}},
        {"a head is no label", Head(0, 1), {}},
        {"nor is a file", view->GetFileItem(0), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.item, nullptr);
        recorder.picks.clear();
        InputSim::Click(view, Centre(row.item));
        WinApp::PumpUntilIdle();
        // The entry is selected in every row, also where nothing is announced. What differs is
        // whether the selected entry stands for a label.
        EXPECT_EQ(Tree().GetSelectedItem(), row.item);
        EXPECT_EQ(recorder.picks, row.picks);
    }
    // The keyboard picks too.
    Tree().SelectItem(view->FindItemByName(0, 0, "Coil"));
    // Keys go to the window that has the focus, so the view takes it before the key is pressed.
    view->SetFocus();
    recorder.picks.clear();
    // The area labels of the first document are sorted Coil, Extra, Iron, so one step down from
    // Coil reaches Extra.
    InputSim::PressKey(view, VK_DOWN);
    EXPECT_EQ(recorder.picks, std::vector<std::string>{"0:Extra"});

    // A selection from outside (the model's label event) selects without
    // echoing: the first document's entry first, else the second's.
    recorder.picks.clear();
    // Connects the tree to the application services, so that the problem's SelectLabelInViews()
    // reaches it. TearDown() puts the former service back.
    InstallProblemTreeServices();
    ModelSpace::TypedLabel label;
    std::strcpy(label.name, "Air");
    label.kind = 0;
    problem->SelectLabelInViews(label);
    // Air is held by the second document and has no entry under the first, so the search has to go
    // on to group 1.
    EXPECT_EQ(Tree().GetSelectedItem(), view->FindItemByName(1, 0, "Air"));
    std::strcpy(label.name, "Iron");
    problem->SelectLabelInViews(label);
    EXPECT_EQ(Tree().GetSelectedItem(), view->FindItemByName(0, 0, "Iron"));
    EXPECT_TRUE(recorder.picks.empty());
}

TEST_F(ProblemTreeTest, DoubleClicksOpenTheWindowsOfTheEntries) {
    // Kind 7 gives the tree a circuit entry to click.
    problem->m_nKind = 7;
    problem->SetFileName(kSlotModel, modelPath);
    problem->SetFileName(kSlotData1, dir.File("coil.dms"));
    problem->SetFileName(kSlotCircuit, dir.File("coil.kcr"));
    AddLink(0, 20, 3, "heat.pbm");
    auto data = MakeData({{0, "Iron"}});
    problem->m_pDataDoc[0] = data.get();
    Show();
    // Two levels down from the links entry: the first child is the caption "Temperature field",
    // and the file below it is what opens.
    const HTREEITEM link = Child(Child(view->GetLinksItem(), 0), 0);
    struct Row {
        const char* name;
        HTREEITEM item;
        std::vector<OpenCall> opened;
    };
    // The expected calls follow the slots of the entries. An entry with nothing to open must leave
    // the list empty, not ask for slot -1.
    const Row rows[] = {
        {"the model", view->GetFileItem(0), {{false, 0}}},
        {"the data file", view->GetFileItem(1), {{false, 1}}},
        {"the circuit", view->GetCircuitItem(), {{false, 3}}},
        {"a link opens its problem", link, {{true, 0}}},
        {"a library not named", view->GetFileItem(2), {}},
        {"the problem itself", view->GetRootItem(), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        opened.clear();
        InputSim::DoubleClick(view, Centre(row.item));
        WinApp::PumpUntilIdle();
        EXPECT_EQ(opened, row.opened);
    }
    // An entry that opens nothing keeps the tree's own double click: it
    // expands and collapses.
    const HTREEITEM head = view->GetLinksItem();
    // Earlier clicks have already unfolded this entry by scrolling to the link below it, so the
    // test compares the state before and after instead of expecting a fixed one.
    const UINT before = Tree().GetItemState(head, TVIS_EXPANDED);
    InputSim::DoubleClick(view, Centre(head));
    WinApp::PumpUntilIdle();
    EXPECT_NE(Tree().GetItemState(head, TVIS_EXPANDED), before);
}

// A label entry opens the label's property sheet in the data document that
// holds it; a void one (a model label no document holds) in the first,
// where the sheet's OK makes the label.
TEST_F(ProblemTreeTest, DoubleClicksOnLabelsOpenTheirSheets) {
    problem->SetFileName(kSlotModel, modelPath);
    auto first = MakeData({{0, "Iron"}});
    auto second = MakeData({{1, "Wall"}});
    problem->m_pDataDoc[0] = first.get();
    problem->m_pDataDoc[1] = second.get();
    Show();
    // This hook is not among those the fixture saves, so the test saves it and puts it back
    // itself.
    auto savedSheet = GetDataDocHooks().runLabelSheet;
    std::vector<std::string> sheets;
    // Stands in for the property sheet and answers as if the user had pressed OK at once. It notes
    // which document was asked by comparing addresses, giving for example "second:Wall".
    GetDataDocHooks().runLabelSheet = [&sheets, &first](CDataDoc& doc, DataEditor::Item& record,
                                                        LabelProperties&, const ProblemSummary&) {
        sheets.push_back((&doc == first.get() ? "first:" : "second:") + record.name);
        return true;  // OK
    };
    struct Row {
        const char* name;
        int group, kind;
        const char* label;
        std::vector<std::string> sheets;
    };
    const Row rows[] = {
        {"a label of the first document", 0, 0, "Iron", {"first:Iron"}},
        {"a label of the second document", 1, 1, "Wall", {"second:Wall"}},
        {"a void label", 0, 0, "Coil", {"first:Coil"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sheets.clear();
        // The item is looked up in each row and not in the table, since a sheet's OK can change
        // the entries of the tree.
        const HTREEITEM item = view->FindItemByName(row.group, row.kind, row.label);
        ASSERT_NE(item, nullptr);
        Tree().EnsureVisible(item);
        InputSim::DoubleClick(view, Centre(item));
        WinApp::PumpUntilIdle();
        EXPECT_EQ(sheets, row.sheets);
    }
    // The replaced hook refers to local variables of this test, so it must go before they do.
    GetDataDocHooks().runLabelSheet = savedSheet;
    // The void label was made by the sheet's OK, and the tree shows it as
    // a label now.
    EXPECT_NE(first->FindLabel("Coil", 0), nullptr);
    // The entry is found anew by name, since its object may have been replaced when the label
    // stopped being void.
    auto* coil =
        dynamic_cast<CProblemLabelItem*>(view->GetItemObject(view->FindItemByName(0, 0, "Coil")));
    ASSERT_NE(coil, nullptr);
    EXPECT_FALSE(coil->m_bVoid);
    EXPECT_TRUE(opened.empty()) << "a label opens no document";
}

TEST_F(ProblemTreeTest, OpenCommandsMapTheSelectionToASlot) {
    // Kind 6 shows a circuit entry, but no circuit file is named, so it can be selected and still
    // has nothing to open.
    problem->m_nKind = 6;
    problem->SetFileName(kSlotModel, modelPath);
    AddLink(0, 10, 0, "es.pbm");
    Show();
    const HTREEITEM link = Child(Child(view->GetLinksItem(), 0), 0);
    // "Open first" acts on the selected entry, while the other open commands go to their own slot
    // whatever is selected. That is why "open model" is enabled with the links entry selected.
    struct Row {
        const char* name;
        HTREEITEM selected;
        UINT command;
        bool enabled;
        std::vector<OpenCall> opened;
    };
    const Row rows[] = {
        {"open selected: the model", view->GetFileItem(0), kCmdOpenFirst, true, {{false, 0}}},
        {"open selected: a link", link, kCmdOpenFirst, true, {{true, 0}}},
        {"open selected: a data file not named", view->GetFileItem(1), kCmdOpenFirst, false, {}},
        {"open selected: the circuit not named", view->GetCircuitItem(), kCmdOpenFirst, false, {}},
        {"open selected: the links head", view->GetLinksItem(), kCmdOpenFirst, false, {}},
        {"open model", view->GetLinksItem(), kCmdOpenModel, true, {{false, 0}}},
        {"open data not named", view->GetFileItem(0), kCmdOpenData, false, {}},
        {"open library not named", view->GetFileItem(0), kCmdOpenLibrary, false, {}},
        {"open circuit without a circuit", view->GetFileItem(0), kCmdOpenCircuit, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree().SelectItem(row.selected);
        CCmdUI ui;
        ui.m_nID = row.command;
        // Asks for the command's state the way a menu does before it is shown. True means that the
        // command was handled somewhere on the view's route, whether or not it is enabled.
        EXPECT_TRUE(view->OnCmdMsg(row.command, CN_UPDATE_COMMAND_UI, &ui, nullptr));
        EXPECT_EQ(ui.m_bEnabled, row.enabled);
        opened.clear();
        // Sent even when the command is disabled. A grayed menu item would not send it, but an
        // accelerator or another window might, so the handler itself must open nothing in those
        // rows.
        view->SendMessage(WM_COMMAND, row.command);
        EXPECT_EQ(opened, row.opened);
    }
    // Once the circuit and the data files are named they open.
    problem->SetFileName(kSlotCircuit, dir.File("drive.kcr"));
    problem->SetFileName(kSlotData1, dir.File("es.dhe"));
    problem->SetFileName(kSlotData2, dir.File("library.dhe"));
    Update();
    opened.clear();
    view->SendMessage(WM_COMMAND, kCmdOpenCircuit);
    view->SendMessage(WM_COMMAND, kCmdOpenData);
    view->SendMessage(WM_COMMAND, kCmdOpenLibrary);
    Tree().SelectItem(view->GetFileItem(2));
    view->SendMessage(WM_COMMAND, kCmdOpenFirst);
    // Circuit, data and library by their own commands, then the library once more through the
    // selection, in the order they were sent.
    EXPECT_EQ(opened, (std::vector<OpenCall>{{false, 3}, {false, 1}, {false, 2}, {false, 2}}));
}

TEST_F(ProblemTreeTest, WithoutAWindowForTheDocumentTheTreeSaysSo) {
    // Without the hook the tree turns to the application's document templates; with the model
    // template also null there is nothing that could make a window.
    GetProblemTreeHooks().openReferenced = nullptr;
    auto& services = AppServices::Instance();
    CDocTemplate* savedModels = services.m_pModelTemplate;
    services.m_pModelTemplate = nullptr;
    problem->SetFileName(kSlotModel, modelPath);
    Show();
    std::vector<std::string> texts;
    // Takes the message boxes for as long as it lives, so the test does not stop at a real one.
    ScopedMessageBoxPresenter presenter([&texts](const std::string& text, unsigned) {
        texts.push_back(text);
        return kIdOk;
    });
    view->SendMessage(WM_COMMAND, kCmdOpenModel);
    // SendMessage() returns when the command is done, so the template can be restored at once.
    // Doing it before the assertion means a failure cannot leave it null for later tests.
    services.m_pModelTemplate = savedModels;
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("coil.mod"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("not available in this build"), std::string::npos) << texts[0];
}

TEST_F(ProblemTreeTest, WithAWindowForTheDocumentTheTemplateOpensIt) {
    GetProblemTreeHooks().openReferenced = nullptr;
    auto& services = AppServices::Instance();
    CDocTemplate* savedModels = services.m_pModelTemplate;
    std::vector<std::string> framesAsked;
    // A template that can create the model document but whose frame function returns null. This is
    // enough to show that the tree reached the template, with no model window to clean up.
    CMultiDocTemplate models(
        130, [] { return std::make_unique<ModelSpace::CModelDocImpl>(); },
        [&framesAsked](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
            framesAsked.push_back(doc != nullptr ? "model" : "none");
            return nullptr;  // the test makes no window: the open then fails
        });
    services.m_pModelTemplate = &models;
    auto savedReport = DocumentHooks().reportMessage;
    std::vector<unsigned> reported;
    // Catches the message the template reports by its number when no frame could be made. The
    // boxes with text go to the presenter below, so the two kinds of message can be told apart.
    DocumentHooks().reportMessage = [&reported](unsigned id, const std::string&) {
        reported.push_back(id);
    };
    std::vector<std::string> texts;
    ScopedMessageBoxPresenter presenter([&texts](const std::string& text, unsigned) {
        texts.push_back(text);
        return kIdOk;
    });
    problem->SetFileName(kSlotModel, modelPath);
    Show();
    view->SendMessage(WM_COMMAND, kCmdOpenModel);
    // The template is a local variable, so the services must not keep pointing to it.
    services.m_pModelTemplate = savedModels;
    DocumentHooks().reportMessage = savedReport;
    EXPECT_EQ(framesAsked, std::vector<std::string>{"model"}) << "the template was asked";
    // One failure, reported by the template. The tree adds no message of its own.
    EXPECT_EQ(reported, std::vector<unsigned>{AFX_IDP_FAILED_TO_CREATE_DOC});
    EXPECT_TRUE(texts.empty()) << "no not-available message when a window can be made";
}

TEST_F(ProblemTreeTest, TheContextMenuShowsTheProblemsCommands) {
    // Replaces the mail program for this test, so that each row can choose whether one is
    // installed.
    test_support::ScopedRecordingSender mail;
    problem->m_nKind = 2;
    problem->SetFileName(kSlotModel, modelPath);
    Show();
    struct Row {
        const char* name;
        bool mailInstalled;
        UINT click;
        std::vector<unsigned> commands;  // reaching the application
    };
    // "Item properties" on the root arrives as the properties command of the problem, since the
    // root stands for the problem itself. The other commands reach the application under their own
    // number.
    const Row rows[] = {
        {"properties of the problem", true, kCmdItemProperties, {kCmdProperties}},
        {"solving", true, kCmdSolve, {kCmdSolve}},
        {"mail without a mail program", false, kCmdSendMail, {}},
        {"mail", true, kCmdSendMail, {kCmdSendMail}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mail.sender->installed = row.mailInstalled;
        commands.clear();
        // Worked out before the task is posted, because Centre() pumps messages and would run the
        // task before there is a menu.
        const CPoint at = Centre(view->GetRootItem());
        std::vector<MenuInput::OpenItem> shown;
        // An open menu runs its own message loop and Click() does not return until it closes. The
        // task is queued beforehand and runs inside that loop, where it reads the items and
        // chooses one.
        WinApp::PostTask([&shown, &row] {
            shown = MenuInput::Items();
            MenuInput::ClickItem(row.click);
            // Clicking a grayed item leaves the menu open. Escape closes it then; otherwise the
            // loop of the menu would not end.
            if (MenuInput::IsOpen()) MenuInput::PressKey(VK_ESCAPE);
        });
        // The last argument makes it a click of the right button, which opens the context menu.
        InputSim::Click(view, at, true);
        WinApp::PumpUntilIdle();
        // Gives "absent" for a command that is not in the menu, so a missing item fails with a
        // different text than a grayed one.
        const auto state = [&shown](UINT id) {
            for (const auto& entry : shown)
                if (entry.id == id) return entry.enabled ? "enabled" : "grayed";
            return "absent";
        };
        EXPECT_STREQ(state(kCmdItemProperties), "enabled");
        EXPECT_STREQ(state(kCmdOpenModel), "enabled");
        EXPECT_STREQ(state(kCmdOpenFirst), "grayed") << "the root opens nothing";
        EXPECT_STREQ(state(kCmdOpenCircuit), "grayed") << "kind 2 has no circuit";
        EXPECT_STREQ(state(kCmdSolve), "enabled");
        EXPECT_STREQ(state(kCmdSendMail), row.mailInstalled ? "enabled" : "grayed");
        EXPECT_EQ(commands, row.commands);
    }
}

TEST_F(ProblemTreeTest, AFinishedSolveAsksWhetherToOpenTheResults) {
    Show();
    InstallProblemTreeServices();
    // Results windows of the general family only, as in this build.
    ProblemSpace::SolveDriverHooks& driver = ProblemSpace::GetSolveDriverHooks();
    // A copy of all the driver's hooks, written back at the end; the fixture itself restores just
    // the posting hook.
    const ProblemSpace::SolveDriverHooks savedDriver = driver;
    driver.openResults = [](CProblemDoc&, int) -> CDocument* { return nullptr; };
    // Makes the outcome depend on the problem's kind: kind 0 belongs to the general family and has
    // a results window here, while kinds 4 and 6 do not.
    driver.hasResultsWindow = [](int family) { return family == ProblemSpace::kFamilyGeneral; };
    struct Box {
        std::string text;
        unsigned style;
    };
    std::vector<Box> boxes;
    int answer = kIdNo;
    // Yes-or-No is the question of the view; any other box comes from the
    // analysis of a problem that has no results, and is cancelled.
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned style) {
        boxes.push_back({text, style});
        return (style & 0xF) == MB_YESNO ? answer : kIdCancel;
    });
    struct Row {
        const char* name;
        std::int32_t kind;
        bool unattended;
        int answer;
        std::size_t questions;
        std::size_t notices;  // solved, nothing offered
        bool analysed;
    };
    const Row rows[] = {
        {"No leaves the results closed", 0, false, kIdNo, 1, 0, false},
        {"Yes analyses the results", 0, false, kIdYes, 1, 0, true},
        {"unattended nobody is asked", 0, true, kIdYes, 0, 0, false},
        {"stress results have no window: told, not asked", 4, false, kIdYes, 0, 1, false},
        {"AC results have no window: told, not asked", 6, false, kIdYes, 0, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        problem->m_nKind = row.kind;
        boxes.clear();
        answer = row.answer;
        int fronts = 0;
        // Replaced in every row, since the lambda counts into a variable of that row.
        GetProblemTreeHooks().bringMainWindowToFront = [&fronts] { ++fronts; };
        ProblemSpace::ScopedUnattended unattended(row.unattended);
        // As the solver thread posts it at the end of a solve.
        ProblemSpace::PostSolveNotice(*problem, true);
        // The notice is only posted; the question or the message appears while the queue is being
        // worked off.
        WinApp::PumpUntilIdle();
        std::size_t questions = 0;
        std::size_t notices = 0;
        // Sorts the boxes into questions and notices. Whatever is left over came from analysing
        // the results, which happens just after a Yes.
        for (const Box& box : boxes) {
            if ((box.style & 0xF) == MB_YESNO) {
                ++questions;
                EXPECT_NE(box.text.find("coil.pbm"), std::string::npos) << box.text;
                // The next four bits of the style hold the icon.
                EXPECT_EQ(box.style & 0xF0, MB_ICONQUESTION) << "a question, not a warning";
            } else if (box.text.find("has been solved") != std::string::npos) {
                ++notices;
                EXPECT_NE(box.text.find("not available in this build"), std::string::npos)
                    << box.text;
                EXPECT_EQ(box.style & 0xF, MB_OK) << "nothing to choose";
            }
        }
        EXPECT_EQ(questions, row.questions);
        EXPECT_EQ(notices, row.notices);
        // The main window comes to the front once for each box that tells the user about the
        // solve, and stays where it is when nobody is told.
        EXPECT_EQ(fronts, static_cast<int>(row.questions + row.notices));
        // One question and a further box from the analysis give 2 > 1, so the results were
        // analysed. With No there is the question alone, and 1 > 1 is false.
        EXPECT_EQ(boxes.size() > questions + notices, row.analysed);
        // The command that would open them is offered exactly when the
        // question is.
        ProblemCommandUI state;
        ASSERT_TRUE(problem->OnCmdMsg(kCmdAnalyzeResults, kProblemCommandUpdate, &state, nullptr));
        // The results window of the family decides, not whether somebody was asked: the unattended
        // row of kind 0 has no question and still expects the command enabled.
        EXPECT_EQ(state.enabled, row.notices == 0);
    }
    driver = savedDriver;
}

TEST_F(ProblemTreeTest, AProblemSolvedAfterAnEditOpensItsResultsWithoutAnotherSolve) {
    // The coaxial example, solved, then its model edited in an open window
    // and not saved: the results are out of date because of the model.
    const std::string example = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";
    // The test works on copies, as the solve writes results beside the problem and saves the
    // edited model.
    for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
        std::filesystem::copy_file(example + "/" + name, dir.File(name));
    ProblemSpace::ScopedStageTable table(ProblemSpace::GetStageTable());
    SolverSpace::InstallSolvers();
    SolverSpace::InstallPostSolveStage();
    problem = std::make_unique<CProblemDoc>();
    problem->m_bAutoDelete = false;
    ASSERT_TRUE(problem->OnOpenDocument(dir.File("coaxial.pbm")));
    // In MFC it is the template that names a document after opening it. The test opens the problem
    // directly, so it has to set the path itself.
    problem->SetPathName(dir.File("coaxial.pbm"), false);
    {
        // The first solve is preparation: nobody is asked anything, and the tree does not exist
        // yet.
        ProblemSpace::ScopedUnattended quiet(true);
        problem->SolveWithController(false, nullptr);
    }
    Show();
    InstallProblemTreeServices();
    // Makes sure the results are current before the edit, so that the out-of-date status below can
    // come from the model alone.
    ASSERT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);
    ModelSpace::CModelDocImpl model;
    model.m_bAutoDelete = false;
    ASSERT_TRUE(model.OnOpenDocument(dir.File("coaxial.mod")));
    // The qualified name calls the base class's version directly and passes by any override in the
    // model document.
    model.CDocument::SetPathName(dir.File("coaxial.mod"), false);
    problem->AttachModel(&model);
    // Marking the model as modified stands for an edit that has not been saved; its contents stay
    // the same.
    model.SetModifiedFlag(true);
    // Keeps the reason given for the status. Further down it must not turn up in the question the
    // user sees.
    std::string outOfDate;
    ASSERT_EQ(problem->CheckStatus(&outOfDate, true), ResultStatus::kOutOfDate);

    // Solve from the menu; when it has finished, the tree asks whether to
    // open the results, and Yes opens them: the solve saved the model, so
    // they are current and nothing asks for another solve.
    std::vector<std::string> questions;
    // Says Yes to a question and cancels anything else. Every box is recorded, so a second
    // question about solving again would show in the count.
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned style) {
        questions.push_back(text);
        return (style & 0xF) == MB_YESNO ? kIdYes : kIdCancel;
    });
    int opened = 0;
    auto savedOpen = ProblemSpace::GetSolveDriverHooks().openResults;
    ProblemSpace::GetSolveDriverHooks().openResults = [&](CProblemDoc& p, int) -> CDocument* {
        EXPECT_EQ(&p, problem.get());
        ++opened;
        return nullptr;
    };
    // The command travels from the frame to the application service, where the fixture's hook
    // merely records it. Nothing has been solved yet after this line.
    frame.SendMessage(WM_COMMAND, kCmdSolve);
    EXPECT_EQ(commands, std::vector<unsigned>{kCmdSolve});
    problem->SolveCommand();  // what the application runs for the command
    // The order matters: the solver threads must have ended, and so have posted their notice,
    // before the queue is worked off.
    ProblemSpace::WaitForSolverThreads();
    WinApp::PumpUntilIdle();
    ProblemSpace::GetSolveDriverHooks().openResults = savedOpen;

    ASSERT_EQ(questions.size(), 1u) << questions.back();
    EXPECT_NE(questions[0].find("coaxial"), std::string::npos) << questions[0];
    EXPECT_EQ(questions[0].find(outOfDate), std::string::npos) << questions[0];
    EXPECT_EQ(opened, 1);
    // Saving the model is part of the solve, and it is what makes the results current again.
    EXPECT_FALSE(model.IsModified());
    EXPECT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);
    // The model is a local variable and is destroyed before the fixture's TearDown(), so the
    // problem has to let go of it here.
    problem->DetachModel();
    frame.DestroyWindow();
    WinApp::PumpUntilIdle();
    // With the problem gone, TearDown() skips clearing the data document pointers. This problem
    // opened its documents itself and needs the pointers to close them.
    problem.reset();
}

TEST_F(ProblemTreeTest, TheCoaxialExampleOpensInAFrameWithItsTree) {
    const std::string example = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";
    for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
        std::filesystem::copy_file(example + "/" + name, dir.File(name));
    problem = std::make_unique<CProblemDoc>();
    problem->m_bAutoDelete = false;
    ASSERT_TRUE(problem->OnOpenDocument(dir.File("coaxial.pbm")));
    problem->SetPathName(dir.File("coaxial.pbm"), false);
    // The document the problem opened from its own data file, in contrast to those of MakeData(),
    // which a test attaches and owns.
    CDataDoc* data = problem->GetDataDoc1();
    ASSERT_NE(data, nullptr);
    Show();

    // The view is the frame's pane and its active view.
    EXPECT_EQ(view->GetDlgCtrlID(), static_cast<int>(AFX_IDW_PANE_FIRST));
    EXPECT_EQ(frame.GetActiveViewWindow(), view);
    EXPECT_EQ(Text(view->GetRootItem()), problem->GetDescription());
    EXPECT_NE(Text(view->GetRootItem()).find("coaxial"), std::string::npos);
    EXPECT_EQ(Text(view->GetFileItem(0)), "Model: coaxial.mod");
    EXPECT_EQ(Text(view->GetFileItem(1)), "Data: coaxial.des");
    EXPECT_EQ(Text(view->GetFileItem(2)), "Library: (none)");
    EXPECT_EQ(view->GetCircuitItem(), nullptr) << "electrostatics carries no circuit";
    // Every label of the data document is listed under its head.
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        int labels = 0;
        for (const DataEditor::Item& label : *data->GetLabelList(kind)) {
            ++labels;
            const HTREEITEM item = view->FindItemByName(0, kind, label.name);
            ASSERT_NE(item, nullptr) << label.name;
            EXPECT_EQ(Text(item), label.name);
        }
        // A head without labels holds the placeholder entry, so it has one child and not none.
        if (labels == 0) {
            EXPECT_EQ(Children(view->GetLabelHead(0, kind)).size(), 1u);
        }
    }

    // The frame's commands reach the tree, the focus makes the problem
    // current.
    frame.SendMessage(WM_COMMAND, kCmdOpenModel);
    EXPECT_EQ(opened, (std::vector<OpenCall>{{false, 0}}));
    frame.SetFocus();
    WinApp::PumpUntilIdle();
    AppServices::Instance().SetLoadingDocument(nullptr);
    view->SetFocus();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(AppServices::Instance().GetCurrentProblem(), problem.get());
    // The services outlive this test but the problem does not, so the loading document is set back
    // to null before the problem is destroyed.
    AppServices::Instance().SetLoadingDocument(nullptr);
    // This problem opened its data documents itself: it closes them.
    frame.DestroyWindow();
    WinApp::PumpUntilIdle();
    problem.reset();
}

}  // namespace

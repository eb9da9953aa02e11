// The pictures of TGD's kind pages and values list: which picture each
// step, action, variation and value row carries, that the controls hold the
// module's picture lists, and what the user sees drawn beside the items.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/label_tree_pictures.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_kind_views.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/app/tgd_windows_app.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/resources/picture_strip.h"
#include "platform/win/controls.h"
#include "platform/win/image_list.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

// The colours of the pictures read back from the screen: a block's green
// fill and a step's light stairs.
constexpr COLORREF kTgdPicBlockGreen = RGB(0x60, 0xC0, 0x60);
constexpr COLORREF kTgdPicStairs = RGB(0xFF, 0xF0, 0xA0);

// Fills only the owner, name and kind, and leaves every other field of the label at its default.
CLLabel TgdPicLabel(int owner, const char* name, int kind) {
    CLLabel label;
    label.m_nOwner = owner;
    label.m_strName = name;
    label.m_nKind = kind;
    return label;
}

// Blocks, edges and vertices share one owner and differ by kind alone, so the kind decides between
// pictures 1, 2 and 3.
CLLabel TgdPicBlock(const char* name) { return TgdPicLabel(kOwnerDataLabel, name, kBlockLabel); }
CLLabel TgdPicEdge(const char* name) { return TgdPicLabel(kOwnerDataLabel, name, kEdgeLabel); }
CLLabel TgdPicVertex(const char* name) { return TgdPicLabel(kOwnerDataLabel, name, kVertexLabel); }
// The kind here counts circuit elements, not block, edge or vertex labels, so it means something
// only together with the owner. In the table below the picture is the kind plus 7: kind 0 gives 7,
// 2 gives 9 and 4 gives 11.
CLLabel TgdPicElement(const char* name, int kind) {
    return TgdPicLabel(kOwnerCircuitElement, name, kind);
}
// Kind 0 is also the kind used for the resistor, so only the owner separates picture 6 from
// picture 7.
CLLabel TgdPicProblem() { return TgdPicLabel(kOwnerProblem, "", 0); }

// What a step or a variation changes, and the picture the user must see.
struct TgdPicChange {
    const char* name;
    // May be empty; such a change must show the same picture as one of the whole problem. Labels
    // of different kinds together have a picture of their own, 4.
    std::vector<CLLabel> labels;
    int image;
};

// Built once and shared by the steps test and the variations test. The order matters: both match
// rows to entries by position, and the drawing check of the steps tree names rows 2 and 3
// outright, so new entries belong at the end.
const std::vector<TgdPicChange>& TgdPicChanges() {
    static const std::vector<TgdPicChange> changes = {
        {"one block", {TgdPicBlock("Dielectric")}, 1},
        {"three edges", {TgdPicEdge("A"), TgdPicEdge("B"), TgdPicEdge("C")}, 2},
        {"a vertex", {TgdPicVertex("P")}, 3},
        {"a vertex and a block", {TgdPicVertex("P"), TgdPicBlock("Air")}, 4},
        {"the problem", {TgdPicProblem()}, 6},
        {"no label", {}, 6},
        {"a resistor", {TgdPicElement("R1", 0)}, 7},
        {"an inductor", {TgdPicElement("L1", 2)}, 9},
        {"a current source", {TgdPicElement("I1", 4)}, 11},
    };
    return changes;
}

// Each test runs a whole application in this process. Start creates it and TearDown closes it; a
// test that goes through several analysis kinds calls both once per kind.
class TgdPicturesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        InstallTgdResources();
        // Answers message boxes with their default button, so that none waits for a user.
        m_presenter = std::make_unique<ScopedMessageBoxPresenter>(
            [](const std::string&, unsigned style) { return DefaultMessageBoxAnswer(style); });
        // Nothing an earlier test left in this section may reach the application about to start.
        TgdProfile().DeleteProfileSection("History");
    }
    // The tests that loop over kinds call this themselves. The application is reset at the end, so
    // the framework's own call afterwards finds none and closes nothing.
    void TearDown() override {
        if (m_app) {
            if (CTgdMainFrame* frame = m_app->GetMainFrame();
                frame != nullptr && CWnd::IsWindow(frame->m_hWnd)) {
                // The tests change the document directly; with the flag cleared, closing has no
                // changes to ask about.
                if (CTGDDoc* doc = m_app->GetDocument()) doc->SetModifiedFlag(false);
                frame->SendMessage(WM_CLOSE);
                WinApp::PumpUntilIdle();
                EXPECT_EQ(WinApp::Run(), 0);
            }
            m_app->ExitInstance();
            m_app.reset();
        }
        m_presenter.reset();
    }

    // The switch stands second because the first word is the program's name. The checks here are
    // EXPECT, since ASSERT cannot be used in a function that returns a value. The returned
    // document belongs to the application, so the reference ends with TearDown.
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

    // Shows a page the way the user does: a click on its tab.
    void ShowPage(int page) {
        CWnd* tabs = View().GetForm().GetDlgItem(CTGDView::kIdPages);
        CRect rect;
        // The tab control writes the tab's rectangle through the pointer, in its own client
        // coordinates, which are the ones the click is given in.
        tabs->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(page),
                          reinterpret_cast<LPARAM>(&rect));
        InputSim::Click(tabs, rect.CenterPoint());
        WinApp::PumpUntilIdle();
    }

    std::unique_ptr<CTGDApp> m_app;
    std::unique_ptr<ScopedMessageBoxPresenter> m_presenter;
};

// Answers -1 for a strip that does not exist, a number no image count can equal, so the comparison
// fails instead of passing on two zeros.
int TgdPicStripCount(unsigned id) {
    const Resources::PictureStrip* strip = Resources::FindPictureStrip(id);
    return strip != nullptr ? static_cast<int>(strip->count) : -1;
}

// Pixels of `colour` in `area` (client coordinates of `window`) as the
// window is drawn on the screen.
int TgdPicCountColour(const CWnd& window, CRect area, COLORREF colour) {
    // The rendered picture starts at the window's outer corner, while the area is given from the
    // client corner. Both go through screen coordinates: with the window at (100, 50) and its
    // client corner at (102, 52), client point (10, 10) is screen point (112, 62) and picture
    // pixel (12, 12).
    CSurface picture;
    EXPECT_TRUE(window.RenderToSurface(picture));
    CRect frame;
    window.GetWindowRect(&frame);
    window.ClientToScreen(&area);
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (picture.GetPixel(x - frame.left, y - frame.top) == colour) ++count;
    return count;
}

// The picture beside a tree item: the 16 pixels left of its label.
int TgdPicTreeItemColour(const CTreeCtrl& tree, HTREEITEM item, COLORREF colour) {
    // The last argument asks for the rectangle of the text alone; the whole row's would start at
    // the left of the tree and miss the picture. With the text at 40, columns 24 to 39 are read.
    CRect label;
    EXPECT_TRUE(tree.GetItemRect(item, &label, true));
    return TgdPicCountColour(tree, CRect(label.left - 16, label.top, label.left, label.bottom),
                             colour);
}

TEST_F(TgdPicturesTest, StepsTreeShowsTheBaseProblemStepsAndWhatEachActionChanges) {
    auto& doc = dynamic_cast<CSADoc&>(Start("/TS"));
    doc.m_strBaseProblem = "plate.pbm";
    CLStep first;
    first.m_nStep = 1;
    for (const TgdPicChange& change : TgdPicChanges()) {
        CLAction action;
        // All actions get the same kind and property code, so only their labels can make the
        // pictures differ.
        action.m_nKind = 1;
        action.m_nPropertyCode = 4;
        action.m_labels = change.labels;
        action.m_strText = change.name;
        first.m_actions.push_back(action);
    }
    CLStep second;
    second.m_nStep = 2;
    // A repeated step must still take a single row: the expected rows below hold step 2 once.
    second.m_nRepeat = 3;
    doc.m_steps = {first, second};
    doc.UpdateView();
    ShowPage(CTGDView::kKindPage);

    // The cast to a reference throws if the switch opened another kind of view, so the test fails
    // here and does not go on with a wrong object.
    CTreeCtrl& tree = dynamic_cast<CSAView&>(View()).GetStepsTree();
    ASSERT_TRUE(tree.IsWindowVisible());
    CImageList* images = tree.GetImageList(TVSIL_NORMAL);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->GetImageCount(), kTgdStepImageCount);
    EXPECT_EQ(TgdPicStripCount(kTgdBitmapSteps), kTgdStepImageCount);

    // The base problem's line, then each step with its actions below it.
    struct Row {
        std::string name;
        std::uintptr_t data;
        int image;
    };
    std::vector<Row> expected = {{"base problem", 0, 0}, {"step 1", 1000, 5}};
    for (std::size_t i = 0; i < TgdPicChanges().size(); ++i)
        expected.push_back({TgdPicChanges()[i].name, 1000 + i + 1, TgdPicChanges()[i].image});
    expected.push_back({"step 2", 2000, 5});
    std::vector<HTREEITEM> items;
    // This walk goes through expanded items only, so a step left collapsed would hide its actions
    // and fail the count below.
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr;
         item = tree.GetNextItem(item, TVGN_NEXTVISIBLE))
        items.push_back(item);
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(tree.GetItemData(items[i]), expected[i].data);
        int image = -1;
        int selected = -1;
        ASSERT_TRUE(tree.GetItemImage(items[i], image, selected));
        EXPECT_EQ(image, expected[i].image);
        // The selected picture equals the normal one, so an item keeps its picture when the user
        // selects it.
        EXPECT_EQ(selected, expected[i].image);
        EXPECT_LT(image, images->GetImageCount());
    }

    // What is drawn: the step's stairs, the block's green, and neither on
    // an edge action.
    const struct {
        const char* name;
        // Index into the visible items: 0 is the base problem, 1 the first step, and the actions
        // follow from 2.
        std::size_t row;
        // This and the next field are 1 when the colour must be seen and 0 when it must not; they
        // are not pixel counts.
        int green;
        int stairs;
    } drawn[] = {
        {"step 1", 1, 0, 1},
        {"one block", 2, 1, 0},
        {"three edges", 3, 0, 0},
    };
    for (const auto& row : drawn) {
        SCOPED_TRACE(row.name);
        const int green = TgdPicTreeItemColour(tree, items[row.row], kTgdPicBlockGreen);
        const int stairs = TgdPicTreeItemColour(tree, items[row.row], kTgdPicStairs);
        // The limits lie well below the 16 pixel wide picture's area but above zero, so a few
        // stray pixels of the colour decide nothing.
        EXPECT_EQ(green > 40, row.green == 1) << green << " green pixels";
        EXPECT_EQ(stairs > 20, row.stairs == 1) << stairs << " stair pixels";
    }
}

TEST_F(TgdPicturesTest, VariationRowsCarryThePictureOfWhatTheyChange) {
    const struct {
        const char* kind;
        const char* commandSwitch;
    } kinds[] = {{"tolerance", "/TT"}, {"optimisation", "/TO"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        CTGDDoc& doc = Start(kind.commandSwitch);
        doc.m_strBaseProblem = "plate.pbm";
        for (const TgdPicChange& change : TgdPicChanges()) {
            // As with the actions of a step, kind and property code stay the same and only the
            // labels vary.
            CLVariation variation;
            variation.m_nKind = 1;
            variation.m_nPropertyCode = 4;
            variation.m_labels = change.labels;
            variation.m_strDescription = change.name;
            doc.m_variations.push_back(variation);
        }
        doc.UpdateView();
        ShowPage(CTGDView::kKindPage);

        // Tolerance and optimisation views both pass this cast, so one loop body checks the two.
        CListCtrl& list = dynamic_cast<CVariationsView&>(View()).GetVariationsList();
        ASSERT_TRUE(list.IsWindowVisible());
        CImageList* images = list.GetImageList(LVSIL_SMALL);
        ASSERT_NE(images, nullptr);
        EXPECT_EQ(images->GetImageCount(), kTgdStepImageCount);
        ASSERT_EQ(list.GetItemCount(), static_cast<int>(TgdPicChanges().size()));
        for (int row = 0; row < list.GetItemCount(); ++row) {
            // The list has no leading row, unlike the steps tree, so row 0 is the first change.
            const TgdPicChange& change = TgdPicChanges()[static_cast<std::size_t>(row)];
            SCOPED_TRACE(change.name);
            LVITEM item{};
            item.mask = LVIF_IMAGE;
            item.iItem = row;
            ASSERT_TRUE(list.GetItem(&item));
            EXPECT_EQ(item.iImage, change.image);
            // The block's green shows in its row's picture only.
            CRect icon;
            ASSERT_TRUE(list.GetItemRect(row, &icon, LVIR_ICON));
            const int green = TgdPicCountColour(list, icon, kTgdPicBlockGreen);
            EXPECT_EQ(green > 40, change.image == 1) << green << " green pixels";
        }
        // Ends this kind's application before the next Start replaces it. The document, list and
        // image references of this round are dead from here on.
        TearDown();
    }
}

TEST_F(TgdPicturesTest, ValueRowsShowTheirQuantitysPicture) {
    const struct {
        const char* kind;
        const char* commandSwitch;
    } kinds[] = {{"serial", "/TS"}, {"tolerance", "/TT"}, {"optimisation", "/TO"}};
    // The pictures the value dialog's quantity trees give: an integral, a
    // vector, a scalar.
    const std::pair<const char*, int> values[] = {
        {"Charge", 7}, {"Flux density", 6}, {"Potential", 4}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        CTGDDoc& doc = Start(kind.commandSwitch);
        for (const auto& [name, image] : values) {
            CLValDescr value;
            value.m_strName = name;
            // The picture number is set by hand here; the test is that the list carries it through
            // to the row unchanged.
            value.m_nImage = image;
            doc.m_values.push_back(value);
        }
        doc.UpdateView();
        ShowPage(CTGDView::kValuesPage);

        CListCtrl& list = View().GetValuesList();
        ASSERT_TRUE(list.IsWindowVisible());
        CImageList* images = list.GetImageList(LVSIL_SMALL);
        ASSERT_NE(images, nullptr);
        // Compared with the strip itself, so the list must hold every picture of it and not just
        // the ones used here.
        EXPECT_EQ(images->GetImageCount(), TgdPicStripCount(kTgdBitmapQuantities));
        ASSERT_EQ(list.GetItemCount(), 3);
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(values[row].first);
            LVITEM item{};
            item.mask = LVIF_IMAGE;
            item.iItem = row;
            ASSERT_TRUE(list.GetItem(&item));
            EXPECT_EQ(item.iImage, values[row].second);
            // A picture is drawn: the row's picture place is not all window
            // colour (the thinnest of these pictures has 20 pixels).
            CRect icon;
            ASSERT_TRUE(list.GetItemRect(row, &icon, LVIR_ICON));
            const int background = TgdPicCountColour(list, icon, GetSysColor(COLOR_WINDOW));
            // Whatever is not background counts as picture. In a place of 16 by 16, a picture of
            // 20 pixels leaves 236 of background, and 256 - 236 = 20 passes the limit of 15; an
            // empty place gives 0 and fails.
            EXPECT_GE(icon.Width() * icon.Height() - background, 15);
        }
        // The next kind starts its own application, so this one must be closed first.
        TearDown();
    }
}

}  // namespace

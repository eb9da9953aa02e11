// The name links window through real mouse events: a drag links, a linked
// item dropped on a lower list unlinks, Cancel restores, OK keeps.

#include "converter/windows/frm_map.h"

#include <gtest/gtest.h>

#include "converter/command_line.h"
#include "converter/provider_excel.h"
#include "converter/windows/map_pictures.h"
#include "platform/forms/twips.h"
#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"

namespace Morphadex {
namespace {

using Spreadsheet::Cell;

// A workbook (source) into a data side imitated by a sheet whose slots are
// the electrostatic block properties, required as the data file's are.
class MapTestSides : public AssociationSides {
  public:
    MapTestSides() {
        Spreadsheet::Worksheet& blocks = m_book.Add("Blocks");
        blocks.Set(1, 2, Cell::Text("Kx"));
        blocks.Set(1, 3, Cell::Text("Permittivity, y"));
        blocks.Set(2, 1, Cell::Text("Glass"));
        Spreadsheet::Worksheet& data = m_data.Add("Blocks");
        for (int i = 0; i < 3; ++i) {
            m_source[i] = std::make_unique<ProviderExcel>(m_book, "kx.xlsx", &m_stop);
            m_destination[i] = std::make_unique<ProviderExcel>(m_data, "kx.des", &m_stop);
            m_links[i] = std::make_unique<Map>();
        }
        Spreadsheet::Worksheet& empty = m_book.Add("Edges");
        m_source[0]->Init(blocks, LabelKind::Blocks);
        m_source[1]->Init(empty, LabelKind::Edges);
        m_source[2]->Init(empty, LabelKind::Vertices);
        for (int i = 0; i < 3; ++i) m_destination[i]->Init(data, LabelKind::Blocks);
        m_destination[0]->GetMaterial().AddId(2021, true);
        m_destination[0]->GetMaterial().AddId(2031, true);
        for (int i = 0; i < 3; ++i) m_links[i]->Init(*m_source[i], *m_destination[i], false);
    }
    Provider* SourceProvider(LabelKind k) const override {
        return m_source[3 - static_cast<int>(k)].get();
    }
    Provider* DestinationProvider(LabelKind k) const override {
        return m_destination[3 - static_cast<int>(k)].get();
    }
    Map* Links(LabelKind k) const override { return m_links[3 - static_cast<int>(k)].get(); }
    void ReplaceLinks(LabelKind k, std::unique_ptr<Map> links) override {
        m_links[3 - static_cast<int>(k)] = std::move(links);
    }
    bool AssociationsDefined() const override {
        for (int i = 0; i < 3; ++i)
            if (m_source[i]->Count() > 0 &&
                !m_links[i]->Defined(*m_source[i], *m_destination[i], false))
                return false;
        return true;
    }
    int Direction() const override { return kKindWorkbook * 256 + 1; }
    std::string SourcePath() const override { return "/data/kx.xlsx"; }
    std::string DestinationPath() const override { return "/data/kx.des"; }

  private:
    bool m_stop = false;
    Spreadsheet::Workbook m_book, m_data;
    std::unique_ptr<ProviderExcel> m_source[3], m_destination[3];
    std::unique_ptr<Map> m_links[3];
};

// The client point of a list's item, found through the list's own hit test.
CPoint MapItemPoint(Forms::ListView& list, int index) {
    CRect r;
    list.GetClientRect(&r);
    for (int y = 0; y < r.bottom; ++y)
        if (list.HitTestTwips(Forms::PixelsToTwipsX(20), Forms::PixelsToTwipsY(y)) == index)
            return CPoint(20, y + 3);
    ADD_FAILURE() << "no item " << index << " of " << list.Count() << " in a list of height "
                  << r.bottom;
    return CPoint(0, 0);
}

// Presses on an item of one list and releases over an item of another (or,
// for -1, over the list's empty part).
void MapDrag(Forms::ListView& from, int fromIndex, Forms::ListView& to, int toIndex) {
    CPoint start = MapItemPoint(from, fromIndex);
    CRect toRect;
    to.GetClientRect(&toRect);
    // -1: anywhere in the list, below its items.
    CPoint end = toIndex < 0 ? CPoint(20, toRect.bottom - 5) : MapItemPoint(to, toIndex);
    to.ClientToScreen(&end);
    from.ScreenToClient(&end);
    InputSim::MouseDown(&from, start);
    WinApp::PumpUntilIdle();
    InputSim::MouseMove(&from, end, true);
    InputSim::MouseUp(&from, end);
    WinApp::PumpUntilIdle();
}

class FrmMapTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }
    void TearDown() override { WinApp::PumpUntilIdle(); }
};

TEST_F(FrmMapTest, DragLinksDropUnlinksCancelRestoresOkKeeps) {
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        shown.push_back(text);
        return 1;
    });
    MapTestSides sides;
    AssociationEditor editor(sides);
    frmMap map(editor);
    editor.Open();
    ASSERT_TRUE(map.Load());
    map.FillLists();
    map.Show();
    WinApp::PumpUntilIdle();
    ASSERT_EQ(map.lvSource.Count(), 1);
    EXPECT_EQ(map.lvSource.Text(0), "Kx");
    ASSERT_EQ(map.lvLinked.Count(), 1);
    EXPECT_EQ(map.lvLinked.Text(0), "Permittivity, y -> Permittivity, y");
    const int dest = map.lvDest.Find("BPermittivity, x");
    ASSERT_GE(dest, 0);
    EXPECT_TRUE(map.lvDest.Bold(dest));
    EXPECT_EQ(map.lblSrc.Caption(), "kx.xlsx");

    // A drag from the source names onto a destination name links them.
    MapDrag(map.lvSource, 0, map.lvDest, dest);
    EXPECT_EQ(sides.Links(LabelKind::Blocks)->Second("Kx"), "Permittivity, x");
    EXPECT_EQ(map.lvLinked.Count(), 2);
    EXPECT_EQ(map.lvSource.Count(), 0);

    // A press and release on the same list does nothing.
    const int linked = map.lvLinked.Find("BKx");
    ASSERT_GE(linked, 0);
    MapDrag(map.lvLinked, linked, map.lvLinked, 0);
    EXPECT_EQ(map.lvLinked.Count(), 2);
    // The linked item dropped on a lower list loses its link; no item needs
    // to be under the pointer.
    EXPECT_EQ(map.lvDest.Count(), 0);
    MapDrag(map.lvLinked, map.lvLinked.Find("BKx"), map.lvDest, -1);
    EXPECT_EQ(sides.Links(LabelKind::Blocks)->Second("Kx"), "");
    EXPECT_EQ(map.lvSource.Count(), 1);

    // Link again, then Cancel: the maps are back as at opening and the
    // window stays (a required property lacks a link), however often.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(map.lvSource.Count(), 1);
        // The property's current name is now the column's, which the drop
        // taught it: the item shows that name.
        ASSERT_EQ(map.lvDest.Count(), 1);
        EXPECT_EQ(map.lvDest.Text(0), round == 0 ? "Kx" : "Permittivity, x");
        const std::string shownName = map.lvDest.Text(0);
        MapDrag(map.lvSource, 0, map.lvDest, 0);
        ASSERT_EQ(sides.Links(LabelKind::Blocks)->Second("Kx"), shownName);
        shown.clear();
        map.btnCancel.Click();
        WinApp::PumpUntilIdle();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], "You must define name associations for all mandatory properties.");
        EXPECT_EQ(sides.Links(LabelKind::Blocks)->Second("Kx"), "");
        EXPECT_TRUE(map.IsWindowVisible());
        EXPECT_EQ(map.lvSource.Count(), 1);
    }
    // The "Break All Associations" command of the linked names' pop-up.
    map.SendMessage(WM_COMMAND, kMapBreakAll, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(map.lvLinked.Count(), 0);
    EXPECT_EQ(sides.Links(LabelKind::Blocks)->Count(), 0);

    // Linked again and OK: the window closes and the links stay.
    ASSERT_EQ(map.lvSource.Count(), 2);
    ASSERT_EQ(map.lvDest.Count(), 2);
    MapDrag(map.lvSource, map.lvSource.Find("BKx"), map.lvDest,
            map.lvDest.Find("BPermittivity, x"));
    MapDrag(map.lvSource, map.lvSource.Find("BPermittivity, y"), map.lvDest,
            map.lvDest.Find("BPermittivity, y"));
    shown.clear();
    map.btnOk.Click();
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(map.IsWindowVisible());
    EXPECT_EQ(sides.Links(LabelKind::Blocks)->Second("Kx"), "Permittivity, x");
    map.onQueryUnload = nullptr;
    map.Unload();
}

int MapItemImage(const Forms::ListView& list, int index) {
    LVITEM item;
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    return list.GetItem(&item) ? item.iImage : -2;
}

std::vector<std::string> MapMenuTexts(const std::vector<MapMenuEntry>& entries) {
    std::vector<std::string> texts;
    for (const MapMenuEntry& e : entries) texts.push_back(e.command == 0 ? "-" : e.text);
    return texts;
}

// The lists show each property's kind and whether it is required; the
// pop-ups offer what the direction allows, the counterpart name included;
// a carried item shows where it may be dropped.
TEST_F(FrmMapTest, PicturesMenusAndTheCarriedItem) {
    ScopedMessageBoxPresenter presenter([](const std::string&, unsigned) { return 1; });
    MapTestSides sides;
    AssociationEditor editor(sides);
    frmMap map(editor);
    editor.Open();
    ASSERT_TRUE(map.Load());
    map.FillLists();
    map.Show();
    WinApp::PumpUntilIdle();

    // Images 1 (block) and 3 (required block), 0-based in the lists.
    EXPECT_EQ(MapItemImage(map.lvSource, map.lvSource.Find("BKx")), 0);
    EXPECT_EQ(MapItemImage(map.lvDest, map.lvDest.Find("BPermittivity, x")), 2);

    // Into a data file: the source menu offers only the name the data side
    // knows for the pressed one ("Permittivity, y" answers to itself), and
    // the destination menu neither defines nor renames.
    auto press = [&](MapListView& list, const std::string& key) {
        const int index = list.Find(key);
        ASSERT_GE(index, 0) << key;
        InputSim::MouseDown(&list, MapItemPoint(list, index));
        InputSim::MouseUp(&list, MapItemPoint(list, index));
        WinApp::PumpUntilIdle();
        ASSERT_EQ(map.PressedKey(), key);
    };
    map.SendMessage(WM_COMMAND, kMapBreakAll, 0);
    WinApp::PumpUntilIdle();
    press(map.lvSource, "BPermittivity, y");
    EXPECT_EQ(MapMenuTexts(map.MenuEntries(map.lvSource)),
              std::vector<std::string>{"-> Permittivity, y"});
    press(map.lvSource, "BKx");
    EXPECT_TRUE(map.MenuEntries(map.lvSource).empty());
    press(map.lvDest, "BPermittivity, y");
    EXPECT_EQ(MapMenuTexts(map.MenuEntries(map.lvDest)),
              std::vector<std::string>{"Permittivity, y ->"});
    // Choosing the name item links that source name to the pressed one.
    map.SendMessage(WM_COMMAND, kMapDestName, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(sides.Links(LabelKind::Blocks)->Second("Permittivity, y"), "Permittivity, y");
    EXPECT_GE(map.lvLinked.Find("BPermittivity, y"), 0);

    // Carrying a source name: no-drop at first and outside the lists, its
    // own picture over the destination list with the item under the pointer
    // highlighted; released, the pointer is the arrow again.
    const int from = map.lvSource.Find("BKx");
    const int target = map.lvDest.Find("BPermittivity, x");
    ASSERT_GE(from, 0);
    ASSERT_GE(target, 0);
    const CPoint start = MapItemPoint(map.lvSource, from);
    InputSim::MouseDown(&map.lvSource, start);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(map.lvSource.GetWindowCursor(), kMapNoDrop);
    CPoint over = MapItemPoint(map.lvDest, target);
    map.lvDest.ClientToScreen(&over);
    map.lvSource.ScreenToClient(&over);
    InputSim::MouseMove(&map.lvSource, over, true);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(map.lvSource.GetWindowCursor(), kMapDragSource);
    EXPECT_EQ(map.lvDest.DropHighlight(), target);
    InputSim::MouseMove(&map.lvSource, CPoint(-400, -400), true);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(map.lvSource.GetWindowCursor(), kMapNoDrop);
    EXPECT_EQ(map.lvDest.DropHighlight(), -1);
    InputSim::MouseUp(&map.lvSource, CPoint(-400, -400));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(map.lvSource.GetWindowCursor(), IDC_ARROW);
    EXPECT_EQ(sides.Links(LabelKind::Blocks)->Second("Kx"), "");
    map.onQueryUnload = nullptr;
    map.Unload();
}

TEST(MapPictures, NineImagesTellTheKindsAndBadgesApart) {
    std::vector<CSurface> pictures;
    for (int icon = 1; icon <= 9; ++icon) pictures.push_back(MapListPicture(icon));
    for (int a = 0; a < 9; ++a)
        for (int b = a + 1; b < 9; ++b)
            EXPECT_FALSE(pictures[a].SamePixels(pictures[b])) << a + 1 << " and " << b + 1;
    // The corners stay transparent.
    for (const CSurface& p : pictures) EXPECT_EQ(p.GetPixel(0, 15), RGB(255, 0, 255));
}

}  // namespace
}  // namespace Morphadex

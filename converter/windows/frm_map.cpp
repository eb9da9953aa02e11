/*
 * Runs the dialog that links source and destination property names by dragging, by menu or by
 * typing a new name. AssociationEditor holds the links: a gesture becomes a call on m_editor, and
 * FillLists then rebuilds the three lists from it. MapListView reports mouse events in screen
 * coordinates; Press keeps the item's key in m_pressed, a left press goes on through Carry and
 * Release to Drop, and a right press opens a menu whose choice arrives in OnCommand. A key is one
 * character for the kind followed by the name. Since a name may still be in editing, Press and the
 * buttons call FinishPendingEdit first.
 */
#include "converter/windows/frm_map.h"

#include "converter/property_model.h"
#include "converter/string_table.h"
#include "converter/windows/converter_windows.h"
#include "converter/windows/map_pictures.h"
#include "platform/forms/help_topic.h"
#include "platform/forms/twips.h"
#include "platform/win/menu.h"

namespace Morphadex {

namespace {

// "Destination property names :" fits at this program's font only when the
// right-hand column is this much wider than the design.
constexpr int kMapExtraWidth = 300;

// Mouse points come in pixels but the hit test wants twips: at 96 dpi a pixel is 15 twips, so (10,
// 20) is tested as (150, 300). A negative result means no row.
int MapItemAt(Forms::ListView& list, CPoint client) {
    return list.HitTestTwips(Forms::PixelsToTwipsX(client.x), Forms::PixelsToTwipsY(client.y));
}

}  // namespace

void MapListView::OnLButtonDown(UINT flags, CPoint point) {
    Forms::ListView::OnLButtonDown(flags, point);
    // The row must be found before ClientToScreen, which overwrites the point in place.
    const int index = MapItemAt(*this, point);
    ClientToScreen(&point);
    if (onPress) onPress(index, false, point);
    // With the capture, moves and the release reach this list even when the pointer is over
    // another one. A press on empty space carries nothing and takes no capture.
    if (index >= 0) SetCapture();
}

void MapListView::OnLButtonUp(UINT flags, CPoint point) {
    Forms::ListView::OnLButtonUp(flags, point);
    // Given back before the handler runs, so that a drop is handled with the mouse already free.
    ReleaseCapture();
    ClientToScreen(&point);
    if (onRelease) onRelease(point);
}

void MapListView::OnMouseMove(UINT flags, CPoint point) {
    Forms::ListView::OnMouseMove(flags, point);
    // Without the capture this is plain hovering, not a carry.
    if (CWnd::GetCapture() != this) return;
    ClientToScreen(&point);
    if (onCarry) onCarry(point);
}

void MapListView::OnRButtonDown(UINT flags, CPoint point) {
    Forms::ListView::OnRButtonDown(flags, point);
    const int index = MapItemAt(*this, point);
    ClientToScreen(&point);
    // No capture here: a right press opens the menu at once and never starts a carry.
    if (onPress) onPress(index, true, point);
}

// Taller than the design by the frame's allowance, so that its buttons fit,
// and wider by kMapExtraWidth.
frmMap::frmMap(AssociationEditor& editor)
    : Form("Property name associations", 5505 + kMapExtraWidth, 5580), m_editor(editor) {}

void frmMap::CreateControls() {
    const int w = kMapExtraWidth;
    Label1.Create(*this, "Associated property names :", 180, 180, 5175 + w, 255);
    lvLinked.Create(*this, 120, 480, 5235 + w, 1575);
    Label2.Create(*this, "Source property names :", 180, 2280, 2415, 255);
    lvSource.Create(*this, 120, 2580, 2475, 1635);
    Label3.Create(*this, "Destination property names :", 2940, 2280, 2415 + w, 255);
    lvDest.Create(*this, 2880, 2580, 2475 + w, 1635, Forms::ListView::View::kReport, true);
    lvLinked.AddColumn("Link", 5000 + w);
    lvSource.AddColumn("Name", 2250);
    lvDest.AddColumn("Name", 2250 + w);
    m_icons = std::make_unique<Forms::ImageList>(16, 16);
    // Pictures 1 to 9 land at image indexes 0 to 8, which is why FillLists passes item.icon - 1.
    for (int icon = 1; icon <= 9; ++icon) m_icons->Add(MapListPicture(icon));
    RegisterMapDragPictures();
    lblSrc.Create(*this, "", 120, 4260, 2475, 255);
    lblDest.Create(*this, "", 2880, 4260, 2475 + w, 255);
    btnHelp.Create(*this, "Help", 120, 4800, 1215, 375);
    // OK moves by half the extra width and Cancel by all of it: OK starts at 2730, and Cancel ends
    // at 4440 + 1215 = 5655, in line with the right edge of the lists.
    btnOk.Create(*this, "OK", 2580 + w / 2, 4800, 1215, 375);
    btnCancel.Create(*this, "Cancel", 4140 + w, 4800, 1215, 375);
    btnOk.SetDefault(true);
    btnCancel.SetCancel(true);
    // Press is told its list, but Release and Carry are not: the mouse may be over another list by
    // then, so they work it out from the screen point.
    for (MapListView* list : {&lvLinked, &lvSource, &lvDest}) {
        list->onPress = [this, list](int index, bool right, CPoint screen) {
            Press(*list, index, right, screen);
        };
        list->onRelease = [this](CPoint screen) { Release(screen); };
        list->onCarry = [this](CPoint screen) { Carry(screen); };
        // The lists get a plain pointer; m_icons keeps ownership and has to live as long as they
        // use it.
        list->SetSmallIcons(m_icons.get());
    }
    lvDest.onAfterLabelEdit = [this](int index, const std::string& text, bool& cancel) {
        AfterDestEdit(index, text, cancel);
    };
    btnOk.onClick = [this] {
        // A name still being typed must reach the editor before Accept judges the associations. If
        // Accept refuses, the window stays open.
        FinishPendingEdit();
        if (m_editor.Accept()) {
            Hide();
            if (onClosed) onClosed(true);
        }
    };
    btnCancel.onClick = [this] {
        FinishPendingEdit();
        if (m_editor.Cancel()) {
            Hide();
            if (onClosed) onClosed(false);
        } else {
            // A refused Cancel keeps the window open, and the lists are rebuilt to show what the
            // editor holds now.
            FillLists();
        }
    };
    btnHelp.onClick = [this] {
        FinishPendingEdit();
        Forms::ShowHelpTopic(MorphadexHelpTopic("MapDialog"), this);
    };
    // The close box is Cancel, refused while a required property has no link.
    onQueryUnload = [this] {
        // No Hide here, unlike the Cancel button: the returned value itself lets the window close
        // or keeps it open.
        const bool closes = m_editor.Cancel();
        if (closes && onClosed) onClosed(false);
        if (!closes) FillLists();
        return closes;
    };
}

// Rebuilds the three lists from scratch, so row indexes taken before a call no longer count; code
// that must outlast it keeps keys instead. A row that could not be added is passed over.
void frmMap::FillLists() {
    const AssocLists lists = m_editor.Fill();
    lblSrc.SetCaption(lists.sourceFile);
    lblDest.SetCaption(lists.destinationFile);
    auto fill = [](MapListView& view, const std::vector<AssocListItem>& items) {
        view.Clear();
        for (const AssocListItem& item : items) {
            const int index = view.Add(item.text, item.key, item.icon - 1);
            if (index >= 0) view.SetBold(index, item.bold);
        }
    };
    fill(lvLinked, lists.linked);
    fill(lvSource, lists.source);
    fill(lvDest, lists.dest);
}

void frmMap::Press(MapListView& list, int index, bool right, CPoint screen) {
    FinishPendingEdit();
    // Drops any carry left from before, so a press on empty space or with the right button starts
    // none.
    m_dragFrom = nullptr;
    if (index < 0) return;
    list.Select(index);
    // The key, not the index, is kept: the menu and the drop use it later.
    m_pressed = list.Key(index);
    if (right) {
        ShowMenu(list, screen);
        return;
    }
    // The item is carried until the button is released: the pointer shows
    // no-drop until it enters a list that takes it.
    m_dragFrom = &list;
    m_dragOver = nullptr;
    list.SetWindowCursor(kMapNoDrop);
}

// Compares whole window rectangles in screen coordinates; a point outside the three lists gives
// null.
MapListView* frmMap::ListAt(CPoint screen) {
    for (MapListView* list : {&lvLinked, &lvSource, &lvDest}) {
        CRect r;
        list->GetWindowRect(&r);
        if (r.PtInRect(screen)) return list;
    }
    return nullptr;
}

void frmMap::Carry(CPoint screen) {
    if (!m_dragFrom) return;
    MapListView* over = ListAt(screen);
    // The associated names take only their own items, and show no target.
    if (over == &lvLinked && m_dragFrom != &lvLinked) over = nullptr;
    // Only a list other than the one the item came from shows a target row. The others get -1,
    // which also clears the mark in a list the pointer has just left.
    for (MapListView* list : {&lvSource, &lvDest}) {
        int highlight = -1;
        if (list == over && list != m_dragFrom) {
            CPoint client = screen;
            list->ScreenToClient(&client);
            highlight = MapItemAt(*list, client);
        }
        if (list->DropHighlight() != highlight) list->SetDropHighlight(highlight);
    }
    // The pointer changes only when the list below it changes, but the row mark above has to
    // follow each move within a list, so this test comes after it.
    if (over == m_dragOver) return;
    m_dragOver = over;
    const int picture = over == nullptr              ? kMapNoDrop
                        : m_dragFrom == &lvLinked    ? kMapDragLinked
                        : m_dragFrom == &lvSource    ? kMapDragSource
                                                     : kMapDragDest;
    m_dragFrom->SetWindowCursor(picture);
}

void frmMap::Release(CPoint screen) {
    // The carry is ended before anything is dropped, so that whatever Drop sets off finds no carry
    // in progress. A release without a carry stops at the test below.
    MapListView* from = m_dragFrom;
    m_dragFrom = nullptr;
    m_dragOver = nullptr;
    if (!from) return;
    from->SetWindowCursor(IDC_ARROW);
    for (MapListView* list : {&lvSource, &lvDest}) list->SetDropHighlight(-1);
    // The associated names are not among the targets, and a release over the item's own list or
    // outside both lists changes nothing.
    for (MapListView* target : {&lvSource, &lvDest}) {
        CRect r;
        target->GetWindowRect(&r);
        if (!r.PtInRect(screen) || target == from) continue;
        CPoint client = screen;
        target->ScreenToClient(&client);
        Drop(*from, *target, MapItemAt(*target, client));
        return;
    }
}

void frmMap::Drop(MapListView& from, MapListView& to, int targetIndex) {
    // An associated pair dropped on either list is unlinked; the row it lands on does not matter.
    if (&from == &lvLinked) {
        m_editor.UnlinkKey(m_pressed);
        FillLists();
        return;
    }
    if (targetIndex < 0) return;
    const std::string target = to.Key(targetIndex);
    // Puts the two keys in order whichever way the drag went: source S dropped on destination D
    // and D dropped on S both give the link (S, D).
    const std::string source = &to == &lvSource ? target : m_pressed;
    const std::string destination = &to == &lvSource ? m_pressed : target;
    // The editor may refuse the pair; then nothing is linked and the lists stay as they are.
    if (!m_editor.PrepareLink(source, destination)) return;
    m_editor.LinkKeys(source, destination);
    FillLists();
}

// Builds the menu for the pressed item and also fills m_menuNames and m_destMenuName, which
// OnCommand reads once the choice arrives. Both are cleared first, so a command cannot pick up a
// name from an earlier menu.
std::vector<MapMenuEntry> frmMap::MenuEntries(const MapListView& list) {
    std::vector<MapMenuEntry> entries;
    m_menuNames.clear();
    m_destMenuName.clear();
    const bool fromData = m_editor.FromData();
    if (&list == &lvLinked) {
        entries.push_back({kMapBreak, "Break Association"});
        entries.push_back({kMapBreakAll, "Break All Associations"});
    } else if (&list == &lvSource) {
        if (fromData) {
            entries.push_back({kMapSourceDefaults, "Link all Calvora default names"});
            entries.push_back({0, {}});
            const int code = AssocKindOfKey(m_pressed);
            AssociationSides& c = m_editor.Sides();
            // A key without a known kind gives code 0 and no provider, so no names are offered.
            if (Provider* s = code ? c.SourceProvider(static_cast<LabelKind>(code)) : nullptr) {
                if (const auto p = s->GetMaterial().Item(m_pressed.substr(1))) {
                    // Default names come before user names. Twenty is the limit because OnCommand
                    // takes just twenty ids from kMapSourceName0 on; a longer list would run past
                    // them.
                    for (const auto* names : {&p->DefNames(), &p->UserNames()})
                        for (const std::string& n : *names)
                            if (m_menuNames.size() < 20) m_menuNames.push_back(n);
                }
            }
        } else {
            // Into a data file the data side offers only the name that
            // already answers to the pressed one.
            const std::string name = m_editor.FindCounterpartName(m_pressed, false);
            if (!name.empty()) m_menuNames.push_back(name);
        }
        // The id carries the position: the fourth name gets kMapSourceName0 + 3, and OnCommand
        // subtracts the base to find it again.
        for (std::size_t i = 0; i < m_menuNames.size(); ++i)
            entries.push_back({static_cast<UINT>(kMapSourceName0 + i), "-> " + m_menuNames[i]});
    } else {
        // Into a data file the destination's names are the program's own:
        // nothing to link by default, define or rename there.
        if (fromData) {
            entries.push_back({kMapDestDefaults, "Link all Calvora default names"});
            entries.push_back({0, {}});
            entries.push_back({kMapNewBlock, "Define new block property name"});
            entries.push_back({kMapNewEdge, "Define new edge property name"});
            entries.push_back({kMapNewVertex, "Define new vertex property name"});
            const int index = lvDest.Find(m_pressed);
            // Renaming is offered only for a row shown in bold.
            if (index >= 0 && lvDest.Bold(index))
                entries.push_back({kMapRename, "Edit property name"});
        }
        m_destMenuName = m_editor.FindCounterpartName(m_pressed, !fromData);
        if (!m_destMenuName.empty()) {
            // The separator is added only when there are entries above it, so the menu never opens
            // with a line.
            if (!entries.empty()) entries.push_back({0, {}});
            entries.push_back({kMapDestName, m_destMenuName + " ->"});
        }
    }
    return entries;
}

void frmMap::ShowMenu(MapListView& list, CPoint screen) {
    const std::vector<MapMenuEntry> entries = MenuEntries(list);
    CMenu menu;
    // With nothing to offer, no menu appears.
    if (entries.empty() || !menu.CreatePopupMenu()) return;
    for (const MapMenuEntry& e : entries) {
        // Command 0 stands for a separator, so no real entry may use it.
        if (e.command == 0)
            menu.AppendMenu(MF_SEPARATOR);
        else
            menu.AppendMenu(MF_STRING, e.command, e.text);
    }
    // The choice comes back as WM_COMMAND.
    menu.TrackPopupMenu(0, screen.x, screen.y, this);
}

bool frmMap::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word of wParam is the command id; the high word tells where the command came from.
    const UINT id = static_cast<UINT>(wParam & 0xFFFF);
    switch (id) {
        case kMapBreak:
            m_editor.UnlinkKey(m_pressed);
            FillLists();
            return true;
        case kMapBreakAll:
            // The rows stay in place while the loop reads their keys, because the lists are
            // refilled only after it.
            for (int i = 0; i < lvLinked.Count(); ++i) m_editor.UnlinkKey(lvLinked.Key(i));
            FillLists();
            return true;
        case kMapSourceDefaults:
        case kMapDestDefaults:
            // The kinds run 3, 2, 1, the codes used below for block, edge and vertex.
            for (int code = 3; code >= 1; --code) m_editor.LinkDefaultNames(code);
            FillLists();
            return true;
        case kMapNewBlock:
        case kMapNewEdge:
        case kMapNewVertex: {
            m_newKind = id == kMapNewBlock ? 3 : id == kMapNewEdge ? 2 : 1;
            // The new name begins as a row with the key "N", which marks it as unknown to the
            // editor until the edit ends. Images 0, 3 and 6 are pictures 1, 4 and 7, one for each
            // kind.
            const int index = lvDest.Add(LoadConverterString(349), "N", id == kMapNewBlock  ? 0
                                                                        : id == kMapNewEdge ? 3
                                                                                            : 6);
            if (index < 0) return true;
            lvDest.Select(index);
            // Set before the edit starts, so that an edit that ends at once is still seen as
            // pending and clears it.
            m_pendingEdit = true;
            lvDest.StartLabelEdit(index);
            return true;
        }
        case kMapDestName:
            if (!m_destMenuName.empty() && !m_pressed.empty()) {
                // The found name lacks the kind character, so it is borrowed from the pressed key:
                // with kB pressed and A offered, the link is (kA, kB). Source goes first, here and
                // in the other direction below.
                m_editor.LinkKeys(m_pressed.substr(0, 1) + m_destMenuName, m_pressed);
                FillLists();
            }
            return true;
        case kMapRename: {
            const int index = lvDest.Find(m_pressed);
            if (index < 0) return true;
            lvDest.Select(index);
            m_pendingEdit = true;
            lvDest.StartLabelEdit(index);
            return true;
        }
        default:
            break;
    }
    if (id >= kMapSourceName0 && id < kMapSourceName0 + 20) {
        const std::size_t i = id - kMapSourceName0;
        // The position is checked against the names actually offered, since fewer than twenty may
        // have been.
        if (i < m_menuNames.size() && !m_pressed.empty()) {
            m_editor.LinkKeys(m_pressed, m_pressed.substr(0, 1) + m_menuNames[i]);
            FillLists();
        }
        return true;
    }
    return Forms::Form::OnCommand(wParam, lParam);
}

// Ends the naming of a new row when the user turns to something else: the text the row "N" shows
// goes through AfterDestEdit as if the edit had been completed.
void frmMap::FinishPendingEdit() {
    if (!m_pendingEdit) return;
    const int index = lvDest.Find("N");
    if (index < 0) return;
    bool cancel = false;
    AfterDestEdit(index, lvDest.Text(index), cancel);
}

void frmMap::AfterDestEdit(int index, const std::string& text, bool& cancel) {
    // Cleared first, so that the same edit is not handed in a second time by FinishPendingEdit.
    m_pendingEdit = false;
    const std::string key = lvDest.Key(index);
    const bool isNew = key == "N";
    const int code = isNew ? m_newKind : AssocKindOfKey(key);
    if (code == 0) return;
    const bool accepted =
        m_editor.EditDestinationName(code, isNew ? std::string() : key.substr(1), text);
    if (!accepted) {
        cancel = true;
        if (isNew) lvDest.Remove(index);  // a refused new name leaves nothing behind
        return;
    }
    // The rebuild replaces the "N" row by the entry the editor now holds, with its proper key.
    FillLists();
}

}  // namespace Morphadex

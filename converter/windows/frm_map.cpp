#include "converter/windows/frm_map.h"

#include "converter/property_model.h"
#include "converter/string_table.h"
#include "converter/windows/converter_windows.h"
#include "platform/forms/help_topic.h"
#include "platform/forms/twips.h"
#include "platform/win/menu.h"

namespace Morphadex {

namespace {

int MapItemAt(Forms::ListView& list, CPoint client) {
    return list.HitTestTwips(Forms::PixelsToTwipsX(client.x), Forms::PixelsToTwipsY(client.y));
}

}  // namespace

void MapListView::OnLButtonDown(UINT flags, CPoint point) {
    Forms::ListView::OnLButtonDown(flags, point);
    const int index = MapItemAt(*this, point);
    ClientToScreen(&point);
    if (onPress) onPress(index, false, point);
    if (index >= 0) SetCapture();
}

void MapListView::OnLButtonUp(UINT flags, CPoint point) {
    Forms::ListView::OnLButtonUp(flags, point);
    ReleaseCapture();
    ClientToScreen(&point);
    if (onRelease) onRelease(point);
}

void MapListView::OnRButtonDown(UINT flags, CPoint point) {
    Forms::ListView::OnRButtonDown(flags, point);
    const int index = MapItemAt(*this, point);
    ClientToScreen(&point);
    if (onPress) onPress(index, true, point);
}

// Taller than the design by the frame's allowance, so that its buttons fit.
frmMap::frmMap(AssociationEditor& editor)
    : Form("Property name associations", 5505, 5580), m_editor(editor) {}

void frmMap::CreateControls() {
    Label1.Create(*this, "Associated property names :", 180, 180, 5175, 255);
    lvLinked.Create(*this, 120, 480, 5235, 1575);
    Label2.Create(*this, "Source property names :", 180, 2280, 2415, 255);
    lvSource.Create(*this, 120, 2580, 2475, 1635);
    Label3.Create(*this, "Destination property names :", 2940, 2280, 2415, 255);
    lvDest.Create(*this, 2880, 2580, 2475, 1635, Forms::ListView::View::kReport, true);
    lvLinked.AddColumn("Link", 5000);
    lvSource.AddColumn("Name", 2250);
    lvDest.AddColumn("Name", 2250);
    lblSrc.Create(*this, "", 120, 4260, 2475, 255);
    lblDest.Create(*this, "", 2880, 4260, 2475, 255);
    btnHelp.Create(*this, "Help", 120, 4800, 1215, 375);
    btnOk.Create(*this, "OK", 2580, 4800, 1215, 375);
    btnCancel.Create(*this, "Cancel", 4140, 4800, 1215, 375);
    btnOk.SetDefault(true);
    btnCancel.SetCancel(true);
    for (MapListView* list : {&lvLinked, &lvSource, &lvDest}) {
        list->onPress = [this, list](int index, bool right, CPoint screen) {
            Press(*list, index, right, screen);
        };
        list->onRelease = [this](CPoint screen) { Release(screen); };
    }
    lvDest.onAfterLabelEdit = [this](int index, const std::string& text, bool& cancel) {
        AfterDestEdit(index, text, cancel);
    };
    btnOk.onClick = [this] {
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
            FillLists();
        }
    };
    btnHelp.onClick = [this] {
        FinishPendingEdit();
        Forms::ShowHelpTopic(MorphadexHelpTopic("MapDialog"), this);
    };
    // The close box is Cancel, refused while a required property has no link.
    onQueryUnload = [this] {
        const bool closes = m_editor.Cancel();
        if (closes && onClosed) onClosed(false);
        if (!closes) FillLists();
        return closes;
    };
}

void frmMap::FillLists() {
    const AssocLists lists = m_editor.Fill();
    lblSrc.SetCaption(lists.sourceFile);
    lblDest.SetCaption(lists.destinationFile);
    auto fill = [](MapListView& view, const std::vector<AssocListItem>& items) {
        view.Clear();
        for (const AssocListItem& item : items) {
            const int index = view.Add(item.text, item.key);
            if (index >= 0) view.SetBold(index, item.bold);
        }
    };
    fill(lvLinked, lists.linked);
    fill(lvSource, lists.source);
    fill(lvDest, lists.dest);
}

void frmMap::Press(MapListView& list, int index, bool right, CPoint screen) {
    FinishPendingEdit();
    m_dragFrom = nullptr;
    if (index < 0) return;
    list.Select(index);
    m_pressed = list.Key(index);
    if (right) {
        ShowMenu(list, screen);
        return;
    }
    m_dragFrom = &list;
}

void frmMap::Release(CPoint screen) {
    MapListView* from = m_dragFrom;
    m_dragFrom = nullptr;
    if (!from) return;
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
    if (&from == &lvLinked) {
        m_editor.UnlinkKey(m_pressed);
        FillLists();
        return;
    }
    if (targetIndex < 0) return;
    const std::string target = to.Key(targetIndex);
    const std::string source = &to == &lvSource ? target : m_pressed;
    const std::string destination = &to == &lvSource ? m_pressed : target;
    if (!m_editor.PrepareLink(source, destination)) return;
    m_editor.LinkKeys(source, destination);
    FillLists();
}

void frmMap::ShowMenu(MapListView& list, CPoint screen) {
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    m_menuNames.clear();
    if (&list == &lvLinked) {
        menu.AppendMenu(MF_STRING, kMapBreak, "Break Association");
        menu.AppendMenu(MF_STRING, kMapBreakAll, "Break All Associations");
    } else if (&list == &lvSource) {
        menu.AppendMenu(MF_STRING, kMapSourceDefaults, "Link all Calvora default names");
        menu.AppendMenu(MF_SEPARATOR);
        const int code = AssocKindOfKey(m_pressed);
        AssociationSides& c = m_editor.Sides();
        if (Provider* s = code ? c.SourceProvider(static_cast<LabelKind>(code)) : nullptr) {
            if (const auto p = s->GetMaterial().Item(m_pressed.substr(1))) {
                for (const auto* names : {&p->DefNames(), &p->UserNames()})
                    for (const std::string& n : *names)
                        if (m_menuNames.size() < 20) m_menuNames.push_back(n);
            }
        }
        for (std::size_t i = 0; i < m_menuNames.size(); ++i)
            menu.AppendMenu(MF_STRING, kMapSourceName0 + i, "-> " + m_menuNames[i]);
    } else {
        menu.AppendMenu(MF_STRING, kMapDestDefaults, "Link all Calvora default names");
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, kMapNewBlock, "Define new block property name");
        menu.AppendMenu(MF_STRING, kMapNewEdge, "Define new edge property name");
        menu.AppendMenu(MF_STRING, kMapNewVertex, "Define new vertex property name");
        const int index = lvDest.Find(m_pressed);
        if (index >= 0 && lvDest.Bold(index))
            menu.AppendMenu(MF_STRING, kMapRename, "Edit property name");
    }
    // The choice comes back as WM_COMMAND.
    menu.TrackPopupMenu(0, screen.x, screen.y, this);
}

bool frmMap::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = static_cast<UINT>(wParam & 0xFFFF);
    switch (id) {
        case kMapBreak:
            m_editor.UnlinkKey(m_pressed);
            FillLists();
            return true;
        case kMapBreakAll:
            for (int i = 0; i < lvLinked.Count(); ++i) m_editor.UnlinkKey(lvLinked.Key(i));
            FillLists();
            return true;
        case kMapSourceDefaults:
        case kMapDestDefaults:
            for (int code = 3; code >= 1; --code) m_editor.LinkDefaultNames(code);
            FillLists();
            return true;
        case kMapNewBlock:
        case kMapNewEdge:
        case kMapNewVertex: {
            m_newKind = id == kMapNewBlock ? 3 : id == kMapNewEdge ? 2 : 1;
            const int index = lvDest.Add(LoadConverterString(349), "N");
            if (index < 0) return true;
            lvDest.Select(index);
            m_pendingEdit = true;
            lvDest.StartLabelEdit(index);
            return true;
        }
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
        if (i < m_menuNames.size() && !m_pressed.empty()) {
            m_editor.LinkKeys(m_pressed, m_pressed.substr(0, 1) + m_menuNames[i]);
            FillLists();
        }
        return true;
    }
    return Forms::Form::OnCommand(wParam, lParam);
}

void frmMap::FinishPendingEdit() {
    if (!m_pendingEdit) return;
    const int index = lvDest.Find("N");
    if (index < 0) return;
    bool cancel = false;
    AfterDestEdit(index, lvDest.Text(index), cancel);
}

void frmMap::AfterDestEdit(int index, const std::string& text, bool& cancel) {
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
    FillLists();
}

}  // namespace Morphadex

#pragma once
// The name links window: the linked names of all three label kinds, the
// source names without a link and the destination names still free. A drag
// from the source list onto a destination item (or back) links the two; a
// linked item dropped on either lower list loses its link. Right clicks
// open the lists' pop-up menus; a destination name is typed in place.
// Cancel (and the close box) undo every edit of this opening; OK keeps
// them. Both close only when every required property is linked.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter/association_edits.h"
#include "platform/forms/form.h"
#include "platform/forms/form_controls.h"
#include "platform/forms/list_view.h"

namespace Morphadex {

class frmMap;

// A list of the window that carries its items by drag and drop.
class MapListView : public Forms::ListView {
  public:
    std::function<void(int index, bool right, CPoint screen)> onPress;
    std::function<void(CPoint screen)> onRelease;
    // The pointer moved while this list carries an item.
    std::function<void(CPoint screen)> onCarry;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
};

// Pop-up menu commands (WM_COMMAND to the window).
enum MapCommand : UINT {
    kMapBreak = 47101,
    kMapBreakAll,
    kMapSourceDefaults,
    kMapDestDefaults,
    kMapNewBlock,
    kMapNewEdge,
    kMapNewVertex,
    kMapRename,
    kMapDestName,
    kMapSourceName0,  // to kMapSourceName0 + 19
};

// The pop-up menu a list would show for the pressed item: each entry a
// command (0 for a separator) and its text.
struct MapMenuEntry {
    UINT command;
    std::string text;
};

class frmMap : public Forms::Form {
  public:
    explicit frmMap(AssociationEditor& editor);
    Forms::Label Label1, Label2, Label3, lblSrc, lblDest;
    MapListView lvLinked, lvSource, lvDest;
    Forms::CommandButton btnHelp, btnOk, btnCancel;

    // Rebuilds the three lists from the links.
    void FillLists();
    // The key of the item a mouse button went down on last.
    const std::string& PressedKey() const { return m_pressed; }
    // The entries of `list`'s pop-up menu for the pressed item, as a right
    // click shows them.
    std::vector<MapMenuEntry> MenuEntries(const MapListView& list);
    // Told when OK or Cancel closed the window (true for OK).
    std::function<void(bool accepted)> onClosed;

  protected:
    void CreateControls() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void Press(MapListView& list, int index, bool right, CPoint screen);
    void Release(CPoint screen);
    void Carry(CPoint screen);
    MapListView* ListAt(CPoint screen);
    void Drop(MapListView& from, MapListView& to, int targetIndex);
    void ShowMenu(MapListView& list, CPoint screen);
    void FinishPendingEdit();
    void AfterDestEdit(int index, const std::string& text, bool& cancel);

    AssociationEditor& m_editor;
    std::string m_pressed;
    MapListView* m_dragFrom = nullptr;
    MapListView* m_dragOver = nullptr;  // the list the carried item is over
    std::unique_ptr<Forms::ImageList> m_icons;
    bool m_pendingEdit = false;
    int m_newKind = 0;
    std::vector<std::string> m_menuNames;  // the name items of the last pop-up
    std::string m_destMenuName;            // the destination menu's name item
};

}  // namespace Morphadex

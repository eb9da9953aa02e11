#pragma once
// CValuesWnd: the values pane beside the field picture, a tree of chapters:
// 0 the local values at the picked point (post/views/local_values_chapter.h),
// 1 the integrals along and inside the user's contour
// (post/views/integral_chapter.h), 2 for field kinds 0 and 1 the capacitance
// or inductance wizard's results (post/views/wizard_sheet.h). The window
// owns the chapters; tree notifications and commands go to the chapter that
// holds the item concerned.
//
// The window is a view of the results document. The field frame makes it as
// its values pane; the picture it serves is the frame's current field view
// (its contour, colour map and point-picking mode). A window without a field
// frame (a test, a picture-less host) takes the contour handed to
// SetContour.
//
// Update hints of the document: the first pass (0x100) is ignored; the
// second pass and hints without phase act on kinds 2 (the contour changed:
// the integral chapter is rebuilt), 3 and 4 (coordinates mode or length
// unit: the local chapter is rebuilt and evaluated again when the mode or
// unit differs from the one it was built with, then as kind 2) and 5 (a new
// time layer: open values are recomputed in place). Other kinds do nothing.
//
// Copy (57634) puts the selected items shown on the clipboard as text with
// tabs and in the "Csv" format with the list separator (SetListSeparator;
// by default the program's, ListSeparator()).
//
// `CValuesWnd`, the values pane (a `CTreeViewFormatted` of chapters with the images of bitmap 192,
// `lexipack/bitmaps_values_window.cpp`: routes notifications, commands 35560-35566, copy and
// update hints to the chapter holding the item) and `CItemInfoProviderChapter` (texts, images,
// colours of its items). The pane widens its side dock until its names and values are not cut
// (`FitWidth`, at most half the field window; later only for wider content). A double click or
// Enter on an integral opens it with its value.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/docking_wnd.h"
#include "ui/tree_view_formatted.h"

namespace ShowSpace {

class CContour;
class CIntegralValuesChapter;
class CLocalValuesChapter;
class CValuesChapter;
class CValuesItem;
class CValuesWnd;
class FieldView;
class ShowDoc;

// Commands of the values window.
namespace ValuesCommand {
inline constexpr UINT kColourMap = 35560;
inline constexpr UINT kVectors = 35561;
inline constexpr UINT kIsolines = 35562;
inline constexpr UINT kEnterPoint = 35563;
inline constexpr UINT kSpare1 = 35564;
inline constexpr UINT kSpare2 = 35565;
inline constexpr UINT kSpare3 = 35566;
inline constexpr UINT kTimePlotPoint = 35611;
inline constexpr UINT kTimeTablePoint = 32866;
inline constexpr UINT kClosePane = 34004;
inline constexpr UINT kShowIntegrals = 35522;
inline constexpr UINT kFirstAddin = 15000;
inline constexpr UINT kLastAddin = 19000;
}  // namespace ValuesCommand

// The context menus (sub-menu 0) of the values window: 180, and 181 for
// stress results (field kind 5).
inline constexpr UINT kValuesContextMenu = 180;
inline constexpr UINT kValuesStressContextMenu = 181;
// The images of the tree (16 x 16, mask colour RGB(128, 0, 128)).
inline constexpr UINT kValuesBitmap = 192;

// What the tree shows of a values item: its formatted text, its images,
// colours (a local quantity shown as the picture's colour map in blue).
class CItemInfoProviderChapter : public ItemInfoProvider {
  public:
    explicit CItemInfoProviderChapter(CValuesWnd* wnd) : m_pWnd(wnd) {}
    void GetItemText(std::string& text, HTREEITEM item, bool strip, UINT format) override;
    void GetLabel(std::string& label, HTREEITEM item) override;
    int GetImage(HTREEITEM item, bool expanded, int* selectedImage) override;
    void GetColors(CItemColors& colours, HTREEITEM item) override;

  private:
    CValuesWnd* m_pWnd;
};

class CValuesWnd : public CTreeViewFormatted, public CPreferredWidthView {
  public:
    static constexpr int kMaxChapters = 5;
    // Buttons, lines, label editing, selection always shown, rows of
    // uneven height; no lines at the root.
    static constexpr DWORD kTreeStyle = 0x402b;
    // The colour of the local quantity shown as the colour map.
    static constexpr COLORREF kColourMapItemColour = 0xff0000;

    CValuesWnd();
    ~CValuesWnd() override;

    // The chapters of a values pane beside another family's field view:
    // made by `factory` (at most kMaxChapters; set before the window is
    // made) in place of the general family's local, integral and wizard
    // chapters. The general chapters' commands then find no chapter of
    // theirs and do nothing.
    using ChapterFactory =
        std::function<std::vector<std::unique_ptr<CValuesChapter>>(CValuesWnd& wnd)>;
    void SetChapterFactory(ChapterFactory factory) { m_chapterFactory = std::move(factory); }

    // A point picked in the field picture (model units): the local chapter
    // evaluates there and is expanded.
    void ShowLocalValuesAt(double x, double y);
    // Twice the indent, or when larger the smaller of a third of the field
    // frame's client width and twelve indents; at least the width its shown
    // items need (ItemsWidth), up to kMostOfFrame of the field frame's
    // client width.
    int GetPreferredWidth() const override;
    // The client width the shown items need: the right end of the widest
    // label, and a margin.
    int ItemsWidth() const;
    // The share of the field frame's client width the pane takes at most
    // (per cent): the picture keeps the larger part at every size.
    static constexpr int kMostOfFrame = 45;
    // Widens the side dock that holds the pane so that its shown items are
    // not cut (never beyond kMostOfFrame of the field frame's client width,
    // never narrower): with their whole texts when those fit there, else
    // with the short ones (IsShortLabels). Once the pane was fitted to some
    // content, it widens again only for wider content, so a width the user
    // chose stays.
    void FitWidth();
    // Whether the items show their short texts (the symbol, the value and
    // its unit, not the quantity's name): the pane is narrower than the
    // whole texts need. The pane decides it again whenever its width
    // changes, so that no text is cut while the short ones fit.
    bool IsShortLabels() const { return m_bShortLabels; }
    // The field view's point-picking mode went on (the pane takes the width
    // the values at a point need, so that picks do not widen it again, and
    // the local chapter asks for a point: message item 35053) or off (the
    // chapter empties).
    void OnPickPointModeChanged(bool on);
    // The values pane's part of the field view's command 35522: without a
    // contour the integral chapter shows message item 35054, with one it is
    // rebuilt and expanded.
    void ShowIntegrals();
    // The integral chapter is open (expanded, more than two items): the
    // command 35522 then collapses it (ExpandChapter(1, false)).
    bool IsIntegralChapterOpen() const;

    // ---- Chapters ----
    int GetChapterCount() const { return m_nChapters; }
    CValuesChapter* GetChapter(int index) const;
    CLocalValuesChapter* GetLocalChapter() const;
    CIntegralValuesChapter* GetIntegralChapter() const;
    // Clears chapter `index`, adds one level-1 item (a message key), expands
    // the chapter and selects the item.
    void RefreshChapter(int index, int key, int image);
    void ExpandChapter(int index, bool expand);
    // The item of a tree item, searching the chapters in order; null when
    // none holds it.
    CValuesItem* FindItemByKey(HTREEITEM item) const;
    // The first item of any chapter with that key.
    CValuesItem* FindFormattedItem(int key) const;
    // Inserts `item` of `chapter` into the tree: below `parent` (its level
    // then one more), else below the chapter's last item one level up, else
    // at the top level; the chapter's list takes it.
    void InsertItem(CValuesItem* item, CValuesItem* parent, CValuesChapter* chapter);
    // Double click or Enter: the chapter whose root is the item's top-level
    // item acts; false when none holds the item or it did nothing.
    bool ActivateItem(HTREEITEM item, UINT hitFlags);

    // ---- What the window serves ----
    ShowDoc* GetShowDoc() const;
    // The field frame's current field view; null without a field frame.
    FieldView* GetFieldView() const;
    // The field view's contour, else the one set; null without either.
    CContour* GetContour() const;
    void SetContour(CContour* contour) { m_pContour = contour; }
    // The local quantity the picture shows as colour map (the field view's
    // own, whatever its family); -1 when none.
    int GetColourMapQuantity() const;
    // The coordinates mode and length unit the local chapter was built with
    // (-1 before).
    int GetRememberedCoordinates() const { return m_nCoordinates; }
    int GetRememberedLengthUnit() const { return m_nLengthUnit; }
    void RememberDisplay(int coordinates, int lengthUnit) {
        m_nCoordinates = coordinates;
        m_nLengthUnit = lengthUnit;
    }
    char GetListSeparator() const { return m_cListSeparator; }
    void SetListSeparator(char separator) { m_cListSeparator = separator; }
    // Repaints the tree now.
    void RedrawNow();
    // Opens the label editor on an item with its whole text selected,
    // `text` replacing the offered one when not empty.
    void EditItemLabel(CValuesItem* item, const std::string& text = {});
    // The context menu at a screen point (for the right button).
    void ShowContextMenu(CPoint screenPoint);

    // ---- Framework ----
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    void OnDestroy() override;
    // The results' problem becomes the current problem when one of its
    // windows is shown.
    void OnSetFocus(CWnd* oldWnd) override;

  protected:
    bool PreCreateWindow(DWORD& style) override;
    void OnSize(UINT type, int cx, int cy) override;

  private:
    bool OnItemExpanding(const NMTREEVIEW& info);
    // Every item's shown text, whole or short.
    void SetShortLabels(bool on);
    // The whole texts when they fit the pane's client width, else the
    // short ones.
    void ChooseLabelForm();
    LRESULT OnClick();
    bool RunCommand(UINT id);
    // FitWidth once the current message is done (the items are in place).
    void FitWidthLater();
    bool UpdateCommand(UINT id, CCmdUI* ui);
    CValuesItem* SelectedItem() const;

    bool m_bInitialised = false;
    int m_nChapters = 0;
    std::array<std::unique_ptr<CValuesChapter>, kMaxChapters> m_chapters;
    ChapterFactory m_chapterFactory;
    std::unique_ptr<CItemInfoProviderChapter> m_pProvider;
    int m_nCoordinates = -1;
    int m_nLengthUnit = -1;
    CContour* m_pContour = nullptr;
    char m_cListSeparator;
    bool m_bEditing = false;
    bool m_bFitPending = false;
    bool m_bShortLabels = false;
    bool m_bChoosingForm = false;
    // The widest content the pane was last widened for.
    int m_nFittedWidth = 0;
    // A value as wide as the values at a point are shown, to size the pane
    // before a pick: nine characters, all but three of them figures (a
    // sign would take the place of a figure, and a figure is wider).
    static constexpr double kWideValue = 8.8888e-18;
};

}  // namespace ShowSpace

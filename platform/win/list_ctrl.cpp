/*
 * Implements the report-style list control as a QTreeView stripped of its own behaviour and driven
 * by window messages. CListCtrl turns its calls into messages, apart from a few that reach the
 * LayerList directly; ListControlProc finds the LayerList of the window and Handle does the work.
 * Questions and events go to the parent as notifications, whose handlers may change the list or
 * destroy the window, so Alive and Valid must be checked again after one. SetState is the path
 * that announces state changes. Painting runs from paintEvent through drawRow to one of two row
 * painters, while the column data lives in the LayerHeader.
 */
#include "platform/win/list_ctrl.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/header_ctrl.h"
#include "platform/win/image_list.h"
#include "platform/win/item_view_mouse.h"
#include "platform/win/list_header.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/window_record.h"

namespace {

// Pixels added to a heading's text width for a column inserted without one,
// and for a column sized to its heading.
constexpr int kHeadingMargin = 16;
// Pixels between a label and the left edge of its cell, and between the
// text of another column and the edges of its cell.
constexpr int kLabelInset = 2;
// The place of a drawn check box (pixels, square).
constexpr int kListCheckBoxSize = 16;
// DrawOwnRow takes this off both sides of a cell and ContentWidth adds it twice, so the two must
// keep using the same value.
constexpr int kSubItemInset = 6;
// The buffer a request for a text offers the parent (bytes).
constexpr int kDispInfoBuffer = 1024;
// Key flags of NMITEMACTIVATE::uKeyFlags.
constexpr UINT kKeyFlagAlt = 0x0001;
constexpr UINT kKeyFlagControl = 0x0002;
constexpr UINT kKeyFlagShift = 0x0004;

// A callback cell keeps an empty text: its text comes from Ask on each use, until the parent
// answers with LVIF_DI_SETITEM and the cell becomes a stored one.
struct ListCell {
    std::string text;
    bool callback = false;  // asked of the parent (LPSTR_TEXTCALLBACK)
};

// A stored item. The cells hold at least the label and may be fewer than the columns: a missing
// cell reads as empty text, so adding a column costs nothing for rows that have no text there.
// Owner-data lists have no rows, only a state per item.
struct ListRow {
    std::vector<ListCell> cells;  // [0] the label, [n] column n's text
    LPARAM param = 0;
    UINT state = 0;
    int image = 0;  // I_IMAGECALLBACK: asked of the parent
    bool bold = false;  // the row's texts in the bold face of the list's font
};

// Copies `text` into a caller's buffer of `size` bytes, cut at a character
// boundary; answers the bytes copied (without the terminator).
int CopyOut(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    // One byte is kept for the terminator. The bytes a, C3, A9 (a and e acute) into a buffer of 3:
    // n starts at 2, the byte there is the continuation A9, so n steps back to 1 and only a is
    // copied.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

QColor ListColour(int index) {
    const COLORREF c = GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The mask comes first because a header item's format holds other bits too, such as HDF_STRING. A
// value that is neither right nor centre counts as left.
Qt::Alignment AlignmentOf(int format) {
    switch (format & HDF_JUSTIFYMASK) {
        case LVCFMT_RIGHT:
            return Qt::AlignRight | Qt::AlignVCenter;
        case LVCFMT_CENTER:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// A picture of an image list with its masked pixels clear.
QImage MaskedPicture(const CImageList* list, int index) {
    // A null list or an index without a picture gives a null QImage, which callers test before
    // drawing. The pixels are cleared in a converted copy, so the image list's own picture stays
    // as it is; ARGB32 is needed because 0 then means fully transparent.
    const CSurface* picture = list != nullptr ? list->GetImage(index) : nullptr;
    if (picture == nullptr) return QImage();
    QImage image = SurfaceImage(*picture).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (list->IsMasked(index, x, y)) line[x] = 0;
    }
    return image;
}

class LayerList;

// The rows and columns as the toolkit's view sees them: the list keeps
// them (or asks its parent), the model only counts them.
class ListModel final : public QAbstractItemModel {
  public:
    ListModel(const LayerList* list, QObject* parent) : QAbstractItemModel(parent), m_list(list) {}

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    // The table is flat: rows hang from the invalid root index, and rowCount and columnCount
    // answer 0 for any real item.
    QModelIndex parent(const QModelIndex&) const override { return QModelIndex(); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override {
        return !parent.isValid() && rowCount() > 0;
    }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // No item is selectable for the toolkit: selection and focus are bits in the list's own state
    // words, and ItemNeverHasChildren spares the view from asking about child rows.
    Qt::ItemFlags flags(const QModelIndex&) const override {
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }

    using QAbstractItemModel::beginInsertColumns;
    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginRemoveColumns;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::endInsertColumns;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endRemoveColumns;
    using QAbstractItemModel::endRemoveRows;
    using QAbstractItemModel::endResetModel;

  private:
    const LayerList* m_list;
};

// Rows are drawn by LayerList::drawRow; the delegate only sizes them, all
// alike, so the view never measures a row's contents.
class ListRowDelegate final : public QStyledItemDelegate {
  public:
    explicit ListRowDelegate(LayerList* list);
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override;
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}

  private:
    LayerList* m_list;
};

// Keeps the rows, their states and the pending mouse press, and is the widget of the list window.
// The LVIS bits of an item are the whole truth about selection, focus and check mark; the
// toolkit's selection model takes no part. Geometry offered to the outside is in client
// coordinates, while painting works in those of the viewport.
class LayerList final : public QTreeView, public LayerHeader::Owner {
  public:
    LayerList(HWND hwnd, QWidget* parent);

    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // For owner data the state vector is the only thing with a length, so its size is the item
    // count.
    int Count() const {
        return m_ownerData ? static_cast<int>(m_virtualStates.size())
                           : static_cast<int>(m_rows.size());
    }
    // Can be 0, while the model then still reports one column; code that draws uses std::max(1,
    // Columns()).
    int Columns() const { return m_header->Count(); }
    // The text of a cell, asked of the parent when it is not kept.
    std::string Text(int i, int sub) const;
    int RowHeight() const;
    CHeaderCtrl* HeaderCtrl();
    std::unique_ptr<CImageList> DragImage(int i, POINT* topLeft) const;
    const LayerHeader& Header() const { return *m_header; }

    // LayerHeader::Owner.
    void ColumnClicked(int column) override;
    bool ColumnsClickable() const override { return (Style() & LVS_NOSORTHEADER) == 0; }
    void ColumnChanged(int column) override;
    void HeaderWindowGone() override;

    // The bold face of a row of stored items (owner data has no rows).
    bool SetBold(int i, bool bold) {
        if (m_ownerData || !Valid(i)) return false;
        m_rows[static_cast<std::size_t>(i)].bold = bold;
        UpdateRow(i);
        return true;
    }
    bool Bold(int i) const {
        return !m_ownerData && Valid(i) && m_rows[static_cast<std::size_t>(i)].bold;
    }
  protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The layer's messages carry mouse and keys (see Handle): the toolkit's
    // own item-view behaviour is switched off.
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void mouseMoveEvent(QMouseEvent*) override {}
    void keyPressEvent(QKeyEvent*) override {}
    void keyReleaseEvent(QKeyEvent*) override {}
    bool event(QEvent* event) override;
    // The item tip at a client point (LVS_EX_INFOTIP); false when the
    // parent gave none, so the list's own tip shows.
    bool ShowInfoTip(QPoint client, QPoint global);

  private:
    // What a button press leaves for the move or release after it. MouseUp, MouseMove and
    // DoubleClick copy it and reset it before they notify, so a handler that runs its own message
    // loop does not meet a press still pending. An item of -1 is a press on empty space.
    struct Press {
        bool active = false;
        bool right = false;
        int item = -1;
        int subItem = 0;
        CPoint point;
        UINT keys = 0;
        // A plain press on a selected item: the others are cleared only
        // when the button comes up without a drag.
        bool deferSelect = false;
    };
    // What an item shows, asked of the parent where it is not kept.
    struct Shown {
        std::string text;
        int image = 0;
        LPARAM param = 0;
    };

    // To be asked after each notification before the window or its items are used again, as a
    // handler may have destroyed the window.
    bool Alive() const { return WindowLayer::Live(m_hwnd) != nullptr; }
    // Read from the window record each time, so a changed style bit takes effect without a copy to
    // refresh. A dead window has style 0.
    DWORD Style() const {
        HWND__* r = WindowLayer::Live(m_hwnd);
        return r != nullptr ? r->style : 0;
    }
    bool Single() const { return (Style() & LVS_SINGLESEL) != 0; }
    bool FullRow() const { return (m_exStyle & LVS_EX_FULLROWSELECT) != 0; }
    bool CheckBoxes() const { return (m_exStyle & LVS_EX_CHECKBOXES) != 0; }
    // The list's own boxes stand in the state picture's place.
    bool DrawsCheckBoxes() const { return CheckBoxes() && m_stateImages == nullptr; }
    void ToggleCheck(int i);
    bool Valid(int i) const { return i >= 0 && i < Count(); }
    LRESULT Notify(NMHDR* header) const { return WindowLayer::NotifyParent(m_hwnd, header); }
    LRESULT NotifyCode(UINT code) const {
        NMHDR header{nullptr, 0, code};
        return Notify(&header);
    }
    LRESULT NotifyList(UINT code, int item, int subItem = 0, CPoint point = CPoint()) const;
    // The distance between the two coordinate systems: subtract it to go from client to viewport,
    // add it to go back. It covers the frame and the header above the rows.
    QPoint ViewportOffset() const { return viewport()->geometry().topLeft(); }

    // ---- Items ----
    UINT StateOf(int i) const {
        return m_ownerData ? m_virtualStates[static_cast<std::size_t>(i)]
                           : m_rows[static_cast<std::size_t>(i)].state;
    }
    // Writing through this sends no notification and does not clear the bit elsewhere; for an
    // ordinary change use SetState. The index must be valid.
    UINT& StateRef(int i) {
        return m_ownerData ? m_virtualStates[static_cast<std::size_t>(i)]
                           : m_rows[static_cast<std::size_t>(i)].state;
    }
    LPARAM ParamOf(int i) const {
        return m_ownerData ? 0 : m_rows[static_cast<std::size_t>(i)].param;
    }
    // Asks the parent for what `mask` names of item i (LVN_GETDISPINFO);
    // keeps the answer when the parent says so (LVIF_DI_SETITEM).
    Shown Ask(int i, int sub, UINT mask) const;
    int ImageOf(int i) const;
    void SetText(int i, int sub, const char* text);
    int Insert(const LVITEM& in);
    bool Delete(int i);
    bool DeleteAll();
    bool SetItemCount(int count);
    bool GetItem(LVITEM* item) const;
    bool SetItem(const LVITEM& item);
    int NextItem(int start, UINT flags) const;
    void UpdateRow(int i);

    // ---- Columns ----
    int InsertColumn(int at, const LVCOLUMN& in);
    bool DeleteColumn(int column);
    bool GetColumn(int column, LVCOLUMN* out) const;
    bool SetColumn(int column, const LVCOLUMN& in);
    bool SetColumnWidth(int column, int width);
    int ContentWidth(int column) const;

    // ---- States ----
    bool SetState(int i, UINT state, UINT mask);
    void SelectOnly(int i);
    void SelectRange(int from, int to, bool keepOthers);
    void Focus(int i);

    // ---- Geometry (client coordinates) ----
    int StateImageWidth() const {
        // State pictures take precedence: once a state image list is set, its width counts and the
        // list's own boxes are no longer drawn, even with LVS_EX_CHECKBOXES.
        if (m_stateImages != nullptr) return m_stateImages->GetIconSize().cx;
        return DrawsCheckBoxes() ? kListCheckBoxSize : 0;
    }
    int SmallImageWidth() const {
        return m_smallImages != nullptr ? m_smallImages->GetIconSize().cx : 0;
    }
    // Includes horizontal scrolling, so it is negative for a column scrolled out to the left.
    int ColumnLeft(int c) const {
        return header()->sectionViewportPosition(c) + ViewportOffset().x();
    }
    int HitTest(LVHITTESTINFO* info, bool subItems) const;
    bool InHeader(CPoint point) const;
    bool ItemRect(int i, RECT* rect) const;
    void RowsChanged();

    // ---- The header window ----
    void EnsureHeaderWindow();
    void RelayoutHeader();

    // ---- Input ----
    void MouseDown(bool right, WPARAM flags, CPoint point);
    void MouseMove(WPARAM flags, CPoint point);
    void MouseUp(bool right);
    void DoubleClick(WPARAM flags, CPoint point);
    void KeyDown(UINT key);
    void SyncStyle();

    // ---- Painting ----
    bool OwnerDrawn() const { return (Style() & LVS_OWNERDRAWFIXED) != 0; }
    void DrawOwnerRow(QPainter* painter, const QStyleOptionViewItem& option, int i) const;
    void DrawOwnRow(QPainter* painter, const QStyleOptionViewItem& option, int i) const;
    // Custom draw: the colours of a row (column -1) or of one of its cells,
    // as the parent leaves them; the answer of the stage.
    LRESULT CustomColours(int i, int column, COLORREF* text, COLORREF* back) const;
    CImageList* SetImages(int which, CImageList* list);

    HWND m_hwnd;
    // Taken from the style once, at construction. It decides which of the two stores below is in
    // use, so a later change of LVS_OWNERDATA has no effect.
    bool m_ownerData = false;
    ListModel* m_model;
    LayerHeader* m_header;              // the view's header (its child)
    std::vector<ListRow> m_rows;        // in index order
    std::vector<UINT> m_virtualStates;  // owner data: the states by index
    // The fixed end of a Shift selection, -1 when there is none. Plain and Control clicks, Space
    // and plain arrow keys move it; Shift leaves it in place, so that a range can grow and shrink
    // around it.
    int m_mark = -1;
    DWORD m_exStyle = 0;
    // The parent's answer to this paint's CDDS_PREPAINT (custom draw).
    LRESULT m_paintAnswer = CDRF_DODEFAULT;
    Press m_press;
    // The three image lists are borrowed: nothing here deletes them, and SetImages hands the
    // former one back. They must stay alive as long as they are set.
    CImageList* m_stateImages = nullptr;
    CImageList* m_smallImages = nullptr;
    CImageList* m_normalImages = nullptr;
    // Guards EnsureHeaderWindow against itself: creating the header window can send the list
    // messages, and Handle calls EnsureHeaderWindow for each.
    bool m_makingHeader = false;
    // Set once the header's window has been destroyed; no second one is made after that.
    bool m_headerGone = false;
    bool m_layingOut = false;
    // The cells being asked of the parent right now (a parent asking back
    // for the same cell gets an empty text).
    mutable std::vector<std::pair<int, int>> m_asking;
};

// ---------------------------------------------------------------------------
// The model and the delegate.

QModelIndex ListModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_list->Count();
}

int ListModel::columnCount(const QModelIndex& parent) const {
    // Never 0, so the view has a column to show the labels in even before the first one is
    // inserted. InsertColumn and DeleteColumn rely on this and leave out the insert or remove
    // signals for the first and the last column.
    return parent.isValid() ? 0 : std::max(1, m_list->Columns());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    // The row is compared with the present count, since an index may be older than the last
    // deletion. Reading the text can send LVN_GETDISPINFO to the parent.
    if (!index.isValid() || index.row() >= m_list->Count()) return QVariant();
    if (role == Qt::DisplayRole)
        return QString::fromStdString(m_list->Text(index.row(), index.column()));
    return QVariant();
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const LayerHeader& header = m_list->Header();
    if (orientation != Qt::Horizontal || section < 0 || section >= header.Count())
        return QVariant();
    if (role == Qt::DisplayRole) return QString::fromStdString(header.ItemAt(section).text);
    // The first column is left aligned whatever its format says, and DrawOwnRow draws its cells
    // the same way, so that heading and labels agree.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            AlignmentOf(section == 0 ? LVCFMT_LEFT : header.ItemAt(section).format));
    return QVariant();
}

ListRowDelegate::ListRowDelegate(LayerList* list) : QStyledItemDelegate(list), m_list(list) {}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(0, m_list->RowHeight());
}

// ---------------------------------------------------------------------------
// The list.

LayerList::LayerList(HWND hwnd, QWidget* parent)
    : QTreeView(parent),
      m_hwnd(hwnd),
      m_ownerData((hwnd->style & LVS_OWNERDATA) != 0),
      m_model(new ListModel(this, this)),
      m_header(new LayerHeader(this, this)) {
    // The header goes in before the model: setting the model makes the view ask for the column
    // count, which comes from the header.
    setHeader(m_header);
    setModel(m_model);
    setItemDelegate(new ListRowDelegate(this));
    // From here the tree view is made a flat table. No decoration and no indentation means that
    // the first cell begins exactly at the left edge of section 0, on which ColumnLeft and the hit
    // tests depend.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // All rows share the height from RowHeight, so the view can lay out a long list from one size
    // hint. A row of its own height would need this switched off.
    setUniformRowHeights(true);
    setIndentation(0);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false);
    setDragEnabled(false);
    setAcceptDrops(false);
    setAutoScroll(false);
    // The viewport receives the user's mouse and tool-tip events first; eventFilter passes them on
    // to the list's own widget.
    viewport()->installEventFilter(this);
    SyncStyle();
}

// Sends a list notification about one item. With item -1, as for a column click or for all items,
// lParam keeps its initial value, because there is no item to read it from.
LRESULT LayerList::NotifyList(UINT code, int item, int subItem, CPoint point) const {
    NMLISTVIEW note;
    note.hdr.code = code;
    note.iItem = item;
    note.iSubItem = subItem;
    note.ptAction = point;
    if (Valid(item)) note.lParam = ParamOf(item);
    return Notify(&note.hdr);
}

// Brings the widget in line with the window style. Handle calls it on each message, so a style bit
// changed elsewhere shows at the next message. Each setting is compared first, since setting it
// again would cause a needless new layout.
void LayerList::SyncStyle() {
    const DWORD style = Style();
    const bool headerShown = (style & LVS_NOCOLUMNHEADER) == 0 && Columns() > 0;
    const QFrame::Shape shape = (style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame;
    if (frameShape() != shape) setFrameShape(shape);
    // Buttons look pressable only where a press is a column click.
    const bool clickable = (style & LVS_NOSORTHEADER) == 0;
    if (m_header->sectionsClickable() != clickable) m_header->setSectionsClickable(clickable);
    // Hidden equal to shown means that the two disagree. The header also stays hidden while there
    // are no columns.
    if (isHeaderHidden() == headerShown) {
        setHeaderHidden(!headerShown);
        RelayoutHeader();
    }
}

// The tallest of text and pictures, with 4 pixels added to the font and 1 to a picture. A font
// height of 15 and small pictures of 16 give max(19, 0, 17) = 19; pictures of 32 give 33.
int LayerList::RowHeight() const {
    const int text = fontMetrics().height() + 4;
    const int state = m_stateImages != nullptr ? m_stateImages->GetIconSize().cy
                      : DrawsCheckBoxes()        ? kListCheckBoxSize
                                                 : 0;
    const int small = m_smallImages != nullptr ? m_smallImages->GetIconSize().cy : 0;
    return std::max({text, state + 1, small + 1});
}

// For a change of the row height. The size-hint signal comes first, so that the layout after it
// measures again.
void LayerList::RowsChanged() {
    if (QAbstractItemDelegate* d = itemDelegate()) emit d->sizeHintChanged(QModelIndex());
    doItemsLayout();
    viewport()->update();
}

void LayerList::UpdateRow(int i) {
    if (!Valid(i)) return;
    // visualRect covers only the first cell, so the rectangle is widened to the whole viewport: a
    // full-row selection and the texts of the other columns change with the row.
    const QRect row = visualRect(m_model->index(i, 0));
    if (row.isValid()) viewport()->update(QRect(0, row.top(), viewport()->width(), row.height()));
}

// ---------------------------------------------------------------------------
// Items.

LayerList::Shown LayerList::Ask(int i, int sub, UINT mask) const {
    Shown shown;
    if (!Valid(i)) return shown;
    const std::pair<int, int> cell(i, sub);
    // A parent that reads the same cell while answering for it would come back here without end.
    // The second request for the pair gets an empty Shown instead; other cells can still be asked
    // meanwhile.
    if (std::find(m_asking.begin(), m_asking.end(), cell) != m_asking.end()) return shown;
    m_asking.push_back(cell);
    std::vector<char> buffer(static_cast<std::size_t>(kDispInfoBuffer), '\0');
    NMLVDISPINFO info;
    info.hdr.code = LVN_GETDISPINFO;
    info.item.mask = mask;
    info.item.iItem = i;
    info.item.iSubItem = sub;
    // The item's present state and parameter go along, so the parent can find its own data from
    // lParam without a further call.
    info.item.state = StateOf(i);
    info.item.stateMask = ~0u;
    info.item.lParam = ParamOf(i);
    info.item.pszText = buffer.data();
    info.item.cchTextMax = kDispInfoBuffer;
    Notify(&info.hdr);
    m_asking.erase(std::find(m_asking.begin(), m_asking.end(), cell));
    if (mask & LVIF_TEXT) {
        const char* text = info.item.pszText;
        // The parent may write into the buffer or point pszText at a string of its own. In the
        // buffer the last byte is forced to zero first, so a text that fills all 1024 bytes still
        // ends.
        if (text == buffer.data()) {
            buffer.back() = '\0';
            shown.text = buffer.data();
        } else if (text != nullptr && text != LPSTR_TEXTCALLBACK) {
            shown.text = text;
        }
    }
    shown.image = info.item.iImage;
    shown.param = info.item.lParam;
    // The parent may have changed the list while it answered.
    if ((info.item.mask & LVIF_DI_SETITEM) && Alive() && !m_ownerData && Valid(i)) {
        // The answer is kept only where the cell or image is still marked as asked of the parent:
        // if the handler itself has stored a value, that one stays. The const_cast is needed
        // because asking happens while painting and reading, in const methods.
        auto& row = const_cast<LayerList*>(this)->m_rows[static_cast<std::size_t>(i)];
        if ((mask & LVIF_TEXT) && sub >= 0 && sub < static_cast<int>(row.cells.size()) &&
            row.cells[static_cast<std::size_t>(sub)].callback)
            row.cells[static_cast<std::size_t>(sub)] = ListCell{shown.text, false};
        if ((mask & LVIF_IMAGE) && row.image == I_IMAGECALLBACK) row.image = shown.image;
    }
    return shown;
}

// Stored text comes straight from the row; only callback cells and owner-data lists send a
// request. A bad index, a negative column or a cell the row does not have gives empty text, the
// last without asking.
std::string LayerList::Text(int i, int sub) const {
    if (!Valid(i) || sub < 0) return {};
    if (m_ownerData) return Ask(i, sub, LVIF_TEXT).text;
    const auto& cells = m_rows[static_cast<std::size_t>(i)].cells;
    if (sub >= static_cast<int>(cells.size())) return {};
    const ListCell& cell = cells[static_cast<std::size_t>(sub)];
    return cell.callback ? Ask(i, sub, LVIF_TEXT).text : cell.text;
}

// Only the item as a whole has an image, so the parent is asked with subitem 0. I_IMAGECALLBACK
// stays in the row until an answer with LVIF_DI_SETITEM replaces it.
int LayerList::ImageOf(int i) const {
    if (!Valid(i)) return 0;
    if (m_ownerData) return Ask(i, 0, LVIF_IMAGE).image;
    const int image = m_rows[static_cast<std::size_t>(i)].image;
    return image == I_IMAGECALLBACK ? Ask(i, 0, LVIF_IMAGE).image : image;
}

void LayerList::SetText(int i, int sub, const char* text) {
    // The caller must have checked the index and that items are stored. Setting column 3 of a row
    // with only a label grows it to four cells, with 1 and 2 empty.
    auto& cells = m_rows[static_cast<std::size_t>(i)].cells;
    if (static_cast<int>(cells.size()) <= sub) cells.resize(static_cast<std::size_t>(sub) + 1);
    ListCell& cell = cells[static_cast<std::size_t>(sub)];
    cell.callback = text == LPSTR_TEXTCALLBACK;
    cell.text = cell.callback || text == nullptr ? std::string() : std::string(text);
    UpdateRow(i);
}

int LayerList::Insert(const LVITEM& in) {
    // Owner-data lists grow by SetItemCount only, and an insertion always makes a whole item, so a
    // subitem other than 0 is refused.
    if (m_ownerData || in.iSubItem != 0 || in.iItem < 0) return -1;
    // An index past the end appends: 99 in a list of three items gives 3, which is also the index
    // answered.
    const int at = std::min(in.iItem, Count());
    ListRow row;
    row.cells.resize(1);
    if ((in.mask & LVIF_TEXT) && in.pszText != nullptr) {
        row.cells[0].callback = in.pszText == LPSTR_TEXTCALLBACK;
        if (!row.cells[0].callback) row.cells[0].text = in.pszText;
    }
    if (in.mask & LVIF_PARAM) row.param = in.lParam;
    if (in.mask & LVIF_IMAGE) row.image = in.iImage;
    if (in.mask & LVIF_STATE) row.state = in.state & in.stateMask;
    // With check boxes on, an item without a state picture starts with number 1, the unticked box;
    // otherwise it would show no box at all. A state picture given by the caller is kept.
    if (CheckBoxes() && (row.state & LVIS_STATEIMAGEMASK) == 0)
        row.state |= INDEXTOSTATEIMAGEMASK(1);
    m_model->beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(m_rows.begin() + at, row);
    m_model->endInsertRows();
    // The mark follows its item: with the mark on 2, an insertion at 1 or at 2 moves it to 3, one
    // at 3 leaves it.
    if (m_mark >= at) ++m_mark;
    // The new item's own state holds; the others give way to it.
    const UINT state = row.state;
    // The new item is already in place with its state and without LVN_ITEMCHANGING. Inserting a
    // focused item takes the focus off the earlier one, and a selected item in a single-selection
    // list takes the selection. Each SetState may run a handler, hence the count and Alive are
    // read again on each turn.
    for (int j = 0; j < Count() && Alive(); ++j) {
        if (j == at) continue;
        UINT clear = 0;
        if (state & LVIS_FOCUSED) clear |= LVIS_FOCUSED;
        if ((state & LVIS_SELECTED) && Single()) clear |= LVIS_SELECTED;
        if (StateOf(j) & clear) SetState(j, 0, clear);
    }
    if (!Alive()) return at;
    viewport()->update();
    // Sent last, when the row is in the list and the others have given up their states, so the
    // handler sees the finished list.
    NotifyList(LVN_INSERTITEM, at);
    return at;
}

bool LayerList::Delete(int i) {
    if (m_ownerData || !Valid(i)) return false;
    // The parent is told before the removal, while the item's data can still be read. The size is
    // kept to notice a handler that itself inserted or deleted.
    const std::size_t before = m_rows.size();
    NotifyList(LVN_DELETEITEM, i);
    // A handler that deleted or inserted items has moved this one: it is
    // left as it stands.
    if (!Alive() || m_rows.size() != before) return false;
    m_model->beginRemoveRows(QModelIndex(), i, i);
    m_rows.erase(m_rows.begin() + i);
    m_model->endRemoveRows();
    // Deleting item 2 with the mark on 4 leaves it on 3, the same item; deleting the marked item
    // leaves no mark.
    if (m_mark == i) {
        m_mark = -1;
    } else if (m_mark > i) {
        --m_mark;
    }
    if (m_press.item == i) m_press = Press{};
    viewport()->update();
    return true;
}

bool LayerList::DeleteAll() {
    if (Count() == 0) return true;
    // The notification stands first in the condition so that it goes out for owner data too. A
    // nonzero answer means the parent wants no message for each item; owner data gets none in any
    // case.
    const bool quiet = NotifyList(LVN_DELETEALLITEMS, -1) != 0 || m_ownerData;
    if (!Alive()) return true;
    if (!quiet) {
        // The items stay in place until all have been announced, so each handler can still read
        // its item. The count is read on each turn because a handler may change it.
        for (int i = 0; i < Count(); ++i) {
            NotifyList(LVN_DELETEITEM, i);
            if (!Alive()) return true;
        }
    }
    m_model->beginResetModel();
    m_rows.clear();
    m_virtualStates.clear();
    m_model->endResetModel();
    m_mark = -1;
    m_press = Press{};
    return true;
}

// For stored items this only reserves memory and the count stays; for owner data it sets the
// number of items. Going from 5 to 3 drops the states of items 3 and 4, and a mark or press on one
// of them with it, while the states of 0 to 2 remain.
bool LayerList::SetItemCount(int count) {
    if (count < 0) return false;
    if (!m_ownerData) {
        m_rows.reserve(static_cast<std::size_t>(count));
        return true;
    }
    const int old = Count();
    if (count > old) {
        m_model->beginInsertRows(QModelIndex(), old, count - 1);
        m_virtualStates.resize(static_cast<std::size_t>(count), 0);
        m_model->endInsertRows();
    } else if (count < old) {
        m_model->beginRemoveRows(QModelIndex(), count, old - 1);
        m_virtualStates.resize(static_cast<std::size_t>(count));
        m_model->endRemoveRows();
        if (m_mark >= count) m_mark = -1;
        if (m_press.item >= count) m_press = Press{};
    }
    viewport()->update();
    return true;
}

bool LayerList::GetItem(LVITEM* item) const {
    if (item == nullptr || !Valid(item->iItem) || item->iSubItem < 0) return false;
    const int i = item->iItem;
    if (m_ownerData) {
        // For owner data text, image and parameter are gathered into one request to the parent.
        // The state is kept here, so a query for LVIF_STATE alone sends nothing.
        const UINT asked = item->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM);
        const Shown shown = asked != 0 ? Ask(i, item->iSubItem, asked) : Shown{};
        if (item->mask & LVIF_TEXT) CopyOut(shown.text, item->pszText, item->cchTextMax);
        if (item->mask & LVIF_IMAGE) item->iImage = shown.image;
        if (item->mask & LVIF_PARAM) item->lParam = shown.param;
    } else {
        if (item->mask & LVIF_TEXT)
            CopyOut(Text(i, item->iSubItem), item->pszText, item->cchTextMax);
        if (item->mask & LVIF_PARAM) item->lParam = ParamOf(i);
        if (item->mask & LVIF_IMAGE) item->iImage = ImageOf(i);
    }
    // Checked again, because the parent may have shortened the list while it answered.
    if ((item->mask & LVIF_STATE) && Valid(i)) item->state = StateOf(i) & item->stateMask;
    return true;
}

bool LayerList::SetItem(const LVITEM& item) {
    if (!Valid(item.iItem) || item.iSubItem < 0) return false;
    // Parameter and state belong to the whole item. The refusal comes before anything is changed,
    // so a failed call with these bits leaves the text alone.
    if (item.iSubItem != 0 && (item.mask & (LVIF_PARAM | LVIF_STATE))) return false;
    // Owner data keeps states only.
    if (m_ownerData && (item.mask & (LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE))) return false;
    if (item.mask & LVIF_TEXT) SetText(item.iItem, item.iSubItem, item.pszText);
    if (!m_ownerData) {
        ListRow& row = m_rows[static_cast<std::size_t>(item.iItem)];
        if (item.mask & LVIF_PARAM) row.param = item.lParam;
        if (item.mask & LVIF_IMAGE) {
            row.image = item.iImage;
            UpdateRow(item.iItem);
        }
    }
    // The state comes last and decides the answer: when the parent refuses the change the call is
    // false, yet the text and image set above remain.
    if (item.mask & LVIF_STATE) return SetState(item.iItem, item.state, item.stateMask);
    return true;
}

int LayerList::NextItem(int start, UINT flags) const {
    // All asked-for bits must be present, so LVNI_SELECTED with LVNI_FOCUSED finds an item that is
    // both. Without either flag the next item matches. The search begins after start: -1 looks
    // from item 0, 2 from item 3, and there is no wrap to the beginning.
    const UINT wanted =
        (flags & LVNI_SELECTED ? LVIS_SELECTED : 0) | (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0);
    for (int i = std::max(-1, start) + 1; i < Count(); ++i)
        if ((StateOf(i) & wanted) == wanted) return i;
    return -1;
}

CImageList* LayerList::SetImages(int which, CImageList* list) {
    CImageList** slot = which == LVSIL_STATE    ? &m_stateImages
                        : which == LVSIL_SMALL  ? &m_smallImages
                        : which == LVSIL_NORMAL ? &m_normalImages
                                                : nullptr;
    if (slot == nullptr) return nullptr;
    // The former list goes back to the caller, who may own it. New pictures can change the row
    // height, so the rows are laid out again.
    CImageList* before = std::exchange(*slot, list);
    RowsChanged();
    return before;
}

// ---------------------------------------------------------------------------
// Columns.

int LayerList::InsertColumn(int at, const LVCOLUMN& in) {
    if (at < 0) return -1;
    at = std::min(at, Columns());
    LayerHeader::Item item;
    if ((in.mask & LVCF_TEXT) && in.pszText != nullptr && in.pszText != LPSTR_TEXTCALLBACK)
        item.text = in.pszText;
    if (in.mask & LVCF_FMT) item.format = (in.fmt & HDF_JUSTIFYMASK) | HDF_STRING;
    // Without LVCF_SUBITEM the column's own place is taken. The number is only handed back by
    // GetColumn: the texts are looked up by the column's position.
    item.param = (in.mask & LVCF_SUBITEM) ? in.iSubItem : at;
    int width = in.cx;
    // No width, or a negative one, gives the heading's width and the margin: a heading 40 pixels
    // wide makes a column of 56.
    if ((in.mask & LVCF_WIDTH) == 0 || width < 0)
        width = fontMetrics().horizontalAdvance(QString::fromStdString(item.text)) + kHeadingMargin;
    // The labels stay subitem 0; texts of the columns from `at` on move right.
    const auto shiftFrom = static_cast<std::size_t>(std::max(1, at));
    // A row with the cells L, a, b becomes L, empty, a, b for a column inserted at 1. Rows that
    // end before the place are left short, as a missing cell already reads as empty.
    for (ListRow& row : m_rows)
        if (row.cells.size() > shiftFrom)
            row.cells.insert(row.cells.begin() + static_cast<std::ptrdiff_t>(shiftFrom),
                             ListCell{});
    if (Columns() == 0) {
        // The view's one column stands for the labels until the first
        // column comes.
        m_header->InsertItem(0, item);
        // The model's column count stays 1 here, so no insert signal may be sent; the view is only
        // told that the heading has changed.
        m_header->headerDataChanged(Qt::Horizontal, 0, 0);
    } else {
        // The header item must be added between the two calls: the model takes its count from the
        // header, and the view expects the count to change exactly there.
        m_model->beginInsertColumns(QModelIndex(), at, at);
        m_header->InsertItem(at, item);
        m_model->endInsertColumns();
    }
    // Only now does the section exist for the view, so the width is set after the insertion.
    m_header->resizeSection(at, std::max(0, width));
    SyncStyle();
    RelayoutHeader();
    viewport()->update();
    return at;
}

bool LayerList::DeleteColumn(int column) {
    // Column 0 holds the labels, so it can go only as the last remaining column, and even then the
    // labels stay in the rows.
    if (column < 0 || column >= Columns() || (column == 0 && Columns() > 1)) return false;
    if (column > 0) {
        for (ListRow& row : m_rows)
            if (static_cast<int>(row.cells.size()) > column)
                row.cells.erase(row.cells.begin() + column);
    }
    // The counterpart of the first insertion: the model goes on reporting one column, so only the
    // heading is announced as changed.
    if (Columns() == 1) {
        m_header->RemoveItem(0);
        m_header->headerDataChanged(Qt::Horizontal, 0, 0);
    } else {
        m_model->beginRemoveColumns(QModelIndex(), column, column);
        m_header->RemoveItem(column);
        m_model->endRemoveColumns();
    }
    SyncStyle();
    RelayoutHeader();
    viewport()->update();
    return true;
}

bool LayerList::GetColumn(int column, LVCOLUMN* out) const {
    if (out == nullptr || column < 0 || column >= Columns()) return false;
    const LayerHeader::Item& c = m_header->ItemAt(column);
    // Only the alignment bits leave the list; the header's own format bits stay inside.
    if (out->mask & LVCF_FMT) out->fmt = c.format & HDF_JUSTIFYMASK;
    if (out->mask & LVCF_WIDTH) out->cx = header()->sectionSize(column);
    if (out->mask & LVCF_TEXT) CopyOut(c.text, out->pszText, out->cchTextMax);
    if (out->mask & LVCF_SUBITEM) out->iSubItem = static_cast<int>(c.param);
    return true;
}

// Translates the column change into one header item change, where only the masked parts take
// effect. A negative width is ignored here: the automatic widths work through SetColumnWidth. The
// format keeps its other bits and swaps only the alignment.
bool LayerList::SetColumn(int column, const LVCOLUMN& in) {
    if (column < 0 || column >= Columns()) return false;
    HDITEM change;
    if ((in.mask & LVCF_TEXT) && in.pszText != nullptr) {
        change.mask |= HDI_TEXT;
        change.pszText = in.pszText;
    }
    if (in.mask & LVCF_FMT) {
        change.mask |= HDI_FORMAT;
        change.fmt =
            (m_header->ItemAt(column).format & ~HDF_JUSTIFYMASK) | (in.fmt & HDF_JUSTIFYMASK);
    }
    if ((in.mask & LVCF_WIDTH) && in.cx >= 0) {
        change.mask |= HDI_WIDTH;
        change.cxy = in.cx;
    }
    if (in.mask & LVCF_SUBITEM) {
        change.mask |= HDI_LPARAM;
        change.lParam = in.iSubItem;
    }
    return m_header->SetItem(column, change, false);
}

// Measures each item's text, so callback cells and owner data send the parent one request per
// item: slow for a long list. For a widest text of 50 with 16-pixel state and small pictures
// column 0 needs 16 + 16 + 50 + 4 + 4 = 90, another column 50 + 12 = 62.
int LayerList::ContentWidth(int column) const {
    int widest = 0;
    const QFontMetrics metrics = fontMetrics();
    for (int i = 0; i < Count() && Alive(); ++i)
        widest =
            std::max(widest, metrics.horizontalAdvance(QString::fromStdString(Text(i, column))));
    if (column == 0) return StateImageWidth() + SmallImageWidth() + widest + 2 * kLabelInset + 4;
    return widest + 2 * kSubItemInset;
}

bool LayerList::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= Columns()) return false;
    if (width == LVSCW_AUTOSIZE) {
        width = ContentWidth(column);
        // Measuring may have run the parent's handlers, which can close the window or delete the
        // column.
        if (!Alive() || column >= Columns()) return false;
    } else if (width == LVSCW_AUTOSIZE_USEHEADER) {
        const QString heading = QString::fromStdString(m_header->ItemAt(column).text);
        width = fontMetrics().horizontalAdvance(heading) + kHeadingMargin;
        if (column == Columns() - 1) {
            // The last column reaches the window's right edge.
            const int rest = viewport()->width() - header()->sectionPosition(column);
            width = std::max(width, rest);
        }
    }
    m_header->resizeSection(column, std::max(0, width));
    viewport()->update();
    return true;
}

void LayerList::ColumnChanged(int) {
    SyncStyle();
    viewport()->update();
}

void LayerList::ColumnClicked(int column) {
    // The item is -1 and the clicked column travels in iSubItem.
    if (column >= 0 && column < Columns()) NotifyList(LVN_COLUMNCLICK, -1, column);
}

// ---------------------------------------------------------------------------
// The header window.

void LayerList::EnsureHeaderWindow() {
    // Makes the header's window at the first message the list handles, not in the constructor.
    // Does nothing when it exists, has been destroyed or is just being made.
    if (m_header->Handle() != nullptr || m_headerGone || m_makingHeader) return;
    HWND__* r = WindowLayer::Live(m_hwnd);
    // A list being destroyed still receives messages; it must not get a new child window then.
    if (r == nullptr || r->destroying) return;
    m_makingHeader = true;
    const QRect g = m_header->geometry();
    const DWORD style = WS_CHILD | (m_header->isHidden() ? 0 : WS_VISIBLE);
    // The pending header is set only for the span of the creation and cleared right after it,
    // whether or not it worked, so no other header window can pick it up.
    SetPendingListHeader(m_header);
    // The window is made by a passing object and left without one, so the
    // list's owner can attach its own header object (SubclassWindow).
    CWnd maker;
    const bool made =
        maker.CreateEx(0, "SysHeader32", "", style,
                       CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height()),
                       CWnd::FromHandle(m_hwnd), 0);
    SetPendingListHeader(nullptr);
    if (made) maker.UnsubclassWindow();
    m_makingHeader = false;
    if (made && Alive()) RelayoutHeader();
}

void LayerList::RelayoutHeader() {
    const HWND h = m_header->Handle();
    // The HDM_LAYOUT handler may lead back here, for instance by resizing the header; the flag
    // stops that second round.
    if (h == nullptr || m_layingOut) return;
    m_layingOut = true;
    RECT area{0, 0, width(), height()};
    WINDOWPOS place;
    HDLAYOUT layout{&area, &place};
    // The header's window procedure answers with its place, so an owner that has subclassed the
    // header can choose another height. Only the height is used; without an answer the old layout
    // stays.
    const bool answered = ::SendMessage(h, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)) != 0;
    m_layingOut = false;
    if (!Alive() || !answered) return;
    m_header->SetLayoutHeight(std::max(0, place.cy));
    // Makes the view place header and viewport anew, as the rows begin below the header.
    updateGeometries();
}

void LayerList::HeaderWindowGone() {
    m_headerGone = true;
    m_header->SetHandle(nullptr);
    m_header->SetLayoutHeight(-1);
}

CHeaderCtrl* LayerList::HeaderCtrl() {
    EnsureHeaderWindow();
    const HWND h = m_header->Handle();
    if (h == nullptr) return nullptr;
    // An object the program has attached to the header window comes first; the header's own
    // wrapper serves when there is none.
    if (auto* own = dynamic_cast<CHeaderCtrl*>(CWnd::FromHandlePermanent(h))) return own;
    return m_header->Wrapper();
}

// ---------------------------------------------------------------------------
// States.

bool LayerList::SetState(int i, UINT state, UINT mask) {
    // Changes the masked bits of one item: ask the parent, take unique states from other items,
    // store, announce. True means the item has the state now, also when nothing had to change and
    // nothing was sent; false means a bad index, a refusal, or a list that changed its length or
    // went away meanwhile.
    if (!Valid(i)) return false;
    const UINT old = StateOf(i);
    // With FOCUSED = 1 and SELECTED = 2, an item in state 1 called with state 2 and mask 3 gets (1
    // & ~3) | (2 & 3) = 2: selected and no longer focused. Bits outside the mask survive.
    const UINT now = (old & ~mask) | (state & mask);
    if (now == old) return true;
    NMLISTVIEW note;
    note.hdr.code = LVN_ITEMCHANGING;
    note.iItem = i;
    note.uOldState = old;
    note.uNewState = now;
    note.uChanged = LVIF_STATE;
    note.lParam = ParamOf(i);
    // If a handler changes the number of items, the index i may mean another one, so the change is
    // given up.
    const int count = Count();
    if (Notify(&note.hdr) != 0 || !Alive() || Count() != count) return false;
    // The focus is on one item at most, and the selection with
    // LVS_SINGLESEL: the others give it up first.
    const UINT gained = now & ~old;
    // Only bits the item gains can displace others. The nested calls below clear bits and gain
    // none, so they go no deeper than one level.
    UINT unique = gained & LVIS_FOCUSED;
    if (Single()) unique |= gained & LVIS_SELECTED;
    if (unique != 0) {
        for (int j = 0; j < Count(); ++j) {
            if (j == i || (StateOf(j) & unique) == 0) continue;
            SetState(j, 0, unique);
            if (!Alive() || Count() != count) return false;
        }
    }
    UINT& slot = StateRef(i);
    // The state is read again, as handlers may have altered this item since the first look. What
    // is stored and reported is worked out from the value found now, and nothing is announced if
    // they have already brought it about.
    const UINT before = slot;
    slot = (before & ~mask) | (state & mask);
    const UINT after = slot;
    if (after == before) return true;
    UpdateRow(i);
    note.hdr.code = LVN_ITEMCHANGED;
    note.uOldState = before;
    note.uNewState = after;
    Notify(&note.hdr);
    return true;
}

void LayerList::ToggleCheck(int i) {
    // The state picture's number sits in bits 12 to 15: 1 is the empty box, 2 the ticked one. So
    // 0x1000 becomes 0x2000 and back; an item with no number yet becomes ticked.
    const bool ticked = ((StateOf(i) & LVIS_STATEIMAGEMASK) >> 12) == 2;
    SetState(i, INDEXTOSTATEIMAGEMASK(ticked ? 1 : 2), LVIS_STATEIMAGEMASK);
}

void LayerList::SelectOnly(int i) {
    // The others are cleared first, each with its own notifications, then item i is selected; if
    // it was selected already, nothing is sent for it. An index of -1 only clears.
    for (int j = 0; j < Count() && Alive(); ++j)
        if (j != i && (StateOf(j) & LVIS_SELECTED)) SetState(j, 0, LVIS_SELECTED);
    if (Alive() && Valid(i)) SetState(i, LVIS_SELECTED, LVIS_SELECTED);
}

void LayerList::SelectRange(int from, int to, bool keepOthers) {
    // Without a valid mark the range shrinks to the target alone. From 5 to 2 covers 2, 3, 4 and
    // 5: the ends may come in either order. Items already in the right state are skipped, so the
    // parent hears only of real changes.
    if (!Valid(from)) from = to;
    const int low = std::min(from, to), high = std::max(from, to);
    for (int j = 0; j < Count() && Alive(); ++j) {
        const bool inside = j >= low && j <= high;
        const bool selected = (StateOf(j) & LVIS_SELECTED) != 0;
        if (inside && !selected) SetState(j, LVIS_SELECTED, LVIS_SELECTED);
        if (!inside && selected && !keepOthers) SetState(j, 0, LVIS_SELECTED);
    }
}

void LayerList::Focus(int i) {
    if (Alive() && Valid(i)) SetState(i, LVIS_FOCUSED, LVIS_FOCUSED);
}

// ---------------------------------------------------------------------------
// Geometry.

int LayerList::HitTest(LVHITTESTINFO* info, bool subItems) const {
    // Answers the item index or -1 and fills the rest of the structure. With subItems any column
    // of a row hits and its number is reported; without it only column 0 does, or the whole row
    // with LVS_EX_FULLROWSELECT, and iSubItem stays 0.
    info->flags = 0;
    info->iItem = -1;
    info->iSubItem = 0;
    // Outside is judged by the viewport, so a point on the header above the rows counts as
    // LVHT_ABOVE. Two flags can be set at once at a corner.
    const QPoint vp = QPoint(info->pt.x, info->pt.y) - ViewportOffset();
    const QRect area = viewport()->rect();
    if (vp.y() < area.top()) info->flags |= LVHT_ABOVE;
    if (vp.y() > area.bottom()) info->flags |= LVHT_BELOW;
    if (vp.x() < area.left()) info->flags |= LVHT_TOLEFT;
    if (vp.x() > area.right()) info->flags |= LVHT_TORIGHT;
    if (info->flags != 0) return -1;
    // The row is looked up at the left edge, for y alone decides it; the column comes from the
    // header. To the right of the last column the header answers -1, and that is LVHT_NOWHERE.
    const QModelIndex at = indexAt(QPoint(area.left(), vp.y()));
    const int column = header()->logicalIndexAt(vp.x());
    if (!at.isValid() || column < 0) {
        info->flags = LVHT_NOWHERE;
        return -1;
    }
    const int index = at.row();
    if (!subItems && column != 0 && !FullRow()) {
        info->flags = LVHT_NOWHERE;
        return -1;
    }
    info->flags = LVHT_ONITEMLABEL;
    if (column == 0) {
        // With the column at 0 and state and small pictures 16 wide, x = 10 is the state icon, 20
        // the item icon and 40 the label. The flag is replaced, not added to, as MouseDown
        // compares it for equality.
        const int stateLeft = ColumnLeft(0);
        const int iconLeft = stateLeft + StateImageWidth();
        const int x = info->pt.x;
        if (x >= iconLeft && x < iconLeft + SmallImageWidth()) info->flags = LVHT_ONITEMICON;
        if (x >= stateLeft && x < iconLeft) info->flags = LVHT_ONITEMSTATEICON;
    }
    info->iItem = index;
    info->iSubItem = subItems ? column : 0;
    return index;
}

bool LayerList::InHeader(CPoint point) const {
    return !isHeaderHidden() && header()->geometry().contains(QPoint(point.x, point.y));
}

bool LayerList::ItemRect(int i, RECT* rect) const {
    // On entry rect->left holds the LVIR code of the wanted part, so it is read before the result
    // is written over it.
    if (rect == nullptr || !Valid(i)) return false;
    const QRect row = visualRect(m_model->index(i, 0)).translated(ViewportOffset());
    const int labelLeft = ColumnLeft(0);
    const int labelRight = labelLeft + header()->sectionSize(0);
    const int allRight = header()->length() - header()->offset() + ViewportOffset().x();
    // Both edges are held inside the column: with 16-pixel pictures and a column only 20 wide the
    // icon part runs from 16 to 20 and the label part is empty.
    const int iconLeft = std::min(labelRight, labelLeft + StateImageWidth());
    const int iconRight = std::min(labelRight, iconLeft + SmallImageWidth());
    // A QRect's right and bottom are the last pixels inside, a RECT's the first outside, hence the
    // + 1.
    CRect out(row.left(), row.top(), row.right() + 1, row.bottom() + 1);
    switch (rect->left) {
        case LVIR_ICON:
            out.left = iconLeft;
            out.right = iconRight;
            break;
        case LVIR_LABEL:
            out.left = iconRight;
            out.right = labelRight;
            break;
        case LVIR_SELECTBOUNDS:
            out.left = labelLeft;
            out.right = FullRow() ? allRight : labelRight;
            break;
        default:
            out.left = labelLeft;
            out.right = allRight;
            break;
    }
    *rect = out;
    return true;
}

// ---------------------------------------------------------------------------
// Painting.

void LayerList::DrawOwnerRow(QPainter* painter, const QStyleOptionViewItem& option, int i) const {
    HWND__* r = WindowLayer::Live(m_hwnd);
    const int height = option.rect.height();
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    if (r == nullptr || r->parent == nullptr || height <= 0 || !ItemRect(i, &bounds)) return;
    const int clientWidth = std::max(1, width());
    // The owner draws into a surface as wide as the client, whose top is the row's top: its x
    // values are client coordinates while y runs from 0 to the row height.
    CSurface band(clientWidth, height, 32, PainterRatio(*painter));
    if (band.IsNull()) return;
    band.Fill(GetSysColor(COLOR_WINDOW));
    const UINT state = StateOf(i);
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_LISTVIEW;
    item.CtlID = static_cast<UINT>(r->id);
    item.itemID = static_cast<UINT>(i);
    item.itemAction = ODA_DRAWENTIRE;
    if (state & LVIS_SELECTED) item.itemState |= ODS_SELECTED;
    // The focus mark is asked for only while the list has the keyboard focus; the selection is
    // reported regardless.
    if ((state & LVIS_FOCUSED) && hasFocus()) item.itemState |= ODS_FOCUS;
    item.hwndItem = m_hwnd;
    item.surface = &band;
    item.rcItem = CRect(bounds.left, 0, bounds.right, height);
    item.itemData = static_cast<std::uintptr_t>(ParamOf(i));
    WindowLayer::Dispatch(r->parent, WM_DRAWITEM, static_cast<WPARAM>(r->id),
                          reinterpret_cast<LPARAM>(&item));
    // The band's x is the client's; the painter draws on the viewport.
    DrawSurface(*painter, QPoint(-ViewportOffset().x(), option.rect.top()), band);
}

void LayerList::DrawOwnRow(QPainter* painter, const QStyleOptionViewItem& option, int i) const {
    // The whole width is cleared first, also to the right of the last column, so nothing of an
    // earlier state remains. The later steps paint only what differs from the window colour.
    const QRect band(0, option.rect.top(), viewport()->width(), option.rect.height());
    painter->fillRect(band, ListColour(COLOR_WINDOW));
    const UINT state = StateOf(i);
    const bool focused = hasFocus();
    const bool dropped = (state & LVIS_DROPHILITED) != 0;
    const bool selected = (state & LVIS_SELECTED) != 0;
    // A drop target is always shown strongly. A selected item is strong with the focus; without
    // it, it is drawn in the button-face colour if LVS_SHOWSELALWAYS is set, and otherwise not at
    // all.
    const bool highlighted =
        dropped || (selected && (focused || (Style() & LVS_SHOWSELALWAYS) != 0));
    const bool strong = dropped || (selected && focused);
    const QColor highlight = ListColour(strong ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    const QColor highlightText = ListColour(strong ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);

    // Viewport x of the first column's parts.
    const int x0 = header()->sectionViewportPosition(0);
    const int right0 = x0 + header()->sectionSize(0);
    const int iconLeft = std::min(right0, x0 + StateImageWidth());
    const int labelLeft = std::min(right0, iconLeft + SmallImageWidth());
    const int allRight = header()->length() - header()->offset();
    // The selection starts at the label, so state and item pictures are not coloured. It ends with
    // column 0, or with the last column for full-row selection.
    const QRect selection(labelLeft, band.top(), (FullRow() ? allRight : right0) - labelLeft,
                          band.height());
    if (highlighted && selection.width() > 0) painter->fillRect(selection, highlight);

    painter->save();
    // Keeps the pictures inside column 0 when it is narrower than they are. The clip is undone
    // before the texts, which need the other columns.
    painter->setClipRect(QRect(x0, band.top(), right0 - x0, band.height()));
    // State pictures count from 1 and image lists from 0: number 2 is picture 1, and number 0
    // gives -1, nothing to draw.
    const int stateIndex = static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12) - 1;
    if (m_stateImages != nullptr && stateIndex >= 0) {
        const QImage picture = MaskedPicture(m_stateImages, stateIndex);
        if (!picture.isNull())
            painter->drawImage(x0, band.top() + (band.height() - picture.height()) / 2, picture);
    } else if (DrawsCheckBoxes() && stateIndex >= 0) {
        // The box takes 12 of its 16 pixels. The rectangle is made 11 wide because drawRect with a
        // one-pixel pen covers one pixel more than the given size.
        const int side = kListCheckBoxSize - 4;
        const QRect box(x0 + 2, band.top() + (band.height() - side) / 2, side - 1, side - 1);
        painter->fillRect(box, ListColour(COLOR_WINDOW));
        painter->setPen(ListColour(COLOR_WINDOWTEXT));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(box);
        if (stateIndex == 1) {
            QPen tick(ListColour(COLOR_WINDOWTEXT));
            tick.setWidth(2);
            painter->setPen(tick);
            // For a box whose corner is 0, 0 the tick runs from 2, 6 down to 5, 8 and up to 8, 2.
            const QPoint a(box.left() + 2, box.top() + side / 2);
            const QPoint b(box.left() + side / 2 - 1, box.bottom() - 2);
            const QPoint c(box.right() - 2, box.top() + 2);
            painter->drawLine(a, b);
            painter->drawLine(b, c);
        }
    }
    if (m_smallImages != nullptr) {
        const QImage picture = MaskedPicture(m_smallImages, ImageOf(i));
        // Finding the image may have asked the parent, and its handler may have closed the window.
        // The painter's state is restored before leaving, to match the save above.
        if (!Alive()) {
            painter->restore();
            return;
        }
        if (!picture.isNull())
            painter->drawImage(iconLeft, band.top() + (band.height() - picture.height()) / 2,
                               picture);
    }
    painter->restore();

    QFont rowFont = font();
    if (Bold(i)) rowFont.setBold(true);
    const QFontMetrics metrics(rowFont);
    painter->setFont(rowFont);
    COLORREF rowText = GetSysColor(COLOR_WINDOWTEXT);
    COLORREF rowBack = GetSysColor(COLOR_WINDOW);
    LRESULT rowAnswer = CDRF_DODEFAULT;
    // The parent is asked about a row only if it wished so at CDDS_PREPAINT, and about single
    // cells only if its answer for the row wishes it.
    if (m_paintAnswer & CDRF_NOTIFYITEMDRAW) {
        rowAnswer = CustomColours(i, -1, &rowText, &rowBack);
        if (!Alive()) return;
    }
    // Runs once even without columns, for the labels. That turn does not touch the header's items:
    // only c > 0 reads ItemAt.
    for (int c = 0; c < std::max(1, Columns()); ++c) {
        QRect cell;
        int inset = kSubItemInset;
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        if (c == 0) {
            cell = QRect(labelLeft, band.top(), right0 - labelLeft, band.height());
            inset = kLabelInset;
        } else {
            cell = QRect(header()->sectionViewportPosition(c), band.top(), header()->sectionSize(c),
                         band.height());
            align = AlignmentOf(m_header->ItemAt(c).format);
        }
        // A cell starts from the row's colours, so a parent that sets the row red and changes only
        // cell 2 leaves the others red. Changes for one cell do not carry over to the next.
        COLORREF cellText = rowText;
        COLORREF cellBack = rowBack;
        if ((m_paintAnswer & CDRF_NOTIFYITEMDRAW) && (rowAnswer & CDRF_NOTIFYSUBITEMDRAW)) {
            CustomColours(i, c, &cellText, &cellBack);
            if (!Alive()) return;
        }
        // The highlight wins over custom colours: such a cell gets neither the parent's background
        // nor its text colour.
        const bool cellHighlighted = highlighted && (c == 0 || FullRow());
        if (!cellHighlighted && cellBack != GetSysColor(COLOR_WINDOW))
            painter->fillRect(cell, QColor(GetRValue(cellBack), GetGValue(cellBack),
                                           GetBValue(cellBack)));
        const QRect text = cell.adjusted(inset, 0, -inset, 0);
        if (text.width() <= 0) continue;
        // May ask the parent, so the window is checked before the painter is used again.
        const std::string value = Text(i, c);
        if (!Alive()) return;
        if (value.empty()) continue;
        painter->setPen(cellHighlighted ? highlightText
                                        : QColor(GetRValue(cellText), GetGValue(cellText),
                                                 GetBValue(cellText)));
        painter->drawText(
            text, static_cast<int>(align | Qt::TextSingleLine),
            metrics.elidedText(QString::fromStdString(value), Qt::ElideRight, text.width()));
    }
    if ((state & LVIS_FOCUSED) && focused && selection.width() > 0) {
        painter->save();
        QPen pen(ListColour(COLOR_WINDOWTEXT));
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // drawRect reaches one pixel beyond the given width and height, so the rectangle is made
        // smaller by one to stay inside the selection.
        painter->drawRect(selection.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

// The colours go in as the present ones and come back as the handler left them, so a parent that
// does not touch them changes nothing. The answer tells whether it wants to be asked about the
// cells too.
LRESULT LayerList::CustomColours(int i, int column, COLORREF* text, COLORREF* back) const {
    NMLVCUSTOMDRAW draw;
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = column < 0 ? CDDS_ITEMPREPAINT : CDDS_ITEMPREPAINT | CDDS_SUBITEM;
    draw.nmcd.dwItemSpec = static_cast<std::uintptr_t>(i);
    const UINT state = StateOf(i);
    if (state & LVIS_SELECTED) draw.nmcd.uItemState |= CDIS_SELECTED;
    if ((state & LVIS_FOCUSED) && hasFocus()) draw.nmcd.uItemState |= CDIS_FOCUS;
    draw.nmcd.lItemlParam = ParamOf(i);
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    // bounds.left carried the LVIR code into ItemRect; the rectangle passed on is the whole row's,
    // for a single cell as well.
    if (ItemRect(i, &bounds)) draw.nmcd.rc = bounds;
    draw.clrText = *text;
    draw.clrTextBk = *back;
    draw.iSubItem = std::max(0, column);
    const LRESULT answer = Notify(&draw.nmcd.hdr);
    *text = draw.clrText;
    *back = draw.clrTextBk;
    return answer;
}

void LayerList::paintEvent(QPaintEvent* event) {
    // The parent's answer lasts for one paint. It has to be fetched before the base class paints,
    // because that calls drawRow for each visible row and DrawOwnRow reads it. Owner-drawn lists
    // send no custom draw.
    m_paintAnswer = CDRF_DODEFAULT;
    if (!OwnerDrawn() && Alive()) {
        NMLVCUSTOMDRAW draw;
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_PREPAINT;
        draw.clrText = GetSysColor(COLOR_WINDOWTEXT);
        draw.clrTextBk = GetSysColor(COLOR_WINDOW);
        m_paintAnswer = Notify(&draw.nmcd.hdr);
        if (!Alive()) return;
    }
    QTreeView::paintEvent(event);
}

void LayerList::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    // A handler called for an earlier row of this same paint may have shortened the list.
    if (!Valid(index.row())) return;
    if (OwnerDrawn()) {
        DrawOwnerRow(painter, option, index.row());
    } else {
        DrawOwnRow(painter, option, index.row());
    }
    // The grid is drawn after the row, over its background and highlight. A column at 0 with a
    // width of 100 gets its line at x = 99, its own last pixel.
    if ((m_exStyle & LVS_EX_GRIDLINES) == 0 || !Alive()) return;
    painter->save();
    painter->setPen(palette().color(QPalette::Mid));
    const QRect r = option.rect;
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    for (int c = 0; c < Columns(); ++c) {
        const int x = header()->sectionViewportPosition(c) + header()->sectionSize(c) - 1;
        painter->drawLine(x, r.top(), x, r.bottom());
    }
    painter->restore();
}

// A user's mouse event on the rows reaches the list's own widget, where it
// becomes the window's message, and ends there (ItemViewMouse).
bool LayerList::eventFilter(QObject* watched, QEvent* event) {
    // A tip event on the viewport has viewport coordinates, so the offset is added to make the
    // client point that ShowInfoTip expects. When the parent has no tip, the event goes on to the
    // toolkit.
    if (watched == viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (ShowInfoTip(help->pos() + ViewportOffset(), help->globalPos())) return true;
    }
    if (watched == viewport() && ItemViewMouse::ForwardFromViewport(*this, event)) return true;
    return QTreeView::eventFilter(watched, event);
}

bool LayerList::event(QEvent* event) {
    // A tip event sent to the list's own widget, as InputSim::ShowToolTip does, is already in
    // client coordinates.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (ShowInfoTip(help->pos(), help->globalPos())) return true;
    }
    // Mouse events stop here instead of going on to the parent widget; all else gets the toolkit's
    // treatment.
    return ItemViewMouse::EndAtView(event) || QTreeView::event(event);
}

bool LayerList::ShowInfoTip(QPoint client, QPoint global) {
    if ((m_exStyle & LVS_EX_INFOTIP) == 0 || !Alive()) return false;
    LVHITTESTINFO hit{};
    hit.pt.x = client.x();
    hit.pt.y = client.y();
    // Asked with subitems, so resting on any column brings the item's tip, even when a click there
    // would not hit the item.
    const int item = HitTest(&hit, true);
    if (item < 0) return false;
    NMLVGETINFOTIP tip;
    tip.hdr.code = LVN_GETINFOTIP;
    tip.iItem = item;
    tip.iSubItem = hit.iSubItem;
    tip.lParam = ParamOf(item);
    Notify(&tip.hdr);
    if (tip.text.empty() || !Alive()) return false;
    QToolTip::showText(global, QString::fromStdString(tip.text), this);
    return true;
}

// ---------------------------------------------------------------------------
// Dragging.

std::unique_ptr<CImageList> LayerList::DragImage(int i, POINT* topLeft) const {
    // The code for the icon part goes in through left. From the rectangle come the picture's
    // height, which is the row's, and the place reported to the caller.
    RECT icon{LVIR_ICON, 0, 0, 0};
    if (!Valid(i) || !ItemRect(i, &icon)) return nullptr;
    const std::string label = Text(i, 0);
    if (!Alive()) return nullptr;
    const QFontMetrics metrics = fontMetrics();
    const int small = SmallImageWidth();
    // A small picture of 16 and a label of 40 give 16 + 40 + 2 * 2 = 60. The column's width plays
    // no part, so a label cut off in the list is dragged whole.
    const int width = std::max(
        1, small + metrics.horizontalAdvance(QString::fromStdString(label)) + 2 * kLabelInset);
    const int height = std::max(1, static_cast<int>(icon.bottom - icon.top));
    CSurface picture(width, height);
    if (picture.IsNull()) return nullptr;
    QImage& image = SurfaceImage(picture);
    image.fill(ListColour(COLOR_WINDOW));
    {
        // The inner block ends the painter before the picture is added to the image list: the
        // drawing must be finished when its pixels are read.
        QPainter painter(&image);
        if (m_smallImages != nullptr) {
            const QImage icon16 = MaskedPicture(m_smallImages, ImageOf(i));
            if (!icon16.isNull()) painter.drawImage(0, (height - icon16.height()) / 2, icon16);
        }
        painter.setFont(font());
        painter.setPen(ListColour(COLOR_WINDOWTEXT));
        painter.drawText(QRect(small + kLabelInset, 0, width - small - kLabelInset, height),
                         static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                         QString::fromStdString(label));
    }
    auto list = std::make_unique<CImageList>();
    if (!list->Create(width, height, ILC_COLOR32, 1, 0) || list->Add(picture) < 0) return nullptr;
    // Set only on success, in client coordinates, so the caller can work out the hot spot from the
    // point of the press.
    if (topLeft != nullptr) *topLeft = POINT{icon.left, icon.top};
    return list;
}

// ---------------------------------------------------------------------------
// Input.

void LayerList::MouseDown(bool right, WPARAM flags, CPoint point) {
    // Decides the selection at the press, not at the release, except where deferSelect puts it
    // off. The focus is taken first, so the item is drawn as that of a focused list.
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    m_press = Press{};
    LVHITTESTINFO hit;
    hit.pt = point;
    // Two hit tests on one point: the first says whether an item is hit under the selection rules,
    // the second which column was under the pointer, for the later click notification.
    const int item = HitTest(&hit, false);
    LVHITTESTINFO sub;
    sub.pt = point;
    HitTest(&sub, true);
    // In a single-selection list both keys are ignored for selecting, but they are still reported
    // in the key flags.
    const bool control = (flags & MK_CONTROL) != 0 && !Single();
    const bool shift = (flags & MK_SHIFT) != 0 && !Single();
    m_press.active = true;
    m_press.right = right;
    m_press.item = item;
    m_press.subItem = item >= 0 ? sub.iSubItem : 0;
    m_press.point = point;
    m_press.keys = ((flags & MK_CONTROL) ? kKeyFlagControl : 0) |
                   ((flags & MK_SHIFT) ? kKeyFlagShift : 0) |
                   (IsKeyDown(VK_MENU) ? kKeyFlagAlt : 0);
    if (item < 0) {
        // A click on empty space clears the selection, unless Control or Shift shows that one is
        // being built up.
        if (!control && !shift) SelectOnly(-1);
        return;
    }
    if (!right && CheckBoxes() && hit.flags == LVHT_ONITEMSTATEICON) {
        // The tick changes at the press, and the item is then selected like any other. The checks
        // follow because both SetState notifications may change the list.
        ToggleCheck(item);
        if (!Alive() || !Valid(item)) return;
    }
    const bool selected = (StateOf(item) & LVIS_SELECTED) != 0;
    if (right) {
        // A right click on a selected item keeps the whole selection, so a context menu can act on
        // all of it. Elsewhere it selects that item alone. The mark does not move.
        if (!selected) SelectOnly(item);
        Focus(item);
        return;
    }
    if (shift) {
        // The range runs from the mark, which stays: with the mark on 3, Shift-clicks on 6 and
        // then on 1 select 3 to 6 and then 1 to 3. Control with Shift keeps the rest selected.
        SelectRange(m_mark, item, control);
    } else if (control) {
        SetState(item, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        m_mark = item;
    } else if (selected) {
        m_press.deferSelect = true;
        m_mark = item;
    } else {
        SelectOnly(item);
        m_mark = item;
    }
    Focus(item);
}

void LayerList::MouseMove(WPARAM flags, CPoint point) {
    if (!m_press.active || !Valid(m_press.item)) return;
    const WPARAM button = m_press.right ? MK_RBUTTON : MK_LBUTTON;
    // The button may have come up outside the window without a message; a move without it starts
    // no drag.
    if ((flags & button) == 0) return;
    if (std::abs(point.x - m_press.point.x) <= CListCtrl::kDragDistance &&
        std::abs(point.y - m_press.point.y) <= CListCtrl::kDragDistance)
        return;
    // A drag, not a click: the selection stays as it is.
    const Press press = m_press;
    // Cleared before the notification, because the handler may run the whole drag inside it. The
    // release that follows finds no press and so is no click.
    m_press = Press{};
    NotifyList(press.right ? LVN_BEGINRDRAG : LVN_BEGINDRAG, press.item, 0, press.point);
}

void LayerList::MouseUp(bool right) {
    // Only the release of the button that was pressed makes a click; a release after a drag or a
    // double click finds the press inactive and is ignored.
    if (!m_press.active || m_press.right != right) return;
    const Press press = m_press;
    m_press = Press{};
    if (press.deferSelect && Valid(press.item)) {
        SelectOnly(press.item);
        if (!Alive()) return;
    }
    NMITEMACTIVATE note;
    note.hdr.code = right ? NM_RCLICK : NM_CLICK;
    // The item under the press counts, not the one under the release; -1 tells the parent of a
    // click on empty space.
    note.iItem = Valid(press.item) ? press.item : -1;
    note.iSubItem = press.subItem;
    note.ptAction = press.point;
    note.uKeyFlags = press.keys;
    if (Valid(press.item)) note.lParam = ParamOf(press.item);
    Notify(&note.hdr);
}

void LayerList::DoubleClick(WPARAM flags, CPoint point) {
    // The second press of a double click is treated as a full press first, so the item is selected
    // and a check box toggled before NM_DBLCLK goes out.
    MouseDown(false, flags, point);
    if (!Alive()) return;
    const Press press = m_press;
    // The release that ends a double click is no click of its own.
    m_press = Press{};
    // No release will settle the put-off selection, as the press has just been dropped, so it is
    // done here.
    if (press.deferSelect && Valid(press.item)) {
        SelectOnly(press.item);
        if (!Alive()) return;
    }
    NMITEMACTIVATE note;
    note.hdr.code = NM_DBLCLK;
    note.iItem = Valid(press.item) ? press.item : -1;
    note.iSubItem = press.subItem;
    note.ptAction = press.point;
    note.uKeyFlags = press.keys;
    if (Valid(press.item)) note.lParam = ParamOf(press.item);
    Notify(&note.hdr);
}

void LayerList::KeyDown(UINT key) {
    NMLVKEYDOWN note;
    note.hdr.code = LVN_KEYDOWN;
    note.wVKey = static_cast<WORD>(key);
    // The parent hears of each key before the list acts on it, and the list then works with
    // whatever the handler left. The answer is not used: the parent cannot stop the key here.
    Notify(&note.hdr);
    if (!Alive()) return;
    if (key == VK_RETURN) {
        NotifyCode(NM_RETURN);
        return;
    }
    const int focused = NextItem(-1, LVNI_FOCUSED);
    const bool control = IsKeyDown(VK_CONTROL);
    const bool shift = IsKeyDown(VK_SHIFT) && !Single();
    // With check boxes Space ticks the focused item and leaves the selection alone.
    if (key == VK_SPACE && CheckBoxes()) {
        if (Valid(focused)) ToggleCheck(focused);
        return;
    }
    if (key == VK_SPACE) {
        if (!Valid(focused)) return;
        const bool selected = (StateOf(focused) & LVIS_SELECTED) != 0;
        if (control && !Single()) {
            SetState(focused, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        } else if (!selected) {
            SelectOnly(focused);
        }
        m_mark = focused;
        return;
    }
    if (Count() == 0) return;
    // One row less than fits, so that a row of the old page stays in sight: a viewport of 200
    // pixels and rows of 19 give 10 - 1 = 9. At least 1, so paging always moves.
    const int page = std::max(1, viewport()->height() / std::max(1, RowHeight()) - 1);
    int target = focused;
    switch (key) {
        case VK_UP:
            target = focused < 0 ? 0 : focused - 1;
            break;
        case VK_DOWN:
            target = focused < 0 ? 0 : focused + 1;
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = Count() - 1;
            break;
        case VK_PRIOR:
            target = focused - page;
            break;
        case VK_NEXT:
            target = focused + page;
            break;
        default:
            return;
    }
    // Up on item 0 stays at 0, and a page beyond the end lands on the last item. With no focused
    // item (-1), Page Up gives a negative target, which becomes 0.
    target = std::clamp(target, 0, Count() - 1);
    if (shift) {
        // Shift selects from the mark to the target, Control moves only the focus, and a plain key
        // selects the target and makes it the new mark.
        SelectRange(m_mark, target, false);
    } else if (!control) {
        SelectOnly(target);
        m_mark = target;
    }
    Focus(target);
    if (Alive() && Valid(target)) scrollTo(m_model->index(target, 0));
}

// ---------------------------------------------------------------------------
// Messages.

bool LayerList::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // True means the message is dealt with, false leaves it to the caller. Style and header window
    // are brought up to date before any message is looked at, which can itself destroy the window,
    // hence the check after them.
    SyncStyle();
    EnsureHeaderWindow();
    if (!Alive()) return false;
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // Taken as a signed value: callers pass -1 as a WPARAM with all bits set, and it must come out
    // as -1 again for LVM_GETNEXTITEM and LVM_SETITEMSTATE.
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
            // Over the header: the header's (in its own coordinates).
            if (!m_press.active && InHeader(point) && m_header->Handle() != nullptr) {
                // A press that began on the rows keeps its moves and its release even above the
                // header, so a drag can pass over it. Otherwise the point is made relative to the
                // header's corner.
                const QPoint at = QPoint(point.x, point.y) - m_header->geometry().topLeft();
                *result = WindowLayer::Dispatch(m_header->Handle(), message, wParam,
                                                MAKELPARAM(at.x(), at.y()));
                return true;
            }
            break;
        default:
            break;
    }
    switch (message) {
        case LVM_GETITEMCOUNT:
            *result = Count();
            return true;
        case LVM_SETITEMCOUNT:
            *result = SetItemCount(index) ? 1 : 0;
            return true;
        case LVM_GETITEM:
            *result = GetItem(reinterpret_cast<LVITEM*>(lParam)) ? 1 : 0;
            return true;
        case LVM_SETITEM: {
            const auto* in = reinterpret_cast<const LVITEM*>(lParam);
            *result = in != nullptr && SetItem(*in) ? 1 : 0;
            return true;
        }
        case LVM_INSERTITEM: {
            const auto* in = reinterpret_cast<const LVITEM*>(lParam);
            *result = in != nullptr ? Insert(*in) : -1;
            return true;
        }
        case LVM_DELETEITEM:
            *result = Delete(index) ? 1 : 0;
            return true;
        case LVM_DELETEALLITEMS:
            *result = DeleteAll() ? 1 : 0;
            return true;
        case LVM_GETNEXTITEM:
            *result = NextItem(index, static_cast<UINT>(lParam));
            return true;
        case LVM_GETITEMRECT:
            *result = ItemRect(index, reinterpret_cast<RECT*>(lParam)) ? 1 : 0;
            return true;
        case LVM_HITTEST:
        case LVM_SUBITEMHITTEST: {
            auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
            *result = info != nullptr ? HitTest(info, message == LVM_SUBITEMHITTEST) : -1;
            return true;
        }
        case LVM_ENSUREVISIBLE:
            if (Valid(index)) scrollTo(m_model->index(index, 0));
            *result = Valid(index) ? 1 : 0;
            return true;
        case LVM_GETCOLUMN:
            *result = GetColumn(index, reinterpret_cast<LVCOLUMN*>(lParam)) ? 1 : 0;
            return true;
        case LVM_SETCOLUMN: {
            const auto* in = reinterpret_cast<const LVCOLUMN*>(lParam);
            *result = in != nullptr && SetColumn(index, *in) ? 1 : 0;
            return true;
        }
        case LVM_INSERTCOLUMN: {
            const auto* in = reinterpret_cast<const LVCOLUMN*>(lParam);
            *result = in != nullptr ? InsertColumn(index, *in) : -1;
            return true;
        }
        case LVM_DELETECOLUMN:
            *result = DeleteColumn(index) ? 1 : 0;
            return true;
        case LVM_GETCOLUMNWIDTH:
            *result = index >= 0 && index < Columns() ? header()->sectionSize(index) : 0;
            return true;
        case LVM_SETCOLUMNWIDTH:
            *result = SetColumnWidth(index, static_cast<int>(lParam)) ? 1 : 0;
            return true;
        case LVM_GETHEADER:
            *result = reinterpret_cast<LRESULT>(m_header->Handle());
            return true;
        case LVM_GETTOPINDEX: {
            // The item at the viewport's upper left corner; an empty list answers 0, the same as a
            // list at its beginning.
            const QModelIndex top = indexAt(QPoint(0, 0));
            *result = top.isValid() ? top.row() : 0;
            return true;
        }
        case LVM_GETCOUNTPERPAGE:
            *result = viewport()->height() / std::max(1, RowHeight());
            return true;
        case LVM_SETITEMSTATE: {
            const auto* in = reinterpret_cast<const LVITEM*>(lParam);
            if (in == nullptr) {
                *result = 0;
                return true;
            }
            // An index of -1 means all items. The answer is then 1 even if the parent refused some
            // of the changes.
            if (index == -1) {
                for (int i = 0; i < Count() && Alive(); ++i) SetState(i, in->state, in->stateMask);
                *result = 1;
            } else {
                *result = SetState(index, in->state, in->stateMask) ? 1 : 0;
            }
            return true;
        }
        case LVM_GETITEMSTATE:
            *result = Valid(index) ? StateOf(index) & static_cast<UINT>(lParam) : 0;
            return true;
        case LVM_GETITEMTEXT: {
            auto* out = reinterpret_cast<LVITEM*>(lParam);
            *result = out != nullptr && Valid(index)
                          ? CopyOut(Text(index, out->iSubItem), out->pszText, out->cchTextMax)
                          : 0;
            return true;
        }
        case LVM_SETITEMTEXT: {
            const auto* in = reinterpret_cast<const LVITEM*>(lParam);
            if (in == nullptr || !Valid(index) || in->iSubItem < 0 || m_ownerData) {
                *result = 0;
                return true;
            }
            SetText(index, in->iSubItem, in->pszText);
            *result = 1;
            return true;
        }
        case LVM_GETSELECTEDCOUNT: {
            int selected = 0;
            for (int i = 0; i < Count(); ++i)
                if (StateOf(i) & LVIS_SELECTED) ++selected;
            *result = selected;
            return true;
        }
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            *result = static_cast<LRESULT>(m_exStyle);
            // A mask of 0 stands for all bits, so the new style replaces the old one whole; with a
            // mask the other bits stay. The answer is the style before the change.
            const DWORD mask = wParam != 0 ? static_cast<DWORD>(wParam) : ~DWORD{0};
            const bool hadBoxes = CheckBoxes();
            m_exStyle = (m_exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
            // Switching the boxes on gives each item without a state picture the unticked box. The
            // bits are set directly, without a notification per item. The layout follows, as a box
            // can make the rows taller.
            if (CheckBoxes() && !hadBoxes) {
                for (int i = 0; i < Count(); ++i)
                    if ((StateOf(i) & LVIS_STATEIMAGEMASK) == 0)
                        StateRef(i) |= INDEXTOSTATEIMAGEMASK(1);
                RowsChanged();
            }
            SyncStyle();
            viewport()->update();
            return true;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            *result = static_cast<LRESULT>(m_exStyle);
            return true;
        case LVM_SETIMAGELIST:
            *result = reinterpret_cast<LRESULT>(
                SetImages(static_cast<int>(wParam), reinterpret_cast<CImageList*>(lParam)));
            return true;
        case LVM_GETIMAGELIST: {
            const int which = static_cast<int>(wParam);
            const CImageList* list = which == LVSIL_STATE    ? m_stateImages
                                     : which == LVSIL_SMALL  ? m_smallImages
                                     : which == LVSIL_NORMAL ? m_normalImages
                                                             : nullptr;
            *result = reinterpret_cast<LRESULT>(list);
            return true;
        }
        // The picture's ownership leaves through the message's result: whoever sends this must
        // delete it. CListCtrl::CreateDragImage puts it back into a unique_ptr.
        case LVM_CREATEDRAGIMAGE:
            *result = reinterpret_cast<LRESULT>(
                DragImage(index, reinterpret_cast<POINT*>(lParam)).release());
            return true;
        case LVM_GETSELECTIONMARK:
            *result = m_mark;
            return true;
        case LVM_SETSELECTIONMARK: {
            *result = m_mark;
            const int mark = static_cast<int>(lParam);
            m_mark = Valid(mark) ? mark : -1;
            return true;
        }
        case WM_NOTIFY: {
            // The header's notifications go on to the list's parent.
            const auto* note = reinterpret_cast<const NMHDR*>(lParam);
            HWND__* r = WindowLayer::Live(m_hwnd);
            // The null test matters on its own: before the header window exists its handle is null
            // too, and a notification without a sender would pass for one of the header's.
            if (note == nullptr || note->hwndFrom == nullptr ||
                note->hwndFrom != m_header->Handle() || r->parent == nullptr)
                return false;
            *result = WindowLayer::Dispatch(r->parent, WM_NOTIFY, wParam, lParam);
            return true;
        }
        case WM_DRAWITEM: {
            // A header item its object did not draw: the list's owner draws it.
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            HWND__* r = WindowLayer::Live(m_hwnd);
            if (item == nullptr || item->CtlType != ODT_HEADER || item->hwndItem == nullptr ||
                item->hwndItem != m_header->Handle() || r->parent == nullptr)
                return false;
            *result = WindowLayer::Dispatch(r->parent, WM_DRAWITEM, wParam, lParam);
            return true;
        }
        case WM_SIZE:
            // False, so that the usual handling of the new size goes on as well.
            RelayoutHeader();
            return false;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            MouseDown(message == WM_RBUTTONDOWN, wParam, point);
            return true;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            MouseUp(message == WM_RBUTTONUP);
            return true;
        case WM_LBUTTONDBLCLK:
            DoubleClick(wParam, point);
            return true;
        case WM_MOUSEMOVE:
            MouseMove(wParam, point);
            return true;
        case WM_KEYDOWN:
            KeyDown(static_cast<UINT>(wParam));
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The repaint is needed because highlight colour and focus rectangle depend on
            // hasFocus.
            viewport()->update();
            NotifyCode(message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
            return true;
        case WM_DESTROY:
            // The owner hears of every item, as it does of deleted ones.
            DeleteAll();
            return true;
        default:
            return false;
    }
}

// Null for a dead handle or a window of another kind, so callers may pass any handle. The cast is
// checked as well, as the record holds only a plain widget.
LayerList* ListOf(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->kind != WindowKind::ListView) return nullptr;
    return dynamic_cast<LayerList*>(r->widget.data());
}

}  // namespace

// ---------------------------------------------------------------------------
// The layer's entries.

QWidget* CreateListControl(HWND hwnd, QWidget* parent) { return new LayerList(hwnd, parent); }

bool ListControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LayerList* list = ListOf(hwnd);
    return list != nullptr && list->Handle(message, wParam, lParam, result);
}

// ---------------------------------------------------------------------------
// CListCtrl.

namespace {

// The structures take a writable char pointer, so the text is copied with a terminator. The buffer
// must live until the message has returned; the list makes its own copy.
std::vector<char> Buffer(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

}  // namespace

int CListCtrl::InsertColumn(int column, const LVCOLUMN* info) {
    return static_cast<int>(
        SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
}

int CListCtrl::InsertColumn(int column, const std::string& heading, int format, int width,
                            int subItem) {
    std::vector<char> buffer = Buffer(heading);
    LVCOLUMN info;
    info.mask = LVCF_TEXT | LVCF_FMT;
    info.pszText = buffer.data();
    info.fmt = format;
    // A negative width or subitem leaves its mask bit out: the list then sizes the column to its
    // heading and uses the column's own place as subitem.
    if (width >= 0) {
        info.mask |= LVCF_WIDTH;
        info.cx = width;
    }
    if (subItem >= 0) {
        info.mask |= LVCF_SUBITEM;
        info.iSubItem = subItem;
    }
    return InsertColumn(column, &info);
}

bool CListCtrl::DeleteColumn(int column) {
    return SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column)) != 0;
}

bool CListCtrl::GetColumn(int column, LVCOLUMN* info) const {
    return SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(column),
                       reinterpret_cast<LPARAM>(info)) != 0;
}

bool CListCtrl::SetColumn(int column, const LVCOLUMN* info) {
    return SendMessage(LVM_SETCOLUMN, static_cast<WPARAM>(column),
                       reinterpret_cast<LPARAM>(info)) != 0;
}

int CListCtrl::GetColumnWidth(int column) const {
    return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
}

bool CListCtrl::SetColumnWidth(int column, int width) {
    return SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
                       static_cast<LPARAM>(width)) != 0;
}

int CListCtrl::InsertItem(const LVITEM* item) {
    return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item)));
}

int CListCtrl::InsertItem(int index, const std::string& text) {
    return InsertItem(LVIF_TEXT, index, text, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(UINT mask, int index, const std::string& text, UINT state, UINT stateMask,
                          int image, LPARAM param) {
    std::vector<char> buffer = Buffer(text);
    LVITEM item;
    // The mask alone decides which of the arguments count: the text is always filled in, yet
    // without LVIF_TEXT the item gets an empty label.
    item.mask = mask;
    item.iItem = index;
    item.pszText = buffer.data();
    item.state = state;
    item.stateMask = stateMask;
    item.iImage = image;
    item.lParam = param;
    return InsertItem(&item);
}

bool CListCtrl::DeleteItem(int index) {
    return SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index)) != 0;
}

bool CListCtrl::DeleteAllItems() { return SendMessage(LVM_DELETEALLITEMS) != 0; }

int CListCtrl::GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }

bool CListCtrl::GetItem(LVITEM* item) const {
    return SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)) != 0;
}

bool CListCtrl::SetItem(const LVITEM* item) {
    return SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(item)) != 0;
}

std::string CListCtrl::GetItemText(int index, int subItem) const {
    // The buffer grows until the text fits with room to spare.
    for (std::size_t size = 256; size <= (std::size_t{1} << 26); size *= 4) {
        std::vector<char> buffer(size, '\0');
        LVITEM query;
        query.iSubItem = subItem;
        query.pszText = buffer.data();
        query.cchTextMax = static_cast<int>(size);
        const auto length = static_cast<std::size_t>(SendMessage(
            LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&query)));
        if (length + 1 < size) return std::string(buffer.data(), length);
    }
    return {};
}

bool CListCtrl::SetItemText(int index, int subItem, const std::string& text) {
    std::vector<char> buffer = Buffer(text);
    LVITEM item;
    item.iSubItem = subItem;
    item.pszText = buffer.data();
    return SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(&item)) != 0;
}

// Answers 0 for a bad index too, so 0 cannot be told from a stored 0. In an owner-data list the
// value comes from the parent.
std::uintptr_t CListCtrl::GetItemData(int index) const {
    LVITEM query;
    query.mask = LVIF_PARAM;
    query.iItem = index;
    return GetItem(&query) ? static_cast<std::uintptr_t>(query.lParam) : 0;
}

bool CListCtrl::SetItemData(int index, std::uintptr_t data) {
    LVITEM change;
    change.mask = LVIF_PARAM;
    change.iItem = index;
    change.lParam = static_cast<LPARAM>(data);
    return SetItem(&change);
}

int CListCtrl::GetNextItem(int start, UINT flags) const {
    // Widened as a signed number first, so that -1 arrives as -1 and the search starts at item 0.
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM,
                                        static_cast<WPARAM>(static_cast<std::intptr_t>(start)),
                                        static_cast<LPARAM>(flags)));
}

bool CListCtrl::GetCheck(int index) const {
    // Number 2 in the state picture bits is the ticked box; 1 and no number both read as
    // unchecked.
    return ((GetItemState(index, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

bool CListCtrl::SetCheck(int index, bool check) {
    // Goes through the list's SetState, so the parent is notified and may refuse, and the answer
    // is then false.
    return SetItemState(index, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}

UINT CListCtrl::GetItemState(int index, UINT mask) const {
    return static_cast<UINT>(
        SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
}

bool CListCtrl::SetItemState(int index, UINT state, UINT mask) {
    LVITEM change;
    change.mask = LVIF_STATE;
    change.state = state;
    change.stateMask = mask;
    // An index of -1 is passed on as it is and changes all items.
    return SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(static_cast<std::intptr_t>(index)),
                       reinterpret_cast<LPARAM>(&change)) != 0;
}

UINT CListCtrl::GetSelectedCount() const {
    return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT));
}

int CListCtrl::GetSelectionMark() const {
    return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK));
}

int CListCtrl::SetSelectionMark(int index) {
    return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(index)));
}

std::uintptr_t CListCtrl::GetFirstSelectedItemPosition() const {
    // A position is the index plus one, so that 0 can mean the end.
    return static_cast<std::uintptr_t>(GetNextItem(-1, LVNI_SELECTED) + 1);
}

int CListCtrl::GetNextSelectedItem(std::uintptr_t& position) const {
    // With items 2 and 5 selected the first position is 3. This call answers 2 and moves the
    // position to 6, the next answers 5 and sets it to 0, the end. The position must not be 0 on
    // entry.
    const int index = static_cast<int>(position) - 1;
    position = static_cast<std::uintptr_t>(GetNextItem(index, LVNI_SELECTED) + 1);
    return index;
}

bool CListCtrl::EnsureVisible(int index, bool partialOk) {
    return SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partialOk ? 1 : 0) != 0;
}

bool CListCtrl::GetItemRect(int index, RECT* rect, int code) const {
    if (rect == nullptr) return false;
    // The message takes the code of the wanted part in the left field and writes the rectangle
    // over it.
    rect->left = code;
    return SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(rect)) != 0;
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
    LVHITTESTINFO info;
    info.pt = point;
    const int index = HitTest(&info);
    if (flags != nullptr) *flags = info.flags;
    return index;
}

int CListCtrl::HitTest(LVHITTESTINFO* info) const {
    return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

int CListCtrl::SubItemHitTest(LVHITTESTINFO* info) const {
    return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

int CListCtrl::GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }

int CListCtrl::GetCountPerPage() const {
    return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE));
}

DWORD CListCtrl::GetExtendedStyle() const {
    return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
}

// Passes no mask, so this replaces the whole extended style: bits to be kept must be given again.
// The former style is answered.
DWORD CListCtrl::SetExtendedStyle(DWORD style) {
    return static_cast<DWORD>(
        SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}

CImageList* CListCtrl::SetImageList(CImageList* list, int which) {
    return reinterpret_cast<CImageList*>(
        SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list)));
}

CImageList* CListCtrl::GetImageList(int which) const {
    return reinterpret_cast<CImageList*>(
        SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(which), 0));
}

bool CListCtrl::SetItemCount(int count, DWORD flags) {
    return SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count), static_cast<LPARAM>(flags)) !=
           0;
}

// Bold has no window message, so the call reaches the widget directly. False for a dead window, a
// bad index or an owner-data list, which has no rows to mark.
bool CListCtrl::SetItemBold(int index, bool bold) {
    LayerList* list = ListOf(m_hWnd);
    return list != nullptr && list->SetBold(index, bold);
}

bool CListCtrl::IsItemBold(int index) const {
    LayerList* list = ListOf(m_hWnd);
    return list != nullptr && list->Bold(index);
}

// Creates the header's window if it is still lacking, so a program can have it before the list has
// handled a message. Null when it cannot be made or has been destroyed.
CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
    LayerList* list = ListOf(m_hWnd);
    return list != nullptr ? list->HeaderCtrl() : nullptr;
}

// Takes over the picture that the message released, so it is deleted with the returned pointer.
// Null for a bad index, in which case topLeft is left as it was.
std::unique_ptr<CImageList> CListCtrl::CreateDragImage(int index, POINT* topLeft) const {
    return std::unique_ptr<CImageList>(reinterpret_cast<CImageList*>(SendMessage(
        LVM_CREATEDRAGIMAGE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(topLeft))));
}

#include "platform/win/list_ctrl.h"

#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/image_list.h"
#include "platform/win/item_view_mouse.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/window_record.h"

namespace {

// Pixels added to a heading's text width for a column inserted without one.
constexpr int kHeadingMargin = 16;
// Key flags of NMITEMACTIVATE::uKeyFlags.
constexpr UINT kKeyFlagAlt = 0x0001;
constexpr UINT kKeyFlagControl = 0x0002;
constexpr UINT kKeyFlagShift = 0x0004;

struct ListRow {
    std::vector<std::string> texts;  // [0] the label, [n] column n's text
    LPARAM param = 0;
    UINT state = 0;
    int image = 0;
};

struct ListColumn {
    std::string text;
    int format = LVCFMT_LEFT;
};

// Copies `text` into a caller's buffer of `size` bytes; answers the bytes
// copied (without the terminator).
int CopyOut(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

Qt::Alignment AlignmentOf(int format) {
    switch (format & 0x3) {
        case LVCFMT_RIGHT:
            return Qt::AlignRight | Qt::AlignVCenter;
        case LVCFMT_CENTER:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

class LayerList final : public QTreeWidget {
  public:
    LayerList(HWND hwnd, QWidget* parent);

    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  protected:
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

  private:
    struct Press {
        bool active = false;
        bool right = false;
        int item = -1;
        int subItem = 0;
        int column = -1;  // a press on the header: its column
        CPoint point;
        UINT keys = 0;
    };

    bool Alive() const { return WindowLayer::Live(m_hwnd) != nullptr; }
    DWORD Style() const {
        HWND__* r = WindowLayer::Live(m_hwnd);
        return r != nullptr ? r->style : 0;
    }
    bool Single() const { return (Style() & LVS_SINGLESEL) != 0; }
    bool FullRow() const { return (m_exStyle & LVS_EX_FULLROWSELECT) != 0; }
    int Count() const { return static_cast<int>(m_rows.size()); }
    bool Valid(int i) const { return i >= 0 && i < Count(); }
    int Columns() const { return static_cast<int>(m_columns.size()); }
    LRESULT Notify(NMHDR* header) const { return WindowLayer::NotifyParent(m_hwnd, header); }
    LRESULT NotifyCode(UINT code) const {
        NMHDR header{nullptr, 0, code};
        return Notify(&header);
    }
    LRESULT NotifyList(UINT code, int item, int subItem = 0) const;
    QPoint ViewportOffset() const { return viewport()->geometry().topLeft(); }

    // ---- Items ----
    std::string TextOf(int i, int sub) const {
        const auto& texts = m_rows[static_cast<std::size_t>(i)].texts;
        return sub >= 0 && sub < static_cast<int>(texts.size())
                   ? texts[static_cast<std::size_t>(sub)]
                   : std::string();
    }
    void SetText(int i, int sub, const std::string& text);
    int Insert(const LVITEM& in);
    bool Delete(int i);
    bool DeleteAll();
    bool GetItem(LVITEM* item) const;
    bool SetItem(const LVITEM& item);
    int NextItem(int start, UINT flags) const;
    void ShowRow(int i);
    void ShowAll();

    // ---- Columns ----
    int InsertColumn(int at, const LVCOLUMN& in);
    bool DeleteColumn(int column);
    bool GetColumn(int column, LVCOLUMN* out) const;
    bool SetColumn(int column, const LVCOLUMN& in);
    // Rebuilds the toolkit's columns from m_columns with the given widths.
    void RebuildColumns(const std::vector<int>& widths);
    std::vector<int> Widths() const;

    // ---- States ----
    bool SetState(int i, UINT state, UINT mask);
    void SelectOnly(int i);
    void SelectRange(int from, int to, bool keepOthers);
    void Focus(int i);

    // ---- Geometry (client coordinates) ----
    int HitTest(LVHITTESTINFO* info, bool subItems) const;
    int HeaderColumnAt(CPoint point) const;
    bool ItemRect(int i, RECT* rect) const;

    // ---- Input ----
    void MouseDown(bool right, WPARAM flags, CPoint point);
    void MouseUp(bool right);
    void DoubleClick(WPARAM flags, CPoint point);
    void KeyDown(UINT key);
    void SyncStyle();

    // ---- Owner drawing and state images ----
    bool OwnerDrawn() const { return (Style() & LVS_OWNERDRAWFIXED) != 0; }
    void DrawOwnerRow(QPainter* painter, const QStyleOptionViewItem& option, int i) const;
    // The width the state pictures take before the label (0 without a list).
    int StateImageWidth() const {
        return m_stateImages != nullptr ? m_stateImages->GetIconSize().cx : 0;
    }
    CImageList* SetStateImages(CImageList* list);
    QIcon StateIcon(UINT state) const;

    HWND m_hwnd;
    std::vector<ListRow> m_rows;  // in index order, as the toolkit's top-level items
    std::vector<ListColumn> m_columns;
    int m_mark = -1;
    DWORD m_exStyle = 0;
    Press m_press;
    CImageList* m_stateImages = nullptr;
};

LayerList::LayerList(HWND hwnd, QWidget* parent) : QTreeWidget(parent), m_hwnd(hwnd) {
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setIndentation(0);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false);
    setDragEnabled(false);
    setAcceptDrops(false);
    setAutoScroll(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    viewport()->installEventFilter(this);
    // A user's click on the header widget itself (tests click through the
    // list's own window, which MouseDown and MouseUp handle).
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (Alive() && column < Columns()) NotifyList(LVN_COLUMNCLICK, -1, column);
    });
    SyncStyle();
}

LRESULT LayerList::NotifyList(UINT code, int item, int subItem) const {
    NMLISTVIEW note;
    note.hdr.code = code;
    note.iItem = item;
    note.iSubItem = subItem;
    if (Valid(item)) note.lParam = m_rows[static_cast<std::size_t>(item)].param;
    return Notify(&note.hdr);
}

void LayerList::SyncStyle() {
    const DWORD style = Style();
    const bool headerShown = (style & LVS_NOCOLUMNHEADER) == 0 && Columns() > 0;
    if (isHeaderHidden() == headerShown) setHeaderHidden(!headerShown);
    const bool clickable = (style & LVS_NOSORTHEADER) == 0;
    if (header()->sectionsClickable() != clickable) header()->setSectionsClickable(clickable);
    const QFrame::Shape shape = (style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame;
    if (frameShape() != shape) setFrameShape(shape);
    if (allColumnsShowFocus() != FullRow()) setAllColumnsShowFocus(FullRow());
}

// ---------------------------------------------------------------------------
// Items.

void LayerList::SetText(int i, int sub, const std::string& text) {
    auto& texts = m_rows[static_cast<std::size_t>(i)].texts;
    if (static_cast<int>(texts.size()) <= sub) texts.resize(static_cast<std::size_t>(sub) + 1);
    texts[static_cast<std::size_t>(sub)] = text;
    if (sub < std::max(1, Columns())) topLevelItem(i)->setText(sub, QString::fromStdString(text));
}

int LayerList::Insert(const LVITEM& in) {
    if (in.iSubItem != 0 || in.iItem < 0) return -1;
    const int at = std::min(in.iItem, Count());
    ListRow row;
    row.texts.resize(1);
    if ((in.mask & LVIF_TEXT) && in.pszText != nullptr) row.texts[0] = in.pszText;
    if (in.mask & LVIF_PARAM) row.param = in.lParam;
    if (in.mask & LVIF_IMAGE) row.image = in.iImage;
    if (in.mask & LVIF_STATE) row.state = in.state & in.stateMask;
    m_rows.insert(m_rows.begin() + at, row);
    auto* item = new QTreeWidgetItem();
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
    insertTopLevelItem(at, item);
    for (int c = 0; c < std::max(1, Columns()); ++c) {
        item->setText(c, QString::fromStdString(TextOf(at, c)));
        item->setTextAlignment(c, c == 0
                                      ? AlignmentOf(LVCFMT_LEFT)
                                      : AlignmentOf(m_columns[static_cast<std::size_t>(c)].format));
    }
    if (m_mark >= at) ++m_mark;
    // The new item's own state holds; the others give way to it.
    const UINT state = row.state;
    for (int j = 0; j < Count() && Alive(); ++j) {
        if (j == at) continue;
        UINT clear = 0;
        if (state & LVIS_FOCUSED) clear |= LVIS_FOCUSED;
        if ((state & LVIS_SELECTED) && Single()) clear |= LVIS_SELECTED;
        if (m_rows[static_cast<std::size_t>(j)].state & clear) SetState(j, 0, clear);
    }
    if (!Alive()) return at;
    ShowAll();
    NotifyList(LVN_INSERTITEM, at);
    return at;
}

bool LayerList::Delete(int i) {
    if (!Valid(i)) return false;
    const std::size_t before = m_rows.size();
    NotifyList(LVN_DELETEITEM, i);
    // A handler that deleted or inserted items has moved this one: it is
    // left as it stands.
    if (!Alive() || m_rows.size() != before) return false;
    m_rows.erase(m_rows.begin() + i);
    delete takeTopLevelItem(i);
    if (m_mark == i) {
        m_mark = -1;
    } else if (m_mark > i) {
        --m_mark;
    }
    ShowAll();
    return true;
}

bool LayerList::DeleteAll() {
    if (m_rows.empty()) return true;
    const bool quiet = NotifyList(LVN_DELETEALLITEMS, -1) != 0;
    if (!Alive()) return true;
    if (!quiet) {
        for (int i = 0; i < Count(); ++i) {
            NotifyList(LVN_DELETEITEM, i);
            if (!Alive()) return true;
        }
    }
    m_rows.clear();
    clear();
    m_mark = -1;
    return true;
}

bool LayerList::GetItem(LVITEM* item) const {
    if (item == nullptr || !Valid(item->iItem)) return false;
    const ListRow& row = m_rows[static_cast<std::size_t>(item->iItem)];
    if (item->mask & LVIF_TEXT)
        CopyOut(TextOf(item->iItem, item->iSubItem), item->pszText, item->cchTextMax);
    if (item->mask & LVIF_PARAM) item->lParam = row.param;
    if (item->mask & LVIF_IMAGE) item->iImage = row.image;
    if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
    return true;
}

bool LayerList::SetItem(const LVITEM& item) {
    if (!Valid(item.iItem) || item.iSubItem < 0) return false;
    if (item.iSubItem != 0 && (item.mask & (LVIF_PARAM | LVIF_STATE))) return false;
    if (item.mask & LVIF_TEXT)
        SetText(item.iItem, item.iSubItem, item.pszText != nullptr ? item.pszText : "");
    ListRow& row = m_rows[static_cast<std::size_t>(item.iItem)];
    if (item.mask & LVIF_PARAM) row.param = item.lParam;
    if (item.mask & LVIF_IMAGE) row.image = item.iImage;
    if (item.mask & LVIF_STATE) return SetState(item.iItem, item.state, item.stateMask);
    return true;
}

int LayerList::NextItem(int start, UINT flags) const {
    const UINT wanted =
        (flags & LVNI_SELECTED ? LVIS_SELECTED : 0) | (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0);
    for (int i = std::max(-1, start) + 1; i < Count(); ++i)
        if ((m_rows[static_cast<std::size_t>(i)].state & wanted) == wanted) return i;
    return -1;
}

void LayerList::ShowRow(int i) {
    QTreeWidgetItem* item = topLevelItem(i);
    if (item == nullptr) return;
    const UINT state = m_rows[static_cast<std::size_t>(i)].state;
    const int last = FullRow() ? columnCount() - 1 : 0;
    const QItemSelection range(indexFromItem(item, 0), indexFromItem(item, last));
    selectionModel()->select(range, (state & LVIS_SELECTED) ? QItemSelectionModel::Select
                                                            : QItemSelectionModel::Deselect);
    if (state & LVIS_FOCUSED)
        selectionModel()->setCurrentIndex(indexFromItem(item, 0), QItemSelectionModel::NoUpdate);
    // Owner-drawn rows draw their state pictures themselves.
    item->setIcon(0, OwnerDrawn() ? QIcon() : StateIcon(state));
}

QIcon LayerList::StateIcon(UINT state) const {
    const int index = static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12) - 1;
    const CSurface* picture = m_stateImages != nullptr ? m_stateImages->GetImage(index) : nullptr;
    if (picture == nullptr) return QIcon();
    // The mask colour shows the row beneath.
    QImage image = SurfaceImage(*picture).convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = ToQRgb(m_stateImages->GetMaskColor()) | 0xFF000000u;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] | 0xFF000000u) == mask) line[x] = 0;
    }
    return QIcon(QPixmap::fromImage(image));
}

CImageList* LayerList::SetStateImages(CImageList* list) {
    CImageList* before = m_stateImages;
    m_stateImages = list;
    if (list != nullptr) {
        const CSize size = list->GetIconSize();
        setIconSize(QSize(size.cx, size.cy));
    }
    for (int i = 0; i < Count(); ++i) ShowRow(i);
    viewport()->update();
    return before;
}

void LayerList::ShowAll() {
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    for (int i = 0; i < Count(); ++i) ShowRow(i);
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Columns.

std::vector<int> LayerList::Widths() const {
    std::vector<int> widths;
    for (int c = 0; c < Columns(); ++c) widths.push_back(header()->sectionSize(c));
    return widths;
}

void LayerList::RebuildColumns(const std::vector<int>& widths) {
    setColumnCount(std::max(1, Columns()));
    QStringList labels;
    for (const ListColumn& column : m_columns) labels << QString::fromStdString(column.text);
    setHeaderLabels(labels);
    for (int c = 0; c < Columns(); ++c) {
        header()->resizeSection(c, widths[static_cast<std::size_t>(c)]);
        const Qt::Alignment align =
            AlignmentOf(c == 0 ? LVCFMT_LEFT : m_columns[static_cast<std::size_t>(c)].format);
        headerItem()->setTextAlignment(c, align);
        for (int i = 0; i < Count(); ++i) {
            topLevelItem(i)->setText(c, QString::fromStdString(TextOf(i, c)));
            topLevelItem(i)->setTextAlignment(c, align);
        }
    }
    SyncStyle();
    ShowAll();
}

int LayerList::InsertColumn(int at, const LVCOLUMN& in) {
    if (at < 0) return -1;
    at = std::min(at, Columns());
    std::vector<int> widths = Widths();
    ListColumn column;
    if ((in.mask & LVCF_TEXT) && in.pszText != nullptr) column.text = in.pszText;
    if (in.mask & LVCF_FMT) column.format = in.fmt;
    int width = in.cx;
    if ((in.mask & LVCF_WIDTH) == 0 || width < 0)
        width =
            fontMetrics().horizontalAdvance(QString::fromStdString(column.text)) + kHeadingMargin;
    m_columns.insert(m_columns.begin() + at, column);
    widths.insert(widths.begin() + at, width);
    // The labels stay subitem 0; texts of the columns from `at` on move right.
    const auto shiftFrom = static_cast<std::size_t>(std::max(1, at));
    for (ListRow& row : m_rows)
        if (row.texts.size() > shiftFrom)
            row.texts.insert(row.texts.begin() + static_cast<std::ptrdiff_t>(shiftFrom), "");
    RebuildColumns(widths);
    return at;
}

bool LayerList::DeleteColumn(int column) {
    if (column < 0 || column >= Columns() || (column == 0 && Columns() > 1)) return false;
    std::vector<int> widths = Widths();
    m_columns.erase(m_columns.begin() + column);
    widths.erase(widths.begin() + column);
    if (column > 0) {
        for (ListRow& row : m_rows)
            if (static_cast<int>(row.texts.size()) > column)
                row.texts.erase(row.texts.begin() + column);
    }
    RebuildColumns(widths);
    return true;
}

bool LayerList::GetColumn(int column, LVCOLUMN* out) const {
    if (out == nullptr || column < 0 || column >= Columns()) return false;
    const ListColumn& c = m_columns[static_cast<std::size_t>(column)];
    if (out->mask & LVCF_FMT) out->fmt = c.format;
    if (out->mask & LVCF_WIDTH) out->cx = header()->sectionSize(column);
    if (out->mask & LVCF_TEXT) CopyOut(c.text, out->pszText, out->cchTextMax);
    if (out->mask & LVCF_SUBITEM) out->iSubItem = column;
    return true;
}

bool LayerList::SetColumn(int column, const LVCOLUMN& in) {
    if (column < 0 || column >= Columns()) return false;
    std::vector<int> widths = Widths();
    ListColumn& c = m_columns[static_cast<std::size_t>(column)];
    if ((in.mask & LVCF_TEXT) && in.pszText != nullptr) c.text = in.pszText;
    if (in.mask & LVCF_FMT) c.format = in.fmt;
    if ((in.mask & LVCF_WIDTH) && in.cx >= 0) widths[static_cast<std::size_t>(column)] = in.cx;
    RebuildColumns(widths);
    return true;
}

// ---------------------------------------------------------------------------
// States.

bool LayerList::SetState(int i, UINT state, UINT mask) {
    if (!Valid(i)) return false;
    const UINT old = m_rows[static_cast<std::size_t>(i)].state;
    const UINT now = (old & ~mask) | (state & mask);
    if (now == old) return true;
    NMLISTVIEW note;
    note.hdr.code = LVN_ITEMCHANGING;
    note.iItem = i;
    note.uOldState = old;
    note.uNewState = now;
    note.uChanged = LVIF_STATE;
    note.lParam = m_rows[static_cast<std::size_t>(i)].param;
    const std::size_t count = m_rows.size();
    if (Notify(&note.hdr) != 0 || !Alive() || m_rows.size() != count) return false;
    // The focus is on one item at most, and the selection with
    // LVS_SINGLESEL: the others give it up first.
    const UINT gained = now & ~old;
    UINT unique = gained & LVIS_FOCUSED;
    if (Single()) unique |= gained & LVIS_SELECTED;
    if (unique != 0) {
        for (int j = 0; j < Count(); ++j) {
            if (j == i || (m_rows[static_cast<std::size_t>(j)].state & unique) == 0) continue;
            SetState(j, 0, unique);
            if (!Alive() || m_rows.size() != count) return false;
        }
    }
    ListRow& row = m_rows[static_cast<std::size_t>(i)];
    const UINT before = row.state;
    row.state = (before & ~mask) | (state & mask);
    if (row.state == before) return true;
    if (now & LVIS_FOCUSED) {
        ShowRow(i);
    } else {
        if ((old & LVIS_FOCUSED) != 0)
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        ShowRow(i);
    }
    viewport()->update();
    note.hdr.code = LVN_ITEMCHANGED;
    note.uOldState = before;
    note.uNewState = row.state;
    Notify(&note.hdr);
    return true;
}

void LayerList::SelectOnly(int i) {
    for (int j = 0; j < Count() && Alive(); ++j)
        if (j != i && (m_rows[static_cast<std::size_t>(j)].state & LVIS_SELECTED))
            SetState(j, 0, LVIS_SELECTED);
    if (Alive() && Valid(i)) SetState(i, LVIS_SELECTED, LVIS_SELECTED);
}

void LayerList::SelectRange(int from, int to, bool keepOthers) {
    if (!Valid(from)) from = to;
    const int low = std::min(from, to), high = std::max(from, to);
    for (int j = 0; j < Count() && Alive(); ++j) {
        const bool inside = j >= low && j <= high;
        const bool selected = (m_rows[static_cast<std::size_t>(j)].state & LVIS_SELECTED) != 0;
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
    info->flags = 0;
    info->iItem = -1;
    info->iSubItem = 0;
    const QPoint vp = QPoint(info->pt.x, info->pt.y) - ViewportOffset();
    const QRect area = viewport()->rect();
    if (vp.y() < area.top()) info->flags |= LVHT_ABOVE;
    if (vp.y() > area.bottom()) info->flags |= LVHT_BELOW;
    if (vp.x() < area.left()) info->flags |= LVHT_TOLEFT;
    if (vp.x() > area.right()) info->flags |= LVHT_TORIGHT;
    if (info->flags != 0) return -1;
    QTreeWidgetItem* item = itemAt(QPoint(area.left(), vp.y()));
    const int column = header()->logicalIndexAt(vp.x());
    if (item == nullptr || column < 0) {
        info->flags = LVHT_NOWHERE;
        return -1;
    }
    const int index = indexOfTopLevelItem(item);
    if (!subItems && column != 0 && !FullRow()) {
        info->flags = LVHT_NOWHERE;
        return -1;
    }
    info->flags = LVHT_ONITEMLABEL;
    info->iItem = index;
    info->iSubItem = subItems ? column : 0;
    return index;
}

int LayerList::HeaderColumnAt(CPoint point) const {
    if (isHeaderHidden() || !header()->geometry().contains(QPoint(point.x, point.y))) return -2;
    const int column = header()->logicalIndexAt(point.x - header()->geometry().left());
    return column >= 0 && column < Columns() ? column : -1;
}

bool LayerList::ItemRect(int i, RECT* rect) const {
    if (rect == nullptr || !Valid(i)) return false;
    const QRect row = visualItemRect(topLevelItem(i)).translated(ViewportOffset());
    const int offset = ViewportOffset().x();
    const int labelLeft = header()->sectionViewportPosition(0) + offset;
    const int labelRight = labelLeft + header()->sectionSize(0);
    const int allRight = header()->length() - header()->offset() + offset;
    CRect out(row.left(), row.top(), row.right() + 1, row.bottom() + 1);
    switch (rect->left) {
        case LVIR_ICON:
            out.left = out.right = std::min(labelRight, labelLeft + StateImageWidth());
            break;
        case LVIR_LABEL:
            out.left = std::min(labelRight, labelLeft + StateImageWidth());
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

void LayerList::DrawOwnerRow(QPainter* painter, const QStyleOptionViewItem& option, int i) const {
    HWND__* r = WindowLayer::Live(m_hwnd);
    const int height = option.rect.height();
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    if (r == nullptr || r->parent == nullptr || height <= 0 || !ItemRect(i, &bounds)) return;
    const int clientWidth = std::max(1, width());
    CSurface band(clientWidth, height, 32, PainterRatio(*painter));
    if (band.IsNull()) return;
    band.Fill(GetSysColor(COLOR_WINDOW));
    const ListRow& row = m_rows[static_cast<std::size_t>(i)];
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_LISTVIEW;
    item.CtlID = static_cast<UINT>(r->id);
    item.itemID = static_cast<UINT>(i);
    item.itemAction = ODA_DRAWENTIRE;
    if (row.state & LVIS_SELECTED) item.itemState |= ODS_SELECTED;
    if ((row.state & LVIS_FOCUSED) && hasFocus()) item.itemState |= ODS_FOCUS;
    item.hwndItem = m_hwnd;
    item.surface = &band;
    item.rcItem = CRect(bounds.left, 0, bounds.right, height);
    item.itemData = static_cast<std::uintptr_t>(row.param);
    WindowLayer::Dispatch(r->parent, WM_DRAWITEM, static_cast<WPARAM>(r->id),
                          reinterpret_cast<LPARAM>(&item));
    // The band's x is the client's; the painter draws on the viewport.
    DrawSurface(*painter, QPoint(-ViewportOffset().x(), option.rect.top()), band);
}

void LayerList::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    if (OwnerDrawn()) {
        DrawOwnerRow(painter, option, index.row());
    } else {
        QTreeWidget::drawRow(painter, option, index);
    }
    if ((m_exStyle & LVS_EX_GRIDLINES) == 0) return;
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
    if (watched == viewport() && ItemViewMouse::ForwardFromViewport(*this, event)) return true;
    return QTreeWidget::eventFilter(watched, event);
}

bool LayerList::event(QEvent* event) {
    return ItemViewMouse::EndAtView(event) || QTreeWidget::event(event);
}

// ---------------------------------------------------------------------------
// Input.

void LayerList::MouseDown(bool right, WPARAM flags, CPoint point) {
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    m_press = Press{};
    const int column = HeaderColumnAt(point);
    if (column != -2) {
        if (!right && column >= 0 && (Style() & LVS_NOSORTHEADER) == 0) {
            m_press.active = true;
            m_press.column = column;
        }
        return;
    }
    LVHITTESTINFO hit;
    hit.pt = point;
    const int item = HitTest(&hit, false);
    LVHITTESTINFO sub;
    sub.pt = point;
    HitTest(&sub, true);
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
        if (!control && !shift) SelectOnly(-1);
        return;
    }
    if (right) {
        if ((m_rows[static_cast<std::size_t>(item)].state & LVIS_SELECTED) == 0) SelectOnly(item);
        Focus(item);
        return;
    }
    if (shift) {
        SelectRange(m_mark, item, control);
    } else if (control) {
        const bool selected = (m_rows[static_cast<std::size_t>(item)].state & LVIS_SELECTED) != 0;
        SetState(item, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        m_mark = item;
    } else {
        SelectOnly(item);
        m_mark = item;
    }
    Focus(item);
}

void LayerList::MouseUp(bool right) {
    if (!m_press.active || m_press.right != right) return;
    const Press press = m_press;
    m_press = Press{};
    if (press.column >= 0) {
        NotifyList(LVN_COLUMNCLICK, -1, press.column);
        return;
    }
    NMITEMACTIVATE note;
    note.hdr.code = right ? NM_RCLICK : NM_CLICK;
    note.iItem = Valid(press.item) ? press.item : -1;
    note.iSubItem = press.subItem;
    note.ptAction = press.point;
    note.uKeyFlags = press.keys;
    if (Valid(press.item)) note.lParam = m_rows[static_cast<std::size_t>(press.item)].param;
    Notify(&note.hdr);
}

void LayerList::DoubleClick(WPARAM flags, CPoint point) {
    if (HeaderColumnAt(point) != -2) return;
    MouseDown(false, flags, point);
    if (!Alive()) return;
    const Press press = m_press;
    // The release that ends a double click is no click of its own.
    m_press = Press{};
    NMITEMACTIVATE note;
    note.hdr.code = NM_DBLCLK;
    note.iItem = Valid(press.item) ? press.item : -1;
    note.iSubItem = press.subItem;
    note.ptAction = press.point;
    note.uKeyFlags = press.keys;
    Notify(&note.hdr);
}

void LayerList::KeyDown(UINT key) {
    NMLVKEYDOWN note;
    note.hdr.code = LVN_KEYDOWN;
    note.wVKey = static_cast<WORD>(key);
    Notify(&note.hdr);
    if (!Alive()) return;
    if (key == VK_RETURN) {
        NotifyCode(NM_RETURN);
        return;
    }
    const int focused = NextItem(-1, LVNI_FOCUSED);
    const bool control = IsKeyDown(VK_CONTROL);
    const bool shift = IsKeyDown(VK_SHIFT) && !Single();
    if (key == VK_SPACE) {
        if (!Valid(focused)) return;
        const bool selected = (m_rows[static_cast<std::size_t>(focused)].state & LVIS_SELECTED);
        if (control && !Single()) {
            SetState(focused, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        } else if (!selected) {
            SelectOnly(focused);
        }
        m_mark = focused;
        return;
    }
    if (Count() == 0) return;
    const int page = std::max(1, viewport()->height() / std::max(1, sizeHintForRow(0)) - 1);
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
    target = std::clamp(target, 0, Count() - 1);
    if (shift) {
        SelectRange(m_mark, target, false);
    } else if (!control) {
        SelectOnly(target);
        m_mark = target;
    }
    Focus(target);
    if (Alive() && Valid(target)) scrollToItem(topLevelItem(target));
}

// ---------------------------------------------------------------------------
// Messages.

bool LayerList::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    SyncStyle();
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    switch (message) {
        case LVM_GETITEMCOUNT:
            *result = Count();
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
            if (Valid(index)) scrollToItem(topLevelItem(index));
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
        case LVM_SETCOLUMNWIDTH: {
            if (index < 0 || index >= Columns()) {
                *result = 0;
                return true;
            }
            const int width = static_cast<int>(lParam);
            if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
                resizeColumnToContents(index);
            } else {
                header()->resizeSection(index, std::max(0, width));
            }
            *result = 1;
            return true;
        }
        case LVM_GETTOPINDEX: {
            QTreeWidgetItem* top = itemAt(QPoint(0, 0));
            *result = top != nullptr ? indexOfTopLevelItem(top) : 0;
            return true;
        }
        case LVM_GETCOUNTPERPAGE:
            *result = Count() > 0 ? viewport()->height() / std::max(1, sizeHintForRow(0))
                                  : viewport()->height() / std::max(1, fontMetrics().height());
            return true;
        case LVM_SETITEMSTATE: {
            const auto* in = reinterpret_cast<const LVITEM*>(lParam);
            if (in == nullptr) {
                *result = 0;
                return true;
            }
            if (index == -1) {
                for (int i = 0; i < Count() && Alive(); ++i) SetState(i, in->state, in->stateMask);
                *result = 1;
            } else {
                *result = SetState(index, in->state, in->stateMask) ? 1 : 0;
            }
            return true;
        }
        case LVM_GETITEMSTATE:
            *result = Valid(index) ? m_rows[static_cast<std::size_t>(index)].state &
                                         static_cast<UINT>(lParam)
                                   : 0;
            return true;
        case LVM_GETITEMTEXT: {
            auto* out = reinterpret_cast<LVITEM*>(lParam);
            *result = out != nullptr && Valid(index)
                          ? CopyOut(TextOf(index, out->iSubItem), out->pszText, out->cchTextMax)
                          : 0;
            return true;
        }
        case LVM_SETITEMTEXT: {
            const auto* in = reinterpret_cast<const LVITEM*>(lParam);
            if (in == nullptr || !Valid(index) || in->iSubItem < 0) {
                *result = 0;
                return true;
            }
            SetText(index, in->iSubItem, in->pszText != nullptr ? in->pszText : "");
            *result = 1;
            return true;
        }
        case LVM_GETSELECTEDCOUNT:
            *result = std::count_if(m_rows.begin(), m_rows.end(), [](const ListRow& r) {
                return (r.state & LVIS_SELECTED) != 0;
            });
            return true;
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            *result = static_cast<LRESULT>(m_exStyle);
            const DWORD mask = wParam != 0 ? static_cast<DWORD>(wParam) : ~DWORD{0};
            m_exStyle = (m_exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
            SyncStyle();
            ShowAll();
            return true;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            *result = static_cast<LRESULT>(m_exStyle);
            return true;
        case LVM_SETIMAGELIST:
            *result = wParam == static_cast<WPARAM>(LVSIL_STATE)
                          ? reinterpret_cast<LRESULT>(
                                SetStateImages(reinterpret_cast<CImageList*>(lParam)))
                          : 0;
            return true;
        case LVM_GETIMAGELIST:
            *result = wParam == static_cast<WPARAM>(LVSIL_STATE)
                          ? reinterpret_cast<LRESULT>(m_stateImages)
                          : 0;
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
            return true;
        case WM_KEYDOWN:
            KeyDown(static_cast<UINT>(wParam));
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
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
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM,
                                        static_cast<WPARAM>(static_cast<std::intptr_t>(start)),
                                        static_cast<LPARAM>(flags)));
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
    const int index = static_cast<int>(position) - 1;
    position = static_cast<std::uintptr_t>(GetNextItem(index, LVNI_SELECTED) + 1);
    return index;
}

bool CListCtrl::EnsureVisible(int index, bool partialOk) {
    return SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partialOk ? 1 : 0) != 0;
}

bool CListCtrl::GetItemRect(int index, RECT* rect, int code) const {
    if (rect == nullptr) return false;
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

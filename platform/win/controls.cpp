#include "platform/win/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/image_list.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/win_app.h"
#include "platform/win/window_record.h"

namespace {

DWORD ButtonType(const HWND__* r) { return r->style & BS_TYPEMASK; }

bool IsCheckType(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE;
}
bool IsRadioType(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// Qt shows "&x" as an underlined mnemonic on buttons; on labels the
// ampersand is hidden the same way (a doubled "&&" is one ampersand).
QString DisplayText(const std::string& text, bool keepMnemonic) {
    const QString q = QString::fromStdString(text);
    if (keepMnemonic) return q;
    QString out;
    for (qsizetype i = 0; i < q.size(); ++i) {
        if (q[i] == '&') {
            if (i + 1 < q.size() && q[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += q[i];
    }
    return out;
}

// Copies a text into a caller's buffer of unknown size, as the list
// messages do (the caller sized it from the text length).
LRESULT CopyOut(const std::string& text, LPARAM buffer) {
    if (buffer == 0) return static_cast<LRESULT>(text.size());
    std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
}

// ---- Widgets ----

class LayerPushButton : public QPushButton {
  public:
    explicit LayerPushButton(HWND hwnd, QWidget* parent) : QPushButton(parent), m_hwnd(hwnd) {}

  protected:
    void paintEvent(QPaintEvent* event) override {
        HWND__* r = WindowLayer::Live(m_hwnd);
        if (r == nullptr || ButtonType(r) != BS_OWNERDRAW) {
            QPushButton::paintEvent(event);
            return;
        }
        // The parent draws an owner-drawn button on a surface of its size
        // (at the screen's ratio).
        QPainter painter(this);
        CSurface surface(width(), height(), 32, PainterRatio(painter));
        if (surface.IsNull()) return;
        surface.Fill(GetSysColor(COLOR_BTNFACE));
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(r->id);
        item.itemAction = ODA_DRAWENTIRE;
        if (isDown()) item.itemState |= ODS_SELECTED;
        if (!isEnabled()) item.itemState |= ODS_DISABLED;
        if (hasFocus()) item.itemState |= ODS_FOCUS;
        item.hwndItem = m_hwnd;
        item.surface = &surface;
        item.rcItem = CRect(0, 0, width(), height());
        if (r->parent != nullptr)
            WindowLayer::Dispatch(r->parent, WM_DRAWITEM, static_cast<WPARAM>(r->id),
                                  reinterpret_cast<LPARAM>(&item));
        DrawSurface(painter, QPoint(0, 0), surface);
    }

  private:
    HWND m_hwnd;
};

// Check boxes and radio buttons whose state changes on a click only for the
// automatic kinds, in the order unchecked, checked, indeterminate.
template <class Base>
class LayerCheckButton : public Base {
  public:
    LayerCheckButton(HWND hwnd, QWidget* parent) : Base(parent), m_hwnd(hwnd) {}

  protected:
    void nextCheckState() override {
        HWND__* r = WindowLayer::Live(m_hwnd);
        if (r == nullptr) return;
        const DWORD type = ButtonType(r);
        if (type == BS_AUTOCHECKBOX) {
            this->setChecked(!this->isChecked());
        } else if (type == BS_AUTO3STATE) {
            auto* box = dynamic_cast<QCheckBox*>(static_cast<Base*>(this));
            if (box == nullptr) return;
            const Qt::CheckState next = box->checkState() == Qt::Unchecked ? Qt::Checked
                                        : box->checkState() == Qt::Checked ? Qt::PartiallyChecked
                                                                           : Qt::Unchecked;
            box->setCheckState(next);
        } else if (type == BS_AUTORADIOBUTTON) {
            this->setChecked(true);
        }
    }

  private:
    HWND m_hwnd;
};

// The auto radio buttons of the clicked one's group lose their mark.
void ClearRadioGroup(HWND clicked) {
    HWND__* r = WindowLayer::Live(clicked);
    HWND__* parent = r != nullptr ? WindowLayer::Live(r->parent) : nullptr;
    if (parent == nullptr) return;
    const auto& list = parent->children;
    auto it = std::find(list.begin(), list.end(), clicked);
    if (it == list.end()) return;
    auto first = it;
    while (first != list.begin() && ((*first)->style & WS_GROUP) == 0) --first;
    for (auto k = first; k != list.end(); ++k) {
        if (k != first && ((*k)->style & WS_GROUP) != 0) break;
        HWND__* other = *k;
        if (other == clicked || other->kind != WindowKind::Button) continue;
        if (ButtonType(other) != BS_AUTORADIOBUTTON) continue;
        if (auto* radio = qobject_cast<QRadioButton*>(other->widget.data()))
            radio->setChecked(false);
    }
}

QWidget* CreateButton(HWND hwnd, QWidget* parent) {
    const DWORD type = ButtonType(hwnd);
    QAbstractButton* button = nullptr;
    if (IsCheckType(type)) {
        auto* box = new LayerCheckButton<QCheckBox>(hwnd, parent);
        box->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        button = box;
    } else if (IsRadioType(type)) {
        auto* radio = new LayerCheckButton<QRadioButton>(hwnd, parent);
        radio->setAutoExclusive(false);
        button = radio;
    } else if (type == BS_GROUPBOX) {
        auto* group = new QGroupBox(parent);
        group->setFocusPolicy(Qt::NoFocus);
        return group;
    } else {
        auto* push = new LayerPushButton(hwnd, parent);
        push->setAutoDefault(false);
        push->setDefault(type == BS_DEFPUSHBUTTON);
        button = push;
    }
    button->setFocusPolicy((hwnd->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    QObject::connect(button, &QAbstractButton::clicked, [hwnd] {
        if (HWND__* r = WindowLayer::Live(hwnd);
            r != nullptr && ButtonType(r) == BS_AUTORADIOBUTTON)
            ClearRadioGroup(hwnd);
        WindowLayer::NotifyParent(hwnd, BN_CLICKED);
    });
    return button;
}

QWidget* CreateEdit(HWND hwnd, QWidget* parent) {
    if (hwnd->style & ES_MULTILINE) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setReadOnly((hwnd->style & ES_READONLY) != 0);
        QObject::connect(edit, &QPlainTextEdit::textChanged,
                         [hwnd] { WindowLayer::NotifyParent(hwnd, EN_CHANGE); });
        return edit;
    }
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly((hwnd->style & ES_READONLY) != 0);
    if (hwnd->style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
    edit->setFrame(true);
    QObject::connect(edit, &QLineEdit::textChanged,
                     [hwnd] { WindowLayer::NotifyParent(hwnd, EN_CHANGE); });
    return edit;
}

// The pictures of the system icons an icon static names by its text
// ("IDI_ERROR", "IDI_WARNING", "IDI_QUESTION", "IDI_INFORMATION"); an empty
// picture for any other name.
QPixmap SystemIconPixmap(const std::string& name) {
    static const std::pair<const char*, QStyle::StandardPixmap> icons[] = {
        {"IDI_ERROR", QStyle::SP_MessageBoxCritical},
        {"IDI_WARNING", QStyle::SP_MessageBoxWarning},
        {"IDI_QUESTION", QStyle::SP_MessageBoxQuestion},
        {"IDI_INFORMATION", QStyle::SP_MessageBoxInformation},
    };
    for (const auto& [iconName, pixmap] : icons)
        if (name == iconName) return QApplication::style()->standardIcon(pixmap).pixmap(32, 32);
    return {};
}

QWidget* CreateStatic(HWND hwnd, QWidget* parent) {
    auto* label = new QLabel(parent);
    const DWORD align = hwnd->style & 0x3;
    label->setAlignment((align == SS_CENTER  ? Qt::AlignHCenter
                         : align == SS_RIGHT ? Qt::AlignRight
                                             : Qt::AlignLeft) |
                        Qt::AlignTop);
    label->setWordWrap(align != SS_ICON);
    return label;
}

// A selection change the program made raises no notification.
struct ProgrammaticChange {
    explicit ProgrammaticChange(QObject* o) : object(o) {
        object->setProperty("calvoraQuiet", true);
    }
    ~ProgrammaticChange() { object->setProperty("calvoraQuiet", false); }
    QObject* object;
};
bool IsQuiet(const QObject* o) { return o->property("calvoraQuiet").toBool(); }

// A combo box that tells its parent when its list is about to drop down
// (CBN_DROPDOWN), so the owner can fill the list first.
class LayerComboBox : public QComboBox {
  public:
    LayerComboBox(HWND hwnd, QWidget* parent) : QComboBox(parent), m_hwnd(hwnd) {}
    void showPopup() override {
        WindowLayer::NotifyParent(m_hwnd, CBN_DROPDOWN);
        if (WindowLayer::Live(m_hwnd) != nullptr) QComboBox::showPopup();
    }

  private:
    HWND m_hwnd;
};

QWidget* CreateComboBox(HWND hwnd, QWidget* parent) {
    auto* combo = new LayerComboBox(hwnd, parent);
    const DWORD kind = hwnd->style & 0x3;
    combo->setEditable(kind == CBS_DROPDOWN);
    QObject::connect(combo, qOverload<int>(&QComboBox::activated),
                     [hwnd] { WindowLayer::NotifyParent(hwnd, CBN_SELCHANGE); });
    if (combo->lineEdit() != nullptr) {
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited,
                         [hwnd] { WindowLayer::NotifyParent(hwnd, CBN_EDITCHANGE); });
    }
    return combo;
}

// The items of an owner-drawn list: the list's parent draws each one on a
// surface of the item's size, which is then shown in the item's place.
class OwnerDrawDelegate : public QStyledItemDelegate {
  public:
    OwnerDrawDelegate(HWND hwnd, QObject* parent) : QStyledItemDelegate(parent), m_hwnd(hwnd) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        HWND__* r = WindowLayer::Live(m_hwnd);
        const QRect area = option.rect;
        if (r == nullptr || r->parent == nullptr || area.isEmpty()) return;
        CSurface surface(area.width(), area.height(), 32, PainterRatio(*painter));
        if (surface.IsNull()) return;
        surface.Fill(GetSysColor(COLOR_WINDOW));
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_LISTBOX;
        item.CtlID = static_cast<UINT>(r->id);
        item.itemID = static_cast<UINT>(index.row());
        item.itemAction = ODA_DRAWENTIRE;
        if (option.state & QStyle::State_Selected) item.itemState |= ODS_SELECTED;
        if (!(option.state & QStyle::State_Enabled)) item.itemState |= ODS_DISABLED;
        if (option.state & QStyle::State_HasFocus) item.itemState |= ODS_FOCUS;
        item.hwndItem = m_hwnd;
        item.surface = &surface;
        item.rcItem = CRect(0, 0, area.width(), area.height());
        item.itemData = static_cast<std::uintptr_t>(index.data(Qt::UserRole).toULongLong());
        WindowLayer::Dispatch(r->parent, WM_DRAWITEM, static_cast<WPARAM>(r->id),
                              reinterpret_cast<LPARAM>(&item));
        DrawSurface(*painter, area.topLeft(), surface);
    }

  private:
    HWND m_hwnd;
};

// The items of a list with tab stops: each tab in an item's text moves it
// on to the next stop, in pixels from the start of the item's text.
class TabStopDelegate : public QStyledItemDelegate {
  public:
    explicit TabStopDelegate(QObject* parent) : QStyledItemDelegate(parent) {
        SetStops(0, nullptr);
    }

    // As LB_SETTABSTOPS gives them: count and positions in dialog units.
    void SetStops(int count, const int* stops) {
        const int cx = std::max<int>(1, GetDialogBaseUnits().cx);
        const auto pixels = [cx](int units) { return std::max(1, units * cx / 4); };
        m_stops.clear();
        m_every = pixels(kDefaultStep);
        if (count == 1 && stops != nullptr) {
            m_every = pixels(stops[0]);
        } else if (count > 1 && stops != nullptr) {
            for (int i = 0; i < count; ++i) m_stops.push_back(pixels(stops[i]));
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        item.text.clear();
        const QWidget* widget = item.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
        const QPalette::ColorGroup group =
            (item.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        const QPalette::ColorRole role =
            (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(group, role));
        const QStringList parts = text.split(QLatin1Char('\t'));
        int x = 0;
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0) x = NextStop(x);
            painter->drawText(area.adjusted(x, 0, 0, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts[i]);
            x += item.fontMetrics.horizontalAdvance(parts[i]);
        }
        painter->restore();
    }

  private:
    static constexpr int kDefaultStep = 32;  // dialog units

    int NextStop(int x) const {
        for (const int stop : m_stops)
            if (stop > x) return stop;
        return (x / m_every + 1) * m_every;
    }

    std::vector<int> m_stops;
    int m_every = 1;
};

// An owner-drawn list asks its parent for the height of an item just added.
void MeasureListItem(HWND hwnd, QListWidget* list, int row) {
    HWND__* r = WindowLayer::Live(hwnd);
    QListWidgetItem* entry = list->item(row);
    if (r == nullptr || entry == nullptr || (r->style & LBS_OWNERDRAWVARIABLE) == 0 ||
        r->parent == nullptr)
        return;
    MEASUREITEMSTRUCT measure;
    measure.CtlType = ODT_LISTBOX;
    measure.CtlID = static_cast<UINT>(r->id);
    measure.itemID = static_cast<UINT>(row);
    measure.itemWidth = static_cast<UINT>(std::max(0, list->viewport()->width()));
    measure.itemHeight = static_cast<UINT>(list->fontMetrics().height());
    WindowLayer::Dispatch(r->parent, WM_MEASUREITEM, static_cast<WPARAM>(r->id),
                          reinterpret_cast<LPARAM>(&measure));
    if (WindowLayer::Live(hwnd) == nullptr || list->item(row) != entry) return;
    // A list item is 1 to 255 pixels high, whatever the parent answered.
    const int height = static_cast<int>(std::clamp<UINT>(measure.itemHeight, 1, 255));
    entry->setSizeHint(QSize(1, height));
}

QWidget* CreateListBox(HWND hwnd, QWidget* parent) {
    auto* list = new QListWidget(parent);
    if (hwnd->style & LBS_OWNERDRAWVARIABLE)
        list->setItemDelegate(new OwnerDrawDelegate(hwnd, list));
    else if (hwnd->style & LBS_USETABSTOPS)
        list->setItemDelegate(new TabStopDelegate(list));
    list->setSelectionMode((hwnd->style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                           : QAbstractItemView::SingleSelection);
    QObject::connect(list, &QListWidget::itemSelectionChanged, [hwnd, list] {
        if (!IsQuiet(list) && (hwnd->style & LBS_NOTIFY))
            WindowLayer::NotifyParent(hwnd, LBN_SELCHANGE);
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, [hwnd] {
        if (hwnd->style & LBS_NOTIFY) WindowLayer::NotifyParent(hwnd, LBN_DBLCLK);
    });
    return list;
}

// A spin control: two arrows stacked, the upper one stepping towards the
// upper end of the range.
class LayerUpDown : public QWidget {
  public:
    LayerUpDown(HWND hwnd, QWidget* parent) : QWidget(parent), m_hwnd(hwnd) {
        setFocusPolicy(Qt::NoFocus);
    }

    HWND buddy = nullptr;
    int lower = 0;
    int upper = 100;
    int pos = 0;

    bool SetsBuddy() const {
        HWND__* r = WindowLayer::Live(m_hwnd);
        return r != nullptr && (r->style & UDS_SETBUDDYINT) != 0 &&
               WindowLayer::Live(buddy) != nullptr;
    }
    int Clamp(long long value) const {
        return static_cast<int>(
            std::clamp<long long>(value, std::min(lower, upper), std::max(lower, upper)));
    }
    // The position, taken from the buddy's text when the buddy holds it;
    // `error` when that text is no number in the range.
    int Current(bool* error) {
        *error = false;
        if (!SetsBuddy()) return pos;
        long long value = 0;
        if (!ParseIntText(ControlText(buddy), value)) {
            *error = true;
            return pos;
        }
        pos = Clamp(value);
        *error = pos != value;
        return pos;
    }
    void Move(int value) {
        pos = Clamp(value);
        if (SetsBuddy()) SetControlText(buddy, std::to_string(pos));
    }
    void Step(int towardsUpper) {
        bool error = false;
        const int from = Current(&error);
        Move(from + (upper >= lower ? towardsUpper : -towardsUpper));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int half = height() / 2;
        const QRect halves[2] = {QRect(0, 0, width(), half),
                                 QRect(0, half, width(), height() - half)};
        for (int i = 0; i < 2; ++i) {
            QStyleOptionButton panel;
            panel.initFrom(this);
            panel.rect = halves[i];
            style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &panel, &painter, this);
            QStyleOption arrow;
            arrow.initFrom(this);
            arrow.rect = halves[i].adjusted(1, 1, -1, -1);
            style()->drawPrimitive(
                i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow,
                &painter, this);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        Step(event->position().y() < height() / 2.0 ? 1 : -1);
    }

  private:
    HWND m_hwnd;
};

// A tab bar whose owner may refuse a change of tab (TCN_SELCHANGING): the
// change the user made is taken back before anyone sees it.
QWidget* CreateTab(HWND hwnd, QWidget* parent) {
    auto* tabs = new QTabBar(parent);
    tabs->setDrawBase(true);
    tabs->setExpanding(false);
    tabs->setProperty("calvoraTab", -1);
    QObject::connect(tabs, &QTabBar::currentChanged, [hwnd, tabs](int index) {
        if (IsQuiet(tabs)) {
            tabs->setProperty("calvoraTab", index);
            return;
        }
        const int previous = tabs->property("calvoraTab").toInt();
        if (previous >= 0 && previous != index) {
            NMHDR changing{nullptr, 0, TCN_SELCHANGING};
            // The owner looks at the tab being left.
            {
                ProgrammaticChange quiet(tabs);
                tabs->setCurrentIndex(previous);
            }
            const bool refused = WindowLayer::NotifyParent(hwnd, &changing) != 0;
            if (refused || WindowLayer::Live(hwnd) == nullptr) return;
            ProgrammaticChange quiet(tabs);
            tabs->setCurrentIndex(index);
        }
        tabs->setProperty("calvoraTab", index);
        NMHDR changed{nullptr, 0, TCN_SELCHANGE};
        WindowLayer::NotifyParent(hwnd, &changed);
    });
    return tabs;
}

template <class Widget>
Widget* As(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    return r != nullptr ? qobject_cast<Widget*>(r->widget.data()) : nullptr;
}

// ---- Messages of each class ----

}  // namespace

struct IconHandle {
    unsigned resourceId;
    QStyle::StandardPixmap shape;
};

namespace {

QIcon IconOf(HICON icon) {
    if (icon == nullptr || !WinApp::EnsureStarted()) return {};
    return QApplication::style()->standardIcon(icon->shape);
}

bool ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* button = As<QAbstractButton>(hwnd);
    const DWORD type = ButtonType(hwnd);
    switch (message) {
        case BM_GETCHECK: {
            *result = BST_UNCHECKED;
            if (auto* box = As<QCheckBox>(hwnd)) {
                *result = box->checkState() == Qt::Checked            ? BST_CHECKED
                          : box->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                                                                      : BST_UNCHECKED;
            } else if (button != nullptr && button->isCheckable()) {
                *result = button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
            }
            return true;
        }
        case BM_SETCHECK:
            if (auto* box = As<QCheckBox>(hwnd)) {
                box->setCheckState(wParam == BST_CHECKED         ? Qt::Checked
                                   : wParam == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                                 : Qt::Unchecked);
            } else if (auto* radio = As<QRadioButton>(hwnd)) {
                radio->setChecked(wParam == BST_CHECKED);
            }
            *result = 0;
            return true;
        case BM_GETSTATE: {
            LRESULT state = 0;
            WPARAM check = 0;
            ButtonProc(hwnd, BM_GETCHECK, 0, 0, reinterpret_cast<LRESULT*>(&check));
            state |= static_cast<LRESULT>(check);
            if (button != nullptr && button->isDown()) state |= BST_PUSHED;
            if (button != nullptr && button->hasFocus()) state |= BST_FOCUS;
            *result = state;
            return true;
        }
        case BM_SETSTATE:
            if (button != nullptr) button->setDown(wParam != 0);
            return true;
        case BM_SETSTYLE: {
            HWND__* r = WindowLayer::Live(hwnd);
            r->style = (r->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
            ControlStyleChanged(hwnd);
            return true;
        }
        case BM_CLICK:
            if (button != nullptr) button->click();
            return true;
        case BM_SETIMAGE:
        case BM_GETIMAGE: {
            HWND__* r = WindowLayer::Live(hwnd);
            const auto previous = static_cast<HICON>(r->image);
            if (message == BM_SETIMAGE && wParam == IMAGE_ICON) {
                r->image = reinterpret_cast<HICON>(lParam);
                if (button != nullptr) button->setIcon(IconOf(reinterpret_cast<HICON>(lParam)));
            }
            *result = reinterpret_cast<LRESULT>(previous);
            return true;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (WindowLayer::Live(hwnd)->style & BS_NOTIFY)
                WindowLayer::NotifyParent(hwnd,
                                          message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
            return true;
        default:
            (void)type;
            return false;
    }
}

bool EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* line = As<QLineEdit>(hwnd);
    auto* text = As<QPlainTextEdit>(hwnd);
    switch (message) {
        case WM_SETFOCUS:
            WindowLayer::NotifyParent(hwnd, EN_SETFOCUS);
            return true;
        case WM_KILLFOCUS:
            WindowLayer::NotifyParent(hwnd, EN_KILLFOCUS);
            return true;
        case EM_SETSEL: {
            const int start = static_cast<int>(static_cast<std::intptr_t>(wParam));
            const int end = static_cast<int>(lParam);
            if (line != nullptr) {
                const int length = static_cast<int>(line->text().size());
                if (start < 0) {
                    line->deselect();
                } else {
                    const int stop = end < 0 ? length : std::min(end, length);
                    const int from = std::min(start, length);
                    line->setSelection(from, std::max(0, stop - from));
                }
            } else if (text != nullptr) {
                QTextCursor cursor = text->textCursor();
                if (start < 0) {
                    cursor.clearSelection();
                } else {
                    cursor.setPosition(start);
                    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                    if (end >= 0) cursor.setPosition(end, QTextCursor::KeepAnchor);
                }
                text->setTextCursor(cursor);
            }
            return true;
        }
        case EM_GETSEL: {
            int start = 0, end = 0;
            if (line != nullptr) {
                start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
                end = line->hasSelectedText() ? line->selectionEnd() : start;
            } else if (text != nullptr) {
                start = text->textCursor().selectionStart();
                end = text->textCursor().selectionEnd();
            }
            if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
            if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
            *result =
                static_cast<LRESULT>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)));
            return true;
        }
        case EM_SCROLLCARET:
            return true;
        case EM_CANUNDO:
            *result = line != nullptr ? line->isUndoAvailable()
                                      : (text != nullptr && text->document()->isUndoAvailable());
            return true;
        case EM_UNDO:
        case WM_UNDO:
            if (line != nullptr) line->undo();
            if (text != nullptr) text->undo();
            *result = 1;
            return true;
        case WM_COPY:
            if (line != nullptr) line->copy();
            if (text != nullptr) text->copy();
            return true;
        case WM_CUT:
            if (line != nullptr) line->cut();
            if (text != nullptr) text->cut();
            return true;
        case WM_PASTE:
            if (line != nullptr) line->paste();
            if (text != nullptr) text->paste();
            return true;
        case WM_CLEAR:
            if (line != nullptr) line->del();
            if (text != nullptr) text->textCursor().removeSelectedText();
            return true;
        case EM_SETREADONLY:
            if (line != nullptr) line->setReadOnly(wParam != 0);
            if (text != nullptr) text->setReadOnly(wParam != 0);
            *result = 1;
            return true;
        case EM_LIMITTEXT:
            if (line != nullptr) line->setMaxLength(wParam == 0 ? 32767 : static_cast<int>(wParam));
            return true;
        default:
            return false;
    }
}

bool StaticProc(HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (message == WM_LBUTTONUP && r != nullptr && (r->style & SS_NOTIFY) != 0) {
        WindowLayer::NotifyParent(hwnd, STN_CLICKED);
        return true;
    }
    return false;
}

bool ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* combo = As<QComboBox>(hwnd);
    if (combo == nullptr) return false;
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    const auto valid = [&](int i) { return i >= 0 && i < combo->count(); };
    ProgrammaticChange quiet(combo);
    switch (message) {
        case WM_SETFOCUS:
            WindowLayer::NotifyParent(hwnd, CBN_SETFOCUS);
            return true;
        case WM_KILLFOCUS:
            WindowLayer::NotifyParent(hwnd, CBN_KILLFOCUS);
            return true;
        case CB_ADDSTRING:
            combo->addItem(QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
            *result = combo->count() - 1;
            return true;
        case CB_INSERTSTRING: {
            const int at = index < 0 || index > combo->count() ? combo->count() : index;
            combo->insertItem(at, QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
            *result = at;
            return true;
        }
        case CB_DELETESTRING:
            if (!valid(index)) {
                *result = CB_ERR;
                return true;
            }
            combo->removeItem(index);
            *result = combo->count();
            return true;
        case CB_RESETCONTENT:
            combo->clear();
            return true;
        case CB_GETCOUNT:
            *result = combo->count();
            return true;
        case CB_GETCURSEL:
            *result = combo->currentIndex();
            return true;
        case CB_SETCURSEL:
            combo->setCurrentIndex(valid(index) ? index : -1);
            *result = valid(index) ? index : CB_ERR;
            return true;
        case CB_GETEDITSEL: {
            const QLineEdit* line = combo->lineEdit();
            int start = 0, end = 0;
            if (line != nullptr) {
                start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
                end = line->hasSelectedText() ? line->selectionEnd() : start;
            }
            if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
            if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
            *result =
                static_cast<LRESULT>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)));
            return true;
        }
        case CB_LIMITTEXT:
            // The edit of an editable box takes at most that many characters
            // (0: no limit of the program's own).
            if (QLineEdit* line = combo->lineEdit())
                line->setMaxLength(wParam == 0 ? 32767 : static_cast<int>(wParam));
            *result = 1;
            return true;
        case CB_SETEDITSEL: {
            // Low word the start, high word the end; -1 (0xFFFF) as the end
            // runs to the end of the text, -1 as the start removes the
            // selection.
            QLineEdit* line = combo->lineEdit();
            if (line == nullptr) {
                *result = CB_ERR;
                return true;
            }
            const int start = static_cast<std::int16_t>(LOWORD(lParam));
            const int end = static_cast<std::int16_t>(HIWORD(lParam));
            const int length = static_cast<int>(line->text().size());
            if (start < 0) {
                line->deselect();
            } else {
                const int from = std::min(start, length);
                const int to = end < 0 ? length : std::min(end, length);
                line->setSelection(from, std::max(0, to - from));
            }
            *result = 1;
            return true;
        }
        case CB_GETLBTEXT:
            if (!valid(index)) {
                *result = CB_ERR;
                return true;
            }
            *result = CopyOut(combo->itemText(index).toStdString(), lParam);
            return true;
        case CB_GETITEMDATA:
            *result =
                valid(index) ? static_cast<LRESULT>(combo->itemData(index).toULongLong()) : CB_ERR;
            return true;
        case CB_SETITEMDATA:
            if (!valid(index)) {
                *result = CB_ERR;
                return true;
            }
            combo->setItemData(index,
                               QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
            return true;
        default:
            return false;
    }
}

bool ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* list = As<QListWidget>(hwnd);
    if (list == nullptr) return false;
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    const auto valid = [&](int i) { return i >= 0 && i < list->count(); };
    ProgrammaticChange quiet(list);
    switch (message) {
        case LB_ADDSTRING:
            list->addItem(QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
            *result = list->count() - 1;
            MeasureListItem(hwnd, list, list->count() - 1);
            return true;
        case LB_INSERTSTRING: {
            const int at = index < 0 || index > list->count() ? list->count() : index;
            list->insertItem(at, QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
            *result = at;
            MeasureListItem(hwnd, list, at);
            return true;
        }
        case LB_GETITEMRECT: {
            if (!valid(index) || lParam == 0) {
                *result = LB_ERR;
                return true;
            }
            const QRect r =
                list->visualItemRect(list->item(index)).translated(list->viewport()->pos());
            *reinterpret_cast<RECT*>(lParam) =
                CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
            *result = 1;
            return true;
        }
        case LB_GETITEMHEIGHT: {
            if (!valid(index)) {
                *result = LB_ERR;
                return true;
            }
            const QSize hint = list->item(index)->sizeHint();
            *result = hint.isValid() ? hint.height() : list->fontMetrics().height();
            return true;
        }
        case LB_DELETESTRING:
            if (!valid(index)) {
                *result = LB_ERR;
                return true;
            }
            delete list->takeItem(index);
            *result = list->count();
            return true;
        case LB_RESETCONTENT:
            list->clear();
            return true;
        case LB_GETCOUNT:
            *result = list->count();
            return true;
        case LB_GETCURSEL:
            *result = list->currentItem() != nullptr ? list->currentRow() : LB_ERR;
            return true;
        case LB_SETCURSEL:
            list->setCurrentRow(valid(index) ? index : -1);
            if (!valid(index)) list->clearSelection();
            *result = valid(index) ? index : LB_ERR;
            return true;
        case LB_GETSEL: {
            const int i = index;
            *result = valid(i) ? (list->item(i)->isSelected() ? 1 : 0) : LB_ERR;
            return true;
        }
        case LB_SETSEL: {
            const int i = static_cast<int>(lParam);
            if (i == -1) {
                for (int k = 0; k < list->count(); ++k) list->item(k)->setSelected(wParam != 0);
            } else if (valid(i)) {
                list->item(i)->setSelected(wParam != 0);
            }
            return true;
        }
        case LB_GETTEXT:
            if (!valid(index)) {
                *result = LB_ERR;
                return true;
            }
            *result = CopyOut(list->item(index)->text().toStdString(), lParam);
            return true;
        case LB_SETTABSTOPS: {
            auto* tabs = dynamic_cast<TabStopDelegate*>(list->itemDelegate());
            const int count = static_cast<int>(wParam);
            if (tabs == nullptr || count < 0 || (count > 0 && lParam == 0)) {
                *result = 0;
                return true;
            }
            tabs->SetStops(count, reinterpret_cast<const int*>(lParam));
            list->viewport()->update();
            *result = 1;
            return true;
        }
        case LB_GETITEMDATA:
            *result =
                valid(index)
                    ? static_cast<LRESULT>(list->item(index)->data(Qt::UserRole).toULongLong())
                    : LB_ERR;
            return true;
        case LB_SETITEMDATA:
            if (!valid(index)) {
                *result = LB_ERR;
                return true;
            }
            list->item(index)->setData(
                Qt::UserRole, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
            return true;
        default:
            return false;
    }
}

bool UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    HWND__* r = WindowLayer::Live(hwnd);
    auto* spin = r != nullptr ? dynamic_cast<LayerUpDown*>(r->widget.data()) : nullptr;
    if (spin == nullptr) return false;
    switch (message) {
        case UDM_SETBUDDY:
            *result = reinterpret_cast<LRESULT>(spin->buddy);
            spin->buddy = reinterpret_cast<HWND>(wParam);
            return true;
        case UDM_GETBUDDY:
            *result = reinterpret_cast<LRESULT>(WindowLayer::Live(spin->buddy));
            return true;
        case UDM_SETRANGE32:
            spin->lower = static_cast<int>(static_cast<std::intptr_t>(wParam));
            spin->upper = static_cast<int>(lParam);
            spin->pos = spin->Clamp(spin->pos);
            return true;
        case UDM_GETRANGE32:
            if (wParam != 0) *reinterpret_cast<int*>(wParam) = spin->lower;
            if (lParam != 0) *reinterpret_cast<int*>(lParam) = spin->upper;
            return true;
        case UDM_SETPOS32:
            *result = spin->pos;
            spin->Move(static_cast<int>(lParam));
            return true;
        case UDM_GETPOS32: {
            bool error = false;
            *result = spin->Current(&error);
            if (lParam != 0) *reinterpret_cast<BOOL*>(lParam) = error ? 1 : 0;
            return true;
        }
        default:
            return false;
    }
}

bool TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* tabs = As<QTabBar>(hwnd);
    if (tabs == nullptr) return false;
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    ProgrammaticChange quiet(tabs);
    switch (message) {
        case TCM_INSERTITEM: {
            const int at = index < 0 || index > tabs->count() ? tabs->count() : index;
            *result = tabs->insertTab(at, DisplayText(reinterpret_cast<const char*>(lParam), true));
            return true;
        }
        case TCM_GETITEMCOUNT:
            *result = tabs->count();
            return true;
        case TCM_DELETEALLITEMS:
            while (tabs->count() > 0) tabs->removeTab(0);
            *result = 1;
            return true;
        case TCM_GETITEMRECT: {
            if (index < 0 || index >= tabs->count() || lParam == 0) return true;
            const QRect r = tabs->tabRect(index);
            *reinterpret_cast<RECT*>(lParam) =
                CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
            *result = 1;
            return true;
        }
        case TCM_GETCURSEL:
            *result = tabs->currentIndex();
            return true;
        case TCM_SETCURSEL:
            *result = tabs->currentIndex();
            if (index >= 0 && index < tabs->count()) tabs->setCurrentIndex(index);
            return true;
        default:
            return false;
    }
}

bool ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* bar = As<QProgressBar>(hwnd);
    if (bar == nullptr) return false;
    switch (message) {
        case PBM_SETRANGE:
            bar->setRange(LOWORD(lParam), HIWORD(lParam));
            return true;
        case PBM_SETRANGE32:
            bar->setRange(static_cast<int>(static_cast<std::intptr_t>(wParam)),
                          static_cast<int>(lParam));
            return true;
        case PBM_SETPOS:
            *result = bar->value();
            bar->setValue(static_cast<int>(static_cast<std::intptr_t>(wParam)));
            return true;
        case PBM_GETPOS:
            *result = bar->value();
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The layer's entries.

QWidget* CreateControlWidget(HWND hwnd, QWidget* parent) {
    switch (hwnd->kind) {
        case WindowKind::Button:
            return CreateButton(hwnd, parent);
        case WindowKind::Edit:
            return CreateEdit(hwnd, parent);
        case WindowKind::Static:
            return CreateStatic(hwnd, parent);
        case WindowKind::ComboBox:
            return CreateComboBox(hwnd, parent);
        case WindowKind::ListBox:
            return CreateListBox(hwnd, parent);
        case WindowKind::Progress:
            return new QProgressBar(parent);
        case WindowKind::Tab:
            return CreateTab(hwnd, parent);
        case WindowKind::Tree:
            return CreateTreeControl(hwnd, parent);
        case WindowKind::ListView:
            return CreateListControl(hwnd, parent);
        case WindowKind::Header:
            return CreateHeaderControl(hwnd, parent);
        case WindowKind::ToolTip:
            return CreateToolTipControl(hwnd, parent);
        case WindowKind::UpDown:
            return new LayerUpDown(hwnd, parent);
        case WindowKind::ScrollBar:
            return CreateScrollBarControl(hwnd, parent);
        case WindowKind::MdiClient:
            return CreateMdiClientWidget(hwnd, parent);
        case WindowKind::HotKey:
            return CreateHotKeyControl(hwnd, parent);
        case WindowKind::Custom:
        case WindowKind::Dialog:
            break;
    }
    return new QWidget(parent);
}

bool ControlDefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr) return false;
    switch (r->kind) {
        case WindowKind::Button:
            return ButtonProc(hwnd, message, wParam, lParam, result);
        case WindowKind::Edit:
            return TreeLabelEditProc(hwnd, message, wParam, lParam, result) ||
                   EditProc(hwnd, message, wParam, lParam, result);
        case WindowKind::Static:
            return StaticProc(hwnd, message, wParam, lParam, result);
        case WindowKind::ComboBox:
            return ComboProc(hwnd, message, wParam, lParam, result);
        case WindowKind::ListBox:
            return ListProc(hwnd, message, wParam, lParam, result);
        case WindowKind::Progress:
            return ProgressProc(hwnd, message, wParam, lParam, result);
        case WindowKind::Tab:
            return TabProc(hwnd, message, wParam, lParam, result);
        case WindowKind::UpDown:
            return UpDownProc(hwnd, message, wParam, lParam, result);
        case WindowKind::Tree:
            return TreeControlProc(hwnd, message, wParam, lParam, result);
        case WindowKind::ListView:
            return ListControlProc(hwnd, message, wParam, lParam, result);
        case WindowKind::Header:
            return HeaderControlProc(hwnd, message, wParam, lParam, result);
        case WindowKind::ToolTip:
            return ToolTipControlProc(hwnd, message, wParam, lParam, result);
        case WindowKind::ScrollBar:
            return ScrollBarControlProc(hwnd, message, wParam, lParam, result);
        case WindowKind::MdiClient:
            return MdiClientProc(hwnd, message, wParam, lParam, result);
        case WindowKind::HotKey:
            return HotKeyControlProc(hwnd, message, wParam, lParam, result);
        default:
            return false;
    }
}

LRESULT ControlDialogCode(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr) return 0;
    switch (r->kind) {
        case WindowKind::Button: {
            const DWORD type = ButtonType(r);
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            if (IsRadioType(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (IsCheckType(type)) return DLGC_BUTTON;
            return DLGC_BUTTON |
                   (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        }
        case WindowKind::Static:
            return DLGC_STATIC;
        case WindowKind::Edit:
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WindowKind::ComboBox:
        case WindowKind::ListBox:
            return DLGC_WANTCHARS | DLGC_WANTARROWS;
        default:
            return 0;
    }
}

void ControlStyleChanged(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->widget == nullptr) return;
    if (auto* push = qobject_cast<QPushButton*>(r->widget.data())) {
        push->setDefault(ButtonType(r) == BS_DEFPUSHBUTTON);
        push->setFocusPolicy((r->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        push->update();
    }
    if (auto* line = qobject_cast<QLineEdit*>(r->widget.data()))
        line->setReadOnly((r->style & ES_READONLY) != 0);
}

std::string ControlText(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->widget == nullptr) return {};
    QWidget* w = r->widget;
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text().toStdString();
    if (auto* text = qobject_cast<QPlainTextEdit*>(w)) return text->toPlainText().toStdString();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText().toStdString();
    // Labels, buttons and group boxes keep the text as it was given (with
    // its ampersands), which is what a window's text is.
    return r->text;
}

void SetControlText(HWND hwnd, const std::string& text) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->widget == nullptr) return;
    r->text = text;
    QWidget* w = r->widget;
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        if (line->text().toStdString() != text) line->setText(QString::fromStdString(text));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setPlainText(QString::fromStdString(text));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable()) combo->setEditText(QString::fromStdString(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(DisplayText(text, true));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(DisplayText(text, false));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        if ((r->style & 0x3) == SS_ICON) {
            // An icon static shows the system icon its text names.
            label->setPixmap(SystemIconPixmap(text));
        } else {
            label->setText(DisplayText(text, false));
        }
    }
}

// ---------------------------------------------------------------------------
// Control objects.

void CButton::DrawItem(DRAWITEMSTRUCT*) {}

bool CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    return true;
}

void CEdit::SetSel(int start, int end, bool) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(start)), end);
}

void CEdit::GetSel(int& start, int& end) const {
    DWORD s = 0, e = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}

void CEdit::ReplaceSel(const std::string& text) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return;
    if (auto* line = qobject_cast<QLineEdit*>(r->widget.data()))
        line->insert(QString::fromStdString(text));
    if (auto* plain = qobject_cast<QPlainTextEdit*>(r->widget.data()))
        plain->insertPlainText(QString::fromStdString(text));
}

bool CComboBox::SetItemPicture(int index, const CImageList& list, int image) {
    auto* combo = As<QComboBox>(m_hWnd);
    const CSurface* picture = list.GetImage(image);
    if (combo == nullptr || picture == nullptr || index < 0 || index >= combo->count()) return false;
    QImage pixels = SurfaceImage(*picture).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            if (list.IsMasked(image, x, y)) line[x] = 0;
    }
    combo->setIconSize(pixels.size());
    combo->setItemIcon(index, QIcon(QPixmap::fromImage(pixels)));
    return true;
}

std::string CComboBox::GetLBText(int index) const {
    const LRESULT length = SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string CListBox::GetText(int index) const {
    const LRESULT length = SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

HICON LoadIcon(unsigned resourceId) {
    // The module's icons, as the toolkit's standard pictures that stand for
    // them.
    static const IconHandle icons[] = {{kHelpIconResource, QStyle::SP_DialogHelpButton}};
    for (const IconHandle& icon : icons)
        if (icon.resourceId == resourceId) return &icon;
    return nullptr;
}

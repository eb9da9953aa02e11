#pragma once
// Internal to the window layer: the toolkit side of a report list's column
// header (header_ctrl.h says what it does). The list owns it as its view's
// header; the header window "SysHeader32" the list makes borrows it as its
// widget, so the header lives as long as the list's view does.

#include <QHeaderView>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/header_ctrl.h"
#include "platform/win/window_record.h"

class LayerHeader final : public QHeaderView {
  public:
    struct Item {
        std::string text;
        int format = HDF_LEFT | HDF_STRING;
        LPARAM param = 0;
    };

    // What the header asks of the list it belongs to.
    class Owner {
      public:
        virtual ~Owner() = default;
        // The user clicked the item (not on a divider).
        virtual void ColumnClicked(int column) = 0;
        virtual bool ColumnsClickable() const = 0;
        // An item's text, format, data word or width changed.
        virtual void ColumnChanged(int column) = 0;
        // The header window is being destroyed.
        virtual void HeaderWindowGone() = 0;
    };

    LayerHeader(Owner* owner, QWidget* parent);
    ~LayerHeader() override;

    HWND Handle() const { return m_hwnd; }
    void SetHandle(HWND hwnd);
    // The object that speaks for the header window when no CHeaderCtrl is
    // attached to it (null before the window is made).
    CHeaderCtrl* Wrapper() const { return m_wrapper.get(); }

    int Count() const { return static_cast<int>(m_items.size()); }
    const Item& ItemAt(int i) const { return m_items[static_cast<std::size_t>(i)]; }
    // The list's columns, changed by the list (within its model's column
    // insertion and removal).
    void InsertItem(int at, Item item) { m_items.insert(m_items.begin() + at, std::move(item)); }
    void RemoveItem(int at) { m_items.erase(m_items.begin() + at); }
    Item& MutableItem(int i) { return m_items[static_cast<std::size_t>(i)]; }

    // The height the header was given by HDM_LAYOUT; -1 for its natural
    // height.
    void SetLayoutHeight(int height);
    int NaturalHeight() const { return QHeaderView::sizeHint().height(); }
    QSize sizeHint() const override;

    // Header client coordinates (the widget's).
    QRect ItemRect(int i) const;
    int HitTest(HDHITTESTINFO* info) const;

    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Sets an item as HDM_SETITEM does, with HDN_ITEMCHANGING / CHANGED
    // when `notify`; false when the index is wrong or the parent refused.
    bool SetItem(int i, const HDITEM& in, bool notify);

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    // Mouse input arrives as the header window's messages (Handle).
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void mouseMoveEvent(QMouseEvent*) override {}

  private:
    struct Press {
        bool active = false;
        bool right = false;
        bool tracking = false;  // dragging a divider
        int item = -1;
        int startWidth = 0;
        int startX = 0;
    };

    LRESULT Notify(NMHDR* header) const;
    LRESULT NotifyItem(UINT code, int item, HDITEM* changed) const;
    void MouseDown(bool right, CPoint point);
    void MouseMove(CPoint point);
    void MouseUp(bool right, CPoint point);
    void ResizeByUser(int width);
    bool OwnerDrawn(int i) const { return (ItemAt(i).format & HDF_OWNERDRAW) != 0; }
    void DrawOwnerItem(QPainter* painter, int logicalIndex) const;

    Owner* m_owner;
    HWND m_hwnd = nullptr;
    std::unique_ptr<CHeaderCtrl> m_wrapper;
    std::vector<Item> m_items;
    int m_layoutHeight = -1;
    Press m_press;
};

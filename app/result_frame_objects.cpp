/*
 * Answers automation calls on table and time-table windows. The functions at the end find the view
 * inside a frame; the column and row collections they hand out refer to that view by window handle
 * and do not own it. The view is looked up again on use, so an object that outlives its window
 * answers with an error or S_FALSE. Column changes pass through TableApplyOptions, and new row
 * settings through Refill, which checks them before the view is touched. Column and row objects
 * store a position and no data, so they reflect the table at the time of the call.
 */
#include "app/result_frame_objects.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/child_frame.h"
#include "app/window_automation.h"
#include "automation/automation_errors.h"
#include "automation/base_collection.h"
#include "automation/document_objects.h"
#include "automation/results/result_object.h"
#include "automation/results/window_quantity_ids.h"
#include "automation/value_objects.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/list_ctrl.h"
#include "post/contour.h"
#include "post/contour_table.h"
#include "post/show_doc.h"
#include "post/views/field_view.h"
#include "post/views/table_view.h"
#include "post/views/time_table_view.h"

namespace {

using ShowSpace::TableView;

constexpr std::uint32_t kIdsTableQuantityId = 10025;
// Shared by the early check in SetCount and the TooFewPoints refusal in Refill, so both report the
// same message.
constexpr std::uint32_t kIdsTableTooFewRows = 35412;

// A table view observed through its window: alive while its handle still
// names it.
class TableViewRef {
  public:
    TableViewRef() = default;
    // The handle is taken once, here: a view whose window does not exist yet gives a reference
    // that stays dead, even after the window is created.
    explicit TableViewRef(TableView* view)
        : m_view(view), m_hwnd(view != nullptr ? view->m_hWnd : nullptr) {}
    // Windows can reuse a handle after its window is destroyed, so IsWindow alone proves little;
    // the permanent map must also give back the very object stored here. Until then the pointer is
    // merely compared. Call this again after anything that may close the window instead of keeping
    // the result.
    TableView* Get() const {
        return m_hwnd != nullptr && CWnd::IsWindow(m_hwnd) &&
                       CWnd::FromHandlePermanent(m_hwnd) == static_cast<CWnd*>(m_view)
                   ? m_view
                   : nullptr;
    }

  private:
    TableView* m_view = nullptr;
    HWND m_hwnd = nullptr;
};

// Depends on the active view: a frame showing another kind of view gives null, just as a null
// frame does.
TableView* TableViewOfFrame(CFrameWindow* frame) {
    return frame != nullptr ? dynamic_cast<TableView*>(frame->GetActiveViewWindow()) : nullptr;
}

// The kind goes into both quantity id lookups, in get_QuantityId and in CodeOfId, which must take
// it from the same place or their ids would no longer match. Without a document it is 0.
int TableProblemKind(TableView& view) {
    ShowSpace::ShowDoc* doc = view.GetShowDoc();
    return doc != nullptr ? doc->GetProblemKind() : 0;
}

// The frame's Window object queried for `Itf`; S_FALSE when it has none.
template <class Itf>
HRESULT FrameObjectAs(CFrameWnd* frame, Itf** out) {
    auto* child = dynamic_cast<CChildFrame*>(frame);
    FrameAutomationLink* link = child != nullptr ? AutomationLinkOf(*child) : nullptr;
    Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
    // `out` is not written on this path, so callers clear it before the call.
    if (window == nullptr) return S_FALSE;
    return SUCCEEDED(window->QueryInterface(Itf::kIid, reinterpret_cast<void**>(out))) ? S_OK
                                                                                       : S_FALSE;
}

// The mask holds one bit per column code, and the range test keeps the shift within its 32 bits:
// mask 0x25 shows codes 0, 2 and 5, while code 40 counts as hidden.
bool TableColumnShown(const TableView& view, int code) {
    return code >= 0 && code < 32 && (view.GetColumnMask() & (1u << code)) != 0;
}

// The display position of the index-th shown column (from 1); -1 for none.
int TableShownPosition(const TableView& view, std::int32_t index) {
    if (index <= 0) return -1;
    // Walks the display order, not the codes, and skips hidden columns. With order 3, 0, 5, 1 and
    // mask 0x23 (codes 0, 1 and 5), index 1 gives position 1, index 2 gives position 2, and index
    // 4 runs off the end and gives -1.
    const ShowSpace::ColumnReorder& order = view.GetColumnOrder();
    std::int32_t count = 0;
    for (int p = 0; p < order.Count(); ++p)
        if (TableColumnShown(view, order.Map(p)) && ++count == index) return p;
    return -1;
}

// Counts up to and including the position, which makes it the reverse of TableShownPosition for a
// shown column: in the example there, position 2 gives 2. A position past the end counts the whole
// order, which get_Count uses for the total.
std::int32_t TableShownCount(const TableView& view, int upToPosition) {
    const ShowSpace::ColumnReorder& order = view.GetColumnOrder();
    std::int32_t count = 0;
    for (int p = 0; p < order.Count() && p <= upToPosition; ++p)
        if (TableColumnShown(view, order.Map(p))) ++count;
    return count;
}

// The table applies a changed option word or column mask: titles anew
// when the title bits changed, widths always, then a redraw.
void TableApplyOptions(TableView& view, std::uint32_t flags, std::uint32_t mask) {
    ShowSpace::RowSettings settings = view.GetRowSettings();
    // Compared before the new word is stored, otherwise both sides would be equal. Bits 1, 2 and 4
    // are the names, symbols and units flags: going from 0x01 to 0x03 changes the titles, going
    // from 0x01 to 0x09 does not.
    const bool retitle = ((settings.flags ^ flags) & 0x07u) != 0;
    settings.flags = flags;
    view.SetRowSettings(settings);
    view.SetColumnMask(mask);
    // The titles come first, so that the width fit that follows works on the new text.
    if (retitle) view.RetitleColumns();
    view.FitColumnWidths();
    view.Invalidate(true);
    view.UpdateWindow();
}

// ---------------------------------------------------------------------------
// TableColumn.

class CoTableColumn : public DispatchImpl<CoTableColumn, Corvane::TableColumn>,
                      public SupportErrorInfoImpl<Corvane::TableColumn> {
  public:
    // Left pure here and supplied by ComObject, which is why objects are made as
    // ComObject<CoTableColumn> and not of this class. The other object classes below follow the
    // same pattern.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::TableColumn, ISupportErrorInfo>(this, iid);
    }
    // `position` is a display position from 0 that counts hidden columns too. The column code is
    // not kept, so after a reorder this object describes whichever column then stands there.
    void Set(TableView* view, int position) {
        m_view = TableViewRef(view);
        m_position = position;
    }

    // A closed view gives S_FALSE with a null parent here, where the number properties below
    // report an error.
    HRESULT get_Parent(Corvane::TableWindow** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        TableView* view = m_view.Get();
        if (view == nullptr) return S_FALSE;
        return FrameObjectAs(view->GetParentFrame(), value);
    }
    HRESULT get_QuantityId(std::int32_t* value) override {
        return Read(value, [&](TableView& view) -> HRESULT {
            // Codes 0 to 4 do not depend on the problem kind and map to ids 1000 to 1004; higher
            // codes are the problem's own quantities, counted from 5. Code 3 gives 1003, code 7
            // looks up local code 2. CodeOfId in CoColumns does the reverse, so the two must
            // change together.
            const int code = view.GetColumnOrder().Map(m_position);
            *value = code <= 4
                         ? 1000 + code
                         : Automation::WindowQuantityIdOfCode(TableProblemKind(view), code - 5);
            return S_OK;
        });
    }
    // Counts shown columns from 1, so hiding a column to the left lowers it; Position below counts
    // hidden columns as well and stays the same.
    HRESULT get_Index(std::int32_t* value) override {
        return Read(value, [&](TableView& view) -> HRESULT {
            *value = TableShownCount(view, m_position);
            return S_OK;
        });
    }
    HRESULT get_Position(std::int32_t* value) override {
        return Read(value, [&](TableView&) -> HRESULT {
            *value = m_position + 1;
            return S_OK;
        });
    }

  private:
    // Zeroes the result before the view is looked up, so a call on a closed table leaves 0 and not
    // the caller's old value.
    template <class F>
    HRESULT Read(std::int32_t* value, F&& body) {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        TableView* view = m_view.Get();
        if (view == nullptr)
            return Automation::ReportErrorId(Corvane::TableColumn::kIid,
                                             Automation::kIdsDocumentClosed);
        return Automation::Guarded(Corvane::TableColumn::kIid, [&] { return body(*view); });
    }

    TableViewRef m_view;
    int m_position = 0;
};

using CoTableColumnObject = ComObject<CoTableColumn>;

// `held` keeps a reference while the object is filled in and queried. QueryInterface gives the
// caller a reference of its own, so on success the object outlives this function, and on failure
// it goes away with `held`.
HRESULT NewTableColumn(TableView* view, int position, Corvane::TableColumn** out) {
    CoTableColumnObject* object = nullptr;
    if (FAILED(CoTableColumnObject::CreateInstance(&object))) return S_FALSE;
    ComPtr<CoTableColumn> held(object);
    held->Set(view, position);
    return SUCCEEDED(
               held->QueryInterface(Corvane::TableColumn::kIid, reinterpret_cast<void**>(out)))
               ? S_OK
               : S_FALSE;
}

// The shown columns one after another.
class TableColumnIterator : public Automation::ICVIteratorT<CoTableColumnObject> {
  public:
    explicit TableColumnIterator(TableViewRef view) : m_view(view) {}
    bool HasCurrent() const override {
        TableView* view = m_view.Get();
        // m_yielded is how many columns have been handed out, so the next one has that number plus
        // 1. It is resolved afresh at each step, and hiding a column between steps shifts what
        // follows.
        return view != nullptr && TableShownPosition(*view, m_yielded + 1) >= 0;
    }
    CoTableColumnObject* Next() override {
        TableView* view = m_view.Get();
        const int position = view != nullptr ? TableShownPosition(*view, m_yielded + 1) : -1;
        if (position < 0) return nullptr;
        ++m_yielded;
        // The new object goes to the caller; the iterator keeps no pointer to it.
        auto* column = new CoTableColumnObject();
        column->Set(view, position);
        return column;
    }
    void Reset() override { m_yielded = 0; }

  private:
    TableViewRef m_view;
    std::int32_t m_yielded = 0;
};

// ---------------------------------------------------------------------------
// Columns.

class CoColumns : public Automation::BaseCollection<CoColumns, Corvane::Columns,
                                                    CoTableColumnObject, Corvane::TableColumn>,
                  public SupportErrorInfoImpl<Corvane::Columns> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Columns, ISupportErrorInfo>(this, iid);
    }
    void Set(TableView* view) { m_view = TableViewRef(view); }

    // The iterator gets a copy of the view reference, so it does not depend on this collection and
    // notices a closed window by itself.
    Automation::ICVIteratorT<CoTableColumnObject>* CreateIterator() {
        return new TableColumnIterator(m_view);
    }
    std::string NameOf(CoTableColumnObject&) { return {}; }

    HRESULT get__NewEnum(IUnknown** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        // Tested here because the iterator treats a missing view as its end: a closed table would
        // otherwise look like one without columns.
        if (m_view.Get() == nullptr) return Gone();
        return NewEnum(value);
    }
    HRESULT Item(std::int32_t index, std::int32_t quantityId,
                 Corvane::TableColumn** value) override {
        return On(value, [&](TableView& view) -> HRESULT {
            // An index of 0 or more wins and quantityId is then ignored; 0 itself finds nothing,
            // since columns count from 1. A negative index hands over to quantityId, and -1 for
            // both counts as giving neither.
            if (index >= 0) {
                const int position = TableShownPosition(view, index);
                return position < 0 ? S_FALSE : NewTableColumn(&view, position, value);
            }
            if (index == -1 && quantityId == -1)
                return Automation::ReportErrorId(Iid(), Automation::kIdsIndexEmpty);
            int code = 0;
            if (const HRESULT hr = CodeOfId(view, quantityId, &code); hr != S_OK) return hr;
            // A known but hidden quantity is S_FALSE, unlike an unknown id, for which CodeOfId
            // reports an error.
            if (!TableColumnShown(view, code)) return S_FALSE;
            const int position = view.GetColumnOrder().IndexOf(code);
            return position < 0 ? S_FALSE : NewTableColumn(&view, position, value);
        });
    }
    HRESULT get_Count(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        return On([&](TableView& view) -> HRESULT {
            *value = TableShownCount(view, view.GetColumnOrder().Count());
            return S_OK;
        });
    }
    HRESULT Add(std::int32_t quantityId, Corvane::TableColumn** value) override {
        return On(value, [&](TableView& view) -> HRESULT {
            int code = 0;
            if (const HRESULT hr = CodeOfId(view, quantityId, &code); hr != S_OK) return hr;
            // The position comes from the full order, hidden columns included, so a column has one
            // before it is shown.
            const int position = view.GetColumnOrder().IndexOf(code);
            if (position < 0 || code >= 32) return S_OK;
            // A column already shown skips the refit and redraw, and the call still returns an
            // object for it, so adding twice makes no second column.
            if (!TableColumnShown(view, code))
                TableApplyOptions(view, view.GetRowSettings().flags,
                                  view.GetColumnMask() | (1u << code));
            return NewTableColumn(&view, position, value);
        });
    }
    HRESULT Remove(Corvane::TableColumn* column) override {
        return On([&](TableView& view) -> HRESULT {
            if (column == nullptr) return S_FALSE;
            std::int32_t index = 0;
            // The argument is known by its interface alone, so its Index is asked for and turned
            // back into a display position and then a code.
            if (FAILED(column->get_Index(&index))) return S_FALSE;
            const int position = TableShownPosition(view, index);
            if (position < 0) return S_OK;
            const int code = view.GetColumnOrder().Map(position);
            // Hiding clears the mask bit and leaves the order as it is; Add sets the same bit
            // again.
            TableApplyOptions(view, view.GetRowSettings().flags,
                              view.GetColumnMask() & ~(1u << code));
            return S_OK;
        });
    }
    HRESULT get_Parent(Corvane::TableWindow** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return On([&](TableView& view) { return FrameObjectAs(view.GetParentFrame(), value); });
    }
    HRESULT get_ShowSymbols(VARIANT_BOOL* value) override { return GetFlag(0x02, value); }
    HRESULT put_ShowSymbols(VARIANT_BOOL value) override { return PutFlag(0x02, value != 0); }
    HRESULT get_ShowNames(VARIANT_BOOL* value) override { return GetFlag(0x01, value); }
    HRESULT put_ShowNames(VARIANT_BOOL value) override { return PutFlag(0x01, value != 0); }
    HRESULT get_ShowUnits(VARIANT_BOOL* value) override { return GetFlag(0x04, value); }
    HRESULT put_ShowUnits(VARIANT_BOOL value) override { return PutFlag(0x04, value != 0); }
    // Bit 0x08 is outside the title bits tested in TableApplyOptions, so this refits the widths
    // without writing new titles. It takes a number, and a value other than 0 turns it on.
    HRESULT put_FitToHeader(std::int32_t value) override { return PutFlag(0x08, value != 0); }

  private:
    static const IID& Iid() { return Corvane::Columns::kIid; }
    static HRESULT Gone() {
        return Automation::ReportErrorId(Iid(), Automation::kIdsDocumentClosed);
    }
    template <class F>
    HRESULT On(F&& body) {
        TableView* view = m_view.Get();
        if (view == nullptr) return Gone();
        return Automation::Guarded(Iid(), [&] { return body(*view); });
    }
    // For members that return an object: clears the pointer, then runs the plain overload. Members
    // that return a number or a flag clear their value themselves.
    template <class T, class F>
    HRESULT On(T** value, F&& body) {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return On(std::forward<F>(body));
    }
    // The column code of a quantity id: 10025 for an id above 1004 or
    // negative (compared as unsigned).
    static HRESULT CodeOfId(TableView& view, std::int32_t id, int* code) {
        if (static_cast<std::uint32_t>(id) > 1004u)
            return Automation::ReportErrorId(Iid(), kIdsTableQuantityId);
        // Ids 1000 to 1004 are the fixed columns: 1003 gives code 3 whatever the problem kind.
        if (id >= 1000) {
            *code = id - 1000;
            return S_OK;
        }
        // Ids below 1000 depend on the problem kind, and their local codes are placed behind the
        // five fixed columns: local code 2 becomes column code 7.
        const int local = Automation::WindowCodeOfQuantityId(TableProblemKind(view), id);
        if (local < 0) return Automation::ReportErrorId(Iid(), kIdsTableQuantityId);
        *code = local + 5;
        return S_OK;
    }
    HRESULT GetFlag(std::uint32_t bit, VARIANT_BOOL* value) {
        if (value == nullptr) return E_POINTER;
        *value = VARIANT_FALSE;
        return On([&](TableView& view) -> HRESULT {
            *value = (view.GetRowSettings().flags & bit) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }
    HRESULT PutFlag(std::uint32_t bit, bool on) {
        return On([&](TableView& view) -> HRESULT {
            // Starts from the view's current word, so the other flags survive; the column mask is
            // passed on unchanged.
            const std::uint32_t flags = view.GetRowSettings().flags;
            TableApplyOptions(view, on ? (flags | bit) : (flags & ~bit), view.GetColumnMask());
            return S_OK;
        });
    }

    TableViewRef m_view;
};

// ---------------------------------------------------------------------------
// TableRow.

class CoTableRow : public DispatchImpl<CoTableRow, Corvane::TableRow>,
                   public SupportErrorInfoImpl<Corvane::TableRow> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::TableRow, ISupportErrorInfo>(this, iid);
    }
    // The row is known by its index from 0 and not by its content: once rows are inserted or
    // removed above it, this object speaks for the row that then has the index.
    void Set(TableView* view, int index) {
        m_view = TableViewRef(view);
        m_index = index;
    }

    HRESULT get_Parent(Corvane::TableWindow** value) override {
        return On(value,
                  [&](TableView& view) { return FrameObjectAs(view.GetParentFrame(), value); });
    }
    HRESULT get_Selected(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = VARIANT_FALSE;
        return OnRow([&](TableView& view) -> HRESULT {
            *value = view.List().GetItemState(m_index, LVIS_SELECTED) != 0 ? VARIANT_TRUE
                                                                           : VARIANT_FALSE;
            return S_OK;
        });
    }
    HRESULT put_Selected(VARIANT_BOOL value) override {
        return OnRow([&](TableView& view) -> HRESULT {
            // The third argument limits the change to the selected bit, so the item's focus and
            // other states stay.
            view.List().SetItemState(m_index, value != 0 ? LVIS_SELECTED : 0u, LVIS_SELECTED);
            return S_OK;
        });
    }
    HRESULT get_Distance(double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0.0;
        // Entry 2 of a row's values is its distance along the contour, the same one FirstRowBeyond
        // compares; entries 0 and 1 are the coordinates.
        return OnRow([&](TableView& view) -> HRESULT {
            *value = view.RowValues(m_index)[2];
            return S_OK;
        });
    }
    HRESULT get_Coordinates(Corvane::Point** value) override {
        return OnRow(value, [&](TableView& view) -> HRESULT {
            // Reads the coordinates from the row's value list, where get_Point below takes them
            // from the stored field point.
            const std::vector<float>& values = view.RowValues(m_index);
            return SUCCEEDED(Automation::NewPointObject(values[0], values[1], value)) ? S_OK
                                                                                      : S_FALSE;
        });
    }
    HRESULT get_Point(Corvane::Point** value) override {
        return OnRow(value, [&](TableView& view) -> HRESULT {
            const ShowSpace::FieldPoint& p = view.GetRow(m_index).point;
            return SUCCEEDED(Automation::NewPointObject(p.x, p.y, value)) ? S_OK : S_FALSE;
        });
    }
    HRESULT get_FieldPoint(Corvane::FieldPoint** value) override {
        return OnRow(value, [&](TableView& view) -> HRESULT {
            ShowSpace::ShowDoc* doc = view.GetShowDoc();
            if (doc == nullptr) return S_FALSE;
            const ShowSpace::FieldPoint& p = view.GetRow(m_index).point;
            ComPtr<Corvane::Point> at;
            // The field values are asked of the document's result object for these coordinates,
            // not copied from the row. Both the point and the result object are needed, so failing
            // to get either gives S_FALSE with `value` still null.
            if (FAILED(Automation::NewPointObject(p.x, p.y, at.Receive()))) return S_FALSE;
            ComPtr<Corvane::IResult> result;
            if (Automation::GetDocumentObject(*doc, result.Receive()) != S_OK || !result)
                return S_FALSE;
            return result->GetLocalValues(at.Get(), value);
        });
    }

  private:
    static const IID& Iid() { return Corvane::TableRow::kIid; }
    template <class F>
    HRESULT OnRow(F&& body) {
        TableView* view = m_view.Get();
        if (view == nullptr)
            return Automation::ReportErrorId(Iid(), Automation::kIdsDocumentClosed);
        // Tested on each call because rows can disappear while a client holds the object. A
        // missing row is S_FALSE, a closed window an error.
        if (m_index < 0 || m_index >= view->GetRowCount()) return S_FALSE;
        return Automation::Guarded(Iid(), [&] { return body(*view); });
    }
    template <class T, class F>
    HRESULT OnRow(T** value, F&& body) {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return OnRow(std::forward<F>(body));
    }
    // Used for the parent, which does not depend on the row: there is no index check, and a closed
    // view answers S_FALSE instead of an error.
    template <class T, class F>
    HRESULT On(T** value, F&& body) {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        TableView* view = m_view.Get();
        if (view == nullptr) return S_FALSE;
        return Automation::Guarded(Iid(), [&] { return body(*view); });
    }

    TableViewRef m_view;
    int m_index = 0;
};

using CoTableRowObject = ComObject<CoTableRow>;

// `index` counts from 0 and is not checked here; OnRow checks it whenever the object is used for
// row data.
HRESULT NewTableRow(TableView* view, int index, Corvane::TableRow** out) {
    CoTableRowObject* object = nullptr;
    if (FAILED(CoTableRowObject::CreateInstance(&object))) return S_FALSE;
    ComPtr<CoTableRow> held(object);
    held->Set(view, index);
    return SUCCEEDED(held->QueryInterface(Corvane::TableRow::kIid, reinterpret_cast<void**>(out)))
               ? S_OK
               : S_FALSE;
}

// Steps by index and asks for the row count anew each time, so deleting rows during an enumeration
// ends it earlier, and rows added at the end are still reached.
class TableRowIterator : public Automation::ICVIteratorT<CoTableRowObject> {
  public:
    explicit TableRowIterator(TableViewRef view) : m_view(view) {}
    bool HasCurrent() const override {
        TableView* view = m_view.Get();
        return view != nullptr && m_next < view->GetRowCount();
    }
    CoTableRowObject* Next() override {
        if (!HasCurrent()) return nullptr;
        auto* row = new CoTableRowObject();
        row->Set(m_view.Get(), m_next++);
        return row;
    }
    void Reset() override { m_next = 0; }

  private:
    TableViewRef m_view;
    int m_next = 0;
};

// ---------------------------------------------------------------------------
// Rows.

// A bound of Rows.Select or TimeTableWindow.Select: a distance or time
// (true with `value`) or a 0-based index (false with `index`; `fallback`
// when it does not convert).
bool SelectBound(const VARIANT& bound, double* value, std::uint32_t* index,
                 std::uint32_t fallback) {
    // VariantCopyInd follows by-reference variants, as scripts often pass them, so the type tests
    // below see the value itself.
    Variant copy;
    if (FAILED(VariantCopyInd(&copy, &bound))) {
        *index = fallback;
        return false;
    }
    // The type decides the meaning, not the number: 3.0 is a distance or time of 3, while an
    // integer 3 is index 3.
    if (copy.vt == VT_R4 || copy.vt == VT_R8) {
        *value = copy.vt == VT_R4 ? static_cast<double>(copy.fltVal) : copy.dblVal;
        return true;
    }
    // An omitted argument, which arrives as VT_ERROR, and a negative integer both fail to convert
    // to unsigned and give the fallback: 0 for a lower bound, the row count for an upper one.
    Variant number;
    *index = SUCCEEDED(VariantChangeType(&number, &copy, 0, VT_UI4)) ? number.ulVal : fallback;
    return false;
}

// Unlike columns, which are shown or hidden, rows are made and deleted: SetStep and SetCount
// replace the whole set through Refill, AddAt inserts one, and DeleteSelected removes what is
// selected in the list.
class CoRows
    : public Automation::BaseCollection<CoRows, Corvane::Rows, CoTableRowObject, Corvane::TableRow>,
      public SupportErrorInfoImpl<Corvane::Rows> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Rows, ISupportErrorInfo>(this, iid);
    }
    void Set(TableView* view) { m_view = TableViewRef(view); }

    Automation::ICVIteratorT<CoTableRowObject>* CreateIterator() {
        return new TableRowIterator(m_view);
    }
    std::string NameOf(CoTableRowObject&) { return {}; }

    HRESULT get__NewEnum(IUnknown** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (m_view.Get() == nullptr) return Gone();
        return NewEnum(value);
    }
    HRESULT Item(VARIANT index, Corvane::TableRow** value) override {
        return On(value, [&](TableView& view) -> HRESULT {
            Variant copy;
            if (const HRESULT hr = VariantCopyInd(&copy, &index); FAILED(hr)) return hr;
            // Empty has to be caught before the conversion, which would turn it into 0 and have it
            // reported as out of range.
            if (copy.vt == VT_EMPTY || copy.vt == VT_ERROR)
                return Automation::ReportErrorId(Iid(), Automation::kIdsIndexEmpty);
            // Text is turned away before the conversion below, which would otherwise read "3" as
            // row 3.
            if (copy.vt == VT_BSTR) return S_FALSE;  // rows have no names
            Variant number;
            if (FAILED(VariantChangeType(&number, &copy, 0, VT_I4)))
                return Automation::ReportErrorId(Iid(), Automation::kIdsIndexEmpty);
            // Clients count from 1 and the list from 0: with 5 rows, 1 to 5 are accepted and 5
            // becomes index 4. Outside that range the message is reported, yet the call itself
            // returns S_FALSE with a null row.
            if (number.lVal < 1 || number.lVal > view.GetRowCount()) {
                Automation::ReportErrorId(Iid(), Automation::kIdsIndexOutOfRange);
                return S_FALSE;
            }
            return NewTableRow(&view, number.lVal - 1, value);
        });
    }
    HRESULT get_Count(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        return On([&](TableView& view) -> HRESULT {
            *value = view.GetRowCount();
            return S_OK;
        });
    }
    // Does not look at the view, so it answers 0 even after the window has closed.
    HRESULT get_Reserved(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        return S_OK;
    }
    HRESULT SetStep(double step, VARIANT_BOOL atEnds) override {
        return On([&](TableView& view) -> HRESULT {
            // NaN would get past `step <= 0.0`, so finiteness is tested as well.
            if (!std::isfinite(step) || step <= 0.0)
                return Automation::ReportErrorId(Iid(), ShowSpace::kIdsBadRowStep);
            // A copy is changed: the view keeps its old settings until Refill has accepted the new
            // ones.
            ShowSpace::RowSettings settings = view.GetRowSettings();
            settings.flags |= ShowSpace::TableFlag::kStepMode;
            settings.flags = atEnds != 0 ? (settings.flags | ShowSpace::TableFlag::kSnapStep)
                                         : (settings.flags & ~ShowSpace::TableFlag::kSnapStep);
            settings.step = step;
            return Refill(view, settings);
        });
    }
    HRESULT SetCount(std::int32_t count, VARIANT_BOOL atEnds) override {
        return On([&](TableView& view) -> HRESULT {
            if (count < 2) return Automation::ReportErrorId(Iid(), kIdsTableTooFewRows);
            ShowSpace::RowSettings settings = view.GetRowSettings();
            // kStepMode separates the two ways of placing rows: SetStep sets it and this clears
            // it. The step stored earlier stays in the settings.
            settings.flags &= ~ShowSpace::TableFlag::kStepMode;
            settings.flags = atEnds != 0 ? (settings.flags | ShowSpace::TableFlag::kSnapStep)
                                         : (settings.flags & ~ShowSpace::TableFlag::kSnapStep);
            settings.count = count;
            return Refill(view, settings);
        });
    }
    HRESULT Add(std::int32_t distance, Corvane::TableRow** value) override {
        // The interface passes a whole number here; AddAt takes fractional distances.
        return AddAt(static_cast<double>(distance), value);
    }
    HRESULT Select(VARIANT from, VARIANT to) override {
        return On([&](TableView& view) -> HRESULT {
            const int rows = view.GetRowCount();
            const ShowSpace::FieldView* owner = view.GetOwner();
            const double tolerance = owner != nullptr ? owner->GetPickTolerance() : 0.0;
            double d = 0.0;
            std::uint32_t index = 0;
            int first = 0;
            // The lower distance is reduced and the upper one raised by the tolerance, so rows at
            // the limits are included despite rounding. With rows at 0, 1, 2, 3 and 4 and a
            // tolerance of 0.1, the bounds 1.0 and 3.0 give first 1 and end 4, which selects rows
            // 1 to 3.
            if (SelectBound(from, &d, &index, 0)) {
                first = FirstRowBeyond(view, d - tolerance);
                if (first < 0) return S_FALSE;
            } else {
                first = static_cast<int>(std::min<std::uint32_t>(index, rows));
            }
            int end = rows;
            if (SelectBound(to, &d, &index, static_cast<std::uint32_t>(rows))) {
                end = FirstRowBeyond(view, d + tolerance);
                if (end < 0) return S_FALSE;
            } else {
                // `end` is one past the last selected row: integer bounds 1 and 3 select rows 1
                // and 2. An index past the table is cut to the row count.
                end = static_cast<int>(std::min<std::uint32_t>(index, rows));
            }
            // Rows outside the range are written too, so the range replaces the earlier selection
            // instead of adding to it.
            for (int i = 0; i < rows; ++i)
                view.List().SetItemState(i, i >= first && i < end ? LVIS_SELECTED : 0u,
                                         LVIS_SELECTED);
            return S_OK;
        });
    }
    HRESULT DeleteSelected(std::int32_t* deleted) override {
        if (deleted != nullptr) *deleted = 0;
        return On([&](TableView& view) -> HRESULT {
            // Counted before the deletion, because afterwards the selected rows are gone. With
            // nothing selected the clear command is not run.
            const std::int32_t count = static_cast<std::int32_t>(view.SelectedRows().size());
            if (deleted != nullptr) *deleted = count;
            if (count > 0) view.OnEditClear();
            return S_OK;
        });
    }
    // `value` may be null here, so it does not go through the clearing overload of On, which would
    // refuse that with E_POINTER.
    HRESULT AddAt(double distance, Corvane::TableRow** value) override {
        if (value != nullptr) *value = nullptr;
        return On([&](TableView& view) -> HRESULT {
            if (!std::isfinite(distance))
                return Automation::ReportErrorId(Iid(), Automation::kIdsNotFinite);
            const ShowSpace::CContour* contour = view.GetContour();
            ShowSpace::IResultFamily* family = view.GetFamily();
            ShowSpace::TableNode probe;
            // A place without a value answers S_FALSE here, where the
            // user's insert dialog would show a message.
            if (contour == nullptr || family == nullptr ||
                !ShowSpace::EvaluateAtDistance(*family, *contour, distance, probe))
                return S_FALSE;
            if (!view.InsertRowAt(distance)) return S_FALSE;
            // InsertRowAt tells success but not the place, so the new row is taken to be the first
            // selected one; this relies on the insertion leaving that row selected.
            const std::vector<int> selected = view.SelectedRows();
            if (selected.empty() || value == nullptr) return S_FALSE;
            return NewTableRow(&view, selected.front(), value);
        });
    }

  private:
    static const IID& Iid() { return Corvane::Rows::kIid; }
    static HRESULT Gone() {
        return Automation::ReportErrorId(Iid(), Automation::kIdsDocumentClosed);
    }
    template <class F>
    HRESULT On(F&& body) {
        TableView* view = m_view.Get();
        if (view == nullptr) return Gone();
        return Automation::Guarded(Iid(), [&] { return body(*view); });
    }
    template <class T, class F>
    HRESULT On(T** value, F&& body) {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return On(std::forward<F>(body));
    }
    // Strictly greater, scanning from the top, so the hit is a proper boundary as long as the rows
    // are in order of distance. -1 means that no row lies beyond.
    static int FirstRowBeyond(TableView& view, double distance) {
        for (int i = 0; i < view.GetRowCount(); ++i)
            if (view.RowValues(i)[2] > distance) return i;
        return -1;
    }
    // Checks the settings as the table's fill would, then refills: a
    // refusal is an error and the rows stay as they were.
    static HRESULT Refill(TableView& view, const ShowSpace::RowSettings& settings) {
        const ShowSpace::CContour* contour = view.GetContour();
        if (contour == nullptr) return S_FALSE;
        switch (ShowSpace::CheckRowSettings(settings, *contour)) {
            case ShowSpace::RowRefusal::None:
                break;
            case ShowSpace::RowRefusal::TooFewPoints:
                return Automation::ReportErrorId(Iid(), kIdsTableTooFewRows);
            case ShowSpace::RowRefusal::BadStep:
                return Automation::ReportErrorId(Iid(), ShowSpace::kIdsBadRowStep);
            case ShowSpace::RowRefusal::TooManyRows:
                return Automation::ReportErrorId(Iid(), ShowSpace::kIdsTooManyRows);
        }
        // Refill is given no settings, so they must be in the view before it runs; the reverse
        // order would rebuild the rows from the old ones.
        view.SetRowSettings(settings);
        view.Refill();
        view.Invalidate(true);
        return S_OK;
    }

    TableViewRef m_view;
};

// T is the object class and I, deduced from `out`, the interface handed to the client. A frame
// without a table view gives S_FALSE and a null collection. `held` plays the same part as in
// NewTableColumn.
template <class T, class I>
HRESULT NewTableCollection(TableView* view, I** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (view == nullptr) return S_FALSE;
    ComObject<T>* object = nullptr;
    if (FAILED(ComObject<T>::CreateInstance(&object))) return S_FALSE;
    ComPtr<T> held(object);
    held->Set(view);
    return SUCCEEDED(held->QueryInterface(I::kIid, reinterpret_cast<void**>(out))) ? S_OK : S_FALSE;
}

// Goes by the type of the frame, where TableViewOfFrame goes by the active view.
ShowSpace::TimeTableView* TimeTableViewOfFrame(CFrameWindow* frame) {
    auto* table = dynamic_cast<ShowSpace::CTimeTableFrame*>(frame);
    return table != nullptr ? table->GetTableView() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The frames' members.

HRESULT TableFrameContour(CFrameWindow* frame, Corvane::Contour** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    TableView* view = TableViewOfFrame(frame);
    // The contour is taken from the field view that owns the table. Without a table or an owner,
    // null is passed on and FieldViewContourObject decides the answer.
    return FieldViewContourObject(view != nullptr ? view->GetOwner() : nullptr, out);
}

HRESULT TableFrameCopy(CFrameWindow* frame) {
    TableView* view = TableViewOfFrame(frame);
    if (view == nullptr) return E_NOTIMPL;
    // Sent and not posted, so the command has been handled when this function returns.
    view->SendMessage(WM_COMMAND, ShowSpace::TableCommand::kCopy);
    return S_OK;
}

HRESULT TableFrameColumns(CFrameWindow* frame, Corvane::Columns** out) {
    return NewTableCollection<CoColumns>(TableViewOfFrame(frame), out);
}

HRESULT TableFrameRows(CFrameWindow* frame, Corvane::Rows** out) {
    return NewTableCollection<CoRows>(TableViewOfFrame(frame), out);
}

HRESULT TimeTableFrameGetPoint(CFrameWindow* frame, Corvane::Point** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ShowSpace::TimeTableView* view = TimeTableViewOfFrame(frame);
    if (view == nullptr) return S_FALSE;
    Automation::NewPointObject(view->GetPointX(), view->GetPointY(), out);
    return S_OK;
}

HRESULT TimeTableFramePutPoint(CFrameWindow* frame, Corvane::Point* point) {
    ShowSpace::TimeTableView* view = TimeTableViewOfFrame(frame);
    ComPtr<Corvane::Point> given = ComPtr<Corvane::Point>(point).As<Corvane::Point>();
    // A missing table or point is not treated as an error: the call succeeds and changes nothing.
    if (view == nullptr || !given) return S_OK;
    double x = 0.0, y = 0.0;
    Automation::GetPointCoordinates(given.Get(), &x, &y);
    // Narrowed before the probe, so the place tested is exactly the one given to AddPoint.
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    ShowSpace::ShowDoc* doc = view->GetShowDoc();
    // Outside the solved region the table stays as it was; the view would
    // say so in a message, which a client does not get.
    ShowSpace::CTimePoint probe;
    if (doc == nullptr || !probe.Locate(*doc, fx, fy)) return S_OK;
    view->AddPoint(fx, fy);
    return S_OK;
}

HRESULT TimeTableFrameCopy(CFrameWindow* frame) {
    ShowSpace::TimeTableView* view = TimeTableViewOfFrame(frame);
    if (view == nullptr) return E_NOTIMPL;
    view->CopySelection();
    return S_OK;
}

HRESULT TimeTableFrameSelect(CFrameWindow* frame, const VARIANT& from, const VARIANT& to) {
    ShowSpace::TimeTableView* view = TimeTableViewOfFrame(frame);
    ShowSpace::ShowDoc* doc = view != nullptr ? view->GetShowDoc() : nullptr;
    // A null view gives a null `doc`, so this test covers both and the view can be used below.
    if (doc == nullptr || doc->GetResult() == nullptr) return S_FALSE;
    // The rows are the time layers in order, each with its time as the
    // table stores it (single precision).
    std::vector<float> times;
    for (const ShowSpace::TimeLayer& layer : doc->GetResult()->GetLayers())
        times.push_back(layer.time);
    // The row count and the layer count come from different places; taking the smaller keeps the
    // lookups in `times` within bounds.
    const int rows = std::min(view->GetRowCount(), static_cast<int>(times.size()));
    // The comparison is strict and, unlike Rows.Select, has no tolerance: with times 0, 0.5, 1 and
    // 1.5, bounds of 0.5 and 1.0 give first 2 and end 3, so row 2 alone is selected.
    const auto firstAfter = [&](double t) {
        for (int i = 0; i < rows; ++i)
            if (static_cast<double>(times[static_cast<std::size_t>(i)]) > t) return i;
        return -1;
    };
    double t = 0.0;
    std::uint32_t index = 0;
    int first = 0;
    if (SelectBound(from, &t, &index, 0)) {
        first = firstAfter(t);
        if (first < 0) return S_FALSE;
    } else {
        first = static_cast<int>(std::min<std::uint32_t>(index, rows));
    }
    int end = rows;
    if (SelectBound(to, &t, &index, static_cast<std::uint32_t>(rows))) {
        end = firstAfter(t);
        if (end < 0) return S_FALSE;
    } else {
        end = static_cast<int>(std::min<std::uint32_t>(index, rows));
    }
    // The wrapper borrows the view's handle for the item calls. The handle is cleared again below,
    // before the wrapper is destroyed, so that its end does not affect the view's window.
    CListCtrl list;
    list.m_hWnd = view->m_hWnd;
    // Runs over the view's own row count, so rows beyond the known layers are deselected as well.
    for (int i = 0; i < view->GetRowCount(); ++i)
        list.SetItemState(i, i >= first && i < end ? LVIS_SELECTED : 0u, LVIS_SELECTED);
    list.m_hWnd = nullptr;
    return S_OK;
}

/*
 * Runs the three modal dialogs that change the contour table: its columns, its row spacing and a
 * single inserted row. Each dialog copies the table's settings into its own members, checks typed
 * numbers as they change and records a refusal in m_validation. The Run functions read those
 * members after OK, write them to the table and have it redraw, rebuild or insert. Count and step
 * in the rows dialog are tied together: typing one recomputes the other, and m_stepMode records
 * which of them leads.
 */
#include "post/views/table_dialogs.h"

#include <cmath>

#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "post/contour.h"
#include "post/contour_ranges.h"
#include "post/result_family.h"
#include "post/show_doc.h"
#include "post/views/table_view.h"

namespace ShowSpace {

namespace {

constexpr unsigned kIdsInsertInfo = 35409;
constexpr unsigned kIdsRowsInfo = 35410;
constexpr unsigned kIdsLengthUnit = 800;
constexpr unsigned kIdsUnitLabel = 801;
constexpr unsigned kIdsStepNotPositive = 35411;
constexpr unsigned kIdsTooFewPoints = 35412;
constexpr unsigned kIdsNegativeDistance = 35413;
constexpr unsigned kIdsBeyondContour = 35414;

std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The number formatter can pad its text, so blanks are taken off both ends before the length goes
// into a sentence.
std::string LengthText(double length) {
    std::string text = TrimRight(NumberToFixedText(length, -12, 5));
    const std::size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? text : text.substr(start);
}

// Gives 0 when there is no contour, branch or part; the per-segment conversions then yield a step
// or count of 0 instead of failing.
double FirstPartLength(const CContour* contour) {
    if (contour == nullptr || contour->GetFirstBranch() == nullptr ||
        contour->GetFirstBranch()->first == nullptr)
        return 0.0;
    return contour->GetFirstBranch()->first->Length();
}

}  // namespace

std::string FormatAxisText(const std::string& text, const TableView& table) {
    const ShowDoc* doc = table.GetShowDoc();
    return doc != nullptr ? SubstituteAxisNamesCopy(text, *doc) : text;
}

// ---------------------------------------------------------------------------
// ColumnsDialog

ColumnsDialog::ColumnsDialog(TableView& table, CWnd* parent)
    : CCVDialog(kTemplateId, parent), m_table(table) {
    // The mask starts as the table's own, so bits of columns that the list does not offer come
    // back unchanged on OK.
    m_mask = table.GetColumnMask();
}

bool ColumnsDialog::OnInitDialog() {
    // The members are filled before the base call so that the first data exchange shows them.
    const std::uint32_t flags = m_table.GetRowSettings().flags;
    m_name = (flags & TableFlag::kTitleName) ? 1 : 0;
    m_symbol = (flags & TableFlag::kTitleSymbol) ? 1 : 0;
    m_unit = (flags & TableFlag::kTitleUnit) ? 1 : 0;
    m_fit = (flags & TableFlag::kFitToHeader) ? 1 : 0;
    m_list.SubclassDlgItem(kListId, this);
    const bool result = CCVDialog::OnInitDialog();
    const IResultFamily* family = m_table.GetFamily();
    const ColumnReorder& order = m_table.GetColumnOrder();
    const std::uint32_t offered = m_table.DefaultColumnMask();
    for (int p = 0; p < order.Count(); ++p) {
        const int id = order.Map(p);
        // The mask has 32 bits, so a shift by an id outside 0 to 31 would be undefined. Columns
        // that are not offered for this contour get no line.
        if (id < 0 || id >= 32 || (offered & (1u << id)) == 0) continue;
        std::string text;
        // Ids 0 to 4 are coordinates with names from the resources; from 5 on they are the
        // family's quantities, so id 7 is quantity 2.
        if (id < 5) {
            text = GetTextLine(LoadResString(kIdsCoordinateNames), id) + " " +
                   FormatAxisText(GetTextLine(LoadResString(kIdsCoordinateSymbols), id), m_table);
        } else if (family != nullptr) {
            text = family->QuantityName(id - 5) + " " + family->QuantitySymbol(id - 5);
        }
        StripFormatting(text);
        const int line = m_list.AddString(text);
        // Skipped columns make the line number differ from the column position, so each line
        // carries its id for OnOK to read back.
        m_list.SetItemData(line, static_cast<std::uintptr_t>(id));
        m_list.SetCheck(line, (m_mask & (1u << id)) ? 1 : 0);
    }
    return result;
}

void ColumnsDialog::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    DDX_Check(dx, kNameId, m_name);
    DDX_Check(dx, kSymbolId, m_symbol);
    DDX_Check(dx, kUnitId, m_unit);
    DDX_Radio(dx, kFitId, m_fit);
}

bool ColumnsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // A nonzero lParam means that the message comes from a control and not from a menu or
    // accelerator.
    if (lParam != 0 && HIWORD(wParam) == BN_CLICKED && (id == kCheckAllId || id == kCheckNoneId)) {
        for (int i = 0; i < m_list.GetCount(); ++i) m_list.SetCheck(i, id == kCheckAllId ? 1 : 0);
        m_list.Invalidate(true);
        return true;
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

void ColumnsDialog::OnOK() {
    // The check marks are read before the base call ends the dialog, while the list still has its
    // window. Only the bits of listed columns are set or cleared.
    for (int i = 0; i < m_list.GetCount(); ++i) {
        const auto id = static_cast<int>(m_list.GetItemData(i));
        if (id < 0 || id >= 32) continue;
        if (m_list.GetCheck(i) == 1)
            m_mask |= 1u << id;
        else
            m_mask &= ~(1u << id);
    }
    CCVDialog::OnOK();
}

bool RunColumnsDialog(TableView& table) {
    ColumnsDialog dialog(table, &table);
    if (dialog.DoModal() != IDOK) return false;
    RowSettings settings = table.GetRowSettings();
    const std::uint32_t before = settings.flags;
    // The four options are rebuilt from zero, while all higher bits, taken from the table's
    // current settings, pass through unchanged.
    settings.flags &= ~std::uint32_t{0x0F};
    if (dialog.m_name == 1) settings.flags |= TableFlag::kTitleName;
    if (dialog.m_symbol == 1) settings.flags |= TableFlag::kTitleSymbol;
    if (dialog.m_unit == 1) settings.flags |= TableFlag::kTitleUnit;
    if (dialog.m_fit == 1) settings.flags |= TableFlag::kFitToHeader;
    table.SetRowSettings(settings);
    table.SetColumnMask(dialog.m_mask);
    // Titles are rewritten only if one of the low three bits differs. Going from 0x05 to 0x0D
    // changes just 0x08, and 0x08 & 0x07 is 0, so the titles stay.
    if ((before ^ settings.flags) & 0x07) table.RetitleColumns();
    // Columns are hidden by giving them width 0, so a new mask shows only after the widths are
    // fitted again.
    table.FitColumnWidths();
    table.Invalidate(true);
    return true;
}

// ---------------------------------------------------------------------------
// RowsDialog

RowsDialog::RowsDialog(TableView& table, CWnd* parent)
    : CCVDialog(kTemplateId, parent), m_table(table), m_countEdit(&m_count), m_stepEdit(&m_step) {}

// Over the whole contour both ends are points, so N points leave N - 1 gaps: length 10 and count 5
// give 2.5. Per segment the count is the number of gaps: a first part of 10 gives 2. A count too
// small to divide by gives 0.
double RowsDialog::StepFromCount(double count) const {
    const double n = std::trunc(count);
    if (m_spacing == 1) return n > 0 ? m_firstPart / n : 0.0;
    return n > 1 ? m_length / (n - 1) : 0.0;
}

double RowsDialog::CountFromStep(double step) const {
    // Written as a negated comparison so that a NaN is refused along with zero and negative steps.
    if (!(step > 0.0)) return 0.0;
    // A typed step is held as a float: a step that divides the length in
    // decimals divides it here too.
    constexpr double kFloatSlack = 1.0 + 1e-6;
    // For length 1 and a typed 0.1, the float is slightly above 0.1 and the quotient is about
    // 9.9999999. Truncation alone would give 9; with the slack it gives 10, and the whole-contour
    // case adds the starting point to make 11.
    if (m_spacing == 1) return std::trunc(m_firstPart / step * kFloatSlack);
    return std::trunc(m_length / step * kFloatSlack) + 1;
}

bool RowsDialog::OnInitDialog() {
    const CContour* contour = m_table.GetContour();
    m_length = contour != nullptr ? contour->TotalLength() : 0.0;
    m_firstPart = FirstPartLength(contour);
    const RowSettings& settings = m_table.GetRowSettings();
    m_count = static_cast<float>(settings.count);
    m_step = static_cast<float>(settings.step);
    m_spacing = (settings.flags & TableFlag::kPerSegment) ? 1 : 0;
    m_snap = (settings.flags & TableFlag::kSnapStep) ? 1 : 0;
    m_countEdit.SubclassDlgItem(kCountId, this);
    m_stepEdit.SubclassDlgItem(kStepId, this);
    SetDlgItemText(kInfoId, FormatResString(kIdsRowsInfo,
                                            {LengthText(m_length),
                                             FormatAxisText(LoadResString(kIdsLengthUnit), m_table),
                                             contour != nullptr ? SegmentCount(*contour) : 0}));
    SetDlgItemText(kUnitId, FormatAxisText(LoadResString(kIdsUnitLabel), m_table));
    // Keeps DoDataExchange from treating the first exchange as a change of spacing and recomputing
    // the step.
    m_loading = true;
    const bool result = CCVDialog::OnInitDialog();
    m_loading = false;
    // The value that leads is kept as stored and the other is derived from it. Focus then goes to
    // the leading edit, and the focus notification handled in OnCommand sets m_stepMode to the
    // same value.
    m_stepMode = (settings.flags & TableFlag::kStepMode) ? 1 : 0;
    if (m_stepMode == 0) {
        m_step = static_cast<float>(StepFromCount(m_count));
        m_stepEdit.UpdateText();
        GotoDlgCtrl(&m_countEdit);
    } else {
        m_count = static_cast<float>(CountFromStep(m_step));
        m_countEdit.UpdateText();
        GotoDlgCtrl(&m_stepEdit);
    }
    (void)result;
    // False tells the dialog manager that the focus has already been set, so it does not move it
    // to the first control.
    return false;
}

void RowsDialog::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    // The old spacing is kept for comparison with the one read from the radio group. On a change
    // the count stays and the step follows: with length 10, first part 4 and count 5, the step
    // goes from 2.5 to 0.8.
    const int spacing = m_spacing;
    DDX_Radio(dx, kSpacingId, m_spacing);
    DDX_Check(dx, kSnapId, m_snap);
    if (dx->m_bSaveAndValidate && !m_loading && spacing != m_spacing) {
        m_step = static_cast<float>(StepFromCount(m_count));
        m_stepEdit.UpdateText();
    }
}

// There is one validation record for the whole dialog, so a new refusal replaces the one before,
// even if that belonged to another control.
void RowsDialog::MarkInvalid(int id, unsigned message) {
    m_validation.invalid = 1;
    m_validation.invalidControl = id;
    m_validation.errorText = LoadResString(message);
    m_validation.warned = 0;
}

void RowsDialog::ClearInvalid(int id) {
    // Only the control that caused the refusal may clear it; a good count must not hide a bad
    // step.
    if (m_validation.invalidControl == id) m_validation = CCVValidationState{};
}

void RowsDialog::OnStepChanged() {
    if (m_stepEdit.IsInvalid()) return MarkInvalid(kStepId, kIdsInvalidNumber);
    if (!(m_step > 0.0f)) return MarkInvalid(kStepId, kIdsStepNotPositive);
    ClearInvalid(kStepId);
    // UpdateText changes the other edit, which can send its own change notification. Without the
    // focus test the two handlers would keep overwriting each other and the typed value would be
    // rounded.
    if (GetFocus() == &m_stepEdit) {
        m_count = static_cast<float>(CountFromStep(m_step));
        m_countEdit.UpdateText();
        m_stepMode = 1;
    }
}

void RowsDialog::OnCountChanged() {
    if (m_countEdit.IsInvalid()) return MarkInvalid(kCountId, kIdsInvalidNumber);
    // Fewer than two points are refused with either spacing, although StepFromCount could divide a
    // segment by 1.
    if (m_count < 2.0f) return MarkInvalid(kCountId, kIdsTooFewPoints);
    ClearInvalid(kCountId);
    if (GetFocus() == &m_countEdit) {
        m_step = static_cast<float>(StepFromCount(m_count));
        m_stepEdit.UpdateText();
        m_stepMode = 0;
    }
}

bool RowsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (lParam != 0) {
        if (code == EN_CHANGE && id == kStepId) {
            OnStepChanged();
            return true;
        }
        if (code == EN_CHANGE && id == kCountId) {
            OnCountChanged();
            return true;
        }
        // Which value the user worked on last: the edit or button the
        // focus moves to.
        if (code == EN_SETFOCUS && id >= kCountId && id <= kStepId) m_stepMode = id == kStepId;
        // Within this id range the snap box belongs to the step and switches to step mode, while
        // the spacing buttons switch to count mode.
        if (code == BN_SETFOCUS && id >= kSpacingId && id <= kSnapId) m_stepMode = id == kSnapId;
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

// Only too many rows is caught here. Other refusals pass through to the table, where Refill
// reports them during the rebuild.
bool RunRowsDialog(TableView& table) {
    const CContour* contour = table.GetContour();
    if (contour == nullptr) return false;
    RowsDialog dialog(table, &table);
    RowSettings settings;
    for (;;) {
        if (dialog.DoModal() != IDOK) return false;
        settings = table.GetRowSettings();
        // Starting from the table's settings and clearing just these three flags keeps the title
        // and width options.
        settings.flags &= ~(TableFlag::kStepMode | TableFlag::kPerSegment | TableFlag::kSnapStep);
        if (dialog.m_stepMode) settings.flags |= TableFlag::kStepMode;
        if (dialog.m_spacing == 1) settings.flags |= TableFlag::kPerSegment;
        if (dialog.m_snap == 1) settings.flags |= TableFlag::kSnapStep;
        settings.step = dialog.m_step;
        // The cap comes before the conversion because a float beyond the range of int has no
        // defined result; 2e9 still fits below 2147483647.
        settings.count = static_cast<int>(std::trunc(std::min(dialog.m_count, 2e9f)));
        // More rows than a table holds: said, and the dialog comes back
        // with what was typed.
        if (CheckRowSettings(settings, *contour) != RowRefusal::TooManyRows) break;
        ShowMessageBox(LoadResString(kIdsTooManyRows), MB_OK | MB_ICONEXCLAMATION);
    }
    // The settings must be stored first, since Rebuild fills the rows from them.
    table.SetRowSettings(settings);
    table.Rebuild();
    return true;
}

// ---------------------------------------------------------------------------
// RowInsertDialog

RowInsertDialog::RowInsertDialog(TableView& table, CWnd* parent)
    : CCVDialog(kTemplateId, parent), m_table(table), m_edit(&m_distance) {
    m_distance = static_cast<float>(table.GetLastInsertedDistance());
}

bool RowInsertDialog::OnInitDialog() {
    const CContour* contour = m_table.GetContour();
    m_length = contour != nullptr ? contour->TotalLength() : 0.0;
    m_edit.SubclassDlgItem(kDistanceId, this);
    SetDlgItemText(
        kInfoId,
        FormatResString(kIdsInsertInfo, {LengthText(m_length),
                                         FormatAxisText(LoadResString(kIdsLengthUnit), m_table)}));
    SetDlgItemText(kUnitId, FormatAxisText(LoadResString(kIdsUnitLabel), m_table));
    return CCVDialog::OnInitDialog();
}

void RowInsertDialog::OnDistanceChanged() {
    const auto mark = [this](unsigned message) {
        m_validation.invalid = 1;
        m_validation.invalidControl = kDistanceId;
        m_validation.errorText = LoadResString(message);
        m_validation.warned = 0;
    };
    if (m_edit.IsInvalid()) return mark(kIdsInvalidNumber);
    // Zero is accepted, so a row can be inserted at the very start of the contour.
    if (m_distance < 0.0f) return mark(kIdsNegativeDistance);
    // The contour's end is typed as the float it shows.
    if (m_distance > static_cast<float>(m_length) * (1.0f + 1e-6f)) return mark(kIdsBeyondContour);
    if (m_validation.invalidControl == kDistanceId) m_validation = CCVValidationState{};
}

bool RowInsertDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (lParam != 0 && HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) == kDistanceId) {
        OnDistanceChanged();
        return true;
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

bool RunInsertRowDialog(TableView& table) {
    RowInsertDialog dialog(table, &table);
    if (dialog.DoModal() != IDOK) return false;
    // A typed end point can lie just above the real length: 0.1 as a float is about 0.1000000015.
    // The minimum brings it back onto the contour. Without a contour the distance is 0 and
    // InsertRowAt refuses.
    return table.InsertRowAt(
        std::min<double>(dialog.m_distance,
                         table.GetContour() != nullptr ? table.GetContour()->TotalLength() : 0.0));
}

}  // namespace ShowSpace

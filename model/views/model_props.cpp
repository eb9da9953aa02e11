/*
 * Shows the property sheet for the selected parts of the model and applies what the user changed
 * as one operation. EditModelProperties takes the statistics, runs the sheet and, after OK,
 * compares the pages with those same statistics, so that only differences reach the document.
 * Spacing is one setting carried from page to page as they are activated, and the last activated
 * page speaks for them all; the label belongs to each page alone. Typed spacings are checked at
 * each edit, and an error stays in the page's validation state until it is corrected or dropped.
 */
#include "model/views/model_props.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/math_constants.h"
#include "base/numeric.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/selection.h"
#include "model/undo.h"
#include "model/views/model_dialog_text.h"
#include "model/views/model_extent.h"
#include "platform/resources.h"
#include "platform/win/dialog.h"
#include "platform/win/property_sheet.h"
#include "ui/number_edits.h"

namespace ModelSpace {

using namespace ModelOnlySpace;

namespace {

// The one label source of the process. As a function-local static it is built at the first call,
// so other static initialisers may set it without depending on initialisation order. It starts as
// an empty function, which FillLabelBox tests before calling.
ProblemLabelSource& LabelSource() {
    static ProblemLabelSource source;
    return source;
}

std::string NoLabelEntry() { return LoadResString(kIdsNoLabelEntry); }

// The name is a fixed-size array that may be full without a terminating zero, so the length is
// bounded by the array instead of being left to a plain C string conversion.
std::string LabelName(const maLabel& label) {
    return std::string(label.name, strnlen(label.name, sizeof label.name));
}

// Text of nothing but white space gives an empty string; past that test a last non-blank character
// must exist, so the length cannot underflow. For "  5 " both first and last are 2, which gives
// length 1 and "5".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A spacing (display units) as the spacing box shows it.
std::string SpacingText(double value) {
    return TidyNumberText(FormatSignificant(value, -14, 6), 3);
}

// The statistics' common spacing in display units (negative codes kept).
double CommonSpacingDisplay(const ModelStatistics& s, const ModelCoordinates& c) {
    // Only positive values are lengths and get divided: with a unit factor of 0.001, a stored
    // 0.005 becomes 5. Zero and negative values are codes, and scaling would turn them into other
    // numbers.
    return s.commonSpacing > 0.0 ? s.commonSpacing / LengthUnitFactor(c.lengthUnit)
                                 : s.commonSpacing;
}

// Works on its own copy, so a page can ask for Cartesian or polar output without changing the
// document's setting.
ModelCoordinates WithPolar(ModelCoordinates c, bool polar) {
    c.polar = polar;
    return c;
}

// Accepts an edge only when it is not a mesh edge, has both ends and starts at a vertex that is
// not the mesher's. Pieces of a divided edge that begin at a mesh vertex are thus passed over. The
// null tests must come before the start vertex's flag is read.
bool IsLiveEdgeRecord(const maEdge& e) {
    return !e.HasFlag(FlagMesh) && e.Start() != nullptr && e.End() != nullptr &&
           !e.Start()->HasFlag(FlagMesh);
}

// Disables the control as well as hiding it, so that the keyboard cannot reach something
// invisible. An id that the dialog does not have is ignored.
void HideControl(CWnd& dialog, int id) {
    if (CWnd* w = dialog.GetDlgItem(id)) {
        w->ShowWindow(SW_HIDE);
        w->EnableWindow(false);
    }
}

std::string Count(long long n) { return std::to_string(n); }

}  // namespace

// Replaces the source for all sheets; a list already filled keeps its entries, since the source is
// asked only while a label box is being filled. An empty function turns it off.
void SetProblemLabelSource(ProblemLabelSource source) { LabelSource() = std::move(source); }

const ProblemLabelSource& GetProblemLabelSource() { return LabelSource(); }

// ---------------------------------------------------------------------------
// CLabelControl

void CLabelControl::SetText(const std::string& text) {
    // The text is remembered even before the window exists. The window is written only when its
    // text differs, which spares an edit in progress a needless reset.
    m_text = text;
    if (m_hWnd != nullptr && GetWindowText() != text) SetWindowText(text);
}

bool CLabelControl::HasEntry(const std::string& text) const {
    for (int i = 0, n = GetCount(); i < n; ++i) {
        if (GetLBText(i) == text) return true;
    }
    return false;
}

// Looks for an exact match and, unlike a bare SetCurSel, also brings the remembered text into
// line. When nothing matches, both selection and text stay as they were, so the caller can fall
// back to SetText.
bool CLabelControl::SelectEntry(const std::string& text) {
    for (int i = 0, n = GetCount(); i < n; ++i) {
        if (GetLBText(i) != text) continue;
        SetCurSel(i);
        m_text = text;
        return true;
    }
    return false;
}

bool CLabelControl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_COMMAND) return CComboBox::OnChildNotify(message, wParam, lParam, result);
    switch (HIWORD(wParam)) {
        case CBN_SELCHANGE:
            // When this notification arrives the edit field still holds the old text, so the new
            // one is read from the list entry.
            if (const int sel = GetCurSel(); sel >= 0) m_text = GetLBText(sel);
            break;
        case CBN_EDITCHANGE: {
            const std::string text = GetWindowText();
            if (text.size() > kMaxChars) {
                // The key that went beyond the limit is refused.
                SetWindowText(m_text);
            } else {
                m_text = text;
            }
            break;
        }
        default:
            break;
    }
    // Both notifications are only observed here: answering false lets the page handle them as
    // well.
    return false;
}

// ---------------------------------------------------------------------------
// CSpacingControl

bool CSpacingControl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
        const int sel = GetCurSel();
        float value = 0.0f;
        // Reads the number at the start of the chosen entry. An entry that does not parse leaves
        // the previous value in place. The value is in display units, as the entries are.
        if (sel >= 0 && std::sscanf(GetLBText(sel).c_str(), "%f", &value) == 1) m_value = value;
        return false;
    }
    return CComboBox::OnChildNotify(message, wParam, lParam, result);
}

// ---------------------------------------------------------------------------
// CModelPropertyPage

CModelPropertyPage::CModelPropertyPage(CModelProps& sheet, int kind, UINT templateId)
    : CCVPropertyPage(templateId), m_sheet(sheet), m_kind(kind) {}

const ModelStatistics& CModelPropertyPage::Stats() const { return m_sheet.Statistics(); }

CModelDocImpl& CModelPropertyPage::Doc() const { return m_sheet.Document(); }

// The label the selected objects of this page's kind have in common: 0 or more is an index for
// LabelAt, -2 means that they differ, and other negative values are treated as no label.
int32_t CModelPropertyPage::CommonLabel() const {
    switch (m_kind) {
        case kAreaPage:
            return Stats().commonBlockLabel;
        case kEdgePage:
            return Stats().commonEdgeLabel;
        case kNodePage:
            return Stats().commonVertexLabel;
        default:
            return -3;
    }
}

bool CModelPropertyPage::OnInitDialog() {
    const ModelCoordinates& c = Doc().coordinates;
    // Axis names before the formatted controls are made, so that Greek
    // names are drawn as such.
    SubstituteAxisCaptions(*this, c.first, false, c.lengthUnit);
    // The radio choice is 0 for automatic and 1 for an own value; with anything else the selection
    // is mixed and CollectChanges leaves the spacing alone. It is set before the base class
    // initialises the dialog, while the boxes are filled afterwards because DoDataExchange has to
    // attach them first.
    if (HasCommonPart()) m_choice = Stats().commonUserSpacing;
    const bool result = CCVPropertyPage::OnInitDialog();
    if (HasCommonPart()) {
        FillLabelBox();
        FillSpacingBox();
        SetSpacingValue(CommonSpacingDisplay(Stats(), c));
        SetDlgItemText(kSpacingUnitId, UnitInParentheses(c));
        UpdateSpacingControls();
    }
    ShowContents();
    // Set last: CollectChanges reads the label only from pages that got this far. A page whose tab
    // was never opened has no label text to compare.
    m_initialised = true;
    return result;
}

// Collects the document's names first, then those of the label source, each name once. The "no
// label" entry is inserted at index 0 only afterwards, so it stands ahead of the names. The box
// then shows the common label.
void CModelPropertyPage::FillLabelBox() {
    m_label.ResetContent();
    const auto add = [this](const std::string& name) {
        if (!name.empty() && !m_label.HasEntry(name)) m_label.AddString(name);
    };
    // The iterator may be null when there is nothing to list. Names are cut at the size of a
    // label's name field, as they need not be zero-terminated within it.
    if (auto names = Doc().CreateLabelIterator(m_kind)) {
        while (names->HasCurrent()) {
            const char* name = names->Next();
            if (name != nullptr) add(std::string(name, strnlen(name, kLabelNameSize)));
        }
    }
    if (const ProblemLabelSource& source = GetProblemLabelSource()) {
        for (const std::string& name : source(Doc(), m_kind)) add(name);
    }
    const std::string none = NoLabelEntry();
    m_label.InsertString(0, none);
    const int32_t common = CommonLabel();
    // Differing labels leave the box empty, which ResolveLabelChange later reads as "keep them".
    // This must stay distinct from the "no label" entry, which asks for the labels to be removed.
    if (common == -2) {
        m_label.SetCurSel(-1);
        m_label.SetText("");
    } else if (common < 0) {
        m_label.SelectEntry(none);
    } else if (const maLabel* label = Doc().LabelAt(common)) {
        const std::string name = LabelName(*label);
        // A label missing from the list is still shown, as typed text without a selected entry.
        if (!m_label.SelectEntry(name)) m_label.SetText(name);
    }
}

void CModelPropertyPage::FillSpacingBox() {
    m_spacing.ResetContent();
    const double f = LengthUnitFactor(Doc().coordinates.lengthUnit);
    for (const maNode& v : Doc().nodes) {
        if (!v.HasFlag(FlagUserSpacing)) continue;
        // Duplicates are judged by the displayed text, not by the stored number, so two spacings
        // that differ only beyond the shown digits make one entry.
        const std::string text = SpacingText(v.spacing / f);
        bool present = false;
        for (int i = 0, n = m_spacing.GetCount(); i < n && !present; ++i)
            present = m_spacing.GetLBText(i) == text;
        if (!present) m_spacing.AddString(text);
    }
    // No entry is chosen yet (the list would otherwise show its first).
    m_spacing.SetCurSel(-1);
}

// Keeps the value as given, codes included, but shows text only for a positive one. A negative
// code thus leaves the box blank and can still be compared in CollectChanges.
void CModelPropertyPage::SetSpacingValue(double value) {
    m_spacing.SetValue(static_cast<float>(value));
    if (m_spacing.m_hWnd != nullptr) m_spacing.SetWindowText(value > 0 ? SpacingText(value) : "");
}

// Brings the spacing box into line with the radio choice. An own value makes it editable, rewrites
// it from the stored number and gives it the focus; any other choice disables it.
void CModelPropertyPage::UpdateSpacingControls() {
    if (!HasCommonPart() || m_spacing.m_hWnd == nullptr) return;
    if (m_choice == 1) {
        m_spacing.EnableWindow(true);
        SetSpacingValue(m_spacing.GetValue());
        m_spacing.SetFocus();
        return;
    }
    m_spacing.EnableWindow(false);
    const double common = CommonSpacingDisplay(Stats(), Doc().coordinates);
    // With automatic chosen, the common spacing is shown only if the selection was automatic to
    // begin with; otherwise that number is the user's old value and the box goes blank. With a
    // mixed choice it is shown whenever it is positive.
    const bool show = m_choice == 0 ? Stats().commonUserSpacing == 0 : common > 0;
    // Writes the window text alone and leaves the control's value untouched, so a number typed
    // earlier comes back when the user returns to the own-value button.
    m_spacing.SetWindowText(show && common > 0 ? SpacingText(common) : "");
}

bool CModelPropertyPage::OnSetActive() {
    const bool result = CCVPropertyPage::OnSetActive();
    m_sheet.HideApplyButton();
    if (!HasCommonPart()) {
        // The model page has nothing to type into: the focus goes to OK
        // unless it is somewhere in the sheet already.
        CWnd* focus = CWnd::GetFocus();
        while (focus != nullptr && focus != &m_sheet) focus = focus->GetParent();
        if (focus == nullptr) {
            if (CWnd* ok = m_sheet.GetDlgItem(IDOK)) ok->SetFocus();
        }
        return result;
    }
    // Takes over the shared spacing from the page used before. The list index can be copied too,
    // because each page fills its list from the same vertices in the same order. The model page
    // returns above and so never becomes the last activated one.
    CModelPropertyPage* previous = m_sheet.LastActivated();
    if (previous != nullptr && previous != this) {
        m_choice = previous->m_choice;
        m_spacingSelection = previous->m_spacingSelection;
        m_spacing.SetValue(previous->m_spacing.GetValue());
    }
    m_sheet.SetLastActivated(this);
    // The exchange may select a list entry and so change the box's text; UpdateSpacingControls
    // follows to put back the text that belongs to the value and the choice.
    UpdateData(false);
    UpdateSpacingControls();
    return result;
}

void CModelPropertyPage::DoDataExchange(CDataExchange* dx) {
    CCVPropertyPage::DoDataExchange(dx);
    if (!HasCommonPart()) return;
    // The controls are attached before any value is moved, since the selection below needs their
    // windows. On the way to the dialog a negative index is skipped, which keeps typed text that
    // matches no entry.
    DDX_Control(dx, kLabelId, m_label);
    DDX_Control(dx, kSpacingId, m_spacing);
    DDX_Radio(dx, kAutomaticId, m_choice);
    if (m_spacing.m_hWnd == nullptr) return;
    if (dx->m_bSaveAndValidate) {
        m_spacingSelection = m_spacing.GetCurSel();
    } else if (m_spacingSelection >= 0) {
        m_spacing.SetCurSel(m_spacingSelection);
    }
}

void CModelPropertyPage::OnSpacingEditChange() {
    const std::string text = Trimmed(m_spacing.GetWindowText());
    // True only if the pending error came from this box; errors of other controls must survive a
    // valid spacing.
    const bool mine = m_validation.invalid != 0 && m_validation.invalidControl == kSpacingId;
    if (text.empty()) {
        // An empty box is no error: the value becomes -1, which SetSpacingValue shows as blank
        // again.
        m_spacing.SetValue(-1.0f);
        if (mine) m_validation = CCVValidationState{};
        return;
    }
    double value = 0.0;
    char extra = 0;
    // The extra %c catches anything after the number: "5" reads one item and passes, "5 mm" reads
    // two and is refused. Infinity and NaN can be parsed, hence the separate finiteness test.
    const int read = std::sscanf(text.c_str(), "%lf %c", &value, &extra);
    unsigned error = 0;
    if (read != 1 || !std::isfinite(value)) {
        error = kIdsInvalidNumber;
    } else if (value < 0.0) {
        error = kIdsSpacingNegative;
    }
    if (error != 0) {
        // The error is only recorded here, so that the user can go on typing. The control's value
        // stays at the last valid number.
        m_validation.invalid = 1;
        m_validation.invalidControl = kSpacingId;
        m_validation.errorText = LoadResString(error);
        m_validation.warned = 0;
        return;
    }
    m_spacing.SetValue(static_cast<float>(value));
    if (mine) m_validation = CCVValidationState{};
}

// An own spacing of 0 means automatic. The switch waits until the focus leaves, because during
// typing a 0 may be the start of "0.5". An entry with a pending error is left alone.
void CModelPropertyPage::OnSpacingKillFocus() {
    if (m_validation.invalid != 0 && m_validation.invalidControl == kSpacingId) return;
    if (m_choice != 1 || m_spacing.GetValue() != 0.0f) return;
    m_choice = 0;
    UpdateData(false);
    UpdateSpacingControls();
}

// Clicking a radio button discards a faulty spacing entry instead of complaining about it, while
// errors of other controls are reported. After a discard the box is refreshed even if the same
// button was clicked again, so the refused text gives way to the last valid value.
void CModelPropertyPage::OnSpacingRadio() {
    bool dropped = false;
    if (m_validation.invalid != 0 && m_validation.invalidControl == kSpacingId) {
        m_validation = CCVValidationState{};
        dropped = true;
    } else if (m_validation.invalid != 0) {
        ReportInvalid();
    }
    const int old = m_choice;
    UpdateData(true);
    if (m_choice != old || dropped) UpdateSpacingControls();
}

void CModelPropertyPage::OnLabelSetFocus() {
    if (m_validation.invalid != 0 && m_validation.invalidControl != kLabelId) ReportInvalid();
}

void CModelPropertyPage::OnLabelKillFocus() {
    // An emptied box turns into the "no label" entry, except when the selected objects' labels
    // differ: there empty means that they are to be left as they are.
    if (!m_label.GetText().empty() || CommonLabel() == -2) return;
    m_label.SelectEntry(NoLabelEntry());
}

bool CModelPropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // A nonzero lParam is the window of a control; menu and accelerator commands carry 0 and go
    // straight to the base class.
    if (HasCommonPart() && lParam != 0) {
        if (id == kSpacingId) {
            switch (code) {
                case CBN_EDITCHANGE:
                    OnSpacingEditChange();
                    return true;
                case CBN_SETFOCUS:
                    GetEngine().OnSetFocusRange(id);
                    return true;
                case CBN_KILLFOCUS:
                    GetEngine().OnKillFocusRange(id);
                    OnSpacingKillFocus();
                    return true;
                case CBN_SELCHANGE:
                    // The control has read the chosen entry: a valid value.
                    if (m_validation.invalidControl == kSpacingId)
                        m_validation = CCVValidationState{};
                    break;
                default:
                    break;
            }
        } else if (id == kLabelId) {
            switch (code) {
                case CBN_SETFOCUS:
                    OnLabelSetFocus();
                    return true;
                case CBN_KILLFOCUS:
                    OnLabelKillFocus();
                    return true;
                // The control has already taken over the typed text in OnChildNotify, so nothing
                // is left to do and the base class is not told.
                case CBN_EDITCHANGE:
                    return true;
                default:
                    break;
            }
        } else if ((id == kAutomaticId || id == kOwnValueId) && code == BN_CLICKED) {
            OnSpacingRadio();
            return true;
        }
    }
    return CCVPropertyPage::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// The pages

CModelPropsArea::CModelPropsArea(CModelProps& sheet, bool single)
    : CModelPropertyPage(sheet, kAreaPage,
                         single ? CModelProps::kAreaOne : CModelProps::kAreaSeveral),
      m_single(single) {}

void CModelPropsArea::ShowContents() {
    const ModelStatistics& s = Stats();
    const ModelCoordinates& c = Doc().coordinates;
    // The ids have meaning only together with the template: 1072 holds the mesh node count in the
    // template for one area and the number of areas in the one for several.
    const UINT t = GetTemplateId();
    if (m_single) {
        SetDlgItemCount(*this, t, 1072, s.selectedMeshNodes);
        ShowAreaValue(*this, t, 1044, s.selectedBlockArea, c);
        return;
    }
    SetDlgItemFormat(*this, t, 1072, {Count(s.blocks)});
    SetDlgItemFormat(*this, t, 1031, {Count(s.labelledBlocks)});
    SetDlgItemFormat(*this, t, 1080, {Count(s.meshedBlocks)});
    SetDlgItemCount(*this, t, 1083, s.meshNodes);
    ShowAreaValue(*this, t, 1073, s.blockArea, c);
    SetDlgItemFormat(*this, t, 1040, {Count(s.selectedBlocks)});
    SetDlgItemFormat(*this, t, 1033, {Count(s.selectedLabelledBlocks)});
    SetDlgItemCount(*this, t, 1179, s.selectedMeshNodes);
    ShowAreaValue(*this, t, 1045, s.selectedBlockArea, c);
}

CModelPropsEdge::CModelPropsEdge(CModelProps& sheet, bool single)
    : CModelPropertyPage(sheet, kEdgePage,
                         single ? CModelProps::kEdgeOne : CModelProps::kEdgeSeveral),
      m_single(single) {}

void CModelPropsEdge::ShowContents() {
    const ModelStatistics& s = Stats();
    const UINT t = GetTemplateId();
    if (!m_single) {
        SetDlgItemFormat(*this, t, 1030, {Count(s.edges)});
        SetDlgItemFormat(*this, t, 1031, {Count(s.labelledEdges)});
        SetDlgItemFormat(*this, t, 1035, {Count(s.selectedEdges)});
        SetDlgItemFormat(*this, t, 1033, {Count(s.selectedLabelledEdges)});
        return;
    }
    const uint16_t sel = CModelDocImpl::SelectionFlag(Sheet().Context());
    const maEdge* edge = nullptr;
    // This page variant is built only when exactly one edge is selected, so the first match is the
    // one wanted. The flag depends on the editing context and is therefore not fixed.
    for (const maEdge& e : Doc().edges) {
        if (IsLiveEdgeRecord(e) && e.HasFlag(sel)) {
            edge = &e;
            break;
        }
    }
    if (edge == nullptr) return;
    // The user-level edge, whole across the mesher's vertices.
    maEdge whole;
    edge->Init(whole);
    const maNode* start = whole.Start();
    const maNode* end = whole.End();
    if (start == nullptr || end == nullptr) return;
    // End points and centre are always shown as Cartesian, whatever the document is set to; only
    // the straight edge's direction below is polar.
    const ModelCoordinates cartesian = WithPolar(Doc().coordinates, false);
    ShowModelPoint(*this, t, 1053, 1157, start->x, start->y, cartesian);
    ShowModelPoint(*this, t, 1158, 1159, end->x, end->y, cartesian);
    if (!whole.IsArc()) {
        // The end relative to the start, shown in polar form, gives length and direction: from (1,
        // 1) to (4, 5) the difference is (3, 4), a length of 5. The template has the controls for
        // both shapes, so those of the arc are hidden.
        ShowModelPoint(*this, t, 1049, 1050, end->x - start->x, end->y - start->y,
                       WithPolar(Doc().coordinates, true));
        for (int id : {1068, 1051, 1056, 1069, 1160, 1161, 1164, 1178}) HideControl(*this, id);
        return;
    }
    ShowLength(*this, t, 1056, whole.radius, cartesian);
    ShowModelPoint(*this, t, 1160, 1161, whole.centreX, whole.centreY, cartesian);
    // The sweep is in radians and is shown in degrees: π/2 gives 90.
    SetDlgItemFormat(*this, t, 1178, {LengthText(whole.SweepAngle() / kPi * 180.0)});
    for (int id : {1067, 1047, 1049, 1048, 1050}) HideControl(*this, id);
}

CModelPropsNode::CModelPropsNode(CModelProps& sheet, bool single)
    : CModelPropertyPage(sheet, kNodePage,
                         single ? CModelProps::kNodeOne : CModelProps::kNodeSeveral),
      m_single(single) {}

void CModelPropsNode::ShowContents() {
    const ModelStatistics& s = Stats();
    const UINT t = GetTemplateId();
    if (!m_single) {
        SetDlgItemFormat(*this, t, 1030, {Count(s.vertices)});
        SetDlgItemFormat(*this, t, 1031, {Count(s.labelledVertices)});
        SetDlgItemFormat(*this, t, 1036, {Count(s.isolatedVertices)});
        SetDlgItemFormat(*this, t, 1032, {Count(s.userSpacingVertices)});
        SetDlgItemFormat(*this, t, 1035, {Count(s.selectedVertices)});
        SetDlgItemFormat(*this, t, 1033, {Count(s.selectedLabelledVertices)});
        SetDlgItemFormat(*this, t, 1040, {Count(s.selectedIsolatedVertices)});
        SetDlgItemFormat(*this, t, 1034, {Count(s.selectedUserSpacingVertices)});
        return;
    }
    const uint16_t sel = CModelDocImpl::SelectionFlag(Sheet().Context());
    for (const maNode& v : Doc().nodes) {
        // Mesh vertices are skipped even if they carry the selection flag; the page describes the
        // user's own vertex, once in Cartesian and once in polar coordinates.
        if (v.HasFlag(FlagMesh) || !v.HasFlag(sel)) continue;
        ShowModelPoint(*this, t, 1076, 1077, v.x, v.y, WithPolar(Doc().coordinates, false));
        ShowModelPoint(*this, t, 1080, 1081, v.x, v.y, WithPolar(Doc().coordinates, true));
        return;
    }
}

CModelPropsGlobal::CModelPropsGlobal(CModelProps& sheet)
    : CModelPropertyPage(sheet, kGlobalPage, CModelProps::kGlobal) {}

void CModelPropsGlobal::ShowContents() {
    const ModelStatistics& s = Stats();
    const UINT t = GetTemplateId();
    SetDlgItemFormat(*this, t, 1039, {Count(s.blocks)});
    SetDlgItemFormat(*this, t, 1038, {Count(s.labelledBlocks)});
    SetDlgItemFormat(*this, t, 1041, {Count(s.meshedBlocks)});
    SetDlgItemCount(*this, t, 1040, s.meshNodes);
    SetDlgItemFormat(*this, t, 1074, {Count(s.edges)});
    SetDlgItemFormat(*this, t, 1075, {Count(s.labelledEdges)});
    SetDlgItemFormat(*this, t, 1043, {Count(s.vertices)});
    SetDlgItemFormat(*this, t, 1044, {Count(s.labelledVertices)});
    SetDlgItemFormat(*this, t, 1046, {Count(s.userSpacingVertices)});
    SetDlgItemFormat(*this, t, 1045, {Count(s.isolatedVertices)});
    // The extent is computed from the document when the page is created, not taken from the
    // statistics. Its two opposite corners are shown as Cartesian points.
    const FloatRect extent = ComputeModelExtent(Doc(), false);
    const ModelCoordinates cartesian = WithPolar(Doc().coordinates, false);
    ShowModelPoint(*this, t, 1054, 1053, extent.x0, extent.y0, cartesian);
    ShowModelPoint(*this, t, 1055, 1052, extent.x1, extent.y1, cartesian);
}

// ---------------------------------------------------------------------------
// CModelProps

CModelProps::CModelProps(CModelDocImpl& doc, const ModelStatistics& statistics,
                         const EditContext& context, CWnd* parent)
    : CCVPropertySheet(kIdsModelPropsCaption, parent),
      m_doc(doc),
      m_statistics(statistics),
      m_context(context) {
    // A page exists only for a kind that is selected, and a count of exactly 1 picks the template
    // for a single object. The sheet owns the pages through its members; AddPage gets plain
    // pointers, so the pages must live as long as the sheet uses them.
    if (statistics.selectedBlocks > 0) {
        m_area = std::make_unique<CModelPropsArea>(*this, statistics.selectedBlocks == 1);
        AddPage(m_area.get());
    }
    if (statistics.selectedEdges > 0) {
        m_edge = std::make_unique<CModelPropsEdge>(*this, statistics.selectedEdges == 1);
        AddPage(m_edge.get());
    }
    if (statistics.selectedVertices > 0) {
        m_node = std::make_unique<CModelPropsNode>(*this, statistics.selectedVertices == 1);
        AddPage(m_node.get());
    }
    m_global = std::make_unique<CModelPropsGlobal>(*this);
    AddPage(m_global.get());
}

// Members are destroyed only after this body has run, so the page objects still exist while the
// windows are being destroyed.
CModelProps::~CModelProps() {
    // The pages go before the sheet's window does.
    if (m_hWnd != nullptr) DestroyWindow();
}

// ---------------------------------------------------------------------------
// Applying the sheet

std::optional<std::string> ResolveLabelChange(const CModelDocImpl& doc, const std::string& pageText,
                                              int32_t current) {
    const std::string none = NoLabelEntry();
    // Swaps the two special texts into one scheme: the "no label" entry becomes an empty string
    // and an empty box becomes the entry's text, standing for "mixed". For differing labels, an
    // untouched box gives none == none and no change, while choosing the entry gives "" against
    // none and returns "", which removes the labels.
    const std::string page = pageText == none ? std::string() : pageText.empty() ? none : pageText;
    std::string was;
    if (current == -2) {
        was = none;
    } else if (const maLabel* label = current >= 0 ? doc.LabelAt(current) : nullptr) {
        was = LabelName(*label);
    }
    if (page == was) return std::nullopt;
    return page == none ? std::string() : page;
}

namespace {

// What OK asks of the model.
struct PropertyChanges {
    std::optional<double> spacing;  // display units; 0 automatic
    std::optional<std::string> nodeLabel;
    std::optional<std::string> edgeLabel;
    std::optional<std::string> areaLabel;

    bool Any() const {
        return spacing.has_value() || nodeLabel.has_value() || edgeLabel.has_value() ||
               areaLabel.has_value();
    }
};

PropertyChanges CollectChanges(const CModelProps& sheet, const CModelDocImpl& doc) {
    PropertyChanges changes;
    const ModelStatistics& s = sheet.Statistics();
    if (const CModelPropertyPage* page = sheet.LastActivated()) {
        const int c = page->SpacingChoice();
        const float value = page->SpacingValue();
        // Narrowed to float just as SetSpacingValue narrowed it, so an untouched box compares
        // exactly equal and counts as no change. In double precision a value such as 0.1 would
        // differ and cause a needless operation.
        const auto common = static_cast<float>(CommonSpacingDisplay(s, doc.coordinates));
        if ((c == 0 || c == 1) && (c != s.commonUserSpacing || (c == 1 && value != common)))
            changes.spacing = c == 1 ? value : 0.0;
    }
    const auto label = [&](const CModelPropertyPage* page, int32_t current) {
        // Without the test for initialisation, the empty text of a page never opened would be
        // resolved against a common label such as "air" and come out as a request to remove it.
        return page != nullptr && page->IsInitialised()
                   ? ResolveLabelChange(doc, page->LabelText(), current)
                   : std::nullopt;
    };
    changes.nodeLabel = label(sheet.NodePage(), s.commonVertexLabel);
    changes.edgeLabel = label(sheet.EdgePage(), s.commonEdgeLabel);
    changes.areaLabel = label(sheet.AreaPage(), s.commonBlockLabel);
    return changes;
}

// Called on each way out of EditModelProperties once the sheet is done: without changes, after
// applying them, and when applying fails.
void ClearMarks(CModelDocImpl& doc) {
    doc.ClearNodeMarks();
    doc.ClearEdgeMarks();
    doc.ClearAreaMarks();
}

}  // namespace

// Answers whether an operation was carried out. Without an interactive context no sheet is shown,
// so there are no changes and the answer is false.
bool EditModelProperties(CModelDocImpl& doc, const EditContext& context, CWnd* parent) {
    ModelSelection::ForEachSelected(doc, context, true);
    ModelStatistics statistics;
    doc.GetStatistics(&statistics, context);
    PropertyChanges changes;
    if (context.interactive != 0) {
        CModelProps sheet(doc, statistics, context, parent);
        // With nothing selected the sheet has only the model page, no page is ever recorded as
        // activated, and OK changes nothing. The sheet is gone before the document is altered.
        if (sheet.DoModal() == IDOK && sheet.LastActivated() != nullptr)
            changes = CollectChanges(sheet, doc);
    }
    if (!changes.Any()) {
        ClearMarks(doc);
        return false;
    }
    // All changes lie between one BeginOperation and one EndOperation, so they form a single step.
    // If one of them throws, the operation is still closed and the marks cleared before the
    // exception goes on. The normal EndOperation stands outside the try block, so the handler
    // cannot close the operation twice.
    doc.BeginOperation(std::make_unique<SetPropertiesOperation>(), context);
    try {
        if (changes.spacing) doc.SetSelectionSpacing(*changes.spacing, context);
        if (changes.nodeLabel) doc.SetNodeLabel(changes.nodeLabel->c_str(), context);
        if (changes.edgeLabel) doc.SetEdgeLabel(changes.edgeLabel->c_str(), context);
        if (changes.areaLabel) doc.SetAreaLabel(changes.areaLabel->c_str(), context);
    } catch (...) {
        doc.EndOperation();
        ClearMarks(doc);
        throw;
    }
    doc.EndOperation();
    ClearMarks(doc);
    return true;
}

}  // namespace ModelSpace

/*
 * Edits a private copy of the plot's curve groups and hands it back after OK. Control changes
 * reach m_groups through DoDataExchange and OnCommand, while m_min and m_max stand for the limits
 * of the group named by m_loadedGroup. StoreLimits writes these two back and Load fetches them.
 * Code that changes a group's limits directly must therefore bring m_min and m_max up to date
 * before the next UpdateData(false), or the exchange overwrites the new limits with the old edit
 * values.
 */
#include "post/views/xy_plot_dialog.h"

#include <algorithm>

#include "platform/resources.h"
#include "post/result_family.h"
#include "post/show_doc.h"

namespace ShowSpace {

// Kinds outside 0 to 8 fall back to 1054, the template of kind 0, which also serves a plot without
// a document.
UINT XYPlotDialog::TemplateFor(int problemKind) {
    static const UINT kTemplates[9] = {1054, 1057, 1056, 1056, 1058, 1053, 1055, 1057, 1055};
    return problemKind >= 0 && problemKind < 9 ? kTemplates[problemKind] : 1054;
}

XYPlotDialog::XYPlotDialog(XYPlotView& plot, CWnd* parent)
    : CCVDialog(TemplateFor(plot.GetShowDoc() != nullptr ? plot.GetShowDoc()->GetProblemKind() : 0),
                parent),
      m_plot(plot),
      m_minEdit(&m_min),
      m_maxEdit(&m_max) {
    m_group = plot.GetCurrentGroup();
    m_markers = (plot.GetOptions() & XYOption::kMarkers) ? 1 : 0;
    m_grid = (plot.GetOptions() & XYOption::kGrid) ? 1 : 0;
    m_groups = plot.GetGroups();
    m_part = plot.GetValuePart();
}

bool XYPlotDialog::HasPartRadios() const {
    return m_part >= 0 && GetDlgItem(kFirstPartId) != nullptr;
}

void XYPlotDialog::LoadPartCaptions() {
    const IResultFamily* family = m_plot.GetFamily();
    if (!HasPartRadios() || family == nullptr) return;
    // Runs downwards so that a chosen part can slide past several missing ones: with m_part 2 and
    // a caption only for part 0, it becomes 1 and then 0. Part 0 counts as offered even without a
    // caption, so m_part cannot drop below 0 here.
    for (int k = kPartCount - 1; k >= 0; --k) {
        CWnd* radio = GetDlgItem(kFirstPartId + k);
        if (radio == nullptr) continue;
        const std::string caption = family->PartCaption(Current().Key(), k);
        radio->SetWindowText(caption);
        const bool offered = k == 0 || !caption.empty();
        radio->ShowWindow(offered ? SW_SHOW : SW_HIDE);
        if (!offered && m_part == k) m_part = k - 1;
    }
}

bool XYPlotDialog::OnInitDialog() {
    m_minEdit.SubclassDlgItem(kMinId, this);
    m_maxEdit.SubclassDlgItem(kMaxId, this);
    m_hidden.SubclassDlgItem(kHiddenListId, this);
    m_shown.SubclassDlgItem(kShownListId, this);
    const bool result = CCVDialog::OnInitDialog();
    const IResultFamily* family = m_plot.GetFamily();
    for (int i = 0; i < kRadioCount; ++i) {
        CWnd* radio = GetDlgItem(kFirstRadioId + i);
        if (radio == nullptr) continue;
        if (i >= static_cast<int>(m_groups.size())) {
            radio->EnableWindow(false);
            radio->ShowWindow(SW_HIDE);
            continue;
        }
        const XYCurveGroup& group = m_groups[static_cast<std::size_t>(i)];
        if (family != nullptr) radio->SetWindowText(family->QuantityName(group.Key()));
        // A group without data along the contour cannot be chosen.
        radio->EnableWindow(!group.IsUnset());
    }
    UpdateButtons();
    return result;
}

void XYPlotDialog::StoreLimits() {
    // The target is m_loadedGroup and not m_group, because a group change has already moved
    // m_group while the edits still hold the previous group's limits. Before the first Load it is
    // -1 and nothing is stored.
    if (m_loadedGroup < 0 || m_loadedGroup >= static_cast<int>(m_groups.size())) return;
    m_groups[static_cast<std::size_t>(m_loadedGroup)].min = m_min;
    m_groups[static_cast<std::size_t>(m_loadedGroup)].max = m_max;
}

void XYPlotDialog::Load() {
    // Both limits and m_loadedGroup are set before the edits are rewritten: a change notification
    // raised by UpdateText would run StoreLimits, which then writes the new values into the new
    // group.
    m_min = Current().min;
    m_max = Current().max;
    m_loadedGroup = m_group;
    m_minEdit.UpdateText();
    m_maxEdit.UpdateText();
    std::string unit;
    if (const IResultFamily* family = m_plot.GetFamily())
        unit = family->QuantityUnit(Current().Key());
    if (!unit.empty()) unit = "(" + unit + ")";
    SetDlgItemText(kMinUnitId, unit);
    SetDlgItemText(kMaxUnitId, unit);
    FillLists();
    LoadPartCaptions();
}

void XYPlotDialog::FillLists() {
    m_hidden.ResetContent();
    m_shown.ResetContent();
    const IResultFamily* family = m_plot.GetFamily();
    for (int code : Current().codes) {
        // A negative code ends the list. The item data carries the code, from which Add and Remove
        // find the mask bit, whatever the item's text or position.
        if (code < 0) break;
        const std::string text =
            family != nullptr ? family->QuantityName(code) + " " + family->QuantitySymbol(code)
                              : std::string();
        CListBoxFmt& list = (Current().mask & (1u << code)) ? m_shown : m_hidden;
        const int index = list.AddString(text);
        list.SetItemData(index, static_cast<std::uintptr_t>(code));
    }
}

void XYPlotDialog::UpdateButtons() {
    const auto enable = [this](int id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    };
    enable(kAddId, m_hiddenSelection >= 0);
    enable(kRemoveId, m_shownSelection >= 0);
    enable(kAddAllId, m_hidden.m_hWnd != nullptr && m_hidden.GetCount() > 0);
    enable(kRemoveAllId, m_shown.m_hWnd != nullptr && m_shown.GetCount() > 0);
    enable(kComputedId, m_focusedLimit == kMinId || m_focusedLimit == kMaxId);
}

void XYPlotDialog::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    // Keeps the last valid group, restored below when no radio is checked or the index lies
    // outside m_groups.
    const int group = m_group;
    DDX_Check(dx, kMarkersId, m_markers);
    DDX_Check(dx, kGridId, m_grid);
    DDX_Radio(dx, kFirstRadioId, m_group);
    if (m_group < 0 || m_group >= static_cast<int>(m_groups.size())) m_group = group;
    // Writing to the controls counts as a change even for the same group; StoreLimits then runs
    // first, so that Load reads back the present limits.
    const bool groupChanged = !dx->m_bSaveAndValidate || group != m_group || m_loadedGroup < 0;
    if (groupChanged) {
        StoreLimits();
        Load();
        if (dx->m_bSaveAndValidate) {
            m_hiddenSelection = -1;
            m_shownSelection = -1;
        }
    }
    if (HasPartRadios()) {
        const int part = m_part;
        DDX_Radio(dx, kFirstPartId, m_part);
        if (m_part < 0 || m_part >= kPartCount) m_part = part;
        if (dx->m_bSaveAndValidate && part != m_part) {
            // The limits of the new part.
            m_plot.ComputeGroupRangeForPart(Current(), m_part);
            // Only the limits depend on the part, so the lists stay as they are; limits typed for
            // the old part are replaced.
            m_min = Current().min;
            m_max = Current().max;
            m_minEdit.UpdateText();
            m_maxEdit.UpdateText();
        }
    }
    DDX_LBIndex(dx, kHiddenListId, m_hiddenSelection);
    DDX_LBIndex(dx, kShownListId, m_shownSelection);
    UpdateButtons();
}

void XYPlotDialog::Add() {
    if (m_hiddenSelection < 0 || m_hidden.GetCount() == 0) return;
    const auto code = static_cast<int>(m_hidden.GetItemData(m_hiddenSelection));
    Current().mask |= 1u << code;
    FillLists();
    // The computed limits go into the group and Load copies them to m_min and m_max; without it
    // the exchange in UpdateData(false) would store the old ones over them.
    m_plot.ComputeGroupRangeForPart(Current(), m_part);
    Load();
    // Keeps the row for repeated moves: taking row 2 of three items leaves two, so the selection
    // becomes 1, and an emptied list gives -1.
    m_hiddenSelection = std::min(m_hiddenSelection, m_hidden.GetCount() - 1);
    m_shownSelection = -1;
    UpdateData(false);
}

void XYPlotDialog::Remove() {
    if (m_shownSelection < 0 || m_shown.GetCount() == 0) return;
    const auto code = static_cast<int>(m_shown.GetItemData(m_shownSelection));
    Current().mask &= ~(1u << code);
    // Without any curve the old limits stay.
    if (Current().mask != 0) {
        m_plot.ComputeGroupRangeForPart(Current(), m_part);
        Load();
    } else {
        FillLists();
    }
    m_shownSelection = std::min(m_shownSelection, m_shown.GetCount() - 1);
    m_hiddenSelection = -1;
    UpdateData(false);
}

void XYPlotDialog::AddAll() {
    std::uint32_t mask = 0;
    for (int code : Current().codes)
        if (code >= 0 && code < 32) mask |= 1u << code;
    Current().mask = mask;
    m_plot.ComputeGroupRangeForPart(Current(), m_part);
    Load();
    m_hiddenSelection = -1;
    m_shownSelection = 0;
    UpdateData(false);
}

void XYPlotDialog::RemoveAll() {
    // Saves the typed limits first, since no range is computed for an empty mask and the group
    // keeps these until a curve is added.
    StoreLimits();
    Current().mask = 0;
    FillLists();
    m_hiddenSelection = 0;
    m_shownSelection = -1;
    UpdateData(false);
}

void XYPlotDialog::TakeComputed() {
    if (m_focusedLimit != kMinId && m_focusedLimit != kMaxId) return;
    // Computes on a copy, as the range function sets both limits and only the one last focused may
    // change.
    XYCurveGroup scratch = Current();
    m_plot.ComputeGroupRangeForPart(scratch, m_part);
    if (m_focusedLimit == kMinId) {
        m_min = scratch.min;
        m_minEdit.UpdateText();
    } else {
        m_max = scratch.max;
        m_maxEdit.UpdateText();
    }
    StoreLimits();
}

bool XYPlotDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (lParam != 0) {
        if (code == BN_CLICKED) {
            switch (id) {
                case kAddId:
                    Add();
                    return true;
                case kRemoveId:
                    Remove();
                    return true;
                case kAddAllId:
                    AddAll();
                    return true;
                case kRemoveAllId:
                    RemoveAll();
                    return true;
                case kComputedId:
                    TakeComputed();
                    return true;
                default:
                    break;
            }
        }
        // A double click first fetches the selection, which Add and Remove read.
        if (code == LBN_DBLCLK && (id == kHiddenListId || id == kShownListId)) {
            UpdateData(true);
            if (id == kHiddenListId)
                Add();
            else
                Remove();
            return true;
        }
        if (code == LBN_SELCHANGE && (id == kHiddenListId || id == kShownListId)) {
            UpdateData(true);
            return true;
        }
        if (code == EN_CHANGE && (id == kMinId || id == kMaxId)) {
            CEditFloat& edit = id == kMinId ? m_minEdit : m_maxEdit;
            // An invalid text is not stored, so the group keeps its last valid limit. A valid text
            // clears the error only if this edit raised it; an error of the other edit stays.
            if (edit.IsInvalid()) {
                m_validation.invalid = 1;
                m_validation.invalidControl = id;
                m_validation.errorText = LoadResString(kIdsInvalidNumber);
                m_validation.warned = 0;
            } else {
                if (m_validation.invalidControl == id) m_validation = CCVValidationState{};
                StoreLimits();
            }
            return true;
        }
        // Buttons do not send EN_SETFOCUS, so pressing kComputedId leaves the remembered edit in
        // place.
        if (code == EN_SETFOCUS && m_validation.invalid == 0) {
            m_focusedLimit = (id == kMinId || id == kMaxId) ? id : -1;
            UpdateButtons();
        }
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

void XYPlotDialog::OnOK() {
    if (m_validation.invalid == 0) StoreLimits();
    CCVDialog::OnOK();
}

bool RunXYPlotDialog(XYPlotView& plot) {
    // Current() needs at least one group, so a plot without groups opens no dialog.
    if (plot.GetGroups().empty()) return false;
    XYPlotDialog dialog(plot, &plot);
    if (dialog.DoModal() != IDOK) return false;
    int options = 0;
    if (dialog.m_markers == 1) options |= XYOption::kMarkers;
    if (dialog.m_grid == 1) options |= XYOption::kGrid;
    // The new part's ranges first: the groups' limits come from the dialog.
    plot.SetValuePart(dialog.m_part);
    plot.ApplySettings(dialog.m_groups, dialog.m_group, options);
    return true;
}

}  // namespace ShowSpace

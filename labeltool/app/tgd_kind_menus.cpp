// The kinds' own lists answer the mouse as the values and results lists do:
// a double click edits the item, a right click opens the list's menu. The
// serial view's steps tree offers recording, editing, inserting and
// deleting steps; the variations list adding, editing and deleting
// variations.
#include "labeltool/app/tgd_kind_views.h"
#include "platform/win/menu.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/wnd.h"

namespace {

constexpr unsigned kKindMenusStepsPopup = 142;
constexpr unsigned kKindMenusVariationsPopup = 143;

constexpr UINT kKindMenusRecordSteps = 143;
constexpr UINT kKindMenusInsertStep = 144;
constexpr UINT kKindMenusEditStep = 145;
constexpr UINT kKindMenusDeleteStep = 146;

constexpr UINT kKindMenusAddVariations = 32779;
constexpr UINT kKindMenusEditVariation = 32780;
constexpr UINT kKindMenusDeleteVariation = 32781;

// Answers a command or its update: `enabled` for the update, `action` for
// the command itself.
template <typename Action>
bool KindMenusRun(int code, void* extra, bool enabled, Action&& action) {
    if (code == CN_UPDATE_COMMAND_UI)
        static_cast<CCmdUI*>(extra)->Enable(enabled);
    else if (code == CN_COMMAND)
        action();
    return true;
}

}  // namespace

bool CSAView::OnKindNotify(const NMHDR& header) {
    if (static_cast<int>(header.idFrom) != kIdSteps || m_steps.m_hWnd == nullptr) return false;
    if (header.code == NM_DBLCLK) {
        EditSettingsItem();
        return true;
    }
    if (header.code == NM_RCLICK) {
        // The item under the pointer is the one the menu acts on; a click
        // beside the items leaves none chosen.
        CPoint point = GetCursorPos();
        m_steps.ScreenToClient(&point);
        m_steps.SelectItem(m_steps.HitTest(point));
        TrackPopup(kKindMenusStepsPopup);
        return true;
    }
    return false;
}

bool CSAView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    const bool chosen = m_steps.m_hWnd != nullptr && m_steps.GetSelectedItem() != nullptr;
    switch (id) {
        case kKindMenusRecordSteps:
            return KindMenusRun(code, extra, true, [this] { RecordSteps(); });
        case kKindMenusInsertStep:
            return KindMenusRun(code, extra, chosen, [this] { InsertSteps(); });
        case kKindMenusEditStep:
            return KindMenusRun(code, extra, chosen, [this] { EditSettingsItem(); });
        case kKindMenusDeleteStep:
            return KindMenusRun(code, extra, chosen, [this] { DeleteStep(); });
        default:
            return CTGDView::OnCmdMsg(id, code, extra, handlerInfo);
    }
}

bool CVariationsView::OnKindNotify(const NMHDR& header) {
    if (static_cast<int>(header.idFrom) != kIdVariations || m_variations.m_hWnd == nullptr)
        return false;
    if (header.code == NM_DBLCLK) {
        EditSettingsItem();
        return true;
    }
    if (header.code == NM_RCLICK) {
        TrackPopup(kKindMenusVariationsPopup);
        return true;
    }
    return false;
}

bool CVariationsView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    const bool chosen =
        m_variations.m_hWnd != nullptr && m_variations.GetNextItem(-1, LVNI_SELECTED) >= 0;
    switch (id) {
        case kKindMenusAddVariations:
            return KindMenusRun(code, extra, true, [this] { AddVariations(); });
        case kKindMenusEditVariation:
            return KindMenusRun(code, extra, chosen, [this] { EditSettingsItem(); });
        case kKindMenusDeleteVariation:
            return KindMenusRun(code, extra, chosen, [this] { DeleteSettingsItem(); });
        default:
            return CTGDView::OnCmdMsg(id, code, extra, handlerInfo);
    }
}

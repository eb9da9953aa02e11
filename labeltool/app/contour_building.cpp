/*
 * Checks each building step against the actions already stored and changes the list only when the
 * step fits. The kind of the whole contour is read from its first action, which is an add in any
 * contour built here, since close and reverse are refused while the list is empty. No other state
 * is kept.
 */
#include "labeltool/app/contour_building.h"

namespace {

CLContourAction ContourBuildingAction(int code, const std::string& name, int kind) {
    CLContourAction action;
    action.m_nAction = code;
    action.m_label.m_nOwner = kOwnerDataLabel;
    action.m_label.m_strName = name;
    action.m_label.m_nKind = kind;
    return action;
}

// A close among the last two actions: the path has ended (a change of
// direction after it keeps it ended, two do not).
bool ContourBuildingJustClosed(const CLContour& contour) {
    const std::size_t n = contour.m_actions.size();
    // A contour built here never starts with a close, so fewer than two actions mean it is still
    // open.
    if (n < 2) return false;
    return contour.m_actions[n - 1].m_nAction == kContourClose ||
           contour.m_actions[n - 2].m_nAction == kContourClose;
}

}  // namespace

unsigned TgdContourAdd(CLContour& contour, const std::string& name, int kind) {
    if (!contour.m_actions.empty() && contour.m_actions.front().m_label.m_nKind != kind) return 139;
    if (ContourBuildingJustClosed(contour)) return 140;
    contour.m_actions.push_back(ContourBuildingAction(kContourAdd, name, kind));
    return 0;
}

unsigned TgdContourClose(CLContour& contour) {
    if (contour.m_actions.empty()) return 141;
    // Tested before the repeated close, so a contour of blocks gets 142 and never 143.
    if (contour.m_actions.front().m_nAction == kContourAdd &&
        contour.m_actions.front().m_label.m_nKind == kBlockLabel)
        return 142;
    if (ContourBuildingJustClosed(contour)) return 143;
    contour.m_actions.push_back(ContourBuildingAction(kContourClose, "", 0));
    return 0;
}

unsigned TgdContourReverse(CLContour& contour) {
    if (contour.m_actions.empty()) return 144;
    contour.m_actions.push_back(ContourBuildingAction(kContourReverse, "", 0));
    return 0;
}

unsigned TgdContourDeleteLast(CLContour& contour) {
    if (contour.m_actions.empty()) return 164;
    // Once the last remaining action is gone, the next add may choose either kind again.
    contour.m_actions.pop_back();
    return 0;
}

unsigned TgdContourAccept(const CLContour& contour) { return contour.m_actions.empty() ? 165 : 0; }

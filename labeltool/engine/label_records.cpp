/*
 * Moves label references and compound contours to and from an archive and builds their display
 * text. Each Serialize handles both directions by asking the archive whether it is storing, so the
 * order of writes and reads must stay matched. Lists go as a count and then the elements; on
 * reading, the count is checked against the smallest size an element can have before the vector
 * grows.
 */
#include "labeltool/engine/label_records.h"

#include "labeltool/engine/archive_helpers.h"
#include "labeltool/engine/engine_strings.h"
#include "platform/archive.h"

namespace {

// The smallest stored label: the integer and an empty name's length byte.
constexpr std::uint64_t kMinLabelBytes = 5;
// A minimum larger than a real record would make valid short lists fail the count check.
constexpr std::uint64_t kMinContourActionBytes = 4 + kMinLabelBytes;
constexpr std::uint64_t kMinContourBytes = 4 + 1;

}  // namespace

void CLLabel::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        CheckArchiveRange(ar, m_nOwner, 0, 3, "label owner");
        CheckArchiveRange(ar, m_nKind, 0, 99, "label kind");
        // An edge label (owner 0, kind 2) becomes 102 and a circuit element of kind 7 becomes 207.
        // Adding 100 keeps these codes clear of the bare kinds below 100; a kind above 99 would
        // spill into the owner's digit.
        ar << static_cast<std::int32_t>(m_nOwner * 100 + m_nKind + 100);
        ar << m_strName;
        return;
    }
    std::int32_t code = 0;
    ar >> code;
    CheckArchiveRange(ar, code, 0, 100 + 3 * 100 + 99, "label code");
    if (code >= 100) {
        m_nOwner = (code - 100) / 100;
        m_nKind = (code - 100) % 100;
    } else {
        m_nKind = code;
        m_nOwner = code == 4 ? kOwnerProblem : kOwnerDataLabel;
    }
    ar >> m_strName;
}

void SerializeLabels(std::vector<CLLabel>& labels, CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(labels.size());
        for (auto& label : labels) label.Serialize(ar);
        return;
    }
    labels.assign(ReadBoundedCount(ar, kMinLabelBytes, "label"), CLLabel{});
    for (auto& label : labels) label.Serialize(ar);
}

std::string JoinLabelNames(const std::vector<CLLabel>& labels) {
    std::string text;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) text += ", ";
        text += labels[i].m_strName;
    }
    return text;
}

void CLContourAction::GetText(std::string& text) const {
    // Adding E1 and E2 and then subtracting B1 gives "E1+E2-B1", as a subtraction brings its own
    // sign.
    if (!text.empty() && m_nAction != kContourSubtract) text += '+';
    switch (m_nAction) {
        case kContourAdd:
            text += m_label.m_strName;
            break;
        case kContourSubtract:
            text += '-';
            text += m_label.m_strName;
            break;
        case kContourClose:
            text += TgdString(300);
            break;
        case kContourReverse:
            text += TgdString(301);
            break;
        default:
            break;
    }
}

void CLContourAction::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_nAction;
    } else {
        ar >> m_nAction;
    }
    m_label.Serialize(ar);
}

void CLContour::GetText(std::string& text) const {
    // Actions append and test for empty text, so leftovers would put a sign before the first name.
    text.clear();
    for (const auto& action : m_actions) action.GetText(text);
}

void CLContour::Serialize(CArchive& ar) {
    ArchiveFlag(m_bFlag, ar);
    if (ar.IsStoring()) {
        ar.WriteCount(m_actions.size());
    } else {
        m_actions.assign(ReadBoundedCount(ar, kMinContourActionBytes, "contour action"),
                         CLContourAction{});
    }
    for (auto& action : m_actions) action.Serialize(ar);
}

void SerializeContours(std::vector<CLContour>& contours, CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(contours.size());
    } else {
        contours.assign(ReadBoundedCount(ar, kMinContourBytes, "contour"), CLContour{});
    }
    for (auto& contour : contours) contour.Serialize(ar);
}

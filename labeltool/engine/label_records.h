#pragma once
// CLLabel: what a study record refers to in the base problem (a label of the
// data document, a circuit element, the problem itself, or a compound
// contour), and the compound contours (CLContour), the label varier's own
// contours replayed on the main program's contour whenever results need one.

#include <cstdint>
#include <string>
#include <vector>

class CArchive;

// Owners of a label reference.
enum LabelOwner : int {
    kOwnerDataLabel = 0,
    kOwnerCircuitElement = 1,
    kOwnerProblem = 2,
    kOwnerCompoundContour = 3,
};
// Kinds of data labels.
enum DataLabelKind : int { kVertexLabel = 1, kEdgeLabel = 2, kBlockLabel = 3 };

struct CLLabel {
    std::int32_t m_nOwner = kOwnerDataLabel;
    std::string m_strName;  // empty for the problem
    // Data labels: DataLabelKind; circuit elements: the element kind; else 0.
    std::int32_t m_nKind = 0;

    std::string GetName() const { return m_strName; }

    // One integer owner x 100 + kind + 100, then the name. Reading an integer
    // below 100 (files that stored only a kind) takes it as the kind, kind 4
    // meaning the problem. Refused (archive exception badIndex): a negative
    // integer, an owner above 3, a kind above 99 on writing.
    void Serialize(CArchive& ar);

    bool operator==(const CLLabel&) const = default;
};

// A count in the framework's encoding, then the labels. Reading checks the
// count against the bytes left before resizing.
void SerializeLabels(std::vector<CLLabel>& labels, CArchive& ar);
// The names joined by ", ".
std::string JoinLabelNames(const std::vector<CLLabel>& labels);

// Action codes of a compound contour.
enum ContourActionCode : int {
    kContourAdd = 1,
    kContourSubtract = 2,
    kContourClose = 3,
    kContourReverse = 4,
};

struct CLContourAction {
    std::int32_t m_nAction = kContourAdd;
    CLLabel m_label;  // owner 0, no name and kind 0 for close and reverse

    // Appends the action's text: "+" before anything but a subtraction when
    // the text is not empty, then the name, "-" and the name, "close" or
    // "change direction".
    void GetText(std::string& text) const;
    void Serialize(CArchive& ar);

    bool operator==(const CLContourAction&) const = default;
};

struct CLContour {
    bool m_bFlag = false;
    std::vector<CLContourAction> m_actions;

    // The contour's identity: "E1+E2+close+change direction", "B1-B2".
    void GetText(std::string& text) const;
    std::string GetText() const {
        std::string text;
        GetText(text);
        return text;
    }
    void Serialize(CArchive& ar);

    bool operator==(const CLContour&) const = default;
};

// A count, then the contours.
void SerializeContours(std::vector<CLContour>& contours, CArchive& ar);

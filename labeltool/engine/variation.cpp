/*
 * Describes one change applied to labelled objects and presents it in the forms its users need:
 * texts and an icon for lists, numeric bounds and names for optimisation variables, and an archive
 * record. Most methods branch first on geometric or property variation, then on the operation, and
 * the texts and ranges also depend on the global analysis kind. The description and short name are
 * stored copies, so UpdateTexts has to run again after a change to the fields or the kind they are
 * built from. MakeRange fills in missing lower ends, which the optimisation branch of GetRangeText
 * and GetBounds then use.
 */
#include "labeltool/engine/variation.h"

#include <stdexcept>

#include "labeltool/engine/archive_helpers.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_strings.h"
#include "labeltool/engine/property_family.h"
#include "platform/archive.h"

namespace {

// 88 is the fixed part: three 4-byte integers, eight doubles and three 4-byte flags. The rest is
// the least size of two texts and the label count.
constexpr std::uint64_t kMinVariationBytes = 88 + 1 + 1 + 2;
const char* const kVariationRangeSeparator = "  --  ";
const char* const kDegreeSign = "\xC2\xB0";

std::string VariationPropertyName(int code) {
    const CLProperty* property = CreateProperty(PropertyIdOfCode(code));
    // A code without a property yields an empty name, which the callers put into their texts as it
    // is.
    return property != nullptr ? GetFullName(*property, ComponentOfCode(code)) : std::string();
}

std::string VariationRangeEnd(double value, bool fromNominal, bool inPercent) {
    std::string text;
    if (fromNominal) {
        text = std::string(TgdString(515)) + " ";
        // A negative number brings its own sign, so only the plus has to be added, to show that
        // the end is an offset: 5 percent ends in "+5%", -5 percent in "-5%".
        if (value >= 0) text += "+";
    }
    text += FormatNumber(value);
    if (inPercent) text += "%";
    return text;
}

}  // namespace

void CLVariation::UpdateTexts() {
    const std::string labels = JoinLabelNames(m_labels);
    if (!IsGeometric()) {
        m_strDescription =
            FormatResourceString(540, VariationPropertyName(m_nPropertyCode).c_str(), labels.c_str());
        m_strShortName = m_strDescription;
        return;
    }
    switch (m_nGeometricOperation) {
        case 0:
            // A fixed-direction move in an optimisation gets the same text as its short name. The
            // choice below therefore reaches 599 only for a free move.
            if (g_nAnalysisKind == kOptimization && !m_bFreeDirection) {
                m_strDescription = FormatResourceString(542, labels.c_str());
            } else {
                const int direction = g_nAnalysisKind == kOptimization ? 599
                                      : m_bFreeDirection               ? 532
                                                                       : 531;
                m_strDescription = FormatResourceString(541, labels.c_str(), TgdString(direction));
            }
            m_strShortName = FormatResourceString(542, labels.c_str());
            break;
        case 1:
            m_strDescription = FormatResourceString(544, labels.c_str(), m_dX, m_dY);
            m_strShortName = FormatResourceString(545, labels.c_str());
            break;
        case 2:
            m_strDescription = FormatResourceString(546, labels.c_str(), m_dX, m_dY);
            m_strShortName = FormatResourceString(547, labels.c_str());
            break;
        // An unknown operation leaves both texts as they were.
        default:
            break;
    }
}

// An optimisation shows both ends of the range, a tolerance analysis just the one limit, and other
// kinds show nothing.
std::string CLVariation::GetRangeText() const {
    if (g_nAnalysisKind == kOptimization) {
        if (!IsGeometric()) {
            return VariationRangeEnd(m_dFrom, m_bFromNominal, m_bInPercent) +
                   kVariationRangeSeparator +
                   VariationRangeEnd(m_dMaxOrTo, m_bFromNominal, m_bInPercent);
        }
        switch (m_nGeometricOperation) {
            case 0:
                // One number is enough, because GetBounds uses it on both sides of zero.
                if (m_bFreeDirection) return FormatNumber(m_dX);
                return "(" + FormatNumber(m_dFirstX) + ", " + FormatNumber(m_dFirstY) + ")" +
                       kVariationRangeSeparator + "(" + FormatNumber(m_dX) + ", " +
                       FormatNumber(m_dY) + ")";
            case 1:
                return FormatNumber(m_dLowerAngleOrFactor) + kDegreeSign + kVariationRangeSeparator +
                       FormatNumber(m_dAngleOrFactor) + kDegreeSign;
            case 2:
                return FormatNumber(m_dLowerAngleOrFactor) + kVariationRangeSeparator +
                       FormatNumber(m_dAngleOrFactor);
            default:
                return {};
        }
    }
    if (g_nAnalysisKind == kToleranceAnalysis) {
        if (!IsGeometric()) return FormatNumber(m_dMaxOrTo) + (m_bInPercent ? "%" : "");
        if (m_nGeometricOperation == 0) {
            return m_bFreeDirection ? FormatNumber(m_dX)
                                    : FormatNumber(m_dX) + ", " + FormatNumber(m_dY);
        }
        return FormatNumber(m_dAngleOrFactor);
    }
    return {};
}

int CLVariation::GetImage() const {
    // The first label alone decides these two cases; the remaining labels matter only for the
    // block, edge and vertex images.
    if (m_labels.empty() || m_labels[0].m_nOwner == kOwnerProblem) return 6;
    if (m_labels[0].m_nOwner == kOwnerCircuitElement) return 7 + m_labels[0].m_nKind;
    bool blocks = false, edges = false, vertices = false;
    for (const auto& label : m_labels) {
        blocks |= label.m_nKind == kBlockLabel;
        edges |= label.m_nKind == kEdgeLabel;
        vertices |= label.m_nKind == kVertexLabel;
    }
    // A mixture of kinds, or none of the three, gets the general image 4. Edges alone give 2.
    if (int(blocks) + int(edges) + int(vertices) != 1) return 4;
    return blocks ? 1 : edges ? 2 : 3;
}

void CLVariation::GetBounds(NominalReader* reader, double& lower, double& upper) const {
    if (IsGeometric()) {
        switch (m_nGeometricOperation) {
            case 0:
                if (m_bFreeDirection) {
                    lower = -m_dX;
                    upper = m_dX;
                } else {
                    // A move in a fixed direction has a single variable running from 0 to 1,
                    // whatever the coordinates of its two ends.
                    lower = 0;
                    upper = 1;
                }
                return;
            default:
                lower = m_dLowerAngleOrFactor;
                upper = m_dAngleOrFactor;
                return;
        }
    }
    // Checked for absolute ranges too, although only the percentage conversion below reads a
    // label.
    if (m_labels.empty()) throw std::invalid_argument("property variation without labels");
    lower = m_dFrom;
    upper = m_dMaxOrTo;
    if (!m_bInPercent) return;
    double nominal = 0;
    // The null test comes first so that a missing reader is never called. The nominal of the first
    // label serves for the whole variation, even when it has several labels.
    if (reader == nullptr || !reader->ReadNominal(m_labels[0], m_nPropertyCode, nominal)) {
        lower = upper = kNoValue;
        return;
    }
    // A range of -10 to 10 percent with a nominal of 50 becomes -5 to 5. The nominal is not added,
    // even when m_bFromNominal is set.
    lower = m_dFrom / 100 * nominal;
    upper = m_dMaxOrTo / 100 * nominal;
}

// The variable index matters only for a move, where 0 is X and any other index is Y.
std::string CLVariation::GetVariableName(int variable) const {
    std::string quantity;
    if (!IsGeometric()) {
        quantity = VariationPropertyName(m_nPropertyCode);
    } else if (m_nGeometricOperation == 0) {
        quantity = FormatResourceString(604, variable == 0 ? "X" : "Y");
    } else {
        quantity = TgdString(m_nGeometricOperation == 1 ? 605 : 606);
    }
    const std::string labels = JoinLabelNames(m_labels);
    return FormatResourceString(607, quantity.c_str(), labels.c_str());
}

void CLVariation::MakeRange() {
    if (!IsGeometric()) {
        m_bFromNominal = true;
        // A lower end of 0 is taken as not given, so a tolerance of 5 becomes the range -5 to 5. A
        // second call finds -5 and changes nothing.
        if (m_dFrom == 0 && m_dMaxOrTo != 0) m_dFrom = -m_dMaxOrTo;
        return;
    }
    switch (m_nGeometricOperation) {
        case 0:
            // The single distance of a free move already stands for a symmetric range.
            if (m_bFreeDirection) return;
            // The coordinates are treated separately: an end of (3, 0) gives a start of (-3, 0).
            if (m_dFirstX == 0 && m_dX != 0) m_dFirstX = -m_dX;
            if (m_dFirstY == 0 && m_dY != 0) m_dFirstY = -m_dY;
            return;
        case 1:
            if (m_dLowerAngleOrFactor == 0 && m_dAngleOrFactor != 0) {
                m_dLowerAngleOrFactor = -m_dAngleOrFactor;
            }
            return;
        case 2:
            if (m_dLowerAngleOrFactor == 0 && m_dAngleOrFactor != 0) {
                // A scale is mirrored by its reciprocal, so 1.25 gives the range 0.8 to 1.25. The
                // test above also prevents a division by 0.
                m_dLowerAngleOrFactor = 1 / m_dAngleOrFactor;
            }
            return;
        default:
            return;
    }
}

// Writing uses the newer layout in every case; reading follows g_nLoadingVersion, which must be
// set beforehand.
void CLVariation::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_nKind << m_nPropertyCode << m_dMaxOrTo << m_nGeometricOperation << m_dAngleOrFactor
           << m_dX << m_dY << m_dFrom << m_dFirstX << m_dFirstY << m_dLowerAngleOrFactor
           << m_strDescription << m_strShortName;
        ar.WriteBool32(m_bInPercent);
        ar.WriteBool32(m_bFreeDirection);
        ar.WriteBool32(m_bFromNominal);
        SerializeLabels(m_labels, ar);
        return;
    }
    ar >> m_nKind >> m_nPropertyCode >> m_dMaxOrTo >> m_nGeometricOperation >> m_dAngleOrFactor >>
        m_dX >> m_dY;
    CheckArchiveRange(ar, m_nPropertyCode, 0, INT32_MAX, "property code");
    if (g_nLoadingVersion == kOldAnalysisFormatVersion) {
        ar >> m_strDescription >> m_strShortName;
        m_bInPercent = ar.ReadBool32();
        m_bFreeDirection = ar.ReadBool32();
        SerializeLabels(m_labels, ar);
        // The older layout has no lower ends. Zero is what MakeRange takes as missing, so it can
        // still derive them, and the flag matches what it sets for properties.
        m_dFrom = m_dFirstX = m_dFirstY = m_dLowerAngleOrFactor = 0;
        m_bFromNominal = true;
        return;
    }
    ar >> m_dFrom >> m_dFirstX >> m_dFirstY >> m_dLowerAngleOrFactor >> m_strDescription >>
        m_strShortName;
    m_bInPercent = ar.ReadBool32();
    m_bFreeDirection = ar.ReadBool32();
    m_bFromNominal = ar.ReadBool32();
    SerializeLabels(m_labels, ar);
}

void SerializeVariations(std::vector<CLVariation>& variations, CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(variations.size());
    } else {
        // The older layout is the shorter one: 44 fixed bytes, two texts, two
        // flags and a label count.
        const std::uint64_t minBytes =
            g_nLoadingVersion == kOldAnalysisFormatVersion ? 44 + 2 + 8 + 2 : kMinVariationBytes;
        variations.assign(ReadBoundedCount(ar, minBytes, "variation"), CLVariation{});
    }
    // When loading, the elements already exist at this point, so one loop serves both directions.
    for (auto& variation : variations) variation.Serialize(ar);
}

int CountVariables(const std::vector<CLVariation>& variations) {
    int count = 0;
    // A rotation, a free move and a property variation together give 1 + 2 + 1 = 4 variables.
    for (const auto& v : variations) count += v.IsFreeMove() ? 2 : 1;
    return count;
}

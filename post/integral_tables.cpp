/*
 * Keeps the integral quantities as constant tables of codes and flag bits, and turns an
 * integration's raw record into the value to show. The field and problem kinds select a table, and
 * the flag bits drive the later steps: whether a contour offers the entry, which integration runs,
 * and how its record is finished. GetValue ties these together: on a cache miss the document's
 * result family integrates, FinishIntegralValue converts the record, and the result is stored
 * under its code. The cache does not notice changes of contour or document, so its owner must
 * reset it.
 */
#include "post/integral_tables.h"

#include <cmath>
#include <iterator>

#include "post/contour.h"
#include "post/result_family.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

constexpr double kRadToDeg = 57.29577951308232;

// The flags add up bit by bit: 0x0A12 is kGeometric + kNoDepth + kNeedsRegion + kArea. The two
// line entries, 100 and 101, carry no condition bit and so are offered for an open contour too.
const IntegralEntry kCommon[] = {{100, 0x0A01}, {103, 0x0A12}, {101, 0x0801}, {102, 0x0812}};

const IntegralEntry kElectrostatics[] = {
    {5, 0x0009}, {15, 0x000D}, {16, 0x0109}, {12, 0x0012}, {10, 0x0001}, {2, 0x0201}, {0, 0x0041},
    {1, 0x0052}, {6, 0x0056},  {8, 0x0056},  {7, 0x0052},  {9, 0x0052},  {4, 0x0201}, {3, 0x0001}};

// Transient magnetics: its four current entries, then the magnetic table.
const IntegralEntry kTransientMagnetics[] = {
    {18, 0x0212}, {19, 0x0212}, {20, 0x0212}, {21, 0x0012}, {15, 0x000D}, {16, 0x0109},
    {17, 0x0012}, {4, 0x0201},  {3, 0x0001},  {13, 0x0012}, {14, 0x0092}, {12, 0x0092},
    {10, 0x0001}, {0, 0x0041},  {1, 0x0052},  {6, 0x0056},  {8, 0x0056},  {7, 0x0052},
    {9, 0x0052},  {2, 0x0201},  {5, 0x0001}};
// Must equal the number of entries before code 15 above, since field kind 1 outside problem kind 7
// sees the array from this index on. A lead entry added without raising it would show up in plain
// magnetics.
constexpr std::size_t kTransientLead = 4;

const IntegralEntry kCurrentFlow[] = {{5, 0x0001}, {11, 0x0012}, {2, 0x0201}, {10, 0x0401},
                                      {0, 0x0041}, {1, 0x0052},  {6, 0x0056}, {8, 0x0056},
                                      {7, 0x0052}, {9, 0x0052},  {3, 0x0001}, {4, 0x0201}};

const IntegralEntry kHeat[] = {{5, 0x0001}, {2, 0x0201}, {0, 0x0041}, {1, 0x0052}, {6, 0x0056},
                               {8, 0x0056}, {7, 0x0052}, {9, 0x0052}, {4, 0x0201}, {3, 0x0001}};

// Stress: the force (a vector), the torque about the origin and the
// elongation (a vector) through the contour.
const IntegralEntry kStress[] = {{22, 0x000D}, {23, 0x0009}, {24, 0x0005}};

}  // namespace

std::span<const IntegralEntry> CommonIntegralTable() { return kCommon; }

IntegralTable ClassIntegralTable(int fieldKind, int problemKind) {
    switch (fieldKind) {
        case 0:
            return {kElectrostatics, 35220};
        case 1:
            if (problemKind == 7) return {kTransientMagnetics, 35160};
            return {std::span<const IntegralEntry>(kTransientMagnetics).subspan(kTransientLead),
                    35200};
        case 3:
            return {kCurrentFlow, 35240};
        case 5:
            return {kStress, 35320};
        default:
            return {kHeat, 35260};
    }
}

// The result points into a constant array, so it stays valid for the whole run. Class codes stay
// below 100, so the two tables cannot answer for the same code.
const IntegralEntry* FindIntegralEntry(int fieldKind, int problemKind, int code) {
    for (const IntegralEntry& e : kCommon)
        if (e.code == code) return &e;
    for (const IntegralEntry& e : ClassIntegralTable(fieldKind, problemKind).entries)
        if (e.code == code) return &e;
    return nullptr;
}

std::uint16_t GetIntegralFlags(int fieldKind, int problemKind, int code) {
    const IntegralEntry* e = FindIntegralEntry(fieldKind, problemKind, code);
    // The 0 carries no condition bits, so IsIntegralOffered accepts it; use FindIntegralEntry to
    // tell an absent code from an unconditional one.
    return e != nullptr ? e->flags : 0;
}

std::uint16_t GetIntegralFlags(const ShowDoc& doc, int code) {
    return GetIntegralFlags(doc.GetFieldKind(), doc.GetProblemKind(), code);
}

bool ContourEnclosesRegion(const CContour& contour) {
    if (contour.BranchCount() == 0) return false;
    if ((contour.Flags() & CContour::kHasClosedBranch) == 0) return false;
    // With several branches the signs of their areas are not looked at. A single closed branch
    // with area -2 encloses nothing here, while the same branch beside a second one does.
    if (contour.BranchCount() > 1) return true;
    const CBranch* first = contour.GetFirstBranch();
    return first != nullptr && first->IsClosed() && first->area > 0.0;
}

IntegralOfferContext OfferContextOf(const ShowDoc& doc, const CContour& contour) {
    IntegralOfferContext c;
    c.enclosesRegion = ContourEnclosesRegion(contour);
    c.axisymmetric = doc.IsAxisymmetric();
    // Only the problem's flags: no node is read.
    const ShowDoc::TensorsUnread tensorsUnread(doc);
    // The guard above must already be alive here, because ContextOf otherwise may have the
    // document recover its derivatives first.
    c.problemFlags = ContextOf(doc).problemFlags;
    return c;
}

// Every condition bit set must hold. For example, 0x0092 needs both an enclosed region and problem
// flag 2.
bool IsIntegralOffered(std::uint16_t flags, const IntegralOfferContext& c) {
    if ((flags & IntegralFlag::kNeedsRegion) && !c.enclosesRegion) return false;
    if ((flags & IntegralFlag::kAxisymmetricOnly) && !c.axisymmetric) return false;
    if ((flags & IntegralFlag::kPlanarOnly) && c.axisymmetric) return false;
    if ((flags & IntegralFlag::kNeedsProblemFlag2) && (c.problemFlags & 0x2) == 0) return false;
    return true;
}

IntegralValue FinishIntegralValue(std::uint32_t descriptor, IntegralResult r,
                                  double unitsPerMetre) {
    const int code = DescriptorCode(descriptor);
    const auto flags = static_cast<std::uint16_t>(descriptor >> 16);
    const double L = unitsPerMetre;
    switch (code) {
        case 100:
            // With L = 1000 a length of 0.25 becomes 250, and an area of 0.01 becomes 10000.
            r.Scale(L);
            break;
        case 101:
        case 103:
            r.Scale(L * L);
            break;
        case 102:
            r.Scale(L * L * L);
            break;
        default:
            break;
    }
    if (flags & IntegralFlag::kAverage) {
        // Code 1 with flags 0x0052 has no line bit, so it is divided by [5]. A zero divisor leaves
        // the plain integral instead of an infinity or NaN.
        const double divisor = (flags & IntegralFlag::kLine) ? r[4] : r[5];
        r.DivideBy(divisor != 0.0 ? divisor : 1.0);
    }
    IntegralValue value;
    if (flags & IntegralFlag::kVector) {
        value.x = r[0];
        value.y = r[1];
        // (3, -4) gives magnitude 5 and angle -53.13.
        if (r[0] != 0.0 || r[1] != 0.0) {
            value.magnitude = std::hypot(r[0], r[1]);
            value.angle = std::atan2(r[1], r[0]) * kRadToDeg;
        }
    } else {
        value.x = r[0];
        // A scalar's magnitude keeps its sign, so it can be negative.
        value.magnitude = r[0];
    }
    return value;
}

int IntegralValueCache::EntryOf(int code) {
    if (code >= 0 && code < 27) return code;
    // 100 maps to 27 and 103 to 30, the last entry; a wider code range needs kEntries raised as
    // well.
    if (code >= 100 && code <= 103) return code - 73;
    return -1;
}

// Only the marks are cleared; the old values stay in place until they are computed again.
void IntegralValueCache::ResetAll() { m_valid.fill(false); }

void IntegralValueCache::Reset(int code) {
    const int e = EntryOf(code);
    if (e >= 0) m_valid[static_cast<std::size_t>(e)] = false;
}

const IntegralValue* IntegralValueCache::Find(int code) const {
    const int e = EntryOf(code);
    if (e < 0 || !m_valid[static_cast<std::size_t>(e)]) return nullptr;
    return &m_values[static_cast<std::size_t>(e)];
}

const IntegralValue* IntegralValueCache::GetValue(ShowDoc& doc, std::uint32_t descriptor,
                                                  const CContour& contour,
                                                  IntegrationOutcome* outcome) {
    const int code = DescriptorCode(descriptor);
    const int e = EntryOf(code);
    if (outcome != nullptr) *outcome = IntegrationOutcome{};
    if (e < 0) return nullptr;
    // The code alone is the key. Code 5 has different flags in electrostatics and in heat, yet
    // both would hit the same entry. The pointer returned refers to the cache's own storage, which
    // a later computation of that code overwrites.
    if (const IntegralValue* cached = Find(code)) return cached;
    IntegralResult record;
    const auto flags = static_cast<std::uint16_t>(descriptor >> 16);
    // The document's family integrates (the general family: the field
    // kind's integrands).
    const std::unique_ptr<IResultFamily> family = ResultFamilyOf(doc);
    const IntegrationOutcome result = (flags & IntegralFlag::kLine)
                                          ? family->IntegrateAlong(descriptor, contour, record)
                                          : family->IntegrateOver(descriptor, contour, record);
    if (outcome != nullptr) *outcome = result;
    // The entry stays unmarked after a failure, so the next request integrates again.
    if (!result.Ok()) return nullptr;
    m_values[static_cast<std::size_t>(e)] =
        FinishIntegralValue(descriptor, record, doc.GetUnitsPerMetre());
    m_valid[static_cast<std::size_t>(e)] = true;
    return &m_values[static_cast<std::size_t>(e)];
}

}  // namespace ShowSpace

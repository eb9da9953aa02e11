#pragma once
// The integral quantities the values window offers for a contour: the four
// geometric items common to every field kind and the table of the field
// kind, each entry a code and 16 flag bits; the rules that decide which
// entries a contour offers; and the value cache the integral chapter keeps
// (one entry per code, computed when first asked, cleared when the contour,
// the geometry display or the time layer changes).
//
// The descriptor of an entry, as the integration takes it, is the code in
// the low half and the flags in the high half.

#include <array>
#include <cstdint>
#include <span>

#include "post/contour_integration.h"

namespace ShowSpace {

class CContour;

namespace IntegralFlag {
inline constexpr std::uint16_t kLine = 0x0001;         // integral along the contour
inline constexpr std::uint16_t kArea = 0x0002;         // integral over the region
inline constexpr std::uint16_t kVector = 0x0004;       // two components
inline constexpr std::uint16_t kBit3 = 0x0008;         // (codes 5, 15, 16; not tested)
inline constexpr std::uint16_t kNeedsRegion = 0x0010;  // only for a contour enclosing a region
inline constexpr std::uint16_t kAxisymmetricOnly = 0x0020;
inline constexpr std::uint16_t kAverage = 0x0040;  // divided by the surface or volume
inline constexpr std::uint16_t kNeedsProblemFlag2 = 0x0080;
inline constexpr std::uint16_t kPlanarOnly = 0x0100;
inline constexpr std::uint16_t kNoDepth = 0x0200;    // not multiplied by the planar depth
inline constexpr std::uint16_t kBit10 = 0x0400;      // (code 10 of current flow; not tested)
inline constexpr std::uint16_t kGeometric = 0x0800;  // codes 100-103
}  // namespace IntegralFlag

struct IntegralEntry {
    std::int16_t code;
    std::uint16_t flags;

    std::uint32_t Descriptor() const {
        return static_cast<std::uint16_t>(code) | (static_cast<std::uint32_t>(flags) << 16);
    }
};

// The four geometric entries: 100 contour length, 103 cross-section area of
// the region, 101 surface swept by the contour, 102 volume of the region.
std::span<const IntegralEntry> CommonIntegralTable();

// The table of a field kind and the first resource id of its texts: field
// kind 0 (base 35220), 1 with problem kind 7 (35160: codes 18-21, then the
// kind-1 entries), 1 (35200), 3 (35240), 5 stress (35320), any other (35260).
struct IntegralTable {
    std::span<const IntegralEntry> entries;
    unsigned textBase = 0;
};
IntegralTable ClassIntegralTable(int fieldKind, int problemKind);

// The entry of a code in the common table, then in the class table; null
// when absent.
const IntegralEntry* FindIntegralEntry(int fieldKind, int problemKind, int code);
// Its flags, 0 for an absent code.
std::uint16_t GetIntegralFlags(int fieldKind, int problemKind, int code);
// The same for the document's field and problem kinds.
std::uint16_t GetIntegralFlags(const ShowDoc& doc, int code);

// What decides whether an entry is offered.
struct IntegralOfferContext {
    // The contour encloses a region: some branch is closed and either there
    // are several branches or the first has a positive signed area.
    bool enclosesRegion = false;
    bool axisymmetric = false;
    std::int32_t problemFlags = 0;
};
// The offer context of a contour in a document.
IntegralOfferContext OfferContextOf(const ShowDoc& doc, const CContour& contour);
// Whether the contour encloses a region (see IntegralOfferContext).
bool ContourEnclosesRegion(const CContour& contour);
// False when the entry needs a region and there is none, is axisymmetric
// only in a planar problem, planar only in an axisymmetric one, or needs
// problem flag 2 (value 2 of the flags word) while it is clear.
bool IsIntegralOffered(std::uint16_t flags, const IntegralOfferContext& context);

// A computed integral as the values window shows it.
struct IntegralValue {
    double x = 0.0;  // the value, or the x component of a vector
    double y = 0.0;
    double magnitude = 0.0;  // vectors: hypot(x, y)
    double angle = 0.0;      // vectors: atan2 in degrees; 0 for the zero vector
};

// The last steps of an integral value from its scaled record: geometric
// codes back to display units (100 times L, 101 and 103 times L^2, 102
// times L^3); with the average flag divided by the surface ([4], line
// integrals) or the volume ([5], area integrals), by 1 when that is 0;
// vectors as (x, y, magnitude, angle), scalars as the first value.
IntegralValue FinishIntegralValue(std::uint32_t descriptor, IntegralResult record,
                                  double unitsPerMetre);

// The value cache of the integral chapter: 31 entries (codes 0-26 at their
// code, 100-103 at 27-30: room for every family's codes up to 26), empty
// until computed.
class IntegralValueCache {
  public:
    static constexpr int kEntries = 31;
    // The entry of a code, -1 for a code without one.
    static int EntryOf(int code);

    void ResetAll();
    void Reset(int code);
    // The cached value of a code, or null when it is not computed.
    const IntegralValue* Find(int code) const;

    // The value of an entry's descriptor: the cached one, else integrated
    // (along the contour with flag bit 0, over its region otherwise),
    // finished and cached. An integration error is returned in `outcome`
    // (when given) and nothing is cached; the answer is then null. A code
    // without a cache entry is not integrated (null, status Ok).
    const IntegralValue* GetValue(ShowDoc& doc, std::uint32_t descriptor, const CContour& contour,
                                  IntegrationOutcome* outcome = nullptr);

  private:
    std::array<IntegralValue, kEntries> m_values{};
    std::array<bool, kEntries> m_valid{};
};

}  // namespace ShowSpace

#pragma once
// IResultFamily: what the result windows that work along a contour, on a
// grid or over the whole mesh (contour tables, XY plots and their legends,
// grid and mesh exports, the calculator wizards) ask of a results
// document: its local quantities with their texts and availability, the
// local evaluation at a point, the curve groups of its plots, the column
// order of its tables, the corner values of its mesh export, and its
// integrals. The windows are written once against this interface; each
// post-processor family fills it for its own point records.
//
// The general family (scalar potentials, ShowSpace::ShowDoc) is made by
// MakeScalarFamily. Another family registers a factory
// (RegisterResultFamily) that answers its own documents; ResultFamilyOf
// asks the factories, the last registered first, and falls back to the
// general family.
//
// Units: coordinates are display length units, values SI. Every evaluation
// runs in the document's current block (post/local_values.h): the callers
// make a block current (the contour walker does) before they evaluate, and
// nothing here is re-entrant.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"

namespace ShowSpace {

class ShowDoc;
class CContour;
struct FieldPoint;
struct PostBlock;
struct BlockLabelData;
struct IntegralResult;
struct IntegrationOutcome;
struct FloatRange;

// The most local codes any family's record holds (directional codes
// included); arrays of values are this long.
inline constexpr int kMaxFamilyCodes = 32;

class IResultFamily {
  public:
    virtual ~IResultFamily() = default;

    virtual ShowDoc& Document() const = 0;

    // ---- Quantities ----
    // Codes 0 .. LocalCount() - 1 are the values of the point record; the
    // codes from DirectionalFirst() on, DirectionalCount() of them, are
    // measured against a direction (a contour's normal) and come after.
    virtual int LocalCount() const = 0;
    virtual int DirectionalFirst() const = 0;
    virtual int DirectionalCount() const = 0;
    int CodeCount() const { return DirectionalFirst() + DirectionalCount(); }
    // Whether a code is not offered: in `block`, or (null) anywhere in the
    // document. Directional codes are available wherever the vector they
    // measure is.
    virtual bool IsUnavailable(int code, const PostBlock* block) const = 0;
    // Texts of a code (0 .. CodeCount() - 1): name as it stands, symbol and
    // unit with the axis placeholders replaced for the document's geometry,
    // coordinates mode and length unit. Markup is kept.
    virtual std::string QuantityName(int code) const = 0;
    virtual std::string QuantitySymbol(int code) const = 0;
    virtual std::string QuantityUnit(int code) const = 0;

    // ---- Local evaluation (in the document's current block) ----
    // The LocalCount() values of a point record into `out`.
    virtual void LocalValues(const FieldPoint& point, float* out) const = 0;
    // One code 0 .. CodeCount() - 1 at a point; `normal` is the direction of
    // the directional codes (unit length, or zero).
    virtual double Evaluate(int code, const FieldPoint& point, FloatPoint normal) const = 0;
    // Finds the solved block that holds (x, y), makes it current and fills
    // the LocalCount() values (and the interpolated record when asked).
    // False, `out` untouched, when no solved block holds the point.
    virtual bool ValuesAt(float x, float y, float* out, FieldPoint* record = nullptr) const = 0;

    // The range of every code 0 .. count - 1 along a contour of exactly one
    // branch: both ends of every piece the walker gives in a solved block,
    // directional codes measured against the contour's normal there; a
    // code unavailable in a block leaves its range as it is. Every range
    // starts empty. False, `ranges` untouched, for any other contour.
    virtual bool ContourRanges(const CContour& contour, FloatRange* ranges, int count) const;

    // ---- Phasor parts ----
    // A family whose values are phasors shows one part of each: 0 the
    // instantaneous value at the document's phase, 1 the RMS value (the
    // mean of a product), 2 the amplitude (the peak of a product). The
    // window that owns the family gives `source`, asked for the part before
    // every evaluation and every name (a part outside 0-2 counts as 1);
    // without a source the family shows RMS values, the part a user sees
    // first. A family without parts ignores it.
    virtual void SetValuePartSource(std::function<int()> /*source*/) {}
    // What part `part` of `code` is called; empty when the code has no such
    // part or the family has no parts.
    virtual std::string PartCaption(int /*code*/, int /*part*/) const { return {}; }
    // What the part the family shows now of `code` is called (the source's
    // part); empty as PartCaption.
    virtual std::string ShownPartCaption(int /*code*/) const { return {}; }

    // ---- Windows' tables ----
    // The XY plot's quantity groups in order, each a list of codes whose
    // first is the group's key (at most 13 groups of at most 14 codes).
    virtual std::vector<std::vector<int>> CurveGroups() const = 0;
    // The contour table's columns in display order: the column id shown at
    // each position. Ids 0-4 are x, y, the distance along the contour and
    // the normal's two components; id 5 + c is code c.
    virtual std::vector<int> ColumnOrder() const = 0;
    // The codes the grid export offers, in order.
    virtual std::vector<int> ExportCodes() const = 0;

    // ---- Mesh export ----
    // The values written for each corner of a triangle (at most 8) and the
    // constants written for a block label with a material (at most 4).
    virtual int CornerValues(const FieldPoint& point, float* out) const = 0;
    virtual int LabelConstants(const BlockLabelData& data, float* out) const = 0;

    // ---- Integrals ----
    // A quantity descriptor (code in the low half, flags in the high half)
    // integrated along the contour or over the region it encloses.
    virtual IntegrationOutcome IntegrateAlong(std::uint32_t descriptor, const CContour& contour,
                                              IntegralResult& result) const = 0;
    virtual IntegrationOutcome IntegrateOver(std::uint32_t descriptor, const CContour& contour,
                                             IntegralResult& result) const = 0;
};

// The general family's interface on a results document.
std::unique_ptr<IResultFamily> MakeScalarFamily(ShowDoc& doc);

// A factory answers a family for the documents it knows and null for the
// others.
using ResultFamilyFactory = std::function<std::unique_ptr<IResultFamily>(ShowDoc& doc)>;
void RegisterResultFamily(ResultFamilyFactory factory);
// The family of a document: the registered factories, the last first,
// then the general family.
std::unique_ptr<IResultFamily> ResultFamilyOf(ShowDoc& doc);

// The general family's curve groups by field kind (0 electrostatics,
// 1 magnetics, 2 heat, 3 current flow) and problem kind (7 transient
// magnetics adds its current densities).
std::vector<std::vector<int>> ScalarCurveGroups(int fieldKind, int problemKind);

}  // namespace ShowSpace

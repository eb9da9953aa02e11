#pragma once
// Integral quantities: integrals along the user's contour (line integrals)
// and over regions of the mesh (the region a closed contour encloses, the
// blocks of a label, of a conductor, or one block). Every integral is exact
// for the linear interpolation of the nodal values inside each triangle of
// the mesh.
//
// A quantity is named by its 32-bit descriptor: the code in the low half
// (the integral flags in the high half are not read here). The caller
// chooses line or area integration.
//
// Units: coordinates are display length units; the scaling operations turn
// the sums into SI values (L = display units per metre). In axisymmetric
// problems y is the radius and integrals over the swept surface or volume
// carry 2 pi r; planar integrals are multiplied by the problem's depth
// unless the code's integral flags carry bit 9.
//
// Failures: an integration that meets an inconsistent mesh (a face of a
// block mesh that is no triangle, a ring that does not close) or a contour
// that cannot be integrated returns an error status with a message and
// leaves the record cleared, so that no partial sum is ever taken for a
// result. Nothing is shown to the user here: the caller decides (the
// values window shows the message; automation returns an error).

#include <cstdint>
#include <functional>
#include <string>

#include "post/local_values.h"

namespace ShowSpace {

class CContour;
enum class WalkSearch : int;
struct CBranch;

// The record of one integration, seven doubles (cleared by the caller):
// [0] value or x component, [1] y component, [2] line integrals: the sum of
// the piece lengths, [3] area integrals: the sum of twice the triangle
// areas, [4] line integrals: the surface of the contour (planar: its
// length; axisymmetric: the swept surface), [5] area integrals: the area
// (planar) or the volume (axisymmetric) of the region, [6] twice the area
// of the last triangle integrated (scratch).
struct IntegralResult {
    double v[7] = {0, 0, 0, 0, 0, 0, 0};

    double& operator[](int i) { return v[i]; }
    double operator[](int i) const { return v[i]; }

    void Clear() {
        for (double& x : v) x = 0.0;
    }
    // All seven times f.
    void Scale(double f) {
        for (double& x : v) x *= f;
    }
    // All seven divided by d.
    void DivideBy(double d) {
        for (double& x : v) x /= d;
    }
    void Add(const IntegralResult& o) {
        for (int i = 0; i < 7; ++i) v[i] += o.v[i];
    }
    void Subtract(const IntegralResult& o) {
        for (int i = 0; i < 7; ++i) v[i] -= o.v[i];
    }
    // Entries [4] and [5] times f.
    void ScaleSecondPair(double f) {
        v[4] *= f;
        v[5] *= f;
    }
    // Entries [0] and [1] times f.
    void ScaleValue(double f) {
        v[0] *= f;
        v[1] *= f;
    }
};

enum class IntegrationStatus {
    Ok,
    NoContour,  // the contour has no branch
    NoRegion,   // an area integral over a contour without a closed branch
    MeshError,  // an inconsistent block mesh; the record is cleared
};

// The outcome of an integration: the status and, for an error, its text.
struct IntegrationOutcome {
    IntegrationStatus status = IntegrationStatus::Ok;
    std::string message;

    bool Ok() const { return status == IntegrationStatus::Ok; }
};

inline int DescriptorCode(std::uint32_t descriptor) {
    return static_cast<std::int16_t>(descriptor & 0xFFFF);
}

// The integrands.
// One straight piece from `start` to `end` of a contour (the piece lies in
// one triangle of the block `mat` describes); adds to the record.
void LinePieceIntegral(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& end,
                       const FieldPoint& start, int code, IntegralResult& r);
// One triangle (three point records with linear values between them) of
// the block `mat` describes; adds to the record. The signed doubled area
// C = (x2 - x1)(y3 - y1) - (x3 - x1)(y2 - y1) weights every term, so a
// clockwise triangle subtracts; [6] is set to C.
void TriangleIntegral(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& p1,
                      const FieldPoint& p2, const FieldPoint& p3, int code, IntegralResult& r);

// Geometry and unit scaling of a line integral (ScaleContourIntegral) and
// of an area integral (ScaleIntegral); see the header comment.
void ScaleContourIntegral(const FieldContext& ctx, std::uint32_t descriptor, IntegralResult& r);
void ScaleIntegral(const FieldContext& ctx, std::uint32_t descriptor, IntegralResult& r);

// Line integral along every branch of the contour, scaled. Uses the
// contour walker over the document's solved blocks. The walk (which
// triangles each part passes through, where) is kept on the document
// (ShowDoc::m_contourWalks) for the next integral along the same parts with
// the same search, until the mesh changes (ShowDoc::MeshChanged); the values
// are read from the nodes at each call, so a kept walk gives the bits a
// fresh one gives.
IntegrationOutcome IntegrateAlongContour(ShowDoc& doc, std::uint32_t descriptor,
                                         const CContour& contour, IntegralResult& r);
// The same with the walker's search named (contour.h): every search gives
// the same record to the last bit.
IntegrationOutcome IntegrateAlongContour(ShowDoc& doc, std::uint32_t descriptor,
                                         const CContour& contour, IntegralResult& r,
                                         WalkSearch search);

// Area integral over the region of the contour, scaled: the part of every
// solved block's triangles inside the contour's closed branches, each
// branch counted with its orientation (a counter-clockwise branch adds, a
// clockwise one subtracts, so an inner clockwise branch cuts a hole).
// Triangles cut by the contour are clipped exactly against its polygon
// (straight parts as they are, edge parts along their mesh nodes, free arcs
// as polygons within a relative deviation of 1e-6 of their radius).
IntegrationOutcome IntegrateOverRegion(ShowDoc& doc, std::uint32_t descriptor,
                                       const CContour& contour, IntegralResult& r);

// Adds the area integral of one whole solved block (nothing for a block
// that is not solved). Code 21 integrates the block into a cleared record,
// divides its value by the block's conductivity and adds it (a block that
// does not conduct adds nothing). Not scaled.
IntegrationOutcome IntegrateBlock(ShowDoc& doc, std::uint32_t descriptor, PostBlock& block,
                                  IntegralResult& r);
// Adds the area integrals of every solved block whose label data is `label`
// (every solved block for null). Not scaled.
IntegrationOutcome IntegrateOverBlocks(ShowDoc& doc, std::uint32_t descriptor, IntegralResult& r,
                                       const BlockLabelData* label);
// Adds the area integrals of every solved block of the conductor group.
// Not scaled.
IntegrationOutcome IntegrateOverConductor(ShowDoc& doc, std::uint32_t descriptor, IntegralResult& r,
                                          const ConductorGroup* group);

// The walks of the integrals, for a family with integrands of its own: the
// same pieces and triangles the integrals above sum, handed to a sink.
// Every piece and triangle lies in one solved block, which is the
// document's current block (its boundary ring built) when the sink runs.
// Triangles cut by the contour come as fans of point records
// interpolated linearly in the cut triangle; a triangle wholly inside
// comes with its own node records. A mesh error stops the walk and is
// returned.
using ContourPieceSink =
    std::function<void(PostBlock& block, const FieldPoint& start, const FieldPoint& end)>;
using TriangleSink = std::function<void(PostBlock& block, const FieldPoint& a, const FieldPoint& b,
                                        const FieldPoint& c)>;
// Every piece of every branch (NoContour without a branch).
IntegrationOutcome WalkContourPieces(ShowDoc& doc, const CContour& contour,
                                     const ContourPieceSink& sink);
// The region of the closed branches (NoContour, NoRegion as above).
IntegrationOutcome WalkRegionTriangles(ShowDoc& doc, const CContour& contour,
                                       const TriangleSink& sink);
// Every triangle of one solved block (nothing for a block not solved).
IntegrationOutcome WalkBlockTriangles(ShowDoc& doc, PostBlock& block, const TriangleSink& sink);

// Where a point lies against a closed branch: 0 outside, 1 on the branch,
// 2 inside (the branch's polygon as IntegrateOverRegion builds it).
int RegionContainsPoint(const CBranch& branch, FloatPoint p);

}  // namespace ShowSpace

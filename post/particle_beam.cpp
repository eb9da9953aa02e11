/*
 * Traces a fan of charged particles from one emitter point through the solved triangle mesh, and
 * finds the place on the traces nearest to a given point. Compute locates the emitter's triangle,
 * sets up one start state per trajectory, and Trace then advances it piece by piece, each piece
 * computed with the field of a single triangle. Within a triangle the order is SetTriangle,
 * LoadTriangle, MersonStep, then Exit when part of the step fell outside. The beam holds what the
 * trace in progress needs (emitter location, cached triangle, step size, angular momentum), so
 * trajectories run one after another. The derived beams supply the accelerations, along an
 * electric field or across a magnetic one.
 */
#include "post/particle_beam.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "post/post_geometry.h"
#include "post/post_mesh.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

// The adaptive step stays within these bounds (seconds): a step that keeps
// growing in a field-free triangle, or shrinking on a state that is not a
// number, never overflows or reaches 0.
constexpr double kMinStep = 1e-30;
constexpr double kMaxStep = 1e6;

bool AllFinite(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// A block the beam may enter: solved, with a boundary ring and a mesh.
bool IsShown(const PostBlock& block) {
    return block.IsSolved() && block.ring != nullptr && !block.meshEdges.empty();
}

// The index of the mesh edge that holds `half` in the block's mesh, or -1
// when the half is not the block's.
int MeshEdgeIndex(const PostBlock& block, const HalfEdge* half) {
    // The empty test comes first because front() and back() below need at least one edge.
    if (block.meshEdges.empty() || half == nullptr) return -1;
    const HalfEdge* first = &block.meshEdges.front().half[0];
    const HalfEdge* last = &block.meshEdges.back().half[1];
    // std::less gives a total order even for pointers into different arrays, where the built-in <
    // promises nothing; `half` may well belong to another block.
    const std::less<const HalfEdge*> before;
    if (before(half, first) || before(last, half)) return -1;
    // Counts in halves, so this relies on the edges lying in memory as pairs of halves with
    // nothing between them: half[1] of edge 3 is 7 halves after the first, and 7 / 2 = 3.
    return static_cast<int>((half - first) / 2);
}

// The outer half of a boundary mesh edge: it leads out of the block.
bool IsOuterHalf(const PostBlock& block, const HalfEdge* half, int* boundaryIndex) {
    // Boundary edges occupy the first boundaryCount places of meshEdges, so a second half with a
    // larger index is an inner edge's and leads to another triangle of the same block.
    // `boundaryIndex` is written only when the answer is true.
    if ((half->side & HalfEdge::kSecond) == 0) return false;
    const int k = MeshEdgeIndex(block, half);
    if (k < 0 || k >= static_cast<int>(block.boundaryCount)) return false;
    if (boundaryIndex != nullptr) *boundaryIndex = k;
    return true;
}

// The inner half of the block's boundary mesh edge from `from` to `to`
// (display units; both blocks copy these nodes from one edge record, so
// their coordinates are equal), or null.
HalfEdge* FindBoundaryHalf(PostBlock& block, FloatPoint from, FloatPoint to) {
    const std::size_t count = std::min<std::size_t>(block.boundaryCount, block.meshEdges.size());
    for (std::size_t k = 0; k < count; ++k) {
        // Only half[0] is tried: on a boundary edge it is the half that belongs to a triangle of
        // the block, which the trace needs as its entry.
        HalfEdge* h = &block.meshEdges[k].half[0];
        const FieldPoint* a = h->node;
        const FieldPoint* b = h->EndNode();
        if (a == nullptr || b == nullptr) continue;
        if (a->x == from.x && a->y == from.y && b->x == to.x && b->y == to.y) return h;
    }
    return nullptr;
}

// The state [x, vx, y, vy, w, vw, s] at the end of a piece (s left alone).
void StateAtEnd(const CParabolicPiece& piece, double state[7]) {
    // Positions and velocities alternate in the state but are separate arrays in the piece. Trace
    // starts each step with s = 0 itself, so state[6] is not needed here.
    const double* p = piece.p1;
    const double* v = piece.v1;
    state[0] = p[0];
    state[1] = v[0];
    state[2] = p[1];
    state[3] = v[1];
    state[4] = p[2];
    state[5] = v[2];
}

// Is a root of the signed distance d(tau) = c0 + c1 tau + c2 tau^2 +
// c3 tau^3 a crossing outwards (the distance grows through 0 there)?
bool LeavesAt(double c1, double c2, double c3, double tau) {
    // The derivative of d at tau, in nested form. Distances are negative inside the triangle, so a
    // positive slope means going out.
    const double slope = c1 + tau * (2.0 * c2 + 3.0 * c3 * tau);
    if (slope != 0.0) return slope > 0.0;
    // With zero slope the curvature decides: d = tau^2 at 0 touches the line and goes outside, so
    // it counts, while d = -tau^2 touches it and turns back in, so it does not.
    return 2.0 * c2 + 6.0 * c3 * tau > 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The beam

CPointSourceBeam::CPointSourceBeam(ShowDoc& doc) : m_doc(doc) {
    if (doc.IsAxisymmetric()) m_flags |= kAxisymmetric;
    // Gives the speed a value that matches the initial energy and mass even if SetParticle is
    // never called.
    m_speed = SpeedFromEnergy(m_energy, m_mass);
}

CPointSourceBeam::~CPointSourceBeam() = default;

// All checks come before the first assignment, so a throw leaves the previous particle whole.
// Energy and speed are stored as given, without a check that they agree; the launch velocity is
// built from the speed alone.
void CPointSourceBeam::SetParticle(double charge, double mass, double energy, double speed) {
    const double values[] = {charge, mass, energy, speed};
    if (!AllFinite(values, 4)) throw std::invalid_argument("a particle value is not a number");
    if (!(mass > 0.0)) throw std::invalid_argument("the mass must be positive");
    if (energy < 0.0) throw std::invalid_argument("the energy must not be negative");
    if (speed < 0.0 || speed >= Particle::kSpeedOfLight)
        throw std::invalid_argument("the speed must lie below the speed of light");
    m_charge = charge;
    m_mass = mass;
    m_energy = energy;
    m_speed = speed;
}

// Takes metres. The third coordinate is the out-of-plane position, or the azimuth angle in an
// axisymmetric problem, and starts at 0. The point is not checked here; Compute does that when it
// locates the emitter.
void CPointSourceBeam::SetEmitter(double x, double y) {
    m_emitter[0] = x;
    m_emitter[1] = y;
    m_emitter[2] = 0.0;
}

// Uses the point itself when a trace can start there. Otherwise it moves the emitter to the centre
// of the triangle found at the point, or of a triangle of the first shown block when none was
// found. On failure the emitter keeps its old position.
bool CPointSourceBeam::PlaceEmitterNear(double x, double y) {
    const EmitterLocation here = LocateEmitter(x, y);
    if (here.Traceable()) {
        SetEmitter(x, y);
        return true;
    }
    HalfEdge* triangle = here.triangle;
    PostBlock* block = here.block;
    if (triangle == nullptr) {
        block = nullptr;
        for (PostBlock& b : m_doc.m_Blocks)
            if (IsShown(b)) {
                block = &b;
                break;
            }
        if (block == nullptr) return false;
        // The inner half of the first boundary edge names a triangle of the
        // block.
        triangle = &block->meshEdges.front().half[0];
    }
    // The ring supplies the boundary nodes whose coordinates are read below, and for the fallback
    // block nothing has built it yet.
    m_doc.BuildBoundaryRing(*block);
    const double f = m_doc.GetUnitsPerMetre();
    double cx = 0.0, cy = 0.0;
    const HalfEdge* h = triangle;
    for (int i = 0; i < 3; ++i, h = NextInTriangle(h)) {
        // The average of the corners, in metres: corners at x = 0, 3 and 6 mm with f = 1000 give
        // 0.003. The centre of a proper triangle lies strictly inside it, clear of nodes and
        // edges.
        cx += double(h->node->x) / f / 3.0;
        cy += double(h->node->y) / f / 3.0;
    }
    // The centre is located again because it can still be refused, and because this call records
    // it in m_location.
    if (!LocateEmitter(cx, cy).Traceable()) return false;
    SetEmitter(cx, cy);
    return true;
}

// Angles are in radians, as they go straight into std::cos and std::sin. The end may be smaller
// than the start; the fan then turns the other way.
void CPointSourceBeam::SetFan(double startAngle, double endAngle, double elevation) {
    const double values[] = {startAngle, endAngle, elevation};
    if (!AllFinite(values, 3)) throw std::invalid_argument("an angle is not a number");
    m_startAngle = startAngle;
    m_endAngle = endAngle;
    m_elevation = elevation;
}

void CPointSourceBeam::SetTrajectoryCount(int count) {
    if (count < 1 || count > kMaxTrajectories)
        throw std::invalid_argument("the number of trajectories is out of range");
    m_count = count;
}

void CPointSourceBeam::SetMaxCrossings(int count) {
    if (count < 1) throw std::invalid_argument("the crossing limit must be at least 1");
    m_maxCrossings = count;
}

// Drops the results only; the emitter, the fan and the particle stay. shrink_to_fit asks for the
// memory back, which clear() alone does not.
void CPointSourceBeam::Erase() {
    m_trajectories.clear();
    m_trajectories.shrink_to_fit();
    m_visits.clear();
    m_visits.shrink_to_fit();
    m_flags &= ~(kTraced | kPicked);
    m_pickedIndex = -1;
}

// Converts metres to the mesh's display units in single precision, the type of the node
// coordinates, so that the exact comparisons with nodes below can succeed. The first block that
// holds the point decides the answer.
EmitterLocation CPointSourceBeam::LocateEmitter(double x, double y) {
    EmitterLocation found;
    const double f = m_doc.GetUnitsPerMetre();
    const FloatPoint p{static_cast<float>(x * f), static_cast<float>(y * f)};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return found;
    for (PostBlock& block : m_doc.m_Blocks) {
        if (!IsShown(block)) continue;
        const int inside = BlockContainsPoint(block, p);
        // A negative result means outside, 0 means on the boundary, and a positive one means
        // inside.
        if (inside < 0) continue;
        if (inside == 0) {
            found.code = EmitterLocation::kOnBoundary;
            found.block = &block;
            m_doc.BuildBoundaryRing(block);
            // Found for PlaceEmitterNear, which moves to this triangle's centre; it may be null,
            // and that method then falls back to another triangle.
            found.triangle = FindTriangleInBlock(block, p);
            break;
        }
        m_doc.BuildBoundaryRing(block);
        HalfEdge* triangle = FindTriangleInBlock(block, p);
        if (triangle == nullptr) continue;
        found.block = &block;
        found.triangle = triangle;
        // The three halves in turn around the triangle; each one's start node is the end node of
        // the one before.
        const HalfEdge* h[3] = {triangle, NextInTriangle(triangle), nullptr};
        h[2] = NextInTriangle(h[1]);
        found.code = EmitterLocation::kInside;
        for (int i = 0; i < 3 && found.code == EmitterLocation::kInside; ++i) {
            const FieldPoint* a = h[i]->node;
            const FieldPoint* b = h[(i + 1) % 3]->node;
            // Tested before the cross product, because at a node that product is 0 too and the
            // point would be taken for one on an edge.
            if ((a->x == p.x && a->y == p.y) || (b->x == p.x && b->y == p.y)) {
                found.code = EmitterLocation::kOnNode;
                break;
            }
            // Twice the signed area of the triangle made by the point and this edge. It is 0
            // exactly when the three lie on one line, which for a point within the triangle means
            // on the edge.
            const double cross = (double(a->x) - p.x) * (double(b->y) - p.y) -
                                 (double(a->y) - p.y) * (double(b->x) - p.x);
            if (cross == 0.0)
                found.code = IsOuterHalf(block, h[i]->Twin(), nullptr)
                                 ? EmitterLocation::kOnBoundary
                                 : EmitterLocation::kOnEdge;
        }
        break;
    }
    // In an axisymmetric problem the radius of the emitter must be positive.
    if (found.code == EmitterLocation::kInside && IsAxisymmetric() && !(y > 0.0))
        found.code = EmitterLocation::kOnBoundary;
    // Trace starts from m_location, so every successful search replaces it; after one that found
    // nothing, the older location stays.
    if (found.Found()) m_location = found;
    return found;
}

// Launch angles are spread evenly with both ends included: 5 trajectories from 0 to 1 rad start at
// 0, 0.25, 0.5, 0.75 and 1. A single trajectory takes the start angle, which also avoids dividing
// by 0. The product is formed in double before the division, so no integer division cuts it down.
void CPointSourceBeam::InitialConditions(int index, double position[3], double velocity[3]) {
    const double theta = m_count < 2
                             ? m_startAngle
                             : m_startAngle + (m_endAngle - m_startAngle) * index / (m_count - 1);
    position[0] = m_emitter[0];
    position[1] = m_emitter[1];
    position[2] = m_emitter[2];
    // The elevation tilts the velocity out of the plane; the squares of the three components add
    // up to the square of m_speed.
    velocity[0] = m_speed * std::cos(theta) * std::cos(m_elevation);
    velocity[1] = m_speed * std::sin(theta) * std::cos(m_elevation);
    velocity[2] = m_speed * std::sin(m_elevation);
    if (IsAxisymmetric()) {
        // An angular rate about the axis; the emitter's radius is positive
        // (LocateEmitter).
        const double r = position[1];
        // An azimuthal speed of 6 at radius 2 becomes a rate of 3, and the angular momentum per
        // unit mass is 3 * 2 * 2 = 12.
        velocity[2] = r > 0.0 ? velocity[2] / r : 0.0;
        // Kept on the beam, not in the trajectory, so it is valid only for the trajectory launched
        // last. Compute therefore calls this right before each Trace.
        m_angularMomentum = velocity[2] * r * r;
    }
}

// Old results are discarded before the emitter is located, so a false return leaves m_count empty
// trajectories and no traced flag.
bool CPointSourceBeam::Compute(const TraceCallbacks& callbacks) {
    m_flags &= ~(kTraced | kPicked);
    m_pickedIndex = -1;
    m_visits.assign(m_doc.m_Blocks.size(), 0);
    m_trajectories.clear();
    m_trajectories.resize(static_cast<std::size_t>(m_count));
    // Called for its side effect as well: it sets m_location, where every trajectory of the fan
    // begins.
    const EmitterLocation where = LocateEmitter(m_emitter[0], m_emitter[1]);
    if (!where.Traceable()) return false;
    for (int i = 0; i < m_count; ++i) {
        double position[3], velocity[3];
        InitialConditions(i, position, velocity);
        CMultiPieceTrajectory& trajectory = m_trajectories[static_cast<std::size_t>(i)];
        // Taken from the velocity rather than the fan angle, so it lies within -pi to pi: a launch
        // at 3 pi / 2 with no elevation is recorded as -pi / 2.
        trajectory.launchAngle = std::atan2(velocity[1], velocity[0]);
        trajectory.Trace(position, velocity, *this, i, callbacks);
        // The trajectories not yet reached stay empty, and the beam still counts as traced, so
        // what was finished can be shown and picked.
        if (trajectory.endReason == TraceEnd::Stopped) break;
    }
    m_flags |= kTraced;
    return true;
}

// A negative index searches all trajectories. Each NearestPoint call also writes the pick fields
// of its own trajectory, and GetPickedValues later reads those of the chosen one.
void CPointSourceBeam::PickPoint(double x, double y, int index) {
    if (index >= static_cast<int>(m_trajectories.size()))
        throw std::invalid_argument("no such trajectory");
    if (!IsTraced()) return;
    const bool axisymmetric = IsAxisymmetric();
    if (index < 0) {
        double best = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < m_trajectories.size(); ++i) {
            const double d = m_trajectories[i].NearestPoint(x, y, axisymmetric);
            if (d < best) {
                best = d;
                index = static_cast<int>(i);
            }
        }
        // Happens when no trajectory has a valid piece: NearestPoint then returns the largest
        // double, which is not below `best`.
        if (index < 0) return;
    }
    CMultiPieceTrajectory& trajectory = m_trajectories[static_cast<std::size_t>(index)];
    // Needed when the caller named the trajectory, since the search above was skipped; after a
    // search it gives the same result again.
    trajectory.NearestPoint(x, y, axisymmetric);
    if (trajectory.pickedPiece < 0) return;
    trajectory[static_cast<std::size_t>(trajectory.pickedPiece)].PositionAt(trajectory.pickedTime,
                                                                            m_picked);
    m_pickedIndex = index;
    m_flags |= kPicked;
}

// Works the values out afresh from the picked piece. pickedTime counts from the start of that
// piece, while timeToPoint and lengthToPoint count from the emitter. Without a pick the default
// values are returned.
PickedValues CPointSourceBeam::GetPickedValues() const {
    PickedValues values;
    if (!HasPick() || m_pickedIndex < 0 || m_pickedIndex >= static_cast<int>(m_trajectories.size()))
        return values;
    const CMultiPieceTrajectory& trajectory =
        m_trajectories[static_cast<std::size_t>(m_pickedIndex)];
    if (trajectory.pickedPiece < 0 || trajectory.pickedPiece >= static_cast<int>(trajectory.size()))
        return values;
    const CParabolicPiece& piece = trajectory[static_cast<std::size_t>(trajectory.pickedPiece)];
    values.trajectory = m_pickedIndex;
    values.launchAngle = trajectory.launchAngle;
    values.totalTime = trajectory.totalTime;
    values.totalLength = trajectory.totalLength;
    values.timeToPoint = trajectory.timeToPick;
    values.lengthToPoint = trajectory.lengthToPick;
    piece.PositionAt(trajectory.pickedTime, values.position);
    piece.VelocityAt(trajectory.pickedTime, values.velocity);
    piece.AccelerationAt(trajectory.pickedTime, values.acceleration);
    return values;
}

// ---------------------------------------------------------------------------
// The current triangle

void CPointSourceBeam::SetTriangle(HalfEdge* triangle) {
    // The half passed here fixes the numbering: its start node becomes corner 0 and it becomes
    // edge 0. Exit and Trace rely on edge 0 being the one the particle came in through.
    m_triangle = triangle;
    m_flags &= ~kTriangleCached;
}

// Fills the cache once per triangle; further steps in it return at the first line. Barycentric,
// FieldAt and Exit read the cache unchecked, so this must have returned true before them.
bool CPointSourceBeam::LoadTriangle() {
    if ((m_flags & kTriangleCached) != 0) return true;
    if (m_triangle == nullptr) return false;
    const double f = m_doc.GetUnitsPerMetre();
    const HalfEdge* h = m_triangle;
    for (int i = 0; i < 3; ++i) {
        const FieldPoint* node = h->node;
        if (node == nullptr) return false;
        m_cache.x[i] = double(node->x) / f;
        m_cache.y[i] = double(node->y) / f;
        m_cache.V[i][0] = node->V[0];
        m_cache.V[i][1] = node->V[1];
        m_cache.U[i] = node->U;
        h = NextInTriangle(h);
    }
    const TriangleCache& c = m_cache;
    m_cache.twiceArea =
        (c.x[1] - c.x[0]) * (c.y[2] - c.y[0]) - (c.x[2] - c.x[0]) * (c.y[1] - c.y[0]);
    // Only counterclockwise triangles pass, which gives the weights and the distances in Exit
    // their signs. The negated test also turns away NaN.
    if (!(m_cache.twiceArea > 0.0) || !std::isfinite(m_cache.twiceArea)) return false;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        // The gradient of corner i's weight, constant over the triangle. For corners (0,0), (1,0),
        // (0,1) the doubled area is 1 and corner 0 gets (-1, -1), matching its weight 1 - x - y.
        m_cache.gx[i] = (c.y[j] - c.y[k]) / c.twiceArea;
        m_cache.gy[i] = (c.x[k] - c.x[j]) / c.twiceArea;
    }
    m_flags |= kTriangleCached;
    return true;
}

bool CPointSourceBeam::Barycentric(double x, double y, double l[3]) const {
    const TriangleCache& c = m_cache;
    // Tested apart, because a NaN weight would not compare below 0 and would pass for inside.
    bool inside = std::isfinite(x) && std::isfinite(y);
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        // The share of the area opposite corner i. In the triangle (0,0), (1,0), (0,1) the point
        // (0.25, 0.25) has weights 0.5, 0.25, 0.25. A weight of 0 is on an edge and counts as
        // inside. The weights are filled in for outside points too.
        l[i] = ((c.x[j] - x) * (c.y[k] - y) - (c.x[k] - x) * (c.y[j] - y)) / c.twiceArea;
        if (l[i] < 0.0) inside = false;
    }
    return inside;
}

void CPointSourceBeam::FieldAt(const double l[3], double F[2], double dFdx[2],
                               double dFdy[2]) const {
    // Linear interpolation of the corner values. For a point outside, the same formula extends the
    // field beyond the triangle, so a step that overshoots still gets usable derivatives.
    const TriangleCache& c = m_cache;
    for (int n = 0; n < 2; ++n) {
        F[n] = dFdx[n] = dFdy[n] = 0.0;
        for (int i = 0; i < 3; ++i) {
            F[n] += l[i] * c.V[i][n];
            dFdx[n] += c.gx[i] * c.V[i][n];
            dFdy[n] += c.gy[i] * c.V[i][n];
        }
    }
}

// ---------------------------------------------------------------------------
// Integration

int CPointSourceBeam::FixedStep(const double y[7], double h, double out[7], double& error,
                                int& worst, CParabolicPiece* store) {
    // One Runge-Kutta-Merson step of size h from y, with five evaluations and an error estimate.
    // Each bit of the result marks a later stage, or the end state, that lay outside the triangle;
    // 0 means all were inside.
    double f1[7], f2[7], f3[7], f4[7], f5[7], s[7];
    // The result is ignored, since a start on an edge may lie just outside by rounding. Only this
    // call gets `store`: the piece's acceleration and its rate of change belong to the start
    // state.
    TrajectoryDerivatives(0.0, y, f1, store);
    int code = 0;
    for (int i = 0; i < 7; ++i) s[i] = y[i] + h * f1[i] / 3.0;
    if (TrajectoryDerivatives(h / 3.0, s, f2, nullptr) != 0) code |= 0x02;
    for (int i = 0; i < 7; ++i) s[i] = y[i] + h * (f1[i] + f2[i]) / 6.0;
    if (TrajectoryDerivatives(h / 3.0, s, f3, nullptr) != 0) code |= 0x04;
    for (int i = 0; i < 7; ++i) s[i] = y[i] + h * (f1[i] + 3.0 * f3[i]) / 8.0;
    if (TrajectoryDerivatives(h / 2.0, s, f4, nullptr) != 0) code |= 0x08;
    for (int i = 0; i < 7; ++i) s[i] = y[i] + h * (f1[i] - 3.0 * f3[i] + 4.0 * f4[i]) / 2.0;
    if (TrajectoryDerivatives(h, s, f5, nullptr) != 0) code |= 0x10;
    for (int i = 0; i < 7; ++i) out[i] = y[i] + h * (f1[i] + 4.0 * f4[i] + f5[i]) / 6.0;
    double end[7];
    // This evaluation does not enter the step; it only tells whether the end state is still
    // inside.
    if (TrajectoryDerivatives(h, out, end, nullptr) != 0) code |= 0x20;
    error = 0.0;
    worst = -1;
    for (int i = 0; i < 7; ++i) {
        // The error is absolute and the largest of all seven components, so positions, velocities
        // and path length share one tolerance.
        const double e = std::fabs(h * (2.0 * f1[i] - 9.0 * f3[i] + 8.0 * f4[i] - f5[i])) / 30.0;
        // A component that is not a number counts as the largest error.
        if (!(e <= error)) {
            // Infinity is used because a NaN stored in `error` would make every later comparison
            // fail and hand `worst` to the next component.
            error = std::isnan(e) ? std::numeric_limits<double>::infinity() : e;
            worst = i;
        }
    }
    return code;
}

// Repeats the step with other sizes until the error fits the tolerance, then overwrites y with the
// end state. When the tries run out, the last step computed is taken whatever its error.
int CPointSourceBeam::MersonStep(double y[7], CParabolicPiece& piece) {
    double h = std::clamp(m_h, kMinStep, kMaxStep);
    double out[7];
    int code = 0;
    bool stored = false;
    m_tries = 0;
    double keep = h;  // the step size the beam carries on with
    for (;;) {
        double error = 0.0;
        int worst = -1;
        // A retry starts from the same state, so the values stored by the first try remain right.
        code = FixedStep(y, h, out, error, worst, stored ? nullptr : &piece);
        stored = true;
        m_lastError = error;
        m_worstComponent = worst;
        keep = h;
        if (m_adaptive == 0) break;
        double next = h;
        // The error is looked at before the code, so a step that leaves the triangle is still
        // shortened until it is accurate. Once accurate it is not lengthened, as Exit has to cut
        // it anyway.
        if (!(error <= m_tolerance))
            next = h / 1.3;
        else if (code != 0)
            break;
        else if (error < m_tolerance / 32.0)
            next = h * 1.31;
        else
            break;
        next = std::clamp(next, kMinStep, kMaxStep);
        keep = next;
        // `next == h` happens when the clamp holds the step at a bound, where another try would
        // only repeat this one.
        if (next == h || ++m_tries >= m_maxTries) break;
        h = next;
    }
    // The size carries over to the next piece and, as Compute does not reset it, to the next
    // trajectory. It can differ from h, the step really taken, when the tries ran out.
    m_h = keep;
    for (int i = 0; i < 7; ++i) y[i] = out[i];
    // Must be h and not `keep`, to match the end state in `out`.
    piece.T = h;
    piece.length = out[6];
    return code;
}

// Finds where the piece's cubic path first goes out through an edge, cuts the piece there and
// returns the edge number, or -1 with the piece unchanged. Time is scaled to tau = t / T, but tau
// is not limited to 1, so the path may also be followed beyond the step to its exit.
int CPointSourceBeam::Exit(CParabolicPiece& piece) {
    const TriangleCache& c = m_cache;
    const double T = piece.T;
    double best = std::numeric_limits<double>::max();
    int bestEdge = -1;
    for (int e = 0; e < 3; ++e) {
        const int n = (e + 1) % 3;
        const double dx = c.x[n] - c.x[e], dy = c.y[n] - c.y[e];
        // Distance from the edge's line times the edge length, positive outside. The factor is
        // harmless, as only roots and signs are used.
        const double d = dy * (piece.p0[0] - c.x[e]) - dx * (piece.p0[1] - c.y[e]);
        const double b1 = T * (dy * piece.v0[0] - dx * piece.v0[1]);
        const double b2 = T * T * (dy * piece.a[0] - dx * piece.a[1]) / 2.0;
        double b3 = T * T * T * (dy * piece.j[0] - dx * piece.j[1]) / 6.0;
        const double scale = std::max({std::fabs(d), std::fabs(b1), std::fabs(b2)});
        // A cubic term this small hardly moves the path, but as a leading coefficient it would
        // make the cubic's roots badly conditioned.
        if (scale > 0.0 && std::fabs(b3) / scale < 1e-6) b3 = 0.0;
        // The start distance is 0 apart from rounding, so d is dropped and the rest divided by
        // tau. With b1 = -2, b2 = 4, b3 = 0 the remaining root is tau = 0.5, where the slope is 2,
        // a path that enters and returns through the same edge.
        const bool entry = e == 0 && (piece.flags & CParabolicPiece::kStartsOnEdge) != 0;
        double roots[3];
        int count = 0;
        if (entry) {
            // The piece starts on this edge: the root at 0 is divided out.
            count = SolvePolynomial3(b1, b2, b3, 0.0, roots);
        } else if (d >= 0.0 && LeavesAt(b1, b2, b3, 0.0)) {
            // On (or, by rounding, just past) this edge's line and heading
            // out: it leaves at once (a trajectory through a mesh node).
            roots[0] = 0.0;
            count = 1;
        } else {
            count = SolvePolynomial3(d, b1, b2, b3, roots);
        }
        for (int i = 0; i < count; ++i) {
            const double tau = roots[i];
            // Also rejects a NaN root. On a tie, as at a corner, the lower edge number is kept.
            if (!(tau >= 0.0) || !(tau < best)) continue;
            if (!LeavesAt(b1, b2, b3, tau)) continue;
            best = tau;
            bestEdge = e;
        }
    }
    if (bestEdge < 0) return -1;
    // Back to seconds; T here is still the length of the full step.
    const double t = best * T;
    piece.T = t;
    piece.PositionAt(t, piece.p1);
    piece.VelocityAt(t, piece.v1);
    // The length set by MersonStep was for the full step, so it is measured again up to the exit.
    piece.length = piece.LengthTo(t, IsAxisymmetric());
    piece.flags |= CParabolicPiece::kValid | CParabolicPiece::kLeftTriangle;
    return bestEdge;
}

// ---------------------------------------------------------------------------
// Trajectories

void CMultiPieceTrajectory::Trace(const double position[3], const double velocity[3],
                                  CPointSourceBeam& beam, int index,
                                  const TraceCallbacks& callbacks) {
    // The outer loop goes from block to block, the inner one from piece to piece until the
    // particle stands on an outer half. Every way out after the location check sets endReason, and
    // the pieces stored so far are kept.
    clear();
    for (int i = 0; i < 3; ++i) {
        startPosition[i] = position[i];
        startVelocity[i] = velocity[i];
    }
    pickedPiece = -1;
    pickedTime = totalLength = totalTime = lengthToPick = timeToPick = 0.0;
    crossings = 0;
    endReason = TraceEnd::NotTraced;

    ShowDoc& doc = beam.m_doc;
    const bool axisymmetric = beam.IsAxisymmetric();
    const bool keepsAngularMomentum = axisymmetric && beam.KeepsAngularMomentum();
    double state[7] = {position[0], velocity[0], position[1], velocity[1],
                       position[2], velocity[2], 0.0};
    PostBlock* block = beam.m_location.block;
    HalfEdge* half = beam.m_location.triangle;
    // LocateEmitter must have succeeded before; otherwise the trajectory stays empty and marked as
    // not traced.
    if (block == nullptr || half == nullptr) return;
    bool onEdge = false;
    bool first = true;
    FloatPoint from{}, to{};  // the boundary segment crossed into the next block
    int stepsHere = 0;
    for (;;) {
        doc.BuildBoundaryRing(*block);
        doc.SetCurrentBlock(block);
        if (!first) {
            // The match is the inner half of the same edge, so it becomes edge 0 of the first
            // triangle in the new block, as `onEdge` expects.
            half = FindBoundaryHalf(*block, from, to);
            if (half == nullptr) {
                endReason = TraceEnd::LeftDomain;
                return;
            }
        }
        first = false;
        const std::ptrdiff_t blockIndex = block - doc.m_Blocks.data();
        if (blockIndex >= 0 && static_cast<std::size_t>(blockIndex) < beam.m_visits.size())
            beam.m_visits[static_cast<std::size_t>(blockIndex)] = 1;
        // Passing the half drops the cached triangle, which belonged to the block just left.
        beam.SetTriangle(half);
        int boundaryIndex = -1;
        while (!IsOuterHalf(*block, half, &boundaryIndex)) {
            if (callbacks.stop && callbacks.stop()) {
                endReason = TraceEnd::Stopped;
                return;
            }
            // A triangle without positive area ends the trace here, before anything divides by
            // that area.
            if (!beam.LoadTriangle()) {
                endReason = TraceEnd::NotFinite;
                return;
            }
            CParabolicPiece piece;
            piece.block = block;
            piece.entry = half;
            piece.flags = onEdge ? CParabolicPiece::kStartsOnEdge : 0;
            // The path length restarts at 0 so that y[6] comes back as this piece's own length.
            double y[7] = {state[0], state[1], state[2], state[3], state[4], state[5], 0.0};
            piece.p0[0] = y[0];
            piece.v0[0] = y[1];
            piece.p0[1] = y[2];
            piece.v0[1] = y[3];
            piece.p0[2] = y[4];
            piece.v0[2] = y[5];
            const int code = beam.MersonStep(y, piece);
            if (keepsAngularMomentum) {
                const double L = beam.m_angularMomentum;
                // Recomputes the rate from the new radius, so integration error cannot build up in
                // the angular momentum: with L = 12 a radius of 2 gives 3.
                y[5] = L == 0.0 ? 0.0 : (y[2] > 0.0 ? L / (y[2] * y[2]) : y[5]);
            }
            bool crossed = false;
            double l[3];
            if (code != 0) {
                // Tried only when some stage fell outside. If the path has no exit but the end
                // state is inside, the step is kept as an ordinary one below.
                const int edge = beam.Exit(piece);
                if (edge >= 0) {
                    HalfEdge* leaving = half;
                    // Edge numbers count from `half`, so `edge` moves around the triangle reach
                    // the edge crossed.
                    for (int i = 0; i < edge; ++i) leaving = NextInTriangle(leaving);
                    // The twin lies in the neighbouring triangle and becomes its edge 0, or it is
                    // the outer half that ends the inner loop.
                    half = leaving->Twin();
                    crossed = true;
                } else if (!AllFinite(y, 7) || !beam.Barycentric(y[0], y[2], l)) {
                    endReason = AllFinite(y, 7) ? TraceEnd::NoCrossing : TraceEnd::NotFinite;
                    return;
                }
            }
            if (!crossed) {
                if (!AllFinite(y, 7)) {
                    endReason = TraceEnd::NotFinite;
                    return;
                }
                // Without a crossing the end comes from the integrator; with one, Exit has already
                // filled it from the path.
                piece.p1[0] = y[0];
                piece.v1[0] = y[1];
                piece.p1[1] = y[2];
                piece.v1[1] = y[3];
                piece.p1[2] = y[4];
                piece.v1[2] = y[5];
                piece.flags |= CParabolicPiece::kValid;
            } else if (keepsAngularMomentum) {
                const double L = beam.m_angularMomentum;
                const double r = piece.p1[1];
                piece.v1[2] = L == 0.0 ? 0.0 : (r > 0.0 ? L / (r * r) : piece.v1[2]);
            }
            // Checked before the piece is stored, so a piece with an end or duration that is not
            // finite never enters the trajectory or the totals.
            if (!AllFinite(piece.p1, 3) || !AllFinite(piece.v1, 3) || !std::isfinite(piece.T)) {
                endReason = TraceEnd::NotFinite;
                return;
            }
            StateAtEnd(piece, state);
            onEdge = crossed;
            // Counts pieces in a row within one triangle, which stops a particle that is nearly at
            // rest or circling there.
            stepsHere = crossed ? 0 : stepsHere + 1;
            totalTime += piece.T;
            totalLength += piece.length;
            push_back(piece);
            if (callbacks.pieceTraced) callbacks.pieceTraced(index, back());
            if (crossed) {
                ++crossings;
                beam.SetTriangle(half);
            }
            // Tested before the loop looks at the new half, so a last allowed crossing that is
            // also on the block's boundary ends as CrossingLimit, not LeftDomain.
            if (crossings >= beam.m_maxCrossings) {
                endReason = TraceEnd::CrossingLimit;
                return;
            }
            if (stepsHere >= CPointSourceBeam::kMaxStepsInTriangle ||
                size() >= static_cast<std::size_t>(CPointSourceBeam::kMaxPieces)) {
                endReason = TraceEnd::PieceLimit;
                return;
            }
        }
        // Through the block's boundary: into the block on the other side of
        // the edge, when there is a solved one.
        const BoundarySource source =
            boundaryIndex >= 0 &&
                    static_cast<std::size_t>(boundaryIndex) < doc.m_BoundarySource.size()
                ? doc.m_BoundarySource[static_cast<std::size_t>(boundaryIndex)]
                : BoundarySource{};
        PostBlock* next = source.tip != nullptr ? source.tip->Twin()->block : nullptr;
        if (next == nullptr || next == block || !next->IsSolved()) {
            endReason = TraceEnd::LeftDomain;
            return;
        }
        if (!IsShown(*next)) {
            endReason = TraceEnd::HiddenBlock;
            return;
        }
        // The outer half runs from the segment's far node back to its near
        // one; the next block's inner half runs the same way. Copied before
        // the next block's ring replaces these nodes.
        from = FloatPoint{half->node->x, half->node->y};
        to = FloatPoint{half->EndNode()->x, half->EndNode()->y};
        // The state and `onEdge` are kept, so the motion goes on without a break in the next
        // block.
        block = next;
    }
}

// Chooses the piece by its straight chord first, then refines the time on that piece alone and
// returns the distance to the curve. With no valid piece it returns the largest double and sets
// pickedPiece to -1.
double CMultiPieceTrajectory::NearestPoint(double x, double y, bool axisymmetric) {
    double best = std::numeric_limits<double>::max();
    int bestPiece = -1;
    double bestU = 0.0;
    for (std::size_t i = 0; i < size(); ++i) {
        const CParabolicPiece& piece = (*this)[i];
        if (!piece.IsValid()) continue;
        const double ax = piece.p0[0], ay = piece.p0[1];
        const double dx = piece.p1[0] - ax, dy = piece.p1[1] - ay;
        const double len2 = dx * dx + dy * dy;
        // The foot of the perpendicular as a fraction of the chord: from (0,0) to (4,0), the point
        // (1,3) gives 4 / 16 = 0.25 and distance 3. A chord of zero length uses its start.
        double u = len2 > 0.0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0.0;
        u = std::clamp(u, 0.0, 1.0);
        const double d = std::hypot(ax + u * dx - x, ay + u * dy - y);
        if (d < best) {
            best = d;
            bestPiece = static_cast<int>(i);
            bestU = u;
        }
    }
    pickedPiece = bestPiece;
    if (bestPiece < 0) return best;
    const CParabolicPiece& piece = (*this)[static_cast<std::size_t>(bestPiece)];
    // From the chord to the curve: Newton steps on (p(t) - q) . v(t) = 0,
    // the foot of the perpendicular from the point, kept within the piece.
    double t = bestU * piece.T;
    for (int i = 0; i < 6 && piece.T > 0.0; ++i) {
        double p[3], v[3], a[3];
        piece.PositionAt(t, p);
        piece.VelocityAt(t, v);
        piece.AccelerationAt(t, a);
        // Half the rate of change of the squared distance; `slope` is its derivative in turn.
        const double g = (p[0] - x) * v[0] + (p[1] - y) * v[1];
        const double slope = v[0] * v[0] + v[1] * v[1] + (p[0] - x) * a[0] + (p[1] - y) * a[1];
        // Without a positive slope a Newton step could head for a farthest point, so the current
        // time is kept.
        if (!(slope > 0.0)) break;
        t = std::clamp(t - g / slope, 0.0, piece.T);
    }
    double p[3];
    piece.PositionAt(t, p);
    best = std::hypot(p[0] - x, p[1] - y);
    pickedTime = t;
    lengthToPick = 0.0;
    timeToPick = 0.0;
    // Whole pieces before the picked one, then the part of the picked piece up to pickedTime.
    for (int i = 0; i < bestPiece; ++i) {
        lengthToPick += (*this)[static_cast<std::size_t>(i)].length;
        timeToPick += (*this)[static_cast<std::size_t>(i)].T;
    }
    lengthToPick += piece.LengthTo(pickedTime, axisymmetric);
    timeToPick += pickedTime;
    return best;
}

// ---------------------------------------------------------------------------
// The forces

int CPointSourceBeamES::TrajectoryDerivatives(double, const double y[7], double f[7],
                                              CParabolicPiece* store) {
    // Fills f with the rates of [x, vx, y, vy, w, vw, s] and returns 1 when the state is outside
    // the triangle or a rate is not finite. The time argument is unused, as the field does not
    // change with time.
    double l[3], E[2], Ex[2], Ey[2];
    int outside = Barycentric(y[0], y[2], l) ? 0 : 1;
    FieldAt(l, E, Ex, Ey);
    const double k = ChargeToMass();
    const bool axisymmetric = IsAxisymmetric();
    const double r = y[2], vx = y[1], vy = y[3];
    double vw = y[5], centrifugal = 0.0, aw = 0.0;
    if (axisymmetric) {
        // The angular rate from the angular momentum; without angular
        // momentum there is no azimuthal motion, on the axis too, and a
        // particle with some never reaches the axis: a state at or below it
        // lies outside every triangle.
        const double L = AngularMomentum();
        if (L == 0.0) {
            vw = 0.0;
        } else if (r > 0.0) {
            // With L = 12 and r = 2 the rate is 3 and the centrifugal term 18. The rate in y[5] is
            // not used when the problem is axisymmetric.
            vw = L / (r * r);
            centrifugal = vw * vw * r;
            // The time derivative of L / r^2.
            aw = -2.0 * vw * vy / r;
        } else {
            vw = 0.0;
            outside = 1;
        }
    }
    f[0] = vx;
    f[1] = k * E[0];
    f[2] = vy;
    f[3] = k * E[1] + centrifugal;
    f[4] = vw;
    f[5] = aw;
    const double azimuthal = axisymmetric ? r * vw : vw;
    // The rate of path length is the full speed; an angular rate must first be multiplied by the
    // radius.
    f[6] = std::sqrt(vx * vx + vy * vy + azimuthal * azimuthal);
    if (store != nullptr) {
        store->a[0] = f[1];
        store->a[1] = f[3];
        store->a[2] = aw;
        // How fast the field changes for the moving particle: its gradient times the velocity.
        const double dEx = Ex[0] * vx + Ey[0] * vy;
        const double dEy = Ex[1] * vx + Ey[1] * vy;
        store->j[0] = k * dEx;
        store->j[1] = k * dEy;
        store->j[2] = 0.0;
        if (axisymmetric && vw != 0.0) {
            // The rate of change of L^2 / r^3, the centrifugal term. r is positive here, because
            // vw is nonzero only in that case.
            store->j[1] += -3.0 * vw * vw * vy;
            // The rate of change of aw = -2 vw vy / r, with aw itself put in for the change of vw.
            store->j[2] = (f[3] - 3.0 * vy * vy / r) * (-2.0 * vw) / r;
        }
    }
    // Makes the step's code nonzero, so Trace does not take such a step as one that stayed inside.
    if (!AllFinite(f, 7)) outside = 1;
    return outside;
}

int CPointSourceBeamMS::TrajectoryDerivatives(double, const double y[7], double f[7],
                                              CParabolicPiece* store) {
    // Same contract as the electric version, but the rate vw is taken from the state and not from
    // a fixed angular momentum, since the magnetic force can change it.
    double l[3], B[2], Bx[2], By[2];
    int outside = Barycentric(y[0], y[2], l) ? 0 : 1;
    FieldAt(l, B, Bx, By);
    const double k = ChargeToMass();
    const double vx = y[1], vy = y[3], vw = y[5], r = y[2];
    // The rate of change of B along the motion.
    const double dB[2] = {Bx[0] * vx + By[0] * vy, Bx[1] * vx + By[1] * vy};
    double a[3] = {0.0, 0.0, 0.0}, j[3] = {0.0, 0.0, 0.0}, azimuthal = vw;
    if (!IsAxisymmetric()) {
        // B = (Bx, By, 0), v = (vx, vy, vw): q v x B / m.
        a[0] = -k * vw * B[1];
        a[1] = k * vw * B[0];
        a[2] = k * (vx * B[1] - vy * B[0]);
        // Each j is the time derivative of the matching a by the product rule.
        j[0] = -k * (a[2] * B[1] + vw * dB[1]);
        j[1] = k * (a[2] * B[0] + vw * dB[0]);
        j[2] = k * (a[0] * B[1] + vx * dB[1] - a[1] * B[0] - vy * dB[0]);
    } else if (r > 0.0) {
        // Axial x, radius r, azimuth angle w: B = (Bz, Br, 0), the
        // azimuthal speed u = r w'.
        const double u = r * vw;
        a[0] = -k * u * B[1];
        a[1] = k * u * B[0] + vw * vw * r;
        // r times the angular acceleration: the magnetic force along the azimuth less the term
        // from the changing radius.
        const double n = k * (vx * B[1] - vy * B[0]) - 2.0 * vy * vw;
        a[2] = n / r;
        // The rate of change of u = r * vw.
        const double du = vy * vw + r * a[2];
        j[0] = -k * (du * B[1] + u * dB[1]);
        j[1] = k * (du * B[0] + u * dB[0]) + 2.0 * vw * a[2] * r + vw * vw * vy;
        const double dn = k * (a[0] * B[1] + vx * dB[1] - a[1] * B[0] - vy * dB[0]) -
                          2.0 * (a[1] * vw + vy * a[2]);
        // The derivative of n / r, with a[2] standing for n / r in the second term.
        j[2] = dn / r - a[2] * vy / r;
        azimuthal = u;
    } else {
        // On or below the axis: no triangle of the meridian plane is there.
        outside = 1;
        azimuthal = 0.0;
    }
    f[0] = vx;
    f[1] = a[0];
    f[2] = vy;
    f[3] = a[1];
    f[4] = vw;
    f[5] = a[2];
    f[6] = std::sqrt(vx * vx + vy * vy + azimuthal * azimuthal);
    if (store != nullptr) {
        for (int i = 0; i < 3; ++i) {
            store->a[i] = a[i];
            store->j[i] = j[i];
        }
    }
    if (!AllFinite(f, 7)) outside = 1;
    return outside;
}

// The caller owns the beam and must be ready for null, returned for any field kind other than 0 or
// 1.
std::unique_ptr<CPointSourceBeam> MakeBeamFor(ShowDoc& doc) {
    switch (doc.GetFieldKind()) {
        case 0:
            return std::make_unique<CPointSourceBeamES>(doc);
        case 1:
            return std::make_unique<CPointSourceBeamMS>(doc);
        default:
            return nullptr;
    }
}

}  // namespace ShowSpace

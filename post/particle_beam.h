#pragma once
// Charged-particle beams in an opened result: a point source (the emitter)
// sends a fan of particles through the field of the results document, and
// each particle's trajectory is integrated in time one mesh triangle at a
// time with an adaptive Kutta-Merson scheme, the field interpolated
// linearly from the triangle's nodal field vectors.
//
// `CPointSourceBeamES` traces through the electric field E of an
// electrostatic result (force q E); `CPointSourceBeamMS` through the flux
// density B of a magnetic result (Lorentz force q v x B). `MakeBeamFor`
// chooses by the document's field kind.
//
// State: [x, vx, y, vy, w, vw, s] in SI units. Plane problems: w and vw
// are the out-of-plane coordinate and velocity. Axisymmetric problems: x is
// the axial coordinate, y the radius, w the azimuth angle and vw its rate;
// in the electric field the angular momentum per mass L = y^2 vw is kept,
// in the magnetic field the azimuthal force changes it.
//
// A trajectory is a chain of `CParabolicPiece`s. It ends when it leaves the
// solved region (cut exactly at the boundary edge), enters a block that is
// not shown, reaches the crossing limit, takes more than kMaxStepsInTriangle
// steps in one triangle or kMaxPieces pieces in all (a particle at rest, or
// circling inside one triangle, would otherwise run for ever), when the
// caller asks it to stop (the window polls Escape), or when its state stops
// being a finite number. How it ended is kept with it.
//
// Model coordinates are display units (post/post_mesh.h); the beam works in
// metres: display units / the document's units per metre.
//
// Runs on the GUI thread, as every evaluation of the results document: a
// trace makes blocks current and builds their boundary rings.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "post/particle_piece.h"

namespace ShowSpace {

class ShowDoc;
class CPointSourceBeam;

// How a trajectory ended.
enum class TraceEnd {
    NotTraced,      // never traced (or the trace was stopped before it)
    LeftDomain,     // reached the boundary of the solved region
    HiddenBlock,    // reached a block that is not shown
    CrossingLimit,  // crossed the beam's maximum number of triangle edges
    PieceLimit,     // too many steps in one triangle, or too many pieces
    NoCrossing,     // a step left the triangle where no edge crossing was found
    Stopped,        // the caller asked to stop
    NotFinite,      // the state or the field stopped being a finite number
};

// What the caller of a trace may watch and ask: `stop` is asked before
// every step (true ends the trace of every trajectory at once);
// `pieceTraced` hears of every piece as it is appended (the window draws
// it).
struct TraceCallbacks {
    std::function<bool()> stop;
    std::function<void(int trajectory, const CParabolicPiece& piece)> pieceTraced;
};

class CMultiPieceTrajectory : public std::vector<CParabolicPiece> {
  public:
    double startPosition[3] = {0.0, 0.0, 0.0};
    double startVelocity[3] = {0.0, 0.0, 0.0};
    double launchAngle = 0.0;  // in-plane angle of the launch direction (rad)
    int pickedPiece = -1;
    double pickedTime = 0.0;  // within the picked piece
    double totalLength = 0.0;
    double totalTime = 0.0;
    double lengthToPick = 0.0;
    double timeToPick = 0.0;
    TraceEnd endReason = TraceEnd::NotTraced;
    int crossings = 0;

    // Traces from the beam's emitter with the given start state (the
    // beam's emitter triangle must be located). Clears what was there.
    void Trace(const double position[3], const double velocity[3], CPointSourceBeam& beam,
               int index, const TraceCallbacks& callbacks);
    // The point of the trajectory nearest to (x, y) (metres), measured in
    // the plane of the picture: the piece whose chord passes nearest (the
    // first on ties), and on its curve the foot of the perpendicular from
    // the point. Sets the picked piece and time, and the path length and
    // time up to that point. Returns the distance; a trajectory without
    // pieces answers the largest double.
    double NearestPoint(double x, double y, bool axisymmetric);
};

using CArrayofTrajectories = std::vector<CMultiPieceTrajectory>;

// Where an emitter lies on the mesh (LocateEmitter).
struct EmitterLocation {
    static constexpr int kInside = 0;      // strictly inside a triangle: traceable
    static constexpr int kOnBoundary = 1;  // on the boundary of its block (or the axis)
    static constexpr int kOnEdge = 2;      // on an edge between two triangles
    static constexpr int kOnNode = 10;     // on a mesh node
    int code = -1;                         // -1: in no shown block
    PostBlock* block = nullptr;
    HalfEdge* triangle = nullptr;  // a triangle that holds the point (on its edge, perhaps)

    bool Found() const { return code >= 0; }
    bool Traceable() const { return code == kInside; }
};

// What the beam's sheet shows of a picked point.
struct PickedValues {
    int trajectory = -1;
    double launchAngle = 0.0;  // rad
    double totalTime = 0.0;
    double totalLength = 0.0;
    double timeToPoint = 0.0;
    double lengthToPoint = 0.0;
    double position[3] = {0.0, 0.0, 0.0};
    double velocity[3] = {0.0, 0.0, 0.0};
    double acceleration[3] = {0.0, 0.0, 0.0};
};

class CPointSourceBeam {
  public:
    static constexpr int kDefaultTrajectories = 11;
    static constexpr int kDefaultMaxCrossings = 500;
    // The most trajectories one beam traces (the sheet refuses more).
    static constexpr int kMaxTrajectories = 1000;
    // A trajectory ends after this many steps without leaving a triangle.
    static constexpr int kMaxStepsInTriangle = 1000;
    // ... or after this many pieces in all.
    static constexpr int kMaxPieces = 50000;

    // Flag bits.
    static constexpr int kAxisymmetric = 0x1;
    static constexpr int kTraced = 0x2;
    static constexpr int kPicked = 0x4;
    static constexpr int kTriangleCached = 0x8;

    explicit CPointSourceBeam(ShowDoc& doc);
    virtual ~CPointSourceBeam();
    CPointSourceBeam(const CPointSourceBeam&) = delete;
    CPointSourceBeam& operator=(const CPointSourceBeam&) = delete;

    // Traces every trajectory from the emitter (located again first).
    // False, with nothing traced, when the emitter is not strictly inside a
    // triangle of a shown block. A stop request ends the trace; what was
    // traced up to then stays (and the trajectories after the stopped one
    // stay untraced).
    bool Compute(const TraceCallbacks& callbacks = {});
    // Frees the pieces and the visit marks and clears the traced and
    // picked flags.
    void Erase();
    // Picks the point of trajectory `index` nearest to (x, y) (metres); a
    // negative index picks on the nearest trajectory. Nothing when not
    // traced. An index past the trajectories throws std::invalid_argument.
    void PickPoint(double x, double y, int index);
    // Where (x, y) (metres) lies; also remembered as the emitter's location
    // when it is found. Blocks in document order, the first shown block
    // whose region and triangles hold the point.
    EmitterLocation LocateEmitter(double x, double y);

    // ---- Particle (SI units) ----
    // Takes all four at once as the sheet has made them agree; refuses
    // (std::invalid_argument, nothing changed) a value that is not a finite
    // number, a mass that is not positive, a negative energy or a speed
    // outside [0, c).
    void SetParticle(double charge, double mass, double energy, double speed);
    double GetCharge() const { return m_charge; }
    double GetMass() const { return m_mass; }
    double GetEnergy() const { return m_energy; }
    double GetSpeed() const { return m_speed; }

    // ---- Emitter and fan ----
    void SetEmitter(double x, double y);  // metres; not located here
    // A starting place for the emitter near (x, y) (metres) that a trace
    // accepts: the point itself when it lies strictly inside a triangle,
    // else the centroid of the triangle there, else of a triangle of the
    // first shown block. False (the emitter unchanged) when no block is
    // shown.
    bool PlaceEmitterNear(double x, double y);
    double GetEmitterX() const { return m_emitter[0]; }
    double GetEmitterY() const { return m_emitter[1]; }
    // Radians; refuses a value that is not finite (std::invalid_argument).
    void SetFan(double startAngle, double endAngle, double elevation);
    double GetStartAngle() const { return m_startAngle; }
    double GetEndAngle() const { return m_endAngle; }
    double GetElevation() const { return m_elevation; }
    // 1 to kMaxTrajectories, else std::invalid_argument.
    void SetTrajectoryCount(int count);
    int GetTrajectoryCount() const { return m_count; }
    // At least 1 (a limit of 0 would never be reached), else
    // std::invalid_argument.
    void SetMaxCrossings(int count);
    int GetMaxCrossings() const { return m_maxCrossings; }

    // ---- Results ----
    const CArrayofTrajectories& GetTrajectories() const { return m_trajectories; }
    bool IsTraced() const { return (m_flags & kTraced) != 0; }
    bool HasPick() const { return (m_flags & kPicked) != 0; }
    bool IsAxisymmetric() const { return (m_flags & kAxisymmetric) != 0; }
    int GetFlags() const { return m_flags; }
    int GetPickedTrajectory() const { return m_pickedIndex; }
    // The picked point (metres; the azimuth angle third in axisymmetric
    // problems).
    const double* GetPickedPoint() const { return m_picked; }
    PickedValues GetPickedValues() const;
    // One byte per block of the document: 1 when a trajectory passed it.
    const std::vector<std::uint8_t>& GetVisitMarks() const { return m_visits; }
    const EmitterLocation& GetEmitterLocation() const { return m_location; }
    ShowDoc& GetDocument() const { return m_doc; }
    // The launch state of trajectory i of the fan.
    void InitialConditions(int index, double position[3], double velocity[3]);

    // ---- Integration ----
    double GetStepSize() const { return m_h; }
    double GetTolerance() const { return m_tolerance; }
    void SetTolerance(double tolerance) { m_tolerance = tolerance; }

    // The derivatives of the state at the current triangle (cached). With
    // `store` the acceleration and its rate at the state go to the piece.
    // Returns 1 when (x, y) lies outside the triangle or the state is not a
    // finite number, else 0.
    virtual int TrajectoryDerivatives(double t, const double y[7], double f[7],
                                      CParabolicPiece* store) = 0;

  protected:
    // True when the trace keeps the angular momentum per mass about the
    // axis (axisymmetric electric field: no azimuthal force).
    virtual bool KeepsAngularMomentum() const { return false; }
    // The current triangle in metres with the nodal field vectors of its
    // block's side, and the gradients of its barycentric coordinates.
    struct TriangleCache {
        double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
        double V[3][2] = {{0, 0}, {0, 0}, {0, 0}};
        double U[3] = {0, 0, 0};
        double twiceArea = 0.0;
        double gx[3] = {0, 0, 0}, gy[3] = {0, 0, 0};
    };
    // Barycentric coordinates of (x, y) in the cached triangle; false when
    // any is negative.
    bool Barycentric(double x, double y, double l[3]) const;
    // The field and its derivatives along x and y at (x, y).
    void FieldAt(const double l[3], double F[2], double dFdx[2], double dFdy[2]) const;
    // Fills the cache from the current triangle when it is not filled;
    // false for a triangle without area.
    bool LoadTriangle();
    const TriangleCache& Cache() const { return m_cache; }
    double ChargeToMass() const { return m_charge / m_mass; }
    double AngularMomentum() const { return m_angularMomentum; }

  private:
    friend class CMultiPieceTrajectory;

    // One adaptive step of the state from the current triangle into the
    // piece; returns the step's stage code (nonzero when a stage lay
    // outside the triangle).
    int MersonStep(double y[7], CParabolicPiece& piece);
    // One fixed step of size h (no adaptation); the stage code, the new
    // state in `out` and the largest component error.
    int FixedStep(const double y[7], double h, double out[7], double& error, int& worst,
                  CParabolicPiece* store);
    // The edge where the piece leaves the cached triangle (0: the entry
    // half's edge, 1 and 2 the next ones); cuts the piece there. -1 when
    // none is found.
    int Exit(CParabolicPiece& piece);
    void SetTriangle(HalfEdge* triangle);

    ShowDoc& m_doc;
    double m_speed = 0.0;
    double m_startAngle = 0.0;
    double m_endAngle = 1.5707963267948966;
    double m_elevation = 0.0;
    double m_emitter[3] = {0.0, 0.0, 0.0};
    double m_charge = -Particle::kElementaryCharge;
    double m_mass = Particle::kElectronMass;
    double m_energy = Particle::kElementaryCharge;  // 1 eV
    double m_angularMomentum = 0.0;
    int m_count = kDefaultTrajectories;
    CArrayofTrajectories m_trajectories;
    std::vector<std::uint8_t> m_visits;
    int m_maxCrossings = kDefaultMaxCrossings;
    int m_flags = 0;
    EmitterLocation m_location;
    HalfEdge* m_triangle = nullptr;
    TriangleCache m_cache;
    double m_picked[3] = {0.0, 0.0, 0.0};
    int m_pickedIndex = -1;
    double m_h = 0.001;
    double m_tolerance = 1e-5;
    double m_lastError = 0.0;
    int m_adaptive = 1;
    int m_tries = 0;
    int m_maxTries = 100;
    int m_worstComponent = -1;
};

// Electrostatics: the force q E.
class CPointSourceBeamES : public CPointSourceBeam {
  public:
    using CPointSourceBeam::CPointSourceBeam;
    int TrajectoryDerivatives(double t, const double y[7], double f[7],
                              CParabolicPiece* store) override;

  protected:
    bool KeepsAngularMomentum() const override { return true; }
};

// Magnetostatics and transient magnetics: the Lorentz force q v x B.
class CPointSourceBeamMS : public CPointSourceBeam {
  public:
    using CPointSourceBeam::CPointSourceBeam;
    int TrajectoryDerivatives(double t, const double y[7], double f[7],
                              CParabolicPiece* store) override;
};

// The beam of a results document: electric for field kind 0, magnetic for
// field kind 1, none for any other.
std::unique_ptr<CPointSourceBeam> MakeBeamFor(ShowDoc& doc);

}  // namespace ShowSpace

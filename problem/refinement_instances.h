#pragma once
// The three instances of the refinement stage (problem/refinement_stage.h).
// One stage serves every problem kind; an instance fixes only what differs
// between the kinds' results files and what "the field" means there:
//
//   instance  kinds          node value          vector per side or sector
//   scalar    0-3, 5, 7      potential (1 f32)   field vector (2 f32)
//   stress    4              displacement (2)    strain xx, yy, xy (3 f32)
//   harmonic  6, 8           complex value (2)   complex field: x re, y re,
//                                                x im, y im (4 f32)
//
// The stress and AC files keep their solver's header (one layer, right
// behind it); an AC layer starts with the circuit block (count, then two
// eight-byte values per element) when the problem has a circuit, then the
// conductor block (eight bytes per conductor value). A stress or AC block
// is a solved block when its label has a material (stress: its three moduli
// are not zero; AC: its first tensor component is not zero) and it has its
// mesh, as their solvers and post-solve stages take it.
//
// Field measures: the scalar one is LinearFieldMeasure or a material curve;
// the AC one sqrt(Re g^T K Re g + Im g^T K Im g) with K the block's linear
// tensor (reluctivity for AC magnetics, permittivity for AC conduction),
// turned to the radial direction for polar axes; the stress one the length
// of the pair of principal values of the stored tensor. The stress results
// hold the fitted strain (not a stress), so that is the tensor measured: the
// measure needs no material, and a refinement only compares it with its own
// mean, never across kinds.

#include <cstddef>

#include "base/material_curve.h"

class CProblemDoc;
class SolveDialog;
namespace DataEditor {
struct Item;
}

namespace ProblemSpace {

enum class RefineInstance { Scalar, Stress, Harmonic };

// The instance of a problem kind: 4 stress, 6 and 8 harmonic, any other
// scalar (the dispatch by slot never hands other kinds to the stage).
RefineInstance RefineInstanceOf(int problemKind);

// Floats per node value and per field vector in a layer record.
struct RefineRecordWidths {
    std::size_t value = 1;
    std::size_t vector = 2;
};
RefineRecordWidths RecordWidthsOf(RefineInstance instance);

// The widest vector any instance stores.
inline constexpr std::size_t kRefineMaxVector = 4;

// sqrt(Re g^T K Re g + Im g^T K Im g), K = diag(kx, ky) turned to the
// radial direction of (x, y) when `polar` and kx != ky.
double HarmonicFieldMeasure(double xRe, double yRe, double xIm, double yIm, double kx, double ky,
                            bool polar, double x, double y);

// hypot(p1, p2) of the principal values p1, p2 of the symmetric tensor
// [[xx, xy], [xy, yy]]: sqrt(xx^2 + yy^2 + 2 xy^2).
double StressFieldMeasure(double xx, double yy, double xy);

// A block label's material as the estimate measures the field with it.
struct RefineBlockMaterial {
    bool present = false;  // the label makes its blocks solved blocks
    bool polar = false;    // the tensor's axes turn with the radius
    bool curve = false;    // scalar kinds: a material curve instead of kx, ky
    float kx = 0.0f;
    float ky = 0.0f;
    float conductivity = 0.0f;
    // AC magnetics: the label's source is a total current, or its blocks
    // are separate conductors (both count conductor values in the layer).
    bool totalCurrent = false;
    bool serial = false;
    MaterialCurve materialCurve;
};

// Decodes an area label of a problem of `kind` as its instance reads it:
// scalar kinds the material tensor (current flow: the conductivities) or
// curve and the conductivity (DecodeScalarBlock); stress only whether the elastic
// constants are defined (the measure needs no material); AC magnetics the
// reluctivities, the conductivity and the conductor flags; AC conduction
// the permittivities. A damaged body throws the label codec's exception.
void DecodeBlockMaterial(const DataEditor::Item& label, int kind, RefineBlockMaterial& material);

// The entries of the stress slot (kind 4) and the AC slot (kinds 6, 8): run
// a RefineStage of the problem's instance; 1 refined, 0 no refinement
// needed, -1 failed.
int RunStressRefineStage(CProblemDoc& problem, SolveDialog& dialog);
int RunHarmonicRefineStage(CProblemDoc& problem, SolveDialog& dialog);

}  // namespace ProblemSpace

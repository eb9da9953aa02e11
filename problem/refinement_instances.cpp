/*
 * Supplies what differs between problem kinds during mesh refinement: the size measure of a field,
 * the record widths and the decoding of block labels into one common material record.
 * RefineInstanceOf sorts the kinds into scalar, stress and harmonic, and both the label decoding
 * and the widths follow that choice. The entry functions at the end build a RefineStage for the
 * problem and return the result of its run.
 */
#include "problem/refinement_instances.h"

#include <cmath>
#include <span>
#include <string>

#include "base/tensor.h"
#include "data/data_doc.h"
#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "data/labels_stress.h"
#include "data/readonly_item.h"
#include "data/scalar_labels.h"
#include "problem/refinement_stage.h"

namespace ProblemSpace {

double HarmonicFieldMeasure(double xRe, double yRe, double xIm, double yIm, double kx, double ky,
                            bool polar, double x, double y) {
    // The real and imaginary parts are measured with the same coefficients at the same point, then
    // joined as a root of squares: 3 and 4 give 5.
    const double re = LinearFieldMeasure(xRe, yRe, kx, ky, polar, x, y);
    const double im = LinearFieldMeasure(xIm, yIm, kx, ky, polar, x, y);
    return std::sqrt(re * re + im * im);
}

double StressFieldMeasure(double xx, double yy, double xy) {
    // Principal values do not depend on the axes, so neither does the measure. It equals the root
    // of xx² + yy² + 2xy²; pure shear of 1 has principal values 1 and -1 and gives about 1.414.
    const PrincipalPair p = PrincipalAxes2(SymTensor2{xx, yy, xy});
    return std::hypot(p.major, p.minor);
}

RefineInstance RefineInstanceOf(int problemKind) {
    switch (problemKind) {
        case 4:
            return RefineInstance::Stress;
        case 6:
        case 8:
            return RefineInstance::Harmonic;
        // Every kind except 4, 6 and 8 is handled as scalar, transient magnetics (7) included.
        default:
            return RefineInstance::Scalar;
    }
}

RefineRecordWidths RecordWidthsOf(RefineInstance instance) {
    switch (instance) {
        case RefineInstance::Scalar:
            return {1, 2};
        case RefineInstance::Stress:
            return {2, 3};
        case RefineInstance::Harmonic:
            return {2, 4};
    }
    // Reached only by a value outside the enumeration; it falls back to the scalar widths.
    return {1, 2};
}

// ---------------------------------------------------------------------------
// Block labels

void DecodeBlockMaterial(const DataEditor::Item& label, int kind, RefineBlockMaterial& mat) {
    // Each branch sets only the fields its kind has, so the caller must pass a record still at its
    // defaults. Otherwise values from an earlier block would remain.
    switch (RefineInstanceOf(kind)) {
        case RefineInstance::Scalar: {
            const ScalarBlockLabel block = DecodeScalarBlock(kind, label);
            mat.present = block.material;
            mat.polar = block.polar;
            // With a curve the constant coefficients kx and ky are not set; the material has to be
            // taken from materialCurve.
            if (block.material && block.curve) {
                mat.curve = true;
                mat.materialCurve =
                    MaterialCurveOf(block.materialCurve, LabelCodec::LabelWhere(label));
            } else if (block.material) {
                mat.kx = block.tensor[0];
                mat.ky = block.tensor[1];
            }
            mat.conductivity = block.conductivity;
            return;
        }
        case RefineInstance::Stress: {
            // Only whether the block is solved: the measure needs no
            // material.
            StressAreaBody body;
            body.Decode(label);
            mat.present = body.elasticity.IsDefined();
            return;
        }
        case RefineInstance::Harmonic:
            // Kinds 6 and 8 share the harmonic measure but keep different label bodies:
            // permittivity fills kx and ky for 8, reluctivity for 6.
            if (kind == 8) {
                ECAreaBody body;
                body.Decode(label);
                mat.present = !body.IsEmpty();
                mat.polar = body.frame == 1;
                mat.kx = body.permittivityX;
                mat.ky = body.permittivityY;
            } else {
                HEAreaBody body;
                body.Decode(label);
                mat.present = !body.IsEmpty();
                mat.polar = body.frame == 1;
                mat.kx = body.reluctivityX;
                mat.ky = body.reluctivityY;
                mat.conductivity = body.conductivity;
                mat.totalCurrent = body.totalCurrent != 0;
                mat.serial = body.serial != 0;
            }
            return;
    }
}

// ---------------------------------------------------------------------------
// Entries

// The stage takes its instance from the problem's kind; the slots keep the
// kinds apart.
int RunStressRefineStage(CProblemDoc& problem, SolveDialog& dialog) {
    RefineStage stage(problem, &dialog);
    return stage.Run();
}

int RunHarmonicRefineStage(CProblemDoc& problem, SolveDialog& dialog) {
    RefineStage stage(problem, &dialog);
    return stage.Run();
}

}  // namespace ProblemSpace

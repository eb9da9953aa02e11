#include "problem/refinement_instances.h"

#include <cmath>
#include <span>
#include <string>

#include "base/tensor.h"
#include "data/current_flow_material.h"
#include "data/data_doc.h"
#include "data/label_body.h"
#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "data/labels_stress.h"
#include "problem/refinement_stage.h"

namespace ProblemSpace {

double HarmonicFieldMeasure(double xRe, double yRe, double xIm, double yIm, double kx, double ky,
                            bool polar, double x, double y) {
    const double re = LinearFieldMeasure(xRe, yRe, kx, ky, polar, x, y);
    const double im = LinearFieldMeasure(xIm, yIm, kx, ky, polar, x, y);
    return std::sqrt(re * re + im * im);
}

double StressFieldMeasure(double xx, double yy, double xy) {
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
    return {1, 2};
}

// ---------------------------------------------------------------------------
// Block labels

namespace {

void DecodeMaterial(const DataEditor::Item& label, int kind, bool& present, bool& polar,
                    bool& curve, float tensor[2], float& conductivity,
                    MaterialCurve& materialCurve) {
    const std::string where = LabelCodec::LabelWhere(label);
    ForEachItem(
        label.body,
        [&](const ItemRef& item) {
            switch (item.Code()) {
                case 1:
                    polar = true;
                    [[fallthrough]];
                case 0:
                    if (kind == CurrentFlow::kProblemKind) {
                        const CurrentFlow::Conductivities sigma =
                            CurrentFlow::DecodeConductivities(item, where);
                        tensor[0] = sigma.x;
                        tensor[1] = sigma.y;
                    } else if ((item.CodeWord() & ItemFlags::kCurve) == ItemFlags::kCurve) {
                        materialCurve = MaterialCurve(
                            std::span<const std::uint8_t>(item.Address(), item.Size()));
                        curve = true;
                    } else {
                        if (item.CodeWord() & ItemFlags::kFormula)
                            LabelCodec::ThrowBadItem(item, where,
                                                     "a formula where numbers are stored");
                        LabelCodec::ReadFloats(item, std::span<float>(tensor, 2), where);
                    }
                    present = true;
                    break;
                case 50:
                    if (kind != 8) {
                        float sigma[1];
                        LabelCodec::ReadFloats(item, sigma, where);
                        conductivity = sigma[0];
                    }
                    break;
                default:
                    break;
            }
        },
        where);
}

}  // namespace

void DecodeBlockMaterial(const DataEditor::Item& label, int kind, RefineBlockMaterial& mat) {
    switch (RefineInstanceOf(kind)) {
        case RefineInstance::Scalar: {
            float tensor[2] = {0.0f, 0.0f};
            DecodeMaterial(label, kind, mat.present, mat.polar, mat.curve, tensor, mat.conductivity,
                           mat.materialCurve);
            mat.kx = tensor[0];
            mat.ky = tensor[1];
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

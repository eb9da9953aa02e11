#include "data/scalar_labels.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "data/current_flow_material.h"
#include "data/label_kinds.h"
#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "data/labels_magnetic.h"

namespace {

// The record of the kind and list, decoded from the label's body.
std::unique_ptr<LabelRecord> DecodeRecord(int problemKind, int list, const DataEditor::Item& label,
                                          const std::string& where) {
    std::unique_ptr<LabelRecord> record = CreateLabelRecord(problemKind, list);
    if (!record)
        throw std::invalid_argument("problem kind " + std::to_string(problemKind) +
                                    " has no labels");
    record->Decode(label.body, where);
    return record;
}

// A source without a kind word: the value alone.
void TakeSingleSource(ScalarBlockLabel& out, const DataItemSingleRW<float>& value) {
    out.source = !value.IsZero();
    static_cast<DataItemSingleRW<float>&>(out.sourceItem) = value;
}

// The material of every block record: whether there is one, its axes, its
// principal values and, for magnetics and heat, the curve in their place.
void TakeMaterial(ScalarBlockLabel& out, bool empty, int frame, float x, float y,
                  const LabelCurve* curve = nullptr) {
    out.material = !empty;
    out.polar = frame == 1;
    out.tensor[0] = x;
    out.tensor[1] = y;
    out.curve = curve != nullptr;
    if (curve != nullptr) CopyCurve(out.materialCurve, *curve);
}

void Map(ScalarBlockLabel& out, const ESAreaBody& r, const std::string&) {
    TakeMaterial(out, r.IsEmpty(), r.frame, r.permittivity1, r.permittivity2);
    TakeSingleSource(out, r.chargeDensity);
}

void Map(ScalarBlockLabel& out, const MSAreaBody& r, const std::string&) {
    TakeMaterial(out, r.IsEmpty(), r.frame, r.reluctivity1, r.reluctivity2,
                 r.nonlinear != 0 ? &r.curve : nullptr);
    out.magnet = r.coerciveX != 0.0f || r.coerciveY != 0.0f;
    out.coercive[0] = r.coerciveX;
    out.coercive[1] = r.coerciveY;
    out.conductivity = r.conductivity;
    out.totalCurrent = r.totalCurrent != 0;
    out.serial = r.serial != 0;
    out.byRadius = r.optionC != 0;
    // An older source item without a kind word says "total current" by its
    // code alone: the source is there even when its value is 0.
    out.source = !r.source.IsZero() || out.totalCurrent || out.serial;
    out.sourceItem = r.source;
    out.sourceKindWord = true;
    out.extraFlag = r.extra.flag;
}

void Map(ScalarBlockLabel& out, const HTAreaBody& r, const std::string&) {
    TakeMaterial(out, r.IsEmpty(), r.frame, r.conductivity1, r.conductivity2,
                 r.nonlinearConductivity != 0 ? &r.conductivityCurve : nullptr);
    TakeSingleSource(out, r.heatSource);
    out.specificHeat = r.specificHeat;
    out.density = r.density;
    out.specificHeatIsCurve = r.nonlinearSpecificHeat != 0;
    if (out.specificHeatIsCurve) CopyCurve(out.specificHeatCurve, r.specificHeatCurve);
}

void Map(ScalarBlockLabel& out, const CFAreaBody& r, const std::string& where) {
    const CurrentFlow::Conductivities sigma = CurrentFlow::ConductivitiesOf(r, where);
    TakeMaterial(out, r.IsEmpty(), r.frame, sigma.x, sigma.y);
}

// The edge kinds written as a bare item, numbered alike in every edge record.
void TakeBareKind(ScalarEdgeLabel& out, int kind) {
    out.floating = kind == LabelCodec::kFloatingEdge;
    out.periodic = kind == LabelCodec::kEvenPeriodicEdge || kind == LabelCodec::kOddPeriodicEdge;
    out.oddPeriodic = kind == LabelCodec::kOddPeriodicEdge;
}

void Map(ScalarEdgeLabel& out, const EdgeBody& r, const std::string&) {
    out.prescribed = r.kind == EdgeBody::dirichlet;
    out.value = r.potential;
    out.surfaceSource = r.kind == EdgeBody::neumann;
    out.surfaceValue = r.neumannValue;
    TakeBareKind(out, r.kind);
}

void Map(ScalarEdgeLabel& out, const HTEdgeBody& r, const std::string&) {
    const bool combined = r.kind == HTEdgeBody::combined;
    out.prescribed = r.kind == HTEdgeBody::temperatureKind;
    out.value = r.temperature;
    out.surfaceSource = combined && (r.combination & HTEdgeBody::kHeatFlux) != 0;
    out.surfaceValue = r.heatFlux;
    out.convection = combined && (r.combination & HTEdgeBody::kConvection) != 0;
    out.convectionItem = r.convection;
    out.radiation = combined && (r.combination & HTEdgeBody::kRadiation) != 0;
    out.radiationItem = r.radiation;
    TakeBareKind(out, r.kind);
}

// Maps the record to the view when it is a `Stored`; true when it was.
template <typename Out, typename Stored>
bool MapIf(Out& out, const LabelRecord& record, const std::string& where) {
    const auto* of = dynamic_cast<const LabelRecordOf<Stored>*>(&record);
    if (of == nullptr) return false;
    Map(out, of->record, where);
    return true;
}

// The view of the label's record, which must be one of `Stored`.
template <typename Out, typename... Stored>
Out DecodeView(int problemKind, int list, const DataEditor::Item& label) {
    const std::string where = LabelCodec::LabelWhere(label);
    const std::unique_ptr<LabelRecord> record = DecodeRecord(problemKind, list, label, where);
    Out out;
    if (!(MapIf<Out, Stored>(out, *record, where) || ...))
        throw std::invalid_argument(std::string("a ") + record->Name() + " has no scalar view");
    return out;
}

}  // namespace

ScalarBlockLabel DecodeScalarBlock(int problemKind, const DataEditor::Item& label) {
    return DecodeView<ScalarBlockLabel, ESAreaBody, MSAreaBody, HTAreaBody, CFAreaBody>(problemKind,
                                                                                        0, label);
}

ScalarEdgeLabel DecodeScalarEdge(int problemKind, const DataEditor::Item& label) {
    return DecodeView<ScalarEdgeLabel, EdgeBody, MSEdgeBody, HTEdgeBody>(problemKind, 1, label);
}

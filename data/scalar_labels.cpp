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
    if (!IsScalarKind(problemKind))
        throw std::invalid_argument("problem kind " + std::to_string(problemKind) +
                                    " has no scalar labels");
    std::unique_ptr<LabelRecord> record = CreateLabelRecord(problemKind, list);
    record->Decode(label.body, where);
    return record;
}

// The record inside, when it is a `Body` (or derives from one).
template <typename Body, typename Stored = Body>
const Body* As(const LabelRecord& record) {
    const auto* of = dynamic_cast<const LabelRecordOf<Stored>*>(&record);
    return of != nullptr ? &of->record : nullptr;
}

// A source without a kind word: the value alone.
void TakeSingleSource(ScalarBlockLabel& out, const DataItemSingleRW<float>& value) {
    out.source = !value.IsZero();
    static_cast<DataItemSingleRW<float>&>(out.sourceItem) = value;
}

void Map(ScalarBlockLabel& out, const ESAreaBody& r) {
    out.material = !r.IsEmpty();
    out.polar = r.frame == 1;
    out.tensor[0] = r.permittivity1;
    out.tensor[1] = r.permittivity2;
    TakeSingleSource(out, r.chargeDensity);
}

void Map(ScalarBlockLabel& out, const MSAreaBody& r) {
    out.material = !r.IsEmpty();
    out.polar = r.frame == 1;
    out.tensor[0] = r.reluctivity1;
    out.tensor[1] = r.reluctivity2;
    out.curve = r.nonlinear != 0;
    if (out.curve) CopyCurve(out.materialCurve, r.curve);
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

void Map(ScalarBlockLabel& out, const HTAreaBody& r) {
    out.material = !r.IsEmpty();
    out.polar = r.frame == 1;
    out.tensor[0] = r.conductivity1;
    out.tensor[1] = r.conductivity2;
    out.curve = r.nonlinearConductivity != 0;
    if (out.curve) CopyCurve(out.materialCurve, r.conductivityCurve);
    TakeSingleSource(out, r.heatSource);
    out.specificHeat = r.specificHeat;
    out.density = r.density;
    out.specificHeatIsCurve = r.nonlinearSpecificHeat != 0;
    if (out.specificHeatIsCurve) CopyCurve(out.specificHeatCurve, r.specificHeatCurve);
}

void Map(ScalarBlockLabel& out, const CFAreaBody& r, const std::string& where) {
    out.material = !r.IsEmpty();
    out.polar = r.frame == 1;
    const CurrentFlow::Conductivities sigma = CurrentFlow::ConductivitiesOf(r, where);
    out.tensor[0] = sigma.x;
    out.tensor[1] = sigma.y;
}

void Map(ScalarEdgeLabel& out, const EdgeBody& r) {
    out.prescribed = r.kind == EdgeBody::dirichlet;
    out.value = r.potential;
    out.surfaceSource = r.kind == EdgeBody::neumann;
    out.surfaceValue = r.neumannValue;
    out.floating = r.kind == EdgeBody::floating;
    out.periodic = r.kind == EdgeBody::evenPeriodic || r.kind == EdgeBody::oddPeriodic;
    out.oddPeriodic = r.kind == EdgeBody::oddPeriodic;
}

void Map(ScalarEdgeLabel& out, const HTEdgeBody& r) {
    const bool combined = r.kind == HTEdgeBody::combined;
    out.prescribed = r.kind == HTEdgeBody::temperatureKind;
    out.value = r.temperature;
    out.surfaceSource = combined && (r.combination & HTEdgeBody::kHeatFlux) != 0;
    out.surfaceValue = r.heatFlux;
    out.convection = combined && (r.combination & HTEdgeBody::kConvection) != 0;
    out.convectionItem = r.convection;
    out.radiation = combined && (r.combination & HTEdgeBody::kRadiation) != 0;
    out.radiationItem = r.radiation;
    out.floating = r.kind == HTEdgeBody::floating;
    out.periodic = r.kind == HTEdgeBody::evenPeriodic || r.kind == HTEdgeBody::oddPeriodic;
    out.oddPeriodic = r.kind == HTEdgeBody::oddPeriodic;
}

}  // namespace

bool IsScalarKind(int problemKind) {
    switch (problemKind) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 5:
        case 7:
            return true;
        default:
            return false;
    }
}

ScalarBlockLabel DecodeScalarBlock(int problemKind, const DataEditor::Item& label) {
    const std::string where = LabelCodec::LabelWhere(label);
    const std::unique_ptr<LabelRecord> record = DecodeRecord(problemKind, 0, label, where);
    ScalarBlockLabel out;
    if (const auto* es = As<ESAreaBody>(*record))
        Map(out, *es);
    else if (const auto* ms = As<MSAreaBody>(*record))
        Map(out, *ms);
    else if (const auto* ht = As<HTAreaBody>(*record))
        Map(out, *ht);
    else if (const auto* cf = As<CFAreaBody>(*record))
        Map(out, *cf, where);
    else
        throw std::logic_error(std::string("no scalar view of ") + record->Name());
    return out;
}

ScalarEdgeLabel DecodeScalarEdge(int problemKind, const DataEditor::Item& label) {
    const std::string where = LabelCodec::LabelWhere(label);
    const std::unique_ptr<LabelRecord> record = DecodeRecord(problemKind, 1, label, where);
    ScalarEdgeLabel out;
    if (const auto* edge = As<EdgeBody>(*record))
        Map(out, *edge);
    else if (const auto* magnetic = As<EdgeBody, MSEdgeBody>(*record))
        Map(out, *magnetic);
    else if (const auto* heat = As<HTEdgeBody>(*record))
        Map(out, *heat);
    else
        throw std::logic_error(std::string("no scalar view of ") + record->Name());
    return out;
}

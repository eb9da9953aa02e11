#pragma once
// The block and edge labels of the scalar problem kinds (0 electrostatics,
// 1 and 7 magnetics, 2 and 3 heat transfer, 5 current flow) as the field
// computations take them.
//
// A label is decoded once, by the record of its kind and list (the table of
// data/label_kinds.h, the records of data/labels_*.h): the record decides
// which item holds which property, which older codes it reads, which item of
// a kind wins and which payloads it refuses. These views only name the
// record's fields by the part they play in a field computation (a material
// tensor, a source, a capacity, a condition), the same for every scalar kind,
// so that the solver input, the post-solve stage, the import stages, the
// refinement stage and the post-processor all take one meaning of every
// item. Values stay in the record's editable items; a reader takes them into
// its read-only items with DataItemSingleRO::ReadFromEditable and its curves
// with MaterialCurveOf (data/readonly_item.h). What one reader cannot use (a
// curve in a linear solve, a prescribed value given by a curve) is that
// reader's own check on the view. Vertex labels of every scalar kind are
// NodeBody (data/labels_electro.h) and need no view.

#include <cstdint>

#include "data/data_item.h"
#include "data/label_body.h"

// A block label of a scalar kind.
struct ScalarBlockLabel {
    // The label gives its blocks a material: its record is not empty (the
    // first tensor value is not 0, or the material is a curve).
    bool material = false;
    // The tensor's axes turn with the radius (stored under item 1).
    bool polar = false;
    // The material's principal values, X then Y: the permittivity (F/m),
    // the reluctivity (m/H), the thermal conductivity (W/(m K)) or, for
    // current flow, the conductivity (S/m) of the stored resistivity
    // (CurrentFlow::ConductivitiesOf).
    float tensor[2] = {0.0f, 0.0f};
    // Magnetics and heat: the material is a curve (H over B, k over T) in
    // place of the tensor.
    bool curve = false;
    LabelCurve materialCurve;
    // Magnetics: a coercive force (A/m) that is not 0 in both directions.
    bool magnet = false;
    float coercive[2] = {0.0f, 0.0f};
    // Magnetics: the conductivity (S/m) of the eddy currents.
    float conductivity = 0.0f;
    // A source is given: the charge density (electrostatics), the current
    // density or total current (magnetics), the heat source (heat). Its
    // value (number, formula or curve) and, for magnetics, its kind word.
    bool source = false;
    DataAreaSourceRW sourceItem{66, 65, 1.0};
    // Magnetics' source carries a kind word; a source without one may be a
    // curve of the field value (a heat source over the temperature).
    bool sourceKindWord = false;
    bool totalCurrent = false;  // the value is the block's total current
    bool serial = false;        // the blocks are conductors in series
    bool byRadius = false;      // the source is divided by the radius
    // Heat: the capacity, specific heat (J/(kg K)) or its curve over the
    // temperature, times the density (kg/m3).
    float specificHeat = 0.0f;
    float density = 0.0f;
    bool specificHeatIsCurve = false;
    LabelCurve specificHeatCurve;
    // Magnetics: the extra record's switch (items 220, 221), which no solver
    // of this build gives a meaning.
    std::int32_t extraFlag = 0;
};

// An edge label of a scalar kind. Only the items of the conditions that are
// set are meaningful.
struct ScalarEdgeLabel {
    // A prescribed value a0 + ax x + ay y or formula: the potential or the
    // temperature.
    bool prescribed = false;
    DataItemLinearRW value{101, 100, 1.0};
    // A surface source: the charge or current density, the heat flux.
    bool surfaceSource = false;
    DataItemSingleRW<float> surfaceValue{111, 110, 1.0};
    // Heat: convection and radiation to an ambient temperature.
    bool convection = false;
    DataEdgeThirdRW convectionItem;
    bool radiation = false;
    DataEdgeRadRW radiationItem;
    bool floating = false;     // an edge of one unknown constant value
    bool periodic = false;     // periodic with the edge it is paired with
    bool oddPeriodic = false;  // and of the opposite sign
};

namespace DataEditor {
struct Item;
}

// The view of a block label (list 0) or an edge label (list 1) of
// `problemKind`, decoded by the kind's record: a damaged body throws the
// record's CArchiveException naming the label; a current-flow resistivity
// without a conductivity is refused likewise. A kind that is not scalar is
// a programming error (std::invalid_argument).
ScalarBlockLabel DecodeScalarBlock(int problemKind, const DataEditor::Item& label);
ScalarEdgeLabel DecodeScalarEdge(int problemKind, const DataEditor::Item& label);

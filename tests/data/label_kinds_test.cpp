/*
 * Checks the label records of nine problem kinds (0 to 8) and three lists (0 to 2): creating,
 * encoding, decoding, comparing and cloning them. Rows() gives each kind and list a function that
 * fills a record and one that compares two, and the round-trip test runs them. CodeTable() says
 * which item codes each kind reads; the last test tries the codes from 0 to 255 against it,
 * through DecodeLabel and partly through a stored and reloaded document. A changed record field or
 * code needs matching changes in its Fill function, ExpectSame overload and table row.
 */
#include "data/label_kinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "data/labels_magnetic.h"
#include "data/labels_stress.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"
#include "tests/data/data_doc_fixture.h"

namespace {

// ---- Field-by-field expectations ----

void ExpectItem(const DataItemSingleRW<float>& got, const DataItemSingleRW<float>& want,
                const char* what) {
    // The trace puts the name of the value into failure messages, because the same lines serve
    // many fields.
    SCOPED_TRACE(what);
    EXPECT_EQ(got.Code(), want.Code());
    EXPECT_EQ(got.HasFormula(), want.HasFormula());
    EXPECT_EQ(got.HasCurve(), want.HasCurve());
    // An item with a formula is judged by its text alone; its plain number is not looked at.
    if (want.HasFormula())
        EXPECT_EQ(got.FormulaText(), want.FormulaText());
    else
        EXPECT_EQ(got.PlainValue(), want.PlainValue());
    // Has to come before the loop, which uses the indexes of want on got. ASSERT leaves only this
    // helper, so the caller goes on with its next field.
    ASSERT_EQ(got.Curve().Count(), want.Curve().Count());
    for (int i = 0; i < want.Curve().Count(); ++i) {
        EXPECT_EQ(got.Curve().At(i).x, want.Curve().At(i).x);
        EXPECT_EQ(got.Curve().At(i).y, want.Curve().At(i).y);
    }
}

// Stricter than the curve part of ExpectItem: the b value of each point and the four view numbers
// must survive as well.
void ExpectCurve(const LabelCurve& got, const LabelCurve& want) {
    ASSERT_EQ(got.Count(), want.Count());
    for (int i = 0; i < want.Count(); ++i) {
        EXPECT_EQ(got.At(i).x, want.At(i).x);
        EXPECT_EQ(got.At(i).y, want.At(i).y);
        EXPECT_EQ(got.At(i).b, want.At(i).b);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got.view[i], want.view[i]);
}

// MakeRow picks among these overloads at compile time by its Body type. In each of them g is the
// decoded record and w the one that was filled, and where a record has alternatives, w decides
// which of them is compared.
void ExpectSame(const ESAreaBody& g, const ESAreaBody& w) {
    EXPECT_EQ(g.frame, w.frame);
    EXPECT_EQ(g.permittivity1, w.permittivity1);
    EXPECT_EQ(g.permittivity2, w.permittivity2);
    ExpectItem(g.chargeDensity, w.chargeDensity, "density");
}
// MSEdgeBody has no overload of its own and is compared here as an EdgeBody. Only the value that
// belongs to the kind is checked.
void ExpectSame(const EdgeBody& g, const EdgeBody& w) {
    EXPECT_EQ(g.kind, w.kind);
    if (w.kind == EdgeBody::dirichlet) ExpectItem(g.potential, w.potential, "potential");
    if (w.kind == EdgeBody::neumann) ExpectItem(g.neumannValue, w.neumannValue, "Neumann");
}
void ExpectSame(const NodeBody& g, const NodeBody& w) {
    EXPECT_EQ(g.kind, w.kind);
    if (w.kind == NodeBody::dirichlet) ExpectItem(g.value, w.value, "value");
    if (w.kind == NodeBody::loading) ExpectItem(g.source, w.source, "source");
}
void ExpectSame(const CFAreaBody& g, const CFAreaBody& w) {
    EXPECT_EQ(g.frame, w.frame);
    EXPECT_EQ(g.resistivityX, w.resistivityX);
    EXPECT_EQ(g.resistivityY, w.resistivityY);
}
void ExpectSame(const MSAreaBody& g, const MSAreaBody& w) {
    EXPECT_EQ(g.nonlinear, w.nonlinear);
    EXPECT_EQ(g.frame, w.frame);
    EXPECT_EQ(g.totalCurrent, w.totalCurrent);
    EXPECT_EQ(g.optionC, w.optionC);
    EXPECT_EQ(g.serial, w.serial);
    // Only the description in use is compared: the curve when nonlinear is set, otherwise the two
    // reluctivities. FillMSNonlinear is the row function that reaches the curve.
    if (!w.nonlinear) {
        EXPECT_EQ(g.reluctivity1, w.reluctivity1);
        EXPECT_EQ(g.reluctivity2, w.reluctivity2);
    } else {
        ExpectCurve(g.curve, w.curve);
    }
    ExpectItem(g.source, w.source, "source");
    // ExpectItem sees the source just as a single float item, so the kind of source needs a check
    // of its own.
    EXPECT_EQ(g.source.SourceKind(), w.source.SourceKind());
    EXPECT_EQ(g.coerciveX, w.coerciveX);
    EXPECT_EQ(g.coerciveY, w.coerciveY);
    EXPECT_EQ(g.conductivity, w.conductivity);
    EXPECT_EQ(g.extra.flag, w.extra.flag);
    EXPECT_EQ(g.extra.value, w.extra.value);
}
void ExpectSame(const HTAreaBody& g, const HTAreaBody& w) {
    EXPECT_EQ(g.frame, w.frame);
    EXPECT_EQ(g.nonlinearConductivity, w.nonlinearConductivity);
    EXPECT_EQ(g.nonlinearSpecificHeat, w.nonlinearSpecificHeat);
    // Conductivity and specific heat switch between numbers and a curve independently of each
    // other, hence two separate flags and branches.
    if (w.nonlinearConductivity) {
        ExpectCurve(g.conductivityCurve, w.conductivityCurve);
    } else {
        EXPECT_EQ(g.conductivity1, w.conductivity1);
        EXPECT_EQ(g.conductivity2, w.conductivity2);
    }
    if (w.nonlinearSpecificHeat)
        ExpectCurve(g.specificHeatCurve, w.specificHeatCurve);
    else
        EXPECT_EQ(g.specificHeat, w.specificHeat);
    ExpectItem(g.heatSource, w.heatSource, "heat source");
    EXPECT_EQ(g.density, w.density);
}
void ExpectSame(const HTEdgeBody& g, const HTEdgeBody& w) {
    EXPECT_EQ(g.kind, w.kind);
    EXPECT_EQ(g.combination, w.combination);
    if (w.kind == HTEdgeBody::temperatureKind)
        ExpectItem(g.temperature, w.temperature, "temperature");
    // combination is a set of bits, so one edge can have several of these parts compared, while
    // the temperature above depends on kind.
    if (w.combination & HTEdgeBody::kHeatFlux) ExpectItem(g.heatFlux, w.heatFlux, "flux");
    if (w.combination & HTEdgeBody::kConvection) {
        ExpectItem(g.convection.Coefficient(), w.convection.Coefficient(), "h");
        ExpectItem(g.convection.Temperature(), w.convection.Temperature(), "convection T");
    }
    if (w.combination & HTEdgeBody::kRadiation) {
        // The radiation coefficient may come back up to 1e-6 away from what was set, and only its
        // plain value is compared. The radiation temperature goes through the exact comparison.
        EXPECT_NEAR(g.radiation.Coefficient().PlainValue(), w.radiation.Coefficient().PlainValue(),
                    1e-6);
        ExpectItem(g.radiation.Temperature(), w.radiation.Temperature(), "radiation T");
    }
}
void ExpectSame(const StressAreaBody& g, const StressAreaBody& w) {
    EXPECT_EQ(g.frame, w.frame);
    // The elastic constants are compared by the type's own Differs, so this line is only as strict
    // as that method.
    EXPECT_FALSE(g.elasticity.Differs(w.elasticity));
    EXPECT_EQ(g.thermalStrain.Expansion(), w.thermalStrain.Expansion());
    ExpectItem(g.thermalStrain.SubItem(0), w.thermalStrain.SubItem(0), "temperature difference");
    ExpectItem(g.thermalStrain.SubItem(1), w.thermalStrain.SubItem(1), "second strain value");
    ExpectItem(g.bodyForce.SubItem(0), w.bodyForce.SubItem(0), "body force X");
    ExpectItem(g.bodyForce.SubItem(1), w.bodyForce.SubItem(1), "body force Y");
    EXPECT_EQ(g.limits.value, w.limits.value);
}
void ExpectSame(const SAEdgeBody& g, const SAEdgeBody& w) {
    EXPECT_EQ(g.frame, w.frame);
    EXPECT_EQ(g.fixedX, w.fixedX);
    EXPECT_EQ(g.fixedY, w.fixedY);
    // A displacement is compared only along an axis that is fixed; for a free axis the number may
    // differ without failing the test.
    if (w.fixedX) {
        EXPECT_EQ(g.displacementX, w.displacementX);
    }
    if (w.fixedY) {
        EXPECT_EQ(g.displacementY, w.displacementY);
    }
    ExpectItem(g.pressure, w.pressure, "pressure");
    ExpectItem(g.force.SubItem(0), w.force.SubItem(0), "force X");
    ExpectItem(g.force.SubItem(1), w.force.SubItem(1), "force Y");
}
void ExpectSame(const SANodeBody& g, const SANodeBody& w) {
    EXPECT_EQ(g.frame, w.frame);
    EXPECT_EQ(g.constrainedX, w.constrainedX);
    EXPECT_EQ(g.constrainedY, w.constrainedY);
    // Unlike the stress edge, the vertex has its displacements compared whether or not the axis is
    // constrained.
    EXPECT_EQ(g.displacementX, w.displacementX);
    EXPECT_EQ(g.displacementY, w.displacementY);
    EXPECT_EQ(g.springKX, w.springKX);
    EXPECT_EQ(g.springDX, w.springDX);
    EXPECT_EQ(g.springKY, w.springKY);
    EXPECT_EQ(g.springDY, w.springDY);
    ExpectItem(g.force.SubItem(0), w.force.SubItem(0), "force X");
    ExpectItem(g.force.SubItem(1), w.force.SubItem(1), "force Y");
}
void ExpectSame(const HEAreaBody& g, const HEAreaBody& w) {
    EXPECT_EQ(g.frame, w.frame);
    EXPECT_EQ(g.totalCurrent, w.totalCurrent);
    EXPECT_EQ(g.serial, w.serial);
    EXPECT_EQ(g.reluctivityX, w.reluctivityX);
    EXPECT_EQ(g.reluctivityY, w.reluctivityY);
    EXPECT_EQ(g.conductivity, w.conductivity);
    // Amplitude and phase are separate items, and each can hold a formula or a number regardless
    // of the other.
    ExpectItem(g.source.Amplitude(), w.source.Amplitude(), "amplitude");
    ExpectItem(g.source.Phase(), w.source.Phase(), "phase");
}
void ExpectSame(const ECAreaBody& g, const ECAreaBody& w) {
    EXPECT_EQ(g.frame, w.frame);
    EXPECT_EQ(g.permittivityX, w.permittivityX);
    EXPECT_EQ(g.permittivityY, w.permittivityY);
    EXPECT_EQ(g.conductivityX, w.conductivityX);
    EXPECT_EQ(g.conductivityY, w.conductivityY);
}
void ExpectSame(const HEEdgeBody& g, const HEEdgeBody& w) {
    EXPECT_EQ(g.kind, w.kind);
    if (w.kind == HEEdgeBody::dirichlet) {
        ExpectItem(g.dirichletValue.Amplitude(), w.dirichletValue.Amplitude(), "amplitude");
        ExpectItem(g.dirichletValue.Phase(), w.dirichletValue.Phase(), "phase");
    }
    if (w.kind == HEEdgeBody::neumann) {
        ExpectItem(g.neumannValue.SubItem(0), w.neumannValue.SubItem(0), "amplitude");
        ExpectItem(g.neumannValue.SubItem(1), w.neumannValue.SubItem(1), "phase");
    }
}
void ExpectSame(const HENodeBody& g, const HENodeBody& w) {
    EXPECT_EQ(g.kind, w.kind);
    // Both references are chosen by the kind of w, so the same member is compared in both records
    // even if g came back with another kind. A kind other than dirichlet leads to loadingValue.
    const DataItemMultiRW<2>& gv =
        w.kind == HENodeBody::dirichlet ? g.dirichletValue : g.loadingValue;
    const DataItemMultiRW<2>& wv =
        w.kind == HENodeBody::dirichlet ? w.dirichletValue : w.loadingValue;
    ExpectItem(gv.SubItem(0), wv.SubItem(0), "amplitude");
    ExpectItem(gv.SubItem(1), wv.SubItem(1), "phase");
}

// ---- Records with a non-default value in every field they write ----

LabelCurve TwoPointCurve(double x0, double y0, double x1, double y1) {
    // The view gets x0 and y1 in its first and last place, for example 300 and 30 for the points
    // (300, 45) and (900, 30), which gives ExpectCurve view numbers taken from the data. The
    // changed mark is cleared last, after the points are set, so the curve goes into a record
    // unmarked.
    LabelCurve curve;
    curve.SetPoint(x0, y0);
    curve.SetPoint(x1, y1);
    curve.view[0] = static_cast<float>(x0);
    curve.view[3] = static_cast<float>(y1);
    curve.SetChanged(false);
    return curve;
}

// One kind and list of the round-trip test. fill and check take the base type LabelRecord, which
// lets records with different bodies share one table.
struct Row {
    const char* name;
    int kind;
    int list;
    const char* recordName;
    std::function<void(LabelRecord&)> fill;
    std::function<void(const LabelRecord&, const LabelRecord&)> check;
};

// Wraps the typed functions so that they accept a LabelRecord. The dynamic_cast works on
// references and throws std::bad_cast on a mismatch, so a row whose kind and list create a record
// of another type fails and is not filled wrongly.
template <typename Body>
Row MakeRow(const char* name, int kind, int list, const char* recordName, void (*fill)(Body&)) {
    return Row{name,
               kind,
               list,
               recordName,
               [fill](LabelRecord& r) { fill(dynamic_cast<LabelRecordOf<Body>&>(r).record); },
               [](const LabelRecord& got, const LabelRecord& want) {
                   ExpectSame(dynamic_cast<const LabelRecordOf<Body>&>(got).record,
                              dynamic_cast<const LabelRecordOf<Body>&>(want).record);
               }};
}

// Paired fields get different numbers, here 2.5e-11 and 3.5e-11, so a record that swapped them on
// its way through the body would fail the check.
void FillES(ESAreaBody& a) {
    a.frame = 1;
    a.permittivity1 = 2.5e-11f;
    a.permittivity2 = 3.5e-11f;
    a.chargeDensity.SetFormulaText("2*x+t");
}
void FillEdgeDirichlet(EdgeBody& e) {
    e.kind = EdgeBody::dirichlet;
    e.potential.SetFormulaText("1+2*x");
}
// Takes MSEdgeBody although it touches only the edge fields: MakeRow wants a pointer to a function
// of exactly its Body type, and a function taking EdgeBody would not convert.
void FillMSEdgeNeumann(MSEdgeBody& e) {
    e.kind = EdgeBody::neumann;
    e.neumannValue.SetValue(-4);
}
// This and FillNodeDirichlet serve the vertex rows of six kinds. Between them they cover both node
// kinds, one with a plain value and one with a formula.
void FillNodeLoading(NodeBody& n) {
    n.kind = NodeBody::loading;
    n.source.SetValue(3.5f);
}
void FillNodeDirichlet(NodeBody& n) {
    n.kind = NodeBody::dirichlet;
    n.value.SetFormulaText("sin(t)");
}
void FillCF(CFAreaBody& c) {
    c.frame = 1;
    c.resistivityX = 1.7e-8f;
    c.resistivityY = 2.7e-8f;
}
// Sets the option words, the coercive pair and the extra block to non-zero values, but leaves
// nonlinear and the curve alone, so the curve case needs the row of kind 7.
void FillMSLinear(MSAreaBody& a) {
    a.frame = 1;
    a.totalCurrent = 1;
    a.optionC = 1;
    a.serial = 1;
    a.reluctivity1 = 795.7747f;
    a.reluctivity2 = 1591.549f;
    a.source.SetFormulaText("1000*sin(t)");
    a.coerciveX = -5;
    a.coerciveY = 7;
    a.conductivity = 5.8e7f;
    a.extra.flag = 1;
    a.extra.value = {1, 2, 3};
}
void FillMSNonlinear(MSAreaBody& a) {
    a.nonlinear = 1;
    a.curve = TwoPointCurve(0, 0, 1000, 1.5);
    a.source.SetValue(2);
}
void FillHTLinear(HTAreaBody& a) {
    a.frame = 1;
    a.conductivity1 = 45;
    a.conductivity2 = 40;
    a.heatSource.SetFormulaText("1e6*t");
    a.specificHeat = 460;
    a.density = 7800;
}
void FillHTNonlinear(HTAreaBody& a) {
    a.nonlinearConductivity = 1;
    a.conductivityCurve = TwoPointCurve(300, 45, 900, 30);
    a.nonlinearSpecificHeat = 1;
    a.specificHeatCurve = TwoPointCurve(300, 460, 900, 650);
    // The heat source gets a curve of its own, next to the two material curves. Filling the curve
    // and marking it as in use are separate steps, and ExpectItem checks both HasCurve and the
    // points.
    a.heatSource.Curve() = TwoPointCurve(300, 1, 900, 2);
    a.heatSource.SetCurveInUse(true);
    a.density = 2700;
}
void FillHTEdgeCombined(HTEdgeBody& e) {
    e.kind = HTEdgeBody::combined;
    // 7 has the three lowest bits set, and the flux, convection and radiation parts are all
    // filled, with formulas and plain values mixed.
    e.combination = 7;
    e.heatFlux.SetFormulaText("100*t");
    e.convection.Coefficient().SetValue(25);
    e.convection.Temperature().SetFormulaText("293+t");
    e.radiation.Coefficient().SetValue(0.8f);
    e.radiation.Temperature().SetValue(280);
}
// Leaves combination at its default, so the temperature is the value this row is about.
void FillHTEdgeTemperature(HTEdgeBody& e) {
    e.kind = HTEdgeBody::temperatureKind;
    e.temperature.SetValue(373);
}
void FillSAArea(StressAreaBody& a) {
    a.frame = 1;
    a.elasticity = {2e11f, 1e11f, 1.5e11f, 0.3f, 0.25f, 0.2f, 8e10f};
    // The three expansion numbers rise in steps, which makes a change of their order visible; the
    // limits below do the same with 1 to 6.
    a.thermalStrain.Expansion() = {1e-5f, 2e-5f, 3e-5f};
    a.thermalStrain.SubItem(0).SetFormulaText("100*t");
    a.thermalStrain.SubItem(1).SetValue(5);
    a.bodyForce.SubItem(0).SetValue(3);
    a.bodyForce.SubItem(1).SetFormulaText("-9.81*7800");
    a.limits.value = {1, 2, 3, 4, 5, 6};
}
// Only the Y axis is marked as fixed, and only its displacement is given. fixedX keeps its
// default, so the row also shows that the two axes are stored separately.
void FillSAEdge(SAEdgeBody& e) {
    e.frame = 1;
    e.fixedY = 1;
    e.displacementY = {0.001f, 0.002f, 0.003f};
    e.pressure.SetFormulaText("1e5*y");
    e.force.SubItem(0).SetValue(12);
    e.force.SubItem(1).SetValue(13);
}
// The constraint is set along Y and the spring along X, so a mix-up of the axes shows in either
// group.
void FillSANode(SANodeBody& n) {
    n.frame = 1;
    n.constrainedY = 1;
    n.displacementY = 0.5f;
    n.springKX = 1e6f;
    n.springDX = 0.01f;
    n.force.SubItem(0).SetFormulaText("t");
    n.force.SubItem(1).SetValue(-1);
}
void FillHE(HEAreaBody& a) {
    a.frame = 1;
    a.totalCurrent = 1;
    a.serial = 1;
    a.reluctivityX = 795774.6875f;
    // Unlike 795774.6875 above, which a float holds exactly (20 bits before the point and 11/16
    // after it), this number is already rounded by the compiler. The check compares two floats, so
    // the rounding does no harm.
    a.reluctivityY = 397887.34f;
    a.conductivity = 3.7e7f;
    a.source.Amplitude().SetFormulaText("10*x");
    a.source.Phase().SetValue(45);
}
void FillHEEdge(HEEdgeBody& e) {
    e.kind = HEEdgeBody::dirichlet;
    e.dirichletValue.Amplitude().SetValue(2);
    e.dirichletValue.Phase().SetFormulaText("90");
}
// The permittivities are given as multiples of kAcEps0, and 4 and 5 times that constant must come
// back exactly.
void FillEC(ECAreaBody& a) {
    a.frame = 1;
    a.permittivityX = 4 * kAcEps0;
    a.permittivityY = 5 * kAcEps0;
    a.conductivityX = 1e-3f;
    a.conductivityY = 2e-3f;
}
// FillHEEdge gives the same body type a Dirichlet value, so the edge rows of kinds 6 and 8
// together cover both branches of the comparison.
void FillECEdge(HEEdgeBody& e) {
    e.kind = HEEdgeBody::neumann;
    e.neumannValue.SubItem(0).SetFormulaText("x*y");
    e.neumannValue.SubItem(1).SetValue(-30);
}
// Kind 6 tests the loading value and kind 8, through FillECNode, the Dirichlet value of the same
// body type.
void FillHENode(HENodeBody& n) {
    n.kind = HENodeBody::loading;
    n.loadingValue.SubItem(0).SetValue(6);
    n.loadingValue.SubItem(1).SetValue(120);
}
void FillECNode(HENodeBody& n) {
    n.kind = HENodeBody::dirichlet;
    n.dirichletValue.SubItem(0).SetFormulaText("x");
    n.dirichletValue.SubItem(1).SetValue(10);
}

// Holds one row for each pair of kind and list, 9 × 3 = 27 in all. A new kind needs three rows
// here. The record name in each row must match what LabelRecord::Name returns.
std::vector<Row> Rows() {
    return {
        MakeRow<ESAreaBody>("electrostatic area", 0, 0, "ESAreaBody", FillES),
        MakeRow<EdgeBody>("electrostatic edge", 0, 1, "EdgeBody", FillEdgeDirichlet),
        MakeRow<NodeBody>("electrostatic vertex", 0, 2, "NodeBody", FillNodeLoading),
        MakeRow<MSAreaBody>("magnetostatic area", 1, 0, "MSAreaBody", FillMSLinear),
        MakeRow<MSEdgeBody>("magnetostatic edge", 1, 1, "MSEdgeBody", FillMSEdgeNeumann),
        MakeRow<NodeBody>("magnetostatic vertex", 1, 2, "NodeBody", FillNodeDirichlet),
        MakeRow<HTAreaBody>("heat area", 2, 0, "HTAreaBody", FillHTLinear),
        MakeRow<HTEdgeBody>("heat edge", 2, 1, "HTEdgeBody", FillHTEdgeCombined),
        MakeRow<NodeBody>("heat vertex", 2, 2, "NodeBody", FillNodeLoading),
        MakeRow<HTAreaBody>("transient heat area, curves", 3, 0, "HTAreaBody", FillHTNonlinear),
        MakeRow<HTEdgeBody>("transient heat edge", 3, 1, "HTEdgeBody", FillHTEdgeTemperature),
        MakeRow<NodeBody>("transient heat vertex", 3, 2, "NodeBody", FillNodeDirichlet),
        MakeRow<StressAreaBody>("stress block", 4, 0, "StressAreaBody", FillSAArea),
        MakeRow<SAEdgeBody>("stress edge", 4, 1, "SAEdgeBody", FillSAEdge),
        MakeRow<SANodeBody>("stress vertex", 4, 2, "SANodeBody", FillSANode),
        MakeRow<CFAreaBody>("current-flow block", 5, 0, "CFAreaBody", FillCF),
        MakeRow<EdgeBody>("current-flow edge", 5, 1, "EdgeBody", FillEdgeDirichlet),
        MakeRow<NodeBody>("current-flow vertex", 5, 2, "NodeBody", FillNodeDirichlet),
        MakeRow<HEAreaBody>("AC magnetic block", 6, 0, "HEAreaBody", FillHE),
        MakeRow<HEEdgeBody>("AC magnetic edge", 6, 1, "HEEdgeBody", FillHEEdge),
        MakeRow<HENodeBody>("AC magnetic vertex", 6, 2, "HENodeBody", FillHENode),
        MakeRow<MSAreaBody>("transient magnetic area, curve", 7, 0, "MSAreaBody", FillMSNonlinear),
        MakeRow<MSEdgeBody>("transient magnetic edge", 7, 1, "MSEdgeBody", FillMSEdgeNeumann),
        MakeRow<NodeBody>("transient magnetic vertex", 7, 2, "NodeBody", FillNodeLoading),
        MakeRow<ECAreaBody>("AC conduction block", 8, 0, "ECAreaBody", FillEC),
        MakeRow<HEEdgeBody>("AC conduction edge", 8, 1, "HEEdgeBody", FillECEdge),
        MakeRow<HENodeBody>("AC conduction vertex", 8, 2, "HENodeBody", FillECNode),
    };
}

}  // namespace

TEST(LabelKindsTest, EveryKindRoundTripsThroughItsBody) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<LabelRecord> record = CreateLabelRecord(row.kind, row.list);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->Name(), row.recordName);

        // Cloned before the row fills the record, so defaults keeps the untouched state to compare
        // with.
        const std::unique_ptr<LabelRecord> defaults = record->CloneRecord();
        row.fill(*record);
        // Guards the row itself: a Fill function that left the defaults in place would let the
        // round trip pass without proving anything.
        EXPECT_TRUE(record->Differs(*defaults));

        DataEditor::Item label;
        // DecodeLabel gets the kind as an argument but takes the list from the label, so the list
        // must be set for the right record to be chosen.
        label.list = row.list;
        label.name = "Label";
        record->EncodeBody(label.body);
        EXPECT_FALSE(label.body.empty());

        const std::unique_ptr<LabelRecord> back = DecodeLabel(row.kind, label);
        ASSERT_NE(back, nullptr);
        row.check(*back, *record);
        // The record's own comparison has to agree with the field-by-field one.
        EXPECT_FALSE(back->Differs(*record));

        // Encoding the decoded record gives the same bytes again.
        LabelBody again;
        back->EncodeBody(again);
        EXPECT_EQ(again, label.body);
    }
}

TEST(LabelKindsTest, TableBoundsAndNames) {
    // Probes the first index outside the table on each side: kinds −1 and 9, lists −1 and 3. The
    // answer is a null pointer and not an exception, so callers have to test for it.
    EXPECT_EQ(CreateLabelRecord(-1, 0), nullptr);
    EXPECT_EQ(CreateLabelRecord(9, 0), nullptr);
    EXPECT_EQ(CreateLabelRecord(0, 3), nullptr);
    EXPECT_EQ(CreateLabelRecord(0, -1), nullptr);
    DataEditor::Item reserved;
    reserved.list = 4;  // the reserved lists hold no editable records
    EXPECT_EQ(DecodeLabel(0, reserved), nullptr);
    // The transient kinds share their steady kinds' records.
    EXPECT_STREQ(CreateLabelRecord(7, 0)->Name(), CreateLabelRecord(1, 0)->Name());
    EXPECT_STREQ(CreateLabelRecord(3, 1)->Name(), CreateLabelRecord(2, 1)->Name());
}

// Differs looks at the type of the record, not at the problem kind. Two default EdgeBody records
// from kinds 0 and 5 are equal, while an MSEdgeBody differs from them although nothing has been
// set in it.
TEST(LabelKindsTest, RecordsOfDifferentTypesDiffer) {
    const auto es = CreateLabelRecord(0, 1);  // EdgeBody
    const auto cf = CreateLabelRecord(5, 1);  // EdgeBody too
    const auto ms = CreateLabelRecord(1, 1);  // MSEdgeBody
    EXPECT_FALSE(es->Differs(*cf));
    EXPECT_TRUE(es->Differs(*ms));
}

TEST(LabelKindsTest, ClonesAreIndependent) {
    std::unique_ptr<LabelRecord> record = CreateLabelRecord(4, 1);
    // A reference into the record, so the later SetFormulaText changes the original after the
    // clone has been taken.
    auto& edge = dynamic_cast<LabelRecordOf<SAEdgeBody>&>(*record).record;
    edge.force.SubItem(0).SetFormulaText("x");
    std::unique_ptr<LabelProperties> copy = record->Clone();
    edge.force.SubItem(0).SetFormulaText("y");
    const auto& copied = dynamic_cast<const LabelRecordOf<SAEdgeBody>&>(*copy).record;
    EXPECT_EQ(copied.force.SubItem(0).FormulaText(), "x");
    EXPECT_TRUE(copy->Differs(*record));
}

TEST(LabelKindsTest, PropertiesEncodeLeavesTheRecordAsItIs) {
    std::unique_ptr<LabelRecord> record = CreateLabelRecord(4, 2);
    auto& node = dynamic_cast<LabelRecordOf<SANodeBody>&>(*record).record;
    node.frame = 1;
    node.force.SubItem(0).SetValue(1);
    DataEditor::Item label;
    label.list = 2;
    // The cast makes the call go through the const LabelProperties interface, which must store a
    // frame of 1 in the label without leaving a mark on the force item of the record.
    static_cast<const LabelProperties&>(*record).Encode(label);
    EXPECT_FALSE(node.force.GetMark());  // the copy carried the frame mark
    SANodeBody back;
    back.Decode(label);
    EXPECT_EQ(back.frame, 1);
}

// Kind 6 does define code 50 for its blocks, so the refusal comes from the payload of two bytes
// and not from an unknown code. L is 4: the code word and those two bytes.
TEST(LabelKindsTest, DecodeErrorsNameTheLabel) {
    DataEditor::Item label;
    label.list = 0;
    label.name = "Coil";
    label.body = {0x04, 0x00, 0x32, 0x00, 0x01, 0x00};  // item 50 with 2 payload bytes
    try {
        DecodeLabel(6, label);
        FAIL() << "accepted";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        EXPECT_EQ(e.m_strFileName, "area label \"Coil\"");
    }
}

// No start-up step registers the kinds: the first lookup does.
TEST(LabelKindsTest, RegisteredWithTheDataDocuments) {
    for (int kind = 0; kind <= 8; ++kind) {
        for (int list = 0; list <= 2; ++list) {
            SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(list));
            const LabelDecoder* decoder = FindLabelDecoder(kind, list);
            ASSERT_NE(decoder, nullptr);
            DataEditor::Item label;
            label.list = list;
            // The label has an empty body, which a decoder must accept: it yields a record and
            // does not throw.
            const std::unique_ptr<LabelProperties> properties = (*decoder)(label);
            ASSERT_NE(properties, nullptr);
            const auto* record = dynamic_cast<const LabelRecord*>(properties.get());
            // A decoder returns the wider LabelProperties type, so the cast has to succeed before
            // the name can be compared with that of a record created directly.
            ASSERT_NE(record, nullptr);
            EXPECT_STREQ(record->Name(), CreateLabelRecord(kind, list)->Name());
        }
    }
}

// ---- The item codes every kind defines, and no other ----

namespace {

// The codes the records of some problem kinds define for one list, as their
// label properties list them (the older codes that are only read included),
// and the words that name such a label in a refusal.
struct DefinedCodes {
    // Shown as a trace only. The text that must appear in refusals is the label field.
    const char* name;
    std::vector<int> kinds;
    int list;
    // The set is ordered, and the last test relies on that when it takes the first and last
    // element as the lowest and highest code.
    std::set<int> codes;
    const char* label;
};

// Built on the first call and then shared. Each pair of kind and list falls into exactly one row,
// so the last test visits all 27 pairs once. Kinds listed together must accept the same codes and
// use the same words in a refusal.
const std::vector<DefinedCodes>& CodeTable() {
    static const std::vector<DefinedCodes> table = {
        {"electrostatic block", {0}, 0, {0, 1, 20, 21}, "an electrostatic block label"},
        {"magnetic block",
         {1, 7},
         0,
         {0, 1, 20, 21, 40, 50, 60, 65, 66, 220, 221},
         "a magnetic block label"},
        {"heat-transfer block",
         {2, 3},
         0,
         {0, 1, 20, 21, 30, 31, 32},
         "a heat-transfer block label"},
        {"stress block",
         {4},
         0,
         {1, 50, 51, 60, 61, 70, 71, 90, 91},
         "a stress-analysis block label"},
        {"current-flow block", {5}, 0, {0, 1}, "a current-flow block label"},
        {"AC magnetic block", {6}, 0, {0, 1, 20, 50, 60, 65, 66}, "an AC magnetic block label"},
        {"AC conduction block", {8}, 0, {0, 1, 50}, "an AC conduction block label"},
        {"electrostatic, magnetic and current-flow edge",
         {0, 1, 5, 7},
         1,
         {100, 101, 110, 111, 140, 180, 181},
         "an electrostatic, magnetic or current-flow edge label"},
        {"heat-transfer edge",
         {2, 3},
         1,
         {100, 101, 110, 111, 120, 121, 122, 130, 131, 140, 180, 181},
         "a heat-transfer edge label"},
        {"stress edge",
         {4},
         1,
         {150, 151, 152, 153, 160, 161, 162, 170, 171},
         "a stress-analysis edge label"},
        {"AC edge", {6, 8}, 1, {100, 101, 110, 111, 140, 180, 181}, "an AC edge label"},
        {"vertex of the scalar kinds",
         {0, 1, 2, 3, 5, 7},
         2,
         {200, 201, 210, 211},
         "an electrostatic, magnetic, heat-transfer or current-flow vertex label"},
        {"stress vertex",
         {4},
         2,
         {220, 221, 222, 223, 230, 231, 232, 240, 241, 242, 243},
         "a stress-analysis vertex label"},
        {"AC vertex", {6, 8}, 2, {200, 201, 210, 211}, "an AC vertex label"},
    };
    return table;
}

// An item of `code` whose payload is `size` zero bytes: plain numbers all.
void AppendZeroItem(LabelBody& body, int code, std::size_t size = 32) {
    // With a size of 0 the vector may hand AppendItem a null pointer, which is accepted together
    // with a zero length. Codes up to 255 leave the flag bits clear, so the item has neither
    // formula nor curve.
    const std::vector<std::uint8_t> zeros(size, 0);
    AppendItem(body, zeros.data(), zeros.size(), static_cast<std::uint16_t>(code));
}

// Takes the body by value and moves it in, so callers can pass a temporary or keep their own copy.
// The fixed name "L" ends up in the expected error texts.
DataEditor::Item LabelOf(int list, LabelBody body) {
    DataEditor::Item label;
    label.list = list;
    label.name = "L";
    label.body = std::move(body);
    return label;
}

// The item of `code` with a zero payload of the size the kind's record reads
// for it (a value item ends with its values; a fixed record takes at least
// its field); an empty body when no size up to 64 bytes is read.
LabelBody ZeroItemOf(int kind, int list, int code) {
    // Sizes are tried upwards, so the smallest payload that decodes is returned. A
    // CArchiveException just means that this size does not suit and the next one is tried; another
    // exception type would leave the function.
    for (std::size_t size = 0; size <= 64; ++size) {
        LabelBody body;
        AppendZeroItem(body, code, size);
        try {
            DecodeLabel(kind, LabelOf(list, body));
            return body;
        } catch (const CArchiveException&) {
        }
    }
    // Cannot be confused with a success, since a body that was accepted has at least the four
    // bytes of the item head.
    return {};
}

// A data file of `kind` holding `label`, read back into a document of the
// kind: the file's path is "model.dat".
void LoadThroughFile(int kind, const DataEditor::Item& label) {
    // Storing and loading use two separate documents, so what the second one holds can only come
    // from the bytes. An exception from either step passes to the caller.
    auto doc = data_test::NewDoc(kind);
    doc->GetLabelList(label.list)->Add(label.name, label.body);
    CMemFile out;
    {
        // The archive lives in its own block and is closed there, so it is gone before the file's
        // buffer is detached below.
        CArchive ar(&out, CArchive::store);
        doc->Serialize(ar);
        ar.Close();
    }
    CMemFile in;
    in.Attach(out.Detach());
    // Only the file being read gets a path. A refusal that names "model.dat" therefore comes from
    // loading and not from storing.
    in.SetFilePath("model.dat");
    auto loaded = data_test::NewDoc(kind);
    CArchive ar(&in, CArchive::load);
    loaded->Serialize(ar);
    ar.Close();
}

}  // namespace

// Every code a kind defines is read; every other code, wherever it stands in
// a body, is damage that the one reader refuses with the label and the
// code, and that a data file is refused for, naming the file as well:
// nothing of a label is ever skipped.
TEST(LabelKindsTest, EachKindReadsItsCodesAndRefusesEveryOther) {
    for (const DefinedCodes& row : CodeTable()) {
        SCOPED_TRACE(row.name);
        for (int kind : row.kinds) {
            SCOPED_TRACE("kind " + std::to_string(kind));
            for (int code : row.codes) {
                SCOPED_TRACE("defined code " + std::to_string(code));
                // The payload size is found by trial, so the table needs to list only codes. An
                // empty body means the table names a code that the record does not read.
                const LabelBody body = ZeroItemOf(kind, row.list, code);
                ASSERT_FALSE(body.empty()) << "no payload of the code is read";
                const DataEditor::Item label = LabelOf(row.list, body);
                EXPECT_NE(DecodeLabel(kind, label), nullptr);
                EXPECT_NO_THROW(LoadThroughFile(kind, label));
            }
            // Two defined items, the undefined one before, between or after.
            const int first = *row.codes.begin(), last = *row.codes.rbegin();
            // The lowest and highest defined codes serve as sound neighbours. They show that an
            // undefined item is refused even when items before it have already been read.
            const LabelBody firstItem = ZeroItemOf(kind, row.list, first);
            const LabelBody lastItem = ZeroItemOf(kind, row.list, last);
            int refused = 0;
            for (int code = 0; code <= 255; ++code) {
                // Defined codes were handled above; what remains is refused in all three
                // positions.
                if (row.codes.count(code) != 0) continue;
                for (int position = 0; position <= 2; ++position) {
                    LabelBody body;
                    std::size_t offset = 0;
                    // For position 1 the body becomes first item, undefined item, last item. The
                    // third pass has no defined item to add and is there for position 2, where the
                    // undefined item comes at the end.
                    for (int at = 0; at <= 2; ++at) {
                        if (at == position) {
                            // Must be taken before the item is appended, because the error text
                            // names the byte where the item starts: 0 for position 0,
                            // firstItem.size() for position 1.
                            offset = body.size();
                            AppendZeroItem(body, code);
                        }
                        if (at < 2) {
                            const LabelBody& item = at == 0 ? firstItem : lastItem;
                            body.insert(body.end(), item.begin(), item.end());
                        }
                    }
                    const DataEditor::Item label = LabelOf(row.list, body);
                    try {
                        DecodeLabel(kind, label);
                        ADD_FAILURE()
                            << "code " << code << " at position " << position << " accepted";
                    } catch (const CArchiveException& e) {
                        ++refused;
                        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
                        EXPECT_EQ(e.m_strFileName, LabelCodec::LabelWhere(label));
                        // For code 2 in front of an electrostatic block body the text is "item 2
                        // at byte 0: code 2 is not an item of an electrostatic block label". The
                        // whole text is compared, so a change of wording in the reader has to be
                        // made here too.
                        EXPECT_EQ(e.m_detail, "item " + std::to_string(code) + " at byte " +
                                                  std::to_string(offset) + ": code " +
                                                  std::to_string(code) + " is not an item of " +
                                                  row.label);
                    }
                }
                // The file is refused with its path, the label and the code.
                if (code == 0 || code == 255 || code == first + 1) {
                    LabelBody body;
                    AppendZeroItem(body, code);
                    try {
                        LoadThroughFile(kind, LabelOf(row.list, body));
                        ADD_FAILURE() << "a file with code " << code << " opened";
                    } catch (const CArchiveException& e) {
                        // DecodeLabel alone puts the label into m_strFileName. On the way through
                        // a file that place belongs to the path, and the label has to be found in
                        // m_detail.
                        EXPECT_EQ(e.m_strFileName, "model.dat");
                        EXPECT_NE(e.m_detail.find(LabelCodec::LabelWhere(LabelOf(row.list, {}))),
                                  std::string::npos)
                            << e.m_detail;
                        EXPECT_NE(e.m_detail.find("code " + std::to_string(code) +
                                                  " is not an item of " + row.label),
                                  std::string::npos)
                            << e.m_detail;
                    }
                }
            }
            // Makes sure that no code was passed over: the electrostatic block defines 4 codes, so
            // 252 others in three positions must give 756 refusals.
            EXPECT_EQ(refused, 3 * (256 - static_cast<int>(row.codes.size())));
        }
    }
}

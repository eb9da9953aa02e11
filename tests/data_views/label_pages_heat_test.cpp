// The heat-transfer label sheets worked as a user works them, through the
// data document's label editing: values typed, boxes clicked, curves edited
// in the curve editor, OK and Escape pressed; then the label's body bytes,
// the document's modified flag and the messages shown.

#include "data/views/label_pages_heat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/data_docs.h"
#include "data/labels_heat.h"
#include "data/views/curve_editor.h"
#include "data/views/label_sheet.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/input_sim.h"
#include "platform/win/property_sheet.h"
#include "platform/win/win_app.h"
#include "tests/data_views/label_sheet_fixture.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"
#include "ui/number_edits.h"

namespace {

using test_support::ModalScript;

// Drives the heat-transfer label sheets for steady-state (kind 2) and transient (kind 3)
// documents, including the curve editor that opens on top of them. Steps are queued with
// ModalScript::Run before EditLabel opens the modal sheet; a test that uses the curve editor
// queues a second, inner script from within a step, just before the click that opens the editor.
// The results are then read from the label's body, the modified flag and the collected messages.
// The caption and tool tip tests create their sheets directly and need no document.
constexpr int kSteady = 2;
constexpr int kTransient = 3;

// Builds a curve that looks freshly loaded. The list needs at least one point, because the first y
// also becomes the value for an empty curve: {{300, 50}, {600, 40.3}} gives 50. The changed flag
// is cleared last so that adding the points does not count as an edit.
LabelCurve CurveOf(std::initializer_list<std::pair<double, double>> points) {
    LabelCurve curve;
    for (const auto& p : points) curve.SetPoint(p.first, p.second);
    curve.SetEmptyValue(static_cast<float>(points.begin()->second));
    curve.SetChanged(false);
    return curve;
}

// An emissivity whose trip through the stored product with sigma and back
// in single precision does not give its own bits again.
float InexactEmissivity(float start) {
    // The body keeps the product with sigma, not the emissivity itself, so a value shown on the
    // page has been divided back. The search moves up towards 1 and returns the first float that
    // this trip alters; start has to lie between 0 and 1.
    for (float e = start;; e = std::nextafter(e, 1.0f)) {
        const float stored = e * RadiationSigma;
        if (static_cast<float>(stored / RadiationSigma) != e) return e;
    }
}

// Adds curve editor steps to the shared fixture. The helpers that use Editor() dereference it
// unchecked, so they may be called only while the editor is open.
class HeatPagesTest : public LabelSheetFixture {
  protected:
    // Keys to a sheet that may not hold the focus (a closed curve editor
    // hands it back later).
    static void PressKeyOn(CWnd* sheet, UINT key) {
        // The key goes to the sheet's OK button whatever holds the focus. Return and Escape sent
        // this way still act on the sheet as a whole.
        InputSim::PressKey(sheet->GetDlgItem(IDOK), key);
    }

    // Curve editor steps.
    static int EditorPoints() {
        // Counts the rows of the editor's list box, so it gives the points as displayed and not
        // those in the record.
        return static_cast<int>(Editor()->GetDlgItem(CurveEdit::kList)->SendMessage(LB_GETCOUNT));
    }
    // Fills both fields and then presses the Add button with the space bar. The texts go in as
    // typed, so a value such as "8e5" also tests how the editor reads numbers.
    static void AddPoint(const char* x, const char* y) {
        Type(Editor()->GetDlgItem(CurveEdit::kXEdit), x);
        Type(Editor()->GetDlgItem(CurveEdit::kYEdit), y);
        InputSim::PressKey(Editor()->GetDlgItem(CurveEdit::kAddButton), VK_SPACE);
    }
    static void AcceptCurve() {
        CWnd* button = Editor()->GetDlgItem(CurveEdit::kAccept);
        CRect r;
        // A client rectangle starts at 0,0 inside the button, so its centre can be passed on as a
        // click position relative to the button.
        button->GetClientRect(&r);
        InputSim::Click(button, r.CenterPoint());
    }
};

// Common starting block for many tests. The conductivities are equal, which makes it isotropic,
// and the numbers 45.5 and 460 come back in the expectations of tests that cancel or drop an edit.
HTAreaBody IsotropicBlock() {
    HTAreaBody block;
    block.conductivity1 = block.conductivity2 = 45.5f;
    block.specificHeat = 460.0f;
    block.density = 7850.0f;
    return block;
}

// Opens each sort of label and presses OK at once. The bytes must survive exactly, including older
// item forms and values that lose bits when converted for display, so a page may not simply encode
// again what it shows.
TEST_F(HeatPagesTest, OkWithoutAChangeKeepsTheBytesAndTheModifiedFlag) {
    HTAreaBody anisotropic;
    anisotropic.frame = 1;
    anisotropic.conductivity1 = 0.1f;
    anisotropic.conductivity2 = 0.7f;
    anisotropic.heatSource.SetFormulaText("1e6*exp(-x)");
    HTAreaBody curves = IsotropicBlock();
    curves.nonlinearConductivity = 1;
    curves.conductivityCurve = CurveOf({{300, 50}, {600, 40.3}, {900, 31.1}});
    curves.nonlinearSpecificHeat = 1;
    curves.specificHeatCurve = CurveOf({{300, 460}, {800, 600}});
    curves.heatSource.Curve() = CurveOf({{300, 1e5}, {400, 2e5}});
    // The points alone do not activate a heat-source curve; this switch does. The other two curves
    // are activated by their nonlinear fields.
    curves.heatSource.SetCurveInUse(true);
    // A legacy specific heat (item 30): specific heat and density 1.
    LabelBody legacy = Encoded(IsotropicBlock());
    // The encoded block only gives the variable its type. It is emptied here and rebuilt by hand
    // from items 0 and 30, so that the body has the legacy layout.
    legacy.clear();
    {
        const float pair[2] = {12.0f, 12.0f};
        LabelCodec::AppendFloats(legacy, 0, pair);
        const float heat[1] = {2.5e6f};
        LabelCodec::AppendFloats(legacy, 30, heat);
    }
    HTEdgeBody temperature;
    temperature.kind = HTEdgeBody::temperatureKind;
    temperature.temperature.SetFormulaText("300+10*y");
    HTEdgeBody combined;
    combined.kind = HTEdgeBody::combined;
    combined.combination = HTEdgeBody::kHeatFlux | HTEdgeBody::kConvection | HTEdgeBody::kRadiation;
    combined.heatFlux.SetValue(-250.0f);
    combined.convection.Coefficient().SetValue(12.5f);
    combined.convection.Temperature().SetValue(293.15f);
    // Together with the searched emissivity this shows whether OK rewrites the stored product:
    // dividing by sigma and multiplying again would risk changing its bits.
    combined.radiation.Coefficient().SetValue(InexactEmissivity(0.81f));
    combined.radiation.Temperature().SetValue(293.15f);
    HTEdgeBody radiationFormula;
    radiationFormula.kind = HTEdgeBody::combined;
    radiationFormula.combination = HTEdgeBody::kRadiation;
    radiationFormula.radiation.Coefficient().SetValue(0.5f);
    radiationFormula.radiation.Temperature().SetFormulaText("300+t");
    HTEdgeBody floating;
    floating.kind = HTEdgeBody::floating;
    HTEdgeBody odd;
    odd.kind = HTEdgeBody::oddPeriodic;
    // Written by hand as item 120. Convection entered on the page is stored under codes 121 or
    // 122, as another test checks, so this body would change if OK converted it.
    LabelBody legacyEdge;
    {
        const float the[3] = {300.0f, 10.0f, 0.0f};
        LabelCodec::AppendFloats(legacyEdge, 120, the);
    }
    NodeBody fixed;
    fixed.kind = NodeBody::dirichlet;
    fixed.value.SetValue(373.15f);
    NodeBody source;
    source.kind = NodeBody::loading;
    source.source.SetFormulaText("100*t");

    struct Row {
        const char* name;
        int kind;
        int list;
        LabelBody body;
    };
    // The two rows with empty bodies matter as well: an existing label without data stays empty
    // and unmodified, unlike a new label, which is added to the document by OK.
    const Row rows[] = {
        {"block, isotropic", kSteady, 0, Encoded(IsotropicBlock())},
        {"block, anisotropic, polar, source formula", kTransient, 0, Encoded(anisotropic)},
        {"block, three curves", kTransient, 0, Encoded(curves)},
        {"block, legacy specific heat", kTransient, 0, legacy},
        {"block, empty", kSteady, 0, {}},
        {"edge, temperature formula", kSteady, 1, Encoded(temperature)},
        {"edge, flux, convection and radiation", kTransient, 1, Encoded(combined)},
        {"edge, radiation with a formula", kTransient, 1, Encoded(radiationFormula)},
        {"edge, floating", kSteady, 1, Encoded(floating)},
        {"edge, odd periodic", kSteady, 1, Encoded(odd)},
        {"edge, legacy convection", kSteady, 1, legacyEdge},
        {"edge, none", kSteady, 1, {}},
        {"vertex, temperature", kSteady, 2, Encoded(fixed)},
        {"vertex, source formula", kTransient, 2, Encoded(source)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(row.kind, row.list, "Part", row.body);
        // Tells an unchanged label from a sheet that never opened, since both would leave the
        // bytes and the modified flag alone.
        bool shown = false;
        ModalScript::Run({[&] {
            shown = Sheet() != nullptr;
            PressOk();
        }});
        doc->EditLabel("Part", row.list);
        EXPECT_TRUE(shown);
        const DataEditor::Item* label = doc->FindLabel("Part", row.list);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->body, row.body);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_TRUE(boxes.empty());
    }
}

// For a name that does not exist yet, OK alone counts as a change. The label has to be in the
// document afterwards and the document modified, even though nothing was typed, and this holds for
// blocks, edges and vertices.
TEST_F(HeatPagesTest, ANewLabelIsKeptOnOk) {
    for (int list = 0; list < 3; ++list) {
        SCOPED_TRACE(list);
        auto doc = CreateDataDocument(kSteady);
        // With automatic deletion off, the document stays alive for the checks that follow
        // EditLabel.
        doc->m_bAutoDelete = false;
        ModalScript::Run({[] { PressOk(); }});
        doc->EditLabel("Fresh", list);
        EXPECT_NE(doc->FindLabel("Fresh", list), nullptr);
        EXPECT_TRUE(doc->IsModified());
    }
}

// Each value outside its range has its own message, while text that is not a number gets the
// general one, 32775. In both cases the sheet stays open and neither the body nor the modified
// flag changes.
TEST_F(HeatPagesTest, RefusedValuesKeepTheSheetOpenWithTheirMessage) {
    HTEdgeBody edge;
    edge.kind = HTEdgeBody::combined;
    edge.combination = HTEdgeBody::kConvection | HTEdgeBody::kRadiation;
    edge.convection.Coefficient().SetValue(10.0f);
    edge.radiation.Coefficient().SetValue(0.9f);
    HTAreaBody anisotropic = IsotropicBlock();
    // Differs from the first conductivity of 45.5, so the block opens as anisotropic and the
    // second field can be edited. That is needed for the row that types a zero there.
    anisotropic.conductivity2 = 20.0f;
    struct Row {
        const char* name;
        int list;
        LabelBody body;
        int id;
        const char* text;
        unsigned message;
    };
    // An emissivity has to lie between 0 and 1, so 1.5 and -0.1 both give message 30011. "4 W" and
    // "1,5" are refused as a whole rather than read as 4 and 1, so trailing text and a decimal
    // comma are errors.
    const Row rows[] = {
        {"negative conductivity", 0, Encoded(IsotropicBlock()), HeatPageIds::kValueX, "-1", 30007},
        {"zero second conductivity while anisotropic", 0, Encoded(anisotropic),
         HeatPageIds::kValueY, "0", 30007},
        {"conductivity not a number", 0, Encoded(IsotropicBlock()), HeatPageIds::kValueX, "4 W",
         32775},
        {"negative specific heat", 0, Encoded(IsotropicBlock()), HeatPageIds::kSpecificHeat, "-460",
         30012},
        {"specific heat not a number", 0, Encoded(IsotropicBlock()), HeatPageIds::kSpecificHeat,
         "1,5", 32775},
        {"negative density", 0, Encoded(IsotropicBlock()), HeatPageIds::kDensity, "-1", 30013},
        {"negative heat transfer coefficient", 1, Encoded(edge),
         HeatPageIds::kConvectionCoefficient, "-0.1", 30010},
        {"emissivity above 1", 1, Encoded(edge), HeatPageIds::kEmissivity, "1.5", 30011},
        {"negative emissivity", 1, Encoded(edge), HeatPageIds::kEmissivity, "-0.1", 30011},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(kTransient, row.list, "L", row.body);
        bool stillOpen = false;
        // OK fails in the first step, and the second notes that the sheet is still there before
        // cancelling it. Without that Escape the modal sheet would keep EditLabel from returning.
        ModalScript::Run({[&] {
                              Type(row.id, row.text);
                              PressOk();
                          },
                          [&] {
                              stillOpen = Sheet() != nullptr;
                              PressEscape();
                          }});
        doc->EditLabel("L", row.list);
        EXPECT_TRUE(stillOpen);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), LoadResString(row.message));
        // An empty resource string would otherwise match an empty message box and hide a missing
        // text.
        EXPECT_FALSE(LoadResString(row.message).empty());
        EXPECT_EQ(doc->FindLabel("L", row.list)->body, row.body);
        EXPECT_FALSE(doc->IsModified());
    }
}

// Switching the radiation part off and on again must not bring back a refused entry. The field
// returns with the last accepted value, and that value is what OK saves.
TEST_F(HeatPagesTest, ARefusedEmissivityIsNeverStored) {
    HTEdgeBody edge;
    edge.kind = HTEdgeBody::combined;
    edge.combination = HTEdgeBody::kRadiation | HTEdgeBody::kHeatFlux;
    edge.heatFlux.SetValue(100.0f);
    edge.radiation.Coefficient().SetValue(0.5f);
    edge.radiation.Temperature().SetValue(300.0f);
    auto doc = DocWith(kSteady, 1, "Skin", Encoded(edge));
    std::string shownAgain;
    ModalScript::Run({[&] {
        Type(HeatPageIds::kEmissivity, "1.5");
        // The radiation box drops the error and the field; checking it
        // again shows the field with the last accepted value.
        Click(HeatPageIds::kRadiationBox);
        Click(HeatPageIds::kRadiationBox);
        shownAgain = Item(HeatPageIds::kEmissivity)->GetWindowText();
        // A second, valid change, made after the error was dropped. It gives OK something to
        // store, so the test can see what is written for the emissivity alongside it.
        Type(HeatPageIds::kFlux, "150");
        PressOk();
    }});
    doc->EditLabel("Skin", 1);
    EXPECT_EQ(boxes.size(), 0u);
    EXPECT_EQ(shownAgain, "0.5");
    HTEdgeBody after;
    after.Decode(doc->FindLabel("Skin", 1)->body);
    EXPECT_EQ(after.kind, HTEdgeBody::combined);
    EXPECT_EQ(after.combination, HTEdgeBody::kRadiation | HTEdgeBody::kHeatFlux);
    EXPECT_EQ(after.heatFlux.PlainValue(), 150.0f);
    // Compared with a tolerance because the emissivity is stored multiplied by sigma and divided
    // again on reading, which can shift the last bit of 0.5. The heat flux above is stored
    // directly and must be exact.
    EXPECT_NEAR(after.radiation.Coefficient().PlainValue(), 0.5f, 1e-6f);
    EXPECT_TRUE(doc->IsModified());
}

// Heat flux, convection and radiation may be combined with one another; the temperature, floating
// and periodic boxes each exclude the rest. The rows click the boxes in order on an empty edge, so
// each expected result follows from the sequence alone.
TEST_F(HeatPagesTest, EdgeBoxes) {
    struct Row {
        const char* name;
        std::vector<int> clicks;
        int kind;
        int combination;
    };
    // With convection and radiation checked, choosing the temperature leaves kind temperatureKind
    // and combination 0. Checking the flux after the temperature goes the other way and gives a
    // combined edge with only the heat-flux bit. Clicking convection twice clears it again, and
    // with no part left the kind is none, not combined.
    const Row rows[] = {
        {"convection and radiation together",
         {HeatPageIds::kConvectionBox, HeatPageIds::kRadiationBox},
         HTEdgeBody::combined,
         HTEdgeBody::kConvection | HTEdgeBody::kRadiation},
        {"all three parts",
         {HeatPageIds::kFluxBox, HeatPageIds::kConvectionBox, HeatPageIds::kRadiationBox},
         HTEdgeBody::combined,
         HTEdgeBody::kHeatFlux | HTEdgeBody::kConvection | HTEdgeBody::kRadiation},
        {"the temperature clears the parts",
         {HeatPageIds::kConvectionBox, HeatPageIds::kRadiationBox, HeatPageIds::kTemperatureBox},
         HTEdgeBody::temperatureKind,
         0},
        {"a part clears the temperature",
         {HeatPageIds::kTemperatureBox, HeatPageIds::kFluxBox},
         HTEdgeBody::combined,
         HTEdgeBody::kHeatFlux},
        {"floating clears the parts",
         {HeatPageIds::kFluxBox, HeatPageIds::kFloatingBox},
         HTEdgeBody::floating,
         0},
        {"odd after even",
         {HeatPageIds::kEvenBox, HeatPageIds::kOddBox},
         HTEdgeBody::oddPeriodic,
         0},
        {"the last part cleared",
         {HeatPageIds::kConvectionBox, HeatPageIds::kConvectionBox},
         HTEdgeBody::none,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(kSteady, 1, "Wall", {});
        ModalScript::Run({[&] {
            for (int id : row.clicks) Click(id);
            PressOk();
        }});
        doc->EditLabel("Wall", 1);
        // Nothing was typed, so this also shows that the initial contents of the newly enabled
        // fields are acceptable to OK.
        EXPECT_TRUE(boxes.empty());
        HTEdgeBody after;
        after.Decode(doc->FindLabel("Wall", 1)->body);
        EXPECT_EQ(after.kind, row.kind);
        EXPECT_EQ(after.combination, row.combination);
    }
}

// Checking the convection box enables both of its fields and moves the focus to the coefficient,
// while the radiation fields stay disabled until their own box is checked.
TEST_F(HeatPagesTest, EdgeBoxesEnableTheirFields) {
    auto doc = DocWith(kSteady, 1, "Wall", {});
    // The variables start with the opposite of what is expected, so the checks fail if the script
    // does not get as far as setting them.
    bool before = true, coefficient = false, ambient = false, emissivity = true,
         focusCoefficient = false;
    ModalScript::Run({[&] {
        before = Enabled(HeatPageIds::kConvectionCoefficient);
        Click(HeatPageIds::kConvectionBox);
        focusCoefficient = CWnd::GetFocus() == Item(HeatPageIds::kConvectionCoefficient);
        coefficient = Enabled(HeatPageIds::kConvectionCoefficient);
        ambient = Enabled(HeatPageIds::kConvectionAmbient);
        emissivity = Enabled(HeatPageIds::kEmissivity);
        // Typed into the focused control and not into a named one, so 25 arrives in the
        // coefficient only if the click moved the focus there.
        InputSim::TypeText(CWnd::GetFocus(), "25");
        Type(HeatPageIds::kConvectionAmbient, "280+t");
        Click(HeatPageIds::kRadiationBox);
        Type(HeatPageIds::kEmissivity, "0.3");
        PressOk();
    }});
    doc->EditLabel("Wall", 1);
    EXPECT_FALSE(before);
    EXPECT_TRUE(focusCoefficient);
    EXPECT_TRUE(coefficient);
    EXPECT_TRUE(ambient);
    EXPECT_FALSE(emissivity);
    const LabelBody& body = doc->FindLabel("Wall", 1)->body;
    HTEdgeBody after;
    after.Decode(body);
    EXPECT_EQ(after.convection.Coefficient().PlainValue(), 25.0f);
    EXPECT_EQ(after.convection.Temperature().FormulaText(), "280+t");
    // The emissivity goes through the product with sigma, so 0.3 is only required to come back to
    // within 1e-6, whereas the coefficient of 25 must be exact.
    EXPECT_NEAR(after.radiation.Coefficient().PlainValue(), 0.3f, 1e-6f);
    // The convection item comes before the radiation item.
    std::vector<int> codes;
    ForEachItem(
        body, [&](const ItemRef& item) { codes.push_back(item.Code()); }, "");
    // Fixes the number of items before the two are indexed; exactly one convection item and one
    // radiation item may be written.
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_TRUE(codes[0] == 121 || codes[0] == 122);
    EXPECT_TRUE(codes[1] == 130 || codes[1] == 131);
}

// Each of the three buttons has to open the editor on its own curve and write the result back to
// that same curve. All the curves are filled and in use, so all three buttons are available in
// each row.
TEST_F(HeatPagesTest, CurveButtonsOpenTheEditorOnTheRecordsCurve) {
    HTAreaBody curves = IsotropicBlock();
    curves.nonlinearConductivity = 1;
    curves.conductivityCurve = CurveOf({{300, 10}, {400, 12}, {500, 15}});
    curves.nonlinearSpecificHeat = 1;
    curves.specificHeatCurve = CurveOf({{300, 460}, {500, 520}, {700, 600}});
    curves.heatSource.Curve() = CurveOf({{300, 1e5}, {400, 2e5}, {500, 4e5}});
    curves.heatSource.SetCurveInUse(true);
    struct Row {
        const char* name;
        int button;
        const char* x;
        const char* y;
        // Returns a reference into the body it is given. The lambdas below state their return type
        // for that reason: without it they would return a copy, and the reference would refer to a
        // temporary that is already gone.
        std::function<const LabelCurve&(const HTAreaBody&)> curve;
    };
    const Row rows[] = {
        {"conductivity", HeatPageIds::kConductivityButton, "600", "18",
         [](const HTAreaBody& b) -> const LabelCurve& { return b.conductivityCurve; }},
        {"heat source", HeatPageIds::kSourceButton, "600", "8e5",
         [](const HTAreaBody& b) -> const LabelCurve& { return b.heatSource.Curve(); }},
        {"specific heat", HeatPageIds::kHeatButton, "900", "700",
         [](const HTAreaBody& b) -> const LabelCurve& { return b.specificHeatCurve; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(kTransient, 0, "Steel", Encoded(curves));
        int pointsShown = 0;
        bool buttonShown = false;
        std::string title;
        CWnd* sheet = nullptr;
        // Two scripts are nested because two modal windows are. The inner one is queued before the
        // click that opens the editor, and the outer second step closes the sheet after the editor
        // has gone.
        ModalScript::Run({[&] {
                              sheet = Sheet();
                              buttonShown = Visible(row.button) && Enabled(row.button);
                              ModalScript::Run({[&] {
                                  ASSERT_NE(Editor(), nullptr);
                                  pointsShown = EditorPoints();
                                  title = Editor()->GetDlgItem(CurveEdit::kTitle)->GetWindowText();
                                  AddPoint(row.x, row.y);
                                  AcceptCurve();
                              }});
                              Click(row.button);
                          },
                          [&] { PressKeyOn(sheet, VK_RETURN); }});
        doc->EditLabel("Steel", 0);
        EXPECT_TRUE(buttonShown);
        EXPECT_EQ(pointsShown, 3);
        // The label's name in the title tells the user whose curve is being edited.
        EXPECT_NE(title.find("Steel"), std::string::npos);
        EXPECT_TRUE(boxes.empty());
        HTAreaBody after;
        after.Decode(doc->FindLabel("Steel", 0)->body);
        const LabelCurve& curve = row.curve(after);
        ASSERT_EQ(curve.Count(), 4);
        // The added x lies beyond the existing points, 600 after 500 or 900 after 700, so the new
        // point is expected at index 3, the last of four.
        EXPECT_EQ(curve.At(3).x, std::stof(row.x));
        EXPECT_EQ(curve.At(3).y, std::stof(row.y));
        EXPECT_TRUE(doc->IsModified());
    }
}

// Checking a curve box opens the editor straight away. If it is left without a usable curve, the
// box must be cleared again, the plain value kept and its field shown; two accepted points are
// enough to keep the curve.
TEST_F(HeatPagesTest, CheckingACurveBoxOpensTheEditorAndTooFewPointsFallBack) {
    struct Row {
        const char* name;
        int box;
        int edit;
        bool addPoints;
        std::function<void(const HTAreaBody&)> check;
    };
    // The cancelled rows look for the constants of the starting block, 45.5 and 460. In the last
    // row the curve takes the place of the source formula "5*x", so the body must have the curve
    // flag set and no formula.
    const Row rows[] = {
        {"conductivity curve made", HeatPageIds::kNonlinear, HeatPageIds::kValueX, true,
         [](const HTAreaBody& b) {
             EXPECT_EQ(b.nonlinearConductivity, 1);
             EXPECT_EQ(b.conductivityCurve.Count(), 2);
         }},
        {"conductivity curve cancelled", HeatPageIds::kNonlinear, HeatPageIds::kValueX, false,
         [](const HTAreaBody& b) {
             EXPECT_EQ(b.nonlinearConductivity, 0);
             EXPECT_EQ(b.conductivity1, 45.5f);
             EXPECT_EQ(b.conductivity2, 45.5f);
         }},
        {"specific-heat curve cancelled", HeatPageIds::kHeatCurve, HeatPageIds::kSpecificHeat,
         false,
         [](const HTAreaBody& b) {
             EXPECT_EQ(b.nonlinearSpecificHeat, 0);
             EXPECT_EQ(b.specificHeat, 460.0f);
         }},
        {"heat-source curve made", HeatPageIds::kSourceCurve, HeatPageIds::kHeatSource, true,
         [](const HTAreaBody& b) {
             EXPECT_EQ(b.heatSource.CodeWord() & ItemFlags::kCurve, ItemFlags::kCurve);
             EXPECT_FALSE(b.heatSource.HasFormula());
             EXPECT_EQ(b.heatSource.Curve().Count(), 2);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        HTAreaBody block = IsotropicBlock();
        // Gives the heat source a formula beforehand, so that the last row can show that making a
        // curve removes it.
        block.heatSource.SetFormulaText("5*x");
        auto doc = DocWith(kTransient, 0, "Steel", Encoded(block));
        bool editorOpened = false, boxAfter = true, editVisible = false;
        int focus = 0;
        CWnd* sheet = nullptr;
        ModalScript::Run({[&] {
                              sheet = Sheet();
                              ModalScript::Run({[&] {
                                  editorOpened = Editor() != nullptr;
                                  // Leaves the step early when the box did not open the editor,
                                  // because the calls below dereference it. The check after
                                  // EditLabel then reports the failure.
                                  if (!editorOpened) return;
                                  if (row.addPoints) {
                                      AddPoint("300", "40");
                                      AddPoint("600", "45");
                                      AcceptCurve();
                                  } else {
                                      PressEscape();
                                  }
                              }});
                              Click(row.box);
                          },
                          [&] {
                              CWnd* box = ItemOf(sheet, row.box);
                              boxAfter = box->SendMessage(BM_GETCHECK) == BST_CHECKED;
                              editVisible = ItemOf(sheet, row.edit)->IsWindowVisible();
                              // No window may have the focus at this moment, so a null is turned
                              // into 0, which matches no box id.
                              focus = CWnd::GetFocus() != nullptr ? CWnd::GetFocus()->GetDlgCtrlID()
                                                                  : 0;
                              PressKeyOn(sheet, VK_RETURN);
                          }});
        doc->EditLabel("Steel", 0);
        EXPECT_TRUE(editorOpened);
        EXPECT_EQ(boxAfter, row.addPoints);
        // After a cancelled editor the user is back at the box just clicked, with the plain value
        // visible and ready for use.
        if (!row.addPoints) {
            EXPECT_TRUE(editVisible);
            EXPECT_EQ(focus, row.box);
        }
        HTAreaBody after;
        after.Decode(doc->FindLabel("Steel", 0)->body);
        row.check(after);
    }
}

// A curve accepted in the editor is not yet stored in the label, so Escape on the sheet would lose
// it. The sheet therefore asks first; "no" keeps it open and "yes" closes it, and in either case
// the label keeps its original curve.
TEST_F(HeatPagesTest, CancelAfterACurveChangeAsks30028) {
    HTAreaBody curves = IsotropicBlock();
    curves.nonlinearConductivity = 1;
    curves.conductivityCurve = CurveOf({{300, 10}, {400, 12}, {500, 15}});
    struct Row {
        const char* name;
        int answer;
        bool closes;
    };
    const Row rows[] = {{"no keeps the sheet open", kIdNo, false},
                        {"yes discards the curve", kIdYes, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        // Sets the reply for the question before any step can raise it.
        answer = row.answer;
        auto doc = DocWith(kTransient, 0, "Steel", Encoded(curves));
        bool openAfterEscape = false;
        bool returned = false;
        CWnd* sheet = nullptr;
        // The first step changes the curve and the second presses Escape. The third is needed only
        // after "no": it switches the answer to yes and presses Escape again, so that the sheet
        // does close.
        ModalScript::Run({[&] {
                              sheet = Sheet();
                              ModalScript::Run({[&] {
                                  AddPoint("600", "18");
                                  AcceptCurve();
                              }});
                              Click(HeatPageIds::kConductivityButton);
                          },
                          [&] { PressKeyOn(sheet, VK_ESCAPE); },
                          [&] {
                              // After "yes" the sheet has already closed, so its pointer must not
                              // be used any more; the step then has nothing left to do.
                              if (returned) return;
                              openAfterEscape = true;
                              answer = kIdYes;
                              PressKeyOn(sheet, VK_ESCAPE);
                          }});
        doc->EditLabel("Steel", 0);
        returned = true;
        // Runs the third step if it is still waiting, while the local variables it refers to still
        // exist.
        WinApp::PumpUntilIdle();
        ASSERT_FALSE(boxes.empty());
        // Only the first message is compared, because the "no" row presses Escape twice and can
        // raise the question again.
        EXPECT_EQ(boxes.front(), LoadResString(kIdsDiscardCurveChanges));
        EXPECT_EQ(openAfterEscape, !row.closes);
        EXPECT_EQ(doc->FindLabel("Steel", 0)->body, Encoded(curves));
        EXPECT_FALSE(doc->IsModified());
    }
}

// Checks the captions for both frames in plane and axisymmetric models, on sheets built directly
// with the coordinate class as an argument.
TEST_F(HeatPagesTest, ConductivityCaptionsFollowTheFrameAndTheCoordinateClass) {
    DataEditor::Item label;
    label.name = "Block";
    for (int coordinateClass : {0, 1}) {
        SCOPED_TRACE(coordinateClass);
        CAreaHTProps sheet(IsotropicBlock(), label, coordinateClass);
        ASSERT_TRUE(sheet.Create());
        CPropertyPage& page = sheet.Page();
        for (int frame : {0, 1}) {
            SCOPED_TRACE(frame);
            CWnd* radio = page.GetDlgItem(HeatPageIds::kFrame + frame);
            // The focus moves to the radio button first, as it would when a user clicks it.
            radio->SetFocus();
            radio->SendMessage(BM_CLICK);
            const int line = frame + 2 * coordinateClass;
            EXPECT_EQ(page.GetDlgItem(HeatPageIds::kCaptionX)->GetWindowText(),
                      LoadTextLine(HeatPageIds::kCaptionX, line));
            EXPECT_EQ(page.GetDlgItem(HeatPageIds::kCaptionY)->GetWindowText(),
                      LoadTextLine(HeatPageIds::kCaptionY, line));
            EXPECT_FALSE(LoadTextLine(HeatPageIds::kCaptionX, line).empty());
        }
        // Axisymmetric: the model's y axis is the radius.
        EXPECT_NE(LoadTextLine(HeatPageIds::kCaptionY, 2).find("{-r}"), std::string::npos);
        sheet.DestroyWindow();
    }
}

// A zero conductivity on an isotropic block means that it holds no material. The heat source of
// 1e4, the specific heat and the density are all dropped with it, and the body ends up empty.
TEST_F(HeatPagesTest, AZeroConductivityEmptiesTheBlock) {
    HTAreaBody block = IsotropicBlock();
    block.heatSource.SetValue(1e4f);
    auto doc = DocWith(kSteady, 0, "Gap", Encoded(block));
    bool sourceEnabled = true, nonlinearEnabled = false;
    ModalScript::Run({[&] {
        Type(HeatPageIds::kValueX, "0");
        sourceEnabled = Enabled(HeatPageIds::kHeatSource);
        // Unlike the heat source, the nonlinear box stays available, so a conductivity curve can
        // still be chosen although the constant is 0.
        nonlinearEnabled = Enabled(HeatPageIds::kNonlinear);
        PressOk();
    }});
    doc->EditLabel("Gap", 0);
    EXPECT_FALSE(sourceEnabled);
    EXPECT_TRUE(nonlinearEnabled);
    EXPECT_TRUE(doc->FindLabel("Gap", 0)->body.empty());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(boxes.empty());
}

// The six edge values accept formulas and show the tip that says so; the flux box does not take
// one and must have no tip.
TEST_F(HeatPagesTest, FormulaEditsShowTheFormulaTip) {
    DataEditor::Item label;
    label.list = 1;
    label.name = "Edge";
    CEdgeHTProps sheet(HTEdgeBody{}, label, 0, 1.0);
    ASSERT_TRUE(sheet.Create());
    for (int id : {HeatPageIds::kTemperature, HeatPageIds::kFlux,
                   HeatPageIds::kConvectionCoefficient, HeatPageIds::kConvectionAmbient,
                   HeatPageIds::kEmissivity, HeatPageIds::kRadiationAmbient})
        EXPECT_EQ(sheet.Page().GetToolTipText(id), LoadResString(kIdsFormulaTip)) << id;
    EXPECT_EQ(sheet.Page().GetToolTipText(HeatPageIds::kFluxBox), "");
    sheet.DestroyWindow();
}

}  // namespace

namespace {

// A refused entry must not block OK once a button has made its field irrelevant. No message may
// appear, and the value saved comes from the new choice, not from the rejected text.
TEST_F(HeatPagesTest, AButtonThatMakesTheFieldIrrelevantDropsTheError) {
    HTAreaBody anisotropic = IsotropicBlock();
    anisotropic.conductivity2 = 20.0f;
    struct Row {
        const char* name;
        HTAreaBody stored;
        int field;
        int button;
        bool curve;  // the button opens the curve editor
        std::function<void(const HTAreaBody&)> check;
    };
    // In the first row -5 stands in the second conductivity, and clearing the separate box gives
    // it the first one's 45.5. In the second row -5 stands in the specific heat, and a curve of
    // two points takes over from the constant.
    const Row rows[] = {
        {"linking a refused second conductivity", anisotropic, HeatPageIds::kValueY,
         HeatPageIds::kSeparate, false,
         [](const HTAreaBody& b) {
             EXPECT_EQ(b.conductivity1, 45.5f);
             EXPECT_EQ(b.conductivity2, 45.5f);
         }},
        {"a specific-heat curve instead of a refused value", IsotropicBlock(),
         HeatPageIds::kSpecificHeat, HeatPageIds::kHeatCurve, true,
         [](const HTAreaBody& b) {
             EXPECT_EQ(b.nonlinearSpecificHeat, 1);
             EXPECT_EQ(b.specificHeatCurve.Count(), 2);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(kTransient, 0, "Core", Encoded(row.stored));
        CWnd* sheet = nullptr;
        ModalScript::Run({[&] {
                              sheet = Sheet();
                              Type(row.field, "-5");
                              // The inner script is queued only when the button will open the
                              // editor. For the linking row no editor appears, so its steps would
                              // have nothing to work on.
                              if (row.curve)
                                  ModalScript::Run({[&] {
                                      if (Editor() == nullptr) return;
                                      AddPoint("300", "460");
                                      AddPoint("600", "560");
                                      AcceptCurve();
                                  }});
                              Click(row.button);
                          },
                          [&] { PressKeyOn(sheet, VK_RETURN); }});
        doc->EditLabel("Core", 0);
        // Shows that neither leaving the bad field through the click nor the later OK reported the
        // error.
        EXPECT_TRUE(boxes.empty());
        HTAreaBody after;
        after.Decode(doc->FindLabel("Core", 0)->body);
        row.check(after);
        EXPECT_TRUE(doc->IsModified());
    }
}

}  // namespace

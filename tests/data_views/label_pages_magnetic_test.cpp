// The magnetostatic label sheets worked as a user works them, through the
// data document's label editing: values typed, boxes and buttons clicked,
// the B-H curve editor opened and closed, OK and Escape pressed; then the
// label's body bytes, the document's modified flag and the messages shown.

#include "data/views/label_pages_magnetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "data/curve_checks.h"
#include "data/data_docs.h"
#include "data/labels_magnetic.h"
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

// Problem types as CreateDataDocument, DocWith and ProblemSummary::Init take them. They matter to
// the block page: the conductivity edit is enabled for kTransientMagnetic and disabled for
// kStatic, so a test that types a conductivity has to use the transient type.
constexpr int kStatic = 1;
constexpr int kTransientMagnetic = 7;

// The sheet's vacuum permeability in single precision, as a double.
double Mu0f() { return static_cast<float>(1.256637e-6); }

// A reluctivity whose trip through the relative permeability shown and back
// in single precision does not give its own bits again.
float InexactStaticReluctivity(float start) {
    // Walks upwards one representable float at a time and returns the first value that fails the
    // round trip, which may be start itself. There is no upper limit: the loop relies on such a
    // value turning up soon after start. With the result in a record, an OK that recomputed the
    // reluctivity from the shown number would change the stored bits and be noticed.
    for (float v = start;; v = std::nextafter(v, 1e9f)) {
        // Same rounding as in the expected values below: the division is done in double and only
        // the quotient is narrowed to float. Narrowing anywhere else would pick out different
        // values.
        const float shown = static_cast<float>(1.0 / (static_cast<double>(v) * Mu0f()));
        if (static_cast<float>(1.0 / (static_cast<double>(shown) * Mu0f())) != v) return v;
    }
}

// An ordinary soft-iron B-H curve as the record stores it: x = B (T),
// y = H (A/m), the cached first value the first slope (initial reluctivity).
LabelCurve SoftIron() {
    LabelCurve curve;
    const double points[][2] = {{0, 0},      {0.5, 60},   {1.0, 130},   {1.3, 300},  {1.5, 1000},
                                {1.7, 4500}, {1.8, 9000}, {1.9, 18000}, {2.0, 36000}};
    // Points are (B, H), so B is the abscissa and the slope of the curve is a reluctivity, not a
    // permeability.
    for (const auto& p : points) curve.SetPoint(p[0], p[1]);
    // Has to follow the points, because the slope of the first segment is known only once they are
    // all set.
    curve.SetEmptyValue(curve.At(0).b);
    // The curve is handed over as unedited, whatever setting its points did to the flag.
    curve.SetChanged(false);
    return curve;
}

// Adds what the magnetic sheets need to the common label fixture: problem summaries made by hand,
// block records decoded from the document, and access to the controls of the curve editor, which
// is a window of its own beside the label sheet.
class MagneticPagesTest : public LabelSheetFixture {
  protected:
    // Lets a test call EditAreaLabel, EditEdgeLabel or EditNodeLabel for a coordinate class or a
    // circuit without setting these up in the document. The two fields are assigned after Init so
    // that the arguments have the last word.
    static ProblemSummary Summary(int type, int coordinateClass, bool circuit = false) {
        ProblemSummary summary;
        summary.Init(type);
        summary.coordinateClass = coordinateClass;
        summary.circuit = circuit;
        return summary;
    }
    // Decodes the bytes stored in the document, so the tests see what was really saved and not
    // what the sheet still holds. The label must exist in list 0, the blocks: the result of
    // FindLabel is used without a test.
    static MSAreaBody AreaOf(CDataDoc& doc, const char* name) {
        MSAreaBody area;
        area.Decode(doc.FindLabel(name, 0)->body);
        return area;
    }

    // Needs an open curve editor. Scripts in which it may have failed to open test Editor() before
    // they use this or the two helpers below.
    static CWnd* EditorItem(int id) { return Editor()->GetDlgItem(id); }
    static void EditorType(int id, const std::string& text) { Type(EditorItem(id), text); }
    // Clicks the middle of the button in the button's own client coordinates, through simulated
    // input, so the press takes the same way as a user's.
    static void EditorClick(int id) {
        CWnd* button = EditorItem(id);
        CRect r;
        button->GetClientRect(&r);
        InputSim::Click(button, r.CenterPoint());
    }
};

// Each row encodes a record, opens its sheet, presses OK at once and compares the whole body with
// what went in. The records are chosen so that rebuilding them from the displayed text would give
// other bytes.
TEST_F(MagneticPagesTest, OkWithoutAChangeKeepsTheBytesAndTheModifiedFlag) {
    // The searches start near 663 m/H and 2274 m/H, that is relative permeabilities of about 1200
    // and 350.
    const float nu1 = InexactStaticReluctivity(1.0f / (1200.0f * 1.2566e-6f));
    const float nu2 = InexactStaticReluctivity(1.0f / (350.0f * 1.2566e-6f));
    MSAreaBody anisotropic;
    anisotropic.frame = 1;
    anisotropic.reluctivity1 = nu1;
    anisotropic.reluctivity2 = nu2;
    // A direction whose polar form does not give these components back.
    anisotropic.coerciveX = 123456.7f;
    anisotropic.coerciveY = -765432.1f;
    anisotropic.source.SetFormulaText("1e6*x");
    MSAreaBody coil;
    coil.reluctivity1 = coil.reluctivity2 = nu1;
    coil.source.SetValue(2.5f);
    coil.totalCurrent = 1;
    coil.serial = 1;
    coil.optionC = 1;
    MSAreaBody conductor;
    conductor.reluctivity1 = conductor.reluctivity2 = nu2;
    conductor.conductivity = 5.8e7f;
    conductor.totalCurrent = 1;
    conductor.source.SetValue(100.0f);
    conductor.extra.flag = 1;
    conductor.extra.value = {0.5f, 2.0f, 3.0f};
    // Total current is set here although no source value is. Typing a 0 source clears that flag,
    // as ClearingTheSourceResetsTotalCurrent shows; merely opening the sheet and pressing OK must
    // leave it alone.
    MSAreaBody zeroCurrent;
    zeroCurrent.reluctivity1 = zeroCurrent.reluctivity2 = nu2;
    zeroCurrent.totalCurrent = 1;
    // The reluctivities keep their defaults, since the material of this block is given by the
    // curve.
    MSAreaBody iron;
    iron.nonlinear = 1;
    iron.curve = SoftIron();
    iron.coerciveX = 9.5e5f;
    MSEdgeBody potential;
    potential.kind = EdgeBody::dirichlet;
    potential.potential.SetFormulaText("0.01*x");
    MSEdgeBody neumann;
    neumann.kind = EdgeBody::neumann;
    neumann.neumannValue.SetValue(0.1f);
    MSEdgeBody periodic;
    periodic.kind = EdgeBody::evenPeriodic;
    NodeBody current;
    current.kind = NodeBody::loading;
    current.source.SetValue(15.0f);
    NodeBody fixed;
    fixed.kind = NodeBody::dirichlet;
    fixed.value.SetValue(-3.25e-3f);

    // kind is the problem type and list the label list: 0 for blocks, 1 for edges, 2 for vertices.
    struct Row {
        const char* name;
        int kind;
        int list;
        LabelBody body;
    };
    const Row rows[] = {
        {"block, anisotropic, polar, magnet, formula", kStatic, 0, Encoded(anisotropic)},
        {"block, coil with total current in series", kStatic, 0, Encoded(coil)},
        {"block, transient conductor, extra record", kTransientMagnetic, 0, Encoded(conductor)},
        {"block, nonlinear with magnet", kStatic, 0, Encoded(iron)},
        {"block, zero total current", kStatic, 0, Encoded(zeroCurrent)},
        {"block, material stored as 0", kStatic, 0, ZeroMaterialBody()},
        {"edge, potential formula", kStatic, 1, Encoded(potential)},
        {"edge, tangential field", kTransientMagnetic, 1, Encoded(neumann)},
        {"edge, even periodic", kStatic, 1, Encoded(periodic)},
        {"vertex, line current", kStatic, 2, Encoded(current)},
        {"vertex, potential", kTransientMagnetic, 2, Encoded(fixed)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture's list of messages shown lives through the whole test. Without clearing it,
        // a message from one row would also fail the rows after it.
        boxes.clear();
        auto doc = DocWith(row.kind, row.list, "Core", row.body);
        bool shown = false;
        // The script has to be in place before EditLabel, which comes back only when the sheet has
        // been closed. The shown flag rules out an empty success: had no sheet opened, the body
        // would be unchanged as well.
        ModalScript::Run({[&] {
            shown = Sheet() != nullptr;
            PressOk();
        }});
        doc->EditLabel("Core", row.list);
        EXPECT_TRUE(shown);
        // The label is looked up again after the edit instead of keeping a pointer from before it.
        const DataEditor::Item* label = doc->FindLabel("Core", row.list);
        ASSERT_NE(label, nullptr);
        // The bodies are compared whole, so a change in a field that has no check of its own is
        // caught too.
        EXPECT_EQ(label->body, row.body);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_TRUE(boxes.empty());
    }
}

// A name the document does not have yet must give a label in each of the three lists, even when OK
// is pressed with nothing entered, and the document must then count as modified.
TEST_F(MagneticPagesTest, EveryNewLabelIsKeptOnOk) {
    for (int list = 0; list < 3; ++list) {
        SCOPED_TRACE(list);
        auto doc = CreateDataDocument(kStatic);
        // Keeps the document from deleting itself, because the test goes on reading it after the
        // edit.
        doc->m_bAutoDelete = false;
        ModalScript::Run({[&] { PressOk(); }});
        doc->EditLabel("Fresh", list);
        EXPECT_NE(doc->FindLabel("Fresh", list), nullptr) << "OK answered false";
        EXPECT_TRUE(doc->IsModified());
    }
}

TEST_F(MagneticPagesTest, PermeabilitiesAreStoredAsReluctivities) {
    MSAreaBody stored;
    // Relative permeability 2, a value no row types, so the "2" read back can only come from the
    // stored record.
    stored.reluctivity1 = stored.reluctivity2 = static_cast<float>(1.0 / (2.0 * Mu0f()));
    // Independent: 1/(mu_r mu0) with mu0 = 4 pi 1e-7 (the sheet's constant is
    // its 7-digit rounding).
    const double mu0 = 4e-7 * std::numbers::pi;
    // Every result is checked in two ways: against the physical value to one part in a million,
    // and bit for bit against the sheet's own single-precision formula. The first would catch a
    // wrong constant, the second a wrong order of rounding.
    struct Row {
        const char* name;
        std::function<void()> edit;
        double nu1, nu2;  // reluctivities expected, m/H
        float exact1;     // the exact single-precision value, 0: not checked
    };
    // In the first two rows only X is typed while the block is isotropic, and both reluctivities
    // must follow it. Relative 1000 gives 1 / (1000 * 1.256637e-6), about 795.775 m/H.
    const Row rows[] = {
        {"relative 1000 in both", [] { Type(LabelPageIds::kValueX, "1000"); }, 1.0 / (1000 * mu0),
         1.0 / (1000 * mu0), static_cast<float>(1.0 / (1000.0 * Mu0f()))},
        {"absolute 1e-3 H/m",
         [] {
             // The unit is chosen first because a number counts in the unit selected when it is
             // typed. 1e-3 H/m then gives 1000 m/H; as a relative permeability the same text would
             // give about 7.96e8.
             Click(MagneticPageIds::kAbsolute);
             Type(LabelPageIds::kValueX, "1e-3");
         },
         1000.0, 1000.0, static_cast<float>(1.0 / static_cast<double>(1e-3f))},
        {"anisotropic 500 and 20",
         [] {
             // Separate values are switched on before typing, so that X and Y are stored as two
             // numbers: 500 and 20 become about 1592 and 39789 m/H.
             Click(LabelPageIds::kSeparate);
             Type(LabelPageIds::kValueX, "500");
             Type(LabelPageIds::kValueY, "20");
         },
         1.0 / (500 * mu0), 1.0 / (20 * mu0), static_cast<float>(1.0 / (500.0 * Mu0f()))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(kStatic, 0, "Steel", Encoded(stored));
        std::string shown;
        ModalScript::Run({[&] {
            // Read before the row's edit runs, since the edit overwrites this very text.
            shown = Text(LabelPageIds::kValueX);
            row.edit();
            PressOk();
        }});
        doc->EditLabel("Steel", 0);
        EXPECT_EQ(shown, "2");
        const MSAreaBody after = AreaOf(*doc, "Steel");
        // The tolerance leaves room for the rounded constant, which is off by about 5 parts in
        // 1e8, and for the float that stores the result.
        EXPECT_NEAR(after.reluctivity1, row.nu1, row.nu1 * 1e-6);
        EXPECT_NEAR(after.reluctivity2, row.nu2, row.nu2 * 1e-6);
        if (row.exact1 != 0) {
            EXPECT_EQ(after.reluctivity1, row.exact1);
        }
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(MagneticPagesTest, CoerciveForceIsShownAndTypedInPolarForm) {
    // Magnitude and angle are typed together or not at all: a null typeMagnitude stands for both,
    // and such a row checks the display and that OK keeps the components.
    struct Row {
        const char* name;
        float x, y;                             // stored before
        const char *magnitude, *angle;          // shown
        const char *typeMagnitude, *typeAngle;  // typed (null: nothing)
        float afterX, afterY;                   // stored afterwards
    };
    // In the last row 30 at -120 degrees is x = 30 * cos(-120) = -15 and y = 30 * sin(-120), about
    // -25.98, so both components have to come out negative.
    const Row rows[] = {
        {"10 at 90 degrees is (0, 10) exactly", 0, 0, "0", "0", "10", "90", 0.0f, 10.0f},
        {"(-5, 0) shows 5 at 180", -5, 0, "5", "180", nullptr, nullptr, -5.0f, 0.0f},
        {"30 at -120 degrees", 1, 0, "1", "0", "30", "-120",
         static_cast<float>(30 * std::cos(-120 * std::numbers::pi / 180)),
         static_cast<float>(30 * std::sin(-120 * std::numbers::pi / 180))},
    };
    MSAreaBody stored;
    stored.reluctivity1 = stored.reluctivity2 = static_cast<float>(1.0 / Mu0f());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        MSAreaBody record = stored;
        record.coerciveX = row.x;
        record.coerciveY = row.y;
        auto doc = DocWith(kStatic, 0, "Magnet", Encoded(record));
        std::string magnitude, angle;
        ModalScript::Run({[&] {
            magnitude = Text(MagneticPageIds::kMagnitude);
            angle = Text(MagneticPageIds::kAngle);
            if (row.typeMagnitude != nullptr) {
                Type(MagneticPageIds::kMagnitude, row.typeMagnitude);
                Type(MagneticPageIds::kAngle, row.typeAngle);
            }
            PressOk();
        }});
        doc->EditLabel("Magnet", 0);
        EXPECT_EQ(magnitude, row.magnitude);
        EXPECT_EQ(angle, row.angle);
        const MSAreaBody after = AreaOf(*doc, "Magnet");
        EXPECT_FLOAT_EQ(after.coerciveX, row.afterX);
        EXPECT_FLOAT_EQ(after.coerciveY, row.afterY);
        // Compared exactly, because the cosine of pi/2 in double precision is about 6e-17 and not
        // 0. A right angle has to leave a true zero in x, not a tiny remainder.
        if (row.typeMagnitude != nullptr && std::string(row.typeAngle) == "90") {
            EXPECT_EQ(after.coerciveX, 0.0f);
            EXPECT_EQ(after.coerciveY, 10.0f);
        }
        EXPECT_TRUE(boxes.empty());
    }
}

// An OK with a bad number must show the message for it, leave the sheet open and store nothing. A
// 0 is refused only while the two directions are separate; for an isotropic block it means an
// empty label, which the next test covers.
TEST_F(MagneticPagesTest, RefusedPermeabilitiesKeepTheSheetOpen) {
    MSAreaBody stored;
    stored.reluctivity1 = stored.reluctivity2 = static_cast<float>(1.0 / (100 * Mu0f()));
    const struct {
        const char* name;
        bool anisotropic;
        int id;
        const char* text;
        unsigned message;
    } rows[] = {
        {"negative", false, LabelPageIds::kValueX, "-1", kIdsPermeabilityRange},
        {"zero while anisotropic", true, LabelPageIds::kValueY, "0", kIdsPermeabilityRange},
        {"not a number", false, LabelPageIds::kValueX, "2 H", kIdsInvalidNumber},
        {"negative conductivity", false, MagneticPageIds::kConductivity, "-1", 30008},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        // A transient problem, because the last row types a conductivity and that edit is disabled
        // in a static one.
        auto doc = DocWith(kTransientMagnetic, 0, "Iron", Encoded(stored));
        const LabelBody before = doc->FindLabel("Iron", 0)->body;
        bool stillOpen = false;
        // The second step runs after the refused OK. It notes that the sheet is still there and
        // then closes it with Escape, without which EditLabel would not return.
        ModalScript::Run({[&] {
                              if (row.anisotropic) Click(LabelPageIds::kSeparate);
                              Type(row.id, row.text);
                              PressOk();
                          },
                          [&] {
                              stillOpen = Sheet() != nullptr;
                              PressEscape();
                          }});
        doc->EditLabel("Iron", 0);
        EXPECT_TRUE(stillOpen);
        ASSERT_FALSE(boxes.empty());
        // Only the first message is compared; the assertion before it makes sure there is one.
        EXPECT_EQ(boxes.front(), LoadResString(row.message));
        EXPECT_EQ(doc->FindLabel("Iron", 0)->body, before);
        EXPECT_FALSE(doc->IsModified());
    }
}

TEST_F(MagneticPagesTest, ZeroPermeabilityIsAnEmptyLabelWhateverElseWasEntered) {
    MSAreaBody stored;
    stored.reluctivity1 = stored.reluctivity2 = static_cast<float>(1.0 / Mu0f());
    stored.coerciveX = 100.0f;
    stored.source.SetValue(1e6f);
    auto doc = DocWith(kStatic, 0, "Air", Encoded(stored));
    // Holds the state of the magnetisation's magnitude edit, which is read after the 0 is typed.
    // It starts as true so that a script that never ran fails the check below.
    bool conductivityEnabledAfter = true;
    ModalScript::Run({[&] {
        // The source is changed before the permeability is set to 0, so there is a fresh entry,
        // besides the stored coercive force, that the empty label has to drop.
        Type(MagneticPageIds::kAreaSource, "2e6");
        Type(LabelPageIds::kValueX, "0");
        conductivityEnabledAfter = Enabled(MagneticPageIds::kMagnitude);
        PressOk();
    }});
    doc->EditLabel("Air", 0);
    EXPECT_FALSE(conductivityEnabledAfter);
    // An empty label is a body of no bytes at all, not a record filled with zeros.
    EXPECT_TRUE(doc->FindLabel("Air", 0)->body.empty());
    EXPECT_TRUE(doc->IsModified());
}

// What the block page enables, by problem and block.
TEST_F(MagneticPagesTest, EnablingRulesFollowProblemAndBlock) {
    // The same struct holds what a row expects and, in seen, what the page showed. The first seven
    // fields after the name go into the problem summary and the record, the others are read from
    // the controls.
    struct Row {
        const char* name;
        int type;
        int coordinateClass;
        bool circuit;
        float conductivity;
        float source;
        int totalCurrent;
        // expected
        bool conductivityEnabled;
        bool kindEnabled;  // 31030/31031
        bool serialEnabled;
        bool optionCVisible;
        bool optionCEnabled;
        bool sourceEnabled;
        int sourceLine;  // line of 31012 shown
    };
    // The caption line adds up from three parts: 1 for total current, 2 for axisymmetric and 4 for
    // a conducting block in a transient problem. An axisymmetric conductor with a density has 2 +
    // 4 = 6, a plane one with total current 4 + 1 = 5. A conductivity in a static problem adds
    // nothing.
    const Row rows[] = {
        {"static, no source", kStatic, 0, false, 0, 0, 0, false, false, false, false, false, true,
         0},
        {"static, density", kStatic, 0, false, 0, 1e6f, 0, false, true, false, false, false, true,
         0},
        {"static, total current", kStatic, 0, false, 0, 10, 1, false, true, true, false, false,
         true, 1},
        {"static conductivity ignored", kStatic, 0, false, 5e7f, 0, 0, false, false, false, false,
         false, true, 0},
        {"transient, not conducting", kTransientMagnetic, 0, false, 0, 0, 0, true, false, false,
         false, false, true, 0},
        {"transient, conducting", kTransientMagnetic, 0, false, 5e7f, 0, 0, true, true, true, false,
         false, true, 4},
        {"transient, conducting, total current", kTransientMagnetic, 0, false, 5e7f, 10, 1, true,
         true, true, false, false, true, 5},
        {"axisymmetric coil: option C", kStatic, 1, false, 0, 10, 1, false, true, true, true, true,
         true, 3},
        {"axisymmetric density: option C off", kStatic, 1, false, 0, 1e6f, 0, false, true, false,
         true, false, true, 2},
        {"axisymmetric conductor: no option C", kTransientMagnetic, 1, false, 5e7f, 10, 0, true,
         true, true, false, false, true, 6},
        {"circuit, conducting: source from the circuit", kTransientMagnetic, 0, true, 5e7f, 10, 1,
         true, false, false, false, false, false, 5},
        {"circuit, not conducting", kTransientMagnetic, 0, true, 0, 10, 1, true, true, true, false,
         false, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        MSAreaBody record;
        record.reluctivity1 = record.reluctivity2 = static_cast<float>(1.0 / Mu0f());
        record.conductivity = row.conductivity;
        record.source.SetValue(row.source);
        record.totalCurrent = row.totalCurrent;
        // The document itself is static in every row; the problem the page goes by is the summary
        // given to EditAreaLabel below.
        auto doc = DocWith(kStatic, 0, "Coil", Encoded(record));
        const LabelBody before = doc->FindLabel("Coil", 0)->body;
        Row seen{};
        std::string caption;
        ModalScript::Run({[&] {
            seen.conductivityEnabled = Enabled(MagneticPageIds::kConductivity);
            seen.kindEnabled =
                Enabled(MagneticPageIds::kDensityKind) && Enabled(MagneticPageIds::kTotalCurrent);
            // The two buttons must agree. Since seen.kindEnabled joins them with "and", one
            // enabled and one disabled would otherwise pass for both disabled.
            EXPECT_EQ(Enabled(MagneticPageIds::kDensityKind),
                      Enabled(MagneticPageIds::kTotalCurrent));
            seen.serialEnabled =
                Enabled(MagneticPageIds::kOneConductor) && Enabled(MagneticPageIds::kSeries);
            EXPECT_EQ(Enabled(MagneticPageIds::kOneConductor), Enabled(MagneticPageIds::kSeries));
            seen.optionCVisible = Visible(MagneticPageIds::kOptionC);
            // A hidden box counts as not enabled, whatever its window state is.
            seen.optionCEnabled =
                Visible(MagneticPageIds::kOptionC) && Enabled(MagneticPageIds::kOptionC);
            seen.sourceEnabled = Enabled(MagneticPageIds::kAreaSource);
            caption = Text(MagneticPageIds::kSourceCaption);
            PressOk();
        }});
        doc->EditAreaLabel(*doc->FindLabel("Coil", 0),
                           Summary(row.type, row.coordinateClass, row.circuit));
        EXPECT_EQ(seen.conductivityEnabled, row.conductivityEnabled);
        EXPECT_EQ(seen.kindEnabled, row.kindEnabled);
        EXPECT_EQ(seen.serialEnabled, row.serialEnabled);
        EXPECT_EQ(seen.optionCVisible, row.optionCVisible);
        EXPECT_EQ(seen.optionCEnabled, row.optionCEnabled);
        EXPECT_EQ(seen.sourceEnabled, row.sourceEnabled);
        EXPECT_EQ(caption, LoadTextLine(MagneticPageIds::kSourceCaption, row.sourceLine));
        // Disabling or hiding a control must not cost its value: OK keeps the conductivity of the
        // static row and the source that the circuit overrides.
        EXPECT_EQ(doc->FindLabel("Coil", 0)->body, before);
    }
}

TEST_F(MagneticPagesTest, ClearingTheSourceResetsTotalCurrent) {
    MSAreaBody record;
    record.reluctivity1 = record.reluctivity2 = static_cast<float>(1.0 / Mu0f());
    record.source.SetValue(10.0f);
    record.totalCurrent = 1;
    record.serial = 1;
    auto doc = DocWith(kStatic, 0, "Coil", Encoded(record));
    // Both start as true, the opposite of what is expected, so a script that did not run cannot
    // pass.
    bool totalAfter = true, kindEnabled = true;
    ModalScript::Run({[&] {
        Type(MagneticPageIds::kAreaSource, "0");
        // Read straight after typing and before OK: the page has to take back the total current
        // choice while the user is still in it.
        totalAfter = Checked(MagneticPageIds::kTotalCurrent);
        kindEnabled = Enabled(MagneticPageIds::kTotalCurrent);
        PressOk();
    }});
    doc->EditAreaLabel(*doc->FindLabel("Coil", 0), Summary(kStatic, 0));
    EXPECT_FALSE(totalAfter);
    EXPECT_FALSE(kindEnabled);
    const MSAreaBody after = AreaOf(*doc, "Coil");
    EXPECT_EQ(after.totalCurrent, 0);
}

// Checking the nonlinear box opens the curve editor at once on the single
// point (0, 0) whose slope is the reluctivity of the shown permeability; what
// the editor leaves decides whether the block stays nonlinear.
TEST_F(MagneticPagesTest, CheckingNonlinearOpensTheCurveEditor) {
    const double mu0 = 4e-7 * std::numbers::pi;
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, const char*>> added;  // B, H typed
        bool accept;                                             // else Escape
        bool nonlinear;                                          // afterwards
        const char* shown;  // permeability shown after a linear return
        double nu;          // reluctivity stored when linear, m/H
    };
    // 1 / (400 * mu0) is about 1989.4 m/H, the slope the editor starts with. For the line through
    // (0, 0) and (1, 1000) the slope is 1000 m/H, shown as the relative permeability 1 / (1000 *
    // mu0) = 795.775.
    const Row rows[] = {
        // The accepted single point gives its slope back as the initial
        // reluctivity: 400 again (a slope of 0 would come back as 1).
        {"the single point accepted", {}, true, false, "400", 1.0 / (400 * mu0)},
        {"cancelled", {}, false, false, "400", 1.0 / (400 * mu0)},
        // Two points are the straight line of slope 1000 A/m per T.
        {"two points: linear at their slope", {{"1", "1000"}}, true, false, "795.775", 1000.0},
        {"three points: a curve", {{"1", "800"}, {"1.8", "20000"}}, true, true, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        MSAreaBody stored;
        stored.reluctivity1 = stored.reluctivity2 = static_cast<float>(1.0 / (400 * Mu0f()));
        auto doc = DocWith(kStatic, 0, "Yoke", Encoded(stored));
        int points = -1;
        std::string firstLine, shownAfter;
        // These flags, and the one below, start as the opposite of the expected value, so the
        // checks fail if the step that reads them is never reached.
        bool opened = false, nonlinearAfter = !row.nonlinear, curveButtonVisible = !row.nonlinear;
        bool anisotropicVisible = row.nonlinear;
        // The steps are collected in a vector because their number depends on how many points the
        // row adds.
        std::vector<std::function<void()>> editorSteps;
        editorSteps.push_back([&] {
            opened = Editor() != nullptr;
            if (!opened) return;
            auto* list = static_cast<CListBox*>(EditorItem(CurveEdit::kList));
            points = list->GetCount();
            if (points > 0) firstLine = list->GetText(0);
        });
        for (const auto& [b, h] : row.added) {
            // b and h are copied into the step, which runs long after this pass of the loop has
            // ended.
            editorSteps.push_back([&, b = b, h = h] {
                if (Editor() == nullptr) return;
                EditorType(CurveEdit::kXEdit, b);
                EditorType(CurveEdit::kYEdit, h);
                EditorClick(CurveEdit::kAddButton);
            });
        }
        editorSteps.push_back([&] {
            // If the editor never opened, the remaining steps do nothing, and the failure is
            // reported by the check of opened instead of a crash on a missing control.
            if (Editor() == nullptr) return;
            if (row.accept)
                EditorClick(CurveEdit::kAccept);
            else
                InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE);
        });
        // Never left hanging: an editor still open is cancelled.
        editorSteps.push_back([&] {
            if (Editor() != nullptr) InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE);
        });
        // The editor's script is set before the click, because the click opens the editor at once.
        // The second outer step belongs to the label sheet again and reads what the finished
        // editor left there.
        ModalScript::Run({[&] {
                              ModalScript::Run(editorSteps);
                              Click(MagneticPageIds::kNonlinear);
                          },
                          [&] {
                              nonlinearAfter = Checked(MagneticPageIds::kNonlinear);
                              curveButtonVisible = Visible(MagneticPageIds::kCurveButton);
                              anisotropicVisible = Visible(LabelPageIds::kSeparate);
                              shownAfter = Text(LabelPageIds::kValueX);
                              PressOk();
                          }});
        doc->EditLabel("Yoke", 0);
        EXPECT_TRUE(opened);
        EXPECT_EQ(points, 1);
        // The list shows B and H separated by a tab; the point offered at the start is the origin.
        EXPECT_EQ(firstLine, "0\t0");
        EXPECT_EQ(nonlinearAfter, row.nonlinear);
        EXPECT_EQ(curveButtonVisible, row.nonlinear);
        EXPECT_EQ(anisotropicVisible, !row.nonlinear);
        // Expected in every row, also after a cancelled editor, where the permeability shown is
        // the same 400 as before.
        EXPECT_TRUE(doc->IsModified());
        const MSAreaBody after = AreaOf(*doc, "Yoke");
        EXPECT_EQ(after.nonlinear, row.nonlinear ? 1 : 0);
        if (row.nonlinear) {
            // Stops here unless there are three points, the origin and the two typed ones, so that
            // At(1) and At(2) exist.
            ASSERT_EQ(after.curve.Count(), 3);
            EXPECT_FLOAT_EQ(after.curve.At(1).x, 1.0f);
            EXPECT_FLOAT_EQ(after.curve.At(1).y, 800.0f);
            EXPECT_FLOAT_EQ(after.curve.At(2).x, 1.8f);
            EXPECT_FLOAT_EQ(after.curve.At(2).y, 20000.0f);
        } else {
            EXPECT_EQ(shownAfter, row.shown);
            EXPECT_NEAR(after.reluctivity1, row.nu, row.nu * 1e-6);
            EXPECT_EQ(after.reluctivity2, after.reluctivity1);
        }
    }
}

// The curve is changed and accepted in the editor, then the label sheet is cancelled. The sheet
// must ask first, stay open on "no", close on "yes", and in both cases leave the stored curve and
// the modified flag as they were.
TEST_F(MagneticPagesTest, CancelAfterACurveChangeAsks) {
    MSAreaBody iron;
    iron.nonlinear = 1;
    iron.curve = SoftIron();
    struct Row {
        const char* name;
        int answer;
        bool closes;
    };
    const Row rows[] = {{"no keeps the sheet open", kIdNo, false}, {"yes closes it", kIdYes, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        // The fixture gives this answer to the message box, so it is set before the sheet can ask.
        answer = row.answer;
        auto doc = DocWith(kStatic, 0, "Iron", Encoded(iron));
        const LabelBody before = doc->FindLabel("Iron", 0)->body;
        bool returned = false, stillOpen = false;
        ModalScript::Run({[&] {
                              // The new point lies between (1.9, 18000) and (2.0, 36000) of the
                              // stored curve, so H still rises from point to point.
                              ModalScript::Run({[&] {
                                  EditorType(CurveEdit::kXEdit, "1.95");
                                  EditorType(CurveEdit::kYEdit, "27000");
                                  EditorClick(CurveEdit::kAddButton);
                                  EditorClick(CurveEdit::kAccept);
                              }});
                              Click(MagneticPageIds::kCurveButton);
                          },
                          [&] { PressEscape(); },
                          [&] {
                              // After "yes" the sheet is gone and EditLabel has returned before
                              // this step gets its turn; it must then do nothing. After "no" it
                              // changes the answer to "yes", so that the second Escape really
                              // closes the sheet.
                              if (returned) return;
                              stillOpen = Sheet() != nullptr;
                              answer = kIdYes;
                              PressEscape();
                          }});
        doc->EditLabel("Iron", 0);
        returned = true;
        // Lets a step still waiting run now. The steps hold references to variables of this pass
        // of the loop and must not outlive it.
        WinApp::PumpUntilIdle();
        ASSERT_FALSE(boxes.empty());
        // The first message is the one compared, because the "no" row escapes twice and may be
        // asked twice.
        EXPECT_EQ(boxes.front(), LoadResString(kIdsCurveChangedCancel));
        EXPECT_EQ(stillOpen, !row.closes);
        EXPECT_EQ(doc->FindLabel("Iron", 0)->body, before);
        EXPECT_FALSE(doc->IsModified());
    }
}

TEST_F(MagneticPagesTest, EdgeAndVertexCaptionsFollowTheCoordinateClass) {
    struct Row {
        int list;
        int coordinateClass;
        int first, second;
    };
    // The caption's control id is also the id of its text resource, and the coordinate class picks
    // the line in it. Each caption is therefore checked for both classes.
    const Row rows[] = {{1, 0, MagneticPageIds::kEdgeCaption1, MagneticPageIds::kEdgeCaption2},
                        {1, 1, MagneticPageIds::kEdgeCaption1, MagneticPageIds::kEdgeCaption2},
                        {2, 0, MagneticPageIds::kNodeCaption1, MagneticPageIds::kNodeCaption2},
                        {2, 1, MagneticPageIds::kNodeCaption1, MagneticPageIds::kNodeCaption2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.list) + "/" + std::to_string(row.coordinateClass));
        auto doc = DocWith(kStatic, row.list, "B", {});
        std::string first, second;
        ModalScript::Run({[&] {
            first = Text(row.first);
            second = Text(row.second);
            PressEscape();
        }});
        DataEditor::Item& label = *doc->FindLabel("B", row.list);
        const ProblemSummary summary = Summary(kStatic, row.coordinateClass);
        // The edge and vertex lists have separate entry points, which are called directly so that
        // the coordinate class can be passed in.
        if (row.list == 1)
            doc->EditEdgeLabel(label, summary);
        else
            doc->EditNodeLabel(label, summary);
        EXPECT_EQ(first, LoadTextLine(static_cast<unsigned>(row.first), row.coordinateClass));
        EXPECT_EQ(second, LoadTextLine(static_cast<unsigned>(row.second), row.coordinateClass));
        // If the text were missing, both sides of the comparison above could be empty and still
        // agree.
        EXPECT_FALSE(first.empty());
    }
}

// Every row starts from an edge label with an empty body and reads the kind back from the stored
// bytes, not from the state of the boxes.
TEST_F(MagneticPagesTest, EdgeKindsAreStoredFromTheBoxes) {
    struct Row {
        const char* name;
        std::function<void()> edit;
        int kind;
    };
    const Row rows[] = {
        {"potential formula",
         [] {
             Click(1108);
             Type(LabelPageIds::kPotential, "0.002*y");
         },
         EdgeBody::dirichlet},
        {"zero flux", [] { Click(1124); }, EdgeBody::floating},
        {"odd periodic", [] { Click(1272); }, EdgeBody::oddPeriodic},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = DocWith(kStatic, 1, "Rim", {});
        ModalScript::Run({[&] {
            row.edit();
            PressOk();
        }});
        doc->EditLabel("Rim", 1);
        MSEdgeBody after;
        after.Decode(doc->FindLabel("Rim", 1)->body);
        EXPECT_EQ(after.kind, row.kind);
        EXPECT_TRUE(doc->IsModified());
    }
}

TEST_F(MagneticPagesTest, UnitSwitchMultipliesTheShownValuesByMu0) {
    MSAreaBody stored;
    stored.reluctivity1 = stored.reluctivity2 = static_cast<float>(1.0 / (250 * Mu0f()));
    auto doc = DocWith(kStatic, 0, "Steel", Encoded(stored));
    std::string relative, absolute, relativeAgain;
    ModalScript::Run({[&] {
        relative = Text(LabelPageIds::kValueX);
        Click(MagneticPageIds::kAbsolute);
        // Read from the Y edit, although the stored block is isotropic: the switch has to convert
        // both fields, and both show the same number.
        absolute = Text(LabelPageIds::kValueY);
        Click(LabelPageIds::kUnit);
        relativeAgain = Text(LabelPageIds::kValueX);
        PressOk();
    }});
    doc->EditLabel("Steel", 0);
    // Converted values show six significant digits: there and back shows
    // what was shown before.
    EXPECT_EQ(relative, "250");
    // 250 * 1.256637e-6 = 3.1415925e-4, cut to six digits.
    EXPECT_EQ(absolute, "3.14159e-4");
    EXPECT_EQ(relativeAgain, "250");
    // Switching alone changes nothing stored.
    EXPECT_EQ(AreaOf(*doc, "Steel").reluctivity1, stored.reluctivity1);
    // The shown text alone would not give the record back: 3.14159e-4 / 1.256637e-6 is about
    // 249.9998, which displays as 250 but is another reluctivity. OK must therefore keep the
    // stored value when only the unit was switched.
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(MagneticPagesTest, ACircuitDrivenConductorSaysWhyItsSourceIsDisabled) {
    struct Row {
        const char* name;
        bool circuit;
        float conductivity;
        unsigned sourceTip;  // 0: none of the circuit
    };
    const Row rows[] = {
        {"circuit, conducting", true, 5e7f, kIdsCircuitSourceTip},
        {"circuit, not conducting", true, 0, 0},
        {"no circuit", false, 5e7f, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MSAreaBody record;
        record.reluctivity1 = record.reluctivity2 = static_cast<float>(1.0 / Mu0f());
        record.conductivity = row.conductivity;
        DataEditor::Item label;
        label.name = "Bar";
        // The sheet is created directly and not run through the document, so its page can be
        // questioned without a script; it has to be destroyed by hand at the end of the row.
        CAreaMSProps sheet(record, record.curve, label,
                           Summary(kTransientMagnetic, 0, row.circuit));
        ASSERT_TRUE(sheet.Create());
        CAreaMSPropsCommon& page = sheet.Page();
        const std::string circuitTip = LoadResString(kIdsCircuitSourceTip);
        // With an empty text the comparisons below could not tell the circuit's tip from a control
        // without a tip.
        EXPECT_FALSE(circuitTip.empty());
        const bool expected = row.sourceTip != 0;
        EXPECT_EQ(page.GetToolTipText(MagneticPageIds::kAreaSource) == circuitTip, expected);
        EXPECT_EQ(page.GetToolTipText(MagneticPageIds::kTotalCurrent) == circuitTip, expected);
        EXPECT_EQ(page.GetToolTipText(MagneticPageIds::kSeries) == circuitTip, expected);
        if (!expected) {
            EXPECT_EQ(page.GetToolTipText(MagneticPageIds::kAreaSource), LoadResString(40050));
        }
        // The tip and the disabled state go together: the source can be edited exactly when the
        // circuit's tip is not shown.
        EXPECT_EQ(page.GetDlgItem(MagneticPageIds::kAreaSource)->IsWindowEnabled(), !expected);
        sheet.DestroyWindow();
    }
}

// The curve editor's warning 30025 on a B-H curve (as the record stores it:
// H over B) against an independent look at the spline: dense sampling of
// its values. The warning comes exactly when the interpolating spline
// itself falls somewhere, also for curves whose points all rise (the
// weighted spline undershoots below a steep knee when the points are
// sparse): the check reports the spline truthfully.
TEST(MagneticCurveCheck, NotIncreasingWarningMatchesTheSpline) {
    struct Row {
        const char* name;
        std::vector<std::pair<double, double>> points;  // B (T), H (A/m)
    };
    const Row rows[] = {
        {"soft iron, dense points",
         {{0, 0},
          {0.5, 60},
          {1.0, 130},
          {1.3, 300},
          {1.5, 1000},
          {1.7, 4500},
          {1.8, 9000},
          {1.9, 18000},
          {2.0, 36000}}},
        {"low-carbon steel",
         {{0, 0},
          {0.2, 80},
          {0.4, 120},
          {0.6, 160},
          {0.8, 220},
          {1.0, 300},
          {1.2, 450},
          {1.4, 800},
          {1.6, 2000},
          {1.8, 8000},
          {2.0, 30000}}},
        {"iron, six points",
         {{0, 0}, {0.5, 100}, {1.0, 300}, {1.4, 1000}, {1.7, 5000}, {1.95, 20000}}},
        {"sparse knee", {{0, 0}, {1.0, 200}, {1.5, 1000}, {1.8, 10000}, {2.0, 50000}}},
        {"rises everywhere but falls in the spline",
         {{0, 0}, {1.2, 300}, {1.5, 1500}, {1.6, 4000}, {1.7, 10000}, {2.0, 100000}}},
        {"a point that falls", {{0, 0}, {1.0, 300}, {1.2, 250}, {1.5, 1000}, {1.8, 9000}}},
    };
    int asked = 0;
    // Stands in for the question box: it counts the questions and answers "no". It refers to the
    // local counter, so it has to be taken out again before the test ends.
    GetCurveCheckHooks().askYesNo = [&asked](int id) {
        EXPECT_EQ(id, kMsgCurveNotIncreasing);
        ++asked;
        return false;
    };
    int falling = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LabelCurve curve;
        for (const auto& [b, h] : row.points) curve.SetPoint(b, h);
        bool falls = false;
        const double last = row.points.back().first;
        double previous = curve.Value(0.0);
        // Samples the whole range in 40000 steps, 5e-5 T apart for a curve that ends at 2 T, and
        // stops at the first fall. Multiplying by last before dividing keeps the arithmetic in
        // double; i / 40000 on its own would be an integer division giving 0.
        for (int i = 1; i <= 40000 && !falls; ++i) {
            const double value = curve.Value(last * i / 40000);
            // Only a real decrease counts; two equal neighbouring values do not make the curve a
            // falling one.
            falls = value < previous;
            previous = value;
        }
        falling += falls ? 1 : 0;
        // Reset for each row, so the count below means one question for a falling spline and none
        // for a rising one.
        asked = 0;
        EXPECT_EQ(CheckSwappedCurve(curve), -1);  // "no": accept as it is
        EXPECT_EQ(asked, falls ? 1 : 0);
    }
    // Hooks are shared by all the tests in the program; left in place, this one would refer to a
    // counter that no longer exists.
    GetCurveCheckHooks().askYesNo = nullptr;
    // Both kinds are in the table, so the comparison means something (the
    // falling point stays falling whatever spline runs through it).
    EXPECT_GT(falling, 0);
    EXPECT_LT(falling, static_cast<int>(std::size(rows)));
}

}  // namespace

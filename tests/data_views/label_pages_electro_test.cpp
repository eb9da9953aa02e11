// The electrostatic and current-flow label sheets worked as a user works
// them, through the data document's label editing: values typed, boxes
// clicked, OK and Escape pressed; then the label's body bytes, the
// document's modified flag and the messages shown.

#include "data/views/label_pages_electro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "data/data_docs.h"
#include "data/formula.h"
#include "data/labels_electro.h"
#include "data/views/label_pages_magnetic.h"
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

// Drives the electrostatic (kind 0) and current-flow (kind 5) label sheets from the stored body to
// the stored result. A typical test puts an encoded body into a document, queues steps with
// ModalScript::Run and then calls EditLabel, whose modal sheet the steps read, change and close.
// The queueing has to come first, because EditLabel does not return while its sheet is open.
// Afterwards the label's body is decoded or compared byte for byte, and the tests that look at the
// messages collected in boxes clear that list before each case. Two tests create the sheet objects
// directly, without a document, to read captions and tool tips.
constexpr int kES = 0;
constexpr int kCF = 5;
// Single-precision form of the constant, so that expected values such as 3.0f * kEps0f are rounded
// as float products. They are compared with EXPECT_EQ, which allows no tolerance, so a product
// formed in double and rounded once at the end could differ in the last bit.
constexpr float kEps0f = static_cast<float>(kVacuumPermittivity);

// A permittivity (F/m) whose trip through the relative display and back in
// single precision does not give its own bits again.
float InexactStaticPermittivity(float start) {
    // Walks up one representable float at a time and returns the first value at or above start
    // that fails the round trip. The steps head towards 1.0f, so start has to lie below 1, as
    // 3.3e-11f does.
    for (float v = start;; v = std::nextafter(v, 1.0f)) {
        const float shown = static_cast<float>(static_cast<double>(v) / kVacuumPermittivity);
        if (shown * kEps0f != v) return v;
    }
}

// A resistivity whose reciprocal's reciprocal is another float.
float InexactResistivity(float start) {
    // Both divisions run in double and each result is rounded to float, once for the shown
    // conductivity and once for the value read back. A start of 4.0f would be passed over, for
    // example, since 0.25 and its reciprocal are both exact.
    for (float v = start;; v = std::nextafter(v, 100.0f)) {
        const float shown = static_cast<float>(1.0 / v);
        if (static_cast<float>(1.0 / shown) != v) return v;
    }
}

class LabelPagesTest : public LabelSheetFixture {};

// OK on an untouched sheet must leave the stored bytes alone. The pages show converted values,
// relative permittivities and conductivities, so a sheet that wrote back what it shows would alter
// the last bits of eps1, eps2, rho1 and rho2. The values are searched for so that such a rewrite
// shows up in the byte comparison.
TEST_F(LabelPagesTest, OkWithoutAChangeKeepsTheBytesAndTheModifiedFlag) {
    const float eps1 = InexactStaticPermittivity(3.3e-11f);
    const float eps2 = InexactStaticPermittivity(7.1e-11f);
    const float rho1 = InexactResistivity(3.0f);
    const float rho2 = InexactResistivity(7.0f);
    ESAreaBody anisotropic;
    anisotropic.frame = 1;
    anisotropic.permittivity1 = eps1;
    anisotropic.permittivity2 = eps2;
    anisotropic.chargeDensity.SetFormulaText("2*x");
    ESAreaBody isotropic;
    // Equal values in both directions are what makes the block isotropic here; the anisotropic
    // body above differs from it by holding eps1 and eps2.
    isotropic.permittivity1 = isotropic.permittivity2 = eps1;
    isotropic.chargeDensity.SetValue(1.5e-6f);
    CFAreaBody cfAnisotropic;
    cfAnisotropic.resistivityX = rho1;
    cfAnisotropic.resistivityY = rho2;
    CFAreaBody cfIsotropic;
    cfIsotropic.frame = 1;
    cfIsotropic.resistivityX = cfIsotropic.resistivityY = rho2;
    EdgeBody potential;
    potential.kind = EdgeBody::dirichlet;
    potential.potential.SetFormulaText("100*y");
    // This one body serves two rows, the electrostatic Neumann edge and the current density of the
    // current-flow edge, because both kinds keep their edges as an EdgeBody.
    EdgeBody neumann;
    neumann.kind = EdgeBody::neumann;
    neumann.neumannValue.SetValue(0.1f);
    EdgeBody periodic;
    periodic.kind = EdgeBody::oddPeriodic;
    NodeBody load;
    load.kind = NodeBody::loading;
    load.source.SetValue(1e-9f);
    NodeBody fixed;
    fixed.kind = NodeBody::dirichlet;
    fixed.value.SetValue(-3.25f);

    struct Row {
        const char* name;
        int kind;
        int list;
        LabelBody body;
    };
    // The row with the material stored as 0 covers a special case. Typing a zero permittivity
    // empties an isotropic label, but OK on a zero that was already stored has to keep its bytes.
    const Row rows[] = {
        {"ES block, anisotropic, polar, formula", kES, 0, Encoded(anisotropic)},
        {"ES block, isotropic", kES, 0, Encoded(isotropic)},
        {"ES block, material stored as 0", kES, 0, ZeroMaterialBody()},
        {"ES edge, potential formula", kES, 1, Encoded(potential)},
        {"ES edge, Neumann", kES, 1, Encoded(neumann)},
        {"ES edge, odd periodic", kES, 1, Encoded(periodic)},
        {"ES vertex, charge", kES, 2, Encoded(load)},
        {"CF block, anisotropic", kCF, 0, Encoded(cfAnisotropic)},
        {"CF block, isotropic, polar", kCF, 0, Encoded(cfIsotropic)},
        {"CF edge, current density", kCF, 1, Encoded(neumann)},
        {"CF vertex, voltage", kCF, 2, Encoded(fixed)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(row.kind, row.list, "Plate", row.body);
        // Set only from inside the script. If no sheet opened, the body would be unchanged and the
        // document unmodified as well, so without this flag the row would pass for the wrong
        // reason.
        bool shown = false;
        test_support::ModalScript::Run({[&] {
            shown = Sheet() != nullptr;
            PressOk();
        }});
        doc->EditLabel("Plate", row.list);
        EXPECT_TRUE(shown);
        const DataEditor::Item* label = doc->FindLabel("Plate", row.list);
        // ASSERT leaves the whole test when the label is gone, because the next line dereferences
        // the pointer. The remaining rows are then not run.
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->body, row.body);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_TRUE(boxes.empty());
    }
}

// The caption is expected to be the resource string for the label's list, then " - " and the
// label's name. For an edge, list 1, that is string 1004 followed by " - Steel".
TEST_F(LabelPagesTest, TheCaptionNamesTheLabelKindAndTheLabel) {
    const struct {
        int list;
        unsigned stringId;
    } rows[] = {{0, 1003}, {1, 1004}, {2, 1005}};
    for (const auto& row : rows) {
        auto doc = DocWith(kES, row.list, "Steel", {});
        std::string caption;
        test_support::ModalScript::Run({[&] {
            // The caption is copied while the sheet is still open, since the window is gone by the
            // time EditLabel returns and the check runs.
            caption = Sheet()->GetWindowText();
            PressEscape();
        }});
        doc->EditLabel("Steel", row.list);
        EXPECT_EQ(caption, LoadResString(row.stringId) + " - Steel");
        // Without this check an empty string resource could go unnoticed, as both sides of the
        // comparison above would then read " - Steel".
        EXPECT_FALSE(LoadResString(row.stringId).empty());
    }
}

// The body stores resistivities but the page works in conductivities, so values pass through a
// reciprocal in both directions. The stored 0.5 and 0.25 must appear as 2 and 4, and because they
// differ the box for separate values starts out checked.
TEST_F(LabelPagesTest, CurrentFlowBlockShowsAndEditsConductivities) {
    CFAreaBody stored;
    stored.resistivityX = 0.5f;
    stored.resistivityY = 0.25f;
    struct Row {
        const char* name;
        std::function<void()> edit;
        float x, y;  // resistivities stored afterwards
        bool empty;  // body written empty
    };
    // Typing 5 and 8 has to store 1/5 and 1/8. Where just the second value is typed, the first
    // must keep its stored 0.5f. Clicking the separate box clears it, since the block starts
    // anisotropic, and the second resistivity then takes the first one's 0.5f.
    const Row rows[] = {
        {"typed conductivities become reciprocals",
         [] {
             Type(LabelPageIds::kValueX, "5");
             Type(LabelPageIds::kValueY, "8");
         },
         0.2f, 0.125f, false},
        {"a third is stored as the reciprocal's float", [] { Type(LabelPageIds::kValueY, "3"); },
         0.5f, static_cast<float>(1.0 / 3.0f), false},
        {"isotropic again: both take the first", [] { Click(LabelPageIds::kSeparate); }, 0.5f, 0.5f,
         false},
        {"isotropic zero: no material",
         [] {
             Click(LabelPageIds::kSeparate);
             Type(LabelPageIds::kValueX, "0");
         },
         0.0f, 0.0f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(kCF, 0, "Copper", Encoded(stored));
        std::string x, y;
        bool anisotropic = false;
        test_support::ModalScript::Run({[&] {
            x = Text(LabelPageIds::kValueX);
            y = Text(LabelPageIds::kValueY);
            anisotropic = Checked(LabelPageIds::kSeparate);
            // The edit runs after the three values above have been read, so they describe the
            // stored block and not the edited one.
            row.edit();
            PressOk();
        }});
        doc->EditLabel("Copper", 0);
        EXPECT_EQ(x, "2");
        EXPECT_EQ(y, "4");
        EXPECT_TRUE(anisotropic);
        const DataEditor::Item* label = doc->FindLabel("Copper", 0);
        ASSERT_NE(label, nullptr);
        // Decoding is done for the emptied label too. A fresh body that reads no bytes has to come
        // out with both resistivities 0, which is what the last row expects.
        CFAreaBody after;
        after.Decode(label->body);
        EXPECT_EQ(label->body.empty(), row.empty);
        EXPECT_EQ(after.resistivityX, row.x);
        EXPECT_EQ(after.resistivityY, row.y);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(boxes.empty());
    }
}

// A refused value must produce its message, keep the sheet open and leave both the label and the
// modified flag as they were. Zero is refused for one direction of an anisotropic block, where it
// has no finite reciprocal to store, although an isotropic zero is accepted as "no material".
TEST_F(LabelPagesTest, CurrentFlowBlockRefusesNegativeAndOneSidedZero) {
    CFAreaBody stored;
    stored.resistivityX = 0.5f;
    stored.resistivityY = 0.25f;
    const struct {
        const char* name;
        int id;
        const char* text;
        unsigned message;
    } rows[] = {
        {"negative", LabelPageIds::kValueX, "-1", kIdsConductivityRange},
        {"zero while anisotropic", LabelPageIds::kValueY, "0", kIdsConductivityRange},
        {"not a number", LabelPageIds::kValueX, "2 S", kIdsInvalidNumber},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(kCF, 0, "Copper", Encoded(stored));
        // A copy, not a reference, so that it still holds the old bytes if the edit changes the
        // label in place.
        const LabelBody before = doc->FindLabel("Copper", 0)->body;
        bool stillOpen = false;
        // The second step runs only because the refused OK leaves the sheet up. It records that
        // fact and then cancels, which is what lets EditLabel return.
        test_support::ModalScript::Run({[&] {
                                            Type(row.id, row.text);
                                            PressOk();
                                        },
                                        [&] {
                                            stillOpen = Sheet() != nullptr;
                                            PressEscape();
                                        }});
        doc->EditLabel("Copper", 0);
        EXPECT_TRUE(stillOpen);
        // Stops the test when nothing was reported, since front() on an empty list is undefined.
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), LoadResString(row.message));
        EXPECT_EQ(doc->FindLabel("Copper", 0)->body, before);
        EXPECT_FALSE(doc->IsModified());
    }
}

// A label that has no material yet shows 0 and keeps the separate box disabled; the box becomes
// available as soon as a nonzero conductivity is typed, before OK.
TEST_F(LabelPagesTest, NewCurrentFlowBlockShowsZeroAndDisablesTheRest) {
    auto doc = NewDoc(kCF);
    std::string x;
    // Both flags start with the opposite of the expected result, so the test fails if the script
    // step never ran.
    bool separateEnabled = true, enabledAfterTyping = false;
    test_support::ModalScript::Run({[&] {
        x = Text(LabelPageIds::kValueX);
        separateEnabled = Enabled(LabelPageIds::kSeparate);
        Type(LabelPageIds::kValueX, "58e6");
        enabledAfterTyping = Enabled(LabelPageIds::kSeparate);
        PressOk();
    }});
    doc->EditLabel("Copper", 0);
    EXPECT_EQ(x, "0");
    EXPECT_FALSE(separateEnabled);
    EXPECT_TRUE(enabledAfterTyping);
    CFAreaBody after;
    after.Decode(doc->FindLabel("Copper", 0)->body);
    // 58e6 is exactly representable as a float, so the only rounding is that of the reciprocal.
    // With the block left isotropic, the second resistivity has to receive the same float.
    EXPECT_EQ(after.resistivityX, static_cast<float>(1.0 / 58e6f));
    EXPECT_EQ(after.resistivityY, after.resistivityX);
}

// The same field takes a permittivity relative to the vacuum or in F/m, depending on the unit
// buttons 1026 and 1027. In relative mode the typed number is multiplied by the vacuum
// permittivity, and in absolute mode it is stored as typed.
TEST_F(LabelPagesTest, ElectrostaticBlockRelativeAndAbsoluteValues) {
    ESAreaBody stored;
    stored.permittivity1 = stored.permittivity2 = 2.0f * kEps0f;
    const float toAbsolute = kEps0f;
    struct Row {
        const char* name;
        std::function<void()> edit;
        float eps1, eps2;  // stored afterwards
    };
    // Typing 3 has to store 3 times the vacuum permittivity in both directions. In the anisotropic
    // row only the second value is typed, so the first must keep its stored bits. The last row
    // switches the unit there and back without typing, and the stored value must not pick up a
    // rounding error from the two conversions.
    const Row rows[] = {
        {"relative value times the vacuum permittivity", [] { Type(LabelPageIds::kValueX, "3"); },
         3.0f * toAbsolute, 3.0f * toAbsolute},
        {"absolute value stored as shown",
         [] {
             Click(1027);
             Type(LabelPageIds::kValueX, "1e-10");
         },
         1e-10f, 1e-10f},
        {"anisotropic relative values",
         [] {
             Click(LabelPageIds::kSeparate);
             Type(LabelPageIds::kValueY, "5");
         },
         2.0f * kEps0f, 5.0f * toAbsolute},
        {"switching the unit alone changes nothing",
         [] {
             Click(1027);
             Click(1026);
         },
         2.0f * kEps0f, 2.0f * kEps0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(kES, 0, "Glass", Encoded(stored));
        std::string shown;
        test_support::ModalScript::Run({[&] {
            // Read before the edit, this proves that the sheet opens in relative units: 2.0f *
            // kEps0f appears as 2.
            shown = Text(LabelPageIds::kValueX);
            row.edit();
            PressOk();
        }});
        doc->EditLabel("Glass", 0);
        EXPECT_EQ(shown, "2");
        ESAreaBody after;
        after.Decode(doc->FindLabel("Glass", 0)->body);
        EXPECT_EQ(after.permittivity1, row.eps1);
        EXPECT_EQ(after.permittivity2, row.eps2);
        EXPECT_TRUE(boxes.empty());
    }
}

// Covers the text in the field where the previous test covers the stored value. The sheet is left
// with Escape, so the body has to be unchanged whatever was shown.
TEST_F(LabelPagesTest, ElectrostaticUnitSwitchMultipliesTheShownValues) {
    ESAreaBody stored;
    stored.permittivity1 = stored.permittivity2 = 2.0f * kEps0f;
    auto doc = DocWith(kES, 0, "Glass", Encoded(stored));
    std::string absolute, relativeAgain;
    test_support::ModalScript::Run({[&] {
        Click(1027);
        absolute = Text(LabelPageIds::kValueX);
        Click(1026);
        relativeAgain = Text(LabelPageIds::kValueX);
        PressEscape();
    }});
    doc->EditLabel("Glass", 0);
    // A converted value shows the six digits single precision is good for,
    // so switching there and back shows what was shown before.
    EXPECT_EQ(absolute, "1.77084e-11");
    // Even the rounded text leads back to 2: 1.77084e-11 divided by the vacuum permittivity is
    // about 2.000003, which is 2 to six digits.
    EXPECT_EQ(relativeAgain, "2");
    EXPECT_EQ(doc->FindLabel("Glass", 0)->body, Encoded(stored)) << "nothing typed";
}

// Zero means two different things here. In an anisotropic block it is an invalid component,
// whereas in an isotropic block it says that the label has no material, and everything else stored
// in it is dropped.
TEST_F(LabelPagesTest, ElectrostaticZeroPermittivity) {
    ESAreaBody stored;
    stored.permittivity1 = stored.permittivity2 = 4.0f * kEps0f;
    stored.chargeDensity.SetValue(1e-3f);
    {
        SCOPED_TRACE("zero while anisotropic is refused");
        boxes.clear();
        auto doc = DocWith(kES, 0, "Glass", Encoded(stored));
        test_support::ModalScript::Run({[&] {
                                            // The stored block is isotropic, so this click checks
                                            // the box and makes the following zero a one-sided
                                            // one.
                                            Click(LabelPageIds::kSeparate);
                                            Type(LabelPageIds::kValueX, "0");
                                            PressOk();
                                        },
                                        [&] { PressEscape(); }});
        doc->EditLabel("Glass", 0);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), LoadResString(kIdsPermittivityRange));
        EXPECT_FALSE(doc->IsModified());
    }
    {
        SCOPED_TRACE("zero while isotropic empties the label");
        boxes.clear();
        auto doc = DocWith(kES, 0, "Glass", Encoded(stored));
        // Both start as true because the typed zero is expected to disable them at once, while the
        // sheet is still open.
        bool densityEnabled = true, separateEnabled = true;
        test_support::ModalScript::Run({[&] {
            Type(LabelPageIds::kValueX, "0");
            densityEnabled = Enabled(LabelPageIds::kDensity);
            separateEnabled = Enabled(LabelPageIds::kSeparate);
            PressOk();
        }});
        doc->EditLabel("Glass", 0);
        EXPECT_FALSE(densityEnabled);
        EXPECT_FALSE(separateEnabled);
        EXPECT_TRUE(doc->FindLabel("Glass", 0)->body.empty()) << "the density goes too";
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(boxes.empty());
    }
}

// The boxes look like independent check boxes but behave as a group: choosing the floating
// conductor must clear the stored Dirichlet condition and disable its potential field, all within
// the one click.
TEST_F(LabelPagesTest, EdgeCheckBoxesAreExclusiveOptions) {
    EdgeBody stored;
    stored.kind = EdgeBody::dirichlet;
    stored.potential.SetValue(10.0f);
    auto doc = DocWith(kES, 1, "Ground", Encoded(stored));
    bool potentialEnabledBefore = false, potentialEnabledAfter = true;
    bool first = true, floating = false;
    test_support::ModalScript::Run({[&] {
        // Taken before the click to show that the field was usable at first; otherwise a field
        // that is permanently disabled would satisfy the later check.
        potentialEnabledBefore = Enabled(LabelPageIds::kPotential);
        Click(LabelPageIds::kFloating);
        first = Checked(LabelPageIds::kFirstKind);
        floating = Checked(LabelPageIds::kFloating);
        potentialEnabledAfter = Enabled(LabelPageIds::kPotential);
        PressOk();
    }});
    doc->EditLabel("Ground", 1);
    EXPECT_TRUE(potentialEnabledBefore);
    EXPECT_FALSE(first);
    EXPECT_TRUE(floating);
    EXPECT_FALSE(potentialEnabledAfter);
    // One 4-byte item, code 140, no payload.
    LabelBody expected;
    LabelCodec::AppendBare(expected, 140);
    ASSERT_EQ(expected.size(), 4u);
    // Comparing all the bytes also shows that the former potential of 10 left nothing behind in
    // the body.
    EXPECT_EQ(doc->FindLabel("Ground", 1)->body, expected);
    EXPECT_TRUE(doc->IsModified());
}

// Checking a box should let the user type the value straight away. The formula is sent to
// whichever control holds the focus, so it reaches the Neumann value only if the click moved the
// focus there.
TEST_F(LabelPagesTest, CheckingABoxPutsTheFocusIntoItsField) {
    auto doc = NewDoc(kCF);
    int focused = 0;
    test_support::ModalScript::Run({[&] {
        Click(LabelPageIds::kSecondKind);
        // Recorded before typing, so a wrong target can be told apart from a failure to accept the
        // text.
        focused = CWnd::GetFocus()->GetDlgCtrlID();
        InputSim::TypeText(CWnd::GetFocus(), "2*y");
        PressOk();
    }});
    doc->EditLabel("Wire", 1);
    EXPECT_EQ(focused, LabelPageIds::kNeumann);
    EdgeBody after;
    after.Decode(doc->FindLabel("Wire", 1)->body);
    EXPECT_EQ(after.kind, EdgeBody::neumann);
    EXPECT_TRUE(after.neumannValue.HasFormula());
    EXPECT_EQ(after.neumannValue.FormulaText(), "2*y");
}

// An unparsable formula must be reported on OK and must not reach the body, whether the user then
// cancels or chooses another kind.
TEST_F(LabelPagesTest, AnInvalidFormulaKeepsTheSheetOpenAndIsNeverStored) {
    NodeBody stored;
    stored.kind = NodeBody::dirichlet;
    stored.value.SetFormulaText("3*y");
    int code = 0;
    std::string expected;
    {
        // The expected message is made by parsing the same text directly and formatting the
        // exception, so the test does not hold a copy of the wording.
        auto formula = Formula::Create(0, "2*-x");
        try {
            formula->Parse();
        } catch (const CFormulaException& e) {
            code = e.GetCode();
            FormatFormulaError(e, expected);
        }
    }
    // If the text parsed after all, code would still be 0 and expected would be empty, so the rows
    // below would have nothing meaningful to compare with.
    ASSERT_EQ(code, 113);
    struct Row {
        const char* name;
        std::function<void()> after;  // once the error was reported
        bool ok;
    };
    const Row rows[] = {
        {"cancelled", [] { PressEscape(); }, false},
        // The other box drops the error and disables the field; the value
        // keeps its last valid text ("2", typed on the way).
        {"the other kind chosen",
         [] {
             Click(LabelPageIds::kSecondKind);
             PressOk();
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(kES, 2, "Tip", Encoded(stored));
        const LabelBody before = doc->FindLabel("Tip", 2)->body;
        bool stillOpen = false;
        // The first OK is refused. The second step then ends the sheet in the row's own way, by
        // Escape or by choosing the second kind and pressing OK again.
        test_support::ModalScript::Run({[&] {
                                            Type(LabelPageIds::kPotential, "2*-x");
                                            PressOk();
                                        },
                                        [&] {
                                            stillOpen = Sheet() != nullptr;
                                            row.after();
                                        }});
        doc->EditLabel("Tip", 2);
        EXPECT_TRUE(stillOpen);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), expected);
        NodeBody after;
        after.Decode(doc->FindLabel("Tip", 2)->body);
        EXPECT_NE(after.value.FormulaText(), "2*-x");
        if (!row.ok) {
            EXPECT_EQ(doc->FindLabel("Tip", 2)->body, before);
        } else {
            // Choosing the second kind has to be saved as a loading, which shows that the second
            // OK was accepted despite the earlier error.
            EXPECT_EQ(after.kind, NodeBody::loading);
        }
    }
}

// The captions of the two components depend on both the chosen frame and the model's coordinate
// class. The sheets are created directly because the coordinate class is a constructor argument,
// so no document has to be set up for it.
TEST_F(LabelPagesTest, ComponentCaptionsFollowTheFrameAndTheCoordinateClass) {
    struct Row {
        const char* name;
        int coordinateClass;
        bool current;  // the current-flow block page
    };
    const Row rows[] = {
        {"electrostatics, plane", 0, false},
        {"electrostatics, axisymmetric", 1, false},
        {"current flow, plane", 0, true},
        {"current flow, axisymmetric", 1, true},
    };
    DataEditor::Item label;
    label.name = "Block";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ESAreaBody es;
        es.permittivity1 = es.permittivity2 = kEps0f;
        CFAreaBody cf;
        cf.resistivityX = cf.resistivityY = 1.0f;
        std::unique_ptr<CDataPropertySheet> sheet;
        CPropertyPage* page = nullptr;
        if (row.current) {
            auto s = std::make_unique<CAreaCFProps>(cf, label, row.coordinateClass);
            // The page is fetched while the pointer still has its concrete type, before ownership
            // moves to the base pointer. Moving the unique_ptr does not move the sheet, so page
            // stays valid.
            page = &s->Page();
            sheet = std::move(s);
        } else {
            auto s = std::make_unique<CAreaESProps>(es, label, row.coordinateClass);
            page = &s->Page();
            sheet = std::move(s);
        }
        ASSERT_TRUE(sheet->Create());
        const int first = row.current ? LabelPageIds::kCFCaptionX : LabelPageIds::kESCaptionX;
        const int second = row.current ? LabelPageIds::kCFCaptionY : LabelPageIds::kESCaptionY;
        for (int frame : {0, 1}) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            CWnd* radio = page->GetDlgItem(LabelPageIds::kFrame + frame);
            radio->SetFocus();
            radio->SendMessage(BM_CLICK);
            const int line = frame + 2 * row.coordinateClass;
            // The id of the caption control is also the id of the text that holds its
            // alternatives, which is why the same number is used for both lookups.
            EXPECT_EQ(page->GetDlgItem(first)->GetWindowText(),
                      LoadTextLine(static_cast<unsigned>(first), line));
            EXPECT_EQ(page->GetDlgItem(second)->GetWindowText(),
                      LoadTextLine(static_cast<unsigned>(second), line));
            // Guards the comparisons above, which would also hold if the caption and the loaded
            // line were both empty.
            EXPECT_FALSE(LoadTextLine(static_cast<unsigned>(first), line).empty());
            // Axisymmetric models have the axis along x and the radius
            // along y: the components run along z, then r.
            if (row.coordinateClass == 1 && frame == 0) {
                EXPECT_NE(page->GetDlgItem(first)->GetWindowText().find("{-z}"), std::string::npos);
                EXPECT_NE(page->GetDlgItem(second)->GetWindowText().find("{-r}"),
                          std::string::npos);
            }
        }
        sheet->DestroyWindow();
    }
}

// The tip belongs to fields that accept a formula. A check box on the same page must have none,
// which rules out a page that answers with the tip for any id.
TEST_F(LabelPagesTest, FormulaEditsShowTheFormulaTip) {
    DataEditor::Item label;
    label.list = 1;
    label.name = "Edge";
    CEdgeESProps sheet(EdgeBody{}, label, 0, 1.0, CEdgeESPropsGeneral::kTemplateES);
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ(sheet.Page().GetToolTipText(LabelPageIds::kPotential), LoadResString(kIdsFormulaTip));
    EXPECT_EQ(sheet.Page().GetToolTipText(LabelPageIds::kNeumann), LoadResString(kIdsFormulaTip));
    EXPECT_EQ(sheet.Page().GetToolTipText(LabelPageIds::kFirstKind), "");
    EXPECT_FALSE(LoadResString(kIdsFormulaTip).empty());
    sheet.DestroyWindow();
}

// A field with a bad entry would normally block OK. When a button makes that field irrelevant, the
// error has to go with it: no message appears, and OK closes the sheet.
TEST_F(LabelPagesTest, AButtonThatDisablesTheFieldInErrorDropsTheError) {
    struct Row {
        const char* name;
        int kind;
        int list;
        LabelBody body;
        std::function<void()> makeError;
        int button;
        std::function<void(const DataEditor::Item&)> check;
    };
    EdgeBody edge;
    edge.kind = EdgeBody::dirichlet;
    edge.potential.SetValue(5.0f);
    ESAreaBody block;
    block.permittivity1 = 2.0f * kEps0f;
    block.permittivity2 = 3.0f * kEps0f;
    // "5*" is an incomplete formula, and clearing the only checked box leaves the edge without a
    // condition, so its body is empty. In the second row -1 is refused, but linking the directions
    // replaces it with the first value, giving 2 times the vacuum permittivity in both although
    // the second was stored as 3 times.
    const Row rows[] = {
        {"clearing the potential's box", kES, 1, Encoded(edge),
         [] { Type(LabelPageIds::kPotential, "5*"); }, LabelPageIds::kFirstKind,
         [](const DataEditor::Item& label) { EXPECT_TRUE(label.body.empty()); }},
        {"linking a refused second permittivity", kES, 0, Encoded(block),
         [] { Type(LabelPageIds::kValueY, "-1"); }, LabelPageIds::kSeparate,
         [](const DataEditor::Item& label) {
             ESAreaBody after;
             after.Decode(label.body);
             EXPECT_EQ(after.permittivity1, 2.0f * kEps0f);
             EXPECT_EQ(after.permittivity2, 2.0f * kEps0f);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(row.kind, row.list, "L", row.body);
        // A sheet still open after OK is closed by the second step; once
        // EditLabel has returned that step does nothing.
        bool returned = false, stillOpen = false;
        test_support::ModalScript::Run({[&] {
                                            row.makeError();
                                            Click(row.button);
                                            PressOk();
                                        },
                                        [&] {
                                            if (returned) return;
                                            stillOpen = true;
                                            PressEscape();
                                        }});
        doc->EditLabel("L", row.list);
        returned = true;
        // Lets the leftover second step run now. It refers to returned and stillOpen by reference,
        // so it has to finish before this pass of the loop ends and those variables are gone.
        WinApp::PumpUntilIdle();
        EXPECT_FALSE(stillOpen);
        EXPECT_TRUE(boxes.empty());
        row.check(*doc->FindLabel("L", row.list));
        EXPECT_TRUE(doc->IsModified());
    }
}

// When no sheet is registered for a kind, EditLabel must show a message and change nothing,
// neither for an existing label nor for a new name.
TEST_F(LabelPagesTest, AKindWithoutSheetsIsNotAvailableInThisBuild) {
    // Take the magnetostatic sheets away for the test.
    struct Restore {
        // Runs at the end of the test even if an ASSERT leaves it early. The registration is
        // shared by the tests in this process, so later ones would otherwise find the
        // magnetostatic sheets missing.
        ~Restore() { RegisterMagneticLabelSheets(); }
    } restore;
    // An empty entry replaces the sheet for each of the three lists: blocks, edges and vertices.
    for (int list = 0; list < 3; ++list) RegisterLabelSheet(1, list, {});
    {
        const int kind = 1;
        boxes.clear();
        auto doc = DocWith(kind, 0, "Iron", LabelBody{});
        // Iron exists already and must survive, while Air does not and must not remain behind.
        // Each call is expected to add one message, hence the count of 2.
        doc->EditLabel("Iron", 0);
        doc->EditLabel("Air", 1);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes.front(), LoadResString(kIdsNotInThisBuild));
        EXPECT_NE(doc->FindLabel("Iron", 0), nullptr);
        EXPECT_EQ(doc->FindLabel("Air", 1), nullptr) << "the label made for the edit is gone";
        EXPECT_FALSE(doc->IsModified());
    }
}

}  // namespace

// The AC magnetic and AC conduction label sheets worked as a user works
// them, through the data document's label editing: values typed, buttons
// clicked, OK and Escape pressed; then the label's body bytes, the
// document's modified flag and the messages shown.

#include "data/views/label_pages_ac.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "data/data_docs.h"
#include "data/labels_ac.h"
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

// Problem kinds as DocWith and NewDoc take them. The list number beside them in the tests is 0 for
// blocks, 1 for edges and 2 for vertices.
constexpr int kHE = 6;
constexpr int kEC = 8;
// The single-precision vacuum constants, written out.
constexpr double kMu0 = 1.256637006008532e-06;
// Both constants are doubles that hold the value of the single-precision constant. Expected bits
// therefore have to be worked out from these digits; a more exact constant could round to a
// neighbouring float and fail the byte comparisons.
constexpr double kEps0 = 8.854188215945413e-12;

// Body bytes written by hand: items of a 16-bit length L (the code word and
// the payload), the 16-bit code word and the payload, little-endian.
class Bytes {
  public:
    // The length counts the code word and the payload but not itself. Two floats make 8 bytes, so
    // L is 10; an empty payload gives L = 2. The payload is another Bytes used as a plain run of
    // bytes, so a kind or mask word is just the first Word of that payload.
    Bytes& Item(std::uint16_t code, const Bytes& payload) {
        Word(static_cast<std::uint16_t>(payload.m_bytes.size() + 2));
        Word(code);
        m_bytes.insert(m_bytes.end(), payload.m_bytes.begin(), payload.m_bytes.end());
        return *this;
    }
    // Low byte first, whatever the byte order of the machine: 0x0102 is appended as 02 01.
    Bytes& Word(std::uint16_t w) {
        m_bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
        m_bytes.push_back(static_cast<std::uint8_t>(w >> 8));
        return *this;
    }
    // Appends the exact bits, low byte first, so 1.0f (0x3F800000) becomes 00 00 80 3F. A
    // comparison with these bytes tells apart values that would print alike, and 0 from -0.
    Bytes& Float(float f) {
        const auto u = std::bit_cast<std::uint32_t>(f);
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(static_cast<std::uint8_t>(u >> shift));
        return *this;
    }
    // Formula text ends with a zero byte that counts toward the item's length: "2*x" takes four
    // bytes.
    Bytes& Text(const std::string& text) {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        return *this;
    }
    // The reference points into this object. Chains such as Bytes().Item(...).Body() end in a
    // temporary, so their result has to be copied into a LabelBody in the same expression, as the
    // tests do; a reference kept from such a chain would dangle.
    const LabelBody& Body() const { return m_bytes; }

  private:
    LabelBody m_bytes;
};

// A reluctivity whose trip through the relative permeability shown and back
// in single precision does not give its own bits again.
float InexactReluctivity(float start) {
    // Steps upward one float at a time and returns the first value that fails the round trip,
    // which may be start itself. The loop has no other exit, so start has to lie below 1e9 with
    // such a value above it. Near 795 the permeability shown is about 1001.
    for (float v = start;; v = std::nextafter(v, 1e9f)) {
        const float shown = static_cast<float>(1.0 / v / kMu0);
        // The way back is worked out in double and rounded once, the same formula the tests expect
        // for a typed permeability. With another order of rounding, the value found could be one
        // that the page happens to reproduce.
        if (static_cast<float>(1.0 / (static_cast<double>(shown) * kMu0)) != v) return v;
    }
}

// A permittivity (F/m) whose trip through the relative display and back is
// inexact.
float InexactPermittivity(float start) {
    // The same walk as for the reluctivity, in steps toward 1.0, far above the starts near 1e-11.
    for (float v = start;; v = std::nextafter(v, 1.0f)) {
        const float shown = static_cast<float>(static_cast<double>(v) / kEps0);
        // Here the way back is a product of two floats, unlike the double arithmetic used for the
        // reluctivity. It matches the bytes expected for a typed permittivity, such as 3.0f *
        // eps0.
        if (shown * static_cast<float>(kEps0) != v) return v;
    }
}

// Adds to the shared label sheet fixture a way to say which problem uses the document. The fixture
// supplies the documents, the access to controls and the recorded messages.
class AcLabelPagesTest : public LabelSheetFixture {
  protected:
    // The document is used by a problem of the coordinate class, coupled to
    // a circuit or not: the sheets get that summary.
    void UseProblem(CDataDoc& doc, int coordinateClass, bool circuit) {
        // A reference to the shared hooks, so the assignments below take effect for the document's
        // own code. The lambdas run later, when a sheet is opened, and so hold copies of the
        // pointer and the numbers. The document has to outlive any use of them.
        DataDocHooks& hooks = GetDataDocHooks();
        CDocument* problem = &doc;  // stands in; only the hooks below see it
        hooks.currentProblem = [problem] { return problem; };
        // Answers yes for any path, so the document counts as one of the problem's data files
        // without a real problem or file.
        hooks.problemLinksPath = [](CDocument*, const std::string&, int) { return true; };
        // Fills in just the two fields set here and leaves the rest of the summary as the caller
        // prepared it.
        hooks.assignSummary = [coordinateClass, circuit](CDocument*, ProblemSummary& summary) {
            summary.coordinateClass = coordinateClass;
            summary.circuit = circuit;
        };
    }
};

// Opening a label and pressing OK must not encode the shown text again. The material values are
// picked so that a trip through the display changes their bits, which makes a needless rewrite
// visible in the body comparison and not just in the modified flag.
TEST_F(AcLabelPagesTest, OkWithoutAChangeKeepsTheBytesAndTheModifiedFlag) {
    HEAreaBody coil;
    // Equal X and Y values make the block isotropic, so the page has one linked permeability to
    // show. The laminated block below has two different ones.
    coil.reluctivityX = coil.reluctivityY = InexactReluctivity(795.0f);
    coil.conductivity = 5.8e7f;
    coil.totalCurrent = 1;
    coil.serial = 1;
    // A formula in one half of the source and a plain number in the other. The laminated block has
    // them the other way round, so both mixed encodings are covered.
    coil.source.Amplitude().SetFormulaText("100*x");
    coil.source.Phase().SetValue(30.0f);
    HEAreaBody laminated;
    laminated.frame = 1;
    laminated.reluctivityX = InexactReluctivity(300.0f);
    laminated.reluctivityY = InexactReluctivity(9000.0f);
    laminated.source.Amplitude().SetValue(1e6f);
    laminated.source.Phase().SetFormulaText("y*10");
    // A serial flag without a current source: the page no longer offers it,
    // yet opening the label must not rewrite it.
    HEAreaBody strayFlag;
    // This is 1/mu0 in single precision, a relative permeability of 1. It gives the block a
    // material, so the stray flag is the one odd thing about it.
    strayFlag.reluctivityX = strayFlag.reluctivityY = 795774.6875f;
    strayFlag.serial = 1;
    // An ideal iron component: reluctivity 0 beside a material (shown as an
    // infinite permeability).
    HEAreaBody idealY;
    // reluctivityY is left at its default on purpose; that default is the 0 of the ideal iron
    // direction.
    idealY.reluctivityX = 1000.0f;
    // The former total-current item 60, without a kind word.
    const LabelBody legacy = Bytes()
                                 .Item(0, Bytes().Float(795774.6875f).Float(795774.6875f))
                                 .Item(60, Bytes().Float(2.5f).Float(-90.0f))
                                 .Body();
    // Start values near 3.3e-11 and 7.1e-11 F/m correspond to relative permittivities of about 3.7
    // and 8.0.
    ECAreaBody dielectric;
    dielectric.permittivityX = InexactPermittivity(3.3e-11f);
    dielectric.permittivityY = InexactPermittivity(7.1e-11f);
    dielectric.conductivityX = 1e-3f;
    dielectric.conductivityY = 2e-3f;
    ECAreaBody isotropic;
    isotropic.frame = 1;
    isotropic.permittivityX = isotropic.permittivityY = InexactPermittivity(4.4e-11f);
    isotropic.conductivityX = isotropic.conductivityY = 0.5f;
    // The edge and vertex bodies from here on serve both problem kinds: the table encodes the same
    // objects for the HE rows and the EC rows.
    HEEdgeBody potential;
    potential.kind = HEEdgeBody::dirichlet;
    // A linear potential has coefficients in place of a plain value or formula. The phase is set
    // separately through its own sub-item.
    potential.dirichletValue.SetLinear(1.5f, 2.0f, -3.0f);
    potential.dirichletValue.Phase().SetValue(45.0f);
    HEEdgeBody neumann;
    neumann.kind = HEEdgeBody::neumann;
    neumann.neumannValue.SubItem(0).SetValue(0.1f);
    neumann.neumannValue.SubItem(1).SetFormulaText("x*2");
    HEEdgeBody periodic;
    periodic.kind = HEEdgeBody::oddPeriodic;
    HENodeBody fixed;
    fixed.kind = HENodeBody::dirichlet;
    fixed.dirichletValue.SubItem(0).SetValue(-3.25f);
    fixed.dirichletValue.SubItem(1).SetValue(120.0f);
    HENodeBody load;
    load.kind = HENodeBody::loading;
    load.loadingValue.SubItem(0).SetFormulaText("2*y");
    load.loadingValue.SubItem(1).SetValue(-60.0f);

    struct Row {
        const char* name;
        int kind;
        int list;
        LabelBody body;
        int coordinateClass;
        bool circuit;
    };
    // The bodies are encoded once, before any sheet opens, and each serves both as the stored
    // label and as the expected result. The conducting coil in a circuit matters because its
    // source fields are disabled there, yet its formula has to come through OK.
    const Row rows[] = {
        {"HE block, conducting coil, circuit", kHE, 0, Encoded(coil), 0, true},
        {"HE block, conducting coil, axisymmetric", kHE, 0, Encoded(coil), 1, false},
        {"HE block, anisotropic, polar, phase formula", kHE, 0, Encoded(laminated), 0, false},
        {"HE block, stray serial flag", kHE, 0, Encoded(strayFlag), 0, false},
        {"HE block, ideal iron component", kHE, 0, Encoded(idealY), 0, false},
        {"HE block, legacy total-current item", kHE, 0, legacy, 0, false},
        {"HE block, material stored as 0", kHE, 0, ZeroMaterialBody(), 0, false},
        {"HE edge, linear potential", kHE, 1, Encoded(potential), 1, false},
        {"HE edge, tangential field", kHE, 1, Encoded(neumann), 0, false},
        {"HE edge, odd periodic", kHE, 1, Encoded(periodic), 0, false},
        {"HE vertex, potential", kHE, 2, Encoded(fixed), 1, false},
        {"HE vertex, current", kHE, 2, Encoded(load), 0, false},
        {"EC block, anisotropic", kEC, 0, Encoded(dielectric), 0, false},
        {"EC block, isotropic, polar", kEC, 0, Encoded(isotropic), 1, false},
        {"EC block, material stored as 0", kEC, 0, ZeroMaterialBody(), 0, false},
        {"EC edge, voltage", kEC, 1, Encoded(potential), 0, false},
        {"EC edge, current density", kEC, 1, Encoded(neumann), 0, false},
        {"EC vertex, voltage", kEC, 2, Encoded(fixed), 0, false},
        {"EC vertex, current", kEC, 2, Encoded(load), 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The recorded messages outlive a single row, so they are cleared first. Otherwise a
        // message from an earlier row would be charged to this one.
        boxes.clear();
        auto doc = DocWith(row.kind, row.list, "Part", row.body);
        UseProblem(*doc, row.coordinateClass, row.circuit);
        // Guards against an empty success: if no sheet opened at all, the body and the modified
        // flag would be unchanged too.
        bool shown = false;
        // The script has to be set up before EditLabel, which does not return until the sheet is
        // closed. The step runs while the sheet is open, and without its OK nothing would end the
        // call.
        test_support::ModalScript::Run({[&] {
            shown = Sheet() != nullptr;
            PressOk();
        }});
        doc->EditLabel("Part", row.list);
        EXPECT_TRUE(shown);
        const DataEditor::Item* label = doc->FindLabel("Part", row.list);
        // FindLabel gives null for a missing label, so this stops the test before the pointer is
        // used below.
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->body, row.body);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_TRUE(boxes.empty());
    }
}

// Editing a name that is not in the list creates the label on OK, even where nothing was typed,
// and leaves no trace on Escape.
TEST_F(AcLabelPagesTest, ANewLabelSurvivesOk) {
    const struct {
        const char* name;
        int kind;
        int list;
    } rows[] = {
        {"HE block", kHE, 0}, {"HE edge", kHE, 1}, {"HE vertex", kHE, 2},
        {"EC block", kEC, 0}, {"EC edge", kEC, 1}, {"EC vertex", kEC, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewDoc(row.kind);
        // Clears whatever flag the new document starts with, so that the check after OK sees the
        // effect of the label alone.
        doc->SetModifiedFlag(false);
        test_support::ModalScript::Run({[&] { PressOk(); }});
        doc->EditLabel("Fresh", row.list);
        const DataEditor::Item* label = doc->FindLabel("Fresh", row.list);
        ASSERT_NE(label, nullptr);
        // A block takes the vacuum it showed; an edge or vertex no condition.
        EXPECT_EQ(label->body.empty(), row.list != 0);
        EXPECT_TRUE(doc->IsModified());

        // The same document is used again with another name, so the label kept above does not get
        // in the way of the check for a missing one.
        test_support::ModalScript::Run({[&] { PressEscape(); }});
        doc->EditLabel("Gone", row.list);
        EXPECT_EQ(doc->FindLabel("Gone", row.list), nullptr);
    }
}

// Amplitude 0 and phase 0 do not mean "no source" once total current is chosen. The choice itself
// is stored, so the item has to be written although both of its numbers are zero.
TEST_F(AcLabelPagesTest, AZeroAmplitudeTotalCurrentIsWrittenUnderCode65) {
    auto doc = DocWith(kHE, 0, "Coil", ZeroMaterialBody());
    // Starts at the opposite of the expected answer, so the check below fails if the script's step
    // never ran.
    bool totalEnabledBefore = true;
    std::string zero;
    test_support::ModalScript::Run({[&] {
        // Read before anything is typed: a material stored as 0 appears as a word from the
        // resources, not as a digit.
        zero = Text(AcPageIds::kValueX);
        totalEnabledBefore = Enabled(AcPageIds::kTotalCurrent);
        // The permeability comes first because it gives the block a material and so makes the
        // total current button usable. Clicking before typing would meet a disabled button.
        Type(AcPageIds::kValueX, "1000");
        Click(AcPageIds::kTotalCurrent);
        PressOk();
    }});
    doc->EditLabel("Coil", 0);
    EXPECT_EQ(zero, LoadResString(kIdsZeroWord));
    EXPECT_FALSE(totalEnabledBefore) << "no material yet";
    // 1 / (1000 * mu0) is about 795.77. The block is isotropic, so the one typed value is written
    // for both directions.
    const float reluctivity = static_cast<float>(1.0 / (1000.0 * kMu0));
    const LabelBody expected = Bytes()
                                   .Item(0, Bytes().Float(reluctivity).Float(reluctivity))
                                   // Code word 65 with no flag bits; kind word 1 (total current),
                                   // amplitude 0, phase 0.
                                   .Item(65, Bytes().Word(1).Float(0.0f).Float(0.0f))
                                   .Body();
    ASSERT_NE(doc->FindLabel("Coil", 0), nullptr);
    EXPECT_EQ(doc->FindLabel("Coil", 0)->body, expected);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(boxes.empty());
}

// Opening the older item fills the same controls as the current one, and a change to one of its
// values rewrites the whole source in the current form.
TEST_F(AcLabelPagesTest, TheFormerTotalCurrentItemShowsATotalCurrent) {
    // Item 60 holds amplitude and phase without a kind word.
    const LabelBody legacy = Bytes()
                                 .Item(0, Bytes().Float(kAcInvMu0).Float(kAcInvMu0))
                                 .Item(60, Bytes().Float(2.5f).Float(-90.0f))
                                 .Body();
    auto doc = DocWith(kHE, 0, "Coil", legacy);
    // Each flag starts at the value that would fail its check, so a step that did not run cannot
    // pass for a correct display.
    bool total = false, density = true;
    std::string amplitude, phase, caption;
    test_support::ModalScript::Run({[&] {
        total = Checked(AcPageIds::kTotalCurrent);
        density = Checked(AcPageIds::kSourceKind);
        amplitude = Text(AcPageIds::kSourceAmplitude);
        phase = Text(AcPageIds::kSourcePhase);
        caption = Text(AcPageIds::kSourceCaption);
        // The phase alone is changed. The amplitude 2.5 therefore has to be carried from the old
        // item into the new one.
        Type(AcPageIds::kSourcePhase, "-45");
        PressOk();
    }});
    doc->EditLabel("Coil", 0);
    EXPECT_TRUE(total);
    EXPECT_FALSE(density);
    EXPECT_EQ(amplitude, "2.5");
    EXPECT_EQ(phase, "-90");
    EXPECT_EQ(caption, LoadTextLine(AcPageIds::kSourceCaption, 0));
    // Written again under 65 with its kind word once changed.
    const LabelBody expected = Bytes()
                                   .Item(0, Bytes().Float(kAcInvMu0).Float(kAcInvMu0))
                                   .Item(65, Bytes().Word(1).Float(2.5f).Float(-45.0f))
                                   .Body();
    EXPECT_EQ(doc->FindLabel("Coil", 0)->body, expected);
}

// Checks the way from typed text to stored reluctivity, and the rule that a block with zero
// permeability in both directions is written with no body at all.
TEST_F(AcLabelPagesTest, MagneticBlockPermeabilitiesAndSource) {
    HEAreaBody stored;
    // A relative permeability of 2, stored as about 397887. The display must start at exactly "2",
    // which the loop checks before it looks at the results.
    stored.reluctivityX = stored.reluctivityY = static_cast<float>(1.0 / (2.0 * kMu0));
    struct Row {
        const char* name;
        std::function<void()> edit;
        float nuX, nuY;  // reluctivities stored afterwards
        bool empty;      // body written empty
        std::function<void(const HEAreaBody&)> check;
    };
    // For rows where the two reluctivities say everything; it lets the loop call check without
    // testing for an empty function.
    const auto nothing = [](const HEAreaBody&) {};
    // Expected values are compared for equality, not nearness, so each is built with the rounding
    // the page uses. A direction that the user did not touch is expected with its stored bits.
    const Row rows[] = {
        {"relative 1000, isotropic", [] { Type(AcPageIds::kValueX, "1000"); },
         static_cast<float>(1.0 / (1000.0 * kMu0)), static_cast<float>(1.0 / (1000.0 * kMu0)),
         false, nothing},
        {"absolute value: its reciprocal",
         [] {
             // The unit is switched before typing, so 0.004 is read as an absolute value. Its
             // reciprocal is about 250 and must not be divided by mu0 again.
             Click(AcPageIds::kAbsolute);
             Type(AcPageIds::kValueX, "0.004");
         },
         static_cast<float>(1.0 / static_cast<double>(0.004f)),
         static_cast<float>(1.0 / static_cast<double>(0.004f)), false, nothing},
        {"anisotropic second value",
         [] {
             // The two directions start linked. Separating them first gives the second value a
             // field of its own, and the first keeps its stored bits.
             Click(AcPageIds::kSeparate);
             Type(AcPageIds::kValueY, "50");
         },
         stored.reluctivityX, static_cast<float>(1.0 / (50.0 * kMu0)), false, nothing},
        {"switching the unit alone changes nothing",
         [] {
             // Two switches rewrite the shown text twice, yet the stored value must not be worked
             // out again from the rounded digits.
             Click(AcPageIds::kAbsolute);
             Click(AcPageIds::kUnit);
         },
         stored.reluctivityX, stored.reluctivityY, false, nothing},
        {"amplitude and phase formulas, polar frame",
         [] {
             // The frame radio buttons have consecutive ids, so kFrame + 1 selects frame 1, the
             // polar one.
             Click(AcPageIds::kFrame + 1);
             Type(AcPageIds::kSourceAmplitude, "1e6*x");
             Type(AcPageIds::kSourcePhase, "-90");
         },
         stored.reluctivityX, stored.reluctivityY, false,
         [](const HEAreaBody& after) {
             EXPECT_EQ(after.frame, 1);
             EXPECT_EQ(after.source.Amplitude().FormulaText(), "1e6*x");
             EXPECT_EQ(after.source.Phase().PlainValue(), -90.0f);
             EXPECT_EQ(after.totalCurrent, 0);
         }},
        {"zero while isotropic: no material, whatever else",
         [] {
             // Conductivity and source are filled in while the block still has a material, and the
             // zero is typed last. The empty body must then drop those two entries as well,
             // without a message.
             Type(AcPageIds::kConductivity, "1e6");
             Type(AcPageIds::kSourceAmplitude, "5");
             Type(AcPageIds::kValueX, "0");
         },
         0.0f, 0.0f, true, nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(kHE, 0, "Iron", Encoded(stored));
        std::string x;
        test_support::ModalScript::Run({[&] {
            // Taken before the edit, so it shows how the stored value is displayed and not what
            // the row typed.
            x = Text(AcPageIds::kValueX);
            row.edit();
            PressOk();
        }});
        doc->EditLabel("Iron", 0);
        EXPECT_EQ(x, "2");
        const DataEditor::Item* label = doc->FindLabel("Iron", 0);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->body.empty(), row.empty);
        // Decoding an empty body has to give reluctivities of 0, which is why the "no material"
        // row can go through the same comparisons as the others.
        HEAreaBody after;
        after.Decode(*label);
        EXPECT_EQ(after.reluctivityX, row.nuX);
        EXPECT_EQ(after.reluctivityY, row.nuY);
        row.check(after);
        EXPECT_TRUE(boxes.empty());
    }
}

// Switching between relative and absolute values is a matter of display: the text changes in both
// directions, but the label does not count as edited.
TEST_F(AcLabelPagesTest, UnitSwitchMultipliesTheShownValuesBySinglePrecisionConstants) {
    struct Row {
        const char* name;
        int kind;
        LabelBody body;
        const char* relative;
        const char* absolute;
    };
    HEAreaBody iron;
    // Shown as 1000 in relative terms. Times mu0 this is 0.001256637..., which six digits show as
    // 0.00125664.
    iron.reluctivityX = iron.reluctivityY = static_cast<float>(1.0 / (1000.0 * kMu0));
    ECAreaBody glass;
    // Shown as 4. Times eps0 this is 3.5416753e-11, cut to 3.54168e-11 for display.
    glass.permittivityX = glass.permittivityY = static_cast<float>(4.0 * kEps0);
    const Row rows[] = {
        // Converted values show the six digits single precision is good
        // for: switching there and back shows what was shown before.
        {"permeability", kHE, Encoded(iron), "1000", "0.00125664"},
        {"permittivity", kEC, Encoded(glass), "4", "3.54168e-11"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = DocWith(row.kind, 0, "Block", row.body);
        std::string relative, absolute, back;
        test_support::ModalScript::Run({[&] {
            relative = Text(AcPageIds::kValueX);
            Click(AcPageIds::kAbsolute);
            absolute = Text(AcPageIds::kValueX);
            // Goes back to relative values from the shortened absolute ones. The result must read
            // as before, or repeated switching would make the number drift.
            Click(AcPageIds::kUnit);
            back = Text(AcPageIds::kValueX);
            PressOk();
        }});
        doc->EditLabel("Block", 0);
        EXPECT_EQ(relative, row.relative);
        EXPECT_EQ(absolute, row.absolute);
        EXPECT_EQ(back, row.relative);
        EXPECT_EQ(doc->FindLabel("Block", 0)->body, row.body) << "nothing typed";
        EXPECT_FALSE(doc->IsModified());
    }
}

// Each row puts one bad entry in a field and presses OK. The sheet has to stay open with the right
// message, and Escape then has to leave the label as it was.
TEST_F(AcLabelPagesTest, BlockPagesRefuseWhatTheyCannotStore) {
    // The two directions differ on purpose. Zero is accepted for an isotropic block, where it
    // means no material, but is refused for one direction of an anisotropic block; equal values
    // here would open the page linked and test the other rule.
    HEAreaBody iron;
    iron.reluctivityX = static_cast<float>(1.0 / (1000.0 * kMu0));
    iron.reluctivityY = static_cast<float>(1.0 / (500.0 * kMu0));
    ECAreaBody glass;
    glass.permittivityX = static_cast<float>(4.0 * kEps0);
    glass.permittivityY = static_cast<float>(5.0 * kEps0);
    glass.conductivityX = 1.0f;
    glass.conductivityY = 2.0f;
    const struct {
        const char* name;
        int kind;
        LabelBody body;
        int id;
        const char* text;
        unsigned message;
    } rows[] = {
        {"HE negative permeability", kHE, Encoded(iron), AcPageIds::kValueX, "-1",
         AcPageIds::kIdsPermeabilityRange},
        {"HE zero permeability while anisotropic", kHE, Encoded(iron), AcPageIds::kValueY, "0",
         AcPageIds::kIdsPermeabilityRange},
        {"HE permeability not a number", kHE, Encoded(iron), AcPageIds::kValueX, "1000 H",
         kIdsInvalidNumber},
        {"HE negative conductivity", kHE, Encoded(iron), AcPageIds::kConductivity, "-5",
         AcPageIds::kIdsConductivityRange},
        {"HE conductivity not a number", kHE, Encoded(iron), AcPageIds::kConductivity, "5,8e7",
         kIdsInvalidNumber},
        {"EC negative permittivity", kEC, Encoded(glass), AcPageIds::kValueX, "-4",
         AcPageIds::kIdsPermittivityRange},
        {"EC zero permittivity while anisotropic", kEC, Encoded(glass), AcPageIds::kValueY, "0",
         AcPageIds::kIdsPermittivityRange},
        {"EC negative conductivity", kEC, Encoded(glass), AcPageIds::kSigmaX, "-1",
         AcPageIds::kIdsConductivityRange},
        {"EC zero conductivity while anisotropic", kEC, Encoded(glass), AcPageIds::kSigmaY, "0",
         AcPageIds::kIdsConductivityRange},
        {"EC conductivity not a number", kEC, Encoded(glass), AcPageIds::kSigmaX, "x",
         kIdsInvalidNumber},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(row.kind, 0, "Block", row.body);
        bool stillOpen = false;
        // Two steps: the first enters the bad value and presses OK, and the second runs only if
        // the script goes on. Escape in the second step is needed because a refused OK leaves
        // EditLabel waiting.
        test_support::ModalScript::Run({[&] {
                                            Type(row.id, row.text);
                                            PressOk();
                                        },
                                        [&] {
                                            // Recorded before Escape, since the sheet is gone by
                                            // the time the checks run.
                                            stillOpen = Sheet() != nullptr;
                                            PressEscape();
                                        }});
        doc->EditLabel("Block", 0);
        EXPECT_TRUE(stillOpen);
        ASSERT_FALSE(boxes.empty());
        // The first message is the one about the typed value. Any later one is left out of the
        // comparison.
        EXPECT_EQ(boxes.front(), LoadResString(row.message));
        // If the resource string were missing, an empty text could match an empty message. This
        // makes sure the comparison above means something.
        EXPECT_FALSE(LoadResString(row.message).empty());
        EXPECT_EQ(doc->FindLabel("Block", 0)->body, row.body);
        EXPECT_FALSE(doc->IsModified());
    }
}

// The page words and enables its source controls from four inputs: conductivity, total current,
// coordinate class and circuit. The table states the outcome for chosen combinations, and the loop
// compares a page opened on each of them.
TEST_F(AcLabelPagesTest, SourceCaptionsAndEnablingFollowConductivityCurrentAndCircuit) {
    struct Row {
        const char* name;
        int coordinateClass;
        bool circuit;
        float conductivity;
        int totalCurrent;
        int kindLine;     // line of 31304
        int captionLine;  // line k of 31302 and 31303
        // In the table this is false in one case alone, a circuit together with a conductivity.
        // Either of them by itself leaves the source to the user.
        bool sourceEnabled;
        // False for a plain current density in a block that does not conduct. A total current or a
        // conductivity makes the choice available, even where a circuit has disabled the source.
        bool serialEnabled;
        // The unit the amplitude's caption names: what the solver reads the
        // stored value as (a conducting block's voltage: across the depth,
        // or per turn; volts either way).
        const char* unit;
    };
    const Row rows[] = {
        {"current density", 0, false, 0.0f, 0, 0, 1, true, false, "(A/m{+2})"},
        {"total current", 0, false, 0.0f, 1, 0, 0, true, true, "(A)"},
        {"conducting, plane: voltage across the depth", 0, false, 5.8e7f, 0, 1, 3, true, true,
         "(V)"},
        {"conducting, axisymmetric: voltage per turn", 1, false, 5.8e7f, 0, 2, 4, true, true,
         "(V)"},
        {"conducting, total current", 1, false, 5.8e7f, 1, 2, 2, true, true, "(A)"},
        {"circuit, not conducting", 0, true, 0.0f, 1, 0, 0, true, true, "(A)"},
        {"circuit, conducting: the circuit sets the source", 0, true, 5.8e7f, 0, 1, 3, false, true,
         "(V)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HEAreaBody block;
        block.reluctivityX = block.reluctivityY = 795774.6875f;
        block.conductivity = row.conductivity;
        block.totalCurrent = row.totalCurrent;
        auto doc = DocWith(kHE, 0, "Coil", Encoded(block));
        UseProblem(*doc, row.coordinateClass, row.circuit);
        std::string kindText, amplitudeCaption, phaseCaption, tip;
        bool amplitude = false, phase = false, kindButton = false, totalButton = false;
        bool serial = false, inSeries = false, conductivity = false;
        test_support::ModalScript::Run({[&] {
            // Everything is copied into locals while the sheet exists, because its controls are
            // gone once EditLabel returns and the checks begin.
            kindText = Text(AcPageIds::kSourceKind);
            amplitudeCaption = Text(AcPageIds::kSourceCaption);
            phaseCaption = Text(AcPageIds::kPhaseCaption);
            amplitude = Enabled(AcPageIds::kSourceAmplitude);
            phase = Enabled(AcPageIds::kSourcePhase);
            kindButton = Enabled(AcPageIds::kSourceKind);
            totalButton = Enabled(AcPageIds::kTotalCurrent);
            serial = Enabled(AcPageIds::kSerial);
            inSeries = Enabled(AcPageIds::kInSeries);
            conductivity = Enabled(AcPageIds::kConductivity);
            tip = Item(AcPageIds::kSourceAmplitude)->GetToolTip();
            // Nothing is to be stored here, so the sheet is left with Escape.
            PressEscape();
        }});
        doc->EditLabel("Coil", 0);
        EXPECT_EQ(kindText, LoadTextLine(AcPageIds::kSourceKind, row.kindLine));
        EXPECT_EQ(amplitudeCaption, LoadTextLine(AcPageIds::kSourceCaption, row.captionLine));
        EXPECT_NE(amplitudeCaption.find(row.unit), std::string::npos) << amplitudeCaption;
        // No caption may give its amplitude per unit of length.
        EXPECT_EQ(amplitudeCaption.find("/l"), std::string::npos) << amplitudeCaption;
        EXPECT_EQ(phaseCaption, LoadTextLine(AcPageIds::kPhaseCaption, row.captionLine));
        // Both lines must exist. Without this, a missing line would be empty on both sides and the
        // comparison would still pass.
        EXPECT_FALSE(LoadTextLine(AcPageIds::kSourceCaption, row.captionLine).empty());
        EXPECT_FALSE(LoadTextLine(AcPageIds::kSourceKind, row.kindLine).empty());
        EXPECT_EQ(amplitude, row.sourceEnabled);
        EXPECT_EQ(phase, row.sourceEnabled);
        EXPECT_EQ(kindButton, row.sourceEnabled);
        EXPECT_EQ(totalButton, row.sourceEnabled);
        EXPECT_EQ(serial, row.serialEnabled);
        EXPECT_EQ(inSeries, row.serialEnabled);
        EXPECT_TRUE(conductivity);
        // The tip explains why the source is disabled, so it has to be absent whenever the fields
        // can be used.
        EXPECT_EQ(tip, row.sourceEnabled ? "" : LoadResString(AcPageIds::kIdsCircuitSourceTip));
    }
}

// The same rules as for a freshly opened page, now reached by editing on the open sheet. Both the
// controls right after the change and the flags stored by OK are checked.
TEST_F(AcLabelPagesTest, SourceRulesFollowTheUsersChanges) {
    HEAreaBody coil;
    coil.reluctivityX = coil.reluctivityY = 795774.6875f;
    coil.totalCurrent = 1;
    coil.serial = 1;
    coil.source.Amplitude().SetValue(10.0f);
    struct Row {
        const char* name;
        bool circuit;
        float conductivity;  // stored
        std::function<void()> edit;
        int captionLine;  // afterwards
        bool sourceEnabled, serialEnabled;
        int totalCurrent, serial;  // stored after OK
    };
    // All rows start from a total current in series. In the second one, choosing a current density
    // must clear the serial flag too, as serial conductors are not offered for it; in the others
    // both flags stay set.
    const Row rows[] = {
        {"a conductivity makes the source a voltage or a total current", false, 0.0f,
         [] { Type(AcPageIds::kConductivity, "5.8e7"); }, 2, true, true, 1, 1},
        {"current density of a non-conducting block: no serial conductors", false, 0.0f,
         [] { Click(AcPageIds::kSourceKind); }, 1, true, false, 0, 0},
        {"with a circuit a conductivity disables the source", true, 0.0f,
         [] { Type(AcPageIds::kConductivity, "1e6"); }, 2, false, true, 1, 1},
        {"with a circuit a zero conductivity gives the source back", true, 3e7f,
         [] { Type(AcPageIds::kConductivity, "0"); }, 0, true, true, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so that one row's conductivity does not carry over to the
        // next.
        HEAreaBody stored = coil;
        stored.conductivity = row.conductivity;
        auto doc = DocWith(kHE, 0, "Coil", Encoded(stored));
        UseProblem(*doc, 0, row.circuit);
        std::string caption;
        bool source = false, serial = false, parallelChecked = false;
        test_support::ModalScript::Run({[&] {
            row.edit();
            // Read before OK: the edit itself has to bring captions and enabling up to date,
            // without waiting for the sheet to store anything.
            caption = Text(AcPageIds::kSourceCaption);
            source = Enabled(AcPageIds::kSourceAmplitude);
            serial = Enabled(AcPageIds::kInSeries);
            parallelChecked = Checked(AcPageIds::kSerial);
            PressOk();
        }});
        doc->EditLabel("Coil", 0);
        EXPECT_EQ(caption, LoadTextLine(AcPageIds::kSourceCaption, row.captionLine));
        EXPECT_EQ(source, row.sourceEnabled);
        EXPECT_EQ(serial, row.serialEnabled);
        // Despite its id, kSerial is the button that is checked when the serial flag is 0.
        // kInSeries is its counterpart.
        EXPECT_EQ(parallelChecked, row.serial == 0);
        HEAreaBody after;
        after.Decode(*doc->FindLabel("Coil", 0));
        EXPECT_EQ(after.totalCurrent, row.totalCurrent);
        EXPECT_EQ(after.serial, row.serial);
        // The low two bits of the source kind repeat the flags: bit 0 is total current and bit 1
        // is serial. Both set give 3; the current density row gives 0.
        EXPECT_EQ(after.source.SourceKind() & 3, row.totalCurrent | (row.serial << 1));
        EXPECT_TRUE(boxes.empty());
    }
}

// Compares whole bodies, so it fixes which items are written and in what order as well as their
// numbers.
TEST_F(AcLabelPagesTest, ConductionBlockValues) {
    ECAreaBody stored;
    stored.permittivityX = stored.permittivityY = static_cast<float>(2.0 * kEps0);
    stored.conductivityX = stored.conductivityY = 0.5f;
    // Rounded to float first, so that products such as 3.0f * eps0 are formed in single precision
    // like the stored values.
    const float eps0 = static_cast<float>(kEps0);
    struct Row {
        const char* name;
        std::function<void()> edit;
        LabelBody expected;
    };
    const Row rows[] = {
        {"relative permittivity times eps0, conductivities linked",
         [] {
             // Permittivity and conductivity are both linked here. Each typed value goes to both
             // directions, giving two equal floats in item 0 and in item 50.
             Type(AcPageIds::kValueX, "3");
             Type(AcPageIds::kSigmaX, "7");
         },
         Bytes()
             .Item(0, Bytes().Float(3.0f * eps0).Float(3.0f * eps0))
             .Item(50, Bytes().Float(7.0f).Float(7.0f))
             .Body()},
        {"both conductivities 0: the permittivity item alone",
         [] { Type(AcPageIds::kSigmaX, "0"); },
         Bytes().Item(0, Bytes().Float(stored.permittivityX).Float(stored.permittivityY)).Body()},
        {"anisotropic conductivity, absolute permittivity, polar",
         [] {
             // Frame 1 turns the permittivity item's code from 0 into 1, while item 50 keeps its
             // code. The unit is switched before 5e-11 is typed so that it is not taken as
             // relative. The untouched X permittivity keeps its stored bits although its text was
             // converted.
             Click(AcPageIds::kFrame + 1);
             Click(AcPageIds::kSeparate);
             Type(AcPageIds::kSigmaY, "2");
             Click(AcPageIds::kAbsolute);
             Type(AcPageIds::kValueY, "5e-11");
         },
         Bytes()
             .Item(1, Bytes().Float(stored.permittivityX).Float(5e-11f))
             .Item(50, Bytes().Float(0.5f).Float(2.0f))
             .Body()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(kEC, 0, "Soil", Encoded(stored));
        std::string x, sigma;
        test_support::ModalScript::Run({[&] {
            x = Text(AcPageIds::kValueX);
            // The second conductivity is read although the values are linked, which shows that its
            // field displays the common value.
            sigma = Text(AcPageIds::kSigmaY);
            row.edit();
            PressOk();
        }});
        doc->EditLabel("Soil", 0);
        EXPECT_EQ(x, "2");
        EXPECT_EQ(sigma, "0.5");
        EXPECT_EQ(doc->FindLabel("Soil", 0)->body, row.expected);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(boxes.empty());
    }
}

// Builds the sheets directly instead of through a document, so the coordinate class can be passed
// straight to the constructor and the page examined without a modal loop.
TEST_F(AcLabelPagesTest, BlockCaptionsFollowTheFrameAndTheCoordinateClass) {
    DataEditor::Item label;
    label.name = "Block";
    for (int coordinateClass : {0, 1}) {
        for (bool conduction : {false, true}) {
            SCOPED_TRACE(std::string(conduction ? "EC" : "HE") + " class " +
                         std::to_string(coordinateClass));
            HEAreaBody he;
            he.reluctivityX = he.reluctivityY = 795774.6875f;
            ECAreaBody ec;
            ec.permittivityX = ec.permittivityY = 1e-11f;
            // Holds either sheet through the common base, so that the checks below are written
            // once for both problem kinds.
            std::unique_ptr<CDataPropertySheet> sheet;
            CPropertyPage* page = nullptr;
            if (conduction) {
                auto s = std::make_unique<CAreaECProps>(ec, label, coordinateClass);
                // The page pointer is taken before ownership moves. Moving the unique_ptr does not
                // move the sheet itself, so the pointer stays good for as long as the sheet
                // variable holds it.
                page = &s->Page();
                sheet = std::move(s);
            } else {
                auto s = std::make_unique<CAreaHEProps>(he, label, coordinateClass, false);
                page = &s->Page();
                sheet = std::move(s);
            }
            // The window has to exist before its controls can be looked up, so a failure here ends
            // the test.
            ASSERT_TRUE(sheet->Create());
            const std::vector<int> captions =
                conduction ? std::vector<int>{AcPageIds::kEpsCaptionX, AcPageIds::kEpsCaptionY,
                                              AcPageIds::kSigmaCaptionX, AcPageIds::kSigmaCaptionY}
                           : std::vector<int>{AcPageIds::kMuCaptionX, AcPageIds::kMuCaptionY};
            // The bodies start in frame 0, so frame 1 goes first: each click is then a real
            // change, and the second shows that the captions also change back.
            for (int frame : {1, 0}) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                CWnd* radio = page->GetDlgItem(AcPageIds::kFrame + frame);
                radio->SetFocus();
                radio->SendMessage(BM_CLICK);
                const int line = frame + 2 * coordinateClass;
                for (int id : captions) {
                    const std::string expected = LoadTextLine(static_cast<unsigned>(id), line);
                    EXPECT_FALSE(expected.empty()) << id;
                    EXPECT_EQ(page->GetDlgItem(id)->GetWindowText(), expected) << id;
                }
            }
            // The window is closed here, before the sheet object is destroyed at the end of the
            // pass.
            sheet->DestroyWindow();
        }
    }
}

// Starts from a new edge label and compares the whole body, so an extra item or a leftover value
// from another condition would show.
TEST_F(AcLabelPagesTest, EdgeConditionsAndTheirBytes) {
    struct Row {
        const char* name;
        int kind;
        std::function<void()> edit;
        LabelBody expected;
    };
    // With a formula present, the item takes the code with a mask word: 0x0002 marks a formula in
    // the amplitude and 0x0008 one in the phase. A formula is stored as text and a plain number as
    // a float. In the first row the payload is 2 + 4 + 4 bytes, so L is 12.
    const Row rows[] = {
        {"potential formula and phase: full code 101 with a mask", kHE,
         [] {
             // The condition is chosen first because its value fields are disabled until its box
             // is checked.
             Click(AcPageIds::kFirstKind);
             Type(AcPageIds::kFirstAmplitude, "2*x");
             Type(AcPageIds::kFirstPhase, "30");
         },
         Bytes().Item(101, Bytes().Word(0x0002).Text("2*x").Float(30.0f)).Body()},
        {"a zero potential is still written (code 100)", kEC, [] { Click(AcPageIds::kFirstKind); },
         Bytes().Item(100, Bytes().Float(0).Float(0).Float(0).Float(0)).Body()},
        {"Neumann amplitude and phase formula", kHE,
         [] {
             Click(AcPageIds::kSecondKind);
             Type(AcPageIds::kNeumannAmplitude, "0.5");
             Type(AcPageIds::kNeumannPhase, "x+1");
         },
         Bytes().Item(111, Bytes().Word(0x0008).Float(0.5f).Text("x+1")).Body()},
        {"floating conductor: one item 140 with L = 2", kEC, [] { Click(AcPageIds::kFloating); },
         Bytes().Item(140, Bytes()).Body()},
        {"even periodic", kHE, [] { Click(AcPageIds::kEvenPeriodic); },
         Bytes().Item(180, Bytes()).Body()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = NewDoc(row.kind);
        test_support::ModalScript::Run({[&] {
            row.edit();
            PressOk();
        }});
        doc->EditLabel("Rim", 1);
        ASSERT_NE(doc->FindLabel("Rim", 1), nullptr);
        EXPECT_EQ(doc->FindLabel("Rim", 1)->body, row.expected);
        EXPECT_TRUE(boxes.empty());
    }
}

// Moves from one condition to another with a single click and follows the results: the boxes, the
// enabled fields, the keyboard focus and finally the stored condition.
TEST_F(AcLabelPagesTest, EdgeBoxesAreExclusiveAndEnableTheirRows) {
    HEEdgeBody stored;
    stored.kind = HEEdgeBody::dirichlet;
    stored.dirichletValue.SetLinear(10.0f, 0.0f, 0.0f);
    auto doc = DocWith(kHE, 1, "Ground", Encoded(stored));
    // These begin at the opposite of what is expected, so values that the script never set cannot
    // satisfy the checks.
    bool amplitudeBefore = false, phaseBefore = false, neumannBefore = true;
    bool first = true, second = false, amplitudeAfter = true, neumannAfter = false;
    int focused = 0;
    test_support::ModalScript::Run({[&] {
        amplitudeBefore = Enabled(AcPageIds::kFirstAmplitude);
        phaseBefore = Enabled(AcPageIds::kFirstPhase);
        neumannBefore = Enabled(AcPageIds::kNeumannPhase);
        Click(AcPageIds::kSecondKind);
        // Taken straight after the click, before any other action can move the focus.
        focused = CWnd::GetFocus()->GetDlgCtrlID();
        first = Checked(AcPageIds::kFirstKind);
        second = Checked(AcPageIds::kSecondKind);
        amplitudeAfter = Enabled(AcPageIds::kFirstAmplitude);
        neumannAfter = Enabled(AcPageIds::kNeumannPhase);
        // Types into whichever control has the focus instead of naming one. The 4 therefore
        // reaches the amplitude just when the click really moved the focus there, and the decoded
        // label confirms it.
        InputSim::TypeText(CWnd::GetFocus(), "4");
        PressOk();
    }});
    doc->EditLabel("Ground", 1);
    EXPECT_TRUE(amplitudeBefore);
    EXPECT_TRUE(phaseBefore);
    EXPECT_FALSE(neumannBefore);
    EXPECT_EQ(focused, AcPageIds::kNeumannAmplitude);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(amplitudeAfter);
    EXPECT_TRUE(neumannAfter);
    HEEdgeBody after;
    after.Decode(*doc->FindLabel("Ground", 1));
    EXPECT_EQ(after.kind, HEEdgeBody::neumann);
    EXPECT_EQ(after.neumannValue.SubItem(0).PlainValue(), 4.0f);
}

// A vertex value is a pair of numbers. Two plain ones are written as two floats under code 200; a
// formula calls for a mask word first, as in the row with code 211.
TEST_F(AcLabelPagesTest, VertexValuesAreAmplitudeAndPhase) {
    struct Row {
        const char* name;
        int kind;
        std::function<void()> edit;
        LabelBody expected;
    };
    const Row rows[] = {
        {"AC magnetic potential", kHE,
         [] {
             Click(AcPageIds::kFirstKind);
             Type(AcPageIds::kFirstAmplitude, "0.01");
             Type(AcPageIds::kFirstPhase, "90");
         },
         Bytes().Item(200, Bytes().Float(0.01f).Float(90.0f)).Body()},
        {"AC conduction point current with a formula", kEC,
         [] {
             // As on the edge page, the box comes first so that the fields under it accept typing.
             // Its formula goes into the amplitude, hence mask 0x0002.
             Click(AcPageIds::kSecondKind);
             Type(AcPageIds::kLoadAmplitude, "3*y");
             Type(AcPageIds::kLoadPhase, "-45");
         },
         Bytes().Item(211, Bytes().Word(0x0002).Text("3*y").Float(-45.0f)).Body()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = NewDoc(row.kind);
        test_support::ModalScript::Run({[&] {
            row.edit();
            PressOk();
        }});
        doc->EditLabel("Tip", 2);
        ASSERT_NE(doc->FindLabel("Tip", 2), nullptr);
        EXPECT_EQ(doc->FindLabel("Tip", 2)->body, row.expected);
        EXPECT_TRUE(boxes.empty());
    }
}

// The magnetic pages choose their caption line by coordinate class, while the conduction pages
// show a text of their own that is not taken from those lines.
TEST_F(AcLabelPagesTest, EdgeAndVertexCaptionsFollowTheCoordinateClass) {
    struct Row {
        const char* name;
        int kind;
        int list;
        int coordinateClass;
        // Edge and vertex pages have different controls for the second caption, whereas the first
        // caption has the same id on both.
        int second;  // the second caption's id
    };
    const Row rows[] = {
        {"HE edge, plane", kHE, 1, 0, AcPageIds::kEdgeSecondCaption},
        {"HE edge, axisymmetric", kHE, 1, 1, AcPageIds::kEdgeSecondCaption},
        {"HE vertex, axisymmetric", kHE, 2, 1, AcPageIds::kNodeSecondCaption},
        {"EC edge: its own captions", kEC, 1, 1, AcPageIds::kEdgeSecondCaption},
        {"EC vertex: its own captions", kEC, 2, 1, AcPageIds::kNodeSecondCaption},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewDoc(row.kind);
        UseProblem(*doc, row.coordinateClass, false);
        std::string first, second;
        test_support::ModalScript::Run({[&] {
            first = Text(AcPageIds::kFirstCaption);
            second = Text(row.second);
            PressEscape();
        }});
        doc->EditLabel("L", row.list);
        // For a magnetic page the line number is the coordinate class itself. A conduction page is
        // compared with its literal text, and both of its rows use class 1, where the magnetic
        // pages would show another line.
        if (row.kind == kHE) {
            EXPECT_EQ(first, LoadTextLine(AcPageIds::kFirstCaption, row.coordinateClass));
            EXPECT_EQ(second, LoadTextLine(static_cast<unsigned>(row.second), row.coordinateClass));
            EXPECT_FALSE(first.empty());
        } else {
            EXPECT_EQ(first, "U (V):");
        }
    }
}

// A refused entry normally blocks OK. When a button takes its field out of use, the error has to
// go with it, so that OK stores the rest without a message.
TEST_F(AcLabelPagesTest, AButtonThatMakesTheFieldInErrorIrrelevantDropsTheError) {
    // The directions differ so that the page opens with separate values. The second field is then
    // open to a bad entry, and kSeparate links the two again.
    HEAreaBody iron;
    iron.reluctivityX = static_cast<float>(1.0 / (1000.0 * kMu0));
    iron.reluctivityY = static_cast<float>(1.0 / (500.0 * kMu0));
    ECAreaBody glass;
    // The permittivities are equal but the conductivities differ, which is enough to open the page
    // with separate values.
    glass.permittivityX = glass.permittivityY = static_cast<float>(4.0 * kEps0);
    glass.conductivityX = 1.0f;
    glass.conductivityY = 2.0f;
    HEEdgeBody edge;
    edge.kind = HEEdgeBody::dirichlet;
    HENodeBody node;
    node.kind = HENodeBody::loading;
    node.loadingValue.SubItem(0).SetValue(2.0f);
    struct Row {
        const char* name;
        int kind;
        int list;
        LabelBody body;
        std::function<void()> makeError;
        int button;
        std::function<void(const DataEditor::Item&)> check;
    };
    // The checks that capture by reference compare with iron and glass above, which live as long
    // as the table. Linking has to replace the refused second value by the first one, bit for bit,
    // and not by the value stored before.
    const Row rows[] = {
        {"linking a refused second permeability", kHE, 0, Encoded(iron),
         [] { Type(AcPageIds::kValueY, "-1"); }, AcPageIds::kSeparate,
         [&](const DataEditor::Item& label) {
             HEAreaBody after;
             after.Decode(label);
             EXPECT_EQ(after.reluctivityX, iron.reluctivityX);
             EXPECT_EQ(after.reluctivityY, iron.reluctivityX);
         }},
        {"linking a refused second conductivity", kEC, 0, Encoded(glass),
         [] { Type(AcPageIds::kSigmaY, "0"); }, AcPageIds::kSeparate,
         [&](const DataEditor::Item& label) {
             ECAreaBody after;
             after.Decode(label);
             // Conductivities 1 and 2 become 1 and 1: the refused 0 is dropped, and so is the
             // stored 2.
             EXPECT_EQ(after.conductivityX, 1.0f);
             EXPECT_EQ(after.conductivityY, 1.0f);
             EXPECT_EQ(after.permittivityY, glass.permittivityX);
         }},
        {"another edge condition", kHE, 1, Encoded(edge),
         [] { Type(AcPageIds::kFirstPhase, "3*-x"); }, AcPageIds::kFloating,
         [](const DataEditor::Item& label) {
             HEEdgeBody after;
             after.Decode(label);
             EXPECT_EQ(after.kind, HEEdgeBody::floating);
         }},
        {"the other vertex condition", kEC, 2, Encoded(node),
         [] { Type(AcPageIds::kLoadPhase, "2*"); }, AcPageIds::kFirstKind,
         [](const DataEditor::Item& label) {
             HENodeBody after;
             after.Decode(label);
             EXPECT_EQ(after.kind, HENodeBody::dirichlet);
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
        // Set before the messages are pumped, so that a second step still waiting finds it true
        // and returns without pressing Escape on anything.
        returned = true;
        // Lets a leftover step run now, while the locals it refers to still exist and before the
        // next row sets up its own script.
        WinApp::PumpUntilIdle();
        EXPECT_FALSE(stillOpen);
        EXPECT_TRUE(boxes.empty());
        row.check(*doc->FindLabel("L", row.list));
        EXPECT_TRUE(doc->IsModified());
    }
}

// Fields that take a formula carry the formula tip and other controls have none. The sheets are
// created directly, since no editing is needed to read a tip.
TEST_F(AcLabelPagesTest, ToolTips) {
    DataEditor::Item label;
    label.list = 1;
    label.name = "Edge";
    CEdgeHEProps edge(HEEdgeBody{}, label, 0, 1.0, CEdgeHEPropsGeneral::kTemplateHE);
    ASSERT_TRUE(edge.Create());
    for (int id : {AcPageIds::kFirstAmplitude, AcPageIds::kFirstPhase, AcPageIds::kNeumannAmplitude,
                   AcPageIds::kNeumannPhase})
        EXPECT_EQ(edge.Page().GetToolTipText(id), LoadResString(kIdsFormulaTip)) << id;
    // A check box takes no formula, so an empty tip here shows that the page does not give the
    // same text to every control.
    EXPECT_EQ(edge.Page().GetToolTipText(AcPageIds::kFirstKind), "");
    edge.DestroyWindow();

    label.list = 0;
    HEAreaBody coil;
    coil.reluctivityX = coil.reluctivityY = 795774.6875f;
    // The last argument says that a circuit is coupled, but the conductivity is 0. The circuit
    // then leaves the source to the user, so the tip about a source set by the circuit must not
    // appear.
    CAreaHEProps block(coil, label, 0, true);
    ASSERT_TRUE(block.Create());
    EXPECT_EQ(block.Page().GetToolTipText(AcPageIds::kSourceAmplitude), "") << "not conducting";
    block.DestroyWindow();
}

}  // namespace

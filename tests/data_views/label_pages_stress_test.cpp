// The stress-analysis label sheets worked as a user works them, through the
// data document's label editing: values typed, boxes and tabs clicked, OK
// and Escape pressed; then the label's body bytes, the document's modified
// flag and the messages shown.

#include "data/views/label_pages_stress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/numeric.h"
#include "data/data_docs.h"
#include "data/labels_stress.h"
#include "data/views/label_sheet.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/image_io.h"
#include "platform/win/input_sim.h"
#include "platform/win/property_sheet.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "tests/data_views/label_sheet_fixture.h"
#include "tests/temp_dir.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"
#include "tests/x_desktop.h"
#include "ui/number_edits.h"

namespace {

// Goes both to the fixture's document makers and to ProblemSummary::Init in Edit, so the document
// and the summary handed to it name the same kind of problem.
constexpr int kSA = 4;

// A length in metres whose trip through the length unit and back in single
// precision does not give its own bits again.
float InexactLength(float start, double factor) {
    // Climbs one float at a time from the start and returns the first value that fails the round
    // trip. The loop has no other exit, so the factor must be one that rounds: with a factor of 1
    // each value comes back unchanged and the search would never end.
    for (float v = start;; v = std::nextafter(v, 1e30f)) {
        const auto shown = static_cast<float>(static_cast<double>(v) / factor);
        // Both trips are computed in double and narrowed once each, so the difference looked for
        // comes from the rounding to float.
        if (static_cast<float>(static_cast<double>(shown) * factor) != v) return v;
    }
}

float IsotropicG(float e, float nu) {
    // G = E / (2 (1 + nu)), worked in double and narrowed once at the end: E = 2 and nu = 0.25
    // give 2 x 0.5 / 1.25 = 0.8. The tests that need a G one step off the computed one start from
    // these bits.
    return static_cast<float>(static_cast<double>(e) * 0.5 / (static_cast<double>(nu) + 1.0));
}

// Lists the codes in the order in which the items stand in the body. Tests compare the whole
// vector, so an extra item, a missing one or a changed order fails as well as a wrong code.
std::vector<int> ItemCodes(const LabelBody& body) {
    std::vector<int> codes;
    ForEachItem(body, [&](const ItemRef& item) { codes.push_back(item.Code()); });
    return codes;
}

// Fixes the fixture's problem kind and adds what the tests share: an edit under a chosen
// coordinate class and length unit, and a change of page. List 0 holds block labels, 1 edges and 2
// vertices.
class StressPagesTest : public LabelSheetFixture {
  protected:
    // The name hides the fixture's own NewDoc, so the call has to be qualified; the same holds for
    // DocWith below.
    static std::unique_ptr<CDataDoc> NewDoc() { return LabelSheetFixture::NewDoc(kSA); }
    static std::unique_ptr<CDataDoc> DocWith(int list, const char* name, LabelBody body) {
        return LabelSheetFixture::DocWith(kSA, list, name, std::move(body));
    }
    // Edits the label with a problem of that coordinate class and length
    // unit; the answer of the document's edit operation.
    static bool Edit(CDataDoc& doc, const char* name, int list, int coordinateClass = 0,
                     int lengthUnit = 0) {
        ProblemSummary summary;
        // Init comes first, so that the class and the unit set after it are the ones the edit
        // sees.
        summary.Init(kSA);
        summary.coordinateClass = coordinateClass;
        summary.lengthUnit = lengthUnit;
        // The label must already stand in that list, since the pointer is dereferenced unchecked.
        // Tests of a label that does not exist yet go through the document's EditLabel instead.
        DataEditor::Item& label = *doc.FindLabel(name, list);
        switch (list) {
            case 0:
                return doc.EditAreaLabel(label, summary);
            case 1:
                return doc.EditEdgeLabel(label, summary);
            // Any list other than 0 and 1 is taken as the vertex list. Whichever operation runs,
            // the tests expect true after an accepted OK, even when nothing changed, and false
            // after Escape.
            default:
                return doc.EditNodeLabel(label, summary);
        }
    }

    // Page 0 holds the elasticity, 1 the loads and 2 the limits. A failed assertion leaves only
    // this function, not the script step that called it; the step goes on with whatever page is
    // shown.
    static void ShowPage(int index) {
        auto* sheet = dynamic_cast<CPropertySheet*>(Sheet());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->SetActivePage(index));
        // Moves the focus on to a control of the page just made active, as a user does before
        // typing there.
        sheet->GetActivePage()->NextDlgCtrl();
    }
};

// Each row opens a label whose stored numbers cannot all be rebuilt from what the fields show,
// visits some pages and presses OK. If a page wrote its fields back without a change by the user,
// the low bits would move and the byte comparison would fail.
TEST_F(StressPagesTest, OkWithoutAChangeKeepsTheBytesAndTheModifiedFlag) {
    // Isotropic to five digits, but E_y and G are not the bits the page
    // shows for them.
    StressAreaBody nearlyIsotropic;
    nearlyIsotropic.elasticity.ex = nearlyIsotropic.elasticity.ez = 2.1e11f;
    // One float above the other two moduli: different bits, but too close for IsAnisotropic to
    // call the block anisotropic. An isotropic page that copied its first modulus into the others
    // would change this one.
    nearlyIsotropic.elasticity.ey = std::nextafter(2.1e11f, 3e11f);
    nearlyIsotropic.elasticity.nux = nearlyIsotropic.elasticity.nuy =
        nearlyIsotropic.elasticity.nuz = 0.3f;
    // One step above the G that E and nu give, so a G computed anew from them would show up in the
    // bytes.
    nearlyIsotropic.elasticity.g = std::nextafter(IsotropicG(2.1e11f, 0.3f), 1e12f);
    nearlyIsotropic.thermalStrain.Expansion() = {1.2e-5f, 1.2e-5f, 1.2e-5f};
    nearlyIsotropic.thermalStrain.SubItem(0).SetValue(100.0f);
    nearlyIsotropic.limits.value = {2.5e8f, 2.5e8f, 0.0f, 3.0e8f, 3.0e8f, 0.0f};
    // The two assertions guard the setup. Were the block anisotropic, or its G equal to the
    // computed one, the row would pass without testing anything.
    ASSERT_FALSE(nearlyIsotropic.IsAnisotropic());
    ASSERT_NE(nearlyIsotropic.elasticity.g, IsotropicG(2.1e11f, 0.3f));

    StressAreaBody orthotropic;
    orthotropic.frame = 1;
    // The order is three moduli, three ratios, then G. These differ by far, so this block stays
    // anisotropic and its pages have to keep each value on its own.
    orthotropic.elasticity = ElasticityData{1.4e11f, 9e9f, 9e9f, 0.3f, 0.02f, 0.3f, 5e9f};
    orthotropic.thermalStrain.Expansion() = {-1e-6f, 3e-5f, 3e-5f};
    orthotropic.thermalStrain.SubItem(0).SetFormulaText("80*(1-r)");
    orthotropic.bodyForce.SubItem(1).SetValue(-7.85e4f);
    orthotropic.limits.value = {1.5e9f, 5e7f, 7e7f, 1.2e9f, 2e8f, 6e7f};

    SAEdgeBody fixedInMillimetres;
    fixedInMillimetres.fixedX = 1;
    // The factor must belong to the length unit of the row that uses the body: 0.001 with unit 1,
    // 0.0254 with 4, 1e-6 with 7 and 0.3048 with 5. With another factor the value might survive
    // the trip and prove nothing. Only the first number is a length; the two coefficients after it
    // are not scaled.
    fixedInMillimetres.displacementX = {InexactLength(3.3e-4f, 0.001), 0.001f, 0.0f};
    fixedInMillimetres.pressure.SetValue(2e6f);
    // The force sits in y because x is fixed and a fixed direction keeps no force. The pressure
    // may stay, as one direction is still free.
    fixedInMillimetres.force.SubItem(1).SetFormulaText("1e5*x");
    SAEdgeBody bothFixed;
    bothFixed.frame = 1;
    // With both directions fixed an edge keeps neither pressure nor force, so this body sets none;
    // otherwise its bytes could not come back unchanged.
    bothFixed.fixedX = bothFixed.fixedY = 1;
    bothFixed.displacementY = {InexactLength(1.7e-3f, 0.0254), 0.0f, 0.5f};
    SAEdgeBody loaded;
    loaded.frame = 1;
    loaded.pressure.SetFormulaText("1e6*y");
    loaded.force.SubItem(0).SetValue(-300.0f);

    SANodeBody constrained;
    constrained.constrainedX = 1;
    constrained.displacementX = InexactLength(2.1e-6f, 1e-6);
    // The spring and the force act in y for the same reason: a constraint in x drops both in that
    // direction.
    constrained.springKY = 5e6f;
    constrained.springDY = InexactLength(4.4e-6f, 1e-6);
    constrained.force.SubItem(1).SetValue(12.5f);
    SANodeBody polarForce;
    polarForce.frame = 1;
    polarForce.force.SubItem(0).SetFormulaText("100*t");
    polarForce.springKX = 1e3f;
    polarForce.springDX = InexactLength(0.07f, 0.3048);

    struct Row {
        const char* name;
        int list;
        LabelBody body;
        int coordinateClass;
        int lengthUnit;
        // An empty list means that OK is pressed on the page the sheet opens with, the others
        // never having been shown.
        std::vector<int> pages;  // shown one after the other before OK
    };
    const Row rows[] = {
        {"block, nearly isotropic, every page", 0, Encoded(nearlyIsotropic), 0, 0, {1, 2}},
        {"block, orthotropic, polar, axisymmetric", 0, Encoded(orthotropic), 1, 0, {1, 2, 0}},
        {"block, OK on the elasticity page", 0, Encoded(nearlyIsotropic), 0, 0, {}},
        {"block without elasticity", 0, {}, 0, 0, {1, 2}},
        {"edge, fixed in x, millimetres", 1, Encoded(fixedInMillimetres), 0, 1, {}},
        {"edge, both fixed, polar, inches", 1, Encoded(bothFixed), 1, 4, {}},
        {"edge, loaded, polar", 1, Encoded(loaded), 0, 0, {}},
        {"vertex, constrained in x, micrometres", 2, Encoded(constrained), 0, 7, {}},
        {"vertex, polar force and spring, feet", 2, Encoded(polarForce), 1, 5, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The messages add up over the rows, so each row starts with none.
        boxes.clear();
        auto doc = DocWith(row.list, "Beam", row.body);
        bool shown = false;
        // The script has to be handed over before the edit, because the edit does not return until
        // the sheet is closed. Its steps run while the sheet is open, which is why they store what
        // they see in locals that are checked afterwards.
        test_support::ModalScript::Run({[&] {
            shown = Sheet() != nullptr;
            for (int page : row.pages) ShowPage(page);
            PressOk();
        }});
        EXPECT_TRUE(Edit(*doc, "Beam", row.list, row.coordinateClass, row.lengthUnit));
        // If no sheet came up, the body and the flag would be unchanged too, and the checks below
        // would pass for nothing.
        EXPECT_TRUE(shown);
        EXPECT_EQ(doc->FindLabel("Beam", row.list)->body, row.body);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_TRUE(boxes.empty());
    }
}

// Editing a name the document does not know defines the label first. OK keeps it even with an
// empty body, and that alone makes the document modified; Escape takes the definition back.
TEST_F(StressPagesTest, ANewLabelClosedWithOkStays) {
    for (int list = 0; list < 3; ++list) {
        SCOPED_TRACE("list " + std::to_string(list));
        auto doc = NewDoc();
        test_support::ModalScript::Run({[&] { PressOk(); }});
        doc->EditLabel("Fresh", list);
        const DataEditor::Item* label = doc->FindLabel("Fresh", list);
        ASSERT_NE(label, nullptr) << "OK keeps the label defined for the edit";
        EXPECT_TRUE(label->body.empty());
        // Checked before the second edit, so the flag can only come from the label that was kept.
        EXPECT_TRUE(doc->IsModified());
        test_support::ModalScript::Run({[&] { PressEscape(); }});
        doc->EditLabel("Gone", list);
        EXPECT_EQ(doc->FindLabel("Gone", list), nullptr) << "Cancel removes it";
    }
}

TEST_F(StressPagesTest, IsotropicShearModulusFollowsYoungAndPoisson) {
    auto doc = NewDoc();
    std::string zero, shear, young[3];
    bool restEnabledBefore = true, restEnabledAfter = false;
    test_support::ModalScript::Run({[&] {
        zero = Text(StressPageIds::kYoungFirst);
        // Joined with "or", so that false proves both controls disabled; the later check uses
        // "and", so that true proves all three enabled. The starting values are the opposite of
        // what is expected, so a script that never ran fails the test.
        restEnabledBefore =
            Enabled(StressPageIds::kPoissonFirst) || Enabled(StressPageIds::kAnisotropic);
        // The modulus has to come first: while it is zero the ratio field is disabled and could
        // not be typed into.
        Type(StressPageIds::kYoungFirst, "2");
        restEnabledAfter = Enabled(StressPageIds::kPoissonFirst) &&
                           Enabled(StressPageIds::kShear) && Enabled(StressPageIds::kAnisotropic);
        Type(StressPageIds::kPoissonFirst, "0.25");
        shear = Text(StressPageIds::kShear);
        // The field numbers of the three directions follow one another, so the first one plus i
        // reaches each. Only the first was typed; the other two must have followed it.
        for (int i = 0; i < 3; ++i) young[i] = Text(StressPageIds::kYoungFirst + i);
        PressOk();
    }});
    doc->EditLabel("Steel", 0);
    EXPECT_EQ(zero, LoadResString(kIdsZeroWord));
    EXPECT_FALSE(restEnabledBefore);
    EXPECT_TRUE(restEnabledAfter);
    EXPECT_EQ(shear, "0.8");
    for (const std::string& text : young) EXPECT_EQ(text, "2");
    StressAreaBody after;
    after.Decode(doc->FindLabel("Steel", 0)->body);
    const ElasticityData& e = after.elasticity;
    EXPECT_EQ(e.ex, 2.0f);
    EXPECT_EQ(e.ey, 2.0f);
    EXPECT_EQ(e.ez, 2.0f);
    EXPECT_EQ(e.nux, 0.25f);
    EXPECT_EQ(e.nuy, 0.25f);
    EXPECT_EQ(e.nuz, 0.25f);
    EXPECT_EQ(e.g, 0.8f);  // 2 / (2 x 1.25)
    EXPECT_TRUE(boxes.empty());
}

// Zero for Young's modulus is accepted for an isotropic block and means "no properties". The body
// becomes empty instead of keeping an expansion or limits that have no elasticity to go with.
TEST_F(StressPagesTest, ZeroModulusLeavesTheBlockWithoutProperties) {
    StressAreaBody stored;
    stored.elasticity = ElasticityData{2, 2, 2, 0.25f, 0.25f, 0.25f, 0.8f};
    stored.thermalStrain.Expansion() = {1e-5f, 1e-5f, 1e-5f};
    stored.limits.value = {100, 100, 0, 80, 80, 0};
    auto doc = DocWith(0, "Block", Encoded(stored));
    bool restEnabled = true;
    test_support::ModalScript::Run({[&] {
        Type(StressPageIds::kYoungFirst, "0");
        restEnabled = Enabled(StressPageIds::kPoissonFirst) || Enabled(StressPageIds::kShear) ||
                      Enabled(StressPageIds::kAnisotropic);
        PressOk();
    }});
    doc->EditLabel("Block", 0);
    EXPECT_FALSE(restEnabled);
    EXPECT_TRUE(doc->FindLabel("Block", 0)->body.empty()) << "expansion and limits go too";
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(boxes.empty());
}

// The reverse of the rule above: for an isotropic block a typed G sets nu = E / (2 G) - 1, and all
// three ratios take it.
TEST_F(StressPagesTest, ATypedShearModulusGivesPoissonsRatio) {
    StressAreaBody stored;
    stored.elasticity = ElasticityData{2, 2, 2, 0.25f, 0.25f, 0.25f, 0.8f};
    // With an anisotropic block G would be a value of its own, and the ratios would not follow it.
    ASSERT_FALSE(stored.IsAnisotropic());
    struct Row {
        const char* name;
        const char* shear;
        const char* shownRatio;
        float ratio;  // stored
        float g;
    };
    // With E = 2, G = 0.75 gives 2 x 0.5 / 0.75 - 1 = 0.3333. The first row is the finer one: 0.8
    // has no exact float, so the same sum in double ends just under 0.25 and narrows to a
    // different float. Expecting exactly 0.25 shows that the stored ratio is kept when G already
    // agrees with it.
    const Row rows[] = {
        {"the G the ratio gives keeps the ratio", "0.8", "0.25", 0.25f, 0.8f},
        {"G = 0.75 gives nu = 1/3", "0.75", "0.33333334",
         static_cast<float>(2.0 * 0.5 / static_cast<double>(0.75f) - 1.0), 0.75f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(0, "Steel", Encoded(stored));
        std::string ratios[3];
        test_support::ModalScript::Run({[&] {
            Type(StressPageIds::kShear, row.shear);
            for (int i = 0; i < 3; ++i) ratios[i] = Text(StressPageIds::kPoissonFirst + i);
            PressOk();
        }});
        doc->EditLabel("Steel", 0);
        for (const std::string& text : ratios) EXPECT_EQ(text, row.shownRatio);
        StressAreaBody after;
        after.Decode(doc->FindLabel("Steel", 0)->body);
        // Compared bit for bit with the expected float, which the eight digits in the field alone
        // would not prove.
        EXPECT_EQ(after.elasticity.nux, row.ratio);
        EXPECT_EQ(after.elasticity.nuy, row.ratio);
        EXPECT_EQ(after.elasticity.nuz, row.ratio);
        EXPECT_EQ(after.elasticity.g, row.g);
        EXPECT_TRUE(boxes.empty());
    }
}

// Every row types one bad value and presses OK. The sheet must stay open with the right message,
// and the Escape that follows must leave the label and the modified flag as they were.
TEST_F(StressPagesTest, RefusedValuesKeepTheSheetOpenAndAreNeverStored) {
    StressAreaBody stored;
    stored.elasticity = ElasticityData{2, 2, 2, 0.25f, 0.25f, 0.25f, 0.8f};
    stored.limits.value = {100, 100, 0, 80, 80, 0};
    struct Row {
        const char* name;
        // The lambdas capture nothing, so they can only call the fixture's static helpers and act
        // on whichever sheet is open at the time.
        std::function<void()> edit;
        unsigned message;
    };
    // A ratio counts as valid from 0 up to but not including 0.5. For E = 2 that puts G above 2/3
    // and at most 1: G = 0.5 gives 1 / 0.5 - 1 = 1, and G = 4 gives 1 / 4 - 1 = -0.75, both
    // outside.
    const Row rows[] = {
        {"G = 0.5 would give nu = 1", [] { Type(StressPageIds::kShear, "0.5"); },
         kIdsShearGivesPoisson},
        {"G = 4 would give nu = -0.75", [] { Type(StressPageIds::kShear, "4"); },
         kIdsShearGivesPoisson},
        {"G = 0", [] { Type(StressPageIds::kShear, "0"); }, kIdsShearRange},
        {"G not a number", [] { Type(StressPageIds::kShear, "0.8 GPa"); }, kIdsInvalidNumber},
        {"negative E", [] { Type(StressPageIds::kYoungFirst, "-2"); }, kIdsYoungRange},
        {"E = 0 while anisotropic",
         [] {
             // The box comes first because an isotropic block takes a zero modulus as "no
             // properties" and refuses nothing. Once it is anisotropic, one zero among the moduli
             // is an error.
             Click(StressPageIds::kAnisotropic);
             Type(StressPageIds::kYoungFirst + 1, "0");
         },
         kIdsYoungRange},
        {"nu = 0.5", [] { Type(StressPageIds::kPoissonFirst, "0.5"); }, kIdsPoissonRange},
        {"negative nu", [] { Type(StressPageIds::kPoissonFirst, "-0.1"); }, kIdsPoissonRange},
        {"negative tension",
         [] {
             ShowPage(2);
             Type(StressPageIds::kTensionFirst, "-1");
         },
         kIdsAllowableRange},
        {"zero shear limit",
         [] {
             ShowPage(2);
             // Shear limits are open only to an anisotropic block, so the field cannot be reached
             // without this click.
             Click(StressPageIds::kAnisotropic);
             Type(StressPageIds::kShearNegative, "0");
         },
         kIdsAllowableRange},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(0, "Steel", Encoded(stored));
        const LabelBody before = doc->FindLabel("Steel", 0)->body;
        bool stillOpen = false;
        // The first step presses OK and is refused; the second finds the sheet still there and
        // closes it. Without the second the edit would never return.
        test_support::ModalScript::Run({[&] {
                                            row.edit();
                                            PressOk();
                                        },
                                        [&] {
                                            stillOpen = Sheet() != nullptr;
                                            PressEscape();
                                        }});
        doc->EditLabel("Steel", 0);
        EXPECT_TRUE(stillOpen);
        ASSERT_FALSE(boxes.empty());
        // Only the first message is compared, as a refused value may be reported more than once on
        // the way out.
        EXPECT_EQ(boxes.front(), LoadResString(row.message));
        // Two missing strings would compare equal above, so the text itself must exist.
        EXPECT_FALSE(LoadResString(row.message).empty());
        EXPECT_EQ(doc->FindLabel("Steel", 0)->body, before);
        EXPECT_FALSE(doc->IsModified());
    }
}

TEST_F(StressPagesTest, ARefusedShearModulusMendedInPlaceIsTaken) {
    // The refused G holds the focus until it is mended; G = E / 2 gives
    // nu = 0.
    StressAreaBody stored;
    stored.elasticity = ElasticityData{2, 2, 2, 0.25f, 0.25f, 0.25f, 0.8f};
    auto doc = DocWith(0, "Steel", Encoded(stored));
    int focused = 0;
    test_support::ModalScript::Run({[&] {
        Type(StressPageIds::kShear, "4");
        // Leaving the field is what has the typed G checked. The value is refused, so the focus
        // must be back on the shear field and not on the ratio.
        Item(StressPageIds::kPoissonFirst)->SetFocus();
        focused = CWnd::GetFocus()->GetDlgCtrlID();
        Type(StressPageIds::kShear, "1");
        PressOk();
    }});
    doc->EditLabel("Steel", 0);
    EXPECT_EQ(focused, StressPageIds::kShear);
    // Exactly one message: neither the mended value nor the OK after it may bring another. G = 1
    // gives 2 x 0.5 / 1 - 1 = 0, the lowest ratio allowed.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front(), LoadResString(kIdsShearGivesPoisson));
    StressAreaBody after;
    after.Decode(doc->FindLabel("Steel", 0)->body);
    EXPECT_EQ(after.elasticity.nux, 0.0f);
    EXPECT_EQ(after.elasticity.nuz, 0.0f);
    EXPECT_EQ(after.elasticity.g, 1.0f);
}

// The loads and limits pages can be opened without moduli, but their fields stay disabled until
// the block has some.
TEST_F(StressPagesTest, BlockPagesNeedYoungsModuli) {
    struct Row {
        const char* name;
        LabelBody body;
        bool enabled;
    };
    StressAreaBody defined;
    defined.elasticity = ElasticityData{2, 2, 2, 0.25f, 0.25f, 0.25f, 0.8f};
    const Row rows[] = {{"no moduli", {}, false}, {"moduli", Encoded(defined), true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = DocWith(0, "Block", row.body);
        // Each starts as the opposite of what its row expects, so a step that did not run cannot
        // pass. For the row without moduli, one disabled control in a group is enough to make the
        // result false.
        bool loads = !row.enabled, anchor = !row.enabled, limits = !row.enabled;
        bool shear = true;
        test_support::ModalScript::Run({[&] {
            ShowPage(1);
            loads = Enabled(StressPageIds::kExpansionFirst) && Enabled(StressPageIds::kForceY) &&
                    Enabled(StressPageIds::kAnisotropic);
            anchor = Enabled(StressPageIds::kLoadsAnchor);
            ShowPage(2);
            limits = Enabled(StressPageIds::kTensionFirst) &&
                     Enabled(StressPageIds::kCompressionFirst + 1);
            // Joined with "or", so false proves both shear limits disabled, whether the block has
            // moduli or not.
            shear =
                Enabled(StressPageIds::kShearPositive) || Enabled(StressPageIds::kShearNegative);
            PressEscape();
        }});
        doc->EditLabel("Block", 0);
        EXPECT_EQ(loads, row.enabled);
        EXPECT_EQ(anchor, row.enabled);
        EXPECT_EQ(limits, row.enabled);
        EXPECT_FALSE(shear) << "an isotropic block has no shear limits";
    }
}

TEST_F(StressPagesTest, LimitsAndExpansionFollowTheAnisotropyBox) {
    StressAreaBody stored;
    stored.elasticity = ElasticityData{2, 2, 2, 0.25f, 0.25f, 0.25f, 0.8f};
    stored.limits.value = {100, 100, 0, 80, 80, 0};
    struct Row {
        const char* name;
        std::function<void()> edit;
        // Tension in two directions and the positive shear limit, then compression in two
        // directions and the negative shear limit. An isotropic block keeps zero at the third and
        // sixth place.
        std::array<float, 6> limits;
        std::array<float, 3> expansion;
    };
    // Only the named fields are typed, so each row also shows what must not move. In the first,
    // 120 typed once replaces both tensions while both compressions stay at 80.
    const Row rows[] = {
        {"isotropic: typing one tension sets both",
         [] {
             ShowPage(2);
             Type(StressPageIds::kTensionFirst, "120");
         },
         {120, 120, 0, 80, 80, 0},
         {0, 0, 0}},
        {"anisotropic: own values and shear limits",
         [] {
             ShowPage(2);
             // The same control number is used for the box on each of the three pages. The click
             // reaches the one on the page shown, so the page has to be changed first.
             Click(StressPageIds::kAnisotropic);
             Type(StressPageIds::kTensionFirst + 1, "90");
             Type(StressPageIds::kShearPositive, "40");
             Type(StressPageIds::kShearNegative, "30");
         },
         {100, 90, 40, 80, 80, 30},
         {0, 0, 0}},
        {"shear limits typed, then isotropic again: dropped",
         [] {
             ShowPage(2);
             Click(StressPageIds::kAnisotropic);
             Type(StressPageIds::kShearPositive, "40");
             // The second click makes the block isotropic again, and the 40 typed in between must
             // go back to zero instead of staying hidden in the body.
             Click(StressPageIds::kAnisotropic);
         },
         {100, 100, 0, 80, 80, 0},
         {0, 0, 0}},
        {"isotropic expansion: one value for all three",
         [] {
             ShowPage(1);
             Type(StressPageIds::kExpansionFirst, "1.5e-05");
         },
         {100, 100, 0, 80, 80, 0},
         {1.5e-5f, 1.5e-5f, 1.5e-5f}},
        {"anisotropic expansion",
         [] {
             ShowPage(1);
             Click(StressPageIds::kAnisotropic);
             // With the box ticked the third value stands alone, so the first two remain zero.
             Type(StressPageIds::kExpansionFirst + 2, "2e-05");
         },
         {100, 100, 0, 80, 80, 0},
         {0, 0, 2e-5f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(0, "Block", Encoded(stored));
        test_support::ModalScript::Run({[&] {
            row.edit();
            PressOk();
        }});
        doc->EditLabel("Block", 0);
        EXPECT_TRUE(boxes.empty());
        StressAreaBody after;
        after.Decode(doc->FindLabel("Block", 0)->body);
        EXPECT_EQ(after.limits.value, row.limits);
        EXPECT_EQ(after.thermalStrain.Expansion(), row.expansion);
    }
}

TEST_F(StressPagesTest, TheSheetsRadioButtonsSetTheFrame) {
    StressAreaBody stored;
    stored.elasticity = ElasticityData{2, 2, 2, 0.25f, 0.25f, 0.25f, 0.8f};
    struct Row {
        const char* name;
        int coordinateClass;
    };
    const Row rows[] = {{"plane", 0}, {"axisymmetric", 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = DocWith(0, "Block", Encoded(stored));
        std::string cartesianCaption, polarCaption, loadsCaption;
        bool cartesianChecked = false, polarChecked = false;
        test_support::ModalScript::Run({[&] {
            cartesianCaption = Text(31110);
            // The radio buttons belong to the sheet, so they are looked up there and not on the
            // active page.
            CWnd* polar = Sheet()->GetDlgItem(StressPageIds::kFramePolar);
            ASSERT_NE(polar, nullptr);
            EXPECT_EQ(polar->GetWindowText(), LoadResString(kIdsFramePolar));
            Click(polar);
            polarCaption = Text(31110);
            cartesianChecked =
                Sheet()->GetDlgItem(StressPageIds::kFrame)->SendMessage(BM_GETCHECK) == BST_CHECKED;
            polarChecked = polar->SendMessage(BM_GETCHECK) == BST_CHECKED;
            // The loads page is first opened after the click, so its caption shows that a page
            // opened later takes over the frame already chosen.
            ShowPage(1);
            loadsCaption = Text(31170);
            PressOk();
        }});
        EXPECT_TRUE(Edit(*doc, "Block", 0, row.coordinateClass));
        const int cls = row.coordinateClass;
        EXPECT_EQ(cartesianCaption, LoadTextLine(31110, 2 * cls));
        EXPECT_EQ(polarCaption, LoadTextLine(31110, 1 + 2 * cls));
        EXPECT_EQ(loadsCaption, LoadTextLine(31170, 1 + 2 * cls));
        // If both lines held the same text, the caption checks above could not tell a changed
        // frame from an unchanged one.
        EXPECT_NE(cartesianCaption, polarCaption);
        EXPECT_FALSE(cartesianChecked);
        EXPECT_TRUE(polarChecked);
        // Nothing but the frame was changed, yet the body has to be written anew, since the frame
        // is part of the item codes.
        const LabelBody& body = doc->FindLabel("Block", 0)->body;
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(ItemCodes(body).front(), 51) << "polar elasticity";
        EXPECT_TRUE(doc->IsModified());
    }
}

// Choosing a frame has to take over the value being typed first. G = 4 is refused at that point,
// so the choice fails as a whole: the focus stays on G, and the button and the caption keep the
// old frame.
TEST_F(StressPagesTest, TheFrameButtonsReportARefusedValueAndKeepTheFrame) {
    StressAreaBody stored;
    stored.elasticity = ElasticityData{2, 2, 2, 0.25f, 0.25f, 0.25f, 0.8f};
    auto doc = DocWith(0, "Block", Encoded(stored));
    int focused = 0;
    bool polarChecked = true;
    std::string caption;
    test_support::ModalScript::Run({[&] {
        Type(StressPageIds::kShear, "4");
        Click(Sheet()->GetDlgItem(StressPageIds::kFramePolar));
        focused = CWnd::GetFocus()->GetDlgCtrlID();
        polarChecked = Sheet()->GetDlgItem(StressPageIds::kFramePolar)->SendMessage(BM_GETCHECK) ==
                       BST_CHECKED;
        caption = Text(31110);
        PressEscape();
    }});
    // False because the sheet is left with Escape.
    EXPECT_FALSE(Edit(*doc, "Block", 0));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), LoadResString(kIdsShearGivesPoisson));
    EXPECT_EQ(focused, StressPageIds::kShear);
    EXPECT_FALSE(polarChecked);
    EXPECT_EQ(caption, LoadTextLine(31110, 0));
    EXPECT_EQ(doc->FindLabel("Block", 0)->body, Encoded(stored));
}

TEST_F(StressPagesTest, EdgeBothDirectionsFixedDropsThePressureAndTheForce) {
    SAEdgeBody stored;
    stored.fixedX = 1;
    stored.displacementX = {0.001f, 0.0f, 0.0f};
    stored.pressure.SetValue(5e5f);
    stored.force.SubItem(1).SetFormulaText("2*x");
    auto doc = DocWith(1, "Wall", Encoded(stored));
    bool pressureBefore = false, pressureAfter = true, forceY = true, displacementY = false;
    test_support::ModalScript::Run({[&] {
        // With x alone fixed the pressure is still open; it takes the second direction to close
        // it.
        pressureBefore = Enabled(StressPageIds::kPressure);
        Click(StressPageIds::kFixedY);
        pressureAfter = Enabled(StressPageIds::kPressure);
        forceY = Enabled(StressPageIds::kForceY);
        displacementY = Enabled(StressPageIds::kEdgeY0) && Enabled(StressPageIds::kEdgeYy);
        PressOk();
    }});
    EXPECT_TRUE(Edit(*doc, "Wall", 1));
    EXPECT_TRUE(pressureBefore);
    EXPECT_FALSE(pressureAfter);
    EXPECT_FALSE(forceY);
    EXPECT_TRUE(displacementY);
    // Only the two displacements are written: no pressure, no force.
    SAEdgeBody expected;
    expected.fixedX = expected.fixedY = 1;
    // The y displacement is left at its default of zero, as nothing is typed into the fields the
    // click opens.
    expected.displacementX = {0.001f, 0.0f, 0.0f};
    const LabelBody& body = doc->FindLabel("Wall", 1)->body;
    EXPECT_EQ(body, Encoded(expected));
    // The y item is written although its three numbers are zero, because its presence is what
    // records the direction as fixed.
    EXPECT_EQ(ItemCodes(body), (std::vector<int>{150, 151}));
    SAEdgeBody after;
    after.Decode(body);
    EXPECT_TRUE(after.pressure.IsZero());
    EXPECT_TRUE(after.force.SubItem(1).IsZero());
    EXPECT_TRUE(doc->IsModified());
}

// The frame changes the code of the item: a fixed first direction is written as 152 in place of
// 150 on an edge, and as 222 in place of 220 on a vertex. No displacement is typed, so the box
// alone must be enough to write the item.
TEST_F(StressPagesTest, PolarFixedDirectionsAreWrittenAsPolarItems) {
    struct Row {
        const char* name;
        int list;
        std::vector<int> codes;
    };
    const Row rows[] = {{"edge", 1, {152}}, {"vertex", 2, {222}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewDoc();
        test_support::ModalScript::Run({[&] {
            Click(StressPageIds::kFramePolar);
            Click(StressPageIds::kFixedX);
            PressOk();
        }});
        doc->EditLabel("New", row.list);
        const DataEditor::Item* label = doc->FindLabel("New", row.list);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(ItemCodes(label->body), row.codes);
    }
}

// The problem's unit is millimetres, so the stored 0.0005 m is shown as 0.5, and the 2 typed over
// it is stored as 0.002 m.
TEST_F(StressPagesTest, EdgeDisplacementsAreShownInTheLengthUnit) {
    SAEdgeBody stored;
    stored.fixedX = 1;
    // The constant part, then the coefficients of x and y. The two coefficients differ in kind
    // from the constant and pass the unit untouched.
    stored.displacementX = {0.0005f, 0.25f, 0.0f};
    stored.force.SubItem(0).SetValue(10.0f);
    auto doc = DocWith(1, "Edge", Encoded(stored));
    std::string constant, coefficient, unit;
    bool forceX = true;
    test_support::ModalScript::Run({[&] {
        constant = Text(StressPageIds::kEdgeX0);
        coefficient = Text(StressPageIds::kEdgeXx);
        unit = Text(StressPageIds::kEdgeUnit);
        forceX = Enabled(StressPageIds::kForceX);
        Type(StressPageIds::kEdgeX0, "2");
        Type(StressPageIds::kEdgeXy, "0.5");
        PressOk();
    }});
    EXPECT_TRUE(Edit(*doc, "Edge", 1, 0, 1));
    EXPECT_EQ(constant, "0.5");
    EXPECT_EQ(coefficient, "0.25");
    EXPECT_EQ(unit, "(mm)");
    EXPECT_FALSE(forceX);
    SAEdgeBody after;
    after.Decode(doc->FindLabel("Edge", 1)->body);
    // The expected value is built by one product in double narrowed to float, so the comparison
    // can be exact.
    EXPECT_EQ(after.displacementX[0], static_cast<float>(2.0 * 0.001));
    EXPECT_EQ(after.displacementX[1], 0.25f);
    EXPECT_EQ(after.displacementX[2], 0.5f) << "coefficients are not scaled";
    EXPECT_TRUE(after.force.SubItem(0).IsZero()) << "a fixed direction has no force";
}

// A constraint in x takes the place of the spring and the force in that direction, while y keeps
// its own. The stored spring offset of 0.001 m is shown as 1, as the unit is again millimetres.
TEST_F(StressPagesTest, VertexConstraintDisablesAndDropsTheSpring) {
    SANodeBody stored;
    stored.springKX = 5e6f;
    stored.springDX = 0.001f;
    stored.force.SubItem(0).SetValue(100.0f);
    stored.force.SubItem(1).SetValue(50.0f);
    auto doc = DocWith(2, "Bolt", Encoded(stored));
    bool springBefore = false, springAfter = true, forceX = true, displacement = false;
    bool ySpring = false, unit = false;
    std::string springD;
    test_support::ModalScript::Run({[&] {
        springBefore = Enabled(StressPageIds::kSpringKX) && Enabled(StressPageIds::kSpringDX);
        springD = Text(StressPageIds::kSpringDX);
        Click(StressPageIds::kFixedX);
        // True if either field were still open, so false proves that both are disabled.
        springAfter = Enabled(StressPageIds::kSpringKX) || Enabled(StressPageIds::kSpringDX);
        forceX = Enabled(StressPageIds::kForceX);
        displacement = Enabled(StressPageIds::kNodeX);
        ySpring = Enabled(StressPageIds::kSpringKY) && Enabled(StressPageIds::kForceY);
        unit = Enabled(StressPageIds::kNodeUnit);
        Type(StressPageIds::kNodeX, "-1.5");
        PressOk();
    }});
    EXPECT_TRUE(Edit(*doc, "Bolt", 2, 0, 1));
    EXPECT_TRUE(springBefore);
    EXPECT_EQ(springD, "1");
    EXPECT_FALSE(springAfter);
    EXPECT_FALSE(forceX);
    EXPECT_TRUE(displacement);
    EXPECT_TRUE(ySpring);
    EXPECT_TRUE(unit);
    // Built from scratch without the x spring and the x force. Equal bytes then show that both are
    // gone from the body, not just hidden on the page, and that the typed -1.5 became -0.0015 m.
    SANodeBody expected;
    expected.constrainedX = 1;
    expected.displacementX = static_cast<float>(-1.5 * 0.001);
    expected.force.SubItem(1).SetValue(50.0f);
    const LabelBody& body = doc->FindLabel("Bolt", 2)->body;
    EXPECT_EQ(body, Encoded(expected));
    EXPECT_EQ(ItemCodes(body), (std::vector<int>{220, 230}));
}

// An unfinished formula would normally stop the OK. Here the click on the box disables the very
// field that holds it, so the error has nothing left to refer to: no message may appear, and the
// OK must go through.
TEST_F(StressPagesTest, ABoxThatDisablesTheFieldInErrorDropsTheError) {
    SAEdgeBody edge;
    edge.fixedX = 1;
    edge.displacementX = {0.001f, 0, 0};
    SANodeBody node;
    node.springKY = 3.0f;
    struct Row {
        const char* name;
        int list;
        LabelBody body;
        int field;
        int box;
        // Each check looks at what is left: nothing once the only fixed direction is cleared,
        // otherwise just the item of the newly fixed direction.
        std::function<void(const LabelBody&)> check;
    };
    const Row rows[] = {
        {"edge: clearing fixed x", 1, Encoded(edge), StressPageIds::kEdgeXx, StressPageIds::kFixedX,
         [](const LabelBody& body) { EXPECT_TRUE(body.empty()); }},
        {"edge: fixing y under a bad force",
         1,
         {},
         StressPageIds::kForceY,
         StressPageIds::kFixedY,
         [](const LabelBody& body) { EXPECT_EQ(ItemCodes(body), (std::vector<int>{151})); }},
        {"vertex: fixing y under a bad stiffness", 2, Encoded(node), StressPageIds::kSpringKY,
         StressPageIds::kFixedY,
         [](const LabelBody& body) { EXPECT_EQ(ItemCodes(body), (std::vector<int>{221})); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        auto doc = DocWith(row.list, "L", row.body);
        bool returned = false, stillOpen = false;
        test_support::ModalScript::Run({[&] {
                                            Type(row.field, "2*");
                                            Click(row.box);
                                            PressOk();
                                        },
                                        [&] {
                                            // This step is only a way out. If the OK was refused,
                                            // it runs inside the still open sheet and closes it,
                                            // so the test fails instead of hanging.
                                            if (returned) return;
                                            stillOpen = true;
                                            PressEscape();
                                        }});
        EXPECT_TRUE(Edit(*doc, "L", row.list));
        // Set before the pump, which lets a second step that is still waiting run now. It then
        // does nothing, and it runs while the locals it refers to still exist.
        returned = true;
        WinApp::PumpUntilIdle();
        EXPECT_FALSE(stillOpen);
        EXPECT_TRUE(boxes.empty());
        row.check(doc->FindLabel("L", row.list)->body);
    }
}

TEST_F(StressPagesTest, EdgeAndVertexCaptionsFollowTheFrameAndTheClass) {
    struct Row {
        const char* name;
        int list;
        int coordinateClass;
        // Captions that must exist on the page of that row. Each is read once before and once
        // after the polar frame is chosen, in the same order, so index i means the same caption in
        // both lists.
        std::vector<int> captions;
    };
    const Row rows[] = {
        {"edge, plane", 1, 0, {31350, 31352, 31186, 31202, 31194}},
        {"edge, axisymmetric", 1, 1, {31351, 31353, 31190, 31198, 31182}},
        {"vertex, plane", 2, 0, {31350, 31353, 31365, 31368, 31370}},
        {"vertex, axisymmetric", 2, 1, {31351, 31352, 31366, 31367, 31369}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = DocWith(row.list, "L", {});
        std::vector<std::string> cartesian, polar;
        std::string forceTitle;
        test_support::ModalScript::Run({[&] {
            for (int id : row.captions) cartesian.push_back(Text(id));
            Click(StressPageIds::kFramePolar);
            for (int id : row.captions) polar.push_back(Text(id));
            // Only the vertex page is asked for this title. It depends on the class alone, so its
            // line is 0 or 1 and does not follow the frame.
            if (row.list == 2) forceTitle = Text(StressPageIds::kForceTitle);
            PressEscape();
        }});
        EXPECT_FALSE(Edit(*doc, "L", row.list, row.coordinateClass));
        for (std::size_t i = 0; i < row.captions.size(); ++i) {
            const auto id = static_cast<unsigned>(row.captions[i]);
            EXPECT_EQ(cartesian[i], LoadTextLine(id, 2 * row.coordinateClass)) << id;
            EXPECT_EQ(polar[i], LoadTextLine(id, 1 + 2 * row.coordinateClass)) << id;
            // A missing line would be empty on both sides and compare equal, so the text itself is
            // checked too.
            EXPECT_FALSE(polar[i].empty());
        }
        if (row.list == 2) {
            EXPECT_EQ(forceTitle, LoadTextLine(StressPageIds::kForceTitle, row.coordinateClass));
        }
    }
}

// What the X server shows of the active window now (xwd, 4 bytes a pixel),
// from its client area's corner; a null surface when it cannot be read, and
// why in `why`.
CSurface ActiveWindowOnScreen(const test_support::TempDir& scratch, std::string* why) {
    const std::string file = scratch.File("screen.xwd");
    const std::string xwd = test_support::FindOnPath("xwd");
    *why = "xwd is not installed (scripts/setup installs it)";
    // The reason is written before the check it belongs to, here and further down, so an early
    // return always leaves the caller one to print.
    if (xwd.empty()) return CSurface();
    std::string id;
    if (test_support::XTool({"getactivewindow"}, &id) != 0 || id.empty()) {
        *why = "no active window";
        return CSurface();
    }
    // What the program says lands in the same string, and is put behind the exit status if that is
    // not zero.
    const int status = test_support::RunProgram({xwd, "-id", id, "-silent", "-out", file}, why);
    if (status != 0) {
        *why = "xwd ended with " + std::to_string(status) + ": " + *why;
        return CSurface();
    }
    *why = "the screen's picture does not hold its pixels in 4 bytes each";
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    // The 25 fields read below take 100 bytes, so a shorter file has no complete header.
    if (bytes.size() < 100) return CSurface();
    // The header: 25 big-endian 32-bit fields.
    const auto field = [&bytes](std::size_t i) {
        // Puts the bytes together by hand, which gives the same number whatever the byte order of
        // the machine running the test.
        const unsigned char* p = bytes.data() + 4 * i;
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
               std::uint32_t{p[3]};
    };
    const std::uint32_t width = field(4), height = field(5);
    const bool lsbFirst = field(7) == 0;
    const std::uint32_t bitsPerPixel = field(11), bytesPerLine = field(12);
    // The pixels start after the header, whose own length is in field 0, and after the colour
    // table, whose entries take 12 bytes each. With 256 entries that is 3072 bytes past the
    // header.
    const std::size_t start = field(0) + std::size_t{field(19)} * 12;
    // The checks that follow want four bytes for each pixel of a row and the last row inside the
    // file. Only when they hold is the surface created and the pixel data read.
    CSurface screen;
    // A server of depth 24 may tell 24 bits per pixel and store 4 bytes.
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || bytesPerLine < 4 * width ||
        start + std::size_t{bytesPerLine} * height > bytes.size() ||
        !screen.Create(static_cast<int>(width), static_cast<int>(height)))
        return CSurface();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows are bytesPerLine apart, which may be more than the pixels need, so the row's
            // start is computed anew and not carried on from the row before.
            const unsigned char* p = bytes.data() + start + std::size_t{y} * bytesPerLine + 4 * x;
            // With the low byte first a pixel is stored as blue, green, red and a spare byte; with
            // the high byte first the spare byte leads and red, green and blue follow.
            screen.SetPixel(static_cast<int>(x), static_cast<int>(y),
                            lsbFirst ? RGB(p[2], p[1], p[0]) : RGB(p[1], p[2], p[3]));
        }
    return screen;
}

// A fixed-direction box ticked with a real click on a real X server. The
// box paints itself at once as it is pressed, and showed the toolkit's own
// picture of its caption: the markup raw and cut ("Fixed in {+}"). The
// screen shows the box and its caption as the page draws them, pixel for
// pixel: the formatted caption. With CALVORA_WM_PICTURES set, the screen
// goes there as a picture.
TEST_F(StressPagesTest, AFixedBoxTickedWithTheMouseShowsItsFormattedCaption) {
    // The test moves the real pointer, so away from the tests' own display it hands itself over to
    // a run on one and ends here.
    if (!test_support::OnTheTestsDisplay()) return test_support::RunOnOwnDisplay();
    struct Row {
        const char* name;
        int list;
        int box;
    };
    // The row names also serve as the file names of the pictures, hence their hyphens.
    const Row rows[] = {{"edge-fixed-in-y", 1, StressPageIds::kFixedY},
                        {"vertex-fixed-in-x", 2, StressPageIds::kFixedX}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = DocWith(row.list, "L", {});
        test_support::TempDir scratch;
        bool ticked = false;
        std::string markup, unread;
        CSurface screen, page;
        CRect onScreen, inPage, inSheet;
        test_support::ModalScript::Run({[&] {
            CWnd* box = Item(row.box);
            ASSERT_NE(box, nullptr);
            markup = box->GetWindowText();
            box->GetWindowRect(&onScreen);
            // Lets the sheet finish its layout and painting before the pointer is sent to it.
            WinApp::PumpUntilIdle();
            // Five pixels in from the left edge and halfway down, in screen coordinates, so that
            // the click falls on the box.
            EXPECT_EQ(test_support::XTool({"mousemove", std::to_string(onScreen.left + 5),
                                           std::to_string(onScreen.CenterPoint().y), "click", "1"}),
                      0);
            // The click reaches the program through the X server.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            // The click comes from another program and arrives some time later, so events are
            // pumped until the box is ticked or the time is up. The condition stores the last
            // answer, which is what the test checks at the end.
            while (!(ticked = Checked(row.box)) && std::chrono::steady_clock::now() < deadline) {
                WinApp::PumpUntilIdle();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // The tick may be known before the repainting it causes is done; the picture must show
            // the finished state.
            WinApp::PumpUntilIdle();
            screen = ActiveWindowOnScreen(scratch, &unread);
            // The same control as the page draws it.
            CWnd* pageWnd = box->GetParent();
            EXPECT_TRUE(pageWnd->RenderToSurface(page));
            // One screen rectangle is turned into two. The page's surface starts at the page's own
            // corner, while the picture of the screen starts at that of the sheet, so the same
            // control lies at different offsets in them.
            inPage = onScreen;
            pageWnd->ScreenToClient(&inPage);
            inSheet = onScreen;
            Sheet()->ScreenToClient(&inSheet);
            if (const char* folder = std::getenv("CALVORA_WM_PICTURES"))
                SavePicture(screen, std::string(folder) + "/" + row.name + ".png",
                            PictureFormat::Png, PictureOptions{});
            PressEscape();
        }});
        // The answer is not looked at, since the sheet is left with Escape.
        Edit(*doc, "L", row.list);
        EXPECT_TRUE(ticked);
        // Without markup in it, the raw caption and the formatted one would look alike and the
        // comparison would prove nothing.
        EXPECT_NE(markup.find('{'), std::string::npos) << "a caption with markup: " << markup;
        ASSERT_FALSE(screen.IsNull()) << unread;
        ASSERT_FALSE(page.IsNull());
        // The screen smooths glyphs its own way (coloured fringes), so the
        // two are held against each other by the columns that hold ink.
        const auto inked = [](const CSurface& picture, int left, int top, int height, int x) {
            // A column holds ink if one of its pixels is dark in all three channels. Taking the
            // largest channel leaves out the coloured fringes, where at least one channel stays
            // bright.
            for (int y = 0; y < height; ++y) {
                const COLORREF c = picture.GetPixel(left + x, top + y);
                if (std::max({GetRValue(c), GetGValue(c), GetBValue(c)}) < 100) return true;
            }
            return false;
        };
        // One character for each column of the control, "#" for ink and "." for none. A raw or cut
        // caption puts its letters in other columns, and the two strings printed one above the
        // other show where.
        std::string shown, drawn;
        for (int x = 0; x < onScreen.Width(); ++x) {
            shown += inked(screen, inSheet.left, inSheet.top, inSheet.Height(), x) ? '#' : '.';
            drawn += inked(page, inPage.left, inPage.top, inPage.Height(), x) ? '#' : '.';
        }
        int differing = 0;
        for (std::size_t x = 0; x < shown.size(); ++x)
            if (shown[x] != drawn[x]) ++differing;
        // Two columns are allowed to differ, as smoothing at the edge of a letter can bring a
        // column just over or under the limit for ink.
        EXPECT_LE(differing, 2) << "inked columns on the screen and as the page draws them:\n"
                                << shown << "\n"
                                << drawn;
    }
}

}  // namespace

// The quantity catalogue: the local and integral lists of each problem
// kind, descriptor tests, availability rules, texts, iterators and testers.

#include "post/quantities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_utils.h"
#include "platform/resources.h"
#include "post/show_doc.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace ShowSpace;

// Init runs before the two assignments, so the caller's class and flags replace whatever Init
// leaves in those fields. With the defaults, Summary(0) is a planar problem of kind 0 with no
// flags, while Summary(1, 1) is kind 1 in axisymmetry.
ProblemSummary Summary(int kind, int coordinateClass = 0, int flags = 0) {
    ProblemSummary s;
    s.Init(kind);
    s.coordinateClass = coordinateClass;
    s.flags = flags;
    return s;
}

// Keeps list order and duplicates, so comparing the result with an expected vector checks the
// sequence and the length as well as which codes are present.
std::vector<int> Codes(const IntrinsicQuantityList& list) {
    std::vector<int> codes;
    for (const auto& q : list.Elements()) codes.push_back(q->GetCode());
    return codes;
}

TEST(QuantityCatalogue, LocalListsOfEachKind) {
    struct Row {
        const char* name;
        int kind;
        int coordinateClass;
        std::vector<int> codes;
    };
    // The order inside each code vector matters. Kind 0 puts 9 to 13 between 20 and 8, and kind 7
    // puts 14 to 18 before the closing 7. Coordinate class 1 turns the leading 0 into 23 for kind
    // 1 but leaves it alone for kind 3.
    const Row rows[] = {
        {"electrostatics", 0, 0, {0, 1, 2, 3, 19, 20, 9, 10, 11, 12, 13, 8, 4, 5, 6, 21, 22, 7}},
        {"magnetostatics", 1, 0, {0, 1, 2, 3, 19, 20, 8, 4, 5, 6, 21, 22, 7}},
        {"axisymmetric magnetics shows the flux",
         1,
         1,
         {23, 1, 2, 3, 19, 20, 8, 4, 5, 6, 21, 22, 7}},
        {"heat has no energy density", 2, 0, {0, 1, 2, 3, 19, 20, 4, 5, 6, 21, 22, 7}},
        {"axisymmetric heat keeps the potential", 3, 1, {0, 1, 2, 3, 19, 20, 4, 5, 6, 21, 22, 7}},
        {"current flow", 5, 0, {0, 1, 2, 3, 19, 20, 8, 4, 5, 6, 21, 22, 7}},
        {"transient magnetics",
         7,
         0,
         {0, 1, 2, 3, 19, 20, 8, 4, 5, 6, 21, 22, 14, 15, 16, 17, 18, 7}},
    };
    for (const Row& row : rows) {
        // The EXPECT checks do not stop the loop, so the row name is attached to each failure to
        // tell which problem kind it belongs to.
        SCOPED_TRACE(row.name);
        const IntrinsicQuantityList list(Summary(row.kind, row.coordinateClass));
        EXPECT_EQ(Codes(list), row.codes);
        // Magnitudes of vectors carry bit 3, directional codes bit 1, every
        // entry bit 2.
        for (const auto& q : list.Elements()) {
            const int c = q->GetCode();
            EXPECT_TRUE(q->Test(QuantityTest::Bit2));
            // Comparing two booleans checks both directions: a missing bit on code 19 fails, and
            // so does a stray bit on code 18.
            EXPECT_EQ(q->Test(QuantityTest::Bit1), c >= 19 && c <= 22) << c;
            EXPECT_EQ((q->GetDescriptor() & QuantityBits::kVector) != 0, c == 1 || c == 4) << c;
            // Bit 9 separates the two families of quantities: it is clear on these local entries
            // and set on the entries that BuildIntegral produces.
            EXPECT_FALSE(q->Test(QuantityTest::Bit9)) << c;
        }
    }
}

TEST(QuantityCatalogue, IntegralListsOfEachKind) {
    // These four codes open the integral list of each kind tested here, in this order, which is
    // not numeric: 103 comes before 101.
    const std::vector<int> common = {100, 103, 101, 102};
    struct Row {
        const char* name;
        int kind;
        std::vector<int> classCodes;
    };
    // Only the codes after the common four are listed. An empty vector, as for kinds 6 and 8,
    // means that the list consists of exactly those four.
    const Row rows[] = {
        {"electrostatics", 0, {5, 15, 16, 12, 10, 2, 0, 1, 6, 8, 7, 9, 4, 3}},
        {"magnetostatics", 1, {15, 16, 17, 4, 3, 13, 14, 12, 10, 0, 1, 6, 8, 7, 9, 2, 5}},
        {"heat", 2, {5, 2, 0, 1, 6, 8, 7, 9, 4, 3}},
        {"transient heat", 3, {5, 2, 0, 1, 6, 8, 7, 9, 4, 3}},
        {"stress: force, torque, elongation", 4, {22, 23, 24}},
        {"current flow", 5, {5, 11, 2, 10, 0, 1, 6, 8, 7, 9, 3, 4}},
        {"AC magnetics: common entries only", 6, {}},
        {"transient magnetics", 7, {18, 19, 20, 21, 15, 16, 17, 4, 3, 13, 14,
                                    12, 10, 0,  1,  6,  8,  7,  9, 2, 5}},
        {"AC current flow: common entries only", 8, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto list = IntrinsicQuantityList::BuildIntegral(Summary(row.kind));
        std::vector<int> expected = common;
        // The kind's own codes go after the common ones, so kind 4 is expected to give 100, 103,
        // 101, 102, 22, 23, 24.
        expected.insert(expected.end(), row.classCodes.begin(), row.classCodes.end());
        EXPECT_EQ(Codes(*list), expected);
        for (const auto& q : list->Elements()) {
            EXPECT_TRUE(q->Test(QuantityTest::Bit9)) << q->GetCode();
            // Line and area integrals never together.
            EXPECT_FALSE((q->GetDescriptor() & QuantityBits::kLineIntegral) &&
                         (q->GetDescriptor() & QuantityBits::kAreaIntegral));
            // Bit 0 marks the geometric entries. The kind-specific codes end at 24, so the
            // threshold of 100 splits the two groups without overlap.
            EXPECT_EQ(q->Test(QuantityTest::Bit0), q->GetCode() >= 100) << q->GetCode();
        }
    }
    // Only the swept surface is axisymmetric only; the torque planar only.
    auto electro = IntrinsicQuantityList::BuildIntegral(Summary(0));
    // Comparing with the mask itself, not with zero, requires each bit of the constant to be set.
    // FindByCode returns null for an absent code, so these direct dereferences rely on 101 and 16
    // being in the kind 0 list.
    EXPECT_EQ(electro->FindByCode(101)->GetDescriptor() & QuantityBits::kAxisymmetricOnly,
              QuantityBits::kAxisymmetricOnly);
    EXPECT_EQ(electro->FindByCode(16)->GetDescriptor() & QuantityBits::kPlanarOnly,
              QuantityBits::kPlanarOnly);
}

TEST(QuantityCatalogue, DescriptorTests) {
    struct Row {
        const char* name;
        std::uint32_t descriptor;
        QuantityTest test;
        bool expected;
    };
    // Descriptors are plain bit masks with bit 0 lowest. For example, 0x48 is bits 3 and 6: it
    // fails Bit6Only because bit 3 is also set, yet passes Bit3Or6NotBits4And5 because bits 4 and
    // 5 are clear. Adding bit 4 to bit 6 gives 0x50, which fails that same test.
    const Row rows[] = {
        {"bit 0 set", 0x1, QuantityTest::Bit0, true},
        {"bit 0 clear", 0x4, QuantityTest::NotBit0, true},
        {"none of 3-6 with bit 7", 0x80, QuantityTest::NoneOfBits3To6, true},
        {"none of 3-6 with bit 6", 0x40, QuantityTest::NoneOfBits3To6, false},
        {"bit 3 only", 0x8, QuantityTest::Bit3Only, true},
        {"bit 3 with bit 5", 0x28, QuantityTest::Bit3Only, false},
        {"bit 4 not 6", 0x10, QuantityTest::Bit4NotBit6, true},
        {"bit 4 and 6", 0x50, QuantityTest::Bit4NotBit6, false},
        {"bit 6 only", 0x40, QuantityTest::Bit6Only, true},
        {"bit 6 with 3", 0x48, QuantityTest::Bit6Only, false},
        {"bit 3 or 6 without 4, 5", 0x48, QuantityTest::Bit3Or6NotBits4And5, true},
        {"bit 6 with 4", 0x50, QuantityTest::Bit3Or6NotBits4And5, false},
        {"never", 0xFFFFFFFF, QuantityTest::Never, false},
        {"neither 8 nor 9", 0x400, QuantityTest::NeitherBit8NorBit9, true},
        {"bit 9 blocks 12", 0x200, QuantityTest::NeitherBit8NorBit9, false},
        {"bit 9 not 11", 0x200, QuantityTest::Bit9NotBit11, true},
        {"bit 9 with 11", 0xA00, QuantityTest::Bit9NotBit11, false},
        {"bit 11 alone", 0x800, QuantityTest::Bit9OrBit11, true},
        {"neither 9 nor 11", 0x400, QuantityTest::Bit9OrBit11, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TestDescriptor(row.descriptor, row.test), row.expected);
    }
}

TEST(QuantityCatalogue, AvailabilityRules) {
    // Two bits of a block's flags. A value of 0 is a block with neither property, while -1 means
    // that no block is given. The two must not be mixed up: code 16 in kind 7 is available for -1
    // but not for 0.
    constexpr int kConducting = 0x08;
    constexpr int kSource = 0x10;
    struct Row {
        const char* name;
        int kind;
        int code;
        int blockFlags;
        bool unavailable;
    };
    // The source bit does not unlock the same codes as the conducting bit: with kSource alone,
    // code 15 is available but 17 is not. Code 18 needs neither bit.
    const Row rows[] = {
        {"heat energy density", 2, 8, -1, true},
        {"current-flow energy density", 5, 8, -1, false},
        {"electrostatic tensor", 0, 11, -1, false},
        {"magnetic tensor", 1, 11, -1, true},
        {"current density outside kind 7", 1, 14, -1, true},
        {"eddy current in kind 7, document", 7, 16, -1, false},
        {"eddy current, block not conducting", 7, 16, 0, true},
        {"losses, block not conducting", 7, 17, kSource, true},
        {"source current, block with a source", 7, 15, kSource, false},
        {"source current, block without source", 7, 15, 0, true},
        {"source current, conducting block", 7, 14, kConducting, false},
        {"eddy current, conducting block", 7, 16, kConducting, false},
        {"conductivity in any block", 7, 18, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The result is true when the quantity cannot be shown, the opposite sense of IsApplicable
        // below.
        EXPECT_EQ(IsLocalQuantityUnavailable(Summary(row.kind), row.code, row.blockFlags),
                  row.unavailable);
    }
    // The quantity's own applicability: codes 14-17 of a block need a
    // conducting block of kind 7, also where the document rule lets 14 and
    // 15 through for a source.
    const IntrinsicQuantityList list(Summary(7));
    EXPECT_TRUE(list.FindByCode(15)->IsApplicable(-1));
    EXPECT_FALSE(list.FindByCode(15)->IsApplicable(kSource));
    EXPECT_TRUE(list.FindByCode(15)->IsApplicable(kConducting));
    EXPECT_TRUE(list.FindByCode(18)->IsApplicable(0));
}

TEST(QuantityCatalogue, TextsComeFromTheirLines) {
    // Local: line n of 35060/35080/35070 + kind; the axisymmetric magnetic
    // potential takes line 23.
    const ProblemSummary plane = Summary(1);
    const ProblemSummary axi = Summary(1, 1);
    EXPECT_EQ(LocalQuantityName(plane, 0), GetTextLine(LoadResString(35061), 0));
    EXPECT_EQ(LocalQuantityName(axi, 0), GetTextLine(LoadResString(35061), 23));
    EXPECT_FALSE(LocalQuantityName(axi, 0).empty());
    EXPECT_NE(LocalQuantityName(axi, 0), LocalQuantityName(plane, 0));
    const IntrinsicQuantityList axiList(axi);
    EXPECT_EQ(axiList.Elements().front()->GetName(), LocalQuantityName(axi, 0));

    // Axis placeholders follow the geometry and the polar flag.
    const std::string raw = GetTextLine(LoadResString(35080), 2);
    // Without a placeholder in the raw line, substitution would change nothing and the comparisons
    // below would prove nothing, hence an ASSERT that ends the test.
    ASSERT_NE(raw.find("@x"), std::string::npos);
    EXPECT_EQ(LocalQuantitySymbol(Summary(0), 2), SubstituteAxisNames(raw, 0, false, 0));
    // Flag 0x8 in the summary corresponds to passing true as the polar argument of
    // SubstituteAxisNames.
    EXPECT_EQ(LocalQuantitySymbol(Summary(0, 0, 0x8), 2), SubstituteAxisNames(raw, 0, true, 0));
    EXPECT_NE(LocalQuantitySymbol(Summary(0, 0, 0x8), 2), LocalQuantitySymbol(Summary(0), 2));
    const IntrinsicQuantityList electro(Summary(0, 0, 0x8));
    // A list takes its axis names from the summary it was built with, so its symbols agree with
    // the free function only for the same flags.
    EXPECT_EQ(electro.FindByCode(2)->GetSymbol(), LocalQuantitySymbol(Summary(0, 0, 0x8), 2));

    // Integral texts: one resource string of symbol, name and unit.
    struct Row {
        const char* name;
        int kind;
        int code;
        unsigned id;
    };
    // For codes 0 to 22 the id is a base for the kind plus the code: 35220 + 5 gives 35225 for
    // kind 0, and 35160 + 21 gives 35181 for kind 7. Kinds 2 and 3 share the base 35260. Geometric
    // codes count from 100 whatever the kind, so 104 gives 35354. An id of 0 means there is no
    // text.
    const Row rows[] = {
        {"electrostatics", 0, 5, 35225},
        {"magnetics", 1, 13, 35213},
        {"heat", 2, 5, 35265},
        {"transient heat", 3, 0, 35260},
        {"stress", 4, 1, 35321},
        {"current flow", 5, 11, 35251},
        {"AC magnetics", 6, 2, 35282},
        {"transient magnetics", 7, 21, 35181},
        {"AC current flow", 8, 0, 35120},
        {"geometric", 5, 100, 35350},
        {"last geometric id", 0, 104, 35354},
        {"no text above 22", 0, 23, 0},
        {"no text below 0", 0, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntegralTextId(row.kind, row.code), row.id);
    }
    auto integrals = IntrinsicQuantityList::BuildIntegral(Summary(0));
    const IQuantity* charge = integrals->FindByCode(5);
    const std::string text = LoadResString(35225);
    EXPECT_EQ(charge->GetSymbol(), GetTextLine(text, 0));
    EXPECT_EQ(charge->GetName(), GetTextLine(text, 1));
    EXPECT_FALSE(charge->GetName().empty());
    // The length unit of a geometric item follows the problem's unit.
    ProblemSummary mm = Summary(0);
    // The unit is set before the list is built, because the list gets its unit texts from the
    // summary passed to BuildIntegral.
    mm.lengthUnit = 1;
    auto mmList = IntrinsicQuantityList::BuildIntegral(mm);
    EXPECT_EQ(mmList->FindByCode(100)->GetUnit(), "mm");
}

TEST(QuantityCatalogue, IteratorsAndEditing) {
    IntrinsicQuantityList list(Summary(0));
    EXPECT_EQ(list.FindByCode(99), nullptr);
    // Kept as the reference for the iteration and for the insert and remove checks further down.
    const int count = list.Count();

    // Plain iteration visits every element in order.
    auto it = list.CreateIterator();
    int seen = 0;
    while (it->HasNext()) {
        // Compares addresses, not codes: the iterator must hand out the list's own elements.
        EXPECT_EQ(it->Next(), list.Elements()[static_cast<std::size_t>(seen)].get());
        ++seen;
    }
    // Catches an iterator that stops early, which the checks inside the loop would not notice.
    EXPECT_EQ(seen, count);
    // Past the end, Next returns null and does not fail. The filtered loop below uses that null as
    // its stop condition.
    EXPECT_EQ(it->Next(), nullptr);
    it->Reset();
    EXPECT_TRUE(it->HasNext());

    // Starting after an element; after a foreign element: at the end.
    auto after = list.CreateIterator(nullptr, list.FindByCode(7));
    EXPECT_FALSE(after->HasNext());  // 7 is the last local entry
    const IntrinsicQuantityList other(Summary(0));
    // The other list has an element with the same code 0 but at a different address. A lookup by
    // code would find a match and leave elements to visit, so this shows that the position is
    // found by identity.
    auto foreign = list.CreateIterator(nullptr, other.FindByCode(0));
    EXPECT_FALSE(foreign->HasNext());

    // A tester that accepts nothing.
    struct Nothing : IQuantityTester {
        bool Accepts(const IQuantity&) const override { return false; }
    } nothing;
    auto none = list.CreateIterator(&nothing);
    // The list is not empty, so HasNext has to look ahead for an element the tester accepts;
    // checking the position alone would return true.
    EXPECT_FALSE(none->HasNext());
    EXPECT_EQ(none->Next(), nullptr);

    // The local-point tester drops the directional codes, and in a block
    // the codes that do not apply there.
    const QuantityTesterLocalPoint anywhere(-1);
    auto filtered = list.CreateIterator(&anywhere);
    while (const IQuantity* q = filtered->Next()) {
        EXPECT_FALSE(q->GetCode() >= 19 && q->GetCode() <= 22) << q->GetCode();
    }
    const IntrinsicQuantityList transient(Summary(7));
    // Flags of 0 describe a block that is neither conducting nor a source, so code 16 is refused
    // while 18 still passes.
    const QuantityTesterLocalPoint insulator(0);
    EXPECT_FALSE(insulator.Accepts(*transient.FindByCode(16)));
    EXPECT_TRUE(insulator.Accepts(*transient.FindByCode(18)));

    // Insert a copy before an element, remove by identity.
    const IQuantity* copy = list.InsertCopy(*other.FindByCode(4), list.FindByCode(0));
    EXPECT_EQ(list.Count(), count + 1);
    EXPECT_EQ(list.Elements().front().get(), copy);
    EXPECT_EQ(copy->GetCode(), 4);
    EXPECT_EQ(copy->GetName(), other.FindByCode(4)->GetName());
    EXPECT_TRUE(list.Remove(copy));
    // The same pointer is no longer in the list, so the second call reports false and leaves the
    // count alone.
    EXPECT_FALSE(list.Remove(copy));
    EXPECT_EQ(list.Count(), count);
    // A null position appends at the end.
    list.InsertCopy(*other.FindByCode(4), nullptr);
    EXPECT_EQ(list.Elements().back()->GetCode(), 4);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(QuantityCatalogue, ContourTester) {
    // The rows below hold raw pointers into these two lists, so both must outlive the table.
    auto electro = IntrinsicQuantityList::BuildIntegral(Summary(0));
    const IntrinsicQuantityList local(Summary(0));
    // The first member counts the branches and the second tells whether the contour is closed.
    const ContourShape open{1, false};
    const ContourShape closed{1, true};
    struct Row {
        const char* name;
        ProblemSummary summary;
        const ContourShape* contour;
        const IQuantity* quantity;
        bool accepted;
    };
    const ContourShape noBranch{0, false};
    // A null contour and a contour with zero branches behave alike here: neither restricts the
    // quantity. With one branch, the local quantity is refused, a region integral needs a closed
    // contour, and geometry limits apply on top.
    const Row rows[] = {
        {"no contour accepts a local quantity", Summary(0), nullptr, local.FindByCode(1), true},
        {"a contour without branch accepts all", Summary(0), &noBranch, local.FindByCode(1), true},
        {"a contour rejects local quantities", Summary(0), &open, local.FindByCode(1), false},
        {"open contour: line integral", Summary(0), &open, electro->FindByCode(5), true},
        {"open contour: region integral", Summary(0), &open, electro->FindByCode(12), false},
        {"closed contour: region integral", Summary(0), &closed, electro->FindByCode(12), true},
        {"planar torque in axisymmetry", Summary(0, 1), &closed, electro->FindByCode(16), false},
        {"planar torque in a plane", Summary(0), &closed, electro->FindByCode(16), true},
        {"swept surface in a plane", Summary(0), &closed, electro->FindByCode(101), false},
        {"swept surface in axisymmetry", Summary(0, 1), &closed, electro->FindByCode(101), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The electro list was built for a plane, yet codes 16 and 101 change their result with
        // the row's coordinate class. The tester therefore judges geometry by its own summary, not
        // by the one behind the list.
        const QuantityTesterContour tester(row.summary, row.contour);
        EXPECT_EQ(tester.Accepts(*row.quantity), row.accepted);
    }
    // Problem flag 2: the magnetic co-energy needs it.
    auto magnetic = IntrinsicQuantityList::BuildIntegral(Summary(1));
    // Both checks use the same element from a list built without the flag, so only the flag in the
    // tester's summary decides.
    EXPECT_FALSE(QuantityTesterContour(Summary(1), &closed).Accepts(*magnetic->FindByCode(14)));
    EXPECT_TRUE(
        QuantityTesterContour(Summary(1, 0, 0x2), &closed).Accepts(*magnetic->FindByCode(14)));
}

}  // namespace

namespace {

using namespace ShowSpace;

// The document's texts follow its current coordinates mode.
TEST(QuantityCatalogue, DocumentTextsFollowTheCoordinatesMode) {
    post_test::SolvedExample plate("parallel_plate", 2e-3);
    // Stops here if the example could not be solved, before its document is used.
    ASSERT_TRUE(plate.Ok()) << plate.Error();
    ShowDoc& doc = plate.Doc();
    // Stored as a string before the mode changes, so it can be compared with the text after the
    // switch.
    const std::string cartesian = LocalQuantitySymbol(doc, 2);
    EXPECT_EQ(cartesian, LocalQuantitySymbol(doc.GetSummary(), 2));
    // This command switches the document to polar coordinates, so the same call with the same code
    // must now give different axis names.
    doc.OnCoordinates(40002);
    const std::string polar = LocalQuantitySymbol(doc, 2);
    EXPECT_NE(polar, cartesian);
    // CurrentSummary carries the mode just chosen, so the summary overload gives the same text as
    // the document overload.
    EXPECT_EQ(polar, LocalQuantitySymbol(CurrentSummary(doc), 2));
    // The potential's name has no part that depends on the mode: even after the switch it equals
    // the one obtained from GetSummary.
    EXPECT_EQ(LocalQuantityName(doc, 0), LocalQuantityName(doc.GetSummary(), 0));
}

}  // namespace

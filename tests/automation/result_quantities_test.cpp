// The quantity lists of results through the object model, on the coaxial
// capacitor: the electrostatic catalogues by id, the contour's filter, the
// collection's items, additions and removals, a quantity's values at a
// point and over a contour, and the integral over the selected blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "automation/results/contour_object.h"
#include "automation/results/field_quantities.h"
#include "automation/results/quantity_object.h"
#include "automation/results/result_object.h"
#include "automation/value_objects.h"
#include "platform/com/bstr.h"
#include "platform/com/enum_variant.h"
#include "tests/automation/automation_test_support.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace Automation;

// Builds a failing HRESULT in the interface-defined facility: the id goes into the low 16 bits, so
// 10000 (0x2710) gives 0x80042710.
HRESULT QuantitiesErrorOf(std::uint32_t id) { return static_cast<HRESULT>(0x80040000u + id); }

// One solved example is shared by the whole suite through a static pointer, while each test gets
// its own result object, contour host and contour. A test may therefore change its contour freely,
// but a change to the document itself would be seen by the tests after it.
class CoaxQuantities : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_coax = new post_test::SolvedExample("coaxial"); }
    static void TearDownTestSuite() {
        delete s_coax;
        s_coax = nullptr;
    }
    // These are fatal assertions: when the example did not solve or an object cannot be made,
    // gtest skips the test body, so the tests use m_result and m_contour without checking them
    // again.
    void SetUp() override {
        ASSERT_TRUE(s_coax->Ok()) << s_coax->Error();
        InstallDocumentObjects();
        ASSERT_EQ(GetDocumentObject(s_coax->Doc(), m_result.Receive()), S_OK);
        // The contour object is made on m_host, so lines and blocks added through m_contour are
        // what anyone holding the host sees. The selection test depends on that.
        m_host = MakeDocumentContourHost(s_coax->Doc(), [] { return true; });
        ASSERT_EQ(NewContourObject(m_host, m_contour.Receive()), S_OK);
    }
    // The hook is global and the selection test stores a lambda there that captures the fixture.
    // It must be cleared before the fixture is destroyed, or a later call would run through a
    // dangling pointer.
    void TearDown() override { GetResultViewHooks().firstContour = nullptr; }

    // Returns whether the contour changed, which is separate from the HRESULT: the call must
    // answer S_OK in both cases. The angle is that of the arc in degrees, so 0 is a straight line
    // and 180 half a circle.
    bool LineTo(double x, double y, double angle) {
        ComPtr<Corvane::Point> p;
        EXPECT_EQ(NewPointObject(x, y, p.Receive()), S_OK);
        VARIANT_BOOL changed = VARIANT_FALSE;
        EXPECT_EQ(m_contour->AddLineTo(p.Get(), angle, &changed), S_OK);
        return changed != VARIANT_FALSE;
    }
    // Reads the list through its public interface, with positions that start at 1. An item that
    // cannot be fetched enters the set as -1, so a comparison with the expected ids fails. The set
    // hides duplicates; tests that care about them check the count as well.
    static std::set<std::int32_t> IdsOf(Corvane::FieldQuantities* list) {
        std::set<std::int32_t> ids;
        std::int32_t count = 0;
        EXPECT_EQ(list->get_Count(&count), S_OK);
        for (std::int32_t i = 1; i <= count; ++i) {
            ComPtr<Corvane::FieldQuantity> q;
            EXPECT_EQ(list->get_Item(Variant(i), q.Receive()), S_OK);
            std::int32_t id = -1;
            if (q) q->get_Id(&id);
            ids.insert(id);
        }
        return ids;
    }
    // A null contour is passed on as it is and asks for the unfiltered list. The check here is not
    // fatal, because a function that returns a value cannot use ASSERT, so the list may come back
    // null.
    ComPtr<Corvane::FieldQuantities> Integrals(Corvane::Contour* contour) {
        ComPtr<Corvane::FieldQuantities> list;
        EXPECT_EQ(m_result->GetIntegralQuantities(contour, list.Receive()), S_OK);
        return list;
    }

    static post_test::SolvedExample* s_coax;
    ComPtr<Corvane::IResult> m_result;
    std::shared_ptr<ContourHost> m_host;
    ComPtr<Corvane::Contour> m_contour;
};
post_test::SolvedExample* CoaxQuantities::s_coax = nullptr;

// Electrostatics integrates codes 0-10, 12, 15 and 16 and the four
// geometric ones; a contour keeps those that fit it.
TEST_F(CoaxQuantities, IntegralListsFollowTheContour) {
    // Most ids are 5000 plus the code, so code 12 is 5012; the four geometric ones start at 5500.
    const std::set<std::int32_t> all = {5000, 5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008,
                                        5009, 5010, 5012, 5015, 5016, 5500, 5501, 5502, 5503};
    ComPtr<Corvane::FieldQuantities> none = Integrals(nullptr);
    ASSERT_TRUE(none);
    EXPECT_EQ(IdsOf(none.Get()), all) << "no contour: every integral of the kind";

    // An open contour drops the integrals that need a closed one; a closed
    // one around a region keeps more.
    EXPECT_FALSE(LineTo(0.015, 0, 0));
    // The call before this one only sets the start point and so reports no change. This half
    // circle runs from (0.015, 0) to (-0.015, 0) and leaves the contour open; the next one returns
    // to the start and closes a circle of radius 0.015.
    ASSERT_TRUE(LineTo(-0.015, 0, 180));
    const std::set<std::int32_t> open = IdsOf(Integrals(m_contour.Get()).Get());
    ASSERT_TRUE(LineTo(0.015, 0, 180));
    const std::set<std::int32_t> closed = IdsOf(Integrals(m_contour.Get()).Get());
    // Together with the two inclusions below this shows that the open list is a strict subset of
    // the closed one. std::includes needs sorted ranges, which std::set provides.
    EXPECT_LT(open.size(), closed.size());
    EXPECT_TRUE(std::includes(all.begin(), all.end(), closed.begin(), closed.end()));
    EXPECT_TRUE(std::includes(closed.begin(), closed.end(), open.begin(), open.end()));
    EXPECT_EQ(open.count(5012), 0u) << "the energy needs a region";
    EXPECT_EQ(closed.count(5012), 1u);
    EXPECT_EQ(open.count(5500), 1u) << "the length of an open contour";

    // A contour integral's value is the result's integral along the same
    // contour.
    ComPtr<Corvane::FieldQuantities> list = Integrals(m_contour.Get());
    BStr name;
    ComPtr<Corvane::FieldQuantity> charge;
    std::int32_t count = 0;
    list->get_Count(&count);
    // The item is looked up by id, since its position depends on what the contour's filter kept.
    // The loop ends as soon as the item is found.
    for (std::int32_t i = 1; i <= count && !charge; ++i) {
        ComPtr<Corvane::FieldQuantity> q;
        ASSERT_EQ(list->get_Item(Variant(i), q.Receive()), S_OK);
        std::int32_t id = 0;
        q->get_Id(&id);
        if (id == 5005) charge = q;
    }
    ASSERT_TRUE(charge);
    VARIANT_BOOL flag = VARIANT_FALSE;
    charge->get_IsIntegral(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    charge->get_IsLocal(&flag);
    EXPECT_EQ(flag, VARIANT_FALSE);
    ComPtr<Corvane::Quantity> byList, byResult;
    ASSERT_EQ(charge->GetValue(nullptr, m_contour.Get(), byList.Receive()), S_OK);
    ASSERT_EQ(m_result->GetIntegral(5005, m_contour.Get(), byResult.Receive()), S_OK);
    // The two start values differ, so the equality below cannot pass when both reads leave their
    // variables untouched.
    double a = 0, b = 1;
    byList->get_Abs(&a);
    byResult->get_Abs(&b);
    // Exact equality is intended: both ways must yield the same number, not merely close ones. The
    // check against zero excludes two empty results that happen to agree.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, 0.0);
}

TEST_F(CoaxQuantities, LocalListItemsAndEdits) {
    ComPtr<Corvane::FieldQuantities> list;
    ASSERT_EQ(m_result->GetLocalQuantities(nullptr, list.Receive()), S_OK);
    const std::set<std::int32_t> ids = IdsOf(list.Get());
    // Electrostatics: the potential, both vectors with their components,
    // the permittivity, the energy density and the field's gradients; no
    // transient currents, nothing that needs a contour direction.
    EXPECT_EQ(ids, (std::set<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));

    struct Row {
        const char* name;
        Variant index;
        HRESULT hr;
    } rows[] = {
        {"empty", Variant(), QuantitiesErrorOf(10000)},
        {"empty text", Variant(std::string()), QuantitiesErrorOf(10000)},
        {"zero", Variant(0), QuantitiesErrorOf(10001)},
        {"one past the end", Variant(static_cast<std::int32_t>(ids.size() + 1)),
         QuantitiesErrorOf(10001)},
        {"the last", Variant(static_cast<std::int32_t>(ids.size())), S_OK},
        {"a name nobody has", Variant(std::string("no such quantity")), S_FALSE},
    };
    // S_FALSE is a success code, yet no item comes with it. The pointer is therefore expected to
    // be set for S_OK alone, and SUCCEEDED would not be a sufficient test here.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::FieldQuantity> q;
        EXPECT_EQ(list->get_Item(row.index, q.Receive()), row.hr);
        EXPECT_EQ(static_cast<bool>(q), row.hr == S_OK);
    }
    // By name, in other letters' case.
    ComPtr<Corvane::FieldQuantity> first;
    ASSERT_EQ(list->get_Item(Variant(1), first.Receive()), S_OK);
    BStr name;
    ASSERT_EQ(first->get_Name(name.Receive()), S_OK);
    std::string upper = name.ToUtf8();
    ASSERT_FALSE(upper.empty());
    // The cast to unsigned char is required: toupper is undefined for negative values, which bytes
    // of a UTF-8 name above 127 would be where char is signed.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ComPtr<Corvane::FieldQuantity> byName;
    ASSERT_EQ(list->get_Item(Variant(upper), byName.Receive()), S_OK);
    // Starts at -1 because the expected id is 0; a read that failed would otherwise pass for the
    // potential.
    std::int32_t id = -1;
    byName->get_Id(&id);
    EXPECT_EQ(id, 0);

    // Remove answers S_FALSE; Add brings the quantity back (S_OK), an id
    // the catalogue lacks is S_FALSE; a directional id is listed but does
    // not pass a point's filter.
    std::int32_t count = 0;
    EXPECT_EQ(list->Remove(8), S_FALSE);
    list->get_Count(&count);
    EXPECT_EQ(count, 13);
    EXPECT_EQ(list->Add(8), S_OK);
    EXPECT_EQ(list->Add(8), S_OK);
    EXPECT_EQ(IdsOf(list.Get()), ids);
    EXPECT_EQ(list->Add(999), S_FALSE);
    EXPECT_EQ(list->Add(16), S_OK);
    list->get_Count(&count);
    // The count stays at 14: Remove took it to 13, the first Add(8) restored it, the second added
    // no duplicate, 999 was refused, and 16 was accepted but is filtered out of the count. The set
    // comparison above could not have shown a duplicate.
    EXPECT_EQ(count, 14);
    // The enumerator walks the same items.
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(list->get__NewEnum(unknown.Receive()), S_OK);
    ComPtr<IEnumVARIANT> walk = unknown.As<IEnumVARIANT>();
    ASSERT_TRUE(walk);
    int walked = 0;
    // Each item is cleared before Next writes into it again, so the reference it holds is
    // released. The loop ends when Next no longer answers S_OK.
    for (Variant item; walk->Next(1, &item, nullptr) == S_OK; item.Clear()) ++walked;
    EXPECT_EQ(walked, 14);
    EXPECT_EQ(list->Clear(), S_OK);
    list->get_Count(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(CoaxQuantities, LocalValuesOfAQuantity) {
    ComPtr<Corvane::FieldQuantities> list;
    ASSERT_EQ(m_result->GetLocalQuantities(nullptr, list.Receive()), S_OK);
    ComPtr<Corvane::FieldQuantity> potential;
    ASSERT_EQ(list->get_Item(Variant(1), potential.Receive()), S_OK);
    ComPtr<Corvane::Point> inside, outside;
    ASSERT_EQ(NewPointObject(0.0125, 0, inside.Receive()), S_OK);
    ASSERT_EQ(NewPointObject(0.05, 0.05, outside.Receive()), S_OK);
    ComPtr<Corvane::Quantity> value;
    ASSERT_EQ(potential->GetValue(inside.Get(), nullptr, value.Receive()), S_OK);
    double u = 0;
    value->get_Abs(&u);
    // The potential between the cylinders falls with the logarithm of the radius: U ln(B / r) /
    // ln(B / A). The divisor log(2.0) fits only while B is twice A, so a change to the example's
    // radii must be carried over here. The tolerance of half a percent leaves room for the error
    // of the numerical solution.
    const double expected =
        Examples::Setup::kCoaxU * std::log(Examples::Setup::kCoaxB / 0.0125) / std::log(2.0);
    EXPECT_NEAR(u, expected, 0.005 * expected);
    value.Reset();
    EXPECT_EQ(potential->GetValue(outside.Get(), nullptr, value.Receive()),
              QuantitiesErrorOf(10029));
    // Giving neither a point nor a contour is a different error (10028) from a point where the
    // field has no value (10029).
    EXPECT_EQ(potential->GetValue(nullptr, nullptr, value.Receive()), QuantitiesErrorOf(10028));
    // Starts as true so that the false expected below must have been written by the call.
    VARIANT_BOOL available = VARIANT_TRUE;
    ASSERT_EQ(potential->IsAvailable(inside.Get(), Variant(), &available), S_OK);
    EXPECT_EQ(available, VARIANT_FALSE) << "neither directional nor an integral";
}

// The selected blocks are those the first field window's contour takes
// as a block contour: the "Air" ring holds the whole energy C U^2 / 2.
TEST_F(CoaxQuantities, SelectionIntegralOverTheMarkedBlocks) {
    ComPtr<Corvane::Quantity> q;
    EXPECT_EQ(m_result->GetSelectionIntegral(5012, q.Receive()), S_FALSE) << "no field window";
    // Must come after the S_FALSE check above, which needs the hook unset. The hook hands out the
    // host under m_contour, so the blocks marked next become the selection.
    GetResultViewHooks().firstContour = [this](ShowSpace::ShowDoc&) { return m_host; };
    BStr air("Air");
    VARIANT_BOOL changed = VARIANT_FALSE;
    ASSERT_EQ(m_contour->AddLabelBlocks(air.Get(), &changed), S_OK);
    ASSERT_EQ(changed, VARIANT_TRUE);
    ASSERT_EQ(m_result->GetSelectionIntegral(5012, q.Receive()), S_OK);
    double energy = 0;
    q->get_Abs(&energy);
    const double a = Examples::Setup::kCoaxA, b = Examples::Setup::kCoaxB,
                 u = Examples::Setup::kCoaxU;
    // Per metre of length C is 2 pi eps0 / ln(b / a), so C U^2 / 2 becomes pi eps0 U^2 / ln(b /
    // a).
    const double whole = std::numbers::pi * 8.854187817e-12 / std::log(b / a) * u * u;
    EXPECT_NEAR(energy, whole, 0.01 * whole);
    // The same blocks' area, and the same refusals as GetIntegral.
    q.Reset();
    ASSERT_EQ(m_result->GetSelectionIntegral(5501, q.Receive()), S_OK);
    // The two refusals differ: 104 lies below the integral ids, which start at 5000, and gets the
    // model's own error 10020, while 5600 lies above that start but names no integral and gets
    // E_INVALIDARG.
    EXPECT_EQ(m_result->GetSelectionIntegral(104, q.Receive()), QuantitiesErrorOf(10020));
    EXPECT_EQ(m_result->GetSelectionIntegral(5600, q.Receive()), E_INVALIDARG);
}

// Checks the mapping from a problem kind and a code to the two id families. The kind matters: code
// 1 is local id 100 for kind 6 but 167 for kind 8. An expected -1 means that the family has no id
// for the code, as with length (code 100), which exists as integral 5500 only.
TEST(QuantityIdsOfCodes, EachFamilyNamesItsCodes) {
    struct Row {
        const char* name;
        int problemKind;
        int code;
        std::int32_t local;
        std::int32_t integral;
    } rows[] = {
        {"potential", 0, 0, 0, 5000},
        {"last plain local code", 1, 13, 13, 5013},
        {"first transient current", 7, 14, 101, 5014},
        {"a directional code", 1, 20, 15, 5020},
        {"past the directional codes", 1, 23, -1, -1},
        {"length", 0, 100, -1, 5500},
        {"stress code 0", 4, 0, 200, 5000},
        {"stress force", 4, 22, 222, 5200},
        {"AC magnetics code 1", 6, 1, 100, 5001},
        {"AC active power", 6, 28, 115, 5106},
        {"AC current flow code 1", 8, 1, 167, 5001},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LocalIdOfCode(row.problemKind, row.code), row.local);
        EXPECT_EQ(IntegralIdOfCode(row.problemKind, row.code), row.integral);
        // Rows without an integral id are skipped, as there is nothing to map back. The others
        // must return to their code even where the id is not 5000 plus the code, such as 5106,
        // which is code 28 for kind 6.
        if (row.integral >= 0)
            EXPECT_EQ(IntegralCodeOfId(row.problemKind, row.integral), row.code) << "round trip";
    }
}

}  // namespace

// The curve object of a magnetostatic block content: points shown without
// the coercive force's shift, the limits a point must keep, the checks of a
// whole curve, H/B and its B^2-derivative against a closed form, and the
// curve put back with the content.

#include "automation/labels/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "automation/document_objects.h"
#include "automation/labels/labels.h"
#include "automation/value_objects.h"
#include "data/data_docs.h"
#include "data/label_kinds.h"
#include "data/labels_heat.h"
#include "data/labels_magnetic.h"
#include "platform/com/error_info.h"

namespace spline_test {

using namespace Automation;

// Adds a message id to 0x80040000, the base of COM's interface-specific failure codes:
// IdError(30024) is 0x80047548. The id has to stay below 65536, or the sum would carry into the
// facility bits.
constexpr HRESULT IdError(unsigned id) { return static_cast<HRESULT>(0x80040000u + id); }
// Permeability of vacuum in H/m. A relative permeability of 1000 is stored below as the
// reluctivity 1 / (1000 * kMu0), about 795.77.
constexpr double kMu0 = 1.2566370614359173e-6;

// Hands back a reference of its own, so the point outlives `held`. Callers write PointAt(x,
// y).Get() inside a call; the temporary lives until that full expression ends, so the raw pointer
// must not be kept beyond it.
ComPtr<Corvane::Point> PointAt(double x, double y) {
    ComObject<CoPoint>* point = nullptr;
    EXPECT_EQ(ComObject<CoPoint>::CreateInstance(&point), S_OK);
    ComPtr<CoPoint> held(point);
    held->Set(x, y);
    return held.As<Corvane::Point>();
}

// Gives each test a document of its own. Tests take a block's content from Block, change it, and
// write it back through a label before they look at the document's bytes again.
class SplineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallDocumentObjects();
        RegisterLabelKinds();
        // The first argument selects the kind of problem: with 1 the block contents answer as
        // LabelBlockMS, while the heat test further down passes 3 and gets LabelBlockHT.
        doc = CreateDataDocument(1, true);
        // The unique_ptr owns the document, so the document must not delete itself as well.
        doc->m_bAutoDelete = false;
    }
    // The content of block label `name`, holding `body`.
    ComPtr<Corvane::LabelBlockMS> Block(const std::string& name, MSAreaBody body) {
        // The body goes in as encoded bytes, so the content read below has to be decoded from what
        // a document stores. List 0 here is the list that LabelOf reaches as get_Labels(3).
        LabelBody bytes;
        body.Encode(bytes);
        doc->GetLabelList(0)->Add(name, bytes);
        // Remembered so that a test can put the content back into the same label. A second call of
        // Block replaces it, so a test with two blocks looks them up by name.
        label = LabelOf(name);
        ComPtr<IDispatch> content;
        EXPECT_EQ(label->get_Content(content.Receive()), S_OK);
        return content.As<Corvane::LabelBlockMS>();
    }
    // Walks from the document object to the label on each call and keeps nothing in the fixture,
    // so it also serves to read a label again after a put.
    ComPtr<Corvane::Label> LabelOf(const std::string& name) {
        ComPtr<Corvane::IDataDoc> object;
        EXPECT_EQ(GetDocumentObject(*doc, object.Receive()), S_OK);
        ComPtr<Corvane::Labels> labels;
        EXPECT_EQ(object->get_Labels(3, labels.Receive()), S_OK);
        ComPtr<Corvane::Label> found;
        EXPECT_EQ(labels->get_Item(Variant(name), found.Receive()), S_OK);
        return found;
    }
    // A magnet's curve: H + |Hc| stored, points (1.2, 900000) and (2, 1.8e6).
    static MSAreaBody Magnet(float coercive) {
        // With a coercive force of 900000 the two points show as H = 0 and H = 900000, the stored
        // values less the shift.
        MSAreaBody body;
        body.nonlinear = 1;
        body.coerciveX = coercive;
        body.curve.SetPoint(1.2, 900000.0);
        body.curve.SetPoint(2.0, 1.8e6);
        return body;
    }

    std::unique_ptr<CDataDoc> doc;
    ComPtr<Corvane::Label> label;
};

TEST_F(SplineTest, PointsShowWithoutTheShiftAndKeepTheCurvesLimits) {
    ComPtr<Corvane::LabelBlockMS> magnet = Block("Magnet", Magnet(900000.0f));
    ComPtr<Corvane::Spline> curve;
    ASSERT_EQ(magnet->get_Spline(curve.Receive()), S_OK);
    ASSERT_TRUE(curve);
    ComPtr<Corvane::Spline> same;
    ASSERT_EQ(magnet->get_Spline(same.Receive()), S_OK);
    // Asking twice gives the same object, so an edit made through one pointer shows through the
    // other.
    EXPECT_EQ(same.Get(), curve.Get());

    ComPtr<Corvane::Point> second;
    // Positions count from 1, so this is the curve's first point, stored as (1.2, 900000).
    ASSERT_EQ(curve->get_Item(Variant(std::int32_t{1}), second.Receive()), S_OK);
    double x = 0, y = -1;
    second->get_X(&x);
    second->get_Y(&y);
    // Abscissas are held as float: 1.2 comes back as the nearest float widened to double, which
    // differs from the double 1.2. The value beside it is 900000 - 900000 = 0, and y starts at -1
    // so that a zero left unwritten would show.
    EXPECT_EQ(x, static_cast<double>(1.2f));
    EXPECT_EQ(y, 0.0);

    // One step on a curve that all rows share: the order of the rows matters, and `count` is the
    // running total, not the effect of a single row.
    struct Row {
        const char* name;
        double shift;
        double x, y;
        HRESULT code;
        std::int32_t count;  // points afterwards
    };
    // A value is judged after the shift is added: -900000 + 900000 gives 0 and its own code 30029,
    // while a plain 0 gives 30024. Refused rows leave the two points alone, abscissa 2.0
    // overwrites the point already there, and 1.6 goes between 1.2 and 2.0 to make three.
    const Row rows[] = {
        {"shifted value 0", 900000, 0.5, -900000, IdError(30029), 2},
        {"value 0 without shift", 0, 0.5, 0, IdError(30024), 2},
        {"abscissa 0", 0, 0.0, 5, IdError(30024), 2},
        {"not finite", 0, 0.5, std::nan(""), IdError(10046), 2},
        {"same abscissa replaces", 0, 2.0, 2e6, S_OK, 2},
        {"new point", 0, 1.6, 1.5e6, S_OK, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before each Add because the shift decides what is stored for the row's y. With shift
        // 0 the shown and the stored values are equal.
        ASSERT_EQ(curve->put_Shift(row.shift), S_OK);
        std::int32_t position = -1;
        EXPECT_EQ(curve->Add(PointAt(row.x, row.y).Get(), &position), row.code);
        std::int32_t count = 0;
        curve->get_Count(&count);
        EXPECT_EQ(count, row.count);
        // `position` is filled only for an accepted point, and reading back through it proves that
        // it names the point just added.
        if (row.code == S_OK) {
            ComPtr<Corvane::Point> at;
            ASSERT_EQ(curve->get_Item(Variant(position), at.Receive()), S_OK);
            at->get_X(&x);
            at->get_Y(&y);
            EXPECT_EQ(x, static_cast<double>(static_cast<float>(row.x)));
            EXPECT_EQ(y, row.y);
        }
    }
    // Positions outside the points: Item answers nothing with 10001 recorded,
    // Remove changes nothing, IndexAt reports the last point at or below.
    ComPtr<Corvane::Point> none;
    // The curve now has three points, so 4 is just past the end and 0 just before the beginning.
    EXPECT_EQ(curve->get_Item(Variant(std::int32_t{4}), none.Receive()), S_FALSE);
    EXPECT_FALSE(none);
    EXPECT_EQ(curve->get_Item(Variant(std::int32_t{0}), none.Receive()), S_FALSE);
    EXPECT_EQ(curve->Remove(0), S_OK);
    EXPECT_EQ(curve->Remove(4), S_OK);
    std::int32_t count = 0, index = 0;
    curve->get_Count(&count);
    EXPECT_EQ(count, 3);
    // The abscissas are 1.2, 1.6 and 2.0: 1.7 lies past the second point and short of the third.
    // For 1.0, below the first, the answer is S_FALSE, and index is overwritten with 0 instead of
    // keeping the earlier 2.
    EXPECT_EQ(curve->IndexAt(1.7, &index), S_OK);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(curve->IndexAt(1.0, &index), S_FALSE);
    EXPECT_EQ(index, 0);
}

TEST_F(SplineTest, CheckRefusesACurveThatDoesNotRiseAndTheCoerciveForceMovesTheShift) {
    ComPtr<Corvane::LabelBlockMS> magnet = Block("Magnet", Magnet(900000.0f));
    ComPtr<Corvane::Spline> curve;
    ASSERT_EQ(magnet->get_Spline(curve.Receive()), S_OK);
    EXPECT_EQ(curve->Check(), S_OK);
    // SetValue takes a value that breaks the rise. Only Check compares the points with each other,
    // so a client can pass through such states while editing and has to call Check at the end.
    ASSERT_EQ(curve->SetValue(2, -500000.0), S_OK);  // stored 400000: below the first
    EXPECT_EQ(curve->Check(), IdError(30025));
    // A position past the two points is an error here, unlike in get_Item, which answers S_FALSE,
    // and in Remove, which answers S_OK.
    EXPECT_EQ(curve->SetValue(3, 1.0), IdError(10001));

    // A new coercive force is the curve's new shift.
    ASSERT_EQ(magnet->put_CoerciveForce(PointAt(0, 300000).Get()), S_OK);
    double shift = 0;
    // The curve was fetched before the put and still reports the new shift, so it stays tied to
    // its content. The point (0, 300000) has length 300000.
    curve->get_Shift(&shift);
    EXPECT_EQ(shift, 300000.0);
}

TEST_F(SplineTest, ReluctivityMatchesTheClosedFormOfTheCubicCurve) {
    // H = a B + k B^3 as one cubic segment from B = 0, continued by a second
    // node: H/B = a + k B^2 and d(H/B)/d(B^2) = k.
    const float a = static_cast<float>(1 / (1000 * kMu0)), k = 500.0f, b1 = 4.0f;
    MSAreaBody iron;
    iron.nonlinear = 1;
    SplineMisc::splineNode start, end;
    // Around a node at x the cubic is y + b t + c t^2 + d t^3 with t = B - x. At B = 0 that leaves
    // only the slope a and the cubic term k to fill in.
    start.b = a;
    start.d = k;
    // The same polynomial expanded about B = 4: slope a + 24000, quadratic term 6000, cubic term
    // 500. Because both nodes describe one polynomial, the closed form also holds past the last
    // node.
    end.x = b1;
    end.y = a * b1 + k * b1 * b1 * b1;
    end.b = a + 3 * k * b1 * b1;
    end.c = 3 * k * b1;
    end.d = k;
    // AppendNode keeps the coefficients given here, whereas SetPoint takes only the coordinates of
    // a point.
    iron.curve.AppendNode(start);
    iron.curve.AppendNode(end);
    ComPtr<Corvane::LabelBlockMS> block = Block("Iron", iron);
    ComPtr<Corvane::Spline> curve;
    ASSERT_EQ(block->get_Spline(curve.Receive()), S_OK);
    // B = 0 is the case where H/B would be 0/0 and has to come out as the limit a; 5.0 lies beyond
    // the last node at 4.
    for (double b : {0.0, 0.3, 1.0, 1.7, 2.5, 5.0}) {
        SCOPED_TRACE(b);
        double nu = 0, slope = 0;
        // The derivative comes before the value in the argument list. It is taken by B^2, not by
        // B, which is why one constant k is expected at every abscissa.
        ASSERT_EQ(curve->Reluctivity(b, &slope, &nu), S_OK);
        EXPECT_NEAR(nu, a + k * b * b, 0.01 * (a + k * b * b));
        EXPECT_NEAR(slope, k, 0.01 * k);
    }

    // Put back unchanged: the same bytes, the same curve.
    const LabelBody before = doc->FindLabel("Iron", 0)->body;
    // Two steps are needed: the curve goes into the content, then the content into the label.
    // Equal bytes afterwards mean that the cubics were not refitted from the points on the way.
    ASSERT_EQ(block->put_Spline(curve.Get()), S_OK);
    ASSERT_EQ(label->put_Content(block.As<IDispatch>().Get()), S_OK);
    EXPECT_EQ(doc->FindLabel("Iron", 0)->body, before);
}

// A curve stored with cubics of its own is told apart from the spline of
// its points, and its cubics read and write as stored: a client that copies
// points and coefficients into a fresh curve gets the same curve, bit for
// bit, which the points alone never give.
TEST_F(SplineTest, CubicsOfTheirOwnAreToldApartAndCarriedExactly) {
    // Kept in float, the type of the expected coefficients, so that the comparisons below can
    // demand equality without a tolerance.
    const float a = static_cast<float>(1 / (1000 * kMu0)), k = 500.0f, b1 = 4.0f;
    MSAreaBody iron;
    iron.nonlinear = 1;
    SplineMisc::splineNode start, end;
    start.b = a;
    start.d = k;
    end.x = b1;
    end.y = a * b1 + k * b1 * b1 * b1;
    end.b = a + 3 * k * b1 * b1;
    end.c = 3 * k * b1;
    end.d = k;
    iron.curve.AppendNode(start);
    iron.curve.AppendNode(end);
    ComPtr<Corvane::LabelBlockMS> block = Block("Iron", iron);
    ComPtr<Corvane::Spline> curve;
    ASSERT_EQ(block->get_Spline(curve.Receive()), S_OK);
    // Starts as the opposite of the expected answer, so a getter that writes nothing would fail
    // the test.
    VARIANT_BOOL fitted = VARIANT_TRUE;
    ASSERT_EQ(curve->get_Fitted(&fitted), S_OK);
    EXPECT_EQ(fitted, VARIANT_FALSE);
    // Order 1 is the slope, 2 the factor of t^2 and 3 the factor of t^3, each about the node at
    // `position`. The same rows later serve to write the coefficients into the copy.
    const struct {
        const char* name;
        std::int32_t position, order;
        float expected;
    } rows[] = {
        {"start slope", 1, 1, a}, {"start d^2", 1, 2, 0.0f}, {"start d^3", 1, 3, k},
        {"end slope", 2, 1, end.b}, {"end d^2", 2, 2, end.c}, {"end d^3", 2, 3, k},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        double value = -1;
        ASSERT_EQ(curve->get_Coefficient(row.position, row.order, &value), S_OK);
        EXPECT_EQ(value, static_cast<double>(row.expected));
    }
    double none = 0;
    // The curve has nodes 1 and 2 and orders 1 to 3. A position or an order outside these gives
    // the same 10001; a value that is not finite gives 10046.
    EXPECT_EQ(curve->get_Coefficient(3, 1, &none), IdError(10001));
    EXPECT_EQ(curve->get_Coefficient(1, 4, &none), IdError(10001));
    EXPECT_EQ(curve->put_Coefficient(0, 1, 1.0), IdError(10001));
    EXPECT_EQ(curve->put_Coefficient(1, 1, std::nan("")), IdError(10046));

    // The points alone make another curve: H(2) of the chord, not a 2 + k 8.
    MSAreaBody linear;
    // The reluctivity equals the iron's start slope a, and the new curve starts with this
    // material.
    linear.reluctivity1 = linear.reluctivity2 = a;
    ComPtr<Corvane::LabelBlockMS> copyBlock = Block("Copy", linear);
    ComPtr<Corvane::Spline> copy;
    ASSERT_EQ(copyBlock->NewSpline(copy.Receive()), S_OK);
    std::int32_t at = 0;
    // Only the end point is added, since a new curve already has its first point. Positions 1 and
    // 2 then match the iron's nodes.
    ASSERT_EQ(copy->Add(PointAt(b1, end.y).Get(), &at), S_OK);
    ASSERT_EQ(copy->get_Fitted(&fitted), S_OK);
    EXPECT_EQ(fitted, VARIANT_TRUE);
    const double exact = a * 2.0 + k * 8.0;
    double nu = 0;
    ASSERT_EQ(copy->Reluctivity(2.0, nullptr, &nu), S_OK);
    // The cubic gives H(2) = 2 a + 8 k, about 5592, while the chord to (4, 35183) passes through
    // about 17592. The gap is far above the 5 % asked for.
    EXPECT_GT(std::fabs(nu * 2.0 - exact), 0.05 * exact);
    // With the coefficients written after the points: the iron again.
    for (const auto& row : rows)
        ASSERT_EQ(copy->put_Coefficient(row.position, row.order, row.expected), S_OK);
    // One written coefficient set is enough to turn Fitted off: the curve now carries cubics that
    // its points do not determine.
    ASSERT_EQ(copy->get_Fitted(&fitted), S_OK);
    EXPECT_EQ(fitted, VARIANT_FALSE);
    for (double b : {0.5, 2.0, 3.9}) {
        SCOPED_TRACE(b);
        ASSERT_EQ(copy->Reluctivity(b, nullptr, &nu), S_OK);
        EXPECT_NEAR(nu * b, a * b + k * b * b * b, 1e-6 * (a * b + k * b * b * b));
    }
    ASSERT_EQ(copyBlock->put_Spline(copy.Get()), S_OK);
    ASSERT_EQ(LabelOf("Copy")->put_Content(copyBlock.As<IDispatch>().Get()), S_OK);
    ComPtr<IDispatch> stored;
    // Read through a newly fetched label and content, so the coefficients compared below have gone
    // through the document and are not those still held by `copy`.
    ASSERT_EQ(LabelOf("Copy")->get_Content(stored.Receive()), S_OK);
    ComPtr<Corvane::Spline> storedCurve;
    ASSERT_EQ(stored.As<Corvane::LabelBlockMS>()->get_Spline(storedCurve.Receive()), S_OK);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        double value = -1;
        ASSERT_EQ(storedCurve->get_Coefficient(row.position, row.order, &value), S_OK);
        EXPECT_EQ(value, static_cast<double>(row.expected));
    }
    // A point added afterwards makes the curve the spline of its points.
    ASSERT_EQ(copy->Add(PointAt(5.0, 60000).Get(), &at), S_OK);
    // Adding a point discards the cubics written before. A client therefore has to add all points
    // first and write the coefficients last.
    ASSERT_EQ(copy->get_Fitted(&fitted), S_OK);
    EXPECT_EQ(fitted, VARIANT_TRUE);
}

TEST_F(SplineTest, ANewCurveStartsAsTheLinearMaterialAndMakesTheBlockNonlinear) {
    MSAreaBody linear;
    linear.reluctivity1 = linear.reluctivity2 = static_cast<float>(1 / (1000 * kMu0));
    ComPtr<Corvane::LabelBlockMS> block = Block("Iron", linear);
    ComPtr<Corvane::Spline> none;
    // A linear block has no curve: the answer is the success code S_FALSE and a null pointer, so
    // the pointer has to be tested, not just the HRESULT.
    EXPECT_EQ(block->get_Spline(none.Receive()), S_FALSE);
    EXPECT_FALSE(none);
    double mu = 0;
    ASSERT_EQ(block->get_PermeabilityX(VARIANT_FALSE, &mu), S_OK);
    // Slightly under 1000 because the reluctivity is stored as a float and its rounding shows in
    // the reciprocal.
    EXPECT_NEAR(mu, 999.99999525, 1e-8);

    ComPtr<Corvane::Spline> fresh;
    ASSERT_EQ(block->NewSpline(fresh.Receive()), S_OK);
    std::int32_t count = 0;
    fresh->get_Count(&count);
    // The one point is the start of the curve. With a single point the material's constant slope
    // carries on, so H/B at 0.5 is still about 795.77.
    EXPECT_EQ(count, 1);
    double nu = 0;
    ASSERT_EQ(fresh->Reluctivity(0.5, nullptr, &nu), S_OK);
    EXPECT_NEAR(nu, 1 / (1000 * kMu0), 1e-3);
    ASSERT_EQ(fresh->Add(PointAt(1.5, 2000).Get(), &count), S_OK);
    // Handing over the curve is what makes the content nonlinear; the test sets no flag itself.
    // The second put carries the change into the document.
    ASSERT_EQ(block->put_Spline(fresh.Get()), S_OK);
    ASSERT_EQ(label->put_Content(block.As<IDispatch>().Get()), S_OK);

    ComPtr<IDispatch> again;
    ASSERT_EQ(label->get_Content(again.Receive()), S_OK);
    ComPtr<Corvane::LabelBlockMS> stored = again.As<Corvane::LabelBlockMS>();
    VARIANT_BOOL nonlinear = VARIANT_FALSE;
    stored->get_Nonlinear(&nonlinear);
    EXPECT_EQ(nonlinear, VARIANT_TRUE);
    ComPtr<Corvane::Spline> storedCurve;
    ASSERT_EQ(stored->get_Spline(storedCurve.Receive()), S_OK);
    storedCurve->get_Count(&count);
    // The starting point and (1.5, 2000). `count` had held the position returned by Add until this
    // read.
    EXPECT_EQ(count, 2);

    // A permeability put makes the block linear again.
    ASSERT_EQ(stored->put_PermeabilityX(VARIANT_FALSE, 0.0), S_OK);
    // Even a permeability of 0 replaces the curve. It is accepted and reads back as 0, while a
    // negative one is refused with 30006.
    stored->get_Nonlinear(&nonlinear);
    EXPECT_EQ(nonlinear, VARIANT_FALSE);
    ASSERT_EQ(stored->get_PermeabilityX(VARIANT_TRUE, &mu), S_OK);
    EXPECT_EQ(mu, 0.0);
    EXPECT_EQ(stored->put_PermeabilityY(VARIANT_FALSE, -1.0), IdError(30006));
}

// Does not use the fixture, whose document is magnetostatic; the same steps are repeated here for
// a heat-transfer document.
TEST(HeatBlockCurves, EachCurveHasItsOwnObjectAndANumberPutReplacesACurve) {
    InstallDocumentObjects();
    RegisterLabelKinds();
    auto doc = CreateDataDocument(3, true);  // transient: the heat-transfer document
    doc->m_bAutoDelete = false;
    HTAreaBody steel;
    steel.conductivity1 = steel.conductivity2 = 45.0f;
    steel.nonlinearSpecificHeat = 1;
    steel.specificHeatCurve.SetPoint(0.0, 450.0);
    steel.specificHeatCurve.SetPoint(500.0, 600.0);
    steel.heatSource.Curve().SetPoint(0.0, 1000.0);
    steel.heatSource.Curve().SetPoint(100.0, 2000.0);
    // The heat source keeps its own in-use switch beside its curve, just as the specific heat has
    // its flag. The conductivity gets no curve, so get_Spline answers S_FALSE below.
    steel.heatSource.SetCurveInUse(true);
    steel.density = 7800.0f;
    LabelBody bytes;
    steel.Encode(bytes);
    doc->GetLabelList(0)->Add("Steel", bytes);
    ComPtr<Corvane::IDataDoc> object;
    ASSERT_EQ(GetDocumentObject(*doc, object.Receive()), S_OK);
    ComPtr<Corvane::Labels> labels;
    ASSERT_EQ(object->get_Labels(3, labels.Receive()), S_OK);
    ComPtr<Corvane::Label> label;
    ASSERT_EQ(labels->get_Item(Variant(std::string("Steel")), label.Receive()), S_OK);
    ComPtr<IDispatch> content;
    ASSERT_EQ(label->get_Content(content.Receive()), S_OK);
    ComPtr<Corvane::LabelBlockHT> block = content.As<Corvane::LabelBlockHT>();
    ASSERT_TRUE(block);

    ComPtr<Corvane::Spline> specific, heat, conductivity;
    ASSERT_EQ(block->get_SpecificHeatSpline(specific.Receive()), S_OK);
    ASSERT_EQ(block->get_HeatSourceSpline(heat.Receive()), S_OK);
    EXPECT_EQ(block->get_Spline(conductivity.Receive()), S_FALSE);
    ASSERT_TRUE(specific && heat);
    EXPECT_NE(specific.Get(), heat.Get());
    struct Row {
        const char* name;
        Corvane::Spline* curve;
        std::int32_t kind;
        double lastY;
    };
    // Kind tells the two curves apart: 3 for the specific heat, 2 for the heat source. The last
    // ordinates differ as well, so swapped objects would fail.
    for (const Row& row : {Row{"specific heat", specific.Get(), 3, 600.0},
                           Row{"heat source", heat.Get(), 2, 2000.0}}) {
        SCOPED_TRACE(row.name);
        std::int32_t kind = -1;
        row.curve->get_Kind(&kind);
        EXPECT_EQ(kind, row.kind);
        ComPtr<Corvane::Point> last;
        ASSERT_EQ(row.curve->get_Item(Variant(std::int32_t{2}), last.Receive()), S_OK);
        double y = 0;
        last->get_Y(&y);
        EXPECT_EQ(y, row.lastY);
    }
    // A specific-heat curve with a negative value fails the check.
    ASSERT_EQ(specific->SetValue(1, 100.0), S_OK);
    EXPECT_EQ(specific->Check(), S_OK);
    // The missing position pointer is reported before the point's value is looked at: the same
    // negative point gives 30024 once `at` is passed.
    EXPECT_EQ(specific->Add(PointAt(200, -5).Get(), nullptr), E_POINTER);
    std::int32_t at = 0;
    EXPECT_EQ(specific->Add(PointAt(200, -5).Get(), &at), IdError(30024));
    EXPECT_EQ(block->put_ConductivityX(-1.0), IdError(30007));

    // A plain number takes the specific-heat curve out of use. The decoded body below shows that
    // the heat source's two points, the density and the conductivity are untouched.
    ASSERT_EQ(block->put_SpecificHeat(460.0), S_OK);
    VARIANT_BOOL nonlinear = VARIANT_TRUE;
    block->get_SpecificHeatNonlinear(&nonlinear);
    EXPECT_EQ(nonlinear, VARIANT_FALSE);
    ASSERT_EQ(label->put_Content(content.Get()), S_OK);
    HTAreaBody stored;
    stored.Decode(*doc->FindLabel("Steel", 0));
    EXPECT_EQ(stored.nonlinearSpecificHeat, 0);
    EXPECT_EQ(stored.specificHeat, 460.0f);
    EXPECT_EQ(stored.heatSource.Curve().Count(), 2);
    EXPECT_EQ(stored.density, 7800.0f);
    EXPECT_EQ(stored.conductivity1, 45.0f);
}

}  // namespace spline_test

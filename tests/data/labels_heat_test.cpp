/*
 * Checks how the heat-flow area and edge label bodies turn into item bytes and back. Some tests
 * fill a body, Encode it, compare the result with bytes built by the shared helper, then Decode it
 * into a fresh body and ask Differs whether something was lost. Others start from bytes: older
 * item codes that must come out in the current form, and malformed items that must throw and leave
 * the target as it was. An item is a two-byte length, a two-byte code and a payload, and the order
 * of the items is part of what is compared.
 */
#include "data/labels_heat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/exceptions.h"
#include "tests/data/label_test_bytes.h"

using LabelTestBytes::Bytes;
using LabelTestBytes::kFormula;
using LabelTestBytes::P;

namespace {

// A filled area to compare against. A default area counts as empty, and a test that expects a
// record to be kept needs something in it to lose.
HTAreaBody Steel() {
    HTAreaBody area;
    area.conductivity1 = 45;
    area.conductivity2 = 45;
    return area;
}

// Builds the expected payload of a curve item: the point count as a u16, the four view floats,
// then five floats per point. Two points give 2 + 16 + 2 * 20 = 58 bytes. The coefficients b, c
// and d are read from the curve itself, so the layout is checked and not the spline arithmetic.
Bytes CurvePayload(const LabelCurve& curve) {
    Bytes payload =
        P().u16(curve.Count()).floats({curve.view[0], curve.view[1], curve.view[2], curve.view[3]});
    for (int i = 0; i < curve.Count(); ++i) {
        const SplineMisc::splineNode& n = curve.At(i);
        payload.floats({n.x, n.y, n.b, n.c, n.d});
    }
    return payload;
}

}  // namespace

TEST(LabelsHeatTest, DefaultsAreTheNewLabelRecords) {
    const HTAreaBody area;
    EXPECT_TRUE(area.IsEmpty());
    EXPECT_EQ(area.frame + area.nonlinearConductivity + area.nonlinearSpecificHeat, 0);
    // Code() is the form that can hold a formula, PlainCodeWord() the one used while the value is
    // a plain number. That is why a plain source of 100 is written under 20 in the next test.
    EXPECT_EQ(area.heatSource.Code(), 21);
    EXPECT_EQ(area.heatSource.PlainCodeWord(), 20);
    EXPECT_EQ(area.specificHeat, 0.0f);
    EXPECT_EQ(area.density, 0.0f);
    EXPECT_EQ(area.conductivityCurve.Count() + area.specificHeatCurve.Count(), 0);

    const HTEdgeBody edge;
    EXPECT_EQ(edge.kind, HTEdgeBody::none);
    EXPECT_EQ(edge.combination, 0);
    EXPECT_EQ(edge.temperature.Code(), 101);
    EXPECT_EQ(edge.heatFlux.Code(), 111);
    EXPECT_EQ(edge.convection.Code(), 122);
    EXPECT_EQ(edge.convection.PlainCodeWord(), 121);
    EXPECT_EQ(edge.radiation.Code(), 131);
    EXPECT_EQ(edge.radiation.PlainCodeWord(), 130);
}

TEST(LabelsHeatTest, AreaIsByteExactInWriteOrder) {
    HTAreaBody area = Steel();
    // Unequal conductivities, so that swapping them or writing one twice would show.
    area.conductivity2 = 50;
    area.heatSource.SetValue(100);
    area.density = 7800;
    area.specificHeat = 460;
    LabelBody body;
    area.Encode(body);
    // The headers are spelled out byte by byte, so this test does not lean on item(). The length
    // counts the code as well as the payload: two floats give 8 + 2 = 0x0A, one float 4 + 2 =
    // 0x06. Both words are little-endian, so 0x14 0x00 is code 20.
    const Bytes expected = Bytes{}
                               .raw({0x0A, 0x00, 0x00, 0x00})
                               .floats({45, 50})
                               .raw({0x06, 0x00, 0x14, 0x00})
                               .f32(100)
                               .raw({0x06, 0x00, 0x1F, 0x00})
                               .f32(7800)
                               .raw({0x06, 0x00, 0x20, 0x00})
                               .f32(460);
    EXPECT_EQ(body, expected.v);

    HTAreaBody back;
    back.Decode(body);
    EXPECT_EQ(back.conductivity2, 50.0f);
    EXPECT_EQ(back.heatSource.PlainValue(), 100.0f);
    EXPECT_EQ(back.density, 7800.0f);
    EXPECT_EQ(back.specificHeat, 460.0f);
    EXPECT_FALSE(back.Differs(area));
}

TEST(LabelsHeatTest, MaterialCurvesReplaceTheirValues) {
    HTAreaBody area;
    area.frame = 1;
    area.nonlinearConductivity = 1;
    area.conductivityCurve.SetPoint(300, 45);
    area.conductivityCurve.SetPoint(800, 30);
    area.nonlinearSpecificHeat = 1;
    area.specificHeat = 460;  // replaced by the curve
    area.specificHeatCurve.SetPoint(300, 460);
    area.specificHeatCurve.SetPoint(900, 700);
    LabelBody body;
    area.Encode(body);
    // Code 1 instead of 0 carries frame = 1, and the 0xC000 bits mark a curve payload. Each curve
    // takes the place of the plain numbers, so the 460 set above is not written on its own.
    // Density is still 0 and gets no item 31.
    const Bytes expected = Bytes{}
                               .item(1 | 0xC000, CurvePayload(area.conductivityCurve))
                               .item(32 | 0xC000, CurvePayload(area.specificHeatCurve));
    EXPECT_EQ(body, expected.v);

    HTAreaBody back;
    back.Decode(body);
    // The payload says nothing about the frame or about being nonlinear; Decode has to take these
    // from the code word.
    EXPECT_EQ(back.frame, 1);
    EXPECT_EQ(back.nonlinearConductivity, 1);
    EXPECT_EQ(back.nonlinearSpecificHeat, 1);
    ASSERT_EQ(back.specificHeatCurve.Count(), 2);
    EXPECT_EQ(back.specificHeatCurve.At(1).y, 700.0f);
    EXPECT_EQ(back.conductivityCurve.EmptyValue(), 45.0f);  // first point's value
    EXPECT_EQ(back.specificHeatCurve.EmptyValue(), 460.0f);
    EXPECT_EQ(back.specificHeat, 0.0f);  // the curve stood in for it
    // Editing the curves left their changed marks, which count as changes.
    EXPECT_TRUE(back.Differs(area));
    // Once both marks are cleared and the replaced 460 is zeroed the records agree, so the
    // difference above came from these three.
    area.conductivityCurve.SetChanged(false);
    area.specificHeatCurve.SetChanged(false);
    area.specificHeat = 0;
    EXPECT_FALSE(back.Differs(area));
}

TEST(LabelsHeatTest, LegacySpecificHeatItem) {
    HTAreaBody area;
    // Item 30 holds one number and no density. It is read as the specific heat with a density of
    // 1, so the product of the two is still the stored 2.5e6.
    area.Decode(Bytes{}.item(0, P().floats({45, 45})).item(30, P().f32(2.5e6f)).v);
    EXPECT_EQ(area.specificHeat, 2.5e6f);
    EXPECT_EQ(area.density, 1.0f);
    LabelBody body;
    // The pair goes out as items 31 and 32, density first, and code 30 is not used again.
    area.Encode(body);
    EXPECT_EQ(
        body,
        Bytes{}.item(0, P().floats({45, 45})).item(31, P().f32(1)).item(32, P().f32(2.5e6f)).v);
}

TEST(LabelsHeatTest, EdgeBodiesAreByteExact) {
    struct Row {
        const char* name;
        std::function<void(HTEdgeBody&)> fill;
        Bytes expected;
    };
    // Stefan-Boltzmann constant in W/(m^2 K^4). Item 130 stores the emissivity multiplied by it:
    // 0.5 is written as about 2.835e-8.
    const float sigma = 5.6703e-8f;
    const Row rows[] = {
        {"temperature",
         [](HTEdgeBody& e) {
             e.kind = 1;
             e.temperature.SetValue(300);
         },
         Bytes{}.item(100, P().floats({300, 0, 0}))},
        {"flux, convection and radiation in order",
         [](HTEdgeBody& e) {
             e.kind = 2;
             // 7 sets the heat flux, convection and radiation bits together, so one edge yields
             // three items.
             e.combination = 7;
             e.heatFlux.SetValue(-20);
             // The coefficient is set first here, but the item stores the temperature first: 300,
             // then 10.
             e.convection.Coefficient().SetValue(10);
             e.convection.Temperature().SetValue(300);
             e.radiation.Coefficient().SetValue(0.5f);
             e.radiation.Temperature().SetValue(290);
         },
         Bytes{}
             .item(110, P().f32(-20))
             .item(121, P().floats({300, 10}))
             .item(130, P().floats({290, 0.5f * sigma}))},
        {"convection with a formula",
         [](HTEdgeBody& e) {
             e.kind = 2;
             e.combination = HTEdgeBody::kConvection;
             e.convection.Coefficient().SetValue(10);
             // One formula moves the whole item from code 121 to 122, which opens with a mask of
             // two bits per sub-item: the lower for a curve, the upper for a formula. The
             // temperature is sub-item 0, so its formula sets 0x0002, and the coefficient follows
             // as a plain float.
             e.convection.Temperature().SetFormulaText("300+t");
         },
         Bytes{}.item(122, P().u16(0x0002).text("300+t").f32(10))},
        {"floating", [](HTEdgeBody& e) { e.kind = 3; }, Bytes{}.item(140, P())},
        {"even periodic", [](HTEdgeBody& e) { e.kind = 4; }, Bytes{}.item(180, P())},
        {"odd periodic", [](HTEdgeBody& e) { e.kind = 5; }, Bytes{}.item(181, P())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HTEdgeBody edge;
        row.fill(edge);
        LabelBody body;
        edge.Encode(body);
        EXPECT_EQ(body, row.expected.v);
        // Kinds 3, 4 and 5 are written with an empty payload, so the code alone must bring the
        // kind back.
        HTEdgeBody back;
        back.Decode(body);
        EXPECT_EQ(back.kind, edge.kind);
        EXPECT_EQ(back.combination, edge.combination);
        EXPECT_FALSE(back.Differs(edge));
    }
}

TEST(LabelsHeatTest, RadiationEmissivityIsRestoredAfterReading) {
    HTEdgeBody edge;
    // The stored number is about 5.103e-8. Decode divides the constant out, and float rounding may
    // miss 0.9 slightly, hence the tolerance below.
    edge.Decode(Bytes{}.item(130, P().floats({290, 0.9f * 5.6703e-8f})).v);
    EXPECT_EQ(edge.kind, HTEdgeBody::combined);
    EXPECT_EQ(edge.combination, HTEdgeBody::kRadiation);
    EXPECT_NEAR(edge.radiation.Coefficient().PlainValue(), 0.9f, 1e-6f);
    EXPECT_EQ(edge.radiation.Temperature().PlainValue(), 290.0f);
}

TEST(LabelsHeatTest, AStoredRadiationProductIsWrittenBackAsItWas) {
    // Products whose quotient by sigma, multiplied again, is another float.
    int inexact = 0;
    // Walks through neighbouring floats until five products are found that a division and a
    // multiplication do not reproduce. The others are skipped because they would pass even if
    // Encode just multiplied the emissivity out. The continue still runs the nextafter step, so
    // the search moves on.
    for (float product = 0.3f * 5.6703e-8f; inexact < 5; product = std::nextafter(product, 1.0f)) {
        const float emissivity = static_cast<float>(product / 5.6703e-8f);
        if (emissivity * 5.6703e-8f == product) continue;
        ++inexact;
        SCOPED_TRACE(product);
        const LabelBody stored =
            Bytes{}.item(121, P().floats({290, 10})).item(130, P().floats({290, product})).v;
        HTEdgeBody edge;
        edge.Decode(stored);
        LabelBody again;
        edge.Encode(again);
        // For these products a recomputed value is a different float, so equality means that the
        // stored one was kept.
        EXPECT_EQ(again, stored);
        // Another value of the label changed: the emissivity's bytes stay.
        edge.convection.Coefficient().SetValue(12);
        edge.Encode(again);
        HTEdgeBody back;
        back.Decode(again);
        EXPECT_EQ(back.convection.Coefficient().PlainValue(), 12.0f);
        // The radiation item comes last with a payload of two floats, so the final 8 bytes are its
        // temperature and product.
        LabelBody tail(again.end() - 8, again.end());
        EXPECT_EQ(tail, LabelBody(stored.end() - 8, stored.end()));
        // A new emissivity is multiplied out.
        edge.radiation.Coefficient().SetValue(0.5f);
        edge.Encode(again);
        back.Decode(again);
        // If the old product were still written, this would read back as about 0.3.
        EXPECT_NEAR(back.radiation.Coefficient().PlainValue(), 0.5f, 1e-7f);
    }
}

TEST(LabelsHeatTest, LegacyCombinedItem) {
    struct Row {
        const char* name;
        float t, h, e;
        int combination;
    };
    const Row rows[] = {
        {"convection only", 300, 10, 0, HTEdgeBody::kConvection},
        {"radiation only", 300, 0, 0.8f, HTEdgeBody::kRadiation},
        {"both", 280, 5, 0.3f, HTEdgeBody::kConvection | HTEdgeBody::kRadiation},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HTEdgeBody edge;
        // Item 120 packs one temperature, a convection coefficient and an emissivity. A zero
        // coefficient or emissivity leaves that condition unselected, but the temperature goes to
        // both records either way.
        edge.Decode(Bytes{}.item(120, P().floats({row.t, row.h, row.e})).v);
        EXPECT_EQ(edge.kind, HTEdgeBody::combined);
        EXPECT_EQ(edge.combination, row.combination);
        EXPECT_EQ(edge.convection.Coefficient().PlainValue(), row.h);
        EXPECT_EQ(edge.convection.Temperature().PlainValue(), row.t);
        // This item holds the emissivity without the constant that item 130 multiplies in, so an
        // exact comparison works.
        EXPECT_EQ(edge.radiation.Coefficient().PlainValue(), row.e);
        EXPECT_EQ(edge.radiation.Temperature().PlainValue(), row.t);
    }
    // Written back in the current codes.
    HTEdgeBody edge;
    edge.Decode(Bytes{}.item(120, P().floats({300, 10, 0})).v);
    LabelBody body;
    edge.Encode(body);
    EXPECT_EQ(body, Bytes{}.item(121, P().floats({300, 10})).v);
}

TEST(LabelsHeatTest, Comparisons) {
    struct AreaRow {
        const char* name;
        std::function<void(HTAreaBody&)> change;
        bool differs;
    };
    // Each row edits a copy of Steel(). A curve's changed mark counts even when the curve has no
    // points, and zeroing the first conductivity makes the area empty, which differs from a filled
    // one.
    const AreaRow areaRows[] = {
        {"identical", [](HTAreaBody&) {}, false},
        {"conductivity", [](HTAreaBody& a) { a.conductivity2 = 1; }, true},
        {"specific heat", [](HTAreaBody& a) { a.specificHeat = 1; }, true},
        {"density", [](HTAreaBody& a) { a.density = 1; }, true},
        {"heat source", [](HTAreaBody& a) { a.heatSource.SetFormulaText("t"); }, true},
        {"conductivity curve mark", [](HTAreaBody& a) { a.conductivityCurve.SetChanged(true); },
         true},
        {"specific-heat curve mark", [](HTAreaBody& a) { a.specificHeatCurve.SetChanged(true); },
         true},
        {"nonlinear specific heat", [](HTAreaBody& a) { a.nonlinearSpecificHeat = 1; }, true},
        {"made empty", [](HTAreaBody& a) { a.conductivity1 = 0; }, true},
    };
    for (const AreaRow& row : areaRows) {
        SCOPED_TRACE(row.name);
        const HTAreaBody original = Steel();
        HTAreaBody changed = original;
        row.change(changed);
        EXPECT_EQ(changed.Differs(original), row.differs);
        // Asked from both sides, so a comparison that trusts one record's flags would be caught.
        EXPECT_EQ(original.Differs(changed), row.differs);
    }

    struct EdgeRow {
        const char* name;
        std::function<void(HTEdgeBody&)> change;
        bool differs;
    };
    const EdgeRow edgeRows[] = {
        {"identical", [](HTEdgeBody&) {}, false},
        {"combination", [](HTEdgeBody& e) { e.combination = HTEdgeBody::kHeatFlux; }, true},
        {"convection coefficient", [](HTEdgeBody& e) { e.convection.Coefficient().SetValue(11); },
         true},
        {"convection ambient",
         [](HTEdgeBody& e) { e.convection.Temperature().SetFormulaText("t"); }, true},
        {"unselected radiation", [](HTEdgeBody& e) { e.radiation.Coefficient().SetValue(0.7f); },
         false},
        {"unselected flux", [](HTEdgeBody& e) { e.heatFlux.SetValue(3); }, false},
        {"unselected temperature", [](HTEdgeBody& e) { e.temperature.SetValue(3); }, false},
        {"kind", [](HTEdgeBody& e) { e.kind = HTEdgeBody::floating; }, true},
    };
    for (const EdgeRow& row : edgeRows) {
        SCOPED_TRACE(row.name);
        HTEdgeBody original;
        original.kind = HTEdgeBody::combined;
        // With convection alone selected, edits to the radiation, flux and temperature records
        // must not count, while the selection and the kind do.
        original.combination = HTEdgeBody::kConvection;
        original.convection.Coefficient().SetValue(10);
        HTEdgeBody changed = original;
        row.change(changed);
        EXPECT_EQ(changed.Differs(original), row.differs);
    }
}

TEST(LabelsHeatTest, MalformedItemsAreRefused) {
    struct Row {
        const char* name;
        bool area;
        Bytes body;
    };
    // Item 120 needs three floats and gets two; the curve row announces one point and ends after
    // the view floats; mask 1 in item 122 asks for a curve in a sub-item, which is refused.
    const Row rows[] = {
        {"conductivities short", true, Bytes{}.item(0, P().f32(1))},
        {"density short", true, Bytes{}.item(0, P().floats({1, 1})).item(31, P().u16(0))},
        {"specific heat short", true, Bytes{}.item(0, P().floats({1, 1})).item(32, P())},
        {"legacy specific heat short", true, Bytes{}.item(30, P().u16(7))},
        {"specific-heat curve short", true,
         Bytes{}.item(32 | 0xC000, P().u16(1).floats({0, 0, 0, 0}))},
        {"heat source short", true, Bytes{}.item(21 | kFormula, P().raw({'t'}))},
        {"convection short", false, Bytes{}.item(121, P().f32(300))},
        {"convection formula unterminated", false, Bytes{}.item(122, P().u16(2).raw({'t'}))},
        {"convection sub-item curve", false, Bytes{}.item(122, P().u16(1).floats({1, 2}))},
        {"radiation mask short", false, Bytes{}.item(131, P().u8(0))},
        {"legacy combined short", false, Bytes{}.item(120, P().floats({300, 10}))},
        {"temperature short", false, Bytes{}.item(100, P().floats({300, 0}))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.area) {
            // Starting from a filled area makes a partial read visible. Some rows hold a good item
            // 0 with conductivities 1 and 1 before the broken item, and those must not reach the
            // area when Decode throws.
            HTAreaBody area = Steel();
            EXPECT_THROW(area.Decode(row.body.v), CArchiveException);
            EXPECT_FALSE(area.Differs(Steel()));
        } else {
            HTEdgeBody edge;
            EXPECT_THROW(edge.Decode(row.body.v), CArchiveException);
            EXPECT_EQ(edge.kind, HTEdgeBody::none);
            EXPECT_EQ(edge.combination, 0);
        }
    }
}

/*
 * Checks that items decoded from raw bytes yield the expected numbers, and that the same items
 * reached through an editable counterpart come out bit for bit the same. Small builders assemble a
 * little-endian record, First wraps it, an item reads it, and its accessors are compared with
 * values worked out by hand. Formula tests also depend on state outside the item:
 * EvalContext::Current() holds the bound time and point, which SetDefaults and ValueAt change, so
 * the order of calls inside a test matters. The second half runs each record down both reading
 * paths, and finally checks that a damaged curve is refused on both.
 */
#include "data/readonly_item.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "data/formula.h"
#include "platform/exceptions.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;

// Little-endian bytes of a float, for hand-built payloads.
void PutFloat(ByteVector& bytes, float value) {
    // The float is copied through memcpy in the host's byte order, so the payload is little-endian
    // only on a little-endian host.
    std::uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    // One byte at a time: g++ 12 at -O3 misreads a range insert here as
    // reading past the array.
    for (std::uint8_t byte : raw) bytes.push_back(byte);
}

// Low byte first, whatever the host: 0xC015 goes out as 15 C0.
void PutU16(ByteVector& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutText(ByteVector& bytes, const char* text) {
    // The + 1 takes in the terminating zero, which marks where the text ends when more data
    // follows, as the 9.0f does in LinearFormulaBody.
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
}

// One item: L, code word, payload.
ByteVector Item(std::uint16_t codeWord, const ByteVector& payload) {
    ByteVector item;
    // L counts the code word and the payload but not itself: a single float gives 4 + 2 = 6. The
    // cast would cut off a payload too long for 16 bits, and the ones built here stay far below
    // that.
    PutU16(item, static_cast<std::uint16_t>(payload.size() + 2));
    PutU16(item, codeWord);
    item.insert(item.end(), payload.begin(), payload.end());
    return item;
}

// Offset 0 is the L word, since these bodies hold exactly one item.
ItemRef First(const ByteVector& body) { return ItemRef::At(body, 0); }

// A two-point material curve payload: (0, 1) with slope 2 and a cubic
// segment y = 1 + 2u + 0.5u² - 0.25u³, then (4, y(4)) with slope 3.
ByteVector CurvePayload() {
    ByteVector payload;
    PutU16(payload, 2);
    // Four floats stand between the point count and the first point. These tests leave them at
    // zero.
    for (int i = 0; i < 4; ++i) PutFloat(payload, 0);
    // A point is five floats: x, y, slope, then the square and cubic coefficients of the segment
    // that starts there.
    for (float f : {0.0f, 1.0f, 2.0f, 0.5f, -0.25f}) PutFloat(payload, f);
    // y(4) = 1 + 8 + 8 - 16 = 1. The slope 3 belongs to this point alone; the cubic arrives with 2
    // + 4 - 12 = -6, so the two cannot be mistaken for each other.
    for (float f : {4.0f, 1.0f, 3.0f, 0.0f, 0.0f}) PutFloat(payload, f);
    return payload;
}

TEST(ReadonlyItemTest, ConstantIsScaled) {
    ByteVector payload;
    PutFloat(payload, 2.0f);
    const ByteVector body = Item(20, payload);
    // Built with code 0 and scale 0.5. The code comes from the body on reading, while the scale
    // stays: 2.0 · 0.5 = 1.0, which is exact in float and allows EXPECT_EQ.
    DataItemSingleRO<float> item(0, 0.5);
    item.ReadFromBody(First(body));
    EXPECT_EQ(item.Code(), 20);
    EXPECT_EQ(item.ValueAt(0, 0, 0, kNotGiven), 1.0f);
    EXPECT_EQ(item.CurrentValue(), 1.0f);
    EXPECT_FALSE(item.IsZero());
    EXPECT_TRUE(item.IsNonZeroIn(0));
}

TEST(ReadonlyItemTest, CurveValuesAreScaled) {
    // 0xC015 is 0xC000 for the curve plus code 21 (0x15).
    const ByteVector body = Item(0xC015, CurvePayload());
    DataItemSingleRO<float> item(0, 2.0);
    item.ReadFromBody(First(body));
    // ASSERT rather than EXPECT, because the values below mean nothing without both points.
    ASSERT_EQ(item.Curve().Count(), 2);
    // Not given: the first point's value, scaled.
    EXPECT_EQ(item.ValueAt(kNotGiven, kNotGiven, kNotGiven, kNotGiven), 2.0f);
    EXPECT_EQ(item.CurrentValue(), 2.0f);
    // At u = 2: 1 + 4 + 2 - 2 = 5, scaled 10.
    EXPECT_FLOAT_EQ(item.ValueAt(kNotGiven, kNotGiven, kNotGiven, 2.0), 10.0f);
    // Below the first point: the straight line 1 + 2 (x - 0), x = -1: -1.
    EXPECT_FLOAT_EQ(item.ValueAt(kNotGiven, kNotGiven, kNotGiven, -1.0), -2.0f);

    // Code 21 is not a material code: the slope is clamped to at most 0;
    // the curve's slope at u = 2 is 2 + 2 - 3 = 1 > 0.
    double value = -7, slope = -7;
    // The scale of 2 does not enter here: the value is the curve's own 5, where ValueAt gave 10
    // for the same argument. Both outputs start at -7, so a result left unwritten would show.
    item.CurveValueAndSlope(value, slope, 2.0, false);
    EXPECT_DOUBLE_EQ(value, 5.0);
    EXPECT_EQ(slope, 0.0);
}

TEST(ReadonlyItemTest, MaterialCurveSlopes) {
    // The same curve under code 0 keeps its positive slope: 2 + 2 · 0.5 · 2 - 3 · 0.25 · 4 = 1.
    // Under code 21 the test above gets 0.
    ByteVector body = Item(0xC000, CurvePayload());
    DataItemSingleRO<float> item;
    item.ReadFromBody(First(body));
    double value = 0, slope = 0;
    item.CurveValueAndSlope(value, slope, 2.0, false);
    EXPECT_DOUBLE_EQ(value, 5.0);
    EXPECT_DOUBLE_EQ(slope, 1.0);
}

TEST(ReadonlyItemTest, CurveValueAndSlopeNeedsTheCurveBit) {
    ByteVector payload;
    PutFloat(payload, 3.0f);
    const ByteVector body = Item(0, payload);
    DataItemSingleRO<float> item;
    item.ReadFromBody(First(body));
    // Code word 0 has no curve bit, so the call must leave both outputs alone. 11 and 12 differ
    // from each other and from the stored 3, which exposes any write.
    double value = 11, slope = 12;
    item.CurveValueAndSlope(value, slope, 1.0, true);
    EXPECT_EQ(value, 11);
    EXPECT_EQ(slope, 12);
}

TEST(ReadonlyItemTest, FormulaAtATimeAndPointThenBackToTheDefaults) {
    ByteVector payload;
    PutText(payload, "t+x*y");
    // 0x2015 is the formula bit 0x2000 plus code 21. The payload is then zero-terminated text
    // instead of a float.
    const ByteVector body = Item(0x2015, payload);
    DataItemSingleRO<float> item(0, 1.0);
    item.ReadFromBody(First(body));
    // The order is time, x, y, as in the first three arguments of ValueAt.
    item.SetDefaults(10, 1, 1);
    // 1 + 2 · 3 = 7. The bindings made for this call must not outlast it, which the next two
    // checks confirm.
    EXPECT_EQ(item.ValueAt(1, 2, 3, kNotGiven), 7.0f);
    // Left bound to the defaults: 10 + 1·1.
    EXPECT_EQ(item.CurrentValue(), 11.0f);
    EXPECT_DOUBLE_EQ(EvalContext::Current().Get(FormulaValue::x), 1.0);
}

TEST(ReadonlyItemTest, FormulaWithoutTimeUsesTheDefaultTime) {
    DataItemSingleRO<float> item;
    // A formula can be set without reading a body, which keeps the tests that are not about
    // decoding short.
    item.SetFormula("2*t+1");
    item.SetDefaults(4, kNotGiven, kNotGiven);
    // Not the not-given marker (which would give about -6.8e38).
    EXPECT_EQ(item.ValueAt(kNotGiven, kNotGiven, kNotGiven, kNotGiven), 9.0f);
    // An explicit time wins over the default for this call only: 2 · 1 + 1 = 3, and CurrentValue
    // then uses time 4 again and gives 9.
    EXPECT_EQ(item.ValueAt(1, kNotGiven, kNotGiven, kNotGiven), 3.0f);
    EXPECT_EQ(item.CurrentValue(), 9.0f);
}

TEST(ReadonlyItemTest, NoPointGivenLeavesThePointBound) {
    DataItemSingleRO<float> item;
    item.SetFormula("x+r");
    EvalContext& context = EvalContext::Current();
    // The point is bound in the context, not through the item's defaults. Setting (3, 4) also sets
    // r to 5, so x + r = 8.
    context.SetPoint(3, 4);
    // Only the time is given. The point must be neither reset nor overwritten with the not-given
    // marker, or x and r would be wrong here and in the checks that follow.
    EXPECT_EQ(item.ValueAt(0, kNotGiven, kNotGiven, kNotGiven), 8.0f);
    EXPECT_DOUBLE_EQ(context.Get(FormulaValue::x), 3.0);
    EXPECT_DOUBLE_EQ(context.Get(FormulaValue::y), 4.0);
    EXPECT_DOUBLE_EQ(context.Get(FormulaValue::r), 5.0);
}

TEST(ReadonlyItemTest, EvaluationErrorPropagatesAndDefaultsAreRestored) {
    DataItemSingleRO<float> item;
    item.SetFormula("1/x");
    item.SetDefaults(2, 4, 0);
    // Binds x = 0, so 1/x fails during evaluation. The context is looked at before CurrentValue is
    // called, so the checks see what the throw itself left behind.
    EXPECT_THROW(item.ValueAt(0, 0, 1, kNotGiven), CCalcException);
    EXPECT_DOUBLE_EQ(EvalContext::Current().Get(FormulaValue::x), 4.0);
    EXPECT_DOUBLE_EQ(EvalContext::Current().Get(FormulaValue::t), 2.0);
    // The item stays usable after the failure: 1/4 at the default x.
    EXPECT_EQ(item.CurrentValue(), 0.25f);
}

TEST(ReadonlyItemTest, UnparsableFormulaLeavesReadFromBody) {
    ByteVector payload;
    // The parser refuses a minus sign straight after an operator. The error surfaces while the
    // item is being read, not at the first evaluation.
    PutText(payload, "2*-x");
    const ByteVector body = Item(0x2015, payload);
    DataItemSingleRO<float> item;
    EXPECT_THROW(item.ReadFromBody(First(body)), CParseException);
}

// A record and what a linear item should give for it: the coefficients after reading, then the
// value under each setting of the last argument of LinearValueAt.
struct ReadonlyLinearRow {
    const char* name;
    ByteVector body;
    bool formula;
    float a0, ax, ay;
    double plane;  // at t = 0, (x, y) = (2, 3)
    double axisymmetric;
};

ByteVector LinearNumberBody() {
    ByteVector payload;
    // Without a formula the payload is a0, ax, ay in that order.
    for (float f : {4.0f, 1.0f, 0.5f}) PutFloat(payload, f);
    return Item(100, payload);
}

ByteVector LinearFormulaBody() {
    ByteVector payload;
    // 0x2065 is the formula bit plus code 101. The text replaces a0, and the coefficients are
    // expected to be zero afterwards, not 9.
    PutText(payload, "x-y");
    PutFloat(payload, 9.0f);  // not coefficients: never read
    return Item(0x2065, payload);
}

TEST(ReadonlyItemTest, LinearItemTable) {
    const ReadonlyLinearRow rows[] = {
        // plane: 4 + 2 + 1.5; axisymmetric: 4 + 3 (2 + 0.5 · 3 / 2).
        {"number_with_coefficients", LinearNumberBody(), false, 4, 1, 0.5f, 7.5, 4 + 3 * 2.75},
        {"formula_reads_no_coefficients", LinearFormulaBody(), true, 0, 0, 0, -1, -1},
    };
    for (const ReadonlyLinearRow& row : rows) {
        SCOPED_TRACE(row.name);
        DataItemLinearRO item;
        item.ReadFromBody(First(row.body));
        EXPECT_EQ(item.HasFormula(), row.formula);
        EXPECT_EQ(item.a0, row.a0);
        EXPECT_EQ(item.ax, row.ax);
        EXPECT_EQ(item.ay, row.ay);
        // The formula row gives 2 - 3 = -1 both times: the axisymmetric weighting applies to the
        // coefficients and leaves a formula's value as it is.
        EXPECT_DOUBLE_EQ(item.LinearValueAt(0, 2, 3, false), row.plane);
        EXPECT_DOUBLE_EQ(item.LinearValueAt(0, 2, 3, true), row.axisymmetric);
        EXPECT_FALSE(item.IsZeroIn(0));
    }
}

TEST(ReadonlyItemTest, RadiationEmissivityComesBackPlain) {
    ByteVector payload;
    PutFloat(payload, 300.0f);
    // Code 130 stores the emissivity already multiplied by the constant that is also the item's
    // scale. PlainValue gives 0.9 back, while ValueAt gives the product. The checks allow for
    // rounding because the factor is taken out and put in again.
    PutFloat(payload, 0.9f * 5.6703e-8f);
    const ByteVector body = Item(130, payload);
    DataEdgeRadRO radiation(0, 5.6703e-8);
    radiation.ReadFromBody(First(body));
    EXPECT_FLOAT_EQ(radiation.coefficient.PlainValue(), 0.9f);
    EXPECT_FLOAT_EQ(radiation.coefficient.ValueAt(0, 0, 0, kNotGiven), 0.9f * 5.6703e-8f);
    EXPECT_EQ(radiation.temperature.ValueAt(0, 0, 0, kNotGiven), 300.0f);
}

TEST(ReadonlyItemTest, ConvectionWithMaskReadsAFormulaCoefficient) {
    ByteVector payload;
    // Code 122 puts a mask word ahead of the sub-items to say which are formulas. Bit 3 marks the
    // second one, so a float is followed by text.
    PutU16(payload, 0x0008);  // formula in the coefficient
    PutFloat(payload, 290.0f);
    PutText(payload, "5+t");
    const ByteVector body = Item(122, payload);
    DataEdgeThirdRO convection(0);
    convection.ReadFromBody(First(body));
    convection.SetDefaults(2, kNotGiven, kNotGiven);
    // The time is not given, so the default 2 set on the whole item must have reached the
    // sub-item: 5 + 2 = 7.
    EXPECT_EQ(convection.coefficient.ValueAt(kNotGiven, 0, 0, kNotGiven), 7.0f);
    EXPECT_EQ(convection.temperature.CurrentValue(), 290.0f);
}

TEST(ReadonlyItemTest, CopyIsIndependentOfItsSource) {
    auto curveSource = std::make_unique<DataItemSingleRO<float>>(0, 1.0);
    const ByteVector curveBody = Item(0xC015, CurvePayload());
    curveSource->ReadFromBody(First(curveBody));
    DataItemSingleRO<float> curveCopy(*curveSource);
    // The source is destroyed before the copy is used, so a curve merely shared with it could not
    // pass unnoticed under a memory checker.
    curveSource.reset();
    ASSERT_EQ(curveCopy.Curve().Count(), 2);
    EXPECT_FLOAT_EQ(curveCopy.ValueAt(kNotGiven, kNotGiven, kNotGiven, 2.0), 5.0f);

    auto formulaSource = std::make_unique<DataItemSingleRO<float>>(0, 3.0);
    formulaSource->SetFormula("x+1");
    DataItemSingleRO<float> formulaCopy;
    // Assignment takes the scale along with the formula: (2 + 1) · 3 = 9 below.
    formulaCopy = *formulaSource;
    // Each item needs its own formula object. The copy must also arrive already parsed, as it is
    // evaluated without being read or set again.
    EXPECT_NE(formulaCopy.GetFormula(), formulaSource->GetFormula());
    ASSERT_NE(formulaCopy.GetFormula(), nullptr);
    EXPECT_TRUE(formulaCopy.GetFormula()->IsParsed());
    formulaSource.reset();
    EXPECT_EQ(formulaCopy.ValueAt(0, 2, 0, kNotGiven), 9.0f);
    EXPECT_EQ(formulaCopy.Scale(), 3.0);

    // Composite items copy their sub-items.
    DataLinearTrigRO trig;
    trig.amplitude.SetFormula("y");
    DataLinearTrigRO trigCopy(trig);
    EXPECT_NE(trigCopy.amplitude.GetFormula(), trig.amplitude.GetFormula());
    EXPECT_EQ(trigCopy.amplitude.ValueAt(0, 1, 6, kNotGiven), 6.0f);
}

TEST(ReadonlyItemTest, VectorLinearWithFormulaComponentIsNotEvaluatedWhileRead) {
    ByteVector payload;
    // In this mask bit 1 stands for component 0; bit 3 stands for the second sub-item in the
    // convection and multi-item tests.
    PutU16(payload, 0x0002);  // component 0 is a formula
    PutText(payload, "1/x");  // would divide by zero at the default point
    PutFloat(payload, 2.0f);
    // Grouped by coefficient, not by component: ax of 0, ax of 1, ay of 0, ay of 1. Unlike a
    // single linear item, a formula component still has its coefficients in the record.
    for (float f : {0.5f, 0.25f, 1.5f, 1.25f}) PutFloat(payload, f);
    const ByteVector body = Item(71, payload);
    DataVectorLinearRO force(0);
    // Reading must parse the formula but not evaluate it, since 1/x has no value until a point is
    // bound.
    ASSERT_NO_THROW(force.ReadFromBody(First(body)));
    EXPECT_TRUE(force.component[0].HasFormula());
    EXPECT_EQ(force.component[0].ValueAt(0, 4, 0, kNotGiven), 0.25f);
    EXPECT_EQ(force.component[1].a0, 2.0f);
    EXPECT_EQ(force.component[0].ax, 0.5f);
    EXPECT_EQ(force.component[1].ax, 0.25f);
    EXPECT_EQ(force.component[0].ay, 1.5f);
    EXPECT_EQ(force.component[1].ay, 1.25f);
    EXPECT_TRUE(force.IsNonZeroIn(0));
}

TEST(ReadonlyItemTest, StrainAndMultiItems) {
    ByteVector strain;
    // Three alpha values come first, then one number for each of the two sub-items, with no mask
    // word under code 60.
    for (float f : {1e-5f, 2e-5f, 0.0f}) PutFloat(strain, f);
    PutFloat(strain, 50.0f);
    PutFloat(strain, 0.0f);
    const ByteVector strainBody = Item(60, strain);
    DataStrainRO item;
    item.ReadFromBody(First(strainBody));
    EXPECT_EQ(item.alpha[1], 2e-5f);
    EXPECT_EQ(item.sub[0].CurrentValue(), 50.0f);
    EXPECT_TRUE(item.IsNonZeroIn(0));

    ByteVector multi;
    PutU16(multi, 0x0008);  // formula in sub-item 1
    PutFloat(multi, 1.0f);
    PutText(multi, "x*2");
    // 0x1000 is the mark bit, joined to code 162. The mask word then makes sub-item 0 a number and
    // sub-item 1 text.
    const ByteVector multiBody = Item(0x1000 | 162, multi);
    DataItemMultiRO<2> support(0, 0);
    support.ReadFromBody(First(multiBody));
    EXPECT_TRUE(support.GetMark());                        // 162 keeps the polar mark
    EXPECT_EQ(support.ValueAt(0, 5, 0, kNotGiven), 0.0f);  // main item scale 0
    EXPECT_EQ(support.sub[0].CurrentValue(), 1.0f);
    EXPECT_EQ(support.sub[1].ValueAt(0, 5, 0, kNotGiven), 10.0f);
}

TEST(ReadonlyItemTest, SourceItems) {
    ByteVector payload;
    // The source kind goes ahead of the value. The readers here are called with true and take this
    // word as the kind, not as part of the number.
    PutU16(payload, 0x0005);
    PutFloat(payload, 3.0f);
    const ByteVector body = Item(65, payload);
    DataAreaSourceRO a;
    a.ReadSourceFromBody(First(body), true);
    EXPECT_EQ(a.SourceKind(), 5);
    EXPECT_EQ(a.CurrentValue(), 3.0f);
    DataAreaSourceRO b;
    b.ReadSourceFromBody(First(body), true);
    EXPECT_TRUE(a.SourceEquals(b));
    // Same text on purpose: the items matched a moment ago, and equal text in two separate
    // formulas is not enough to keep them equal.
    a.SetFormula("3");
    b.SetFormula("3");
    EXPECT_FALSE(a.SourceEquals(b));  // two formula objects never compare equal

    ByteVector trig;
    // Two words precede the values, first the kind and then the formula mask. Swapping them would
    // read kind 8 and a formula amplitude flag from the wrong word.
    PutU16(trig, 0x0001);  // kind: total current
    PutU16(trig, 0x0008);  // formula in the phase
    PutFloat(trig, 10.0f);
    PutText(trig, "t*90");
    const ByteVector trigBody = Item(66, trig);
    DataAreaSourceTrigRO source;
    source.ReadSourceFromBody(First(trigBody), true);
    EXPECT_EQ(source.SourceKind(), 1);
    EXPECT_EQ(source.amplitude.CurrentValue(), 10.0f);
    // Only the phase is a formula: 0.5 · 90 = 45. No point is needed because the text uses t
    // alone.
    EXPECT_EQ(source.phase.ValueAt(0.5, kNotGiven, kNotGiven, kNotGiven), 45.0f);
}

TEST(ReadonlyItemTest, LinearTrigReadsAmplitudeCoefficientsAndPhase) {
    ByteVector payload;
    // The amplitude's a0, ax and ay come first and the phase last, so a reader that skipped the
    // coefficients would take 0.5 for the phase.
    for (float f : {2.0f, 0.5f, -0.5f, 30.0f}) PutFloat(payload, f);
    const ByteVector body = Item(100, payload);
    DataLinearTrigRO item;
    item.ReadFromBody(First(body));
    // The body says 100, yet the code stays 101. A single item, by contrast, takes its code from
    // the body, as ConstantIsScaled shows.
    EXPECT_EQ(item.Code(), 101);  // the constructed full code
    EXPECT_EQ(item.amplitude.a0, 2.0f);
    EXPECT_EQ(item.amplitude.ax, 0.5f);
    EXPECT_EQ(item.amplitude.ay, -0.5f);
    EXPECT_EQ(item.phase.CurrentValue(), 30.0f);
}

// A value taken out of the decoded record (the editable item read from the
// body) is the value ReadFromBody takes from the body itself, to the bit:
// codes and flags, numbers, formulas, curves, stored linear coefficients,
// source kinds, pair sub-items and the plainly stored radiation product
// under either scale the readers use. A damaged curve is refused both ways.
void ExpectSameItem(const DataItemSingleRO<float>& editable, const DataItemSingleRO<float>& body) {
    EXPECT_EQ(editable.CodeWord(), body.CodeWord());
    // Comparing bit patterns tells 0 from -0 and lets equal NaNs match, neither of which a float
    // comparison does.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(editable.PlainValue()),
              std::bit_cast<std::uint32_t>(body.PlainValue()));
    // Guards the dereference below. A failed ASSERT leaves only this helper, so the caller goes on
    // with its own checks.
    ASSERT_EQ(editable.GetFormula() != nullptr, body.GetFormula() != nullptr);
    if (body.GetFormula() != nullptr)
        EXPECT_EQ(editable.GetFormula()->GetText(), body.GetFormula()->GetText());
    // The counts must agree before the loop indexes both point arrays with the same i.
    ASSERT_EQ(editable.Curve().Count(), body.Curve().Count());
    for (int i = 0; i < body.Curve().Count(); ++i) {
        const CurvePoint& a = editable.Curve().Points()[static_cast<std::size_t>(i)];
        const CurvePoint& b = body.Curve().Points()[static_cast<std::size_t>(i)];
        // Compares the whole point, so every field has to match exactly, the cubic coefficients
        // included.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "curve point " << i;
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(editable.CurrentValue()),
              std::bit_cast<std::uint32_t>(body.CurrentValue()));
}

// Picks the pair of item types, and with it the reading calls, in ExpectSameFromEditable.
enum class EditableKind { Single, Linear, Source, Convection, Radiation };

// The scale comes last and has a default so that rows can omit it. Only the radiation case uses
// it.
struct FromEditableRow {
    const char* name;
    EditableKind kind;
    ByteVector body;
    double scale = RadiationSigma;  // the radiation reader's emissivity scale
};

// A convection or radiation item both ways: code word and both sub-items.
template <typename Editable, typename ReadOnly>
void ExpectSamePair(const ItemRef& item, ReadOnly fromBody, ReadOnly fromEditable) {
    // Editable appears in no parameter, so callers must name it, while ReadOnly is deduced. The
    // two read-only items arrive by value, built alike and not yet read, so any difference comes
    // from the path taken.
    Editable editable;
    editable.ReadFromBody(item);
    fromBody.ReadFromBody(item);
    fromEditable.ReadFromEditable(editable);
    EXPECT_EQ(fromEditable.CodeWord(), fromBody.CodeWord());
    ExpectSameItem(fromEditable.temperature, fromBody.temperature);
    ExpectSameItem(fromEditable.coefficient, fromBody.coefficient);
}

void ExpectSameFromEditable(const FromEditableRow& row) {
    const ItemRef item = First(row.body);
    switch (row.kind) {
        case EditableKind::Single: {
            // The editable item takes two codes, 21 and 20; the read-only ones take a single code
            // and a scale. The scale of 1 keeps the compared values as stored.
            DataItemSingleRW<float> editable(21, 20);
            editable.ReadFromBody(item);
            DataItemSingleRO<float> fromBody(20, 1.0), fromEditable(20, 1.0);
            fromBody.ReadFromBody(item);
            fromEditable.ReadFromEditable(editable);
            ExpectSameItem(fromEditable, fromBody);
            return;
        }
        case EditableKind::Linear: {
            DataItemLinearRW editable(101, 100);
            editable.ReadFromBody(item);
            DataItemLinearRO fromBody(100, 1.0), fromEditable(100, 1.0);
            fromBody.ReadFromBody(item);
            fromEditable.ReadFromEditable(editable);
            ExpectSameItem(fromEditable, fromBody);
            // Only the first element names std::pair. The element type is deduced from it, and the
            // braced ones after it convert to that type.
            for (auto [a, b] : {std::pair{fromEditable.a0, fromBody.a0},
                                {fromEditable.ax, fromBody.ax},
                                {fromEditable.ay, fromBody.ay}})
                EXPECT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b));
            // The axisymmetric form uses all three coefficients, so exact equality here covers the
            // combined result as well as the parts.
            EXPECT_EQ(fromEditable.LinearValueAt(0, 2, 3, true),
                      fromBody.LinearValueAt(0, 2, 3, true));
            return;
        }
        case EditableKind::Source: {
            DataAreaSourceRW editable(66, 65);
            // The kind word is consumed while the editable item is read. ReadFromEditable then has
            // to pass it on, which the SourceKind check confirms.
            editable.ReadSourceFromBody(item, true);
            DataAreaSourceRO fromBody(65, 1.0), fromEditable(65, 1.0);
            fromBody.ReadSourceFromBody(item, true);
            fromEditable.ReadFromEditable(editable);
            ExpectSameItem(fromEditable, fromBody);
            EXPECT_EQ(fromEditable.SourceKind(), fromBody.SourceKind());
            return;
        }
        case EditableKind::Convection:
            ExpectSamePair<DataEdgeThirdRW>(item, DataEdgeThirdRO(122), DataEdgeThirdRO(122));
            return;
        case EditableKind::Radiation:
            // Both items get the row's scale, since the stored product can only be split into
            // emissivity and constant with it.
            ExpectSamePair<DataEdgeRadRW>(item, DataEdgeRadRO(131, row.scale),
                                          DataEdgeRadRO(131, row.scale));
            return;
    }
}

ByteVector FloatPayload(std::initializer_list<float> values) {
    ByteVector payload;
    for (float v : values) PutFloat(payload, v);
    return payload;
}

ByteVector TextPayload(const char* text) {
    ByteVector payload;
    PutText(payload, text);
    return payload;
}

// The head is a by-value copy, so the caller's vector is unchanged. Nested calls build up word,
// number and text in record order.
ByteVector Joined(ByteVector head, const ByteVector& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Serves both as a source's kind and as a sub-item mask; the item's code decides which.
ByteVector WordPayload(std::uint16_t value) {
    ByteVector payload;
    PutU16(payload, value);
    return payload;
}

TEST(ReadonlyItemTest, ValueFromTheDecodedRecordIsTheValueFromTheBody) {
    constexpr std::uint16_t kCurveBits = ItemFlags::kCurve;
    // Some rows hold a flag that the payload does not follow: code 20 with the formula bit still
    // carries a plain float, and code 20 with kCurvePresent carries a number and no points. The
    // radiation rows of code 130 store a product, such as 0.17 · 5.6703e-8, where a rounding
    // difference between the two paths would show in the last bits. The row of code 131 has a mask
    // word and stores 0.9 itself.
    const FromEditableRow rows[] = {
        {"plain number", EditableKind::Single, Item(20, FloatPayload({2.5f}))},
        {"formula of x and t", EditableKind::Single,
         Item(21 | ItemFlags::kFormula, TextPayload("2*x+t"))},
        {"curve", EditableKind::Single, Item(21 | kCurveBits, CurvePayload())},
        {"number that keeps a curve", EditableKind::Single,
         Item(20 | ItemFlags::kCurvePresent, FloatPayload({3.0f}))},
        {"formula bit of a plain code carries nothing", EditableKind::Single,
         Item(20 | ItemFlags::kFormula, FloatPayload({4.0f}))},
        {"linear number, coefficients beyond six digits", EditableKind::Linear,
         Item(100, FloatPayload({1.5f, 1234.5678f, -1.2345678e-4f}))},
        {"linear number without coefficients", EditableKind::Linear,
         Item(100, FloatPayload({4.0f, 0.0f, 0.0f}))},
        {"linear formula", EditableKind::Linear,
         Item(101 | ItemFlags::kFormula, TextPayload("x+y"))},
        {"source with its kind word", EditableKind::Source,
         Item(65, Joined(WordPayload(5), FloatPayload({7.0f})))},
        {"source formula", EditableKind::Source,
         Item(66 | ItemFlags::kFormula, Joined(WordPayload(1), TextPayload("10*t")))},
        {"plain convection", EditableKind::Convection, Item(121, FloatPayload({20.0f, 5.0f}))},
        {"convection with a formula coefficient", EditableKind::Convection,
         Item(122,
              Joined(Joined(WordPayload(0x0008), FloatPayload({290.0f})), TextPayload("5+t")))},
        {"plain radiation, solver scale", EditableKind::Radiation,
         Item(130, FloatPayload({300.0f, 0.09f * 5.6703e-8f}))},
        {"plain radiation, post-processor scale", EditableKind::Radiation,
         Item(130, FloatPayload({300.0f, 0.17f * 5.6703e-8f})), 5.6703e-8},
        {"radiation with a sub-item mask", EditableKind::Radiation,
         Item(131, Joined(WordPayload(0), FloatPayload({300.0f, 0.9f})))},
    };
    for (const FromEditableRow& row : rows) {
        // Puts the row's name into each failure message, since the shared helpers report only
        // their own position.
        SCOPED_TRACE(row.name);
        ExpectSameFromEditable(row);
    }

    // Curves the body's reader refuses: one point, and a third point that
    // does not follow the second (the editable curve keeps the two before
    // it, and the computing one still refuses it).
    const auto curve = [](std::initializer_list<float> xs) {
        ByteVector payload;
        // The count always matches the points written, so a refusal is due to the points
        // themselves and not to a short record.
        PutU16(payload, static_cast<std::uint16_t>(xs.size()));
        for (int i = 0; i < 4; ++i) PutFloat(payload, 0);
        for (float x : xs)
            for (float f : {x, 1.0f, 2.0f, 0.0f, 0.0f}) PutFloat(payload, f);
        return payload;
    };
    // A single point forms no segment. In the second list x goes 0, 2, 1, so the third point lies
    // before the second.
    for (const ByteVector& payload : {curve({0.0f}), curve({0.0f, 2.0f, 1.0f})}) {
        const ByteVector body = Item(21 | kCurveBits, payload);
        DataItemSingleRW<float> editable(21, 20);
        // This read stands outside EXPECT_THROW: the editable item must accept the damaged curve
        // without an exception, and the refusal has to come from ReadFromEditable.
        editable.ReadFromBody(First(body));
        DataItemSingleRO<float> fromBody(20, 1.0), fromEditable(20, 1.0);
        EXPECT_THROW(fromBody.ReadFromBody(First(body)), CArchiveException);
        EXPECT_THROW(fromEditable.ReadFromEditable(editable, "area label \"Iron\""),
                     CArchiveException);
    }
}

}  // namespace

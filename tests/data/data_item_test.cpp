/*
 * Checks data items, which hold a value as a plain number, a formula text or a curve, and pins
 * down the bytes they exchange with a label body. A typical test fills an item, writes it to a
 * body, compares the bytes with a hand-written vector and reads them back into a fresh item
 * through OnlyItem, so a format change fails even when writer and reader still agree. Flag bits
 * above the code in the code word say which form is in use, and several tests follow them through
 * a change of form. The rest covers copying, comparison and exchange through VARIANTs, where
 * strings and object references must be released.
 */
#include "data/data_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/formula.h"
#include "platform/exceptions.h"
#include "tests/platform/com_test_objects.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;

// Returns the single item of a body and reports a failure if there is none or a second one. The
// checks are EXPECT because gtest's fatal assertions work only in functions returning void, so a
// test goes on after a failure here.
ItemRef OnlyItem(const LabelBody& body) {
    BodyWalker walker(body);
    ItemRef item;
    EXPECT_TRUE(walker.Next(item));
    ItemRef none;
    EXPECT_FALSE(walker.Next(none));
    return item;
}

TEST(DataItemTest, FullCodesAreExactlyTheListedOnes) {
    const int full[] = {21, 41, 61, 66, 71, 101, 111, 122, 131, 162, 171, 201, 211, 232};
    int counted = 0;
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const bool expected = std::find(std::begin(full), std::end(full), code) != std::end(full);
        EXPECT_EQ(DataItemSingle<float>::IsSetCode(code), expected);
        counted += expected;
    }
    // Guards the list itself: a duplicate entry or one above 255 would leave the count below 14,
    // though the loop would pass.
    EXPECT_EQ(counted, 14);
}

// The low byte of `stored` is the code and the high byte holds flags, so 0x2F64 is code 100 with
// 0x2F above it. `after` is the whole word the item must then hold.
struct SetCodeRow {
    const char* name;
    int constructed;
    std::uint16_t stored;
    bool isSet;
    std::uint16_t after;
};

// A stored code that is not a full one gives way to the constructed code and loses its formula bit
// 0x2000, while the curve bits 0xC000 survive: 0xC014 is 20 plus both bits and becomes 0xC015. A
// full code is taken over with its formula bit. Bit 0x1000 stays for 232 (0xE8) and 171 (0xAB) but
// is dropped for 101, so 0x1065 ends as 0x0065.
const SetCodeRow kSetCodeRows[] = {
    {"plain_code_back_to_full", 101, 100, false, 101},
    {"plain_clears_formula_and_unused_bits", 101, 0x2F64, false, 101},
    {"plain_keeps_curve_bits", 21, 0xC014, false, 0xC015},
    {"full_keeps_formula", 101, 0x2065, true, 0x2065},
    {"mark_kept_for_232", 232, 0x10E8, true, 0x10E8},
    {"mark_cleared_for_101", 101, 0x1065, true, 0x0065},
    {"mark_kept_for_plain_stored_171", 0, 0x10AB, true, 0x10AB},
    {"constructed_zero_keeps_stored_code", 0, 0x2015, true, 0x2015},
};

TEST(DataItemTest, SetCodeTable) {
    for (const SetCodeRow& row : kSetCodeRows) {
        SCOPED_TRACE(row.name);
        DataItemSingleRW<float> item(row.constructed, 0);
        EXPECT_EQ(item.SetCode(row.stored, true), row.isSet);
        EXPECT_EQ(item.CodeWord(), row.after);
    }
}

TEST(DataItemTest, LinearNumberRoundTripIsByteExact) {
    // An edge potential (101/100) of 5: code 100, 5.0f and two zero
    // coefficients.
    DataItemLinearRW potential(101, 100);
    potential.SetValue(5.0f);
    LabelBody body;
    potential.WriteToBody(body);
    // The length word 0x000E counts what follows it: 2 bytes of code and three 4-byte floats.
    // Words are little-endian, so 0x64 0x00 is 100 and 00 00 A0 40 is 5.0f.
    const ByteVector expected = {0x0E, 0x00, 0x64, 0x00, 0x00, 0x00, 0xA0, 0x40,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(body, expected);

    DataItemLinearRW read(101, 100);
    read.ReadFromBody(OnlyItem(body));
    // The body holds 100 for a number, yet the item reads back as 101: CodeWord keeps the full
    // code and the plain one belongs to the stored form.
    EXPECT_EQ(read.CodeWord(), 101);
    EXPECT_FALSE(read.HasFormula());
    EXPECT_EQ(read.PlainValue(), 5.0f);
    EXPECT_TRUE(read.Equals(potential));
}

TEST(DataItemTest, LinearFormulaRoundTripIsByteExact) {
    DataItemLinearRW potential(101, 100);
    potential.SetFormulaText("2*x");
    LabelBody body;
    potential.WriteToBody(body);
    // A formula goes under the full code 101 (0x65) with flag 0x20 in the high byte, and the text
    // takes the place of the three floats. Length 6 is the code word plus the text with its
    // terminating zero.
    const ByteVector expected = {0x06, 0x00, 0x65, 0x20, '2', '*', 'x', 0x00};
    EXPECT_EQ(body, expected);

    DataItemLinearRW read(101, 100);
    read.ReadFromBody(OnlyItem(body));
    EXPECT_TRUE(read.HasFormula());
    EXPECT_EQ(read.FormulaText(), "2*x");
    EXPECT_EQ(read.ValueAt(0, 3, 0, kNotGiven), 6.0f);
}

TEST(DataItemTest, LinearCoefficientsOnFileBecomeAFormula) {
    // Code 100 with 4, 1, 0.5: the value 4 + x + 0.5 y.
    const ByteVector body = {0x0E, 0x00, 0x64, 0x00, 0x00, 0x00, 0x80, 0x40,
                             0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F};
    DataItemLinearRW item(101, 100);
    item.ReadFromBody(OnlyItem(body));
    EXPECT_TRUE(item.HasFormula());
    EXPECT_EQ(item.FormulaText(), "4+1*x+0.5*y");
    EXPECT_EQ(item.ValueAt(0, 2, 2, kNotGiven), 4.0f + 2.0f + 1.0f);
    // The coefficients must still be available as numbers after they have been turned into a
    // formula text.
    float a0, ax, ay;
    item.GetLinear(a0, ax, ay);
    EXPECT_FLOAT_EQ(a0, 4);
    EXPECT_FLOAT_EQ(ax, 1);
    EXPECT_FLOAT_EQ(ay, 0.5f);
}

struct LinearRow {
    const char* name;
    float a0, ax, ay;
    bool formula;
    const char* text;
};

// Zero terms are left out of the text and a negative coefficient brings its own sign, so 0, 1, -2
// gives 1*x-2*y. With both coefficients zero the item stays a plain number and has no text.
const LinearRow kLinearRows[] = {
    {"no_coefficients_stays_plain", 3, 0, 0, false, ""},
    {"zero_constant_contributes_nothing", 0, 1, -2, true, "1*x-2*y"},
    {"all_terms", 1.5f, 2, 3, true, "1.5+2*x+3*y"},
    {"negative_constant", -1, 0, 0.25f, true, "-1+0.25*y"},
};

TEST(DataItemTest, SetLinearTable) {
    for (const LinearRow& row : kLinearRows) {
        SCOPED_TRACE(row.name);
        DataItemLinearRW item(101, 100);
        // At the point (2, -3) checked below, the row 0, 1, -2 must give 0 + 2 + 6 = 8, whichever
        // form the item chose.
        item.SetLinear(row.a0, row.ax, row.ay);
        EXPECT_EQ(item.HasFormula(), row.formula);
        EXPECT_EQ(item.FormulaText(), row.text);
        // Whatever the form, the value at (x, y) is a0 + ax x + ay y.
        EXPECT_FLOAT_EQ(item.ValueAt(0, 2, -3, kNotGiven), row.a0 + 2 * row.ax - 3 * row.ay);
    }
}

TEST(DataItemTest, FormulaDefaultsStandInForArgumentsNotGiven) {
    DataItemSingleRW<float> item(21, 20);
    item.SetFormulaText("t+10*x+100*y");
    // Factors of ten keep the arguments apart in the result: 1 + 10*2 + 100*3 = 321.
    item.SetDefaults(1, 2, 3);
    EXPECT_EQ(item.ValueAt(kNotGiven, kNotGiven, kNotGiven, kNotGiven), 321.0f);
    // Defaults apply argument by argument, and zero counts as given: t = 5 and y = 0 are used as
    // passed, x falls back to 2, so 5 + 20 + 0 = 25.
    EXPECT_EQ(item.ValueAt(5, kNotGiven, 0, kNotGiven), 25.0f);

    // A not-given entry leaves the earlier default standing, so x changes and t and y do not.
    item.SetDefaults(kNotGiven, 7, kNotGiven);
    EXPECT_EQ(item.DefaultT(), 1);
    EXPECT_EQ(item.DefaultX(), 7);
    EXPECT_EQ(item.DefaultY(), 3);
}

// SetFormulaText accepts a text that does not parse; the failure surfaces in ValueAt. The
// exception type tells a broken text from a calculation that fails for the given arguments, as 1/x
// does at x = 0.
TEST(DataItemTest, FormulaErrorsPropagate) {
    DataItemSingleRW<float> item(21, 20);
    item.SetFormulaText("2*");
    EXPECT_THROW(item.ValueAt(0, 0, 0, kNotGiven), CParseException);
    item.SetFormulaText("1/x");
    EXPECT_THROW(item.ValueAt(0, 0, 0, kNotGiven), CCalcException);
}

TEST(DataItemTest, CurveItemRoundTripAndValues) {
    DataItemSingleRW<float> item(21, 20);
    LabelCurve& curve = item.Curve();
    curve.SetPoint(0.0, 2.0);
    curve.SetPoint(10.0, 4.0);
    curve.SetPoint(20.0, 5.0);
    curve.SetEmptyValue(2.0f);
    curve.view[2] = 25;
    item.SetCurveInUse(true);

    // Not given: the cached first value without the spline.
    curve.SetEmptyValue(-9.0f);
    // -9 is the y of no point, so getting it back shows that the cached value was used and not the
    // first point's 2.
    EXPECT_EQ(item.ValueAt(kNotGiven, kNotGiven, kNotGiven, kNotGiven), -9.0f);
    curve.SetEmptyValue(2.0f);
    // The last argument is the position along the curve. At 10, one of the points set above, the
    // spline must give that point's y.
    EXPECT_EQ(item.ValueAt(0, 0, 0, 10.0), 4.0f);

    LabelBody body;
    item.WriteToBody(body);
    // Length and code word take 4 bytes, 18 more come ahead of the points, and a point takes 20,
    // which makes 82. ASSERT, because the checks below index into the body.
    ASSERT_EQ(body.size(), 4u + 18u + 3u * 20u);
    // A curve in use is stored under the full code 21, with 0x80 for present and 0x40 for in use
    // in the high byte.
    EXPECT_EQ(body[2], 21);
    EXPECT_EQ(body[3], 0xC0);

    DataItemSingleRW<float> read(21, 20);
    read.ReadFromBody(OnlyItem(body));
    ASSERT_EQ(read.Curve().Count(), 3);
    EXPECT_EQ(read.Curve().view[2], 25.0f);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& a = read.Curve().At(i);
        const auto& b = curve.At(i);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        // The spline coefficients are compared without tolerance, so a reader that ends up with
        // slightly different ones fails.
        EXPECT_EQ(a.b, b.b);
        EXPECT_EQ(a.c, b.c);
        EXPECT_EQ(a.d, b.d);
    }
    EXPECT_EQ(read.ValueAt(kNotGiven, kNotGiven, kNotGiven, kNotGiven), 2.0f);
    EXPECT_EQ(read.ValueAt(0, 0, 0, 15.0), item.ValueAt(0, 0, 0, 15.0));

    // A curve kept but not in use is written as the plain number with the
    // curve-present bit, and its points are not stored.
    item.SetValue(1.5f);
    LabelBody plain;
    item.WriteToBody(plain);
    // SetValue dropped the in-use bit and kept the present bit, so the plain code 20 (0x14) goes
    // out with 0x80 instead of 0xC0. Length 6 is the code word plus one float, 1.5f.
    const ByteVector expected = {0x06, 0x00, 0x14, 0x80, 0x00, 0x00, 0xC0, 0x3F};
    EXPECT_EQ(plain, expected);
}

// Normalize returns the resulting code word. A formula or curve that is in use but empty falls
// back to the number 0, not to the 3 set earlier, while a formula with text keeps its flag.
TEST(DataItemTest, NormalizeTable) {
    DataItemSingleRW<float> emptyFormula(21, 20);
    emptyFormula.SetValue(3);
    emptyFormula.SetFormulaText("");
    EXPECT_EQ(emptyFormula.Normalize(), 21);
    EXPECT_EQ(emptyFormula.PlainValue(), 0.0f);

    DataItemSingleRW<float> emptyCurve(21, 20);
    emptyCurve.SetValue(3);
    emptyCurve.SetCurveInUse(true);
    EXPECT_EQ(emptyCurve.Normalize(), 21);
    EXPECT_EQ(emptyCurve.PlainValue(), 0.0f);

    DataItemSingleRW<float> kept(21, 20);
    kept.SetFormulaText("x");
    EXPECT_EQ(kept.Normalize(), 21 | ItemFlags::kFormula);
}

TEST(DataItemTest, EqualsIgnoresDefaultsButNotTheChangedMark) {
    DataItemSingleRW<float> a(21, 20);
    a.SetFormulaText("x+1");
    DataItemSingleRW<float> b(a);
    b.SetDefaults(5, 5, 5);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_FALSE(a.EqualValues(b));
    b.Curve().SetChanged(true);
    EXPECT_TRUE(a.NotEquals(b));
    // The mark is cleared before the text is altered, so the last inequality can come from the
    // text alone; the defaults still differ but do not count.
    b.Curve().SetChanged(false);
    b.FormulaTextRef() = "x+2";
    EXPECT_FALSE(a.Equals(b));
}

TEST(DataItemTest, CopyIsIndependent) {
    DataItemSingleRW<float> source(21, 20, 2.0);
    source.Curve().SetPoint(0, 1);
    source.Curve().SetPoint(1, 3);
    source.SetCurveInUse(true);
    // Writing through FormulaTextRef sets the text without the formula flag, which is why the code
    // word expected below carries the curve bits alone.
    source.FormulaTextRef() = "t";
    DataItemSingleRW<float> copy(source);
    // Starts default-built, so the scale, the plain code and the code word must all arrive with
    // the assignment.
    DataItemSingleRW<float> assigned;
    assigned = source;
    // The source is changed after both copies were made, so points or text shared with it would
    // show up in the checks.
    source.Curve().RemovePoint(0);
    source.FormulaTextRef() = "x";
    for (const DataItemSingleRW<float>* item : {&copy, &assigned}) {
        EXPECT_EQ(item->Curve().Count(), 2);
        EXPECT_EQ(item->FormulaText(), "t");
        EXPECT_EQ(item->Scale(), 2.0);
        EXPECT_EQ(item->PlainCodeWord(), 20);
        EXPECT_EQ(item->CodeWord(), 21 | ItemFlags::kCurve);
    }
}

TEST(DataItemTest, GetVariantReleasesWhatTheValueHeld) {
    // The VARIANT holds a string first: it must be released (the leak checker
    // of the sanitizer build reports it otherwise) and replaced.
    Variant out("previous text");
    DataItemSingleRW<float> item(21, 20);
    item.SetValue(2.5f);
    ASSERT_EQ(item.GetVariant(&out), S_OK);
    EXPECT_EQ(out.vt, VT_R8);
    EXPECT_EQ(out.dblVal, 2.5);

    item.SetFormulaText("2*x");
    ASSERT_EQ(item.GetVariant(&out), S_OK);
    ASSERT_EQ(out.vt, VT_BSTR);
    EXPECT_EQ(Utf8FromBstr(out.bstrVal), "2*x");

    ASSERT_EQ(item.GetVariant(&out), S_OK);  // a string over a string
    EXPECT_EQ(Utf8FromBstr(out.bstrVal), "2*x");

    // A curve in use comes out as an empty VARIANT, and the string from the call before must be
    // gone.
    item.SetCurveInUse(true);
    ASSERT_EQ(item.GetVariant(&out), S_OK);
    EXPECT_EQ(out.vt, VT_EMPTY);

    EXPECT_EQ(item.GetVariant(nullptr), E_POINTER);

    // An object reference held by the VARIANT is released.
    comtest::CountedObject object;
    {
        Variant holder(static_cast<IUnknown*>(&object));
        ASSERT_EQ(object.refs, 2);
        item.SetValue(1.0f);
        ASSERT_EQ(item.GetVariant(&holder), S_OK);
        EXPECT_EQ(object.refs, 1);
        EXPECT_EQ(holder.vt, VT_R8);
    }
    // The holder contains a number by the time it is destroyed, so its destructor must not release
    // the object a second time.
    EXPECT_EQ(object.refs, 1);
}

TEST(DataItemTest, PutVariantTable) {
    struct Row {
        const char* name;
        Variant value;
        bool accepted;
        bool formula;
        float number;  // the value afterwards (the former 7 when refused)
        bool errorText;
    };
    // A text that reads as a number becomes a number; other text must parse before it is taken.
    // The formula row still expects 7, since taking a formula leaves the plain number alone. 1e39
    // is beyond the float limit of about 3.4e38 and is refused without an error text, whereas a
    // broken formula supplies one.
    const Row rows[] = {
        {"empty_is_zero", Variant(), true, false, 0, false},
        {"double", Variant(2.5), true, false, 2.5f, false},
        {"integer", Variant(std::int32_t{-3}), true, false, -3, false},
        {"numeric_text", Variant("1.25"), true, false, 1.25f, false},
        {"formula_text", Variant("2*x"), true, true, 7, false},
        {"broken_formula", Variant("2*"), false, false, 7, true},
        {"beyond_float_range", Variant(1e39), false, false, 7, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DataItemSingleRW<float> item(21, 20);
        item.SetValue(7);
        // Makes the curve present; the second SetValue then takes it out of use without removing
        // it.
        item.SetCurveInUse(true);
        item.SetValue(7);  // curve present, not in use
        std::string error;
        EXPECT_EQ(item.PutVariant(row.value, &error), row.accepted);
        EXPECT_EQ(item.HasFormula(), row.formula);
        EXPECT_EQ(item.PlainValue(), row.number);
        EXPECT_EQ(!error.empty(), row.errorText);
        EXPECT_TRUE(item.HasCurve());  // the curve's points stay
        if (row.accepted) {
            EXPECT_EQ(item.CodeWord() & ItemFlags::kCurveInUse, 0);
        }
    }
}

// This form reports a broken formula by throwing, where PutVariant returns false. The item must be
// unchanged after the throw: it still holds 4 and no formula.
TEST(DataItemTest, PutVariantUncheckedLetsParseErrorsOut) {
    DataItemSingleRW<float> item(21, 20);
    item.SetValue(4);
    EXPECT_THROW(item.PutVariantUnchecked(Variant("2*")), CParseException);
    EXPECT_FALSE(item.HasFormula());
    EXPECT_EQ(item.PlainValue(), 4.0f);
    item.PutVariantUnchecked(Variant("x+1"));
    EXPECT_EQ(item.FormulaText(), "x+1");
    EXPECT_TRUE(item.HasFormula());
}

TEST(DataItemTest, SourceItemWithKindWord) {
    DataAreaSourceRW source(66, 65);
    EXPECT_TRUE(source.IsZero());
    source.SetSourceKind(DataAreaSourceRW::kTotalCurrent);
    EXPECT_FALSE(source.IsZero());  // a zero total current is still written
    source.SetSourceKind(DataAreaSourceRW::kOptionC);
    EXPECT_TRUE(source.IsZero());

    source.SetSourceKind(DataAreaSourceRW::kSerial | DataAreaSourceRW::kTotalCurrent);
    source.SetFormulaText("t");
    LabelBody body;
    source.WriteToBody(body);
    // The kind word sits between the code word and the text: 0x42 is 66, and 3 is serial plus
    // total current. Length 6 is 2 + 2 + 2 for code, kind and the text with its zero.
    const ByteVector expected = {0x06, 0x00, 0x42, 0x20, 0x03, 0x00, 't', 0x00};
    EXPECT_EQ(body, expected);
    DataAreaSourceRW read(66, 65);
    read.ReadSourceFromBody(OnlyItem(body), true);
    EXPECT_TRUE(read.SourceEquals(source));
    read.SetSourceKind(DataAreaSourceRW::kTotalCurrent);
    EXPECT_FALSE(read.SourceEquals(source));
}

TEST(DataItemTest, ConvectionWritesAMaskOnlyForFormulas) {
    DataEdgeThirdRW convection;
    convection.Coefficient().SetValue(10);
    convection.Temperature().SetValue(300);
    LabelBody plain;
    convection.WriteToBody(plain);
    // The temperature comes first in the body although it was set second. Length 10 is 2 + 4 + 4.
    const ByteVector expectedPlain = {0x0A, 0x00, 0x79, 0x00, 0x00, 0x00,
                                      0x96, 0x43, 0x00, 0x00, 0x20, 0x41};  // 121: 300, 10
    EXPECT_EQ(plain, expectedPlain);

    convection.Coefficient().SetFormulaText("t");
    LabelBody withFormula;
    convection.WriteToBody(withFormula);
    // The length is 10 again, now 2 + 2 + 4 + 2, so it cannot tell the two layouts apart; the
    // code, 121 or 122, has to. Mask value 8 marks the coefficient, whose text replaces its float.
    const ByteVector expectedFormula = {0x0A, 0x00, 0x7A, 0x00, 0x08, 0x00, 0x00,
                                        0x00, 0x96, 0x43, 't',  0x00};  // 122: mask 8, 300, "t"
    EXPECT_EQ(withFormula, expectedFormula);

    DataEdgeThirdRW read;
    read.ReadFromBody(OnlyItem(withFormula));
    EXPECT_TRUE(read.Coefficient().HasFormula());
    EXPECT_EQ(read.Coefficient().FormulaText(), "t");
    EXPECT_FALSE(read.Temperature().HasFormula());
    EXPECT_EQ(read.Temperature().PlainValue(), 300.0f);

    DataEdgeThirdRW plainRead;
    plainRead.ReadFromBody(OnlyItem(plain));
    EXPECT_EQ(plainRead.Coefficient().PlainValue(), 10.0f);
}

TEST(DataItemTest, RadiationStoresEmissivityTimesSigma) {
    DataEdgeRadRW radiation;
    radiation.Coefficient().SetValue(0.5f);
    radiation.Temperature().SetValue(300);
    LabelBody body;
    radiation.WriteToBody(body);
    ASSERT_EQ(body.size(), 12u);
    EXPECT_EQ(body[2], 130);
    EXPECT_EQ(body[3], 0);
    float stored;
    // The coefficient starts at offset 8. Copying its bytes avoids reading a float through a byte
    // pointer, which the aliasing and alignment rules do not allow.
    std::memcpy(&stored, &body[8], 4);
    EXPECT_EQ(stored, 0.5f * 5.6703e-8f);
    EXPECT_EQ(radiation.Coefficient().PlainValue(), 0.5f);  // the item is unchanged

    DataEdgeRadRW read;
    read.ReadFromBody(OnlyItem(body));
    // Reading takes the factor out again, which may round, hence the comparison with a tolerance.
    EXPECT_FLOAT_EQ(read.Coefficient().PlainValue(), 0.5f);
    EXPECT_EQ(read.Temperature().PlainValue(), 300.0f);
}

TEST(DataItemTest, CCVComVariantSetString) {
    CCVComVariant value;
    value = 2.0;
    EXPECT_EQ(value.vt, VT_R8);
    value.SetString("abc");
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(Utf8FromBstr(value.bstrVal), "abc");
    // A null text still gives a string VARIANT, with a null pointer in it, so code that switches
    // on vt has to expect a null bstrVal.
    value.SetString(nullptr);
    EXPECT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(value.bstrVal, nullptr);
    value = 1.5;
    EXPECT_EQ(value.dblVal, 1.5);
}

}  // namespace

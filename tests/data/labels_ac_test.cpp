/*
 * Checks how the time-harmonic magnetic (HE) and conduction (EC) label records turn into item
 * bytes and back. Expected bodies are assembled with the Bytes helper, so an encoding is compared
 * with bytes that did not come from the codec under test. Most tests fill a record, encode it,
 * compare the bytes, then decode into a fresh record and ask Differs whether anything was lost.
 * The last two tests cover the rules of Differs itself and the refusal of damaged items, where
 * Decode must throw and leave the record as it was.
 */
#include "data/labels_ac.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/exceptions.h"
#include "tests/data/label_test_bytes.h"

using LabelTestBytes::Bytes;
using LabelTestBytes::P;

namespace {

// Gives each test its own filled block to alter. The X reluctivity must stay non-zero, because a
// block without it encodes to nothing and two such blocks compare equal whatever else they hold.
HEAreaBody Copper() {
    HEAreaBody area;
    area.reluctivityX = 795774.6875f;
    area.reluctivityY = 795774.6875f;
    area.conductivity = 5.8e7f;
    return area;
}

}  // namespace

TEST(LabelsAcTest, DefaultsAreTheNewLabelRecords) {
    const HEAreaBody area;
    EXPECT_EQ(area.frame + area.totalCurrent + area.serial, 0);
    EXPECT_EQ(area.reluctivityX, 0.0f);
    EXPECT_EQ(area.conductivity, 0.0f);
    EXPECT_EQ(area.source.Code(), 66);
    // A value has two codes: the plain one (65) is written when amplitude and phase are both
    // numbers, the full one (66) as soon as one of them is a formula.
    EXPECT_EQ(area.source.PlainCodeWord(), 65);
    EXPECT_EQ(area.source.SourceKind(), 0);
    EXPECT_TRUE(area.source.IsZero());

    const ECAreaBody ec;
    EXPECT_EQ(ec.frame, 0);
    EXPECT_EQ(ec.permittivityX + ec.permittivityY + ec.conductivityX + ec.conductivityY, 0.0f);

    const HEEdgeBody edge;
    EXPECT_EQ(edge.kind, HEEdgeBody::none);
    EXPECT_EQ(edge.dirichletValue.Code(), 101);
    EXPECT_EQ(edge.dirichletValue.PlainCodeWord(), 100);
    EXPECT_EQ(edge.neumannValue.Code(), 111);
    EXPECT_EQ(edge.neumannValue.PlainCodeWord(), 110);

    const HENodeBody node;
    EXPECT_EQ(node.kind, HENodeBody::none);
    EXPECT_EQ(node.dirichletValue.Code(), 201);
    EXPECT_EQ(node.loadingValue.Code(), 211);
    EXPECT_EQ(node.loadingValue.PlainCodeWord(), 210);

    // The single-precision constants of the conversions.
    EXPECT_EQ(kAcMu0, static_cast<float>(4e-7 * 3.14159265358979323846));
    // The reciprocal is taken in double and rounded to float once. Inverting the already rounded
    // kAcMu0 could end in a different last bit, and this comparison is exact.
    EXPECT_EQ(kAcInvMu0, static_cast<float>(1.0 / (4e-7 * 3.14159265358979323846)));
    EXPECT_EQ(kAcEps0, static_cast<float>(8.85418781762039e-12));
}

TEST(LabelsAcTest, MagneticBlockIsByteExact) {
    HEAreaBody area = Copper();
    area.totalCurrent = 1;
    area.source.Amplitude().SetValue(2);
    area.source.Phase().SetValue(30);
    LabelBody body;
    area.Encode(body);
    // Length words count the code word too: 0x0A is 2 + 8 bytes of reluctivities, 0x06 is 2 + 4 of
    // conductivity under code 50 (0x32), and 0x0C is 2 + a 2-byte kind word + 8 bytes of amplitude
    // and phase under code 65 (0x41). They are spelled out raw here, so this test does not lean on
    // Bytes::item for its lengths.
    const Bytes expected = Bytes{}
                               .raw({0x0A, 0x00, 0x00, 0x00})
                               .floats({795774.6875f, 795774.6875f})
                               .raw({0x06, 0x00, 0x32, 0x00})
                               .f32(5.8e7f)
                               .raw({0x0C, 0x00, 0x41, 0x00, 0x01, 0x00})
                               .floats({2, 30});
    EXPECT_EQ(body, expected.v);

    HEAreaBody back;
    back.Decode(body);
    EXPECT_EQ(back.totalCurrent, 1);
    EXPECT_EQ(back.serial, 0);
    EXPECT_EQ(back.source.Amplitude().PlainValue(), 2.0f);
    EXPECT_EQ(back.source.Phase().PlainValue(), 30.0f);
    EXPECT_FALSE(back.Differs(area));
}

TEST(LabelsAcTest, MagneticBlockSources) {
    struct Row {
        const char* name;
        std::function<void(HEAreaBody&)> fill;
        Bytes sourceItem;  // empty: not written
    };
    // The source item opens with a kind word: 0 for neither flag, 1 for totalCurrent, 2 for
    // serial. A zero source with no flag is left out, but a flag alone forces the item out with
    // {0, 0}, or the flag would be lost. With a formula, code 66 adds a mask word after the kind;
    // 0x0008 marks the phase as text, so amplitude 1 stays a float and "90*t" follows with its
    // zero byte.
    const Row rows[] = {
        {"no source", [](HEAreaBody&) {}, Bytes{}},
        {"zero amplitude with total current", [](HEAreaBody& a) { a.totalCurrent = 1; },
         Bytes{}.item(65, P().u16(1).floats({0, 0}))},
        {"serial conductors",
         [](HEAreaBody& a) {
             a.serial = 1;
             a.source.Amplitude().SetValue(1);
         },
         Bytes{}.item(65, P().u16(2).floats({1, 0}))},
        {"phase formula",
         [](HEAreaBody& a) {
             a.source.Amplitude().SetValue(1);
             a.source.Phase().SetFormulaText("90*t");
         },
         Bytes{}.item(66, P().u16(0).u16(0x0008).f32(1).text("90*t"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HEAreaBody area = Copper();
        row.fill(area);
        LabelBody body;
        area.Encode(body);
        Bytes expected =
            Bytes{}.item(0, P().floats({795774.6875f, 795774.6875f})).item(50, P().f32(5.8e7f));
        // The row's bytes already carry their length and code words, so they are appended as they
        // are; passing them through item() would frame them a second time.
        expected.v.insert(expected.v.end(), row.sourceItem.v.begin(), row.sourceItem.v.end());
        EXPECT_EQ(body, expected.v);
        HEAreaBody back;
        back.Decode(body);
        EXPECT_FALSE(back.Differs(area));
    }

    // Legacy items 60 and 20: no kind word.
    HEAreaBody legacy;
    // Item 60 implies a total current, so decoding it has to set the flag that a newer body
    // carries in its kind word.
    legacy.Decode(Bytes{}.item(1, P().floats({1, 2})).item(60, P().floats({3, 45})).v);
    EXPECT_EQ(legacy.frame, 1);
    EXPECT_EQ(legacy.totalCurrent, 1);
    EXPECT_EQ(legacy.source.Amplitude().PlainValue(), 3.0f);
    EXPECT_EQ(legacy.source.Phase().PlainValue(), 45.0f);
    LabelBody body;
    // Encoding does not return to the legacy form: 60 comes back as 65 with kind word 1. The
    // conductivity was never set, so no item 50 stands between the two items.
    legacy.Encode(body);
    EXPECT_EQ(body, Bytes{}.item(1, P().floats({1, 2})).item(65, P().u16(1).floats({3, 45})).v);

    HEAreaBody density;
    // Item 20 has the same two floats as item 60 but leaves totalCurrent at 0, so the item code
    // alone tells the two meanings apart.
    density.Decode(Bytes{}.item(0, P().floats({1, 1})).item(20, P().floats({7, 0})).v);
    EXPECT_EQ(density.totalCurrent, 0);
    EXPECT_EQ(density.source.Amplitude().PlainValue(), 7.0f);

    // No X reluctivity: nothing is written.
    HEAreaBody empty;
    empty.conductivity = 1;
    empty.totalCurrent = 1;
    // The body still holds the bytes of the legacy label, so an empty result also shows that
    // Encode clears its output before deciding to write nothing.
    empty.Encode(body);
    EXPECT_TRUE(body.empty());
}

TEST(LabelsAcTest, ConductionBlock) {
    ECAreaBody ec;
    ec.permittivityX = 2 * kAcEps0;
    ec.permittivityY = 3 * kAcEps0;
    LabelBody body;
    ec.Encode(body);
    EXPECT_EQ(body,
              Bytes{}.item(0, P().floats({2 * kAcEps0, 3 * kAcEps0})).v);  // permittivities alone

    ec.frame = 1;
    // One non-zero conductivity is enough to write item 50, and the pair is then written whole: X
    // goes out as 0 ahead of Y's 0.5.
    ec.conductivityY = 0.5f;
    ec.Encode(body);
    EXPECT_EQ(
        body,
        Bytes{}.item(1, P().floats({2 * kAcEps0, 3 * kAcEps0})).item(50, P().floats({0, 0.5f})).v);
    ECAreaBody back;
    back.Decode(body);
    EXPECT_EQ(back.frame, 1);
    EXPECT_EQ(back.conductivityY, 0.5f);
    EXPECT_FALSE(back.Differs(ec));

    // The X permittivity decides whether the block exists, as the X reluctivity does for the
    // magnetic block; the frame and conductivity still set here are dropped.
    ec.permittivityX = 0;
    ec.Encode(body);
    EXPECT_TRUE(body.empty());
}

TEST(LabelsAcTest, EdgeAndVertexBodies) {
    struct Row {
        const char* name;
        std::function<void(HEEdgeBody&)> fill;
        Bytes expected;
    };
    // Item 100 holds four floats: the amplitude's constant, x and y coefficients, then the phase.
    // That makes 2 + 16 = 18 (0x12) for the length, and amplitude 4 with phase -90 becomes {4, 0,
    // 0, -90}. In the formula form the mask 0x0002 marks the amplitude as text and the
    // coefficients disappear. Kinds 3, 4 and 5 carry no value, so their items are a bare code word
    // of length 2.
    const Row rows[] = {
        {"zero Dirichlet is still written", [](HEEdgeBody& e) { e.kind = 1; },
         Bytes{}.raw({0x12, 0x00, 0x64, 0x00}).floats({0, 0, 0, 0})},
        {"Dirichlet amplitude and phase",
         [](HEEdgeBody& e) {
             e.kind = 1;
             e.dirichletValue.Amplitude().SetValue(4);
             e.dirichletValue.Phase().SetValue(-90);
         },
         Bytes{}.item(100, P().floats({4, 0, 0, -90}))},
        {"Dirichlet amplitude formula",
         [](HEEdgeBody& e) {
             e.kind = 1;
             e.dirichletValue.Amplitude().SetFormulaText("x");
             e.dirichletValue.Phase().SetValue(10);
         },
         Bytes{}.item(101, P().u16(0x0002).text("x").f32(10))},
        {"Neumann",
         [](HEEdgeBody& e) {
             e.kind = 2;
             e.neumannValue.SubItem(0).SetValue(6);
         },
         Bytes{}.item(110, P().floats({6, 0}))},
        {"floating", [](HEEdgeBody& e) { e.kind = 3; }, Bytes{}.raw({0x02, 0x00, 0x8C, 0x00})},
        {"even periodic", [](HEEdgeBody& e) { e.kind = 4; }, Bytes{}.item(180, P())},
        {"odd periodic", [](HEEdgeBody& e) { e.kind = 5; }, Bytes{}.item(181, P())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HEEdgeBody edge;
        row.fill(edge);
        LabelBody body;
        edge.Encode(body);
        EXPECT_EQ(body, row.expected.v);
        HEEdgeBody back;
        back.Decode(body);
        EXPECT_EQ(back.kind, edge.kind);
        EXPECT_FALSE(back.Differs(edge));
    }

    // Linear amplitude coefficients on file become its formula.
    HEEdgeBody linear;
    // Constant 1, x 0 and y 2 give "1+2*y": the zero term is left out of the text, and the fourth
    // float, 30, is the phase.
    linear.Decode(Bytes{}.item(100, P().floats({1, 0, 2, 30})).v);
    EXPECT_EQ(linear.dirichletValue.Amplitude().FormulaText(), "1+2*y");
    EXPECT_EQ(linear.dirichletValue.Phase().PlainValue(), 30.0f);
    float a0, ax, ay;
    // GetLinear has to recover the coefficients from the formula text, hence the tolerance instead
    // of an exact match.
    linear.dirichletValue.GetLinear(a0, ax, ay);
    EXPECT_NEAR(a0, 1.0f, 1e-6f);
    EXPECT_NEAR(ax, 0.0f, 1e-6f);
    EXPECT_NEAR(ay, 2.0f, 1e-6f);

    HENodeBody node;
    node.kind = HENodeBody::loading;
    node.loadingValue.SubItem(0).SetValue(3);
    node.loadingValue.SubItem(1).SetFormulaText("t");
    LabelBody body;
    node.Encode(body);
    EXPECT_EQ(body, Bytes{}.item(211, P().u16(0x0008).f32(3).text("t")).v);
    HENodeBody back;
    back.Decode(body);
    EXPECT_EQ(back.kind, HENodeBody::loading);
    EXPECT_EQ(back.loadingValue.SubItem(1).FormulaText(), "t");
    EXPECT_FALSE(back.Differs(node));
    // The loading value, formula included, stays in the record, but Encode writes the item of the
    // current kind, so item 200 must come out alone.
    node.kind = HENodeBody::dirichlet;
    node.dirichletValue.SubItem(0).SetValue(1);
    node.Encode(body);
    EXPECT_EQ(body, Bytes{}.item(200, P().floats({1, 0})).v);
}

TEST(LabelsAcTest, Comparisons) {
    struct Row {
        const char* name;
        std::function<void(HEAreaBody&)> change;
        bool differs;
    };
    const Row rows[] = {
        {"identical", [](HEAreaBody&) {}, false},
        {"serial flag", [](HEAreaBody& a) { a.serial = 1; }, true},
        {"reluctivity Y", [](HEAreaBody& a) { a.reluctivityY = 1; }, true},
        {"amplitude", [](HEAreaBody& a) { a.source.Amplitude().SetValue(1); }, true},
        {"phase", [](HEAreaBody& a) { a.source.Phase().SetFormulaText("t"); }, true},
        {"made empty", [](HEAreaBody& a) { a.reluctivityX = 0; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HEAreaBody original = Copper();
        HEAreaBody changed = original;
        row.change(changed);
        EXPECT_EQ(changed.Differs(original), row.differs);
        // Asked both ways round, since a comparison that looked at just one side's emptiness could
        // pass in one direction and fail in the other.
        EXPECT_EQ(original.Differs(changed), row.differs);
    }
    HEAreaBody e1;
    HEAreaBody e2;
    // Neither block has an X reluctivity, so both would encode to nothing and the conductivity
    // does not count.
    e1.conductivity = 4;
    EXPECT_FALSE(e1.Differs(e2));

    ECAreaBody c1;
    ECAreaBody c2;
    c1.conductivityX = 1;
    EXPECT_FALSE(c1.Differs(c2));
    // The same conductivity difference starts to count once both blocks have an X permittivity.
    c1.permittivityX = c2.permittivityX = 1;
    EXPECT_TRUE(c1.Differs(c2));
    c2.conductivityX = 1;
    EXPECT_FALSE(c1.Differs(c2));

    HEEdgeBody d1;
    HEEdgeBody d2;
    d1.kind = d2.kind = HEEdgeBody::dirichlet;
    d1.neumannValue.SubItem(0).SetValue(1);  // not the item of the kind
    EXPECT_FALSE(d1.Differs(d2));
    d1.dirichletValue.Phase().SetValue(1);
    EXPECT_TRUE(d1.Differs(d2));

    HENodeBody n1;
    HENodeBody n2;
    n1.kind = n2.kind = HENodeBody::loading;
    // The Dirichlet value is ignored while the kind is loading; changing the loading value below
    // must then be noticed.
    n1.dirichletValue.SubItem(1).SetValue(1);
    EXPECT_FALSE(n1.Differs(n2));
    n1.loadingValue.SubItem(1).SetValue(1);
    EXPECT_TRUE(n1.Differs(n2));
}

TEST(LabelsAcTest, MalformedItemsAreRefused) {
    struct Row {
        const char* name;
        int which;  // 0 HE block, 1 EC block, 2 edge, 3 vertex
        Bytes body;
    };
    // The short rows stop inside a field: the conductivity has 2 of its 4 bytes, the source
    // without a phase has 6 of 10, the Dirichlet item without a phase has 12 of 16, and the vertex
    // loading has 5 of 8.
    const Row rows[] = {
        {"reluctivities short", 0, Bytes{}.item(0, P().f32(1))},
        {"conductivity short", 0, Bytes{}.item(50, P().u16(1))},
        {"source phase missing", 0, Bytes{}.item(65, P().u16(1).f32(1))},
        {"source kind word only", 0, Bytes{}.item(66, P().u16(1))},
        {"legacy source short", 0, Bytes{}.item(60, P().f32(1))},
        {"source amplitude curve", 0, Bytes{}.item(66, P().u16(0).u16(1).floats({1, 2}))},
        {"conduction pair short", 1, Bytes{}.item(50, P().f32(1))},
        {"permittivities short", 1, Bytes{}.item(1, P().u16(1))},
        {"Dirichlet coefficients missing", 2, Bytes{}.item(100, P().floats({1, 0}))},
        {"Dirichlet phase missing", 2, Bytes{}.item(100, P().floats({1, 0, 0}))},
        {"Dirichlet formula unterminated", 2, Bytes{}.item(101, P().u16(2).raw({'x', 'y'}))},
        {"Neumann short", 2, Bytes{}.item(110, P().f32(1))},
        {"vertex loading short", 3, Bytes{}.item(210, P().raw({0, 0, 0, 0, 0}))},
        {"vertex mask missing", 3, Bytes{}.item(201, P())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        switch (row.which) {
            case 0: {
                // Starts from a filled block on purpose: with an empty one, Differs would report
                // no difference even if Decode had changed some fields before throwing.
                HEAreaBody area = Copper();
                EXPECT_THROW(area.Decode(row.body.v), CArchiveException);
                EXPECT_FALSE(area.Differs(Copper()));
                break;
            }
            case 1: {
                ECAreaBody ec;
                EXPECT_THROW(ec.Decode(row.body.v), CArchiveException);
                // The short permittivity row uses item 1, so a frame stored before the payload was
                // checked would show up here as 1.
                EXPECT_EQ(ec.frame, 0);
                break;
            }
            case 2: {
                HEEdgeBody edge;
                EXPECT_THROW(edge.Decode(row.body.v), CArchiveException);
                // The kind must not be set from the item code before its value has been read, or a
                // refused item 100 would leave a Dirichlet edge with no value from the file.
                EXPECT_EQ(edge.kind, HEEdgeBody::none);
                break;
            }
            default: {
                HENodeBody node;
                EXPECT_THROW(node.Decode(row.body.v), CArchiveException);
                EXPECT_EQ(node.kind, HENodeBody::none);
                break;
            }
        }
    }
}

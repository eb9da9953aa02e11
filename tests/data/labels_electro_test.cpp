/*
 * Checks the electrostatic and current-flow label records: the bytes they encode to, what they
 * read back, when two records count as different, and how damaged bodies are refused. Expected
 * bytes come from literals or the Bytes helper and not from the codec. Bodies go to Decode either
 * bare or wrapped in a DataEditor::Item, whose list and name end up in the error text. Two rules
 * run through the tests: an area block whose first property is 0 is empty whatever else it holds,
 * and a refused body leaves the record unchanged.
 */
#include "data/labels_electro.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "tests/data/label_test_bytes.h"

using LabelTestBytes::Bytes;
using LabelTestBytes::kFormula;
using LabelTestBytes::P;

namespace {

// Wraps a body as an editor item, so that Decode can name the label when it throws. In the tests
// below, list 0 goes with area records, 1 with edges and 2 with vertices.
DataEditor::Item Label(int list, const std::string& name, const Bytes& body) {
    DataEditor::Item label;
    label.list = list;
    label.name = name;
    label.body = body.v;
    return label;
}

}  // namespace

TEST(LabelsElectroTest, DefaultsAreTheNewLabelRecords) {
    const ESAreaBody area;
    EXPECT_EQ(area.frame, 0);
    EXPECT_EQ(area.permittivity1, 0.0f);
    EXPECT_EQ(area.permittivity2, 0.0f);
    EXPECT_EQ(area.chargeDensity.Code(), 21);
    EXPECT_EQ(area.chargeDensity.PlainCodeWord(), 20);
    EXPECT_EQ(area.chargeDensity.Scale(), 1.0);
    EXPECT_TRUE(area.chargeDensity.IsZero());
    EXPECT_TRUE(area.IsEmpty());

    const EdgeBody edge;
    EXPECT_EQ(edge.kind, EdgeBody::none);
    EXPECT_EQ(edge.potential.Code(), 101);
    EXPECT_EQ(edge.potential.PlainCodeWord(), 100);
    EXPECT_EQ(edge.neumannValue.Code(), 111);
    EXPECT_EQ(edge.neumannValue.PlainCodeWord(), 110);

    const NodeBody node;
    EXPECT_EQ(node.kind, NodeBody::none);
    EXPECT_EQ(node.value.Code(), 201);
    EXPECT_EQ(node.value.PlainCodeWord(), 200);
    EXPECT_EQ(node.source.Code(), 211);
    EXPECT_EQ(node.source.PlainCodeWord(), 210);

    const CFAreaBody cf;
    EXPECT_EQ(cf.frame, 0);
    EXPECT_EQ(cf.resistivityX, 0.0f);
    EXPECT_EQ(cf.resistivityY, 0.0f);

    // An empty body decodes to the defaults.
    ESAreaBody decoded;
    decoded.Decode(LabelBody{});
    EXPECT_FALSE(decoded.Differs(area));
    // Checked separately because Differs ignores the frame when both labels are empty, so the
    // comparison above cannot notice a changed one.
    EXPECT_EQ(decoded.frame, 0);
}

TEST(LabelsElectroTest, AreaBodyIsByteExact) {
    ESAreaBody area;
    area.frame = 1;
    area.permittivity1 = 2.0f;
    area.permittivity2 = 3.0f;
    area.chargeDensity.SetValue(5.0f);
    LabelBody body;
    area.Encode(body);

    // Item 1 (polar) with both permittivities, then the plain density (20).
    const std::vector<std::uint8_t> expected = {
        0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,  // 2.0f, 3.0f
        0x06, 0x00, 0x14, 0x00, 0x00, 0x00, 0xA0, 0x40};                         // 5.0f
    // The length word counts the code word and the payload: 0x0A is 2 + two floats, 0x06 is 2 +
    // one float. The frame has no field of its own; it is the code of the first item, 1 here and 0
    // by default.
    EXPECT_EQ(body, expected);

    ESAreaBody back;
    back.Decode(body);
    EXPECT_EQ(back.frame, 1);
    EXPECT_EQ(back.permittivity1, 2.0f);
    EXPECT_EQ(back.permittivity2, 3.0f);
    EXPECT_EQ(back.chargeDensity.PlainValue(), 5.0f);
    EXPECT_FALSE(back.chargeDensity.HasFormula());
    EXPECT_EQ(back.chargeDensity.Code(), 21);  // the full code is kept after reading a plain item
    EXPECT_FALSE(back.Differs(area));
}

TEST(LabelsElectroTest, AreaDensityFormulaAndEmptyLabel) {
    ESAreaBody area;
    area.permittivity1 = 1.0f;
    area.permittivity2 = 1.0f;
    area.chargeDensity.SetFormulaText("2*x");
    LabelBody body;
    area.Encode(body);
    // The formula is flagged in the code word itself, 21 | 0x2000 = 0x2015, with no mask word. The
    // payload is "2*x" and its zero byte, 4 bytes, so the length word is 6.
    const Bytes expected = Bytes{}.item(0, P().floats({1, 1})).item(21 | kFormula, P().text("2*x"));
    EXPECT_EQ(body, expected.v);

    ESAreaBody back;
    back.Decode(body);
    EXPECT_TRUE(back.chargeDensity.HasFormula());
    EXPECT_EQ(back.chargeDensity.FormulaText(), "2*x");

    // A first permittivity of 0 makes an empty label whatever else it holds.
    area.permittivity1 = 0;
    // The density formula is still set at this point, and the body still holds the previous
    // encoding; both must be gone from the result.
    area.Encode(body);
    EXPECT_TRUE(body.empty());
}

TEST(LabelsElectroTest, EdgeAndVertexBodiesAreByteExact) {
    struct Row {
        const char* name;
        std::function<void(EdgeBody&)> fill;
        Bytes expected;
    };
    // The potential is written as a constant with x and y coefficients, so a plain 5 becomes {5,
    // 0, 0} and the length is 2 + 12 = 14 (0x0E). The Neumann value is a single float, length 6.
    // The last three kinds are told by their code alone: 140 (0x8C), 180 (0xB4) and 181 (0xB5).
    const Row rows[] = {
        {"none", [](EdgeBody&) {}, Bytes{}},
        {"Dirichlet number",
         [](EdgeBody& e) {
             e.kind = 1;
             e.potential.SetValue(5.0f);
         },
         Bytes{}.raw({0x0E, 0x00, 0x64, 0x00}).floats({5, 0, 0})},
        {"Dirichlet formula",
         [](EdgeBody& e) {
             e.kind = 1;
             e.potential.SetFormulaText("2*x");
         },
         Bytes{}.item(101 | kFormula, P().text("2*x"))},
        {"Neumann",
         [](EdgeBody& e) {
             e.kind = 2;
             e.neumannValue.SetValue(-1.5f);
         },
         Bytes{}.raw({0x06, 0x00, 0x6E, 0x00}).f32(-1.5f)},
        {"floating", [](EdgeBody& e) { e.kind = 3; }, Bytes{}.raw({0x02, 0x00, 0x8C, 0x00})},
        {"even periodic", [](EdgeBody& e) { e.kind = 4; }, Bytes{}.raw({0x02, 0x00, 0xB4, 0x00})},
        {"odd periodic", [](EdgeBody& e) { e.kind = 5; }, Bytes{}.raw({0x02, 0x00, 0xB5, 0x00})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EdgeBody edge;
        row.fill(edge);
        LabelBody body{0xFF};  // the old body is replaced
        edge.Encode(body);
        EXPECT_EQ(body, row.expected.v);
        EdgeBody back;
        back.Decode(body);
        EXPECT_EQ(back.kind, edge.kind);
        EXPECT_FALSE(back.Differs(edge));
    }

    NodeBody node;
    node.kind = NodeBody::dirichlet;
    // A vertex has no x and y coefficients: item 200 (0xC8) holds one float, unlike the three of
    // an edge's item 100.
    node.value.SetValue(7.0f);
    LabelBody body;
    node.Encode(body);
    EXPECT_EQ(body, Bytes{}.raw({0x06, 0x00, 0xC8, 0x00}).f32(7).v);
    // The value 7 remains in the record, but the kind now selects the source, so item 211 replaces
    // item 200 in the body.
    node.kind = NodeBody::loading;
    node.source.SetFormulaText("t");
    node.Encode(body);
    EXPECT_EQ(body, Bytes{}.item(211 | kFormula, P().text("t")).v);
    NodeBody back;
    back.Decode(body);
    EXPECT_EQ(back.kind, NodeBody::loading);
    EXPECT_EQ(back.source.FormulaText(), "t");
}

TEST(LabelsElectroTest, EdgeDecodingLetsTheLastItemDecide) {
    // Item 180 alone would make the edge even periodic; the item 100 after it overrides that kind
    // and supplies the potential.
    const Bytes body = Bytes{}.item(180, P()).item(100, P().floats({4, 0, 0}));
    EdgeBody edge;
    edge.Decode(body.v);
    EXPECT_EQ(edge.kind, EdgeBody::dirichlet);
    EXPECT_EQ(edge.potential.PlainValue(), 4.0f);

    // Linear coefficients on file become the potential's formula.
    EdgeBody linear;
    // Constant 1 and x coefficient 2 become "1+2*x"; the zero y term is left out. With both
    // coefficients 0, as in the body above, the potential stays a plain number.
    linear.Decode(Bytes{}.item(100, P().floats({1, 2, 0})).v);
    EXPECT_TRUE(linear.potential.HasFormula());
    EXPECT_EQ(linear.potential.FormulaText(), "1+2*x");

    // A code the kind does not define is refused, and the record keeps
    // what it held (the table of every kind is in label_codes_test.cpp).
    EdgeBody refused;
    // Item 140 is valid and comes first, so this fails if Decode stores the floating kind before
    // it has gone through the whole body.
    EXPECT_THROW(refused.Decode(Bytes{}.item(140, P()).item(77, P().floats({1})).v),
                 CArchiveException);
    EXPECT_EQ(refused.kind, EdgeBody::none);
}

TEST(LabelsElectroTest, CurrentFlowBlockKeepsItsFrame) {
    CFAreaBody cf;
    // Current flow keeps its frame in the item code as the electrostatic block does, and encoding
    // must give back item 1 and not fall to 0.
    cf.Decode(Bytes{}.item(1, P().floats({0.5f, 0.25f})).v);
    EXPECT_EQ(cf.frame, 1);
    EXPECT_EQ(cf.resistivityX, 0.5f);
    EXPECT_EQ(cf.resistivityY, 0.25f);
    LabelBody body;
    cf.Encode(body);
    EXPECT_EQ(body, Bytes{}.item(1, P().floats({0.5f, 0.25f})).v);

    cf.resistivityX = 0;  // no properties
    cf.Encode(body);
    EXPECT_TRUE(body.empty());
}

// Fixed-size records are cut to their field; value items must end with
// their value (MalformedItemsAreRefused).
TEST(LabelsElectroTest, LongFixedPayloadIsCutToItsField) {
    ESAreaBody area;
    area.Decode(Bytes{}.item(0, P().floats({1, 2, 99})).v);
    EXPECT_EQ(area.permittivity1, 1.0f);
    EXPECT_EQ(area.permittivity2, 2.0f);
    // The extra 99 must be dropped, not taken for a charge density, which has an item of its own.
    EXPECT_EQ(area.chargeDensity.PlainValue(), 0.0f);
}

TEST(LabelsElectroTest, Comparisons) {
    struct Row {
        const char* name;
        // The change receives both records, so that a row can empty the two together; most rows
        // alter the first one alone.
        std::function<void(ESAreaBody&, ESAreaBody&)> change;
        bool differs;
    };
    const Row rows[] = {
        {"identical", [](ESAreaBody&, ESAreaBody&) {}, false},
        {"both empty, frames differ",
         [](ESAreaBody& a, ESAreaBody& b) {
             a.permittivity1 = b.permittivity1 = 0;
             a.frame = 1;
         },
         false},
        {"one empty", [](ESAreaBody& a, ESAreaBody&) { a.permittivity1 = 0; }, true},
        {"frame", [](ESAreaBody& a, ESAreaBody&) { a.frame = 1; }, true},
        {"second permittivity", [](ESAreaBody& a, ESAreaBody&) { a.permittivity2 = 9; }, true},
        {"density value", [](ESAreaBody& a, ESAreaBody&) { a.chargeDensity.SetValue(1); }, true},
        {"density formula", [](ESAreaBody& a, ESAreaBody&) { a.chargeDensity.SetFormulaText("x"); },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ESAreaBody a;
        // A non-zero first permittivity is needed here: with two empty records the later rows for
        // frame, second permittivity and density would find no difference.
        a.permittivity1 = 2;
        a.permittivity2 = 3;
        ESAreaBody b = a;
        row.change(a, b);
        EXPECT_EQ(a.Differs(b), row.differs);
        EXPECT_EQ(b.Differs(a), row.differs);
    }

    EdgeBody e1;
    EdgeBody e2;
    e1.kind = e2.kind = EdgeBody::neumann;
    e1.potential.SetValue(3);  // not the item of the kind: no difference
    EXPECT_FALSE(e1.Differs(e2));
    e1.neumannValue.SetValue(3);
    EXPECT_TRUE(e1.Differs(e2));
    // Different kinds are a difference in themselves, whatever values the two records hold.
    e2.kind = EdgeBody::floating;
    EXPECT_TRUE(e1.Differs(e2));

    NodeBody n1;
    NodeBody n2;
    n1.kind = n2.kind = NodeBody::dirichlet;
    n1.source.SetValue(1);
    EXPECT_FALSE(n1.Differs(n2));
    n1.value.SetValue(1);
    EXPECT_TRUE(n1.Differs(n2));

    CFAreaBody c1;
    CFAreaBody c2;
    c1.frame = 1;
    EXPECT_FALSE(c1.Differs(c2));  // both without properties
    // The frames differed before this line too, but that counts only once both blocks have an X
    // resistivity.
    c1.resistivityX = c2.resistivityX = 2;
    EXPECT_TRUE(c1.Differs(c2));
    c2.frame = 1;
    EXPECT_FALSE(c1.Differs(c2));
}

TEST(LabelsElectroTest, MalformedItemsAreRefused) {
    struct Row {
        const char* name;
        int list;
        Bytes body;
    };
    // The framing rows break the item chain itself. A length of 0x20 promises 32 bytes where 2
    // remain; a length of 1 cannot even cover the code word; 0xFFFF is -1 as a signed 16-bit
    // number; and three bytes after a complete item are too few for the 4-byte length and code.
    const Row rows[] = {
        {"area permittivities short", 0, Bytes{}.item(0, P().floats({1}).u16(0))},
        {"area density float short", 0, Bytes{}.item(0, P().floats({1, 1})).item(20, P().u16(0))},
        {"area density formula without zero byte", 0,
         Bytes{}.item(0, P().floats({1, 1})).item(21 | kFormula, P().raw({'x'}))},
        {"area density curve header short", 0,
         Bytes{}.item(21 | 0xC000, P().u16(1).floats({0, 0}))},
        {"area density curve points short", 0,
         Bytes{}.item(21 | 0xC000, P().u16(2).floats({0, 0, 0, 0}).floats({0, 1, 1, 0, 0}))},
        {"edge potential without coefficients", 1, Bytes{}.item(100, P().floats({5}))},
        {"edge Neumann empty", 1, Bytes{}.item(110, P())},
        {"vertex value short", 2, Bytes{}.item(200, P().raw({1, 2, 3}))},
        {"item runs past the body", 1, Bytes{}.raw({0x20, 0x00, 0x8C, 0x00})},
        {"item length below 2", 1, Bytes{}.raw({0x01, 0x00, 0x8C, 0x00})},
        {"negative item length", 2, Bytes{}.raw({0xFF, 0xFF, 0xC8, 0x00})},
        {"three bytes left over", 2, Bytes{}.item(200, P().f32(1)).raw({0x02, 0x00, 0x8C})},
        // A value item ends with its value: a formula whose formula bit was
        // lost would otherwise be read as numbers.
        {"edge potential formula read as a number", 1,
         Bytes{}.item(101, P().text("100*(r/0.05)^(2/3)"))},
        {"area density with a byte after its value", 0,
         Bytes{}.item(0, P().floats({1, 1})).item(20, P().f32(1).u8(0))},
        {"vertex value with a byte after its formula", 2,
         Bytes{}.item(201 | kFormula, P().text("2*x").u8(7))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DataEditor::Item label = Label(row.list, "Iron", row.body);
        // Generic so that one check serves the three record types. The record is taken by value
        // and copied again before decoding, which gives the comparison after the throw its
        // reference.
        auto check = [&](auto record) {
            const auto before = record;
            try {
                record.Decode(label);
                // Records the failure without leaving the lambda, so the check that the record is
                // unchanged still runs.
                ADD_FAILURE() << "accepted";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
                EXPECT_NE(e.m_strFileName.find("\"Iron\""), std::string::npos) << e.m_strFileName;
                EXPECT_FALSE(e.m_detail.empty());
            }
            EXPECT_FALSE(record.Differs(before));
        };
        if (row.list == 0) {
            ESAreaBody area;
            area.permittivity1 = 8;  // the record is left as it was
            check(area);
        } else if (row.list == 1) {
            EdgeBody edge;
            // No row contains item 181, so an edge that had taken over anything from a refused
            // body would no longer be odd periodic.
            edge.kind = EdgeBody::oddPeriodic;
            check(edge);
        } else {
            // The default vertex has no kind. The row with three bytes left over starts with a
            // valid item 200, which would turn it into a Dirichlet vertex if it were stored early.
            check(NodeBody{});
        }
    }

    // The current-flow block refuses a short pair the same way.
    CFAreaBody cf;
    EXPECT_THROW(cf.Decode(Bytes{}.item(0, P().floats({1})).v), CArchiveException);
}

TEST(LabelsElectroTest, ErrorNamesTheLabelItemAndOffset) {
    // The valid item 140 takes 4 bytes, a length word and a code word, so the broken item 110
    // starts at byte 4. Its payload has 2 of the 4 bytes a float needs.
    DataEditor::Item label = Label(1, "Rim", Bytes{}.item(140, P()).item(110, P().u16(0)));
    EdgeBody edge;
    try {
        edge.Decode(label);
        FAIL() << "accepted";
    } catch (const CArchiveException& e) {
        // List 1 is what turns into the word "edge" in the message; the quoted part is the label's
        // own name.
        EXPECT_EQ(e.m_strFileName, "edge label \"Rim\"");
        EXPECT_NE(e.m_detail.find("item 110 at byte 4"), std::string::npos) << e.m_detail;
    }
}

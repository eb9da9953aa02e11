// Wires and devices: pins, rotations, hit tests, constrained moves, text
// layout without a drawing context, names made unique, the file record of
// an element, and what an element draws.

#include "circuit/circuit_element.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "circuit/circuit_doc.h"
#include "circuit/device_catalogue.h"
#include "tests/circuit/circuit_test_support.h"

namespace circuit_element_test {

using circuit_test::RecordingPainter;

std::unique_ptr<CCircDevice> DeviceAt(std::int32_t code, CircuitPoint pin0) {
    std::unique_ptr<CCircDevice> d = DeviceCatalogue::Get().CreateDevice(code);
    d->Move(pin0 - d->GetPin(0));
    return d;
}

TEST(CircuitElement, ResistorPinsAndQuarterTurn) {
    auto r = DeviceAt(CircuitCode::kResistor, {100, 50});
    EXPECT_EQ(r->GetPin(0), (CircuitPoint{100, 50}));
    EXPECT_EQ(r->GetPin(1), (CircuitPoint{160, 50}));
    EXPECT_EQ(r->shape.GetCentre(), (CircuitPoint{130, 50}));
    r->Rotate({0, 1});
    EXPECT_EQ(r->GetPin(0), (CircuitPoint{130, 20}));
    EXPECT_EQ(r->GetPin(1), (CircuitPoint{130, 80}));
    EXPECT_EQ(r->shape.orientation, (CircuitPoint{0, 1}));
}

TEST(CircuitElement, FourQuarterTurnsRestoreEveryKind) {
    for (std::int32_t code = 1; code <= 6; ++code) {
        for (CircuitPoint r : {CircuitPoint{0, 1}, CircuitPoint{-1, 0}, CircuitPoint{0, -1}}) {
            SCOPED_TRACE(testing::Message()
                         << "code " << code << " rotation " << r.x << "," << r.y);
            auto d = DeviceAt(code, {-70, 40});
            const DeviceShape before = d->shape;
            for (int i = 0; i < 4; ++i) {
                d->Rotate(r);
                // The centre never moves, and the pins stay the span apart.
                EXPECT_EQ(d->shape.GetCentre(), before.GetCentre());
                const CircuitPoint a = d->GetPin(0), b = d->GetPin(1);
                EXPECT_EQ(std::abs(a.x - b.x) + std::abs(a.y - b.y), CircuitPinSpan(code));
            }
            EXPECT_EQ(d->shape.orientation, before.orientation);
            ASSERT_EQ(d->shape.points.size(), before.points.size());
            for (std::size_t i = 0; i < before.points.size(); ++i)
                EXPECT_EQ(d->shape.points[i], before.points[i]);
            for (std::size_t i = 0; i < before.rects.size(); ++i) {
                EXPECT_EQ(d->shape.rects[i].left, before.rects[i].left);
                EXPECT_EQ(d->shape.rects[i].top, before.rects[i].top);
                EXPECT_EQ(d->shape.rects[i].right, before.rects[i].right);
                EXPECT_EQ(d->shape.rects[i].bottom, before.rects[i].bottom);
            }
        }
    }
}

TEST(CircuitElement, RecordsAndElementsAgreeOnPins) {
    // The netlist reads pins from the records; the editor from the shapes.
    for (std::int32_t code = 1; code <= 6; ++code) {
        for (CircuitPoint o :
             {CircuitPoint{1, 0}, CircuitPoint{0, 1}, CircuitPoint{-1, 0}, CircuitPoint{0, -1}}) {
            SCOPED_TRACE(testing::Message()
                         << "code " << code << " orientation " << o.x << "," << o.y);
            const CircuitFileElement record =
                CircuitFileElement::Device(code, "X1", "5", {20, -40}, o);
            const std::unique_ptr<CCircElement> e = CCircElement::FromRecord(record);
            EXPECT_EQ(e->GetPin(0), record.Pin(0));
            EXPECT_EQ(e->GetPin(1), record.Pin(1));
            const CircuitFileElement back = e->ToRecord();
            EXPECT_EQ(back.centre, record.centre);
            EXPECT_EQ(back.orientation, o);
            EXPECT_EQ(back.name, "X1");
        }
    }
}

TEST(CircuitElement, WireEndsHitInAHalfOpenBox) {
    const CCircWire w({10, 20}, {50, 20}, {1, 0});
    struct Row {
        const char* name;
        CircuitPoint p;
        int pin;
    } rows[] = {
        {"end 0 itself", {10, 20}, 0},
        {"lower corner of end 0", {7, 17}, 0},
        {"just inside the upper edge", {12, 22}, 0},
        {"upper x edge excluded", {13, 20}, -1},
        {"upper y edge excluded", {10, 23}, -1},
        {"beyond the lower edge", {6, 20}, -1},
        {"end 1", {52, 22}, 1},
        {"middle of the wire", {30, 20}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(w.HitPin(row.p), row.pin);
    }
    // Both boxes hold the point: end 0 is tested first.
    const CCircWire shortWire({0, 0}, {4, 0}, {1, 0});
    EXPECT_EQ(shortWire.HitPin({2, 0}), 0);
}

TEST(CircuitElement, ResistorBodyIsTheBandBetweenItsPins) {
    auto r = DeviceAt(CircuitCode::kResistor, {0, 0});
    struct Row {
        const char* name;
        CircuitPoint p;
        bool hit;
    } rows[] = {
        {"lower left corner", {4, -6}, true},
        {"just inside", {55, 5}, true},
        {"right edge", {56, 0}, false},
        {"top edge", {30, 6}, false},
        {"pin 0", {0, 0}, false},
        {"below", {30, -7}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(r->HitBody(row.p), row.hit);
    }
    r->Rotate({0, 1});  // pins (30, -30) and (30, 30): the band turns along
    EXPECT_TRUE(r->HitBody({24, -26}));
    EXPECT_FALSE(r->HitBody({36, 0}));
}

TEST(CircuitElement, WireContainsOnlyPointsStrictlyInside) {
    const CCircWire v({30, -20}, {30, 20}, {0, 1});
    const CCircWire h({40, 0}, {0, 0}, {1, 0});
    EXPECT_TRUE(v.ContainsStrictly({30, 0}));
    EXPECT_FALSE(v.ContainsStrictly({30, 20}));
    EXPECT_FALSE(v.ContainsStrictly({30, -20}));
    EXPECT_FALSE(v.ContainsStrictly({30, 25}));
    EXPECT_FALSE(v.ContainsStrictly({31, 0}));
    EXPECT_TRUE(h.ContainsStrictly({39, 0}));
    EXPECT_FALSE(h.ContainsStrictly({-1, 0}));
    EXPECT_FALSE(CCircWire({5, 5}, {5, 5}, {1, 0}).ContainsStrictly({5, 5}));
}

TEST(CircuitElement, ConstrainedMovesKeepWiresOnTheirAxis) {
    struct Row {
        const char* name;
        CCircWire wire;
        CircuitPoint delta;
        int pin;
        CircuitPoint p0, p1, reported;
    } rows[] = {
        {"horizontal, end 0",
         CCircWire({0, 0}, {40, 0}, {1, 0}),
         {5, 7},
         0,
         {5, 7},
         {40, 7},
         {0, 7}},
        {"horizontal, end 1",
         CCircWire({0, 0}, {40, 0}, {1, 0}),
         {5, 7},
         1,
         {0, 7},
         {45, 7},
         {0, 7}},
        {"vertical, end 1", CCircWire({0, 0}, {0, 40}, {0, 1}), {5, 7}, 1, {5, 0}, {5, 47}, {5, 0}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.wire.MovePin(row.delta, row.pin), row.reported);
        EXPECT_EQ(row.wire.p0, row.p0);
        EXPECT_EQ(row.wire.p1, row.p1);
        EXPECT_EQ(row.wire.OtherEndMotion({1, 1}),
                  (row.wire.IsHorizontal() ? CircuitPoint{0, 1} : CircuitPoint{1, 0}));
    }
    auto r = DeviceAt(CircuitCode::kResistor, {0, 0});
    EXPECT_EQ(r->MovePin({5, 7}, 1), (CircuitPoint{5, 7}));
    EXPECT_EQ(r->GetPin(0), (CircuitPoint{5, 7}));
    EXPECT_EQ(r->OtherEndMotion({1, 0}), (CircuitPoint{1, 0}));
}

TEST(CircuitElement, MoveByNodesTakesEachEndsFactors) {
    CCircWire w({0, 0}, {40, 0}, {1, 0});
    w.node0 = 0;
    w.node1 = 1;
    const std::vector<CircuitPoint> factors = {{1, 1}, {0, 1}};
    w.MoveByNodes({10, 20}, factors);
    EXPECT_EQ(w.p0, (CircuitPoint{10, 20}));
    EXPECT_EQ(w.p1, (CircuitPoint{40, 20}));
    // A node number beyond the factors does not move (and reads nothing).
    w.node1 = 99;
    w.MoveByNodes({10, 20}, factors);
    EXPECT_EQ(w.p1, (CircuitPoint{40, 20}));
}

TEST(CircuitElement, TextBoxesWithoutAContext) {
    struct Row {
        const char* name;
        std::int32_t code;
        CircuitPoint rotation;  // applied to a device at the origin
        std::string text;
        IntRect nameBox, valueBox;
    } rows[] = {
        // Anchor 0 of the resistor at (30, -7); the value "1" is 18 x 21,
        // the name "R1" 26 x 21, above it by the value's text height 16.
        {"horizontal resistor", 1, {1, 0}, "R1", {17, -44, 43, -23}, {21, -28, 39, -7}},
        // Turned a quarter: anchor 1 (30, 7) turned about (30, 0) lies at
        // (23, 0); boxes left of it, the name up by 2 - 21 / 2.
        {"vertical resistor", 1, {0, 1}, "R1", {-3, -18, 23, 3}, {5, -2, 23, 19}},
        {"block shows no value", 6, {1, 0}, "Block1", {1, -31, 59, -10}, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto d = DeviceAt(row.code, {0, 0});
        d->name = row.text;
        d->Rotate(row.rotation);
        d->LayoutTexts(nullptr);
        const IntRect& n = d->shape.nameBox;
        const IntRect& v = d->shape.valueBox;
        EXPECT_EQ(RecordingPainter::Rect(n), RecordingPainter::Rect(row.nameBox));
        EXPECT_EQ(RecordingPainter::Rect(v), RecordingPainter::Rect(row.valueBox));
    }
    // A two-character name gets a 26 x 21 box.
    auto d = DeviceAt(CircuitCode::kCapacitor, {0, 0});
    d->name = "C7";
    d->LayoutTexts(nullptr);
    EXPECT_EQ(d->shape.nameBox.right - d->shape.nameBox.left, 26);
    EXPECT_EQ(d->shape.nameBox.bottom - d->shape.nameBox.top, 21);
}

TEST(CircuitElement, TextsCountCharactersNotBytes) {
    auto d = DeviceAt(CircuitCode::kResistor, {0, 0});
    d->name =
        "\xCE\xA9"
        "1";  // Greek capital omega and 1: two characters
    d->LayoutTexts(nullptr);
    EXPECT_EQ(d->shape.nameBox.right - d->shape.nameBox.left, 26);
}

TEST(CircuitElement, BoundsHoldBodyAndTexts) {
    auto r = DeviceAt(CircuitCode::kResistor, {0, 0});
    r->LayoutTexts(nullptr);
    const FloatRect b = r->GetBounds();
    EXPECT_EQ(b.x0, -3.0f);
    EXPECT_EQ(b.x1, 63.0f);
    EXPECT_EQ(b.y0, -44.0f);  // the name box below the value box
    EXPECT_EQ(b.y1, 8.0f);
    const CCircWire w({0, 0}, {0, 50}, {0, 1});
    const FloatRect wb = w.GetBounds();
    EXPECT_EQ(wb.x0, -4.0f);
    EXPECT_EQ(wb.y1, 54.0f);
    EXPECT_EQ(w.GetTextRect().x0, 1000.0f);
}

TEST(CircuitElement, DrawsItsSymbolThroughThePainter) {
    auto r = DeviceAt(CircuitCode::kResistor, {0, 0});
    r->LayoutTexts(nullptr);
    r->free0 = true;
    RecordingPainter painter(1.0, true);
    r->Draw(painter, true);
    EXPECT_EQ(painter.calls.front(), "selected");
    EXPECT_EQ(painter.Count("move"), 1);
    EXPECT_EQ(painter.Count("line"), 9);
    // The zigzag's third point (13, 7) is drawn with y flipped.
    EXPECT_EQ(painter.calls[4], "line (13,-7)");
    // At one pixel a unit the markers are 2 pixels about the pin; the free
    // pin's is square and one pixel larger, the other round.
    EXPECT_EQ(painter.Count("rectangle (-3,-3,3,3)"), 1);
    EXPECT_EQ(painter.Count("ellipse (58,-2,62,2)"), 1);
    EXPECT_EQ(painter.Count("text R"), 1);
    EXPECT_EQ(painter.Count("text 1 "), 1);
    EXPECT_EQ(painter.Count("marker"), 0);

    // A block whose label check fails carries the marker about its body's
    // centre (30, 0): world (22, -8, 38, 8), y flipped by the mapping.
    auto block = DeviceAt(CircuitCode::kBlock, {0, 0});
    RecordingPainter marked;
    marked.blockStatus = 3;
    block->Draw(marked, false);
    EXPECT_EQ(marked.Count("marker (22,7,39,-8)"), 1);
    EXPECT_EQ(marked.Count("rectangle"), 1);  // the block's box
    EXPECT_EQ(marked.Count("text"), 1);       // its name only
}

// A value text that is one number shows as its shortest decimal (what an
// older build wrote with six decimals, too); anything else as written. The
// text the device holds stays as it was.
TEST(CircuitElement, ANumberShowsInItsShortestFormAndAFormulaAsWritten) {
    const struct Row {
        const char* name;
        std::string value;
        std::string shown;
    } rows[] = {
        {"six decimals of an older build", "100.000000", "100"},
        {"a small one", "0.005000", "0.005"},
        {"a unit value", "1.000000", "1"},
        {"an exponent written long", "1.000e-03", "0.001"},
        {"an exponent shorter than the fixed form stays", "1e-3", "1e-3"},
        {"a short exponent", "2e-06", "2e-6"},
        {"a large one typed short", "1e6", "1e6"},
        {"a large one typed long", "1000000.0", "1000000"},
        {"a tiny one keeps its exponent", "1e-20", "1e-20"},
        {"a large one", "123456789.000", "123456789"},
        {"negative", "-0.50", "-0.5"},
        {"a sign", "+2.50", "2.5"},
        {"blanks around", "  10.0\t", "10"},
        {"a formula", "2*pi*50", "2*pi*50"},
        {"a number and more", "10 ohm", "10 ohm"},
        {"a decimal comma", "1,5", "1,5"},
        {"two signs", "+-1", "+-1"},
        {"a lone sign", "+", "+"},
        {"hexadecimal", "0x10", "0x10"},
        {"infinity", "inf", "inf"},
        {"beyond a double", "1e999", "1e999"},
        {"empty", "", ""},
        {"blanks only", "  ", "  "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DeviceValueShown(row.value), row.shown);
        // A number shown reads back as the number written.
        const double written = std::strtod(row.value.c_str(), nullptr);
        if (row.shown != row.value) EXPECT_EQ(std::strtod(row.shown.c_str(), nullptr), written);
    }
    // The shortest text reads back exactly, and is no longer than the
    // plain %.17g form.
    for (const double v : {0.1, 1.0 / 3.0, 100.0, 0.005, 1e-3, 6.02214076e23, -2.5e-300}) {
        SCOPED_TRACE(v);
        const std::string text = ShortestDeviceNumber(v);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), v);
        char plain[32];
        std::snprintf(plain, sizeof plain, "%.17g", v);
        EXPECT_LE(text.size(), std::string(plain).size());
    }
    const struct {
        double value;
        const char* text;
    } written[] = {{0.005, "0.005"},
                   {100.0, "100"},
                   {1e-3, "0.001"},
                   {1e-4, "0.0001"},
                   {1e-5, "1e-5"},
                   {2e-6, "2e-6"},
                   {1e-20, "1e-20"},
                   {999999999.0, "999999999"},
                   {1e9, "1e9"},
                   {6.02214076e23, "6.02214076e23"},
                   {-2.5e-300, "-2.5e-300"},
                   {0.0, "0"}};
    for (const auto& w : written) EXPECT_EQ(ShortestDeviceNumber(w.value), w.text);

    // The device lays out and draws the short text, and keeps its own.
    auto r = DeviceAt(CircuitCode::kResistor, {0, 0});
    r->value = "100.000000";
    r->LayoutTexts(nullptr);
    // Three characters of 8 and the box's 10.
    EXPECT_EQ(r->shape.valueBox.right - r->shape.valueBox.left, 34);
    RecordingPainter painter(1.0, true);
    r->Draw(painter, false);
    EXPECT_EQ(painter.Count("text 100 "), 1);
    EXPECT_EQ(painter.Count("text 100.000000"), 0);
    EXPECT_EQ(r->value, "100.000000");
    EXPECT_EQ(r->ToRecord().value, "100.000000");
}

TEST(CircuitElement, NamesMadeUniqueKeepTheirPrefix) {
    auto doc = circuit_test::NewDoc();
    doc->AddDevice({0, 0}, CircuitCode::kResistor)->name = "R1";
    doc->AddDevice({100, 0}, CircuitCode::kResistor)->name = "R12";
    doc->AddDevice({200, 0}, CircuitCode::kBlock)->name = "R2";  // blocks apart
    struct Row {
        const char* name;
        std::int32_t code;
        std::string before, after;
    } rows[] = {
        {"R12 among R1 and R12", 1, "R12", "R2"},
        {"all digits", 1, "123", "1"},
        {"no digits", 3, "C", "C1"},
        {"block R7 among block R2", 6, "R7", "R1"},
        {"only trailing digits go", 6, "R2x2", "R2x1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto d = DeviceAt(row.code, {0, 300});
        d->name = row.before;
        d->MakeNameUnique(*doc);
        EXPECT_EQ(d->name, row.after);
    }
}

}  // namespace circuit_element_test

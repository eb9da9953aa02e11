/*
 * Checks how a label's stored resistivities are turned into conductivities, and which stored items
 * are refused. Item builds a label body from a code word and raw floats, and Decode reads that
 * body back through ItemRef and DecodeConductivities, so the table tests exercise the byte layout
 * as well as the arithmetic. One test lets CFAreaBody encode the record instead, tying the writing
 * side to the same reader.
 */
#include "data/current_flow_material.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data/label_body.h"
#include "data/labels_electro.h"
#include "platform/exceptions.h"

namespace {

// Stores each float as four bytes, lowest first, whatever the byte order of the host: 0.5f has the
// bits 0x3F000000 and becomes 00 00 00 3F. The memcpy reads the bits without breaking the aliasing
// rules.
LabelBody Item(std::uint16_t codeWord, const std::vector<float>& values) {
    LabelBody body;
    std::vector<std::uint8_t> payload(4 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        for (int b = 0; b < 4; ++b) payload[4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
    AppendItem(body, payload.data(), payload.size(), codeWord);
    return body;
}

// Reads the item at offset 0, the only one Item appends. The label name is what a refusal must
// report as its file name.
CurrentFlow::Conductivities Decode(const LabelBody& body) {
    return CurrentFlow::DecodeConductivities(ItemRef::At(body, 0, "area label \"Bar\""),
                                             "area label \"Bar\"");
}

}  // namespace

TEST(CurrentFlowMaterial, ConductivityIsTheReciprocalAndZeroStaysZero) {
    struct Row {
        float rho;
        float sigma;
    } rows[] = {{0.0f, 0.0f}, {0.5f, 2.0f}, {0.25f, 4.0f}, {4.0f, 0.25f}, {1.0f, 1.0f}};
    // The nonzero values are powers of two, whose reciprocals are exact in a float, so plain
    // equality is right here. Zero must give zero, not infinity.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rho);
        const std::optional<float> sigma = CurrentFlow::ConductivityOfResistivity(row.rho);
        // Fatal, since the next line dereferences the optional.
        ASSERT_TRUE(sigma.has_value());
        EXPECT_EQ(*sigma, row.sigma);
    }
    // Copper: 1.7e-8 ohm m is 5.88e7 S/m.
    EXPECT_NEAR(*CurrentFlow::ConductivityOfResistivity(1.7e-8f), 1 / 1.7e-8, 1e-6 / 1.7e-8);
    // No conductivity for values no material has, nor for one so small that
    // its reciprocal leaves the float range.
    for (float bad : {-1.0f, -1e-30f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN(), FLT_TRUE_MIN}) {
        // FLT_TRUE_MIN is 2 to the power -149; its reciprocal, 2 to the power 149, lies beyond the
        // largest float, just under 2 to the power 128.
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CurrentFlow::ConductivityOfResistivity(bad).has_value());
    }
}

TEST(CurrentFlowMaterial, ItemDecodesToTheConductivityPair) {
    struct Row {
        const char* name;
        std::uint16_t code;
        // The floats as they lie in the item, x first; the pair after them holds the expected
        // conductivities.
        std::vector<float> stored;
        float x, y;
    } rows[] = {
        {"no material", 0, {0.0f, 0.0f}, 0.0f, 0.0f},
        {"isotropic", 0, {0.5f, 0.5f}, 2.0f, 2.0f},
        {"anisotropic", 0, {0.5f, 0.25f}, 2.0f, 4.0f},
        {"polar frame, ratio 1:10", 1, {0.01f, 0.001f}, 1 / 0.01f, 1 / 0.001f},
        {"one direction without material", 0, {0.5f, 0.0f}, 2.0f, 0.0f},
        {"a longer payload is cut to the pair", 0, {0.5f, 0.25f, -7.0f}, 2.0f, 4.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CurrentFlow::Conductivities sigma = Decode(Item(row.code, row.stored));
        // Compared with a small tolerance because values such as 0.01f have no exact reciprocal in
        // a float.
        EXPECT_FLOAT_EQ(sigma.x, row.x);
        EXPECT_FLOAT_EQ(sigma.y, row.y);
        // Guards the rows with a stored zero, where a plain division would give infinity.
        EXPECT_TRUE(std::isfinite(sigma.x) && std::isfinite(sigma.y));
    }
}

TEST(CurrentFlowMaterial, RecordEncodedByTheLabelReadsAsConductivities) {
    // What the page and the automation objects store (resistivities) is what
    // the readers invert.
    CFAreaBody block;
    block.frame = 1;
    block.resistivityX = 0.02f;
    block.resistivityY = 0.2f;
    LabelBody body;
    block.Encode(body);
    // 1 / 0.02 = 50 and 1 / 0.2 = 5; unequal values also show that x and y are not exchanged on
    // the way.
    const CurrentFlow::Conductivities sigma = Decode(body);
    EXPECT_FLOAT_EQ(sigma.x, 50.0f);
    EXPECT_FLOAT_EQ(sigma.y, 5.0f);
}

TEST(CurrentFlowMaterial, ItemsWithoutTwoInvertibleNumbersAreRefused) {
    struct Row {
        const char* name;
        LabelBody body;
        // A fragment the exception text must contain, so a row cannot pass by being refused for
        // another reason.
        const char* detail;
    } rows[] = {
        {"formula bit", Item(0x2000, {0.5f, 0.5f}), "formula or curve"},
        {"curve bits", Item(0xC000, {0.5f, 0.5f}), "formula or curve"},
        {"curve in use alone", Item(0x4001, {0.5f, 0.5f}), "formula or curve"},
        {"one float only", Item(0, {0.5f}), "item 0"},
        {"negative X", Item(0, {-0.5f, 0.5f}), "resistivity in X"},
        {"not a number in Y", Item(1, {0.5f, std::numeric_limits<float>::quiet_NaN()}),
         "resistivity in Y"},
        {"too small to invert", Item(0, {FLT_TRUE_MIN, 0.5f}), "no conductivity"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Caught by hand because the exception's fields are inspected. An item that decodes
        // reaches ADD_FAILURE, and an exception of another type escapes to GoogleTest, which fails
        // the test.
        try {
            Decode(row.body);
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            EXPECT_EQ(e.m_strFileName, "area label \"Bar\"");
            EXPECT_NE(std::string(e.what()).find(row.detail), std::string::npos) << e.what();
        }
    }
}

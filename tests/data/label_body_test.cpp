/*
 * Checks the byte layout of a label body: a run of items, each a 16-bit length L, a 16-bit word of
 * code and flags, and L − 2 payload bytes, with the low byte of each number first. Items go in
 * through AppendItem and AppendCurveItem and come out through ForEachItem or BodyWalker as ItemRef
 * objects that know their offset and payload. The tests compare written bytes with arrays made by
 * hand, walk a stored fixture and encode it again, and damage lengths, counts and streams to pin
 * down what is refused and what is kept.
 */
#include "data/label_body.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_item.h"
#include "platform/exceptions.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector and no error, so the size check in the
// calling test is what reports a missing fixture. Binary mode and istreambuf_iterator keep bytes
// that would otherwise be taken for line ends or white space.
ByteVector ReadFixture(const std::string& name) {
    std::ifstream in(std::string(CALVORA_FIXTURES_DIR) + "/data/" + name, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Visited {
    int code;
    int flags;
    std::size_t offset;
    std::size_t payloadSize;
};

// Copies plain numbers out of each ItemRef, so the result stays usable after the body is gone. A
// damaged body throws out of the walk, and then no partial list is returned.
std::vector<Visited> Walk(const ByteVector& body) {
    std::vector<Visited> items;
    ForEachItem(body, [&](const ItemRef& item) {
        items.push_back({item.Code(), item.Flags(), item.Offset(), item.Payload().size()});
    });
    return items;
}

TEST(LabelBodyTest, AppendedItemsHaveTheExactLayout) {
    // Payloads of 4, 0 and 9 bytes: 8 + 4 + 13 = 25 bytes.
    LabelBody body;
    const std::uint8_t four[] = {0x00, 0x00, 0x80, 0x3F};  // 1.0f
    const char nine[] = "abcdefgh";                        // 8 letters and the zero byte
    AppendItem(body, four, 4, 0x0014);
    AppendItem(body, nullptr, 0, 0x00B4);
    AppendItem(body, nine, 9, 0x2015);

    // L counts the code word and the payload but not itself: 4 payload bytes give 6, none give 2
    // and 9 give 11 (0x0B). The odd payload gets no padding.
    const ByteVector expected = {
        0x06, 0x00, 0x14, 0x00, 0x00, 0x00, 0x80, 0x3F,  // item 20
        0x02, 0x00, 0xB4, 0x00,                          // item 180
        0x0B, 0x00, 0x15, 0x20, 'a',  'b',  'c',  'd',
        'e',  'f',  'g',  'h',  0x00,  // item 21 | formula
    };
    EXPECT_EQ(body, expected);

    const std::vector<Visited> items = Walk(body);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].code, 20);
    EXPECT_EQ(items[0].payloadSize, 4u);
    EXPECT_EQ(items[1].code, 180);
    EXPECT_EQ(items[1].offset, 8u);
    EXPECT_EQ(items[1].payloadSize, 0u);
    // 0x2015 splits into code 0x15 = 21 and flag 0x2000; the flags keep their place in the word
    // and are not shifted down.
    EXPECT_EQ(items[2].code, 21);
    EXPECT_EQ(items[2].flags, 0x2000);
    EXPECT_EQ(items[2].offset, 12u);
    EXPECT_EQ(items[2].payloadSize, 9u);
}

TEST(LabelBodyTest, EmptyBodyHasNoItems) { EXPECT_TRUE(Walk({}).empty()); }

TEST(LabelBodyTest, FixtureBodyWalksDecodesAndEncodesBackByteForByte) {
    // A magnetostatic area body: a curve item (code 0, flags 0xC000, two
    // points), a source item 65 (kind word 1, value 2.5) and a coercive force
    // item 40 (1000, 0).
    const ByteVector file = ReadFixture("ms_area.body");
    // The items take 4 + 58, 4 + 6 and 4 + 8 bytes, so they start at 0, 62 and 72 and end at 84.
    ASSERT_EQ(file.size(), 84u);

    const std::vector<Visited> items = Walk(file);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].code, 0);
    EXPECT_EQ(items[0].flags, 0xC000);
    EXPECT_EQ(items[0].payloadSize, 58u);
    EXPECT_EQ(items[1].code, 65);
    EXPECT_EQ(items[1].offset, 62u);
    EXPECT_EQ(items[2].code, 40);
    EXPECT_EQ(items[2].offset, 72u);

    BodyWalker walker(file);
    ItemRef item;
    ASSERT_TRUE(walker.Next(item));
    LabelCurve curve;
    CurveFromItem(item, curve);
    ASSERT_EQ(curve.Count(), 2);
    EXPECT_EQ(curve.view[2], 100.0f);
    EXPECT_EQ(curve.view[3], 2.0f);
    EXPECT_EQ(curve.At(0).b, 0.5f);
    EXPECT_EQ(curve.At(1).x, 100.0f);
    EXPECT_EQ(curve.At(1).y, 1.0f);
    EXPECT_EQ(curve.At(1).b, 0.01f);
    EXPECT_EQ(curve.EmptyValue(), 0.0f);  // the first point's value

    ASSERT_TRUE(walker.Next(item));
    DataAreaSourceRW source(66, 65, 1.0);
    source.ReadSourceFromBody(item, true);
    EXPECT_EQ(source.SourceKind(), DataAreaSourceRW::kTotalCurrent);
    EXPECT_EQ(source.PlainValue(), 2.5f);

    ASSERT_TRUE(walker.Next(item));
    // Copied while item still stands for the third item, because the same ItemRef is passed to the
    // final Next call.
    const ByteVector coercive(item.Payload().begin(), item.Payload().end());
    EXPECT_FALSE(walker.Next(item));

    // The items have to be appended in the order they were read. AppendCurveItem takes the word of
    // code and flags as an argument, so 0xC000 is given again here.
    LabelBody encoded;
    AppendCurveItem(encoded, curve, 0xC000);
    source.WriteToBody(encoded);
    AppendItem(encoded, coercive.data(), coercive.size(), 40);
    EXPECT_EQ(encoded, file);
}

TEST(LabelBodyTest, CurvePayloadBytes) {
    LabelCurve curve;
    curve.view[0] = -1.0f;
    curve.view[1] = 0.0f;
    curve.view[2] = 4.0f;
    curve.view[3] = 5.0f;
    // The five values of the first point all differ, so two fields written in the wrong order
    // would change the bytes.
    ASSERT_TRUE(curve.AppendNode({0.0f, 1.0f, 2.0f, 0.5f, -1.0f}));
    ASSERT_TRUE(curve.AppendNode({1.0f, 2.0f, 0.0f, 0.0f, 0.0f}));
    ASSERT_TRUE(curve.AppendNode({4.0f, 3.0f, 0.5f, 0.0f, 0.0f}));

    LabelBody body;
    AppendCurveItem(body, curve, 0xC015);
    const ByteVector expected = {
        0x50, 0x00, 0x15, 0xC0,                          // L = 80, code 21 | curve
        0x03, 0x00,                                      // three points
        0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x00,  // view -1, 0
        0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0xA0, 0x40,  // view 4, 5
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00,
        0x00, 0x40, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF,  // 0, 1, 2, 0.5, -1
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 1, 2, 0, 0, 0
        0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00,
        0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 4, 3, 0.5, 0, 0
    };
    ASSERT_EQ(body.size(), 82u);  // payload 18 + 3 × 20 = 78
    EXPECT_EQ(body, expected);

    // The stream writer gives the same payload.
    ItemDataStreamOut out;
    WriteCurveToStream(out, curve);
    const std::string streamed = out.str();
    // Skipping four bytes leaves out the length and the code word, which the stream writer does
    // not produce.
    EXPECT_EQ(ByteVector(streamed.begin(), streamed.end()),
              ByteVector(body.begin() + 4, body.end()));

    // A curve without points is its 18-byte header.
    LabelBody empty;
    AppendCurveItem(empty, LabelCurve(), 0xC015);
    EXPECT_EQ(empty.size(), 4u + 18u);
    EXPECT_EQ(empty[0], 20);
}

TEST(LabelBodyTest, TextPayloadRoundTrip) {
    ItemDataStreamOut out;
    WriteTextToStream(out, "abc");
    // The length is given because a string built from the literal alone would end before the zero
    // byte.
    EXPECT_EQ(out.str(), std::string("abc\0", 4));

    const ByteVector payload = {'a', 'b', 'c', 0};
    ItemDataStreamIn in(payload);
    // Starts non-empty to show that reading replaces the text and does not append to it.
    std::string text = "previous";
    ReadTextFromStream(in, text);
    EXPECT_EQ(text, "abc");
    // The zero byte must be consumed as well, or the next read from the stream would start one
    // byte early.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

TEST(LabelBodyTest, ShortReadsKeepTheBytesNotRead) {
    {
        const ByteVector payload = {0x11, 0x22};
        ItemDataStreamIn in(payload);
        float value;
        const std::uint32_t before = 0xAABBCCDD;
        std::memcpy(&value, &before, 4);
        ReadFloatFromStream(in, value);
        std::uint32_t after;
        std::memcpy(&after, &value, 4);
        // 0xAABBCCDD lies in memory as DD CC BB AA on a little-endian machine; 11 22 replace the
        // first two bytes and BB AA stay.
        EXPECT_EQ(after, 0xAABB2211u);
        EXPECT_TRUE(in.fail());
    }
    {
        const ByteVector payload = {0x7F};
        ItemDataStreamIn in(payload);
        std::uint16_t value = 0x1234;
        ReadInt16FromStream(in, value);
        EXPECT_EQ(value, 0x127F);
    }
    {
        // A curve whose count promises more points than the payload holds
        // keeps only the whole points.
        LabelBody body;
        LabelCurve curve;
        curve.AppendNode({0, 1, 0, 0, 0});
        curve.AppendNode({1, 2, 0, 0, 0});
        AppendCurveItem(body, curve, 0xC000);
        body[4] = 5;                   // count 5
        body.resize(body.size() - 3);  // second point cut short
        // The body is now 62 − 3 = 59 bytes, so L becomes 57 and only the count is wrong. Of the
        // 55 payload bytes 18 are the header, and the other 37 hold one whole point and 17 bytes
        // of the next. One byte is enough to store L while it is below 256.
        body[0] = static_cast<std::uint8_t>(body.size() - 2);
        LabelCurve read;
        CurveFromItem(ItemRef::At(body, 0), read);
        ASSERT_EQ(read.Count(), 1);
        EXPECT_EQ(read.At(0).y, 1.0f);
        EXPECT_EQ(read.EmptyValue(), 1.0f);
    }
}

TEST(LabelBodyTest, CurveReaderDropsPointsOutOfOrder) {
    LabelBody body;
    LabelCurve curve;
    curve.AppendNode({0, 1, 0, 0, 0});
    curve.AppendNode({2, 2, 0, 0, 0});
    AppendCurveItem(body, curve, 0xC000);
    // Third point at x = 1 after x = 2: written by hand after the others.
    const std::uint8_t point[20] = {0x00, 0x00, 0x80, 0x3F};
    body.insert(body.end(), point, point + 20);
    // 62 + 20 = 82 bytes give L = 80. Length and count are both right, so the order of x is the
    // only reason to drop the point; it is not sorted in between the others.
    body[0] = static_cast<std::uint8_t>(body.size() - 2);
    body[4] = 3;
    LabelCurve read;
    CurveFromItem(ItemRef::At(body, 0), read);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.At(1).x, 2.0f);
}

struct DamagedRow {
    const char* name;
    ByteVector body;
    std::size_t goodItems;  // items handed out before the damaged one
    // Start of the item whose length is wrong, which the exception text has to name.
    std::size_t badOffset;
};

// An L below 2 cannot cover the code word, and 0xFFFF and 0x8000 are negative as signed 16-bit
// numbers. L = 7 in an 8-byte body would end at byte 9. In the damaged second item L = 10 at
// offset 8 would end at byte 20 of 14.
const DamagedRow kDamagedRows[] = {
    {"negative_length", {0xFF, 0xFF, 0x14, 0x00, 0, 0, 0, 0}, 0, 0},
    {"most_negative_length", {0x00, 0x80, 0x14, 0x00}, 0, 0},
    {"length_below_code_word", {0x01, 0x00, 0x14, 0x00}, 0, 0},
    {"zero_length", {0x00, 0x00, 0x14, 0x00}, 0, 0},
    {"one_byte_past_the_end", {0x07, 0x00, 0x14, 0x00, 0, 0, 0, 0}, 0, 0},
    {"oversized_length", {0xFF, 0x7F, 0x14, 0x00, 0, 0}, 0, 0},
    {"truncated_head", {0x02, 0x00, 0x14}, 0, 0},
    {"damaged_second_item",
     {0x06, 0x00, 0x14, 0x00, 0, 0, 0, 0, 0x0A, 0x00, 0x15, 0x00, 0, 0},
     1,
     8},
    {"stray_byte_after_items", {0x02, 0x00, 0x8C, 0x00, 0x00}, 1, 4},
};

// Items before the damaged one are still handed out, so a caller of ForEachItem has to expect a
// throw after its callback has already run. The text given as the last argument comes back in
// m_strFileName.
TEST(LabelBodyTest, WalkRefusesDamagedLengths) {
    for (const DamagedRow& row : kDamagedRows) {
        SCOPED_TRACE(row.name);
        std::size_t visited = 0;
        try {
            ForEachItem(
                row.body,
                [&](const ItemRef& item) {
                    ++visited;
                    // Every item handed out lies inside the body.
                    EXPECT_LE(item.Offset() + item.Size(), row.body.size());
                },
                "test.dat label \"A\"");
            ADD_FAILURE() << "walk accepted a damaged body";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            EXPECT_EQ(e.m_strFileName, "test.dat label \"A\"");
            EXPECT_NE(e.m_detail.find("offset " + std::to_string(row.badOffset)), std::string::npos)
                << e.m_detail;
        }
        EXPECT_EQ(visited, row.goodItems);
    }
}

// The accepted neighbour of the row with L = 7: here 2 + 6 ends at byte 8, the size of the body.
TEST(LabelBodyTest, ItemThatFillsTheBodyExactlyIsAccepted) {
    const ByteVector body = {0x06, 0x00, 0x14, 0x00, 1, 2, 3, 4};
    const std::vector<Visited> items = Walk(body);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].payloadSize, 4u);
}

TEST(LabelBodyTest, AppendRefusesPayloadsTheLengthFieldCannotHold) {
    LabelBody body = {0x02, 0x00, 0x8C, 0x00};
    const ByteVector before = body;
    const std::vector<std::uint8_t> largest(kMaxItemPayload, 0x5A);
    AppendItem(body, largest.data(), largest.size(), 21);
    ASSERT_EQ(body.size(), before.size() + kMaxItemPayload + 4);
    // The item already in the body takes four bytes, so the new length stands at index 4. It is
    // 32765 payload bytes plus the code word.
    EXPECT_EQ(body[4], 0xFF);  // L = 32767
    EXPECT_EQ(body[5], 0x7F);
    EXPECT_EQ(Walk(body).size(), 2u);

    LabelBody small = before;
    const std::vector<std::uint8_t> tooLong(kMaxItemPayload + 1, 0x5A);
    EXPECT_THROW(AppendItem(small, tooLong.data(), tooLong.size(), 21), CArchiveException);
    // The refusal must leave the body as it was, since a half-written item would spoil the walk
    // over it.
    EXPECT_EQ(small, before);

    // 1637 points fit an item, 1638 do not.
    LabelCurve curve;
    // 18 + 20 × 1637 = 32758 bytes stay within the limit of 32765, while one more point makes
    // 32778. The x values rise with i, and 2000 lies above the last one, 1636.
    for (int i = 0; i < 1637; ++i) ASSERT_TRUE(curve.AppendNode({float(i), 1, 0, 0, 0}));
    LabelBody curveBody;
    AppendCurveItem(curveBody, curve, 0xC000);
    EXPECT_EQ(curveBody.size(), 4u + 18u + 20u * 1637u);
    curve.AppendNode({2000.0f, 1, 0, 0, 0});
    LabelBody refused;
    EXPECT_THROW(AppendCurveItem(refused, curve, 0xC000), CArchiveException);
    EXPECT_TRUE(refused.empty());
}

TEST(LabelBodyTest, WritersStopOnABadStream) {
    ItemDataStreamOut out;
    out.setstate(std::ios::badbit);
    WriteFloatToStream(out, 1.0f);
    WriteInt16ToStream(out, 7);
    out.clear();
    EXPECT_TRUE(out.str().empty());
}

TEST(LabelBodyTest, CopyCurveIsIndependent) {
    LabelCurve source;
    source.AppendNode({0, 1, 0.5f, 0, 0});
    source.AppendNode({3, 2, 0, 0, 0});
    source.view[2] = 7;
    source.viewFlags = LabelCurve::kZoomedIn;
    source.SetEmptyValue(0.25f);
    source.SetChanged(true);
    LabelCurve copy;
    // The target's own point must vanish: the copy ends with two points, not three.
    copy.AppendNode({-1, -1, 0, 0, 0});
    CopyCurve(copy, source);
    EXPECT_TRUE(copy.IsChanged()) << "an edited curve's copy is an edited curve";
    // The source is changed after copying, so points or view numbers shared between the two would
    // show in the checks below.
    source.RemovePoint(0);
    source.view[2] = 0;
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.At(0).b, 0.5f);
    EXPECT_EQ(copy.view[2], 7.0f);
    EXPECT_EQ(copy.viewFlags, LabelCurve::kZoomedIn);
    EXPECT_EQ(copy.EmptyValue(), 0.25f);
}

}  // namespace

// The point solver's request and result files: every number that becomes
// an integer is taken only when it is a whole number in range (anything
// else is refused with a message naming it), and what reads writes back to
// a fixed point: written, read and written again gives the same bytes.

#include "study/atelion/point_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty string, and the row using it then fails because the number it expects is missing from the
// message.
std::string PointFixture(const std::string& name) {
    std::ifstream in(std::string(CALVORA_FIXTURES_DIR) + "/roundtrip/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The start shared by the requests below; its closing empty line ends the section, so the next one
// can be appended directly.
const std::string kHead = "[GENERAL]\r\nDLL=Coax\r\nLIBRARY=/x/Coax.so\r\n\r\n";

// The parameter is a whole KEY=value line, and an empty one leaves the input section out, giving a
// request with no inputs. The number is inserted as raw text so that malformed and oversized
// numbers can be tried.
std::string Request(const std::string& parameter, const std::string& number) {
    std::string text = kHead;
    if (!parameter.empty()) text += "[PARAMETER]\r\nDESCRIPTION=a\r\n" + parameter + "\r\n\r\n";
    return text + "[POINT]\r\nNUMBER=" + number + "\r\n\r\n[END]\r\n";
}

// Number and code are both raw text, so either can be the one that is refused while the other
// stays valid.
std::string Result(const std::string& number, const std::string& code) {
    return "[RESULT]\r\nNUMBER=" + number + "\r\nSTATUS=failed\r\nCODE=" + code + "\r\n\r\n[END]\r\n";
}

// The limits are tested on both sides: 2147483647 is the largest 32-bit integer and reads, one
// more is refused. Names of inputs are compared without regard to case, so a and A clash, and a
// section after [END] is not counted as an input.
TEST(PointFiles, RequestsReadToAFixedPointOrAreRefused) {
    struct Row {
        const char* name;
        std::string text;
        std::string refusal;  // a part of the message; empty: the request reads
        std::int32_t number;
        int inputs;
    } rows[] = {
        {"a plain request", Request("PARAMTYPE=1", "1"), "", 1, 1},
        {"the largest point number", Request("", "2147483647"), "", 2147483647, 0},
        {"a point number past the integers", Request("", "2147483648"), "point number", 0, 0},
        {"a point number of 1e300", PointFixture("point_request_number_1e300.txt"), "'1e300'",
         0, 0},
        {"a point number that is no whole number", Request("", "2.5"), "point number", 0, 0},
        {"point number 0", Request("", "0"), "point number", 0, 0},
        {"the output kind", Request("PARAMTYPE=16", "1"), "", 1, 1},
        {"a kind between the known ones", Request("PARAMTYPE=7", "1"), "parameter type", 0, 0},
        {"a kind of 1e20", PointFixture("point_request_paramtype_1e20.txt"), "'1e20'", 0, 0},
        {"a negative kind", Request("PARAMTYPE=-1", "1"), "parameter type", 0, 0},
        // An input ended by the next section instead of its empty line is
        // still an input.
        {"an input without its empty line",
         kHead + "[PARAMETER]\r\nDESCRIPTION=a\r\n[POINT]\r\nNUMBER=3\r\n\r\n[END]\r\n", "", 3, 1},
        {"an input ended by the end of the file",
         kHead + "[POINT]\r\nNUMBER=3\r\n\r\n[END]\r\n[PARAMETER]\r\nDESCRIPTION=late\r\n", "", 3,
         0},
        {"two inputs of one name",
         kHead + "[PARAMETER]\r\nDESCRIPTION=a\r\n\r\n[PARAMETER]\r\nDESCRIPTION=A\r\n\r\n"
                 "[POINT]\r\nNUMBER=1\r\n\r\n[END]\r\n",
         "Two inputs", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh request and message for each row, so nothing left by one row can satisfy the
        // checks of the next.
        Atelion::PointRequest read;
        std::string error;
        const bool ok = Atelion::ReadPointRequest(row.text, &read, &error);
        // A refused row ends here, so its number and inputs columns are never compared and hold
        // only zeros. The message must contain the given part, which ties the refusal to the
        // expected cause.
        if (!row.refusal.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(row.refusal), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(read.number, row.number);
        EXPECT_EQ(read.inputs->Count(), row.inputs);
        // The first writing is compared with a second one, not with the row's text, because a
        // readable request may differ from the written form, for example by lacking the empty line
        // after an input.
        const std::string first = Atelion::WritePointRequest(read);
        Atelion::PointRequest again;
        ASSERT_TRUE(Atelion::ReadPointRequest(first, &again, &error)) << error;
        EXPECT_EQ(Atelion::WritePointRequest(again), first);
    }
}

// Codes may be negative and use the whole 32-bit range: -2147483648 reads and -2147483649 is
// refused. The last row has a valid code, so its refusal must come from the point number.
TEST(PointFiles, ResultsReadToAFixedPointOrAreRefused) {
    struct Row {
        const char* name;
        std::string text;
        std::string refusal;
        std::int32_t code;
    } rows[] = {
        {"a failure's code", Result("4", "-32768"), "", -32768},
        {"the smallest code", Result("4", "-2147483648"), "", INT32_MIN},
        {"a code past the integers", Result("4", "-2147483649"), "error code", 0},
        {"a code of -1e12", PointFixture("point_result_code_minus_1e12.txt"), "'-1e12'", 0},
        {"a code that is no whole number", Result("4", "0.5"), "error code", 0},
        {"a point number of 1e300", Result("1e300", "1"), "point number", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Atelion::PointResult read;
        std::string error;
        const bool ok = Atelion::ReadPointResult(row.text, &read, &error);
        // The code column means nothing for a refused row, which is left before the code is
        // compared.
        if (!row.refusal.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(row.refusal), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(read.code, row.code);
        // Only the code is compared directly; the round trip then checks that the written form
        // reads again and is stable.
        const std::string first = Atelion::WritePointResult(read);
        Atelion::PointResult again;
        ASSERT_TRUE(Atelion::ReadPointResult(first, &again, &error)) << error;
        EXPECT_EQ(Atelion::WritePointResult(again), first);
    }
}

}  // namespace

namespace {

// A worker slot's object file: it reads when it names the object and its
// library under the program's application line and ends; anything short of
// that is refused, and what reads writes back to the same bytes.
TEST(PointFiles, SlotObjectFilesReadBackOrAreRefused) {
    // The rows for a cut file and for another program are derived from this text, so they follow
    // the writer's format if it changes.
    const std::string written = Atelion::WriteSlotObject({"Coax", "/x/Coax.so"});
    // Replaces the application line up to its line end and keeps the rest, so that line alone can
    // cause the refusal. The written text must contain APPLICATION=, otherwise replace throws
    // std::out_of_range.
    const std::string foreign = [&] {
        std::string text = written;
        const auto at = text.find("APPLICATION=");
        return text.replace(at, text.find("\r\n", at) - at, "APPLICATION=Another program");
    }();
    struct Row {
        const char* name;
        std::string text;
        bool reads;
    } rows[] = {
        {"as written", written, true},
        {"cut before its end", written.substr(0, written.find("[END]")), false},
        {"without a library", "[SLOT]\r\nDLL=Coax\r\n\r\n[END]\r\n", false},
        {"without an object", "[SLOT]\r\nLIBRARY=/x/Coax.so\r\n\r\n[END]\r\n", false},
        {"another program's", foreign, false},
        {"a point request", "[GENERAL]\r\nDLL=Coax\r\nLIBRARY=/x/Coax.so\r\n\r\n[END]\r\n", false},
        {"empty", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Atelion::SlotObject object;
        std::string error;
        // The check does not stop the row on a mismatch, so the fields or the message below are
        // still examined.
        EXPECT_EQ(Atelion::ReadSlotObject(row.text, &object, &error), row.reads) << error;
        if (row.reads) {
            EXPECT_EQ(object.dllName, "Coax");
            EXPECT_EQ(object.library, "/x/Coax.so");
            // Here the result is compared with the row's own text, because the one row that reads
            // came from the writer.
            EXPECT_EQ(Atelion::WriteSlotObject(object), row.text);
        } else {
            // Each refusal must explain itself, even the one for an empty file.
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace

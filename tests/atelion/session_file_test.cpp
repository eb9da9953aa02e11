// The .aks session file: a written session reads back to the same bytes,
// the strict markers refuse what they should with their messages, and a
// save that cannot complete keeps the file that was there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "study/atelion/atelion_texts.h"
#include "study/atelion/session_doc.h"
#include "tests/atelion/atelion_test_support.h"

namespace {

// Builds small sessions in memory, writes them as .aks bytes, reads them back and compares both
// bytes and fields. MakeTwoByTwo fills a document from a fake object's parameters and result
// names; Save and Load go through files in the registry's directory, Write and Read through
// strings, and ReadAll fetches the raw bytes. The refusal table is built around one good text that
// its rows edit or cut, so the expected message belongs to that change. Where separately written
// bytes are compared, a FixedDate must be alive across the writes, because the date text comes
// from a static function pointer.
std::string SessionFixedDate() { return "12/15/26"; }

// Swaps the static DateText pointer for as long as the object lives. The destructor puts the old
// function back even when a failed ASSERT returns early from the test, so the constant date does
// not reach the next one.
struct FixedDate {
    // The old pointer is taken in the initialiser list, before the body overwrites it; taken
    // afterwards, it would be the fixed function and nothing would be restored.
    FixedDate() : previous(Atelion::SessionDoc::DateText) {
        Atelion::SessionDoc::DateText = &SessionFixedDate;
    }
    ~FixedDate() { Atelion::SessionDoc::DateText = previous; }
    std::string (*previous)();
};

// Opens in binary mode so that \r\n arrives as two bytes on any platform. A file that cannot be
// opened gives an empty string, not a failure, so callers first assert that the save succeeded.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A 2 x 2 session of the fake object: a outer (2, 3), b inner (10, 20),
// results a + b/100 + 1 and a + b written as the object would.
void MakeTwoByTwo(Atelion::SessionDoc& doc, atelion_test::FakeObject& object) {
    std::string err;
    doc.DLLName = "Coax";
    doc.AllParams = object.Parameters();
    doc.ResNames = object.ResultNames();
    // The first two parameters are the iterated ones. Item counts from 1 while SetVary counts from
    // 0, hence the i + 1 in the loop below.
    doc.AllParams->Item(1L)->IsVariable = true;
    doc.AllParams->Item(2L)->IsVariable = true;
    // Fractions of either sign below one: the file is expected to hold them without a leading
    // zero, as .5 and -.25.
    doc.AllParams->Item(1L)->Value = 0.5;
    doc.AllParams->Item(3L)->Value = -0.25;
    for (int i = 0; i < 2; ++i) {
        auto v = std::make_shared<AK::VarParameter>();
        v->Description = doc.AllParams->Item(static_cast<long>(i + 1))->Description;
        // Index 0 runs 2 to 3 by 1 and index 1 runs 10 to 20 by 10, two steps each. The loops over
        // a and b below must use the same numbers, or the variables and the points would disagree.
        v->Min = i == 0 ? 2 : 10;
        v->Max = i == 0 ? 3 : 20;
        v->Step = i == 0 ? 1 : 10;
        v->VarType = "Linear";
        doc.SetVary(i, v);
    }
    doc.VaryCount = 2;
    doc.IterCount = 2;
    for (double a : {2.0, 3.0}) {
        for (double b : {10.0, 20.0}) {
            auto pt = std::make_shared<AK::ResultPoint>();
            pt->Init(2, a, b);
            // For a = 2, b = 10 this is 2 + 0.1 + 1 = 3.1, and the sum is 12, which gives the file
            // line "2 10 3.1 12".
            pt->SetValue(1, a + b / 100 + 1);
            pt->SetValue(2, a + b);
            // The flag starts a new row at b = 10, so the four points form two rows: Count() is 2
            // and AllCount() is 4. In the file the same points carry the word Newline.
            doc.ResValues->Add(pt, b == 10.0);
        }
    }
}

TEST(SessionFile, ATwoByTwoSessionRoundTripsByteForByte) {
    atelion_test::StudyRegistry registry;
    FixedDate date;
    atelion_test::FakeObject object(registry.dir.Path().string());
    Atelion::SessionDoc doc;
    MakeTwoByTwo(doc, object);
    // In memory the iterator text separates its lines with a bare \r; the file holds them as lines
    // of their own ended by \r\n, and loading must bring the bare \r back.
    doc.IterData[0] = "first\rsecond\rthird";
    doc.PointErrors[3] = "The region between the conductors is empty.";
    const std::string path = registry.dir.File("study.aks");
    std::string err;
    ASSERT_TRUE(doc.Save(path, err)) << err;
    const std::string first = ReadAll(path);
    EXPECT_EQ(doc.FNSession(), path);
    EXPECT_TRUE(doc.Saved);

    // The lines a reader of the format relies on.
    for (const char* line :
         {"[GENERAL]\r\nAPPLICATION=Calvora\xE2\x84\xA2 Parametric Atelion v5.2\r\nDLL=Coax\r\n",
          "VALUE=.5\r\n", "VALUE=-.25\r\n", "ISVARIABLE=True\r\n",
          "[VARIABLE]\r\nDESCRIPTION=Outer "
          "radius\r\nFROM=10\r\nTO=20\r\nSTEP=10\r\nTYPE=Linear\r\n\r\n",
          "[RESULT NAMES]\r\nNAME=Capacitance\r\nNAME=Sum\r\n\r\n",
          "[ITERATOR DATA]\r\nfirst\r\nsecond\r\nthird\r\n\r\n",
          "[RESULT VALUES]\r\n2 10 3.1 12 Newline\r\n2 20 3.2 22\r\n3 10 4.1 13 Newline\r\n3 20 "
          "4.2 23\r\n\r\n",
          "[POINT ERRORS]\r\n3=The region between the conductors is empty.\r\n\r\n[END]\r\n"}) {
        SCOPED_TRACE(line);
        // The search looks anywhere in the file, so a fragment fixes the order of the lines inside
        // it but not where it stands relative to the other fragments.
        EXPECT_NE(first.find(line), std::string::npos);
    }

    Atelion::SessionDoc back;
    ASSERT_TRUE(back.Load(path, err)) << err;
    EXPECT_EQ(back.DLLName, "Coax");
    EXPECT_EQ(back.VaryCount, 2);
    EXPECT_EQ(back.ResValues->Count(), 2);
    EXPECT_EQ(back.ResValues->AllCount(), 4);
    EXPECT_EQ(back.IterData[0], "first\rsecond\rthird");
    EXPECT_EQ(back.PointErrors.at(3), "The region between the conductors is empty.");
    // Has to be checked before the save below, which gives the loaded document another number.
    EXPECT_EQ(back.Session(), doc.Session()) << "the file keeps its catalogue number";
    const std::string again = registry.dir.File("again.aks");
    ASSERT_TRUE(back.Save(again, err)) << err;
    // The bytes agree although the two documents now have different numbers, so the number cannot
    // be part of what is written.
    EXPECT_EQ(ReadAll(again), first);
    EXPECT_NE(back.Session(), doc.Session()) << "a new file takes a new number";
}

TEST(SessionFile, TheReaderRefusesWhatItMust) {
    atelion_test::StudyRegistry registry;
    FixedDate date;
    atelion_test::FakeObject object(registry.dir.Path().string());
    Atelion::SessionDoc doc;
    MakeTwoByTwo(doc, object);
    std::string good, err;
    ASSERT_TRUE(doc.Write(good, err));
    // Changes the first occurrence only. A fragment that is not there is reported, and
    // string::replace then throws on npos, so a row cannot pass on unchanged text by mistake.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    std::string lfOnly;
    for (char c : good)
        if (c != '\r') lfOnly += c;
    // A complete, well-formed section. The good text already has two of them, so it is the count
    // of three that is refused and not the content.
    const std::string variable =
        "[VARIABLE]\r\nDESCRIPTION=Permittivity\r\nFROM=1\r\nTO=2\r\nSTEP=1\r\nTYPE=Linear\r\n\r\n";
    // An empty message goes with a row that loads. For a lone line feed the message ends with the
    // text before the break in quotes: "UNIT=m\nm" gives 'm' and "NAME=S\num" gives 'S'.
    struct Row {
        const char* name;
        std::string bytes;
        bool loads;
        std::string message;
    } rows[] = {
        {"as written", good, true, ""},
        {"LF line ends only", lfOnly, false, Atelion::Text(593)},
        {"another application line", replaced("Atelion v5.2", "Atelion v5.3"), false,
         Atelion::Text(518)},
        {"a third variable section", replaced("[RESULT NAMES]", variable + "[RESULT NAMES]"), false,
         Atelion::Text(515)},
        {"values before names",
         replaced("[RESULT NAMES]\r\nNAME=Capacitance\r\nNAME=Sum\r\n\r\n", "") +
             "[RESULT NAMES]\r\nNAME=Capacitance\r\n\r\n",
         false, Atelion::Text(517)},
        {"a result line too short", replaced("2 20 3.2 22", "2 20"), false, Atelion::Text(517)},
        {"no DLL", replaced("DLL=Coax", "DLL="), false, Atelion::Text(592)},
        {"no general section", replaced("[GENERAL]", "[GENERAL ]"), false, Atelion::Text(592)},
        {"only the end marker", "[END]\r\n", false, Atelion::Text(592)},
        {"no end marker", replaced("[END]\r\n", ""), false, Atelion::Text(593)},
        {"cut inside the result values", good.substr(0, good.find("2 20 3.2 22")), false,
         Atelion::Text(593)},
        {"a lone line feed in a unit", replaced("UNIT=mm", "UNIT=m\nm"), false,
         Atelion::Text(583) + "'m'"},
        {"a lone line feed in a result name", replaced("NAME=Sum", "NAME=S\num"), false,
         Atelion::Text(583) + "'S'"},
        {"a lone line feed in a point error", replaced("[END]", "[POINT ERRORS]\r\n3=The\nregion\r\n\r\n[END]"), false,
         Atelion::Text(583) + "'The'"},
        {"a lone line feed in the object's name", replaced("NAME=", "NAME=x\ny"), false,
         Atelion::Text(583) + "'x'"},
        {"a Boolean that is none", replaced("ISVARIABLE=True", "ISVARIABLE=maybe"), false,
         Atelion::Text(517)},
        {"Windows-1252 with its trade mark sign",
         replaced("Calvora\xE2\x84\xA2 Parametric Atelion v5.2",
                  "Calvora\x99 Parametric Atelion v5.2"),
         true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = registry.dir.Make("case.aks", row.bytes);
        Atelion::SessionDoc back;
        std::string message;
        EXPECT_EQ(back.Load(path, message), row.loads);
        EXPECT_EQ(message, row.message);
        if (row.loads) {
            EXPECT_EQ(back.ResValues->AllCount(), 4);
            // What loads writes back, and that reads back to the same bytes.
            std::string first, second;
            // The comparison is between two written texts and not with the row's bytes, since an
            // accepted input may differ from what is written, as with the one-byte trade mark
            // sign.
            ASSERT_TRUE(back.Write(first, message)) << message;
            Atelion::SessionDoc again;
            ASSERT_TRUE(again.Read(first, message)) << message;
            ASSERT_TRUE(again.Write(second, message)) << message;
            EXPECT_EQ(second, first);
        } else {
            EXPECT_TRUE(back.DLLName.empty()) << "a refusal leaves nothing";
            // Rows such as the missing end marker fail after parameters and points have already
            // gone by, so the reader has to drop what it gathered. The containers must still
            // exist, as they are dereferenced here.
            EXPECT_EQ(back.AllParams->Count(), 0);
            EXPECT_EQ(back.ResValues->AllCount(), 0);
        }
    }
}

// Needs no FixedDate: the bytes compared are those of one successful save, before and after the
// refused ones.
TEST(SessionFile, ATextWithALineBreakIsRefusedAndTheOldFileStays) {
    atelion_test::StudyRegistry registry;
    atelion_test::FakeObject object(registry.dir.Path().string());
    Atelion::SessionDoc doc;
    MakeTwoByTwo(doc, object);
    const std::string path = registry.dir.File("keep.aks");
    std::string err;
    ASSERT_TRUE(doc.Save(path, err)) << err;
    const std::string before = ReadAll(path);
    // Both characters are refused in a notation, although \r is the line separator inside the
    // iterator text.
    for (const char* bad : {"Inner\nradius", "Inner\rradius"}) {
        SCOPED_TRACE(bad);
        doc.AllParams->Item(1L)->Notation = bad;
        // Without this the second round could find the message left by the first.
        err.clear();
        EXPECT_FALSE(doc.Save(path, err));
        EXPECT_NE(err.find(Atelion::Text(583)), std::string::npos) << err;
        EXPECT_EQ(ReadAll(path), before);
    }
    // A relative name is stored absolute.
    doc.AllParams->Item(1L)->Notation = "a";
    // The working directory belongs to the whole process. The save below is checked with EXPECT
    // and not ASSERT, so that the line restoring the directory is reached even when the save
    // fails.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(registry.dir.Path());
    EXPECT_TRUE(doc.Save("relative.aks", err)) << err;
    std::filesystem::current_path(cwd);
    EXPECT_EQ(doc.FNSession(), registry.dir.File("relative.aks"));
}

}  // namespace

namespace {

TEST(SessionFile, TheShippedExampleSessionLoads) {
    atelion_test::StudyRegistry registry;
    Atelion::SessionDoc doc;
    std::string err;
    ASSERT_TRUE(
        doc.Load(std::string(CALVORA_FIXTURES_DIR) + "/../../examples/atelion/coax_sweep.aks", err))
        << err;
    EXPECT_EQ(doc.DLLName, "Coax");
    // Stops here when the count is wrong, because Vary(0) is dereferenced next.
    ASSERT_EQ(doc.VaryCount, 1);
    // The variable section names no unit: the input parameter's is taken.
    EXPECT_EQ(doc.Vary(0)->Description, "Inner radius");
    EXPECT_EQ(doc.Vary(0)->Unit, "mm");
    EXPECT_EQ(doc.Vary(0)->Notation, "a");
    EXPECT_EQ(doc.ResValues->AllCount(), 5);
    EXPECT_EQ(doc.PointErrors.count(5), 1u);
    // First row, first point, first result, within half a percent: about 34.39 to 34.74.
    EXPECT_NEAR(doc.ResValues->Item(1L)->Item(1L)->Value(1), 34.566, 0.005 * 34.566);

    // The asynchronous object's session, to be solved.
    Atelion::SessionDoc async;
    ASSERT_TRUE(async.Load(
        std::string(CALVORA_FIXTURES_DIR) + "/../../examples/atelion/coax_async_sweep.aks", err))
        << err;
    EXPECT_EQ(async.DLLName, "CoaxAsync");
    ASSERT_EQ(async.VaryCount, 1);
    EXPECT_EQ(async.Vary(0)->Max, 16);
    EXPECT_EQ(async.ResValues->AllCount(), 0);
}

}  // namespace

namespace {

// Files as they reach the program: each either reads and writes back to a
// fixed point (written, read, written again: the same bytes), or is refused
// with its message and leaves the session empty.
TEST(SessionFile, FilesReadToAFixedPointOrAreRefusedWithAMessage) {
    atelion_test::StudyRegistry registry;
    FixedDate date;
    const std::string examples = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/atelion/";
    const std::string fixtures = std::string(CALVORA_FIXTURES_DIR) + "/roundtrip/";
    struct Row {
        const char* name;
        std::string path;
        std::string message;  // empty: the file reads
    } rows[] = {
        {"the shipped sweep", examples + "coax_sweep.aks", ""},
        {"the shipped asynchronous sweep", examples + "coax_async_sweep.aks", ""},
        {"only the end marker", fixtures + "session_end_only.aks", Atelion::Text(592)},
        {"a lone line feed in a unit", fixtures + "session_lone_lf_in_text.aks",
         Atelion::Text(583) + "'m'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Atelion::SessionDoc doc;
        std::string message;
        // The empty message doubles as the flag for a file that must load.
        EXPECT_EQ(doc.Load(row.path, message), row.message.empty());
        EXPECT_EQ(message, row.message);
        if (!row.message.empty()) {
            EXPECT_TRUE(doc.DLLName.empty());
            continue;
        }
        std::string first, second;
        ASSERT_TRUE(doc.Write(first, message)) << message;
        Atelion::SessionDoc again;
        ASSERT_TRUE(again.Read(first, message)) << message;
        ASSERT_TRUE(again.Write(second, message)) << message;
        EXPECT_EQ(second, first);
        // The shipped files are written as the program writes them.
        EXPECT_EQ(first, ReadAll(row.path));
    }
}

}  // namespace

/*
 * Checks how CProblemDoc writes and reads its binary problem file, using real files in a temporary
 * folder. The layout under test is a 40-byte header, three name fields of 64 or 261 bytes
 * depending on the version, then records of size, tag and payload until a size of zero or less.
 * Bytes composes expected and damaged images by hand, while WriteToFile and ReadFromFile run the
 * document's own code, so each direction can be checked without the other. Every document goes
 * through MakeScratch before use, because the expectations rest on its defaults. Damaged content
 * has to raise CArchiveException::badIndex, and a cut file CFileException::endOfFile.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "problem/problem_doc.h"
#include "tests/temp_dir.h"

namespace {

// Little-endian bytes built by hand: the oracle of the layout.
struct Bytes {
    // The image built so far. The methods append to it and return *this, so the order of a call
    // chain is the order of the bytes.
    std::string b;
    Bytes& Text(const std::string& s) {
        b += s;
        return *this;
    }
    // Keeps the low 16 bits, low byte first. Negative values come out in two's complement: -4
    // gives FC FF, which the negative size and range rows below depend on.
    Bytes& I16(int v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
        return *this;
    }
    // Shifting instead of copying memory makes the result independent of the host's byte order:
    // 0x01020304 is appended as 04 03 02 01.
    Bytes& I32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    // Takes over the bit pattern and not the numeric value, so infinities and NaN reach the file
    // unchanged. For example 2.0f is 0x40000000 and is appended as 00 00 00 40.
    Bytes& F32(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        return I32(v);
    }
    // Fills up with zero bytes to exactly `width`. A longer text is cut silently, and one of
    // `width` bytes or more leaves no terminating zero, so a name that must read back needs at
    // least one byte to spare.
    Bytes& Field(const std::string& s, std::size_t width) {
        std::string f = s;
        f.resize(width, '\0');
        b += f;
        return *this;
    }
    // Header up to the names.
    Bytes& Header(const char* version, std::uint32_t stamp, int kind, int cls, int precision,
                  int flags, int unit) {
        // `version` has to be four characters, leading blank included. Signature 2, version 4,
        // stamp 4 and five 16-bit settings make 20 bytes; with the 20 zero bytes below, the names
        // start at offset 40 in both forms.
        Text("KP").Text(version).I32(stamp).I16(kind).I16(cls).I16(precision).I16(flags).I16(unit);
        // The count constructor matters: a literal of zero bytes would convert to an empty string
        // and shift everything behind it.
        b += std::string(20, '\0');
        return *this;
    }
};

// Binary mode keeps the bytes as stored. A file that can't be opened gives an empty string and no
// error, so a caller has to check the size before it cuts pieces out.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WriteToFile(CProblemDoc& doc, const std::string& path) {
    {
        // The inner scope ends the CFile before ReadAll opens the same path, so that the bytes
        // read back are the complete file.
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        doc.WriteProblemFile(file);
    }
    return ReadAll(path);
}

// Exceptions pass through to the caller, which the refusal tests rely on. The document learns the
// problem's folder only through the open file, so relative names resolve against the place where
// the file lies.
void ReadFromFile(CProblemDoc& doc, const std::string& path) {
    CFile file(path, CFile::modeRead);
    doc.ReadProblemFile(file);
}

// A problem of a kind with every part that kind stores set.
void FillProblem(CProblemDoc& doc, int kind, const std::string& dir, bool longNames) {
    // Has to come first, as it resets the document to its defaults and would undo the settings
    // below.
    doc.MakeScratch();
    doc.m_nKind = kind;
    // The remainders keep class within 0 to 1 and precision within 0 to 2, the ranges the reader
    // accepts, while still varying with the kind. Kind 8 gets class 0 and precision 2, kind 7 gets
    // class 1 and precision 1.
    doc.m_nClass = kind % 2;
    doc.m_nPrecision = kind % 3;
    doc.m_nFlags = 0x29;
    doc.m_nLengthUnit = kind;
    doc.m_tStamp = 1700000000 + kind;
    doc.m_fFrequency = 60.5f;
    doc.m_fDepth = 0.25f;
    // 70 letters plus ".mod" are 74 bytes, over the short form's limit of 63, so this single name
    // forces the long form. All other names here fit the short form in length and capitals.
    const std::string stem = longNames ? std::string(70, 'L') : std::string("Model");
    doc.SetFileName(kSlotModel, dir + "/" + stem + ".mod");
    doc.SetFileName(kSlotData1, dir + "/Data1.dat");
    doc.SetFileName(kSlotData2, dir + "/Lib/Data2.dat");
    doc.SetFileName(kSlotCircuit, dir + "/Circuit.kcr");
    doc.m_nLinks = 2;
    doc.m_Links[0] = {kLinkTagForces, PathBuffer(dir + "/Source.pbm"), 1, -1.0f};
    doc.m_Links[1] = {kLinkTagTemperature, PathBuffer(dir + "/Heat.pbm"), 3, 2.5f};
    // The values are start, end, interval and a fourth one that isn't stored. It is set to
    // something other than zero so that a reader or writer that did carry it would show up.
    doc.m_StepTimes = {0.0f, 10.0f, 0.5f, 7.0f};
    doc.m_OutputTimes = {1.0f, 10.0f, 2.0f, 9.0f};
}

// Writes a filled document, reads it into a fresh one and writes that again. The field checks show
// which parts each kind stores; the final comparison of bytes also catches differences in parts
// that no field check names.
TEST(ProblemFile, RoundTripIsByteExactForEveryKind) {
    test_support::TempDir dir;
    const std::string base = dir.Path().string();
    for (bool longNames : {false, true}) {
        for (int kind = 0; kind < kProblemKindCount; ++kind) {
            SCOPED_TRACE("kind " + std::to_string(kind) + (longNames ? " long" : " short"));
            CProblemDoc original;
            FillProblem(original, kind, base, longNames);
            const std::string first = WriteToFile(original, dir.File("a.pbm"));
            // substr throws when its start lies beyond the end, so an empty or very short file has
            // to stop the test here.
            ASSERT_GE(first.size(), 6u);
            EXPECT_EQ(first.substr(2, 4), longNames ? " 400" : " 300");

            CProblemDoc copy;
            // Parts that a kind doesn't store keep these defaults after the read, and the
            // expectations below count on them: frequency 50, no circuit name, times of 0.
            copy.MakeScratch();
            ReadFromFile(copy, dir.File("a.pbm"));
            EXPECT_EQ(copy.m_nKind, kind);
            EXPECT_EQ(copy.m_nClass, original.m_nClass);
            EXPECT_EQ(copy.m_nPrecision, original.m_nPrecision);
            EXPECT_EQ(copy.m_nFlags, 0x29);
            EXPECT_EQ(copy.m_nLengthUnit, kind);
            EXPECT_EQ(copy.m_tStamp, original.m_tStamp);
            EXPECT_EQ(copy.m_fDepth, 0.25f);
            // Only the AC kinds 6 and 8 store a frequency. For the others the 60.5 of the original
            // is lost and the default 50 stays.
            EXPECT_EQ(copy.m_fFrequency, (kind == 6 || kind == 8) ? 60.5f : 50.0f);
            for (int slot = 0; slot < 3; ++slot)
                EXPECT_EQ(copy.m_szFile[slot].str(), original.m_szFile[slot].str());
            EXPECT_EQ(copy.m_szFile[kSlotCircuit].str(),
                      (kind == 6 || kind == 7) ? original.m_szFile[kSlotCircuit].str() : "");
            ASSERT_EQ(copy.m_nLinks, 2);
            EXPECT_EQ(copy.m_Links[1].m_szFile.str(), original.m_Links[1].m_szFile.str());
            EXPECT_EQ(copy.m_Links[1].m_nSourceKind, 3);
            EXPECT_EQ(copy.m_Links[1].m_fTime, 2.5f);
            // Kinds 3 and 7 are the transient ones, the only kinds whose time records are written
            // and read.
            const bool transient = kind == 3 || kind == 7;
            EXPECT_EQ(copy.m_StepTimes.m_fInterval, transient ? 0.5f : 0.0f);
            EXPECT_EQ(copy.m_OutputTimes.m_fStart, transient ? 1.0f : 0.0f);
            EXPECT_EQ(copy.m_StepTimes.m_fSpare, 0.0f);  // the fourth value is not stored

            // Goes to the same folder as the first file, so that the relative names, and with them
            // the bytes, can come out equal.
            const std::string second = WriteToFile(copy, dir.File("b.pbm"));
            EXPECT_EQ(first, second);
        }
    }
}

// Pins down the smallest file: header, three names and the depth record, 40 + 192 + 8 + 2 = 242
// bytes. A round trip alone would miss an error that writer and reader share.
TEST(ProblemFile, KindZeroLayoutMatchesHandBuiltBytes) {
    test_support::TempDir dir;
    CProblemDoc doc;
    doc.MakeScratch();
    doc.m_tStamp = 0x01020304;
    doc.m_nFlags = 0x08;
    doc.m_nLengthUnit = 2;
    doc.SetFileName(kSlotModel, dir.File("Model.mod"));
    doc.m_fDepth = 2.0f;
    Bytes expected;
    // The arguments are version, stamp, kind, class, precision, flags and unit. Precision 1 is the
    // default of MakeScratch, since this test doesn't set it.
    expected.Header(" 300", 0x01020304, 0, 0, 1, 8, 2)
        .Field("Model.mod", 64)
        .Field("", 64)
        .Field("", 64)
        .I16(6)
        .I16(45)
        .F32(2.0f)
        .I16(0);
    EXPECT_EQ(WriteToFile(doc, dir.File("p.pbm")), expected.b);
}

// Fixes the order of the records for kind 7: links, depth, step times, output times, circuit, end.
// Kind 7 is transient and not AC, so no frequency record appears.
TEST(ProblemFile, TransientAndCircuitRecordsInOrder) {
    test_support::TempDir dir;
    CProblemDoc doc;
    doc.MakeScratch();
    doc.m_tStamp = 7;
    doc.m_nKind = 7;
    doc.SetFileName(kSlotCircuit, dir.File("c.kcr"));
    doc.m_nLinks = 1;
    // A name in the short form's capitals, so that the short form is written.
    doc.m_Links[0] = {kLinkTagMagneticState, PathBuffer(dir.File("S.pbm")), 1, -1.0f};
    doc.m_StepTimes = {0.0f, 4.0f, 0.5f, 0.0f};
    doc.m_OutputTimes = {1.0f, 4.0f, 1.0f, 0.0f};
    Bytes expected;
    expected.Header(" 300", 7, 7, 0, 1, 0, 0).Field("", 64).Field("", 64).Field("", 64);
    // A link record says 269 even with a 64-byte name field.
    expected.I16(269).I16(25).Field("S.pbm", 64).I16(1).F32(-1.0f);
    expected.I16(6).I16(45).F32(1.0f);
    // 14 is the tag plus three floats, 2 + 12. Tag 0 holds the step times and tag 5 the output
    // times; both carry start, end and interval.
    expected.I16(14).I16(0).F32(0.0f).F32(4.0f).F32(0.5f);
    expected.I16(14).I16(5).F32(1.0f).F32(4.0f).F32(1.0f);
    // The circuit name takes 261 bytes even in the short form, hence the size 2 + 261 = 263.
    expected.I16(263).I16(50).Field("c.kcr", 261);
    expected.I16(0);
    EXPECT_EQ(WriteToFile(doc, dir.File("p.pbm")), expected.b);
}

// The short form holds names of at most 63 bytes in the capitals its reader
// restores (first letter of each component upper case, the rest lower
// case); any other name needs the long form.
TEST(ProblemFile, VersionFollowsTheLongestRelativeName) {
    // A stem of n characters in the short form's capitals.
    const auto stem = [](std::size_t n) { return "M" + std::string(n - 1, 'm'); };
    struct Row {
        const char* name;
        std::string model;  // relative to the problem's folder
        std::string link;   // empty: no link
        const char* version;
    };
    // The suffix counts towards the limit: stem(59) + ".mod" is 63 bytes and fits, stem(60) +
    // ".mod" is 64 and doesn't. "Lib/Iron core.mod" stays short because a blank starts no new
    // component, so the small c is what the reader restores.
    const Row rows[] = {
        {"63 characters fit", stem(59) + ".mod", "", " 300"},
        {"64 characters do not", stem(60) + ".mod", "", " 400"},
        {"long link name", stem(5) + ".mod", stem(60) + ".pbm", " 400"},
        {"link name just fits", stem(5) + ".mod", stem(59) + ".pbm", " 300"},
        {"capitals in a folder", "Lib/Iron core.mod", "", " 300"},
        {"a name in lower case", "model.mod", "", " 400"},
        {"an extension in capitals", "Model.MOD", "", " 400"},
        {"a folder in lower case", "lib/Model.mod", "", " 400"},
        {"a link name in lower case", "Model.mod", "source.pbm", " 400"},
    };
    test_support::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CProblemDoc doc;
        doc.MakeScratch();
        doc.SetFileName(kSlotModel, dir.File(row.model));
        if (!row.link.empty()) {
            doc.m_nLinks = 1;
            doc.m_Links[0] = {kLinkTagForces, PathBuffer(dir.File(row.link)), 0, -1.0f};
        }
        // The version takes the four bytes behind the two of the signature.
        EXPECT_EQ(WriteToFile(doc, dir.File("p.pbm")).substr(2, 4), row.version);
        // Whichever form was chosen, the names read back as they were, also
        // where no such file exists.
        CProblemDoc copy;
        copy.MakeScratch();
        ReadFromFile(copy, dir.File("p.pbm"));
        EXPECT_EQ(copy.m_szFile[kSlotModel].str(), dir.File(row.model));
        if (!row.link.empty()) {
            EXPECT_EQ(copy.m_Links[0].m_szFile.str(), dir.File(row.link));
        }
    }
}

// Feeds hand-built files to the reader, since the writer wouldn't produce these spellings. A
// stored name is matched to the disk without regard to case and takes the spelling found there.
TEST(ProblemFile, StoredNamesResolveToFilesOnDisk) {
    test_support::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Motor");
    dir.Make("Motor/Model.mod", "x");
    dir.Make("Motor/Iron Data.dat", "x");
    struct Row {
        const char* name;
        const char* version;
        const char* stored;
        std::string expected;
    };
    const std::string base = dir.Path().string();
    // With no match on disk, the short form falls back to its own capitals: OTHER\ABSENT.MOD
    // becomes Other/Absent.mod. A name that starts at the root isn't joined to the problem's
    // folder.
    const Row rows[] = {
        {"upper case short field", " 300", "MOTOR\\MODEL.MOD", base + "/Motor/Model.mod"},
        {"other case long field", " 400", "motor\\model.MOD", base + "/Motor/Model.mod"},
        {"blank in name", " 400", "Motor\\IRON data.dat", base + "/Motor/Iron Data.dat"},
        {"absent file keeps folded name", " 300", "OTHER\\ABSENT.MOD", base + "/Other/Absent.mod"},
        {"outside the folder", " 400", "/elsewhere/Far.mod", "/elsewhere/Far.mod"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The width has to agree with the version, as the reader takes it from there; a wrong one
        // would shift the other names and the record list.
        const std::size_t width = std::string(row.version) == " 300" ? 64 : 261;
        Bytes b;
        b.Header(row.version, 1, 0, 0, 1, 0, 0).Field(row.stored, width).Field("", width);
        // The list ends at once. Kind 0 loads without any record, so even depth may be absent.
        b.Field("", width).I16(0);
        const std::string path = dir.Make("p.pbm", b.b);
        CProblemDoc doc;
        doc.MakeScratch();
        ReadFromFile(doc, path);
        EXPECT_EQ(doc.m_szFile[kSlotModel].str(), row.expected);
    }
}

TEST(ProblemFile, NameOutsideTheFolderIsStoredInFull) {
    test_support::TempDir dir;
    CProblemDoc doc;
    doc.MakeScratch();
    doc.SetFileName(kSlotModel, "/Elsewhere/Far.mod");
    const std::string bytes = WriteToFile(doc, dir.File("p.pbm"));
    // The names begin at offset 40. Slashes are stored as backslashes, and the 18 characters are
    // compared together with the zero behind them, which shows that the stored name ends there.
    EXPECT_EQ(bytes.substr(40, 19), std::string("\\Elsewhere\\Far.mod") + '\0');
    CProblemDoc copy;
    copy.MakeScratch();
    ReadFromFile(copy, dir.File("p.pbm"));
    EXPECT_EQ(copy.m_szFile[kSlotModel].str(), "/Elsewhere/Far.mod");
}

// Places a depth record behind most of the skipped ones. Its value arrives only if the reader
// moved on by exactly the right number of bytes, so depth serves as the probe for the position.
TEST(ProblemFile, RecordsThatDoNotApplyAreSkipped) {
    struct Row {
        const char* name;
        int kind;
        std::string records;
        float depth;
        int links;
        std::string circuit;
    };
    // Size 10 with tag 99 means 8 payload bytes to pass over. The longer depth record also has
    // size 10: its first float is used and the second, 99, is skipped. Kind 8 needs its frequency
    // record, or the file would be refused before the circuit record could prove anything. The
    // fourth link still has to be passed by its real 72 bytes, not by the stated 269.
    const Row rows[] = {
        {"unknown tag 99 with size 10", 0,
         Bytes().I16(10).I16(99).Text("12345678").I16(6).I16(45).F32(3.0f).b, 3.0f, 0, ""},
        {"time records of a static kind", 2,
         Bytes().I16(14).I16(0).F32(1).F32(2).F32(3).I16(6).I16(45).F32(4.0f).b, 4.0f, 0, ""},
        {"circuit record of kind 8", 8,
         Bytes().I16(6).I16(40).F32(50.0f).I16(263).I16(50).Field("c.kcr", 261).I16(6).I16(45)
             .F32(5.0f).b,
         5.0f, 0, ""},
        {"fourth link of a short file", 4,
         Bytes()
             .I16(269)
             .I16(10)
             .Field("a.pbm", 64)
             .I16(0)
             .F32(-1)
             .I16(269)
             .I16(20)
             .Field("b.pbm", 64)
             .I16(2)
             .F32(-1)
             .I16(269)
             .I16(30)
             .Field("c.pbm", 64)
             .I16(5)
             .F32(-1)
             .I16(269)
             .I16(10)
             .Field("d.pbm", 64)
             .I16(1)
             .F32(-1)
             .I16(6)
             .I16(45)
             .F32(6.0f)
             .b,
         6.0f, 3, ""},
        {"longer depth record", 0, Bytes().I16(10).I16(45).F32(7.0f).F32(99.0f).b, 7.0f, 0, ""},
        {"negative size ends the list", 0,
         Bytes().I16(6).I16(45).F32(8.0f).I16(-4).Text("garbage").b, 8.0f, 0, ""},
    };
    test_support::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes b;
        b.Header(" 300", 1, row.kind, 0, 1, 0, 0).Field("", 64).Field("", 64).Field("", 64);
        // The zero closes the list for the rows that don't end it themselves. In the row with size
        // -4 the reader has already stopped and never reaches it.
        b.Text(row.records).I16(0);
        const std::string path = dir.Make("p.pbm", b.b);
        CProblemDoc doc;
        doc.MakeScratch();
        ReadFromFile(doc, path);
        EXPECT_EQ(doc.m_fDepth, row.depth);
        EXPECT_EQ(doc.m_nLinks, row.links);
        EXPECT_TRUE(doc.m_szFile[kSlotCircuit].empty());
        // None of the kinds in the table is transient, so the end time has to stay at its default.
        // The row of kind 2 offers 2 as end time, which would show here.
        EXPECT_EQ(doc.m_StepTimes.m_fEnd, 0.0f);
    }
}

// Kind 7 is used because it has links, both time records and a circuit name, so the cuts fall into
// many different parts of the layout.
TEST(ProblemFile, EveryTruncationGivesEndOfFile) {
    test_support::TempDir dir;
    CProblemDoc doc;
    FillProblem(doc, 7, dir.Path().string(), false);
    const std::string whole = WriteToFile(doc, dir.File("whole.pbm"));
    // The longest cut lacks just the last byte of the closing zero. This too has to fail: reaching
    // the end of the file doesn't count as the end of the list.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::string path = dir.Make("cut.pbm", whole.substr(0, length));
        CProblemDoc copy;
        copy.MakeScratch();
        try {
            ReadFromFile(copy, path);
            ADD_FAILURE() << "no exception";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        }
    }
}

// Tries the limits of each setting and values beyond them: kind 0 to 8, class 0 to 1, precision 0
// to 2, unit 0 to 8. A wrong signature or an unknown version is refused with the same cause.
TEST(ProblemFile, BadHeaderAndSettingsAreRefused) {
    struct Row {
        const char* name;
        const char* signature;
        const char* version;
        int kind, cls, precision, unit;
        bool accepted;
    };
    const Row rows[] = {
        {"highest values", "KP", " 400", 8, 1, 2, 8, true},
        {"lowest values", "KP", " 300", 0, 0, 0, 0, true},
        {"kind 9", "KP", " 400", 9, 0, 1, 0, false},
        {"kind -1", "KP", " 400", -1, 0, 1, 0, false},
        {"class 2", "KP", " 400", 0, 2, 1, 0, false},
        {"class -1", "KP", " 400", 0, -1, 1, 0, false},
        {"precision 3", "KP", " 400", 0, 0, 3, 0, false},
        {"precision -1", "KP", " 400", 0, 0, -1, 0, false},
        {"unit 9", "KP", " 400", 0, 0, 1, 9, false},
        {"unit -2", "KP", " 400", 0, 0, 1, -2, false},
        {"newer version", "KP", " 401", 0, 0, 1, 0, false},
        {"model signature", "KM", " 300", 0, 0, 1, 0, false},
    };
    test_support::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t width = std::string(row.version) == " 300" ? 64 : 261;
        Bytes b;
        // Repeats the layout of Bytes::Header by hand, because that method always writes the
        // signature KP.
        b.Text(row.signature).Text(row.version).I32(5).I16(row.kind).I16(row.cls);
        b.I16(row.precision).I16(0).I16(row.unit);
        b.b += std::string(20, '\0');
        b.Field("", width).Field("", width).Field("", width);
        // AC kinds store their frequency.
        if (row.kind == 6 || row.kind == 8) b.I16(6).I16(40).F32(50.0f);
        b.I16(0);
        const std::string path = dir.Make("p.pbm", b.b);
        CProblemDoc doc;
        doc.MakeScratch();
        try {
            ReadFromFile(doc, path);
            // Reached only when nothing was thrown, so a bad row that loads fails here, and a good
            // row that is refused fails in the handler.
            EXPECT_TRUE(row.accepted);
            EXPECT_EQ(doc.m_nKind, row.kind);
        } catch (const CArchiveException& e) {
            EXPECT_FALSE(row.accepted);
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            // A refused file changes no setting.
            EXPECT_EQ(doc.m_nKind, 0);
            EXPECT_EQ(doc.m_nPrecision, 1);
        }
    }
}

}  // namespace

namespace {

// Time records are stored as three floats each: any finite value loads as it
// stands (the solve judges whether the steps are too many), a value that is
// no finite number is damage and refuses the file.
TEST(ProblemFile, TimeRecordsMustHoldFiniteNumbers) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float largest = std::numeric_limits<float>::max();
    struct Row {
        const char* name;
        int tag;       // 0 step times, 5 output times
        int position;  // 0 start, 1 end, 2 interval
        float value;
        const char* refusal;  // empty: accepted
    };
    // The accepted rows include a start far beyond the end of 400, so the reader doesn't compare
    // the times with each other. The texts for NaN stop at the name of the field and leave out the
    // printed value.
    const Row rows[] = {
        {"largest float start", 0, 0, largest, ""},
        {"lowest float start", 0, 0, -largest, ""},
        {"start far before the end", 0, 0, -3.5e13f, ""},
        {"infinite start", 0, 0, -inf, "step times record holds start time -inf"},
        {"end not a number", 0, 1, nan, "step times record holds end time"},
        {"infinite step", 0, 2, inf, "step times record holds interval inf"},
        {"infinite first output", 5, 0, inf, "output times record holds start time inf"},
        {"output end not a number", 5, 1, nan, "output times record holds end time"},
        {"infinite output interval", 5, 2, -inf, "output times record holds interval -inf"},
    };
    test_support::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both records start out valid, and each row replaces one float in one of them, so a
        // refusal can come only from that value.
        float steps[3] = {0.0f, 400.0f, 50.0f};
        float output[3] = {100.0f, 400.0f, 100.0f};
        (row.tag == 0 ? steps : output)[row.position] = row.value;
        Bytes b;
        // Kind 3 is transient; for a static kind the reader would skip both records and never look
        // at the floats.
        b.Header(" 300", 5, 3, 0, 1, 0, 0).Field("", 64).Field("", 64).Field("", 64);
        b.I16(14).I16(0).F32(steps[0]).F32(steps[1]).F32(steps[2]);
        b.I16(14).I16(5).F32(output[0]).F32(output[1]).F32(output[2]).I16(0);
        const std::string path = dir.Make("t.pbm", b.b);
        CProblemDoc doc;
        doc.MakeScratch();
        try {
            ReadFromFile(doc, path);
            EXPECT_STREQ(row.refusal, "");
            const TimeRecord& record = row.tag == 0 ? doc.m_StepTimes : doc.m_OutputTimes;
            const float read[3] = {record.m_fStart, record.m_fEnd, record.m_fInterval};
            // Exact comparison works because only finite values get here. NaN is unequal even to
            // itself.
            EXPECT_EQ(read[row.position], row.value);
        } catch (const CArchiveException& e) {
            EXPECT_STRNE(row.refusal, "");
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            // Searches for the expected part within the whole message, so any text around it may
            // change.
            EXPECT_NE(e.m_detail.find(row.refusal), std::string::npos) << e.m_detail;
            EXPECT_NE(e.m_detail.find("not a finite number"), std::string::npos) << e.m_detail;
        }
    }
}

// The damaged problem file of the fixtures: its times are finite, so it
// loads with them as stored; the solve refuses them (time stepper tests).
TEST(ProblemFile, DamagedStepperRecordsLoadAsStored) {
    CProblemDoc doc;
    doc.MakeScratch();
    ReadFromFile(doc, std::string(CALVORA_FIXTURES_DIR) + "/damaged/stepper-steps.pbm");
    EXPECT_EQ(doc.m_nKind, 3);
    // This is -2 to the power 45, which a float holds exactly. The other values are exact floats
    // as well, so they can be compared without a tolerance.
    EXPECT_EQ(doc.m_StepTimes.m_fStart, -35184372088832.0f);
    EXPECT_EQ(doc.m_StepTimes.m_fInterval, 46.161956787109375f);
    EXPECT_EQ(doc.m_OutputTimes.m_fEnd, 183.0f);
    EXPECT_EQ(doc.m_OutputTimes.m_fInterval, 100.0f);
}

}  // namespace

namespace {

// Every writer stores the time records of a transient kind and the frequency
// of an AC kind. A file without one is damage (a changed tag skips the record
// as unknown): loading it would solve with times or a frequency nobody chose.
TEST(ProblemFile, RecordsTheKindNeedsMustBeThere) {
    // Has to be a copy and not a reference: the chain returns a reference to a temporary that is
    // gone at the end of the statement.
    const Bytes steps = Bytes().I16(14).I16(0).F32(0).F32(400).F32(50);
    const Bytes output = Bytes().I16(14).I16(5).F32(100).F32(400).F32(100);
    const Bytes frequency = Bytes().I16(6).I16(40).F32(50.0f);
    // Equals the output times record in size and values and differs only in its tag, 13 instead of
    // 5. The reader steps over it by its size, and only the lack of tag 5 can give it away.
    const Bytes unknown = Bytes().I16(14).I16(13).F32(100).F32(400).F32(100);
    struct Row {
        const char* name;
        int kind;
        std::string records;
        const char* refusal;  // empty: accepted
    };
    const Row rows[] = {
        {"transient heat with both time records", 3, steps.b + output.b, ""},
        {"transient heat without step times", 3, output.b, "no step times record"},
        {"transient magnetics without output times", 7, steps.b, "no output times record"},
        {"output times under an unknown tag", 7, steps.b + unknown.b, "no output times record"},
        {"AC magnetics with its frequency", 6, frequency.b, ""},
        {"AC magnetics without frequency", 6, "", "no frequency record"},
        {"AC conduction without frequency", 8, "", "no frequency record"},
        {"a static kind needs neither", 2, "", ""},
    };
    test_support::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes b;
        b.Header(" 300", 5, row.kind, 0, 1, 0, 0).Field("", 64).Field("", 64).Field("", 64);
        // Each row ends with a depth record and the closing zero, so the lists are well formed and
        // a refusal comes from the absent record alone.
        b.Text(row.records).I16(6).I16(45).F32(1.0f).I16(0);
        const std::string path = dir.Make("r.pbm", b.b);
        CProblemDoc doc;
        doc.MakeScratch();
        try {
            ReadFromFile(doc, path);
            EXPECT_STREQ(row.refusal, "");
        } catch (const CArchiveException& e) {
            EXPECT_STRNE(row.refusal, "");
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            EXPECT_NE(e.m_detail.find(row.refusal), std::string::npos) << e.m_detail;
        }
    }
}

}  // namespace

/*
 * Checks that a data document's labels survive saving and loading, and that the bytes written
 * follow the expected layout. Save and Load run the document's Serialize through an in-memory
 * file, while Parse decodes the same bytes without the document's own reader, so an error shared
 * by writer and reader still shows. Damaged or foreign input comes from HandMadeFile, Signed and
 * RawRecord, or from cutting and patching saved bytes. Each test first creates a DataFileHooks,
 * because modifying or saving a document takes the time from a global hook. Refusals are checked
 * by exception type, cause and, in many cases, the file name carried along.
 */
#include "data/data_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/data_docs.h"
#include "data/label_body.h"
#include "platform/archive.h"
#include "platform/document.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"
#include "tests/data/data_doc_fixture.h"
#include "tests/platform/doc_test_objects.h"
#include "tests/temp_dir.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;
using data_test::NewDoc;

constexpr std::uint32_t kStamp = 0x65A1B2C3u;

// Installs a fixed clock and quiet message boxes; restores the hooks after.
class DataFileHooks {
  public:
    // The global hooks are copied into m_saved before the body overwrites them, so the destructor
    // can put the earlier ones back even when a test leaves early on a failed ASSERT.
    DataFileHooks() : m_saved(GetDataDocHooks()) {
        // The lambda reads the member through this, so a test that assigns hooks.now moves the
        // document's clock at once. It is also why the object must not be copied: a copy's hook
        // would still point at the first object.
        GetDataDocHooks().currentTime = [this] { return now; };
        GetDataDocHooks().messageBox = [](unsigned, const std::string&, unsigned) { return IDOK; };
    }
    ~DataFileHooks() { GetDataDocHooks() = m_saved; }
    DataFileHooks(const DataFileHooks&) = delete;
    DataFileHooks& operator=(const DataFileHooks&) = delete;

    std::int64_t now = kStamp;

  private:
    DataDocHooks m_saved;
};

// Close comes before Detach because the archive buffers its output; bytes still in the buffer
// would otherwise be absent from the result.
ByteVector Save(CDataDoc& doc) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    doc.Serialize(ar);
    ar.Close();
    return file.Detach();
}

// The path opens nothing on disk. It only labels the memory file, so tests can check which name an
// exception carries. When Serialize throws, Close is skipped and the exception reaches the test.
void Load(CDataDoc& doc, const ByteVector& bytes, const std::string& path = {}) {
    CMemFile file;
    file.Attach(bytes);
    file.SetFilePath(path);
    CArchive ar(&file, CArchive::load);
    doc.Serialize(ar);
    ar.Close();
}

// An independent reading of the layout, for checking what the writer wrote.
struct ParsedRecord {
    // Counts the 16 name bytes plus the body but not its own two bytes: a record with a 5-byte
    // body has length 21 and takes 23 bytes in the file.
    int length = 0;
    std::string nameField;  // the 16 raw bytes
    ByteVector body;
};
struct ParsedFile {
    std::string signature, version;
    std::uint32_t stamp = 0;
    // The zeros start at -1 so that a field left unparsed cannot pass a comparison with 0.
    int kind = 0, zero1 = -1, zero2 = -1;
    std::vector<int> counts;
    std::vector<std::uint32_t> offsets;
    std::vector<std::vector<ParsedRecord>> lists;
    // Position just after the last record parsed. Comparing it with the file size shows that no
    // stray bytes follow.
    std::size_t end = 0;
};

// Reads n bytes as a little-endian number, starting from the highest byte: 04 03 02 01 gives
// 0x01020304. The bounds-checked at() throws if the read runs past the end.
std::uint32_t U(const ByteVector& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
    return v;
}

ParsedFile Parse(const ByteVector& b) {
    ParsedFile f;
    f.signature.assign(b.begin(), b.begin() + 2);
    f.version.assign(b.begin() + 2, b.begin() + 6);
    // Only the two versions that Save is expected to produce matter here. Version 310 also has
    // seven lists but is fed to the document's reader alone, not to Parse.
    const int n = f.version == " 600" ? 7 : 3;
    f.stamp = U(b, 6, 4);
    // The cast through 16 bits restores the sign, so stored bytes FF FF become -1 rather than
    // 65535.
    f.kind = static_cast<std::int16_t>(U(b, 10, 2));
    f.zero1 = static_cast<int>(U(b, 12, 2));
    for (int i = 0; i < n; ++i) {
        // Each table entry takes six bytes, a 2-byte count and a 4-byte offset. Entry 1 therefore
        // has its count at byte 20 and its offset at byte 22.
        f.counts.push_back(static_cast<int>(U(b, 14 + 6 * i, 2)));
        f.offsets.push_back(U(b, 16 + 6 * i, 4));
    }
    f.zero2 = static_cast<int>(U(b, 14 + 6 * n, 2));
    // The header is 14 bytes, six per list and two closing bytes, which makes 34 for three lists
    // and 58 for seven. Records are then walked in sequence without using the offsets, so the
    // offsets can be checked separately.
    std::size_t at = 16 + 6 * n;
    for (int i = 0; i < n; ++i) {
        f.lists.emplace_back();
        for (int r = 0; r < f.counts[i]; ++r) {
            ParsedRecord rec;
            rec.length = static_cast<int>(U(b, at, 2));
            rec.nameField.assign(b.begin() + at + 2, b.begin() + at + 18);
            // A length of 16 or less means no body; the test also keeps the subtraction from going
            // negative. The name field is present either way, hence the fixed step of 18 below.
            const std::size_t bodySize = rec.length > 16 ? rec.length - 16 : 0;
            rec.body.assign(b.begin() + at + 18, b.begin() + at + 18 + bodySize);
            at += 18 + bodySize;
            f.lists.back().push_back(rec);
        }
    }
    f.end = at;
    return f;
}

// Gives the name as it lies in a record, padded with zeros to 16 bytes. A name of exactly 16
// characters fills the field and has no ending zero.
std::string Field(const std::string& name) {
    std::string field = name;
    field.resize(16, '\0');
    return field;
}

// Builds two items, the second without payload, so that an empty item inside a body is covered
// too. Payload bytes step by 7 and wrap at 256: seed 70 with five bytes gives 70, 77, 84, 91, 98.
LabelBody ItemBody(std::uint8_t seed, std::size_t payload) {
    LabelBody body;
    ByteVector bytes(payload);
    for (std::size_t i = 0; i < payload; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    AppendItem(body, bytes.data(), bytes.size(), static_cast<std::uint16_t>(seed));
    AppendItem(body, nullptr, 0, static_cast<std::uint16_t>(seed + 1));
    return body;
}

// A body that the record of `kind` for `list` takes (data/label_kinds.h):
// one item of a code that the kind defines for the list, whose payload is
// the seeded bytes, at least as many as the code's field holds. The record
// reads them as plain numbers and cuts a longer payload to its field, so any
// bytes do; the writer and the reader must keep every one of them.
LabelBody KindBody(int kind, int list, std::uint8_t seed, std::size_t payload) {
    const bool stress = kind == 4;
    const bool ac = kind == 6 || kind == 8;
    std::uint16_t code = 0;
    std::size_t field = 0;
    switch (list) {
        case 0:  // elasticity, or a material pair
            code = stress ? 50 : 0;
            field = stress ? 28 : 8;
            break;
        case 1:  // a fixed X displacement, or a floating edge (no field)
            code = stress ? 150 : 140;
            field = stress ? 12 : 0;
            break;
        default:  // a vertex displacement, or a prescribed value (AC: amplitude, phase)
            code = stress ? 220 : 200;
            field = ac ? 8 : 4;
            break;
    }
    // The requested payload is a minimum request, raised to the size of the field. Steel asks for
    // 2 bytes and gets 8, or 28 for kind 4; the 300-byte request stays at 300 and so exceeds its
    // field.
    ByteVector bytes(std::max(payload, field));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    LabelBody body;
    AppendItem(body, bytes.data(), bytes.size(), code);
    return body;
}

struct ExpectedLabel {
    std::string name;
    LabelBody body;
};
using ExpectedLists = std::vector<std::vector<ExpectedLabel>>;

// Fills the document and answers its lists in the order the pool holds
// them: Steel reuses the place Iron freed.
ExpectedLists Fill(CDataDoc& doc, bool reserved) {
    const int kind = doc.GetProblemKind();
    auto& areas = *doc.GetLabelList(0);
    areas.Add("Iron", KindBody(kind, 0, 10, 4));
    // The name uses the full 16 bytes of the field, and the long body gives a record length that
    // needs both bytes of its length field.
    areas.Add("ABCDEFGHIJKLMNOP", KindBody(kind, 0, 20, 300));
    areas.Add("Air", LabelBody{});
    areas.Add("Copper", KindBody(kind, 0, 30, 9));
    // Removing a label from the middle of the work makes list order differ from insertion order.
    // The file has to follow the list order, which is what the expected lists below spell out.
    areas.RemoveByName("Iron");
    areas.Add("Steel", KindBody(kind, 0, 40, 2));
    doc.GetLabelList(1)->Add("Edge A", KindBody(kind, 1, 50, 4));
    doc.GetLabelList(2)->Add("Vertex", LabelBody{});
    // The number of expected lists also stands for the version: seven for 600, three for 300. With
    // reserved set, lists 4 and 5 stay empty between filled ones, so empty table entries inside
    // the range are covered.
    ExpectedLists lists(reserved ? 7 : 3);
    lists[0] = {{"Steel", KindBody(kind, 0, 40, 2)},
                {"ABCDEFGHIJKLMNOP", KindBody(kind, 0, 20, 300)},
                {"Air", {}},
                {"Copper", KindBody(kind, 0, 30, 9)}};
    lists[1] = {{"Edge A", KindBody(kind, 1, 50, 4)}};
    lists[2] = {{"Vertex", {}}};
    if (reserved) {
        // The reserved lists carry whatever a file brought: no record of
        // any kind reads them.
        doc.GetLabelList(3)->Add("Reserved 3", ItemBody(60, 1));
        doc.GetLabelList(6)->Add("Reserved 6", LabelBody{});
        doc.GetLabelList(6)->Add("Reserved 6b", ItemBody(70, 5));
        lists[3] = {{"Reserved 3", ItemBody(60, 1)}};
        lists[6] = {{"Reserved 6", {}}, {"Reserved 6b", ItemBody(70, 5)}};
    }
    return lists;
}

// Compares names and bodies as whole sequences, so order counts as well as content. Lists past the
// end of expected must be empty: after a three-list file, list 3 and those above it may hold
// nothing.
void ExpectLists(const CDataDoc& doc, const ExpectedLists& expected) {
    for (int i = 0; i < CDataDoc::kListCount; ++i) {
        SCOPED_TRACE("list " + std::to_string(i));
        std::vector<std::string> names;
        std::vector<LabelBody> bodies;
        for (const DataEditor::Item& item : *doc.GetLabelList(i)) {
            EXPECT_EQ(item.list, i);
            names.push_back(item.name);
            bodies.push_back(item.body);
        }
        std::vector<std::string> wantNames;
        std::vector<LabelBody> wantBodies;
        if (i < static_cast<int>(expected.size())) {
            for (const auto& label : expected[i]) {
                wantNames.push_back(label.name);
                wantBodies.push_back(label.body);
            }
        }
        EXPECT_EQ(names, wantNames);
        EXPECT_EQ(bodies, wantBodies);
    }
}

// Runs each kind from 0 to 8 with and without labels in the reserved lists. Those labels alone
// decide the version expected in the file, since nothing else in the loop selects it.
TEST(DataFile, RoundTripForEveryKindInBothVersions) {
    DataFileHooks hooks;
    for (int kind = 0; kind <= 8; ++kind) {
        for (bool reserved : {false, true}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + (reserved ? " v600" : " v300"));
            auto doc = NewDoc(kind);
            ASSERT_NE(doc, nullptr);
            const ExpectedLists expected = Fill(*doc, reserved);
            doc->SetModifiedFlag();  // takes the clock's time
            // The clock moves on after the document was marked modified, so the stamp check can
            // tell the time of saving from the time of the change.
            hooks.now = kStamp + 1000;
            const ByteVector bytes = Save(*doc);

            // The layout, read independently.
            const ParsedFile f = Parse(bytes);
            const int lists = reserved ? 7 : 3;
            EXPECT_EQ(f.signature, "KD");
            EXPECT_EQ(f.version, reserved ? " 600" : " 300");
            EXPECT_EQ(f.stamp, kStamp + 1000) << "a modified document is saved with the time now";
            // Kinds 3 and 7 are stored as 2 and 1, the others unchanged. A document of kind 3
            // therefore writes 2 and must accept 2 when it loads the file again.
            const int steadyKind = kind == 3 ? 2 : kind == 7 ? 1 : kind;
            EXPECT_EQ(f.kind, steadyKind);
            EXPECT_EQ(f.zero1, 0);
            EXPECT_EQ(f.zero2, 0);
            // Runs along with the records and predicts where each list starts. An empty list does
            // not advance it, so that list shares its offset with the next one.
            std::size_t offset = 16 + 6 * lists;
            for (int i = 0; i < lists; ++i) {
                SCOPED_TRACE("table entry " + std::to_string(i));
                const auto& want = expected[i];
                // This must be an ASSERT: the loop below indexes the parsed records by the
                // expected count and would run past them if the file held fewer.
                ASSERT_EQ(f.counts[i], static_cast<int>(want.size()));
                EXPECT_EQ(f.offsets[i], offset);
                for (std::size_t r = 0; r < want.size(); ++r) {
                    EXPECT_EQ(f.lists[i][r].length, static_cast<int>(16 + want[r].body.size()));
                    EXPECT_EQ(f.lists[i][r].nameField, Field(want[r].name));
                    EXPECT_EQ(f.lists[i][r].body, want[r].body);
                    offset += 18 + want[r].body.size();
                }
            }
            EXPECT_EQ(f.end, bytes.size());
            EXPECT_EQ(bytes.size(), offset);

            // Read back into a fresh document of the kind, then saved again.
            auto loaded = NewDoc(kind);
            Load(*loaded, bytes);
            ExpectLists(*loaded, expected);
            EXPECT_EQ(loaded->GetTimeStamp(), kStamp + 1000);
            EXPECT_FALSE(loaded->IsModified());
            hooks.now = kStamp + 5000;  // an unmodified document keeps its stamp
            // Byte equality covers the stamp, kind, offsets and label order at once. It holds only
            // because loading leaves the document unmodified; otherwise the new clock value would
            // appear in bytes 6 to 9.
            EXPECT_EQ(Save(*loaded), bytes);
        }
    }
}

TEST(DataFile, EmptyDocumentIsThirtyFourBytes) {
    DataFileHooks hooks;
    auto doc = NewDoc(4);
    // The document is not modified, so saving keeps this stamp rather than taking the clock's. Its
    // four different bytes reveal the byte order in the file.
    doc->SetTimeStamp(0x01020304);
    const ByteVector expected = {'K',  'D',  ' ',  '3',  '0', '0',  //
                                 0x04, 0x03, 0x02, 0x01,            // time stamp
                                 4,    0,    0,    0,               // kind, zero
                                 0,    0,    34,   0,    0,   0,    // list 0
                                 0,    0,    34,   0,    0,   0,    // list 1
                                 0,    0,    34,   0,    0,   0,    // list 2
                                 0,    0};
    // All three lists are empty, so each offset is 34, the position just after the header and
    // equal to the file size.
    EXPECT_EQ(Save(*doc), expected);
}

TEST(DataFile, EmptyBodyRecordIsEighteenBytesAndReadsBackWithoutBody) {
    DataFileHooks hooks;
    auto doc = NewDoc(0);
    doc->GetLabelList(1)->Add("Air", LabelBody{});
    const ByteVector bytes = Save(*doc);
    ASSERT_EQ(bytes.size(), 34u + 18u);
    // List 0 is empty, so the record of list 1 comes first, right after the 34-byte header. Its
    // length 16 covers the name field alone.
    EXPECT_EQ(U(bytes, 34, 2), 16u);
    auto loaded = NewDoc(0);
    Load(*loaded, bytes);
    const DataEditor::Item* air = loaded->FindLabel("Air", 1);
    ASSERT_NE(air, nullptr);
    EXPECT_TRUE(air->body.empty());
}

// A file made by hand: header of `version` with `lists` table entries, and
// the given raw records all in list `into`.
ByteVector HandMadeFile(const std::string& version, int lists, int kind, int into,
                        const std::vector<ByteVector>& records) {
    ByteVector b;
    b.reserve(64);
    b.push_back('K');
    b.push_back('D');
    b.insert(b.end(), version.begin(), version.end());
    // Writes the low n bytes of a number, lowest first. Higher bits are dropped, so a kind of -1
    // is stored as FF FF.
    auto put = [&b](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // The stamp 7 is what later tests look for to see that the header's time was taken over on
    // loading.
    put(7, 4);
    put(static_cast<std::uint32_t>(kind), 2);
    put(0, 2);
    for (int i = 0; i < lists; ++i) {
        // Only the chosen list gets a count. The caller must pass a number of lists that fits the
        // version, as the records start right after the table written here.
        put(i == into ? static_cast<std::uint32_t>(records.size()) : 0, 2);
        put(0xDEADBEEF, 4);  // offsets are not used on reading
    }
    put(0xFFFF, 2);  // ignored
    for (const ByteVector& r : records) b.insert(b.end(), r.begin(), r.end());
    return b;
}

// The file with its two signature letters replaced.
ByteVector Signed(const char (&signature)[3], ByteVector file) {
    // The parameter type accepts only an array of three characters, two letters and the ending
    // zero, so a longer literal does not compile. The file comes in by value, which leaves the
    // caller's bytes untouched.
    file[0] = static_cast<std::uint8_t>(signature[0]);
    file[1] = static_cast<std::uint8_t>(signature[1]);
    return file;
}

// The length is written as given and not derived from the body, so callers add it up themselves:
// 24 for an 8-byte body. The name must already fill 16 bytes, or the body would start inside the
// name field.
ByteVector RawRecord(int length, const std::string& nameField, const ByteVector& body) {
    ByteVector r;
    r.reserve(2 + nameField.size() + body.size());
    r.push_back(static_cast<std::uint8_t>(length));
    r.push_back(static_cast<std::uint8_t>(length >> 8));
    r.insert(r.end(), nameField.begin(), nameField.end());
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

TEST(DataFile, NameFieldReading) {
    DataFileHooks hooks;
    struct Row {
        const char* name;
        // Values holding zeros are built with an explicit length of 16, because a plain literal
        // would end at the first zero and leave the field short.
        std::string field;
        std::string expected;
    } rows[] = {
        {"zero ends the name, bytes after it mean nothing", std::string("Iron\0garbage!!!!", 16),
         "Iron"},
        {"sixteen characters fill the field", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
        {"older Windows-1252 bytes", std::string("Eisen\xFC\0\0\0\0\0\0\0\0\0\0", 16),
         "Eisen\xC3\xBC"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewDoc(0);
        // A vertex label whose prescribed value is 1.0 (item 200).
        const ByteVector body = {6, 0, 200, 0, 0x00, 0x00, 0x80, 0x3F};
        Load(*doc, HandMadeFile(" 300", 3, 0, 2, {RawRecord(24, row.field, body)}));
        ASSERT_EQ(doc->GetLabelList(2)->GetCount(), 1);
        const DataEditor::Item& item = *doc->GetLabelList(2)->begin();
        // Names in memory are UTF-8: the single byte FC from the file comes out as C3 BC.
        EXPECT_EQ(item.name, row.expected);
        EXPECT_EQ(item.body, body);
    }
}

// A lookup by name takes the first label of a name: a file that names two
// labels of one list alike is refused, whatever makes the names equal.
TEST(DataFile, RepeatedNamesInAListAreRefused) {
    DataFileHooks hooks;
    struct Row {
        const char* name;
        std::string first;
        std::string second;
        bool accepted;
    } rows[] = {
        {"different names", Field("Iron"), Field("Iron2"), true},
        {"names that differ in case", Field("Iron"), Field("iron"), true},
        {"the same name", Field("Iron"), Field("Iron"), false},
        {"two empty names", Field(""), Field(""), false},
        {"equal up to the zero that ends them", std::string("Iron\0a", 6) + std::string(10, 'x'),
         std::string("Iron\0b", 6) + std::string(10, 'y'), false},
        {"equal once the Windows-1252 byte is read", Field("Eisen\xFC"), Field("Eisen\xC3\xBC"),
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The second label of each pair is a whole 16-byte field, so rows can differ in raw bytes
        // yet agree as names. Refusing them shows that the comparison uses names as read, not the
        // stored bytes.
        const ByteVector file = HandMadeFile(
            " 300", 3, 0, 1, {RawRecord(16, row.first, {}), RawRecord(16, row.second, {})});
        auto doc = NewDoc(0);
        if (row.accepted) {
            ASSERT_NO_THROW(Load(*doc, file, "/data/x.dat"));
            EXPECT_EQ(doc->GetLabelList(1)->GetCount(), 2);
        } else {
            try {
                Load(*doc, file, "/data/x.dat");
                // Reached only when Load did not throw. ADD_FAILURE itself throws nothing, so the
                // handler below cannot hide it.
                ADD_FAILURE() << "accepted";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
                EXPECT_EQ(e.m_strFileName, "/data/x.dat");
                // Records and lists are numbered from zero, so the label reported is the second
                // one, the repetition, and not the first.
                EXPECT_NE(std::string(e.what()).find("record 1 of list 1"), std::string::npos)
                    << e.what();
            }
        }
    }
}

// Refused rows carry a record count and table that fit together, so the signature or version is
// the only reason for refusal. Accepted rows put the record in a list that exists only if the
// right number of table entries was read, or in one whose position would shift otherwise.
TEST(DataFile, VersionAndSignatureChecks) {
    DataFileHooks hooks;
    const ByteVector record = RawRecord(16, Field("R"), {});
    struct Row {
        const char* name;
        ByteVector file;
        bool accepted;
        int list;  // where the record lands when accepted
    } rows[] = {
        {"310 reads seven lists", HandMadeFile(" 310", 7, 0, 5, {record}), true, 5},
        {"300 reads three lists", HandMadeFile(" 300", 3, 0, 2, {record}), true, 2},
        {"600 reads seven lists", HandMadeFile(" 600", 7, 0, 6, {record}), true, 6},
        {"700 is too new", HandMadeFile(" 700", 7, 0, 0, {record}), false, 0},
        {"601 is too new", HandMadeFile(" 601", 7, 0, 0, {record}), false, 0},
        {"a model file", Signed("KM", HandMadeFile(" 300", 3, 0, 0, {record})), false, 0},
        // "DD" names data files too and is read alike; other letters are not.
        {"DD 300 reads three lists", Signed("DD", HandMadeFile(" 300", 3, 0, 1, {record})), true,
         1},
        {"DD 600 reads seven lists", Signed("DD", HandMadeFile(" 600", 7, 0, 4, {record})), true,
         4},
        {"DD 601 is too new", Signed("DD", HandMadeFile(" 601", 7, 0, 0, {record})), false, 0},
        {"lower-case dd", Signed("dd", HandMadeFile(" 300", 3, 0, 0, {record})), false, 0},
        {"DK", Signed("DK", HandMadeFile(" 300", 3, 0, 0, {record})), false, 0},
        {"KK", Signed("KK", HandMadeFile(" 300", 3, 0, 0, {record})), false, 0},
        {"XD", Signed("XD", HandMadeFile(" 300", 3, 0, 0, {record})), false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewDoc(0);
        if (row.accepted) {
            Load(*doc, row.file, "/data/labels.dat");
            // Looking in the given list shows that the table was read with the right size; a wrong
            // number of entries would misplace the start of the records.
            EXPECT_NE(doc->FindLabel("R", row.list), nullptr);
            EXPECT_EQ(doc->GetTimeStamp(), 7u);
        } else {
            try {
                Load(*doc, row.file, "/data/labels.dat");
                ADD_FAILURE() << "accepted";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
                EXPECT_EQ(e.m_strFileName, "/data/labels.dat");
            }
        }
    }
}

TEST(DataFile, DDFileIsSavedBackAsKD) {
    DataFileHooks hooks;
    const ByteVector dd =
        Signed("DD", HandMadeFile(" 300", 3, 5, 0, {RawRecord(16, Field("R"), {})}));
    auto doc = NewDoc(5);
    Load(*doc, dd, "/data/old.dcf");
    ASSERT_NE(doc->FindLabel("R", 0), nullptr);
    // The loaded document is unmodified, so the stamp 7 passes through this save and the second
    // load, as the last check expects.
    const ByteVector saved = Save(*doc);
    EXPECT_EQ(Parse(saved).signature, "KD");
    auto again = NewDoc(5);
    Load(*again, saved);
    EXPECT_NE(again->FindLabel("R", 0), nullptr);
    EXPECT_EQ(again->GetTimeStamp(), 7u);
}

// Kinds 2 and 3 serve each other, and so do 1 and 7; otherwise the stored kind must equal the
// document's. Both directions are listed because a file may hold 3 or 7 even though saving writes
// 2 or 1.
TEST(DataFile, StoredKindMustServeTheDocument) {
    DataFileHooks hooks;
    struct Row {
        int stored;
        int docKind;
        bool accepted;
    } rows[] = {
        {3, 2, true},  {7, 1, true},  {2, 3, true},  {1, 7, true},  {4, 4, true},  {0, 4, false},
        {1, 2, false}, {7, 2, false}, {3, 1, false}, {5, 0, false}, {6, 8, false}, {-1, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("stored " + std::to_string(row.stored) + " in a document for kind " +
                     std::to_string(row.docKind));
        auto doc = NewDoc(row.docKind);
        const ByteVector file =
            HandMadeFile(" 300", 3, row.stored, 0, {RawRecord(16, Field("X"), {})});
        if (row.accepted) {
            EXPECT_NO_THROW(Load(*doc, file, "/data/x.dat"));
        } else {
            try {
                Load(*doc, file, "/data/x.dat");
                ADD_FAILURE() << "accepted";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
                EXPECT_EQ(e.m_strFileName, "") << "the kind check names no file";
            }
            // The refusal has to come before labels are added, so the document's list is still
            // empty although the file holds one.
            EXPECT_EQ(doc->GetLabelList(0)->GetCount(), 0);
        }
    }
}

TEST(DataFile, EveryTruncationIsEndOfFile) {
    DataFileHooks hooks;
    auto doc = NewDoc(1);
    doc->GetLabelList(0)->Add("Coil", LabelBody{1, 2, 3, 4, 5});
    doc->GetLabelList(1)->Add("Rim", LabelBody{});
    const ByteVector whole = Save(*doc);
    // The header takes 34 bytes, Coil 18 + 5 and Rim 18, 75 in total. The byte positions used
    // below rest on this sum.
    ASSERT_EQ(whole.size(), 34u + 23u + 18u);
    // The body of Coil occupies bytes 52..56; a file ending inside it (or
    // right before it) fails without a path, every other cut with the path.
    const std::size_t bodyStart = 34 + 18, bodyEnd = bodyStart + 5;
    // Covers each length from 0 to 74; the whole file is left out because it must load.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        auto target = NewDoc(1);
        const ByteVector cut(whole.begin(), whole.begin() + static_cast<long>(length));
        try {
            Load(*target, cut, "/data/cut.dat");
            ADD_FAILURE() << "a truncated file was read";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
            // Length 52 ends after Coil's name and counts as inside the body. Length 57 holds the
            // whole body and fails at Rim's record instead, so it carries the path again.
            const bool inBody = length >= bodyStart && length < bodyEnd;
            EXPECT_EQ(e.m_strFileName, inBody ? "" : "/data/cut.dat");
        }
    }
}

TEST(DataFile, ARecordLengthCutShortIsRefused) {
    DataFileHooks hooks;
    auto doc = NewDoc(1);
    doc->GetLabelList(0)->Add("Coil", LabelBody{1, 2, 3, 4, 5});
    doc->GetLabelList(1)->Add("Rim", LabelBody{});
    // Pin is placed last on purpose: with a record after it, a wrong length would shift the
    // reading of that record, and the check for leftover bytes would not be tested by itself.
    doc->GetLabelList(2)->Add("Pin", LabelBody{6, 0, 200, 0, 0, 0, 0, 63});
    const ByteVector whole = Save(*doc);
    // Pin's record is the last: its length 16 + 8 at byte 75.
    ASSERT_EQ(whole.size(), 34u + 23u + 18u + 26u);
    ASSERT_EQ(whole[75], 24);
    struct Row {
        const char* name;
        std::uint8_t length;
    };
    // A damaged length (24 ^ 0x19 = 1, 24 ^ 0x0C = 20, 24 ^ 4 = 28): the
    // label's items left unread, cut in two, or run past the file.
    const Row rows[] = {{"no body", 1}, {"half the body", 20}, {"past the end", 28}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ByteVector bad = whole;
        // Only the low byte changes; the high byte at 76 is already 0. Length 1 leaves all 8 body
        // bytes unread, 20 takes 4 and leaves 4, and 28 asks for 12 where 8 remain.
        bad[75] = row.length;
        auto target = NewDoc(1);
        try {
            Load(*target, bad, "/data/pin.dat");
            ADD_FAILURE() << "read";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            // Too short a length still yields a readable record, so only the leftover bytes at the
            // end give it away. Without that check the label would load with part of its items
            // lost.
            EXPECT_NE(e.m_detail.find("bytes follow the last list"), std::string::npos)
                << e.m_detail;
        } catch (const CFileException& e) {
            EXPECT_EQ(row.length, 28) << "only a body run past the end is short";
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        }
    }
}

TEST(DataFile, TruncatedFileFailsToOpenThroughTheFramework) {
    DataFileHooks hooks;
    doctest_objects::HookScope messages;
    test_support::TempDir dir;
    auto doc = NewDoc(0);
    doc->GetLabelList(0)->Add("Glass", LabelBody{1, 2, 3});
    const ByteVector whole = Save(*doc);
    // Dropping the last byte cuts the 3-byte body of Glass, so the header and name still read and
    // the failure comes late in loading.
    const std::string path = dir.Make("cut.dat", std::string(whole.begin(), whole.end() - 1));
    auto target = NewDoc(0);
    EXPECT_FALSE(target->OnOpenDocument(path));
    // Exactly one message is expected: the exception from reading has to end as a false result
    // with the general open failure, not as several reports or an exception reaching the caller.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], AFX_IDP_FAILED_TO_OPEN_DOC);
}

TEST(DataFile, SaveAndOpenOnDisk) {
    DataFileHooks hooks;
    doctest_objects::HookScope messages;
    test_support::TempDir dir;
    auto doc = NewDoc(6);
    // Filling the reserved lists makes the trip through disk cover seven lists, and the check
    // after opening includes their order and bodies.
    const ExpectedLists expected = Fill(*doc, true);
    const std::string path = dir.File("ac.dat");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_FALSE(doc->IsModified());
    auto loaded = NewDoc(6);
    ASSERT_TRUE(loaded->OnOpenDocument(path));
    ExpectLists(*loaded, expected);
    EXPECT_TRUE(messages.messages.empty());
}

TEST(DataFile, WriterLimits) {
    DataFileHooks hooks;
    {
        SCOPED_TRACE("largest body");
        // Two permittivity items (an electrostatic block label reads the
        // last), each payload cut to its pair, fill the body to its limit.
        LabelBody big;
        const ByteVector payload(kMaxItemPayload, 0x5A);
        AppendItem(big, payload.data(), payload.size(), 0);
        // The second payload is what remains after the first item and the header of the second.
        // The size is read while the argument is worked out, before this call makes the body grow.
        AppendItem(big, payload.data(), kMaxLabelBodySize - big.size() - kItemHeaderSize, 0);
        ASSERT_EQ(big.size(), kMaxLabelBodySize);
        auto doc = NewDoc(0);
        doc->GetLabelList(0)->Add("Big", big);
        const ByteVector bytes = Save(*doc);
        // The length field is full at 0xFFFF, which is 16 name bytes plus a body of 65519. One
        // more body byte would need 65536, which two bytes cannot hold.
        EXPECT_EQ(U(bytes, 34, 2), 0xFFFFu);
        auto loaded = NewDoc(0);
        Load(*loaded, bytes);
        EXPECT_EQ(loaded->FindLabel("Big", 0)->body.size(), kMaxLabelBodySize);
    }
    {
        SCOPED_TRACE("body one byte too large");
        auto doc = NewDoc(0);
        doc->GetLabelList(2)->Add("Huge", LabelBody(kMaxLabelBodySize + 1, 0x5A));
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        EXPECT_THROW(doc->Serialize(ar), CArchiveException);
        // Abort ends the archive without writing out its buffer, which an ordinary Close would do.
        ar.Abort();
        EXPECT_EQ(file.GetLength(), 0u) << "nothing is written for a document that cannot be";
    }
    {
        SCOPED_TRACE("most labels in a list");
        auto doc = NewDoc(0);
        for (int i = 0; i < kMaxLabelsPerFileList; ++i) {
            // Each label gets its own number in its name, since a file with repeated names in one
            // list is refused on loading.
            doc->GetLabelList(1)->Add("L" + std::to_string(i), LabelBody{});
        }
        const ByteVector bytes = Save(*doc);
        auto loaded = NewDoc(0);
        Load(*loaded, bytes);
        EXPECT_EQ(loaded->GetLabelList(1)->GetCount(), kMaxLabelsPerFileList);
        // The label is added after the successful save, so the same document goes from the largest
        // accepted count to one above it and the exception can be due to nothing else.
        doc->GetLabelList(1)->Add("one too many", LabelBody{});
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        EXPECT_THROW(doc->Serialize(ar), CArchiveException);
        ar.Abort();
    }
}

}  // namespace

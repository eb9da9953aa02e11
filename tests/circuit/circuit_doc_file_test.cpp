// The circuit document's file and clipboard payload: byte layouts, version
// checks, stamps, saves that fail, every example circuit written back byte
// for byte, damaged files and payloads refused with nothing changed, and
// the label name of a dropped data payload.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "circuit/block_label_check.h"
#include "circuit/circuit_doc.h"
#include "data/data_doc.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "tests/circuit/circuit_test_support.h"
#include "tests/temp_dir.h"

namespace circuit_doc_file_test {

using Bytes = std::vector<std::uint8_t>;
using circuit_test::NewDoc;
using circuit_test::PinList;
using circuit_test::Wire;

// Checks the bytes a circuit document writes and what it accepts back, both as a file and as a
// clipboard payload. Circuits are built in memory, stored, altered at known offsets and loaded
// into a second document, whose pins are then compared as text. Refusal tests load into a document
// that already holds a capacitor, so a partial read would show. The same table of damage serves
// files and payloads, which differ in where the count and the records start. Tests that depend on
// the time stamp replace the process's clock hook for their duration.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A fixed clock for the stamps; put back when the test ends.
class FixedClock {
  public:
    explicit FixedClock(std::int64_t t) : now(t) {
        // The hook holds a pointer to this object and reads the time at each call, so a test moves
        // the clock by assigning to now.
        GetCircuitDocHooks().currentTime = [this] { return now; };
    }
    // The hook must go with the object; left in place it would read a destroyed clock.
    ~FixedClock() { GetCircuitDocHooks().currentTime = nullptr; }
    std::int64_t now;
};

// A small loop: source, turned resistor, wires back.
void Loop(CCircuitDoc& doc) {
    doc.AddDevice({0, 0}, CircuitCode::kVoltageSource);
    CCircDevice* r = doc.AddDevice({60, 0}, CircuitCode::kResistor);
    r->Rotate({0, 1});
    // Shifts the turned resistor so that pin 0 is back at (60, 0), wherever the turn left it. It
    // then spans (60, 0) to (60, 60), and the two wires close the loop.
    r->Move(CircuitPoint{60, 0} - r->GetPin(0));
    doc.AddWire(Wire({60, 60}, {0, 60}));
    doc.AddWire(Wire({0, 60}, {0, 0}));
}

// Loads bytes into the document through its Serialize, as the framework does.
void Load(CCircuitDoc& doc, const Bytes& bytes) {
    CMemFile file;
    // Attach gets a copy, because callers use the same bytes again after loading.
    file.Attach(Bytes(bytes));
    file.SetFilePath("c.kcr");
    CArchive ar(&file, CArchive::load);
    doc.Serialize(ar);
    ar.Close();
}

Bytes Store(CCircuitDoc& doc) {
    CMemFile file;
    {
        // The archive is closed and gone before Detach takes the bytes, so nothing it might still
        // buffer is missing from the result.
        CArchive ar(&file, CArchive::store);
        doc.Serialize(ar);
        ar.Close();
    }
    return file.Detach();
}

TEST(CircuitDocFile, EmptyCircuitSavesAs22Bytes) {
    // Declared before the document, so it is destroyed after it and the hook stays valid for the
    // document's whole life.
    FixedClock clock(0x01020304);
    test_support::TempDir dir;
    auto doc = NewDoc();
    const std::string path = dir.File("empty.kcr");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    // Six characters of signature and version text, the stamp, archive version 2, an element count
    // of 0 and the stamp again: 6 + 4 + 4 + 4 + 4 = 22. Numbers are little-endian, so 0x01020304
    // starts with 4.
    const Bytes expected = {'K', 'Y', ' ', '5', '0', '0', 4, 3, 2, 1, 2,
                            0,   0,   0,   0,   0,   0,   0, 4, 3, 2, 1};
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST(CircuitDocFile, VersionTextsUpTo500Read) {
    auto source = NewDoc();
    Loop(*source);
    const Bytes good = Store(*source);
    struct Row {
        const char* name;
        const char* version;
        bool reads;
    } rows[] = {{" 500", " 500", true},
                {" 400", " 400", true},
                {" 501", " 501", false},
                {"600", " 600", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes b = good;
        // Overwrites bytes 2 to 5, the four characters after "KY"; the rest of the file stays
        // valid, so the version text alone decides.
        std::copy(row.version, row.version + 4, b.begin() + 2);
        auto doc = NewDoc();
        doc->AddDevice({500, 500}, CircuitCode::kCapacitor);
        if (row.reads) {
            Load(*doc, b);
            // Four, not five: a successful load replaces the capacitor that was there.
            EXPECT_EQ(doc->CountElements(), 4);
        } else {
            EXPECT_THROW(Load(*doc, b), CArchiveException);
            // The version is refused before the existing circuit is touched.
            EXPECT_EQ(PinList(*doc), (std::vector<std::string>{"(500,500)-(540,500)"}));
        }
    }
}

TEST(CircuitDocFile, LongNamesTakeASixteenBitLength) {
    auto doc = NewDoc();
    // 300 characters do not fit a one-byte length. The prefix becomes the marker 0xFF and a 16-bit
    // length, low byte first: 300 is 0x012C, hence 0x2C, 0x01.
    doc->AddDevice({0, 0}, CircuitCode::kResistor)->name = std::string(300, 'n');
    const Bytes b = Store(*doc);
    // Head 10, version 4, count 4, kind flag 1, code 4: the name's prefix.
    ASSERT_GT(b.size(), 26u);
    EXPECT_EQ(b[23], 0xFF);
    EXPECT_EQ(b[24], 0x2C);
    EXPECT_EQ(b[25], 0x01);
    auto back = NewDoc();
    Load(*back, b);
    EXPECT_EQ(back->GetDevice(0)->name, std::string(300, 'n'));
}

TEST(CircuitDocFile, TurnedDevicesAndEmptySlotsReadBack) {
    test_support::TempDir dir;
    auto doc = NewDoc();
    Loop(*doc);
    doc->AddDevice({300, 0}, CircuitCode::kInductor)->Rotate({0, -1});
    doc->AddDevice({300, 200}, CircuitCode::kCapacitor)->Rotate({-1, 0});
    // Of slots 0 to 5, this and the next call empty 2 and 0. The file has no gaps, so the
    // resistor, the second wire, the inductor and the capacitor come back in slots 0 to 3.
    doc->DeleteElement(2, nullptr);
    doc->DeleteElement(0, nullptr);
    const std::vector<std::string> pins = PinList(*doc);
    const std::string path = dir.File("turned.kcr");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    auto back = NewDoc();
    ASSERT_TRUE(back->OnOpenDocument(path));
    EXPECT_EQ(PinList(*back), pins);
    ASSERT_EQ(back->GetSlotCount(), 4);
    // An element's index must match its slot after loading, since selections refer to elements by
    // that number.
    for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(back->GetElement(i)->index, i);
    EXPECT_EQ(back->GetDevice(2)->shape.orientation, (CircuitPoint{0, -1}));
    EXPECT_EQ(back->GetDevice(3)->shape.orientation, (CircuitPoint{-1, 0}));
    EXPECT_FALSE(back->IsModified());
}

TEST(CircuitDocFile, StampRenewedOnlyForChanges) {
    FixedClock clock(100);
    test_support::TempDir dir;
    const std::string path = dir.File("s.kcr");
    auto doc = NewDoc();
    Loop(*doc);
    clock.now = 200;
    ASSERT_TRUE(doc->OnSaveDocument(path));  // modified: the save's time
    EXPECT_EQ(doc->GetTimeStamp(), 200);
    EXPECT_FALSE(doc->IsModified());
    clock.now = 300;
    ASSERT_TRUE(doc->OnSaveDocument(path));  // unchanged: the stamp stays
    const Bytes b = ReadBytes(path);
    // The low byte of the stamp in the head, after six characters. 200 fits in one byte, so
    // comparing that byte is enough; the closing stamp four bytes from the end must agree.
    EXPECT_EQ(b[6], 200);
    EXPECT_EQ(b[b.size() - 4], 200);
    auto back = NewDoc();
    ASSERT_TRUE(back->OnOpenDocument(path));
    EXPECT_EQ(back->GetTimeStamp(), 200);
}

TEST(CircuitDocFile, FailedSaveKeepsTheEdits) {
    test_support::TempDir dir;
    // The target is a folder holding a file: the rename over it fails.
    const std::filesystem::path target = dir.Path() / "taken.kcr";
    std::filesystem::create_directories(target);
    std::ofstream(target / "inside") << "x";
    auto doc = NewDoc();
    Loop(*doc);
    ASSERT_TRUE(doc->IsModified());
    EXPECT_FALSE(doc->OnSaveDocument(target.string()));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->CountElements(), 4);
    // Nothing was left beside the target.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    // The iterator does not descend, so the one entry is the target folder itself; a leftover
    // temporary file would make it two.
    EXPECT_EQ(files, 1);
}

TEST(CircuitDocFile, OldVersionOpensEmptyAfterItsMessage) {
    auto source = NewDoc();
    Loop(*source);
    Bytes b = Store(*source);
    // Low byte of the version that follows the ten-byte head. Version 1 is not an error to the
    // caller: Load returns normally, one message is shown and the document is empty.
    b[10] = 1;  // archive version 1
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        shown.push_back(text);
        return kIdOk;
    });
    auto doc = NewDoc();
    Load(*doc, b);
    EXPECT_EQ(doc->CountElements(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], LoadResString(CircuitMsg::kOldVersion));
    // Guards against a missing resource, where two empty texts would compare equal.
    EXPECT_FALSE(shown[0].empty());
}

TEST(CircuitDocFile, MissingFileOpensEmptyWhenTheUserAgrees) {
    test_support::TempDir dir;
    const std::string path = dir.File("new.kcr");
    // The answer to the question decides the result: OK opens an empty document under the new
    // path, Cancel makes opening fail.
    for (int answer : {kIdOk, kIdCancel}) {
        SCOPED_TRACE(answer);
        std::string asked;
        ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
            asked = text;
            return answer;
        });
        auto doc = NewDoc();
        EXPECT_EQ(doc->OnOpenDocument(path), answer == kIdOk);
        EXPECT_NE(asked.find(path), std::string::npos);
        if (answer == kIdOk) {
            EXPECT_EQ(doc->GetPathName(), path);
            EXPECT_EQ(doc->CountElements(), 0);
            // A new document's view starts at -100, not at the -150 that CircuitChanged sets for
            // an empty circuit.
            EXPECT_EQ(doc->GetViewParameter(0), -100.0f);
        }
    }
}

TEST(CircuitDocFile, EveryExampleWritesBackByteForByte) {
    const std::filesystem::path examples =
        std::filesystem::path(CALVORA_FIXTURES_DIR) / ".." / ".." / "examples";
    test_support::TempDir dir;
    int seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(examples)) {
        if (entry.path().extension() != ".kcr") continue;
        SCOPED_TRACE(entry.path().string());
        ++seen;
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OnOpenDocument(entry.path().string()));
        EXPECT_GT(doc->CountElements(), 0);
        const std::string copy = dir.File("copy" + std::to_string(seen) + ".kcr");
        // Opening leaves the document unmodified, so this save keeps the file's own stamp; a
        // renewed one would break the comparison below.
        ASSERT_TRUE(doc->OnSaveDocument(copy));
        EXPECT_EQ(ReadBytes(copy), ReadBytes(entry.path().string()));
    }
    // With no example found the loop would check nothing and still pass.
    EXPECT_GT(seen, 0);
}

// Damaged variants of good bytes, each refused.
struct Damage {
    std::string name;
    Bytes bytes;
};

// Writes four bytes, low byte first, as the archive does. Going through unsigned keeps the shift
// well defined for negative values: -1 becomes four bytes of 0xFF, 1000000 becomes 40 42 0F 00.
void PutI32(Bytes& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// Expects good to hold exactly two records, a device and then a vertical wire. The offsets are
// parameters because a file has its count at 14 and its records from 18, a payload at 8 and 12.
std::vector<Damage> Damaged(const Bytes& good, std::size_t firstRecord, std::size_t wireRecord,
                            std::size_t countAt) {
    std::vector<Damage> rows;
    // Every proper prefix, from no bytes to one short of the end, so each field is cut at every
    // position.
    for (std::size_t n = 0; n < good.size(); ++n)
        rows.push_back({"cut to " + std::to_string(n) + " bytes",
                        Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))});
    Bytes b = good;
    b.push_back(0);
    rows.push_back({"a byte too many", b});
    b = good;
    PutI32(b, countAt, -1);
    rows.push_back({"negative count", b});
    b = good;
    // The count must be held against the bytes that remain, not trusted when reserving room or
    // looping.
    PutI32(b, countAt, 1000000);
    rows.push_back({"count beyond the bytes", b});
    b = good;
    PutI32(b, countAt, 1);  // two records stand there: bytes left over
    rows.push_back({"count one short", b});
    b = good;
    b[firstRecord] = 2;
    rows.push_back({"kind flag 2", b});
    b = good;
    PutI32(b, firstRecord + 1, 7);
    rows.push_back({"device code 7", b});
    b = good;
    PutI32(b, firstRecord + 1, 0);
    rows.push_back({"device code 0", b});
    // The wire record: flag, x0, y0, x1, y1, dx, dy.
    b = good;
    // The wire's direction starts after the flag and four coordinates, at 1 + 16; its y part is
    // four bytes on. The wire in good has direction (0, 1), so changing x alone gives (2, 1).
    PutI32(b, wireRecord + 1 + 16, 2);
    rows.push_back({"wire direction (2, 1)", b});
    b = good;
    PutI32(b, wireRecord + 1 + 16, 0);
    PutI32(b, wireRecord + 1 + 20, -1);
    rows.push_back({"wire direction (0, -1)", b});
    b = good;
    // (1, 0) is a valid direction by itself, but the ends share their x, so the record contradicts
    // itself.
    PutI32(b, wireRecord + 1 + 16, 1);
    PutI32(b, wireRecord + 1 + 20, 0);
    rows.push_back({"vertical ends called horizontal", b});
    b = good;
    PutI32(b, wireRecord + 1, 2000000000);
    rows.push_back({"coordinate beyond the limit", b});
    return rows;
}

// The bytes of a device's record.
std::size_t DeviceRecordSize(const CCircDevice& d) {
    // Flag, code, three texts with their length bytes, then 24 bytes of numbers, the last four
    // being the orientation's y. Without any text that is 32 bytes. Holds for texts below 255
    // characters, which have a one-byte length.
    return 1 + 4 + 1 + d.name.size() + 1 + d.value.size() + 1 + d.third.size() + 8 + 16;
}

TEST(CircuitDocFile, DamagedFilesAreRefusedWithNothingChanged) {
    auto source = NewDoc();
    source->AddDevice({0, 0}, CircuitCode::kVoltageSource);
    source->AddWire(Wire({60, 0}, {60, 40}));
    const Bytes good = Store(*source);
    // Ten bytes of head, four of version and four of count precede the first record.
    const std::size_t first = 18;
    const std::size_t wire = first + DeviceRecordSize(*source->GetDevice(0));
    // Confirms the computed offsets before bytes are changed there: one wire record of 25 bytes
    // and the closing stamp must remain.
    ASSERT_EQ(good.size(), wire + 25 + 4);
    std::vector<Damage> rows = Damaged(good, first, wire, 14);
    Bytes b = good;
    // Just the closing copy changes, so it no longer matches the stamp in the head. Payloads have
    // no stamp, which is why this row is not in the shared table.
    PutI32(b, good.size() - 4, 12345);
    rows.push_back({"closing stamp differs", b});
    b = good;
    PutI32(b, wire - 4, 1);  // the device's orientation y: (1, 1)
    rows.push_back({"orientation off the axes", b});
    for (const Damage& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewDoc();
        doc->AddDevice({500, 500}, CircuitCode::kCapacitor);
        const std::int32_t stamp = doc->GetTimeStamp();
        try {
            Load(*doc, row.bytes);
            ADD_FAILURE() << "read damaged bytes";
        } catch (const CArchiveException&) {
        } catch (const CFileException& e) {
            // Running out of bytes may also surface as a file exception, but no other cause of one
            // is accepted.
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        }
        EXPECT_EQ(PinList(*doc), (std::vector<std::string>{"(500,500)-(540,500)"}));
        // The head's stamp is read before the damage is met, so it must not reach the document
        // until the whole file has passed.
        EXPECT_EQ(doc->GetTimeStamp(), stamp);
    }
}

// Bytes swapped at random: each variant either reads whole, and then
// writes back to bytes that read to the same circuit, or is refused with
// the document as it was.
TEST(CircuitDocFile, ShuffledFilesReadWholeOrNotAtAll) {
    auto source = NewDoc();
    Loop(*source);
    source->AddDevice({200, 0}, CircuitCode::kBlock);
    const Bytes good = Store(*source);
    // The fixed seed makes a failing trial repeatable with the same standard library.
    std::mt19937 random(38);
    int refused = 0, read = 0;
    for (int trial = 0; trial < 400; ++trial) {
        Bytes b = good;
        // One to four swaps: trial 0 makes one, trial 3 four, trial 4 one again.
        const int swaps = 1 + trial % 4;
        for (int k = 0; k < swaps; ++k) {
            std::uniform_int_distribution<std::size_t> at(0, b.size() - 1);
            // Both positions may coincide or hold equal bytes, so a variant can be identical to
            // good and must then load.
            std::swap(b[at(random)], b[at(random)]);
        }
        auto doc = NewDoc();
        doc->AddDevice({500, 500}, CircuitCode::kCapacitor);
        try {
            Load(*doc, b);
        } catch (const CException&) {
            ++refused;
            EXPECT_EQ(PinList(*doc), (std::vector<std::string>{"(500,500)-(540,500)"}));
            continue;
        }
        ++read;
        auto again = NewDoc();
        Load(*again, Store(*doc));
        EXPECT_EQ(PinList(*again), PinList(*doc)) << "trial " << trial;
    }
    // Both outcomes have to occur, or one half of the loop was never tested.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}

TEST(CircuitDocFile, CopyReferenceIsTheLowestLeftmostPin) {
    auto doc = NewDoc();
    doc->AddWire(Wire({20, 40}, {20, 10}));
    doc->AddWire(Wire({30, 0}, {90, 0}));
    doc->AddWire(Wire({-50, -50}, {-50, 50}));  // not selected
    const Bytes payload = doc->CopyToPayload({0, 1});
    const CircuitPayload read = ReadCircuitPayload(payload);
    // The x coordinate decides before y: (30, 0) is lower, but (20, 10) lies further left. The
    // smallest x and y taken separately would give (20, 0), where there is no pin.
    EXPECT_EQ(read.reference, (CircuitPoint{20, 10}));
    ASSERT_EQ(read.elements.size(), 2u);
    EXPECT_EQ(read.elements[0].end0, (CircuitPoint{20, 40}));
    // Eight bytes of reference point, four of count, then 25 for each wire: 62 in total.
    EXPECT_EQ(payload.size(), 12u + 2 * 25u);
    EXPECT_TRUE(doc->CopyToPayload({}).empty());
    // A selection naming a slot that does not exist gives an empty payload, as an empty selection
    // does.
    EXPECT_TRUE(doc->CopyToPayload({7}).empty());
}

TEST(CircuitDocFile, DamagedPayloadsAreRefused) {
    auto doc = NewDoc();
    doc->AddDevice({0, 0}, CircuitCode::kVoltageSource);
    doc->AddWire(Wire({60, 0}, {60, 40}));
    const Bytes good = doc->CopyToPayload({0, 1});
    ASSERT_NO_THROW(ReadCircuitPayload(good));
    const std::size_t first = 12;
    const std::size_t wire = first + DeviceRecordSize(*doc->GetDevice(0));
    std::vector<Damage> rows = Damaged(good, first, wire, 8);
    Bytes b = good;
    // The reference point comes first in a payload and is held to the same coordinate limit as the
    // elements.
    PutI32(b, 0, -2000000000);
    rows.push_back({"reference beyond the limit", b});
    for (const Damage& row : rows) {
        SCOPED_TRACE(row.name);
        // Unlike a file, a payload cut short must also end in an archive exception, not a file
        // exception.
        EXPECT_THROW(ReadCircuitPayload(row.bytes), CArchiveException);
    }
}

TEST(CircuitDocFile, DroppedLabelsAreAreaLabelsOnly) {
    // The number is the kind of label in the list, and it travels in the payload: kind 0 is
    // accepted as a block's label, kind 1 is not.
    DataEditor::ItemList areas(0), edges(1);
    const Bytes body = {1, 2, 3};
    const Bytes area = CDataDoc::MakeLabelPayload(areas.Add("Copper", body.data(), body.size()));
    const Bytes edge = CDataDoc::MakeLabelPayload(edges.Add("Zero", nullptr, 0));
    const Bytes full = CDataDoc::MakeLabelPayload(areas.Add("ABCDEFGHIJKLMNOP", nullptr, 0));
    struct Row {
        const char* name;
        Bytes payload;
        std::optional<std::string> label;
    } rows[] = {
        {"area label", area, "Copper"},
        {"sixteen characters", full, "ABCDEFGHIJKLMNOP"},
        {"edge label", edge, std::nullopt},
        {"cut in the name", Bytes(area.begin(), area.begin() + 12), std::nullopt},
        {"cut in the body", Bytes(area.begin(), area.end() - 1), std::nullopt},
        {"cut in the index", Bytes(area.begin(), area.begin() + 3), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A refused payload gives no value rather than an exception or a shortened name; even one
        // missing body byte rejects a name that is itself complete.
        EXPECT_EQ(ReadDroppedLabelName(row.payload), row.label);
    }
}

}  // namespace circuit_doc_file_test

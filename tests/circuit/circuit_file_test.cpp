// The elements of the circuit file: the byte layout of a written file, a
// round trip, node numbers made from the pin points (rotated devices, wires
// meeting at a point, stored numbers ignored), and damaged files refused
// with the right exception.

#include "circuit/circuit_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/mem_file.h"
#include "tests/temp_dir.h"

namespace {

using Code = std::int32_t;

// Binary mode keeps newline translation out of the bytes, so offsets and sizes match the file on
// disk. A path that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating matters because the damage tests write one path again and again: a short file must
// not keep the tail of a longer one before it.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The file object ends with this function, so a caller can reopen the path at once with Read or
// Bytes. The default stamp serves tests that do not look at it.
void Write(const std::string& path, const std::vector<CircuitFileElement>& elements,
           std::int32_t stamp = 1234) {
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    WriteCircuitFile(file, stamp, elements);
}

CircuitFileContent Read(const std::string& path) {
    CFile file(path, CFile::modeRead);
    return ReadCircuitFile(file);
}

// A loop: source at (0, 0)-(60, 0), resistor turned upwards at (60, 0)-(60,
// 60), wire back along the top and down to the source.
std::vector<CircuitFileElement> Loop() {
    // Device takes the point of pin 0, not the centre, so the resistor given (60, 0) and direction
    // (0, 1) spans 60 upwards to (60, 60). Other tests change elements by index: 0 is the source,
    // 1 the resistor, 2 and 3 the wires.
    return {
        CircuitFileElement::Device(CircuitCode::kVoltageSource, "V1", "10", {0, 0}),
        CircuitFileElement::Device(CircuitCode::kResistor, "R1", "2", {60, 0}, {0, 1}),
        CircuitFileElement::Wire({60, 60}, {0, 60}),
        CircuitFileElement::Wire({0, 60}, {0, 0}),
    };
}

TEST(CircuitFile, EmptyCircuitIs22Bytes) {
    test_support::TempDir dir;
    const std::string path = dir.File("empty.kcr");
    Write(path, {}, 0x01020304);
    // Six signature bytes, the stamp at offset 6, the archive version 2 at 10, the element count 0
    // at 14, and the stamp again at 18. The stamp has four different bytes, so 4, 3, 2, 1 proves
    // that the low byte goes first.
    const std::vector<std::uint8_t> expected = {'K', 'Y', ' ', '5', '0', '0', 4, 3, 2, 1, 2,
                                                0,   0,   0,   0,   0,   0,   0, 4, 3, 2, 1};
    EXPECT_EQ(Bytes(path), expected);
    const CircuitFileContent content = Read(path);
    EXPECT_EQ(content.stamp, 0x01020304);
    EXPECT_TRUE(content.elements.empty());
    EXPECT_FALSE(content.oldVersion);
}

TEST(CircuitFile, RoundTripKeepsEveryField) {
    test_support::TempDir dir;
    const std::string path = dir.File("loop.kcr");
    std::vector<CircuitFileElement> elements = Loop();
    elements[0].third = "45";
    // The count of 300 exceeds 255, the most that a one-byte length could hold.
    elements[1].name = std::string(300, 'r');  // a 16-bit length prefix
    Write(path, elements);
    const CircuitFileContent content = Read(path);
    ASSERT_EQ(content.elements.size(), elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(i);
        const CircuitFileElement& a = elements[i];
        const CircuitFileElement& b = content.elements[i];
        EXPECT_EQ(a.device, b.device);
        // Pins are compared for devices and wires alike; for a device they also cover the centre,
        // since Pin works them out from centre and orientation.
        EXPECT_EQ(a.Pin(0), b.Pin(0));
        EXPECT_EQ(a.Pin(1), b.Pin(1));
        // Name, value, code and orientation are compared for devices, the direction for wires.
        // Node numbers are left out of the comparison because they are made anew from the pin
        // points.
        if (a.device) {
            EXPECT_EQ(a.code, b.code);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.value, b.value);
            EXPECT_EQ(a.third, b.third);
            EXPECT_EQ(a.orientation, b.orientation);
        } else {
            EXPECT_EQ(a.direction, b.direction);
        }
    }
}

TEST(CircuitFile, PinsFollowCentreAndOrientation) {
    // A resistor with pin 0 at (100, 50): pins (100, 50) and (160, 50);
    // turned to (0, 1) about its centre (130, 50): (130, 20) and (130, 80).
    CircuitFileElement r = CircuitFileElement::Device(CircuitCode::kResistor, "R", "1", {100, 50});
    EXPECT_EQ(r.centre, (CircuitPoint{130, 50}));
    EXPECT_EQ(r.Pin(1), (CircuitPoint{160, 50}));
    // Setting the orientation afterwards turns the device about its fixed centre, so both pins
    // move. Passing it to Device, as the rows below do, keeps pin 0 where it was put and moves the
    // centre instead.
    r.orientation = {0, 1};
    EXPECT_EQ(r.Pin(0), (CircuitPoint{130, 20}));
    EXPECT_EQ(r.Pin(1), (CircuitPoint{130, 80}));
    struct Row {
        Code code;
        std::int32_t span;
    };
    for (const Row row : {Row{CircuitCode::kInductor, 100}, Row{CircuitCode::kCapacitor, 40},
                          Row{CircuitCode::kBlock, 60}, Row{CircuitCode::kCurrentSource, 60}}) {
        SCOPED_TRACE(row.code);
        // Direction (-1, 0) lays the device out to the left of pin 0. An inductor of span 100 gets
        // its centre at (-50, 0), so pin 0 is -50 + 50 = 0 and pin 1 is -50 - 50 = -100.
        const CircuitFileElement d =
            CircuitFileElement::Device(row.code, "D", "1", {0, 0}, {-1, 0});
        EXPECT_EQ(d.Pin(0), (CircuitPoint{0, 0}));
        EXPECT_EQ(d.Pin(1), (CircuitPoint{-row.span, 0}));
    }
}

TEST(CircuitFile, NodesAreNumberedFromThePinPoints) {
    std::vector<CircuitFileElement> elements = Loop();
    // Stored numbers mean nothing.
    elements[0].node0 = 77;
    elements[1].node1 = -5;
    // Points get numbers in the order in which they first turn up, walking the elements and taking
    // pin 0 before pin 1. A point seen before gives its old number again, which is what joins two
    // elements.
    const std::vector<CCircDeviceData> netlist = NumberCircuitNodes(elements);
    ASSERT_EQ(netlist.size(), 4u);
    // V1: (0,0) -> 0, (60,0) -> 1; R1: (60,0) -> 1, (60,60) -> 2; the wires
    // (60,60) -> 2, (0,60) -> 3, (0,60) -> 3, (0,0) -> 0.
    const std::int32_t nodes[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(netlist[i].node0, nodes[i][0]);
        EXPECT_EQ(netlist[i].node1, nodes[i][1]);
    }
    EXPECT_EQ(netlist[0].code, CircuitCode::kVoltageSource);
    EXPECT_EQ(netlist[0].name, "V1");
    EXPECT_EQ(netlist[0].value, "10");
    // Wires keep their own entries in the netlist, so its indices match those of the elements;
    // they carry the wire code and no name.
    EXPECT_EQ(netlist[2].code, CircuitCode::kWire);
    EXPECT_TRUE(netlist[2].name.empty());
}

// Where a circuit is open: a pin no other element meets, else a source
// that nothing but itself joins end to end; closed circuits answer nothing.
TEST(CircuitFile, OpenCircuitsNameWhereTheyAreOpen) {
    using Elements = std::vector<CircuitFileElement>;
    struct Row {
        const char* name;
        // Applied to a fresh Loop() for each row, so a change may rely on the four elements and
        // their indices but never sees another row's edits.
        std::function<void(Elements&)> change;
        const char* open;  // empty: closed
    };
    // Several rows leave more than one pin open; the answer names the first in element order. With
    // wire 3 starting at (0, 59), both that end and (0, 60) of wire 2 hang free, and wire 2 is
    // reported. The zero-length wire shows that an element's own other end does not count as a
    // meeting.
    const Row rows[] = {
        {"the loop", [](Elements&) {}, ""},
        {"no elements", [](Elements& e) { e.clear(); }, ""},
        {"a wire end moved along its wire",
         [](Elements& e) { e[3].end0.y = 59; },
         "the end (0, 60) of the wire from (60, 60) to (0, 60) connects to nothing"},
        {"the resistor turned away from the wire",
         [](Elements& e) {
             // Facing right, the resistor ends at (120, 0) and also strands the wire at (60, 60).
             // The resistor is named because index 1 comes before index 2.
             e[1] = CircuitFileElement::Device(CircuitCode::kResistor, "R1", "2", {60, 0}, {1, 0});
         },
         "pin 1 of the resistor \"R1\" at (120, 0) connects to nothing"},
        {"an unnamed device's pin",
         [](Elements& e) {
             // Without a name the device is called by its place counted from one: it is appended
             // at index 4, hence #5. Its span of 40 in direction (0, -1) puts pin 1 at (0, -40).
             e.push_back(CircuitFileElement::Device(CircuitCode::kCapacitor, "", "1", {0, 0},
                                                    {0, -1}));
         },
         "pin 1 of the capacitor #5 at (0, -40) connects to nothing"},
        {"a wire of no length alone at a point",
         [](Elements& e) { e.push_back(CircuitFileElement::Wire({500, 500}, {500, 500})); },
         "the end (500, 500) of the wire from (500, 500) to (500, 500) connects to nothing"},
        {"a second wire in parallel keeps it closed",
         [](Elements& e) { e.push_back(CircuitFileElement::Wire({0, 60}, {0, 0})); }, ""},
        {"a current source bridging to a loop of its own",
         [](Elements& e) {
             // I2 runs from (0, 0) to (-60, 0), where R2 and the new wire form a second loop. All
             // pins are met, so the search for loose pins finds nothing; but with I2 taken away
             // its two pins are no longer joined, and that is what the message reports.
             e.push_back(CircuitFileElement::Device(CircuitCode::kCurrentSource, "I2", "1",
                                                    {0, 0}, {-1, 0}));
             e.push_back(CircuitFileElement::Device(CircuitCode::kResistor, "R2", "1", {-60, 0},
                                                    {0, 1}));
             e.push_back(CircuitFileElement::Wire({-60, 60}, {-60, 0}));
         },
         "the current source \"I2\" drives no closed loop: nothing but itself joins its pins "
         "at (0, 0) and (-60, 0)"},
        {"a resistor bridging to a loop of its own is no fault",
         [](Elements& e) {
             // The same shape as the row before, with a resistor as the bridge. It is accepted,
             // because the closed-loop demand is made of sources and not of passive devices.
             e.push_back(CircuitFileElement::Device(CircuitCode::kResistor, "R3", "1", {0, 0},
                                                    {-1, 0}));
             e.push_back(CircuitFileElement::Device(CircuitCode::kResistor, "R2", "1", {-60, 0},
                                                    {0, 1}));
             e.push_back(CircuitFileElement::Wire({-60, 60}, {-60, 0}));
         },
         ""},
        {"a source shorted by a wire still closes a loop",
         [](Elements& e) { e.push_back(CircuitFileElement::Wire({0, 0}, {60, 0})); }, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Elements elements = Loop();
        row.change(elements);
        EXPECT_EQ(FindOpenCircuitPoint(elements), row.open);
    }
}

TEST(CircuitFile, DamagedFilesAreRefused) {
    test_support::TempDir dir;
    const std::string good = dir.File("good.kcr");
    Write(good, Loop());
    const std::vector<std::uint8_t> bytes = Bytes(good);
    // Offsets: 18 is the first record's kind byte, 19 its device code.
    const auto patched = [&](std::size_t offset, std::vector<std::uint8_t> with) {
        // Works on a copy, so each damaged file differs from the good one in a single place. The
        // patch overwrites bytes and never lengthens the file, so offset plus patch size must stay
        // within it.
        std::vector<std::uint8_t> b = bytes;
        for (std::size_t i = 0; i < with.size(); ++i) b[offset + i] = with[i];
        return b;
    };
    struct Row {
        const char* name;
        std::vector<std::uint8_t> file;
        int archiveCause;  // -1: a file exception (short header)
    };
    // Long enough for the element count, cut inside the last record.
    const std::vector<std::uint8_t> truncated(bytes.begin(), bytes.end() - 10);
    // The 18 bytes up to the first record leave 22 for the four records counted, which is too few,
    // so the count itself is refused with badIndex. The truncated file above loses 4 bytes of
    // closing stamp and 6 of the last record; it gets past the count and fails with endOfFile.
    const std::vector<std::uint8_t> tooShortForCount(bytes.begin(), bytes.begin() + 40);
    // Seven bytes hold the whole signature but just one byte of the stamp. This is the row that
    // ends in a CFileException rather than a CArchiveException.
    const std::vector<std::uint8_t> shortHeader(bytes.begin(), bytes.begin() + 7);
    // Patches are little-endian like the file: FF FF 0 0 is a count of 65535, and four FF bytes
    // are -1. The version row rewrites the last characters of the signature from 500 to 501.
    const Row rows[] = {
        {"wrong signature", patched(0, {'K', 'X'}), CArchiveException::badIndex},
        {"newer version", patched(2, {' ', '5', '0', '1'}), CArchiveException::badIndex},
        {"short header", shortHeader, -1},
        {"count beyond the file", patched(14, {0xFF, 0xFF, 0, 0}), CArchiveException::badIndex},
        {"negative count", patched(14, {0xFF, 0xFF, 0xFF, 0xFF}), CArchiveException::badIndex},
        {"device code 7", patched(19, {7, 0, 0, 0}), CArchiveException::badIndex},
        {"device code 0", patched(19, {0, 0, 0, 0}), CArchiveException::badIndex},
        {"record cut short", truncated, CArchiveException::endOfFile},
        {"too short for its count", tooShortForCount, CArchiveException::badIndex},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.File("bad.kcr");
        WriteBytes(path, row.file);
        try {
            Read(path);
            // Without this line a file that is read without complaint would pass the row, since
            // the checks sit in the catch blocks.
            ADD_FAILURE() << "read a damaged file";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, row.archiveCause) << e.what();
        } catch (const CFileException& e) {
            // The cause is checked against -1 first, so a row that expects an archive exception
            // fails if a file exception comes instead.
            EXPECT_EQ(row.archiveCause, -1) << e.what();
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        }
    }
}

TEST(CircuitFile, OrientationOffTheAxesIsRefused) {
    test_support::TempDir dir;
    const std::string path = dir.File("turned.kcr");
    std::vector<CircuitFileElement> elements = Loop();
    // The writer stores the orientation as it stands, so Write must succeed here; the refusal
    // comes from Read. One component has to be zero and the other 1 or -1, which (1, 1) is not.
    elements[1].orientation = {1, 1};
    Write(path, elements);
    EXPECT_THROW(Read(path), CArchiveException);
}

TEST(CircuitFile, PinsBeyondThirtyTwoBitsAreRefusedNotWrapped) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Row {
        const char* name;
        CircuitPoint centre;
        CircuitPoint orientation;
        int badPin;  // -1: both pins fit
    };
    // The resistor spans 60, so pin 1 is centre + 30 x orientation and pin 0 is centre - 30 x
    // orientation. From kMax - 10 that gives kMax + 20, which does not fit; from kMin + 29 it
    // gives kMin - 1. The last two rows land exactly on kMax and kMin and must be accepted.
    const Row rows[] = {
        {"pin 1 past the top of x", {kMax - 10, 0}, {1, 0}, 1},
        {"pin 0 past the top of x, turned", {kMax - 10, 0}, {-1, 0}, 0},
        {"pin 0 below the bottom of y", {0, kMin + 29}, {0, 1}, 0},
        {"pin 1 just fits", {kMax - 30, 0}, {1, 0}, -1},
        {"pin 0 just fits", {0, kMin + 30}, {0, 1}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built at the origin and moved by its fields afterwards, because Device itself throws
        // when the centre it works out does not fit, as the inductor below shows.
        CircuitFileElement r = CircuitFileElement::Device(CircuitCode::kResistor, "R", "1", {0, 0});
        r.centre = row.centre;
        r.orientation = row.orientation;
        for (int pin = 0; pin < 2; ++pin) {
            if (pin == row.badPin) {
                EXPECT_THROW(r.Pin(pin), CArchiveException);
            } else {
                // The differences below are taken in 64 bits so that a wrapped pin would show up
                // as a distance near 2^32 rather than wrap back to 30. One axis is always zero, so
                // the sum of both distances is half the span.
                const CircuitPoint p = r.Pin(pin);
                // The pin lies half the span from the centre, never wrapped.
                const std::int64_t dx = static_cast<std::int64_t>(p.x) - row.centre.x;
                const std::int64_t dy = static_cast<std::int64_t>(p.y) - row.centre.y;
                EXPECT_EQ(std::llabs(dx) + std::llabs(dy), 30);
            }
        }
        // Numbering has to ask for the pins, so the exception reaches its caller instead of a node
        // being made from a false point.
        if (row.badPin >= 0) EXPECT_THROW(NumberCircuitNodes({r}), CArchiveException);
    }
    // Placing a device whose centre would wrap is refused as well.
    EXPECT_THROW(CircuitFileElement::Device(CircuitCode::kInductor, "L", "1", {kMax - 20, 0}),
                 CArchiveException);

    // A file or payload never hands such a device on: its centre is beyond
    // the circuit's coordinates.
    test_support::TempDir dir;
    for (const Row& row : rows) {
        // Rows whose pins just fit are passed over: nothing is claimed here about whether a file
        // may hold them.
        if (row.badPin < 0) continue;
        SCOPED_TRACE(row.name);
        std::vector<CircuitFileElement> elements = Loop();
        elements[1].centre = row.centre;
        elements[1].orientation = row.orientation;
        const std::string path = dir.File("far.kcr");
        Write(path, elements);
        EXPECT_THROW(Read(path), CArchiveException);
        // The payload: reference (0, 0), one record, the far device.
        CMemFile memory;
        {
            CArchive ar(&memory, CArchive::store);
            ar << std::int32_t{0} << std::int32_t{0} << std::int32_t{1};
            WriteCircuitRecord(ar, elements[1]);
            // Close flushes the archive's buffer into the memory file. Detach has to come after
            // it, or the payload could lack bytes and be refused for the wrong reason.
            ar.Close();
        }
        const std::vector<std::uint8_t> payload = memory.Detach();
        EXPECT_THROW(ReadCircuitPayload(payload), CArchiveException);
    }
}

TEST(CircuitFile, OldArchiveVersionHoldsNoElements) {
    test_support::TempDir dir;
    const std::string path = dir.File("old.kcr");
    Write(path, Loop());
    std::vector<std::uint8_t> b = Bytes(path);
    b[10] = 1;  // archive version 1
    WriteBytes(path, b);
    // Offset 10 held the low byte of version 2. The four records still follow it, yet reading must
    // neither throw nor return them; oldVersion is how the caller tells this from an empty
    // circuit.
    const CircuitFileContent content = Read(path);
    EXPECT_TRUE(content.oldVersion);
    EXPECT_TRUE(content.elements.empty());
}

}  // namespace

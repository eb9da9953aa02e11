/*
 * Turns circuit elements into bytes and back, as a whole file or as a payload, and works out from
 * pin positions which elements are connected. Both byte forms pass each element through
 * ReadCircuitRecord and WriteCircuitRecord, so one set of checks and one field order serve both.
 * The readers throw at the first bad field and never hand back a half-read list. Pin is the single
 * source of geometry: the payload reference, the node numbering and the open-circuit test all
 * build on the points it returns, not on stored node numbers.
 */
#include "circuit/circuit_file.h"

#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <utility>

#include "circuit/circuit_file_header.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/mem_file.h"

namespace {

// Bytes of the smallest element record: a wire (flag and six numbers). A
// device takes at least 1 + 4 + 3 + 8 + 16.
constexpr std::uint64_t kSmallestRecord = 25;
constexpr std::int32_t kArchiveVersion = 2;
constexpr const char* kPayloadSource = "clipboard";

CircuitPoint ReadPoint(CArchive& ar) {
    CircuitPoint p;
    ar >> p.x >> p.y;
    return p;
}

void WritePoint(CArchive& ar, CircuitPoint p) { ar << p.x << p.y; }

std::string Describe(CircuitPoint p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// The readers pass the zero-based position, so the third record is reported as element 2.
[[noreturn]] void Refuse(const std::string& where, std::int32_t number, const std::string& what) {
    ThrowBadIndex(where, "circuit element " + std::to_string(number) + " " + what);
}

void CheckCoordinates(const std::string& where, std::int32_t number, const char* what,
                      CircuitPoint p) {
    if (!IsCircuitCoordinate(p.x) || !IsCircuitCoordinate(p.y))
        Refuse(where, number, std::string("has its ") + what + " at " + Describe(p));
}

// A centre within the coordinate limit keeps both pins (half the longest span
// away) inside 32 bits, so a record the reader takes never has a pin that
// wraps.
static_assert(static_cast<std::int64_t>(kCircuitCoordinateLimit) + 50 <
              std::numeric_limits<std::int32_t>::max());

// A count read from the bytes must fit what is left of them.
void CheckCount(CArchive& ar, std::int32_t count, const std::string& where) {
    // The sign is tested first because a negative count would become huge in the cast. The 64-bit
    // product cannot overflow, and 5 records need at least 125 bytes left. This is only a lower
    // bound: records with longer text can still run out of bytes while they are read.
    if (count < 0 || static_cast<std::uint64_t>(count) * kSmallestRecord > ar.BytesRemaining())
        ThrowBadIndex(where, "circuit element count " + std::to_string(count));
}

void CheckNothingLeft(CArchive& ar, const std::string& where) {
    if (const std::uint64_t left = ar.BytesRemaining(); left != 0)
        ThrowBadIndex(where, std::to_string(left) + " bytes follow the last circuit field");
}

}  // namespace

// A device record stores only its centre, so changing a span moves the pins of devices already
// saved. Each span is even, which keeps the halves (50, 20, 30) exact. The static_assert above
// uses 50, half of the longest span, and must follow if that grows.
std::int32_t CircuitPinSpan(std::int32_t code) {
    switch (code) {
        case CircuitCode::kInductor:
            return 100;
        case CircuitCode::kCapacitor:
            return 40;
        default:
            return 60;
    }
}

namespace {

// centre + step * direction in 64 bits; a point the 32-bit coordinates cannot
// hold is refused rather than wrapped (a wrapped pin could land on another
// element's pin and join two nodes that are apart).
CircuitPoint CircuitOffsetPoint(CircuitPoint centre, std::int64_t step, CircuitPoint direction,
                                const char* what) {
    const std::int64_t x = static_cast<std::int64_t>(centre.x) + step * direction.x;
    const std::int64_t y = static_cast<std::int64_t>(centre.y) + step * direction.y;
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    // The test comes before the narrowing casts below. For example, x = 2147483640 with step 30
    // along (1, 0) gives 2147483670, above the limit of 2147483647, and throws.
    if (x < lo || x > hi || y < lo || y > hi)
        ThrowBadIndex("circuit", std::string("a device's ") + what + " at (" + std::to_string(x) +
                                     ", " + std::to_string(y) +
                                     ") lies beyond the 32-bit coordinates");
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

}  // namespace

// Any i other than 0 selects the second pin. A resistor centred at (30, 0) has half = 30:
// orientation (1, 0) gives pins (0, 0) and (60, 0), while (0, 1) gives (30, -30) and (30, 30).
CircuitPoint CircuitFileElement::Pin(int i) const {
    if (!device) return i == 0 ? end0 : end1;
    const std::int64_t half = CircuitPinSpan(code) / 2;
    return CircuitOffsetPoint(centre, i == 0 ? -half : half, orientation,
                              i == 0 ? "pin 0" : "pin 1");
}

CircuitFileElement CircuitFileElement::Wire(CircuitPoint a, CircuitPoint b) {
    CircuitFileElement e;
    e.device = false;
    e.end0 = a;
    e.end1 = b;
    // The ends must share an x or a y, or ReadCircuitRecord will refuse the record later. A wire
    // of zero length counts as horizontal.
    e.direction = a.y == b.y ? CircuitPoint{1, 0} : CircuitPoint{0, 1};
    return e;
}

CircuitFileElement CircuitFileElement::Device(std::int32_t code, std::string name,
                                              std::string value, CircuitPoint pin0,
                                              CircuitPoint orientation) {
    CircuitFileElement e;
    e.device = true;
    e.code = code;
    e.name = std::move(name);
    e.value = std::move(value);
    e.orientation = orientation;
    // This is the inverse of Pin(0). A capacitor with pin 0 at (100, 50) and orientation (0, 1)
    // gets its centre at (100, 70), and stepping back 20 returns (100, 50).
    e.centre = CircuitOffsetPoint(pin0, CircuitPinSpan(code) / 2, orientation, "centre");
    return e;
}

// Reads the fields in exactly the order WriteCircuitRecord stores them, since the bytes carry no
// field tags. The fields of the other kind keep their defaults.
CircuitFileElement ReadCircuitRecord(CArchive& ar, const std::string& where, std::int32_t number) {
    CircuitFileElement e;
    std::uint8_t kind = 0;
    ar >> kind;
    if (kind > 1) Refuse(where, number, "has the kind flag " + std::to_string(kind));
    e.device = kind != 0;
    if (!e.device) {
        e.end0 = ReadPoint(ar);
        e.end1 = ReadPoint(ar);
        e.direction = ReadPoint(ar);
        CheckCoordinates(where, number, "end 0", e.end0);
        CheckCoordinates(where, number, "end 1", e.end1);
        const bool horizontal = e.direction == CircuitPoint{1, 0};
        const bool vertical = e.direction == CircuitPoint{0, 1};
        if (!horizontal && !vertical)
            Refuse(where, number, "has the wire direction " + Describe(e.direction));
        // Only the axis is compared, so end 0 may lie on either side of end 1 and both may
        // coincide. A wire from (0, 0) to (60, 10) with direction (1, 0) is refused because its y
        // changes.
        if ((horizontal && e.end0.y != e.end1.y) || (vertical && e.end0.x != e.end1.x))
            Refuse(where, number,
                   "runs from " + Describe(e.end0) + " to " + Describe(e.end1) +
                       ", off its direction " + Describe(e.direction));
        return e;
    }
    ar >> e.code;
    // The range test relies on the device codes being contiguous. Code 0 is refused here because a
    // wire is marked by the kind flag, not by a code.
    if (e.code < CircuitCode::kResistor || e.code > CircuitCode::kBlock)
        Refuse(where, number, "has device code " + std::to_string(e.code));
    e.name = ar.ReadString();
    e.value = ar.ReadString();
    e.third = ar.ReadString();
    // These numbers are kept only so that they can be written back; no range check is needed
    // because nothing here uses them as an index.
    ar >> e.node0 >> e.node1;
    e.centre = ReadPoint(ar);
    e.orientation = ReadPoint(ar);
    CheckCoordinates(where, number, "centre", e.centre);
    // Pin multiplies half the span by this vector, so (2, 0) would put the pins twice as far apart
    // and break the bound the static_assert relies on.
    if (!IsAxisUnit(e.orientation))
        Refuse(where, number, "has orientation " + Describe(e.orientation));
    return e;
}

// Nothing is checked on the way out, so the element must already meet the rules of
// ReadCircuitRecord if the bytes are to be read back. Any change of order or width here needs the
// same change there.
void WriteCircuitRecord(CArchive& ar, const CircuitFileElement& e) {
    // The cast makes the flag a single byte; the conditional alone has type int and would not
    // match the reader's std::uint8_t.
    ar << static_cast<std::uint8_t>(e.device ? 1 : 0);
    if (!e.device) {
        WritePoint(ar, e.end0);
        WritePoint(ar, e.end1);
        WritePoint(ar, e.direction);
    } else {
        ar << e.code << e.name << e.value << e.third << e.node0 << e.node1;
        WritePoint(ar, e.centre);
        WritePoint(ar, e.orientation);
    }
}

CircuitFileContent ReadCircuitFile(CFile& file) {
    const std::string path = file.GetFilePath();
    file.SeekToBegin();
    CircuitFileContent content;
    // The stamp is read straight from the file before the archive exists, so the archive starts at
    // the version field.
    content.stamp = ReadCircuitStamp(file);
    CArchive ar(&file, CArchive::load);
    std::int32_t version = 0;
    ar >> version;
    if (version < kArchiveVersion) {
        // The stamp is already filled in and stays usable. Nothing after the version is read, so
        // the closing stamp and leftover bytes are not checked for such a file.
        content.oldVersion = true;
        return content;
    }
    std::int32_t count = 0;
    ar >> count;
    // This has to come before reserve, so that a damaged count is refused instead of asking for a
    // huge allocation.
    CheckCount(ar, count, path);
    content.elements.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        content.elements.push_back(ReadCircuitRecord(ar, path, i));
    std::int32_t closingStamp = 0;
    ar >> closingStamp;
    // Equal stamps at head and tail show that the records in between were read in step with the
    // bytes.
    if (closingStamp != content.stamp)
        ThrowBadIndex(path, "the closing stamp " + std::to_string(closingStamp) +
                                " differs from the stamp " + std::to_string(content.stamp));
    CheckNothingLeft(ar, path);
    ar.Close();
    return content;
}

void WriteCircuitFile(CFile& file, std::int32_t stamp,
                      const std::vector<CircuitFileElement>& elements) {
    file.SeekToBegin();
    // The header goes straight to the file before the archive is opened, mirroring the order in
    // ReadCircuitFile.
    WriteCircuitHeader(stamp, file);
    CArchive ar(&file, CArchive::store);
    ar << kArchiveVersion << static_cast<std::int32_t>(elements.size());
    for (const CircuitFileElement& e : elements) WriteCircuitRecord(ar, e);
    // This must be the value given to WriteCircuitHeader, because ReadCircuitFile refuses a file
    // whose two stamps differ.
    ar << stamp;
    ar.Close();
}

CircuitPoint PayloadReference(const std::vector<CircuitFileElement>& elements) {
    CircuitPoint reference;
    bool first = true;
    for (const CircuitFileElement& e : elements) {
        for (int i = 0; i < 2; ++i) {
            const CircuitPoint p = e.Pin(i);
            // The flag lets the first pin replace the initial (0, 0), which would otherwise win
            // over pins with positive coordinates. Pins (60, 0), (0, 40) and (0, 10) in turn give
            // (0, 10).
            if (first || p.x < reference.x || (p.x == reference.x && p.y < reference.y)) {
                reference = p;
                first = false;
            }
        }
    }
    return reference;
}

std::vector<std::uint8_t> WriteCircuitPayload(const std::vector<CircuitFileElement>& elements) {
    CMemFile file(4096);
    {
        CArchive ar(&file, CArchive::store);
        WritePoint(ar, PayloadReference(elements));
        ar << static_cast<std::int32_t>(elements.size());
        for (const CircuitFileElement& e : elements) WriteCircuitRecord(ar, e);
        ar.Close();
    }
    return file.Detach();
}

CircuitPayload ReadCircuitPayload(std::span<const std::uint8_t> bytes) {
    CMemFile file;
    file.Attach(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    file.SetFilePath(kPayloadSource);
    CArchive ar(&file, CArchive::load);
    CircuitPayload payload;
    payload.reference = ReadPoint(ar);
    // The reference is accepted as stored once it is in range; it is not computed again from the
    // elements.
    if (!IsCircuitCoordinate(payload.reference.x) || !IsCircuitCoordinate(payload.reference.y))
        ThrowBadIndex(kPayloadSource, "the reference point " + Describe(payload.reference) +
                                          " lies beyond the circuit's coordinates");
    std::int32_t count = 0;
    ar >> count;
    CheckCount(ar, count, kPayloadSource);
    payload.elements.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        payload.elements.push_back(ReadCircuitRecord(ar, kPayloadSource, i));
    CheckNothingLeft(ar, kPayloadSource);
    ar.Close();
    return payload;
}

std::vector<CCircDeviceData> NumberCircuitNodes(const std::vector<CircuitFileElement>& elements) {
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> nodes;
    const auto number = [&nodes](CircuitPoint p) {
        // A new point takes the map's size before insertion as its number, and a known point keeps
        // its own. A resistor from (0, 0) to (60, 0) followed by a wire from (60, 0) to (60, 40)
        // gives nodes 0, 1 and then 1, 2.
        const auto [it, added] =
            nodes.emplace(std::make_pair(p.x, p.y), static_cast<std::int32_t>(nodes.size()));
        return it->second;
    };
    std::vector<CCircDeviceData> netlist;
    netlist.reserve(elements.size());
    for (const CircuitFileElement& e : elements) {
        CCircDeviceData record;
        // Separate statements fix the order, so pin 0 is numbered before pin 1.
        record.node0 = number(e.Pin(0));
        record.node1 = number(e.Pin(1));
        // A wire keeps code 0 and empty texts. Its two ends stay separate nodes unless they
        // coincide, so whoever uses the netlist has to treat code 0 as a connection.
        if (e.device) {
            record.code = e.code;
            record.name = e.name;
            record.value = e.value;
            record.third = e.third;
        }
        netlist.push_back(std::move(record));
    }
    return netlist;
}

namespace {

std::string ElementText(const CircuitFileElement& e, std::size_t index) {
    if (!e.device)
        return "the wire from " + Describe(e.end0) + " to " + Describe(e.end1);
    // Indexed by device code, so the order must follow the CircuitCode values.
    static const char* const kKinds[] = {"wire",           "resistor",       "inductor",
                                         "capacitor",      "voltage source", "current source",
                                         "block element"};
    const char* kind = e.code >= 0 && e.code <= CircuitCode::kBlock ? kKinds[e.code] : "element";
    // An unnamed element is called by its one-based position, so index 2 reads "#3"; the record
    // errors of the readers count from zero.
    const std::string name =
        e.name.empty() ? "#" + std::to_string(index + 1) : "\"" + e.name + "\"";
    return std::string("the ") + kind + " " + name;
}

// Union-find over node numbers.
class NodeSets {
  public:
    explicit NodeSets(std::size_t n) : m_parent(n) {
        std::iota(m_parent.begin(), m_parent.end(), std::size_t{0});
    }
    // Walks to the root and shortens the path on the way, so it changes the sets. With parents 0
    // to 1 to 2 to 3, Find(0) links 0 to 2 and returns 3.
    std::size_t Find(std::size_t a) {
        while (m_parent[a] != a) a = m_parent[a] = m_parent[m_parent[a]];
        return a;
    }
    void Join(std::size_t a, std::size_t b) { m_parent[Find(a)] = Find(b); }

  private:
    std::vector<std::size_t> m_parent;
};

}  // namespace

// Works in two passes: first it looks for a pin that no other element touches, then for a source
// whose pins stay apart once the source is taken out. An empty list gives an empty answer.
std::string FindOpenCircuitPoint(const std::vector<CircuitFileElement>& elements) {
    // Every pin point, numbered, with the elements that touch it.
    std::map<CircuitPoint, std::size_t> nodes;
    std::vector<std::vector<std::size_t>> touching;
    // Pin s of element i sits at 2 * i + s, so pin 1 of element 3 is entry 7.
    std::vector<std::size_t> pinNode(2 * elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        for (int s = 0; s < 2; ++s) {
            const auto [it, added] = nodes.emplace(elements[i].Pin(s), nodes.size());
            // Grows in step with the node map, so each node number is a valid index into the list.
            if (added) touching.emplace_back();
            std::vector<std::size_t>& list = touching[it->second];
            // Elements are visited in order, so a repeat can only be the last entry. Listing an
            // element once keeps a zero-length wire from counting as its own neighbour.
            if (list.empty() || list.back() != i) list.push_back(i);
            pinNode[2 * i + s] = it->second;
        }
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        for (int s = 0; s < 2; ++s) {
            if (touching[pinNode[2 * i + s]].size() >= 2) continue;
            const CircuitFileElement& e = elements[i];
            if (!e.device)
                return "the end " + Describe(e.Pin(s)) + " of " + ElementText(e, i) +
                       " connects to nothing";
            return "pin " + std::to_string(s) + " of " + ElementText(e, i) + " at " +
                   Describe(e.Pin(s)) + " connects to nothing";
        }
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const CircuitFileElement& source = elements[i];
        if (!source.device || (source.code != CircuitCode::kVoltageSource &&
                               source.code != CircuitCode::kCurrentSource))
            continue;
        // Built afresh for each source because the element left out differs. With a source on
        // nodes 0 and 1, a resistor on 1 and 2 and a wire on 2 and 0, the joins put 0 and 1 in one
        // set and the loop is closed. A source that merely bridges two separate loops fails.
        NodeSets sets(nodes.size());
        for (std::size_t j = 0; j < elements.size(); ++j)
            if (j != i) sets.Join(pinNode[2 * j], pinNode[2 * j + 1]);
        if (sets.Find(pinNode[2 * i]) != sets.Find(pinNode[2 * i + 1]))
            return ElementText(source, i) + " drives no closed loop: nothing but itself joins its "
                   "pins at " + Describe(source.Pin(0)) + " and " + Describe(source.Pin(1));
    }
    return {};
}

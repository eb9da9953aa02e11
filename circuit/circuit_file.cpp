#include "circuit/circuit_file.h"

#include <map>
#include <string>
#include <utility>

#include "circuit/circuit_file_header.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/file.h"

namespace {

// Bytes of the smallest element record: a wire (flag and six numbers). A
// device takes at least 1 + 4 + 3 + 8 + 16.
constexpr std::uint64_t kSmallestRecord = 25;
constexpr std::int32_t kArchiveVersion = 2;

bool IsAxisDirection(CircuitPoint p) {
    return (p.x == 0 && (p.y == 1 || p.y == -1)) || (p.y == 0 && (p.x == 1 || p.x == -1));
}

CircuitPoint ReadPoint(CArchive& ar) {
    CircuitPoint p;
    ar >> p.x >> p.y;
    return p;
}

void WritePoint(CArchive& ar, CircuitPoint p) { ar << p.x << p.y; }

}  // namespace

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

CircuitPoint CircuitFileElement::Pin(int i) const {
    if (!device) return i == 0 ? end0 : end1;
    const std::int32_t half = CircuitPinSpan(code) / 2;
    const std::int32_t sign = i == 0 ? -1 : 1;
    return {centre.x + sign * half * orientation.x, centre.y + sign * half * orientation.y};
}

CircuitFileElement CircuitFileElement::Wire(CircuitPoint a, CircuitPoint b) {
    CircuitFileElement e;
    e.device = false;
    e.end0 = a;
    e.end1 = b;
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
    const std::int32_t half = CircuitPinSpan(code) / 2;
    e.centre = {pin0.x + half * orientation.x, pin0.y + half * orientation.y};
    return e;
}

CircuitFileContent ReadCircuitFile(CFile& file) {
    const std::string path = file.GetFilePath();
    file.SeekToBegin();
    CircuitFileContent content;
    content.stamp = ReadCircuitStamp(file);
    CArchive ar(&file, CArchive::load);
    std::int32_t version = 0;
    ar >> version;
    if (version < kArchiveVersion) {
        content.oldVersion = true;
        return content;
    }
    std::int32_t count = 0;
    ar >> count;
    if (count < 0 || static_cast<std::uint64_t>(count) * kSmallestRecord > ar.BytesRemaining())
        ThrowBadIndex(path, "circuit element count " + std::to_string(count));
    content.elements.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        CircuitFileElement e;
        std::uint8_t kind = 0;
        ar >> kind;
        e.device = kind != 0;
        if (!e.device) {
            e.end0 = ReadPoint(ar);
            e.end1 = ReadPoint(ar);
            e.direction = ReadPoint(ar);
        } else {
            ar >> e.code;
            if (e.code < CircuitCode::kResistor || e.code > CircuitCode::kBlock)
                ThrowBadIndex(path, "circuit element " + std::to_string(i) + " has device code " +
                                        std::to_string(e.code));
            e.name = ar.ReadString();
            e.value = ar.ReadString();
            e.third = ar.ReadString();
            ar >> e.node0 >> e.node1;
            e.centre = ReadPoint(ar);
            e.orientation = ReadPoint(ar);
            if (!IsAxisDirection(e.orientation))
                ThrowBadIndex(path, "circuit element " + std::to_string(i) + " has orientation (" +
                                        std::to_string(e.orientation.x) + ", " +
                                        std::to_string(e.orientation.y) + ")");
        }
        content.elements.push_back(std::move(e));
    }
    std::int32_t closingStamp = 0;
    ar >> closingStamp;
    ar.Close();
    return content;
}

void WriteCircuitFile(CFile& file, std::int32_t stamp,
                      const std::vector<CircuitFileElement>& elements) {
    file.SeekToBegin();
    WriteCircuitHeader(stamp, file);
    CArchive ar(&file, CArchive::store);
    ar << kArchiveVersion << static_cast<std::int32_t>(elements.size());
    for (const CircuitFileElement& e : elements) {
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
    ar << stamp;
    ar.Close();
}

std::vector<CCircDeviceData> NumberCircuitNodes(const std::vector<CircuitFileElement>& elements) {
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> nodes;
    const auto number = [&nodes](CircuitPoint p) {
        const auto [it, added] =
            nodes.emplace(std::make_pair(p.x, p.y), static_cast<std::int32_t>(nodes.size()));
        return it->second;
    };
    std::vector<CCircDeviceData> netlist;
    netlist.reserve(elements.size());
    for (const CircuitFileElement& e : elements) {
        CCircDeviceData record;
        record.node0 = number(e.Pin(0));
        record.node1 = number(e.Pin(1));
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

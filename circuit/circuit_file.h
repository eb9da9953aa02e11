#pragma once
// The elements of a circuit file ("KY" " 500", extension kcr) and the netlist
// made from them, without the circuit editor's document.
//
// Layout after the ten header bytes (circuit_file_header.h), little-endian,
// through the framework archive: i32 archive version (2), i32 n, n element
// records, i32 stamp again. An element record is one byte (1 device, 0 wire)
// followed by
//   wire:   x0, y0, x1, y1, dx, dy (i32): its two ends and its direction
//           ((1, 0) horizontal, (0, 1) vertical);
//   device: i32 code (1 resistor, 2 inductor, 3 capacitor, 4 voltage
//           source, 5 current source, 6 block of the field model), name,
//           value text and third (phase) text as archive strings, i32 node0,
//           i32 node1, centre x, y and orientation x, y (i32).
//
// The node numbers stored in a file are not trusted: the netlist numbers the
// nodes again from the pin points (every wire end and device pin; points
// that coincide are one node, numbered 0, 1, ... in order of first
// appearance, elements in file order, pin 0 before pin 1).
//
// A device's pins follow from its kind and placement: the symbol lies along
// the x axis with pin 0 at the origin and pin 1 at (length, 0) (60 for
// resistors, sources and blocks, 100 for inductors, 40 for capacitors); it is
// moved to its stored centre and turned to its stored orientation, so the
// pins are centre -/+ length / 2 x orientation.
//
// The clipboard payload of copied elements holds the same records: i32
// reference x, i32 reference y (the smallest pin x of the copied elements,
// among the pins with that x the smallest y), i32 n and n element records;
// no header, version or stamp.
//
// A file or payload is checked whole before anything is taken from it.
// Failures: a wrong signature or newer version, an element count that the
// bytes cannot hold, a device code outside 1..6, an orientation that is not
// one of the four axis directions, a wire direction other than (1, 0) and
// (0, 1) or ends that do not lie along it, a coordinate beyond
// kCircuitCoordinateLimit, a closing stamp that differs from the head's, or
// bytes after the last field: CArchiveException(badIndex) with the path (or
// "clipboard") and what was wrong; a short header: CFileException(endOfFile);
// a record cut short: CArchiveException(endOfFile). A file of archive
// version below 2 holds no elements (`oldVersion` says so).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "circuit/circuit_geometry.h"

class CArchive;
class CFile;

// Device codes of the circuit file (0 is a wire in the netlist).
namespace CircuitCode {
inline constexpr std::int32_t kWire = 0;
inline constexpr std::int32_t kResistor = 1;
inline constexpr std::int32_t kInductor = 2;
inline constexpr std::int32_t kCapacitor = 3;
inline constexpr std::int32_t kVoltageSource = 4;
inline constexpr std::int32_t kCurrentSource = 5;
inline constexpr std::int32_t kBlock = 6;
}  // namespace CircuitCode

// One element record of the file.
struct CircuitFileElement {
    bool device = false;
    // Wire: its ends and direction.
    CircuitPoint end0, end1, direction{1, 0};
    // Device.
    std::int32_t code = 0;
    std::string name;
    std::string value = "1";
    std::string third = "0";
    std::int32_t node0 = 0;  // as stored (renumbered by NumberCircuitNodes)
    std::int32_t node1 = 0;
    CircuitPoint centre;
    CircuitPoint orientation{1, 0};

    // Pin i (0 or 1): a wire's end, a device's pin point. A device whose pin
    // would lie beyond the 32-bit coordinates (possible only for a record
    // that no reader checked) throws CArchiveException(badIndex).
    CircuitPoint Pin(int i) const;

    static CircuitFileElement Wire(CircuitPoint a, CircuitPoint b);
    // A device of `code` whose pin 0 lies at `pin0`, turned to `orientation`;
    // a centre beyond the 32-bit coordinates throws as Pin does.
    static CircuitFileElement Device(std::int32_t code, std::string name, std::string value,
                                     CircuitPoint pin0, CircuitPoint orientation = {1, 0});
};

// Distance between the two pins of a device of `code` (1..6).
std::int32_t CircuitPinSpan(std::int32_t code);

struct CircuitFileContent {
    std::int32_t stamp = 0;
    bool oldVersion = false;  // archive version below 2: no elements were read
    std::vector<CircuitFileElement> elements;
};

// Reads a whole circuit file from its start.
CircuitFileContent ReadCircuitFile(CFile& file);
// Writes a whole circuit file (archive version 2) from the file's start.
void WriteCircuitFile(CFile& file, std::int32_t stamp,
                      const std::vector<CircuitFileElement>& elements);

// One element record, read and checked (`where` names the source and
// `number` the record in errors) or written. The file and the payload both
// go through these.
CircuitFileElement ReadCircuitRecord(CArchive& ar, const std::string& where, std::int32_t number);
void WriteCircuitRecord(CArchive& ar, const CircuitFileElement& element);

// The copied elements of the clipboard payload with their reference point.
struct CircuitPayload {
    CircuitPoint reference;
    std::vector<CircuitFileElement> elements;
};

// The reference point of elements: over both pins of each, the first pin
// seen, replaced by every later pin with a smaller x, or the same x and a
// smaller y. (0, 0) for no elements.
CircuitPoint PayloadReference(const std::vector<CircuitFileElement>& elements);
// The payload bytes of the elements with their reference point.
std::vector<std::uint8_t> WriteCircuitPayload(const std::vector<CircuitFileElement>& elements);
// Reads and checks a whole payload (see the failures above; the source is
// named "clipboard").
CircuitPayload ReadCircuitPayload(std::span<const std::uint8_t> bytes);

// One netlist record per element (the editor's CCircDeviceData): code (0 for
// a wire), name, value text, third text and the two node numbers.
struct CCircDeviceData {
    std::int32_t code = 0;
    std::string name;
    std::string value;
    std::string third;
    std::int32_t node0 = 0;
    std::int32_t node1 = 0;
};

// Where the elements leave the circuit open, or empty when it is closed:
// the first pin (in element order, pin 0 before pin 1) that no pin of
// another element meets, a device pin or wire end connected to nothing;
// else the first source whose two pins nothing but the source itself joins,
// a source that drives no closed loop. A current through an open circuit is
// zero whatever its values, so a solve of it would answer nothing the
// circuit's author meant. The text names the point or the pins, e.g. "pin 1
// of the resistor \"R1\" at (60, 0) connects to nothing".
std::string FindOpenCircuitPoint(const std::vector<CircuitFileElement>& elements);

// The netlist of the elements, in element order, with nodes numbered from
// the pin points.
std::vector<CCircDeviceData> NumberCircuitNodes(const std::vector<CircuitFileElement>& elements);

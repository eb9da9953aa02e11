#pragma once
// CShowCircuitDoc: the circuit of a solved problem with the solved values
// of its elements, what the circuit result windows show.
//
// Elements are the circuit file's elements in file order (wires included),
// which is the order of the results' circuit block: element i of the
// netlist is element i of every layer's block and element i of the drawing
// read from the same file. A device is an element of code 1-6.
//
// Values of a device (float, SI units), by quantity kind:
//   0 the nominal value of a resistor, inductor or capacitor (its value
//     text at the layer's time), 1 the current, 2 the voltage as the solver
//     wrote it (pin 0's potential minus pin 1's, times the depth), 3 the
//     start value (0 in this family), 4 the end value (the voltage), 5 the
//     ratio voltage / current (0 without current).
// The tree, the tool tips, automation and the time curves all read them
// through Value, so every window shows one sign and one number.
//
// A circuit edited after the solve no longer matches the results (its
// element count differs from the block's): Check answers the message and
// the windows refuse to open. The current layer's values come from the
// results document (ShowDoc::GetCircuitValues); the history reads the
// circuit block of every layer from the results file.

#include <complex>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "problem/circuit_netlist.h"

class CCircuitDoc;

namespace ShowSpace {

class ShowDoc;

namespace CircuitKind {
inline constexpr int kNominal = 0;
inline constexpr int kCurrent = 1;
inline constexpr int kVoltage = 2;
inline constexpr int kStart = 3;
inline constexpr int kEnd = 4;
inline constexpr int kRatio = 5;
// The filter value that lets every kind through.
inline constexpr int kAll = 200;
}  // namespace CircuitKind

// Captions of the circuit quantities (three lines: name, symbol, unit).
inline constexpr unsigned kIdsCircuitResistance = 35800;   // kind 0 of a resistor
inline constexpr unsigned kIdsCircuitInductance = 35801;   // kind 0 of an inductor
inline constexpr unsigned kIdsCircuitCapacitance = 35802;  // kind 0 of a capacitor
inline constexpr unsigned kIdsCircuitCurrent = 35803;      // kind 1
inline constexpr unsigned kIdsCircuitVoltage = 35804;      // kinds 2-4
inline constexpr unsigned kIdsCircuitRatio = 35805;        // kind 5
// The circuit no longer matches its results (solved count, circuit count).
inline constexpr unsigned kMsgCircuitChanged = 35806;
// The problem names a circuit whose file cannot be read (path, reason).
inline constexpr unsigned kMsgCircuitResultUnreadable = 35807;
// The label of an instantaneous value: "%s" the phase in degrees.
inline constexpr unsigned kIdsCircuitPhaseValue = 35808;

// The solved voltage and current of one element (complex for AC results,
// real otherwise).
struct CircuitElementValue {
    std::complex<double> voltage;
    std::complex<double> current;
};

// One value line of a device: tree level (0 under the device), image,
// text and item data.
struct CTreeString {
    int level = 0;
    int image = 0;
    std::string text;
    int data = 0;
};

// The value lines of one device and one kind, as the results' family
// writes them (CShowCircuitDoc::AddLines): "name symbol = value unit", the
// value with 5 significant digits. Kind 0: image 0, data -1 (only
// resistors, inductors and capacitors have one); kind 1: image 12, data
// -2; kinds 2-4: image 13, data -3; kind 5: image 21, data -4.
class CCircuitStringSet : public std::vector<CTreeString> {
  public:
    CCircuitStringSet() = default;
    CCircuitStringSet(const class CShowCircuitDoc& doc, int device, int kind);
    virtual ~CCircuitStringSet() = default;
    // Appends "name = value unit" (value by NumberToFixedText, width -9, 5
    // digits); nothing for an empty name.
    void AddLine(int level, int image, const std::string& name, double value,
                 const std::string& unit, int data);
};

// Appends CR LF (when `text` is not empty) and the first line of `set`.
void AppendFirstTreeString(const CCircuitStringSet& set, std::string& text);

class CShowCircuitDoc {
  public:
    static constexpr std::uint32_t kSelected = 1;

    struct Snapshot {
        float time = 0.0f;
        // Per element: (voltage, current) as the layer holds them.
        std::vector<std::pair<float, float>> values;
    };
    struct Curve {
        std::vector<FloatPoint> points;  // (time, value)
        int colour = 0;                  // 0-13
    };

    explicit CShowCircuitDoc(ShowDoc& owner);
    virtual ~CShowCircuitDoc();

    // ---- What a family of results decides ----
    // The number of elements the results hold for the current layer.
    virtual std::size_t SolvedCount() const;
    // The solved voltage and current of element `index` in the current
    // layer (0 for an index the results do not hold).
    virtual CircuitElementValue SolvedValue(int index) const;
    // Appends the value lines of a device and a kind to `set`.
    virtual void AddLines(CCircuitStringSet& set, int device, int kind) const;
    CShowCircuitDoc(const CShowCircuitDoc&) = delete;
    CShowCircuitDoc& operator=(const CShowCircuitDoc&) = delete;

    // Loads the problem's netlist and the drawing (a missing file leaves an
    // empty drawing). False when the problem has no circuit or its file
    // cannot be read (LastError says why).
    bool Load();
    const std::string& LastError() const { return m_strError; }
    // "" when the results match the circuit, else the message to show.
    std::string Check() const;

    ShowDoc& GetOwner() const { return m_owner; }
    const CircuitNetlist& GetNetlist() const { return m_netlist; }
    // The drawing (null until loaded).
    CCircuitDoc* GetDrawing() const { return m_pDrawing.get(); }

    // ---- Devices (element indexes of the netlist) ----
    int Count() const { return static_cast<int>(m_netlist.elements.size()); }
    const CircuitElementRecord& At(int index) const;
    int CodeOf(int index) const;
    // Code 1-6.
    bool IsDevice(int index) const;
    // Code 0-3 (wires and the passive devices).
    bool IsElementBranch(int index) const;
    // Code 4 or 5 (the sources).
    bool IsCode4Or5(int index) const;
    // The kinds a device has as curves: sources and blocks 1, 2; resistor
    // 1, 2, 3; inductor 1, 2, 4; capacitor 1, 2, 5; none for a wire.
    std::vector<int> KindsOf(int index) const;

    // ---- Values of the current layer ----
    double NominalValue(int index) const;
    double Value(int index, int kind) const;
    // The value of a kind from one element's solved values (real parts).
    double ValueOf(int index, int kind, const CircuitElementValue& record) const;

    // ---- Selection flags ----
    std::uint32_t GetFlags(int index) const;
    void SetFlags(int index, std::uint32_t flags);
    bool IsSelected(int index) const { return (GetFlags(index) & kSelected) != 0; }

    // ---- History and curves ----
    // Reads the circuit block of every layer from the results file
    // (without touching the document's current layer). False when the file
    // cannot be read; an unreadable layer leaves the history empty.
    bool RebuildHistory();
    void ReleaseHistory() { m_history.clear(); }
    const std::vector<Snapshot>& GetHistory() const { return m_history; }
    // One (time, value) point per snapshot.
    Curve MakeCurve(int index, int kind) const;
    // Frees every curve, then makes the curves of every selected device
    // (each of its kinds), colour c for the n-th selected device, c = n mod
    // 14.
    void RebuildCurves();
    const std::map<std::pair<int, int>, Curve>& GetCurves() const { return m_curves; }
    void ReleaseCurves() { m_curves.clear(); }
    // The bounding rectangle of the curves of `kind` (every kind for
    // CircuitKind::kAll): an empty axis becomes 0 to 1, a flat one gets 1
    // added to its maximum.
    FloatRect CurveBounds(int kind) const;

  protected:
    // The caption ("name symbol") and unit of a circuit quantity string.
    static std::pair<std::string, std::string> CaptionOf(unsigned id);
    // The caption string of a device's nominal value by its code.
    static unsigned NominalCaptionOf(int code);

  private:
    ShowDoc& m_owner;
    CircuitNetlist m_netlist;
    std::vector<std::uint32_t> m_flags;
    std::vector<Snapshot> m_history;
    std::map<std::pair<int, int>, Curve> m_curves;
    std::unique_ptr<CCircuitDoc> m_pDrawing;
    std::string m_strError;
};

// The circuit results of a family other than the general one: a factory
// answers its own documents (null for the others). Without a factory that
// answers, a document gets the general family's results.
using CircuitResultFactory = std::function<std::unique_ptr<CShowCircuitDoc>(ShowDoc& doc)>;
void RegisterCircuitResultFamily(CircuitResultFactory factory);
std::unique_ptr<CShowCircuitDoc> MakeCircuitResult(ShowDoc& doc);

}  // namespace ShowSpace

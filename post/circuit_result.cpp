/*
 * Joins the elements of a problem's circuit with the voltages and currents solved for them, and
 * turns the two into value lines, time curves and curve bounds. Load has to come first: it fills
 * the netlist that gives the element codes and nominal values, and sizes the selection flags.
 * Current values are fetched from the owning ShowDoc on demand, while RebuildHistory reads those
 * of the stored layers from the results file. RebuildCurves combines that history with the flags,
 * so both must be in place before it runs, and CurveBounds measures what it made. Lines and curves
 * both get their numbers from ValueOf.
 */
#include "post/circuit_result.h"

#include <algorithm>
#include <cassert>
#include <cfloat>

#include "base/binary_io.h"
#include "base/numeric.h"
#include "base/text_utils.h"
#include "circuit/circuit_doc.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "post/contour_ranges.h"
#include "post/results_reader.h"
#include "post/show_doc.h"
#include "problem/problem_doc.h"

namespace ShowSpace {

namespace {

// The number of circuit elements a layer's block holds; bad counts are
// refused as the layer reader refuses them.
constexpr std::int32_t kCircuitBlockLimit = 0xFFFF;

}  // namespace

// ---------------------------------------------------------------------------
// Value lines

CCircuitStringSet::CCircuitStringSet(const CShowCircuitDoc& doc, int device, int kind) {
    // A device out of range leaves the set empty, which AppendFirstTreeString accepts. AddLines is
    // virtual, so the family of `doc` decides which lines are written.
    if (device < 0 || device >= doc.Count()) return;
    doc.AddLines(*this, device, kind);
}

void CCircuitStringSet::AddLine(int level, int image, const std::string& name, double value,
                                const std::string& unit, int data) {
    if (name.empty()) return;
    std::string text = name + " = " + NumberToFixedText(value, -9, 5);
    if (!unit.empty()) text += " " + unit;
    push_back({level, image, text, data});
}

void AppendFirstTreeString(const CCircuitStringSet& set, std::string& text) {
    if (set.empty()) return;
    if (!text.empty()) text += "\r\n";
    text += set.front().text;
}

// ---------------------------------------------------------------------------
// CShowCircuitDoc

CShowCircuitDoc::CShowCircuitDoc(ShowDoc& owner) : m_owner(owner) {}

// A string of the lines "Current", "I", "A" gives the pair "Current I" and "A". The space goes in
// only when both name and symbol are there, so a caption with one of them has no stray blank.
std::pair<std::string, std::string> CShowCircuitDoc::CaptionOf(unsigned id) {
    const std::string text = LoadResString(id);
    std::string name = GetTextLine(text, 0);
    const std::string symbol = GetTextLine(text, 1);
    if (!symbol.empty()) name += (name.empty() ? "" : " ") + symbol;
    return {name, GetTextLine(text, 2)};
}

// The default also takes in codes that are no capacitor's, so a caller has to rule those out
// first, as AddLines does.
unsigned CShowCircuitDoc::NominalCaptionOf(int code) {
    switch (code) {
        case CircuitCode::kResistor:
            return kIdsCircuitResistance;
        case CircuitCode::kInductor:
            return kIdsCircuitInductance;
        default:
            return kIdsCircuitCapacitance;
    }
}

std::size_t CShowCircuitDoc::SolvedCount() const { return m_owner.GetCircuitValues().size(); }

// An index past the solved values gives zeros instead of failing, since a circuit edited after the
// solve can have more elements than the results.
CircuitElementValue CShowCircuitDoc::SolvedValue(int index) const {
    const auto& values = m_owner.GetCircuitValues();
    if (index < 0 || static_cast<std::size_t>(index) >= values.size()) return {};
    const auto& pair = values[static_cast<std::size_t>(index)];
    return {pair.first, pair.second};
}

void CShowCircuitDoc::AddLines(CCircuitStringSet& set, int device, int kind) const {
    const int code = CodeOf(device);
    std::pair<std::string, std::string> caption;
    int image = 0, data = 0;
    switch (kind) {
        case CircuitKind::kNominal:
            // The range test relies on the three passive codes being consecutive. It also turns
            // away the -1 that CodeOf gives for a bad index.
            if (code < CircuitCode::kResistor || code > CircuitCode::kCapacitor) return;
            caption = CaptionOf(NominalCaptionOf(code));
            image = 0;
            data = -1;
            break;
        case CircuitKind::kCurrent:
            caption = CaptionOf(kIdsCircuitCurrent);
            image = 12;
            data = -2;
            break;
        case CircuitKind::kVoltage:
        case CircuitKind::kStart:
        case CircuitKind::kEnd:
            caption = CaptionOf(kIdsCircuitVoltage);
            image = 13;
            data = -3;
            break;
        case CircuitKind::kRatio:
            caption = CaptionOf(kIdsCircuitRatio);
            image = 21;
            data = -4;
            break;
        default:
            return;
    }
    set.AddLine(0, image, caption.first, Value(device, kind), caption.second, data);
}

// Defined here and not in the header because the header only declares CCircuitDoc, and deleting
// the drawing needs the complete class.
CShowCircuitDoc::~CShowCircuitDoc() {
    ReleaseHistory();
    ReleaseCurves();
    m_pDrawing.reset();
    m_netlist.Clear();
}

bool CShowCircuitDoc::Load() {
    m_netlist.Clear();
    m_flags.clear();
    m_pDrawing.reset();
    m_strError.clear();
    CProblemDoc* problem = m_owner.GetProblem();
    // Returns false with an empty LastError: a problem without a circuit is told apart from an
    // unreadable one by that text.
    if (problem == nullptr || !ProblemCarriesCircuit(*problem)) return false;
    const std::string path = CircuitPathOf(*problem);
    if (!m_netlist.LoadForProblem(*problem)) {
        m_strError = FormatResString(kMsgCircuitResultUnreadable, {path, m_netlist.LastError()});
        return false;
    }
    // One flag word per element, all clear. SetFlags ignores indexes beyond this size, so a
    // selection made before loading is lost.
    m_flags.assign(m_netlist.elements.size(), 0u);
    // The drawing is what the user sees; the values do not depend on it.
    auto drawing = std::make_unique<CCircuitDoc>(true);
    // The unique_ptr owns the drawing, so the document's own deletion is switched off to keep it
    // from being freed twice.
    drawing->m_bAutoDelete = false;
    CFileStatus status;
    if (CFile::GetStatus(path, status)) {
        // Opening can fail by return value or by exception. Both ways drop whatever was read so
        // far, and Load still succeeds with an empty drawing.
        try {
            if (!drawing->OnOpenDocument(path)) drawing->DeleteContents();
        } catch (const CException&) {
            drawing->DeleteContents();
        }
    }
    m_pDrawing = std::move(drawing);
    return true;
}

std::string CShowCircuitDoc::Check() const {
    const std::size_t solved = SolvedCount();
    // Only the counts are compared: 5 solved values against 6 elements give the message, 6 against
    // 6 give the empty string.
    if (solved == m_netlist.elements.size()) return {};
    return FormatResString(kMsgCircuitChanged,
                           {std::to_string(solved), std::to_string(m_netlist.elements.size())});
}

// The index must be valid; the assert is gone in builds with NDEBUG. CodeOf tests the range before
// it comes here.
const CircuitElementRecord& CShowCircuitDoc::At(int index) const {
    assert(index >= 0 && index < Count() && "circuit element index out of range");
    return m_netlist.elements[static_cast<std::size_t>(index)];
}

// The -1 for a bad index lies outside every code range tested below, so the predicates answer
// false and KindsOf answers an empty list without checks of their own.
int CShowCircuitDoc::CodeOf(int index) const {
    return index >= 0 && index < Count() ? At(index).type : -1;
}

bool CShowCircuitDoc::IsDevice(int index) const {
    const int code = CodeOf(index);
    return code >= CircuitCode::kResistor && code <= CircuitCode::kBlock;
}

bool CShowCircuitDoc::IsElementBranch(int index) const {
    const int code = CodeOf(index);
    return code >= CircuitCode::kWire && code <= CircuitCode::kCapacitor;
}

bool CShowCircuitDoc::IsCode4Or5(int index) const {
    const int code = CodeOf(index);
    return code == CircuitCode::kVoltageSource || code == CircuitCode::kCurrentSource;
}

std::vector<int> CShowCircuitDoc::KindsOf(int index) const {
    switch (CodeOf(index)) {
        case CircuitCode::kResistor:
            return {CircuitKind::kCurrent, CircuitKind::kVoltage, CircuitKind::kStart};
        case CircuitCode::kInductor:
            return {CircuitKind::kCurrent, CircuitKind::kVoltage, CircuitKind::kEnd};
        case CircuitCode::kCapacitor:
            return {CircuitKind::kCurrent, CircuitKind::kVoltage, CircuitKind::kRatio};
        case CircuitCode::kVoltageSource:
        case CircuitCode::kCurrentSource:
        case CircuitCode::kBlock:
            return {CircuitKind::kCurrent, CircuitKind::kVoltage};
        default:
            return {};
    }
}

double CShowCircuitDoc::NominalValue(int index) const {
    // The value list is tested apart from the element count because it may be shorter.
    if (index < 0 || index >= Count() || static_cast<std::size_t>(index) >= m_netlist.values.size())
        return 0.0;
    // The value text is evaluated at the current layer's time, so the result can change when
    // another layer is chosen.
    return m_netlist.values[static_cast<std::size_t>(index)].ValueAt(m_owner.GetLayerTime(), 0.0,
                                                                     0.0, 0.0);
}

// `index` matters for the nominal kind only; the others come from `record` alone. That lets
// MakeCurve pass the values of any snapshot through the same rules as the current layer.
double CShowCircuitDoc::ValueOf(int index, int kind, const CircuitElementValue& record) const {
    const double voltage = record.voltage.real(), current = record.current.real();
    switch (kind) {
        case CircuitKind::kNominal:
            return NominalValue(index);
        case CircuitKind::kCurrent:
            return current;
        case CircuitKind::kVoltage:
        case CircuitKind::kEnd:
            return voltage;
        case CircuitKind::kStart:
            return 0.0;
        case CircuitKind::kRatio:
            // A voltage of 10 with a current of 2 gives 5; a current of exactly 0 gives 0 and
            // avoids the division.
            return current != 0.0 ? voltage / current : 0.0;
        default:
            return 0.0;
    }
}

double CShowCircuitDoc::Value(int index, int kind) const {
    return ValueOf(index, kind, SolvedValue(index));
}

std::uint32_t CShowCircuitDoc::GetFlags(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_flags.size()) return 0;
    return m_flags[static_cast<std::size_t>(index)];
}

void CShowCircuitDoc::SetFlags(int index, std::uint32_t flags) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_flags.size()) return;
    m_flags[static_cast<std::size_t>(index)] = flags;
}

bool CShowCircuitDoc::RebuildHistory() {
    ReleaseHistory();
    CResult* result = m_owner.GetResult();
    if (result == nullptr) return false;
    const std::vector<TimeLayer>& layers = result->GetLayers();
    if (layers.empty()) {
        // A single solution: the current values are all there is.
        m_history.push_back({0.0f, m_owner.GetCircuitValues()});
        return true;
    }
    // Layers are gathered in a local list and moved into the member only when all have been read.
    // A failure halfway therefore leaves the history empty, as released above, and never partly
    // filled.
    std::vector<Snapshot> history;
    try {
        CFile file;
        CFileException error;
        // Open reports failure through its result and `error`; throwing it here sends it through
        // the same handler as read errors.
        if (!file.Open(result->GetPath(), CFile::modeRead | CFile::shareDenyWrite, &error))
            throw error;
        BinaryReader in(file);
        for (const TimeLayer& layer : layers) {
            // The block starts at the layer's own offset with its count, followed by that many
            // pairs of floats.
            file.Seek(layer.offset, CFile::begin);
            const std::int32_t n = in.ReadI32();
            // This must come before the reserve: a negative count cast to size_t would ask for an
            // enormous buffer.
            if (n < 0 || n > kCircuitBlockLimit)
                ThrowBadIndex(result->GetPath(), "circuit block count " + std::to_string(n));
            Snapshot snapshot;
            snapshot.time = layer.time;
            snapshot.values.reserve(static_cast<std::size_t>(n));
            for (std::int32_t i = 0; i < n; ++i) {
                // Voltage is stored before current. The two reads are separate statements because
                // the evaluation order of function arguments is not fixed, and swapped reads would
                // exchange the values.
                const float u = in.ReadF32();
                const float c = in.ReadF32();
                snapshot.values.emplace_back(u, c);
            }
            history.push_back(std::move(snapshot));
        }
    } catch (const CException& e) {
        m_strError = e.what();
        return false;
    }
    m_history = std::move(history);
    return true;
}

CShowCircuitDoc::Curve CShowCircuitDoc::MakeCurve(int index, int kind) const {
    Curve curve;
    curve.points.reserve(m_history.size());
    for (const Snapshot& s : m_history) {
        // Starts as zeros and stays so when the snapshot does not hold the element, so the curve
        // still gets a point for that time.
        CircuitElementValue record;
        if (index >= 0 && static_cast<std::size_t>(index) < s.values.size()) {
            const auto& pair = s.values[static_cast<std::size_t>(index)];
            record = {pair.first, pair.second};
        }
        curve.points.push_back({s.time, static_cast<float>(ValueOf(index, kind, record))});
    }
    return curve;
}

void CShowCircuitDoc::RebuildCurves() {
    ReleaseCurves();
    int colour = 0;
    for (int i = 0; i < Count(); ++i) {
        // Any flag bit brings a device in, not kSelected alone. Skipped elements use up no colour.
        if (!IsDevice(i) || GetFlags(i) == 0) continue;
        for (int kind : KindsOf(i)) {
            Curve curve = MakeCurve(i, kind);
            curve.colour = colour;
            m_curves.emplace(std::make_pair(i, kind), std::move(curve));
        }
        // Advances per device, not per kind, so the curves of one device share a colour; the
        // fifteenth device shown gets colour 0 again.
        colour = (colour + 1) % 14;
    }
}

FloatRect CShowCircuitDoc::CurveBounds(int kind) const {
    // The limits start inverted so that the first point replaces them. If no point is taken in
    // they stay inverted, which the tests below recognise.
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    for (const auto& [key, curve] : m_curves) {
        if (kind != CircuitKind::kAll && key.second != kind) continue;
        for (const FloatPoint& p : curve.points) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    if (x0 > x1) {
        x0 = 0.0f;
        x1 = 1.0f;
    }
    if (y0 > y1) {
        y0 = 0.0f;
        y1 = 1.0f;
    }
    // Keeps the rectangle from having zero width or height: a single snapshot at time 0 gives x
    // from 0 to 1, and a constant value of 5 gives y from 5 to 6.
    if (x1 <= x0) x1 = x0 + 1.0f;
    if (y1 <= y0) y1 = y0 + 1.0f;
    return FloatRect{x0, y0, x1, y1};
}

namespace {

// The list is created on first use, so a factory can be registered during static initialisation of
// another source file, whatever the order.
std::vector<CircuitResultFactory>& CircuitResultFactories() {
    static std::vector<CircuitResultFactory> factories;
    return factories;
}

}  // namespace

void RegisterCircuitResultFamily(CircuitResultFactory factory) {
    // An empty function is dropped here because calling it in MakeCircuitResult would throw
    // std::bad_function_call.
    if (factory) CircuitResultFactories().push_back(std::move(factory));
}

// Factories are asked in the order of registration and the first non-null answer wins. The general
// result keeps a reference to `doc`, which must therefore outlive it.
std::unique_ptr<CShowCircuitDoc> MakeCircuitResult(ShowDoc& doc) {
    for (const CircuitResultFactory& factory : CircuitResultFactories())
        if (std::unique_ptr<CShowCircuitDoc> made = factory(doc)) return made;
    return std::make_unique<CShowCircuitDoc>(doc);
}

}  // namespace ShowSpace

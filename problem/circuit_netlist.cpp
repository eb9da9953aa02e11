/*
 * Turns a problem's circuit file into parallel lists: elements with numbered nodes, parsed values
 * and, on request, source phases. LoadForProblem resolves the path and calls LoadCircuit, which
 * reads the file into a temporary list and fills the members only once that has succeeded. Index i
 * of a filled list belongs to element i.
 */
#include "problem/circuit_netlist.h"

#include <utility>

#include "base/path_utils.h"
#include "circuit/circuit_file.h"
#include "data/formula.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "problem/problem_doc.h"

bool ProblemCarriesCircuit(const CProblemDoc& problem) { return problem.HasCircuit(); }

std::string CircuitPathOf(const CProblemDoc& problem) {
    if (!problem.HasCircuit()) return {};
    PathBuffer path = problem.m_szFile[kSlotCircuit];
    if (!problem.GetPathName().empty()) MakeAbsolutePath(path, problem.GetPathName());
    return path.str();
}

void CircuitNetlist::Clear() {
    elements.clear();
    values.clear();
    phases.clear();
    valuesLoaded = false;
    phasesLoaded = false;
    m_strError.clear();
    m_strOpen.clear();
}

bool CircuitNetlist::LoadForProblem(const CProblemDoc& problem) {
    if (!ProblemCarriesCircuit(problem)) return false;
    const bool withPhases = problem.m_nKind == 6 || problem.m_nKind == 8;
    return LoadCircuit(CircuitPathOf(problem), withPhases);
}

bool CircuitNetlist::ReadCircuitFile(const std::string& path,
                                     std::vector<CircuitElementRecord>& out) {
    try {
        CFile file;
        CFileException error;
        // Thrown so that a failed open ends in the same handler as a read error, which turns both
        // into LastError().
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) throw error;
        const CircuitFileContent content = ::ReadCircuitFile(file);
        // Cleared only after the whole file was read, so a read error leaves the caller's list as
        // it was.
        out.clear();
        m_strOpen = FindOpenCircuitPoint(content.elements);
        for (const CCircDeviceData& d : NumberCircuitNodes(content.elements))
            out.push_back({d.code, d.name, d.value, d.third, d.node0, d.node1});
        m_strError.clear();
        return true;
    } catch (const CException& e) {
        m_strError = e.what();
        return false;
    }
}

void CircuitNetlist::ResetValues(std::vector<DataItemSingleRO<float>>& items, std::size_t count) {
    // Resizing alone would keep old items: going from 5 to 3, the first three would still hold the
    // previous circuit's values.
    items.clear();
    items.resize(count);
}

namespace {

// A formula error stays with this one item, so the rest of the circuit still loads.
void ParseInto(DataItemSingleRO<float>& item, const std::string& text) {
    try {
        item.SetFormula(text);
    } catch (const CFormulaException&) {
        // Left at the default item: the evaluation of the text reports it.
        item = DataItemSingleRO<float>();
    }
}

}  // namespace

bool CircuitNetlist::LoadCircuit(const std::string& path, bool withPhases) {
    std::vector<CircuitElementRecord> read;
    if (!ReadCircuitFile(path, read)) return false;
    elements = std::move(read);
    const std::size_t n = elements.size();
    ResetValues(values, n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t type = elements[i].type;
        if (type != CircuitElementType::kWire && type != CircuitElementType::kBlock)
            ParseInto(values[i], elements[i].value);
    }
    valuesLoaded = true;
    if (withPhases) {
        ResetValues(phases, n);
        // Wire, voltage source, block give three values and three phases, with only index 1 parsed
        // in each; the others stay default.
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t type = elements[i].type;
            if (type == CircuitElementType::kVoltageSource ||
                type == CircuitElementType::kCurrentSource)
                ParseInto(phases[i], elements[i].phase);
        }
        phasesLoaded = true;
    }
    return true;
}

/*
 * Answers a circuit's questions about the problem that uses it. Installed hooks find that problem
 * through the circuit, then read its kind, area labels or first data document, or run the label
 * check. The hooks keep no problem pointer: each call looks it up again.
 */
#include "problem/circuit_block_check.h"

#include <cstring>
#include <optional>

#include "base/mem_pool.h"
#include "circuit/block_label_check.h"
#include "circuit/circuit_doc.h"
#include "data/data_doc.h"
#include "problem/problem_doc.h"

std::vector<std::string> ProblemAreaLabelNames(CProblemDoc& problem) {
    MemPool pool(17, MemPool::kDefaultChunkSize);
    problem.CollectLabelNames(pool, 0);
    std::vector<std::string> names;
    MemPool::Iterator it;
    // Reads at most 17 characters of an entry, the size given to the pool above, so one without a
    // terminator is not overrun.
    for (void* p = it.First(pool); p != nullptr; p = it.Next())
        names.emplace_back(static_cast<const char*>(p), strnlen(static_cast<const char*>(p), 17));
    return names;
}

int CheckBlockLabel(CProblemDoc& problem, const std::string& name, bool checkModel) {
    // Declared outside the branch because `sources` points to it until the check below has run.
    std::vector<std::string> labels;
    BlockLabelSources sources;
    if (checkModel) {
        labels = ProblemAreaLabelNames(problem);
        sources.modelLabels = &labels;
    }
    sources.data1 = problem.GetDataDoc1();
    sources.data2 = problem.GetDataDoc2();
    return CheckBlockLabel(sources, name);
}

namespace {

// Null both when the circuit has no current problem and when that is of another type.
CProblemDoc* ProblemUsingCircuit(const CCircuitDoc& doc) {
    return dynamic_cast<CProblemDoc*>(doc.GetCurrentProblem());
}

}  // namespace

void InstallCircuitBlockCheck() {
    CircuitDocHooks& hooks = GetCircuitDocHooks();
    hooks.checkBlockLabel = [](const CCircuitDoc& doc, const std::string& name, bool checkModel) {
        CProblemDoc* problem = ProblemUsingCircuit(doc);
        return problem != nullptr ? CheckBlockLabel(*problem, name, checkModel) : 0;
    };
    // No value, rather than 0, marks a circuit without a problem, since 0 is itself a problem
    // kind.
    hooks.problemKind = [](const CCircuitDoc& doc) -> std::optional<int> {
        const CProblemDoc* problem = ProblemUsingCircuit(doc);
        if (problem == nullptr) return std::nullopt;
        return problem->m_nKind;
    };
    hooks.problemAreaLabelNames = [](const CCircuitDoc& doc) {
        CProblemDoc* problem = ProblemUsingCircuit(doc);
        return problem != nullptr ? ProblemAreaLabelNames(*problem) : std::vector<std::string>{};
    };
    hooks.labelClipboardFormat = [](const CCircuitDoc& doc) -> std::optional<std::uint16_t> {
        const CProblemDoc* problem = ProblemUsingCircuit(doc);
        const CDataDoc* labels = problem != nullptr ? problem->GetDataDoc1() : nullptr;
        if (labels == nullptr) return std::nullopt;
        return labels->GetClipboardFormat();
    };
}

#include "problem/circuit_block_check.h"

#include <cstring>

#include "base/mem_pool.h"
#include "circuit/block_label_check.h"
#include "circuit/circuit_doc.h"
#include "problem/problem_doc.h"

std::vector<std::string> ProblemAreaLabelNames(CProblemDoc& problem) {
    MemPool pool(17, MemPool::kDefaultChunkSize);
    problem.CollectLabelNames(pool, 0);
    std::vector<std::string> names;
    MemPool::Iterator it;
    for (void* p = it.First(pool); p != nullptr; p = it.Next())
        names.emplace_back(static_cast<const char*>(p), strnlen(static_cast<const char*>(p), 17));
    return names;
}

int CheckBlockLabel(CProblemDoc& problem, const std::string& name, bool checkModel) {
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

void InstallCircuitBlockCheck() {
    GetCircuitDocHooks().checkBlockLabel = [](const CCircuitDoc& doc, const std::string& name,
                                              bool checkModel) {
        auto* problem = dynamic_cast<CProblemDoc*>(doc.GetCurrentProblem());
        return problem != nullptr ? CheckBlockLabel(*problem, name, checkModel) : 0;
    };
}

#pragma once
// Helpers the import stage classes share (not part of the interface).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "problem/problem_doc.h"
#include "problem/stage_services.h"
#include "solver/import/import_stage.h"

namespace SolverSpace::ImportDetail {

// Refuses a link that cannot carry its quantity into the stage's problem.
inline void CheckLinkFits(const CProblemDoc& problem, const ProblemLink& link) {
    if (!LinkFitsKind(problem.m_nKind, link))
        throw StageTextException(LinkRefusalText(problem.m_nKind, link));
}

// Appends a float to an import file's bytes, little-endian.
inline void PutF32(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

}  // namespace SolverSpace::ImportDetail

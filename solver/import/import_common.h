#pragma once
// Helpers the import stage classes share (not part of the interface).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/text_utils.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"
#include "problem/stage_services.h"
#include "solver/import/import_stage.h"

namespace SolverSpace::ImportDetail {

// Kind names of problems, one per line.
inline constexpr unsigned kStrKindNames = 3010;

// The failure of a link whose quantity this build cannot import.
[[noreturn]] inline void ThrowNotAvailable(const ProblemLink& link) {
    const std::string kind = GetTextLine(LoadResString(kStrKindNames), link.m_nSourceKind);
    int index = ProblemLinkKind(link.m_nTag, link.m_nSourceKind);
    std::string quantity = index >= 0 ? CoupledQuantityName(index) : std::string();
    if (index == 4) quantity = "Initial magnetic state";
    if (quantity.empty()) quantity = "?";
    throw StageTextException(FormatResString(ImportMessage::kNotAvailable, {quantity, kind}));
}

// Appends a float to an import file's bytes, little-endian.
inline void PutF32(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

}  // namespace SolverSpace::ImportDetail

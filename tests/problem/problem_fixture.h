#pragma once
// Shared by the problem tests: the field constants of the analytic answers,
// a file read back whole, and a model vertex's spacing as saved.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "model/model_doc.h"
#include "model/model_records.h"

namespace problem_test {

inline constexpr double kEps0 = 8.854187817e-12;       // F/m
inline constexpr double kMu0 = 1.2566370614359173e-6;  // H/m

// The bytes of the file at `path` (empty when it cannot be read).
inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The user spacing of the model vertex at (x, y) as the model file holds it.
inline double ModelSpacing(const std::string& modelPath, double x, double y) {
    ModelSpace::CModelDocImpl doc;
    doc.m_bAutoDelete = false;
    EXPECT_TRUE(doc.OnOpenDocument(modelPath));
    for (const ModelOnlySpace::maNode& v : doc.nodes)
        if (std::fabs(v.x - x) < 1e-7 && std::fabs(v.y - y) < 1e-7) return v.spacing;
    ADD_FAILURE() << "no vertex at " << x << ", " << y;
    return 0;
}

}  // namespace problem_test

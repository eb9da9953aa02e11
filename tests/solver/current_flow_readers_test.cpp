// The solver input and the post-solve stage read a current-flow block's
// stored pair as resistivities and compute with the conductivities; other
// kinds keep the pair as stored.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/label_body.h"
#include "data/labels_electro.h"
#include "platform/exceptions.h"
#include "solver/post_solve_stage.h"
#include "solver/solver.h"
#include "solver/solver_input.h"

namespace {

DataEditor::Item Block(std::uint16_t codeWord, float x, float y) {
    DataEditor::Item label;
    label.list = 0;
    label.name = "Layer";
    const float pair[2] = {x, y};
    LabelCodec::AppendFloats(label.body, codeWord, pair);
    return label;
}

struct Row {
    const char* name;
    int kind;
    std::uint16_t code;
    float storedX, storedY;
    float x, y;  // what the computations take
    // False: the solver refuses the pair (a block that conducts along one
    // axis only), which the post-solve stage still reads as it is stored.
    bool solvable = true;
};

const Row kRows[] = {
    {"current flow: resistivity 0.5 is conductivity 2", 5, 0, 0.5f, 0.5f, 2.0f, 2.0f},
    {"current flow: anisotropic, polar", 5, 1, 0.5f, 0.25f, 2.0f, 4.0f},
    {"current flow: ratio 1:10", 5, 0, 0.01f, 0.001f, 1 / 0.01f, 1 / 0.001f},
    {"current flow: 0 is no material, not a division", 5, 0, 0.5f, 0.0f, 2.0f, 0.0f, false},
    {"electrostatics keeps the permittivity", 0, 0, 0.5f, 0.25f, 0.5f, 0.25f},
    {"heat keeps the conductivity", 2, 0, 50.0f, 5.0f, 50.0f, 5.0f},
};

}  // namespace

TEST(CurrentFlowReaders, SolverInputTakesConductivities) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        SolverSpace::BlockData data;
        if (!row.solvable) {
            EXPECT_THROW(SolverSpace::DecodeBlockData(
                             data, Block(row.code, row.storedX, row.storedY), row.kind, false),
                         SolverSpace::SolverTextError);
            continue;
        }
        SolverSpace::DecodeBlockData(data, Block(row.code, row.storedX, row.storedY), row.kind,
                                     false);
        EXPECT_FLOAT_EQ(data.materialX, row.x);
        EXPECT_FLOAT_EQ(data.materialY, row.y);
        EXPECT_NE(data.flags & SolverSpace::BlockDataFlags::kMaterial, 0);
        EXPECT_EQ((data.flags & SolverSpace::BlockDataFlags::kPolarAxes) != 0, row.code == 1);
    }
}

TEST(CurrentFlowReaders, PostSolveStageTakesConductivities) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        SolverSpace::AreaMaterial material;
        SolverSpace::ReadAreaMaterialBody(material, Block(row.code, row.storedX, row.storedY),
                                          row.kind);
        EXPECT_FLOAT_EQ(material.tensor[0], row.x);
        EXPECT_FLOAT_EQ(material.tensor[1], row.y);
        EXPECT_NE(material.flags & SolverSpace::AreaMaterial::kPresent, 0);
    }
}

TEST(CurrentFlowReaders, BothRefuseWhatTheBlockCannotStore) {
    // A formula bit, and a negative resistivity: neither has a conductivity.
    const DataEditor::Item bad[] = {Block(0x2000, 0.5f, 0.5f), Block(0, -0.5f, 0.5f)};
    for (const DataEditor::Item& label : bad) {
        SolverSpace::BlockData data;
        EXPECT_THROW(SolverSpace::DecodeBlockData(data, label, 5, false), CArchiveException);
        SolverSpace::AreaMaterial material;
        EXPECT_THROW(SolverSpace::ReadAreaMaterialBody(material, label, 5), CArchiveException);
    }
}

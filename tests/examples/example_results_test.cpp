// Reading the compared layer of a solved example (examples/example_results.h)
// from results files written here in the final layout, so that every value's
// place is known: a steady example, the transient slab (a value and a field
// vector per node and layer) and the coil in a circuit (the circuit block, a
// time derivative per node, the block's source value before its interior
// nodes). And the files the reader must refuse rather than misread.

#include "examples/example_results.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "examples/example_set.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/results_file.h"
#include "tests/temp_dir.h"

namespace {

using namespace Examples;

// How a synthetic results file departs from the example's layout.
struct Fault {
    int extraLayers = 0;       // more (or fewer) layers than asked for
    int extraRecordBytes = 0;  // a record size other than the layout's
    int cutBytes = 0;          // bytes missing at the end
};

// Layer l, node i: value l * 1000 + i, field the node's coordinates, time
// derivative -1; block value -2; circuit element e: (e, l * 10 + e).
// `extra` gives the field vectors a skeleton node holds beyond its first
// (written as (-7, -7)); none by default.
void WriteResults(const Example& e, const std::string& folder, const Fault& fault = {},
                  const std::function<int(std::size_t)>& extra = {}) {
    const MeshNodes mesh = ReadMesh(e.ModelPath(folder));
    std::size_t extraVectors = 0;
    if (extra)
        for (std::size_t i = 0; i < static_cast<std::size_t>(mesh.skeleton); ++i)
            extraVectors += static_cast<std::size_t>(extra(i));
    std::vector<float> times = e.layerTimes.empty() ? std::vector<float>{0.0f} : e.layerTimes;
    for (int k = 0; k < fault.extraLayers; ++k) times.push_back(times.back() + 1);
    for (int k = 0; k > fault.extraLayers; --k) times.pop_back();
    const bool magnetic = e.kind == 7;
    const int elements = e.HasCircuit() ? 6 : 0;
    const std::int32_t record = static_cast<std::int32_t>(
        (e.HasCircuit() ? 4 + 8 * elements : 0) + (magnetic ? 16 : 12) * mesh.points.size() +
        (magnetic ? 4 * mesh.blockInterior.size() : 0) + 8 * extraVectors + fault.extraRecordBytes);
    const std::string path = e.ResultsPath(folder);
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        FinalResultsLayout::WriteHead(file, times, record);
        BinaryWriter out(file);
        for (std::size_t layer = 0; layer < times.size(); ++layer) {
            if (e.HasCircuit()) {
                CircuitValues circuit;
                for (int k = 0; k < elements; ++k)
                    circuit.emplace_back(static_cast<float>(k), static_cast<float>(10 * layer + k));
                WriteCircuitBlock(out, circuit);
            }
            const auto node = [&](std::size_t i) {
                out.WriteF32(static_cast<float>(1000 * layer + i));
                out.WriteF32(static_cast<float>(mesh.points[i].x));
                out.WriteF32(static_cast<float>(mesh.points[i].y));
                const int more =
                    extra && i < static_cast<std::size_t>(mesh.skeleton) ? extra(i) : 0;
                for (int k = 0; k < more; ++k) {
                    out.WriteF32(-7.0f);
                    out.WriteF32(-7.0f);
                }
                if (magnetic) out.WriteF32(-1.0f);
            };
            std::size_t i = 0;
            for (; i < static_cast<std::size_t>(mesh.skeleton); ++i) node(i);
            for (const int count : mesh.blockInterior) {
                if (magnetic) out.WriteF32(-2.0f);
                for (int k = 0; k < count; ++k) node(i++);
            }
            for (int k = 0; k < fault.extraRecordBytes; ++k) out.WriteU8(0);
        }
    }
    if (fault.cutBytes > 0)
        std::filesystem::resize_file(path, std::filesystem::file_size(path) - fault.cutBytes);
}

class ExampleResultsReader : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }

    // The example's files, meshed coarsely, in a folder of its own.
    std::string Built(const Example& e) {
        const std::string folder = m_dir.File(e.name);
        std::filesystem::create_directories(folder);
        e.Build(folder, 4 * e.spacing);
        return folder;
    }

    test_support::TempDir m_registry;
    test_support::TempDir m_dir;
    ScopedMessageBoxPresenter m_presenter{[](const std::string&, unsigned) { return kIdOk; }};
};

TEST_F(ExampleResultsReader, LastLayerIsReadInEachLayout) {
    for (const char* name : {"heat_slab", "transient_slab", "coil_circuit"}) {
        SCOPED_TRACE(name);
        const Example* e = FindExample(name);
        ASSERT_NE(e, nullptr);
        const std::string folder = Built(*e);
        WriteResults(*e, folder);
        const Examples::ExampleResults r = ReadLastLayer(*e, folder);
        const std::size_t layers = e->layerTimes.empty() ? 1 : e->layerTimes.size();
        EXPECT_EQ(r.layers, static_cast<int>(layers));
        EXPECT_TRUE(e->layerTimes.empty() ? r.times.empty()
                                          : SameLayerTimes(r.times, e->layerTimes));
        const std::vector<Point> points = ReadMeshNodes(e->ModelPath(folder));
        ASSERT_EQ(r.nodes.size(), points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            ASSERT_EQ(r.nodes[i].value, static_cast<float>(1000 * (layers - 1) + i)) << i;
            ASSERT_EQ(r.nodes[i].field.x, static_cast<float>(points[i].x)) << i;
            ASSERT_EQ(r.nodes[i].field.y, static_cast<float>(points[i].y)) << i;
        }
        if (e->HasCircuit()) {
            ASSERT_EQ(r.circuit.size(), 6u);
            EXPECT_EQ(r.circuit[e->circuitElement].second,
                      static_cast<float>(10 * (layers - 1) + e->circuitElement));
        } else {
            EXPECT_TRUE(r.circuit.empty());
        }
    }
}

// Two blocks of different materials: the nodes on their interface (x = L1,
// its two vertices and the inner nodes of its edge) hold a field vector per
// side; every other node one.
TEST_F(ExampleResultsReader, InterfaceNodesHoldAVectorPerSide) {
    const Example* e = FindExample("two_layers");
    ASSERT_NE(e, nullptr);
    const std::string folder = Built(*e);
    const MeshNodes mesh = ReadMesh(e->ModelPath(folder));
    const auto onInterface = [&](std::size_t i) {
        return std::abs(mesh.points[i].x - Setup::kLayersL1) < 1e-9 ? 1 : 0;
    };
    const std::vector<int> counts = SkeletonVectorCounts(e->ModelPath(folder));
    ASSERT_EQ(counts.size(), static_cast<std::size_t>(mesh.skeleton));
    int twoSided = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(counts[i], 1 + onInterface(i)) << i;
        twoSided += onInterface(i);
    }
    EXPECT_GE(twoSided, 3) << "both vertices and at least one inner node";

    WriteResults(*e, folder, {}, onInterface);
    const ExampleResults r = ReadLastLayer(*e, folder);
    ASSERT_EQ(r.nodes.size(), mesh.points.size());
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        ASSERT_EQ(r.nodes[i].value, static_cast<float>(i)) << i;
        ASSERT_EQ(r.nodes[i].field.x, static_cast<float>(mesh.points[i].x)) << i;
        ASSERT_EQ(r.nodes[i].field.y, static_cast<float>(mesh.points[i].y)) << i;
    }
    const std::vector<NodeResult> steady =
        ReadExampleResults(e->ModelPath(folder), e->ResultsPath(folder));
    ASSERT_EQ(steady.size(), mesh.points.size());
    EXPECT_EQ(steady.back().value, static_cast<float>(mesh.points.size() - 1));

    // Written with one vector everywhere, the file is too short for the
    // layout and is refused rather than misread.
    WriteResults(*e, folder);
    EXPECT_THROW(ReadLastLayer(*e, folder), std::runtime_error);
    EXPECT_THROW(ReadExampleResults(e->ModelPath(folder), e->ResultsPath(folder)),
                 std::runtime_error);
}

TEST_F(ExampleResultsReader, FilesOfAnotherLayoutAreRefused) {
    struct Row {
        const char* name;
        const char* example;
        Fault fault;
    };
    const Row rows[] = {
        {"a layer more than asked for", "transient_slab", {1, 0, 0}},
        {"a layer fewer", "coil_circuit", {-1, 0, 0}},
        {"steady file of two layers", "heat_slab", {1, 0, 0}},
        {"records a float longer", "coil_circuit", {0, 4, 0}},
        {"records a float longer, transient heat", "transient_slab", {0, 4, 0}},
        {"last record cut short", "coil_circuit", {0, 0, 4}},
        {"single layer cut short", "heat_slab", {0, 0, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Example* e = FindExample(row.example);
        ASSERT_NE(e, nullptr);
        const std::string folder = m_dir.File(e->name);
        if (!std::filesystem::exists(e->ModelPath(folder))) Built(*e);
        WriteResults(*e, folder, row.fault);
        EXPECT_THROW(ReadLastLayer(*e, folder), std::runtime_error);
    }
}

TEST(ExampleLayerTimes, AskedTimesMatchToFloatRounding) {
    const std::vector<float> asked = {5e-5f, 1e-4f, 1.5e-4f, 2e-4f};
    struct Row {
        const char* name;
        std::vector<float> times;
        bool same;
    };
    const Row rows[] = {
        {"as asked", asked, true},
        {"summed in steps", {5e-5f, 5e-5f + 5e-5f, 5e-5f + 5e-5f + 5e-5f, 2e-4f}, true},
        {"one missing", {5e-5f, 1e-4f, 1.5e-4f}, false},
        {"last one late", {5e-5f, 1e-4f, 1.5e-4f, 2.1e-4f}, false},
        {"a NaN", {5e-5f, 1e-4f, NAN, 2e-4f}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SameLayerTimes(row.times, asked), row.same);
    }
}

}  // namespace

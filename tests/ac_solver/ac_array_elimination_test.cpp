// The elimination in arrays against the ring procedure it stands in for:
// the same pivots, factor entries and numbers bit for bit, on patterns that
// fill in, form indistinguishable groups and leave lone nodes; its solutions
// against an independent dense solve; the rings it refuses to copy, which
// it leaves as they were; and the memory its rings grow in.

#include "solver/ac/ac_array_elimination.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "solver/ac/ac_elimination.h"
#include "solver/array_elimination_impl.h"
#include "solver/solver.h"
#include "tests/ac_solver/ac_sparse_systems.h"
#include "tests/ac_solver/ac_test_support.h"

namespace {

using namespace ac_test;
using SolverSpaceEddy::EliminateInArrays;

// The bits of a complex value: -0 and 0 differ, a NaN equals itself.
std::pair<uint64_t, uint64_t> Bits(Complex c) {
    return {std::bit_cast<uint64_t>(c.real()), std::bit_cast<uint64_t>(c.imag())};
}

std::size_t IndexIn(const SparseRun& run, const NodePart* p) {
    return static_cast<std::size_t>(p - run.nodes.data());
}

// The factor of a run as indices and bits: the pivots in order (index,
// reciprocal pivot, entry count, marks, empty ring), then every entry.
std::vector<std::string> FactorOf(const SparseRun& run) {
    std::vector<std::string> out;
    for (const NodePart* p = run.eliminated.next; p != &run.eliminated; p = p->next) {
        const auto [re, im] = Bits(p->diagonal);
        out.push_back("pivot " + std::to_string(IndexIn(run, p)) + " " + std::to_string(re) + " " +
                      std::to_string(im) + " entries " + std::to_string(p->ringCount) + " marks " +
                      std::to_string(p->marks) + (p->ring == nullptr ? "" : " ring left"));
    }
    for (const miEdge3& e : run.factorPool) {
        const auto [re, im] = Bits(e.value);
        out.push_back("entry " + std::to_string(IndexIn(run, e.node)) + " " + std::to_string(re) +
                      " " + std::to_string(im));
    }
    return out;
}

TEST(AcArrayEliminationTest, GivesTheRingProceduresFactorBitForBit) {
    SystemMaker m(20261216);
    struct Row {
        const char* name;
        SparseSystem system;
    };
    SparseSystem none;
    m.Finish(none);
    SparseSystem one;
    one.n = 1;
    m.Finish(one);
    const Row rows[] = {
        {"no node", none},
        {"one node", one},
        {"chain of 60", Chain(m, 60)},
        {"star of 40", Star(m, 40)},
        {"clique of 14 (one group)", Clique(m, 14)},
        {"islands and lone nodes", Islands(m)},
        {"5-point grid 12x12", Grid(m, 12, 12, 0)},
        {"5-point grid 40x40 (the coarse system's pattern)", Grid(m, 40, 40, 0)},
        {"triangulated grid 30x25", Grid(m, 30, 25, 1)},
        {"9-point grid 16x16", Grid(m, 16, 16, 2)},
        {"grid 9x8 with five dense rows", DenseRows(m, 9, 8, 5)},
        {"random 400 nodes, 900 couplings", Random(m, 400, 900)},
        {"random 1500 nodes, 3500 couplings", Random(m, 1500, 3500)},
        {"eddy-current grid 30x30", EddyGrid(30, 30)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SparseSystem& s = row.system;
        SparseRun rings(s);
        rings.Factor();
        SparseRun arrays(s);
        ASSERT_TRUE(EliminateInArrays(arrays.eliminated, arrays.active, arrays.factorPool));
        EXPECT_TRUE(arrays.active.ListEmpty());
        for (const NodePart& node : arrays.nodes) EXPECT_EQ(node.ring, nullptr);
        const std::vector<std::string> expected = FactorOf(rings);
        const std::vector<std::string> got = FactorOf(arrays);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "line " << i;

        // The solutions: the same bits, and the dense solve's numbers.
        const std::vector<Complex> x = arrays.Solve();
        const std::vector<Complex> y = rings.Solve();
        for (std::size_t i = 0; i < s.n; ++i) ASSERT_EQ(Bits(x[i]), Bits(y[i])) << "node " << i;
        if (s.n > 0 && s.n <= 400) EXPECT_LT(RelativeError(x, DenseSolve(s.Dense(), s.rhs)), 1e-11);
    }
}

TEST(AcArrayEliminationTest, InvalidPivotsFailAsInTheRings) {
    const double nan = std::nan("");
    struct Row {
        const char* name;
        std::vector<Complex> diagonal;
        Complex coupling;  // between nodes 0 and 1
    };
    const Row rows[] = {
        {"zero diagonal", {Complex(0, 0), Complex(2, 0)}, Complex(1, 0)},
        {"second pivot cancels exactly", {Complex(1, 0), Complex(1, 0)}, Complex(1, 0)},
        {"[[j, 1], [1, -j]]", {Complex(0, 1), Complex(0, -1)}, Complex(1, 0)},
        {"NaN coupling", {Complex(2, 0), Complex(2, 0)}, Complex(nan, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SparseSystem s;
        s.n = 2;
        s.diagonal = row.diagonal;
        s.rhs.assign(2, Complex(1, 0));
        s.couplings[{0, 1}] = row.coupling;
        SparseRun arrays(s);
        int id = 0;
        try {
            EliminateInArrays(arrays.eliminated, arrays.active, arrays.factorPool);
        } catch (const SolverSpace::SolverMessageError& e) {
            id = e.id;
        }
        EXPECT_EQ(id, SolverSpaceEddy::kMsgInvalidPivot);
    }
}

// Rings that cannot be copied as they stand are left to the ring procedure,
// untouched.
TEST(AcArrayEliminationTest, RefusesRingsItCannotCopyAndLeavesThem) {
    struct Row {
        const char* name;
        int fault;
    };
    enum { kOutside, kCountOff, kTwice };
    const Row rows[] = {
        {"a ring names a node outside the list", kOutside},
        {"a count that is not its ring's length", kCountOff},
        {"one node named twice in a ring", kTwice},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SystemMaker m(5);
        const SparseSystem s = Grid(m, 4, 3, 1);
        SparseRun run(s);
        NodePart outside;
        switch (row.fault) {
            case kOutside:
                SolverSpaceEddy::AddCoupling(run.couplingPool, run.nodes[5], outside,
                                             Complex(1, 0));
                break;
            case kCountOff:
                ++run.nodes[7].ringCount;
                break;
            case kTwice:
                SolverSpaceEddy::AddCoupling(run.couplingPool, run.nodes[0], run.nodes[1],
                                             Complex(1, 0));
                break;
        }
        std::vector<NodePart> before = run.nodes;
        EXPECT_FALSE(EliminateInArrays(run.eliminated, run.active, run.factorPool));
        EXPECT_EQ(run.factorPool.GetCount(), 0);
        EXPECT_TRUE(run.eliminated.ListEmpty());
        std::size_t listed = 0;
        for (NodePart* p = run.active.next; p != &run.active; p = p->next) {
            ASSERT_LT(listed, run.nodes.size());
            EXPECT_EQ(p, &run.nodes[listed]);
            ++listed;
        }
        EXPECT_EQ(listed, run.nodes.size());
        for (std::size_t i = 0; i < run.nodes.size(); ++i) {
            EXPECT_EQ(run.nodes[i].ring, before[i].ring) << "node " << i;
            EXPECT_EQ(run.nodes[i].ringCount, before[i].ringCount) << "node " << i;
            EXPECT_EQ(Bits(run.nodes[i].diagonal), Bits(before[i].diagonal)) << "node " << i;
        }
    }
}

// The rings' memory: blocks of every size class, within a slab, across
// slabs and beyond one, keep their bytes while others are taken and given
// back, are aligned for the halves, and a block given back serves the next
// request of its class (and only of its class).
TEST(AcArrayEliminationTest, RingMemoryKeepsBlocksApartAndReusesThemByClass) {
    using SolverSpace::detail::RingMemory;
    struct Row {
        const char* name;
        std::size_t bytes;
    };
    const Row rows[] = {
        {"one byte", 1},
        {"just inside the least class", 16},
        {"just outside it", 17},
        {"a ring of 512 halves", 4096},
        {"a whole slab", std::size_t{2} << 20},
        {"just outside a slab", (std::size_t{2} << 20) + 1},
        {"the longest ring", std::size_t{UINT16_MAX} * 8},
    };
    RingMemory memory;
    struct Taken {
        unsigned char* block;
        std::size_t bytes;
        unsigned char fill;
    };
    std::vector<Taken> taken;
    const auto check = [&] {
        for (const Taken& t : taken)
            for (std::size_t i = 0; i < t.bytes; ++i)
                ASSERT_EQ(t.block[i], t.fill) << t.bytes << " bytes, byte " << i;
    };
    unsigned char fill = 1;
    // Enough small blocks to carve more than one slab.
    for (int round = 0; round < 3; ++round)
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            for (int copy = 0; copy < (row.bytes < 8192 ? 300 : 1); ++copy) {
                auto* const block = static_cast<unsigned char*>(memory.Allocate(row.bytes));
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
                std::memset(block, fill, row.bytes);
                taken.push_back({block, row.bytes, fill});
                fill = static_cast<unsigned char>(fill % 250 + 1);
            }
        }
    check();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Give back one block of this size; the next request of its class
        // takes that block, one of another class does not.
        std::size_t at = 0;
        while (taken[at].bytes != row.bytes) ++at;
        unsigned char* const freed = taken[at].block;
        memory.Free(freed, row.bytes);
        taken.erase(taken.begin() + static_cast<std::ptrdiff_t>(at));
        auto* const other = static_cast<unsigned char*>(memory.Allocate(2 * row.bytes + 16));
        EXPECT_NE(other, freed);
        std::memset(other, 251, 2 * row.bytes + 16);
        taken.push_back({other, 2 * row.bytes + 16, 251});
        auto* const again = static_cast<unsigned char*>(memory.Allocate(row.bytes));
        EXPECT_EQ(again, freed);
        std::memset(again, 252, row.bytes);
        taken.push_back({again, row.bytes, 252});
        check();
    }
    memory.Free(nullptr, 16);
}

}  // namespace

// The one-dimensional elimination of an edge's chain of nodes onto its two
// end vertices, and its two sweeps.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_header.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "solver/ac/ac_elimination.h"
#include "solver/ac/ac_records.h"
#include "solver/element_assembly.h"
#include "solver/solver.h"

namespace SolverSpaceEddy {

void SolverEdge::AllocateChain(uint16_t n) { chain.assign(std::size_t{n}, EdgeNode{}); }

void SolverEdge::ReadChain(CFile& modelFile, uint16_t n, bool axisymmetric) {
    std::vector<std::uint8_t> bytes(std::size_t{n} * 8);
    if (n != 0) ReadFileExact(modelFile, bytes.data(), bytes.size());
    DecodeChain(bytes.data(), n, axisymmetric, modelFile.GetFilePath());
}

void SolverEdge::DecodeChain(const uint8_t* bytes, uint16_t n, bool axisymmetric,
                             const std::string& path) {
    constexpr int kMsgNegativeRadius = 3017;
    AllocateChain(n);
    for (std::size_t i = 0; i < n; ++i) {
        EdgeNode& node = Node(i);
        node.x = SolverSpace::MeshBytes::F32(&bytes[8 * i]);
        node.y = SolverSpace::MeshBytes::F32(&bytes[8 * i + 4]);
        if (!std::isfinite(node.x) || !std::isfinite(node.y))
            ThrowBadIndex(path, "edge chain node " + std::to_string(i) +
                                    " has a coordinate that is not a number");
        if (axisymmetric && node.y < 0.0f) SolverSpace::ThrowMessageId(kMsgNegativeRadius);
        node.fixed = (flags & SolverEdgeFlags::kPrescribed) != 0 ? 1 : 0;
    }
}

void SolverEdge::CondenseChain() {
    Complex toStart, toEnd;
    if (!CondenseChainNodes(toStart, toEnd)) return;
    if (endVertex != nullptr) endVertex->diagonal -= toEnd;
    if (startVertex != nullptr) startVertex->diagonal -= toStart;
}

bool SolverEdge::CondenseChainNodes(Complex& toStart, Complex& toEnd) {
    const std::size_t n = ChainCount();
    if (n == 0) return false;
    // Node i couples to the start vertex A with cA(i) (the edge's stored
    // coupling for node 0, fill for the later ones) and to its successor
    // with cN(i) (the end vertex B for the last node). Eliminating node i
    // adds cA(i)^2 / d(i) to A's diagonal, takes cN(i)^2 / d(i) from its
    // successor's diagonal and leaves the fill -cN(i) cA(i) / d(i) between
    // A and the successor.
    Complex accumulator;
    Complex cA = startPreconditioner;
    for (std::size_t i = 0; i < n; ++i) {
        EdgeNode& node = Node(i);
        const Complex p = ReciprocalPivot(node.diagonal);
        node.diagonal = p;
        const Complex cN = node.preconditionerNext;
        node.startScaled = cA * p;
        node.nextScaled = cN * p;
        accumulator += cA * node.startScaled;
        const Complex fill = -(cN * node.startScaled);
        if (i + 1 < n) {
            Node(i + 1).diagonal -= cN * node.nextScaled;
            cA = fill;
        } else {
            toEnd = cN * node.nextScaled;
            startPreconditioner = fill;
        }
    }
    toStart = accumulator;
    return true;
}

void SolverEdge::ForwardChain() {
    Complex startShare, carry;
    if (!ForwardChainNodes(startShare, carry)) return;
    if (startVertex != nullptr) startVertex->work -= startShare;
    if (endVertex != nullptr) endVertex->work -= carry;
}

bool SolverEdge::ForwardChainNodes(Complex& fromStart, Complex& fromEnd) {
    const std::size_t n = ChainCount();
    if (n == 0) return false;
    if ((flags & (SolverEdgeFlags::kPeriodic | SolverEdgeFlags::kEqualPotential)) != 0)
        return false;
    Complex startShare;
    Complex carry;
    for (std::size_t i = 0; i < n; ++i) {
        EdgeNode& node = Node(i);
        const Complex v = node.work - carry;
        startShare += node.startScaled * v;
        carry = node.nextScaled * v;
        node.work = v * node.diagonal;
    }
    fromStart = startShare;
    fromEnd = carry;
    return true;
}

void SolverEdge::BackwardChain() {
    const std::size_t n = ChainCount();
    if (n == 0) return;
    if ((flags & (SolverEdgeFlags::kPeriodic | SolverEdgeFlags::kEqualPotential)) != 0) return;
    const Complex xA = startVertex != nullptr ? startVertex->work : Complex{};
    Complex xNext = endVertex != nullptr ? endVertex->work : Complex{};
    for (std::size_t i = n; i-- > 0;) {
        EdgeNode& node = Node(i);
        node.work -= node.nextScaled * xNext + node.startScaled * xA;
        xNext = node.work;
    }
}

}  // namespace SolverSpaceEddy

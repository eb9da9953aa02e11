#include "solver/solver_records.h"

#include <cstring>

namespace SolverSpace {

namespace {
constexpr unsigned kChunk = MemPool::kDefaultChunkSize;  // 2048 bytes
}  // namespace

SolverEdge::SolverEdge()
    : flags(0),
      startCouplingApprox(0),
      startCouplingTrue(0),
      innerCount(0),
      labelIndex(SolverLabel::kNone),
      edgeData(nullptr),
      tip{},
      sharedUnknown(nullptr) {
    tip[0].side = 0;
    tip[1].side = 1;
}

void SolverEdge::AllocateInnerNodes() {
    if (innerNodes != nullptr) return;
    // Value-initialised: every field zero.
    innerNodes = ChunkArena::MakeArray<SolverEdgeNode>(std::size_t{innerCount} + 2);
}

SolverBlock::SolverBlock()
    : flags(0),
      interiorCount(0),
      meshEdgeCount(0),
      boundaryCount(0),
      firstTip(nullptr),
      labelIndex(SolverLabel::kNone),
      blockData(nullptr),
      boundaryCopies(nullptr),
      couplings(kChunk),
      factorEntries(kChunk),
      interiorBoundary(kChunk),
      boundaryBoundary(kChunk),
      activeRing{},
      eliminatedList{},
      outer(nullptr),
      conductor(nullptr) {
    activeRing.MakeEmptyRing();
    eliminatedList.MakeEmptyRing();
}

void SolverBlock::AllocateInteriorNodes() {
    if (interiorNodes != nullptr || interiorCount == 0) return;
    interiorNodes = ChunkArena::MakeArray<SolverUnknown>(interiorCount);
}

BlockData::BlockData()
    : flags(0),
      materialX(0),
      materialY(0),
      conductivity(0),
      seriesSum(0),
      inverseSectionSum(0),
      name{},
      sourceItem(65, 1.0),
      coerciveForce{0, 0},
      capacityFactor(0),
      capacity(0),
      accumulator(0) {}

EdgeData::EdgeData()
    : flags(0),
      valueItem(100, 1.0),
      sourceItem(110, 1.0),
      convectionItem(122),
      radiationItem(131, RadiationSigma) {}

void EdgeData::SetTime(double time) {
    sourceItem.SetDefaults(time, kNotGiven, kNotGiven);
    convectionItem.SetDefaults(time, kNotGiven, kNotGiven);
    radiationItem.SetDefaults(time, kNotGiven, kNotGiven);
}

VertexData::VertexData() : flags(0), valueItem(200, 1.0), sourceItem(210, 1.0) {}

}  // namespace SolverSpace

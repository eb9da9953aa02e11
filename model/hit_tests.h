#pragma once
// Hit tests, collections and selection queries of the model document
// (CModelDocImpl::AreaAt, NearestEdge, PickAt, CollectAt, SelectInRect,
// GetStatistics..., declared in model/model_doc.h).
//
// Every search walks the pools in allocation order, skips the mesher's
// auxiliary vertices and edges (FlagMesh) and lets the first record win a
// tie. A live vertex lacks FlagMesh; a live edge is one whose record and
// start vertex lack it. A block is a top-level record with a contour; its
// children (holes, lone-vertex holders, mesher pieces) are never selected
// themselves. A context with an owner works on FlagSelected, one without on
// FlagShapeSelected.

#include <cstdint>

#include "model/model_doc.h"

namespace ModelSpace {

// Message shown when no block holds a point (the unbounded record is
// missing).
constexpr int kMessageNoBlockAtPoint = 102;

// Property bits of CModelDocImpl::AnyBlockWith.
namespace BlockProperty {
constexpr int kAny = 1;
constexpr int kMeshed = 2;
constexpr int kLabelled = 4;
constexpr int kSelected = 8;
}  // namespace BlockProperty

// The figures of the model and of a context's selection, in their order.
// Counts start at 0, the "common" fields at -3 (none seen); -2 means mixed.
struct CModelDocImpl::ModelStatistics {
    int32_t blocks = 0;
    int32_t labelledBlocks = 0;
    // Interior nodes of every area mesh, own mesh nodes of fixed edges and
    // one for every fixed-node vertex.
    int32_t meshNodes = 0;
    int32_t meshedBlocks = 0;
    // Sum of the signed areas of the records of every block (holes count
    // negative), lone-vertex holders and degenerate records left out
    // (square metres).
    double blockArea = 0.0;

    int32_t selectedBlocks = 0;
    int32_t selectedLabelledBlocks = 0;
    int32_t selectedMeshNodes = 0;
    int32_t selectedMeshedBlocks = 0;
    double selectedBlockArea = 0.0;

    int32_t edges = 0;
    int32_t labelledEdges = 0;
    int32_t selectedEdges = 0;
    int32_t selectedLabelledEdges = 0;

    int32_t vertices = 0;
    int32_t labelledVertices = 0;
    int32_t userSpacingVertices = 0;
    int32_t isolatedVertices = 0;
    int32_t selectedVertices = 0;
    int32_t selectedLabelledVertices = 0;
    int32_t selectedUserSpacingVertices = 0;
    int32_t selectedIsolatedVertices = 0;

    // Of the vertices carrying FlagMark: their common spacing (metres; -1
    // when they differ; set by the first one seen) and their common
    // FlagUserSpacing state (0 or 1).
    double commonSpacing = 0.0;
    int32_t commonUserSpacing = -3;
    // Common label index of the selected blocks, edges and vertices.
    int32_t commonBlockLabel = -3;
    int32_t commonEdgeLabel = -3;
    int32_t commonVertexLabel = -3;
};

using ModelStatistics = CModelDocImpl::ModelStatistics;

}  // namespace ModelSpace

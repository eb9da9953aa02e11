/*
 * Helpers that turn layer records and mesh rings into values the results documents can use. A
 * layer is read whole into memory and then parsed from there; edge ends are filled from the
 * vertices and their sector tips, so those must hold their values first. Point search and bounds
 * both rebuild a block's boundary ring, which lives in one array of the document and is
 * overwritten for each block.
 */
#include "post/family_layer.h"

#include <algorithm>

#include "base/binary_io.h"
#include "base/file_header.h"
#include "base/geometry.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/mem_file.h"
#include "post/point_location.h"
#include "post/post_geometry.h"
#include "post/show_doc.h"

namespace ShowSpaceFamily {

using ShowSpace::EdgeNode;
using ShowSpace::FieldPoint;

// Testing the position first keeps the unsigned subtraction length - position from wrapping. The
// memory file works on the buffer of m_bytes, so that vector must not be resized once the reader
// exists.
LayerRecord::LayerRecord(CFile& file, std::uint64_t size, const std::string& path) : m_path(path) {
    const std::uint64_t position = file.GetPosition();
    const std::uint64_t length = file.GetLength();
    // The whole record must be in the file before anything is allocated for
    // it: a header cannot make us reserve what the file does not hold.
    if (position > length || size > length - position) ThrowEndOfFile(path);
    m_bytes.resize(static_cast<std::size_t>(size));
    if (size != 0) ReadFileExact(file, m_bytes.data(), m_bytes.size());
    m_file = std::make_unique<CMemFile>(m_bytes.data(), m_bytes.size());
    m_in = std::make_unique<BinaryReader>(*m_file, path);
}

// Defined here because the header only declares CMemFile and BinaryReader, and unique_ptr needs
// the complete types to delete them.
LayerRecord::~LayerRecord() = default;

float LayerRecord::F32() { return m_in->ReadF32(); }
std::int32_t LayerRecord::I32() { return m_in->ReadI32(); }

void LayerRecord::Skip(std::uint64_t bytes) {
    // Checked before seeking: a position past the end would make the unsigned subtraction in
    // Remaining wrap to a huge number.
    if (bytes > Remaining()) ThrowEndOfFile(m_path);
    m_file->Seek(static_cast<std::int64_t>(bytes), CFile::current);
}

std::int32_t LayerRecord::Offset() const {
    return static_cast<std::int32_t>(m_file->GetPosition());
}

std::uint64_t LayerRecord::Remaining() const { return m_bytes.size() - m_file->GetPosition(); }

// The first tip with the block wins if the block meets the vertex in several sectors. The step
// limit ends the walk on a ring that never returns to its start.
const EdgeTip* SectorTipOf(const PostVertex& vertex, const PostBlock* block,
                           const EdgeTip* fallback, std::size_t tipLimit) {
    const EdgeTip* tip = vertex.ring;
    if (tip == nullptr || block == nullptr) return fallback;
    std::size_t steps = 0;
    do {
        if (tip->block == block) return tip;
        tip = tip->next;
    } while (tip != vertex.ring && ++steps < tipLimit);
    return fallback;
}

void FillEdgeEnds(ShowSpace::ShowDoc& doc) {
    // An edge has two tips, so no proper ring can hold more than twice the number of edges.
    const std::size_t tipLimit = 2 * doc.m_Edges.size() + 1;
    for (PostEdge& edge : doc.m_Edges) {
        if (edge.nodes.size() < 2) continue;
        for (int k = 0; k < 2; ++k) {
            EdgeNode& end = k == 0 ? edge.nodes.front() : edge.nodes.back();
            const PostVertex& vertex = *edge.tip[k].vertex;
            // Saved before the vertex's record overwrites the whole point, then put back below.
            const float x = end.point.x, y = end.point.y;
            const std::int32_t number = end.point.number;
            end.point = vertex.point;
            end.point.x = x;
            end.point.y = y;
            end.point.number = number;
            end.point.link = nullptr;
            // Both sides fall back to the edge's own tip at this end when the vertex has no sector
            // of that block.
            const EdgeTip* sides[2] = {
                SectorTipOf(vertex, edge.tip[0].block, &edge.tip[k], tipLimit),
                SectorTipOf(vertex, edge.tip[1].block, &edge.tip[k], tipLimit)};
            // Replaces the V and T just copied from the vertex, so it has to follow that copy.
            std::copy(std::begin(sides[0]->V), std::end(sides[0]->V), end.point.V);
            std::copy(std::begin(sides[0]->T), std::end(sides[0]->T), end.point.T);
            std::copy(std::begin(sides[1]->V), std::end(sides[1]->V), end.farV);
            std::copy(std::begin(sides[1]->T), std::end(sides[1]->T), end.farT);
        }
    }
}

bool InterpolateAt(ShowSpace::ShowDoc& doc, float x, float y, FieldPoint& record,
                   PostBlock** blockOut) {
    const FloatPoint p{x, y};
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved() || block.ring == nullptr) continue;
        // A negative answer means outside; points on the boundary go on to the triangle search. On
        // an edge shared by two blocks the earlier block in the document is tried first.
        if (ShowSpace::BlockContainsPoint(block, p) < 0) continue;
        doc.BuildBoundaryRing(block);
        // A point in a hole of this block's outer ring: the search goes on.
        const ShowSpace::HalfEdge* triangle = ShowSpace::FindTriangleInBlock(block, p);
        if (triangle == nullptr) continue;
        ShowSpace::PointRecord::FillAt(record, triangle, x, y);
        doc.SetCurrentBlock(&block);
        if (blockOut != nullptr) *blockOut = &block;
        return true;
    }
    return false;
}

std::size_t BoundaryNodeCount(const ShowSpace::ShowDoc& doc, const PostBlock& block) {
    std::size_t count = 0;
    if (block.ring != nullptr) {
        const EdgeTip* tip = block.ring;
        std::size_t steps = 0;
        do {
            // Each tip adds its edge's one end node and its inner nodes: four edges with 3 inner
            // nodes give 4 * (1 + 3) = 16.
            count += 1 + static_cast<std::size_t>(tip->edge->InnerCount());
            tip = tip->NextInBlock();
        } while (tip != nullptr && tip != block.ring && ++steps <= 2 * doc.m_Edges.size());
    }
    return std::min(count, doc.m_Boundary.size());
}

void ComputeBounds(ShowSpace::ShowDoc& doc) {
    doc.MeshChanged();
    doc.m_Extent = FloatRect::Empty();
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved()) continue;
        doc.BuildBoundaryRing(block);
        // Must follow BuildBoundaryRing for this same block, as the array still holds the previous
        // block's nodes before it.
        const std::size_t count = BoundaryNodeCount(doc, block);
        FloatRect r = FloatRect::Empty();
        for (std::size_t k = 0; k < count; ++k) {
            const FieldPoint& q = doc.m_Boundary[k].point;
            // The first node starts the box; a block without nodes keeps the empty rectangle.
            if (k == 0) {
                r = FloatRect{q.x, q.y, q.x, q.y};
            } else {
                r.x0 = std::min(r.x0, q.x);
                r.y0 = std::min(r.y0, q.y);
                r.x1 = std::max(r.x1, q.x);
                r.y1 = std::max(r.y1, q.y);
            }
        }
        block.bounds = r;
        doc.m_Extent = FloatRect::Union(doc.m_Extent, r);
    }
}

}  // namespace ShowSpaceFamily

/*
 * Writes the solved mesh of a result document as fixed-width text: a header of counts, then node,
 * triangle, label and segment rows. A first pass over the edges and blocks gathers the counts,
 * because the header precedes the data; the writing passes must apply the same filters, or the
 * header no longer matches the rows. Rows refer to nodes by their stored number and to labels by
 * their position in the label array. Corner values come from the result family, with each block
 * made current in the document before its triangles are written, and the block that was current at
 * the start is put back before the commit.
 */
#include "post/mesh_export.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "post/export_file.h"
#include "post/post_geometry.h"
#include "post/result_family.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

// The edges whose segments are written: in the solved region (with their
// node records) and not flagged by the model file.
bool HasNodeRecords(const PostEdge& edge) {
    // A full set of records is one per inner node plus one at each end, so an edge with 3 inner
    // nodes must hold 5.
    return edge.count >= 0 && edge.nodes.size() == static_cast<std::size_t>(edge.InnerCount()) + 2;
}

// Zero-based position of the block's label data in the document's array, found by pointer
// difference; -1 stands for no block, an unsolved block, or no label data in that array.
int LabelIndexOf(const ShowDoc& doc, const PostBlock* block) {
    if (block == nullptr || !block->IsSolved() || block->data == nullptr || doc.m_BlockData.empty())
        return -1;
    const BlockLabelData* base = doc.m_BlockData.data();
    const std::ptrdiff_t index = block->data - base;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(doc.m_BlockData.size())) return -1;
    return static_cast<int>(index);
}

// Calls visit(h0, h1, h2) for every triangle of the block once, in the
// order of its mesh edges: the first half not yet met starts a triangle.
template <class Visit>
void ForEachExportTriangle(PostBlock& block, Visit&& visit) {
    // Marks left by an earlier search would make triangles be skipped, so they are cleared first;
    // the other bits of side are kept.
    for (MeshEdge& e : block.meshEdges)
        for (HalfEdge& h : e.half) h.side &= static_cast<std::uint8_t>(~HalfEdge::kSearchMark);
    const std::size_t boundary = std::min<std::size_t>(block.boundaryCount, block.meshEdges.size());
    // The first boundaryCount mesh edges are the block's boundary; their second half is marked in
    // advance so that it never starts a triangle.
    for (std::size_t k = 0; k < boundary; ++k)
        block.meshEdges[k].half[1].side |= HalfEdge::kSearchMark;
    for (MeshEdge& e : block.meshEdges) {
        for (HalfEdge& h : e.half) {
            if (h.side & HalfEdge::kSearchMark) continue;
            HalfEdge* h1 = NextInTriangle(&h);
            HalfEdge* h2 = h1 != nullptr ? NextInTriangle(h1) : nullptr;
            h.side |= HalfEdge::kSearchMark;
            // Three steps must lead back to h. If they do not, only h stays marked, and the other
            // halves can still be tried as starts.
            if (h1 == nullptr || h2 == nullptr || NextInTriangle(h2) != &h) continue;
            h1->side |= HalfEdge::kSearchMark;
            h2->side |= HalfEdge::kSearchMark;
            visit(h, *h1, *h2);
        }
    }
    for (MeshEdge& e : block.meshEdges)
        for (HalfEdge& h : e.half) h.side &= static_cast<std::uint8_t>(~HalfEdge::kSearchMark);
}

void Line(ExportFile& file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(ExportFile& file, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the untruncated length, so it is capped at the 511 characters the buffer
    // can hold; a negative result writes nothing.
    if (n > 0) file.Write(std::string_view(text, std::min<std::size_t>(n, sizeof text - 1)));
}

}  // namespace

ExportOutcome WriteMeshExport(IResultFamily& family, const std::string& path) {
    ExportOutcome outcome;
    ShowDoc& doc = family.Document();
    PostBlock* const current = doc.GetCurrentBlock();

    // Counting.
    long nodes = static_cast<long>(doc.m_Vertices.size());
    long elements = 0;
    long segments = 0;
    for (const PostEdge& edge : doc.m_Edges) {
        if (!HasNodeRecords(edge)) continue;
        nodes += edge.InnerCount();
        // The file flag drops only the segments; the inner nodes of a flagged edge are still
        // counted and written. An unflagged edge with 3 inner nodes adds 3 nodes and 4 segments.
        if ((edge.flags & PostEdge::kFileFlag) == 0) segments += edge.InnerCount() + 1;
    }
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved()) continue;
        nodes += static_cast<long>(block.inner.size());
        ForEachExportTriangle(block, [&](HalfEdge&, HalfEdge&, HalfEdge&) { ++elements; });
    }
    float values[8];
    // Called only for its return value, the number of values per corner that the header announces;
    // a family may fill at most 8.
    const int perCorner = family.CornerValues(FieldPoint{}, values);

    ExportFile file;
    if (!file.Open(path)) {
        outcome.error = file.Error();
        return outcome;
    }
    Line(file, "%8ld%8ld%8d%8d%8ld%8d%8d%#14.5g\r\n", nodes, elements, perCorner,
         static_cast<int>(doc.m_BlockData.size()), segments, doc.IsAxisymmetric() ? 1 : 0,
         doc.GetProblemKind(), LengthUnitFactor(doc.GetLengthUnit()));

    const auto node = [&](const FieldPoint& p) {
        Line(file, "%8d%#14.5g%#14.5g\r\n", p.number, static_cast<double>(p.x),
             static_cast<double>(p.y));
    };
    for (const PostVertex& v : doc.m_Vertices) node(v.point);
    for (const PostEdge& edge : doc.m_Edges) {
        if (!HasNodeRecords(edge)) continue;
        // Records 0 and InnerCount() + 1 are the edge's ends and are left out, which keeps the
        // rows equal to the node count.
        for (int i = 1; i <= edge.InnerCount(); ++i)
            node(edge.nodes[static_cast<std::size_t>(i)].point);
    }
    for (const PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved()) continue;
        for (const FieldPoint& p : block.inner) node(p);
    }

    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved()) continue;
        // The boundary ring is an array shared between blocks, so it is rebuilt for each block
        // before its triangles are written.
        doc.BuildBoundaryRing(block);
        doc.SetCurrentBlock(&block);
        const int label = LabelIndexOf(doc, &block);
        ForEachExportTriangle(block, [&](HalfEdge& a, HalfEdge& b, HalfEdge& c) {
            const FieldPoint* corners[3] = {a.node, b.node, c.node};
            Line(file, "%8d%8d%8d%8d", corners[0]->number, corners[1]->number, corners[2]->number,
                 label);
            for (const FieldPoint* p : corners) {
                const int n = family.CornerValues(*p, values);
                for (int i = 0; i < n; ++i) Line(file, "%#14.5g", static_cast<double>(values[i]));
            }
            file.Write("\r\n");
        });
    }

    for (const BlockLabelData& data : doc.m_BlockData) {
        Line(file, "%16s    ", data.name != nullptr ? data.name->c_str() : "");
        // A label without material still gets its row, so that row positions agree with the label
        // indices in the triangle and segment rows.
        if (data.flags & BlockLabelData::kMaterial) {
            float constants[4];
            const int n = family.LabelConstants(data, constants);
            for (int i = 0; i < n; ++i) Line(file, "%#14.5g", static_cast<double>(constants[i]));
        }
        file.Write("\r\n");
    }

    for (const PostEdge& edge : doc.m_Edges) {
        if (!HasNodeRecords(edge) || (edge.flags & PostEdge::kFileFlag) != 0) continue;
        const int left = LabelIndexOf(doc, edge.tip[0].block);
        const int right = LabelIndexOf(doc, edge.tip[1].block);
        const int n = edge.InnerCount();
        std::vector<int> numbers;
        // The end numbers come from the vertices where the edge has them, otherwise from its own
        // end records.
        numbers.push_back(edge.StartVertex() != nullptr ? edge.StartVertex()->point.number
                                                        : edge.nodes.front().point.number);
        for (int i = 1; i <= n; ++i)
            numbers.push_back(edge.nodes[static_cast<std::size_t>(i)].point.number);
        numbers.push_back(edge.EndVertex() != nullptr ? edge.EndVertex()->point.number
                                                      : edge.nodes.back().point.number);
        // With 3 inner nodes there are 5 numbers and so 4 rows, as counted for the header.
        for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
            Line(file, "%8d%8d%8d%8d\r\n", numbers[i], numbers[i + 1], left, right);
    }

    if (current != nullptr) {
        doc.BuildBoundaryRing(*current);
        doc.SetCurrentBlock(current);
    }
    if (!file.Commit()) {
        outcome.error = file.Error();
        return outcome;
    }
    outcome.ok = true;
    outcome.points = nodes;
    return outcome;
}

}  // namespace ShowSpace

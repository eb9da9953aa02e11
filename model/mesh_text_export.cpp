/*
 * Writes the marked part of a planar triangle mesh as fixed-width text, with no lookup structure
 * beyond two number tables. Export first marks the records that take part, then gives each node a
 * number equal to the position of its line, and then writes nodes, triangles, labels, edge
 * segments and vertex labels in that order. The numbering is shared state: it sits in the tables
 * of MacroIndexer and in the head words of the mesh nodes, while a spare bit of the mesh tips
 * records finished triangles. The header goes out twice, since its counts are known only at the
 * end.
 */
#include "model/mesh_text_export.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "model/dxf_export.h"
#include "model/model_doc.h"
#include "model/model_file_internal.h"
#include "model/model_records.h"
#include "model/selection.h"
#include "platform/com/com_error.h"
#include "platform/exceptions.h"

namespace ModelSpace {

using namespace ModelOnlySpace;

namespace {

// Bit value 2 of a mesh tip's index: a triangle has been written from it
// (or, on a boundary tip, none may be formed from it).
constexpr int32_t kWritten = 2;

// The two tips of a mesh edge lie side by side, and bit 0 of `index` says which one this is. The
// written-mark uses bit 1, so it does not disturb the test: index 2 still leads to tip + 1 and
// index 3 to tip - 1.
miTip* PartnerOf(miTip* tip) { return (tip->index & 1) == 0 ? tip + 1 : tip - 1; }

// The label comes from the owner, so the pieces into which the mesher cut a block all report the
// label of that block.
int32_t LabelOf(const maArea* area) { return area == nullptr ? -1 : area->Owner()->label; }

// The written-marks of the area's first B mesh edges (B its boundary
// nodes): on tip 1, off tip 0.
void MarkBoundaryTips(maAreaCache& mesh) {
    // Relies on the boundary edges standing first in the pool. With 5 boundary nodes, the first 5
    // edges are marked and the rest are left as they were.
    const int32_t boundary = mesh.boundaryNodes.GetCount();
    int32_t i = 0;
    for (miEdge& edge : mesh.meshEdges) {
        if (i++ >= boundary) break;
        edge.tips[0].index &= ~kWritten;
        edge.tips[1].index |= kWritten;
    }
}

// Numbering, node lines and triangles share this test. They must select the same areas, or node
// numbers and line positions drift apart.
bool IsMeshedArea(const maArea& area) {
    return area.HasFlag(FlagMark) && area.HasFlag(FlagMesh) && area.cache != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// MacroIndexer

MacroIndexer::MacroIndexer(CMaNodePool& nodes, CMaEdgeTipPool& edges)
    : vertexNumbers(static_cast<std::size_t>(nodes.GetCount()), 0),
      firstInnerNumbers(static_cast<std::size_t>(edges.GetCount()), 0),
      nodePool(&nodes),
      edgePool(&edges) {}

// The tables are sized from the running index of the last record visited, not from the record
// count: a last index of 4 gives 5 entries even when fewer records are live. Call it again after a
// change to the pools, because the entries are tied to running indexes.
void MacroIndexer::Reset() {
    int32_t vertexSlots = 0;
    for (const maNode& vertex : *nodePool) vertexSlots = nodePool->IndexOf(&vertex) + 1;
    int32_t edgeSlots = 0;
    for (const maEdge& edge : *edgePool) edgeSlots = edgePool->IndexOf(&edge) + 1;
    vertexNumbers.assign(static_cast<std::size_t>(vertexSlots), -1);
    firstInnerNumbers.assign(static_cast<std::size_t>(edgeSlots), -1);
}

// A null vertex, or one outside the table, answers -1 just like one without a number, so callers
// need a single test.
int32_t MacroIndexer::VertexNumber(const maNode* vertex) const {
    if (vertex == nullptr) return -1;
    const int32_t i = nodePool->IndexOf(vertex);
    return i >= 0 && static_cast<std::size_t>(i) < vertexNumbers.size() ? vertexNumbers[i] : -1;
}

int32_t MacroIndexer::FirstInnerNumber(const maEdge* edge) const {
    if (edge == nullptr) return -1;
    const int32_t i = edgePool->IndexOf(edge);
    return i >= 0 && static_cast<std::size_t>(i) < firstInnerNumbers.size() ? firstInnerNumbers[i]
                                                                            : -1;
}

void MacroIndexer::SetVertexNumber(const maNode* vertex, int32_t number) {
    const int32_t i = nodePool->IndexOf(vertex);
    if (i >= 0 && static_cast<std::size_t>(i) < vertexNumbers.size()) vertexNumbers[i] = number;
}

void MacroIndexer::SetFirstInnerNumber(const maEdge* edge, int32_t number) {
    const int32_t i = edgePool->IndexOf(edge);
    if (i >= 0 && static_cast<std::size_t>(i) < firstInnerNumbers.size()) {
        firstInnerNumbers[i] = number;
    }
}

// Must run after the vertices and edges have their numbers. Boundary nodes get no new numbers
// here; they take over those of the vertices and edge nodes they coincide with, which lets
// neighbouring blocks share nodes along a common edge.
void NumberBoundaryNodes(maAreaCache& mesh, maTip* start, const MacroIndexer& numbers) {
    MarkBoundaryTips(mesh);
    for (miNode& node : mesh.boundaryNodes) node.head = kUnnumberedNode;
    if (start == nullptr) return;
    auto it = mesh.boundaryNodes.begin();
    const auto end = mesh.boundaryNodes.end();
    // Uses up one boundary node per call, even when there is no number to give, so that the
    // following nodes stay in step with the contour. Calls past the last boundary node do nothing.
    const auto give = [&it, &end](int32_t number) {
        if (it == end) return;
        it->head = number < 0 ? kUnnumberedNode : static_cast<uint32_t>(number);
        ++it;
    };
    // A contour holds each tip once; a longer walk is a broken loop.
    const int64_t limit = 2 * static_cast<int64_t>(numbers.edgePool->GetCount()) + 2;
    int64_t steps = 0;
    maTip* t = start;
    do {
        give(numbers.VertexNumber(t->From()));
        const maEdge& edge = *t->edge;
        if (edge.HasFlag(FlagOwnNodes)) {
            const auto n = static_cast<int32_t>(edge.meshNodes.size());
            const int32_t first = numbers.FirstInnerNumber(&edge);
            for (int32_t k = 0; k < n; ++k) {
                // Edge nodes are numbered from the start of the edge, so a tip running the other
                // way counts down. With first = 40 and n = 3, tip 0 gives 40, 41, 42 and tip 1
                // gives 42, 41, 40.
                give(first < 0 ? -1 : (t->index == 0 ? first + k : first + (n - 1 - k)));
            }
        } else {
            // Nodes placed from the edge's spacing stand for nothing numbered.
            for (int32_t k = edge.GetSegmentCount(); k > 0; --k) give(-1);
        }
        t = t->NextOnContour();
    } while (t != nullptr && t != start && it != end && ++steps < limit);
}

// ---------------------------------------------------------------------------
// CMeshTextFile

void CMeshTextFile::WriteInt(int32_t value) {
    // The width is a minimum, not a limit: a longer number would push the rest of the line to the
    // right. That is why Export checks its counts against kMaxCount.
    char text[32];
    std::snprintf(text, sizeof text, "%8" PRId32, value);
    pending += text;
}

// Five significant digits are kept, so 123.456 is written as 123.46, padded on the left to 14
// characters.
void CMeshTextFile::WriteFloat(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%14.5g", static_cast<double>(value));
    pending += text;
}

void CMeshTextFile::WriteDouble(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%14.5lg", value);
    pending += text;
}

void CMeshTextFile::WriteLine(const std::string& text) {
    pending += text;
    EndLine();
}

void CMeshTextFile::EndLine() {
    pending += kLineEnd;
    constexpr std::size_t kFlushSize = 1 << 16;
    // Text is collected and handed on in blocks of at least 65536 bytes, tested only at a line
    // end, so this flush passes on complete lines.
    if (pending.size() >= kFlushSize) FlushText();
}

void CMeshTextFile::WriteHeader(const std::array<int32_t, 8>& counts, double factor) {
    for (const int32_t count : counts) WriteInt(count);
    WriteDouble(factor);
    EndLine();
}

void CMeshTextFile::WriteFour(int32_t a, int32_t b, int32_t c, int32_t d) {
    WriteInt(a);
    WriteInt(b);
    WriteInt(c);
    WriteInt(d);
    EndLine();
}

void CMeshTextFile::WriteFive(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
    WriteInt(a);
    WriteInt(b);
    WriteInt(c);
    WriteInt(d);
    WriteInt(e);
    EndLine();
}

// Text still pending has not reached the file, so this must be called before the file position is
// moved or the file is committed.
void CMeshTextFile::FlushText() {
    if (pending.empty()) return;
    Write(pending.data(), static_cast<unsigned>(pending.size()));
    pending.clear();
}

// ---------------------------------------------------------------------------
// MeshPrinter

MeshPrinter::MeshPrinter(CModelDocImpl& document, const ExportRequest& exportRequest,
                         const EditContext& editContext)
    : MacroIndexer(document.nodes, document.edges),
      doc(document),
      wholeModel(exportRequest.wholeModel),
      request(exportRequest),
      context(editContext) {
    // Opened in the body, not in the initialiser list: `opened` is declared before `file` and
    // `context`, and OpenFile uses both.
    opened = OpenFile(request.path);
}

MeshPrinter::~MeshPrinter() {
    // Covers every way out, including an exception during Export: without a Commit the existing
    // file at the path is not replaced.
    file.Discard();
}

bool MeshPrinter::OpenFile(const std::string& path) {
    CFileException error;
    if (file.Create(path, CFile::shareDenyWrite, &error)) {
        return true;
    }
    // A non-interactive run stays silent here; RunMeshTextExport raises an exception for it
    // instead.
    if (context.interactive != 0) ReportFileError(error);
    return false;
}

void MeshPrinter::CheckCount(int32_t count, const char* what) const {
    if (count > kMaxCount) {
        throw CArchiveException(CArchiveException::genericException, file.GetFilePath(),
                                std::string("too many ") + what + " for the mesh text format");
    }
}

void MeshPrinter::Prepare() {
    // Comes before Reset, because it can remove records and squeeze the pools, which would
    // invalidate tables sized earlier.
    doc.PrepareForSave();
    factor = LengthUnitFactor(doc.coordinates.lengthUnit);
    counts = {0, 0, -1, 0, 0, 0, -1, -1};
    counts[0] = 0;
    Reset();
}

void MeshPrinter::Export() {
    if (!opened) return;
    const ModelFileDetail::StatusScope status(ModelFile::kMessageWriting, file);
    Prepare();
    // The destructor also runs when a write or a count check throws, so the document does not keep
    // the temporary marks and numbers. FlagMark is cleared on all areas, edges and vertices,
    // whether this export set it or not.
    struct Cleanup {
        MeshPrinter& printer;
        ~Cleanup() {
            printer.RestoreMeshes();
            for (maArea& area : printer.doc.areas) area.flags &= ~FlagMark;
            for (maEdge& edge : printer.doc.edges) edge.flags &= ~FlagMark;
            for (maNode& vertex : printer.doc.nodes) vertex.flags &= ~FlagMark;
        }
    } cleanup{*this};

    // Holds the place of the final header. Both versions have the same length, 8 x 8 + 14 + 2 = 80
    // bytes, so the second one overwrites the first exactly and leaves the node lines untouched.
    file.WriteHeader(counts, factor);
    MarkRecords();
    NumberNodes();
    CheckCount(nodeCount, "mesh nodes");
    counts[0] = nodeCount;
    WriteNodes();
    WriteTriangles();
    WriteLabels();
    for (const maEdge& edge : doc.edges) {
        // The mesher's auxiliary edges are left out: their nodes and triangles are written, but
        // they give no segment lines.
        if (edge.HasFlag(FlagMark) && edge.HasFlag(FlagOwnNodes) && !edge.HasFlag(FlagMesh)) {
            WriteEdgeSegments(edge);
        }
    }
    for (const maNode& vertex : doc.nodes) {
        if (vertex.HasFlag(FlagMark) && vertex.HasFixedMeshEdge() && vertex.label != -1) {
            WriteVertexLabel(vertex);
        }
    }
    // Starts at 1 because the node count was checked before any node line was written. The check
    // has to precede the second header, where a nine-digit count would overwrite the start of the
    // node lines.
    for (std::size_t i = 1; i < counts.size(); ++i) CheckCount(counts[i], "records");
    // Pending lines must go out before the seek, otherwise they would land at the beginning of the
    // file.
    file.FlushText();
    file.SeekToBegin();
    file.WriteHeader(counts, factor);
    file.FlushText();
    file.Commit();
}

void MeshPrinter::MarkRecords() {
    if (!wholeModel) {
        MarkSelection();
        return;
    }
    for (maArea& area : doc.areas) area.flags |= FlagMark;
    for (maEdge& edge : doc.edges) edge.flags |= FlagMark;
    for (maNode& vertex : doc.nodes) vertex.flags |= FlagMark;
}

void MeshPrinter::MarkSelection() {
    // The passes below build on each other: areas are marked first because the auxiliary edges are
    // chosen by them, and vertices last because they follow from all marked edges.
    const uint16_t selected = CModelDocImpl::SelectionFlag(context);
    for (maArea& area : doc.areas) {
        // The selection is read from the owner, so each piece of a selected block is marked along
        // with it.
        if (area.contour != nullptr && area.Owner()->HasFlag(selected)) area.flags |= FlagMark;
    }
    ModelSelection::MarkSelectedEdges(doc, context, true);
    ModelSelection::ForEachSelected(doc, context, true);
    // The pieces that continue a marked user edge across mesher vertices.
    const int64_t limit = 2 * static_cast<int64_t>(doc.edges.GetCount()) + 2;
    for (maEdge& edge : doc.edges) {
        // A walk begins only at a piece whose start is not a mesher vertex. If A-B was split at m1
        // and m2, the marked piece A-m1 leads to m1-m2 and then to m2-B, and the walk ends at B.
        if (!edge.HasFlag(FlagMark) || edge.HasFlag(FlagMesh) || edge.Start() == nullptr ||
            edge.Start()->HasFlag(FlagMesh)) {
            continue;
        }
        for (maTip& end : edge.tips) {
            maTip* p = &end;
            int64_t steps = 0;
            while (p->node != nullptr && p->node->HasFlag(FlagMesh) && ++steps < limit) {
                maTip* const partner = p->Partner();
                maTip* piece = partner->next;
                // Circles the mesher vertex past auxiliary edges to the next piece of the user
                // edge. Arriving back at the partner means there is no continuation.
                while (piece != nullptr && piece != partner && piece->edge->HasFlag(FlagMesh)) {
                    piece = piece->next;
                }
                if (piece == nullptr || piece == partner || piece == &end) break;
                piece->edge->flags |= FlagMark;
                p = piece;
            }
        }
    }
    // The mesher's auxiliary edges inside the marked blocks.
    for (maEdge& edge : doc.edges) {
        if (!edge.HasFlag(FlagMesh)) continue;
        for (const maTip& tip : edge.tips) {
            // One marked side is enough, so an auxiliary edge is taken even when the area on its
            // other side is not marked.
            if (tip.area != nullptr && tip.area->HasFlag(FlagMark)) edge.flags |= FlagMark;
        }
    }
    for (maEdge& edge : doc.edges) {
        if (!edge.HasFlag(FlagMark)) continue;
        for (maTip& tip : edge.tips) {
            if (tip.node != nullptr) tip.node->flags |= FlagMark;
        }
    }
}

// The four groups must be visited in the same order and with the same tests as in WriteNodes. For
// example, 3 vertices take 0 to 2, 2 mesher vertices 3 and 4, an edge with 4 nodes 5 to 8, and the
// first area interior starts at 9.
void MeshPrinter::NumberNodes() {
    int32_t next = 0;
    for (const maNode& vertex : doc.nodes) {
        if (vertex.HasFlag(FlagMark) && vertex.HasFixedMeshEdge()) SetVertexNumber(&vertex, next++);
    }
    for (const maNode& vertex : doc.nodes) {
        if (vertex.HasFlag(FlagMark) && vertex.HasFlag(FlagMesh)) SetVertexNumber(&vertex, next++);
    }
    for (const maEdge& edge : doc.edges) {
        if (!edge.HasFlag(FlagMark) || !edge.HasFlag(FlagOwnNodes)) continue;
        SetFirstInnerNumber(&edge, next);
        next += static_cast<int32_t>(edge.meshNodes.size());
    }
    for (maArea& area : doc.areas) {
        if (!IsMeshedArea(area)) continue;
        for (miNode& node : area.cache->meshNodes) node.head = static_cast<uint32_t>(next++);
    }
    nodeCount = next;
    // A separate loop, because a contour refers to vertex and edge numbers that must all be in
    // place.
    for (maArea& area : doc.areas) {
        if (IsMeshedArea(area)) NumberBoundaryNodes(*area.cache, area.ContourTip(), *this);
    }
}

// Writes no numbers: the position of a line is the node number, so any change of order or filter
// here needs the same change in NumberNodes.
void MeshPrinter::WriteNodes() {
    const auto point = [this](float x, float y) {
        file.WriteFloat(x);
        file.WriteFloat(y);
        file.EndLine();
    };
    for (const maNode& vertex : doc.nodes) {
        if (vertex.HasFlag(FlagMark) && vertex.HasFixedMeshEdge()) point(vertex.x, vertex.y);
    }
    for (const maNode& vertex : doc.nodes) {
        if (vertex.HasFlag(FlagMark) && vertex.HasFlag(FlagMesh)) point(vertex.x, vertex.y);
    }
    for (const maEdge& edge : doc.edges) {
        if (!edge.HasFlag(FlagMark) || !edge.HasFlag(FlagOwnNodes)) continue;
        for (const MeshNodeEntry& entry : edge.meshNodes) point(entry.x, entry.y);
    }
    for (maArea& area : doc.areas) {
        if (!IsMeshedArea(area)) continue;
        for (const miNode& node : area.cache->meshNodes) point(node.x, node.y);
    }
}

void MeshPrinter::WriteTriangles() {
    for (maArea& area : doc.areas) {
        if (!IsMeshedArea(area)) continue;
        maAreaCache& mesh = *area.cache;
        for (miEdge& edge : mesh.meshEdges) {
            edge.tips[0].index &= ~kWritten;
            edge.tips[1].index &= ~kWritten;
        }
        // The loop above also cleared the marks that keep triangles from forming outside the
        // boundary, so they are set again.
        MarkBoundaryTips(mesh);
        const int32_t label = LabelOf(&area);
        for (miEdge& edge : mesh.meshEdges) {
            WriteTriangle(&edge.tips[0], label);
            WriteTriangle(&edge.tips[1], label);
        }
    }
}

// Steps from tip to tip around one face, going to the partner and then to `next`. Only the tip a
// triangle was written from gets marked, yet the triangle is not repeated: the walk from either of
// its other two tips meets the marked one and stops.
void MeshPrinter::WriteTriangle(miTip* tip, int32_t label) {
    if ((tip->index & kWritten) != 0) return;
    miTip* p = PartnerOf(tip)->next;
    if (p == nullptr || (p->index & kWritten) != 0) return;
    miTip* q = PartnerOf(p)->next;
    if (q == nullptr || (q->index & kWritten) != 0) return;
    // Only a closed three-sided face is a triangle.
    if (PartnerOf(q)->next != tip) return;
    const miNode* corners[3] = {tip->node, p->node, q->node};
    int32_t numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        // A corner without a valid output number drops the whole triangle, and no mark is set or
        // count raised for it.
        if (corners[i] == nullptr || corners[i]->head == kUnnumberedNode ||
            corners[i]->head >= static_cast<uint32_t>(nodeCount)) {
            return;
        }
        numbers[i] = static_cast<int32_t>(corners[i]->head);
    }
    file.WriteFour(numbers[0], numbers[1], numbers[2], label);
    tip->index |= kWritten;
    ++counts[1];
}

// All labels are written even for a selection, since the label numbers in the other lines are
// positions in this list.
void MeshPrinter::WriteLabels() {
    for (const maLabel& label : doc.labels) {
        // One line per label whatever its name holds: a carriage return or
        // line feed in a name (a model file may carry any bytes there) is
        // written as a blank.
        std::string name(label.name, strnlen(label.name, sizeof label.name));
        for (char& c : name) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        file.WriteLine(name);
        ++counts[3];
    }
}

// An edge with n own nodes gives n + 1 lines. With start 0, end 1, n = 2 and first = 5 they are
// 0-5, 5-6 and 6-1. Without own nodes a single line joins start and end. If a needed number is
// missing, the edge is skipped and not counted.
void MeshPrinter::WriteEdgeSegments(const maEdge& edge) {
    const int32_t start = VertexNumber(edge.Start());
    const int32_t end = VertexNumber(edge.End());
    const auto n = static_cast<int32_t>(edge.meshNodes.size());
    const int32_t first = FirstInnerNumber(&edge);
    if (start < 0 || end < 0 || (n > 0 && first < 0)) return;
    const int32_t left = LabelOf(edge.tips[0].area);
    const int32_t right = LabelOf(edge.tips[1].area);
    int32_t from = start;
    for (int32_t k = 0; k <= n; ++k) {
        const int32_t to = k < n ? first + k : end;
        file.WriteFive(from, to, edge.label, left, right);
        from = to;
    }
    counts[4] += n + 1;
}

void MeshPrinter::WriteVertexLabel(const maNode& vertex) {
    // The number is valid because Export picks these vertices by the same mark and fixed-edge test
    // that NumberNodes uses for its first group.
    file.WriteInt(VertexNumber(&vertex));
    file.WriteInt(vertex.label);
    file.EndLine();
    ++counts[5];
}

// Does not look at FlagMark, so it resets every meshed area with a cache, also when the export
// stopped partway. Only bit 1 of the tip index is cleared; bit 0 must survive, as PartnerOf
// depends on it.
void MeshPrinter::RestoreMeshes() {
    for (maArea& area : doc.areas) {
        if (!area.HasFlag(FlagMesh) || area.cache == nullptr) continue;
        maAreaCache& mesh = *area.cache;
        for (miEdge& edge : mesh.meshEdges) {
            edge.tips[0].index &= ~kWritten;
            edge.tips[1].index &= ~kWritten;
        }
        for (miNode& node : mesh.boundaryNodes) node.head = 0;
        for (miNode& node : mesh.meshNodes) node.head = 0;
    }
}

// ---------------------------------------------------------------------------
// The document's entry point

bool CModelDocImpl::RunMeshTextExport(const ExportRequest& request, const EditContext& context) {
    MeshPrinter printer(*this, request, context);
    if (!printer.IsOpen()) {
        // An interactive user has already been shown the file error by the constructor, so false
        // is enough. Otherwise the failure travels as an exception whose text has its first "%s"
        // replaced by the path.
        if (context.interactive == 0) {
            std::string text = DxfResourceText(DxfText::kWriteError);
            const std::size_t at = text.find("%s");
            if (at != std::string::npos) text.replace(at, 2, request.path);
            throw CComException(DxfText::kWriteError, text);
        }
        return false;
    }
    printer.Export();
    return true;
}

}  // namespace ModelSpace

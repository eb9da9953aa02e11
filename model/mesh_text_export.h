#pragma once
// Mesh text export: the triangular mesh of the model, or of the selected
// blocks, as a plain text file for other programs.
//
// Layout (every line ends with CR LF; integers "%8d", reals "%14.5g", no
// separators besides the field widths):
//   header: node count N, triangle count T, -1, label count L, segment
//     count S, labelled-vertex count V, -1, -1, then the length-unit factor
//     of the model in metres;
//   N node lines: x y (metres);
//   T triangle lines: three node numbers counterclockwise, block label;
//   L label lines: the label names in label pool order (label i is line i
//     of this block, from 0), a carriage return or line feed in a name
//     written as a blank;
//   S segment lines along the edges that carry their mesh nodes: start
//     node, end node, edge label, label of the block left of the edge,
//     label of the block right of it (-1 for none);
//   V vertex lines: node number, vertex label.
// Node numbers count from 0: vertices on edges that carry their own mesh
// nodes, mesher vertices, the edges' own mesh nodes (each edge's run in
// order from its start), then the interior nodes of each meshed area.
//
// The export prepares the document as saving does (unused labels go, pools
// are squeezed) so that label indexes are positions in the label block.
// Marks and numbers it writes into records are taken out again before it
// returns.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/model_file.h"
#include "model/model_pools.h"
#include "platform/file.h"
#include "platform/temporary_file.h"

namespace ModelOnlySpace {
struct maAreaCache;
struct maTip;
struct miTip;
}  // namespace ModelOnlySpace

namespace ModelSpace {

class CModelDocImpl;
struct EditContext;
struct ExportRequest;

// The output numbers of the vertices and of the edges' first own mesh
// node, by running index of their pools. Numbers not given are -1.
class MacroIndexer {
  public:
    MacroIndexer(CMaNodePool& nodes, CMaEdgeTipPool& edges);

    // Sizes both tables for the pools' running indexes and sets every
    // number to -1.
    void Reset();
    int32_t VertexNumber(const ModelOnlySpace::maNode* vertex) const;
    int32_t FirstInnerNumber(const ModelOnlySpace::maEdge* edge) const;
    void SetVertexNumber(const ModelOnlySpace::maNode* vertex, int32_t number);
    void SetFirstInnerNumber(const ModelOnlySpace::maEdge* edge, int32_t number);

    std::vector<int32_t> vertexNumbers;
    std::vector<int32_t> firstInnerNumbers;
    CMaNodePool* nodePool;
    CMaEdgeTipPool* edgePool;
};

// The head-word value of a boundary mesh node that no vertex or edge node
// stands for (its triangles are not written).
inline constexpr uint32_t kUnnumberedNode = 0xFFFFFFFFu;

// For the first B mesh edges of the area mesh (B its boundary nodes): the
// written-mark (bit value 2 of `index`) set on tip 1, cleared on tip 0, so
// that no triangle is formed outside the area. Then walks the contour from
// `start` and writes into the head word of each boundary node, in pool
// order, the number of what it stands for: the vertex the contour tip
// leaves, then the edge's own mesh nodes in the tip's direction. Boundary
// nodes beyond the contour's, or on an edge without own mesh nodes, keep
// kUnnumberedNode.
void NumberBoundaryNodes(ModelOnlySpace::maAreaCache& mesh, ModelOnlySpace::maTip* start,
                         const MacroIndexer& numbers);

// The output file: created in binary mode with text helpers, as a new file
// that replaces the one named only once complete. The field widths alone
// separate the numbers; the line end is CR LF.
class CMeshTextFile : public ReplacingFile {
  public:
    static constexpr const char* kLineEnd = "\r\n";

    void WriteInt(int32_t value);             // "%8d"
    void WriteFloat(float value);             // "%14.5g"
    void WriteDouble(double value);           // "%14.5lg"
    void WriteLine(const std::string& text);  // the text and the line end
    void EndLine();
    // The header line: eight integers and the factor.
    void WriteHeader(const std::array<int32_t, 8>& counts, double factor);
    void WriteFour(int32_t a, int32_t b, int32_t c, int32_t d);
    void WriteFive(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
    // Writes what the helpers collected.
    void FlushText();

  private:
    std::string pending;
};

class MeshPrinter : public ModelExporter, public MacroIndexer {
  public:
    // The largest count the eight-character fields hold.
    static constexpr int32_t kMaxCount = 99999999;

    // Opens the request's path (create, write, others denied writing);
    // when that fails the file error is reported and nothing is written.
    MeshPrinter(CModelDocImpl& document, const ExportRequest& request, const EditContext& context);
    ~MeshPrinter() override;

    // Writes the file (see the file comment). Nothing when it is not open.
    // Write errors raise the file exception; a count the format cannot
    // hold raises CArchiveException(genericException).
    void Export() override;

    bool IsOpen() const { return opened; }

    // The header record: N, T, -1, L, S, V, -1, -1 and the factor.
    std::array<int32_t, 8> counts{0, 0, -1, 0, 0, 0, -1, -1};
    double factor = 1.0;

  private:
    bool OpenFile(const std::string& path);
    void Prepare();
    void MarkRecords();
    void MarkSelection();
    void NumberNodes();
    void WriteNodes();
    void WriteTriangles();
    void WriteTriangle(ModelOnlySpace::miTip* tip, int32_t label);
    void WriteLabels();
    void WriteEdgeSegments(const ModelOnlySpace::maEdge& edge);
    void WriteVertexLabel(const ModelOnlySpace::maNode& vertex);
    // Gives the mesh back its plain state: written-marks off, head words 0.
    void RestoreMeshes();
    void CheckCount(int32_t count, const char* what) const;

    CModelDocImpl& doc;
    bool opened = false;
    CMeshTextFile file;
    bool wholeModel;
    const ExportRequest& request;
    const EditContext& context;
    int32_t nodeCount = 0;
};

}  // namespace ModelSpace

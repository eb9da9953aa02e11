#pragma once
// The copy operator: a set of vertices and edges taken out of a model as
// free-standing copies, which can be written to a stream and read back (the
// payload of the model clipboard format and of drag and drop between model
// windows) and inserted into a model once or several times under a
// geometric transform (model/transforms.h).
//
// Insertion goes through the editing kernel (FindOrAddNode, InsertEdge), so
// copies merge with existing geometry, split what they cross and are
// recorded into the caller's undoable operation. The copies themselves are
// never part of a model: they lack FlagLinked, so changing them records
// nothing.
//
// Collecting a set from a model (the order matters):
//   1. AddNode for every vertex to copy (CollectMarkedNodes: the vertices
//      with FlagMarkA), then AddEdge for every edge;
//   2. RestoreSourceRings, ClearNodeLinks, LinkEnds.
// While 1 runs, every source vertex's `ring` leads to its copy, so that
// AddEdge finds the copied ends; RestoreSourceRings gives the sources their
// rings back and must run before the model is used again.
//
// The stream (little-endian, packed):
//   header, 20 bytes: vertex count, edge count, highest attribute id
//     (32-bit each), length scale (double: 1 / the factor of the model's
//     length unit; written, skipped on reading);
//   per vertex, 56 bytes: attribute id; record head (flags 16-bit, undo
//     stamp 16-bit, spare 32-bit); x, y, spacing (floats); ring reference
//     (32-bit: 2 × edge index + tip, -1 for none); label record;
//   per edge, 116 bytes: attribute id; record head; radius, centre x, y
//     (floats); start-vertex index, end-vertex index (32-bit); the label
//     records of the left block, of the edge and of the right block.
//   A label record is 28 bytes: flags 16-bit, undo stamp 16-bit, spare
//   32-bit, name (17 bytes, zero-terminated), 3 bytes of padding.
// A stream read from the clipboard or a drop is outside input: Load checks
// every count, index, length and value before it changes anything, and
// refuses a damaged stream with the archive exception badIndex (5) or, when
// it is shorter than it announces, the file exception endOfFile (14).

#include <cstdint>

#include "base/mem_pool.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/transforms.h"

class CFile;

namespace ModelSpace {

class CopyOperator {
  public:
    // Flag bits of a copied edge's record.
    static constexpr uint16_t kEndCopied = 0x1000;    // tip 0's node is a copied vertex
    static constexpr uint16_t kStartCopied = 0x2000;  // tip 1's node is a copied vertex
    static constexpr uint16_t kLeftBlock = 0x4000;    // the block left of the edge is copied
    static constexpr uint16_t kRightBlock = 0x8000;   // the block right of the edge is copied

    // Sizes of the stream's parts.
    static constexpr uint32_t kHeaderBytes = 20;
    static constexpr uint32_t kNodeBytes = 56;
    static constexpr uint32_t kEdgeBytes = 116;
    static constexpr uint32_t kLabelBytes = 28;

    // A copied vertex. The record comes first: its flag word holds the
    // pool's free bit, which a live copy keeps clear.
    struct CopiedNode {
        // The vertex, with its attribute id in `entity`. While a set is
        // collected `ring` holds the source's true ring; afterwards it leads
        // to one tip of a copied edge at this vertex (or is null).
        ModelOnlySpace::maNode record;
        ModelOnlySpace::maLabel label;             // the name of the vertex's label ("" for none)
        int32_t index = 0;                         // running index in the set
        int32_t ringRef = -1;                      // 2 × edge index + tip of `ring`; -1 for none
        ModelOnlySpace::maNode* source = nullptr;  // the model vertex copied
        ModelOnlySpace::maNode* target = nullptr;  // its image in the current step
    };

    // A copied edge: tip 1's node is its start, tip 0's node its end; each
    // is a copied vertex when kStartCopied / kEndCopied is set, otherwise
    // the model vertex at that end (only in sets collected from a model).
    struct CopiedEdge {
        ModelOnlySpace::maEdge record;  // attribute id in `entity`, no mesh nodes
        ModelOnlySpace::maLabel leftLabel;
        ModelOnlySpace::maLabel edgeLabel;
        ModelOnlySpace::maLabel rightLabel;
        int16_t leftLabelIndex = -1;   // the labels' indexes in the target model
        int16_t rightLabelIndex = -1;  // (the edge's own is record.label)
        int32_t startIndex = -1;       // copied-vertex index of the start
        int32_t index = 0;             // running index in the set
        int32_t endIndex = -1;         // copied-vertex index of the end
        double sweep = 0.0;            // counterclockwise angle, radians; 0 straight
    };

    using NodePool = MemPoolC<CopiedNode>;
    using EdgePool = MemPoolC<CopiedEdge>;

    // An empty set, to collect a clipboard copy or to load a stream into.
    explicit CopyOperator(CModelDocImpl& doc);
    // A set to be inserted `copies` times under the transform; the merge
    // tolerance is the document's ε; the current step values are 0.
    CopyOperator(const TransformParameters& parameters, int32_t copies, CModelDocImpl& doc,
                 const EditContext& context);
    ~CopyOperator();
    CopyOperator(const CopyOperator&) = delete;
    CopyOperator& operator=(const CopyOperator&) = delete;

    // --- Collecting ---
    // Takes a vertex into the set (once; a second call answers the first
    // copy). The source's `ring` leads to the copy until
    // RestoreSourceRings (saved for undo first).
    CopiedNode* AddNode(ModelOnlySpace::maNode* vertex);
    // Takes an edge into the set as its whole user-level edge (across
    // mesher vertices): no mesh nodes, innerCount 0. An end vertex already
    // in the set becomes a copied end.
    CopiedEdge* AddEdge(ModelOnlySpace::maEdge* edge);
    // AddNode for every vertex with FlagMarkA and without FlagMesh.
    void CollectMarkedNodes();
    // Every source vertex gets its true `ring` back.
    void RestoreSourceRings();
    // Every copied vertex: `ring` null, ring reference -1.
    void ClearNodeLinks();
    // The copied ends of every copied edge take it as their ring (tip 1 for
    // the end vertex, tip 0 for the start) and the edge takes their indexes.
    void LinkEnds();

    // --- Stream ---
    void Save(CFile& file) const;
    // Replaces the set by the one the stream holds (see the file comment);
    // raises the highest attribute id to the stream's. On failure the set
    // is left as it was.
    void Load(CFile& file);
    // Reconnects the set to the document: vertex rings from their ring
    // references, edge ends from their indexes, sweeps from the centres,
    // label indexes from the names (labels the model lacks are created;
    // an empty name gives -1).
    void Resolve();
    // Only the edge ends from their indexes and the sweeps: enough to draw
    // a loaded set, and nothing in the document changes.
    void ConnectEnds();

    // --- Insertion ---
    // Inserts the n copies (steps 1..n): first every vertex and edge, then
    // once more to hand on labels, user spacings, selection, block labels
    // and attribute ids to the model records that now carry the copies.
    void InsertCopies();

    // --- Dragging (the caller sets the step) ---
    void SetStep(int32_t i) { step = transform.StepValues(i); }
    void SetStepValues(TransformStep values) { step = values; }
    TransformStep GetStepValues() const { return step; }
    // The vertex's point becomes its image under the current step (or is
    // taken back by it); saved for undo when it changes.
    void MoveNodeToStep(ModelOnlySpace::maNode* vertex);
    void MoveNodeBack(ModelOnlySpace::maNode* vertex);
    // An arc with both ends copied: its centre is transformed. An arc with
    // one copied end: centre and radius are placed anew for its sweep
    // between its present ends. Straight edges are left alone.
    void MoveEdgeToStep(CopiedEdge* edge);
    void MoveEdgeBack(CopiedEdge* edge);

    // --- Access ---
    NodePool& Nodes() { return nodes; }
    EdgePool& Edges() { return edges; }
    const NodePool& Nodes() const { return nodes; }
    const EdgePool& Edges() const { return edges; }
    int32_t HighestId() const { return highestId; }
    const CopyTransform& Transform() const { return transform; }
    // The copied vertex that `record` is the record of, or null.
    CopiedNode* CopyOf(const ModelOnlySpace::maNode* record) const;

  private:
    CopiedNode* NewNode();
    CopiedEdge* NewEdge();
    // The copy of a source vertex reached through its redirected ring.
    CopiedNode* RedirectedCopy(const ModelOnlySpace::maNode* vertex) const;
    // The model vertices at the ends of a copied edge in the current step.
    void EndTargets(const CopiedEdge& edge, ModelOnlySpace::maNode*& start,
                    ModelOnlySpace::maNode*& end) const;
    void InsertStep();
    void HandOnStep();
    void NodeProperties(ModelOnlySpace::maNode* target, const CopiedNode& copy);
    void EdgeProperties(ModelOnlySpace::maEdge* piece, const CopiedEdge& copy, double dx,
                        double dy);
    void SetBlockLabel(ModelOnlySpace::maArea* block, int16_t label);
    // Whether the model has no entity with the id (> 0) that `entity` could
    // take over.
    bool IdIsFree(int32_t id, const AttributableEntity& entity) const;
    // The first tip of the vertex's ring whose edge carries the edge mark.
    static ModelOnlySpace::maTip* FindMarkedTip(ModelOnlySpace::maNode* vertex);
    void MoveEdge(CopiedEdge* edge, bool back);

    CModelDocImpl& doc;
    int32_t highestId = 0;
    NodePool nodes{MemPool::kDefaultChunkSize};
    EdgePool edges{MemPool::kDefaultChunkSize};
    CopyTransform transform;
    double tolerance = 0.0;
    EditContext context;
    int32_t copies = 0;
    TransformStep step;
    bool ringsRedirected = false;
};

}  // namespace ModelSpace

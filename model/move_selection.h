#pragma once
// Moving the selection in place (CModelDocImpl::TransformSelection and its
// steps, declared in model/model_doc.h) and the checks that keep the model
// a planar map.
//
// What moves comes from the selection marks (model/selection.h): a vertex
// with FlagMarkA moves; an edge with FlagMarkB moves as a whole (its arc
// centre and mesh nodes with it); an arc of which only one end moves keeps
// its sweep between its new ends; a meshed block that moves as a whole
// takes its mesh along. The blocks that the move touches without carrying
// them wholly are then checked pair by pair: a moved vertex may not fall on
// another vertex or edge, moved edges may not cross others, a block may not
// turn inside out or take in a foreign vertex, and the edges at a vertex
// must keep their order around it. A refused move writes every changed
// value back from the log kept while moving, so the model is exactly as it
// was.

#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/mem_pool.h"
#include "model/model_records.h"

namespace ModelSpace {

// A failed check: the pair that failed ("node<->node", "node<->edge",
// "edge<->edge", "area<->node", "area<->area"). Thrown and caught inside
// the move worker only.
struct MoveRefusal {
    const char* text;
};

// The text of the last refused move, "" after a move that was done.
const std::string& LastMoveRefusal();

// The old values of every record a move changed, to write them back.
class MoveLog {
  public:
    void Node(ModelOnlySpace::maNode* vertex);
    void Edge(ModelOnlySpace::maEdge* edge);
    void MeshPoints(MemPoolT<ModelOnlySpace::miNode>& pool);
    // Writes the logged values back, newest first, and empties the log.
    void Restore();

  private:
    struct NodeEntry {
        ModelOnlySpace::maNode* vertex;
        float x;
        float y;
        float spacing;
    };
    struct EdgeEntry {
        ModelOnlySpace::maEdge* edge;
        float radius;
        float centreX;
        float centreY;
        ModelOnlySpace::MeshNodeList meshNodes;
    };
    struct MeshEntry {
        MemPoolT<ModelOnlySpace::miNode>* pool;
        std::vector<FloatPoint> points;
    };
    std::vector<NodeEntry> nodes;
    std::vector<EdgeEntry> edges;
    std::vector<MeshEntry> meshes;
};

}  // namespace ModelSpace

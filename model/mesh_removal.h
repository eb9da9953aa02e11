#pragma once
// Mesh removal before an edit: CModelDocImpl::RemoveMeshes and the
// RebuildAreas* collectors (declared in model/model_doc.h) give meshed
// blocks their plain topology back before an edit touches them.
//
// A meshed block carries, besides its triangles, what the mesher added to
// the planar map: auxiliary (FlagMesh) vertices that split its boundary
// edges, auxiliary edges that join its holes and lone vertices to the
// boundary and cut it into pieces (child records), FlagFixedNode on its
// boundary vertices and own mesh-node lists on its edges. Removal takes all
// of that away in passes over the pools and retraces the contours; what a
// neighbouring meshed block still uses stays.
//
// Each pass shows its elapsed time in the status bar (ModelHooks::
// showStatusMessage): the pass text followed by one "*" per elapsed second,
// starting again from one "*" every 20 seconds.

#include <string>

namespace ModelSpace {

// Resource ids of the status texts of the removal passes.
namespace MeshRemovalTextId {
constexpr int kMarkAreas = 32856;  // also the closing pass
constexpr int kEdges = 32857;
constexpr int kVertices = 32858;
constexpr int kDeleteEdges = 32859;
constexpr int kDeleteVertices = 32860;
constexpr int kClearAreas = 32861;
constexpr int kLoneVertices = 32862;
constexpr int kRetrace = 32863;
}  // namespace MeshRemovalTextId

// Codes of CModelDocImpl::RunAreaCommand.
namespace AreaCommand {
constexpr int kRemoveAllMeshes = 32818;
constexpr int kRemoveUnlabelledMeshes = 32819;
constexpr int kRemoveSelectedMeshes = 32820;
}  // namespace AreaCommand

// The text of an elapsed-time status line: a base text followed by
// characters of a cycling set, one more per step, starting again from the
// base text every `period` steps.
class ProgressText {
  public:
    // The base text is the resource text of `messageId` (or the model's own
    // English text for the removal passes).
    explicit ProgressText(int messageId, std::string cycle = "*", int period = 20);
    ProgressText(std::string baseText, std::string cycle, int period);

    // With k = count - start: when k is a multiple of the period the text
    // starts again from the base text; then it appends the character
    // cycle[(k / period) mod cycle length]. Answers the current text. The
    // second argument is not used.
    const std::string& Step(int count, int unused, int start);
    const std::string& Current() const { return current; }

  private:
    std::string base;
    std::string cycle;
    int period;
    std::string current;
};

// The English status text of a removal pass (also used when the program's
// resources give none).
std::string MeshRemovalText(int messageId);

// The status text after an operation that removed the mesh of `blocks`
// blocks (at least 1).
std::string MeshRemovedText(int blocks);

}  // namespace ModelSpace

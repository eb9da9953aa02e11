#pragma once
// The mesh building driver: builds and removes the area meshes of a model
// document, one undoable operation per command.
//
// A build computes the vertex spacings (SpacingCalc::Run), marks the blocks
// to mesh (FlagMark, only while the build runs), prepares every marked block
// (its holes and lone vertices bridged to its outer contour, then cut into
// simply connected pieces, mesh/area_cutting.h), then triangulates and
// smooths every piece (mesh/advancing_front.h, mesh/smoothing.h), block by
// block in pool order. Everything it changes goes through the record
// operations and is recorded into the caller's open operation.
//
// Size: before any node is made the build compares the estimated node count
// with the computer's limit and refuses a mesh above it
// (kMeshTooLargeMessage, see "The size of a mesh" below); while it meshes,
// the node counter is held to the same limit, and memory that runs out all
// the same (an allocation fails) ends the build as a failure with the same
// message (MeshOutOfMemoryText), the counter taken from the records again.
// A build that does not finish gives back what it took (ReturnFreedMemory).
// A command that finds no block to mesh tells an interactive caller why on
// the status bar, and a build that meshed only the selected or only the
// labelled blocks names there the blocks it left without mesh and why. A
// block the build was to mesh that has no mesh at its end (the mesher made
// none, and said nothing) fails the build (kBlockNotMeshedMessage), naming
// the block.
//
// Failure and cancelling: when the front fails on a piece (message 32847),
// when cutting leaves a piece whose boundary passes a vertex or an edge
// twice (message kSelfTouchingPieceMessage, 32848, see
// AreaCutter::CutAreas), when a block's records cannot be meshed at all
// (kEdgeNodeLimitMessage 32850: an edge would need more mesh nodes than a
// model file stores; kBrokenContourMessage 32851: a contour does not close),
// or when the cancel request is seen (between pieces, inside the cutter and
// along long contours), the build stops, and the meshes of every
// block marked for that build are removed again, those finished before the
// failure included; meshes that existed before the build stay, and the
// document's node counter stays the number of mesh nodes of the model. A
// failure (not a cancel) first zooms the active view to the failed block.
// The caller then learns of it:
// - an interactive context (EditContext::interactive set) sees the message
//   in a message box (ModelHooks::messageBox); a cancel shows nothing (the
//   user asked for it), and the build answers false;
// - any other context (automation) gets a CComException after the
//   clean-up: the failure's message id, or kMeshCancelled (0, text
//   kMeshCancelledText) for a cancel, so an automation client never takes
//   a cancelled build for a finished one.
//
// The cancel request stands for the Escape key of an interactive program:
// RequestMeshCancel sets it (from any thread), and a build takes it when it
// polls (a poll consumes it, as a key press is seen once). A program may
// install its own poll instead (SetMeshCancelPoll); the request flag is
// still honoured. A build discards a request made before it started.
//
// The model library cannot call the mesher; InstallMesher gives it the
// hooks through which undo and redo regenerate the mesh of a restored
// meshed area and the refinement pass re-meshes. The program calls it once
// at start-up, before any model document is opened.

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/area_cutting.h"
#include "mesh/node_limit.h"

namespace ModelOnlySpace {
struct maArea;
}

namespace ModelSpace {
class CModelDocImpl;
struct EditContext;
}  // namespace ModelSpace

namespace MeshSpace {

// Command ids of the mesh commands.
namespace MeshCommandId {
constexpr int32_t kBuildAll = 32812;               // remove all meshes, mesh every block
constexpr int32_t kBuildAllLabelled = 32813;       // remove all meshes, mesh labelled blocks
constexpr int32_t kBuildUnmeshed = 32814;          // mesh every block without a mesh
constexpr int32_t kBuildUnmeshedLabelled = 32815;  // mesh labelled blocks without a mesh
constexpr int32_t kRebuildSelected = 32816;        // re-mesh the selected blocks
constexpr int32_t kRemoveMesh = 32817;             // remove meshes (mode chosen by the state)
constexpr int32_t kRemoveAll = 32818;              // remove every mesh
constexpr int32_t kRemoveUnlabelled = 32819;       // remove the meshes of unlabelled blocks
constexpr int32_t kRemoveSelected = 32820;         // remove the meshes of selected blocks
}  // namespace MeshCommandId

// Message of a piece on which the advancing front failed.
inline constexpr int32_t kFrontFailedMessage = 32847;
// Built-in English texts of the driver's messages (used when the program's
// resources give none).
inline constexpr const char* kFrontFailedText =
    "The mesh generator could not mesh an area. Check the area's geometry and spacings.";
inline constexpr const char* kMeshCancelledText =
    "Mesh generation was cancelled; no mesh of this build was kept.";
inline constexpr const char* kSelfTouchingPieceText =
    "The mesh generator could not mesh an area: its boundary still passes a vertex or an edge "
    "twice after cutting (a slit, a dangling edge or a hole touching the contour). Check the "
    "area's geometry and spacings.";

inline constexpr const char* kEdgeNodeLimitText =
    "The mesh generator could not mesh an area: an edge of its boundary would get more than "
    "65534 mesh nodes (a mesh spacing far below the edge's length, or a damaged edge). Check the "
    "area's geometry and spacings.";
inline constexpr const char* kBrokenContourText =
    "The mesh generator could not mesh an area: a contour of its boundary does not close (the "
    "model's records are damaged).";

// Message of a build that finished without a failure but left a block it
// was to mesh without a mesh; its text names the blocks (built here).
inline constexpr int32_t kBlockNotMeshedMessage = 32853;
inline constexpr const char* kBlockNotMeshedText =
    "The mesh was not built: the mesher made no mesh for a block it was to mesh. Check the "
    "block's geometry and spacings.";

// Message of a build refused before meshing, or stopped while meshing,
// because its mesh would outgrow what this computer can hold (see
// MeshNodeLimit). Its texts carry figures, so they are built here
// (MeshRefusedText, MeshStoppedText), never taken from the resources.
inline constexpr int32_t kMeshTooLargeMessage = 32852;

// The text of a driver message: the resource text, else the built-in one
// (for kMeshTooLargeMessage, MeshStoppedText of the current limit).
std::string MeshDriverText(int32_t messageId);

// --- The size of a mesh ---
//
// A spacing far below a model's size asks for more nodes than memory holds
// (a 20 m ring at 1 mm is about 10^9 nodes), and the mesher would run until
// the machine gives out. So a build estimates its node count before it
// makes any node (EstimateNodeCount of the marked blocks, the same estimate
// the area cutter sizes itself by) and refuses a mesh above the limit; and
// while it meshes, the node counter is held to the limit too, so that an
// estimate that falls short still cannot run away.

// The limit itself, what it derives from and how it is held during a build:
// mesh/node_limit.h.

// The refusal before meshing: names the finest vertex spacing of the blocks
// to mesh (in the document's length unit), the estimated node count and the
// limit with what it derives from.
std::string MeshRefusedText(double estimate, double finestSpacing, int32_t lengthUnit,
                            const MeshNodeLimit& limit);
// The failure while meshing: the node counter reached the limit.
std::string MeshStoppedText(const MeshNodeLimit& limit);
// The failure while meshing: memory ran out (an allocation failed) when the
// model held `reached` nodes, below the limit.
std::string MeshOutOfMemoryText(int64_t reached, const MeshNodeLimit& limit);

// --- The cancel request ---

// Asks the running (or next) build to stop. Safe from any thread.
void RequestMeshCancel();
// Installs a poll consulted besides the request flag (empty: the flag only).
void SetMeshCancelPoll(CancelPoll poll);
// True when the installed poll answers true or a request is pending; a
// pending request is consumed.
bool PollMeshCancel();

// True while a build (BuildMesh, not the re-mesh after a refinement, which
// runs inside a solve) for an interactive caller runs on this thread, after
// it discarded the requests made before it. The program's cancel poll
// delivers the window system's events (where the user's Escape waits) only
// then.
bool InteractiveBuildRunning();

// Sets the mesher's ModelHooks: meshAreaFromBoundary (AreaMesh::Generate),
// smoothAreaMesh (AreaMesh::Smooth) and rebuildRefinedMeshes
// (MeshDriver::RemeshAfterRefinement). Idempotent.
void InstallMesher();

// One build or removal for a document and a caller context. The steps are
// public for the tests.
class MeshDriver {
  public:
    MeshDriver(ModelSpace::CModelDocImpl& doc, const ModelSpace::EditContext& context);

    // Meshes the blocks without mesh (only the labelled ones with
    // `labelledOnly`; only the selected ones when the context's selection
    // holds a block). True when every marked block was meshed. Failures as
    // the file comment says.
    bool BuildMesh(bool labelledOnly);

    // Removes meshes: kRemoveAll every meshed block, kRemoveUnlabelled
    // those without label, kRemoveSelected those selected in the context's
    // selection (nothing when none is). Only top-level records with a
    // contour count. Views get hint 5 with each block; work marks are
    // cleared.
    void RemoveMeshes(int32_t mode);

    // Re-meshes every meshed block after a refinement pass changed spacings
    // (holes stay bridged); failures of single blocks do not stop the
    // others and are not thrown; a block that fails loses its mesh.
    void RemeshAfterRefinement();

    // --- Steps ---
    // Bridges the holes (unless `keepHoles`), empties the caches of the
    // block and its existing pieces into `pieces` (subtracting their inner
    // nodes from the counter), cuts the pieces and relinks them under the
    // block. False after a failure or cancel (reported first).
    bool PrepareArea(ModelOnlySpace::maArea* area, bool keepHoles,
                     std::vector<ModelOnlySpace::maArea*>& pieces);
    // Triangulates and smooths every piece of the list. False after a
    // failure or cancel (reported first).
    bool MeshArea(ModelOnlySpace::maArea* area, const std::vector<ModelOnlySpace::maArea*>& pieces);
    // Shows (interactive) or throws (otherwise) the failure `code`; code 0
    // is a cancel (see the file comment). `text` replaces the message's own
    // text when given.
    void ReportMeshFailure(int32_t code, const std::string& text = {});
    // Before any node is made: the node counts of the marked blocks'
    // edges (kEdgeNodeLimitMessage), then the estimated node count of the
    // model once they are meshed against CurrentMeshNodeLimit
    // (kMeshTooLargeMessage, with MeshRefusedText in `text`). Answers the
    // refusal's message id, or -1 when the build may start.
    // `replacedNodes`: inner nodes the counter still holds of meshes the
    // build replaces (a re-mesh after a refinement).
    int32_t BuildSizeRefusal(std::string& text, int64_t replacedNodes = 0);
    // Clears the build marks; after a failure removes the meshes of the
    // marked blocks first.
    void FinishBuild(bool success);

    // Status texts after pieces are shown every ProgressInterval(n) pieces.
    static int32_t ProgressInterval(int32_t pieceCount);

  private:
    // Shows `text` on the status bar now and again once the caller's
    // operation has ended (whose end clears the bar).
    void ShowStatusAfterBuild(const std::string& text);
    // Why a build command found no block to mesh, in words for the status
    // bar.
    std::string NothingToMeshText(bool labelledOnly) const;
    // The blocks a build command left without mesh because it meshed only
    // the selected or only the labelled blocks, each named (label, place)
    // with its reason; empty when there is none.
    std::string LeftWithoutMeshText(bool labelledOnly, bool selectedOnly) const;
    // The blocks of `marked` (after a build without failure) that have no
    // mesh, or a piece without one, named; empty when every one is meshed.
    std::string MarkedBlocksWithoutMeshText(
        const std::vector<ModelOnlySpace::maArea*>& marked) const;

    ModelSpace::CModelDocImpl& document;
    const ModelSpace::EditContext& context;
    bool showProgress;
};

// What the model editor does with a build command: records a
// BuildMeshOperation for the context, runs CModelDocImpl::MeshCommand and
// ends the operation, also when the command throws (the exception then
// passes on). Answers MeshCommand's result.
bool RunMeshCommand(ModelSpace::CModelDocImpl& doc, int32_t code,
                    const ModelSpace::EditContext& context);

}  // namespace MeshSpace

#include "mesh/mesh_driver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "base/geometry.h"
#include "base/length_units.h"
#include "base/model_coordinates.h"
#include "mesh/advancing_front.h"
#include "model/model_doc.h"
#include "model/model_pools.h"
#include "model/model_records.h"
#include "model/model_state.h"
#include "model/record_walk.h"
#include "model/spacing_calc.h"
#include "model/undo.h"
#include "platform/com/com_error.h"
#include "platform/exceptions.h"

namespace MeshSpace {

using ModelOnlySpace::maArea;
using ModelSpace::CModelDocImpl;
using ModelSpace::EditContext;
using ModelSpace::GetModelHooks;

namespace {

std::atomic<bool>& CancelRequest() {
    static std::atomic<bool> request{false};
    return request;
}

CancelPoll& InstalledPoll() {
    static CancelPoll poll;
    return poll;
}

// A top-level record with a contour: a block the driver may mesh.
bool IsBlock(const maArea& a) { return a.parent == nullptr && a.ContourTip() != nullptr; }

// The block's existing pieces: its children that carry a contour of their
// own (bridged holes and lone vertices have none left).
std::vector<maArea*> ExistingPieces(maArea* area) {
    std::vector<maArea*> pieces;
    for (maArea* p = area->next; p != nullptr && p->parent == area; p = p->next) {
        if (p->ContourTip() != nullptr) pieces.push_back(p);
    }
    return pieces;
}

void EmptyCache(CModelDocImpl& doc, maArea* piece) {
    ModelOnlySpace::maAreaCache* cache = piece->cache;
    if (cache == nullptr) return;
    doc.meshNodeCount -= cache->meshNodes.GetCount();
    cache->boundaryNodes.Reset(false);
    cache->meshNodes.Reset(false);
    cache->meshEdges.Reset(false);
}

void ClearAllMarks(CModelDocImpl& doc) {
    doc.ClearNodeMarks();
    doc.ClearEdgeMarks();
    doc.ClearAreaMarks();
}

// After a build that did not finish: the caches of its pieces went back
// to the store with their chunks, which only a build of the same pieces
// would use again, and the allocator keeps what was freed. Both go back
// to the system, so that a cancelled build leaves the program as large as
// it was.
void GiveBackBuildMemory() {
    ModelSpace::AreaCacheStore::ReleaseSpare();
    ReturnFreedMemory();
}

// The same for a build whose records (pieces, cut vertices and edges) are
// all gone again: the undo entry held a copy of every slot they took,
// some 70,000 for a build cancelled at 600,000 nodes, and each cancel of
// the same build added as many again. The slots go back to the pools as
// they were and the copies leave the entry, so the next build takes the
// same slots and the history holds nothing of a build that left nothing.
void GiveBackBuildMemory(ModelSpace::TransientRecords& made) {
    made.Forget();
    GiveBackBuildMemory();
}

thread_local int t_interactiveBuilds = 0;

// Marks an interactive build for InteractiveBuildRunning while it lives.
class InteractiveBuildScope {
  public:
    explicit InteractiveBuildScope(const EditContext& context) : counted(context.interactive != 0) {
        if (counted) ++t_interactiveBuilds;
    }
    ~InteractiveBuildScope() {
        if (counted) --t_interactiveBuilds;
    }
    InteractiveBuildScope(const InteractiveBuildScope&) = delete;
    InteractiveBuildScope& operator=(const InteractiveBuildScope&) = delete;

  private:
    bool counted;
};

// A whole number with thousands separators: 1,633,628,025.
std::string Grouped(double value) {
    const double rounded = std::floor(std::max(0.0, value) + 0.5);
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", rounded);
    std::string text = digits;
    for (int at = static_cast<int>(text.size()) - 3; at > 0; at -= 3)
        text.insert(static_cast<std::size_t>(at), ",");
    return text;
}

// The short name of a length unit, by the document's unit index.
const char* UnitSymbol(int32_t unit) {
    static constexpr const char* kSymbols[8] = {"m", "mm", "cm", "km", "in", "ft", "mi", "\u00b5m"};
    return (unit >= 0 && unit < 8) ? kSymbols[unit] : "m";
}

// A block as the user finds it: its label (or none) and the middle of its
// contour in the model's length unit, "the block "Copper" at (0, 2.5) mm".
std::string BlockName(const CModelDocImpl& doc, const maArea& block) {
    std::string name;
    if (const ModelOnlySpace::maLabel* label = doc.LabelAt(block.label)) {
        name = "the block \"" + std::string(label->name, strnlen(label->name, sizeof label->name)) +
               "\"";
    } else {
        name = "a block without label";
    }
    FloatRect box;
    bool any = false;
    for (const ModelOnlySpace::maTip* t : ContourTips(block)) {
        const ModelOnlySpace::maNode* v = t->From();
        if (v == nullptr) continue;
        if (!any) {
            box = FloatRect{v->x, v->y, v->x, v->y};
            any = true;
        }
        box.x0 = std::min(box.x0, v->x);
        box.y0 = std::min(box.y0, v->y);
        box.x1 = std::max(box.x1, v->x);
        box.y1 = std::max(box.y1, v->y);
    }
    if (!any) return name;
    const FloatPoint middle = ModelSpace::ModelCoordinates::ToDisplay(
        FloatPoint{(box.x0 + box.x1) / 2.0f, (box.y0 + box.y1) / 2.0f}, doc.coordinates);
    char at[96];
    std::snprintf(at, sizeof at, " at (%.4g, %.4g) %s", static_cast<double>(middle.x),
                  static_cast<double>(middle.y),
                  doc.coordinates.polar ? "(polar)" : UnitSymbol(doc.coordinates.lengthUnit));
    return name + at;
}

// A list of blocks with their reasons, at most kNamedBlocks named.
constexpr std::size_t kNamedBlocks = 2;
std::string NamedBlocks(const CModelDocImpl& doc,
                        const std::vector<std::pair<const maArea*, const char*>>& blocks) {
    std::string text;
    for (std::size_t i = 0; i < blocks.size() && i < kNamedBlocks; ++i) {
        if (i > 0) text += "; ";
        text += BlockName(doc, *blocks[i].first) + " (" + blocks[i].second + ")";
    }
    if (blocks.size() > kNamedBlocks)
        text += "; " + std::to_string(blocks.size() - kNamedBlocks) + " more";
    return text;
}

std::string Gigabytes(uint64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

// Where the limit comes from: "half of its 23.4 GB of memory at 400 bytes a
// node, and never more than 50,000,000", or the process's own cap.
std::string LimitReason(const MeshNodeLimit& limit) {
    const std::string perNode = " at " + std::to_string(kMeshBytesPerNode) + " bytes a node";
    const std::string never =
        ", and never more than " + Grouped(static_cast<double>(limit.ceiling));
    const std::string held =
        limit.nodesHeld > 0
            ? " besides the " + Grouped(static_cast<double>(limit.nodesHeld)) + " nodes it holds"
            : std::string();
    switch (limit.bound) {
        case MeshLimitBound::AddressSpace:
            return "the " + Gigabytes(limit.freeBytes) + " left of the " +
                   Gigabytes(limit.capBytes) +
                   " of address space this program may use (its limit)" + perNode + held + never;
        case MeshLimitBound::ControlGroup:
            return "the " + Gigabytes(limit.freeBytes) + " left of the " +
                   Gigabytes(limit.capBytes) +
                   " of memory its control group may use (the container's cap)" + perNode + held +
                   never;
        case MeshLimitBound::Override:
            return "a limit set for this run" + never;
        case MeshLimitBound::Ceiling:
        case MeshLimitBound::Physical:
            break;
    }
    return "half of its " + Gigabytes(limit.memoryBytes) + " of memory" + perNode + never;
}

}  // namespace

std::string MeshRefusedText(double estimate, double finestSpacing, int32_t lengthUnit,
                            const MeshNodeLimit& limit) {
    char spacing[64];
    std::snprintf(spacing, sizeof spacing, "%g %s", finestSpacing / LengthUnitFactor(lengthUnit),
                  UnitSymbol(lengthUnit));
    return "The mesh was not built: with a mesh spacing of " + std::string(spacing) +
           " (the finest at the vertices of the blocks to mesh) the model would get about " +
           Grouped(estimate) + " mesh nodes, more than this computer can hold (at most " +
           Grouped(static_cast<double>(limit.nodes)) + " nodes: " + LimitReason(limit) +
           "). Give the vertices a larger spacing, or mesh fewer blocks at a time.";
}

std::string MeshStoppedText(const MeshNodeLimit& limit) {
    return "The mesh was stopped when it reached " + Grouped(static_cast<double>(limit.nodes)) +
           " nodes, the most this computer can hold (" + LimitReason(limit) +
           "); no mesh of this build was kept. Give the vertices a larger spacing.";
}

std::string MeshOutOfMemoryText(int64_t reached, const MeshNodeLimit& limit) {
    return "The mesh was stopped when this computer's memory ran out at " +
           Grouped(static_cast<double>(reached)) + " nodes, short of the " +
           Grouped(static_cast<double>(limit.nodes)) + " nodes it was to hold at most (" +
           LimitReason(limit) +
           "); no mesh of this build was kept. Give the vertices a larger spacing, or mesh "
           "fewer blocks at a time.";
}

std::string MeshDriverText(int32_t messageId) {
    // The mesher's own messages have built-in texts only: the resource
    // table gives their numbers to other windows' strings (32850 to 32852
    // are the copy dialog's captions), and the size message carries this
    // computer's figures.
    if (messageId == kMeshTooLargeMessage) return MeshStoppedText(CurrentMeshNodeLimit());
    if (messageId == kSelfTouchingPieceMessage) return kSelfTouchingPieceText;
    if (messageId == kEdgeNodeLimitMessage) return kEdgeNodeLimitText;
    if (messageId == kBrokenContourMessage) return kBrokenContourText;
    if (messageId == kBlockNotMeshedMessage) return kBlockNotMeshedText;
    std::string text = ModelSpace::ModelResourceText(messageId);
    if (!text.empty()) return text;
    if (messageId == kFrontFailedMessage) return kFrontFailedText;
    if (messageId == kMeshCancelled) return kMeshCancelledText;
    return {};
}

bool InteractiveBuildRunning() { return t_interactiveBuilds > 0; }

void RequestMeshCancel() { CancelRequest().store(true); }

void SetMeshCancelPoll(CancelPoll poll) { InstalledPoll() = std::move(poll); }

bool PollMeshCancel() {
    const bool requested = CancelRequest().exchange(false);
    const CancelPoll& poll = InstalledPoll();
    const bool polled = poll ? poll() : false;
    return requested || polled;
}

void InstallMesher() {
    ModelSpace::ModelHooks& hooks = GetModelHooks();
    hooks.meshAreaFromBoundary = [](maArea* area, int startCount) {
        if (area != nullptr) AreaMesh::Generate(*area, startCount);
    };
    hooks.smoothAreaMesh = [](maArea* area) {
        if (area != nullptr) AreaMesh::Smooth(*area);
    };
    hooks.rebuildRefinedMeshes = [](CModelDocImpl& doc) {
        const EditContext context = doc.GetEditContext();
        MeshDriver(doc, context).RemeshAfterRefinement();
    };
}

// ---------------------------------------------------------------------------
// MeshDriver

MeshDriver::MeshDriver(CModelDocImpl& doc, const EditContext& callerContext)
    : document(doc), context(callerContext), showProgress(callerContext.owner != nullptr) {}

int32_t MeshDriver::ProgressInterval(int32_t pieceCount) {
    return pieceCount >= 50 ? pieceCount / 50 : pieceCount;
}

bool MeshDriver::BuildMesh(bool labelledOnly) {
    CModelDocImpl& doc = document;
    const bool selectedOnly = doc.AnySelected(context, 1);
    const uint16_t selected = CModelDocImpl::SelectionFlag(context);
    // A request made before the build started is not for this build.
    PollMeshCancel();
    const InteractiveBuildScope interactive(context);
    // The limit is taken once, before the build's own memory counts.
    const MeshBuildLimitScope limitScope(doc.meshNodeCount);
    // The slots the build takes for its pieces and cuts, should it not
    // finish: given back with their undo copies (see GiveBackBuildMemory).
    ModelSpace::TransientRecords madeByBuild(doc);
    SpacingCalc::Run(doc, context);

    std::vector<maArea*> marked;
    for (maArea& a : doc.areas) {
        const bool mark = !a.HasFlag(ModelOnlySpace::FlagMesh) && IsBlock(a) &&
                          !(selectedOnly && !a.HasFlag(selected)) &&
                          !(labelledOnly && a.label == -1);
        if (mark) {
            a.flags |= ModelOnlySpace::FlagMark;
            marked.push_back(&a);
        } else {
            a.flags &= static_cast<uint16_t>(~ModelOnlySpace::FlagMark);
        }
    }

    if (marked.empty()) {
        // A command that meshes nothing says why, or the user is left
        // wondering whether it ran at all.
        if (context.interactive != 0) ShowStatusAfterBuild(NothingToMeshText(labelledOnly));
    } else {
        std::string text;
        if (const int32_t refusal = BuildSizeRefusal(text); refusal != -1) {
            // Nothing was made yet: only the marks go.
            FinishBuild(true);
            ReportMeshFailure(refusal, text);
            return false;
        }
    }

    bool proceed = true;
    bool outOfMemory = false;
    std::optional<CComException> failure;
    try {
        std::vector<std::vector<maArea*>> pieceLists;
        pieceLists.reserve(marked.size());
        for (maArea* a : marked) {
            if (!proceed) break;
            pieceLists.emplace_back();
            if (!a->HasFlag(ModelOnlySpace::FlagMark) || !IsBlock(*a)) continue;
            try {
                proceed = PrepareArea(a, false, pieceLists.back());
            } catch (const CComException& e) {
                failure = e;
                proceed = false;
            }
        }
        for (std::size_t i = 0; proceed && i < marked.size(); ++i) {
            maArea* a = marked[i];
            if (!a->HasFlag(ModelOnlySpace::FlagMark) || !IsBlock(*a)) continue;
            try {
                proceed = MeshArea(a, pieceLists[i]);
            } catch (const CComException& e) {
                failure = e;
                proceed = false;
            }
        }
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const CMemoryException&) {
        outOfMemory = true;
    } catch (...) {
        // Anything else still leaves no half-built mesh behind.
        FinishBuild(false);
        GiveBackBuildMemory(madeByBuild);
        throw;
    }
    if (outOfMemory) {
        // The work arrays of the step that failed are gone with the stack;
        // the clean-up gives back the rest, and the user hears why in the
        // words of a refusal.
        const int64_t reached = doc.meshNodeCount;
        FinishBuild(false);
        // The step that failed may have made nodes it never counted (a
        // piece's front counts them at its end): the counter is taken
        // from the records again.
        doc.meshNodeCount = doc.CountMeshNodes(false, context);
        GiveBackBuildMemory(madeByBuild);
        ReportMeshFailure(kMeshTooLargeMessage,
                          MeshOutOfMemoryText(reached, CurrentMeshNodeLimit()));
        return false;
    }
    // A block the build was to mesh and did not, with no failure said, is
    // a failure all the same: the solve would be the first to tell.
    std::string notMeshed;
    if (proceed && !failure) {
        notMeshed = MarkedBlocksWithoutMeshText(marked);
        if (!notMeshed.empty()) proceed = false;
    }
    FinishBuild(proceed);
    // What a build that did not finish took (its pieces' pools and the
    // records of its cuts) is free again: give it back to the system.
    if (!proceed) GiveBackBuildMemory(madeByBuild);
    if (failure) throw *failure;
    if (!notMeshed.empty()) {
        ReportMeshFailure(kBlockNotMeshedMessage, notMeshed);
        return false;
    }
    if (proceed && !marked.empty() && context.interactive != 0) {
        // The blocks the command left out are named, or the user takes the
        // model for meshed until the solve says otherwise.
        const std::string left = LeftWithoutMeshText(labelledOnly, selectedOnly);
        if (!left.empty()) {
            ShowStatusAfterBuild("Mesh built: " + Grouped(doc.meshNodeCount) + " nodes. " + left);
        }
    }
    return proceed;
}

std::string MeshDriver::MarkedBlocksWithoutMeshText(const std::vector<maArea*>& marked) const {
    std::vector<std::pair<const maArea*, const char*>> blocks;
    for (maArea* a : marked) {
        if (!IsBlock(*a)) continue;
        bool meshed = a->HasFlag(ModelOnlySpace::FlagMesh);
        for (const maArea* piece : ExistingPieces(a)) {
            meshed = meshed && piece->HasFlag(ModelOnlySpace::FlagMesh);
        }
        if (!meshed) blocks.emplace_back(a, "the mesher made no mesh for it");
    }
    if (blocks.empty()) return {};
    return "The mesh was not built: " + NamedBlocks(document, blocks) +
           ". No mesh of this build was kept; check the block's geometry and spacings.";
}

std::string MeshDriver::LeftWithoutMeshText(bool labelledOnly, bool selectedOnly) const {
    const uint16_t selected = CModelDocImpl::SelectionFlag(context);
    std::vector<std::pair<const maArea*, const char*>> blocks;
    for (const maArea& a : document.areas) {
        if (!IsBlock(a) || a.HasFlag(ModelOnlySpace::FlagMesh)) continue;
        if (selectedOnly && !a.HasFlag(selected)) {
            blocks.emplace_back(&a, "not selected");
        } else if (labelledOnly && a.label == -1) {
            blocks.emplace_back(&a, "no label");
        }
    }
    if (blocks.empty()) return {};
    const std::string count =
        blocks.size() == 1 ? std::string() : " (" + std::to_string(blocks.size()) + " blocks)";
    return "Left without mesh" + count + ": " + NamedBlocks(document, blocks) + ".";
}

int32_t MeshDriver::BuildSizeRefusal(std::string& text, int64_t replacedNodes) {
    CModelDocImpl& doc = document;
    int32_t code = -1;
    try {
        double finest = 0.0;
        const auto note = [&finest](const ModelOnlySpace::maNode* v) {
            if (v != nullptr && v->spacing > 0.0f && (finest == 0.0 || v->spacing < finest))
                finest = v->spacing;
        };
        for (maArea& a : doc.areas) {
            if (!a.HasFlag(ModelOnlySpace::FlagMark) || !IsBlock(a)) continue;
            // The block's own contour, its holes and its lone vertices.
            ModelOnlySpace::FindAlongLinks(
                &a, [](maArea* r) { return r->next; },
                [&](maArea* r) {
                    if (r->HasFlag(ModelOnlySpace::FlagLoneNode)) {
                        note(r->LoneVertex());
                    } else if (r->ContourTip() != nullptr) {
                        for (const ModelOnlySpace::maTip* t : ContourTips(*r)) {
                            // An edge beyond what a file stores has its own,
                            // plainer message.
                            CheckEdgeNodeCount(*t->edge);
                            note(t->From());
                        }
                    }
                    return false;
                });
        }
        const double estimate = EstimateNodeCount(doc) - static_cast<double>(replacedNodes);
        const MeshNodeLimit limit = CurrentMeshNodeLimit();
        if (!(estimate <= static_cast<double>(limit.nodes))) {
            code = kMeshTooLargeMessage;
            text = MeshRefusedText(estimate, finest, *doc.GetLengthUnit(), limit);
        }
    } catch (int thrown) {
        code = thrown;
    }
    return code;
}

bool MeshDriver::PrepareArea(maArea* area, bool keepHoles, std::vector<maArea*>& pieces) {
    CModelDocImpl& doc = document;
    doc.SetModifiedFlag(true);
    const CancelPoll poll = [] { return PollMeshCancel(); };
    int32_t code = -1;
    try {
        if (!keepHoles) AreaCutter::BridgeHoles(doc, area, poll);
        std::vector<maArea*> existing = ExistingPieces(area);
        existing.insert(existing.begin(), area);
        for (maArea* piece : existing) {
            ::SaveAreaState(piece);
            EmptyCache(doc, piece);
            pieces.push_back(piece);
        }
        AreaCutter::CutAreas(doc, pieces, poll);
    } catch (int thrown) {
        code = thrown;
    }
    // The pieces made so far stay linked under the block, so that a removal
    // finds them. (Before the list was started the block keeps its tree.)
    if (!pieces.empty()) area->BuildFamily(pieces);
    if (code == -1) return true;
    if (code != kMeshCancelled) doc.ShowAreaWhileMeshing(area);
    ReportMeshFailure(code);
    return false;
}

bool MeshDriver::MeshArea(maArea* area, const std::vector<maArea*>& pieces) {
    CModelDocImpl& doc = document;
    const int32_t interval = ProgressInterval(static_cast<int32_t>(pieces.size()));
    const int64_t nodeLimit = CurrentMeshNodeLimit().nodes;
    if (showProgress) ShowMeshNodeCount(doc.meshNodeCount);
    int32_t code = -1;
    int32_t done = 0;
    for (maArea* piece : pieces) {
        if (PollMeshCancel()) {
            code = kMeshCancelled;
            break;
        }
        const int32_t r = AreaMesh::Generate(*piece, doc.meshNodeCount, nodeLimit);
        if (r < -1) {
            doc.meshNodeCount = -r;
            code =
                LastFrontStatistics().hitCounterLimit ? kMeshTooLargeMessage : kFrontFailedMessage;
            break;
        }
        if (r >= 0) {
            AreaMesh::Smooth(*piece);
            doc.meshNodeCount = r;
            doc.NotifyViews(piece);
            if (showProgress) {
                ++done;
                if (interval > 0 && done % interval == 0) ShowMeshNodeCount(doc.meshNodeCount);
            }
        }
    }
    if (code == -1) {
        ShowMeshNodeCount(doc.meshNodeCount);
        return true;
    }
    if (code != kMeshCancelled) doc.ShowAreaWhileMeshing(area);
    ReportMeshFailure(code);
    return false;
}

void MeshDriver::ReportMeshFailure(int32_t code, const std::string& ownText) {
    const std::string text = ownText.empty() ? MeshDriverText(code) : ownText;
    if (context.interactive != 0) {
        // The user pressed Escape: no box, only a word on the status bar
        // that the build left no mesh.
        if (code <= 0) {
            ShowStatusAfterBuild(text);
            return;
        }
        if (const auto& box = GetModelHooks().messageBox) {
            box(code, text, ModelSpace::kMessageOk);
        } else {
            std::cerr << text << '\n';
        }
        return;
    }
    // An automation caller hears of a cancel too: it did not get its mesh.
    throw CComException(static_cast<uint32_t>(code), text);
}

void MeshDriver::ShowStatusAfterBuild(const std::string& text) {
    if (const auto& status = GetModelHooks().showStatusMessage) status(text);
    // The operation's end clears the bar: the word is said again then.
    if (document.recording) document.statusAfterOperation = text;
}

std::string MeshDriver::NothingToMeshText(bool labelledOnly) const {
    const bool selectedOnly = document.AnySelected(context, 1);
    const uint16_t selected = CModelDocImpl::SelectionFlag(context);
    bool anyBlock = false;
    bool anyCandidate = false;  // a block the command looks at
    bool anyLabelled = false;
    for (const maArea& a : document.areas) {
        if (!IsBlock(a)) continue;
        anyBlock = true;
        if (selectedOnly && !a.HasFlag(selected)) continue;
        anyCandidate = true;
        anyLabelled = anyLabelled || a.label != -1;
    }
    if (!anyBlock) return "No mesh was built: the model has no block (a closed contour) to mesh.";
    if (selectedOnly && !anyCandidate)
        return "No mesh was built: no block is selected. Select the blocks to mesh.";
    if (labelledOnly && !anyLabelled) {
        return "No mesh was built: no block has a label. Label the blocks to mesh, or select "
               "them.";
    }
    if (labelledOnly) {
        // The blocks without label are the ones left: named, as after a
        // build.
        const std::string left = LeftWithoutMeshText(true, selectedOnly);
        if (!left.empty()) return "No mesh was built: every labelled block has one. " + left;
        return "No mesh was built: every labelled block has a mesh already.";
    }
    return "No mesh was built: every block has a mesh already.";
}

void MeshDriver::FinishBuild(bool success) {
    CModelDocImpl& doc = document;
    constexpr uint16_t kClearMark = static_cast<uint16_t>(~ModelOnlySpace::FlagMark);
    if (success) {
        for (maArea& a : doc.areas) a.flags &= kClearMark;
        return;
    }
    std::vector<maArea*> list;
    for (maArea& a : doc.areas) {
        if (a.HasFlag(ModelOnlySpace::FlagMark) && !a.HasFlag(ModelOnlySpace::FlagCollected) &&
            IsBlock(a)) {
            a.flags |= ModelOnlySpace::FlagCollected;
            list.push_back(&a);
        }
    }
    for (maArea& a : doc.areas) a.flags &= kClearMark;
    if (!list.empty()) doc.RemoveMeshes(list);
    ClearAllMarks(doc);
}

void MeshDriver::RemoveMeshes(int32_t mode) {
    CModelDocImpl& doc = document;
    std::vector<maArea*> list;
    if (mode == MeshCommandId::kRemoveAll || mode == MeshCommandId::kRemoveUnlabelled) {
        for (maArea& a : doc.areas) {
            if (!IsBlock(a) || !a.HasFlag(ModelOnlySpace::FlagMesh)) continue;
            if (mode == MeshCommandId::kRemoveUnlabelled && a.label != -1) continue;
            a.CollectMeshed(list);
        }
    } else if (mode == MeshCommandId::kRemoveSelected) {
        if (!doc.AnySelected(context, 1)) return;
        const uint16_t selected = CModelDocImpl::SelectionFlag(context);
        for (maArea& a : doc.areas) {
            if (IsBlock(a) && a.HasFlag(selected)) a.CollectMeshed(list);
        }
    } else {
        return;
    }
    if (!list.empty()) doc.RemoveMeshes(list);
    if (const auto& update = GetModelHooks().updateViews) {
        for (maArea* a : list) update(doc, 5, a);
    }
    ClearAllMarks(doc);
}

void MeshDriver::RemeshAfterRefinement() {
    // No InteractiveBuildScope: the pass runs inside a solve, whose own
    // progress window takes the Stop, and the solve's loop (a batch's next
    // problem among its tasks) must not run while the meshes are half built.
    CModelDocImpl& doc = document;
    // As for a build: an Escape pressed before the pass (in a dialog, long
    // ago) is not for it.
    PollMeshCancel();
    const MeshBuildLimitScope limitScope(doc.meshNodeCount);
    std::vector<maArea*> marked;
    for (maArea& a : doc.areas) {
        if (IsBlock(a) && a.HasFlag(ModelOnlySpace::FlagMesh)) {
            ::SaveAreaState(&a);
            a.SetFlag(ModelOnlySpace::FlagMesh, false);
            a.flags |= ModelOnlySpace::FlagMark;
            marked.push_back(&a);
        } else {
            a.flags &= static_cast<uint16_t>(~ModelOnlySpace::FlagMark);
        }
    }
    // New spacings that would make the meshes outgrow the computer leave
    // the blocks without mesh, as a failed build does. The node counter
    // still holds the inner nodes of the meshes the pass replaces.
    if (!marked.empty()) {
        int64_t replaced = 0;
        for (maArea* a : marked) {
            std::vector<maArea*> pieces = ExistingPieces(a);
            pieces.push_back(a);
            for (const maArea* piece : pieces)
                if (piece->cache != nullptr) replaced += piece->cache->meshNodes.GetCount();
        }
        std::string text;
        if (const int32_t refusal = BuildSizeRefusal(text, replaced); refusal != -1) {
            FinishBuild(false);
            try {
                ReportMeshFailure(refusal, text);
            } catch (const CComException&) {
                // Not passed on, as no failure of this pass is.
            }
            return;
        }
    }

    // A block that fails is not kept meshed; the others go on. A cancel
    // stops the whole pass.
    bool proceed = true;
    std::vector<maArea*> failed;
    std::vector<std::vector<maArea*>> pieceLists(marked.size());
    const auto attempt = [&](maArea* a, auto step) {
        try {
            proceed = step();
        } catch (const CComException& e) {
            if (e.GetMessageId() == static_cast<uint32_t>(kMeshCancelled)) {
                proceed = false;
            } else {
                failed.push_back(a);
            }
        }
    };
    for (std::size_t i = 0; proceed && i < marked.size(); ++i) {
        attempt(marked[i], [&] { return PrepareArea(marked[i], true, pieceLists[i]); });
    }
    for (std::size_t i = 0; proceed && i < marked.size(); ++i) {
        if (std::find(failed.begin(), failed.end(), marked[i]) != failed.end()) continue;
        attempt(marked[i], [&] { return MeshArea(marked[i], pieceLists[i]); });
    }
    FinishBuild(proceed);
    if (!proceed) GiveBackBuildMemory();
    if (proceed && !failed.empty()) {
        for (maArea* a : failed) a->flags |= ModelOnlySpace::FlagCollected;
        doc.RemoveMeshes(failed);
        ClearAllMarks(doc);
    }
}

bool RunMeshCommand(CModelDocImpl& doc, int32_t code, const EditContext& context) {
    doc.BeginOperation(std::make_unique<ModelSpace::BuildMeshOperation>(), context);
    bool result = false;
    try {
        result = doc.MeshCommand(code, context);
    } catch (...) {
        doc.EndOperation();
        throw;
    }
    doc.EndOperation();
    return result;
}

}  // namespace MeshSpace

// ---------------------------------------------------------------------------
// The document's mesh commands

namespace ModelSpace {

bool CModelDocImpl::MeshCommand(int32_t code, const EditContext& context) {
    using namespace MeshSpace::MeshCommandId;
    // The meshes a build command removes (the old ones it replaces, or the
    // partial ones of a failed or cancelled build) are no edit's loss: the
    // command says itself how it ended, and the note for changed blocks at
    // the operation's end stays for the edits that did remove a mesh.
    struct KeepRemovalNote {
        CModelDocImpl& doc;
        int before;
        ~KeepRemovalNote() { doc.meshRemovedBlocks = before; }
    } keepNote{*this, meshRemovedBlocks};
    MeshSpace::MeshDriver driver(*this, context);
    switch (code) {
        case kBuildAll:
        case kBuildAllLabelled:
            ClearSelection(context);
            driver.RemoveMeshes(kRemoveAll);
            return driver.BuildMesh(code == kBuildAllLabelled);
        case kBuildUnmeshed:
        case kBuildUnmeshedLabelled:
            ClearSelection(context);
            return driver.BuildMesh(code == kBuildUnmeshedLabelled);
        case kRebuildSelected:
            if (!AnySelected(context, 1)) return false;
            driver.RemoveMeshes(kRemoveSelected);
            return driver.BuildMesh(false);
        default:
            return false;
    }
}

bool CModelDocImpl::BuildMesh(bool labelledOnly, const EditContext& context) {
    return MeshSpace::MeshDriver(*this, context).BuildMesh(labelledOnly);
}

void CModelDocImpl::RemoveMeshCommand(int32_t id, const EditContext& context) {
    using namespace MeshSpace::MeshCommandId;
    int32_t mode = id;
    if (id == kRemoveMesh) {
        bool unlabelledMeshed = false;
        for (ModelOnlySpace::maArea& a : areas) {
            if (a.parent == nullptr && a.ContourTip() != nullptr &&
                a.HasFlag(ModelOnlySpace::FlagMesh) && a.label == -1) {
                unlabelledMeshed = true;
                break;
            }
        }
        mode = AnySelected(context, 1) ? kRemoveSelected
                                       : (unlabelledMeshed ? kRemoveUnlabelled : kRemoveAll);
    }
    BeginOperation(std::make_unique<RemoveMeshOperation>(), context);
    try {
        MeshSpace::MeshDriver(*this, context).RemoveMeshes(mode);
    } catch (...) {
        EndOperation();
        throw;
    }
    EndOperation();
}

}  // namespace ModelSpace

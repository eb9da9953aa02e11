#pragma once
// The model payload of the clipboard and of drag and drop between model
// windows: the selected vertices and edges of a model with the point that a
// paste puts at its target position.
//
// Layout (little-endian, packed, 44 + 56·V + 116·E bytes):
//   0  reference point x, y (floats, metres): the point placed at the target;
//   8  extent of the copied objects: minimum x, y, maximum x, y (floats;
//      readers skip it);
//   24 the copy set of model/copy_operator.h: vertex count V, edge count E,
//      highest object number (int32 each), 1 / metres per length unit
//      (double; readers skip it), then V vertex and E edge records.
// Areas are not carried: the receiving model rebuilds them from the edges.
//
// A payload comes from outside (another program may have put it on the
// clipboard), so reading checks the whole of it before anything changes:
// counts and indexes against what exists, finite coordinates, names with a
// terminator, and exactly as many bytes as the counts announce. A damaged
// payload raises the archive exception badIndex (5); one shorter than it
// announces, the file exception endOfFile (14). The document is then
// unchanged and no operation is recorded.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/geometry.h"

namespace ModelSpace {

class CModelDocImpl;
class CopyOperator;
struct EditContext;

using ModelPayload = std::vector<std::uint8_t>;

// The placement part of a payload.
struct ModelPayloadHeader {
    FloatPoint reference;
    FloatRect extent;
};

class ModelClipboard {
  public:
    static constexpr std::uint32_t kPlacementBytes = 24;
    static constexpr std::uint32_t kHeaderBytes = 44;
    static constexpr std::uint32_t kVertexBytes = 56;
    static constexpr std::uint32_t kEdgeBytes = 116;
    // The largest payload read: beyond it a block is refused unread (a
    // copy set of about 2 million edges).
    static constexpr std::uint64_t kMaxPayloadBytes = std::uint64_t{256} << 20;

    // The payload of the context's selection and everything that depends
    // on it (SelectionMarks::Compute): the marked vertices and the marked
    // edges. The reference point is `reference` when given, else the
    // extent's minimum corner. Empty when nothing is selected. The model is
    // not changed (the work marks are cleared again).
    static ModelPayload WriteSelection(CModelDocImpl& doc, const EditContext& context,
                                       const FloatPoint* reference = nullptr);

    // The placement part; throws as described above for a short block or a
    // reference point that is not finite.
    static ModelPayloadHeader ReadHeader(const ModelPayload& payload);

    // Checks the whole payload as InsertPayload would read it and throws
    // its exception; nothing changes.
    static void Validate(CModelDocImpl& doc, const ModelPayload& payload);

    // The payload's objects as a set to draw (a drop's preview): checked
    // whole as Validate does, its edge ends connected, the document not
    // changed. `header` receives the placement part.
    static std::unique_ptr<CopyOperator> ReadCopy(CModelDocImpl& doc, const ModelPayload& payload,
                                                  ModelPayloadHeader* header);

    // Where a paste puts the reference point r: into a model without
    // vertices r itself; otherwise x = the maximum x of the model extent,
    // plus a tenth of its width when the model has more than one vertex,
    // and y = r.y.
    static FloatPoint PastePoint(FloatPoint reference, std::int32_t modelVertexCount,
                                 const FloatRect& modelExtent);

    // Inserts the payload's objects displaced by point − reference point:
    // the context's selection is cleared and the inserted objects become
    // the selection (new vertices and edges merge with the model through
    // the editing kernel). Runs inside the caller's operation.
    static void InsertPayload(CModelDocImpl& doc, const ModelPayload& payload, FloatPoint point,
                              const EditContext& context);

    // The paste command: the whole payload is checked first (a damaged one
    // throws before any operation is opened), then one PasteOperation
    // (text 32155) holds InsertPayload at `point`.
    static void Paste(CModelDocImpl& doc, const ModelPayload& payload, FloatPoint point,
                      const EditContext& context);
};

}  // namespace ModelSpace

/*
 * Packs the selected vertices and edges of a model into a byte block and turns such a block back
 * into model objects. Writing marks the selection, gathers the marked records in a CopyOperator
 * and saves the placement floats followed by the set. Reading goes through OpenPayload and
 * ReadPlacement, and for all but the header alone through ReadAll, so every path applies the same
 * checks. Paste validates the block before it opens an operation, then InsertPayload loads it
 * twice, first as a check and then with the displacement.
 */
#include "model/model_clipboard.h"

#include <cmath>
#include <memory>
#include <string>

#include "base/binary_io.h"
#include "model/copy_operator.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/selection.h"
#include "model/undo.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

constexpr const char* kPayloadName = "model clipboard data";

// A memory file over a copy of the payload, refused unread when it is
// larger than any payload the program accepts.
void OpenPayload(CMemFile& file, const ModelPayload& payload) {
    if (payload.size() > ModelClipboard::kMaxPayloadBytes) {
        ThrowBadIndex(kPayloadName, "payload of " + std::to_string(payload.size()) +
                                        " bytes is larger than the largest accepted (" +
                                        std::to_string(ModelClipboard::kMaxPayloadBytes) + ")");
    }
    file.Attach(payload);
}

// Takes the floats in the order WriteSelection writes them: six of 4 bytes are the 24 of
// kPlacementBytes, so the file then stands at the copy set.
ModelPayloadHeader ReadPlacement(CFile& file) {
    BinaryReader in(file, kPayloadName);
    ModelPayloadHeader header;
    header.reference.x = in.ReadF32();
    header.reference.y = in.ReadF32();
    header.extent.x0 = in.ReadF32();
    header.extent.y0 = in.ReadF32();
    header.extent.x1 = in.ReadF32();
    header.extent.y1 = in.ReadF32();
    // A NaN or infinite reference would make the displacement computed in InsertPayload non-finite
    // too.
    if (!std::isfinite(header.reference.x) || !std::isfinite(header.reference.y)) {
        ThrowBadIndex(kPayloadName, "reference point is not a finite point");
    }
    return header;
}

// Reads the placement and the copy set; the file must end with the set.
ModelPayloadHeader ReadAll(CFile& file, CopyOperator& set) {
    const ModelPayloadHeader header = ReadPlacement(file);
    set.Load(file);
    const std::uint64_t end = file.GetPosition();
    // Two vertices and one edge take 44 + 2·56 + 116 = 272 bytes, so a block of 273 is refused
    // with 1 byte following.
    if (end != file.GetLength()) {
        ThrowBadIndex(kPayloadName,
                      std::to_string(file.GetLength() - end) + " bytes follow the last record");
    }
    return header;
}

}  // namespace

ModelPayload ModelClipboard::WriteSelection(CModelDocImpl& doc, const EditContext& context,
                                            const FloatPoint* reference) {
    CopyOperator set(doc);
    SelectionMarks::Compute(doc, context);
    FloatRect extent = FloatRect::Empty();
    for (maNode& v : doc.nodes) {
        if (v.HasFlag(FlagMarkA) && !v.HasFlag(FlagMesh)) {
            set.AddNode(&v);
            extent = FloatRect::Union(extent, v.MarkBox(false));
        }
    }
    for (maEdge& e : doc.edges) {
        // An edge that starts at a mesh vertex is a piece of the mesh even without the flag of its
        // own.
        if (e.HasFlag(FlagMarkB) && !e.HasFlag(FlagMesh) && e.Start() != nullptr &&
            !e.Start()->HasFlag(FlagMesh)) {
            set.AddEdge(&e);
            extent = FloatRect::Union(extent, e.GetBoundingRect(false));
        }
    }
    set.RestoreSourceRings();
    set.ClearNodeLinks();
    set.LinkEnds();
    // The marks go before the test for an empty set, so the early return leaves none behind
    // either.
    doc.ClearNodeMarks();
    doc.ClearEdgeMarks();
    doc.ClearAreaMarks();
    if (set.Nodes().GetCount() == 0 && set.Edges().GetCount() == 0) return {};

    const FloatPoint r = reference != nullptr ? *reference : FloatPoint{extent.x0, extent.y0};
    CMemFile file;
    BinaryWriter out(file);
    out.WriteF32(r.x);
    out.WriteF32(r.y);
    out.WriteF32(extent.x0);
    out.WriteF32(extent.y0);
    out.WriteF32(extent.x1);
    out.WriteF32(extent.y1);
    set.Save(file);
    return file.Detach();
}

// Only the first 24 bytes are read, so success says nothing about the records behind them.
ModelPayloadHeader ModelClipboard::ReadHeader(const ModelPayload& payload) {
    CMemFile file;
    OpenPayload(file, payload);
    return ReadPlacement(file);
}

void ModelClipboard::Validate(CModelDocImpl& doc, const ModelPayload& payload) {
    CMemFile file;
    OpenPayload(file, payload);
    CopyOperator set(doc);
    ReadAll(file, set);
}

std::unique_ptr<CopyOperator> ModelClipboard::ReadCopy(CModelDocImpl& doc,
                                                       const ModelPayload& payload,
                                                       ModelPayloadHeader* header) {
    CMemFile file;
    OpenPayload(file, payload);
    auto set = std::make_unique<CopyOperator>(doc);
    const ModelPayloadHeader placement = ReadAll(file, *set);
    set->ConnectEnds();
    // Written last: when reading throws, the caller's header keeps its old content.
    if (header != nullptr) *header = placement;
    return set;
}

FloatPoint ModelClipboard::PastePoint(FloatPoint reference, std::int32_t modelVertexCount,
                                      const FloatRect& modelExtent) {
    if (modelVertexCount <= 0 || modelExtent.IsEmpty()) return reference;
    double x = modelExtent.x1;
    // For an extent from x = 0 to 10 and three vertices the reference lands at x = 11; a single
    // vertex has no width to add.
    if (modelVertexCount > 1) x += 0.1 * (static_cast<double>(modelExtent.x1) - modelExtent.x0);
    return FloatPoint{static_cast<float>(x), reference.y};
}

void ModelClipboard::InsertPayload(CModelDocImpl& doc, const ModelPayload& payload,
                                   FloatPoint point, const EditContext& context) {
    CMemFile file;
    OpenPayload(file, payload);
    // The loaded set is checked whole before the model is touched.
    CopyOperator probe(doc);
    const ModelPayloadHeader header = ReadAll(file, probe);

    TransformParameters shift;
    shift.kind = kTransformTranslate;
    // The difference is taken in double and rounded once: target x 12 and reference x 2 shift by
    // 10.
    shift.x = static_cast<float>(static_cast<double>(point.x) - header.reference.x);
    shift.y = static_cast<float>(static_cast<double>(point.y) - header.reference.y);
    shift.cosine = 1.0;
    CopyOperator paste(shift, 1, doc, context);
    // The check consumed the file, so the second load starts again behind the placement.
    file.Seek(ModelClipboard::kPlacementBytes, CFile::begin);
    paste.Load(file);
    // Comes after the load, which may throw, and before the insertion, whose objects become the
    // new selection.
    doc.ClearSelection(context);
    paste.InsertCopies();
    doc.SetModifiedFlag(true);
}

void ModelClipboard::Paste(CModelDocImpl& doc, const ModelPayload& payload, FloatPoint point,
                           const EditContext& context) {
    Validate(doc, payload);
    doc.BeginOperation(std::make_unique<PasteOperation>(), context);
    try {
        InsertPayload(doc, payload, point, context);
    } catch (...) {
        // The operation is closed on failure too, or the document would go on recording into it.
        doc.EndOperation();
        throw;
    }
    doc.EndOperation();
}

}  // namespace ModelSpace

// The model clipboard payload: its bytes against a hand-computed layout,
// a paste into a second model at the paste point as one undoable step, the
// paste point's rules, and every kind of damaged payload refused with the
// target model unchanged and nothing recorded.

#include "model/model_clipboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/undo.h"
#include "platform/exceptions.h"
#include "tests/model/model_edit_fixture.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;
using Bytes = std::vector<std::uint8_t>;
using model_edit_test::BlockCount;
using model_edit_test::E;
using model_edit_test::EdgeBetween;
using model_edit_test::kPick;
using model_edit_test::PutF32;
using model_edit_test::PutI32;
using model_edit_test::V;
using model_edit_test::VertexAt;

int32_t I32(const Bytes& b, std::size_t at) {
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
float F32(const Bytes& b, std::size_t at) {
    float v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// One straight edge from (1, 2) to (3, 2), selected, in millimetres.
struct Segment {
    std::unique_ptr<CModelDocImpl> doc = NewModel();
    Segment() {
        CModelDocImpl& d = *doc;
        d.coordinates.lengthUnit = 1;
        maNode* a = V(d, 1, 2);
        maNode* b = V(d, 3, 2);
        d.InsertEdge(a, b, 0.0, kPick);
        d.SetEdgeSelected(EdgeBetween(d, a, b), true, ViewContext());
        d.ClearNodeMarks();
        d.ClearEdgeMarks();
        d.ClearAreaMarks();
    }
};

TEST(ModelClipboard, PayloadBytesFollowTheLayout) {
    Segment s;
    const std::string before = Snapshot(*s.doc);
    const Bytes bytes = ModelClipboard::WriteSelection(*s.doc, ViewContext());
    EXPECT_EQ(Snapshot(*s.doc), before);  // writing changes nothing

    // 44 + 2 vertices × 56 + 1 edge × 116.
    ASSERT_EQ(bytes.size(), 272u);
    // Placement: reference = the extent's minimum corner (1, 2); extent
    // (1, 2)-(3, 2).
    const float placement[6] = {1, 2, 1, 2, 3, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(F32(bytes, 4 * i), placement[i]) << i;
    EXPECT_EQ(I32(bytes, 24), 2);  // V
    EXPECT_EQ(I32(bytes, 28), 1);  // E
    double scale = 0;
    std::memcpy(&scale, bytes.data() + 36, 8);
    EXPECT_DOUBLE_EQ(scale, 1000.0);  // 1 / 0.001 m per millimetre

    // Vertex records at 44 and 100: x, y at +12, +16; spacing +20; link +24
    // (the first end of edge 0 is 2·0 + 1, its second end 2·0).
    struct VertexRow {
        std::size_t at;
        float x, y;
        int32_t link;
    };
    for (const VertexRow& v : {VertexRow{44, 1, 2, 0}, VertexRow{100, 3, 2, 1}}) {
        SCOPED_TRACE(v.at);
        EXPECT_EQ(F32(bytes, v.at + 12), v.x);
        EXPECT_EQ(F32(bytes, v.at + 16), v.y);
        EXPECT_EQ(F32(bytes, v.at + 20), 0.0f);
        EXPECT_EQ(I32(bytes, v.at + 24), v.link);
        EXPECT_EQ(bytes[v.at + 28 + 8], 0);  // unlabelled: empty name
    }
    // The edge record at 156: radius 0 (straight), then the two vertex
    // record indexes at +24 and +28, three empty label names.
    EXPECT_EQ(F32(bytes, 156 + 12), 0.0f);
    EXPECT_EQ(I32(bytes, 156 + 24), 0);
    EXPECT_EQ(I32(bytes, 156 + 28), 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bytes[156 + 32 + 28 * k + 8], 0) << k;

    // A drag gives its own reference point.
    const FloatPoint start{2.5f, -1.0f};
    const Bytes dragged = ModelClipboard::WriteSelection(*s.doc, ViewContext(), &start);
    EXPECT_EQ(F32(dragged, 0), 2.5f);
    EXPECT_EQ(F32(dragged, 4), -1.0f);
    EXPECT_TRUE(std::equal(bytes.begin() + 8, bytes.end(), dragged.begin() + 8));

    // Nothing selected: no payload.
    s.doc->ClearSelection(ViewContext());
    EXPECT_TRUE(ModelClipboard::WriteSelection(*s.doc, ViewContext()).empty());
}

// A labelled unit square block at (0, 0) with a labelled vertex, edge and
// an arc on top, selected.
std::unique_ptr<CModelDocImpl> LabelledSquare() {
    auto doc = NewModel();
    CModelDocImpl& d = *doc;
    maNode* v[4] = {V(d, 0, 0), V(d, 1, 0), V(d, 1, 1), V(d, 0, 1)};
    d.InsertEdge(v[0], v[1], 0.0, kPick);
    d.InsertEdge(v[1], v[2], 0.0, kPick);
    d.InsertEdge(v[2], v[3], std::numbers::pi / 2, kPick);
    d.InsertEdge(v[3], v[0], 0.0, kPick);
    maEdge* bottom = EdgeBetween(d, v[0], v[1]);
    maArea* block = bottom->Start() == v[0] ? bottom->tips[0].Owner() : bottom->tips[1].Owner();
    block->label = static_cast<int16_t>(d.FindOrAddLabel("iron"));
    v[0]->label = static_cast<int16_t>(d.FindOrAddLabel("pin"));
    bottom->label = static_cast<int16_t>(d.FindOrAddLabel("seam"));
    d.SetBlockSelected(block, true, ViewContext());
    d.ClearNodeMarks();
    d.ClearEdgeMarks();
    d.ClearAreaMarks();
    return doc;
}

TEST(ModelClipboard, PasteIntoAnotherModelAtThePointIsOneUndoStep) {
    auto source = LabelledSquare();
    const Bytes bytes = ModelClipboard::WriteSelection(*source, ViewContext());
    ASSERT_EQ(bytes.size(), 44u + 4 * 56 + 4 * 116);
    const ModelPayloadHeader header = ModelClipboard::ReadHeader(bytes);
    EXPECT_EQ(header.reference.x, 0.0f);
    EXPECT_EQ(header.reference.y, 0.0f);
    // The arc (1,1)-(0,1) about (0.5, 0.5) bulges to y = 0.5 + √0.5.
    EXPECT_NEAR(header.extent.y1, 0.5 + std::sqrt(0.5), 1e-6);

    auto target = NewModel();
    maNode* old = V(*target, 50, 50);  // a lone vertex kept by the paste
    target->SetVertexSelected(old, true, ViewContext());
    target->SetModifiedFlag(false);
    const std::string before = Snapshot(*target);

    ModelClipboard::Paste(*target, bytes, FloatPoint{10, 5}, ViewContext());
    EXPECT_EQ(FaultText(PlanarMapFaults(*target)), "");
    EXPECT_EQ(target->nodes.GetCount(), 5);
    EXPECT_EQ(target->edges.GetCount(), 4);
    EXPECT_EQ(BlockCount(*target), 1);
    maNode* a = VertexAt(*target, 10, 5);
    maNode* b = VertexAt(*target, 11, 5);
    maNode* c = VertexAt(*target, 11, 6);
    maNode* d = VertexAt(*target, 10, 6);
    ASSERT_TRUE(a && b && c && d);
    EXPECT_STREQ(target->NodeLabelName(a), "pin");
    EXPECT_STREQ(target->EdgeLabelName(EdgeBetween(*target, a, b)), "seam");
    maEdge* arc = EdgeBetween(*target, c, d);
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->centreX, 10.5, 1e-5);
    EXPECT_NEAR(arc->centreY, 5.5, 1e-5);
    // The paste is the selection now; the former selection is not.
    // (A context without owner selects with the shape flag.)
    EXPECT_TRUE(old == VertexAt(*target, 50, 50));
    EXPECT_FALSE(old->HasFlag(FlagShapeSelected));
    maEdge* bottom = EdgeBetween(*target, a, b);
    ASSERT_NE(bottom, nullptr);
    maArea* block = bottom->Start() == a ? bottom->tips[0].Owner() : bottom->tips[1].Owner();
    EXPECT_TRUE(block->HasFlag(FlagShapeSelected));
    EXPECT_STREQ(target->AreaLabelName(block), "iron");
    EXPECT_TRUE(target->IsModified());
    EXPECT_EQ(target->OnUpdateUndo().operationName, ModelResourceText(32155));

    const std::string after = Snapshot(*target);
    ASSERT_TRUE(target->Undo());
    EXPECT_EQ(Snapshot(*target), before);
    EXPECT_FALSE(target->Undo());  // one step only
    ASSERT_TRUE(target->Redo());
    EXPECT_EQ(Snapshot(*target), after);
}

TEST(ModelClipboard, PastePointRules) {
    struct Row {
        const char* name;
        FloatPoint reference;
        int32_t vertices;
        FloatRect extent;
        FloatPoint expected;
    };
    const Row rows[] = {
        {"empty model: where it was", {2, 3}, 0, {0, 0, 1, 1}, {2, 3}},
        // Several vertices: one tenth of the width to the right.
        {"model (0,0)-(10,4)", {2, 3}, 7, {0, 0, 10, 4}, {11, 3}},
        {"model (-5,1)-(5,2)", {-1, 7}, 2, {-5, 1, 5, 2}, {6, 7}},
        // A lone vertex at (3, 4): the views' extent is (0, 0)-(6, 8).
        {"lone vertex", {2, 3}, 1, {0, 0, 6, 8}, {6, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FloatPoint p = ModelClipboard::PastePoint(row.reference, row.vertices, row.extent);
        EXPECT_FLOAT_EQ(p.x, row.expected.x);
        EXPECT_FLOAT_EQ(p.y, row.expected.y);
    }
}

TEST(ModelClipboard, DamagedPayloadsAreRefusedAndChangeNothing) {
    auto source = LabelledSquare();
    const Bytes good = ModelClipboard::WriteSelection(*source, ViewContext());
    constexpr std::size_t kVertex0 = 44;
    constexpr std::size_t kEdge0 = 44 + 4 * 56;
    const float nan = std::numeric_limits<float>::quiet_NaN();

    enum Kind { kArchive5, kEndOfFile14 };
    struct Row {
        std::string name;
        std::function<void(Bytes&)> damage;
        Kind expected;
    };
    std::vector<Row> rows = {
        {"reference x not a number", [nan](Bytes& b) { PutF32(b, 0, nan); }, kArchive5},
        {"negative vertex count", [](Bytes& b) { PutI32(b, 24, -1); }, kArchive5},
        {"negative edge count", [](Bytes& b) { PutI32(b, 28, -3); }, kArchive5},
        {"vertex count beyond the block", [](Bytes& b) { PutI32(b, 24, 0x7fffffff); },
         kEndOfFile14},
        {"edge count one too many", [](Bytes& b) { PutI32(b, 28, 5); }, kEndOfFile14},
        {"edge count one too few: bytes left over", [](Bytes& b) { PutI32(b, 28, 3); }, kArchive5},
        {"a byte beyond the records", [](Bytes& b) { b.push_back(0); }, kArchive5},
        {"vertex link past the edges", [](Bytes& b) { PutI32(b, kVertex0 + 24, 8); }, kArchive5},
        {"edge names vertex 4 of 4", [](Bytes& b) { PutI32(b, kEdge0 + 24, 4); }, kArchive5},
        {"edge names vertex -1", [](Bytes& b) { PutI32(b, kEdge0 + 28, -1); }, kArchive5},
        {"label name without terminator",
         [](Bytes& b) { std::memset(b.data() + kVertex0 + 36, 'x', 17); }, kArchive5},
    };
    for (const std::size_t size : {std::size_t{0}, std::size_t{23}, std::size_t{43}, kVertex0 + 55,
                                   kEdge0 + 115, good.size() - 1}) {
        rows.push_back(Row{"cut to " + std::to_string(size) + " bytes",
                           [size](Bytes& b) { b.resize(size); }, kEndOfFile14});
    }

    auto target = NewModel();
    maNode* old = V(*target, 50, 50);
    target->SetVertexSelected(old, true, ViewContext());
    target->SetModifiedFlag(false);
    const std::string before = Snapshot(*target);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = good;
        row.damage(bytes);
        try {
            ModelClipboard::Paste(*target, bytes, FloatPoint{10, 5}, ViewContext());
            ADD_FAILURE() << "pasted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(row.expected, kArchive5);
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        } catch (const CFileException& e) {
            EXPECT_EQ(row.expected, kEndOfFile14);
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        }
        EXPECT_EQ(Snapshot(*target), before);
        EXPECT_FALSE(target->OnUpdateUndo().enabled);
    }
    // The good payload still pastes into the same model.
    ModelClipboard::Paste(*target, good, FloatPoint{10, 5}, ViewContext());
    EXPECT_EQ(target->nodes.GetCount(), 5);
}

}  // namespace

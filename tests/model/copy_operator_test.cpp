// The copy operator: copies placed by every transform kind (counts and
// positions against closed forms), mirrored arcs kept counterclockwise,
// properties handed on to the records that carry the copies, undo and redo
// byte for byte, and the copy-set stream: byte-exact round trip, layout,
// and refusal of truncated and corrupted streams without any change.

#include "model/copy_operator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "model/attributes.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/selection.h"
#include "model/transforms.h"
#include "model/undo.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"
#include "tests/model/model_edit_fixture.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;
using Bytes = std::vector<std::uint8_t>;
using model_edit_test::BlockCount;
using model_edit_test::BlockLeftOf;
using model_edit_test::ClearMarks;
using model_edit_test::E;
using model_edit_test::EdgeBetween;
using model_edit_test::kPi;
using model_edit_test::kPick;
using model_edit_test::Params;
using model_edit_test::PutF32;
using model_edit_test::PutI32;
using model_edit_test::V;
using model_edit_test::VertexAt;

// The faults are turned into text and compared with an empty string, so a failing check prints
// which faults the map has. As a macro it reports the line of the test that used it.
#define EXPECT_SOUND_MAP(doc) EXPECT_EQ(FaultText(PlanarMapFaults(doc)), "")

// An index without a label record gives the empty string, so a lost label fails a comparison by
// name and no null pointer is followed.
std::string LabelOf(CModelDocImpl& doc, int16_t index) {
    const maLabel* l = doc.LabelAt(index);
    return l != nullptr ? l->name : "";
}

// Copies the selection as one undoable copy operation.
void Copy(CModelDocImpl& doc, const TransformParameters& p, int32_t n,
          const EditContext& context = ViewContext()) {
    // The whole set of n copies is made inside a single operation, which is why the tests can take
    // it back with one Undo and repeat it with one Redo.
    InOperation(
        doc, context, [&] { doc.CopySelectionBy(p, n, context); },
        std::make_unique<CopyOperation>());
}

// The stream of the context's selection, collected as the clipboard does.
Bytes SelectionStream(CModelDocImpl& doc, const EditContext& context) {
    // The order matters: Compute sets the marks, the vertices are collected before the edges, and
    // the edge loop still reads FlagMarkB, so ClearMarks may come only after the last edge. Both
    // ring and link steps run before Save, since they settle what the copied records hold when
    // they are written.
    CopyOperator set(doc);
    SelectionMarks::Compute(doc, context);
    set.CollectMarkedNodes();
    for (maEdge& e : doc.edges) {
        // Marked mesh edges are passed over, so the stream carries the drawn geometry alone.
        if (e.HasFlag(FlagMarkB) && !e.HasFlag(FlagMesh)) set.AddEdge(&e);
    }
    set.RestoreSourceRings();
    set.ClearNodeLinks();
    set.LinkEnds();
    ClearMarks(doc);
    CMemFile file;
    set.Save(file);
    return file.Detach();
}

// Exceptions thrown by Load pass straight through to the caller; the tests of damaged streams
// depend on that to tell the kinds of refusal apart.
void LoadBytes(CopyOperator& set, const Bytes& bytes) {
    CMemFile file;
    file.Attach(bytes);
    set.Load(file);
}

// The set is taken as const, so it can be saved at any point to compare its content with an
// earlier stream without disturbing it.
Bytes SaveBytes(const CopyOperator& set) {
    CMemFile file;
    set.Save(file);
    return file.Detach();
}

// A labelled square block (0,0)-(1,1) with a labelled vertex, a labelled
// edge, a user spacing and an arc on top; the block is selected.
struct Square {
    // The document owns the records; v and block only point into it and are valid as long as it
    // lives and the records are not deleted.
    std::unique_ptr<CModelDocImpl> doc = NewModel();
    std::vector<maNode*> v;
    maArea* block = nullptr;

    // The corners go counterclockwise from (0, 0), so v[0] to v[3] are lower left, lower right,
    // upper right and upper left. The tests rely on this order when they look for copies and for
    // stream records.
    explicit Square(const EditContext& context) {
        CModelDocImpl& d = *doc;
        v = {V(d, 0, 0), V(d, 1, 0), V(d, 1, 1), V(d, 0, 1)};
        E(d, v[0], v[1]);
        E(d, v[1], v[2]);
        // A quarter arc over the chord from (1, 1) to (0, 1) has its centre at (0.5, 0.5) and a
        // radius of about 0.707, so it bulges upwards to y = 1.207 instead of cutting into the
        // block.
        E(d, v[2], v[3], kPi / 2);
        E(d, v[3], v[0]);
        // The ring is closed only by the fourth edge, so the block can be looked up no earlier. It
        // lies to the left of the walk from v[0] to v[1] because the corners run counterclockwise.
        block = BlockLeftOf(d, v[0], v[1]);
        block->label = static_cast<int16_t>(d.FindOrAddLabel("iron"));
        v[0]->label = static_cast<int16_t>(d.FindOrAddLabel("pin"));
        EdgeBetween(d, v[0], v[1])->label = static_cast<int16_t>(d.FindOrAddLabel("seam"));
        // The flag and the value are set as a pair, and the translation test expects both at the
        // copied corner. The value 0.125 is exact in a float, so it can be compared with
        // EXPECT_EQ.
        v[2]->flags |= FlagUserSpacing;
        v[2]->spacing = 0.125f;
        d.SetBlockSelected(block, true, context);
        // Marks and the modified flag are reset last, after the building and selecting steps, so
        // that each test starts from a settled model.
        ClearMarks(d);
        d.SetModifiedFlag(false);
    }
};

// ---------------------------------------------------------------------------
// Insertion

TEST(CopyOperator, TranslationMakesThreeCopiesWithTheirProperties) {
    // Three copies of a square, each shifted by 10 from the one before, are checked for geometry,
    // properties and selection, and then the whole operation is undone and redone.
    const EditContext context = ViewContext();
    Square s(context);
    CModelDocImpl& doc = *s.doc;
    const std::string before = Snapshot(doc);

    Copy(doc, Params(kTransformTranslate, 10, 0, 0), 3, context);
    EXPECT_SOUND_MAP(doc);
    // The copies lie apart from each other and from the original, so nothing merges: 4 original
    // vertices plus 3 times 4 copied ones give 16, and the same sum holds for the edges.
    EXPECT_EQ(doc.nodes.GetCount(), 16);
    EXPECT_EQ(doc.edges.GetCount(), 16);
    EXPECT_EQ(BlockCount(doc), 4);
    // The copies are the selection now, the original is not.
    EXPECT_FALSE(s.block->HasFlag(FlagShapeSelected));
    EXPECT_EQ(doc.selectedInShapes[2], 3);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // Copy i is moved by i whole steps, so the lower left corners are expected at x = 10, 20
        // and 30.
        const double dx = 10.0 * i;
        maNode* a = VertexAt(doc, dx, 0);
        maNode* b = VertexAt(doc, dx + 1, 0);
        maNode* c = VertexAt(doc, dx + 1, 1);
        maNode* d = VertexAt(doc, dx, 1);
        // The four pointers are dereferenced below, so a missing corner has to end the test here.
        ASSERT_TRUE(a && b && c && d);
        EXPECT_EQ(LabelOf(doc, a->label), "pin");
        EXPECT_TRUE(c->HasFlag(FlagUserSpacing));
        EXPECT_EQ(c->spacing, 0.125f);
        EXPECT_EQ(LabelOf(doc, EdgeBetween(doc, a, b)->label), "seam");
        maArea* block = BlockLeftOf(doc, a, b);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(LabelOf(doc, block->label), "iron");
        EXPECT_TRUE(block->HasFlag(FlagShapeSelected));
        maEdge* arc = EdgeBetween(doc, c, d);
        ASSERT_NE(arc, nullptr);
        // A translation keeps the sense of rotation: the arc still starts at the upper right
        // corner, as in the source, with its quarter turn unchanged.
        EXPECT_EQ(arc->Start(), c);
        EXPECT_NEAR(arc->SweepAngle(), kPi / 2, 1e-6);
    }

    // Whole snapshots are compared, so undo and redo are also held to details that none of the
    // single expectations above names.
    const std::string after = Snapshot(doc);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Snapshot(doc), before);
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(Snapshot(doc), after);
    EXPECT_SOUND_MAP(doc);
}

TEST(CopyOperator, PlacesCopiesOfAVertexByEveryKind) {
    struct Row {
        const char* name;
        TransformParameters parameters;
        int32_t copies;
        FloatPoint source;
        std::vector<FloatPoint> images;  // closed forms
        int32_t vertexCount;             // the original included
    };
    // The cosine of 30 degrees, about 0.866. Turning (1, 0) about the origin by 30 and 60 degrees
    // gives (0.866, 0.5) and (0.5, 0.866).
    const double c30 = std::sqrt(3.0) / 2.0;
    // The quarter turns about (1, 1) carry the offset (2, 0) through (0, 2), (-2, 0) and (0, -2)
    // back to (2, 0), so four copies add only three vertices. Scaling by 2 about (1, 0) takes the
    // offset (1, 1) to (2, 2), hence the image (3, 2); the second copy uses the factor 2 again,
    // not 4, and falls on the same place.
    const Row rows[] = {
        {"translation (10, 0), n = 3",
         Params(kTransformTranslate, 10, 0, 0),
         3,
         {1, 2},
         {{11, 2}, {21, 2}, {31, 2}},
         4},
        {"rotation 30 degrees, n = 2",
         Params(kTransformRotate, 0, 0, kPi / 6),
         2,
         {1, 0},
         {{static_cast<float>(c30), 0.5f}, {0.5f, static_cast<float>(c30)}},
         3},
        // The fourth quarter turn lands on the original, which is reused.
        {"rotation 90 degrees, n = 4",
         Params(kTransformRotate, 1, 1, kPi / 2),
         4,
         {3, 1},
         {{1, 3}, {-1, 1}, {1, -1}, {3, 1}},
         4},
        // Every step has the same factor: the second copy merges.
        {"scaling 2, n = 2", Params(kTransformScale, 1, 0, 2.0), 2, {2, 1}, {{3, 2}}, 2},
        {"mirror in x = 2", Params(kTransformMirror, 2, 0, kPi / 2), 1, {0.5f, 3}, {{3.5f, 3}}, 2},
        {"no copies", Params(kTransformTranslate, 10, 0, 0), 0, {1, 2}, {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        const EditContext context = ViewContext();
        // The vertex is created and selected in a fresh model for each row, so the count
        // afterwards depends on that row alone.
        doc->SetVertexSelected(V(*doc, row.source.x, row.source.y), true, context);
        ClearMarks(*doc);
        Copy(*doc, row.parameters, row.copies, context);
        // The count catches two vertices lying on the same spot, which the search by position
        // below would not notice.
        EXPECT_EQ(doc->nodes.GetCount(), row.vertexCount);
        for (const FloatPoint& p : row.images) {
            maNode* v = VertexAt(*doc, p.x, p.y);
            ASSERT_NE(v, nullptr) << p.x << ", " << p.y;
            // This also covers the full turn, where the last image is the original vertex itself:
            // being landed on by a copy, it has to end up selected.
            EXPECT_TRUE(v->HasFlag(FlagShapeSelected));
        }
        EXPECT_SOUND_MAP(*doc);
    }
}

TEST(CopyOperator, CopyByParametersReadsTheDisplayPointInTheLengthUnit) {
    auto doc = NewModel();
    const EditContext context = ViewContext();
    doc->SetVertexSelected(V(*doc, 0.5, 0.5), true, context);
    doc->coordinates.lengthUnit = 1;  // millimetre
    ClearMarks(*doc);
    // The display point (100, -50) is read in millimetres, which makes a step of (0.1, -0.05) in
    // model coordinates. From (0.5, 0.5) the two copies therefore land on (0.6, 0.45) and (0.7,
    // 0.4).
    InOperation(
        *doc, context,
        [&] {
            doc->CopyByParameters(kTransformTranslate, FloatPoint{100, -50}, 0.0, 2, context);
        },
        std::make_unique<CopyOperation>());
    // The original and two copies. Had the point been taken in metres, the count would still be
    // right, and only the position checks below would fail.
    EXPECT_EQ(doc->nodes.GetCount(), 3);
    EXPECT_NE(VertexAt(*doc, 0.6, 0.45), nullptr);
    EXPECT_NE(VertexAt(*doc, 0.7, 0.4), nullptr);
}

// The image of p in the line through c with direction (cos a, sin a).
FloatPoint Reflect(FloatPoint p, FloatPoint c, double a) {
    // The offset from c is split by its projection on the unit direction; the part along the line
    // is kept and the part across it changes sign. For p = (1, 0), c = (2, 0) and a vertical line,
    // the projection is 0 and the image is (3, 0). This gives expected points that do not come
    // from the operator under test.
    const double ux = std::cos(a);
    const double uy = std::sin(a);
    const double dx = p.x - c.x;
    const double dy = p.y - c.y;
    const double along = dx * ux + dy * uy;
    return FloatPoint{static_cast<float>(c.x + 2 * along * ux - dx),
                      static_cast<float>(c.y + 2 * along * uy - dy)};
}

// A reflection reverses the sense of rotation, while a stored arc runs counterclockwise from its
// start to its end. The copy must therefore swap its ends, and the test checks this for lines in
// three directions.
TEST(CopyOperator, MirrorKeepsArcsCounterclockwise) {
    struct Row {
        const char* name;
        FloatPoint c;
        double angle;
    };
    const Row rows[] = {
        {"vertical line x = 2", {2, 0}, kPi / 2},
        {"line through (0,-1) at 30 degrees", {0, -1}, kPi / 6},
        {"horizontal line y = -3", {0, -3}, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        const EditContext context = ViewContext();
        // The quarter circle about the origin from A (1, 0) to B (0, 1).
        maNode* a = V(*doc, 1, 0);
        maNode* b = V(*doc, 0, 1);
        E(*doc, a, b, kPi / 2);
        maEdge* source = EdgeBetween(*doc, a, b);
        // The expected centre is computed below as the reflection of the origin, so the source arc
        // must really be centred there.
        ASSERT_NEAR(source->centreX, 0, 1e-6);
        doc->SetEdgeSelected(source, true, context);
        ClearMarks(*doc);

        Copy(*doc, Params(kTransformMirror, row.c.x, row.c.y, row.angle), 1, context);
        // For the line x = 2 the images are A' = (3, 0), B' = (4, 1) and the centre (4, 0). Seen
        // from that centre, B' lies at 90 degrees and A' at 180, so the counterclockwise quarter
        // runs from B' to A'.
        const FloatPoint a2 = Reflect(a->Point(), row.c, row.angle);
        const FloatPoint b2 = Reflect(b->Point(), row.c, row.angle);
        const FloatPoint o2 = Reflect(FloatPoint{0, 0}, row.c, row.angle);
        maNode* va = VertexAt(*doc, a2.x, a2.y);
        maNode* vb = VertexAt(*doc, b2.x, b2.y);
        ASSERT_TRUE(va && vb);
        maEdge* arc = EdgeBetween(*doc, va, vb);
        ASSERT_NE(arc, nullptr);
        // The image runs clockwise from A' to B': stored from B' to A'.
        EXPECT_EQ(arc->Start(), vb);
        EXPECT_EQ(arc->End(), va);
        EXPECT_NEAR(arc->centreX, o2.x, 1e-5);
        EXPECT_NEAR(arc->centreY, o2.y, 1e-5);
        EXPECT_NEAR(arc->radius, 1.0, 1e-5);
        // With the ends swapped, the sweep stays a quarter turn. Keeping the order A' to B' would
        // describe the other three quarters of the circle or need a negative sweep.
        EXPECT_NEAR(arc->SweepAngle(), kPi / 2, 1e-5);
        EXPECT_TRUE(arc->HasFlag(FlagShapeSelected));
        EXPECT_SOUND_MAP(*doc);
    }
}

TEST(CopyOperator, ReusedVertexTakesTheCopysLabelUnlessItHasNone) {
    auto doc = NewModel();
    const EditContext context = ViewContext();
    maNode* source = V(*doc, 0, 0);
    source->label = static_cast<int16_t>(doc->FindOrAddLabel("pin"));
    // The source at (0, 0) moved by (5, 0) lands exactly here, so the copy finds a vertex already
    // in place and its label passes to that vertex.
    maNode* plain = V(*doc, 5, 0);  // reused by the first copy
    maNode* other = V(*doc, 0, 5);
    other->label = static_cast<int16_t>(doc->FindOrAddLabel("keep"));
    // This vertex has no label and serves as the source of the second copy.
    maNode* bare = V(*doc, 9, 9);
    doc->SetVertexSelected(source, true, context);
    ClearMarks(*doc);
    Copy(*doc, Params(kTransformTranslate, 5, 0, 0), 1, context);
    // Still the four vertices created above: the copy was merged into the one at (5, 0).
    EXPECT_EQ(doc->nodes.GetCount(), 4);
    EXPECT_EQ(LabelOf(*doc, plain->label), "pin");

    // An unlabelled copy landing on a labelled vertex leaves its label.
    doc->ClearSelection(context);
    // The first copy left the vertex at (5, 0) selected, so the selection is emptied first;
    // otherwise that vertex would be copied along with this one.
    doc->SetVertexSelected(bare, true, context);
    ClearMarks(*doc);
    // The shift takes (9, 9) to (0, 5), where the vertex labelled "keep" stands.
    Copy(*doc, Params(kTransformTranslate, -9, -4, 0), 1, context);
    EXPECT_EQ(doc->nodes.GetCount(), 4);
    EXPECT_EQ(LabelOf(*doc, other->label), "keep");
}

// ---------------------------------------------------------------------------
// The stream

TEST(CopyOperator, StreamRoundTripsByteExactlyAndLeavesTheSourceAlone) {
    const EditContext context = ViewContext();
    Square s(context);
    CModelDocImpl& doc = *s.doc;
    doc.coordinates.lengthUnit = 1;  // millimetre: the scale is 1000 units per metre
    const std::string before = Snapshot(doc);
    const Bytes bytes = SelectionStream(doc, context);
    // Collecting and saving work on the model's own marks and links, yet the source must come out
    // exactly as it went in.
    EXPECT_EQ(Snapshot(doc), before);

    // The header takes 20 bytes, three 32-bit integers and a double. With four vertex records of
    // 56 bytes and four edge records of 116, the stream is 20 + 224 + 464 = 708 bytes long.
    ASSERT_EQ(bytes.size(), 20u + 4 * 56 + 4 * 116);
    int32_t counts[3];
    std::memcpy(counts, bytes.data(), sizeof counts);
    EXPECT_EQ(counts[0], 4);
    EXPECT_EQ(counts[1], 4);
    double scale = 0;
    // The double starts at byte 12, which is not a multiple of 8, so it is copied out instead of
    // being read through a cast pointer.
    std::memcpy(&scale, bytes.data() + 12, sizeof scale);
    EXPECT_NEAR(scale, 1000.0, 1e-9);
    // Vertex 0: its label record's name lies 36 bytes into the record.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 20 + 36), "pin");
    // Edge 0 (a to b): left block "iron", edge "seam", right block none.
    const std::size_t edge0 = 20 + 4 * 56;
    // An edge record holds three label records of 28 bytes at offsets 32, 60 and 88, which fill it
    // up to 116, and each has its name 8 bytes in.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + edge0 + 32 + 8), "iron");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + edge0 + 60 + 8), "seam");
    // A zero first byte is an empty name: the edge is the lower side of the square, with no block
    // on its right.
    EXPECT_EQ(bytes[edge0 + 88 + 8], 0);

    // The scale is that of the writing model: a reader of the same unit
    // writes the same bytes again.
    auto other = NewModel();
    other->coordinates.lengthUnit = 1;
    CopyOperator set(*other);
    LoadBytes(set, bytes);
    EXPECT_EQ(set.Nodes().GetCount(), 4);
    EXPECT_EQ(set.Edges().GetCount(), 4);
    EXPECT_EQ(SaveBytes(set), bytes);
    for (const CopyOperator::CopiedNode& c : set.Nodes()) {
        EXPECT_FALSE(c.record.HasFlag(FlagLinked));
        // Each corner of the square has edges, so each must refer to one; a negative ring
        // reference would mean that the connection was lost on the way.
        EXPECT_GE(c.ringRef, 0);
    }
}

TEST(CopyOperator, PasteIntoAnotherModelTakesFreeIdsAndCreatesLabels) {
    const EditContext context = ViewContext();
    Square s(context);
    const Bytes bytes = SelectionStream(*s.doc, context);
    // The entity id of the vertex at (1, 0), which the paste puts back at the same place. The test
    // follows this one id through both rows.
    const int32_t sourceId = s.v[1]->entity.id;

    struct Row {
        const char* name;
        bool occupy;  // the target already has an entity with the id
    };
    for (const Row row : {Row{"ids free", false}, Row{"id in use", true}}) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        doc->coordinates.lengthUnit = 4;  // inch: coordinates are placed unchanged
        maNode* occupant = nullptr;
        if (row.occupy) {
            occupant = V(*doc, 50, 50);
            // The id is claimed before the paste, so the pasted vertex meets it already in use.
            doc->GetAttributes()->RegisterEntity(&occupant->entity, sourceId);
        }
        doc->SetModifiedFlag(false);
        const std::string before = Snapshot(*doc);
        InOperation(
            *doc, context,
            [&] {
                // A translation by zero with one copy inserts the content of the stream at its own
                // coordinates. No selection is collected here, since Load supplies the vertices
                // and edges.
                CopyOperator paste(Params(kTransformTranslate, 0, 0, 0), 1, *doc, context);
                LoadBytes(paste, bytes);
                paste.InsertCopies();
            },
            std::make_unique<PasteOperation>());
        EXPECT_SOUND_MAP(*doc);
        maNode* b = VertexAt(*doc, 1, 0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(BlockCount(*doc), 1);
        EXPECT_EQ(LabelOf(*doc, BlockLeftOf(*doc, VertexAt(*doc, 0, 0), b)->label), "iron");
        // The target model started without labels, so finding the name shows that the paste
        // created the record.
        EXPECT_GE(doc->FindLabel("seam"), 0);
        if (row.occupy) {
            // The entity already in the model keeps its id and the pasted one takes another. In
            // the other row the id is free and is taken over from the stream.
            EXPECT_NE(b->entity.id, sourceId);
            EXPECT_EQ(doc->FindEntity(sourceId), &occupant->entity);
        } else {
            EXPECT_EQ(b->entity.id, sourceId);
            EXPECT_EQ(doc->FindEntity(sourceId), &b->entity);
        }
        // The next id to be given out must lie beyond the one from the stream, or a later entity
        // could receive an id already in use.
        EXPECT_GT(doc->GetAttributes()->GetNextId(), sourceId);

        const std::string after = Snapshot(*doc);
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(Snapshot(*doc), before);
        ASSERT_TRUE(doc->Redo());
        EXPECT_EQ(Snapshot(*doc), after);
    }
}

// Byte offsets into the stream of the square (4 vertices, 4 edges).
constexpr std::size_t kVertex0 = 20;
// The edges follow directly after the four vertex records, so the first one starts at byte 244.
constexpr std::size_t kEdge0 = 20 + 4 * 56;

TEST(CopyOperator, DamagedStreamsAreRefusedAndChangeNothing) {
    const EditContext context = ViewContext();
    Square s(context);
    const Bytes good = SelectionStream(*s.doc, context);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // The two ways of refusal: a value that breaks a rule raises an archive exception with the
    // cause badIndex, and a stream that ends too early raises a file exception with the cause
    // endOfFile.
    enum Kind { kArchive5, kEndOfFile14 };
    struct Row {
        const char* name;
        std::function<void(Bytes&)> damage;
        Kind expected;
    };
    // Each row damages one field of an otherwise good stream, so a refusal can be put down to that
    // field. Four edges have eight ends, so ring references up to 7 are in range and 8 is the
    // first one outside. An edge count of 5 asks for 116 bytes more than there are and so runs
    // into the end of the stream, as the huge vertex count does.
    const Row rows[] = {
        {"negative vertex count", [](Bytes& b) { PutI32(b, 0, -1); }, kArchive5},
        {"negative edge count", [](Bytes& b) { PutI32(b, 4, -7); }, kArchive5},
        {"negative highest id", [](Bytes& b) { PutI32(b, 8, -2); }, kArchive5},
        {"vertex count beyond the stream", [](Bytes& b) { PutI32(b, 0, 0x7fffffff); },
         kEndOfFile14},
        {"edge count one too many", [](Bytes& b) { PutI32(b, 4, 5); }, kEndOfFile14},
        {"negative vertex id", [](Bytes& b) { PutI32(b, kVertex0, -5); }, kArchive5},
        {"NaN coordinate", [nan](Bytes& b) { PutF32(b, kVertex0 + 12, nan); }, kArchive5},
        {"negative spacing", [](Bytes& b) { PutF32(b, kVertex0 + 20, -1.0f); }, kArchive5},
        {"ring reference past the edges", [](Bytes& b) { PutI32(b, kVertex0 + 24, 8); }, kArchive5},
        {"ring reference -2", [](Bytes& b) { PutI32(b, kVertex0 + 24, -2); }, kArchive5},
        {"label name without terminator",
         [](Bytes& b) { std::memset(b.data() + kVertex0 + 36, 'x', 17); }, kArchive5},
        {"edge end not a copied vertex",
         [](Bytes& b) { b[kEdge0 + 5] = static_cast<uint8_t>(b[kEdge0 + 5] & ~0x10); }, kArchive5},
        {"negative radius", [](Bytes& b) { PutF32(b, kEdge0 + 12, -1.0f); }, kArchive5},
        {"infinite centre", [inf](Bytes& b) { PutF32(b, kEdge0 + 20, inf); }, kArchive5},
        {"start index = vertex count", [](Bytes& b) { PutI32(b, kEdge0 + 24, 4); }, kArchive5},
        {"end index -1", [](Bytes& b) { PutI32(b, kEdge0 + 28, -1); }, kArchive5},
        {"edge label without terminator",
         [](Bytes& b) { std::memset(b.data() + kEdge0 + 88 + 8, 'y', 17); }, kArchive5},
    };
    // Truncations: every cut of the stream short of its end.
    std::vector<Row> cuts;
    // The cuts fall in the header (0, 3, 19), right behind it (20), one byte before the end of
    // vertex 0 (75), right behind the vertices (244), one byte before the end of edge 0 (359) and
    // one byte before the end of the stream (707).
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{19}, std::size_t{20},
                                   kVertex0 + 55, kEdge0, kEdge0 + 115, good.size() - 1}) {
        // The size is captured by value because the function is called only after this loop has
        // finished.
        cuts.push_back(Row{"truncated", [size](Bytes& b) { b.resize(size); }, kEndOfFile14});
    }

    // All rows share this model, so a trace left by one damaged stream would show up in a later
    // row or in the final snapshot.
    auto doc = NewModel();
    const std::string before = Snapshot(*doc);
    auto check = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        Bytes bytes = good;
        row.damage(bytes);
        CopyOperator set(*doc);
        LoadBytes(set, good);  // a set that a failed load must leave alone
        // Reaching the line after the load is a failure in itself. Otherwise the type of the
        // exception is matched against the row, and its cause is checked as well.
        try {
            LoadBytes(set, bytes);
            ADD_FAILURE() << "loaded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(row.expected, kArchive5);
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        } catch (const CFileException& e) {
            EXPECT_EQ(row.expected, kEndOfFile14);
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        }
        EXPECT_EQ(set.Nodes().GetCount(), 4);
        // Saving the set again gives the bytes of the first, good load: a failed load must not
        // replace even part of the content.
        EXPECT_EQ(SaveBytes(set), good);
        // A paste of the damaged stream leaves the model as it was.
        InOperation(*doc, ViewContext(), [&] {
            CopyOperator paste(Params(kTransformTranslate, 0, 0, 0), 1, *doc, ViewContext());
            // The exception is caught inside the operation, so that the operation still ends
            // normally. Load throws before InsertCopies is reached.
            try {
                LoadBytes(paste, bytes);
                paste.InsertCopies();
            } catch (const CException&) {
            }
        });
        // Labels are counted too, because a paste creates them as well as geometry.
        EXPECT_EQ(doc->nodes.GetCount(), 0);
        EXPECT_EQ(doc->labels.GetCount(), 0);
    };
    for (const Row& row : rows) check(row);
    for (const Row& row : cuts) check(row);
    // Nothing was recorded beyond empty operations: undoing them all gives
    // back the empty model.
    while (doc->Undo()) {
    }
    EXPECT_EQ(Snapshot(*doc), before);
}

// Unlike the damage above, these flag bits do not make the stream invalid. The load succeeds, but
// the bits must not reach the copied records.
TEST(CopyOperator, StrayFreeBitInAStreamIsDropped) {
    const EditContext context = ViewContext();
    Square s(context);
    Bytes bytes = SelectionStream(*s.doc, context);
    bytes[kVertex0 + 4] |= 0x01;  // FlagFree in vertex 0's flag word
    bytes[kEdge0 + 4] |= 0x03;    // FlagFree and FlagLinked in edge 0's
    auto doc = NewModel();
    CopyOperator set(*doc);
    LoadBytes(set, bytes);
    ASSERT_EQ(set.Nodes().GetCount(), 4);
    for (const CopyOperator::CopiedNode& c : set.Nodes()) EXPECT_FALSE(c.record.HasFlag(FlagFree));
    for (const CopyOperator::CopiedEdge& c : set.Edges()) {
        EXPECT_FALSE(c.record.HasFlag(FlagFree));
        EXPECT_FALSE(c.record.HasFlag(FlagLinked));
    }
}

// ---------------------------------------------------------------------------
// Dragging

TEST(CopyOperator, DragCopyCollectsStretchedEdgesAndMovesBack) {
    auto doc = NewModel();
    const EditContext context = ViewContext();
    maNode* a = V(*doc, 0, 0);
    maNode* b = V(*doc, 2, 0);
    maNode* c = V(*doc, 1, 2);
    E(*doc, a, b);
    E(*doc, b, c, kPi / 3);
    doc->SetVertexSelected(b, true, context);
    const std::string before = Snapshot(*doc);

    // Only the vertex b is selected, and it is the common end of both edges. The drag starts from
    // it with a step of (1, 1).
    doc->BeginDragCopy(Params(kTransformTranslate, 1, 1, 0), context);
    ASSERT_NE(doc->copier, nullptr);
    // The operator belongs to the document and is gone after EndDragCopy, so neither this
    // reference nor the records reached through it may be used beyond that call.
    CopyOperator& drag = *doc->copier;
    ClearMarks(*doc);
    // Starting a drag collects copies but leaves the model itself unchanged, apart from the marks
    // cleared just above.
    EXPECT_EQ(Snapshot(*doc), before);
    ASSERT_EQ(drag.Nodes().GetCount(), 1);
    // Both edges are collected although their other ends a and c are not selected, since they have
    // to stretch while b moves.
    ASSERT_EQ(drag.Edges().GetCount(), 2);
    CopyOperator::CopiedNode& moved = *drag.Nodes().At(0);
    EXPECT_EQ(moved.source, b);

    drag.SetStep(1);
    drag.MoveNodeToStep(&moved.record);
    // One step from (2, 0) by (1, 1) gives (3, 1). These small whole numbers are exact in a float,
    // so no tolerance is needed.
    EXPECT_EQ(moved.record.x, 3.0f);
    EXPECT_EQ(moved.record.y, 1.0f);
    for (CopyOperator::CopiedEdge& e : drag.Edges()) {
        drag.MoveEdgeToStep(&e);
        if (e.record.IsArc()) {
            // One copied end: the arc keeps its sweep between its ends.
            EXPECT_NEAR(e.record.SweepAngle(), kPi / 3, 1e-6);
        }
    }
    // Moving back must restore the starting position exactly, so that a drag can go on to another
    // step without adding up errors.
    drag.MoveNodeBack(&moved.record);
    EXPECT_EQ(moved.record.x, 2.0f);
    EXPECT_EQ(moved.record.y, 0.0f);
    doc->EndDragCopy();
    EXPECT_EQ(doc->copier, nullptr);
}

}  // namespace

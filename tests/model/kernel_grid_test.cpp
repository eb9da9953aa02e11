// The editing kernel's grid only narrows its searches: on seeded random
// models (segments, arcs, crossings, vertices on edges, shared ends) every
// search answers as the walk over the whole pool does, and models drawn with
// and without the grid come out record for record the same, through undo,
// redo and drawing on after an undo.

#include "model/kernel_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/editing_kernel.h"
#include "model/model_records.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;

// Turns the grid on or off for its lifetime.
class KernelGridSwitch {
  public:
    explicit KernelGridSwitch(bool on) : before(KernelGrid::Enabled()) {
        KernelGrid::Enabled() = on;
    }
    ~KernelGridSwitch() { KernelGrid::Enabled() = before; }
    KernelGridSwitch(const KernelGridSwitch&) = delete;
    KernelGridSwitch& operator=(const KernelGridSwitch&) = delete;

  private:
    bool before;
};

// Every live record by pool index: coordinates, flags, arc data and the
// links between records as indices, so that two documents compare.
std::string KernelGridStructure(CModelDocImpl& doc) {
    std::ostringstream out;
    out.precision(9);
    auto tipName = [&](const maTip* t) -> std::string {
        if (t == nullptr) return "-";
        return std::to_string(doc.edges.IndexOf(t->edge)) + "." + std::to_string(t->index);
    };
    auto areaName = [&](const maArea* a) -> std::string {
        return a == nullptr ? "-" : std::to_string(doc.areas.IndexOf(a));
    };
    for (maNode& v : doc.nodes) {
        out << "N" << doc.nodes.IndexOf(&v) << " f" << v.flags << " (" << v.x << "," << v.y
            << ") s" << v.spacing << " ring ";
        if (v.HasFlag(FlagIsolated)) {
            out << "area " << areaName(static_cast<const maArea*>(v.ring));
        } else {
            out << tipName(static_cast<const maTip*>(v.ring));
        }
        out << "\n";
    }
    for (maEdge& e : doc.edges) {
        out << "E" << doc.edges.IndexOf(&e) << " f" << e.flags << " r" << e.radius << " c("
            << e.centreX << "," << e.centreY << ")";
        for (const maTip& t : e.tips) {
            out << " [" << (t.node ? std::to_string(doc.nodes.IndexOf(t.node)) : "-") << " "
                << tipName(t.next) << " " << areaName(t.area) << "]";
        }
        out << "\n";
    }
    for (maArea& a : doc.areas) {
        out << "A" << doc.areas.IndexOf(&a) << " f" << a.flags << " p" << areaName(a.parent)
            << " n" << areaName(a.next) << "\n";
    }
    const FloatRect x = doc.GetExtentRect();
    out << "extent " << x.x0 << "," << x.y0 << "," << x.x1 << "," << x.y1 << " tol "
        << doc.tolerance << "\n";
    return out.str();
}

// Coordinates from the generator's integers: portable for a seed.
double KernelGridCoordinate(std::mt19937& rng, double span) {
    return static_cast<double>(rng() % 100001u) / 100000.0 * span;
}

// One step of a drawing script.
struct KernelGridStep {
    enum class Kind { Edge, Vertex, Undo, Redo } kind = Kind::Edge;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, angle = 0;
};

struct KernelGridFixture {
    const char* name;
    uint32_t seed;
    int steps;
    double span;       // the model's size
    double shortest;   // edges are this long at least ...
    double longest;    // ... and at most this long
    int arcsPerTen;    // arcs among ten edges
    int reusePerTen;   // edges starting at an earlier end among ten
    int undoPerTwenty; // undo steps among twenty (a redo follows every other)
};

const KernelGridFixture kKernelGridFixtures[] = {
    {"short segments, many crossings", 11u, 120, 10.0, 0.5, 3.0, 0, 3, 2},
    {"long segments across the model", 23u, 60, 10.0, 4.0, 9.0, 0, 2, 2},
    {"arcs and segments", 37u, 90, 10.0, 0.5, 4.0, 4, 3, 2},
    {"tiny model", 41u, 80, 1.0e-3, 1.0e-4, 6.0e-4, 2, 4, 3},
    {"far from the origin", 53u, 80, 5.0, 0.2, 2.0, 2, 3, 2},
    {"dense shared ends, no undo", 67u, 150, 4.0, 0.1, 1.5, 1, 6, 0},
};

std::vector<KernelGridStep> KernelGridScript(const KernelGridFixture& f) {
    std::mt19937 rng(f.seed);
    const double offset = f.name[0] == 'f' ? 1.0e4 : 0.0;
    std::vector<KernelGridStep> steps;
    std::vector<std::pair<double, double>> ends;
    for (int i = 0; i < f.steps; ++i) {
        KernelGridStep s;
        const uint32_t roll = rng() % 20u;
        if (roll < static_cast<uint32_t>(f.undoPerTwenty) && !steps.empty()) {
            s.kind = (rng() % 2u == 0u) ? KernelGridStep::Kind::Undo : KernelGridStep::Kind::Redo;
            steps.push_back(s);
            continue;
        }
        if (roll == 19u) {
            s.kind = KernelGridStep::Kind::Vertex;
            s.x0 = offset + KernelGridCoordinate(rng, f.span);
            s.y0 = offset + KernelGridCoordinate(rng, f.span);
            steps.push_back(s);
            continue;
        }
        if (!ends.empty() && rng() % 10u < static_cast<uint32_t>(f.reusePerTen)) {
            const auto& e = ends[rng() % ends.size()];
            s.x0 = e.first;
            s.y0 = e.second;
        } else {
            s.x0 = offset + KernelGridCoordinate(rng, f.span);
            s.y0 = offset + KernelGridCoordinate(rng, f.span);
        }
        const double length = f.shortest + KernelGridCoordinate(rng, f.longest - f.shortest);
        const double turn = KernelGridCoordinate(rng, 6.283185307179586);
        s.x1 = s.x0 + length * std::cos(turn);
        s.y1 = s.y0 + length * std::sin(turn);
        if (rng() % 10u < static_cast<uint32_t>(f.arcsPerTen)) {
            s.angle = (rng() % 2u == 0u ? 1.0 : -1.0) * (0.3 + KernelGridCoordinate(rng, 2.5));
        }
        ends.emplace_back(s.x1, s.y1);
        steps.push_back(s);
    }
    return steps;
}

void KernelGridApply(CModelDocImpl& doc, const KernelGridStep& s, double t) {
    switch (s.kind) {
        case KernelGridStep::Kind::Undo:
            doc.Undo();
            return;
        case KernelGridStep::Kind::Redo:
            doc.Redo();
            return;
        case KernelGridStep::Kind::Vertex:
            InOperation(doc, ViewContext(), [&] { doc.FindOrAddNode(s.x0, s.y0, t, ViewContext()); });
            return;
        case KernelGridStep::Kind::Edge:
            InOperation(doc, ViewContext(), [&] {
                maNode* a = doc.FindOrAddNode(s.x0, s.y0, t, ViewContext());
                maNode* b = doc.FindOrAddNode(s.x1, s.y1, t, ViewContext());
                doc.InsertEdge(a, b, s.angle, t);
            });
            return;
    }
}

// Asks the document's searches at points near vertices, on edges and
// anywhere, with radii from zero to beyond the model, with the grid and
// without it, and expects the same records.
void KernelGridExpectSameAnswers(CModelDocImpl& doc, const KernelGridFixture& f,
                                 std::mt19937& rng) {
    std::vector<maNode*> vertices;
    for (maNode& v : doc.nodes) vertices.push_back(&v);
    const double offset = f.name[0] == 'f' ? 1.0e4 : 0.0;
    const double radii[] = {0.0, f.shortest * 1.0e-3, f.shortest * 0.1, f.shortest, f.span * 0.5,
                            f.span * 3.0};
    for (int q = 0; q < 40; ++q) {
        double x = offset + KernelGridCoordinate(rng, f.span);
        double y = offset + KernelGridCoordinate(rng, f.span);
        if (q % 2 == 0 && !vertices.empty()) {
            const maNode* v = vertices[rng() % vertices.size()];
            // On a vertex, or just off it.
            x = v->x + (q % 4 == 0 ? 0.0 : f.shortest * 1.0e-3);
            y = v->y;
        }
        for (double r : radii) {
            maNode* nearestOn = nullptr;
            maNode* withinOn = nullptr;
            {
                KernelGridSwitch on(true);
                nearestOn = doc.NearestNode(x, y, r);
                withinOn = doc.NodeWithin(x, y, r);
            }
            KernelGridSwitch off(false);
            EXPECT_EQ(nearestOn, doc.NearestNode(x, y, r)) << "nearest at " << x << "," << y << " r " << r;
            EXPECT_EQ(withinOn, doc.NodeWithin(x, y, r)) << "within at " << x << "," << y << " r " << r;
        }
    }
}

TEST(KernelGrid, SearchesAnswerAsTheFullWalk) {
    for (const KernelGridFixture& f : kKernelGridFixtures) {
        SCOPED_TRACE(f.name);
        KernelGridSwitch on(true);
        auto doc = NewModel();
        const double t = f.shortest * 2.0e-3;
        std::mt19937 rng(f.seed * 7u + 1u);
        const std::vector<KernelGridStep> script = KernelGridScript(f);
        for (std::size_t i = 0; i < script.size(); ++i) {
            KernelGridApply(*doc, script[i], t);
            if (i % 15 == 14 || i + 1 == script.size()) KernelGridExpectSameAnswers(*doc, f, rng);
        }
        EXPECT_EQ(FaultText(PlanarMapFaults(*doc)), "");
        ASSERT_GT(doc->edges.GetCount(), 10);
    }
}

TEST(KernelGrid, ModelsDrawnWithAndWithoutTheGridAreTheSame) {
    for (const KernelGridFixture& f : kKernelGridFixtures) {
        SCOPED_TRACE(f.name);
        auto withGrid = NewModel();
        auto withoutGrid = NewModel();
        const double t = f.shortest * 2.0e-3;
        const std::vector<KernelGridStep> script = KernelGridScript(f);
        int crossings = 0;
        for (std::size_t i = 0; i < script.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const int before = withGrid->nodes.GetCount();
            {
                KernelGridSwitch on(true);
                KernelGridApply(*withGrid, script[i], t);
            }
            {
                KernelGridSwitch off(false);
                KernelGridApply(*withoutGrid, script[i], t);
            }
            if (script[i].kind == KernelGridStep::Kind::Edge &&
                withGrid->nodes.GetCount() > before + 2) {
                ++crossings;
            }
            ASSERT_EQ(KernelGridStructure(*withGrid), KernelGridStructure(*withoutGrid));
        }
        // The scripts exercise cutting, not only drawing side by side.
        EXPECT_GT(crossings, 0);
    }
}

// Edits outside the kernel (a whole undo history back, then forward) make
// the grid stale; the next search must see the restored records, not the
// ones the grid last heard of.
TEST(KernelGrid, SearchesFollowUndoAndRedoOfWholeHistories) {
    const KernelGridFixture& f = kKernelGridFixtures[0];
    KernelGridSwitch on(true);
    auto doc = NewModel();
    const double t = f.shortest * 2.0e-3;
    std::vector<KernelGridStep> script = KernelGridScript(f);
    int edits = 0;
    for (const KernelGridStep& s : script) {
        if (s.kind != KernelGridStep::Kind::Edge || edits == 20) continue;
        KernelGridApply(*doc, s, t);
        ++edits;
    }
    std::mt19937 rng(5u);
    while (doc->Undo()) {
    }
    EXPECT_EQ(doc->NearestNode(1.0, 1.0, 100.0), nullptr);
    KernelGridExpectSameAnswers(*doc, f, rng);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(doc->Redo());
    KernelGridExpectSameAnswers(*doc, f, rng);
    while (doc->Redo()) {
    }
    KernelGridExpectSameAnswers(*doc, f, rng);
    EXPECT_NE(doc->NearestNode(1.0, 1.0, 100.0), nullptr);
}

}  // namespace

// The node estimate of one block from the spacing its boundary is laid out
// with (see EstimateBlockNodes in mesh/area_cutting.h).

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/area_cutting.h"
#include "model/model_records.h"
#include "model/record_walk.h"

using namespace ModelOnlySpace;

namespace MeshSpace {

namespace {

// Nodes per unit of the integral of 1/h²: a mesh of equilateral triangles
// of side h has 2/√3 = 1.155 nodes per h²; the front's triangles are
// somewhat smaller than ideal.
constexpr double kNodesPerSquareSpacing = 1.3;

// How fast the spacing grows away from a finer part of the boundary into a
// block, per unit of distance: the front and the cutter's chords carry a
// fine boundary's spacing inwards and let it coarsen at about this rate
// (fitted on a plate with a fine hole and on squares graded from corners
// and from a side: the estimates come within 0.8 to 1.3 times the nodes
// built).
constexpr double kSpacingGrowth = 0.1;

// Segments a boundary edge is followed by: the straight ones are sampled
// for their spacing, the arcs for their shape as well.
constexpr int kStraightSamples = 4;
constexpr int kArcSamples = 16;

// At most this many cells of the integration per block (fewer for a long
// boundary, see kFieldWork): beyond it the cells left are taken whole, five
// points each.
constexpr std::size_t kCellBudget = 10000;
// At most about this many looks at a sample or a segment per block.
constexpr std::size_t kFieldWork = 10'000'000;

struct SpacingSample {
    double x;
    double y;
    double h;
};

// A stretch of the boundary with the spacing at its ends (linear between
// them, as an edge's graded layout is along its length).
struct Segment {
    double x0, y0, x1, y1;
    double h0, h1;
};

// The boundary of one block as straight segments (arcs followed closely)
// and as spacing samples.
class BlockBoundary {
  public:
    void AddEdge(const maEdge& e) {
        const maNode* s = e.Start();
        const maNode* t = e.End();
        if (s == nullptr || t == nullptr) return;
        double spacingStart = s->spacing > 0.0f ? s->spacing : 0.0;
        double spacingEnd = t->spacing > 0.0f ? t->spacing : 0.0;
        if (spacingStart == 0.0) spacingStart = spacingEnd;
        if (spacingEnd == 0.0) spacingEnd = spacingStart;
        const int n = e.IsArc() ? kArcSamples : kStraightSamples;
        const double sweep = e.IsArc() ? e.SweepAngle() : 0.0;
        const double cx = e.centreX, cy = e.centreY;
        const double radius = std::hypot(s->x - cx, s->y - cy);
        const double start = std::atan2(s->y - cy, s->x - cx);
        double px = s->x, py = s->y, ph = 0.0;
        for (int i = 0; i <= n; ++i) {
            double x = 0.0, y = 0.0;
            if (i == n) {
                x = t->x;
                y = t->y;
            } else if (e.IsArc()) {
                const double a = start + sweep * i / n;
                x = cx + radius * std::cos(a);
                y = cy + radius * std::sin(a);
            } else {
                x = s->x + (static_cast<double>(t->x) - s->x) * i / n;
                y = s->y + (static_cast<double>(t->y) - s->y) * i / n;
            }
            // Between the ends' spacings by the distances to them, as
            // maEdge::InterpolateSpacing; an end without spacing takes the
            // other's.
            const double ds = std::hypot(x - s->x, y - s->y);
            const double de = std::hypot(x - t->x, y - t->y);
            const double h =
                ds + de > 0.0 ? (ds * spacingEnd + de * spacingStart) / (ds + de) : spacingStart;
            if (i > 0) {
                segments.push_back(Segment{px, py, x, y, ph, h});
                const double length = std::hypot(x - px, y - py);
                if (length > 0.0 && ph > 0.0 && h > 0.0)
                    steepest = std::max(steepest, std::fabs(h - ph) / length);
            }
            px = x;
            py = y;
            ph = h;
            AddSample(x, y, h);
        }
    }
    void AddSample(double x, double y, double h) {
        if (!(h > 0.0) || !std::isfinite(h)) return;
        samples.push_back(SpacingSample{x, y, h});
        finest = samples.size() == 1 ? h : std::min(finest, h);
        coarsest = samples.size() == 1 ? h : std::max(coarsest, h);
    }

    // The spacing the mesh is expected to have at (x, y): each sample's
    // spacing grown with the distance from it, the least of them, never
    // coarser than the block's coarsest boundary spacing.
    double Spacing(double x, double y) const {
        double h = coarsest;
        for (const SpacingSample& s : samples)
            h = std::min(h, s.h + kSpacingGrowth * std::hypot(x - s.x, y - s.y));
        // Along a segment: from the point nearest to (x, y).
        for (const Segment& g : segments) {
            if (!(g.h0 > 0.0) || !(g.h1 > 0.0)) continue;
            const double dx = g.x1 - g.x0, dy = g.y1 - g.y0;
            const double length2 = dx * dx + dy * dy;
            if (!(length2 > 0.0)) continue;
            const double t = ((x - g.x0) * dx + (y - g.y0) * dy) / length2;
            if (t <= 0.0 || t >= 1.0) continue;  // the ends are samples
            const double d = std::hypot(x - (g.x0 + t * dx), y - (g.y0 + t * dy));
            h = std::min(h, g.h0 + t * (g.h1 - g.h0) + kSpacingGrowth * d);
        }
        return h;
    }
    // Inside the block (even-odd over all its contours, holes included).
    bool Inside(double x, double y) const {
        bool inside = false;
        for (const Segment& g : segments) {
            if ((g.y0 > y) == (g.y1 > y)) continue;
            const double at = g.x0 + (y - g.y0) * (g.x1 - g.x0) / (g.y1 - g.y0);
            if (at > x) inside = !inside;
        }
        return inside;
    }

    // The integral over the block of 1/h² − 1/coarsest²: the nodes the
    // finer parts add to a mesh of the coarsest spacing. Cells are split
    // while the spacing may change by more than a fifth across them, and
    // skipped where no sample is near enough to make it finer than the
    // coarsest.
    double FinerExcess() const {
        if (samples.empty() || !(coarsest > finest)) return 0.0;
        double minX = segments.empty() ? samples[0].x : segments[0].x0;
        double maxX = minX, minY = segments.empty() ? samples[0].y : segments[0].y0, maxY = minY;
        for (const Segment& g : segments) {
            minX = std::min({minX, g.x0, g.x1});
            maxX = std::max({maxX, g.x0, g.x1});
            minY = std::min({minY, g.y0, g.y1});
            maxY = std::max({maxY, g.y0, g.y1});
        }
        struct Cell {
            double cx, cy, half;
        };
        const double half0 = 0.5 * std::max(maxX - minX, maxY - minY);
        if (!(half0 > 0.0)) return 0.0;
        std::vector<Cell> stack{{0.5 * (minX + maxX), 0.5 * (minY + maxY), half0}};
        const double coarseTerm = 1.0 / (coarsest * coarsest);
        const auto excess = [&](double x, double y) {
            if (!Inside(x, y)) return 0.0;
            const double h = Spacing(x, y);
            return 1.0 / (h * h) - coarseTerm;
        };
        double total = 0.0;
        int cells = 0;
        // Each cell looks at every sample and segment: a long boundary gets
        // fewer, larger cells.
        const int budget = static_cast<int>(std::clamp<std::size_t>(
            kFieldWork / (samples.size() + segments.size() + 1), 256, kCellBudget));
        while (!stack.empty()) {
            const Cell c = stack.back();
            stack.pop_back();
            ++cells;
            const double h = Spacing(c.cx, c.cy);
            // The spacing changes by at most this much from the centre to
            // a corner.
            const double reach = std::max(kSpacingGrowth, steepest) * c.half * std::sqrt(2.0);
            if (h - reach >= coarsest) continue;  // nothing finer anywhere in the cell
            if (reach > 0.2 * h && cells + static_cast<int>(stack.size()) < budget) {
                const double q = 0.5 * c.half;
                stack.push_back(Cell{c.cx - q, c.cy - q, q});
                stack.push_back(Cell{c.cx + q, c.cy - q, q});
                stack.push_back(Cell{c.cx - q, c.cy + q, q});
                stack.push_back(Cell{c.cx + q, c.cy + q, q});
                continue;
            }
            // The centre and four inner points, each standing for a fifth.
            const double q = 0.5 * c.half;
            const double sum = excess(c.cx, c.cy) + excess(c.cx - q, c.cy - q) +
                               excess(c.cx + q, c.cy - q) + excess(c.cx - q, c.cy + q) +
                               excess(c.cx + q, c.cy + q);
            total += sum / 5.0 * (4.0 * c.half * c.half);
        }
        return total;
    }

    std::vector<SpacingSample> samples;
    std::vector<Segment> segments;
    double finest = 0.0;
    double coarsest = 0.0;
    double steepest = 0.0;  // the largest change of spacing per length along a segment
};

}  // namespace

namespace {

// 1.3 × the integral of 1/h² over the region the records enclose (even-odd
// over their contours), with the records' lone vertices as samples.
double EstimateRecords(const std::vector<const maArea*>& records) {
    BlockBoundary boundary;
    double area = 0.0;
    for (const maArea* r : records) {
        if (r->HasFlag(FlagLoneNode)) {
            if (const maNode* v = r->LoneVertex()) boundary.AddSample(v->x, v->y, v->spacing);
        } else if (r->ContourTip() != nullptr) {
            for (const maTip* t : ContourTips(*r)) boundary.AddEdge(*t->edge);
            area += r->SignedArea();
        }
    }
    if (boundary.samples.empty() || !(area > 0.0)) return 0.0;
    // Spacings equal but for rounding: one spacing.
    if (boundary.coarsest <= boundary.finest * (1.0 + 1e-6))
        return kNodesPerSquareSpacing * area / (boundary.finest * boundary.finest);
    const double coarse = boundary.coarsest;
    return kNodesPerSquareSpacing * (area / (coarse * coarse) + boundary.FinerExcess());
}

}  // namespace

double EstimateBlockNodes(const maArea& block) {
    // The block's record and those linked after it: before a build cuts it,
    // its holes (negative area) and lone vertices, estimated together with
    // its contour, as a hole's spacing reaches into the block around it;
    // once cut, its pieces (positive area, no holes left), each estimated
    // on its own so that the cost stays that of the pieces.
    std::vector<const maArea*> family;
    bool cut = false;
    FindAlongLinks(
        &block, [](const maArea* r) -> const maArea* { return r->next; },
        [&](const maArea* r) {
            family.push_back(r);
            if (r != &block && !r->HasFlag(FlagLoneNode) && r->ContourTip() != nullptr &&
                r->SignedArea() > 0.0)
                cut = true;
            return false;
        });
    if (!cut) return EstimateRecords(family);
    double total = 0.0;
    for (const maArea* r : family) {
        if (r->HasFlag(FlagLoneNode) || r->ContourTip() == nullptr) continue;
        total += EstimateRecords({r});
    }
    return total;
}

}  // namespace MeshSpace

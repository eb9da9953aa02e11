/*
 * Turns field values into things to draw: level numbers and their colours, the polygons of each
 * level inside a triangle, isoline segments and arrow outlines. Level numbers and level limits are
 * two views of one division of the range and must change together, because the triangle splitter
 * picks levels with one and cuts with the other. Triangles are treated as linear in their corner
 * values; with squareY they are linear in x and y squared, so cuts are made in those coordinates
 * and y is rooted back at the end, which needs corners with y of 0 or more.
 */
#include "post/field_levels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ShowSpace {

// ---------------------------------------------------------------------------
// Levels.

int ValueToLevelIndex(double v, double min, double max, int n) {
    // Level 0 takes values up to min, level n - 1 those above max, and the n - 2 levels between
    // split the range into equal steps, each including its upper limit. With min 0, max 10 and n
    // 12 the step is 1: 2.5 gives ceil(2.5) = 3, 10 gives 10 and 10.1 gives 11. NaN goes to level
    // 0.
    if (n <= 1 || std::isnan(v)) return 0;
    const int top = n - 1;
    // An empty range has no inner levels, and dividing by max - min would fail.
    if (!(max > min)) return v <= min ? 0 : top;
    if (v < min) return 0;
    if (v > max) return top;
    // Two levels leave no inner step, so the whole range belongs to level 0, matching the limit
    // max that LevelUpperLimit gives.
    if (n == 2) return 0;
    // In [min, max]: the ratio is in [0, n - 2] up to rounding; clamp before
    // converting so that rounding can never leave the inner levels.
    const double k = std::ceil((v - min) * static_cast<double>(n - 2) / (max - min));
    if (!(k > 0.0)) return 0;
    if (k >= static_cast<double>(n - 2)) return n - 2;
    return static_cast<int>(k);
}

double LevelUpperLimit(int k, double min, double max, int n) {
    // The counterpart of ValueToLevelIndex: with min 0, max 10 and n 12, level 3 ends at 3. The
    // top level has no real limit and gets max here, so the splitter treats it as unbounded
    // itself.
    if (!(max > min)) return min;
    if (n <= 2) return max;
    k = std::clamp(k, 0, n - 2);
    if (k == n - 2) return max;  // exactly max, whatever the rounding of the steps
    return min + static_cast<double>(k) * (max - min) / static_cast<double>(n - 2);
}

// ---------------------------------------------------------------------------
// Colours.

namespace {

struct HueBreakpoint {
    double in;
    double out;
};

// Both columns must rise, and the first has to run from 0 to 360 without repeats: the lookup takes
// the first entry not below the hue and divides by the distance to the one before.
constexpr HueBreakpoint kHueTable[] = {
    {0, 0},     {10, 20},   {30, 28},   {45, 32},     {60, 37},   {105, 53},  {120, 56},
    {133, 60},  {140, 64},  {150, 75},  {155, 82},    {160, 97},  {170, 162}, {182, 180},
    {190, 182}, {198, 187}, {210, 189}, {225, 194.5}, {240, 200}, {260, 223}, {270, 240},
    {280, 280}, {300, 300}, {350, 320}, {360, 360}};

int Channel(double unit) {
    return static_cast<int>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

// NaN is caught first because std::clamp would pass it through.
double Clamp01(double x) { return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0); }

}  // namespace

double PerceptualHue(double h) {
    if (std::isnan(h)) return 0.0;
    h = std::clamp(h, 0.0, 360.0);
    constexpr int count = static_cast<int>(sizeof kHueTable / sizeof kHueTable[0]);
    for (int i = 1; i < count; ++i) {
        if (kHueTable[i].in >= h) {
            const HueBreakpoint& a = kHueTable[i - 1];
            const HueBreakpoint& b = kHueTable[i];
            // Linear between neighbouring entries: hue 20 lies halfway from 10 to 30 and gives 20
            // + 10 * 8 / 20 = 24.
            return a.out + (h - a.in) * (b.out - a.out) / (b.in - a.in);
        }
    }
    return 360.0;
}

LevelRgb ColorFromHsv(double h, double s, double v) {
    s = Clamp01(s);
    v = Clamp01(v);
    // A negative, NaN or infinite hue means grey, and the negated comparison is what catches NaN.
    // LevelColor uses -1 for this.
    if (!(h >= 0.0) || !std::isfinite(h) || s == 0.0) {
        const int grey = Channel(v);
        return MakeLevelRgb(grey, grey, grey);
    }
    // Brings 360 back to 0, so the sector is 0 to 5. Hue 210 with full saturation and value falls
    // in sector 3 with f = 0.5, giving 0, 128, 255.
    h = std::fmod(h, 360.0);
    const double sector = std::floor(h / 60.0);
    const double f = h / 60.0 - sector;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    double r = v, g = t, b = p;
    switch (static_cast<int>(sector)) {
        case 0:
            r = v, g = t, b = p;
            break;
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        default:
            r = v, g = p, b = q;
            break;
    }
    return MakeLevelRgb(Channel(r), Channel(g), Channel(b));
}

LevelRgb LevelColor(int n, int i, const ColourScale& scale, LevelRgb windowColour) {
    if (n < 1) return windowColour;
    i = std::clamp(i, 0, n - 1);
    // Both weights are computed from their own numerator, so the first and last level get exactly
    // the end colours. A single level takes the lowest colour.
    const double t = n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1);
    const double u = n == 1 ? 1.0 : static_cast<double>(n - 1 - i) / static_cast<double>(n - 1);
    const HsvColour& lo = scale.lowest;
    const HsvColour& hi = scale.highest;
    // The hue is blended first and mapped afterwards: from 240 to 0, the middle of five levels
    // blends to 120 and is drawn with hue 56. One grey end makes the whole scale grey.
    const double hue =
        (lo.hue < 0.0 || hi.hue < 0.0) ? -1.0 : PerceptualHue(u * lo.hue + t * hi.hue);
    const double saturation = u * lo.saturation + t * hi.saturation;
    const double value = u * lo.value + t * hi.value;
    return ColorFromHsv(hue, saturation, value);
}

std::vector<LevelRgb> BuildLevelPalette(int n, int paletteSize, const ColourScale& scale) {
    std::vector<LevelRgb> entries;
    const int count = std::min(n, paletteSize);
    if (count <= 0) return entries;
    entries.reserve(static_cast<std::size_t>(count));
    // Colours are spaced for n levels even if the palette is shorter: with n 20 and room for 16 it
    // holds the first 16 colours, not a compressed scale.
    for (int i = 0; i < count; ++i) entries.push_back(LevelColor(n, i, scale));
    return entries;
}

// ---------------------------------------------------------------------------
// Triangles.

void SortVerticesByValue(ValuePoint& a, ValuePoint& b, ValuePoint& c) {
    // The first two swaps bring the smallest value into a; the third orders the other two.
    if (c.value < a.value) std::swap(a, c);
    if (b.value < a.value) std::swap(a, b);
    if (c.value < b.value) std::swap(b, c);
}

namespace {

// Working polygons are convex and cut by at most two parallel lines: 3 + 2
// points at most; room for a few more keeps the clipper simple.
constexpr int kWorkPoints = 8;

struct WorkPolygon {
    int count = 0;
    ValuePoint p[kWorkPoints];
};

ValuePoint Between(const ValuePoint& a, const ValuePoint& b, double c) {
    const double d = b.value - a.value;
    // Equal values have no crossing to compute, so the first point is taken. Otherwise values 2
    // and 6 cut at 3 give f = 0.25. The new point carries exactly c, so a later cut does not see a
    // rounded value.
    const double f = d != 0.0 ? std::clamp((c - a.value) / d, 0.0, 1.0) : 0.0;
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), c};
}

// Keeps the part where value >= c (keepAbove) or value <= c.
WorkPolygon Clip(const WorkPolygon& in, double c, bool keepAbove) {
    WorkPolygon out;
    const auto inside = [&](const ValuePoint& p) {
        return keepAbove ? p.value >= c : p.value <= c;
    };
    // Keeps each inside corner and adds a point where an edge changes sides. Points on the line
    // count as inside in both directions, so neighbouring levels share the cut; a corner on the
    // line may then appear twice, which the splitter cleans up.
    for (int i = 0; i < in.count; ++i) {
        const ValuePoint& cur = in.p[i];
        const ValuePoint& nxt = in.p[(i + 1) % in.count];
        const bool a = inside(cur), b = inside(nxt);
        if (a && out.count < kWorkPoints) out.p[out.count++] = cur;
        if (a != b && out.count < kWorkPoints) out.p[out.count++] = Between(cur, nxt, c);
    }
    return out;
}

double TwiceArea(const WorkPolygon& poly) {
    double s = 0.0;
    for (int i = 0; i < poly.count; ++i) {
        const ValuePoint& a = poly.p[i];
        const ValuePoint& b = poly.p[(i + 1) % poly.count];
        s += a.x * b.y - b.x * a.y;
    }
    // Signed by the direction of the corners, so callers take the absolute value.
    return s;
}

double BackY(double y, bool squareY) { return squareY ? std::sqrt(std::max(y, 0.0)) : y; }

FloatPoint ToWorld(const ValuePoint& p, bool squareY) {
    return {static_cast<float>(p.x), static_cast<float>(BackY(p.y, squareY))};
}

}  // namespace

int SplitTriangleIntoLevels(const ValuePoint corners[3], double min, double max, int n,
                            bool squareY, LevelPolygon* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    int written = 0;
    SplitTriangleIntoLevels(corners, min, max, n, squareY, [&](const LevelPolygon& p) {
        // Polygons beyond the capacity are dropped, and the result counts only those stored.
        if (written < capacity) out[written++] = p;
    });
    return written;
}

int SplitTriangleIntoLevels(const ValuePoint corners[3], double min, double max, int n,
                            bool squareY, const std::function<void(const LevelPolygon&)>& emit) {
    WorkPolygon tri;
    tri.count = 3;
    for (int i = 0; i < 3; ++i) {
        tri.p[i] = corners[i];
        if (squareY) tri.p[i].y = corners[i].y * corners[i].y;
    }
    int la = std::numeric_limits<int>::max(), lc = -1;
    for (int i = 0; i < 3; ++i) {
        const int level = ValueToLevelIndex(corners[i].value, min, max, n);
        la = std::min(la, level);
        lc = std::max(lc, level);
    }
    const double whole = std::fabs(TwiceArea(tri));
    // No cut is needed, so the original corners are passed on without squaring and rooting y.
    if (la == lc) {
        LevelPolygon whole;
        whole.level = la;
        whole.count = 3;
        for (int i = 0; i < 3; ++i) {
            whole.point[i] = {static_cast<float>(corners[i].x), static_cast<float>(corners[i].y)};
        }
        emit(whole);
        return 1;
    }
    const double infinity = std::numeric_limits<double>::infinity();
    int written = 0;
    for (int level = la; level <= lc; ++level) {
        // Each level is cut afresh from the full triangle, so rounding does not build up from
        // level to level. With corner values 0.5, 1.5 and 2.5 and steps of 1 from 0, level 2 is
        // cut at 1 and 2 and becomes a pentagon.
        WorkPolygon part = tri;
        if (level > 0) part = Clip(part, LevelUpperLimit(level - 1, min, max, n), true);
        const double hi = level < n - 1 ? LevelUpperLimit(level, min, max, n) : infinity;
        if (hi < infinity) part = Clip(part, hi, false);
        // Drop repeated points (a cut through a corner) and parts without
        // area (a level that only touches the triangle).
        WorkPolygon clean;
        for (int i = 0; i < part.count; ++i) {
            const ValuePoint& p = part.p[i];
            if (clean.count > 0 && p.x == clean.p[clean.count - 1].x &&
                p.y == clean.p[clean.count - 1].y)
                continue;
            clean.p[clean.count++] = p;
        }
        // The last point can also repeat the first, which the loop above does not compare.
        while (clean.count > 1 && clean.p[0].x == clean.p[clean.count - 1].x &&
               clean.p[0].y == clean.p[clean.count - 1].y)
            --clean.count;
        if (clean.count < 3 || clean.count > 5) continue;
        // The limit is relative to the triangle, so it works at any scale; the negated comparison
        // also drops a NaN area.
        if (!(std::fabs(TwiceArea(clean)) > 1e-12 * whole)) continue;
        LevelPolygon poly;
        poly.level = level;
        poly.count = clean.count;
        for (int i = 0; i < clean.count; ++i) poly.point[i] = ToWorld(clean.p[i], squareY);
        emit(poly);
        ++written;
    }
    return written;
}

double FirstIsolineValue(double v, double h) { return (std::ceil(v / h - 0.5) + 0.5) * h; }

int TriangleIsolines(const ValuePoint corners[3], double step, bool squareY, IsolineSegment* out,
                     int capacity, IsolineStatus* status, int maxLines) {
    if (status != nullptr) *status = IsolineStatus::Ok;
    if (!(step > 0.0) || !std::isfinite(step)) {
        if (status != nullptr) *status = IsolineStatus::BadStep;
        return 0;
    }
    ValuePoint a = corners[0], b = corners[1], c = corners[2];
    if (!std::isfinite(a.value) || !std::isfinite(b.value) || !std::isfinite(c.value)) return 0;
    SortVerticesByValue(a, b, c);
    if (squareY) {
        a.y *= a.y;
        b.y *= b.y;
        c.y *= c.y;
    }
    // Line j (an integer) has the value (j + 0.5) h; computing each value
    // from its own index keeps the values exact and the count bounded.
    const double first = std::ceil(a.value / step - 0.5);
    // Counts the lines from the lowest value up to, but not including, the highest. Values 0.2,
    // 1.7 and 3.1 with step 1 give ceil(2.6) = 3 lines: 0.5, 1.5 and 2.5. A line along the edge of
    // the two lowest corners is drawn, one along the edge of the two highest is not.
    const double lines = std::ceil((c.value - (first + 0.5) * step) / step);
    if (!(lines > 0.0)) return 0;
    // Tested before the conversion to int, which a huge count would overflow; nothing is drawn
    // then.
    if (lines > static_cast<double>(maxLines) || !std::isfinite(first)) {
        if (status != nullptr) *status = IsolineStatus::TooManyLines;
        return 0;
    }
    const int m = static_cast<int>(lines);
    const double below = std::ceil((b.value - (first + 0.5) * step) / step);
    // The first l lines end on edge a-b, the rest on b-c. In the example above ceil(1.2) = 2, so
    // only 2.5 ends on b-c.
    const int l = below <= 0.0 ? 0 : (below >= lines ? m : static_cast<int>(below));
    int written = 0;
    for (int k = 0; k < m && written < capacity; ++k) {
        const double value = (first + static_cast<double>(k) + 0.5) * step;
        // Every line crosses the long edge from the lowest to the highest corner, so one end is
        // always there.
        const ValuePoint p = Between(a, c, value);
        const ValuePoint q = k < l ? Between(a, b, value) : Between(b, c, value);
        const FloatPoint pa = ToWorld(p, squareY), pb = ToWorld(q, squareY);
        // A line that only touches the triangle at a corner draws nothing.
        if (pa.x == pb.x && pa.y == pb.y) continue;
        IsolineSegment& s = out[written++];
        s.a = pa;
        s.b = pb;
        s.value = value;
    }
    return written;
}

// ---------------------------------------------------------------------------
// Arrows.

ArrowShape MakeArrowShape(FloatPoint base, FloatPoint vector, double penWidth) {
    ArrowShape shape;
    const double vx = vector.x, vy = vector.y;
    const double length = std::hypot(vx, vy);
    // A vector without length has no direction to divide by; the shape is returned unfilled.
    if (!(length > 0.0) || !std::isfinite(length)) return shape;
    const double w = (penWidth > 0.0 && std::isfinite(penWidth)) ? penWidth : 0.0;
    const double ux = vx / length, uy = vy / length;
    const double nx = -uy, ny = ux;
    double head = 0.0, width = 0.0, shaft = 0.0;
    // Long arrows have a head of fixed size: length 100 with pen 2 gives head 30, width 8 and
    // shaft 72, which runs one pen width into the head. At exactly 30 pen widths both branches
    // give the same head and shaft.
    if (length > 30.0 * w) {
        head = 15.0 * w;
        width = 4.0 * w;
        shaft = length - 14.0 * w;
    } else {
        head = length / 2.0;
        shaft = length / 2.0 + w;
        if (length / 2.0 >= 5.0 * w) {
            width = 4.0 * w;
        } else {
            // The head narrows with the length but stays at least two pen widths wide.
            width = std::max(0.8 * length / 2.0, 2.0 * w);
            if (length < 4.0 * w) shaft = length / 2.0;
        }
        // Too short for a head: only a shaft remains, at least one pen width long.
        if (length / 2.0 < w) {
            head = 0.0;
            shaft = std::max(length, w);
        }
    }
    const double bx = base.x, by = base.y;
    if (shaft > 0.0) {
        shape.hasShaft = true;
        shape.shaftStart = base;
        shape.shaftEnd = {static_cast<float>(bx + shaft * ux), static_cast<float>(by + shaft * uy)};
    }
    if (head > 0.0 && width > 0.0) {
        const double r = std::max(length, shaft);
        const double p0x = bx + (r - head) * ux, p0y = by + (r - head) * uy;
        const double backX = p0x - w * ux, backY = p0y - w * uy;
        const double half = width / 2.0;
        shape.hasHead = true;
        // The notch where the shaft enters; the two side corners lie one pen width further back,
        // and the tip is the exact end of the vector.
        shape.head[0] = {static_cast<float>(p0x), static_cast<float>(p0y)};
        shape.head[1] = {static_cast<float>(backX + half * nx),
                         static_cast<float>(backY + half * ny)};
        shape.head[2] = {static_cast<float>(bx + vx), static_cast<float>(by + vy)};
        shape.head[3] = {static_cast<float>(backX - half * nx),
                         static_cast<float>(backY - half * ny)};
    }
    return shape;
}

}  // namespace ShowSpace

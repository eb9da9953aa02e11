#pragma once
// The colour levels of a field picture and the per-triangle geometry the
// picture is made of: which level a value falls in, the colour of a level
// (a perceptual hue scale), the part of a triangle that lies in each level
// (the colour bands), the isolines through a triangle and the shape of a
// vector arrow. Plain values and functions, no document and no drawing: the
// picture builder (post/field_render_picture.h) walks the mesh with them and
// the field window paints what they give.
//
// Levels: with n levels and the range [min, max], level 0 holds the values
// up to min, levels 1 to n - 2 split [min, max] into n - 2 equal classes
// (class k holds (min + (k - 1) s, min + k s], s = (max - min) / (n - 2))
// and level n - 1 holds the values above max. Every function here accepts
// any n and any range: fewer than 3 levels, an empty or reversed range and
// non-finite values give a valid level (see ValueToLevelIndex), never a
// division by zero or an index outside [0, n - 1].

#include <cstdint>
#include <functional>
#include <vector>

#include "base/geometry.h"

namespace ShowSpace {

// ---------------------------------------------------------------------------
// Levels.

// The level of value v among n levels over [min, max]: 0 when v < min,
// n - 1 when v > max, else ceil((v - min) (n - 2) / (max - min)), so that
// min itself is level 0 and max level n - 2. Sound forms of the cases the
// formula cannot take: n <= 0 gives 0; with n = 1 every value is level 0;
// with n = 2 the values up to max are level 0 and those above level 1; a
// range with max <= min puts the values up to min in level 0 and the others
// in level n - 1; a NaN value is level 0. The result always lies in
// [0, max(n - 1, 0)].
int ValueToLevelIndex(double v, double min, double max, int n);

// The upper limit of level k (0 <= k <= n - 2), the value at which level k
// ends and level k + 1 begins: min + k (max - min) / (n - 2); for n = 2 the
// only limit is max. Consistent with ValueToLevelIndex (a value equal to the
// limit belongs to level k).
double LevelUpperLimit(int k, double min, double max, int n);

// ---------------------------------------------------------------------------
// Colours. A colour is 0x00BBGGRR (the form of the platform's COLORREF).

using LevelRgb = std::uint32_t;

constexpr LevelRgb MakeLevelRgb(int r, int g, int b) {
    return static_cast<LevelRgb>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(LevelRgb c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(LevelRgb c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(LevelRgb c) { return static_cast<int>((c >> 16) & 0xFF); }

// The flag that makes a colour palette-relative for brushes.
inline constexpr LevelRgb kPaletteRelative = 0x02000000;

// A colour as hue (degrees; -1 for no hue, a grey), saturation and value
// (0 to 1).
struct HsvColour {
    double hue = 0.0;
    double saturation = 0.0;
    double value = 0.0;
};

// The two ends of the colour scale: the colour of the lowest level and the
// colour of the highest. The colour scale runs from violet (hue 280) for the
// lowest values to red (hue 0) for the highest; the black-and-white scale
// from light grey (value 0.95) to dark grey (value 0.35).
//
// The drawing palette (ui/view_palette.h) stores the same two colours as
// "scale start" (hue 0, or value 0.35) and "scale end" (hue 280, or value
// 0.95): its start is the highest level's colour, so FromPalette swaps them.
struct ColourScale {
    HsvColour lowest;
    HsvColour highest;

    static ColourScale Colour() { return {{280.0, 1.0, 1.0}, {0.0, 1.0, 1.0}}; }
    static ColourScale BlackAndWhite() { return {{-1.0, 0.0, 0.95}, {-1.0, 0.0, 0.35}}; }
    static ColourScale FromPalette(HsvColour paletteStart, HsvColour paletteEnd) {
        return {paletteEnd, paletteStart};
    }
};

// The perceptual hue of hue h (degrees): h clamped to [0, 360], then linear
// interpolation in a table of breakpoints that stretches the hues the eye
// tells apart poorly (the greens) and squeezes the others. 0, 280 and 360
// map to themselves.
double PerceptualHue(double h);

// Hue-saturation-value to red-green-blue: hue reduced to [0, 360), sector
// floor(h / 60), components v x 255 rounded to the nearest integer. Hue -1
// (any negative hue) or saturation 0 gives the grey v x 255. Saturation and
// value are clamped to [0, 1].
LevelRgb ColorFromHsv(double h, double s, double v);

// The colour of level i of n: t = i / (n - 1), u = 1 - t; hue =
// PerceptualHue(u lowest.hue + t highest.hue) (a grey when either end has
// no hue); saturation and value interpolated the same way. n < 1 gives
// `windowColour`; n = 1 gives the lowest colour; i is clamped to
// [0, n - 1].
LevelRgb LevelColor(int n, int i, const ColourScale& scale = ColourScale::Colour(),
                    LevelRgb windowColour = MakeLevelRgb(255, 255, 255));

// The entries of a view's level palette: LevelColor(n, i) for i = 0 ..
// count - 1, count = n cut to the device's palette size; a device without
// a palette (size 0) and n < 1 give no entries (the picture then draws with
// the nearest colours).
std::vector<LevelRgb> BuildLevelPalette(int n, int paletteSize,
                                        const ColourScale& scale = ColourScale::Colour());

// ---------------------------------------------------------------------------
// Triangles.

// A corner of a triangle (or of a polygon cut from it) with the value of the
// drawn quantity there.
struct ValuePoint {
    double x = 0.0;
    double y = 0.0;
    double value = 0.0;
};

// Sorts three corners by value, ascending, with three compare-and-swap steps
// (first-third, first-second, second-third), each swapping only when the
// later value is strictly smaller (equal values keep their order).
void SortVerticesByValue(ValuePoint& a, ValuePoint& b, ValuePoint& c);

// The part of a triangle that lies in one level: a convex polygon of 3 to 5
// points (world units), counter-clockwise when the triangle is.
struct LevelPolygon {
    int level = 0;
    int count = 0;
    FloatPoint point[5];
};

// Splits a triangle into its colour bands: one polygon per level met, from
// the lowest level up, with n levels over [min, max] (the levels of
// ValueToLevelIndex). A triangle whose corners share one level gives the
// whole triangle. With `squareY` (axisymmetric magnetics) the field is taken
// as linear in (x, y^2): the cuts are found in that plane and every point's
// y is mapped back by the square root. Writes at most `capacity` polygons
// to `out` and returns how many it wrote; levels whose part has no area
// (fewer than 3 distinct points) are left out.
int SplitTriangleIntoLevels(const ValuePoint corners[3], double min, double max, int n,
                            bool squareY, LevelPolygon* out, int capacity);
// The same, handing every part to `emit` (as many as the triangle meets,
// at most n).
int SplitTriangleIntoLevels(const ValuePoint corners[3], double min, double max, int n,
                            bool squareY, const std::function<void(const LevelPolygon&)>& emit);

// One isoline piece in a triangle, at `value`.
struct IsolineSegment {
    FloatPoint a;
    FloatPoint b;
    double value = 0.0;
};

// Isolines lie at the half-odd multiples of the step h (h/2, 3h/2, ...), so
// that a field from 0 to 2 with step 1 shows the lines 0.5 and 1.5. The
// pieces in a triangle with corners sorted A <= B <= C by value: the lines
// with value in [vA, vC), each from its cut on AC to its cut on AB (value
// below vB) or on BC; a line that only touches the triangle at a corner
// (a piece of no length) is left out. With `squareY` the interpolation is
// in (x, y^2) as above.
//
// A step that is not a positive finite number gives no line
// (IsolineStatus::BadStep); a step so small that one triangle would carry
// more than `maxLines` lines gives none either (TooManyLines): the caller
// reports it instead of drawing a picture that never finishes.
enum class IsolineStatus { Ok, BadStep, TooManyLines };
inline constexpr int kMaxIsolinesPerTriangle = 1000;

// Writes the triangle's pieces to `out` (at most `capacity`) and returns
// how many; `status` tells why there are none when the step was refused.
int TriangleIsolines(const ValuePoint corners[3], double step, bool squareY, IsolineSegment* out,
                     int capacity, IsolineStatus* status = nullptr,
                     int maxLines = kMaxIsolinesPerTriangle);

// The value of the first isoline not below v: (ceil(v / h - 0.5) + 0.5) h.
double FirstIsolineValue(double v, double h);

// ---------------------------------------------------------------------------
// Arrows.

// The shape of a vector arrow drawn from `base` along `vector` (both world
// units) with a pen `penWidth` world units wide: a shaft (a line from base)
// and a head (a filled four-point polygon outlined with the pen). Long
// arrows (L > 30 w) get a head 15 w long and 4 w wide and a shaft L - 14 w
// long; shorter ones a head L / 2 long and a shaft L / 2 + w, the head 4 w
// wide when L / 2 >= 5 w, else max(0.4 L, 2 w) wide (and for L < 4 w a
// shaft of only L / 2); when L / 2 < w there is no head and the shaft is
// max(L, w) long. A zero or non-finite vector has no direction and gives
// neither shaft nor head.
struct ArrowShape {
    bool hasShaft = false;
    FloatPoint shaftStart;
    FloatPoint shaftEnd;
    bool hasHead = false;
    // P0 = base + (r - h) u, P0 - w u + (b/2) n, the tip base + vector,
    // P0 - w u - (b/2) n (u the direction, n it turned a quarter turn
    // counter-clockwise, r the larger of L and the shaft length, h and b the
    // head's length and width).
    FloatPoint head[4];
};

ArrowShape MakeArrowShape(FloatPoint base, FloatPoint vector, double penWidth);

}  // namespace ShowSpace

/*
 * Holds the six symbol templates as tables of points, rectangles and script codes, and plays such
 * a script onto a sink. Each builder function fills one template, Symbols keeps them in an array
 * for the life of the program, and GetDeviceSymbol lends out pointers into it. RunSymbolScript
 * knows nothing of the templates: it takes the script with points and rectangles the caller has
 * already converted, so the operands are positions in those lists. Inserting or reordering a point
 * or rectangle means renumbering the script, the body and the anchors with it.
 */
#include "circuit/device_symbol.h"

#include <array>

namespace {

using S = std::vector<int>;
constexpr int M = SymbolScript::kMoveTo;
constexpr int L = SymbolScript::kLineTo;
constexpr int E = SymbolScript::kEllipse;
constexpr int A = SymbolScript::kArc;
constexpr int R = SymbolScript::kRectangle;
constexpr int X = SymbolScript::kEnd;

DeviceSymbol Resistor() {
    DeviceSymbol s;
    s.code = 1;
    s.points = {{0, 0},  {10, 0},  {13, 7}, {20, -7}, {27, 7},  {33, -7},
                {40, 7}, {47, -7}, {50, 0}, {60, 0},  {30, -7}, {30, 7}};
    s.rects = {{-3, -3, 3, 3}, {57, -3, 63, 3}, {-3, -8, 63, 8}};
    // One stroke from pin to pin through points 0 to 9. Points 10 and 11 are not drawn: they are
    // the text anchors above and below the middle.
    s.script = S{M, 0, L, 1, L, 2, L, 3, L, 4, L, 5, L, 6, L, 7, L, 8, L, 9, X};
    s.body = 2;
    s.anchors[0] = 10;
    s.anchors[1] = 11;
    return s;
}

DeviceSymbol Inductor() {
    DeviceSymbol s;
    s.code = 2;
    s.points = {{0, 0}, {10, 0}, {30, 0}, {50, 0}, {70, 0}, {90, 0}, {100, 0}, {50, -10}, {50, 10}};
    s.rects = {{-3, -3, 3, 3},    {97, -3, 103, 3},  {10, -10, 30, 10}, {30, -10, 50, 10},
               {50, -10, 70, 10}, {70, -10, 90, 10}, {-3, -11, 103, 11}};
    // Four arcs, each 20 units wide, fill the space from x = 10 to 90; each goes from its right
    // end to its left end, as in rectangle 2 from point 2 (30, 0) to point 1 (10, 0). A GDI arc
    // does not move the current position, so without the move to point 5 the last lead would start
    // at x = 10 and cross the coils.
    s.script = S{M, 0, L, 1, A, 2, 2, 1, A, 3, 3, 2, A, 4, 4, 3, A, 5, 5, 4, M, 5, L, 6, X};
    s.body = 6;
    s.anchors[0] = 7;
    s.anchors[1] = 8;
    return s;
}

DeviceSymbol Capacitor() {
    DeviceSymbol s;
    s.code = 3;
    s.points = {{0, 0},    {16, 0}, {16, 16}, {16, -16}, {24, 16},
                {24, -16}, {24, 0}, {40, 0},  {20, -16}, {20, 16}};
    s.rects = {{-3, -3, 3, 3}, {37, -3, 43, 3}, {-3, -17, 43, 17}};
    // The plates are separate strokes at x = 16 and x = 24; the moves between them keep the gap of
    // 8 units open.
    s.script = S{M, 0, L, 1, M, 2, L, 3, M, 4, L, 5, M, 6, L, 7, X};
    s.body = 2;
    s.anchors[0] = 8;
    s.anchors[1] = 9;
    return s;
}

DeviceSymbol VoltageSource() {
    DeviceSymbol s;
    s.code = 4;
    s.points = {{0, 0},   {18, 0}, {30, -10}, {30, 0}, {30, 10}, {42, 0}, {60, 0}, {30, -12},
                {30, 12}, {22, 0}, {29, 0},   {25, 3}, {25, -4}, {32, 0}, {39, 0}};
    s.rects = {{-3, -3, 3, 3},    {57, -3, 63, 3},  {-3, -13, 63, 13},
               {18, -12, 42, 12}, {25, -10, 35, 0}, {25, 0, 35, 10}};
    // The circle comes before the signs inside it, because a sink that fills its shapes would
    // otherwise paint over them. The plus (points 9 to 12) is on the side of pin 0, the minus (13
    // and 14) on the side of pin 1.
    s.script = S{M, 0, L, 1, E, 3, M, 9, L, 10, M, 11, L, 12, M, 13, L, 14, M, 5, L, 6, X};
    s.body = 2;
    s.anchors[0] = 7;
    s.anchors[1] = 8;
    return s;
}

DeviceSymbol CurrentSource() {
    DeviceSymbol s;
    s.code = 5;
    s.points = {{0, 0},  {18, 0}, {30, -10}, {30, 0}, {30, 10},  {42, 0}, {60, 0},
                {22, 0}, {39, 0}, {35, -3},  {35, 3}, {30, -12}, {30, 12}};
    s.rects = {{-3, -3, 3, 3},    {57, -3, 63, 3},  {-3, -19, 63, 13},
               {18, -12, 42, 12}, {25, -10, 35, 0}, {25, 0, 35, 10}};
    // The arrow runs from (22, 0) to (39, 0), towards pin 1, and both strokes of its head end at
    // its tip, point 8.
    s.script = S{M, 0, L, 1, E, 3, M, 5, L, 6, M, 7, L, 8, M, 9, L, 8, M, 10, L, 8, X};
    s.body = 2;
    s.anchors[0] = 11;
    s.anchors[1] = 12;
    return s;
}

DeviceSymbol Block() {
    DeviceSymbol s;
    s.code = 6;
    s.points = {{0, 0},  {10, 0},  {50, 0}, {60, 0},   {15, 0},
                {46, 0}, {39, -5}, {39, 5}, {30, -10}, {30, 10}};
    s.rects = {{-3, -3, 3, 3}, {57, -3, 63, 3}, {-3, -11, 63, 11}, {10, -10, 50, 10}};
    // The box precedes the arrow for the same reason as the circle of the sources; the arrow
    // points to pin 1.
    s.script = S{M, 0, L, 1, R, 3, M, 2, L, 3, M, 4, L, 5, M, 6, L, 5, M, 7, L, 5, X};
    s.body = 2;
    s.anchors[0] = 8;
    s.anchors[1] = 9;
    s.showValue = false;
    return s;
}

// The order must follow the device codes, since GetDeviceSymbol takes entry code - 1. The array is
// built on first use and not changed afterwards, so the pointers handed out stay valid.
const std::array<DeviceSymbol, 6>& Symbols() {
    static const std::array<DeviceSymbol, 6> symbols = {
        Resistor(), Inductor(), Capacitor(), VoltageSource(), CurrentSource(), Block()};
    return symbols;
}

}  // namespace

const DeviceSymbol* GetDeviceSymbol(std::int32_t code) {
    if (code < 1 || code > 6) return nullptr;
    return &Symbols()[static_cast<std::size_t>(code - 1)];
}

// Operands are checked before the sink is called, so it never receives half a command. With ten
// points, the script 0, 0, 1, 99, -1 makes one move, then stops at the line to point 99 and
// answers 1.
int RunSymbolScript(std::span<const int> script, std::span<const CircuitPoint> points,
                    std::span<const IntRect> rects, SymbolScriptSink& sink) {
    std::size_t i = 0;
    int drawn = 0;
    // Operand k of the command at i, or -1 when the script ends first.
    const auto operand = [&](std::size_t k) -> long {
        // The -1 for a missing operand fails the range checks below just as a negative index in
        // the script does.
        return i + k < script.size() ? script[i + k] : -1;
    };
    const auto point = [&](long a) {
        return a >= 0 && static_cast<std::size_t>(a) < points.size();
    };
    const auto rect = [&](long a) { return a >= 0 && static_cast<std::size_t>(a) < rects.size(); };
    while (i < script.size()) {
        const int code = script[i];
        switch (code) {
            case SymbolScript::kEnd:
                return drawn;
            case SymbolScript::kMoveTo:
            case SymbolScript::kLineTo: {
                const long a = operand(1);
                if (!point(a)) return drawn;
                if (code == SymbolScript::kMoveTo)
                    sink.MoveTo(points[static_cast<std::size_t>(a)]);
                else
                    sink.LineTo(points[static_cast<std::size_t>(a)]);
                i += 2;
                break;
            }
            case SymbolScript::kEllipse:
            case SymbolScript::kRectangle: {
                const long a = operand(1);
                if (!rect(a)) return drawn;
                if (code == SymbolScript::kEllipse)
                    sink.Ellipse(rects[static_cast<std::size_t>(a)]);
                else
                    sink.Rectangle(rects[static_cast<std::size_t>(a)]);
                i += 2;
                break;
            }
            case SymbolScript::kArc: {
                const long a = operand(1), b = operand(2), c = operand(3);
                if (!rect(a) || !point(b) || !point(c)) return drawn;
                sink.Arc(rects[static_cast<std::size_t>(a)], points[static_cast<std::size_t>(b)],
                         points[static_cast<std::size_t>(c)]);
                i += 4;
                break;
            }
            default:
                // Not a drawing code: skipped alone.
                i += 1;
                // Goes round the count below: in 9, 0, 1 the 9 is passed over and not counted,
                // then 0 and 1 are read as a move to point 1.
                continue;
        }
        // Moves count as well as strokes, so the resistor's script answers 10.
        ++drawn;
    }
    return drawn;
}

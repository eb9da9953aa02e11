/*
 * Gives wires and devices their geometry, hit tests, drawing and file records. A wire is its two
 * ends and a direction, while a device keeps its texts itself and leaves its placement to a
 * DeviceShape, whose copies of the symbol's points and rectangles are moved and turned and then
 * read for pins, centre and hit areas. FromRecord and ToRecord convert to and from file records, a
 * device's place being reduced to its centre and orientation. Text boxes travel with a move but
 * not with a rotation or a changed text, so LayoutTexts has to follow those. Drawing converts
 * world coordinates through the painter just before use.
 */
#include "circuit/circuit_element.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <system_error>

#include "circuit/circuit_doc.h"
#include "circuit/device_catalogue.h"

// ---------------------------------------------------------------------------
// Value texts

std::string ShortestDeviceNumber(double value) {
    // Room for any double in fixed notation below 1e9 and in scientific.
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is named separately because its magnitude lies below 1e-4 and would otherwise come out
    // in scientific form.
    const bool fixed = value == 0.0 || (magnitude >= 1e-4 && magnitude < 1e9);
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value,
                      fixed ? std::chars_format::fixed : std::chars_format::scientific);
    if (result.ec != std::errc()) return std::to_string(value);
    std::string text(buffer, result.ptr);
    // The exponent without its '+' and leading zeros ("2e-06" is "2e-6").
    const std::size_t e = text.find('e');
    if (e != std::string::npos) {
        std::size_t digits = e + 1;
        // For 1e20, to_chars writes "1e+20", which becomes "1e20". A minus sign is stepped over
        // and kept, and the zero loop stops before the last digit, so the exponent is never left
        // empty.
        if (digits < text.size() && text[digits] == '+') text.erase(digits, 1);
        if (digits < text.size() && text[digits] == '-') ++digits;
        while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
    }
    return text;
}

std::string DeviceValueShown(const std::string& value) {
    constexpr const char* kBlanks = " \t\r\n";
    const std::size_t first = value.find_first_not_of(kBlanks);
    if (first == std::string::npos) return value;
    const std::size_t last = value.find_last_not_of(kBlanks);
    const char* begin = value.data() + first;
    const char* end = value.data() + last + 1;
    // from_chars takes no '+' of its own; strtod would also take hex and
    // the user's locale, which a value text never means.
    const char* number = begin;
    // Skips one leading plus, so "+5" shows as "5". For "+-5", "++5" or a lone "+" it stays,
    // from_chars fails on it and the text is shown as written.
    if (*number == '+' && end - number > 1 && number[1] != '-' && number[1] != '+') ++number;
    double parsed = 0.0;
    const auto result = std::from_chars(number, end, parsed);
    // The pointer test refuses a number followed by anything else, such as "10k". The finite test
    // is needed because from_chars also accepts "inf" and "nan".
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) return value;
    // Never longer than what was typed: "1e6" stays, "100.000000" is "100".
    const std::string shortest = ShortestDeviceNumber(parsed);
    const std::string typed(begin, end);
    // The typed form wins only when strictly shorter: ".5" stays, as "0.5" is longer.
    return typed.size() < shortest.size() ? typed : shortest;
}

// ---------------------------------------------------------------------------
// Painting helpers

IntRect WorldRectToDevice(const CircuitPainter& painter, const FloatRect& world) {
    const CircuitPoint a = painter.WorldToDevice(world.x0, world.y0);
    const CircuitPoint b = painter.WorldToDevice(world.x1, world.y1);
    // Top and right are shifted by one pixel: corners mapped to (10, 20) and (30, 40) give (10,
    // 19, 31, 40). DrawShape adjusts the symbol's rectangles the same way, so change both
    // together.
    return {a.x, a.y - 1, b.x + 1, b.y};
}

void DrawPinMarker(CircuitPainter& painter, CircuitPoint world, bool square) {
    const CircuitPoint d =
        painter.WorldToDevice(static_cast<float>(world.x), static_cast<float>(world.y));
    // The half-size is in device pixels, so markers do not grow with the zoom beyond this one
    // step. The square is a pixel larger on each side; callers pass the free flag for it, so free
    // pins stand out.
    const std::int32_t s = painter.PixelsPerUnitY() >= 2.0 ? 3 : 2;
    const IntRect r{d.x - s, d.y - s, d.x + s, d.y + s};
    if (square)
        painter.Rectangle(InflateRect(r, 1, 1));
    else
        painter.Ellipse(r);
}

namespace {

CircuitPoint ToDevice(const CircuitPainter& painter, CircuitPoint p) {
    return painter.WorldToDevice(static_cast<float>(p.x), static_cast<float>(p.y));
}

CircuitPoint FactorOf(std::span<const CircuitPoint> factors, std::int32_t node) {
    if (node < 0 || static_cast<std::size_t>(node) >= factors.size()) return {0, 0};
    return factors[static_cast<std::size_t>(node)];
}

// Each axis is scaled by itself: delta (5, 7) with factor (1, 0) gives (5, 0).
CircuitPoint Scaled(CircuitPoint delta, CircuitPoint factor) {
    return {factor.x * delta.x, factor.y * delta.y};
}

}  // namespace

// ---------------------------------------------------------------------------
// CCircElement

std::unique_ptr<CCircElement> CCircElement::FromRecord(const CircuitFileElement& record) {
    // A wire takes only its ends and direction from the record; its node numbers keep their
    // default of 0.
    if (!record.device)
        return std::make_unique<CCircWire>(record.end0, record.end1, record.direction);
    std::unique_ptr<CCircDevice> device = DeviceCatalogue::Get().CreateDevice(record.code);
    assert(device && "the reader refuses device codes outside 1..6");
    // With asserts compiled out, an unknown code ends here as null, which Paste skips.
    if (!device) return nullptr;
    device->name = record.name;
    device->value = record.value;
    device->third = record.third;
    device->node0 = record.node0;
    device->node1 = record.node1;
    // Translating by the difference puts the shape's centre on the recorded one, and Rotate then
    // turns about that point. Rotate adds to the present orientation, so the result matches the
    // record only because the new shape starts out horizontal.
    device->shape.Translate(record.centre - device->shape.GetCentre());
    device->shape.Rotate(record.orientation);
    device->LayoutTexts(nullptr);
    return device;
}

// ---------------------------------------------------------------------------
// CCircWire

CCircWire::CCircWire(CircuitPoint a, CircuitPoint b, CircuitPoint dir)
    : p0(a), p1(b), direction(dir) {}

// Zero-length wires count as horizontal. Ends that differ in both x and y are not refused but get
// the vertical direction, so the caller has to pass axis-parallel ends.
CCircWire CCircWire::Between(CircuitPoint a, CircuitPoint b) {
    return CCircWire(a, b, a.y == b.y ? CircuitPoint{1, 0} : CircuitPoint{0, 1});
}

std::unique_ptr<CCircElement> CCircWire::Clone() const {
    return std::make_unique<CCircWire>(*this);
}

void CCircWire::CopyFrom(const CCircElement& other) {
    const auto* wire = dynamic_cast<const CCircWire*>(&other);
    assert(wire && "CopyFrom takes an element of the same class");
    // The assignment includes the base part, so index, node numbers and free flags are taken over
    // too. With asserts compiled out, an element of the other class leaves this one unchanged.
    if (wire) *this = *wire;
}

void CCircWire::Draw(CircuitPainter& painter, bool selected) const {
    painter.SetSelectionColours(selected);
    DrawBody(painter);
}

void CCircWire::DrawBody(CircuitPainter& painter) const {
    painter.MoveTo(ToDevice(painter, p0));
    painter.LineTo(ToDevice(painter, p1));
    if (painter.ShowsPinMarkers()) {
        DrawPinMarker(painter, p0, free0);
        DrawPinMarker(painter, p1, free1);
    }
}

FloatRect CCircWire::GetBounds() const {
    // The ends may come in either order, hence min and max. The margin gives a flat wire some
    // height: (0, 0) to (50, 0) yields (-4, -4, 54, 4).
    const IntRect r{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x),
                    std::max(p0.y, p1.y)};
    return ToFloatRect(InflateRect(r, 4, 4));
}

FloatRect CCircWire::GetTextRect() const { return {1000.0f, 1000.0f, 1000.0f, 1000.0f}; }

bool CCircWire::HitTest(CircuitPoint p) const {
    const IntRect r{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x),
                    std::max(p0.y, p1.y)};
    return PtInRect(InflateRect(r, 3, 3), p);
}

int CCircWire::HitPin(CircuitPoint p) const {
    for (int i = 0; i < 2; ++i) {
        const CircuitPoint e = GetPin(i);
        if (PtInRect({e.x - 3, e.y - 3, e.x + 3, e.y + 3}, p)) return i;
    }
    return -1;
}

void CCircWire::Move(CircuitPoint delta) {
    p0 = p0 + delta;
    p1 = p1 + delta;
}

// The other end follows only across the wire, which keeps it axis-parallel. Moving pin 1 of a
// horizontal wire (0, 0) to (50, 0) by (10, 5) gives (0, 5) to (60, 5) and answers (0, 5).
CircuitPoint CCircWire::MovePin(CircuitPoint delta, int i) {
    const CircuitPoint other = IsHorizontal() ? CircuitPoint{0, delta.y} : CircuitPoint{delta.x, 0};
    (i == 0 ? p0 : p1) = (i == 0 ? p0 : p1) + delta;
    (i == 0 ? p1 : p0) = (i == 0 ? p1 : p0) + other;
    return other;
}

// Must state the same rule as MovePin, since it predicts what that call would do to the other end.
CircuitPoint CCircWire::OtherEndMotion(CircuitPoint motion) const {
    return IsHorizontal() ? CircuitPoint{0, motion.y} : CircuitPoint{motion.x, 0};
}

// Each end follows its own node, so the wire can stretch. To stay axis-parallel, a horizontal wire
// needs equal y factors at both nodes and a vertical one equal x factors.
void CCircWire::MoveByNodes(CircuitPoint delta, std::span<const CircuitPoint> nodeFactors) {
    p0 = p0 + Scaled(delta, FactorOf(nodeFactors, node0));
    p1 = p1 + Scaled(delta, FactorOf(nodeFactors, node1));
}

CircuitFileElement CCircWire::ToRecord() const {
    CircuitFileElement e;
    e.device = false;
    e.end0 = p0;
    e.end1 = p1;
    e.direction = direction;
    return e;
}

CCircDeviceData CCircWire::GetData() const {
    CCircDeviceData d;
    d.code = CircuitCode::kWire;
    d.node0 = node0;
    d.node1 = node1;
    return d;
}

// Ends do not count: on a wire from (0, 0) to (50, 0), the point (20, 0) is inside and (50, 0) is
// not. Both orders of the ends are tried, and a zero-length wire contains nothing.
bool CCircWire::ContainsStrictly(CircuitPoint p) const {
    if (p0.x == p1.x && p.x == p0.x)
        return (p0.y < p.y && p.y < p1.y) || (p1.y < p.y && p.y < p0.y);
    if (p0.y == p1.y && p.y == p0.y)
        return (p0.x < p.x && p.x < p1.x) || (p1.x < p.x && p.x < p0.x);
    return false;
}

// ---------------------------------------------------------------------------
// DeviceShape

DeviceShape::DeviceShape(const DeviceSymbol& s)
    : symbol(&s), points(s.points), rects(s.rects), showValue(s.showValue) {}

CircuitPoint DeviceShape::GetPin(int i) const {
    if (!symbol) return {};
    // The symbol's pin entries are indexes into `rects`, so the pin follows every move and turn of
    // its box. Any i other than 0 means pin 1.
    const int r = symbol->pins[i == 0 ? 0 : 1];
    return RectCentre(rects[static_cast<std::size_t>(r)]);
}

CircuitPoint DeviceShape::GetCentre() const {
    const CircuitPoint a = GetPin(0), b = GetPin(1);
    // Division truncates toward zero, so -25 and 0 give -12 rather than -13.
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

const IntRect& DeviceShape::Body() const {
    // A reference is returned, so a shape without a symbol needs an empty rectangle that outlives
    // the call.
    static const IntRect none{};
    if (!symbol) return none;
    return rects[static_cast<std::size_t>(symbol->body)];
}

void DeviceShape::Translate(CircuitPoint d) {
    for (CircuitPoint& p : points) p = p + d;
    for (IntRect& r : rects) r = TranslateRect(r, d);
    // The text boxes travel along, so bounds stay right until the next
    // layout places them anew.
    nameBox = TranslateRect(nameBox, d);
    if (showValue) valueBox = TranslateRect(valueBox, d);
}

void DeviceShape::Rotate(CircuitPoint rotation) {
    // Read before the loops, because GetCentre works from the pin boxes that are about to turn.
    const CircuitPoint centre = GetCentre();
    orientation = RotateBy(orientation, rotation);
    for (CircuitPoint& p : points) p = RotatePointAbout(p, rotation, centre);
    for (IntRect& r : rects) r = RotateRectAbout(r, rotation, centre);
}

IntRect DeviceShape::TextBoxAt(CircuitPoint a, std::int32_t w, std::int32_t h) const {
    // The text gets 10 units of extra width and 5 of height. For a 40 by 16 text at (100, 50), a
    // horizontal device gets (75, 29, 125, 50), centred in x and ending at the anchor's y; a
    // vertical one gets (50, 40, 100, 61), ending at the anchor's x.
    const IntRect box{a.x, a.y, a.x + w + 10, a.y + h + 5};
    if (orientation.y == 0) return TranslateRect(box, {-(w + 10) / 2, -(h + 5)});
    return TranslateRect(box, {-(w + 10), -(h + 5) / 2});
}

void DeviceShape::LayoutTexts(const CircuitTextMeasure* measure, const std::string& name,
                              const std::string& value) {
    if (!symbol) return;
    // Anchor points turn with the symbol while TextBoxAt keeps to the smaller-y or smaller-x side,
    // so opposite orientations use different anchors.
    const bool first = orientation == CircuitPoint{1, 0} || orientation == CircuitPoint{0, -1};
    const CircuitPoint a = points[static_cast<std::size_t>(symbol->anchors[first ? 0 : 1])];
    const auto size = [measure](const std::string& text) {
        if (measure) return measure->TextSizeInWorld(text);
        return CircuitSize{8 * CountCharacters(text), 16};
    };
    const CircuitSize ns = size(name);
    if (!showValue) {
        valueBox = IntRect{};
        nameBox = TextBoxAt(a, ns.cx, ns.cy);
        return;
    }
    const CircuitSize vs = size(value);
    valueBox = TextBoxAt(a, vs.cx, vs.cy);
    if (orientation.y == 0) {
        // Taking off the 5 of padding lets the two boxes overlap by that much. With texts 16 high
        // and the anchor at y 50, the value spans 29 to 50 and the name 13 to 34.
        const std::int32_t hv = (valueBox.bottom - valueBox.top) - 5;
        nameBox = TextBoxAt({a.x, a.y - hv}, ns.cx, ns.cy);
    } else {
        nameBox = TextBoxAt(a, ns.cx, ns.cy);
        const std::int32_t hn = nameBox.bottom - nameBox.top;
        const std::int32_t hv = valueBox.bottom - valueBox.top;
        // Both boxes start centred on the anchor's y and are pushed apart, less 2 units each. With
        // boxes 21 high around y 50, the name moves from 40..61 to 32..53 and the value to 48..69.
        nameBox = TranslateRect(nameBox, {0, 2 - hn / 2});
        valueBox = TranslateRect(valueBox, {0, hv / 2 - 2});
    }
}

void DeviceShape::DrawShape(CircuitPainter& painter) const {
    if (!symbol) return;
    std::vector<CircuitPoint> devicePoints;
    devicePoints.reserve(points.size());
    for (const CircuitPoint& p : points) devicePoints.push_back(ToDevice(painter, p));
    std::vector<IntRect> deviceRects;
    deviceRects.reserve(rects.size());
    for (const IntRect& r : rects) {
        const CircuitPoint a = ToDevice(painter, {r.left, r.top});
        const CircuitPoint b = ToDevice(painter, {r.right, r.bottom});
        deviceRects.push_back({a.x, a.y - 1, b.x + 1, b.y});
    }
    painter.SetHollow(true);
    RunSymbolScript(symbol->script, devicePoints, deviceRects, painter);
    // Switched back so that the pin markers and texts drawn next do not inherit the hollow
    // setting.
    painter.SetHollow(false);
}

void DeviceShape::DrawTexts(CircuitPainter& painter, const std::string& name,
                            const std::string& value) const {
    painter.DrawTextCentred(WorldRectToDevice(painter, ToFloatRect(nameBox)), name);
    if (showValue)
        painter.DrawTextCentred(WorldRectToDevice(painter, ToFloatRect(valueBox)), value);
}

// ---------------------------------------------------------------------------
// CCircDevice

bool CCircDevice::HitBody(CircuitPoint p) const {
    const CircuitPoint a = GetPin(0), b = GetPin(1);
    IntRect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    // The pins of a straight device span a rectangle with no thickness, so it is widened first:
    // pins (0, 0) and (50, 0) give (0, -10, 50, 10), then (4, -6, 46, 6) after shrinking. The
    // clearance at the ends keeps the body apart from the pins.
    r = shape.orientation.x != 0 ? InflateRect(r, 0, 10) : InflateRect(r, 10, 0);
    return PtInRect(InflateRect(r, -4, -4), p);
}

void CCircDevice::DrawBlockMarker(CircuitPainter& painter) const {
    if (!IsBlock() || painter.BlockLabelStatus(*this) == 0) return;
    const IntRect& body = shape.Body();
    // Halved as floats, so a body of odd width keeps its exact middle and the 16-unit marker box
    // is centred on it.
    const float cx = (static_cast<float>(body.left) + static_cast<float>(body.right)) / 2.0f;
    const float cy = (static_cast<float>(body.top) + static_cast<float>(body.bottom)) / 2.0f;
    painter.DrawBlockMarker(WorldRectToDevice(painter, {cx - 8, cy - 8, cx + 8, cy + 8}));
}

std::unique_ptr<CCircElement> CCircDevice::Clone() const {
    return std::make_unique<CCircDevice>(*this);
}

void CCircDevice::CopyFrom(const CCircElement& other) {
    const auto* device = dynamic_cast<const CCircDevice*>(&other);
    assert(device && "CopyFrom takes an element of the same class");
    if (device) *this = *device;
}

void CCircDevice::Draw(CircuitPainter& painter, bool selected) const {
    painter.SetSelectionColours(selected);
    DrawBody(painter);
    // Must pass the same shortened value that LayoutTexts measures, or the text would not fit its
    // box.
    shape.DrawTexts(painter, name, DeviceValueShown(value));
    DrawBlockMarker(painter);
}

void CCircDevice::DrawBody(CircuitPainter& painter) const {
    shape.DrawShape(painter);
    if (painter.ShowsPinMarkers()) {
        DrawPinMarker(painter, GetPin(0), free0);
        DrawPinMarker(painter, GetPin(1), free1);
    }
}

void CCircDevice::LayoutTexts(const CircuitTextMeasure* measure) {
    shape.LayoutTexts(measure, name, DeviceValueShown(value));
}

FloatRect CCircDevice::GetBounds() const {
    return FloatRect::Union(ToFloatRect(shape.Body()), GetTextRect());
}

FloatRect CCircDevice::GetTextRect() const {
    FloatRect r = ToFloatRect(shape.nameBox);
    if (shape.showValue) r = FloatRect::Union(r, ToFloatRect(shape.valueBox));
    return r;
}

bool CCircDevice::HitTest(CircuitPoint p) const {
    return PtInRect(shape.Body(), p) || PtInRect(shape.nameBox, p) ||
           (shape.showValue && PtInRect(shape.valueBox, p));
}

int CCircDevice::HitPin(CircuitPoint p) const {
    if (!shape.symbol) return -1;
    for (int i = 0; i < 2; ++i)
        if (PtInRect(shape.rects[static_cast<std::size_t>(shape.symbol->pins[i])], p)) return i;
    return -1;
}

void CCircDevice::Move(CircuitPoint delta) { shape.Translate(delta); }

// A device is rigid, so moving either pin moves the whole symbol and the other pin makes the same
// move.
CircuitPoint CCircDevice::MovePin(CircuitPoint delta, int) {
    Move(delta);
    return delta;
}

void CCircDevice::MoveByNodes(CircuitPoint delta, std::span<const CircuitPoint> nodeFactors) {
    // Only node0's factors are used for the whole device, so both of its nodes need the same
    // factors if the wiring at pin 1 is to stay attached.
    Move(Scaled(delta, FactorOf(nodeFactors, node0)));
}

CircuitFileElement CCircDevice::ToRecord() const {
    CircuitFileElement e;
    e.device = true;
    e.code = code;
    e.name = name;
    e.value = value;
    e.third = third;
    e.node0 = node0;
    e.node1 = node1;
    // FromRecord positions the shape by the same truncating GetCentre, so both sides must keep
    // using one definition of the centre.
    e.centre = shape.GetCentre();
    e.orientation = shape.orientation;
    return e;
}

CCircDeviceData CCircDevice::GetData() const {
    CCircDeviceData d;
    d.code = code;
    d.name = name;
    d.value = value;
    d.third = third;
    d.node0 = node0;
    d.node1 = node1;
    return d;
}

void CCircDevice::MakeNameUnique(const CCircuitDoc& doc) {
    // "R12" is cut to "R" before a number is chosen, so copies do not pile up digits. A name made
    // of digits alone leaves an empty stem.
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
    name = doc.MakeUniqueName(name.substr(0, end), IsBlock());
}

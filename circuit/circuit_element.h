#pragma once
// The elements of a circuit: wires (axis-parallel segments) and devices
// (two-pin symbols of six kinds), with the geometry of a placed symbol
// (DeviceShape), their hit tests, moves, rotations, text layout and
// drawing through a CircuitPainter.
//
// World coordinates are int32 on the circuit grid. An element's index is its
// slot in the document's element list; node numbers and free flags are set
// by the document's node numbering.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "circuit/circuit_file.h"
#include "circuit/circuit_geometry.h"
#include "circuit/circuit_painter.h"
#include "circuit/device_symbol.h"

class CCircuitDoc;

// The shortest decimal that reads back as exactly `value`: fixed notation
// from 1e-4 up to 1e9 ("10", "0.005", "123456789"), scientific with a short
// exponent beyond ("2e-6", "1e-20", "6.02214076e23"). How the program
// writes a device's number, so that a value text holds no digits the
// number does not need.
std::string ShortestDeviceNumber(double value);
// The text a device shows for its value text: one finite number (the whole
// text, blanks around it aside, in the C locale) in its shortest form, so
// that "10.000000" of an older file shows as "10" and keeps its label
// narrow, or as typed when that is shorter still ("1e6"); anything else (a
// formula) as written. The value text itself is kept as it is.
std::string DeviceValueShown(const std::string& value);

class CCircElement {
  public:
    virtual ~CCircElement() = default;

    std::int32_t index = 0;
    std::int32_t node0 = 0;
    std::int32_t node1 = 0;
    bool free0 = false;  // pin 0 touches no other pin
    bool free1 = false;

    virtual bool IsDevice() const = 0;
    virtual std::unique_ptr<CCircElement> Clone() const = 0;
    // Takes over all state of an element of the same class (asserted).
    virtual void CopyFrom(const CCircElement& other) = 0;

    // The selection look, then the body (and a device's texts and marker).
    virtual void Draw(CircuitPainter& painter, bool selected) const = 0;
    // The figure without texts.
    virtual void DrawBody(CircuitPainter& painter) const = 0;
    // Places the text boxes; null measure: 8 world units a character, 16
    // high.
    virtual void LayoutTexts(const CircuitTextMeasure* measure) = 0;

    // Encloses the element (the texts included).
    virtual FloatRect GetBounds() const = 0;
    // Encloses the texts; (1000, 1000, 1000, 1000) for an element without.
    virtual FloatRect GetTextRect() const = 0;
    virtual bool HitTest(CircuitPoint p) const = 0;
    // 0 or 1 for the pin under the point (pin 0 tested first), -1 none.
    virtual int HitPin(CircuitPoint p) const = 0;

    virtual void Move(CircuitPoint delta) = 0;
    // Moves pin i by delta; answers the move the other pin made.
    virtual CircuitPoint MovePin(CircuitPoint delta, int i) = 0;
    virtual CircuitPoint GetPin(int i) const = 0;
    // Given the motion (flags or amounts per axis) of one pin, the motion
    // the other pin must follow.
    virtual CircuitPoint OtherEndMotion(CircuitPoint motion) const = 0;
    // Moves by per-node factors (one (fx, fy) per circuit node): the factors
    // of a node number outside the span count as (0, 0).
    virtual void MoveByNodes(CircuitPoint delta, std::span<const CircuitPoint> nodeFactors) = 0;

    // The file record of the element (node numbers as they stand).
    virtual CircuitFileElement ToRecord() const = 0;
    // The netlist record: code 0 and no texts for a wire.
    virtual CCircDeviceData GetData() const = 0;
    // A copied element renamed so that its name is unique in `doc`.
    virtual void MakeNameUnique(const CCircuitDoc& doc) = 0;

    // The element a file or payload record describes, its index and node
    // numbers as stored; the record must have passed the reader's checks.
    static std::unique_ptr<CCircElement> FromRecord(const CircuitFileElement& record);

  protected:
    CCircElement() = default;
    CCircElement(const CCircElement&) = default;
    CCircElement& operator=(const CCircElement&) = default;
};

class CCircWire final : public CCircElement {
  public:
    CCircWire() = default;
    // `direction` (1, 0) for a horizontal wire, (0, 1) for a vertical one.
    CCircWire(CircuitPoint p0, CircuitPoint p1, CircuitPoint direction);
    // The wire from a to b, its direction taken from the ends (horizontal
    // when they share y).
    static CCircWire Between(CircuitPoint a, CircuitPoint b);

    CircuitPoint p0, p1;
    CircuitPoint direction{1, 0};

    bool IsHorizontal() const { return direction.x != 0; }
    bool IsZeroLength() const { return p0 == p1; }
    void Assign(const CCircWire& other) { *this = other; }

    bool IsDevice() const override { return false; }
    std::unique_ptr<CCircElement> Clone() const override;
    void CopyFrom(const CCircElement& other) override;
    void Draw(CircuitPainter& painter, bool selected) const override;
    void DrawBody(CircuitPainter& painter) const override;
    void LayoutTexts(const CircuitTextMeasure*) override {}
    FloatRect GetBounds() const override;
    FloatRect GetTextRect() const override;
    bool HitTest(CircuitPoint p) const override;
    int HitPin(CircuitPoint p) const override;
    void Move(CircuitPoint delta) override;
    CircuitPoint MovePin(CircuitPoint delta, int i) override;
    CircuitPoint GetPin(int i) const override { return i == 0 ? p0 : p1; }
    CircuitPoint OtherEndMotion(CircuitPoint motion) const override;
    void MoveByNodes(CircuitPoint delta, std::span<const CircuitPoint> nodeFactors) override;
    CircuitFileElement ToRecord() const override;
    CCircDeviceData GetData() const override;
    void MakeNameUnique(const CCircuitDoc&) override {}

    // The point lies on the wire's line strictly between its ends.
    bool ContainsStrictly(CircuitPoint p) const;
};

// Placement and geometry of a device's symbol: the template's points and
// rectangles moved and turned with the device, its orientation and the
// boxes of its texts.
class DeviceShape {
  public:
    DeviceShape() = default;
    // The template of `symbol` at the origin, horizontal.
    explicit DeviceShape(const DeviceSymbol& symbol);

    const DeviceSymbol* symbol = nullptr;
    std::vector<CircuitPoint> points;
    std::vector<IntRect> rects;
    CircuitPoint orientation{1, 0};
    IntRect nameBox{};
    IntRect valueBox{};
    bool showValue = true;

    // Centre of pin box i (truncating division).
    CircuitPoint GetPin(int i) const;
    // Midpoint of the pins (truncating).
    CircuitPoint GetCentre() const;
    const IntRect& Body() const;
    void Translate(CircuitPoint delta);
    // Turns by a rotation (one of the four axis units) about the centre.
    void Rotate(CircuitPoint rotation);

    // The box of a text of world size (w, h) at an anchor.
    IntRect TextBoxAt(CircuitPoint anchor, std::int32_t w, std::int32_t h) const;
    void LayoutTexts(const CircuitTextMeasure* measure, const std::string& name,
                     const std::string& value);

    void DrawShape(CircuitPainter& painter) const;
    void DrawTexts(CircuitPainter& painter, const std::string& name,
                   const std::string& value) const;
};

class CCircDevice final : public CCircElement {
  public:
    CCircDevice() = default;

    std::int32_t code = 0;
    std::string name;
    std::string value = "1";
    std::string third = "0";
    DeviceShape shape;

    void Assign(const CCircDevice& other) { *this = other; }
    bool IsBlock() const { return code == CircuitCode::kBlock; }
    // Turns about the centre; the text boxes follow at the next layout.
    void Rotate(CircuitPoint rotation) { shape.Rotate(rotation); }
    // The click test of the body: the rectangle spanned by the pins,
    // widened by 10 across the device and shrunk by 4 on every side.
    bool HitBody(CircuitPoint p) const;
    // The marker is drawn only for a block whose label check is not 0.
    void DrawBlockMarker(CircuitPainter& painter) const;

    bool IsDevice() const override { return true; }
    std::unique_ptr<CCircElement> Clone() const override;
    void CopyFrom(const CCircElement& other) override;
    void Draw(CircuitPainter& painter, bool selected) const override;
    void DrawBody(CircuitPainter& painter) const override;
    void LayoutTexts(const CircuitTextMeasure* measure) override;
    FloatRect GetBounds() const override;
    FloatRect GetTextRect() const override;
    bool HitTest(CircuitPoint p) const override;
    int HitPin(CircuitPoint p) const override;
    void Move(CircuitPoint delta) override;
    CircuitPoint MovePin(CircuitPoint delta, int i) override;
    CircuitPoint GetPin(int i) const override { return shape.GetPin(i); }
    CircuitPoint OtherEndMotion(CircuitPoint motion) const override { return motion; }
    void MoveByNodes(CircuitPoint delta, std::span<const CircuitPoint> nodeFactors) override;
    CircuitFileElement ToRecord() const override;
    CCircDeviceData GetData() const override;
    // Trailing digits dropped, then the first free number of the rest among
    // the devices of the same class (blocks apart from the others).
    void MakeNameUnique(const CCircuitDoc& doc) override;
};

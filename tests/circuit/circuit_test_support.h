/*
 * Turns drawing calls into lines of text kept in call order, so a test can compare or count what
 * was drawn without a window. Points and rectangles are spelled by two static helpers, which the
 * document helper at the end uses too, so pins and drawing calls read alike. The settings a
 * painter is asked for, such as scale, pin markers and block status, are fixed by the test and do
 * not depend on what is drawn.
 */
#pragma once
// What the circuit tests share: a painter that records what elements draw
// (with a plain mapping: device = world x scale, y flipped), and small
// builders of documents.

#include <cmath>
#include <string>
#include <vector>

#include "circuit/circuit_doc.h"
#include "circuit/circuit_painter.h"

namespace circuit_test {

class RecordingPainter : public CircuitPainter {
  public:
    explicit RecordingPainter(double scale = 1.0, bool pinMarkers = false)
        : m_scale(scale), m_pinMarkers(pinMarkers) {}

    // Floor rather than a plain cast, so that negative values round the same way as positive ones:
    // at scale 0.5, y = 1 gives -0.5 and so -1, where a cast would give 0.
    CircuitPoint WorldToDevice(float x, float y) const override {
        return {static_cast<std::int32_t>(std::floor(m_scale * x)),
                static_cast<std::int32_t>(std::floor(-m_scale * y))};
    }
    double PixelsPerUnitY() const override { return m_scale; }
    void SetSelectionColours(bool selected) override { Log(selected ? "selected" : "normal"); }
    bool ShowsPinMarkers() const override { return m_pinMarkers; }
    void SetHollow(bool hollow) override { Log(hollow ? "hollow" : "filled"); }
    void DrawTextCentred(const IntRect& r, const std::string& text) override {
        Log("text " + text + " " + Rect(r));
    }
    void DrawBlockMarker(const IntRect& r) override { Log("marker " + Rect(r)); }
    int BlockLabelStatus(const CCircDevice&) const override { return blockStatus; }

    void MoveTo(CircuitPoint p) override { Log("move " + Point(p)); }
    void LineTo(CircuitPoint p) override { Log("line " + Point(p)); }
    void Ellipse(const IntRect& r) override { Log("ellipse " + Rect(r)); }
    void Arc(const IntRect& r, CircuitPoint a, CircuitPoint b) override {
        Log("arc " + Rect(r) + " " + Point(a) + " " + Point(b));
    }
    void Rectangle(const IntRect& r) override { Log("rectangle " + Rect(r)); }

    static std::string Point(CircuitPoint p) {
        return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    }
    static std::string Rect(const IntRect& r) {
        return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
               std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
    }
    // Calls whose text starts with `prefix`.
    int Count(const std::string& prefix) const {
        int n = 0;
        // With a start position of 0, rfind can match at the front of the text alone, which makes
        // it a prefix test.
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    std::vector<std::string> calls;
    int blockStatus = 0;

  private:
    void Log(std::string s) { calls.push_back(std::move(s)); }
    double m_scale;
    bool m_pinMarkers;
};

// A hidden document that never deletes itself.
inline std::unique_ptr<CCircuitDoc> NewDoc() {
    // The unique_ptr is the owner, so the document must not also delete itself on closing.
    auto doc = std::make_unique<CCircuitDoc>(true);
    doc->m_bAutoDelete = false;
    return doc;
}

inline CCircWire Wire(CircuitPoint a, CircuitPoint b) { return CCircWire::Between(a, b); }

// Pins of every non-empty slot, in order, as text ("(0,0)-(60,0)").
inline std::vector<std::string> PinList(const CCircuitDoc& doc) {
    std::vector<std::string> out;
    for (const auto& e : doc.GetElements()) {
        // Empty slots are passed over, so a position in this list need not be the element's index
        // in the document.
        if (!e) continue;
        out.push_back(RecordingPainter::Point(e->GetPin(0)) + "-" +
                      RecordingPainter::Point(e->GetPin(1)));
    }
    return out;
}

}  // namespace circuit_test

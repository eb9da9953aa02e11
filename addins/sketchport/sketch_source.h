#pragma once
// What the sketch importer asks of the drawing program it reads sketches
// from, by role: the program (its active document, opening a file, whether
// it shows, exiting), a document (its active sketch, title, path, features
// and components), a feature (its sketch, its sub-features) and a sketch
// (its segments). The importer knows only these roles; a DXF file stands in
// for the program (dxf_sketch_source.h), and tests script the other cases.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Sketchport {

// An entity's identifier: two integers (for a DXF entity its handle and the
// part: 0 the entity, 1 and 2 its start and end, n + 1 a polyline's vertex n).
struct SketchId {
    std::int32_t a = 0;
    std::int32_t b = 0;
};

struct SketchPoint {
    double x = 0;
    double y = 0;
    SketchId id;
};

enum class SegmentType { Line = 0, Arc = 1, Other = 2 };

struct SketchSegment {
    SegmentType type = SegmentType::Line;
    bool construction = false;
    SketchId id;
    SketchPoint start, end;
    // Arcs.
    bool fullCircle = false;
    SketchPoint center;
    int direction = 1;  // -1 clockwise
    // A full circle's start coordinates; false when the program could not
    // give them.
    bool startKnown = true;
    double radius = 0;
};

struct Sketch {
    std::vector<SketchSegment> segments;
};

struct SketchFeature {
    std::string name;
    const Sketch* sketch = nullptr;  // null: the feature is no sketch
    std::vector<SketchFeature> subFeatures;
};

class SketchDocument;

struct SketchComponent {
    std::string name;
    const SketchDocument* document = nullptr;  // null: the program gives none
};

class SketchDocument {
  public:
    virtual ~SketchDocument() = default;
    // The sketch being edited, null when none.
    virtual const Sketch* ActiveSketch() const = 0;
    virtual std::string Title() const = 0;
    virtual std::string PathName() const = 0;
    virtual const std::vector<SketchFeature>& Features() const = 0;
    virtual const std::vector<SketchComponent>& Components() const = 0;
};

class SketchSource {
  public:
    virtual ~SketchSource() = default;
    virtual const SketchDocument* ActiveDocument() const = 0;
    // Opens a file as a part (kind 1) or an assembly (kind 2); false with a
    // reason when it cannot.
    virtual bool Open(const std::string& path, int kind, std::string* error) = 0;
    virtual bool Visible() const = 0;
    virtual void Exit() = 0;
};

}  // namespace Sketchport

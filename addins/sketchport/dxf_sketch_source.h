#pragma once
// A DXF file as the sketch importer's drawing program. Each layer that
// holds lines, arcs, circles or light-weight polylines is a sketch (a
// feature of the drawing named after the layer); each inserted block is a
// component whose document is the block's own drawing. Entities on layers
// that are off or frozen are construction geometry. Identifiers are (entity
// handle, 0) for an entity, (handle, 1) and (handle, 2) for its start and
// end, (handle, n) for a polyline's segment n and (handle, n + 1) for its
// vertex n. Coordinates pass unchanged; an arc seen from below (extrusion
// (0, 0, -1)) runs clockwise in the drawing's plane.
//
// The reader trusts nothing in the file: every group code and number is
// checked, counts and sizes are bounded, blocks that insert themselves are
// refused, and every refusal says where ("line 120: ...").

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "addins/sketchport/sketch_source.h"

namespace Sketchport {

// Bounds a drawing must keep to be read.
struct DxfLimits {
    static constexpr std::size_t kMaxBytes = 64u << 20;
    static constexpr std::size_t kMaxEntities = 200000;
    static constexpr std::size_t kMaxPolylineVertices = 100000;
    static constexpr std::size_t kMaxNameLength = 255;
    static constexpr std::size_t kMaxBlockDepth = 16;
    static constexpr double kMaxCoordinate = 1e15;
};

class DxfDocument : public SketchDocument {
  public:
    const Sketch* ActiveSketch() const override { return nullptr; }
    std::string Title() const override { return m_title; }
    std::string PathName() const override { return m_path; }
    const std::vector<SketchFeature>& Features() const override { return m_features; }
    const std::vector<SketchComponent>& Components() const override { return m_components; }

    // The layers (in table order, then in order of use) and the blocks the
    // drawing defines, for the "Select Sketch" list.
    const std::vector<std::string>& LayerNames() const { return m_layerNames; }

  private:
    friend class DxfDrawingBuilder;
    std::string m_title, m_path;
    std::vector<std::string> m_layerNames;
    std::vector<std::unique_ptr<Sketch>> m_sketches;
    std::vector<SketchFeature> m_features;
    std::vector<SketchComponent> m_components;
};

// A whole drawing: the model space and the block documents it refers to.
struct DxfDrawing {
    std::unique_ptr<DxfDocument> model;
    std::map<std::string, std::unique_ptr<DxfDocument>> blocks;
};

// Reads DXF text; null with `error` ("<name>: line N: what") when refused.
std::unique_ptr<DxfDrawing> ReadDxfDrawing(const std::string& text, const std::string& path,
                                           std::string* error);

// The program role over DXF files: never visible; Open reads a file (any
// kind); Exit forgets the drawing.
class DxfSketchSource : public SketchSource {
  public:
    const SketchDocument* ActiveDocument() const override {
        return m_drawing ? m_drawing->model.get() : nullptr;
    }
    bool Open(const std::string& path, int kind, std::string* error) override;
    bool Visible() const override { return false; }
    void Exit() override {
        m_drawing.reset();
        m_exited = true;
    }
    bool Exited() const { return m_exited; }

  private:
    std::unique_ptr<DxfDrawing> m_drawing;
    bool m_exited = false;
};

}  // namespace Sketchport

// The sketch importer's DXF reader: the input is a whole DXF text. It is
// either refused with a message naming the file (and, for what the file
// holds, the line), or read into documents whose every segment has finite
// coordinates and whose sketch list is built without end.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "addins/sketchport/dxf_sketch_source.h"
#include "addins/sketchport/insert_sketch.h"
#include "fuzz/fuzz_support.h"

namespace {

bool SketchFuzzFinite(const Sketchport::SketchPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

void SketchFuzzCheck(const Sketchport::SketchDocument& document) {
    for (const Sketchport::SketchFeature& feature : document.Features()) {
        if (feature.sketch == nullptr || feature.sketch->segments.empty())
            fuzz::Fault("a layer feature without its sketch");
        for (const Sketchport::SketchSegment& s : feature.sketch->segments)
            if (!SketchFuzzFinite(s.start) || !SketchFuzzFinite(s.end) ||
                !SketchFuzzFinite(s.center) || !std::isfinite(s.radius))
                fuzz::Fault("a segment with a coordinate that is not finite");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::unique_ptr<Sketchport::DxfDrawing> drawing =
        Sketchport::ReadDxfDrawing(text, "/fuzz/sketch.dxf", &error);
    if (drawing == nullptr) {
        if (error.rfind("sketch.dxf: ", 0) != 0) fuzz::Fault("a refusal that names no file");
        return 0;
    }
    if (!error.empty()) fuzz::Fault("a drawing read with an error");
    SketchFuzzCheck(*drawing->model);
    for (const auto& [name, block] : drawing->blocks) SketchFuzzCheck(*block);
    Sketchport::SketchList list;
    Sketchport::BuildSketchList(*drawing->model, "", list);
    return 0;
}

#pragma once
// The basic model converted into code: the wizard reads the basic model
// through the running main program's object model (across processes) and
// writes the generated class's `BuildModel` as statements that rebuild it
// shape by shape in the problem's model: every edge again from its two ends
// and its arc angle, then the vertices that belong to no edge, then the
// labels of vertices, edges and blocks.
//
// Reading leaves the basic model as it was: shapes are told apart by their
// ids, never by writing into them, and a basic model the user already had
// open in the main program stays open; one the wizard opened is closed
// without saving.

#include <cstdint>
#include <string>
#include <vector>

#include "study/sondara/generator.h"

struct IDispatch;

namespace sondara {

struct ModelPoint {
    double x = 0;
    double y = 0;
};

// The angle in radians, 0 <= angle < 2 pi, of the arc that runs counter-
// clockwise from `start` to `end` around `center`: 0 for a straight edge
// (radius 0) and for an edge whose ends coincide; pi when the ends lie on
// one line through the centre (exactly opposite). The main program reports
// an arc's ends in that direction, so adding an edge from `start` to `end`
// with this angle rebuilds the same arc.
double ModelArcAngle(ModelPoint start, ModelPoint end, ModelPoint center, double radius);

// What the statements rebuild, in the basic model's own orders. Edge
// numbers count edges from 1 in the order of the model's edge collection;
// the generated code gives each rebuilt edge its number as user data and
// finds it again by it.
struct BasicModelEdge {
    ModelPoint start;
    ModelPoint end;
    double angle = 0;  // ModelArcAngle of the edge
    std::string label;
};
struct BasicModelVertex {
    ModelPoint point;
    bool isolated = false;  // belongs to no edge
    std::string label;
};
struct BasicModelBlock {
    std::string label;
    std::int32_t edge = 0;  // number of the first edge of the block's boundary
    bool onLeft = false;    // the block lies on that edge's left
};
struct BasicModelShapes {
    std::vector<BasicModelEdge> edges;
    std::vector<BasicModelVertex> vertices;
    std::vector<BasicModelBlock> blocks;  // labelled blocks only
};

// The outcome of a conversion: the procedure's text, or the message that
// says why there is none (the wizard shows it and writes nothing).
struct ModelCode {
    std::string text;
    std::string error;

    bool Ok() const { return error.empty(); }
};

// Reads the model file `path` through `application` (the main program's
// application object). On failure `error` holds the wizard's message:
// "Error open basic model file '<path>'." when the model cannot be opened,
// "Error converting model into code." when reading it fails (a coordinate
// that is not a finite number, a labelled block whose boundary does not
// start with an edge, a call of the main program that fails); `shapes` is
// then incomplete.
std::string ReadBasicModel(IDispatch* application, const std::string& path,
                           BasicModelShapes& shapes);

// The generated class's `BuildModel` rebuilding `shapes`, in the frame of
// the other class sections (chain_sections.h): it closes the old result,
// takes the problem's model (loading the problem's model file when none is
// open), deletes every shape, runs the statements, lets `ModifyModel`
// change the model and sets Built, Meshed and Saved from what the main
// program then holds (all three stay false when the build fails). Numbers are written as invariant
// double literals that read back as the same single-precision values the model keeps; labels as
// escaped string literals. Throws std::invalid_argument for a number that
// is not finite or an edge number outside 1..edges.size().
std::string WriteBuildModelAsCode(const GeneratorRequest& request, const BasicModelShapes& shapes);

// Both steps: the basic model named by `request.model`, read through
// `application`, as the procedure's text. The generator calls this for the
// "convert basic model into code" variant.
ModelCode WriteModelAsCode(IDispatch* application, const GeneratorRequest& request);

}  // namespace sondara

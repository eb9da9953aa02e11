#pragma once
// Import of two-dimensional drawings in the DXF text format.
//
// The reader walks the file group by group (a code line and a value line).
// It reads the HEADER section for the drawing's extents and the ENTITIES
// section for POINT, LINE, ARC, CIRCLE, POLYLINE (with VERTEX and SEQEND),
// LWPOLYLINE and INSERT; every other section and entity is passed over. A
// block reference replays the entities of its BLOCK (from the BLOCKS
// section) under the reference's placement; blocks may reference other
// blocks. Geometry enters the model only through the editing kernel
// (CModelDocImpl::FindOrAddNode and InsertEdge), so imported geometry is
// merged, split and intersected like drawn geometry, and the whole import
// is one undoable operation (ImportDXFOperation, model/undo.h).
//
// DXF coordinates are display values in the model's length unit.
//
// Failures name the line of the file: a code line that is not an integer,
// a value of a real or integer group that is not a number (or not finite,
// or beyond the range of its field), the end of the file inside a group or
// before an ENTITIES section, an ENDBLK outside a block, a block that
// references itself (directly or through other blocks), too many block
// references in one import. The geometry added before the failure stays,
// inside the one undoable operation. The failure is shown (message 30016,
// interactive context) or raised as CComException(30016) to automation.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/mem_pool.h"
#include "model/undo.h"

class CFile;

namespace ModelOnlySpace {
struct maNode;
}

namespace ModelSpace {

class CModelDocImpl;
struct EditContext;

// What the import is asked for: the file (empty: ask in an interactive
// context) and whether to run even with an empty path.
struct DxfImportRequest {
    std::string path;
    bool proceed = false;
};

// In an interactive context with an empty path, asks for the file with the
// open-file dialog (DxfHooks::openDialog); on OK the path becomes the file
// chosen. Otherwise nothing.
void AskDxfImportPath(std::string& path, const EditContext& context);

// A placement of the reader's transform stack: a DXF point (x, y) maps to
// (tx + m00·x + m01·y, ty + m10·x + m11·y). The base placement is the
// identity; each INSERT pushes one, each ENDBLK of its block pops it.
struct state_t {
    state_t* previous = nullptr;  // the enclosing placement; null for the base
    // Where reading goes on when the block ends: the file position just
    // before the line of the entity after the INSERT, and that line's
    // number.
    int64_t returnPosition = 0;
    float tx = 0.0f;
    float ty = 0.0f;
    double m00 = 1.0;
    double m01 = 0.0;
    double m10 = 0.0;
    double m11 = 1.0;
    int32_t returnLine = 0;
    // The block whose entities this placement applies to (empty for the
    // base); a block named again further up the stack is a cycle.
    std::string blockName;
};

// One group as read: the code and its value as text (at most 255
// characters, line end removed) and, by the code's range, as a real (10 to
// 59) or an integer (60 to 99).
struct DxfGroupRecord {
    int32_t code = 0;
    std::string text;
    double real = 0.0;
    int32_t integer = 0;
};

class DXFReader {
  public:
    // Entries of the keyword table, sorted for a case-insensitive binary
    // search.
    enum Keyword : int {
        kAngBase = 0,
        kAngDir,
        kAUnits,
        kExtMax,
        kExtMin,
        kArc,
        kBlock,
        kBlocks,
        kCircle,
        kContinuous,
        kEndBlk,
        kEndSec,
        kEntities,
        kEof,
        kHeader,
        kInsert,
        kLine,
        kPoint,
        kPolyline,
        kSection,
        kSeqEnd,
        kVertex,
        kKeywordCount,
    };

    // Block references replayed by one import at most (a drawing whose
    // blocks multiply each other beyond this is refused).
    static constexpr int32_t kMaxInsertions = 100000;
    // Vertices of one LWPOLYLINE at most.
    static constexpr int32_t kMaxPolylineVertices = 1 << 20;

    DXFReader(const EditContext& context, std::string path, CModelDocImpl& document);
    // Closes the file and frees the transform stack.
    ~DXFReader();
    DXFReader(const DXFReader&) = delete;
    DXFReader& operator=(const DXFReader&) = delete;

    // The entry of the keyword table equal to `word` ignoring case (spaces
    // around it ignored), or -1.
    static int FindKeyword(std::string_view word);
    // The keyword text of an entry ("" for an index outside the table).
    static const char* KeywordText(int keyword);

    // Imports the file (see the file comment). Failures are reported, not
    // thrown, in an interactive context.
    void Run();

    // Reads the next group into `group` and returns its code. Throws the
    // reader's error (with the line) at the end of the file or for a value
    // that does not parse.
    int32_t ReadGroup();
    // Reads groups until one with code 0 whose value is the keyword.
    void SkipTo(int keyword);
    // A vertex for the DXF point under the current placement.
    void AddPoint(float x, float y);
    // An edge between two DXF points with the sweep `angle` (radians; 0
    // straight, positive counterclockwise from the first point to the
    // second, negative from the second to the first).
    //
    // Both only note the shape, placed in model coordinates: the shapes
    // enter the model (FindOrAddNode, InsertEdge) once the entities have
    // been read, or when reading stops at an error or Escape, because the
    // merge tolerance comes from their own extent. Taken from the header or
    // the model before the import alone, a drawing larger than its header
    // (or one read into an empty model) would be merged more finely than
    // its own export is read back, and export then import would merge
    // vertices that the first import kept apart.
    void AddEdge(float x1, float y1, float x2, float y2, double angle);

    // The merge tolerance of the shapes read (metres): 0.0001 times the
    // larger of the side of their extent (arcs with their bulge) and the
    // side of the header's extents, or without a header the side of the
    // model's contents before the import (none in an empty model).
    double ShapeTolerance() const;

    // The group last read; the line counter (lines read so far).
    const DxfGroupRecord& Group() const { return group; }
    int32_t LineCount() const { return lineCount; }

  private:
    class LineFile;
    struct Failure;

    void ReadSections();
    void ReadHeader();
    void ReadEntities();
    // Entity readers: each starts after the entity's code-0 group and
    // leaves the next code-0 group as the current one.
    void ReadPoint();
    void ReadLine();
    void ReadArc();
    void ReadCircle();
    // The groups of an ARC (`arc`: centre, radius, start and end angle in
    // degrees, complete once the end angle is read) or a CIRCLE (centre and
    // radius, complete once the radius is read; angle groups pass unread), up
    // to the next code-0 group.
    struct CircularGroups {
        bool dashed = false;
        bool complete = false;
        float cx = 0.0f;
        float cy = 0.0f;
        double r = 0.0;
        double start = 0.0;
        double end = 0.0;
    };
    CircularGroups ReadCircularGroups(bool arc);
    void ReadPolyline();
    void ReadLwPolyline();
    void ReadInsert();
    void EndBlock();
    // Finds the blocks (name -> position after the name group) from the
    // start of the file up to the ENTITIES section, once.
    void IndexBlocks();
    // Adds the noted shapes to the model, in the order they were read, with
    // the tolerance of ShapeTolerance(); the list is emptied.
    void AddShapes();
    // The same after reading failed: a failure of the shapes themselves
    // gives way to the one being reported.
    void AddShapesRead();
    // Frees every placement, ends the open operation, closes the file.
    void Finish();
    void ReportReadError(const std::string& reason);

    // The model point of a DXF point under the current placement; refuses
    // one beyond what a float holds.
    FloatPoint Place(float x, float y) const;
    [[noreturn]] void PlacedBeyond(float x, float y) const;
    // Whether the current placement keeps circles circles with their sense
    // (a rotation with a uniform scale).
    bool KeepsArcs() const;
    // Values of the current group, checked.
    float Coordinate() const;
    double Real() const;
    [[noreturn]] void Fail(const std::string& reason) const;
    [[noreturn]] void FailAt(int32_t line, const std::string& reason) const;
    void Seek(int64_t position, int32_t line);
    void PushBase();
    void PopState();
    void FreeStates();

    // --- Data, in the reader's order ---
    const EditContext& context;
    std::string path;
    CModelDocImpl& doc;
    MemPoolC<state_t> stack{2048};
    state_t* current = nullptr;
    std::unique_ptr<LineFile> input;
    double mergeTolerance = 0.0;
    int32_t lineCount = 0;

    DxfGroupRecord group;
    int32_t valueLine = 0;  // the line of the current group's value
    bool headerSeen = false;
    bool operationOpen = false;
    int32_t insertions = 0;
    FloatRect extent;  // the working rectangle (header extents or the model's)
    struct BlockPosition {
        int64_t position = 0;
        int32_t line = 0;
    };
    bool blocksIndexed = false;
    std::map<std::string, BlockPosition> blocks;  // names in upper case
    // The shapes read and not yet added: a vertex (angle unused, b = a) or
    // an edge, in model coordinates, with the line of their entity.
    struct Shape {
        FloatPoint a;
        FloatPoint b;
        double angle = 0.0;
        bool edge = false;
        int32_t line = 0;
    };
    std::vector<Shape> shapes;
    // The side (metres) the tolerance also covers: the header's extents, or
    // the model's contents before the import; 0 for neither.
    double knownSide = 0.0;
};

}  // namespace ModelSpace

#pragma once
// GridPointLocator: the interpolated point records of many points that lie
// near one another (a grid row by row, a line of samples), found by walking
// from the triangle of the previous point to its neighbours instead of
// searching every block: the walk crosses the edge of the current triangle
// the point lies beyond, so a point next to the last one costs a few steps.
// When the walk leaves the block over its boundary, the blocks beside it
// are searched; when that fails too (a hole, a block met at a vertex only)
// or the walk does not settle within a bounded number of steps, the point
// is searched the ordinary way (LocatePoint's order of blocks) among the
// blocks whose bounding boxes meet the point's cell of a coarse grid over
// the extent, so a point in a hole costs a few blocks, not all. The answer
// is always the search's, up to the choice between triangles that share an
// edge the point lies on.
//
// The located block is made the document's current block with its
// boundary ring built, so the record can be evaluated at once. The
// locator keeps pointers into the document's meshes: it must not outlive
// a change of the document's layer or geometry.

#include <vector>

#include "post/post_mesh.h"

namespace ShowSpace {

class ShowDoc;

class GridPointLocator {
  public:
    explicit GridPointLocator(ShowDoc& doc) : m_doc(doc) {}

    // Fills `record` at (x, y) with every field of the triangle's nodes
    // interpolated (U, dU/dt, the vector, the tensor) and the triangle in
    // its link. False, `record` untouched, when no solved block holds the
    // point.
    bool Locate(float x, float y, FieldPoint& record);

    PostBlock* Block() const { return m_block; }

    // Where the walk stands, to start a later walk there (the first point
    // of the next row of a grid starts from the first of this row).
    struct Position {
        PostBlock* block = nullptr;
        const HalfEdge* triangle = nullptr;
    };
    Position Mark() const { return Position{m_block, m_triangle}; }
    void Resume(const Position& position);
    // How many points the walk found and how many needed the search.
    long Walked() const { return m_walked; }
    long Searched() const { return m_searched; }

  private:
    const HalfEdge* Walk(const HalfEdge* from, float x, float y) const;
    void MakeCurrent(PostBlock& block);
    // The triangle of (x, y) in `block` (its ring built, the block current),
    // or null.
    const HalfEdge* SearchBlock(PostBlock& block, float x, float y);
    // The same over the blocks that share an edge with the current block.
    const HalfEdge* SearchNeighbours(float x, float y);
    // The search in document order over the blocks of the point's cell.
    const HalfEdge* SearchAll(float x, float y);
    void BuildCells();

    // The coarse grid: cells of the extent, each listing the solved blocks
    // whose bounding boxes meet it, in document order.
    std::vector<std::vector<PostBlock*>> m_cells;
    int m_cellsX = 0, m_cellsY = 0;
    float m_cellX0 = 0, m_cellY0 = 0, m_cellW = 1, m_cellH = 1;
    bool m_cellsBuilt = false;

    ShowDoc& m_doc;
    PostBlock* m_block = nullptr;
    const HalfEdge* m_triangle = nullptr;
    long m_walked = 0;
    long m_searched = 0;
};

}  // namespace ShowSpace

#pragma once
// GridPointLocator: the interpolated point records of many points that lie
// near one another (a grid row by row, a line of samples), found by walking
// from the triangle of the previous point to its neighbours instead of
// searching every block: the walk crosses the edge of the current triangle
// the point lies beyond, so a point next to the last one costs a few steps.
// When the walk leaves the block (its boundary, a hole) or does not settle
// within a bounded number of steps, the point is searched the ordinary way
// (LocatePoint's order of blocks), so the answer is always the one the
// search gives up to the choice between triangles that share an edge the
// point lies on.
//
// The located block is made the document's current block with its
// boundary ring built, so the record can be evaluated at once. The
// locator keeps pointers into the document's meshes: it must not outlive
// a change of the document's layer or geometry.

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
    // How many points the walk found and how many needed the search.
    long Walked() const { return m_walked; }
    long Searched() const { return m_searched; }

  private:
    const HalfEdge* Walk(const HalfEdge* from, float x, float y) const;
    void MakeCurrent(PostBlock& block);

    ShowDoc& m_doc;
    PostBlock* m_block = nullptr;
    const HalfEdge* m_triangle = nullptr;
    long m_walked = 0;
    long m_searched = 0;
};

}  // namespace ShowSpace

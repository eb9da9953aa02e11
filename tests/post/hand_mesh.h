#pragma once
// Small hand-built results documents for the geometry, point-location and
// walker tests: rectangular blocks triangulated on a regular grid, every
// boundary grid point a model vertex joined by straight edges, the records
// linked as the loader links them (vertex rings of tips, block rings,
// half-edge rings clockwise around every node, boundary mesh edges first).
// Nodal values are set by the test (for instance a linear field).

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "post/post_mesh.h"
#include "post/show_doc.h"

namespace hand_mesh {

struct GridBlock {
    float x0, y0;  // lower left corner
    float dx, dy;  // grid steps
    int nx, ny;    // cells in x and y
    bool solved = true;
};

class HandDoc {
  public:
    explicit HandDoc(const std::vector<GridBlock>& blocks) {
        doc = std::make_unique<ShowSpace::ShowDoc>();
        doc->m_bAutoDelete = false;
        Build(blocks);
    }

    ShowSpace::ShowDoc& Doc() { return *doc; }

    // Sets U, V and T of every node record (vertices, edge nodes, inner
    // nodes) from a function of (x, y).
    void SetField(const std::function<void(float x, float y, ShowSpace::FieldPoint&)>& f) {
        using namespace ShowSpace;
        for (PostVertex& v : doc->m_Vertices) {
            f(v.point.x, v.point.y, v.point);
            for (EdgeTip* t = v.ring; t != nullptr;) {
                t->V[0] = v.point.V[0];
                t->V[1] = v.point.V[1];
                std::copy(std::begin(v.point.T), std::end(v.point.T), t->T);
                t = t->next;
                if (t == v.ring) break;
            }
        }
        for (PostEdge& e : doc->m_Edges) {
            for (EdgeNode& n : e.nodes) f(n.point.x, n.point.y, n.point);
        }
        for (PostBlock& b : doc->m_Blocks) {
            for (FieldPoint& n : b.inner) f(n.x, n.y, n);
        }
    }

    // Every triangle of a block (its first half), after building its ring.
    std::vector<ShowSpace::HalfEdge*> Triangles(ShowSpace::PostBlock& block) {
        using namespace ShowSpace;
        doc->BuildBoundaryRing(block);
        std::vector<HalfEdge*> out;
        std::vector<const HalfEdge*> seen;
        for (std::size_t k = 0; k < block.meshEdges.size(); ++k) {
            for (int s = 0; s < 2; ++s) {
                HalfEdge* h = &block.meshEdges[k].half[s];
                if (k < block.boundaryCount && s == 1) continue;
                if (std::find(seen.begin(), seen.end(), h) != seen.end()) continue;
                HalfEdge* h1 = h->Twin()->next;
                HalfEdge* h2 = h1->Twin()->next;
                seen.push_back(h);
                seen.push_back(h1);
                seen.push_back(h2);
                out.push_back(h);
            }
        }
        return out;
    }

    std::unique_ptr<ShowSpace::ShowDoc> doc;

  private:
    void Build(const std::vector<GridBlock>& blocks) {
        using namespace ShowSpace;
        std::size_t nv = 0, maxBoundary = 0;
        for (const GridBlock& g : blocks) {
            nv += static_cast<std::size_t>(2 * (g.nx + g.ny));
            maxBoundary = std::max<std::size_t>(maxBoundary, 2 * (g.nx + g.ny));
        }
        doc->m_Vertices = std::vector<PostVertex>(nv);
        doc->m_Edges = std::vector<PostEdge>(nv);
        doc->m_Blocks = std::vector<PostBlock>(blocks.size());
        doc->m_Boundary = std::vector<EdgeNode>(maxBoundary);
        doc->m_BoundarySource = std::vector<BoundarySource>(maxBoundary);
        doc->m_nVertices = doc->m_nEdges = static_cast<int>(nv);
        doc->m_nBlocks = static_cast<int>(blocks.size());
        std::size_t base = 0;
        FloatRect extent;
        for (std::size_t bi = 0; bi < blocks.size(); ++bi) {
            const GridBlock& g = blocks[bi];
            PostBlock& block = doc->m_Blocks[bi];
            const int nb = 2 * (g.nx + g.ny);
            // Boundary grid points, counter-clockwise from the lower left.
            std::vector<std::pair<int, int>> loop;
            for (int i = 0; i < g.nx; ++i) loop.push_back({i, 0});
            for (int j = 0; j < g.ny; ++j) loop.push_back({g.nx, j});
            for (int i = g.nx; i > 0; --i) loop.push_back({i, g.ny});
            for (int j = g.ny; j > 0; --j) loop.push_back({0, j});
            const auto X = [&](int i) { return g.x0 + g.dx * float(i); };
            const auto Y = [&](int j) { return g.y0 + g.dy * float(j); };
            for (int k = 0; k < nb; ++k) {
                PostVertex& v = doc->m_Vertices[base + k];
                v.point.x = X(loop[k].first);
                v.point.y = Y(loop[k].second);
                v.flags = g.solved ? PostVertex::kSolved : 0;
            }
            for (int k = 0; k < nb; ++k) {
                PostEdge& e = doc->m_Edges[base + k];
                PostVertex& a = doc->m_Vertices[base + k];
                PostVertex& b = doc->m_Vertices[base + (k + 1) % nb];
                e.count = 0;
                e.flags = g.solved ? PostEdge::kSolved : 0;
                e.tip[0].vertex = &a;
                e.tip[1].vertex = &b;
                e.tip[0].block = &block;
                e.nodes = std::vector<EdgeNode>(2);
                e.nodes[0].point = a.point;
                e.nodes[1].point = b.point;
            }
            for (int k = 0; k < nb; ++k) {
                // Vertex k: the tip leaving along edge k and the tip leaving
                // back along edge k-1.
                PostEdge& out = doc->m_Edges[base + k];
                PostEdge& in = doc->m_Edges[base + (k + nb - 1) % nb];
                out.tip[0].next = &in.tip[1];
                in.tip[1].next = &out.tip[0];
                doc->m_Vertices[base + k].ring = &out.tip[0];
            }
            for (int k = 0; k < nb; ++k) {
                for (EdgeTip& t : doc->m_Edges[base + k].tip) t.blockNext = t.Twin()->next;
            }
            block.flags = g.solved ? PostBlock::kSolved : 0;
            block.ring = &doc->m_Edges[base].tip[0];
            block.boundaryCount = static_cast<std::uint16_t>(nb);
            block.boundary = doc->m_Boundary.data();

            // The boundary slots hold the vertices' coordinates for the ring
            // ordering below (the ring build copies them again).
            for (int k = 0; k < nb; ++k) {
                doc->m_Boundary[k].point.x = X(loop[k].first);
                doc->m_Boundary[k].point.y = Y(loop[k].second);
            }
            // Node pointers: boundary grid points into the shared array,
            // the others into the block's inner nodes.
            std::vector<std::vector<FieldPoint*>> node(g.nx + 1,
                                                       std::vector<FieldPoint*>(g.ny + 1, nullptr));
            for (int k = 0; k < nb; ++k)
                node[loop[k].first][loop[k].second] = &doc->m_Boundary[k].point;
            block.inner =
                std::vector<FieldPoint>(static_cast<std::size_t>((g.nx - 1) * (g.ny - 1)));
            int in = 0;
            for (int i = 1; i < g.nx; ++i) {
                for (int j = 1; j < g.ny; ++j) {
                    FieldPoint& p = block.inner[static_cast<std::size_t>(in++)];
                    p.x = X(i);
                    p.y = Y(j);
                    node[i][j] = &p;
                }
            }
            block.innerCount = static_cast<std::uint16_t>(in);
            // Mesh edges: boundary ones first (k -> k+1), then every other
            // grid edge and the diagonals (alternating).
            std::vector<std::pair<FieldPoint*, FieldPoint*>> edges;
            for (int k = 0; k < nb; ++k) {
                edges.push_back({node[loop[k].first][loop[k].second],
                                 node[loop[(k + 1) % nb].first][loop[(k + 1) % nb].second]});
            }
            const auto onBoundary = [&](int i, int j, int i2, int j2) {
                return (j == j2 && (j == 0 || j == g.ny)) || (i == i2 && (i == 0 || i == g.nx));
            };
            for (int i = 0; i <= g.nx; ++i) {
                for (int j = 0; j <= g.ny; ++j) {
                    if (i < g.nx && !onBoundary(i, j, i + 1, j))
                        edges.push_back({node[i][j], node[i + 1][j]});
                    if (j < g.ny && !onBoundary(i, j, i, j + 1))
                        edges.push_back({node[i][j], node[i][j + 1]});
                    if (i < g.nx && j < g.ny) {
                        if ((i + j) % 2 == 0) {
                            edges.push_back({node[i][j], node[i + 1][j + 1]});
                        } else {
                            edges.push_back({node[i + 1][j], node[i][j + 1]});
                        }
                    }
                }
            }
            block.meshEdges = std::vector<MeshEdge>(edges.size());
            block.meshEdgeCount = static_cast<std::uint16_t>(edges.size());
            std::vector<HalfEdge*> halves;
            for (std::size_t m = 0; m < edges.size(); ++m) {
                block.meshEdges[m].half[0].node = edges[m].first;
                block.meshEdges[m].half[1].node = edges[m].second;
                halves.push_back(&block.meshEdges[m].half[0]);
                halves.push_back(&block.meshEdges[m].half[1]);
            }
            // Clockwise rings around every node.
            std::vector<FieldPoint*> nodes;
            for (HalfEdge* h : halves) {
                if (std::find(nodes.begin(), nodes.end(), h->node) == nodes.end())
                    nodes.push_back(h->node);
            }
            for (FieldPoint* n : nodes) {
                std::vector<HalfEdge*> ring;
                for (HalfEdge* h : halves) {
                    if (h->node == n) ring.push_back(h);
                }
                const auto angle = [&](HalfEdge* h) {
                    const FieldPoint* e = h->Twin()->node;
                    return std::atan2(double(e->y) - n->y, double(e->x) - n->x);
                };
                std::sort(ring.begin(), ring.end(),
                          [&](HalfEdge* a, HalfEdge* b) { return angle(a) > angle(b); });
                for (std::size_t r = 0; r < ring.size(); ++r)
                    ring[r]->next = ring[(r + 1) % ring.size()];
                n->link = ring.front();
            }
            block.bounds = FloatRect{X(0), Y(0), X(g.nx), Y(g.ny)};
            if (g.solved) extent = FloatRect::Union(extent, block.bounds);
            base += static_cast<std::size_t>(nb);
        }
        doc->m_Extent = extent;
    }
};

}  // namespace hand_mesh

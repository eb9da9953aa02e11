#include "model/mesh_geometry_check.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

#include "model/area_mesh_reader.h"

namespace ModelSpace {

namespace {

std::string PointText(FloatPoint p) {
    std::ostringstream out;
    out << '(' << p.x << ", " << p.y << ')';
    return out.str();
}

std::string Value(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

bool Finite(FloatPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

double Magnitude(FloatPoint p) {
    return std::max(std::fabs(static_cast<double>(p.x)), std::fabs(static_cast<double>(p.y)));
}

// The counterclockwise angle from direction (ux, uy) to (vx, vy), in
// [0, 2 pi).
double TurnAngle(double ux, double uy, double vx, double vy) {
    double a = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (a < 0.0) a += 2.0 * std::numbers::pi;
    return a;
}

std::string NodeName(int32_t node, int32_t boundary) {
    return node < boundary ? "boundary node " + std::to_string(node)
                           : "mesh node " + std::to_string(node - boundary);
}

}  // namespace

std::string EdgeNodesFault(const StoredEdge& edge, std::span<const FloatPoint> inner) {
    if (inner.empty()) return {};
    const FloatPoint s = edge.start;
    const FloatPoint e = edge.end;
    const bool arc = edge.radius != 0.0f;
    const double sx = s.x, sy = s.y;
    const double dx = static_cast<double>(e.x) - sx, dy = static_cast<double>(e.y) - sy;
    const double chord = std::hypot(dx, dy);
    const double cx = edge.centre.x, cy = edge.centre.y;
    const double r = edge.radius;
    // The size the slack is taken of: the inner nodes' coordinates and the
    // nearer end's (and an arc's centre and radius), not the farther end:
    // a vertex flung far off by damage must not widen the slack with it.
    double size = std::min(Magnitude(s), Magnitude(e));
    for (const FloatPoint p : inner)
        if (Finite(p)) size = std::max(size, Magnitude(p));
    if (arc) size = std::max({size, Magnitude(edge.centre), std::fabs(r)});
    const double slack = kEdgeNodeSlack * size;
    // Where along the edge a point lies (distance along the chord, or the
    // angle turned from the start), and how far off the edge.
    const auto place = [&](FloatPoint p, double* along, double* off) {
        const double px = static_cast<double>(p.x) - (arc ? cx : sx);
        const double py = static_cast<double>(p.y) - (arc ? cy : sy);
        if (!arc) {
            *along = chord > 0.0 ? (px * dx + py * dy) / chord : 0.0;
            *off = chord > 0.0 ? std::fabs(px * dy - py * dx) / chord : std::hypot(px, py);
            return;
        }
        *along = TurnAngle(sx - cx, sy - cy, px, py);
        *off = std::fabs(std::hypot(px, py) - r);
    };
    double endAlong = 0.0, endOff = 0.0;
    place(e, &endAlong, &endOff);
    // A closed arc (start and end the same vertex) turns a full circle.
    if (arc && endAlong == 0.0) endAlong = 2.0 * std::numbers::pi;
    double previous = 0.0;
    for (std::size_t k = 0; k < inner.size(); ++k) {
        const FloatPoint p = inner[k];
        // The node's name is made only for a fault: the check runs over every
        // inner node of every edge each time a model is read.
        const auto which = [&] { return "inner node " + std::to_string(k) + " at " + PointText(p); };
        if (!Finite(p)) return which() + " is not a point";
        double along = 0.0, off = 0.0;
        place(p, &along, &off);
        if (!(off <= slack)) {
            return which() + " lies " + Value(off) + " off the edge from " + PointText(s) + " to " +
                   PointText(e);
        }
        if (!(along > previous && along < endAlong)) {
            return which() + " is out of order on the edge from " + PointText(s) + " to " +
                   PointText(e);
        }
        previous = along;
    }
    return {};
}

std::string MeshTilingFault(const MeshArrays& mesh) {
    const auto tips = static_cast<int32_t>(mesh.next.size());
    const int32_t boundary = mesh.boundaryCount;
    for (std::size_t k = 0; k < mesh.nodes.size(); ++k) {
        if (!Finite(mesh.nodes[k])) {
            return NodeName(static_cast<int32_t>(k), boundary) + " at " + PointText(mesh.nodes[k]) +
                   " is not a point";
        }
    }
    if (tips == 0) return {};
    // The outer face runs along the boundary segments backwards: from the
    // second tip of segment e to the second tip of segment e - 1.
    const auto outer = [boundary](int32_t tip) { return tip % 2 == 1 && tip / 2 < boundary; };
    const auto at = [&](int32_t tip) {
        return mesh.nodes[static_cast<std::size_t>(mesh.owner[static_cast<std::size_t>(tip)])];
    };
    std::vector<uint8_t> seen(static_cast<std::size_t>(tips), 0);
    for (int32_t first = 0; first < tips; ++first) {
        if (seen[static_cast<std::size_t>(first)] != 0) continue;
        int32_t face[3] = {-1, -1, -1};
        int32_t length = 0;
        int32_t outerTips = 0;
        int32_t tip = first;
        do {
            seen[static_cast<std::size_t>(tip)] = 1;
            if (outer(tip)) ++outerTips;
            if (length < 3) face[length] = tip;
            ++length;
            tip = mesh.next[static_cast<std::size_t>(tip ^ 1)];
        } while (tip != first && length <= tips);
        if (outerTips != 0) {
            if (outerTips != length || length != boundary) {
                return "the boundary of the mesh does not run round its area alone (a face of " +
                       std::to_string(length) + " mesh edges holds " + std::to_string(outerTips) +
                       " of the " + std::to_string(boundary) + " boundary segments)";
            }
            continue;
        }
        if (length != 3) {
            return "a mesh face of " + std::to_string(length) + " mesh edges from " +
                   NodeName(mesh.owner[static_cast<std::size_t>(first)], boundary) +
                   " is no triangle";
        }
        const FloatPoint a = at(face[0]), b = at(face[1]), c = at(face[2]);
        const double area =
            0.5 * ((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                   (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x));
        if (!(area > 0.0)) {
            return "the mesh triangle of " +
                   NodeName(mesh.owner[static_cast<std::size_t>(face[0])], boundary) + " " +
                   PointText(a) + ", " +
                   NodeName(mesh.owner[static_cast<std::size_t>(face[1])], boundary) + " " +
                   PointText(b) + " and " +
                   NodeName(mesh.owner[static_cast<std::size_t>(face[2])], boundary) + " " +
                   PointText(c) + " has area " + Value(area);
        }
    }
    return {};
}

std::string MeshTilingFault(const AreaMeshReader& mesh, std::span<const FloatPoint> boundary) {
    std::vector<FloatPoint> nodes(boundary.begin(), boundary.end());
    nodes.resize(static_cast<std::size_t>(mesh.BoundaryCount()));
    nodes.reserve(nodes.size() + static_cast<std::size_t>(mesh.InteriorCount()));
    for (int32_t j = 0; j < mesh.InteriorCount(); ++j) {
        const AreaMeshReader::InteriorNode& node = mesh.Interior(j);
        nodes.push_back(FloatPoint{node.x, node.y});
    }
    return MeshTilingFault(MeshArrays{mesh.Links(), mesh.Owners(), nodes, mesh.BoundaryCount()});
}

}  // namespace ModelSpace

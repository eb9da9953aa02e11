#pragma once
// Small meshes for the stress solver's library tests (a rectangle of
// triangles with shifted inner nodes, a quarter annulus in polar rows) and
// the helpers that turn them into systems with supports and tractions.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "data/labels_stress.h"
#include "solver/stress/stress_element.h"
#include "solver/stress/stress_system.h"

namespace stress_test {

struct Mesh {
    std::vector<double> x, y;
    std::vector<std::array<int32_t, 3>> triangles;
    int32_t columns = 0;  // nodes per row
    int32_t rows = 0;
    int32_t At(int32_t i, int32_t j) const { return j * columns + i; }
};

// (nx + 1) x (ny + 1) nodes over [x0, x1] x [y0, y1]; inner nodes moved by
// up to `shake` of a cell in a fixed pattern, so no two cells are alike.
inline Mesh Rectangle(double x0, double x1, double y0, double y1, int nx, int ny,
                      double shake = 0.0) {
    Mesh m;
    m.columns = nx + 1;
    m.rows = ny + 1;
    const double hx = (x1 - x0) / nx, hy = (y1 - y0) / ny;
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            double x = x0 + i * hx, y = y0 + j * hy;
            if (i > 0 && i < nx && j > 0 && j < ny) {
                x += shake * hx * std::sin(1.7 * i + 2.3 * j);
                y += shake * hy * std::cos(2.9 * i - 1.1 * j);
            }
            m.x.push_back(x);
            m.y.push_back(y);
        }
    }
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const int32_t a = m.At(i, j), b = m.At(i + 1, j), c = m.At(i + 1, j + 1),
                          d = m.At(i, j + 1);
            if ((i + j) % 2 == 0) {
                m.triangles.push_back({a, b, c});
                m.triangles.push_back({a, c, d});
            } else {
                m.triangles.push_back({a, b, d});
                m.triangles.push_back({b, c, d});
            }
        }
    }
    return m;
}

// The quarter annulus a <= r <= b, 0 <= theta <= pi/2: row j is the radius
// a + j (b - a) / nr, column i the angle i (pi/2) / nt.
inline Mesh QuarterAnnulus(double a, double b, int nr, int nt) {
    Mesh m = Rectangle(0, 1, 0, 1, nt, nr);
    for (std::size_t k = 0; k < m.x.size(); ++k) {
        const double theta = m.x[k] * std::acos(-1.0) / 2.0, r = a + m.y[k] * (b - a);
        m.x[k] = r * std::cos(theta);
        m.y[k] = r * std::sin(theta);
    }
    return m;
}

inline ElasticityData Steel() {
    return ElasticityData{
        200e9f, 200e9f, 200e9f, 0.3f, 0.3f, 0.3f, static_cast<float>(200e9 / 2.6)};
}

// The system of a mesh with one law for all its triangles.
inline SolverSpaceStress::StressSystem SystemOf(const Mesh& m, SolverSpaceStress::Formulation f,
                                                const SolverSpaceStress::MaterialLaw& law,
                                                double temperature = 0, double bodyX = 0,
                                                double bodyY = 0) {
    SolverSpaceStress::StressSystem s(f, m.x, m.y);
    for (const auto& t : m.triangles) s.AddTriangle(t, law, bodyX, bodyY, temperature);
    return s;
}

// Uniform traction (tx, ty) on the segments from node a to node b of a
// row or column of the mesh; `inward` a point inside.
inline void Traction(SolverSpaceStress::StressSystem& s, const std::vector<int32_t>& chain,
                     double tx, double ty, double inX, double inY, double pressure = 0) {
    for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
        const int32_t i = chain[k], j = chain[k + 1];
        s.AddSegmentForces(i, j,
                           SolverSpaceStress::SegmentLoad(
                               s.X(i), s.Y(i), s.X(j), s.Y(j), inX - s.X(i), inY - s.Y(i), {tx, ty},
                               {tx, ty}, pressure, pressure, s.GetFormulation()));
    }
}

inline std::vector<int32_t> Column(const Mesh& m, int32_t i) {
    std::vector<int32_t> c;
    for (int32_t j = 0; j < m.rows; ++j) c.push_back(m.At(i, j));
    return c;
}
inline std::vector<int32_t> Row(const Mesh& m, int32_t j) {
    std::vector<int32_t> r;
    for (int32_t i = 0; i < m.columns; ++i) r.push_back(m.At(i, j));
    return r;
}

}  // namespace stress_test

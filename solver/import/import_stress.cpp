// The import stage of stress problems: thermal-strain loads of a temperature
// field, Maxwell-stress forces of an electrostatic, magnetostatic or AC
// current-flow field, and the Lorentz and interface forces of an AC magnetic
// field.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/material_curve.h"
#include "data/data_doc.h"
#include "data/data_item.h"
#include "data/labels_stress.h"
#include "problem/problem_doc.h"
#include "solver/import/import_common.h"
#include "solver/import/import_stage.h"

namespace SolverSpace {

namespace {

// The material tensor (x, y, 0), turned from polar axes at the direction of
// (dx, dy) when `polar` and the components differ.
ImportLoads::MaterialTensor MaterialAt(float tx, float ty, bool polar, double dx, double dy) {
    // Equal components give the same tensor in any direction, so the turning is skipped. Otherwise
    // take tx = 2, ty = 4 and the direction (1, 1): r2 = 2, c2 = s2 = 0.5 and q = -0.5, which
    // gives (3, 3, -1).
    if (!polar || tx == ty) return {tx, ty, 0.0};
    const double r2 = dx * dx + dy * dy;
    // The origin has no direction. Returning the unturned components here also keeps the divisions
    // below from dividing by zero.
    if (r2 == 0.0) return {tx, ty, 0.0};
    const double c2 = dx * dx / r2, s2 = dy * dy / r2, q = -dx * dy / r2;
    return {c2 * tx + s2 * ty, s2 * tx + c2 * ty, q * (ty - tx)};
}

}  // namespace

// The problem's elastic data of an area.
struct StressImportStage::AreaElastic {
    std::shared_ptr<const StressAreaBody> body;  // shared by the areas of one label
    // True when at least one expansion coefficient is nonzero. It stays false wherever `body` is
    // null, so testing it first makes `body` usable.
    bool thermal = false;
};

StressImportStage::StressImportStage(CProblemDoc& problem, SolveDialog* progress)
    : ImportStage(problem, progress) {}

// Defaulted here rather than in the class because AreaElastic is complete only in this file, and
// destroying m_elastic needs the complete type.
StressImportStage::~StressImportStage() = default;

// Turns each link into a flag bit in m_nFlags and the link's index in m_linkOf. Import later tests
// the bits and reads the slots, so the slot numbers here and there must agree. If two accepted
// links map to one slot, the later index stays.
void StressImportStage::CheckQuantities() {
    CProblemDoc& problem = *m_pProblem;
    // The stored count is clamped so that the loop can neither run past kMaxLinks nor start from a
    // negative number.
    const int links = std::clamp(problem.m_nLinks, 0, kMaxLinks);
    for (int i = 0; i < links; ++i) {
        const ProblemLink& link = problem.m_Links[i];
        std::int32_t flag = 0;
        int slot = 0;
        if (link.m_nTag == kLinkTagTemperature &&
            (link.m_nSourceKind == 2 || link.m_nSourceKind == 3)) {
            flag = kTemperature;
            slot = 0;
        } else if (link.m_nTag == kLinkTagForces) {
            switch (link.m_nSourceKind) {
                case 0:
                    flag = kElectric;
                    slot = 1;
                    break;
                // Both kinds share one bit and one slot, because Import handles them with the same
                // AddFieldForces call.
                case 1:
                case 7:
                    flag = kMagnetic;
                    slot = 2;
                    break;
                case 6:
                    flag = kACMagnetic;
                    slot = 3;
                    break;
                case 8:
                    flag = kACElectric;
                    slot = 6;
                    break;
                default:
                    break;
            }
        }
        // A link the class cannot use must not be dropped silently.
        ImportDetail::CheckLinkFits(problem, link);
        // The slot is still 0 when no case has matched, and 0 is the temperature's slot. The
        // refusal must therefore come before m_linkOf is written.
        if (flag == 0) throw StageTextException(LinkRefusalText(problem.m_nKind, link));
        m_nFlags |= flag;
        m_linkOf[slot] = i;
    }
}

// Decides which areas belong to the elastic body and decodes their data. AddThermalLoads,
// AddFieldForces and AddLorentzForces all rely on the arrays filled here, indexed by area.
void StressImportStage::LoadLabelData() {
    const auto& areas = Topology().Areas();
    const auto& labels = Topology().Labels();
    std::vector<std::shared_ptr<const StressAreaBody>> byLabel(labels.size());
    m_areaIncluded.assign(areas.size(), 0);
    m_elastic.assign(areas.size(), AreaElastic{});
    for (std::size_t a = 0; a < areas.size(); ++a) {
        const std::int32_t label = areas[a].label;
        // An area without a usable label keeps the defaults assigned above: not included, null
        // body, not thermal.
        if (label < 0 || static_cast<std::size_t>(label) >= labels.size()) continue;
        auto& body = byLabel[static_cast<std::size_t>(label)];
        // A null entry means that the label has not been decoded yet. If areas 2, 5 and 9 carry
        // the same label, area 2 decodes it and the other two share the result.
        if (!body) {
            auto decoded = std::make_shared<StressAreaBody>();
            decoded->Decode(FindOwnAreaLabel(labels[static_cast<std::size_t>(label)].name));
            body = std::move(decoded);
        }
        // Areas without elastic data stay outside the body, though they may still carry a field:
        // AddFieldForces takes their side of an edge as the outside. The decoded body stays in
        // byLabel, so the label's next area does not decode it again.
        if (!body->elasticity.IsDefined()) continue;
        // An area counts as part of the body only if it is meshed and has both mesh edges and a
        // first tip. The body and the thermal mark are set below even when this fails, so users of
        // m_elastic must test m_areaIncluded as well.
        m_areaIncluded[a] = areas[a].Meshed() && areas[a].meshEdgeCount > 0 &&
                            areas[a].firstTip != ModelSpace::ModelTopology::kNone;
        m_elastic[a].body = body;
        const auto& alpha = body->thermalStrain.Expansion();
        m_elastic[a].thermal = alpha[0] != 0.0f || alpha[1] != 0.0f || alpha[2] != 0.0f;
    }
}

// Every source adds its nodal forces to m_load, so several links superpose, and WriteNode hands
// out the sum. Each block has its own SourceValues, which ends with the block before the next
// source is read.
void StressImportStage::Import() {
    // The Add methods only ever use += on this array, so it must be sized and zeroed before the
    // first of them runs; a repeated import then does not add to old loads.
    m_load.assign(static_cast<std::size_t>(NodeCount()), ImportLoads::Vec2{});
    if (m_nFlags & kTemperature) {
        SourceValues temperature;
        ReadSource(m_linkOf[0], temperature);
        AddThermalLoads(temperature);
    }
    if (m_nFlags & kElectric) {
        SourceValues field;
        ReadSource(m_linkOf[1], field);
        AddFieldForces(field);
    }
    if (m_nFlags & kMagnetic) {
        SourceValues field;
        ReadSource(m_linkOf[2], field);
        AddFieldForces(field);
    }
    if (m_nFlags & kACMagnetic) {
        SourceValues field;
        ReadSource(m_linkOf[3], field);
        // The currents in the body feel the Lorentz force; where the
        // magnetic material changes, the stress jumps. Inside one material
        // without currents the time-averaged stress is free of divergence,
        // so these two are the whole force.
        AddACMagneticJumps(field);
        // Both calls only add to m_load. AreaDone is called in this one and not in the jump pass,
        // so the areas are reported once per AC magnetic source.
        AddLorentzForces(field);
    }
    if (m_nFlags & kACElectric) {
        SourceValues field;
        ReadSource(m_linkOf[6], field);
        // The same method serves static and AC sources; it tells them apart by field.kind and then
        // also uses the imaginary part.
        AddFieldForces(field);
    }
}

// Converts the temperature rise over each triangle into forces at its corner nodes. The rise is
// taken at the middles of the three sides, not at the corners.
void StressImportStage::AddThermalLoads(const SourceValues& temperature) {
    const bool axisymmetric = Axisymmetric();
    // Plane stress is the case left over: neither axisymmetric nor flagged as plane strain.
    const bool planeStress = !axisymmetric && (m_pProblem->m_nFlags & kProblemPlaneStrain) == 0;
    const auto& areas = Topology().Areas();
    for (std::size_t a = 0; a < areas.size(); ++a) {
        const AreaElastic& elastic = m_elastic[a];
        // The thermal mark is tested before elastic.body is dereferenced below, because areas
        // without elastic data hold a null body.
        if (m_areaIncluded[a] && elastic.thermal && temperature.areaHas[a]) {
            const StressAreaBody& body = *elastic.body;
            const ElasticityData& d = body.elasticity;
            const auto& alpha = body.thermalStrain.Expansion();
            // The stress per degree depends on the material alone, so it is computed once per area
            // and scaled by the rise in each triangle.
            const ImportLoads::ThermalStress sigma =
                ImportLoads::ThermalStressPerDegree({d.ex, d.ey, d.ez, d.nux, d.nuy, d.nuz},
                                                    {alpha[0], alpha[1], alpha[2]}, planeStress);
            const DataItemSingleRW<float>& reference = body.thermalStrain.SubItem(0);
            for (const Triangle& tri : Triangles(a)) {
                std::array<ImportLoads::Vec2, 3> p;
                std::array<double, 3> t;
                for (std::size_t k = 0; k < 3; ++k) {
                    p[k] = Position(tri.corner[k].node);
                    t[k] = temperature.value[static_cast<std::size_t>(tri.corner[k].node)];
                }
                std::array<double, 3> twiceRise;
                for (std::size_t k = 0; k < 3; ++k) {
                    // Side k runs from corner k to the next one, wrapping round: 0 to 1, 1 to 2, 2
                    // to 0.
                    const std::size_t l = (k + 1) % 3;
                    // The reference temperature may vary in space, so it is evaluated at the
                    // side's middle, where the mean of the two corner temperatures applies.
                    const double t0 = reference.ValueAt(0.0, (p[k].x + p[l].x) / 2,
                                                        (p[k].y + p[l].y) / 2, kNotGiven);
                    // The factor 2 is kept rather than halving the sum. With corner temperatures
                    // 30 and 50 and a reference of 20 this gives 30 + 50 - 40 = 40, twice the mean
                    // rise of 20.
                    twiceRise[k] = t[k] + t[l] - 2 * t0;
                }
                std::array<ImportLoads::Vec2, 3> load{};
                ImportLoads::AddTriangleThermalLoads(axisymmetric, body.frame == 1, p, twiceRise,
                                                     sigma, load);
                for (std::size_t k = 0; k < 3; ++k) {
                    ImportLoads::Vec2& f = m_load[static_cast<std::size_t>(tri.corner[k].node)];
                    f.x += load[k].x;
                    f.y += load[k].y;
                }
            }
        }
        // Called for skipped areas too, so the number of calls equals the number of areas whatever
        // they contain.
        AreaDone(a);
    }
}

// Works in two passes over the same field. The first puts tractions on edges where the body
// borders a field region outside it; the second adds the forces from the triangles of body areas
// that carry the field themselves. Both use `partner` for the second field vector and `weight` for
// the time average.
void StressImportStage::AddFieldForces(const SourceValues& field) {
    const bool axisymmetric = Axisymmetric();
    const auto& topology = Topology();
    const auto& edges = topology.Edges();
    const auto& tipArea = topology.TipArea();
    const auto& tipVertex = topology.TipVertex();
    // A negative index means that there is no area on that side of the edge. It must be caught
    // before the cast to an unsigned index.
    const auto has = [&](std::int32_t area) {
        return area >= 0 && field.areaHas[static_cast<std::size_t>(area)] != 0;
    };
    const auto included = [&](std::int32_t area) {
        return area >= 0 && m_areaIncluded[static_cast<std::size_t>(area)] != 0;
    };
    // An AC current-flow field: the time average, half the stress of each
    // part.
    const bool harmonic = field.kind == 8;
    // The partner of a field vector in area `area` (D = M E, H = M B with the
    // material turned at (dx, dy); a nonlinear magnetic material's H from its
    // curve at the vector's own flux density).
    const auto partner = [&](std::size_t area, ImportLoads::Vec2 v, double dx, double dy) {
        // A curve takes precedence over the tensor. It yields a single ratio, so the result stays
        // parallel to v, and neither the direction nor the polar setting matters.
        if (const MaterialCurve* curve = field.curve[area].get()) {
            const double nu = curve->RatioOfVector(v.x, v.y);
            return ImportLoads::Vec2{nu * v.x, nu * v.y};
        }
        return ImportLoads::ApplyMaterial(MaterialAt(field.tensor[area][0], field.tensor[area][1],
                                                     field.polar[area] != 0, dx, dy),
                                          v);
    };
    // An AC source runs through everything below twice, real part then imaginary part, each
    // weighted by one half; a static source runs once at full weight.
    const int parts = harmonic ? 2 : 1;
    const double weight = harmonic ? 0.5 : 1.0;
    // Tractions where the body meets the field's region outside it.
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (!m_edgeIncluded[e]) continue;
        const std::int32_t a0 = tipArea[2 * e], a1 = tipArea[2 * e + 1];
        int outside = -1;
        // The outside is the side that has the field but is not in the body, while the other side
        // is in it. At most one of the two tests can hold, since each needs the opposite
        // membership of a0 and a1. An edge between two body areas stays at -1 and is left to the
        // triangle pass.
        if (has(a1) && !included(a1) && included(a0)) outside = 1;
        if (has(a0) && !included(a0) && included(a1)) outside = 0;
        if (outside < 0) continue;
        const auto area = static_cast<std::size_t>(outside == 0 ? a0 : a1);
        const auto tip0 = static_cast<std::int32_t>(2 * e);
        const auto tip1 = static_cast<std::int32_t>(2 * e + 1);
        const auto nextTip = [&](std::int32_t t) {
            // A tip number encodes an edge and one of its ends: tip 7 is end 1 of edge 3.
            return edges[static_cast<std::size_t>(t / 2)].next[t % 2];
        };
        // The nodes along the edge with the outside side's field (for an AC
        // source its real part, then its imaginary part: the time average of
        // the stress is half the sum of both parts' stresses).
        for (int part = 0; part < parts; ++part) {
            const auto& tipField = part == 0 ? field.tipField : field.tipFieldIm;
            const auto& sideField = part == 0 ? field.field[outside] : field.fieldIm[outside];
            std::vector<std::int32_t> nodes;
            std::vector<ImportLoads::Vec2> values;
            nodes.push_back(tipVertex[static_cast<std::size_t>(tip0)]);
            // The field at a vertex differs from sector to sector, so it is read by tip and not by
            // node. Side 0 uses tip0 itself at the start and the tip after tip1 at the end; side 1
            // uses the tip after tip0 and then tip1 itself.
            values.push_back(
                tipField[static_cast<std::size_t>(outside == 0 ? tip0 : nextTip(tip0))]);
            // With no inner nodes the two vertices form a single segment; with three, the five
            // nodes form four segments.
            const int n = edges[e].InnerCount();
            for (int i = 0; i < n; ++i) {
                const std::int32_t node = EdgeNode(e, i);
                nodes.push_back(node);
                values.push_back(sideField[static_cast<std::size_t>(node)]);
            }
            nodes.push_back(tipVertex[static_cast<std::size_t>(tip1)]);
            values.push_back(
                tipField[static_cast<std::size_t>(outside == 0 ? nextTip(tip1) : tip1)]);
            for (std::size_t s = 0; s + 1 < nodes.size(); ++s) {
                const ImportLoads::Vec2 p = Position(nodes[s]);
                const ImportLoads::Vec2 c = Position(nodes[s + 1]);
                const double dx = c.x - p.x, dy = c.y - p.y;
                // The normal points out of the body and is not normalized: its length is the
                // segment's. For a segment from (0, 0) to (2, 0) with the outside on side 1 it is
                // (0, -2).
                const ImportLoads::Vec2 normal =
                    outside == 1 ? ImportLoads::Vec2{dy, -dx} : ImportLoads::Vec2{-dy, dx};
                const double mx = (p.x + c.x) / 2, my = (p.y + c.y) / 2;
                ImportLoads::Vec2 fp, fc;
                // Both ends use the material turned at the segment's middle, but each has its own
                // partner vector, because a curve's ratio depends on the local field.
                ImportLoads::AddSegmentTraction(axisymmetric, p, c, normal, values[s],
                                                values[s + 1], partner(area, values[s], mx, my),
                                                partner(area, values[s + 1], mx, my), fp, fc);
                ImportLoads::Vec2& lp = m_load[static_cast<std::size_t>(nodes[s])];
                ImportLoads::Vec2& lc = m_load[static_cast<std::size_t>(nodes[s + 1])];
                lp.x += weight * fp.x;
                lp.y += weight * fp.y;
                lc.x += weight * fc.x;
                lc.y += weight * fc.y;
            }
        }
    }
    // The weak divergence of the stress inside the body.
    const auto& areas = topology.Areas();
    for (std::size_t a = 0; a < areas.size(); ++a) {
        if (m_areaIncluded[a] && field.areaHas[a]) {
            for (const Triangle& tri : Triangles(a)) {
                std::array<ImportLoads::Vec2, 3> p;
                for (std::size_t k = 0; k < 3; ++k) p[k] = Position(tri.corner[k].node);
                // The sum of the corners serves in place of their mean, since MaterialAt depends
                // only on the direction: (3, 6) turns the tensor exactly as (1, 2) does.
                const double dx = p[0].x + p[1].x + p[2].x, dy = p[0].y + p[1].y + p[2].y;
                for (int part = 0; part < parts; ++part) {
                    const auto& tipField = part == 0 ? field.tipField : field.tipFieldIm;
                    std::array<ImportLoads::Vec2, 3> v;
                    for (std::size_t k = 0; k < 3; ++k) {
                        const Corner& c = tri.corner[k];
                        const auto& sideField =
                            part == 0 ? field.field[c.side] : field.fieldIm[c.side];
                        // A corner with a tip takes the value of its own sector; the others take
                        // the node's value on the side from which the triangle sees it. Reading
                        // the wrong side would bring in the field of the neighbouring area.
                        v[k] = c.tip >= 0 ? tipField[static_cast<std::size_t>(c.tip)]
                                          : sideField[static_cast<std::size_t>(c.node)];
                    }
                    const std::array<ImportLoads::Vec2, 3> w{partner(a, v[0], dx, dy),
                                                             partner(a, v[1], dx, dy),
                                                             partner(a, v[2], dx, dy)};
                    std::array<ImportLoads::Vec2, 3> load{};
                    ImportLoads::AddTriangleMaxwellForces(axisymmetric, p, v, w, load);
                    for (std::size_t k = 0; k < 3; ++k) {
                        ImportLoads::Vec2& f = m_load[static_cast<std::size_t>(tri.corner[k].node)];
                        f.x += weight * load[k].x;
                        f.y += weight * load[k].y;
                    }
                }
            }
        }
        AreaDone(a);
    }
}

// Adds the force of the currents on the field, triangle by triangle, in body areas that carry the
// field. The current density enters either per corner or per side, depending on whether the area
// has a source item.
void StressImportStage::AddLorentzForces(const SourceValues& field) {
    const bool axisymmetric = Axisymmetric();
    const auto& areas = Topology().Areas();
    for (std::size_t a = 0; a < areas.size(); ++a) {
        if (m_areaIncluded[a] && field.areaHas[a]) {
            // A source item that is the current density itself is taken at
            // the middle of each side; otherwise J is known at the nodes.
            const bool sampled = field.sourceItem[a] != nullptr;
            for (const Triangle& tri : Triangles(a)) {
                std::array<ImportLoads::Vec2, 3> p;
                std::array<ImportLoads::ComplexVec2, 3> b;
                for (std::size_t k = 0; k < 3; ++k) {
                    const Corner& c = tri.corner[k];
                    p[k] = Position(c.node);
                    if (c.tip >= 0) {
                        const auto t = static_cast<std::size_t>(c.tip);
                        b[k] = {field.tipField[t], field.tipFieldIm[t]};
                    } else {
                        const auto n = static_cast<std::size_t>(c.node);
                        b[k] = {field.field[c.side][n], field.fieldIm[c.side][n]};
                    }
                }
                std::array<ImportLoads::Vec2, 3> load{};
                if (!sampled) {
                    std::array<ImportLoads::Vec2, 3> j;
                    for (std::size_t k = 0; k < 3; ++k)
                        j[k] = CurrentDensityAt(field, a, tri.corner[k].node, p[k]);
                    ImportLoads::AddTriangleLorentzForces(axisymmetric, p, j, b, load);
                } else {
                    for (std::size_t k = 0; k < 3; ++k) {
                        const std::size_t l = (k + 1) % 3;
                        const ImportLoads::Vec2 mid{(p[k].x + p[l].x) / 2, (p[k].y + p[l].y) / 2};
                        // Each side contributes separately. The position passed is the side's
                        // middle for both ends, while the node passed is that of the respective
                        // end.
                        ImportLoads::AddSideLorentzForces(
                            axisymmetric, p, static_cast<int>(k),
                            CurrentDensityAt(field, a, tri.corner[k].node, mid),
                            CurrentDensityAt(field, a, tri.corner[l].node, mid), b, load);
                    }
                }
                for (std::size_t k = 0; k < 3; ++k) {
                    ImportLoads::Vec2& f = m_load[static_cast<std::size_t>(tri.corner[k].node)];
                    f.x += load[k].x;
                    f.y += load[k].y;
                }
            }
        }
        AreaDone(a);
    }
}

// Adds the stress of both sides of each split edge with opposite signs. Where field and material
// agree on the two sides the contributions cancel, so what remains is the jump.
void StressImportStage::AddACMagneticJumps(const SourceValues& field) {
    const bool axisymmetric = Axisymmetric();
    const auto& topology = Topology();
    const auto& edges = topology.Edges();
    const auto& tipArea = topology.TipArea();
    const auto& tipVertex = topology.TipVertex();
    const auto nextTip = [&](std::int32_t t) {
        return edges[static_cast<std::size_t>(t / 2)].next[t % 2];
    };
    for (std::size_t e = 0; e < edges.size(); ++e) {
        // Only edges on which the source keeps separate values for its two sides are visited, and
        // only if they belong to this problem's mesh.
        if (!m_edgeIncluded[e] || !field.edgeSplit[e]) continue;
        const auto tip0 = static_cast<std::int32_t>(2 * e);
        const auto tip1 = static_cast<std::int32_t>(2 * e + 1);
        for (int side = 0; side < 2; ++side) {
            const std::int32_t owner = tipArea[2 * e + static_cast<std::size_t>(side)];
            // A side without an area or without the field contributes nothing, but the other side
            // is still taken, so such an edge receives a one-sided stress.
            if (owner < 0 || !field.areaHas[static_cast<std::size_t>(owner)]) continue;
            const auto area = static_cast<std::size_t>(owner);
            // The nodes along the edge with this side's field; the end
            // vertices take the sector on this side.
            const std::size_t startTip = static_cast<std::size_t>(side == 0 ? tip0 : nextTip(tip0));
            const std::size_t endTip = static_cast<std::size_t>(side == 0 ? nextTip(tip1) : tip1);
            std::vector<std::int32_t> nodes;
            std::vector<ImportLoads::ComplexVec2> values;
            nodes.push_back(tipVertex[static_cast<std::size_t>(tip0)]);
            values.push_back({field.tipField[startTip], field.tipFieldIm[startTip]});
            const int n = edges[e].InnerCount();
            for (int i = 0; i < n; ++i) {
                const std::int32_t node = EdgeNode(e, i);
                nodes.push_back(node);
                const auto at = static_cast<std::size_t>(node);
                values.push_back({field.field[side][at], field.fieldIm[side][at]});
            }
            nodes.push_back(tipVertex[static_cast<std::size_t>(tip1)]);
            values.push_back({field.tipField[endTip], field.tipFieldIm[endTip]});
            // Side 1's stress is added, side 0's subtracted: the normal
            // (dy, -dx) points from side 0 into side 1, and side 0 takes it
            // turned round. The time average is half the stress of the real
            // and of the imaginary field.
            const double sign = side == 1 ? 1.0 : -1.0;
            for (std::size_t s = 0; s + 1 < nodes.size(); ++s) {
                const ImportLoads::Vec2 p = Position(nodes[s]);
                const ImportLoads::Vec2 c = Position(nodes[s + 1]);
                const double dx = c.x - p.x, dy = c.y - p.y;
                // For a segment from (0, 0) to (2, 0), side 1 gets (0, -2) and side 0 gets (0, 2),
                // each as long as the segment.
                const ImportLoads::Vec2 normal{sign * dy, -sign * dx};
                const ImportLoads::MaterialTensor m =
                    MaterialAt(field.tensor[area][0], field.tensor[area][1], field.polar[area] != 0,
                               (p.x + c.x) / 2, (p.y + c.y) / 2);
                ImportLoads::Vec2 fp, fc;
                ImportLoads::AddSegmentTraction(axisymmetric, p, c, normal, values[s].re,
                                                values[s + 1].re, m, fp, fc);
                // Adds to the same fp and fc as the real part, so the factor 0.5 below applies to
                // the sum of both.
                ImportLoads::AddSegmentTraction(axisymmetric, p, c, normal, values[s].im,
                                                values[s + 1].im, m, fp, fc);
                ImportLoads::Vec2& lp = m_load[static_cast<std::size_t>(nodes[s])];
                ImportLoads::Vec2& lc = m_load[static_cast<std::size_t>(nodes[s + 1])];
                lp.x += 0.5 * fp.x;
                lp.y += 0.5 * fp.y;
                lc.x += 0.5 * fc.x;
                lc.y += 0.5 * fc.y;
            }
        }
    }
}

// Emits one node's force as two 32-bit floats, x before y, the same for every layer. The sums are
// kept in double and narrowed only here. Import must have run before, because it sizes m_load.
void StressImportStage::WriteNode(std::size_t /*layer*/, std::int32_t node,
                                  std::vector<std::uint8_t>& out) const {
    const ImportLoads::Vec2& f = m_load[static_cast<std::size_t>(node)];
    ImportDetail::PutF32(out, static_cast<float>(f.x));
    ImportDetail::PutF32(out, static_cast<float>(f.y));
}

}  // namespace SolverSpace

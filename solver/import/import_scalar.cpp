// The import stage of the scalar kinds: Joule heat of a current-flow source
// and initial values of a heat or magnetic source.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "data/data_doc.h"
#include "model/model_file.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/time_stepper.h"
#include "solver/import/import_common.h"
#include "solver/import/import_stage.h"
#include "solver/post_solve_stage.h"

namespace SolverSpace {

ScalarImportStage::ScalarImportStage(CProblemDoc& problem, SolveDialog* progress)
    : ImportStage(problem, progress) {}

void ScalarImportStage::CheckQuantities() {
    CProblemDoc& problem = *m_pProblem;
    const int links = std::clamp(problem.m_nLinks, 0, kMaxLinks);
    for (int i = 0; i < links; ++i) {
        const ProblemLink& link = problem.m_Links[i];
        std::int32_t flag = 0;
        if (link.m_nTag == kLinkTagHeat) {
            switch (link.m_nSourceKind) {
                case 5:
                    flag = kCurrentFlowHeat;
                    break;
                case 6:
                    flag = kACMagneticHeat;
                    break;
                case 7:
                    flag = kTransientMagneticHeat;
                    break;
                case 8:
                    flag = kACCurrentFlowHeat;
                    break;
                default:
                    break;
            }
        } else if (link.m_nTag == kLinkTagTemperature || link.m_nTag == kLinkTagMagneticState) {
            flag = kInitialValues;
        }
        // A link the class cannot use must not be dropped silently.
        ImportDetail::CheckLinkFits(problem, link);
        if (flag == 0) throw StageTextException(LinkRefusalText(problem.m_nKind, link));
        m_nFlags |= flag;
        m_linkOf[std::countr_zero(static_cast<std::uint32_t>(flag))] = i;
    }
}

void ScalarImportStage::LoadLabelData() {
    const auto& areas = Topology().Areas();
    const auto& labels = Topology().Labels();
    const int kind = m_pProblem->m_nKind;
    std::vector<int> present(labels.size(), -1);
    m_areaIncluded.assign(areas.size(), 0);
    for (std::size_t a = 0; a < areas.size(); ++a) {
        const std::int32_t label = areas[a].label;
        if (label < 0 || static_cast<std::size_t>(label) >= labels.size()) continue;
        int& known = present[static_cast<std::size_t>(label)];
        if (known < 0) {
            AreaMaterial material;
            ReadAreaMaterialBody(
                material, FindOwnAreaLabel(labels[static_cast<std::size_t>(label)].name), kind);
            known = (material.flags & AreaMaterial::kPresent) != 0 ? 1 : 0;
        }
        m_areaIncluded[a] = known == 1 && areas[a].Meshed() && areas[a].meshEdgeCount > 0 &&
                            areas[a].firstTip != ModelSpace::ModelTopology::kNone;
    }
}

void ScalarImportStage::Import() {
    m_heat.assign(static_cast<std::size_t>(NodeCount()), 0.0);
    m_initial.assign(static_cast<std::size_t>(NodeCount()), 0.0f);
    if (m_nFlags & kCurrentFlowHeat) ImportCurrentFlowHeat();
    if (m_nFlags & kInitialValues) ImportInitialValues();
    if (m_nFlags & kACMagneticHeat) ImportACMagneticHeat();
    if (m_nFlags & kACCurrentFlowHeat) ImportACCurrentFlowHeat();
    if ((m_nFlags & kTransientMagneticHeat) == 0) return;
    CProblemDoc& problem = *m_pProblem;
    if (problem.m_nKind != 3) {
        ImportTransientMagneticHeat(problem.m_Links[m_linkOf[5]].m_fTime);
        return;
    }
    // The times the heat solver solves at: a copy of its time controller,
    // run as its loop runs it (solve, stop at the end, else advance). Fixed
    // steps: the controller's own, the first one taken at its construction.
    // Automatic steps: each to the next time the source stored, the first
    // one taken before the first solve. Records the solver refuses give the
    // first layer only; it fails before reading.
    TimeStepper stepper(problem.m_OutputTimes, problem.m_StepTimes);
    m_stepTimes.clear();
    if (stepper.CheckRecords() == TimeStepper::RecordCheck::kSound) {
        const auto limit = static_cast<std::size_t>(TimeStepper::kMaxSteps);
        if (stepper.HasCallerSteps()) {
            const std::vector<float> times = ReadResultsTimes(SourceResultsPath(m_linkOf[5]));
            while (!stepper.IsFinished() && m_stepTimes.size() <= limit) {
                stepper.Advance(stepper.StepToNextTime(times));
                m_stepTimes.push_back(stepper.GetCurrentTime());
            }
        } else {
            m_stepTimes.push_back(stepper.GetCurrentTime());
            while (!stepper.IsFinished() && m_stepTimes.size() <= limit) {
                stepper.Advance(0.0);
                m_stepTimes.push_back(stepper.GetCurrentTime());
            }
        }
    }
    m_otherHeat = m_heat;
    ImportTransientMagneticHeat(m_stepTimes.empty() ? stepper.GetCurrentTime() : m_stepTimes[0]);
}

void ScalarImportStage::PrepareLayer(std::size_t layer) {
    CheckCancel();
    const std::uint32_t wanted = NearestLayer(m_sourceTimes, m_stepTimes[layer]);
    if (wanted == m_sourceLayer || m_sourceTimes.empty()) return;
    // Another source layer: the other heat again and this layer's eddy heat.
    m_heat = m_otherHeat;
    ImportTransientMagneticHeat(m_sourceTimes[wanted]);
}

void ScalarImportStage::ImportACMagneticHeat() {
    SourceValues source;
    ReadSource(m_linkOf[3], source);
    // The total current density J = -j omega sigma A + J_s at the nodes,
    // linear over each triangle; the time-averaged loss |J|^2 / (2 sigma).
    // In axisymmetric problems J_s falls as 1 / r (none on the axis).
    const bool axisymmetric = Axisymmetric();
    const auto& areas = Topology().Areas();
    for (std::size_t a = 0; a < areas.size(); ++a) {
        const double sigma = source.conductivity[a];
        if (m_areaIncluded[a] && source.areaHas[a] && sigma != 0.0) {
            for (const Triangle& tri : Triangles(a)) {
                std::array<ImportLoads::Vec2, 3> p, potential, density;
                for (std::size_t k = 0; k < 3; ++k) {
                    const auto node = static_cast<std::size_t>(tri.corner[k].node);
                    p[k] = Position(tri.corner[k].node);
                    potential[k] = {source.value[node], source.valueIm[node]};
                    density[k] = SourceCurrentAt(source, a, p[k]);
                }
                std::array<double, 3> load{0.0, 0.0, 0.0};
                ImportLoads::AddTriangleEddyHeat(axisymmetric, p, potential, density, source.omega,
                                                 sigma, load);
                AddHeat(tri, load);
            }
        }
        AreaDone(a);
    }
}

void ScalarImportStage::ImportTransientMagneticHeat(double time) {
    SourceValues source;
    ReadSource(m_linkOf[5], source, time);
    m_sourceTimes = source.times;
    m_sourceLayer = source.layer;
    // The electric term e = dA/dt - c (c the area's conductor value) at the
    // nodes, linear over each triangle; the heat sigma e^2. Axisymmetric
    // files hold the flux function r A and its rate, and the conductor value
    // is 2 pi times the loop's term: e = (d(r A)/dt - c / (2 pi)) / r, none
    // on the axis.
    const bool axisymmetric = Axisymmetric();
    const auto& areas = Topology().Areas();
    for (std::size_t a = 0; a < areas.size(); ++a) {
        const double sigma = source.conductivity[a];
        if (m_areaIncluded[a] && source.areaHas[a] && sigma != 0.0) {
            const double c = source.areaConductor[a];
            const double loop = axisymmetric ? c / (2.0 * 3.141592653589793) : c;
            for (const Triangle& tri : Triangles(a)) {
                std::array<ImportLoads::Vec2, 3> p, e;
                for (std::size_t k = 0; k < 3; ++k) {
                    p[k] = Position(tri.corner[k].node);
                    const double term =
                        source.rate[static_cast<std::size_t>(tri.corner[k].node)] - loop;
                    const double r = p[k].y;
                    e[k] = {!axisymmetric ? term : r == 0.0 ? 0.0 : term / r, 0.0};
                }
                std::array<double, 3> load{0.0, 0.0, 0.0};
                ImportLoads::AddTriangleSquareHeat(axisymmetric, p, e, sigma, load);
                AddHeat(tri, load);
            }
        }
        AreaDone(a);
    }
}

void ScalarImportStage::AddHeat(const Triangle& tri, const std::array<double, 3>& load) {
    for (std::size_t k = 0; k < 3; ++k)
        m_heat[static_cast<std::size_t>(tri.corner[k].node)] += load[k];
}

void ScalarImportStage::ImportCurrentFlowHeat() {
    SourceValues source;
    ReadSource(m_linkOf[0], source);
    AddFieldHeat(source);
}

void ScalarImportStage::ImportACCurrentFlowHeat() {
    SourceValues source;
    ReadSource(m_linkOf[6], source);
    AddFieldHeat(source);
}

void ScalarImportStage::AddFieldHeat(const SourceValues& source) {
    // A harmonic field gives the time average of both parts' heat.
    const bool harmonic = source.kind == 8;
    const double factor = harmonic ? 0.5 : 1.0;
    const bool axisymmetric = Axisymmetric();
    const auto& areas = Topology().Areas();
    for (std::size_t a = 0; a < areas.size(); ++a) {
        if (m_areaIncluded[a] && source.areaHas[a]) {
            const auto& sigma = harmonic ? source.acConductivity[a] : source.tensor[a];
            const double sx = sigma[0];
            const double sy = sigma[1];
            const bool turn = source.polar[a] && sx != sy;
            for (const Triangle& tri : Triangles(a)) {
                std::array<ImportLoads::Vec2, 3> p;
                std::array<ImportLoads::Vec2, 3> e, im;
                for (std::size_t k = 0; k < 3; ++k) {
                    const Corner& c = tri.corner[k];
                    const auto node = static_cast<std::size_t>(c.node);
                    p[k] = Position(c.node);
                    e[k] = c.tip >= 0 ? source.tipField[static_cast<std::size_t>(c.tip)]
                                      : source.field[c.side][node];
                    if (harmonic)
                        im[k] = c.tip >= 0 ? source.tipFieldIm[static_cast<std::size_t>(c.tip)]
                                           : source.fieldIm[c.side][node];
                }
                // Polar conductivities act along and across the direction of
                // the triangle's position.
                double ux = 1.0, uy = 0.0;
                if (turn) {
                    const double dx = p[0].x + p[1].x + p[2].x;
                    const double dy = p[0].y + p[1].y + p[2].y;
                    const double r = std::hypot(dx, dy);
                    if (r > 0.0) {
                        ux = dx / r;
                        uy = dy / r;
                    }
                }
                const auto q = [&](ImportLoads::Vec2 v) {
                    const double along = v.x * ux + v.y * uy;
                    const double across = -v.x * uy + v.y * ux;
                    return sx * along * along + sy * across * across;
                };
                std::array<double, 3> qCorner, qSide;
                for (std::size_t k = 0; k < 3; ++k) {
                    const std::size_t l = (k + 1) % 3;
                    qCorner[k] = q(e[k]);
                    qSide[k] = q({e[k].x + e[l].x, e[k].y + e[l].y});
                    if (harmonic) {
                        qCorner[k] += q(im[k]);
                        qSide[k] += q({im[k].x + im[l].x, im[k].y + im[l].y});
                    }
                    qCorner[k] *= factor;
                    qSide[k] *= factor;
                }
                std::array<double, 3> load{0.0, 0.0, 0.0};
                ImportLoads::AddTriangleHeat(axisymmetric, p, qCorner, qSide, load);
                for (std::size_t k = 0; k < 3; ++k)
                    m_heat[static_cast<std::size_t>(tri.corner[k].node)] += load[k];
            }
        }
        AreaDone(a);
    }
}

void ScalarImportStage::ImportInitialValues() {
    SourceValues source;
    ReadSource(m_linkOf[4], source);
    // The source's node value, unscaled, at every node it has.
    for (std::size_t n = 0; n < m_initial.size(); ++n) m_initial[n] = source.value[n];
}

void ScalarImportStage::WriteNode(std::size_t layer, std::int32_t node,
                                  std::vector<std::uint8_t>& out) const {
    const auto n = static_cast<std::size_t>(node);
    if (m_nFlags & kAnyHeat) ImportDetail::PutF32(out, static_cast<float>(m_heat[n]));
    // Later layers hold the heat alone.
    if ((m_nFlags & kInitialValues) && layer == 0) ImportDetail::PutF32(out, m_initial[n]);
}

}  // namespace SolverSpace

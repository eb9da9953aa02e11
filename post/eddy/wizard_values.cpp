#include "post/eddy/wizard_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/resources.h"
#include "post/eddy/harmonic_results.h"
#include "post/post_geometry.h"
#include "post/wizard_values.h"
#include "problem/problem_doc.h"

namespace ShowSpaceEddy {

namespace {

using ShowSpace::BlockLabelData;
using ShowSpace::FieldPoint;
using ShowSpace::HalfEdge;
using ShowSpace::MeshEdge;
using ShowSpace::PostBlock;

// The "not available in this build" text of the wizards.
constexpr unsigned kIdsHarmonicWizardNotAvailable = 35467;

bool HarmonicWizardRefuse(std::string* error) {
    if (error != nullptr) *error = LoadResString(kIdsHarmonicWizardNotAvailable);
    return false;
}

// One triangle of a block: corner coordinates (m) and complex potentials.
struct HarmonicTriangle {
    double x[3], y[3];
    std::complex<double> a[3];
    // Twice the signed area (m^2).
    double Area2() const { return (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]); }
    double Area() const { return std::fabs(Area2()) / 2.0; }
    std::complex<double> Mean() const { return (a[0] + a[1] + a[2]) / 3.0; }
    // dA/dx and dA/dy of the linear potential.
    void Gradient(std::complex<double>& dx, std::complex<double>& dy) const {
        const double d = Area2();
        if (d == 0.0) {
            dx = dy = {};
            return;
        }
        dx = ((a[1] - a[0]) * (y[2] - y[0]) - (a[2] - a[0]) * (y[1] - y[0])) / d;
        dy = ((a[2] - a[0]) * (x[1] - x[0]) - (a[1] - a[0]) * (x[2] - x[0])) / d;
    }
};

// Every triangle of a solved block once (the halves' search marks are set
// and cleared here): the second halves of the boundary mesh edges have no
// triangle; every other unmarked half starts one.
template <class Fn>
void ForEachHarmonicTriangle(ShowDoc& doc, PostBlock& block, Fn&& fn) {
    doc.BuildBoundaryRing(block);
    const double metres = doc.GetUnitsPerMetre() != 0.0 ? 1.0 / doc.GetUnitsPerMetre() : 1.0;
    for (MeshEdge& e : block.meshEdges)
        for (HalfEdge& h : e.half) h.side &= static_cast<std::uint8_t>(~HalfEdge::kSearchMark);
    const std::size_t boundary = std::min<std::size_t>(block.boundaryCount, block.meshEdges.size());
    for (std::size_t k = 0; k < boundary; ++k)
        block.meshEdges[k].half[1].side |= HalfEdge::kSearchMark;
    for (MeshEdge& e : block.meshEdges) {
        for (HalfEdge& h : e.half) {
            if (h.side & HalfEdge::kSearchMark) continue;
            h.side |= HalfEdge::kSearchMark;
            if (h.node == nullptr || h.next == nullptr) continue;
            HalfEdge* h1 = ShowSpace::NextInTriangle(&h);
            HalfEdge* h2 =
                h1 != nullptr && h1->next != nullptr ? ShowSpace::NextInTriangle(h1) : nullptr;
            if (h1 == nullptr || h2 == nullptr || h2->next == nullptr ||
                ShowSpace::NextInTriangle(h2) != &h || h1->node == nullptr || h2->node == nullptr)
                continue;
            h1->side |= HalfEdge::kSearchMark;
            h2->side |= HalfEdge::kSearchMark;
            HarmonicTriangle t;
            const FieldPoint* nodes[3] = {h.node, h1->node, h2->node};
            for (int i = 0; i < 3; ++i) {
                t.x[i] = nodes[i]->x * metres;
                t.y[i] = nodes[i]->y * metres;
                const HarmonicSample s = SampleOf(*nodes[i]);
                t.a[i] = {s.value.real(), s.value.imag()};
            }
            fn(t);
        }
    }
    for (MeshEdge& e : block.meshEdges)
        for (HalfEdge& h : e.half) h.side &= static_cast<std::uint8_t>(~HalfEdge::kSearchMark);
}

double HarmonicDepth(const ShowDoc& doc) {
    const CProblemDoc* problem = doc.GetProblem();
    return problem != nullptr ? problem->m_fDepth : 1.0;
}

double HarmonicOmega(const ShowDoc& doc) { return 2.0 * std::numbers::pi * doc.GetFrequency(); }

bool HarmonicPlaneMagnetics(const ShowDoc& doc) {
    return doc.GetProblemKind() == 6 && !doc.IsAxisymmetric();
}

// The source current density of a block: its conductor's value from the
// results, else the label's source amplitude (phase 0), else 0.
std::complex<double> HarmonicSourceDensity(const ShowDoc& doc, const PostBlock& block) {
    if (const Conductor* c = doc.ConductorOf(block)) return {c->value.real(), c->value.imag()};
    const BlockLabelData* data = block.data;
    if (data != nullptr && (data->flags & BlockLabelData::kSource))
        return data->source.ValueAt(doc.GetLayerTime(), 0.0, 0.0, 0.0);
    return {};
}

int HarmonicConductorCount(const ShowDoc& doc, const BlockLabelData& label) {
    return static_cast<int>(std::count_if(doc.Conductors().begin(), doc.Conductors().end(),
                                          [&](const Conductor& c) { return c.label == &label; }));
}

bool HarmonicHasSolvedBlock(const ShowDoc& doc, const BlockLabelData& label) {
    return std::any_of(doc.m_Blocks.begin(), doc.m_Blocks.end(),
                       [&](const PostBlock& b) { return b.IsSolved() && b.data == &label; });
}

}  // namespace

bool LabelCurrent(ShowDoc& doc, const BlockLabelData& label, std::complex<double>& out,
                  std::string* error) {
    out = {};
    if (!HarmonicPlaneMagnetics(doc)) return HarmonicWizardRefuse(error);
    const double omega = HarmonicOmega(doc);
    const double sigma = label.conductivity[0];
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved() || block.data != &label) continue;
        const std::complex<double> js = HarmonicSourceDensity(doc, block);
        ForEachHarmonicTriangle(doc, block, [&](const HarmonicTriangle& t) {
            out += t.Area() * (js - std::complex<double>(0.0, omega * sigma) * t.Mean());
        });
    }
    if (label.flags & BlockLabelData::kOwnConductor)
        out /= static_cast<double>(std::max(1, HarmonicConductorCount(doc, label)));
    return true;
}

bool LabelFlux(ShowDoc& doc, const BlockLabelData& label, std::complex<double>& out,
               std::string* error) {
    out = {};
    if (!HarmonicPlaneMagnetics(doc)) return HarmonicWizardRefuse(error);
    std::complex<double> sum;
    double area = 0.0;
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved() || block.data != &label) continue;
        ForEachHarmonicTriangle(doc, block, [&](const HarmonicTriangle& t) {
            sum += t.Area() * t.Mean();
            area += t.Area();
        });
    }
    if (area > 0.0) out = sum / area * HarmonicDepth(doc);
    return true;
}

bool MeanMagneticEnergy(ShowDoc& doc, double& out, std::string* error) {
    out = 0.0;
    if (!HarmonicPlaneMagnetics(doc)) return HarmonicWizardRefuse(error);
    constexpr double kMu0 = 4e-7 * std::numbers::pi;
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved()) continue;
        const BlockLabelData* data = block.data;
        double nuX = 1.0 / kMu0, nuY = 1.0 / kMu0;
        if (data != nullptr && (data->flags & BlockLabelData::kMaterial) &&
            data->material[0] > 0.0f && data->material[1] > 0.0f) {
            nuX = data->material[0];
            nuY = data->material[1];
        }
        ForEachHarmonicTriangle(doc, block, [&](const HarmonicTriangle& t) {
            std::complex<double> dx, dy;
            t.Gradient(dx, dy);
            // Bx = dA/dy, By = -dA/dx.
            out += t.Area() * (nuX * std::norm(dy) + nuY * std::norm(dx)) / 4.0;
        });
    }
    out *= HarmonicDepth(doc);
    return true;
}

bool BuildImpedanceConductorTable(ShowDoc& doc, std::vector<ImpedanceConductor>& out,
                                  std::string* error) {
    out.clear();
    if (!HarmonicPlaneMagnetics(doc)) return HarmonicWizardRefuse(error);
    for (const BlockLabelData& data : doc.m_BlockData) {
        if (data.conductivity[0] == 0.0f || !HarmonicHasSolvedBlock(doc, data)) continue;
        ImpedanceConductor c;
        c.name = data.name != nullptr ? *data.name : std::string();
        c.label = &data;
        c.image = (data.flags & BlockLabelData::kConductor) ? 9
                  : (data.flags & BlockLabelData::kSource)  ? 8
                                                            : 10;
        // The source density: the sum over the label's conductors, else
        // the label's own source.
        std::complex<double> s;
        bool fromConductors = false;
        for (const Conductor& conductor : doc.Conductors())
            if (conductor.label == &data) {
                s += std::complex<double>(conductor.value.real(), conductor.value.imag());
                fromConductors = true;
            }
        if (!fromConductors && (data.flags & BlockLabelData::kSource))
            s = data.source.ValueAt(doc.GetLayerTime(), 0.0, 0.0, 0.0);
        c.U = s / static_cast<double>(data.conductivity[0]) * HarmonicDepth(doc);
        if (!LabelCurrent(doc, data, c.I, error)) return false;
        out.push_back(std::move(c));
    }
    return true;
}

ImpedanceValues ComputeImpedance(const std::vector<const ImpedanceConductor*>& chosen,
                                 double frequency) {
    ImpedanceValues v;
    for (const ImpedanceConductor* c : chosen)
        if (c != nullptr && c->I != std::complex<double>()) v.Z += c->U / c->I;
    v.modulus = std::abs(v.Z);
    v.resistance = v.Z.real();
    v.reactance = v.Z.imag();
    v.inductance = frequency != 0.0 ? v.reactance / (2.0 * std::numbers::pi * frequency) : 0.0;
    return v;
}

void InstallHarmonicWizardValues() {
    static const bool installed = [] {
        ShowSpace::WizardValuesFamily family;
        family.coilList = [](ShowSpace::ShowDoc& general,
                             std::vector<ShowSpace::CoilCandidate>& out, std::string* error) {
            auto* doc = dynamic_cast<ShowDoc*>(&general);
            if (doc == nullptr) return false;
            out.clear();
            for (const BlockLabelData& data : doc->m_BlockData) {
                if (!HarmonicHasSolvedBlock(*doc, data)) continue;
                ShowSpace::CoilCandidate c;
                c.flags = ShowSpace::CoilCandidate::kBlockLabel;
                c.name = data.name != nullptr ? *data.name : std::string();
                c.block = &data;
                c.image = (data.flags & BlockLabelData::kSource) ? 6 : 4;
                std::complex<double> current;
                if (data.conductivity[0] != 0.0f || (data.flags & BlockLabelData::kSource)) {
                    if (!LabelCurrent(*doc, data, current, error)) return true;
                }
                if (data.flags & BlockLabelData::kOwnConductor) {
                    c.flags |= ShowSpace::CoilCandidate::kShared;
                    c.multiplicity = std::max(1, HarmonicConductorCount(*doc, data));
                }
                c.current = current.real();
                c.currentIm = current.imag();
                out.push_back(std::move(c));
            }
            return true;
        };
        family.fluxOfList = [](ShowSpace::ShowDoc& general,
                               const std::vector<const ShowSpace::CoilCandidate*>& list,
                               const ShowSpace::CContour*, ShowSpace::ListFlux& out,
                               std::string* error) {
            auto* doc = dynamic_cast<ShowDoc*>(&general);
            if (doc == nullptr) return false;
            out = {};
            std::complex<double> total;
            for (const ShowSpace::CoilCandidate* c : list) {
                if (c == nullptr) continue;
                if (c->kind == ShowSpace::CoilCandidate::Kind::Symmetry) {
                    out.symmetric = true;
                    return true;
                }
                if (c->kind == ShowSpace::CoilCandidate::Kind::Contour) {
                    // The region of a contour is not integrated in this build.
                    HarmonicWizardRefuse(error);
                    continue;
                }
                if (c->block == nullptr) continue;
                std::complex<double> flux;
                if (!LabelFlux(*doc, *c->block, flux, error)) return true;
                // A label of separate conductors: one turn through each, so
                // its own part counts once per turn; the other parts of the
                // list keep their flux.
                if (c->block->flags & BlockLabelData::kOwnConductor)
                    out.turns = std::max(1, HarmonicConductorCount(*doc, *c->block));
                total += flux;
            }
            out.flux = total.real();
            out.fluxIm = total.imag();
            return true;
        };
        family.magneticEnergy = [](ShowSpace::ShowDoc& general, double& out, std::string* error) {
            auto* doc = dynamic_cast<ShowDoc*>(&general);
            if (doc == nullptr) return false;
            MeanMagneticEnergy(*doc, out, error);
            return true;
        };
        ShowSpace::RegisterWizardValuesFamily(std::move(family));
        return true;
    }();
    (void)installed;
}

}  // namespace ShowSpaceEddy

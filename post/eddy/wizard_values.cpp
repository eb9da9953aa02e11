/*
 * Takes currents, fluxes, energy and impedances of AC magnetics results from region integrals and
 * hands them to the wizards. The public functions first check the problem kind, then integrate
 * over a label's solved blocks or a contour's region, and report failure as false with an optional
 * text. BuildImpedanceConductorTable supplies voltage and current per label, which
 * ComputeImpedance later combines for the chosen ones. InstallHarmonicWizardValues wraps the other
 * functions as callbacks for the general wizards, where the meaning of the returned bool changes.
 * Labels are identified by address throughout, so they must be the document's own objects.
 */
#include "post/eddy/wizard_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/geometry.h"
#include "data/labels_ac.h"
#include "post/contour.h"
#include "post/contour_integration.h"
#include "post/eddy/ac_integrals.h"
#include "post/eddy/harmonic_results.h"
#include "post/wizard_values.h"
#include "problem/problem_doc.h"

namespace ShowSpaceEddy {

namespace {

using ShowSpace::BlockLabelData;
using ShowSpace::PostBlock;

constexpr double kWizardTwoPi = 2.0 * std::numbers::pi;

// The integral catalogue's codes the wizards take.
constexpr int kCodeWizardEnergy = 13;
constexpr int kCodeWizardFlux = 17;
constexpr int kCodeWizardCurrent = 18;

// Answers false in every case, so a caller can store the text and leave in a single return
// statement. A null `error` means the caller does not want the text.
bool HarmonicWizardFail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

// Only magnetic AC results have coils, fluxes and impedances; the AC
// current-flow family shows none of the three wizards.
bool HarmonicMagnetics(const ShowDoc& doc, std::string* error) {
    if (doc.GetProblemKind() == 6) return true;
    return HarmonicWizardFail(error,
                              "The impedance and inductance of conductors are computed "
                              "from the results of AC magnetics problems only.");
}

// An integration's failure as the wizards' text.
bool HarmonicOutcome(const ShowSpace::IntegrationOutcome& outcome, std::string* error) {
    // A message from the integration itself takes precedence; the fixed texts below serve only
    // when it is empty.
    if (outcome.Ok()) return true;
    std::string text = outcome.message;
    if (text.empty()) {
        switch (outcome.status) {
            case ShowSpace::IntegrationStatus::NoContour:
            case ShowSpace::IntegrationStatus::NoRegion:
                text = "The contour encloses no region: close it before its flux is taken.";
                break;
            case ShowSpace::IntegrationStatus::MeshError:
                text = "The mesh of the results is inconsistent: the integral cannot be taken.";
                break;
            case ShowSpace::IntegrationStatus::Ok:
                break;
        }
    }
    return HarmonicWizardFail(error, text);
}

// A region integral over the solved blocks of one label (every block for
// null), scaled to SI units.
bool HarmonicLabelIntegral(ShowDoc& doc, int code, const BlockLabelData* label, IntegralResultAC& r,
                           std::string* error) {
    // Cleared before the integration and again after a failure, so the caller sees either a full,
    // scaled result or an empty one. Scaling comes last because it applies to the finished sum.
    r.Clear();
    if (!HarmonicOutcome(IntegrateOverAreasAC(doc, code, r, label), error)) {
        r.Clear();
        return false;
    }
    ScaleRegionIntegralAC(doc, code, r);
    return true;
}

// Without a problem description the depth counts as 1, so results are per unit of depth.
double HarmonicDepth(const ShowDoc& doc) {
    const CProblemDoc* problem = doc.GetProblem();
    return problem != nullptr ? problem->m_fDepth : 1.0;
}

// Compares addresses, not names: a copy of a label would count 0 conductors even with equal
// contents.
int HarmonicConductorCount(const ShowDoc& doc, const BlockLabelData& label) {
    return static_cast<int>(std::count_if(doc.Conductors().begin(), doc.Conductors().end(),
                                          [&](const Conductor& c) { return c.label == &label; }));
}

bool HarmonicHasSolvedBlock(const ShowDoc& doc, const BlockLabelData& label) {
    return std::any_of(doc.m_Blocks.begin(), doc.m_Blocks.end(),
                       [&](const PostBlock& b) { return b.IsSolved() && b.data == &label; });
}

}  // namespace

// The current through one conductor of the label. The integral covers all its blocks, so for a
// label of separate conductors it is divided by their number: a total of 10 over 4 conductors
// gives 2.5. The lower bound of 1 avoids a division by zero when no conductor refers to the label.
// After a failure `out` is zero.
bool LabelCurrent(ShowDoc& doc, const BlockLabelData& label, std::complex<double>& out,
                  std::string* error) {
    out = {};
    if (!HarmonicMagnetics(doc, error)) return false;
    IntegralResultAC r;
    if (!HarmonicLabelIntegral(doc, kCodeWizardCurrent, &label, r, error)) return false;
    out = r.ComplexValue();
    if (label.flags & BlockLabelData::kOwnConductor)
        out /= static_cast<double>(std::max(1, HarmonicConductorCount(doc, label)));
    return true;
}

// Unlike LabelCurrent this does not divide by the number of conductors; the flux callback reports
// that number separately as turns.
bool LabelFlux(ShowDoc& doc, const BlockLabelData& label, std::complex<double>& out,
               std::string* error) {
    out = {};
    if (!HarmonicMagnetics(doc, error)) return false;
    IntegralResultAC r;
    if (!HarmonicLabelIntegral(doc, kCodeWizardFlux, &label, r, error)) return false;
    out = r.ComplexValue();
    return true;
}

bool ContourRegionFlux(ShowDoc& doc, const ShowSpace::CContour* contour, std::complex<double>& out,
                       std::string* error) {
    out = {};
    if (!HarmonicMagnetics(doc, error)) return false;
    // An absent or open contour is turned into a NoRegion outcome with an empty message, so
    // HarmonicOutcome supplies the same text as for a failed integration.
    if (contour == nullptr || (contour->Flags() & ShowSpace::CContour::kHasClosedBranch) == 0)
        return HarmonicOutcome({ShowSpace::IntegrationStatus::NoRegion, {}}, error);
    IntegralResultAC r;
    if (!HarmonicOutcome(IntegrateOverContourRegionAC(doc, kCodeWizardFlux, *contour, r), error))
        return false;
    out = r.ComplexValue();
    return true;
}

bool MeanMagneticEnergy(ShowDoc& doc, double& out, std::string* error) {
    out = 0.0;
    if (!HarmonicMagnetics(doc, error)) return false;
    IntegralResultAC r;
    if (!HarmonicLabelIntegral(doc, kCodeWizardEnergy, nullptr, r, error)) return false;
    // The constant part of the quadratic result is the energy of the
    // amplitudes (1/2 B.H*, integrated); its time average is half of it.
    out = 0.5 * r.v[4];
    return true;
}

// Lists the labels that conduct and have a solved block, in the document's order. Entries point to
// the document's labels and must not be used after these are gone. When a current cannot be taken
// the function answers false and leaves the entries gathered so far in `out`;
// CWizardSheetImpedance::Conductors clears them.
bool BuildImpedanceConductorTable(ShowDoc& doc, std::vector<ImpedanceConductor>& out,
                                  std::string* error) {
    out.clear();
    if (!HarmonicMagnetics(doc, error)) return false;
    // U = s / sigma times the depth (plane) or 2 pi (axisymmetric), s the
    // source density (times r in axisymmetric problems). A conductor's s is
    // its solved value; a block driven by a voltage drives the density that
    // voltage times HEVoltageSourceFactor, so that U is the stored voltage
    // itself: across the depth, or per turn.
    const bool axisymmetric = doc.IsAxisymmetric();
    const double depth = HarmonicDepth(doc);
    // The length factor that turns s / sigma into a voltage; with axisymmetry the radius is
    // already contained in s, so only the angle 2 pi remains.
    const double along = axisymmetric ? kWizardTwoPi : depth;
    for (const BlockLabelData& data : doc.m_BlockData) {
        // Skipping zero conductivity also protects the division by sigma further down. Only the
        // first conductivity component is looked at, here and there.
        if (data.conductivity[0] == 0.0f || !HarmonicHasSolvedBlock(doc, data)) continue;
        ImpedanceConductor c;
        c.name = data.name != nullptr ? *data.name : std::string();
        c.label = &data;
        c.image = (data.flags & BlockLabelData::kConductor) ? 9
                  : (data.flags & BlockLabelData::kSource)  ? 8
                                                            : 10;
        // The source density: the sum over the label's conductors, else
        // what the label's own source voltage drives.
        const double sigma = data.conductivity[0];
        std::complex<double> s;
        bool fromConductors = false;
        for (const Conductor& conductor : doc.Conductors())
            if (conductor.label == &data) {
                s += std::complex<double>(conductor.value.real(), conductor.value.imag());
                // A flag is kept instead of testing s for zero: a solved value of zero is a valid
                // result and must not fall back to the source voltage.
                fromConductors = true;
            }
        if (!fromConductors && (data.flags & BlockLabelData::kSource)) {
            // The phase is in degrees. An amplitude of 10 at 90 degrees gives the phasor 10j,
            // before the factor that applies to blocks which are not conductors.
            const double phase = data.sourcePhase;
            const bool conductor =
                (data.flags & (BlockLabelData::kConductor | BlockLabelData::kOwnConductor)) != 0;
            const double amplitude = data.source.ValueAt(doc.GetLayerTime(), 0.0, 0.0, 0.0);
            s = amplitude * std::complex<double>(CosDeg(phase), SinDeg(phase)) *
                (conductor ? 1.0 : HEVoltageSourceFactor(sigma, axisymmetric, depth));
        }
        // In a plane problem with s = 8, sigma = 2 and depth 0.5, U is 8 / 2 * 0.5 = 2; in an
        // axisymmetric one it is 4 * 2 pi, about 25.1.
        c.U = s / sigma * along;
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
    // Frequency 0 would divide by zero; the inductance is then given as 0.
    v.inductance = frequency != 0.0 ? v.reactance / (2.0 * std::numbers::pi * frequency) : 0.0;
    return v;
}

void InstallHarmonicWizardValues() {
    static const bool installed = [] {
        ShowSpace::WizardValuesFamily family;
        family.coilList = [](ShowSpace::ShowDoc& general,
                             std::vector<ShowSpace::CoilCandidate>& out, std::string* error) {
            auto* doc = dynamic_cast<ShowDoc*>(&general);
            // In these callbacks false means that the document is of another type. A computation
            // that fails still answers true, with an emptied result and the reason in `error`.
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
                // A label with neither conductivity nor source is listed too, with current 0 and
                // without an integration.
                if (data.conductivity[0] != 0.0f || (data.flags & BlockLabelData::kSource)) {
                    // A current that cannot be taken offers no coil at all
                    // rather than one of a wrong current.
                    if (!LabelCurrent(*doc, data, current, error)) {
                        out.clear();
                        return true;
                    }
                }
                // The current is already that of one conductor, so current times multiplicity
                // gives the label's total: 2.5 * 4 = 10.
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
                               const ShowSpace::CContour* contour, ShowSpace::ListFlux& out,
                               std::string* error) {
            auto* doc = dynamic_cast<ShowDoc*>(&general);
            if (doc == nullptr) return false;
            out = {};
            std::complex<double> total;
            for (const ShowSpace::CoilCandidate* c : list) {
                if (c == nullptr) continue;
                // A symmetry entry ends the walk at once. Only the flag reports it; fluxes added
                // up so far stay in the local total and are not handed out.
                if (c->kind == ShowSpace::CoilCandidate::Kind::Symmetry) {
                    out.symmetric = true;
                    return true;
                }
                std::complex<double> flux;
                if (c->kind == ShowSpace::CoilCandidate::Kind::Contour) {
                    // A part that cannot be integrated makes no flux at
                    // all: the page shows the reason, not a partial sum.
                    if (!ContourRegionFlux(*doc, contour, flux, error)) {
                        out = {};
                        return true;
                    }
                    // A contour entry has no label and therefore no turns; it contributes its flux
                    // alone.
                    total += flux;
                    continue;
                }
                if (c->block == nullptr) continue;
                if (!LabelFlux(*doc, *c->block, flux, error)) {
                    out = {};
                    return true;
                }
                // A label of separate conductors: one turn through each, so
                // its own part counts once per turn; the other parts of the
                // list keep their flux.
                if (c->block->flags & BlockLabelData::kOwnConductor)
                    out.turns = std::max(1, HarmonicConductorCount(*doc, *c->block));
                // The parts are added as complex numbers, so fluxes out of phase can cancel
                // partly: 3 and 4j give a modulus of 5, not 7.
                total += flux;
            }
            // Written only after the whole list has been integrated, so `out` never carries a
            // partial flux.
            out.flux = total.real();
            out.fluxIm = total.imag();
            return true;
        };
        family.magneticEnergy = [](ShowSpace::ShowDoc& general, double& out, std::string* error) {
            auto* doc = dynamic_cast<ShowDoc*>(&general);
            if (doc == nullptr) return false;
            if (!MeanMagneticEnergy(*doc, out, error)) out = 0.0;
            return true;
        };
        ShowSpace::RegisterWizardValuesFamily(std::move(family));
        return true;
    }();
    (void)installed;
}

}  // namespace ShowSpaceEddy

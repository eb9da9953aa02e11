/*
 * Turns a solved field document into the numbers behind a capacitance or an inductance. List
 * builders turn labels into candidates, integral helpers integrate and then scale to SI, and small
 * formula functions combine the chosen values without touching the document. The coil list, the
 * linked flux and the magnetic energy first ask the registered families in order, and the general
 * code runs when no hook answers true. CoilCurrent may replace the number of turns, so a
 * FluxLinkage call that should use the new number has to come after it.
 */
#include "post/wizard_values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include "data/data_item.h"
#include "post/contour.h"
#include "post/contour_integration.h"
#include "post/local_values.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

// Integral codes the wizards take.
constexpr int kCodeNormalFlux = 5;  // along a contour: the normal flux of the second vector
constexpr int kCodeElectricEnergy = 12;
constexpr int kCodeMagneticEnergy = 13;
constexpr int kCodeMeanPotential = 17;  // the flux linked with one turn in a region
constexpr int kCodeTotalCurrent = 18;
constexpr int kCodeSourceCurrent = 19;

// Only the time is supplied; the other three arguments stay kNotGiven, so the item is evaluated as
// a function of time alone.
double ItemValueNow(const DataItemSingleRO<float>& item, double t) {
    return item.ValueAt(t, kNotGiven, kNotGiven, kNotGiven);
}

// Keeps the first message: a string that already holds text is left alone, so one string can be
// passed through a series of integrals and still name the earliest failure. The caller should
// start with an empty string.
bool Report(const IntegrationOutcome& outcome, std::string* error) {
    if (outcome.Ok()) return true;
    if (error != nullptr && error->empty()) error->assign(outcome.message);
    return false;
}

// An area integral over the solved blocks of one label (every solved block
// for null), scaled to SI; 0 when the integration fails.
double BlocksIntegral(ShowDoc& doc, int code, const BlockLabelData* label, std::string* error) {
    IntegralResult r;
    if (!Report(IntegrateOverBlocks(doc, static_cast<std::uint32_t>(code), r, label), error))
        return 0.0;
    // Scaling reads the units and the depth, no node.
    const ShowDoc::TensorsUnread tensorsUnread(doc);
    // Scaling works on r in place, so it has to come after a successful integration and before
    // r[0] is read.
    ScaleIntegral(ContextOf(doc), static_cast<std::uint32_t>(code), r);
    return r[0];
}

// The counterpart of BlocksIntegral for a single conductor group, with the same sequence of
// integrating, scaling and returning 0 on failure. FluxOfList adds these up for labels whose
// blocks are separate conductors.
double GroupIntegral(ShowDoc& doc, int code, const ConductorGroup* group, std::string* error) {
    IntegralResult r;
    if (!Report(IntegrateOverConductor(doc, static_cast<std::uint32_t>(code), r, group), error))
        return 0.0;
    // Scaling reads the units and the depth, no node.
    const ShowDoc::TensorsUnread tensorsUnread(doc);
    ScaleIntegral(ContextOf(doc), static_cast<std::uint32_t>(code), r);
    return r[0];
}

bool HasSolvedBlock(const ShowDoc& doc, const BlockLabelData* label) {
    // Labels are matched by address, not by name, so the argument must point at the document's own
    // label entry.
    return std::any_of(doc.m_Blocks.begin(), doc.m_Blocks.end(),
                       [&](const PostBlock& b) { return b.IsSolved() && b.data == label; });
}

// The conductor groups of a label.
int GroupCount(const ShowDoc& doc, const BlockLabelData* label) {
    return static_cast<int>(std::count_if(doc.m_Groups.begin(), doc.m_Groups.end(),
                                          [&](const auto& g) { return g->data == label; }));
}

// The length of an edge along its nodes (display units); the chord when its
// nodes are not loaded.
double NodeChainLength(const PostEdge& edge) {
    double length = 0.0;
    if (edge.nodes.size() >= 2) {
        // Sums the straight pieces between neighbouring nodes, which follows a curved edge more
        // closely than its chord. The casts make the subtraction run in double.
        for (std::size_t i = 1; i < edge.nodes.size(); ++i)
            length +=
                std::hypot(static_cast<double>(edge.nodes[i].point.x) - edge.nodes[i - 1].point.x,
                           static_cast<double>(edge.nodes[i].point.y) - edge.nodes[i - 1].point.y);
        return length;
    }
    const PostVertex* a = edge.StartVertex();
    const PostVertex* b = edge.EndVertex();
    // An edge lacking an end vertex adds nothing to a label's length.
    if (a == nullptr || b == nullptr) return 0.0;
    return std::hypot(static_cast<double>(b->point.x) - a->point.x,
                      static_cast<double>(b->point.y) - a->point.y);
}

// The potential an edge shows: an inner node's, else its end vertex's.
double EdgePotential(const PostEdge& edge) {
    // With more than two nodes the last but one is an inner node, for example index 3 of 5. With
    // exactly two it would be an end node, so the vertex is read instead.
    if (edge.nodes.size() > 2) return edge.nodes[edge.nodes.size() - 2].point.U;
    if (const PostVertex* v = edge.EndVertex()) return v->point.U;
    return 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Capacitance.

std::vector<ElectrodeCandidate> BuildElectrodeList(ShowDoc& doc) {
    std::vector<ElectrodeCandidate> list;
    const double t = doc.GetLayerTime();
    std::set<const PostVertex*> counted;
    for (const EdgeLabelData& data : doc.m_EdgeData) {
        if ((data.flags & EdgeLabelData::kUsed) == 0) continue;
        const bool floating = (data.flags & EdgeLabelData::kCode140) != 0;
        // A kSingle item counts as a surface charge only if its value at the current time is not
        // 0. An edge with both kLinear and a zero kSingle item therefore still counts as fixed,
        // and the list can change with the time layer.
        const bool surfaceCharge =
            (data.flags & EdgeLabelData::kSingle) != 0 && ItemValueNow(data.single, t) != 0.0;
        const bool fixed = (data.flags & EdgeLabelData::kLinear) != 0 && !surfaceCharge;
        if (!fixed && !floating) continue;
        ElectrodeCandidate c;
        c.kind = ElectrodeCandidate::Kind::Edge;
        c.name = data.name != nullptr ? *data.name : std::string();
        for (const PostEdge& edge : doc.m_Edges) {
            // Each solved edge overwrites the potential, so the last one decides. A label without
            // solved edges is still listed, with potential 0.
            if (edge.data != &data || (edge.flags & PostEdge::kSolved) == 0) continue;
            c.potential = EdgePotential(edge);
            // Remembers the end vertices so that the vertex loop below does not offer the same
            // electrode a second time. This is why the edge labels must be handled first.
            counted.insert(edge.StartVertex());
            counted.insert(edge.EndVertex());
        }
        // Conductors of this build carry no charge data of their own: a
        // floating conductor's charge is what the field gives, seen through
        // the contour entry.
        c.charge = 0.0;
        if (floating)
            c.image = c.charge != 0.0 ? 8 : 9;
        else
            c.image = c.potential != 0.0 ? 6 : 7;
        list.push_back(std::move(c));
    }
    // Walks the vertices rather than their labels, so a label used by several vertices gives one
    // candidate for each, with that vertex's own potential.
    for (const PostVertex& vertex : doc.m_Vertices) {
        const VertexLabelData* data = vertex.data;
        if (data == nullptr || (data->flags & VertexLabelData::kUsed) == 0) continue;
        const bool fixed = (data->flags & VertexLabelData::kItem1) != 0;
        const bool point = (data->flags & VertexLabelData::kItem2) != 0;
        if (!fixed && !point) continue;
        if (counted.count(&vertex) != 0) continue;
        ElectrodeCandidate c;
        c.kind = ElectrodeCandidate::Kind::Vertex;
        c.flags = ElectrodeCandidate::kVertexLabel;
        c.name = data->name != nullptr ? *data->name : std::string();
        c.potential = vertex.point.U;
        c.charge = point ? ItemValueNow(data->item[1], t) : 0.0;
        // A vertex with both a fixed potential and a point charge gets the image of the fixed
        // potential, while its charge is still filled in.
        if (fixed)
            c.image = c.potential != 0.0 ? 14 : 15;
        else
            c.image = c.charge != 0.0 ? 13 : 16;
        list.push_back(std::move(c));
    }
    return list;
}

ElectrodeCandidate ContourChargeCandidate(ShowDoc& doc, const CContour& contour,
                                          std::string* error) {
    ElectrodeCandidate c;
    c.kind = ElectrodeCandidate::Kind::Contour;
    c.image = 11;
    IntegralResult r;
    // On failure the candidate is still returned with its default charge of 0, so only the error
    // text tells a failed integral from a zero flux.
    if (Report(IntegrateAlongContour(doc, kCodeNormalFlux, contour, r), error)) c.charge = r[0];
    return c;
}

// Potentials 5, -3 and 2 give 5 - (-3) = 8; a single -5 gives 5. The result is never negative.
double ElectrodeVoltage(const std::vector<double>& potentials) {
    if (potentials.empty()) return 0.0;
    if (potentials.size() == 1) return std::fabs(potentials.front());
    const auto [lo, hi] = std::minmax_element(potentials.begin(), potentials.end());
    return *hi - *lo;
}

double ElectricFieldEnergy(ShowDoc& doc, std::string* error) {
    return BlocksIntegral(doc, kCodeElectricEnergy, nullptr, error);
}

// With U = 10, Q = 2e-9 and W = 1e-8 both ways agree: 2e-9 / 10 and 2e-8 / 100 are each 2e-10.
// With U = 0 the energy way uses the charge, 4e-18 / 2e-8 = 2e-10. The tests against 0 keep every
// division defined.
Capacitances ComputeCapacitances(double U, double Q, double W) {
    Capacitances c;
    c.byCharge = U != 0.0 ? Q / U : 0.0;
    if (W != 0.0 && U != 0.0)
        c.byEnergy = 2.0 * W / (U * U);
    else if (W != 0.0 && Q != 0.0)
        c.byEnergy = Q * Q / (2.0 * W);
    return c;
}

// ---------------------------------------------------------------------------
// Inductance.

namespace {

// The static inside the function is built on first use, so a family can register from another
// file's static initialiser whatever the initialisation order.
std::vector<WizardValuesFamily>& WizardFamilies() {
    static std::vector<WizardValuesFamily> families;
    return families;
}

}  // namespace

// Registration order matters: the first family whose hook answers true ends the search.
void RegisterWizardValuesFamily(WizardValuesFamily family) {
    WizardFamilies().push_back(std::move(family));
}

std::vector<CoilCandidate> BuildCoilList(ShowDoc& doc, std::string* error) {
    std::vector<CoilCandidate> list;
    // Hooks write straight into the list returned here, so one that answers false must leave it
    // unchanged, or its entries would precede the general ones.
    for (const WizardValuesFamily& family : WizardFamilies())
        if (family.coilList && family.coilList(doc, list, error)) return list;
    const double t = doc.GetLayerTime();
    // Edge lengths are in display units and are divided by this to get metres. The fallback of 1
    // avoids a division by zero.
    const double L = doc.GetUnitsPerMetre() != 0.0 ? doc.GetUnitsPerMetre() : 1.0;
    for (const BlockLabelData& data : doc.m_BlockData) {
        if (!HasSolvedBlock(doc, &data)) continue;
        CoilCandidate c;
        c.flags = CoilCandidate::kBlockLabel;
        c.name = data.name != nullptr ? *data.name : std::string();
        c.block = &data;
        // The order sets the precedence of the images only. A coercive label that also has a
        // source shows 9 and still gets its current below.
        if (data.flags & BlockLabelData::kCoercive)
            c.image = 9;
        else if (data.flags & BlockLabelData::kCurve)
            c.image = 10;
        else if (data.flags & BlockLabelData::kSource)
            c.image = 6;
        if (data.flags & BlockLabelData::kSource) {
            if (data.conductivity[0] != 0.0f) {
                c.current = BlocksIntegral(doc, kCodeTotalCurrent, &data, error);
                if (data.flags & BlockLabelData::kOwnConductor) {
                    c.flags |= CoilCandidate::kShared;
                    // The integral covers all conductors of the label, so it is divided to give
                    // the current of one: 30 A over 3 groups becomes 10 A. The minimum of 1
                    // protects the division when no group is found.
                    c.multiplicity = std::max(1, GroupCount(doc, &data));
                    c.current /= c.multiplicity;
                }
            } else if (data.flags & BlockLabelData::kConductor) {
                c.current = ItemValueNow(data.source, t);
            } else {
                c.current = BlocksIntegral(doc, kCodeSourceCurrent, &data, error);
            }
        }
        list.push_back(std::move(c));
    }
    for (const EdgeLabelData& data : doc.m_EdgeData) {
        if ((data.flags & EdgeLabelData::kSingle) == 0) continue;
        const double density = ItemValueNow(data.single, t);
        if (density == 0.0) continue;
        double length = 0.0;
        for (const PostEdge& edge : doc.m_Edges)
            if (edge.data == &data) length += NodeChainLength(edge);
        CoilCandidate c;
        c.flags = CoilCandidate::kEdgeLabel;
        c.name = data.name != nullptr ? *data.name : std::string();
        c.image = 7;
        // Surface current density times length in metres: 100 A/m along 50 display units, at 1000
        // units per metre, gives 5 A.
        c.current = density * length / L;
        list.push_back(std::move(c));
    }
    for (const VertexLabelData& data : doc.m_VertexData) {
        if ((data.flags & VertexLabelData::kItem2) == 0) continue;
        const double current = ItemValueNow(data.item[1], t);
        if (current == 0.0) continue;
        CoilCandidate c;
        c.flags = CoilCandidate::kVertexLabel;
        c.name = data.name != nullptr ? *data.name : std::string();
        c.image = 8;
        c.current = current;
        list.push_back(std::move(c));
    }
    return list;
}

CoilCandidate ContourEntry(const std::string& name) {
    CoilCandidate c;
    c.kind = CoilCandidate::Kind::Contour;
    c.name = name;
    c.image = 11;
    return c;
}

CoilCandidate SymmetryMark(const std::string& name) {
    CoilCandidate c;
    c.kind = CoilCandidate::Kind::Symmetry;
    c.name = name;
    c.image = 12;
    return c;
}

ListFlux FluxOfList(ShowDoc& doc, const std::vector<const CoilCandidate*>& list,
                    const CContour* contour, std::string* error) {
    ListFlux out;
    for (const WizardValuesFamily& family : WizardFamilies())
        if (family.fluxOfList && family.fluxOfList(doc, list, contour, out, error)) return out;
    for (const CoilCandidate* c : list) {
        if (c == nullptr) continue;
        switch (c->kind) {
            case CoilCandidate::Kind::Symmetry:
                // The mark ends the walk, and later entries are not integrated. Flux added before
                // it does no harm, since FluxLinkage ignores the flux of a symmetric list.
                out.symmetric = true;
                return out;
            case CoilCandidate::Kind::Contour:
                if (contour != nullptr && contour->BranchCount() > 0) {
                    IntegralResult r;
                    if (Report(IntegrateOverRegion(doc, kCodeMeanPotential, *contour, r), error))
                        out.flux += r[0];
                }
                break;
            case CoilCandidate::Kind::Label:
                if (c->block == nullptr) break;  // edge and vertex parts enclose no area
                if (c->block->flags & BlockLabelData::kOwnConductor) {
                    int n = 0;
                    for (const auto& group : doc.m_Groups) {
                        if (group->data != c->block) continue;
                        out.flux += GroupIntegral(doc, kCodeMeanPotential, group.get(), error);
                        ++n;
                    }
                    // With this label alone in the list, two conductors linking 0.2 and 0.4 Wb
                    // give 0.6 / 2 = 0.3 and turns 2.
                    out.turns = std::max(1, n);
                    out.flux /= out.turns;
                } else {
                    out.flux += BlocksIntegral(doc, kCodeMeanPotential, c->block, error);
                }
                break;
        }
    }
    return out;
}

// Forward 0.3, back -0.1 and 10 turns give 0.4 * 10 = 4. With a symmetric return the back flux
// counts as the negative of the forward one, so the difference is twice the forward flux. Two
// symmetric lists match no branch and leave 0.
double FluxLinkage(const ListFlux& forward, const ListFlux& back, unsigned turns) {
    double d = 0.0, dIm = 0.0;
    if (!forward.symmetric && !back.symmetric) {
        d = forward.flux - back.flux;
        dIm = forward.fluxIm - back.fluxIm;
    } else if (back.symmetric && !forward.symmetric) {
        d = 2.0 * forward.flux;
        dIm = 2.0 * forward.fluxIm;
    } else if (forward.symmetric && !back.symmetric) {
        d = 2.0 * back.flux;
        dIm = 2.0 * back.fluxIm;
    }
    return std::hypot(d, dIm) * static_cast<double>(turns);
}

double MagneticFieldEnergy(ShowDoc& doc, std::string* error) {
    double energy = 0.0;
    for (const WizardValuesFamily& family : WizardFamilies())
        if (family.magneticEnergy && family.magneticEnergy(doc, energy, error)) return energy;
    return BlocksIntegral(doc, kCodeMagneticEnergy, nullptr, error);
}

double CoilCurrent(const std::vector<const CoilCandidate*>& chosen, unsigned& turns) {
    double total = 0.0, totalIm = 0.0;
    int shared = 0;
    for (const CoilCandidate* c : chosen) {
        if (c == nullptr) continue;
        total += c->current;
        totalIm += c->currentIm;
        if (c->flags & CoilCandidate::kShared) shared += c->multiplicity;
    }
    // An AC current counts by its modulus; a real one keeps its sign.
    if (totalIm != 0.0) total = std::hypot(total, totalIm);
    // Shared currents are already per conductor, so the sum is returned undivided: 10 A with
    // multiplicity 3 returns 10 and sets turns to 3. Otherwise the caller's turns divide the sum,
    // 100 A over 50 turns giving 2 A, and zero turns give 0.
    if (shared > 1) {
        turns = static_cast<unsigned>(shared);
        return total;
    }
    return turns != 0 ? total / static_cast<double>(turns) : 0.0;
}

double InductanceByEnergy(double W, double I, int fieldKind) {
    if (I == 0.0) return 0.0;
    const double L = 2.0 * W / (I * I);
    // Field kind 4 supplies a time-averaged energy, half of that at the peak current, hence the
    // factor 2. W = 1 and I = 2 give 0.5, or 1 for this kind.
    return fieldKind == 4 ? 2.0 * L : L;
}

double InductanceByFlux(double psi, double I) { return I != 0.0 ? std::fabs(psi / I) : 0.0; }

}  // namespace ShowSpace

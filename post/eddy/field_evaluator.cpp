/*
 * Computes the AC values at a point from its stored complex potential and field. ContextOf,
 * MaterialOf and PointOf first reduce the document, block and record to plain structs; AcPointEval
 * then derives fields, currents and products from them, in Cartesian axes, and turns vectors to
 * polar components last, for display. A value code is split into a quantity and a part, the
 * quantity's shape chooses the computation, and the part picks the number taken from the phasor or
 * product. The static functions come in two layers: those taking a document build the structs and
 * call those taking structs. Availability is decided separately, from block flags alone.
 */
#include "post/eddy/field_evaluator.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/geometry.h"
#include "data/data_item.h"
#include "data/labels_ac.h"
#include "data/readonly_item.h"
#include "post/eddy/harmonic_results.h"
#include "post/post_mesh.h"
#include "problem/problem_doc.h"

namespace ShowSpaceEddy {

namespace {

constexpr ComplexD kJ{0.0, 1.0};

// The problem's depth in metres (plane problems; 1 without a problem).
double ProblemDepthOf(const ShowDoc& doc) {
    const CProblemDoc* problem = doc.GetProblem();
    return problem != nullptr ? problem->m_fDepth : 1.0;
}

// Gives the components of v in axes turned so that the first points along `direction`; sense -1
// turns the opposite way. For direction (0, 2) and sense +1, c = 0 and t = 1, so a vector (1, 0)
// becomes (0, -1). A zero direction, such as the origin, has no angle and leaves v unchanged.
ProductVector RotateProducts(const ProductVector& v, std::array<double, 2> direction, int sense) {
    const double len = std::hypot(direction[0], direction[1]);
    if (len == 0.0) return v;
    const double c = direction[0] / len, t = direction[1] / len * sense;
    // The rotation is real and linear: it turns the mean and both
    // double-frequency coefficients alike.
    const auto turn = [&](double x, double y) {
        return std::array<double, 2>{c * x + t * y, c * y - t * x};
    };
    const auto m = turn(v[0].mean, v[1].mean);
    const auto a = turn(v[0].cos2, v[1].cos2);
    const auto b = turn(v[0].sin2, v[1].sin2);
    return {Product{m[0], a[0], b[0]}, Product{m[1], a[1], b[1]}};
}

// One point's evaluation: the quantities it is asked for, each computed
// from the stored potential and field.
class AcPointEval {
  public:
    // Only references are kept, so the three structs must outlive the evaluator. The cached H and
    // source density belong to this point and material, so an evaluator must not be reused after
    // any of them changes.
    AcPointEval(const AcContext& ctx, const AcMaterial& mat, const AcPoint& p)
        : m_ctx(ctx), m_mat(mat), m_p(p) {}

    // Every code of the record, each quantity computed once.
    void FillRecord(FieldEvaluator::Record& out) const {
        const int kind = m_ctx.problemKind;
        const Phase ph = m_ctx.phase;
        // Codes that fall outside the record are dropped, which keeps the array write in bounds.
        // Values are computed in double and narrowed to float only here.
        const auto put = [&](int q, int part, double v) {
            const int code = MakeLocalValueCode(q, part, kind);
            if (code >= 0 && code < kLocalValueCount)
                out[static_cast<std::size_t>(code)] = static_cast<float>(v);
        };
        // Directional quantities start at 21 and need a normal, which a record does not have, so
        // the loop stops before them.
        for (int q = 0; q <= 20; ++q) {
            switch (ShapeOf(q, kind)) {
                case QuantityShape::Phasor: {
                    const ComplexD z = ComplexValue(q);
                    for (int part = 0; part < 3; ++part) put(q, part, PhasorPart(z, part, ph));
                    break;
                }
                case QuantityShape::Vector: {
                    // One evaluation fills three quantities: the magnitude q and its components q
                    // + 1 and q + 2. The component shapes are therefore skipped below, or they
                    // would be computed a second time.
                    const CVector v = DisplayVector(q);
                    for (int part = 0; part < 3; ++part) {
                        put(q, part, VectorPart(v, part, ph));
                        put(q + 1, part, PhasorPart(v[0], part, ph));
                        put(q + 2, part, PhasorPart(v[1], part, ph));
                    }
                    break;
                }
                case QuantityShape::Product: {
                    const Product prod = ScalarProduct(q);
                    for (int part = 0; part < 3; ++part) put(q, part, ProductPart(prod, part, ph));
                    break;
                }
                case QuantityShape::ProductVector: {
                    // Same layout as for vectors: the magnitude first, then its two components
                    // from the same products.
                    const ProductVector v = DisplayProductVector(q);
                    for (int part = 0; part < 3; ++part) {
                        put(q, part, ProductVectorPart(v, part, ph));
                        put(q + 1, part, ProductPart(v[0], part, ph));
                        put(q + 2, part, ProductPart(v[1], part, ph));
                    }
                    break;
                }
                case QuantityShape::Material:
                    put(q, 0, MaterialValue(q));
                    break;
                default:  // components come with their vectors
                    break;
            }
        }
    }

    // Computes a single code without filling a record, and gives 0 for a code out of range. The
    // direction n matters only for directional quantities.
    double Value(int code, std::array<double, 2> n) const {
        if (code < 0 || code >= kAllLocalCodes) return 0.0;
        const QuantityPart qp = SplitLocalValueCode(code, m_ctx.problemKind);
        const int q = qp.q, part = qp.p;
        const Phase ph = m_ctx.phase;
        switch (ShapeOf(q, m_ctx.problemKind)) {
            case QuantityShape::None:
                return 0.0;
            case QuantityShape::Phasor:
                return PhasorPart(ComplexValue(q), part, ph);
            case QuantityShape::Vector:
                return VectorPart(DisplayVector(q), part, ph);
            case QuantityShape::Component: {
                // d is 0 or 1, and q - d - 1 leads back to the magnitude the component belongs to.
                // In kind 6, q 4 has d = 1 and so reads element 1 of quantity 2, the field.
                const int d = VectorComponentIndex(q, m_ctx.problemKind);
                return PhasorPart(DisplayVector(q - d - 1)[static_cast<std::size_t>(d)], part, ph);
            }
            case QuantityShape::Product:
                return ProductPart(ScalarProduct(q), part, ph);
            case QuantityShape::ProductVector:
                return ProductVectorPart(DisplayProductVector(q), part, ph);
            case QuantityShape::ProductComponent: {
                const int d = VectorComponentIndex(q, m_ctx.problemKind);
                return ProductPart(DisplayProductVector(q - d - 1)[static_cast<std::size_t>(d)],
                                   part, ph);
            }
            case QuantityShape::Material:
                return MaterialValue(q);
            case QuantityShape::Directional:
                return Directional(q, part, n);
        }
        return 0.0;
    }

    // Cartesian phasors of the scalars and components.
    ComplexD ComplexValue(int q) const {
        // Unlike Value, this does not turn components to polar axes, whatever the document
        // displays. Quantities without a phasor give 0.
        if (q == 0) return m_p.potential;
        if (m_ctx.problemKind == 6) {
            switch (q) {
                case 1:
                    return SourceVoltage();
                case 3:
                    return Field()[0];
                case 4:
                    return Field()[1];
                case 6:
                    return H()[0];
                case 7:
                    return H()[1];
                case 8:
                    return TotalCurrent();
                case 9:
                    return SourceCurrent();
                case 10:
                    return EddyCurrent();
                default:
                    return 0.0;
            }
        }
        if (m_ctx.problemKind == 8) {
            // An index of -1 marks a quantity that is not a component; in kind 8 that leaves only
            // the potential, handled above, and zero.
            if (VectorComponentIndex(q, 8) != -1) {
                const int d = VectorComponentIndex(q, 8);
                return CartesianVector(q - d - 1)[static_cast<std::size_t>(d)];
            }
        }
        return 0.0;
    }

    PointPhasors Phasors() const {
        // Only the members of the current kind are filled; the others keep their initial values.
        PointPhasors out;
        out.V = Field();
        if (m_ctx.problemKind == 6) {
            out.potential = m_p.potential;
            // The stored axisymmetric potential is r A, so dividing by r gives A itself. On the
            // axis the quotient is undefined and 0 is used.
            if (m_ctx.axisymmetric) out.potential = R() == 0.0 ? 0.0 : m_p.potential / R();
            out.KV = H();
            out.js = SourceCurrent();
            out.je = EddyCurrent();
            out.j = out.js + out.je;
            out.ez = ElectricField();
        } else {
            out.potential = m_p.potential;
            out.KV = D();
            out.jc = ActiveCurrent();
            out.jd = ReactiveCurrent();
            out.jt = TotalCurrent8();
        }
        return out;
    }

  private:
    // In axisymmetric problems y is the distance from the axis. Source and potential formulas need
    // it in metres, while the point holds document units.
    double R() const { return m_p.y / m_ctx.unitsPerMetre; }
    std::array<double, 2> Position() const { return {m_p.x, m_p.y}; }
    const CVector& Field() const { return m_p.field; }
    // With equal factors along both axes the law is the same in every direction, so the two
    // rotations can be skipped.
    bool PolarMaterial() const { return m_mat.polarAxes && m_mat.pair[0] != m_mat.pair[1]; }

    // (a_x V_x, a_y V_y) in the material's axes, given and answered in
    // Cartesian axes.
    CVector MaterialTimes(const double a[2], bool polar, const CVector& v) const {
        // The factors hold along the radius and across it, so the vector is turned into those
        // axes, scaled, and turned back. The senses +1 and -1 must stay paired, or the answer
        // would not be in Cartesian axes.
        CVector w = polar ? RotateComplexVector(v, Position(), +1) : v;
        w = {a[0] * w[0], a[1] * w[1]};
        return polar ? RotateComplexVector(w, Position(), -1) : w;
    }
    CVector ToDisplay(const CVector& cartesian) const {
        return m_ctx.polarComponents ? RotateComplexVector(cartesian, Position(), +1) : cartesian;
    }

    // ---- Kind 6 ----
    // The pieces many codes share are computed once per point.
    CVector H() const {
        // In kind 6 the pair multiplies B to give H. The same cache serves D in kind 8, where the
        // pair holds permittivities.
        if (!m_h) m_h = MaterialTimes(m_mat.pair, PolarMaterial(), Field());
        return *m_h;
    }
    // The source density at a point (times r in axisymmetric problems): the
    // conductor's solved value, the density a source voltage drives (read at
    // (0, 0), as the solver reads it), or the given density at the point.
    ComplexD SourceDensityAt(double xm, double ym) const {
        // The order sets the precedence: a solved conductor value wins over a source given in the
        // block. It is already complex, so it gets no phase turn, while the other two branches
        // multiply a real amplitude by cos + j sin of the source phase.
        if (m_mat.hasConductor) return m_mat.conductorValue;
        if (!m_mat.hasSource || m_mat.source == nullptr) return 0.0;
        const ComplexD turn(CosDeg(m_mat.sourcePhase), SinDeg(m_mat.sourcePhase));
        if (m_mat.voltageSource) {
            const double volts = m_mat.source->ValueAt(0.0, 0.0, 0.0, kNotGiven);
            return volts * m_mat.voltageFactor * turn;
        }
        const double amplitude = m_mat.source->ValueAt(0.0, xm, ym, kNotGiven);
        return amplitude * turn;
    }
    ComplexD SourceCurrent() const {
        if (m_j0) return *m_j0;
        ComplexD j0 = SourceDensityAt(m_p.x / m_ctx.unitsPerMetre, R());
        // In a conducting block the density comes multiplied by r and is divided here; a block
        // that does not conduct keeps it as it stands. On the axis the division is skipped, since
        // r is 0.
        if (m_ctx.axisymmetric && m_mat.conducting && R() != 0.0) j0 /= R();
        m_j0 = j0;
        return j0;
    }
    ComplexD SourceVoltage() const {
        // The voltage is defined through the conductivity, so without one the answer is 0 rather
        // than a division by zero.
        if (!m_mat.conducting || m_mat.sigma[0] == 0.0) return 0.0;
        // The voltage the user gives: across the depth in plane problems
        // (J0 l / sigma), per turn in axisymmetric ones (2 pi r J0 / sigma).
        ComplexD u = SourceDensityAt(0.0, 0.0) / m_mat.sigma[0];
        // In a plane problem J0 = 2e6, sigma = 5e7 and a depth of 0.5 give 0.04 * 0.5 = 0.02 V. In
        // axisymmetric ones the density already contains r, so only 2 pi is left to multiply.
        u *= m_ctx.axisymmetric ? 2.0 * kPi : m_ctx.depth;
        return u;
    }
    // -j ω σ A; in axisymmetric problems the potential is r A.
    ComplexD EddyCurrent() const {
        // Induced current needs conductivity. It lags the potential by 90 degrees, which is the
        // factor -j.
        if (!m_mat.conducting) return 0.0;
        ComplexD a = m_p.potential;
        if (m_ctx.axisymmetric) {
            if (R() == 0.0) return 0.0;
            a /= R();
        }
        return -kJ * m_ctx.Omega() * m_mat.sigma[0] * a;
    }
    ComplexD TotalCurrent() const { return SourceCurrent() + EddyCurrent(); }
    // E along z: J / σ in a conductor, -j ω A elsewhere (0 on the axis of
    // an axisymmetric problem, where r A vanishes with r).
    ComplexD ElectricField() const {
        // Total current over sigma includes the part of E that the source drives as well as the
        // induced part. The formula below knows only the induced part, so it serves where there is
        // no conductivity to divide by.
        if (m_mat.conducting && m_mat.sigma[0] != 0.0) return TotalCurrent() / m_mat.sigma[0];
        ComplexD a = m_p.potential;
        if (m_ctx.axisymmetric) {
            if (R() == 0.0) return 0.0;
            a /= R();
        }
        return -kJ * m_ctx.Omega() * a;
    }
    // z × (a_x, a_y) times a scalar s along z: (-s a_y, s a_x).
    static ProductVector CrossProducts(ComplexD s, const CVector& a) {
        // The minus sign goes with the first component, which uses a_y. Swapping the pair would
        // reverse both the power flow and the force.
        return {ProductPower(-s, a[1]), ProductPower(s, a[0])};
    }
    ProductVector Poynting() const { return CrossProducts(ElectricField(), H()); }
    ProductVector Lorentz() const {
        // A block with neither conductivity nor source carries no current, so the force is zero
        // whatever the field.
        if (!m_mat.conducting && !m_mat.hasSource) return {};
        return CrossProducts(TotalCurrent(), Field());
    }

    // ---- Kind 8 ----
    CVector D() const { return H(); }  // the same law: permittivities times E
    CVector ActiveCurrent() const {
        // Conductivity gets its own test because PolarMaterial compares the permittivities, which
        // can differ when the conductivities do not.
        const bool polar = m_mat.polarAxes && m_mat.sigma[0] != m_mat.sigma[1];
        return MaterialTimes(m_mat.sigma, polar, Field());
    }
    CVector ReactiveCurrent() const {
        // The angular frequency is rounded to single precision before use, so removing the casts
        // would change the last digits of the reactive and total currents.
        const ComplexD jw = kJ * static_cast<double>(static_cast<float>(m_ctx.Omega()));
        const CVector d = D();
        return {jw * d[0], jw * d[1]};
    }
    CVector TotalCurrent8() const {
        const CVector a = ActiveCurrent(), r = ReactiveCurrent();
        return {a[0] + r[0], a[1] + r[1]};
    }

    // The Cartesian vector of a magnitude code.
    CVector CartesianVector(int q) const {
        // Callers must pass a magnitude quantity: in kind 6 anything but 2 yields H, and in kind 8
        // anything not listed yields the total current.
        if (m_ctx.problemKind == 6) return q == 2 ? Field() : H();
        switch (q) {
            case 2:
                return Field();
            case 5:
                return D();
            case 8:
                return ActiveCurrent();
            case 11:
                return ReactiveCurrent();
            default:
                return TotalCurrent8();
        }
    }
    CVector DisplayVector(int q) const { return ToDisplay(CartesianVector(q)); }

    Product ScalarProduct(int q) const {
        if (m_ctx.problemKind == 6) {
            if (q == 11) {
                // Heat density is J times J over sigma. Without conductivity there is no loss, and
                // the early return also avoids dividing by zero.
                if (!m_mat.conducting || m_mat.sigma[0] == 0.0) return {};
                const ComplexD j = TotalCurrent();
                return ProductPower(j, j) * (1.0 / m_mat.sigma[0]);
            }
            // Magnetic energy density ½ h·b.
            return ProductPower(H(), Field()) * 0.5;
        }
        // In kind 8 all three powers are zero in a block that does not conduct, even the reactive
        // one, although D and the field may be nonzero there.
        if (!m_mat.conducting) return {};
        switch (q) {
            case 17:
                return ProductPower(ActiveCurrent(), Field());
            case 18:
                return ProductPower(ReactiveCurrent(), Field());
            default:
                return ProductPower(TotalCurrent8(), Field());
        }
    }
    ProductVector DisplayProductVector(int q) const {
        const ProductVector v = q == 13 ? Poynting() : Lorentz();
        // The products are formed in Cartesian axes and only the finished vector is turned, so
        // both display modes start from the same numbers.
        return m_ctx.polarComponents ? RotateProducts(v, Position(), +1) : v;
    }

    double MaterialValue(int q) const {
        if (m_ctx.problemKind == 6) {
            if (q == 19) return m_mat.sigma[0];
            // In kind 6 the pair holds reluctivities, so the larger one gives the smaller
            // permeability. For nu = 795.8 the result is 1 / 795.8 / mu0, about 1000. A zero
            // reluctivity gives 0 instead of infinity.
            const double nu = std::max(m_mat.pair[0], m_mat.pair[1]);
            return nu == 0.0 ? 0.0 : 1.0 / nu / kMu0;
        }
        if (q == 19) return std::max(m_mat.sigma[0], m_mat.sigma[1]);
        // The larger permittivity is shown, relative to that of vacuum.
        return std::max(m_mat.pair[0], m_mat.pair[1]) / kEps0;
    }

    double Directional(int q, int part, std::array<double, 2> n) const {
        const Phase ph = m_ctx.phase;
        // Odd quantities are normal and even ones tangential, so each pair of cases below shares
        // one expression.
        const bool normal = (q % 2) == 1;  // 21, 23, 25, 27 normal
        const auto component = [&](const CVector& v) {
            return normal ? NormalComponent(n, v) : TangentialComponent(n, v);
        };
        if (m_ctx.problemKind == 6) {
            switch (q) {
                case 21:
                case 22:
                    return PhasorPart(component(Field()), part, ph);
                case 23:
                case 24:
                    return PhasorPart(component(H()), part, ph);
                default:
                    break;
            }
            // S = E z × H has the normal component -E H_t and the tangential
            // component E H_n; the Lorentz force J z × B likewise.
            const bool poynting = q == 25 || q == 26;
            // The same condition as in Lorentz, so a force along a contour is zero exactly where
            // the vector quantity is.
            if (!poynting && !m_mat.conducting && !m_mat.hasSource) return 0.0;
            const ComplexD s = poynting ? ElectricField() : TotalCurrent();
            const CVector& v = poynting ? H() : Field();
            // The vector is perpendicular to v, so its normal part needs the tangential part of v
            // and the reverse. With plain numbers n = (1, 0), H = (0, 2) and E = 3, H_t is 2 and
            // the normal part is -6, which matches (-s a_y, s a_x).
            const Product prod = normal ? ProductPower(-s, TangentialComponent(n, v))
                                        : ProductPower(s, NormalComponent(n, v));
            return ProductPart(prod, part, ph);
        }
        switch (q) {
            case 21:
            case 22:
                return PhasorPart(component(Field()), part, ph);
            case 23:
            case 24:
                return PhasorPart(component(D()), part, ph);
            case 25:
            case 26:
                return PhasorPart(component(ActiveCurrent()), part, ph);
            default:
                return PhasorPart(component(ReactiveCurrent()), part, ph);
        }
    }

    const AcContext& m_ctx;
    const AcMaterial& m_mat;
    const AcPoint& m_p;
    mutable std::optional<CVector> m_h;
    mutable std::optional<ComplexD> m_j0;
};

}  // namespace

FieldEvaluator::Record FieldEvaluator::LocalValues(const AcContext& ctx, const AcMaterial& mat,
                                                   const AcPoint& p) {
    // The record starts at zero, so codes that FillRecord does not write read as 0.
    Record out{};
    AcPointEval(ctx, mat, p).FillRecord(out);
    return out;
}

double FieldEvaluator::ValueOfCode(const AcContext& ctx, const AcMaterial& mat, const AcPoint& p,
                                   int code, std::array<double, 2> normal) {
    // The evaluator lives only for this expression, so the references it holds stay valid.
    return AcPointEval(ctx, mat, p).Value(code, normal);
}

PointPhasors FieldEvaluator::PhasorsOf(const AcContext& ctx, const AcMaterial& mat,
                                       const AcPoint& p) {
    return AcPointEval(ctx, mat, p).Phasors();
}

ComplexD FieldEvaluator::ComplexValueOf(const AcContext& ctx, const AcMaterial& mat,
                                        const AcPoint& p, int q) {
    return AcPointEval(ctx, mat, p).ComplexValue(q);
}

bool FieldEvaluator::IsValueUnavailable(int problemKind, int code, std::uint16_t blockFlags) {
    // Availability depends on the quantity alone: the parts of one quantity are available or
    // missing together.
    const int q = SplitLocalValueCode(code, problemKind).q;
    const bool conducts = (blockFlags & ShowSpace::PostBlock::kConducting) != 0;
    const bool source = (blockFlags & ShowSpace::PostBlock::kHasSource) != 0;
    if (problemKind == 8) {
        // In kind 8 a conducting block offers everything; otherwise the quantities built on the
        // active current or on power density are withheld.
        if (conducts) return false;
        return q == 1 || q == 8 || q == 9 || q == 10 || q == 17 || q == 18 || q == 25 || q == 26;
    }
    // The tests run from the strictest need to the loosest. A block with a source but no
    // conductivity loses 1, 10, 11 and 19 here, keeps 9 at the next test, and keeps 8 and 16 to 18
    // because the third test returns first.
    if (!conducts && (q == 1 || q == 10 || q == 11 || q == 19)) return true;
    if (!source && q == 9) return true;
    if (conducts || source) return false;
    // Total current and the Lorentz force need either conductivity or a source, and this point is
    // reached only when both are absent.
    return q == 8 || q == 16 || q == 17 || q == 18;
}

AcContext FieldEvaluator::ContextOf(const ShowDoc& doc) {
    AcContext ctx;
    ctx.problemKind = doc.GetProblemKind();
    // The flag is set for kind 6 only, so the divisions by r never touch a kind 8 potential.
    ctx.axisymmetric = ctx.problemKind == 6 && doc.IsAxisymmetric();
    ctx.polarComponents = doc.GetCoordinatesMode() == 1;
    // Coordinates are divided by this scale, so a zero or negative one is replaced by 1.
    ctx.unitsPerMetre = doc.GetUnitsPerMetre() > 0.0 ? doc.GetUnitsPerMetre() : 1.0;
    ctx.frequency = doc.GetFrequency();
    const double depth = ProblemDepthOf(doc);
    ctx.depth = depth > 0.0 ? depth : 1.0;
    // The phase is read afresh with each context, so a context kept across a phase change would
    // give values at the old phase.
    ctx.phase = doc.GetPhase();
    return ctx;
}

AcMaterial FieldEvaluator::MaterialOf(const ShowDoc& doc, const ShowSpace::PostBlock* block) {
    AcMaterial mat;
    // Without a block the material keeps its defaults; with a block but no label data only the two
    // flags are set.
    if (block == nullptr) return mat;
    mat.conducting = (block->flags & ShowSpace::PostBlock::kConducting) != 0;
    mat.hasSource = (block->flags & ShowSpace::PostBlock::kHasSource) != 0;
    const ShowSpace::BlockLabelData* data = block->data;
    if (data == nullptr) return mat;
    mat.pair[0] = data->material[0];
    mat.pair[1] = data->material[1];
    mat.polarAxes = (data->flags & ShowSpace::BlockLabelData::kPolar) != 0;
    if (doc.GetProblemKind() == 8) {
        // Kind 8 takes its conductivity from the second entry and kind 6 from the first. Sources,
        // conductors and voltage factors are set up for the latter only.
        mat.sigma[0] = mat.sigma[1] = data->conductivity[1];
    } else {
        mat.sigma[0] = mat.sigma[1] = data->conductivity[0];
        if (data->flags & ShowSpace::BlockLabelData::kSource) {
            // The material points into the block's label data and does not own it, so it must not
            // be used after that data is gone.
            mat.source = &data->source;
            mat.sourcePhase = data->sourcePhase;
        }
        // A solved conductor value comes first. Otherwise the source counts as a voltage only if
        // the block has a source and conductivity and neither conductor flag; in the remaining
        // cases it is read as a current density.
        if (const Conductor* conductor = doc.ConductorOf(*block)) {
            mat.hasConductor = true;
            mat.conductorValue = ComplexD(conductor->value);
        } else if (mat.source != nullptr && mat.sigma[0] != 0.0 &&
                   (data->flags & (ShowSpace::BlockLabelData::kConductor |
                                   ShowSpace::BlockLabelData::kOwnConductor)) == 0) {
            mat.voltageSource = true;
            mat.voltageFactor =
                HEVoltageSourceFactor(mat.sigma[0], doc.IsAxisymmetric(), ProblemDepthOf(doc));
        }
    }
    return mat;
}

AcPoint FieldEvaluator::PointOf(const ShowSpace::FieldPoint& record) {
    // The stored samples are widened to double before any arithmetic. The coordinates stay in
    // document units, and the evaluator converts them where it needs metres.
    const HarmonicSample s = SampleOf(record);
    AcPoint p;
    p.x = record.x;
    p.y = record.y;
    p.potential = ComplexD(s.value);
    p.field = {ComplexD(s.field[0]), ComplexD(s.field[1])};
    return p;
}

FieldEvaluator::Record FieldEvaluator::LocalValues(const ShowDoc& doc,
                                                   const ShowSpace::FieldPoint& record) {
    // The material comes from the document's current block, not from the record, so the caller
    // must have made the block containing the point current. The two functions below rely on the
    // same.
    const AcMaterial mat = MaterialOf(doc, doc.GetCurrentBlock());
    return LocalValues(ContextOf(doc), mat, PointOf(record));
}

double FieldEvaluator::ValueOfCode(const ShowDoc& doc, int code,
                                   const ShowSpace::FieldPoint& record,
                                   std::array<double, 2> normal) {
    const AcMaterial mat = MaterialOf(doc, doc.GetCurrentBlock());
    return ValueOfCode(ContextOf(doc), mat, PointOf(record), code, normal);
}

ComplexD FieldEvaluator::ComplexValueOf(const ShowDoc& doc, int q,
                                        const ShowSpace::FieldPoint& record) {
    const AcMaterial mat = MaterialOf(doc, doc.GetCurrentBlock());
    return ComplexValueOf(ContextOf(doc), mat, PointOf(record), q);
}

bool FieldEvaluator::IsValueUnavailable(const ShowDoc& doc, int code,
                                        const ShowSpace::PostBlock* block) {
    // Without a block there are no flags to judge by, so nothing is reported as unavailable.
    if (block == nullptr) return false;
    return IsValueUnavailable(doc.GetProblemKind(), code, block->flags);
}

}  // namespace ShowSpaceEddy

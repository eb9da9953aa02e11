/*
 * Presents a time-harmonic document through the general result-family interface, so that tables
 * and plots can work with family codes alone. A family code is first translated to a quantity,
 * then combined with the problem kind and the shown part into a local value code, which
 * FieldEvaluator computes. Integrals take a separate path: an AC result is computed and then
 * condensed by Answer into the general record. The problem kind and the shown part are read anew
 * at each use, so answers follow changes in the document and the window.
 */
#include "post/eddy/ac_family.h"

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "post/contour_integration.h"
#include "post/eddy/ac_integrals.h"
#include "post/eddy/ac_quantities.h"
#include "post/eddy/field_evaluator.h"
#include "post/eddy/harmonic_results.h"
#include "post/family_layer.h"
#include "post/post_mesh.h"

namespace ShowSpaceEddy {

using ShowSpace::FieldPoint;
using ShowSpace::IntegralResult;
using ShowSpace::IntegrationOutcome;
using ShowSpace::PostBlock;

// Quantities 19 and 20 have no family code, so directional codes lie 2 below their quantities.
// Codes out of range give -1, which the callers test before using the result.
int FamilyCodeQuantity(int familyCode) {
    if (familyCode < 0 || familyCode >= kFamilyLocalCount + kFamilyDirectionalCount) return -1;
    return familyCode < kFamilyLocalCount ? familyCode : familyCode + 2;
}

// The inverse mapping: 18 stays 18, 21 becomes 19 and 28 becomes 26.
int QuantityFamilyCode(int q) {
    if (q < 0 || q > 28 || q == 19 || q == 20) return -1;
    return q < 19 ? q : q - 2;
}

namespace {

// Holds the document by reference and does not own it, so the document must outlive the family.
class AcFamily final : public ShowSpace::IResultFamily {
  public:
    explicit AcFamily(ShowDoc& doc) : m_doc(doc) {}

    // The function is kept and called whenever a part is needed, so whatever it captures must stay
    // valid as long as the family may use it.
    void SetValuePartSource(std::function<int()> source) override {
        m_partSource = std::move(source);
    }
    std::string PartCaption(int code, int part) const override {
        const int q = FamilyCodeQuantity(code);
        return q < 0 || part < 0 || part > 2 ? std::string() : AcPartCaption(m_doc, q, part);
    }
    std::string ShownPartCaption(int code) const override { return PartCaption(code, Part()); }

    ShowSpace::ShowDoc& Document() const override { return m_doc; }
    int LocalCount() const override { return kFamilyLocalCount; }
    int DirectionalFirst() const override { return kFamilyLocalCount; }
    int DirectionalCount() const override { return kFamilyDirectionalCount; }

    bool IsUnavailable(int code, const PostBlock* block) const override {
        const int q = FamilyCodeQuantity(code);
        if (q < 0 || ShapeOf(q, Kind()) == QuantityShape::None) return true;
        // Availability is asked for part 0 whichever part is shown, so switching the part does not
        // make quantities appear or vanish.
        const int local = MakeLocalValueCode(q, 0, Kind());
        if (block != nullptr) return FieldEvaluator::IsValueUnavailable(m_doc, local, block);
        // The document as a whole: offered when some solved block has it.
        for (const PostBlock& b : m_doc.m_Blocks)
            if (b.IsSolved() && !FieldEvaluator::IsValueUnavailable(m_doc, local, &b)) return false;
        return true;
    }
    std::string QuantityName(int code) const override {
        const int q = FamilyCodeQuantity(code);
        return q < 0 ? std::string() : AcQuantityPartName(m_doc, q, Part());
    }
    std::string QuantitySymbol(int code) const override {
        const int q = FamilyCodeQuantity(code);
        return q < 0 ? std::string() : AcQuantitySymbol(m_doc, q);
    }
    std::string QuantityUnit(int code) const override {
        const int q = FamilyCodeQuantity(code);
        return q < 0 ? std::string() : AcQuantityUnit(m_doc, q);
    }

    void LocalValues(const FieldPoint& point, float* out) const override {
        const FieldEvaluator::Record record = FieldEvaluator::LocalValues(m_doc, point);
        for (int c = 0; c < kFamilyLocalCount; ++c) {
            // Local family codes equal their quantities, so c needs no translation. A quantity
            // without a value code for this kind gives 0, which keeps the other entries at their
            // places.
            const int local = MakeLocalValueCode(c, Part(), Kind());
            out[c] = local < 0 ? 0.0f : record[static_cast<std::size_t>(local)];
        }
    }
    double Evaluate(int code, const FieldPoint& point, FloatPoint normal) const override {
        const int q = FamilyCodeQuantity(code);
        if (q < 0) return 0.0;
        return FieldEvaluator::ValueOfCode(m_doc,
                                           MakeLocalValueCode(q, Part(), Kind()),
                                           point, {normal.x, normal.y});
    }
    bool ValuesAt(float x, float y, float* out, FieldPoint* record) const override {
        FieldPoint located;
        PostBlock* block = nullptr;
        // On failure neither out nor the record has been written. The record is optional and may
        // be null.
        if (!ShowSpaceFamily::InterpolateAt(m_doc, x, y, located, &block)) return false;
        LocalValues(located, out);
        if (record != nullptr) *record = located;
        return true;
    }

    std::vector<std::vector<int>> CurveGroups() const override {
        // Both lists hold each family code from 0 to 26 exactly once; codes 19 to 26, the
        // directional ones, sit in pairs beside local quantities. A new code needs a place in
        // both.
        if (Kind() == 8)
            return {{0},
                    {2, 3, 4, 19, 20},
                    {5, 6, 7, 21, 22},
                    {8, 9, 10, 23, 24},
                    {11, 12, 13, 25, 26},
                    {14, 15, 16},
                    {1, 17, 18}};
        return {{0},  {1},  {2, 3, 4, 19, 20},    {5, 6, 7, 21, 22},   {8, 9, 10},
                {11}, {12}, {13, 14, 15, 23, 24}, {16, 17, 18, 25, 26}};
    }
    std::vector<int> ColumnOrder() const override {
        // x, y, l and the normal, then the catalogue's order.
        std::vector<int> order = {2, 0, 1, 3, 4};
        // Without a catalogue only the five coordinate columns remain.
        if (const IntrinsicQuantityList* list = m_doc.GetAcLocalQuantities()) {
            for (const auto& entry : list->Entries()) {
                // Catalogue code 29 is shown as quantity 0. Other entries without a family code
                // are left out; quantity 21, for example, becomes code 19 and column 24.
                const int q = entry->GetCode() == 29 ? 0 : entry->GetCode();
                const int code = QuantityFamilyCode(q);
                if (code >= 0) order.push_back(5 + code);
            }
        }
        return order;
    }
    std::vector<int> ExportCodes() const override {
        std::vector<int> codes;
        // Directional codes are not exported, since they need a normal that a bare mesh point does
        // not have.
        for (int c = 0; c < kFamilyLocalCount; ++c)
            if (!IsUnavailable(c, nullptr)) codes.push_back(c);
        return codes;
    }

    int CornerValues(const FieldPoint& point, float* out) const override {
        // The potential and the field, real and imaginary parts.
        out[0] = point.U;
        // The caller's array must have room for six floats; the third component of T is not among
        // them.
        out[1] = point.dUdt;
        out[2] = point.V[0];
        out[3] = point.V[1];
        out[4] = point.T[0];
        out[5] = point.T[1];
        return 6;
    }
    int LabelConstants(const ShowSpace::BlockLabelData& data, float* out) const override {
        out[0] = data.material[0];
        out[1] = data.material[1];
        // Kind 8 takes the second conductivity entry, the other kinds the first. The array needs
        // room for three floats.
        out[2] = data.conductivity[Kind() == 8 ? 1 : 0];
        return 3;
    }

    IntegrationOutcome IntegrateAlong(std::uint32_t descriptor, const ShowSpace::CContour& contour,
                                      IntegralResult& result) const override {
        IntegralResultAC ac;
        const IntegrationOutcome outcome =
            IntegrateAlongContourAC(m_doc, ShowSpace::DescriptorCode(descriptor), contour, ac);
        // Runs whatever the outcome, so the previous content of result is replaced even when the
        // integration did not succeed; callers must look at the outcome.
        Answer(ShowSpace::DescriptorCode(descriptor), ac, result);
        return outcome;
    }
    IntegrationOutcome IntegrateOver(std::uint32_t descriptor, const ShowSpace::CContour& contour,
                                     IntegralResult& result) const override {
        IntegralResultAC ac;
        const IntegrationOutcome outcome =
            IntegrateOverContourRegionAC(m_doc, ShowSpace::DescriptorCode(descriptor), contour, ac);
        // The same condensing as for line integrals, so both kinds of integral fill the record in
        // one layout.
        Answer(ShowSpace::DescriptorCode(descriptor), ac, result);
        return outcome;
    }

  private:
    int Kind() const { return m_doc.GetProblemKind(); }
    // The part the owning window shows; without a window, RMS.
    int Part() const {
        if (!m_partSource) return 1;
        const int part = m_partSource();
        // A number outside 0 to 2 falls back to part 1 as well, so the rest of the class can rely
        // on the range.
        return part >= 0 && part <= 2 ? part : 1;
    }

    // The general record of an AC result.
    void Answer(int code, const IntegralResultAC& ac, IntegralResult& r) const {
        // Clearing first matters because only entries 0 to 6 are set below, and some cases set no
        // second value.
        r.Clear();
        // Stays 0 when there is no catalogue or the code is not in it; the vector case is then not
        // taken and the code alone decides.
        const std::uint32_t descriptor = [&] {
            if (const IntrinsicQuantityList* list = m_doc.GetAcIntegralQuantities())
                if (const PhysicalQuantity* e = list->FindByCode(code)) return e->GetDescriptor();
            return 0u;
        }();
        // The order of the tests counts: codes from 100 on carry a single value and must not reach
        // the vector or quadratic readings of the same array.
        if (code >= 100) {
            r[0] = ac.v[0];
        } else if (descriptor & 0x8) {
            // A vector: its real components, or the means of a quadratic one.
            const bool quadratic = (descriptor & 0x20) != 0 || code == 15 || code == 23;
            if (quadratic) {
                // For each component only the mean is passed on; the oscillating terms are
                // dropped.
                const ProductVector v = ac.QuadraticVector();
                r[0] = v[0].mean;
                r[1] = v[1].mean;
            } else {
                // The imaginary components have no place in the general record and are left
                // behind.
                const CVector v = ac.ComplexVector();
                r[0] = v[0].real();
                r[1] = v[1].real();
            }
        } else if (IsQuadraticCode(code)) {
            const Product p = ac.Quadratic();
            // The mean comes first, then the amplitude of the oscillating part: cos2 = 3 and sin2
            // = 4 give 5.
            r[0] = p.mean;
            r[1] = std::hypot(p.cos2, p.sin2);
        } else {
            r[0] = ac.v[2];
            r[1] = ac.v[3];
        }
        // These five entries are copied for every code, whichever case filled the first two.
        r[2] = ac.v[17];
        r[3] = ac.v[18];
        r[4] = ac.v[19];
        r[5] = ac.v[20];
        r[6] = ac.v[21];
    }
    // Asked only for codes below 100 that are not vectors; the quadratic vector codes 15 and 23
    // are therefore tested in Answer and not listed here.
    static bool IsQuadraticCode(int code) {
        switch (code) {
            case 7:
            case 9:
            case 10:
            case 11:
            case 12:
            case 13:
            case 16:
            case 21:
            case 22:
            case 24:
            case 28:
            case 29:
            case 30:
                return true;
            default:
                return false;
        }
    }

    ShowDoc& m_doc;
    std::function<int()> m_partSource;
};

}  // namespace

std::unique_ptr<ShowSpace::IResultFamily> MakeAcFamily(ShowDoc& doc) {
    return std::make_unique<AcFamily>(doc);
}

void RegisterAcResultFamily() {
    // A static local is initialised once, even with several threads, so repeated calls do not
    // register the maker again.
    static const bool registered = [] {
        ShowSpace::RegisterResultFamily(
            [](ShowSpace::ShowDoc& doc) -> std::unique_ptr<ShowSpace::IResultFamily> {
                // The maker may be handed a document of another type; a null answer says that this
                // family does not apply to it.
                if (auto* ac = dynamic_cast<ShowDoc*>(&doc)) return MakeAcFamily(*ac);
                return nullptr;
            });
        return true;
    }();
    (void)registered;
}

}  // namespace ShowSpaceEddy

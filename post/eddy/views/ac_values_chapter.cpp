/*
 * Fills two chapters of the values window, one with the field quantities at a point and one with
 * the integrals of a contour. SetPoint interpolates the field, derives a context, a material and a
 * point record from it, and adds rows according to the shape of each quantity in the document's
 * list. ShowIntegralsOf lets a tester pick the integrals that suit the contour, computes each one
 * and lays out its rows by descriptor bits and code. In both chapters Add leaves the row's texts
 * in m_pending, where FormatItem picks them up for the new item, so the texts must be set before
 * AddItem is called.
 */
#include "post/eddy/views/ac_values_chapter.h"

#include <cmath>

#include "base/text_utils.h"
#include "post/contour.h"
#include "post/eddy/ac_integrals.h"
#include "post/eddy/ac_quantities.h"
#include "post/eddy/field_evaluator.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/local_value_codes.h"
#include "post/family_layer.h"
#include "post/post_mesh.h"
#include "post/quantities.h"
#include "post/views/values_wnd.h"

namespace ShowSpaceEddy {

using ShowSpace::CValuesItem;
namespace Img = ShowSpace::ValuesImage;
namespace Key = ShowSpace::ValuesKey;

namespace {

// 180 divided by pi, for the angles that std::arg returns in radians.
constexpr double kAcDegreesPerRadian = 57.29577951308232;

// The captions of the rows below a quantity (plain English, as the
// framework's own texts are).
const char* AcRowCaption(int row, bool product) {
    // The flag changes two captions: for a product of phasors the second row is a time mean
    // instead of an RMS value, and the third a peak instead of an amplitude.
    switch (row) {
        case kRowInstant:
            return "Instantaneous value";
        case kRowRms:
            return product ? "Time mean" : "RMS value";
        case kRowPeak:
            return product ? "Peak value" : "Amplitude";
        case kRowAngle:
            return "Phase angle";
        case kRowReal:
            return "Real part";
        case kRowImaginary:
            return "Imaginary part";
        default:
            return "";
    }
}

}  // namespace

// Gives null when the window's document is of another type, which SetPoint tests before using it.
ShowDoc* CLocalValuesChapterHE::AcDoc() const { return dynamic_cast<ShowDoc*>(GetDoc()); }

void CLocalValuesChapterHE::Init() { AddItem(0, Key::kLocalRoot, Img::kPoint); }

// Takes the texts and empties m_pending, so a row added later without Add does not inherit the
// name or unit of this one.
void CLocalValuesChapterHE::FormatItem(CValuesItem& item) {
    item.m_strName = m_pending.name;
    item.m_strQualifier = m_pending.symbol;
    item.m_strUnit = m_pending.unit;
    m_pending = {};
}

CValuesItem* CLocalValuesChapterHE::Add(int level, int key, int image, const std::string& name,
                                        const std::string& symbol, const std::string& unit,
                                        double value) {
    m_pending = {name, symbol, unit};
    CValuesItem* item = AddItem(level, key, image);
    m_pending = {};
    // A value that is not finite leaves the row without a number. The coordinates heading uses
    // this by passing NAN.
    if (std::isfinite(value)) item->SetValue(value);
    return item;
}

// Returns true once the point lies in the mesh, even if the document has no quantity list and just
// the coordinates are shown. Old rows are cleared first, so a failed call leaves no values of the
// previous point behind.
bool CLocalValuesChapterHE::SetPoint(double x, double y) {
    Clear();
    ShowDoc* doc = AcDoc();
    if (doc == nullptr) return false;
    ShowSpace::FieldPoint record;
    ShowSpace::PostBlock* block = nullptr;
    if (!ShowSpaceFamily::InterpolateAt(*doc, static_cast<float>(x), static_cast<float>(y), record,
                                        &block) ||
        block == nullptr) {
        AddItem(1, Key::kOutside, Img::kValue);
        return false;
    }
    const int kind = doc->GetProblemKind();
    const AcContext ctx = FieldEvaluator::ContextOf(*doc);
    const AcMaterial mat = FieldEvaluator::MaterialOf(*doc, block);
    const AcPoint p = FieldEvaluator::PointOf(record);
    // Part 0 is the instantaneous value, 1 the RMS value or time mean and 2 the amplitude or peak,
    // the same parts that make up a colour code in the picture dialog.
    const auto value = [&](int q, int part) {
        return FieldEvaluator::ValueOfCode(ctx, mat, p, MakeLocalValueCode(q, part, kind));
    };
    // The phasor of a scalar, or of a component in the document's component
    // system.
    const auto phasor = [&](int q) {
        // A negative index means q is no vector component and its phasor can be taken directly.
        // Otherwise the index is the place within the pair: for a vector at 2 with components 3
        // and 4, q = 4 gives d = 1, so q - d is 3 and q - d + 1 is 4.
        const int d = VectorComponentIndex(q, kind);
        if (d < 0) return FieldEvaluator::ComplexValueOf(ctx, mat, p, q);
        CVector v = {FieldEvaluator::ComplexValueOf(ctx, mat, p, q - d),
                     FieldEvaluator::ComplexValueOf(ctx, mat, p, q - d + 1)};
        // The rotation mixes both components, so the pair is fetched and turned together even
        // though one of them is returned.
        if (ctx.polarComponents) v = RotateComplexVector(v, {p.x, p.y}, +1);
        return v[static_cast<std::size_t>(d)];
    };
    const auto phasorRows = [&](int level, int q, const std::string& unit) {
        // The angle, real part and imaginary part come from this one phasor, while the first three
        // rows go through value(), which works on the code with its part.
        const ComplexD z = phasor(q);
        Add(level, AcValueKey(q, kRowInstant), Img::kValue, AcRowCaption(kRowInstant, false), "",
            unit, value(q, 0));
        Add(level, AcValueKey(q, kRowRms), Img::kValue, AcRowCaption(kRowRms, false), "", unit,
            value(q, 1));
        Add(level, AcValueKey(q, kRowPeak), Img::kValue, AcRowCaption(kRowPeak, false), "", unit,
            value(q, 2));
        // A zero phasor has no direction, so 0 is shown explicitly. std::arg could give 180
        // degrees for a negative zero real part. Other angles lie between -180 and 180 degrees.
        Add(level, AcValueKey(q, kRowAngle), Img::kAngle, AcRowCaption(kRowAngle, false), "",
            "\xC2\xB0", z == ComplexD(0.0, 0.0) ? 0.0 : std::arg(z) * kAcDegreesPerRadian);
        Add(level, AcValueKey(q, kRowReal), Img::kValue, AcRowCaption(kRowReal, false), "", unit,
            z.real());
        Add(level, AcValueKey(q, kRowImaginary), Img::kValue, AcRowCaption(kRowImaginary, false),
            "", unit, z.imag());
    };
    // A product has no phasor of its own, so there are no angle, real or imaginary rows. Its time
    // mean is missing here because the row above already shows it.
    const auto productRows = [&](int level, int q, const std::string& unit) {
        Add(level, AcValueKey(q, kRowInstant), Img::kValue, AcRowCaption(kRowInstant, true), "",
            unit, value(q, 0));
        Add(level, AcValueKey(q, kRowPeak), Img::kValue, AcRowCaption(kRowPeak, true), "", unit,
            value(q, 2));
    };

    // The point.
    Add(1, Key::kCoordinatesGroup, Img::kGroupClosed, "", "", "", NAN);
    const std::string lengthUnit = GetStringListItem(doc->GetLengthUnit());
    // The axis names follow the geometry of the problem, and the coordinates shown are the ones
    // passed in, not the float values used for the interpolation.
    Add(2, Key::kX, Img::kFirstComponent,
        SubstituteAxisNames("@x", doc->IsAxisymmetric() ? 1 : 0, false, 0), "", lengthUnit, x);
    Add(2, Key::kY, Img::kSecondComponent,
        SubstituteAxisNames("@y", doc->IsAxisymmetric() ? 1 : 0, false, 0), "", lengthUnit, y);

    // The coordinates are already in place, and the point was found, so a missing list still
    // counts as success.
    const IntrinsicQuantityList* list = doc->GetAcLocalQuantities();
    if (list == nullptr) return true;
    for (const auto& entry : list->Entries()) {
        // Code 29 in the list is shown as quantity 0, and from here on q is used for the shape,
        // the keys and the texts.
        const int q = entry->GetCode() == 29 ? 0 : entry->GetCode();
        const QuantityShape shape = ShapeOf(q, kind);
        // Components get no rows of their own at this level, because their vector adds them below
        // itself. Showing them here too would repeat them with the same keys.
        if (shape == QuantityShape::None || shape == QuantityShape::Directional ||
            shape == QuantityShape::Component || shape == QuantityShape::ProductComponent)
            continue;
        // Availability is asked for the block that contains the point, so the rows can differ from
        // one block to the next.
        if (FieldEvaluator::IsValueUnavailable(*doc, MakeLocalValueCode(q, 0, kind), block))
            continue;
        const std::string name = AcQuantityName(*doc, q);
        const std::string symbol = AcQuantitySymbol(*doc, q);
        const std::string unit = AcQuantityUnit(*doc, q);
        switch (shape) {
            case QuantityShape::Phasor:
                // The heading carries the RMS value, so a collapsed row still shows a number;
                // phasorRows lists it again among the details.
                Add(1, AcValueKey(q, kRowQuantity), Img::kValue, name, symbol, unit, value(q, 1));
                phasorRows(2, q, unit);
                break;
            case QuantityShape::Vector:
                Add(1, AcValueKey(q, kRowQuantity), Img::kVectorClosed, name, symbol, unit,
                    value(q, 1));
                // The vector itself gets an instantaneous value and an amplitude but no angle,
                // real or imaginary row. Those exist for its components, one level further down.
                Add(2, AcValueKey(q, kRowInstant), Img::kValue, AcRowCaption(kRowInstant, false),
                    "", unit, value(q, 0));
                Add(2, AcValueKey(q, kRowPeak), Img::kValue, AcRowCaption(kRowPeak, false), "",
                    unit, value(q, 2));
                // The components follow their vector directly in the numbering: q = 5 gives 6 and
                // 7. They share the vector's unit, and each heading shows its own RMS value with
                // the phasor rows at level 3.
                for (int d = 0; d < 2; ++d) {
                    const int c = q + 1 + d;
                    Add(2, AcValueKey(c, kRowQuantity),
                        d == 0 ? Img::kFirstComponent : Img::kSecondComponent,
                        AcQuantityName(*doc, c), AcQuantitySymbol(*doc, c), unit, value(c, 1));
                    phasorRows(3, c, unit);
                }
                break;
            case QuantityShape::Product:
                Add(1, AcValueKey(q, kRowQuantity), Img::kValue, name, symbol, unit, value(q, 1));
                productRows(2, q, unit);
                break;
            case QuantityShape::ProductVector:
                Add(1, AcValueKey(q, kRowQuantity), Img::kVectorClosed, name, symbol, unit,
                    value(q, 1));
                Add(2, AcValueKey(q, kRowInstant), Img::kValue, AcRowCaption(kRowInstant, true), "",
                    unit, value(q, 0));
                Add(2, AcValueKey(q, kRowPeak), Img::kValue, AcRowCaption(kRowPeak, true), "", unit,
                    value(q, 2));
                // Same layout as for a phasor vector, but the headings hold time means and each
                // component has the two product rows instead of six.
                for (int d = 0; d < 2; ++d) {
                    const int c = q + 1 + d;
                    Add(2, AcValueKey(c, kRowQuantity),
                        d == 0 ? Img::kFirstComponent : Img::kSecondComponent,
                        AcQuantityName(*doc, c), AcQuantitySymbol(*doc, c), unit, value(c, 1));
                    productRows(3, c, unit);
                }
                break;
            case QuantityShape::Material:
                // A material quantity is read with part 0 and gets a single row without details.
                Add(1, AcValueKey(q, kRowQuantity), Img::kValue, name, symbol, unit, value(q, 0));
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace ShowSpaceEddy

// ---------------------------------------------------------------------------
// The integral chapter.

namespace ShowSpaceEddy {

void CIntegralValuesChapterHE::Init() {
    AddItem(0, ShowSpace::ValuesKey::kIntegralRoot, ShowSpace::ValuesImage::kIntegralRoot);
}

void CIntegralValuesChapterHE::FormatItem(ShowSpace::CValuesItem& item) {
    item.m_strName = m_pending.name;
    item.m_strQualifier = m_pending.symbol;
    item.m_strUnit = m_pending.unit;
    m_pending = {};
}

ShowSpace::CValuesItem* CIntegralValuesChapterHE::Add(int level, int key, int image,
                                                      const std::string& name,
                                                      const std::string& symbol,
                                                      const std::string& unit, double value) {
    // Works as in the point chapter: the texts wait in m_pending while AddItem runs, and the
    // second reset keeps them from reaching a later row if they were not taken.
    m_pending = {name, symbol, unit};
    ShowSpace::CValuesItem* item = AddItem(level, key, image);
    m_pending = {};
    if (std::isfinite(value)) item->SetValue(value);
    return item;
}

// Rebuilds the chapter from nothing on each call. A contour without branches gives one row saying
// so, while a document of another type or without an integral list leaves the chapter empty.
void CIntegralValuesChapterHE::ShowIntegralsOf(const ShowSpace::CContour& contour) {
    Clear();
    auto* doc = dynamic_cast<ShowDoc*>(GetDoc());
    if (doc == nullptr) return;
    if (contour.BranchCount() == 0) {
        AddItem(1, ShowSpace::ValuesKey::kNoContour, ShowSpace::ValuesImage::kValue);
        return;
    }
    const IntrinsicQuantityList* list = doc->GetAcIntegralQuantities();
    if (list == nullptr) return;
    // Which integrals the contour offers: a closed branch with a positive
    // area (or several branches) encloses a region.
    ShowSpace::ContourShape shape;
    shape.branchCount = contour.BranchCount();
    bool closed = false;
    // One closed branch is enough to set the flag. A single closed branch must also have a
    // positive total area, but with two or more branches the area is not looked at.
    contour.ForEachBranch([&](const ShowSpace::CBranch* b) { closed = closed || b->IsClosed(); });
    shape.enclosesRegion = closed && (contour.BranchCount() > 1 || contour.TotalArea() > 0.0);
    // The tester gets the address of shape, so shape must be complete here and stay alive until
    // the loop below has ended.
    const ShowSpace::QuantityTesterContour tester(list->Summary(), &shape);
    namespace Img = ShowSpace::ValuesImage;
    for (const PhysicalQuantity* entry : list->Accepted(&tester)) {
        const int code = entry->GetCode();
        const std::uint32_t d = entry->GetDescriptor();
        // A fresh result for each integral, so nothing of the previous one can show up in the next
        // rows.
        IntegralResultAC r;
        // Bit 0x800 of the descriptor selects integration over the enclosed region; without it the
        // integral runs along the contour.
        const ShowSpace::IntegrationOutcome outcome =
            (d & 0x800) ? IntegrateOverContourRegionAC(*doc, code, contour, r)
                        : IntegrateAlongContourAC(*doc, code, contour, r);
        // An integral that could not be computed gets no row at all, and the loop goes on with the
        // next one.
        if (!outcome.Ok()) continue;
        const std::string name = entry->GetName(), symbol = entry->GetSymbol();
        const std::string unit = entry->GetUnit();
        // Codes from 100 up yield one plain number in v[0], so this test comes before the
        // descriptor bits are used to choose a layout.
        if (code >= 100) {
            Add(1, AcIntegralKey(code, kIntegralValue), Img::kValue, name, symbol, unit, r.v[0]);
            continue;
        }
        // The two flags choose between four layouts: product vector, phasor vector, scalar product
        // and scalar phasor. The product vector must be tested first, since the plain vector
        // branch would accept it as well and read the result as phasors.
        const bool vector = (d & 0x8) != 0;
        const bool quadratic = (d & 0x20) != 0 || code == 15 || code == 23;
        if (vector && quadratic) {
            const ProductVector v = r.QuadraticVector();
            // The heading is the length of the vector of time means: means of 3 and 4 give 5. The
            // component rows keep their signs, the heading does not.
            Add(1, AcIntegralKey(code, kIntegralValue), Img::kVectorClosed, name, symbol, unit,
                std::hypot(v[0].mean, v[1].mean));
            Add(2, AcIntegralKey(code, kIntegralX), Img::kFirstComponent, "x", "", unit, v[0].mean);
            Add(2, AcIntegralKey(code, kIntegralY), Img::kSecondComponent, "y", "", unit,
                v[1].mean);
        } else if (vector) {
            const CVector v = r.ComplexVector();
            Add(1, AcIntegralKey(code, kIntegralValue), Img::kVectorClosed, name, symbol, unit,
                ComplexVectorNorm(v));
            // The component rows show the magnitude of each phasor, so they carry no sign or
            // phase.
            Add(2, AcIntegralKey(code, kIntegralX), Img::kFirstComponent, "x", "", unit,
                std::abs(v[0]));
            Add(2, AcIntegralKey(code, kIntegralY), Img::kSecondComponent, "y", "", unit,
                std::abs(v[1]));
        } else if ((d & 0x20) != 0 || code == 7 || code == 9 || code == 10 || code == 16 ||
                   code == 22 || code == 24) {
            const Product p = r.Quadratic();
            // The oscillating part has a cosine and a sine coefficient, and its amplitude is their
            // root sum of squares: 0.3 and 0.4 give 0.5. It swings around the mean shown in the
            // heading.
            const double oscillation = std::hypot(p.cos2, p.sin2);
            Add(1, AcIntegralKey(code, kIntegralValue), Img::kValue, name, symbol, unit, p.mean);
            Add(2, AcIntegralKey(code, kIntegralOscillation), Img::kValue,
                "Amplitude of the double-frequency part", "", unit, oscillation);
            Add(2, AcIntegralKey(code, kIntegralPeak), Img::kValue, "Peak value", "", unit,
                p.Peak());
        } else {
            const ComplexD z = r.ComplexValue();
            // The heading is the magnitude of the phasor: 3 + 4i shows 5, with 3 and 4 in the rows
            // below and an angle of about 53.13 degrees.
            Add(1, AcIntegralKey(code, kIntegralValue), Img::kValue, name, symbol, unit,
                std::abs(z));
            Add(2, AcIntegralKey(code, kIntegralReal), Img::kValue, "Real part", "", unit,
                z.real());
            Add(2, AcIntegralKey(code, kIntegralImaginary), Img::kValue, "Imaginary part", "", unit,
                z.imag());
            Add(2, AcIntegralKey(code, kIntegralAngle), Img::kAngle, "Phase angle", "", "\xC2\xB0",
                z == ComplexD(0.0, 0.0) ? 0.0 : std::arg(z) * 57.29577951308232);
        }
    }
}

}  // namespace ShowSpaceEddy

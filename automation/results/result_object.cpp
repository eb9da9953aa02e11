/*
 * Answers an automation client's calls on a results document: local values, integrals, time
 * layers, circuit results and result windows. The members of the results object mostly clear the
 * out pointer, enter Guarded, get the open document from Served and then choose by problem kind
 * between the general, AC and stress families. A field point is attached, placed and evaluated in
 * that order and keeps a copy of its values, so reading needs no document while moving evaluates
 * again. Integrals turn an id into a code, find a contour host and wrap the finished record in a
 * Quantity. Window members go through one shared table of hooks.
 */
#include "automation/results/result_object.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <numbers>

#include "automation/labels/label_values.h"
#include "automation/results/circuit_result_object.h"
#include "automation/results/contour_object.h"
#include "automation/results/field_quantities.h"
#include "automation/results/quantity_object.h"
#include "automation/results/result_values.h"
#include "automation/results/window_quantity_ids.h"
#include "automation/value_objects.h"
#include "platform/com/hresult.h"
#include "platform/com/safearray.h"
#include "post/contour.h"
#include "post/contour_integration.h"
#include "post/eddy/ac_integrals.h"
#include "post/eddy/ac_quantities.h"
#include "post/eddy/field_evaluator.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/local_value_codes.h"
#include "post/family_layer.h"
#include "post/integral_tables.h"
#include "post/local_values.h"
#include "post/post_mesh.h"
#include "post/result_family.h"
#include "post/results_reader.h"
#include "post/show_doc.h"
#include "post/stress/stress_family.h"
#include "post/stress/stress_results.h"
#include "problem/problem_doc.h"

namespace Automation {

namespace {

const IID& ResultIid() { return Corvane::IResult::kIid; }

// Where a family's point record keeps what FieldPoint reads: the general
// family's 19 values (post/local_values.h) and the stress family's 21
// (post/stress/stress_results.h). -1: the family has no such value (0).
struct GeneralPointRecord {
    static constexpr int kSize = 19;
    // PointOf reads this index and the next one, so the gradient occupies values 2 and 3, and the
    // vector that starts at kKGrad values 5 and 6.
    static constexpr int kGrad = 2;
    static constexpr int kKGrad = 5;
    static constexpr int kEnergy = 8;
    static constexpr bool kStress = false;
};
// Passing this type as the Record argument selects the stress branches of Evaluate at compile
// time. The energy index of -1 is never used to read the record, because get_Energy tests it first
// and answers 0.
struct StressPointRecord {
    static constexpr int kSize = 21;
    static constexpr int kGrad = 15;  // the normal strains
    static constexpr int kKGrad = 9;  // the normal stresses
    static constexpr int kEnergy = -1;
    static constexpr bool kStress = true;
};

// Kind 4 has the stress point class, kinds 6 and 8 the AC ones. Any other number counts as
// general, so a new kind with its own family must be added here as well.
bool IsGeneralFamily(int problemKind) {
    return problemKind != 4 && problemKind != 6 && problemKind != 8;
}

// ---------------------------------------------------------------------------
// Field points of the general family.

template <class Derived, class Itf, class Record = GeneralPointRecord>
class CoResultFieldPointBase : public DispatchImpl<Derived, Itf>,
                               public SupportErrorInfoImpl<Itf, Corvane::FieldPoint> {
  public:
    // The reference counting members stay pure here and in the derived classes, so those classes
    // cannot be created directly; NewResultFieldPoint makes them through ComObject.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;

    // The point holds on to the results object, not to the document. The document can close in the
    // meantime, which is why Evaluate asks the owner for it each time.
    void Attach(CShowDocThunk* owner) { m_owner = ComPtr<CShowDocThunk>(owner); }

    // Evaluates at (x, y) of the current position: S_OK inside the solved
    // region, S_FALSE outside (every value 0, no material).
    HRESULT Evaluate() {
        // With no owner or no open document the call fails before anything is cleared, so the
        // values of the last successful evaluation remain readable.
        ShowSpace::ShowDoc* doc = m_owner ? m_owner->ResultDocument() : nullptr;
        if (doc == nullptr) return ReportErrorId(Itf::kIid, kIdsDocumentClosed);
        const float x = static_cast<float>(m_x);
        const float y = static_cast<float>(m_y);
        std::unique_ptr<ShowSpace::IResultFamily> family;
        if constexpr (Record::kStress) {
            // The test on the document's class also supports the unchecked static_cast in the
            // material branch further down.
            auto* stress = dynamic_cast<ShowSpaceStress::ShowDoc*>(doc);
            if (stress == nullptr) return ReportErrorId(Itf::kIid, kIdsDocumentClosed);
            family = ShowSpaceStress::MakeStressFamily(*stress);
        } else {
            family = ShowSpace::MakeScalarFamily(*doc);
        }
        // The buffer is sized for the largest family because ValuesAt fills it by code; only the
        // first kSize entries are kept afterwards.
        float values[ShowSpace::kMaxFamilyCodes] = {};
        const bool inside = family->ValuesAt(x, y, values);
        // Record and material are cleared before the outside test. A point moved out of the region
        // would otherwise go on showing the values of its former place.
        for (float& v : m_record) v = 0.0f;
        m_k[0] = m_k[1] = 0.0f;
        // FLT_MAX in the first value marks a point without a result, and it is treated just like a
        // point outside the region.
        if (!inside || values[0] == FLT_MAX) return S_FALSE;
        for (int i = 0; i < Record::kSize; ++i) m_record[i] = values[i];
        if constexpr (!Record::kStress) {
            // The material is that of the document's current block, so this must stay directly
            // behind the lookup of the same point, with nothing between them that could change the
            // block.
            const ShowSpace::BlockMaterial material =
                ShowSpace::BlockMaterial::Of(doc->GetCurrentBlock());
            // The potential and the gradient (values 2 and 3, as in kGrad) go in with the
            // material, so the coefficients are those for the field at this point.
            ShowSpace::MaterialAt(ShowSpace::ContextOf(*doc), material, values[0],
                                  FloatPoint{values[2], values[3]}, m_k);
        } else {
            // The block's two Young moduli (Pa), as its label gives them.
            auto* stress = static_cast<ShowSpaceStress::ShowDoc*>(doc);
            const ShowSpace::PostBlock* block = doc->GetCurrentBlock();
            const ShowSpaceStress::StressLabel* label =
                block != nullptr ? stress->LabelOf(*block) : nullptr;
            // Without a block or a label both moduli keep the zeros set above, and the evaluation
            // still succeeds.
            if (label != nullptr) {
                m_k[0] = label->body.elasticity.ex;
                m_k[1] = label->body.elasticity.ey;
            }
        }
        return S_OK;
    }
    // Only the position is stored. Until Evaluate has run, the record still belongs to the
    // previous place.
    void Place(double x, double y) {
        m_x = x;
        m_y = y;
    }

    // Point.
    HRESULT get_X(double* value) override { return Out(value, m_x); }
    HRESULT get_Y(double* value) override { return Out(value, m_y); }
    HRESULT get_R(double* value) override { return Out(value, std::hypot(m_x, m_y)); }
    // The angle is in radians. The origin is handled apart because atan2 with a negative zero for
    // x would give pi instead of 0.
    HRESULT get_Angle(double* value) override {
        return Out(value, (m_x == 0.0 && m_y == 0.0) ? 0.0 : std::atan2(m_y, m_x));
    }
    // Setting a coordinate evaluates at once. S_FALSE means that the new place lies outside the
    // solved region; the point has moved all the same.
    HRESULT put_X(double value) override { return MoveTo(value, m_y); }
    HRESULT put_Y(double value) override { return MoveTo(m_x, value); }
    // The direction is kept and the distance replaced: (3, 4) with a radius of 10 becomes (6, 8).
    // At the origin the direction counts as 0, so a radius of 2 gives (2, 0). The angle is held in
    // degrees because CosDeg and SinDeg take degrees.
    HRESULT put_R(double value) override {
        const double a =
            (m_x == 0.0 && m_y == 0.0) ? 0.0 : std::atan2(m_y, m_x) * 180.0 / std::numbers::pi;
        return MoveTo(value * CosDeg(a), value * SinDeg(a));
    }
    // The distance is kept and the value is taken in radians: (3, 4) has r = 5, and an angle of
    // pi/2 is 90 degrees, which gives (0, 5). A point at the origin stays there.
    HRESULT put_Angle(double value) override {
        const double r = std::hypot(m_x, m_y);
        const double degrees = value * 180.0 / std::numbers::pi;
        return MoveTo(r * CosDeg(degrees), r * SinDeg(degrees));
    }

    // FieldPoint.
    HRESULT get_Potential(double* value) override { return Out(value, Value(0)); }
    HRESULT get_Grad(Corvane::Point** value) override { return PointOf(Record::kGrad, value); }
    HRESULT get_KGrad(Corvane::Point** value) override { return PointOf(Record::kKGrad, value); }
    // If the matrix object cannot be made, the answer is S_FALSE with a null pointer, so a client
    // has to test the pointer and not only for failure. The other getters that return objects do
    // the same.
    HRESULT get_K(Corvane::DMatrix** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return SUCCEEDED(NewDMatrixObject(m_k[0], m_k[1], value)) ? S_OK : S_FALSE;
    }
    HRESULT get_Energy(double* value) override {
        return Out(value, Record::kEnergy >= 0 ? Value(Record::kEnergy) : 0.0);
    }
    // Only the record is zeroed. Position and material stay, and the next move fills the record
    // again.
    HRESULT Clear() override {
        for (float& v : m_record) v = 0.0f;
        return S_OK;
    }
    // Emptiness is judged from the stored values alone: all 0 or all FLT_MAX. A point outside the
    // region, a cleared one and one whose values are all exactly 0 answer alike.
    HRESULT get_IsEmpty(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        bool allZero = true;
        bool allMax = true;
        for (float v : m_record) {
            allZero = allZero && v == 0.0f;
            allMax = allMax && v == FLT_MAX;
        }
        *value = (allZero || allMax) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

  protected:
    // The index is not checked, so it must lie from 0 to Record::kSize - 1. The result is a double
    // because Out needs the pointer and the value to have the same type.
    double Value(int i) const { return static_cast<double>(m_record[i]); }
    template <class T>
    static HRESULT Out(T* out, T value) {
        if (out == nullptr) return E_POINTER;
        *out = value;
        return S_OK;
    }
    // The two components must be neighbours in the record: first is x and first + 1 is y.
    HRESULT PointOf(int first, Corvane::Point** value) const {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return SUCCEEDED(NewPointObject(Value(first), Value(first + 1), value)) ? S_OK : S_FALSE;
    }

  private:
    // The position is read back in single precision, as the evaluation
    // takes it.
    HRESULT MoveTo(double x, double y) {
        // The narrowing shows to the client: an X set to 0.1 reads back as about 0.1000000015. It
        // keeps the reported position equal to the one the values were computed for.
        return Guarded(Itf::kIid, [&]() -> HRESULT {
            Place(static_cast<float>(x), static_cast<float>(y));
            return Evaluate();
        });
    }

    ComPtr<CShowDocThunk> m_owner;
    double m_x = 0.0;
    double m_y = 0.0;
    float m_record[Record::kSize] = {};
    float m_k[2] = {0.0f, 0.0f};
};

class CoResultFieldPoint : public CoResultFieldPointBase<CoResultFieldPoint, Corvane::FieldPoint> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::FieldPoint, Corvane::Point, ISupportErrorInfo>(this, iid);
    }
};

// The interface list names the base interfaces too, so a client can ask the same object for its
// FieldPoint or its Point side.
class CoResultFieldPointES
    : public CoResultFieldPointBase<CoResultFieldPointES, Corvane::FieldPointES> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::FieldPointES, Corvane::FieldPoint, Corvane::Point,
                              ISupportErrorInfo>(this, iid);
    }
    // These members only rename the general ones: U is value 0, E values 2 and 3, D values 5 and
    // 6, and the permittivity is the material pair.
    HRESULT get_U(double* value) override { return get_Potential(value); }
    HRESULT get_E(Corvane::Point** value) override { return get_Grad(value); }
    HRESULT get_D(Corvane::Point** value) override { return get_KGrad(value); }
    HRESULT get_Permittivity(Corvane::DMatrix** value) override { return get_K(value); }
    HRESULT get_GradE(Corvane::HMatrix** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        // Values 9 to 11 pass in record order. As in get_K, a failed creation leaves a null
        // pointer and S_FALSE.
        return SUCCEEDED(CoHMatrix::Create(Value(9), Value(10), Value(11), value)) ? S_OK : S_FALSE;
    }
};

class CoResultFieldPointTE
    : public CoResultFieldPointBase<CoResultFieldPointTE, Corvane::FieldPointTE> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::FieldPointTE, Corvane::FieldPoint, Corvane::Point,
                              ISupportErrorInfo>(this, iid);
    }
    // The indices used by this class run from 14 to 18, the last entry of the 19-value record, so
    // a shorter record would put these reads out of bounds.
    HRESULT get_Jtotal(double* value) override { return Out(value, Value(14)); }
    HRESULT get_Jeddies(double* value) override { return Out(value, Value(16)); }
    HRESULT get_Jsource(double* value) override { return Out(value, Value(15)); }
    HRESULT get_Conductivity(double* value) override { return Out(value, Value(18)); }
    HRESULT get_Losses(double* value) override { return Out(value, Value(17)); }
};

// The StressPointRecord argument gives this class the 21-value record, and its members read up to
// index 20. With the default record that read would be out of bounds.
class CoResultFieldPointSA
    : public CoResultFieldPointBase<CoResultFieldPointSA, Corvane::FieldPointSA,
                                    StressPointRecord> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::FieldPointSA, Corvane::FieldPoint, Corvane::Point,
                              ISupportErrorInfo>(this, iid);
    }
    HRESULT get_Displacement(Corvane::Point** value) override { return PointOf(12, value); }
    // The strain takes values 15 to 17. The first two are the normal strains that get_Grad returns
    // as a point, just as get_Stress shares values 9 and 10 with get_KGrad.
    HRESULT get_Strain(Corvane::HMatrix** value) override { return TensorOf(15, value); }
    HRESULT get_StrainZ(double* value) override { return Out(value, Value(20)); }
    HRESULT get_Stress(Corvane::HMatrix** value) override { return TensorOf(9, value); }
    HRESULT get_StressZ(double* value) override { return Out(value, Value(8)); }
    HRESULT get_StressVonMisas(double* value) override { return Out(value, Value(2)); }
    HRESULT get_StressTresca(double* value) override { return Out(value, Value(1)); }
    HRESULT get_StressMohr(double* value) override { return Out(value, Value(3)); }
    HRESULT get_StressPrager(double* value) override { return Out(value, Value(4)); }
    HRESULT get_IndexHill(double* value) override { return Out(value, Value(5)); }
    HRESULT get_Temperature(double* value) override { return Out(value, Value(14)); }

  private:
    // Three consecutive values form the tensor: the two normal parts at first and first + 1, then
    // the third component at first + 2.
    HRESULT TensorOf(int first, Corvane::HMatrix** value) const {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return SUCCEEDED(CoHMatrix::Create(Value(first), Value(first + 1), Value(first + 2), value))
                   ? S_OK
                   : S_FALSE;
    }
};

// ---------------------------------------------------------------------------
// Field points of the AC family: the record of the point's phasor parts
// (post/eddy/local_value_codes.h) read at the selected component (0 the
// value at the document's phase, 1 RMS or mean, 2 amplitude or peak), and
// the point's phasors for the complex members. A snapshot like the general
// points: the values stay readable once the document is gone.

template <class Derived, class Itf>
class CoAcFieldPointBase : public DispatchImpl<Derived, Itf>,
                           public SupportErrorInfoImpl<Itf, Corvane::FieldPoint> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;

    void Attach(CShowDocThunk* owner) { m_owner = ComPtr<CShowDocThunk>(owner); }
    void Place(double x, double y) {
        m_x = x;
        m_y = y;
    }
    // Everything taken from the last place is cleared once the document is found and before the
    // point is located, so S_FALSE leaves zeros in the record, the phasors and the material values
    // alike.
    HRESULT Evaluate() {
        auto* doc =
            m_owner ? dynamic_cast<ShowSpaceEddy::ShowDoc*>(m_owner->ResultDocument()) : nullptr;
        if (doc == nullptr) return ReportErrorId(Itf::kIid, kIdsDocumentClosed);
        // The kind is stored because Part needs it to build a value code after the document has
        // closed.
        m_kind = doc->GetProblemKind();
        m_record.fill(0.0f);
        m_phasors = ShowSpaceEddy::PointPhasors{};
        m_point = ShowSpaceEddy::AcPoint{};
        m_sourceVoltage = {};
        m_pair[0] = m_pair[1] = m_sigma[0] = m_sigma[1] = 0.0;
        // The whole record (the complex field's imaginary parts included),
        // in the block that holds the point, made current.
        ShowSpace::FieldPoint located;
        if (!ShowSpaceFamily::InterpolateAt(*doc, static_cast<float>(m_x), static_cast<float>(m_y),
                                            located, nullptr))
            return S_FALSE;
        using ShowSpaceEddy::FieldEvaluator;
        const ShowSpaceEddy::AcContext ctx = FieldEvaluator::ContextOf(*doc);
        // MaterialOf works on the current block, and that block is the point's own only after
        // InterpolateAt has succeeded. The two calls must keep this order.
        const ShowSpaceEddy::AcMaterial mat =
            FieldEvaluator::MaterialOf(*doc, doc->GetCurrentBlock());
        m_point = FieldEvaluator::PointOf(located);
        // Record and phasors come from the same context, material and point, so the real members
        // and the complex members describe one state of the results.
        m_record = FieldEvaluator::LocalValues(ctx, mat, m_point);
        m_phasors = FieldEvaluator::PhasorsOf(ctx, mat, m_point);
        // The source voltage is computed only in a conducting block; elsewhere the complex member
        // answers 0.
        m_sourceVoltage = mat.conducting ? FieldEvaluator::ComplexValueOf(ctx, mat, m_point, 1)
                                         : ShowSpaceEddy::ComplexD{};
        m_pair[0] = mat.pair[0];
        m_pair[1] = mat.pair[1];
        m_sigma[0] = mat.sigma[0];
        m_sigma[1] = mat.sigma[1];
        // The phase is copied with the values. If the document's phase changes later, this point
        // keeps the old one until it is moved and so evaluated again.
        m_phase = ctx.phase;
        return S_OK;
    }

    // Point.
    HRESULT get_X(double* value) override { return Out(value, m_x); }
    HRESULT get_Y(double* value) override { return Out(value, m_y); }
    HRESULT get_R(double* value) override { return Out(value, std::hypot(m_x, m_y)); }
    HRESULT get_Angle(double* value) override {
        return Out(value, (m_x == 0.0 && m_y == 0.0) ? 0.0 : std::atan2(m_y, m_x));
    }
    HRESULT put_X(double value) override { return MoveTo(value, m_y); }
    HRESULT put_Y(double value) override { return MoveTo(m_x, value); }
    // The direction is kept, as with the general points: (0, 2) has an angle of 90 degrees, so a
    // radius of 5 gives (0, 5). From the origin the point moves along the x axis.
    HRESULT put_R(double value) override {
        const double a =
            (m_x == 0.0 && m_y == 0.0) ? 0.0 : std::atan2(m_y, m_x) * 180.0 / std::numbers::pi;
        return MoveTo(value * CosDeg(a), value * SinDeg(a));
    }
    // The value is in radians and is converted for CosDeg and SinDeg: (2, 0) with an angle of pi/2
    // becomes (0, 2).
    HRESULT put_Angle(double value) override {
        const double r = std::hypot(m_x, m_y);
        const double degrees = value * 180.0 / std::numbers::pi;
        return MoveTo(r * CosDeg(degrees), r * SinDeg(degrees));
    }

    // FieldPoint.
    HRESULT get_Potential(double* value) override { return Out(value, Part(0)); }
    HRESULT get_Grad(Corvane::Point** value) override { return PointOf(3, 4, value); }
    HRESULT get_KGrad(Corvane::Point** value) override { return PointOf(6, 7, value); }
    HRESULT get_K(Corvane::DMatrix** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return SUCCEEDED(NewDMatrixObject(m_pair[0], m_pair[1], value)) ? S_OK : S_FALSE;
    }
    // Quantity 12 is read as energy for kind 6 only; for any other kind the member answers 0 with
    // S_OK.
    HRESULT get_Energy(double* value) override { return Out(value, m_kind == 6 ? Part(12) : 0.0); }
    // Only the record of real values is zeroed; the phasors, the material values, the position and
    // the component stay as they are.
    HRESULT Clear() override {
        m_record.fill(0.0f);
        return S_OK;
    }
    // The test looks at the real record alone, with the same two patterns as the general points:
    // all 0 or all FLT_MAX.
    HRESULT get_IsEmpty(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        bool allZero = true;
        bool allMax = true;
        for (float v : m_record) {
            allZero = allZero && v == 0.0f;
            allMax = allMax && v == FLT_MAX;
        }
        *value = (allZero || allMax) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // The kinds' own members.
    HRESULT get_Component(std::int32_t* value) override { return Out(value, m_component); }
    // The record already holds all three readings, so the change needs no document and no
    // evaluation. A value outside 0 to 2 is refused and the former selection stays.
    HRESULT put_Component(std::int32_t value) override {
        if (value < 0 || value > 2) return ReportErrorId(Itf::kIid, 30031);
        m_component = value;
        return S_OK;
    }

  protected:
    // Quantity q of the record at the selected component.
    double Part(int q) const {
        const int code = ShowSpaceEddy::MakeLocalValueCode(q, m_component, m_kind);
        return code >= 0 && code < ShowSpaceEddy::kLocalValueCount
                   ? static_cast<double>(m_record[static_cast<std::size_t>(code)])
                   : 0.0;
    }
    // Reads the record by its final code, bypassing the component, for values that have no
    // separate reading per component.
    double Record(int code) const {
        return code >= 0 && code < ShowSpaceEddy::kLocalValueCount
                   ? static_cast<double>(m_record[static_cast<std::size_t>(code)])
                   : 0.0;
    }
    // Both quantity numbers are given because the x and y parts are looked up separately through
    // Part, each at the selected component.
    HRESULT PointOf(int qx, int qy, Corvane::Point** value) const {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return SUCCEEDED(NewPointObject(Part(qx), Part(qy), value)) ? S_OK : S_FALSE;
    }
    // The phase goes along as cosine and sine from the last Evaluate, so the new object needs no
    // document to use it.
    HRESULT Complex(ShowSpaceEddy::ComplexD z, Corvane::ComplexValue** value) const {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return SUCCEEDED(NewComplexValueObject(z.real(), z.imag(), m_phase.c, m_phase.s, value))
                   ? S_OK
                   : S_FALSE;
    }
    // Both real parts come first, then both imaginary ones: a vector (1 + 2i, 3 + 4i) is passed as
    // 1, 3, 2, 4. Passing the components pairwise would mix x and y.
    HRESULT Complex(const ShowSpaceEddy::CVector& v, Corvane::ComplexVector** value) const {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return SUCCEEDED(NewComplexVectorObject(v[0].real(), v[1].real(), v[0].imag(), v[1].imag(),
                                                m_phase.c, m_phase.s, value))
                   ? S_OK
                   : S_FALSE;
    }
    template <class T>
    static HRESULT Out(T* out, T value) {
        if (out == nullptr) return E_POINTER;
        *out = value;
        return S_OK;
    }

    ShowSpaceEddy::PointPhasors m_phasors;
    ShowSpaceEddy::AcPoint m_point;
    ShowSpaceEddy::ComplexD m_sourceVoltage;
    double m_sigma[2] = {0.0, 0.0};

  private:
    // The position is narrowed before it is stored, so what get_X and get_Y answer is exactly the
    // place that was evaluated.
    HRESULT MoveTo(double x, double y) {
        return Guarded(Itf::kIid, [&]() -> HRESULT {
            Place(static_cast<float>(x), static_cast<float>(y));
            return Evaluate();
        });
    }

    ComPtr<CShowDocThunk> m_owner;
    double m_x = 0.0;
    double m_y = 0.0;
    int m_kind = 6;
    // Starts at RMS or mean. Evaluate does not reset it, so a client's choice survives every move
    // of the point.
    std::int32_t m_component = 1;
    ShowSpaceEddy::FieldEvaluator::Record m_record{};
    double m_pair[2] = {0.0, 0.0};
    ShowSpaceEddy::Phase m_phase;
};

// The complex members take their phasors as stored and ignore the selected component; only the
// losses and the inherited real members follow it.
class CoResultFieldPointHE
    : public CoAcFieldPointBase<CoResultFieldPointHE, Corvane::FieldPointHE> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::FieldPointHE, Corvane::FieldPoint, Corvane::Point,
                              ISupportErrorInfo>(this, iid);
    }
    HRESULT get_MagnPotential(Corvane::ComplexValue** v) override {
        return Complex(m_point.potential, v);
    }
    HRESULT get_FluxDensity(Corvane::ComplexVector** v) override {
        return Complex(m_point.field, v);
    }
    HRESULT get_FieldIntensity(Corvane::ComplexVector** v) override {
        return Complex(m_phasors.KV, v);
    }
    // Zero outside conducting blocks, as Evaluate leaves it there.
    HRESULT get_ElectroPotential(Corvane::ComplexValue** v) override {
        return Complex(m_sourceVoltage, v);
    }
    HRESULT get_Jtotal(Corvane::ComplexValue** v) override { return Complex(m_phasors.j, v); }
    HRESULT get_Jeddies(Corvane::ComplexValue** v) override { return Complex(m_phasors.je, v); }
    HRESULT get_Jsource(Corvane::ComplexValue** v) override { return Complex(m_phasors.js, v); }
    // Read by its code directly, so the selected component has no influence on it.
    HRESULT get_Coductivity(double* value) override { return Out(value, Record(57)); }
    HRESULT get_Losses(double* value) override { return Out(value, Part(11)); }
};

class CoResultFieldPointEC
    : public CoAcFieldPointBase<CoResultFieldPointEC, Corvane::FieldPointEC> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::FieldPointEC, Corvane::FieldPoint, Corvane::Point,
                              ISupportErrorInfo>(this, iid);
    }
    HRESULT get_U(Corvane::ComplexValue** v) override { return Complex(m_point.potential, v); }
    HRESULT get_E(Corvane::ComplexVector** v) override { return Complex(m_point.field, v); }
    HRESULT get_D(Corvane::ComplexVector** v) override { return Complex(m_phasors.KV, v); }
    HRESULT get_Jactive(Corvane::ComplexVector** v) override { return Complex(m_phasors.jc, v); }
    HRESULT get_Jreactive(Corvane::ComplexVector** v) override { return Complex(m_phasors.jd, v); }
    HRESULT get_Japparent(Corvane::ComplexVector** v) override { return Complex(m_phasors.jt, v); }
    // The conductivity comes from the pair copied out of the material, not from the record, so
    // Clear does not affect it.
    HRESULT get_Conductivity(Corvane::DMatrix** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return SUCCEEDED(NewDMatrixObject(m_sigma[0], m_sigma[1], value)) ? S_OK : S_FALSE;
    }
    // The three losses are separate quantities of the record, each read at the selected component;
    // none is computed here from the other two.
    HRESULT get_LossesActive(double* value) override { return Out(value, Part(17)); }
    HRESULT get_LossesReactive(double* value) override { return Out(value, Part(18)); }
    HRESULT get_LossesApparent(double* value) override { return Out(value, Part(16)); }
};

// A new field point of class T, placed at (x, y) and evaluated there,
// into a FieldPoint out pointer. S_OK also outside the solved region.
template <class T>
HRESULT NewResultFieldPoint(CShowDocThunk* owner, float x, float y, Corvane::FieldPoint** out) {
    ComObject<T>* object = nullptr;
    if (FAILED(ComObject<T>::CreateInstance(&object))) return S_FALSE;
    // The smart pointer takes over the new object before any step that can fail, so each early
    // return below releases it.
    ComPtr<T> held(object);
    held->Attach(owner);
    held->Place(x, y);
    // Only a real failure ends the creation. S_FALSE passes the test, so a client gets a point
    // with zero values outside the region and can still move it inside.
    const HRESULT hr = held->Evaluate();
    if (FAILED(hr)) return hr;
    // The query adds the client's own reference; the one in held is dropped on return.
    return SUCCEEDED(held->QueryInterface(Corvane::FieldPoint::kIid, reinterpret_cast<void**>(out)))
               ? S_OK
               : S_FALSE;
}

// An AC integral along or inside the contour as the Quantity of its kind:
// geometric codes a real scalar (1), a quadratic vector an oscillating
// vector (9), a phasor vector a complex vector (7), a quadratic scalar an
// oscillating scalar (8), any other a complex scalar (6).
HRESULT AcIntegral(ShowSpaceEddy::ShowDoc& doc, int code, const ShowSpace::CContour& contour,
                   Corvane::Quantity** result) {
    // The catalogue's descriptor: 0x8 a vector, 0x20 oscillating, 0x800
    // over the region inside.
    const ShowSpaceEddy::IntrinsicQuantityList* list = doc.GetAcIntegralQuantities();
    // A missing catalogue and a code that is not in it end in the same error, so no integration
    // starts for a quantity the problem kind does not offer.
    const ShowSpaceEddy::PhysicalQuantity* entry =
        list != nullptr ? list->FindByCode(code) : nullptr;
    if (entry == nullptr) return ReportErrorId(ResultIid(), kIdsIntegralNotOffered);
    const std::uint32_t d = entry->GetDescriptor();
    ShowSpaceEddy::IntegralResultAC r;
    const ShowSpace::IntegrationOutcome outcome =
        (d & 0x800) != 0 ? ShowSpaceEddy::IntegrateOverContourRegionAC(doc, code, contour, r)
                         : ShowSpaceEddy::IntegrateAlongContourAC(doc, code, contour, r);
    if (!outcome.Ok())
        return ReportError(
            ResultIid(), E_FAIL,
            outcome.message.empty() ? "The integral could not be computed." : outcome.message);
    const ShowSpaceEddy::Phase phase = ShowSpaceEddy::FieldEvaluator::ContextOf(doc).phase;
    const bool vector = (d & 0x8) != 0;
    // Codes 15 and 23 count as quadratic whether or not their descriptor carries the bit, which
    // decides between kinds 9 and 7 if they are vectors and leads to kind 8 if they are not.
    const bool quadratic = (d & 0x20) != 0 || code == 15 || code == 23;
    const double* v = r.v;
    // From here each branch picks its own part of the result array, and the order counts.
    // Geometric codes leave first with the single value v[0], whatever their descriptor says.
    if (code >= 100) return NewQuantityObject(1, v, 1, phase.c, phase.s, result);
    // Six doubles from v[7] to v[12]: twice the mean vector, then four coefficients. This test
    // must come before the plain vector test, which would otherwise catch these codes too.
    if (vector && quadratic) return NewQuantityObject(9, v + 7, 6, phase.c, phase.s, result);
    if (vector) {
        // The phasor vector lies in v[13] to v[16] and passes in the order re x, re y, im x, im y
        // that kind 7 expects.
        const double parts[4] = {v[13], v[14], v[15], v[16]};
        return NewQuantityObject(7, parts, 4, phase.c, phase.s, result);
    }
    // Three doubles from v[4] to v[6]: twice the mean and two coefficients. The listed codes are
    // oscillating scalars even without the 0x20 bit.
    if (quadratic || code == 7 || code == 9 || code == 10 || code == 16 || code == 22 || code == 24)
        return NewQuantityObject(8, v + 4, 3, phase.c, phase.s, result);
    // What is left is a phasor scalar, with its real part in v[2] and its imaginary part in v[3].
    return NewQuantityObject(6, v + 2, 2, phase.c, phase.s, result);
}

// A stress integral along or inside the contour: force and elongation
// vectors (kind 2), torque and the geometric codes scalars (kind 1).
HRESULT StressIntegral(ShowSpaceStress::ShowDoc& doc, int code, const ShowSpace::CContour& contour,
                       Corvane::Quantity** result) {
    // Flags of 0 mean that the stress family does not offer the code.
    const std::uint16_t flags = ShowSpaceStress::StressIntegralFlags(code);
    if (flags == 0) return ReportErrorId(ResultIid(), kIdsIntegralNotOffered);
    // The code fills the low 16 bits and the flags the high 16: code 22 with flags 3 gives
    // 0x00030016. The cast to 16 bits keeps the code from spilling into the flags.
    const std::uint32_t descriptor =
        static_cast<std::uint16_t>(code) | (static_cast<std::uint32_t>(flags) << 16);
    ShowSpace::IntegralResult record;
    const ShowSpace::IntegrationOutcome outcome =
        (flags & ShowSpace::IntegralFlag::kLine) != 0
            ? ShowSpaceStress::IntegrateAlongContourSA(doc, code, contour, record)
            : ShowSpaceStress::IntegrateOverContourRegionSA(doc, code, contour, record);
    if (!outcome.Ok())
        return ReportError(
            ResultIid(), E_FAIL,
            outcome.message.empty() ? "The integral could not be computed." : outcome.message);
    const ShowSpace::IntegralValue value =
        ShowSpace::FinishIntegralValue(descriptor, record, doc.GetUnitsPerMetre());
    const bool vector = (flags & ShowSpace::IntegralFlag::kVector) != 0;
    // A scalar ignores the second number, so value.y can be passed in both cases.
    return NewQuantityObject(vector ? 2 : 1, value.x, value.y, result);
}

HRESULT ResultNotAvailable(const char* what) { return ReportNotAvailable(ResultIid(), what); }

template <class T>
HRESULT ResultNotAvailable(T** out, const char* what) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return ResultNotAvailable(what);
}

}  // namespace

// ---------------------------------------------------------------------------

int NearestLayerIndex(const float* times, int count, double t) {
    // The times must be in ascending order; -1 is the answer for an empty list only. Times outside
    // the range are clamped to the first or last layer.
    if (count <= 0) return -1;
    if (t <= times[0]) return 0;
    if (t >= times[count - 1]) return count - 1;
    for (int i = 0; i + 1 < count; ++i) {
        // The first interval whose end lies above t decides. With times 0, 1, 3 a t of 2.5 is 1.5
        // from layer 1 and 0.5 from layer 2, so 2 is chosen; a t of 2 is equally far from both and
        // stays with the earlier layer 1.
        if (t < times[i + 1]) return (t - times[i] > times[i + 1] - t) ? i + 1 : i;
    }
    // With ascending times only a NaN gets this far, since each comparison with it is false.
    // put_Time turns such values away beforehand.
    return count - 1;
}

ShowSpace::ShowDoc* CShowDocThunk::ResultDocument() const {
    // Null stands for two cases: the object is disconnected, or the attached document is not a
    // results document.
    if (IsDisconnected()) return nullptr;
    return dynamic_cast<ShowSpace::ShowDoc*>(GetAttachedDocument());
}

ShowSpace::ShowDoc* CShowDocThunk::Served(HRESULT* hr) const {
    *hr = Usable(ResultIid());
    // Any answer other than S_OK stops the call, S_FALSE included. Callers return *hr whenever
    // they get null, so each null path must leave a fitting code in it.
    if (*hr != S_OK) return nullptr;
    ShowSpace::ShowDoc* doc = ResultDocument();
    if (doc == nullptr) *hr = ReportErrorId(ResultIid(), kIdsDocumentClosed);
    return doc;
}

HRESULT CShowDocThunk::GetLocalValues(Corvane::Point* point, Corvane::FieldPoint** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        // The null test comes after Served, so a client whose results are closed gets that error
        // first, even with a null point.
        if (point == nullptr) return E_POINTER;
        double x = 0.0;
        double y = 0.0;
        GetPointCoordinates(point, &x, &y);
        const float fx = static_cast<float>(x);
        const float fy = static_cast<float>(y);
        // The kind and the class of the document must agree for the three special point types. If
        // they do not, kinds 4, 6 and 8 fall through to the answer that local values are not
        // available.
        if (doc->GetProblemKind() == 4 && dynamic_cast<ShowSpaceStress::ShowDoc*>(doc) != nullptr)
            return NewResultFieldPoint<CoResultFieldPointSA>(this, fx, fy, result);
        if (doc->GetProblemKind() == 6 && dynamic_cast<ShowSpaceEddy::ShowDoc*>(doc) != nullptr)
            return NewResultFieldPoint<CoResultFieldPointHE>(this, fx, fy, result);
        if (doc->GetProblemKind() == 8 && dynamic_cast<ShowSpaceEddy::ShowDoc*>(doc) != nullptr)
            return NewResultFieldPoint<CoResultFieldPointEC>(this, fx, fy, result);
        if (!IsGeneralFamily(doc->GetProblemKind()))
            return ResultNotAvailable("Local values of these results (GetLocalValues)");
        // Field kind 0 is tested before problem kind 7 and so wins if both apply. What neither
        // test catches gets the plain field point.
        if (doc->GetFieldKind() == 0)
            return NewResultFieldPoint<CoResultFieldPointES>(this, fx, fy, result);
        if (doc->GetProblemKind() == 7)
            return NewResultFieldPoint<CoResultFieldPointTE>(this, fx, fy, result);
        return NewResultFieldPoint<CoResultFieldPoint>(this, fx, fy, result);
    });
}

HRESULT CShowDocThunk::get_Time(double* result) {
    if (result == nullptr) return E_POINTER;
    *result = 0.0;
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        const ShowSpace::CResult* r = doc->GetResult();
        // Results without a current layer answer time 0 with S_OK, so a 0 alone does not prove
        // that there is a layer at 0.
        const ShowSpace::TimeLayer* layer = r != nullptr ? r->GetCurrentLayer() : nullptr;
        *result = layer != nullptr ? static_cast<double>(layer->time) : 0.0;
        return S_OK;
    });
}

HRESULT CShowDocThunk::put_Time(double value) {
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        // Infinity would be clamped to an end layer and NaN would fall through to the last one, so
        // both are refused instead of silently choosing a layer.
        if (!std::isfinite(value))
            return ReportError(ResultIid(), E_INVALIDARG, "The time is not a finite number.");
        const ShowSpace::CResult* r = doc->GetResult();
        if (r == nullptr) return S_OK;
        const std::vector<ShowSpace::TimeLayer>& layers = r->GetLayers();
        std::vector<float> times;
        times.reserve(layers.size());
        // The times are copied into one float array because NearestLayerIndex searches plain
        // numbers, not layer records.
        for (const ShowSpace::TimeLayer& layer : layers) times.push_back(layer.time);
        const int chosen = NearestLayerIndex(times.data(), static_cast<int>(times.size()), value);
        // The document gets the exact time of a stored layer, never the value asked for: with
        // layers at 0, 0.5 and 1 a request for 0.6 sets 0.5. Without layers nothing changes and
        // the call still succeeds.
        if (chosen >= 0) doc->SetTime(times[static_cast<std::size_t>(chosen)]);
        return S_OK;
    });
}

HRESULT CShowDocThunk::get_TimeLayers(SAFEARRAY** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        const ShowSpace::CResult* r = doc->GetResult();
        // Results without layers answer S_OK with a null array, so a client must be ready for the
        // null.
        if (r == nullptr || r->GetLayers().empty()) return S_OK;
        const std::vector<ShowSpace::TimeLayer>& layers = r->GetLayers();
        // The lower bound 0 fits the zero-based index used in the loop below; both must change
        // together.
        SAFEARRAY* array =
            SafeArrayCreateVector(VT_R8, 0, static_cast<std::uint32_t>(layers.size()));
        if (array == nullptr) return E_OUTOFMEMORY;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const std::int32_t index = static_cast<std::int32_t>(i);
            // SafeArrayPutElement reads a whole VT_R8 element from the address it is given, so the
            // time is first stored as a double.
            const double t = layers[i].time;
            SafeArrayPutElement(array, &index, &t);
        }
        *result = array;
        return S_OK;
    });
}

HRESULT CShowDocThunk::get_Problem(Corvane::IProblem** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        CProblemDoc* problem = doc->GetProblem();
        // Results without a problem document are no error: the answer is S_FALSE and the pointer
        // stays null.
        if (problem == nullptr) return S_FALSE;
        return GetDocumentObject(*problem, result);
    });
}

ResultViewHooks& GetResultViewHooks() {
    // One table serves the whole program, created on first use. Each hook may be unset, so callers
    // test it before the call.
    static ResultViewHooks hooks;
    return hooks;
}

int ActiveValuePartOf(ShowSpace::ShowDoc& doc) {
    const auto& active = GetResultViewHooks().activeValuePart;
    const int part = active ? active(doc) : -1;
    // A missing hook gives -1, and that or any other number outside 0 to 2 becomes 1. A valid
    // answer such as 2 passes unchanged.
    return part >= 0 && part <= 2 ? part : 1;
}

HRESULT CShowDocThunk::GetIntegral(std::int32_t quantityId, Corvane::Contour* contour,
                                   Corvane::Quantity** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        // Ownership is settled before ContourHostOf is asked, so a foreign implementation of the
        // interface never gets that far.
        if (contour != nullptr && !IsOwnContourObject(contour))
            return ReportError(ResultIid(), E_INVALIDARG,
                               "The contour is not a contour of this program.");
        auto* ac = dynamic_cast<ShowSpaceEddy::ShowDoc*>(doc);
        auto* stress = dynamic_cast<ShowSpaceStress::ShowDoc*>(doc);
        if (!IsGeneralFamily(doc->GetProblemKind()) && ac == nullptr && stress == nullptr)
            return ResultNotAvailable("Integrals of these results (GetIntegral)");
        const int code = IntegralCodeOfId(doc->GetProblemKind(), quantityId);
        // The two errors differ: id 5030 belongs to no range and is an unknown id, while id 200 is
        // taken as code 200, lies above 103 and is reported as not being an integral. In AC
        // results id 5102 is code 24 and passes.
        if (code < 0 && quantityId >= 5000)
            return ReportError(ResultIid(), E_INVALIDARG,
                               "The results do not know this quantity id.");
        if (code < 0 || code > 103) return ReportErrorId(ResultIid(), kIdsNotIntegral);
        // The shared pointer keeps the contour alive until the integration is finished.
        std::shared_ptr<ContourHost> host;
        if (contour != nullptr) {
            host = ContourHostOf(contour);
            // The check applies to a contour the client passed. A contour without a host is not an
            // error here; it ends in S_FALSE just below.
            if (host != nullptr && &host->Document() != doc)
                return ReportError(ResultIid(), E_INVALIDARG,
                                   "The contour belongs to other results.");
        } else if (GetResultViewHooks().firstContour) {
            host = GetResultViewHooks().firstContour(*doc);
        }
        if (host == nullptr) return S_FALSE;
        // The AC and stress families have their own integral catalogues, so they branch off before
        // the general table is searched.
        if (ac != nullptr) return AcIntegral(*ac, code, host->Contour(), result);
        if (stress != nullptr) return StressIntegral(*stress, code, host->Contour(), result);
        const ShowSpace::IntegralEntry* entry =
            ShowSpace::FindIntegralEntry(doc->GetFieldKind(), doc->GetProblemKind(), code);
        if (entry == nullptr) return ReportErrorId(ResultIid(), kIdsIntegralNotOffered);
        const std::uint32_t descriptor = entry->Descriptor();
        ShowSpace::IntegralResult record;
        // The line flag of the entry chooses between integrating along the contour and over the
        // region it encloses; the descriptor is the same for both.
        const ShowSpace::IntegrationOutcome outcome =
            (entry->flags & ShowSpace::IntegralFlag::kLine) != 0
                ? ShowSpace::IntegrateAlongContour(*doc, descriptor, host->Contour(), record)
                : ShowSpace::IntegrateOverRegion(*doc, descriptor, host->Contour(), record);
        if (!outcome.Ok())
            return ReportError(
                ResultIid(), E_FAIL,
                outcome.message.empty() ? "The integral could not be computed." : outcome.message);
        const ShowSpace::IntegralValue value =
            ShowSpace::FinishIntegralValue(descriptor, record, doc->GetUnitsPerMetre());
        const bool vector = (entry->flags & ShowSpace::IntegralFlag::kVector) != 0;
        return SUCCEEDED(NewQuantityObject(vector ? 2 : 1, value.x, value.y, result)) ? S_OK
                                                                                      : S_FALSE;
    });
}

namespace {

// The host of a contour argument of a window member: none for null; only
// this program's contours of these results are taken (E_INVALIDARG).
HRESULT WindowContourHost(ShowSpace::ShowDoc* doc, Corvane::Contour* contour,
                          std::shared_ptr<ContourHost>* host) {
    // A null contour succeeds and leaves *host empty, so the window hooks must accept an empty
    // host. Unlike GetIntegral, a contour that has lost its host is an error here.
    if (contour == nullptr) return S_OK;
    if (!IsOwnContourObject(contour))
        return ReportError(ResultIid(), E_INVALIDARG,
                           "The contour is not a contour of this program.");
    *host = ContourHostOf(contour);
    if (*host == nullptr || &(*host)->Document() != doc)
        return ReportError(ResultIid(), E_INVALIDARG, "The contour belongs to other results.");
    return S_OK;
}

}  // namespace

// ---- Picture state and the result windows ----

HRESULT CShowDocThunk::SavePictureState(BSTR fileName) { return PictureState(fileName, true); }
HRESULT CShowDocThunk::LoadPictureState(BSTR fileName) { return PictureState(fileName, false); }
HRESULT CShowDocThunk::PictureState(BSTR fileName, bool save) {
    // Saving and loading share this path. The missing hook is reported before the document is
    // looked at, so it is the answer even when the results are closed.
    if (!GetResultViewHooks().fieldWindow)
        return ResultNotAvailable("The field window's picture state (SavePictureState)");
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        ComPtr<Corvane::FieldWindow> window;
        // The hook's own return code is not used; whether it delivered a window decides. The
        // ComPtr releases that window again after the call.
        GetResultViewHooks().fieldWindow(*doc, 1, window.Receive());
        if (!window) {
            // As the field window's own member answers a state it cannot
            // save or load: a failure for a save, S_FALSE for a load, with
            // the reason.
            return ReportError(ResultIid(), save ? STG_E_CANTSAVE : S_FALSE,
                               "The results " + doc->GetTitle() +
                                   " have no field window open whose picture state could be " +
                                   (save ? "saved." : "loaded."));
        }
        return save ? window->SavePictureState(fileName) : window->LoadPictureState(fileName);
    });
}
HRESULT CShowDocThunk::GetXYPlotWindow(Corvane::Contour* contour, Corvane::XYPlotWindow** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (!GetResultViewHooks().xyPlotWindow)
        return ResultNotAvailable("The XY plot window's object (GetXYPlotWindow)");
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        std::shared_ptr<ContourHost> host;
        // The test is for S_OK, not for success, so the hook runs only with a host that passed
        // every check or with none given.
        if (const HRESULT given = WindowContourHost(doc, contour, &host); given != S_OK)
            return given;
        return GetResultViewHooks().xyPlotWindow(*doc, host, result);
    });
}
HRESULT CShowDocThunk::GetTableWindow(Corvane::Contour* contour, Corvane::TableWindow** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (!GetResultViewHooks().tableWindow)
        return ResultNotAvailable("The table window's object (GetTableWindow)");
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        std::shared_ptr<ContourHost> host;
        if (const HRESULT given = WindowContourHost(doc, contour, &host); given != S_OK)
            return given;
        return GetResultViewHooks().tableWindow(*doc, host, result);
    });
}
HRESULT CShowDocThunk::GetTimePlotWindow(Corvane::TimePlotWindow** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (!GetResultViewHooks().timePlotWindow)
        return ResultNotAvailable("The time plot window's object (GetTimePlotWindow)");
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        // Only the general family has a time plot here; AC and stress results answer E_NOTIMPL
        // even when the hook is set.
        if (!IsGeneralFamily(doc->GetProblemKind())) return E_NOTIMPL;
        return GetResultViewHooks().timePlotWindow(*doc, result);
    });
}
HRESULT CShowDocThunk::GetTimeTableWindow(Corvane::Point* point,
                                          Corvane::TimeTableWindow** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (!GetResultViewHooks().timeTableWindow)
        return ResultNotAvailable("The time table window's object (GetTimeTableWindow)");
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        if (!IsGeneralFamily(doc->GetProblemKind())) return E_NOTIMPL;
        double x = 0.0;
        double y = 0.0;
        // If As yields nothing, the hook is told that no point was given and the coordinates stay
        // 0. The flag is what tells this apart from a real point at the origin.
        ComPtr<Corvane::Point> given = ComPtr<Corvane::Point>(point).As<Corvane::Point>();
        if (given) GetPointCoordinates(given.Get(), &x, &y);
        return GetResultViewHooks().timeTableWindow(
            *doc, static_cast<bool>(given), static_cast<float>(x), static_cast<float>(y), result);
    });
}
HRESULT CShowDocThunk::GetLocalQuantities(Corvane::Point* point,
                                          Corvane::FieldQuantities** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        if (Served(&hr) == nullptr) return hr;
        double x = 0.0;
        double y = 0.0;
        if (point != nullptr) GetPointCoordinates(point, &x, &y);
        // The flag goes with the coordinates, because (0, 0) is also what a call without a point
        // passes.
        return NewLocalQuantities(this, point != nullptr, x, y, result);
    });
}
HRESULT CShowDocThunk::GetIntegralQuantities(Corvane::Contour* contour,
                                             Corvane::FieldQuantities** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        if (contour != nullptr && !IsOwnContourObject(contour))
            return ReportError(ResultIid(), E_INVALIDARG,
                               "The contour is not a contour of this program.");
        std::shared_ptr<ContourHost> host;
        if (contour != nullptr)
            host = ContourHostOf(contour);
        else if (GetResultViewHooks().firstContour)
            host = GetResultViewHooks().firstContour(*doc);
        // The check covers both sources of the host, the client's contour and the window's first
        // one. No host at all is allowed and reaches the collection as null.
        if (host != nullptr && &host->Document() != doc)
            return ReportError(ResultIid(), E_INVALIDARG, "The contour belongs to other results.");
        // The raw pointer is only lent: the local shared pointer keeps the host alive for the
        // duration of this call.
        return NewIntegralQuantities(this, host.get(), result);
    });
}
HRESULT CShowDocThunk::GetSelectionIntegral(std::int32_t quantityId, Corvane::Quantity** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        auto* ac = dynamic_cast<ShowSpaceEddy::ShowDoc*>(doc);
        auto* stress = dynamic_cast<ShowSpaceStress::ShowDoc*>(doc);
        if (!IsGeneralFamily(doc->GetProblemKind()) && ac == nullptr && stress == nullptr)
            return ResultNotAvailable("Integrals of these results (GetSelectionIntegral)");
        const int code = IntegralCodeOfId(doc->GetProblemKind(), quantityId);
        if (code < 0 && quantityId >= 5000)
            return ReportError(ResultIid(), E_INVALIDARG,
                               "The results do not know this quantity id.");
        // The id rules are those of GetIntegral: an unknown id from 5000 up was refused above, and
        // here negative codes and codes above 103 are refused as no integrals.
        if (code < 0 || code > 103) return ReportErrorId(ResultIid(), kIdsNotIntegral);
        std::shared_ptr<ContourHost> host =
            GetResultViewHooks().firstContour ? GetResultViewHooks().firstContour(*doc) : nullptr;
        // A selection exists only through the window's first contour. Without the hook or without
        // a contour the answer is S_FALSE and a null result.
        if (host == nullptr) return S_FALSE;
        // The AC and stress families integrate inside the window's contour:
        // a block contour encloses exactly its blocks.
        if (ac != nullptr) return AcIntegral(*ac, code, host->Contour(), result);
        if (stress != nullptr) return StressIntegral(*stress, code, host->Contour(), result);
        const ShowSpace::IntegralEntry* entry =
            ShowSpace::FindIntegralEntry(doc->GetFieldKind(), doc->GetProblemKind(), code);
        if (entry == nullptr) return ReportErrorId(ResultIid(), kIdsIntegralNotOffered);
        const std::uint32_t descriptor = entry->Descriptor();
        ShowSpace::IntegralResult record;
        ShowSpace::IntegrationOutcome outcome;
        if ((entry->flags & ShowSpace::IntegralFlag::kLine) != 0) {
            outcome = ShowSpace::IntegrateAlongContour(*doc, descriptor, host->Contour(), record);
        } else {
            // The selection: the blocks the window's block contour marks,
            // each integrated whole.
            ShowSpace::MarkEnclosedBlocks(*doc, host->Contour());
            for (ShowSpace::PostBlock& block : doc->m_Blocks) {
                // The marks must be set before this loop reads them. Enclosed blocks without a
                // solution are passed over and contribute nothing.
                if ((block.flags & ShowSpace::kBlockEnclosed) == 0 || !block.IsSolved()) continue;
                // The same record goes through every call, so the blocks add up in it. The loop
                // ends at the first failure, which keeps that block's message in outcome for the
                // report below.
                outcome = ShowSpace::IntegrateBlock(*doc, descriptor, block, record);
                if (!outcome.Ok()) break;
            }
            // Scaling comes once, after the last block. Inside the loop it would scale the earlier
            // blocks' share again with each further block.
            if (outcome.Ok())
                ShowSpace::ScaleIntegral(ShowSpace::ContextOf(*doc), descriptor, record);
        }
        if (!outcome.Ok())
            return ReportError(
                ResultIid(), E_FAIL,
                outcome.message.empty() ? "The integral could not be computed." : outcome.message);
        const ShowSpace::IntegralValue value =
            ShowSpace::FinishIntegralValue(descriptor, record, doc->GetUnitsPerMetre());
        const bool vector = (entry->flags & ShowSpace::IntegralFlag::kVector) != 0;
        return SUCCEEDED(NewQuantityObject(vector ? 2 : 1, value.x, value.y, result)) ? S_OK
                                                                                      : S_FALSE;
    });
}
HRESULT CShowDocThunk::GetFieldWindow(std::int32_t index, Corvane::FieldWindow** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (!GetResultViewHooks().fieldWindow)
        return ResultNotAvailable("The field window's object (GetFieldWindow)");
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        // The index goes to the hook unchecked, so the hook decides what an index without a window
        // means.
        return GetResultViewHooks().fieldWindow(*doc, index, result);
    });
}
HRESULT CShowDocThunk::get_CircuitResult(Corvane::CircuitResult** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        // The stress family is turned away before the circuit is asked for; results of other
        // families without a circuit answer S_FALSE.
        if (dynamic_cast<ShowSpaceStress::ShowDoc*>(doc) != nullptr) return E_NOTIMPL;
        if (!doc->HasCircuit()) return S_FALSE;
        // The circuit window comes up as the user's command brings it.
        doc->OnDocumentCommand(ShowSpace::ShowCommand::kCircuitWindow, nullptr);
        // The circuit result is tested only after the command has run, so this order must stay.
        // Reading the property therefore has a visible effect: it brings up the window.
        if (doc->GetCircuitResult() == nullptr) return S_FALSE;
        return SUCCEEDED(NewCircuitResultObject(this, result)) ? S_OK : S_FALSE;
    });
}

// The cast is not checked at run time, so the argument must be null or an object of this program.
// Null is also the answer when the results are closed.
ShowSpace::ShowDoc* ResultDocumentOf(Corvane::IResult* result) {
    // Only this program's results objects are asked: they are all thunks.
    return result != nullptr ? static_cast<CShowDocThunk*>(result)->ResultDocument() : nullptr;
}

}  // namespace Automation

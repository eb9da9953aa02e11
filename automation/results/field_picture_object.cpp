/*
 * Holds the settings of one field picture for an automation client and lets it read and change
 * them one property at a time. The settings live in a private copy of a FieldPictureRecord, so a
 * put changes that copy and draws nothing; FieldPictureRecordOf is the way the changed copy gets
 * out again. The record carries stress, AC and general settings side by side, and members that
 * differ by family test stress first, then AC, and otherwise use the general set. What is shown is
 * kept as bits in one layer word per family, apart from the quantity codes, so switching a layer
 * off does not forget its quantity. Ranges and scales belong to the quantity chosen at the moment,
 * so a client has to choose the quantity before it sets them.
 */
#include "automation/results/field_picture_object.h"

#include <cfloat>
#include <cmath>
#include <numbers>
#include <string>

#include "automation/automation_errors.h"
#include "automation/results/contour_object.h"
#include "automation/results/field_quantities.h"
#include "automation/value_objects.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "post/eddy/ac_field_picture.h"
#include "post/eddy/ac_quantities.h"
#include "post/eddy/local_value_codes.h"
#include "post/stress/stress_family.h"

namespace Automation {

namespace {

const IID& PictureIid() { return Corvane::FieldPicture::kIid; }

// Bits of the general picture's layer word alone. The AC and stress words have bits of their own,
// so these must not be tested against acLayers or stressLayers.
constexpr int kPictureColourMap = 0x1;
constexpr int kPictureIsolines = 0x2;
constexpr int kPictureVectors = 0x4;
constexpr int kPictureMesh = 0x8;
// The stress family's identifiers of its colour-map codes (0-20, the
// stored values: ids 200-220) and of its tensor crosses.
constexpr int kStressFirstLocalId = 200;
// The two ids get_Tensors can answer for a visible layer. The record remembers just stress or
// strain, so an id such as 224 given to put_Tensors reads back as 218.
constexpr int kStressPrincipalStressId = 206;
constexpr int kStressPrincipalStrainId = 218;
// Tensor ids that name a strain (ex, ey, the shear strain, the principal
// and out-of-plane strains, and the strains against a contour's normal):
// the crosses of the principal strains; every other id the stresses'.
bool PictureIsStrainId(int id) { return (id >= 215 && id <= 220) || (id >= 224 && id <= 226); }
// The value that restores a setting's automatic value: the largest float,
// as clients write it (3.402823466e38) or as a double holds it exactly.
bool PictureIsAutomatic(double value) {
    // The tolerance is relative, about 3.4e29 here. The decimal form 3.402823466e38 lies roughly
    // 3.9e28 below the exact largest float and so still matches. NaN and infinity fail the
    // comparison and go on to the ordinary checks of the caller.
    return std::fabs(value - static_cast<double>(FLT_MAX)) <= 1e-9 * static_cast<double>(FLT_MAX);
}

HRESULT PictureError(std::uint32_t id, const std::string& text) {
    // Builds an interface-specific failure code from the program's error number, for example 10024
    // (0x2728) gives 0x80042728. The number has to fit in 16 bits, or the sum would run into the
    // facility part of the code.
    return ReportError(PictureIid(), static_cast<HRESULT>(0x80040000u + id), text);
}

// A step or scale a picture can draw with; the automatic value restores.
// E_INVALIDARG for zero, negative and non-finite values.
HRESULT PicturePositive(double value, float automatic, float* target, const char* what) {
    // This test comes before the range check because the marker is itself a positive number:
    // checked later, it would be stored as an enormous step or scale, or refused when its decimal
    // form lies just above the largest float.
    if (PictureIsAutomatic(value)) {
        *target = automatic;
        return S_OK;
    }
    // Writing the test as "not greater than zero" refuses zero and negatives alike, and the upper
    // limit keeps the narrowing to float within its range. On refusal *target keeps its former
    // value, which callers rely on when they pass a field of the record directly.
    if (!std::isfinite(value) || !(value > 0.0) || value > FLT_MAX)
        return ReportError(PictureIid(), E_INVALIDARG,
                           std::string(what) + " must be a positive number.");
    *target = static_cast<float>(value);
    return S_OK;
}

// This program's own pictures answer it; no proxy of another process does.
struct IFieldPictureIdentity : IUnknown {
    static constexpr IID kIid{
        0x5d2c81e4, 0x7a1b, 0x4c93, {0xb1, 0x6e, 0x2f, 0x84, 0x0d, 0x93, 0x5a, 0x17}};
    // The reference points into the object, so a caller has to copy the record while it still
    // holds the object.
    virtual const FieldPictureRecord& Record() const = 0;

  protected:
    // Protected and not virtual: nobody can delete the object through this interface, whose
    // lifetime is governed by Release.
    ~IFieldPictureIdentity() = default;
};

// The object behind the FieldPicture interface. It is abstract on its own;
// ComObject<CoFieldPicture> completes it with the reference counting, and NewFieldPictureObject is
// where one is made and bound.
class CoFieldPicture : public DispatchImpl<CoFieldPicture, Corvane::FieldPicture>,
                       public IFieldPictureIdentity,
                       public SupportErrorInfoImpl<Corvane::FieldPicture> {
  public:
    // The IUnknown methods arrive through several bases. Declaring them again here gives the class
    // one unambiguous set, which can be called through a CoFieldPicture pointer and is implemented
    // once for all the bases.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        // The identity interface has to stay in this list: FieldPictureRecordOf recognises the
        // program's own pictures by asking for it.
        return ComInterfaceOf<Corvane::FieldPicture, IFieldPictureIdentity, ISupportErrorInfo>(this,
                                                                                               iid);
    }
    // Has to run before the object is handed to a client, since the getters read the record
    // without asking whether it was filled. The source may be null; the picture then has no parent
    // window.
    void Bind(const FieldPictureRecord& record, std::shared_ptr<FieldPictureSource> source) {
        m_record = record;
        m_source = std::move(source);
    }
    const FieldPictureRecord& Record() const override { return m_record; }

    HRESULT get_ParentWindow(Corvane::FieldWindow** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        // A picture without a source is not an error: the client gets Nothing with S_FALSE.
        if (m_source == nullptr) return S_FALSE;
        return Guarded(PictureIid(), [&] { return m_source->ParentWindow(value); });
    }
    // Answers -1 while the colour-map layer is off, although the record still holds a quantity
    // code. Otherwise the family's code is turned back into the id a client would pass to
    // put_ColorMap.
    HRESULT get_ColorMap(std::int32_t* value) override {
        if (m_record.stress)
            return Out(value, (m_record.stressLayers & ShowSpaceStress::kStressColourMap) == 0
                                  ? -1
                                  : ShowSpaceStress::QuantityCodeToIdSA(m_record.stressCode));
        if (m_record.ac) {
            if ((m_record.acLayers & ShowSpaceEddy::kAcLayerColourMap) == 0)
                return Out(value, std::int32_t{-1});
            // An AC code packs a quantity (q) together with a phasor part (p). Just the quantity
            // becomes the id; the part is read through get_ColorComponent.
            const int q =
                ShowSpaceEddy::SplitLocalValueCode(m_record.acColourCode, m_record.problemKind).q;
            return Out(value, LocalIdOfCode(m_record.problemKind, q));
        }
        return Out(value, (m_record.layers & kPictureColourMap) == 0
                              ? -1
                              : LocalIdOfCode(m_record.problemKind, m_record.colourCode));
    }
    HRESULT put_ColorMap(std::int32_t id) override {
        // Clears the layer in all three words, whatever the family. The quantity codes stay, so
        // get_ColorRange and put_ColorRange still reach the range of the last chosen quantity
        // while the map is hidden.
        if (id == -1) {
            m_record.layers &= ~kPictureColourMap;
            m_record.acLayers &= ~ShowSpaceEddy::kAcLayerColourMap;
            m_record.stressLayers &= ~ShowSpaceStress::kStressColourMap;
            return S_OK;
        }
        if (m_record.stress) {
            // Only the stored values have a colour map (the values against a
            // contour's normal have no direction in a picture).
            if (id < kStressFirstLocalId ||
                id >= kStressFirstLocalId + ShowSpaceStress::kStressValueCount)
                return ReportError(
                    PictureIid(), E_INVALIDARG,
                    "The results have no colour map of quantity " + std::to_string(id) + ".");
            // The id was checked first because the code later indexes the range table in
            // RangeBound. With the stored ids 200-220, an id of 221 is refused and the former
            // quantity stays.
            m_record.stressCode = ShowSpaceStress::QuantityIdToCodeSA(id);
            m_record.stressLayers |= ShowSpaceStress::kStressColourMap;
            return S_OK;
        }
        if (m_record.ac) {
            const int kind = m_record.problemKind;
            const int q = ShowSpaceEddy::QuantityIdToCodeAC(id, kind);
            // The phasor part of the present code is carried over, so choosing another quantity
            // does not change the component a client set with put_ColorComponent.
            const int part = ShowSpaceEddy::SplitLocalValueCode(m_record.acColourCode, kind).p;
            // An unknown id has a negative q, which must not be packed with a part; it is kept as
            // -1 and refused by the next test.
            const int code = q < 0 ? -1 : ShowSpaceEddy::MakeLocalValueCode(q, part, kind);
            if (id >= 1000 || code < 0 || code >= ShowSpaceEddy::kLocalValueCount)
                return ReportError(
                    PictureIid(), E_INVALIDARG,
                    "The results have no colour map of quantity " + std::to_string(id) + ".");
            m_record.acColourCode = code;
            m_record.acLayers |= ShowSpaceEddy::kAcLayerColourMap;
            return S_OK;
        }
        int code = -1;
        // Ids 0-13 are their own codes and 101-105 become 14-18, so 103 gives 16. The directional
        // ids 14-17 match neither line, leave the code at -1 and are refused.
        if (id >= 0 && id <= 13) code = id;
        if (id >= 101 && id <= 105) code = id - 87;
        // The upper limit matters because the code indexes the range table of the general
        // settings.
        if (code < 0 || code >= ShowSpace::kPictureRangeCount)
            return ReportError(
                PictureIid(), E_INVALIDARG,
                "The results have no colour map of quantity " + std::to_string(id) + ".");
        m_record.colourCode = code;
        m_record.layers |= kPictureColourMap;
        return S_OK;
    }
    HRESULT get_Vectors(std::int32_t* value) override {
        if (m_record.stress)
            return Out(value, (m_record.stressLayers & ShowSpaceStress::kStressDisplacements) == 0
                                  ? -1
                                  : ShowSpaceStress::QuantityCodeToIdSA(0));
        if (m_record.ac) {
            if ((m_record.acLayers & ShowSpaceEddy::kAcLayerVectors) == 0)
                return Out(value, std::int32_t{-1});
            // The vector kind is first turned into the local value code of that vector's peak,
            // whose quantity part then gives the id. The answer therefore names the kind of
            // vector, and need not be the very id a client put.
            const int kind = m_record.problemKind;
            const int code = ShowSpaceEddy::VectorPeakCode(kind, m_record.acVectorKind);
            return Out(value,
                       LocalIdOfCode(kind, ShowSpaceEddy::SplitLocalValueCode(code, kind).q));
        }
        // The record keeps one of two choices, so the answer is 1 or 4 even when another id of the
        // same group was put: after 14 it reads 1.
        return Out(value, (m_record.layers & kPictureVectors) == 0
                              ? -1
                              : (m_record.vectorChoice == 0 ? 1 : 4));
    }
    HRESULT put_Vectors(std::int32_t id) override {
        if (id == -1) {
            m_record.layers &= ~kPictureVectors;
            // Switching vectors off also drops the quadrature vectors, while choosing a quantity
            // below switches on the in-phase layer alone. A client that wants both has to set
            // VectorsQuadrature as well.
            m_record.acLayers &=
                ~(ShowSpaceEddy::kAcLayerVectors | ShowSpaceEddy::kAcLayerVectors90);
            m_record.stressLayers &= ~ShowSpaceStress::kStressDisplacements;
            return S_OK;
        }
        if (m_record.stress) {
            // The displacement is the stress picture's one vector quantity.
            m_record.stressVectorKind = 0;
            // Any id other than -1 ends here and shows the displacements, since there is nothing
            // else to choose.
            m_record.stressLayers |= ShowSpaceStress::kStressDisplacements;
            return S_OK;
        }
        // Ids 1, 2, 3, 14 and 15 name the first vector quantity. No id is refused: in a general
        // picture everything else takes the second one.
        const bool first = id == 1 || id == 2 || id == 3 || id == 14 || id == 15;
        if (m_record.ac) {
            const bool second = id == 4 || id == 5 || id == 6 || id == 16 || id == 17;
            // AC pictures tell three kinds apart: 2 gives kind 0, 5 gives kind 1, and an id in
            // neither group gives kind 2.
            m_record.acVectorKind = first ? 0 : (second ? 1 : 2);
            m_record.acLayers |= ShowSpaceEddy::kAcLayerVectors;
            return S_OK;
        }
        m_record.vectorChoice = first ? 0 : 1;
        m_record.layers |= kPictureVectors;
        return S_OK;
    }
    HRESULT get_Tensors(std::int32_t* value) override {
        if (!m_record.stress ||
            (m_record.stressLayers & ShowSpaceStress::kStressPrincipalCrosses) == 0)
            return Out(value, std::int32_t{-1});
        return Out(value, std::int32_t{m_record.stressTensor == 1 ? kStressPrincipalStrainId
                                                                  : kStressPrincipalStressId});
    }
    HRESULT put_Tensors(std::int32_t id) override {
        // Pictures without tensors accept the call and stay as they are, so a client can set the
        // same properties on results of any family.
        if (!m_record.stress) return S_OK;
        if (id == -1) {
            m_record.stressLayers &= ~ShowSpaceStress::kStressPrincipalCrosses;
            return S_OK;
        }
        m_record.stressTensor = PictureIsStrainId(id) ? 1 : 0;
        m_record.stressLayers |= ShowSpaceStress::kStressPrincipalCrosses;
        return S_OK;
    }
    HRESULT get_Isolines(VARIANT_BOOL* value) override {
        // Both AC isoline bits are passed, and either one is enough to answer true: with just
        // IsolinesQuadrature on, this property also reads true.
        return Layer(value, kPictureIsolines,
                     ShowSpaceEddy::kAcLayerIsolines | ShowSpaceEddy::kAcLayerIsolines90, 0);
    }
    HRESULT put_Isolines(VARIANT_BOOL on) override {
        // For AC this sets or clears the in-phase and quadrature isolines together. To show one of
        // them alone, a client sets this first and IsolinesQuadrature afterwards.
        return SetLayer(on, kPictureIsolines,
                        ShowSpaceEddy::kAcLayerIsolines | ShowSpaceEddy::kAcLayerIsolines90, 0);
    }
    HRESULT get_Mesh(VARIANT_BOOL* value) override {
        return Layer(value, kPictureMesh, ShowSpaceEddy::kAcLayerMesh,
                     ShowSpaceStress::kStressMesh);
    }
    HRESULT put_Mesh(VARIANT_BOOL on) override {
        return SetLayer(on, kPictureMesh, ShowSpaceEddy::kAcLayerMesh,
                        ShowSpaceStress::kStressMesh);
    }
    HRESULT get_DeformedMesh(VARIANT_BOOL* value) override {
        // Zero bits stand for families that have no such layer: reading gives false and setting
        // changes nothing, yet both succeed.
        return Layer(value, 0, 0, ShowSpaceStress::kStressDeformedGrid);
    }
    HRESULT put_DeformedMesh(VARIANT_BOOL on) override {
        return SetLayer(on, 0, 0, ShowSpaceStress::kStressDeformedGrid);
    }
    HRESULT get_DeformedBoundary(VARIANT_BOOL* value) override {
        return Layer(value, 0, 0, ShowSpaceStress::kStressDeformedEdges);
    }
    HRESULT put_DeformedBoundary(VARIANT_BOOL on) override {
        return SetLayer(on, 0, 0, ShowSpaceStress::kStressDeformedEdges);
    }
    HRESULT get_IsolinesQuadrature(VARIANT_BOOL* value) override {
        return Layer(value, 0, ShowSpaceEddy::kAcLayerIsolines90, 0);
    }
    HRESULT put_IsolinesQuadrature(VARIANT_BOOL on) override {
        return SetLayer(on, 0, ShowSpaceEddy::kAcLayerIsolines90, 0);
    }
    HRESULT get_VectorsQuadrature(VARIANT_BOOL* value) override {
        return Layer(value, 0, ShowSpaceEddy::kAcLayerVectors90, 0);
    }
    HRESULT put_VectorsQuadrature(VARIANT_BOOL on) override {
        return SetLayer(on, 0, ShowSpaceEddy::kAcLayerVectors90, 0);
    }
    HRESULT get_VectorGridStep(double* value) override {
        if (m_record.stress) return Out(value, double{m_record.stressSettings.gridStep});
        if (m_record.ac) return Out(value, double{m_record.acSettings.gridStep});
        return Out(value, double{m_record.settings.gridStep});
    }
    HRESULT put_VectorGridStep(double value) override {
        if (m_record.stress) {
            ShowSpaceStress::StressPictureSettings& s = m_record.stressSettings;
            if (const HRESULT hr = PicturePositive(value, m_record.stressAutomatic.gridStep,
                                                   &s.gridStep, "The vector grid step");
                hr != S_OK)
                return hr;
            // The automatic settings keep a raw step beside the step, so restoring takes each from
            // its own field. A step given by the client is stored as both.
            s.gridStepRaw =
                PictureIsAutomatic(value) ? m_record.stressAutomatic.gridStepRaw : s.gridStep;
            return S_OK;
        }
        if (m_record.ac)
            return PicturePositive(value, m_record.acAutomatic.gridStep,
                                   &m_record.acSettings.gridStep, "The vector grid step");
        float step = 0.0f;
        if (const HRESULT hr =
                PicturePositive(value, m_record.automatic.gridStep, &step, "The vector grid step");
            hr != S_OK)
            return hr;
        // Both fields are written after the value has passed, so a refused step leaves the pair as
        // it was.
        m_record.settings.gridStep = step;
        m_record.settings.gridStepRaw =
            PictureIsAutomatic(value) ? m_record.automatic.gridStepRaw : step;
        return S_OK;
    }
    HRESULT get_IsolineStep(double* value) override {
        // Stress pictures have no isolines.
        if (m_record.stress) return Out(value, 1.0);
        if (m_record.ac) return Out(value, double{m_record.acSettings.isolineStep});
        return Out(value, double{m_record.settings.isolineStep});
    }
    HRESULT put_IsolineStep(double value) override {
        if (m_record.stress) return S_OK;
        if (m_record.ac)
            return PicturePositive(value, m_record.acAutomatic.isolineStep,
                                   &m_record.acSettings.isolineStep, "The isoline step");
        float step = 0.0f;
        if (const HRESULT hr =
                PicturePositive(value, m_record.automatic.isolineStep, &step, "The isoline step");
            hr != S_OK)
            return hr;
        m_record.settings.isolineStep = step;
        m_record.settings.isolineStepRaw = step;
        return S_OK;
    }
    HRESULT get_VectorScale(double* value) override {
        if (m_record.stress) return Out(value, double{m_record.stressSettings.vectorScale});
        if (m_record.ac)
            return Out(value, double{m_record.acSettings.vectorScale[AcVectorIndex()]});
        // Each vector choice has a scale of its own. After put_Vectors(4), a scale of 2 goes into
        // entry 1 and the scale of the first choice in entry 0 is kept.
        return Out(value, double{m_record.settings.vectorScale[VectorIndex()]});
    }
    HRESULT put_VectorScale(double value) override {
        if (m_record.stress)
            return PicturePositive(value, m_record.stressAutomatic.vectorScale,
                                   &m_record.stressSettings.vectorScale, "The vector scale");
        if (m_record.ac) {
            // One index serves both the settings and the automatic values, so the marker restores
            // the scale of the vector kind shown now and no other.
            const int k = AcVectorIndex();
            return PicturePositive(value, m_record.acAutomatic.vectorScale[k],
                                   &m_record.acSettings.vectorScale[k], "The vector scale");
        }
        const int i = VectorIndex();
        return PicturePositive(value, m_record.automatic.vectorScale[i],
                               &m_record.settings.vectorScale[i], "The vector scale");
    }
    HRESULT get_TensorScale(double* value) override {
        if (!m_record.stress) return Out(value, 0.0);
        return Out(value, double{m_record.stressSettings.principalScale[TensorIndex()]});
    }
    HRESULT put_TensorScale(double value) override {
        if (!m_record.stress) return S_OK;
        // Stress crosses and strain crosses have separate scales, so put_Tensors has to come
        // before this call when the client means the other kind.
        const int t = TensorIndex();
        return PicturePositive(value, m_record.stressAutomatic.principalScale[t],
                               &m_record.stressSettings.principalScale[t], "The tensor scale");
    }
    HRESULT get_ColorRange(std::int32_t index, double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0.0;
        // The index is checked here because RangeBound uses it without a check of its own.
        if (index != 0 && index != 1) return PictureError(10024, RangeIndexText());
        // When the present code has no range the answer stays 0 and the call still succeeds.
        if (float* bound = RangeBound(index, false)) *value = *bound;
        return S_OK;
    }
    HRESULT put_ColorRange(std::int32_t index, double value) override {
        if (index != 0 && index != 1) return PictureError(10024, RangeIndexText());
        float* bound = RangeBound(index, false);
        if (bound == nullptr) return S_OK;
        // The automatic bound is looked up with the same code as the one above, which has already
        // passed the limits, so the second lookup cannot give null.
        if (PictureIsAutomatic(value)) {
            *bound = *RangeBound(index, true);
            return S_OK;
        }
        // Unlike steps and scales, a bound may be zero or negative, so just its size is limited to
        // what a float can hold.
        if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
            return ReportError(PictureIid(), E_INVALIDARG, "A colour range bound is not finite.");
        *bound = static_cast<float>(value);
        return S_OK;
    }
    HRESULT get_ColorLevels(std::int32_t* value) override {
        if (m_record.stress) return Out(value, m_record.stressSettings.levels);
        return Out(value, m_record.ac ? m_record.acSettings.levels : m_record.settings.levels);
    }
    HRESULT put_ColorLevels(std::int32_t value) override {
        if (ShowSpace::CheckLevelCount(value) != 0)
            return PictureError(34029, "The number of colour levels must be between " +
                                           std::to_string(ShowSpace::kMinColourLevels) + " and " +
                                           std::to_string(ShowSpace::kMaxColourLevels) + ".");
        // The count is common to the three families and is written to each, without asking which
        // one the record uses.
        m_record.settings.levels = value;
        m_record.acSettings.levels = value;
        m_record.stressSettings.levels = value;
        return S_OK;
    }
    HRESULT get_DeformationScale(double* value) override {
        if (!m_record.stress) return Out(value, 0.0);
        return Out(value, double{m_record.stressSettings.deformationScale});
    }
    HRESULT put_DeformationScale(double value) override {
        if (!m_record.stress) return S_OK;
        return PicturePositive(value, m_record.stressAutomatic.deformationScale,
                               &m_record.stressSettings.deformationScale, "The deformation scale");
    }
    HRESULT get_ColorComponent(std::int32_t* value) override {
        if (!m_record.ac) return Out(value, std::int32_t{0});
        return Out(
            value,
            std::int32_t{
                ShowSpaceEddy::SplitLocalValueCode(m_record.acColourCode, m_record.problemKind).p});
    }
    HRESULT put_ColorComponent(std::int32_t value) override {
        // The component is checked for every family, although pictures other than AC then ignore
        // it.
        if (value < 0 || value > 2) return ReportErrorId(PictureIid(), 30031);
        if (m_record.ac) {
            const int kind = m_record.problemKind;
            const int q = ShowSpaceEddy::SplitLocalValueCode(m_record.acColourCode, kind).q;
            // The quantity is kept and the part replaced, the counterpart of put_ColorMap. As
            // ranges are kept per code, the colour range a client reads or sets afterwards is that
            // of the new component.
            const int code = ShowSpaceEddy::MakeLocalValueCode(q, value, kind);
            // A combination that has no valid code leaves the former one in place, and the call
            // still answers S_OK.
            if (code >= 0 && code < ShowSpaceEddy::kLocalValueCount) m_record.acColourCode = code;
        }
        return S_OK;
    }
    HRESULT get_Phase(double* value) override {
        // The record holds the cosine and sine rather than the angle, so the answer lies between
        // -180 and 180 degrees: a phase put as 270 reads back as about -90, and whole turns are
        // lost.
        return Out(value,
                   std::atan2(m_record.phaseSin, m_record.phaseCos) * 180.0 / std::numbers::pi);
    }
    HRESULT put_Phase(double degrees) override {
        // An infinite or undefined angle would turn both stored components into NaN, which every
        // later reading would carry on.
        if (!std::isfinite(degrees))
            return ReportError(PictureIid(), E_INVALIDARG, "The phase is not a finite number.");
        m_record.phaseCos = CosDeg(degrees);
        m_record.phaseSin = SinDeg(degrees);
        return S_OK;
    }

  private:
    // Both parameters must deduce the same type, which is why callers spell out double{...} or
    // std::int32_t{...} around floats and plain numbers. It also holds the null check for the
    // getters that go through it.
    template <class T>
    static HRESULT Out(T* out, T value) {
        if (out == nullptr) return E_POINTER;
        *out = value;
        return S_OK;
    }
    // A layer of the general picture (`bit`), of the AC picture (`acBits`,
    // any of them set reads as set) or of the stress picture
    // (`stressBits`); 0 where the family has no such layer.
    int& LayerWord() {
        // Returns a reference, so SetLayer changes the record in place.
        return m_record.stress ? m_record.stressLayers
                               : (m_record.ac ? m_record.acLayers : m_record.layers);
    }
    // The tests must follow the same order as in LayerWord, because the bits chosen here mean
    // something only in the word chosen there.
    int LayerBits(int bit, int acBits, int stressBits) const {
        return m_record.stress ? stressBits : (m_record.ac ? acBits : bit);
    }
    HRESULT Layer(VARIANT_BOOL* value, int bit, int acBits, int stressBits) {
        // With zero bits the result is false, which is how a missing layer reads as off.
        const bool on = (LayerWord() & LayerBits(bit, acBits, stressBits)) != 0;
        return Out(value, on ? VARIANT_TRUE : VARIANT_FALSE);
    }
    HRESULT SetLayer(VARIANT_BOOL on, int bit, int acBits, int stressBits) {
        int& layers = LayerWord();
        const int bits = LayerBits(bit, acBits, stressBits);
        if (on != 0)
            layers |= bits;
        else
            layers &= ~bits;
        return S_OK;
    }
    // Any stored value other than 1 counts as the stresses, which keeps the index within the two
    // scales.
    int TensorIndex() const { return m_record.stressTensor == 1 ? 1 : 0; }
    int VectorIndex() const { return m_record.vectorChoice == 1 ? 1 : 0; }
    int AcVectorIndex() const {
        // A kind outside the table falls back to the first scale, so the result can index
        // vectorScale directly.
        return m_record.acVectorKind >= 0 && m_record.acVectorKind < ShowSpaceEddy::kAcVectorKinds
                   ? m_record.acVectorKind
                   : 0;
    }
    // The bound of the colour-map code, in the settings or the automatic
    // ones; null without a code that has one.
    float* RangeBound(int index, bool automatic) {
        // The pointer leads into m_record, so writing through it changes the picture's settings.
        // The code is checked against its family's table, but the index is taken as given and has
        // to be 0 or 1.
        if (m_record.stress) {
            const int code = m_record.stressCode;
            if (code < 0 || code >= ShowSpaceStress::kStressValueCount) return nullptr;
            return &(automatic ? m_record.stressAutomatic : m_record.stressSettings)
                        .range[code][index];
        }
        if (m_record.ac) {
            const int code = m_record.acColourCode;
            if (code < 0 || code >= ShowSpaceEddy::kLocalValueCount) return nullptr;
            return &(automatic ? m_record.acAutomatic : m_record.acSettings).range[code][index];
        }
        const int code = m_record.colourCode;
        if (code < 0 || code >= ShowSpace::kPictureRangeCount) return nullptr;
        return &(automatic ? m_record.automatic : m_record.settings).range[code][index];
    }
    static std::string RangeIndexText() {
        return "The index of a colour range must be 0 (lower bound) or 1 (upper bound).";
    }

    // The picture's own copy; later changes to the record it was made from do not reach it.
    FieldPictureRecord m_record;
    // Shared with whoever supplied it, and asked just for the parent window. May be null.
    std::shared_ptr<FieldPictureSource> m_source;
};

}  // namespace

HRESULT NewFieldPictureObject(const FieldPictureRecord& record,
                              std::shared_ptr<FieldPictureSource> source,
                              Corvane::FieldPicture** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoFieldPicture>* object = nullptr;
    if (const HRESULT hr = ComObject<CoFieldPicture>::CreateInstance(&object); FAILED(hr))
        return hr;
    // Holds the object until the function returns, so a failing query further down does not leave
    // it behind.
    ComPtr<CoFieldPicture> held(object);
    // The record has to be in place before the query hands the object to the caller.
    held->Bind(record, std::move(source));
    // The caller's reference comes from this query, separate from the one held here.
    return held->QueryInterface(PictureIid(), reinterpret_cast<void**>(out));
}

bool FieldPictureRecordOf(Corvane::FieldPicture* picture, FieldPictureRecord* out) {
    if (picture == nullptr) return false;
    ComPtr<IFieldPictureIdentity> own =
        ComPtr<Corvane::FieldPicture>(picture).As<IFieldPictureIdentity>();
    if (!own) return false;
    // Copies the settings as they stand now; later puts on the picture do not change *out. With a
    // null out the function just tells whether the picture is one of the program's own.
    if (out != nullptr) *out = own->Record();
    return true;
}

}  // namespace Automation

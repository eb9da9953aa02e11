#include "automation/results/result_object.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <numbers>

#include "automation/labels/label_values.h"
#include "automation/results/circuit_result_object.h"
#include "automation/results/contour_object.h"
#include "automation/results/quantity_object.h"
#include "automation/results/result_values.h"
#include "automation/results/window_quantity_ids.h"
#include "automation/value_objects.h"
#include "platform/com/safearray.h"
#include "post/contour_integration.h"
#include "post/integral_tables.h"
#include "post/local_values.h"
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
    static constexpr int kGrad = 2;
    static constexpr int kKGrad = 5;
    static constexpr int kEnergy = 8;
    static constexpr bool kStress = false;
};
struct StressPointRecord {
    static constexpr int kSize = 21;
    static constexpr int kGrad = 15;  // the normal strains
    static constexpr int kKGrad = 9;  // the normal stresses
    static constexpr int kEnergy = -1;
    static constexpr bool kStress = true;
};

bool IsGeneralFamily(int problemKind) {
    return problemKind != 4 && problemKind != 6 && problemKind != 8;
}

// ---------------------------------------------------------------------------
// Field points of the general family.

template <class Derived, class Itf, class Record = GeneralPointRecord>
class CoResultFieldPointBase : public DispatchImpl<Derived, Itf>,
                               public SupportErrorInfoImpl<Itf, Corvane::FieldPoint> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;

    void Attach(CShowDocThunk* owner) { m_owner = ComPtr<CShowDocThunk>(owner); }

    // Evaluates at (x, y) of the current position: S_OK inside the solved
    // region, S_FALSE outside (every value 0, no material).
    HRESULT Evaluate() {
        ShowSpace::ShowDoc* doc = m_owner ? m_owner->ResultDocument() : nullptr;
        if (doc == nullptr) return ReportErrorId(Itf::kIid, kIdsDocumentClosed);
        const float x = static_cast<float>(m_x);
        const float y = static_cast<float>(m_y);
        std::unique_ptr<ShowSpace::IResultFamily> family;
        if constexpr (Record::kStress) {
            auto* stress = dynamic_cast<ShowSpaceStress::ShowDoc*>(doc);
            if (stress == nullptr) return ReportErrorId(Itf::kIid, kIdsDocumentClosed);
            family = ShowSpaceStress::MakeStressFamily(*stress);
        } else {
            family = ShowSpace::MakeScalarFamily(*doc);
        }
        float values[ShowSpace::kMaxFamilyCodes] = {};
        const bool inside = family->ValuesAt(x, y, values);
        for (float& v : m_record) v = 0.0f;
        m_k[0] = m_k[1] = 0.0f;
        if (!inside || values[0] == FLT_MAX) return S_FALSE;
        for (int i = 0; i < Record::kSize; ++i) m_record[i] = values[i];
        if constexpr (!Record::kStress) {
            const ShowSpace::BlockMaterial material =
                ShowSpace::BlockMaterial::Of(doc->GetCurrentBlock());
            ShowSpace::MaterialAt(ShowSpace::ContextOf(*doc), material, values[0],
                                  FloatPoint{values[2], values[3]}, m_k);
        }
        return S_OK;
    }
    void Place(double x, double y) {
        m_x = x;
        m_y = y;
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
    HRESULT put_R(double value) override {
        const double a =
            (m_x == 0.0 && m_y == 0.0) ? 0.0 : std::atan2(m_y, m_x) * 180.0 / std::numbers::pi;
        return MoveTo(value * CosDeg(a), value * SinDeg(a));
    }
    HRESULT put_Angle(double value) override {
        const double r = std::hypot(m_x, m_y);
        const double degrees = value * 180.0 / std::numbers::pi;
        return MoveTo(r * CosDeg(degrees), r * SinDeg(degrees));
    }

    // FieldPoint.
    HRESULT get_Potential(double* value) override { return Out(value, Value(0)); }
    HRESULT get_Grad(Corvane::Point** value) override { return PointOf(Record::kGrad, value); }
    HRESULT get_KGrad(Corvane::Point** value) override { return PointOf(Record::kKGrad, value); }
    HRESULT get_K(Corvane::DMatrix** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if constexpr (Record::kStress)
            return ReportNotAvailable(Itf::kIid, "The elastic moduli of a stress point (K)");
        return SUCCEEDED(NewDMatrixObject(m_k[0], m_k[1], value)) ? S_OK : S_FALSE;
    }
    HRESULT get_Energy(double* value) override {
        return Out(value, Record::kEnergy >= 0 ? Value(Record::kEnergy) : 0.0);
    }
    HRESULT Clear() override {
        for (float& v : m_record) v = 0.0f;
        return S_OK;
    }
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
    double Value(int i) const { return static_cast<double>(m_record[i]); }
    template <class T>
    static HRESULT Out(T* out, T value) {
        if (out == nullptr) return E_POINTER;
        *out = value;
        return S_OK;
    }
    HRESULT PointOf(int first, Corvane::Point** value) const {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return SUCCEEDED(NewPointObject(Value(first), Value(first + 1), value)) ? S_OK : S_FALSE;
    }

  private:
    // The position is read back in single precision, as the evaluation
    // takes it.
    HRESULT MoveTo(double x, double y) {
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

class CoResultFieldPointES
    : public CoResultFieldPointBase<CoResultFieldPointES, Corvane::FieldPointES> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::FieldPointES, Corvane::FieldPoint, Corvane::Point,
                              ISupportErrorInfo>(this, iid);
    }
    HRESULT get_U(double* value) override { return get_Potential(value); }
    HRESULT get_E(Corvane::Point** value) override { return get_Grad(value); }
    HRESULT get_D(Corvane::Point** value) override { return get_KGrad(value); }
    HRESULT get_Permittivity(Corvane::DMatrix** value) override { return get_K(value); }
    HRESULT get_GradE(Corvane::HMatrix** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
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
    HRESULT get_Jtotal(double* value) override { return Out(value, Value(14)); }
    HRESULT get_Jeddies(double* value) override { return Out(value, Value(16)); }
    HRESULT get_Jsource(double* value) override { return Out(value, Value(15)); }
    HRESULT get_Conductivity(double* value) override { return Out(value, Value(18)); }
    HRESULT get_Losses(double* value) override { return Out(value, Value(17)); }
};

class CoResultFieldPointSA
    : public CoResultFieldPointBase<CoResultFieldPointSA, Corvane::FieldPointSA,
                                    StressPointRecord> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::FieldPointSA, Corvane::FieldPoint, Corvane::Point,
                              ISupportErrorInfo>(this, iid);
    }
    HRESULT get_Displacement(Corvane::Point** value) override { return PointOf(12, value); }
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
    HRESULT TensorOf(int first, Corvane::HMatrix** value) const {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return SUCCEEDED(CoHMatrix::Create(Value(first), Value(first + 1), Value(first + 2), value))
                   ? S_OK
                   : S_FALSE;
    }
};

// A new field point of class T, placed at (x, y) and evaluated there,
// into a FieldPoint out pointer. S_OK also outside the solved region.
template <class T>
HRESULT NewResultFieldPoint(CShowDocThunk* owner, float x, float y, Corvane::FieldPoint** out) {
    ComObject<T>* object = nullptr;
    if (FAILED(ComObject<T>::CreateInstance(&object))) return S_FALSE;
    ComPtr<T> held(object);
    held->Attach(owner);
    held->Place(x, y);
    const HRESULT hr = held->Evaluate();
    if (FAILED(hr)) return hr;
    return SUCCEEDED(held->QueryInterface(Corvane::FieldPoint::kIid, reinterpret_cast<void**>(out)))
               ? S_OK
               : S_FALSE;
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
    if (count <= 0) return -1;
    if (t <= times[0]) return 0;
    if (t >= times[count - 1]) return count - 1;
    for (int i = 0; i + 1 < count; ++i) {
        if (t < times[i + 1]) return (t - times[i] > times[i + 1] - t) ? i + 1 : i;
    }
    return count - 1;
}

ShowSpace::ShowDoc* CShowDocThunk::ResultDocument() const {
    if (IsDisconnected()) return nullptr;
    return dynamic_cast<ShowSpace::ShowDoc*>(GetAttachedDocument());
}

ShowSpace::ShowDoc* CShowDocThunk::Served(HRESULT* hr) const {
    *hr = Usable(ResultIid());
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
        if (point == nullptr) return E_POINTER;
        double x = 0.0;
        double y = 0.0;
        GetPointCoordinates(point, &x, &y);
        const float fx = static_cast<float>(x);
        const float fy = static_cast<float>(y);
        if (doc->GetProblemKind() == 4 && dynamic_cast<ShowSpaceStress::ShowDoc*>(doc) != nullptr)
            return NewResultFieldPoint<CoResultFieldPointSA>(this, fx, fy, result);
        if (!IsGeneralFamily(doc->GetProblemKind()))
            return ResultNotAvailable("Local values of AC results (GetLocalValues)");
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
        if (!std::isfinite(value))
            return ReportError(ResultIid(), E_INVALIDARG, "The time is not a finite number.");
        const ShowSpace::CResult* r = doc->GetResult();
        if (r == nullptr) return S_OK;
        const std::vector<ShowSpace::TimeLayer>& layers = r->GetLayers();
        std::vector<float> times;
        times.reserve(layers.size());
        for (const ShowSpace::TimeLayer& layer : layers) times.push_back(layer.time);
        const int chosen = NearestLayerIndex(times.data(), static_cast<int>(times.size()), value);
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
        if (r == nullptr || r->GetLayers().empty()) return S_OK;
        const std::vector<ShowSpace::TimeLayer>& layers = r->GetLayers();
        SAFEARRAY* array =
            SafeArrayCreateVector(VT_R8, 0, static_cast<std::uint32_t>(layers.size()));
        if (array == nullptr) return E_OUTOFMEMORY;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const std::int32_t index = static_cast<std::int32_t>(i);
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
        if (problem == nullptr) return S_FALSE;
        return GetDocumentObject(*problem, result);
    });
}

ResultViewHooks& GetResultViewHooks() {
    static ResultViewHooks hooks;
    return hooks;
}

HRESULT CShowDocThunk::GetIntegral(std::int32_t quantityId, Corvane::Contour* contour,
                                   Corvane::Quantity** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded(ResultIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        if (contour != nullptr && !IsOwnContourObject(contour))
            return ReportError(ResultIid(), E_INVALIDARG,
                               "The contour is not a contour of this program.");
        if (!IsGeneralFamily(doc->GetProblemKind()))
            return ResultNotAvailable("Integrals of AC and stress results (GetIntegral)");
        const int code = IntegralCodeOfId(doc->GetProblemKind(), quantityId);
        if (code < 0 && quantityId >= 5000)
            return ReportError(ResultIid(), E_INVALIDARG,
                               "The results do not know this quantity id.");
        if (code < 0 || code > 103) return ReportErrorId(ResultIid(), kIdsNotIntegral);
        std::shared_ptr<ContourHost> host;
        if (contour != nullptr) {
            host = ContourHostOf(contour);
            if (host != nullptr && &host->Document() != doc)
                return ReportError(ResultIid(), E_INVALIDARG,
                                   "The contour belongs to other results.");
        } else if (GetResultViewHooks().firstContour) {
            host = GetResultViewHooks().firstContour(*doc);
        }
        if (host == nullptr) return S_FALSE;
        const ShowSpace::IntegralEntry* entry =
            ShowSpace::FindIntegralEntry(doc->GetFieldKind(), doc->GetProblemKind(), code);
        if (entry == nullptr) return ReportErrorId(ResultIid(), kIdsIntegralNotOffered);
        const std::uint32_t descriptor = entry->Descriptor();
        ShowSpace::IntegralResult record;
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

// ---- Not in this build ----

HRESULT CShowDocThunk::SavePictureState(BSTR) {
    return ResultNotAvailable("The field window's picture state (SavePictureState)");
}
HRESULT CShowDocThunk::LoadPictureState(BSTR) {
    return ResultNotAvailable("The field window's picture state (LoadPictureState)");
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
        if (const HRESULT given = WindowContourHost(doc, contour, &host); given != S_OK)
            return given;
        if (!WindowQuantityIdsServed(doc->GetProblemKind()))
            return ResultNotAvailable(
                "The XY plot window's object of AC results (GetXYPlotWindow)");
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
        if (!WindowQuantityIdsServed(doc->GetProblemKind()))
            return ResultNotAvailable("The table window's object of AC results (GetTableWindow)");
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
        ComPtr<Corvane::Point> given = ComPtr<Corvane::Point>(point).As<Corvane::Point>();
        if (given) GetPointCoordinates(given.Get(), &x, &y);
        return GetResultViewHooks().timeTableWindow(
            *doc, static_cast<bool>(given), static_cast<float>(x), static_cast<float>(y), result);
    });
}
HRESULT CShowDocThunk::GetLocalQuantities(Corvane::Point*, Corvane::FieldQuantities** result) {
    return ResultNotAvailable(result, "Quantity lists of results (GetLocalQuantities)");
}
HRESULT CShowDocThunk::GetIntegralQuantities(Corvane::Contour*, Corvane::FieldQuantities** result) {
    return ResultNotAvailable(result, "Quantity lists of results (GetIntegralQuantities)");
}
HRESULT CShowDocThunk::GetSelectionIntegral(std::int32_t, Corvane::Quantity** result) {
    return ResultNotAvailable(result, "Integrals of results (GetSelectionIntegral)");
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
        if (dynamic_cast<ShowSpaceStress::ShowDoc*>(doc) != nullptr) return E_NOTIMPL;
        if (!doc->HasCircuit()) return S_FALSE;
        // The circuit window comes up as the user's command brings it.
        doc->OnDocumentCommand(ShowSpace::ShowCommand::kCircuitWindow, nullptr);
        if (doc->GetCircuitResult() == nullptr) return S_FALSE;
        return SUCCEEDED(NewCircuitResultObject(this, result)) ? S_OK : S_FALSE;
    });
}

ShowSpace::ShowDoc* ResultDocumentOf(Corvane::IResult* result) {
    // Only this program's results objects are asked: they are all thunks.
    return result != nullptr ? static_cast<CShowDocThunk*>(result)->ResultDocument() : nullptr;
}

}  // namespace Automation

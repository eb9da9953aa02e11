/*
 * Fills small COM value objects and answers their properties by computing from a few stored
 * doubles. The New... functions at the end create an object through NewResultValue, set its
 * numbers and, for the complex types, a phase cosine and sine. The getters derive magnitudes,
 * angles and instantaneous values from those numbers on each call, so nothing derived is cached
 * and a put shows in the next get. The ellipse properties of the complex vector go through
 * EllipseOf. Scalars leave through ResultValueOut and plane vectors as new Points through
 * ResultValuePoint.
 */
#include "automation/results/result_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "automation/value_objects.h"
#include "platform/com/com_ptr.h"

namespace Automation {

namespace {

constexpr double kResultRadToDeg = 180.0 / std::numbers::pi;

// Clears *out first, so a failure leaves the caller with null. The fill callback runs before the
// interface is handed out, so a client does not see a half-set object. The reference in *out is
// the one QueryInterface adds; held drops its own on return, which also frees the object if the
// query fails.
template <class T, class I, class Fill>
HRESULT NewResultValue(I** out, Fill&& fill) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<T>* object = nullptr;
    if (const HRESULT hr = ComObject<T>::CreateInstance(&object); FAILED(hr)) return hr;
    ComPtr<T> held(object);
    fill(*object);
    return held->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(out));
}

template <class T>
HRESULT ResultValueOut(T* out, T value) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
}

// A new Point into a Point out pointer; S_FALSE with Nothing when it cannot
// be made.
HRESULT ResultValuePoint(double x, double y, Corvane::Point** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // S_FALSE passes a SUCCEEDED test, so C++ callers have to check the pointer as well.
    return SUCCEEDED(NewPointObject(x, y, out)) ? S_OK : S_FALSE;
}

// Phase factors of Instant: the stored ones for the default argument.
void ResultValuePhase(double phase, double storedCos, double storedSin, double* c, double* s) {
    // Exact comparison is intended: the default argument arrives unchanged as this constant, and
    // any other number is taken as an angle in degrees.
    if (phase == kStoredPhase) {
        *c = storedCos;
        *s = storedSin;
    } else {
        *c = CosDeg(phase);
        *s = SinDeg(phase);
    }
}

}  // namespace

// ---- DMatrix ----

HRESULT CoDMatrix::get_XX(double* value) { return ResultValueOut(value, m_xx); }
HRESULT CoDMatrix::put_XX(double value) {
    m_xx = value;
    return S_OK;
}
HRESULT CoDMatrix::get_YY(double* value) { return ResultValueOut(value, m_yy); }
HRESULT CoDMatrix::put_YY(double value) {
    m_yy = value;
    return S_OK;
}
// Compares signed values, not magnitudes: -5 and 2 give 2.
HRESULT CoDMatrix::get_Principal(double* value) {
    return ResultValueOut(value, std::max(m_xx, m_yy));
}

// ---- ComplexValue ----

HRESULT CoComplexValue::get_Re(double* value) { return ResultValueOut(value, m_re); }
HRESULT CoComplexValue::put_Re(double value) {
    m_re = value;
    return S_OK;
}
HRESULT CoComplexValue::get_Im(double* value) { return ResultValueOut(value, m_im); }
HRESULT CoComplexValue::put_Im(double value) {
    m_im = value;
    return S_OK;
}
HRESULT CoComplexValue::get_Abs(double* value) {
    return ResultValueOut(value, std::hypot(m_re, m_im));
}
// Rescales along the present direction: 3 + 4i with 10 put becomes 6 + 8i. A negative value turns
// it round, and putting 0 loses the angle, so a later put starts from angle 0.
HRESULT CoComplexValue::put_Abs(double value) {
    // The explicit zero test is needed because atan2 with a negative zero can answer 180 degrees
    // instead of 0.
    const double angle =
        (m_re == 0.0 && m_im == 0.0) ? 0.0 : std::atan2(m_im, m_re) * kResultRadToDeg;
    m_re = value * CosDeg(angle);
    m_im = value * SinDeg(angle);
    return S_OK;
}
HRESULT CoComplexValue::get_Arg(double* value) {
    const double angle =
        (m_re == 0.0 && m_im == 0.0) ? 0.0 : std::atan2(m_im, m_re) * kResultRadToDeg;
    return ResultValueOut(value, angle);
}
// The magnitude is taken before either part is overwritten, as both new parts depend on both old
// ones. A zero value stays zero whatever the angle.
HRESULT CoComplexValue::put_Arg(double value) {
    const double magnitude = std::hypot(m_re, m_im);
    m_re = magnitude * CosDeg(value);
    m_im = magnitude * SinDeg(value);
    return S_OK;
}
// For 3 + 4i a phase of 0 gives 3 and a phase of 90 gives 4. With the stored pair at its initial
// 0, 0 the default argument gives 0.
HRESULT CoComplexValue::get_Instant(double phase, double* value) {
    double c = 0.0;
    double s = 0.0;
    ResultValuePhase(phase, m_cos, m_sin, &c, &s);
    return ResultValueOut(value, m_re * c + m_im * s);
}
// The mean square of re cos + im sin over a full period is half the sum of the squares; 3 + 4i
// gives sqrt(12.5), about 3.54.
HRESULT CoComplexValue::get_RMS(double* value) {
    return ResultValueOut(value, std::sqrt((m_re * m_re + m_im * m_im) / 2.0));
}
HRESULT CoComplexValue::get_Amplitude(double* value) {
    return ResultValueOut(value, std::hypot(m_re, m_im));
}

// ---- ComplexVector ----

OscillationEllipse EllipseOf(double reX, double reY, double imX, double imY) {
    OscillationEllipse e;
    const double a = 2.0 * (reX * imX + reY * imY);
    const double b = (reX * reX + reY * reY) - (imX * imX + imY * imY);
    if (a == 0.0 && b == 0.0) {
        e.majorX = reX;
        e.majorY = reY;
        const double turn = reY * imX - reX * imY;
        e.axisRatio = turn > 0.0 ? 1.0 : (turn < 0.0 ? -1.0 : 0.0);
        return e;
    }
    const double theta = std::atan2(a, b) / 2.0;
    e.maxPhase = theta * 57.29577951308232;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    e.majorX = reX * c + imX * s;
    e.majorY = reY * c + imY * s;
    // The vector a quarter period after the maximum, which is the minor semi-axis.
    const double minorX = imX * c - reX * s;
    const double minorY = imY * c - reY * s;
    // |N| / |M| with the sense of turning: the ratio of the components
    // (-Ny / Mx) would divide rounding crumbs where M lies along y.
    const double major = std::hypot(e.majorX, e.majorY);
    const double turn = reY * imX - reX * imY;  // > 0: clockwise
    // Without turning, the tip moves on a line and the ratio keeps its initial 0; the test on
    // major also prevents a division by zero.
    if (major != 0.0 && turn != 0.0)
        e.axisRatio = (turn > 0.0 ? 1.0 : -1.0) * std::hypot(minorX, minorY) / major;
    return e;
}

// The Point is a separate object: changing it does not change this vector until it is put back.
HRESULT CoComplexVector::get_Re(Corvane::Point** value) {
    return ResultValuePoint(m_reX, m_reY, value);
}
HRESULT CoComplexVector::get_Im(Corvane::Point** value) {
    return ResultValuePoint(m_imX, m_imY, value);
}
// The coordinates are copied into the fields at once and no reference to the Point is kept.
HRESULT CoComplexVector::put_Re(Corvane::Point* value) {
    if (value == nullptr) return S_FALSE;
    value->get_X(&m_reX);
    return value->get_Y(&m_reY);
}
HRESULT CoComplexVector::put_Im(Corvane::Point* value) {
    if (value == nullptr) return S_FALSE;
    value->get_X(&m_imX);
    return value->get_Y(&m_imY);
}
HRESULT CoComplexVector::get_AxisRatio(double* value) {
    return ResultValueOut(value, EllipseOf(m_reX, m_reY, m_imX, m_imY).axisRatio);
}
HRESULT CoComplexVector::get_MaxPhase(double* value) {
    return ResultValueOut(value, EllipseOf(m_reX, m_reY, m_imX, m_imY).maxPhase);
}
HRESULT CoComplexVector::get_Instant(double phase, Corvane::Point** value) {
    double c = 0.0;
    double s = 0.0;
    ResultValuePhase(phase, m_cos, m_sin, &c, &s);
    return ResultValuePoint(m_reX * c + m_imX * s, m_reY * c + m_imY * s, value);
}
HRESULT CoComplexVector::get_RMS(double* value) {
    return ResultValueOut(
        value, std::sqrt((m_reX * m_reX + m_reY * m_reY + m_imX * m_imX + m_imY * m_imY) / 2.0));
}
// The vector at the phase get_MaxPhase reports, not just its length.
HRESULT CoComplexVector::get_Amplitude(Corvane::Point** value) {
    const OscillationEllipse e = EllipseOf(m_reX, m_reY, m_imX, m_imY);
    return ResultValuePoint(e.majorX, e.majorY, value);
}

// ---- Oscillating values ----

HRESULT CoOscillatedValue::get_Average(double* value) { return ResultValueOut(value, m_m / 2.0); }
// Halved like the average: p = 3, q = 4 gives 2.5.
HRESULT CoOscillatedValue::get_Amplitude(double* value) {
    return ResultValueOut(value, std::hypot(m_p, m_q) / 2.0);
}
HRESULT CoOscillatedVector::get_Average(Corvane::Point** value) {
    return ResultValuePoint(m_mx / 2.0, m_my / 2.0, value);
}
// The root of all four squares, halved: four components of 1 give 1.
HRESULT CoOscillatedVector::get_Amplitude(double* value) {
    return ResultValueOut(
        value,
        std::sqrt(m_p[0] * m_p[0] + m_p[1] * m_p[1] + m_p[2] * m_p[2] + m_p[3] * m_p[3]) / 2.0);
}

// ---- Making them ----

HRESULT NewDMatrixObject(double xx, double yy, Corvane::DMatrix** out) {
    return NewResultValue<CoDMatrix>(out, [&](CoDMatrix& o) { o.Set(xx, yy); });
}
// The phase pair is set only here; later puts of Re, Im, Abs or Arg leave it alone.
HRESULT NewComplexValueObject(double re, double im, double phaseCos, double phaseSin,
                              Corvane::ComplexValue** out) {
    return NewResultValue<CoComplexValue>(out, [&](CoComplexValue& o) {
        o.Set(re, im);
        o.SetPhase(phaseCos, phaseSin);
    });
}
HRESULT NewComplexVectorObject(double reX, double reY, double imX, double imY, double phaseCos,
                               double phaseSin, Corvane::ComplexVector** out) {
    return NewResultValue<CoComplexVector>(out, [&](CoComplexVector& o) {
        o.Set(reX, reY, imX, imY);
        o.SetPhase(phaseCos, phaseSin);
    });
}
HRESULT NewOscillatedValueObject(double m, double p, double q, Corvane::OscillatedValue** out) {
    return NewResultValue<CoOscillatedValue>(out, [&](CoOscillatedValue& o) { o.Set(m, p, q); });
}
HRESULT NewOscillatedVectorObject(double mx, double my, double p1, double p2, double p3, double p4,
                                  Corvane::OscillatedVector** out) {
    return NewResultValue<CoOscillatedVector>(
        out, [&](CoOscillatedVector& o) { o.Set(mx, my, p1, p2, p3, p4); });
}

}  // namespace Automation

/*
 * Implements the small value objects that label contents hand to clients: a linear function, a
 * spring, a vector, elastic constants and a symmetric matrix. Each object holds its own doubles
 * and has no link back to the label it came from, so a change reaches a label only when the object
 * is put there again. The Create functions share one template, and the plain getters and setters
 * share two helpers that check the pointer and the value.
 */
#include "automation/labels/label_values.h"

#include <cmath>

#include "automation/labels/content_items.h"
#include "automation/value_objects.h"

namespace Automation {

namespace {

HRESULT LabelValueGet(double* out, double value) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
}

// The interface is a template argument so that a refusal is reported under the IID of the object
// being set. The field is written only after the check, so a refused value leaves the old one.
template <class I>
HRESULT LabelValuePut(double& field, double value) {
    if (const HRESULT hr = RefuseNotFinite(IidOf<I>(), value); hr != S_OK) return hr;
    field = value;
    return S_OK;
}

// Creates an object and lets the caller's fill set its members directly; the finite check belongs
// to the put methods and is not applied here. *out is null from the start and is set only after
// the fill, so a failure never hands out a half-filled object.
template <class T, class I, class Fill>
HRESULT LabelValueCreate(I** out, Fill&& fill) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<T>* object = nullptr;
    if (const HRESULT hr = ComObject<T>::CreateInstance(&object); FAILED(hr)) return hr;
    // Owns the object while the fill runs; Detach then passes that reference to the caller.
    ComPtr<T> held(object);
    fill(*object);
    *out = held.Detach();
    return S_OK;
}

}  // namespace

// Stops at the first component that fails, and the earlier ones are already written by then.
// Callers that must not keep a partial result read into a temporary.
HRESULT ReadVector3D(Corvane::Vector3D* vector, double out[3]) {
    if (vector == nullptr) return E_POINTER;
    if (const HRESULT hr = vector->get_X(&out[0]); FAILED(hr)) return hr;
    if (const HRESULT hr = vector->get_Y(&out[1]); FAILED(hr)) return hr;
    return vector->get_Z(&out[2]);
}

// ---------------------------------------------------------------------------

HRESULT CoLinFunc::Create(double c, double a, double b, Corvane::LinFunc** out) {
    // The order is constant, slope in x, slope in y, the same as the c, a, b that the edge content
    // passes.
    return LabelValueCreate<CoLinFunc>(out, [&](CoLinFunc& f) {
        f.m_c = c;
        f.m_a = a;
        f.m_b = b;
    });
}
HRESULT CoLinFunc::get_Constant(double* value) { return LabelValueGet(value, m_c); }
HRESULT CoLinFunc::put_Constant(double value) {
    return LabelValuePut<Corvane::LinFunc>(m_c, value);
}
HRESULT CoLinFunc::get_SlopeX(double* value) { return LabelValueGet(value, m_a); }
HRESULT CoLinFunc::put_SlopeX(double value) { return LabelValuePut<Corvane::LinFunc>(m_a, value); }
HRESULT CoLinFunc::get_SlopeY(double* value) { return LabelValueGet(value, m_b); }
HRESULT CoLinFunc::put_SlopeY(double value) { return LabelValuePut<Corvane::LinFunc>(m_b, value); }

// ---------------------------------------------------------------------------

HRESULT CoSpring::Create(double displacement, double stiffness, Corvane::Spring** out) {
    return LabelValueCreate<CoSpring>(out, [&](CoSpring& s) {
        s.m_displacement = displacement;
        s.m_stiffness = stiffness;
    });
}
HRESULT CoSpring::get_Displacement(double* value) { return LabelValueGet(value, m_displacement); }
HRESULT CoSpring::put_Displacement(double value) {
    return LabelValuePut<Corvane::Spring>(m_displacement, value);
}
HRESULT CoSpring::get_Stiffness(double* value) { return LabelValueGet(value, m_stiffness); }
HRESULT CoSpring::put_Stiffness(double value) {
    return LabelValuePut<Corvane::Spring>(m_stiffness, value);
}

// ---------------------------------------------------------------------------

HRESULT CoVector3D::Create(double x, double y, double z, Corvane::Vector3D** out) {
    return LabelValueCreate<CoVector3D>(out, [&](CoVector3D& v) {
        v.m_v[0] = x;
        v.m_v[1] = y;
        v.m_v[2] = z;
    });
}
HRESULT CoVector3D::get_X(double* value) { return LabelValueGet(value, m_v[0]); }
HRESULT CoVector3D::put_X(double value) { return LabelValuePut<Corvane::Vector3D>(m_v[0], value); }
HRESULT CoVector3D::get_Y(double* value) { return LabelValueGet(value, m_v[1]); }
HRESULT CoVector3D::put_Y(double value) { return LabelValuePut<Corvane::Vector3D>(m_v[1], value); }
HRESULT CoVector3D::get_Z(double* value) { return LabelValueGet(value, m_v[2]); }
HRESULT CoVector3D::put_Z(double value) { return LabelValuePut<Corvane::Vector3D>(m_v[2], value); }

// ---------------------------------------------------------------------------

HRESULT CoElast::Create(const ElasticConstants& constants, Corvane::Elast** out) {
    // The constants are copied, so later puts on this object do not reach the caller's structure.
    return LabelValueCreate<CoElast>(out, [&](CoElast& e) { e.m_constants = constants; });
}
// Each call makes a new vector from the present constants. Setting a component of that vector does
// not change this object; the vector has to be put back through put_Young. Poisson works the same
// way.
HRESULT CoElast::get_Young(Corvane::Vector3D** value) {
    const double* v = m_constants.young;
    return CoVector3D::Create(v[0], v[1], v[2], value);
}
HRESULT CoElast::get_Poisson(Corvane::Vector3D** value) {
    const double* v = m_constants.poisson;
    return CoVector3D::Create(v[0], v[1], v[2], value);
}

namespace {

// Reads all three components, checks all three, then stores. Putting (1, NaN, 3) is refused at the
// second component and the field keeps its old three values, not a mix of old and new.
HRESULT ElastPutVector(Corvane::Vector3D* vector, double (&field)[3]) {
    double read[3];
    if (const HRESULT hr = ReadVector3D(vector, read); FAILED(hr)) return hr;
    for (double v : read)
        if (const HRESULT hr = RefuseNotFinite(Corvane::Elast::kIid, v); hr != S_OK) return hr;
    for (int i = 0; i < 3; ++i) field[i] = read[i];
    return S_OK;
}

}  // namespace

HRESULT CoElast::put_Young(Corvane::Vector3D* value) {
    return ElastPutVector(value, m_constants.young);
}
HRESULT CoElast::put_Poisson(Corvane::Vector3D* value) {
    return ElastPutVector(value, m_constants.poisson);
}
HRESULT CoElast::get_Shear(double* value) { return LabelValueGet(value, m_constants.shear); }
HRESULT CoElast::put_Shear(double value) {
    return LabelValuePut<Corvane::Elast>(m_constants.shear, value);
}

// ---------------------------------------------------------------------------

HRESULT CoHMatrix::Create(double xx, double yy, double xy, Corvane::HMatrix** out) {
    return LabelValueCreate<CoHMatrix>(out, [&](CoHMatrix& m) {
        m.m_xx = xx;
        m.m_yy = yy;
        m.m_xy = xy;
    });
}
HRESULT CoHMatrix::get_XX(double* value) { return LabelValueGet(value, m_xx); }
HRESULT CoHMatrix::put_XX(double value) { return LabelValuePut<Corvane::HMatrix>(m_xx, value); }
HRESULT CoHMatrix::get_YY(double* value) { return LabelValueGet(value, m_yy); }
HRESULT CoHMatrix::put_YY(double value) { return LabelValuePut<Corvane::HMatrix>(m_yy, value); }
HRESULT CoHMatrix::get_XY(double* value) { return LabelValueGet(value, m_xy); }
HRESULT CoHMatrix::put_XY(double value) { return LabelValuePut<Corvane::HMatrix>(m_xy, value); }
// The matrix is symmetric and keeps one off-diagonal value, so YX and XY are the same field: after
// a put of 5 to YX, XY reads 5 too.
HRESULT CoHMatrix::get_YX(double* value) { return LabelValueGet(value, m_xy); }
HRESULT CoHMatrix::put_YX(double value) { return LabelValuePut<Corvane::HMatrix>(m_xy, value); }

HRESULT CoHMatrix::get_Principal(Corvane::Point** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    // The eigenvalues of [[xx, xy], [xy, yy]]: centre plus and minus radius.
    const double centre = 0.5 * (m_xx + m_yy);
    // The radius is never negative, so the larger eigenvalue always comes first in the point. With
    // xx = 5, yy = -1 and xy = 4 the centre is 2 and the radius is hypot(3, 4) = 5, which gives
    // the point (7, -3). Using hypot avoids overflow in the squares of large entries.
    const double radius = std::hypot(0.5 * (m_xx - m_yy), m_xy);
    ComObject<CoPoint>* point = nullptr;
    if (const HRESULT hr = ComObject<CoPoint>::CreateInstance(&point); FAILED(hr)) return hr;
    ComPtr<CoPoint> held(point);
    held->Set(centre + radius, centre - radius);
    *value = held.Detach();
    return S_OK;
}

}  // namespace Automation

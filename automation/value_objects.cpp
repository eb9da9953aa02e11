/*
 * Implements the point, rectangle and constants objects that clients get, plus the degree-based
 * sine and cosine and the rounded comparison they rely on. Points hold doubles; rectangles hold
 * four floats, with y0 as the bottom and y1 as the top. Rectangles and points passed in are read
 * through their interface getters, so they need not be this program's own classes. The New...
 * functions at the end create an object, set it up and only then hand its reference to the caller.
 */
#include "automation/value_objects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "automation/automation_errors.h"

namespace Automation {

namespace {

constexpr double kRadiansToDegrees = 180.0 / std::numbers::pi;

// VARIANT_TRUE is -1, so a plain bool converted to 1 would not match it.
VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

double RoundToSignificant(double value, int digits) {
    if (value == 0.0 || !std::isfinite(value)) return value;
    const double magnitude = std::fabs(value);
    int k = static_cast<int>(std::floor(std::log10(magnitude)));
    // log10 can be off by a rounding error near a power of ten; these two steps restore 10^k <=
    // magnitude < 10^(k+1).
    if (std::pow(10.0, k + 1) <= magnitude) ++k;
    if (std::pow(10.0, k) > magnitude) --k;
    const double scale = std::pow(10.0, digits - 1 - k);
    const double rounded = std::floor(magnitude * scale + 0.5) / scale;
    return value < 0 ? -rounded : rounded;
}

// A rectangle read from any Rectangle object into (x0, y0, x1, y1); the
// undefined rectangle when the object is null or cannot be read.
struct Corners {
    float x0 = kUndefinedCoordinate;
    float y0 = kUndefinedCoordinate;
    float x1 = kUndefinedCoordinate;
    float y1 = kUndefinedCoordinate;
    // One ordinary coordinate is enough to make the rectangle defined.
    bool Undefined() const {
        return x0 == kUndefinedCoordinate && y0 == kUndefinedCoordinate &&
               x1 == kUndefinedCoordinate && y1 == kUndefinedCoordinate;
    }
};

// Leaves *out untouched on failure, so a fresh Corners stays undefined.
bool ReadCorners(Corvane::Rectangle* rect, Corners* out) {
    RectangleSides sides;
    if (!ReadRectangleObject(rect, &sides)) return false;
    out->x0 = sides.left;
    out->x1 = sides.right;
    out->y0 = sides.bottom;
    out->y1 = sides.top;
    return true;
}

}  // namespace

// Splits the angle into quarter turns and a small rest, then applies the addition formula with
// exact table values. For 120 degrees the quarter is 1 and the rest 30, giving cos 30 * 0 - sin 30
// * 1 = -0.5. At multiples of 90 the rest is 0, so no rounding of pi enters.
double CosDeg(double degrees) {
    if (!std::isfinite(degrees)) return std::nan("");
    // Reduced to the nearest right angle and a remainder within 45 degrees.
    const double quarter = std::nearbyint(degrees / 90.0);
    const double rest = (degrees - quarter * 90.0) / kRadiansToDegrees;
    // Adding 4 between the two fmod calls brings negative quarters into 0 to 3: -1 becomes 3. The
    // reduction is done in double, so a huge angle does not overflow the int.
    const int q = static_cast<int>(std::fmod(std::fmod(quarter, 4.0) + 4.0, 4.0));
    constexpr double kCos[] = {1, 0, -1, 0};
    constexpr double kSin[] = {0, 1, 0, -1};
    return std::cos(rest) * kCos[q] - std::sin(rest) * kSin[q];
}

// Same reduction as CosDeg, with the sine addition formula: 150 degrees is quarter 2 and rest -30,
// giving 0.5.
double SinDeg(double degrees) {
    if (!std::isfinite(degrees)) return std::nan("");
    const double quarter = std::nearbyint(degrees / 90.0);
    const double rest = (degrees - quarter * 90.0) / kRadiansToDegrees;
    const int q = static_cast<int>(std::fmod(std::fmod(quarter, 4.0) + 4.0, 4.0));
    constexpr double kCos[] = {1, 0, -1, 0};
    constexpr double kSin[] = {0, 1, 0, -1};
    return std::sin(rest) * kCos[q] + std::cos(rest) * kSin[q];
}

// Rounds both numbers, then compares their difference relative to the first non-zero one. With 5
// digits 1.00001 and 1.00002 both round to 1 and are equal. Against 0 the ratio is 1 for any other
// number, so even 1e-30 differs from 0. NaN and infinite inputs compare unequal.
bool NearlyEqualDigits(double a, double b, int digits) {
    const double ra = RoundToSignificant(a, digits);
    const double rb = RoundToSignificant(b, digits);
    const double reference = std::fabs(ra != 0.0 ? ra : (rb != 0.0 ? rb : 1.0));
    return std::fabs(ra - rb) / reference < 5.9604645e-7;
}

// ---------------------------------------------------------------------------
// CoPoint.

HRESULT CoPoint::get_X(double* value) {
    if (value == nullptr) return E_POINTER;
    *value = m_x;
    return S_OK;
}
HRESULT CoPoint::put_X(double value) {
    m_x = value;
    return S_OK;
}
HRESULT CoPoint::get_Y(double* value) {
    if (value == nullptr) return E_POINTER;
    *value = m_y;
    return S_OK;
}
HRESULT CoPoint::put_Y(double value) {
    m_y = value;
    return S_OK;
}
HRESULT CoPoint::get_R(double* value) {
    if (value == nullptr) return E_POINTER;
    *value = std::hypot(m_x, m_y);
    return S_OK;
}
// Keeps the direction; a negative value reverses it. Going through degrees keeps a point on an
// axis exactly there: (0, 2) with 5 put becomes (0, 5).
HRESULT CoPoint::put_R(double value) {
    // The zero vector has angle 0.
    const double degrees = std::atan2(m_y, m_x) * kRadiansToDegrees;
    m_x = value * CosDeg(degrees);
    m_y = value * SinDeg(degrees);
    return S_OK;
}
// Radians from -pi to pi, unlike the Arg of the complex value, which is in degrees.
HRESULT CoPoint::get_Angle(double* value) {
    if (value == nullptr) return E_POINTER;
    *value = std::atan2(m_y, m_x);
    return S_OK;
}
// Takes radians and converts them only for CosDeg and SinDeg. The length is read before the fields
// change; a point at the origin stays there.
HRESULT CoPoint::put_Angle(double value) {
    const double length = std::hypot(m_x, m_y);
    const double degrees = value * kRadiansToDegrees;
    m_x = length * CosDeg(degrees);
    m_y = length * SinDeg(degrees);
    return S_OK;
}

// ---------------------------------------------------------------------------
// CoRectangle.

void CoRectangle::SetSides(double left, double top, double right, double bottom) {
    // The sides are narrowed to float and not sorted, so a rectangle may be reversed until
    // Normalize is called. A client that puts 0.1 reads back the nearest float, not the same
    // double.
    x0 = static_cast<float>(left);
    y1 = static_cast<float>(top);
    x1 = static_cast<float>(right);
    y0 = static_cast<float>(bottom);
}

bool CoRectangle::IsUndefined() const {
    return x0 == kUndefinedCoordinate && y0 == kUndefinedCoordinate && x1 == kUndefinedCoordinate &&
           y1 == kUndefinedCoordinate;
}

// Empty means no width or no height. A reversed rectangle has a negative extent and does not count
// as empty.
bool CoRectangle::IsEmptyRect() const {
    return IsUndefined() || NearlyEqualDigits(x1 - x0, 0.0, 5) ||
           NearlyEqualDigits(y1 - y0, 0.0, 5);
}

HRESULT CoRectangle::get_Application(Corvane::IApplication** value) {
    return GetApplicationObject(value);
}

// Generates the get and put pair of one side. A put changes that side alone and does not check it
// against the opposite one.
#define CV_RECT_SIDE(Name, field)                    \
    HRESULT CoRectangle::get_##Name(double* value) { \
        if (value == nullptr) return E_POINTER;      \
        *value = field;                              \
        return S_OK;                                 \
    }                                                \
    HRESULT CoRectangle::put_##Name(double value) {  \
        field = static_cast<float>(value);           \
        return S_OK;                                 \
    }
CV_RECT_SIDE(Left, x0)
CV_RECT_SIDE(Top, y1)
CV_RECT_SIDE(Right, x1)
CV_RECT_SIDE(Bottom, y0)
#undef CV_RECT_SIDE

HRESULT CoRectangle::get_BottomRight(Corvane::Point** value) {
    return NewPointObject(x1, y0, value);
}

// Moves the right and bottom sides; the top left corner stays where it is, so the size changes. A
// Point that cannot be read counts as (0, 0).
HRESULT CoRectangle::put_BottomRight(Corvane::Point* value) {
    if (value == nullptr) return S_FALSE;
    double x = 0, y = 0;
    GetPointCoordinates(value, &x, &y);
    y0 = static_cast<float>(y);
    x1 = static_cast<float>(x);
    return S_OK;
}

HRESULT CoRectangle::get_TopLeft(Corvane::Point** value) { return NewPointObject(x0, y1, value); }

HRESULT CoRectangle::put_TopLeft(Corvane::Point* value) {
    if (value == nullptr) return S_FALSE;
    double x = 0, y = 0;
    GetPointCoordinates(value, &x, &y);
    y1 = static_cast<float>(y);
    x0 = static_cast<float>(x);
    return S_OK;
}

HRESULT CoRectangle::get_CenterPoint(Corvane::Point** value) {
    return NewPointObject((x0 + x1) / 2.0f, (y0 + y1) / 2.0f, value);
}

// Negative while the bottom lies above the top.
HRESULT CoRectangle::get_Height(double* value) {
    if (value == nullptr) return E_POINTER;
    *value = y1 - y0;
    return S_OK;
}

HRESULT CoRectangle::get_Width(double* value) {
    if (value == nullptr) return E_POINTER;
    *value = x1 - x0;
    return S_OK;
}

// A Point used as a pair: width in X, height in Y.
HRESULT CoRectangle::get_Size(Corvane::Point** value) {
    return NewPointObject(x1 - x0, y1 - y0, value);
}

HRESULT CoRectangle::get_IsEmpty(VARIANT_BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = Bool(IsEmptyRect());
    return S_OK;
}

HRESULT CoRectangle::get_IsNull(VARIANT_BOOL* value) {
    if (value == nullptr) return E_POINTER;
    // Stricter than IsEmpty: all four sides must be zero, or all undefined. A rectangle from (0,
    // 0) to (0, 5) is empty but not null.
    const bool zero = NearlyEqualDigits(x0, 0.0, 5) && NearlyEqualDigits(y0, 0.0, 5) &&
                      NearlyEqualDigits(x1, 0.0, 5) && NearlyEqualDigits(y1, 0.0, 5);
    *value = Bool(IsUndefined() || zero);
    return S_OK;
}

// Positive amounts move each side inward. Left 0, top 10, right 10, bottom 0 deflated by 1, 2, 3,
// 4 becomes 1, 8, 7, 4. Amounts larger than the size make the sides cross, and nothing reorders
// them here.
HRESULT CoRectangle::Deflate(double left, double top, double right, double bottom) {
    x0 = static_cast<float>(x0 + left);
    y1 = static_cast<float>(y1 - top);
    x1 = static_cast<float>(x1 - right);
    y0 = static_cast<float>(y0 + bottom);
    return S_OK;
}

HRESULT CoRectangle::Inflate(double left, double top, double right, double bottom) {
    return Deflate(-left, -top, -right, -bottom);
}

HRESULT CoRectangle::Normalize() {
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    return S_OK;
}

// Sets zeros, after which IsEmpty and IsNull both answer true.
HRESULT CoRectangle::SetEmpty() { return SetRect(0, 0, 0, 0); }

HRESULT CoRectangle::PtInRect(Corvane::Point* point, VARIANT_BOOL* result) {
    if (result == nullptr) return E_POINTER;
    double x = 0, y = 0;
    // A null point is tested as the origin.
    if (point != nullptr) GetPointCoordinates(point, &x, &y);
    // Narrowed like the stored sides. Otherwise a point at 0.1 would fall outside a left side set
    // to 0.1, whose float is slightly larger. All four edges count as inside.
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    *result = Bool(x0 <= fx && fx <= x1 && y0 <= fy && fy <= y1);
    return S_OK;
}

// For upright rectangles testing two opposite corners is enough. Edges count, so a rectangle in
// normal order contains itself. A null or unreadable argument is tested with the undefined
// coordinates.
HRESULT CoRectangle::Contains(Corvane::Rectangle* other, VARIANT_BOOL* result) {
    if (result == nullptr) return E_POINTER;
    Corners a;
    if (other != nullptr && !ReadCorners(other, &a)) a = Corners{};
    auto inside = [this](float x, float y) { return x0 <= x && x <= x1 && y0 <= y && y <= y1; };
    *result = Bool(inside(a.x0, a.y0) && inside(a.x1, a.y1));
    return S_OK;
}

HRESULT CoRectangle::SetRect(double left, double top, double right, double bottom) {
    SetSides(left, top, right, bottom);
    return S_OK;
}

// Stores the common part in this object and answers whether it is empty, so true means no overlap
// with an area. Spans 0 to 4 and 2 to 6 leave 2 to 4. Both arguments are read in full before any
// side is written, so this object may be one of them.
HRESULT CoRectangle::Intersect(Corvane::Rectangle* a, Corvane::Rectangle* b, VARIANT_BOOL* result) {
    if (result == nullptr) return E_POINTER;
    Corners ra, rb;
    // If either cannot be read, the sides stay as they were and the answer describes them.
    if (ReadCorners(a, &ra) && ReadCorners(b, &rb)) {
        Corners common;
        if (!ra.Undefined() && !rb.Undefined()) {
            common = {std::max(ra.x0, rb.x0), std::max(ra.y0, rb.y0), std::min(ra.x1, rb.x1),
                      std::min(ra.y1, rb.y1)};
            // Strict comparison: rectangles that only touch keep their shared edge or corner,
            // which still counts as empty.
            if (common.x0 > common.x1 || common.y0 > common.y1) common = Corners{};
        }
        // Disjoint or undefined input is stored as four zeros, not as the undefined rectangle.
        if (common.Undefined()) common = {0, 0, 0, 0};
        x0 = common.x0;
        y0 = common.y0;
        x1 = common.x1;
        y1 = common.y1;
    }
    *result = Bool(IsEmptyRect());
    return S_OK;
}

// Stores the smallest rectangle around both and, like Intersect, answers whether the result is
// empty. Unreadable arguments leave the sides unchanged.
HRESULT CoRectangle::Union(Corvane::Rectangle* a, Corvane::Rectangle* b, VARIANT_BOOL* result) {
    if (result == nullptr) return E_POINTER;
    Corners ra, rb;
    if (ReadCorners(a, &ra) && ReadCorners(b, &rb)) {
        Corners both;
        // An undefined rectangle adds nothing, so the other is taken as it is. One of four zeros
        // does take part and stretches the result to the origin.
        if (ra.Undefined()) {
            both = rb;
        } else if (rb.Undefined()) {
            both = ra;
        } else {
            both = {std::min(ra.x0, rb.x0), std::min(ra.y0, rb.y0), std::max(ra.x1, rb.x1),
                    std::max(ra.y1, rb.y1)};
        }
        if (both.Undefined()) both = {0, 0, 0, 0};
        x0 = both.x0;
        y0 = both.y0;
        x1 = both.x1;
        y1 = both.y1;
    }
    *result = Bool(IsEmptyRect());
    return S_OK;
}

// ---------------------------------------------------------------------------
// CoConstants.

#define CV_CONSTANT(Name, number)                    \
    HRESULT CoConstants::get_##Name(double* value) { \
        if (value == nullptr) return E_POINTER;      \
        *value = number;                             \
        return S_OK;                                 \
    }
// Values in SI units; the electron charge carries its negative sign.
CV_CONSTANT(Pi, std::acos(-1.0))
CV_CONSTANT(Mu0, 1.2566370614359173e-06)
CV_CONSTANT(Epsilon0, 8.85418781762039e-12)
CV_CONSTANT(StefanBoltzmann, 5.6703e-08)
CV_CONSTANT(SpeedOfLight, 299792458.0)
CV_CONSTANT(ElectronMass, 9.109389754e-31)
CV_CONSTANT(ElectronCharge, -1.602177334e-19)
#undef CV_CONSTANT

// ---------------------------------------------------------------------------
// Making and reading.

namespace {

// Leaves *out null and the object in *made, so the caller can finish setting it up before
// publishing it.
template <class Co, class I>
HRESULT NewObject(I** out, ComPtr<Co>* made) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<Co>* object = nullptr;
    const HRESULT hr = ComObject<Co>::CreateInstance(&object);
    if (FAILED(hr)) return hr;
    *made = ComPtr<Co>(object);
    return S_OK;
}

}  // namespace

// Detach passes the reference held by the smart pointer on to the caller, who must release it.
HRESULT NewPointObject(double x, double y, Corvane::Point** out) {
    ComPtr<CoPoint> point;
    const HRESULT hr = NewObject<CoPoint>(out, &point);
    if (FAILED(hr)) return hr;
    point->Set(x, y);
    *out = point.Detach();
    return S_OK;
}

HRESULT NewRectangleObject(float left, float top, float right, float bottom,
                           Corvane::Rectangle** out) {
    ComPtr<CoRectangle> rect;
    const HRESULT hr = NewObject<CoRectangle>(out, &rect);
    if (FAILED(hr)) return hr;
    rect->SetSides(left, top, right, bottom);
    *out = rect.Detach();
    return S_OK;
}

// Sets no sides, so the object keeps the values a new CoRectangle starts with.
HRESULT NewUndefinedRectangleObject(Corvane::Rectangle** out) {
    ComPtr<CoRectangle> rect;
    const HRESULT hr = NewObject<CoRectangle>(out, &rect);
    if (FAILED(hr)) return hr;
    *out = rect.Detach();
    return S_OK;
}

HRESULT NewConstantsObject(Corvane::Constants** out) {
    ComPtr<CoConstants> constants;
    const HRESULT hr = NewObject<CoConstants>(out, &constants);
    if (FAILED(hr)) return hr;
    *out = constants.Detach();
    return S_OK;
}

// Fills *out only after all four reads succeed, so a failure leaves the caller's values intact.
bool ReadRectangleObject(Corvane::Rectangle* rect, RectangleSides* out) {
    if (rect == nullptr || out == nullptr) return false;
    double left = 0, top = 0, right = 0, bottom = 0;
    if (FAILED(rect->get_Left(&left)) || FAILED(rect->get_Right(&right)) ||
        FAILED(rect->get_Top(&top)) || FAILED(rect->get_Bottom(&bottom)))
        return false;
    *out = {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
            static_cast<float>(bottom)};
    return true;
}

// If either read fails both coordinates become 0, so no half-read point comes out; callers cannot
// tell that from a real origin. x and y must not be null.
void GetPointCoordinates(Corvane::Point* point, double* x, double* y) {
    double px = 0, py = 0;
    if (point == nullptr || FAILED(point->get_X(&px)) || FAILED(point->get_Y(&py))) px = py = 0;
    *x = px;
    *y = py;
}

}  // namespace Automation

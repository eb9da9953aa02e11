#pragma once
// The value objects of the object model: Point, Rectangle and Constants.
// Each is a new object on every request, holds its own copy of the
// numbers and is independent of the program once made.
//
// CoPoint: x and y (doubles, 0 in a new object) with a polar face: length
// hypot(x, y), angle atan2(y, x) in radians; angles are turned into degrees
// inside so that multiples of 90 degrees give exact sines and cosines.
//
// CoRectangle: four floats x0, y0, x1, y1 (minimum and maximum corner of a
// y-up picture; Left x0, Bottom y0, Right x1, Top y1). A new one is the
// undefined rectangle, all four at the largest float. Values cross the
// interface as doubles and are stored as floats.
//
// CoConstants: physical constants.

#include <cstdint>

#include "corvane/corvane.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

// The largest float: an undefined rectangle has all four sides at it.
inline constexpr float kUndefinedCoordinate = 3.402823466e38f;

// Cosine and sine of an angle in degrees, exact at multiples of 90.
double CosDeg(double degrees);
double SinDeg(double degrees);
// Agreement of a and b to `digits` significant digits.
bool NearlyEqualDigits(double a, double b, int digits);

class CoPoint : public DispatchImpl<CoPoint, Corvane::Point>,
                public SupportErrorInfoImpl<Corvane::Point> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Point, ISupportErrorInfo>(this, iid);
    }

    void Set(double x, double y) {
        m_x = x;
        m_y = y;
    }
    double X() const { return m_x; }
    double Y() const { return m_y; }

    HRESULT get_X(double* value) override;
    HRESULT put_X(double value) override;
    HRESULT get_Y(double* value) override;
    HRESULT put_Y(double value) override;
    HRESULT get_R(double* value) override;
    HRESULT put_R(double value) override;
    HRESULT get_Angle(double* value) override;
    HRESULT put_Angle(double value) override;

  private:
    double m_x = 0.0;
    double m_y = 0.0;
};

class CoRectangle : public DispatchImpl<CoRectangle, Corvane::Rectangle>,
                    public SupportErrorInfoImpl<Corvane::Rectangle> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Rectangle, ISupportErrorInfo>(this, iid);
    }

    // x0 = left, y1 = top, x1 = right, y0 = bottom.
    void SetSides(double left, double top, double right, double bottom);
    bool IsUndefined() const;
    float x0 = kUndefinedCoordinate;
    float y0 = kUndefinedCoordinate;
    float x1 = kUndefinedCoordinate;
    float y1 = kUndefinedCoordinate;

    HRESULT get_Application(Corvane::IApplication** value) override;
    HRESULT get_Left(double* value) override;
    HRESULT put_Left(double value) override;
    HRESULT get_Top(double* value) override;
    HRESULT put_Top(double value) override;
    HRESULT get_Right(double* value) override;
    HRESULT put_Right(double value) override;
    HRESULT get_Bottom(double* value) override;
    HRESULT put_Bottom(double value) override;
    HRESULT get_BottomRight(Corvane::Point** value) override;
    HRESULT put_BottomRight(Corvane::Point* value) override;
    HRESULT get_TopLeft(Corvane::Point** value) override;
    HRESULT put_TopLeft(Corvane::Point* value) override;
    HRESULT get_CenterPoint(Corvane::Point** value) override;
    HRESULT get_Height(double* value) override;
    HRESULT get_Width(double* value) override;
    HRESULT get_Size(Corvane::Point** value) override;
    HRESULT get_IsEmpty(VARIANT_BOOL* value) override;
    HRESULT get_IsNull(VARIANT_BOOL* value) override;
    HRESULT Deflate(double left, double top, double right, double bottom) override;
    HRESULT Inflate(double left, double top, double right, double bottom) override;
    HRESULT Normalize() override;
    HRESULT SetEmpty() override;
    HRESULT PtInRect(Corvane::Point* point, VARIANT_BOOL* result) override;
    HRESULT Contains(Corvane::Rectangle* other, VARIANT_BOOL* result) override;
    HRESULT SetRect(double left, double top, double right, double bottom) override;
    HRESULT Intersect(Corvane::Rectangle* a, Corvane::Rectangle* b, VARIANT_BOOL* result) override;
    HRESULT Union(Corvane::Rectangle* a, Corvane::Rectangle* b, VARIANT_BOOL* result) override;

  private:
    bool IsEmptyRect() const;
};

class CoConstants : public DispatchImpl<CoConstants, Corvane::Constants>,
                    public SupportErrorInfoImpl<Corvane::Constants> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Constants, ISupportErrorInfo>(this, iid);
    }

    HRESULT get_Pi(double* value) override;
    HRESULT get_Mu0(double* value) override;
    HRESULT get_Epsilon0(double* value) override;
    HRESULT get_StefanBoltzmann(double* value) override;
    HRESULT get_SpeedOfLight(double* value) override;
    HRESULT get_ElectronMass(double* value) override;
    HRESULT get_ElectronCharge(double* value) override;
};

// ---- Making and reading them ----

// A new Point (x, y) in *out (one reference). E_POINTER for a null out,
// E_OUTOFMEMORY.
HRESULT NewPointObject(double x, double y, Corvane::Point** out);
// A new Rectangle with Left = left, Top = top, Right = right,
// Bottom = bottom in *out (one reference). E_POINTER, E_OUTOFMEMORY.
HRESULT NewRectangleObject(float left, float top, float right, float bottom,
                           Corvane::Rectangle** out);
// A new, undefined Rectangle.
HRESULT NewUndefinedRectangleObject(Corvane::Rectangle** out);
HRESULT NewConstantsObject(Corvane::Constants** out);

// The sides of a window-style rectangle, as NewRectangleObject took them.
struct RectangleSides {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};
// Reads Left, Right, Top and Bottom of any Rectangle object through its
// members; true only when every read succeeded, false for a null object or
// out pointer.
bool ReadRectangleObject(Corvane::Rectangle* rect, RectangleSides* out);
// X and Y of any Point object; (0, 0) when they cannot be read.
void GetPointCoordinates(Corvane::Point* point, double* x, double* y);

}  // namespace Automation

#pragma once
// The value objects results hand to clients: a diagonal tensor (DMatrix), a
// complex scalar and a complex plane
// vector with their phasor views (ComplexValue, ComplexVector), and a
// scalar or vector oscillating at twice the frequency (OscillatedValue,
// OscillatedVector); the symmetric plane tensor is the labels' CoHMatrix
// (automation/labels/label_values.h). Each is a snapshot filled when it is made, linked to
// nothing. Plane vectors come back as new Point objects.
//
// A complex value z = re + j im stands for re cos(wt) + im sin(wt). The
// phase cosine and sine an object carries are those of the results' current
// phase angle when an AC field point made it, 0 otherwise; Instant without
// an argument (the default 3.4028234663852886e38) uses them.
//
// Angles cross the interface in degrees; sines and cosines of multiples of
// 90 degrees are exact (CosDeg, SinDeg).

#include "corvane/corvane.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

// The value of Instant's phase argument that means "the stored phase".
inline constexpr double kStoredPhase = 3.4028234663852886e38;

class CoDMatrix : public DispatchImpl<CoDMatrix, Corvane::DMatrix>,
                  public SupportErrorInfoImpl<Corvane::DMatrix> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::DMatrix, ISupportErrorInfo>(this, iid);
    }
    void Set(double xx, double yy) {
        m_xx = xx;
        m_yy = yy;
    }

    HRESULT get_XX(double* value) override;
    HRESULT put_XX(double value) override;
    HRESULT get_YY(double* value) override;
    HRESULT put_YY(double value) override;
    // The larger of the two.
    HRESULT get_Principal(double* value) override;

  private:
    double m_xx = 0.0;
    double m_yy = 0.0;
};

class CoComplexValue : public DispatchImpl<CoComplexValue, Corvane::ComplexValue>,
                       public SupportErrorInfoImpl<Corvane::ComplexValue> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::ComplexValue, ISupportErrorInfo>(this, iid);
    }
    void Set(double re, double im) {
        m_re = re;
        m_im = im;
    }
    void SetPhase(double cosine, double sine) {
        m_cos = cosine;
        m_sin = sine;
    }

    HRESULT get_Re(double* value) override;
    HRESULT put_Re(double value) override;
    HRESULT get_Im(double* value) override;
    HRESULT put_Im(double value) override;
    // Put keeps the angle (a zero value takes the angle 0).
    HRESULT get_Abs(double* value) override;
    HRESULT put_Abs(double value) override;
    // Degrees; put keeps the magnitude.
    HRESULT get_Arg(double* value) override;
    HRESULT put_Arg(double value) override;
    HRESULT get_Instant(double phase, double* value) override;
    // sqrt((re^2 + im^2) / 2).
    HRESULT get_RMS(double* value) override;
    HRESULT get_Amplitude(double* value) override;

  private:
    double m_re = 0.0;
    double m_im = 0.0;
    double m_cos = 0.0;
    double m_sin = 0.0;
};

// The oscillation ellipse of a complex vector R cos(wt) + I sin(wt).
struct OscillationEllipse {
    double majorX = 0.0, majorY = 0.0;  // the major semi-axis
    double maxPhase = 0.0;              // degrees: where the vector is longest
    // |minor| / |major|, positive when the vector turns clockwise as the
    // phase grows, negative counter-clockwise, 0 on a line.
    double axisRatio = 0.0;
};
OscillationEllipse EllipseOf(double reX, double reY, double imX, double imY);

class CoComplexVector : public DispatchImpl<CoComplexVector, Corvane::ComplexVector>,
                        public SupportErrorInfoImpl<Corvane::ComplexVector> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::ComplexVector, ISupportErrorInfo>(this, iid);
    }
    void Set(double reX, double reY, double imX, double imY) {
        m_reX = reX;
        m_reY = reY;
        m_imX = imX;
        m_imY = imY;
    }
    void SetPhase(double cosine, double sine) {
        m_cos = cosine;
        m_sin = sine;
    }

    HRESULT get_Re(Corvane::Point** value) override;
    // A null Point changes nothing and answers S_FALSE.
    HRESULT put_Re(Corvane::Point* value) override;
    HRESULT get_Im(Corvane::Point** value) override;
    HRESULT put_Im(Corvane::Point* value) override;
    HRESULT get_AxisRatio(double* value) override;
    HRESULT get_MaxPhase(double* value) override;
    HRESULT get_Instant(double phase, Corvane::Point** value) override;
    HRESULT get_RMS(double* value) override;
    HRESULT get_Amplitude(Corvane::Point** value) override;

  private:
    double m_reX = 0.0, m_reY = 0.0, m_imX = 0.0, m_imY = 0.0;
    double m_cos = 0.0;
    double m_sin = 0.0;
};

// m: twice the constant part; p, q: the part at twice the frequency.
class CoOscillatedValue : public DispatchImpl<CoOscillatedValue, Corvane::OscillatedValue>,
                          public SupportErrorInfoImpl<Corvane::OscillatedValue> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::OscillatedValue, ISupportErrorInfo>(this, iid);
    }
    void Set(double m, double p, double q) {
        m_m = m;
        m_p = p;
        m_q = q;
    }

    HRESULT get_Average(double* value) override;
    HRESULT get_Amplitude(double* value) override;

  private:
    double m_m = 0.0, m_p = 0.0, m_q = 0.0;
};

// (mx, my): twice the constant vector; p1-p4: the part at twice the
// frequency.
class CoOscillatedVector : public DispatchImpl<CoOscillatedVector, Corvane::OscillatedVector>,
                           public SupportErrorInfoImpl<Corvane::OscillatedVector> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::OscillatedVector, ISupportErrorInfo>(this, iid);
    }
    void Set(double mx, double my, double p1, double p2, double p3, double p4) {
        m_mx = mx;
        m_my = my;
        m_p[0] = p1;
        m_p[1] = p2;
        m_p[2] = p3;
        m_p[3] = p4;
    }

    HRESULT get_Average(Corvane::Point** value) override;
    HRESULT get_Amplitude(double* value) override;

  private:
    double m_mx = 0.0, m_my = 0.0;
    double m_p[4] = {0.0, 0.0, 0.0, 0.0};
};

// New objects with one reference in *out; E_POINTER, E_OUTOFMEMORY.
HRESULT NewDMatrixObject(double xx, double yy, Corvane::DMatrix** out);
HRESULT NewComplexValueObject(double re, double im, double phaseCos, double phaseSin,
                              Corvane::ComplexValue** out);
HRESULT NewComplexVectorObject(double reX, double reY, double imX, double imY, double phaseCos,
                               double phaseSin, Corvane::ComplexVector** out);
HRESULT NewOscillatedValueObject(double m, double p, double q, Corvane::OscillatedValue** out);
HRESULT NewOscillatedVectorObject(double mx, double my, double p1, double p2, double p3, double p4,
                                  Corvane::OscillatedVector** out);

}  // namespace Automation

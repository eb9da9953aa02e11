#pragma once
// The value objects of the label contents: LinFunc (c + a x + b y), Spring
// (an elastic support: displacement and stiffness), Vector3D (three
// components), Elast (the elastic constants: moduli and ratios as Vector3D
// copies, shear modulus) and HMatrix (a symmetric plane tensor whose XY and
// YX are one value; Principal gives its principal values, the larger as X).
// Each is new on every request, holds its own doubles and is tied to no
// content: a change reaches a label only when the object is put back.
// Every put refuses a number that is NaN or infinite with error 10046 and
// keeps the old value.

#include "corvane/corvane.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

class CoLinFunc : public DispatchImpl<CoLinFunc, Corvane::LinFunc>,
                  public SupportErrorInfoImpl<Corvane::LinFunc> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::LinFunc, ISupportErrorInfo>(this, iid);
    }
    // A new object holding c, a, b; one reference in *out.
    static HRESULT Create(double c, double a, double b, Corvane::LinFunc** out);

    HRESULT get_Constant(double* value) override;
    HRESULT put_Constant(double value) override;
    HRESULT get_SlopeX(double* value) override;
    HRESULT put_SlopeX(double value) override;
    HRESULT get_SlopeY(double* value) override;
    HRESULT put_SlopeY(double value) override;

  private:
    double m_c = 0.0, m_a = 0.0, m_b = 0.0;
};

class CoSpring : public DispatchImpl<CoSpring, Corvane::Spring>,
                 public SupportErrorInfoImpl<Corvane::Spring> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Spring, ISupportErrorInfo>(this, iid);
    }
    static HRESULT Create(double displacement, double stiffness, Corvane::Spring** out);

    HRESULT get_Displacement(double* value) override;
    HRESULT put_Displacement(double value) override;
    HRESULT get_Stiffness(double* value) override;
    HRESULT put_Stiffness(double value) override;

  private:
    double m_displacement = 0.0, m_stiffness = 0.0;
};

class CoVector3D : public DispatchImpl<CoVector3D, Corvane::Vector3D>,
                   public SupportErrorInfoImpl<Corvane::Vector3D> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Vector3D, ISupportErrorInfo>(this, iid);
    }
    static HRESULT Create(double x, double y, double z, Corvane::Vector3D** out);

    HRESULT get_X(double* value) override;
    HRESULT put_X(double value) override;
    HRESULT get_Y(double* value) override;
    HRESULT put_Y(double value) override;
    HRESULT get_Z(double* value) override;
    HRESULT put_Z(double value) override;

  private:
    double m_v[3] = {0.0, 0.0, 0.0};
};

// The seven elastic constants.
struct ElasticConstants {
    double young[3] = {0.0, 0.0, 0.0};
    double poisson[3] = {0.0, 0.0, 0.0};
    double shear = 0.0;
};

class CoElast : public DispatchImpl<CoElast, Corvane::Elast>,
                public SupportErrorInfoImpl<Corvane::Elast> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Elast, ISupportErrorInfo>(this, iid);
    }
    static HRESULT Create(const ElasticConstants& constants, Corvane::Elast** out);

    HRESULT get_Young(Corvane::Vector3D** value) override;
    HRESULT put_Young(Corvane::Vector3D* value) override;
    HRESULT get_Poisson(Corvane::Vector3D** value) override;
    HRESULT put_Poisson(Corvane::Vector3D* value) override;
    HRESULT get_Shear(double* value) override;
    HRESULT put_Shear(double value) override;

  private:
    ElasticConstants m_constants;
};

class CoHMatrix : public DispatchImpl<CoHMatrix, Corvane::HMatrix>,
                  public SupportErrorInfoImpl<Corvane::HMatrix> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::HMatrix, ISupportErrorInfo>(this, iid);
    }
    static HRESULT Create(double xx, double yy, double xy, Corvane::HMatrix** out);

    HRESULT get_XX(double* value) override;
    HRESULT put_XX(double value) override;
    HRESULT get_YY(double* value) override;
    HRESULT put_YY(double value) override;
    HRESULT get_XY(double* value) override;
    HRESULT put_XY(double value) override;
    HRESULT get_YX(double* value) override;
    HRESULT put_YX(double value) override;
    HRESULT get_Principal(Corvane::Point** value) override;

  private:
    double m_xx = 0.0, m_yy = 0.0, m_xy = 0.0;
};

// Reads the three components of a Vector3D through its interface; a
// failing member's code is returned.
HRESULT ReadVector3D(Corvane::Vector3D* vector, double out[3]);

}  // namespace Automation

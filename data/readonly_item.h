#pragma once
// Read-only data items: what the solvers and post-processors decode a label
// body into and then evaluate at many points and times. A read-only item
// keeps its formula parsed and its curve as a compact MaterialCurve, and
// multiplies every value it gives by its scale.
//
// Evaluation contract: the caller sets the defaults (often once per label:
// the time of the step, and kNotGiven for x and y), then asks
// ValueAt(t, x, y, kNotGiven) for a coordinate-dependent value or
// ValueAt(kNotGiven, kNotGiven, kNotGiven, a) for a curve's value at a.
// Formula items are left bound to their defaults after every call, so
// CurrentValue afterwards gives the value at the defaults. Evaluating binds
// values in the calling thread's formula context (data/formula.h): one item
// must not be evaluated from two threads at once.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "base/material_curve.h"
#include "data/data_item.h"

class Formula;

// The computing curve of an editable curve decoded from a label body: its
// points as they are, coefficients included, and its view bounds as the
// stored header's trailing bytes. Refused as a stored curve is
// (CArchiveException(badIndex) with `where` as the file name): fewer than
// two points, an x that is not finite or not above the one before, and a
// curve whose reading left stored points out (LabelCurve::pointsLeftOut).
MaterialCurve MaterialCurveOf(const LabelCurve& curve, const std::string& where);

template <typename T>
class DataItemSingleRO;

template <>
class DataItemSingleRO<float> : public DataItemSingle<float> {
  public:
    // Code 0, value 0, defaults 0, scale 1, no curve, no formula.
    DataItemSingleRO();
    DataItemSingleRO(int code, double scale);
    // A default item followed by CopyFrom(other).
    DataItemSingleRO(const DataItemSingleRO& other);
    DataItemSingleRO& operator=(const DataItemSingleRO& other);
    ~DataItemSingleRO() override;

    // Scaled. Curve in use: the first point's value when curveArg is
    // kNotGiven, else the curve at curveArg. Formula: t (the default t when
    // t is kNotGiven) and the point (nothing bound when x is kNotGiven) are
    // bound and the formula evaluated; afterwards t is bound back to the
    // default t and, when x and y were both given, the point back to the
    // default point, also when the evaluation throws. Formula errors
    // propagate as CFormulaException. Otherwise the value.
    float ValueAt(double t, double x, double y, double curveArg) const override;
    // Stores the given (not kNotGiven) arguments as defaults; with a formula
    // binds a given t at once and, when x or y is given, the default point.
    void SetDefaults(double t, double x, double y) override;
    // Only with the curve-present bit (else both outputs stay as they are):
    // codes 0 and 1 (nonlinear area materials) ValueAndSlopeOfSquare when
    // `squared` else ValueAndSlope; other codes ValueAndNonPositiveSlope.
    // Not scaled.
    void CurveValueAndSlope(double& value, double& slope, double arg, bool squared) const override;
    bool IsZero() const override { return false; }

    // An exact, independent copy: code word, value, defaults, scale, its own
    // curve points and its own formula object (parsed when the other's is).
    virtual void CopyFrom(const DataItemSingleRO& other);
    // Scaled: the curve's first value, the formula with what is bound now, or
    // the value.
    virtual float CurrentValue() const;
    // SetCode(code word, keep), then ReadPayload.
    virtual void ReadFromBody(const ItemRef& item);
    virtual void Reserved() {}

    // The single-value payload: a curve (bits 15 and 14; a short or damaged
    // curve throws as MaterialCurve::ReadFromStream), a formula text (parsed
    // at once: a parse error propagates as CParseException; then bound to the
    // defaults) or a float.
    void ReadPayload(std::istream& in);
    // Sets the formula bit and builds the parsed formula as ReadPayload does.
    void SetFormula(std::string_view text);

    // Takes what an editable item decoded from a label body holds, as
    // ReadFromBody takes the body's item: the flag bits of its code word
    // (this item's own code stays when it has one, else the editable item's
    // is taken), then, by those bits, its curve (MaterialCurveOf, errors
    // naming `where`), its formula (parsed now; a parse error propagates as
    // CParseException) or its number. Defaults and scale stay. This is how
    // a computing reader takes a value out of the one decoded record of a
    // label (data/labels_*.h) without reading the body again.
    void ReadFromEditable(const DataItemSingleRW<float>& item, const std::string& where = {});

    const MaterialCurve& Curve() const { return m_curve; }
    const Formula* GetFormula() const { return m_formula.get(); }

  protected:
    // ReadFromEditable with the flag bits of `codeWord` in place of the
    // item's own.
    void TakeEditable(const DataItemSingleRW<float>& item, std::uint16_t codeWord,
                      const std::string& where);

    MaterialCurve m_curve;
    std::unique_ptr<Formula> m_formula;
};

// A value a0 + ax x + ay y, or a formula.
class DataItemLinearRO : public DataItemSingleRO<float> {
  public:
    DataItemLinearRO() = default;
    DataItemLinearRO(int code, double scale) : DataItemSingleRO<float>(code, scale) {}

    // As the base; a0 := the value read, and without a formula ax and ay
    // follow the value.
    void ReadFromBody(const ItemRef& item) override;
    // The payload, a0 and (no formula) ax, ay from a stream positioned at it.
    void ReadLinearPayload(std::istream& in);
    // With a formula IsZero (false); else a0, ax and ay all 0.
    bool IsZeroIn(int index) const override;
    bool IsNonZeroIn(int index) const override { return !IsZeroIn(index); }

    // As the stress solver evaluates a linear item (unscaled): a formula
    // through ValueAt(t, x, y, kNotGiven); else a0 + ax x + ay y (plane) or
    // a0 + y (ax x + ay y / 2) (axisymmetric).
    double LinearValueAt(double t, double x, double y, bool axisymmetric) const;

    // As ReadFromBody of the item the editable one was decoded from: a
    // number keeps its stored coefficients exactly (the editable item holds
    // them as a formula text; DataItemLinearRW::StoredCoefficients).
    void ReadFromEditable(const DataItemLinearRW& item, const std::string& where = {});

    float a0 = 0;
    float ax = 0;
    float ay = 0;
};

// Two linear components (the X and Y part of a body force).
class DataVectorLinearRO : public DataItemSingleRO<float> {
  public:
    explicit DataVectorLinearRO(int code = 0) : DataItemSingleRO<float>(code, 1.0) {}

    // SetCode; a mask word for a full code (component i gets index i); each
    // component's payload, its a0 the component's CurrentValue (not for a
    // formula component: its a0 is not used and it is not evaluated while
    // reading); without a formula bit on the main item four floats: first ax,
    // second ax, first ay, second ay.
    void ReadFromBody(const ItemRef& item) override;
    bool IsZeroIn(int index) const override;
    bool IsNonZeroIn(int index) const override { return !IsZeroIn(index); }

    DataItemLinearRO component[2];
};

// Thermal strain: expansion coefficients alpha x, y, z and two sub-items
// (the first the temperature difference).
class DataStrainRO : public DataItemSingleRO<float> {
  public:
    DataStrainRO() : DataItemSingleRO<float>(61, 1.0) {}

    // SetCode; the mask for a full code; the three floats; the two payloads.
    void ReadFromBody(const ItemRef& item) override;
    // All three coefficients 0.
    bool IsZeroIn(int index) const override;
    bool IsNonZeroIn(int index) const override { return !IsZeroIn(index); }

    float alpha[3] = {0, 0, 0};
    DataItemSingleRO<float> sub[2];
};

template <int N>
class DataItemMultiRO;

template <>
class DataItemMultiRO<2> : public DataItemSingleRO<float> {
  public:
    DataItemMultiRO(int code = 0, int scale = 1) : DataItemSingleRO<float>(code, scale) {}

    // SetCode; the mask for a full code (index i for sub-item i); the two
    // payloads.
    void ReadFromBody(const ItemRef& item) override;
    bool IsNonZeroIn(int index) const override;
    bool IsZeroIn(int index) const override { return !IsNonZeroIn(index); }

    DataItemSingleRO<float> sub[2];
};

// An AC quantity (amplitude and phase) in the two sub-items.
class DataTrigRO : public DataItemMultiRO<2> {
  public:
    DataTrigRO(int code = 0, int scale = 1) : DataItemMultiRO<2>(code, scale) {}
};

class DataAreaSourceRO : public DataItemSingleRO<float> {
  public:
    DataAreaSourceRO() = default;
    DataAreaSourceRO(int code, double scale) : DataItemSingleRO<float>(code, scale) {}

    // EqualValues, equal source-kind bits 0-2, and the same formula object:
    // two items that each carry a formula never compare equal.
    virtual bool SourceEquals(const DataAreaSourceRO& other) const;
    // SetCode; the 2-byte source-kind word when `withKind`; the payload.
    virtual void ReadSourceFromBody(const ItemRef& item, bool withKind);
    virtual void Reserved2() {}

    // The value as DataItemSingleRO::ReadFromEditable takes it, and the
    // source-kind word.
    void ReadFromEditable(const DataItemSingleRW<float>& value, std::uint16_t sourceKind,
                          const std::string& where = {});
    void ReadFromEditable(const DataAreaSourceRW& item, const std::string& where = {}) {
        ReadFromEditable(item, item.SourceKind(), where);
    }

    std::uint16_t SourceKind() const { return m_sourceKind; }

  protected:
    std::uint16_t m_sourceKind = 0;
};

class DataAreaSourceTrigRO : public DataAreaSourceRO {
  public:
    DataAreaSourceTrigRO() : DataAreaSourceRO(65, 1.0) {}

    // SetCode; the kind word when asked; a mask for the full code 66 (index 0
    // amplitude, 1 phase); the amplitude and phase payloads. The main item's
    // own payload is not read.
    void ReadSourceFromBody(const ItemRef& item, bool withKind) override;

    DataItemSingleRO<float> amplitude;
    DataItemSingleRO<float> phase;
};

class DataLinearTrigRO : public DataItemSingleRO<float> {
  public:
    DataLinearTrigRO() : DataItemSingleRO<float>(101, 1.0) {}

    // SetCode; a mask for the full code 101 (index 0 amplitude, 1 phase);
    // the amplitude's linear payload; the phase payload.
    void ReadFromBody(const ItemRef& item) override;

    DataItemLinearRO amplitude;
    DataItemSingleRO<float> phase;
};

// Convection and radiation boundary items: a coefficient (emissivity) and an
// ambient temperature sub-item.
class DataEdgePairRO : public DataItemSingleRO<float> {
  public:
    // Passes the defaults to both sub-items.
    void SetDefaults(double t, double x, double y) override;
    // The coefficient sub-item's IsZero.
    bool IsZero() const override { return coefficient.IsZero(); }
    // SetCode; a mask for a full code (index 0 temperature, 1 coefficient);
    // the temperature payload, then the coefficient payload.
    void ReadFromBody(const ItemRef& item) override;
    // The code word's flags and both sub-items, as ReadFromBody.
    void ReadFromEditable(const DataEdgePairRW& item, const std::string& where = {});

    DataItemSingleRO<float> coefficient;
    DataItemSingleRO<float> temperature;

  protected:
    DataEdgePairRO(int code, double coefficientScale);
};

class DataEdgeThirdRO : public DataEdgePairRO {
  public:
    explicit DataEdgeThirdRO(int code = 0) : DataEdgePairRO(code, 1.0) {}
};

class DataEdgeRadRO : public DataEdgePairRO {
  public:
    // The builders pass RadiationSigma as the emissivity scale, so every
    // emissivity evaluation yields emissivity × sigma.
    DataEdgeRadRO(int code = 0, double emissivityScale = RadiationSigma)
        : DataEdgePairRO(code, emissivityScale) {}

    // After a plain (130) item, whose emissivity was stored multiplied by
    // sigma, the emissivity's value becomes CurrentValue / sigma / sigma,
    // which with the builder's scale leaves the plain emissivity in it.
    void ReadFromBody(const ItemRef& item) override;
    // As ReadFromBody: an emissivity still as a plain item stored it
    // (DataEdgeRadRW::ProductAsRead) is taken from the stored product.
    void ReadFromEditable(const DataEdgeRadRW& item, const std::string& where = {});

  private:
    // The stored product in the coefficient, turned as ReadFromBody turns it.
    void TakeStoredProduct(float product);
};

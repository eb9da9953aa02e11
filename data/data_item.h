#pragma once
// Data items: one label property held in memory as a number, a formula text
// of t, x, y (and r, phi) or a curve of a field-dependent argument, and how
// an item reads itself from one item of a label body and writes itself back.
//
// IDataItem<float> is the interface, DataItemSingle<float> the common
// single-valued state, DataItemSingleRW<float> the editable item of the
// property pages and the automation label objects. The read-only twins that
// solvers and post-processors evaluate are in data/readonly_item.h.

#include <cfloat>
#include <cstdint>
#include <exception>
#include <string>

#include "data/label_body.h"
#include "platform/com/com_error.h"
#include "platform/com/hresult.h"
#include "platform/com/variant.h"

// The not-given marker of every time, coordinate and curve argument and of
// unset defaults: the most negative float.
inline constexpr double kNotGiven = -FLT_MAX;

template <typename T>
class IDataItem;
template <typename T>
class DataItemSingle;
template <typename T>
class DataItemSingleRW;

template <>
class IDataItem<float> {
  public:
    virtual ~IDataItem() = default;

    // The value at time t and point (x, y), or of the curve at `curveArg`;
    // any argument may be kNotGiven.
    virtual float ValueAt(double t, double x, double y, double curveArg) const = 0;
    // Stores each argument that is not kNotGiven as the default used for a
    // formula evaluated without it.
    virtual void SetDefaults(double t, double x, double y) = 0;
    virtual void CurveValueAndSlope(double& value, double& slope, double arg,
                                    bool squared) const = 0;
    virtual void SetValue(float value) = 0;
    virtual bool IsZero() const = 0;
    virtual bool HasCurve() const = 0;
    virtual bool HasFormula() const = 0;
    virtual bool ReservedTest() const = 0;
    virtual bool IsVariable() const = 0;

  protected:
    IDataItem() = default;
    IDataItem(const IDataItem&) = default;
    IDataItem& operator=(const IDataItem&) = default;
};

template <>
class DataItemSingle<float> : public IDataItem<float> {
  public:
    // True exactly for the full codes 21, 41, 61, 66, 71, 101, 111, 122, 131,
    // 162, 171, 201, 211, 232: the codes whose payload may be a formula text
    // or a curve (or, for composite items, begins with a sub-item mask).
    static bool IsSetCode(int code);
    // Codes whose stored bit 12 (the stress items' polar-frame mark) is kept.
    static bool KeepsMark(int code);

    void SetDefaults(double t, double x, double y) override;
    // Nothing in the editable items; read-only items evaluate their curve.
    void CurveValueAndSlope(double& value, double& slope, double arg, bool squared) const override;
    // Stores the number; clears the formula and curve-in-use bits (the curve
    // points and the curve-present bit stay).
    void SetValue(float value) override;
    // No formula, no curve and the value 0.
    bool IsZero() const override;
    bool HasCurve() const override { return (m_codeWord & ItemFlags::kCurvePresent) != 0; }
    bool HasFormula() const override { return (m_codeWord & ItemFlags::kFormula) != 0; }
    bool ReservedTest() const override { return false; }
    bool IsVariable() const override { return HasFormula() || ReservedTest(); }

    virtual bool GetMark() const;
    virtual void SetMark(bool mark);
    // Code word, value, defaults and scale; nothing else.
    virtual void CopyValues(const DataItemSingle& other);
    // Same item code, same bits 13-15, equal value, defaults and scale.
    virtual bool EqualValues(const DataItemSingle& other) const;
    virtual bool IsZeroIn(int index) const;
    virtual bool DiffersFrom(const DataItemSingle& other) const;
    virtual bool IsNonZeroIn(int index) const;
    // Sub-item kinds from a composite payload's mask word: the formula bit
    // becomes mask bit 2i+1, the curve-in-use bit mask bit 2i.
    virtual void ApplyMask(std::uint16_t mask, int index);
    // Takes a stored code word: the whole word is stored; for a code that is
    // not a full code the formula bit and bits 8-11 are cleared; bit 12 is
    // cleared unless the code keeps it; with `keepCode` the item's own
    // non-zero code goes back into bits 0-7. Returns IsSetCode(stored code).
    virtual bool SetCode(std::uint16_t stored, bool keepCode);

    std::uint16_t CodeWord() const { return m_codeWord; }
    int Code() const { return m_codeWord & ItemFlags::kCodeMask; }
    // Sets or clears flag bits of the code word (`bits` outside 0-7).
    void SetFlags(std::uint16_t bits, bool on);
    // The plain number, unscaled. The float edits bind to ValueRef.
    float PlainValue() const { return m_value; }
    float& ValueRef() { return m_value; }
    double Scale() const { return m_scale; }
    double DefaultT() const { return m_defaultT; }
    double DefaultX() const { return m_defaultX; }
    double DefaultY() const { return m_defaultY; }

  protected:
    explicit DataItemSingle(int code = 0, double scale = 1.0);
    DataItemSingle(const DataItemSingle&) = default;
    DataItemSingle& operator=(const DataItemSingle&) = default;

    std::uint16_t m_codeWord = 0;
    float m_value = 0;
    double m_defaultT = 0;
    double m_defaultX = 0;
    double m_defaultY = 0;
    double m_scale = 1.0;
};

// The editable item. It never keeps a parsed formula: every evaluation parses
// the text anew, and never applies the scale (which it only carries).
template <>
class DataItemSingleRW<float> : public DataItemSingle<float> {
  public:
    DataItemSingleRW(int fullCode = 0, int plainCode = 0, double scale = 1.0);
    DataItemSingleRW(const DataItemSingleRW& other);
    DataItemSingleRW& operator=(const DataItemSingleRW& other);

    // Curve in use: the cached first value when curveArg is kNotGiven, else
    // the spline at curveArg. Formula: parsed and evaluated at t, x, y, each
    // not-given argument replaced by its default; a formula error propagates
    // as CFormulaException. Otherwise the value. Never scaled.
    float ValueAt(double t, double x, double y, double curveArg) const override;

    // Same code, bits 13-15, value and formula text, and neither curve
    // carries the curve editor's changed mark.
    virtual bool Equals(const DataItemSingleRW& other) const;
    virtual bool NotEquals(const DataItemSingleRW& other) const { return !Equals(other); }
    // SetCode(code word, keep), then the payload as one single value.
    virtual void ReadFromBody(const ItemRef& item);
    // The single value as one item: the code word when a formula or a curve
    // is in use, else the plain code with the curve-present bit (when the
    // plain code is not 0). Errors as AppendItem.
    virtual void WriteToBody(LabelBody& body) const;
    // An empty formula becomes a plain 0; a curve in use without points
    // becomes a plain 0 without curve. Returns the code word.
    virtual std::uint16_t Normalize();
    // Releases what *out held, then stores VT_EMPTY (curve in use), the
    // formula text as VT_BSTR, or the value as VT_R8. *out must be
    // initialised. E_POINTER for null, E_OUTOFMEMORY when the text cannot
    // be allocated (*out then empty).
    virtual HRESULT GetVariant(VARIANT* out) const;
    // A number (or empty) sets the value; a text that parses as a formula
    // becomes the formula; anything else answers false and changes nothing,
    // with the formatted formula error in *errorText when asked for. A value
    // that cannot be copied throws ComError.
    virtual bool PutVariant(const VARIANT& value, std::string* errorText);
    // As PutVariant without the answer; a formula error propagates before
    // anything is stored.
    virtual void PutVariantUnchecked(const VARIANT& value);

    LabelCurve& Curve() { return m_curve; }
    const LabelCurve& Curve() const { return m_curve; }
    // The formula text; the formula edit binds to it and to the formula bit.
    const std::string& FormulaText() const { return m_formula; }
    std::string& FormulaTextRef() { return m_formula; }
    // Stores a formula text (unchecked): sets the formula bit, clears the
    // curve-in-use bit.
    void SetFormulaText(std::string text);
    // Puts the curve in use (bits 14 and 15) or out of use (bit 14 only).
    void SetCurveInUse(bool inUse);
    std::uint16_t PlainCodeWord() const { return m_plainCodeWord; }

    // The single-value payload in the encoding the flags choose: curve
    // (bits 15 and 14), formula text with its zero byte (bit 13), float.
    // Composite items read and write their sub-items' payloads with these.
    void ReadSingleValue(std::istream& in);
    void WriteSingleValue(std::ostream& out) const;

  protected:
    // The code word WriteToBody stores.
    std::uint16_t StoredCodeWord() const;

    LabelCurve m_curve;
    std::string m_formula;
    std::uint16_t m_plainCodeWord = 0;
};

// A value a0 + ax x + ay y, held as a number or a formula text. On a body
// a number is followed by two zero coefficients.
class DataItemLinearRW : public DataItemSingleRW<float> {
  public:
    DataItemLinearRW(int fullCode = 0, int plainCode = 0, double scale = 1.0)
        : DataItemSingleRW<float>(fullCode, plainCode, scale) {}

    // The single item, then (no formula) ax and ay turned into a formula.
    void ReadFromBody(const ItemRef& item) override;
    // The single item, then (no formula) two floats 0.
    void WriteToBody(LabelBody& body) const override;
    // The formula sampled at the origin and one unit along each axis at the
    // default time when the item is variable or has a curve; else the value
    // and no coefficients.
    virtual void GetLinear(float& a0, float& ax, float& ay) const;
    virtual void SetLinear(float a0, float ax, float ay);
    // Nothing when both are 0; else the formula text "a0+ax*x+ay*y" of the
    // non-zero terms (6 significant digits).
    void LinearToFormula(float ax, float ay);
    // True when the item still holds what the last ReadFromBody turned into
    // a formula: a number with coefficients ax and ay that are not both 0,
    // and the formula text made of them, unchanged since. `ax` and `ay` are
    // then the stored coefficients, exactly: the text keeps 6 digits only,
    // so a reader that computes with the coefficients takes them from here.
    bool StoredCoefficients(float& ax, float& ay) const;

  private:
    float m_readAx = 0;
    float m_readAy = 0;
    std::string m_readFormula;  // the text ReadFromBody made; empty when none
};

// A current (density) source of an area with its source-kind word.
class DataAreaSourceRW : public DataItemSingleRW<float> {
  public:
    static constexpr std::uint16_t kTotalCurrent = 1;
    static constexpr std::uint16_t kSerial = 2;
    static constexpr std::uint16_t kOptionC = 4;

    DataAreaSourceRW(int fullCode = 0, int plainCode = 0, double scale = 1.0)
        : DataItemSingleRW<float>(fullCode, plainCode, scale) {}

    // The single test, and neither total current nor serial set.
    bool IsZero() const override;
    // The 2-byte source-kind word, then the single value.
    void WriteToBody(LabelBody& body) const override;
    virtual bool SourceEquals(const DataAreaSourceRW& other) const;
    // SetCode(code word, keep); the kind word first when `withKind`.
    virtual void ReadSourceFromBody(const ItemRef& item, bool withKind);

    std::uint16_t SourceKind() const { return m_sourceKind; }
    void SetSourceKind(std::uint16_t kind) { m_sourceKind = kind; }

  protected:
    std::uint16_t m_sourceKind = 0;
};

// The convection (122/121) and radiation (131/130) boundary items: a main
// item that only carries the code word, and a coefficient sub-item (the
// heat transfer coefficient, or the emissivity) and a temperature sub-item
// (ambient temperature). Payload: [mask word when full code], temperature,
// coefficient. Sub-items hold numbers or formulas; a sub-item curve is
// refused on writing (CArchiveException(badIndex)) since it could not be
// read back as a curve.
class DataEdgePairRW : public DataItemSingleRW<float> {
  public:
    DataItemSingleRW<float>& Coefficient() { return m_coefficient; }
    const DataItemSingleRW<float>& Coefficient() const { return m_coefficient; }
    DataItemSingleRW<float>& Temperature() { return m_temperature; }
    const DataItemSingleRW<float>& Temperature() const { return m_temperature; }

  protected:
    DataEdgePairRW(int fullCode, int plainCode, double scale)
        : DataItemSingleRW<float>(fullCode, plainCode, scale) {}

    // Bits 2i (curve) and 2i+1 (formula): i = 0 temperature, 1 coefficient.
    std::uint16_t SubItemMask() const;
    // SetCode(code word, keep); the mask when the stored code is `fullCode`;
    // then the temperature and the coefficient payloads.
    void ReadSubItems(const ItemRef& item, int fullCode);
    // Refuses sub-item curves (see above); errors as AppendItem.
    void CheckNoSubItemCurve() const;

    DataItemSingleRW<float> m_coefficient{0, 0, 1.0};
    DataItemSingleRW<float> m_temperature{0, 0, 1.0};
};

// The Stefan-Boltzmann constant by which a plainly stored emissivity is
// multiplied.
inline constexpr float RadiationSigma = 5.6703e-8f;

class DataEdgeThirdRW : public DataEdgePairRW {
  public:
    DataEdgeThirdRW(int fullCode = 122, int plainCode = 121, double scale = 1.0)
        : DataEdgePairRW(fullCode, plainCode, scale) {}

    void ReadFromBody(const ItemRef& item) override;
    // With a sub-item formula: mask, values, the full code word; else the
    // two values under the plain code (with the curve-present bit).
    void WriteToBody(LabelBody& body) const override;
};

class DataEdgeRadRW : public DataEdgePairRW {
  public:
    DataEdgeRadRW(int fullCode = 131, int plainCode = 130, double scale = 1.0)
        : DataEdgePairRW(fullCode, plainCode, scale) {}

    // After a plain (130) item the stored emissivity × sigma is divided back.
    void ReadFromBody(const ItemRef& item) override;
    // Plain: temperature value, emissivity × sigma, code 130. An emissivity
    // still as read writes the product as it was read: dividing and
    // multiplying again need not give the same float, and editing another
    // value of the label must not change this one.
    void WriteToBody(LabelBody& body) const override;
    // True when the last read was a plain item and the emissivity is still
    // the number it gave; `product` is then the stored emissivity × sigma.
    bool ProductAsRead(float& product) const;

  private:
    bool m_productRead = false;  // the last read was a plain item
    float m_readProduct = 0;     // its stored emissivity × sigma
    float m_readEmissivity = 0;  // and the emissivity it gave
};

// The VARIANT wrapper of the data items and the automation label objects.
class CCVComVariant : public Variant {
  public:
    using Variant::Variant;
    using Variant::operator=;
    // VT_R8, releasing a former content first.
    CCVComVariant& operator=(double value);
    // Releases the content; a null text gives VT_BSTR with a null BSTR, else
    // the UTF-8 text as a BSTR. When memory is short for a non-empty text it
    // becomes VT_ERROR holding E_OUTOFMEMORY and throws ComError.
    void SetString(const char* text);
};

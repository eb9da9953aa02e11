#pragma once
// The AC local values chapter of the values pane (post/views/values_wnd.h,
// fed through its chapter factory): the values at a picked point of an AC
// result. Under the point's coordinates every quantity the point's block
// offers, in catalogue order:
//   a phasor (potential, current densities, source voltage) shows its RMS
//     value, and below it the instantaneous value at the document's phase,
//     the RMS value, the amplitude, the phase angle and the real and
//     imaginary parts;
//   a vector shows its RMS magnitude, below it the instantaneous and peak
//     magnitudes and its two components in the document's component
//     system, each as a phasor with its own rows;
//   a product (Joule heat, energy, power) shows its time mean, below it
//     the value at the phase and the peak; a product vector (Poynting,
//     Lorentz) its mean components likewise;
//   a material value its value.
// Item keys are kAcKeyBase + 10 q + row (row 0 the quantity itself).

#include <string>

#include "post/views/values_chapter.h"

namespace ShowSpace {
class CContour;
}

namespace ShowSpaceEddy {

class ShowDoc;

inline constexpr int kAcKeyBase = 5000;
// Rows below a quantity.
enum AcValueRow : int {
    kRowQuantity = 0,
    kRowInstant = 1,
    kRowRms = 2,
    kRowPeak = 3,
    kRowAngle = 4,
    kRowReal = 5,
    kRowImaginary = 6,
};
inline constexpr int AcValueKey(int q, int row) { return kAcKeyBase + 10 * q + row; }

class CLocalValuesChapterHE : public ShowSpace::CValuesChapter {
  public:
    explicit CLocalValuesChapterHE(ShowSpace::CValuesWnd* wnd) : CValuesChapter(wnd) {}

    void Init() override;
    void FormatItem(ShowSpace::CValuesItem& item) override;

    // Evaluates at (x, y) (display units) and lists the values; a point in
    // no solved block lists message item 35052 and answers false.
    bool SetPoint(double x, double y);
    // The item of a key, or null.
    ShowSpace::CValuesItem* Find(int key) const { return FindItem(key); }

  private:
    ShowSpace::CValuesItem* Add(int level, int key, int image, const std::string& name,
                                const std::string& symbol, const std::string& unit, double value);
    ShowDoc* AcDoc() const;

    struct Pending {
        std::string name, symbol, unit;
    } m_pending;
};

}  // namespace ShowSpaceEddy

namespace ShowSpaceEddy {

// The AC integral chapter: for the view's contour, every integral the
// catalogue offers for it (along the contour, or over the region it
// encloses when it encloses one): a complex value shows its modulus with
// its real and imaginary parts and phase angle below; a quadratic one its
// time mean with the amplitude and the peak of its double-frequency
// oscillation; a vector its components; the geometric ones their value.
// Item keys are kAcIntegralKeyBase + 10 code + row.
inline constexpr int kAcIntegralKeyBase = 7000;
enum AcIntegralRow : int {
    kIntegralValue = 0,
    kIntegralReal = 1,
    kIntegralImaginary = 2,
    kIntegralAngle = 3,
    kIntegralOscillation = 4,
    kIntegralPeak = 5,
    kIntegralX = 6,
    kIntegralY = 7,
};
inline constexpr int AcIntegralKey(int code, int row) {
    return kAcIntegralKeyBase + 10 * code + row;
}

class CIntegralValuesChapterHE : public ShowSpace::CValuesChapter {
  public:
    explicit CIntegralValuesChapterHE(ShowSpace::CValuesWnd* wnd) : CValuesChapter(wnd) {}

    void Init() override;
    void FormatItem(ShowSpace::CValuesItem& item) override;
    // Lists the integrals of `contour` (a message item without a branch).
    void ShowIntegralsOf(const ShowSpace::CContour& contour);
    ShowSpace::CValuesItem* Find(int key) const { return FindItem(key); }

  private:
    ShowSpace::CValuesItem* Add(int level, int key, int image, const std::string& name,
                                const std::string& symbol, const std::string& unit, double value);
    struct Pending {
        std::string name, symbol, unit;
    } m_pending;
};

}  // namespace ShowSpaceEddy

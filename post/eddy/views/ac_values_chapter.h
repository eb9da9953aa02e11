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

/*
 * Turns the AC solver's per-element floats into complex voltages, currents and impedances, and
 * those into the value lines of one device. AddLines picks the value by kind and passes it to
 * AddComplexLines, which writes one heading and its details; each solved number comes through
 * SolvedValue, so its bounds check serves them all. The solved block stays in the harmonic
 * document, which this object only refers to and which must outlive it.
 * InstallHarmonicCircuitResults registers the factory that pairs such a document with this class.
 */
#include "post/eddy/circuit_results.h"

#include <cmath>
#include <numbers>

#include "base/numeric.h"
#include "base/text_utils.h"
#include "circuit/circuit_file.h"
#include "platform/resources.h"
#include "post/eddy/harmonic_results.h"

namespace ShowSpaceEddy {

namespace {

// The unit of phase angles.
constexpr unsigned kIdsHarmonicDegrees = 810;

// An empty or absent resource string falls back to "Deg", so angles never appear without a unit.
std::string HarmonicCircuitDegrees() {
    const std::string unit = LoadResString(kIdsHarmonicDegrees);
    return unit.empty() ? "Deg" : unit;
}

// The number text may carry padding blanks. They are trimmed here so that the format string alone
// decides the spacing, and a text of nothing but blanks becomes empty.
std::string HarmonicCircuitPhaseLabel(double degrees) {
    std::string number = NumberToFixedText(degrees, -8, 4);
    const std::size_t first = number.find_first_not_of(' ');
    number = first == std::string::npos
                 ? std::string()
                 : number.substr(first, number.find_last_not_of(' ') - first + 1);
    std::string format = GetTextLine(LoadResString(ShowSpace::kIdsCircuitPhaseValue), 0);
    if (format.empty()) format = "%s";
    return FormatText(format, {number});
}

}  // namespace

CShowCircuitDoc::CShowCircuitDoc(ShowDoc& owner)
    : ShowSpace::CShowCircuitDoc(owner), m_harmonic(owner) {}

// Integer division ignores an incomplete last group: 10 floats count as 2 elements.
std::size_t CShowCircuitDoc::SolvedCount() const { return m_harmonic.CircuitBlock().size() / 4; }

// Each element takes four floats, two complex numbers with the real part first, so index 2 reads
// floats 8 to 11. An index outside the block gives zeros.
ShowSpace::CircuitElementValue CShowCircuitDoc::SolvedValue(int index) const {
    const std::vector<float>& block = m_harmonic.CircuitBlock();
    if (index < 0 || static_cast<std::size_t>(index) >= block.size() / 4) return {};
    const std::size_t at = 4 * static_cast<std::size_t>(index);
    return {{block[at], block[at + 1]}, {block[at + 2], block[at + 3]}};
}

std::complex<double> CShowCircuitDoc::Impedance(int index) const {
    const ShowSpace::CircuitElementValue v = SolvedValue(index);
    // The test is for an exact zero; a tiny current still divides and can give a very large
    // impedance.
    if (v.current == std::complex<double>()) return {};
    return v.voltage / v.current;
}

void CShowCircuitDoc::AddComplexLines(ShowSpace::CCircuitStringSet& set, std::complex<double> z,
                                      const std::string& caption, const std::string& unit,
                                      int image, int data, bool impedance, double phaseDegrees) {
    const double modulus = std::abs(z);
    // Zero is tested first because atan2 looks at the signs of zeros: a real part of -0 would give
    // 180 degrees instead of 0.
    const double angle = z == std::complex<double>()
                             ? 0.0
                             : std::atan2(z.imag(), z.real()) * 180.0 / std::numbers::pi;
    const std::string degrees = HarmonicCircuitDegrees();
    if (impedance) {
        set.AddLine(0, image, caption, modulus, unit, data);
        set.AddLine(1, kImagePhi, "Phi", angle, degrees, data);
        set.AddLine(1, kImageRe, "Re", z.real(), unit, data);
        set.AddLine(1, kImageIm, "Im", z.imag(), unit, data);
        return;
    }
    // For z = 3 + 4j the heading reads 5 / sqrt 2 = 3.54, "Abs" reads 5 and "Phi" 53.13. At a
    // display phase of 0 the instantaneous value is 3, at 90 degrees it is 4.
    const double p = phaseDegrees * std::numbers::pi / 180.0;
    set.AddLine(0, image, caption, modulus / std::sqrt(2.0), unit, data);
    set.AddLine(1, kImageInstant, HarmonicCircuitPhaseLabel(phaseDegrees),
                z.real() * std::cos(p) + z.imag() * std::sin(p), unit, data);
    set.AddLine(1, kImageRe, "Re", z.real(), unit, data);
    set.AddLine(1, kImageIm, "Im", z.imag(), unit, data);
    set.AddLine(1, kImageAbs, "Abs", modulus, unit, data);
    set.AddLine(1, kImagePhi, "Phi", angle, degrees, data);
}

void CShowCircuitDoc::AddLines(ShowSpace::CCircuitStringSet& set, int device, int kind) const {
    namespace Kind = ShowSpace::CircuitKind;
    const int code = CodeOf(device);
    switch (kind) {
        case Kind::kNominal: {
            // Only codes from resistor to capacitor have a nominal value; other devices get no
            // line for this kind.
            if (code < CircuitCode::kResistor || code > CircuitCode::kCapacitor) return;
            const auto caption = CaptionOf(NominalCaptionOf(code));
            set.AddLine(0, 0, caption.first, NominalValue(device), caption.second, -1);
            return;
        }
        case Kind::kCurrent: {
            const auto caption = CaptionOf(ShowSpace::kIdsCircuitCurrent);
            AddComplexLines(set, Current(device), caption.first, caption.second, 12, -2, false,
                            m_dPhase);
            return;
        }
        case Kind::kVoltage: {
            const auto caption = CaptionOf(ShowSpace::kIdsCircuitVoltage);
            AddComplexLines(set, Voltage(device), caption.first, caption.second, 13, -3, false,
                            m_dPhase);
            return;
        }
        case Kind::kRatio: {
            const auto caption = CaptionOf(ShowSpace::kIdsCircuitRatio);
            AddComplexLines(set, Impedance(device), caption.first, caption.second, 21, -4, true,
                            m_dPhase);
            return;
        }
        default:
            return;
    }
}

void InstallHarmonicCircuitResults() {
    // The initialiser of a local static runs once, which is what keeps repeated calls from
    // registering the factory again.
    static const bool installed = [] {
        ShowSpace::RegisterCircuitResultFamily(
            [](ShowSpace::ShowDoc& doc) -> std::unique_ptr<ShowSpace::CShowCircuitDoc> {
                // The cast picks out AC documents by their actual type; for another document the
                // factory answers null.
                if (auto* harmonic = dynamic_cast<ShowDoc*>(&doc))
                    return std::make_unique<CShowCircuitDoc>(*harmonic);
                return nullptr;
            });
        return true;
    }();
    (void)installed;
}

}  // namespace ShowSpaceEddy

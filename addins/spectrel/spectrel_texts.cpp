/*
 * Holds the add-in's texts in a constant table and finds them by number with a binary search; an
 * unknown number gives an empty string. FormatSpectrelText looks up a text the same way and fills
 * its placeholders from ready-made strings, so callers convert numbers themselves. The table must
 * stay in ascending order of id, or the search can miss entries that are present.
 */
#include "addins/spectrel/spectrel_texts.h"

#include <algorithm>
#include <iterator>

namespace {

struct SpectrelTextEntry {
    unsigned id;
    // Points to a string literal, so what SpectrelText returns stays valid for the life of the
    // library and must not be freed.
    const char* text;
};

// Sorted by id.
const SpectrelTextEntry kSpectrelTexts[] = {
    {133, "Select some value, please."},
    {206, "Phase"},
    {210, "Field Gradient"},
    {211, "Displacement"},
    {212, "Stress"},
    {213, "Principal "},
    {214, "Strain"},
    {215, "Tresca Stress"},
    {216, "von Mises Stress"},
    {217, "Mohr Stress"},
    {218, "Prager Stress"},
    {219, "Tsai-Hill Index"},
    {226, "Joule Heat"},
    {231, "Current Density"},
    {244, "Eddy"},
    {245, "Source"},
    {246, "Total"},
    {319, "Temperature"},
    {403, "Failure criteria"},
    {1000, "Error writing to file %s\n\n%s"},
    {1001, "Please select some harmonics in the list."},
    {1002, "Sorry, you can not specify more then %d harmonics here.\n"},
    {1003, "Sorry, this add-in requires Calvora version 5.2 or later."},
    {1004, "Current window should be a postprocessor window."},
    {1005, "Please select field picture, XY plot or table for contour."},
    {1006, "Please specify some contour."},
    {1007, "Contour should not consist of several parts."},
    {1008,
     "Sorry, field is not calculated for some points at the contour.\n\nPlease specify another "
     "contour."},
    {1009, "Please select some harmonic."},
    {1010, "Cannot get values at contour.\n\n"},
    {1011, "(Data at section #%d are unavailable)"},
    {1012, "Error in method GetValuesArray:\n"},
    {1013, "Value cannot be calculated."},
    {1014, "Please enter a positive integer."},
    {1015, "The Harmonics window is not available in this build."},
    {1016, "No problem is active."},
    {2000, "Text Files (*.txt)|*.txt||"},
    {2001, "Enhanced Metafiles (*.emf)|*.emf||"},
    {3000, "Symmetry to the axis X   ( f(x+T/2) = -f(x) )"},
    {3001, "Symmetry to the axis Y    ( f(-x) = f(x) )"},
    {3002, "Symmetry to the point O    ( f(-x) = -f(x) )"},
    {3003, "#"},
    {3004, "Amplitude"},
    {3005, "Whole period"},
    {3006, "Half period"},
    {3007, "Quarter period"},
    {3008, "Symmetry to the axis X"},
    {3009, "Symmetry to the axis Y"},
    {3010, "Symmetry to the point O"},
    {3011, "Current Density Active"},
    {3012, "Current Density Reactive"},
    {3013, "Current Density Apparent"},
    {3014, "Power"},
    {3015, "Active"},
    {3016, "Reactive"},
    {3017, "Apparent"},
    {3018, "Amplitudes (%s)"},
    {3019, "Phases"},
    {3020, "Click a circle for information about harmonic"},
    {3021, "Harmonic 0: %s"},
    {3022, "Linear approximation"},
    {3023, "Harmonic approximation"},
    {3024, "Harmonic %d:   Amplitude: %s   Phase: %s\xC2\xB0"},
    {57344, "Spectrel"},
};

}  // namespace

const char* SpectrelText(unsigned id) {
    const auto* end = std::end(kSpectrelTexts);
    const auto* it =
        std::lower_bound(std::begin(kSpectrelTexts), end, id,
                         [](const SpectrelTextEntry& e, unsigned v) { return e.id < v; });
    // Both tests are needed: an id above the last entry gives end, which must not be dereferenced,
    // and an id in a gap lands on the next larger one, as 220 does on 226.
    return it != end && it->id == id ? it->text : "";
}

// Arguments are used from left to right, and %s and %d are treated alike: text 3021 with the
// argument "1.5" gives "Harmonic 0: 1.5".
std::string FormatSpectrelText(unsigned id, std::initializer_list<std::string> args) {
    const std::string format = SpectrelText(id);
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // The length test protects the look ahead; a single % at the very end is copied as it
        // stands.
        if (format[i] == '%' && i + 1 < format.size()) {
            const char c = format[i + 1];
            if (c == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (c == 's' || c == 'd') {
                // With too few arguments the placeholder is dropped from the output; surplus
                // arguments are ignored.
                if (next != args.end()) out += *next++;
                ++i;
                continue;
            }
        }
        // A % before any other character also ends up here and is kept, its follower being copied
        // in the next round.
        out += format[i];
    }
    return out;
}

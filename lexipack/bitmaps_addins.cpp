// Tool-bar pictures of add-in commands (bitmap 133): 27 images an add-in's
// command picks by its icon index, nine shapes in blue, green and red, drawn
// like the shell's pictures in a 16 x 16 user space.

#include <iterator>

#include "lexipack/bitmap_template.h"

namespace Lexipack {
namespace {

// Image 0: a disc, blue.
constexpr char kDrawAddin0[] = "<circle cx='8' cy='8' r='5.5' fill='#2a62b8' stroke='#1b3f78'/>";
// Image 1: a square, blue.
constexpr char kDrawAddin1[] =
    "<rect x='2.5' y='2.5' width='11' height='11' fill='#2a62b8' stroke='#1b3f78'/>";
// Image 2: a triangle, blue.
constexpr char kDrawAddin2[] =
    "<path d='M8 1.5l6.5 12h-13z' fill='#2a62b8' stroke='#1b3f78' stroke-linejoin='round'/>";
// Image 3: a diamond, blue.
constexpr char kDrawAddin3[] =
    "<path d='M8 1.5l6.5 6.5-6.5 6.5-6.5-6.5z' fill='#2a62b8' stroke='#1b3f78'/>";
// Image 4: a star, blue.
constexpr char kDrawAddin4[] =
    "<path d='M8 1.5l1.9 4.2 4.6.5-3.4 3.1 1 4.5-4.1-2.4-4.1 2.4 1-4.5-3.4-3.1 4.6-.5z' "
    "fill='#2a62b8' stroke='#1b3f78' stroke-linejoin='round'/>";
// Image 5: a cross, blue.
constexpr char kDrawAddin5[] =
    "<path d='M6 2.5h4v3.5h3.5v4h-3.5v3.5h-4v-3.5h-3.5v-4h3.5z' fill='#2a62b8' stroke='#1b3f78'/>";
// Image 6: a ring, blue.
constexpr char kDrawAddin6[] =
    "<circle cx='8' cy='8' r='5' fill='none' stroke='#2a62b8' stroke-width='3'/><circle cx='8' "
    "cy='8' r='6.5' fill='none' stroke='#1b3f78'/>";
// Image 7: a gear, blue.
constexpr char kDrawAddin7[] =
    "<circle cx='8' cy='8' r='4.5' fill='#2a62b8' stroke='#1b3f78'/><path d='M8 1v3M8 12v3M1 "
    "8h3M12 8h3M3 3l2 2M11 11l2 2M3 13l2-2M11 5l2-2' stroke='#1b3f78' stroke-width='1.5'/><circle "
    "cx='8' cy='8' r='1.5' fill='#fff'/>";
// Image 8: a plug, blue.
constexpr char kDrawAddin8[] =
    "<rect x='3.5' y='6.5' width='9' height='7' rx='1' fill='#2a62b8' stroke='#1b3f78'/><path "
    "d='M6 2v4.5M10 2v4.5' stroke='#1b3f78' stroke-width='1.5'/>";
// Image 9: a disc, green.
constexpr char kDrawAddin9[] = "<circle cx='8' cy='8' r='5.5' fill='#2e8b3a' stroke='#1d5a25'/>";
// Image 10: a square, green.
constexpr char kDrawAddin10[] =
    "<rect x='2.5' y='2.5' width='11' height='11' fill='#2e8b3a' stroke='#1d5a25'/>";
// Image 11: a triangle, green.
constexpr char kDrawAddin11[] =
    "<path d='M8 1.5l6.5 12h-13z' fill='#2e8b3a' stroke='#1d5a25' stroke-linejoin='round'/>";
// Image 12: a diamond, green.
constexpr char kDrawAddin12[] =
    "<path d='M8 1.5l6.5 6.5-6.5 6.5-6.5-6.5z' fill='#2e8b3a' stroke='#1d5a25'/>";
// Image 13: a star, green.
constexpr char kDrawAddin13[] =
    "<path d='M8 1.5l1.9 4.2 4.6.5-3.4 3.1 1 4.5-4.1-2.4-4.1 2.4 1-4.5-3.4-3.1 4.6-.5z' "
    "fill='#2e8b3a' stroke='#1d5a25' stroke-linejoin='round'/>";
// Image 14: a cross, green.
constexpr char kDrawAddin14[] =
    "<path d='M6 2.5h4v3.5h3.5v4h-3.5v3.5h-4v-3.5h-3.5v-4h3.5z' fill='#2e8b3a' stroke='#1d5a25'/>";
// Image 15: a ring, green.
constexpr char kDrawAddin15[] =
    "<circle cx='8' cy='8' r='5' fill='none' stroke='#2e8b3a' stroke-width='3'/><circle cx='8' "
    "cy='8' r='6.5' fill='none' stroke='#1d5a25'/>";
// Image 16: a gear, green.
constexpr char kDrawAddin16[] =
    "<circle cx='8' cy='8' r='4.5' fill='#2e8b3a' stroke='#1d5a25'/><path d='M8 1v3M8 12v3M1 "
    "8h3M12 8h3M3 3l2 2M11 11l2 2M3 13l2-2M11 5l2-2' stroke='#1d5a25' stroke-width='1.5'/><circle "
    "cx='8' cy='8' r='1.5' fill='#fff'/>";
// Image 17: a plug, green.
constexpr char kDrawAddin17[] =
    "<rect x='3.5' y='6.5' width='9' height='7' rx='1' fill='#2e8b3a' stroke='#1d5a25'/><path "
    "d='M6 2v4.5M10 2v4.5' stroke='#1d5a25' stroke-width='1.5'/>";
// Image 18: a disc, red.
constexpr char kDrawAddin18[] = "<circle cx='8' cy='8' r='5.5' fill='#c0392b' stroke='#7a2318'/>";
// Image 19: a square, red.
constexpr char kDrawAddin19[] =
    "<rect x='2.5' y='2.5' width='11' height='11' fill='#c0392b' stroke='#7a2318'/>";
// Image 20: a triangle, red.
constexpr char kDrawAddin20[] =
    "<path d='M8 1.5l6.5 12h-13z' fill='#c0392b' stroke='#7a2318' stroke-linejoin='round'/>";
// Image 21: a diamond, red.
constexpr char kDrawAddin21[] =
    "<path d='M8 1.5l6.5 6.5-6.5 6.5-6.5-6.5z' fill='#c0392b' stroke='#7a2318'/>";
// Image 22: a star, red.
constexpr char kDrawAddin22[] =
    "<path d='M8 1.5l1.9 4.2 4.6.5-3.4 3.1 1 4.5-4.1-2.4-4.1 2.4 1-4.5-3.4-3.1 4.6-.5z' "
    "fill='#c0392b' stroke='#7a2318' stroke-linejoin='round'/>";
// Image 23: a cross, red.
constexpr char kDrawAddin23[] =
    "<path d='M6 2.5h4v3.5h3.5v4h-3.5v3.5h-4v-3.5h-3.5v-4h3.5z' fill='#c0392b' stroke='#7a2318'/>";
// Image 24: a ring, red.
constexpr char kDrawAddin24[] =
    "<circle cx='8' cy='8' r='5' fill='none' stroke='#c0392b' stroke-width='3'/><circle cx='8' "
    "cy='8' r='6.5' fill='none' stroke='#7a2318'/>";
// Image 25: a gear, red.
constexpr char kDrawAddin25[] =
    "<circle cx='8' cy='8' r='4.5' fill='#c0392b' stroke='#7a2318'/><path d='M8 1v3M8 12v3M1 "
    "8h3M12 8h3M3 3l2 2M11 11l2 2M3 13l2-2M11 5l2-2' stroke='#7a2318' stroke-width='1.5'/><circle "
    "cx='8' cy='8' r='1.5' fill='#fff'/>";
// Image 26: a plug, red.
constexpr char kDrawAddin26[] =
    "<rect x='3.5' y='6.5' width='9' height='7' rx='1' fill='#c0392b' stroke='#7a2318'/><path "
    "d='M6 2v4.5M10 2v4.5' stroke='#7a2318' stroke-width='1.5'/>";

const char* const kAddinImages[] = {
    kDrawAddin0,  kDrawAddin1,  kDrawAddin2,  kDrawAddin3,  kDrawAddin4,  kDrawAddin5,
    kDrawAddin6,  kDrawAddin7,  kDrawAddin8,  kDrawAddin9,  kDrawAddin10, kDrawAddin11,
    kDrawAddin12, kDrawAddin13, kDrawAddin14, kDrawAddin15, kDrawAddin16, kDrawAddin17,
    kDrawAddin18, kDrawAddin19, kDrawAddin20, kDrawAddin21, kDrawAddin22, kDrawAddin23,
    kDrawAddin24, kDrawAddin25, kDrawAddin26,
};

const ToolbarBitmap kAddinBitmaps[] = {{133, kAddinImages, std::size(kAddinImages)}};

}  // namespace

ToolbarBitmapTable AddinBitmaps() { return {kAddinBitmaps, std::size(kAddinBitmaps)}; }

}  // namespace Lexipack

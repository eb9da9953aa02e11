// Bitmap 147: the images of the circuit window's value tree, 16 x 16
// pixels, the mask colour RGB(128, 0, 128) ('.') left transparent: the
// devices (1 resistor, 2 capacitor, 3 inductor, 5 current source, 6 voltage
// source and conductor block) and the value lines (0 nominal value, 12
// current, 13 voltage, 21 voltage over current). Other images are empty.

#include <iterator>

#include "lexipack/module.h"
#include "lexipack/picture_strip.h"

namespace Lexipack {
namespace {

// Draws tree icons as text, one character a pixel, and hands them out as a picture strip. The
// palette maps characters to colours, the image table gives each drawing its number, and the strip
// entry ties both to a bitmap id and a pixel size. CircuitResultPictures exposes that entry as a
// pointer and a count, which BuiltInPictureStrip searches by id. Colours are written 0x00BBGGRR,
// so 0x000000C8 is red 200 and 0x00C80000 is blue 200.
const PictureColour kCircuitTreePalette[] = {
    {'.', 0x00800080},  // mask
    {'k', 0x00000000},  // black
    {'r', 0x000000C8},  // red
    {'b', 0x00C80000},  // blue
    {'g', 0x00808080},  // grey
};

// The sixteen literals join into one 256-character string without row separators, so column x of
// row y is at index y * 16 + x. The array takes its length from the text, so the compiler accepts
// a short row, and the pixels after it would shift.
const char kCircuitTreeEmpty[] =
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................";

// The grey block is 4 by 4 inside an 8 by 8 frame, which leaves four clear pixels on each side.
const char kCircuitTreeImage0[] =
    "................"
    "................"
    "................"
    "................"
    "....kkkkkkkk...."
    "....k......k...."
    "....k.gggg.k...."
    "....k.gggg.k...."
    "....k.gggg.k...."
    "....k.gggg.k...."
    "....k......k...."
    "....kkkkkkkk...."
    "................"
    "................"
    "................"
    "................";

// The leads lie in row 7 and reach columns 0 and 15. The capacitor, inductor and both source
// drawings keep their leads in the same row.
const char kCircuitTreeImage1[] =
    "................"
    "................"
    "................"
    "................"
    "................"
    "...kkkkkkkkkk..."
    "...k........k..."
    "kkkk........kkkk"
    "...k........k..."
    "...kkkkkkkkkk..."
    "................"
    "................"
    "................"
    "................"
    "................"
    "................";

const char kCircuitTreeImage2[] =
    "................"
    "................"
    "......k..k......"
    "......k..k......"
    "......k..k......"
    "......k..k......"
    "......k..k......"
    "kkkkkkk..kkkkkkk"
    "......k..k......"
    "......k..k......"
    "......k..k......"
    "......k..k......"
    "......k..k......"
    "................"
    "................"
    "................";

const char kCircuitTreeImage3[] =
    "................"
    "................"
    "................"
    "................"
    "................"
    "...kk..kk..kk..."
    "..k..kk..kk..k.."
    "kkk..........kkk"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................";

const char kCircuitTreeImage5[] =
    "................"
    ".....kkkkkk....."
    "....k......k...."
    "...k...b....k..."
    "..k...bbb....k.."
    "..k..b.b.b...k.."
    "..k....b.....k.."
    "kkk....b.....kkk"
    "..k....b.....k.."
    "..k....b.....k.."
    "..k....b.....k.."
    "...k........k..."
    "....k......k...."
    ".....kkkkkk....."
    "................"
    "................";

const char kCircuitTreeImage6[] =
    "................"
    ".....kkkkkk....."
    "....k......k...."
    "...k........k..."
    "..k...r......k.."
    "..k..rrr..b..k.."
    "..k...r...b..k.."
    "kkk.......b..kkk"
    "..k.......b..k.."
    "..k..bbb.....k.."
    "..k..........k.."
    "...k........k..."
    "....k......k...."
    ".....kkkkkk....."
    "................"
    "................";

const char kCircuitTreeImage12[] =
    "................"
    "................"
    "................"
    "................"
    "..........b....."
    "..........bb...."
    "..bbbbbbbbbbb..."
    "..bbbbbbbbbbbb.."
    "..bbbbbbbbbbb..."
    "..........bb...."
    "..........b....."
    "................"
    "................"
    "................"
    "................"
    "................";

const char kCircuitTreeImage13[] =
    "................"
    "................"
    "...r............"
    "...r............"
    ".rrrrr.........."
    "...r............"
    "...r............"
    "................"
    "................"
    "................"
    "..........bbbbb."
    "................"
    "................"
    "................"
    "................"
    "................";

// Reads as a fraction: the red ring above the line matches the plus of image 13, the blue ring
// below it the arrow of image 12.
const char kCircuitTreeImage21[] =
    "................"
    "................"
    "......rr........"
    ".....r..r......."
    ".....r..r......."
    "......rr........"
    "................"
    "..kkkkkkkkkkk..."
    "................"
    "......bb........"
    ".....b..b......."
    ".....b..b......."
    "......bb........"
    "................"
    "................"
    "................";

// The position in this array is the image number, so the shared empty drawing holds places 4, 7 to
// 11 and 14 to 20. Without entry 4, the current source would move from 5 to 4 and the later images
// with it.
const char* const kCircuitTreeImages[] = {
    kCircuitTreeImage0,   // 0
    kCircuitTreeImage1,   // 1
    kCircuitTreeImage2,   // 2
    kCircuitTreeImage3,   // 3
    kCircuitTreeEmpty,    // 4
    kCircuitTreeImage5,   // 5
    kCircuitTreeImage6,   // 6
    kCircuitTreeEmpty,    // 7
    kCircuitTreeEmpty,    // 8
    kCircuitTreeEmpty,    // 9
    kCircuitTreeEmpty,    // 10
    kCircuitTreeEmpty,    // 11
    kCircuitTreeImage12,  // 12
    kCircuitTreeImage13,  // 13
    kCircuitTreeEmpty,    // 14
    kCircuitTreeEmpty,    // 15
    kCircuitTreeEmpty,    // 16
    kCircuitTreeEmpty,    // 17
    kCircuitTreeEmpty,    // 18
    kCircuitTreeEmpty,    // 19
    kCircuitTreeEmpty,    // 20
    kCircuitTreeImage21,  // 21
};

// std::size takes the counts from the arrays, here 22 images and 5 colours, so an added drawing or
// colour needs no change in this entry.
const PictureStrip kCircuitResultPictureStrips[] = {
    {147, 16, 16, kCircuitTreeImages, std::size(kCircuitTreeImages), kCircuitTreePalette,
     std::size(kCircuitTreePalette)},
};

}  // namespace

// The arrays are private to this file and are reached through this function. They have static
// storage, so the returned pointer stays valid for the whole run and is not the caller's to free.
PictureStripTable CircuitResultPictures() {
    return {kCircuitResultPictureStrips, std::size(kCircuitResultPictureStrips)};
}

}  // namespace Lexipack

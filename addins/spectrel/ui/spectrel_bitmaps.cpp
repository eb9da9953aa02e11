// Bitmap 205 of the harmonics add-in: the images of the Values dialog's
// tree, 33 pictures of 16 x 16 pixels (528 x 16), the mask colour RGB(128,
// 0, 128) ('.') left transparent. The quantity catalogue names an image by
// its index; the indexes it does not use are left empty.

#include "addins/spectrel/ui/spectrel_bitmaps.h"

#include <iterator>

namespace {

const Resources::PictureColour kSpectrelPalette[] = {
    {'.', 0x00800080},  // mask
    {'k', 0x00000000},  // black
    {'w', 0x00FFFFFF},  // white
    {'s', 0x00C0C0C0},  // grey
    {'y', 0x0060D8F8},  // folder yellow
    {'o', 0x00006C98},  // folder edge
    {'r', 0x000000C0},  // red
    {'b', 0x00B04000},  // blue
    {'g', 0x00008000},  // green
};

const char kSpectrelEmpty[] =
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

// 2: a group of values (a closed folder).
const char kSpectrelFolder[] =
    "................"
    "................"
    "..oooo.........."
    ".oyyyyo........."
    ".oyyyyyoooooooo."
    ".oyyyyyyyyyyyyo."
    ".owwwwwwwwwwwwo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oooooooooooooo."
    "................"
    "................";

// 4: a value (a blue tablet with an equals sign).
const char kSpectrelValue[] =
    "................"
    "................"
    "..kkkkkkkkkkkk.."
    "..kbbbbbbbbbbk.."
    "..kbbbbbbbbbbk.."
    "..kbbwwwwwwbbk.."
    "..kbbbbbbbbbbk.."
    "..kbbbbbbbbbbk.."
    "..kbbwwwwwwbbk.."
    "..kbbbbbbbbbbk.."
    "..kbbbbbbbbbbk.."
    "..kkkkkkkkkkkk.."
    "................"
    "................"
    "................"
    "................";

// 6: the magnitude of a vector (an arrow between two bars).
const char kSpectrelMagnitude[] =
    "................"
    ".k...........k.."
    ".k.........rrk.."
    ".k........rrrk.."
    ".k.......rrrrk.."
    ".k........rrrk.."
    ".k.......r..rk.."
    ".k......r....k.."
    ".k.....r.....k.."
    ".k....r......k.."
    ".k...r.......k.."
    ".k..r........k.."
    ".k.r.........k.."
    ".k...........k.."
    "................"
    "................";

// 8: the x component (an arrow to the right under an x).
const char kSpectrelXComponent[] =
    "................"
    "................"
    "..k...k........."
    "...k.k.........."
    "....k..........."
    "...k.k.........."
    "..k...k........."
    "................"
    ".........r......"
    ".........rr....."
    ".rrrrrrrrrrr...."
    ".rrrrrrrrrrrr..."
    ".rrrrrrrrrrr...."
    ".........rr....."
    ".........r......"
    "................";

// 9: the y component (an arrow upwards beside a y).
const char kSpectrelYComponent[] =
    "................"
    ".....g.........."
    "....ggg........."
    "...ggggg........"
    "..ggggggg......."
    ".....g.....k...k"
    ".....g......k.k."
    ".....g.......k.."
    ".....g.......k.."
    ".....g.......k.."
    ".....g.........."
    ".....g.........."
    ".....g.........."
    ".....g.........."
    ".....g.........."
    "................";

// 15: the stresses (a block pulled on all four sides).
const char kSpectrelStressTensor[] =
    "................"
    ".......r........"
    "......rrr......."
    ".......r........"
    ".......r........"
    ".....kkkkk......"
    ".r...kssskk...r."
    "rrrrrksssskrrrrr"
    ".r...kssssk...r."
    ".....kkkkkk....."
    ".......r........"
    ".......r........"
    "......rrr......."
    ".......r........"
    "................"
    "................";

// 16: the strains (a block sheared to a slant).
const char kSpectrelStrainTensor[] =
    "................"
    "................"
    "......kkkkkkkk.."
    ".....kssssssk..."
    "....kssssssk...."
    "...kssssssk....."
    "..kkkkkkkkk....."
    "................"
    "..bbbbbbbb......"
    "................"
    ".........b......"
    ".......bbbb....."
    ".........b......"
    "................"
    "................"
    "................";

// 17: the failure criteria (a folder with rising red bars).
const char kSpectrelCriteriaFolder[] =
    "................"
    "................"
    "..oooo.........."
    ".oyyyyo........."
    ".oyyyyyoooooooo."
    ".oyyyyyyyyyyyyo."
    ".owwwwwwwwwwwwo."
    ".oyyyyyyyyyrryo."
    ".oyyyyyyrryrryo."
    ".oyyyyyyrryrryo."
    ".oyyyrryrryrryo."
    ".oyyyrryrryrryo."
    ".oyyyrryrryrryo."
    ".oooooooooooooo."
    "................"
    "................";

// 21: a gradient (a nabla).
const char kSpectrelGradient[] =
    "................"
    "................"
    ".kkkkkkkkkkkkk.."
    ".kbbbbbbbbbbbk.."
    "..kbbbbbbbbbk..."
    "..kbbbbbbbbbk..."
    "...kbbbbbbbk...."
    "...kbbbbbbbk...."
    "....kbbbbbk....."
    "....kbbbbbk....."
    ".....kbbbk......"
    ".....kbbbk......"
    "......kbk......."
    "......kbk......."
    ".......k........"
    "................";

// 31: the normal part (an arrow standing on a line).
const char kSpectrelNormal[] =
    "................"
    ".......r........"
    "......rrr......."
    ".....rrrrr......"
    ".......r........"
    ".......r........"
    ".......r........"
    ".......r........"
    ".......r........"
    ".......r........"
    ".......r........"
    "kkkkkkkkkkkkkkkk"
    "kkkkkkkkkkkkkkkk"
    "................"
    "................"
    "................";

// 32: the tangential part (an arrow along a line).
const char kSpectrelTangent[] =
    "................"
    "................"
    "................"
    "................"
    "................"
    "..........r....."
    "..........rr...."
    ".rrrrrrrrrrrr..."
    "..........rr...."
    "..........r....."
    "kkkkkkkkkkkkkkkk"
    "kkkkkkkkkkkkkkkk"
    "................"
    "................"
    "................"
    "................";

const char* const kSpectrelValuesImages[] = {
    kSpectrelEmpty,           // 0
    kSpectrelEmpty,           // 1
    kSpectrelFolder,          // 2
    kSpectrelEmpty,           // 3
    kSpectrelValue,           // 4
    kSpectrelEmpty,           // 5
    kSpectrelMagnitude,       // 6
    kSpectrelEmpty,           // 7
    kSpectrelXComponent,      // 8
    kSpectrelYComponent,      // 9
    kSpectrelEmpty,           // 10
    kSpectrelEmpty,           // 11
    kSpectrelEmpty,           // 12
    kSpectrelEmpty,           // 13
    kSpectrelEmpty,           // 14
    kSpectrelStressTensor,    // 15
    kSpectrelStrainTensor,    // 16
    kSpectrelCriteriaFolder,  // 17
    kSpectrelEmpty,           // 18
    kSpectrelEmpty,           // 19
    kSpectrelEmpty,           // 20
    kSpectrelGradient,        // 21
    kSpectrelEmpty,           // 22
    kSpectrelEmpty,           // 23
    kSpectrelEmpty,           // 24
    kSpectrelEmpty,           // 25
    kSpectrelEmpty,           // 26
    kSpectrelEmpty,           // 27
    kSpectrelEmpty,           // 28
    kSpectrelEmpty,           // 29
    kSpectrelEmpty,           // 30
    kSpectrelNormal,          // 31
    kSpectrelTangent,         // 32
};
static_assert(std::size(kSpectrelValuesImages) == 33, "bitmap 205 holds 33 pictures");

const Resources::PictureStrip kSpectrelValuesStrip{kSpectrelValuesBitmap,
                                                   16,
                                                   16,
                                                   kSpectrelValuesImages,
                                                   std::size(kSpectrelValuesImages),
                                                   kSpectrelPalette,
                                                   std::size(kSpectrelPalette)};

}  // namespace

const Resources::PictureStrip& SpectrelValuesPictures() { return kSpectrelValuesStrip; }

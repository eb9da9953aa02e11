// Bitmaps 1088 (capacitance wizard) and 1086 (inductance wizard): the
// images of the wizards' label trees, 16 x 16 pixels, the mask colour
// RGB(128, 0, 128) ('.') left transparent. The indexes are the ones the
// wizards give their labels; 2 and 3 are a closed and an open group.

#include <iterator>

#include "lexipack/picture_strip.h"

namespace Lexipack {
namespace wizard_pictures {

// Each row ties a letter in the pixel strings to a colour held as 0x00BBGGRR, so red is the low
// byte: 'r' is 0x000000C8 and 'b' is 0x00C80000. Folder yellow, 0x0050DCFF, is therefore red 0xFF,
// green 0xDC and blue 0x50; swapping the bytes would turn the folders blue. The mask reads the
// same either way, because its red and blue are both 0x80. Both wizards' images draw on this one
// palette, so a changed row recolours both trees, and a new letter in an image needs a row here.
const PictureColour kPalette[] = {
    {'.', 0x00800080},  // mask
    {'k', 0x00000000},  // black
    {'w', 0x00FFFFFF},  // white
    {'y', 0x0050DCFF},  // folder yellow
    {'o', 0x00007AA0},  // folder edge
    {'r', 0x000000C8},  // red
    {'b', 0x00C80000},  // blue
    {'s', 0x00A0A0A0},  // grey
};

// nothing
const char kEmpty[] =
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

// a closed group
const char kGroupClosed[] =
    "................"
    "................"
    "................"
    ".oooooo........."
    ".oyyyyo........."
    ".oooooooooooooo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oooooooooooooo."
    "................"
    "................";

// an open group
const char kGroupOpen[] =
    "................"
    "................"
    "................"
    ".oooooo........."
    ".oyyyyo........."
    ".oooooooooooooo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyooooooooooooo"
    ".oyoyyyyyyyyyyyo"
    ".ooyyyyyyyyyyyo."
    ".ooyyyyyyyyyyyo."
    ".oyyyyyyyyyyyoy."
    ".ooyyyyyyyyyyoy."
    "................"
    "................";

// a value
const char kValue[] =
    "................"
    "................"
    "................"
    "................"
    "................"
    "......kkk......."
    ".....kbbbk......"
    "....kbbbbbk....."
    "....kbbbbbk....."
    "....kbbbbbk....."
    ".....kbbbk......"
    "......kkk......."
    "................"
    "................"
    "................"
    "................";

// an electrode at a potential
const char kElectrode[] =
    "................"
    "................"
    "..kkkkkkkkkkkk.."
    "..krrrrrrrrrrk.."
    "..krrrrrrrrrrk.."
    "..kkkkkkkkkkkk.."
    ".......k........"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......k........"
    "................"
    "................";

// an electrode at 0 V
const char kGround[] =
    "................"
    "................"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......k........"
    "..kkkkkkkkkkk..."
    "................"
    "....kkkkkkk....."
    "................"
    "......kkk......."
    "................"
    "................";

// a floating conductor with a charge
const char kFloatingCharged[] =
    "................"
    "................"
    "................"
    "................"
    "..kkkkkkkkkkkk.."
    "..kssssrsssssk.."
    "..kssssrsssssk.."
    "..kssrrrrrsssk.."
    "..kssssrsssssk.."
    "..kssssrsssssk.."
    "..kssssssssssk.."
    "..kkkkkkkkkkkk.."
    "................"
    "................"
    "................"
    "................";

// a floating conductor
const char kFloating[] =
    "................"
    "................"
    "................"
    "................"
    "..kkkkkkkkkkkk.."
    "..kssssssssssk.."
    "..kssssssssssk.."
    "..kssssssssssk.."
    "..kssssssssssk.."
    "..kssssssssssk.."
    "..kssssssssssk.."
    "..kkkkkkkkkkkk.."
    "................"
    "................"
    "................"
    "................";

// the contour
const char kContour[] =
    "................"
    "......bbbb......"
    "....bbbbbbb....."
    "...bb.....bb...."
    "..bb.......bb..."
    "..b.........b..."
    ".bb.........bb.."
    ".bb.........bb.."
    ".bb.........bb.."
    "..b.........b..."
    "..bb.......bb..."
    "...bb.....bb...."
    "....bbbbbbb....."
    "......bbb......."
    "................"
    "................";

// a point charge
const char kPointCharge[] =
    "................"
    "................"
    ".....rrrrr......"
    "....rrwwwrr....."
    "...rwwwwwwwr...."
    "..rrwwwrwwwrr..."
    "..rwwwwrwwwwr..."
    "..rwwrrrrrwwr..."
    "..rwwwwrwwwwr..."
    "..rrwwwrwwwrr..."
    "...rwwwwwwwr...."
    "....rrwwwrr....."
    ".....rrrrr......"
    "................"
    "................"
    "................";

// a vertex at a potential
const char kVertexHot[] =
    "................"
    "................"
    "................"
    "................"
    "......kkk......."
    ".....krrrk......"
    "....krrrrrk....."
    "....krrrrrk....."
    "....krrrrrk....."
    ".....krrrk......"
    "......kkk......."
    "................"
    "................"
    "................"
    "................"
    "................";

// a vertex at 0 V
const char kVertexGround[] =
    "................"
    "................"
    "................"
    "................"
    "......kkk......."
    ".....kkkkk......"
    "....kkkkkkk....."
    "....kkkkkkk....."
    "....kkkkkkk....."
    ".....kkkkk......"
    "......kkk......."
    "................"
    "................"
    "................"
    "................"
    "................";

// a vertex
const char kVertex[] =
    "................"
    "................"
    "................"
    "................"
    "......kkk......."
    ".....kwwwk......"
    "....kwwwwwk....."
    "....kwwwwwk....."
    "....kwwwwwk....."
    ".....kwwwk......"
    "......kkk......."
    "................"
    "................"
    "................"
    "................"
    "................";

// a block label
const char kBlock[] =
    "................"
    "................"
    ".kkkkkkkkkkkkkk."
    ".kwwwwwwwwwwwwk."
    ".kwwwwwwwwwwwwk."
    ".kwwwwwwwwwwwwk."
    ".kwwwwwwwwwwwwk."
    ".kwwwwwwwwwwwwk."
    ".kwwwwwwwwwwwwk."
    ".kwwwwwwwwwwwwk."
    ".kwwwwwwwwwwwwk."
    ".kwwwwwwwwwwwwk."
    ".kwwwwwwwwwwwwk."
    ".kkkkkkkkkkkkkk."
    "................"
    "................";

// a block label carrying current
const char kBlockCurrent[] =
    "................"
    "................"
    ".kkkkkkkkkkkkkk."
    ".kwwwwwwwwwwwwk."
    ".kwwwwrrrwwwwwk."
    ".kwwwrwwwrwwwwk."
    ".kwwrwwwwwrwwwk."
    ".kwwrwwrwwrwwwk."
    ".kwwrwwwwwrwwwk."
    ".kwwwrwwwrwwwwk."
    ".kwwwwrrrwwwwwk."
    ".kwwwwwwwwwwwwk."
    ".kwwwwwwwwwwwwk."
    ".kkkkkkkkkkkkkk."
    "................"
    "................";

// an edge label carrying current
const char kEdgeCurrent[] =
    "................"
    "................"
    "................"
    "..............k."
    "............kk.."
    "...........k...."
    "......rrrkk....."
    ".....rrrrr......"
    ".....rrrrr......"
    ".....rrrrr......"
    "....k.rrr......."
    "..kk............"
    ".k.............."
    "................"
    "................"
    "................";

// a vertex label carrying current
const char kVertexCurrent[] =
    "................"
    "................"
    "................"
    "................"
    "......kkk......."
    ".....krrrk......"
    "....krrrrrk....."
    "....krrrrrk....."
    "....krrrrrk....."
    ".....krrrk......"
    "......kkk......."
    "................"
    "................"
    "................"
    "................"
    "................";

// a magnet
const char kMagnet[] =
    "................"
    "................"
    "................"
    "................"
    ".kkkkkkkkkkkkkk."
    ".krrrrrkkbbbbbk."
    ".krrrrrkkbbbbbk."
    ".krrrrrkkbbbbbk."
    ".krrrrrkkbbbbbk."
    ".krrrrrkkbbbbbk."
    ".krrrrrkkbbbbbk."
    ".kkkkkkkkkkkkkk."
    "................"
    "................"
    "................"
    "................";

// a nonlinear material
const char kIron[] =
    "................"
    "................"
    ".kkkkkkkkkkkkkk."
    ".kksskssksskssk."
    ".kskssksskssksk."
    ".kssksskssksskk."
    ".kksskssksskssk."
    ".kskssksskssksk."
    ".kssksskssksskk."
    ".kksskssksskssk."
    ".kskssksskssksk."
    ".kssksskssksskk."
    ".kksskssksskssk."
    ".kkkkkkkkkkkkkk."
    "................"
    "................";

// the symmetry mark
const char kSymmetry[] =
    ".......k........"
    "................"
    ".......k........"
    "................"
    ".......k........"
    ".rrrrr...rrrrr.."
    ".rrrrr.k.rwwwr.."
    ".rrrrr...rwwwr.."
    ".rrrrr.k.rwwwr.."
    ".rrrrr...rwwwr.."
    ".rrrrr.k.rrrrr.."
    "................"
    ".......k........"
    "................"
    ".......k........"
    "................";

// The position in this array is the image index, so an entry may be replaced but not inserted or
// removed in the middle, or later labels would show the wrong picture. Counting from 0, the closed
// group is 2, the open group 3, the value 4, the electrode 6, the contour 11 and the plain vertex
// 16, which makes 17 entries. kEmpty holds the places at 0, 1, 5, 10 and 12 so that the images
// after them keep their numbers. Each entry points to 16 joined rows of 16 letters: row 5, column
// 6 of kValue is letter 5 * 16 + 6 = 86, a 'k'.
const char* const kCapacitanceImages[] = {
    kEmpty,     kEmpty,       kGroupClosed,     kGroupOpen,    kValue,  kEmpty,
    kElectrode, kGround,      kFloatingCharged, kFloating,     kEmpty,  kContour,
    kEmpty,     kPointCharge, kVertexHot,       kVertexGround, kVertex,
};

// The inductance tree has its own numbering, and an index carries over from the capacitance tree
// only in places: 2, 3 and 11 are the groups and the contour in both, while 6 is a block with
// current here and an electrode there. The four kEmpty entries at the end, 13 to 16, bring the
// array to 17 images, the same length as the other one. kVertexCurrent at 8 has the same pixels as
// kVertexHot, but they are separate arrays, so redrawing one leaves the other tree as it was.
const char* const kInductanceImages[] = {
    kEmpty,        kEmpty,       kGroupClosed,   kGroupOpen, kBlock, kEmpty,
    kBlockCurrent, kEdgeCurrent, kVertexCurrent, kMagnet,    kIron,  kContour,
    kSymmetry,     kEmpty,       kEmpty,         kEmpty,     kEmpty,
};

// A row gives the bitmap id, the width and height of one image, the images with their count, and
// the palette with its count. The counts come from std::size, so an image or colour added to its
// array is counted without a change here; std::size also refuses to compile if an array is ever
// turned into a plain pointer, where a sizeof division would quietly give a wrong number. The 16 x
// 16 is written by hand and has to agree with the strings: a row with a letter too few would shift
// the pixels after it, and the compiler would not notice.
const PictureStrip kWizardPictures[] = {
    {1088, 16, 16, kCapacitanceImages, std::size(kCapacitanceImages), kPalette,
     std::size(kPalette)},
    {1086, 16, 16, kInductanceImages, std::size(kInductanceImages), kPalette, std::size(kPalette)},
};

}  // namespace wizard_pictures

// Hands out the two strips as a pointer and a count, without copying pixels. The pointer leads to
// constants with static storage, so it stays valid for as long as the module is loaded, and the
// caller must neither free nor change what it points to. A further wizard bitmap needs only a new
// row in kWizardPictures to be included in the result.
PictureStripTable WizardPictures() {
    // The data sits in the nested namespace wizard_pictures, so its names have to be qualified
    // here. That keeps short names such as kPalette and kValue out of Lexipack itself.
    return {wizard_pictures::kWizardPictures, std::size(wizard_pictures::kWizardPictures)};
}

}  // namespace Lexipack

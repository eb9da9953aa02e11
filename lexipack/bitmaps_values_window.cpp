// Bitmap 192: the images of the values window's tree, 16 x 16 pixels, the
// mask colour RGB(128, 0, 128) ('.') left transparent. Images the window
// does not use are left empty.

#include <iterator>

#include "lexipack/module.h"
#include "lexipack/picture_strip.h"

namespace Lexipack {
namespace {

// Draws the values window's tree icons as text grids and also holds the lookup that finds a
// picture strip by its id. Each grid character is turned into a colour through this palette,
// kValuesImages fixes the image numbers, and ValuesWindowPictures publishes the finished strip.
// BuiltInPictureStrip then gathers this table and those of the other picture sources and scans
// them in a fixed order. A letter has meaning only within its own strip's palette: 'o' is a brown
// folder edge here but orange in the result tables. Colours keep red in the low byte, so
// 0x0050DCFF is red 255, green 220, blue 80.
const PictureColour kPalette[] = {
    {'.', 0x00800080},  // mask
    {'k', 0x00000000},  // black
    {'w', 0x00FFFFFF},  // white
    {'y', 0x0050DCFF},  // folder yellow
    {'o', 0x00007AA0},  // folder edge
    {'r', 0x000000C8},  // red
    {'b', 0x00C80000},  // blue
    {'g', 0x00008C00},  // green
};

// One drawing made only of mask characters serves all the unused numbers, so those places still
// hold a full 256-character image and not a null pointer. Changing a pixel here would show up at
// every one of those numbers.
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

// 1: a point (a red dot under cross hairs).
const char kPoint[] =
    "................"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......k........"
    "......rrr......."
    ".....rrrrr......"
    ".kkkkrrrrrkkkkk."
    ".....rrrrr......"
    "......rrr......."
    ".......k........"
    ".......k........"
    ".......k........"
    ".......k........"
    "................"
    "................";

// 2: a closed group (folder).
const char kGroupClosed[] =
    "................"
    "................"
    "..oooo.........."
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
    "................"
    "................";

// 3: an open group.
const char kGroupOpen[] =
    "................"
    "................"
    "..oooo.........."
    ".oyyyyo........."
    ".oyyyyooooooo..."
    ".oyyyyyyyyyyo..."
    ".oyyoooooooooooo"
    ".oyoyyyyyyyyyyo."
    ".oyoyyyyyyyyyyo."
    ".ooyyyyyyyyyyo.."
    ".ooyyyyyyyyyyo.."
    ".oyyyyyyyyyyo..."
    ".ooooooooooo...."
    "................"
    "................"
    "................";

// 4: a value (a blue tablet with an equals sign).
const char kValue[] =
    "................"
    "................"
    "................"
    "..bbbbbbbbbbbb.."
    "..bbbbbbbbbbbb.."
    "..bbbwwwwwwbbb.."
    "..bbbbbbbbbbbb.."
    "..bbbbbbbbbbbb.."
    "..bbbwwwwwwbbb.."
    "..bbbbbbbbbbbb.."
    "..bbbbbbbbbbbb.."
    "................"
    "................"
    "................"
    "................"
    "................";

// 6: a closed vector group (a folder with an arrow).
const char kVectorClosed[] =
    "................"
    "................"
    "..oooo.........."
    ".oyyyyo........."
    ".oooooooooooooo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyryyyo."
    ".oyyyyyyyyrryyo."
    ".oyrrrrrrrrrryo."
    ".oyyyyyyyyrryyo."
    ".oyyyyyyyyryyyo."
    ".oooooooooooooo."
    "................"
    "................"
    "................";

// 7: an open vector group.
const char kVectorOpen[] =
    "................"
    "................"
    "..oooo.........."
    ".oyyyyo........."
    ".oyyyyooooooo..."
    ".oyyyyyyyyyyo..."
    ".oyyoooooooooooo"
    ".oyoyyyyyyryyyo."
    ".oyoyyyyyyrryyo."
    ".ooyrrrrrrrrro.."
    ".ooyyyyyyyrryo.."
    ".oyyyyyyyyryo..."
    ".ooooooooooo...."
    "................"
    "................"
    "................";

// 8: the x component (an arrow to the right under an x).
const char kFirstComponent[] =
    "................"
    "..k...k........."
    "...k.k.........."
    "....k..........."
    "...k.k.........."
    "..k...k........."
    "................"
    "................"
    "...........r...."
    "...........rr..."
    ".rrrrrrrrrrrrr.."
    "...........rr..."
    "...........r...."
    "................"
    "................"
    "................";

// 9: the y component (an arrow upwards beside a y).
const char kSecondComponent[] =
    "......r........."
    ".....rrr........"
    "....rrrrr......."
    "......r........."
    "......r...k...k."
    "......r....k.k.."
    "......r.....k..."
    "......r.....k..."
    "......r.....k..."
    "......r........."
    "......r........."
    "......r........."
    "......r........."
    "......r........."
    "......r........."
    "................";

// 19: an angle (two legs and the arc between them).
const char kAngle[] =
    "................"
    "..............k."
    ".............k.."
    "............k..."
    "...........k...."
    "..........k....."
    ".........k......"
    "........k.bb...."
    ".......k....b..."
    "......k......b.."
    ".....k.......b.."
    "....k.........b."
    "...k..........b."
    "..kkkkkkkkkkkkkk"
    "................"
    "................";

// 21: a gradient (nabla).
const char kGradient[] =
    "................"
    "................"
    ".gggggggggggggg."
    "..g..........g.."
    "..g..........g.."
    "...g........g..."
    "...g........g..."
    "....g......g...."
    "....g......g...."
    ".....g....g....."
    ".....g....g....."
    "......g..g......"
    "......g..g......"
    ".......gg......."
    "................"
    "................";

// 22: the integrals (an integral sign).
const char kIntegralRoot[] =
    "................"
    "..........kk...."
    ".........k..k..."
    ".........k......"
    "........k......."
    "........k......."
    "........k......."
    ".......k........"
    ".......k........"
    ".......k........"
    "......k........."
    "......k........."
    "..k..k.........."
    "...kk..........."
    "................"
    "................";

// 24: a closed integral sub-tree (an integral sign, a triangle to the right).
const char kSubTreeClosed[] =
    "................"
    "....kk.........."
    "...k............"
    "...k............"
    "..k......b......"
    "..k......bb....."
    "..k......bbb...."
    "..k......bbbb..."
    "..k......bbb...."
    "..k......bb....."
    "..k......b......"
    "..k............."
    ".k.............."
    "k..............."
    "................"
    "................";

// 25: an open integral sub-tree (the triangle pointing down).
const char kSubTreeOpen[] =
    "................"
    "....kk.........."
    "...k............"
    "...k............"
    "..k...bbbbbbb..."
    "..k....bbbbb...."
    "..k.....bbb....."
    "..k......b......"
    "..k............."
    "..k............."
    "..k............."
    "..k............."
    ".k.............."
    "k..............."
    "................"
    "................";

// 26: the inductance chapter (a coil).
const char kInductance[] =
    "................"
    "................"
    "................"
    "................"
    "................"
    "..kkk.kkk.kkk..."
    ".k...k...k...k.."
    ".k...k...k...k.."
    "kk...k...k...kkk"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................";

// 27: the capacitance chapter (two plates).
const char kCapacitance[] =
    "................"
    "................"
    ".....kk..kk....."
    ".....kk..kk....."
    ".....kk..kk....."
    ".....kk..kk....."
    ".....kk..kk....."
    "kkkkkkk..kkkkkkk"
    "kkkkkkk..kkkkkkk"
    ".....kk..kk....."
    ".....kk..kk....."
    ".....kk..kk....."
    ".....kk..kk....."
    ".....kk..kk....."
    "................"
    "................";

// A block pulled at both ends: the stresses.
const char kStressTensor[] =
    "................"
    "................"
    "................"
    "....kkkkkkkk...."
    "....k......k...."
    ".r..k......k..r."
    ".rr.k......k.rr."
    "rrrrk......krrrr"
    ".rr.k......k.rr."
    ".r..k......k..r."
    "....k......k...."
    "....kkkkkkkk...."
    "................"
    "................"
    "................"
    "................";

// A sheared block: the strains.
const char kStrainTensor[] =
    "................"
    "................"
    "................"
    "........bbbbbbb."
    ".......b.....b.."
    "......b.....b..."
    ".....b.....b...."
    "....b.....b....."
    "...b.....b......"
    "..b.....b......."
    ".bbbbbbb........"
    "................"
    "................"
    "................"
    "................"
    "................";

// Rising bars: the equivalent stresses and criteria.
const char kEquivalent[] =
    "................"
    "................"
    "............gg.."
    "............gg.."
    "............gg.."
    "........gg..gg.."
    "........gg..gg.."
    "........gg..gg.."
    "....gg..gg..gg.."
    "....gg..gg..gg.."
    "....gg..gg..gg.."
    "....gg..gg..gg.."
    "..kkkkkkkkkkkkk."
    "................"
    "................"
    "................";

// The index in this array is the image number, and the numbers in the comments above the drawings
// must agree with it. The three drawings without a number there take theirs from here: stresses
// 15, strains 16, equivalent stresses 17. The ten empty places, such as 5 and 10 to 14, keep the
// later images where they are; dropping entry 5 would turn the closed vector group from 6 into 5.
// Closed and open forms stand side by side, closed first: 2 and 3, 6 and 7, 24 and 25.
const char* const kValuesImages[] = {
    kEmpty,           kPoint,        kGroupClosed, kGroupOpen,      kValue,  // 0-4
    kEmpty,           kVectorClosed, kVectorOpen,  kFirstComponent,          // 5-8
    kSecondComponent, kEmpty,        kEmpty,       kEmpty,          kEmpty,  // 9-13
    kEmpty,           kStressTensor, kStrainTensor, kEquivalent,    kEmpty,  // 14-18
    kAngle,           kEmpty,        kGradient,    kIntegralRoot,   kEmpty,  // 19-23
    kSubTreeClosed,   kSubTreeOpen,  kInductance,  kCapacitance,             // 24-27
};

// The image count comes out as 28, for numbers 0 to 27, and the palette count as 8. Both follow
// the arrays, but the 16 x 16 size is written by hand and has to match the rows of text in each
// drawing.
const PictureStrip kValuesWindowPictures[] = {
    {192, 16, 16, kValuesImages, std::size(kValuesImages), kPalette, std::size(kPalette)},
};

}  // namespace

// Gives the lookup below the same kind of table as the other sources, so that one loop can treat
// them alike. The strip stays owned by this file, and its static storage keeps the pointer good
// after the call.
PictureStripTable ValuesWindowPictures() {
    // The array decays to a pointer to its first strip and so loses its length, which is why the
    // count travels beside it.
    return {kValuesWindowPictures, std::size(kValuesWindowPictures)};
}

// Returns the strip with the given id, or null if no table has it. The search is linear and stops
// at the first match, so an id must be unique across all four tables: a duplicate in a later table
// would never be found. For example, 147 is in the circuit table, which is searched last, so the
// three tables before it are scanned first. Tool-bar bitmaps are another type with a search of
// their own, BuiltInBitmap.
const PictureStrip* BuiltInPictureStrip(unsigned id) {
    // The braced list is built before the loop starts, so all four functions are called on each
    // lookup, even when the first table has the id. The loop variable is a copy of a table, but
    // its entries pointer still leads to the source's own array. The address returned from inside
    // the loop is therefore that of the original strip and does not die with the copy. A new
    // source of strips has to be added to this list to be found.
    for (PictureStripTable table : {ValuesWindowPictures(), WizardPictures(),
                                      ResultTablesPictures(),
                                      // The circuit window of a result.
                                      CircuitResultPictures()})
        for (std::size_t i = 0; i < table.count; ++i)
            if (table.entries[i].id == id) return &table.entries[i];
    // Reached when each table has been scanned to its count without a match; an empty table simply
    // adds no comparisons. An unknown id is an ordinary result here, so a caller has to test the
    // pointer before reading the strip.
    return nullptr;
}

}  // namespace Lexipack

// Bitmaps of the contour table and the grid export: 191, the pictures of
// the table's row kinds (16 x 16: an ordinary sample, the start of a
// branch, the end of a branch, the end of a segment, a row the user
// inserted), and 1137 / 1138, the grid export's welcome pictures (32 x 32:
// values on a grid, the whole mesh). The mask colour RGB(128, 0, 128) ('.')
// is left transparent.

#include <iterator>

#include "lexipack/module.h"
#include "lexipack/picture_strip.h"

namespace Lexipack {
namespace {

// Draws row icons and two larger pictures as text grids that share one palette, and publishes them
// as three strips. The row icons sit together in one strip, numbered by their position in
// kRowImages, while each larger picture is the single image of its own strip. ResultTablesPictures
// returns the strip array with its count, and BuiltInPictureStrip walks it to find an id. White is
// an opaque colour here, distinct from the mask. Red is the low byte of a colour: 0x000080E0 is
// red 224, green 128, blue 0.
const PictureColour kTablePalette[] = {
    {'.', 0x00800080},  // mask
    {'k', 0x00000000},  // black
    {'w', 0x00FFFFFF},  // white
    {'r', 0x000000C8},  // red
    {'g', 0x00008C00},  // green
    {'b', 0x00C85000},  // blue
    {'c', 0x00F0C8A0},  // pale blue
    {'o', 0x000080E0},  // orange
};

// The dot fills rows and columns 7 to 9. With 16 pixels a side there is no exact centre for three,
// so one more clear pixel lies above and to the left than below and to the right.
const char kRowSample[] =
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    ".......kkk......"
    ".......kkk......"
    ".......kkk......"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................";

const char kRowBranchStart[] =
    "................"
    "................"
    "................"
    "....gg.........."
    "....gggg........"
    "....gggggg......"
    "....gggggggg...."
    "....gggggggggg.."
    "....gggggggggggg"
    "....gggggggggg.."
    "....gggggggg...."
    "....gggggg......"
    "....gggg........"
    "................"
    "................"
    "................";

const char kRowBranchEnd[] =
    "................"
    "................"
    "................"
    "................"
    "....rrrrrrrr...."
    "....rrrrrrrr...."
    "....rrrrrrrr...."
    "....rrrrrrrr...."
    "....rrrrrrrr...."
    "....rrrrrrrr...."
    "....rrrrrrrr...."
    "....rrrrrrrr...."
    "................"
    "................"
    "................"
    "................";

// The wide part covers rows 7 to 9, the same rows as the ordinary sample's dot, and adds one
// column on each side of it.
const char kRowSegmentEnd[] =
    "................"
    "................"
    "................"
    ".......bbb......"
    ".......bbb......"
    ".......bbb......"
    ".......bbb......"
    "......bbbbb....."
    "......bbbbb....."
    "......bbbbb....."
    ".......bbb......"
    ".......bbb......"
    ".......bbb......"
    "................"
    "................"
    "................";

const char kRowInserted[] =
    "................"
    "................"
    "................"
    ".......oo......."
    ".......oo......."
    ".......oo......."
    ".......oo......."
    "...oooooooooo..."
    "...oooooooooo..."
    ".......oo......."
    ".......oo......."
    ".......oo......."
    ".......oo......."
    "................"
    "................"
    "................";

// The red 2 by 2 dots form a 5 by 5 grid that starts at row and column 5 and repeats every five
// pixels. The pale lines lie nine columns apart and move one column left per row. Where a line
// meets a dot the red pixel is kept, as in row 20, where the lines due at columns 16 and 25 give
// way.
const char kGridValues[] =
    "................................"
    "................................"
    "..kkkkkkkkkkkkkkkkkkkkkkkkkkkk.."
    "..kwwwcwwwwwwwwcwwwwwwwwcwwwwk.."
    "..kwwcwwwwwwwwcwwwwwwwwcwwwwwk.."
    "..kwcrrwwwrrwcwrrwwwrrcwwrrwwk.."
    "..kcwrrwwwrrcwwrrwwwrrwwwrrwwk.."
    "..kwwwwwwwwcwwwwwwwwcwwwwwwwwk.."
    "..kwwwwwwwcwwwwwwwwcwwwwwwwwck.."
    "..kwwwwwwcwwwwwwwwcwwwwwwwwcwk.."
    "..kwwrrwcwrrwwwrrcwwrrwwwrrwwk.."
    "..kwwrrcwwrrwwwrrwwwrrwwwrrwwk.."
    "..kwwwcwwwwwwwwcwwwwwwwwcwwwwk.."
    "..kwwcwwwwwwwwcwwwwwwwwcwwwwwk.."
    "..kwcwwwwwwwwcwwwwwwwwcwwwwwwk.."
    "..kcwrrwwwrrcwwrrwwwrrwwwrrwwk.."
    "..kwwrrwwwrrwwwrrwwwrrwwwrrwwk.."
    "..kwwwwwwwcwwwwwwwwcwwwwwwwwck.."
    "..kwwwwwwcwwwwwwwwcwwwwwwwwcwk.."
    "..kwwwwwcwwwwwwwwcwwwwwwwwcwwk.."
    "..kwwrrcwwrrwwwrrwwwrrwwwrrwwk.."
    "..kwwrrwwwrrwwwrrwwwrrwwcrrwwk.."
    "..kwwcwwwwwwwwcwwwwwwwwcwwwwwk.."
    "..kwcwwwwwwwwcwwwwwwwwcwwwwwwk.."
    "..kcwwwwwwwwcwwwwwwwwcwwwwwwwk.."
    "..kwwrrwwwrrwwwrrwwwrrwwwrrwwk.."
    "..kwwrrwwwrrwwwrrwwcrrwwwrrwck.."
    "..kwwwwwwcwwwwwwwwcwwwwwwwwcwk.."
    "..kwwwwwcwwwwwwwwcwwwwwwwwcwwk.."
    "..kkkkkkkkkkkkkkkkkkkkkkkkkkkk.."
    "................................"
    "................................";

// Grid lines at 3, 11, 20 and 28 in both directions make nine cells, each cut by a diagonal into
// two triangles. The middle cells are one pixel larger, so some diagonals need an uneven step: in
// row 7 the middle one takes columns 15 and 16 together, and in rows 15 and 16 the left one stays
// in column 7.
const char kWholeMesh[] =
    "................................"
    "................................"
    "................................"
    "...bbbbbbbbbbbbbbbbbbbbbbbbbb..."
    "...bbwwwwwwbbwwwwwwwbbwwwwwwb..."
    "...bwbwwwwwbwbwwwwwwbwbwwwwwb..."
    "...bwwbwwwwbwwbwwwwwbwwbwwwwb..."
    "...bwwwbwwwbwwwbbwwwbwwwbwwwb..."
    "...bwwwwbwwbwwwwwbwwbwwwwbwwb..."
    "...bwwwwwbwbwwwwwwbwbwwwwwbwb..."
    "...bwwwwwwbbwwwwwwwbbwwwwwwbb..."
    "...bbbbbbbbbbbbbbbbbbbbbbbbbb..."
    "...bbwwwwwwbbwwwwwwwbbwwwwwwb..."
    "...bwbwwwwwbwbwwwwwwbwbwwwwwb..."
    "...bwwbwwwwbwwbwwwwwbwwbwwwwb..."
    "...bwwwbwwwbwwwbwwwwbwwwbwwwb..."
    "...bwwwbwwwbwwwwbwwwbwwwbwwwb..."
    "...bwwwwbwwbwwwwwbwwbwwwwbwwb..."
    "...bwwwwwbwbwwwwwwbwbwwwwwbwb..."
    "...bwwwwwwbbwwwwwwwbbwwwwwwbb..."
    "...bbbbbbbbbbbbbbbbbbbbbbbbbb..."
    "...bbwwwwwwbbwwwwwwwbbwwwwwwb..."
    "...bwbwwwwwbwbwwwwwwbwbwwwwwb..."
    "...bwwbwwwwbwwbwwwwwbwwbwwwwb..."
    "...bwwwbwwwbwwwbbwwwbwwwbwwwb..."
    "...bwwwwbwwbwwwwwbwwbwwwwbwwb..."
    "...bwwwwwbwbwwwwwwbwbwwwwwbwb..."
    "...bwwwwwwbbwwwwwwwbbwwwwwwbb..."
    "...bbbbbbbbbbbbbbbbbbbbbbbbbb..."
    "................................"
    "................................"
    "................................";
// The order is the numbering: sample 0, branch start 1, branch end 2, segment end 3, inserted row
// 4. A new kind belongs at the end, or the later numbers change.
const char* const kRowImages[] = {kRowSample, kRowBranchStart, kRowBranchEnd, kRowSegmentEnd,
                                  kRowInserted};
// A strip takes an array of images, so a lone picture still needs an array of one.
const char* const kGridValuesImages[] = {kGridValues};
const char* const kWholeMeshImages[] = {kWholeMesh};

// The width and height must agree with the text: 16 x 16 needs 256 characters an image, 32 x 32
// needs 1024. The two literal counts of 1 do not follow their arrays, so a second image there
// needs the count changed too.
const PictureStrip kResultTablesPictures[] = {
    {191, 16, 16, kRowImages, std::size(kRowImages), kTablePalette, std::size(kTablePalette)},
    {1137, 32, 32, kGridValuesImages, 1, kTablePalette, std::size(kTablePalette)},
    {1138, 32, 32, kWholeMeshImages, 1, kTablePalette, std::size(kTablePalette)},
};

}  // namespace

// The count is the number of strips, 3, and not the number of images in them.
PictureStripTable ResultTablesPictures() {
    return {kResultTablesPictures, std::size(kResultTablesPictures)};
}

}  // namespace Lexipack

// The label trees' pictures (bitmap 133), the quantity and property
// trees' pictures (bitmap 131) and the steps' and variations' pictures
// (bitmap 132), 16 x 16 pixels with RGB(128, 0, 128) ('.')
// left transparent, and the texts of the label trees and of the circuit
// elements chosen in them.

#include "labeltool/app/label_tree_pictures.h"

#include <iterator>

#include "platform/resources/picture_strip.h"
#include "platform/win/image_list.h"
#include "platform/win/image_list_resource.h"

namespace {

using Resources::PictureColour;
using Resources::PictureStrip;

// Colour values are in COLORREF order, 0x00BBGGRR, so the low byte is red: 0x0050DCFF means red
// 255, green 220, blue 80, a yellow, and would come out light blue if written as 0x00RRGGBB. The
// three picture tables below share this one palette, so changing an entry recolours all three
// strips, and a letter used in a picture needs an entry here. The value for '.' must stay equal to
// the RGB(128, 0, 128) that MakeTgdTreeImages passes as the mask.
const PictureColour kLabelTreePalette[] = {
    {'.', 0x00800080},  // mask
    {'k', 0x00000000},  // black
    {'w', 0x00FFFFFF},  // white
    {'y', 0x0050DCFF},  // folder yellow
    {'Y', 0x00A0F0FF},  // open folder's light yellow
    {'o', 0x00007AA0},  // folder edge
    {'r', 0x000000D0},  // red
    {'b', 0x00D06000},  // blue
    {'B', 0x00800000},  // dark blue
    {'g', 0x0060C060},  // green
    {'G', 0x00006000},  // dark green
    {'l', 0x00A0A0A0},  // grey
};

// The sixteen row literals join into one string of 256 characters with no separators, so column c
// of row r is character r * 16 + c; the left end of the folder's tab, row 3 column 1, is character
// 49. The array takes its size from the text, so the compiler accepts a row that is too short or
// too long, and such a row shifts everything after it. Check each edited row for exactly 16
// characters; the same holds for every picture below.
const char kLtGroup[] =
    "................"
    "................"
    "................"
    ".oooooo........."
    ".oooooooooooooo."
    ".oyyyyyyyyyyyyo."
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

// Image 1 keeps the first seven rows of the closed folder unchanged, so an item that switches
// between the two pictures does not seem to jump. The light yellow front starts two columns
// further right and runs to column 15, the last one, which leaves no transparent margin on that
// side.
const char kLtGroupOpen[] =
    "................"
    "................"
    "................"
    ".oooooo........."
    ".oooooooooooooo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyooooooooooooo"
    ".oyoYYYYYYYYYYYo"
    ".oyoYYYYYYYYYYYo"
    ".oyoYYYYYYYYYYYo"
    ".oyoYYYYYYYYYYYo"
    ".oyoYYYYYYYYYYYo"
    ".ooooooooooooooo"
    "................"
    "................";

// Images 2 to 4 are a block label in its three states, in the order of the state digit in the item
// code. A block has kind 3, so its codes are 620, 621 and 622: 621 / 200 gives kind 3, 62 % 20
// gives category 2 and 621 % 10 gives state 1, whose picture is 2 + 1 = 3. The step tree's table
// uses this same drawing as its image 1, so an edit here shows in both trees.
const char kLtBlock[] =
    "................"
    "................"
    "..GGGGGGGGGGGG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GGGGGGGGGGGG.."
    "................"
    "................";

// State 1, a label defined nowhere, is the normal picture with a red cross over columns 10 to 15
// of rows 10 to 15. The cross replaces part of the block's fill and border, and the pixels between
// its arms keep what was there. The edge and vertex versions carry the same cross at the same
// place, so change all three together to keep the mark recognisable.
const char kLtBlockNowhere[] =
    "................"
    "................"
    "..GGGGGGGGGGGG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GggggggggggG.."
    "..GgggggggrrgG.r"
    "..GgggggggrrrGr."
    "..Gggggggggrrr.."
    "..GGGGGGGGGGrrr."
    "...........r.rrr"
    "..........r...rr";

// State 2, defined but empty, keeps the dark green border and fills the inside with '.', the mask
// colour, so the tree's background shows through. Using 'w' instead would paint an opaque white
// square, which looks different on a selected or coloured row.
const char kLtBlockEmpty[] =
    "................"
    "................"
    "..GGGGGGGGGGGG.."
    "..G..........G.."
    "..G..........G.."
    "..G..........G.."
    "..G..........G.."
    "..G..........G.."
    "..G..........G.."
    "..G..........G.."
    "..G..........G.."
    "..G..........G.."
    "..G..........G.."
    "..GGGGGGGGGGGG.."
    "................"
    "................";

// Images 5 to 7 repeat the block's order of states for edges, kind 2, with codes 420, 421 and 422.
// The groups of three follow the kinds downwards, 3, 2, 1, so the first picture of a kind is 2 +
// (3 - kind) * 3, which gives 5 here. The black squares are the edge's end points, and the dark
// blue line sets them apart from the edge itself. The step tree's table shares this drawing as its
// image 2.
const char kLtEdge[] =
    "................"
    "................"
    "............kkk."
    "............kkk."
    "............kkk."
    "..........BBB..."
    ".........BBB...."
    "........BB......"
    ".......BB......."
    "......BB........"
    "....BBB........."
    ".kkkB..........."
    ".kkk............"
    ".kkk............"
    "................"
    "................";

// The lower right corner is free in the plain edge picture, so the red cross covers nothing here
// and both end points stay whole. Keep that corner clear if the edge is ever redrawn.
const char kLtEdgeNowhere[] =
    "................"
    "................"
    "............kkk."
    "............kkk."
    "............kkk."
    "..........BBB..."
    ".........BBB...."
    "........BB......"
    ".......BB......."
    "......BB........"
    "....BBB...rr...r"
    ".kkkB.....rrr.r."
    ".kkk.......rrr.."
    ".kkk........rrr."
    "...........r.rrr"
    "..........r...rr";

// A line has no inside that could be left transparent, so the empty state is shown by drawing it
// in grey 'l' instead of dark blue, with the end points still black. This is the one picture that
// uses the grey palette entry.
const char kLtEdgeEmpty[] =
    "................"
    "................"
    "............kkk."
    "............kkk."
    "............kkk."
    "..........lll..."
    ".........lll...."
    "........ll......"
    ".......ll......."
    "......ll........"
    "....lll........."
    ".kkkl..........."
    ".kkk............"
    ".kkk............"
    "................"
    "................";

// Images 8 to 10 are the vertex states, kind 1, with codes 220, 221 and 222. The red dot is
// centred on column 7 and row 7; as 16 is even there is no middle pixel, which is why the right
// and lower arms of the cross hairs are four pixels long and the left and upper ones three. The
// step tree's table shares this drawing as its image 3.
const char kLtVertex[] =
    "................"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......r........"
    ".....rrrrr......"
    ".....rrrrr......"
    ".kkkrrrrrrrkkkk."
    ".....rrrrr......"
    ".....rrrrr......"
    ".......r........"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......k........"
    "................";

// The vertical hair stands in column 7 and the red cross begins in column 10, so the mark and the
// vertex do not touch. Both are partly red, and moving the cross further left would make them run
// together.
const char kLtVertexNowhere[] =
    "................"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......r........"
    ".....rrrrr......"
    ".....rrrrr......"
    ".kkkrrrrrrrkkkk."
    ".....rrrrr......"
    ".....rrrrr......"
    ".......r..rr...r"
    ".......k..rrr.r."
    ".......k...rrr.."
    ".......k....rrr."
    ".......k...r.rrr"
    "..........r...rr";

// The empty state hollows the dot with a 3 x 3 square of 'w', which is opaque white, unlike the
// empty block, whose inside is transparent. The red ring around it stays, so the picture still
// reads as a vertex.
const char kLtVertexEmpty[] =
    "................"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......r........"
    ".....rrrrr......"
    ".....rwwwr......"
    ".kkkrrwwwrrkkkk."
    ".....rwwwr......"
    ".....rrrrr......"
    ".......r........"
    ".......k........"
    ".......k........"
    ".......k........"
    ".......k........"
    "................";

// Image 11 stands for a compound contour, whose item code is index * 200 + 40: index 2 gives 440,
// and 44 % 20 gives category 4 while 440 / 200 gives the index back. Contours have no state digit,
// so one picture is enough. The inside is transparent, as only the outline matters.
const char kLtContour[] =
    "................"
    "................"
    ".........BBBk..."
    ".....kBBB...B..."
    ".....B.......B.."
    "....B........B.."
    "....B........B.."
    "....B........B.."
    "...B..........B."
    "...B..........k."
    "..B.........BB.."
    "..kB.......B...."
    "....BBB..BB....."
    ".......Bk......."
    "................"
    "................";

// Image 12 is the problem itself, item code 10, which decodes to category 1 with kind 0 and state
// 0. The step tree's table uses the same page as its image 6, so it also marks steps that touch
// the problem or no label.
const char kLtProblem[] =
    "................"
    "...kkkkkkkkk...."
    "...kwwwwwwwkk..."
    "...kwwwwwwwwk..."
    "...kwbbbbbbwk..."
    "...kwwwwwwwwk..."
    "...kwwwwwwwwk..."
    "...kwbbbbbbwk..."
    "...kwwwwwwwwk..."
    "...kwwwwwwwwk..."
    "...kwbbbbbbwk..."
    "...kwwwwwwwwk..."
    "...kwwwwwwwwk..."
    "...kwwwwwwwwk..."
    "...kkkkkkkkkk..."
    "................";

// The circuit elements start at image 13 and follow the element types, so the picture is 13 +
// type: 0 gives the resistor, and type 5, kBlockElementType, gives image 18. The step tree's table
// holds the first five in the same order from its image 7. Their item codes are type * 200 + 30,
// so a resistor is 30 and category 3. The leads of all seven element pictures lie in row 7 and
// reach both sides, which keeps them level when items stand below each other.
const char kLtResistor[] =
    "................"
    "................"
    "................"
    "................"
    "....k...k......."
    "....k...k......."
    "...k.k.k.k......"
    "kkkk.k.k.k..kkkk"
    ".....k.k.k.k...."
    "......k...kk...."
    "......k...k....."
    "................"
    "................"
    "................"
    "................"
    "................";

// The two plates stand in columns 6 and 9 with a transparent gap between them. The gap is what
// tells a capacitor from a plain wire at this size, so the leads must stop at the plates.
const char kLtCapacitor[] =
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

// The coil takes up just rows 5 to 7, as its turns rise above the leads and nothing hangs below
// them. The empty rows around it are still needed, because a picture must have its full 256
// characters.
const char kLtInductor[] =
    "................"
    "................"
    "................"
    "................"
    "................"
    "....k..k..k....."
    "...k.kk.kk.k...."
    "kkkk.kk.kk.kkkkk"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "................";

// The disc is filled with opaque white so that the red plus on the left and the blue minus on the
// right stay readable on any row colour. The signs show the polarity, so mirroring the picture
// would change its meaning.
const char kLtVoltageSource[] =
    "................"
    "................"
    ".......k........"
    "....kkkkkkk....."
    "...kkwwwwwkk...."
    "...kwwwwwwwk...."
    "...kwrwwwwwk...."
    "kkkkrrrwbbbkkkkk"
    "...kwrwwwwwk...."
    "...kwwwwwwwk...."
    "...kkwwwwwkk...."
    "....kkkkkkk....."
    ".......k........"
    "................"
    "................"
    "................";

// This shares the disc of the voltage source and differs by the red arrow, which points right. It
// is image 17 here and image 11, the last one, in the step tree's table.
const char kLtCurrentSource[] =
    "................"
    "................"
    ".......k........"
    "....kkkkkkk....."
    "...kkwwwwwkk...."
    "...kwwwwrwwk...."
    "...kwwwwwrwk...."
    "kkkkrrrrrrrkkkkk"
    "...kwwwwwrwk...."
    "...kwwwwrwwk...."
    "...kkwwwwwkk...."
    "....kkkkkkk....."
    ".......k........"
    "................"
    "................"
    "................";

// The block label's greens and the leads of a circuit element together mark a field-model block
// placed in the circuit, type 5. The step tree's table has no such picture: it ends at 11, so its
// rule 7 + kind holds for kinds 0 to 4, and 7 + 5 = 12 would lie past its end.
const char kLtCircuitBlock[] =
    "................"
    "................"
    "................"
    "...GGGGGGGGGG..."
    "...GggggggggG..."
    "...GggggggggG..."
    "...GggggggggG..."
    "kkkGggggggggGkkk"
    "...GggggggggG..."
    "...GggggggggG..."
    "...GggggggggG..."
    "...GGGGGGGGGG..."
    "................"
    "................"
    "................"
    "................";

// Image 19, a plain box with leads, serves elements that have no picture of their own. It is the
// last entry, and giving a new type its own picture at 13 + type would move it, so whatever number
// selects it has to change at the same time.
const char kLtOtherElement[] =
    "................"
    "................"
    "................"
    "................"
    "...kkkkkkkkkk..."
    "...kwwwwwwwwk..."
    "...kwwwwwwwwk..."
    "kkkkwwwwwwwwkkkk"
    "...kwwwwwwwwk..."
    "...kwwwwwwwwk..."
    "...kkkkkkkkkk..."
    "................"
    "................"
    "................"
    "................"
    "................";

// Index = the image number the label tree gives an item.
const char* const kLabelTreeImages[] = {
    kLtGroup,         kLtGroupOpen,     kLtBlock,        kLtBlockNowhere,  // 0-3
    kLtBlockEmpty,    kLtEdge,          kLtEdgeNowhere,  kLtEdgeEmpty,     // 4-7
    kLtVertex,        kLtVertexNowhere, kLtVertexEmpty,  kLtContour,       // 8-11
    kLtProblem,       kLtResistor,      kLtCapacitor,    kLtInductor,      // 12-15
    kLtVoltageSource, kLtCurrentSource, kLtCircuitBlock, kLtOtherElement,  // 16-19
};

// The position in this table is the image number, so pictures must not be reordered or merged even
// where they look alike: 1, 4, 15, 22 and 29 are the same blue ball, each under its own number.
// Images 20 to 26 run through black, red, blue, green, dark blue, dark green and brown, and 27
// starts the same sequence again, up to dark green at 32. The comma after each picture matters,
// since without it two pictures would join into one string and all later numbers would drop by
// one.
const char* const kQuantityImages[] = {
    // 0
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
    "................",
    // 1
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kbbbbbk....."
    "....kbbbbbk....."
    "...kkbbbbbkk...."
    "....kbbbbbk....."
    "....kbbbbbk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 2
    "................"
    "................"
    "................"
    ".bbbbbb........."
    ".oooooooooooooo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oooooooooooooo."
    "................"
    "................",
    // 3
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kBBBBBk....."
    "....kBBBBBk....."
    "...kkBBBBBkk...."
    "....kBBBBBk....."
    "....kBBBBBk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 4
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kbbbbbk....."
    "....kbbbbbk....."
    "...kkbbbbbkk...."
    "....kbbbbbk....."
    "....kbbbbbk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 5
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kgggggk....."
    "....kgggggk....."
    "...kkgggggkk...."
    "....kgggggk....."
    "....kgggggk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 6
    "................"
    "................"
    "...........bbb.."
    ".........bb.bb.."
    "...........bb..."
    "..........b.b..."
    ".........b..b..."
    "........b......."
    ".......b........"
    "......b........."
    ".....b.........."
    "....b..........."
    "...b............"
    "..b............."
    "................"
    "................",
    // 7
    "................"
    ".........kk....."
    "........k......."
    "........k......."
    "........k......."
    "........k......."
    "........k......."
    "........k..bbbb."
    "........k......."
    "........k......."
    "........k......."
    "........k......."
    "........k......."
    "........k......."
    "......kk........"
    "................",
    // 8
    "................"
    "................"
    "................"
    "................"
    "................"
    "................"
    "...........r...."
    "............rr.."
    ".rrrrrrrrrrrrrr."
    "............rr.."
    "...........r...."
    "................"
    "................"
    "................"
    "................"
    "................",
    // 9
    "................"
    ".......g........"
    "......ggg......."
    "......ggg......."
    ".....g.g.g......"
    ".......g........"
    ".......g........"
    ".......g........"
    ".......g........"
    ".......g........"
    ".......g........"
    ".......g........"
    ".......g........"
    ".......g........"
    ".......g........"
    "................",
    // 10
    "................"
    "................"
    "................"
    ".rrrrrr........."
    ".oooooooooooooo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oooooooooooooo."
    "................"
    "................",
    // 11
    "................"
    "................"
    "................"
    ".gggggg........."
    ".oooooooooooooo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oooooooooooooo."
    "................"
    "................",
    // 12
    "................"
    "................"
    "................"
    ".BBBBBB........."
    ".oooooooooooooo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oooooooooooooo."
    "................"
    "................",
    // 13
    "................"
    "................"
    "................"
    ".GGGGGG........."
    ".oooooooooooooo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oooooooooooooo."
    "................"
    "................",
    // 14
    "................"
    "................"
    "................"
    ".oooooo........."
    ".oooooooooooooo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oooooooooooooo."
    "................"
    "................",
    // 15
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kbbbbbk....."
    "....kbbbbbk....."
    "...kkbbbbbkk...."
    "....kbbbbbk....."
    "....kbbbbbk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 16
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kgggggk....."
    "....kgggggk....."
    "...kkgggggkk...."
    "....kgggggk....."
    "....kgggggk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 17
    "................"
    "................"
    "................"
    ".rrrrrr........."
    ".oooooooooooooo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oyyyyyyyyyyyyo."
    ".oooooooooooooo."
    "................"
    "................",
    // 18
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kGGGGGk....."
    "....kGGGGGk....."
    "...kkGGGGGkk...."
    "....kGGGGGk....."
    "....kGGGGGk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 19
    "................"
    "................"
    "................"
    "............k..."
    "...........k...."
    "..........k....."
    ".........k......"
    "........k......."
    ".......k..r....."
    "......k...r....."
    ".....k...r......"
    "....k....r......"
    "...k....r......."
    "..kkkkkkkkkkkkk."
    "................"
    "................",
    // 20
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kkkkkkk....."
    "....kkkkkkk....."
    "...kkkkkkkkk...."
    "....kkkkkkk....."
    "....kkkkkkk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 21
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....krrrrrk....."
    "....krrrrrk....."
    "...kkrrrrrkk...."
    "....krrrrrk....."
    "....krrrrrk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 22
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kbbbbbk....."
    "....kbbbbbk....."
    "...kkbbbbbkk...."
    "....kbbbbbk....."
    "....kbbbbbk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 23
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kgggggk....."
    "....kgggggk....."
    "...kkgggggkk...."
    "....kgggggk....."
    "....kgggggk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 24
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kBBBBBk....."
    "....kBBBBBk....."
    "...kkBBBBBkk...."
    "....kBBBBBk....."
    "....kBBBBBk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 25
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kGGGGGk....."
    "....kGGGGGk....."
    "...kkGGGGGkk...."
    "....kGGGGGk....."
    "....kGGGGGk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 26
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....koooook....."
    "....koooook....."
    "...kkoooookk...."
    "....koooook....."
    "....koooook....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 27
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kkkkkkk....."
    "....kkkkkkk....."
    "...kkkkkkkkk...."
    "....kkkkkkk....."
    "....kkkkkkk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 28
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....krrrrrk....."
    "....krrrrrk....."
    "...kkrrrrrkk...."
    "....krrrrrk....."
    "....krrrrrk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 29
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kbbbbbk....."
    "....kbbbbbk....."
    "...kkbbbbbkk...."
    "....kbbbbbk....."
    "....kbbbbbk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 30
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kgggggk....."
    "....kgggggk....."
    "...kkgggggkk...."
    "....kgggggk....."
    "....kgggggk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 31
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kBBBBBk....."
    "....kBBBBBk....."
    "...kkBBBBBkk...."
    "....kBBBBBk....."
    "....kBBBBBk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
    // 32
    "................"
    "................"
    "................"
    "................"
    ".......k........"
    ".....kkkkk......"
    "....kGGGGGk....."
    "....kGGGGGk....."
    "...kkGGGGGkk...."
    "....kGGGGGk....."
    "....kGGGGGk....."
    ".....kkkkk......"
    ".......k........"
    "................"
    "................"
    "................",
};

// The steps tree's and the variations list's pictures (bitmap 132). The
// labels a step changes decide the picture, as in the label tree, so that a
// user sees at a glance what a step touches.

// The base problem, the tree's first line: a page with a start mark.
const char kStBaseProblem[] =
    "................"
    "..kkkkkkkkk....."
    "..kwwwwwwwkk...."
    "..kwwwwwwwkwk..."
    "..kwwwwwwwkkkk.."
    "..kwwGwwwwwwwk.."
    "..kwwGGwwwwwwk.."
    "..kwwGgGwwwwwk.."
    "..kwwGggGwwwwk.."
    "..kwwGgggGwwwk.."
    "..kwwGggGwwwwk.."
    "..kwwGgGwwwwwk.."
    "..kwwGGwwwwwwk.."
    "..kwwGwwwwwwwk.."
    "..kkkkkkkkkkkk.."
    "................";

// A change of labels of more than one kind: a block, an edge and a vertex.
const char kStMixedLabels[] =
    "................"
    ".GGGGGG........."
    ".GggggG........."
    ".GggggG........."
    ".GggggG......kk."
    ".GggggG.....BBk."
    ".GGGGGG....BB..."
    "..........BB...."
    ".........BB....."
    "....r...BB......"
    "...rrr.BB......."
    "..rrrrrB........"
    "...rrrkk........"
    "....r.kk........"
    "................"
    "................";

// A step: three stairs climbing to the right.
const char kStStep[] =
    "................"
    "................"
    "................"
    "..........kkkkk."
    "..........kYYYk."
    "..........kYYYk."
    "......kkkkkYYYk."
    "......kYYYkYYYk."
    "......kYYYkYYYk."
    "..kkkkkYYYkYYYk."
    "..kYYYkYYYkYYYk."
    "..kYYYkYYYkYYYk."
    "..kYYYkYYYkYYYk."
    "..kkkkkkkkkkkkk."
    "................"
    "................";

// Index = the image a step, an action or a variation gives its item: 0 the
// base problem, 1-4 labels (blocks, edges, vertices, a mixture), 5 a step,
// 6 the problem or no label, 7 + kind a circuit element (resistor,
// capacitor, inductor, voltage source, current source).
const char* const kStepTreeImages[] = {
    kStBaseProblem,   kLtBlock,    kLtEdge,          kLtVertex,    // 0-3
    kStMixedLabels,   kStStep,     kLtProblem,       kLtResistor,  // 4-7
    kLtCapacitor,     kLtInductor, kLtVoltageSource,               // 8-10
    kLtCurrentSource,                                              // 11
};

// Each entry ties a bitmap id to the size of one picture, its pictures and its palette. The counts
// come from std::size, at present 20, 33 and 12 pictures, so a picture added to a table is counted
// without a change here. The entries hold pointers to the tables above, not copies; those tables
// are static, so the pointers stay valid for the whole run.
const PictureStrip kTgdTreePictures[] = {
    {kTgdBitmapLabelTree, 16, 16, kLabelTreeImages, std::size(kLabelTreeImages), kLabelTreePalette,
     std::size(kLabelTreePalette)},
    {kTgdBitmapQuantities, 16, 16, kQuantityImages, std::size(kQuantityImages), kLabelTreePalette,
     std::size(kLabelTreePalette)},
    {kTgdBitmapSteps, 16, 16, kStepTreeImages, std::size(kStepTreeImages), kLabelTreePalette,
     std::size(kLabelTreePalette)},
};

}  // namespace

// Finds a strip by comparing the id with the three entries in turn. The result points into the
// static table, so the caller must not free it and may keep it. Any other id gives null, which has
// to be checked before use.
const Resources::PictureStrip* TgdTreePictures(unsigned id) {
    // The loop variable must stay a reference: the function returns its address, and a copy would
    // be gone as soon as the loop ended, leaving the caller with a dangling pointer.
    for (const PictureStrip& strip : kTgdTreePictures)
        if (strip.id == id) return &strip;
    return nullptr;
}

// Makes a new image list from one of the bitmaps and hands it to the caller, who owns it. A
// Windows tree control does not take ownership of the list it shows, so the owner has to keep it
// alive as long as the control uses it; CLabelTree has its m_images member for this. Each call
// builds a separate list, and null means that the bitmap could not be loaded.
std::unique_ptr<CImageList> MakeTgdTreeImages(unsigned bitmapId) {
    auto images = std::make_unique<CImageList>();
    // The width 16 must match the picture width in kTgdTreePictures, or the bitmap would be cut at
    // the wrong columns. RGB(128, 0, 128) is 0x00800080, the palette value of '.', and if the two
    // differ the background shows as solid purple. On failure the partly made list is destroyed
    // with the unique_ptr, so the caller gets either a loaded list or null.
    if (!LoadImageListBitmap(*images, bitmapId, 16, RGB(128, 0, 128))) return nullptr;
    return images;
}

// Maps a text id to a string literal, so the result lives for the whole run and must be neither
// freed nor changed. An id that has no text here gives null rather than an empty string, which
// lets the caller tell an unknown id from a text.
const char* TgdLabelTreeString(unsigned id) {
    switch (id) {
        // The heading of the group that AddCircuitElements adds to the label tree.
        case 467:
            return "Circuit Elements";
        // What a variation dialog's property tree says of a chosen element.
        case 826:
            // This is a format string and not a finished message: the caller has to fill the one
            // %s with the version text before showing it. With 5.4, the version AddCircuitElements
            // asks for, it ends in "ver. 5.4 or newer required". Keep exactly one %s when
            // rewording it, as the formatting call depends on it.
            return "Calvora ver. %s or newer required";
        // This text concerns the circuit as a whole, while 828 is about one element that cannot be
        // identified, so the two should not be exchanged.
        case 827:
            return "Circuit not available";
        case 828:
            return "Unknown circuit element";
        default:
            return nullptr;
    }
}

// String table of the shell's engines: dialogs, number and file edits,
// picture export.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kShellStrings[] = {
    // The zero word of number edits that show 0 as a word.
    {3042, "zero"},
    // Length units by index (metre, millimetre, ...), one per line.
    {799, "m\nmm\ncm\nkm\nin\nft\nmi\n\xC2\xB5m"},
    {810, "deg"},
    {1101, "Choose a File"},
    {32775, "The text is not a valid number."},
    // Picture export: extensions and descriptions of the formats 1-7.
    {32740, "wmf"},
    {32741, "emf"},
    {32742, "bmp"},
    {32743, "gif"},
    {32744, "jpg"},
    {32745, "png"},
    {32746, "tif"},
    {32750, "Windows Metafile"},
    {32751, "Enhanced Metafile"},
    {32752, "Bitmap"},
    {32753, "GIF Picture"},
    {32754, "JPEG Picture"},
    {32755, "PNG Picture"},
    {32756, "TIFF Picture"},
    {32773, "Export Picture"},
    // Colour depths of the picture options.
    {35400, "Monochrome (1 bit)"},
    {35402, "16 colours (4 bits)"},
    {35403, "256 colours (8 bits)"},
    {35404, "High colour (16 bits)"},
    {35405, "True colour (24 bits)"},
    {35406, "True colour (32 bits)"},
    // Tool tip of the help button of dialogs and pages.
    {40051, "Show the help topic of this window"},
};

}  // namespace

StringTable ShellStrings() { return {kShellStrings, std::size(kShellStrings)}; }

}  // namespace Lexipack

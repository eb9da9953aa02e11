// String table of the model editor (its view, menus and gestures).

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kModelEditorStrings[] = {
    {32130, "Add Edge"}, {32131, "Add Node"},   {32132, "Build Mesh"},
    {32141, "Select"},   {32142, "Select All"}, {32147, "Clear Selection"},
    // The operations that automation records on a model.
    {32148, "Add Attribute"}, {32150, "Remove Attribute"}, {32151, "Clear Attributes"},
    {32152, "Set Attribute Value"}, {32153, "Assign Attribute"},
};

}  // namespace

StringTable ModelEditorStrings() { return {kModelEditorStrings, std::size(kModelEditorStrings)}; }

}  // namespace Lexipack

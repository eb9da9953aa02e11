/*
 * Holds the step dialog's texts in one constant table and finds a text by its numeric id with a
 * binary search. The table is fixed at compile time, so nothing has to be set up first, and a
 * returned pointer stays valid while the program runs; callers must not free it. An id that the
 * table lacks gives an empty string, not a null pointer.
 */
#include "labeltool/app/step_dlg_strings.h"

#include <algorithm>
#include <iterator>

namespace {

// `text` points at a string literal, so a row owns nothing.
struct StepDialogStringRow {
    unsigned id;
    const char* text;
};

// Sorted by id; the lookup relies on it.
constexpr StepDialogStringRow kStepDialogStrings[] = {
    {130, "Please select one or several labels."},
    {155, "Please select some property."},
    {156, "Please specify the new value."},
    {157, "Property value should be a number."},
    {158, "Please specify non-zero value for increase."},
    {159, "Sorry, either X or Y should be not zero."},
    {160, "Sorry, you cannot specify zero here."},
    {170,
     "Sorry, you cannot add substep to Step 0.\n\nPlease select some step first or create a new "
     "one."},
    {171, "Sorry, you cannot repeat step 0.\n\nPlease use Insert Step button."},
    {172,
     "'Repeat while possible' is already specified for this step.\n\nTo change it, close this "
     "dialog, select the step and press Edit Step... button."},
    {173, "Please select some step or substep to insert after."},
    {283, "Insert &Step"},
    {284, "Insert as a S&ubstep"},
    {285, "Insert Steps"},
    {287, "Edit Step"},
    {288, "&Angle:"},
    {289, "(deg)"},
    {290, "&Factor:"},
    {378, "Move"},
    {379, "Change Properties"},
    {380, "Set To"},
    {381, "Increase By"},
    {382, "Increase By Percents"},
    {390, "Valu&e:"},
    {391, "Incr&ease:"},
    {392, "P&ercents:"},
    {430, "Vertex Labels"},
    {431, "Edge Labels"},
    {432, "Block Labels"},
    {433, "None defined"},
    {454, "General"},
    {455, "Problem Properties"},
    {520, "Displacement Vector"},
    {521, "Center and Angle"},
    {522, "Center and Factor"},
    {800, "No labels selected"},
    {801, "Select one label, please."},
    {802, "Data file is not available."},
    {803, "Data file is empty."},
    {804, "Library label. Properties cannot be changed."},
};

}  // namespace

const char* TgdStepDialogString(unsigned id) {
    const auto* end = std::end(kStepDialogStrings);
    // Finds the first row whose id is not below `id`, which need not be the one asked for: 286
    // stops at the row of 287, and 900 runs to `end`. Hence both tests below, the one for `end`
    // first because `end` must not be dereferenced.
    const auto* row =
        std::lower_bound(std::begin(kStepDialogStrings), end, id,
                         [](const StepDialogStringRow& r, unsigned v) { return r.id < v; });
    return row != end && row->id == id ? row->text : "";
}

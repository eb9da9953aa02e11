// String table of the scalar solver run and elimination.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

// Holds the progress and failure texts of the solver run, from reading the model through
// elimination and iteration to the stress checks, and returns them as one StringTable. Rows are
// grouped by topic, not by id: 3053 comes after 3089, so a binary search over this order would
// miss entries. Placeholders are filled in order and their types matter: 3096 takes an integer
// step limit and then three floating-point times, start, end and step. Coordinates in the stress
// messages are %s, so they must arrive as text that is already formatted.
const StringEntry kSolverStrings[] = {
    // Progress of the iterative solution on the skeleton.
    {3055, "Starting the iterative solution"},
    {3056, "Iteration %d"},
    {3057, "Iteration %d of about %d"},
    {3058, "Iterative solution finished"},
    {3070, "Inner iteration %d"},
    {3071, "Inner iteration %d of about %d"},
    // Failures of the elimination and the iteration.
    {3084,
     "The equations cannot be solved: elimination met a zero or invalid pivot. Check the "
     "material data of the model."},
    {3085,
     "The iterative solution produced an invalid number. Check the material and source data "
     "of the model."},
    {3086, "The iterative solution did not converge within its iteration limit."},
    {3087, "The iterative solution stopped making progress and was abandoned."},
    {3088, "The equations cannot be solved: an unknown has more than 65535 couplings."},
    {3089, "The equations cannot be solved: the factor of the elimination is inconsistent."},
    // Progress and failures of the solver run.
    {3053, "Assembling and eliminating the blocks: %d%s"},
    {3054, "Preparing the block boundaries"},
    {3063, "Reading the model and the label data"},
    {3072, "Time %s"},
    {3094,
     "The automatic time step has become 0, so the time cannot advance. Check the capacity "
     "(or conductivity) of the materials and the mesh."},
    {3095, "The automatic time step was rejected too many times in a row; the solve was given up."},
    {3096,
     "The time records of the problem ask for more than %d time steps (start time %g s, end "
     "time %g s, time step %g s). Check the times in the problem's properties."},
    {3097,
     "A time of the problem's time records is not a finite number; nothing was solved. Check "
     "the times in the problem's properties."},
    // Stress solver.
    {3250, "The label \"%s\" uses a curve where the stress solver needs a value or a formula."},
    {3251, "The mesh has a triangle without area at (%s, %s). Build the mesh again."},
    {3252,
     "The supports do not hold the structure: the body around (%s, %s) can move along the axis "
     "as a rigid body. Prescribe an axial displacement or a spring that prevents it."},
    {3253,
     "The supports do not hold the structure: the body around (%s, %s) can turn about (%s, %s) "
     "as a rigid body. Prescribe displacements or springs that prevent every rigid-body "
     "motion."},
    {3254,
     "The supports do not hold the structure: the body around (%s, %s) can move along the "
     "direction (%s, %s) as a rigid body. Prescribe displacements or springs that prevent every "
     "rigid-body motion."},
    {3255,
     "The equations cannot be solved: the stiffness at the node at (%s, %s) is not a finite "
     "number. Check the material data of the model."},
    {3256,
     "The equations cannot be solved: the structure is not stiff near the node at (%s, %s). A "
     "part can still move (a hinge, a block held at one point only), or the material data are "
     "not those of a stable material."},
};

}  // namespace

// Texts 3253 and 3254 both take four strings, and the first pair is a point of the loose body in
// each. The second pair differs: 3253 expects the centre of the rotation, 3254 the components of a
// direction. Swapping the pairs would still format without an error but would point the user to
// the wrong place.
StringTable SolverStrings() { return {kSolverStrings, std::size(kSolverStrings)}; }

}  // namespace Lexipack

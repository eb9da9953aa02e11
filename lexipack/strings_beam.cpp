// String table of the particle beam: the beam sheet's caption, messages
// and lists, and the captions its pages fill in.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kBeamStrings[] = {
    {35680, "Particle Beam"},
    // The particle page refuses these values.
    {35700, "The mass must be greater than 0."},
    {35701, "The energy must not be negative."},
    {35702, "The speed must not be negative."},
    {35703, "The speed must be less than the speed of light."},
    // Row captions of the kinematics page (axis placeholders replaced):
    // line 0 plane problems, line 1 axisymmetric problems (the third
    // component an angle).
    {35704, "Position @x, @y, @z (@m):\nPosition @x, @y (@m), @z (rad):"},
    {35705, "Velocity (m/s):\nVelocity (m/s, rad/s):"},
    {35706, "Acceleration (m/s\xC2\xB2):\nAcceleration (m/s\xC2\xB2, rad/s\xC2\xB2):"},
    {35707, "Path length (@m):"},
    // The emitter page refuses these values.
    {35708, "The number of trajectories must lie between 1 and 1000."},
    {35709, "The number of element crossings must be at least 1."},
    {35710,
     "The emitter must lie inside a solved region, off the edges and nodes of its mesh. The beam "
     "keeps its previous emitter."},
    // The particle presets, then the units of the charge, mass, energy and
    // speed edits, in the order of their unit indexes.
    {35711, "Electron\nProton\nAlpha particle"},
    {35712, "-e\n+e\nC"},
    {35713, "m(e)\nm(p)\nm(n)\nkg"},
    {35714, "eV\nkeV\nMeV\nJ"},
    {35715, "m/s\nkm/s\nc"},
};

}  // namespace

StringTable BeamStrings() { return {kBeamStrings, std::size(kBeamStrings)}; }

}  // namespace Lexipack

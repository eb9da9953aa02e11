// String table of the stress-analysis label property pages.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

// Captions of the components hold one line per frame + 2 x coordinate class:
// plane Cartesian (x, y, z), plane polar (r, theta, z), axisymmetric (r, z,
// theta around the axis), axisymmetric polar (rho, theta, phi around the
// axis). 31371, 31372 and 31373 have one line per coordinate class.
const StringEntry kStressPagesStrings[] = {
    {30001,
     "Young's modulus cannot be negative, and it can be 0 only for an isotropic material "
     "(no material)."},
    {30002, "Poisson's ratio must be at least 0 and less than 0.5."},
    {30003,
     "With this shear modulus Poisson's ratio E / 2G - 1 would lie outside 0 to 0.5: for an "
     "isotropic material G must be greater than E / 3 and at most E / 2."},
    {30004, "The shear modulus must be greater than 0."},
    {30005,
     "An allowable stress cannot be negative, and an allowable shear stress must be "
     "greater than 0."},
    {31110, "E{-x}:\nE{-r}:\nE{-r}:\nE{-{gr}}:"},
    {31114, "E{-y}:\nE{-{gq}}:\nE{-z}:\nE{-{gq}}:"},
    {31118, "E{-z}:\nE{-z}:\nE{-{gq}}:\nE{-{gf}}:"},
    {31122, "{gn}{-xy}:\n{gn}{-r{gq}}:\n{gn}{-rz}:\n{gn}{-{gr}{gq}}:"},
    {31126, "{gn}{-yz}:\n{gn}{-{gq}z}:\n{gn}{-z{gq}}:\n{gn}{-{gq}{gf}}:"},
    {31130, "{gn}{-zx}:\n{gn}{-zr}:\n{gn}{-{gq}r}:\n{gn}{-{gf}{gr}}:"},
    {31134, "G{-xy}:\nG{-r{gq}}:\nG{-rz}:\nG{-{gr}{gq}}:"},
    {31140, "{gs}{-x}:\n{gs}{-r}:\n{gs}{-r}:\n{gs}{-{gr}}:"},
    {31144, "{gs}{-y}:\n{gs}{-{gq}}:\n{gs}{-z}:\n{gs}{-{gq}}:"},
    {31148, "{gs}{-x}:\n{gs}{-r}:\n{gs}{-r}:\n{gs}{-{gr}}:"},
    {31152, "{gs}{-y}:\n{gs}{-{gq}}:\n{gs}{-z}:\n{gs}{-{gq}}:"},
    {31156, "{gt}{-xy} > 0:\n{gt}{-r{gq}} > 0:\n{gt}{-rz} > 0:\n{gt}{-{gr}{gq}} > 0:"},
    {31160, "{gt}{-xy} < 0:\n{gt}{-r{gq}} < 0:\n{gt}{-rz} < 0:\n{gt}{-{gr}{gq}} < 0:"},
    {31170, "{ga}{-x}:\n{ga}{-r}:\n{ga}{-r}:\n{ga}{-{gr}}:"},
    {31174, "{ga}{-y}:\n{ga}{-{gq}}:\n{ga}{-z}:\n{ga}{-{gq}}:"},
    {31178, "{ga}{-z}:\n{ga}{-z}:\n{ga}{-{gq}}:\n{ga}{-{gf}}:"},
    {31182, "f{-x}:\nf{-r}:\nf{-r}:\nf{-{gr}}:"},
    {31194, "f{-y}:\nf{-{gq}}:\nf{-z}:\nf{-{gq}}:"},
    {31186, "{+}x +\n{+}x +\n{+}r +\n{+}r +"},
    {31190, "{+}y\n{+}y\n{+}z\n{+}z"},
    {31198, "{+}x +\n{+}x +\n{+}r +\n{+}r +"},
    {31202, "{+}y\n{+}y\n{+}z\n{+}z"},
    {31205, "&Cartesian"},
    {31206, "&Polar"},
    {31350, "&Fixed in {+}x\n&Fixed in {+}r\n&Fixed in {+}r\n&Fixed in {gr}"},
    {31351, "F&ixed in {+}y\nF&ixed in {gq}\nF&ixed in {+}z\nF&ixed in {gq}"},
    {31352, "u{-x} =\nu{-r} =\nu{-r} =\nu{-{gr}} ="},
    {31353, "u{-y} =\nu{-{gq}} =\nu{-z} =\nu{-{gq}} ="},
    {31365, "F{-x}:\nF{-r}:\nF{-r}:\nF{-{gr}}:"},
    {31366, "F{-y}:\nF{-{gq}}:\nF{-z}:\nF{-{gq}}:"},
    {31367, "k{-x}:\nk{-r}:\nk{-r}:\nk{-{gr}}:"},
    {31368, "k{-y}:\nk{-{gq}}:\nk{-z}:\nk{-{gq}}:"},
    {31369, "d{-x}:\nd{-r}:\nd{-r}:\nd{-{gr}}:"},
    {31370, "d{-y}:\nd{-{gq}}:\nd{-z}:\nd{-{gq}}:"},
    {31371, "Concentrated force (N/m)\nConcentrated ring force (N)"},
    {31372, "(N/m{+2})\n(N/m)"},
    {31373, "(N/m{+2})\n(N/m)"},
};

}  // namespace

StringTable StressPagesStrings() { return {kStressPagesStrings, std::size(kStressPagesStrings)}; }

}  // namespace Lexipack

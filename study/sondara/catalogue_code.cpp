/*
 * Holds a fixed table of output quantities and answers three questions from it: the text of an id,
 * the list of outputs for a problem kind, and the entry behind a key. Everything rests on
 * arithmetic over ids: kind and key are turned into an id, CatalogueRowOf finds the row, and
 * CatalogueEntry turns the row into a StandardOutput, with CatalogueExpression spelling the value
 * as C++. StandardOutputs and StandardOutputOfKey must use the same id formula, so that a key
 * given out by the first leads back to the same row in the second. The table is constant, and no
 * state is kept between calls.
 */
#include "study/sondara/catalogue_code.h"

#include <array>
#include <charconv>

namespace sondara {

namespace {

// The kind decides how the value text is read (a constant's name or a dotted path) and which image
// number the entry gets. It has to agree with the id: offsets 0 to 49 in a block are integrals and
// 50 to 99 are locals, and the geometric rows from 1900 count as integrals. The keys are made from
// the id alone, so a row with the wrong kind would keep its "i" or "p" key but carry the other
// image and a wrongly spelled expression.
enum class CatalogueKind { kIntegral, kLocal };

// One entry as the catalogue gives it: an integral quantity by the name of
// its constant, a local value by its path from the field point.
struct CatalogueRow {
    // Must be unique, since a search stops at the first match and a second row with the same id
    // would never be found. It must also stay below 2000, where the ids of the expressions begin.
    int id;
    std::string_view name;
    CatalogueKind kind;
    // For an integral, the bare constant without its namespace; for a local value, a path whose
    // first part is an object and whose further parts are member names without parentheses. One
    // constant may serve many rows: cvKGrad_n_ds is the electrical charge at 105 and the heat flux
    // at 305.
    std::string_view value;
};

// The rows of kind t lie in the block from 100 x (t + 1), so kind 0 has 100 to 199 and kind 8 has
// 900 to 999. Gaps are normal and mean that the kind does not offer that place: 111 is absent, and
// the block of kind 4 starts its integrals at 518. The order of rows here does not affect the
// order of the lists, because StandardOutputs asks for ids one after another. An id fixes the key,
// so renumbering a row changes the key under which it is found. The string_view members point at
// string literals, which live as long as the program.
constexpr std::array kCatalogueRows{
    CatalogueRow{1900, "Contour length", CatalogueKind::kIntegral, "cvLength"},
    CatalogueRow{1901, "Surface area", CatalogueKind::kIntegral, "cvSurface"},
    CatalogueRow{1902, "Volume", CatalogueKind::kIntegral, "cvVolume"},
    CatalogueRow{1903, "Cross section area", CatalogueKind::kIntegral, "cvCrossSect"},
    CatalogueRow{100, "Average surface potential", CatalogueKind::kIntegral, "cvPotential_ds"},
    CatalogueRow{101, "Average volume potential", CatalogueKind::kIntegral, "cvPotential_dv"},
    CatalogueRow{102, "Potential difference", CatalogueKind::kIntegral, "cvGrad_t_dl"},
    CatalogueRow{103, "Surface integral of strength", CatalogueKind::kIntegral, "cvGrad_n_ds"},
    CatalogueRow{104, "Line integral of displacement", CatalogueKind::kIntegral, "cvKGrad_t_dl"},
    CatalogueRow{105, "Electrical charge", CatalogueKind::kIntegral, "cvKGrad_n_ds"},
    CatalogueRow{106, "Average volume strength", CatalogueKind::kIntegral, "cvGrad_dv"},
    CatalogueRow{107, "Mean square strength", CatalogueKind::kIntegral, "cvGrad2_dv"},
    CatalogueRow{108, "Average volume displacement", CatalogueKind::kIntegral, "cvKGrad_dv"},
    CatalogueRow{109, "Mean square displacement", CatalogueKind::kIntegral, "cvKGrad2_dv"},
    CatalogueRow{110, "Surface energy", CatalogueKind::kIntegral, "cvGradKGrad_n_ds"},
    CatalogueRow{112, "Stored energy", CatalogueKind::kIntegral, "cvElectrostaticEnergy"},
    CatalogueRow{115, "Mechanical force", CatalogueKind::kIntegral, "cvMaxwellForce"},
    CatalogueRow{116, "Mechanical torque", CatalogueKind::kIntegral, "cvMaxwellTorque"},
    CatalogueRow{150, "Voltage", CatalogueKind::kLocal, "LocalsES.U"},
    CatalogueRow{151, "Permittivity", CatalogueKind::kLocal, "LocalsES.Permittivity.Principal"},
    CatalogueRow{152, "Strength", CatalogueKind::kLocal, "LocalsES.E.R"},
    CatalogueRow{153, "Displacement", CatalogueKind::kLocal, "LocalsES.D.R"},
    CatalogueRow{154, "Energy density", CatalogueKind::kLocal, "LocalsES.Energy"},
    CatalogueRow{155, "Field gradient", CatalogueKind::kLocal, "LocalsES.GradE.Principal.R"},
    CatalogueRow{200, "Average surface potential", CatalogueKind::kIntegral, "cvPotential_ds"},
    CatalogueRow{201, "Average volume potential", CatalogueKind::kIntegral, "cvPotential_dv"},
    CatalogueRow{202, "Line integral of flux density", CatalogueKind::kIntegral, "cvGrad_t_dl"},
    CatalogueRow{203, "Magnetic flux", CatalogueKind::kIntegral, "cvGrad_n_ds"},
    CatalogueRow{204, "Magnetomotive force", CatalogueKind::kIntegral, "cvKGrad_t_dl"},
    CatalogueRow{205, "Surface integral of strength", CatalogueKind::kIntegral, "cvKGrad_n_ds"},
    CatalogueRow{206, "Average volume flux density", CatalogueKind::kIntegral, "cvGrad_dv"},
    CatalogueRow{207, "Mean square flux density", CatalogueKind::kIntegral, "cvGrad2_dv"},
    CatalogueRow{208, "Average volume strength", CatalogueKind::kIntegral, "cvKGrad_dv"},
    CatalogueRow{209, "Mean square strength", CatalogueKind::kIntegral, "cvKGrad2_dv"},
    CatalogueRow{210, "Surface energy", CatalogueKind::kIntegral, "cvGradKGrad_n_ds"},
    CatalogueRow{212, "Linearized field energy", CatalogueKind::kIntegral, "cvElectrostaticEnergy"},
    CatalogueRow{213, "Magnetic field energy", CatalogueKind::kIntegral, "cvMagneticEnergy"},
    CatalogueRow{214, "Magnetic field co-energy", CatalogueKind::kIntegral, "cvMagneticCoenergy"},
    CatalogueRow{215, "Mechanical force", CatalogueKind::kIntegral, "cvMaxwellForce"},
    CatalogueRow{216, "Mechanical torque", CatalogueKind::kIntegral, "cvMaxwellTorque"},
    CatalogueRow{217, "Flux linkage per one turn", CatalogueKind::kIntegral, "cvFluxLinkage"},
    CatalogueRow{250, "Potential", CatalogueKind::kLocal, "Locals.Potential"},
    CatalogueRow{251, "Permeability", CatalogueKind::kLocal, "Locals.K.Principal"},
    CatalogueRow{252, "Flux density", CatalogueKind::kLocal, "Locals.Grad.R"},
    CatalogueRow{253, "Strength", CatalogueKind::kLocal, "Locals.KGrad.R"},
    CatalogueRow{254, "Energy density", CatalogueKind::kLocal, "Locals.Energy"},
    CatalogueRow{300, "Average surface temperature", CatalogueKind::kIntegral, "cvPotential_ds"},
    CatalogueRow{301, "Average volume temperature", CatalogueKind::kIntegral, "cvPotential_dv"},
    CatalogueRow{302, "Temperature defference", CatalogueKind::kIntegral, "cvGrad_t_dl"},
    CatalogueRow{303, "Surface integral of grad(T)", CatalogueKind::kIntegral, "cvGrad_n_ds"},
    CatalogueRow{304, "Line integral of heat flux density", CatalogueKind::kIntegral,
                 "cvKGrad_t_dl"},
    CatalogueRow{305, "Heat flux", CatalogueKind::kIntegral, "cvKGrad_n_ds"},
    CatalogueRow{306, "Average volume temperature gradient", CatalogueKind::kIntegral, "cvGrad_dv"},
    CatalogueRow{307, "Mean square temperature gradient", CatalogueKind::kIntegral, "cvGrad2_dv"},
    CatalogueRow{308, "Average volume heat flux density", CatalogueKind::kIntegral, "cvKGrad_dv"},
    CatalogueRow{309, "Mean square heat flux density", CatalogueKind::kIntegral, "cvKGrad2_dv"},
    CatalogueRow{350, "Temperature", CatalogueKind::kLocal, "Locals.Potential"},
    CatalogueRow{351, "Conductivity", CatalogueKind::kLocal, "Locals.K.Principal"},
    CatalogueRow{352, "Temperature gradient", CatalogueKind::kLocal, "Locals.Grad.R"},
    CatalogueRow{353, "Heat flux", CatalogueKind::kLocal, "Locals.KGrad.R"},
    CatalogueRow{400, "Average surface temperature", CatalogueKind::kIntegral, "cvPotential_ds"},
    CatalogueRow{401, "Average volume temperature", CatalogueKind::kIntegral, "cvPotential_dv"},
    CatalogueRow{402, "Temperature difference", CatalogueKind::kIntegral, "cvGrad_t_dl"},
    CatalogueRow{403, "Surface integral of grad(T)", CatalogueKind::kIntegral, "cvGrad_n_ds"},
    CatalogueRow{404, "Line integral of heat flux density", CatalogueKind::kIntegral,
                 "cvKGrad_t_dl"},
    CatalogueRow{405, "Heat flux", CatalogueKind::kIntegral, "cvKGrad_n_ds"},
    CatalogueRow{406, "Average volume temperature gradient", CatalogueKind::kIntegral, "cvGrad_dv"},
    CatalogueRow{407, "Mean square temperature gradient", CatalogueKind::kIntegral, "cvGrad2_dv"},
    CatalogueRow{408, "Average volume heat flux density", CatalogueKind::kIntegral, "cvKGrad_dv"},
    CatalogueRow{409, "Mean square heat flux density", CatalogueKind::kIntegral, "cvKGrad2_dv"},
    CatalogueRow{450, "Temperature", CatalogueKind::kLocal, "Locals.Potential"},
    CatalogueRow{451, "Conductivity", CatalogueKind::kLocal, "Locals.K.Principal"},
    CatalogueRow{452, "Temperature gradient", CatalogueKind::kLocal, "Locals.Grad.R"},
    CatalogueRow{453, "Heat flux", CatalogueKind::kLocal, "Locals.KGrad.R"},
    CatalogueRow{518, "Force", CatalogueKind::kIntegral, "cvForce"},
    CatalogueRow{519, "Torque", CatalogueKind::kIntegral, "cvTorque"},
    CatalogueRow{520, "Lengthen", CatalogueKind::kIntegral, "cvlengthen"},
    CatalogueRow{550, "Displacement", CatalogueKind::kLocal, "LocalsSA.Displacement.R"},
    CatalogueRow{551, "Young modulus", CatalogueKind::kLocal, "LocalsSA.K.Principal"},
    CatalogueRow{562, "Tresca criteria", CatalogueKind::kLocal, "LocalsSA.StressTresca"},
    CatalogueRow{563, "Von Mises criteria", CatalogueKind::kLocal, "LocalsSA.StressVonMisas"},
    CatalogueRow{564, "Mohr criteria", CatalogueKind::kLocal, "LocalsSA.StressMohr"},
    CatalogueRow{565, "Prager criteria", CatalogueKind::kLocal, "LocalsSA.StressPrager"},
    CatalogueRow{566, "Hill index", CatalogueKind::kLocal, "LocalsSA.IndexHill"},
    CatalogueRow{567, "Temperature", CatalogueKind::kLocal, "LocalsSA.Temperature"},
    CatalogueRow{568, "Strain", CatalogueKind::kLocal, "LocalsSA.Strain.Principal.R"},
    CatalogueRow{569, "Stress", CatalogueKind::kLocal, "LocalsSA.Stress.Principal.R"},
    CatalogueRow{600, "Average surface potential", CatalogueKind::kIntegral, "cvPotential_ds"},
    CatalogueRow{601, "Average volume potential", CatalogueKind::kIntegral, "cvPotential_dv"},
    CatalogueRow{602, "Potential difference", CatalogueKind::kIntegral, "cvGrad_t_dl"},
    CatalogueRow{603, "Surface integral of strength", CatalogueKind::kIntegral, "cvGrad_n_ds"},
    CatalogueRow{604, "Line integral of current density", CatalogueKind::kIntegral, "cvKGrad_t_dl"},
    CatalogueRow{605, "Current through surface", CatalogueKind::kIntegral, "cvKGrad_n_ds"},
    CatalogueRow{606, "Average volume strength", CatalogueKind::kIntegral, "cvGrad_dv"},
    CatalogueRow{607, "Mean square strength", CatalogueKind::kIntegral, "cvGrad2_dv"},
    CatalogueRow{608, "Average volume current density", CatalogueKind::kIntegral, "cvKGrad_dv"},
    CatalogueRow{609, "Mean square current density", CatalogueKind::kIntegral, "cvKGrad2_dv"},
    CatalogueRow{610, "Surface Joule heat", CatalogueKind::kIntegral, "cvGradKGrad_n_ds"},
    CatalogueRow{611, "Joule heat in a volume", CatalogueKind::kIntegral, "cvGradKGrad_dv"},
    CatalogueRow{650, "Potential", CatalogueKind::kLocal, "Locals.Potential"},
    CatalogueRow{651, "Resistivity", CatalogueKind::kLocal, "Locals.K.Principal"},
    CatalogueRow{652, "Strength", CatalogueKind::kLocal, "Locals.Grad.R"},
    CatalogueRow{653, "Current density", CatalogueKind::kLocal, "Locals.KGrad.R"},
    CatalogueRow{654, "Joule heat density", CatalogueKind::kLocal, "Locals.Energy"},
    CatalogueRow{700, "Average surface potential", CatalogueKind::kIntegral, "cvPotential_ds"},
    CatalogueRow{701, "Average volume potential", CatalogueKind::kIntegral, "cvPotential_dv"},
    CatalogueRow{702, "Line integral of flux density", CatalogueKind::kIntegral, "cvGrad_t_dl"},
    CatalogueRow{703, "Magnetic flux", CatalogueKind::kIntegral, "cvGrad_n_ds"},
    CatalogueRow{704, "Magnetomotive force", CatalogueKind::kIntegral, "cvKGrad_t_dl"},
    CatalogueRow{705, "Surface integral of strength", CatalogueKind::kIntegral, "cvKGrad_n_ds"},
    CatalogueRow{706, "Average volume flux density", CatalogueKind::kIntegral, "cvGrad_dv"},
    CatalogueRow{707, "Mean square flux density", CatalogueKind::kIntegral, "cvGrad2_dv"},
    CatalogueRow{708, "Average volume strength", CatalogueKind::kIntegral, "cvKGrad_dv"},
    CatalogueRow{709, "Mean square strength", CatalogueKind::kIntegral, "cvKGrad2_dv"},
    CatalogueRow{710, "Surface energy", CatalogueKind::kIntegral, "cvGradKGrad_n_ds"},
    CatalogueRow{713, "Magnetic field energy", CatalogueKind::kIntegral, "cvMagneticEnergy"},
    CatalogueRow{715, "Maxwell force", CatalogueKind::kIntegral, "cvMaxwellForce"},
    CatalogueRow{716, "Maxwell torque", CatalogueKind::kIntegral, "cvMaxwellTorque"},
    CatalogueRow{717, "Flux linkage per one turn", CatalogueKind::kIntegral, "cvFluxLinkage"},
    CatalogueRow{723, "Total current", CatalogueKind::kIntegral, "cvCurrentTotal"},
    CatalogueRow{724, "External current", CatalogueKind::kIntegral, "cvCurrentExtern"},
    CatalogueRow{725, "Eddy current", CatalogueKind::kIntegral, "cvCurrentEddies"},
    CatalogueRow{726, "Joule heat", CatalogueKind::kIntegral, "cvPower"},
    CatalogueRow{727, "Power flow", CatalogueKind::kIntegral, "cvEnergyFlow"},
    CatalogueRow{728, "Lorentz force", CatalogueKind::kIntegral, "cvLorentzForceIntegral"},
    CatalogueRow{729, "Lorentz torque", CatalogueKind::kIntegral, "cvLorentzTorque"},
    CatalogueRow{750, "Potential", CatalogueKind::kLocal, "LocalsHE.MagnPotential.RMS"},
    CatalogueRow{751, "Permeability", CatalogueKind::kLocal, "LocalsHE.K.Principal"},
    CatalogueRow{752, "Flux density", CatalogueKind::kLocal, "LocalsHE.FluxDensity.RMS"},
    CatalogueRow{753, "Strength", CatalogueKind::kLocal, "LocalsHE.FieldIntensity.RMS"},
    CatalogueRow{754, "Energy density", CatalogueKind::kLocal, "LocalsHE.Energy"},
    CatalogueRow{757, "Joule heat", CatalogueKind::kLocal, "LocalsHE.Losses"},
    CatalogueRow{758, "Conductivity", CatalogueKind::kLocal, "LocalsHE.Coductivity"},
    CatalogueRow{760, "Voltage", CatalogueKind::kLocal, "LocalsHE.ElectroPotential.RMS"},
    CatalogueRow{770, "Total current density", CatalogueKind::kLocal, "LocalsHE.Jtotal.RMS"},
    CatalogueRow{771, "Eddy current density", CatalogueKind::kLocal, "LocalsHE.Jeddies.RMS"},
    CatalogueRow{772, "Source current density", CatalogueKind::kLocal, "LocalsHE.Jsource.RMS"},
    CatalogueRow{800, "Average surface potential", CatalogueKind::kIntegral, "cvPotential_ds"},
    CatalogueRow{801, "Average volume potential", CatalogueKind::kIntegral, "cvPotential_dv"},
    CatalogueRow{802, "Line integral of flux density", CatalogueKind::kIntegral, "cvGrad_t_dl"},
    CatalogueRow{803, "Magnetic flux", CatalogueKind::kIntegral, "cvGrad_n_ds"},
    CatalogueRow{804, "Magnetomotive force", CatalogueKind::kIntegral, "cvKGrad_t_dl"},
    CatalogueRow{805, "Surface integral of strength", CatalogueKind::kIntegral, "cvKGrad_n_ds"},
    CatalogueRow{806, "Average volume flux density", CatalogueKind::kIntegral, "cvGrad_dv"},
    CatalogueRow{807, "Mean square flux density", CatalogueKind::kIntegral, "cvGrad2_dv"},
    CatalogueRow{808, "Average volume strength", CatalogueKind::kIntegral, "cvKGrad_dv"},
    CatalogueRow{809, "Mean square strength", CatalogueKind::kIntegral, "cvKGrad2_dv"},
    CatalogueRow{810, "Surface energy", CatalogueKind::kIntegral, "cvGradKGrad_n_ds"},
    CatalogueRow{812, "Linearised field energy", CatalogueKind::kIntegral, "cvElectrostaticEnergy"},
    CatalogueRow{813, "Magnetic field energy", CatalogueKind::kIntegral, "cvMagneticEnergy"},
    CatalogueRow{814, "Magnetic field co-energy", CatalogueKind::kIntegral, "cvMagneticCoenergy"},
    CatalogueRow{815, "Mechanical force", CatalogueKind::kIntegral, "cvMaxwellForce"},
    CatalogueRow{816, "Mechanical torque", CatalogueKind::kIntegral, "cvMaxwellTorque"},
    CatalogueRow{817, "Flux linkage per one turn", CatalogueKind::kIntegral, "cvFluxLinkage"},
    CatalogueRow{823, "Total current", CatalogueKind::kIntegral, "cvCurrentTotal"},
    CatalogueRow{824, "External current", CatalogueKind::kIntegral, "cvCurrentExtern"},
    CatalogueRow{825, "Eddy current", CatalogueKind::kIntegral, "cvCurrentEddies"},
    CatalogueRow{826, "Joule heat", CatalogueKind::kIntegral, "cvPower"},
    CatalogueRow{850, "Potential", CatalogueKind::kLocal, "LocalsTE.Potential"},
    CatalogueRow{851, "Permeability", CatalogueKind::kLocal, "LocalsTE.K.Principal"},
    CatalogueRow{852, "Flux density", CatalogueKind::kLocal, "LocalsTE.Grad.R"},
    CatalogueRow{853, "Strength", CatalogueKind::kLocal, "LocalsTE.KGrad.R"},
    CatalogueRow{854, "Energy density", CatalogueKind::kLocal, "LocalsTE.Energy"},
    CatalogueRow{857, "Joule heat", CatalogueKind::kLocal, "LocalsTE.Losses"},
    CatalogueRow{858, "Conductivity", CatalogueKind::kLocal, "LocalsTE.Conductivity"},
    CatalogueRow{870, "Total current density", CatalogueKind::kLocal, "LocalsTE.Jtotal"},
    CatalogueRow{871, "Eddy current density", CatalogueKind::kLocal, "LocalsTE.Jeddies"},
    CatalogueRow{872, "Source current density", CatalogueKind::kLocal, "LocalsTE.Jsource"},
    CatalogueRow{900, "Average surface potential", CatalogueKind::kIntegral, "cvPotential_ds"},
    CatalogueRow{901, "Average volume potential", CatalogueKind::kIntegral, "cvPotential_dv"},
    CatalogueRow{902, "Potential difference", CatalogueKind::kIntegral, "cvGrad_t_dl"},
    CatalogueRow{903, "Surface integral of strength", CatalogueKind::kIntegral, "cvGrad_n_ds"},
    CatalogueRow{904, "Line integral of displacement", CatalogueKind::kIntegral, "cvKGrad_t_dl"},
    CatalogueRow{905, "Electrical charge", CatalogueKind::kIntegral, "cvKGrad_n_ds"},
    CatalogueRow{906, "Average volume strength", CatalogueKind::kIntegral, "cvGrad_dv"},
    CatalogueRow{907, "Mean square strength", CatalogueKind::kIntegral, "cvGrad2_dv"},
    CatalogueRow{908, "Average volume displacement", CatalogueKind::kIntegral, "cvKGrad_dv"},
    CatalogueRow{909, "Mean square displacement", CatalogueKind::kIntegral, "cvKGrad2_dv"},
    CatalogueRow{910, "Surface energy", CatalogueKind::kIntegral, "cvGradKGrad_n_ds"},
    CatalogueRow{912, "Electric field energy", CatalogueKind::kIntegral, "cvElectrostaticEnergy"},
    CatalogueRow{915, "Mechanical force", CatalogueKind::kIntegral, "cvMaxwellForce"},
    CatalogueRow{916, "Mechanical torque", CatalogueKind::kIntegral, "cvMaxwellTorque"},
    CatalogueRow{930, "Active current through a given surface", CatalogueKind::kIntegral,
                 "cvCurrentActive"},
    CatalogueRow{931, "Reactive current through a given surface", CatalogueKind::kIntegral,
                 "cvCurrentReactive"},
    CatalogueRow{932, "Apparent current through a given surface", CatalogueKind::kIntegral,
                 "cvCurrentApparent"},
    CatalogueRow{933, "Active power produced in a volume", CatalogueKind::kIntegral,
                 "cvPowerActive"},
    CatalogueRow{934, "Reactive power produced in a volume", CatalogueKind::kIntegral,
                 "cvPowerReactive"},
    CatalogueRow{935, "Apparent power produced in a volume", CatalogueKind::kIntegral,
                 "cvPowerApparent"},
    CatalogueRow{950, "Potential", CatalogueKind::kLocal, "LocalsEC.U.RMS"},
    CatalogueRow{951, "Permittivity", CatalogueKind::kLocal, "LocalsEC.K.Principal"},
    CatalogueRow{952, "Strength", CatalogueKind::kLocal, "LocalsEC.E.RMS"},
    CatalogueRow{953, "Displacement", CatalogueKind::kLocal, "LocalsEC.D.RMS"},
    CatalogueRow{958, "Conductivity", CatalogueKind::kLocal, "LocalsEC.Conductivity.Principal"},
    CatalogueRow{975, "Active current density", CatalogueKind::kLocal, "LocalsEC.Jactive.RMS"},
    CatalogueRow{976, "Reactive current density", CatalogueKind::kLocal, "LocalsEC.Jreactive.RMS"},
    CatalogueRow{977, "Apparent current density", CatalogueKind::kLocal, "LocalsEC.Japparent.RMS"},
    CatalogueRow{978, "Active power", CatalogueKind::kLocal, "LocalsEC.LossesActive"},
    CatalogueRow{979, "Reactive power", CatalogueKind::kLocal, "LocalsEC.LossesReactive"},
    CatalogueRow{980, "Apparent power", CatalogueKind::kLocal, "LocalsEC.LossesApparent"},
};

// The expression of a row, written as the generated code calls the proxies:
// every member a call, every constant qualified.
std::string CatalogueExpression(const CatalogueRow& row) {
    // Row 1900 gives "Res.GetIntegral(Calvora::cvLength, Cnt).Abs()". The text compiles only where
    // the generated code has Res and Cnt in scope.
    if (row.kind == CatalogueKind::kIntegral)
        return "Res.GetIntegral(Calvora::" + std::string(row.value) + ", Cnt).Abs()";
    std::string out;
    std::string_view rest = row.value;
    // The part before the first dot is an object, not a member, so it is copied without
    // parentheses. If there is no dot, substr(0, npos) takes the whole text and the loop below has
    // nothing to do.
    const std::size_t dot = rest.find('.');
    out += rest.substr(0, dot);
    // The npos test is needed because npos + 1 wraps round to 0: substr(0) would give the whole
    // text back as the rest, and the object's name would be added a second time as a member call.
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    // Each turn moves one path part to the output as a call. "LocalsES.E.R" starts as "LocalsES",
    // then grows to "LocalsES.E()" and ends as "LocalsES.E().R()".
    while (!rest.empty()) {
        const std::size_t next = rest.find('.');
        out += ".";
        out += rest.substr(0, next);
        out += "()";
        // The last part has no dot after it, so the rest becomes empty and the loop ends. Without
        // the test the same part would be taken again and again without end, for the same wrap to
        // 0 as above.
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    return out;
}

// Searches the table from its start, so rows need no sorting. A null result is an ordinary answer,
// meaning a gap in the numbering, and the callers rely on it to skip places or refuse keys. The
// pointer leads into the constant table, so it stays valid and must not be freed.
const CatalogueRow* CatalogueRowOf(int id) {
    for (const CatalogueRow& row : kCatalogueRows)
        if (row.id == id) return &row;
    return nullptr;
}

// Joins what the row holds with a key that only the caller knows, since the row itself has no key.
// The name and expression are copied into owned strings, so the result does not depend on the
// table.
StandardOutput CatalogueEntry(const CatalogueRow& row, std::string key) {
    StandardOutput out;
    out.id = row.id;
    // The key was taken by value, so moving it here saves a second copy; it must not be read
    // afterwards.
    out.key = std::move(key);
    // Names are not unique within a kind: rows 726 and 757 are both "Joule heat", one an integral
    // and one a local value. The key tells such entries apart.
    out.name = std::string(row.name);
    // Geometric rows are stored as integrals, so they get 2 as well.
    out.image = row.kind == CatalogueKind::kLocal ? 1 : 2;
    out.expression = CatalogueExpression(row);
    return out;
}

}  // namespace

// The row's name is tried first and the expression second. The two ranges cannot meet while row
// ids stay below 2000 and begin at 100, because expressions then start at 2100.
std::string CatalogueText(int id) {
    if (const CatalogueRow* row = CatalogueRowOf(id)) return std::string(row->name);
    // Expressions are not stored under ids of their own but made from the row 2000 lower. Id 2105
    // finds no row itself, then row 105, and returns "Res.GetIntegral(Calvora::cvKGrad_n_ds,
    // Cnt).Abs()"; id 3900 leads to row 1900 in the same way.
    if (const CatalogueRow* row = CatalogueRowOf(id - 2000)) return CatalogueExpression(*row);
    // Reached for a gap such as 1904, whose row is absent both directly and 2000 lower.
    return {};
}

// Walks the id ranges in list order and keeps the ids that have a row. For kind 4 this gives 17
// entries: four geometric ones, then i18 to i20, then p0, p1 and p12 to p19.
std::vector<StandardOutput> StandardOutputs(int problemType) {
    std::vector<StandardOutput> out;
    // Ten places are probed though the table fills only 1900 to 1903; the others are skipped. The
    // bound matches the range 1900 to 1909 that StandardOutputOfKey accepts, so a row added in
    // this range works in both. The key holds the full id, which keeps it apart from the integral
    // keys i0 to i49.
    for (int j = 0; j < 10; ++j)
        if (const CatalogueRow* row = CatalogueRowOf(1900 + j))
            out.push_back(CatalogueEntry(*row, "i" + std::to_string(1900 + j)));
    // The geometric entries are already in the list at this point, so a kind outside 0 to 8
    // returns just those. Past this test the block arithmetic stays within 100 to 999.
    if (problemType < 0 || problemType > 8) return out;
    // Kind 0 starts at 100 and not at 0, hence the + 1; kind 2 gives 300.
    const int base = 100 * (problemType + 1);
    // The key takes the offset in the block and not the id, so switching the kind keeps the place:
    // i5 is row 105 under kind 0 and row 305 under kind 2.
    for (int k = 0; k < 50; ++k)
        if (const CatalogueRow* row = CatalogueRowOf(base + k))
            out.push_back(CatalogueEntry(*row, "i" + std::to_string(k)));
    // Local values sit in the upper half of the block, but their keys count from 0 again: row 253
    // of kind 1 becomes p3, not p53.
    for (int j = 0; j < 50; ++j)
        if (const CatalogueRow* row = CatalogueRowOf(base + 50 + j))
            out.push_back(CatalogueEntry(*row, "p" + std::to_string(j)));
    return out;
}

// Does the reverse of StandardOutputs: it splits the key into a letter and a number, works out the
// id and looks for the row. An empty result covers a malformed key, a number out of range, a kind
// that is not known, and a place that this kind leaves empty.
std::optional<StandardOutput> StandardOutputOfKey(int problemType, std::string_view key) {
    // A key needs its letter and at least one digit. The test also makes key[0] and *first below
    // valid to read, even for an empty key.
    if (key.size() < 2) return std::nullopt;
    int n = 0;
    // The number is parsed straight from the view's memory between two pointers, since a
    // string_view need not end in a zero character.
    const char* first = key.data() + 1;
    const char* last = key.data() + key.size();
    // from_chars skips no blanks and ignores the locale, and it reports a number too large for int
    // as an error instead of wrapping.
    const auto [end, ec] = std::from_chars(first, last, n);
    // The end test demands that the digits fill the whole key: "i12x" stops before the x and is
    // refused. A minus sign is accepted by from_chars, so "i-3" parses and is turned away by the
    // test on n.
    if (ec != std::errc() || end != last || n < 0 || *first == '+') return std::nullopt;
    // Kept in a flag instead of returning at once, because a geometric key is valid under any
    // kind, also under -1 when none is chosen yet.
    const bool kind = problemType >= 0 && problemType <= 8;
    int id = 0;
    // The geometric range is tested before the kind for that reason. The bounds of 50 keep a
    // number inside its half of the block: under kind 0, i50 would otherwise reach the local row
    // 150, and p50 would reach row 200, which belongs to kind 1. As an example, p3 under kind 1
    // becomes 100 x 2 + 50 + 3 = 253, the strength.
    if (key[0] == 'i' && n >= 1900 && n < 1910)
        id = n;
    else if (!kind)
        return std::nullopt;
    else if (key[0] == 'p' && n < 50)
        id = 100 * (problemType + 1) + 50 + n;
    else if (key[0] == 'i' && n < 50)
        id = 100 * (problemType + 1) + n;
    else
        return std::nullopt;
    // A number in range can still name a gap. i11 under kind 0 gives 111, and i1904 gives 1904;
    // neither has a row, so both return nothing.
    const CatalogueRow* row = CatalogueRowOf(id);
    if (row == nullptr) return std::nullopt;
    // The entry carries the key as the caller wrote it, not one rebuilt from the id.
    return CatalogueEntry(*row, std::string(key));
}

}  // namespace sondara

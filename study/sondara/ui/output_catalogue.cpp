#include "study/sondara/ui/output_catalogue.h"

#include <array>
#include <charconv>
#include <string_view>

namespace sondara {

namespace {

// One catalogue string: the name id (100 x (kind + 1) + k, or 1900 + j) with
// its name, and the expression kept 2000 ids above it in its dotted form
// (members and constants by name), turned into C++ by OutputCatalogueCpp.
struct OutputCatalogueRow {
    int id;
    std::string_view name;
    std::string_view code;
};

constexpr OutputCatalogueRow kOutputCatalogueRows[] = {
    OutputCatalogueRow{1900, "Contour length", "Res.GetIntegral(cvLength, Cnt).Abs"},
    OutputCatalogueRow{1901, "Surface area", "Res.GetIntegral(cvSurface, Cnt).Abs"},
    OutputCatalogueRow{1902, "Volume", "Res.GetIntegral(cvVolume, Cnt).Abs"},
    OutputCatalogueRow{1903, "Cross section area", "Res.GetIntegral(cvCrossSect, Cnt).Abs"},
    OutputCatalogueRow{100, "Average surface potential",
                       "Res.GetIntegral(cvPotential_ds, Cnt).Abs"},
    OutputCatalogueRow{101, "Average volume potential", "Res.GetIntegral(cvPotential_dv, Cnt).Abs"},
    OutputCatalogueRow{102, "Potential difference", "Res.GetIntegral(cvGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{103, "Surface integral of strength",
                       "Res.GetIntegral(cvGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{104, "Line integral of displacement",
                       "Res.GetIntegral(cvKGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{105, "Electrical charge", "Res.GetIntegral(cvKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{106, "Average volume strength", "Res.GetIntegral(cvGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{107, "Mean square strength", "Res.GetIntegral(cvGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{108, "Average volume displacement", "Res.GetIntegral(cvKGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{109, "Mean square displacement", "Res.GetIntegral(cvKGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{110, "Surface energy", "Res.GetIntegral(cvGradKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{112, "Stored energy", "Res.GetIntegral(cvElectrostaticEnergy, Cnt).Abs"},
    OutputCatalogueRow{115, "Mechanical force", "Res.GetIntegral(cvMaxwellForce, Cnt).Abs"},
    OutputCatalogueRow{116, "Mechanical torque", "Res.GetIntegral(cvMaxwellTorque, Cnt).Abs"},
    OutputCatalogueRow{150, "Voltage", "LocalsES.U"},
    OutputCatalogueRow{151, "Permittivity", "LocalsES.Permittivity.Principal"},
    OutputCatalogueRow{152, "Strength", "LocalsES.E.R"},
    OutputCatalogueRow{153, "Displacement", "LocalsES.D.R"},
    OutputCatalogueRow{154, "Energy density", "LocalsES.Energy"},
    OutputCatalogueRow{155, "Field gradient", "LocalsES.GradE.Principal.R"},
    OutputCatalogueRow{200, "Average surface potential",
                       "Res.GetIntegral(cvPotential_ds, Cnt).Abs"},
    OutputCatalogueRow{201, "Average volume potential", "Res.GetIntegral(cvPotential_dv, Cnt).Abs"},
    OutputCatalogueRow{202, "Line integral of flux density",
                       "Res.GetIntegral(cvGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{203, "Magnetic flux", "Res.GetIntegral(cvGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{204, "Magnetomotive force", "Res.GetIntegral(cvKGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{205, "Surface integral of strength",
                       "Res.GetIntegral(cvKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{206, "Average volume flux density", "Res.GetIntegral(cvGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{207, "Mean square flux density", "Res.GetIntegral(cvGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{208, "Average volume strength", "Res.GetIntegral(cvKGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{209, "Mean square strength", "Res.GetIntegral(cvKGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{210, "Surface energy", "Res.GetIntegral(cvGradKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{212, "Linearized field energy",
                       "Res.GetIntegral(cvElectrostaticEnergy, Cnt).Abs"},
    OutputCatalogueRow{213, "Magnetic field energy", "Res.GetIntegral(cvMagneticEnergy, Cnt).Abs"},
    OutputCatalogueRow{214, "Magnetic field co-energy",
                       "Res.GetIntegral(cvMagneticCoenergy, Cnt).Abs"},
    OutputCatalogueRow{215, "Mechanical force", "Res.GetIntegral(cvMaxwellForce, Cnt).Abs"},
    OutputCatalogueRow{216, "Mechanical torque", "Res.GetIntegral(cvMaxwellTorque, Cnt).Abs"},
    OutputCatalogueRow{217, "Flux linkage per one turn", "Res.GetIntegral(cvFluxLinkage, Cnt).Abs"},
    OutputCatalogueRow{250, "Potential", "Locals.Potential"},
    OutputCatalogueRow{251, "Permeability", "Locals.K.Principal"},
    OutputCatalogueRow{252, "Flux density", "Locals.Grad.R"},
    OutputCatalogueRow{253, "Strength", "Locals.KGrad.R"},
    OutputCatalogueRow{254, "Energy density", "Locals.Energy"},
    OutputCatalogueRow{300, "Average surface temperature",
                       "Res.GetIntegral(cvPotential_ds, Cnt).Abs"},
    OutputCatalogueRow{301, "Average volume temperature",
                       "Res.GetIntegral(cvPotential_dv, Cnt).Abs"},
    OutputCatalogueRow{302, "Temperature defference", "Res.GetIntegral(cvGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{303, "Surface integral of grad(T)", "Res.GetIntegral(cvGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{304, "Line integral of heat flux density",
                       "Res.GetIntegral(cvKGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{305, "Heat flux", "Res.GetIntegral(cvKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{306, "Average volume temperature gradient",
                       "Res.GetIntegral(cvGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{307, "Mean square temperature gradient",
                       "Res.GetIntegral(cvGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{308, "Average volume heat flux density",
                       "Res.GetIntegral(cvKGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{309, "Mean square heat flux density",
                       "Res.GetIntegral(cvKGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{350, "Temperature", "Locals.Potential"},
    OutputCatalogueRow{351, "Conductivity", "Locals.K.Principal"},
    OutputCatalogueRow{352, "Temperature gradient", "Locals.Grad.R"},
    OutputCatalogueRow{353, "Heat flux", "Locals.KGrad.R"},
    OutputCatalogueRow{400, "Average surface temperature",
                       "Res.GetIntegral(cvPotential_ds, Cnt).Abs"},
    OutputCatalogueRow{401, "Average volume temperature",
                       "Res.GetIntegral(cvPotential_dv, Cnt).Abs"},
    OutputCatalogueRow{402, "Temperature difference", "Res.GetIntegral(cvGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{403, "Surface integral of grad(T)", "Res.GetIntegral(cvGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{404, "Line integral of heat flux density",
                       "Res.GetIntegral(cvKGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{405, "Heat flux", "Res.GetIntegral(cvKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{406, "Average volume temperature gradient",
                       "Res.GetIntegral(cvGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{407, "Mean square temperature gradient",
                       "Res.GetIntegral(cvGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{408, "Average volume heat flux density",
                       "Res.GetIntegral(cvKGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{409, "Mean square heat flux density",
                       "Res.GetIntegral(cvKGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{450, "Temperature", "Locals.Potential"},
    OutputCatalogueRow{451, "Conductivity", "Locals.K.Principal"},
    OutputCatalogueRow{452, "Temperature gradient", "Locals.Grad.R"},
    OutputCatalogueRow{453, "Heat flux", "Locals.KGrad.R"},
    OutputCatalogueRow{518, "Force", "Res.GetIntegral(cvForce, Cnt).Abs"},
    OutputCatalogueRow{519, "Torque", "Res.GetIntegral(cvTorque, Cnt).Abs"},
    OutputCatalogueRow{520, "Lengthen", "Res.GetIntegral(cvlengthen, Cnt).Abs"},
    OutputCatalogueRow{550, "Displacement", "LocalsSA.Displacement.R"},
    OutputCatalogueRow{551, "Young modulus", "LocalsSA.K.Principal"},
    OutputCatalogueRow{562, "Tresca criteria", "LocalsSA.StressTresca"},
    OutputCatalogueRow{563, "Von Mises criteria", "LocalsSA.StressVonMisas"},
    OutputCatalogueRow{564, "Mohr criteria", "LocalsSA.StressMohr"},
    OutputCatalogueRow{565, "Prager criteria", "LocalsSA.StressPrager"},
    OutputCatalogueRow{566, "Hill index", "LocalsSA.IndexHill"},
    OutputCatalogueRow{567, "Temperature", "LocalsSA.Temperature"},
    OutputCatalogueRow{568, "Strain", "LocalsSA.Strain.Principal.R"},
    OutputCatalogueRow{569, "Stress", "LocalsSA.Stress.Principal.R"},
    OutputCatalogueRow{600, "Average surface potential",
                       "Res.GetIntegral(cvPotential_ds, Cnt).Abs"},
    OutputCatalogueRow{601, "Average volume potential", "Res.GetIntegral(cvPotential_dv, Cnt).Abs"},
    OutputCatalogueRow{602, "Potential difference", "Res.GetIntegral(cvGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{603, "Surface integral of strength",
                       "Res.GetIntegral(cvGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{604, "Line integral of current density",
                       "Res.GetIntegral(cvKGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{605, "Current through surface", "Res.GetIntegral(cvKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{606, "Average volume strength", "Res.GetIntegral(cvGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{607, "Mean square strength", "Res.GetIntegral(cvGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{608, "Average volume current density",
                       "Res.GetIntegral(cvKGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{609, "Mean square current density", "Res.GetIntegral(cvKGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{610, "Surface Joule heat", "Res.GetIntegral(cvGradKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{611, "Joule heat in a volume", "Res.GetIntegral(cvGradKGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{650, "Potential", "Locals.Potential"},
    OutputCatalogueRow{651, "Resistivity", "Locals.K.Principal"},
    OutputCatalogueRow{652, "Strength", "Locals.Grad.R"},
    OutputCatalogueRow{653, "Current density", "Locals.KGrad.R"},
    OutputCatalogueRow{654, "Joule heat density", "Locals.Energy"},
    OutputCatalogueRow{700, "Average surface potential",
                       "Res.GetIntegral(cvPotential_ds, Cnt).Abs"},
    OutputCatalogueRow{701, "Average volume potential", "Res.GetIntegral(cvPotential_dv, Cnt).Abs"},
    OutputCatalogueRow{702, "Line integral of flux density",
                       "Res.GetIntegral(cvGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{703, "Magnetic flux", "Res.GetIntegral(cvGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{704, "Magnetomotive force", "Res.GetIntegral(cvKGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{705, "Surface integral of strength",
                       "Res.GetIntegral(cvKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{706, "Average volume flux density", "Res.GetIntegral(cvGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{707, "Mean square flux density", "Res.GetIntegral(cvGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{708, "Average volume strength", "Res.GetIntegral(cvKGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{709, "Mean square strength", "Res.GetIntegral(cvKGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{710, "Surface energy", "Res.GetIntegral(cvGradKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{713, "Magnetic field energy", "Res.GetIntegral(cvMagneticEnergy, Cnt).Abs"},
    OutputCatalogueRow{715, "Maxwell force", "Res.GetIntegral(cvMaxwellForce, Cnt).Abs"},
    OutputCatalogueRow{716, "Maxwell torque", "Res.GetIntegral(cvMaxwellTorque, Cnt).Abs"},
    OutputCatalogueRow{717, "Flux linkage per one turn", "Res.GetIntegral(cvFluxLinkage, Cnt).Abs"},
    OutputCatalogueRow{723, "Total current", "Res.GetIntegral(cvCurrentTotal, Cnt).Abs"},
    OutputCatalogueRow{724, "External current", "Res.GetIntegral(cvCurrentExtern, Cnt).Abs"},
    OutputCatalogueRow{725, "Eddy current", "Res.GetIntegral(cvCurrentEddies, Cnt).Abs"},
    OutputCatalogueRow{726, "Joule heat", "Res.GetIntegral(cvPower, Cnt).Abs"},
    OutputCatalogueRow{727, "Power flow", "Res.GetIntegral(cvEnergyFlow, Cnt).Abs"},
    OutputCatalogueRow{728, "Lorentz force", "Res.GetIntegral(cvLorentzForceIntegral, Cnt).Abs"},
    OutputCatalogueRow{729, "Lorentz torque", "Res.GetIntegral(cvLorentzTorque, Cnt).Abs"},
    OutputCatalogueRow{750, "Potential", "LocalsHE.MagnPotential.RMS"},
    OutputCatalogueRow{751, "Permeability", "LocalsHE.K.Principal"},
    OutputCatalogueRow{752, "Flux density", "LocalsHE.FluxDensity.RMS"},
    OutputCatalogueRow{753, "Strength", "LocalsHE.FieldIntensity.RMS"},
    OutputCatalogueRow{754, "Energy density", "LocalsHE.Energy"},
    OutputCatalogueRow{757, "Joule heat", "LocalsHE.Losses"},
    OutputCatalogueRow{758, "Conductivity", "LocalsHE.Coductivity"},
    OutputCatalogueRow{760, "Voltage", "LocalsHE.ElectroPotential.RMS"},
    OutputCatalogueRow{770, "Total current density", "LocalsHE.Jtotal.RMS"},
    OutputCatalogueRow{771, "Eddy current density", "LocalsHE.Jeddies.RMS"},
    OutputCatalogueRow{772, "Source current density", "LocalsHE.Jsource.RMS"},
    OutputCatalogueRow{800, "Average surface potential",
                       "Res.GetIntegral(cvPotential_ds, Cnt).Abs"},
    OutputCatalogueRow{801, "Average volume potential", "Res.GetIntegral(cvPotential_dv, Cnt).Abs"},
    OutputCatalogueRow{802, "Line integral of flux density",
                       "Res.GetIntegral(cvGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{803, "Magnetic flux", "Res.GetIntegral(cvGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{804, "Magnetomotive force", "Res.GetIntegral(cvKGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{805, "Surface integral of strength",
                       "Res.GetIntegral(cvKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{806, "Average volume flux density", "Res.GetIntegral(cvGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{807, "Mean square flux density", "Res.GetIntegral(cvGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{808, "Average volume strength", "Res.GetIntegral(cvKGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{809, "Mean square strength", "Res.GetIntegral(cvKGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{810, "Surface energy", "Res.GetIntegral(cvGradKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{812, "Linearised field energy",
                       "Res.GetIntegral(cvElectrostaticEnergy, Cnt).Abs"},
    OutputCatalogueRow{813, "Magnetic field energy", "Res.GetIntegral(cvMagneticEnergy, Cnt).Abs"},
    OutputCatalogueRow{814, "Magnetic field co-energy",
                       "Res.GetIntegral(cvMagneticCoenergy, Cnt).Abs"},
    OutputCatalogueRow{815, "Mechanical force", "Res.GetIntegral(cvMaxwellForce, Cnt).Abs"},
    OutputCatalogueRow{816, "Mechanical torque", "Res.GetIntegral(cvMaxwellTorque, Cnt).Abs"},
    OutputCatalogueRow{817, "Flux linkage per one turn", "Res.GetIntegral(cvFluxLinkage, Cnt).Abs"},
    OutputCatalogueRow{823, "Total current", "Res.GetIntegral(cvCurrentTotal, Cnt).Abs"},
    OutputCatalogueRow{824, "External current", "Res.GetIntegral(cvCurrentExtern, Cnt).Abs"},
    OutputCatalogueRow{825, "Eddy current", "Res.GetIntegral(cvCurrentEddies, Cnt).Abs"},
    OutputCatalogueRow{826, "Joule heat", "Res.GetIntegral(cvPower, Cnt).Abs"},
    OutputCatalogueRow{850, "Potential", "LocalsTE.Potential"},
    OutputCatalogueRow{851, "Permeability", "LocalsTE.K.Principal"},
    OutputCatalogueRow{852, "Flux density", "LocalsTE.Grad.R"},
    OutputCatalogueRow{853, "Strength", "LocalsTE.KGrad.R"},
    OutputCatalogueRow{854, "Energy density", "LocalsTE.Energy"},
    OutputCatalogueRow{857, "Joule heat", "LocalsTE.Losses"},
    OutputCatalogueRow{858, "Conductivity", "LocalsTE.Conductivity"},
    OutputCatalogueRow{870, "Total current density", "LocalsTE.Jtotal"},
    OutputCatalogueRow{871, "Eddy current density", "LocalsTE.Jeddies"},
    OutputCatalogueRow{872, "Source current density", "LocalsTE.Jsource"},
    OutputCatalogueRow{900, "Average surface potential",
                       "Res.GetIntegral(cvPotential_ds, Cnt).Abs"},
    OutputCatalogueRow{901, "Average volume potential", "Res.GetIntegral(cvPotential_dv, Cnt).Abs"},
    OutputCatalogueRow{902, "Potential difference", "Res.GetIntegral(cvGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{903, "Surface integral of strength",
                       "Res.GetIntegral(cvGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{904, "Line integral of displacement",
                       "Res.GetIntegral(cvKGrad_t_dl, Cnt).Abs"},
    OutputCatalogueRow{905, "Electrical charge", "Res.GetIntegral(cvKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{906, "Average volume strength", "Res.GetIntegral(cvGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{907, "Mean square strength", "Res.GetIntegral(cvGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{908, "Average volume displacement", "Res.GetIntegral(cvKGrad_dv, Cnt).Abs"},
    OutputCatalogueRow{909, "Mean square displacement", "Res.GetIntegral(cvKGrad2_dv, Cnt).Abs"},
    OutputCatalogueRow{910, "Surface energy", "Res.GetIntegral(cvGradKGrad_n_ds, Cnt).Abs"},
    OutputCatalogueRow{912, "Electric field energy",
                       "Res.GetIntegral(cvElectrostaticEnergy, Cnt).Abs"},
    OutputCatalogueRow{915, "Mechanical force", "Res.GetIntegral(cvMaxwellForce, Cnt).Abs"},
    OutputCatalogueRow{916, "Mechanical torque", "Res.GetIntegral(cvMaxwellTorque, Cnt).Abs"},
    OutputCatalogueRow{930, "Active current through a given surface",
                       "Res.GetIntegral(cvCurrentActive, Cnt).Abs"},
    OutputCatalogueRow{931, "Reactive current through a given surface",
                       "Res.GetIntegral(cvCurrentReactive, Cnt).Abs"},
    OutputCatalogueRow{932, "Apparent current through a given surface",
                       "Res.GetIntegral(cvCurrentApparent, Cnt).Abs"},
    OutputCatalogueRow{933, "Active power produced in a volume",
                       "Res.GetIntegral(cvPowerActive, Cnt).Abs"},
    OutputCatalogueRow{934, "Reactive power produced in a volume",
                       "Res.GetIntegral(cvPowerReactive, Cnt).Abs"},
    OutputCatalogueRow{935, "Apparent power produced in a volume",
                       "Res.GetIntegral(cvPowerApparent, Cnt).Abs"},
    OutputCatalogueRow{950, "Potential", "LocalsEC.U.RMS"},
    OutputCatalogueRow{951, "Permittivity", "LocalsEC.K.Principal"},
    OutputCatalogueRow{952, "Strength", "LocalsEC.E.RMS"},
    OutputCatalogueRow{953, "Displacement", "LocalsEC.D.RMS"},
    OutputCatalogueRow{958, "Conductivity", "LocalsEC.Conductivity.Principal"},
    OutputCatalogueRow{975, "Active current density", "LocalsEC.Jactive.RMS"},
    OutputCatalogueRow{976, "Reactive current density", "LocalsEC.Jreactive.RMS"},
    OutputCatalogueRow{977, "Apparent current density", "LocalsEC.Japparent.RMS"},
    OutputCatalogueRow{978, "Active power", "LocalsEC.LossesActive"},
    OutputCatalogueRow{979, "Reactive power", "LocalsEC.LossesReactive"},
    OutputCatalogueRow{980, "Apparent power", "LocalsEC.LossesApparent"},
};

const OutputCatalogueRow* OutputCatalogueFind(int id) {
    for (const OutputCatalogueRow& row : kOutputCatalogueRows) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

// The name id a key stands for under a problem kind, or -1.
int OutputCatalogueId(int problemKind, const std::string& key) {
    if (key.size() < 2 || (key[0] != 'i' && key[0] != 'p')) return -1;
    int n = -1;
    auto [end, ec] = std::from_chars(key.data() + 1, key.data() + key.size(), n);
    if (ec != std::errc() || end != key.data() + key.size() || n < 0) return -1;
    if (key[0] == 'i' && n >= 1900 && n <= 1909) return n;
    if (problemKind < 0 || problemKind > 8 || n > 49) return -1;
    return 100 * (problemKind + 1) + (key[0] == 'p' ? 50 : 0) + n;
}

// The dotted form as C++: "Res.GetIntegral(cvX, Cnt).Abs" becomes
// "Res.GetIntegral(Calvora::cvX, Cnt).Abs()", "LocalsES.E.R" becomes
// "LocalsES.E().R()".
std::string OutputCatalogueCpp(std::string_view dotted) {
    constexpr std::string_view kIntegral = "Res.GetIntegral(";
    if (dotted.substr(0, kIntegral.size()) == kIntegral) {
        std::string out(dotted);
        out.insert(kIntegral.size(), "Calvora::");
        return out + "()";
    }
    std::string out;
    const std::size_t dot = dotted.find('.');
    out += dotted.substr(0, dot);
    std::string_view rest =
        dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
    while (!rest.empty()) {
        const std::size_t next = rest.find('.');
        out += ".";
        out += rest.substr(0, next);
        out += "()";
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    return out;
}

}  // namespace

std::vector<WizardCatalogueEntry> WizardCatalogue(int problemKind) {
    std::vector<WizardCatalogueEntry> outputs;
    auto add = [&](int id, std::string key, int image) {
        if (const OutputCatalogueRow* row = OutputCatalogueFind(id))
            outputs.push_back(
                {std::move(key), std::string(row->name), image, OutputCatalogueCpp(row->code)});
    };
    for (int j = 0; j <= 9; ++j) add(1900 + j, "i" + std::to_string(1900 + j), 2);
    if (problemKind < 0 || problemKind > 8) return outputs;
    const int base = 100 * (problemKind + 1);
    for (int k = 0; k <= 49; ++k) add(base + k, "i" + std::to_string(k), 2);
    for (int j = 0; j <= 49; ++j) add(base + 50 + j, "p" + std::to_string(j), 1);
    return outputs;
}

std::string WizardCatalogueCode(int problemKind, const std::string& key) {
    const int id = OutputCatalogueId(problemKind, key);
    const OutputCatalogueRow* row = id >= 0 ? OutputCatalogueFind(id) : nullptr;
    return row != nullptr ? OutputCatalogueCpp(row->code) : std::string();
}

}  // namespace sondara

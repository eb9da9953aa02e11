#pragma once
// The standard output catalogue the Output page offers: per problem kind the
// geometric outputs (keys i1900...), the integral quantities (i0 ... i49)
// and the local values at a point (p0 ... p49), each with its name and the
// code expression the generated calculation evaluates.
//
// Keys are shared across problem kinds by position ("p0" is "Voltage" in
// electrostatics and "Temperature" in heat transfer), which is how a chosen
// output follows a change of the problem kind. Expressions are written as
// the generated calculation calls the proxies: `Res` the results, `Cnt` the
// contour, `Locals...` the field point; every member is a call and every
// constant is qualified ("Res.GetIntegral(Calvora::cvLength, Cnt).Abs()",
// "LocalsES.E().R()").

#include <string>
#include <vector>

namespace sondara {

struct WizardCatalogueEntry {
    std::string key;  // "i1900", "i12", "p0"
    std::string name;
    int image = 0;     // 1 a local value at a point, 2 an integral or geometric quantity
    std::string code;  // the code expression, C++ over the main program's typed proxies
};

// The catalogue of problem kind 0-8 in the page's order: geometric, integral,
// local; -1 (no kind chosen) or any other kind gives the geometric outputs
// alone.
std::vector<WizardCatalogueEntry> WizardCatalogue(int problemKind);

// The code expression of a catalogue key under problem kind 0-8; empty when
// the kind offers no such key.
std::string WizardCatalogueCode(int problemKind, const std::string& key);

}  // namespace sondara

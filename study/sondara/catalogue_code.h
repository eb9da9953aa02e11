#pragma once
// The output page's standard catalogue: for each problem kind, the outputs
// the wizard offers (geometric quantities, integral quantities over the
// contour, local values at a point), each with its name, its key in the
// output list and its value as a C++ expression over the main program's
// typed proxies, as the generated `Calculations` spells them: `Res` the
// result document, `Cnt` the contour and the field point of the kind
// (`LocalsES`, `Locals`, `LocalsSA`, `LocalsHE`, `LocalsTE`, `LocalsEC`,
// result_sections.h).
//
// The catalogue is numbered like a string table: a name at id
// 100 x (kind + 1) + k (k = 0-49 integral, 50-99 local) or 1900 + j
// (geometric, every kind), its expression at id + 2000. Keys: "i<k>" for an
// integral, "p<k - 50>" for a local value, "i<id>" for a geometric output,
// so one key names the entry of the same place in every kind's catalogue.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sondara {

struct StandardOutput {
    int id = 0;              // the name's id
    std::string key;         // i0 ... i49, p0 ... p49, i1900 ... i1909
    std::string name;        // the text shown and used as the result's name
    int image = 0;           // 1 a local value at a point, 2 an integral or geometric quantity
    std::string expression;  // the value, a C++ expression
};

// The text of a catalogue id: a name (100-999, 1900-1909) or an expression
// (2100-2999, 3900-3909); "" for an id the catalogue does not hold.
std::string CatalogueText(int id);

// The outputs offered for problem kind 0-8 in the order of the standard
// list: geometric, then integral, then local; the geometric outputs alone
// for another kind (-1: none chosen yet).
std::vector<StandardOutput> StandardOutputs(int problemType);

// The entry of `key` in the catalogue of problem kind 0-8 (a geometric key
// under any kind); nothing when that kind offers no such key (or the key is
// malformed).
std::optional<StandardOutput> StandardOutputOfKey(int problemType, std::string_view key);

}  // namespace sondara

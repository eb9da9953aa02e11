#pragma once
// Section writers of the generated exploring-object class: each returns the
// C++ text it adds to the class's source file, in the order the file reads.
//
// The generated class declares (in its header, written with the class frame)
//   struct ParameterBound { bool known = false; double value = 0;
//                           bool exclusive = false; std::string errMsg; };
// and the members these sections define.

#include <string>

#include "study/sondara/generator.h"

namespace sondara {

// `PrmMin`, `PrmMax`, `ValidateValues` and `GetMinMaxValues`: the bound of
// each input parameter, as the input page holds it. A geometric parameter
// whose minimum is zero or below (under 1E-44) must lie above zero. Each
// parameter is checked against its own bounds only; a name without bounds
// passes. Texts become escaped string literals, bounds invariant double
// literals; a bound that is not a number throws std::invalid_argument.
std::string WriteParameterBounds(const GeneratorRequest& request);

}  // namespace sondara

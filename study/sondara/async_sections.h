#pragma once
// Section writers of the asynchronous solving chain: the class's
// AsyncSolve, AsyncLoaded, AsyncMeshed, AsyncSaved, AsyncSolved and
// AsyncCalculated, through which the study program drives one point step by
// step (it performs each requested operation and calls the next step back).
// Each step first checks in the main program that the previous operation
// took effect, and asks again (the study program's question answered to try
// again) or stops. Errors of the main program leave the step as the call's
// failure.

#include <string>

#include "study/sondara/generator.h"

namespace sondara {

// The six procedures, in file order; the model-from-file or the
// model-as-code variant of AsyncSolve and AsyncLoaded as the answers say.
std::string WriteAsyncProcedures(const GeneratorRequest& request, const ProjectLayout& layout);

}  // namespace sondara

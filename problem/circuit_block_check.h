#pragma once
// The check of a circuit block's area label against a problem (circuit/
// block_label_check.h gives the codes): the problem's model area labels when
// the model is looked at, and its first and second data documents.

#include <string>
#include <vector>

class CProblemDoc;

// The problem's area label names, in the model's order (empty without a
// model or a readable model file).
std::vector<std::string> ProblemAreaLabelNames(CProblemDoc& problem);

int CheckBlockLabel(CProblemDoc& problem, const std::string& name, bool checkModel);

// Makes every circuit document check its blocks against the problem that
// uses it (CircuitDocHooks::checkBlockLabel); a circuit no problem uses
// answers 0. Installs too the hooks through which the circuit's windows
// read that problem's kind, area label names and label clipboard format.
void InstallCircuitBlockCheck();

#pragma once
// The value dialog's quantity trees: the local field values of a problem
// kind (coordinates, then the kind's quantities, in AC kinds grouped by
// mode), the integrals a problem kind offers (geometric ones first, then
// the physical ones of the kind, in the order users know) with their codes
// and components, and the circuit quantities of the AC and transient
// magnetic kinds. Filling a tree sets the quantity family's problem kind
// (g_nQuantityProblemType), which names the quantities.

#include <string>

#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/tree_sink.h"

// The geometric and physical integral groups for a problem kind and class
// (0 plane-parallel, 1 axisymmetric).
void FillIntegralQuantityTree(TreeSink& tree, int problemKind, int problemClass);
// Current, voltage and impedance of circuit devices (AC magnetics: complex
// values; transient magnetics: scalars; other kinds: nothing).
void FillCircuitQuantityTree(TreeSink& tree, int problemKind);
// The local values of a vertex value, under `root`.
void FillFieldQuantityTree(TreeSink& tree, int problemKind, TreeSink::Item root = TreeSink::kRoot);
// The values on edges, blocks and compound contours: a "Local Values" group
// holding the local values, then the geometric and physical integrals.
void FillValueTree(TreeSink& tree, int problemKind, int problemClass);

// The same with the kind and class read from the main program's problem;
// the first top item is made visible.
void FillFieldQuantityTreeFromProblem(TreeSink& tree, const CvObject& problem);
void FillValueTreeFromProblem(TreeSink& tree, const CvObject& problem);
void FillCircuitQuantityTreeFromProblem(TreeSink& tree, const CvObject& problem);

// The name a value of quantity code `code` shows in a problem of kind
// `kind`: the mode prefix, the quantity's name and the component's
// ("RMS Flux Density X", "Mechanical force Y"); empty for a code without a
// quantity.
std::string QuantityCodeDisplayName(int code, int kind);
// The name of integral `id` for a problem kind, as the trees show it.
const char* IntegralName(int id, int problemKind);

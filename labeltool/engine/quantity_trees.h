#pragma once
// The integral and circuit parts of the value dialog's quantity trees: which
// integrals a problem kind offers (geometric ones first, then the physical
// ones of the kind, in the order users know), with their codes and
// components, and the circuit quantities of the AC and transient magnetic
// kinds. The local field values' part needs the field quantity names of
// every kind, which this build does not hold: FillFieldQuantityTree says so.

class TreeSink;

// The geometric and physical integral groups for a problem kind and class
// (0 plane-parallel, 1 axisymmetric).
void FillIntegralQuantityTree(TreeSink& tree, int problemKind, int problemClass);
// Current, voltage and impedance of circuit devices (AC magnetics: complex
// values; transient magnetics: scalars; other kinds: nothing).
void FillCircuitQuantityTree(TreeSink& tree, int problemKind);
// Not available in this build: reports it and inserts nothing. Returns false.
bool FillFieldQuantityTree(TreeSink& tree, int problemKind);

// The name of integral `id` for a problem kind, as the trees show it.
const char* IntegralName(int id, int problemKind);

#pragma once
// The field, coordinate and circuit quantities (ids 1..67 of the quantity
// codes): their names by the problem kind of the quantity family
// (g_nQuantityProblemType), their components with names and tree images,
// their modes (momentary, RMS or average, peak) and how a component is read
// from a field point of the main program. Ids 1..4 are coordinates, 5..61
// local field values of the nine problem kinds, 62..67 the circuit values
// (evaluated in quantities.cpp, named here).
//
// Quantity code of these ids: component x 1000 + id.

#include <string>

#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/tree_sink.h"

inline constexpr int kFirstCircuitQuantity = 62;
inline constexpr int kLastFieldQuantity = 67;

// Ids 1..67.
bool IsFieldQuantityId(int id);
// The number of components beyond component 0.
int FieldQuantityComponentCount(int id);
// The name without mode prefix and component ("Flux Density").
std::string FieldQuantityBaseName(int id);
// The name of component k with its prefix ("Principal Stress 1", "Stress",
// "Current Density Total").
std::string FieldQuantityFullName(int id, int component);
// The mode prefix and the full name ("RMS Flux Density X").
std::string FieldQuantityDisplayName(int id, int component);
int FieldQuantityImage(int id, int component);
// Component 0 is a heading without a value of its own (ids 10, 12, 13).
bool FieldQuantityIsGroup(int id);
// The value depends on the field picture's phase: momentary AC values, and
// the "At phase" component of the complex circuit current and voltage.
bool FieldQuantityDependsOnPhase(int id, int component);
// The number under which the main program's X-Y plot knows the component;
// -1 when there is none.
int FieldQuantityPlotIndex(int id, int component);

// Line `index` (from 0) of the local-value names of a problem kind
// ("Voltage", "Strength", ... for electrostatics), with the exceptions of
// the axisymmetric flux function and the AC permeability.
std::string FieldQuantityName(int problemKind, int index);

// Inserts the quantity's item (data: its code, or 0 for a heading) and one
// child per component (data: component x 1000 + id); returns the item.
TreeSink::Item InsertFieldQuantity(TreeSink& tree, TreeSink::Item parent, int id);

// Component `component` of quantity `id` (1..61) at `fieldPoint`, an object
// of IResult.GetLocalValues or of a table row; `moment` is the phase in
// degrees of a momentary value. True with the value; false when the
// quantity reads nothing at a point (the caller stores -654321); the
// heading of a group quantity reads nothing and leaves `value` as it was
// (true). A field point of another kind than the quantity needs makes the
// main program's call fail: ComError passes to the caller.
bool EvaluateAtFieldPoint(int id, int component, const CvObject& fieldPoint, double moment,
                          double& value);

#pragma once
// Applying steps and changes to a generated problem in the main program.
// The CLProblem operations that open, create, save, solve and collect are
// declared with the record (problem_record.h) and defined beside these.

#include <string>
#include <vector>

#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/label_records.h"

struct CLAction;
struct CLChange;
struct CLProblem;
struct CLStep;

// One step action on a generated problem whose object is open.
bool ApplyAction(const CLAction& action, CLProblem& problem);
// The actions of a step in order, up to the first that fails.
bool ApplyStep(const CLStep& step, CLProblem& problem);
// One change (a property of each label, or one transformation of all).
bool ApplyChange(CLChange& change, CLProblem& problem);
// Moves (0), rotates (1, `value` in degrees) or scales (2) the shapes that
// carry the labels, about or by (x, y); checks that the shapes moved. For
// a change (`isChange`) a transformation that moves nothing is reported.
bool TransformLabels(CLProblem& problem, const std::vector<CLLabel>& labels, int operation,
                     double x, double y, double value, const std::string& description,
                     bool isChange);

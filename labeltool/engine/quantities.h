#pragma once
// Result quantities: the codes of values (field, coordinate and circuit
// quantities: component x 1000 + id; integrals: flags x 20000 + component x
// 1000 + table index) and their evaluation on a solved problem through the
// main program: field values over a vertex label's vertices or along a
// contour (maximum and minimum), integrals over a contour by their value
// class, circuit values of a device of the circuit results. A value that
// cannot be had is a sentinel, never a zero.

#include <string>

#include "labeltool/engine/cv_connection.h"

struct CLAnalysisData;
struct CLContour;
struct CLProblem;
struct CLResult;
struct CLValDescr;

struct QuantityCode {
    bool integral = false;
    int id = 0;         // field quantity id 1..67, or integral id
    int component = 0;  // 0..19
    int flags = 0;      // integrals
    int tableIndex = 0; // id, or integral id + 200 (+ 450 under the AC kinds)
};

// Decodes a code for the quantity family's problem kind `problemKind`.
// False for a negative code.
bool DecodeQuantityCode(int code, int problemKind, QuantityCode& decoded);
// The integral id and flags of an integral code; false for other codes.
bool SplitQuantityCode(int code, int& integralId, int& flags);
int MakeIntegralCode(int flags, int component, int integralId, int problemKind);

// Z = U / I of complex values: {re, im, phase in degrees}; false (a
// sentinel is stored by the caller) when I is zero.
bool ComplexImpedance(double uRe, double uIm, double iRe, double iIm, double z[3]);

// What an integral's value is, chosen by its flags and the problem kind:
// outside the AC kinds a scalar or a vector; in AC kinds a scalar (flag
// 0x800), a complex value or vector, or a time-averaged (oscillating)
// value or vector (flag 0x400).
enum class IntegralClass { scalar, vector, complex, complexVector, oscillating, oscillatingVector };
IntegralClass IntegralClassOf(int flags, int problemKind);
// Component `component` of an integral of class `kind` from the main
// program's Quantity: the value kind it reports must be the class's (1, 2,
// 6, 7, 8, 9), else -654321 and false. ComError passes to the caller.
bool ExtractIntegralComponent(IntegralClass kind, int component, const CvObject& quantity,
                              double& value);

// Replays a compound contour on the contour of the result's first field
// window and returns that contour. Failures of the main program (a member
// this build lacks included) throw ComError.
CvObject BuildCvContour(const CLContour& contour, const CvObject& result);
// The contour of a value on an edge or block label or on a compound
// contour of `analysis`, built on the first field window of `result`; an
// empty object, with the record's sentinel, when it cannot be made.
CvObject BuildValueContour(const CLValDescr& value, const CvObject& result, CLResult& record,
                           const CLAnalysisData* analysis);

// Component `component` of field quantity `id` at (x, y) of the open
// results `result`, at phase `moment` (degrees) for a momentary value: the
// points dialog's reading. False for an integral or circuit quantity, or
// when the quantity reads nothing there (value -654321); COM errors pass to
// the caller.
bool EvaluateQuantityAtPoint(int code, const CvObject& result, double x, double y, double moment,
                             double& value);

// Fills `record` with the value of `value` on a solved problem whose
// results `result` are open. COM errors of the main program pass to the
// caller (which stores -654321). Returns true when a value was obtained.
bool EvaluateQuantity(const CLValDescr& value, CLProblem& problem, const CvObject& result,
                      CLResult& record, const CLAnalysisData* analysis);

#pragma once
// The property trees of the step and variation dialogs: which changeable
// properties a label, the problem or a circuit element offers, in which
// order and under which groups. The decisions are made from plain facts
// (problem kind, what the label holds), so they are the same whether the
// facts come from the main program (the Fill...FromProblem functions) or
// from a test.

#include <string>

#include "labeltool/engine/cv_connection.h"

class TreeSink;

// What a label holds, as far as the property tree needs it.
struct LabelContentFacts {
    int labelKind = 0;       // 1 vertex, 2 edge, 3 block
    bool empty = true;       // nothing changeable
    int conditionKind = 0;   // vertex: 1 or 4; edge: 1, 2, 3, 8 or 9
    bool convection = false; // heat transfer edges
    bool radiation = false;
};

// The label's properties for a problem kind; a text item when there is
// nothing to change.
void FillLabelProperties(TreeSink& tree, const LabelContentFacts& facts, int problemKind);
// The problem's own properties (frequency for the AC kinds, Z-length for
// plane-parallel problems of a main program that offers it).
void FillPropertyTree(TreeSink& tree, int problemKind, int problemClass, bool zLengthOffered);
// A circuit element's properties by its kind (0 R, 1 C, 2 L, 3 U, 4 I).
void FillElementPropertyTree(TreeSink& tree, int elementKind, int problemKind);

// The same with the facts read from the main program.
void FillLabelPropertiesFromLabel(TreeSink& tree, const CvObject& label, int problemKind);
void FillPropertyTreeFromProblem(TreeSink& tree, const CvObject& problem);
void FillElementPropertyTreeFromDevice(TreeSink& tree, const CvObject& device, int problemKind);

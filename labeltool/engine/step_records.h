#pragma once
// The records of a serial analysis: a step (CLStep) is an ordered list of
// actions (CLAction) with repetition settings; an action moves, rotates or
// scales labelled shapes, or changes one property of labels, circuit
// elements or the problem.

#include <cstdint>
#include <string>
#include <vector>

#include "labeltool/engine/label_records.h"

class CArchive;
class TreeSink;

enum GeometricOperation : int { kMove = 0, kRotate = 1, kScale = 2 };
enum PropertyOperation : int { kSetTo = 0, kIncreaseBy = 1, kIncreaseByPercent = 2 };

// A step holds at most this many actions: a tree item's data is
// step x 1000 + action index + 1.
inline constexpr int kMaxActionsPerStep = 999;

struct CLAction {
    std::int32_t m_nKind = 0;  // 0 geometric, any other value a property action
    std::int32_t m_nPropertyCode = 0;
    std::int32_t m_nOperation = kIncreaseBy;
    double m_dValue = 0;
    std::int32_t m_nGeometricOperation = kMove;
    double m_dX = 0;  // move: displacement; rotate, scale: centre
    double m_dY = 0;
    double m_dAngleOrFactor = 0;  // degrees, or the factor
    std::vector<CLLabel> m_labels;
    std::string m_strText;

    bool IsGeometric() const { return m_nKind == 0; }
    const std::string& GetText() const { return m_strText; }
    // Rebuilds the text from the fields ("Move A, B by 1.00, 2.00",
    // "Increase Conductivity for A, B by 10%").
    void UpdateText();
    // The tree image: 6 problem or none, 7 + kind for a circuit element,
    // 1 blocks, 2 edges, 3 vertices, 4 a mixture.
    int GetImage() const;
    void InsertIntoTree(int stepNumber, TreeSink& tree, std::intptr_t parent, int actionIndex) const;
    // kind, code, operation, value, geometric operation, angle or factor, x,
    // y (48 bytes), the text, the labels. A negative property code is
    // refused on reading.
    void Serialize(CArchive& ar);

    bool operator==(const CLAction&) const = default;
};

struct CLStep {
    std::int32_t m_nRepeat = 1;
    bool m_bRepeatWhilePossible = false;
    std::vector<CLAction> m_actions;
    std::int32_t m_nStep = 1;

    // "Step 3", "Step 3 : Repeat 4 times", "Step 3 : Repeat while possible".
    std::string GetText() const;
    // A root item, image 5, data step x 1000.
    std::intptr_t InsertIntoTree(TreeSink& tree) const;
    // The step, its actions as children, expanded.
    void InsertWithActions(TreeSink& tree) const;
    void UpdateTreeText(TreeSink& tree) const;
    // number, repeat count, flag (4 bytes), the actions. More than 999
    // actions are refused on reading and writing.
    void Serialize(CArchive& ar);

    bool operator==(const CLStep&) const = default;
};

void SerializeSteps(std::vector<CLStep>& steps, CArchive& ar);

// Recording: with `newStep`, a new step right after the current one becomes
// current (its tree item inserted); the action is appended to the current
// step and its item inserted under the step's. Returns false (nothing
// changed) when the current step does not exist or is full.
bool AppendRecordedAction(std::vector<CLStep>& steps, TreeSink& tree, int& currentStep,
                          const CLAction& action, bool newStep);
// Editing: with `newStep`, a new step after the current one (later steps
// renumbered) holding the action, current action 0; without, the action is
// inserted after the current action. Returns false when the indexes do not
// name a step or position, or the step is full.
bool InsertAction(std::vector<CLStep>& steps, int& currentStep, int& currentAction,
                  const CLAction& action, bool newStep);

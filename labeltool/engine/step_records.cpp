/*
 * Describes, displays, stores and edits the steps of a serial analysis and their actions. An
 * action's text is built once by UpdateText and kept in the record; the tree rows and the archive
 * both use that stored text, so it has to be rebuilt after a field changes. Step numbers count
 * from 1 and tie the records to the tree, where a step's number is also the index of its root
 * item. The two inserting functions take the current step as a one-based number, with 0 meaning
 * the place before the first step.
 */
#include "labeltool/engine/step_records.h"

#include "labeltool/engine/archive_helpers.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_strings.h"
#include "labeltool/engine/property_family.h"
#include "labeltool/engine/tree_sink.h"
#include "platform/archive.h"
#include "platform/exceptions.h"

namespace {

// Fixed part, text length byte and the label count.
constexpr std::uint64_t kMinActionBytes = 48 + 1 + 2;
// Step number, repeat count and flag at 4 bytes each, then the 2-byte action count; a step without
// actions takes exactly this much.
constexpr std::uint64_t kMinStepBytes = 12 + 2;

}  // namespace

// Which fields matter depends on the kind of action: a geometric one returns early and leaves the
// property fields unread. A geometric operation outside the three cases keeps the text it had.
void CLAction::UpdateText() {
    const std::string labels = JoinLabelNames(m_labels);
    if (IsGeometric()) {
        switch (m_nGeometricOperation) {
            case kMove:
                m_strText = FormatResourceString(182, labels.c_str(), m_dX, m_dY);
                break;
            case kRotate:
                m_strText = FormatResourceString(183, labels.c_str(), m_dAngleOrFactor, m_dX, m_dY);
                break;
            case kScale:
                m_strText = FormatResourceString(184, labels.c_str(), m_dAngleOrFactor, m_dX, m_dY);
                break;
            default:
                break;
        }
        return;
    }
    const CLProperty* property = CreateProperty(PropertyIdOfCode(m_nPropertyCode));
    // A code for which no property can be created gives an empty name, and the sentence is still
    // formed.
    const std::string name =
        property != nullptr ? GetFullName(*property, ComponentOfCode(m_nPropertyCode)) : "";
    const std::string value = FormatNumber(m_dValue);
    // Any operation other than set or increase-by takes text 187, the percentage form.
    const int id = m_nOperation == kSetTo ? 185 : m_nOperation == kIncreaseBy ? 186 : 187;
    m_strText = FormatResourceString(id, name.c_str(), labels.c_str(), value.c_str());
}

// For the problem and for circuit elements the first label alone decides the image, so a circuit
// element of kind 2 gives 9. Otherwise the whole list is scanned for the kinds it holds.
int CLAction::GetImage() const {
    if (m_labels.empty() || m_labels[0].m_nOwner == kOwnerProblem) return 6;
    if (m_labels[0].m_nOwner == kOwnerCircuitElement) return 7 + m_labels[0].m_nKind;
    bool blocks = false;
    bool edges = false;
    bool vertices = false;
    for (const auto& label : m_labels) {
        blocks |= label.m_nKind == kBlockLabel;
        edges |= label.m_nKind == kEdgeLabel;
        vertices |= label.m_nKind == kVertexLabel;
    }
    const int kinds = int(blocks) + int(edges) + int(vertices);
    // Zero also lands here: labels that are neither block, edge nor vertex show the mixture image.
    if (kinds != 1) return 4;
    return blocks ? 1 : edges ? 2 : 3;
}

void CLAction::InsertIntoTree(int stepNumber, TreeSink& tree, std::intptr_t parent,
                              int actionIndex) const {
    // The first action of step 3 gets 3001 and a 999th would get 3999, just below step 4's own
    // 4000. This is why kMaxActionsPerStep cannot be raised without changing the numbering.
    const TreeSink::Item item =
        tree.InsertItem(parent, m_strText, GetImage(), stepNumber * 1000 + actionIndex + 1);
    tree.EnsureVisible(item);
}

void CLAction::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_nKind << m_nPropertyCode << m_nOperation << m_dValue << m_nGeometricOperation
           << m_dAngleOrFactor << m_dX << m_dY << m_strText;
    } else {
        // The text is read back as stored, not rebuilt from the fields. The order must match the
        // writing branch exactly.
        ar >> m_nKind >> m_nPropertyCode >> m_nOperation >> m_dValue >> m_nGeometricOperation >>
            m_dAngleOrFactor >> m_dX >> m_dY >> m_strText;
        CheckArchiveRange(ar, m_nPropertyCode, 0, INT32_MAX, "property code");
    }
    SerializeLabels(m_labels, ar);
}

// Repeating while possible takes precedence over a repeat count, and a count of 1 or less adds
// nothing.
std::string CLStep::GetText() const {
    std::string text = FormatResourceString(273, m_nStep);
    if (m_bRepeatWhilePossible) {
        text += TgdString(332);
    } else if (m_nRepeat > 1) {
        text += FormatResourceString(274, m_nRepeat);
    }
    return text;
}

std::intptr_t CLStep::InsertIntoTree(TreeSink& tree) const {
    return tree.InsertItem(TreeSink::kRoot, GetText(), 5, static_cast<std::int64_t>(m_nStep) * 1000);
}

void CLStep::InsertWithActions(TreeSink& tree) const {
    const TreeSink::Item item = InsertIntoTree(tree);
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        m_actions[i].InsertIntoTree(m_nStep, tree, item, static_cast<int>(i));
    }
    tree.Expand(item);
}

void CLStep::UpdateTreeText(TreeSink& tree) const {
    // The first root item is the base problem's line.
    const TreeSink::Item item = tree.GetRootItem(m_nStep);
    // kRoot as a result means there is no row for this step, so nothing is renamed.
    if (item != TreeSink::kRoot) tree.SetItemText(item, GetText());
}

void CLStep::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Checked before the step's first byte is written, so an overfull step throws without
        // leaving a part of itself in the archive.
        if (m_actions.size() > static_cast<std::size_t>(kMaxActionsPerStep)) {
            throw CArchiveException(CArchiveException::badIndex, {},
                                    "step " + std::to_string(m_nStep) + " holds " +
                                        std::to_string(m_actions.size()) + " actions");
        }
        ar << m_nStep << m_nRepeat;
        ar.WriteBool32(m_bRepeatWhilePossible);
        ar.WriteCount(m_actions.size());
    } else {
        ar >> m_nStep >> m_nRepeat;
        m_bRepeatWhilePossible = ar.ReadBool32();
        const std::uint32_t count = ReadBoundedCount(ar, kMinActionBytes, "action");
        CheckArchiveRange(ar, count, 0, kMaxActionsPerStep, "action count");
        // Default actions are created first so that the loop below can serve both directions,
        // filling them on reading.
        m_actions.assign(count, CLAction{});
    }
    for (auto& action : m_actions) action.Serialize(ar);
}

void SerializeSteps(std::vector<CLStep>& steps, CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(steps.size());
    } else {
        steps.assign(ReadBoundedCount(ar, kMinStepBytes, "step"), CLStep{});
    }
    for (auto& step : steps) step.Serialize(ar);
}

// With currentStep 2 and a new step, the record goes in at index 2 with number 3, and currentStep
// becomes 3.
bool AppendRecordedAction(std::vector<CLStep>& steps, TreeSink& tree, int& currentStep,
                          const CLAction& action, bool newStep) {
    if (currentStep < 0 || currentStep > static_cast<int>(steps.size())) return false;
    if (newStep) {
        CLStep step;
        step.m_nStep = currentStep + 1;
        steps.insert(steps.begin() + currentStep, step);
        ++currentStep;
        steps[static_cast<std::size_t>(currentStep - 1)].InsertIntoTree(tree);
    }
    // Tested only after the new step is in: 0 is a valid position for a new step but names no step
    // to append to.
    if (currentStep < 1) return false;
    CLStep& step = steps[static_cast<std::size_t>(currentStep - 1)];
    // A step just inserted is empty, so this can refuse only a step that existed before, and a
    // false return leaves the list unchanged.
    if (static_cast<int>(step.m_actions.size()) >= kMaxActionsPerStep) return false;
    step.m_actions.push_back(action);
    const TreeSink::Item item = tree.GetRootItem(step.m_nStep);
    step.m_actions.back().InsertIntoTree(step.m_nStep, tree, item,
                                         static_cast<int>(step.m_actions.size()) - 1);
    return true;
}

// Changes the records only; no tree rows are touched here.
bool InsertAction(std::vector<CLStep>& steps, int& currentStep, int& currentAction,
                  const CLAction& action, bool newStep) {
    if (newStep) {
        if (currentStep < 0 || currentStep > static_cast<int>(steps.size())) return false;
        CLStep step;
        step.m_nStep = currentStep + 1;
        step.m_actions.push_back(action);
        steps.insert(steps.begin() + currentStep, step);
        ++currentStep;
        // currentStep has already moved on, so it indexes the first step behind the new one.
        // Inserting after step 1 of three puts the new step at index 1 as number 2, and the former
        // steps 2 and 3 become 3 and 4.
        for (std::size_t i = static_cast<std::size_t>(currentStep); i < steps.size(); ++i) {
            ++steps[i].m_nStep;
        }
        currentAction = 0;
        return true;
    }
    if (currentStep < 1 || currentStep > static_cast<int>(steps.size())) return false;
    CLStep& step = steps[static_cast<std::size_t>(currentStep - 1)];
    // A currentAction of -1 inserts before the first action; the index of the last action gives a
    // position equal to the size, which appends.
    const int position = currentAction + 1;
    if (position < 0 || position > static_cast<int>(step.m_actions.size())) return false;
    if (static_cast<int>(step.m_actions.size()) >= kMaxActionsPerStep) return false;
    step.m_actions.insert(step.m_actions.begin() + position, action);
    currentAction = position;
    return true;
}

/*
 * Asks the user how a solve may refine its mesh and hands the answer back through the caller's
 * settings. A callable made here picks a context, either from the problem being solved or, without
 * one, from the settings alone. The modal dialog is seeded from that context and the settings, and
 * moves its values through a single exchange routine in both directions. The settings are
 * overwritten only after OK.
 */
#include "problem/views/refine_settings_dialog.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "base/numeric.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"

namespace ProblemSpace {

namespace {

// Matters where long is wider than int: a larger count saturates at the int limits instead of
// wrapping.
int ToInt(long value) { return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX)); }

}  // namespace

// The node limit is derived from the context's node count; settings.targetNodes is not read here.
CRefineDialog::CRefineDialog(const RefineSettings& settings, const RefineDialogContext& context,
                             CWnd* parent)
    : CCVDialog(kTemplateId, parent),
      m_context(context),
      m_choice(settings.refine ? 1 : 0),
      m_minSteps(settings.minPasses),
      m_maxSteps(settings.maxPasses),
      m_nodeLimit(ToInt(ProposedNodeLimit(context.nodeCount))) {
    // Without the choice to switch it off, the solve refines.
    if (!m_context.offAllowed) m_choice = 1;
}

long CRefineDialog::ProposedNodeLimit(long nodeCount) {
    // For 12345 nodes, 3 * 12345 = 37035, which becomes 37000.
    return static_cast<long>(RoundToSignificant(3.0 * static_cast<double>(nodeCount), 3));
}

bool CRefineDialog::OnInitDialog() {
    CCVDialog::OnInitDialog();
    const unsigned prompt = m_context.offAllowed ? kIdsPromptCurrent : kIdsPromptNotCurrent;
    SetDlgItemText(kPromptId, FormatResString(prompt, {m_context.problemTitle}));
    if (!m_context.offAllowed) {
        if (CWnd* off = GetDlgItem(kOffId)) off->EnableWindow(false);
    }
    SetDlgItemText(kNodeCountId, FormatText("%d", {m_context.nodeCount}));
    for (CSpinButtonCtrl* spin : {&m_minSpin, &m_maxSpin}) {
        // DoDataExchange attaches both spin members to their controls, so an exchange must have
        // run before this loop uses them.
        spin->SetBuddy(GetDlgItem(spin == &m_minSpin ? kMinStepsId : kMaxStepsId));
        spin->SetRange32(kFewestSteps, kMostSteps);
    }
    return true;
}

void CRefineDialog::EnableStepControls(bool enable) {
    CWnd* group = GetDlgItem(kStepGroupId);
    if (group == nullptr) return;
    group->EnableWindow(enable);
    CControlRange range{group, 0, GetDlgItem(kNodeLimitId)};
    range.Enable(enable);
}

void CRefineDialog::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    DDX_Control(dx, kMinSpinId, m_minSpin);
    DDX_Control(dx, kMaxSpinId, m_maxSpin);
    const int before = m_choice;
    DDX_Radio(dx, kOffId, m_choice);
    const bool changed = dx->m_bSaveAndValidate && m_choice != before;
    // Loading always sets the enabled state to match the choice; saving touches it only when the
    // radio value differs from the one held before.
    if (!dx->m_bSaveAndValidate || changed) EnableStepControls(m_choice == 1);
    // A click that switched the choice only enables or disables.
    if (changed) return;
    // The fields of a refinement that is not chosen cannot be edited, so
    // they are not checked either: they keep their values.
    if (dx->m_bSaveAndValidate && m_choice != 1) return;
    DDX_Text(dx, kMinStepsId, m_minSteps);
    DDV_MinMaxInt(dx, m_minSteps, kFewestSteps, kMostSteps);
    DDX_Text(dx, kMaxStepsId, m_maxSteps);
    // The minimum must be read first because it is the lower bound here: with a minimum of 4, the
    // maximum must lie in 4 to 10.
    DDV_MinMaxInt(dx, m_maxSteps, std::max(kFewestSteps, m_minSteps), kMostSteps);
    DDX_Text(dx, kNodeLimitId, m_nodeLimit);
}

RefineSettings CRefineDialog::GetSettings() const {
    RefineSettings settings;
    settings.refine = m_choice == 1;
    settings.minPasses = m_minSteps;
    settings.maxPasses = m_maxSteps;
    settings.targetNodes = m_nodeLimit;
    return settings;
}

bool RunRefineSettingsDialog(RefineSettings& settings, const RefineDialogContext& context,
                             CWnd* parent) {
    CRefineDialog dialog(settings, context, parent);
    if (dialog.DoModal() != IDOK) return false;
    settings = dialog.GetSettings();
    return true;
}

RefineDialogContext RefineDialogContextOf(CProblemDoc& problem) {
    RefineDialogContext context;
    context.problemTitle = problem.GetTitle();
    std::int32_t count = 0;
    problem.GetNodeCount(count);
    // A count left unset stays 0, and a negative one is raised to 0.
    context.nodeCount = std::max<std::int32_t>(count, 0);
    context.offAllowed = problem.CheckStatus(nullptr, true) == 0;
    return context;
}

RefineDialogContext RefineDialogContextOf(const RefineSettings& settings) {
    RefineDialogContext context;
    // Undoes the fourfold default: a target of 40000 gives 10000 nodes, for which the dialog
    // proposes 30000.
    context.nodeCount = std::max(settings.targetNodes, 0L) / 4;
    return context;
}

RefineSettingsDialog MakeRefineSettingsDialog(std::function<CProblemDoc*()> problemOf) {
    return [problemOf = std::move(problemOf)](RefineSettings& settings) {
        // Looked up on each call, so the context reflects the problem at that moment.
        CProblemDoc* problem = problemOf ? problemOf() : nullptr;
        const RefineDialogContext context =
            problem != nullptr ? RefineDialogContextOf(*problem) : RefineDialogContextOf(settings);
        return RunRefineSettingsDialog(settings, context);
    };
}

}  // namespace ProblemSpace

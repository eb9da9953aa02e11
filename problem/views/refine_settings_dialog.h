#pragma once
// The settings dialog of adaptive refinement (template 1123), shown before
// a solve that may refine the mesh: whether to refine, the minimum and
// maximum number of refinement steps (1 to 10 each, the maximum at least
// the minimum) and the node limit below which steps beyond the minimum go
// on. The prompt (message 3050, or 3049 when the results are not current
// and refinement cannot be switched off) names the problem; the model's
// node count is shown beside the limit, which starts at three times that
// count rounded to three significant digits.
//
// The step fields and the node limit are enabled only while refinement is
// chosen, and only then checked: a refused number keeps the dialog open
// with the engine's message and the focus on the field. Values of disabled
// fields are kept as they were. Cancel changes nothing.

#include <functional>
#include <string>

#include "platform/win/controls.h"
#include "problem/solve_controllers.h"
#include "ui/cv_dialog.h"

class CProblemDoc;

namespace ProblemSpace {

// What the dialog shows besides the settings.
struct RefineDialogContext {
    std::string problemTitle;
    // The model's mesh node count now (0 when unknown).
    long nodeCount = 0;
    // False when the results are not current: the solve refines whatever
    // is chosen, so only "refine" is offered.
    bool offAllowed = true;
};

class CRefineDialog : public CCVDialog {
  public:
    static constexpr UINT kTemplateId = 1123;
    static constexpr int kOffId = 1270;
    static constexpr int kOnId = 1271;
    static constexpr int kMinStepsId = 1273;
    static constexpr int kMaxStepsId = 1275;
    static constexpr int kNodeCountId = 1277;
    static constexpr int kNodeLimitId = 1279;
    static constexpr int kStepGroupId = 1281;
    static constexpr int kMinSpinId = 1282;
    static constexpr int kMaxSpinId = 1283;
    static constexpr int kPromptId = 3050;
    static constexpr unsigned kIdsPromptNotCurrent = 3049;
    static constexpr unsigned kIdsPromptCurrent = 3050;
    static constexpr int kFewestSteps = 1;
    static constexpr int kMostSteps = 10;

    CRefineDialog(const RefineSettings& settings, const RefineDialogContext& context,
                  CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The settings as the last accepted exchange left them.
    RefineSettings GetSettings() const;
    // The node limit the dialog proposes for a model of `nodeCount` nodes.
    static long ProposedNodeLimit(long nodeCount);

  private:
    void EnableStepControls(bool enable);

    RefineDialogContext m_context;
    int m_choice;  // 0 off, 1 refine
    int m_minSteps;
    int m_maxSteps;
    int m_nodeLimit;
    CSpinButtonCtrl m_minSpin;
    CSpinButtonCtrl m_maxSpin;
};

// Runs the dialog modally: on OK the settings take its values (true); on
// Cancel they stay as they were (false).
bool RunRefineSettingsDialog(RefineSettings& settings, const RefineDialogContext& context,
                             CWnd* parent = nullptr);

// The context of a problem about to be solved: its title, its model's node
// count, and whether its results are current.
RefineDialogContext RefineDialogContextOf(CProblemDoc& problem);

// The context when the problem is not known: the node count the settings'
// default target implies (the controllers start it at four times the
// model's count), refinement optional, no title.
RefineDialogContext RefineDialogContextOf(const RefineSettings& settings);

// The dialog for SetRefineSettingsDialog: its context is that of the
// problem `problemOf` answers when asked (the one being solved), or made
// from the settings when it answers null or is empty.
RefineSettingsDialog MakeRefineSettingsDialog(std::function<CProblemDoc*()> problemOf);

}  // namespace ProblemSpace

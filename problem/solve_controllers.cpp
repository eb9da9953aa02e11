/*
 * Answers a solve loop's questions: refine, solve, run again? Start, SetStatus and Prepare fix the
 * first two answers; Continue then counts each pass and weighs it against the settings, the stop
 * flag and a fresh node count, so a growing mesh can end the loop. The settings dialog is one
 * shared callback behind a mutex.
 */
#include "problem/solve_controllers.h"

#include <mutex>

#include "problem/app_services.h"
#include "problem/problem_doc.h"

namespace ProblemSpace {
namespace {

std::mutex& DialogMutex() {
    static std::mutex mutex;
    return mutex;
}

RefineSettingsDialog& Dialog() {
    static RefineSettingsDialog dialog;
    return dialog;
}

}  // namespace

RefineSettingsDialog SetRefineSettingsDialog(RefineSettingsDialog dialog) {
    std::lock_guard<std::mutex> lock(DialogMutex());
    RefineSettingsDialog previous = std::move(Dialog());
    Dialog() = std::move(dialog);
    return previous;
}

// ---- CRefineController ----

CRefineController::CRefineController(CProblemDoc& problem, bool flag)
    : m_problem(problem), m_bFlag(flag) {
    // A model of 1500 nodes gets a target of 6000. An unreadable count gives 0, and Continue then
    // stops once minPasses is reached.
    m_settings.targetNodes = 4 * CurrentNodeCount();
}

long CRefineController::CurrentNodeCount() const {
    std::int32_t count = 0;
    m_problem.GetNodeCount(count);
    return count > 0 ? static_cast<long>(count) : 0;
}

void CRefineController::Start(int status) { SetStatus(status); }

void CRefineController::SetStatus(int status) { m_settings.refine = (status == 0); }

bool CRefineController::RunSettingsDialog() {
    RefineSettingsDialog dialog;
    {
        std::lock_guard<std::mutex> lock(DialogMutex());
        // Copied so that the dialog runs with the mutex free and may itself install another one.
        dialog = Dialog();
    }
    // Unattended, or with no dialog to show, the settings stand as they are
    // (the dialog's default button is OK).
    if (!dialog || AppServices::Instance().IsUnattended()) return true;
    RefineSettings edited = m_settings;
    if (!dialog(edited)) return false;
    m_settings = edited;
    return true;
}

void CRefineController::Prepare() {
    if (RunSettingsDialog()) {
        m_bSolve = true;
    } else {
        m_settings.refine = false;
        m_bSolve = false;
    }
}

void CRefineController::RefinementDone() { m_bStopped = true; }

bool CRefineController::MaySolveAsync() {
    // Asked before Continue counts this cycle: with maxPasses 3 the difference runs 3, 2, 1, so
    // the third and last cycle qualifies.
    return !m_settings.refine || m_bStopped || m_settings.maxPasses - m_nPasses <= 1;
}

bool CRefineController::Continue() {
    ++m_nPasses;
    if (!m_settings.refine || m_bStopped) return false;
    if (m_nPasses < m_settings.minPasses) return true;
    return m_nPasses < m_settings.maxPasses && CurrentNodeCount() < m_settings.targetNodes;
}

// ---- CAutoRefineController ----

CAutoRefineController::CAutoRefineController(CProblemDoc& problem, bool flag)
    : CRefineController(problem, flag) {}

void CAutoRefineController::Start(int status) {
    m_settings.refine = true;
    m_bHasResults = (status == 0);
}

// Unlike the base, this leaves refine alone, so outdated results do not switch refinement off.
void CAutoRefineController::SetStatus(int status) { m_bHasResults = (status == 0); }

void CAutoRefineController::Prepare() {
    CRefineController::Prepare();
    if (!m_bSolve) m_bHasResults = true;
}

}  // namespace ProblemSpace

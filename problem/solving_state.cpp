/*
 * Lets a client poll a running solve by forwarding its queries to the attached progress window
 * under one lock, and answers from kept values when there is none. The solve side calls
 * MarkPending, SetDialog, then Finish, which must precede the window's destruction because only a
 * raw pointer is held. A window with a pending stop is already treated as absent by most queries.
 */
#include "problem/solving_state.h"

#include "platform/resources.h"
#include "problem/solve_dialog.h"

ComPtr<CoSolvingState> CoSolvingState::Create() { return ComObject<CoSolvingState>::Create(); }

void CoSolvingState::MarkPending() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_bPending = true;
}

void CoSolvingState::SetDialog(SolveDialog* dialog) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_pDialog = dialog;
    m_bStarted = true;
}

void CoSolvingState::Finish(const std::string& text) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!text.empty()) m_strStatusText = text;
    m_pDialog = nullptr;
    m_bPending = false;
}

void CoSolvingState::Finish(const std::string& text, SolveEnd end) {
    std::string kept = text;
    if (kept.empty() && end != SolveEnd::Succeeded) {
        // The string is loaded before the other overload takes the lock, so polling clients do not
        // wait for it.
        kept = LoadResString(end == SolveEnd::Stopped ? kStoppedTextId : kFailedTextId);
    }
    Finish(kept);
}

bool CoSolvingState::HasDialog() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_pDialog != nullptr;
}

// Takes no lock itself: the caller must hold m_lock and keep it while using the returned pointer,
// or Finish could detach the window in between.
SolveDialog* CoSolvingState::ActiveDialog() const {
    if (m_pDialog == nullptr || !m_pDialog->NoPendingStop()) return nullptr;
    return m_pDialog;
}

HRESULT CoSolvingState::GetCounter(std::int32_t* pVal, int (SolveDialog::*getter)() const) const {
    if (pVal == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (SolveDialog* dialog = ActiveDialog()) {
        *pVal = (dialog->*getter)();
        return S_OK;
    }
    *pVal = 0;
    return S_FALSE;
}

HRESULT CoSolvingState::get_Running(VARIANT_BOOL* pVal) {
    if (pVal == nullptr) return E_POINTER;
    // Tests the pointer itself, not ActiveDialog, so a solve asked to stop still counts as running
    // until Finish.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    *pVal = m_pDialog != nullptr || m_bPending ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CoSolvingState::get_Visible(VARIANT_BOOL* pVal) {
    if (pVal == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    SolveDialog* dialog = ActiveDialog();
    *pVal = dialog != nullptr && dialog->IsVisible() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CoSolvingState::put_Visible(VARIANT_BOOL newVal) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (SolveDialog* dialog = ActiveDialog()) dialog->ShowWindowLocked(newVal != 0);
    return S_OK;
}

HRESULT CoSolvingState::get_Iteration(std::int32_t* pVal) {
    return GetCounter(pVal, &SolveDialog::GetIteration);
}

HRESULT CoSolvingState::get_Pass(std::int32_t* pVal) {
    return GetCounter(pVal, &SolveDialog::GetPass);
}

HRESULT CoSolvingState::get_Elapsed(std::int32_t* pVal) {
    return GetCounter(pVal, &SolveDialog::GetElapsed);
}

// m_bStarted survives Finish, so after a solve the stage reads 0, while an object that never had a
// window reads kStageNone; both come with S_FALSE.
HRESULT CoSolvingState::get_Stage(std::int32_t* pVal) {
    if (pVal == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (SolveDialog* dialog = ActiveDialog()) {
        *pVal = dialog->GetStage();
        return S_OK;
    }
    *pVal = m_bStarted ? 0 : SolveDialog::kStageNone;
    return S_FALSE;
}

HRESULT CoSolvingState::get_StatusText(BSTR* pVal) {
    if (pVal == nullptr) return E_POINTER;
    *pVal = nullptr;
    std::string text;
    {
        // The text is copied inside this scope so that the BSTR is allocated with the lock already
        // released.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        SolveDialog* dialog = ActiveDialog();
        text = dialog != nullptr ? dialog->GetStatusText() : m_strStatusText;
    }
    *pVal = BstrFromUtf8(text);
    return *pVal != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CoSolvingState::get_IterationTotal(std::int32_t* pVal) {
    return GetCounter(pVal, &SolveDialog::GetIterationTotal);
}

HRESULT CoSolvingState::Stop() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    SolveDialog* dialog = ActiveDialog();
    // Also taken while an earlier stop is still pending, so a repeated request is not passed on.
    if (dialog == nullptr) return S_FALSE;
    dialog->RequestStop();
    return S_OK;
}

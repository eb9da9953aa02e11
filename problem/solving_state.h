#pragma once
// The solving state: the automation object an asynchronous automation solve
// hands to its client, who polls it while the solve runs on the worker
// thread (running, stage, pass, iteration, estimated iterations, elapsed
// time, status text), shows or hides the progress window and requests a
// stop. It reads everything from the progress window of the running solve
// and keeps the final status text after the solve has ended.
//
// Lifetime and threads: the object is reference counted across threads. The
// problem and the worker thread each hold a reference (ComPtr) for as long as
// they may call it, so a client that releases its interface while the worker
// still reports into the object never frees it under the worker. The window
// pointer is guarded by the object's lock: every member that reads it holds
// the lock for the whole call into the window, and `Finish` (which the worker
// calls before it destroys the window) takes the same lock, so no member can
// use a window that is being destroyed. Lock order: the object's lock, then
// the window's; the window never calls back.

#include <cstdint>
#include <mutex>
#include <string>

#include "corvane/corvane.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/unknown.h"

class SolveDialog;

// The dual interface `SolvingState` is the object model's (corvane/corvane.h,
// generated with its dispatch table and type information).
using SolvingState = Corvane::SolvingState;

inline constexpr IID IID_SolvingState = SolvingState::kIid;

// How a solve ended, as the solver procedure tells `CoSolvingState::Finish`.
enum class SolveEnd { Succeeded, Failed, Stopped };

class CoSolvingState : public DispatchImpl<CoSolvingState, SolvingState>,
                       public SupportErrorInfoImpl<SolvingState> {
  public:
    // Resource strings kept as the status text of a failed or stopped solve
    // that reported no text of its own.
    static constexpr unsigned kFailedTextId = 3098;
    static constexpr unsigned kStoppedTextId = 3099;

    // A new object without a window (not started), held by the result.
    static ComPtr<CoSolvingState> Create();

    // ---- The solve road (worker thread, completion handler) ----
    // The solve is handed to a worker that has not made its window yet:
    // Running answers true from now until Finish, so a client that polls at
    // once never takes a solve about to start for one that has ended.
    void MarkPending();
    // Attaches the running solve's progress window; the solve counts as
    // started from now on.
    void SetDialog(SolveDialog* dialog);
    // Detaches the window; a non-empty `text` becomes the kept status text.
    // Must be called before the window is destroyed.
    void Finish(const std::string& text = {});
    // The same, telling how the solve ended: a failed or stopped solve never
    // leaves an empty (success-looking) status text; when it brings none,
    // resource string 3098 or 3099 is kept.
    void Finish(const std::string& text, SolveEnd end);
    // Whether a window is attached now.
    bool HasDialog() const;

    // ---- SolvingState ----
    HRESULT get_Running(VARIANT_BOOL* pVal) override;
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;
    HRESULT get_Iteration(std::int32_t* pVal) override;
    HRESULT get_Pass(std::int32_t* pVal) override;
    HRESULT get_Elapsed(std::int32_t* pVal) override;
    HRESULT get_Stage(std::int32_t* pVal) override;
    HRESULT get_StatusText(BSTR* pVal) override;
    HRESULT get_IterationTotal(std::int32_t* pVal) override;
    HRESULT Stop() override;

    // ---- COM plumbing ----
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<SolvingState, ISupportErrorInfo>(this, iid);
    }

  protected:
    CoSolvingState() = default;
    ~CoSolvingState() = default;

  private:
    friend class ComObject<CoSolvingState>;

    // The window when one is attached and no stop request is pending.
    SolveDialog* ActiveDialog() const;
    // A counter of the active window, or 0 with S_FALSE.
    HRESULT GetCounter(std::int32_t* pVal, int (SolveDialog::*getter)() const) const;

    mutable std::recursive_mutex m_lock;
    SolveDialog* m_pDialog = nullptr;
    bool m_bStarted = false;
    bool m_bPending = false;
    std::string m_strStatusText;
};

/*
 * Keeps the state of a progress window in plain members and maps, and passes changes of texts,
 * visibility and bars on to an optional observer. Public methods take the recursive lock, change
 * the stored state first and then tell the observer. RefreshElapsed doubles as the throttle for
 * the status line: a text gets through only in a call that also renews the elapsed time. Stop
 * requests live in two flags, one consumed by the next check and one that stays set. Messages are
 * dispatched before the lock is taken.
 */
#include "problem/solve_dialog.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/text_encoding.h"

namespace {

std::mutex& FactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

SolveDialog::ObserverFactory& Factory() {
    static SolveDialog::ObserverFactory factory;
    return factory;
}

}  // namespace

std::uint32_t SolveDialog::SteadyMilliseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the value wraps after about 49.7 days; use it for
    // differences, not as a time.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

SolveDialog::ObserverFactory SolveDialog::SetObserverFactory(ObserverFactory factory) {
    std::lock_guard<std::mutex> guard(FactoryMutex());
    // Affects windows constructed afterwards; existing ones keep the observer they have.
    return std::exchange(Factory(), std::move(factory));
}

SolveDialog::SolveDialog(std::string title, Clock clock, bool visible)
    : m_title(std::move(title)),
      m_clock(clock ? std::move(clock) : Clock(&SolveDialog::SteadyMilliseconds)),
      m_bVisible(visible) {
    // Elapsed seconds count from here, before the factory below spends any time.
    m_nStartClock = m_clock();
    // These two loops match the initial status-line layout. No observer exists yet, so the map is
    // filled directly and no OnControlShown is sent.
    for (int id : {kStatusLine, kStatusBar, kElapsedText}) m_controlShown[id] = true;
    for (int id :
         {kFirstIterationLine, kSecondIterationLine, kFirstIterationBar, kSecondIterationBar}) {
        m_controlShown[id] = false;
    }
    for (int id : {kStatusBar, kFirstIterationBar, kSecondIterationBar}) m_barPosition[id] = 0;

    ObserverFactory factory;
    {
        std::lock_guard<std::mutex> guard(FactoryMutex());
        // Copied so that the factory runs without this non-recursive mutex; one that called
        // SetObserverFactory would otherwise deadlock.
        factory = Factory();
    }
    // Comes last because the factory receives this window and may already query its controls.
    if (factory) m_observer = factory(*this);
}

SolveDialog::~SolveDialog() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Released under the lock, so a locked call on another thread finishes before the observer
    // goes, and while the other members still exist.
    m_observer.reset();
}

void SolveDialog::SetObserver(std::unique_ptr<SolveDialogObserver> observer) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_observer = std::move(observer);
}

void SolveDialog::OnCancel() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Only the one-shot flag is set; IsStopRequested stays false after the button.
    m_bStopRequest = true;
}

bool SolveDialog::TakeStopRequest() {
    // Pumped first, so that a click still waiting in the queue counts for this very check.
    PumpMessages();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // One request yields one true. After RequestStop the first call returns true and the next
    // false, while IsStopRequested keeps returning true.
    return std::exchange(m_bStopRequest, false);
}

bool SolveDialog::IsStopRequested() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_bStickyStop;
}

void SolveDialog::RequestStop() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_bStopRequest = true;
    m_bStickyStop = true;
}

bool SolveDialog::NoPendingStop() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Neither pumps nor clears, so asking does not use up the request.
    return !m_bStopRequest;
}

void SolveDialog::SetStage(int stage) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_nStage = stage;
}

int SolveDialog::GetStage() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_nStage;
}

void SolveDialog::SetPass(int pass) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_nPass = pass;
}

int SolveDialog::GetPass() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_nPass;
}

void SolveDialog::SetIteration(int iteration) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_nIteration = iteration;
}

int SolveDialog::GetIteration() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_nIteration;
}

void SolveDialog::SetIterationTotal(int total) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_nIterationTotal = total;
}

int SolveDialog::GetIterationTotal() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_nIterationTotal;
}

int SolveDialog::GetElapsed() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_nElapsed;
}

int SolveDialog::GetLayout() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_nLayout;
}

std::string SolveDialog::FormatLimited(const std::string& format,
                                       std::initializer_list<FormatArg> args) const {
    // The formatted text never exceeds the window's fixed text size; a longer
    // one is cut at a character boundary instead of overrunning it.
    return CutUtf8AtBoundary(FormatText(format, args), kMaxTextBytes);
}

void SolveDialog::SetStatusText(const std::string& format, std::initializer_list<FormatArg> args) {
    // Formatting touches no guarded member, so it is done before locking.
    const std::string text = FormatLimited(format, args);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // With calls at 0, 100 and 300 ms, the first and third reach the control; the second changes
    // only the status text.
    if (RefreshElapsed()) {
        SetControlText(kStatusLine, text);
        m_strLineText = text;
    }
    // The text read by automation is always the newest, throttled or not.
    m_strStatusText = text;
}

void SolveDialog::SetStatusText(unsigned formatId, std::initializer_list<FormatArg> args) {
    SetStatusText(LoadResString(formatId), args);
}

void SolveDialog::FormatMessage(int controlId, const std::string& format,
                                std::initializer_list<FormatArg> args) {
    SetLine(controlId, FormatLimited(format, args));
}

void SolveDialog::FormatMessage(int controlId, unsigned formatId,
                                std::initializer_list<FormatArg> args) {
    FormatMessage(controlId, LoadResString(formatId), args);
}

void SolveDialog::SetLine(int controlId, const std::string& text) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A throttled status line is dropped entirely, status text included, unlike in SetStatusText.
    // For other controls the test ends at the id, so they neither wait for the throttle nor
    // restart it.
    if (controlId == kStatusLine && !RefreshElapsed()) return;
    SetControlText(controlId, text);
    if (controlId == kStatusLine || controlId == kFirstIterationLine) {
        m_strLineText = text;
        m_strStatusText = text;
    } else if (controlId == kSecondIterationLine) {
        // The line text itself stays unchanged, so repeated updates replace the tail instead of
        // piling up: "a" followed by "b" and then "c" gives "a; b", then "a; c".
        m_strStatusText = m_strLineText + "; " + text;
    }
}

std::string SolveDialog::GetStatusText() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_strStatusText;
}

std::string SolveDialog::GetLineText() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_strLineText;
}

void SolveDialog::ShowIterationLines() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Only visibility changes; texts and bar positions survive a switch of layout.
    ShowControl(kStatusLine, false);
    ShowControl(kStatusBar, false);
    ShowControl(kFirstIterationLine, true);
    ShowControl(kSecondIterationLine, true);
    ShowControl(kFirstIterationBar, true);
    ShowControl(kSecondIterationBar, true);
    m_nLayout = kLayoutIterationLines;
}

void SolveDialog::ShowStatusLine() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    ShowControl(kFirstIterationLine, false);
    ShowControl(kSecondIterationLine, false);
    ShowControl(kFirstIterationBar, false);
    ShowControl(kSecondIterationBar, false);
    ShowControl(kStatusLine, true);
    ShowControl(kStatusBar, true);
    m_nLayout = kLayoutStatusLine;
}

int SolveDialog::SetProgressPercent(int percent, int barId) {
    PumpMessages();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    RefreshElapsed();
    // Must precede the map access below, where operator[] would add an entry for an unknown id.
    // The elapsed time has been refreshed by then even for such an id.
    if (!IsBar(barId)) return 0;
    // 130 becomes 100 and -5 becomes 0, so the observer sees only values in range.
    const int position = std::clamp(percent, 0, 100);
    const int previous = std::exchange(m_barPosition[barId], position);
    if (m_observer && previous != position) m_observer->OnBarPosition(barId, position);
    return previous;
}

// Callers may already hold the lock, which is why it has to be recursive. Across a clock wrap, a
// last refresh at 4294967200 and a reading of 100 differ by 196, so that call is still throttled.
bool SolveDialog::RefreshElapsed() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const std::uint32_t now = m_clock();
    // Unsigned differences stay right across the 32-bit wrap of the clock.
    if (m_bRefreshed && now - m_nLastRefresh <= kRefreshIntervalMs) return false;
    m_bRefreshed = true;
    m_nLastRefresh = now;
    // Whole seconds, rounded down: 2999 ms shows 2. The count starts again from 0 when the
    // difference itself passes 2^32 ms.
    m_nElapsed = static_cast<int>((now - m_nStartClock) / 1000u);
    SetControlText(kElapsedText, FormatResString(kElapsedFormatId, {m_nElapsed}));
    return true;
}

void SolveDialog::ShowWindowLocked(bool show) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Repeated requests send nothing. A window constructed visible therefore gives its observer no
    // OnWindowShown for a first show request.
    if (m_bVisible == show) return;
    m_bVisible = show;
    if (m_observer) m_observer->OnWindowShown(show);
}

bool SolveDialog::IsVisible() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_bVisible;
}

void SolveDialog::PumpMessages() {
    // Dispatching runs message handlers (the stop button among them), so it
    // happens outside the lock; the observer is replaced only by the owning
    // thread, which is the one pumping.
    SolveDialogObserver* observer = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        observer = m_observer.get();
    }
    // Call this without holding the lock: being recursive, it would stay held through the
    // dispatch, and handlers needing it on other threads would wait.
    if (observer != nullptr) observer->OnPumpMessages();
}

std::string SolveDialog::GetControlText(int controlId) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Looked up with find, so asking about an unknown control adds no entry and gives an empty
    // text.
    const auto found = m_controlText.find(controlId);
    return found == m_controlText.end() ? std::string() : found->second;
}

bool SolveDialog::IsControlShown(int controlId) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_controlShown.find(controlId);
    return found != m_controlShown.end() && found->second;
}

int SolveDialog::GetBarPosition(int controlId) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_barPosition.find(controlId);
    return found == m_barPosition.end() ? 0 : found->second;
}

bool SolveDialog::IsBar(int controlId) {
    return controlId == kStatusBar || controlId == kFirstIterationBar ||
           controlId == kSecondIterationBar;
}

void SolveDialog::ShowControl(int controlId, bool shown) {
    // Takes no lock itself; the caller must hold it. The observer is told even when the visibility
    // is unchanged.
    m_controlShown[controlId] = shown;
    if (m_observer) m_observer->OnControlShown(controlId, shown);
}

void SolveDialog::SetControlText(int controlId, const std::string& text) {
    // Also relies on the caller's lock. Stored before the observer is told, so GetControlText
    // already returns the new text during that call.
    m_controlText[controlId] = text;
    if (m_observer) m_observer->OnControlText(controlId, text);
}

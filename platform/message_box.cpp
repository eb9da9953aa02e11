/*
 * Turns a question into an answer number, either by asking a presenter or by working it out from
 * the style bits. ShowMessageBox looks for an unattended scope on the thread first, then at quiet
 * mode, then for a presenter, and falls back to the default button. The presenter, the server and
 * the quiet flag are shared by the whole process, while captions and unattended scopes are kept
 * per thread.
 */
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/resources.h"

namespace {

// Guards g_presenter only; the quiet flag is atomic and is read without it.
std::mutex g_presenterMutex;
MessageBoxPresenter g_presenter;
std::atomic<bool> g_quiet{false};

// The answers of a button set, in button order.
int ButtonAnswer(unsigned style, int index) {
    static const int kAnswers[6][3] = {
        {kIdOk, kIdOk, kIdOk},      {kIdOk, kIdCancel, kIdCancel}, {kIdAbort, kIdRetry, kIdIgnore},
        {kIdYes, kIdNo, kIdCancel}, {kIdYes, kIdNo, kIdNo},        {kIdRetry, kIdCancel, kIdCancel},
    };
    unsigned set = style & 0xF;
    // Unknown sets answer like a plain OK box. Sets with fewer than three buttons repeat their
    // last answer in the table, so index 2 is valid for each set.
    if (set > 5) set = 0;
    return kAnswers[set][index];
}

void WriteToStandardError(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace

int DefaultMessageBoxAnswer(unsigned style) {
    // The default button sits in bits 8 to 11. MB_YESNO | MB_DEFBUTTON2 is 0x104, which gives set
    // 4 and index 1, hence kIdNo.
    int index = static_cast<int>((style >> 8) & 0xF);
    if (index > 2) index = 0;
    return ButtonAnswer(style, index);
}

// Looks at the button set alone, so a box whose default button is Yes is still declined with No or
// Cancel.
int DecliningMessageBoxAnswer(unsigned style) {
    switch (style & 0xF) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_RETRYCANCEL:
            return kIdCancel;
        case MB_YESNO:
            return kIdNo;
        case MB_ABORTRETRYIGNORE:
            return kIdAbort;
        default:
            return kIdOk;
    }
}

namespace {

thread_local std::string t_messageBoxCaption;

// Names the caption for the presenter while one box is asked; a box asked
// from inside the presenter (a nested loop) gets its own and gives the
// outer one back.
class MessageBoxCaptionScope {
  public:
    explicit MessageBoxCaptionScope(const std::string& caption)
        : m_previous(std::exchange(t_messageBoxCaption, caption)) {}
    ~MessageBoxCaptionScope() { t_messageBoxCaption = std::move(m_previous); }
    MessageBoxCaptionScope(const MessageBoxCaptionScope&) = delete;
    MessageBoxCaptionScope& operator=(const MessageBoxCaptionScope&) = delete;

  private:
    std::string m_previous;
};

}  // namespace

// Refers to the calling thread's own string, which changes when the box ends; a presenter that
// needs the caption longer must copy it.
const std::string& CurrentMessageBoxCaption() { return t_messageBoxCaption; }

int ShowMessageBox(const std::string& text, unsigned style, unsigned /*helpId*/,
                   const std::string& caption) {
    const MessageBoxCaptionScope captionScope(caption);
    // Comes before the quiet check so that a declining scope still declines in quiet mode.
    if (const ScopedThreadUnattended* scope = ScopedThreadUnattended::Current()) {
        WriteToStandardError(text);
        scope->Record(text);
        return scope->AnswerFor(style);
    }
    MessageBoxPresenter presenter;
    if (!g_quiet.load()) {
        // Held only for the copy. The mutex is not recursive, so calling the presenter under it
        // would deadlock once the presenter showed a nested box.
        std::lock_guard<std::mutex> lock(g_presenterMutex);
        presenter = g_presenter;
    }
    if (presenter) return presenter(text, style);
    WriteToStandardError(text);
    return DefaultMessageBoxAnswer(style);
}

int ShowMessageBoxId(unsigned id, unsigned style) {
    return ShowMessageBox(LoadResString(id), style, id);
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    std::lock_guard<std::mutex> lock(g_presenterMutex);
    MessageBoxPresenter previous = std::move(g_presenter);
    g_presenter = std::move(presenter);
    return previous;
}

namespace {
std::mutex g_serverMutex;
MessageBoxServer g_server;
}  // namespace

MessageBoxServer SetMessageBoxServer(MessageBoxServer server) {
    std::lock_guard<std::mutex> lock(g_serverMutex);
    return std::exchange(g_server, std::move(server));
}

void ServeWaitingMessageBoxes() {
    MessageBoxServer server;
    {
        std::lock_guard<std::mutex> lock(g_serverMutex);
        server = g_server;
    }
    if (server) server();
}

bool SetMessageBoxQuiet(bool quiet) { return g_quiet.exchange(quiet); }
bool IsMessageBoxQuiet() { return g_quiet.load(); }

// ---- Unattended threads (used by the solve driver) ----
namespace {
thread_local const ScopedThreadUnattended* t_unattended = nullptr;
}  // namespace

ScopedThreadUnattended::ScopedThreadUnattended(MessageBoxSink sink, Answer answer)
    : m_pPrevious(t_unattended), m_sink(std::move(sink)), m_answer(answer) {
    // Scopes form a chain through m_pPrevious, so they must end in reverse order and on the thread
    // where they began.
    t_unattended = this;
}

int ScopedThreadUnattended::AnswerFor(unsigned style) const {
    return m_answer == Answer::kDecline ? DecliningMessageBoxAnswer(style)
                                        : DefaultMessageBoxAnswer(style);
}

ScopedThreadUnattended::~ScopedThreadUnattended() { t_unattended = m_pPrevious; }

const ScopedThreadUnattended* ScopedThreadUnattended::Current() { return t_unattended; }

void ScopedThreadUnattended::Record(const std::string& text) const {
    if (m_sink) m_sink(text);
}
// ---- end of unattended threads ----

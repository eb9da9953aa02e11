#pragma once
// Message boxes: the one road every question and notice of the program takes.
//
// Interactive programs install a presenter that shows a real dialog. Without
// one (batch, tests, automation, no display) the box takes its default answer
// and the text goes to standard error, so an unattended run never blocks.
// While quiet mode is on (the application's unattended flag) every box takes
// its default answer even when a presenter is installed.

#include <functional>
#include <string>

// Button sets (low four bits of the style).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
// Icons.
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
// Default button (the answer an unattended box takes).
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;

// Answers (the same numbers as platform/document.h's).
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Shows a text with a style; returns the answer. `caption` titles the box;
// empty gives the program's own title (an add-in names its own).
int ShowMessageBox(const std::string& text, unsigned style = MB_OK, unsigned helpId = 0,
                   const std::string& caption = {});
// The caption of the box being asked on this thread, for the presenter
// while it runs; empty when the box takes the program's title or none is
// being asked.
const std::string& CurrentMessageBoxCaption();
// Shows the resource string of an id (the id doubles as the help id).
int ShowMessageBoxId(unsigned id, unsigned style = MB_OK);

// The answer a box of this style takes when nobody is asked: its default
// button.
int DefaultMessageBoxAnswer(unsigned style);
// The answer that declines what a box of this style asks: Cancel where
// there is one, else No, else Abort, else OK.
int DecliningMessageBoxAnswer(unsigned style);

// The presenter asked for an answer: (text, style) -> answer. Tests install
// one to script answers and record texts. Returns the previous presenter.
using MessageBoxPresenter = std::function<int(const std::string& text, unsigned style)>;
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

// A thread that waits for another thread while holding up the one that
// shows boxes (the GUI thread waiting for a solver) calls this in its wait
// loop, so that a box the other thread is asking is still answered. The
// window layer installs the server; without one it does nothing.
using MessageBoxServer = std::function<void()>;
MessageBoxServer SetMessageBoxServer(MessageBoxServer server);
void ServeWaitingMessageBoxes();

// Quiet mode (thread-independent, process-wide): every box takes its default
// answer and writes its text to standard error. Returns the previous value.
bool SetMessageBoxQuiet(bool quiet);
bool IsMessageBoxQuiet();

// Restores a presenter when it leaves scope (for tests).
class ScopedMessageBoxPresenter {
  public:
    explicit ScopedMessageBoxPresenter(MessageBoxPresenter presenter)
        : previous_(SetMessageBoxPresenter(std::move(presenter))) {}
    ~ScopedMessageBoxPresenter() { SetMessageBoxPresenter(std::move(previous_)); }
    ScopedMessageBoxPresenter(const ScopedMessageBoxPresenter&) = delete;
    ScopedMessageBoxPresenter& operator=(const ScopedMessageBoxPresenter&) = delete;

  private:
    MessageBoxPresenter previous_;
};

// ---- Unattended threads (used by the solve driver) ----
// While a ScopedThreadUnattended lives on a thread, every box shown on that
// thread takes its default answer (or, for a declining scope, the answer
// that declines) without asking the presenter, writes its text to standard
// error and hands the text to the scope's sink (when set). Other threads
// are not affected. Scopes nest; the innermost one answers and receives the
// texts. A solve that runs for automation or unattended uses it so that its
// stages never block on a question and their messages reach its status; a
// request from another process (the single-instance channel) declines, so
// that nothing is made or changed that nobody asked for.
using MessageBoxSink = std::function<void(const std::string& text)>;

class ScopedThreadUnattended {
  public:
    enum class Answer { kDefault, kDecline };
    explicit ScopedThreadUnattended(MessageBoxSink sink = {}, Answer answer = Answer::kDefault);
    ~ScopedThreadUnattended();
    ScopedThreadUnattended(const ScopedThreadUnattended&) = delete;
    ScopedThreadUnattended& operator=(const ScopedThreadUnattended&) = delete;

    // The innermost scope of the calling thread, or null.
    static const ScopedThreadUnattended* Current();
    // Gives a text to the sink.
    void Record(const std::string& text) const;
    // The answer the scope gives a box of this style.
    int AnswerFor(unsigned style) const;

  private:
    const ScopedThreadUnattended* m_pPrevious;
    MessageBoxSink m_sink;
    Answer m_answer;
};
// ---- end of unattended threads ----

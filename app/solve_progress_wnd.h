#pragma once
// The progress window of a solve, on the screen.
//
// The solver thread owns the progress model (SolveDialog) and reports
// through it; this file shows it. InstallSolveProgressWindows makes every
// new SolveDialog attach an observer that mirrors the model in a window of
// template 1004 on the GUI thread: texts, shown controls, bar positions and
// visibility travel as one coalesced update per round of the GUI loop (a
// fast iteration posts no flood of events), and the window goes when the
// model does. The Stop button, Escape and the window's close button reach
// the solve as the model's stop request the next time the solver thread
// dispatches its messages (TakeStopRequest, SetProgressPercent), which is
// when a stop is taken on that thread anyway. A solve on the GUI thread
// itself keeps the windows alive by processing their events at the same
// points. In a program that no user has taken over, when it has no display
// or a client keeps its main window hidden (nobody can look at its
// windows), the window is made only when somebody can: when the user takes
// the program over, a client shows its main window, or the window is asked
// for (FindSolveProgressWindow); it then shows the model's state as one
// made at the solve's start would by then.

class CWnd;
class SolveDialog;

// Installs the observer factory (replacing any other). The window is owned
// by `owner` (the main frame) so that it stays in front of it; null: the
// first visible top-level window.
void InstallSolveProgressWindows(CWnd* owner);

// The progress window showing `dialog` now, or null (tests and the gallery
// read what it holds); a window that waits for somebody is made first.
// GUI thread only.
CWnd* FindSolveProgressWindow(const SolveDialog& dialog);

// Makes the progress windows that wait for somebody (the user has taken the
// program over). GUI thread only.
void MakeWaitingSolveProgressWindows();

#pragma once
// StudyWindow: what the study controller reads and changes in its main
// window. The program's frmMain implements it on the forms layer; tests
// give a plain object, so every rule of the controller runs headless.
// Tabs: 0 "All parameters", 1 "Variable parameters", 2 "Result",
// 3 "General"; parameter group g is 0 or 1.

#include <string>
#include <vector>

#include "study/atelion/iterator_manager.h"
#include "study/atelion/slot_channel.h"

namespace Atelion {

class StudyWindow : public IteratorWindow {
  public:
    enum class Field { From, To, Step, Type };

    virtual int CurrentTab() const = 0;
    virtual void SelectTab(int tab) = 0;
    virtual std::string StatusText() const = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual std::string SolveCaption() const = 0;
    virtual void SetSolveCaption(const std::string& caption) = 0;
    virtual void EnableSolve(bool enabled) = 0;
    // Help, show/hide, the lower Save, Exit, Graphics and Export.
    virtual void EnableSolvingLocked(bool enabled) = 0;
    virtual void SetBusyPointer(bool busy) = 0;
    virtual void SetCalvoraCaption(const std::string& caption) = 0;
    virtual void EnableNewOpen(bool enabled) = 0;

    // The parameter list as the user left it (row 0 first).
    virtual int ParameterRows() const = 0;
    virtual std::string ParameterDescription(int row) const = 0;
    virtual std::string ParameterValueText(int row) const = 0;
    virtual bool ParameterMarkedVariable(int row) const = 0;
    // The allowed range shown beside group g.
    virtual std::string MinText(int g) const = 0;
    virtual std::string MaxText(int g) const = 0;
    virtual std::string TypeText(int g) const = 0;
    // Focus on a box of group g with its text selected.
    virtual void FocusField(int g, Field field) = 0;

    // The session view: refills what it names from the session.
    virtual void ViewUpdate() = 0;
    virtual void ViewUpdateFix() = 0;
    virtual void ViewUpdateVar() = 0;
    virtual void ViewUpdateRes() = 0;
    virtual void ViewUpdateCaption() = 0;

    // A path for Save As ("" when the user cancels); `current` is the
    // session's file.
    virtual std::string AskSavePath(const std::string& current) = 0;
    // The window's 100 ms timer, whose ticks call StudyController::OnTimer.
    virtual void EnableTimer(bool on) = 0;
    // Lets waiting window events run.
    virtual void PumpEvents() = 0;
    // Sleeps until one of `fds` can be read or window events arrive, and
    // lets the events run: the study waits for its worker slots so, and the
    // window stays live. A window without events of its own waits for the
    // descriptors alone.
    virtual void WaitEvents(const std::vector<int>& fds) { WaitReadable(fds); }
    virtual void Beep() = 0;
    // Unloads the window; the program ends with it.
    virtual void CloseWindow() = 0;
};

}  // namespace Atelion

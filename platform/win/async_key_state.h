#pragma once
// GetAsyncKeyState: the state of a key at the moment of the call, for long
// steps that look at the keyboard between their parts (Escape stopping a
// redraw). Bit 0x8000: the key is down now (pressed into the program, not
// released since and, on an X server, still down there); bit 1: the key was
// pressed (a new press, not a repeat of a held key) since the previous
// call that asked for it (that call cleared the bit), so a press and
// release between two calls is not lost. A step that stops on a key uses a
// KeyPressWatch instead: the bit is one for all callers, and a key seen
// down may be one pressed before the step.
//
// The presses are the key events the toolkit delivers to any window of the
// program. They are noted from the first call on (or from StartWatching);
// a key pressed while no events are delivered (a long step that does not
// pump messages) counts once its event is delivered.
//
// GUI thread only; from another thread the answer is 0.

#include <functional>

short GetAsyncKeyState(int virtualKey);

namespace AsyncKeyState {

// Starts noting key presses when the toolkit runs (GetAsyncKeyState starts
// it too). Answers whether presses are being noted.
bool StartWatching();

// For a long step on the GUI thread that polls keys between its parts:
// delivers the events waiting on that thread, so that a key pressed during
// the step is noted, while none of the user's input reaches a window
// meanwhile (key presses are noted, and key, mouse, wheel and close events
// are dropped; painting, timers and the rest go on). It keeps to about a
// tenth of the step's time: a call that follows the previous delivery
// within 40 ms, or within nine times what that delivery took, delivers
// nothing.
void DeliverKeysWhileBusy();
// A new busy step begins: its first DeliverKeysWhileBusy delivers at once.
void StartBusyStep();

// The number of new presses of the key (not the repeats of a held key)
// noted since the program started noting them: every key press the
// toolkit delivers, to any window or held back by a busy step. 0 off the
// GUI thread.
unsigned PressCount(int virtualKey);

// The presses of one key from a moment on, for a long step that the user
// stops with the key (Escape): only a press made after the watch was armed
// counts. Each watch keeps its own mark, so that one step's look at the
// key (a redraw during a mesh build) takes no press from another, and a
// key whose release never reached the program (the press closed a dialog,
// the release went after it) stops nothing. GUI thread.
class KeyPressWatch {
  public:
    // Armed now.
    explicit KeyPressWatch(int virtualKey);
    // Presses before now no longer count.
    void Arm();
    // Whether the key was pressed since the watch was armed (never on
    // another thread).
    bool Pressed();
    // Whether the key was pressed since it was armed or since the previous
    // TakePress, which re-arms it: each press is taken once.
    bool TakePress();

  private:
    int m_key;
    unsigned m_mark = 0;
};

// For tests: called at the start of every GetAsyncKeyState and PressCount
// call with the key asked for, before the state is taken, so that a test
// can press keys (input_sim.h) exactly between two reads. Null removes it.
void SetReadHookForTesting(std::function<void(int virtualKey)> hook);

}  // namespace AsyncKeyState

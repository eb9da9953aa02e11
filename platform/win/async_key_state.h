#pragma once
// GetAsyncKeyState: the state of a key at the moment of the call, for long
// steps that look at the keyboard between their parts (Escape stopping a
// redraw). Bit 0x8000: the key is down now; bit 1: the key was pressed
// (a new press, not a repeat of a held key) since the previous call that
// asked for it (that call cleared the bit), so a press and release between
// two calls is not lost.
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

// For tests: called at the start of every GetAsyncKeyState call with the
// key asked for, before the state is taken, so that a test can press keys
// (input_sim.h) exactly between two reads. Null removes it.
void SetReadHookForTesting(std::function<void(int virtualKey)> hook);

}  // namespace AsyncKeyState

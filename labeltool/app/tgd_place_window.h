#pragma once
// Where TGD's dialogs appear: against the screen's top right corner, so
// that the main program's window beside them stays in sight while the user
// picks labels and values.

class CWnd;

// Moves `window` (its size and Z order kept) so that its right edge lies
// `fromRight` pixels left of the screen's right edge and its top `fromTop`
// pixels below the screen's top. A window that would leave the screen is
// pulled back so that half of it shows: a left edge left of 5 - width
// becomes -width / 2, one right of the screen's width - 5 becomes
// width of the screen - width / 2; a negative top becomes 0, one below the
// screen's height - 5 becomes height of the screen - height / 2 (halves
// rounded toward zero).
void TgdPlaceWindow(CWnd& window, int fromRight, int fromTop);

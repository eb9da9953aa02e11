#pragma once
// The program's own cursors (internal to the window layer): the drawings
// behind the cursor resource ids that CursorFromResource (wnd.h) answers
// with themselves, their hot spots, and the toolkit cursor made of them.

#include "platform/win/win_defs.h"

class QCursor;

struct ProgramCursor {
    int id;
    POINT hotSpot;        // in the 32 x 32 picture, where the pointer acts
    const char* drawing;  // SVG body in a 32 x 32 user space
};

// The cursor of a resource id, or null for an id the program has no
// drawing of.
const ProgramCursor* FindProgramCursor(int id);

// The toolkit cursor of a program cursor, drawn at the screen's scale with
// its hot spot.
QCursor ProgramCursorShape(const ProgramCursor& cursor);

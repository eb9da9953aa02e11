#pragma once
// Finding the document child frame that shows a document: the main frame
// lists its child frames (active first) through a hook it installs while it
// exists, so the documents find their windows without the window layer.

#include <functional>
#include <vector>

class CFloatDoc;
class CFrameWnd;

// The main frame's document child frames, the active one first, then the
// others in window order. Empty (no main frame): no frames.
std::function<std::vector<CFrameWnd*>()>& ChildFramesHook();

// The first document child frame (the active one first, then the others in
// window order) whose active document is `doc`; with `activate` that frame
// is activated. Null when none shows it.
CFrameWnd* FindChildFrame(const CFloatDoc& doc, bool activate);

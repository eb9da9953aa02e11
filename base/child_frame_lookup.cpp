/*
 * Searches the frames listed by a shared, replaceable hook for one whose active document is the
 * given object itself, compared by address.
 */
#include "base/child_frame_lookup.h"

#include "base/float_doc.h"
#include "platform/frame.h"

std::function<std::vector<CFrameWnd*>()>& ChildFramesHook() {
    static std::function<std::vector<CFrameWnd*>()> hook;  // GUI thread only
    return hook;
}

CFrameWnd* FindChildFrame(const CFloatDoc& doc, bool activate) {
    const auto& list = ChildFramesHook();
    // Calling an empty std::function would throw.
    if (!list) return nullptr;
    for (CFrameWnd* frame : list()) {
        if (frame == nullptr || frame->GetActiveDocument() != &doc) continue;
        if (activate) frame->ActivateFrame();
        return frame;
    }
    return nullptr;
}

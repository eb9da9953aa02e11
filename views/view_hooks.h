#pragma once
// What the drawing and plot views ask of the main frame, which lives in a
// layer above them (app/). Start-up fills the hooks; each may be empty and
// the comment says what happens then.

#include <functional>

#include "platform/com/hresult.h"
#include "platform/win/win_defs.h"

class CComboBox;
class CStatusBar;
class CWnd;
struct IDispatch;

struct ViewHooks {
    // The main frame's status bar, or null when there is none. Empty: the
    // views show no coordinates.
    std::function<CStatusBar*()> statusBar;
    // Shows the main frame's context bar with that id (0 hides them all).
    // Empty: nothing.
    std::function<void(UINT barId)> showContextBar;
    // Whether the active document window of the main frame is maximised.
    // Empty: never.
    std::function<bool()> isActiveChildMaximized;
    // Enables the model bar's arc-angle box (a model view's first update).
    // Empty: nothing.
    std::function<void()> enableArcAngleBox;
    // Shows a model view's own arc angle (degrees) in the model bar's box:
    // the view got the focus or its first update. Empty: nothing.
    std::function<void(double degrees)> showArcAngle;
    // Makes an automation point object of two doubles (one reference for
    // the caller). Empty: E_NOTIMPL.
    std::function<HRESULT(double x, double y, IDispatch** out)> newPoint;
    // The main frame's time-layer box (a drop-down list on the show bar),
    // or null when there is none. Entry 0 is the box's title; the result
    // views add one entry per time layer after it, each holding its time
    // as a 32-bit float in the item data (the bits of the float). The box
    // sends kSetTimeLayerCommand to the active view when the user picks an
    // entry. Empty: the views have no time-layer box.
    std::function<CComboBox*()> timeLayerBox;
    // Tells the box's owner the time a view made the box show (after a
    // refill, or a layer chosen elsewhere), so that picking the time it
    // showed before counts as a change again. Empty: nothing is told.
    std::function<void(float time)> timeLayerShown;
};

// Sent (WM_COMMAND) to the active view when the user picks an entry of the
// time-layer box.
inline constexpr UINT kSetTimeLayerCommand = 59440;

ViewHooks& GetViewHooks();

#pragma once
// The automation face of the program's frames: the Corvane::Window of the
// main frame and of every document frame, and the window functions they
// share.
//
// A model window's object (window kind 1) is its Corvane::ModelWindow as
// well: the same object answers both interfaces, and the model members
// work on the frame's active model view (model/views/model_frame.h). A view
// option index outside 0-3 fails with error 0x80040000 + 10013 and its
// text; the members answer S_FALSE while the active view is no model view.
//
// Lifetime. A frame keeps a FrameAutomationLink. The link makes the frame's
// Window object on first request and holds one reference of it for the
// frame; clients add theirs. The object only observes the frame: when the
// window is destroyed (the user closed it, or its document went) the link
// cuts the object loose, and from then on every member answers
// RPC_E_DISCONNECTED with the error information "The window has been
// closed." So a client may hold a window's object longer than the window
// lives, and nothing it calls touches a destroyed frame.
//
// Close. On a document frame, automation's Close settles the document
// (save flag false: changes discarded; true with a file name: a copy saved
// under that name, the document keeps its own path; true without a name:
// left to the document), hides the frame and gives back the frame's own
// reference, once: a second Close answers the error above. When the last
// client reference then goes, the frame closes as a frame does (a
// document still modified is asked about). On the main window Close quits
// the application.
//
// The window functions (WindowGetState ... WindowPutClientRect) take the
// window (null answers S_FALSE) and an out pointer (null: E_POINTER) or a
// value. Placements that minimise keep the window's restored rectangle, so
// restoring it later brings it back where it was.
//
// The `Corvane::Window` of the main frame and of every `CChildFrame` (`FrameAutomationLink`, a
// member of each frame: the object observes the frame and answers "The window has been closed."
// once the window is gone; `Close` releases the frame's own reference once), the window functions
// `WindowGetState` ... `WindowPutClientRect`, and the scope of the application's `Windows`
// collection. A model window's object (`CoModelWindow`) is also its `Corvane::ModelWindow`: view
// options by index (error 10013 outside 0-3), zoom to points, the view's tracked mouse positions.
// ## The program's hooks Every hook is filled in `app/program_wiring.cpp` (`WireProgram`); "core"
// rows are filled for the batch solve too, the others once the main frame exists. | hook table
// (header) | hooks | filled with | called by | |---|---|---|---| | `DocumentHooks`
// (`platform/document.h`) | `reportMessage`, `askToSave`, `askSavePath`, `addToRecentFileList` |
// message box, the save question (No while quiet), the save file dialog, the recent files |
// documents' open, save and close | | `FloatDocHooks` (`base/float_doc.h`) | `hideControlBar`,
// `addFrameToDockingWindow`, `createDocumentAutomationObject` | the main frame's bars and left
// docking window; no document objects yet | `CFloatDoc` close, `CDockingTemplate` | | `ModelHooks`
// (`model/model_doc.h`) | mesher's four (core), `loadString`, `waitCursor`, `showStatusMessage`,
// `updateViews`, `zoomToFit`, `viewPickDistance`, `viewEditContext`, `zoomActiveView`,
// `notifyProblemsOfModel`, `undoSettingsDialog`, `messageBox`, `silentOpen`,
// `createAutomationObject` | `MeshSpace::InstallMesher`, `InstallModelViewHooks`, the model
// windows and dialogs of `views/`, the open problems | the model document, undo, file reader,
// mesher | | `DxfHooks`, `ModelFileHooks` (`model/`) | `openDialog`, `exportDialog`,
// `escapeKeyDown`, `fileError`, `showMessage` | `views/model_file_dialogs.h`, message boxes | DXF
// import and export, mesh text export, model file reader | | `SetProblemLabelSource`
// (`views/model_props.h`) | the labels of the problems using a model | the open problems' data |
// the model property sheet | | `ViewHooks` (`views/view_hooks.h`) | `statusBar`, `showContextBar`,
// `isActiveChildMaximized`, `enableArcAngleBox`, `newPoint`, `timeLayerBox`, `timeLayerShown` |
// the main frame, its bars, the automation point | drawing, plot and field views | |
// `DataDocHooks`, `DataTreeHooks` (`data/`) | `loadString`, `messageBox`, `currentTime`, silent
// open, `isFrameVisible`, `currentProblem`, the problems using a file or document,
// `assignSummary`, `readClipboard`, `runLabelSheet`, `collectMissingNames` | resources, message
// boxes, the clipboard, `InstallLabelSheets`, the open problems | data documents and the data tree
// | | `FormulaHooks`, `CurveCheckHooks` (`data/`) | `loadString`, `messageBox`, `askYesNo` |
// resources, message boxes | formulas, curve checks | | `AppServices` (`problem/app_services.h`) |
// `runCommand`, `newProblemSheet`, `activateDocument`, `openCircuitDocument`, `selectLabelInViews`
// | the application's commands, the new-problem wizard, the circuit notice,
// `InstallProblemTreeServices` | the problem document | | `ProblemTreeHooks`,
// `ProblemPropertiesHooks` (`problem/views/`) | `openReferenced`, `bringMainWindowToFront`,
// `sendResultsCommand` | the problem's documents, the main frame, the results views | the problem
// tree and properties sheet | | `SolveDriverHooks` (`problem/solve_driver.h`),
// `SetRefineSettingsDialog`, `SolveDialog::SetObserverFactory` | `postCommand`, `openResults`,
// `activateDocument`, `closeResults`, `openModel`; the refinement settings dialog; the progress
// window | the field window, `problem/views/refine_settings_dialog.h`,
// `InstallSolveProgressWindows` | the solve driver and controllers | | stage slots (core) |
// solvers, import, post-solve, refinement stages, derivative and range steps | `solver/`,
// `problem/`, `post/` installers | the solve pipeline, the results document | | the main frame |
// application commands, help services, can-close, menu pop-up | `CCalvoraApp::OnAppCommand`, the
// help store, `SaveAllModified`, the recent files | `CMainFrame` |

#include <cstdint>
#include <memory>

#include "corvane/corvane.h"

class CWnd;
class CFrameWindow;

namespace Automation {
class WindowsScope;
}

// ---- Window functions ----
// The geometry a client may give a window, in pixels: a width or height
// up to kMaxWindowExtent, a position within kMaxWindowCoordinate of the
// origin either way. A value beyond is refused with E_INVALIDARG before
// the window is touched: a window's picture is memory the size of the
// window, and a client's number must not decide how much.
// (A 4K screen's width fits; a window is drawn whole whenever it shows.)
inline constexpr std::int32_t kMaxWindowExtent = 4096;
inline constexpr std::int32_t kMaxWindowCoordinate = 16384;

HRESULT WindowGetState(CWnd* wnd, std::int32_t* state);
HRESULT WindowPutState(CWnd* wnd, std::int32_t state);
HRESULT WindowGetVisible(CWnd* wnd, VARIANT_BOOL* visible);
// Any value other than 0 shows the window (in its current size and
// position); 0 hides it.
HRESULT WindowPutVisible(CWnd* wnd, VARIANT_BOOL visible);
HRESULT WindowGetTop(CWnd* wnd, std::int32_t* top);
HRESULT WindowGetLeft(CWnd* wnd, std::int32_t* left);
// Moves the window's top (its restored position when it is maximised or
// minimised), keeping left, width and height. A position beyond
// kMaxWindowCoordinate: E_INVALIDARG (also for Left).
HRESULT WindowPutTop(CWnd* wnd, std::int32_t top);
// Only while neither maximised nor minimised (else S_FALSE).
HRESULT WindowPutLeft(CWnd* wnd, std::int32_t left);
HRESULT WindowGetWidth(CWnd* wnd, std::int32_t* width);
HRESULT WindowGetHeight(CWnd* wnd, std::int32_t* height);
// Nothing on a maximised or minimised window; a value of 10 or less
// minimises, a larger one sizes the restored window and shows it normal;
// one above kMaxWindowExtent is E_INVALIDARG.
HRESULT WindowPutWidth(CWnd* wnd, std::int32_t width);
HRESULT WindowPutHeight(CWnd* wnd, std::int32_t height);
HRESULT WindowGetCaption(CWnd* wnd, BSTR* caption);
HRESULT WindowPutCaption(CWnd* wnd, BSTR caption);
// A new Rectangle of the client area in screen coordinates.
HRESULT WindowGetClientRect(CWnd* wnd, Corvane::Rectangle** rect);
// Places the window so that its client area covers the rectangle (screen
// coordinates, corners in any order); a window rectangle 10 pixels high or
// less, or less than 10 wide, minimises instead. S_FALSE when the
// rectangle cannot be read; E_INVALIDARG for a side that is not a number
// or beyond kMaxWindowCoordinate, or a rectangle wider or higher than
// kMaxWindowExtent.
HRESULT WindowPutClientRect(CWnd* wnd, Corvane::Rectangle* rect);

// ---- The frames' objects ----

struct FrameToken;

class FrameAutomationLink {
  public:
    // `kind`: the window kind the object reports (9 main, 6 a plain
    // document frame, 1 a model window, whose object also answers
    // ModelWindow).
    FrameAutomationLink(CFrameWindow* frame, std::int32_t kind);
    // Cuts the object loose and gives back the frame's reference.
    ~FrameAutomationLink();
    FrameAutomationLink(const FrameAutomationLink&) = delete;
    FrameAutomationLink& operator=(const FrameAutomationLink&) = delete;

    // The frame's Window object, made on first request. Borrowed: a caller
    // that keeps it adds a reference. Null once automation closed the frame
    // (it is hidden, waiting for its clients to let go) or when the object
    // cannot be made.
    Corvane::Window* GetWindow();
    // Gives back the frame's own reference (automation's Close); false when
    // it was given back already.
    bool ReleaseOwnReference();

  private:
    std::shared_ptr<FrameToken> m_token;
    std::int32_t m_nKind;
    Corvane::Window* m_pObject = nullptr;  // the frame's own reference
    bool m_bGivenBack = false;
};

// The Window object of the main frame (one new reference), or null while
// there is no main frame.
HRESULT GetMainWindowObject(Corvane::Window** out);
// The scope of the application's Windows collection: the visible document
// frames of the main frame, the active one first; null without a main
// frame.
std::shared_ptr<Automation::WindowsScope> MakeApplicationWindowsScope();

// Gives the document objects the frames of their documents
// (automation/document_objects.h): finding and activating a document's
// frame (the document windows from the active one, then any frame of its
// views), the frames of its views as a Windows collection, and one more
// frame on it.
void InstallDocumentWindowHooks();

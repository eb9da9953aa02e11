#pragma once
// The one place that wires Calvex together.
//
// The core libraries reach the application, its windows and the user only
// through hook tables and stage slots (DocumentHooks, ModelHooks, DxfHooks,
// ModelFileHooks, ViewHooks, DataDocHooks, DataTreeHooks, FormulaHooks,
// CurveCheckHooks, FloatDocHooks, ProblemSpace::AppServices, the problem
// tree, properties and solve-driver hooks, the refinement settings dialog,
// the solvers' and stages' slots). WireProgram fills all of them; nothing
// else in the program does, so what the program does is what this file
// says.
//
// The hooks, who fills them ("core" rows for the batch solve too, the others
// once the main frame exists) and who calls them:
// - DocumentHooks (platform/document.h): reportMessage, askToSave, askSavePath,
//   addToRecentFileList; filled with message box, the save question (No while quiet), the save
//   file dialog, the recent files; called by documents' open, save and close.
// - FloatDocHooks (base/float_doc.h): hideControlBar, addFrameToDockingWindow,
//   createDocumentAutomationObject; filled with the main frame's bars and left docking window; no
//   document objects yet; called by CFloatDoc close, CDockingTemplate.
// - ModelHooks (model/model_doc.h): mesher's four (core), loadString, waitCursor,
//   showStatusMessage, updateViews, zoomToFit, viewPickDistance, viewEditContext, zoomActiveView,
//   notifyProblemsOfModel, undoSettingsDialog, messageBox, silentOpen, createAutomationObject;
//   filled with MeshSpace::InstallMesher, InstallModelViewHooks, the model windows and dialogs of
//   views/, the open problems; called by the model document, undo, file reader, mesher.
// - DxfHooks, ModelFileHooks (model/): openDialog, exportDialog, escapeKeyDown, fileError,
//   showMessage; filled with views/model_file_dialogs.h, message boxes; called by DXF import and
//   export, mesh text export, model file reader.
// - SetProblemLabelSource (views/model_props.h): the labels of the problems using a model; filled
//   with the open problems' data; called by the model property sheet.
// - ViewHooks (views/view_hooks.h): statusBar, showContextBar, isActiveChildMaximized,
//   enableArcAngleBox, newPoint, timeLayerBox, timeLayerShown; filled with the main frame, its
//   bars, the automation point; called by drawing, plot and field views.
// - DataDocHooks, DataTreeHooks (data/): loadString, messageBox, currentTime, silent open,
//   isFrameVisible, currentProblem, the problems using a file or document, assignSummary,
//   readClipboard, runLabelSheet, collectMissingNames; filled with resources, message boxes, the
//   clipboard, InstallLabelSheets, the open problems; called by data documents and the data tree.
// - FormulaHooks, CurveCheckHooks (data/): loadString, messageBox, askYesNo; filled with
//   resources, message boxes; called by formulas, curve checks.
// - AppServices (problem/app_services.h): runCommand, newProblemSheet, activateDocument,
//   openCircuitDocument, selectLabelInViews; filled with the application's commands, the
//   new-problem wizard, the circuit template's windows (hidden documents for the solve and the
//   result windows), InstallProblemTreeServices; called by the problem document.
// - CircuitDocHooks (circuit/circuit_doc.h): checkBlockLabel (core: InstallCircuitBlockCheck),
//   currentTime, isSilentOpen, notifyProblemsOfCircuit, findOpenCircuit (with or without
//   windows); filled with the clock, the silent-open switch, the open problems and circuits;
//   called by circuit documents. The circuit template's frames (circuit/views/circuit_frame.h)
//   come with the main frame.
// - ProblemTreeHooks, ProblemPropertiesHooks (problem/views/): openReferenced,
//   bringMainWindowToFront, sendResultsCommand; filled with the problem's documents, the main
//   frame, the results views; called by the problem tree and properties sheet.
// - SolveDriverHooks (problem/solve_driver.h), SetRefineSettingsDialog,
//   SolveDialog::SetObserverFactory: postCommand, openResults, activateDocument, closeResults,
//   openModel; the refinement settings dialog; the progress window; filled with the field window,
//   problem/views/refine_settings_dialog.h, InstallSolveProgressWindows; called by the solve
//   driver and controllers.
// - stage slots (core): solvers, import, post-solve, refinement stages, derivative and range
//   steps; filled with solver/, problem/, post/ installers; called by the solve pipeline, the
//   results document.
// - the main frame: application commands, help services, can-close, menu pop-up; filled with
//   CCalvoraApp::OnAppCommand, the help store, SaveAllModified, the recent files; called by
//   CMainFrame.

class CCalvoraApp;
class CMainFrame;

// Without a frame: the headless core (mesher, label kinds, solvers, import,
// post-solve and refinement stages, the results document's steps); every
// question then takes its unattended answer. With the main frame: also
// every hook that needs windows or asks the user (save questions, file
// dialogs, message boxes, views, bars, the problem and data windows).
// Idempotent: a second call refills the same hooks.
void WireProgram(CCalvoraApp& app, CMainFrame* frame);

// Empties the hooks that reach the application object or its windows, so
// that nothing calls them once the program ends; the core's stage slots
// stay.
void UnwireProgram();

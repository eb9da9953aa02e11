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
// says. app/README.md lists every hook with who fills it and who calls it.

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

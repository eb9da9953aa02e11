#pragma once
// TGD's resource module: the texts, menus, shortcuts, tool-bar pictures and
// dialog templates of the label varier's windows. TGD is a program of its
// own, so its windows look their ids up in its own tables (the main
// program's module uses the same numbers for other things); the program's
// start sets this module as the loaded one. Texts the windows share with
// the documents and the engine (app_strings.h, engine_strings.h) are
// answered from those tables; an id none of them holds falls back to the
// built-in module of the process, when there is one, so the framework's
// own texts still come from there.

namespace Resources {
struct ModuleTable;
}

// Resource ids of the windows (menus, accelerator tables, tool bar).
inline constexpr unsigned kTgdIdrMainFrame = 128;
inline constexpr unsigned kTgdIdrSerial = 129;
inline constexpr unsigned kTgdIdrTolerance = 131;
inline constexpr unsigned kTgdIdrOptimization = 132;
// Dialog templates.
inline constexpr unsigned kTgdIddAbout = 100;
inline constexpr unsigned kTgdIddNewAnalysis = 151;
inline constexpr unsigned kTgdIddSerialForm = 178;
inline constexpr unsigned kTgdIddToleranceForm = 173;
inline constexpr unsigned kTgdIddOptimizationForm = 228;
inline constexpr unsigned kTgdIddHelp = 229;
inline constexpr unsigned kTgdIddRepeat = 136;
// The step dialog.
inline constexpr unsigned kTgdIddStep = 187;
// The points dialog (CPointsDlg).
inline constexpr unsigned kTgdIddPoints = 135;
inline constexpr int kTgdHelpPlaceholder = 1200;
// Pop-up menus of the views.
inline constexpr unsigned kTgdIdrResultsMenu = 137;
inline constexpr unsigned kTgdIdrValuesMenu = 138;
inline constexpr unsigned kTgdIdrStepsMenu = 142;

// Command ids of the windows beyond the framework's.
inline constexpr unsigned kTgdCmdUseCurrentProblem = 32772;
inline constexpr unsigned kTgdCmdMaximize = 32778;
inline constexpr unsigned kTgdCmdDelete = 32782;
inline constexpr unsigned kTgdCmdLoadSteps = 32787;
inline constexpr unsigned kTgdCmdNewSpecial = 32793;
inline constexpr unsigned kTgdCmdViewToolbar = 59392;
inline constexpr unsigned kTgdCmdViewStatusBar = 59393;
inline constexpr unsigned kTgdCmdHelpTopics = 57667;
inline constexpr unsigned kTgdCmdAbout = 57664;
inline constexpr unsigned kTgdCmdExit = 57665;
inline constexpr unsigned kTgdCmdNew = 57600;
inline constexpr unsigned kTgdCmdOpen = 57601;
inline constexpr unsigned kTgdCmdCopy = 57634;
inline constexpr unsigned kTgdCmdMruFirst = 57616;
inline constexpr unsigned kTgdCmdMruLast = 57631;

// The windows' own texts (the ids the views and dialogs use).
const char* TgdWindowString(unsigned id);
// TGD's module: its own tables, then the documents' and the engine's texts,
// then the process's built-in module.
const Resources::ModuleTable* TgdResourceModule();
// Makes TGD's module the loaded one (the program's start; tests).
void InstallTgdResources();

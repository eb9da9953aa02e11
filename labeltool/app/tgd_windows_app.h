#pragma once
// CTGDApp: TGD with its windows. It holds the three document templates
// (serial 129, tolerance 131, optimisation 132), each making its analysis
// in a maximised CTgdChildFrame with the kind's view; the main frame; the
// recent files (4, in the profile); and one analysis at a time: a new or
// opened analysis replaces the one held after it has been made, and a
// failed open keeps the old one.
//
// The single-instance channel: a running TGD listens on "TGD.dde" in the
// user's runtime folder; a second `TGD file.kta` hands the file over as an
// open command and ends (HandFileToRunningTgd), and the running one opens
// it without asking anything (its messages go back in the answer).
//
// What the engine and the documents ask of the user goes through the
// windows: the status bar, the wait cursor, message boxes, the progress
// window of the runs, and the save questions of the framework.

#include <iosfwd>
#include <memory>
#include <string>

#include "platform/doc_template.h"
#include "platform/recent_file_list.h"

class CTGDCommandLineInfo;
class CTGDDoc;
class CTGDView;
class CTgdMainFrame;
class TgdWindowsEngineUi;
namespace Dde {
class DdeServer;
}

class CTGDApp {
  public:
    CTGDApp();
    ~CTGDApp();
    CTGDApp(const CTGDApp&) = delete;
    CTGDApp& operator=(const CTGDApp&) = delete;

    // Start-up: the templates, the main frame, then the analysis the
    // command line asks for (a kind, the profile's kind, or a file); the
    // main window is shown and, with /U, asked to use the problem open in
    // Calvex. False when something could not be made or nothing opened
    // (said on standard error).
    bool InitInstance(const CTGDCommandLineInfo& info);
    // Runs the message loop until the main window closes; its exit code.
    int Run();
    // Stops the channel, drops the main program's connection.
    void ExitInstance();

    // ---- Commands ----
    void OnFileNew();
    // A new analysis of the profile's kind without the dialog (the kind tabs).
    void OnNewSpecial();
    void OnFileOpen();
    // Opens `path` as the analysis held (a recent file, a dropped file, the
    // channel); false when it did not open.
    bool OpenAnalysis(const std::string& path);
    void OnOpenRecentFile(unsigned command);
    void OnAppAbout();
    void OnHelp();

    // The one analysis and its view, or null.
    CTGDDoc* GetDocument() const { return m_pDocument; }
    CTGDView* GetView() const;
    CTgdMainFrame* GetMainFrame() const { return m_pMainFrame; }
    CRecentFileList& GetRecentFiles() { return *m_recent; }
    CDocTemplate* GetTemplate(int kind) const;
    int GetAnalysisKind() const { return m_nAnalysisKind; }
    // The help file: the first existing of the places beside the program
    // (see FindTgdHelpFile), else the contents page of TGD's book in the
    // package's help folder (see FindTgdHelpBook).
    std::string FindHelpFile() const;

    // The main window's placement in the profile.
    void SaveWindowPlacement();
    void RestoreWindowPlacement();
    // Makes the main window large enough to show the whole form of the
    // analysis' view (its first showing, before the stored placement).
    void FitMainWindowToForm();

  private:
    bool HandleCommand(unsigned id, int code, void* extra);
    // A new untitled analysis of `kind` that replaces the one held; with
    // `copySettings` it takes the old analysis' settings first.
    bool NewAnalysisOfKind(int kind, bool copySettings);
    void AdoptDocument(CTGDDoc* doc);
    bool CanReplaceDocument();
    void UpdateRecentMenu(class CMenu& menu);

    std::unique_ptr<CMultiDocTemplate> m_templates[3];
    std::unique_ptr<CRecentFileList> m_recent;
    std::unique_ptr<TgdWindowsEngineUi> m_engineUi;
    std::unique_ptr<Dde::DdeServer> m_channel;
    // What the process had before start-up installed the windows' own, put
    // back at the exit (a program that hosts TGD's windows keeps its own).
    struct Previous;
    std::unique_ptr<Previous> m_previous;
    CTgdMainFrame* m_pMainFrame = nullptr;
    CTGDDoc* m_pDocument = nullptr;
    int m_nAnalysisKind = 0;
    bool m_bUseCurrentProblem = false;
};

// The help file among the five places beside `programPath` (the program's
// folder with the program's name, "..\Help" with the program's name and
// with the title, "..\..\Help" with the title and with the program's name,
// each with the extension ".htm": the help is an HTML page); empty when
// none exists.
std::string FindTgdHelpFile(const std::string& programPath, const std::string& title);
// The contents page "tgd/index.htm" of TGD's book in the package's help
// folder: the folder CALVORA_HELP_DIR names when it is set, else the first
// of "help", "../help", "../../help" and "../share/calvora/help" beside the
// program that holds it; empty when none does.
std::string FindTgdHelpBook(const std::string& programPath);

// The channel's socket ("<runtime folder>/TGD.dde"), or empty with `error`.
std::string TgdChannelPath(std::string* error = nullptr);
// A start that names a file hands it to a running TGD: true when this start
// ends here (`exitCode` 0 when the running one opened it, 1 when it
// refused, reported on `err`); false when no TGD runs.
bool HandFileToRunningTgd(const std::string& path, std::ostream& err, int* exitCode,
                          const std::string& socketPath = {});

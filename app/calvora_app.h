#pragma once
// CCalvoraApp: the application object of Calvex.
//
// Start-up parses the command line, installs what the core libraries cannot
// reach on their own (the mesher's model hooks, the solvers and the
// post-solve stage in the problem's stage table, the label kinds of the data
// documents), registers the document templates of problems, models and the
// data kinds with the document manager and hands them to the problem's
// application services.
//
// A start without the solve-and-exit switch opens the main window
// (StartWindows): the main frame at the position the last session left it
// (clipped to the screens) and the files the command line names opened in
// their windows. Run then runs the message loop until the main window
// closes. A start for clients (automation, embedding) or a quiet one asks
// nothing and opens no start page; without help, a start says so once (on
// the status bar, or on the error stream when no user is there). A start
// for clients serves the single-instance channel only once the user takes
// the program over. No start changes the working folder: the program finds its own
// files by path from the program, and the file dialogs start in the user's
// last folder (ui/user_folder.h).
//
// The solve-and-exit start needs no window:
//
//   Calvex -SolveAndExit <problem file or pattern>...
//
// Each listed problem is opened without views, solved on the calling thread
// and closed, in the order of the command line. A listed file that does not
// exist (or no longer exists when its turn comes) and a pattern that matches
// no file are reported and count as failures; a file that cannot be read is
// reported as the problem document reports reading errors; a failed solve
// is reported on standard error and the next file is solved. The program
// runs unattended for the whole batch: no question is asked, every message
// box takes its default answer and its text goes to standard error.
//
// Exit status: 0 when every listed problem was solved, 1 when any was
// missing, could not be read or failed to solve, 2 when a start that needs
// windows finds no window system (after the usage text).

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class ApplicationAutomation;
class CDocManager;
class CDocTemplate;
class CCVCommandLineInfo;
class CMainFrame;
class CRecentFileList;
class ProgramModules;
struct MSG;
namespace Dde {
class DdeServer;
}
struct RECT;

// Exit codes of the program.
inline constexpr int kExitSolved = 0;
inline constexpr int kExitSolveFailed = 1;
inline constexpr int kExitUsage = 2;

// Resource strings of the headless application (texts of this program's
// own; the switch words are strings 106 and 109).
inline constexpr unsigned kIdsAppUsage = 590;            // the usage text, "%s" = program name
inline constexpr unsigned kIdsAppSolveFailed = 592;      // "%s" path, "%s" reason
inline constexpr unsigned kIdsAppOpenFailed = 593;       // "%s" path
inline constexpr unsigned kIdsAppFailureUnknown = 594;   // reason when the solve left none
inline constexpr unsigned kIdsAppSolved = 595;           // "%s" path (only with --verbose)
inline constexpr unsigned kIdsAppNoSuchFile = 596;       // "%s" argument
inline constexpr unsigned kIdsAppNoMatch = 597;          // "%s" pattern
inline constexpr unsigned kIdsAppNoWindowKind = 598;     // "%s" path of a kind without windows
inline constexpr unsigned kIdsAppNoDisplay = 599;        // the window system did not start
inline constexpr unsigned kIdsAppCommandNotBuilt = 589;  // a command this build cannot run
inline constexpr unsigned kIdsAppServerEntries = 587;    // the server's registry entries failed
inline constexpr unsigned kIdsAppWorkCopy = 6010;        // "%s" copy's folder, "%s" blocker
inline constexpr unsigned kIdsAppWorkCopyKept = 6011;    // the same, an earlier copy opened
inline constexpr unsigned kIdsAppWorkCopyAsk = 6012;     // title of the folder question
inline constexpr unsigned kIdsAppWorkCopyFailed = 6013;  // "%s" problem, "%s" reason
inline constexpr unsigned kIdsAppWorkCopyElsewhere = 6014;  // "%s" problem, "%s" reason
inline constexpr unsigned kIdsAppSolveWaits = 6020;  // "%s" problem: the user's other run solves it
inline constexpr unsigned kIdsAppSolveNoTurn = 6021;  // "%s" problem, "%s" why no turns

// Document strings of the templates (fields of CDocTemplate::DocStringIndex).
inline constexpr unsigned kIdrProblem = 129;
inline constexpr unsigned kIdrModel = 130;
inline constexpr unsigned kIdrDataES = 131;
inline constexpr unsigned kIdrDataMS = 132;
inline constexpr unsigned kIdrDataHT = 133;
inline constexpr unsigned kIdrDataCF = 134;
inline constexpr unsigned kIdrDataHE = 135;
inline constexpr unsigned kIdrDataSA = 136;
inline constexpr unsigned kIdrDataEC = 137;

// The folder of the shipped example problems: the profile's choice (key
// string 570 of section 550) when set, else the first folder that holds
// examples (some <name>/<name>.pbm) of: "examples" beside the program,
// ../share/calvora/examples (an installed program), "examples" one, two or
// three levels above the program's folder (the source tree of a build,
// where scripts/run-example keeps them); else empty.
std::string GetDefaultExamplesFolder();

class CCalvoraApp {
  public:
    CCalvoraApp();
    // Closes every document still open and releases the templates.
    ~CCalvoraApp();
    CCalvoraApp(const CCalvoraApp&) = delete;
    CCalvoraApp& operator=(const CCalvoraApp&) = delete;

    // The start-up sequence over the program's arguments (argv[0] is the
    // program). Returns true to enter the message loop (never, until the
    // window layer exists) and false to end; ExitInstance then gives the
    // exit code. Every text goes to `err` (standard error by default).
    bool InitInstance(int argc, const char* const* argv);
    // The exit code of the run (kExit*).
    int ExitInstance();
    // InitInstance, then ExitInstance: what main does.
    int Run(int argc, const char* const* argv);

    // Wires the program (the mesher, the label kinds, the scalar, stress and
    // AC solvers with their import, post-solve and refinement stages, the
    // windows' hooks) and creates the templates; done by InitInstance,
    // idempotent.
    void InstallServices();

    // The solve-and-exit loop over full paths: opens, solves and closes each
    // problem. Answers how many were missing, could not be read or failed to
    // solve. Runs unattended for its duration.
    int SolveListedProblems(const std::vector<std::string>& paths);

    // The windowed start: the main frame, its placement from the profile,
    // the listed files opened. False (and the exit code set) when
    // the window system or the main frame cannot start.
    bool StartWindows(const CCVCommandLineInfo& info);
    // The main frame while its window exists; null before and after.
    CMainFrame* GetMainFrame() const;
    CDocManager* GetDocManager() const { return m_pDocManager.get(); }
    // Opens a file of any known kind in its window; null when it cannot be
    // opened (the reason has been shown).
    class CDocument* OpenDocumentFile(const std::string& path);
    // A document the user asked for (a recent file, a dropped file, an
    // example of the help pane, a second start's file): the user takes
    // over a program that automation started, then the document opens.
    // A problem the user cannot solve where it lies opens as a copy in the
    // user's folder (app/work_copy.h), which the status bar names; when no
    // copy can be made there the user is asked where it goes (Cancel opens
    // nothing).
    class CDocument* OpenDocumentForUser(const std::string& path);
    // The application's commands: 57600 new problem, 57601 open (its
    // dialog starts in the user's folder, which then follows the chosen
    // file), 57664 about, 57665 exit, 32700 batch solve (with their command
    // states).
    bool OnAppCommand(unsigned id, int code, void* extra);

    // The files the user opened last (null before the windows start).
    CRecentFileList* GetRecentFileList() const { return m_pRecentFiles.get(); }
    // The program's message filter: a plain press of F1 (no Shift, Ctrl or
    // Alt, not a repeat) is consumed, so that the help key never starts
    // the framework's own help; context help goes through the help pane.
    static bool PreTranslateMessage(MSG* msg);

    // Where reports go (standard error by default); tests point it at a
    // string stream.
    void SetErrorStream(std::ostream& err) { m_pErr = &err; }
    // Where the help text goes (standard output by default).
    void SetOutputStream(std::ostream& out) { m_pOut = &out; }
    // With verbose set, each solved problem is also named on the error
    // stream (switch "verbose").
    void SetVerbose(bool on) { m_bVerbose = on; }

    // The libraries loaded at start (null before InitInstance).
    const ProgramModules* GetProgramModules() const { return m_pModules.get(); }

    CDocTemplate* GetProblemTemplate() const { return m_pProblemTemplate; }
    CDocTemplate* GetModelTemplate() const { return m_pModelTemplate; }
    // The circuit template (145): circuit files (kcr) in the circuit editor.
    CDocTemplate* GetCircuitTemplate() const { return m_pCircuitTemplate; }
    // Data template of problem kind 0-8 (kinds 3 and 7 share the templates
    // of 2 and 1); null for other kinds.
    CDocTemplate* GetDataTemplate(int kind) const;

  private:
    void CreateTemplates();
    // Starts serving the single-instance channel (once; not while there is
    // no main frame). A start for clients calls it when the user takes the
    // program over.
    void StartSingleInstanceChannel();
    // Reports a start that cannot go on: on the error stream, and in a box
    // for a desktop start.
    void ReportStartFailure(int argc, const char* const* argv, const std::string& message);
    void PrintUsage(const char* program, std::ostream& out);
    // For OpenDocumentForUser: `opened` becomes the user's copy of a
    // problem that cannot be solved where it lies, and `note` what the
    // status bar says of it; false when no copy was made (the user
    // cancelled, or the failure was shown).
    bool WorkCopyForUser(const std::string& path, std::string* opened, std::string* note);

    std::unique_ptr<CDocManager> m_pDocManager;
    CMainFrame* m_pMainFrame = nullptr;            // owns itself; null after it is gone
    std::unique_ptr<Dde::DdeServer> m_pDdeServer;  // the single-instance channel
    // The application object's binding to this program (app/app_automation.h)
    // while the windows run; it registers the running object on an
    // automation start.
    std::unique_ptr<ApplicationAutomation> m_pAutomation;
    std::unique_ptr<CRecentFileList> m_pRecentFiles;
    std::unique_ptr<ProgramModules> m_pModules;  // Lexipack and Corvane, while loaded
    CDocTemplate* m_pProblemTemplate = nullptr;
    CDocTemplate* m_pModelTemplate = nullptr;
    CDocTemplate* m_pCircuitTemplate = nullptr;
    CDocTemplate* m_pDataTemplates[9] = {};
    std::ostream* m_pErr;
    std::ostream* m_pOut;
    bool m_bVerbose = false;
    int m_nExitCode = kExitSolved;
};

#pragma once
// CTGDDoc: what the three analysis documents (serial, tolerance,
// optimisation) share: the base problem and its working folder, the result
// values, variations, problems and compound contours (CLAnalysisData), the
// settings and generation times, the file header and the common tail of the
// analysis files, copying settings into a new analysis, and cleaning the
// generated files.
//
// The documents hold no windows; a view shows them through the pointers it
// sets and the UpdateView hook. Paths are native inside the program and
// stored in the files' backslash form, relative to the document's folder
// where they lie below it (".\p\b.pbm"), so a document moved with its
// folder still finds its base problem.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/problem_record.h"
#include "platform/document.h"

class CArchive;
class Profile;

// The program's settings: HKEY_CURRENT_USER\Software\Norvelle\Calvora Tagdrift.
Profile& TgdProfile();

// Whether the analysis file `file` is worked on where it lies: the file and
// its folder can be written. An installed example cannot: the user works on
// a copy saved elsewhere, and only that copy is a recent file.
bool AnalysisWorkedOnWhereItLies(const std::string& file);

// The files' form of `path` as seen from `documentFolder` (native, ending
// with "/", or empty): ".\" and the rest when the path lies below the folder
// (ASCII case ignored), else the whole path; backslash separators.
std::string StoreDocumentRelativePath(const std::string& documentFolder, const std::string& path);
// The native path of a stored text: ".\rest" is joined to the document's
// folder when there is one; anything else is the text in native form. Runs
// of separators become one, so that a path stored again reads as itself.
std::string ResolveDocumentRelativePath(const std::string& documentFolder,
                                        const std::string& stored);
// The folder of the file an archive reads or writes (with its final "/"),
// or empty when the archive has no named file.
std::string ArchiveDocumentFolder(CArchive& ar);

// The framework's time form: the marker 0x8000000A and 64-bit seconds; a
// reader that finds another first value takes it as a 32-bit time.
void SerializeTgdTime(std::int64_t& seconds, CArchive& ar);

inline constexpr int kNoPlotAxisChoice = -1;  // the step or run number
inline constexpr int kLastViewPage = 5;
// The pages a run shows: its results, and a tolerance run's statistics.
inline constexpr int kTgdResultsPage = 3;
inline constexpr int kTgdStatisticsPage = 5;

class CTGDDoc : public CDocument, public CLAnalysisData {
  public:
    CTGDDoc();
    ~CTGDDoc() override;

    // Tests the file, takes it as the base problem (working folder beside
    // it), opens it in the main program and remembers it in the profile.
    // A problem that cannot be solved where it lies, or whose working
    // folder cannot be made or written there (an installed example), is
    // replaced by the user's copy the main program gives (its WorkingCopy,
    // under ~/Calvora/), which the user is told; the working folder is then
    // beside the copy. A missing or unreadable file is reported (151, 152)
    // and changes nothing; false also when the main program cannot open it
    // or cannot be reached. A failed call of the main program (no copy can
    // be made) throws ComError with its reason, changing nothing.
    virtual bool SetBaseProblem(const std::string& path);
    // "Steps", "Variations", "Variations or goal" ("???" here).
    virtual std::string GetSettingsName() const;
    // 0 serial, 1 tolerance, 2 optimisation.
    virtual int GetAnalysisKind() const;

    bool OnNewDocument() override;
    // Reads the analysis. A base problem it names that cannot be worked on
    // where it lies, or whose working folder cannot be made or written there
    // (an analysis installed with its base problem), is then replaced as
    // SetBaseProblem replaces a chosen one: by the user's copy the main
    // program gives, the working folder beside it, the user told (and the
    // text kept in m_strWorkingCopyNotice). Such an analysis is not marked
    // modified: opening it again comes to the same copy. The main program
    // is only reached when the base problem or working folder looks
    // unwritable here; when it cannot be reached, or makes no copy, the
    // analysis still opens as it was read (its first run then says why).
    bool OnOpenDocument(const std::string& path) override;
    // A file the user cannot write (an installed analysis) is never saved
    // over: Save then asks where to save, as Save As does.
    bool DoFileSave() override;
    // Where Save As proposes to save: the analysis's own path, or, when
    // that cannot be written, the same name beside the base problem (the
    // user's copy, for an installed analysis); the title when the analysis
    // was never saved.
    std::string ProposedSavePath() const;
    // The file header: version, flag, base problem (relative), problem type.
    void Serialize(CArchive& ar) override;

    // Gives an analysis with a base problem and no working folder the one
    // beside its base problem ("<folder>/<name>_TGD_Files"); a folder
    // already set is kept.
    void EnsureWorkingFolder();
    // Appends the base problem record (step 0) to an empty problem list.
    void AddBaseProblemRecord();
    // Refreshes the views that show the analysis (none without windows).
    virtual void UpdateView() { UpdateAllViews(nullptr); }
    // Asks the views to show `page` (a run shows its results as they come).
    static constexpr std::intptr_t kShowPageHint = 0x7061;
    void ShowViewPage(int page) { UpdateAllViews(nullptr, kShowPageHint, &page); }
    // The common tail: folders, times, recorded files, flags, contour, page.
    void SerializeCommon(CArchive& ar);
    // The compound contours: count, then per contour its actions and its
    // deleted mark.
    void SerializeContourList(CArchive& ar);
    // Takes the base problem with its working folder, contours, values and
    // (converted between the kinds) steps or variations of `old`; see the
    // kinds' AppendStepsFrom and AppendVariationsFrom.
    void CopySettingsFrom(CTGDDoc& old);
    // Every value's statistics back to no value, no missing results.
    void ResetValueResults();
    // Deletes the numbered files of the working folder of the base problem
    // (never a folder named by the file); false, deleting nothing, when the
    // folder is not a "..._TGD_Files" folder or climbs with "..".
    bool DeleteGeneratedFiles();
    // The folder DeleteGeneratedFiles would clean, or empty when it refuses.
    std::string FolderToClean() const;
    // Notes the base problem's files when its record (step 0) is solved or
    // generated; `model`, `data` and `library` are its referenced files.
    void RecordBaseProblemState(const std::string& model, const std::string& data,
                                const std::string& library);

    // The generated problems must be made again: never generated, settings
    // changed since, another base problem, or one of the base problem's
    // recorded files changed on disk since.
    bool ProblemsOutdated() const;
    // Makes the progress window of a run (none when the program installed
    // no maker); the caller owns it.
    static std::unique_ptr<ProgressSink> MakeProgress(const std::string& title, int range);
    static inline std::function<std::unique_ptr<ProgressSink>(const std::string&, int)>
        s_makeProgress;

    // Serial documents add steps; the other kinds answer false.
    virtual bool HasSteps() const { return false; }
    // Serial: the steps of `old`'s variations; the others: nothing.
    virtual bool AppendStepsFromVariations(const std::vector<CLVariation>&) { return false; }
    // The steps of a serial document turned into variations (first action of
    // every step that has one).
    virtual std::vector<CLVariation> VariationsFromSteps() const { return {}; }

    std::int32_t m_nProblemType = 0;
    std::string m_strPlotContour;
    std::int32_t m_nPage = 0;
    std::int64_t m_tSettings = 0;
    std::int64_t m_tGenerated = 0;
    std::string m_strRecordedBaseProblem;
    std::string m_strRecordedModel;
    std::string m_strRecordedData;
    std::string m_strRecordedLibrary;
    bool m_bGenerationOk = true;
    std::int32_t m_nPlotKind = 0;
    std::int32_t m_nPlotX = kNoPlotAxisChoice;
    std::int32_t m_nPlotY = 0;
    std::int32_t m_nVersion = 2001;
    std::int32_t m_nHeaderFlag = 1;
    std::array<std::int32_t, 4> m_nReserved{};
    // What the user was last told of the base problem replaced by the
    // user's copy (opening the analysis or choosing its base problem); empty
    // when an opening replaced nothing. A client of the server gets it as
    // the answer to its Open.
    std::string m_strWorkingCopyNotice;
    // The user has just answered whether to save this analysis before it is
    // replaced (the kind tabs ask as the tab is clicked): the new analysis
    // that replaces it asks no more. Taken back by that replacement.
    bool m_bReplacementAgreed = false;

  protected:
    // The base problem to work on for `path`: `path` itself, or the user's
    // copy the main program gives when `path` cannot be solved where it lies
    // or `folderUsable` is false (its working folder cannot be made or
    // written), the user told of the copy. Empty when the main program
    // cannot be reached; a failed call (no copy can be made) throws
    // ComError.
    std::string WorkableBaseProblem(const std::string& path, bool folderUsable);
    // The four reserved ints written four times (the last group read wins).
    void SerializeReservedInts(CArchive& ar);
    // The text "Reserved" twice and the int 56 twice that end every kind's
    // file; read and dropped.
    void SerializeClosingPlaceholders(CArchive& ar);
};

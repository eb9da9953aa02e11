#pragma once
// CLProblem: the label varier's record of one generated problem (or, with
// step 0, of the base problem): its numbering and titles, the names of its
// files in the working folder, its collected results (CLResult) and the
// changes applied to it (CLChange); and CLAnalysisData, what the engine
// needs of the analysis document that owns the problems.
//
// Opening, copying, solving and collecting through the main program are
// the connection's (problem_operations.h); everything here is headless.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "labeltool/engine/change.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/label_records.h"
#include "labeltool/engine/value_descr.h"
#include "labeltool/engine/variation.h"

class CArchive;
class ProgressSink;
class CrtRandom;

// One collected value, stored as a raw 24-byte record: the status word,
// four bytes of padding, the value and a second value (1e40: none).
struct CLResult {
    std::int32_t m_nStatus = 0;
    double m_dValue = -123456.0;
    double m_dSecond = -123456.0;

    bool operator==(const CLResult&) const = default;
};
inline constexpr double kNoSecondValue = 1e40;
inline constexpr std::size_t kResultRecordBytes = 24;

// The count, then the records as one block.
void SerializeResults(std::vector<CLResult>& results, CArchive& ar);

struct CLProblem;

// What the engine reads and writes of the analysis that owns the problems.
struct CLAnalysisData {
    std::string m_strBaseProblem;     // the base problem's file
    std::string m_strWorkingFolder;   // <base folder>/<base name>_TGD_Files
    std::string m_strGeneratedFolder; // where the present generated problems are
    bool m_bFilesMissing = false;     // generated files must be made again
    std::vector<CLValDescr> m_values;
    std::vector<CLVariation> m_variations;
    std::vector<CLContour> m_contours;
    std::vector<CLProblem> m_problems;  // element 0 the base problem (or nominal run)
    // Optimisation.
    int m_nMaxRuns = 20;
    int m_nFailedRuns = 0;
    double m_dBestObjective = -123456.0;
    double m_dBestValue = -123456.0;

    // Maps a results-list value index beyond the value descriptions to a
    // change and a component (a free move shows two columns); false when
    // none matches.
    bool VariationOfColumn(int n, int& change, bool& second) const;
};

// The working folder of a base problem: beside it, named after it with the
// suffix "_TGD_Files" ("/w/base.pbm" gives "/w/base_TGD_Files").
std::string WorkingFolderFor(const std::string& baseProblem);

struct CLProblem {
    std::int32_t m_nStep = 0;     // 0 the base problem
    std::int32_t m_nSubstep = 0;  // 1 the step's own problem, 2, 3 ... its substeps
    std::int32_t m_nIndex = 0;    // position in the problem list
    std::vector<CLResult> m_results;
    std::vector<CLChange> m_changes;
    CLAnalysisData* m_pOwner = nullptr;  // not owned
    bool m_bModelChanged = false;
    bool m_bDataChanged = false;
    bool m_bCircuitChanged = false;
    // The paths noted when the problem was made; CloseFiles closes them.
    std::string m_strModelPath;
    std::string m_strProblemPath;
    // The base data file's extension ("dat"), noted when the problem was
    // made; generated data files keep it.
    std::string m_strDataExtension;
    // The base problem's referenced files, as the main program answered
    // them (step 0 names these rather than generated names).
    std::string m_strBaseModelPath;
    std::string m_strBaseDataPath;
    std::string m_strBaseCircuitPath;
    // The main program's problem object, once opened; never stored, and not
    // carried into the problem list by AddProblem.
    CvObject m_pProblem;

    CLProblem() = default;
    explicit CLProblem(CLAnalysisData* owner) : m_pOwner(owner) {}

    // Generated names in the generated folder: "3.pbm", "3_2.pbm"; step 0
    // names the base problem's own files.
    std::string GetProblemPath() const;
    std::string GetModelPath() const;
    std::string GetDataPath() const;
    std::string GetCircuitPath() const;
    // The prefix of this problem's private linked problems: "<folder>/3_L".
    std::string GetLinkPrefix() const;
    // "0", "3", "3_2".
    std::string GetShortId() const;
    // form 1: "problem 3_2" / "base problem"; capitalised: "Problem 3_2".
    std::string GetTitle(int form, bool capitalise) const;
    // Renumbers as the next step (substep 1) or the next substep.
    void Renumber(bool asSubstep);

    // -1: the index; below the number of values: the result's value; higher:
    // the value of a change column; -123456 when nothing matches.
    double GetValue(int n) const;
    // The short id for -1; else the value's text, with " / " and a second
    // value when that is a real value different from the first.
    std::string GetValueText(int n) const;

    // Copies the variations into the changes (values kept; new ones fresh).
    void CopyVariations(const std::vector<CLVariation>& variations);
    // Every change at the value that leaves the problem unchanged.
    void SetNeutralChanges();
    // The changes' parameters as optimisation variables; a first parameter
    // that is -123456 or outside its range becomes the range's middle, and
    // `inside` turns false.
    void GetParameterVector(NominalReader* reader, std::vector<double>& values, bool& inside) const;

    // step, substep, index, results, and in tolerance analyses and
    // optimisations the changes.
    void Serialize(CArchive& ar);

    // --- Through the main program (problem_operations.cpp) ---------------
    // Opens the problem file (the base problem with `useBasePath`) and,
    // with `loadModel`, its model. A missing file is reported (for a
    // generated problem with the hint to get the results again, and
    // m_bFilesMissing set); false then.
    bool Open(bool loadModel, bool useBasePath);
    // Renumbers as the next step or substep and writes its problem and data
    // files as a copy of the problem held now; false when the copy failed.
    bool Create(bool asSubstep);
    // Saves the documents the change flags name.
    bool SaveFiles();
    // Closes the model and the problem without saving.
    bool Close();
    // Close when a problem is held; a failure of the main program is let go
    // (the problem stays open there, nothing is lost).
    void CloseIfOpen();
    // Closes the documents on the noted paths, so they can be written again.
    void CloseFiles();
    // Applies every change; false at the first that fails.
    bool ApplyChanges();
    // Meshes and solves: 0 solved (results open), 1 the problem cannot be
    // opened, 2 cancelled. Throws CTGDException when the solve ends without
    // results (also when it runs longer than `timeLimitSeconds`, 0: none).
    int Solve(ProgressSink* progress, const std::string& prefix, int timeLimitSeconds = 0);
    // One result per value description.
    bool CollectResults(const std::vector<CLValDescr>& values);
    // The generation sequences of tolerance runs and optimiser trials.
    // notMade: the problem could not be made at all (the base problem does
    // not open, the working folder or the copy failed; said already), so no
    // run of the analysis can be; changesFailed: made, but a change could
    // not be applied, which fails this run only.
    enum class Generated { made, changesFailed, notMade };
    Generated GenerateRandomRun(const std::vector<CLVariation>& variations, CrtRandom& random);
    Generated GenerateFromValues(const std::vector<double>& values, bool asCoordinates,
                                 const std::vector<CLVariation>& variations);
    Generated PrepareNominalRun(const std::vector<CLVariation>& variations);
    Generated PrepareStartValues(const std::vector<CLVariation>& variations);

    // --- Showing results in the main program (result_showing.cpp) -------
    // Opens the solved problem's results and activates them, at `time`
    // when the problem is time-dependent (kNoTime: as they open).
    // An unsolved problem says so (text 149); a failure of the main
    // program is reported (text 196). False then.
    bool ShowResults(double time);
    // Shows the results along `contour` (a compound contour's text, else a
    // label name) as a table or an X-Y plot. An X-Y plot of a contour of
    // several parts is refused with text 166; a failure of the main
    // program is reported (text 197). False when nothing was shown.
    bool ShowContourResults(const std::string& contour, bool asTable, double time);
    // After ShowResults: the X-Y plot of `value` along its contour, set to
    // the value's quantity. An integral shows no plot (true); a contour of
    // several parts is refused with text 166, a contour that cannot be made
    // ends quietly (false). Failures of the main program pass as ComError.
    bool ShowValuePlot(const CLValDescr& value);
};

// A solve that ended without results: its message.
class CTGDException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The problem list's count and elements; after loading, every owner is
// `owner`.
void SerializeWithOwner(CLAnalysisData* owner, std::vector<CLProblem>& problems, CArchive& ar);
// Appends a copy numbered with its position; returns the position.
int AddProblem(CLAnalysisData& analysis, const CLProblem& problem);
// The name of link i under a prefix ("<prefix>1.pbm") and the prefix of its
// own links ("<prefix>1_L").
std::string LinkedProblemPath(const std::string& prefix, int link);
std::string LinkedProblemPrefix(const std::string& prefix, int link);

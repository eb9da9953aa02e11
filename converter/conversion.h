#pragma once
// One conversion: set-up of both sides (the main program's data document
// through its automation objects, a workbook in memory), the name links,
// the list of labels to convert, the run and the end (CloseAll).
//
// The version of the main program is checked as numbers (5.2 to 5.5 pass,
// newer asks, older refuses) before any file is opened. Every failure is a
// message through the message box function; the caller learns of it from
// StopFlag.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter/association_edits.h"
#include "converter/command_line.h"
#include "converter/name_map.h"
#include "converter/property_model.h"
#include "converter/value_checks.h"
#include "platform/com/com_ptr.h"
#include "platform/spreadsheet/workbook.h"

namespace Morphadex {

class LabelProvider;
class ProviderExcel;

struct LabelEntry {
    LabelKind kind = LabelKind::Blocks;
    std::string name;
    bool wellDefined = false;
    bool ticked = true;
};

struct RunResult {
    int total = 0;         // labels selected
    int converted = 0;     // labels written
    int skipped = 0;       // labels a value check skipped
    bool stopped = false;  // StopFlag ended the run: nothing is to be saved
    bool ended = false;    // RequestEnd ended the run: what was converted is kept
    // A line per label and workbook column whose value reached no property
    // of the data file (the column is not linked, or linked to a name the
    // destination has no property of): the label was converted without it.
    std::vector<std::string> notes;
};

class Conversion : public AssociationSides {
  public:
    // `asker` answers the value checks; `associationFolder` holds Assoc.ini.
    Conversion(RunOptions options, ValueAsker asker, std::string associationFolder);
    ~Conversion() override;

    // Both paths checked (CheckFiles). False after a message (StopFlag set).
    bool Setup(const FileCheck& files);
    bool AssociationsDefined() const override;
    // The source labels the options select, blocks, then edges, then
    // vertices.
    std::vector<LabelEntry> ListLabels();
    // Converts the ticked entries. `progress` (may be empty) is told after
    // each label with its caption ("Converting a.des to b.xlsx : 33%");
    // `pump` (may be empty) runs pending events between labels.
    RunResult Run(
        const std::vector<LabelEntry>& entries,
        const std::function<void(int done, int total, const std::string& caption)>& progress,
        const std::function<void()>& pump);
    // Writes the destination file now (the data document saved, or the
    // workbook written, the old .xlsx kept as <name>.bak.xlsx), so that a
    // run is reported as done only once its file exists. A failure is shown
    // as message 1033 with the reason and answers false. Once written, the
    // destination is not written again until the next run.
    bool WriteDestination(std::string* notes = nullptr);
    // The end: the destination is written unless `stop` (or StopFlag) and
    // both sides are closed; `notes` receives what the end did. True when
    // the destination was written (here or by WriteDestination).
    bool CloseAll(bool stop, std::string* notes = nullptr);

    // Ends a run at its next check, keeping what was converted (the
    // progress window's Cancel).
    void RequestEnd() { m_endRequested = true; }
    // The filters of the next ListLabels.
    void SetOptions(const RunOptions& options) { m_options = options; }
    bool StopFlag() const { return m_stop; }
    void SetStopFlag() { m_stop = true; }
    bool* StopFlagPointer() { return &m_stop; }
    const FileCheck& Files() const { return m_files; }
    Provider* SourceProvider(LabelKind kind) const override;
    Provider* DestinationProvider(LabelKind kind) const override;
    Map* Links(LabelKind kind) const override;
    // Puts another map in place of a kind's links (the association
    // window's Cancel).
    void ReplaceLinks(LabelKind kind, std::unique_ptr<Map> links) override {
        m_links[Index(kind)] = std::move(links);
    }
    int Direction() const override { return m_files.direction; }
    std::string SourcePath() const override { return m_files.sourcePath; }
    std::string DestinationPath() const override { return m_files.destinationPath; }
    ValueChecks& Checks() { return m_checks; }

  private:
    bool Fail(int message, const std::string& p1 = {});
    bool StartMainProgram();
    bool SetupDataSide(bool source);
    bool SetupBookSide(bool source);
    static int Index(LabelKind kind) { return 3 - static_cast<int>(kind); }

    RunOptions m_options;
    std::string m_associationFolder;
    FileCheck m_files;
    bool m_stop = false;
    bool m_endRequested = false;
    bool m_createdDestination = false;  // set-up made the destination data file
    bool m_destinationWritten = false;  // written since the last run
    ValueChecks m_checks;
    ComPtr<IDispatch> m_application;
    ComPtr<IDispatch> m_dataDocument;
    std::unique_ptr<Spreadsheet::Workbook> m_book;
    std::array<std::unique_ptr<Provider>, 3> m_source;
    std::array<std::unique_ptr<Provider>, 3> m_destination;
    std::array<std::unique_ptr<Map>, 3> m_links;
};

}  // namespace Morphadex

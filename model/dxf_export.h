#pragma once
// Export of a model: the export file dialog (DXF or mesh text, whole model
// or selection), and the DXF writer.
//
// The DXF file is minimal: a HEADER section with the angle settings and the
// model's extents, and an ENTITIES section with one LINE or ARC per user
// edge and one POINT per vertex, in the model's length unit. Every group is
// two lines ending in CR LF: the code right-aligned in five columns, then
// the value (reals with six decimals).
//
// Failures: a file that cannot be created or written is reported with
// message 30017 (the file's path and the system's reason): as a warning in
// an interactive context, as CComException(30017) to automation callers.
// Nothing is reported as success that was not written.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/geometry.h"

class CFile;
class CFileException;
class ReplacingFile;

namespace ModelOnlySpace {
struct maNode;
struct maEdge;
}  // namespace ModelOnlySpace

namespace ModelSpace {

class CModelDocImpl;
struct EditContext;
class CExportFileDialog;

// Resource ids of the import and export.
namespace DxfText {
inline constexpr int kEscapeStop = 105;         // the import was stopped by Escape
inline constexpr int kWriteError = 30017;       // "%s" the file could not be written
inline constexpr int kReadError = 30016;        // "%s" and "%d" the line
inline constexpr int kOpenError = 30036;        // "%s" the path, "%s" the reason
inline constexpr int kImportName = 32137;       // the undoable operation
inline constexpr int kAllFilesFilter = 32767;   // "All files (*.*)|*.*||"
inline constexpr int kDxfFilesFilter = 32768;   // "DXF files (*.dxf)|*.dxf|"
inline constexpr int kDxfExtension = 32769;     // "dxf"
inline constexpr int kFilterHead = 32770;       // text in front of the filters
inline constexpr int kExportTitle = 32771;      // the export dialog's title
inline constexpr int kMeshExtension = 32776;    // "txt"
inline constexpr int kMeshFilesFilter = 32777;  // "DXF files|...|Mesh text files|..."
inline constexpr int kExportButton = 32779;     // the OK button's text
inline constexpr int kFileInDxf = 61877;        // "%s" the file name
}  // namespace DxfText

// The text of a resource id of the DXF and mesh text pieces: the program's
// text (ModelHooks::loadString) or a built-in English one.
std::string DxfResourceText(int id);

// Export kinds of an ExportRequest.
enum ExportKind : int32_t {
    kExportDxf = 0,
    kExportMeshText = 1,
    kExportNone = 2,
};

// What the export writes: the target path (in/out), the kind and whether
// the whole model or only the selection is written (out).
struct ExportRequest {
    std::string path;
    int32_t kind = kExportDxf;
    bool wholeModel = true;
};

// The user-interface pieces that the import and the exports call. Every
// hook may be empty; the comment says what happens then.
struct DxfHooks {
    // The import's open-file dialog: default extension and filter given;
    // true with the chosen path on OK. Empty: cancelled.
    std::function<bool(const std::string& extension, const std::string& filter, std::string& path)>
        openDialog;
    // Runs the export file dialog (call OnInitDialog, then OnScopeClicked
    // for clicks); true on OK with `path` and `filterIndex` set. Empty:
    // cancelled.
    std::function<bool(CExportFileDialog& dialog)> exportDialog;
    // Whether the user pressed Escape since the import began (each press
    // answers true once). Empty: never.
    std::function<bool()> escapeKeyDown;
    // The framework's report of a file exception. Empty: a message box
    // (ModelHooks::messageBox, id 0) with the exception's text.
    std::function<void(const CFileException& error)> fileError;
};

DxfHooks& GetDxfHooks();

// Shows the framework's report of a file exception.
void ReportFileError(const CFileException& error);
// Shows a warning message box with the text (ModelHooks::messageBox).
void ShowDxfMessage(int id, const std::string& text);
// True when Escape is down; shows message 105 first.
bool CheckEscapeKey();

// The save dialog of the export with its scope buttons, headless: the hook
// that shows it reads and sets these fields.
class CExportFileDialog {
  public:
    static constexpr int kTemplateId = 1089;
    static constexpr int kWholeModelButton = 1139;
    static constexpr int kSelectionButton = 1140;

    explicit CExportFileDialog(bool selectionOnly);

    // Both scope buttons are enabled only when there is a selection;
    // 1140 is checked when the flag is set, 1139 otherwise; the OK button
    // reads string 32779.
    void OnInitDialog();
    // A click on either scope button: the flag follows button 1140.
    void OnScopeClicked(int buttonId);

    // The dialog's set-up.
    std::string defaultExtension;
    std::string fileName;
    std::string filter;
    std::string title;
    // The state of the controls after OnInitDialog.
    bool scopeButtonsEnabled = false;
    int checkedButton = 0;
    std::string okText;
    // The result: the chosen file and filter (1 DXF, 2 mesh text).
    std::string path;
    int filterIndex = 1;
    bool selectionOnly = false;
};

// One group of a DXF file: the code line and the value line, CR LF ended,
// appended to a text that the writer flushes to its file.
class DXFGroup {
  public:
    explicit constexpr DXFGroup(int groupCode) : code(groupCode) {}

  protected:
    // Appends the code line ("%5d").
    void WriteCode(std::string& out) const;

    int code;
};

// Text groups (codes 0, 2, 6, 8, 9).
class DXFStringGroup : public DXFGroup {
  public:
    using DXFGroup::DXFGroup;
    void Write(std::string& out, const char* value) const;
    // Writes entry `keyword` of the DXF keyword table as the value.
    void WriteKeyword(std::string& out, int keyword) const;
};

// Real groups (codes 10, 20, 30, 11, 21, 31, 40, 41, 42, 50, 51): "%lf".
class DXFFloatingGroup : public DXFGroup {
  public:
    using DXFGroup::DXFGroup;
    void Write(std::string& out, double value) const;
};

// Integer groups (code 70): "%d".
class DXFIntegerGroup : public DXFGroup {
  public:
    using DXFGroup::DXFGroup;
    void Write(std::string& out, int32_t value) const;
};

// Writes the whole model, or the context's selection, as a DXF file.
class DXFWriter {
  public:
    DXFWriter(const EditContext& context, CModelDocImpl& document, std::string path,
              bool wholeModel);
    ~DXFWriter();
    DXFWriter(const DXFWriter&) = delete;
    DXFWriter& operator=(const DXFWriter&) = delete;

    // Opens the file, marks what is written (FlagMark), writes header,
    // edges, vertices and the end, clearing the marks. False when the file
    // could not be created or written: reported as the class comment says.
    bool Run();

    // The HEADER section and the start of the ENTITIES section; the extent
    // is in metres and written in the model's length unit.
    void WriteHeader(double x0, double y0, double x1, double y1);
    // A LINE or an ARC for the user-level edge (its chain across mesher
    // vertices), from the start vertex to the end vertex.
    void WriteEdge(const ModelOnlySpace::maEdge& edge);
    void WritePoint(const ModelOnlySpace::maNode& vertex);

  private:
    void MarkRecords();
    void WriteBody();
    // Writes the collected text to the file once it holds `atLeast` bytes.
    void Flush(std::size_t atLeast);
    FloatPoint Display(FloatPoint model) const;
    // Shows or raises message 30017 for the failure.
    void Report(const std::string& reason) const;

    const EditContext& context;
    CModelDocImpl& doc;
    std::string path;
    bool wholeModel;
    std::unique_ptr<ReplacingFile> file;
    std::string text;
};

}  // namespace ModelSpace

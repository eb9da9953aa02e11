/*
 * Exports a model to a DXF file and supplies the texts, messages and dialog state that go with it.
 * Export lets AskExportFile settle path, kind and scope, then starts the writer for the kind.
 * DXFWriter::Run opens the target, sets FlagMark on the records to write, and WriteBody walks
 * edges and then vertices, clearing each mark as it goes. Groups are appended to one text buffer,
 * which Flush empties into the file in large pieces; the file is committed only after the last
 * piece. The marks live in the document's own flags, so an early exit has to clear them too.
 */
#include "model/dxf_export.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <utility>

#include "model/dxf_import.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/selection.h"
#include "platform/com/com_error.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/temporary_file.h"

namespace ModelSpace {

using namespace ModelOnlySpace;

// ---------------------------------------------------------------------------
// Display conversions

// ---------------------------------------------------------------------------
// Texts, hooks and messages

std::string DxfResourceText(int id) {
    std::string text = ModelResourceText(id);
    // The English texts below serve only when no loadString hook is installed; with a hook, an
    // empty text is returned as it is.
    if (!text.empty() || GetModelHooks().loadString) return text;
    switch (id) {
        case DxfText::kEscapeStop:
            return "The import was stopped by the Escape key.";
        case DxfText::kReadError:
            return "Error in %s at line %d.";
        case DxfText::kWriteError:
            return "The file %s could not be written.";
        case DxfText::kOpenError:
            return "The DXF file %s could not be opened:\n%s";
        case DxfText::kImportName:
            return "Import DXF";
        case DxfText::kAllFilesFilter:
            return "All Files (*.*)|*.*||";
        case DxfText::kDxfFilesFilter:
            return "Drawing Exchange Files (*.dxx)|*.dxx|";
        case DxfText::kDxfExtension:
            return "dxf";
        case DxfText::kFilterHead:
            return "DXF Files (*.dxf)|*.dxf|";
        case DxfText::kExportTitle:
            return "Export";
        case DxfText::kMeshExtension:
            return "txt";
        case DxfText::kMeshFilesFilter:
            return "Mesh Text Files (*.txt)|*.txt|";
        case DxfText::kExportButton:
            return "Export";
        case DxfText::kFileInDxf:
            return "the file %s";
        default:
            return {};
    }
}

// One instance for the whole program, created at the first call. Callers install hooks by
// assigning through the returned reference.
DxfHooks& GetDxfHooks() {
    static DxfHooks hooks;
    return hooks;
}

// The text must arrive complete: the id is only handed on to the hook and never used to look
// anything up. Without a hook the text goes to the standard error stream.
void ShowDxfMessage(int id, const std::string& text) {
    if (const auto& ask = GetModelHooks().messageBox) {
        ask(id, text, kMessageOk);
        return;
    }
    std::cerr << text << '\n';
}

void ReportFileError(const CFileException& error) {
    if (const auto& report = GetDxfHooks().fileError) {
        report(error);
        return;
    }
    ShowDxfMessage(0, error.what());
}

bool CheckEscapeKey() {
    const auto& down = GetDxfHooks().escapeKeyDown;
    // The test for an empty hook must come first, because calling an empty std::function throws.
    if (!down || !down()) return false;
    ShowDxfMessage(DxfText::kEscapeStop, DxfResourceText(DxfText::kEscapeStop));
    return true;
}

namespace {

// The message's text with its "%s" replaced by `argument`.
std::string FormatWith(int id, const std::string& argument) {
    std::string text = DxfResourceText(id);
    // Only the first "%s" is replaced, so "The file %s could not be written." with a.dxf gives
    // "The file a.dxf could not be written." The argument is inserted as plain text, so a percent
    // sign in a path does no harm.
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, argument);
    } else {
        // A text without a placeholder still names the file, after a space.
        text += " " + argument;
    }
    return text;
}

// The display conversions of the DXF file take the polar flag as off.
ModelCoordinates Cartesian(const ModelCoordinates& settings) {
    // Works on a copy, so the document's own polar setting stays as the user left it.
    ModelCoordinates plain = settings;
    plain.polar = false;
    return plain;
}

}  // namespace

// ---------------------------------------------------------------------------
// Export file dialog

CExportFileDialog::CExportFileDialog(bool selection) : selectionOnly(selection) {}

// At this point selectionOnly still means "something is selected", which is why it drives both the
// enabling and the checked button. After a click it holds the user's choice, so a second call
// could disable the buttons.
void CExportFileDialog::OnInitDialog() {
    scopeButtonsEnabled = selectionOnly;
    checkedButton = selectionOnly ? kSelectionButton : kWholeModelButton;
    okText = DxfResourceText(DxfText::kExportButton);
}

void CExportFileDialog::OnScopeClicked(int buttonId) {
    // Other ids are ignored, so checkedButton and selectionOnly change only together.
    if (buttonId != kWholeModelButton && buttonId != kSelectionButton) return;
    checkedButton = buttonId;
    selectionOnly = buttonId == kSelectionButton;
}

// ---------------------------------------------------------------------------
// Document operations

void CModelDocImpl::Export(ExportRequest& request, const EditContext& context) {
    // Clears the marks on every way out of Export: a cancelled dialog, a normal end, or an
    // exception thrown by a writer.
    struct ClearMarks {
        CModelDocImpl& doc;
        ~ClearMarks() {
            doc.ClearNodeMarks();
            doc.ClearEdgeMarks();
            doc.ClearAreaMarks();
        }
    } clear{*this};
    if (!AskExportFile(request, context)) return;
    switch (request.kind) {
        case kExportDxf:
            RunDxfExport(request, context);
            break;
        case kExportMeshText:
            RunMeshTextExport(request, context);
            break;
        // kExportNone ends here: nothing is written and no message appears.
        default:
            break;
    }
}

bool CModelDocImpl::AskExportFile(ExportRequest& request, const EditContext& context) {
    bool proceed = true;
    // Automation callers skip the dialog; the path, kind and scope they put in the request are
    // used as given.
    if (context.interactive != 0) {
        CExportFileDialog dialog(AnySelected(context, 7));
        dialog.defaultExtension = DxfResourceText(DxfText::kDxfExtension);
        // Calling replace_extension without an argument removes the extension, so models/plate.abc
        // is offered as models/plate.
        dialog.fileName = std::filesystem::path(GetPathName()).replace_extension().string();
        // The order of the parts fixes the filter indexes tested below: DXF first, mesh text
        // second. The part for all files comes last because its "||" closes the list.
        dialog.filter = DxfResourceText(DxfText::kFilterHead) +
                        DxfResourceText(DxfText::kMeshFilesFilter) +
                        DxfResourceText(DxfText::kAllFilesFilter);
        dialog.title = DxfResourceText(DxfText::kExportTitle);
        const auto& ask = GetDxfHooks().exportDialog;
        proceed = ask && ask(dialog);
        if (proceed) {
            request.path = dialog.path;
            request.kind = dialog.filterIndex == 1   ? kExportDxf
                           : dialog.filterIndex == 2 ? kExportMeshText
                                                     : kExportNone;
        }
        // Also set after a cancel, which has no effect since Export then returns at once.
        request.wholeModel = !dialog.selectionOnly;
    }
    // An empty path falls back to the document's own path with the extension of the kind:
    // models/plate.abc becomes models/plate.txt for mesh text. A document without a path leaves
    // the request's path empty.
    if (request.path.empty() && !GetPathName().empty() &&
        (request.kind == kExportDxf || request.kind == kExportMeshText)) {
        const int extension =
            request.kind == kExportDxf ? DxfText::kDxfExtension : DxfText::kMeshExtension;
        request.path = std::filesystem::path(GetPathName())
                           .replace_extension(DxfResourceText(extension))
                           .string();
    }
    return proceed;
}

bool CModelDocImpl::RunDxfExport(const ExportRequest& request, const EditContext& context) {
    DXFWriter writer(context, *this, request.path, request.wholeModel);
    return writer.Run();
}

// ---------------------------------------------------------------------------
// Group writers

void DXFGroup::WriteCode(std::string& out) const {
    // An int takes at most 11 characters, so 32 bytes hold the code, CR LF and the terminator.
    char line[32];
    std::snprintf(line, sizeof line, "%5d\r\n", code);
    out += line;
}

void DXFStringGroup::Write(std::string& out, const char* value) const {
    WriteCode(out);
    out += value;
    out += "\r\n";
}

void DXFStringGroup::WriteKeyword(std::string& out, int keyword) const {
    Write(out, DXFReader::KeywordText(keyword));
}

void DXFFloatingGroup::Write(std::string& out, double value) const {
    WriteCode(out);
    // "%lf" never switches to an exponent: the largest double prints 309 digits before the point,
    // so about 320 bytes are needed with sign, decimals, CR LF and terminator.
    char line[400];
    // For example, -0.0000004 prints as "-0.000000" and loses its sign below, while -0.0000006
    // prints as "-0.000001" and keeps it.
    std::snprintf(line, sizeof line, "%lf\r\n", value);
    // A value that rounds to zero from below is written as zero, not as
    // "-0.000000".
    out += std::strcmp(line, "-0.000000\r\n") == 0 ? line + 1 : line;
}

void DXFIntegerGroup::Write(std::string& out, int32_t value) const {
    WriteCode(out);
    char line[32];
    std::snprintf(line, sizeof line, "%" PRId32 "\r\n", value);
    out += line;
}

namespace {

// Stateless constants, one per group code. Some codes serve twice: 50 carries both an arc's start
// angle and the header's base angle, and 10, 20 and 30 carry a line's start, an arc's centre, a
// point or an extent corner.
constexpr DXFStringGroup kEntity(0);
constexpr DXFStringGroup kName(2);
constexpr DXFStringGroup kLayer(8);
constexpr DXFStringGroup kVariable(9);
constexpr DXFFloatingGroup kX(10);
constexpr DXFFloatingGroup kY(20);
constexpr DXFFloatingGroup kZ(30);
constexpr DXFFloatingGroup kX2(11);
constexpr DXFFloatingGroup kY2(21);
constexpr DXFFloatingGroup kZ2(31);
constexpr DXFFloatingGroup kRadius(40);
constexpr DXFFloatingGroup kAngle(50);
constexpr DXFFloatingGroup kEndAngle(51);
constexpr DXFIntegerGroup kFlags(70);

// The text collected before it is written out.
constexpr std::size_t kFlushSize = 1 << 16;

// Turns radians into degrees: π/2 becomes 90.
double Degrees(double x, double y) { return PositiveAngle(x, y) * 180.0 / std::numbers::pi; }

}  // namespace

// ---------------------------------------------------------------------------
// DXFWriter

DXFWriter::DXFWriter(const EditContext& editContext, CModelDocImpl& document, std::string target,
                     bool whole)
    : context(editContext), doc(document), path(std::move(target)), wholeModel(whole) {}

// The file is still open here when Run was left by an exception other than CFileException, which
// it does not catch; Abort then drops the unfinished output.
DXFWriter::~DXFWriter() {
    if (file && file->IsOpen()) file->Abort();
}

FloatPoint DXFWriter::Display(FloatPoint model) const {
    return ModelCoordinates::ToDisplay(model, Cartesian(doc.coordinates));
}

void DXFWriter::Report(const std::string& reason) const {
    std::string text = FormatWith(DxfText::kWriteError, path);
    if (!reason.empty()) text += "\n" + reason;
    // Only the interactive branch returns to the caller; otherwise the failure leaves as an
    // exception, so cleanup has to be done before calling this.
    if (context.interactive != 0) {
        ShowDxfMessage(DxfText::kWriteError, text);
        return;
    }
    throw CComException(DxfText::kWriteError, text);
}

bool DXFWriter::Run() {
    file = std::make_unique<ReplacingFile>();
    CFileException error;
    // Nothing is marked yet, so a failure here has no marks to clear.
    if (!file->Create(path, CFile::shareDenyWrite, &error)) {
        if (context.interactive != 0) {
            ReportFileError(error);
            return false;
        }
        // Reached only in a context that is not interactive, where Report throws.
        Report(error.what());
        return false;
    }
    try {
        MarkRecords();
        WriteBody();
        // Writes the remainder that stayed below kFlushSize. It must precede Commit, or the end of
        // the file would be missing.
        Flush(0);
        file->Commit();
    } catch (const CFileException& failure) {
        // The marks are the writer's; nothing else may see them.
        for (maEdge& edge : doc.edges) edge.flags &= ~FlagMark;
        for (maNode& vertex : doc.nodes) vertex.flags &= ~FlagMark;
        // Marks and file are dealt with before Report, because Report may throw.
        file->Discard();
        Report(failure.what());
        return false;
    }
    return true;
}

void DXFWriter::MarkRecords() {
    // The whole model leaves out mesher edges, mesher vertices and later pieces of a split user
    // edge. The selection branch does no such filtering here, so WriteBody tests the edges again.
    if (wholeModel) {
        for (maEdge& edge : doc.edges) {
            if (edge.HasFlag(FlagMesh) || edge.Start() == nullptr ||
                edge.Start()->HasFlag(FlagMesh)) {
                continue;
            }
            edge.flags |= FlagMark;
        }
        for (maNode& vertex : doc.nodes) {
            if (!vertex.HasFlag(FlagMesh)) vertex.flags |= FlagMark;
        }
        return;
    }
    ModelSelection::MarkSelectedEdges(doc, context, true);
    ModelSelection::ForEachSelected(doc, context, true);
}

void DXFWriter::Flush(std::size_t atLeast) {
    // With kFlushSize the text goes out once it reaches 65536 bytes; with 0 whatever is there goes
    // out. Since WriteBody checks after each entity, the buffer exceeds the limit by one entity at
    // most.
    if (text.size() < atLeast || text.empty()) return;
    file->Write(text.data(), static_cast<unsigned>(text.size()));
    text.clear();
}

void DXFWriter::WriteBody() {
    FloatRect extent;
    doc.GetExtent(&extent, 0);
    WriteHeader(extent.x0, extent.y0, extent.x1, extent.y1);
    for (maEdge& edge : doc.edges) {
        if (!edge.HasFlag(FlagMark)) continue;
        // Cleared before the test below, so that skipped edges lose their mark as well.
        edge.flags &= ~FlagMark;
        // A piece after a mesher vertex is written with the first piece of
        // its user edge, which spans the whole chain.
        if (edge.HasFlag(FlagMesh) || edge.Start() == nullptr || edge.End() == nullptr ||
            edge.Start()->HasFlag(FlagMesh)) {
            continue;
        }
        WriteEdge(edge);
        Flush(kFlushSize);
    }
    for (maNode& vertex : doc.nodes) {
        if (!vertex.HasFlag(FlagMark)) continue;
        vertex.flags &= ~FlagMark;
        WritePoint(vertex);
        Flush(kFlushSize);
    }
    // Closes the ENTITIES section that WriteHeader left open.
    kEntity.WriteKeyword(text, DXFReader::kEndSec);
    kEntity.WriteKeyword(text, DXFReader::kEof);
}

void DXFWriter::WriteHeader(double x0, double y0, double x1, double y1) {
    // Dividing by the factor turns metres into the model's unit: with a factor of 0.001, 0.25 is
    // written as 250.000000.
    const double factor = LengthUnitFactor(doc.coordinates.lengthUnit);
    kEntity.WriteKeyword(text, DXFReader::kSection);
    kName.WriteKeyword(text, DXFReader::kHeader);
    // These three settings tell a reader how to take groups 50 and 51: zero along the positive x
    // axis, counter-clockwise, in decimal degrees. They must stay in step with the angles
    // WriteEdge writes.
    kVariable.WriteKeyword(text, DXFReader::kAngBase);
    kAngle.Write(text, 0.0);
    kVariable.WriteKeyword(text, DXFReader::kAngDir);
    kFlags.Write(text, 0);
    kVariable.WriteKeyword(text, DXFReader::kAUnits);
    kFlags.Write(text, 0);
    kVariable.WriteKeyword(text, DXFReader::kExtMin);
    kX.Write(text, x0 / factor);
    kY.Write(text, y0 / factor);
    kZ.Write(text, 0.0);
    kVariable.WriteKeyword(text, DXFReader::kExtMax);
    kX.Write(text, x1 / factor);
    kY.Write(text, y1 / factor);
    kZ.Write(text, 0.0);
    kEntity.WriteKeyword(text, DXFReader::kEndSec);
    kEntity.WriteKeyword(text, DXFReader::kSection);
    kName.WriteKeyword(text, DXFReader::kEntities);
}

void DXFWriter::WriteEdge(const maEdge& edge) {
    maEdge copy;
    // Everything below reads the filled copy instead of the parameter, so that the ends are those
    // of the whole user edge.
    edge.Init(copy);
    const FloatPoint startModel = copy.Start()->Point();
    const FloatPoint endModel = copy.End()->Point();
    const FloatPoint start = Display(startModel);
    const FloatPoint end = Display(endModel);
    if (!copy.IsArc()) {
        kEntity.WriteKeyword(text, DXFReader::kLine);
        // Layer 0 exists in every DXF drawing, so the file needs no layer table.
        kLayer.Write(text, "0");
        kX.Write(text, start.x);
        kY.Write(text, start.y);
        kZ.Write(text, 0.0);
        kX2.Write(text, end.x);
        kY2.Write(text, end.y);
        kZ2.Write(text, 0.0);
        return;
    }
    const FloatPoint centre = Display(copy.Centre());
    const double factor = LengthUnitFactor(doc.coordinates.lengthUnit);
    kEntity.WriteKeyword(text, DXFReader::kArc);
    kLayer.Write(text, "0");
    kX.Write(text, centre.x);
    kY.Write(text, centre.y);
    kZ.Write(text, 0.0);
    // Display converts points only, so the radius, a plain length, is divided by the unit factor
    // here.
    kRadius.Write(text, copy.radius / factor);
    // Angles depend only on the direction from the centre, so model coordinates serve without
    // conversion. With the centre at (1, 1), a start at (2, 1) gives (1, 0) and 0 degrees, and an
    // end at (1, 2) gives (0, 1) and 90 degrees.
    kAngle.Write(text, Degrees(static_cast<double>(startModel.x) - copy.centreX,
                               static_cast<double>(startModel.y) - copy.centreY));
    kEndAngle.Write(text, Degrees(static_cast<double>(endModel.x) - copy.centreX,
                                  static_cast<double>(endModel.y) - copy.centreY));
}

void DXFWriter::WritePoint(const maNode& vertex) {
    const FloatPoint p = Display(vertex.Point());
    kEntity.WriteKeyword(text, DXFReader::kPoint);
    kLayer.Write(text, "0");
    kX.Write(text, p.x);
    kY.Write(text, p.y);
}

}  // namespace ModelSpace

#include "app/print_switches.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <vector>

#include "app/cv_command_line.h"
#include "platform/doc_manager.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/view.h"
#include "platform/win/print_dc.h"
#include "views/axes_view.h"
#include "views/float_view.h"

namespace {

namespace fs = std::filesystem;

bool EndsWithPdf(const std::string& name) {
    constexpr std::size_t kLength = 4;
    return name.size() > kLength && strcasecmp(name.c_str() + name.size() - kLength, ".pdf") == 0;
}

// The views of a document that draw a picture, in the document's order.
std::vector<CView*> PictureViews(const CDocument& doc) {
    std::vector<CView*> views;
    for (CView* view : doc.GetViews())
        if (dynamic_cast<CFloatView*>(view) != nullptr || dynamic_cast<CAxesView*>(view) != nullptr)
            views.push_back(view);
    return views;
}

// One page per view, on the print setup's sheet; false (and no file) when
// the PDF cannot be written.
bool PrintViewsToPdf(const std::vector<CView*>& views, const std::string& pdf,
                     const std::string& title) {
    CPrintDC dc;
    if (!dc.StartDoc(pdf, title)) return false;
    for (CView* view : views) {
        if (!dc.StartPage()) {
            dc.AbortDoc();
            return false;
        }
        if (auto* drawing = dynamic_cast<CFloatView*>(view))
            drawing->OnPrint(&dc);
        else if (auto* plot = dynamic_cast<CAxesView*>(view))
            plot->PrintPage(dc);
        if (!dc.EndPage()) {
            dc.AbortDoc();
            return false;
        }
    }
    return dc.EndDoc();
}

void Report(unsigned id, std::initializer_list<FormatArg> args) {
    ShowMessageBox(FormatResString(id, args), MB_OK | MB_ICONEXCLAMATION);
}

// Closes what printing one document opened: the document, then whatever
// it brought along that is still open (a problem opens its data in their
// windows). A closing document may take others with it, so the list is
// asked again after each.
void CloseOpenedDocuments(CDocument* doc, CDocManager* documents,
                          const std::vector<CDocument*>& before) {
    if (doc != nullptr) doc->OnCloseDocument();
    if (documents == nullptr) return;
    for (;;) {
        CDocument* opened = nullptr;
        for (CDocument* open : documents->GetOpenDocuments())
            if (std::find(before.begin(), before.end(), open) == before.end()) opened = open;
        if (opened == nullptr) return;
        opened->OnCloseDocument();
    }
}

bool PrintDocument(const std::string& path, const std::string& pdf, CDocManager* documents,
                   const PrintOpenDocument& open, std::ostream& out) {
    const std::vector<CDocument*> before =
        documents != nullptr ? documents->GetOpenDocuments() : std::vector<CDocument*>();
    CDocument* doc = open ? open(path) : nullptr;
    if (doc == nullptr) {
        Report(kIdsPrintNotOpened, {path});
        CloseOpenedDocuments(nullptr, documents, before);
        return false;
    }
    const std::vector<CView*> views = PictureViews(*doc);
    bool printed = false;
    if (views.empty()) {
        Report(kIdsPrintNoPicture, {path});
    } else if (!PrintViewsToPdf(views, pdf, doc->GetTitle())) {
        Report(kIdsPrintNotWritten, {path, pdf});
    } else {
        out << FormatResString(kIdsPrintDone, {path, pdf}) << '\n';
        printed = true;
    }
    // A document that was open before stays open.
    const bool wasOpen = std::find(before.begin(), before.end(), doc) != before.end();
    CloseOpenedDocuments(wasOpen ? nullptr : doc, documents, before);
    return printed;
}

}  // namespace

std::string PrintTargetPath(const std::string& document, const std::string& printer) {
    const fs::path source(document);
    const std::string name = source.filename().string() + ".pdf";
    if (printer.empty()) return (source.parent_path() / name).string();
    std::error_code ec;
    if (fs::is_directory(printer, ec))
        return (fs::path(printer) / name).lexically_normal().string();
    if (EndsWithPdf(printer)) return printer;
    return {};
}

bool RunPrintSwitches(const CCVCommandLineInfo& info, CDocManager* documents,
                      const PrintOpenDocument& open, std::ostream& out, int* exitCode) {
    const bool printTo = info.m_nShellCommand == CCommandLineInfo::FilePrintTo;
    if (!printTo && info.m_nShellCommand != CCommandLineInfo::FilePrint) return false;
    int dummy = 0;
    int& code = exitCode != nullptr ? *exitCode : dummy;
    code = kExitPrintFailed;

    const std::string printer = printTo ? info.m_strPrintToPath : std::string();
    if (info.m_listFiles.empty() && info.m_listUnmatched.empty()) {
        Report(kIdsPrintNothing, {});
        return true;
    }
    // A printer that is neither a folder nor a PDF file prints nothing.
    if (!printer.empty() && PrintTargetPath("document", printer).empty()) {
        Report(kIdsPrintNoPrinter, {info.m_strPrinterName});
        return true;
    }
    std::error_code ec;
    if (!printer.empty() && !fs::is_directory(printer, ec) && info.m_listFiles.size() > 1) {
        Report(kIdsPrintOneDocument, {printer});
        return true;
    }

    bool all = true;
    for (const std::string& missing : info.m_listUnmatched) {
        Report(kIdsPrintNoSuchFile, {missing});
        all = false;
    }
    for (const std::string& path : info.m_listFiles)
        all = PrintDocument(path, PrintTargetPath(path, printer), documents, open, out) && all;
    code = all ? kExitPrinted : kExitPrintFailed;
    return true;
}

#pragma once
// The print starts of Calvex:
//
//   Calvex -p <document or pattern>...
//   Calvex -pt <document> <printer> [<driver> [<port>]]
//
// Calvex prints to PDF files; there are no printers behind it. Each named
// document is opened in its window; every view of it that draws a picture
// (a model window) prints as one page of the document's PDF, on the sheet of
// the print setup (File > Print Setup, app/print_setup.h); the document is
// closed again, and the program ends once every document was tried.
//
// Where the PDF goes:
//   -p    beside the document, named after it with ".pdf" added
//         (coaxial.mod gives coaxial.mod.pdf);
//   -pt   where the printer says: a folder that exists takes the PDF under
//         that same name; a name ending in ".pdf" is the PDF file itself
//         (for one document only); no printer at all is -p. Any other
//         printer name is refused, as no such printer exists here. The
//         driver and port are not used.
// A PDF that exists under the name is replaced; a print that fails leaves
// it as it was.
//
// A document that cannot be opened, that has no view drawing a picture
// (problems and label data show trees), or whose PDF cannot be written is
// not printed and is reported in a message box (on standard error when no
// one is asked); the others are still printed. Each printed document is
// named on `out` with its PDF.

#include <functional>
#include <iosfwd>
#include <string>

class CCVCommandLineInfo;
class CDocManager;
class CDocument;

// Texts of the print starts (lexipack/strings_application.cpp).
inline constexpr unsigned kIdsPrintDone = 1560;         // "%s" document, "%s" PDF
inline constexpr unsigned kIdsPrintNotOpened = 1561;    // "%s" document
inline constexpr unsigned kIdsPrintNoPicture = 1562;    // "%s" document
inline constexpr unsigned kIdsPrintNotWritten = 1563;   // "%s" document, "%s" PDF
inline constexpr unsigned kIdsPrintNoPrinter = 1564;    // "%s" printer
inline constexpr unsigned kIdsPrintOneDocument = 1565;  // "%s" PDF
inline constexpr unsigned kIdsPrintNothing = 1566;      // no document named
inline constexpr unsigned kIdsPrintNoSuchFile = 1567;   // "%s" argument

// Opens a document in its window (the application's open); null when it
// cannot be opened (the reason has been shown).
using PrintOpenDocument = std::function<CDocument*(const std::string& path)>;

// The exit status of a print start.
inline constexpr int kExitPrinted = 0;
inline constexpr int kExitPrintFailed = 1;

// Runs the print start when the command line holds one of the print
// switches: answers true, with `exitCode` kExitPrinted when every document
// was printed and kExitPrintFailed otherwise. Answers false (and does
// nothing) for any other start. Needs the main frame and the document
// templates' windows.
// Every document that printing one document opened (a problem opens its
// model and data) is closed again; those of `documents` that were open
// before stay open (without a manager, only the named document is closed).
bool RunPrintSwitches(const CCVCommandLineInfo& info, CDocManager* documents,
                      const PrintOpenDocument& open, std::ostream& out, int* exitCode);

// Where the PDF of a document goes for a printer (empty: beside the
// document); empty when the printer names no folder and no PDF file.
std::string PrintTargetPath(const std::string& document, const std::string& printer);

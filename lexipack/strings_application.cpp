// String table of the application shell.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kApplicationStrings[] = {
    // Command-line switch words: solve-and-exit, and the register-only words
    // (one per line, each ended by a line feed).
    {106, "SolveAndExit"},
    {109, "RegisterOnly\nRegServerOnly\n"},

    // Document strings of the templates: window title, document name, File
    // New name, filter text, extension, registry type id and type name.
    {129, "\nProblem\nProblem\nCalvora problems (*.pbm)\n.pbm\nCalvora.Problem\nCalvora problem"},
    {130, "\nModel\nModel\nCalvora models (*.mod)\n.mod\nCalvora.Model\nCalvora model"},
    {131,
     "\nElectrostatics data\nElectrostatics data\nElectrostatics problem data "
     "(*.des)\n.des\nCalvora.DataES\nCalvora electrostatics data"},
    {132,
     "\nMagnetostatics data\nMagnetostatics data\nMagnetostatics problem data "
     "(*.dms)\n.dms\nCalvora.DataMS\nCalvora magnetostatics data"},
    {133,
     "\nHeat transfer data\nHeat transfer data\nHeat transfer problem data "
     "(*.dht)\n.dht\nCalvora.DataHT\nCalvora heat transfer data"},
    {134,
     "\nCurrent flow data\nCurrent flow data\nCurrent flow problem data "
     "(*.dcf)\n.dcf\nCalvora.DataCF\nCalvora current flow data"},
    {135,
     "\nAC magnetics data\nAC magnetics data\nTime harmonic magnetics problem data "
     "(*.dhe)\n.dhe\nCalvora.DataHE\nCalvora AC magnetics data"},
    {136,
     "\nStress analysis data\nStress analysis data\nStress analysis problem data "
     "(*.dsa)\n.dsa\nCalvora.DataSA\nCalvora stress analysis data"},
    {137,
     "\nAC current flow data\nAC current flow data\nTime harmonic electrics problem data "
     "(*.dec)\n.dec\nCalvora.DataEC\nCalvora AC current flow data"},

    // The headless program's own texts.
    {590,
     "Usage: %s [<document>...]\n"
     "       %s -SolveAndExit [-verbose] <problem file or pattern>...\n"
     "       %s -p <document or pattern>...\n"
     "       %s -pt <document> <printer> [<driver> [<port>]]\n"
     "       %s -Register | -Unregister\n"
     "       %s /Automation\n"
     "\n"
     "Without switches, Calvex opens its main window and the documents it is\n"
     "given (problems, models, label data, circuits); a second start hands them\n"
     "to the Calvex already running for you.\n"
     "\n"
     "-SolveAndExit opens each listed problem (*.pbm) without windows, solves it\n"
     "and closes it, in the order given. Patterns may use *, ? and [...]; quote\n"
     "them to let Calvex expand them. A file that does not exist, or a pattern\n"
     "that matches no file, is reported and counts as a failure.\n"
     "\n"
     "Exit status:\n"
     "  0  every listed problem was solved\n"
     "  1  a listed file is missing, a problem could not be read or its solve\n"
     "     failed (reported above)\n"
     "  2  the start needs windows and no window system could be started\n"
     "\n"
     "Printing (Calvex prints to PDF files, on the sheet of File > Print Setup):\n"
     "  Calvex -p <document or pattern>...\n"
     "      prints each document's pictures (a model prints its model window, one\n"
     "      page per window) into a PDF beside it, named after it with .pdf added:\n"
     "      coaxial.mod gives coaxial.mod.pdf. An existing PDF of that name is\n"
     "      replaced.\n"
     "  Calvex -pt <document> <printer> [<driver> [<port>]]\n"
     "      the same, into the folder the printer names (it must exist), or into\n"
     "      the printer itself when its name ends in .pdf (one document only);\n"
     "      without a printer, as -p. The driver and port are not used; any other\n"
     "      printer name is refused.\n"
     "  The program ends when every document was tried: exit status 0 when all\n"
     "  were printed, 1 when one could not be opened, has no picture to print\n"
     "  (problems and label data show trees: print the model file instead) or\n"
     "  its PDF could not be written.\n"
     "\n"
     "Registration:\n"
     "  Calvex -Register (also -RegisterOnly, /Regserver)\n"
     "      registers this copy of Calvex for you alone and ends: its automation\n"
     "      classes, document types and add-ins in your Calvora registry, a menu\n"
     "      entry and the MIME types of its documents under your data folder,\n"
     "      with Calvex named their program in applications/mimeapps.list there,\n"
     "      so the desktop opens them without update-desktop-database (not for\n"
     "      the package's Calvex: the package's own serve every user).\n"
     "      The installed package needs none of it: its system-wide registry\n"
     "      layer holds the program, its add-ins and the shipped study objects\n"
     "      for every user, and a start of Calvex writes into your registry only\n"
     "      what differs from that layer. Use it for a copy run from elsewhere (a\n"
     "      build folder, a moved tree) or to take back document types another\n"
     "      program took.\n"
     "  Calvex -Unregister\n"
     "      removes what -Register wrote for you; the package's own entries stay\n"
     "      until the package is removed.\n"
     "\n"
     "Automation:\n"
     "  Calvex /Automation (also -Automation)\n"
     "      how automation clients (the Python module calvora, other programs\n"
     "      through the object model) start Calvex when none runs: it serves them\n"
     "      and opens no document of its own; it ends when its clients let go,\n"
     "      unless the user took it over. Not needed by hand.\n"},
    {592, "Calvex: %s: the solve failed: %s"},
    {593, "Calvex: %s: the problem could not be read."},
    {594, "the solve left no current results"},
    {595, "Calvex: %s: solved."},
    {596, "Calvex: %s: no such file."},
    {597, "Calvex: %s: no file matches this pattern."},
    {598,
     "%s: windows for this kind of document are not available in this build; open the "
     "problem that uses it."},
    {599, "Calvex: no window system could be started (is DISPLAY set?)."},
    // Runs of one problem by the same user take turns. "%s": the problem,
    // then why they cannot.
    {6020, "Calvex: %s: waiting for another run of yours that solves this problem to finish."},
    {6021, "Calvex: %s: solved without waiting for other runs of yours that solve it: %s"},
    {587, "The automation server's registry entries could not be written."},
    {589, "This command is not available in this build."},

    // A problem opened where the user cannot write it is worked on as a
    // copy in the user's folder. "%s": the copy's folder, then the path
    // that cannot be written.
    {6010, "Working on a copy in %s (%s cannot be written)."},
    {6011, "Working on your copy in %s (%s cannot be written)."},
    {6012, "Copy the problem to"},
    // "%s": the problem, then what failed.
    {6013, "%s cannot be solved where it is, and it could not be copied:\n%s"},
    // "%s": the problem, then why the user's own folder took no copy.
    {6014,
     "%s cannot be solved where it is, and no copy was made in your folder:\n%s\n\nChoose "
     "a folder for the copy."},

    // The print starts.
    {1560, "Calvex: %s: printed to %s."},
    {1561, "%s was not printed: it could not be opened."},
    {1562,
     "%s was not printed: it has no window that draws a picture. Models print their model "
     "window; problems and label data show trees, so print the problem's model file instead."},
    {1563, "%s was not printed: the PDF file %s could not be written."},
    {1564,
     "There is no printer \"%s\": Calvex prints to PDF files. Give a folder that exists, or a "
     "file name ending in .pdf, as the printer."},
    {1565,
     "Only one document can be printed into the PDF file %s; give a folder as the printer to "
     "print several."},
    {1566,
     "Nothing to print: name the documents after -p, or the document and the printer after "
     "-pt."},
    {1567, "%s was not printed: there is no such file."},
};

}  // namespace

StringTable ApplicationStrings() { return {kApplicationStrings, std::size(kApplicationStrings)}; }

}  // namespace Lexipack

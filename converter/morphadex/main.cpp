// Morphadex: copies the labels of a data file of the main program to a
// workbook (.xlsx, or the text form .txt) and back.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "converter/associations.h"
#include "converter/automation_link.h"
#include "converter/command_line.h"
#include "converter/conversion.h"
#include "converter/windows/morphadex_app.h"
#include "platform/com/client/activation.h"
#include "platform/message_box.h"
#include "platform/win/message_box_dialog.h"
#include "platform/win/win_app.h"

namespace {

// The whole text goes to standard output from main. Its paragraph on the exit status describes
// what main returns in batch mode, so a change to the way status is set there needs the same
// change here.
const char kMorphadexHelp[] =
    "Usage: Morphadex [/s] [/k] [/d] [/b] [/e] [/v] [/n] [/u] [/c] [/p] SOURCE DESTINATION\n"
    "\n"
    "Copies the block, edge and vertex labels of a data file of Calvex to a\n"
    "workbook, or of a workbook to a data file. One side is a data file\n"
    "(.des electrostatics, .dms magnetostatics, .dht heat transfer, .dsa\n"
    "stress analysis, .dcf current flow, .dhe AC magnetics or .dec AC\n"
    "current flow), the other a workbook: .xlsx (read and written), .xls\n"
    "(read only) or .txt (the workbook's text form); curves travel as\n"
    "tables on the sheet \"Splines\" (a curve with cubics of its own, such\n"
    "as H = a B + k B^3, with three more rows of coefficients, marked \"with\n"
    "cubics\"). Numbers are the shortest decimals of the stored values.\n"
    "\n"
    "What is read of a cell: its value (a number, a text, TRUE or FALSE),\n"
    "or, for a formula, the cell it refers to: a data cell whose formula is\n"
    "a reference such as =Splines!$A$1 or =Splines!R1C1 (in .xlsx and .xls\n"
    "alike) names the table of a curve. No formula is computed: any other\n"
    "formula (=1+2, a function) is reported and its property left empty.\n"
    "A date, an error value (#N/A) or TRUE/FALSE where a number or a\n"
    "formula belongs is refused with its sheet, row and column named.\n"
    "Switches come before the files; case does not matter, and - may stand\n"
    "for /.\n"
    "\n"
    "  /s  batch mode: convert at once, messages to standard error; a label\n"
    "      with a wrong value is named and nothing is written unless every\n"
    "      label converts; without /s or /k the converter's windows open (a\n"
    "      start without a display ends at once with a message)\n"
    "  /k  batch mode (/s needs not be given) that writes the labels that\n"
    "      convert and leaves out (skips) those with wrong values\n"
    "  /d  only labels whose required properties are all set\n"
    "  /b /e /v  only blocks, edges, vertices (the first clears the others,\n"
    "      later ones add)\n"
    "  /n  only labels the destination does not hold\n"
    "  /u  only labels the destination holds\n"
    "  /c  compare label names without regard to case\n"
    "  /p  no progress lines\n"
    "\n"
    "The names linked to the properties are kept in Assoc.ini in\n"
    "$XDG_CONFIG_HOME/calvora/morphadex (or ~/.config/calvora/morphadex).\n"
    "A workbook that is rewritten keeps only values and formulas; the old\n"
    "file stays as NAME.bak.xlsx.\n"
    "\n"
    "Exit status: 0 every selected label converted and the destination\n"
    "written; 1 some labels have wrong values (without /k nothing was\n"
    "written, with /k the others were); 2 nothing converted (a bad file, an\n"
    "unfinished set of links, a refused set-up, every label skipped, or a\n"
    "destination that could not be written).\n";

}  // namespace

// Help is answered first. Otherwise the run either hands over to the windows or does one
// unattended conversion: check the files, set up, list the labels, run, close, and turn the counts
// into the exit status. Messages about failures go to standard error, progress and the final
// summary to standard output.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Each argument is looked at before switches and files are told apart, so help wins wherever
    // it stands: "/s a.des b.xlsx --help" prints the text, converts nothing and returns 0.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h" || arg == "/?") {
            std::fputs(kMorphadexHelp, stdout);
            return 0;
        }
    }
    const Morphadex::CommandLine line = Morphadex::SplitArguments(args);
    Morphadex::RunOptions options;
    Morphadex::ParseSwitches(line.switches, &options);
    if (!options.batchMode) {
        // Both checks come before the app is built, so a start that cannot show windows ends with
        // status 2 before any label is read.
        if (!WinApp::ScreenAvailable()) {
            std::fputs(
                "Morphadex: no display to show the converter's window on (DISPLAY is not set); "
                "convert in batch mode with /s or /k (Morphadex --help).\n",
                stderr);
            return 2;
        }
        if (!WinApp::EnsureStarted()) {
            std::fputs(
                "Morphadex: the windows cannot be shown; convert in batch mode with /s (Morphadex "
                "--help).\n",
                stderr);
            return 2;
        }
        // Messages and questions reach the user in boxes, not on standard
        // error.
        InstallMessageBoxDialogs("Morphadex");
        {
            // The enclosing braces end the app's life before DisconnectAll runs below, so its
            // destructor still works with the connections in place.
            Morphadex::MorphadexApp app(options, Morphadex::AssociationFolder());
            // The handler has to be in place before Start, which can already bring the app to its
            // end.
            app.onEnded = [] { WinApp::Quit(0); };
            app.Start(line.files.size() > 0 ? line.files[0] : std::string(),
                      line.files.size() > 1 ? line.files[1] : std::string());
            // The message loop is entered only while the app is still going. After an end inside
            // Start there is nothing left to wait for.
            if (!app.Ended()) WinApp::Run();
        }
        ComClient::DisconnectAll();
        // A windowed run returns 0 however its conversions went. The statuses that tell results
        // apart come from batch mode.
        return 0;
    }
    // Batch mode never blocks: every message box takes its unattended answer
    // and writes its text to standard error.
    SetMessageBoxQuiet(true);
    // A file that was not named leaves its path empty, and CheckFiles judges that. Names after the
    // second are not looked at.
    Morphadex::FileCheck files;
    if (!line.files.empty()) files.sourcePath = line.files[0];
    if (line.files.size() > 1) files.destinationPath = line.files[1];
    // CheckFiles gets the structure by pointer, so everything below, messages included, uses the
    // paths as it leaves them.
    if (!Morphadex::CheckFiles(&files, true)) return 2;

    // The status starts as "nothing converted" and is changed in just two places below. A failed
    // set-up, missing links, an exception, a stopped run, an empty selection and a failed write
    // therefore all end with 2 without setting it.
    int status = 2;
    {
        // The braces destroy the conversion before DisconnectAll, as with the app above.
        Morphadex::Conversion conversion(options, Morphadex::BatchValueAsker,
                                         Morphadex::AssociationFolder());
        if (conversion.Setup(files)) {
            if (!conversion.AssociationsDefined()) {
                std::fputs(
                    "Morphadex: not every required property is linked to a column; link them in "
                    "Assoc.ini or name the columns after the properties. Nothing was converted.\n",
                    stderr);
                // The argument true gives up the destination. It is the same flag that the close
                // after a run computes from its outcome.
                conversion.CloseAll(true);
            } else {
                const std::vector<Morphadex::LabelEntry> entries = conversion.ListLabels();
                Morphadex::RunResult result;
                bool failed = false;
                // A failure leaves result as it was constructed, because the assignment never
                // happens. The failed flag must therefore be tested before the counts are used for
                // a summary or a status.
                try {
                    result = conversion.Run(entries,
                                            [&](int, int, const std::string& caption) {
                                                if (!options.noProgress)
                                                    std::printf("%s\n", caption.c_str());
                                            },
                                            {});
                } catch (const Morphadex::AutomationFailure& e) {
                    std::fprintf(stderr, "Morphadex: the conversion failed: %s\n", e.what());
                    failed = true;
                }
                // Nobody is there to answer for a label with a wrong value:
                // unless the user asked for skipping, the destination stays
                // as it was.
                const bool withhold =
                    !failed && !result.stopped && result.skipped > 0 && !options.skipWrong;
                for (const std::string& note : result.notes)
                    std::fprintf(stderr, "Morphadex: %s.\n", note.c_str());
                std::string notes;
                // The outcome has to be settled before this call, since its first argument decides
                // whether the destination is given up. The call also fills the notes, which is why
                // they are printed after it.
                const bool written =
                    conversion.CloseAll(result.stopped || failed || withhold, &notes);
                if (!notes.empty()) std::fputs(notes.c_str(), stdout);
                if (withhold) {
                    std::fprintf(stderr,
                                 "Morphadex: %d of %d labels have wrong values; nothing was "
                                 "written to %s (/k writes the others).\n",
                                 result.skipped, result.total, files.destinationPath.c_str());
                    // With 10 labels of which 2 are wrong, 8 converted and the status is 1,
                    // although nothing was written. With all 10 wrong it is 2.
                    status = result.converted > 0 ? 1 : 2;
                } else if (!failed && !result.stopped && result.total > 0) {
                    if (!written) {
                        std::fprintf(stderr, "Morphadex: %s could not be written.\n",
                                     files.destinationPath.c_str());
                    } else {
                        std::printf("Morphadex: %d of %d labels converted, %d skipped.\n",
                                    result.converted, result.total, result.skipped);
                        // Skipped labels get this far only with skipWrong set, as withhold takes
                        // the other case. None skipped gives 0, 8 converted and 2 skipped give 1,
                        // and all skipped give 2 even though the destination was written.
                        status = result.skipped == 0 ? 0 : result.converted > 0 ? 1 : 2;
                    }
                }
            }
        }
    }
    // The batch paths that made a conversion meet here, whether it succeeded or not.
    ComClient::DisconnectAll();
    return status;
}

// The print starts (-p, -pt) run in the started program: which documents
// print, where their PDF goes, what is refused, and the exit status.

#include "app/print_switches.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/cv_command_line.h"
#include "app/main_frame.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/print_dc.h"
#include "platform/win/win_app.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Starts the whole program in a temporary folder, feeds it print command lines and judges the
// outcome from outside: return value, exit status, PDFs on disk, output text, message boxes and
// documents left open. The fixture's Run parses the arguments, calls RunPrintSwitches and gathers
// the boxes in shown and the text in out; it empties both first, so the rows of a table stay
// apart. The default page setup is static state, so the fixture resets it before and after a test.
// The last test calls PrintTargetPath alone, without the program.
const std::string kPrintExampleDir = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";

// Binary mode keeps the PDF's bytes unchanged. A file that cannot be opened reads as an empty
// string, so the caller's check of the content fails.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Whether a text is the message of a resource string, whatever its "%s"
// arguments were: the string's other pieces appear in it in order.
bool ShowsMessage(const std::string& text, unsigned id) {
    // For a format such as "Cannot print %s: %s." the pieces looked for are "Cannot print ", ": "
    // and ".", whatever stands between them.
    const std::string format = LoadResString(id);
    std::size_t from = 0, at = 0;
    for (;;) {
        const std::size_t next = format.find("%s", from);
        const std::string piece =
            format.substr(from, next == std::string::npos ? std::string::npos : next - from);
        // A "%s" at the start or end of the format, or two in a row, gives an empty piece, which
        // has nothing to look for.
        if (!piece.empty()) {
            at = text.find(piece, at);
            if (at == std::string::npos) return false;
            // Moving past the match makes the next search start behind it, so pieces must follow
            // one another and cannot overlap.
            at += piece.size();
        }
        if (next == std::string::npos) return true;
        from = next + 2;
    }
}

// The started program, in a folder holding the coaxial example and two
// copies of its model.
class PrintSwitchesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
            fs::copy_file(kPrintExampleDir + "/" + name, dir.File(name));
        // The second good model lets a "*.mod" pattern match more than one printable document;
        // broken.mod, written next, is the match that cannot be opened.
        fs::copy_file(dir.File("coaxial.mod"), dir.File("second.mod"));
        { std::ofstream(dir.File("broken.mod")) << "not a model"; }
        fs::create_directories(dir.File("out"));
        CPrintDC::SetDefaultSetup(CPrintDC::PageSetup());
        // Set before InitInstance so that the reason for a failed start is in err when the
        // assertion prints it.
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        // Google Test runs TearDown even after a fatal failure in SetUp, when there may be no main
        // frame yet. The close is pumped through before ExitInstance.
        if (app.GetMainFrame() != nullptr) app.GetMainFrame()->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        app.ExitInstance();
        CPrintDC::SetDefaultSetup(CPrintDC::PageSetup());
    }

    // Parses the arguments as the program does and runs the print start.
    bool Run(const std::vector<std::string>& args, int* code) {
        // The first entry stands for the program's name. The others point into the strings of
        // args, which live until Run returns.
        std::vector<const char*> argv = {"Calvex"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        CCVCommandLineInfo info;
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), info);
        out.str("");
        shown.clear();
        const bool ran = RunPrintSwitches(
            info, app.GetDocManager(),
            [this](const std::string& path) { return app.OpenDocumentFile(path); }, out, code);
        WinApp::PumpUntilIdle();
        return ran;
    }

    // Documents still open in any template.
    int OpenDocuments() const {
        // A template that is null counts as having no documents.
        int count = 0;
        for (CDocTemplate* t :
             {app.GetProblemTemplate(), app.GetModelTemplate(), app.GetDataTemplate(0)})
            count += t != nullptr ? static_cast<int>(t->GetDocuments().size()) : 0;
        return count;
    }
    // The PDF files anywhere under the folder.
    std::vector<std::string> Pdfs() const {
        // The suffix is compared without regard to case, so that "Picture.PDF" is found too.
        // Directory iteration has no fixed order, hence the sort before the list is compared.
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
            if (strcasecmp(entry.path().extension().c_str(), ".pdf") == 0)
                found.push_back(entry.path().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    // The order of the members matters: they are built from top to bottom and destroyed in
    // reverse. The folders must exist before the environment variables that name them, the
    // variables must be set before app is constructed, and shown, err and out must outlive app.
    test_support::TempDir dir;
    test_support::TempDir registry;
    test_support::ScopedEnv registryRoot{"CALVORA_REGISTRY_ROOT", registry.Path().c_str()};
    test_support::ScopedEnv help{"CALVORA_HELP_DIR", dir.Path().c_str()};
    test_support::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.Path().c_str()};
    std::vector<std::string> shown;
    // Answers a box at once with its default, so that no test waits for a user, and keeps its text
    // for the checks.
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned style) {
        shown.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    std::ostringstream err;
    std::ostringstream out;
    CCalvoraApp app;
};

TEST_F(PrintSwitchesTest, OtherStartsAreNotPrintStarts) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {dir.File("coaxial.mod")}, {"-SolveAndExit", "x.pbm"}}) {
        // 99 is a marker: it must still be there afterwards, which shows that a start that is no
        // print start leaves the exit status alone.
        int code = 99;
        EXPECT_FALSE(Run(args, &code));
        EXPECT_EQ(code, 99);
    }
    EXPECT_TRUE(Pdfs().empty());
    EXPECT_TRUE(shown.empty());
}

// Each row: the arguments, the PDFs that must exist afterwards (relative to
// the folder), the exit status and the message shown (0: none).
TEST_F(PrintSwitchesTest, DocumentsPrintIntoTheirPdfOrAreRefusedWithAReason) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> pdfs;
        int code;
        unsigned message;
    };
    const std::string model = dir.File("coaxial.mod");
    // The status is a failure as soon as one document fails, even if others print: "*.mod" also
    // matches broken.mod, so two PDFs appear together with kExitPrintFailed. Two documents aimed
    // at one PDF are refused before anything is written. The extra "driver" and "port" arguments
    // do not change the target.
    const Row rows[] = {
        {"a model, beside it", {"-p", model}, {"coaxial.mod.pdf"}, kExitPrinted, 0},
        {"a pattern prints every match",
         {"-p", dir.File("*.mod")},
         {"coaxial.mod.pdf", "second.mod.pdf"},
         kExitPrintFailed,
         kIdsPrintNotOpened},
        {"into a folder",
         {"-pt", model, dir.File("out"), "driver", "port"},
         {"out/coaxial.mod.pdf"},
         kExitPrinted,
         0},
        {"into a folder given with its slash",
         {"/pt", model, dir.File("out") + "/"},
         {"out/coaxial.mod.pdf"},
         kExitPrinted,
         0},
        {"into a named PDF",
         {"-pt", model, dir.File("out/Picture.PDF")},
         {"out/Picture.PDF"},
         kExitPrinted,
         0},
        {"print-to without a printer", {"-pt", model}, {"coaxial.mod.pdf"}, kExitPrinted, 0},
        {"a printer that is no folder and no PDF",
         {"-pt", model, "Office LaserJet"},
         {},
         kExitPrintFailed,
         kIdsPrintNoPrinter},
        {"a PDF in a folder that does not exist",
         {"-pt", model, dir.File("none/x.pdf")},
         {},
         kExitPrintFailed,
         kIdsPrintNotWritten},
        {"two documents into one PDF",
         {"-pt", dir.File("*.mod"), dir.File("out/all.pdf")},
         {},
         kExitPrintFailed,
         kIdsPrintOneDocument},
        {"a problem shows a tree",
         {"-p", dir.File("coaxial.pbm")},
         {},
         kExitPrintFailed,
         kIdsPrintNoPicture},
        {"label data show a tree",
         {"-p", dir.File("coaxial.des")},
         {},
         kExitPrintFailed,
         kIdsPrintNoPicture},
        {"a missing file, the other still prints",
         {"-p", dir.File("gone.mod"), model},
         {"coaxial.mod.pdf"},
         kExitPrintFailed,
         kIdsPrintNoSuchFile},
        {"no document", {"-p"}, {}, kExitPrintFailed, kIdsPrintNothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes what the previous row printed, because Pdfs() looks at the whole folder and
        // would count it for this row.
        for (const std::string& old : Pdfs()) fs::remove(old);
        int code = 99;
        ASSERT_TRUE(Run(row.args, &code));
        EXPECT_EQ(code, row.code);
        std::vector<std::string> expected;
        for (const std::string& pdf : row.pdfs) expected.push_back(dir.File(pdf));
        // Pdfs() returns full paths in sorted order, so the expected list has to be in the same
        // form.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Pdfs(), expected);
        for (const std::string& pdf : expected) {
            const std::string text = ReadWholeFile(pdf);
            // Searching backwards from position 0 can match only at the start, so this is a test
            // for a prefix.
            EXPECT_EQ(text.rfind("%PDF-", 0), 0u) << pdf;
            EXPECT_NE(text.find("/Count 1"), std::string::npos) << "one model window, one page";
            EXPECT_NE(out.str().find(pdf), std::string::npos) << out.str();
        }
        if (row.message == 0) {
            // The streamed text is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(shown.empty()) << shown.front();
        } else {
            bool found = false;
            // A run over several documents can show several boxes; it is enough that one of them
            // is the expected message.
            for (const std::string& text : shown) found = found || ShowsMessage(text, row.message);
            EXPECT_TRUE(found) << "wanted: " << LoadResString(row.message)
                               << "\nshown: " << (shown.empty() ? "nothing" : shown.back());
        }
        EXPECT_EQ(OpenDocuments(), 0) << "every document the start opened is closed";
    }
}

// The pages come out on the sheet of the print setup.
TEST_F(PrintSwitchesTest, PagesTakeThePrintSetupsSheet) {
    // The first two numbers are the sheet's width and height in millimetres. TearDown puts the
    // default setup back for the tests that follow.
    CPrintDC::SetDefaultSetup(CPrintDC::PageSetup{297, 210, 0, 150});
    int code = 99;
    ASSERT_TRUE(Run({"-p", dir.File("coaxial.mod")}, &code));
    EXPECT_EQ(code, kExitPrinted);
    const std::string text = ReadWholeFile(dir.File("coaxial.mod.pdf"));
    const auto at = text.find("/MediaBox");
    ASSERT_NE(at, std::string::npos);
    // The four numbers after the bracket are the corners of the page; 80 characters leave room for
    // them, and reading stops after the fourth.
    std::istringstream box(text.substr(text.find('[', at) + 1, 80));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    box >> x0 >> y0 >> x1 >> y1;
    // A4 on its side: 297 x 210 mm is 841.9 x 595.3 points.
    EXPECT_NEAR(x1 - x0, 841.9, 1.0);
    // Millimetres become points by 72 / 25.4: 210 / 25.4 * 72 = 595.3. One point of tolerance
    // allows for rounding in the file.
    EXPECT_NEAR(y1 - y0, 595.3, 1.0);
}

// An existing PDF is replaced by the new print; a failed print leaves it.
TEST_F(PrintSwitchesTest, AnOldPdfIsReplacedOnlyByAPrintThatWorked) {
    // This is the path that "-p" picks for the model, its own name with ".pdf" added, so the print
    // meets the old file.
    const std::string pdf = dir.File("coaxial.mod.pdf");
    { std::ofstream(pdf) << "old"; }
    int code = 99;
    ASSERT_TRUE(Run({"-p", dir.File("coaxial.mod")}, &code));
    EXPECT_EQ(code, kExitPrinted);
    EXPECT_EQ(ReadWholeFile(pdf).rfind("%PDF-", 0), 0u);

    // A problem has no picture to print, so this print fails although its target is a valid PDF
    // name. The old content must survive, which rules out emptying the target before the print has
    // succeeded.
    const std::string kept = dir.File("out/kept.pdf");
    { std::ofstream(kept) << "old"; }
    ASSERT_TRUE(Run({"-pt", dir.File("coaxial.pbm"), kept}, &code));
    EXPECT_EQ(code, kExitPrintFailed);
    EXPECT_EQ(ReadWholeFile(kept), "old");
}

TEST(PrintTargetPath, PrinterNamesAFolderOrAPdfFile) {
    test_support::TempDir dir;
    // Of the paths used below only this folder is created. The document itself and the folder x
    // are absent, so the target must follow from the names and from whether the printer is an
    // existing folder.
    fs::create_directories(dir.File("folder"));
    const std::string doc = dir.File("a/b/model.mod");
    // An empty target stands for a refused printer. "x/Out.Pdf" is accepted although x does not
    // exist: a missing folder shows up later, when the PDF cannot be written. ".pdf" alone is
    // refused because no name stands before the suffix.
    struct Row {
        const char* name;
        std::string printer;
        std::string target;
    } const rows[] = {
        {"no printer: beside the document", "", dir.File("a/b/model.mod.pdf")},
        {"an existing folder", dir.File("folder"), dir.File("folder/model.mod.pdf")},
        {"a PDF name, any case", dir.File("x/Out.Pdf"), dir.File("x/Out.Pdf")},
        {"a folder that does not exist", dir.File("nofolder"), ""},
        {"a printer's name", "HP LaserJet 4", ""},
        {"just the suffix", ".pdf", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PrintTargetPath(doc, row.printer), row.target);
    }
}

}  // namespace

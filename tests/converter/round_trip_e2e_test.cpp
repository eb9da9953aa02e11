// End to end through the Morphadex program against a real Calvex: every
// shipped example's data file converted to a workbook and back comes back
// byte for byte and solves to its analytic answer; an analytic B-H curve
// travels exactly (its cubics beside its points); a batch run with a wrong
// value writes nothing unless asked to skip.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "examples/example_check.h"
#include "examples/example_set.h"
#include "platform/spreadsheet/references.h"
#include "platform/spreadsheet/workbook_files.h"
#include "tests/converter/converter_e2e_support.h"

namespace Morphadex {
namespace {

namespace fs = std::filesystem;
using Spreadsheet::Cell;
using Spreadsheet::CellType;

struct ProgramRun {
    int status = -1;
    std::string err;
    bool waited = true;  // false: it had not ended by the deadline (and was killed)
};

// Runs a program with standard error kept in a file of the session; the
// variables named in `without` are left out of its environment. A program
// still running after a generous deadline is killed and reported so.
ProgramRun RunKeepingErrors(const ConverterCalvexSession& session, std::vector<std::string> words,
                            const std::vector<std::string>& without = {}) {
    const std::string errPath = session.File("stderr.txt");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const bool drop = std::any_of(without.begin(), without.end(), [&](const std::string& name) {
            return entry.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!drop) env.push_back(*e);
    }
    env.push_back(nullptr);
    ProgramRun run;
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        pid_t ended = 0;
        while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.waited = false;
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    run.err = E2eBytes(errPath);
    return run;
}

ProgramRun Morph(const ConverterCalvexSession& session, std::vector<std::string> args,
                 const std::vector<std::string>& without = {}) {
    args.insert(args.begin(), MORPHADEX_PROGRAM);
    return RunKeepingErrors(session, std::move(args), without);
}

// Runs a Python script of the system's Python (openpyxl and xlwt, the other
// writers of workbooks) with its arguments; true when it succeeded.
bool RunPython(const ConverterCalvexSession& session, const std::string& script,
               const std::vector<std::string>& args) {
    const std::string path = session.File("script.py");
    std::ofstream(path) << script;
    std::vector<std::string> words{CALVORA_SYSTEM_PYTHON, path};
    words.insert(words.end(), args.begin(), args.end());
    const ProgramRun run = RunKeepingErrors(session, words);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0;
}

// Copies every sheet of an .xlsx (as openpyxl reads it) into a workbook of
// another writer, `.xls` by xlwt or `.xlsx` by openpyxl, with one cell put
// in place: argv is source, destination, sheet, row, column (from 1) and
// what to put there: "keep", "date" (2024-03-01 in a date format), "true",
// "error" (#N/A), "sum" (the formula 1+2) or "text:" and a text. Formulas
// are copied as formulas.
const char* const kForeignCopyScript = R"(
import datetime, sys, openpyxl, xlwt
src, dst, sheet, row, col, what = sys.argv[1:7]
row, col = int(row), int(col)
book = openpyxl.load_workbook(src)
if dst.endswith('.xlsx'):
    ws = book[sheet]
    cell = ws.cell(row=row, column=col)
    if what == 'date':
        cell.value = datetime.date(2024, 3, 1)
        cell.number_format = 'yyyy-mm-dd'
    elif what == 'true':
        cell.value = True
    elif what == 'error':
        cell.value = '#N/A'
    elif what == 'sum':
        cell.value = '=1+2'
    elif what.startswith('text:'):
        cell.value = what[5:]
    book.save(dst)
    sys.exit(0)
out = xlwt.Workbook(encoding='utf-8')
# Every sheet first: a formula may name a sheet that comes after its own.
sheets = [(ws, out.add_sheet(ws.title, cell_overwrite_ok=True)) for ws in book.worksheets]
for ws, o in sheets:
    for line in ws.iter_rows():
        for c in line:
            if c.value is None:
                continue
            if isinstance(c.value, str) and c.value.startswith('='):
                o.write(c.row - 1, c.column - 1, xlwt.Formula(c.value[1:]))
            else:
                o.write(c.row - 1, c.column - 1, c.value)
    if ws.title == sheet:
        if what == 'date':
            o.write(row - 1, col - 1, datetime.date(2024, 3, 1),
                    xlwt.easyxf(num_format_str='YYYY-MM-DD'))
        elif what == 'true':
            o.write(row - 1, col - 1, True)
        elif what == 'error':
            o.row(row - 1).set_cell_error(col - 1, 0x2A)  # #N/A, by its code
        elif what == 'sum':
            o.write(row - 1, col - 1, xlwt.Formula('1+2'))
        elif what.startswith('text:'):
            o.write(row - 1, col - 1, what[5:])
out.save(dst)
)";

bool IsDataFile(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext.size() == 4 && ext[1] == 'd' && KindOfExtension(ext.substr(1)) >= 1 &&
           KindOfExtension(ext.substr(1)) <= 7;
}

// The row of a label name in column 1 and the column of a header in row 1.
std::int32_t RowNamed(const Spreadsheet::Worksheet& sheet, const std::string& name) {
    for (std::int32_t r = 2; r <= sheet.MaxRow(); ++r)
        if (sheet.At(r, 1) == Cell::Text(name)) return r;
    return 0;
}
std::int32_t ColumnNamed(const Spreadsheet::Worksheet& sheet, const std::string& name) {
    for (std::int32_t c = 2; c <= sheet.MaxColumn(); ++c)
        if (sheet.At(1, c) == Cell::Text(name)) return c;
    return 0;
}

TEST(ConverterEndToEnd, EveryShippedDataFileComesBackAndSolvesAsBefore) {
    ConverterCalvexSession session;
    const std::string examples = CALVORA_EXAMPLES_DIR;
    std::vector<fs::path> shipped;
    for (const auto& folder : fs::directory_iterator(examples))
        if (folder.is_directory())
            for (const auto& file : fs::directory_iterator(folder.path()))
                if (IsDataFile(file.path())) shipped.push_back(file.path());
    ASSERT_GE(shipped.size(), Examples::AllExamples().size());

    // Data file to workbook and back to a new data file: the same bytes but
    // for the time stamp. What came back takes the data file's place.
    int tripped = 0;
    auto roundTrip = [&](const std::string& data) {
        SCOPED_TRACE(data);
        const fs::path path(data);
        const std::string book = data + ".xlsx";
        const std::string back =
            (path.parent_path() / ("back" + path.extension().string())).string();
        const ProgramRun out = Morph(session, {"/s", "/p", data, book});
        ASSERT_EQ(out.status, 0) << out.err;
        const ProgramRun in = Morph(session, {"/s", "/p", book, back});
        ASSERT_EQ(in.status, 0) << in.err;
        EXPECT_EQ(E2eWithoutStamp(back), E2eWithoutStamp(data));
        fs::copy_file(back, data, fs::copy_options::overwrite_existing);
        fs::remove(back);
        ++tripped;
    };
    std::vector<std::string> problems = {CALVORA_CALVEX, "-SolveAndExit"};
    std::vector<std::string> inExamples;
    for (const Examples::Example& e : Examples::AllExamples()) {
        SCOPED_TRACE(e.name);
        const std::string folder = session.File(std::string("examples/") + e.name);
        fs::create_directories(folder);
        for (const std::string& file : e.Files(examples + "/" + e.name)) {
            fs::copy_file(file, folder + "/" + fs::path(file).filename().string());
            inExamples.push_back(fs::path(file).lexically_normal().string());
        }
        for (const auto& file : fs::directory_iterator(folder))
            if (IsDataFile(file.path())) roundTrip(file.path().string());
        for (const std::string& problem : e.Problems(folder)) problems.push_back(problem);
    }
    // Data files of no example (the tools' sessions) come back as well.
    for (const fs::path& file : shipped) {
        if (std::find(inExamples.begin(), inExamples.end(), file.lexically_normal().string()) !=
            inExamples.end())
            continue;
        const std::string folder = session.File("other/" + file.parent_path().filename().string());
        fs::create_directories(folder);
        const std::string copy = folder + "/" + file.filename().string();
        fs::copy_file(file, copy);
        roundTrip(copy);
    }
    EXPECT_EQ(tripped, static_cast<int>(shipped.size()));

    // Every example solves from what came back to its analytic answer.
    const ProgramRun solved = RunKeepingErrors(session, problems);
    ASSERT_EQ(solved.status, 0) << solved.err;
    for (const Examples::Example& e : Examples::AllExamples()) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(
            Examples::CheckExample(e, session.File(std::string("examples/") + e.name), stdout));
    }
}

// The iron's B-H curve H = a B + k B^3 is one cubic from B = 0: the
// workbook holds it as its two points and their cubics, and a table whose
// points were changed afterwards no longer says what the cubics mean.
TEST(ConverterEndToEnd, AnalyticCurveTravelsWithItsCubics) {
    ConverterCalvexSession session;
    const std::string data = session.File("iron.dms");
    fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/iron_slab/iron_slab.dms", data);
    const std::string book = session.File("iron.xlsx");
    const ProgramRun out = Morph(session, {"/s", "/p", data, book});
    ASSERT_EQ(out.status, 0) << out.err;

    const Spreadsheet::Workbook read = Spreadsheet::ReadXlsxFile(book);
    const Spreadsheet::Worksheet* splines = read.Find("Splines");
    ASSERT_NE(splines, nullptr);
    EXPECT_TRUE(splines->At(1, 2) == Cell::Text("with cubics"));
    const float a = Examples::Setup::kIronA, k = Examples::Setup::kIronK, b1 = 4.0f;
    auto single = [&](std::int32_t r, std::int32_t c) {
        EXPECT_EQ(splines->At(r, c).type, CellType::Number) << r << "," << c;
        return static_cast<float>(splines->At(r, c).number);
    };
    // Points (0, 0) and (4, H(4)); per point the coefficients of d, d^2, d^3.
    const struct {
        const char* name;
        std::int32_t row, column;
        float expected;
    } cells[] = {
        {"start B", 2, 1, 0.0f},
        {"start H", 3, 1, 0.0f},
        {"start slope a", 4, 1, a},
        {"start d^2", 5, 1, 0.0f},
        {"start d^3 k", 6, 1, k},
        {"end B", 2, 2, b1},
        {"end H", 3, 2, a * b1 + k * b1 * b1 * b1},
        {"end slope", 4, 2, a + 3 * k * b1 * b1},
        {"end d^2", 5, 2, 3 * k * b1},
        {"end d^3", 6, 2, k},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.name);
        EXPECT_EQ(single(cell.row, cell.column), cell.expected);
    }
    // Shortest decimals: the slope reads as the float's own digits.
    EXPECT_EQ(splines->At(4, 1).number, 795.7747);

    // Back into the data file it came from: the same bytes.
    const std::string before = E2eWithoutStamp(data);
    const ProgramRun in = Morph(session, {"/s", "/p", book, data});
    ASSERT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(E2eWithoutStamp(data), before);

    // A point moved after the cubics were written: the label is named, and
    // without /k nothing is written; correcting (interactive) would fit the
    // spline through the points.
    Spreadsheet::Workbook edited = read;
    edited.Find("Splines")->Set(3, 2, Cell::Number(30000));
    const std::string bad = session.File("moved.xlsx");
    Spreadsheet::WriteXlsxFile(edited, bad);
    const struct {
        const char* name;
        std::vector<std::string> switches;
        int status;
    } rows[] = {
        {"batch", {"/s", "/p"}, 1},
        {"batch, skipping asked for", {"/s", "/k", "/p"}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.switches;
        args.push_back(bad);
        args.push_back(data);
        const ProgramRun run = Morph(session, args);
        EXPECT_EQ(run.status, row.status);
        EXPECT_NE(run.err.find("cubics do not meet its points"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Block label: Iron"), std::string::npos) << run.err;
        // The curve stays as it was either way: Iron is never written.
        EXPECT_EQ(E2eWithoutStamp(data), before);
    }
}

// A wrong value in a batch run: the label and the value are named and the
// data file keeps every value the user had set, unless /k asks for the
// other labels to be written.
TEST(ConverterEndToEnd, BatchWritesNothingUnlessEveryLabelConverts) {
    ConverterCalvexSession session;
    const std::string data = session.File("plates.des");
    fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/parallel_plate/parallel_plate.des", data);
    const std::string book = session.File("plates.xlsx");
    ASSERT_EQ(Morph(session, {"/s", "/p", data, book}).status, 0);
    const Spreadsheet::Workbook original = Spreadsheet::ReadXlsxFile(book);
    const Spreadsheet::Worksheet& edges = *original.Find("Edges");
    const std::int32_t plate = RowNamed(edges, "Plate");
    const std::int32_t voltage = ColumnNamed(edges, "Voltage");
    ASSERT_GT(plate, 0);
    ASSERT_GT(voltage, 0);
    ASSERT_TRUE(edges.At(plate, voltage) == Cell::Number(100));

    struct Row {
        const char* name;
        std::vector<std::string> switches;
        int status;
        double plateAfter;  // the voltage the data file holds after the run
    };
    const Row rows[] = {
        {"batch: nothing written", {"/s", "/p"}, 1, 50},
        {"batch with /k: the others written", {"/s", "/k", "/p"}, 1, 100},
        {"/k alone is batch mode: the others written", {"/k", "/p"}, 1, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The user's own data file holds 50 V on the plate.
        Spreadsheet::Workbook user = original;
        user.Find("Edges")->Set(plate, voltage, Cell::Number(50));
        Spreadsheet::WriteXlsxFile(user, session.File("user.xlsx"));
        ASSERT_EQ(Morph(session, {"/s", "/p", session.File("user.xlsx"), data}).status, 0);
        const std::string before = E2eWithoutStamp(data);

        // The workbook: 100 V, and a permittivity that is no number.
        Spreadsheet::Workbook damaged = original;
        Spreadsheet::Worksheet& blocks = *damaged.Find("Blocks");
        const std::int32_t epsX = ColumnNamed(blocks, "Permittivity, x");
        ASSERT_GT(epsX, 0);
        const std::string label = blocks.At(2, 1).text;
        blocks.Set(2, epsX, Cell::Text("abc"));
        Spreadsheet::WriteXlsxFile(damaged, session.File("damaged.xlsx"));
        std::vector<std::string> args = row.switches;
        args.push_back(session.File("damaged.xlsx"));
        args.push_back(data);
        const ProgramRun run = Morph(session, args);
        EXPECT_EQ(run.status, row.status);
        EXPECT_NE(run.err.find("Block label: " + label), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Value: abc"), std::string::npos) << run.err;
        if (row.plateAfter == 50) {
            EXPECT_EQ(E2eWithoutStamp(data), before);
            EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
        }
        // What the data file holds now, read back through a workbook.
        const std::string check = session.File("check.xlsx");
        fs::remove(check);
        ASSERT_EQ(Morph(session, {"/s", "/p", data, check}).status, 0);
        const Spreadsheet::Workbook after = Spreadsheet::ReadXlsxFile(check);
        const Spreadsheet::Worksheet& e = *after.Find("Edges");
        EXPECT_TRUE(e.At(RowNamed(e, "Plate"), ColumnNamed(e, "Voltage")) ==
                    Cell::Number(row.plateAfter));
        // The damaged label keeps its permittivity either way.
        const Spreadsheet::Worksheet& b = *after.Find("Blocks");
        EXPECT_TRUE(b.At(RowNamed(b, label), ColumnNamed(b, "Permittivity, x")) ==
                    original.Find("Blocks")->At(2, epsX));
    }
}

// How often `part` occurs in `text`.
std::size_t E2eOccurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The coaxial example's labels in a workbook of another writer, with the
// inner conductor's voltage (100 V) put in place as a date, a Boolean, an
// error value or a text: none is a number, and none may pass as one (the
// date's text 2024-03-01 reads as the formula 2024 - 3 - 1 = 2020 V). The
// batch run names the edge label as one (no material), the property, the
// value and the cell, once, and writes nothing.
TEST(ConverterEndToEnd, DatesErrorsAndBooleansWhereANumberBelongsAreRefusedNamingTheCell) {
    ConverterCalvexSession session;
    const std::string original = std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial.des";
    const std::string data = session.File("coaxial.des");
    fs::copy_file(original, data);
    const std::string book = session.File("coaxial.xlsx");
    ASSERT_EQ(Morph(session, {"/s", "/p", data, book}).status, 0);
    const Spreadsheet::Workbook labels = Spreadsheet::ReadXlsxFile(book);
    const Spreadsheet::Worksheet& edges = *labels.Find("Edges");
    const std::int32_t inner = RowNamed(edges, "Inner");
    const std::int32_t voltage = ColumnNamed(edges, "Voltage");
    ASSERT_GT(inner, 0);
    ASSERT_GT(voltage, 0);
    ASSERT_TRUE(edges.At(inner, voltage) == Cell::Number(100));
    const std::string cell = "Cell: sheet \"Edges\", row " + std::to_string(inner) + ", column " +
                             Spreadsheet::ColumnLetters(voltage) + ".";
    const std::string before = E2eWithoutStamp(data);

    const char* const noNumber = "A date, an error or a Boolean is no number or formula.";
    const char* const noFormula =
        "Dirichlet boundary condition value is neither numerical nor correct formula.";
    const struct {
        const char* name;
        const char* file;  // .xls written by xlwt, .xlsx by openpyxl
        const char* put;
        const char* shown;  // the value the message names; null: converts
        const char* says;   // the message's first line
    } rows[] = {
        {"xls as it was", "copy.xls", "keep", nullptr, nullptr},
        {"xls date", "date.xls", "date", "2024-03-01", noNumber},
        {"xlsx date", "date.xlsx", "date", "2024-03-01", noNumber},
        {"xls TRUE", "true.xls", "true", "True", noNumber},
        {"xlsx TRUE", "true.xlsx", "true", "True", noNumber},
        {"xls error value", "error.xls", "error", "#N/A", noNumber},
        {"xlsx error value", "error.xlsx", "error", "#N/A", noNumber},
        {"xls text", "text.xls", "text:12 V", "12 V", noFormula},
        {"xlsx text", "text.xlsx", "text:12 V", "12 V", noFormula},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string foreign = session.File(row.file);
        ASSERT_TRUE(RunPython(
            session, kForeignCopyScript,
            {book, foreign, "Edges", std::to_string(inner), std::to_string(voltage), row.put}));
        const ProgramRun run = Morph(session, {"/s", "/p", foreign, data});
        if (!row.shown) {
            EXPECT_EQ(run.status, 0) << run.err;
        } else {
            EXPECT_EQ(run.status, 1) << run.err;
            const std::string message = std::string(row.says) +
                                        "\nError occured in\nEdge label: Inner\nProperty: "
                                        "Voltage\nValue: " +
                                        row.shown + "\n" + cell;
            EXPECT_EQ(E2eOccurrences(run.err, message), 1u) << run.err;
            EXPECT_EQ(E2eOccurrences(run.err, "Error occured in"), 1u) << run.err;
            EXPECT_EQ(run.err.find("Material"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
        }
        // Refused or converted unchanged, the data file is what it was.
        EXPECT_EQ(E2eWithoutStamp(data), before);
    }
}

// A B-H curve kept in an .xls: the data cell's formula refers to the
// curve's table on the sheet "Splines" and reads as it does from .xlsx (the
// iron slab's analytic curve, with its cubics, comes back byte for byte); a
// computing formula is reported (1016) and an error value refused (1209),
// and nothing is written.
TEST(ConverterEndToEnd, XlsCurveReferencesReadAsInXlsx) {
    ConverterCalvexSession session;
    const std::string original = std::string(CALVORA_EXAMPLES_DIR) + "/iron_slab/iron_slab.dms";
    const std::string data = session.File("iron_slab.dms");
    fs::copy_file(original, data);
    const std::string book = session.File("iron_slab.xlsx");
    ASSERT_EQ(Morph(session, {"/s", "/p", data, book}).status, 0);
    const Spreadsheet::Workbook cells = Spreadsheet::ReadXlsxFile(book);
    const Spreadsheet::Worksheet& blocks = *cells.Find("Blocks");
    const std::int32_t mu = ColumnNamed(blocks, "Permeability, x");
    ASSERT_GT(mu, 0);
    ASSERT_EQ(blocks.At(2, mu).type, CellType::Formula);
    const std::string label = blocks.At(2, 1).text;

    const struct {
        const char* name;
        const char* put;
        const char* says;  // null: converts to the same bytes
    } rows[] = {
        {"spline reference", "keep", nullptr},
        {"computing formula", "sum",
         "\"1+2\" - error - a cell may contain a numeric value or '='-prefixed reference to the "
         "spline data. Skipping \"Permeability, x\" property."},
        {"error value", "error", "Value: #N/A"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string foreign = session.File(std::string(row.put) + ".xls");
        ASSERT_TRUE(RunPython(session, kForeignCopyScript,
                              {book, foreign, "Blocks", "2", std::to_string(mu), row.put}));
        const std::string fresh = session.File(std::string(row.put) + ".dms");
        const ProgramRun run = Morph(session, {"/s", "/p", foreign, fresh});
        if (!row.says) {
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(E2eWithoutStamp(fresh), E2eWithoutStamp(original));
        } else {
            EXPECT_GE(run.status, 1) << run.err;
            // Each message once, however often the label's values are read.
            EXPECT_EQ(E2eOccurrences(run.err, row.says), 1u) << run.err;
            EXPECT_NE(run.err.find("Permeability, x"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("Block label: " + label), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(fresh));
        }
    }
}

// A workbook column that reaches no property (its header names none, and no
// link joins it to one): the labels convert as they always did, without
// that value, and standard error names the column, the label and the value.
TEST(ConverterEndToEnd, ColumnLinkedToNothingIsNamed) {
    ConverterCalvexSession session;
    const std::string data = session.File("coaxial.des");
    fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial.des", data);
    const std::string book = session.File("coaxial.xlsx");
    ASSERT_EQ(Morph(session, {"/s", "/p", data, book}).status, 0);
    const std::int32_t voltage =
        ColumnNamed(*Spreadsheet::ReadXlsxFile(book).Find("Edges"), "Voltage");
    ASSERT_GT(voltage, 0);
    const std::string renamed = session.File("renamed.xlsx");
    ASSERT_TRUE(RunPython(session, kForeignCopyScript,
                          {book, renamed, "Edges", "1", std::to_string(voltage), "text:U"}));
    const std::string fresh = session.File("fresh.des");
    const ProgramRun run = Morph(session, {"/s", "/p", renamed, fresh});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("the edge label \"Inner\": the value 100 of column \"U\" was not "
                           "converted (the column is linked to no property)"),
              std::string::npos)
        << run.err;
    // The converted label has the voltage of a new label.
    const std::string check = session.File("check.xlsx");
    ASSERT_EQ(Morph(session, {"/s", "/p", fresh, check}).status, 0);
    const Spreadsheet::Workbook after = Spreadsheet::ReadXlsxFile(check);
    const Spreadsheet::Worksheet& e = *after.Find("Edges");
    EXPECT_TRUE(e.At(RowNamed(e, "Inner"), ColumnNamed(e, "Voltage")) == Cell::Number(0));
}

// Without a display a start that would open the converter's window ends at
// once in words; /k, the batch mode that skips, opens none. The other
// window programs (TGD, Atelion) end so too.
TEST(ConverterEndToEnd, NoWindowIsWaitedForWithoutADisplay) {
    ConverterCalvexSession session;
    const std::vector<std::string> noScreen = {"DISPLAY", "WAYLAND_DISPLAY", "CALVORA_QPA",
                                               "QT_QPA_PLATFORM"};
    const std::string missing = session.File("missing.xlsx");
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } rows[] = {
        {"window start", {missing, session.File("a.des")}, "no display"},
        {"/k alone", {"/k", missing, session.File("b.des")}, "not found"},
        {"/k and /p", {"/k", "/p", missing, session.File("c.des")}, "not found"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramRun run = Morph(session, row.args, noScreen);
        ASSERT_TRUE(run.waited) << "still running at the deadline";
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    }
    const struct {
        const char* name;
        std::vector<std::string> words;
    } others[] = {
        {"TGD with its windows", {TGD_PROGRAM}},
        {"TGD opening an analysis", {TGD_PROGRAM, session.File("none.kva")}},
        {"Atelion", {ATELION_PROGRAM}},
    };
    for (const auto& row : others) {
        SCOPED_TRACE(row.name);
        const ProgramRun run = RunKeepingErrors(session, row.words, noScreen);
        ASSERT_TRUE(run.waited) << "still running at the deadline";
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace Morphadex

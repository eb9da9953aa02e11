// End to end through the Morphadex program against a real Calvex: every
// shipped example's data file converted to a workbook and back comes back
// byte for byte and solves to its analytic answer; an analytic B-H curve
// travels exactly (its cubics beside its points); a batch run with a wrong
// value writes nothing unless asked to skip.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "examples/example_check.h"
#include "examples/example_set.h"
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
};

// Runs a program with standard error kept in a file of the session.
ProgramRun RunKeepingErrors(const ConverterCalvexSession& session, std::vector<std::string> words) {
    const std::string errPath = session.File("stderr.txt");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ProgramRun run;
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    run.err = E2eBytes(errPath);
    return run;
}

ProgramRun Morph(const ConverterCalvexSession& session, std::vector<std::string> args) {
    args.insert(args.begin(), MORPHADEX_PROGRAM);
    return RunKeepingErrors(session, std::move(args));
}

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
        EXPECT_NE(run.err.find("Material (block): Iron"), std::string::npos) << run.err;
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
        EXPECT_NE(run.err.find("Material: " + label), std::string::npos) << run.err;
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

}  // namespace
}  // namespace Morphadex

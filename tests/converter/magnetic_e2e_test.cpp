// Magnetostatics against a real Calvex: blocks with permeabilities, B-H
// curves, magnets, loadings and switches, edges and vertices of every
// condition, through a workbook and the text form and back byte for byte;
// the curve checks against the coercive force and the other corrections.

#include <cmath>
#include <numbers>

#include "converter/spline.h"
#include "platform/spreadsheet/workbook_files.h"
#include "tests/converter/converter_e2e_support.h"

namespace Morphadex {
namespace {

// Builds a coercive force from its magnitude and its direction in radians, so pi / 2 points along
// y.
ComPtr<IDispatch> MsCoercive(IDispatch* app, double r, double angle) {
    return GetObject(app, "PointRA", {Variant(r), Variant(angle)});
}

// Writes the source document of the round trips: 7 blocks, 7 edges and 3 vertices, 17 labels in
// all, the number the test expects from each conversion.
void MsMakeDataFile(const std::string& path) {
    const ComPtr<IDispatch> app = E2eApplication();
    const ComPtr<IDispatch> docs = GetObject(app.Get(), "DataDocs", {Variant(std::int32_t{1})});
    const ComPtr<IDispatch> doc = GetObject(docs.Get(), "Add");
    ComPtr<IDispatch> c;
    // One row of the block table. The loading is a Variant because "Coil" has a formula where the
    // others have numbers.
    struct Block {
        const char* name;
        double mu;
        bool polar;
        double hc, angle;
        Variant loading;
        bool total, radial, serial;
        double conductivity;
    };
    // The order matters to the workbook checks, which expect "Iron" in row 2 and "Magnet" in row
    // 3. The block named "42" checks that a label name made of digits comes back as the same name.
    const Block blocks[] = {
        {"Iron", 1000, false, 0, 0, Variant(0.0), false, false, false, 0},
        {"Magnet", 1.05, false, 800, std::numbers::pi / 2, Variant(0.0), false, false, false, 0},
        {"Rotated", 1.1, true, 800, 0.7, Variant(0.0), false, false, false, 0},
        {"Coil", 1, false, 0, 0, Variant("2*x"), true, true, true, 0},
        {"Wire", 1, false, 0, 0, Variant(1e6), false, false, false, 5.7e7},
        {"42", 3, false, 0, 0, Variant(0.0), false, false, false, 0},
    };
    for (const Block& b : blocks) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 3, b.name, &c);
        // Both axes get the same permeability, so the linear blocks of this file are isotropic.
        PutIndexed(c.Get(), "PermeabilityX", {Variant(false), Variant(b.mu)});
        PutIndexed(c.Get(), "PermeabilityY", {Variant(false), Variant(b.mu)});
        Put(c.Get(), "Polar", Variant(b.polar));
        Put(c.Get(), "CoerciveForce", Variant(MsCoercive(app.Get(), b.hc, b.angle).Get()));
        Put(c.Get(), "Loading", b.loading);
        Put(c.Get(), "TotalCurrent", Variant(b.total));
        Put(c.Get(), "RadialCurrent", Variant(b.radial));
        Put(c.Get(), "SerialConductors", Variant(b.serial));
        Put(c.Get(), "Conductivity", Variant(b.conductivity));
        Put(label.Get(), "Content", Variant(c.Get()));
    }
    // A nonlinear magnet: the curve starts at (0, -1000) by itself.
    {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 3, "Alnico", &c);
        // The coercive force is set before the curve is requested, because the curve's start point
        // follows from it: 1000 gives (0, -1000).
        Put(c.Get(), "CoerciveForce", Variant(MsCoercive(app.Get(), 1000, 0).Get()));
        const ComPtr<IDispatch> curve = GetObject(c.Get(), "NewSpline");
        // Pairs of B and H. With the start point the curve has four points, so the last one, at
        // 1.6, is found in column 4 of its table.
        for (const auto& [b, h] : {std::pair{0.5, 100.0}, {1.2, 5000.0}, {1.6, 40000.0}})
            Call(curve.Get(), "Add", {Variant(GetObject(app.Get(), "PointXY",
                                                        {Variant(b), Variant(h)})
                                                  .Get())});
        Put(c.Get(), "Spline", Variant(curve.Get()));
        Put(label.Get(), "Content", Variant(c.Get()));
    }
    // Adds an edge or a vertex whose condition consists of one property. The kind picks the label
    // list and member names the property.
    auto condition = [&](int kind, const std::string& name, const char* member, Variant value) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), kind, name, &c);
        Put(c.Get(), member, value);
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    condition(2, "Ground", "Dirichlet", Variant(0.0));
    condition(2, "Ramp", "Dirichlet", Variant("y*2"));
    condition(2, "Field", "Neumann", Variant(5.0));
    condition(2, "FieldF", "Neumann", Variant("3*x"));
    condition(2, "Float", "FloatingConductor", Variant(true));
    condition(2, "Even", "EvenPeriodic", Variant(true));
    condition(2, "Odd", "OddPeriodic", Variant(true));
    condition(1, "Pin", "Dirichlet", Variant(1.5));
    condition(1, "Line", "Loading", Variant(2.5));
    condition(1, "Pulse", "Loading", Variant("t"));
    Call(doc.Get(), "SaveAs", {Variant(path)});
    Call(doc.Get(), "Close", {Variant(false), Variant("")});
}

// Takes the data file through a workbook and through text and back, comparing the bytes apart from
// the stamp. The cell checks afterwards show that the values stand in the workbook in the expected
// form, which equal bytes alone would not prove.
TEST(ConverterEndToEnd, MagnetostaticsThroughWorkbookAndTextFormComesBackByteForByte) {
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    const std::string a = session.File("a.dms");
    MsMakeDataFile(a);
    for (const char* middle : {"b.xlsx", "b.txt"}) {
        SCOPED_TRACE(middle);
        const std::string book = session.File(middle);
        // Gives b.xlsx.dms and b.txt.dms, so the two passes keep separate results and the first
        // can be converted again below.
        const std::string back = session.File(std::string(middle) + ".dms");
        const RunResult out = E2eConvert(session, a, book);
        // 7 blocks, 7 edges and 3 vertices.
        EXPECT_EQ(out.converted, 17);
        const RunResult in = E2eConvert(session, book, back);
        EXPECT_EQ(in.converted, 17);
        EXPECT_EQ(E2eWithoutStamp(back), E2eWithoutStamp(a));
    }
    const Spreadsheet::Workbook book = Spreadsheet::ReadXlsxFile(session.File("b.xlsx"));
    // Row 1 has the headings, and the blocks follow from row 2.
    const Spreadsheet::Worksheet& blocks = *book.Find("Blocks");
    EXPECT_TRUE(blocks.At(1, 2) == Spreadsheet::Cell::Text("Permeability, x"));
    EXPECT_EQ(blocks.At(2, 2).number, 1000);
    // The magnet along y: its magnitude and direction.
    EXPECT_NEAR(blocks.At(3, 7).number, 800, 1e-9);
    // The direction is compared with a tolerance, as pi / 2 has no exact binary form.
    EXPECT_NEAR(blocks.At(3, 8).number, std::numbers::pi / 2, 1e-7);
    // The curve travels as a table, its start point first.
    const Spreadsheet::Worksheet* splines = book.Find("Splines");
    // Fatal, because the pointer is used right after.
    ASSERT_NE(splines, nullptr);
    // Row 1 of the table is the caption, row 2 holds B and row 3 holds H, one column per point.
    EXPECT_TRUE(splines->At(2, 1) == Spreadsheet::Cell::Number(0));
    EXPECT_TRUE(splines->At(3, 1) == Spreadsheet::Cell::Number(-1000));
    // Kept in single precision, written as the shortest decimal of that float.
    EXPECT_EQ(splines->At(2, 4).number, 1.6);
    // The formulas come from "Coil", "Ramp", "FieldF" and "Pulse", so blocks, edges and vertices
    // are all covered.
    for (const char* formula : {"2*x", "y*2", "3*x", "t"}) {
        SCOPED_TRACE(formula);
        bool found = false;
        for (const char* sheet : {"Blocks", "Edges", "Vertices"})
            for (const auto& [pos, cell] : book.Find(sheet)->Cells())
                found |= cell == Spreadsheet::Cell::Text(formula);
        EXPECT_TRUE(found);
    }
    // Converts the returned data file a second time; the new workbook must equal the first.
    const std::string again = session.File("again.xlsx");
    E2eConvert(session, session.File("b.xlsx.dms"), again);
    EXPECT_TRUE(Spreadsheet::ReadXlsxFile(again) == book);
    const std::string others = E2eOpenpyxlCells(session, session.File("b.xlsx"));
    // Guards the comparison below, which two empty listings would also pass.
    EXPECT_NE(others.find("Blocks!A2="), std::string::npos);
    EXPECT_EQ(E2eOpenpyxlCells(session, again), others);
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
}

// Runs the round trip through the text form with the converter program itself; the heat transfer
// suite does the same through a workbook.
TEST(ConverterEndToEnd, MagnetostaticsBatchProgramBothWays) {
    ConverterCalvexSession session;
    const std::string a = session.File("a.dms");
    {
        // The scope ends the message capture and releases the document's objects before the
        // connections are dropped.
        E2eMessages messages;
        MsMakeDataFile(a);
    }
    ComClient::DisconnectAll();
    EXPECT_EQ(
        ConverterCalvexSession::Run({MORPHADEX_PROGRAM, "/s", "/p", a, session.File("b.txt")}), 0);
    EXPECT_EQ(ConverterCalvexSession::Run(
                  {MORPHADEX_PROGRAM, "/s", "/p", session.File("b.txt"), session.File("c.dms")}),
              0);
    EXPECT_EQ(E2eWithoutStamp(session.File("c.dms")), E2eWithoutStamp(a));
}

// One block row per case; the curves on the sheet "Splines".
TEST(ConverterEndToEnd, MagnetostaticsCorrections) {
    // The session comes first so that it is destroyed last, after the messages and the application
    // reference.
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    using Spreadsheet::Cell;
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet& blocks = book.Add("Blocks");
    Spreadsheet::Worksheet& edges = book.Add("Edges");
    Spreadsheet::Worksheet& vertices = book.Add("Vertices");
    Spreadsheet::Worksheet& splines = book.Add("Splines");
    const char* heads[] = {"Permeability, x", "Permeability, y", "Coercive force",
                           "Coercive force direction", "Conductivity", "Total Ampere-turns"};
    // The headings go to columns 2 to 7. The numbers used below follow from that: 4 is the
    // coercive force, 5 its direction, 6 the conductivity and 7 the total current switch.
    for (int i = 0; i < 6; ++i) blocks.Set(1, 2 + i, Cell::Text(heads[i]));
    int splineRow = 1;
    // Writes a curve as caption, B row and H row, and lets the block's cell in column 2 refer to
    // the caption. The curve for "Adjust" starts at R1C1 and the one for "Below" at R4C1.
    auto curve = [&](int row, std::vector<std::pair<double, double>> points) {
        splines.Set(splineRow, 1, Cell::Text("Permeability, x spline"));
        for (std::size_t k = 0; k < points.size(); ++k) {
            splines.Set(splineRow + 1, 1 + static_cast<int>(k), Cell::Number(points[k].first));
            splines.Set(splineRow + 2, 1 + static_cast<int>(k), Cell::Number(points[k].second));
        }
        blocks.SetFormulaR1C1(row, 2, "=Splines!R" + std::to_string(splineRow) + "C1");
        splineRow += 3;
    };
    struct Row {
        const char* name;
        double hc;
    };
    // The position in this table fixes the sheet row: "Adjust" goes to row 2 and "Transient" to
    // row 7. The curve calls and cell writes below rely on that.
    const Row rows[] = {{"Adjust", 1000}, {"Below", 0},   {"Empty", 0},
                        {"Up", 800},      {"Down", -800}, {"Transient", 0}};
    for (int i = 0; i < 6; ++i) {
        blocks.Set(2 + i, 1, Cell::Text(rows[i].name));
        // A permeability of 0 along y suits the three curve rows; rows 5 to 7 get a 1 further
        // down.
        blocks.Set(2 + i, 3, Cell::Number(0));
        blocks.Set(2 + i, 4, Cell::Number(rows[i].hc));
    }
    // 1151: the lowest point (0, -800) sets the coercive force to 800.
    curve(2, {{0, -800}, {0.5, 100}, {1.2, 5000}});
    // 1109: (0, -50) below the start of Hc 0; correct gives Hc 50.
    curve(3, {{0, -50}, {0.5, 100}});
    // 1146: a curve without points.
    splines.Set(splineRow, 1, Cell::Text("Permeability, x spline"));
    // Refers to the caption at R7C1, with no B or H cells written under it.
    blocks.SetFormulaR1C1(4, 2, "=Splines!R" + std::to_string(splineRow) + "C1");
    splineRow += 3;
    // "Up" and "Down" share the direction pi / 2 and differ in the sign of the magnitude, 800 and
    // -800. Neither leads to a question.
    for (int row : {5, 6}) {
        blocks.Set(row, 2, Cell::Number(1));
        blocks.Set(row, 3, Cell::Number(1));
        blocks.Set(row, 5, Cell::Number(std::numbers::pi / 2));
    }
    // 1152: a conducting block with its total current.
    blocks.Set(7, 2, Cell::Number(1));
    blocks.Set(7, 3, Cell::Number(1));
    blocks.Set(7, 6, Cell::Number(5.7e7));
    // The switch stands beside a conductivity of 5.7e7 in the same row; the two together lead to
    // question 1152.
    blocks.Set(7, 7, Cell::Text("Yes"));
    edges.Set(1, 2, Cell::Text("Boundary condition type"));
    edges.Set(1, 3, Cell::Text("Tangential field"));
    edges.Set(2, 1, Cell::Text("BadField"));  // 1154: no condition
    edges.Set(2, 2, Cell::Text("Neumann"));
    // An incomplete formula as the tangential field.
    edges.Set(2, 3, Cell::Text("1+*"));
    edges.Set(3, 1, Cell::Text("Loaded"));  // 1111: no condition
    edges.Set(3, 2, Cell::Text("Constant loading"));
    vertices.Set(1, 2, Cell::Text("Boundary condition type"));
    vertices.Set(2, 1, Cell::Text("Neu"));  // 1112: no condition
    vertices.Set(2, 2, Cell::Text("Neumann"));
    const std::string source = session.File("wrong.xlsx");
    Spreadsheet::WriteXlsxFile(book, source);
    std::vector<int> asked;
    const RunResult result =
        E2eConvert(session, source, session.File("fixed.dms"), E2eAnswerAll(&asked));
    // One question for each faulty row, blocks first, then edges, then the vertex. "Up" and "Down"
    // add none.
    EXPECT_EQ(asked, (std::vector<int>{1151, 1109, 1146, 1152, 1154, 1111, 1112}));
    // 6 blocks, 2 edges and 1 vertex; a corrected row counts as converted.
    EXPECT_EQ(result.converted, 9);

    const ComPtr<IDispatch> docs = GetObject(open.Get(), "DataDocs", {Variant(std::int32_t{1})});
    const ComPtr<IDispatch> doc =
        GetObject(docs.Get(), "Open", {Variant(session.File("fixed.dms"))});
    auto coercive = [&](const char* name) {
        return GetObject(E2eContent(doc.Get(), 3, name).Get(), "CoerciveForce");
    };
    auto number = [](IDispatch* d, const char* member) {
        return Automation::Number(Automation::Get(d, member));
    };
    EXPECT_EQ(number(coercive("Adjust").Get(), "R"), 800);
    // The lowest H, -50, decides: the coercive force becomes 50 where the sheet said 0.
    EXPECT_EQ(number(coercive("Below").Get(), "R"), 50);
    {
        // The adjusted magnet keeps the points above its start.
        const ComPtr<IDispatch> adjust = E2eContent(doc.Get(), 3, "Adjust");
        const ComPtr<IDispatch> curve = GetObject(adjust.Get(), "Spline");
        ASSERT_TRUE(curve);
        // The sheet gave three points and its first is the start at -800, so nothing is added or
        // lost when the coercive force goes from 1000 to 800.
        EXPECT_EQ(number(curve.Get(), "Count"), 3);
        const ComPtr<IDispatch> start = GetObject(curve.Get(), "Item", {Variant(std::int32_t{1})});
        EXPECT_EQ(number(start.Get(), "Y"), -800);
    }
    EXPECT_TRUE(Automation::Boolean(Automation::Get(E2eContent(doc.Get(), 3, "Empty").Get(),
                                                    "Empty")));
    // Along y exactly; a negative magnitude points the other way.
    EXPECT_EQ(number(coercive("Up").Get(), "X"), 0);
    EXPECT_EQ(number(coercive("Up").Get(), "Y"), 800);
    // A magnitude is never stored as negative: -800 along pi / 2 becomes 800 along -pi / 2.
    EXPECT_EQ(number(coercive("Down").Get(), "R"), 800);
    EXPECT_NEAR(number(coercive("Down").Get(), "Angle"), -std::numbers::pi / 2, 1e-12);
    const ComPtr<IDispatch> transient = E2eContent(doc.Get(), 3, "Transient");
    // The correction gives up the total current and keeps the conductivity.
    EXPECT_FALSE(Automation::Boolean(Automation::Get(transient.Get(), "TotalCurrent")));
    // The relative tolerance of 1e-7 allows a difference of 5.7 here.
    EXPECT_NEAR(number(transient.Get(), "Conductivity"), 5.7e7, 5.7e7 * 1e-7);
    const struct {
        int kind;
        const char* name;
    } cleared[] = {{2, "BadField"}, {2, "Loaded"}, {1, "Neu"}};
    for (const auto& row : cleared) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(number(E2eContent(doc.Get(), row.kind, row.name).Get(), "ConditionType"), 0);
    }
    Call(doc.Get(), "Close", {Variant(false), Variant("")});

    // Skipped: no label is left behind, and batch mode skips the same way.
    std::vector<int> skippedAsked;
    // The same workbook goes to a new file, so nothing from the corrected run can be found in it.
    const RunResult skipped = E2eConvert(session, source, session.File("skipped.dms"),
                                         E2eAnswerAll(&skippedAsked, kAnswerSkip));
    // Skipping changes the outcome but not the questions: the same seven come in the same order.
    EXPECT_EQ(skippedAsked, (std::vector<int>{1151, 1109, 1146, 1152, 1154, 1111, 1112}));
    EXPECT_EQ(skipped.skipped, 7);
    // The two rows without a question, "Up" and "Down"; with the 7 skipped they make up the 9
    // rows.
    EXPECT_EQ(skipped.converted, 2);
}

}  // namespace
}  // namespace Morphadex

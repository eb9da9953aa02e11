// Heat transfer against a real Calvex: blocks with conductivity, heat
// source and specific-heat curves, edges with temperatures, heat fluxes,
// convections and radiations, vertices, through a workbook and the text
// form and back byte for byte; the curve scans and the edge corrections.

#include "platform/spreadsheet/workbook_files.h"
#include "tests/converter/converter_e2e_support.h"

namespace Morphadex {
namespace {

// Takes a new curve from the content property named by fresh, adds the points in the given order,
// and assigns the filled curve to the property named by member, as with "NewSpline" and "Spline".
// Each pair is a temperature and the value there.
void HtAddCurve(IDispatch* app, IDispatch* content, const char* fresh, const char* member,
                std::vector<std::pair<double, double>> points) {
    const ComPtr<IDispatch> curve = GetObject(content, fresh);
    for (const auto& [t, v] : points)
        Call(curve.Get(), "Add",
             {Variant(GetObject(app, "PointXY", {Variant(t), Variant(v)}).Get())});
    Put(content, member, Variant(curve.Get()));
}

// DataDocs is indexed by the kind of problem: 2 is used for heat transfer here, 1 in the
// magnetostatics suite and 0 in the conversion options suite.
ComPtr<IDispatch> HtNewDocument(const ComPtr<IDispatch>& app) {
    const ComPtr<IDispatch> docs = GetObject(app.Get(), "DataDocs", {Variant(std::int32_t{2})});
    return GetObject(docs.Get(), "Add");
}

// Writes the source document of the round trips: 3 blocks, 7 edges and 3 vertices, 13 labels in
// all. The tests count on that number, so a label added here changes their expectations.
void HtMakeDataFile(const std::string& path) {
    const ComPtr<IDispatch> app = E2eApplication();
    const ComPtr<IDispatch> doc = HtNewDocument(app);
    // Shared by the lambdas below: E2eAddLabel refills it for every label, so a content must be
    // put back on its label before the next one is added.
    ComPtr<IDispatch> c;
    // The source is a Variant because it may be a number or a formula text, such as "100*x" for
    // "Wood".
    auto block = [&](const std::string& name, double kx, double ky, bool polar, Variant source,
                     double specific, double density) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 3, name, &c);
        Put(c.Get(), "ConductivityX", Variant(kx));
        Put(c.Get(), "ConductivityY", Variant(ky));
        Put(c.Get(), "Polar", Variant(polar));
        Put(c.Get(), "HeatSource", source);
        Put(c.Get(), "SpecificHeat", Variant(specific));
        Put(c.Get(), "VolumeDensity", Variant(density));
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    block("Brick", 0.7, 0.7, false, Variant(0.0), 840, 1800);
    // Differs from "Brick" where a mix-up would show: unequal conductivities, polar axes and a
    // formula as the source.
    block("Wood", 0.1, 0.3, true, Variant("100*x"), 1700, 500);
    {
        // Every value a curve; a negative heat source is a source like any.
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 3, "Steel", &c);
        HtAddCurve(app.Get(), c.Get(), "NewSpline", "Spline", {{0, 50}, {300, 40}, {600, 30}});
        HtAddCurve(app.Get(), c.Get(), "NewHeatSourceSpline", "HeatSourceSpline",
                   {{300, 1000}, {400, -50}});
        HtAddCurve(app.Get(), c.Get(), "NewSpecificHeatSpline", "SpecificHeatSpline",
                   {{0, 400}, {1000, 600}});
        // The density has no curve and stays a plain number beside the three curves.
        Put(c.Get(), "VolumeDensity", Variant(7800.0));
        Put(label.Get(), "Content", Variant(c.Get()));
    }
    // fill sets the members that make up the edge's condition, between the creation of the label
    // and the return of its content.
    auto edge = [&](const std::string& name, auto fill) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 2, name, &c);
        fill(c.Get());
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    edge("Hot", [](IDispatch* e) { Put(e, "Dirichlet", Variant(400.0)); });
    edge("Ramp", [](IDispatch* e) { Put(e, "Dirichlet", Variant("300+x")); });
    // Two parts on one edge: a heat flux of 5 and a convection with alpha 10 and T0 293. The first
    // argument of each call is the part's switch. The round trip test looks this row up by name.
    edge("Cooled", [](IDispatch* e) {
        Call(e, "SetHeatFlux", {Variant(true), Variant(5.0)});
        Call(e, "SetConvection", {Variant(true), Variant(10.0), Variant(293.0)});
    });
    // Again two parts, now with a formula for the flux and a radiation beside it.
    edge("Glowing", [](IDispatch* e) {
        Call(e, "SetHeatFlux", {Variant(true), Variant("2*y")});
        Call(e, "SetRadiation", {Variant(true), Variant(0.8), Variant(300.0)});
    });
    edge("Float", [](IDispatch* e) { Put(e, "FloatingConductor", Variant(true)); });
    edge("Even", [](IDispatch* e) { Put(e, "EvenPeriodic", Variant(true)); });
    edge("Odd", [](IDispatch* e) { Put(e, "OddPeriodic", Variant(true)); });
    // The property name is passed in, since a vertex holds either a fixed value ("Dirichlet") or a
    // source ("Loading").
    auto vertex = [&](const std::string& name, const char* member, Variant value) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 1, name, &c);
        Put(c.Get(), member, value);
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    vertex("T0", "Dirichlet", Variant(300.0));
    vertex("Src", "Loading", Variant(100.0));
    vertex("SrcF", "Loading", Variant("t*5"));
    Call(doc.Get(), "SaveAs", {Variant(path)});
    Call(doc.Get(), "Close", {Variant(false), Variant("")});
}

// Converts a data file to a middle form and back, once through a workbook and once through text,
// and compares the bytes apart from the stamp. It then looks into the workbook itself, because two
// errors that cancel out on the way back would not show in the bytes.
TEST(ConverterEndToEnd, HeatTransferThroughWorkbookAndTextFormComesBackByteForByte) {
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    const std::string a = session.File("a.dht");
    HtMakeDataFile(a);
    for (const char* middle : {"b.xlsx", "b.txt"}) {
        SCOPED_TRACE(middle);
        const std::string book = session.File(middle);
        // The middle name becomes part of the result's name, giving b.xlsx.dht and b.txt.dht, so
        // the second pass does not overwrite the first; b.xlsx.dht is needed again below.
        const std::string back = session.File(std::string(middle) + ".dht");
        const RunResult out = E2eConvert(session, a, book);
        // 3 blocks, 7 edges and 3 vertices.
        EXPECT_EQ(out.converted, 13);
        const RunResult in = E2eConvert(session, book, back);
        EXPECT_EQ(in.converted, 13);
        EXPECT_EQ(E2eWithoutStamp(back), E2eWithoutStamp(a));
    }
    const Spreadsheet::Workbook book = Spreadsheet::ReadXlsxFile(session.File("b.xlsx"));
    const Spreadsheet::Worksheet& edges = *book.Find("Edges");
    // "Cooled": Neumann with a flux of 5 and a convection of (10, 293); the
    // radiation's slots stay at their defaults.
    int cooled = 0;
    // The seven edges fill rows 2 to 8 under the heading row. The row is found by name, so the
    // test does not depend on their order, and 0 can stand for not found.
    for (int row = 2; row <= 8; ++row)
        if (edges.At(row, 1) == Spreadsheet::Cell::Text("Cooled")) cooled = row;
    ASSERT_NE(cooled, 0);
    // Keyed by heading, so the checks do not depend on column positions. A heading that is missing
    // gives a default cell, which then fails its comparison.
    std::map<std::string, Spreadsheet::Cell> cells;
    for (int column = 2; column <= 11; ++column)
        cells[book.DisplayText(edges, 1, column)] = edges.At(cooled, column);
    EXPECT_TRUE(cells["Boundary condition type"] == Spreadsheet::Cell::Text("Neumann"));
    EXPECT_TRUE(cells["Heat Flux"] == Spreadsheet::Cell::Text("Yes"));
    EXPECT_TRUE(cells["Heat Flux, q"] == Spreadsheet::Cell::Number(5));
    EXPECT_TRUE(cells["Convection, alpha"] == Spreadsheet::Cell::Number(10));
    EXPECT_TRUE(cells["Convection, T0"] == Spreadsheet::Cell::Number(293));
    EXPECT_TRUE(cells["Radiation"] == Spreadsheet::Cell::Text("No"));
    // One formula each from "Wood", "Ramp", "Glowing" and "SrcF". They must stand in the workbook
    // as plain text cells.
    for (const char* formula : {"100*x", "300+x", "2*y", "t*5"}) {
        SCOPED_TRACE(formula);
        bool found = false;
        for (const char* sheet : {"Blocks", "Edges", "Vertices"})
            for (const auto& [pos, cell] : book.Find(sheet)->Cells())
                found |= cell == Spreadsheet::Cell::Text(formula);
        EXPECT_TRUE(found);
    }
    // Three curves of one block, the negative heat source among them.
    bool negativeSource = false;
    // -50 occurs once in the source data, as the last point of the heat source curve of "Steel".
    for (const auto& [pos, cell] : book.Find("Splines")->Cells())
        negativeSource |= cell == Spreadsheet::Cell::Number(-50);
    EXPECT_TRUE(negativeSource);
    const std::string again = session.File("again.xlsx");
    // Converts the data file that came back once more; a second trip must give an equal workbook.
    E2eConvert(session, session.File("b.xlsx.dht"), again);
    EXPECT_TRUE(Spreadsheet::ReadXlsxFile(again) == book);
    const std::string others = E2eOpenpyxlCells(session, session.File("b.xlsx"));
    // Makes sure the listing holds a label name before the two listings are compared, as two empty
    // listings would be equal as well.
    EXPECT_NE(others.find("Blocks!A2="), std::string::npos);
    EXPECT_EQ(E2eOpenpyxlCells(session, again), others);
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
}

// The same round trip, but run by the converter program as a process of its own, judged by its
// exit codes and the final bytes.
TEST(ConverterEndToEnd, HeatTransferBatchProgramBothWays) {
    ConverterCalvexSession session;
    const std::string a = session.File("a.dht");
    {
        E2eMessages messages;
        HtMakeDataFile(a);
    }
    // Drops this process's connections before the converter program is started, instead of leaving
    // that to the session's destructor at the end.
    ComClient::DisconnectAll();
    EXPECT_EQ(
        ConverterCalvexSession::Run({MORPHADEX_PROGRAM, "/s", "/p", a, session.File("b.xlsx")}), 0);
    EXPECT_EQ(ConverterCalvexSession::Run(
                  {MORPHADEX_PROGRAM, "/s", "/p", session.File("b.xlsx"), session.File("c.dht")}),
              0);
    EXPECT_EQ(E2eWithoutStamp(session.File("c.dht")), E2eWithoutStamp(a));
}

// Each row of the workbook carries one kind of mistake, and the scripted asker answers every
// question with "correct". The test checks which questions come, in which order, and what is then
// stored in the destination.
TEST(ConverterEndToEnd, HeatTransferCorrections) {
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    // The destination holds a Dirichlet edge that a "Neumann" row without
    // any part must clear.
    const std::string destination = session.File("fixed.dht");
    {
        const ComPtr<IDispatch> doc = HtNewDocument(open);
        ComPtr<IDispatch> c;
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 2, "AllNo", &c);
        // 350 is there to be cleared: ConditionType must be 0 for this edge at the end.
        Put(c.Get(), "Dirichlet", Variant(350.0));
        Put(label.Get(), "Content", Variant(c.Get()));
        Call(doc.Get(), "SaveAs", {Variant(destination)});
        Call(doc.Get(), "Close", {Variant(false), Variant("")});
    }
    using Spreadsheet::Cell;
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet& blocks = book.Add("Blocks");
    Spreadsheet::Worksheet& edges = book.Add("Edges");
    book.Add("Vertices");
    Spreadsheet::Worksheet& splines = book.Add("Splines");
    const char* blockHeads[] = {"Thermal conductivity, x", "Thermal conductivity, y",
                                "Heat source", "Specific heat"};
    // The headings go to columns 2 to 5, so in the calls below column 2 is the conductivity along
    // x, column 4 the heat source and column 5 the specific heat.
    for (int i = 0; i < 4; ++i) blocks.Set(1, 2 + i, Cell::Text(blockHeads[i]));
    int splineRow = 1;
    // Writes one curve as three rows on "Splines" (a caption, the temperatures, the values) and
    // puts a formula into the block's cell that points to the caption. The first curve is referred
    // to as =Splines!R1C1, the second as =Splines!R4C1.
    auto curve = [&](int row, int column, std::vector<std::pair<double, double>> points) {
        splines.Set(splineRow, 1, Cell::Text("curve"));
        for (std::size_t k = 0; k < points.size(); ++k) {
            splines.Set(splineRow + 1, 1 + static_cast<int>(k), Cell::Number(points[k].first));
            splines.Set(splineRow + 2, 1 + static_cast<int>(k), Cell::Number(points[k].second));
        }
        blocks.SetFormulaR1C1(row, column, "=Splines!R" + std::to_string(splineRow) + "C1");
        // Three rows per curve; a smaller step would overwrite the previous table.
        splineRow += 3;
    };
    // 1115: both negative temperatures go; (300, 3) stays. The heat source
    // (400, -50) passes.
    blocks.Set(2, 1, Cell::Text("Scanned"));
    // Of the temperatures -10, 300 and -5 the scan keeps 300, so one point is left.
    curve(2, 2, {{-10, 2}, {300, 3}, {-5, 4}});
    curve(2, 4, {{400, -50}});
    // 1114: y takes 5.
    blocks.Set(3, 1, Cell::Text("Half"));
    blocks.Set(3, 2, Cell::Number(5));
    blocks.Set(3, 3, Cell::Number(0));
    // 1121: a specific heat of 0 the curve would refuse goes.
    blocks.Set(4, 1, Cell::Text("ZeroC"));
    blocks.Set(4, 2, Cell::Number(1));
    blocks.Set(4, 3, Cell::Number(1));
    // (0, 0) is dropped and (100, 500) stays, which the count of 1 below confirms.
    curve(4, 5, {{0, 0}, {100, 500}});
    // 1115, then 1146: the scan empties the curve; the block is saved empty.
    blocks.Set(5, 1, Cell::Text("Emptied"));
    // The only point has temperature -1. Once it is dropped nothing is left, so this row asks
    // twice.
    curve(5, 2, {{-1, 2}});
    const char* edgeHeads[] = {"Boundary condition type", "Heat Flux", "Heat Flux, q",
                               "Convection", "Convection, alpha", "Convection, T0",
                               "Radiation", "Radiation, beta", "Radiation, T0"};
    // Nine headings in columns 2 to 10; the switches of the three parts are in columns 3, 5 and 8.
    for (int i = 0; i < 9; ++i) edges.Set(1, 2 + i, Cell::Text(edgeHeads[i]));
    // 1157: the convection (0, 0), the radiation still written.
    edges.Set(2, 1, Cell::Text("BadAlpha"));
    edges.Set(2, 2, Cell::Text("Neumann"));
    // "yes" here and "True" in column 8 are two spellings of a switch that is on; both parts are
    // read back as on below.
    edges.Set(2, 5, Cell::Text("yes"));
    // An incomplete formula, which leads to question 1157.
    edges.Set(2, 6, Cell::Text("1+*"));
    edges.Set(2, 7, Cell::Number(293));
    edges.Set(2, 8, Cell::Text("True"));
    edges.Set(2, 9, Cell::Number(0.5));
    edges.Set(2, 10, Cell::Number(280));
    edges.Set(3, 1, Cell::Text("AllNo"));
    edges.Set(3, 2, Cell::Text("Neumann"));
    edges.Set(4, 1, Cell::Text("Fixed"));  // 1122: no condition
    edges.Set(4, 2, Cell::Text("Fixed X"));
    const std::string source = session.File("wrong.xlsx");
    Spreadsheet::WriteXlsxFile(book, source);
    std::vector<int> asked;
    const RunResult result = E2eConvert(session, source, destination, E2eAnswerAll(&asked));
    // Blocks come first, then edges, each in row order. "Scanned" has two bad points but asks
    // once, while "Emptied" asks 1115 and then 1146.
    EXPECT_EQ(asked, (std::vector<int>{1115, 1114, 1121, 1115, 1146, 1157, 1122}));
    // 4 blocks and 3 edges: corrected rows count as converted, the emptied ones too.
    EXPECT_EQ(result.converted, 7);

    const ComPtr<IDispatch> docs = GetObject(open.Get(), "DataDocs", {Variant(std::int32_t{2})});
    const ComPtr<IDispatch> doc = GetObject(docs.Get(), "Open", {Variant(destination)});
    auto number = [](IDispatch* d, const char* member) {
        return Automation::Number(Automation::Get(d, member));
    };
    // Item counts from 1, so point 1 is the first one left on the curve.
    auto point = [&](IDispatch* curve, int i, const char* axis) {
        return number(GetObject(curve, "Item", {Variant(std::int32_t{i})}).Get(), axis);
    };
    const ComPtr<IDispatch> scanned = E2eContent(doc.Get(), 3, "Scanned");
    const ComPtr<IDispatch> conductivity = GetObject(scanned.Get(), "Spline");
    // Fatal, because a null curve would be used in the next lines.
    ASSERT_TRUE(conductivity);
    EXPECT_EQ(number(conductivity.Get(), "Count"), 1);
    EXPECT_EQ(point(conductivity.Get(), 1, "X"), 300);
    EXPECT_EQ(point(conductivity.Get(), 1, "Y"), 3);
    const ComPtr<IDispatch> source400 = GetObject(scanned.Get(), "HeatSourceSpline");
    ASSERT_TRUE(source400);
    EXPECT_EQ(point(source400.Get(), 1, "Y"), -50);
    // The 0 along y was replaced by the 5 given for x.
    EXPECT_EQ(number(E2eContent(doc.Get(), 3, "Half").Get(), "ConductivityY"), 5);
    const ComPtr<IDispatch> specific = GetObject(E2eContent(doc.Get(), 3, "ZeroC").Get(),
                                                 "SpecificHeatSpline");
    ASSERT_TRUE(specific);
    EXPECT_EQ(number(specific.Get(), "Count"), 1);
    EXPECT_TRUE(Automation::Boolean(
        Automation::Get(E2eContent(doc.Get(), 3, "Emptied").Get(), "Empty")));

    const ComPtr<IDispatch> badAlpha = E2eContent(doc.Get(), 2, "BadAlpha");
    // 2 is the type of an edge that still has its Neumann parts; the cleared edges further down
    // report 0.
    EXPECT_EQ(number(badAlpha.Get(), "ConditionType"), 2);
    Variant alpha, t0, on, beta, t1, on2;
    // Wraps a local Variant as a by-reference argument, through which the called method writes its
    // result. The local must therefore live until the call returns.
    auto out = [](Variant* v) {
        Variant ref;
        ref.vt = VT_BYREF | VT_VARIANT;
        ref.pvarVal = v;
        return ref;
    };
    Call(badAlpha.Get(), "GetConvection", {out(&alpha), out(&t0), out(&on)});
    EXPECT_TRUE(Automation::Boolean(on));
    EXPECT_EQ(Automation::Number(alpha), 0);
    // The workbook gave 293 for T0, but the correction sets the pair as a whole, so T0 becomes 0
    // along with alpha.
    EXPECT_EQ(Automation::Number(t0), 0);
    Call(badAlpha.Get(), "GetRadiation", {out(&beta), out(&t1), out(&on2)});
    EXPECT_TRUE(Automation::Boolean(on2));
    EXPECT_EQ(Automation::Number(beta), 0.5);
    EXPECT_EQ(Automation::Number(t1), 280);
    // "AllNo" loses the 350 it held and "Fixed" never gets a condition from its unknown type; both
    // end with type 0.
    for (const char* name : {"AllNo", "Fixed"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(number(E2eContent(doc.Get(), 2, name).Get(), "ConditionType"), 0);
    }
    Call(doc.Get(), "Close", {Variant(false), Variant("")});
}

}  // namespace
}  // namespace Morphadex

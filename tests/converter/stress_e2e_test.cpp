// Stress analysis against a real Calvex: blocks with elastic constants,
// expansion, body forces and allowable stresses, edges fixed and loaded,
// vertices fixed, loaded and on springs, through a workbook and the text
// form and back byte for byte; the checks of the constants and conditions.

#include "platform/spreadsheet/workbook_files.h"
#include "tests/converter/converter_e2e_support.h"

namespace Morphadex {
namespace {

// Reads the member object, changes its three parts and puts it back on the owner. The final Put
// makes the edit stick even if the getter handed out a separate object; the helpers below follow
// the same pattern.
void SaPutTriple(IDispatch* owner, const char* member, double x, double y, double z) {
    const ComPtr<IDispatch> v = GetObject(owner, member);
    Put(v.Get(), "X", Variant(x));
    Put(v.Get(), "Y", Variant(y));
    Put(v.Get(), "Z", Variant(z));
    Put(owner, member, Variant(v.Get()));
}

// The three numbers are the constant term, the slope in x and the slope in y, in that order. FixX
// passes 1, 0.5, 0, and the workbook test later finds the 0.5 under "Displacement (fixed X), x".
void SaPutFunction(IDispatch* content, const char* member, double c, double a, double b) {
    const ComPtr<IDispatch> f = GetObject(content, member);
    Put(f.Get(), "Constant", Variant(c));
    Put(f.Get(), "SlopeX", Variant(a));
    Put(f.Get(), "SlopeY", Variant(b));
    Put(content, member, Variant(f.Get()));
}

void SaPutSpring(IDispatch* content, const char* member, double k, double d) {
    const ComPtr<IDispatch> s = GetObject(content, member);
    Put(s.Get(), "Stiffness", Variant(k));
    Put(s.Get(), "Displacement", Variant(d));
    Put(content, member, Variant(s.Get()));
}

// Writes three block, four edge and four vertex labels, the 11 that the workbook test expects each
// conversion to count. Adding or dropping a label here means changing that number too.
void SaMakeDataFile(const std::string& path) {
    const ComPtr<IDispatch> app = E2eApplication();
    const ComPtr<IDispatch> docs = GetObject(app.Get(), "DataDocs", {Variant(std::int32_t{4})});
    const ComPtr<IDispatch> doc = GetObject(docs.Get(), "Add");
    // Shared by all labels: each E2eAddLabel call refills it with the content of the label just
    // made, so a label has to be finished and its Content put back before the next one is added.
    ComPtr<IDispatch> c;
    struct Block {
        const char* name;
        double e[3], nu[3], g;
        bool polar;
        // Variants, because a body force may be a plain number or a formula string such as
        // "-9.81*7850", and both kinds have to survive the conversion.
        Variant fx, fy;
        double allowable;
    };
    // For the two isotropic metals the shear modulus is E / (2 * (1 + nu)): 2 * 1.3 gives the 2.6
    // for steel and 2 * 1.33 the 2.66 for aluminium. Changing a modulus or a ratio without the
    // divisor would raise the shear question in a test that expects no messages. Wood has unequal
    // moduli and polar axes.
    const Block blocks[] = {
        {"Steel", {2.1e11, 2.1e11, 2.1e11}, {0.3, 0.3, 0.3}, 2.1e11 / 2.6, false, Variant(0.0),
         Variant("-9.81*7850"), 2.5e8},
        {"Aluminium", {7e10, 7e10, 7e10}, {0.33, 0.33, 0.33}, 7e10 / 2.66, false, Variant(0.0),
         Variant(0.0), 1e8},
        {"Wood", {1e10, 5e8, 5e8}, {0.3, 0.2, 0.2}, 7e8, true, Variant("x*2"), Variant(-5.0), 0},
    };
    for (const Block& b : blocks) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 3, b.name, &c);
        const ComPtr<IDispatch> elast = GetObject(c.Get(), "Elasticity");
        SaPutTriple(elast.Get(), "Young", b.e[0], b.e[1], b.e[2]);
        SaPutTriple(elast.Get(), "Poisson", b.nu[0], b.nu[1], b.nu[2]);
        Put(elast.Get(), "Shear", Variant(b.g));
        // Edits are put back from the inside out: the triples into the elasticity object, that
        // object into the content, and at the end of the loop the content into the label.
        Put(c.Get(), "Elasticity", Variant(elast.Get()));
        Put(c.Get(), "Polar", Variant(b.polar));
        SaPutTriple(c.Get(), "ThermalExpansion3D", 1.2e-5, 1.2e-5, 3e-6);
        Put(c.Get(), "TemperatureDifference", Variant(100.0));
        Put(c.Get(), "BodyForceX", b.fx);
        Put(c.Get(), "BodyForceY", b.fy);
        // YY is scaled by kind + 1 so that the two tables differ: steel gets 2.5e8 for kind 0 and
        // 5e8 for kind 1. Writing one table in place of the other would therefore change the file.
        // Wood's zero makes all its entries zero.
        for (std::int32_t kind : {0, 1}) {
            const ComPtr<IDispatch> m = GetObject(c.Get(), "AllowableStress", {Variant(kind)});
            Put(m.Get(), "XX", Variant(b.allowable));
            Put(m.Get(), "YY", Variant(b.allowable * (kind + 1)));
            Put(m.Get(), "XY", Variant(b.allowable / 2));
            PutIndexed(c.Get(), "AllowableStress", {Variant(kind), Variant(m.Get())});
        }
        Put(label.Get(), "Content", Variant(c.Get()));
    }
    // Adds a label of kind 2 (edge) or 1 (vertex), lets the callback edit the fresh content, then
    // stores it. The callback must not keep the pointer, since the next label replaces c.
    auto label = [&](int kind, const std::string& name, auto fill) {
        const ComPtr<IDispatch> made = E2eAddLabel(doc.Get(), kind, name, &c);
        fill(c.Get());
        Put(made.Get(), "Content", Variant(c.Get()));
    };
    // Only x is prescribed, so a load may still act along y. ForceX is left alone, and the
    // workbook test expects its cell to be empty.
    label(2, "FixX", [](IDispatch* e) {
        SaPutFunction(e, "DisplacementXFunction", 1, 0.5, 0);
        Put(e, "Pressure", Variant(1000.0));
        Put(e, "ForceY", Variant(50.0));
    });
    label(2, "FixY", [](IDispatch* e) {
        SaPutFunction(e, "DisplacementYFunction", 0, 0, 0.1);
        Put(e, "ForceX", Variant("2*y"));
    });
    label(2, "FixXY", [](IDispatch* e) {
        SaPutFunction(e, "DisplacementXFunction", 0, 0, 0);
        SaPutFunction(e, "DisplacementYFunction", -0.5, 0, 0);
    });
    // No displacement is set, which is why the workbook shows this edge as "Neumann".
    label(2, "Loaded", [](IDispatch* e) {
        Put(e, "Pressure", Variant("2*x+1"));
        Put(e, "ForceX", Variant(10.0));
        Put(e, "ForceY", Variant(20.0));
        Put(e, "Polar", Variant(true));
    });
    label(1, "Spring", [](IDispatch* v) { SaPutSpring(v, "SpringX", 1000, 0.001); });
    // Combines a fixed x with both a force and a spring along the free y direction.
    label(1, "PinX", [](IDispatch* v) {
        Put(v, "DisplacementX", Variant(0.002));
        Put(v, "ForceY", Variant(30.0));
        SaPutSpring(v, "SpringY", 500, 0);
    });
    label(1, "PinXY", [](IDispatch* v) {
        Put(v, "DisplacementX", Variant(0.0));
        Put(v, "DisplacementY", Variant(0.0));
    });
    label(1, "PinY", [](IDispatch* v) {
        Put(v, "DisplacementY", Variant(0.01));
        Put(v, "ForceX", Variant("t"));
        Put(v, "Polar", Variant(true));
    });
    Call(doc.Get(), "SaveAs", {Variant(path)});
    Call(doc.Get(), "Close", {Variant(false), Variant("")});
}

// The cell of a label's row under a column title.
Spreadsheet::Cell SaCell(const Spreadsheet::Workbook& book, const char* sheet, const char* label,
                         const char* column) {
    const Spreadsheet::Worksheet& s = *book.Find(sheet);
    // Rows and columns count from 1, so 0 can stand for "not found". Row 1 holds the titles and
    // column 1 the labels, hence both searches start at 2. The loops run to the end, so the last
    // of several equal names wins.
    int row = 0, col = 0;
    for (int r = 2; r <= s.MaxRow(); ++r)
        if (book.DisplayText(s, r, 1) == label) row = r;
    for (int k = 2; k <= s.MaxColumn(); ++k)
        if (book.DisplayText(s, 1, k) == column) col = k;
    // A miss fails the test but does not stop it; the caller gets a default cell and carries on
    // with its other checks.
    EXPECT_TRUE(row && col) << label << " / " << column;
    return row && col ? s.At(row, col) : Spreadsheet::Cell();
}

TEST(ConverterEndToEnd, StressThroughWorkbookAndTextFormComesBackByteForByte) {
    ConverterCalvexSession session;
    E2eMessages messages;
    // Not used again by name; it holds a reference to the application for the length of the test.
    const ComPtr<IDispatch> open = E2eApplication();
    const std::string a = session.File("a.dsa");
    SaMakeDataFile(a);
    for (const char* middle : {"b.xlsx", "b.txt"}) {
        SCOPED_TRACE(middle);
        const std::string book = session.File(middle);
        const std::string back = session.File(std::string(middle) + ".dsa");
        // Steel and aluminium pass the isotropic shear test as loaded:
        // no question is asked.
        const RunResult out = E2eConvert(session, a, book);
        EXPECT_EQ(out.converted, 11);
        const RunResult in = E2eConvert(session, book, back);
        EXPECT_EQ(in.converted, 11);
        // Compares the two files in full, apart from what E2eWithoutStamp leaves out.
        EXPECT_EQ(E2eWithoutStamp(back), E2eWithoutStamp(a));
    }
    using Spreadsheet::Cell;
    // A round trip alone would not notice a value put in the wrong column by the writer and read
    // from there by the reader, so single cells are checked against the values set in
    // SaMakeDataFile.
    const Spreadsheet::Workbook book = Spreadsheet::ReadXlsxFile(session.File("b.xlsx"));
    EXPECT_TRUE(SaCell(book, "Edges", "FixX", "Boundary condition type") == Cell::Text("Fixed X"));
    EXPECT_TRUE(SaCell(book, "Edges", "FixX", "Displacement (fixed X), x") == Cell::Number(0.5));
    EXPECT_TRUE(SaCell(book, "Edges", "FixX", "Force, x").type == Spreadsheet::CellType::Empty);
    EXPECT_TRUE(SaCell(book, "Edges", "FixX", "Force, y") == Cell::Number(50));
    EXPECT_TRUE(SaCell(book, "Edges", "Loaded", "Boundary condition type") ==
                Cell::Text("Neumann"));
    EXPECT_TRUE(SaCell(book, "Edges", "Loaded", "Pressure") == Cell::Text("2*x+1"));
    EXPECT_TRUE(SaCell(book, "Vertices", "Spring", "Boundary condition type") ==
                Cell::Text("Neumann"));
    EXPECT_TRUE(SaCell(book, "Vertices", "Spring", "Spring, kx") == Cell::Number(1000));
    EXPECT_EQ(SaCell(book, "Vertices", "Spring", "Spring, dx").number, 0.001);
    EXPECT_TRUE(SaCell(book, "Blocks", "Steel", "Body force (fy)") == Cell::Text("-9.81*7850"));
    EXPECT_TRUE(SaCell(book, "Blocks", "Wood", "Elasticity coordinates") == Cell::Text("Polar"));
    // Converts the file that came back from b.xlsx once more; the new workbook must equal the
    // first one cell for cell.
    const std::string again = session.File("again.xlsx");
    E2eConvert(session, session.File("b.xlsx.dsa"), again);
    EXPECT_TRUE(Spreadsheet::ReadXlsxFile(again) == book);
    // Reads both workbooks with openpyxl as well, independently of the Spreadsheet reader. The
    // search for Blocks!A2, the first block label, makes sure that two empty listings cannot pass
    // as equal.
    const std::string others = E2eOpenpyxlCells(session, session.File("b.xlsx"));
    EXPECT_NE(others.find("Blocks!A2="), std::string::npos);
    EXPECT_EQ(E2eOpenpyxlCells(session, again), others);
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
}

TEST(ConverterEndToEnd, StressBatchProgramBothWays) {
    ConverterCalvexSession session;
    const std::string a = session.File("a.dsa");
    {
        E2eMessages messages;
        SaMakeDataFile(a);
    }
    // The data file was made over COM from this process; those connections are dropped before the
    // program is started on its own.
    ComClient::DisconnectAll();
    // The program gets source and target in that order. The second run reads the b.txt written by
    // the first, so a failure here usually brings down the checks after it.
    EXPECT_EQ(
        ConverterCalvexSession::Run({MORPHADEX_PROGRAM, "/s", "/p", a, session.File("b.txt")}), 0);
    EXPECT_EQ(ConverterCalvexSession::Run(
                  {MORPHADEX_PROGRAM, "/s", "/p", session.File("b.txt"), session.File("c.dsa")}),
              0);
    EXPECT_EQ(E2eWithoutStamp(session.File("c.dsa")), E2eWithoutStamp(a));
}

TEST(ConverterEndToEnd, StressCorrections) {
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    using Spreadsheet::Cell;
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet& blocks = book.Add("Blocks");
    Spreadsheet::Worksheet& edges = book.Add("Edges");
    Spreadsheet::Worksheet& vertices = book.Add("Vertices");
    const char* heads[] = {"Young's moduli, x",        "Young's moduli, y",
                           "Young's moduli, z",        "Poisson's ratio, x",
                           "Poisson's ratio, y",       "Poisson's ratio, z",
                           "Shear modulus",            "Allowable compression, x",
                           "Allowable compression, y"};
    // Titles go to columns 2 to 10, and the nine values of each row below follow the same order;
    // column 1 is kept for the label.
    for (int i = 0; i < 9; ++i) blocks.Set(1, 2 + i, Cell::Text(heads[i]));
    // "Passes" fits the isotropic relation exactly: 2.5 / (2 * 1.25) = 1. "ShearOff" differs from
    // it only in G. The other three rows have unequal moduli, so their G of 1 raises no 1139 and
    // each row brings up just its own question.
    const struct {
        const char* name;
        double values[9];
    } rows[] = {
        {"Passes", {2.5, 2.5, 2.5, 0.25, 0.25, 0.25, 1, 0, 0}},
        {"ShearOff", {2.5, 2.5, 2.5, 0.25, 0.25, 0.25, 1.2, 0, 0}},         // 1139: G 1
        {"Poisson", {3, 2, 2, -0.1, 0.6, 0.2, 1, 0, 0}},                    // 1137: 0.2 each
        {"Young", {-1, 4, 5, 0.2, 0.2, 0.2, 1, 0, 0}},                      // 1135: 4, 4, 5
        {"Compression", {3, 2, 2, 0.2, 0.2, 0.2, 1, -1, 2}},                // 1140: 0, 2
    };
    for (int r = 0; r < 5; ++r) {
        blocks.Set(2 + r, 1, Cell::Text(rows[r].name));
        for (int k = 0; k < 9; ++k) blocks.Set(2 + r, 2 + k, Cell::Number(rows[r].values[k]));
    }
    edges.Set(1, 2, Cell::Text("Boundary condition type"));
    edges.Set(2, 1, Cell::Text("Even"));  // 1143: no condition
    edges.Set(2, 2, Cell::Text("even-periodic"));
    edges.Set(3, 1, Cell::Text("Dir"));  // 1143
    edges.Set(3, 2, Cell::Text("Dirichlet"));
    vertices.Set(1, 2, Cell::Text("Boundary condition type"));
    vertices.Set(1, 3, Cell::Text("Constraint, y"));
    vertices.Set(1, 4, Cell::Text("Force, x"));
    // A formula x force passes; the constraint is what must be a number.
    vertices.Set(2, 1, Cell::Text("PinY"));
    vertices.Set(2, 2, Cell::Text("Fixed Y"));
    vertices.Set(2, 3, Cell::Text("abc"));
    vertices.Set(2, 4, Cell::Text("t*2"));
    vertices.Set(3, 1, Cell::Text("Odd"));  // 1144
    vertices.Set(3, 2, Cell::Text("Odd-Periodic"));
    const std::string source = session.File("wrong.xlsx");
    Spreadsheet::WriteXlsxFile(book, source);
    std::vector<int> asked;
    const RunResult result =
        E2eConvert(session, source, session.File("fixed.dsa"), E2eAnswerAll(&asked));
    // Questions come in sheet order, blocks, edges, then vertices, and by row within a sheet. The
    // 1145 belongs to PinY, whose constraint "abc" is not a number, and so precedes the 1144 of
    // the row below.
    EXPECT_EQ(asked, (std::vector<int>{1139, 1137, 1135, 1140, 1143, 1143, 1145, 1144}));
    // Five blocks, two edges and two vertices: labels whose condition was refused still count as
    // converted.
    EXPECT_EQ(result.converted, 9);

    // Read back through the converter's own providers.
    const std::string back = session.File("fixed.xlsx");
    E2eConvert(session, session.File("fixed.dsa"), back);
    const Spreadsheet::Workbook out = Spreadsheet::ReadXlsxFile(back);
    auto number = [&](const char* sheet, const char* label, const char* column) {
        return SaCell(out, sheet, label, column).number;
    };
    EXPECT_EQ(number("Blocks", "Passes", "Shear modulus"), 1);
    EXPECT_EQ(number("Blocks", "ShearOff", "Shear modulus"), 1);
    for (const char* column : {"Poisson's ratio, x", "Poisson's ratio, y", "Poisson's ratio, z"})
        EXPECT_EQ(number("Blocks", "Poisson", column), 0.2) << column;
    EXPECT_EQ(number("Blocks", "Young", "Young's moduli, x"), 4);
    EXPECT_EQ(number("Blocks", "Young", "Young's moduli, y"), 4);
    EXPECT_EQ(number("Blocks", "Young", "Young's moduli, z"), 5);
    EXPECT_EQ(number("Blocks", "Compression", "Allowable compression, x"), 0);
    EXPECT_EQ(number("Blocks", "Compression", "Allowable compression, y"), 2);
    EXPECT_TRUE(SaCell(out, "Vertices", "PinY", "Boundary condition type") == Cell::Text("Fixed Y"));
    EXPECT_TRUE(SaCell(out, "Vertices", "PinY", "Force, x") == Cell::Text("t*2"));
    // The text constraint was replaced by 0, while the condition type and the formula force of the
    // same vertex were kept.
    EXPECT_EQ(number("Vertices", "PinY", "Constraint, y"), 0);
    // The refused conditions left empty labels: every slot at its default.
    for (const auto& [sheet, name] : {std::pair{"Edges", "Even"}, {"Edges", "Dir"},
                                      {"Vertices", "Odd"}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SaCell(out, sheet, name, "Boundary condition type") == Cell::Text("No BC"));
    }
}

}  // namespace
}  // namespace Morphadex

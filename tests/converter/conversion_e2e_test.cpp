// Conversions against a real Calvex started offscreen with a private
// registry and runtime folder: an electrostatics data file with every kind
// of content goes to a workbook (and to the text form) and back, and the
// label records come back byte for byte.

#include "converter/association_edits.h"
#include "converter/provider_excel.h"
#include "platform/spreadsheet/workbook_files.h"
#include "tests/converter/converter_e2e_support.h"

namespace Morphadex {
namespace {

// Blocks with numbers, a formula, polar axes and a name of digits; edges of
// every condition with numbers and formulas; vertices of both conditions.
void E2eMakeDataFile(const std::string& path) {
    const ComPtr<IDispatch> app = E2eApplication();
    // The number picks the kind of data file the collection holds: 0 here, and 5, 8 and 6 in the
    // later builders.
    const ComPtr<IDispatch> docs = GetObject(app.Get(), "DataDocs", {Variant(std::int32_t{0})});
    const ComPtr<IDispatch> doc = GetObject(docs.Get(), "Add");
    // Shared by the three lambdas below: each call of E2eAddLabel sets it to the content of the
    // label just added, so it must not be used for an earlier label afterwards.
    ComPtr<IDispatch> c;
    // Label kinds are numbers in the object model: 3 for blocks, 2 for edges and 1 for vertices.
    // The content is filled first and handed to the label last, when it is complete.
    auto block = [&](const std::string& name, double x, double y, bool polar, Variant loading) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 3, name, &c);
        // Permittivity is an indexed property, so the false goes in as its argument ahead of the
        // value; the numbers are relative ones, 1 for air.
        PutIndexed(c.Get(), "PermittivityX", {Variant(false), Variant(x)});
        PutIndexed(c.Get(), "PermittivityY", {Variant(false), Variant(y)});
        Put(c.Get(), "Polar", Variant(polar));
        Put(c.Get(), "Loading", loading);
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    block("Air", 1, 1, false, Variant(0.0));
    block("Glass", 4, 7, true, Variant(2.5e-6));
    // A string in place of a number makes the loading a formula, which has to survive the trip as
    // text.
    block("Charged", 2, 2, false, Variant("2*x"));
    block("12", 3, 3, false, Variant(0.0));
    auto edge = [&](const std::string& name, const char* member, Variant value) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 2, name, &c);
        Put(c.Get(), member, value);
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    edge("Ground", "Dirichlet", Variant(0.0));
    edge("HV", "Dirichlet", Variant("100*y"));
    edge("Sheet", "Neumann", Variant(1e-9));
    edge("NeuF", "Neumann", Variant("3*y"));
    edge("Float", "FloatingConductor", Variant(true));
    edge("Even", "EvenPeriodic", Variant(true));
    edge("Odd", "OddPeriodic", Variant(true));
    // The flag is set to false, which gives an edge without a condition, the case the other seven
    // edges do not cover.
    edge("Free", "FloatingConductor", Variant(false));
    auto vertex = [&](const std::string& name, const char* member, Variant value) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 1, name, &c);
        Put(c.Get(), member, value);
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    vertex("V0", "Dirichlet", Variant(5.0));
    vertex("Q", "Loading", Variant(1e-9));
    vertex("Qf", "Loading", Variant("t+1"));
    // Saved before it is closed; from here on the tests use the file only through its path.
    Call(doc.Get(), "SaveAs", {Variant(path)});
    Call(doc.Get(), "Close", {Variant(false), Variant("")});
}


TEST(ConverterEndToEnd, DataFileThroughWorkbookAndTextFormComesBackByteForByte) {
    // Declared first so that it is destroyed last, after the message catcher and the application
    // pointer that depend on it.
    ConverterCalvexSession session;
    E2eMessages messages;
    // The user's Calvex stays open across the conversions.
    const ComPtr<IDispatch> open = E2eApplication();
    const std::string a = session.File("a.des");
    E2eMakeDataFile(a);
    for (const char* middle : {"b.xlsx", "b.txt"}) {
        SCOPED_TRACE(middle);
        const std::string book = session.File(middle);
        // The names b.xlsx.des and b.txt.des keep the two results apart; the first is used again
        // below as the source of the second workbook.
        const std::string back = session.File(std::string(middle) + ".des");
        const RunResult out = E2eConvert(session, a, book);
        // 15 labels: 4 blocks, 8 edges and 3 vertices. The total counts what was chosen, converted
        // what was written, so both must agree.
        EXPECT_EQ(out.total, 15);
        EXPECT_EQ(out.converted, 15);
        const RunResult in = E2eConvert(session, book, back);
        EXPECT_EQ(in.converted, 15);
        // Compares the whole file, less what E2eWithoutStamp takes out of both sides, so a value
        // lost or rounded on the way shows up even if no cell check below looks at it.
        EXPECT_EQ(E2eWithoutStamp(back), E2eWithoutStamp(a));
    }
    // The workbook's cells: names as headers, formulas as texts, the polar axes.
    const Spreadsheet::Workbook book = Spreadsheet::ReadXlsxFile(session.File("b.xlsx"));
    // Row 1 holds the headings and column 1 the label names, so the labels start in row 2 in the
    // order they were added: Air 2, Glass 3, Charged 4 and the one named 12 in row 5.
    const Spreadsheet::Worksheet& blocks = *book.Find("Blocks");
    EXPECT_TRUE(blocks.At(1, 2) == Spreadsheet::Cell::Text("Permittivity, x"));
    // The name has to be a text cell. As a number it would no longer be equal to this cell, and
    // the label would risk coming back under another name.
    EXPECT_TRUE(blocks.At(5, 1) == Spreadsheet::Cell::Text("12"));
    EXPECT_TRUE(blocks.At(4, 5) == Spreadsheet::Cell::Text("2*x"));
    EXPECT_TRUE(blocks.At(3, 4) == Spreadsheet::Cell::Text("Polar"));
    const Spreadsheet::Worksheet& edges = *book.Find("Edges");
    bool neumannFormula = false;
    // Searches the whole sheet, so the check does not depend on which column holds the Neumann
    // value.
    for (const auto& [pos, cell] : edges.Cells())
        neumannFormula |= cell == Spreadsheet::Cell::Text("3*y");
    EXPECT_TRUE(neumannFormula);  // a Neumann formula stays a formula

    // Workbook to data to workbook gives the same cells.
    const std::string again = session.File("again.xlsx");
    E2eConvert(session, session.File("b.xlsx.des"), again);
    // Compares complete workbooks, so a change in any cell or sheet between the first and the
    // second export fails here.
    EXPECT_TRUE(Spreadsheet::ReadXlsxFile(again) == book);
    // The streamed text is evaluated only when the check fails, so front is not called on an empty
    // list.
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
}

TEST(ConverterEndToEnd, BatchProgramBothWays) {
    ConverterCalvexSession session;
    const std::string a = session.File("a.des");
    {
        // Lives only while the data file is made; the runs below are separate programs whose
        // messages it could not catch.
        E2eMessages messages;
        E2eMakeDataFile(a);
    }
    // The test drops its own connections to Calvex before the converter program starts and makes
    // its own.
    ComClient::DisconnectAll();
    EXPECT_EQ(
        ConverterCalvexSession::Run({MORPHADEX_PROGRAM, "/s", "/p", a, session.File("b.xlsx")}), 0);
    EXPECT_EQ(ConverterCalvexSession::Run(
                  {MORPHADEX_PROGRAM, "/s", "/p", session.File("b.xlsx"), session.File("c.des")}),
              0);
    EXPECT_EQ(E2eWithoutStamp(session.File("c.des")), E2eWithoutStamp(a));
    // Rewriting the workbook keeps the old one beside.
    EXPECT_EQ(
        ConverterCalvexSession::Run({MORPHADEX_PROGRAM, "/s", "/p", a, session.File("b.xlsx")}), 0);
    // The second run found b.xlsx in place. The old file keeps its extension behind the added
    // part, so it can still be opened as a workbook.
    EXPECT_TRUE(std::filesystem::exists(session.File("b.bak.xlsx")));
    // The program also saved its name associations, in the session's private configuration folder.
    EXPECT_TRUE(std::filesystem::exists(session.File("config/calvora/morphadex/Assoc.ini")));

    // A wrong value in batch mode: exit 1 and nothing written (the data
    // file the set-up made goes again); with /k the others are converted.
    Spreadsheet::Workbook bad = Spreadsheet::ReadXlsxFile(session.File("b.xlsx"));
    // Row 2, column 2 is the x permittivity of Air, which must be a number.
    bad.Find("Blocks")->Set(2, 2, Spreadsheet::Cell::Text("wide"));
    Spreadsheet::WriteXlsxFile(bad, session.File("bad.xlsx"));
    EXPECT_EQ(ConverterCalvexSession::Run(
                  {MORPHADEX_PROGRAM, "/s", "/p", session.File("bad.xlsx"), session.File("d.des")}),
              1);
    // The exit code alone cannot tell this run from the next one, which also ends with 1; the
    // presence of d.des is what separates them.
    EXPECT_FALSE(std::filesystem::exists(session.File("d.des")));
    // With /k the wrong label is skipped and the rest is saved. The code stays 1, so a calling
    // script still learns that something was left out.
    EXPECT_EQ(ConverterCalvexSession::Run({MORPHADEX_PROGRAM, "/s", "/k", "/p",
                                           session.File("bad.xlsx"), session.File("d.des")}),
              1);
    EXPECT_TRUE(std::filesystem::exists(session.File("d.des")));
    // Nothing to convert from: exit 2, no destination made.
    EXPECT_EQ(ConverterCalvexSession::Run(
                  {MORPHADEX_PROGRAM, "/s", session.File("none.xlsx"), session.File("e.des")}),
              2);
    EXPECT_FALSE(std::filesystem::exists(session.File("e.des")));
}

// The shipped example session gives the shipped text form.
TEST(ConverterEndToEnd, ExampleSession) {
    ConverterCalvexSession session;
    const std::string des = session.File("coaxial.des");
    // Works on a copy, so the run cannot change the example itself.
    std::filesystem::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial.des", des);
    EXPECT_EQ(ConverterCalvexSession::Run(
                  {MORPHADEX_PROGRAM, "/s", "/p", des, session.File("labels.txt")}),
              0);
    // An exact comparison with nothing taken out: a change to the text form, the label order or
    // the way numbers are written needs the example text updated as well.
    EXPECT_EQ(E2eBytes(session.File("labels.txt")),
              E2eBytes(std::string(CALVORA_EXAMPLES_DIR) + "/morphadex/coaxial_labels.txt"));
}

// Wrong values from a workbook, corrected through the scripted asker.
TEST(ConverterEndToEnd, ElectrostaticCorrections) {
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    Spreadsheet::Workbook book;
    // The references to the sheets stay in use while more sheets are added, so Add must not move
    // the ones already in the book.
    Spreadsheet::Worksheet& blocks = book.Add("Blocks");
    Spreadsheet::Worksheet& edges = book.Add("Edges");
    // Left empty, yet present: the workbook has the three sheets the converter writes itself.
    book.Add("Vertices");
    using Spreadsheet::Cell;
    blocks.Set(1, 2, Cell::Text("Permittivity, x"));
    blocks.Set(1, 3, Cell::Text("Permittivity, y"));
    // Only x is given, as 4, with 0 for y. The correction copies it, and both values are read back
    // as 4 at the end.
    blocks.Set(2, 1, Cell::Text("Half"));
    blocks.Set(2, 2, Cell::Number(4));
    blocks.Set(2, 3, Cell::Number(0));
    blocks.Set(3, 1, Cell::Text("Negative"));
    blocks.Set(3, 2, Cell::Number(-1));
    blocks.Set(3, 3, Cell::Number(-2));
    edges.Set(1, 2, Cell::Text("Boundary condition type"));
    // Fixed X is no condition of electrostatics; corrected, the edge comes back as No BC.
    edges.Set(2, 1, Cell::Text("Fixed"));
    edges.Set(2, 2, Cell::Text("Fixed X"));
    const std::string source = session.File("wrong.xlsx");
    Spreadsheet::WriteXlsxFile(book, source);
    std::vector<int> asked;
    std::vector<std::string> captions;
    const RunResult result = E2eConvert(
        session, source, session.File("fixed.des"),
        [&](const ValueQuestion& q) {
            // Keeps the message numbers in the order they are asked, which shows both which rule
            // fired and when.
            asked.push_back(q.messageId);
            ValueReply r;
            // The answer has to be set: a default ValueReply skips the label, as the second
            // conversion below relies on.
            r.answer = kAnswerCorrect;
            return r;
        },
        &captions);
    // Blocks come before edges and rows go from top to bottom: Half, Negative, then Fixed.
    EXPECT_EQ(asked, (std::vector<int>{1102, 1101, 1103}));
    EXPECT_EQ(result.converted, 3);
    // The percentage is cut off, not rounded: two labels of three are 66.67 percent and shown as
    // 66%.
    EXPECT_EQ(captions, (std::vector<std::string>{"Converting wrong.xlsx to fixed.des : 33%",
                                                  "Converting wrong.xlsx to fixed.des : 66%",
                                                  "Converting wrong.xlsx to fixed.des : 100%"}));

    // Skipped: the labels the failed saves created are gone again, and the
    // skips are counted.
    const RunResult skipped = E2eConvert(session, source, session.File("skipped.des"),
                                         [](const ValueQuestion&) { return ValueReply{}; });
    // The same three labels as before: none is right as it stands, so skipping leaves nothing to
    // convert.
    EXPECT_EQ(skipped.skipped, 3);
    EXPECT_EQ(skipped.converted, 0);
    // The data file holds no label: converting it selects nothing (message
    // 1022) and writes no workbook.
    const RunResult empty =
        E2eConvert(session, session.File("skipped.des"), session.File("skipped.xlsx"));
    EXPECT_EQ(empty.total, 0);
    // Stopped tells this apart from a finished run, which an empty total alone would not.
    EXPECT_TRUE(empty.stopped);
    EXPECT_FALSE(std::filesystem::exists(session.File("skipped.xlsx")));
    // Fatal, because the next line takes the last element and the list must not be empty there.
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back(), "No label is chosen for converting.");
    // Read back through the converter's own providers.
    const std::string back = session.File("fixed.xlsx");
    E2eConvert(session, session.File("fixed.des"), back);
    const Spreadsheet::Workbook out = Spreadsheet::ReadXlsxFile(back);
    const Spreadsheet::Worksheet& b = *out.Find("Blocks");
    // Stored in single precision as an absolute permittivity.
    EXPECT_NEAR(b.At(2, 2).number, 4, 1e-6);
    // The y cell held 0 in the source, so 4 can only come from the correction. The tolerance
    // allows for single precision.
    EXPECT_NEAR(b.At(2, 3).number, 4, 1e-6);
    // (-1, -2) corrected to (0, 0): an empty block, its values the defaults.
    EXPECT_TRUE(b.At(3, 1) == Cell::Text("Negative"));
    EXPECT_TRUE(b.At(3, 2) == Cell::Number(0));
    EXPECT_TRUE(out.Find("Edges")->At(2, 2) == Cell::Text("No BC"));
}

}  // namespace
}  // namespace Morphadex

namespace Morphadex {
namespace {

// The association edits on a workbook whose column "Kx" no property knows.
TEST(ConverterEndToEnd, AssociationEditsLinkUnlinkAndCancel) {
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet& blocks = book.Add("Blocks");
    book.Add("Edges");
    book.Add("Vertices");
    // Kx stands where the x permittivity is expected, so one required property has no column that
    // matches by name, while the next column links by itself.
    blocks.Set(1, 2, Spreadsheet::Cell::Text("Kx"));
    blocks.Set(1, 3, Spreadsheet::Cell::Text("Permittivity, y"));
    blocks.Set(2, 1, Spreadsheet::Cell::Text("Glass"));
    blocks.Set(2, 2, Spreadsheet::Cell::Number(4));
    blocks.Set(2, 3, Spreadsheet::Cell::Number(4));
    const std::string source = session.File("kx.xlsx");
    Spreadsheet::WriteXlsxFile(book, source);
    FileCheck files;
    files.sourcePath = source;
    files.destinationPath = session.File("kx.des");
    // Fatal, because Setup works with the direction and the paths that CheckFiles writes into this
    // structure.
    ASSERT_TRUE(CheckFiles(&files, true));
    Conversion conversion(RunOptions{}, {}, session.File("config/calvora/morphadex"));
    ASSERT_TRUE(conversion.Setup(files));
    // False because the x permittivity, a required property, has no link yet.
    EXPECT_FALSE(conversion.AssociationsDefined());
    AssociationEditor editor(conversion);
    // Must come before any edit: it fixes the state that Cancel goes back to.
    editor.Open();
    AssocLists lists = editor.Fill();
    // Fatal, since the next line reads the first element. Only Kx is listed here, because the
    // other column is already linked.
    ASSERT_EQ(lists.source.size(), 1u);
    // A key is the letter of the label kind followed by the name: B for blocks, and E for edges
    // further down.
    EXPECT_EQ(lists.source[0].key, "BKx");
    EXPECT_EQ(lists.linked.size(), 1u);
    EXPECT_EQ(lists.linked[0].text, "Permittivity, y -> Permittivity, y");
    bool listed = false;
    // Stays false both when the item is missing and when it has the wrong look, so one check
    // covers both.
    for (const AssocListItem& item : lists.dest)
        if (item.key == "BPermittivity, x") listed = item.bold && item.icon == 3;
    EXPECT_TRUE(listed);  // a required block property

    // A drop links, teaching the data side the column's name.
    Map& links = *conversion.Links(LabelKind::Blocks);
    // The source key comes first, the destination key second. PrepareLink decides whether the pair
    // may be linked, and LinkKeys is called only after it agreed.
    ASSERT_TRUE(editor.PrepareLink("BKx", "BPermittivity, x"));
    editor.LinkKeys("BKx", "BPermittivity, x");
    EXPECT_EQ(links.Second("Kx"), "Permittivity, x");
    // Linking has a second effect besides the map: the destination property now answers to Kx.
    // Cancel has to undo both, which the loop below checks.
    EXPECT_TRUE(
        conversion.DestinationProvider(LabelKind::Blocks)->GetMaterial().Item(1)->MyName("Kx"));
    // The last required property has its column, so the conversion could start.
    EXPECT_TRUE(conversion.AssociationsDefined());
    // Dropping the linked item on a lower list unlinks it.
    editor.UnlinkKey("BKx");
    // An unlinked name gives an empty text, which is how the checks below recognise it too.
    EXPECT_EQ(conversion.Links(LabelKind::Blocks)->Second("Kx"), "");
    // Items of different kinds do not link.
    EXPECT_FALSE(editor.PrepareLink("BKx", "EVoltage"));
    // An empty typed name is refused.
    EXPECT_FALSE(editor.EditDestinationName(3, "", "   "));
    // Clearing an existing name is refused just like adding one made of blanks.
    EXPECT_FALSE(editor.EditDestinationName(3, "Permittivity, x", ""));

    // Cancel restores the maps as they were at opening, however often.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(editor.PrepareLink("BKx", "BPermittivity, x"));
        editor.LinkKeys("BKx", "BPermittivity, x");
        // Cleared in each round, so the one message counted below is the one this Cancel shows.
        messages.shown.clear();
        EXPECT_FALSE(editor.Cancel());  // incomplete again: message 1023, the window stays
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0],
                  "You must define name associations for all mandatory properties.");
        EXPECT_EQ(conversion.Links(LabelKind::Blocks)->Second("Kx"), "");
        // This link existed at opening, so Cancel must keep it while it removes the one made
        // since.
        EXPECT_EQ(conversion.Links(LabelKind::Blocks)->Second("Permittivity, y"),
                  "Permittivity, y");
        // The learned name is gone as well. If it stayed, the next round would start from another
        // state than the first one did.
        EXPECT_FALSE(
            conversion.DestinationProvider(LabelKind::Blocks)->GetMaterial().Item(1)->MyName("Kx"));
    }
    // Links once more after the cancelled rounds, so Accept finds all required properties covered
    // and returns true.
    ASSERT_TRUE(editor.PrepareLink("BKx", "BPermittivity, x"));
    editor.LinkKeys("BKx", "BPermittivity, x");
    EXPECT_TRUE(editor.Accept());
    // OK passed the data side's required mark to the linked column.
    EXPECT_TRUE(conversion.SourceProvider(LabelKind::Blocks)->GetMaterial().Item("Kx")->Required());
    conversion.CloseAll(true);
}

}  // namespace
}  // namespace Morphadex

// Current flow: blocks with resistivities and polar axes, edges of every
// condition with numbers and formulas, vertices of both conditions.
namespace Morphadex {
namespace {

void CfMakeDataFile(const std::string& path) {
    const ComPtr<IDispatch> app = E2eApplication();
    // 5 selects current flow; CurrentFlowCorrections uses the same number to open its result.
    const ComPtr<IDispatch> docs = GetObject(app.Get(), "DataDocs", {Variant(std::int32_t{5})});
    const ComPtr<IDispatch> doc = GetObject(docs.Get(), "Add");
    ComPtr<IDispatch> c;
    // Resistivity is set as a plain property without an index, unlike the permittivities in the
    // electrostatics builder.
    auto block = [&](const std::string& name, double x, double y, bool polar) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 3, name, &c);
        Put(c.Get(), "ResistivityX", Variant(x));
        Put(c.Get(), "ResistivityY", Variant(y));
        Put(c.Get(), "Polar", Variant(polar));
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    block("Copper", 1.72e-8, 1.72e-8, false);
    // Different values on the two axes, in polar coordinates, show up any mix-up of x and y that
    // equal values would hide.
    block("Graphite", 3e-5, 7e-3, true);
    // A name made of one digit, which must stay a name when it passes through a number-friendly
    // workbook cell.
    block("7", 2, 2, false);
    // Edges and vertices differ only in the kind number; the member that is set decides the
    // condition.
    auto edge = [&](const std::string& name, const char* member, Variant value) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 2, name, &c);
        Put(c.Get(), member, value);
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    edge("Ground", "Dirichlet", Variant(0.0));
    edge("Ramp", "Dirichlet", Variant("10*y"));
    edge("Inflow", "Neumann", Variant(250.0));
    edge("Profile", "Neumann", Variant("x*(1-x)"));
    edge("Float", "FloatingConductor", Variant(true));
    edge("Even", "EvenPeriodic", Variant(true));
    edge("Odd", "OddPeriodic", Variant(true));
    auto vertex = [&](const std::string& name, const char* member, Variant value) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 1, name, &c);
        Put(c.Get(), member, value);
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    vertex("Tap", "Dirichlet", Variant(12.0));
    vertex("Feed", "Loading", Variant(0.5));
    vertex("Pulse", "Loading", Variant("t*2"));
    Call(doc.Get(), "SaveAs", {Variant(path)});
    Call(doc.Get(), "Close", {Variant(false), Variant("")});
}

TEST(ConverterEndToEnd, CurrentFlowThroughWorkbookAndTextFormComesBackByteForByte) {
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    const std::string a = session.File("a.dcf");
    CfMakeDataFile(a);
    for (const char* middle : {"b.xlsx", "b.txt"}) {
        SCOPED_TRACE(middle);
        const std::string book = session.File(middle);
        const std::string back = session.File(std::string(middle) + ".dcf");
        const RunResult out = E2eConvert(session, a, book);
        // 13 labels: 3 blocks, 7 edges and 3 vertices.
        EXPECT_EQ(out.total, 13);
        EXPECT_EQ(out.converted, 13);
        const RunResult in = E2eConvert(session, book, back);
        EXPECT_EQ(in.converted, 13);
        EXPECT_EQ(E2eWithoutStamp(back), E2eWithoutStamp(a));
    }
    const Spreadsheet::Workbook book = Spreadsheet::ReadXlsxFile(session.File("b.xlsx"));
    const Spreadsheet::Worksheet& blocks = *book.Find("Blocks");
    EXPECT_TRUE(blocks.At(1, 2) == Spreadsheet::Cell::Text("Electric resistivity, x"));
    // Row 3 is Graphite, the only polar block; its axes follow the two resistivities in column 4.
    EXPECT_TRUE(blocks.At(3, 4) == Spreadsheet::Cell::Text("Polar"));
    // Formulas of both edge conditions and of a vertex load travel as texts,
    // not as their values at the origin.
    for (const char* formula : {"10*y", "x*(1-x)", "t*2"}) {
        SCOPED_TRACE(formula);
        bool found = false;
        // Looks through both sheets, since 10*y and x*(1-x) belong to edges and t*2 to a vertex.
        for (const char* sheet : {"Edges", "Vertices"})
            for (const auto& [pos, cell] : book.Find(sheet)->Cells())
                found |= cell == Spreadsheet::Cell::Text(formula);
        EXPECT_TRUE(found);
    }
    const std::string again = session.File("again.xlsx");
    // Starts from the file that came back, not from the original, so the second workbook has been
    // through the full circle.
    E2eConvert(session, session.File("b.xlsx.dcf"), again);
    EXPECT_TRUE(Spreadsheet::ReadXlsxFile(again) == book);
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
}

TEST(ConverterEndToEnd, CurrentFlowBatchProgramBothWays) {
    ConverterCalvexSession session;
    const std::string a = session.File("a.dcf");
    {
        E2eMessages messages;
        CfMakeDataFile(a);
    }
    // As in the electrostatics batch test, the test's own connections end before the program
    // starts. This one takes the text form as the middle step.
    ComClient::DisconnectAll();
    EXPECT_EQ(
        ConverterCalvexSession::Run({MORPHADEX_PROGRAM, "/s", "/p", a, session.File("b.txt")}), 0);
    EXPECT_EQ(ConverterCalvexSession::Run(
                  {MORPHADEX_PROGRAM, "/s", "/p", session.File("b.txt"), session.File("c.dcf")}),
              0);
    EXPECT_EQ(E2eWithoutStamp(session.File("c.dcf")), E2eWithoutStamp(a));
}

// Wrong values of every current-flow label kind, corrected or skipped
// through the scripted asker, read back through the main program.
TEST(ConverterEndToEnd, CurrentFlowCorrections) {
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    using Spreadsheet::Cell;
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet& blocks = book.Add("Blocks");
    Spreadsheet::Worksheet& edges = book.Add("Edges");
    Spreadsheet::Worksheet& vertices = book.Add("Vertices");
    blocks.Set(1, 2, Cell::Text("Electric resistivity, x"));
    blocks.Set(1, 3, Cell::Text("Electric resistivity, y"));
    // The fourth column is filled only for Neg. OneWay leaves it blank and comes back with Polar
    // false, without a question.
    blocks.Set(1, 4, Cell::Text("Electric resistivity, coordinates"));
    blocks.Set(2, 1, Cell::Text("OneWay"));  // 1127: y takes x
    blocks.Set(2, 2, Cell::Number(5));
    blocks.Set(2, 3, Cell::Number(0));
    blocks.Set(3, 1, Cell::Text("Neg"));  // 1126: x takes y
    blocks.Set(3, 2, Cell::Number(-1));
    blocks.Set(3, 3, Cell::Number(2));
    blocks.Set(3, 4, Cell::Text("polar"));  // any letter case
    edges.Set(1, 2, Cell::Text("Boundary condition type"));
    edges.Set(1, 3, Cell::Text("Voltage"));
    edges.Set(2, 1, Cell::Text("Per"));
    edges.Set(2, 2, Cell::Text("EVEN-PERIODIC"));
    edges.Set(3, 1, Cell::Text("Fixed"));  // 1128: no condition
    edges.Set(3, 2, Cell::Text("Fixed X"));
    edges.Set(4, 1, Cell::Text("BadV"));  // 1173: Dirichlet 0
    edges.Set(4, 2, Cell::Text("Dirichlet"));
    // A formula that cannot be read. The condition type is valid, so the correction keeps
    // Dirichlet and replaces only the value.
    edges.Set(4, 3, Cell::Text("2*(("));
    vertices.Set(1, 2, Cell::Text("Boundary condition type"));
    vertices.Set(2, 1, Cell::Text("Neu"));  // 1129: no condition
    vertices.Set(2, 2, Cell::Text("Neumann"));
    const std::string source = session.File("wrong.xlsx");
    Spreadsheet::WriteXlsxFile(book, source);
    std::vector<int> asked;
    const RunResult result =
        E2eConvert(session, source, session.File("fixed.dcf"), [&](const ValueQuestion& q) {
            asked.push_back(q.messageId);
            ValueReply r;
            r.answer = kAnswerCorrect;
            return r;
        });
    // Sheet by sheet, top to bottom. Per raises no question, although its condition is written in
    // capitals.
    EXPECT_EQ(asked, (std::vector<int>{1127, 1126, 1128, 1173, 1129}));
    // Corrected labels count as converted: 2 blocks, 3 edges and 1 vertex.
    EXPECT_EQ(result.converted, 6);

    const ComPtr<IDispatch> docs = GetObject(open.Get(), "DataDocs", {Variant(std::int32_t{5})});
    const ComPtr<IDispatch> doc =
        GetObject(docs.Get(), "Open", {Variant(session.File("fixed.dcf"))});
    // Walks from the document to the labels of one kind, then to the label by name and its
    // content. The result keeps its own reference, so the pointers used on the way may go.
    auto content = [&](int kind, const char* name) {
        const ComPtr<IDispatch> labels =
            GetObject(doc.Get(), "Labels", {Variant(std::int32_t{kind})});
        const ComPtr<IDispatch> label =
            GetObject(labels.Get(), "Item", {Variant(std::string(name))});
        return GetObject(label.Get(), "Content");
    };
    auto number = [](IDispatch* d, const char* member) {
        return Automation::Number(Automation::Get(d, member));
    };
    const struct {
        const char* name;
        double x, y;
        bool polar;
    } blockRows[] = {{"OneWay", 5, 5, false}, {"Neg", 2, 2, true}};
    // 5 and 0 became 5 and 5; -1 and 2 became 2 and 2. In both rows the usable value fills in for
    // the other one.
    for (const auto& row : blockRows) {
        SCOPED_TRACE(row.name);
        const ComPtr<IDispatch> c = content(3, row.name);
        EXPECT_EQ(number(c.Get(), "ResistivityX"), row.x);
        EXPECT_EQ(number(c.Get(), "ResistivityY"), row.y);
        EXPECT_EQ(Automation::Boolean(Automation::Get(c.Get(), "Polar")), row.polar);
    }
    const struct {
        int kind;
        const char* name;
        int code;
    } conditionRows[] = {{2, "Per", 8}, {2, "Fixed", 0}, {2, "BadV", 1}, {1, "Neu", 0}};
    for (const auto& row : conditionRows) {
        SCOPED_TRACE(row.name);
        // The temporary content lives until the end of the whole expression, so its bare pointer
        // stays valid while number uses it.
        EXPECT_EQ(number(content(row.kind, row.name).Get(), "ConditionType"), row.code);
    }
    // Together with code 1 above this shows that the edge kept its condition with the value 0 and
    // did not lose it.
    EXPECT_EQ(number(content(2, "BadV").Get(), "DirichletValue"), 0);
    Call(doc.Get(), "Close", {Variant(false), Variant("")});

    // Skipped: no label is left behind.
    const RunResult skipped = E2eConvert(session, source, session.File("skipped.dcf"),
                                         [](const ValueQuestion&) { return ValueReply{}; });
    EXPECT_EQ(skipped.skipped, 5);
    // Only Per needed no correction, so it alone is converted; with the five skipped ones that
    // makes the same six labels.
    EXPECT_EQ(skipped.converted, 1);
}

}  // namespace
}  // namespace Morphadex

// AC current flow: relative permittivities, conductivities, and a phase
// beside every condition value.
namespace Morphadex {
namespace {

void EcMakeDataFile(const std::string& path) {
    const ComPtr<IDispatch> app = E2eApplication();
    const ComPtr<IDispatch> docs = GetObject(app.Get(), "DataDocs", {Variant(std::int32_t{8})});
    const ComPtr<IDispatch> doc = GetObject(docs.Get(), "Add");
    ComPtr<IDispatch> c;
    auto block = [&](const std::string& name, double ex, double ey, bool polar, double gx,
                     double gy) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 3, name, &c);
        // The permittivities take the index argument, the conductivities below do not.
        PutIndexed(c.Get(), "PermittivityX", {Variant(false), Variant(ex)});
        PutIndexed(c.Get(), "PermittivityY", {Variant(false), Variant(ey)});
        Put(c.Get(), "Polar", Variant(polar));
        Put(c.Get(), "ConductivityX", Variant(gx));
        Put(c.Get(), "ConductivityY", Variant(gy));
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    block("Air", 1, 1, false, 0, 0);
    block("Soil", 10, 15, true, 0.01, 0.02);
    // No permittivity: the main program keeps it as an empty block.
    block("Metal", 0, 0, false, 5.7e7, 5.7e7);
    // Serves edges and vertices alike, with the kind passed in, because both pair a value with a
    // phase.
    auto condition = [&](int kind, const std::string& name, const char* member, Variant value,
                         Variant phase) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), kind, name, &c);
        Put(c.Get(), member, value);
        // The phase member has the name of the value member with Phase added, so Dirichlet gives
        // DirichletPhase. An empty Variant means there is no phase to set, as for the floating and
        // periodic edges.
        if (phase.vt != VT_EMPTY) Put(c.Get(), (std::string(member) + "Phase").c_str(), phase);
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    condition(2, "Feed", "Dirichlet", Variant(230.0), Variant(30.0));
    condition(2, "Sweep", "Dirichlet", Variant("5*x"), Variant("t*90"));
    condition(2, "Leak", "Neumann", Variant(2.5), Variant(-45.0));
    condition(2, "Float", "FloatingConductor", Variant(true), Variant());
    condition(2, "Even", "EvenPeriodic", Variant(true), Variant());
    condition(2, "Odd", "OddPeriodic", Variant(true), Variant());
    condition(1, "Pin", "Dirichlet", Variant(1.0), Variant(120.0));
    condition(1, "Src", "Loading", Variant(0.25), Variant("x+y"));
    Call(doc.Get(), "SaveAs", {Variant(path)});
    Call(doc.Get(), "Close", {Variant(false), Variant("")});
}

TEST(ConverterEndToEnd, AcCurrentFlowThroughWorkbookAndTextFormComesBackByteForByte) {
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    const std::string a = session.File("a.dec");
    EcMakeDataFile(a);
    for (const char* middle : {"b.xlsx", "b.txt"}) {
        SCOPED_TRACE(middle);
        const std::string book = session.File(middle);
        const std::string back = session.File(std::string(middle) + ".dec");
        const RunResult out = E2eConvert(session, a, book);
        // 11 labels: 3 blocks, 6 edges and 2 vertices.
        EXPECT_EQ(out.converted, 11);
        const RunResult in = E2eConvert(session, book, back);
        EXPECT_EQ(in.converted, 11);
        EXPECT_EQ(E2eWithoutStamp(back), E2eWithoutStamp(a));
    }
    const Spreadsheet::Workbook book = Spreadsheet::ReadXlsxFile(session.File("b.xlsx"));
    const Spreadsheet::Worksheet& blocks = *book.Find("Blocks");
    // Column 5 follows the name, the two permittivities and the axes.
    EXPECT_TRUE(blocks.At(1, 5) == Spreadsheet::Cell::Text("Conductivity, x"));
    // Relative permittivity, through the single-precision absolute value:
    // the shortest decimal that is stored as the same float.
    EXPECT_EQ(blocks.At(2, 2).number, 1);
    // Soil in row 3 has 0.01 and 0.02 on its two axes, so reading the wrong conductivity column
    // would fail.
    EXPECT_EQ(blocks.At(3, 6).number, 0.02);
    // One formula for an edge value, one for an edge phase and one for a vertex phase, so phases
    // are shown to travel as texts as well.
    for (const char* formula : {"5*x", "t*90", "x+y"}) {
        SCOPED_TRACE(formula);
        bool found = false;
        for (const char* sheet : {"Edges", "Vertices"})
            for (const auto& [pos, cell] : book.Find(sheet)->Cells())
                found |= cell == Spreadsheet::Cell::Text(formula);
        EXPECT_TRUE(found);
    }
    const std::string again = session.File("again.xlsx");
    E2eConvert(session, session.File("b.xlsx.dec"), again);
    EXPECT_TRUE(Spreadsheet::ReadXlsxFile(again) == book);
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
}

TEST(ConverterEndToEnd, AcCurrentFlowCorrections) {
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    using Spreadsheet::Cell;
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet& blocks = book.Add("Blocks");
    Spreadsheet::Worksheet& edges = book.Add("Edges");
    Spreadsheet::Worksheet& vertices = book.Add("Vertices");
    blocks.Set(1, 2, Cell::Text("Permittivity, x"));
    blocks.Set(1, 3, Cell::Text("Permittivity, y"));
    blocks.Set(1, 4, Cell::Text("Conductivity, x"));
    blocks.Set(1, 5, Cell::Text("Conductivity, y"));
    blocks.Set(2, 1, Cell::Text("Half"));  // 1195: both 2; 1196: x takes 3
    blocks.Set(2, 2, Cell::Number(2));
    blocks.Set(2, 3, Cell::Number(0));
    blocks.Set(2, 4, Cell::Number(-1));
    blocks.Set(2, 5, Cell::Number(3));
    edges.Set(1, 2, Cell::Text("Boundary condition type"));
    edges.Set(1, 3, Cell::Text("Normal current density"));
    edges.Set(1, 4, Cell::Text("Normal current density phase"));
    // There is no column for the voltage itself, only for its phase, which is why the edge Phased
    // has no voltage to read.
    edges.Set(1, 5, Cell::Text("Voltage, Phase"));
    edges.Set(2, 1, Cell::Text("BadJ"));  // 1201: density 0, phase kept
    edges.Set(2, 2, Cell::Text("Neumann"));
    edges.Set(2, 3, Cell::Text("1+*"));
    edges.Set(2, 4, Cell::Number(10));
    edges.Set(3, 1, Cell::Text("Phased"));  // an empty voltage stores 0
    edges.Set(3, 2, Cell::Text("dirichlet"));
    edges.Set(3, 5, Cell::Number(30));
    edges.Set(4, 1, Cell::Text("Fixed"));  // 1198: no condition
    edges.Set(4, 2, Cell::Text("Fixed Y"));
    vertices.Set(1, 2, Cell::Text("Boundary condition type"));
    vertices.Set(2, 1, Cell::Text("Neu"));  // 1203: no condition
    // A floating conductor is a condition for edges, not for vertices.
    vertices.Set(2, 2, Cell::Text("Floating conductor"));
    const std::string source = session.File("wrong.xlsx");
    Spreadsheet::WriteXlsxFile(book, source);
    std::vector<int> asked;
    const RunResult result =
        E2eConvert(session, source, session.File("fixed.dec"), [&](const ValueQuestion& q) {
            asked.push_back(q.messageId);
            ValueReply r;
            r.answer = kAnswerCorrect;
            return r;
        });
    // Half asks twice, first for its permittivity and then for its conductivity, so one label can
    // bring several questions.
    EXPECT_EQ(asked, (std::vector<int>{1195, 1196, 1201, 1198, 1203}));
    // 1 block, 3 edges and 1 vertex: labels are counted, not questions.
    EXPECT_EQ(result.converted, 5);

    const ComPtr<IDispatch> docs = GetObject(open.Get(), "DataDocs", {Variant(std::int32_t{8})});
    const ComPtr<IDispatch> doc =
        GetObject(docs.Get(), "Open", {Variant(session.File("fixed.dec"))});
    auto content = [&](int kind, const char* name) {
        const ComPtr<IDispatch> labels =
            GetObject(doc.Get(), "Labels", {Variant(std::int32_t{kind})});
        const ComPtr<IDispatch> label =
            GetObject(labels.Get(), "Item", {Variant(std::string(name))});
        return GetObject(label.Get(), "Content");
    };
    auto number = [](IDispatch* d, const char* member) {
        return Automation::Number(Automation::Get(d, member));
    };
    const ComPtr<IDispatch> half = content(3, "Half");
    // Read through the same false argument as it was written with. The small tolerance covers the
    // single-precision storage of the absolute value.
    EXPECT_NEAR(Automation::Number(Automation::Get(half.Get(), "PermittivityY", {Variant(false)})),
                2, 1e-6);
    // The source had -1 for x and 3 for y, so x has taken the valid value.
    EXPECT_EQ(number(half.Get(), "ConductivityX"), 3);
    EXPECT_EQ(number(half.Get(), "ConductivityY"), 3);
    const struct {
        int kind;
        const char* name;
        int code;
        // Null where the label has no condition and therefore no value to compare.
        const char* member;
        double value;
    } rows[] = {{2, "BadJ", 2, "NeumannValue", 0},     {2, "BadJ", 2, "NeumannPhaseValue", 10},
                {2, "Phased", 1, "DirichletValue", 0}, {2, "Phased", 1, "DirichletPhaseValue", 30},
                {2, "Fixed", 0, nullptr, 0},           {1, "Neu", 0, nullptr, 0}};
    for (const auto& row : rows) {
        // BadJ and Phased each have two rows, so the member is part of the trace. The test for
        // null is needed because a string cannot be added to a null pointer.
        SCOPED_TRACE(std::string(row.name) + (row.member ? row.member : ""));
        const ComPtr<IDispatch> c = content(row.kind, row.name);
        EXPECT_EQ(number(c.Get(), "ConditionType"), row.code);
        if (row.member) EXPECT_EQ(number(c.Get(), row.member), row.value);
    }
    Call(doc.Get(), "Close", {Variant(false), Variant("")});
}

}  // namespace
}  // namespace Morphadex

// AC magnetics: relative permeabilities, a loading with its phase, the two
// switches and the conductivity; a phase beside every condition value.
namespace Morphadex {
namespace {

void HeMakeDataFile(const std::string& path) {
    const ComPtr<IDispatch> app = E2eApplication();
    const ComPtr<IDispatch> docs = GetObject(app.Get(), "DataDocs", {Variant(std::int32_t{6})});
    const ComPtr<IDispatch> doc = GetObject(docs.Get(), "Add");
    ComPtr<IDispatch> c;
    // One permeability serves both axes. Loading and phase are Variants, so a block can have
    // numbers or formulas for them.
    auto block = [&](const std::string& name, double mu, bool polar, Variant loading, Variant phase,
                     bool total, double conductivity, bool serial) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 3, name, &c);
        PutIndexed(c.Get(), "PermeabilityX", {Variant(false), Variant(mu)});
        PutIndexed(c.Get(), "PermeabilityY", {Variant(false), Variant(mu)});
        Put(c.Get(), "Polar", Variant(polar));
        Put(c.Get(), "Loading", loading);
        Put(c.Get(), "Phase", phase);
        Put(c.Get(), "TotalCurrent", Variant(total));
        Put(c.Get(), "Conductivity", Variant(conductivity));
        Put(c.Get(), "SerialConductors", Variant(serial));
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    block("Core", 1000, false, Variant(0.0), Variant(0.0), false, 0, false);
    // The only block with both switches on, which makes it the row to look at for Yes in the
    // workbook.
    block("Coil", 1, false, Variant(1e6), Variant(30.0), true, 5.7e7, true);
    // Formulas for loading and phase together with polar axes, none of which the other two blocks
    // have.
    block("Plate", 1, true, Variant("2*x"), Variant("t+15"), false, 3.5e7, false);
    auto condition = [&](int kind, const std::string& name, const char* member, Variant value,
                         Variant phase) {
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), kind, name, &c);
        Put(c.Get(), member, value);
        // Same rule as in the AC current flow builder: the phase name is built from the member
        // name, and an empty Variant sets nothing.
        if (phase.vt != VT_EMPTY) Put(c.Get(), (std::string(member) + "Phase").c_str(), phase);
        Put(label.Get(), "Content", Variant(c.Get()));
    };
    condition(2, "Zero", "Dirichlet", Variant(0.01), Variant(0.0));
    condition(2, "Ramp", "Dirichlet", Variant("y*2"), Variant(45.0));
    condition(2, "Field", "Neumann", Variant(3.0), Variant("x"));
    condition(2, "Float", "FloatingConductor", Variant(true), Variant());
    condition(2, "Even", "EvenPeriodic", Variant(true), Variant());
    condition(2, "Odd", "OddPeriodic", Variant(true), Variant());
    condition(1, "Pin", "Dirichlet", Variant(0.5), Variant(90.0));
    condition(1, "Wire", "Loading", Variant(5.0), Variant(-30.0));
    Call(doc.Get(), "SaveAs", {Variant(path)});
    Call(doc.Get(), "Close", {Variant(false), Variant("")});
}

TEST(ConverterEndToEnd, AcMagneticsThroughWorkbookAndTextFormComesBackByteForByte) {
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    const std::string a = session.File("a.dhe");
    HeMakeDataFile(a);
    for (const char* middle : {"b.xlsx", "b.txt"}) {
        SCOPED_TRACE(middle);
        const std::string book = session.File(middle);
        const std::string back = session.File(std::string(middle) + ".dhe");
        const RunResult out = E2eConvert(session, a, book);
        // 11 labels: 3 blocks, 6 edges and 2 vertices.
        EXPECT_EQ(out.converted, 11);
        const RunResult in = E2eConvert(session, book, back);
        EXPECT_EQ(in.converted, 11);
        EXPECT_EQ(E2eWithoutStamp(back), E2eWithoutStamp(a));
    }
    const Spreadsheet::Workbook book = Spreadsheet::ReadXlsxFile(session.File("b.xlsx"));
    const Spreadsheet::Worksheet& blocks = *book.Find("Blocks");
    // The conductivity after the total-current switch.
    EXPECT_TRUE(blocks.At(1, 7) == Spreadsheet::Cell::Text("Total current"));
    EXPECT_TRUE(blocks.At(1, 8) == Spreadsheet::Cell::Text("Conductivity"));
    // Row 3 is Coil. The switch is written as a word, not as a number or a truth value.
    EXPECT_TRUE(blocks.At(3, 7) == Spreadsheet::Cell::Text("Yes"));
    // Relative permeability through the single-precision reciprocal, as
    // the shortest decimal that is stored as the same reciprocal.
    EXPECT_EQ(blocks.At(3, 2).number, 1);
    // 1000 has to be exact: its reciprocal is stored as a float, and reading it back without
    // rounding to the shortest decimal could give digits close to 1000.
    EXPECT_EQ(blocks.At(2, 2).number, 1000);
    // Cells are compared whole, so the lone x, a phase of the edge Field, is not found by accident
    // inside 2*x.
    for (const char* formula : {"2*x", "t+15", "y*2", "x"}) {
        SCOPED_TRACE(formula);
        bool found = false;
        for (const char* sheet : {"Blocks", "Edges"})
            for (const auto& [pos, cell] : book.Find(sheet)->Cells())
                found |= cell == Spreadsheet::Cell::Text(formula);
        EXPECT_TRUE(found);
    }
    const std::string again = session.File("again.xlsx");
    E2eConvert(session, session.File("b.xlsx.dhe"), again);
    EXPECT_TRUE(Spreadsheet::ReadXlsxFile(again) == book);
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
}

TEST(ConverterEndToEnd, AcMagneticsCorrections) {
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    using Spreadsheet::Cell;
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet& blocks = book.Add("Blocks");
    Spreadsheet::Worksheet& edges = book.Add("Edges");
    Spreadsheet::Worksheet& vertices = book.Add("Vertices");
    // There is no column for the axes here, so the headings fill columns 2 to 7 and differ from
    // the layout the converter writes.
    const char* blockHeads[] = {"Permeability, x", "Permeability, y", "Loading",
                                "Phase",           "Total current",   "Conductivity"};
    for (int i = 0; i < 6; ++i) blocks.Set(1, 2 + i, Cell::Text(blockHeads[i]));
    // 1131: y takes 5; 1178: phase 0, loading 7 kept; 1149: no total
    // current; 1132: conductivity 0.
    blocks.Set(2, 1, Cell::Text("Bad"));
    blocks.Set(2, 2, Cell::Number(5));
    blocks.Set(2, 3, Cell::Number(0));
    blocks.Set(2, 4, Cell::Number(7));
    blocks.Set(2, 5, Cell::Text("1+*"));
    // Neither a yes nor a no in any spelling, so the correction switches the total current off.
    blocks.Set(2, 6, Cell::Text("Maybe"));
    blocks.Set(2, 7, Cell::Number(-2));
    blocks.Set(3, 1, Cell::Text("Good"));  // any letter case, "True" for "Yes"
    blocks.Set(3, 2, Cell::Number(2));
    blocks.Set(3, 3, Cell::Number(3));
    // Column 6 is the total current. The blank loading, phase and conductivity of this block raise
    // no question.
    blocks.Set(3, 6, Cell::Text("TRUE"));
    blocks.Set(4, 1, Cell::Text("BadLoad"));  // 1177: loading 0, the phase still written
    blocks.Set(4, 2, Cell::Number(1));
    blocks.Set(4, 3, Cell::Number(1));
    blocks.Set(4, 4, Cell::Text("1+*"));
    blocks.Set(4, 5, Cell::Number(30));
    edges.Set(1, 2, Cell::Text("Boundary condition type"));
    edges.Set(1, 3, Cell::Text("Magnetic potential"));
    edges.Set(1, 4, Cell::Text("Magnetic potential, Phase"));
    edges.Set(2, 1, Cell::Text("BadPhase"));  // 1180: 0.01 at phase 0
    edges.Set(2, 2, Cell::Text("Dirichlet"));
    edges.Set(2, 3, Cell::Number(0.01));
    edges.Set(2, 4, Cell::Text("(("));
    edges.Set(3, 1, Cell::Text("Loaded"));  // 1133: no condition
    // A loading is a condition for vertices, as the vertex Wire above has it, not for edges.
    edges.Set(3, 2, Cell::Text("Constant loading"));
    edges.Set(4, 1, Cell::Text("Odd"));
    edges.Set(4, 2, Cell::Text("odd-periodic"));
    vertices.Set(1, 2, Cell::Text("Boundary condition type"));
    vertices.Set(2, 1, Cell::Text("Neu"));  // 1134: no condition
    vertices.Set(2, 2, Cell::Text("Neumann"));
    const std::string source = session.File("wrong.xlsx");
    Spreadsheet::WriteXlsxFile(book, source);
    std::vector<int> asked;
    const RunResult result =
        E2eConvert(session, source, session.File("fixed.dhe"), [&](const ValueQuestion& q) {
            asked.push_back(q.messageId);
            ValueReply r;
            r.answer = kAnswerCorrect;
            return r;
        });
    // The first four questions all come from Bad, in the order permeability, phase, total current,
    // conductivity. BadLoad follows, then the edges BadPhase and Loaded, and the vertex Neu last.
    EXPECT_EQ(asked, (std::vector<int>{1131, 1178, 1149, 1132, 1177, 1180, 1133, 1134}));
    // 3 blocks, 3 edges and 1 vertex; the four corrections of Bad still count as one label.
    EXPECT_EQ(result.converted, 7);

    const ComPtr<IDispatch> docs = GetObject(open.Get(), "DataDocs", {Variant(std::int32_t{6})});
    const ComPtr<IDispatch> doc =
        GetObject(docs.Get(), "Open", {Variant(session.File("fixed.dhe"))});
    auto content = [&](int kind, const char* name) {
        const ComPtr<IDispatch> labels =
            GetObject(doc.Get(), "Labels", {Variant(std::int32_t{kind})});
        const ComPtr<IDispatch> label =
            GetObject(labels.Get(), "Item", {Variant(std::string(name))});
        return GetObject(label.Get(), "Content");
    };
    auto number = [](IDispatch* d, const char* member) {
        return Automation::Number(Automation::Get(d, member));
    };
    auto flag = [](IDispatch* d, const char* member) {
        return Automation::Boolean(Automation::Get(d, member));
    };
    const ComPtr<IDispatch> bad = content(3, "Bad");
    // Only the reciprocal is held in single precision, so the value read here is close to 5 and
    // not compared exactly.
    EXPECT_NEAR(Automation::Number(Automation::Get(bad.Get(), "PermeabilityY", {Variant(false)})),
                5, 1e-5);
    // The loading stays 7 although its phase was wrong: a correction touches only the value it was
    // asked about.
    EXPECT_EQ(number(bad.Get(), "LoadingValue"), 7);
    EXPECT_EQ(number(bad.Get(), "PhaseValue"), 0);
    // The opposite case to Bad, where the phase was wrong: here the loading is the unreadable part
    // and becomes 0.
    EXPECT_EQ(number(content(3, "BadLoad").Get(), "LoadingValue"), 0);
    EXPECT_FALSE(flag(bad.Get(), "TotalCurrent"));
    EXPECT_EQ(number(bad.Get(), "Conductivity"), 0);
    EXPECT_TRUE(flag(content(3, "Good").Get(), "TotalCurrent"));
    const ComPtr<IDispatch> badPhase = content(2, "BadPhase");
    EXPECT_EQ(number(badPhase.Get(), "ConditionType"), 1);
    // The potential keeps its 0.01 while only the phase is reset, so a wrong phase does not cost
    // the edge its condition.
    EXPECT_NEAR(number(badPhase.Get(), "DirichletValue"), 0.01, 1e-9);
    EXPECT_EQ(number(badPhase.Get(), "DirichletPhaseValue"), 0);
    const struct {
        int kind;
        const char* name;
        int code;
    } conditionRows[] = {{2, "Loaded", 0}, {2, "Odd", 9}, {1, "Neu", 0}};
    for (const auto& row : conditionRows) {
        SCOPED_TRACE(row.name);
        // The zero codes stand for corrected labels without a condition; 9 is the odd periodic
        // edge, accepted in small letters without a question.
        EXPECT_EQ(number(content(row.kind, row.name).Get(), "ConditionType"), row.code);
    }
    Call(doc.Get(), "Close", {Variant(false), Variant("")});
}

}  // namespace
}  // namespace Morphadex

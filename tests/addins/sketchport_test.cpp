// The sketch import add-in in the running program: DXF drawings the tests
// write are drawn into the active model through the automation objects,
// and what the model holds afterwards (vertices, edges, their tags, the
// import record) is read back through the same objects. The user's part
// (the file, the sketch) is a scripted interface; the "Select Sketch"
// dialog itself is worked with real clicks.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "addins/sketchport/dxf_sketch_source.h"
#include "addins/sketchport/insert_sketch.h"
#include "addins/sketchport/insert_sketch_class.h"
#include "addins/sketchport/sketch_conversion.h"
#include "addins/sketchport/sketch_dialog.h"
#include "addins/sketchport/sketchport_help.h"
#include "app/addin_manager.h"
#include "app/addin_registration.h"
#include "app/app_automation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/win/tree_ctrl.h"
#include "tests/app/program_scenes.h"
#include "tests/temp_dir.h"
#include "tests/win/modal_script.h"

namespace {

using namespace Sketchport;
using ComClient::LateCall;
using ComClient::LateGet;

constexpr double kPi = 3.14159265358979323846;

// A DXF drawing built group by group.
class DxfText {
  public:
    // A DXF file is a run of line pairs, a group code and then its value, so one call adds exactly
    // two lines. The drawing's line numbers in error messages can be counted from that. Returning
    // the object itself lets the tests chain groups in file order.
    DxfText& Group(int code, const std::string& value) {
        m_text += std::to_string(code) + "\n" + value + "\n";
        return *this;
    }
    // Seventeen significant digits are enough for a double to survive the trip through text, so a
    // coordinate read back differs from the one written by no rounding of this helper. Whole
    // values come out without a decimal point, which lets the integer groups of Layer use it too.
    DxfText& Number(int code, double value) {
        std::ostringstream out;
        out.precision(17);
        out << value;
        return Group(code, out.str());
    }
    DxfText& Section(const char* name) { return Group(0, "SECTION").Group(2, name); }
    DxfText& End() { return Group(0, "ENDSEC"); }
    // A negative colour number marks a layer that is switched off, and bit 1 of the flags in group
    // 70 marks a frozen one. The LAYER entries stand directly in the TABLES section here, without
    // the TABLE and ENDTAB groups around them.
    DxfText& Layer(const std::string& name, int colour, int flags = 0) {
        return Group(0, "LAYER").Group(2, name).Number(70, flags).Number(62, colour);
    }
    // The handle is hexadecimal text and comes back in decimal in the tags: "A1" is 10 * 16 + 1 =
    // 161, so the edge of that line carries "1:161:0" and its two ends "0:161:1" and "0:161:2".
    DxfText& Line(const std::string& handle, const std::string& layer, double x1, double y1,
                  double x2, double y2) {
        return Group(0, "LINE")
            .Group(5, handle)
            .Group(8, layer)
            .Number(10, x1)
            .Number(20, y1)
            .Number(11, x2)
            .Number(21, y2);
    }
    DxfText& Circle(const std::string& handle, const std::string& layer, double x, double y,
                    double r) {
        return Group(0, "CIRCLE")
            .Group(5, handle)
            .Group(8, layer)
            .Number(10, x)
            .Number(20, y)
            .Number(40, r);
    }
    // Angles are in degrees and run counter-clockwise in the arc's own coordinates. The extrusion
    // goes to the z part of the normal (group 230): 1 is the plane seen from above, -1 the plane
    // seen from below, where x is mirrored and the arc therefore turns clockwise in the drawing.
    DxfText& Arc(const std::string& handle, const std::string& layer, double x, double y, double r,
                 double from, double to, double extrusion) {
        return Group(0, "ARC")
            .Group(5, handle)
            .Group(8, layer)
            .Number(10, x)
            .Number(20, y)
            .Number(40, r)
            .Number(50, from)
            .Number(51, to)
            .Number(210, 0)
            .Number(220, 0)
            .Number(230, extrusion);
    }
    // The end marker is added to a copy, so the builder itself stays open for further groups after
    // a call.
    std::string Text() const { return m_text + "0\nEOF\n"; }

  private:
    std::string m_text;
};

// A vertex as read back through automation, with plain values so that a test can compare it after
// the objects are released.
struct SeenVertex {
    double x, y;
    std::string tag;
};
// The angle is the counter-clockwise sweep from the first end to the second in radians, and stays
// 0 for a straight edge.
struct SeenEdge {
    double x1, y1, x2, y2, angle;
    std::string tag;
};

// The command's user, scripted: the file it names and the sketch it picks
// by path name ("" cancels the dialog).
class ScriptedUi : public SketchportUi {
  public:
    void Message(const std::string& text) override { messages.push_back(text); }
    std::string ChooseFile() override {
        ++fileDialogs;
        return file;
    }
    // The names offered are recorded before the pick is looked up, so a test can check the list
    // even when it cancels. A pick that is not in the list still returns true, with a null sketch.
    // The list of names is replaced on each call, while the messages and the count of file dialogs
    // add up over the runs of one object.
    bool ChooseSketch(const SketchList& list, const std::string& title,
                      const Sketch** chosen) override {
        shownTitle = title;
        listed.clear();
        for (const auto& [sketch, name] : list) listed.push_back(name);
        *chosen = nullptr;
        for (const auto& [sketch, name] : list)
            if (name == pick) *chosen = sketch;
        return !pick.empty();
    }
    std::string file;
    std::string pick;
    std::vector<std::string> messages;
    std::vector<std::string> listed;  // in the order shown
    std::string shownTitle;
    int fileDialogs = 0;
};

// The fixture reads the model back through late-bound calls by member name, as an outside
// automation client would, instead of looking into the program's own structures. Each helper
// fetches its objects anew from the application, so nothing is held from before a command or a
// deletion.
class SketchportTest : public test_support::ProgramScenes {
  protected:
    ComPtr<IDispatch> App() {
        IDispatch* dispatch = nullptr;
        // QueryInterface hands out a reference the caller owns. The pointer is therefore adopted
        // on return, not counted a second time.
        CoCalvoraApp::Instance().QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        return ComPtr<IDispatch>::Adopt(dispatch);
    }
    // A failed call is reported as a test failure, but a call that succeeds without yielding an
    // object gives null silently. TagOf and ImportRecord rely on this to tell a missing attribute
    // from an error.
    static ComPtr<IDispatch> Object(const ComClient::LateCallResult& r) {
        EXPECT_TRUE(r.Ok()) << r.error;
        if (!r.Ok() || r.value.vt != VT_DISPATCH) return nullptr;
        return ComPtr<IDispatch>(r.value.pdispVal);
    }
    // NAN stands for a failed read or a value that does not convert. It compares unequal to
    // everything, so an equality check on it fails, and the test for a radius above 0 in Edges
    // takes such an edge as straight.
    static double Number(IDispatch* object, const char* member) {
        const ComClient::LateCallResult r = LateGet(object, member);
        Variant d;
        if (!r.Ok() || FAILED(VariantChangeType(&d, &r.value, 0, VT_R8))) return NAN;
        return d.dblVal;
    }
    // Three results are kept apart: the text of the tag, an empty string for a shape without the
    // attribute, and "?" for an attribute whose value could not be read as a string.
    static std::string TagOf(IDispatch* shape) {
        ComPtr<IDispatch> attribute = Object(LateGet(shape, "Attribute", {Variant("")}));
        if (attribute == nullptr) return {};
        const ComClient::LateCallResult value = LateGet(attribute.Get(), "Value");
        return value.Ok() && value.value.vt == VT_BSTR ? Utf8FromBstr(value.value.bstrVal) : "?";
    }
    ComPtr<IDispatch> Model() {
        ComPtr<IDispatch> window = Object(LateGet(App().Get(), "ActiveWindow"));
        return Object(LateGet(window.Get(), "Document"));
    }
    ComPtr<IDispatch> Shapes() { return Object(LateGet(Model().Get(), "Shapes")); }
    // The model window of the example, emptied of its shapes.
    void EmptyModel() {
        Enter(Scene::Model);
        // Edges go before the vertices they end in. The collection is fetched again for each kind,
        // after the window messages of the deletion before it have been handled.
        for (const char* kind : {"Blocks", "Edges", "Vertices"}) {
            ComPtr<IDispatch> range = Object(LateGet(Shapes().Get(), kind));
            const ComClient::LateCallResult deleted =
                LateCall(range.Get(), "Delete", DISPATCH_METHOD);
            ASSERT_TRUE(deleted.Ok()) << deleted.error;
            WinApp::PumpUntilIdle();
        }
        WinApp::PumpUntilIdle();
        // A leftover shape would be counted among those the import draws, so the test is stopped
        // here rather than at a puzzling count later.
        ASSERT_EQ(Number(Shapes().Get(), "Count"), 0);
    }
    std::vector<SeenVertex> Vertices() {
        std::vector<SeenVertex> out;
        ComPtr<IDispatch> range = Object(LateGet(Shapes().Get(), "Vertices"));
        const int n = static_cast<int>(Number(range.Get(), "Count"));
        // Automation collections count from 1, hence the inclusive upper bound.
        for (std::int32_t i = 1; i <= n; ++i) {
            ComPtr<IDispatch> v = Object(LateGet(range.Get(), "Item", {Variant(i)}));
            ComPtr<IDispatch> p = Object(LateGet(v.Get(), "Point"));
            out.push_back({Number(p.Get(), "X"), Number(p.Get(), "Y"), TagOf(v.Get())});
        }
        return out;
    }
    // An edge does not give its coordinates itself: they are reached through its start and end
    // vertex and the point of each. For a curved edge the sweep is worked out here from the
    // centre.
    std::vector<SeenEdge> Edges() {
        std::vector<SeenEdge> out;
        ComPtr<IDispatch> range = Object(LateGet(Shapes().Get(), "Edges"));
        const int n = static_cast<int>(Number(range.Get(), "Count"));
        for (std::int32_t i = 1; i <= n; ++i) {
            ComPtr<IDispatch> e = Object(LateGet(range.Get(), "Item", {Variant(i)}));
            ComPtr<IDispatch> a =
                Object(LateGet(Object(LateGet(e.Get(), "StartVertex")).Get(), "Point"));
            ComPtr<IDispatch> b =
                Object(LateGet(Object(LateGet(e.Get(), "EndVertex")).Get(), "Point"));
            SeenEdge edge{Number(a.Get(), "X"),
                          Number(a.Get(), "Y"),
                          Number(b.Get(), "X"),
                          Number(b.Get(), "Y"),
                          0,
                          TagOf(e.Get())};
            // Only a curved edge has a positive radius. For others the angle stays exactly 0,
            // which is what the rectangle test compares with.
            if (Number(e.Get(), "Radius") > 0) {
                ComPtr<IDispatch> c = Object(LateGet(e.Get(), "Center"));
                const double cx = Number(c.Get(), "X"), cy = Number(c.Get(), "Y");
                const double ux = edge.x1 - cx, uy = edge.y1 - cy, wx = edge.x2 - cx,
                             wy = edge.y2 - cy;
                // The cross and the dot product of the two radii give the signed turn from start
                // to end, between -pi and pi. From (0, 1) to (1, 0) around the origin the cross
                // product is -1 and the dot product 0, which gives -pi/2.
                edge.angle = std::atan2(ux * wy - uy * wx, ux * wx + uy * wy);
                // A negative turn is the long way round counter-clockwise, so a full turn is
                // added: -pi/2 becomes 3 * pi / 2. The small tolerance makes an edge that ends
                // where it starts count as a full turn instead of none, and a half turn that
                // rounding has put at -pi comes out as pi.
                if (edge.angle < 1e-9) edge.angle += 2 * kPi;
            }
            out.push_back(edge);
        }
        return out;
    }
    // The record of the import is an attribute of the document itself, not of a shape: the
    // drawing's path followed by the path name of the sketch. The fallbacks are those of TagOf.
    std::string ImportRecord() {
        ComPtr<IDispatch> attribute = Object(LateGet(Model().Get(), "Attribute", {Variant("")}));
        if (attribute == nullptr) return {};
        const ComClient::LateCallResult value = LateGet(attribute.Get(), "Value");
        return value.Ok() && value.value.vt == VT_BSTR ? Utf8FromBstr(value.value.bstrVal) : "?";
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete on disk before its path is handed on. Binary mode keeps the line ends as
        // written.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The connector is made anew for each run, so no drawing stays open from one import to the
    // next. Pending window messages are handled before the test looks at the model.
    HRESULT Run(ScriptedUi& ui) {
        DxfConnector connector;
        const HRESULT hr = InsertSketch(App().Get(), connector, ui);
        WinApp::PumpUntilIdle();
        return hr;
    }
};

// An absolute tolerance, fitting the coordinates of a few units at most and the angles these tests
// compare.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

TEST_F(SketchportTest, FourLinesGiveFourTaggedVerticesAndEdgesAndTheImportIsRecorded) {
    EmptyModel();
    // A rectangle whose corners each line shares with the next.
    DxfText dxf;
    dxf.Section("TABLES")
        .Layer("Frame", 7)
        .End()
        .Section("ENTITIES")
        .Line("A1", "Frame", 0, 0, 2, 0)
        .Line("A2", "Frame", 2, 0, 2, 1)
        .Line("A3", "Frame", 2, 1, 0, 1)
        .Line("A4", "Frame", 0, 1, 0, 0)
        .End();
    ScriptedUi ui;
    ui.file = Write("rect.dxf", dxf.Text());
    // A path name begins with a bar, and a sketch lying directly in the drawing has just its
    // layer's name behind it.
    ui.pick = "|Frame";
    ASSERT_EQ(Run(ui), S_OK);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.listed, (std::vector<std::string>{"|Frame"}));
    // The dialog is titled with the file name alone, though the command was given the full path.
    EXPECT_EQ(ui.shownTitle, "rect.dxf");

    const std::vector<SeenVertex> vertices = Vertices();
    ASSERT_EQ(vertices.size(), 4u);
    // Each corner keeps the tag of the line end that made it first.
    const std::map<std::pair<int, int>, std::string> corners = {
        {{0, 0}, "0:161:1"}, {{2, 0}, "0:161:2"}, {{2, 1}, "0:162:2"}, {{0, 1}, "0:163:2"}};
    // Coordinates are rounded to whole numbers for the lookup, so a tiny deviation in the model
    // does not miss the corner.
    for (const SeenVertex& v : vertices) {
        SCOPED_TRACE(std::to_string(v.x) + "," + std::to_string(v.y));
        const auto it =
            corners.find({static_cast<int>(std::lround(v.x)), static_cast<int>(std::lround(v.y))});
        ASSERT_NE(it, corners.end());
        EXPECT_EQ(v.tag, it->second);
    }
    const std::vector<SeenEdge> edges = Edges();
    ASSERT_EQ(edges.size(), 4u);
    std::set<std::string> tags;
    for (const SeenEdge& e : edges) {
        EXPECT_EQ(e.angle, 0);
        tags.insert(e.tag);
    }
    // An edge's tag has 1 in front for a line, then the handle in decimal, then 0 for the segment
    // itself. A set is compared because the order in which the model lists its edges is not part
    // of the check.
    EXPECT_EQ(tags, (std::set<std::string>{"1:161:0", "1:162:0", "1:163:0", "1:164:0"}));
    EXPECT_EQ(ImportRecord(), ui.file + "|Frame");
}

TEST_F(SketchportTest, CirclesAndArcsBecomeEdgesTurningCounterClockwise) {
    struct Row {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so the circle's drawing
        // writes its radius out as 0.5 and that number must agree with r below.
        std::string (*drawing)();
        std::vector<SeenEdge> edges;  // tags and angles; ends in either order for circles
    };
    const double r = 0.5;
    // A circle becomes two half-turn edges that share one tag, here between (1.5, 2) and (0.5, 2).
    // The clockwise arc runs 270 degrees from 180 to 90; mirrored in x it goes from (1, 0) to (0,
    // 1), so its counter-clockwise edge has the ends swapped and sweeps 3 * pi / 2.
    const Row rows[] = {
        {"a circle of radius r at (1, 2)",
         [] {
             DxfText d;
             d.Section("ENTITIES").Circle("C1", "Round", 1, 2, 0.5).End();
             return d.Text();
         },
         {{1 + r, 2, 1 - r, 2, kPi, "2:193:0"}, {1 - r, 2, 1 + r, 2, kPi, "2:193:0"}}},
        {"a clockwise arc from (1, 0) to (0, 1) (seen from below)",
         [] {
             DxfText d;
             d.Section("ENTITIES").Arc("B1", "Round", 0, 0, 1, 180, 90, -1).End();
             return d.Text();
         },
         {{0, 1, 1, 0, 3 * kPi / 2, "2:177:0"}}},
        {"a counter-clockwise quarter from (1, 0) to (0, 1)",
         [] {
             DxfText d;
             d.Section("ENTITIES").Arc("B2", "Round", 0, 0, 1, 0, 90, 1).End();
             return d.Text();
         },
         {{1, 0, 0, 1, kPi / 2, "2:178:0"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EmptyModel();
        ScriptedUi ui;
        ui.file = Write("round.dxf", row.drawing());
        ui.pick = "|Round";
        ASSERT_EQ(Run(ui), S_OK);
        const std::vector<SeenEdge> edges = Edges();
        ASSERT_EQ(edges.size(), row.edges.size());
        // Equal counts alone would let one wrong edge pass, so every wanted edge is also searched
        // for with ends, sweep and tag together. For the circle this demands both halves, since
        // their ends are in opposite order.
        for (const SeenEdge& want : row.edges) {
            bool found = false;
            for (const SeenEdge& e : edges)
                if (Near(e.x1, want.x1) && Near(e.y1, want.y1) && Near(e.x2, want.x2) &&
                    Near(e.y2, want.y2) && Near(e.angle, want.angle) && e.tag == want.tag)
                    found = true;
            EXPECT_TRUE(found) << want.x1 << "," << want.y1 << " -> " << want.x2 << "," << want.y2
                               << " angle " << want.angle;
        }
    }
}

TEST_F(SketchportTest, ConstructionLayersBlocksAndHostileFilesAreHandledWithoutLoss) {
    EmptyModel();
    DxfText dxf;
    // Four sketches come of this drawing: three layers with a line each, and the block with the
    // layer its line lies on. The INSERT itself lies on Frame, but its content is listed under the
    // block's name.
    dxf.Section("TABLES")
        .Layer("Frame", 7)
        .Layer("Hidden", -7)
        .Layer("Frozen", 7, 1)
        .End()
        .Section("BLOCKS")
        .Group(0, "BLOCK")
        .Group(2, "Bolt")
        .Line("D1", "Outline", 5, 5, 6, 5)
        .Group(0, "ENDBLK")
        .End()
        .Section("ENTITIES")
        .Line("A1", "Frame", 0, 0, 0.01, 0)
        .Line("A2", "Hidden", 0, 3, 1, 3)
        .Line("A3", "Frozen", 0, 4, 1, 4)
        .Group(0, "INSERT")
        .Group(8, "Frame")
        .Group(2, "Bolt")
        .End();
    ScriptedUi ui;
    ui.file = Write("parts.dxf", dxf.Text());
    ui.pick = "|Hidden";
    // Importing a sketch that holds construction geometry alone succeeds, yet leaves the model
    // without shapes.
    ASSERT_EQ(Run(ui), S_OK);
    EXPECT_EQ(ui.listed,
              (std::vector<std::string>{"|Frame", "|Hidden", "|Frozen", "|Bolt|Outline"}))
        << "listed in the drawing's order, whatever the objects' addresses";
    EXPECT_TRUE(Vertices().empty()) << "an off layer's lines are construction geometry";
    ui.pick = "|Frame";
    ASSERT_EQ(Run(ui), S_OK);
    const std::vector<SeenEdge> edges = Edges();
    // One edge shows two things: the off layer's line was not drawn by the first run, and the
    // inserted block's line is not drawn along with the layer the INSERT lies on.
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_TRUE(Near(edges[0].x2 - edges[0].x1, 0.01) || Near(edges[0].x1 - edges[0].x2, 0.01))
        << "coordinates enter unscaled";
    const std::string record = ImportRecord();
    EXPECT_EQ(record, ui.file + "|Frame");

    // A hostile file is refused with where and why; the model and the
    // earlier import's record stay.
    ScriptedUi hostile;
    hostile.file = Write("bad.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1e999\n0\nENDSEC\n");
    hostile.pick = "|0";
    // S_FALSE means the command ended without importing, after telling the user why. S_OK is kept
    // for a sketch that was carried through.
    EXPECT_EQ(Run(hostile), S_FALSE);
    ASSERT_EQ(hostile.messages.size(), 1u);
    EXPECT_NE(hostile.messages[0].find("bad.dxf: line 8"), std::string::npos)
        << hostile.messages[0];
    EXPECT_NE(hostile.messages[0].find(SketchportString(kIdsNoActiveModel)), std::string::npos);
    EXPECT_EQ(Edges().size(), 1u);
    EXPECT_EQ(ImportRecord(), record);
}

TEST_F(SketchportTest, TheCommandWantsAModelWindow) {
    struct Row {
        const char* name;
        Scene scene;
        unsigned message;
    };
    const Row rows[] = {{"no window", Scene::Empty, kIdsNoActiveWindow},
                        {"a field window", Scene::Field, kIdsNotModelWindow}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Enter(row.scene);
        ScriptedUi ui;
        EXPECT_EQ(Run(ui), S_FALSE);
        EXPECT_EQ(ui.messages, (std::vector<std::string>{SketchportString(row.message)}));
        // The window is checked before the user is asked for a file, so nobody chooses a drawing
        // that could not be imported anyway.
        EXPECT_EQ(ui.fileDialogs, 0);
    }
}

// ---------------------------------------------------------------------------
// The whole road: the add-in registered by the program's register switch,
// its command chosen in the model window's menu, the add-in manager loading
// Sketchport.so and calling OnCommand of its class, the user naming the
// drawing in the file dialog and choosing the sketch in "Select Sketch".

class SketchportCommandTest : public SketchportTest {
  protected:
    void SetUp() override {
        // As an installer does before the program starts: the register
        // switch's registration of the shipped add-ins. The add-in manager
        // then loads the library itself, which shares the program's window
        // layer.
        std::string error;
        ASSERT_TRUE(RegisterShippedAddins(CALVORA_BUILT_MODULE_DIR, &error)) << error;
        SketchportTest::SetUp();
    }
    // Sketchport's record among the shipped add-ins the switch registered
    // (the harmonics add-in is the other).
    const CAddin* Sketchport() const {
        // The add-in is found by its class's program id, so the order in which the shipped add-ins
        // were registered does not matter.
        for (const CAddin& addin : GetAddinManager().Addins())
            if (addin.m_strServer == kInsertSketchProgId) return &addin;
        return nullptr;
    }
};

TEST_F(SketchportCommandTest, TheMenuCommandImportsTheChosenSketchOfADrawing) {
    EmptyModel();
    EXPECT_EQ(GetAddinManager().Addins().size(), 2u);
    // The record is checked once here, as the next line dereferences a fresh lookup.
    ASSERT_NE(Sketchport(), nullptr);
    const CAddin& addin = *Sketchport();
    const UINT command = static_cast<UINT>(addin.m_commands.at(0).m_nCommandId);
    EXPECT_EQ(MenuText(command), "Insert S&ketch...");

    DxfText dxf;
    // Holes has no entry in the layer table and still becomes a sketch, because an entity's own
    // layer name is enough.
    dxf.Section("TABLES")
        .Layer("Frame", 7)
        .End()
        .Section("ENTITIES")
        .Line("A1", "Frame", 0, 0, 2, 0)
        .Line("A2", "Frame", 2, 0, 2, 1)
        .Circle("C1", "Holes", 1, 0.5, 0.25)
        .End();
    dialogPaths.push_back(Write("plate.dxf", dxf.Text()));
    std::vector<std::string> dialogTexts;
    // The handler is called while the modal dialog is running, inside the Menu call below. It
    // passes over dialogs with another title, and it works the tree through window messages
    // because the control belongs to the dialog.
    onModal = [&](CWnd* dialog) {
        if (dialog->GetWindowText() != "Select Sketch") return;
        CWnd* tree = dialog->GetDlgItem(kSketchTreeId);
        ASSERT_NE(tree, nullptr);
        auto next = [&](HTREEITEM item, UINT code) {
            return reinterpret_cast<HTREEITEM>(
                tree->SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
        };
        HTREEITEM root = next(nullptr, TVGN_ROOT);
        for (HTREEITEM child = next(root, TVGN_CHILD); child != nullptr;
             child = next(child, TVGN_NEXT)) {
            char buffer[64] = {};
            // The mask asks for the text alone. The caller supplies the buffer and its size, and
            // the tree fills it.
            TVITEM info;
            info.mask = TVIF_TEXT;
            info.hItem = child;
            info.pszText = buffer;
            info.cchTextMax = sizeof buffer;
            tree->SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info));
            dialogTexts.push_back(buffer);
            if (std::string(buffer) != "Holes") continue;
            // TVM_GETITEMRECT takes the item's handle in the first bytes of the rectangle it is to
            // fill, so the handle has to be stored there before sending. The 1 asks for the
            // rectangle of the item's text rather than the whole row, which puts the click's
            // centre on the label.
            RECT r{};
            *reinterpret_cast<HTREEITEM*>(&r) = child;
            tree->SendMessage(TVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
            InputSim::Click(tree, CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        }
        // OK is clicked after the loop, so the names of all children are collected and the
        // selection is made before the dialog closes.
        InputSim::Click(dialog->GetDlgItem(IDOK), CPoint(3, 3));
    };
    const Seen seen = Menu(command);
    // The handler refers to local variables of this test and must be gone before they are.
    onModal = nullptr;
    // The streamed text is evaluated only when the check fails, that is when there is a first
    // message, so front() is not called on an empty list.
    EXPECT_TRUE(seen.messages.empty()) << seen.messages.front();
    ASSERT_EQ(seen.fileDialogs.size(), 1u);
    EXPECT_NE(seen.fileDialogs[0].filter.find("*.dxf"), std::string::npos);
    EXPECT_EQ(seen.modals, (std::vector<std::string>{"Select Sketch"}));
    EXPECT_EQ(dialogTexts, (std::vector<std::string>{"Frame", "Holes"}));
    // The circle of the chosen layer, and nothing of the other.
    const std::vector<SeenEdge> edges = Edges();
    // The circle around (1, 0.5) with radius 0.25 gives two halves between x = 0.75 and x = 1.25.
    // Either may start on the left, hence the smaller and larger x below instead of start and end.
    ASSERT_EQ(edges.size(), 2u);
    for (const SeenEdge& e : edges) {
        EXPECT_TRUE(Near(e.angle, kPi));
        EXPECT_EQ(e.tag, "2:193:0");
        EXPECT_TRUE(Near(std::min(e.x1, e.x2), 0.75) && Near(std::max(e.x1, e.x2), 1.25));
    }
    EXPECT_EQ(Vertices().size(), 2u);
    EXPECT_EQ(ImportRecord(), dir.File("plate.dxf") + "|Holes");
    // The command ran in the library the program loaded.
    void* library = dlopen((std::string(CALVORA_BUILT_MODULE_DIR) + "/Sketchport.so").c_str(),
                           RTLD_NOW | RTLD_NOLOAD);
    // With RTLD_NOLOAD dlopen loads nothing: it gives a handle only when the library is already in
    // the process. That handle counts as one more use of the library, which dlclose gives back.
    EXPECT_NE(library, nullptr);
    if (library != nullptr) dlclose(library);
}

// Its messages carry the add-in's own title, not the program's.
TEST_F(SketchportCommandTest, TheCommandsMessagesCarryTheAddinsTitle) {
    EmptyModel();
    ASSERT_NE(Sketchport(), nullptr);
    const UINT command = static_cast<UINT>(Sketchport()->m_commands.at(0).m_nCommandId);
    DxfText dxf;
    // A section without entities is a well-formed drawing, so the reader accepts it and the
    // command stops one step later, with no sketch to offer and no dialog shown.
    dxf.Section("ENTITIES").End();
    dialogPaths.push_back(Write("blank.dxf", dxf.Text()));
    const Seen seen = Menu(command);
    EXPECT_EQ(seen.messages, (std::vector<std::string>{SketchportString(kIdsNoSketches)}));
    EXPECT_EQ(seen.captions, (std::vector<std::string>{"Insert SolidWorks Sketch"}));
    EXPECT_TRUE(seen.modals.empty());
}

// ---------------------------------------------------------------------------
// The reader on hostile drawings: each refused with the line at fault.

TEST(DxfReader, RefusesWhatNoDrawingHoldsAndSaysWhere) {
    const std::string lineStart = "0\nSECTION\n2\nENTITIES\n0\nLINE\n";
    const std::string end = "0\nENDSEC\n0\nEOF\n";
    struct Row {
        const char* name;
        std::string text;
        const char* says;  // null: read
    };
    std::string manyVertices = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n";
    // The inclusive bound gives one vertex more than the limit, the smallest count that must be
    // refused.
    for (std::size_t i = 0; i <= DxfLimits::kMaxPolylineVertices; ++i)
        manyVertices += "10\n0\n20\n0\n";
    // Several rows sit right at a limit: 1e15 is read and 1.1e15 refused, and the handle 80000000
    // is 2^31 in hexadecimal, one more than 31 bits hold. In the last row a second x arrives
    // before the first vertex has its y.
    const Row rows[] = {
        {"a well-formed line", lineStart + "10\n0\n20\n0\n11\n1\n21\n1\n" + end, nullptr},
        {"a group code that is no number", "x\nSECTION\n", "line 1: \"x\" is not a group code"},
        {"a group code beyond the codes", "1072\nA\n", "line 1: \"1072\" is not a group code"},
        {"a code without its value", "0", "line 1: group code 0 has no value"},
        {"an infinite coordinate", lineStart + "10\ninf\n20\n0\n11\n1\n21\n1\n" + end,
         "line 8: group 10 holds \"inf\""},
        {"a coordinate just beyond the bound",
         lineStart + "10\n1.1e15\n20\n0\n11\n1\n21\n1\n" + end, "line 8: group 10"},
        {"a coordinate at the bound", lineStart + "10\n1e15\n20\n0\n11\n1\n21\n1\n" + end, nullptr},
        {"a line without its end", lineStart + "10\n0\n20\n0\n" + end,
         "line 5: LINE without its group 11"},
        {"a section without its end", lineStart + "10\n0\n", "a SECTION without its ENDSEC"},
        {"a circle of radius 0", "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n10\n0\n20\n0\n40\n0\n" + end,
         "CIRCLE with radius"},
        {"an arc tilted out of the plane",
         "0\nSECTION\n2\nENTITIES\n0\nARC\n10\n0\n20\n0\n40\n1\n50\n0\n51\n90\n210\n1\n230\n0\n" +
             end,
         "ARC outside the drawing's plane"},
        {"a handle beyond 31 bits", lineStart + "5\n80000000\n10\n0\n20\n0\n11\n1\n21\n1\n" + end,
         "handle \"80000000\""},
        {"a block that inserts itself",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\nINSERT\n2\nB\n0\nENDBLK\n0\nENDSEC\n"
         "0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB\n" +
             end,
         "block \"B\" inserts itself"},
        {"a polyline of too many vertices", manyVertices + end, "a polyline of more than"},
        {"a polyline vertex without its y",
         "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n10\n0\n10\n1\n20\n1\n" + end,
         "a polyline vertex without its y"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        const std::unique_ptr<DxfDrawing> drawing = ReadDxfDrawing(row.text, "/x/d.dxf", &error);
        if (row.says == nullptr) {
            ASSERT_NE(drawing, nullptr) << error;
            // The accepted rows hold one line and name no layer, and still give one sketch with
            // one segment.
            ASSERT_EQ(drawing->model->Features().size(), 1u);
            EXPECT_EQ(drawing->model->Features()[0].sketch->segments.size(), 1u);
            continue;
        }
        EXPECT_EQ(drawing, nullptr);
        // Searching backwards from position 0 tests whether the text starts with the prefix. The
        // message names the file without its folder, "d.dxf" and not "/x/d.dxf".
        EXPECT_EQ(error.rfind("d.dxf: ", 0), 0u) << error;
        EXPECT_NE(error.find(row.says), std::string::npos) << error;
    }
}

TEST(DxfReader, PolylineBulgesBecomeArcsAroundTheirCentres) {
    // A closed polyline: a straight side, then a half circle (bulge 1)
    // back to the start, counter-clockwise.
    const std::string text =
        "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n5\n2F\n8\nP\n70\n1\n"
        "10\n0\n20\n0\n10\n2\n20\n0\n42\n1\n0\nENDSEC\n0\nEOF\n";
    // The bulge is the tangent of a quarter of the arc's angle, so 1 means 4 * 45 = 180 degrees,
    // positive for counter-clockwise. It follows the second vertex and so shapes the segment
    // leaving it, from (2, 0) back to (0, 0), whose centre is (1, 0).
    std::string error;
    const std::unique_ptr<DxfDrawing> drawing = ReadDxfDrawing(text, "p.dxf", &error);
    ASSERT_NE(drawing, nullptr) << error;
    const std::vector<SketchSegment>& segments = drawing->model->Features().at(0).sketch->segments;
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].type, SegmentType::Line);
    // The handle 2F is 2 * 16 + 15 = 47. A polyline's segments and vertices share it and are told
    // apart by the last number: the first segment has 0, the first vertex 1.
    EXPECT_EQ(ShapeTag(1, segments[0].id), "1:47:0");
    EXPECT_EQ(ShapeTag(0, segments[0].start.id), "0:47:1");
    EXPECT_EQ(segments[1].type, SegmentType::Arc);
    EXPECT_EQ(segments[1].direction, 1);
    EXPECT_NEAR(segments[1].center.x, 1, 1e-12);
    EXPECT_NEAR(segments[1].center.y, 0, 1e-12);
    EXPECT_EQ(ShapeTag(0, segments[1].end.id), "0:47:1") << "the closing segment ends at vertex 0";
}

// ---------------------------------------------------------------------------
// A scripted drawing program for what DXF files never do.

class FakeDocument : public SketchDocument {
  public:
    const Sketch* ActiveSketch() const override { return active; }
    std::string Title() const override { return "Assembly"; }
    std::string PathName() const override { return "/drawings/assembly"; }
    const std::vector<SketchFeature>& Features() const override { return features; }
    const std::vector<SketchComponent>& Components() const override { return components; }
    const Sketch* active = nullptr;
    std::vector<SketchFeature> features;
    std::vector<SketchComponent> components;
};

// A drawing program that is hidden and reports its exit through a flag. The document and the flag
// belong to the test and must outlive the source. Opening a file fails, so the rows below depend
// on the active document alone.
class FakeSource : public SketchSource {
  public:
    explicit FakeSource(FakeDocument* doc, bool* exited) : m_doc(doc), m_exited(exited) {}
    const SketchDocument* ActiveDocument() const override { return m_doc; }
    bool Open(const std::string&, int, std::string*) override { return false; }
    bool Visible() const override { return false; }
    void Exit() override { *m_exited = true; }

  private:
    FakeDocument* m_doc;
    bool* m_exited;
};

// The running program stays owned by the connector, which hands out a plain pointer, while a
// started one passes to the caller. A started source writes into a flag of this object, so the
// connector has to live longer than that source.
class FakeConnector : public SketchConnector {
  public:
    SketchSource* FindRunning() override { return running.get(); }
    std::unique_ptr<SketchSource> Start() override {
        return startable ? std::make_unique<FakeSource>(doc, &startedExited) : nullptr;
    }
    std::unique_ptr<FakeSource> running;
    FakeDocument* doc = nullptr;
    bool startable = true;
    bool startedExited = false;
};

// The documents point to sketches and to each other without owning them, so they are declared
// first and stay alive for the whole table.
TEST_F(SketchportTest, AScriptedProgramCoversTheOtherBranches) {
    Sketch line;
    SketchSegment s;
    s.id = {7, 0};
    s.start = {0, 0, {7, 1}};
    s.end = {1, 0, {7, 2}};
    line.segments.push_back(s);
    const Sketch empty;
    FakeDocument part;
    FakeDocument noDocument;
    noDocument.components.push_back({"P1", nullptr});
    FakeDocument emptyOnly;
    emptyOnly.features.push_back({"F", &empty, {}});
    FakeDocument editing;
    editing.active = &line;
    FakeDocument nested;
    // The feature F has no sketch of its own, only one below it named S. Through the component P1
    // of the assembly its path name becomes "|P1|F|S".
    nested.features.push_back({"F", nullptr, {{"S", &line, {}}}});
    FakeDocument assembly;
    assembly.components.push_back({"P1", &nested});

    struct Row {
        const char* name;
        FakeDocument* doc;
        bool running;
        bool startable;
        HRESULT result;
        std::vector<std::string> messages;
        std::vector<std::string> listed;  // empty: no dialog
        bool exited;
    };
    // A program the command started is told to exit whether the import succeeded or not, one found
    // running is left alone, and where none could be started there is nothing to exit.
    const Row rows[] = {
        {"a sketch being edited skips the dialog", &editing, false, true, S_OK, {}, {}, true},
        {"a component's sketch below its feature",
         &assembly,
         false,
         true,
         S_OK,
         {},
         {"|P1|F|S"},
         true},
        {"no sketch with segments",
         &emptyOnly,
         false,
         true,
         S_FALSE,
         {SketchportString(kIdsNoSketches)},
         {},
         true},
        {"a component without a document",
         &noDocument,
         false,
         true,
         S_FALSE,
         {SketchportString(kIdsUnknownError)},
         {},
         true},
        {"a running program is left running", &editing, true, true, S_OK, {}, {}, false},
        {"no program at all",
         nullptr,
         false,
         false,
         S_FALSE,
         {SketchportString(kIdsNotRunning)},
         {},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EmptyModel();
        FakeConnector connector;
        connector.doc = row.doc;
        connector.startable = row.startable;
        bool runningExited = false;
        if (row.running) connector.running = std::make_unique<FakeSource>(row.doc, &runningExited);
        ScriptedUi ui;
        // The pick is the same for all rows, as the dialog is reached in just one of them. The
        // others show by their empty list that no sketch was asked for.
        ui.pick = "|P1|F|S";
        EXPECT_EQ(InsertSketch(App().Get(), connector, ui), row.result);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(ui.messages, row.messages);
        EXPECT_EQ(ui.listed, row.listed);
        EXPECT_EQ(connector.startedExited, row.exited)
            << "a hidden program the command started exits";
        EXPECT_FALSE(runningExited);
        // The record is the document's path name, with the sketch's path name behind it if it came
        // from the dialog. A sketch being edited is recorded with the document's path alone.
        if (row.result == S_OK) {
            EXPECT_EQ(Edges().size(), 1u);
            EXPECT_EQ(ImportRecord(),
                      "/drawings/assembly" + std::string(row.listed.empty() ? "" : "|P1|F|S"));
        }
    }
}

// ---------------------------------------------------------------------------
// The dialog.

TEST_F(SketchportTest, TheSelectSketchDialogOffersOnlySketches) {
    Enter(Scene::Empty);
    const Sketch a, b;
    const SketchList list = {{&a, "|Frame"}, {&b, "|Bolt|Outline"}};
    std::vector<std::string> shown;
    // Each flag starts as the opposite of what is expected, so the test fails if the script's
    // first step did not get far enough to read the button.
    bool okAtFirst = true, okOnFolder = true, okOnSketch = false;
    // The steps run while the dialog's modal loop is active. The second closes whatever is still
    // open, so a first step that gave up early does not leave ChooseSketch waiting for a user.
    test_support::ModalScript::Run({
        [&] {
            std::vector<CWnd*> modal = WinApp::RunningModalWindows();
            ASSERT_EQ(modal.size(), 1u);
            CWnd* dialog = modal[0];
            EXPECT_EQ(dialog->GetWindowText(), "Select Sketch");
            CWnd* tree = dialog->GetDlgItem(kSketchTreeId);
            ASSERT_NE(tree, nullptr);
            okAtFirst = dialog->GetDlgItem(IDOK)->IsWindowEnabled();
            // Walk the tree's items as shown, and click on them.
            auto next = [&](HTREEITEM item, UINT code) {
                return reinterpret_cast<HTREEITEM>(
                    tree->SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
            };
            auto text = [&](HTREEITEM item) {
                char buffer[64] = {};
                TVITEM info;
                info.mask = TVIF_TEXT;
                info.hItem = item;
                info.pszText = buffer;
                info.cchTextMax = sizeof buffer;
                tree->SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info));
                return std::string(buffer);
            };
            // The item's handle goes into the rectangle before the message is sent, and the click
            // lands in the middle of the label.
            auto click = [&](HTREEITEM item) {
                RECT r{};
                *reinterpret_cast<HTREEITEM*>(&r) = item;
                tree->SendMessage(TVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
                InputSim::Click(tree, CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            };
            HTREEITEM root = next(nullptr, TVGN_ROOT);
            shown.push_back(text(root));
            HTREEITEM folder = nullptr, sketch = nullptr;
            for (HTREEITEM child = next(root, TVGN_CHILD); child != nullptr;
                 child = next(child, TVGN_NEXT)) {
                shown.push_back(text(child));
                // Bolt is the part of the path name before the second bar. It stands for no
                // sketch, so it becomes a folder with Outline as its child, read here to check the
                // nesting.
                if (text(child) == "Bolt") {
                    folder = child;
                    HTREEITEM grandchild = next(child, TVGN_CHILD);
                    shown.push_back(text(grandchild));
                }
                if (text(child) == "Frame") sketch = child;
            }
            ASSERT_NE(folder, nullptr);
            ASSERT_NE(sketch, nullptr);
            // The folder is clicked before the sketch to show that OK follows the selection: it
            // stays disabled on a folder and becomes enabled on a sketch.
            click(folder);
            okOnFolder = dialog->GetDlgItem(IDOK)->IsWindowEnabled();
            click(sketch);
            okOnSketch = dialog->GetDlgItem(IDOK)->IsWindowEnabled();
            InputSim::Click(dialog->GetDlgItem(IDOK), CPoint(3, 3));
        },
        [] {
            for (CWnd* wnd : WinApp::RunningModalWindows()) WinApp::EndModalLoop(wnd, IDCANCEL);
        },
    });
    WindowSketchportUi ui;
    const Sketch* chosen = nullptr;
    EXPECT_TRUE(ui.ChooseSketch(list, "drawing.dxf", &chosen));
    // The pointer returned is the one given in the list, so the caller gets its own sketch back
    // and not merely a name.
    EXPECT_EQ(chosen, &a);
    EXPECT_FALSE(okAtFirst);
    EXPECT_FALSE(okOnFolder);
    EXPECT_TRUE(okOnSketch);
    EXPECT_EQ(shown.front(), "drawing.dxf");
    EXPECT_EQ(shown, (std::vector<std::string>{"drawing.dxf", "Frame", "Bolt", "Outline"}))
        << "the tree keeps the list's order";
}

}  // namespace

namespace {

// The help file is the first of five places that holds one: beside the
// library under its name, then the Help folder above it under its name and
// its title, then the Help folder two levels up under its title and name.
TEST(SketchportHelpFile, TheFirstOfTheFivePlacesThatHoldsOneIsTaken) {
    struct Row {
        const char* name;
        std::vector<std::string> present;  // below the root
        std::string expected;              // below the root, "" none
    };
    // In the rows with two files the second place competes with its direct neighbour in the order,
    // so each row settles one step of the ranking. Seen from a/b/bin, the Help folder above is
    // a/b/Help and the one two levels up is a/Help.
    const Row rows[] = {
        {"none", {}, ""},
        {"beside the library",
         {"a/b/bin/Sketchport.chm", "a/b/Help/Sketchport.chm"},
         "a/b/bin/Sketchport.chm"},
        {"Help above, by name",
         {"a/b/Help/Sketchport.chm", "a/b/Help/Sketch Title.chm"},
         "a/b/Help/Sketchport.chm"},
        {"Help above, by title",
         {"a/b/Help/Sketch Title.chm", "a/Help/Sketch Title.chm"},
         "a/b/Help/Sketch Title.chm"},
        {"Help two up, title first",
         {"a/Help/Sketchport.chm", "a/Help/Sketch Title.chm"},
         "a/Help/Sketch Title.chm"},
        {"Help two up, by name", {"a/Help/Sketchport.chm"}, "a/Help/Sketchport.chm"},
        {"other extensions do not count", {"a/b/bin/Sketchport.html", "a/Help/Sketchport"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row keeps files of an earlier row from being found.
        test_support::TempDir root;
        // The library's folder is made even when the row puts no file in it, since it is the
        // starting point handed to the search.
        std::filesystem::create_directories(root.File("a/b/bin"));
        for (const std::string& file : row.present) {
            std::filesystem::create_directories(
                std::filesystem::path(root.File(file)).parent_path());
            std::ofstream(root.File(file)) << "help";
        }
        const std::string found =
            Sketchport::FindHelpFile(root.File("a/b/bin"), "Sketchport", "Sketch Title");
        // The paths are compared as text, so the result must be spelled as the plain path of the
        // file. One that climbs with ".." to the same place would not match.
        EXPECT_EQ(found, row.expected.empty() ? std::string() : root.File(row.expected));
    }
}

}  // namespace

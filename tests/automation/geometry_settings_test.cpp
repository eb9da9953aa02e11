// Export settings, the model's export and DXF import, the grid and the
// model object's own settings.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "automation/geometry/export_settings.h"
#include "automation/geometry/grid_object.h"
#include "model/dxf_export.h"
#include "tests/automation/geometry_test_support.h"

namespace geometry_test {
namespace {

// Drives the settings, grid and model objects through COM and checks both the returned codes and
// what the objects or the document hold afterwards. A settings object carries the file name and
// format from SetFile into Export and ImportDXF, and the files go to the temporary directory. This
// helper reads them in binary mode so that a comparison sees the bytes without newline
// translation; a file that cannot be opened gives an empty string. Two tests close the document
// while still holding an object from it, so checks that need the live model have to come before
// that.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class SettingsTest : public GeometryFixture {
  protected:
    // The settings come from the model, so the document must still be open; a closed one answers
    // S_FALSE and gives none, as the last test shows.
    ComPtr<Corvane::ExportSettings> NewSettings() {
        ComPtr<Corvane::ExportSettings> settings;
        EXPECT_EQ(Model()->CreateExportSettings(settings.Receive()), S_OK);
        return settings;
    }
    static void SetFile(Corvane::ExportSettings* settings, const std::filesystem::path& path,
                        std::int32_t format) {
        BStr name(path.string());
        ASSERT_EQ(settings->put_FileName(name.Get()), S_OK);
        ASSERT_EQ(settings->put_Format(format), S_OK);
    }
    std::filesystem::path Temp(const char* name) const {
        return std::filesystem::temp_directory_path() / name;
    }
};

TEST_F(SettingsTest, ANewSettingsObjectHoldsTheDefaults) {
    ComPtr<Corvane::ExportSettings> s = NewSettings();
    // The outputs start with values that differ from the expected defaults, so a getter that
    // returns S_OK without writing anything is caught.
    double left = -1, bottom = -1, right = -1, top = -1, stepX = -1, stepY = -1;
    std::int32_t format = -1, options = -1, separator = -1;
    VARIANT_BOOL binary = 1;
    BSTR name = nullptr;
    EXPECT_EQ(s->get_Left(&left), S_OK);
    EXPECT_EQ(s->get_Bottom(&bottom), S_OK);
    EXPECT_EQ(s->get_Right(&right), S_OK);
    EXPECT_EQ(s->get_Top(&top), S_OK);
    EXPECT_EQ(s->get_StepX(&stepX), S_OK);
    EXPECT_EQ(s->get_StepY(&stepY), S_OK);
    EXPECT_EQ(s->get_Format(&format), S_OK);
    EXPECT_EQ(s->get_Options(&options), S_OK);
    EXPECT_EQ(s->get_Separator(&separator), S_OK);
    EXPECT_EQ(s->get_Binary(&binary), S_OK);
    EXPECT_EQ(s->get_FileName(&name), S_OK);
    EXPECT_EQ(format, 0);
    EXPECT_EQ(left, 0.0);
    EXPECT_EQ(bottom, 0.0);
    EXPECT_EQ(right, 1.0);
    EXPECT_EQ(top, 1.0);
    // This is 0.05 rounded to single precision and widened to double again, which is why the
    // comparison can be exact and a plain 0.05 would fail.
    EXPECT_EQ(stepX, 0.05000000074505806);
    EXPECT_EQ(stepY, 0.05000000074505806);
    EXPECT_EQ(Utf8FromBstr(name), "_Export.txt");
    SysFreeString(name);
    EXPECT_EQ(options, 232);
    EXPECT_EQ(binary, VARIANT_FALSE);
    EXPECT_EQ(separator, 0);
    EXPECT_EQ(s->get_Left(nullptr), E_POINTER);
}

TEST_F(SettingsTest, PutsStoreOrRefuse) {
    ComPtr<Corvane::ExportSettings> s = NewSettings();
    // Binary takes any value other than 0 as true.
    EXPECT_EQ(s->put_Binary(1), S_OK);
    std::int32_t options = 0;
    s->get_Options(&options);
    // Binary is kept as the bit of value 4 in Options: 232 + 4 = 236, and clearing it gives 232
    // again. The other option bits must stay as they were.
    EXPECT_EQ(options, 236);
    EXPECT_EQ(s->put_Binary(0), S_OK);
    s->get_Options(&options);
    EXPECT_EQ(options, 232);
    EXPECT_EQ(s->put_Left(0.1), S_OK);
    double left = 0;
    s->get_Left(&left);
    EXPECT_EQ(left, 0.10000000149011612);
    // The format is stored without a check; a number that means nothing is refused later, when
    // Export uses it.
    EXPECT_EQ(s->put_Format(7), S_OK);
    std::int32_t format = 0;
    s->get_Format(&format);
    EXPECT_EQ(format, 7);

    struct Row {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    const std::string tooLong(300, 'a');
    BStr longName(tooLong);
    const Row rows[] = {
        {"Separator 3", [&] { return s->put_Separator(3); }, static_cast<HRESULT>(0x80042734)},
        {"Separator -1", [&] { return s->put_Separator(-1); }, static_cast<HRESULT>(0x80042734)},
        {"StepX 0", [&] { return s->put_StepX(0.0); }, E_INVALIDARG},
        {"StepX negative", [&] { return s->put_StepX(-0.5); }, E_INVALIDARG},
        {"StepY NaN", [&] { return s->put_StepY(std::nan("")); }, E_INVALIDARG},
        {"StepY infinite", [&] { return s->put_StepY(HUGE_VAL); }, E_INVALIDARG},
        {"Top infinite", [&] { return s->put_Top(-HUGE_VAL); }, E_INVALIDARG},
        {"a 300-character file name", [&] { return s->put_FileName(longName.Get()); },
         E_INVALIDARG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.expected);
        EXPECT_FALSE(ErrorText().empty());
    }
    // Nothing changed.
    std::int32_t separator = -1;
    double step = 0, top = 0;
    BSTR name = nullptr;
    // The members are read back after the whole table has run, so one pass shows that none of the
    // refused puts left a value behind. They still hold the defaults because nothing earlier in
    // the test has set them.
    s->get_Separator(&separator);
    s->get_StepX(&step);
    s->get_Top(&top);
    s->get_FileName(&name);
    EXPECT_EQ(separator, 0);
    EXPECT_EQ(step, 0.05000000074505806);
    EXPECT_EQ(top, 1.0);
    EXPECT_EQ(Utf8FromBstr(name), "_Export.txt");
    SysFreeString(name);
    // 2 is accepted where 3 was refused, which fixes the upper limit.
    EXPECT_EQ(s->put_Separator(2), S_OK);
    s->get_Separator(&separator);
    EXPECT_EQ(separator, 2);
}

TEST_F(SettingsTest, ExportWritesMeshTextAndDxfAndRefusesOtherFormats) {
    // The edge from (1, 0) to (1, 1) splits the rectangle's two long sides. That gives 4 + 2 = 6
    // vertices, 4 + 2 + 1 = 7 edges and two blocks, the numbers the import has to reproduce.
    Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
    Edge(1, 0, 1, 1);
    ComPtr<Corvane::ShapeRange> blocks = Blocks();
    BStr label("core");
    ASSERT_EQ(Item(blocks.Get(), 1)->put_Label(label.Get()), S_OK);
    ASSERT_EQ(Shapes()->BuildMesh(VARIANT_FALSE, VARIANT_FALSE), S_OK);

    ComPtr<Corvane::ExportSettings> s = NewSettings();
    SetFile(s.Get(), Temp("calvora_geometry_bad.txt"), 7);
    // The unknown format must be turned down before the file is created, so the absence of the
    // file is checked along with the code.
    EXPECT_EQ(Model()->Export(s.Get()), static_cast<HRESULT>(0x80042734));
    EXPECT_FALSE(std::filesystem::exists(Temp("calvora_geometry_bad.txt")));

    // Mesh text: the same bytes as the editor's own export of the model.
    const auto ours = Temp("calvora_geometry_ours.txt");
    const auto editors = Temp("calvora_geometry_editors.txt");
    SetFile(s.Get(), ours, 1);
    ASSERT_EQ(Model()->Export(s.Get()), S_OK);
    ModelSpace::ExportRequest request;
    request.path = editors.string();
    request.kind = ModelSpace::kExportMeshText;
    request.wholeModel = true;
    ASSERT_TRUE(doc->RunMeshTextExport(request, doc->GetEditContext()));
    const std::string bytes = FileBytes(ours);
    // Two files that could not be read would compare as equal, so the export has to contain
    // something before the comparison means anything.
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, FileBytes(editors));
    std::filesystem::remove(ours);
    std::filesystem::remove(editors);

    // DXF: an empty model that imports it has the same shapes.
    const auto drawing = Temp("calvora_geometry_drawing.dxf");
    SetFile(s.Get(), drawing, 2);
    ASSERT_EQ(Model()->Export(s.Get()), S_OK);
    const std::int32_t vertices = Count(Vertices().Get());
    const std::int32_t edges = Count(Edges().Get());
    ASSERT_EQ(vertices, 6);
    ASSERT_EQ(edges, 7);

    auto other = NewModel();
    ComPtr<Corvane::IModel> otherModel;
    ASSERT_EQ(GetDocumentObject(*other, otherModel.Receive()), S_OK);
    // The same settings object serves both directions: its file name, written by Export, is now
    // the file to read.
    EXPECT_EQ(otherModel->ImportDXF(s.Get()), S_OK);
    ComPtr<Corvane::Shapes> otherShapes;
    ASSERT_EQ(otherModel->get_Shapes(otherShapes.Receive()), S_OK);
    ComPtr<Corvane::ShapeRange> r;
    ASSERT_EQ(otherShapes->get_Vertices(r.Receive()), S_OK);
    EXPECT_EQ(Count(r.Get()), vertices);
    ASSERT_EQ(otherShapes->get_Edges(r.Receive()), S_OK);
    EXPECT_EQ(Count(r.Get()), edges);
    ASSERT_EQ(otherShapes->get_Blocks(r.Receive()), S_OK);
    // Two blocks show that the imported edges join at common vertices and enclose areas again,
    // which the vertex and edge counts alone would not prove.
    EXPECT_EQ(Count(r.Get()), 2);
    std::filesystem::remove(drawing);
    other->CloseWithoutDelete();

    // A file that cannot be read is reported, not taken for an empty one.
    SetFile(s.Get(), Temp("calvora_geometry_missing_dir") / "none.dxf", 2);
    // The directory in this path does not exist, so the file cannot be opened. That is a failure
    // with an error text, whereas a null settings object gives just S_FALSE.
    EXPECT_TRUE(FAILED(Model()->ImportDXF(s.Get())));
    EXPECT_FALSE(ErrorText().empty());
    EXPECT_EQ(Model()->ImportDXF(nullptr), S_FALSE);
}

TEST_F(SettingsTest, TheGridCrossesInTheModelsUnitAndRefusesBadSteps) {
    ASSERT_EQ(Model()->put_LengthUnits(1), S_OK);  // millimetres
    ComPtr<Corvane::Grid> grid;
    ASSERT_EQ(Model()->get_Grid(grid.Receive()), S_OK);
    ASSERT_EQ(grid->put_Step(P(5, 5).Get()), S_OK);
    // The step is passed in the model's unit but held in metres, so 5 mm becomes 0.005, and
    // get_Step turns it back into 5.
    EXPECT_DOUBLE_EQ(AutomationEditContext().grid.stepX, 0.005);
    EXPECT_DOUBLE_EQ(AutomationEditContext().grid.stepY, 0.005);
    ComPtr<Corvane::Point> step;
    ASSERT_EQ(grid->get_Step(step.Receive()), S_OK);
    double x = 0, y = 0;
    step->get_X(&x);
    step->get_Y(&y);
    EXPECT_DOUBLE_EQ(x, 5.0);
    EXPECT_DOUBLE_EQ(y, 5.0);

    struct SnapRow {
        const char* name;
        double x, y, sx, sy;
    };
    // With a step of 5, 12 / 5 = 2.4 rounds to 2 and gives 10, and 7 / 5 = 1.4 gives 5. Halves go
    // towards the larger number on both sides of zero: 2.5 becomes 5, but -2.5 becomes 0 and not
    // -5.
    const SnapRow snaps[] = {
        {"(12, 7)", 12, 7, 10, 5},
        {"halves round up", 2.5, -2.5, 5, 0},
        {"on a node", -15, 20, -15, 20},
    };
    for (const SnapRow& row : snaps) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::Point> snapped;
        ASSERT_EQ(grid->Snap(P(row.x, row.y).Get(), snapped.Receive()), S_OK);
        snapped->get_X(&x);
        snapped->get_Y(&y);
        EXPECT_NEAR(x, row.sx, 1e-9);
        EXPECT_NEAR(y, row.sy, 1e-9);
    }

    struct BadRow {
        const char* name;
        double x, y;
    };
    // One unusable coordinate is enough to refuse the whole step, whichever of the two it is.
    const BadRow bad[] = {
        {"zero", 0, 5}, {"negative", 5, -1}, {"NaN", std::nan(""), 5}, {"infinite", 5, HUGE_VAL}};
    for (const BadRow& row : bad) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(grid->put_Step(P(row.x, row.y).Get()), E_INVALIDARG);
        EXPECT_DOUBLE_EQ(AutomationEditContext().grid.stepX, 0.005);
    }
    ComPtr<Corvane::Point> none;
    EXPECT_EQ(grid->Snap(nullptr, none.Receive()), E_POINTER);
    EXPECT_EQ(grid->put_Step(nullptr), S_FALSE);

    // The grid outlives its model in the unit it was made with.
    doc->CloseWithoutDelete();
    doc.reset();
    ASSERT_EQ(grid->get_Step(step.Receive()), S_OK);
    step->get_X(&x);
    // x was last set to -15 by the snapping rows, so reading 5 here proves that the call wrote it
    // after the document was gone.
    EXPECT_DOUBLE_EQ(x, 5.0);
}

TEST_F(SettingsTest, LengthUnitsAndTheDetachedModel) {
    EXPECT_EQ(Model()->put_LengthUnits(8), static_cast<HRESULT>(0x80042718));
    EXPECT_EQ(Model()->put_LengthUnits(-1), static_cast<HRESULT>(0x80042718));
    std::int32_t unit = -1;
    EXPECT_EQ(Model()->get_LengthUnits(&unit), S_OK);
    EXPECT_EQ(unit, 0);
    // The flag is cleared first so that the check below shows that changing the unit does not mark
    // the document as modified.
    doc->SetModifiedFlag(false);
    EXPECT_EQ(Model()->put_LengthUnits(0), S_OK);
    EXPECT_EQ(Model()->put_LengthUnits(2), S_OK);
    EXPECT_EQ(*doc->GetLengthUnit(), 2);
    EXPECT_FALSE(doc->IsModified());

    ComPtr<Corvane::IModel> held(Model());
    doc->CloseWithoutDelete();
    doc.reset();
    // 42 is a marker: on a closed model the getter returns S_FALSE and must leave the caller's
    // variable alone.
    unit = 42;
    EXPECT_EQ(held->get_LengthUnits(&unit), S_FALSE);
    EXPECT_EQ(unit, 42);
    // The value is checked before the connection to the document, so 9 is an error even on a
    // closed model, while the valid 1 gets S_FALSE.
    EXPECT_EQ(held->put_LengthUnits(9), static_cast<HRESULT>(0x80042718));
    EXPECT_EQ(held->put_LengthUnits(1), S_FALSE);
    ComPtr<Corvane::ShapeRange> selection;
    EXPECT_EQ(held->get_Selection(selection.Receive()), S_FALSE);
    // Unlike the unit, this output is written on a closed model: it starts as 1 and has to come
    // back as VARIANT_FALSE together with S_FALSE.
    VARIANT_BOOL deferred = 1;
    EXPECT_EQ(held->get_DeferUpdates(&deferred), S_FALSE);
    EXPECT_EQ(deferred, VARIANT_FALSE);
    ComPtr<Corvane::ExportSettings> settings;
    EXPECT_EQ(held->CreateExportSettings(settings.Receive()), S_FALSE);
    BSTR name = nullptr;
    // The name is the exception among these calls, as asking a closed model for it is a failure
    // with its own code and not S_FALSE.
    EXPECT_EQ(held->get_Name(&name), static_cast<HRESULT>(0x80042730));
}

}  // namespace
}  // namespace geometry_test

// End to end: the labels of the coaxial capacitor defined as a user defines
// them, in the label sheets (values typed, boxes clicked, OK pressed),
// saved as the example's data file and solved by Calvex's solve-and-exit
// start: the answer is the shipped example's.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/data_docs.h"
#include "data/labels_electro.h"
#include "data/views/label_pages_electro.h"
#include "data/views/label_sheet.h"
#include "examples/example_results.h"
#include "examples/example_set.h"
#include "platform/message_box.h"
#include "platform/win/controls.h"
#include "platform/win/input_sim.h"
#include "platform/win/property_sheet.h"
#include "platform/win/win_app.h"
#include "tests/app/calvex_runs.h"
#include "tests/data_views/label_sheet_fixture.h"
#include "tests/temp_dir.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"

namespace {

using namespace LabelPageIds;

// Defines (or edits) a label through its sheet: the steps fill the page,
// then OK is pressed.
class LabelPagesEndToEnd : public LabelSheetFixture {
  protected:
    static void DefineLabel(CDataDoc& doc, const char* name, int list, std::function<void()> fill) {
        test_support::ModalScript::Run({std::move(fill), [] { PressOk(); }});
        doc.EditLabel(name, list);
        WinApp::PumpUntilIdle();
    }
};

TEST_F(LabelPagesEndToEnd, CoaxialLabelsDefinedInTheSheetsSolveAsTheShippedExample) {
    const Examples::Example& coaxial = *Examples::FindExample("coaxial");
    test_support::TempDir dir;
    test_support::CopyExample(coaxial, dir.File("shipped"));
    test_support::CopyExample(coaxial, dir.File("paged"));
    const std::string dataPath = dir.File("paged/coaxial.des");
    std::filesystem::remove(dataPath);

    auto doc = CreateDataDocument(0);
    doc->m_bAutoDelete = false;
    DefineLabel(*doc, "Air", CDataDoc::kAreaList, [] { Type(kValueX, "1"); });
    DefineLabel(*doc, "Inner", CDataDoc::kEdgeList, [] {
        Click(kFirstKind);
        Type(kPotential, "100");
    });
    DefineLabel(*doc, "Outer", CDataDoc::kEdgeList, [] {
        Click(kFirstKind);
        Type(kPotential, "0");
    });
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    for (auto [name, list] : {std::pair{"Air", 0}, {"Inner", 1}, {"Outer", 1}})
        ASSERT_NE(doc->FindLabel(name, list), nullptr) << name;
    ESAreaBody air;
    air.Decode(doc->FindLabel("Air", 0)->body);
    EXPECT_EQ(air.permittivity1, static_cast<float>(kVacuumPermittivity));
    EXPECT_EQ(air.permittivity2, air.permittivity1);
    ASSERT_TRUE(doc->OnSaveDocument(dataPath));
    doc.reset();

    std::string err;
    ASSERT_EQ(test_support::RunCalvex({"-SolveAndExit", dir.File("shipped/coaxial.pbm")}, &err),
              kExitSolved)
        << err;
    ASSERT_EQ(test_support::RunCalvex({"-SolveAndExit", dir.File("paged/coaxial.pbm")}, &err),
              kExitSolved)
        << err;

    // One material: the potential and its field do not depend on the
    // permittivity's last bits, so the two solves agree to the rounding of
    // the results file, and both with the analytic answer.
    const auto shipped = Examples::ReadLastLayer(coaxial, dir.File("shipped")).nodes;
    const auto paged = Examples::ReadLastLayer(coaxial, dir.File("paged")).nodes;
    ASSERT_EQ(paged.size(), shipped.size());
    ASSERT_GT(paged.size(), 1000u);
    double maxDifference = 0, maxError = 0;
    for (std::size_t i = 0; i < paged.size(); ++i) {
        maxDifference = std::max(maxDifference, std::abs(paged[i].value - shipped[i].value));
        maxError =
            std::max(maxError, std::abs(paged[i].value - coaxial.value({paged[i].x, paged[i].y})));
    }
    EXPECT_LE(maxDifference, 1e-4);
    EXPECT_LE(maxError / coaxial.valueScale, 1e-3);
}

}  // namespace

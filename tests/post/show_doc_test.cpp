// The results document on the solved examples: every node holds the
// solver's value and field vector, the geometry is in display units, the
// length-unit and coordinates commands rescale and notify exactly once, time
// selection on static results, and failed opens.

#include "post/show_doc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "examples/example_results.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/view.h"
#include "post/results_reader.h"
#include "problem/problem_doc.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace ShowSpace;
using post_test::SolvedExample;

// Every node record of the document by node number, with the block it was
// found in (null for vertices and edge nodes).
struct NodeRef {
    const FieldPoint* point = nullptr;
    const float* far = nullptr;  // far-side vector of a two-sided edge node
};

std::map<int, NodeRef> NodesByNumber(ShowDoc& doc) {
    std::map<int, NodeRef> nodes;
    for (const PostVertex& v : doc.m_Vertices)
        if (v.flags & PostVertex::kSolved) nodes[v.point.number] = {&v.point, nullptr};
    for (const PostEdge& e : doc.m_Edges)
        for (int i = 1; i <= e.InnerCount() && !e.nodes.empty(); ++i) {
            const EdgeNode& n = e.nodes[static_cast<std::size_t>(i)];
            nodes[n.point.number] = {&n.point, n.farV};
        }
    for (const PostBlock& b : doc.m_Blocks)
        for (const FieldPoint& p : b.inner) nodes[p.number] = {&p, nullptr};
    return nodes;
}

// The solver's nodal results of every example (read from the results file
// by the examples' own reader, in the file's node order) equal the records
// the document read: the same value and vector at the same place, node by
// node; display units are metres here.
TEST(ShowDocExamples, EveryNodeHoldsTheSolversValues) {
    for (const Examples::Example& e : Examples::AllExamples()) {
        // Steady field examples only: the transient ones have time layers, the
        // stress results are not a potential and its field, the AC results
        // (complex) belong to the AC post-processor, a linked example needs
        // its source solved first, and a refined example meets its answer only
        // on the refined mesh.
        if (!e.layerTimes.empty() || e.IsStress() || e.IsHarmonic() || e.source != nullptr ||
            e.refinements > 0)
            continue;
        SCOPED_TRACE(e.name);
        SolvedExample solved(e.name);
        ASSERT_TRUE(solved.Ok()) << solved.Error();
        ShowDoc& doc = solved.Doc();
        const std::vector<Examples::NodeResult> expected =
            Examples::ReadExampleResults(solved.ModelPath(), solved.ResultsPath());
        // Where materials meet a node holds a vector per side, which the
        // document keeps by sector: the reader reports the first, so the
        // vectors are compared at the nodes holding one.
        const std::vector<int> vectors = Examples::SkeletonVectorCounts(solved.ModelPath());
        const std::map<int, NodeRef> nodes = NodesByNumber(doc);
        ASSERT_EQ(nodes.size(), expected.size());
        ASSERT_EQ(doc.m_nNodeCounter, static_cast<int>(expected.size()));
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const auto it = nodes.find(static_cast<int>(k));
            ASSERT_NE(it, nodes.end()) << "node " << k;
            const FieldPoint& p = *it->second.point;
            const Examples::NodeResult& r = expected[k];
            ASSERT_EQ(p.x, static_cast<float>(r.x)) << "node " << k;
            ASSERT_EQ(p.y, static_cast<float>(r.y)) << "node " << k;
            ASSERT_EQ(p.U, static_cast<float>(r.value)) << "node " << k;
            if (k < vectors.size() && vectors[k] > 1) continue;
            ASSERT_EQ(p.V[0], static_cast<float>(r.field.x)) << "node " << k;
            ASSERT_EQ(p.V[1], static_cast<float>(r.field.y)) << "node " << k;
        }
        // The analytic potential at the nodes (the examples' own tolerance
        // for the worst node is a few tenths of a percent of the range).
        for (const auto& [number, ref] : nodes) {
            const double exact = e.value({ref.point->x, ref.point->y});
            ASSERT_NEAR(ref.point->U, exact, 5e-3 * e.valueScale) << "node " << number;
        }
        // The installed layer steps ran: the document's range of the
        // potential (code 0) is that of its nodes.
        float lo = kNoValue, hi = -kNoValue;
        for (const auto& [number, ref] : nodes) {
            lo = std::min(lo, ref.point->U);
            hi = std::max(hi, ref.point->U);
        }
        EXPECT_EQ(doc.RangeMinimum()[0], lo);
        EXPECT_EQ(doc.RangeMaximum()[0], hi);
        // Steady results: no layer, time 0, the file released.
        ASSERT_NE(doc.GetResult(), nullptr);
        EXPECT_TRUE(doc.GetResult()->GetLayers().empty());
        EXPECT_EQ(doc.GetResult()->GetCurrentLayer(), nullptr);
        EXPECT_FALSE(doc.GetResult()->IsOpen());
        double t = -1;
        EXPECT_EQ(doc.GetCurrentTime(&t), 0);
        EXPECT_EQ(t, 0.0);
        EXPECT_EQ(doc.GetCurrentTime(nullptr), static_cast<std::int32_t>(0x80004003u));
        EXPECT_FALSE(doc.HasTimeLayers());
        EXPECT_FALSE(doc.IsModified());
    }
}

// The extent is the union of the solved blocks' node boxes and the
// tolerance 100 x 2^-23 of its farther corner's distance from the origin.
TEST(ShowDocExamples, ExtentAndTolerance) {
    struct Row {
        const char* name;
        FloatRect extent;
    };
    const Row rows[] = {
        {"parallel_plate", {0.0f, 0.0f, 0.1f, 0.01f}},
        {"coaxial", {-0.02f, -0.02f, 0.02f, 0.02f}},
        {"heat_slab", {0.0f, 0.0f, 0.1f, 0.05f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SolvedExample solved(row.name);
        ASSERT_TRUE(solved.Ok()) << solved.Error();
        const FloatRect& r = solved.Doc().GetExtent();
        EXPECT_NEAR(r.x0, row.extent.x0, 1e-6);
        EXPECT_NEAR(r.y0, row.extent.y0, 1e-6);
        EXPECT_NEAR(r.x1, row.extent.x1, 1e-6);
        EXPECT_NEAR(r.y1, row.extent.y1, 1e-6);
        const double far = std::max(std::hypot(double(r.x0), double(r.y0)),
                                    std::hypot(double(r.x1), double(r.y1)));
        EXPECT_NEAR(solved.Doc().GetTolerance(), far * 100.0 / 8388608.0, 1e-12);
    }
}

// A view that records the hints it receives.
class DocHintView : public CView {
  public:
    void OnUpdate(CView*, std::intptr_t hint, void* object) override {
        hints.push_back(hint);
        if (object != nullptr && (hint & 0xFF) == Hint::kLengthUnit)
            factors.push_back(*static_cast<double*>(object));
    }
    std::vector<std::intptr_t> hints;
    std::vector<double> factors;
};

// The first inner node of a solved block.
const FieldPoint* FirstInnerNode(const ShowDoc& doc) {
    for (const PostBlock& b : doc.m_Blocks)
        if (b.IsSolved() && !b.inner.empty()) return &b.inner.front();
    return nullptr;
}

TEST(ShowDocCommands, LengthUnitRescalesGeometryOnceAndNotifiesTwice) {
    SolvedExample solved("parallel_plate", 0.002);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    ShowDoc& doc = solved.Doc();
    DocHintView view;
    doc.AddView(&view);
    const FloatRect extent = doc.GetExtent();
    const double tolerance = doc.GetTolerance();
    const float vx = doc.m_Vertices[1].point.x;
    ASSERT_NE(FirstInnerNode(doc), nullptr);
    const FieldPoint inner = *FirstInnerNode(doc);

    struct Step {
        const char* name;
        unsigned unit;  // length unit index
        double factor;  // expected scale relative to the step before
        bool notifies;
    };
    const Step steps[] = {
        {"metre again: nothing", 0, 1.0, false},      {"to millimetre", 1, 1000.0, true},
        {"millimetre again: nothing", 1, 1.0, false}, {"to metre", 0, 0.001, true},
        {"to mile", 6, 1.0 / 1609.0, true},           {"back to metre", 0, 1609.0, true},
    };
    double total = 1.0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        view.hints.clear();
        view.factors.clear();
        doc.OnCmdMsg(ShowCommand::kFirstLengthUnit + s.unit, kProblemCommandRun, nullptr, nullptr);
        total *= s.factor;
        if (s.notifies) {
            ASSERT_EQ(view.hints.size(), 2u);
            EXPECT_EQ(view.hints[0], Hint::kLengthUnit | Hint::kFirstPass);
            EXPECT_EQ(view.hints[1], Hint::kLengthUnit | Hint::kSecondPass);
            ASSERT_EQ(view.factors.size(), 2u);
            EXPECT_NEAR(view.factors[0], s.factor, 1e-12 * s.factor);
        } else {
            EXPECT_TRUE(view.hints.empty());
        }
        EXPECT_EQ(doc.GetLengthUnit(), static_cast<int>(s.unit));
        EXPECT_EQ(solved.Problem().m_nLengthUnit, static_cast<int>(s.unit));
        EXPECT_NEAR(doc.GetUnitsPerMetre(), 1.0 / LengthUnitFactor(s.unit), 1e-9);
        EXPECT_NEAR(doc.GetExtent().x1, extent.x1 * total, 1e-5 * extent.x1 * total);
        EXPECT_NEAR(doc.GetTolerance(), tolerance * total, 1e-5 * tolerance * total);
        EXPECT_NEAR(doc.m_Vertices[1].point.x, vx * total, 1e-5 * std::fabs(vx * total) + 1e-12);
        const FieldPoint& p = *FirstInnerNode(doc);
        EXPECT_NEAR(p.x, inner.x * total, 1e-5 * std::fabs(inner.x * total));
        // Field values stay SI.
        EXPECT_EQ(p.U, inner.U);
        EXPECT_EQ(p.V[1], inner.V[1]);
    }
    doc.RemoveView(&view);
}

TEST(ShowDocCommands, CoordinatesModeSetsTheProblemFlagAndNotifiesOnChangeOnly) {
    SolvedExample solved("parallel_plate", 0.004);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    ShowDoc& doc = solved.Doc();
    DocHintView view;
    doc.AddView(&view);
    struct Step {
        unsigned id;
        int mode;
        bool notifies;
    };
    const Step steps[] = {{40001, 0, false}, {40002, 1, true}, {40002, 1, false}, {40001, 0, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        view.hints.clear();
        doc.OnCmdMsg(s.id, kProblemCommandRun, nullptr, nullptr);
        EXPECT_EQ(doc.GetCoordinatesMode(), s.mode);
        EXPECT_EQ((solved.Problem().m_nFlags & kProblemPolar) != 0, s.mode == 1);
        if (s.notifies) {
            EXPECT_EQ(view.hints, (std::vector<std::intptr_t>{0x103, 0x203}));
        } else {
            EXPECT_TRUE(view.hints.empty());
        }
    }
    doc.RemoveView(&view);
}

TEST(ShowDocCommands, SaveIsDisabledAndTimeCommandsNeedLayers) {
    SolvedExample solved("parallel_plate", 0.004);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    ShowDoc& doc = solved.Doc();
    for (unsigned id : {57603u, 57604u, 35610u, 32854u, 32905u}) {
        SCOPED_TRACE(id);
        ProblemCommandUI ui;
        EXPECT_TRUE(doc.OnCmdMsg(id, kProblemCommandUpdate, &ui, nullptr));
        EXPECT_FALSE(ui.enabled);
    }
}

// The local codes offered: potential, field, second vector, material and
// energy everywhere but the energy in heat transfer; tensors only in
// electrostatics; current densities only in transient magnetics.
TEST(ShowDocInterfaces, OfferedQuantityMaskFollowsTheKind) {
    struct Row {
        const char* name;
        std::uint32_t mask;
    };
    const Row rows[] = {
        {"parallel_plate", 0x3FFF},  // kind 0: codes 0-13
        {"heat_slab", 0x00FF},       // kind 2: codes 0-7
        {"current_slab", 0x01FF},    // kind 1: codes 0-8
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SolvedExample solved(row.name, 0.01);
        ASSERT_TRUE(solved.Ok()) << solved.Error();
        EXPECT_EQ(solved.Doc().OfferedQuantityMask(), row.mask);
        // No circuit: every circuit value is 0.
        const ComplexValue v = solved.Doc().CircuitValue(0, 0);
        EXPECT_EQ(v.re, 0.0);
        EXPECT_EQ(v.im, 0.0);
    }
}

TEST(ShowDocInterfaces, OpenResultWindowOpensOnceAndTheProblemClosesIt) {
    SolvedExample solved("parallel_plate", 0.004);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    CProblemDoc& problem = solved.Problem();
    ShowDoc* doc = OpenResultWindow(problem);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(problem.m_pResultDoc, doc);
    EXPECT_EQ(OpenResultWindow(problem), doc);
    EXPECT_EQ(doc->GetPathName(), problem.GetPathName());
    // Closing deletes the document, which lets go of the problem's pointer.
    doc->OnCloseDocument();
    EXPECT_EQ(problem.m_pResultDoc, nullptr);
}

TEST(ShowDocInterfaces, TheFieldTemplateOpensTheResultOfTheProblemPath) {
    SolvedExample solved("parallel_plate", 0.004);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    CProblemDoc& problem = solved.Problem();
    CDocManager manager;
    RegisterShowTemplates(manager);
    ASSERT_EQ(manager.GetTemplateCount(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(manager.GetTemplate(i)->GetResourceId(), kShowTemplateIds[i]);
        EXPECT_EQ(manager.GetTemplate(i), GetShowTemplate(static_cast<ShowTemplate>(i)));
    }
    ShowDoc* doc = OpenResultWindow(problem);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetDocTemplate(), GetShowTemplate(ShowTemplate::Field));
    EXPECT_EQ(doc->GetProblem(), &problem);
    EXPECT_FALSE(doc->m_Blocks.empty());
    EXPECT_EQ(problem.m_pResultDoc, doc);
    doc->OnCloseDocument();
    EXPECT_EQ(problem.m_pResultDoc, nullptr);
    EXPECT_EQ(GetShowTemplate(ShowTemplate::Field)->GetDocumentCount(), 0u);
    ForgetShowTemplates();
    EXPECT_EQ(GetShowTemplate(ShowTemplate::Field), nullptr);
}

TEST(ShowDocInterfaces, TitleIsTheFileTitle) {
    ShowDoc doc;
    doc.m_bAutoDelete = false;
    doc.SetPathName("/some/folder/magnet.pbm");
    EXPECT_EQ(doc.GetPathName(), "/some/folder/magnet.pbm");
    EXPECT_EQ(doc.GetTitle(), "magnet.pbm");
}

TEST(ShowDocOpen, FailuresLeaveAnEmptyDocumentAndSayWhy) {
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        shown.push_back(text);
        return kIdOk;
    });
    SolvedExample solved("parallel_plate", 0.004);
    ASSERT_TRUE(solved.Ok()) << solved.Error();

    // No results file: file exception 14.
    std::filesystem::rename(solved.ResultsPath(), solved.ResultsPath() + ".away");
    {
        ShowDoc doc;
        doc.m_bAutoDelete = false;
        shown.clear();
        EXPECT_FALSE(doc.OpenFor(solved.Problem()));
        ASSERT_TRUE(doc.LastOpenException());
        try {
            std::rethrow_exception(doc.LastOpenException());
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        } catch (...) {
            ADD_FAILURE() << "not a file exception: " << doc.LastOpenError();
        }
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_TRUE(doc.m_Blocks.empty());
        EXPECT_EQ(doc.GetResult(), nullptr);
    }
    std::filesystem::rename(solved.ResultsPath() + ".away", solved.ResultsPath());

    // A label the data documents do not hold: message 3011 with the name.
    {
        CDataDoc* data = solved.Problem().GetDataDoc1();
        ASSERT_NE(data, nullptr);
        DataEditor::Item* label = data->FindLabel("Dielectric", 0);
        ASSERT_NE(label, nullptr);
        label->name = "Renamed";
        ShowDoc doc;
        doc.m_bAutoDelete = false;
        EXPECT_FALSE(doc.OpenFor(solved.Problem()));
        EXPECT_EQ(doc.LastOpenError(), LoadResString(3011) + "Dielectric");
        label->name = "Dielectric";
        EXPECT_TRUE(doc.OpenFor(solved.Problem())) << doc.LastOpenError();
    }

    // The framework's open with a path no open problem has.
    {
        ShowDoc doc;
        doc.m_bAutoDelete = false;
        shown.clear();
        EXPECT_FALSE(doc.OnOpenDocument(solved.Dir().File("elsewhere.pbm")));
        EXPECT_EQ(shown, std::vector<std::string>{LoadResString(kMsgNoProblem)});
    }
}

}  // namespace

#pragma once
// A solved example opened in the post-processor, for the post tests.
//
// SolvedExample builds one of the shipped example problems
// (examples/example_set.h) in a fresh temporary folder, solves it in-process
// through the problem document's solve road (mesher, solver, post-solve
// stage), then opens its results document. Everything is removed when the
// object goes: the results document first, then the problem, then the
// folder.
//
//   SolvedExample coax("coaxial");            // a shipped example
//   SolvedExample layers(TwoLayer::Example()); // or any Examples::Example
//   ASSERT_TRUE(coax.Ok()) << coax.Error();
//   ShowSpace::ShowDoc& doc = coax.Doc();
//
// `spacing` (metres) overrides the example's mesh spacing (0: the shipped
// one); coarser meshes solve faster. The registry lives in the temporary
// folder too (CALVORA_REGISTRY_ROOT).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "data/label_kinds.h"
#include "examples/example_set.h"
#include "mesh/mesh_driver.h"
#include "post/local_values.h"
#include "post/point_location.h"
#include "post/show_doc.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_controllers.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"
#include "tests/temp_dir.h"

namespace post_test {

// Installs what a solve needs and the evaluation steps of the results
// document (tensor recovery, then value ranges), once per process.
inline void InstallSolveServices() {
    static const bool installed = [] {
        MeshSpace::InstallMesher();
        RegisterLabelKinds();
        SolverSpace::InstallSolvers();
        SolverSpace::InstallPostSolveStage();
        ShowSpace::InstallDerivativeSteps();
        ShowSpace::InstallRangeSteps();
        return true;
    }();
    (void)installed;
}

// A two-layer capacitor (plane electrostatics) with two blocks of different
// permittivity, so that the results have a two-sided edge and two
// multi-valued vertices: plates 20 mm wide at y = 0 (0 V, "Ground") and
// y = 10 mm (100 V, "Plate"); relative permittivity 1 below y = 4 mm
// ("Lower"), 4 above ("Upper"). D is continuous: E = 18181.8 V/m below,
// 4545.45 V/m above, both along -y; the potential is piecewise linear, so the
// finite elements reproduce it exactly.
namespace TwoLayer {
inline constexpr double kW = 0.02, kD = 0.01, kD1 = 0.004, kU = 100.0, kEr1 = 1.0, kEr2 = 4.0;
// Field strengths below and above the interface (V/m).
inline constexpr double kE1 = kU / (kD1 + (kD - kD1) * kEr1 / kEr2);
inline constexpr double kE2 = kE1 * kEr1 / kEr2;

inline double Value(Examples::Point p) {
    return p.y <= kD1 ? kE1 * p.y : kE1 * kD1 + kE2 * (p.y - kD1);
}

inline void Draw(Examples::ProblemBuilder& b) {
    using namespace Examples;
    b.Polygon({{0, 0}, {kW, 0}, {kW, kD}, {0, kD}});
    b.Edge({0, kD1}, {kW, kD1});
    b.BlockLabel({kW / 2, kD1 / 2}, "Lower");
    b.BlockLabel({kW / 2, (kD + kD1) / 2}, "Upper");
    b.EdgeLabel("Plate", OnLineY(kD));
    b.EdgeLabel("Ground", OnLineY(0));
    b.Data(CDataDoc::kAreaList, "Lower", Permittivity(static_cast<float>(kEr1 * kEps0)));
    b.Data(CDataDoc::kAreaList, "Upper", Permittivity(static_cast<float>(kEr2 * kEps0)));
    b.Data(CDataDoc::kEdgeList, "Plate", PrescribedEdge(static_cast<float>(kU)));
    b.Data(CDataDoc::kEdgeList, "Ground", PrescribedEdge(0.0f));
}

inline const Examples::Example& Example() {
    static const Examples::Example example = {
        "two_layer",
        "Two-layer capacitor (plane electrostatics)",
        0,
        0,
        1e-3,
        Draw,
        Value,
        [](Examples::Point p) {
            return Examples::Vector2{0, p.y <= kD1 ? -kE1 : -kE2};
        },
        [](Examples::Point p) { return Examples::Setup::Box(p, kW, kD); },
        kU,
        kE1,
        {},
        "V",
        "V/m"};
    return example;
}
}  // namespace TwoLayer

class SolvedExample {
  public:
    explicit SolvedExample(const std::string& name, double spacing = 0.0)
        : SolvedExample(Examples::FindExample(name), name, spacing) {}
    explicit SolvedExample(const Examples::Example& example, double spacing = 0.0)
        : SolvedExample(&example, example.name, spacing) {}

  private:
    SolvedExample(const Examples::Example* example, const std::string& name, double spacing) {
        ::setenv("CALVORA_REGISTRY_ROOT", m_dir.File("registry").c_str(), 1);
        InstallSolveServices();
        m_pExample = example;
        if (m_pExample == nullptr) {
            m_strError = "no example " + name;
            return;
        }
        const std::string folder = m_dir.File(name);
        try {
            std::filesystem::create_directories(folder);
            m_pExample->Build(folder, spacing > 0.0 ? spacing : m_pExample->spacing);
        } catch (const std::exception& e) {
            m_strError = std::string("building: ") + e.what();
            return;
        }
        m_strFolder = folder;
        ProblemSpace::ScopedUnattended unattended(true);
        m_pProblem = OpenForBatch(m_pExample->ProblemPath(folder));
        if (m_pProblem == nullptr) {
            m_strError = "the problem did not open";
            return;
        }
        ProblemSpace::COneStepController controller;
        m_pProblem->SolveWithController(false, &controller);
        if (m_pProblem->m_SolveResult.Failed()) {
            m_strError = "solve failed: " + m_pProblem->m_SolveResult.GetText();
            return;
        }
        m_pDoc = std::make_unique<ShowSpace::ShowDoc>();
        m_pDoc->m_bAutoDelete = false;
        if (!m_pDoc->OpenFor(*m_pProblem)) {
            m_strError = "open failed: " + m_pDoc->LastOpenError();
            m_pDoc.reset();
        }
    }

  public:
    ~SolvedExample() {
        m_pDoc.reset();
        if (m_pProblem != nullptr) ProblemSpace::CloseDocumentIfNoViews(m_pProblem);
    }
    SolvedExample(const SolvedExample&) = delete;
    SolvedExample& operator=(const SolvedExample&) = delete;

    bool Ok() const { return m_pDoc != nullptr; }
    const std::string& Error() const { return m_strError; }
    ShowSpace::ShowDoc& Doc() { return *m_pDoc; }
    CProblemDoc& Problem() { return *m_pProblem; }
    const Examples::Example& Example() const { return *m_pExample; }
    // The example's folder, and its files.
    const std::string& Folder() const { return m_strFolder; }
    std::string ProblemPath() const { return m_pExample->ProblemPath(m_strFolder); }
    std::string ModelPath() const { return m_pExample->ModelPath(m_strFolder); }
    std::string ResultsPath() const { return m_strFolder + "/" + m_pExample->name + ".res"; }
    const test_support::TempDir& Dir() const { return m_dir; }

    // Opens another results document on the same solved problem (the
    // caller owns it and destroys it before this object; null on failure).
    std::unique_ptr<ShowSpace::ShowDoc> OpenAgain() {
        auto doc = std::make_unique<ShowSpace::ShowDoc>();
        doc->m_bAutoDelete = false;
        if (!doc->OpenFor(*m_pProblem)) return nullptr;
        return doc;
    }

  private:
    test_support::TempDir m_dir;
    const Examples::Example* m_pExample = nullptr;
    std::string m_strFolder;
    std::string m_strError;
    CProblemDoc* m_pProblem = nullptr;
    std::unique_ptr<ShowSpace::ShowDoc> m_pDoc;
};

// A test suite whose tests share one coaxial example solved with 2 mm
// spacing (solved once for the suite).
class SolvedCoaxSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_example = new SolvedExample("coaxial", 2e-3); }
    static void TearDownTestSuite() {
        delete s_example;
        s_example = nullptr;
    }
    static inline SolvedExample* s_example = nullptr;
};

}  // namespace post_test

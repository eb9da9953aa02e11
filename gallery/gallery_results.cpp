/*
 * Copies an example's folder into a work folder, opens the problem there, solves it if its status
 * check is not zero, and opens a result document on it. A step found to have failed leaves its
 * text in the error member and ends construction without a document, so callers must test for
 * null. The install function has to run first, since meshing and solving rely on it.
 */
#include "gallery/gallery_results.h"

#include <system_error>

#include "data/label_kinds.h"
#include "mesh/mesh_driver.h"
#include "post/local_values.h"
#include "post/point_location.h"
#include "post/show_doc.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_controllers.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"

using ShowSpace::ShowDoc;

OpenedExample::OpenedExample(const std::filesystem::path& work, const std::string& name) {
    std::error_code ec;
    const std::filesystem::path source = std::filesystem::path(CALVORA_EXAMPLES_DIR) / name;
    const std::filesystem::path folder = work / name;
    std::filesystem::create_directories(folder, ec);
    std::filesystem::copy(source, folder,
                          std::filesystem::copy_options::overwrite_existing |
                              std::filesystem::copy_options::recursive,
                          ec);
    if (ec) {
        m_error = "copy: " + ec.message();
        return;
    }
    // Stays in force until the constructor returns, so it covers the solve as well.
    ProblemSpace::ScopedUnattended unattended(true);
    m_problem = OpenForBatch((folder / (name + ".pbm")).string());
    if (m_problem == nullptr) {
        m_error = "the problem did not open";
        return;
    }
    std::string text;
    if (m_problem->CheckStatus(&text, true) != 0) {
        ProblemSpace::COneStepController controller;
        m_problem->SolveWithController(false, &controller);
        if (m_problem->m_SolveResult.Failed()) {
            m_error = "solve: " + m_problem->m_SolveResult.GetText();
            return;
        }
    }
    auto doc = std::make_unique<ShowDoc>();
    // The unique_ptr owns the document, which therefore must not delete itself when its last view
    // closes.
    doc->m_bAutoDelete = false;
    if (!doc->OpenFor(*m_problem)) {
        m_error = "open: " + doc->LastOpenError();
        return;
    }
    doc->CDocument::SetPathName(m_problem->GetPathName(), false);
    m_doc = std::move(doc);
}

OpenedExample::~OpenedExample() {
    // The result document was opened on the problem, so it goes first.
    m_doc.reset();
    if (m_problem != nullptr) ProblemSpace::CloseDocumentIfNoViews(m_problem);
}

void InstallResultServices() {
    MeshSpace::InstallMesher();
    RegisterLabelKinds();
    SolverSpace::InstallSolvers();
    SolverSpace::InstallPostSolveStage();
    ShowSpace::InstallDerivativeSteps();
    ShowSpace::InstallRangeSteps();
}

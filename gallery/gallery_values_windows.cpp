// Gallery page of the values window: the coaxial example's results with
// the local values at a point between the conductors and the integrals of a
// circle around the inner conductor open (charge, energy, mean potential).


#include <filesystem>
#include <memory>
#include <string>

#include "base/math_constants.h"
#include "data/label_kinds.h"
#include "gallery/gallery_pages.h"
#include "mesh/mesh_driver.h"
#include "platform/win/frame_window.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/local_values.h"
#include "post/point_location.h"
#include "post/show_doc.h"
#include "post/views/integral_chapter.h"
#include "post/views/local_values_chapter.h"
#include "post/views/values_wnd.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_controllers.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"

void SaveValuesWindows(const SaveWindowPicture& save);

namespace {

using namespace ShowSpace;

class ValuesFrame : public CFrameWindow {
  public:
    void PostNcDestroy() override {}  // owned here
};

void InstallOnce() {
    static const bool installed = [] {
        MeshSpace::InstallMesher();
        RegisterLabelKinds();
        SolverSpace::InstallSolvers();
        SolverSpace::InstallPostSolveStage();
        InstallDerivativeSteps();
        InstallRangeSteps();
        return true;
    }();
    (void)installed;
}

// A copy of the shipped coaxial example in a folder of its own, so that the
// shipped files stay as they are.
std::string CopyCoaxial() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = GalleryWorkFolder("calvora-gallery-values-");
    for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des", "coaxial.res"})
        fs::copy_file(fs::path(CALVORA_EXAMPLES_DIR) / "coaxial" / name, folder / name,
                      fs::copy_options::overwrite_existing, ec);
    return folder.string();
}

// The circle of radius r (model units) as the user draws it: two half arcs
// counter-clockwise.
void DrawCircle(CContour& contour, float r) {
    CBranch* branch = contour.AddBranch();
    branch->AddLinePart(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
    branch->AddLinePart(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPi);
    contour.Recompute();
}

// Opens the sub-trees a user looks at first.
void OpenIntegrals(CValuesWnd& values) {
    CIntegralValuesChapter* integrals = values.GetIntegralChapter();
    if (integrals == nullptr) return;
    integrals->Refresh();
    integrals->Expand(nullptr, true);
    for (int code : {5, 12, 0})
        if (auto* sub =
                dynamic_cast<CValuesSubTree*>(integrals->FindItem(ValuesKey::kIntegralBase + code)))
            sub->Toggle();
    if (CValuesItem* geometric = integrals->FindItem(ValuesKey::kGeometricGroup))
        integrals->Expand(geometric, false);
}

void SaveAlone(ShowDoc& doc, const SaveWindowPicture& save) {
    const double k = doc.GetUnitsPerMetre();
    ValuesFrame frame;
    if (!frame.CreateEx(0, kCustomWindowClass, "Values: coaxial.pbm", WS_OVERLAPPED,
                        CRect(0, 0, 440, 860), nullptr, 0))
        return;
    auto* values = new CValuesWnd;
    if (values->CreateView(&frame, &doc)) {
        frame.RecalcLayout();
        values->OnInitialUpdate();
        CContour circle(&doc);
        DrawCircle(circle, static_cast<float>(0.015 * k));
        values->SetContour(&circle);
        values->ShowLocalValuesAt(0.012 * k, 0.009 * k);
        OpenIntegrals(*values);
        if (CLocalValuesChapter* local = values->GetLocalChapter())
            values->GetTreeCtrl().SelectItem(local->FindItem(0)->GetTreeItem());
        values->GetTreeCtrl().SelectSetFirstVisible(values->GetTreeCtrl().GetRootItem());
        WinApp::PumpUntilIdle();
        save(frame, "values-window");
        values->SetContour(nullptr);
    }
    frame.DestroyWindow();
    WinApp::PumpUntilIdle();
}

}  // namespace

void SaveValuesWindows(const SaveWindowPicture& save) {
    InstallOnce();
    const std::string folder = CopyCoaxial();
    {
        ProblemSpace::ScopedUnattended unattended(true);
        CProblemDoc* problem = OpenForBatch(folder + "/coaxial.pbm");
        if (problem != nullptr) {
            auto doc = std::make_unique<ShowDoc>();
            doc->m_bAutoDelete = false;
            bool open = doc->OpenFor(*problem);
            if (!open) {
                // Results of an older build: solve again.
                ProblemSpace::COneStepController controller;
                problem->SolveWithController(false, &controller);
                open = !problem->m_SolveResult.Failed() && doc->OpenFor(*problem);
            }
            if (open) {
                SaveAlone(*doc, save);
            }
            doc.reset();
            ProblemSpace::CloseDocumentIfNoViews(problem);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// Gallery pages of the study program Atelion: the four pages of a solved
// two-parameter session of the coaxial capacitor (inner radius by outer
// radius, the analytic capacitance standing in for Calvex), the New and
// Open session dialogs, the text export and the registration dialog.

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "gallery/gallery_pages.h"
#include "platform/forms/twips.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "study/atelion/app/frm_dialogs.h"
#include "study/atelion/app/frm_export.h"
#include "study/atelion/app/frm_graph.h"
#include "study/atelion/app/frm_main.h"
#include "study/atelion/catalogue.h"
#include "study/atelion/study_registry.h"
#include "study/random/random_iterator.h"

namespace {

// Where the page's session is saved and the study's folder points: the
// page's own folder.
std::filesystem::path g_atelionWork;

// The coaxial capacitor by its formula: C = 2 pi eps0 / ln(b / a) (pF/m).
class GalleryCoaxObject : public Atelion::ExploringObject {
  public:
    std::string Author() override { return "Norvelle"; }
    std::string Name() override { return "coaxial"; }
    std::string Version() override { return "1.0"; }
    std::string Sketch() override { return ""; }
    std::string Path() override { return g_atelionWork.string(); }
    // Makes a new set on each call. GetResult finds the values by these names, and
    // SaveAtelionPages takes the radii by position, 1 for the inner and 2 for the outer, so both
    // names and order have to stay in step with them.
    std::shared_ptr<AK::Parameters> Parameters() override {
        auto p = std::make_shared<AK::Parameters>();
        p->AddNew(AK::ParamType::akGeometrical, "Inner radius", "a", "mm", 4);
        p->AddNew(AK::ParamType::akGeometrical, "Outer radius", "b", "mm", 20);
        p->AddNew(AK::ParamType::akPhysical, "Voltage", "U", "V", 100);
        return p;
    }
    bool Validate(const AK::Parameters&, std::string&) override { return true; }
    // Gives the same range of 1 to 40 for whichever name is asked; the ranges set for the two
    // radii in SaveAtelionPages lie inside it.
    std::shared_ptr<AK::VarParameter> GetMinMax(const AK::Parameters&,
                                                const std::string& name) override {
        auto v = std::make_shared<AK::VarParameter>();
        v->Description = name;
        v->Min = 1;
        v->Max = 40;
        return v;
    }
    // The order matters: GetResult stores the capacitance as value 1 and the charge as value 2.
    std::shared_ptr<AK::Parameters> ResultNames() override {
        auto r = std::make_shared<AK::Parameters>();
        r->AddResult("Capacitance")->Unit = "pF/m";
        r->AddResult("Charge")->Unit = "nC/m";
        return r;
    }
    // Computes one point from the formula. With the initial values a = 4, b = 20 and U = 100,
    // ln(5) is about 1.609, which gives about 34.6 pF/m and 3.46 nC/m.
    void GetResult(const AK::Parameters& prms, AK::ResultPoint& pt) override {
        const double a = prms.Item(std::string("Inner radius"))->Value;
        const double b = prms.Item(std::string("Outer radius"))->Value;
        const double u = prms.Item(std::string("Voltage"))->Value;
        // The radii may stay in mm because only their ratio counts; 1e12 turns F/m into pF/m. The
        // logarithm needs b greater than a, which the ranges used below keep: a ends at 8 and b
        // starts at 20.
        const double c = 2 * M_PI * 8.854187817e-12 / std::log(b / a) * 1e12;
        pt.SetValue(1, c);
        // pF times V is pC, and 1e-3 turns that into nC.
        pt.SetValue(2, c * u * 1e-3);
    }
    bool Visible() override { return false; }
    void SetVisible(bool) override {}
    void Init(std::shared_ptr<AK::Messenger>) override {}
};

}  // namespace

// Drives one main window through its pages in a fixed order: a session is created, solved and
// saved, then shown in the tabs, dialogs and graphs, and at last solved again with one parameter.
// Later steps use the session left by earlier ones, and the queue is pumped after clicks so that
// their effects are in place before a picture is taken.
void SaveAtelionPages(const SaveWindowPicture& save) {
    // Set before a study object exists, since Path() returns this folder.
    g_atelionWork = GalleryWorkFolder("calvora-gallery-atelion-");
    // The class name stored here is the one the iterator factory below compares with; another name
    // would get a null iterator from it.
    Atelion::WriteRegValue("Iterators\\Linear", "Class", std::string("Iterator.linear"));
    Atelion::RegItem entry;
    entry.ExpObj = "Coax";
    entry.FName = "/opt/calvora/studies/Coax.so";
    entry.Author = "Norvelle";
    entry.Save();
    // The first factory ignores the name it is given and returns the formula object, so the
    // library path registered above is not used by it.
    Atelion::StudyController controller(
        [](const std::string&) { return std::make_shared<GalleryCoaxObject>(); },
        [](const std::string& cls) -> std::shared_ptr<AK::Iterator> {
            if (cls == "Iterator.linear") return std::make_shared<LinearIterator>();
            return nullptr;
        });
    controller.SetPointsAtOnce(1);
    Atelion::frmMain window(controller);
    if (!window.Show()) return;
    WinApp::PumpUntilIdle();

    window.btnNew.Click();
    WinApp::PumpUntilIdle();
    if (Atelion::frmNewSession* dialog = window.NewSessionDialog()) {
        CRect item;
        // The first row is clicked as a user would do it, so that a study is selected before OK.
        dialog->lvExpObjs.GetItemRect(0, &item, LVIR_BOUNDS);
        InputSim::Click(&dialog->lvExpObjs, item.CenterPoint());
        WinApp::PumpUntilIdle();
        save(*dialog, "atelion-new-session");
        dialog->btnOk.Click();
        WinApp::PumpUntilIdle();
    }
    // A fresh session's variable page, before any parameter is variable.
    window.SelectTab(1);
    WinApp::PumpUntilIdle();
    save(window, "atelion-variable-parameters-none");
    auto& doc = controller.Doc();
    // Parameters count from 1 and varied slots from 0, hence i + 1 here and i in SetVary. The
    // inner radius runs 2, 4, 6, 8 and the outer 20, 25, 30, a grid of 4 by 3 = 12 points with
    // both ends included.
    for (int i = 0; i < 2; ++i) {
        const auto p = doc.AllParams->Item(static_cast<long>(i + 1));
        p->IsVariable = true;
        auto v = doc.InitVariable(*p);
        v->Min = i == 0 ? 2 : 20;
        v->Max = i == 0 ? 8 : 30;
        v->Step = i == 0 ? 2 : 5;
        doc.SetVary(i, v);
    }
    doc.VaryCount = 2;
    // The iterators are set up from the document, so this comes after the ranges and VaryCount,
    // and before Solve.
    controller.Iterators().Init(&doc, &window);
    controller.Solve();
    std::string err;
    // Saved into the folder that Path() reports, before the Open session dialog further down
    // selects its first row.
    const std::string path = (g_atelionWork / "coax-gallery.aks").string();
    doc.Save(path, err);
    window.ViewUpdate();
    const char* names[4] = {"atelion-all-parameters", "atelion-variable-parameters",
                            "atelion-result", "atelion-general"};
    for (int tab : {0, 1, 2, 3}) {
        window.SelectTab(tab);
        // The iterators are set up and refreshed again once the variable page is the current tab,
        // before its picture is taken.
        if (tab == 1) {
            controller.Iterators().Init(&doc, &window);
            controller.Iterators().UpdateIterators(-1);
        }
        WinApp::PumpUntilIdle();
        save(window, names[tab]);
    }
    window.btnOpen.Click();
    WinApp::PumpUntilIdle();
    if (Atelion::frmOpenSession* open = window.OpenSessionDialog()) {
        open->lvSessions.Select(0);
        save(*open, "atelion-open-session");
        // Cancelled, so that the solved session stays the current one for the export and graph
        // pages.
        open->btnCancel.Click();
        WinApp::PumpUntilIdle();
    }
    window.SelectTab(2);
    window.btnText.Click();
    WinApp::PumpUntilIdle();
    if (Atelion::frmText* text = window.TextDialog()) {
        text->edFile.SetText("/home/user/coax-capacitance.txt");
        save(*text, "atelion-text-export");
        text->Cancel.Click();
        WinApp::PumpUntilIdle();
    }
    // The result graphs: Graph2 of the solved session with the mouse on a
    // point of its second curve, Graph1 of a sweep of the outer radius.
    const auto galleryGraphMouse = [](Atelion::GraphWindowPlot& plot, double x, double y) {
        // Maps a data point to the picture box: the axes give an origin and a scale in twips,
        // which are then converted to pixels. A point with x = X0 lands at SX, and each unit of x
        // moves it by RX.
        const Atelion::GraphPlot& p = *plot.Plot();
        const Atelion::GraphAxes& a = p.Axes();
        InputSim::MouseMove(
            &plot.Window()->Picture1,
            CPoint(Forms::TwipsToPixelsX(static_cast<int>(a.SX + (x - a.X0) * a.RX)),
                   Forms::TwipsToPixelsY(static_cast<int>(a.SY + (y - a.Y0) * a.RY))));
        WinApp::PumpUntilIdle();
    };
    // At least two entries are needed because the second point of the second one is read below.
    if (auto plot = Atelion::ShowGraphics(&window, doc, 1); plot && doc.ResValues->Count() >= 2) {
        WinApp::PumpUntilIdle();
        const auto pt = doc.ResValues->Item(2L)->Item(2L);
        if (plot->Window()) {
            galleryGraphMouse(*plot, pt->Param(1), pt->Value(1));
            save(*plot->Window(), "atelion-graph2");
        }
        plot->OnExit();
        WinApp::PumpUntilIdle();
    }
    // A separate document filled by hand, without the controller, so the solved session is left as
    // it is for the export page.
    Atelion::SessionDoc sweep;
    sweep.ResNames = std::make_shared<AK::Parameters>();
    sweep.ResNames->AddResult("Capacitance")->Unit = "pF/m";
    auto outer = std::make_shared<AK::VarParameter>();
    outer->Description = "Outer radius";
    outer->Unit = "mm";
    sweep.SetVary(0, outer);
    sweep.VaryCount = 1;
    sweep.IterCount = 1;
    // Gives 13 points, from b = 6 to 30, with the inner radius fixed at 4. Starting above 4 keeps
    // the logarithm positive; the first value is about 137 pF/m. The powers of ten of eps0 and of
    // the pF unit cancel, so neither is written.
    for (int b = 6; b <= 30; b += 2) {
        auto pt = std::make_shared<AK::ResultPoint>();
        pt->Init(1, b);
        pt->SetValue(1, 2 * M_PI * 8.854187817 / std::log(b / 4.0));
        sweep.ResValues->Add(pt, true);
    }
    if (auto plot = Atelion::ShowGraphics(&window, sweep, 1)) {
        WinApp::PumpUntilIdle();
        if (plot->Window()) {
            // 17 lies between the sweep's points at 16 and 18, and the height comes from the same
            // formula, about 38.4 pF/m.
            galleryGraphMouse(*plot, 17, 2 * M_PI * 8.854187817 / std::log(17 / 4.0));
            save(*plot->Window(), "atelion-graph1");
        }
        plot->OnExit();
        WinApp::PumpUntilIdle();
    }
    // The chooser of the spreadsheet export (two iterators).
    window.btnExport.Click();
    WinApp::PumpUntilIdle();
    if (Atelion::frmExport* chooser = window.ExportDialog()) {
        chooser->List1.SetSelected(0, true);
        save(*chooser, "atelion-export");
        chooser->Cancel.Click();
        WinApp::PumpUntilIdle();
    }
    window.btnRegister.Click();
    WinApp::PumpUntilIdle();
    if (Atelion::frmRegister* reg = window.RegisterDialog()) {
        reg->edLibrary.SetText("/home/user/objects/Coax.so");
        reg->chkParallel.SetValue(1);
        save(*reg, "atelion-register");
        reg->btnCancel.Click();
        WinApp::PumpUntilIdle();
    }
    // One parameter varied: the result table heads each column with its
    // name and unit, and its graph carries a scale of round ticks.
    if (const auto outer = doc.AllParams->Item(2L)) outer->IsVariable = false;
    // Slot, count and the parameter's own flag are changed together so that they agree on one
    // varied parameter.
    doc.SetVary(1, nullptr);
    doc.VaryCount = 1;
    // The old points belong to the two-parameter grid, so they are removed before solving again.
    doc.ResValues->Clear();
    controller.Iterators().Init(&doc, &window);
    controller.Solve();
    window.ViewUpdate();
    window.SelectTab(2);
    WinApp::PumpUntilIdle();
    save(window, "atelion-result-one-parameter");
    // The callback is cleared first so that it cannot run while the window unloads.
    window.onQueryUnload = nullptr;
    window.Unload();
    std::error_code ec;
    // Removed after the window is unloaded; with an error code a failed removal is reported there
    // and does not throw.
    std::filesystem::remove_all(g_atelionWork, ec);
}

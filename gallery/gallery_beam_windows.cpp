// Gallery pages of the particle beam: a fan of electrons between the
// parallel plates and circling in the coaxial capacitor, each traced over
// the field picture with one trajectory picked, and the beam sheet's three
// pages beside them.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "gallery/gallery_pages.h"
#include "gallery/gallery_results.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/particle_beam.h"
#include "post/show_doc.h"
#include "post/views/beam_mode.h"
#include "post/views/beam_property_sheet.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"

namespace {

using namespace ShowSpace;

class GalleryMainFrame : public CMDIFrameWindow {
  public:
    void PostNcDestroy() override {}
};

// How a beam is shown: the part of the model in view (metres), the
// particle's energy (eV), the emitter and the fan (degrees), the crossing
// limit, and the point the mouse picks (metres).
struct BeamShot {
    const char* example;
    FloatRect region;
    double energy;
    double x, y;
    double startAngle, endAngle;
    int count;
    int maxCrossings;
    double pickX, pickY;
};

void Shoot(const BeamShot& shot, CMDIFrameWindow& main, const std::filesystem::path& work,
           const SaveWindowPicture& save) {
    OpenedExample example(work, shot.example);
    ShowDoc* doc = example.Doc();
    if (doc == nullptr) {
        std::fprintf(stderr, "calvora_gallery: beam over %s: %s\n", shot.example,
                     example.Error().c_str());
        return;
    }
    FieldFrame* frame = CreateFieldWindow(doc, &main);
    if (frame == nullptr) return;
    frame->InitialUpdateFrame(doc, true);
    frame->MoveWindow(0, 0, 860, 560);
    WinApp::PumpUntilIdle();
    FieldView* view = frame->GetCurrentView();
    if (view == nullptr) return;
    // Isolines alone: the beam's blue and red read on white.
    view->SetPictureLayers(1 | 2, -1, nullptr, -1, 0);
    frame->ClosePane(FieldFrame::kLegendPane);
    frame->RecalcLayout();
    WinApp::PumpUntilIdle();
    const float u = static_cast<float>(doc->GetUnitsPerMetre());
    view->SetWorldRect(
        FloatRect{shot.region.x0 * u, shot.region.y0 * u, shot.region.x1 * u, shot.region.y1 * u},
        true);
    WinApp::PumpUntilIdle();
    view->SendMessage(WM_COMMAND, FieldCommand::kParticleBeam, 0);
    WinApp::PumpUntilIdle();
    CBeamMode* mode = view->GetBeamMode();
    if (mode == nullptr || mode->GetSheet() == nullptr) return;
    CPointSourceBeam& beam = *mode->GetBeam();
    const double energy = shot.energy * Particle::kElementaryCharge;
    beam.SetParticle(-Particle::kElementaryCharge, Particle::kElectronMass, energy,
                     SpeedFromEnergy(energy, Particle::kElectronMass));
    beam.SetFan(shot.startAngle * 3.141592653589793 / 180.0,
                shot.endAngle * 3.141592653589793 / 180.0, 0.0);
    beam.SetTrajectoryCount(shot.count);
    beam.SetMaxCrossings(shot.maxCrossings);
    beam.SetEmitter(shot.x, shot.y);
    mode->GetSheet()->ReloadPages();
    mode->Trace();
    WinApp::PumpUntilIdle();
    // The mouse on a trajectory picks its point: the trajectory turns to the
    // second pen and the kinematics page shows the motion there.
    CBeamPropertySheet& sheet = *mode->GetSheet();
    sheet.SetActivePage(2);
    const CPoint device =
        view->WorldToDevice(static_cast<float>(shot.pickX * u), static_cast<float>(shot.pickY * u));
    InputSim::MouseMove(view, CPoint(device.x, view->ClientHeight() - 1 - device.y));
    WinApp::PumpUntilIdle();
    const std::string name = std::string("beam-") + shot.example;
    save(*frame, name);
    for (int page = 0; page < 3; ++page) {
        sheet.SetActivePage(page);
        WinApp::PumpUntilIdle();
        static const char* const kPages[] = {"particle", "emitter", "kinematics"};
        save(sheet, name + "-sheet-" + kPages[page]);
    }
    frame->DestroyWindow();
    WinApp::PumpUntilIdle();
}

}  // namespace

void SaveBeamWindows(const SaveWindowPicture& save) {
    InstallResultServices();
    const std::filesystem::path work = GalleryWorkFolder("calvora_gallery_beams_");
    GalleryMainFrame main;
    if (!main.LoadFrame(0, WS_OVERLAPPED, nullptr)) return;
    main.MoveWindow(0, 0, 1000, 720);
    main.ShowWindow(SW_SHOW);
    // Between the plates (the upper one at 100 V): 5 eV electrons from near
    // the grounded plate, fanned from 30 degrees below to 60 degrees above
    // the x axis, bending up onto the upper plate.
    Shoot({"parallel_plate", FloatRect{0.010f, 0.0f, 0.030f, 0.010f}, 5.0, 0.0123, 0.0021, -30.0,
           60.0, 7, 500, 0.0165, 0.006},
          main, work, save);
    // In the coaxial capacitor: 72 eV electrons at r = 15 mm, the middle one
    // launched along the circle on which the field holds it, the others a
    // little inwards and outwards of it.
    const double phi = 0.3;
    Shoot({"coaxial", FloatRect{-0.021f, -0.021f, 0.021f, 0.021f}, 72.13, 0.015 * std::cos(phi),
           0.015 * std::sin(phi), 90.0 + phi * 180.0 / 3.141592653589793 - 20.0,
           90.0 + phi * 180.0 / 3.141592653589793 + 20.0, 5, 400, 0.0, 0.015},
          main, work, save);
    main.DestroyWindow();
    WinApp::PumpUntilIdle();
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
}

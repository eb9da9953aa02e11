// The beam mode of the field window worked as a user works it: the command
// through the frame, the sheet's tabs, edits, lists and buttons, clicks and
// moves of the mouse in the picture; checked against the analytic motion
// of the electron between the parallel plates and in a uniform flux
// density, against the refusals each entry must meet, and in the pixels
// the field view paints.

#include "post/views/beam_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/dc.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/property_sheet.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "post/particle_beam.h"
#include "post/show_doc.h"
#include "post/views/beam_property_sheet.h"
#include "post/views/escape_watch.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "tests/post/particle_models.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"
#include "tests/win/modal_script.h"

namespace beam_mode_test {
namespace {

using namespace ShowSpace;
using post_test::SolvedExample;
using post_views_test::MainFrame;
namespace P = ShowSpace::Particle;

constexpr double eV = P::kElementaryCharge;
constexpr COLORREF kBlue = RGB(0, 0, 255);  // the first beam pen on the screen
constexpr COLORREF kRed = RGB(255, 0, 0);   // the second

// The electron between the plates (examples/parallel_plate): mid-gap at
// x0, 1 eV along x; it lands after kTime at v kTime downstream.
constexpr double kX0 = 0.0123, kY0 = 0.005, kGap = 0.01, kField = 10000.0;
const double kAcceleration = eV * kField / P::kElectronMass;
const double kTime = std::sqrt(2.0 * (kGap - kY0) / kAcceleration);

double Parse(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

class BeamModeTest : public ::testing::Test {
  public:
    static SolvedExample& Plate() {
        static SolvedExample example("parallel_plate");
        return example;
    }
    static SolvedExample& UniformB() {
        static SolvedExample example(particle_test::UniformB::Example());
        return example;
    }
    static SolvedExample& Heat() {
        static SolvedExample example("heat_slab", 5e-3);
        return example;
    }

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 900, 700);
        main.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        Close();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    void Open(SolvedExample& example) {
        ASSERT_TRUE(example.Ok()) << example.Error();
        doc = &example.Doc();
        frame = CreateFieldWindow(doc, &main);
        ASSERT_NE(frame, nullptr);
        frame->InitialUpdateFrame(doc, true);
        frame->MoveWindow(0, 0, 700, 560);
        WinApp::PumpUntilIdle();
        view = frame->GetCurrentView();
        ASSERT_NE(view, nullptr);
    }
    void Close() {
        if (frame != nullptr && frame->m_hWnd != nullptr) frame->DestroyWindow();
        WinApp::PumpUntilIdle();
        frame = nullptr;
        view = nullptr;
    }
    // The plate window zoomed to the electron's flight.
    void OpenPlateOnTheFlight() {
        Open(Plate());
        const float u = static_cast<float>(Units());
        view->SetWorldRect(FloatRect{0.0105f * u, 0.0035f * u, 0.0155f * u, 0.0105f * u}, true);
        WinApp::PumpUntilIdle();
    }

    double Units() const { return doc->GetUnitsPerMetre(); }
    CBeamMode* Mode() const { return view->GetBeamMode(); }
    CBeamPropertySheet* Sheet() const { return Mode() != nullptr ? Mode()->GetSheet() : nullptr; }
    CPointSourceBeam& Beam() const { return *Mode()->GetBeam(); }

    CCmdUI State(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        view->OnCmdMsg(id, -1, &ui, nullptr);
        return ui;
    }
    // The command as the menu sends it: to the frame, which routes it.
    void Command(UINT id) {
        frame->SendMessage(WM_COMMAND, id, 0);
        WinApp::PumpUntilIdle();
    }
    void BeamOn() {
        Command(FieldCommand::kParticleBeam);
        ASSERT_NE(Mode(), nullptr);
        ASSERT_TRUE(Mode()->IsOn());
        ASSERT_NE(Sheet(), nullptr);
    }

    // ---- The sheet as the user works it ----
    void ClickTab(int index) {
        CWnd* tabs = Sheet()->GetDlgItem(kSheetTabId);
        CRect r;
        tabs->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(&r));
        InputSim::Click(tabs, r.CenterPoint());
        WinApp::PumpUntilIdle();
        ASSERT_EQ(Sheet()->GetActiveIndex(), index)
            << "tab rect " << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    }
    static void ClickWindow(CWnd* w) {
        CRect r;
        w->GetClientRect(&r);
        InputSim::Click(w, r.CenterPoint());
        WinApp::PumpUntilIdle();
    }
    void ClickButton(int id) { ClickWindow(Sheet()->GetDlgItem(id)); }
    static void Type(CWnd* edit, const std::string& text) {
        edit->SetFocus();
        InputSim::PressKey(edit, 'A', InputSim::kControl);
        InputSim::TypeText(edit, text);
        WinApp::PumpUntilIdle();
    }
    // Moves a drop-down list's selection to `entry` with the arrow keys.
    static void Choose(CWnd* list, int entry) {
        list->SetFocus();
        int at = static_cast<int>(list->SendMessage(CB_GETCURSEL));
        for (; at < entry; ++at) InputSim::PressKey(list, VK_DOWN);
        for (; at > entry; --at) InputSim::PressKey(list, VK_UP);
        WinApp::PumpUntilIdle();
    }
    std::string Text(CWnd* page, int id) const { return page->GetDlgItem(id)->GetWindowText(); }
    CWnd* Item(CWnd* page, int id) const { return page->GetDlgItem(id); }

    // The emitter page's entries (numbers as typed, in the window's
    // length unit and degrees), then Apply.
    void TypeEmitter(double x, double y, double start, double end, int count) {
        ClickTab(1);
        if (Sheet()->GetActiveIndex() != 1) return;
        CPageEmitterProperties& page = Sheet()->EmitterPage();
        Type(Item(&page, CPageEmitterProperties::kFirstId), Number(x * Units()));
        Type(Item(&page, CPageEmitterProperties::kSecondId), Number(y * Units()));
        Type(Item(&page, CPageEmitterProperties::kStartAngleId), Number(start));
        Type(Item(&page, CPageEmitterProperties::kEndAngleId), Number(end));
        Type(Item(&page, CPageEmitterProperties::kCountId), std::to_string(count));
    }
    static std::string Number(double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.10g", v);
        return text;
    }

    // ---- The picture ----
    CSurface Picture() {
        CSurface surface(view->ClientWidth(), view->ClientHeight());
        CDC dc;
        dc.AttachSurface(&surface);
        dc.FillSolidRect(CRect(0, 0, view->ClientWidth(), view->ClientHeight()),
                         RGB(255, 255, 255));
        view->PrepareDC(&dc);
        view->OnDraw(&dc);
        return surface;
    }
    // The client pixel of a point in metres.
    CPoint At(double x, double y) const {
        const CPoint d =
            view->WorldToDevice(static_cast<float>(x * Units()), static_cast<float>(y * Units()));
        return CPoint(d.x, view->ClientHeight() - 1 - d.y);
    }
    static int Count(const CSurface& s, COLORREF colour) {
        int n = 0;
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x) n += s.GetPixel(x, y) == colour;
        return n;
    }
    // Whether a pixel of the colour lies within `reach` pixels of `at`.
    static bool Near(const CSurface& s, CPoint at, COLORREF colour, int reach = 2) {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (s.GetPixel(at.x + dx, at.y + dy) == colour) return true;
        return false;
    }
    // The parabola of the plate's electron at time t.
    CPoint OnParabola(double t, double v) const {
        return At(kX0 + v * t, kY0 + kAcceleration * t * t / 2.0);
    }

    MainFrame main;
    ShowDoc* doc = nullptr;
    FieldFrame* frame = nullptr;
    FieldView* view = nullptr;
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

bool MenuHolds(CMenu& menu, UINT id) {
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        if (menu.GetMenuItemID(i) == id) return true;
        if (CMenu* sub = menu.GetSubMenu(i); sub != nullptr && MenuHolds(*sub, id)) return true;
    }
    return false;
}

TEST_F(BeamModeTest, MenusOfTheFieldWindowCarryTheBeam) {
    for (UINT resource : {FieldFrame::kResourceId, kFieldContextMenu}) {
        SCOPED_TRACE(resource);
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(resource));
        EXPECT_TRUE(MenuHolds(menu, FieldCommand::kParticleBeam));
    }
    EXPECT_EQ(ResourceLine(FieldCommand::kParticleBeam, 1), "Particle Beam");
}

// The command is there for the results whose field moves charges: on and
// off through the frame, with its check mark and its sheet.
TEST_F(BeamModeTest, CommandSwitchesTheModeWhereTheFieldMovesCharges) {
    struct Row {
        const char* name;
        SolvedExample& (*example)();
        bool available;
        bool magnetic;
    };
    const Row rows[] = {
        {"electrostatics", &Plate, true, false},
        {"magnetostatics", &UniformB, true, true},
        {"heat transfer", &Heat, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open(row.example());
        EXPECT_EQ(State(FieldCommand::kParticleBeam).m_bEnabled, row.available);
        EXPECT_EQ(State(FieldCommand::kParticleBeam).m_nCheck, 0);
        if (!row.available) {
            EXPECT_EQ(Mode(), nullptr);
            Command(FieldCommand::kParticleBeam);  // nothing happens
            EXPECT_EQ(Mode(), nullptr);
            Close();
            continue;
        }
        EXPECT_EQ(dynamic_cast<CPointSourceBeamMS*>(Mode()->GetBeam()) != nullptr, row.magnetic);
        BeamOn();
        EXPECT_EQ(State(FieldCommand::kParticleBeam).m_nCheck, 1);
        EXPECT_TRUE(Sheet()->IsWindowVisible());
        EXPECT_EQ(Sheet()->GetWindowText(), "Particle Beam");
        EXPECT_EQ(Sheet()->GetPageCount(), 3);
        // OK traces and keeps the sheet: it reads as Apply, and Apply goes.
        EXPECT_EQ(Sheet()->GetDlgItem(IDOK)->GetWindowText(), "&Apply");
        EXPECT_FALSE(Sheet()->GetDlgItem(ID_APPLY_NOW)->IsWindowVisible());
        Command(FieldCommand::kParticleBeam);
        EXPECT_FALSE(Mode()->IsOn());
        EXPECT_EQ(State(FieldCommand::kParticleBeam).m_nCheck, 0);
        EXPECT_FALSE(Sheet()->IsWindowVisible());
        Close();
    }
}

// The user types the electron's start into the emitter page and presses
// Apply: the beam lands where the parabola says, and the view paints the
// parabola in the beam pen; moving the mouse onto it picks the point 1 ns
// into the flight, which the kinematics page shows.
TEST_F(BeamModeTest, SheetTracesTheElectronAndTheViewPaintsIt) {
    OpenPlateOnTheFlight();
    BeamOn();
    EXPECT_EQ(Count(Picture(), kBlue), 0);
    TypeEmitter(kX0, kY0, 0.0, 0.0, 1);
    ClickButton(IDOK);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_TRUE(Beam().IsTraced());
    EXPECT_NEAR(Beam().GetEmitterX(), kX0, 1e-12);
    EXPECT_NEAR(Beam().GetEmitterY(), kY0, 1e-12);
    ASSERT_EQ(Beam().GetTrajectories().size(), 1u);
    const CMultiPieceTrajectory& t = Beam().GetTrajectories()[0];
    const double v = Beam().GetSpeed();
    EXPECT_NEAR(t.back().p1[0] - kX0, v * kTime, 1e-5 * v * kTime);
    EXPECT_NEAR(t.totalTime, kTime, 1e-5 * kTime);

    const CSurface traced = Picture();
    for (double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        SCOPED_TRACE(share);
        EXPECT_TRUE(Near(traced, OnParabola(share * kTime, v), kBlue));
    }
    // Nothing in the beam pen far from the parabola: above the landing
    // point, left of the emitter.
    EXPECT_FALSE(Near(traced, At(kX0 + 0.5 * v * kTime, 0.0095), kBlue, 3));
    EXPECT_FALSE(Near(traced, At(kX0 - 0.0005, kY0), kBlue, 3));

    ClickTab(2);
    CPageKinematicValues& kinematics = Sheet()->KinematicPage();
    EXPECT_EQ(Text(&kinematics, CPageKinematicValues::kTimeId), "");
    constexpr double tp = 1e-9;
    InputSim::MouseMove(view, OnParabola(tp, v));
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(Beam().HasPick());
    EXPECT_TRUE(Mode()->IsMarkerShown());
    EXPECT_EQ(Mode()->GetHighlighted(), 0);
    // Within a pixel of 1 ns: the picture's scale is about 7 um a pixel.
    const double pixelTime = 1e-5 / v;
    EXPECT_NEAR(Parse(Text(&kinematics, CPageKinematicValues::kTimeId)), tp, 2 * pixelTime);
    EXPECT_NEAR(Parse(Text(&kinematics, CPageKinematicValues::kTotalTimeId)), kTime, 1e-5 * kTime);
    EXPECT_EQ(Text(&kinematics, CPageKinematicValues::kLaunchAngleId), "0");
    EXPECT_NEAR(Parse(Text(&kinematics, CPageKinematicValues::kAccelerationIds[1])), kAcceleration,
                1e-5 * kAcceleration);
    // The picked trajectory is painted in the second pen.
    const CSurface picked = Picture();
    EXPECT_EQ(Count(picked, kBlue), 0);
    EXPECT_TRUE(Near(picked, OnParabola(0.5 * kTime, v), kRed));
}

// A click in the picture moves the emitter there and traces; a click
// where no particle can start is refused and changes nothing.
TEST_F(BeamModeTest, ClickPlacesTheEmitter) {
    OpenPlateOnTheFlight();
    BeamOn();
    // One trajectory along x, set on the emitter page.
    TypeEmitter(0.011, 0.006, 0.0, 0.0, 1);
    ClickButton(IDOK);
    ASSERT_TRUE(Beam().IsTraced());
    const auto click = [this](CPoint at) {
        test_support::ModalScript::Run({[=] { InputSim::MouseUp(view, at, false); }});
        InputSim::MouseDown(view, at, false);
        WinApp::PumpUntilIdle();
    };
    click(At(kX0, kY0));
    ASSERT_TRUE(boxes.empty());
    const double pixel = 1.0 / (view->ScaleX() / Units());
    EXPECT_NEAR(Beam().GetEmitterX(), kX0, pixel);
    EXPECT_NEAR(Beam().GetEmitterY(), kY0, pixel);
    ASSERT_TRUE(Beam().IsTraced());
    EXPECT_TRUE(Near(Picture(), OnParabola(0.5 * kTime, Beam().GetSpeed()), kBlue, 3));
    // The emitter page shows where the click put it.
    EXPECT_NEAR(Parse(Text(&Sheet()->EmitterPage(), CPageEmitterProperties::kFirstId)) / Units(),
                Beam().GetEmitterX(), 1e-5 * Beam().GetEmitterX());
    // Above the plate at 100 V: outside the solved region.
    const double x = Beam().GetEmitterX(), y = Beam().GetEmitterY();
    click(At(kX0, 0.0103));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], LoadResString(BeamText::kEmitterRefused));
    EXPECT_EQ(Beam().GetEmitterX(), x);
    EXPECT_EQ(Beam().GetEmitterY(), y);
}

// The particle page converts between its units and keeps energy and speed
// in step; values it cannot take are refused with their message when the
// user presses Apply, and nothing is traced.
TEST_F(BeamModeTest, ParticlePageConvertsAndRefuses) {
    using Page = CPageParticleProperties;
    const double c = P::kSpeedOfLight;
    struct Row {
        const char* name;
        void (*work)(BeamModeTest& test, CWnd* page);
        // Expected texts (empty: not checked) and message.
        int checkedId;
        double value;      // parsed, relative 1e-5
        unsigned message;  // 0 none: Apply traces
    };
    const Row rows[] = {
        {"speed in fractions of c",
         [](BeamModeTest& test, CWnd* page) {
             Type(test.Item(page, Page::kSpeedId), "29979245.8");
             Choose(test.Item(page, Page::kSpeedUnitId), 2);
         },
         Page::kSpeedId, 0.1, 0},
        {"energy follows the speed",
         [](BeamModeTest& test, CWnd* page) {
             Type(test.Item(page, Page::kSpeedId), "29979245.8");
         },
         Page::kEnergyId, EnergyFromSpeed(0.1 * c, P::kElectronMass) / eV, 0},
        {"energy 0 gives speed 0",
         [](BeamModeTest& test, CWnd* page) { Type(test.Item(page, Page::kEnergyId), "0"); },
         Page::kSpeedId, 0.0, 0},
        {"energy in keV",
         [](BeamModeTest& test, CWnd* page) {
             Type(test.Item(page, Page::kEnergyId), "2500");
             Choose(test.Item(page, Page::kEnergyUnitId), 1);
         },
         Page::kEnergyId, 2.5, 0},
        {"the alpha particle keeps the energy",
         [](BeamModeTest& test, CWnd* page) {
             Type(test.Item(page, Page::kEnergyId), "100");
             Choose(test.Item(page, Page::kPresetId), 2);
         },
         Page::kSpeedId, SpeedFromEnergy(100 * eV, P::kAlphaMass), 0},
        {"mass 0",
         [](BeamModeTest& test, CWnd* page) { Type(test.Item(page, Page::kMassId), "0"); }, 0, 0.0,
         BeamText::kMassNotPositive},
        {"negative energy",
         [](BeamModeTest& test, CWnd* page) { Type(test.Item(page, Page::kEnergyId), "-3"); }, 0,
         0.0, BeamText::kEnergyNegative},
        {"speed of light",
         [](BeamModeTest& test, CWnd* page) { Type(test.Item(page, Page::kSpeedId), "299792458"); },
         0, 0.0, BeamText::kSpeedOfLight},
        {"negative speed",
         [](BeamModeTest& test, CWnd* page) { Type(test.Item(page, Page::kSpeedId), "-1"); }, 0,
         0.0, BeamText::kSpeedNegative},
        {"charge that is no number",
         [](BeamModeTest& test, CWnd* page) { Type(test.Item(page, Page::kChargeId), "1e"); }, 0,
         0.0, 32775},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        OpenPlateOnTheFlight();
        BeamOn();
        CPageParticleProperties& page = Sheet()->ParticlePage();
        ASSERT_EQ(Sheet()->GetActivePage(), &page);
        const double mass = Beam().GetMass(), energy = Beam().GetEnergy();
        row.work(*this, &page);
        if (row.checkedId != 0) {
            const double shown = Parse(Text(&page, row.checkedId));
            EXPECT_NEAR(shown, row.value, 1e-5 * std::fabs(row.value))
                << Text(&page, row.checkedId);
        }
        ClickButton(IDOK);
        if (row.message == 0) {
            EXPECT_TRUE(boxes.empty()) << boxes.front();
            EXPECT_TRUE(Beam().IsTraced());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], LoadResString(row.message));
            EXPECT_FALSE(Beam().IsTraced());
            EXPECT_EQ(Beam().GetMass(), mass);
            EXPECT_EQ(Beam().GetEnergy(), energy);
            // The refused text stays for the user to mend.
            EXPECT_TRUE(page.HasPendingError());
        }
        Close();
    }
}

// The emitter page's own refusals, a count it mends at once, and a beam
// traced once the entry is mended.
TEST_F(BeamModeTest, EmitterPageRefusesAndMends) {
    using Page = CPageEmitterProperties;
    OpenPlateOnTheFlight();
    BeamOn();
    TypeEmitter(kX0, kY0, 0.0, 0.0, 1);
    CPageEmitterProperties& page = Sheet()->EmitterPage();
    struct Row {
        const char* name;
        int id;
        const char* typed;
        unsigned message;
    };
    const Row rows[] = {
        {"crossing limit 0", Page::kCrossingsId, "0", BeamText::kCrossingLimit},
        {"negative crossing limit", Page::kCrossingsId, "-4", BeamText::kCrossingLimit},
        {"1001 trajectories", Page::kCountId, "1001", BeamText::kTrajectoryCount},
        {"angle that is no number", Page::kStartAngleId, "x", 32775},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        const std::string before = Text(&page, row.id);
        Type(Item(&page, row.id), row.typed);
        ClickButton(IDOK);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], LoadResString(row.message));
        EXPECT_FALSE(Beam().IsTraced());
        EXPECT_EQ(Beam().GetMaxCrossings(), 500);
        EXPECT_EQ(Text(&page, row.id), row.typed);
        Type(Item(&page, row.id), before);
        EXPECT_FALSE(page.HasPendingError());
    }
    // A count of 0 or less is a count of 1 at once.
    Type(Item(&page, Page::kCountId), "0");
    EXPECT_EQ(Text(&page, Page::kCountId), "1");
    EXPECT_FALSE(page.HasPendingError());
    // An emitter outside the solved region: refused, the beam keeps its
    // emitter and the page what was typed.
    boxes.clear();
    const double x = Beam().GetEmitterX();
    Type(Item(&page, Page::kFirstId), Number(-0.01 * Units()));
    ClickButton(IDOK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], LoadResString(BeamText::kEmitterRefused));
    EXPECT_EQ(Beam().GetEmitterX(), x);
    EXPECT_EQ(Parse(Text(&page, Page::kFirstId)), -0.01 * Units());
    EXPECT_FALSE(Beam().IsTraced());
    // Mended: a crossing limit of 2 stops the electron after two edges.
    boxes.clear();
    Type(Item(&page, Page::kFirstId), Number(kX0 * Units()));
    Type(Item(&page, Page::kCrossingsId), "2");
    ClickButton(IDOK);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_TRUE(Beam().IsTraced());
    EXPECT_EQ(Beam().GetMaxCrossings(), 2);
    EXPECT_EQ(Beam().GetTrajectories()[0].endReason, TraceEnd::CrossingLimit);
    EXPECT_EQ(Beam().GetTrajectories()[0].crossings, 2);
}

// Cancel, Escape and the close box each end the mode: the sheet hides and
// the trajectories go from the picture.
TEST_F(BeamModeTest, EveryWayOutOfTheSheetEndsTheMode) {
    struct Row {
        const char* name;
        void (*leave)(BeamModeTest& test);
    };
    const Row rows[] = {
        {"Cancel", [](BeamModeTest& test) { test.ClickButton(IDCANCEL); }},
        {"Escape",
         [](BeamModeTest& test) {
             CWnd* edit = test.Sheet()->EmitterPage().GetDlgItem(CPageEmitterProperties::kFirstId);
             edit->SetFocus();
             InputSim::PressKey(edit, VK_ESCAPE);
             WinApp::PumpUntilIdle();
         }},
        {"close box",
         [](BeamModeTest& test) {
             test.Sheet()->SendMessage(WM_CLOSE);
             WinApp::PumpUntilIdle();
         }},
        {"the command again",
         [](BeamModeTest& test) { test.Command(FieldCommand::kParticleBeam); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenPlateOnTheFlight();
        BeamOn();
        TypeEmitter(kX0, kY0, 0.0, 0.0, 1);
        ClickButton(IDOK);
        ASSERT_TRUE(Beam().IsTraced());
        ASSERT_GT(Count(Picture(), kBlue), 0);
        row.leave(*this);
        EXPECT_FALSE(Mode()->IsOn());
        EXPECT_FALSE(Sheet()->IsWindowVisible());
        EXPECT_FALSE(Beam().IsTraced());
        EXPECT_EQ(Count(Picture(), kBlue), 0);
        // Back on: the sheet shows the beam as it was set.
        BeamOn();
        EXPECT_TRUE(Sheet()->IsWindowVisible());
        EXPECT_NEAR(Beam().GetEmitterX(), kX0, 1e-12);
        Close();
    }
}

// Switching the mode on ends contour editing for the time; it comes back
// with the mode's end.
TEST_F(BeamModeTest, ContourModeGivesWayAndComesBack) {
    Open(Plate());
    Command(FieldCommand::kContourMode);
    ASSERT_TRUE(view->IsContourMode());
    BeamOn();
    EXPECT_FALSE(view->IsContourMode());
    Command(FieldCommand::kParticleBeam);
    EXPECT_TRUE(view->IsContourMode());
}

// The magnetic beam is traced and drawn too: an electron of 100 eV in
// 10 mT along y swings along x by the radius m v / (|q| B) either way.
TEST_F(BeamModeTest, MagneticResultTracesAndDrawsTheBeam) {
    namespace U = particle_test::UniformB;
    constexpr double x0 = 0.0103, y0 = 0.0101;
    Open(UniformB());
    BeamOn();
    CWnd* energy = Item(&Sheet()->ParticlePage(), CPageParticleProperties::kEnergyId);
    Type(energy, "100");
    TypeEmitter(x0, y0, 0.0, 0.0, 1);
    ClickButton(IDOK);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_TRUE(Beam().IsTraced());
    const CMultiPieceTrajectory& t = Beam().GetTrajectories()[0];
    ASSERT_GT(t.size(), 10u);
    const double r = P::kElectronMass * Beam().GetSpeed() / (eV * U::kB0);
    const CSurface s = Picture();
    EXPECT_TRUE(Near(s, At(x0 + 0.9 * r, y0), kBlue));
    EXPECT_TRUE(Near(s, At(x0 - 0.9 * r, y0), kBlue));
    EXPECT_FALSE(Near(s, At(x0 + 1.3 * r, y0), kBlue, 1));
    EXPECT_FALSE(Near(s, At(x0, y0 + 0.3 * r), kBlue, 1));
}

// The emitter page follows the window's coordinates and length unit.
TEST_F(BeamModeTest, EmitterPageFollowsCoordinatesAndUnits) {
    using Page = CPageEmitterProperties;
    OpenPlateOnTheFlight();
    BeamOn();
    TypeEmitter(kX0, kY0, 0.0, 0.0, 1);
    ClickButton(IDOK);
    CPageEmitterProperties& page = Sheet()->EmitterPage();
    const int unit = doc->GetLengthUnit();
    // Millimetres: the position and its unit label follow.
    doc->OnLengthUnit(ShowCommand::kFirstLengthUnit + 1);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(Text(&page, Page::kFirstUnitId), "(mm)");
    EXPECT_NEAR(Parse(Text(&page, Page::kFirstId)), kX0 * 1000.0, 1e-5 * kX0 * 1000.0);
    // Polar: radius and angle.
    doc->OnCoordinates(ShowCommand::kPolar);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(Text(&page, Page::kSecondUnitId), "(" + LoadResString(810) + ")");
    EXPECT_NEAR(Parse(Text(&page, Page::kFirstId)), std::hypot(kX0, kY0) * 1000.0, 1e-4);
    EXPECT_NEAR(Parse(Text(&page, Page::kSecondId)),
                std::atan2(kY0, kX0) * 180.0 / 3.14159265358979, 1e-4);
    // A polar entry goes back to the beam in metres.
    Type(Item(&page, Page::kFirstId), "13");
    Type(Item(&page, Page::kSecondId), "30");
    ClickButton(IDOK);
    EXPECT_NEAR(Beam().GetEmitterX(), 0.013 * std::cos(3.14159265358979 / 6.0), 1e-12);
    EXPECT_NEAR(Beam().GetEmitterY(), 0.013 * std::sin(3.14159265358979 / 6.0), 1e-12);
    doc->OnCoordinates(ShowCommand::kCartesian);
    doc->OnLengthUnit(ShowCommand::kFirstLengthUnit + static_cast<unsigned>(unit));
    WinApp::PumpUntilIdle();
}

// Escape stops a trace: pressed after the trace began it counts, a press
// from before does not.
TEST_F(BeamModeTest, EscapeWatchCountsOnlyNewPresses) {
    Open(Plate());
    view->SetFocus();
    InputSim::PressKey(view, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    CEscapeWatch watch;
    EXPECT_FALSE(watch.Fired());
    InputSim::PressKey(view, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(watch.Fired());
    EXPECT_TRUE(watch.Fired());  // it stays fired
    CEscapeWatch quiet;
    EXPECT_FALSE(quiet.Fired());
}

}  // namespace
}  // namespace beam_mode_test

// The harmonics add-in inside the running program: registered from
// Spectrel.so, listed as an add-in for the field windows, made in process
// by the add-in manager and given its command, which checks the active
// window before it reads anything; in a field window with a contour it opens
// its own Harmonics dialog, which belongs to the program's main window. From
// the contour's XY plot and table windows it reads the same contour (the
// potential round an off-axis circle against its analytic series), and its
// help opens the add-in's pages in the program's help pane.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "app/addin_manager.h"
#include "app/help_pane.h"
#include "platform/registry/registry.h"
#include "platform/win/html_view.h"
#include "platform/win/list_ctrl.h"
#include "platform/win/menu.h"
#include "tests/app/calvex_runs.h"
#include "tests/app/program_scenes.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"
#include "tests/automation/automation_test_support.h"

namespace {

constexpr UINT kHarmonicsCommand = 15000;

class SpectrelAddinTest : public test_support::ProgramScenes {
  protected:
    void SetUp() override {
        // Registered and listed before the program starts, as an installer does.
        ASSERT_EQ(
            std::system((std::string(CALVORA_REGSVR) + " /s " + CALVORA_SPECTREL_MODULE).c_str()),
            0);
        RegistryKey key = RegistryKey::Create(RegistryHive::LocalMachine,
                                              std::string(AddinsKeyPath()) + "\\Spectrel");
        key.SetDword("Type", 0);
        key.SetString("Server", "CVAddin.Spectrel");
        key.SetString("FriendlyName", "Harmonics browser");
        key.SetDword("LoadBehavior", 1);
        RegistryKey command = key.CreateSubkey("Command0");
        command.SetString("MenuText", "&Harmonics...\\tCtrl+Shift+H");
        command.SetString("InMenu", "&View");
        command.SetDword("UseShortcut", 1);
        command.SetDword("ShortcutKey", 'H');
        command.SetDword("ShortcutModifiers", 3);
        ProgramScenes::SetUp();
    }

    // The coaxial results' object and a circle of radius 14 mm round
    // (3 mm, 0), drawn counter-clockwise from (17 mm, 0), as the field
    // window's contour. The potential along it is
    //   U / ln 2 (ln(b / rho) - sum (-1)^(n+1) (c / rho)^n cos(n theta) / n),
    // so harmonic 1 has the amplitude U (c / rho) / ln 2 = 30.915 V.
    Variant DrawOffAxisCircle(Variant* contourOut) {
        ComPtr<IDispatch> app;
        app.Attach(GetAddinHost().application());
        EXPECT_TRUE(app);
        Variant problems = test_support::Get(app.Get(), "Problems");
        Variant problem =
            test_support::Get(problems.pdispVal, "Open", {Variant(dir.File("coaxial.pbm"))});
        Variant result = test_support::Get(problem.pdispVal, "Result");
        Variant window = test_support::Get(result.pdispVal, "GetFieldWindow", {Variant(1)});
        Variant contour = test_support::Get(window.pdispVal, "Contour");
        EXPECT_EQ(contour.vt, VT_DISPATCH);
        EXPECT_EQ(test_support::Call(contour.pdispVal, "Delete", {Variant(true)}), S_OK);
        auto point = [&](double x, double y) {
            return test_support::Get(app.Get(), "PointXY", {Variant(x), Variant(y)});
        };
        const double steps[][3] = {{0.017, 0, 0}, {-0.011, 0, 180}, {0.017, 0, 180}};
        for (const auto& step : steps)
            EXPECT_EQ(test_support::Call(contour.pdispVal, "AddLineTo",
                                         {point(step[0], step[1]), Variant(step[2])}),
                      S_OK);
        *contourOut = contour;
        return result;
    }
    // What the Harmonics dialog showed when it opened.
    struct Shown {
        std::string forText;
        std::string amplitudes[3];  // the table's records 0, 1 and 2
        std::string helpAddress;
    };
    // Presses the add-in's key in the active window; the dialog's Help
    // button is clicked while it is open.
    Shown RunHarmonics() {
        Shown shown;
        CMDIChildWindow* active = Main()->MDIGetActive();
        EXPECT_NE(active, nullptr);
        if (active == nullptr) return shown;
        focus = active->GetActiveViewWindow();
        if (focus == nullptr) focus = active;
        focus->SetFocus();
        WinApp::PumpUntilIdle();
        onModal = [&](CWnd* dialog) {
            if (CWnd* label = dialog->GetDlgItem(208)) shown.forText = label->GetWindowText();
            if (auto* list = dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(
                    dialog->GetDlgItem(201) != nullptr ? dialog->GetDlgItem(201)->m_hWnd
                                                       : nullptr)))
                for (int n = 0; n < 3; ++n) shown.amplitudes[n] = list->GetItemText(n, 1);
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(9, BN_CLICKED));
            if (CEmbeddedHelpFrame* pane = Main()->GetHelpPane())
                shown.helpAddress = pane->GetControl().GetView().GetAddress();
        };
        seenRun = Press('H', InputSim::kControl | InputSim::kShift);
        Press(VK_SHIFT, 0);
        onModal = nullptr;
        return shown;
    }
    Seen seenRun;
};

TEST_F(SpectrelAddinTest, TheCommandRunsInProcessAndEndsInOrderOutsideAFieldWindow) {
    Enter(Scene::Model);
    EXPECT_EQ(MenuText(kHarmonicsCommand), "&Harmonics...\tCtrl+Shift+H");
    const Seen seen = Press('H', InputSim::kControl | InputSim::kShift);
    // The user lets go of Ctrl and Shift: a simulated press leaves them held
    // for the program's key state until the next key without them.
    Press(VK_SHIFT, 0);
    // The add-in was made by its ProgID and its command ended without an
    // automation error (5004-5008 would be the manager's messages); in a
    // model window it stops at its first check, which says so through the
    // program's own message box (the add-in shares the window layer).
    CAddinManager& manager = GetAddinManager();
    ASSERT_EQ(manager.Addins().size(), 1u);
    EXPECT_NE(manager.GetAddin(0).GetObject(), nullptr);
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0], "Current window should be a postprocessor window.");
    EXPECT_TRUE(seen.modals.empty());
}

TEST_F(SpectrelAddinTest, InAFieldWindowWithAContourItsDialogBelongsToTheMainWindow) {
    Enter(Scene::Field);
    // A circle round the axis as the field window's contour, drawn through
    // the object model as a script draws it: the add-in reads it back
    // through the same model.
    {
        ComPtr<IDispatch> app;
        app.Attach(GetAddinHost().application());
        ASSERT_TRUE(app);
        Variant problems = test_support::Get(app.Get(), "Problems");
        ASSERT_EQ(problems.vt, VT_DISPATCH);
        Variant problem =
            test_support::Get(problems.pdispVal, "Open", {Variant(dir.File("coaxial.pbm"))});
        ASSERT_EQ(problem.vt, VT_DISPATCH);
        Variant result = test_support::Get(problem.pdispVal, "Result");
        ASSERT_EQ(result.vt, VT_DISPATCH);
        Variant window = test_support::Get(result.pdispVal, "GetFieldWindow", {Variant(1)});
        ASSERT_EQ(window.vt, VT_DISPATCH);
        Variant contour = test_support::Get(window.pdispVal, "Contour");
        ASSERT_EQ(contour.vt, VT_DISPATCH);
        EXPECT_EQ(test_support::Call(contour.pdispVal, "Delete", {Variant(true)}), S_OK);
        auto point = [&](double x, double y) {
            return test_support::Get(app.Get(), "PointXY", {Variant(x), Variant(y)});
        };
        EXPECT_EQ(
            test_support::Call(contour.pdispVal, "AddLineTo", {point(0.015, 0), Variant(0.0)}),
            S_OK);
        EXPECT_EQ(
            test_support::Call(contour.pdispVal, "AddLineTo", {point(-0.015, 0), Variant(180.0)}),
            S_OK);
        EXPECT_EQ(
            test_support::Call(contour.pdispVal, "AddLineTo", {point(0.015, 0), Variant(180.0)}),
            S_OK);
    }
    HWND owner = nullptr;
    std::string forText;
    LRESULT rows = 0;
    onModal = [&](CWnd* dialog) {
        if (CWnd* wnd = dialog->GetOwner()) owner = wnd->GetSafeHwnd();
        if (CWnd* label = dialog->GetDlgItem(208)) forText = label->GetWindowText();
        if (CWnd* list = dialog->GetDlgItem(201)) rows = list->SendMessage(LVM_GETITEMCOUNT);
    };
    const Seen seen = Press('H', InputSim::kControl | InputSim::kShift);
    Press(VK_SHIFT, 0);
    onModal = nullptr;
    EXPECT_TRUE(seen.messages.empty()) << seen.messages.front();
    ASSERT_EQ(seen.modals.size(), 1u) << "the add-in's Harmonics dialog did not open";
    EXPECT_EQ(owner, Main()->GetSafeHwnd());
    EXPECT_EQ(forText, "Voltage");
    EXPECT_GT(rows, 1);
}

// The XY plot and the table of the contour are windows of their own: the
// command reads the contour and the quantity through their objects, and the
// dialog's help shows the add-in's index in the program's help pane.
TEST_F(SpectrelAddinTest, FromTheContoursXYPlotAndTableWindows) {
    Enter(Scene::Field);
    Variant contour;
    Variant result = DrawOffAxisCircle(&contour);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    const double firstHarmonic = 100.0 * (3.0 / 14.0) / std::log(2.0);

    struct Row {
        const char* name;
        const char* opener;
        int kind;
    } rows[] = {
        {"the XY plot", "GetXYPlotWindow", 4},
        {"the table", "GetTableWindow", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Variant window = test_support::Get(result.pdispVal, row.opener, {contour});
        ASSERT_EQ(window.vt, VT_DISPATCH);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(test_support::Get(window.pdispVal, "Type").lVal, row.kind);
        const Shown shown = RunHarmonics();
        EXPECT_TRUE(seenRun.messages.empty()) << seenRun.messages.front();
        ASSERT_EQ(seenRun.modals.size(), 1u) << "the Harmonics dialog did not open";
        EXPECT_EQ(shown.forText, "Voltage") << "the potential the window shows";
        // Record 0 is twice the mean, 2 U ln(b / rho) / ln 2; harmonic n has
        // U (c / rho)^n / (n ln 2).
        const double expected[3] = {2 * 100.0 * std::log(20.0 / 14) / std::log(2.0), firstHarmonic,
                                    firstHarmonic * (3.0 / 14) / 2};
        const double tolerance[3] = {0.005, 0.005, 0.02};
        for (int n = 0; n < 3; ++n)
            EXPECT_NEAR(std::atof(shown.amplitudes[n].c_str()), expected[n],
                        tolerance[n] * expected[n])
                << "record " << n << ": " << shown.amplitudes[n];
        const std::string page = "/spectrel/index.htm";
        ASSERT_GE(shown.helpAddress.size(), page.size()) << shown.helpAddress;
        EXPECT_EQ(shown.helpAddress.substr(shown.helpAddress.size() - page.size()), page);
    }

    // The plot shows another quantity: the command analyses that one.
    Variant plot = test_support::Get(result.pdispVal, "GetXYPlotWindow", {contour});
    ASSERT_EQ(plot.vt, VT_DISPATCH);
    Variant picture = test_support::Get(plot.pdispVal, "Picture");
    ASSERT_EQ(test_support::Put(picture.pdispVal, "CurrentQuantity", Variant(std::int32_t{1})),
              S_OK);
    ASSERT_EQ(test_support::Put(plot.pdispVal, "Picture", picture), S_OK);
    WinApp::PumpUntilIdle();
    const Shown field = RunHarmonics();
    ASSERT_EQ(seenRun.modals.size(), 1u);
    EXPECT_EQ(field.forText, "Strength") << "the field strength |E| the plot shows, id 1";
}

// What a user does: the program's register switch, run on an empty registry,
// registers the harmonics browser and lists it as the post-processor windows'
// View command; the program started afterwards offers it in a field window's
// View menu, and picking it there opens the Harmonics dialog on the contour.
class SpectrelRegisteredTest : public SpectrelAddinTest {
  protected:
    // Only the register switch writes the registry: the record by hand of
    // the tests above is not written.
    void SetUp() override {
        std::string err;
        ASSERT_EQ(test_support::RunCalvex({"/Register"}, &err), 0) << err;
        ProgramScenes::SetUp();
    }

    // The View pop-up of the menu bar, opened as a menu opens; the id and
    // text of its entry whose text begins with `prefix`.
    std::pair<UINT, std::string> ViewMenuEntry(const std::string& prefix) {
        CMenu* bar = CMenu::FromHandle(GetMenu(Main()->m_hWnd));
        if (bar == nullptr) return {0, {}};
        for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
            if (bar->GetMenuString(i, MF_BYPOSITION) != "&View") continue;
            CMenu* popup = bar->GetSubMenu(i);
            if (popup == nullptr) continue;
            Main()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), i);
            for (int j = 0; j < popup->GetMenuItemCount(); ++j) {
                const std::string text = popup->GetMenuString(j, MF_BYPOSITION);
                if (text.rfind(prefix, 0) == 0) return {popup->GetMenuItemID(j), text};
            }
        }
        return {0, {}};
    }
};

TEST_F(SpectrelRegisteredTest, TheRegisterSwitchMakesHarmonicsAFieldWindowsViewCommand) {
    // The record the switch wrote, as the add-in manager reads it.
    const RegistryKey record =
        RegistryKey::Open(RegistryHive::LocalMachine, std::string(AddinsKeyPath()) + "\\" +
                                                          CAddin::KeyNameFromServer("CVAddin.Spectrel"));
    ASSERT_TRUE(record) << "no add-in record for the harmonics browser";
    EXPECT_EQ(record.GetString("Server"), "CVAddin.Spectrel");
    EXPECT_TRUE(RegistryKey::Open(RegistryHive::ClassesRoot, "CVAddin.Spectrel\\CLSID"));

    // A model window does not offer it: the add-in reads post-processor windows.
    Enter(Scene::Model);
    EXPECT_EQ(ViewMenuEntry("&Harmonics").first, 0u);

    Enter(Scene::Field);
    // The circle drawn into the active field window's contour through the
    // object model, as a script the user runs draws it.
    {
        ComPtr<IDispatch> app;
        app.Attach(GetAddinHost().application());
        ASSERT_TRUE(app);
        Variant window = test_support::Get(app.Get(), "ActiveWindow");
        ASSERT_EQ(window.vt, VT_DISPATCH);
        Variant contour = test_support::Get(window.pdispVal, "Contour");
        ASSERT_EQ(contour.vt, VT_DISPATCH);
        EXPECT_EQ(test_support::Call(contour.pdispVal, "Delete", {Variant(true)}), S_OK);
        auto point = [&](double x, double y) {
            return test_support::Get(app.Get(), "PointXY", {Variant(x), Variant(y)});
        };
        const double steps[][3] = {{0.017, 0, 0}, {-0.011, 0, 180}, {0.017, 0, 180}};
        for (const auto& step : steps)
            EXPECT_EQ(test_support::Call(contour.pdispVal, "AddLineTo",
                                         {point(step[0], step[1]), Variant(step[2])}),
                      S_OK);
        WinApp::PumpUntilIdle();
    }
    const auto [id, text] = ViewMenuEntry("&Harmonics");
    ASSERT_NE(id, 0u) << "the field window's View menu has no Harmonics entry";
    EXPECT_EQ(text, "&Harmonics...\tCtrl+Shift+H");
    std::string forText, first;
    onModal = [&](CWnd* dialog) {
        if (CWnd* label = dialog->GetDlgItem(208)) forText = label->GetWindowText();
        if (auto* list = dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(
                dialog->GetDlgItem(201) != nullptr ? dialog->GetDlgItem(201)->m_hWnd : nullptr)))
            first = list->GetItemText(1, 1);
    };
    const Seen seen = Menu(id);
    onModal = nullptr;
    EXPECT_TRUE(seen.messages.empty()) << seen.messages.front();
    ASSERT_EQ(seen.modals.size(), 1u) << "the Harmonics dialog did not open";
    EXPECT_EQ(forText, "Voltage");
    // Harmonic 1 of the potential round the circle: U (c / rho) / ln 2.
    const double expected = 100.0 * (3.0 / 14.0) / std::log(2.0);
    EXPECT_NEAR(std::atof(first.c_str()), expected, 0.005 * expected) << first;

    // The same command from its shortcut.
    focus->SetFocus();
    WinApp::PumpUntilIdle();
    const Seen pressed = Press('H', InputSim::kControl | InputSim::kShift);
    Press(VK_SHIFT, 0);
    ASSERT_EQ(pressed.modals.size(), 1u) << "Ctrl+Shift+H did not open the Harmonics dialog";
}

// The package's way: the register switch writes the system layer (into a
// registry root of its own, as the package's build runs it), and a user
// whose registry is empty reads that layer under their own: the field
// window's View menu offers the harmonics browser, and none of the add-in's
// entries is copied into the user's registry.
class SpectrelSystemLayerTest : public SpectrelRegisteredTest {
  protected:
    void SetUp() override {
        {
            test_support::ScopedEnv root{"CALVORA_REGISTRY_ROOT", layer.Path().c_str()};
            test_support::ScopedEnv none{"CALVORA_SYSTEM_REGISTRY", ""};
            std::string err;
            ASSERT_EQ(test_support::RunCalvex({"/Register"}, &err), 0) << err;
        }
        systemLayer.Set(layer.Path().c_str());
        ProgramScenes::SetUp();
    }

    test_support::TempDir layer;
    test_support::ScopedEnv systemLayer{"CALVORA_SYSTEM_REGISTRY", ""};
};

TEST_F(SpectrelSystemLayerTest, AUserWithAnEmptyRegistryFindsHarmonicsInAFieldWindowsViewMenu) {
    Enter(Scene::Field);
    const auto [id, text] = ViewMenuEntry("&Harmonics");
    ASSERT_NE(id, 0u) << "the field window's View menu has no Harmonics entry";
    EXPECT_EQ(text, "&Harmonics...\tCtrl+Shift+H");
    Enter(Scene::Model);
    EXPECT_EQ(ViewMenuEntry("&Harmonics").first, 0u);

    for (const auto& entry : std::filesystem::directory_iterator(registry.Path())) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string hive((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(hive.find("Spectrel"), std::string::npos) << hive;
        EXPECT_EQ(hive.find("Harmonics"), std::string::npos) << hive;
    }
}

}  // namespace

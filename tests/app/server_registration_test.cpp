// The automation server's registry entries: a windowed start writes them
// when any is missing or different (and leaves the desktop's file types to
// the register switch), the register switch writes them, the unregister
// switch removes them.

#include "app/server_registration.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/addin_manager.h"
#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "app/program_modules.h"
#include "app/shell_registration.h"
#include "corvane/corvane.h"
#include "platform/com/guid.h"
#include "platform/loadable_module.h"
#include "platform/registry/registry.h"
#include "platform/win/win_app.h"
#include "tests/app/calvex_runs.h"
#include "tests/app/program_environment.h"

namespace {

std::optional<std::string> Value(const std::string& key, const std::string& name = {}) {
    const RegistryKey open = RegistryKey::Open(RegistryHive::ClassesRoot, key);
    if (!open) return std::nullopt;
    return open.GetString(name);
}

std::string ClsidKey(const CLSID& clsid) { return "CLSID\\" + GuidToString(clsid); }

class ServerRegistration : public ::testing::Test, protected test_support::ProgramEnvironment {
  protected:
    // Starts the windowed program and ends it again.
    void StartAndEnd() {
        std::ostringstream err;
        CCalvoraApp app;
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        EXPECT_EQ(err.str(), "");
        app.GetMainFrame()->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }
};

TEST_F(ServerRegistration, AWindowedStartWritesTheEntriesWhenAnyIsMissingOrDifferent) {
    const std::string program = "\"" + CurrentProgramPath() + "\"";
    const std::string library = GuidToString(Corvane::LIBID_Calvora);
    const std::string problemInterface = "Interface\\" + GuidToString(Corvane::IProblem::kIid);
    struct Row {
        const char* name;
        std::string key;
        std::string value;
        std::string text;
    };
    const Row rows[] = {
        {"the application's ProgID", "Calvora.Application\\CLSID", "",
         GuidToString(Corvane::CLSID_Application)},
        {"the application's server", ClsidKey(Corvane::CLSID_Application) + "\\LocalServer32", "",
         program},
        {"the problem's ProgID", ClsidKey(Corvane::CLSID_Problem) + "\\ProgID", "",
         "Calvora.Problem"},
        {"the model's library", ClsidKey(Corvane::CLSID_Model) + "\\TypeLib", "", library},
        {"the data document's server", ClsidKey(Corvane::CLSID_DataDoc) + "\\LocalServer32", "",
         program},
        {"the library's file", "TypeLib\\" + library + "\\5.4\\0\\linux64", "",
         FindProgramModule("Corvane.so", CALVORA_BUILT_MODULE_DIR)},
        {"an interface's library", problemInterface + "\\TypeLib", "", library},
        {"an interface's version", problemInterface + "\\TypeLib", "Version", "5.4"},
    };
    auto check = [&](bool present) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            if (present)
                EXPECT_EQ(Value(row.key, row.value), row.text);
            else
                EXPECT_FALSE(Value(row.key, row.value).has_value());
        }
    };
    check(false);
    StartAndEnd();
    check(true);
    // The desktop's file types come with the register switch only.
    EXPECT_FALSE(Value(".pbm").has_value());

    // A changed entry and a missing one are written again at the next
    // start.
    RegistryKey::Open(RegistryHive::ClassesRoot,
                      ClsidKey(Corvane::CLSID_Application) + "\\LocalServer32")
        .SetString("", "/elsewhere/Calvex");
    RegistryKey::Open(RegistryHive::ClassesRoot, "").DeleteSubkeyTree(problemInterface);
    StartAndEnd();
    check(true);

    // The unregister switch removes them; the register switch writes them
    // with the file types.
    std::string err;
    EXPECT_EQ(test_support::RunCalvex({"/Unregister"}, &err), kExitSolved) << err;
    check(false);
    EXPECT_FALSE(Value("Calvora.Application").has_value());
    EXPECT_FALSE(Value(ClsidKey(Corvane::CLSID_Problem)).has_value());
    EXPECT_FALSE(Value("TypeLib\\" + library).has_value());
    EXPECT_EQ(test_support::RunCalvex({"/Register"}, &err), kExitSolved) << err;
    check(true);
    EXPECT_TRUE(Value(".pbm").has_value());
    // The problem's file type and its class share their ProgID key.
    EXPECT_TRUE(Value("Calvora.Problem\\shell\\open\\command").has_value());
    EXPECT_EQ(Value("Calvora.Problem\\CLSID"), GuidToString(Corvane::CLSID_Problem));
    // The shipped add-in: its class, marked programmable, and its record.
    const std::string sketchport = "{4E72FFE7-CDE9-44CF-80C3-BC830D3ADF43}";
    EXPECT_EQ(Value("CVAddin.InsertSolidWorksSketch\\CLSID"), sketchport);
    EXPECT_EQ(Value("CVAddin.InsertSolidWorksSketch\\CurVer"), "CVAddin.InsertSolidWorksSketch.1");
    EXPECT_TRUE(RegistryKey::Open(RegistryHive::ClassesRoot, "CLSID\\" + sketchport + "\\Programmable"));
    const std::string record = std::string(AddinsKeyPath()) + "\\CVAddin.InsertSolidWorksSketch";
    ASSERT_TRUE(RegistryKey::Open(RegistryHive::LocalMachine, record));
    EXPECT_EQ(RegistryKey::Open(RegistryHive::LocalMachine, record).GetString("Server"),
              "CVAddin.InsertSolidWorksSketch");
    // A record the user switched off stays as it is.
    RegistryKey::Open(RegistryHive::LocalMachine, record).SetDword("LoadBehavior", 0);
    EXPECT_EQ(test_support::RunCalvex({"/Register"}, &err), kExitSolved) << err;
    EXPECT_EQ(RegistryKey::Open(RegistryHive::LocalMachine, record).GetDword("LoadBehavior"), 0u);
    EXPECT_EQ(test_support::RunCalvex({"/Unregister"}, &err), kExitSolved) << err;
    EXPECT_FALSE(Value("CVAddin.InsertSolidWorksSketch").has_value());
    EXPECT_FALSE(RegistryKey::Open(RegistryHive::LocalMachine, record));
}

TEST_F(ServerRegistration, EntriesThatArePresentAreNotWrittenAgain) {
    ProgramModules modules;
    std::string message;
    ASSERT_TRUE(modules.Load(CALVORA_BUILT_MODULE_DIR, &message)) << message;
    bool written = false;
    ASSERT_TRUE(RegisterServerIfChanged(modules, "/opt/Calvex", "/opt/help", &written));
    EXPECT_TRUE(written);
    ASSERT_TRUE(RegisterServerIfChanged(modules, "/opt/Calvex", "/opt/help", &written));
    EXPECT_FALSE(written);
    // Another program path is a difference.
    ASSERT_TRUE(RegisterServerIfChanged(modules, "/usr/bin/Calvex", "/opt/help", &written));
    EXPECT_TRUE(written);
    EXPECT_TRUE(UnregisterServer(modules));
    EXPECT_FALSE(Value(ClsidKey(Corvane::CLSID_Application)).has_value());
}

}  // namespace

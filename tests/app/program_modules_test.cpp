// The libraries Calvex loads first: the resource module, which then answers
// every lookup of the program, and the type library; a start without
// either ends with the message that names it.

#include "app/program_modules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app_automation.h"
#include "app/calvora_app.h"
#include "platform/resources.h"
#include "platform/resources/dialog_template.h"
#include "platform/resources/picture_strip.h"
#include "platform/resources/resource_module.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kBuilt = CALVORA_BUILT_MODULE_DIR;

// The application tests start Calvex in-process, which loads its modules
// first. CTest names the build's module folder; a test binary run by hand
// finds them there too.
[[maybe_unused]] const bool kModuleDirSet = [] {
    setenv("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR, 0);
    return true;
}();

// A folder holding the named modules, copied from the build (or, for
// "garbage", a file of that name that is no library).
void Stock(const test_support::TempDir& dir, bool lexipack, bool corvane,
           bool garbageLexipack = false) {
    if (lexipack) fs::copy_file(kBuilt + "/" + kLexipackFile, dir.File(kLexipackFile));
    if (corvane) fs::copy_file(kBuilt + "/" + kCorvaneFile, dir.File(kCorvaneFile));
    if (garbageLexipack) std::ofstream(dir.File(kLexipackFile)) << "not a library";
}

TEST(ProgramModules, EachMissingLibraryIsNamedAndTheFirstStopsTheSecond) {
    struct Row {
        const char* name;
        bool lexipack, corvane, garbage;
        bool loaded;
        const char* message;
        bool corvaneTried;
    };
    const Row rows[] = {
        {"neither", false, false, false, false, kLexipackMissing, false},
        {"no resource module, type library there", false, true, false, false, kLexipackMissing,
         false},
        {"a resource module that is no library", false, true, true, false, kLexipackMissing, false},
        {"no type library", true, false, false, false, kCorvaneMissing, true},
        {"both", true, true, false, true, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        test_support::ScopedEnv env("CALVORA_MODULE_DIR", nullptr);
        Stock(dir, row.lexipack, row.corvane, row.garbage);
        ProgramModules modules;
        std::string message;
        EXPECT_EQ(modules.Load(dir.Path(), &message), row.loaded);
        EXPECT_EQ(message, row.message);
        EXPECT_EQ(modules.IsCorvaneLoaded(), row.loaded);
        if (!row.corvaneTried) {
            EXPECT_FALSE(modules.IsLexipackLoaded());
        }
    }
    EXPECT_EQ(Resources::LoadedModule(), nullptr) << "nothing left set once the modules go";
}

TEST(ProgramModules, TheTypeLibraryGivesTheLibraryAndCoclassIds) {
    test_support::ScopedEnv env("CALVORA_MODULE_DIR", kBuilt.c_str());
    ProgramModules modules;
    std::string message;
    ASSERT_TRUE(modules.Load("/nonexistent", &message)) << message;
    const TypeLibraryMap& map = modules.GetTypeLibraryMap();
    EXPECT_EQ(GuidToString(map.Find("TypeLib")), "{C0E82B4F-2FCB-11D3-BEC8-0080AD0EBF00}");
    // The library's name lookup finds the coclasses the program serves;
    // nothing else enters the map.
    EXPECT_EQ(map.Size(), 6u);
    EXPECT_EQ(GuidToString(map.Find("Result")), "{C0E82BE4-2FCB-11D3-BEC8-0080AD0EBF00}");
    EXPECT_FALSE(map.Contains("Window"));
    EXPECT_EQ(map.majorVersion, 5);
    EXPECT_EQ(map.minorVersion, 4);
    EXPECT_EQ(map.Find("NoSuchType"), GUID{});
    const CoclassIds ids = modules.LookupCoclassIds();
    for (const CLSID& id : {ids.application, ids.problem, ids.model, ids.dataDoc})
        EXPECT_NE(id, GUID{});
    EXPECT_NE(ids.application, ids.problem);
    // The running application registers under the class id the library
    // gives.
    EXPECT_EQ(ids.application, Corvane::CLSID_Application);
}

// A module of another language: every lookup asks it while it is set.
const char* FakeString(unsigned id) { return id == 150 ? "Russian" : nullptr; }
const Resources::DialogTemplate* NoDialog(unsigned) { return nullptr; }
const Resources::MenuTemplate* NoMenu(unsigned) { return nullptr; }
const Resources::AccelTemplate* NoAccelerators(unsigned) { return nullptr; }
const Resources::ToolbarBitmap* NoBitmap(unsigned) { return nullptr; }
const Resources::PictureStrip* NoPictureStrip(unsigned) { return nullptr; }

TEST(ProgramModules, TheLoadedResourceModuleAnswersEveryLookup) {
    test_support::ScopedEnv env("CALVORA_MODULE_DIR", kBuilt.c_str());
    ASSERT_NE(Resources::BuiltInModule(), nullptr) << "the linked tables registered at start";
    {
        ProgramModules modules;
        std::string message;
        ASSERT_TRUE(modules.Load("", &message)) << message;
        ASSERT_NE(Resources::LoadedModule(), nullptr);
        EXPECT_NE(Resources::LoadedModule(), Resources::BuiltInModule())
            << "the shared module's own table";
        EXPECT_EQ(LoadResString(150), "English") << "the module's own tables";
        EXPECT_NE(Resources::FindDialogTemplate(1004), nullptr);
        EXPECT_NE(Resources::FindPictureStrip(192), nullptr);
    }
    const Resources::ModuleTable fake = {
        Resources::kModuleVersion, &FakeString, &NoDialog,      &NoMenu,
        &NoAccelerators,           &NoBitmap,   &NoPictureStrip};
    Resources::SetLoadedModule(&fake);
    EXPECT_EQ(LoadResString(150), "Russian");
    EXPECT_FALSE(HasResString(57600));
    EXPECT_EQ(Resources::FindDialogTemplate(1004), nullptr);
    EXPECT_EQ(Resources::FindPictureStrip(192), nullptr);
    Resources::SetLoadedModule(nullptr);
    EXPECT_EQ(LoadResString(150), "English") << "the built-in tables again";
    EXPECT_NE(Resources::FindPictureStrip(192), nullptr);
}

TEST(ProgramModules, AStartWithoutTheResourceModuleEndsWithItsMessage) {
    test_support::TempDir empty;
    test_support::ScopedEnv env("CALVORA_MODULE_DIR", empty.Path().c_str());
    std::ostringstream err;
    CCalvoraApp app;
    app.SetErrorStream(err);
    const char* argv[] = {"Calvex", "-SolveAndExit", "missing.pbm"};
    EXPECT_EQ(app.Run(3, argv), kExitSolveFailed);
    EXPECT_EQ(err.str(), std::string(kLexipackMissing) + "\n") << "nothing else is tried";
}

}  // namespace

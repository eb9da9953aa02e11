// The harmonics add-in as the add-in manager meets it: registered by the
// registration tool from Spectrel.so, found by its ProgIDs and marked
// programmable, made in process and given OnCommand late-bound.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/guid.h"
#include "platform/registry/registry.h"
#include "tests/com_remote/script_object.h"
#include "tests/temp_dir.h"

namespace {

// Checks the built module from outside, through the registry and late-bound calls, never by
// linking its classes. The fixture points the registry root at a folder of its own and has the
// registration tool write the module's entries there, so each test starts registered. One test
// reads the entries back and unregisters; the other makes the object by ProgID and hands OnCommand
// a scripted application. The registry root has to be set before the tool runs or an object is
// made, since both look there.
constexpr const char* kSpectrelClassKey = "CLSID\\{F18B5A3F-25C6-4CBF-830E-E271DFBE8732}";

// Gives a marker in parentheses where the key or the value is absent, so that a failed row tells
// which of the two was missing. A value that exists but is empty comes back as "", which keeps the
// programmable mark's row apart from "(no value)".
std::string SpectrelRegistryText(const std::string& key, const std::string& name) {
    const RegistryKey k = RegistryKey::Open(RegistryHive::ClassesRoot, key);
    if (!k) return "(no key)";
    const auto text = k.GetString(name);
    return text ? *text : "(no value)";
}

// Runs the tool in a child process through the shell and returns what std::system gives: 0 when
// the tool ended with exit code 0, something else otherwise.
int SpectrelRegsvr(const std::string& switches) {
    return std::system(
        (std::string(CALVORA_REGSVR) + " /s " + switches + " " + CALVORA_SPECTREL_MODULE).c_str());
}

class SpectrelModuleTest : public ::testing::Test {
  protected:
    // The variable comes first because the tool inherits this process's environment. A failed
    // assertion here skips the test's body, yet TearDown still runs and clears the variable.
    void SetUp() override {
        ASSERT_EQ(::setenv("CALVORA_REGISTRY_ROOT", m_dir.File("registry").c_str(), 1), 0);
        ASSERT_EQ(SpectrelRegsvr(""), 0);
    }
    void TearDown() override { ::unsetenv("CALVORA_REGISTRY_ROOT"); }
    test_support::TempDir m_dir;
};

TEST_F(SpectrelModuleTest, RegistrationWritesTheClassProgIdsAndMark) {
    const std::string classKey = kSpectrelClassKey;
    struct Row {
        const char* name;
        std::string key;
        const char* value;
        std::string expected;
    } rows[] = {
        {"class description", classKey, "", "CV add-in to browse harmonics"},
        {"versioned ProgID", classKey + "\\ProgID", "", "CVAddin.Spectrel.1"},
        {"independent ProgID", classKey + "\\VersionIndependentProgID", "", "CVAddin.Spectrel"},
        {"programmable mark", classKey + "\\Programmable", "", ""},
        {"the module", classKey + "\\InprocServer32", "", CALVORA_SPECTREL_MODULE},
        {"apartment", classKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {"type library", classKey + "\\TypeLib", "", "{22743152-2B59-4ED6-A7A9-2E01341B93DE}"},
        {"class AppID", classKey, "AppID", "{54E32F43-9FD8-4EFD-B776-1B2A18BF0997}"},
        {"AppID", "AppID\\{54E32F43-9FD8-4EFD-B776-1B2A18BF0997}", "", "Spectrel"},
        {"current version", "CVAddin.Spectrel\\CurVer", "", "CVAddin.Spectrel.1"},
        {"ProgID's class", "CVAddin.Spectrel.1\\CLSID", "",
         "{F18B5A3F-25C6-4CBF-830E-E271DFBE8732}"},
        {"independent ProgID's text", "CVAddin.Spectrel", "", "CV add-in to browse harmonics"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SpectrelRegistryText(row.key, row.value), row.expected);
    }
    // The fixture's registry root is still in force here, so this removes what SetUp wrote. The
    // checks expect "(no key)": keys left behind with their values gone would give "(no value)"
    // and fail.
    ASSERT_EQ(SpectrelRegsvr("/u"), 0);
    EXPECT_EQ(SpectrelRegistryText(classKey, ""), "(no key)");
    EXPECT_EQ(SpectrelRegistryText("CVAddin.Spectrel", ""), "(no key)");
    EXPECT_EQ(SpectrelRegistryText("CVAddin.Spectrel.1", ""), "(no key)");
}

TEST_F(SpectrelModuleTest, OnCommandRunsTheChecks) {
    for (const char* progId : {"CVAddin.Spectrel", "CVAddin.Spectrel.1"}) {
        SCOPED_TRACE(progId);
        // Declared inside the loop, so the object made by one ProgID is released before the other
        // ProgID is tried.
        ComPtr<IDispatch> addin;
        std::string error;
        ASSERT_EQ(ComClient::CreateObject(progId, addin.Receive(), &error), S_OK) << error;
        // An application without an active problem: the command cannot go on.
        auto application = remotetest::ScriptObject::Create();
        application->Add("Name", [](const remotetest::ScriptArgs&, VARIANT* r) {
            Variant("Calvex 5.10").Detach(r);
            return S_OK;
        });
        auto window = remotetest::ScriptObject::Create();
        window->Add("Type", [](const remotetest::ScriptArgs&, VARIANT* r) {
            Variant(1).Detach(r);
            return S_OK;
        });
        // The lambda holds its own copy of the window's pointer, which keeps the window alive for
        // as long as the application can be asked for it.
        application->Add("ActiveWindow", [window](const remotetest::ScriptArgs&, VARIANT* r) {
            Variant(static_cast<IDispatch*>(window.Get())).Detach(r);
            return S_OK;
        });
        // A model window: message 1004, and the command ends in order.
        ComClient::LateCallResult r =
            ComClient::LateCall(addin.Get(), "OnCommand", DISPATCH_METHOD,
                                {Variant(static_cast<IDispatch*>(application.Get())),
                                 Variant("Harmonics"), Variant(0)});
        EXPECT_EQ(r.hr, S_OK) << r.error;
        // No application at all.
        r = ComClient::LateCall(
            addin.Get(), "OnCommand", DISPATCH_METHOD,
            {Variant(static_cast<IDispatch*>(nullptr)), Variant(""), Variant(1)});
        // The null application must come back as an error code through the late-bound call, which
        // shows that the argument is checked before it is used.
        EXPECT_EQ(r.hr, E_POINTER);
    }
}

}  // namespace

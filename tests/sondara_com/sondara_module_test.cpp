// The wizard's in-process server as a host meets it: registered by the
// registration tool from Sondara.so, listed among the add-ins, made by its
// ProgID and driven through _Wizard late-bound.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/message_box.h"
#include "platform/registry/registry.h"
#include "platform/win/win_app.h"
#include "tests/com_remote/script_object.h"
#include "tests/temp_dir.h"

// Handed to posix_spawn below, so that started programs inherit the variables this process has set
// with setenv.
extern char** environ;

namespace {

constexpr const char* kSondaraClassKey = "CLSID\\{77E05FFD-FC21-4B55-8831-81E5552D8BC3}";

// A missing key and a missing value give different texts, so a failed comparison tells which of
// the two it was. An empty name reads the key's default value.
std::string SondaraRegistryText(RegistryHive hive, const std::string& key,
                                const std::string& name) {
    const RegistryKey k = RegistryKey::Open(hive, key);
    if (!k) return "(no key)";
    const auto text = k.GetString(name);
    return text ? *text : "(no value)";
}

// Returns the status from std::system, which is 0 when the tool exited with 0. The tool inherits
// this process's environment, so CALVORA_REGISTRY_ROOT must be set before the call for it to write
// to the test's own registry. Empty switches register the module, "/u" removes it.
int SondaraRegsvr(const std::string& switches) {
    return std::system(
        (std::string(CALVORA_REGSVR) + " /s " + switches + " " + CALVORA_SONDARA_MODULE).c_str());
}

// Gives each test a registry and data folder of its own in a temporary directory, with the module
// freshly registered there. The variables are set before the registration tool runs, since that is
// how it finds the registry. If an assertion in SetUp fails, the test body is skipped but TearDown
// still runs.
class SondaraModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_EQ(::setenv("CALVORA_REGISTRY_ROOT", m_dir.File("registry").c_str(), 1), 0);
        ASSERT_EQ(::setenv("XDG_DATA_HOME", m_dir.File("data").c_str(), 1), 0);
        ASSERT_EQ(SondaraRegsvr(""), 0);
    }
    void TearDown() override {
        // Work still queued is finished while the variables point into the temporary directory;
        // after they are unset it would meet the user's own settings.
        WinApp::PumpUntilIdle();
        ::unsetenv("CALVORA_REGISTRY_ROOT");
        ::unsetenv("XDG_DATA_HOME");
    }
    test_support::TempDir m_dir;
};

TEST_F(SondaraModuleTest, RegistrationWritesTheClassAndTheAddinListing) {
    const std::string classKey = kSondaraClassKey;
    const std::string addinKey = "Software\\Microsoft\\Visual Basic\\6.0\\Addins\\Sondara.Wizard";
    struct Row {
        const char* name;
        RegistryHive hive;
        std::string key;
        const char* value;
        std::string expected;
    } rows[] = {
        {"ProgID", RegistryHive::ClassesRoot, classKey + "\\ProgID", "", "Sondara.Wizard"},
        {"the module", RegistryHive::ClassesRoot, classKey + "\\InprocServer32", "",
         CALVORA_SONDARA_MODULE},
        {"type library", RegistryHive::ClassesRoot, classKey + "\\TypeLib", "",
         "{2BB76D65-31B0-4035-9CD4-07EDB88A19A2}"},
        {"ProgID's class", RegistryHive::ClassesRoot, "Sondara.Wizard\\CLSID", "",
         "{77E05FFD-FC21-4B55-8831-81E5552D8BC3}"},
        {"listed name", RegistryHive::CurrentUser, addinKey, "FriendlyName",
         "Exploring Object Wizard"},
        {"listed description", RegistryHive::CurrentUser, addinKey, "Description",
         "Calvora Atelion Exploring Object Wizard"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SondaraRegistryText(row.hive, row.key, row.value), row.expected);
    }
    // Unregistering has to remove the keys themselves: "(no key)" is expected, where an emptied
    // key would read "(no value)". The class, the ProgID and the add-in listing are each looked
    // at, as they are separate trees.
    ASSERT_EQ(SondaraRegsvr("/u"), 0);
    EXPECT_EQ(SondaraRegistryText(RegistryHive::ClassesRoot, classKey, ""), "(no key)");
    EXPECT_EQ(SondaraRegistryText(RegistryHive::ClassesRoot, "Sondara.Wizard", ""), "(no key)");
    EXPECT_EQ(SondaraRegistryText(RegistryHive::CurrentUser, addinKey, "FriendlyName"), "(no key)");
}

TEST_F(SondaraModuleTest, ShowWithoutTheMainProgramTellsWhyAndShowsNothing) {
    std::vector<std::string> shown;
    // Messages are collected and answered with OK, so no box waits for a user. The presenter is
    // declared after the list it writes to and so is destroyed before it.
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        shown.push_back(text);
        return kIdOk;
    });
    ComPtr<IDispatch> wizard;
    std::string error;
    ASSERT_EQ(ComClient::CreateObject("Sondara.Wizard", wizard.Receive(), &error), S_OK) << error;
    // The host connects: its root object, then Show.
    auto host = remotetest::ScriptObject::Create();
    ComClient::LateCallResult r = ComClient::LatePut(wizard.Get(), "VBInstance",
                                                     Variant(static_cast<IDispatch*>(host.Get())));
    ASSERT_TRUE(r.Ok()) << r.error;
    r = ComClient::LateGet(wizard.Get(), "VBInstance");
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(r.value.vt, VT_DISPATCH);
    // The property must hand back the very object that was put in, which is why pointers are
    // compared.
    EXPECT_EQ(r.value.pdispVal, static_cast<IDispatch*>(host.Get()));
    // Hide is allowed before any Show; it succeeds and the form still counts as not displayed.
    r = ComClient::LateCall(wizard.Get(), "Hide", DISPATCH_METHOD);
    ASSERT_TRUE(r.Ok()) << r.error;
    r = ComClient::LateGet(wizard.Get(), "FormDisplayed");
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(r.value.boolVal, VARIANT_FALSE);
    // No Calvex registered in this registry: Init fails and tells why.
    r = ComClient::LateCall(wizard.Get(), "Show", DISPATCH_METHOD);
    // The call itself succeeds although the start fails: the host gets no error, and the user
    // learns of it from the message box alone.
    ASSERT_TRUE(r.Ok()) << r.error;
    // Lets everything Show has queued run first, so that the exact comparison below would also
    // catch a second message.
    WinApp::PumpUntilIdle();
    EXPECT_EQ(shown, std::vector<std::string>{"Error launch Calvora."});
    r = ComClient::LateGet(wizard.Get(), "FormDisplayed");
    EXPECT_EQ(r.value.boolVal, VARIANT_FALSE);
    // FormDisplayed is a plain property too.
    ASSERT_TRUE(ComClient::LatePut(wizard.Get(), "FormDisplayed", Variant(true)).Ok());
    EXPECT_EQ(ComClient::LateGet(wizard.Get(), "FormDisplayed").value.boolVal, VARIANT_TRUE);
    EXPECT_TRUE(ComClient::LateCall(wizard.Get(), "CloseMe", DISPATCH_METHOD).Ok());
}

}  // namespace

namespace {

// Runs a program to its end; its exit status.
int SondaraRun(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SondaraModuleTest, ShowStartsCalvexAndOpensTheFirstPage) {
    ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1), 0);
    ASSERT_EQ(::setenv("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR, 1), 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Registers Calvex in the test's registry, the step whose absence makes Show fail in the test
    // above. It has to come after the module directory is set, as the program inherits the
    // environment at its start.
    ASSERT_EQ(SondaraRun({CALVORA_CALVEX, "/Regserver"}), 0);
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        shown.push_back(text);
        return kIdOk;
    });
    {
        // The inner block releases the wizard and the host object before DisconnectAll runs, so no
        // reference held here outlives the connections.
        ComPtr<IDispatch> wizard;
        std::string error;
        ASSERT_EQ(ComClient::CreateObject("Sondara.Wizard", wizard.Receive(), &error), S_OK)
            << error;
        auto host = remotetest::ScriptObject::Create();
        ASSERT_TRUE(ComClient::LatePut(wizard.Get(), "VBInstance",
                                       Variant(static_cast<IDispatch*>(host.Get())))
                        .Ok());
        const ComClient::LateCallResult r =
            ComClient::LateCall(wizard.Get(), "Show", DISPATCH_METHOD);
        ASSERT_TRUE(r.Ok()) << r.error;
        WinApp::PumpUntilIdle();
        // The streamed part is evaluated only when the check fails, that is when the list has an
        // element, so front() is never called on an empty list.
        EXPECT_TRUE(shown.empty()) << shown.front();
        EXPECT_EQ(ComClient::LateGet(wizard.Get(), "FormDisplayed").value.boolVal, VARIANT_TRUE);
        // The first settings file of the user's sessions folder is proposed.
        EXPECT_TRUE(
            std::filesystem::is_directory(m_dir.File("data") + "/calvora/sondara/WizardSessions"));
        EXPECT_TRUE(ComClient::LateCall(wizard.Get(), "CloseMe", DISPATCH_METHOD).Ok());
        // Whatever closing the form has queued is carried out while the wizard object is still
        // held.
        WinApp::PumpUntilIdle();
    }
    ComClient::DisconnectAll();
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

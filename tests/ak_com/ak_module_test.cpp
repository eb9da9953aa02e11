// The in-process server AK.so as clients meet it: calvora-regsvr registers
// it in a private registry, activation by ProgID loads it into this
// process, its objects answer late-bound with the type information it
// serves, and unregistration takes its entries away again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/com/client/activation.h"
#include "platform/com/guid.h"
#include "platform/com/type_info.h"
#include "platform/registry/registry.h"
#include "study/ak/com/study_servers.h"
#include "study/ak/cvak.h"
#include "tests/automation/automation_test_support.h"
#include "tests/temp_dir.h"

namespace {

// Reads one registry text and answers a marker when there is none, so that a failed comparison
// tells a missing key from a key without the value. An empty name reads the key's default value.
std::string AkRegistryText(const std::string& key, const std::string& name = "") {
    const RegistryKey k = RegistryKey::Open(RegistryHive::ClassesRoot, key);
    if (!k) return "(no key)";
    const auto text = k.GetString(name);
    return text ? *text : "(no value)";
}

// Runs the registration tool as a child process and returns its exit status, 0 for success.
// Without a switch it registers the module; "/u" takes the registration back.
int AkRegsvr(const std::string& switches) {
    const std::string command = std::string(CALVORA_REGSVR) + " /s " + switches + " " + CALVORA_AK_MODULE;
    return std::system(command.c_str());
}

TEST(AkModule, RegistersItsClassesAndServesThemInProcess) {
    test_support::TempDir dir;
    // This must come before the first registry access. The tool is a process of its own and learns
    // of the private registry through the inherited environment.
    ASSERT_EQ(::setenv("CALVORA_REGISTRY_ROOT", dir.File("registry").c_str(), 1), 0);
    ASSERT_EQ(AkRegsvr(""), 0);

    const std::string messenger = GuidToString(CVAK::CLSID_Messenger);
    const std::string libid = GuidToString(CVAK::LIBID_CVAK);
    // The value column is empty throughout, so each row reads a default value. The wizard's row
    // spells the subkey Clsid and has to find the class all the same.
    struct Row {
        const char* name;
        std::string key;
        std::string value;
        std::string expected;
    } rows[] = {
        {"ProgID to class", "CVAK.ResultList\\CLSID", "", GuidToString(CVAK::CLSID_ResultList)},
        {"where the class wizard looks", "CVAK.Messenger\\Clsid", "", messenger},
        {"the class's server", "CLSID\\" + messenger + "\\InprocServer32", "", CALVORA_AK_MODULE},
        {"the class's ProgID", "CLSID\\" + messenger + "\\ProgID", "", "CVAK.Messenger"},
        {"the class's library", "CLSID\\" + messenger + "\\TypeLib", "", libid},
        {"the library's file", "TypeLib\\" + libid + "\\2.0\\0\\linux64", "", CALVORA_AK_MODULE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AkRegistryText(row.key, row.value), row.expected);
    }
    // Interface classes are not creatable: no ProgID.
    EXPECT_EQ(AkRegistryText("CVAK.Iterator\\CLSID"), "(no key)");

    ComPtr<IDispatch> object;
    std::string error;
    // Activation follows the entries checked above: from the ProgID to the class, and from there
    // to the module to load.
    ASSERT_EQ(ComClient::CreateObject("CVAK.VarParameter", object.Receive(), &error), S_OK) << error;
    EXPECT_EQ(Utf8FromBstr(test_support::Get(object.Get(), "CVAK_Version").bstrVal), "CVAK 5.2");
    EXPECT_EQ(test_support::DispIdOf(object.Get(), "Min"), 0x68030004);

    // The type information comes from the registered module.
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(object->GetTypeInfo(0, 0, info.Receive()), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Utf8FromBstr(name), "_VarParameter");
    // GetDocumentation hands the string over to the caller, who has to free it.
    SysFreeString(name);
    // The object and its type information are released before the module's entries are removed.
    object = nullptr;
    info = nullptr;

    ASSERT_EQ(AkRegsvr("/u"), 0);
    EXPECT_EQ(AkRegistryText("CVAK.Messenger\\CLSID"), "(no key)");
    EXPECT_EQ(AkRegistryText("CLSID\\" + messenger), "(no key)");
    ::unsetenv("CALVORA_REGISTRY_ROOT");
}

TEST(AkModule, ToolsRegisterTheServerOnlyWhenTheRegistryLacksIt) {
    test_support::TempDir dir;
    ASSERT_EQ(::setenv("CALVORA_REGISTRY_ROOT", dir.File("registry").c_str(), 1), 0);
    const std::string server = "CLSID\\" + GuidToString(AK::AkProbeClass()) + "\\InprocServer32";
    std::string message;
    // The steps share one registry and build on each other: the first registers the module, the
    // second finds that registration, and the third puts a path over it that does not exist.
    struct Step {
        const char* name;
        std::string serverPath;  // written before the step; empty: as it is
        bool progIdRestored;     // whether the step registered again
    } steps[] = {
        {"nothing registered", "", true},
        {"registered to the module", "", false},
        {"registered to a file that is gone", dir.File("gone/AK.so"), true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.serverPath.empty())
            RegistryKey::Create(RegistryHive::ClassesRoot, server).SetString("", step.serverPath);
        // A registration writes the ProgID: removing it shows whether one ran.
        if (const RegistryKey root = RegistryKey::Open(RegistryHive::ClassesRoot, ""))
            root.DeleteSubkeyTree("CVAK.Parameters");
        // The result is kDone whether a registration ran or was not needed, so the ProgID check
        // below is what tells the two apart.
        EXPECT_EQ(AK::EnsureServerRegistered(AK::AkProbeClass(), CALVORA_AK_MODULE, &message),
                  ModuleRegistrationResult::kDone)
            << message;
        EXPECT_EQ(AkRegistryText("CVAK.Parameters\\CLSID") != "(no key)", step.progIdRestored);
        // This holds in the second step too, where the CVAK.Parameters key is still missing: a
        // class counts as registered without that ProgID.
        EXPECT_TRUE(AK::ServerRegistered(AK::AkProbeClass()));
    }
    ::unsetenv("CALVORA_REGISTRY_ROOT");
}

}  // namespace

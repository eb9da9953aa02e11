/*
 * Tests two checks made around the wizard: which program versions it accepts, and whether an
 * exploring object of a given name is already registered. The version test parses texts and
 * compares the verdicts with a table. The registry test points CALVORA_REGISTRY_ROOT at a
 * temporary folder, asks before and after writing a class id, and then puts the variable back.
 */
#include "study/sondara/wizard_checks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/registry/registry.h"
#include "tests/temp_dir.h"

namespace {

TEST(SondaraWizardChecks, VersionGateComparesNumbers) {
    struct Row {
        const char* text;
        bool accepted;
    };
    const Row rows[] = {{"Calvex 5.1", false}, {"Calvex 5.2", true},  {"Calvex 5.3", true},
                        {"Calvex 5.5", true},  {"Calvex 5.6", false}, {"Calvex 5.10", false},
                        {"5.20.0.0", false},   {"Calvex 4.9", false}, {"Calvex 6.0", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ComClient::ProductVersion version;
        ASSERT_TRUE(ComClient::ParseProductVersion(row.text, &version));
        EXPECT_EQ(sondara::WizardAcceptsVersion(version), row.accepted);
    }
    EXPECT_NE(sondara::WizardVersionRefusal().find("5.2-5.5"), std::string::npos);
}

TEST(SondaraWizardChecks, RegisteredObjectIsFoundInTheRegistry) {
    test_support::TempDir root;
    std::string old;
    if (const char* value = std::getenv("CALVORA_REGISTRY_ROOT")) old = value;
    ::setenv("CALVORA_REGISTRY_ROOT", root.Path().c_str(), 1);

    EXPECT_EQ(sondara::ExploringObjectRegisteredNotice("Coax"), std::nullopt);
    RegistryValue clsid;
    clsid.type = RegType::String;
    const std::string id = "{11111111-2222-3333-4444-555555555555}";
    // String data is stored with its terminating zero: 38 characters and one zero byte, 39 in all.
    clsid.data.assign(id.begin(), id.end());
    clsid.data.push_back(0);
    ASSERT_EQ(
        RegistryStoreFor(RegistryHive::ClassesRoot)->SetValues({{"ExpObj.Coax\\CLSID", clsid}}),
        RegStatus::Ok);
    // A key of another name, or a ProgID key without a class id, is no object.
    ASSERT_EQ(RegistryStoreFor(RegistryHive::ClassesRoot)->CreateKey("", "ExpObj.Coil"),
              RegStatus::Ok);
    EXPECT_EQ(sondara::ExploringObjectRegisteredNotice("Coil"), std::nullopt);
    // The name has to match in full; sharing the beginning "Coax" with a registered object is not
    // enough.
    EXPECT_EQ(sondara::ExploringObjectRegisteredNotice("Coax2"), std::nullopt);
    EXPECT_EQ(sondara::ExploringObjectRegisteredNotice("Coax"),
              "The object 'ExpObj.Coax' is already registered on your computer. If you continue, "
              "registering the new project replaces it: the 'ExpObj.Coax' registered now will no "
              "longer be reachable.");

    if (old.empty()) {
        ::unsetenv("CALVORA_REGISTRY_ROOT");
    } else {
        ::setenv("CALVORA_REGISTRY_ROOT", old.c_str(), 1);
    }
}

}  // namespace

#include "platform/resources/resource_module.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/resources.h"
#include "platform/resources/dialog_template.h"
#include "platform/resources/picture_strip.h"

namespace {

const Resources::DialogTemplate kBuiltDialog{5, "Built", 10, 10, 0, nullptr, 0};
const Resources::PictureStrip kBuiltStrip{7, 16, 16, nullptr, 0, nullptr, 0};

const char* BuiltString(unsigned id) { return id == 1 ? "built" : nullptr; }
const Resources::DialogTemplate* BuiltDialog(unsigned id) {
    return id == 5 ? &kBuiltDialog : nullptr;
}
const Resources::PictureStrip* BuiltStrip(unsigned id) { return id == 7 ? &kBuiltStrip : nullptr; }
const char* LoadedString(unsigned id) { return id == 1 ? "loaded" : nullptr; }
const Resources::DialogTemplate* NoDialog(unsigned) { return nullptr; }

// The tables linked into a program, and a module of another language that
// holds texts only (no lookup for pictures at all).
const Resources::ModuleTable kBuilt = {
    Resources::kModuleVersion, &BuiltString, &BuiltDialog, nullptr, nullptr, nullptr, &BuiltStrip};
const Resources::ModuleTable kLoaded = {
    Resources::kModuleVersion, &LoadedString, &NoDialog, nullptr, nullptr, nullptr, nullptr};

// Keeps the program's own modules (the test program links the real tables)
// and puts them back.
class ResourceModuleTest : public ::testing::Test {
  protected:
    void TearDown() override {
        Resources::SetBuiltInModule(m_builtIn);
        Resources::SetLoadedModule(m_loaded);
    }
    const Resources::ModuleTable* m_builtIn = Resources::BuiltInModule();
    const Resources::ModuleTable* m_loaded = Resources::LoadedModule();
};

TEST_F(ResourceModuleTest, TheLoadedModuleAloneAnswersWhileItIsSet) {
    struct Row {
        const char* name;
        const Resources::ModuleTable* builtIn;
        const Resources::ModuleTable* loaded;
        const char* text;  // of string 1
        const Resources::DialogTemplate* dialog;
        const Resources::PictureStrip* strip;
    };
    const Row rows[] = {
        {"neither", nullptr, nullptr, "", nullptr, nullptr},
        {"built-in only", &kBuilt, nullptr, "built", &kBuiltDialog, &kBuiltStrip},
        // No falling back to the built-in tables for what the loaded module
        // lacks, even a kind it has no lookup for.
        {"loaded over built-in", &kBuilt, &kLoaded, "loaded", nullptr, nullptr},
        {"loaded only", nullptr, &kLoaded, "loaded", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Resources::SetBuiltInModule(row.builtIn);
        Resources::SetLoadedModule(row.loaded);
        EXPECT_EQ(LoadResString(1), row.text);
        EXPECT_EQ(HasResString(1), *row.text != '\0');
        EXPECT_EQ(LoadResString(2), "") << "an id no module holds";
        EXPECT_FALSE(HasResString(2));
        EXPECT_EQ(Resources::FindDialogTemplate(5), row.dialog);
        EXPECT_EQ(Resources::FindPictureStrip(7), row.strip);
        EXPECT_EQ(Resources::FindPictureStrip(8), nullptr);
    }
}

}  // namespace

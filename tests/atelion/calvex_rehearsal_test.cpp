// Where a slot finds the example it rehearses on: beside the program, in an
// installed prefix, or nowhere (then it does not rehearse); a folder of
// examples without the coaxial one does not count. The rehearsal itself
// drives a real Calvex and is tested end to end (tests/atelion_e2e).

#include "study/atelion/calvex_rehearsal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(CalvexRehearsal, TheExamplesAreFoundBesideTheProgramOrInItsPrefix) {
    enum class Layout { Beside, Installed, OtherExampleOnly, None };
    struct Row {
        const char* name;
        Layout layout;
        const char* expected;  // below the temporary folder; null: none
    } rows[] = {
        {"examples beside the program", Layout::Beside, "prefix/bin/examples"},
        {"an installed prefix", Layout::Installed, "prefix/share/calvora/examples"},
        {"examples without the coaxial one", Layout::OtherExampleOnly, nullptr},
        {"no examples", Layout::None, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const test_support::TempDir dir;
        const fs::path bin = dir.Path() / "prefix" / "bin";
        fs::create_directories(bin);
        const auto plant = [](const fs::path& examples, const char* name) {
            fs::create_directories(examples / name);
            std::ofstream(examples / name / (std::string(name) + ".pbm")) << "problem";
        };
        switch (row.layout) {
            case Layout::Beside:
                plant(bin / "examples", "coaxial");
                break;
            case Layout::Installed:
                plant(dir.Path() / "prefix" / "share" / "calvora" / "examples", "coaxial");
                break;
            case Layout::OtherExampleOnly:
                plant(dir.Path() / "prefix" / "share" / "calvora" / "examples", "conductor");
                break;
            case Layout::None:
                break;
        }
        const std::string found = Atelion::RehearsalExamples(bin.string());
        if (row.expected == nullptr)
            EXPECT_EQ(found, "");
        else
            EXPECT_EQ(fs::path(found), (dir.Path() / row.expected).lexically_normal());
    }
}

TEST(CalvexRehearsal, NoApplicationIsAFailureWithAReason) {
    const test_support::TempDir dir;
    std::string why;
    EXPECT_FALSE(Atelion::RehearseCalvex(nullptr, (dir.Path() / "rehearsal").string(), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(fs::exists(dir.Path() / "rehearsal")) << "nothing was made";
}

}  // namespace

// The study key's helpers and the catalogue: texts stay texts, numbers
// round halves to even, sessions list by number with the smallest free
// number reused, iterators are found whatever the letter case.

#include "study/atelion/catalogue.h"

#include <gtest/gtest.h>

#include "study/atelion/study_registry.h"
#include "tests/atelion/atelion_test_support.h"

namespace {

using Atelion::RegData;

// RegData keeps the stored type as well as the content: the text "2007" must come back as a text,
// not as the number 2007, or digit-only names and versions would change type on a round trip.
TEST(StudyRegistry, TextsStayTextsAndNumbersRoundHalvesToEven) {
    atelion_test::StudyRegistry registry;
    struct Row {
        const char* name;
        RegData written;
        RegData read;
    } rows[] = {
        {"a text of digits", std::string("2007"), std::string("2007")},
        {"a text that reads as a number", std::string("2.5"), std::string("2.5")},
        {"a number", std::int32_t{42}, std::int32_t{42}},
        {"a negative number", std::int32_t{-3}, std::int32_t{-3}},
    };
    // Each row overwrites the same value "v", so going from the text "2.5" to the number 42 also
    // replaces the stored type.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Atelion::WriteRegValue("Test", "v", row.written));
        EXPECT_EQ(Atelion::ReadRegValue("Test", "v"), row.read);
    }
    // An empty RegData holds neither text nor number, so the write is refused.
    EXPECT_FALSE(Atelion::WriteRegValue("Test", "v", RegData{}));
    // A tie goes to the even neighbour: 2.5 gives 2 but 3.5 gives 4, and -2.5 gives -2. 2.4999 is
    // no tie and simply rounds to the nearest.
    const struct {
        double value;
        std::int32_t stored;
    } numbers[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}};
    for (const auto& n : numbers) {
        ASSERT_TRUE(Atelion::WriteRegNumber("Test", "n", n.value));
        EXPECT_EQ(Atelion::ReadRegValue("Test", "n"), RegData(n.stored)) << n.value;
    }
    // 3e9 is above the 32-bit signed maximum of 2147483647, so the write reports failure.
    EXPECT_FALSE(Atelion::WriteRegNumber("Test", "n", 3e9));
    // Other types, a missing value and a missing key read as no value.
    RegistryKey::Create(RegistryHive::LocalMachine, std::string(Atelion::kStudyKey) + "Test")
        .SetBinary("bin", {1, 2});
    EXPECT_EQ(Atelion::ReadRegValue("Test", "bin"), RegData{});
    EXPECT_EQ(Atelion::ReadRegValue("Test", "missing"), RegData{});
    // "Test" exists but holds only values; it lists the same as a key that does not exist.
    EXPECT_TRUE(Atelion::ListRegSubkeys("Test").empty());
    EXPECT_TRUE(Atelion::ListRegSubkeys("Nowhere").empty());
    EXPECT_FALSE(Atelion::DeleteRegTree("Nowhere"));
    // One write creates the whole chain Tree, A and B, so the delete below has to remove nested
    // keys.
    ASSERT_TRUE(Atelion::WriteRegValue("Tree\\A\\B", "x", std::string("y")));
    EXPECT_TRUE(Atelion::DeleteRegTree("Tree"));
    EXPECT_TRUE(Atelion::ListRegSubkeys("Tree").empty());
}

// A failed ASSERT here leaves only this helper; the calling test carries on with the failure
// recorded.
void SaveSession(std::int16_t number, const std::string& file, const std::string& expObj = "Coax") {
    Atelion::RegItem item;
    item.SetIsSession(true);
    item.Session = number;
    item.ExpObj = expObj;
    item.FName = file;
    ASSERT_TRUE(item.Save());
}

// Keeps the register's own order, so comparing the result checks sorting as well as membership.
std::vector<int> SessionNumbers(const Atelion::Register& reg) {
    std::vector<int> out;
    for (const auto& item : reg.Items()) out.push_back(item.Session);
    return out;
}

TEST(Catalogue, SessionsListHighestFirstAndReuseTheSmallestFreeNumber) {
    // The same numbers saved in two orders must list alike. With 1, 2 and 4 taken the gap 3 is
    // free; with 1 to 5 taken the next is 6.
    struct Row {
        const char* name;
        std::vector<int> saved;
        std::vector<int> listed;
        int free;
    } rows[] = {
        {"none", {}, {}, 1},
        {"1, 4, 2", {1, 4, 2}, {4, 2, 1}, 3},
        {"4, 1, 2", {4, 1, 2}, {4, 2, 1}, 3},
        {"1 to 5", {3, 1, 5, 2, 4}, {5, 4, 3, 2, 1}, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh registry for each row keeps earlier sessions from taking numbers. It must be
        // gone before the next is made, because its destructor unsets the shared environment
        // variable.
        atelion_test::StudyRegistry registry;
        for (int n : row.saved)
            SaveSession(static_cast<std::int16_t>(n), "/s/" + std::to_string(n) + ".aks");
        Atelion::Register reg;
        reg.LoadSessions();
        EXPECT_EQ(SessionNumbers(reg), row.listed);
        EXPECT_EQ(reg.GetFreeSessionNumber(), row.free);
    }
    atelion_test::StudyRegistry registry;
    SaveSession(1, "/s/One.aks");
    SaveSession(2, "");  // an entry without a file is not listed; its number is free
    Atelion::Register reg;
    reg.LoadSessions();
    EXPECT_EQ(SessionNumbers(reg), std::vector<int>{1});
    EXPECT_EQ(reg.GetFreeSessionNumber(), 2);
    // A match returns the session's number; 0 means not found, as numbering starts at 1.
    EXPECT_EQ(reg.FindSession("/s/One.aks"), 1);
    EXPECT_EQ(reg.FindSession("/s/one.aks"), 0) << "letter case counts in a path";
    // The key "s 2" still exists though its session is unlisted, so a free number does not imply
    // an absent key.
    EXPECT_EQ(Atelion::ListRegSubkeys("Sessions"), (std::vector<std::string>{"s 1", "s 2"}));
}

TEST(Catalogue, EntriesReadBackAndIteratorsAreFoundInAnyCase) {
    atelion_test::StudyRegistry registry;
    // Without SetIsSession the item is saved as an exploring object, which is where LoadExpObjs
    // finds it.
    Atelion::RegItem object;
    object.ExpObj = "Coax";
    object.FName = "/lib/Coax.so";
    object.Author = "2007";
    object.Sketch = "";
    object.Parallel = true;
    ASSERT_TRUE(object.Save());
    Atelion::Register objects;
    objects.LoadExpObjs();
    ASSERT_EQ(objects.Count(), 1);
    // Positions count from 1. The reference is used only before the reload below, after which the
    // register no longer holds this entry.
    const Atelion::RegItem& back = *objects.Item(1L);
    EXPECT_TRUE(back.IsExpObj());
    EXPECT_EQ(back.FName, "/lib/Coax.so");
    EXPECT_EQ(back.Author, "2007");
    EXPECT_TRUE(back.Parallel);
    back.Delete();
    // Reloading checks that Delete removed the stored entry, not just something in memory.
    objects.LoadExpObjs();
    EXPECT_EQ(objects.Count(), 0);

    Atelion::Register iterators;
    iterators.LoadIterators();
    // The catalogue entry is spelled "Linear"; the support registry created it.
    ASSERT_NE(iterators.Item(std::string("linear")), nullptr);
    EXPECT_EQ(iterators.Item(std::string("linear"))->Class(), "Iterator.linear");
    EXPECT_EQ(iterators.Item(std::string("Spiral")), nullptr);
    // A position past the two iterators gives null, like an unknown name.
    EXPECT_EQ(iterators.Item(7L), nullptr);
}

}  // namespace

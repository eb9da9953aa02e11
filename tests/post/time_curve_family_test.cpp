// The time plot's curve families: what each field kind gets, the lookups
// by index, address and quantity code at and just past their bounds, the
// two walks, and copies that stay independent of their source.

#include "post/time_curve_family.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <vector>

namespace {

using ShowSpace::CTimeCurveFamily;
using ShowSpace::CTimeCurveFamilyCollection;
using ShowSpace::CTimeCurveIterator;

// Collects the codes in the order the iterator gives them, which a mask cannot show.
std::vector<int> Codes(const CTimeCurveFamily& family) {
    std::vector<int> out;
    CTimeCurveIterator it(family);
    while (it.HasNext()) out.push_back(it.Next());
    return out;
}

std::uint32_t Bits(std::initializer_list<int> codes) {
    // One bit per code, so the order of the list does not matter: {14, 15, 16} gives 16384 + 32768
    // + 65536 = 114688. Codes must stay within 0 to 31.
    std::uint32_t m = 0;
    for (int c : codes) m |= std::uint32_t{1} << c;
    return m;
}

struct BuildRow {
    const char* name;
    int fieldKind;
    bool timeLayers;
    std::vector<int> keys;
};

// Builds the collection for each field kind and checks the keys in order, then the starting state
// of each family. The time layers matter only for kind 1 here, where they put families 14 and 17
// in front of 8.
TEST(TimeCurveFamilies, EachFieldKindGetsItsFamiliesInOrder) {
    const BuildRow rows[] = {
        {"transient heat: potential and both vectors", 2, true, {0, 1, 4}},
        {"steady heat alike", 2, false, {0, 1, 4}},
        {"transient magnetics: current densities, loss, energy", 1, true, {0, 1, 4, 14, 17, 8}},
        {"magnetostatics without layers: no current families", 1, false, {0, 1, 4, 8}},
        {"current flow", 3, false, {0, 1, 4, 8}},
        {"electrostatics: the gradient family after the vectors", 0, false, {0, 1, 4, 9, 8}},
    };
    for (const BuildRow& row : rows) {
        SCOPED_TRACE(row.name);
        CTimeCurveFamilyCollection families;
        families.Build(row.fieldKind, row.timeLayers);
        // The count is asserted first, since the loop below uses the same index for the expected
        // keys.
        ASSERT_EQ(families.Count(), static_cast<int>(row.keys.size()));
        for (int i = 0; i < families.Count(); ++i) {
            const CTimeCurveFamily* f = families.GetAt(i);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->key, row.keys[static_cast<std::size_t>(i)]);
            // Every family starts unset and shows each of its codes, its
            // key first among them.
            EXPECT_EQ(f->min, FLT_MAX);
            // The limits start inverted, so the first value compared with them replaces both.
            EXPECT_EQ(f->max, -FLT_MAX);
            const std::vector<int> codes = Codes(*f);
            ASSERT_FALSE(codes.empty());
            EXPECT_EQ(codes.front(), f->key);
            std::uint32_t all = 0;
            for (int c : codes) all |= std::uint32_t{1} << c;
            // The mask must equal the union of the walked codes: no code starts hidden, and no bit
            // stands for a code the family lacks.
            EXPECT_EQ(f->mask, all);
            EXPECT_NE(f->mask & f->KeyBit(), 0u);
        }
    }
}

TEST(TimeCurveFamilies, CodesWalkInDisplayOrder) {
    CTimeCurveFamilyCollection families;
    families.Build(1, true);
    struct Row {
        int key;
        std::vector<int> codes;
    } const rows[] = {
        {0, {0}},
        {1, {1, 2, 3}},
        {4, {4, 5, 6}},
        // Total current density, then the eddy and the source parts.
        {14, {14, 16, 15}},
        {17, {17}},
        {8, {8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // Each family is fetched by its key, so the test does not rely on the position in the
        // collection.
        const CTimeCurveFamily* f = families.FamilyOfCode(row.key);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Codes(*f), row.codes);
    }
    EXPECT_EQ(families.GetAt(3)->mask, Bits({14, 15, 16}));
    // A full list of ten codes ends with its last entry.
    const CTimeCurveFamily ten = CTimeCurveFamily::Make(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0});
    EXPECT_EQ(Codes(ten).size(), 10u);
    // A family without codes still answers its first entry once.
    EXPECT_EQ(Codes(CTimeCurveFamily()), std::vector<int>{-1});
}

// Checks which answer each lookup gives when nothing matches, because they differ: GetAt and
// FamilyOfCode give null, IndexOf gives -1 or the last index, and IndexOfFamilyWithCode gives 0.
TEST(TimeCurveFamilies, LookupsAtTheirBounds) {
    CTimeCurveFamilyCollection families;
    families.Build(1, true);  // six families
    ASSERT_EQ(families.Count(), 6);
    struct Row {
        const char* name;
        int index;
        bool found;
    } const getRows[] = {
        {"first", 0, true}, {"last", 5, true}, {"at the count", 6, false}, {"negative", -1, false}};
    for (const Row& row : getRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(families.GetAt(row.index) != nullptr, row.found);
        if (row.found) EXPECT_EQ(families.IndexOf(families.GetAt(row.index)), row.index);
    }
    EXPECT_EQ(families.IndexOf(nullptr), -1);
    // A family that is not in the collection answers the last index.
    const CTimeCurveFamily stranger;
    // The last of six families has index 5, so the result of IndexOf alone does not tell whether a
    // family belongs to the collection.
    EXPECT_EQ(families.IndexOf(&stranger), 5);

    struct CodeRow {
        const char* name;
        int code;
        int index;
    } const codeRows[] = {
        {"potential", 0, 0},
        {"a component of the second vector", 6, 2},
        {"source current density", 15, 3},
        {"loss density", 17, 4},
        {"energy density", 8, 5},
        {"relative material value: no family", 7, 0},
        {"last directional code: no family", 22, 0},
        {"past the codes", 23, 0},
        {"negative", -1, 0},
    };
    // Index 0 is both the potential's own family and the answer for a code without a family. Only
    // FamilyOfCode tells the two apart, as the null for code 7 below shows.
    for (const CodeRow& row : codeRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(families.IndexOfFamilyWithCode(row.code), row.index);
    }
    EXPECT_EQ(families.FamilyOfCode(7), nullptr);
    EXPECT_EQ(families.FamilyOfCode(16), families.GetAt(3));
}

TEST(TimeCurveFamilies, FamilyWalkEndsAfterTheLast) {
    CTimeCurveFamilyCollection families;
    families.Build(2, true);
    // Kind 2 gives three families, so the walk must hand out exactly three and then report the
    // end. Reset makes the same iterator start over from the first.
    auto it = families.NewIterator();
    std::vector<int> keys;
    while (it->HasNext()) keys.push_back(it->Next()->key);
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 4}));
    EXPECT_FALSE(it->HasNext());
    it->Reset();
    ASSERT_TRUE(it->HasNext());
    EXPECT_EQ(it->Next()->key, 0);
    CTimeCurveFamilyCollection none;
    // An empty collection yields nothing, unlike the walk over the codes of an empty family, which
    // yields one entry.
    EXPECT_FALSE(none.NewIterator()->HasNext());
}

TEST(TimeCurveFamilies, ACopyKeepsLimitsAndStaysIndependent) {
    CTimeCurveFamilyCollection families;
    families.Build(1, true);
    families.GetAt(1)->min = -2.0f;
    families.GetAt(1)->max = 3.0f;
    // Leaves only code 2 visible out of 1, 2 and 3, so the copy can be seen to take over the
    // changed mask and not a freshly built one.
    families.GetAt(1)->mask = Bits({2});
    CTimeCurveFamilyCollection copy;
    // The target already holds the three families of another kind, so Assign has to replace them;
    // appending would give nine instead of six.
    copy.Build(2, false);
    copy.Assign(families);
    ASSERT_EQ(copy.Count(), families.Count());
    EXPECT_EQ(copy.GetAt(1)->min, -2.0f);
    EXPECT_EQ(copy.GetAt(1)->max, 3.0f);
    EXPECT_EQ(copy.GetAt(1)->mask, Bits({2}));
    EXPECT_EQ(Codes(*copy.GetAt(3)), (std::vector<int>{14, 16, 15}));
    // Clearing the mask in the copy must not reach the source, which would happen if both
    // collections shared their families.
    copy.GetAt(1)->mask = 0;
    EXPECT_EQ(families.GetAt(1)->mask, Bits({2}));
    // Assigning a collection to itself changes nothing.
    copy.Assign(copy);
    // An assignment that emptied the target before copying would lose the families here, as source
    // and target are the same object.
    EXPECT_EQ(copy.Count(), families.Count());
}

}  // namespace

// The link rules: which coupled quantity flows from which source kind into
// which receiving kind, the tags of links, and the adding and removing of a
// problem's links.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples/problem_builder.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "tests/temp_dir.h"

namespace {

// Receiving kind (row) and source kind (column): the coupled quantity that
// may flow (0 electric forces, 1 magnetic forces, 2 temperature field, 3
// generated heat, 4 initial magnetic state) or -1.
constexpr int kExpected[9][9] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, 3, 3, 3, 3},     {-1, -1, 2, 2, -1, 3, 3, 3, 3},
    {0, 1, 2, 2, -1, -1, 1, 1, 0},        {-1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1}, {-1, 4, -1, -1, -1, -1, -1, 4, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},
};

// Both loops run one step past either end of the table: 81 of the 121 pairs lie inside and the
// other 40 must give -1. Testing `inside` first keeps kExpected from being indexed out of bounds.
TEST(LinkRules, CouplingTableOverEveryPairOfKinds) {
    for (int receiving = -1; receiving <= 9; ++receiving) {
        for (int source = -1; source <= 9; ++source) {
            SCOPED_TRACE("receiving " + std::to_string(receiving) + " source " +
                         std::to_string(source));
            const bool inside = receiving >= 0 && receiving < 9 && source >= 0 && source < 9;
            EXPECT_EQ(CouplingTable(receiving, source), inside ? kExpected[receiving][source] : -1);
        }
    }
}

// The tag alone does not settle the quantity: tag 10 covers both kinds of forces, and the source
// kind picks between them, 0 and 8 giving 0, and 1, 6 and 7 giving 1. A source that does not fit
// its tag, such as 10 with 2, gives -1.
TEST(LinkRules, LinkKindOfTagAndSource) {
    struct Row {
        std::int32_t tag, source;
        int kind;
    };
    const Row rows[] = {
        {10, 0, 0},  {10, 8, 0},  {10, 1, 1}, {10, 6, 1},   {10, 7, 1}, {10, 2, -1},
        {10, 5, -1}, {20, 2, 2},  {20, 3, 2}, {30, 5, 3},   {30, 6, 3}, {25, 1, 4},
        {25, 7, 4},  {15, 0, -1}, {0, 0, -1}, {-10, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("tag " + std::to_string(row.tag) + " source " + std::to_string(row.source));
        EXPECT_EQ(ProblemLinkKind(row.tag, row.source), row.kind);
        ProblemLink link;
        link.m_nTag = row.tag;
        link.m_nSourceKind = row.source;
        EXPECT_EQ(link.Kind(), row.kind);
    }
}

// Before the call the tag field holds a caption, 1500 plus the link kind. Caption 1503 with source
// 5 becomes tag 30, while 1500 with source 1 stays as it was, since electric forces do not flow
// from that kind.
TEST(LinkRules, SetLinkKindTurnsACaptionIntoATagWhenTheSourceFits) {
    struct Row {
        int index;
        std::int32_t source;
        std::int32_t tag;  // 0: the record stays as it was
    };
    const Row rows[] = {
        {0, 0, 10}, {0, 8, 10}, {0, 1, 0},  {1, 1, 10}, {1, 6, 10}, {1, 7, 10}, {1, 0, 0},
        {2, 2, 20}, {2, 3, 20}, {2, 5, 0},  {3, 5, 30}, {3, 6, 30}, {3, 7, 30}, {3, 8, 30},
        {3, 2, 0},  {4, 1, 25}, {4, 7, 25}, {4, 6, 0},  {5, 1, 0},  {-1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("index " + std::to_string(row.index) + " source " +
                     std::to_string(row.source));
        ProblemLink link;
        // The rows with index -1 and 5 give 1499 and 1505, one step outside the five captions, and
        // must be left alone.
        link.m_nTag = 1500 + row.index;
        link.m_nSourceKind = -1;
        SetLinkKind(link, row.source);
        if (row.tag == 0) {
            EXPECT_EQ(link.m_nTag, 1500 + row.index);
            EXPECT_EQ(link.m_nSourceKind, -1);
        } else {
            EXPECT_EQ(link.m_nTag, row.tag);
            EXPECT_EQ(link.m_nSourceKind, row.source);
            // The way back must end where it began: index 1 with source 7 gives tag 10, and 10
            // with 7 is kind 1 again.
            EXPECT_EQ(link.Kind(), row.index);
        }
    }
}

TEST(LinkRules, AllowedLinkKindsFollowTheTableRow) {
    for (int kind = 0; kind < 9; ++kind) {
        CProblemDoc problem;
        problem.m_nKind = kind;
        for (int index = -1; index <= 5; ++index) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " index " + std::to_string(index));
            // An index is allowed when some source column of the receiving row holds it; row 4
            // holds 0, 1 and 2, so 3 and 4 are refused there. Index -1 is shut out by hand, as it
            // would match the empty cells.
            bool expected = false;
            for (int source = 0; source < 9; ++source)
                expected = expected || (index >= 0 && kExpected[kind][source] == index);
            EXPECT_EQ(problem.IsLinkKindAllowed(index), expected);
        }
    }
}

// Problems of several kinds on one model file in one folder.
class AddLinkTest : public ::testing::Test {
  protected:
    // Writes a problem of `kind` named `name` whose model is the shared
    // "shared.mod" (or its own model with `ownModel`).
    std::string Problem(int kind, const std::string& name, bool ownModel = false,
                        int coordinateClass = 0) {
        Examples::ProblemBuilder b(dir.Path().string(), kind, coordinateClass);
        b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).BlockLabel({0.5, 0.5}, "A");
        if (!m_bModel) {
            b.WriteModel("shared");
            m_bModel = true;
        }
        const std::string path = b.Write(name);
        if (!ownModel) {
            // The finished file is opened again, its model slot pointed at shared.mod and the
            // problem saved over the same path, so that problems built one by one name the same
            // model.
            Examples::OpenedProblem p(path);
            p->m_szFile[kSlotModel].Assign(dir.File("shared.mod"));
            EXPECT_TRUE(p->OnSaveDocument(path));
        }
        return path;
    }

    test_support::TempDir dir;
    bool m_bModel = false;
};

// AddLink returns the place of the record it wrote, or -1. Here electric1 takes place 0, electric2
// has the same source kind and takes that place over, magnetic gets 1 and heat 2, which fills the
// three places.
TEST_F(AddLinkTest, SameSourceKindReplacesAndAFourthKindIsRefused) {
    const std::string stress = Problem(4, "stress");
    const std::string electric1 = Problem(0, "electric1");
    const std::string electric2 = Problem(0, "electric2");
    const std::string magnetic = Problem(1, "magnetic");
    const std::string heat = Problem(3, "heat");
    const std::string transient = Problem(7, "transient");
    Examples::OpenedProblem p(stress);
    std::string text;
    EXPECT_EQ(p->AddLink(0, electric1, &text, 0.0f), 0) << text;
    EXPECT_EQ(p->AddLink(0, electric2, &text, 0.0f), 0) << text;
    EXPECT_EQ(p->m_nLinks, 1);
    EXPECT_NE(p->m_Links[0].m_szFile.str().find("electric2"), std::string::npos);
    EXPECT_EQ(p->AddLink(1, magnetic, &text, 0.0f), 1) << text;
    EXPECT_EQ(p->AddLink(2, heat, &text, 0.75f), 2) << text;
    EXPECT_FLOAT_EQ(p->m_Links[2].m_fTime, 0.75f);
    EXPECT_EQ(p->m_Links[2].m_nTag, kLinkTagTemperature);
    // A static source keeps no time.
    EXPECT_FLOAT_EQ(p->m_Links[1].m_fTime, -1.0f);
    // A fourth source kind finds no room and changes nothing.
    EXPECT_EQ(p->AddLink(1, transient, &text, 0.0f), -1);
    // The transient source brings magnetic forces just like the record at place 1, but replacing
    // goes by source kind, 7 against 1, so it would need a place of its own.
    EXPECT_EQ(p->m_nLinks, 3);
    EXPECT_EQ(p->m_Links[1].m_nSourceKind, 1);
    // Removing by coupled quantity moves the later links up.
    EXPECT_EQ(p->RemoveLinkOfKind(0), 0);
    EXPECT_EQ(p->m_nLinks, 2);
    EXPECT_EQ(p->m_Links[0].m_nSourceKind, 1);
    EXPECT_EQ(p->m_Links[1].m_nSourceKind, 3);
    EXPECT_EQ(p->RemoveLinkOfKind(0), -1);
}

TEST_F(AddLinkTest, RefusedLinksSayWhyAndRestoreTheCurrentProblem) {
    const std::string stress = Problem(4, "stress");
    const std::string current = Problem(5, "current");
    // This problem has the same square geometry but keeps its own model file, which is enough for
    // message 4004.
    const std::string other = Problem(0, "other", true);
    const std::string axis = Problem(0, "axis", false, 1);
    struct Row {
        const char* name;
        int index;
        std::string file;
        unsigned message;  // 0: no text expected
    };
    const Row rows[] = {
        {"kind the stress problem never receives", 3, current, 0},
        {"caption that does not fit the source", 1, current, 4002},
        {"source on another model", 0, other, 4004},
        {"source of another coordinate class", 0, axis, 4003},
        {"missing source file", 0, dir.File("none.pbm"), 4001},
    };
    Examples::OpenedProblem p(stress);
    auto& services = ProblemSpace::AppServices::Instance();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set again for each row, so that every refusal is checked from the same current problem.
        services.SetLoadingDocument(&*p);
        std::string text;
        EXPECT_EQ(p->AddLink(row.index, row.file, &text, 0.0f), -1);
        EXPECT_EQ(p->m_nLinks, 0);
        EXPECT_EQ(services.GetCurrentProblem(), &*p);
        if (row.message != 0) {
            const std::string format = LoadResString(row.message);
            EXPECT_FALSE(text.empty());
            // Only the first eight characters are compared, because the text may have names filled
            // in where the format still has places for them.
            EXPECT_EQ(text.substr(0, 8), format.substr(0, 8)) << text;
        }
    }
    // The services outlive this test, so they must not keep a pointer to the local problem.
    services.SetLoadingDocument(nullptr);
}

}  // namespace

// The compound contour's building rules: sequences of the user's actions,
// each step's answer and the contour's text after it.
#include "labeltool/app/contour_building.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Table-driven check of the functions that build a contour from edge or block labels. Each case
// plays its steps in order on one contour, so a step's answer depends on what the earlier steps
// left behind. The loop compares each answer with the expected number, and after the last step it
// checks the contour's text and the fields of its stored actions.
enum class ContourStep { addEdge, addBlock, close, reverse, deleteLast, accept };

struct ContourCase {
    const char* name;
    std::vector<std::pair<ContourStep, const char*>> steps;  // label name for adds
    // One entry per step: 0 for an accepted step, otherwise the number of the refusal's message.
    std::vector<unsigned> answers;
    // Only accepted steps show up here, joined by "+"; a refused one leaves no trace.
    std::string text;
};

TEST(ContourBuilding, UsersSequencesAreAcceptedOrRefusedWithTheirMessage) {
    using S = ContourStep;
    // In the first case e3 gets 140 while the close is one of the last two actions (close, change
    // direction). A second reverse moves the close to third from the end, and the same e3 is
    // accepted. Closing is stricter: in "closing twice" the reverse in between does not help, and
    // the answer is 143 again.
    const ContourCase cases[] = {
        {"edges, close, reverse; an edge only after one more reverse",
         {{S::addEdge, "e1"},
          {S::addEdge, "e2"},
          {S::close, ""},
          {S::reverse, ""},
          {S::addEdge, "e3"},
          {S::reverse, ""},
          {S::addEdge, "e3"}},
         {0, 0, 0, 0, 140, 0, 0},
         "e1+e2+close+change direction+change direction+e3"},
        {"an edge right after a close",
         {{S::addEdge, "e1"}, {S::close, ""}, {S::addEdge, "e2"}},
         {0, 0, 140},
         "e1+close"},
        {"blocks never mix with edges and never close, but reverse",
         {{S::addBlock, "b1"},
          {S::addEdge, "e1"},
          {S::close, ""},
          {S::reverse, ""},
          {S::addBlock, "b2"}},
         {0, 139, 142, 0, 0},
         "b1+change direction+b2"},
        {"an edge contour takes no block",
         {{S::addEdge, "e1"}, {S::addBlock, "b1"}},
         {0, 139},
         "e1"},
        {"closing twice",
         {{S::addEdge, "e1"}, {S::close, ""}, {S::close, ""}, {S::reverse, ""}, {S::close, ""}},
         {0, 0, 143, 0, 143},
         "e1+close+change direction"},
        {"delete last after a close re-opens the path",
         {{S::addEdge, "e1"}, {S::close, ""}, {S::deleteLast, ""}, {S::addEdge, "e2"}},
         {0, 0, 0, 0},
         "e1+e2"},
        {"an empty contour refuses everything but adds",
         {{S::close, ""}, {S::reverse, ""}, {S::deleteLast, ""}, {S::accept, ""}},
         {141, 144, 164, 165},
         ""},
        {"one label is enough to accept", {{S::addBlock, "b1"}, {S::accept, ""}}, {0, 0}, "b1"},
    };
    for (const ContourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fatal, because the loop below indexes answers by step number and a shorter list would be
        // read past its end.
        ASSERT_EQ(c.steps.size(), c.answers.size());
        CLContour contour;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            // Copied before the call, since the functions change the contour in place.
            const CLContour before = contour;
            unsigned answer = 0;
            switch (c.steps[i].first) {
                case S::addEdge:
                    answer = TgdContourAdd(contour, c.steps[i].second, kEdgeLabel);
                    break;
                case S::addBlock:
                    answer = TgdContourAdd(contour, c.steps[i].second, kBlockLabel);
                    break;
                case S::close:
                    answer = TgdContourClose(contour);
                    break;
                case S::reverse:
                    answer = TgdContourReverse(contour);
                    break;
                case S::deleteLast:
                    answer = TgdContourDeleteLast(contour);
                    break;
                case S::accept:
                    answer = TgdContourAccept(contour);
                    break;
            }
            EXPECT_EQ(answer, c.answers[i]);
            // A refusal changes nothing.
            if (answer != 0) EXPECT_EQ(contour, before);
        }
        EXPECT_EQ(contour.GetText(), c.text);
        // This flag marks a contour deleted from the document; deleting its last action must not
        // set it.
        EXPECT_FALSE(contour.m_bFlag);
        for (const CLContourAction& action : contour.m_actions) {
            EXPECT_EQ(action.m_label.m_nOwner, kOwnerDataLabel);
            // Closes and direction changes name no label, so their name stays empty and their kind
            // 0, yet the owner checked above is the same as for an added label.
            if (action.m_nAction != kContourAdd) {
                EXPECT_TRUE(action.m_label.m_strName.empty());
                EXPECT_EQ(action.m_label.m_nKind, 0);
            }
        }
    }
}

}  // namespace

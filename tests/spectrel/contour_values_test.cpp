/*
 * Checks how CContourValues samples one quantity along a contour and hands it on as segments
 * scaled to 0..2π. A fake source stands in for the main program: a test sets its fields, the class
 * under test calls it back, and the requests it receives are recorded. The fixture diverts message
 * boxes into a vector, so a refusal is judged by both its return value and its exact text. The
 * tests follow the order of use: Prepare first, then DefaultKey or ReadValues, then Segments.
 */
#include "addins/spectrel/contour_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "addins/spectrel/quantity_catalogue.h"
#include "platform/message_box.h"

namespace {

// A full contour maps onto this range whatever its length, so a distance d becomes d * kTwoPi /
// length. With the fake's length of 3, distance 1.5 becomes π.
constexpr double kTwoPi = 6.283185307179586;

// The main program as the sampling sees it, set up field by field.
struct FakeContourSource : ContourSource {
    // The defaults together describe a source that Prepare accepts: version 5.5, window kind 3,
    // one branch of length 3 and an active problem. Test rows change only what they are about, so
    // altering a default affects many rows at once.
    int major = 5, minor = 5;
    bool window = true;
    int kind = 3;
    bool contour = true;
    double length = 3;
    int branches = 1;
    bool problem = true;
    int type = 1, problemClass = 0;
    // For the three picture quantities -1 stands for nothing shown.
    int colorMap = -1, vectors = -1, tensors = -1, plot = 0;
    HRESULT failAt = S_OK;  // returned by the call named in failing
    // Compared with the literal each override passes to Fail, so it must match one of them
    // exactly. GetValues and ProblemTitle do not consult it; GetValues has valuesResult instead.
    std::string failing;
    ContourValuesAnswer answer;
    HRESULT valuesResult = S_OK;
    // One entry per GetValues call, in call order, including calls that end in a failure code.
    std::vector<std::vector<int>> requests;

    HRESULT Fail(const char* name) const { return failing == name ? failAt : S_OK; }
    // Like the other overrides, this fills its outputs even when it returns a failure, so a caller
    // that ignores the HRESULT would carry on with plausible data.
    HRESULT ProductVersion(int* a, int* b, std::string* shown) override {
        *a = major;
        *b = minor;
        *shown = std::to_string(major) + "." + std::to_string(minor);
        return Fail("version");
    }
    HRESULT ActiveWindowKind(bool* present, int* k) override {
        *present = window;
        *k = kind;
        return Fail("window");
    }
    HRESULT BindContour(int, bool* present) override {
        *present = contour;
        return Fail("contour");
    }
    HRESULT ContourLength(double* l) override {
        *l = length;
        return Fail("length");
    }
    HRESULT ContourBranchCount(int* n) override {
        *n = branches;
        return Fail("branches");
    }
    HRESULT ActiveProblem(bool* present, int* t, int* c) override {
        *present = problem;
        *t = type;
        *c = problemClass;
        return Fail("problem");
    }
    HRESULT FieldPictureQuantities(int* c, int* v, int* t) override {
        *c = colorMap;
        *v = vectors;
        *t = tensors;
        return Fail("picture");
    }
    HRESULT PlotQuantity(int* id) override {
        *id = plot;
        return Fail("plot");
    }
    HRESULT GetValues(const std::vector<int>& request, ContourValuesAnswer* out) override {
        requests.push_back(request);
        *out = answer;
        // Set after the copy, because assigning answer would overwrite it. The text goes only into
        // the caller's object, so answer carries no error into the next call.
        if (FAILED(valuesResult)) out->error = "GetValues: no such thing (E_FAIL)";
        return valuesResult;
    }
    HRESULT ProblemTitle(std::string* title) override {
        *title = "Magnet.pbm";
        return S_OK;
    }

    // Pieces of a straight contour: (distance, value) at both ends.
    void SetPieces(const std::vector<std::array<double, 4>>& pieces) {
        // Starting from a fresh answer drops whatever an earlier call or a test's direct edit left
        // behind, such as a changed column count.
        answer = ContourValuesAnswer{};
        // The flat array holds pieces * columns * ends numbers. For each piece both distances come
        // first, then both values: {0, 3, 1, 2} runs from distance 0 to 3 while the value goes
        // from 1 to 2.
        answer.pieces = static_cast<int>(pieces.size());
        answer.columns = 2;
        answer.ends = 2;
        for (const auto& p : pieces)
            answer.values.insert(answer.values.end(), {p[0], p[1], p[2], p[3]});
    }
};

class ContourValuesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The presenter is global and the lambda captures this, so the previous one is kept and
        // put back in TearDown. Otherwise a later message would write into a destroyed fixture.
        m_previous = SetMessageBoxPresenter([this](const std::string& text, unsigned) {
            messages.push_back(text);
            return kIdOk;
        });
    }
    void TearDown() override {
        SetMessageBoxPresenter(m_previous);
        // Prepare writes the problem's type and class into this shared catalogue, so both are
        // reset to keep one test's problem from reaching the next.
        QuantityCatalogue().ProblemType = 0;
        QuantityCatalogue().ProblemClass = 0;
    }
    std::vector<std::string> messages;

  private:
    MessageBoxPresenter m_previous;
};

TEST_F(ContourValuesTest, PrepareChecksInOrder) {
    struct Row {
        const char* name;
        // A plain function pointer, which works because the row lambdas capture nothing; a row
        // that needs a local variable would need another type here.
        void (*set)(FakeContourSource&);
        // S_FALSE marks a refusal explained to the user, while a failure code is passed on with no
        // message box.
        HRESULT result;
        const char* message;  // "" none
    } rows[] = {
        {"field window with one branch", [](FakeContourSource&) {}, S_OK, ""},
        {"version 5.10 is newer than 5.2", [](FakeContourSource& s) { s.minor = 10; }, S_OK, ""},
        {"version 5.2", [](FakeContourSource& s) { s.minor = 2; }, S_OK, ""},
        {"version 10.0",
         [](FakeContourSource& s) {
             // The minor number 0 is below the required 2, so this row passes only if the major
             // number decides first. The 5.10 row likewise needs 10 and 2 compared as numbers, not
             // as text.
             s.major = 10;
             s.minor = 0;
         },
         S_OK, ""},
        {"version 5.1", [](FakeContourSource& s) { s.minor = 1; }, S_FALSE,
         "Sorry, this add-in requires Calvora version 5.2 or later."},
        {"no version",
         [](FakeContourSource& s) {
             s.major = 0;
             s.minor = 0;
         },
         S_FALSE, "Sorry, this add-in requires Calvora version 5.2 or later."},
        {"no window", [](FakeContourSource& s) { s.window = false; }, S_FALSE,
         "Current window should be a postprocessor window."},
        {"model window", [](FakeContourSource& s) { s.kind = 1; }, S_FALSE,
         "Current window should be a postprocessor window."},
        {"main window", [](FakeContourSource& s) { s.kind = 9; }, S_FALSE,
         "Current window should be a postprocessor window."},
        {"time plot", [](FakeContourSource& s) { s.kind = 7; }, S_FALSE,
         "Please select field picture, XY plot or table for contour."},
        {"time table", [](FakeContourSource& s) { s.kind = 8; }, S_FALSE,
         "Please select field picture, XY plot or table for contour."},
        {"XY plot", [](FakeContourSource& s) { s.kind = 4; }, S_OK, ""},
        {"table", [](FakeContourSource& s) { s.kind = 5; }, S_OK, ""},
        {"no contour", [](FakeContourSource& s) { s.contour = false; }, S_FALSE,
         "Please specify some contour."},
        {"length 0", [](FakeContourSource& s) { s.length = 0; }, S_FALSE,
         "Please specify some contour."},
        {"two branches", [](FakeContourSource& s) { s.branches = 2; }, S_FALSE,
         "Contour should not consist of several parts."},
        {"no active problem", [](FakeContourSource& s) { s.problem = false; }, E_POINTER, ""},
        {"a failing call ends with its code",
         [](FakeContourSource& s) {
             s.failing = "branches";
             s.failAt = E_ACCESSDENIED;
         },
         E_ACCESSDENIED, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture lives for the whole test, so messages from the previous row have to be
        // dropped before the next one is judged.
        messages.clear();
        FakeContourSource source;
        row.set(source);
        CContourValues values(source);
        EXPECT_EQ(values.Prepare(), row.result);
        // Comparing the whole vector also requires that the message appears exactly once.
        if (*row.message)
            EXPECT_EQ(messages, std::vector<std::string>{row.message});
        else
            EXPECT_TRUE(messages.empty());
    }
    // The successful rows above used type 1 and class 0, so finding 6 and 1 in the catalogue shows
    // that this Prepare call stored them.
    FakeContourSource source;
    source.type = 6;
    source.problemClass = 1;
    CContourValues values(source);
    ASSERT_EQ(values.Prepare(), S_OK);
    EXPECT_EQ(QuantityCatalogue().ProblemType, 6);
    EXPECT_EQ(QuantityCatalogue().ProblemClass, 1);
}

// The rows fix the precedence: in a field picture the colour map wins over vectors, tensors count
// only for problem type 4, and key 5 is the fallback. The table row sets a colour map and a plot
// quantity and still expects 5, so neither is used for that window kind.
TEST_F(ContourValuesTest, DefaultKeyIsWhatTheWindowShows) {
    struct Row {
        const char* name;
        int kind, type, colorMap, vectors, tensors, plot;
        int key;
    } rows[] = {
        {"colour map first", 3, 1, 2, 3, -1, 0, 1006},
        {"vectors without a colour map", 3, 1, -1, 4, -1, 0, 7},
        {"nothing shown: the potential", 3, 1, -1, -1, -1, 0, 5},
        {"tensors of a stress problem", 3, 4, -1, -1, 206, 0, 4012},
        {"tensors count only in stress problems", 3, 1, -1, -1, 206, 0, 5},
        {"an id no quantity answers", 3, 1, 105, -1, -1, 0, 5},
        {"XY plot's first curve", 4, 1, -1, -1, -1, 16, 3007},
        {"table", 5, 1, 2, -1, -1, 16, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeContourSource source;
        source.kind = row.kind;
        source.type = row.type;
        source.colorMap = row.colorMap;
        source.vectors = row.vectors;
        source.tensors = row.tensors;
        source.plot = row.plot;
        CContourValues values(source);
        ASSERT_EQ(values.Prepare(), S_OK);
        int key = 0;
        ASSERT_EQ(values.DefaultKey(&key), S_OK);
        EXPECT_EQ(key, row.key);
    }
}

// A gap is measured after scaling, against a limit of 0.01 radians. With length 3 that is about
// 0.00477 model units, so the 0.0099 and 0.0101 rows sit just either side of it. The limit also
// covers both ends of the contour: a first piece starting at 0.1 is already about 0.21 radians
// late.
TEST_F(ContourValuesTest, ReadValuesScalesPiecesAndRefusesGaps) {
    // Marks a missing value. In its row the pieces join without gaps, so the message must come
    // from the value itself; the number in "#1" counts from zero and names the second piece.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string notCalculated =
        "Sorry, field is not calculated for some points at the contour.\n\nPlease specify another "
        "contour.";
    struct Row {
        const char* name;
        std::vector<std::array<double, 4>> pieces;  // x0, x1, y0, y1 in model units
        bool ok;
        std::string message;
    } rows[] = {
        {"three elements", {{0, 1, 1, 2}, {1, 2, 2, 4}, {2, 3, 4, 1}}, true, ""},
        {"a gap just under 0.01 radians",
         {{0, 1.5, 0, 0}, {1.5 + 0.0099 * 3 / kTwoPi, 3, 0, 0}},
         true,
         ""},
        {"a gap just over 0.01 radians",
         {{0, 1.5, 0, 0}, {1.5 + 0.0101 * 3 / kTwoPi, 3, 0, 0}},
         false,
         notCalculated},
        {"overlapping pieces", {{0, 1.6, 0, 0}, {1.5, 3, 0, 0}}, true, ""},
        {"a gap in the middle", {{0, 1, 0, 0}, {1.2, 3, 0, 0}}, false, notCalculated},
        {"the first piece not at the start", {{0.1, 3, 0, 0}}, false, notCalculated},
        {"the last stretch outside the solved region",
         {{0, 1, 0, 0}, {1, 2.5, 0, 0}},
         false,
         notCalculated},
        {"no pieces", {}, false, notCalculated},
        {"a piece without values",
         {{0, 1, 0, 0}, {1, 2, nan, 0}, {2, 3, 0, 0}},
         false,
         "Cannot get values at contour.\n\n(Data at section #1 are unavailable)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        messages.clear();
        FakeContourSource source;
        CContourValues values(source);
        ASSERT_EQ(values.Prepare(), S_OK);
        // This works after construction because CContourValues refers to the source instead of
        // copying it. The source is declared first and therefore outlives it.
        source.SetPieces(row.pieces);
        EXPECT_EQ(values.ReadValues(1006), row.ok);
        ASSERT_EQ(source.requests.size(), 1u);
        // Key 1006 asks for quantity 2, the same pair that the colour map row of the DefaultKey
        // test expects. The quantity comes second in the request, matching the value column that
        // follows the distances.
        EXPECT_EQ(source.requests[0], (std::vector<int>{1002, 2}));
        if (row.ok) {
            EXPECT_TRUE(messages.empty());
            ASSERT_EQ(values.Segments().size(), row.pieces.size());
            EXPECT_DOUBLE_EQ(values.Segments().front().X0, 0);
            EXPECT_DOUBLE_EQ(values.Segments().back().X1, kTwoPi);
            // Only distances are scaled; the values arrive unchanged.
            EXPECT_DOUBLE_EQ(values.Segments()[0].Y1, row.pieces[0][3]);
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{row.message});
            // Nothing had been read into this new object, so a refused read leaves it empty. The
            // next test covers a refusal after a successful read.
            EXPECT_TRUE(values.Segments().empty());
        }
    }
}

// One object goes through a good read and then three failures, each with a different cause, and
// must still hold the result of the good one.
TEST_F(ContourValuesTest, ReadValuesReportsBadAnswersAndKeepsThePreviousValues) {
    FakeContourSource source;
    CContourValues values(source);
    ASSERT_EQ(values.Prepare(), S_OK);
    source.SetPieces({{0, 3, 1, 2}});
    ASSERT_TRUE(values.ReadValues(5));
    // A request the program answers with one column only.
    source.answer.columns = 1;
    // One piece with one column and two ends makes two numbers, so the array agrees with its
    // counts and only the missing column is wrong.
    source.answer.values.resize(2);
    EXPECT_FALSE(values.ReadValues(5));
    // A failing request.
    source.SetPieces({{0, 3, 1, 2}});
    // This is kept outside answer, so SetPieces does not reset it and the next case has to restore
    // S_OK itself.
    source.valuesResult = E_FAIL;
    EXPECT_FALSE(values.ReadValues(5));
    // A key whose quantity names no value (the stress tensor as a whole).
    source.valuesResult = S_OK;
    // The source would answer this request properly, so the refusal can come only from the key.
    EXPECT_FALSE(values.ReadValues(12));
    // The messages were never cleared, so this list also shows that the first, successful read
    // displayed nothing.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Cannot get values at contour.\n\nValue cannot be calculated.",
                            "Cannot get values at contour.\n\nError in method GetValuesArray:\n"
                            "GetValues: no such thing (E_FAIL)",
                            "Cannot get values at contour.\n\nValue cannot be calculated."}));
    ASSERT_EQ(values.Segments().size(), 1u);
    EXPECT_DOUBLE_EQ(values.Segments()[0].Y1, 2);
}

}  // namespace

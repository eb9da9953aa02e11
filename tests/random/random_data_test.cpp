// The Random iterator's chain of points against hand-worked curves and
// texts, the exchange file on good and hostile input, and the Linear
// stepping at the edges of its range.

#include "study/random/random_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "study/random/linear_steps.h"
#include "tests/fifo_watchdog.h"
#include "tests/temp_dir.h"

namespace {

// Checks the chain of points, its text form, its exchange file and the Linear stepping, mostly
// through tables whose rows each start from fresh data. RandomChain builds a chain through Init,
// AddPoint and SetSmooth, and RandomPoints reads it back for exact comparison. Curve values are
// compared with a second evaluation, RandomCasteljau, which shares no code with RandomData. Text
// goes from Save through Write, Read and Load and must come back the same. Where input is refused,
// the tests also look at what the call was given to fill, since a failure must leave it as it was.
RandomData RandomChain(std::vector<double> points, bool smooth, double min = 0, double max = 1) {
    RandomData data;
    data.Init(min, max, points.front(), points.back());
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        data.AddPoint(points[i], static_cast<int>(i));
    data.SetSmooth(smooth);
    return data;
}

// Items are numbered from 1 to Count; a number outside that range would read as 0 and not fail.
std::vector<double> RandomPoints(const RandomData& data) {
    std::vector<double> out;
    for (int i = 1; i <= data.Count(); ++i) out.push_back(data.Item(i));
    return out;
}

// An independent evaluation of the smooth curve: the Bezier segments from
// their control points by de Casteljau's construction.
double RandomCasteljau(std::vector<double> control, double t) {
    while (control.size() > 1) {
        // Working upwards in place is right because control[i + 1] still holds its old value when
        // control[i] is replaced. {0, 1, 1} at 0.5 becomes {0.5, 1} and then 0.75.
        for (std::size_t i = 0; i + 1 < control.size(); ++i)
            control[i] = (1 - t) * control[i] + t * control[i + 1];
        control.pop_back();
    }
    return control[0];
}

TEST(RandomData, TheCurvePassesThePointsAndBendsAsItsSegmentsSay) {
    // With equal ends the tangent at the inner point is flat, so both halves have the control
    // value 1. Their middles are 0.25 * 0 + 0.5 * 1 + 0.25 * 1 = 0.75.
    const RandomData hump = RandomChain({0, 1, 0}, true);
    // x counts in point numbers: 1.5 is halfway from point 1 to point 2. Left of 1 and right of n
    // the curve gives 0 here.
    struct Row {
        const char* name;
        double x;
        double y;
    } rows[] = {
        {"first segment middle", 1.5, 0.75},
        {"last segment middle", 2.5, 0.75},
        {"at point 1", 1, 0},
        {"at point n", 3, 0},
        {"left of the chain", 0.5, 0},
        {"far right", 6, 0},
        {"at the inner point", 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(hump.Ordinate(row.x), row.y);
    }
    // Four points: the middle segment is the cubic with Catmull-Rom
    // tangents, the ends are quadratic.
    const std::vector<double> p = {0, 2, 1, 5};
    const RandomData four = RandomChain(p, true, 0, 5);
    for (double t : {0.1, 0.5, 0.9}) {
        SCOPED_TRACE(t);
        // The control value is 2 - (1 - 0) / 4 = 1.75, so the quadratic arrives at point 2 with
        // slope 2 * (2 - 1.75) = 0.5, half the difference of the neighbours.
        EXPECT_NEAR(four.Ordinate(1 + t),
                    RandomCasteljau({p[0], p[1] - (p[2] - p[0]) / 4, p[1]}, t), 1e-12);
        // The cubic has control values 2 + 1/6 and 1 - 3/6. It leaves point 2 with slope 3 * 1/6 =
        // 0.5 and reaches point 3 with 3 * (1 - 0.5) = 1.5, the slopes of the quadratics on either
        // side, so the curve has no corner.
        EXPECT_NEAR(
            four.Ordinate(2 + t),
            RandomCasteljau({p[1], p[1] + (p[2] - p[0]) / 6, p[2] - (p[3] - p[1]) / 6, p[2]}, t),
            1e-12);
        EXPECT_NEAR(four.Ordinate(3 + t),
                    RandomCasteljau({p[2], p[2] + (p[3] - p[1]) / 4, p[3]}, t), 1e-12);
        // Without smoothing the same segment is the chord from 2 down to 1, for instance 1.5 in
        // its middle.
        EXPECT_NEAR(RandomChain(p, false, 0, 5).Ordinate(2 + t), 2 + t * (1 - 2), 1e-12);
    }
    // Two points are straight whatever the flag says.
    EXPECT_DOUBLE_EQ(RandomChain({0, 1}, true).Ordinate(1.25), 0.25);
}

TEST(RandomData, EditsKeepAtLeastTwoPointsAndTheirOrder) {
    RandomData data = RandomChain({0, 1}, false);
    data.Divide();
    EXPECT_EQ(RandomPoints(data), (std::vector<double>{0, 0.5, 1}));
    // Point 2 goes, which leaves the two ends; the next deletion is then refused.
    data.DelPoint(2);
    data.DelPoint(1);
    EXPECT_EQ(RandomPoints(data), (std::vector<double>{0, 1})) << "never below two";
}

TEST(RandomData, PointOperationsFollowTheirNumbers) {
    // The number given to AddPoint is that of the point to insert after, and a number outside 0 to
    // n appends. DelPoint and SetItem ignore a number that is not in the chain. Stretching keeps a
    // point's relative place: 0.5 is halfway in 0 to 1 and becomes 3, halfway in 2 to 4.
    struct Row {
        const char* name;
        // Lambdas without captures convert to a plain function pointer, so a row can hold its
        // edit.
        void (*edit)(RandomData&);
        std::vector<double> points;
    } rows[] = {
        {"add after 1", [](RandomData& d) { d.AddPoint(9, 1); }, {0, 9, 0.5, 1}},
        {"add after 0 goes first", [](RandomData& d) { d.AddPoint(9, 0); }, {9, 0, 0.5, 1}},
        {"add after n appends", [](RandomData& d) { d.AddPoint(9, 3); }, {0, 0.5, 1, 9}},
        {"add past n appends", [](RandomData& d) { d.AddPoint(9, 7); }, {0, 0.5, 1, 9}},
        {"add below 0 appends", [](RandomData& d) { d.AddPoint(9, -1); }, {0, 0.5, 1, 9}},
        {"delete inner", [](RandomData& d) { d.DelPoint(2); }, {0, 1}},
        {"delete outside", [](RandomData& d) { d.DelPoint(4); }, {0, 0.5, 1}},
        {"write outside", [](RandomData& d) { d.SetItem(0, 5); }, {0, 0.5, 1}},
        {"clear", [](RandomData& d) { d.Clear(); }, {0, 1}},
        {"divide three", [](RandomData& d) { d.Divide(); }, {0, 0.25, 0.5, 0.75, 1}},
        {"stretch 0-1 onto 2-4", [](RandomData& d) { d.SetMinMax(2, 4, true); }, {2, 3, 4}},
        {"refused range", [](RandomData& d) { d.SetMinMax(4, 4, true); }, {0, 0.5, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RandomData data = RandomChain({0, 0.5, 1}, false);
        row.edit(data);
        EXPECT_EQ(RandomPoints(data), row.points);
        // Min stays below Max through all the edits, also after the refused range of 4 to 4.
        EXPECT_LT(data.Min(), data.Max());
    }
    RandomData data = RandomChain({2, 3.5, 5}, true, 2, 5);
    data.SetMinMax(0, 10, true);
    // 3.5 is halfway from 2 to 5, so it moves to halfway from 0 to 10.
    EXPECT_DOUBLE_EQ(data.Item(2), 5);
    // Numbers just outside the three points read as 0.
    EXPECT_EQ(data.Item(0), 0);
    EXPECT_EQ(data.Item(4), 0);
    EXPECT_EQ(RandomChain({3, 1, 2}, true).Sorted(), (std::vector<double>{1, 2, 3}));
    RandomData init;
    // Equal limits are refused and replaced by 0 and 1, while the points are taken as given, even
    // though 7 and 8 lie outside that range.
    init.Init(5, 5, 7, 8);
    EXPECT_EQ(init.Min(), 0);
    EXPECT_EQ(init.Max(), 1);
    EXPECT_EQ(RandomPoints(init), (std::vector<double>{7, 8}));
}

TEST(RandomData, TheDataTextRoundTripsAndABadTextChangesNothing) {
    // The text drops the zero before the decimal point and writes exponents with a capital E, a
    // sign and at least two digits. Points may lie outside Min and Max, as in the last row, whose
    // end point is above its Max of 1E+308.
    struct Good {
        const char* name;
        RandomData data;
        const char* text;
    } goods[] = {
        {"smooth three", RandomChain({0, 0.25, 1}, true), "Random 0 1 3 Smooth 0 1 ;.25;"},
        {"straight two", RandomChain({0, 1}, false), "Random 0 1 2 Linear 0 1 ;"},
        {"negatives and exponents", RandomChain({-0.5, 1e-7, 2e20}, false, -1, 3e20),
         "Random -1 3E+20 3 Linear -.5 2E+20 ;1E-07;"},
        // Points that fifteen digits would change: each is written with the
        // digits it needs to read back as itself, and no more.
        {"seventeen digits", RandomChain({0, 9.9999999777777779e+19, 1e20}, false, 0, 1e20),
         "Random 0 1E+20 3 Linear 0 1E+20 ;9.999999977777778E+19;"},
        {"sums and thirds", RandomChain({0.1 + 0.2, 1.0 / 3, -2.0 / 3 * 1e-7}, true, -1, 1),
         "Random -1 1 3 Smooth .30000000000000004 -6.666666666666665E-08 ;.3333333333333333;"},
        {"the ends of the range", RandomChain({5e-324, 1.7976931348623157e308}, false, 0, 1e308),
         "Random 0 1E+308 2 Linear 5E-324 1.7976931348623157E+308 ;"},
    };
    for (const Good& good : goods) {
        SCOPED_TRACE(good.name);
        EXPECT_EQ(good.data.Save(), good.text);
        // The target starts with another count, other values, another range and the opposite curve
        // flag, so anything that Load fails to replace shows up below.
        RandomData read = RandomChain({5, 6, 7, 8}, !good.data.Smooth(), 4, 9);
        ASSERT_EQ(read.Load(good.text), RandomData::LoadResult::kLoaded);
        // Compared without tolerance: the text must give back the very same doubles.
        EXPECT_EQ(RandomPoints(read), RandomPoints(good.data));
        EXPECT_EQ(read.Min(), good.data.Min());
        EXPECT_EQ(read.Max(), good.data.Max());
        EXPECT_EQ(read.Smooth(), good.data.Smooth());
        EXPECT_EQ(read.Save(), good.text);
    }
    // Text that does not begin with the exact word Random is kNotRandom; text that does but cannot
    // be used is kBad. Seven fields are needed, and the count must match the points present: 4
    // promises two inner points where one is given.
    struct Bad {
        const char* name;
        std::string text;
        RandomData::LoadResult result;
    } bads[] = {
        {"lower case", "random 0 1 2 Linear 0 1 ;", RandomData::LoadResult::kNotRandom},
        {"empty", "", RandomData::LoadResult::kNotRandom},
        {"six fields", "Random 0 1 2 Linear 0", RandomData::LoadResult::kBad},
        {"count not an integer", "Random 0 1 2.5 Linear 0 1 ;", RandomData::LoadResult::kBad},
        {"count promises more", "Random 0 1 4 Linear 0 1 ;.5;", RandomData::LoadResult::kBad},
        {"huge count", "Random 0 1 999999999 Linear 0 1 ;.5;", RandomData::LoadResult::kBad},
        {"too long", "Random 0 1 2 Linear 0 1 ;" + std::string(RandomData::kMaxTextBytes, ' '),
         RandomData::LoadResult::kBad},
    };
    for (const Bad& bad : bads) {
        SCOPED_TRACE(bad.name);
        RandomData data = RandomChain({0, 0.3, 1}, true);
        // The saved text holds the range, the flag and the points, so comparing it afterwards
        // covers the whole state.
        const std::string before = data.Save();
        std::string error;
        EXPECT_EQ(data.Load(bad.text, &error), bad.result);
        EXPECT_EQ(data.Save(), before);
        // The error text is filled for kBad and stays empty for kNotRandom.
        EXPECT_EQ(error.empty(), bad.result != RandomData::LoadResult::kBad);
    }
    // Fields read as Val reads them: junk after a number, none at all.
    RandomData lenient;
    // 0x reads as 0 and x, having no digits, also as 0, which gives the points 1, 0, 2. A kind of
    // curve other than Smooth counts as straight.
    ASSERT_EQ(lenient.Load("Random 0x 2 3 Straight 1 2 ;x;"), RandomData::LoadResult::kLoaded);
    EXPECT_EQ(RandomPoints(lenient), (std::vector<double>{1, 0, 2}));
    EXPECT_FALSE(lenient.Smooth());
    EXPECT_EQ(lenient.Max(), 2);
}

TEST(RandomExchangeFile, RoundTripsByteForByteAndRefusesHostileFiles) {
    test_support::TempDir dir;
    const std::string text = "Random 0 1 3 Smooth 0 1 ;.25;";
    const std::string path = dir.File("points.akc");
    // A longer file keeps its tail.
    std::ofstream(path, std::ios::binary) << std::string(100, 'z');
    std::string error;
    ASSERT_TRUE(RandomExchangeFile::Write(path, text, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The record takes 2 + 29 = 31 bytes. The file had 100 and Write does not shorten it, so 69
    // bytes of the old content remain.
    ASSERT_EQ(bytes.size(), 100u);
    // The length comes first in two bytes, low byte first: 29 is stored as 29, 0.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), text.size());
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes.substr(2, text.size()), text);
    EXPECT_EQ(bytes.substr(2 + text.size()), std::string(100 - 2 - text.size(), 'z'));
    std::string read;
    // Read goes by the stored length, so the tail left in the file does not reach the text.
    ASSERT_TRUE(RandomExchangeFile::Read(path, read, &error)) << error;
    EXPECT_EQ(read, text);
    // A fresh file holds exactly the record.
    const std::string fresh = dir.File("fresh.akc");
    ASSERT_TRUE(RandomExchangeFile::Write(fresh, text, &error));
    EXPECT_EQ(std::filesystem::file_size(fresh), text.size() + 2);

    // Takes the stored length and the number of bytes that follow separately, so that a row can
    // make them disagree. 16382 is 0x3FFE and is stored as FE 3F.
    auto record = [](std::size_t length, std::size_t present) {
        std::string bytes{static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
        return bytes + std::string(present, 'a');
    };
    // The longest record is 16382 bytes, which with its length makes a file of 16384. A stored
    // length is refused when it exceeds that limit or when fewer bytes follow than it says.
    struct Row {
        const char* name;
        std::string bytes;
        bool readable;
    } rows[] = {
        {"the longest record", record(16382, 16382), true},
        {"one byte more", record(16383, 16383), false},
        {"largest length", record(65535, 10), false},
        {"truncated", record(10, 9), false},
        {"no length", std::string(1, 'a'), false},
        {"empty file", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = dir.File("hostile.akc");
        // The rows share one file name, so it must be emptied for each: bytes left from a longer
        // record would complete the truncated one.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << row.bytes;
        std::string got = "unchanged";
        error.clear();
        EXPECT_EQ(RandomExchangeFile::Read(file, got, &error), row.readable);
        EXPECT_EQ(error.empty(), row.readable);
        // On failure the caller's text keeps what it held.
        if (!row.readable) EXPECT_EQ(got, "unchanged");
    }
    // Points whose text grows when written again (empty points are written
    // as "0") are imported only while they still fit an exchange file.
    struct PointsRow {
        const char* name;
        std::string text;
        bool imported;
    } points[] = {
        {"empty points that fit again", "Random 0 1 8000 Smooth 0 1 ;" + std::string(7998, ';'),
         true},
        {"empty points that would not fit again",
         "Random 0 1 8200 Smooth 0 1 ;" + std::string(8198, ';'), false},
        {"another iterator's text", "Linear 0 1", false},
    };
    // An empty point takes one byte when read and two when saved as "0;". 8000 points have 7998
    // inner ones and save as 28 + 2 * 7998 = 16024 bytes, within 16382. 8200 points save as 28 + 2
    // * 8198 = 16424 and are refused, although the text read has just 8226.
    for (const PointsRow& row : points) {
        SCOPED_TRACE(row.name);
        const std::string file = dir.File("points.akc");
        // Write would keep the tail of a longer file, so the old one is removed and the file holds
        // this record alone.
        std::filesystem::remove(file);
        ASSERT_TRUE(RandomExchangeFile::Write(file, row.text, &error)) << error;
        RandomData data;
        // Two points that no row contains, so a refused import can be told from one that took
        // effect.
        data.Init(0, 1, 0.25, 0.75);
        error.clear();
        EXPECT_EQ(RandomExchangeFile::ReadPoints(file, data, &error), row.imported) << error;
        if (!row.imported) {
            EXPECT_EQ(data.Count(), 2) << "nothing changed";
            continue;
        }
        const std::string again = dir.File("again.akc");
        std::filesystem::remove(again);
        // What was imported must also survive being saved, written and read once more.
        ASSERT_TRUE(RandomExchangeFile::Write(again, data.Save(), &error)) << error;
        RandomData back;
        ASSERT_TRUE(RandomExchangeFile::ReadPoints(again, back, &error)) << error;
        EXPECT_EQ(back.Save(), data.Save());
    }
    // A file a fuzz run found: its points need seventeen digits.
    {
        RandomData found;
        ASSERT_TRUE(RandomExchangeFile::ReadPoints(
            std::string(CALVORA_FIXTURES_DIR) + "/random/points-need-seventeen-digits.akc", found,
            &error))
            << error;
        const std::string again = dir.File("found.akc");
        ASSERT_TRUE(RandomExchangeFile::Write(again, found.Save(), &error)) << error;
        RandomData back;
        ASSERT_TRUE(RandomExchangeFile::ReadPoints(again, back, &error)) << error;
        // Exact comparison of the points: a digit lost on saving would change a value and fail
        // here.
        EXPECT_EQ(RandomPoints(back), RandomPoints(found));
        EXPECT_EQ(back.Min(), found.Min());
        EXPECT_EQ(back.Max(), found.Max());
    }
    // One byte above the limit is refused before the file is opened for writing, so no file
    // appears.
    EXPECT_FALSE(RandomExchangeFile::Write(dir.File("long.akc"), std::string(16383, 'a'), &error));
    EXPECT_FALSE(std::filesystem::exists(dir.File("long.akc")));
    EXPECT_FALSE(RandomExchangeFile::Read(dir.File("missing.akc"), read, &error));
}

// An exchange file name that stands for a FIFO is refused in the open's
// words, before it is opened: never waited on when read, never written into
// (a write into it would go to whoever reads the pipe, not into a file).
// No writer ever comes to these FIFOs.
TEST(RandomExchangeFile, AFifoIsRefusedInWordsAndNeverWaitedOn) {
    test_support::TempDir dir;
    struct Row {
        const char* name;
        const char* file;
        // Brings the three operations to one form: take a path, fill the error, return success.
        // What a read would deliver is dropped, since success itself is already a failure of the
        // test.
        std::function<bool(const std::string&, std::string*)> use;
    };
    const Row rows[] = {
        {"read", "read.akc",
         [](const std::string& path, std::string* error) {
             std::string text;
             return RandomExchangeFile::Read(path, text, error);
         }},
        {"points read", "points.akc",
         [](const std::string& path, std::string* error) {
             RandomData points;
             return RandomExchangeFile::ReadPoints(path, points, error);
         }},
        {"write", "write.akc",
         [](const std::string& path, std::string* error) {
             return RandomExchangeFile::Write(path, "0;1;2", error);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string fifo = dir.File(row.file);
        // Each row has its own file name, because mkfifo fails when the name already exists.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Starts as true so that an operation that did not finish cannot pass for one that
        // refused.
        bool done = true;
        std::string error;
        const bool waited =
            test_support::ReaderWaitedOnFifo({fifo}, [&] { done = row.use(fifo, &error); });
        EXPECT_FALSE(waited);
        EXPECT_FALSE(done);
        // The error begins with the path, so the user can see which file was meant.
        EXPECT_EQ(error, fifo + " is a named pipe (FIFO), not a regular file");
    }
}

TEST(LinearSteps, StepsFromMinToMaxAndRefusesABadStep) {
    // Values are min + k * step as long as they do not pass max: with 0.3 the next would be 1.2,
    // so 0.9 is the last. With tenths, rounding must not cost the eleventh value, 1. A min above
    // max is accepted and gives no values.
    struct Row {
        const char* name;
        double min, max, step;
        std::vector<double> values;
    } rows[] = {
        {"quarters", 0, 1, 0.25, {0, 0.25, 0.5, 0.75, 1}},
        {"not reaching max", 0, 1, 0.3, {0, 0.3, 0.6, 0.9}},
        {"tenths end at one",
         0,
         1,
         0.1,
         {0, .1, .2, .30000000000000004, .4, .5, .6000000000000001, .7000000000000001, .8, .9, 1}},
        {"one value", 2, 2, 1, {2}},
        {"min above max", 3, 2, 1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LinearSteps steps;
        std::string error;
        ASSERT_TRUE(steps.Set(row.min, row.max, row.step, &error)) << error;
        // Fatal, so that the loop below does not index past the expected values.
        ASSERT_EQ(steps.Count(), static_cast<int>(row.values.size()));
        for (int k = 0; k < steps.Count(); ++k) EXPECT_DOUBLE_EQ(steps.Value(k), row.values[k]);
    }
    // A step must be finite and above zero and the limits finite. 1e-9 over 0 to 1 would make
    // about a billion values, which is refused as too many.
    struct Refused {
        const char* name;
        double min, max, step;
    } refused[] = {{"zero step", 0, 1, 0},           {"negative step", 0, 1, -1},
                   {"nan step", 0, 1, NAN},          {"infinite step", 0, 1, INFINITY},
                   {"infinite max", 0, INFINITY, 1}, {"too many", 0, 1, 1e-9}};
    for (const Refused& row : refused) {
        SCOPED_TRACE(row.name);
        LinearSteps steps;
        // Sets a good range first, with the values 0, 0.5 and 1, so that the count of 3 afterwards
        // shows that the refused call left it alone.
        ASSERT_TRUE(steps.Set(0, 1, 0.5, nullptr));
        std::string error;
        EXPECT_FALSE(steps.Set(row.min, row.max, row.step, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(steps.Count(), 3) << "a refused step changes nothing";
    }
}

}  // namespace

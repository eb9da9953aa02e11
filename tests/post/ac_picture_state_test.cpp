// The AC picture state in the picture-state file: a round trip of every
// setting, the phase and the contour, other problem types' chunks kept by
// a save, lengths kept in metres across a unit change, and damaged files
// refused whole.

#include "post/eddy/ac_picture_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "post/contour.h"
#include "post/eddy/harmonic_results.h"
#include "tests/post/family_results_fixture.h"
#include "tests/temp_dir.h"

namespace {

using ShowSpaceEddy::AcPictureState;
using ShowSpaceEddy::CStatus;

// The solved slab is static, so the suite solves it once and the tests share it. The temporary
// directory is an ordinary member, and gtest builds a new fixture object for each test, so no test
// sees another's state files.
class AcPictureStateFile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_slab = new family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>("ac_slab");
    }
    static void TearDownTestSuite() {
        delete s_slab;
        s_slab = nullptr;
    }
    // A fatal assertion here keeps the test body from running, so no test asks an unsolved slab
    // for its document.
    void SetUp() override { ASSERT_TRUE(s_slab->Ok()) << s_slab->Error(); }

    // A state that differs from the defaults everywhere.
    static AcPictureState Edited(ShowSpace::CContour* contour) {
        // The document pointer is left at its default; a test that saves a contour sets it itself.
        AcPictureState s;
        s.problemType = 6;
        // Rectangles and the grid step below are therefore millimetres: the visible left edge of
        // -4 stands for -0.004 m.
        s.unitsPerMetre = 1000.0;  // millimetres
        s.modelRect = {-10.0f, 0.0f, 10.0f, 20.0f};
        s.visibleRect = {-4.0f, 2.0f, 6.0f, 9.0f};
        s.pickTolerance = 0.25;
        s.layers = ShowSpaceEddy::kAcLayerColourMap | ShowSpaceEddy::kAcLayerVectors90 |
                   ShowSpaceEddy::kAcLayerMesh;
        s.colourQuantity = 34;
        s.vectorKind = 3;
        s.settings.levels = 12;
        // Each index gets its own pair, so a range restored into the wrong slot shows up. Index 3,
        // for instance, gets -6 to 8. The lower bound stays below the upper one throughout.
        for (int i = 0; i < ShowSpaceEddy::kLocalValueCount; ++i) {
            s.settings.range[i][0] = -1.5f * static_cast<float>(i + 1);
            s.settings.range[i][1] = 2.0f * static_cast<float>(i + 1);
        }
        s.settings.gridStep = 0.5f;
        for (int j = 0; j < ShowSpaceEddy::kAcVectorKinds; ++j)
            s.settings.vectorScale[j] = 0.1f * static_cast<float>(j + 1);
        s.settings.isolineStep = 0.05f;
        // A phase of 30 degrees: cosine about 0.866, sine 0.5. The two differ, so swapping them
        // would be noticed.
        s.phaseCos = std::cos(30.0 * 3.141592653589793 / 180.0);
        s.phaseSin = std::sin(30.0 * 3.141592653589793 / 180.0);
        s.contour = contour;
        // A null contour also turns off the request to save one, so the two fields agree.
        s.saveContour = contour != nullptr;
        return s;
    }

    static inline family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* s_slab = nullptr;
    test_support::TempDir m_dir;
};

// The settings must match exactly, while the phase and the rectangle may differ by a small
// rounding. Of the visible rectangle two opposite corners' coordinates stand for the whole; the
// model rectangle, the pick tolerance and the contour are not compared.
void ExpectSameState(const AcPictureState& a, const AcPictureState& b) {
    EXPECT_EQ(a.layers, b.layers);
    EXPECT_EQ(a.colourQuantity, b.colourQuantity);
    EXPECT_EQ(a.vectorKind, b.vectorKind);
    EXPECT_TRUE(a.settings == b.settings);
    EXPECT_NEAR(a.phaseCos, b.phaseCos, 1e-6);
    EXPECT_NEAR(a.phaseSin, b.phaseSin, 1e-6);
    EXPECT_NEAR(a.visibleRect.x0, b.visibleRect.x0, 1e-4);
    EXPECT_NEAR(a.visibleRect.y1, b.visibleRect.y1, 1e-4);
}

TEST_F(AcPictureStateFile, RoundTripKeepsEverySettingThePhaseAndTheContour) {
    ShowSpaceEddy::ShowDoc& doc = s_slab->Document();
    ShowSpace::CContour contour(&doc);
    ShowSpace::CBranch* b = contour.AddBranch();
    // Two joined segments, each 0.01 m long, give the 0.02 m checked after the restore.
    b->AddLinePart(-0.005f, 0.005f, 0, nullptr, 0.005f, 0.005f, 0, nullptr, 0.0);
    b->AddLinePart(0.005f, 0.005f, 0, nullptr, 0.005f, 0.015f, 0, nullptr, 0.0);
    contour.Recompute();
    AcPictureState saved = Edited(&contour);
    // The contour is drawn in metres, so the millimetre lengths from the helper are replaced by
    // the same lengths in metres: a grid step of 0.5 mm becomes 0.0005.
    saved.unitsPerMetre = 1.0;
    saved.modelRect = {-0.01f, 0.0f, 0.01f, 0.02f};
    saved.visibleRect = {-0.004f, 0.002f, 0.006f, 0.009f};
    saved.settings.gridStep = 0.0005f;
    saved.doc = &doc;
    const std::string path = m_dir.File("state.pst");
    CStatus save(saved, path);
    ASSERT_TRUE(save.Save()) << save.LastError();

    ShowSpace::CContour restoredContour(&doc);
    AcPictureState restored;
    // The problem type must be set before restoring, since it selects which chunk of the file is
    // read.
    restored.problemType = 6;
    restored.contour = &restoredContour;
    restored.doc = &doc;
    CStatus load(restored, path);
    ASSERT_TRUE(load.Restore()) << load.LastError();
    EXPECT_TRUE(load.LoadInfo().settingsFound);
    EXPECT_TRUE(load.LoadInfo().contourFound);
    ExpectSameState(restored, saved);
    // With exactly one branch, the length the lambda below stores is that branch's and not just
    // the last of several.
    ASSERT_EQ(restoredContour.BranchCount(), 1);
    double length = 0.0;
    restoredContour.ForEachBranch(
        [&](const ShowSpace::CBranch* branch) { length = branch->length; });
    EXPECT_NEAR(length, 0.02, 1e-6);
}

TEST_F(AcPictureStateFile, LengthsAreKeptInMetresAcrossAUnitChange) {
    const std::string path = m_dir.File("units.pst");
    AcPictureState millimetres = Edited(nullptr);
    CStatus save(millimetres, path);
    ASSERT_TRUE(save.Save()) << save.LastError();
    AcPictureState metres;
    metres.problemType = 6;
    metres.unitsPerMetre = 1.0;
    CStatus load(metres, path);
    ASSERT_TRUE(load.Restore()) << load.LastError();
    // Saved as -4 at 1000 units per metre, so -4 / 1000 = -0.004 at one unit per metre.
    EXPECT_NEAR(metres.visibleRect.x0, -0.004, 1e-7);
    EXPECT_NEAR(metres.visibleRect.y1, 0.009, 1e-7);
    EXPECT_NEAR(metres.settings.gridStep, 0.0005, 1e-9);
    // Scales and the isoline step are values, not lengths.
    EXPECT_FLOAT_EQ(metres.settings.isolineStep, 0.05f);
}

TEST_F(AcPictureStateFile, AKindSixSaveKeepsTheOtherKindsChunks) {
    const std::string path = m_dir.File("shared.pst");
    AcPictureState conduction = Edited(nullptr);
    conduction.problemType = 8;
    conduction.colourQuantity = 40;
    CStatus first(conduction, path);
    ASSERT_TRUE(first.Save()) << first.LastError();
    // Keeps the raw bytes of the type 8 chunk, so that the later check compares the payload itself
    // and not only the values read from it.
    const std::vector<ShowSpace::RawStateChunk> before = ShowSpace::ReadStateChunksAt(path);

    AcPictureState magnetics = Edited(nullptr);
    CStatus second(magnetics, path);
    ASSERT_TRUE(second.Save()) << second.LastError();
    // And once more: the kind-6 chunk is replaced, not added.
    magnetics.colourQuantity = 7;
    // The same CStatus saves again after its state was edited, so it has to take the state as it
    // is at the time of the call. The 7 is what the last restore expects.
    ASSERT_TRUE(second.Save()) << second.LastError();
    const std::vector<ShowSpace::RawStateChunk> after = ShowSpace::ReadStateChunksAt(path);
    ASSERT_EQ(after.size(), 2u);
    // The chunks come back with type 6 first, although type 8 was written first.
    EXPECT_EQ(after[0].Index(), 6);
    EXPECT_EQ(after[1].Index(), 8);
    EXPECT_EQ(after[1].payload, before[0].payload);

    AcPictureState reread;
    reread.problemType = 8;
    CStatus load(reread, path);
    ASSERT_TRUE(load.Restore()) << load.LastError();
    EXPECT_EQ(reread.colourQuantity, 40);
    // Changing the type on the same target makes the same loader pick the other chunk.
    reread.problemType = 6;
    ASSERT_TRUE(load.Restore()) << load.LastError();
    EXPECT_EQ(reread.colourQuantity, 7);
}

// Byte offset of the payload of sub-chunk `code` (index `index`) of the
// settings chunk in a file image; the image starts with the 26 header
// bytes and the settings chunk's own header.
std::size_t SubChunkPayload(const std::vector<char>& image, int code, int index) {
    // A sub-chunk starts with a 16-bit length, low byte first, then a code byte and an index byte;
    // its payload follows at offset 4.
    std::size_t at = 26 + 4;
    while (at + 4 <= image.size()) {
        // The bytes go through an unsigned type first, because a plain char of 0x80 or more could
        // be negative and spoil the upper bits.
        const int length = static_cast<std::int16_t>(
            static_cast<std::uint8_t>(image[at]) | (static_cast<std::uint8_t>(image[at + 1]) << 8));
        const int c = static_cast<std::uint8_t>(image[at + 2]);
        const int i = static_cast<std::uint8_t>(image[at + 3]) & 0x3F;
        if (c == code && i == index) return at + 4;
        // The length counts the code, the index and the payload but not itself, hence the extra 2.
        // A range of two doubles has length 2 + 16 = 18.
        at += 2 + static_cast<std::size_t>(length);
    }
    // This marks the test as failed without stopping it, so a value must still be returned. Zero
    // cannot be a found payload, the earliest of which lies at 34.
    ADD_FAILURE() << "no sub-chunk " << code;
    return 0;
}

// Low byte first, matching the reader above: 30000 (0x7530) is stored as 0x30, 0x75.
void PutU16(std::vector<char>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
void PutF64(std::vector<char>& b, std::size_t at, double v) {
    // Copying the bits into an integer lets the shifts below write the low byte first on any host.
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>(u >> (8 * i));
}

TEST_F(AcPictureStateFile, DamagedChunksChangeNothing) {
    const std::string good = m_dir.File("good.pst");
    AcPictureState source = Edited(nullptr);
    CStatus save(source, good);
    ASSERT_TRUE(save.Save()) << save.LastError();
    const std::vector<char> image = family_test::ReadAll(good);
    struct Damage {
        const char* name;
        std::function<void(std::vector<char>&)> apply;
    };
    // Each row spoils one thing in an otherwise valid file. Offset 26 is the settings chunk's own
    // length. Going back 4 from a payload reaches its sub-chunk's length, where 17 replaces 18.
    // The reversed range raises only the lower bound.
    const Damage rows[] = {
        {"cut inside the settings", [](std::vector<char>& b) { b.resize(60); }},
        {"settings length past the end", [](std::vector<char>& b) { PutU16(b, 26, 30000); }},
        {"colour quantity 59",
         [](std::vector<char>& b) { PutU16(b, SubChunkPayload(b, 51, 6), 59); }},
        {"unknown layer bit",
         [](std::vector<char>& b) { PutU16(b, SubChunkPayload(b, 50, 6), 0x40); }},
        {"vector kind 5", [](std::vector<char>& b) { PutU16(b, SubChunkPayload(b, 55, 0), 5); }},
        {"two colours", [](std::vector<char>& b) { PutU16(b, SubChunkPayload(b, 57, 6), 2); }},
        {"grid step 0", [](std::vector<char>& b) { PutF64(b, SubChunkPayload(b, 70, 0), 0.0); }},
        {"isoline step NaN",
         [](std::vector<char>& b) { PutF64(b, SubChunkPayload(b, 72, 0), std::nan("")); }},
        {"reversed range", [](std::vector<char>& b) { PutF64(b, SubChunkPayload(b, 60, 3), 1e9); }},
        {"a range chunk one byte short",
         [](std::vector<char>& b) { PutU16(b, SubChunkPayload(b, 60, 4) - 4, 17); }},
        {"wrong signature", [](std::vector<char>& b) { b[0] = 'X'; }},
    };
    for (const Damage& row : rows) {
        SCOPED_TRACE(row.name);
        // A new copy for each row keeps the damage from adding up.
        std::vector<char> bytes = image;
        row.apply(bytes);
        const std::string path = m_dir.File("damaged.pst");
        family_test::WriteAll(path, bytes);
        AcPictureState target;
        target.problemType = 6;
        target.unitsPerMetre = 1000.0;
        // Still at its defaults apart from type and units, while the file holds edited values, so
        // anything applied before the damage was met would show in the comparison.
        const AcPictureState before = target;
        CStatus load(target, path);
        EXPECT_FALSE(load.Restore());
        EXPECT_FALSE(load.LastError().empty());
        ExpectSameState(target, before);
    }
    // A state that could not be read back is not written, and the old file
    // stays whole.
    AcPictureState bad = Edited(nullptr);
    bad.settings.levels = 2;
    CStatus refuse(bad, good);
    EXPECT_FALSE(refuse.Save());
    // Compares the whole file byte for byte, so a refused save may not even have truncated it.
    EXPECT_EQ(family_test::ReadAll(good), image);
}

}  // namespace

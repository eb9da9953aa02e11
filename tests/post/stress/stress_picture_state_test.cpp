// The stress view's picture state: a round trip through the file, the
// length unit between save and load, other problem types' chunks kept by
// a stress save, and damaged payloads and files refused whole.

#include "post/stress/stress_picture_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "post/contour.h"
#include "post/picture_state_file.h"
#include "tests/post/family_results_fixture.h"
#include "tests/temp_dir.h"

namespace {

using family_test::SolvedFamily;
using ShowSpaceStress::StressViewState;

// Saves a stress view state built on a solved thick cylinder, loads it into a default-constructed
// state and compares the two field by field. The cylinder is solved once and shared by all the
// tests here, so a test that touches its problem must put it back. Sample supplies the state to be
// saved, and StatePath gives it a file in the fixture's own temporary directory. The damage tests
// work at two levels: on the bytes of a settings payload, where the reader throws, and on a
// truncated file, where the loader returns false with a message.
class StressPictureState : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_cylinder = new SolvedFamily<ShowSpaceStress::ShowDoc>("thick_cylinder");
    }
    static void TearDownTestSuite() {
        delete s_cylinder;
        s_cylinder = nullptr;
    }
    // A fatal failure in SetUp skips the test body, so a cylinder that could not be solved is
    // reported with its own error and no test goes on to use its document.
    void SetUp() override { ASSERT_TRUE(s_cylinder->Ok()) << s_cylinder->Error(); }

    std::string StatePath(const char* name) const { return m_dir.File(name); }

    // A state unlike the defaults in every word that is saved.
    static StressViewState Sample(ShowSpaceStress::ShowDoc& doc) {
        StressViewState s;
        s.modelRect = doc.GetExtent();
        s.visibleRect = FloatRect{0.02f, 0.03f, 0.15f, 0.16f};
        s.pickTolerance = 0.001;
        s.layers = ShowSpaceStress::kStressColourMap | ShowSpaceStress::kStressPrincipalCrosses |
                   ShowSpaceStress::kStressMesh;
        s.colourQuantity = 9;
        s.vectorKind = 0;
        // Differs from the 0 of a default state, which lets the round trip tell a selector left
        // alone by the load from one that was read back.
        s.principal = 1;
        // This assignment replaces the whole settings record and gives every quantity a range, so
        // it has to come before the single values set below; placed after them it would wipe them
        // out.
        s.settings = ShowSpaceStress::GlobalStressDefaults(
            doc, ShowSpaceStress::StressPictureSettings{}, s.visibleRect);
        s.settings.levels = 12;
        s.settings.range[9][0] = -123e6f;
        s.settings.range[9][1] = 321e6f;
        // Entry 12 is a length and entry 9 a stress. The unit test relies on having one of each:
        // the first is converted between millimetres and metres, the second is not.
        s.settings.range[12][0] = -1e-4f;
        s.settings.range[12][1] = 2e-4f;
        s.settings.gridStep = 0.005f;
        s.settings.vectorScale = 3000.0f;
        s.settings.principalScale[0] = 2e-9f;
        s.settings.principalScale[1] = 40.0f;
        s.settings.deformationScale = 5000.0f;
        return s;
    }

    static inline SolvedFamily<ShowSpaceStress::ShowDoc>* s_cylinder = nullptr;
    test_support::TempDir m_dir;
};

// The tolerance is relative to b, which is the reference state. The principal scales are compared
// exactly, and the principal selector is left out because loading does not restore it.
void ExpectSameSettings(const StressViewState& a, const StressViewState& b, double tolerance) {
    EXPECT_EQ(a.layers, b.layers);
    EXPECT_EQ(a.colourQuantity, b.colourQuantity);
    EXPECT_EQ(a.vectorKind, b.vectorKind);
    EXPECT_EQ(a.settings.levels, b.settings.levels);
    for (int c = 0; c < ShowSpaceStress::kStressValueCount; ++c) {
        SCOPED_TRACE(c);
        // With a tolerance of 1e-6 a bound of -123e6 may be off by 123, while a bound of 0 gets no
        // slack and must match exactly.
        EXPECT_NEAR(a.settings.range[c][0], b.settings.range[c][0],
                    tolerance * std::fabs(b.settings.range[c][0]));
        EXPECT_NEAR(a.settings.range[c][1], b.settings.range[c][1],
                    tolerance * std::fabs(b.settings.range[c][1]));
    }
    EXPECT_NEAR(a.settings.gridStep, b.settings.gridStep, tolerance * b.settings.gridStep);
    EXPECT_NEAR(a.settings.vectorScale, b.settings.vectorScale, tolerance * b.settings.vectorScale);
    EXPECT_EQ(a.settings.principalScale[0], b.settings.principalScale[0]);
    EXPECT_EQ(a.settings.principalScale[1], b.settings.principalScale[1]);
    EXPECT_NEAR(a.settings.deformationScale, b.settings.deformationScale,
                tolerance * b.settings.deformationScale);
    // The slack for the left edge is taken from the right edge, so it does not shrink to nothing
    // when the left edge lies at 0: with x1 = 0.15 and 1e-6 it is 1.5e-7.
    EXPECT_NEAR(a.visibleRect.x0, b.visibleRect.x0, tolerance * std::fabs(b.visibleRect.x1));
    EXPECT_NEAR(a.visibleRect.y1, b.visibleRect.y1, tolerance * std::fabs(b.visibleRect.y1));
}

TEST_F(StressPictureState, RoundTripRestoresEverySavedWordAndTheContour) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    const StressViewState saved = Sample(doc);
    ShowSpace::CContour contour(&doc);
    // One straight part from (0, 0.1) to (0, 0.2), hence the single branch and the length of 0.1
    // expected after loading.
    contour.AddBranch()->AddLinePart(0.0f, 0.1f, 0, nullptr, 0.0f, 0.2f, 0, nullptr, 0.0);
    contour.Recompute();
    const std::string path = StatePath("round.pst");
    std::string error;
    ASSERT_TRUE(ShowSpaceStress::SaveStressPictureState(doc, saved, &contour, path, &error))
        << error;

    StressViewState loaded;  // the defaults
    // Starts without branches, so the branch counted below can only have come from the file.
    ShowSpace::CContour other(&doc);
    // Starts false so that the true expected below has to be set by the load.
    bool visible = false;
    ASSERT_TRUE(
        ShowSpaceStress::LoadStressPictureState(doc, loaded, &other, path, &error, &visible))
        << error;
    EXPECT_TRUE(visible);
    ExpectSameSettings(loaded, saved, 1e-6);
    // The selector is written and not read back.
    EXPECT_EQ(loaded.principal, 0);
    EXPECT_EQ(other.BranchCount(), 1);
    EXPECT_NEAR(other.TotalLength(), 0.1, 1e-6);
}

TEST_F(StressPictureState, MillimetresSavedAndMetresLoaded) {
    const auto mm = s_cylinder->Reopen();
    ASSERT_NE(mm, nullptr);
    mm->OnLengthUnit(ShowSpace::ShowCommand::kFirstLengthUnit + 1);
    // The problem belongs to the whole suite. Unit 0 and a cleared modified flag leave it in
    // metres and unchanged for the tests that follow, while mm stays in millimetres.
    s_cylinder->Problem().m_nLengthUnit = 0;
    s_cylinder->Problem().SetModifiedFlag(false);
    // Sample works from the metre document, so the lengths checked below are rewritten in
    // millimetres, for example a grid step of 0.005 m as 5. The vector and deformation scales are
    // deliberately left at 3000 and 5000, to show what the load does to them.
    StressViewState saved = Sample(s_cylinder->Document());
    // The same picture in millimetres.
    saved.visibleRect = FloatRect{20.0f, 30.0f, 150.0f, 160.0f};
    saved.settings.gridStep = 5.0f;
    saved.settings.range[12][0] = -0.1f;
    saved.settings.range[12][1] = 0.2f;
    const std::string path = StatePath("units.pst");
    std::string error;
    ASSERT_TRUE(ShowSpaceStress::SaveStressPictureState(*mm, saved, nullptr, path, &error))
        << error;
    StressViewState loaded;
    ASSERT_TRUE(ShowSpaceStress::LoadStressPictureState(s_cylinder->Document(), loaded, nullptr,
                                                        path, &error))
        << error;
    // Lengths are kept in metres; the displacement scales follow the
    // saving document's unit.
    EXPECT_NEAR(loaded.settings.gridStep, 0.005, 1e-9);
    EXPECT_NEAR(loaded.visibleRect.x0, 0.02, 1e-7);
    EXPECT_NEAR(loaded.settings.range[12][0], -1e-4, 1e-10);
    EXPECT_NEAR(loaded.settings.range[12][1], 2e-4, 1e-10);
    // An arrow is displacement times scale times grid step. For 1e-4 m the millimetre document
    // draws 0.1 * 3000 * 5 = 1500 mm; in metres 1e-4 * 3e6 * 0.005 = 1.5 m is the same arrow only
    // because the scale grew a thousandfold.
    EXPECT_NEAR(loaded.settings.vectorScale, 1000.0 * saved.settings.vectorScale,
                1e-6 * 1000.0 * saved.settings.vectorScale);
    EXPECT_NEAR(loaded.settings.deformationScale, 1000.0 * saved.settings.deformationScale,
                1e-6 * 1000.0 * saved.settings.deformationScale);
    // Stresses do not change with the unit.
    EXPECT_EQ(loaded.settings.range[9][1], saved.settings.range[9][1]);
}

TEST_F(StressPictureState, StressSaveKeepsOtherTypesChunks) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    const std::string path = StatePath("shared.pst");
    // A heat-transfer picture saved first.
    ShowSpace::PictureState heat;
    heat.problemType = 2;
    heat.visibleRect = FloatRect{0.0f, 0.0f, 1.0f, 1.0f};
    heat.layers = ShowSpace::kLayerColourMap;
    // Unlike the 12 levels of Sample, so the last checks would notice if one family read the
    // other's settings.
    heat.settings.levels = 7;
    ShowSpace::CStatus heatStatus(heat, path);
    ASSERT_TRUE(heatStatus.Save()) << heatStatus.LastError();
    std::vector<ShowSpace::RawStateChunk> before;
    {
        // The inner scope closes the file before the stress save writes to the same path.
        CFile in(path, CFile::modeRead);
        before = ShowSpace::ReadStateChunks(in);
    }
    std::string error;
    ASSERT_TRUE(ShowSpaceStress::SaveStressPictureState(doc, Sample(doc), nullptr, path, &error))
        << error;
    std::vector<ShowSpace::RawStateChunk> after;
    {
        CFile in(path, CFile::modeRead);
        after = ShowSpace::ReadStateChunks(in);
    }
    int stress = 0, kept = 0;
    for (const auto& c : after) {
        if (c.Code() == 10 && c.Index() == 4) ++stress;
        // Tag and payload must both match byte for byte. A chunk that was dropped or altered makes
        // the count fall short of the original number, and one written twice makes it too large.
        for (const auto& b : before)
            if (b.tag == c.tag && b.payload == c.payload) ++kept;
    }
    EXPECT_EQ(stress, 1);
    EXPECT_EQ(kept, static_cast<int>(before.size()));
    // Each family reads back only its own.
    ShowSpace::PictureState heatAgain;
    heatAgain.problemType = 2;
    heatAgain.visibleRect = heat.visibleRect;
    ShowSpace::CStatus heatLoad(heatAgain, path);
    ASSERT_TRUE(heatLoad.Load()) << heatLoad.LastError();
    EXPECT_EQ(heatAgain.settings.levels, 7);
    StressViewState stressAgain;
    ASSERT_TRUE(ShowSpaceStress::LoadStressPictureState(doc, stressAgain, nullptr, path, &error));
    EXPECT_EQ(stressAgain.settings.levels, 12);
}

// The offset of the first top-level chunk with this code (and index, when
// not negative) in a payload.
std::size_t FindStressChunk(const std::vector<std::uint8_t>& p, int code, int index = -1) {
    // A chunk is a 16-bit length, a 16-bit tag and the data. The length counts the tag and the
    // data but not itself, so the next chunk starts 2 + length bytes on. The walk trusts these
    // lengths, so it must run on a payload that is still intact; the rows below look up their
    // offset before they write.
    std::size_t at = 0;
    while (at + 4 <= p.size()) {
        std::int16_t length = 0;
        std::uint16_t tag = 0;
        std::memcpy(&length, p.data() + at, 2);
        std::memcpy(&tag, p.data() + at + 2, 2);
        // The low byte of the tag is the code and the six bits above it the index; the top two
        // bits are ignored. Code 60 with index 20 is 0x143C, stored low byte first, which is why
        // the rows change an index through the byte at offset 3.
        if ((tag & 0xFF) == code && (index < 0 || ((tag >> 8) & 0x3F) == index)) return at;
        at += 2 + static_cast<std::size_t>(length);
    }
    // This failure does not stop the test. Offset 0 only gives the caller something to go on with,
    // and the test is already marked as failed.
    ADD_FAILURE() << "no chunk " << code;
    return 0;
}

TEST_F(StressPictureState, DamagedPayloadsChangeNothing) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    const StressViewState good = Sample(doc);
    bool offered[ShowSpaceStress::kStressValueCount];
    // All quantities are switched on because the rows below look for the range chunks of indices 2
    // and 20.
    for (bool& o : offered) o = true;
    const std::vector<std::uint8_t> payload =
        ShowSpaceStress::StressSettingsPayload(good, 1.0, offered);
    // Both helpers overwrite bytes in place and never resize the payload. They copy with memcpy
    // because a value may start at an unaligned offset. Callers add 4 to a chunk's offset to skip
    // its length and tag.
    const auto putU16 = [](std::vector<std::uint8_t>& p, std::size_t at, std::uint16_t v) {
        std::memcpy(p.data() + at, &v, 2);
    };
    const auto putF64 = [](std::vector<std::uint8_t>& p, std::size_t at, double v) {
        std::memcpy(p.data() + at, &v, 8);
    };
    struct Row {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Row rows[] = {
        {"layer bits beyond the six layers",
         [&](auto& p) { putU16(p, FindStressChunk(p, 50) + 4, 0x40); }},
        {"colour-map code 21", [&](auto& p) { putU16(p, FindStressChunk(p, 51) + 4, 21); }},
        {"range index 21",
         [&](auto& p) { p[FindStressChunk(p, 60, 20) + 3] = static_cast<std::uint8_t>(21); }},
        {"principal scale index 2",
         [&](auto& p) { p[FindStressChunk(p, 73, 1) + 3] = static_cast<std::uint8_t>(2); }},
        {"grid step 0", [&](auto& p) { putF64(p, FindStressChunk(p, 70) + 4, 0.0); }},
        {"deformation scale not a number",
         [&](auto& p) {
             // A NaN makes every ordered comparison false, so a plain "not above zero" test would
             // let it through; it needs a check of its own.
             putF64(p, FindStressChunk(p, 74) + 4, std::numeric_limits<double>::quiet_NaN());
         }},
        {"reversed range",
         [&](auto& p) {
             // A range chunk holds two doubles, the minimum and 8 bytes later the maximum. Writing
             // 5 and then 1 puts the minimum above the maximum.
             const std::size_t at = FindStressChunk(p, 60, 2) + 4;
             putF64(p, at, 5.0);
             putF64(p, at + 8, 1.0);
         }},
        {"two colours", [&](auto& p) { putU16(p, FindStressChunk(p, 57) + 4, 2); }},
        {"a chunk longer than the payload",
         [&](auto& p) { putU16(p, FindStressChunk(p, 74), 4000); }},
        {"a chunk length below 2", [&](auto& p) { putU16(p, FindStressChunk(p, 71), 1); }},
        {"a fixed chunk of the wrong size",
         [&](auto& p) {
             const std::size_t at = FindStressChunk(p, 51);
             putU16(p, at, 6);
             p.insert(p.begin() + static_cast<std::ptrdiff_t>(at) + 6, {0, 0, 0, 0});
         }},
        {"stray bytes at the end", [&](auto& p) { p.push_back(1); }},
        {"cut in the middle of a chunk", [&](auto& p) { p.resize(p.size() - 3); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row damages a fresh copy, so exactly one kind of damage is tested at a time.
        std::vector<std::uint8_t> damaged = payload;
        row.damage(damaged);
        StressViewState state;
        const StressViewState before = state;
        EXPECT_THROW(ShowSpaceStress::ReadStressSettingsPayload(damaged, "x.pst", 1.0, state),
                     CArchiveException);
        // The stray byte, for one, is met only after all the good chunks, so a reader that stored
        // values into the state as it went would fail here. Values may be handed over only once
        // the whole payload has been accepted.
        EXPECT_EQ(state.settings, before.settings);
        EXPECT_EQ(state.layers, before.layers);
        EXPECT_EQ(state.colourQuantity, before.colourQuantity);
    }
    // The intact payload reads.
    StressViewState state;
    // Shows that the rows above were refused for their damage and not for something in the payload
    // itself. With a unit factor of 1.0 the values come back unscaled and can be compared exactly.
    ShowSpaceStress::ReadStressSettingsPayload(payload, "x.pst", 1.0, state);
    state.settings.gridStepRaw = good.settings.gridStepRaw;  // not kept in the file
    EXPECT_EQ(state.settings, good.settings);
}

TEST_F(StressPictureState, DamagedFileChangesNeitherStateNorContour) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    ShowSpace::CContour contour(&doc);
    contour.AddBranch()->AddLinePart(0.0f, 0.1f, 0, nullptr, 0.0f, 0.2f, 0, nullptr, 0.0);
    contour.Recompute();
    const std::string path = StatePath("cut.pst");
    std::string error;
    ASSERT_TRUE(ShowSpaceStress::SaveStressPictureState(doc, Sample(doc), &contour, path, &error));
    const auto size = std::filesystem::file_size(path);
    // The same file is cut shorter on each pass, so the sizes must go downwards: resize_file pads
    // with zeros when it grows a file and would not bring the lost bytes back.
    for (const std::uintmax_t keep : {size - 1, size / 2, std::uintmax_t{30}}) {
        SCOPED_TRACE(keep);
        std::filesystem::resize_file(path, keep);
        StressViewState state;
        const StressViewState before = state;
        // An empty contour, so any branch found after the failed load would be a partly read one.
        ShowSpace::CContour mine(&doc);
        EXPECT_FALSE(ShowSpaceStress::LoadStressPictureState(doc, state, &mine, path, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(state.settings, before.settings);
        EXPECT_EQ(mine.BranchCount(), 0);
    }
}

}  // namespace

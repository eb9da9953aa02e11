// The picture-state file: the byte image of a save (built by hand here),
// chunks of other problem types kept across saves, contours of model edges
// and free parts restored, damaged files refused without changing anything,
// and saves that replace the file only when complete.

#include "post/picture_state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/mem_file.h"
#include "platform/resources.h"
#include "post/contour.h"
#include "post/post_mesh.h"
#include "post/show_doc.h"
#include "tests/post/hand_mesh.h"
#include "tests/post/post_fixture.h"
#include "tests/temp_dir.h"

using namespace ShowSpace;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Little-endian bytes laid out by hand.
struct Image {
    Bytes b;
    Image& Text(const char* s) {
        b.insert(b.end(), s, s + std::strlen(s));
        return *this;
    }
    Image& U8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Image& U16(std::uint16_t v) {
        b.push_back(std::uint8_t(v & 0xFF));
        b.push_back(std::uint8_t(v >> 8));
        return *this;
    }
    Image& I16(std::int16_t v) { return U16(static_cast<std::uint16_t>(v)); }
    Image& Zeros(int n) {
        b.insert(b.end(), static_cast<std::size_t>(n), 0);
        return *this;
    }
    Image& F32(float v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        for (int k = 0; k < 4; ++k) b.push_back(std::uint8_t(u >> (8 * k)));
        return *this;
    }
    Image& F64(double v) {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int k = 0; k < 8; ++k) b.push_back(std::uint8_t(u >> (8 * k)));
        return *this;
    }
    // A chunk header: length, code | index << 8.
    Image& Head(std::int16_t length, int code, int index) {
        return I16(length).U16(std::uint16_t(code | (index << 8)));
    }
};

void PutI16(Bytes& b, std::size_t at, std::int16_t v) {
    b.at(at) = std::uint8_t(std::uint16_t(v) & 0xFF);
    b.at(at + 1) = std::uint8_t(std::uint16_t(v) >> 8);
}
void PutU16(Bytes& b, std::size_t at, std::uint16_t v) { PutI16(b, at, std::int16_t(v)); }
// Floats and doubles go in as the host lays them out: little-endian here,
// as Image writes them.
void PutF32(Bytes& b, std::size_t at, float v) {
    ASSERT_LE(at + 4, b.size());
    std::memcpy(b.data() + at, &v, 4);
}
void PutF64(Bytes& b, std::size_t at, double v) {
    ASSERT_LE(at + 8, b.size());
    std::memcpy(b.data() + at, &v, 8);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A view of a heat problem (type 2) in centimetres (100 units per metre)
// with a contour of one free straight part.
PictureState SampleState(CContour* contour) {
    PictureState s;
    s.problemType = 2;
    s.unitsPerMetre = 100.0;
    s.modelRect = FloatRect{0, 0, 400, 200};
    s.visibleRect = FloatRect{50, 25, 250, 125};
    s.pickTolerance = 0.5;
    s.layers = 3;
    s.colourQuantity = 1;
    s.vectorKind = 1;
    s.thirdSelection = 2;
    s.settings.levels = 12;
    s.settings.range[0][0] = 0.0f;
    s.settings.range[0][1] = 100.0f;
    s.settings.range[1][0] = 0.5f;
    s.settings.range[1][1] = 4.0f;
    s.settings.gridStep = 2.0f;
    s.settings.vectorScale[0] = 0.5f;
    s.settings.vectorScale[1] = 20.0f;
    s.settings.isolineStep = 5.0f;
    s.offeredQuantities = 0x3;  // quantities 0 and 1
    s.contour = contour;
    return s;
}

void AddFreeSegment(CContour& c, float x1, float y1, float x2, float y2) {
    CBranch* b = c.AddBranch();
    b->AddLinePart(x1, y1, kRefNothing, nullptr, x2, y2, kRefNothing, nullptr, 0.0);
    c.Recompute();
}

// The image of SampleState with the contour (100, 50) -> (200, 50), laid out
// field by field. Offsets are noted for the damaged-file table.
Bytes ExpectedSampleImage() {
    Image i;
    i.Text("KS").Text(" 321").U8('c').U16(0).Zeros(17);          // 0-25
    i.Head(192, 10, 2);                                          // 26: settings, 150 + 2 x 20
    i.Head(50, 5, 2);                                            // 30
    i.Head(34, 6, 2);                                            // 34
    i.F32(0).F32(-1).F32(4).F32(3);                              // 38: model, square, metres
    i.F32(0.5f).F32(-0.25f).F32(2.5f).F32(1.75f);                // 54: visible, square
    i.Head(10, 7, 2).F64(0.5);                                   // 70: tolerance at 74
    i.Head(18, 8, 2).F32(0.5f).F32(0.25f).F32(2.5f).F32(1.25f);  // 82: visible at 86
    i.Head(4, 50, 2).U16(3);                                     // 102: layers at 106
    i.Head(4, 51, 2).U16(1);                                     // 108: colour quantity at 112
    i.Head(4, 57, 2).U16(12);                                    // 114: levels at 118
    i.Head(18, 60, 0).F64(0.0).F64(100.0);                       // 120: range 0 at 124, 132
    i.Head(18, 60, 1).F64(0.5).F64(4.0);                         // 140: range 1 at 144, 152
    i.Head(10, 70, 2).F64(2.0 / 100.0);                          // 160: grid step at 164
    i.Head(10, 71, 0).F64(0.5);                                  // 172: scale 0 at 176
    i.Head(10, 71, 1).F64(20.0);                                 // 184: scale 1 at 188
    i.Head(4, 55, 2).U16(1);                                     // 196: vector kind at 200
    i.Head(4, 56, 2).U16(2);                                     // 202: third selection
    i.Head(10, 72, 0).F64(5.0);                                  // 208: isoline step at 212
    i.Head(62, 20, 2);                                           // 220: contour
    i.Head(58, 21, 0);                                           // 224: branch
    i.Head(20, 22, 0).U16(1).F64(1.0).F64(0.0);                  // 228: flags at 232
    i.Head(32, 23, 0).U16(1);                                    // 250: piece, flags at 254
    i.F32(1).F32(0.5f).F32(2).F32(0.5f).F32(0).F32(0).F32(0);    // 256: start, end, centre, r
    i.I16(0);                                                    // 284: terminator
    return i.b;
}

// What a test compares of a state: everything a load may change.
void ExpectSameState(const PictureState& a, const PictureState& b) {
    EXPECT_TRUE(a.settings == b.settings);
    EXPECT_EQ(a.layers, b.layers);
    EXPECT_EQ(a.colourQuantity, b.colourQuantity);
    EXPECT_EQ(a.vectorKind, b.vectorKind);
    EXPECT_EQ(a.visibleRect.x0, b.visibleRect.x0);
    EXPECT_EQ(a.visibleRect.y0, b.visibleRect.y0);
    EXPECT_EQ(a.visibleRect.x1, b.visibleRect.x1);
    EXPECT_EQ(a.visibleRect.y1, b.visibleRect.y1);
    EXPECT_EQ(a.pickTolerance, b.pickTolerance);
}

std::vector<RawStateChunk> ChunksOf(const Bytes& image) {
    CMemFile f;
    f.Attach(Bytes(image));
    return ReadStateChunks(f);
}

}  // namespace

TEST(PictureStateFile, SaveWritesTheExactByteImage) {
    test_support::TempDir dir;
    CContour contour;
    AddFreeSegment(contour, 100, 50, 200, 50);
    PictureState state = SampleState(&contour);
    CStatus status(state, dir.File("view.pst"));
    ASSERT_TRUE(status.Save()) << status.LastError();
    const Bytes expected = ExpectedSampleImage();
    ASSERT_EQ(expected.size(), 286u);
    EXPECT_EQ(ReadFile(dir.File("view.pst")), expected);
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
    // Monochrome pictures are marked 'g'.
    state.monochrome = true;
    EXPECT_EQ(BuildPictureStateImage(state, {}).at(6), 'g');
}

TEST(PictureStateFile, LoadRestoresSettingsViewAndFreeContour) {
    test_support::TempDir dir;
    const Bytes image = ExpectedSampleImage();
    const std::string path = dir.Make("view.pst", std::string(image.begin(), image.end()));
    CContour saved;
    AddFreeSegment(saved, 100, 50, 200, 50);
    const PictureState reference = SampleState(&saved);

    CContour contour;
    AddFreeSegment(contour, 0, 0, 10, 10);
    AddFreeSegment(contour, 5, 5, 6, 6);
    PictureState state;  // a fresh view of the same problem type and units
    state.problemType = 2;
    state.unitsPerMetre = 100.0;
    state.contour = &contour;
    CStatus status(state, path);
    ASSERT_TRUE(status.Load()) << status.LastError();
    EXPECT_TRUE(status.LoadInfo().settingsFound);
    EXPECT_TRUE(status.LoadInfo().visibleRectFound);
    EXPECT_TRUE(status.LoadInfo().contourFound);
    // Every range written is read back; the third selection and the colour
    // mode are not applied.
    PictureState expected = reference;
    expected.settings.gridStepRaw = state.settings.gridStepRaw;
    expected.settings.isolineStepRaw = state.settings.isolineStepRaw;
    ExpectSameState(state, expected);
    EXPECT_EQ(state.thirdSelection, 0);
    ASSERT_EQ(contour.BranchCount(), 1);
    const CLinePart* p = contour.GetFirstBranch()->first;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->next, nullptr);
    EXPECT_TRUE(p->IsFree());
    EXPECT_FLOAT_EQ(p->start.x, 100.0f);
    EXPECT_FLOAT_EQ(p->start.y, 50.0f);
    EXPECT_FLOAT_EQ(p->end.x, 200.0f);
    EXPECT_FLOAT_EQ(p->end.y, 50.0f);
    EXPECT_NEAR(contour.TotalLength(), 100.0, 1e-4);
    EXPECT_EQ(contour.EditState(), CContour::kEditPieceAdded);
}

// One file keeps the chunks of every problem type: a save replaces only its
// own type's chunks (and the contour chunks when it writes a contour) and
// copies the others byte for byte; a load takes the settings of its own type
// and the contour of any.
TEST(PictureStateFile, ChunksOfOtherProblemTypesSurviveASave) {
    test_support::TempDir dir;
    const std::string path = dir.File("shared.pst");
    CContour heatContour;
    AddFreeSegment(heatContour, 100, 50, 200, 50);
    PictureState heat = SampleState(&heatContour);
    ASSERT_TRUE(CStatus(heat, path).Save());
    const std::vector<RawStateChunk> heatChunks = ChunksOf(ReadFile(path));
    ASSERT_EQ(heatChunks.size(), 2u);

    CContour noContour;
    PictureState electro;
    electro.problemType = 0;
    electro.unitsPerMetre = 1000.0;
    electro.visibleRect = FloatRect{-10, -10, 10, 10};
    electro.layers = kLayerIsolines;
    electro.settings.levels = 30;
    electro.settings.range[0][0] = -100.0f;
    electro.settings.range[0][1] = 100.0f;
    electro.settings.isolineStep = 10.0f;
    electro.contour = &noContour;
    ASSERT_TRUE(CStatus(electro, path).Save());

    std::vector<RawStateChunk> chunks = ChunksOf(ReadFile(path));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].Code(), 10);
    EXPECT_EQ(chunks[0].Index(), 0);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(chunks[1 + k].tag, heatChunks[k].tag);
        EXPECT_EQ(chunks[1 + k].length, heatChunks[k].length);
        EXPECT_EQ(chunks[1 + k].payload, heatChunks[k].payload);
    }

    // Each type reads its own settings back.
    struct Row {
        const char* name;
        int type;
        double upm;
        const PictureState* expected;  // null: settings unchanged
    };
    const Row rows[] = {
        {"heat", 2, 100.0, &heat},
        {"electrostatics", 0, 1000.0, &electro},
        {"a type with no settings in the file", 5, 1.0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CContour contour;
        PictureState state;
        state.problemType = row.type;
        state.unitsPerMetre = row.upm;
        state.settings.levels = 7;
        state.contour = &contour;
        const PictureState before = state;
        CStatus status(state, path);
        ASSERT_TRUE(status.Load()) << status.LastError();
        EXPECT_EQ(status.LoadInfo().settingsFound, row.expected != nullptr);
        if (row.expected != nullptr) {
            PictureState expected = *row.expected;
            expected.settings.gridStepRaw = state.settings.gridStepRaw;
            expected.settings.isolineStepRaw = state.settings.isolineStepRaw;
            for (int q = 0; q < kPictureRangeCount; ++q) {
                if ((expected.offeredQuantities & (1u << q)) == 0) {
                    expected.settings.range[q][0] = state.settings.range[q][0];
                    expected.settings.range[q][1] = state.settings.range[q][1];
                }
            }
            ExpectSameState(state, expected);
        } else {
            ExpectSameState(state, before);
        }
        // The heat contour (its only contour chunk) is read for every type.
        EXPECT_TRUE(status.LoadInfo().contourFound);
        EXPECT_EQ(contour.BranchCount(), 1);
    }

    // A save with a contour drops every contour chunk of the old file.
    CContour electroContour;
    AddFreeSegment(electroContour, -5, 0, 5, 0);
    electro.contour = &electroContour;
    ASSERT_TRUE(CStatus(electro, path).Save());
    chunks = ChunksOf(ReadFile(path));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].tag, 10);
    EXPECT_EQ(chunks[1].tag, 20);
    EXPECT_EQ(chunks[2].tag, heatChunks[0].tag);
    EXPECT_EQ(chunks[2].payload, heatChunks[0].payload);
}

// Every container's length is 2 plus the sizes of its nested chunks
// including their 4-byte headers: here for 19 ranges and a contour of
// three branches with 1, 2 and 5 pieces.
TEST(PictureStateFile, ContainerLengthsCoverTheirChunks) {
    CContour contour;
    AddFreeSegment(contour, 0, 0, 1, 0);
    CBranch* b = contour.AddBranch();
    b->AddLinePart(0, 1, kRefNothing, nullptr, 1, 1, kRefNothing, nullptr, 0.0);
    b->AddLinePart(1, 1, kRefNothing, nullptr, 1, 2, kRefNothing, nullptr, 1.0);
    CBranch* c = contour.AddBranch();
    for (int k = 0; k < 5; ++k)
        c->AddLinePart(float(k), 3, kRefNothing, nullptr, float(k + 1), 3, kRefNothing, nullptr, 0);
    contour.Recompute();
    PictureState state = SampleState(&contour);
    state.offeredQuantities = (1u << kPictureRangeCount) - 1;
    const std::vector<RawStateChunk> chunks = ChunksOf(BuildPictureStateImage(state, {}));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].length, 2 + 150 + 20 * 19);
    // A branch: its 4-byte header, the 22 bytes of its head chunk and 34
    // bytes per piece.
    const int branches = (4 + 22 + 34 * 1) + (4 + 22 + 34 * 2) + (4 + 22 + 34 * 5);
    EXPECT_EQ(chunks[1].length, 2 + branches);
}

// The damaged-file table: each row spoils one field of a valid image; the
// load is refused with message 4015 and the view keeps everything it had.
TEST(PictureStateFile, DamagedFilesAreRefusedAndChangeNothing) {
    using Spoil = void (*)(Bytes&);
    struct Row {
        const char* name;
        Spoil spoil;
    };
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {"foreign signature", [](Bytes& b) { b[1] = 'X'; }},
        {"newer version", [](Bytes& b) { b[3] = '9'; }},
        {"level count 2", [](Bytes& b) { PutU16(b, 118, 2); }},
        {"level count 0", [](Bytes& b) { PutU16(b, 118, 0); }},
        {"level count 60000", [](Bytes& b) { PutU16(b, 118, 60000); }},
        {"colour quantity 19", [](Bytes& b) { PutU16(b, 112, 19); }},
        {"vector kind 2", [](Bytes& b) { PutU16(b, 200, 2); }},
        {"unknown layer bit", [](Bytes& b) { PutU16(b, 106, 0x13); }},
        {"range reversed", [](Bytes& b) { PutF64(b, 124, 200.0); }},
        {"range empty", [](Bytes& b) { PutF64(b, 152, 0.5); }},
        {"range not a number", [](Bytes& b) { PutF64(b, 132, kNaN); }},
        {"range beyond floats", [](Bytes& b) { PutF64(b, 132, 1e300); }},
        {"grid step 0", [](Bytes& b) { PutF64(b, 164, 0.0); }},
        {"grid step negative", [](Bytes& b) { PutF64(b, 164, -0.02); }},
        {"grid step not a number", [](Bytes& b) { PutF64(b, 164, kNaN); }},
        {"grid step tiny", [](Bytes& b) { PutF64(b, 164, 1e-30); }},
        {"isoline step 0", [](Bytes& b) { PutF64(b, 212, 0.0); }},
        {"isoline step tiny", [](Bytes& b) { PutF64(b, 212, 1e-9); }},
        {"vector scale negative", [](Bytes& b) { PutF64(b, 176, -1.0); }},
        {"tolerance negative", [](Bytes& b) { PutF64(b, 74, -1.0); }},
        {"visible rectangle reversed", [](Bytes& b) { PutF32(b, 86, 10.0f); }},
        {"visible rectangle infinite",
         [](Bytes& b) { PutF32(b, 94, std::numeric_limits<float>::infinity()); }},
        {"top-level length past the end", [](Bytes& b) { PutI16(b, 26, 30000); }},
        {"top-level length 1", [](Bytes& b) { PutI16(b, 26, 1); }},
        {"top-level length negative", [](Bytes& b) { PutI16(b, 26, -5); }},
        {"nested length past its container", [](Bytes& b) { PutI16(b, 102, 200); }},
        {"nested length 1", [](Bytes& b) { PutI16(b, 82, 1); }},
        {"nested length 0", [](Bytes& b) { PutI16(b, 82, 0); }},
        {"fixed chunk of the wrong size", [](Bytes& b) { PutI16(b, 114, 6); }},
        {"square container past its end", [](Bytes& b) { PutI16(b, 34, 60); }},
        {"branch length past the contour", [](Bytes& b) { PutI16(b, 224, 100); }},
        {"piece of the wrong size", [](Bytes& b) { PutI16(b, 250, 30); }},
        {"piece flags", [](Bytes& b) { PutU16(b, 254, 4); }},
        {"piece coordinate not a number",
         [](Bytes& b) { PutF32(b, 256, std::numeric_limits<float>::quiet_NaN()); }},
        {"piece coordinate beyond floats in display units",
         [](Bytes& b) { PutF32(b, 264, 1e37f); }},
        {"piece radius negative", [](Bytes& b) { PutF32(b, 280, -1.0f); }},
        {"branch flags", [](Bytes& b) { PutU16(b, 232, 8); }},
        {"piece before its branch head", [](Bytes& b) { PutU16(b, 230, 99); }},
        {"branch without pieces", [](Bytes& b) { PutU16(b, 252, 99); }},
        {"missing terminator", [](Bytes& b) { b.resize(284); }},
        {"cut in a piece", [](Bytes& b) { b.resize(270); }},
        {"cut in the head", [](Bytes& b) { b.resize(15); }},
    };
    test_support::TempDir dir;
    const std::string path = dir.File("damaged.pst");

    const auto freshView = [](CContour& contour) {
        PictureState s;
        s.problemType = 2;
        s.unitsPerMetre = 100.0;
        s.visibleRect = FloatRect{0, 0, 40, 40};
        s.layers = kLayerColourMap;
        s.colourQuantity = 4;
        s.settings.levels = 9;
        s.settings.gridStep = 4.0f;
        s.pickTolerance = 0.2;
        s.contour = &contour;
        AddFreeSegment(contour, 1, 2, 3, 4);
        return s;
    };

    // The unspoilt image loads (so each row fails by its own spoiling).
    {
        CContour contour;
        PictureState state = freshView(contour);
        WriteFile(path, ExpectedSampleImage());
        CStatus status(state, path);
        ASSERT_TRUE(status.Load()) << status.LastError();
        EXPECT_EQ(state.settings.levels, 12);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes image = ExpectedSampleImage();
        row.spoil(image);
        WriteFile(path, image);
        CContour contour;
        PictureState state = freshView(contour);
        CContour reference;
        const PictureState before = freshView(reference);
        CStatus status(state, path);
        EXPECT_FALSE(status.Load());
        EXPECT_NE(status.LastError().find(FormatResString(kMsgPictureStateDamaged, {path})),
                  std::string::npos)
            << status.LastError();
        ExpectSameState(state, before);
        EXPECT_FALSE(status.LoadInfo().contourFound);
        ASSERT_EQ(contour.BranchCount(), 1);
        EXPECT_EQ(contour.GetFirstBranch()->first->start.x, 1.0f);
        EXPECT_EQ(contour.GetFirstBranch()->first->end.y, 4.0f);
    }
}

// A contour in use by another window is not replaced: the load is refused
// before anything changes.
TEST(PictureStateFile, LockedContourRefusesTheLoad) {
    test_support::TempDir dir;
    const Bytes image = ExpectedSampleImage();
    const std::string path = dir.File("view.pst");
    WriteFile(path, image);
    CContour contour;
    AddFreeSegment(contour, 1, 2, 3, 4);
    contour.Locker().Lock();
    PictureState state;
    state.problemType = 2;
    state.contour = &contour;
    const PictureState before = state;
    CStatus status(state, path);
    EXPECT_FALSE(status.Load());
    EXPECT_EQ(status.LastError(), LoadResString(kMsgContourInUse));
    ExpectSameState(state, before);
    EXPECT_EQ(contour.GetFirstBranch()->first->start.x, 1.0f);
    contour.Locker().Unlock();
}

// A save writes the new file beside the old one and renames it over it: the
// old file's contents live on under a second name (hard link) untouched,
// and a save that fails leaves the old file as it was and nothing beside it.
TEST(PictureStateFile, SaveReplacesTheFileAtomically) {
    test_support::TempDir dir;
    const std::string path = dir.File("view.pst");
    const std::string link = dir.File("link.pst");
    CContour contour;
    AddFreeSegment(contour, 100, 50, 200, 50);
    PictureState state = SampleState(&contour);
    ASSERT_TRUE(CStatus(state, path).Save());
    const Bytes first = ReadFile(path);
    std::filesystem::create_hard_link(path, link);
    ::chmod(path.c_str(), 0640);

    state.settings.levels = 40;
    ASSERT_TRUE(CStatus(state, path).Save());
    EXPECT_EQ(ReadFile(link), first);  // the old inode was not written into
    const Bytes second = ReadFile(path);
    EXPECT_NE(second, first);
    EXPECT_EQ(second.at(118), 40);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the old file's permissions are kept

    struct Row {
        const char* name;
        std::string target;
        bool (*prepare)(PictureState&, CContour&, const std::string&);
    };
    const auto countFiles = [&] {
        return std::distance(std::filesystem::directory_iterator(dir.Path()),
                             std::filesystem::directory_iterator());
    };
    const Row rows[] = {
        {"a contour too long for the chunk lengths", path,
         [](PictureState& s, CContour& c, const std::string&) {
             CBranch* b = c.AddBranch();
             for (int k = 0; k < 1000; ++k)
                 b->AddLinePart(float(k), 0, kRefNothing, nullptr, float(k + 1), 0, kRefNothing,
                                nullptr, 0);
             c.Recompute();
             s.contour = &c;
             return true;
         }},
        {"settings a load would refuse", path,
         [](PictureState& s, CContour&, const std::string&) {
             s.settings.levels = 2;
             return true;
         }},
        {"a colour quantity a load would refuse", path,
         [](PictureState& s, CContour&, const std::string&) {
             s.colourQuantity = 19;
             return true;
         }},
        {"a foreign old file", dir.File("foreign.pst"),
         [](PictureState&, CContour&, const std::string& target) {
             WriteFile(target, Bytes{'M', 'Z', 1, 2, 3, 4, 5, 6, 7});
             return true;
         }},
        {"a damaged old file", dir.File("damaged.pst"),
         [](PictureState&, CContour&, const std::string& target) {
             Bytes b = ExpectedSampleImage();
             PutI16(b, 220, 3000);  // the contour chunk runs past the end
             WriteFile(target, b);
             return true;
         }},
        {"a folder that does not exist", dir.File("missing/view.pst"),
         [](PictureState&, CContour&, const std::string&) { return false; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CContour other;
        PictureState s = SampleState(&contour);
        const bool exists = row.prepare(s, other, row.target);
        const Bytes old = exists ? ReadFile(row.target) : Bytes{};
        const auto files = countFiles();
        CStatus status(s, row.target);
        EXPECT_FALSE(status.Save());
        EXPECT_FALSE(status.LastError().empty());
        if (exists) {
            EXPECT_EQ(ReadFile(row.target), old);
        }
        EXPECT_EQ(countFiles(), files);  // no temporary file left behind
    }
    EXPECT_EQ(CStatus(state, "").Save(), false);
    CStatus noPath(state, "");
    EXPECT_FALSE(noPath.Load());
    EXPECT_EQ(noPath.LastError(), LoadResString(kMsgChooseStateFile));
    EXPECT_EQ(PictureStateFileExtension(), ".pst");
    CStatus missing(state, dir.File("absent.pst"));
    EXPECT_FALSE(missing.Load());
    EXPECT_FALSE(missing.LastError().empty());
}

// Contours of model edges on a hand-built block: every edge part comes back
// on its own edge; a model edge split into several parts by vertices that
// carry the model file's flag is stored as one piece and restored as the
// same run of edges.
TEST(PictureStateFile, EdgeContoursRoundTrip) {
    hand_mesh::HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}});
    ShowDoc& doc = hd.Doc();
    const auto roundTrip = [&](CContour& saved, CContour& loaded, int expectedPieces) {
        PictureState s = MakePictureState(doc, &saved, FloatRect{0, 0, 2, 1}, 0.01);
        const Bytes image = BuildPictureStateImage(s, {});
        const std::vector<RawStateChunk> chunks = ChunksOf(image);
        EXPECT_EQ(chunks.size(), 2u);
        EXPECT_EQ(chunks.back().length, 2 + 4 + 22 + 34 * expectedPieces);
        CMemFile file;
        file.Attach(Bytes(image));
        PictureState t = MakePictureState(doc, &loaded, FloatRect{0, 0, 2, 1}, 0.01);
        const PictureStateLoadInfo info = ReadPictureState(file, t);
        EXPECT_TRUE(info.contourFound);
    };

    CContour ring(&doc);
    ASSERT_TRUE(ring.BuildFromRegion(doc, doc.m_Blocks[0]));
    ASSERT_EQ(ring.GetFirstBranch()->PartCount(), 12);
    CContour back(&doc);
    roundTrip(ring, back, 12);
    ASSERT_EQ(back.BranchCount(), 1);
    const CBranch* b = back.GetFirstBranch();
    EXPECT_TRUE(b->IsClosed());
    EXPECT_DOUBLE_EQ(b->area, 2.0);
    EXPECT_DOUBLE_EQ(back.TotalLength(), 6.0);
    const CLinePart* q = ring.GetFirstBranch()->first;
    for (const CLinePart* p = b->first; p != nullptr; p = p->next, q = q->next) {
        ASSERT_NE(q, nullptr);
        EXPECT_FALSE(p->IsFree());
        ASSERT_NE(p->tip, nullptr);
        EXPECT_EQ(p->tip->edge, q->tip->edge);
        EXPECT_EQ(p->start.x, q->start.x);
        EXPECT_EQ(p->start.y, q->start.y);
        EXPECT_EQ(p->end.x, q->end.x);
        EXPECT_EQ(p->end.y, q->end.y);
    }
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(back.EditState(), CContour::kEditEdgeAdded);

    // The bottom side split at x = 0.5, 1 and 1.5.
    for (int v = 1; v <= 3; ++v) doc.m_Vertices[v].flags |= PostVertex::kFileFlag;
    CContour split(&doc);
    ASSERT_NE(split.AddBranch()->AppendEdge(doc.m_Edges[0]), nullptr);
    ASSERT_EQ(split.GetFirstBranch()->PartCount(), 4);
    CContour restored(&doc);
    roundTrip(split, restored, 1);
    ASSERT_EQ(restored.BranchCount(), 1);
    int k = 0;
    for (const CLinePart* p = restored.GetFirstBranch()->first; p != nullptr; p = p->next, ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 4);
        EXPECT_EQ(p->tip, &doc.m_Edges[k].tip[0]);
        EXPECT_EQ((p->flags & CLinePart::kStepStart) != 0, k == 0);
        EXPECT_EQ((p->flags & CLinePart::kStepEnd) != 0, k == 3);
    }
    EXPECT_EQ(k, 4);
    EXPECT_EQ(restored.GetFirstBranch()->GetLastPart()->end.x, 2.0f);
}

class PictureStateCoax : public post_test::SolvedCoaxSuite {};

// On the solved coaxial capacitor in millimetres: the annulus's boundary
// (arcs of the two circles, split at flagged vertices) and a free circle
// survive a save in metres and a load back, on the same edges with the same
// area.
TEST_F(PictureStateCoax, ArcContoursRoundTripThroughMetres) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    ShowDoc& doc = s_example->Doc();
    doc.OnLengthUnit(40012);  // millimetres
    ASSERT_DOUBLE_EQ(doc.GetUnitsPerMetre(), 1000.0);
    PostBlock* annulus = nullptr;
    for (PostBlock& blk : doc.m_Blocks) {
        if (blk.IsSolved()) {
            annulus = &blk;
            break;
        }
    }
    ASSERT_NE(annulus, nullptr);
    test_support::TempDir dir;
    const std::string path = dir.File("coax.pst");
    const FloatRect view = doc.GetExtent();

    CContour saved(&doc);
    ASSERT_TRUE(saved.BuildFromRegion(doc, *annulus));
    ASSERT_EQ(saved.BranchCount(), 2);
    PictureState s = MakePictureState(doc, &saved, view, 0.1);
    s.settings = GlobalPictureDefaults(doc, s.settings, view);
    ASSERT_TRUE(CStatus(s, path).Save());

    CContour loaded(&doc);
    PictureState t = MakePictureState(doc, &loaded, view, 0.1);
    CStatus status(t, path);
    ASSERT_TRUE(status.Load()) << status.LastError();
    ASSERT_EQ(loaded.BranchCount(), 2);
    const double kPi = 3.14159265358979323846;
    EXPECT_NEAR(loaded.TotalArea(), kPi * 300.0, 1e-3);  // pi (20^2 - 10^2) mm^2
    const CBranch* a = saved.GetFirstBranch();
    const CBranch* b = loaded.GetFirstBranch();
    for (int branch = 0; branch < 2; ++branch, a = a->next, b = b->next) {
        SCOPED_TRACE(branch);
        EXPECT_EQ(a->PartCount(), b->PartCount());
        const CLinePart* q = a->first;
        for (const CLinePart* p = b->first; p != nullptr && q != nullptr;
             p = p->next, q = q->next) {
            EXPECT_FALSE(p->IsFree());
            ASSERT_NE(p->tip, nullptr);
            EXPECT_EQ(p->tip->edge, q->tip->edge);
            EXPECT_NEAR(p->start.x, q->start.x, 1e-4);
            EXPECT_NEAR(p->start.y, q->start.y, 1e-4);
            EXPECT_EQ(p->flags & CLinePart::kClockwise, q->flags & CLinePart::kClockwise);
        }
    }

    // A free circle of radius 15 mm in two half arcs, away from the model's
    // edges: kept as free arcs whose ends lie in the dielectric.
    CContour circle(&doc);
    CBranch* c = circle.AddBranch();
    c->AddLinePart(12, 9, kRefNothing, nullptr, -12, -9, kRefNothing, nullptr, kPi);
    c->AddLinePart(-12, -9, kRefNothing, nullptr, 12, 9, kRefNothing, nullptr, kPi);
    circle.Recompute();
    s.contour = &circle;
    ASSERT_TRUE(CStatus(s, path).Save());
    ASSERT_TRUE(status.Load()) << status.LastError();
    ASSERT_EQ(loaded.BranchCount(), 1);
    const CBranch* free = loaded.GetFirstBranch();
    ASSERT_EQ(free->PartCount(), 2);
    EXPECT_TRUE(free->IsClosed());
    EXPECT_NEAR(free->area, kPi * 225.0, 1e-2);
    const CLinePart* p = free->first;
    EXPECT_TRUE(p->IsFree());
    EXPECT_NEAR(p->radius, 15.0, 1e-4);
    EXPECT_NEAR(p->end.x, -12.0, 1e-4);
    EXPECT_NEAR(p->end.y, -9.0, 1e-4);
    EXPECT_EQ(p->startKind, kRefBlock);  // in the dielectric
}

// Names given by an automation client: completed from the results
// document's folder, with the file kind's extension.
TEST(PictureStateFile, AutomationNamesAreCompleted) {
    struct Row {
        const char* name;
        const char* expected;
    };
    const Row rows[] = {
        {"view", "/work/results/view.pst"},
        {"view.txt", "/work/results/view.pst"},
        {"sub/view", "/work/results/sub/view.pst"},
        {"sub\\view", "/work/results/sub/view.pst"},
        {"/tmp/a/view.pst", "/tmp/a/view.pst"},
        {"../other/view", "/work/other/view.pst"},
        {"", ""},
        {"sub/", ""},
        {"..", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CompletePictureStatePath("/work/results/coax.pbm", row.name), row.expected);
    }
    EXPECT_EQ(CompletePictureStatePath("/work/results/coax.pbm", std::string("a\0b", 3)), "");
}

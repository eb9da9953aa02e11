// Results file reading on hand-built files: a solved steady heat slab's
// layer record is written into transient files of several layers (each
// layer's potentials shifted by a known amount), of zero layers and of a
// zero record size; time selection, update hints and point trends are
// checked against the shifts; truncated and foreign files are refused with
// the framework's exceptions.

#include "post/results_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/label_body.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "platform/view.h"
#include "post/show_doc.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace ShowSpace;
using post_test::SolvedExample;

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutFloatAt(Bytes& b, std::size_t at, float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    PutU32(b, at, u);
}
float GetF32(const Bytes& b, std::size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void AppendF32(Bytes& b, float v) {
    b.resize(b.size() + 4);
    PutFloatAt(b, b.size() - 4, v);
}

// Every node record that holds a potential read from the file.
std::vector<const FieldPoint*> ReadNodes(const ShowDoc& doc) {
    std::vector<const FieldPoint*> nodes;
    for (const PostVertex& v : doc.m_Vertices)
        if (v.flags & PostVertex::kSolved) nodes.push_back(&v.point);
    for (const PostEdge& e : doc.m_Edges)
        for (int i = 1; i <= e.InnerCount() && !e.nodes.empty(); ++i)
            nodes.push_back(&e.nodes[static_cast<std::size_t>(i)].point);
    for (const PostBlock& b : doc.m_Blocks)
        for (const FieldPoint& p : b.inner) nodes.push_back(&p);
    return nodes;
}

class HintView : public CView {
  public:
    void OnUpdate(CView*, std::intptr_t hint, void*) override { hints.push_back(hint); }
    std::vector<std::intptr_t> hints;
};

// A solved steady heat slab whose results are rewritten by the tests. The
// problem is made transient (kind 3, same record layout) for the layered
// files and steady again for the others.
class ResultsFiles : public ::testing::Test {
  protected:
    static constexpr float kShift = 10.0f;  // potential shift per layer

    void SetUp() override {
        m_pSolved = std::make_unique<SolvedExample>("heat_slab", 0.01);
        ASSERT_TRUE(m_pSolved->Ok()) << m_pSolved->Error();
        m_original = ReadAll(m_pSolved->ResultsPath());
        ASSERT_GT(m_original.size(), ResultsFormat::kHeaderSize);
        m_record = Bytes(m_original.begin() + ResultsFormat::kHeaderSize, m_original.end());
        // Where each node's potential lies in the record, and its value.
        for (const FieldPoint* p : ReadNodes(Doc())) {
            m_offsets.push_back(p->offset);
            m_static.push_back(p->U);
            ASSERT_EQ(GetF32(m_record, static_cast<std::size_t>(p->offset)), p->U);
        }
    }
    void TearDown() override {
        if (m_pSolved && m_pSolved->Ok()) m_pSolved->Problem().m_nKind = 2;
        m_pSolved.reset();
    }

    ShowDoc& Doc() { return m_pSolved->Doc(); }
    CProblemDoc& Problem() { return m_pSolved->Problem(); }

    // A transient file of `times.size()` layers (header count `count`, record
    // size `size` as given); layer i's potentials are shifted by i x kShift.
    Bytes Layered(const std::vector<float>& times, int count, std::int32_t size) const {
        Bytes b(m_original.begin(), m_original.begin() + ResultsFormat::kHeaderSize);
        b[6 + 6] = static_cast<std::uint8_t>(count);
        b[6 + 7] = static_cast<std::uint8_t>(count >> 8);
        PutU32(b, 6 + 16, static_cast<std::uint32_t>(size));
        for (float t : times) AppendF32(b, t);
        for (std::size_t i = 0; i < times.size(); ++i) {
            Bytes record = m_record;
            for (std::size_t k = 0; k < m_offsets.size(); ++k)
                PutFloatAt(record, static_cast<std::size_t>(m_offsets[k]),
                       m_static[k] + kShift * static_cast<float>(i));
            b.insert(b.end(), record.begin(), record.end());
        }
        return b;
    }
    Bytes ThreeLayers() const {
        return Layered({0.5f, 1.0f, 1.5f}, 3, static_cast<std::int32_t>(m_record.size()));
    }

    // Opens a new document on the problem; its potentials must be the
    // steady ones shifted by `shift`.
    void ExpectShift(const ShowDoc& doc, float shift) {
        const std::vector<const FieldPoint*> nodes = ReadNodes(doc);
        ASSERT_EQ(nodes.size(), m_static.size());
        for (std::size_t k = 0; k < nodes.size(); ++k)
            ASSERT_FLOAT_EQ(nodes[k]->U, m_static[k] + shift) << "node " << k;
    }

    std::unique_ptr<ShowDoc> Open() {
        auto doc = std::make_unique<ShowDoc>();
        doc->m_bAutoDelete = false;
        if (!doc->OpenFor(Problem())) {
            ADD_FAILURE() << doc->LastOpenError();
            return nullptr;
        }
        return doc;
    }

    std::unique_ptr<SolvedExample> m_pSolved;
    Bytes m_original;
    Bytes m_record;
    std::vector<std::int32_t> m_offsets;
    std::vector<float> m_static;
};

TEST_F(ResultsFiles, SeveralLayersOpenAtTheLastAndSelectByTime) {
    WriteAll(m_pSolved->ResultsPath(), ThreeLayers());
    Problem().m_nKind = 3;
    auto doc = Open();
    ASSERT_TRUE(doc);
    CResult& result = *doc->GetResult();
    std::int64_t first = -1;
    std::int32_t size = -1;
    EXPECT_EQ(result.GetLayerCount(&first, &size), 3);
    EXPECT_EQ(first, static_cast<std::int64_t>(ResultsFormat::kHeaderSize + 12));
    EXPECT_EQ(size, static_cast<std::int32_t>(m_record.size()));
    EXPECT_EQ(result.GetLayerTimes(), (std::vector<float>{0.5f, 1.0f, 1.5f}));
    EXPECT_TRUE(doc->HasTimeLayers());
    // A transient result keeps its file for the other layers.
    EXPECT_TRUE(result.IsOpen());
    // The last layer is loaded.
    ExpectShift(*doc, 2 * kShift);
    double t = 0;
    EXPECT_EQ(doc->GetCurrentTime(&t), 0);
    EXPECT_EQ(t, 1.5);
    EXPECT_FALSE(doc->IsModified());

    HintView view;
    doc->AddView(&view);
    struct Step {
        const char* name;
        double time;
        float shift;     // potentials afterwards
        double current;  // current layer's time afterwards
        bool hints;      // hint 5 in two passes
    };
    const Step steps[] = {
        {"the first layer", 0.5, 0.0f, 0.5, true},
        {"the same time to 5 digits", 0.500001, 0.0f, 0.5, false},
        {"the middle layer", 1.0, kShift, 1.0, true},
        {"a time no layer has", 7.0, kShift, 1.0, false},
        {"the last layer, given to 5 digits", 1.500004, 2 * kShift, 1.5, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        view.hints.clear();
        doc->SetTime(s.time);
        ExpectShift(*doc, s.shift);
        ASSERT_NE(result.GetCurrentLayer(), nullptr);
        EXPECT_FLOAT_EQ(result.GetCurrentLayer()->time, static_cast<float>(s.current));
        if (s.hints) {
            EXPECT_EQ(view.hints, (std::vector<std::intptr_t>{0x105, 0x205}));
            EXPECT_FALSE(doc->IsModified());
        } else {
            EXPECT_TRUE(view.hints.empty());
        }
    }
    // The data items follow the time given even when no layer matched it.
    doc->SetTime(7.0);
    EXPECT_EQ(doc->GetLayerTime(), 7.0);

    // Layers by index.
    result.SelectLayer(0);
    ExpectShift(*doc, 0.0f);
    result.SelectLayer(-1);
    ExpectShift(*doc, 2 * kShift);
    result.SelectLayer(1);
    ExpectShift(*doc, kShift);
    EXPECT_THROW(result.SelectLayer(3), CArchiveException);
    doc->RemoveView(&view);
    // A transient result keeps its file unless the release is forced.
    EXPECT_TRUE(result.ReleaseFile(false));
    EXPECT_FALSE(result.ReleaseFile(true));
    EXPECT_FALSE(result.IsOpen());
}

TEST_F(ResultsFiles, ZeroLayersOrZeroRecordSizeGiveOneLayerAfterTheHeader) {
    struct Row {
        const char* name;
        int count;
        std::int32_t size;
        std::size_t times;  // times written before the record
    };
    const Row rows[] = {
        {"layer count 0", 0, static_cast<std::int32_t>(m_record.size()), 0},
        {"record size 0", 3, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes b = Layered({0.0f}, row.count, row.size);
        // Layered wrote one time; these files have none.
        b.erase(b.begin() + ResultsFormat::kHeaderSize, b.begin() + ResultsFormat::kHeaderSize + 4);
        WriteAll(m_pSolved->ResultsPath(), b);
        Problem().m_nKind = 3;
        auto doc = Open();
        ASSERT_TRUE(doc);
        const CResult& result = *doc->GetResult();
        ASSERT_EQ(result.GetLayers().size(), 1u);
        EXPECT_EQ(result.GetLayers()[0].time, 0.0f);
        EXPECT_EQ(result.GetLayers()[0].offset,
                  static_cast<std::int64_t>(ResultsFormat::kHeaderSize));
        ExpectShift(*doc, 0.0f);
        EXPECT_EQ(doc->HasTimeLayers(), row.size > 0);
    }
}

TEST_F(ResultsFiles, TrendOfAPointFollowsEveryLayer) {
    WriteAll(m_pSolved->ResultsPath(), ThreeLayers());
    Problem().m_nKind = 3;
    auto doc = Open();
    ASSERT_TRUE(doc);
    // A triangle at an inner node of a solved block.
    PostBlock* block = nullptr;
    const HalfEdge* half = nullptr;
    for (PostBlock& b : doc->m_Blocks)
        if (b.IsSolved() && !b.inner.empty() && b.inner.front().link != nullptr) {
            block = &b;
            half = b.inner.front().link;
            break;
        }
    ASSERT_NE(half, nullptr);
    doc->BuildBoundaryRing(*block);
    const FieldPoint& a = *half->node;
    const FieldPoint& b = *half->Twin()->node;
    const FieldPoint& c = *half->Twin()->next->Twin()->node;
    const float x = (a.x + b.x + c.x) / 3, y = (a.y + b.y + c.y) / 3;
    // The last layer is loaded: the centroid's value there, less two shifts.
    const double base = (double(a.U) + b.U + c.U) / 3 - 2 * kShift;
    const float before = a.U;

    CTimeTrend trend;
    EXPECT_EQ(trend.Read(*doc, block, half, x, y), 0);
    ASSERT_EQ(trend.GetCount(), 3);
    const float times[] = {0.5f, 1.0f, 1.5f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CTimeSlice* s = trend.GetSample(i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->time, times[i]);
        EXPECT_NEAR(s->point.U, base + kShift * i, 1e-4 * std::fabs(base) + 1e-4);
        EXPECT_EQ(s->point.x, x);
        EXPECT_EQ(s->point.y, y);
        EXPECT_EQ(s->point.offset, 0);
        // The heat slab's field is uniform: (400, 0) K/m in every layer.
        EXPECT_NEAR(s->point.V[0], 400.0, 0.5);
        EXPECT_NEAR(s->point.V[1], 0.0, 0.5);
    }
    EXPECT_EQ(trend.GetSample(3), nullptr);
    EXPECT_EQ(trend.GetSample(-1), nullptr);
    // The live node records are as before.
    EXPECT_EQ(half->node->U, before);

    // No block: samples as constructed, with the layer times.
    CTimeTrend empty;
    EXPECT_EQ(empty.Read(*doc, nullptr, nullptr, x, y), 0);
    ASSERT_EQ(empty.GetCount(), 3);
    EXPECT_EQ(empty.GetSample(1)->point.U, 0.0f);
    EXPECT_EQ(empty.GetSample(1)->time, 1.0);
}

TEST_F(ResultsFiles, DamagedFilesAreRefused) {
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        shown.push_back(text);
        return kIdOk;
    });
    enum class Expect { Opens, Archive5, File14 };
    const Bytes layered = ThreeLayers();
    const auto cut = [](Bytes b, std::size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    const auto with = [](Bytes b, std::size_t at, const char* text) {
        std::memcpy(b.data() + at, text, std::strlen(text));
        return b;
    };
    struct Row {
        const char* name;
        Bytes bytes;
        int kind;
        Expect expect;
    };
    const Row rows[] = {
        {"steady, whole", m_original, 2, Expect::Opens},
        {"steady, older version", with(m_original, 2, " 300"), 2, Expect::Opens},
        {"steady, one byte short", cut(m_original, 1), 2, Expect::File14},
        {"steady, header only", Bytes(m_original.begin(), m_original.begin() + 44), 2,
         Expect::File14},
        {"cut inside the header", Bytes(m_original.begin(), m_original.begin() + 20), 2,
         Expect::File14},
        {"empty file", Bytes{}, 2, Expect::File14},
        {"newer version", with(m_original, 2, " 311"), 2, Expect::Archive5},
        {"wrong signature", with(m_original, 0, "KM"), 2, Expect::Archive5},
        {"layers, whole", layered, 3, Expect::Opens},
        {"layers, last record one byte short", cut(layered, 1), 3, Expect::File14},
        {"layers, times only", Bytes(layered.begin(), layered.begin() + 56), 3, Expect::File14},
        {"layers, cut inside the times", Bytes(layered.begin(), layered.begin() + 50), 3,
         Expect::File14},
        {"layers, more announced than stored",
         [&] {
             Bytes b = layered;
             b[12] = 200;
             return b;
         }(),
         3, Expect::File14},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteAll(m_pSolved->ResultsPath(), row.bytes);
        Problem().m_nKind = row.kind;
        ShowDoc doc;
        doc.m_bAutoDelete = false;
        shown.clear();
        const bool opened = doc.OpenFor(Problem());
        EXPECT_EQ(opened, row.expect == Expect::Opens) << doc.LastOpenError();
        if (opened) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        EXPECT_EQ(shown.size(), 1u);
        ASSERT_TRUE(doc.LastOpenException());
        try {
            std::rethrow_exception(doc.LastOpenException());
        } catch (const CArchiveException& e) {
            EXPECT_EQ(row.expect, Expect::Archive5) << e.what();
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        } catch (const CFileException& e) {
            EXPECT_EQ(row.expect, Expect::File14) << e.what();
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
            EXPECT_EQ(e.m_strFileName, m_pSolved->ResultsPath());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected exception " << e.what();
        }
        EXPECT_EQ(doc.GetResult(), nullptr);
    }
}

// Hostile input: random damage to the header, the time list and the start
// of the records of a layered file, and cuts at many lengths. Every open
// ends; a refused one gives the framework's exceptions.
TEST_F(ResultsFiles, RandomDamageNeverCrashes) {
    ScopedMessageBoxPresenter presenter([](const std::string&, unsigned) { return kIdOk; });
    const Bytes good = ThreeLayers();
    Problem().m_nKind = 3;
    const auto tryOpen = [&](const Bytes& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        WriteAll(m_pSolved->ResultsPath(), bytes);
        ShowDoc doc;
        doc.m_bAutoDelete = false;
        if (doc.OpenFor(Problem())) return true;
        try {
            std::rethrow_exception(doc.LastOpenException());
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex) << e.what();
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::endOfFile) << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected exception " << e.what();
        }
        return false;
    };
    std::uint32_t state = 777;
    const auto next = [&] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFFFF;
    };
    int refused = 0;
    for (int i = 0; i < 200; ++i) {
        Bytes bytes = good;
        const std::size_t at = next() % 80;
        bytes[at] = static_cast<std::uint8_t>(next() & 0xFF);
        if (!tryOpen(bytes, "byte " + std::to_string(at))) ++refused;
    }
    EXPECT_GT(refused, 0);
    for (std::size_t length = 0; length < good.size(); length += 41)
        EXPECT_FALSE(
            tryOpen(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)),
                    "cut at " + std::to_string(length)));
    EXPECT_TRUE(tryOpen(good, "undamaged"));
}

// A half whose triangle (the face the halves walk) lies in the block: the
// three halves of the face close and the triangle has an area.
const HalfEdge* TriangleAt(const HalfEdge* ring) {
    const HalfEdge* h = ring;
    int steps = 0;
    do {
        const HalfEdge* b = h->Twin()->next;
        const HalfEdge* c = b != nullptr ? b->Twin()->next : nullptr;
        if (c != nullptr && c->Twin()->next == h) {
            const FieldPoint &p = *h->node, &q = *b->node, &r = *c->node;
            const double area = (double(q.x) - p.x) * (double(r.y) - p.y) -
                                (double(q.y) - p.y) * (double(r.x) - p.x);
            if (std::fabs(area) > 0) return h;
        }
        h = h->next;
    } while (h != ring && ++steps < 64);
    return nullptr;
}

// Trends at triangles touching the interface of the two-layer capacitor:
// the nodes on the interface are read from other layers with the vector of
// the block's own side (the far vector of a two-sided edge, the sector of a
// multi-valued vertex), so every sample holds the block's exact field.
TEST(TimeTrend, InterfaceNodesTakeTheirBlocksSide) {
    namespace TwoLayer = post_test::TwoLayer;
    SolvedExample solved(TwoLayer::Example(), 0.002);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    const Bytes original = ReadAll(solved.ResultsPath());
    const Bytes record(original.begin() + ResultsFormat::kHeaderSize, original.end());
    std::vector<std::int32_t> offsets;
    for (const FieldPoint* p : ReadNodes(solved.Doc())) offsets.push_back(p->offset);
    // Two layers: potentials as solved, then shifted by 10.
    Bytes file(original.begin(), original.begin() + ResultsFormat::kHeaderSize);
    file[12] = 2;
    PutU32(file, 22, static_cast<std::uint32_t>(record.size()));
    AppendF32(file, 1.0f);
    AppendF32(file, 2.0f);
    file.insert(file.end(), record.begin(), record.end());
    Bytes shifted = record;
    for (std::int32_t at : offsets)
        PutFloatAt(shifted, static_cast<std::size_t>(at),
               GetF32(shifted, static_cast<std::size_t>(at)) + 10.0f);
    file.insert(file.end(), shifted.begin(), shifted.end());
    WriteAll(solved.ResultsPath(), file);
    solved.Problem().m_nKind = 3;  // same record layout as kind 0, with layers
    auto reopened = solved.OpenAgain();
    solved.Problem().m_nKind = 0;
    ASSERT_TRUE(reopened);
    ShowDoc& doc = *reopened;

    int checked = 0, multiValued = 0, farSide = 0;
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved()) continue;
        const bool lower = block.data != nullptr && *block.data->name == "Lower";
        const double field = lower ? -TwoLayer::kE1 : -TwoLayer::kE2;
        doc.BuildBoundaryRing(block);
        for (std::size_t k = 0; k < block.boundaryCount; ++k) {
            const BoundarySource source = doc.m_BoundarySource[k];
            const bool multi =
                source.inner == 0 && (source.tip->vertex->flags & PostVertex::kMultiValued);
            const bool twoSided =
                source.inner > 0 && (source.tip->edge->flags & PostEdge::kTwoSided);
            if (!multi && !twoSided) continue;
            doc.BuildBoundaryRing(block);
            const HalfEdge* half = TriangleAt(&block.meshEdges[k].half[0]);
            if (half == nullptr) continue;
            const FieldPoint& a = *half->node;
            const FieldPoint& b = *half->Twin()->node;
            const FieldPoint& c = *half->Twin()->next->Twin()->node;
            const float x = (a.x + b.x + c.x) / 3, y = (a.y + b.y + c.y) / 3;
            CTimeTrend trend;
            trend.Read(doc, &block, half, x, y);
            ASSERT_EQ(trend.GetCount(), 2);
            for (int i = 0; i < 2; ++i) {
                SCOPED_TRACE("block " + std::string(lower ? "lower" : "upper") + " node " +
                             std::to_string(k) + " layer " + std::to_string(i));
                const CTimeSlice& s = *trend.GetSample(i);
                EXPECT_NEAR(s.point.U, TwoLayer::Value({x, y}) + 10.0 * i, 1e-3);
                EXPECT_NEAR(s.point.V[0], 0.0, 1e-3 * std::fabs(field));
                EXPECT_NEAR(s.point.V[1], field, 1e-3 * std::fabs(field));
            }
            ++checked;
            if (multi) ++multiValued;
            if (twoSided && source.tip->side == 1) ++farSide;
        }
    }
    EXPECT_GT(multiValued, 0);
    EXPECT_GT(farSide, 0);
    EXPECT_GT(checked, 4);
}

// A transient magnetic record (kind 7) built from a steady one by the
// layout: every vertex gets dU/dt behind its vector, and with the block made
// conducting every edge node beside it too, and every block its source
// voltage value before its nodes.
TEST(TransientResults, MagneticRecordsCarryTimeDerivatives) {
    // A steady magnetic result to start from.
    SolvedExample solved("current_slab", 0.01);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    const Bytes original = ReadAll(solved.ResultsPath());
    const Bytes record(original.begin() + ResultsFormat::kHeaderSize, original.end());
    // Make the winding conduct (sigma 5e7 S/m).
    DataEditor::Item* winding = solved.Problem().GetDataDoc1()->FindLabel("Winding", 0);
    ASSERT_NE(winding, nullptr);
    const float sigma = 5e7f;
    AppendItem(winding->body, &sigma, 4, 50);

    const auto derivative = [](float u) { return 0.5f * u + 1.0f; };
    Bytes out;
    std::size_t pos = 0;
    const auto node = [&](bool second) {
        ASSERT_LE(pos + 12, record.size());
        out.insert(out.end(), record.begin() + static_cast<std::ptrdiff_t>(pos),
                   record.begin() + static_cast<std::ptrdiff_t>(pos + 12));
        if (second) AppendF32(out, derivative(GetF32(record, pos)));
        pos += 12;
    };
    const ShowDoc& steady = solved.Doc();
    for (const PostVertex& v : steady.m_Vertices) {
        if (!(v.flags & PostVertex::kSolved)) continue;
        ASSERT_FALSE(v.flags & PostVertex::kMultiValued);
        node(true);
    }
    for (const PostEdge& e : steady.m_Edges) {
        if (!(e.flags & PostEdge::kSolved)) continue;
        ASSERT_FALSE(e.flags & PostEdge::kTwoSided);
        for (int i = 0; i < e.InnerCount(); ++i) node(true);
    }
    std::vector<float> sources;
    for (const PostBlock& b : steady.m_Blocks) {
        if (!b.IsSolved()) continue;
        sources.push_back(3.5f + static_cast<float>(sources.size()));
        AppendF32(out, sources.back());
        for (std::size_t i = 0; i < b.inner.size(); ++i) node(true);
    }
    ASSERT_EQ(pos, record.size());
    Bytes file(original.begin(), original.begin() + ResultsFormat::kHeaderSize);
    PutU32(file, 22, 0);  // record size 0: one layer after the header
    file.insert(file.end(), out.begin(), out.end());
    WriteAll(solved.ResultsPath(), file);

    solved.Problem().m_nKind = 7;
    auto doc = solved.OpenAgain();
    solved.Problem().m_nKind = 1;
    ASSERT_TRUE(doc);
    const std::vector<const FieldPoint*> before = ReadNodes(steady);
    const std::vector<const FieldPoint*> after = ReadNodes(*doc);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t k = 0; k < after.size(); ++k) {
        SCOPED_TRACE("node " + std::to_string(k));
        EXPECT_EQ(after[k]->U, before[k]->U);
        EXPECT_EQ(after[k]->V[0], before[k]->V[0]);
        EXPECT_EQ(after[k]->V[1], before[k]->V[1]);
        EXPECT_EQ(after[k]->dUdt, derivative(before[k]->U));
        EXPECT_TRUE(after[k]->flags & FieldPoint::kHasTimeDerivative);
        // Each node's stored offset names its potential in the new record.
        EXPECT_EQ(GetF32(out, static_cast<std::size_t>(after[k]->offset)), after[k]->U);
    }
    std::size_t index = 0;
    for (const PostBlock& b : doc->m_Blocks) {
        if (!b.IsSolved()) continue;
        EXPECT_TRUE(b.flags & PostBlock::kConducting);
        ASSERT_LT(index, sources.size());
        EXPECT_EQ(b.sourceValue, sources[index]);
        EXPECT_EQ(GetF32(out, static_cast<std::size_t>(b.sourceOffset)), sources[index]);
        ++index;
    }
}

TEST(NearlyEqual5, AgreesToFiveSignificantDigits) {
    struct Row {
        double a, b;
        bool equal;
    };
    // Both are rounded to 5 significant digits and compared.
    const Row rows[] = {{1.0, 1.000004, true}, {1.0, 1.00004, true},    {1.0, 1.00006, false},
                        {0.0, 0.0, true},      {1500.0, 1500.04, true}, {1500.0, 1500.2, false},
                        {-2.0, 2.0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.a) + " " + std::to_string(r.b));
        EXPECT_EQ(NearlyEqual5(r.a, r.b), r.equal);
        EXPECT_EQ(NearlyEqual5(r.b, r.a), r.equal);
    }
}

}  // namespace

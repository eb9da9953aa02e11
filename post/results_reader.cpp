// Results file reading: the reader CResult, the layer record reader of the
// document (ShowDoc::ReadLayerRecord) and the time trend of a point.

#include "post/results_reader.h"

#include <algorithm>
#include <cstring>

#include "base/file_header.h"
#include "base/numeric.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "post/show_doc.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"

namespace ShowSpace {

// Layer times are stored as floats while callers ask with doubles, so SelectLayerByTime cannot
// compare exactly: 0.1 read as a float and widened is about 0.1000000015, which is not the double
// 0.1.
bool NearlyEqual5(double a, double b) { return NearlyEqual(a, b, 5); }

namespace {

// ---------------------------------------------------------------------------
// A layer record in memory: bounds-checked reads with the offset of each
// value from the record's start.

class LayerInput {
  public:
    LayerInput(std::vector<std::uint8_t> bytes, std::string path)
        : m_bytes(std::move(bytes)), m_path(std::move(path)) {}

    // Counted from the start of the record, not of the file. ReadLayerRecord keeps it with each
    // node, and CTimeTrend::Read seeks to the same offset in the records of other layers, which
    // holds as long as all of them share one layout.
    std::int32_t Offset() const { return static_cast<std::int32_t>(m_pos); }
    float F32() {
        float v;
        Take(&v, 4);
        return v;
    }
    std::int32_t I32() {
        std::int32_t v;
        Take(&v, 4);
        return v;
    }
    // Two separate statements fix the order of the reads: first component, then second.
    void Vector(float out[2]) {
        out[0] = F32();
        out[1] = F32();
    }
    void Skip(std::size_t n) {
        if (n > m_bytes.size() - m_pos) ThrowEndOfFile(m_path);
        m_pos += n;
    }
    // Back to an earlier offset of the record.
    void SeekTo(std::size_t offset) {
        // Seeking exactly to the end is allowed; the next read then throws. Together with the
        // checks in Skip and Take this keeps m_pos from passing the size.
        if (offset > m_bytes.size()) ThrowEndOfFile(m_path);
        m_pos = offset;
    }
    const std::string& Path() const { return m_path; }

  private:
    void Take(void* out, std::size_t n) {
        // Written as a subtraction because m_pos never exceeds the size, so the unsigned
        // difference cannot wrap, whereas adding n to m_pos could overflow for a huge n.
        if (n > m_bytes.size() - m_pos) ThrowEndOfFile(m_path);
        // Little-endian file, little-endian host (platform/byte_order.h
        // guards the build).
        std::memcpy(out, m_bytes.data() + m_pos, n);
        m_pos += n;
    }

    std::vector<std::uint8_t> m_bytes;
    std::string m_path;
    std::size_t m_pos = 0;
};

// A tip with no block at all counts as facing an unsolved one.
bool FacesUnsolved(const EdgeTip* tip) { return tip->block == nullptr || !tip->block->IsSolved(); }

bool IsTwoSided(const EdgeTip* tip) { return (tip->edge->flags & PostEdge::kTwoSided) != 0; }

// The first tip whose edge is two-sided, walking the vertex's ring from its
// head; null when there is none.
EdgeTip* FirstTwoSided(PostVertex& vertex) {
    // The ring is circular and the loop tests after the step, so the vertex must have at least one
    // tip.
    EdgeTip* tip = vertex.ring;
    do {
        if (IsTwoSided(tip)) return tip;
        tip = tip->next;
    } while (tip != vertex.ring);
    return nullptr;
}

// Reads the sector vectors of a multi-valued vertex: from the first
// two-sided tip once around the ring, one vector for each group of tips that
// ends at a two-sided tip or at the first tip facing an unsolved block.
// `assign` receives every tip with its group's vector.
template <typename Assign>
void ReadSectors(LayerInput& in, PostVertex& vertex, Assign&& assign) {
    EdgeTip* const start = FirstTwoSided(vertex);
    if (start == nullptr) {
        // Multi-valued needs a two-sided edge; without one the vertex has a
        // single vector.
        float v[2];
        in.Vector(v);
        EdgeTip* tip = vertex.ring;
        do {
            assign(tip, v);
            tip = tip->next;
        } while (tip != vertex.ring);
        return;
    }
    float v[2];
    in.Vector(v);
    bool unsolvedSeen = false;
    EdgeTip* tip = start;
    while (true) {
        // The walk steps before it assigns, so the start tip comes last and closes the final
        // group. With tips A, B, C, D where A and C are two-sided and all blocks are solved, the
        // first vector goes to B and C and the second to D and A.
        tip = tip->next;
        assign(tip, v);
        // Leaving before the end-of-group test matters: the start tip is two-sided itself, and
        // testing it would read one vector too many and shift whatever follows in the record.
        if (tip == start) break;
        bool ends = IsTwoSided(tip);
        // Only the first tip facing an unsolved block ends a group this way; later ones are passed
        // over unless they are two-sided.
        if (!ends && !unsolvedSeen && FacesUnsolved(tip)) {
            unsolvedSeen = true;
            ends = true;
        }
        if (ends) in.Vector(v);
    }
}

// Reads from the current position to the end of the file, or at most `limit` bytes when it is
// positive. With 1000 bytes in the file, position 900 and a limit of 200, it returns 100 bytes; a
// record cut short like this is noticed later, when LayerInput runs past its end.
std::vector<std::uint8_t> ReadRest(CFile& file, std::int64_t limit) {
    const std::uint64_t position = file.GetPosition();
    const std::uint64_t length = file.GetLength();
    std::uint64_t count = length > position ? length - position : 0;
    if (limit > 0) count = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(limit));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    if (count > 0) ReadFileExact(file, bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// The layer record.

void ShowDoc::ReadLayerRecord(CFile& file) {
    // The edges' end records take their vertices' records, tensors
    // included, before this layer's tensors are recovered: those of the
    // layer before, which must be recovered first if they are still owed.
    // So are the reads of the ranges put off until then.
    SettleRangeReads();
    EnsureDerivatives();
    // Without a result, or with a record size of zero, the limit has no effect and the rest of the
    // file is taken as the record.
    const std::int32_t recordSize = m_pResult ? m_pResult->GetRecordSize() : 0;
    LayerInput in(ReadRest(file, recordSize), file.GetFilePath());
    const int kind = m_Summary.problemType;
    const bool transientMagnetic = kind == 7;
    m_Minimum.Fill(kNoValue);
    m_Maximum.Fill(-kNoValue);
    // A layer that fails to read owes no ranges: they stay "not found".
    m_bRangesPending = false;

    // 1. The circuit block.
    m_CircuitValues.clear();
    if (m_bHasCircuit) {
        m_nCircuitOffset = in.Offset();
        const std::int32_t n = in.I32();
        // Checked before the reserve, so a damaged count cannot ask for a huge allocation; at most
        // 65535 pairs are accepted.
        if (n < 0 || n > 0xFFFF)
            ThrowBadIndex(in.Path(), "circuit block count " + std::to_string(n));
        m_CircuitValues.reserve(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            // Named locals keep the pair in file order: two F32 calls as arguments of one call
            // could run in either order.
            const float u = in.F32();
            const float c = in.F32();
            m_CircuitValues.emplace_back(u, c);
        }
    }

    // 2. Vertices.
    for (PostVertex& vertex : m_Vertices) {
        // Unsolved vertices take no bytes in the record. The tests here and in the edge and block
        // loops must match the file's layout exactly, since a single wrong skip shifts each value
        // after it.
        if (!(vertex.flags & PostVertex::kSolved)) continue;
        FieldPoint& p = vertex.point;
        p.offset = in.Offset();
        p.U = in.F32();
        if (vertex.flags & PostVertex::kMultiValued) {
            bool firstSet = false;
            ReadSectors(in, vertex, [&](EdgeTip* tip, const float v[2]) {
                tip->V[0] = v[0];
                tip->V[1] = v[1];
                if (tip == vertex.ring) firstSet = true;
            });
            (void)firstSet;
            // The point itself has room for one vector and takes that of the ring's head tip; the
            // other sectors are kept in their tips.
            p.V[0] = vertex.ring->V[0];
            p.V[1] = vertex.ring->V[1];
        } else {
            in.Vector(p.V);
            // A single-valued vertex gives its vector to each tip as well, so the end records
            // below can read tip vectors without looking at the flag.
            EdgeTip* tip = vertex.ring;
            do {
                tip->V[0] = p.V[0];
                tip->V[1] = p.V[1];
                tip = tip->next;
            } while (tip != vertex.ring);
        }
        if (transientMagnetic) {
            // Each solved vertex has this value in transient magnetics, while edge and block nodes
            // have it only next to or inside a conducting block. The flag set with it tells
            // CTimeTrend::Read whether to expect one more float.
            p.dUdt = in.F32();
            p.flags |= FieldPoint::kHasTimeDerivative;
        }
    }

    // 3. Edges.
    const auto conducting = [&](const PostBlock* b) {
        return b != nullptr && b->IsSolved() && (b->flags & PostBlock::kConducting);
    };
    for (PostEdge& edge : m_Edges) {
        if (!(edge.flags & PostEdge::kSolved)) continue;
        const bool twoSided = (edge.flags & PostEdge::kTwoSided) != 0;
        // One solved conducting block on either side is enough for the edge's nodes to carry the
        // time derivative.
        const bool second =
            transientMagnetic && (conducting(edge.tip[0].block) || conducting(edge.tip[1].block));
        const int n = edge.InnerCount();
        // Index 0 is the edge's start record and is filled from its vertex further down; with
        // three inner nodes the file supplies indices 1, 2 and 3.
        for (int i = 1; i <= n; ++i) {
            EdgeNode& node = edge.nodes[static_cast<std::size_t>(i)];
            FieldPoint& p = node.point;
            p.offset = in.Offset();
            p.U = in.F32();
            in.Vector(p.V);
            // A two-sided edge stores a second vector per node, between the first vector and the
            // time derivative. A plain node thus takes 12 bytes, a two-sided one with the
            // derivative 24. Otherwise the near vector is copied, so farV is filled for both kinds
            // of edge.
            if (twoSided) {
                in.Vector(node.farV);
            } else {
                node.farV[0] = p.V[0];
                node.farV[1] = p.V[1];
            }
            if (second) {
                p.dUdt = in.F32();
                p.flags |= FieldPoint::kHasTimeDerivative;
            }
        }
    }

    // 4. Blocks.
    for (PostBlock& block : m_Blocks) {
        if (!block.IsSolved()) continue;
        const bool second = transientMagnetic && (block.flags & PostBlock::kConducting);
        // The block's source value stands before its inner nodes, so it has to be read first; its
        // offset is kept for the time trend.
        if (second) {
            block.sourceOffset = in.Offset();
            block.sourceValue = in.F32();
        }
        for (FieldPoint& p : block.inner) {
            p.offset = in.Offset();
            p.U = in.F32();
            in.Vector(p.V);
            if (second) {
                p.dUdt = in.F32();
                p.flags |= FieldPoint::kHasTimeDerivative;
            }
        }
    }

    // The end records of the edges take their vertices' values.
    for (PostEdge& edge : m_Edges) {
        // With fewer than two nodes, front and back would be the same record or not exist.
        if (edge.nodes.size() < 2) continue;
        for (int k = 0; k < 2; ++k) {
            EdgeNode& end = k == 0 ? edge.nodes.front() : edge.nodes.back();
            const EdgeTip& near = edge.tip[k];  // the tip at this end
            const PostVertex& vertex = *near.vertex;
            const float x = end.point.x, y = end.point.y;
            const std::int32_t number = end.point.number;
            // The whole vertex record is taken over, its file offset and flags included, which
            // lets the time trend find an end node's values. Position and number belong to the
            // edge's own record and are put back; the link is cleared instead of copied.
            end.point = vertex.point;
            end.point.x = x;
            end.point.y = y;
            end.point.number = number;
            end.point.link = nullptr;
            // Side 0 sees the vector of the side-0 block at this end, side 1
            // that of the side-1 block.
            const PostBlock* sideBlock[2] = {edge.tip[0].block, edge.tip[1].block};
            for (int side = 0; side < 2; ++side) {
                // The vertex's own vector is the fallback when no tip of the ring faces the block
                // on this side. Otherwise the first matching tip decides, and a side without a
                // block can match a tip without one.
                const float* v = vertex.point.V;
                const EdgeTip* t = vertex.ring;
                if (t != nullptr) {
                    do {
                        if (t->block == sideBlock[side]) {
                            v = t->V;
                            break;
                        }
                        t = t->next;
                    } while (t != vertex.ring);
                }
                float* out = side == 0 ? end.point.V : end.farV;
                out[0] = v[0];
                out[1] = v[1];
            }
        }
    }

    // Per block: boundary ring, bounding box, ranges; then the document.
    RecomputeAllRanges();
}

// Relies on m_Boundary holding the ring of this very block: the nodes are taken from its front by
// count, with no check of which block they belong to.
void ShowDoc::ComputeBlockBounds(PostBlock& block) {
    block.minimum.Fill(kNoValue);
    block.maximum.Fill(-kNoValue);
    FloatRect r = FloatRect::Empty();
    bool any = false;
    const std::size_t n = std::min<std::size_t>(m_BoundarySource.size(), m_Boundary.size());
    // The ring as just built: the boundary nodes of this block.
    std::size_t count = 0;
    if (block.ring != nullptr) {
        const EdgeTip* tip = block.ring;
        do {
            // Each tip stands for its vertex plus the inner nodes of its edge. A block of three
            // edges with 2, 0 and 1 inner nodes gives 3 + 1 + 2 = 6 entries.
            count += 1 + static_cast<std::size_t>(tip->edge->InnerCount());
            tip = tip->NextInBlock();
        } while (tip != block.ring);
    }
    // Limits the count to what both buffers hold, so the loop cannot read past the end. A block
    // without a ring has count 0 and keeps the empty rectangle.
    count = std::min(count, n);
    for (std::size_t k = 0; k < count; ++k) {
        const FieldPoint& p = m_Boundary[k].point;
        // The first node sets all four sides, so the box does not depend on the numbers an empty
        // rectangle holds.
        if (!any) {
            r = FloatRect{p.x, p.y, p.x, p.y};
            any = true;
        } else {
            r.x0 = std::min(r.x0, p.x);
            r.y0 = std::min(r.y0, p.y);
            r.x1 = std::max(r.x1, p.x);
            r.y1 = std::max(r.y1, p.y);
        }
    }
    block.bounds = r;
}

// ---------------------------------------------------------------------------
// CResult.

CResult::CResult(ShowDoc& doc)
    : m_Doc(doc), m_pProblem(doc.GetProblem()), m_pFile(std::make_unique<CFile>()) {}

CResult::~CResult() {
    // The linked result goes first, while this object's own file is still as it was.
    m_pLinked.reset();
    if (m_bOpen) {
        m_pFile->Abort();
        m_bOpen = false;
    }
}

// Opens the results file that belongs to the problem and builds the layer table; no field values
// are read until a layer is selected. It may be called again: the earlier layers and an open file
// are dropped first.
void CResult::ReadHeader() {
    m_Layers.clear();
    // m_pCurrent points into m_Layers, so it has to be reset whenever the table is cleared.
    m_pCurrent = nullptr;
    m_strPath = ResultsPathOf(m_pProblem->GetPathName()).str();
    if (m_bOpen) {
        m_pFile->Abort();
        m_bOpen = false;
    }
    m_bOpen = m_pFile->Open(m_strPath, CFile::modeRead | CFile::shareDenyWrite);
    // A file that could not be opened reads as an empty one.
    if (!m_bOpen) ThrowEndOfFile(m_strPath);
    CFile& file = *m_pFile;
    CheckFileHeader(file, ResultsFormat::kSignature, ResultsFormat::kVersion);
    std::uint8_t block[ResultsFormat::kBlockSize];
    ReadFileExact38(file, block);
    // The numbers are put together byte by byte, low byte first: bytes 0x2C and 0x01 give 300. Two
    // bytes limit the announced layers to 65535.
    m_nHeaderLayers = block[6] | (block[7] << 8);
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= std::uint32_t{block[16 + i]} << (8 * i);
    m_nRecordSize = static_cast<std::int32_t>(size);
    // The position just after the header: here a static result has its one solution and a
    // transient one its table of times.
    m_nSolutionOffset = static_cast<std::int64_t>(file.GetPosition());
    // A static result leaves m_Layers empty, and SelectLayer takes the empty table as its sign to
    // load the single solution.
    if (!m_pProblem->IsTransient()) return;
    const std::int64_t p = m_nSolutionOffset;
    if (m_nHeaderLayers >= 1 && m_nRecordSize > 0) {
        const std::int64_t count = m_nHeaderLayers;
        // All times come first, then all records. With p = 100, three layers and a record size of
        // 50, the times fill bytes 100 to 111, the records start at 112, 162 and 212, and the end
        // is 262. The sum is done in 64 bits because count times record size can exceed 32.
        const std::uint64_t end = static_cast<std::uint64_t>(p) + 4 * count +
                                  static_cast<std::uint64_t>(count) * std::uint64_t(m_nRecordSize);
        // Every layer the header announces must be in the file.
        if (end > file.GetLength()) ThrowEndOfFile(m_strPath);
        m_Layers.reserve(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) {
            std::uint8_t b[4];
            ReadFileExact4(file, b);
            float t;
            std::memcpy(&t, b, 4);
            m_Layers.push_back(TimeLayer{t, p + 4 * count + i * std::int64_t{m_nRecordSize}});
        }
    } else {
        // A transient problem whose header announces no layers or no record size is given one
        // layer at time 0, starting right after the header.
        m_Layers.push_back(TimeLayer{0.0f, p});
    }
}

// Takes -1 for the last layer; other numbers outside the table throw. With an empty table `n` is
// not looked at, since there is just one solution to load.
void CResult::SelectLayer(int n) {
    if (m_Layers.empty()) {
        LoadLayer(nullptr);
        return;
    }
    const int count = static_cast<int>(m_Layers.size());
    const int index = n == -1 ? count - 1 : n;
    if (index < 0 || index >= count)
        ThrowBadIndex(m_strPath, "layer " + std::to_string(n) + " of " + std::to_string(count));
    LoadLayer(&m_Layers[static_cast<std::size_t>(index)]);
}

// The first layer in file order that matches wins. When none does, the result is null and the
// layer loaded before stays in place.
const TimeLayer* CResult::SelectLayerByTime(double t) {
    for (const TimeLayer& layer : m_Layers) {
        if (NearlyEqual5(layer.time, t)) {
            LoadLayer(&layer);
            return &layer;
        }
    }
    return nullptr;
}

// ReadLayerRecord reads from wherever the file stands, so the seek must come before it. `layer`
// must point into m_Layers, because it is kept as the current layer after the call.
void CResult::LoadLayer(const TimeLayer* layer) {
    if (!m_bOpen) ThrowEndOfFile(m_strPath);
    if (layer != nullptr) {
        m_pFile->Seek(layer->offset, CFile::begin);
        m_pCurrent = layer;
        m_Doc.SetLayerTime(layer->time);
    } else {
        // A static result: the one solution after the header.
        m_pFile->Seek(m_nSolutionOffset, CFile::begin);
    }
    m_Doc.ReadLayerRecord(*m_pFile);
    m_Doc.SetModifiedFlag(true);
}

int CResult::GetLayerCount(std::int64_t* firstOffset, std::int32_t* recordSize) const {
    if (firstOffset != nullptr) *firstOffset = m_Layers.empty() ? 0 : m_Layers.front().offset;
    if (recordSize != nullptr) *recordSize = m_nRecordSize;
    // For a static result the table is empty, so the count comes from the header and may differ
    // from the length of GetLayerTimes, which is then 0.
    return m_Layers.empty() ? m_nHeaderLayers : static_cast<int>(m_Layers.size());
}

std::vector<float> CResult::GetLayerTimes() const {
    std::vector<float> times;
    times.reserve(m_Layers.size());
    for (const TimeLayer& layer : m_Layers) times.push_back(layer.time);
    return times;
}

// A transient result keeps its file open, since further layers may be read from it, unless the
// release is forced; a static one is closed at once. The return value tells whether this file is
// still open.
bool CResult::ReleaseFile(bool forced) {
    if (m_pLinked) {
        // The linked file can stay open only when both problems are transient; if either is
        // static, its release is forced.
        const bool linkedForced =
            forced || !m_pProblem->IsTransient() || !m_pLinked->m_pProblem->IsTransient();
        m_pLinked->ReleaseFile(linkedForced);
    }
    if (m_bOpen && (forced || !m_pProblem->IsTransient())) {
        m_pFile->Close();
        m_bOpen = false;
    }
    return m_bOpen;
}

void CResult::Clear() {
    if (m_bOpen) {
        m_pFile->Abort();
        m_bOpen = false;
    }
    if (m_pLinked) {
        m_pLinked->Clear();
        m_pLinked.reset();
    }
}

// ---------------------------------------------------------------------------
// Time trends.

const CTimeSlice* CTimeTrend::GetSample(int n) const {
    // Returns null for an index out of range. The pointer goes into m_Samples, so the next Resize
    // makes it invalid.
    if (n < 0 || n >= GetCount()) return nullptr;
    return &m_Samples[static_cast<std::size_t>(n)];
}

void CTimeTrend::Resize(int n) {
    // Earlier samples are discarded, not kept: each entry starts again from its default. A
    // negative count gives an empty trend.
    m_Samples.assign(static_cast<std::size_t>(std::max(n, 0)), CTimeSlice{});
}

namespace {

// Linear interpolation in the triangle (p0, p1, p2) at (x, y), in single
// precision as the renderers do it.
float Interpolate(const FieldPoint& p0, const FieldPoint& p1, const FieldPoint& p2, float x,
                  float y, float q0, float q1, float q2) {
    const float dx = x - p0.x, dy = y - p0.y;
    const float e1x = p1.x - p0.x, e1y = p1.y - p0.y;
    const float e2x = p2.x - p0.x, e2y = p2.y - p0.y;
    const float d = e1x * e2y - e1y * e2x;
    // A triangle of zero area has no interpolation, so the value of the first node is returned
    // instead of dividing by zero.
    if (d == 0.0f) return q0;
    // The two products over d are the weights of p2 and p1. For nodes (0,0), (1,0), (0,1) and the
    // point (0.25, 0.5), d is 1 and the result is q0 + 0.5 (q2 - q0) + 0.25 (q1 - q0).
    return q0 + ((e1x * dy - e1y * dx) * (q2 - q0) - (dy * e2x - dx * e2y) * (q1 - q0)) / d;
}

}  // namespace

// Follows one point through all layers. For each layer it reads just the values of the triangle's
// three nodes, at the offsets the last ReadLayerRecord stored, and interpolates between them, so a
// layer must have been loaded before.
int CTimeTrend::Read(ShowDoc& doc, PostBlock* block, const HalfEdge* triangle, float x, float y) {
    CResult* result = doc.GetResult();
    std::int64_t first = 0;
    std::int32_t size = 0;
    const int count = result != nullptr ? result->GetLayerCount(&first, &size) : 0;
    const std::vector<float> times =
        result != nullptr ? result->GetLayerTimes() : std::vector<float>{};
    // Samples and their times are set before the checks below, so a point outside any solved block
    // still leaves a trend with the right length and times, but default values.
    Resize(count);
    for (int i = 0; i < count && i < static_cast<int>(times.size()); ++i)
        m_Samples[static_cast<std::size_t>(i)].time = times[static_cast<std::size_t>(i)];
    if (block == nullptr || !block->IsSolved() || triangle == nullptr || result == nullptr ||
        result->GetLayers().empty())
        return 0;

    // A file object of its own, so the read position of the document's result file is not
    // disturbed.
    CFile file;
    if (!file.Open(result->GetPath(), CFile::modeRead | CFile::shareDenyWrite))
        ThrowEndOfFile(result->GetPath());
    // Must come before the search below, which recognises a boundary node by its address in
    // m_Boundary.
    doc.BuildBoundaryRing(*block);
    // The three nodes of the triangle.
    FieldPoint* nodes[3] = {
        triangle->node, triangle->Twin()->node,
        triangle->Twin()->next != nullptr ? triangle->Twin()->next->Twin()->node : nullptr};
    for (FieldPoint* node : nodes)
        if (node == nullptr) return 0;
    // Where each node's values come from: a boundary node of a two-sided
    // edge uses the far vector on the far side; a multi-valued vertex the
    // vector of the sector holding the block.
    struct NodeSource {
        const EdgeTip* tip = nullptr;  // boundary node: its tip
        // 0 means the vertex at the tip, a larger number an inner node of the tip's edge.
        int inner = 0;
    };
    NodeSource sources[3];
    for (int c = 0; c < 3; ++c) {
        // A node not found here is inside the block; its tip stays null and its record is read as
        // potential, vector and, when flagged, time derivative.
        for (std::size_t k = 0; k < doc.m_Boundary.size(); ++k) {
            if (&doc.m_Boundary[k].point == nodes[c]) {
                sources[c].tip = doc.m_BoundarySource[k].tip;
                sources[c].inner = doc.m_BoundarySource[k].inner;
                break;
            }
        }
    }
    const bool second = doc.GetProblemKind() == 7 && (block->flags & PostBlock::kConducting);
    const std::int64_t record =
        size > 0 ? size : static_cast<std::int64_t>(file.GetLength()) - first;
    for (int i = 0; i < count; ++i) {
        CTimeSlice& sample = m_Samples[static_cast<std::size_t>(i)];
        // Record i starts i record sizes after the first: with the first at 112 and a size of 50,
        // layer 2 starts at 212.
        const std::int64_t base = first + std::int64_t{i} * size;
        file.Seek(base, CFile::begin);
        LayerInput in(ReadRest(file, record), result->GetPath());
        if (second) {
            in.SeekTo(static_cast<std::size_t>(block->sourceOffset));
            sample.blockValue = in.F32();
        }
        // The mesh nodes serve as scratch space for the layer being read; these copies hold the
        // values of the layer the document shows.
        FieldPoint copies[3] = {*nodes[0], *nodes[1], *nodes[2]};
        for (int c = 0; c < 3; ++c) {
            FieldPoint& p = *nodes[c];
            in.SeekTo(static_cast<std::size_t>(p.offset));
            p.U = in.F32();
            in.Vector(p.V);
            const EdgeTip* tip = sources[c].tip;
            if (tip != nullptr && sources[c].inner > 0) {
                if (tip->edge->flags & PostEdge::kTwoSided) {
                    float far[2];
                    // Read for both sides, though only side 1 uses it: the time derivative comes
                    // after it, and skipping the read would leave the position 8 bytes short.
                    in.Vector(far);
                    if (tip->side == 1) {
                        p.V[0] = far[0];
                        p.V[1] = far[1];
                    }
                }
            } else if (tip != nullptr && (tip->vertex->flags & PostVertex::kMultiValued)) {
                // Back to just after the 4-byte potential, since the plain read above has already
                // used up the first sector's vector. ReadSectors then goes through all sectors,
                // which picks out the one for this tip and leaves the position at the time
                // derivative.
                in.SeekTo(static_cast<std::size_t>(p.offset) + 4);
                ReadSectors(in, *tip->vertex, [&](EdgeTip* t, const float v[2]) {
                    if (t == tip) {
                        p.V[0] = v[0];
                        p.V[1] = v[1];
                    }
                });
            }
            if (p.flags & FieldPoint::kHasTimeDerivative) p.dUdt = in.F32();
        }
        FieldPoint& out = sample.point;
        const FieldPoint &a = *nodes[0], &b = *nodes[1], &c = *nodes[2];
        out.flags = static_cast<std::uint8_t>(out.flags & ~0x07);
        out.x = x;
        out.y = y;
        out.U = Interpolate(a, b, c, x, y, a.U, b.U, c.U);
        out.dUdt = Interpolate(a, b, c, x, y, a.dUdt, b.dUdt, c.dUdt);
        out.offset = 0;
        out.number = 0;
        for (int k = 0; k < 2; ++k) out.V[k] = Interpolate(a, b, c, x, y, a.V[k], b.V[k], c.V[k]);
        for (int k = 0; k < 3; ++k) out.T[k] = Interpolate(a, b, c, x, y, a.T[k], b.T[k], c.T[k]);
        // The sample refers to the mesh's triangle without owning it, so the link is usable only
        // as long as that mesh exists.
        out.link = const_cast<HalfEdge*>(triangle);
        // Put back before the next layer, so the next copies again hold the shown layer's values
        // and not those just read.
        for (int k = 0; k < 3; ++k) *nodes[k] = copies[k];
    }
    file.Close();
    return 0;
}

}  // namespace ShowSpace

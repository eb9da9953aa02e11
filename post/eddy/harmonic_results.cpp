// The AC results reader and the AC document's loading steps.

#include "post/eddy/harmonic_results.h"

#include <algorithm>
#include <cmath>

#include "base/float_doc.h"
#include "base/geometry.h"
#include "platform/doc_manager.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "post/eddy/ac_quantities.h"
#include "post/family_layer.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"

namespace ShowSpaceEddy {

using ShowSpace::BlockLabelData;
using ShowSpace::EdgeNode;
using ShowSpace::EdgeTip;
using ShowSpace::FieldPoint;
using ShowSpace::PostBlock;
using ShowSpace::PostEdge;
using ShowSpace::PostVertex;

// Forwards the node's own V and T, so nodes, vertex tips and far sides all share one packing rule.
HarmonicSample SampleOf(const FieldPoint& p) { return SampleOf(p, p.V, p.T); }

// Pairs real and imaginary parts by axis: v = {1, 2} and t = {3, 4, 0} give field[0] = 1 + 3i and
// field[1] = 2 + 4i. The third entry of t is not used.
HarmonicSample SampleOf(const FieldPoint& node, const float v[2], const float t[3]) {
    HarmonicSample s;
    s.value = Complex(node.U, node.dUdt);
    s.field[0] = Complex(v[0], t[0]);
    s.field[1] = Complex(v[1], t[1]);
    return s;
}

// ---------------------------------------------------------------------------
// The reader.

CResult::CResult(ShowDoc& doc)
    : m_Doc(doc), m_pProblem(doc.GetProblem()), m_pFile(std::make_unique<CFile>()) {}

CResult::~CResult() { CloseFiles(); }

void CResult::ReadHeader() {
    // Closing first lets the header be read again on the same reader.
    CloseFiles();
    m_strPath = ResultsPathOf(m_pProblem->GetPathName()).str();
    m_bOpen = m_pFile->Open(m_strPath, CFile::modeRead | CFile::shareDenyWrite);
    // A file that does not open reads as an empty one.
    if (!m_bOpen) ThrowEndOfFile(m_strPath);
    const FinalResultsLayout layout(*m_pFile,
                                    FinalResultsLayout::HeaderOfKind(m_pProblem->m_nKind));
    // The layout refuses a file without a layer; an AC result has one.
    layout.SeekLayer(*m_pFile, layout.GetLayerCount() - 1);
    // The offset is taken before the size is settled, because a size missing from the header is
    // derived from it: a 1000-byte file whose layer starts at 60 gets a record of 940 bytes.
    m_nSolutionOffset = m_pFile->GetPosition();
    m_nRecordSize = layout.GetRecordSize();
    // A single layer may be counted without its size: it is the rest of
    // the file.
    if (layout.GetLayerCount() == 1 && m_nRecordSize == 0)
        m_nRecordSize = m_pFile->GetLength() - m_nSolutionOffset;
}

void CResult::SelectLayer(int /*n*/) { LoadLayer(nullptr); }

const ShowSpace::TimeLayer* CResult::SelectLayerByTime(double /*t*/) { return nullptr; }

// Works only between ReadHeader and CloseFiles or ReleaseFile; on a closed reader it throws end of
// file.
void CResult::LoadLayer(const ShowSpace::TimeLayer* layer) {
    if (layer != nullptr) ThrowBadIndex(m_strPath, "time layer of a result without time layers");
    if (!m_bOpen) ThrowEndOfFile(m_strPath);
    // The explicit seek makes a load independent of where the last read left the file, so it can
    // be repeated while the file is open.
    m_pFile->Seek(static_cast<std::int64_t>(m_nSolutionOffset), CFile::begin);
    m_Doc.LoadLayerSolution(*m_pFile, m_nRecordSize);
    m_Doc.SetModifiedFlag(true);
}

bool CResult::ReleaseFile(bool /*forced*/) {
    CloseFiles();
    return false;
}

void CResult::CloseFiles() {
    if (m_bOpen) {
        m_pFile->Abort();
        m_bOpen = false;
    }
}

// ---------------------------------------------------------------------------
// The document.

ShowDoc::ShowDoc() = default;

void ShowDoc::SetPhaseDegrees(double degrees) {
    if (!std::isfinite(degrees)) degrees = 0.0;
    m_dPhaseDegrees = degrees;
    m_phase = Phase::FromDegrees(degrees);
}

// Runs before the base class is destroyed, so the conductors' pointers to blocks and labels go
// before what they point to.
ShowDoc::~ShowDoc() { ResetSolution(); }

// The reader holds a reference to this document and is closed and dropped first. The phase and the
// quantity catalogues are left as they are.
void ShowDoc::ResetSolution() {
    if (m_pHarmonic) m_pHarmonic->CloseFiles();
    m_pHarmonic.reset();
    m_Conductors.clear();
    m_Circuit.clear();
    m_nCircuitOffset = 0;
}

void ShowDoc::DeleteContents() {
    if (m_pHarmonic) m_pHarmonic->CloseFiles();
    m_pHarmonic.reset();
    ShowSpace::ShowDoc::DeleteContents();
}

int ShowDoc::FieldKindFor(int problemKind) const {
    if (problemKind == 6) return 4;
    if (problemKind == 8) return 3;
    return -1;
}

double ShowDoc::GetFrequency() const { return GetSummary().frequency; }

// The order matters: conductors need the labels and their flags, the solution record needs
// conductors and meshes in place, and the tolerance needs the extent that loading the record
// computes.
bool ShowDoc::OpenSteps(CFile& modelFile) {
    ResetSolution();
    m_pAcLocal = BuildLocalQuantityList(GetSummary());
    m_pAcIntegral = BuildIntegralQuantityList(GetSummary());
    SetPhaseDegrees(0.0);
    try {
        LoadModelGeometry(modelFile);
        // The AC label bodies (materials 0/1, conductivity 50, sources 20,
        // 21, 60, 65, 66; edges 100-111, 140; vertices 200-211) are the
        // codes the general decoder reads.
        LoadLabelData();
        DeriveRegionFlags();
        MarkUsedLabels();
        BuildConductors();
        // The results header is read ahead of the block meshes, so a missing or foreign results
        // file stops the opening before the meshes are loaded.
        m_pHarmonic = std::make_unique<CResult>(*this);
        m_pHarmonic->ReadHeader();
        LoadBlockMeshes(modelFile);
        // The index is ignored; this reads the single solution record into the nodes.
        m_pHarmonic->SelectLayer(-1);
        modelFile.Close();
        m_pHarmonic->ReleaseFile(false);
        MergeUnsolvedRegions();
        // The tolerance scales with the model: a farthest corner distance of 1000 gives about
        // 0.012.
        SetTolerance(FarthestCornerDistance(m_Extent) * 1.1920928955078125e-05);
        ProblemSpace::AppServices::Instance().SetLoadingDocument(GetProblem());
        // LoadLayer has set the modified flag, so it is cleared once loading is over.
        SetModifiedFlag(false);
    } catch (...) {
        // Drops the half-loaded solution and closes the results file before the caller sees the
        // exception.
        ResetSolution();
        throw;
    }
    return true;
}

// The order built here is the order in which LoadLayerSolution reads the conductor values, so
// changing it would assign values to the wrong conductors. The entries point into m_BlockData and
// m_Blocks, whose elements must stay in place afterwards.
void ShowDoc::BuildConductors() {
    m_Conductors.clear();
    // Label table order; a label that makes each block its own conductor
    // gives one conductor per block without owner, in block order; any
    // other conductor label one for all its blocks.
    for (BlockLabelData& data : m_BlockData) {
        // The own-conductor flag wins when both flags are set. A label with three blocks without
        // owner then gives three conductors instead of one.
        const bool own = (data.flags & BlockLabelData::kOwnConductor) != 0;
        if (!own && !(data.flags & BlockLabelData::kConductor)) continue;
        Conductor shared;
        shared.label = &data;
        for (PostBlock& block : m_Blocks) {
            // A block with an owner is left out; ConductorOf reaches its conductor through the
            // owner.
            if (block.data != &data || block.head != nullptr) continue;
            if (own) {
                Conductor single;
                single.label = &data;
                single.blocks.push_back(&block);
                m_Conductors.push_back(std::move(single));
            } else {
                shared.blocks.push_back(&block);
            }
        }
        // A shared conductor is added even when no block matched, so it still takes one complex
        // value from the record.
        if (!own) m_Conductors.push_back(std::move(shared));
    }
}

// Follows head one step, then searches linearly. The result points into m_Conductors and is valid
// only until that list is rebuilt or cleared.
const Conductor* ShowDoc::ConductorOf(const PostBlock& block) const {
    const PostBlock* owner = block.head != nullptr ? block.head : &block;
    for (const Conductor& c : m_Conductors)
        if (std::find(c.blocks.begin(), c.blocks.end(), owner) != c.blocks.end()) return &c;
    return nullptr;
}

// The record carries no node count or tags: flags and mesh sizes alone decide how many bytes each
// step takes, so the steps must follow the file's order exactly.
void ShowDoc::LoadLayerSolution(CFile& file, std::uint64_t recordSize) {
    const std::string path = m_pHarmonic ? m_pHarmonic->GetPath() : file.GetFilePath();
    ShowSpaceFamily::LayerRecord in(file, recordSize, path);
    // Bound for the walk round a vertex: an edge has two ends, so a ring cannot hold more tips
    // than twice the edge count. Three edges give a limit of 7.
    const std::size_t tipLimit = 2 * m_Edges.size() + 1;

    // 1. The circuit block.
    m_Circuit.clear();
    m_nCircuitOffset = 0;
    if (HasCircuit()) {
        m_nCircuitOffset = in.Offset();
        // A negative count must be caught before the cast to unsigned. The product is formed in 64
        // bits and checked before the resize, so a damaged count cannot ask for a huge buffer.
        const std::int32_t n = in.I32();
        // Four floats an element; a count the record cannot hold is a
        // short record.
        if (n < 0 || static_cast<std::uint64_t>(n) * 16 > in.Remaining()) ThrowEndOfFile(path);
        m_Circuit.resize(4 * static_cast<std::size_t>(n));
        for (float& v : m_Circuit) v = in.F32();
    }

    // 2. The conductor values.
    for (Conductor& c : m_Conductors) {
        c.offset = in.Offset();
        // Read on its own line because C++ does not fix the order in which arguments are
        // evaluated; two reads inside the call could swap the real and imaginary parts.
        const float re = in.F32();
        c.value = Complex(re, in.F32());
    }

    // 3. Vertices.
    const auto readField = [&](float v[2], float t[3]) {
        v[0] = in.F32();
        v[1] = in.F32();
        t[0] = in.F32();
        t[1] = in.F32();
        t[2] = 0.0f;
    };
    for (PostVertex& vertex : m_Vertices) {
        // An unsolved vertex has no bytes in the record, so skipping it must not advance the
        // reader.
        if (!(vertex.flags & PostVertex::kSolved)) continue;
        FieldPoint& p = vertex.point;
        p.offset = in.Offset();
        p.U = in.F32();
        p.dUdt = in.F32();
        // Shared by the two callbacks: the first reads a sector's field, the second copies it to
        // each tip of that sector.
        float v[2], t[3];
        ShowSpaceFamily::ForEachSector(
            vertex, tipLimit, [&] { readField(v, t); },
            [&](EdgeTip* tip) {
                std::copy(v, v + 2, tip->V);
                std::copy(t, t + 3, tip->T);
            });
        // The node itself takes the field of the first tip in its ring, so a solved vertex must
        // have a ring. At a multi-valued vertex the other sectors' fields are kept only in the
        // tips.
        std::copy(std::begin(vertex.ring->V), std::end(vertex.ring->V), p.V);
        std::copy(std::begin(vertex.ring->T), std::end(vertex.ring->T), p.T);
    }

    // 4. Edges.
    for (PostEdge& edge : m_Edges) {
        if (!(edge.flags & PostEdge::kSolved)) continue;
        const bool twoSided = (edge.flags & PostEdge::kTwoSided) != 0;
        const int n = edge.InnerCount();
        // Starts at 1 because index 0 is an end of the edge, filled by FillEdgeEnds below.
        for (int i = 1; i <= n && static_cast<std::size_t>(i) < edge.nodes.size(); ++i) {
            EdgeNode& node = edge.nodes[static_cast<std::size_t>(i)];
            FieldPoint& p = node.point;
            p.offset = in.Offset();
            p.U = in.F32();
            p.dUdt = in.F32();
            readField(p.V, p.T);
            // A two-sided node takes 40 bytes, a one-sided one 24. Copying the near side lets
            // readers use farV and farT without asking which kind of edge it is.
            if (twoSided) {
                readField(node.farV, node.farT);
            } else {
                std::copy(std::begin(p.V), std::end(p.V), node.farV);
                std::copy(std::begin(p.T), std::end(p.T), node.farT);
            }
        }
    }

    // 5. Blocks.
    for (PostBlock& block : m_Blocks) {
        if (!block.IsSolved()) continue;
        for (FieldPoint& p : block.inner) {
            p.offset = in.Offset();
            p.U = in.F32();
            p.dUdt = in.F32();
            readField(p.V, p.T);
        }
    }
    // A record longer than the mesh asks for belongs to another mesh.
    if (in.Remaining() != 0)
        ThrowBadIndex(path, std::to_string(in.Remaining()) +
                                " bytes after the last node of the solution record");

    // Needs the vertex and inner node values, so it comes after all reading.
    ShowSpaceFamily::FillEdgeEnds(*this);
    RecomputeAllRanges();
}

void ShowDoc::RecomputeAllRanges() { ShowSpaceFamily::ComputeBounds(*this); }

namespace {
// Returns a reference so that registering and forgetting can assign through it. The slot does not
// own the template; the manager does.
CDocTemplate*& AcFieldTemplateSlot() {
    static CDocTemplate* slot = nullptr;
    return slot;
}
}  // namespace

void RegisterDocTemplates(CDocManager& manager) {
    AcFieldTemplateSlot() = manager.AddDocTemplate(std::make_unique<CChidDocTemplate>(
        143u, []() -> std::unique_ptr<CDocument> { return std::make_unique<ShowDoc>(); }));
}

void ForgetDocTemplates() { AcFieldTemplateSlot() = nullptr; }

CDocTemplate* GetFieldTemplate() { return AcFieldTemplateSlot(); }

ShowDoc* OpenFieldWindow(CProblemDoc& problem) {
    if (problem.m_nKind != 6 && problem.m_nKind != 8) return nullptr;
    // The cast makes sure that a result document of another type is not returned as an AC one.
    if (auto* open = dynamic_cast<ShowDoc*>(problem.m_pResultDoc)) return open;
    ShowDoc* doc = nullptr;
    if (CDocTemplate* field = GetFieldTemplate()) {
        // The document finds its problem by the path: make sure it is the
        // current one.
        ProblemSpace::AppServices::Instance().SetLoadingDocument(&problem);
        doc = dynamic_cast<ShowDoc*>(field->OpenDocumentFile(problem.GetPathName(), true));
    } else {
        // Held by the unique_ptr until opening succeeds, so a failed open destroys the document
        // and leaves m_pResultDoc unchanged.
        auto made = std::make_unique<ShowDoc>();
        if (!made->OpenFor(problem)) return nullptr;
        made->CDocument::SetPathName(problem.GetPathName(), false);
        doc = made.release();
    }
    if (doc != nullptr) problem.m_pResultDoc = doc;
    return doc;
}

// Interpolates into a local record, so out is written only on success. Real and imaginary parts
// are interpolated separately, as ordinary node fields.
bool ShowDoc::SolutionAt(float x, float y, HarmonicSample& out, PostBlock** blockOut) {
    FieldPoint record;
    if (!ShowSpaceFamily::InterpolateAt(*this, x, y, record, blockOut)) return false;
    out = SampleOf(record);
    return true;
}

}  // namespace ShowSpaceEddy

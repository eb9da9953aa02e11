// The stress results reader, the stress document's loading steps, the
// temperatures of a linked heat-transfer problem and the stresses from the
// strains.

#include "post/stress/stress_results.h"

#include <algorithm>
#include <cmath>

#include "base/geometry.h"
#include "base/path_utils.h"
#include "base/tensor.h"
#include "data/data_doc.h"
#include "data/labels_heat.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "post/family_layer.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"

namespace ShowSpaceStress {

using ShowSpace::BlockLabelData;
using ShowSpace::EdgeLabelData;
using ShowSpace::EdgeNode;
using ShowSpace::EdgeTip;
using ShowSpace::FieldPoint;
using ShowSpace::LabelRecord;
using ShowSpace::PostBlock;
using ShowSpace::PostEdge;
using ShowSpace::PostVertex;
using ShowSpace::VertexLabelData;

namespace {

// A linked problem opened for as long as it is needed: one that was not
// open before is closed again; the application's current problem is kept.
class LinkedProblem {
  public:
    // The current problem is noted before the early returns, because the destructor puts it back
    // in every case. An index out of range or an empty file name leaves Get returning null.
    LinkedProblem(const CProblemDoc& problem, int index) {
        ProblemSpace::AppServices& services = ProblemSpace::AppServices::Instance();
        m_pRemembered = services.GetCurrentProblem();
        if (index < 0 || index >= std::min<int>(problem.m_nLinks, kMaxLinks)) return;
        PathBuffer name = problem.m_Links[index].m_szFile;
        if (name.empty()) return;
        // A relative link is resolved against the file of the problem that holds it, which is
        // possible once that problem has a path.
        if (!problem.GetPathName().empty()) MakeAbsolutePath(name, problem.GetPathName());
        const std::string path = name.str();
        // This has to be asked before OpenForBatch: afterwards the document could be found in the
        // list because it was opened here, and would then be left open.
        if (CDocTemplate* t = services.m_pProblemTemplate)
            for (CDocument* d : t->GetDocuments())
                if (SameDocumentPath(d->GetPathName(), path)) m_bWasOpen = true;
        m_pDoc = OpenForBatch(path);
    }
    ~LinkedProblem() {
        // A document the user already had open is left alone. The remembered problem is put back
        // last, after the closing.
        if (m_pDoc != nullptr && !m_bWasOpen) CloseDocumentIfNoViews(m_pDoc);
        ProblemSpace::AppServices::Instance().SetLoadingDocument(m_pRemembered);
    }
    LinkedProblem(const LinkedProblem&) = delete;
    LinkedProblem& operator=(const LinkedProblem&) = delete;
    CProblemDoc* Get() const { return m_pDoc; }

  private:
    CProblemDoc* m_pDoc = nullptr;
    CProblemDoc* m_pRemembered = nullptr;
    bool m_bWasOpen = false;
};

bool IsHeatKind(int kind) { return kind == 2 || kind == 3; }

// A block label of the heat-transfer data gives its blocks a material.
bool HeatBodyHasMaterial(const DataEditor::Item& item) {
    HTAreaBody body;
    body.Decode(item);
    return !body.IsEmpty();
}

}  // namespace

// The generic field point carries the stress solution in its own slots: the displacement in V, the
// three strains in T and the temperature in U. LoadLayerSolution fills them the same way.
StressSample SampleOf(const FieldPoint& p) {
    StressSample s;
    s.u[0] = p.V[0];
    s.u[1] = p.V[1];
    std::copy(std::begin(p.T), std::end(p.T), s.strain);
    s.temperature = p.U;
    return s;
}

// Flags are added and not cleared, so the label must be a fresh one, as LoadStressLabels provides.
void DecodeStressLabel(StressLabel& label, const DataEditor::Item& item) {
    label.body.Decode(item);
    const StressAreaBody& body = label.body;
    if (body.elasticity.IsDefined()) label.flags |= StressLabel::kMaterial;
    if (body.frame == 1) label.flags |= StressLabel::kPolar;
    if (body.thermalStrain.IsNonZeroIn(0)) label.flags |= StressLabel::kThermal;
    if (body.bodyForce.IsNonZeroIn(0)) label.flags |= StressLabel::kBodyForce;
}

// ---------------------------------------------------------------------------
// Material coefficients.

void PrepareStressMaterial(StressLabel& label, int coordinateClass, std::int32_t problemFlags) {
    // Turns the moduli, Poisson ratios and expansion coefficients into the stiffness terms that
    // give stresses from strains. It expects a label already decoded by DecodeStressLabel, since
    // it reads the thermal and polar flags set there.
    const ElasticityData& e = label.body.elasticity;
    const std::array<float, 3>& alpha = label.body.thermalStrain.Expansion();
    const double a = e.ex, c = e.ey, f = e.ez, b = e.nux, h = e.nuy, g5 = e.nuz;
    const bool thermal = (label.flags & StressLabel::kThermal) != 0;
    // Each branch below sets the terms it needs; the rest, such as C13 in plane stress or beta
    // without thermal strain, must read as zero.
    label.beta[0] = label.beta[1] = label.beta[2] = 0.0;
    label.C13 = label.C23 = label.C33 = 0.0;
    label.pa = label.pb = 0.0;
    // These two moduli are the ones divided by below.
    if (c == 0.0 || f == 0.0) {
        // No stiffness can be formed without the moduli: the label carries
        // no stress (blocks without all three moduli are not solved).
        label.C11 = label.C12 = label.C22 = 0.0;
    } else if (coordinateClass != 0 || (problemFlags & 0x1) != 0) {
        // Plane strain and axisymmetry: the 3-D law with the out-of-plane
        // strain prescribed.
        const double d = 1.0 - b * b * a / c;
        // These terms invert the 3-D compliance matrix. With all moduli 200 and all ratios 0.3, d
        // is 0.91, g and l are 0.09, and den is 0.91 - 0.18 - 0.054 = 0.676; C11 is then 200 *
        // 0.91 / 0.676 = 269.2 and C12 is 200 * 0.39 / 0.676 = 115.4.
        const double g = c * g5 * g5 / f;
        const double l = h * h * a / f;
        const double den = d - g - l - 2.0 * a * h * g5 * b / f;
        // An incompressible material has no finite stiffness here: equal moduli with all ratios
        // 0.5 give 0.75 - 0.25 - 0.25 - 0.25 = 0. The factor 0 then makes all coefficients zero
        // instead of infinite.
        const double m = den != 0.0 ? 1.0 / den : 0.0;
        label.C11 = m * a * (1.0 - g);
        label.C22 = m * c * (1.0 - l);
        label.C33 = m * f * d;
        label.C12 = m * a * (b + c * g5 * h / f);
        label.C13 = m * a * (h + b * g5);
        label.C23 = m * c * (g5 + a * b * h / c);
        if (thermal) {
            // The stiffness applied to the expansion coefficients: the stress that one degree of
            // fully hindered expansion causes.
            label.beta[0] = label.C11 * alpha[0] + label.C12 * alpha[1] + label.C13 * alpha[2];
            label.beta[1] = label.C12 * alpha[0] + label.C22 * alpha[1] + label.C23 * alpha[2];
            label.beta[2] = label.C13 * alpha[0] + label.C23 * alpha[1] + label.C33 * alpha[2];
        }
    } else {
        // Plane stress.
        const double den = 1.0 - b * b * a / c;
        const double d = den != 0.0 ? 1.0 / den : 0.0;
        label.C11 = d * a;
        label.C12 = b * label.C11;
        label.C22 = c * d;
        // The out-of-plane strain is not zero in plane stress; it follows from the two in-plane
        // normal stresses through these compliance terms.
        label.pa = -h / f;
        label.pb = -g5 / f;
        if (thermal) {
            label.beta[0] = label.C11 * alpha[0] + label.C12 * alpha[1];
            label.beta[1] = label.C12 * alpha[0] + label.C22 * alpha[1];
        }
    }
    const std::array<float, 6>& s = label.body.limits.value;
    // The limits count as isotropic when each group of three has two equal values and a zero
    // third. All six at zero also pass as isotropic, and k then falls back to 1.
    const bool orthotropicStrength =
        !(s[0] == s[1] && s[2] == 0.0f && s[3] == s[4] && s[5] == 0.0f);
    // The ratio of the first limits of the two groups, for instance 300 and 100 giving 3. A zero
    // on either side gives 1, which also avoids the division by zero.
    label.k = (orthotropicStrength || s[3] == 0.0f || s[0] == 0.0f) ? 1.0 : double(s[0]) / s[3];
    // Cleared first, so that preparing the same label again does not keep flags of its former
    // data.
    label.flags &=
        static_cast<std::uint16_t>(~(StressLabel::kPolarElastic | StressLabel::kPolarStrength));
    if (label.flags & StressLabel::kPolar) {
        // The polar frame matters when the material differs by direction; with isotropic
        // elasticity and three equal expansion coefficients the flag stays off.
        if (e.IsOrthotropic() || alpha[1] != alpha[0] || alpha[1] != alpha[2])
            label.flags |= StressLabel::kPolarElastic;
        if (orthotropicStrength) label.flags |= StressLabel::kPolarStrength;
    }
}

// ---------------------------------------------------------------------------
// The reader.

CResult::CResult(ShowDoc& doc)
    : m_pDoc(&doc),
      m_strProblemPath(doc.GetProblem()->GetPathName()),
      m_nKind(doc.GetProblem()->m_nKind),
      m_pFile(std::make_unique<CFile>()) {}

// The reader of a linked heat problem has no document. That makes ReadHeader stop before looking
// for a further link, and LoadLayer refuses to run on it; its file is read through the stress
// reader instead.
CResult::CResult(const CProblemDoc& problem)
    : m_strProblemPath(problem.GetPathName()),
      m_nKind(problem.m_nKind),
      m_pFile(std::make_unique<CFile>()) {}

CResult::~CResult() { CloseFiles(); }

// Opens the results file and works out where the solution record lies and how long it is, without
// reading it; LoadLayer does that later. For a linked stress problem it also prepares a second
// reader on the heat results, so the document's link must be settled before this call.
void CResult::ReadHeader() {
    CloseFiles();
    m_strPath = ResultsPathOf(m_strProblemPath).str();
    m_bOpen = m_pFile->Open(m_strPath, CFile::modeRead | CFile::shareDenyWrite);
    if (!m_bOpen) ThrowEndOfFile(m_strPath);
    const FinalResultsLayout layout(*m_pFile, FinalResultsLayout::HeaderOfKind(m_nKind));
    m_nLayers = layout.GetLayerCount();
    m_Times = layout.GetTimes();
    m_nRecordSize = layout.GetRecordSize();
    // The start of layer 0 is kept because SeekNearestLayer computes the other layers from it with
    // the record size.
    layout.SeekLayer(*m_pFile, 0);
    m_nFirstOffset = m_pFile->GetPosition();
    // A single layer may be counted without its size: it is the rest of
    // the file.
    if (m_nLayers == 1 && m_nRecordSize == 0) m_nRecordSize = m_pFile->GetLength() - m_nFirstOffset;
    // The last layer (a stress result has one).
    layout.SeekLayer(*m_pFile, m_nLayers - 1);
    m_nSolutionOffset = m_pFile->GetPosition();
    m_fLayerTime = m_Times.empty() ? 0.0f : m_Times.back();

    if (m_pDoc == nullptr || !m_pDoc->IsLinked()) return;
    const CProblemDoc& problem = *m_pDoc->GetProblem();
    const int link = m_pDoc->GetHeatLink();
    // Lives to the end of this function, so the heat problem can be closed again after its path
    // and kind went to the new reader.
    LinkedProblem linked(problem, link);
    CProblemDoc* heat = linked.Get();
    // The link was checked while the labels were read; a problem that has
    // gone since cannot give its temperatures.
    if (heat == nullptr || !IsHeatKind(heat->m_nKind))
        ThrowEndOfFile(ResultsPathOf(problem.m_Links[link].m_szFile.str()).str());
    m_pLinked = std::make_unique<CResult>(*heat);
    m_pLinked->ReadHeader();
    // The link names a time, and the heat layer closest to it supplies the temperatures.
    m_pLinked->SeekNearestLayer(problem.m_Links[link].m_fTime);
}

// With layers at 0, 10 and 20, a time of 15 is equally far from the last two and selects 10; the
// solution then starts one record size after the first offset. With one layer or none the first
// offset is used.
void CResult::SeekNearestLayer(double t) {
    std::uint32_t best = 0;
    if (m_Times.size() > 1) {
        double bestDistance = std::fabs(double(m_Times[0]) - t);
        for (std::uint32_t i = 1; i < m_Times.size(); ++i) {
            const double d = std::fabs(double(m_Times[i]) - t);
            // Ties stay with the earlier layer.
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
    }
    m_nSolutionOffset = m_nFirstOffset + std::uint64_t{best} * m_nRecordSize;
    m_fLayerTime = m_Times.empty() ? 0.0f : m_Times[best];
    if (m_bOpen) m_pFile->Seek(static_cast<std::int64_t>(m_nSolutionOffset), CFile::begin);
}

// The layer number is ignored, as a stress result has a single solution; OpenSteps passes -1.
void CResult::SelectLayer(int /*n*/) { LoadLayer(nullptr); }

const ShowSpace::TimeLayer* CResult::SelectLayerByTime(double /*t*/) { return nullptr; }

void CResult::LoadLayer(const ShowSpace::TimeLayer* layer) {
    // Null is the one accepted argument, since this reader hands out no time layers.
    if (layer != nullptr) ThrowBadIndex(m_strPath, "time layer of a result without time layers");
    if (!m_bOpen || m_pDoc == nullptr) ThrowEndOfFile(m_strPath);
    // Both files are positioned anew each time, because the previous load left them at the end of
    // their records.
    m_pFile->Seek(static_cast<std::int64_t>(m_nSolutionOffset), CFile::begin);
    CFile* linked = nullptr;
    std::uint64_t linkedSize = 0;
    if (m_pLinked) {
        if (!m_pLinked->m_bOpen) ThrowEndOfFile(m_pLinked->m_strPath);
        m_pLinked->m_pFile->Seek(static_cast<std::int64_t>(m_pLinked->m_nSolutionOffset),
                                 CFile::begin);
        linked = m_pLinked->m_pFile.get();
        linkedSize = m_pLinked->m_nRecordSize;
    }
    // The record sizes go along so that the document can detect a record that is too short or too
    // long for its mesh.
    m_pDoc->LoadLayerSolution(*m_pFile, m_nRecordSize, linked, linkedSize);
    m_pDoc->SetModifiedFlag(true);
}

// Gives the file handles back but keeps the paths, offsets and the linked reader. Another
// LoadLayer then throws until ReadHeader has opened the files again.
bool CResult::ReleaseFile(bool /*forced*/) {
    if (m_bOpen) {
        m_pFile->Close();
        m_bOpen = false;
    }
    if (m_pLinked) m_pLinked->ReleaseFile(true);
    return false;
}

// Goes further than ReleaseFile by dropping the linked reader too. In MFC, Abort closes a file
// without throwing, which matters because the destructor comes through here.
void CResult::CloseFiles() {
    if (m_bOpen) {
        m_pFile->Abort();
        m_bOpen = false;
    }
    if (m_pLinked) {
        m_pLinked->CloseFiles();
        m_pLinked.reset();
    }
}

// ---------------------------------------------------------------------------
// The document.

ShowDoc::ShowDoc() = default;

ShowDoc::~ShowDoc() { ResetSolution(); }

// Returns the stress part to its state before loading. OpenSteps calls it at the start and again
// after a failure, so nothing half-loaded remains.
void ShowDoc::ResetSolution() {
    if (m_pStress) m_pStress->CloseFiles();
    m_pStress.reset();
    m_StressLabels.clear();
    m_bLinked = false;
    m_nHeatLink = -1;
    m_HeatBlock.clear();
    m_HeatEdge.clear();
    m_HeatVertex.clear();
}

void ShowDoc::DeleteContents() {
    // The reader points back at this document, so it goes before the base class empties the
    // contents.
    if (m_pStress) m_pStress->CloseFiles();
    m_pStress.reset();
    ShowSpace::ShowDoc::DeleteContents();
}

int ShowDoc::FieldKindFor(int problemKind) const { return problemKind == 4 ? 5 : -1; }

// Strains are ratios and keep their values when the length unit changes; displacements and the
// ranges of length-like quantities are multiplied.
void ShowDoc::ScaleLengthValues(double factor) {
    const auto scale = [factor](float v[2]) {
        v[0] = static_cast<float>(v[0] * factor);
        v[1] = static_cast<float>(v[1] * factor);
    };
    for (PostVertex& vertex : m_Vertices) scale(vertex.point.V);
    for (PostEdge& edge : m_Edges) {
        for (EdgeTip& tip : edge.tip) scale(tip.V);
        for (EdgeNode& node : edge.nodes) {
            scale(node.point.V);
            // The far side of an edge holds its own copy of the displacement and has to follow, or
            // the two sides would disagree.
            scale(node.farV);
        }
    }
    for (PostBlock& block : m_Blocks)
        for (FieldPoint& p : block.inner) scale(p.V);
    // The boundary ring holds copies of nodes, so scaling the edges does not reach it.
    for (EdgeNode& node : m_Boundary) {
        scale(node.point.V);
        scale(node.farV);
    }
    // The ranges of the values with the dimension of a length.
    const auto scaleRange = [factor](StressValues& r) {
        for (int code : {0, 12, 13})
            if (std::fabs(r[code]) != ShowSpace::kNoValue)
                r[code] = static_cast<float>(r[code] * factor);
    };
    for (StressValues& r : m_BlockMin) scaleRange(r);
    for (StressValues& r : m_BlockMax) scaleRange(r);
    scaleRange(m_DocMin);
    scaleRange(m_DocMax);
}

// The order is fixed by what each step needs: labels come from the geometry, the heat check marks
// the stress labels, the heat flags read those marks, ReadHeader asks whether there is a link, and
// the solution needs the meshes to be in place. Any exception clears the stress data and is passed
// on.
bool ShowDoc::OpenSteps(CFile& modelFile) {
    ResetSolution();
    try {
        LoadModelGeometry(modelFile);
        LoadStressLabels();
        CheckLinkedHeatData();
        DeriveRegionFlags();
        MarkUsedLabels();
        DeriveHeatFlags();
        m_pStress = std::make_unique<CResult>(*this);
        m_pStress->ReadHeader();
        LoadBlockMeshes(modelFile);
        // Reads the solution into the meshes and marks the document modified, which the last step
        // of the sequence takes back.
        m_pStress->SelectLayer(-1);
        modelFile.Close();
        m_pStress->ReleaseFile(false);
        MergeUnsolvedRegions();
        // The picking tolerance follows the size of the model: a corner distance of 100 gives
        // about 0.0012.
        SetTolerance(FarthestCornerDistance(m_Extent) * 1.1920928955078125e-05);
        // Opening a linked problem may have changed the current problem, so this document's own is
        // set again.
        ProblemSpace::AppServices::Instance().SetLoadingDocument(GetProblem());
        SetModifiedFlag(false);
    } catch (...) {
        ResetSolution();
        throw;
    }
    return true;
}

void ShowDoc::LoadStressLabels() {
    // Sizes the block, edge and vertex data arrays that the loop below fills by index.
    AllocateLabelData();
    m_StressLabels = std::vector<StressLabel>(static_cast<std::size_t>(m_nBlockLabels));

    CProblemDoc& problem = *GetProblem();
    CDataDoc* const docs[2] = {problem.GetDataDoc1(), problem.GetDataDoc2()};
    // The first data document wins when both define the label. A label in neither stops the
    // opening with text 3011, 3012 or 3013 for a block, edge or vertex.
    const auto find = [&](const std::string& name, int kind) -> const DataEditor::Item& {
        for (CDataDoc* doc : docs) {
            if (doc == nullptr) continue;
            if (const DataEditor::Item* item = doc->FindLabel(name, kind)) return *item;
        }
        throw ShowSpace::OpenTextError(LoadResString(3011u + static_cast<unsigned>(kind)) + name);
    };
    // Numbers are given in label order, separately for each kind. A block label's number indexes
    // both m_BlockData and m_StressLabels, and LabelOf depends on the two staying parallel.
    std::uint16_t nextBlock = 0, nextEdge = 0, nextVertex = 0;
    for (LabelRecord& label : m_Labels) {
        if (label.flags & LabelRecord::kBlock) {
            const DataEditor::Item& item = find(label.name, 0);
            label.blockData = nextBlock++;
            BlockLabelData& data = m_BlockData[label.blockData];
            // Points into the label record, so m_Labels must not be resized afterwards.
            data.name = &label.name;
            StressLabel& stress = m_StressLabels[label.blockData];
            DecodeStressLabel(stress, item);
            // A block is solved, as the solver takes it, when all three
            // moduli are given.
            if (stress.body.elasticity.IsDefined()) data.flags |= BlockLabelData::kMaterial;
        }
        // Not an else branch: one label can serve blocks, edges and vertices at the same time.
        if (label.flags & LabelRecord::kEdge) {
            // The item itself is not needed; the call is made for the error it raises when the
            // data is absent.
            find(label.name, 1);
            label.edgeData = nextEdge++;
            m_EdgeData[label.edgeData].name = &label.name;
        }
        if (label.flags & LabelRecord::kVertex) {
            find(label.name, 2);
            label.vertexData = nextVertex++;
            m_VertexData[label.vertexData].name = &label.name;
        }
    }
    const ProblemSummary& summary = GetSummary();
    // Done after the loop for labels with all three moduli; the others keep their initial
    // coefficients.
    for (StressLabel& stress : m_StressLabels)
        if (stress.flags & StressLabel::kMaterial)
            PrepareStressMaterial(stress, summary.coordinateClass, summary.flags);
}

// Takes the first link that leads to a heat problem with at least one data document; later links
// are not looked at. It must follow LoadStressLabels, whose label numbers and flags it uses.
void ShowDoc::CheckLinkedHeatData() {
    m_bLinked = false;
    m_nHeatLink = -1;
    CProblemDoc& problem = *GetProblem();
    const int links = std::min<int>(problem.m_nLinks, kMaxLinks);
    for (int i = 0; i < links && !m_bLinked; ++i) {
        // Opened for one pass of the loop: the heat problem and its items must not be used beyond
        // it.
        LinkedProblem linked(problem, i);
        CProblemDoc* heat = linked.Get();
        if (heat == nullptr || !IsHeatKind(heat->m_nKind)) continue;
        CDataDoc* const docs[2] = {heat->GetDataDoc1(), heat->GetDataDoc2()};
        if (docs[0] == nullptr && docs[1] == nullptr) continue;
        m_bLinked = true;
        m_nHeatLink = i;
        for (const LabelRecord& label : m_Labels) {
            if (!(label.flags & LabelRecord::kBlock)) continue;
            const DataEditor::Item* item = nullptr;
            for (CDataDoc* doc : docs)
                if (doc != nullptr && item == nullptr) item = doc->FindLabel(label.name, 0);
            // Without the heat data of every block label the temperatures
            // of the stress model are unknown: say so rather than show a
            // result without them.
            if (item == nullptr)
                throw ShowSpace::OpenTextError(
                    "The linked heat-transfer problem \"" + heat->GetTitle() +
                    "\" has no data for the block label \"" + label.name +
                    "\": the temperatures of this result cannot be read.");
            // Only labels with heat material have nodes in the heat results, so this flag decides
            // later which records exist in that file.
            if (HeatBodyHasMaterial(*item))
                m_StressLabels[label.blockData].flags |= StressLabel::kHeatLinked;
        }
    }
}

void ShowDoc::DeriveHeatFlags() {
    // Sized to the model even without a link, so lookups find a zero instead of a missing entry.
    m_HeatBlock.assign(m_Blocks.size(), 0);
    m_HeatEdge.assign(m_Edges.size(), 0);
    m_HeatVertex.assign(m_Vertices.size(), 0);
    if (!m_bLinked) return;
    for (std::size_t b = 0; b < m_Blocks.size(); ++b) {
        const StressLabel* label = LabelOf(m_Blocks[b]);
        // Blocks go first, because IsHeatLinked, used for the edges below, reads this array.
        m_HeatBlock[b] = label != nullptr && (label->flags & StressLabel::kHeatLinked) ? 1 : 0;
    }
    for (std::size_t e = 0; e < m_Edges.size(); ++e) {
        const PostEdge& edge = m_Edges[e];
        const auto heat = [&](const PostBlock* b) { return b != nullptr && IsHeatLinked(*b); };
        // One heat-linked side is enough for the edge, and with it both its end vertices, to have
        // records in the heat layer.
        if (!heat(edge.tip[0].block) && !heat(edge.tip[1].block)) continue;
        m_HeatEdge[e] = 1;
        for (const EdgeTip& tip : edge.tip)
            m_HeatVertex[static_cast<std::size_t>(tip.vertex - m_Vertices.data())] = 1;
    }
}

// Finds the label from the distance between the block's data pointer and the start of m_BlockData.
// A block without data gives null.
const StressLabel* ShowDoc::LabelOf(const PostBlock& block) const {
    if (block.data == nullptr || m_BlockData.empty()) return nullptr;
    const std::ptrdiff_t index = block.data - m_BlockData.data();
    if (index < 0 || static_cast<std::size_t>(index) >= m_StressLabels.size()) return nullptr;
    return &m_StressLabels[static_cast<std::size_t>(index)];
}

bool ShowDoc::IsHeatLinked(const PostBlock& block) const {
    if (m_Blocks.empty()) return false;
    // The index comes from the block's address, so the argument must be an element of m_Blocks
    // itself and not a copy.
    const std::ptrdiff_t index = &block - m_Blocks.data();
    return index >= 0 && static_cast<std::size_t>(index) < m_HeatBlock.size() &&
           m_HeatBlock[static_cast<std::size_t>(index)] != 0;
}

namespace {

// An edge of the heat-transfer problem holds two field vectors per node when
// both sides are heat-linked and it has a label or the sides' labels
// differ (the heat problem's own two-sided rule on the same model).
bool HeatTwoSided(const ShowDoc& doc, const PostEdge& edge) {
    const PostBlock* a = edge.tip[0].block;
    const PostBlock* b = edge.tip[1].block;
    if (a == nullptr || b == nullptr || !doc.IsHeatLinked(*a) || !doc.IsHeatLinked(*b))
        return false;
    const bool labelled =
        edge.labelIndex >= 0 &&
        (doc.m_Labels[static_cast<std::size_t>(edge.labelIndex)].flags & LabelRecord::kEdge);
    // Two heat-linked blocks with the same label and an unlabelled edge between them share one
    // vector per node; different block labels or an edge label make it two.
    return labelled || a->labelIndex != b->labelIndex;
}

}  // namespace

int ShowDoc::HeatSectorCount(const PostVertex& vertex) const {
    // One record per sector: the tips of two-sided heat edges bound the
    // sectors, and the blocks without heat material (or the outside) make
    // one open sector; a vertex with a single sector has one record.
    const EdgeTip* tip = vertex.ring;
    if (tip == nullptr) return 1;
    // Where two heat-linked blocks with different labels fill the surroundings, two edges separate
    // them: 2 boundaries, nothing open, 2 records. If the same two blocks meet at the model's
    // outer border, one edge separates them and the outside is open: 1 + 1 = 2. Inside a single
    // block the sum is 0 and the result is 1.
    int boundaries = 0;
    bool open = false;
    std::size_t steps = 0;
    do {
        if (HeatTwoSided(*this, *tip->edge)) ++boundaries;
        if (tip->block == nullptr || !IsHeatLinked(*tip->block)) open = true;
        // The step limit, twice the edge count because each edge has two tips, ends the walk on a
        // ring that does not close.
        tip = tip->next;
    } while (tip != vertex.ring && ++steps <= 2 * m_Edges.size());
    const int sectors = boundaries + (open ? 1 : 0);
    return sectors > 1 ? sectors : 1;
}

// Reads the records strictly in mesh order: vertices, inner edge nodes, inner block nodes. Nothing
// in the file identifies a node, so each test that skips one must match what the solver left out;
// a mismatch shifts all later values and shows up in the checks on remaining bytes.
void ShowDoc::LoadLayerSolution(CFile& own, std::uint64_t ownSize, CFile* linked,
                                std::uint64_t linkedSize) {
    const std::string ownPath = m_pStress ? m_pStress->GetPath() : own.GetFilePath();
    ShowSpaceFamily::LayerRecord in(own, ownSize, ownPath);
    const std::size_t tipLimit = 2 * m_Edges.size() + 1;
    const float upm = static_cast<float>(GetUnitsPerMetre());

    // Temperatures are 0 unless the linked layer gives them.
    for (PostVertex& vertex : m_Vertices) vertex.point.U = 0.0f;
    for (PostEdge& edge : m_Edges)
        for (EdgeNode& node : edge.nodes) node.point.U = 0.0f;
    for (PostBlock& block : m_Blocks)
        for (FieldPoint& p : block.inner) p.U = 0.0f;

    const auto readDisplacement = [&](FieldPoint& p) {
        // Noted before the first read, so it marks where this node's record starts.
        p.offset = in.Offset();
        p.V[0] = in.F32() * upm;
        p.V[1] = in.F32() * upm;
        p.dUdt = 0.0f;
    };
    const auto readStrain = [&](float t[3]) {
        for (int c = 0; c < 3; ++c) t[c] = in.F32();
    };

    // 1. Vertices.
    for (PostVertex& vertex : m_Vertices) {
        if (!(vertex.flags & PostVertex::kSolved)) continue;
        FieldPoint& p = vertex.point;
        readDisplacement(p);
        float t[3];
        // A vertex has one displacement but one strain per sector around it. The first function
        // reads a sector's strain, the second hands it to a tip together with the shared
        // displacement.
        ShowSpaceFamily::ForEachSector(
            vertex, tipLimit, [&] { readStrain(t); },
            [&](EdgeTip* tip) {
                std::copy(std::begin(p.V), std::end(p.V), tip->V);
                std::copy(t, t + 3, tip->T);
            });
        // A single point can hold one strain, so the vertex shows that of its first ring tip.
        std::copy(std::begin(vertex.ring->T), std::end(vertex.ring->T), p.T);
    }
    // 2. Edges.
    for (PostEdge& edge : m_Edges) {
        if (!(edge.flags & PostEdge::kSolved)) continue;
        const bool twoSided = (edge.flags & PostEdge::kTwoSided) != 0;
        const int n = edge.InnerCount();
        // Counting starts at 1 because node 0 is the edge's end, whose values come from the vertex
        // record.
        for (int i = 1; i <= n && static_cast<std::size_t>(i) < edge.nodes.size(); ++i) {
            EdgeNode& node = edge.nodes[static_cast<std::size_t>(i)];
            readDisplacement(node.point);
            readStrain(node.point.T);
            // The displacement is the same on both sides of an edge, whereas the strain may jump
            // where the material changes. The file therefore stores a second strain for two-sided
            // edges and no second displacement.
            std::copy(std::begin(node.point.V), std::end(node.point.V), node.farV);
            if (twoSided)
                readStrain(node.farT);
            else
                std::copy(std::begin(node.point.T), std::end(node.point.T), node.farT);
        }
    }
    // 3. Blocks.
    for (PostBlock& block : m_Blocks) {
        if (!block.IsSolved()) continue;
        for (FieldPoint& p : block.inner) {
            readDisplacement(p);
            readStrain(p.T);
        }
    }
    if (in.Remaining() != 0)
        ThrowBadIndex(ownPath, std::to_string(in.Remaining()) +
                                   " bytes after the last node of the solution record");

    // The linked heat-transfer layer: a temperature and the field vectors
    // (skipped) per node of the heat-linked region, in the same node order.
    if (m_bLinked && linked != nullptr) {
        const std::string heatPath = m_pStress && m_pStress->GetLinked()
                                         ? m_pStress->GetLinked()->GetPath()
                                         : linked->GetFilePath();
        ShowSpaceFamily::LayerRecord heat(*linked, linkedSize, heatPath);
        for (std::size_t v = 0; v < m_Vertices.size(); ++v) {
            if (!m_HeatVertex[v]) continue;
            m_Vertices[v].point.U = heat.F32();
            // Each field vector is two floats, 8 bytes. A vertex with two sectors thus takes 4 +
            // 16 = 20 bytes.
            heat.Skip(8 * static_cast<std::uint64_t>(HeatSectorCount(m_Vertices[v])));
        }
        for (std::size_t e = 0; e < m_Edges.size(); ++e) {
            if (!m_HeatEdge[e]) continue;
            PostEdge& edge = m_Edges[e];
            const std::uint64_t vectors = HeatTwoSided(*this, edge) ? 16 : 8;
            // A node outside the stress solution still has its heat record. It must be read to
            // keep the position right, and its temperature is dropped.
            const bool kept = (edge.flags & PostEdge::kSolved) != 0;
            const int n = edge.InnerCount();
            for (int i = 1; i <= n; ++i) {
                const float t = heat.F32();
                heat.Skip(vectors);
                if (kept && static_cast<std::size_t>(i) < edge.nodes.size())
                    edge.nodes[static_cast<std::size_t>(i)].point.U = t;
            }
        }
        for (std::size_t b = 0; b < m_Blocks.size(); ++b) {
            if (!m_HeatBlock[b]) continue;
            PostBlock& block = m_Blocks[b];
            // A block may have no inner points in memory although the heat file has records for
            // them, so the loop counts by innerCount and stores only when the sizes agree.
            const bool kept = block.IsSolved() && block.inner.size() == block.innerCount;
            for (std::size_t k = 0; k < block.innerCount; ++k) {
                const float t = heat.F32();
                heat.Skip(8);
                if (kept) block.inner[k].U = t;
            }
        }
        if (heat.Remaining() != 0)
            ThrowBadIndex(heatPath, std::to_string(heat.Remaining()) +
                                        " bytes after the last node of the heat-transfer layer "
                                        "(not the stress problem's mesh)");
    }

    // Comes after both files are read, and the ranges come last because they use the edge nodes
    // and the temperatures.
    ShowSpaceFamily::FillEdgeEnds(*this);
    RecomputeAllRanges();
}

// When the interpolation fails, the sample is left untouched.
bool ShowDoc::SolutionAt(float x, float y, StressSample& out, PostBlock** blockOut) {
    FieldPoint record;
    if (!ShowSpaceFamily::InterpolateAt(*this, x, y, record, blockOut)) return false;
    out = SampleOf(record);
    return true;
}

namespace {

// The start values for a search: a minimum begins at plus kNoValue and a maximum at minus
// kNoValue, so the first real value replaces either. They are static because the callers return
// references to them.
const StressValues& NoValues(bool maximum) {
    static const StressValues none = [] {
        StressValues v;
        v.fill(ShowSpace::kNoValue);
        return v;
    }();
    static const StressValues noneMax = [] {
        StressValues v;
        v.fill(-ShowSpace::kNoValue);
        return v;
    }();
    return maximum ? noneMax : none;
}

}  // namespace

const StressValues& ShowDoc::BlockMinimum(const PostBlock& block) const {
    // As in IsHeatLinked, the address gives the index. A block without a range yields the no-value
    // set instead of an error.
    const std::ptrdiff_t i = m_Blocks.empty() ? -1 : &block - m_Blocks.data();
    if (i < 0 || static_cast<std::size_t>(i) >= m_BlockMin.size()) return NoValues(false);
    return m_BlockMin[static_cast<std::size_t>(i)];
}

const StressValues& ShowDoc::BlockMaximum(const PostBlock& block) const {
    const std::ptrdiff_t i = m_Blocks.empty() ? -1 : &block - m_Blocks.data();
    if (i < 0 || static_cast<std::size_t>(i) >= m_BlockMax.size()) return NoValues(true);
    return m_BlockMax[static_cast<std::size_t>(i)];
}

// Evaluates all quantities at the nodes of each solved block and keeps the extremes per block and
// for the document. Quantities a block does not have, and single values marked kNoValue, stay out.
void ShowDoc::RecomputeAllRanges() {
    ShowSpaceFamily::ComputeBounds(*this);
    m_BlockMin.assign(m_Blocks.size(), NoValues(false));
    m_BlockMax.assign(m_Blocks.size(), NoValues(true));
    m_DocMin = NoValues(false);
    m_DocMax = NoValues(true);
    for (std::size_t b = 0; b < m_Blocks.size(); ++b) {
        PostBlock& block = m_Blocks[b];
        if (!block.IsSolved()) continue;
        // Fills the shared m_Boundary for this block, so the ring must be rebuilt before its nodes
        // are used below.
        BuildBoundaryRing(block);
        SetCurrentBlock(&block);
        bool available[kStressValueCount];
        for (int code = 0; code < kStressValueCount; ++code)
            available[code] = !IsValueMissing(code, &block);
        StressValues& low = m_BlockMin[b];
        StressValues& high = m_BlockMax[b];
        const auto widen = [&](const FieldPoint& p) {
            // The values are computed with this block's material. A node on a border between
            // blocks can therefore add different stresses to each block's range.
            const StressValues v = LocalValuesOf(SampleOf(p), block, p.x, p.y);
            for (int code = 0; code < kStressValueCount; ++code) {
                if (!available[code] || v[code] == ShowSpace::kNoValue) continue;
                low[code] = std::min(low[code], v[code]);
                high[code] = std::max(high[code], v[code]);
            }
        };
        const std::size_t boundary = ShowSpaceFamily::BoundaryNodeCount(*this, block);
        for (std::size_t k = 0; k < boundary; ++k) widen(m_Boundary[k].point);
        for (const FieldPoint& p : block.inner) widen(p);
        for (int code = 0; code < kStressValueCount; ++code) {
            // A quantity missing in this block still has its start values here, which leave the
            // document's range as it was.
            m_DocMin[code] = std::min(m_DocMin[code], low[code]);
            m_DocMax[code] = std::max(m_DocMax[code], high[code]);
        }
    }
}

}  // namespace ShowSpaceStress

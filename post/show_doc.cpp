#include "post/show_doc.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "base/numeric.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "post/circuit_result.h"
#include "post/quantities.h"
#include "post/results_reader.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"

namespace ShowSpace {

namespace {

constexpr std::int32_t kEPointer = static_cast<std::int32_t>(0x80004003u);

// Field kind of the problem kinds this document shows; -1 for the others.
int FieldKindOf(int kind) {
    switch (kind) {
        case 0:
            return 0;
        case 1:
        case 7:
            return 1;
        case 2:
        case 3:
            return 2;
        case 5:
            return 3;
        default:
            return -1;
    }
}

}  // namespace

LayerSteps& GetLayerSteps() {
    static LayerSteps steps;
    return steps;
}

ShowDoc::ShowDoc() {
    m_Minimum.Fill(kNoValue);
    m_Maximum.Fill(-kNoValue);
}

ShowDoc::~ShowDoc() {
    // The views have gone before their document: nothing is owed to them.
    m_owedRangeReads.clear();
    if (m_pProblem != nullptr && m_pProblem->m_pResultDoc == this)
        m_pProblem->m_pResultDoc = nullptr;
    ResetContents();
}

void ShowDoc::ResetContents() {
    if (m_pResult) m_pResult->Clear();
    m_pResult.reset();
    m_CircuitValues.clear();
    m_pCircuitResult.reset();
    m_pCurrentBlock = nullptr;
    m_pOuterRegion = nullptr;
    m_pTakenTopology.reset();
    // Label data items are referenced by the records: records first.
    m_Blocks.clear();
    m_Edges.clear();
    m_Vertices.clear();
    m_Groups.clear();
    m_Boundary.clear();
    m_BoundarySource.clear();
    m_BlockData.clear();
    m_EdgeData.clear();
    m_VertexData.clear();
    m_Labels.clear();
    m_Owner.clear();
    m_nVertices = m_nEdges = m_nBlocks = m_nLabels = 0;
    m_nBlockLabels = m_nEdgeLabels = m_nVertexLabels = 0;
    m_nNodeCounter = 0;
    m_Extent = FloatRect::Empty();
    MeshChanged();
    m_Minimum.Fill(kNoValue);
    m_Maximum.Fill(-kNoValue);
    m_bRangesPending = false;
    m_bDerivativesPending = false;
    m_dLayerTime = 0.0;
}

// ---------------------------------------------------------------------------
// Opening.

void ShowDoc::ReportOpenError(const std::string& text, unsigned style) {
    m_strOpenError = text;
    if (m_pProblem != nullptr) m_pProblem->m_strResultOpenError = text;
    ShowMessageBox(text, style);
}

bool ShowDoc::OpenFor(CProblemDoc& problem) {
    // Opened again under its windows: they settle on the values they began
    // to owe.
    SettleRangeReads();
    ResetContents();
    m_strOpenError.clear();
    m_LastOpenException = nullptr;
    m_pProblem = &problem;

    // Settings of the problem.
    const int unit = problem.m_nLengthUnit;
    // A unit index outside the table is read as metres rather than indexing
    // past it.
    m_nLengthUnit = unit >= 0 && unit < 8 ? unit : 0;
    m_nCoordinates = (problem.m_nFlags & kProblemPolar) ? 1 : 0;
    m_dUnitsPerMetre = 1.0 / LengthUnitFactor(m_nLengthUnit);
    m_Summary = ProblemSummary{};
    m_Summary.problemType = problem.m_nKind;
    m_Summary.coordinateClass = problem.m_nClass;
    m_Summary.precision = problem.m_nPrecision;
    m_Summary.flags = problem.m_nFlags;
    m_Summary.lengthUnit = m_nLengthUnit;
    m_Summary.frequency = problem.m_fFrequency;
    m_Summary.transient = problem.IsTransient();
    m_Summary.circuit = problem.HasCircuit();
    m_nFieldKind = FieldKindFor(problem.m_nKind);
    m_bAxisMagnetic = m_nFieldKind == 1 && problem.m_nClass == 1;
    m_bHasCircuit = problem.HasCircuit();

    try {
        if (m_nFieldKind < 0)
            throw OpenTextError("The results of problem kind " + std::to_string(problem.m_nKind) +
                                " are not shown by this post-processor.");
        // The catalogues.
        m_pLocalQuantities = std::make_unique<IntrinsicQuantityList>(m_Summary);
        m_pIntegralQuantities = IntrinsicQuantityList::BuildIntegral(m_Summary);

        m_strModelPath = problem.FullFilePath(kSlotModel);
        CFile model;
        CFileException error;
        if (!model.Open(m_strModelPath, CFile::modeRead | CFile::shareDenyWrite, &error))
            throw error;
        OpenSteps(model);
    } catch (const CException& e) {
        m_LastOpenException = std::current_exception();
        ReportOpenError(e.what(), MB_OK | MB_ICONWARNING);
    } catch (const OpenTextError& e) {
        m_LastOpenException = std::current_exception();
        ReportOpenError(e.what(), MB_OK | MB_ICONWARNING);
    } catch (int id) {
        m_LastOpenException = std::current_exception();
        if (id != 0)
            ReportOpenError(LoadResString(static_cast<unsigned>(id)), MB_OK | MB_ICONWARNING);
    } catch (const std::exception& e) {
        // Data items (formulas, curves) throw their own exceptions.
        m_LastOpenException = std::current_exception();
        ReportOpenError(e.what(), MB_OK | MB_ICONWARNING);
    }
    if (m_LastOpenException) {
        ResetContents();
        return false;
    }
    return true;
}

int ShowDoc::FieldKindFor(int problemKind) const { return FieldKindOf(problemKind); }

bool ShowDoc::OpenSteps(CFile& modelFile) {
    LoadModelGeometry(modelFile);
    LoadLabelData();
    DeriveRegionFlags();
    MarkUsedLabels();
    m_pResult = std::make_unique<CResult>(*this);
    m_pResult->ReadHeader();
    // The layer read builds every solved block's ring (RecomputeAllRanges).
    LoadBlockMeshes(modelFile, false);
    m_pResult->SelectLayer(-1);
    modelFile.Close();
    m_pResult->ReleaseFile(false);
    MergeUnsolvedRegions();
    m_dTolerance = FarthestCornerDistance(m_Extent) * 1.1920929e-5;
    ProblemSpace::AppServices::Instance().SetLoadingDocument(m_pProblem);
    SetModifiedFlag(false);
    return true;
}

bool ShowDoc::OnOpenDocument(const std::string& path) {
    CProblemDoc* problem = nullptr;
    const auto same = [&](const CDocument* doc) {
        return doc != nullptr && !doc->GetPathName().empty() &&
               std::filesystem::path(doc->GetPathName()).lexically_normal() ==
                   std::filesystem::path(path).lexically_normal();
    };
    ProblemSpace::AppServices& services = ProblemSpace::AppServices::Instance();
    if (services.m_pProblemTemplate != nullptr) {
        for (CDocument* doc : services.m_pProblemTemplate->GetDocuments())
            if (same(doc)) problem = dynamic_cast<CProblemDoc*>(doc);
    }
    if (problem == nullptr && same(services.GetCurrentProblem()))
        problem = services.GetCurrentProblem();
    if (problem == nullptr) {
        m_LastOpenException = nullptr;
        ReportOpenError(LoadResString(kMsgNoProblem), MB_OK | MB_ICONWARNING);
        return false;
    }
    return OpenFor(*problem);
}

void ShowDoc::OnCloseDocument() {
    // Headless: no frames to close before the field and circuit windows; the
    // contents go, then the framework's close (which deletes the document
    // when auto-delete is set). Windows that go with the document need none
    // of the ranges they owe.
    m_owedRangeReads.clear();
    ResetContents();
    CFloatDoc::OnCloseDocument();
}

void ShowDoc::SetPathName(const std::string& path, bool /*addToMRU*/) {
    std::string title;
    if (CDocTemplate* t = GetDocTemplate()) t->GetDocString(title, CDocTemplate::windowTitle);
    const std::string fileTitle = std::filesystem::path(path).filename().string();
    if (!title.empty()) title += ' ';
    CDocument::SetPathName(path, false);
    SetTitle(title + fileTitle);
}

void ShowDoc::DeleteContents() {
    if (m_pResult) m_pResult->Clear();
    m_pResult.reset();
    m_CircuitValues.clear();
    m_pCircuitResult.reset();
    CFloatDoc::DeleteContents();
}

// ---------------------------------------------------------------------------
// Commands.

ShowWindowCommandHandler& ShowWindowCommands() {
    static ShowWindowCommandHandler handler;
    return handler;
}

bool ShowDoc::OnDocumentCommand(unsigned id, DocumentCommandUI* ui) {
    if (const ShowWindowCommandHandler& handler = ShowWindowCommands();
        handler && handler(*this, id, ui))
        return true;
    return CFloatDoc::OnDocumentCommand(id, ui);
}

bool ShowDoc::OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo) {
    const bool problemCommand =
        (id >= 33100 && id <= 33103) || (id >= 32700 && id <= 32709) || id == kCmdSendMail;
    if (problemCommand && m_pProblem != nullptr &&
        m_pProblem->OnCmdMsg(id, code, extra, handlerInfo))
        return true;
    auto* ui = static_cast<ProblemCommandUI*>(code == kProblemCommandUpdate ? extra : nullptr);
    const auto enable = [&](bool on) {
        if (ui != nullptr) ui->enabled = on;
    };
    if (id == ShowCommand::kCartesian || id == ShowCommand::kPolar) {
        if (code == kProblemCommandUpdate) {
            enable(true);
        } else {
            OnCoordinates(id);
        }
        return true;
    }
    if (id >= ShowCommand::kFirstLengthUnit && id <= ShowCommand::kLastLengthUnit) {
        if (code == kProblemCommandUpdate) {
            enable(true);
        } else {
            OnLengthUnit(id);
        }
        return true;
    }
    if (id == ShowCommand::kFileSave || id == ShowCommand::kFileSaveAs) {
        // Nothing is saved from here; Save As belongs to an active table view.
        enable(false);
        return true;
    }
    if (id == ShowCommand::kTimePlot || id == ShowCommand::kTimeTable) {
        enable(HasTimeLayers());
        return code == kProblemCommandUpdate;
    }
    if (id == ShowCommand::kCircuitWindow) {
        enable(m_pProblem != nullptr && m_pProblem->HasCircuit());
        return code == kProblemCommandUpdate;
    }
    return false;
}

void ShowDoc::OnCoordinates(unsigned id) {
    const int mode = static_cast<int>(id) - static_cast<int>(ShowCommand::kCartesian);
    if (mode != 0 && mode != 1) return;
    if (mode == m_nCoordinates) return;
    SettleRangeReads();
    if (m_pProblem != nullptr) {
        if (mode == 1)
            m_pProblem->m_nFlags |= kProblemPolar;
        else
            m_pProblem->m_nFlags &= ~kProblemPolar;
    }
    m_nCoordinates = mode;
    m_Summary.flags = m_pProblem != nullptr ? m_pProblem->m_nFlags : m_Summary.flags;
    RecomputeAllRanges();
    if (m_pProblem != nullptr) m_pProblem->SetModifiedFlag(true);
    NotifyAllViewsTwoPhase(Hint::kCoordinates, nullptr);
}

void ShowDoc::MeshChanged() {
    ++m_meshGeneration;
    m_contourWalks.reset();
    m_potentialRanges.clear();
}

void ShowDoc::OweRangeRead(const CView* reader, std::function<void()> settle) const {
    ForgetRangeRead(reader);
    m_owedRangeReads.emplace_back(reader, std::move(settle));
}

void ShowDoc::ForgetRangeRead(const CView* reader) const {
    std::erase_if(m_owedRangeReads, [reader](const auto& owed) { return owed.first == reader; });
}

void ShowDoc::OnChangedViewList() {
    // A view that left the document owes it nothing (and may be gone).
    std::erase_if(m_owedRangeReads, [this](const auto& owed) { return !HasView(owed.first); });
    CFloatDoc::OnChangedViewList();
}

void ShowDoc::SettleRangeReads() const {
    // A reader's settling reads the ranges and forgets itself; taken out
    // first, so that none of it can change the list being walked.
    auto owed = std::move(m_owedRangeReads);
    m_owedRangeReads.clear();
    for (auto& [reader, settle] : owed) settle();
}

void ShowDoc::RecomputeAllRanges() {
    MeshChanged();
    m_Minimum.Fill(kNoValue);
    m_Maximum.Fill(-kNoValue);
    m_Extent = FloatRect::Empty();
    for (PostBlock& block : m_Blocks) {
        if (!block.IsSolved()) continue;
        BuildRingOnly(block);
        m_pCurrentBlock = &block;
        ComputeBlockBounds(block);
        if (GetLayerSteps().blockRead) GetLayerSteps().blockRead(*this, block);
        m_Extent = FloatRect::Union(m_Extent, block.bounds);
    }
    if (GetLayerSteps().layerRead) GetLayerSteps().layerRead(*this);
    // Only electrostatics recovers tensors. They depend on the nodes'
    // positions and vectors alone: owed again after a change of the
    // coordinates mode, they are recovered from the same inputs to the same
    // bits.
    m_bDerivativesPending = m_nFieldKind == 0 && static_cast<bool>(GetLayerSteps().derivatives);
    m_bRangesPending = static_cast<bool>(GetLayerSteps().ranges);
}

void ShowDoc::EnsureDerivatives() const {
    if (!m_bDerivativesPending) return;
    // Like the ranges, the tensors are a cache of the layer as read: the
    // current block is put back and its ring built again from the records
    // the recovery wrote.
    ShowDoc& self = const_cast<ShowDoc&>(*this);
    self.m_bDerivativesPending = false;
    PostBlock* const current = m_pCurrentBlock;
    GetLayerSteps().derivatives(self);
    self.m_pCurrentBlock = current;
    if (current != nullptr) self.BuildRingOnly(*current);
}

void ShowDoc::EnsureRanges() const {
    // The ranges read the tensors.
    EnsureDerivatives();
    if (!m_bRangesPending) return;
    // The ranges are a cache of the layer as read: filling them is not a
    // change of the document a reader could see, apart from the current
    // block and the shared boundary ring, which are put back.
    ShowDoc& self = const_cast<ShowDoc&>(*this);
    self.m_bRangesPending = false;
    PostBlock* const current = m_pCurrentBlock;
    GetLayerSteps().ranges(self);
    if (current != nullptr && current != m_pCurrentBlock) {
        self.BuildBoundaryRing(*current);
        self.m_pCurrentBlock = current;
    }
}

const LocalValues& ShowDoc::RangeMinimum() const {
    EnsureRanges();
    return m_Minimum;
}

const LocalValues& ShowDoc::RangeMaximum() const {
    EnsureRanges();
    return m_Maximum;
}

const LocalValues& ShowDoc::BlockRangeMinimum(const PostBlock& block) const {
    EnsureRanges();
    return block.minimum;
}

const LocalValues& ShowDoc::BlockRangeMaximum(const PostBlock& block) const {
    EnsureRanges();
    return block.maximum;
}

void ShowDoc::OnLengthUnit(unsigned id) {
    const int n = static_cast<int>(id) - static_cast<int>(ShowCommand::kFirstLengthUnit);
    if (n < 0 || n >= 8 || n == m_nLengthUnit) return;
    // The ranges and tensors owed are those of the coordinates the layer
    // was read in.
    SettleRangeReads();
    EnsureDerivatives();
    EnsureRanges();
    double f = LengthUnitFactor(m_nLengthUnit) / LengthUnitFactor(n);
    m_dUnitsPerMetre = 1.0 / LengthUnitFactor(n);
    MeshChanged();
    const auto scale = [f](float& v) { v = static_cast<float>(v * f); };
    if (!m_Extent.IsEmpty()) {
        scale(m_Extent.x0);
        scale(m_Extent.y0);
        scale(m_Extent.x1);
        scale(m_Extent.y1);
    }
    m_dTolerance *= f;
    for (PostVertex& vertex : m_Vertices) {
        scale(vertex.point.x);
        scale(vertex.point.y);
    }
    for (PostEdge& edge : m_Edges) {
        // Every edge's geometry, so that drawing and hit tests of edges
        // outside the solved region stay in the same units.
        scale(edge.centreX);
        scale(edge.centreY);
        scale(edge.radius);
        for (EdgeNode& node : edge.nodes) {
            scale(node.point.x);
            scale(node.point.y);
        }
    }
    // Every block, solved or not: hit tests and drawing of the unsolved
    // regions use their boxes too.
    for (PostBlock& block : m_Blocks) {
        // The walker's grid holds the old coordinates.
        block.triangleGrid.reset();
        if (!block.bounds.IsEmpty()) {
            scale(block.bounds.x0);
            scale(block.bounds.y0);
            scale(block.bounds.x1);
            scale(block.bounds.y1);
        }
        for (FieldPoint& p : block.inner) {
            scale(p.x);
            scale(p.y);
        }
    }
    for (EdgeNode& node : m_Boundary) {
        scale(node.point.x);
        scale(node.point.y);
    }
    ScaleLengthValues(f);
    m_nLengthUnit = n;
    m_Summary.lengthUnit = n;
    if (m_pProblem != nullptr) {
        m_pProblem->m_nLengthUnit = n;
        m_pProblem->SetModifiedFlag(true);
    }
    NotifyAllViewsTwoPhase(Hint::kLengthUnit, &f);
}

// ---------------------------------------------------------------------------
// Time.

void ShowDoc::SetTime(double t) {
    const TimeLayer* current = m_pResult ? m_pResult->GetCurrentLayer() : nullptr;
    const double now = current != nullptr ? current->time : 0.0;
    if (NearlyEqual(now, t, 5)) return;
    if (m_pResult) m_pResult->SelectLayerByTime(t);
    SetLayerTime(t);
    if (IsModified()) {
        NotifyAllViewsTwoPhase(Hint::kTimeLayer, nullptr);
        SetModifiedFlag(false);
    }
}

void ShowDoc::SetLayerTime(double t) {
    // The ranges owed are those of the time the layer was read at.
    SettleRangeReads();
    EnsureRanges();
    m_dLayerTime = t;
    SetItemTimes(t);
}

void ShowDoc::SetItemTimes(double t) {
    const double unchanged = kNotGiven;
    for (BlockLabelData& data : m_BlockData) data.source.SetDefaults(t, unchanged, unchanged);
    for (EdgeLabelData& data : m_EdgeData) {
        data.linear.SetDefaults(t, unchanged, unchanged);
        data.single.SetDefaults(t, unchanged, unchanged);
        data.convection.SetDefaults(t, unchanged, unchanged);
        data.radiation.SetDefaults(t, unchanged, unchanged);
    }
    for (VertexLabelData& data : m_VertexData) data.item[1].SetDefaults(t, unchanged, unchanged);
}

std::int32_t ShowDoc::GetCurrentTime(double* out) const {
    if (out == nullptr) return kEPointer;
    const TimeLayer* current = m_pResult ? m_pResult->GetCurrentLayer() : nullptr;
    *out = current != nullptr ? current->time : 0.0;
    return 0;
}

bool ShowDoc::HasTimeLayers() const {
    return m_pProblem != nullptr && m_pProblem->IsTransient() && m_pResult != nullptr &&
           !m_pResult->GetLayers().empty() && m_pResult->GetRecordSize() > 0;
}

// ---------------------------------------------------------------------------
// Hints and interfaces.

void ShowDoc::NotifyAllViewsTwoPhase(std::intptr_t kind, void* object) {
    UpdateAllViews(nullptr, kind | Hint::kFirstPass, object);
    UpdateAllViews(nullptr, kind | Hint::kSecondPass, object);
}

ComplexValue ShowDoc::CircuitValue(int element, int kind) const {
    if (element < 0 || element >= static_cast<int>(m_CircuitValues.size())) return {};
    const auto& pair = m_CircuitValues[static_cast<std::size_t>(element)];
    if (kind == 0) return {pair.first, 0.0};
    if (kind == 1) return {pair.second, 0.0};
    return {};
}

CShowCircuitDoc* ShowDoc::GetCircuitResult(std::string* error) {
    if (m_pCircuitResult == nullptr && m_pProblem != nullptr && m_bHasCircuit) {
        std::unique_ptr<CShowCircuitDoc> circuit = MakeCircuitResult(*this);
        if (circuit->Load()) {
            m_pCircuitResult = std::move(circuit);
        } else if (error != nullptr) {
            *error = circuit->LastError();
        }
    }
    return m_pCircuitResult.get();
}

std::uint32_t ShowDoc::OfferedQuantityMask() const {
    std::uint32_t mask = 0;
    for (int code = 0; code < LocalValues::kCount; ++code)
        if (!IsLocalQuantityUnavailable(m_Summary, code, -1)) mask |= 1u << code;
    return mask;
}

std::string ShowDoc::GetQuantityName(int n) const { return LocalQuantityName(m_Summary, n); }
std::string ShowDoc::GetQuantitySymbol(int n) const { return LocalQuantitySymbol(m_Summary, n); }
std::string ShowDoc::GetQuantityUnit(int n) const { return LocalQuantityUnit(m_Summary, n); }

// ---------------------------------------------------------------------------
// Templates.

namespace {

CDocTemplate*& TemplateSlot(ShowTemplate which) {
    static CDocTemplate* slots[6] = {};
    return slots[static_cast<int>(which)];
}

}  // namespace

void RegisterShowTemplates(CDocManager& manager) {
    for (int i = 0; i < 6; ++i) {
        auto docTemplate = std::make_unique<CChidDocTemplate>(
            kShowTemplateIds[i],
            []() -> std::unique_ptr<CDocument> { return std::make_unique<ShowDoc>(); });
        TemplateSlot(static_cast<ShowTemplate>(i)) = manager.AddDocTemplate(std::move(docTemplate));
    }
}

CDocTemplate* GetShowTemplate(ShowTemplate which) { return TemplateSlot(which); }

void ForgetShowTemplates() {
    for (int i = 0; i < 6; ++i) TemplateSlot(static_cast<ShowTemplate>(i)) = nullptr;
}

ShowDoc* OpenResultWindow(CProblemDoc& problem, bool visible) {
    if (auto* open = dynamic_cast<ShowDoc*>(problem.m_pResultDoc)) return open;
    ShowDoc* doc = nullptr;
    if (CDocTemplate* field = GetShowTemplate(ShowTemplate::Field)) {
        // The document finds its problem by the path: make sure it is the
        // current one.
        ProblemSpace::AppServices::Instance().SetLoadingDocument(&problem);
        doc = dynamic_cast<ShowDoc*>(field->OpenDocumentFile(problem.GetPathName(), visible));
    } else {
        auto made = std::make_unique<ShowDoc>();
        if (!made->OpenFor(problem)) return nullptr;
        made->CDocument::SetPathName(problem.GetPathName(), false);
        doc = made.release();
    }
    if (doc != nullptr) problem.m_pResultDoc = doc;
    return doc;
}

}  // namespace ShowSpace

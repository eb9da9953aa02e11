// The frame of the import stages: files, the common mesh, the reading of
// source results, failures and progress.

#include "solver/import/import_stage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/file_header.h"
#include "base/geometry.h"
#include "base/material_curve.h"
#include "data/data_doc.h"
#include "data/data_item.h"
#include "data/label_body.h"
#include "data/labels_ac.h"
#include "data/scalar_labels.h"
#include "model/area_mesh_reader.h"
#include "model/model_file.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/ac_conductors.h"
#include "problem/app_services.h"
#include "problem/circuit_netlist.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/stage_table.h"
#include "solver/field_fit.h"
#include "solver/post_solve_stage.h"
#include "solver/solver_input.h"

namespace SolverSpace {

namespace {

// What a fit entry of a node stands for besides an edge index.
constexpr std::int32_t kFitInside = -1;  // an interior node of the area
constexpr std::int32_t kFitVertex = -2;  // a vertex node at the area's boundary

using ModelSpace::ModelTopology;
namespace ModelFile = ModelSpace::ModelFile;

// Assembles the word byte by byte, lowest byte first, so the result depends neither on the
// machine's byte order nor on the alignment of p. Each byte is widened to 32 unsigned bits before
// its shift, which keeps the top byte out of a signed int's sign bit.
std::uint32_t GetU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Takes the bit pattern through GetU32 and copies it into the float, because reading it through a
// cast pointer would break the aliasing rules. The bytes 00 00 80 3F give the word 0x3F800000,
// which is 1.0f.
float GetF32(const std::uint8_t* p) {
    const std::uint32_t bits = GetU32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Walks one layer record of a source: counts its bytes (no data) or reads
// its values from `data`. Every read is checked against the record's end.
class LayerCursor {
  public:
    LayerCursor() = default;
    LayerCursor(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // A null data pointer is the mode switch: the default constructor counts, the other one reads.
    // ReadSource runs the same walk in both modes, so the counted size and the read order cannot
    // drift apart.
    bool Counting() const { return m_data == nullptr; }
    std::uint64_t Used() const { return m_used; }
    void Skip(std::uint64_t bytes) {
        if (!Counting() && m_used + bytes > m_size)
            throw std::logic_error("source layer read past its checked size");
        m_used += bytes;
    }
    // Counting answers 0 and still advances by 4, so a caller must not let a value it has read
    // decide what it reads next. The walk in ReadSource branches on the mesh and the materials
    // instead.
    float F32() {
        if (Counting()) {
            m_used += 4;
            return 0.0f;
        }
        if (m_used + 4 > m_size) throw std::logic_error("source layer read past its checked size");
        const float value = GetF32(m_data + m_used);
        m_used += 4;
        return value;
    }
    ImportLoads::Vec2 Vec() {
        const float x = F32();
        const float y = F32();
        return {x, y};
    }

  private:
    // Not owned: the buffer handed to the constructor has to outlive the cursor.
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::uint64_t m_used = 0;
};

// Closes a source problem the stage opened (one that was open before stays
// open) and makes the remembered problem current again, on every exit.
class SourceProblem {
  public:
    explicit SourceProblem(const std::string& path) {
        auto& services = ProblemSpace::AppServices::Instance();
        // Remembered before OpenForBatch runs, since the destructor has to restore the problem
        // that was current before the source was opened.
        m_pRemembered = services.GetCurrentProblem();
        if (CDocTemplate* t = services.m_pProblemTemplate)
            for (CDocument* d : t->GetDocuments())
                if (!path.empty() && SameDocumentPath(d->GetPathName(), path)) m_bWasOpen = true;
        // The search through the open documents comes first. After this call the source would be
        // found among them in either case, and the destructor could no longer tell whether closing
        // it is its own job.
        m_pDoc = OpenForBatch(path);
    }
    ~SourceProblem() {
        // Uses of the pointer from Get() must end before this object leaves its scope, as the
        // document may be gone afterwards.
        if (m_pDoc != nullptr && !m_bWasOpen) CloseDocumentIfNoViews(m_pDoc);
        ProblemSpace::AppServices::Instance().SetLoadingDocument(m_pRemembered);
    }
    SourceProblem(const SourceProblem&) = delete;
    SourceProblem& operator=(const SourceProblem&) = delete;
    CProblemDoc* Get() const { return m_pDoc; }

  private:
    CProblemDoc* m_pDoc = nullptr;
    CProblemDoc* m_pRemembered = nullptr;
    bool m_bWasOpen = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// The frame.

ImportStage::ImportStage(CProblemDoc& problem, SolveDialog* progress) : Stage(problem, progress) {}

ImportStage::~ImportStage() = default;

// Quiet if one of three signals is set: the problem is being solved by automation, the whole
// application runs unattended, or the current thread is inside an unattended scope. ReportText
// then shows no message box, which would wait for a user who is not there.
bool ImportStage::IsQuiet() const {
    return m_pProblem->m_bAutomationSolve.load() ||
           ProblemSpace::AppServices::Instance().IsUnattended() ||
           ScopedThreadUnattended::Current() != nullptr;
}

void ImportStage::ReportText(const std::string& text, unsigned style) {
    // The text is stored before the choice of display, so the problem's solve result holds it in a
    // quiet run without a progress dialog too.
    m_pProblem->m_SolveResult.SetErrorText(text);
    if (IsQuiet()) {
        if (m_pProgress != nullptr) m_pProgress->SetStatusText("%s", {text});
        return;
    }
    ShowMessageBox(text, style);
}

// In this class of problem the y coordinate serves as the radius, which is why the code below
// takes r from point.y and from m_xy[n].y.
bool ImportStage::Axisymmetric() const { return m_pProblem->m_nClass == 1; }

// Gives the complex driving current density of an area as (real, imaginary). ReadSource must have
// filled the per-area tables. The point matters in two cases: an area that kept its source item,
// and an axisymmetric conductor.
ImportLoads::Vec2 ImportStage::SourceCurrentAt(const SourceValues& source, std::size_t area,
                                               ImportLoads::Vec2 point) const {
    // An item is kept here only for an AC magnetic area with zero conductivity and no
    // total-current flag. It is evaluated at the point itself, so a source that varies over the
    // area is followed. Amplitude 2 with phase 90 degrees gives (0, 2).
    if (const HEAreaBody* item = source.sourceItem[area].get()) {
        const double amplitude = item->source.Amplitude().ValueAt(0.0, point.x, point.y, kNotGiven);
        const double phase = item->source.Phase().ValueAt(0.0, point.x, point.y, kNotGiven);
        return {amplitude * CosDeg(phase), amplitude * SinDeg(phase)};
    }
    const std::array<double, 2>& js = source.sourceDensity[area];
    // In an axisymmetric conductor the driving term falls as 1 / r.
    if (Axisymmetric() && source.conductivity[area] != 0.0f) {
        const double r = point.y;
        // On the axis the quotient has no value, so the driving term is taken as 0 there instead
        // of dividing by zero.
        if (r == 0.0) return {0.0, 0.0};
        return {js[0] / r, js[1] / r};
    }
    return {js[0], js[1]};
}

// Joins the complex potential stored at the node with the driving term at sourcePoint, which may
// be another place than the node. It needs a harmonic source: valueIm is empty for the other
// kinds, and omega is set only while the conductor block of kind 6 is read.
ImportLoads::Vec2 ImportStage::CurrentDensityAt(const SourceValues& source, std::size_t area,
                                                std::int32_t node,
                                                ImportLoads::Vec2 sourcePoint) const {
    const auto n = static_cast<std::size_t>(node);
    return ImportLoads::EddyCurrentDensity({source.value[n], source.valueIm[n]},
                                           SourceCurrentAt(source, area, sourcePoint), source.omega,
                                           source.conductivity[area]);
}

std::int32_t ImportStage::EdgeInnerCount(std::size_t edge) const {
    return m_topology.Edges()[edge].InnerCount();
}

// Searches the receiver's own data documents in order, so a label found in the first one hides a
// label of the same name in the second. The reference points into the document, and a name found
// in neither ends the stage with a text that names both.
const DataEditor::Item& ImportStage::FindOwnAreaLabel(const char* name) const {
    for (CDataDoc* doc : {m_pProblem->GetDataDoc1(), m_pProblem->GetDataDoc2()}) {
        if (doc == nullptr) continue;
        if (const DataEditor::Item* item = doc->FindLabel(name, 0)) return *item;
    }
    throw StageTextException(
        MissingLabelText(0, name, {m_pProblem->GetDataDoc1(), m_pProblem->GetDataDoc2()}));
}

// Called with the zero-based index of an area just finished. The cancel check stands ahead of the
// test for a dialog, so a run without one passes through it too.
void ImportStage::AreaDone(std::size_t area) {
    CheckCancel();
    if (m_pProgress == nullptr) return;
    const std::size_t total = m_topology.Areas().size();
    // Multiplying before dividing keeps the integer percentage from collapsing to 0: area 0 of 8
    // gives 100 / 8 = 12, and area 7 gives 100. A model without areas counts as complete, which
    // also avoids dividing by zero. Areas weigh the same whatever their mesh size.
    const int percent = total == 0 ? 100 : static_cast<int>((area + 1) * 100 / total);
    m_pProgress->SetProgressPercent(percent, SolveDialog::kStatusBar);
    m_pProgress->SetStatusText(ImportMessage::kProgress, {percent, '%'});
    m_pProgress->SetStage(SolveDialog::kStageImport);
}

// Runs the whole stage and answers 0, or -1 after a reported failure. The order is fixed:
// topology, label data, inclusion flags and mesh positions each build on the step before, Import
// works on the result, and WriteImportFile stores it.
int ImportStage::Run() {
    if (m_pProgress != nullptr) {
        m_pProgress->SetStatusText(ImportMessage::kStatus);
        m_pProgress->SetStage(SolveDialog::kStageImport);
        m_pProgress->SetProgressPercent(0, SolveDialog::kStatusBar);
    }
    CProblemDoc& problem = *m_pProblem;
    try {
        // Links this build cannot import fail before any file exists.
        CheckQuantities();
        m_strOutputPath = ResultsPathOf(problem.GetPathName()).str();
        // The output is created before the model is opened, so a place that cannot be written to
        // ends the stage before the long work begins.
        m_pOutput = CreateStageOutput(m_strOutputPath);
        m_modelPath = problem.FullFilePath(kSlotModel);
        {
            // The inner block limits the life of the model file: it is closed again before Import
            // starts, and nothing after the block may read from it.
            CFile model;
            OpenStageModel(problem, m_modelPath, model);
            // ReadMeshSection continues from the file position this call leaves and does no
            // absolute seek of its own. The steps in between must not move the position.
            m_topology.Read(model, m_modelPath);
            LoadLabelData();
            // Needs m_areaIncluded filled with one flag per area by this point, and turns those
            // flags into the ones for edges and vertices.
            ResolveIncluded();
            ReadMeshSection(model);
        }
        // Has to leave the first layer ready to write, because WriteImportFile calls PrepareLayer
        // from the second layer on and not for layer 0.
        Import();
        WriteImportFile();
        FinishStageOutput(problem, *m_pOutput, false);
        m_pOutput.reset();
        return 0;
    } catch (const CFileException& e) {
        // The solve result builds the message from the file exception, and ReportText then takes
        // that stored text. The handlers are tried from top to bottom, so the general ones have to
        // stay below.
        problem.m_SolveResult.SetFromFileException(e);
        ReportText(problem.m_SolveResult.GetStoredText(), MB_OK | MB_ICONSTOP);
    } catch (const StageTextException& e) {
        // A null text is a stop the user confirmed: no message.
        if (!e.IsNull()) ReportText(e.GetText(), MB_OK | MB_ICONWARNING);
    } catch (const CException& e) {
        ReportText(e.what(), MB_OK | MB_ICONSTOP);
    } catch (const std::exception& e) {
        ReportText(e.what(), MB_OK | MB_ICONSTOP);
    }
    // Reached from each handler above, including the silent stop, so a cancelled run returns -1
    // just as a failed one does.
    m_nFailed = -1;
    return -1;
}

// Marks an edge as included if an included area lies on at least one side of it, and with the edge
// both of its end vertices. Edge e owns the tips 2e and 2e + 1, one for each side and end.
// WriteImportFile uses these flags to decide which nodes go to the file.
void ImportStage::ResolveIncluded() {
    const auto& edges = m_topology.Edges();
    const auto& tipArea = m_topology.TipArea();
    const auto& tipVertex = m_topology.TipVertex();
    m_edgeIncluded.assign(edges.size(), 0);
    m_vertexIncluded.assign(m_topology.Vertices().size(), 0);
    const auto included = [this](std::int32_t area) {
        // A negative area index means that the tip faces no area. It has to be tested before the
        // cast, which would turn it into a huge subscript.
        return area >= 0 && m_areaIncluded[static_cast<std::size_t>(area)] != 0;
    };
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (!included(tipArea[2 * e]) && !included(tipArea[2 * e + 1])) continue;
        m_edgeIncluded[e] = 1;
        m_vertexIncluded[static_cast<std::size_t>(tipVertex[2 * e])] = 1;
        m_vertexIncluded[static_cast<std::size_t>(tipVertex[2 * e + 1])] = 1;
    }
}

// Fills the tables the stage works on: the first node number of each edge and area, the node
// positions, the triangles of the included areas, and the fit entries with their neighbours that
// CheckSourceValues uses. It expects the file to stand at the start of the mesh section.
void ImportStage::ReadMeshSection(CFile& model) {
    const auto& edges = m_topology.Edges();
    const auto& areas = m_topology.Areas();
    const auto& vertices = m_topology.Vertices();
    // Node numbering: vertex nodes, then the inner nodes edge by edge, then
    // the interior nodes area by area (every entity, included or not).
    std::int64_t next = static_cast<std::int64_t>(vertices.size());
    // With 4 vertices and edges of 2, 0 and 3 inner nodes, the edge bases become 4, 6 and 6, and
    // the first area starts at node 9. An edge without inner nodes shares its base with the next
    // one, so a base means something only together with its count.
    m_edgeBase.assign(edges.size(), 0);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        m_edgeBase[e] = static_cast<std::int32_t>(next);
        next += edges[e].InnerCount();
    }
    m_areaBase.assign(areas.size(), 0);
    for (std::size_t a = 0; a < areas.size(); ++a) {
        m_areaBase[a] = static_cast<std::int32_t>(next);
        next += areas[a].interiorCount;
        // The running total has 64 bits, so it can pass the 32-bit range without wrapping and be
        // caught here. The sum is tested after each area, before the next area's base is narrowed
        // to 32 bits.
        if (next > 0x7FFFFFFF) ThrowBadIndex(m_modelPath, "mesh node count above 2^31");
    }
    // Covers the nodes of excluded entities as well, so that a node number can index it directly.
    // The interior nodes of excluded areas keep the default position, because their meshes are
    // skipped further down.
    m_xy.assign(static_cast<std::size_t>(next), ImportLoads::Vec2{});
    for (std::size_t v = 0; v < vertices.size(); ++v) m_xy[v] = {vertices[v].x, vertices[v].y};

    // Edge inner nodes: x, y for every edge.
    {
        // The edge nodes lie between the vertices and the first area's base, or reach to the end
        // if there are no areas. In the example above that is 9 - 4 = 5 nodes, read as 40 bytes:
        // two floats for each.
        const std::size_t count =
            static_cast<std::size_t>(m_areaBase.empty() ? next : m_areaBase[0]) - vertices.size();
        std::vector<std::uint8_t> bytes(8 * count);
        if (!bytes.empty()) ReadFileExact(model, bytes.data(), bytes.size());
        for (std::size_t i = 0; i < count; ++i)
            m_xy[vertices.size() + i] = {GetF32(&bytes[8 * i]), GetF32(&bytes[8 * i + 4])};
    }

    // Area meshes: the triangles of the included ones.
    m_triangles.assign(areas.size(), {});
    m_fitNode.clear();
    m_fitArea.clear();
    m_fitEdge.clear();
    m_fitStart.clear();
    m_fitNeighbours.clear();
    ModelSpace::AreaMeshReader mesh;
    std::vector<Corner> boundary;
    std::vector<std::int32_t> boundaryEdge;  // per boundary node: its edge, -1 for a vertex
    for (std::size_t a = 0; a < areas.size(); ++a) {
        const ModelTopology::Area& area = areas[a];
        const ModelSpace::AreaMeshCounts counts{area.meshEdgeCount, area.interiorCount,
                                                area.boundaryCount};
        const std::size_t size = counts.Bytes();
        if (!m_areaIncluded[a]) {
            // The skipped bytes must match the record exactly, since the next area's mesh is read
            // from wherever this seek ends.
            if (size != 0) model.Seek(static_cast<std::int64_t>(size), CFile::current);
            continue;
        }
        std::uint8_t* bytes = mesh.Buffer(size);
        if (size != 0) ReadFileExact(model, bytes, size);
        // Decode checks and indexes the bytes just read into the reader's own buffer. The one
        // reader is used again for the next area, so what is needed later must be copied out
        // within this pass of the loop.
        mesh.Decode(bytes, size, counts, m_modelPath, static_cast<std::int64_t>(a));
        for (std::int32_t j = 0; j < mesh.InteriorCount(); ++j) {
            const auto& node = mesh.Interior(j);
            m_xy[static_cast<std::size_t>(m_areaBase[a] + j)] = {node.x, node.y};
        }
        // The boundary nodes in loop order: each tip's vertex node, then
        // its edge's inner nodes as the area sees them.
        boundary.clear();
        boundaryEdge.clear();
        const std::int64_t tipCount = m_topology.TipCount();
        std::int32_t tip = area.firstTip;
        for (std::int64_t step = 0; tip != ModelTopology::kNone; ++step) {
            // A loop visits each tip at most once, so more steps than there are tips mean that it
            // never returns to its start. Without this bound a damaged model would keep the walk
            // going forever.
            if (step >= tipCount)
                ThrowBadIndex(m_modelPath,
                              "area record " + std::to_string(a) + " boundary loop does not close");
            // A tip number holds both parts: tip 7 is edge 3, side 1.
            const auto e = static_cast<std::size_t>(tip / 2);
            const auto side = static_cast<std::uint8_t>(tip % 2);
            boundary.push_back({m_topology.TipVertex()[static_cast<std::size_t>(tip)], tip, 0});
            boundaryEdge.push_back(-1);
            const int n = edges[e].InnerCount();
            for (int j = 0; j < n; ++j) {
                // The inner nodes are numbered along side 0, so the area on side 1 meets them in
                // reverse. With base 6 and 3 nodes, side 0 lists 6, 7, 8 and side 1 lists 8, 7, 6.
                // The side is kept in the corner because the field may differ across the edge.
                boundary.push_back({m_edgeBase[e] + (side == 0 ? j : n - 1 - j), -1, side});
                boundaryEdge.push_back(static_cast<std::int32_t>(e));
            }
            tip = m_topology.LoopNext(tip);
            if (tip == area.firstTip) break;
        }
        // The mesh numbers its boundary nodes by their position in this list. A list of another
        // length would attach mesh nodes to the wrong model nodes or index past its end, so the
        // mismatch stops the import.
        if (boundary.size() != static_cast<std::size_t>(area.boundaryCount))
            ThrowBadIndex(m_modelPath, "area record " + std::to_string(a) + " boundary of " +
                                           std::to_string(boundary.size()) +
                                           " nodes, record says " +
                                           std::to_string(area.boundaryCount));
        const std::int32_t nb = mesh.BoundaryCount();
        // Translates a node index of the area's mesh into a corner with the model-wide node
        // number: boundary nodes first, interior ones after. With 10 boundary nodes and an area
        // base of 200, index 12 becomes node 202. Interior corners carry no tip and side 0.
        const auto corner = [&](std::int32_t k) -> Corner {
            if (k < nb) return boundary[static_cast<std::size_t>(k)];
            return Corner{m_areaBase[a] + (k - nb), -1, 0};
        };
        // The neighbours of every node of the area's mesh: the far ends of
        // its mesh ring in this area.
        for (std::int32_t k = 0; k < nb + mesh.InteriorCount(); ++k) {
            const bool interior = k >= nb;
            m_fitNode.push_back(corner(k).node);
            m_fitArea.push_back(static_cast<std::int32_t>(a));
            m_fitEdge.push_back(interior ? kFitInside
                                         : (boundaryEdge[static_cast<std::size_t>(k)] < 0
                                                ? kFitVertex
                                                : boundaryEdge[static_cast<std::size_t>(k)]));
            // Recorded before the test for a missing ring, so a node without mesh edges still gets
            // its entry, with an empty range. The neighbours of entry i run from m_fitStart[i] up
            // to, but not including, m_fitStart[i + 1].
            m_fitStart.push_back(static_cast<std::int32_t>(m_fitNeighbours.size()));
            const std::int32_t first = mesh.FirstTip(k);
            if (first == ModelSpace::AreaMeshReader::kNone) continue;
            std::int32_t t = first;
            // Bounded by the number of halves, so a ring that does not lead back to its first half
            // cannot loop endlessly.
            for (std::int32_t step = 0; step < mesh.TipCount(); ++step) {
                m_fitNeighbours.push_back(corner(mesh.Far(t)).node);
                t = mesh.Next(t);
                if (t == first) break;
            }
        }
        std::vector<Triangle>& triangles = m_triangles[a];
        for (std::int32_t t = 0; t < mesh.TipCount(); ++t) {
            // The outer halves of the boundary segments bound no triangle.
            if ((t & 1) != 0 && t / 2 < nb) continue;
            // Halves come in pairs t and t ^ 1. Crossing to the partner and taking the next half
            // around that node moves on to the next side of the face. If three such moves lead
            // back to t, the face is a triangle; otherwise it is skipped.
            const std::int32_t t1 = mesh.Next(t ^ 1);
            const std::int32_t t2 = mesh.Next(t1 ^ 1);
            if (mesh.Next(t2 ^ 1) != t || t1 == t || t2 == t) continue;
            // Each triangle once: from its smallest half.
            if (t > t1 || t > t2) continue;
            // The corners are the nodes that own the three halves, taken in the order in which the
            // face was walked.
            Triangle tri{{corner(mesh.Owner(t)), corner(mesh.Owner(t1)), corner(mesh.Owner(t2))}};
            const std::array<ImportLoads::Vec2, 3> p{Position(tri.corner[0].node),
                                                     Position(tri.corner[1].node),
                                                     Position(tri.corner[2].node)};
            const double twoA = ImportLoads::TwiceArea(p);
            // Swapping two corners reverses the sense of a triangle with negative area, so code
            // that uses the list need not handle both orientations. Triangles whose three corners
            // lie on one line have no area and are left out.
            if (twoA < 0.0) std::swap(tri.corner[1], tri.corner[2]);
            if (twoA != 0.0) triangles.push_back(tri);
        }
    }
    // The closing entry gives the last node an end as well. Without it the loop over m_fitStart[i
    // + 1] would read past the table for the last entry.
    m_fitStart.push_back(static_cast<std::int32_t>(m_fitNeighbours.size()));
}

// Refuses a record of the right size whose contents cannot belong to this mesh. It first looks for
// numbers that are not finite, then recomputes the gradient at nodes inside one material and
// compares it with the stored field. ReadSource calls it on the values as stored, before the
// axisymmetric potential is divided by the radius.
void ImportStage::CheckSourceValues(const SourceValues& values, bool axisymmetric,
                                    const std::string& resultsPath) const {
    const auto refuse = [&](std::size_t node, const std::string& what) {
        ThrowBadIndex(resultsPath, "node " + std::to_string(node) + " " + what);
    };
    const auto finite = [](ImportLoads::Vec2 v) {
        return std::isfinite(v.x) && std::isfinite(v.y);
    };
    for (std::size_t n = 0; n < values.value.size(); ++n) {
        if (!std::isfinite(values.value[n])) refuse(n, "holds a value that is not finite");
        // The optional tables may be empty: the imaginary ones have entries only for a harmonic
        // source. Each index is therefore tested against the size of its own table.
        if (n < values.valueIm.size() && !std::isfinite(values.valueIm[n]))
            refuse(n, "holds an imaginary part that is not finite");
        if (n < values.rate.size() && !std::isfinite(values.rate[n]))
            refuse(n, "holds a rate that is not finite");
        for (int side = 0; side < 2; ++side) {
            if (n < values.field[side].size() && !finite(values.field[side][n]))
                refuse(n, "holds a field that is not finite");
            if (n < values.fieldIm[side].size() && !finite(values.fieldIm[side][n]))
                refuse(n, "holds an imaginary field that is not finite");
        }
    }
    for (std::size_t t = 0; t < values.tipField.size(); ++t) {
        const bool im = t < values.tipFieldIm.size() && !finite(values.tipFieldIm[t]);
        if (!finite(values.tipField[t]) || im)
            ThrowBadIndex(resultsPath,
                          "the field of vertex sector " + std::to_string(t) + " is not finite");
    }
    for (std::size_t a = 0; a < values.areaConductor.size(); ++a)
        if (!std::isfinite(values.areaConductor[a]))
            ThrowBadIndex(resultsPath,
                          "the conductor value of area " + std::to_string(a) + " is not finite");

    // The fit of the nodes inside one material, as the scalar kinds'
    // post-solve stage makes it; the harmonic kinds have a fit of their
    // own, and the axisymmetric magnetic fit adds a term of the potential
    // over the radius: those are left out.
    const int kind = values.kind;
    const bool scalar = kind == 0 || kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 7;
    const bool magnetic = kind == 1 || kind == 7;
    // An empty field table leaves nothing to compare with, so only the checks for finite numbers
    // apply to such a source.
    if (!scalar || (magnetic && axisymmetric) || values.field[0].empty()) return;
    const FitClass cls{magnetic, axisymmetric};
    // The fit's sums of a node over the neighbours of its entries, and what
    // bounds the effect of rounding the values on them.
    struct NodeFit {
        GradientSums sums;
        double largest = 0.0;         // the largest value taken
        double inverseSquares = 0.0;  // sum of 1 / r^2 over the neighbours
        int entries = 0;
    };
    // Indexed by model-wide node number, while m_fitNode runs over entries. The first loop gathers
    // the entries of a node here, whichever area they come from.
    std::vector<NodeFit> fits(m_xy.size());
    std::vector<FloatPoint> around;
    std::vector<double> aroundValues;
    const auto& areas = m_topology.Areas();
    const auto& edges = m_topology.Edges();
    const auto& tipArea = m_topology.TipArea();
    for (std::size_t i = 0; i < m_fitNode.size(); ++i) {
        // An area without the source's quantity has no values to fit. Leaving it out also keeps
        // its entry out of the count, so a node at its border can fall short of the expected
        // number and go unchecked.
        if (!values.areaHas[static_cast<std::size_t>(m_fitArea[i])]) continue;
        const auto node = static_cast<std::size_t>(m_fitNode[i]);
        const FloatPoint p{static_cast<float>(m_xy[node].x), static_cast<float>(m_xy[node].y)};
        const double v = values.value[node];
        NodeFit& fit = fits[node];
        around.clear();
        aroundValues.clear();
        fit.largest = std::max(fit.largest, std::fabs(v));
        for (auto k = m_fitStart[i]; k < m_fitStart[i + 1]; ++k) {
            const auto m = static_cast<std::size_t>(m_fitNeighbours[static_cast<std::size_t>(k)]);
            around.push_back(
                FloatPoint{static_cast<float>(m_xy[m].x), static_cast<float>(m_xy[m].y)});
            aroundValues.push_back(values.value[m]);
            fit.largest = std::max(fit.largest, std::fabs(aroundValues.back()));
            // Taken from the narrowed coordinates that also go into the sums, so the rounding
            // bound and the fit rest on the same distances.
            const double dx = double(around.back().x) - p.x;
            const double dy = double(around.back().y) - p.y;
            const double r2 = dx * dx + dy * dy;
            // A neighbour that falls on the node itself in single precision would divide by zero,
            // so it adds nothing to the bound.
            if (r2 > 0.0) fit.inverseSquares += 1.0 / r2;
        }
        fit.sums.Add(AccumulateGradientSums(p, v, around, aroundValues));
        ++fit.entries;
    }
    // An edge's inner node is fitted from both sides together, and nothing
    // corrects the fit, only on an edge inside one material: no label of
    // its own, the same label on both sides, both sides meshed here.
    const auto plainEdge = [&](std::size_t e) {
        // The entry count of 2 alone is not enough: two areas of different materials also give two
        // entries, but then each side has its own field and no common fit exists.
        const std::int32_t a0 = tipArea[2 * e], a1 = tipArea[2 * e + 1];
        if (a0 < 0 || a1 < 0 || edges[e].label >= 0 || values.edgeSplit[e] != 0) return false;
        const auto s0 = static_cast<std::size_t>(a0), s1 = static_cast<std::size_t>(a1);
        return m_areaIncluded[s0] && m_areaIncluded[s1] && values.areaHas[s0] &&
               values.areaHas[s1] && areas[s0].label == areas[s1].label;
    };
    // A vertex is fitted from all its areas together (one sector), and
    // nothing corrects the fit, only inside one material: every tip of its
    // ring faces an area of the same label that has the material and is
    // meshed here, across edges without labels. Answers the number of tips,
    // 0 for any other vertex.
    const auto nextTip = [&](std::int32_t t) {
        return edges[static_cast<std::size_t>(t / 2)].next[t % 2];
    };
    const auto plainVertexTips = [&](std::size_t v) -> int {
        const std::int32_t first = m_topology.Vertices()[v].ring;
        if (first == ModelTopology::kNone) return 0;
        // The area at the first tip sets the label the others must match. If that tip faces no
        // area the value does not matter, since the loop returns 0 at its first step.
        const std::int32_t label =
            tipArea[static_cast<std::size_t>(first)] >= 0
                ? areas[static_cast<std::size_t>(tipArea[static_cast<std::size_t>(first)])].label
                : ModelTopology::kNone;
        int tips = 0;
        std::int32_t t = first;
        for (std::int64_t step = 0; step < m_topology.TipCount(); ++step) {
            const std::int32_t area = tipArea[static_cast<std::size_t>(t)];
            const auto e = static_cast<std::size_t>(t / 2);
            if (area < 0 || !m_areaIncluded[static_cast<std::size_t>(area)] ||
                !values.areaHas[static_cast<std::size_t>(area)] ||
                areas[static_cast<std::size_t>(area)].label != label || edges[e].label >= 0 ||
                values.edgeSplit[e] != 0)
                return 0;
            ++tips;
            t = nextTip(t);
            if (t == first) return tips;
        }
        // Reached when the ring does not close within the number of tips. 0 equals no entry count
        // the caller can hold here, so the vertex goes unchecked.
        return 0;
    };
    // A float holds a value to within half a unit in its last place; the
    // solve fits the unrounded values, the file keeps rounded ones.
    constexpr double kUnit = 1.0 / (1 << 23);
    for (std::size_t i = 0; i < m_fitNode.size(); ++i) {
        const auto node = static_cast<std::size_t>(m_fitNode[i]);
        NodeFit& fit = fits[node];
        // The count also serves as a mark. It is set to 0 once a node has been handled, so its
        // remaining entries are passed over and a shared node is tested once.
        if (fit.entries == 0) continue;  // checked already
        const std::int32_t edge = m_fitEdge[i];
        // The fit is comparable only if each area that took part in the stored one is in the sums:
        // one entry for an interior node, two for a plain edge's node, one per tip for a vertex. A
        // vertex with 5 tips but 4 entries is left alone.
        bool whole = false;
        if (edge == kFitInside)
            whole = fit.entries == 1;
        else if (edge == kFitVertex)
            whole = fit.entries == plainVertexTips(node);
        else
            whole = fit.entries == 2 && plainEdge(static_cast<std::size_t>(edge));
        if (!whole || IsSingularFit(fit.sums)) {
            fit.entries = 0;
            continue;
        }
        fit.entries = 0;
        const GradientSums& sums = fit.sums;
        const double v = values.value[node];
        const FieldVector g =
            SolverSpace::SolveGradient(sums, cls, static_cast<float>(m_xy[node].y), v);
        // Vertex fields are kept per tip, as they can differ between sectors. A vertex that passed
        // the test above has a single sector, so its first tip stands for the rest.
        const ImportLoads::Vec2 stored =
            edge == kFitVertex
                ? values.tipField[static_cast<std::size_t>(m_topology.Vertices()[node].ring)]
                : values.field[0][node];
        // Rounding the values moves each difference by at most 2 units of
        // the largest, the fit's right side by that times the sum of 1/r^2,
        // and the gradient by that over the sums' smaller eigenvalue.
        const double half = (sums.sxx + sums.syy) / 2.0;
        // Half the trace plus or minus this spread gives the eigenvalues of the symmetric 2 by 2
        // matrix of the sums. For sxx = 3, syy = 1 and sxy = 0 they are 2 + 1 = 3 and 2 - 1 = 1. A
        // small lower one means neighbours almost in line, where the gradient is poorly
        // determined.
        const double spread = std::hypot((sums.sxx - sums.syy) / 2.0, sums.sxy);
        const double smallest = half - spread;
        // Written as a negated comparison so that a NaN is skipped along with zero and negative
        // values.
        if (!(smallest > 0.0)) continue;
        const double rounding = 2.0 * kUnit * fit.largest * fit.inverseSquares / smallest;
        const double magnitude = std::hypot(g.x, g.y) + std::hypot(stored.x, stored.y);
        const double off = std::hypot(stored.x - g.x, stored.y - g.y);
        // Allows a relative and a rounding part. If both vectors have length 1, the magnitude is 2
        // and the first part allows a difference of 0.002. The second grows where values are large
        // against their differences or the neighbours lie badly, so sound results are not refused
        // there.
        if (off > 1e-3 * magnitude + 100.0 * rounding)
            refuse(node, "holds the field (" + std::to_string(stored.x) + ", " +
                             std::to_string(stored.y) + "), which is not the fit (" +
                             std::to_string(g.x) + ", " + std::to_string(g.y) +
                             ") of the values around it");
    }
}

// Recognises results that fit the mesh in size but come from other source data: a constant value
// prescribed on an edge must reappear at the edge's inner nodes. Only kinds 0, 2 and 5 are
// compared; the others return at once.
void ImportStage::CheckPrescribedValues(CProblemDoc& source, const SourceValues& values,
                                        const std::string& resultsPath) const {
    const int kind = values.kind;
    if (kind != 0 && kind != 2 && kind != 5) return;
    const auto& edges = m_topology.Edges();
    const auto& labels = m_topology.Labels();
    const auto& tipArea = m_topology.TipArea();
    const auto has = [&](std::int32_t area) {
        return area >= 0 && values.areaHas[static_cast<std::size_t>(area)] != 0;
    };
    // The scale of the stored values, so that a prescribed 0 is compared
    // with what the solve's own rounding leaves.
    double scale = 0;
    for (float v : values.value) scale = std::max(scale, std::fabs(double(v)));
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const std::int32_t l = edges[e].label;
        if (l < 0 || static_cast<std::size_t>(l) >= labels.size()) continue;
        // An edge with no source area on either side has no values in the record. Its nodes hold
        // the zeros ReadSource filled in, which must not be compared with a prescribed value.
        if (!has(tipArea[2 * e]) && !has(tipArea[2 * e + 1])) continue;
        const DataEditor::Item* item = nullptr;
        // The first data document that knows the label wins, the same precedence ReadSource uses
        // for area labels. An edge label neither document describes prescribes nothing, so it is
        // passed over.
        for (CDataDoc* doc : {source.GetDataDoc1(), source.GetDataDoc2()})
            if (item == nullptr && doc != nullptr) item = doc->FindLabel(labels[l].name, 1);
        if (item == nullptr) continue;
        const ScalarEdgeLabel label = DecodeScalarEdge(kind, *item);
        if (!label.prescribed) continue;
        // Only a constant: a formula or a linear value depends on place or
        // time, which the layer's own solve settled.
        float ax = 0, ay = 0;
        if ((label.value.CodeWord() & (ItemFlags::kFormula | ItemFlags::kCurveInUse)) != 0 ||
            label.value.StoredCoefficients(ax, ay))
            continue;
        const double given = label.value.PlainValue();
        // The larger of the prescribed value and the overall scale sets the allowance. With a
        // prescribed 0 and values up to 250 it is 0.025; an allowance relative to 0 alone would
        // refuse harmless noise. The tiny constant keeps it above zero when both are 0.
        const double tolerance = 1e-4 * std::max(std::fabs(given), scale) + 1e-30;
        // The inner nodes only: an end may be shared with an edge that
        // prescribes another value, and the solve takes one of them there.
        for (int i = 0; i < edges[e].InnerCount(); ++i) {
            const auto node = static_cast<std::size_t>(m_edgeBase[e] + i);
            if (node >= values.value.size()) continue;
            const double stored = values.value[node];
            if (std::fabs(stored - given) <= tolerance) continue;
            throw StageTextException(FormatResString(
                ImportMessage::kOtherResults,
                {resultsPath, source.GetTitle(), std::string(labels[l].name),
                 FormatText("%g", {given}), FormatText("%g", {stored})}));
        }
    }
}

// Answers the index of the stored time closest to the wanted one, and 0 for an empty list. The
// list need not be sorted. The comparison is strict, so a tie goes to the earlier index: times 0,
// 1, 2 and a wanted 1.5 give layer 1.
std::uint32_t NearestLayer(const std::vector<float>& times, double wanted) {
    std::uint32_t layer = 0;
    if (times.empty()) return layer;
    double best = std::fabs(double(times[0]) - wanted);
    for (std::uint32_t i = 1; i < times.size(); ++i) {
        const double d = std::fabs(double(times[i]) - wanted);
        if (d < best) {
            best = d;
            layer = i;
        }
    }
    return layer;
}

// Names the results file of a linked problem without opening it. A relative link is resolved
// against the receiver's own path; a receiver that has no path yet leaves the name as it stands.
std::string ImportStage::SourceResultsPath(int link) const {
    PathBuffer name = m_pProblem->m_Links[link].m_szFile;
    if (!m_pProblem->GetPathName().empty()) MakeAbsolutePath(name, m_pProblem->GetPathName());
    return ResultsPathOf(name.str()).str();
}

// Takes the time from the link's own record. The longer form lets a caller ask for another moment
// of the same source.
void ImportStage::ReadSource(int link, SourceValues& values) {
    ReadSource(link, values, m_pProblem->m_Links[link].m_fTime);
}

// Opens the linked problem, checks that it shares this model, reads its materials, finds the
// wanted layer and fills the value tables. ReadMeshSection must have run, since the record holds
// no node numbers and its meaning comes from the topology, the node bases and the included meshes.
// Trouble with the source ends in an exception.
void ImportStage::ReadSource(int link, SourceValues& values, double wantedTime) {
    CProblemDoc& problem = *m_pProblem;
    const ProblemLink& record = problem.m_Links[link];
    PathBuffer name = record.m_szFile;
    if (!problem.GetPathName().empty()) MakeAbsolutePath(name, problem.GetPathName());
    const std::string path = name.str();
    // Keeps the source problem open until the function ends, on an exception too. The pointer
    // taken from it below is valid for just that long.
    SourceProblem opened(path);
    CProblemDoc* source = opened.Get();
    if (source == nullptr)
        throw StageTextException(FormatResString(ImportMessage::kSourceUnopened, {path}));
    // The link records which kind of problem it was made for. A file since replaced by another
    // kind would store other quantities in another layout.
    if (source->m_nKind != record.m_nSourceKind)
        throw StageTextException(FormatResString(ImportMessage::kSourceKind, {source->GetTitle()}));
    // The stored values are matched to nodes purely by order, so the source must be solved on the
    // very model this stage read, and in the same plane or axisymmetric class.
    if (!SameDocumentPath(source->m_szFile[kSlotModel].str(), m_modelPath) ||
        source->m_nClass != problem.m_nClass)
        throw StageTextException(FormatResString(ImportMessage::kOtherMesh, {source->GetTitle()}));
    const int kind = source->m_nKind;
    if (kind == 4 || kind < 0 || kind > 8)
        throw StageTextException(FormatResString(ImportMessage::kSourceKind, {source->GetTitle()}));
    values.kind = kind;

    // The source's area labels.
    const auto& areas = m_topology.Areas();
    const auto& labels = m_topology.Labels();
    const auto findSourceLabel = [&](const char* labelName) -> const DataEditor::Item& {
        for (CDataDoc* doc : {source->GetDataDoc1(), source->GetDataDoc2()})
            if (doc != nullptr)
                if (const DataEditor::Item* item = doc->FindLabel(labelName, 0)) return *item;
        throw StageTextException(LoadResString(ImportMessage::kSourceLabel) + labelName);
    };
    // Per label of the model: its material as the source stores it (read
    // once, when an area first uses it; AC magnetics reads every area label,
    // since the conductor block counts them whether an area uses them or not).
    struct SourceLabel {
        bool read = false;
        AreaMaterial material;
        std::array<float, 2> acConductivity{0.0f, 0.0f};
        std::shared_ptr<const MaterialCurve> curve;
        bool totalCurrent = false;
        bool serial = false;
        std::array<double, 2> given{0.0, 0.0};  // AC source item at (0, 0)
        std::shared_ptr<const HEAreaBody> acBody;
    };
    std::vector<SourceLabel> sourceLabels(labels.size());
    // Decodes a label at most once and keeps the result for the other areas that share it. A label
    // missing from the source's data therefore raises its error when it is first needed.
    const auto readLabel = [&](std::size_t l) {
        SourceLabel& out = sourceLabels[l];
        if (out.read) return;
        const DataEditor::Item& item = findSourceLabel(labels[l].name);
        AreaMaterial& m = out.material;
        if (kind == 8) {
            // AC conduction: permittivities (items 0, 1) make the material;
            // the heat needs the conductivities (item 50).
            ECAreaBody body;
            body.Decode(item);
            if (!body.IsEmpty()) m.flags |= AreaMaterial::kPresent;
            if (body.frame == 1) m.flags |= AreaMaterial::kPolar;
            m.tensor[0] = body.permittivityX;
            m.tensor[1] = body.permittivityY;
            out.acConductivity = {body.conductivityX, body.conductivityY};
        } else if (kind == 6) {
            auto decoded = std::make_shared<HEAreaBody>();
            decoded->Decode(item);
            const HEAreaBody& body = *decoded;
            // Shared and not copied, because areas with a place-dependent source keep this body in
            // sourceItem and evaluate it after ReadSource has returned.
            out.acBody = decoded;
            if (!body.IsEmpty()) m.flags |= AreaMaterial::kPresent;
            if (body.frame == 1) m.flags |= AreaMaterial::kPolar;
            m.tensor[0] = body.reluctivityX;
            m.tensor[1] = body.reluctivityY;
            m.conductivity = body.conductivity;
            out.totalCurrent = body.totalCurrent != 0;
            out.serial = body.serial != 0;
            // Evaluated at the origin as one value for the label. It is the fallback for areas
            // that get no entry in the conductor block; areas that keep their item are evaluated
            // at the point itself.
            const double amplitude = body.source.Amplitude().ValueAt(0.0, 0.0, 0.0, kNotGiven);
            const double phase = body.source.Phase().ValueAt(0.0, 0.0, 0.0, kNotGiven);
            out.given = {amplitude * CosDeg(phase), amplitude * SinDeg(phase)};
        } else {
            ReadAreaMaterialBody(m, item, kind);
            // One immutable copy of the curve serves each area with this label, and the shared
            // pointer keeps it alive after the local label table is gone.
            if ((m.flags & AreaMaterial::kNonlinear) != 0 && m.curve.Count() > 0)
                out.curve = std::make_shared<const MaterialCurve>(m.curve);
        }
        out.read = true;
    };
    // Must run before the conductors are counted below. A label skipped here would change their
    // numbering, and areas would pick up the current of another conductor.
    if (kind == 6)
        for (std::size_t l = 0; l < labels.size(); ++l)
            if ((labels[l].usage & ModelFile::kLabelArea) != 0) readLabel(l);
    // Areas without a valid label keep these defaults, so they count as having no source quantity
    // and the walk expects no data for them.
    values.areaHas.assign(areas.size(), 0);
    values.conductivity.assign(areas.size(), 0.0f);
    values.tensor.assign(areas.size(), {0.0f, 0.0f});
    values.acConductivity.assign(areas.size(), {0.0f, 0.0f});
    values.polar.assign(areas.size(), 0);
    values.nonlinear.assign(areas.size(), 0);
    values.curve.assign(areas.size(), nullptr);
    for (std::size_t a = 0; a < areas.size(); ++a) {
        const std::int32_t label = areas[a].label;
        if (label < 0 || static_cast<std::size_t>(label) >= labels.size()) continue;
        readLabel(static_cast<std::size_t>(label));
        const SourceLabel& info = sourceLabels[static_cast<std::size_t>(label)];
        const AreaMaterial& m = info.material;
        values.areaHas[a] = (m.flags & AreaMaterial::kPresent) != 0;
        // The AC solvers take an area only with its mesh.
        if (kind == 6 || kind == 8)
            values.areaHas[a] =
                values.areaHas[a] && areas[a].Meshed() && areas[a].firstTip != ModelTopology::kNone;
        values.conductivity[a] = m.conductivity;
        values.tensor[a] = {m.tensor[0], m.tensor[1]};
        values.acConductivity[a] = info.acConductivity;
        values.polar[a] = (m.flags & AreaMaterial::kPolar) != 0;
        values.nonlinear[a] = (m.flags & AreaMaterial::kNonlinear) != 0;
        values.curve[a] = info.curve;
    }
    const auto& edges = m_topology.Edges();
    const auto& tipArea = m_topology.TipArea();
    const auto has = [&](std::int32_t area) {
        return area >= 0 && values.areaHas[static_cast<std::size_t>(area)] != 0;
    };
    // Marks the edges whose two sides store separate fields: both sides carry the quantity, and
    // the edge has a label or parts two different labels. The walk uses the mark to know how much
    // to read, so it has to follow the same rule as the writer of the file.
    values.edgeSplit.assign(edges.size(), 0);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const std::int32_t a0 = tipArea[2 * e], a1 = tipArea[2 * e + 1];
        if (has(a0) && has(a1) &&
            (edges[e].label >= 0 || areas[static_cast<std::size_t>(a0)].label !=
                                        areas[static_cast<std::size_t>(a1)].label))
            values.edgeSplit[e] = 1;
    }

    // The results file and the layer nearest to the link's time.
    const std::string resultsPath = ResultsPathOf(source->GetPathName()).str();
    // Other programs may read the file meanwhile but not write to it, so the record cannot change
    // between the size check and the reading.
    CFile file(resultsPath, CFile::modeRead | CFile::shareDenyWrite);
    // A file of one layer has no time list (the AC solvers write it with a
    // layer count of 0); a file of several has one, and records of the
    // header's size.
    const ResultsHeader header = ReadResultsHeader(file);
    std::uint32_t layerCount = header.layerCount;
    std::uint64_t recordSize = 0;
    if (layerCount <= 1) {
        layerCount = 1;
        // The rest of the file after the header is taken as the record. This relies on
        // ReadResultsHeader leaving the position right behind the header.
        recordSize = file.GetLength() - file.GetPosition();
    } else {
        // The layout reads the file from its beginning, so the position has to go back past the
        // header already read.
        file.SeekToBegin();
        const FinalResultsLayout layout(file);
        values.times = layout.GetTimes();
        values.layer = NearestLayer(values.times, wantedTime);
        layout.SeekLayer(file, values.layer);
        recordSize = static_cast<std::uint64_t>(layout.GetHeader().recordSize);
    }

    // A layer of another size than the common mesh needs: results of another
    // mesh, unless they are current for the model the mesh is read from
    // (written after it was last saved), which leaves only damage, such as a
    // file cut off.
    const auto misfit = [&](std::uint64_t holds, std::uint64_t needs) {
        // Builds the exception and leaves the throwing to the caller. Results at least as new as
        // the model are reported as damaged, with the size found and the size needed; older ones
        // are reported as belonging to another mesh.
        if (!ResultStatus::IsOlder(header.creationTime, m_topology.Header().timeStamp))
            return StageTextException(FormatResString(
                ImportMessage::kResultsDamaged,
                {resultsPath, source->GetTitle(), std::to_string(holds), std::to_string(needs)}));
        return StageTextException(FormatResString(ImportMessage::kOtherMesh, {source->GetTitle()}));
    };

    // The circuit block at the start of the layer.
    std::uint64_t circuitBytes = 0;
    if (ProblemCarriesCircuit(*source)) {
        std::uint8_t word[4];
        ReadFileExact(file, word, 4);
        const std::uint64_t n = GetU32(word);
        const std::uint64_t entry = kind == 7 ? 8 : 16;
        // Checked before the seek, since a damaged count would carry the position beyond the
        // layer. The count fits in 32 bits and is multiplied in 64, so the product cannot wrap.
        // For kind 7 with 3 entries the block takes 4 + 3 * 8 = 28 bytes.
        if (4 + n * entry > recordSize)
            ThrowBadIndex(resultsPath, "circuit block count " + std::to_string(n));
        file.Seek(static_cast<std::int64_t>(n * entry), CFile::current);
        circuitBytes = 4 + n * entry;
    }

    // The conductor block of an AC magnetic source: one complex value (the
    // source current density) per conductor, counted as the solver writes
    // them.
    values.sourceDensity.assign(areas.size(), {0.0, 0.0});
    values.sourceItem.assign(areas.size(), nullptr);
    if (kind == 6) {
        const bool circuit = ProblemCarriesCircuit(*source);
        std::vector<ProblemSpace::ConductorLabel> conductorLabels(labels.size());
        for (std::size_t l = 0; l < labels.size(); ++l) {
            const SourceLabel& info = sourceLabels[l];
            // The list keeps one slot per label, as areas refer to labels by index. Labels that
            // are not area labels stay at their defaults and are not removed.
            if (!info.read || (labels[l].usage & ModelFile::kLabelArea) == 0) continue;
            conductorLabels[l] = {true, info.totalCurrent, info.serial, info.material.conductivity};
        }
        std::vector<ProblemSpace::ConductorArea> conductorAreas;
        conductorAreas.reserve(areas.size());
        for (const auto& area : areas) conductorAreas.push_back({area.label, area.parent});
        std::int32_t count = 0;
        // Gives each area its conductor number, or a negative one, and returns the number of
        // conductors in count. Both must agree with the solver's own assignment, because the block
        // carries values without names.
        const std::vector<std::int32_t> conductorOfArea =
            ProblemSpace::AssignConductors(conductorLabels, conductorAreas, circuit, count);
        const std::uint64_t bytes = 8ull * static_cast<std::uint64_t>(count);
        // Comes before the buffer is allocated and read, so a record too short for its conductors
        // is reported as a misfit and not as a failed read.
        if (circuitBytes + bytes > recordSize) throw misfit(recordSize, circuitBytes + bytes);
        std::vector<std::uint8_t> block(static_cast<std::size_t>(bytes));
        if (!block.empty()) ReadFileExact(file, block.data(), block.size());
        // From here on the variable covers the conductor block as well, so the size left for node
        // values is right for both kinds of leading block.
        circuitBytes += bytes;
        // The angular frequency: 50 Hz gives about 314.16.
        values.omega = 2.0 * 3.141592653589793 * static_cast<double>(source->m_fFrequency);
        const bool axisymmetric = source->m_nClass == 1;
        const double depth = static_cast<double>(source->m_fDepth);
        for (std::size_t a = 0; a < areas.size(); ++a) {
            const std::int32_t label = areas[a].label;
            if (!values.areaHas[a] || label < 0) continue;
            const SourceLabel& info = sourceLabels[static_cast<std::size_t>(label)];
            const double sigma = info.material.conductivity;
            std::array<double, 2>& js = values.sourceDensity[a];
            if (conductorOfArea[a] >= 0) {
                const std::size_t at = 8 * static_cast<std::size_t>(conductorOfArea[a]);
                // Each conductor takes 8 bytes, real part first, so conductor 3 starts at byte 24.
                js = {GetF32(&block[at]), GetF32(&block[at + 4])};
            } else if (sigma != 0.0 && !info.totalCurrent) {
                // A conductor driven by the voltage its source item gives.
                const double scale = HEVoltageSourceFactor(sigma, axisymmetric, depth);
                js = {info.given[0] * scale, info.given[1] * scale};
            } else {
                js = info.given;
                // The item is the current density itself, wherever it is
                // taken.
                if (sigma == 0.0 && !info.totalCurrent) values.sourceItem[a] = info.acBody;
            }
        }
    }

    // The node values: the record must be exactly what the mesh asks for.
    const bool harmonic = kind == 8 || kind == 6;
    // Set once outside the walk, which writes to these two tables only where the record has such
    // values. Other nodes and areas keep 0.
    values.rate.assign(m_xy.size(), 0.0f);
    values.areaConductor.assign(areas.size(), 0.0f);
    values.valueIm.assign(harmonic ? m_xy.size() : 0, 0.0f);
    // Follows the record in the order it was written: vertices, edge nodes, then areas with their
    // interior nodes. It runs twice, first to count bytes and then to read them. A change of order
    // or condition here changes which number lands on which node.
    const auto walk = [&](LayerCursor& in) {
        const bool magneticExtra = kind == 7;
        // A node's value: one float, or real and imaginary parts.
        const auto value = [&](std::size_t node) {
            values.value[node] = in.F32();
            if (harmonic) values.valueIm[node] = in.F32();
        };
        // A field: the real vector, then for an AC source the imaginary one.
        const auto field = [&](ImportLoads::Vec2& re, ImportLoads::Vec2* im) {
            re = in.Vec();
            if (harmonic) {
                // The imaginary vector is read even if the caller has no place for it, since the
                // position must move past it in any case.
                const ImportLoads::Vec2 v = in.Vec();
                if (im != nullptr) *im = v;
            }
        };
        const auto& vertices = m_topology.Vertices();
        values.value.assign(m_xy.size(), 0.0f);
        values.field[0].assign(m_xy.size(), ImportLoads::Vec2{});
        values.field[1].assign(m_xy.size(), ImportLoads::Vec2{});
        values.tipField.assign(static_cast<std::size_t>(m_topology.TipCount()),
                               ImportLoads::Vec2{});
        if (harmonic) {
            values.fieldIm[0].assign(m_xy.size(), ImportLoads::Vec2{});
            values.fieldIm[1].assign(m_xy.size(), ImportLoads::Vec2{});
            values.tipFieldIm.assign(values.tipField.size(), ImportLoads::Vec2{});
        }
        const auto nextTip = [&](std::int32_t t) {
            return edges[static_cast<std::size_t>(t / 2)].next[t % 2];
        };
        const std::int64_t tipCount = m_topology.TipCount();
        for (std::size_t v = 0; v < vertices.size(); ++v) {
            const std::int32_t first = vertices[v].ring;
            if (first == ModelTopology::kNone) continue;
            // The ring from its first tip facing a source area; every walk
            // bounded by the tip count (the topology has checked the rings).
            std::int32_t start = ModelTopology::kNone;
            int split = 0;
            bool outside = false;
            std::int32_t t = first;
            for (std::int64_t step = 0; step < tipCount; ++step) {
                if (has(tipArea[static_cast<std::size_t>(t)])) {
                    if (start == ModelTopology::kNone) start = t;
                } else {
                    outside = true;
                }
                if (values.edgeSplit[static_cast<std::size_t>(t / 2)]) ++split;
                t = nextTip(t);
                if (t == first) break;
            }
            // A vertex that touches no source area has nothing in the record, so reading a value
            // for it would shift everything behind it.
            if (start == ModelTopology::kNone) continue;
            value(v);
            ImportLoads::Vec2 f, fi;
            // One dividing line that ends at the vertex does not part its surroundings, so a
            // single field is stored and copied to each tip. It takes two, counting the part
            // without the quantity as one, to make separate sectors.
            if (split + (outside ? 1 : 0) <= 1) {
                field(f, &fi);
                t = start;
                for (std::int64_t step = 0; step < tipCount; ++step) {
                    values.tipField[static_cast<std::size_t>(t)] = f;
                    if (harmonic) values.tipFieldIm[static_cast<std::size_t>(t)] = fi;
                    t = nextTip(t);
                    if (t == start) break;
                }
            } else {
                // The sector walk starts just behind a split edge and ends on it. The last sector
                // is then closed by that edge, and no tips are left waiting for a field.
                std::int32_t from = start;
                t = start;
                for (std::int64_t step = 0; step < tipCount; ++step) {
                    if (values.edgeSplit[static_cast<std::size_t>(t / 2)]) {
                        from = t;
                        break;
                    }
                    t = nextTip(t);
                    if (t == start) break;
                }
                // Every two-sided tip closes a sector; the first tip facing
                // an area without the quantity closes the outside one.
                std::vector<std::int32_t> pending;
                bool outsideRead = false;
                // Take four tips A, B, C, D in ring order, each facing a source area, with the
                // edges of B and D split. The walk starts from B, gathers C and D and reads one
                // field for them, then gathers A and B and reads the second.
                t = from;
                for (std::int64_t step = 0; step < tipCount; ++step) {
                    t = nextTip(t);
                    pending.push_back(t);
                    const bool closes =
                        values.edgeSplit[static_cast<std::size_t>(t / 2)] ||
                        (!has(tipArea[static_cast<std::size_t>(t)]) && !outsideRead);
                    if (closes) {
                        if (!values.edgeSplit[static_cast<std::size_t>(t / 2)]) outsideRead = true;
                        field(f, &fi);
                        for (std::int32_t p : pending) {
                            values.tipField[static_cast<std::size_t>(p)] = f;
                            if (harmonic) values.tipFieldIm[static_cast<std::size_t>(p)] = fi;
                        }
                        pending.clear();
                    }
                    if (t == from) break;
                }
            }
            // For kind 7 a rate follows the field of each vertex present, conducting or not. Edge
            // and interior nodes have one only next to or inside a conductor.
            if (magneticExtra) values.rate[v] = in.F32();
        }
        for (std::size_t e = 0; e < edges.size(); ++e) {
            const std::int32_t a0 = tipArea[2 * e], a1 = tipArea[2 * e + 1];
            if (!has(a0) && !has(a1)) continue;
            const bool split = values.edgeSplit[e] != 0;
            // One conducting side is enough for the edge's nodes to carry a rate, whichever side
            // it is.
            const bool conducting =
                magneticExtra &&
                ((has(a0) && values.conductivity[static_cast<std::size_t>(a0)] != 0.0f) ||
                 (has(a1) && values.conductivity[static_cast<std::size_t>(a1)] != 0.0f));
            const int n = edges[e].InnerCount();
            for (int i = 0; i < n; ++i) {
                const auto node = static_cast<std::size_t>(m_edgeBase[e] + i);
                value(node);
                field(values.field[0][node], harmonic ? &values.fieldIm[0][node] : nullptr);
                if (split) {
                    field(values.field[1][node], harmonic ? &values.fieldIm[1][node] : nullptr);
                } else {
                    // With one stored field both sides get the same vector, so code that asks for
                    // a side need not know whether the edge is split.
                    values.field[1][node] = values.field[0][node];
                    if (harmonic) values.fieldIm[1][node] = values.fieldIm[0][node];
                }
                if (conducting) values.rate[node] = in.F32();
            }
        }
        for (std::size_t a = 0; a < areas.size(); ++a) {
            if (!values.areaHas[a]) continue;
            const bool second = magneticExtra && values.conductivity[a] != 0.0f;
            // A single value for the whole conducting area, ahead of its nodes. It is read even if
            // the area has no interior nodes.
            if (second) values.areaConductor[a] = in.F32();
            for (int j = 0; j < areas[a].interiorCount; ++j) {
                const auto node = static_cast<std::size_t>(m_areaBase[a] + j);
                value(node);
                field(values.field[0][node], harmonic ? &values.fieldIm[0][node] : nullptr);
                if (second) values.rate[node] = in.F32();
            }
        }
    };
    LayerCursor counter;
    // The counting pass fills the tables with zeros, and the second pass assigns them anew. What
    // it yields is the exact number of bytes this mesh and these materials ask for.
    walk(counter);
    std::uint64_t available = recordSize - circuitBytes;
    // Accepts an extra leading word only if the surplus is exactly 4 bytes and no block came
    // before, as the seek below moves on from the start of the record. Any other surplus falls
    // through to the size test.
    if (layerCount == 1 && available == counter.Used() + 4 && circuitBytes == 0) {
        // A transient source of one stored layer written with its time.
        file.Seek(4, CFile::current);
        available -= 4;
    }
    // An exact match is required in both directions: a longer record is as suspicious as a shorter
    // one, because values are placed by order alone.
    if (counter.Used() != available) throw misfit(available, counter.Used());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(available));
    if (!bytes.empty()) ReadFileExact(file, bytes.data(), bytes.size());
    // For an empty record the data pointer may be null, which makes this cursor count instead of
    // read. That does no harm, since the first walk has shown that there is nothing to read.
    LayerCursor reader(bytes.data(), bytes.size());
    walk(reader);
    // Both checks compare against what the file holds, so they come before the conversion below,
    // which changes the potentials.
    CheckSourceValues(values, source->m_nClass == 1, resultsPath);
    CheckPrescribedValues(*source, values, resultsPath);

    // Axisymmetric AC magnetics stores the flux function r A: the potential
    // is (r A) / r, and 0 on the axis.
    if (kind == 6 && source->m_nClass == 1) {
        // A stored 0.5 at radius 0.25 becomes 2. Real and imaginary parts are divided alike, so
        // the phase stays as it was; the fields are left untouched.
        for (std::size_t n = 0; n < m_xy.size(); ++n) {
            const double r = m_xy[n].y;
            const bool onAxis = r == 0.0;
            values.value[n] = onAxis ? 0.0f : static_cast<float>(values.value[n] / r);
            values.valueIm[n] = onAxis ? 0.0f : static_cast<float>(values.valueIm[n] / r);
        }
    }
}

// Writes a results header and then each layer's values node by node in numbering order: vertices,
// edge nodes, interior nodes. Nodes outside the included areas are left out without a gap, so
// whoever reads the file must apply the same inclusion rule to find its place.
void ImportStage::WriteImportFile() {
    ResultsHeader header;
    header.creationTime = ResultsTimeNow();
    WriteResultsHeader(*m_pOutput, header);
    std::vector<std::uint8_t> out;
    out.reserve(1 << 16);
    const auto flush = [&](bool force) {
        // Collects the output until it reaches 64 KB, which spares a file write for each node. The
        // size is tested after a node has been added, so a block may be slightly larger than that.
        if (out.empty() || (!force && out.size() < (1 << 16))) return;
        m_pOutput->Write(out.data(), static_cast<unsigned>(out.size()));
        out.clear();
    };
    // Later layers (one per time step of a transient receiver) follow the
    // first without a header, in the same node order.
    const auto& vertices = m_topology.Vertices();
    const auto& edges = m_topology.Edges();
    const auto& areas = m_topology.Areas();
    const std::size_t layers = LayerCount();
    for (std::size_t layer = 0; layer < layers; ++layer) {
        // Runs before any node of the layer is written, because WriteNode is then asked for that
        // layer's values. The first layer was prepared by Import.
        if (layer > 0) PrepareLayer(layer);
        for (std::size_t v = 0; v < vertices.size(); ++v) {
            if (!m_vertexIncluded[v]) continue;
            WriteNode(layer, static_cast<std::int32_t>(v), out);
            flush(false);
        }
        for (std::size_t e = 0; e < edges.size(); ++e) {
            if (!m_edgeIncluded[e]) continue;
            for (int i = 0; i < edges[e].InnerCount(); ++i) {
                WriteNode(layer, m_edgeBase[e] + i, out);
                flush(false);
            }
        }
        for (std::size_t a = 0; a < areas.size(); ++a) {
            if (!m_areaIncluded[a]) continue;
            for (int j = 0; j < areas[a].interiorCount; ++j) {
                WriteNode(layer, m_areaBase[a] + j, out);
                flush(false);
            }
        }
    }
    // Writes the remainder below the 64 KB mark; without this call the end of the file would be
    // lost.
    flush(true);
}

// ---------------------------------------------------------------------------
// Entries.

namespace {

// Builds the stage and runs it for both entry points. Run handles its own failures; the handler
// here catches those raised while the stage is being constructed, stores the text in the solve
// result and shows no message.
template <class StageClass>
int RunImport(CProblemDoc& problem, SolveDialog* progress) {
    try {
        StageClass stage(problem, progress);
        return stage.Run() == 0 ? 0 : -1;
    } catch (const std::exception& e) {
        problem.m_SolveResult.SetErrorText(e.what());
        return -1;
    }
}

}  // namespace

int RunScalarImportStage(CProblemDoc& problem, SolveDialog* progress) {
    return RunImport<ScalarImportStage>(problem, progress);
}

int RunStressImportStage(CProblemDoc& problem, SolveDialog* progress) {
    return RunImport<StressImportStage>(problem, progress);
}

// Registers the two stages in their slots of the stage table, so that the solve can start them
// without depending on their classes. The lambdas capture nothing and pass the dialog on as a
// pointer, which the entry points above also accept as null.
void InstallImportStages() {
    ProblemSpace::InstallStage(ProblemSpace::StageSlot::ScalarImport,
                               [](CProblemDoc& problem, SolveDialog& dialog) {
                                   return RunScalarImportStage(problem, &dialog);
                               });
    ProblemSpace::InstallStage(ProblemSpace::StageSlot::StressImport,
                               [](CProblemDoc& problem, SolveDialog& dialog) {
                                   return RunStressImportStage(problem, &dialog);
                               });
}

}  // namespace SolverSpace

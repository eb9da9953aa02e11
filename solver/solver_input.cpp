/*
 * Turns a model file and its label documents into the arrays a field solve works on, and refuses
 * input it cannot solve. ReadMesh must come first: it sizes the edge, vertex, block and label
 * arrays that LoadLabelData and BindLabelData index and point into. LoadLabelData decodes the
 * label records, BindLabelData links them to the geometry and derives flags and conductors, and
 * CheckModel and CheckSources then test the bound result. The Update methods and SetTime supply
 * values for a moment in time. Failures leave as exceptions carrying a message text or a message
 * id.
 */
#include "solver/solver_input.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/chunk_arena.h"
#include "data/data_doc.h"
#include "data/formula.h"
#include "data/label_body.h"
#include "data/label_ranges.h"
#include "data/labels_electro.h"
#include "data/readonly_item.h"
#include "data/scalar_labels.h"
#include "model/model_file.h"
#include "model/model_topology.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "solver/coupling_pools.h"
#include "solver/parallel_chunks.h"
#include "solver/solver.h"
#include "solver/solver_startup.h"

namespace SolverSpace {

// ---------------------------------------------------------------------------
// Failures.

namespace {

// The longest text a formatted message keeps (a 512-byte buffer with its
// terminating zero).
constexpr std::size_t kMaxMessageBytes = 511;

// A label value out of its range: "The %s \"%s\" cannot be solved: its %s is
// %s. %s" (label kind, name, property, value, rule).
constexpr unsigned kMsgValueRefused = 3120;
// A label formula that does not parse: "The %s \"%s\" cannot be solved: its
// formula cannot be read. %s" (label kind, name, the formula's error).
constexpr unsigned kMsgFormulaRefused = 3127;

// `text` cut to at most `limit` bytes, never inside a UTF-8 sequence.
std::string CutUtf8(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte to be dropped, and it exists because the text is longer than the
    // limit. While it is a continuation byte (10xxxxxx) the cut would split a character, so the
    // end moves back to the lead byte. With a limit of 511 and a two-byte character at bytes 510
    // and 511, end goes from 511 to 510 and the whole character is dropped.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

// Takes the format from the string resources; the overload below takes the format text itself.
// Both cut the finished message, so long arguments count towards the limit as well.
void ThrowFormattedMessage(unsigned formatId, std::initializer_list<FormatArg> args) {
    throw SolverTextError(CutUtf8(FormatResString(formatId, args), kMaxMessageBytes));
}

void ThrowFormattedMessage(const std::string& format, std::initializer_list<FormatArg> args) {
    throw SolverTextError(CutUtf8(FormatText(format, args), kMaxMessageBytes));
}

// Throws the bare number, not a text, so a handler has to catch SolverMessageError separately from
// SolverTextError.
void ThrowMessageId(int id) { throw SolverMessageError{id}; }

namespace {

// The text of message 3011 + kind (block, edge, vertex label missing)
// followed by the label's name.
[[noreturn]] void ThrowLabelMissing(int kind, const char* name,
                                    std::initializer_list<const CDataDoc*> documents) {
    throw SolverTextError(CutUtf8(MissingLabelText(kind, name, documents), kMaxMessageBytes));
}

}  // namespace

namespace {

// The order is that of the list numbers passed around here: 0 block, 1 edge, 2 vertex.
// LoadLabelData uses the same numbers to look labels up.
const char* const kLabelKinds[3] = {"block label", "edge label", "vertex label"};

// A list number outside 0 to 2 falls back to "block label", so building an error message cannot
// index past the table.
const char* LabelKind(int list) { return kLabelKinds[list >= 0 && list < 3 ? list : 0]; }

}  // namespace

// Runs `read` and rewrites a formula error so that it names the label and, when known, its data
// file. Other exceptions, among them the SolverTextError of a refused value, pass through
// unchanged and so do not get a second prefix.
void ReadNamingFormulaErrors(int list, const std::string& name, const std::string& dataFile,
                             const std::function<void()>& read) {
    try {
        read();
    } catch (const CFormulaException& e) {
        std::string text = FormatResString(kMsgFormulaRefused, {LabelKind(list), name, e.what()});
        if (!dataFile.empty()) text = dataFile + ": " + text;
        // The cut comes after the path is prepended, so a long path costs bytes at the end of the
        // message and not at its start.
        throw SolverTextError(CutUtf8(text, kMaxMessageBytes));
    }
}

// An empty refusal means the value is acceptable and the call does nothing, which lets the
// decoders pass the result of a range check straight in.
void RefuseLabelValue(const std::optional<ValueRefusal>& refusal, int list, const std::string& name,
                      const std::string& dataFile) {
    if (!refusal) return;
    const std::string value = ShownRefusedValue(*refusal);
    // The refusal carries its rule as a resource id, so the sentence explaining the rule is loaded
    // here, while the property is passed on as it is.
    std::string text = FormatResString(kMsgValueRefused, {LabelKind(list), name, refusal->property,
                                                          value, LoadResString(refusal->rule)});
    if (!dataFile.empty()) text = dataFile + ": " + text;
    throw SolverTextError(CutUtf8(text, kMaxMessageBytes));
}

// ---------------------------------------------------------------------------
// Construction.

SolverSetup SolverSetup::FromProblem(const CProblemDoc& problem) {
    // Copies the settings out of the document, so that the later steps read the setup and not the
    // document. The data documents themselves stay shared through their pointers.
    SolverSetup setup;
    setup.kind = problem.m_nKind;
    setup.coordinateClass = problem.m_nClass;
    setup.precision = problem.m_nPrecision;
    setup.depth = problem.m_fDepth;
    setup.nonlinear = (problem.m_nFlags & kProblemNonlinear) != 0;
    // Zero stands for a solve that does not step in time. LoadLabelData and CheckSources test this
    // field and not the problem type, so a transient problem with a zero interval is treated as
    // steady there.
    setup.outputInterval = problem.IsTransient() ? problem.m_OutputTimes.m_fInterval : 0.0;
    // The order matters: the label lookup asks slot 0 before slot 1, so the first document wins
    // when both hold a label of the same name.
    setup.dataDocs[0] = problem.GetDataDoc1();
    setup.dataDocs[1] = problem.GetDataDoc2();
    setup.modelPath = problem.FullFilePath(kSlotModel);
    return setup;
}

// Builds a solver from settings alone, with no document or progress window attached. The ring of
// eliminated vertices has to be made a valid empty ring before anything can be linked into it.
Solver::Solver(const SolverSetup& solverSetup)
    : eliminatedVertices{}, factorPool(MemPool::kDefaultChunkSize), setup(solverSetup) {
    eliminatedVertices.MakeEmptyRing();
}

// Delegates to the settings constructor first, so `setup` is already filled when the body reads
// outputInterval. The document and the window are kept as plain pointers, are used again in the
// destructor, and so have to outlive the solver.
Solver::Solver(CProblemDoc* problemDoc, SolveDialog* progressWindow)
    : Solver(SolverSetup::FromProblem(*problemDoc)) {
    problem = problemDoc;
    progress = progressWindow;
    if (problem->IsTransient()) {
        timeStepper = TimeStepper(problem->m_OutputTimes, problem->m_StepTimes);
    } else {
        // A steady problem gets a stepper built from empty records, so code that asks for the
        // current time needs no separate case.
        timeStepper = TimeStepper(TimeRecord{}, TimeRecord{});
    }
    if (progress != nullptr && setup.outputInterval != 0) progress->ShowIterationLines();
    // Bounded by both the stored link count and the size of the link table, so a count above
    // kMaxLinks does not read past the table.
    for (int i = 0; i < problem->m_nLinks && i < kMaxLinks; ++i) {
        const ProblemLink& link = problem->m_Links[i];
        // Both tags lead to the same flag, since either one supplies a starting state. Flags from
        // several links add up.
        if (link.m_nTag == kLinkTagTemperature || link.m_nTag == kLinkTagMagneticState) {
            linkFlags |= LinkFlags::kInitialValue;
        } else if (link.m_nTag == kLinkTagHeat) {
            linkFlags |= LinkFlags::kImportedHeat;
            if (link.m_nSourceKind == 7) linkFlags |= LinkFlags::kHeatFromTransient;
        }
    }
}

// Threads are joined before any member is destroyed, because they work on this object's data and a
// std::thread destroyed while still joinable ends the program. The files are dealt with last, once
// nothing is running on the solver's behalf.
Solver::~Solver() {
    // The vertex elimination reads the records: it ends first (a failure it
    // met no longer matters to a solve that is being given up).
    if (skeletonFactorThread.joinable()) skeletonFactorThread.join();
    if (skeletonOrderThread.joinable()) {
        // The stop flag is set before the join so that the ordering thread can end early. Relaxed
        // order is enough because the flag carries no other data; the join does the synchronising.
        skeletonOrderStop.store(true, std::memory_order_relaxed);
        skeletonOrderThread.join();
    }
    if (progress != nullptr) progress->ShowStatusLine();
    if (problem != nullptr && problem->m_nLinks != 0) DiscardSolveFile(importFile, importPath);
    // The results are discarded only when the solve ended with a nonzero status. The import file
    // above is discarded whatever the status, provided the problem has links.
    if (status != 0) DiscardSolveFile(resultsFile);
    // Handles a file object that is still held after the discards above, such as the results of a
    // solve with status 0.
    if (resultsFile != nullptr) resultsFile->Abort();
    if (importFile != nullptr) importFile->Abort();
}

// ---------------------------------------------------------------------------
// Reading the model's topology.

void Solver::ReadMesh(CFile& modelFile) {
    // A file object that does not know its path is described by the path from the setup.
    std::string path = modelFile.GetFilePath();
    if (path.empty()) path = setup.modelPath;
    // Shared ownership lets the problem document keep the topology after this function and the
    // solver are gone.
    auto shared = std::make_shared<ModelSpace::ModelTopology>();
    ModelSpace::ModelTopology& topology = *shared;
    // The meshes the checks decode are kept with the topology (for a model
    // of a study's size): the results document opened after the solve takes
    // them with the topology when the file still holds these bytes.
    topology.KeepMeshes(true);
    // The mesh's geometry checks run on the worker pool: they change
    // nothing but which thread finds a fault, and the fault reported is the
    // lowest record's either way.
    topology.Read(modelFile, path, [](int64_t tasks, const std::function<void(int64_t)>& body) {
        ParallelTasks(tasks, true, body);
    });
    // The post-solve stage of this solve builds its records from the same
    // topology rather than reading and checking the mesh again.
    if (problem != nullptr) problem->m_pSolveTopology = shared;
    const auto& edgeIn = topology.Edges();
    const auto& vertexIn = topology.Vertices();
    const auto& areaIn = topology.Areas();
    const auto& labelIn = topology.Labels();
    // Both arrays are indexed by tip reference, that is twice the edge number plus the side, like
    // the references that tipAt resolves.
    const std::vector<int32_t>& tipVertex = topology.TipVertex();
    const std::vector<int32_t>& tipArea = topology.TipArea();

    edgeCount = topology.EdgeCount();
    vertexCount = topology.VertexCount();
    blockCount = topology.AreaCount();
    labelCount = topology.LabelCount();
    // The arrays get their final size before any pointer into them is taken. Tips, vertices and
    // blocks below refer to each other by raw address, so resizing one of these arrays later would
    // leave those pointers dangling.
    vertices.assign(static_cast<std::size_t>(vertexCount), SolverVertex{});
    edges = decltype(edges)(static_cast<std::size_t>(edgeCount));
    int64_t interiorNodes = 0;
    // The interior nodes of the whole model are added up because the choice to use threads for the
    // blocks depends on the total, not on a single area.
    for (const auto& area : areaIn) interiorNodes += area.interiorCount;
    blocks = SolverBlocks::Make(static_cast<std::size_t>(blockCount), UseThreads(interiorNodes));
    labels.assign(static_cast<std::size_t>(labelCount), SolverLabel{});

    // Resolves a tip reference: the edge is reference / 2 and the side reference % 2, so 7 means
    // tip 1 of edge 3. A negative reference means there is no tip and gives null.
    const auto tipAt = [this](int32_t reference) -> SolverTip* {
        if (reference < 0) return nullptr;
        return &edges[static_cast<std::size_t>(reference / 2)].tip[reference % 2];
    };
    // Translates the file's negative "no label" into kNone, the marker that BindLabelData compares
    // against, and narrows the index to the 16 bits the records store.
    const auto labelAt = [](int32_t label) {
        return label < 0 ? SolverLabel::kNone : static_cast<uint16_t>(label);
    };
    for (int32_t i = 0; i < edgeCount; ++i) {
        const auto& record = edgeIn[static_cast<std::size_t>(i)];
        SolverEdge& edge = edges[static_cast<std::size_t>(i)];
        edge.innerCount = record.InnerCount();
        edge.labelIndex = labelAt(record.label);
        if (record.Straight()) edge.flags |= EdgeFlags::kStraight;
        // The next tip may belong to an edge this loop has not reached yet. That is fine, as only
        // its address is taken and the array already has its full size.
        edge.tip[0].next = tipAt(record.next[0]);
        edge.tip[1].next = tipAt(record.next[1]);
    }
    const bool axisymmetric = setup.IsAxisymmetric();
    for (int32_t i = 0; i < vertexCount; ++i) {
        const auto& record = vertexIn[static_cast<std::size_t>(i)];
        SolverVertex& vertex = vertices[static_cast<std::size_t>(i)];
        vertex.x = record.x;
        vertex.y = record.y;
        // In an axisymmetric problem y is the distance from the axis, so a negative value has no
        // meaning. Zero is accepted here; the axis gets its own treatment in BindLabelData and
        // CheckModel.
        if (axisymmetric && vertex.y < 0) ThrowMessageId(InputMessage::kNegativeRadius);
        vertex.firstTip = tipAt(record.ring);
        vertex.labelIndex = labelAt(record.label);
        vertex.flags &= static_cast<uint16_t>(~VertexFlags::kConstructorClears);
    }
    // Every tip leaves one vertex, which is its twin's far vertex; every tip
    // of a boundary loop has the loop's block on its side.
    for (std::size_t r = 0; r < tipVertex.size(); ++r) {
        SolverEdge& edge = edges[r / 2];
        // A tip starts where its twin ends, hence the ^ 1. For r = 6 the edge is 3 and the side 0,
        // so the vertex that tip 0 leaves is stored as the far vertex of tip 1.
        edge.tip[(r % 2) ^ 1].farVertex = &vertices[static_cast<std::size_t>(tipVertex[r])];
        const int32_t area = tipArea[r];
        // A negative area means no block on that side, and the tip's block pointer is left as it
        // was built.
        if (area >= 0) edge.tip[r % 2].block = &Block(area);
    }
    for (int32_t i = 0; i < blockCount; ++i) {
        const auto& record = areaIn[static_cast<std::size_t>(i)];
        SolverBlock& block = Block(i);
        block.interiorCount = record.interiorCount;
        block.meshEdgeCount = record.meshEdgeCount;
        block.boundaryCount = record.boundaryCount;
        block.firstTip = tipAt(record.firstTip);
        block.labelIndex = labelAt(record.label);
        // An inner area points to the block of its parent. BindLabelData relies on this link to
        // give both the same conductor.
        block.outer = record.parent < 0 ? nullptr : &Block(record.parent);
    }
    for (int32_t i = 0; i < labelCount; ++i) {
        const auto& record = labelIn[static_cast<std::size_t>(i)];
        SolverLabel& label = labels[static_cast<std::size_t>(i)];
        // The file's bits are area 1, edge 2, vertex 4; ours are vertex 1,
        // edge 2, block 4.
        label.kinds = 0;
        if (record.usage & ModelSpace::ModelFile::kLabelArea) label.kinds |= SolverLabel::kBlock;
        if (record.usage & ModelSpace::ModelFile::kLabelEdge) label.kinds |= SolverLabel::kEdge;
        if (record.usage & ModelSpace::ModelFile::kLabelNode) label.kinds |= SolverLabel::kVertex;
        // The name is copied as a whole fixed array, so the two arrays must be of equal size; the
        // build fails if one of them changes alone.
        static_assert(sizeof label.name == sizeof record.name);
        std::memcpy(label.name, record.name, sizeof label.name);
        // The three indices remain kNone until LoadLabelData assigns those that the label's kinds
        // call for. A kNone index later means there is no data record to bind.
        label.vertexIndex = label.edgeIndex = label.blockIndex = SolverLabel::kNone;
    }
}

// ---------------------------------------------------------------------------
// Label data.

namespace {

// Prescribed values and sources of edges and vertices are numbers or
// formulas to every solver family: a curve of the field value there would be
// evaluated at its first point only. Bit 14 alone decides that the value is
// a curve, as the label records read it.
void RefuseValueCurve(const DataItemSingleRW<float>& value, const char* what,
                      const std::string& where) {
    // The code word is tested and not the presence of a curve object, in keeping with the rule
    // that this bit alone decides.
    if (value.CodeWord() & ItemFlags::kCurveInUse)
        ThrowBadIndex(where, std::string(what) + ": a curve where a value is needed");
}

// A curve that only the nonlinear family can use, in a linear solve.
void RefuseLinearCurve(bool nonlinear, bool curve, const char* what, const std::string& where) {
    if (curve && !nonlinear) ThrowBadIndex(where, std::string(what) + " in a linear solve");
}

// Keeps at most the first 16 bytes and writes the terminating zero itself, so a 20-byte name loses
// its last 4 bytes and a shorter one ends right after its own text.
void CopyName(char (&to)[17], const std::string& name) {
    const std::size_t n = std::min(name.size(), std::size_t{16});
    std::memcpy(to, name.data(), n);
    to[n] = '\0';
}

}  // namespace

// Decodes the label into a plain view, checks the ranges, then copies the parts that are present.
// Flags are only added and absent parts leave their fields alone, so `data` has to be a fresh
// record, as LoadLabelData provides.
void DecodeBlockData(BlockData& data, const DataEditor::Item& label, int problemKind,
                     bool nonlinear, const std::string& dataFile) {
    CopyName(data.name, label.name);
    const std::string where = LabelCodec::LabelWhere(label);
    const ScalarBlockLabel block = DecodeScalarBlock(problemKind, label);
    // The range check stands before the values are copied, so a refused label throws with nothing
    // but its name stored.
    RefuseLabelValue(RefuseScalarBlock(problemKind, block), 0, label.name, dataFile);
    if (block.polar) data.flags |= BlockDataFlags::kPolarAxes;
    if (block.material) {
        data.flags |= BlockDataFlags::kMaterial;
        // A material is either a curve or a pair of constants. With a curve, materialX and
        // materialY are not written, so readers have to test kMaterialCurve first.
        if (block.curve) {
            RefuseLinearCurve(nonlinear, true, "a material curve", where);
            data.materialCurve = MaterialCurveOf(block.materialCurve, where);
            data.flags |= BlockDataFlags::kMaterialCurve;
        } else {
            data.materialX = block.tensor[0];
            data.materialY = block.tensor[1];
        }
    }
    if (block.source) {
        const DataAreaSourceRW& source = block.sourceItem;
        // A source that depends on the field value needs the nonlinear family.
        RefuseLinearCurve(nonlinear, (source.CodeWord() & ItemFlags::kCurveInUse) != 0,
                          "a source curve", where);
        data.sourceItem.ReadFromEditable(source, where);
        data.flags |= BlockDataFlags::kSource;
        // Marks a source that really varies with the field value: the family must be nonlinear,
        // the label must have no source kind word, and a curve must be present.
        if (nonlinear && !block.sourceKindWord && source.HasCurve())
            data.flags |= BlockDataFlags::kValueDependentSource;
    }
    if (block.totalCurrent) data.flags |= BlockDataFlags::kTotalCurrent;
    if (block.serial) data.flags |= BlockDataFlags::kSeriesConductor;
    if (block.byRadius) data.flags |= BlockDataFlags::kSourceByRadius;
    // The capacity: specific heat times density. Transient magnetics take
    // the conductivity as the capacity, with a factor of 1; magnetostatics
    // has no time term.
    data.capacityFactor = block.specificHeat;
    data.capacity = block.density;
    if (block.specificHeatIsCurve) {
        RefuseLinearCurve(nonlinear, true, "a capacity curve", where);
        data.capacityCurve = MaterialCurveOf(block.specificHeatCurve, where);
        data.flags |= BlockDataFlags::kCapacityCurve;
    }
    if (block.magnet) {
        data.coerciveForce[0] = block.coercive[0];
        data.coerciveForce[1] = block.coercive[1];
        data.flags |= BlockDataFlags::kMagnet;
    }
    // Has to follow the assignment from specificHeat above, which would otherwise overwrite the
    // factor of 1. Kind 1 is left out, so a conductivity given there is not copied.
    if (problemKind != 1 && block.conductivity != 0.0f) {
        data.conductivity = block.conductivity;
        data.capacityFactor = 1.0f;
    }
    // The extra record has no meaning in any solver yet.
    if (block.extraFlag != 0)
        ThrowFormattedMessage(ProblemSpace::kIdsNotAvailable,
                              {FormatResString(ProblemSpace::kIdsNameExtraRecord, {label.name})});
}

// Copies an edge label that is already decoded. It checks nothing itself; DecodeEdgeData runs the
// range and curve checks before calling it.
void ReadEdgeView(EdgeData& data, const ScalarEdgeLabel& edge, const std::string& where) {
    if (edge.prescribed) {
        data.valueItem.ReadFromEditable(edge.value, where);
        data.flags |= EdgeDataFlags::kPrescribed;
    }
    if (edge.surfaceSource) {
        data.sourceItem.ReadFromEditable(edge.surfaceValue, where);
        data.flags |= EdgeDataFlags::kSurfaceSource;
    }
    // Radiation alone also reads both items and sets kConvection. The edge flags have no radiation
    // bit of their own in EdgeFlagsOf, so this is how a purely radiating edge still counts as
    // convective when it is bound and in CheckSources.
    if (edge.convection || edge.radiation) {
        data.convectionItem.ReadFromEditable(edge.convectionItem, where);
        data.radiationItem.ReadFromEditable(edge.radiationItem, where);
        data.flags |= EdgeDataFlags::kConvection;
        if (edge.radiation) data.flags |= EdgeDataFlags::kRadiation;
    }
    if (edge.floating) data.flags |= EdgeDataFlags::kFloating;
    if (edge.periodic) data.flags |= EdgeDataFlags::kPeriodic;
    if (edge.oddPeriodic) data.flags |= EdgeDataFlags::kOddPeriodic;
}

void DecodeEdgeData(EdgeData& data, const DataEditor::Item& label, int problemKind,
                    const std::string& dataFile) {
    const std::string where = LabelCodec::LabelWhere(label);
    const ScalarEdgeLabel edge = DecodeScalarEdge(problemKind, label);
    RefuseLabelValue(RefuseScalarEdge(problemKind, edge), 1, label.name, dataFile);
    // Each check looks at its item only when the label uses it, so a leftover curve in an unused
    // item does not refuse the label.
    if (edge.prescribed) RefuseValueCurve(edge.value, "prescribed value", where);
    if (edge.surfaceSource) RefuseValueCurve(edge.surfaceValue, "surface source", where);
    ReadEdgeView(data, edge, where);
}

// Decodes a vertex label. A vertex has either a prescribed value or a point source, chosen by the
// node kind; another kind leaves the record without flags, and the vertex is then neither fixed
// nor loaded by its label.
void SplitLabelDataRecords(const DataEditor::Item& label, VertexData& data, int problemKind,
                           const std::string& dataFile) {
    const std::string where = LabelCodec::LabelWhere(label);
    NodeBody node;
    node.Decode(label.body, where);
    RefuseLabelValue(RefuseScalarVertex(problemKind, node), 2, label.name, dataFile);
    if (node.kind == NodeBody::dirichlet) {
        RefuseValueCurve(node.value, "prescribed value", where);
        data.valueItem.ReadFromEditable(node.value, where);
        data.flags |= VertexDataFlags::kPrescribed;
    } else if (node.kind == NodeBody::loading) {
        RefuseValueCurve(node.source, "point source", where);
        data.sourceItem.ReadFromEditable(node.source, where);
        data.flags |= VertexDataFlags::kPointSource;
    }
}

// Works in two passes: the first counts the records for each kind, the second fills them in label
// order. With labels A (block and edge), B (edge) and C (block), A gets block 0 and edge 0, B gets
// edge 1 and C gets block 1. Sizing the vectors in advance means they do not grow while they are
// filled, and BindLabelData can keep pointers to the records.
void Solver::LoadLabelData() {
    blockDataCount = edgeDataCount = vertexDataCount = 0;
    for (const SolverLabel& label : labels) {
        if (label.kinds & SolverLabel::kBlock) ++blockDataCount;
        if (label.kinds & SolverLabel::kEdge) ++edgeDataCount;
        if (label.kinds & SolverLabel::kVertex) ++vertexDataCount;
    }
    blockData = std::vector<BlockData>(static_cast<std::size_t>(blockDataCount));
    edgeData = std::vector<EdgeData>(static_cast<std::size_t>(edgeDataCount));
    vertexData = std::vector<VertexData>(static_cast<std::size_t>(vertexDataCount));

    // The label of a name in the first data document that holds it; `file`
    // becomes that document's path.
    std::string file;
    // Absent documents are skipped. The function returns only with a label found, since
    // ThrowLabelMissing does not return, so callers use the pointer without a null check.
    const auto find = [&](const char* name, int kind) -> const DataEditor::Item* {
        for (CDataDoc* document : setup.dataDocs) {
            if (document == nullptr) continue;
            if (const DataEditor::Item* item = document->FindLabel(name, kind)) {
                file = document->GetPathName();
                return item;
            }
        }
        ThrowLabelMissing(kind, name, {setup.dataDocs[0], setup.dataDocs[1]});
    };
    uint16_t nextBlock = 0, nextEdge = 0, nextVertex = 0;
    for (SolverLabel& label : labels) {
        if (label.kinds & SolverLabel::kBlock) {
            // The lookup must come before ReadNamingFormulaErrors, because it also sets `file`,
            // which the error texts of the decoding step name.
            const DataEditor::Item* item = find(label.name, 0);
            label.blockIndex = nextBlock++;
            ReadNamingFormulaErrors(0, label.name, file, [&] {
                DecodeBlockData(blockData[label.blockIndex], *item, setup.kind, setup.nonlinear,
                                file);
            });
        }
        if (label.kinds & SolverLabel::kEdge) {
            const DataEditor::Item* item = find(label.name, 1);
            label.edgeIndex = nextEdge++;
            ReadNamingFormulaErrors(1, label.name, file, [&] {
                DecodeEdgeData(edgeData[label.edgeIndex], *item, setup.kind, file);
            });
            // The linear family has no radiation term.
            if (!setup.nonlinear && (edgeData[label.edgeIndex].flags & EdgeDataFlags::kRadiation))
                ThrowFormattedMessage(
                    ProblemSpace::kIdsNotAvailable,
                    {FormatResString(ProblemSpace::kIdsNameRadiation, {label.name})});
        }
        if (label.kinds & SolverLabel::kVertex) {
            const DataEditor::Item* item = find(label.name, 2);
            label.vertexIndex = nextVertex++;
            ReadNamingFormulaErrors(2, label.name, file, [&] {
                SplitLabelDataRecords(*item, vertexData[label.vertexIndex], setup.kind, file);
            });
        }
    }
    for (BlockData& data : blockData) {
        if (!setup.IsAxisymmetric())
            data.flags &= static_cast<uint16_t>(~BlockDataFlags::kSourceByRadius);
        // A total current counts as prescribed here only in a conducting label of a solve that
        // steps in time; otherwise the flag is cleared. BindLabelData may set it again for labels
        // driven by a circuit.
        if ((data.flags & BlockDataFlags::kTotalCurrent) && data.conductivity != 0 &&
            setup.outputInterval != 0)
            data.flags |= BlockDataFlags::kPrescribedCurrent;
        else
            data.flags &= static_cast<uint16_t>(~BlockDataFlags::kPrescribedCurrent);
    }
}

// ---------------------------------------------------------------------------
// Binding.

namespace {

// Walks the ring of tips leaving `vertex` (every tip once; ReadMesh has
// checked that it closes).
template <typename Visit>
void ForEachRingTip(SolverVertex& vertex, Visit&& visit) {
    // The first tip is kept apart to recognise the end of the round. A vertex without a first tip
    // gets no visit, and a null link ends the walk as well.
    SolverTip* const first = vertex.firstTip;
    if (first == nullptr) return;
    SolverTip* tip = first;
    do {
        visit(*tip);
        tip = tip->next;
    } while (tip != first && tip != nullptr);
}

// Translates label flags into block flags. A block is active exactly when its label gives a
// material, and activity decides which edges and vertices take part in the solve.
uint16_t BlockFlagsOf(uint16_t dataFlags) {
    uint16_t flags = 0;
    if (dataFlags & BlockDataFlags::kMaterial) flags |= BlockFlags::kActive;
    if (dataFlags & BlockDataFlags::kSource) flags |= BlockFlags::kSource;
    if (dataFlags & BlockDataFlags::kMagnet) flags |= BlockFlags::kMagnet;
    if (dataFlags & BlockDataFlags::kPolarAxes) flags |= BlockFlags::kPolarAxes;
    if (dataFlags & BlockDataFlags::kTotalCurrent) flags |= BlockFlags::kTotalCurrent;
    if (dataFlags & BlockDataFlags::kPrescribedCurrent) flags |= BlockFlags::kPrescribedCurrent;
    // Total current takes precedence: a label with both flags gives its blocks kTotalCurrent and
    // not kSeriesConductor.
    if ((dataFlags & BlockDataFlags::kSeriesConductor) &&
        !(dataFlags & BlockDataFlags::kTotalCurrent))
        flags |= BlockFlags::kSeriesConductor;
    if (dataFlags & BlockDataFlags::kSourceByRadius) flags |= BlockFlags::kSourceByRadius;
    return flags;
}

uint16_t EdgeFlagsOf(uint16_t dataFlags) {
    uint16_t flags = 0;
    if (dataFlags & EdgeDataFlags::kPrescribed) flags |= EdgeFlags::kPrescribed;
    if (dataFlags & EdgeDataFlags::kSurfaceSource) flags |= EdgeFlags::kSurfaceSource;
    if (dataFlags & EdgeDataFlags::kPeriodic) flags |= EdgeFlags::kPeriodic;
    if (dataFlags & EdgeDataFlags::kOddPeriodic) flags |= EdgeFlags::kOddPeriodic;
    if (dataFlags & EdgeDataFlags::kConvection) flags |= EdgeFlags::kConvection;
    if (dataFlags & EdgeDataFlags::kFloating) flags |= EdgeFlags::kFloating;
    return flags;
}

// A missing block, such as the outer side of a boundary edge, counts as inactive, so callers can
// pass a tip's block without testing it.
bool IsActive(const SolverBlock* block) {
    return block != nullptr && (block->flags & BlockFlags::kActive) != 0;
}

}  // namespace

// The order of the steps matters. Circuit flags must be in the label records before blocks copy
// them, block activity decides edge activity, and edge activity decides vertex activity.
// Conductors need the finished block flags, and the circuit's branches need the conductors.
void Solver::BindLabelData() {
    // 1. The circuit makes every conducting label a conductor it drives.
    CreateCircuit();
    if (circuit != nullptr) {
        for (BlockData& data : blockData) {
            if (data.conductivity != 0)
                data.flags |= BlockDataFlags::kPrescribedCurrent | BlockDataFlags::kTotalCurrent |
                              BlockDataFlags::kSource;
        }
    }
    // 2. Blocks.
    for (int32_t i = 0; i < blockCount; ++i) {
        SolverBlock& block = Block(i);
        block.blockData = nullptr;
        // A block without a label or without block data keeps a null record and receives no flags
        // here, so it does not become active.
        if (block.labelIndex == SolverLabel::kNone) continue;
        const SolverLabel& label = labels[block.labelIndex];
        if (label.blockIndex == SolverLabel::kNone) continue;
        block.blockData = &blockData[label.blockIndex];
        block.flags |= BlockFlagsOf(block.blockData->flags);
        // An active block needs a mesh to be solved on. A block without a material may stay
        // unmeshed.
        if ((block.flags & BlockFlags::kActive) && block.meshEdgeCount == 0)
            ThrowFormattedMessage(static_cast<unsigned>(InputMessage::kBlockNotMeshed),
                                  {block.blockData->name});
    }
    // 3. Edges.
    const bool axisMagnetic = setup.IsMagneticAxisymmetric();
    for (SolverEdge& edge : edges) {
        edge.edgeData = nullptr;
        // One active side is enough, so the edges bounding the solved region are included. Edges
        // with no active side get no data, which leaves their labels without effect.
        if (IsActive(edge.tip[0].block) || IsActive(edge.tip[1].block)) {
            edge.flags |= EdgeFlags::kActive;
            if (edge.labelIndex != SolverLabel::kNone) {
                const SolverLabel& label = labels[edge.labelIndex];
                if (label.edgeIndex != SolverLabel::kNone) {
                    edge.edgeData = &edgeData[label.edgeIndex];
                    edge.flags |= EdgeFlagsOf(edge.edgeData->flags);
                }
            }
        }
        // An edge lying on the axis gets a prescribed value in magnetic axisymmetric problems,
        // whatever its label says; without label data that value is 0. The straight test matters,
        // since an arc with both ends on the axis leaves it in between.
        if (axisMagnetic && (edge.flags & EdgeFlags::kStraight) && edge.StartVertex()->y == 0 &&
            edge.EndVertex()->y == 0) {
            edge.flags &= static_cast<uint16_t>(
                ~(EdgeFlags::kPeriodic | EdgeFlags::kConvection | EdgeFlags::kFloating));
            edge.flags |= EdgeFlags::kPrescribed;
        }
    }
    // 4. Vertices.
    for (SolverVertex& vertex : vertices) {
        SolverTip* firstActive = nullptr;
        ForEachRingTip(vertex, [&](SolverTip& tip) {
            if (firstActive == nullptr && (tip.Edge()->flags & EdgeFlags::kActive))
                firstActive = &tip;
        });
        // The ring now starts at an active tip. As the ring is closed, a walk from there still
        // passes the same tips. A vertex with no active edge gets null, so later walks around it
        // visit nothing.
        vertex.firstTip = firstActive;
        if (firstActive != nullptr) vertex.flags |= VertexFlags::kActive;
        vertex.vertexData = nullptr;
        if (vertex.labelIndex != SolverLabel::kNone) {
            const SolverLabel& label = labels[vertex.labelIndex];
            if (label.vertexIndex != SolverLabel::kNone) {
                vertex.vertexData = &vertexData[label.vertexIndex];
                if (vertex.vertexData->flags & VertexDataFlags::kPointSource)
                    vertex.flags |= VertexFlags::kPointSource;
                vertex.fixed = (vertex.vertexData->flags & VertexDataFlags::kPrescribed) ? 1 : 0;
            }
        }
        // Vertices on the axis are fixed and lose their point source. This stands after the
        // label's own settings so that it overrides them.
        if (axisMagnetic && vertex.y == 0) {
            vertex.flags &= static_cast<uint16_t>(~VertexFlags::kPointSource);
            vertex.fixed = 1;
        }
    }
    // 5. Prescribed edges fix their ends; floating edges mark them.
    for (SolverEdge& edge : edges) {
        SolverVertex* ends[2] = {edge.StartVertex(), edge.EndVertex()};
        // This cannot be merged into the vertex step, which writes fixed = 0 for a labelled vertex
        // without a prescribed value and would undo it. An edge that is both prescribed and
        // floating is treated as prescribed. A vertex shared by a prescribed and a floating edge
        // gets both marks, which CheckModel refuses.
        if (edge.flags & EdgeFlags::kPrescribed) {
            for (SolverVertex* v : ends) v->fixed = 1;
        } else if (edge.flags & EdgeFlags::kFloating) {
            for (SolverVertex* v : ends)
                v->flags |= VertexFlags::kFloatingEnd | VertexFlags::kEquipotential;
        }
    }
    // 6. Conductors: one record per label conductor, one per block of a
    // series label; inner areas share their outer area's record.
    int32_t count = 0;
    // A total-current label takes one record however many blocks carry it; a series label takes
    // one for each active outer block. One total label on three blocks plus a series label on
    // three active outer blocks gives 1 + 3 = 4 records.
    for (const BlockData& data : blockData) {
        if ((data.flags & BlockDataFlags::kTotalCurrent) &&
            !(data.flags & BlockDataFlags::kSeriesConductor))
            ++count;
    }
    for (int32_t i = 0; i < blockCount; ++i) {
        const SolverBlock& block = Block(i);
        if (block.outer == nullptr && IsActive(&block) && block.blockData != nullptr &&
            (block.blockData->flags & BlockDataFlags::kSeriesConductor))
            ++count;
    }
    conductorCount = count;
    // Sized once, before blocks take pointers to the records. The loop below must use up records
    // by the same rules as the count above, or labels would end up with each other's records.
    conductors.assign(static_cast<std::size_t>(count), ConductorRecord{});
    int32_t current = 0;
    for (BlockData& data : blockData) {
        const bool total = (data.flags & BlockDataFlags::kTotalCurrent) != 0;
        const bool series = (data.flags & BlockDataFlags::kSeriesConductor) != 0;
        if (!total && !series) continue;
        // A record is marked as series only if the label conducts and has no total current. A
        // label with both flags still gets one record per block, but without kSeries.
        const auto fill = [&](ConductorRecord& record) {
            record.label = &data;
            record.flags = 0;
            if (data.conductivity != 0 && series && !total)
                record.flags |= ConductorRecord::kSeries;
            if (data.conductivity != 0 && (data.flags & BlockDataFlags::kPrescribedCurrent))
                record.flags |= ConductorRecord::kPrescribed;
            record.sourceCurrent = data.sourceItem.CurrentValue();
        };
        for (int32_t i = 0; i < blockCount; ++i) {
            SolverBlock& block = Block(i);
            if (block.blockData != &data || block.outer != nullptr) continue;
            if (series) {
                // Counted above for active blocks only.
                if (!IsActive(&block) || current >= conductorCount) continue;
                fill(conductors[static_cast<std::size_t>(current)]);
                block.conductor = &conductors[static_cast<std::size_t>(current)];
                ++current;
            } else if (current < conductorCount) {
                // The blocks of a total-current label share one record: `current` does not advance
                // inside this loop, so filling it again writes the same contents.
                fill(conductors[static_cast<std::size_t>(current)]);
                block.conductor = &conductors[static_cast<std::size_t>(current)];
            }
        }
        // The record of a total-current label was counted even if no outer block uses it. It is
        // therefore filled here when the loop has left it empty, and `current` moves on in either
        // case to keep the next label in step.
        if (!series && current < conductorCount) {
            if (conductors[static_cast<std::size_t>(current)].label == nullptr)
                fill(conductors[static_cast<std::size_t>(current)]);
            ++current;
        }
    }
    for (int32_t i = 0; i < blockCount; ++i) {
        SolverBlock& block = Block(i);
        // Inner areas were skipped above. They copy the pointer in a separate pass because an
        // outer block may belong to a label handled later than the inner block's own.
        if (block.outer != nullptr) block.conductor = block.outer->conductor;
    }
    // 7. The circuit's branches.
    BindCircuitConductors();
}

// Works on the flags BindLabelData has set. Besides refusing models, it strips conditions from
// inactive edges and vertices, so that they neither reach the solve nor pass for an excitation in
// CheckSources.
void Solver::CheckModel() {
    bool anyActive = false;
    for (int32_t i = 0; i < blockCount && !anyActive; ++i) anyActive = IsActive(&Block(i));
    if (!anyActive) ThrowMessageId(InputMessage::kNoActiveBlock);
    for (SolverEdge& edge : edges) {
        if (edge.flags & EdgeFlags::kActive) continue;
        // Label flags were not given to inactive edges, but the axis rule in BindLabelData can
        // still have marked one of them as prescribed.
        edge.flags &= static_cast<uint16_t>(
            ~(EdgeFlags::kPrescribed | EdgeFlags::kSurfaceSource | EdgeFlags::kConvection));
        edge.edgeData = nullptr;
    }
    for (SolverVertex& vertex : vertices) {
        // A vertex with no active edge takes no part in the solve, so its fixed value or point
        // source is dropped without an error. This comes before the test below, so such a vertex
        // cannot cause a fixed-and-floating refusal.
        if (!(vertex.flags & VertexFlags::kActive) &&
            (vertex.fixed != 0 || (vertex.flags & VertexFlags::kPointSource))) {
            vertex.fixed = 0;
            vertex.flags &= static_cast<uint16_t>(~VertexFlags::kPointSource);
            vertex.vertexData = nullptr;
        }
        // A fixed value contradicts a floating end, whose value is to come out of the solve. The
        // message number is offset by the problem kind, which gives different kinds different
        // texts.
        if (vertex.fixed != 0 && (vertex.flags & VertexFlags::kFloatingEnd))
            ThrowMessageId(InputMessage::kFixedFloatingEnd + setup.kind);
        if (setup.IsAxisymmetric() && vertex.y == 0) {
            bool touches = false;
            ForEachRingTip(vertex, [&](SolverTip& tip) {
                const SolverBlock* block = tip.block;
                if (block == nullptr) return;
                // Two cases are refused at the axis: a source in a conducting block, and a source
                // that goes by radius. A source in a block without conductivity may touch it.
                if (((block->flags & BlockFlags::kSource) && block->blockData != nullptr &&
                     block->blockData->conductivity != 0) ||
                    (block->flags & BlockFlags::kSourceByRadius))
                    touches = true;
            });
            if (touches) ThrowFormattedMessage(static_cast<unsigned>(InputMessage::kSourceOnAxis));
        }
    }
}

// Returns at the first thing that determines the solution: a convective edge, a time term in a
// stepping solve, or a fixed vertex. Sources alone do not pass, since without one of these a
// steady field is determined only up to a constant.
void Solver::CheckSources() {
    for (const SolverEdge& edge : edges) {
        if (edge.flags & EdgeFlags::kConvection) return;
    }
    // Capacities and conductivities excite only a solve that steps in time:
    // a transient problem without output interval is solved as a steady one.
    if (setup.outputInterval != 0) {
        for (int32_t i = 0; i < blockCount; ++i) {
            const SolverBlock& block = Block(i);
            if (!IsActive(&block) || block.blockData == nullptr) continue;
            const BlockData& data = *block.blockData;
            // The capacity is a product, so both factors must be nonzero for it to count;
            // conductivity counts by itself.
            if ((data.capacityFactor != 0 && data.capacity != 0) || data.conductivity != 0) return;
        }
    }
    for (const SolverVertex& vertex : vertices) {
        if (vertex.fixed != 0) return;
    }
    ThrowMessageId(InputMessage::kNoExcitation);
}

// Sets the value of the fixed vertices for the stepper's current time. It has to be called again
// after the time moves, because prescribed values may depend on it.
void Solver::UpdateVertexSources() {
    const double time = timeStepper.GetCurrentTime();
    const bool axisMagnetic = setup.IsMagneticAxisymmetric();
    for (SolverVertex& vertex : vertices) {
        if (vertex.fixed == 0) continue;
        double v = 0;
        // The vertex's own prescribed value takes precedence over the edges that meet there.
        if (vertex.vertexData != nullptr &&
            (vertex.vertexData->flags & VertexDataFlags::kPrescribed)) {
            v = vertex.vertexData->valueItem.ValueAt(time, vertex.x, vertex.y, kNotGiven);
        } else {
            // The mean of the prescribed edges leaving the vertex.
            double sum = 0;
            int n = 0;
            ForEachRingTip(vertex, [&](SolverTip& tip) {
                const SolverEdge& edge = *tip.Edge();
                if (!(edge.flags & EdgeFlags::kPrescribed)) return;
                // An edge without data is counted too and adds 0, as on the axis: next to an edge
                // prescribed at 10, the vertex gets (10 + 0) / 2 = 5. If no prescribed edge leaves
                // the vertex, v stays 0 and there is no division.
                ++n;
                if (edge.edgeData != nullptr)
                    sum += edge.edgeData->valueItem.LinearValueAt(time, vertex.x, vertex.y,
                                                                  axisMagnetic);
            });
            if (n > 0) v = sum / n;
        }
        SetValue(vertex, v);
    }
}

// Sets the nodes between the ends of one edge; the ends themselves belong to UpdateVertexSources.
// The edge's own kPrescribed flag is not tested, so choosing the edges is up to the caller. An
// edge whose nodes do not exist yet is left alone.
void Solver::UpdateEdgeValues(SolverEdge& edge) {
    if (edge.innerNodes == nullptr) return;
    const double time = timeStepper.GetCurrentTime();
    const bool axisMagnetic = setup.IsMagneticAxisymmetric();
    // An edge on the axis can be prescribed without having a value in its label. Its nodes are
    // then set to 0, not left with old contents.
    const bool hasValue =
        edge.edgeData != nullptr && (edge.edgeData->flags & EdgeDataFlags::kPrescribed) != 0;
    for (int i = 0; i < edge.innerCount; ++i) {
        SolverEdgeNode& node = edge.Inner(i);
        const double v =
            hasValue ? edge.edgeData->valueItem.LinearValueAt(time, node.x, node.y, axisMagnetic)
                     : 0.0;
        SetValue(node, v);
    }
}

// Gives the source items a default time and leaves the two other arguments as not given. The
// prescribed values of fixed vertices do not depend on this call, as UpdateVertexSources passes
// them the stepper's time directly.
void Solver::SetTime(double time) {
    for (BlockData& data : blockData) data.sourceItem.SetDefaults(time, kNotGiven, kNotGiven);
    for (EdgeData& data : edgeData) data.SetTime(time);
    for (VertexData& data : vertexData) data.sourceItem.SetDefaults(time, kNotGiven, kNotGiven);
}

}  // namespace SolverSpace

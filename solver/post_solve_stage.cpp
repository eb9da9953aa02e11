/*
 * Turns the solver's node values into a results file that also holds field vectors. Run sets the
 * order: the header, mesh and label data are handled once, then ReadLayer and WriteLayer alternate
 * for each stored layer. ReadLayer moves through two files in step, taking values from the results
 * and, on the first layer only, coordinates and area meshes from the model. The vertex nodes,
 * edges and areas stay in memory between layers and link to each other by pointer. A large stage
 * fits areas and lays out records on threads, while its file reads and writes stay in order.
 */
#include "solver/post_solve_stage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "base/file_header.h"
#include "data/data_doc.h"
#include "data/labels_electro.h"
#include "data/readonly_item.h"
#include "data/scalar_labels.h"
#include "model/area_mesh_reader.h"
#include "model/model_file.h"
#include "model/model_topology.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "problem/circuit_netlist.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/stage_table.h"
#include "solver/parallel_chunks.h"
#include "solver/solver_input.h"
#include "solver/stage_times.h"

namespace SolverSpace {

namespace {

// 64 KiB, used for both the reader's and the writer's buffer. Transfers of at least this size can
// go around the buffer, so raising it also raises the size at which that happens.
constexpr std::size_t kBufferSize = 1 << 16;

std::string Num(std::int64_t value) { return std::to_string(value); }

// The lowest byte goes first whatever the host's byte order: 0x1234 in 2 bytes becomes 0x34, 0x12.
// Bits above the given byte count are dropped, and the count must not exceed 8.
void PutLE(std::uint8_t* p, std::uint64_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The inverse of PutLE: 0x34, 0x12 gives 0x1234. Each byte is widened to 64 bits before the shift,
// since byte 7 moves up by 56 places and would overflow an int.
std::uint64_t GetLE(const std::uint8_t* p, unsigned bytes) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) value |= std::uint64_t{p[i]} << (8 * i);
    return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Buffered file access.

void StageReader::Attach(CFile* file) {
    // Only the pointer is kept, so the file must outlive the reader. Reading starts at the file's
    // current position, which lets Run read the header directly first and attach afterwards.
    m_file = file;
    m_buffer.resize(kBufferSize);
    Reset();
}

// Forgets the buffered bytes without moving the file. As the file is already ahead of what was
// handed out, a caller that wants to go on reading must also seek, as Skip does.
void StageReader::Reset() { m_pos = m_end = 0; }

// Delivers exactly the requested bytes or throws. A request may be served partly from the buffer
// and partly from one or more refills; a request of 0 bytes touches neither the file nor the
// buffer.
void StageReader::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        if (m_pos == m_end) {
            // Large requests go straight to the caller's memory, but only once the buffer is used
            // up. Otherwise the buffered bytes, which come earlier in the file, would be passed
            // over.
            if (count >= m_buffer.size()) {
                ReadFileExact(*m_file, out, count);
                return;
            }
            m_pos = 0;
            m_end = m_file->Read(m_buffer.data(), static_cast<unsigned>(m_buffer.size()));
            // A refill shorter than the buffer is fine, as the loop simply asks again. Only a
            // refill of no bytes while some are still wanted means the file has ended.
            if (m_end == 0) ThrowEndOfFile(m_file->GetFilePath());
        }
        const std::size_t take = std::min(count, m_end - m_pos);
        std::memcpy(out, m_buffer.data() + m_pos, take);
        m_pos += take;
        out += take;
        count -= take;
    }
}

// The bytes are put together as an integer and then copied bit for bit into the double, so the
// result depends neither on the host's byte order nor on the alignment of the buffer.
double StageReader::ReadF64() {
    std::uint8_t b[8];
    Read(b, 8);
    const std::uint64_t bits = GetLE(b, 8);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

float StageReader::ReadF32() {
    std::uint8_t b[4];
    Read(b, 4);
    const auto bits = static_cast<std::uint32_t>(GetLE(b, 4));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Goes through the unsigned 32-bit type so that the top bit becomes the sign: four bytes of 0xFF
// give -1.
int32_t StageReader::ReadI32() {
    std::uint8_t b[4];
    Read(b, 4);
    return static_cast<int32_t>(static_cast<std::uint32_t>(GetLE(b, 4)));
}

// A skip inside the buffered bytes only moves the read position. A longer one seeks in the file
// and drops the buffer, so large skipped blocks are never read.
void StageReader::Skip(std::uint64_t count) {
    const std::uint64_t buffered = m_end - m_pos;
    if (count <= buffered) {
        m_pos += static_cast<std::size_t>(count);
        return;
    }
    // Counted from the reader's own position, not the file's. With the file at 65536 and 100 bytes
    // unread, the reader stands at 65436, and a skip of 500 goes to 65936.
    const std::uint64_t target = Position() + count;
    // A skip past the end fails here, as a read would, and not at some later read. Landing exactly
    // on the end is allowed.
    if (target > m_file->GetLength()) ThrowEndOfFile(m_file->GetFilePath());
    m_file->Seek(static_cast<std::int64_t>(target), CFile::begin);
    Reset();
}

// The file stands at the end of the buffered bytes, so the unread ones are taken off to get the
// place the next Read starts from.
std::uint64_t StageReader::Position() const { return m_file->GetPosition() - (m_end - m_pos); }

// Starts with an empty buffer and keeps only the pointer to the file. Bytes left from an earlier
// file would be dropped, so Flush has to come before attaching again.
void StageWriter::Attach(CFile* file) {
    m_file = file;
    m_buffer.resize(kBufferSize);
    m_used = 0;
}

// Bytes reach the file in the order of the calls. With 65000 of 65536 bytes used, a write of 1000
// puts 536 in the buffer, flushes it, and leaves the remaining 464 at the start of the emptied
// buffer.
void StageWriter::Write(const void* data, std::size_t count) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    const std::size_t room = m_buffer.size() - m_used;
    if (count > room) {
        // The buffer is filled and written whole; what is left, whole
        // buffers' worth of it straight from the caller's bytes.
        if (room > 0) std::memcpy(m_buffer.data() + m_used, in, room);
        m_used += room;
        in += room;
        count -= room;
        Flush();
        // The second test matters for a buffer of size 0, where the first would hold for ever once
        // nothing is left to write.
        while (count >= m_buffer.size() && count > 0) {
            // The file takes an unsigned count, so a huge block is cut into pieces of at most 1
            // GiB. Whatever ends up smaller than the buffer is copied into it below.
            const auto piece = static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30));
            m_file->Write(in, piece);
            in += piece;
            count -= piece;
        }
    }
    // An empty write may come with a null pointer, as from the empty vector of a circuit block
    // with count 0, and memcpy must not be given one even for 0 bytes.
    if (count == 0) return;
    std::memcpy(m_buffer.data() + m_used, in, count);
    m_used += count;
}

void StageWriter::WriteF32(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    std::uint8_t b[4];
    PutLE(b, bits, 4);
    Write(b, 4);
}

void StageWriter::WriteI32(int32_t value) {
    std::uint8_t b[4];
    PutLE(b, static_cast<std::uint32_t>(value), 4);
    Write(b, 4);
}

// The count is cleared only after the write has returned, so if the write throws, the bytes still
// count as pending. Anyone who moves the file directly must flush first.
void StageWriter::Flush() {
    if (m_used == 0) return;
    m_file->Write(m_buffer.data(), static_cast<unsigned>(m_used));
    m_used = 0;
}

// Includes the bytes still in the buffer, so the difference of two positions is the size of what
// was written between them. Run measures a layer record this way without flushing.
std::uint64_t StageWriter::Position() const { return m_file->GetPosition() + m_used; }

// ---------------------------------------------------------------------------
// Label bodies.

void ReadAreaMaterialBody(AreaMaterial& material, const DataEditor::Item& label, int problemKind) {
    // Flags are only added and fields the label does not cover are left alone, so the material
    // passed in should be freshly constructed, as those in LoadLabelData are.
    const ScalarBlockLabel block = DecodeScalarBlock(problemKind, label);
    if (block.polar) material.flags |= AreaMaterial::kPolar;
    if (block.material) {
        material.flags |= AreaMaterial::kPresent;
        // A curve takes the place of the constant tensor, which then keeps its initial value.
        // SameMaterial therefore cannot rely on the tensors of a nonlinear material and treats it
        // separately.
        if (block.curve) {
            material.curve = MaterialCurveOf(block.materialCurve, LabelCodec::LabelWhere(label));
            material.flags |= AreaMaterial::kNonlinear;
        } else {
            material.tensor[0] = block.tensor[0];
            material.tensor[1] = block.tensor[1];
        }
    }
    if (block.magnet) {
        material.coerciveForce[0] = block.coercive[0];
        material.coerciveForce[1] = block.coercive[1];
        material.flags |= AreaMaterial::kCoercive;
    }
    // Set even when the label has no material. The code that asks about conductivity first makes
    // sure that the area is active.
    material.conductivity = block.conductivity;
}

namespace {

// Whether a read-only item can give a value other than 0.
bool ItemMayBeNonZero(const DataItemSingleRO<float>& item) {
    // A formula or a curve counts even if it gives 0 at the moment, because it may give something
    // else later. Only a plain constant of 0 is ruled out.
    return item.GetFormula() != nullptr || item.Curve().Count() > 0 || item.CurrentValue() != 0.0f;
}

}  // namespace

// Decodes the label into condition.items and derives the stage's own flag bits from the flags
// found there. ResolveLabels later copies these bits into the edge's flags, four places higher, so
// the two sets of constants must keep that distance.
void ReadEdgeConditionBody(EdgeCondition& condition, const DataEditor::Item& label,
                           int problemKind) {
    ReadEdgeView(condition.items, DecodeScalarEdge(problemKind, label),
                 LabelCodec::LabelWhere(label));
    const uint16_t in = condition.items.flags;
    // Collected separately and assigned at the end, so the flags reflect this label alone and not
    // what the condition held before.
    uint16_t out = 0;
    if (in & EdgeDataFlags::kPrescribed) out |= EdgeCondition::kPrescribed;
    if (in & EdgeDataFlags::kSurfaceSource) out |= EdgeCondition::kSurfaceSource;
    // Heat exchange counts only with a coefficient that is not zero.
    if ((in & EdgeDataFlags::kConvection) &&
        (ItemMayBeNonZero(condition.items.convectionItem.coefficient) ||
         ItemMayBeNonZero(condition.items.radiationItem.coefficient)))
        out |= EdgeCondition::kHeatExchange;
    if (in & EdgeDataFlags::kFloating) out |= EdgeCondition::kConstant;
    if (in & EdgeDataFlags::kPeriodic) out |= EdgeCondition::kNoCorrection;
    condition.flags = out;
}

// ---------------------------------------------------------------------------
// Mesh records.

PostTip* PostTip::Twin() { return &edge->tip[index ^ 1]; }
// The exclusive or turns index 0 into 1 and 1 into 0. Both versions depend on the tip's edge and
// index, which ReadMesh sets before it follows any link.
const PostTip* PostTip::Twin() const { return &edge->tip[index ^ 1]; }

// ---------------------------------------------------------------------------
// The frame.

PostSolveStage::PostSolveStage(CProblemDoc& problem, SolveDialog* progress)
    : Stage(problem, progress) {
    // The one test the solver wrote the circuit block by (a solve whose
    // circuit could not be built failed and left no file).
    m_bHasCircuit = ProblemCarriesCircuit(problem);
}

PostSolveStage::~PostSolveStage() {
    // The input is let go before its file is removed, since a file that is still open may refuse
    // removal. The name is filled in only for a results file that was moved aside.
    if (m_pInput) m_pInput->Abort();
    if (!m_strNumberedInput.empty()) {
        try {
            CFile::Remove(m_strNumberedInput);
        } catch (const CFileException&) {
            // Already gone, or not ours to remove any more: nothing to do.
        }
    }
    // An output not committed is removed with its object.
    m_pOutput.reset();
}

// One of the three reasons is enough: an automation solve, an unattended application, or an
// unattended scope on the current thread. A message box would then wait for someone who is not
// there.
bool PostSolveStage::IsQuiet() const {
    return m_pProblem->m_bAutomationSolve.load() ||
           ProblemSpace::AppServices::Instance().IsUnattended() ||
           ScopedThreadUnattended::Current() != nullptr;
}

void PostSolveStage::ReportText(const std::string& text, unsigned style) {
    m_pProblem->m_SolveResult.SetErrorText(text);
    if (IsQuiet()) {
        // The text is passed as an argument to "%s" and not as the format, so a percent sign in a
        // file name or message is shown as it is.
        if (m_pProgress != nullptr) m_pProgress->SetStatusText("%s", {text});
        return;
    }
    ShowMessageBox(text, style);
}

// The bar is rounded to the nearest percent and the text is cut down: 2 of 3 sets the bar to 67
// and the text to 66. The text therefore reaches 100 only when everything is done.
void PostSolveStage::ShowProgress(std::int64_t done, std::int64_t total) {
    if (m_pProgress == nullptr || total <= 0) return;
    const double share = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    m_pProgress->SetProgressPercent(static_cast<int>(share + 0.5), SolveDialog::kStatusBar);
    m_pProgress->SetStatusText(kMsgProgress, {static_cast<int>(done * 100 / total), '%'});
}

// Called once per area, so it passes on only a change in one of the two numbers. Of 1000 areas,
// the 6th and the 7th both give bar 1 and text 0, and the 7th changes nothing on the screen.
void PostSolveStage::ShowChangedProgress(std::int64_t done, std::int64_t total) {
    if (m_pProgress == nullptr || total <= 0) return;
    const double share = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    const int bar = static_cast<int>(share + 0.5);
    const int text = static_cast<int>(done * 100 / total);
    if (bar == m_nShownBar && text == m_nShownText) return;
    m_nShownBar = bar;
    m_nShownText = text;
    ShowProgress(done, total);
}

// Returns 0 on success and -1 on failure, when m_nFailed is set to -1 as well. File, text and
// standard exceptions from the work are reported here and do not reach the caller.
int PostSolveStage::Run() {
    if (m_pProgress != nullptr) {
        m_pProgress->SetStatusText(kMsgStatus);
        m_pProgress->SetStage(SolveDialog::kStagePostSolve);
        m_pProgress->SetProgressPercent(0, SolveDialog::kStatusBar);
    }
    CProblemDoc& problem = *m_pProblem;
    const PathBuffer resultsPath = ResultsPathOf(problem.GetPathName());

    // Files: the solver's results become the numbered input.
    const auto openFailed = [&](const CFileException& e) {
        // The problem's result takes the exception first, and the text shown is read back from it,
        // so the user and the stored result get the same wording.
        problem.m_SolveResult.SetFromFileException(e);
        const std::string text = problem.m_SolveResult.GetStoredText();
        if (IsQuiet()) {
            if (m_pProgress != nullptr) m_pProgress->SetStatusText("%s", {text});
        } else {
            ShowMessageBox(text, MB_OK | MB_ICONSTOP);
        }
        m_nFailed = -1;
        return -1;
    };
    try {
        // A results file moved aside is removed only once this run has
        // opened it; a file handed on in a chain has no name to remove.
        m_pInput = TakeStageInput(problem, resultsPath.str(), m_strNumberedInput);
        // The path used in error messages: the numbered name when the results were moved aside,
        // otherwise the path the input itself gives.
        m_strInputPath = m_strNumberedInput.empty() ? m_pInput->GetFilePath() : m_strNumberedInput;
        m_strOutputPath = resultsPath.str();
        // The output is created under the same path the solver's results were found at, so the
        // input has to be taken first.
        m_pOutput = CreateStageOutput(m_strOutputPath);
    } catch (const CFileException& e) {
        return openFailed(e);
    }

    try {
        CFile& input = *m_pInput;
        CFile& output = *m_pOutput;
        // Header: checked, then copied unchanged.
        CheckFileHeader(input, ResultsFormat::kSignature, ResultsFormat::kVersion);
        // Kept for the whole run: it is copied through now, supplies the layer count and record
        // size, and is written once more at the end with a new record size if there is a time
        // list.
        std::uint8_t block[ResultsFormat::kBlockSize];
        ReadFileExact38(input, block);
        const FileHeader signature{ResultsFormat::kSignature, ResultsFormat::kVersion};
        WriteFileSignature(output, signature);
        output.Write(block, sizeof block);

        // The solver stores a time with each layer exactly when the output
        // interval is set (a computation step of 0 is the automatic step).
        m_bMultiLayer = problem.IsTransient() && problem.m_OutputTimes.m_fInterval != 0.0f;
        // Without stored times the file is taken to hold one layer, and the count in the header is
        // not looked at.
        std::uint32_t layers = 1;
        if (m_bMultiLayer) {
            // A two-byte count, so at most 65535 layers. Zero is refused, as the loop below would
            // otherwise finish without having written a record.
            layers = static_cast<std::uint32_t>(GetLE(block + 6, 2));
            if (layers == 0) ThrowBadIndex(m_strInputPath, "results file holds no layer");
        }
        // The output holds a time list only for more than one layer: its
        // readers know a file of one layer has none, so a single stored
        // layer is written as a steady file is.
        const bool timeList = m_bMultiLayer && layers > 1;
        // Filled as the layers are read. A single stored layer has an entry too, because its time
        // is in the input and must be read, although no list is written for it.
        std::vector<float> times(m_bMultiLayer ? layers : 0, 0.0f);
        if (timeList) {
            // Room for the time list, written at the end.
            output.SetLength(ResultsFormat::kHeaderSize + 4ull * layers);
            // With 3 layers the list takes 12 bytes, so the first record starts 12 bytes after the
            // header. Each time is known only when its layer is read, which is why the list cannot
            // be written now.
            output.Seek(static_cast<std::int64_t>(ResultsFormat::kHeaderSize + 4ull * layers),
                        CFile::begin);
        }

        // The model file.
        m_strModelPath = problem.FullFilePath(kSlotModel);
        CFile model;
        OpenStageModel(problem, m_strModelPath, model);
        // The order of these five calls matters: the mesh brings the label table, the label data
        // is looked up by the names in it, resolving needs both, dropping edge data needs the
        // active flags set by resolving, and the table goes when nothing needs it any more.
        ReadMesh(model);
        LoadLabelData();
        ResolveLabels();
        DropInactiveEdgeData();
        FreeLabelTable();

        // From here on the input and the model are read through these readers only. They read
        // ahead, so the positions of the files themselves no longer show how far the stage has
        // got.
        StageReader in;
        in.Attach(&input);
        StageReader modelIn;
        modelIn.Attach(&model);
        StageWriter out;
        out.Attach(&output);
        const std::uint64_t start = out.Position();
        std::int32_t recordSize = static_cast<std::int32_t>(GetLE(block + 16, 4));
        for (std::uint32_t i = 0; i < layers; ++i) {
            if (m_bMultiLayer) {
                // In a file with stored times, each layer begins with its time as a float, ahead
                // of the circuit block and the node values.
                times[i] = in.ReadF32();
                m_dTime = times[i];
            }
            ReadLayer(in, modelIn, out);
            WriteLayer(out);
            if (m_bFirstLayer) {
                const std::uint64_t size = out.Position() - start;
                // The size goes into a signed 32-bit field, so a first record beyond 2147483647
                // bytes is refused before it can wrap to a negative number.
                if (size > 0x7FFFFFFFu) ThrowBadIndex(m_strOutputPath, "layer record too large");
                recordSize = static_cast<std::int32_t>(size);
                // Cleared only after the layer has been read and written. While it is set,
                // ReadLayer also takes coordinates and area meshes from the model; afterwards it
                // uses those kept in memory.
                m_bFirstLayer = false;
            }
            if (m_bMultiLayer) ShowProgress(i + 1, layers);
        }
        // The header is rewritten through the file itself, so the buffered end of the last record
        // must be out before the file is moved back to its start.
        out.Flush();
        if (timeList) {
            // The copied header still has the size of the solver's record, which holds doubles and
            // no fields. The size measured on the first layer replaces it before the header is
            // written again.
            PutLE(block + 16, static_cast<std::uint32_t>(recordSize), 4);
            output.Seek(0, CFile::begin);
            WriteFileSignature(output, signature);
            output.Write(block, sizeof block);
            std::vector<std::uint8_t> list(4 * times.size());
            for (std::size_t i = 0; i < times.size(); ++i) {
                std::uint32_t bits;
                std::memcpy(&bits, &times[i], 4);
                PutLE(list.data() + 4 * i, bits, 4);
            }
            output.Write(list.data(), static_cast<unsigned>(list.size()));
        }
        // Reached only when all layers are written. An exception before this point goes to the
        // handlers below and leaves the output to the destructor.
        FinishStageOutput(problem, *m_pOutput, true);
        return 0;
    } catch (const CFileException& e) {
        problem.m_SolveResult.SetFromFileException(e);
        ReportText(problem.m_SolveResult.GetStoredText(), MB_OK | MB_ICONSTOP);
    } catch (const StageTextException& e) {
        // An exception without a text still fails the stage, but shows nothing and leaves the
        // stored error text as it was.
        if (!e.IsNull()) ReportText(e.GetText(), MB_OK | MB_ICONWARNING);
    } catch (const CException& e) {
        ReportText(e.what(), MB_OK | MB_ICONSTOP);
    } catch (const std::exception& e) {
        ReportText(e.what(), MB_OK | MB_ICONSTOP);
    }
    m_nFailed = -1;
    return -1;
}

// ---------------------------------------------------------------------------
// The scalar stage: input.

ScalarPostSolveStage::ScalarPostSolveStage(CProblemDoc& problem, SolveDialog* progress)
    : PostSolveStage(problem, progress) {
    // Copied once because the loops over nodes and areas ask for them again and again. The tests
    // for kind 7 further down decide where a second value follows a node's value in the files.
    m_nKind = problem.m_nKind;
    m_fit.magnetic = problem.IsMagnetic();
    m_fit.axisymmetric = problem.m_nClass == 1;
    m_bAxisMagnetic = problem.IsMagneticAxisymmetric();
}

ScalarPostSolveStage::~ScalarPostSolveStage() = default;

namespace {
namespace ModelFile = ModelSpace::ModelFile;
}  // namespace

// Turns the topology's index lists into nodes, edges and areas joined by pointers. Every edge has
// two tips, one leaving from each end; the topology numbers them through, two for each edge in
// turn.
void ScalarPostSolveStage::ReadMesh(CFile& modelFile) {
    // The solver of this solve has read and checked the same file: its
    // topology is taken when the file has not changed since.
    std::shared_ptr<const ModelSpace::ModelTopology> shared =
        std::move(m_pProblem->m_pSolveTopology);
    // The problem gives up its pointer whether or not the topology turns out to be usable, so a
    // later run cannot pick up the same one. It is freed after this method unless something else
    // still holds it.
    m_pProblem->m_pSolveTopology.reset();
    if (shared != nullptr && shared->ReadFrom(modelFile)) {
        // With a shared topology the records were not read again here, so the file is moved by
        // hand to where the mesh records start.
        modelFile.Seek(static_cast<std::int64_t>(shared->MeshStart()), CFile::begin);
    } else {
        auto fresh = std::make_shared<ModelSpace::ModelTopology>();
        fresh->Read(modelFile, m_strModelPath);
        shared = std::move(fresh);
    }
    const ModelSpace::ModelTopology& topology = *shared;
    const std::vector<int32_t>& tipVertex = topology.TipVertex();
    const std::vector<int32_t>& tipArea = topology.TipArea();

    m_nEdges = topology.EdgeCount();
    m_nNodes = topology.VertexCount();
    m_nAreas = topology.AreaCount();
    m_nLabels = topology.LabelCount();
    // The three arrays get their final size before an address is taken. Tips, nodes and areas
    // point into them, so growing one later would leave those pointers dangling.
    m_edges = ArenaVector<PostEdge>(static_cast<std::size_t>(m_nEdges));
    m_nodes = ArenaVector<PostNode>(static_cast<std::size_t>(m_nNodes));
    m_areas = ArenaVector<PostArea>(static_cast<std::size_t>(m_nAreas));

    // A reference is twice the edge's index plus the tip's: 7 means tip 1 of edge 3. A negative
    // reference stands for no tip and gives a null pointer.
    const auto tipAt = [this](int32_t reference) -> PostTip* {
        if (reference < 0) return nullptr;
        return &m_edges[static_cast<std::size_t>(reference / 2)].tip[reference % 2];
    };
    // Labels are kept in 16 bits, with 0xFFFF for none. The later lookups test for that value
    // before they index the label table.
    const auto labelAt = [](int32_t label) {
        return label < 0 ? uint16_t{0xFFFF} : static_cast<uint16_t>(label);
    };
    for (int32_t i = 0; i < m_nEdges; ++i) {
        const auto& record = topology.Edges()[static_cast<std::size_t>(i)];
        PostEdge& edge = m_edges[static_cast<std::size_t>(i)];
        edge.tip[0].index = 0;
        edge.tip[1].index = 1;
        edge.tip[0].edge = edge.tip[1].edge = &edge;
        edge.innerCount = record.InnerCount();
        edge.label = labelAt(record.label);
        if (record.Straight()) edge.flags |= PostEdge::kStraight;
        edge.centreX = record.centreX;
        edge.centreY = record.centreY;
        // The next links join the tips leaving one vertex into a ring. ResolveLabels and
        // WriteNodes walk this ring to see the edges and areas around a node.
        edge.tip[0].next = tipAt(record.next[0]);
        edge.tip[1].next = tipAt(record.next[1]);
    }
    for (int32_t i = 0; i < m_nNodes; ++i) {
        const auto& record = topology.Vertices()[static_cast<std::size_t>(i)];
        PostNode& node = m_nodes[static_cast<std::size_t>(i)];
        node.x = record.x;
        node.y = record.y;
        node.label = labelAt(record.label);
        node.ring = tipAt(record.ring);
    }
    for (int32_t i = 0; i < m_nAreas; ++i) {
        const auto& record = topology.Areas()[static_cast<std::size_t>(i)];
        PostArea& area = m_areas[static_cast<std::size_t>(i)];
        area.label = labelAt(record.label);
        area.meshed = record.Meshed();
        area.interiorCount = record.interiorCount;
        area.linkCount = record.meshEdgeCount;
        area.boundaryCount = record.boundaryCount;
        area.firstTip = tipAt(record.firstTip);
    }
    // Every tip leaves its vertex node; a tip of a boundary loop has the
    // loop's area on its side and the loop's next tip.
    for (std::size_t r = 0; r < tipVertex.size(); ++r) {
        PostTip& tip = m_edges[r / 2].tip[r % 2];
        tip.node = &m_nodes[static_cast<std::size_t>(tipVertex[r])];
        const int32_t area = tipArea[r];
        // A tip with no area on its side keeps its null area and gets no link to a next tip.
        if (area < 0) continue;
        tip.area = &m_areas[static_cast<std::size_t>(area)];
        // The twin leaves from the far end of this edge, so the tip after the twin in that
        // vertex's ring is where the area's loop goes on. All next links must be in place by now,
        // which is why this is a loop of its own.
        tip.areaNext = tip.Twin()->next;
    }
    m_meshStart = topology.MeshStart();

    m_labelTable.assign(static_cast<std::size_t>(m_nLabels), PostLabel{});
    for (int32_t i = 0; i < m_nLabels; ++i) {
        const auto& record = topology.Labels()[static_cast<std::size_t>(i)];
        PostLabel& label = m_labelTable[static_cast<std::size_t>(i)];
        // Only the three low bits are kept; LoadLabelData tests them for area, edge and node use.
        // One label may have several of them set.
        label.kinds = record.usage & 0x7;
        static_assert(sizeof label.name == sizeof record.name);
        std::memcpy(label.name, record.name, sizeof label.name);
    }
}

// Numbers the labels separately for each use, in table order. With labels used for an area, for an
// area and an edge, and for an edge, the second gets area number 1 and edge number 0, and the
// third gets edge number 1.
void ScalarPostSolveStage::LoadLabelData() {
    m_nAreaLabels = m_nEdgeLabels = m_nVertexLabels = 0;
    for (const PostLabel& label : m_labelTable) {
        if (label.kinds & ModelFile::kLabelArea) ++m_nAreaLabels;
        if (label.kinds & ModelFile::kLabelEdge) ++m_nEdgeLabels;
        if (label.kinds & ModelFile::kLabelNode) ++m_nVertexLabels;
    }
    // Sized by the counts taken above and not grown later, because ResolveLabels hands out
    // pointers to the entries.
    m_areaData = std::vector<AreaMaterial>(static_cast<std::size_t>(m_nAreaLabels));
    m_edgeData = std::vector<EdgeCondition>(static_cast<std::size_t>(m_nEdgeLabels));
    m_vertexData = std::vector<VertexSource>(static_cast<std::size_t>(m_nVertexLabels));

    CProblemDoc& problem = *m_pProblem;
    // The first data document that has the label wins and the second is only asked if it does not.
    // A label found in neither ends the stage with a text that names it.
    const auto find = [&](const char* name, int kind) -> const DataEditor::Item* {
        for (CDataDoc* doc : {problem.GetDataDoc1(), problem.GetDataDoc2()}) {
            if (doc == nullptr) continue;
            if (const DataEditor::Item* item = doc->FindLabel(name, kind)) return item;
        }
        throw StageTextException(
            MissingLabelText(kind, name, {problem.GetDataDoc1(), problem.GetDataDoc2()}));
    };
    uint16_t next = 0;
    for (PostLabel& label : m_labelTable) {
        if (!(label.kinds & ModelFile::kLabelArea)) continue;
        const DataEditor::Item* item = find(label.name, 0);
        // Only labels with this use get a number. For the others ResolveLabels finds 0xFFFF and
        // leaves the area without a material; edges and nodes work the same way.
        label.area = next++;
        ReadAreaMaterialBody(m_areaData[label.area], *item, m_nKind);
    }
    next = 0;
    for (PostLabel& label : m_labelTable) {
        if (!(label.kinds & ModelFile::kLabelEdge)) continue;
        const DataEditor::Item* item = find(label.name, 1);
        label.edge = next++;
        ReadEdgeConditionBody(m_edgeData[label.edge], *item, m_nKind);
    }
    next = 0;
    for (PostLabel& label : m_labelTable) {
        if (!(label.kinds & ModelFile::kLabelNode)) continue;
        const DataEditor::Item* item = find(label.name, 2);
        label.vertex = next++;
        VertexSource& source = m_vertexData[label.vertex];
        SplitLabelDataRecords(*item, source.items);
        // Only these two bits are taken over; other flags of the label's records stay in
        // source.items.
        source.flags =
            source.items.flags & (VertexSource::kPrescribed | VertexSource::kPointSource);
    }
}

// Goes from areas to edges to nodes, as each step uses the flags of the one before: an edge is
// active through its areas, and a node through the tips and areas around it.
void ScalarPostSolveStage::ResolveLabels() {
    // Areas.
    for (PostArea& area : m_areas) {
        area.material = nullptr;
        if (area.label != 0xFFFF && m_labelTable[area.label].area != 0xFFFF)
            area.material = &m_areaData[m_labelTable[area.label].area];
        // Having a label is not enough. An area whose label carries no material stays inactive,
        // and its values are then neither read, fitted nor written.
        if (area.material != nullptr && (area.material->flags & AreaMaterial::kPresent)) {
            area.flags |= PostArea::kActive;
            if (area.material->flags & AreaMaterial::kCoercive) area.flags |= PostArea::kCoercive;
        }
    }
    // Edges.
    for (PostEdge& edge : m_edges) {
        const bool side0 = IsActiveArea(edge.tip[0].area);
        const bool side1 = IsActiveArea(edge.tip[1].area);
        if (side0 || side1) edge.flags |= PostEdge::kActive;
        edge.condition = nullptr;
        if (edge.label != 0xFFFF && m_labelTable[edge.label].edge != 0xFFFF) {
            edge.condition = &m_edgeData[m_labelTable[edge.label].edge];
            // The condition's bits sit four places higher in the edge's flags, so later tests can
            // look at the edge alone without following the pointer.
            edge.flags |= static_cast<uint16_t>(edge.condition->flags << 4);
        }
        // On the axis, y = 0, the edge counts as prescribed whatever its label says, and any
        // source, heat exchange or constant condition is taken away. An arc may have both ends on
        // the axis and still leave it, so only straight edges qualify.
        if (m_bAxisMagnetic && (edge.flags & PostEdge::kStraight) && edge.StartNode()->y == 0.0f &&
            edge.EndNode()->y == 0.0f) {
            edge.flags |= PostEdge::kPrescribed;
            edge.flags &= static_cast<uint16_t>(
                ~(PostEdge::kSurfaceSource | PostEdge::kHeatExchange | PostEdge::kConstant));
        }
        // Materials are compared by pointer here. Two labels with equal data make the edge
        // two-sided, so the field is written for each side, while SameMaterial compares the values
        // and may still find no true interface.
        if (side0 && side1 &&
            (edge.condition != nullptr ||
             edge.tip[0].area->material != edge.tip[1].area->material)) {
            edge.flags |= PostEdge::kTwoSided;
            SameMaterial(edge);
        }
    }
    // Vertex nodes.
    for (PostNode& node : m_nodes) {
        node.source = nullptr;
        if (node.label != 0xFFFF && m_labelTable[node.label].vertex != 0xFFFF)
            node.source = &m_vertexData[m_labelTable[node.label].vertex];
        PostTip* const first = node.ring;
        // A vertex that no edge leaves has no ring to walk; it stays inactive and takes no part in
        // the records.
        if (first == nullptr) continue;
        PostTip* firstActive = nullptr;
        int twoSided = 0, interfaces = 0;
        bool inactive = false;
        PostTip* tip = first;
        do {
            if (IsActiveArea(tip->area)) {
                if (firstActive == nullptr) firstActive = tip;
            } else {
                inactive = true;
            }
            if (tip->edge->flags & PostEdge::kTwoSided) ++twoSided;
            if (tip->edge->flags & PostEdge::kTrueInterface) ++interfaces;
            tip = tip->next;
        } while (tip != first);
        if (firstActive == nullptr) continue;
        // The ring now starts at a tip with an active area. WriteNodes depends on this when it
        // writes a single field straight from node.ring.
        node.ring = firstActive;
        node.flags |= PostNode::kActive;
        // All inactive surroundings together count as one border. One two-sided edge ending inside
        // active areas gives 1 and leaves a single sector; the same edge meeting an inactive area
        // gives 2, and the node has several.
        if (twoSided + (inactive ? 1 : 0) > 1) node.flags |= PostNode::kSeveralSectors;
        if (interfaces + (inactive ? 1 : 0) > 1) node.flags |= PostNode::kInterface;
        if (inactive) node.flags |= PostNode::kOuterBoundary;
    }
}

// The answer goes into the edge's kTrueInterface flag, which CorrectLayer and the count of
// interfaces around a node use. The flag is cleared first, so a second call gives a fresh answer.
void ScalarPostSolveStage::SameMaterial(PostEdge& edge) const {
    edge.flags &= static_cast<uint16_t>(~PostEdge::kTrueInterface);
    const AreaMaterial* a = edge.tip[0].area ? edge.tip[0].area->material : nullptr;
    const AreaMaterial* b = edge.tip[1].area ? edge.tip[1].area->material : nullptr;
    bool differ = false;
    // With one side missing or both sides sharing one material there is nothing to compare, and
    // only the edge's own condition can make it an interface.
    if (a != nullptr && b != nullptr && a != b) {
        const bool polarDiffer = ((a->flags ^ b->flags) & AreaMaterial::kPolar) != 0;
        // Curves are not compared. Two different materials count as different as soon as one of
        // them is nonlinear.
        const bool nonlinear = ((a->flags | b->flags) & AreaMaterial::kNonlinear) != 0;
        const bool tensorDiffer = !RelativelyEqual(a->tensor[0], b->tensor[0]) ||
                                  !RelativelyEqual(a->tensor[1], b->tensor[1]);
        bool forceDiffer = false;
        if (m_fit.magnetic && ((a->flags | b->flags) & AreaMaterial::kCoercive)) {
            // A side without coercive force counts as 0, so a magnet of strength 0 beside a plain
            // material makes no difference.
            const float ax = (a->flags & AreaMaterial::kCoercive) ? a->coerciveForce[0] : 0.0f;
            const float ay = (a->flags & AreaMaterial::kCoercive) ? a->coerciveForce[1] : 0.0f;
            const float bx = (b->flags & AreaMaterial::kCoercive) ? b->coerciveForce[0] : 0.0f;
            const float by = (b->flags & AreaMaterial::kCoercive) ? b->coerciveForce[1] : 0.0f;
            forceDiffer = !RelativelyEqual(ax, bx) || !RelativelyEqual(ay, by);
        }
        differ = polarDiffer || nonlinear || tensorDiffer || forceDiffer;
    }
    // A condition on the edge is enough, even between equal materials. This includes the
    // prescribed bit that ResolveLabels gives to edges on the axis.
    if (differ || (edge.flags & PostEdge::kConditionBits) != 0)
        edge.flags |= PostEdge::kTrueInterface;
}

// Relies on the active flags and so has to follow ResolveLabels. Only the pointer is cleared; the
// edge and its flags stay, as ReadLayer still needs its node count to skip its coordinates.
void ScalarPostSolveStage::DropInactiveEdgeData() {
    for (PostEdge& edge : m_edges) {
        if (edge.flags & PostEdge::kActive) continue;
        edge.condition = nullptr;
    }
}

// Clearing alone would keep the memory. The label numbers left in nodes, edges and areas have no
// table behind them after this; what is still needed is reached through the pointers.
void ScalarPostSolveStage::FreeLabelTable() {
    m_labelTable.clear();
    m_labelTable.shrink_to_fit();
}

// Decides, for kind 7, whether an edge's inner nodes carry a second value. ReadLayer and
// WriteEdges must both use this same test, as the files have no marker for it.
bool ScalarPostSolveStage::ConductingBeside(const PostEdge& edge) const {
    for (const PostTip& tip : edge.tip) {
        if (IsActiveArea(tip.area) && tip.area->material->conductivity != 0.0f) return true;
    }
    return false;
}

// Does not ask whether the area is active, so the callers here do that first. The answer sets the
// layout of the area's values in the input as well as in the output.
bool ScalarPostSolveStage::HasSecondValue(const PostArea& area) const {
    return m_nKind == 7 && area.material != nullptr && area.material->conductivity != 0.0f;
}

// Each scratch has a mesh reader of its own, so that threads working in different slots do not
// share decoding buffers.
AreaScratch::AreaScratch() : mesh(std::make_unique<ModelSpace::AreaMeshReader>()) {}
AreaScratch::~AreaScratch() = default;

void ScalarPostSolveStage::BuildAreaMesh(PostArea& area, ModelSpace::AreaMeshReader& mesh,
                                         const std::uint8_t* bytes, std::size_t size,
                                         std::size_t areaIndex) const {
    const ModelSpace::AreaMeshCounts counts{area.linkCount, area.interiorCount, area.boundaryCount};
    mesh.Decode(bytes, size, counts, m_strModelPath, static_cast<int64_t>(areaIndex));

    area.interior.assign(area.interiorCount, PostInteriorNode{});
    for (std::size_t j = 0; j < area.interior.size(); ++j) {
        const auto& record = mesh.Interior(static_cast<int32_t>(j));
        PostInteriorNode& node = area.interior[j];
        node.x = record.x;
        node.y = record.y;
        node.firstLink = static_cast<int16_t>(record.ring);
    }
    // Local node k (boundary nodes in loop order, then the interior nodes)
    // has the far ends of its ring's mesh tips as neighbours, in ring order.
    const auto total = static_cast<std::size_t>(area.boundaryCount) + area.interiorCount;
    // The neighbours of node k are the entries from start[k] up to, but not including, start[k +
    // 1]. Nodes with 2, 0 and 3 neighbours give starts 0, 2, 2, 5; the extra last entry closes the
    // range of the last node.
    area.start.assign(total + 1, 0);
    area.neighbours.clear();
    area.neighbours.reserve(static_cast<std::size_t>(mesh.TipCount()));
    for (std::size_t k = 0; k < total; ++k) {
        area.start[k] = static_cast<int32_t>(area.neighbours.size());
        const int32_t first = mesh.FirstTip(static_cast<int32_t>(k));
        // The start has been stored already, so a node without tips simply gets an empty range.
        if (first == ModelSpace::AreaMeshReader::kNone) continue;
        int32_t tip = first;
        do {
            area.neighbours.push_back(mesh.Far(tip));
            tip = mesh.Next(tip);
        } while (tip != first);
    }
    area.start[total] = static_cast<int32_t>(area.neighbours.size());
}

// Must match what TakeAreaValues consumes. For 3 interior nodes that is 24 bytes, or 8 + 48 = 56
// in a conducting area of kind 7.
std::size_t ScalarPostSolveStage::AreaValueBytes(const PostArea& area) const {
    // Kind 7 in a conducting area: the conductor's value first, then a
    // second value after each node's.
    if (HasSecondValue(area)) return 8 + 16 * std::size_t{area.interiorCount};
    return 8 * std::size_t{area.interiorCount};
}

// Reads without checking for the end, so the caller must supply AreaValueBytes(area) bytes. The
// interior nodes must exist already, which BuildAreaMesh sees to on the first layer.
void ScalarPostSolveStage::TakeAreaValues(PostArea& area, const std::uint8_t* bytes) const {
    const auto next = [&bytes] {
        const std::uint64_t bits = GetLE(bytes, 8);
        bytes += 8;
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    };
    const bool second = HasSecondValue(area);
    if (second) area.conductorValue = next();
    for (PostInteriorNode& node : area.interior) {
        // Node values pass through PerRadius with the node's y when read, and through StoredValue
        // when written. Second values and the conductor's value are taken as they are.
        node.value = PerRadius(next(), node.y);
        if (second) node.second = next();
    }
}

// Lists the nodes around the area, each vertex followed by the inner nodes of the edge that leaves
// it. These are the boundary nodes in loop order that BuildAreaMesh counts before the interior
// ones. An area without a first tip gives an empty list.
void ScalarPostSolveStage::GatherBoundary(const PostArea& area,
                                          std::vector<BoundarySlot>& slots) const {
    slots.clear();
    PostTip* const first = area.firstTip;
    if (first == nullptr) return;
    PostTip* tip = first;
    do {
        PostNode& node = *tip->node;
        BoundarySlot slot;
        slot.x = node.x;
        slot.y = node.y;
        slot.value = node.value;
        // A vertex slot carries its tip, while an inner node's slot carries the node, its edge and
        // the side. That tells the two sorts apart and shows which side of the edge the area is
        // on.
        slot.tip = tip;
        slots.push_back(slot);
        PostEdge& edge = *tip->edge;
        const int n = edge.innerCount;
        for (int j = 0; j < n; ++j) {
            // Inner nodes are stored in the direction of tip 0. A loop that runs along tip 1 meets
            // them backwards: with 3 nodes the indexes are 2, 1, 0.
            const int i = tip->index == 0 ? j : n - 1 - j;
            PostEdgeNode& inner = edge.Inner(i);
            BoundarySlot s;
            s.x = inner.x;
            s.y = inner.y;
            s.value = inner.value;
            s.node = &inner;
            s.edge = &edge;
            s.side = tip->index;
            slots.push_back(s);
        }
        tip = tip->areaNext;
    } while (tip != first);
}

namespace {

// Can be changed while the program runs, hence atomic. Relaxed order is enough because no other
// data is published through it.
std::atomic<std::int64_t> g_postBatchNodes{kPostBatchNodes};

// The size of an area's mesh records in the model: 30 links and 5 interior nodes take 120 + 50 =
// 170 bytes. If it were wrong, the areas after a skipped one would be read from the wrong place.
std::uint64_t InactiveAreaMeshBytes(const PostArea& area) {
    return 4 * std::uint64_t{area.linkCount} + 10 * std::uint64_t{area.interiorCount};
}

}  // namespace

// Zero or a negative number brings back the default. The setting affects the batches of areas and
// also caps the size of the record chunks in WriteLayer.
void SetPostBatchNodes(std::int64_t nodes) {
    g_postBatchNodes.store(nodes > 0 ? nodes : kPostBatchNodes, std::memory_order_relaxed);
}

// The plain loop for smaller stages: each area is read, decoded and fitted before the next is
// touched. Nothing runs beside it, so no list is passed to hold back sums for edges shared with
// other areas.
void ScalarPostSolveStage::FitAreasInOrder(StageReader& input, StageReader& model) {
    AreaScratch& scratch = *m_areaScratch.front();
    std::vector<std::uint8_t> values;
    const auto areaCount = static_cast<std::int64_t>(m_areas.size());
    for (std::size_t a = 0; a < m_areas.size(); ++a) {
        PostArea& area = m_areas[a];
        if (area.flags & PostArea::kActive) {
            // The decoded mesh stays in the area, so later layers only bring new values for it.
            if (m_bFirstLayer) {
                const std::size_t size =
                    ModelSpace::AreaMeshCounts{area.linkCount, area.interiorCount,
                                               area.boundaryCount}
                        .Bytes();
                std::uint8_t* const bytes = scratch.mesh->Buffer(size);
                if (size != 0) model.Read(bytes, size);
                BuildAreaMesh(area, *scratch.mesh, bytes, size, a);
            }
            values.resize(AreaValueBytes(area));
            input.Read(values.data(), values.size());
            TakeAreaValues(area, values.data());
            GatherBoundary(area, scratch.boundary);
            RecoverAreaFields(area, scratch, nullptr);
        } else if (m_bFirstLayer) {
            // Nothing is decoded for an inactive area, but the model reader must still pass its
            // records to reach those of the next one. The results hold no values for it, so the
            // input stays where it is.
            model.Skip(InactiveAreaMeshBytes(area));
        }
        CheckCancel();
        // With several layers Run shows progress by layer instead, and a count of areas would make
        // the bar jump back on each one.
        if (!m_bMultiLayer) ShowChangedProgress(static_cast<std::int64_t>(a) + 1, areaCount);
    }
}

// Reads a batch of areas in file order on the calling thread, then decodes and fits them on
// several. Sums for shared edges go into a list for each area and are added later, so that no two
// threads add to the same edge.
void ScalarPostSolveStage::FitAreasInBatches(StageReader& input, StageReader& model) {
    const std::int64_t batchNodes = g_postBatchNodes.load(std::memory_order_relaxed);
    const std::size_t areaCount = m_areas.size();
    // From the arena, as the stage's other arrays: megabytes a batch.
    ArenaVector<std::uint8_t> meshBytes, valueBytes;
    // Running offsets into the byte buffers. Areas with 40, 0 and 60 bytes give 0, 40, 40, 100, so
    // the size of area k is the difference between entries k + 1 and k.
    std::vector<std::size_t> meshAt, valueAt;  // per area of the batch; one more at the end
    // The shared sums of a batch are added while the next batch is fitted
    // (no fit reads them), the batches' lists alternating between the two.
    std::vector<std::vector<SharedEdgeSum>> shared[2];
    std::size_t pending = 0;  // lists of the batch before, in shared[(batch + 1) % 2]
    std::size_t batch = 0;
    // Adds the lists in the order of the areas, whichever thread filled them. Floating-point sums
    // depend on their order, so this keeps the result independent of how the threads ran.
    const auto addPending = [&] {
        for (std::size_t k = 0; k < pending; ++k) AddSharedSums(shared[(batch + 1) % 2][k]);
    };
    std::vector<std::exception_ptr> failures;
    for (std::size_t first = 0; first < areaCount;) {
        // The batch: areas up to the one that brings its interior nodes to
        // batchNodes.
        std::size_t end = first;
        std::int64_t nodes = 0;
        meshAt.assign(1, 0);
        valueAt.assign(1, 0);
        // Takes at least one area, however large. With a limit of 1000, areas of 600, 300 and 500
        // nodes form one batch of 1400, because the limit is tested before an area is added.
        while (end < areaCount && (end == first || nodes < batchNodes)) {
            const PostArea& area = m_areas[end];
            const bool active = (area.flags & PostArea::kActive) != 0;
            const std::size_t mesh =
                active && m_bFirstLayer
                    ? ModelSpace::AreaMeshCounts{area.linkCount, area.interiorCount,
                                                 area.boundaryCount}
                          .Bytes()
                    : 0;
            meshAt.push_back(meshAt.back() + mesh);
            valueAt.push_back(valueAt.back() + (active ? AreaValueBytes(area) : 0));
            if (active) nodes += area.interiorCount;
            ++end;
        }
        // At least one byte each, so that data() gives a real address even when a batch consists
        // only of inactive areas.
        meshBytes.resize(std::max<std::size_t>(meshAt.back(), 1));
        valueBytes.resize(std::max<std::size_t>(valueAt.back(), 1));
        // Read in file order. An area whose records cannot be read ends the
        // batch there; its failure is reported after the areas before it,
        // and after its own mesh's refusal when its mesh records were read
        // and its values were not (the order the plain loop meets them).
        std::exception_ptr readFailure;
        bool failedMeshRead = false;
        std::size_t readable = first;
        for (; readable < end; ++readable) {
            const std::size_t k = readable - first;
            PostArea& area = m_areas[readable];
            bool meshRead = false;
            try {
                if (!(area.flags & PostArea::kActive)) {
                    if (m_bFirstLayer) model.Skip(InactiveAreaMeshBytes(area));
                    continue;
                }
                if (meshAt[k + 1] != meshAt[k])
                    model.Read(meshBytes.data() + meshAt[k], meshAt[k + 1] - meshAt[k]);
                meshRead = true;
                if (valueAt[k + 1] != valueAt[k])
                    input.Read(valueBytes.data() + valueAt[k], valueAt[k + 1] - valueAt[k]);
            } catch (...) {
                readFailure = std::current_exception();
                // On later layers there is no mesh to decode, so a failed read of the values is
                // then the only failure the area can have.
                failedMeshRead = meshRead && m_bFirstLayer;
                break;
            }
        }
        const std::size_t count = readable - first;
        std::vector<std::vector<SharedEdgeSum>>& lists = shared[batch % 2];
        // Only grown, never shrunk, and cleared entry by entry below, so the lists keep their
        // memory from batch to batch.
        if (lists.size() < count) lists.resize(count);
        for (std::size_t k = 0; k < count; ++k) lists[k].clear();
        failures.assign(count, nullptr);
        // When sums are pending, chunk 0 adds them and the areas start at chunk 1. The first batch
        // has nothing pending, and its areas start at chunk 0.
        const std::int64_t adds = pending > 0 ? 1 : 0;
        ParallelChunks(adds + static_cast<std::int64_t>(count), [&](std::int64_t chunk, int slot) {
            if (chunk < adds) {
                addPending();
                return;
            }
            const auto k = static_cast<std::size_t>(chunk - adds);
            const std::size_t a = first + k;
            PostArea& area = m_areas[a];
            if (!(area.flags & PostArea::kActive)) return;
            // Chosen by the slot and not by the area, so one scratch serves many areas in turn but
            // is not used by two threads at once.
            AreaScratch& scratch = *m_areaScratch[static_cast<std::size_t>(slot)];
            try {
                if (m_bFirstLayer)
                    BuildAreaMesh(area, *scratch.mesh, meshBytes.data() + meshAt[k],
                                  meshAt[k + 1] - meshAt[k], a);
                TakeAreaValues(area, valueBytes.data() + valueAt[k]);
                GatherBoundary(area, scratch.boundary);
                RecoverAreaFields(area, scratch, &lists[k]);
            } catch (...) {
                // Kept by area and not thrown from the thread, so the loop below can report the
                // first failure in file order no matter which thread failed first.
                failures[k] = std::current_exception();
            }
        });
        for (std::size_t k = 0; k < count; ++k) {
            if (failures[k]) std::rethrow_exception(failures[k]);
            CheckCancel();
            if (!m_bMultiLayer)
                ShowChangedProgress(static_cast<std::int64_t>(first + k) + 1,
                                    static_cast<std::int64_t>(areaCount));
        }
        // After the increment, (batch + 1) % 2 names the set just filled: batch 0 fills set 0, and
        // with batch at 1 the expression gives 0. The two lines must therefore stay together,
        // after the failures have been checked.
        pending = count;
        ++batch;
        if (readFailure) {
            if (failedMeshRead) {
                const std::size_t k = readable - first;
                // Built only for the exception it may throw. If the mesh itself is refused, that
                // is reported; otherwise the failed read of the values is.
                BuildAreaMesh(m_areas[readable], *m_areaScratch.front()->mesh,
                              meshBytes.data() + meshAt[k], meshAt[k + 1] - meshAt[k], readable);
            }
            std::rethrow_exception(readFailure);
        }
        first = end;
    }
    // The last batch has no successor to add its sums, so they are added here. RecoverNodeFields
    // needs them complete.
    addPending();
}

// Takes the parts in the order they have in the results: circuit block, vertex nodes, edges,
// areas. The model is followed in step on the first layer, with inner edge nodes before area
// meshes. The circuit block goes straight to the output, ahead of the rest of the record.
void ScalarPostSolveStage::ReadLayer(StageReader& input, StageReader& model, StageWriter& output) {
    // 1. The circuit block.
    if (m_bHasCircuit) {
        const int32_t n = input.ReadI32();
        // Checked before it sizes the buffer, so a damaged count cannot ask for more than 65535
        // pairs of 8 bytes.
        if (n < 0 || n > 0xFFFF) ThrowBadIndex(m_strInputPath, "circuit block count " + Num(n));
        output.WriteI32(n);
        std::vector<std::uint8_t> pairs(8 * static_cast<std::size_t>(n));
        input.Read(pairs.data(), pairs.size());
        output.Write(pairs.data(), pairs.size());
    }
    // 2. Vertex nodes.
    for (PostNode& node : m_nodes) {
        // The input holds nothing for an inactive node, so reading a value here would shift all
        // that follow.
        if (!(node.flags & PostNode::kActive)) continue;
        node.value = PerRadius(input.ReadF64(), node.y);
        if (m_nKind == 7) node.second = input.ReadF64();
    }
    // The fits add to the sums, so what the previous layer left must be gone before the first area
    // is fitted.
    for (PostEdge& edge : m_edges) {
        for (PostTip& tip : edge.tip) {
            tip.sums.Clear();
            tip.field = FieldVector{};
        }
    }
    // 3. Edges.
    for (PostEdge& edge : m_edges) {
        const int n = edge.innerCount;
        if (!(edge.flags & PostEdge::kActive)) {
            // Two floats for each inner node, 8 bytes. Inactive edges have coordinates in the
            // model but no values in the results, so only the model is moved on.
            if (m_bFirstLayer) model.Skip(8 * static_cast<std::uint64_t>(n));
            continue;
        }
        if (m_bFirstLayer) {
            // Two entries more than there are inner nodes: the first and the last stand for the
            // edge's end nodes, whose coordinates CorrectLayer fills in.
            edge.nodes.assign(static_cast<std::size_t>(n) + 2, PostEdgeNode{});
            for (int i = 0; i < n; ++i) {
                PostEdgeNode& inner = edge.Inner(i);
                inner.x = model.ReadF32();
                inner.y = model.ReadF32();
            }
        } else {
            // Coordinates stay from the first layer; only the sums and the fields of both sides
            // are cleared, the two end entries included.
            for (PostEdgeNode& inner : edge.nodes) {
                inner.sums.Clear();
                inner.field[0] = inner.field[1] = FieldVector{};
            }
        }
        const bool second = m_nKind == 7 && ConductingBeside(edge);
        for (int i = 0; i < n; ++i) {
            PostEdgeNode& inner = edge.Inner(i);
            inner.value = PerRadius(input.ReadF64(), inner.y);
            if (second) inner.second = input.ReadF64();
        }
    }
    // 4. Areas.
    std::int64_t interiorNodes = 0;
    for (const PostArea& area : m_areas)
        if (area.flags & PostArea::kActive) interiorNodes += area.interiorCount;
    m_largeStage = LargeSolve(interiorNodes);
    // One scratch for each thread slot, or a single one for the plain loop. They are made when
    // first needed and kept for later layers.
    const std::size_t slots = m_largeStage ? static_cast<std::size_t>(SlotCount()) : 1;
    while (m_areaScratch.size() < slots) m_areaScratch.push_back(std::make_unique<AreaScratch>());
    if (m_largeStage) {
        FitAreasInBatches(input, model);
    } else {
        FitAreasInOrder(input, model);
    }
    // Comes after all areas, since a node on a border gathers its sums from more than one of them.
    RecoverNodeFields();
}

namespace {

// A layer record's bytes laid out in memory, for a chunk of a large stage's
// record formatted on a thread.
// The bytes are kept from layer to layer; `Used` of them are the chunk's.
class RecordBytes {
  public:
    // Writes over the start of a buffer kept from earlier chunks, so the buffer's size says
    // nothing about this chunk and only Used does. The buffer must outlive the object and serve
    // one chunk at a time.
    explicit RecordBytes(ArenaVector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    void WriteF32(float value) {
        // Grows by doubling, from nothing to 65536 bytes, then to 131072, so the cost of copying
        // stays small compared with the bytes written.
        if (m_bytes.size() - m_used < 4)
            m_bytes.resize(std::max<std::size_t>(2 * m_bytes.size(), 1 << 16));
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        PutLE(m_bytes.data() + m_used, bits, 4);
        m_used += 4;
    }
    std::size_t Used() const { return m_used; }

  private:
    ArenaVector<std::uint8_t>& m_bytes;
    std::size_t m_used = 0;
};

// Vertex nodes, edges or interior nodes one chunk of a large stage's record
// takes: some tens of kilobytes of record, so that a group's buffers stay
// in the caches between their layout and their write.
constexpr std::int64_t kRecordChunkNodes = 2048;
// Chunks laid out at once, then written in order while the next group is
// laid out: two sets of a megabyte or less, used again by later groups.
constexpr std::size_t kRecordGroupChunks = 16;

}  // namespace

// Works on the recovered fields, so it belongs between ReadLayer and the writing of the record.
// Only nodes and edges at a true interface or beside an inactive area are corrected; the others
// keep the fields they have.
void ScalarPostSolveStage::CorrectLayer() {
    for (PostNode& node : m_nodes) {
        if (!(node.flags & PostNode::kActive)) continue;
        if (node.flags & (PostNode::kInterface | PostNode::kOuterBoundary)) CorrectVertexNode(node);
    }
    for (PostEdge& edge : m_edges) {
        if (!(edge.flags & PostEdge::kActive)) continue;
        // The end entries are not read from a file. They get the coordinates of the vertex nodes
        // here, before the edge may be corrected.
        PostEdgeNode& front = edge.nodes.front();
        PostEdgeNode& back = edge.nodes.back();
        front.x = edge.StartNode()->x;
        front.y = edge.StartNode()->y;
        back.x = edge.EndNode()->x;
        back.y = edge.EndNode()->y;
        if ((edge.flags & PostEdge::kTrueInterface) || !IsActiveArea(edge.tip[0].area) ||
            !IsActiveArea(edge.tip[1].area))
            CorrectEdgeNodes(edge);
    }
}

// Out can be a StageWriter or a RecordBytes, as only WriteF32 is asked of it. Small and large
// stages thus share one description of the record and produce the same layout.
template <class Out>
void ScalarPostSolveStage::WriteNodes(Out& output, std::size_t begin, std::size_t end) const {
    const auto writeVector = [&output](const FieldVector& v) {
        output.WriteF32(static_cast<float>(v.x));
        output.WriteF32(static_cast<float>(v.y));
    };
    for (std::size_t i = begin; i < end; ++i) {
        const PostNode& node = m_nodes[i];
        if (!(node.flags & PostNode::kActive)) continue;
        output.WriteF32(static_cast<float>(StoredValue(node.value, node.y)));
        // One field is enough here; node.ring was set to a tip with an active area by
        // ResolveLabels.
        if (!(node.flags & PostNode::kSeveralSectors)) {
            writeVector(node.ring->field);
        } else {
            // From the first tip on a two-sided edge once around: every
            // two-sided tip, and the first tip facing an inactive area.
            const PostTip* start = node.ring;
            // The search always finds a two-sided tip: inactive areas count only once towards
            // several sectors, so such a node has at least one two-sided edge.
            const PostTip* tip = start;
            do {
                if (tip->edge->flags & PostEdge::kTwoSided) {
                    start = tip;
                    break;
                }
                tip = tip->next;
            } while (tip != node.ring);
            // Several tips around the node may face inactive areas, yet the outside gets only one
            // vector in the record.
            bool outsideWritten = false;
            tip = start;
            // Steps on before it looks, so the starting tip comes last. In a ring of tips 0 to 3
            // with 1 and 3 two-sided, the start is 1 and the fields are written for 3 and then 1.
            do {
                tip = tip->next;
                if (tip->edge->flags & PostEdge::kTwoSided) {
                    writeVector(tip->field);
                } else if (!IsActiveArea(tip->area) && !outsideWritten) {
                    writeVector(tip->field);
                    outsideWritten = true;
                }
            } while (tip != start);
        }
        if (m_nKind == 7) output.WriteF32(static_cast<float>(node.second));
    }
}

// Writes the inner nodes only, as the ends of an edge are vertex nodes and have been written with
// them. The test for a second value must stay the one ReadLayer uses.
template <class Out>
void ScalarPostSolveStage::WriteEdges(Out& output, std::size_t begin, std::size_t end) const {
    const auto writeVector = [&output](const FieldVector& v) {
        output.WriteF32(static_cast<float>(v.x));
        output.WriteF32(static_cast<float>(v.y));
    };
    for (std::size_t e = begin; e < end; ++e) {
        const PostEdge& edge = m_edges[e];
        if (!(edge.flags & PostEdge::kActive)) continue;
        const int n = edge.innerCount;
        const bool twoSided = (edge.flags & PostEdge::kTwoSided) != 0;
        const bool second = m_nKind == 7 && ConductingBeside(edge);
        for (int i = 0; i < n; ++i) {
            const PostEdgeNode& inner = edge.Inner(i);
            output.WriteF32(static_cast<float>(StoredValue(inner.value, inner.y)));
            writeVector(inner.field[0]);
            // An edge that is not two-sided stores the one field, so its nodes take 12 bytes
            // against 20 for a two-sided one, plus 4 where there is a second value.
            if (twoSided) writeVector(inner.field[1]);
            if (second) output.WriteF32(static_cast<float>(inner.second));
        }
    }
}

// The same order as in the input, but in floats and with a field after each value. For 3 interior
// nodes that is 36 bytes, or 4 + 48 = 52 in a conducting area of kind 7.
template <class Out>
void ScalarPostSolveStage::WriteAreas(Out& output, std::size_t begin, std::size_t end) const {
    for (std::size_t a = begin; a < end; ++a) {
        const PostArea& area = m_areas[a];
        if (!(area.flags & PostArea::kActive)) continue;
        const bool second = HasSecondValue(area);
        if (second) output.WriteF32(static_cast<float>(area.conductorValue));
        for (const PostInteriorNode& node : area.interior) {
            output.WriteF32(static_cast<float>(StoredValue(node.value, node.y)));
            output.WriteF32(static_cast<float>(node.field.x));
            output.WriteF32(static_cast<float>(node.field.y));
            if (second) output.WriteF32(static_cast<float>(node.second));
        }
    }
}

void ScalarPostSolveStage::WriteLayer(StageWriter& output) {
    // The corrections change only the fields of the node or edge they
    // correct, and the record only reads them.
    CorrectLayer();
    // m_largeStage was set by ReadLayer for this same layer, so reading and writing agree on
    // whether threads are used.
    if (!m_largeStage) {
        WriteNodes(output, 0, m_nodes.size());
        WriteEdges(output, 0, m_edges.size());
        WriteAreas(output, 0, m_areas.size());
        return;
    }
    // A large stage lays its record out in chunks on the threads and
    // writes them in order: vertex nodes, edges, and areas cut where their
    // interior nodes reach a chunk's worth.
    struct Range {
        int part;  // 0 vertex nodes, 1 edges, 2 areas
        std::size_t begin, end;
    };
    // (Tests that set small batches get small chunks too.)
    const std::size_t chunkNodes = static_cast<std::size_t>(std::min<std::int64_t>(
        kRecordChunkNodes, g_postBatchNodes.load(std::memory_order_relaxed)));
    // An edge may have several inner nodes, so a chunk takes an eighth as many edges: 256 for 2048
    // nodes. It is kept at 1 or more, since a step of 0 would never end the loop.
    const std::size_t chunkEdges = std::max<std::size_t>(chunkNodes / 8, 1);
    std::vector<Range> ranges;
    for (std::size_t i = 0; i < m_nodes.size(); i += chunkNodes)
        ranges.push_back({0, i, std::min(m_nodes.size(), i + chunkNodes)});
    for (std::size_t e = 0; e < m_edges.size(); e += chunkEdges)
        ranges.push_back({1, e, std::min(m_edges.size(), e + chunkEdges)});
    // Each range takes at least one area and ends after the one that reaches the limit. Areas
    // without interior nodes add nothing and are simply taken along.
    for (std::size_t a = 0; a < m_areas.size();) {
        std::size_t end = a, nodes = 0;
        while (end < m_areas.size() && (end == a || nodes < chunkNodes))
            nodes += m_areas[end++].interior.size();
        ranges.push_back({2, a, end});
        a = end;
    }
    // Two sets of buffers: each group is written (the first task of the
    // next group's loop) while the next is laid out in the other set.
    m_recordChunks.resize(2 * kRecordGroupChunks);
    // The buffers keep their size from earlier groups and layers, so the bytes that belong to the
    // current group are noted here for each of them.
    std::size_t used[2 * kRecordGroupChunks] = {};
    // Rounded up: 33 ranges in groups of 16 make 3 groups, the last with a single range, which
    // groupSize allows for.
    const std::size_t groups = (ranges.size() + kRecordGroupChunks - 1) / kRecordGroupChunks;
    const auto groupSize = [&](std::size_t g) {
        return std::min(kRecordGroupChunks, ranges.size() - g * kRecordGroupChunks);
    };
    // Runs one turn more than there are groups. The first turn only lays out, the last only
    // writes, and each turn between writes group g - 1 while laying out group g.
    for (std::size_t g = 0; g <= groups; ++g) {
        const std::int64_t writes = g > 0 ? 1 : 0;
        const std::size_t count = g < groups ? groupSize(g) : 0;
        // The sets take turns: in turn 1 group 1 goes to buffers 16 to 31 while group 0 is written
        // from 0 to 15. This needs ParallelChunks to return only when all its chunks are done.
        const std::size_t set = (g % 2) * kRecordGroupChunks;
        const std::size_t before = ((g + 1) % 2) * kRecordGroupChunks;
        ParallelChunks(writes + static_cast<std::int64_t>(count), [&](std::int64_t chunk, int) {
            // A single task does all the writing of a turn and goes through the buffers in order,
            // so the record's bytes come out as the plain loop would write them.
            if (chunk < writes) {
                for (std::size_t c = 0; c < groupSize(g - 1); ++c)
                    output.Write(m_recordChunks[before + c].data(), used[before + c]);
                return;
            }
            const auto c = static_cast<std::size_t>(chunk - writes);
            const Range& r = ranges[g * kRecordGroupChunks + c];
            RecordBytes bytes(m_recordChunks[set + c]);
            if (r.part == 0) {
                WriteNodes(bytes, r.begin, r.end);
            } else if (r.part == 1) {
                WriteEdges(bytes, r.begin, r.end);
            } else {
                WriteAreas(bytes, r.begin, r.end);
            }
            // Each task sets only its own entry, which is read in the next turn, so no lock is
            // needed.
            used[set + c] = bytes.Used();
        });
    }
}

// ---------------------------------------------------------------------------
// Entry and installation.

int RunScalarPostSolveStage(CProblemDoc& problem, SolveDialog* progress) {
    const StageTimer timer("post");
    try {
        // Declared inside the try block so that its destructor runs before a handler does: the
        // files are cleaned up by the time the error text is stored.
        ScalarPostSolveStage stage(problem, progress);
        return stage.Run() == 0 ? 0 : -1;
    } catch (const std::exception& e) {
        // Run reports its own failures; anything else still fails the stage
        // (the destructor has removed the files).
        problem.m_SolveResult.SetErrorText(e.what());
        return -1;
    }
}

// Puts the stage into the table under its slot; until this has been called, the table does not
// lead to this code. The dialog arrives as a reference and is passed on as a pointer, because the
// stage itself also accepts having none.
void InstallPostSolveStage() {
    ProblemSpace::InstallStage(ProblemSpace::StageSlot::ScalarPostSolve,
                               [](CProblemDoc& problem, SolveDialog& dialog) {
                                   return RunScalarPostSolveStage(problem, &dialog);
                               });
}

}  // namespace SolverSpace

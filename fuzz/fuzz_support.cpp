/*
 * Gives the fuzz targets common ground: small problems that are built and solved in code, services
 * that answer without a user, file helpers, and two ways to judge a step. Refusable turns the
 * program's own error types into a plain false, while Fault ends the process, so a target can tell
 * a refusal from a defect. InstallServices must run before documents are opened or solved;
 * BuildSmallProblem calls it itself. With a seed folder set in the environment, the first
 * installation also writes seeds, by building and solving small problems through these same
 * helpers. Rewriting a file through its own document decides whether damaged bytes still form a
 * file of their own.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "circuit/circuit_file.h"
#include "data/data_doc.h"
#include "data/data_docs.h"
#include "data/label_kinds.h"
#include "examples/problem_builder.h"
#include "mesh/mesh_driver.h"
#include "model/dxf_export.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"
#include "platform/message_box.h"
#include "platform/registry/registry.h"
#include "post/local_values.h"
#include "post/picture_state_file.h"
#include "post/point_location.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_controllers.h"
#include "problem/solve_dialog.h"
#include "problem/stage_services.h"
#include "solver/ac/ac_install.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"
#include "solver/solver.h"
#include "solver/stress/stress_solver.h"

namespace fuzz {

// True means the step ran to its end, false that it threw one of the types listed here. An
// exception of another type passes through to the caller and is not counted as a refusal. What the
// step changed before it threw stays changed, so callers must not take the results of a refused
// step as complete.
bool Refusable(const std::function<void()>& step) {
    try {
        step();
        // The memory handler stands before the one for CException, so that running out of memory
        // is reported as a fault and not taken for an ordinary refusal.
        return true;
    } catch (const CMemoryException& e) {
        Fault(std::string("memory exhausted reading hostile input: ") + e.what());
    } catch (const CException&) {
        // The file, archive, formula, automation and results-limit errors.
    } catch (const SolverSpace::SolverTextError&) {
    } catch (const StageTextException&) {
    } catch (const ResultStatusException&) {
    }
    return false;
}

// Does not return, so callers need no branch after it. The abort is the signal a fuzzing engine
// records as a crash for the current input; it also skips static destructors, so the work folder
// stays on disk after a fault.
void Fault(const std::string& what) {
    std::fprintf(stderr, "fuzz fault: %s\n", what.c_str());
    std::abort();
}

namespace {

// The work folder lives as long as the process; a normal exit removes it.
// It is made fresh and private (mkdtemp): a folder of that name someone
// else made in the shared temporary folder is never written into.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "calvora-fuzz-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the string itself, so it needs the writable
        // buffer, and the path can be taken from the pattern only after the call.
        if (::mkdtemp(pattern.data()) == nullptr) Fault("cannot make a private work folder");
        path = pattern;
    }
    ~Folder() {
        // The error code overload keeps a failed removal from throwing out of a destructor during
        // process exit.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::filesystem::path& WorkFolder() {
    // The folder is made on the first call and shared by later ones, so a name passed to WorkFile
    // gives the same path throughout the process and one input overwrites the files of the one
    // before.
    static const Folder folder;
    return folder.path;
}

std::string WorkFile(const std::string& name) { return (WorkFolder() / name).string(); }

void WriteFile(const std::string& path, Bytes bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends here: it leaves the stream in a failed state, the write then does
    // nothing, and the test sees it. Folders are not created, so the parent must exist.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    // A file that cannot be opened yields an empty vector, the same as an empty file. Callers that
    // need content must test for it, as ThreeLayers does by its header length.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void InstallServices() {
    // The initialiser of a function static runs once, so the hooks and solvers are installed a
    // single time however many inputs call this. It must not reach InstallServices again itself,
    // since re-entering the initialisation of a static is undefined; seeding therefore comes after
    // it.
    static const bool installed = [] {
        ::setenv("CALVORA_REGISTRY_ROOT", WorkFile("registry").c_str(), 1);
        SetMessageBoxPresenter([](const std::string&, unsigned) { return kIdOk; });
        ProblemSpace::AppServices::Instance().SetUnattended(true);
        ModelSpace::GetModelFileHooks().showMessage = [](int) {};
        ModelSpace::GetModelHooks().messageBox = [](int, const std::string&, int) { return 1; };
        ModelSpace::GetModelHooks().showStatusMessage = [](std::string_view) {};
        ModelSpace::GetDxfHooks().fileError = [](const CFileException&) {};
        GetDataDocHooks().messageBox = [](unsigned, const std::string&, unsigned) { return kIdOk; };
        MeshSpace::InstallMesher();
        RegisterLabelKinds();
        SolverSpace::InstallSolvers();
        SolverSpace::InstallPostSolveStage();
        SolverSpaceStress::InstallStressSolver();
        SolverSpaceEddy::InstallHarmonicSolver();
        ShowSpace::InstallDerivativeSteps();
        ShowSpace::InstallRangeSteps();
        return true;
    }();
    (void)installed;
    // After the installation, once: building the seeds calls back here.
    static bool seeded = false;
    if (!seeded) {
        // Set before WriteSeeds runs: BuildSmallProblem calls InstallServices again, and with the
        // flag still false that nested call would start the seeds anew without end.
        seeded = true;
        if (const char* seeds = std::getenv("CALVORA_FUZZ_SEED_DIR"); seeds && *seeds)
            WriteSeeds(seeds);
    }
}

namespace {

// Stores the low byte first: 0x1234 becomes 34 12. The vector is not grown, so at + 1 must already
// lie inside it; the same holds for the four bytes of PutU32.
void PutU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// Everything after the header is taken as one layer's record. The result is the header with count
// and record size rewritten, three 4-byte times, then the record three times. For a record of 100
// bytes that is the header plus 12 plus 300 bytes.
std::vector<std::uint8_t> ThreeLayers(const std::vector<std::uint8_t>& steady) {
    const std::size_t head = ResultsFormat::kHeaderSize;
    // Without this test the iterators at begin() + head would run past the end of a short or empty
    // file.
    if (steady.size() < head) throw std::runtime_error("a results file without its header");
    const std::vector<std::uint8_t> record(steady.begin() + head, steady.end());
    std::vector<std::uint8_t> out(steady.begin(), steady.begin() + head);
    PutU16(out, 6 + 6, 3);                                           // the block's layer count
    PutU32(out, 6 + 16, static_cast<std::uint32_t>(record.size()));  // its record size
    for (float t : {0.0f, 0.5f, 1.0f}) {
        std::uint32_t bits;
        // Copies the float's bit pattern without converting its value: 1.0f gives 0x3F800000 and
        // is stored as 00 00 80 3F.
        std::memcpy(&bits, &t, 4);
        out.resize(out.size() + 4);
        PutU32(out, out.size() - 4, bits);
    }
    for (int i = 0; i < 3; ++i) out.insert(out.end(), record.begin(), record.end());
    return out;
}

namespace {

void PutText(std::vector<std::uint8_t>& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
}

// Seeds of the targets whose inputs are no file of a problem.
void WriteSmallSeeds(const std::string& folder) {
    const std::filesystem::path at(folder);
    // The single-instance channel's command texts.
    const std::string texts[] = {"[open(\"/home/u/a.pbm\")]",
                                 "[Open( \"/p/x\"\"y.pbm\" , bare )][close][open()]"};
    for (int i = 0; i < 2; ++i) {
        std::vector<std::uint8_t> b;
        PutText(b, texts[i]);
        WriteFile((at / ("command" + std::to_string(i) + ".dde")).string(), b);
    }
    // A help folder's tables: 16-bit length of "contexts.map", "contexts.map", "contexts.strings".
    {
        // The second number of each record is the offset of its string, counting the zero bytes.
        // The first string has 10 characters and its zero, so the next starts at 11; that one has
        // 17 and its zero, so the third starts at 29. Changing a string means recomputing the
        // offsets after it.
        const std::string strings =
            std::string("/start.htm") + '\0' + "/kinds/heat.htm#x" + '\0' + "/../secret.htm" + '\0';
        const std::uint32_t records[][2] = {{0x20001, 0}, {0x20002, 11}, {0x20003, 29}};
        std::vector<std::uint8_t> ivb(4);
        // The map opens with the size of its records in bytes, not their number: three records of
        // 8 bytes give 24. The length put before the map further down includes these four bytes
        // and is 28.
        PutU32(ivb, 0, sizeof records);
        for (const auto& r : records) {
            ivb.resize(ivb.size() + 8);
            PutU32(ivb, ivb.size() - 8, r[0]);
            PutU32(ivb, ivb.size() - 4, r[1]);
        }
        std::vector<std::uint8_t> b(2);
        PutU16(b, 0, static_cast<std::uint16_t>(ivb.size()));
        b.insert(b.end(), ivb.begin(), ivb.end());
        PutText(b, strings);
        WriteFile((at / "tables.help").string(), b);
    }
    // A hive with keys, values of every common type and a default value.
    {
        const std::string hive = (at / "registry.hive").string();
        // Removes a hive left by an earlier run, so the seed does not depend on what that one
        // held. An absent file is no error here.
        std::filesystem::remove(hive);
        RegistryStore store(hive);
        store.CreateKey("", "Software\\Calvora\\Calvex\\Settings");
        // The store lives on the stack, so the shared pointer gets a deleter that does nothing.
        // The key is declared after the store and is therefore destroyed before it.
        RegistryKey key =
            RegistryKey::Create(std::shared_ptr<RegistryStore>(&store, [](RegistryStore*) {}),
                                "Software\\Calvora\\Calvex\\Settings");
        key.SetDword("AppMaximized", 1);
        key.SetString("AppPosition", "(10,20,800,600)");
        key.SetString("", "default");
        key.SetMultiString("Recent", {"/home/u/a.pbm", "/home/u/b.pbm"});
        key.SetBinary("Blob", {0, 1, 2, 255});
        key.SetQword("Big", 0x0123456789ABCDEFull);
        key.CreateSubkey("\u0394\u03b9\u03ac\u03b3\u03c1\u03b1\u03bc\u03bc\u03b1");
    }
    // A picture state with settings and ranges for one problem type.
    {
        ShowSpace::PictureState state;
        state.problemType = 2;
        state.unitsPerMetre = 1000.0;
        state.modelRect = FloatRect{0.0f, 0.0f, 100.0f, 50.0f};
        state.visibleRect = FloatRect{-10.0f, -10.0f, 110.0f, 60.0f};
        state.pickTolerance = 0.5;
        state.layers = 3;
        state.colourQuantity = 1;
        WriteFile((at / "view.pst").string(), ShowSpace::BuildPictureStateImage(state, {}));
    }
    // Damages of the damaged-file solve: a flip in each file, a cut.
    const std::uint8_t damages[][4] = {
        {0, 0x50, 0x00, 0x01}, {1, 0x20, 0x00, 0x80}, {2, 0x10, 0x00, 0x04}, {0, 0x00, 0x02, 0x00}};
    // Each row is a whole input of the damaged-file solve. The last one has offset bytes 00 02,
    // which is 512, and a zero fourth byte, so it cuts the model to 512 bytes, taken modulo the
    // model's length.
    for (int i = 0; i < 4; ++i)
        WriteFile((at / ("damage" + std::to_string(i) + ".bin")).string(),
                  Bytes(damages[i], sizeof damages[i]));
}

}  // namespace

void WriteSeeds(const std::string& folder) {
    // This first build also creates the folder, which the later WriteFile calls need. The
    // electrostatic problem is left unsolved; its model, data and problem files are the seeds.
    BuildSmallProblem(SmallProblem::Kind::Electrostatic, folder, "square");
    const SmallProblem heat =
        BuildSmallProblem(SmallProblem::Kind::AxisymmetricHeat, folder, "heat");
    CProblemDoc* problem = OpenForBatch(heat.problemPath);
    if (problem == nullptr) throw std::runtime_error("the seed problem does not open");
    const bool solved = SolveAndPostSolve(*problem);
    // The document is closed before the outcome is tested, so the throw below does not leave it
    // open.
    CloseDocumentIfNoViews(problem);
    if (!solved) throw std::runtime_error("the seed problem does not solve");
    // If the solve left no results file, ReadFile returns nothing and ThreeLayers throws, so no
    // broken seed is written.
    WriteFile((std::filesystem::path(folder) / "heat_layers.res").string(),
              ThreeLayers(ReadFile(heat.resultsPath)));
    // The family results are solved in a folder of their own: only their
    // results files are seeds.
    const std::string work = (std::filesystem::path(folder) / "families").string();
    const struct {
        SmallProblem::Kind kind;
        const char* name;
    } families[] = {{SmallProblem::Kind::PlaneStress, "stress"},
                    {SmallProblem::Kind::AcMagnetics, "ac"}};
    for (const auto& family : families) {
        const SmallProblem files = BuildSmallProblem(family.kind, work, family.name);
        CProblemDoc* solvedProblem = OpenForBatch(files.problemPath);
        if (solvedProblem == nullptr) throw std::runtime_error("a seed problem does not open");
        const bool ok = SolveThroughDriver(*solvedProblem);
        // The text is copied while the document is still open, because the pointer must not be
        // used after the close that follows.
        const std::string why = solvedProblem->m_SolveResult.GetText();
        CloseDocumentIfNoViews(solvedProblem);
        if (!ok)
            throw std::runtime_error("the seed problem " + files.problemPath +
                                     " does not solve: " + why);
        WriteFile((std::filesystem::path(folder) / (std::string(family.name) + ".res")).string(),
                  ReadFile(files.resultsPath));
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    WriteSmallSeeds(folder);
}

SmallProblem BuildSmallProblem(SmallProblem::Kind kind, const std::string& folder,
                               const std::string& name) {
    InstallServices();
    std::filesystem::create_directories(folder);
    using Kind = SmallProblem::Kind;
    // A kind that is not named here falls through to 0, the electrostatic number. A new kind needs
    // an entry here, a case in the switch below and, if it has vertex data, a place in the Pin
    // condition.
    const int problemKind = kind == Kind::AxisymmetricHeat ? 2
                            : kind == Kind::PlaneStress    ? 4
                            : kind == Kind::AcMagnetics    ? 6
                                                           : 0;
    Examples::ProblemBuilder b(folder, problemKind, kind == Kind::AxisymmetricHeat ? 1 : 0);
    b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Cuts the unit square into two blocks at y = 0.4. The block labels rely on this: (0.5, 0.2)
    // lies below the cut and (0.5, 0.7) above it, and Pin sits on the cut's right end.
    b.Edge({0, 0.4}, {1, 0.4});
    b.Spacing(0.25);
    b.BlockLabel({0.5, 0.2}, "Lower");
    b.BlockLabel({0.5, 0.7}, "Upper");
    b.EdgeLabel("Ground", Examples::OnLineY(0));
    b.EdgeLabel("Plate", Examples::OnLineY(1));
    // The families without vertex data have no Pin.
    if (kind == Kind::AxisymmetricHeat || kind == Kind::Electrostatic)
        b.VertexLabel({1, 0.4}, "Pin");
    // Each label name placed above gets a record of the same name in the list for its shape, so a
    // renamed label must be renamed in every case too.
    switch (kind) {
        case Kind::AxisymmetricHeat:
            b.Data(CDataDoc::kAreaList, "Lower", Examples::Conductivity(50, 1000));
            b.Data(CDataDoc::kAreaList, "Upper", Examples::Conductivity(5));
            b.Data(CDataDoc::kEdgeList, "Ground", Examples::PrescribedTemperature(20));
            b.Data(CDataDoc::kEdgeList, "Plate", Examples::Convection(500, 80));
            b.Data(CDataDoc::kVertexList, "Pin", Examples::PrescribedVertex(40));
            break;
        case Kind::Electrostatic:
            b.Data(CDataDoc::kAreaList, "Lower", Examples::Permittivity(8.854e-12f));
            b.Data(CDataDoc::kAreaList, "Upper", Examples::Permittivity(4 * 8.854e-12f, 1e-9f));
            b.Data(CDataDoc::kEdgeList, "Ground", Examples::PrescribedEdge(0));
            b.Data(CDataDoc::kEdgeList, "Plate", Examples::PrescribedEdge(1));
            b.Data(CDataDoc::kVertexList, "Pin", Examples::PrescribedVertex(0.5f));
            break;
        case Kind::PlaneStress:
            b.Data(CDataDoc::kAreaList, "Lower", Examples::ElasticBlock(2.1e11f, 0.3f));
            b.Data(CDataDoc::kAreaList, "Upper", Examples::ElasticBlock(7e10f, 0.33f));
            b.Data(CDataDoc::kEdgeList, "Ground", Examples::SupportEdge(true, true));
            b.Data(CDataDoc::kEdgeList, "Plate", Examples::PressureEdge(1e6f));
            break;
        case Kind::AcMagnetics:
            b.Data(CDataDoc::kAreaList, "Lower", Examples::AcMaterial(1.0f, 5.8e7f));
            b.Data(CDataDoc::kAreaList, "Upper", Examples::AcMaterial(1.0f, 0.0f));
            b.Data(CDataDoc::kEdgeList, "Ground", Examples::AcPrescribed(0.0f));
            b.Data(CDataDoc::kEdgeList, "Plate", Examples::AcPrescribed(1e-3f));
            break;
    }
    b.Mesh();
    SmallProblem p;
    p.problemPath = b.Write(name);
    p.modelPath = b.File(name + ".mod");
    p.dataPath = b.File(name + Examples::DataExtension(problemKind));
    // Only the place of the results: nothing is solved here, and the caller must run a solve
    // before reading this path.
    p.resultsPath = b.File(name + ".res");
    return p;
}

bool SolveAndPostSolve(CProblemDoc& problem) {
    SolveDialog dialog;
    problem.m_bSolving = true;
    // Zero means success for both steps. The post-solve stage runs only when the solver succeeded,
    // since the second operand is not evaluated otherwise.
    const bool solved = SolverSpace::SolveLinearProblem(problem, &dialog) == 0 &&
                        SolverSpace::RunScalarPostSolveStage(problem, &dialog) == 0;
    problem.m_bSolving = false;
    return solved;
}

bool SolveThroughDriver(CProblemDoc& problem) {
    // Lives until the function returns, so it covers the whole solve. The outcome is then read
    // from the problem's solve result, where callers also find the reason for a failure.
    ProblemSpace::ScopedUnattended unattended(true);
    ProblemSpace::COneStepController controller;
    problem.SolveWithController(false, &controller);
    return !problem.m_SolveResult.Failed();
}

namespace {

// The bytes the program's documents write for the file, or false when it
// does not read. `stampAt`/`stampBytes`: what the writer fills with the
// time of writing.
bool Rewrite(const std::string& path, Bytes bytes, int dataKind, std::vector<std::uint8_t>* out,
             std::size_t* stampAt, std::size_t* stampBytes) {
    const std::string extension = std::filesystem::path(path).extension().string();
    const std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    *stampAt = 0;
    *stampBytes = 0;
    // A refusal while reading or while writing back gives false and leaves the output vector as it
    // was, because it is assigned last.
    return Refusable([&] {
        CMemFile in;
        in.Attach(input);
        in.SetFilePath(path);
        CMemFile written;
        written.SetFilePath(path);
        if (extension == ".kcr") {
            // Written back with its own stamp, so the bytes compare whole.
            const CircuitFileContent content = ReadCircuitFile(in);
            WriteCircuitFile(written, content.stamp, content.elements);
        } else if (extension == ".mod") {
            ModelSpace::CModelDocImpl doc;
            LoadModelFile(doc, in);
            SaveModelFile(doc, written);
            *stampAt = 6;
            *stampBytes = 4;
        } else if (extension == ".pbm") {
            CProblemDoc problem;
            problem.MakeScratch();
            problem.ReadProblemFile(in, path);
            problem.WriteProblemFile(written, path);
        } else {
            // Reached for every extension not named above, so the path must carry the right one;
            // dataKind matters in this branch alone.
            std::unique_ptr<CDataDoc> doc = CreateDataDocument(dataKind, true);
            doc->m_bAutoDelete = false;
            {
                CArchive ar(&in, CArchive::load);
                doc->Serialize(ar);
                ar.Close();
            }
            CArchive ar(&written, CArchive::store);
            doc->Serialize(ar);
            ar.Close();
        }
        *out = written.Detach();
    });
}

bool SameBytes(Bytes a, Bytes b, std::size_t stampAt, std::size_t stampBytes) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Positions inside the stamp are passed over in both files. With stampAt 6 and stampBytes
        // 4, bytes 6 to 9 may differ; with stampBytes 0 everything is compared.
        if (i >= stampAt && i < stampAt + stampBytes) continue;
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

// Refused bytes, damaged or original, give false. Both rewrites take the same path and so the same
// branch, which is why one pair of stamp variables can serve them both.
bool IsAnotherValidFile(const std::string& path, Bytes damaged, Bytes original, int dataKind) {
    std::vector<std::uint8_t> fromDamaged, fromOriginal;
    std::size_t at = 0, bytes = 0;
    if (!Rewrite(path, damaged, dataKind, &fromDamaged, &at, &bytes)) return false;
    if (!Rewrite(path, original, dataKind, &fromOriginal, &at, &bytes)) return false;
    // Checks first whether the writer reproduces the undamaged file. Only then is byte equality a
    // fair test of the damaged one: a value that reads and is written back unchanged passes, while
    // one the reader corrected or dropped does not.
    if (SameBytes(fromOriginal, original, at, bytes))
        return SameBytes(fromDamaged, damaged, at, bytes);
    // Here even the original comes back in other bytes, so the two rewritten forms are compared
    // instead. If they differ, the damage survived reading and the file counts as another one; if
    // they agree, the documents wrote the same content for both.
    return !SameBytes(fromDamaged, fromOriginal, at, bytes);
}

}  // namespace fuzz

#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "data/data_doc.h"
#include "data/label_kinds.h"
#include "examples/problem_builder.h"
#include "mesh/mesh_driver.h"
#include "model/dxf_export.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "post/local_values.h"
#include "post/point_location.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/stage_services.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"
#include "solver/solver.h"

namespace fuzz {

bool Refusable(const std::function<void()>& step) {
    try {
        step();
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

void Fault(const std::string& what) {
    std::fprintf(stderr, "fuzz fault: %s\n", what.c_str());
    std::abort();
}

namespace {

// The work folder lives as long as the process; a normal exit removes it.
struct Folder {
    std::filesystem::path path;
    Folder() {
        path =
            std::filesystem::temp_directory_path() / ("calvora-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::filesystem::path& WorkFolder() {
    static const Folder folder;
    return folder.path;
}

std::string WorkFile(const std::string& name) { return (WorkFolder() / name).string(); }

void WriteFile(const std::string& path, Bytes bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void InstallServices() {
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
        ShowSpace::InstallDerivativeSteps();
        ShowSpace::InstallRangeSteps();
        return true;
    }();
    (void)installed;
    // After the installation, once: building the seeds calls back here.
    static bool seeded = false;
    if (!seeded) {
        seeded = true;
        if (const char* seeds = std::getenv("CALVORA_FUZZ_SEED_DIR"); seeds && *seeds)
            WriteSeeds(seeds);
    }
}

namespace {

void PutU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> ThreeLayers(const std::vector<std::uint8_t>& steady) {
    const std::size_t head = ResultsFormat::kHeaderSize;
    if (steady.size() < head) throw std::runtime_error("a results file without its header");
    const std::vector<std::uint8_t> record(steady.begin() + head, steady.end());
    std::vector<std::uint8_t> out(steady.begin(), steady.begin() + head);
    PutU16(out, 6 + 6, 3);                                           // the block's layer count
    PutU32(out, 6 + 16, static_cast<std::uint32_t>(record.size()));  // its record size
    for (float t : {0.0f, 0.5f, 1.0f}) {
        std::uint32_t bits;
        std::memcpy(&bits, &t, 4);
        out.resize(out.size() + 4);
        PutU32(out, out.size() - 4, bits);
    }
    for (int i = 0; i < 3; ++i) out.insert(out.end(), record.begin(), record.end());
    return out;
}

void WriteSeeds(const std::string& folder) {
    BuildSmallProblem(SmallProblem::Kind::Electrostatic, folder, "square");
    const SmallProblem heat =
        BuildSmallProblem(SmallProblem::Kind::AxisymmetricHeat, folder, "heat");
    CProblemDoc* problem = OpenForBatch(heat.problemPath);
    if (problem == nullptr) throw std::runtime_error("the seed problem does not open");
    const bool solved = SolveAndPostSolve(*problem);
    CloseDocumentIfNoViews(problem);
    if (!solved) throw std::runtime_error("the seed problem does not solve");
    WriteFile((std::filesystem::path(folder) / "heat_layers.res").string(),
              ThreeLayers(ReadFile(heat.resultsPath)));
}

SmallProblem BuildSmallProblem(SmallProblem::Kind kind, const std::string& folder,
                               const std::string& name) {
    InstallServices();
    std::filesystem::create_directories(folder);
    const bool heat = kind == SmallProblem::Kind::AxisymmetricHeat;
    Examples::ProblemBuilder b(folder, heat ? 2 : 0, heat ? 1 : 0);
    b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    b.Edge({0, 0.4}, {1, 0.4});
    b.Spacing(0.25);
    b.BlockLabel({0.5, 0.2}, "Lower");
    b.BlockLabel({0.5, 0.7}, "Upper");
    b.EdgeLabel("Ground", Examples::OnLineY(0));
    b.EdgeLabel("Plate", Examples::OnLineY(1));
    b.VertexLabel({1, 0.4}, "Pin");
    if (heat) {
        b.Data(CDataDoc::kAreaList, "Lower", Examples::Conductivity(50, 1000));
        b.Data(CDataDoc::kAreaList, "Upper", Examples::Conductivity(5));
        b.Data(CDataDoc::kEdgeList, "Ground", Examples::PrescribedTemperature(20));
        b.Data(CDataDoc::kEdgeList, "Plate", Examples::Convection(500, 80));
        b.Data(CDataDoc::kVertexList, "Pin", Examples::PrescribedVertex(40));
    } else {
        b.Data(CDataDoc::kAreaList, "Lower", Examples::Permittivity(8.854e-12f));
        b.Data(CDataDoc::kAreaList, "Upper", Examples::Permittivity(4 * 8.854e-12f, 1e-9f));
        b.Data(CDataDoc::kEdgeList, "Ground", Examples::PrescribedEdge(0));
        b.Data(CDataDoc::kEdgeList, "Plate", Examples::PrescribedEdge(1));
        b.Data(CDataDoc::kVertexList, "Pin", Examples::PrescribedVertex(0.5f));
    }
    b.Mesh();
    SmallProblem p;
    p.problemPath = b.Write(name);
    p.modelPath = b.File(name + ".mod");
    p.dataPath = b.File(name + Examples::DataExtension(heat ? 2 : 0));
    p.resultsPath = b.File(name + ".res");
    return p;
}

bool SolveAndPostSolve(CProblemDoc& problem) {
    SolveDialog dialog;
    problem.m_bSolving = true;
    const bool solved = SolverSpace::SolveLinearProblem(problem, &dialog) == 0 &&
                        SolverSpace::RunScalarPostSolveStage(problem, &dialog) == 0;
    problem.m_bSolving = false;
    return solved;
}

}  // namespace fuzz

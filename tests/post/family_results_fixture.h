#pragma once
// A shipped stress or AC example solved in-process and opened in its
// family's results document (post/stress_results.h, post/eddy/harmonic_results.h),
// for the tests of those documents.
//
// SolvedFamily<Doc> builds the example in a fresh temporary folder, solves
// every problem of it in order (a linked example's source first) through
// the problem document's solve road, keeps the last problem open and opens
// a Doc on it. Reopen() opens another document on the same problem (after a
// test changed the files). Message boxes are answered OK while it lives:
// its presenter gives back the one before it, so several SolvedFamily
// objects must end in the reverse order of their making, or a later test
// of the process finds its boxes answered OK.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/label_kinds.h"
#include "examples/example_set.h"
#include "mesh/mesh_driver.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_controllers.h"
#include "solver/ac/ac_install.h"
#include "solver/import/import_stage.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"
#include "solver/stress/stress_solver.h"
#include "tests/temp_dir.h"

namespace family_test {

// What every solve of the examples needs, once per process.
inline void InstallFamilySolveServices() {
    static const bool installed = [] {
        MeshSpace::InstallMesher();
        RegisterLabelKinds();
        SolverSpace::InstallSolvers();
        SolverSpace::InstallPostSolveStage();
        SolverSpace::InstallImportStages();
        SolverSpaceStress::InstallStressSolver();
        SolverSpaceEddy::InstallHarmonicSolver();
        return true;
    }();
    (void)installed;
}

template <typename Doc>
class SolvedFamily {
  public:
    explicit SolvedFamily(const std::string& name) {
        ::setenv("CALVORA_REGISTRY_ROOT", m_dir.File("registry").c_str(), 1);
        InstallFamilySolveServices();
        m_pExample = Examples::FindExample(name);
        if (m_pExample == nullptr) {
            m_strError = "no example " + name;
            return;
        }
        m_strFolder = m_dir.File(name);
        try {
            std::filesystem::create_directories(m_strFolder);
            m_pExample->Build(m_strFolder, m_pExample->spacing);
        } catch (const std::exception& e) {
            m_strError = std::string("building: ") + e.what();
            return;
        }
        SolveAndOpen(m_pExample->Problems(m_strFolder));
    }
    // A problem of the test's own: `build` writes it into a fresh folder
    // `name` and answers its problem file's path; it is then solved and
    // opened as an example is. Example() is not there to ask.
    SolvedFamily(const std::string& name,
                 const std::function<std::string(const std::string& folder)>& build) {
        ::setenv("CALVORA_REGISTRY_ROOT", m_dir.File("registry").c_str(), 1);
        InstallFamilySolveServices();
        m_strFolder = m_dir.File(name);
        std::string problem;
        try {
            std::filesystem::create_directories(m_strFolder);
            problem = build(m_strFolder);
        } catch (const std::exception& e) {
            m_strError = std::string("building: ") + e.what();
            return;
        }
        SolveAndOpen({problem});
    }
    ~SolvedFamily() {
        m_pDoc.reset();
        if (m_pProblem != nullptr) CloseDocumentIfNoViews(m_pProblem);
    }
    SolvedFamily(const SolvedFamily&) = delete;
    SolvedFamily& operator=(const SolvedFamily&) = delete;

    // A new document on the solved problem; null when its open fails (the
    // failure is in LastOpenException() and LastOpenError()).
    std::unique_ptr<Doc> Reopen() {
        auto doc = std::make_unique<Doc>();
        doc->m_bAutoDelete = false;
        m_LastOpenException = nullptr;
        if (!doc->OpenFor(*m_pProblem)) {
            m_LastOpenException = doc->LastOpenException();
            m_strLastOpenError = doc->LastOpenError();
            return nullptr;
        }
        return doc;
    }

    bool Ok() const { return m_pDoc != nullptr; }
    const std::string& Error() const { return m_strError; }
    Doc& Document() { return *m_pDoc; }
    CProblemDoc& Problem() { return *m_pProblem; }
    const Examples::Example& Example() const { return *m_pExample; }
    const std::string& Folder() const { return m_strFolder; }
    std::string ResultsPath() const { return m_pExample->ResultsPath(m_strFolder); }
    std::string SourceResultsPath() const { return m_pExample->SourceResultsPath(m_strFolder); }
    std::string SourceDataPath() const { return m_pExample->SourceDataPath(m_strFolder); }
    std::exception_ptr LastOpenException() const { return m_LastOpenException; }
    const std::string& LastOpenError() const { return m_strLastOpenError; }

  private:
    // Solves the problems in order (a linked example's source first), keeps
    // the last one open and opens the Doc on it.
    void SolveAndOpen(const std::vector<std::string>& problems) {
        ProblemSpace::ScopedUnattended unattended(true);
        for (std::size_t i = 0; i < problems.size(); ++i) {
            CProblemDoc* problem = OpenForBatch(problems[i]);
            if (problem == nullptr) {
                m_strError = "did not open " + problems[i];
                return;
            }
            ProblemSpace::COneStepController controller;
            problem->SolveWithController(false, &controller);
            if (problem->m_SolveResult.Failed()) {
                m_strError = problems[i] + ": " + problem->m_SolveResult.GetText();
                CloseDocumentIfNoViews(problem);
                return;
            }
            if (i + 1 < problems.size()) {
                CloseDocumentIfNoViews(problem);
            } else {
                m_pProblem = problem;
            }
        }
        m_pDoc = Reopen();
        if (m_pDoc == nullptr) m_strError = "open failed: " + m_strLastOpenError;
    }

    test_support::TempDir m_dir;
    ScopedMessageBoxPresenter m_presenter{[](const std::string&, unsigned) { return kIdOk; }};
    const Examples::Example* m_pExample = nullptr;
    std::string m_strFolder;
    std::string m_strError;
    CProblemDoc* m_pProblem = nullptr;
    std::unique_ptr<Doc> m_pDoc;
    std::exception_ptr m_LastOpenException;
    std::string m_strLastOpenError;
};

// What a failed open threw.
enum class Thrown { Nothing, File14, Archive5, Other };

inline Thrown Classify(std::exception_ptr thrown, std::string* path = nullptr) {
    if (!thrown) return Thrown::Nothing;
    try {
        std::rethrow_exception(thrown);
    } catch (const CFileException& e) {
        if (path != nullptr) *path = e.m_strFileName;
        return e.m_cause == CFileException::endOfFile ? Thrown::File14 : Thrown::Other;
    } catch (const CArchiveException& e) {
        if (path != nullptr) *path = e.m_strFileName;
        return e.m_cause == CArchiveException::badIndex ? Thrown::Archive5 : Thrown::Other;
    } catch (...) {
        return Thrown::Other;
    }
}

// The bytes of a file, and a file written from bytes.
inline std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A damaged copy of a results file: what each row does to the bytes and
// what opening the result then throws.
struct Damage {
    const char* name;
    void (*apply)(std::vector<char>& bytes);
    Thrown expected;
};

inline const std::vector<Damage>& ResultsDamages() {
    static const std::vector<Damage> rows = {
        {"version 311 is newer",
         [](std::vector<char>& b) {
             b[4] = '1';
             b[5] = '1';
         },
         Thrown::Archive5},
        {"version 300 is older and read",
         [](std::vector<char>& b) {
             b[3] = '3';
             b[4] = '0';
             b[5] = '0';
         },
         Thrown::Nothing},
        {"43 bytes", [](std::vector<char>& b) { b.resize(43); }, Thrown::File14},
        {"header only, no layer", [](std::vector<char>& b) { b.resize(44); }, Thrown::Archive5},
        {"last value cut", [](std::vector<char>& b) { b.resize(b.size() - 4); }, Thrown::File14},
        {"half the layer", [](std::vector<char>& b) { b.resize(44 + (b.size() - 44) / 2); },
         Thrown::File14},
        {"a value too many", [](std::vector<char>& b) { b.insert(b.end(), 4, '\0'); },
         Thrown::Archive5},
        {"foreign signature",
         [](std::vector<char>& b) {
             b[0] = 'K';
             b[1] = 'M';
         },
         Thrown::Archive5},
        {"empty file", [](std::vector<char>& b) { b.clear(); }, Thrown::File14},
    };
    return rows;
}

}  // namespace family_test

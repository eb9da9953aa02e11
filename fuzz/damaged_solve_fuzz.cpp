// The damaged-file solve: the input damages one file of a small solved
// electrostatic problem (two materials, two plates, a fixed vertex) and the
// problem is solved again through its solve road (mesher, solver,
// post-solve stage). The solve must either fail clearly (a failure in the
// problem's solve result, no results file) or give the answer of the
// undamaged problem: every node where it was (within 1e-3 of the unit
// square: the readers let stored points lie 1e-4 of the model's size off
// their place), every potential within 1e-3 of the potential range. An answer that differs is wrong
// unless the damaged file is one the program could have written itself (read and written again it
// gives its own bytes, fuzz::IsAnotherValidFile): then it is another problem, not a damaged one.
//
// Input: byte 0 picks the file (0 the model, 1 the data, 2 the problem
// file, by its value modulo 3); bytes 1 and 2 a 16-bit little-endian offset
// (modulo the file's length), byte 3 a byte xor-ed into the file there or,
// when it is 0, a cut of the file to that length. One damage at a time: two
// could mix a change of a value with one the reader puts right, and no
// longer tell a damaged file from another valid one.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "examples/example_results.h"
#include "fuzz/fuzz_support.h"
#include "problem/problem_doc.h"

namespace {

struct Fixed {
    fuzz::SmallProblem files;
    std::vector<std::uint8_t> original[3];  // model, data, problem file
    std::vector<Examples::NodeResult> reference;
    double range = 0;
};

const std::string& PathOf(const Fixed& f, int which) {
    return which == 0 ? f.files.modelPath : which == 1 ? f.files.dataPath : f.files.problemPath;
}

Fixed& Problem() {
    static Fixed fixed = [] {
        Fixed f;
        f.files = fuzz::BuildSmallProblem(fuzz::SmallProblem::Kind::Electrostatic,
                                          fuzz::WorkFile("damaged"), "square");
        CProblemDoc* problem = OpenForBatch(f.files.problemPath);
        if (problem == nullptr || !fuzz::SolveThroughDriver(*problem))
            fuzz::Fault("the fixed problem does not solve");
        CloseDocumentIfNoViews(problem);
        for (int which = 0; which < 3; ++which)
            f.original[which] = fuzz::ReadFile(PathOf(f, which));
        f.reference = Examples::ReadExampleResults(f.files.modelPath, f.files.resultsPath);
        double low = 0, high = 0;
        for (const Examples::NodeResult& n : f.reference) {
            low = std::min(low, n.value);
            high = std::max(high, n.value);
        }
        f.range = high - low;
        return f;
    }();
    return fixed;
}

// What differs between the solve's results and the reference (empty: none).
std::string Difference(const Fixed& f) {
    std::vector<Examples::NodeResult> nodes;
    try {
        nodes = Examples::ReadExampleResults(f.files.modelPath, f.files.resultsPath);
    } catch (const std::runtime_error& e) {
        return std::string("the results do not read as the problem's: ") + e.what();
    }
    if (nodes.size() != f.reference.size())
        return std::to_string(nodes.size()) + " nodes where there were " +
               std::to_string(f.reference.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const Examples::NodeResult& a = nodes[k];
        const Examples::NodeResult& b = f.reference[k];
        // The readers let a stored point lie off its place by 1e-4 of the
        // model's size (float rounding with a wide margin); a move of that
        // order changes no answer beyond the potential's tolerance.
        if (std::fabs(a.x - b.x) > 1e-3 || std::fabs(a.y - b.y) > 1e-3)
            return "node " + std::to_string(k) + " moved from (" + std::to_string(b.x) + ", " +
                   std::to_string(b.y) + ") to (" + std::to_string(a.x) + ", " +
                   std::to_string(a.y) + ")";
        if (!(std::fabs(a.value - b.value) <= 1e-3 * f.range))
            return "node " + std::to_string(k) + " at (" + std::to_string(a.x) + ", " +
                   std::to_string(a.y) + ") holds " + std::to_string(a.value) + " for " +
                   std::to_string(b.value);
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    Fixed& f = Problem();
    if (size < 4) return 0;
    const int which = data[0] % 3;
    std::vector<std::uint8_t> damaged = f.original[which];
    if (damaged.empty()) return 0;
    const std::size_t offset = (data[1] | (data[2] << 8)) % damaged.size();
    if (data[3] == 0) {
        damaged.resize(offset);
    } else {
        damaged[offset] ^= data[3];
    }
    for (int file = 0; file < 3; ++file)
        fuzz::WriteFile(PathOf(f, file), file == which ? damaged : f.original[file]);
    std::error_code ec;
    std::filesystem::remove(f.files.resultsPath, ec);

    CProblemDoc* problem = OpenForBatch(f.files.problemPath);
    if (problem == nullptr) return 0;  // refused: a clear failure
    const bool solved = fuzz::SolveThroughDriver(*problem);
    const bool failureRecorded = problem->m_SolveResult.Failed();
    CloseDocumentIfNoViews(problem);
    if (!solved) {
        if (!failureRecorded) fuzz::Fault("a failed solve recorded no failure");
        if (std::filesystem::exists(f.files.resultsPath))
            fuzz::Fault("a failed solve left its results file");
        return 0;
    }
    const std::string difference = Difference(f);
    if (difference.empty()) return 0;
    if (fuzz::IsAnotherValidFile(PathOf(f, which), damaged, f.original[which], 0)) return 0;
    static const char* const kNames[3] = {"model", "data", "problem"};
    fuzz::Fault(std::string("a damaged ") + kNames[which] +
                " file solved to a wrong answer: " + difference);
}

#pragma once
// What every fuzz target shares: the line between a clean refusal and a
// fault, files in a private folder, quiet hooks, and the small problem that
// the solve and results targets put fuzzed files beside.
//
// A reader's clean refusal is one of the documented exceptions (the
// framework's file and archive exceptions, the formula errors, automation
// errors, the solver's and the stages' text errors). Everything else that
// leaves a target is a fault and ends the process: any other exception (a
// std::bad_alloc from a count nobody checked, a std::length_error, ...), and
// a CMemoryException, which readers never throw for bad input (a count too
// large for memory must be refused as a bad count, not tried).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

class CProblemDoc;

namespace fuzz {

using Bytes = std::span<const std::uint8_t>;

// Runs `step` and swallows a clean refusal; answers false after one, true
// when the step ran through. Any other exception goes on (the fuzzer reports
// it), a CMemoryException aborts with its message.
bool Refusable(const std::function<void()>& step);

// Ends the process with a message on standard error: an invariant of a
// reader that held no error was broken (a silently wrong answer).
[[noreturn]] void Fault(const std::string& what);

// The process's own folder for the files the targets write (removed at a
// normal exit), and the full path of `name` in it.
const std::filesystem::path& WorkFolder();
std::string WorkFile(const std::string& name);

// Writes the bytes to `path`, replacing the file.
void WriteFile(const std::string& path, Bytes bytes);
std::vector<std::uint8_t> ReadFile(const std::string& path);

// Installs, once per process, quiet answers for every message box and hook a
// reader may show (OK to every question), the unattended flag, the registry
// under the work folder, and the stages, solvers and post-processor steps a
// solve and a results document use.
void InstallServices();

// Writes the files of the small problems below into `folder` as seeds for
// the targets (scripts/fuzz has every target do it once when the
// environment names a folder in CALVORA_FUZZ_SEED_DIR): the electrostatic
// problem (square.mod, square.des, square.pbm), the solved heat problem
// (heat.mod, heat.dht, heat.pbm, heat.res), plus heat_layers.res, its
// results as a transient file of three layers, and the results of the
// solved stress and AC problems (stress.res, ac.res).
void WriteSeeds(const std::string& folder);

// The steady results file `steady` as a transient file of three layers at
// times 0, 0.5 and 1, each layer a copy of its record.
std::vector<std::uint8_t> ThreeLayers(const std::vector<std::uint8_t>& steady);

// A small meshed problem written into the work folder: a unit square split
// at y = 0.4 into the blocks "Lower" and "Upper", edges "Ground" (y = 0) and
// "Plate" (y = 1), vertex "Pin" at (1, 0.4); about forty mesh nodes. The
// kinds below give each label its data; all of them share the model file.
struct SmallProblem {
    enum class Kind {
        Electrostatic,     // kind 0, plane: permittivities, 0 V and 1 V, Pin 0.5 V
        AxisymmetricHeat,  // kind 2, axisymmetric: conductivities, a fixed
                           // temperature, convection, Pin as a fixed temperature
        PlaneStress,       // kind 4, plane stress: steel and aluminium, Ground
                           // held, a pressure on Plate; no vertex Pin
        AcMagnetics        // kind 6, plane: copper below, air above, 0 on
                           // Ground, 1e-3 Wb/m on Plate; no vertex Pin
    };
    std::string problemPath;
    std::string modelPath;
    std::string dataPath;
    std::string resultsPath;
};

// Builds the problem of `kind` into `folder` (created when missing) under
// `name` (files <name>.mod, the data file and <name>.pbm). Throws
// std::runtime_error when the build fails (a fault of the set-up, not of an
// input).
SmallProblem BuildSmallProblem(SmallProblem::Kind kind, const std::string& folder,
                               const std::string& name);

// Solves an opened problem in-process as a batch solve does, without the
// mesher: the linear solver, then the post-solve stage. True when both
// succeeded; a failure is in the problem's solve result.
bool SolveAndPostSolve(CProblemDoc& problem);

// Whether a damaged model (".mod"), problem (".pbm"), circuit (".kcr") or data file (the
// data extensions of the kinds; `dataKind` the problem kind it belongs to)
// is another valid file rather than a damaged one: it reads, and it holds
// what the program's own documents write back unchanged (read and written
// again it gives its own bytes, time stamps aside), so the program could
// have written it itself. When `original` is not written back unchanged
// (a file of an older layout), the damaged file counts as another valid
// file when it reads and is written as something other than the original
// is. A valid file of another problem may give another answer; no reader
// can tell it from the one meant.
bool IsAnotherValidFile(const std::string& path, Bytes damaged, Bytes original, int dataKind = 0);

// Solves an opened problem of any kind through its solve road (the stage
// table InstallServices fills: mesher, solvers of every family, post-solve
// stages), unattended, one step. True when it succeeded; a failure is in
// the problem's solve result.
bool SolveThroughDriver(CProblemDoc& problem);

}  // namespace fuzz

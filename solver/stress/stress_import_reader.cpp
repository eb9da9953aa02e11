/*
 * Reads nodal forces from an import file and adds them to a stress system's right-hand side.
 * Reading refuses the file on its length, then its header, then its values, so a caller receives
 * either a complete set of finite loads or an exception. Adding is a separate step and depends on
 * the loads being in the system's own node numbering.
 */
#include "solver/stress/stress_import_reader.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/file_header.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "problem/results_file.h"
#include "solver/stress/stress_system.h"

namespace SolverSpaceStress {

namespace {

constexpr std::uint64_t kBytesPerNode = 8;

// Assembles the value byte by byte from little-endian order, so the result does not depend on the
// host's byte order; memcpy reinterprets the bits without breaking aliasing rules.
float F32At(const std::uint8_t* p) {
    const std::uint32_t bits =
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

std::vector<std::array<double, 2>> ReadStressImportFile(CFile& file, std::int32_t nodeCount,
                                                        const std::string& name) {
    // This must come before the size is computed: a negative count cast to unsigned would wrap to
    // a huge number.
    if (nodeCount < 0) ThrowBadIndex(name, "negative node count " + std::to_string(nodeCount));
    // The length first: a file of another size is refused whatever its
    // header says, before anything of it is read.
    const std::uint64_t expected =
        ResultsFormat::kHeaderSize + kBytesPerNode * static_cast<std::uint64_t>(nodeCount);
    // With the 44-byte header and 3 nodes, the length must be 44 + 24 = 68 bytes.
    const std::uint64_t length = file.GetLength();
    if (length != expected) {
        ThrowBadIndex(name, "the import file has " + std::to_string(length) +
                                " bytes where the problem's " + std::to_string(nodeCount) +
                                " nodes take " + std::to_string(expected));
    }
    file.SeekToBegin();
    const ResultsHeader header = ReadResultsHeader(file);
    if (header.layerCount != 0 || header.recordSize != 0) {
        ThrowBadIndex(name, "the import file's header gives " + std::to_string(header.layerCount) +
                                " layers of " + std::to_string(header.recordSize) +
                                " bytes (an import file has neither)");
    }
    // The length check above bounds this allocation by the real size of the file. Zero nodes leave
    // it empty, and nothing is read.
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(expected - ResultsFormat::kHeaderSize));
    if (!bytes.empty()) ReadFileExact(file, bytes.data(), bytes.size());
    std::vector<std::array<double, 2>> loads(static_cast<std::size_t>(nodeCount));
    for (std::size_t node = 0; node < loads.size(); ++node) {
        const std::uint8_t* p = bytes.data() + kBytesPerNode * node;
        const float fx = F32At(p), fy = F32At(p + 4);
        // A NaN or infinity let through here would spread through the solve to displacements at
        // other nodes.
        if (!std::isfinite(fx) || !std::isfinite(fy)) {
            ThrowBadIndex(name, "the import file's load of node " + std::to_string(node) +
                                    " is not a finite number");
        }
        loads[node] = {fx, fy};
    }
    return loads;
}

void AddImportedLoads(StressSystem& system, const std::vector<std::array<double, 2>>& loads) {
    // Equal counts are all that can be checked here; a different node order of the same size would
    // go unnoticed.
    if (loads.size() != static_cast<std::size_t>(system.NodeCount()))
        throw std::invalid_argument("imported loads for " + std::to_string(loads.size()) +
                                    " nodes given to a system of " +
                                    std::to_string(system.NodeCount()));
    for (std::size_t node = 0; node < loads.size(); ++node) {
        const auto& f = loads[node];
        // Nodes without a load are skipped, since adding zero changes nothing.
        if (f[0] != 0.0 || f[1] != 0.0)
            system.AddForce(static_cast<std::int32_t>(node), f[0], f[1]);
    }
}

}  // namespace SolverSpaceStress

/*
 * Reads the steady clock at construction and again at destruction, where the elapsed time is
 * formatted and appended, so the object's scope is the span measured.
 */
#include "solver/stage_times.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "solver/parallel_chunks.h"

namespace SolverSpace {

StageTimer::StageTimer(const char* stage)
    : m_stage(stage), m_start(std::chrono::steady_clock::now()) {}

StageTimer::~StageTimer() {
    const char* path = std::getenv("CALVORA_SOLVE_TIMES");
    if (path == nullptr || *path == '\0') return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    char line[128];
    const int n =
        std::snprintf(line, sizeof line, "%s %.6f threads %d\n", m_stage, seconds, SlotCount());
    // snprintf returns the length the whole line needs: at 128 or more it was cut and lost its
    // newline, so nothing is written.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof line) return;
    // One write of one short line with O_APPEND: lines of several processes
    // never mix.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line, static_cast<std::size_t>(n));
    ::close(fd);
}

}  // namespace SolverSpace

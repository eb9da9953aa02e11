#pragma once
// Process figures and the problem folder shared by the stress and AC solver
// benchmarks: peak and present resident memory from /proc/self/status, a
// reset of the peak so that the next reading covers what follows only, and
// the folder the problem files are written to (a temporary one removed at
// exit, or CALVORA_BENCH_DIR, kept and reused).

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace BenchProcess {

// A field of /proc/self/status in MB ("VmHWM:" the peak resident size,
// "VmRSS:" the present one); 0 where the file cannot be read.
inline double StatusMB(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0.0;
    char line[256];
    double kb = 0.0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, length) == 0) kb = std::atof(line + length);
    }
    std::fclose(f);
    return kb / 1024.0;
}

inline double PeakResidentMB() { return StatusMB("VmHWM:"); }
inline double ResidentMB() { return StatusMB("VmRSS:"); }

// Gives freed heap back to the system and resets the peak resident size to
// the present one.
inline void ResetPeakResident() {
    malloc_trim(0);
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// A fresh private folder "<temporary folder>/<stem>XXXXXX" (mkdtemp): a
// folder someone else placed in the shared temporary folder is never
// written into. Ends the benchmark with a message when none can be made.
inline std::string MakeTempFolder(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary folder %s\n", pattern.c_str());
        std::exit(1);
    }
    return pattern;
}

// The folder of the problem files: CALVORA_BENCH_DIR when set (kept), else
// a fresh temporary folder named after `stem` (MakeTempFolder), removed at
// exit.
class BenchFolder {
  public:
    explicit BenchFolder(const std::string& stem) {
        namespace fs = std::filesystem;
        if (const char* keep = std::getenv("CALVORA_BENCH_DIR"); keep != nullptr && *keep) {
            m_path = keep;
            m_keep = true;
        } else {
            m_path = MakeTempFolder(stem);
        }
        fs::create_directories(m_path);
    }
    ~BenchFolder() {
        std::error_code ec;
        if (!m_keep) std::filesystem::remove_all(m_path, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
    bool m_keep = false;
};

}  // namespace BenchProcess

#pragma once
// A fresh folder under the system's temporary folder for one test, removed
// with all it holds when the object goes out of scope.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace test_support {

class TempDir {
  public:
    // The folder is made new (mkdtemp): a folder left behind by a killed
    // test process whose id the system has since given to this one is never
    // taken over with what it holds. Its name keeps the process id and a
    // counter, so a folder left behind tells which run made it.
    TempDir() {
        static std::atomic<int> counter{0};
        std::string pattern = (std::filesystem::temp_directory_path() /
                               ("calvora-test-" + std::to_string(::getpid()) + "-" +
                                std::to_string(counter++) + "-XXXXXX"))
                                  .lexically_normal()
                                  .string();
        // Private (0700), as a runtime folder must be: a program started in
        // it keeps its sockets there and never meets another test's.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The full path of `name` inside the folder.
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

    // Writes `bytes` to a new file `name` in the folder and returns its path.
    std::string Make(const std::string& name, const std::string& bytes) const {
        const std::string path = File(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

  private:
    std::filesystem::path m_path;
};

}  // namespace test_support

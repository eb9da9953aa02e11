#pragma once
// A fresh folder under the system's temporary folder for one test, removed
// with all it holds when the object goes out of scope.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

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
    // A program a test started may still be ending and write a lock or its
    // settings into the folder while it is removed (the removal then fails
    // with a folder not empty): the removal is tried again for a while.
    ~TempDir() {
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::error_code ec;
            std::filesystem::remove_all(m_path, ec);
            if (!ec && !std::filesystem::exists(m_path, ec)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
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

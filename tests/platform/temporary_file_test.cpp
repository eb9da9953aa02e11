#include "platform/temporary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

void WriteRaw(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadRaw(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned ModeOf(const fs::path& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

unsigned NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

// The names in `folder` other than `keep`.
std::vector<std::string> OtherNames(const fs::path& folder, const std::vector<std::string>& keep) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) names.push_back(name);
    }
    return names;
}

// Whatever stands under the name a file replaces, the new file takes its
// place as a regular file: a link is replaced, never followed (the file it
// leads to, someone else's, keeps its bytes and mode), and the new file
// keeps the mode of a regular file it replaces.
TEST(ReplacingFile, ReplacesWhatStandsUnderTheNameAndNeverWritesThroughALink) {
    struct Row {
        const char* name;
        std::function<void(const fs::path& target, const fs::path& victim)> place;
        unsigned mode;  // of the committed file; 0: a new file's
    };
    const Row rows[] = {
        {"nothing", [](const fs::path&, const fs::path&) {}, 0},
        {"a regular file of mode 0640",
         [](const fs::path& target, const fs::path&) {
             WriteRaw(target, "old");
             fs::permissions(target, static_cast<fs::perms>(0640), fs::perm_options::replace);
         },
         0640},
        {"a link to another's file",
         [](const fs::path& target, const fs::path& victim) { fs::create_symlink(victim, target); },
         0},
        {"a link to nowhere",
         [](const fs::path& target, const fs::path&) {
             fs::create_symlink(target.parent_path() / "nowhere", target);
         },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const fs::path target = dir.Path() / "coaxial.res";
        const fs::path victim = dir.Path() / "victim.txt";
        WriteRaw(victim, "the victim's own file");
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace);
        row.place(target, victim);

        ReplacingFile file;
        CFileException error;
        ASSERT_TRUE(file.Create(target.string(), CFile::shareExclusive, &error)) << error.what();
        EXPECT_EQ(file.GetFilePath(), target.string()) << "errors name the file the user named";
        EXPECT_NE(file.TemporaryPath(), target.string());
        EXPECT_EQ(fs::path(file.TemporaryPath()).parent_path(), dir.Path());
        // The new file was made new: no link leads to it.
        EXPECT_FALSE(fs::is_symlink(file.TemporaryPath()));
        file.Write("new results", 11);
        // Until the commit, nothing under the name has changed.
        EXPECT_EQ(ReadRaw(victim), "the victim's own file");
        file.Commit();

        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_TRUE(fs::is_regular_file(target));
        EXPECT_EQ(ReadRaw(target), "new results");
        EXPECT_EQ(ModeOf(target), row.mode != 0 ? row.mode : NewFileMode());
        EXPECT_EQ(ReadRaw(victim), "the victim's own file");
        EXPECT_EQ(ModeOf(victim), 0600u);
        EXPECT_TRUE(file.TemporaryPath().empty());
        const std::vector<std::string> left = OtherNames(dir.Path(), {"coaxial.res", "victim.txt"});
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// A file not committed leaves the old one as it was, and nothing beside
// it: dropped, discarded, or given up when a write fails.
TEST(ReplacingFile, AFileNeverCommittedLeavesTheOldOneWhole) {
    struct Row {
        const char* name;
        std::function<void(const fs::path& target)> write;
    };
    const Row rows[] = {
        {"dropped",
         [](const fs::path& target) {
             ReplacingFile file(target.string());
             file.Write("half", 4);
         }},
        {"discarded",
         [](const fs::path& target) {
             ReplacingFile file(target.string());
             file.Write("half", 4);
             file.Discard();
             EXPECT_FALSE(file.IsOpen());
             file.Discard();
         }},
        {"an exception on the way",
         [](const fs::path& target) {
             try {
                 ReplacingFile file(target.string());
                 file.Write("half", 4);
                 throw CFileException(CFileException::diskFull, ENOSPC, target.string());
             } catch (const CFileException&) {
             }
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const fs::path target = dir.Path() / "model.mod";
        WriteRaw(target, "the old model");
        row.write(target);
        EXPECT_EQ(ReadRaw(target), "the old model");
        const std::vector<std::string> left = OtherNames(dir.Path(), {"model.mod"});
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// A writer killed halfway (the process dies: no destructor runs) leaves
// the old file readable and whole; only the hidden new file stays.
TEST(ReplacingFile, AWriterKilledHalfwayLeavesTheOldFileWhole) {
    TempDir dir;
    const fs::path target = dir.Path() / "coaxial.res";
    const std::string old(100000, 'o');
    WriteRaw(target, old);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ReplacingFile file(target.string());
        const std::string half(50000, 'n');
        file.Write(half.data(), static_cast<unsigned>(half.size()));
        (void)!::write(ready[1], "w", 1);
        // Killed with the file half written: what a crash or a kill leaves.
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the child wrote half of the file";
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(ReadRaw(target), old);
    const std::vector<std::string> left = OtherNames(dir.Path(), {"coaxial.res"});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".coaxial.res.saving-", 0), 0u) << left[0];
    EXPECT_EQ(fs::file_size(dir.Path() / left[0]), 50000u);
}

// A folder the user cannot write is refused before anything is written,
// in words naming the file. Run as root, the refusal is checked as a user
// without rights over the folder (a child that gives up root).
TEST(ReplacingFile, AFolderTheUserCannotWriteIsRefusedBeforeAnyWrite) {
    TempDir dir;
    const fs::path folder = dir.Path() / "theirs";
    fs::create_directory(folder);
    const fs::path target = folder / "coaxial.res";
    WriteRaw(target, "old");
    fs::permissions(folder, static_cast<fs::perms>(0755), fs::perm_options::replace);
    fs::permissions(dir.Path(), static_cast<fs::perms>(0755), fs::perm_options::replace);
    fs::permissions(target, static_cast<fs::perms>(0666), fs::perm_options::replace);

    // Answers "<created><cause>|<text>" from the attempt.
    const auto attempt = [&target]() {
        ReplacingFile file;
        CFileException error;
        const bool created = file.Create(target.string(), CFile::shareExclusive, &error);
        return std::string(created ? "1" : "0") + std::to_string(error.m_cause) + "|" +
               error.what();
    };
    std::string answer;
    if (::geteuid() == 0) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            constexpr uid_t kNobody = 65534;
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
            const std::string text = attempt();
            (void)!::write(pipeFds[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            answer.append(buffer, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child gave up root";
    } else {
        fs::permissions(folder, static_cast<fs::perms>(0555), fs::perm_options::replace);
        answer = attempt();
        fs::permissions(folder, static_cast<fs::perms>(0755), fs::perm_options::replace);
    }
    EXPECT_EQ(answer.substr(0, 2), "0" + std::to_string(CFileException::accessDenied)) << answer;
    EXPECT_NE(answer.find(target.string()), std::string::npos) << answer;
    EXPECT_EQ(ReadRaw(target), "old");
    EXPECT_TRUE(OtherNames(folder, {"coaxial.res"}).empty());
}

// A file released is closed and left under its own name for the caller;
// the target is untouched.
TEST(ReplacingFile, ReleaseHandsTheNewFileOn) {
    TempDir dir;
    const fs::path target = dir.Path() / "coaxial.res";
    WriteRaw(target, "old");
    std::string handed;
    {
        ReplacingFile file(target.string());
        file.Write("stage", 5);
        handed = file.Release();
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(ReadRaw(handed), "stage");
    EXPECT_EQ(ReadRaw(target), "old");
    EXPECT_EQ(ModeOf(handed), 0600u) << "owner-only until it replaces a file";
}

}  // namespace

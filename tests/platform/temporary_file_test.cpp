#include "platform/temporary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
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

// The form a writer's hidden new file takes, checked letter by letter:
// ".<target's name>.saving-", 16 letters and digits, ".calvora-part".
bool IsWritersForm(const std::string& name, const std::string& target) {
    const std::string head = "." + target + ".saving-";
    const std::string tail = ".calvora-part";
    if (name.size() != head.size() + 16 + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string random = name.substr(head.size(), 16);
    return std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// The two ways a new file is made: unnamed where the file system has them,
// under a random hidden name where it has not.
struct Way {
    const char* name;
    bool unnamed;
};
constexpr Way kWays[] = {{"unnamed new file", true}, {"named new file", false}};

// Sets the way new files are made for a scope.
class ScopedWay {
  public:
    explicit ScopedWay(const Way& way)
        : m_previous(TemporaryFile::SetUnnamedFilesForTesting(way.unnamed)) {}
    ~ScopedWay() { TemporaryFile::SetUnnamedFilesForTesting(m_previous); }
    ScopedWay(const ScopedWay&) = delete;
    ScopedWay& operator=(const ScopedWay&) = delete;

  private:
    bool m_previous;
};

// Installs a name hook for a scope.
class ScopedNameHook {
  public:
    explicit ScopedNameHook(TemporaryFile::NameHook hook)
        : m_previous(TemporaryFile::SetNameHookForTesting(std::move(hook))) {}
    ~ScopedNameHook() { TemporaryFile::SetNameHookForTesting(std::move(m_previous)); }
    ScopedNameHook(const ScopedNameHook&) = delete;
    ScopedNameHook& operator=(const ScopedNameHook&) = delete;

  private:
    TemporaryFile::NameHook m_previous;
};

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
    for (const Way& way : kWays) {
        const ScopedWay scopedWay(way);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(way.name) + ", " + row.name);
            TempDir dir;
            const fs::path target = dir.Path() / "coaxial.res";
            const fs::path victim = dir.Path() / "victim.txt";
            WriteRaw(victim, "the victim's own file");
            fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace);
            row.place(target, victim);

            ReplacingFile file;
            CFileException error;
            ASSERT_TRUE(file.Create(target.string(), CFile::shareExclusive, &error))
                << error.what();
            EXPECT_EQ(file.GetFilePath(), target.string()) << "errors name the file the user named";
            const std::vector<std::string> during =
                OtherNames(dir.Path(), {"coaxial.res", "victim.txt"});
            if (way.unnamed) {
                EXPECT_TRUE(file.TemporaryPath().empty());
                EXPECT_TRUE(during.empty()) << "an unnamed file shows no name while written";
            } else {
                EXPECT_EQ(fs::path(file.TemporaryPath()).parent_path(), dir.Path());
                ASSERT_EQ(during.size(), 1u);
                EXPECT_TRUE(IsWritersForm(during[0], "coaxial.res")) << during[0];
                // The new file was made new: no link leads to it.
                EXPECT_FALSE(fs::is_symlink(file.TemporaryPath()));
            }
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
            const std::vector<std::string> left =
                OtherNames(dir.Path(), {"coaxial.res", "victim.txt"});
            EXPECT_TRUE(left.empty()) << left.front();
        }
    }
}

// Another user who can write the folder puts something under the new
// file's name (a link to one of the user's files, or a file of their own
// with another mode) while it is written, or just before its rename. The
// writer never changes or moves in what was put there through its own
// steps: the user's file keeps its bytes and mode, the other file its
// mode, and the save fails in words naming the target. Put there while
// the file is written, the target keeps its old bytes too.
TEST(ReplacingFile, WhatAnotherUserPutsAtTheNewFilesNameIsNeverWrittenOrTaken) {
    struct Put {
        const char* name;
        std::function<void(const fs::path& at, const fs::path& victim)> put;
        int planted;  // files of the other user's bytes in the folder afterwards
    };
    const Put puts[] = {
        {"a link to the user's 0600 file",
         [](const fs::path& at, const fs::path& victim) {
             const fs::path link = at.parent_path() / "swap-link";
             fs::create_symlink(victim, link);
             fs::rename(link, at);
         },
         0},
        {"another's file of mode 0666",
         [](const fs::path& at, const fs::path&) {
             const fs::path other = at.parent_path() / "swap-file";
             WriteRaw(other, "planted");
             fs::permissions(other, static_cast<fs::perms>(0666), fs::perm_options::replace);
             if (::geteuid() == 0) EXPECT_EQ(::chown(other.c_str(), 65534, 65534), 0);
             fs::rename(other, at);
         },
         1},
    };
    struct Moment {
        const char* name;
        TemporaryFile::NameMoment moment;
        bool targetKept;  // the old target is still there afterwards
    };
    const Moment moments[] = {
        {"while it is written", TemporaryFile::NameMoment::kNamed, true},
        {"just before its rename", TemporaryFile::NameMoment::kRenaming, false},
    };
    for (const Way& way : kWays) {
        const ScopedWay scopedWay(way);
        for (const Moment& moment : moments) {
            for (const Put& put : puts) {
                SCOPED_TRACE(std::string(way.name) + ", " + moment.name + ", " + put.name);
                TempDir dir;
                const fs::path target = dir.Path() / "coaxial.mod";
                const fs::path victim = dir.Path() / "private.txt";
                WriteRaw(victim, "victim private\n");
                fs::permissions(victim, static_cast<fs::perms>(0600), fs::perm_options::replace);
                WriteRaw(target, "the old model");
                fs::permissions(target, static_cast<fs::perms>(0644), fs::perm_options::replace);
                int swaps = 0;
                std::string swappedAt;
                const ScopedNameHook hook(
                    [&](const std::string& path, TemporaryFile::NameMoment at) {
                        if (at != moment.moment || swaps++ != 0) return;
                        swappedAt = path;
                        put.put(path, victim);
                    });
                std::string failure;
                try {
                    ReplacingFile file(target.string());
                    file.Write("the new model", 13);
                    file.Commit();
                } catch (const CFileException& e) {
                    failure = e.what();
                }
                EXPECT_EQ(swaps, 1) << "the hook met the moment once";
                EXPECT_NE(failure.find(target.string()), std::string::npos) << failure;
                EXPECT_NE(failure.find("not saved"), std::string::npos) << failure;
                EXPECT_EQ(ReadRaw(victim), "victim private\n");
                EXPECT_EQ(ModeOf(victim), 0600u);
                if (moment.targetKept) {
                    EXPECT_EQ(ReadRaw(target), "the old model");
                    EXPECT_EQ(ModeOf(target), 0644u);
                    EXPECT_FALSE(fs::is_symlink(target));
                    // What was put there stays as it was put.
                    EXPECT_TRUE(fs::exists(fs::symlink_status(swappedAt)));
                }
                // Wherever the planted file went, it kept its mode and bytes.
                int planted = 0;
                for (const auto& entry : fs::directory_iterator(dir.Path())) {
                    if (fs::is_symlink(entry.symlink_status())) continue;
                    if (ReadRaw(entry.path()) != "planted") continue;
                    ++planted;
                    EXPECT_EQ(ModeOf(entry.path()), 0666u) << entry.path();
                }
                EXPECT_EQ(planted, put.planted);
            }
        }
    }
}

// The new file takes the permissions of the file it replaces only when
// that is the user's own regular file: another user's mode is never
// copied (it would hand that user's choice of rights over the user's
// bytes to them).
TEST(ReplacingFile, TakesTheModeOfTheUsersOwnFileOnly) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file can only be made by root: run as root";
    struct Row {
        const char* name;
        uid_t owner;
        unsigned mode;
        unsigned expected;  // 0: a new file's
    };
    const Row rows[] = {
        {"the user's own 0640 file", 0, 0640, 0640},
        {"the user's own 0606 file", 0, 0606, 0606},
        {"another user's 0666 file", 65534, 0666, 0},
        {"another user's 0606 file", 65534, 0606, 0},
    };
    for (const Way& way : kWays) {
        const ScopedWay scopedWay(way);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(way.name) + ", " + row.name);
            TempDir dir;
            const fs::path target = dir.Path() / "coaxial.res";
            WriteRaw(target, "old");
            fs::permissions(target, static_cast<fs::perms>(row.mode), fs::perm_options::replace);
            ASSERT_EQ(::chown(target.c_str(), row.owner, row.owner), 0);
            const unsigned expected = row.expected != 0 ? row.expected : NewFileMode();
            EXPECT_EQ(TemporaryFile::ReplacementMode(target.string()), expected);
            TemporaryFile::ReplaceContents(target.string(), "new");
            EXPECT_EQ(ReadRaw(target), "new");
            EXPECT_EQ(ModeOf(target), expected);
        }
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
// the old file readable and whole. An unnamed new file leaves nothing; a
// named one leaves its hidden file, which a later writer in the folder
// removes once it is stale.
TEST(ReplacingFile, AWriterKilledHalfwayLeavesTheOldFileWhole) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        const ScopedWay scopedWay(way);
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
        if (way.unnamed) {
            EXPECT_TRUE(left.empty()) << left.front();
            continue;
        }
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(IsWritersForm(left[0], "coaxial.res")) << left[0];
        EXPECT_EQ(fs::file_size(dir.Path() / left[0]), 50000u);
        // Untouched for an hour, the dead writer's file is stale: the next
        // writer in the folder removes it, the name as the writer made it.
        const std::time_t hourAgo = std::time(nullptr) - 3600;
        const timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir.Path() / left[0]).c_str(), times, AT_SYMLINK_NOFOLLOW),
                  0);
        TemporaryFile::ReplaceContents(target.string(), "new");
        EXPECT_TRUE(OtherNames(dir.Path(), {"coaxial.res"}).empty());
        EXPECT_EQ(ReadRaw(target), "new");
    }
}

// A writer's hidden name fits the folder whatever the target's length: the
// target's name in it is cut where the whole would pass the 255 bytes a
// folder takes, never inside a character, and the name keeps the writer's
// form, so the sweep still knows it.
TEST(ReplacingFile, AHiddenNameFitsTheFolderForTheLongestNames) {
    struct Row {
        const char* name;
        std::string target;
    };
    std::string accented;
    for (int i = 0; i < 127; ++i) accented += "\xC3\xA9";  // 254 bytes of "é"
    const Row rows[] = {
        {"a short name", "coaxial.res"},
        {"255 bytes", std::string(251, 'm') + ".res"},
        {"two-byte characters up to 254 bytes", accented},
    };
    const ScopedWay named(kWays[1]);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const fs::path target = dir.Path() / row.target;
        std::vector<std::string> seen;
        const ScopedNameHook hook([&seen](const std::string& path, TemporaryFile::NameMoment) {
            seen.push_back(fs::path(path).filename().string());
        });
        TemporaryFile::ReplaceContents(target.string(), "bytes");
        EXPECT_EQ(ReadRaw(target), "bytes");
        ASSERT_FALSE(seen.empty());
        const std::string& hidden = seen.front();
        EXPECT_LE(hidden.size(), 255u);
        EXPECT_TRUE(TemporaryFile::IsWritersName(hidden)) << hidden;
        const std::size_t cut = hidden.rfind(".saving-");
        ASSERT_NE(cut, std::string::npos);
        const std::string kept = hidden.substr(1, cut - 1);
        EXPECT_EQ(row.target.compare(0, kept.size(), kept), 0) << "the target's name, cut";
        EXPECT_TRUE(kept.size() == row.target.size() ||
                    (static_cast<unsigned char>(row.target[kept.size()]) & 0xC0) != 0x80)
            << "never inside a character";
    }
}

// Hidden new files of writers that died are removed by the next writer in
// the folder, and only those: the user's own regular files that nobody
// holds and nobody has touched for a while. A link is never followed or
// removed, a FIFO never opened, another user's file and a file a live
// writer holds are left alone.
TEST(ReplacingFile, StaleHiddenFilesOfDeadWritersAreRemovedSafely) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file can only be made by root: run as root";
    struct Row {
        const char* name;
        const char* file;
        // Makes the file; may answer a descriptor to hold open meanwhile.
        std::function<int(const fs::path& path, const fs::path& victim)> make;
        bool old;      // its times set an hour back
        bool removed;  // what the next writer does with it
    };
    const auto regular = [](const fs::path& path, const fs::path&) {
        WriteRaw(path, std::string(90000, 'r'));
        return -1;
    };
    const Row rows[] = {
        {"a dead writer's file", ".a.res.saving-Ab3dE9Xy01Qz7Kp4.calvora-part", regular, true, true},
        {"a file written a moment ago", ".b.res.saving-Ab3dE9Xy01Qz7Kp4.calvora-part", regular, false, false},
        {"a live writer's file", ".c.res.saving-Ab3dE9Xy01Qz7Kp4.calvora-part",
         [](const fs::path& path, const fs::path&) {
             WriteRaw(path, "held");
             const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
             EXPECT_EQ(::flock(fd, LOCK_SH), 0);
             return fd;
         },
         true, false},
        {"a link to the user's file", ".d.res.saving-Ab3dE9Xy01Qz7Kp4.calvora-part",
         [](const fs::path& path, const fs::path& victim) {
             fs::create_symlink(victim, path);
             return -1;
         },
         true, false},
        {"a FIFO", ".e.res.saving-Ab3dE9Xy01Qz7Kp4.calvora-part",
         [](const fs::path& path, const fs::path&) {
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return -1;
         },
         true, false},
        {"another user's file", ".f.res.saving-Ab3dE9Xy01Qz7Kp4.calvora-part",
         [](const fs::path& path, const fs::path&) {
             WriteRaw(path, "theirs");
             EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
             return -1;
         },
         true, false},
        // Old files of the user's whose names merely look like a writer's.
        {"the user's own backup", ".notes.saving-backup", regular, true, false},
        {"six letters, no fixed end", ".g.res.saving-Ab3dE9", regular, true, false},
        {"a random part one letter short", ".i.res.saving-Ab3dE9Xy01Qz7Kp.calvora-part", regular,
         true, false},
        {"a random part one letter long", ".j.res.saving-Ab3dE9Xy01Qz7Kp4Z.calvora-part", regular,
         true, false},
        {"other characters in the random part", ".k.res.saving-Ab3dE9Xy01Qz_-p4.calvora-part",
         regular, true, false},
        {"another end", ".l.res.saving-Ab3dE9Xy01Qz7Kp4.calvora-parts", regular, true, false},
        {"no name before the fixed part", "..saving-Ab3dE9Xy01Qz7Kp4.calvora-part", regular, true,
         false},
        {"a visible name", "h.res.saving-Ab3dE9Xy01Qz7Kp4.calvora-part", regular, true, false},
    };
    for (const Way& way : kWays) {
        const ScopedWay scopedWay(way);
        TempDir dir;
        const fs::path victim = dir.Path() / "private.txt";
        WriteRaw(victim, "victim private\n");
        fs::permissions(victim, static_cast<fs::perms>(0600), fs::perm_options::replace);
        const std::time_t hourAgo = std::time(nullptr) - 3600;
        std::vector<int> held;
        for (const Row& row : rows) {
            const fs::path path = dir.Path() / row.file;
            const int fd = row.make(path, victim);
            if (fd >= 0) held.push_back(fd);
            if (row.old) {
                const timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
                EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
            }
        }
        TemporaryFile::ReplaceContents((dir.Path() / "coaxial.res").string(), "new");
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(way.name) + ", " + row.name);
            const fs::path path = dir.Path() / row.file;
            EXPECT_EQ(!fs::exists(fs::symlink_status(path)), row.removed);
        }
        EXPECT_EQ(ReadRaw(victim), "victim private\n");
        EXPECT_EQ(ModeOf(victim), 0600u);
        for (int fd : held) ::close(fd);
    }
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

// In a shared folder with the sticky bit, another user's file cannot be
// replaced: the refusal says so in words, and the file stays as it was.
TEST(ReplacingFile, AnotherUsersFileInAStickyFolderIsRefusedInWords) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file can only be made by root: run as root";
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        const ScopedWay scopedWay(way);
        TempDir dir;
        fs::permissions(dir.Path(), static_cast<fs::perms>(0755), fs::perm_options::replace);
        const fs::path shared = dir.Path() / "shared";
        fs::create_directory(shared);
        fs::permissions(shared, static_cast<fs::perms>(01777), fs::perm_options::replace);
        const fs::path target = shared / "taken.mod";
        WriteRaw(target, "theirs");
        fs::permissions(target, static_cast<fs::perms>(0644), fs::perm_options::replace);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            constexpr uid_t kNobody = 65534;
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
            std::string text = "saved";
            try {
                TemporaryFile::ReplaceContents(target.string(), "mine");
            } catch (const CFileException& e) {
                text = e.what();
            }
            (void)!::write(pipeFds[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::string said;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            said.append(buffer, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child gave up root";
        EXPECT_NE(said.find(target.string()), std::string::npos) << said;
        EXPECT_NE(said.find("another user owns the file"), std::string::npos) << said;
        EXPECT_EQ(ReadRaw(target), "theirs");
        EXPECT_TRUE(OtherNames(shared, {"taken.mod"}).empty());
    }
}

// A file released is handed on open, at its start, with no name left in
// the folder (nobody else can choose what its reader reads); the target is
// untouched, and the file goes when its reader closes it.
TEST(ReplacingFile, ReleaseHandsTheNewFileOnByItsDescriptor) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        const ScopedWay scopedWay(way);
        TempDir dir;
        const fs::path target = dir.Path() / "coaxial.res";
        WriteRaw(target, "old");
        std::unique_ptr<CFile> handed;
        {
            ReplacingFile file(target.string());
            file.Write("stage", 5);
            handed = file.Release();
            EXPECT_FALSE(file.IsOpen());
            EXPECT_TRUE(file.TemporaryPath().empty());
        }
        ASSERT_NE(handed, nullptr);
        EXPECT_EQ(handed->GetFilePath(), target.string()) << "its errors name the results";
        char bytes[8] = {};
        EXPECT_EQ(handed->Read(bytes, sizeof bytes), 5u);
        EXPECT_EQ(std::string(bytes, 5), "stage");
        EXPECT_EQ(ReadRaw(target), "old");
        const std::vector<std::string> left = OtherNames(dir.Path(), {"coaxial.res"});
        EXPECT_TRUE(left.empty()) << left.front();
        struct stat info;
        ASSERT_EQ(::fstat(handed->GetHandle(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << "owner-only until it replaces a file";
        EXPECT_EQ(info.st_nlink, 0u);
    }
}

}  // namespace

/*
 * Sends mail by running a command-line program and judging its exit status, and removes noted
 * paths when the process ends. One shared sender sits in a slot that is filled on first use and
 * can be exchanged. XdgEmailSender finds its program on PATH, builds the arguments and hands them
 * to RunProgram, which blocks until the child has ended.
 */
#include "platform/mail.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

extern char** environ;

namespace Mail {

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    // Directories can carry execute permission too, so the regular file test is needed beside
    // access.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string PathVariable() {
    const char* path = std::getenv("PATH");
    // An unset PATH becomes an empty list, which FindProgramOnPath reads as the current folder.
    return path != nullptr ? path : "";
}

// What is left to remove when the process ends.
class ExitCleanup {
  public:
    static ExitCleanup& Instance() {
        static ExitCleanup cleanup;
        return cleanup;
    }
    void Add(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_paths.push_back(path);
    }
    // Runs when static objects are destroyed at a normal exit; a process ended by a signal leaves
    // its paths behind.
    ~ExitCleanup() {
        for (const std::string& path : m_paths) {
            std::error_code ec;
            // Takes whole folders as well as files; the error code lets the loop go on past a path
            // that cannot be removed.
            std::filesystem::remove_all(path, ec);
        }
    }

  private:
    std::mutex m_lock;
    std::vector<std::string> m_paths;
};

std::unique_ptr<MailSender>& SenderSlot() {
    static std::unique_ptr<MailSender> sender;
    return sender;
}

}  // namespace

std::string FindProgramOnPath(std::string_view name, std::string_view pathList) {
    if (name.empty()) return {};
    // A name with a slash is already a path and is not searched for in the list.
    if (name.find('/') != std::string_view::npos) {
        std::string path(name);
        return IsExecutableFile(path) ? path : std::string();
    }
    std::size_t start = 0;
    // The test is <= so that an empty last entry is visited too: for "/bin:" the second round
    // starts at 5, the size of the list, and tries ".".
    while (start <= pathList.size()) {
        std::size_t end = pathList.find(':', start);
        if (end == std::string_view::npos) end = pathList.size();
        std::string folder(pathList.substr(start, end - start));
        if (folder.empty()) folder = ".";
        std::string candidate = folder + "/" + std::string(name);
        if (IsExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

// Returns the child's exit status, or 127 with a text in `error` when it could not be started or
// waited for. A child that itself exits with 127 leaves `error` untouched, and Send relies on that
// difference.
int RunProgram(const std::vector<std::string>& argv, std::string* error) {
    if (argv.empty()) {
        if (error != nullptr) *error = "no program named";
        return 127;
    }
    const std::string program = FindProgramOnPath(argv[0], PathVariable());
    if (program.empty()) {
        if (error != nullptr) *error = argv[0] + ": not found";
        return 127;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers lead into the strings of `argv`, which must stay unchanged until the spawn; the
    // closing null marks the end of the list.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child finds its standard input at end of file, so it cannot consume the program's own
    // input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        if (error != nullptr) *error = program + ": " + std::strerror(spawned);
        return 127;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal handler can interrupt the wait; it is then repeated, as giving up would lose
        // the status and leave the child unreaped.
        if (errno != EINTR) {
            if (error != nullptr) *error = program + ": " + std::strerror(errno);
            return 127;
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The shells' convention: a child ended by signal 9 gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}

// ---------------------------------------------------------------------------

XdgEmailSender::XdgEmailSender(std::string program) : m_program(std::move(program)) {}

std::string XdgEmailSender::ResolveProgram() const {
    return FindProgramOnPath(m_program, PathVariable());
}

bool XdgEmailSender::IsInstalled() const { return !ResolveProgram().empty(); }

// Each value is an argument of its own and no shell is involved, so blanks and quotes in a subject
// or path need no escaping.
std::vector<std::string> XdgEmailSender::BuildArguments(const Message& message) const {
    std::vector<std::string> args{m_program, "--utf8"};
    if (!message.subject.empty()) {
        args.emplace_back("--subject");
        args.push_back(message.subject);
    }
    for (const Attachment& attachment : message.attachments) {
        args.emplace_back("--attach");
        args.push_back(attachment.path);
    }
    return args;
}

SendOutcome XdgEmailSender::Send(const Message& message) {
    const std::string program = ResolveProgram();
    if (program.empty()) return {SendResult::CannotStart, m_program + ": not found"};
    std::vector<std::string> args = BuildArguments(message);
    // The resolved path contains a slash, so RunProgram checks that very file instead of searching
    // PATH again.
    args.front() = program;
    std::string error;
    const int status = RunProgram(args, &error);
    if (status == 0) return {SendResult::Success, {}};
    if (!error.empty()) return {SendResult::CannotStart, error};
    return {SendResult::Failure, m_program + " ended with status " + std::to_string(status)};
}

// ---------------------------------------------------------------------------

MailSender& GetMailSender() {
    std::unique_ptr<MailSender>& slot = SenderSlot();
    // An empty slot is filled here, so SetMailSender with null brings the default back at the next
    // call.
    if (!slot) slot = std::make_unique<XdgEmailSender>();
    return *slot;
}

// The caller receives the previous sender, null if none was made yet, and can pass it back later.
// References from GetMailSender to it last only as long as the caller keeps it.
std::unique_ptr<MailSender> SetMailSender(std::unique_ptr<MailSender> sender) {
    std::unique_ptr<MailSender> previous = std::move(SenderSlot());
    SenderSlot() = std::move(sender);
    return previous;
}

bool IsMailInstalled() { return GetMailSender().IsInstalled(); }

void RemoveAtExit(const std::string& path) {
    if (!path.empty()) ExitCleanup::Instance().Add(path);
}

}  // namespace Mail

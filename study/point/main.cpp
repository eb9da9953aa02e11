// Atelpoint: solves one point of a parametric study in a process of its
// own (see point_solver.h). Usage: Atelpoint REQUEST RESULT.

#include <fcntl.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/runtime_folder.h"
#include "study/point/point_solver.h"

namespace {

const char* kAtelpointHelp =
    "Usage: Atelpoint REQUEST RESULT\n"
    "       Atelpoint --slot FOLDER --channel FD\n"
    "\n"
    "Solves one point of a parametric study: reads the point request file REQUEST,\n"
    "solves the point with a private copy of the exploring object and a Calvex of its\n"
    "own, and writes the point result file RESULT. States and errors go to standard\n"
    "output. Questions of the object are answered unattended: retry once, then fail;\n"
    "a document already open is closed. An asynchronous object's requests are\n"
    "carried out in turn: Calvex solves without blocking, Atelpump (beside this\n"
    "program) meshes, loads, saves and integrates. SIGTERM stops the point.\n"
    "Exit code: 0 solved, 1 failed, 2 stopped.\n"
    "\n"
    "--slot FOLDER --channel FD serves a worker slot of Atelion: one copy of the\n"
    "object and one Calvex, started at once, for every point handed to it through\n"
    "the stream socket FD (OBJECT, POINT request result, QUIT; it answers READY,\n"
    "FAILED, DONE), until QUIT, the socket's end, a stop or a failed point. FOLDER,\n"
    "every file named to it, and the folder of RESULT must be the user's own and\n"
    "closed to others; anything else is refused.\n"
    "Exit code: 0 ended as asked, 1 after a failed point, 2 stopped.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kAtelpointHelp, stdout);
        return 0;
    }
    const bool slot =
        argc == 5 && std::strcmp(argv[1], "--slot") == 0 && std::strcmp(argv[3], "--channel") == 0;
    int channel = -1;
    if (slot) {
        char* end = nullptr;
        const long fd = std::strtol(argv[4], &end, 10);
        if (end != argv[4] && *end == '\0' && fd >= 0 && fd < 1024 &&
            ::fcntl(static_cast<int>(fd), F_GETFD) >= 0)
            channel = static_cast<int>(fd);
    }
    if (slot && channel < 0) {
        std::fprintf(stderr, "Atelpoint: --channel names no open descriptor.\n");
        return 1;
    }
    if (argc != 3 && !slot) {
        std::fputs(kAtelpointHelp, stderr);
        return 1;
    }
    // SIGTERM is taken by a thread of its own: it stops the point and ends
    // the point's Calvex, whose failing calls end the object's work at once.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    Atelion::PointStopFd();  // made before the thread that writes it
    std::thread([term] {
        int signal = 0;
        if (sigwait(&term, &signal) == 0) {
            Atelion::RequestPointStop();
            Atelion::EndOwnChildren(2000);
        }
    }).detach();
    if (slot) return Atelion::ServeSlot(argv[2], channel, stdout);
    // The point's copy of the object is loaded from, and its Calvex listens
    // in, the result's folder: it must be this user's own and private.
    std::string bytes, error;
    std::string folder = std::filesystem::path(argv[2]).parent_path().string();
    if (folder.empty()) folder = ".";
    if (!RuntimeFolder::IsPrivateFolder(folder, &error)) {
        std::fprintf(stderr, "Atelpoint: %s\n", error.c_str());
        return 1;
    }
    Atelion::PointRequest request;
    Atelion::PointResult result;
    if (!Atelion::ReadTextFile(argv[1], &bytes, &error) ||
        !Atelion::ReadPointRequest(bytes, &request, &error)) {
        result.text = error;
    } else {
        result = Atelion::SolvePoint(request, folder, stdout);
    }
    if (!Atelion::WriteTextFile(argv[2], Atelion::WritePointResult(result), &error)) {
        std::fprintf(stderr, "Atelpoint: %s\n", error.c_str());
        return 1;
    }
    return result.status == Atelion::PointStatus::kSolved    ? 0
           : result.status == Atelion::PointStatus::kStopped ? 2
                                                             : 1;
}

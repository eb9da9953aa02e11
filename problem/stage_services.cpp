#include "problem/stage_services.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/file_header.h"
#include "circuit/circuit_doc.h"
#include "circuit/circuit_file_header.h"
#include "data/data_doc.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "platform/doc_template.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/runtime_folder.h"
#include "platform/temporary_file.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"

namespace ResultStatus {

bool IsOlder(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) -
                                     static_cast<std::uint32_t>(b)) < 0;
}

}  // namespace ResultStatus

using namespace ResultStatus;

unsigned ResultStatusMessageId(int code, int kind) {
    switch (code) {
        case kOutOfDate:
            switch (kind) {
                case kOlderThanProblem:
                    return kMsgOlderThanProblem;
                case kModelNewer:
                    return kMsgModelNewer;
                case kData1Newer:
                case kData2Newer:
                    return kMsgDataNewer;
                case kResultsUnopenable:
                case kResultsHeaderFramework:
                case kResultsHeaderOther:
                    return kMsgResultsUnreadable;
                case kCircuitNewer:
                    return kMsgCircuitNewer;
                default:
                    return 0;
            }
        case kMissingInput:
            switch (kind) {
                case kModelUnopenable:
                case kModelHeaderFramework:
                case kModelHeaderOther:
                    return kMsgModelUnreadable;
                case kDataNotOpen:
                    return kMsgDataNotOpen;
                case kCircuitUnopenable:
                case kCircuitHeaderFramework:
                case kCircuitHeaderOther:
                    return kMsgCircuitUnreadable;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}

namespace {

// A named file of the problem as a full native path: names kept relative
// (the defaults made for a new problem) are taken against the problem's
// folder.
std::string FullPathOf(const PathBuffer& name, const std::string& problemPath) {
    PathBuffer path = name;
    if (!problemPath.empty()) MakeAbsolutePath(path, problemPath);
    return path.str();
}

// Whether an open document of that path is modified: the documents of the
// template (when the application has one) and the document the problem has
// bound.
bool OpenAndModified(CDocTemplate* docTemplate, CDocument* bound, const std::string& path) {
    if (bound && SameDocumentPath(bound->GetPathName(), path) && bound->IsModified()) return true;
    if (!docTemplate) return false;
    for (CDocument* doc : docTemplate->GetDocuments())
        if (doc && SameDocumentPath(doc->GetPathName(), path) && doc->IsModified()) return true;
    return false;
}

// Restores the application's current problem when it leaves scope.
class CurrentProblemKeeper {
  public:
    CurrentProblemKeeper() : m_pSaved(ProblemSpace::AppServices::Instance().GetCurrentProblem()) {}
    ~CurrentProblemKeeper() { ProblemSpace::AppServices::Instance().SetLoadingDocument(m_pSaved); }
    CurrentProblemKeeper(const CurrentProblemKeeper&) = delete;
    CurrentProblemKeeper& operator=(const CurrentProblemKeeper&) = delete;

  private:
    CProblemDoc* m_pSaved;
};

// The problems whose links this thread is checking, outermost first. A link
// chain that comes back to one of them is a cycle: the check would never end.
thread_local std::vector<std::string> t_linkChecks;

class LinkCheckEntry {
  public:
    explicit LinkCheckEntry(const std::string& path) { t_linkChecks.push_back(path); }
    ~LinkCheckEntry() { t_linkChecks.pop_back(); }
    LinkCheckEntry(const LinkCheckEntry&) = delete;
    LinkCheckEntry& operator=(const LinkCheckEntry&) = delete;
};

bool IsBeingLinkChecked(const std::string& path) {
    for (const std::string& other : t_linkChecks)
        if (SameDocumentPath(other, path)) return true;
    return false;
}

// What stands under a needed file's name when it is not a regular file (a
// FIFO, a device, a folder): the refusal's own words, which name the file
// and say what it is; empty for a regular file or nothing at all.
std::string NotAFileText(const std::string& path, const CFileException& error) {
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
    if (S_ISDIR(info.st_mode)) return CFileException::NotRegularFile(path, "a folder").what();
    return error.what();
}

// The status's own text for (code, kind), followed by `why` when there is
// one: "The model file cannot be read: /p/m.mod is a named pipe (FIFO), not
// a regular file."
[[noreturn]] void ThrowMissingInput(int kind, const std::string& why) {
    if (why.empty()) throw ResultStatusException(kMissingInput, kind);
    std::string text = LoadResString(ResultStatusMessageId(kMissingInput, kind));
    if (!text.empty() && text.back() == '.') text.pop_back();
    throw ResultStatusDetailedException(kMissingInput, kind, text + ": " + why + ".");
}

bool StageFileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::int32_t CProblemDoc::ReadResultStatus() {
    const PathBuffer path = ResultsPathOf(GetPathName());
    CFile file;
    if (!file.Open(path.str(), CFile::modeRead | CFile::shareDenyWrite))
        throw ResultStatusException(kOutOfDate, kResultsUnopenable);
    try {
        const ResultsHeader header = ReadResultsHeader(file);
        file.Close();
        return header.creationTime;
    } catch (const CException&) {
        file.Abort();
        throw ResultStatusException(kOutOfDate, kResultsHeaderFramework);
    } catch (...) {
        file.Abort();
        throw ResultStatusException(kOutOfDate, kResultsHeaderOther);
    }
}

int CProblemDoc::CheckStatus(std::string* text, bool checkLinks) {
    ProblemSpace::AppServices& app = ProblemSpace::AppServices::Instance();
    const std::string ownPath = GetPathName();
    // A problem reached again through its own links: the links form a cycle,
    // which makes them invalid (and the check would recurse without end).
    if (checkLinks && !ownPath.empty() && IsBeingLinkChecked(ownPath)) {
        if (text) text->clear();
        return kBadLink;
    }
    std::optional<LinkCheckEntry> entry;
    if (checkLinks && !ownPath.empty()) entry.emplace(ownPath);
    try {
        const std::int32_t r = ReadResultStatus();
        if (IsOlder(r, m_tStamp)) throw ResultStatusException(kOutOfDate, kOlderThanProblem);

        // The model.
        const std::string modelPath = m_szFile[kSlotModel].empty()
                                          ? std::string()
                                          : FullPathOf(m_szFile[kSlotModel], ownPath);
        if (!modelPath.empty() &&
            OpenAndModified(app.m_pModelTemplate, m_pModelDoc.Get(), modelPath))
            throw ResultStatusException(kOutOfDate, kModelNewer);
        CFile model;
        if (modelPath.empty()) throw ResultStatusException(kMissingInput, kModelUnopenable);
        if (CFileException error;
            !model.Open(modelPath, CFile::modeRead | CFile::shareDenyWrite, &error))
            ThrowMissingInput(kModelUnopenable, NotAFileText(modelPath, error));
        std::int32_t modelStamp = 0;
        try {
            ModelSpace::ModelFileHeader header;
            header.Read(model);
            modelStamp = header.timeStamp;
        } catch (const CException&) {
            throw ResultStatusException(kMissingInput, kModelHeaderFramework);
        } catch (...) {
            throw ResultStatusException(kMissingInput, kModelHeaderOther);
        }
        model.Abort();
        if (IsOlder(r, modelStamp)) throw ResultStatusException(kOutOfDate, kModelNewer);

        // The data documents.
        for (int index = 0; index < 2; ++index) {
            if (m_szFile[kSlotData1 + index].empty()) continue;
            const CDataDoc* doc = m_pDataDoc[index];
            if (!doc) {
                // Something that is not a regular file under the name: the
                // refusal of its read says what it is.
                const std::string name = FullPathOf(m_szFile[kSlotData1 + index], ownPath);
                struct stat info;
                const bool notAFile = text != nullptr && ::stat(name.c_str(), &info) == 0 &&
                                      !S_ISREG(info.st_mode);
                ThrowMissingInput(kDataNotOpen,
                                  notAFile ? DataDocumentFailure(name, m_nKind) : std::string());
            }
            if (IsOlder(r, static_cast<std::int32_t>(doc->GetTimeStamp())))
                throw ResultStatusException(kOutOfDate, index == 0 ? kData1Newer : kData2Newer);
        }

        // The links.
        if (checkLinks) {
            const int links = m_nLinks < 0 ? 0 : (m_nLinks > kMaxLinks ? kMaxLinks : m_nLinks);
            for (int i = 0; i < links; ++i) {
                std::string linkText;
                bool passed = false;
                {
                    CurrentProblemKeeper keeper;
                    CProblemDoc* source = OpenForBatch(m_Links[i].m_szFile.str());
                    try {
                        passed = CheckLink(m_Links[i], source, &linkText, r);
                    } catch (...) {
                        CloseDocumentIfNoViews(source);
                        throw;
                    }
                    CloseDocumentIfNoViews(source);
                }
                if (!passed) throw ResultStatusDetailedException(kBadLink, kLinkInvalid, linkText);
                if (!linkText.empty())
                    throw ResultStatusDetailedException(kOutOfDate, kLinkResultsDiffer, linkText);
            }
        }

        // The circuit.
        if (HasCircuit()) {
            const std::string circuitPath = FullPathOf(m_szFile[kSlotCircuit], ownPath);
            if (OpenAndModified(app.m_pCircuitTemplate, GetCircuitDocument(), circuitPath))
                throw ResultStatusException(kOutOfDate, kCircuitNewer);
            CFile circuit;
            if (CFileException error;
                !circuit.Open(circuitPath, CFile::modeRead | CFile::shareDenyWrite, &error))
                ThrowMissingInput(kCircuitUnopenable, NotAFileText(circuitPath, error));
            std::int32_t circuitStamp = 0;
            try {
                circuitStamp = ReadCircuitStamp(circuit);
            } catch (const CException&) {
                throw ResultStatusException(kMissingInput, kCircuitHeaderFramework);
            } catch (...) {
                throw ResultStatusException(kMissingInput, kCircuitHeaderOther);
            }
            circuit.Abort();
            if (IsOlder(r, circuitStamp)) throw ResultStatusException(kOutOfDate, kCircuitNewer);
        }
        if (text) text->clear();
        return kCurrent;
    } catch (const ResultStatusDetailedException& cause) {
        if (text) *text = cause.m_strText;
        return cause.m_nCode;
    } catch (const ResultStatusException& cause) {
        if (text) {
            const unsigned id = ResultStatusMessageId(cause.m_nCode, cause.m_nKind);
            *text = id != 0 ? LoadResString(id) : std::string();
        }
        return cause.m_nCode;
    }
}

void Stage::CheckCancel(SolveDialog* progress, bool unattended) {
    if (!progress || !progress->TakeStopRequest()) return;
    if (unattended || progress->IsStopRequested() || IsMessageBoxQuiet())
        throw StageTextException();
    if (ShowMessageBoxId(kMsgStopQuestion, MB_YESNO | MB_ICONWARNING) == kIdYes)
        throw StageTextException();
}

void Stage::CheckCancel() const {
    const bool unattended = m_pProblem->m_bAutomationSolve.load() ||
                            ProblemSpace::AppServices::Instance().IsUnattended();
    CheckCancel(m_pProgress, unattended);
}

PathBuffer RenameResultsToNumbered(std::string_view resultsPath) {
    const std::string source(resultsPath);
    for (long long n = 1;; ++n) {
        const PathBuffer target = MergePath(FormatText("%.4d", {n}), resultsPath, "pe");
        if (StageFileExists(target.str())) continue;
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        const int osError = errno;
        if (osError == EEXIST) continue;  // taken meanwhile by someone else
        if (osError == EINVAL || osError == ENOSYS) {
            // A file system without the no-replace rename: the plain rename
            // after the check above.
            CFile::Rename(source, target.str());
            return target;
        }
        throw CFileException(FileExceptionCauseFromErrno(osError), osError, source);
    }
}

void RenameResultsToNumbered(PathBuffer& target, std::string_view resultsPath) {
    target = RenameResultsToNumbered(resultsPath);
}

namespace {

// Takes the exclusive lock on `fd`. When it is not free at once the lock
// is waited for on a thread of its own, so that this one can call
// `waiting` after a second (once: `said` keeps whether it did). False
// with errno when the lock cannot be taken at all.
bool TakeTurnLock(int fd, const std::function<void()>& waiting, bool& said) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    std::mutex guard;
    std::condition_variable changed;
    bool done = false;
    int error = 0;
    std::thread taker([&] {
        int result;
        do {
            result = ::flock(fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        const int taken = result == 0 ? 0 : errno;
        const std::lock_guard<std::mutex> hold(guard);
        error = taken;
        done = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> hold(guard);
        if (!changed.wait_for(hold, std::chrono::seconds(1), [&] { return done; }) && !said &&
            waiting) {
            said = true;
            hold.unlock();
            waiting();
            hold.lock();
        }
        changed.wait(hold, [&] { return done; });
    }
    taker.join();
    errno = error;
    return error == 0;
}

}  // namespace

ProblemSolveTurn::ProblemSolveTurn(const std::string& problemPath,
                                   const std::function<void()>& waiting) {
    if (problemPath.empty()) return;
    std::string folder = MergePath("", problemPath, "p").str();
    if (folder.empty()) folder = ".";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    std::string why;
    const std::string runtime = RuntimeFolder::ChannelFolder(&why);
    if (runtime.empty()) {
        m_strNoTurn = why.empty() ? std::string("no private runtime folder") : why;
        return;
    }
    m_strLockPath = runtime + "/calvora-solve-" + std::to_string(info.st_dev) + "-" +
                    std::to_string(info.st_ino) + ".lock";
    bool said = false;
    for (;;) {
        // No link is followed and nothing but a regular file is taken (the
        // folder is the user's alone, but a stray entry there must not
        // make a solve wait on a FIFO).
        const int fd = ::open(m_strLockPath.c_str(),
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat held {};
        std::string failure;
        if (fd < 0 || ::fstat(fd, &held) != 0)
            failure = std::strerror(errno);
        else if (!S_ISREG(held.st_mode))
            failure = "not a regular file";
        else if (!TakeTurnLock(fd, waiting, said))
            failure = std::strerror(errno);
        if (!failure.empty()) {
            m_strNoTurn = m_strLockPath + ": " + failure;
            if (fd >= 0) ::close(fd);
            return;
        }
        // The run before removed the file when it ended (see below): a
        // lock on a file no longer under the name is no turn.
        struct stat named {};
        if (::lstat(m_strLockPath.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

ProblemSolveTurn::~ProblemSolveTurn() {
    if (m_fd < 0) return;
    // The file goes while the lock is held, so that no lock files pile up
    // in the runtime folder; a run that opened it meanwhile sees that it is
    // gone and takes a new one. Closing the descriptor gives the lock up.
    ::unlink(m_strLockPath.c_str());
    ::close(m_fd);
}

ScopedResultsStaging::ScopedResultsStaging(CProblemDoc& problem) : m_problem(problem) {
    m_problem.m_bStagingResults = true;
    m_problem.m_pStagedResults.reset();
    m_problem.m_pStagedModel.reset();
}

ScopedResultsStaging::~ScopedResultsStaging() {
    // The stage that took the file closes it; this is for a chain that
    // ended between the stage that handed it on and the one that reads it.
    // The file has no name: closing it is all it takes.
    if (m_problem.m_pStagedResults != nullptr) m_problem.m_pStagedResults->Abort();
    m_problem.m_pStagedResults.reset();
    if (m_problem.m_pStagedModel != nullptr) m_problem.m_pStagedModel->Abort();
    m_problem.m_pStagedModel.reset();
    m_problem.m_bStagingResults = false;
}

void OpenStageModel(CProblemDoc& problem, const std::string& path, CFile& model) {
    CFileException error;
    if (!problem.m_bStagingResults) {
        if (!model.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) throw error;
        return;
    }
    if (problem.m_pStagedModel == nullptr) {
        auto first = std::make_unique<CFile>();
        if (!first->Open(path, CFile::modeRead, &error)) throw error;
        problem.m_pStagedModel = std::move(first);
    }
    // A descriptor of its own for the stage (its position is the chain's
    // one, and the stages take turns: each starts at the beginning).
    const int fd = ::fcntl(problem.m_pStagedModel->GetHandle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw CFileException(FileExceptionCauseFromErrno(errno), errno, path);
    if (!model.Adopt(fd, path, CFile::modeRead | CFile::shareDenyWrite, &error)) throw error;
    model.Seek(0, CFile::begin);
}

std::unique_ptr<ReplacingFile> CreateStageOutput(const std::string& resultsPath) {
    // The rename at the end could not replace a folder: refused before any
    // work, and the folder is not the solve's to touch.
    struct stat info;
    if (::lstat(resultsPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw CFileException(CFileException::accessDenied, EISDIR, resultsPath);
    auto output = std::make_unique<ReplacingFile>();
    CFileException error;
    if (!output->Create(resultsPath, CFile::shareExclusive, &error)) throw error;
    return output;
}

void FinishStageOutput(CProblemDoc& problem, ReplacingFile& output, bool last) {
    if (last || !problem.m_bStagingResults) {
        output.Commit();
        return;
    }
    problem.m_pStagedResults = output.Release();
}

std::unique_ptr<CFile> TakeStageInput(CProblemDoc& problem, const std::string& resultsPath,
                                      std::string& numberedPath) {
    numberedPath.clear();
    if (problem.m_bStagingResults) {
        if (problem.m_pStagedResults == nullptr)
            throw CFileException(CFileException::fileNotFound, -1, resultsPath);
        return std::move(problem.m_pStagedResults);
    }
    const std::string numbered = RenameResultsToNumbered(resultsPath).str();
    auto input = std::make_unique<CFile>();
    CFileException error;
    if (!input->Open(numbered, CFile::modeRead | CFile::shareExclusive, &error)) throw error;
    numberedPath = numbered;
    return input;
}

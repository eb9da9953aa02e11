#include "study/atelion/point_slots.h"

#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>

#include "study/atelion/process.h"

namespace Atelion {

namespace fs = std::filesystem;

struct PointSlots::Held {
    std::size_t index = 0;
    fs::path folder;
};

struct PointSlots::Slot {
    pid_t pid = 0;
    int fd = -1;  // this side of the channel
    fs::path folder;
    // The processors it and its Calvex run on alone, or none.
    std::vector<int> processors;
    SlotChannel channel{-1};
    // When its first held point became first (a count of hand-overs).
    std::uint64_t frontSince = 0;
    bool answered = false;  // READY or FAILED has come
    bool ready = false;
    // Takes no more points: it ends after the point it did not solve, or
    // was asked to quit.
    bool retiring = false;
    // The points it holds, in the order handed over: the first is being
    // solved (or is next), the others wait in the channel.
    std::deque<Held> held;
    // Sent WITHDRAW since its last point was handed over.
    bool withdrawn = false;
};

PointSlots::PointSlots() = default;
PointSlots::~PointSlots() { Close(); }

int PointSlots::Ready() const {
    return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(),
                                          [](const auto& s) { return s->ready && !s->retiring; }));
}

int PointSlots::Busy() const {
    return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(),
                                          [](const auto& s) { return !s->held.empty(); }));
}

std::vector<pid_t> PointSlots::Processes() const {
    std::vector<pid_t> out;
    for (const auto& s : m_slots) out.push_back(s->pid);
    return out;
}

std::vector<int> PointSlots::Channels() const {
    std::vector<int> out;
    for (const auto& s : m_slots) out.push_back(s->fd);
    return out;
}

bool PointSlots::Ensure(const std::string& solver, const SlotObject& object, int count,
                        std::string* error) {
    if (solver != m_solver || object.dllName != m_object.dllName ||
        object.library != m_object.library)
        Close();
    m_solver = solver;
    m_object = object;
    const auto serving = [&] {
        return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(),
                                              [](const auto& s) { return !s->retiring; }));
    };
    // Surplus idle slots quit; they are dropped when their channel closes.
    for (auto& s : m_slots) {
        if (serving() <= count) break;
        if (s->held.empty() && !s->retiring) {
            s->retiring = true;
            SendSlotLine(s->fd, SlotMessage({kSlotQuitMessage}));
        }
    }
    if (serving() >= count) return true;
    if (m_jobs.empty()) {
        m_jobs = MakeJobFolder(error);
        if (m_jobs.empty()) return false;
    }
    while (serving() < count) {
        auto slot = std::make_unique<Slot>();
        slot->folder = fs::path(m_jobs) / ("slot-" + std::to_string(++m_made));
        if (!MakePrivateFolder(slot->folder.string(), error)) return false;
        const fs::path objectFile = slot->folder / "object.txt";
        if (!WriteTextFile(objectFile.string(), WriteSlotObject(object), error)) return false;
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            *error = "Cannot make a channel for " + solver + ".";
            return false;
        }
        slot->processors = FreeProcessors(count);
        slot->pid = StartProgram({solver, "--slot", slot->folder.string(), "--channel", "3"},
                                 slot->folder.string(), (slot->folder / "log.txt").string(),
                                 ends[1], true, slot->processors);
        ::close(ends[1]);
        if (slot->pid == 0) {
            ::close(ends[0]);
            *error = "Cannot start " + solver + ".";
            return false;
        }
        slot->fd = ends[0];
        slot->channel = SlotChannel(ends[0]);
        // The slot loads the object and starts its Calvex now, before any
        // point; a point handed over meanwhile waits in the channel.
        SendSlotLine(slot->fd, SlotMessage({kSlotObjectMessage, objectFile.string()}));
        m_slots.push_back(std::move(slot));
    }
    return true;
}

std::vector<int> FreeProcessorGroup(const std::vector<int>& own, int count,
                                    const std::vector<std::vector<int>>& held) {
    if (count < 1) return {};
    const std::size_t groups = static_cast<std::size_t>(count);
    if (own.size() < groups) return {};
    // Group g holds own[g * n / count, (g + 1) * n / count): sizes differ by
    // one at most.
    for (std::size_t g = 0; g < groups; ++g) {
        const std::vector<int> group(
            own.begin() + static_cast<std::ptrdiff_t>(g * own.size() / groups),
            own.begin() + static_cast<std::ptrdiff_t>((g + 1) * own.size() / groups));
        const bool taken = std::any_of(held.begin(), held.end(), [&](const auto& h) {
            return std::find_first_of(h.begin(), h.end(), group.begin(), group.end()) != h.end();
        });
        if (!taken) return group;
    }
    return {};
}

std::vector<int> PointSlots::FreeProcessors(int count) const {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (count < 1 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
    std::vector<int> own;
    for (int p = 0; p < CPU_SETSIZE; ++p)
        if (CPU_ISSET(p, &allowed)) own.push_back(p);
    // A slot still ending keeps its group until it is dropped.
    std::vector<std::vector<int>> held;
    for (const auto& s : m_slots) held.push_back(s->processors);
    return FreeProcessorGroup(own, count, held);
}

bool PointSlots::HandOut(std::size_t index, const PointRequest& request, bool queue,
                         std::string* error) {
    error->clear();
    // A slot without a point first (a ready one before one still getting
    // ready); then, when queueing, a ready slot that solves one point, the
    // one that began it first (it is likely to finish first).
    std::vector<Slot*> free, solving;
    for (const auto& s : m_slots) {
        if (s->retiring) continue;
        if (s->held.empty())
            free.push_back(s.get());
        else if (queue && s->ready && s->held.size() == 1)
            solving.push_back(s.get());
    }
    std::stable_partition(free.begin(), free.end(), [](const Slot* s) { return s->ready; });
    std::stable_sort(solving.begin(), solving.end(),
                     [](const Slot* a, const Slot* b) { return a->frontSince < b->frontSince; });
    free.insert(free.end(), solving.begin(), solving.end());
    for (Slot* slot : free) {
        // The point's files lie in its slot's folder, the one place the
        // slot takes requests from and writes results to.
        const fs::path folder =
            slot->folder / ("point-" + std::to_string(index + 1) + "-" + std::to_string(++m_made));
        const std::string requestFile = (folder / "request.txt").string();
        const std::string resultFile = (folder / "result.txt").string();
        if (!MakePrivateFolder(folder.string(), error) ||
            !WriteTextFile(requestFile, WritePointRequest(request), error))
            return false;
        if (!SendSlotLine(slot->fd, SlotMessage({kSlotPointMessage, requestFile, resultFile}))) {
            // The slot has gone; its closed channel drops it at the next
            // Collect.
            slot->retiring = true;
            std::error_code ec;
            fs::remove_all(folder, ec);
            continue;
        }
        if (slot->held.empty()) slot->frontSince = ++m_handed;
        slot->held.push_back(Held{index, folder});
        slot->withdrawn = false;
        return true;
    }
    return false;
}

void PointSlots::Withdraw() {
    for (const auto& s : m_slots)
        if (!s->held.empty() && !s->withdrawn) {
            s->withdrawn = true;
            SendSlotLine(s->fd, SlotMessage({kSlotWithdrawMessage}));
        }
}

bool PointSlots::Collect(std::vector<std::pair<std::size_t, PointResult>>* finished,
                         std::vector<std::size_t>* unsolved) {
    bool changed = false;
    const auto resultOf = [](const Held& held, const std::string& ended) {
        PointResult result;
        std::string bytes, error;
        if (!ReadTextFile((held.folder / "result.txt").string(), &bytes, &error) ||
            !ReadPointResult(bytes, &result, &error)) {
            result = PointResult{};
            result.text = "The point solver ended without a result (" + ended + ").";
        }
        return result;
    };
    const auto popFront = [this](Slot& slot) {
        std::error_code ec;
        fs::remove_all(slot.held.front().folder, ec);
        slot.held.pop_front();
        slot.frontSince = ++m_handed;
    };
    // Points a slot will never begin go back to the caller, to be handed
    // to another slot.
    const auto giveBack = [&](Slot& slot) {
        while (!slot.held.empty()) {
            unsolved->push_back(slot.held.front().index);
            popFront(slot);
        }
    };
    for (std::size_t at = 0; at < m_slots.size();) {
        Slot& slot = *m_slots[at];
        std::vector<std::string> lines;
        const bool open = slot.channel.Take(&lines);
        for (const std::string& line : lines) {
            const std::vector<std::string> fields = SlotFields(line);
            if (fields[0] == kSlotReadyMessage) {
                slot.answered = slot.ready = true;
                changed = true;
            } else if (fields[0] == kSlotFailedMessage) {
                // The object cannot be loaded: the point handed to the slot
                // fails with the reason, and the slot ends after it.
                slot.answered = true;
                changed = true;
            } else if (fields[0] == kSlotDoneMessage && !slot.held.empty()) {
                PointResult result = resultOf(slot.held.front(), "no result file");
                finished->emplace_back(slot.held.front().index, std::move(result));
                popFront(slot);
                // A slot ends after a point it did not solve, without
                // beginning those handed to it after that one.
                if (finished->back().second.status != PointStatus::kSolved) {
                    slot.retiring = true;
                    giveBack(slot);
                }
                changed = true;
            } else if (fields[0] == kSlotWithdrawnMessage && !slot.held.empty()) {
                unsolved->push_back(slot.held.front().index);
                popFront(slot);
                changed = true;
            }
        }
        if (open) {
            ++at;
            continue;
        }
        // The channel closed: the slot has ended (or is ending). A slot that
        // sent a line no message can be is ended at once: it serves nobody
        // as it should.
        const std::string channelError = slot.channel.Error();
        int code = 0;
        if (!channelError.empty() || !WaitProgram(slot.pid, 15000, &code))
            EndProgram(slot.pid, 5000);
        // A slot that died leaves its Calvex behind.
        EndGroup(slot.pid, 5000);
        // The point it was solving fails with how it ended (or the line it
        // sent); those behind it were never begun.
        if (!slot.held.empty()) {
            finished->emplace_back(
                slot.held.front().index,
                resultOf(slot.held.front(),
                         channelError.empty() ? EndText(slot.pid) : channelError));
            popFront(slot);
            giveBack(slot);
        }
        Drop(at);
        changed = true;
    }
    return changed;
}

void PointSlots::WaitUntilAnswered() {
    for (;;) {
        std::vector<int> waiting;
        for (const auto& s : m_slots)
            if (!s->answered) waiting.push_back(s->fd);
        if (waiting.empty()) return;
        WaitReadable(waiting);
        std::vector<std::pair<std::size_t, PointResult>> finished;
        std::vector<std::size_t> unsolved;
        Collect(&finished, &unsolved);
    }
}

void PointSlots::Drop(std::size_t at) {
    Slot& slot = *m_slots[at];
    if (slot.fd >= 0) ::close(slot.fd);
    std::error_code ec;
    fs::remove_all(slot.folder, ec);
    m_slots.erase(m_slots.begin() + static_cast<std::ptrdiff_t>(at));
}

void PointSlots::RemoveJobFolder() {
    if (m_jobs.empty()) return;
    std::error_code ec;
    fs::remove_all(m_jobs, ec);
    m_jobs.clear();
}

void PointSlots::EndAll(int graceMs) {
    for (const auto& s : m_slots)
        if (GetExitCode(s->pid) == kStillActive) ::kill(s->pid, SIGTERM);
    // The slots end side by side: each wait is woken by that slot's end.
    for (const auto& s : m_slots) {
        EndProgram(s->pid, graceMs);
        EndGroup(s->pid, graceMs);
    }
    while (!m_slots.empty()) Drop(m_slots.size() - 1);
    RemoveJobFolder();
}

void PointSlots::Close() {
    for (const auto& s : m_slots) SendSlotLine(s->fd, SlotMessage({kSlotQuitMessage}));
    for (const auto& s : m_slots) {
        if (!WaitProgram(s->pid, 15000, nullptr)) EndProgram(s->pid, 5000);
        EndGroup(s->pid, 5000);
    }
    while (!m_slots.empty()) Drop(m_slots.size() - 1);
    RemoveJobFolder();
}

}  // namespace Atelion

#include "model/checked_model_bytes.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace ModelSpace {

namespace {

// Loads may run on several threads (documents opened by a server's
// threads, tests): the kept copy is shared and never changed in place, so a
// comparison runs on its own reference outside the lock.
struct Kept {
    std::mutex lock;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::atomic<std::uint64_t> matches{0};
    std::atomic<std::size_t> limit{CheckedModelBytes::kDefaultLimit};
};

Kept& TheKept() {
    static Kept kept;
    return kept;
}

}  // namespace

bool CheckedModelBytes::Matches(std::span<const std::uint8_t> bytes) {
    Kept& kept = TheKept();
    std::shared_ptr<const std::vector<std::uint8_t>> mine;
    {
        const std::lock_guard<std::mutex> hold(kept.lock);
        mine = kept.bytes;
    }
    if (mine == nullptr || mine->size() != bytes.size() ||
        !std::equal(bytes.begin(), bytes.end(), mine->begin())) {
        return false;
    }
    kept.matches.fetch_add(1, std::memory_order_relaxed);
    return true;
}

std::size_t CheckedModelBytes::Limit() { return TheKept().limit.load(std::memory_order_relaxed); }

std::size_t CheckedModelBytes::SetLimit(std::size_t bytes) {
    return TheKept().limit.exchange(bytes, std::memory_order_relaxed);
}

void CheckedModelBytes::Keep(std::vector<std::uint8_t> bytes) {
    Kept& kept = TheKept();
    if (bytes.size() > Limit()) return;
    auto copy = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    const std::lock_guard<std::mutex> hold(kept.lock);
    // The old copy goes with `copy`, after the lock is let go.
    std::swap(kept.bytes, copy);
}

void CheckedModelBytes::Forget() {
    std::shared_ptr<const std::vector<std::uint8_t>> old;
    Kept& kept = TheKept();
    const std::lock_guard<std::mutex> hold(kept.lock);
    std::swap(kept.bytes, old);
}

std::uint64_t CheckedModelBytes::MatchCount() {
    return TheKept().matches.load(std::memory_order_relaxed);
}

}  // namespace ModelSpace

/*
 * Forwards messenger calls to connected sinks as events, and gives the events empty bodies so that
 * a sink overrides just those it handles. Raise walks a snapshot of the connections, and the
 * lambdas may capture arguments by reference because it finishes before the method returns. An
 * exception from a sink leaves through the method before later sinks are called.
 */
#include "study/ak/messenger.h"

namespace AK {

void MessengerEvents::State(const std::string&, bool&) {}
void MessengerEvents::Error(std::int32_t&, const std::string&, bool&) {}
void MessengerEvents::Done() {}
void MessengerEvents::AsyncSolve(const std::string&) {}
void MessengerEvents::AsyncBuildMesh(const std::string&) {}
void MessengerEvents::AsyncLoadModel(const std::string&) {}
void MessengerEvents::AsyncSaveModel(const std::string&) {}
void MessengerEvents::AsyncIntegral(const std::vector<std::int32_t>&, const std::string&) {}

void IteratorMessengerEvents::OK(bool&) {}
void IteratorMessengerEvents::Cancel() {}

// All sinks share the caller's one flag, so the last writer decides: if the first sets true and
// the second sets false, the caller reads false.
void Messenger::SetState(const std::string& text, bool& cancel) {
    Raise([&](MessengerEvents& sink) { sink.State(text, cancel); });
}

// Sinks also share errNum among themselves: one that changes 5 to 7 makes the next read 7.
void Messenger::SetError(std::int32_t errNum, const std::string& text, bool& cancel) {
    // The sinks see this call's own copy of the code.
    Raise([&](MessengerEvents& sink) { sink.Error(errNum, text, cancel); });
}

void Messenger::SetDone() {
    Raise([](MessengerEvents& sink) { sink.Done(); });
}

void Messenger::SolveAsync(const std::string& problem) {
    Raise([&](MessengerEvents& sink) { sink.AsyncSolve(problem); });
}

void Messenger::BuildMeshAsync(const std::string& model) {
    Raise([&](MessengerEvents& sink) { sink.AsyncBuildMesh(model); });
}

void Messenger::LoadModelAsync(const std::string& problem) {
    Raise([&](MessengerEvents& sink) { sink.AsyncLoadModel(problem); });
}

void Messenger::SaveModelAsync(const std::string& model) {
    Raise([&](MessengerEvents& sink) { sink.AsyncSaveModel(model); });
}

void Messenger::GetIntegralAsync(const std::vector<std::int32_t>& list, const std::string& problem) {
    // Each sink gets a copy of the list.
    Raise([&](MessengerEvents& sink) {
        const std::vector<std::int32_t> copy = list;
        sink.AsyncIntegral(copy, problem);
    });
}

void IteratorMessenger::OK(bool& change) {
    Raise([&](IteratorMessengerEvents& sink) { sink.OK(change); });
}

void IteratorMessenger::Cancel() {
    Raise([](IteratorMessengerEvents& sink) { sink.Cancel(); });
}

}  // namespace AK

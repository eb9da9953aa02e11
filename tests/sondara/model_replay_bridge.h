#pragma once
// The bridge through which a generated procedure, built by the test as a
// shared object of its own and loaded into the test, reaches a running main
// program: the test hands it objects that forward each call by member name
// to the object model across processes. The shared object links nothing of
// the project; it sees only this header.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace model_replay {

class Object;

// A value that travels: nothing, a number, a flag, a text or an object.
using Value =
    std::variant<std::monostate, double, std::int32_t, bool, std::string, std::shared_ptr<Object>>;

// One object of the main program (or of the test, standing in for one).
class Object {
  public:
    virtual ~Object() = default;
    // A method call or property get by member name; throws
    // std::runtime_error with the main program's text when it fails.
    virtual Value Call(const std::string& member, const std::vector<Value>& args) = 0;
    // A property put; throws like Call.
    virtual void Put(const std::string& member, const Value& value) = 0;
};

// One run of the generated procedure: the objects it starts from, and what
// it reported.
struct Run {
    std::shared_ptr<Object> application;
    std::shared_ptr<Object> problem;
    bool built = false;
    std::string errors;  // the texts of the messenger's errors, one a line
};

// The entry point of the shared object.
using RunEntry = void (*)(Run*);
inline constexpr const char* kRunEntryName = "ModelReplayRun";

}  // namespace model_replay

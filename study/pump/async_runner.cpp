/*
 * Carries out one slash command against a Calvora.Application object through late-bound calls and
 * leaves the outcome in registry values under a key derived from a process id. RunAsyncCommand
 * drives it: it clears the old report, splits the command line, obtains the application, records
 * what is under way, then finds the named problem or model and runs the operation on it. The call
 * helpers throw PumpFailure, which RunAsyncCommand catches in one place and turns into a failure
 * report. Integral values are written during the run, the final "Result" after it.
 */
#include "study/pump/async_runner.h"

#include <cstdint>
#include <cstdlib>

#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/forms/number_text.h"
#include "platform/registry/registry.h"

namespace Atelpump {

namespace {

constexpr const char* kPumpStudyKey = "SOFTWARE\\Norvelle\\CVAtelion\\";

// Trailing backslashes are trimmed so that DeleteRegTree can split the path at its last backslash
// and find a real key name behind it.
std::string PumpFullKey(const std::string& key) {
    std::string full = std::string(kPumpStudyKey) + key;
    while (!full.empty() && full.back() == '\\') full.pop_back();
    return full;
}

// Thrown by the call helpers and caught in RunAsyncCommand. It does not derive from
// std::exception, so a handler for that type would miss it. `text` ends up in "Result", `reason`
// in "Reason".
struct PumpFailure {
    std::string text;
    // What the main program said, when it said anything.
    std::string reason;
};

// Reads a member that must yield an object. A null source, a failed call, a value of another type
// and a null pointer all throw `failure`, so callers can use what they get without testing it. A
// reason is attached only when the call itself failed.
ComPtr<IDispatch> PumpObject(IDispatch* object, const std::string& member,
                             std::vector<Variant> args, const std::string& failure) {
    if (!object) throw PumpFailure{failure, {}};
    const ComClient::LateCallResult r = ComClient::LateGet(object, member, std::move(args));
    if (!r.Ok()) throw PumpFailure{failure, r.error};
    if (r.value.vt != VT_DISPATCH || !r.value.pdispVal) throw PumpFailure{failure, {}};
    return ComPtr<IDispatch>(r.value.pdispVal);
}

void PumpCall(IDispatch* object, const std::string& member, std::vector<Variant> args,
              const std::string& failure) {
    if (!object) throw PumpFailure{failure, {}};
    const ComClient::LateCallResult r =
        ComClient::LateCall(object, member, DISPATCH_METHOD, std::move(args));
    if (!r.Ok()) throw PumpFailure{failure, r.error};
}

void ReportSuccess(const std::string& key) {
    WriteRegValue(key, "", 0);
    WriteRegValue(key, "Result", std::string("Ok"));
}

// The number -1 marks the failure, replacing any operation code written earlier. "Reason" is left
// out when there is none, so a reader must cope with its absence.
void ReportFailure(const std::string& key, const std::string& text,
                   const std::string& reason = {}) {
    WriteRegValue(key, "", -1);
    // Before "Result": the caller reads the key once the run has ended.
    if (!reason.empty()) WriteRegValue(key, "Reason", reason);
    WriteRegValue(key, "Result", text);
}

// The integral ids of "Integrals;3;5": what follows each ";".
std::vector<std::string> PumpIntegralIds(const std::string& command) {
    std::vector<std::string> ids;
    // For "Integrals;3;5" the first ";" is at 9 and the next at 11, giving "3"; then no further
    // ";" is found and the rest, "5", is taken. A trailing ";" gives an empty id, which
    // PumpIntegrals rejects; no ";" gives an empty list.
    std::size_t at = command.find(';');
    while (at != std::string::npos) {
        const std::size_t next = command.find(';', at + 1);
        ids.push_back(
            command.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
    return ids;
}

// Each integral is stored as soon as it is calculated, so when a later one fails, the earlier
// values stay in the key beside the failure report.
void PumpIntegrals(IDispatch* problem, const std::string& command, const std::string& key) {
    PumpCall(problem, "AnalyzeResults", {}, "Error Getting Result Document");
    const auto result = PumpObject(problem, "Result", {}, "Error Getting Result Document");
    ComPtr<IDispatch> window;
    try {
        const auto windows = PumpObject(result.Get(), "Windows", {}, "Error Getting Field Window");
        window = PumpObject(windows.Get(), "Item", {Variant(std::int32_t{1})},
                            "Error Getting Field Window");
    } catch (const PumpFailure&) {
        // Second way to the window when the "Windows" collection does not deliver it. A failure
        // here is outside the try and ends the command; the first attempt's reason is dropped.
        window = PumpObject(result.Get(), "GetFieldWindow", {Variant(std::int32_t{1})},
                            "Error Getting Field Window");
    }
    const auto contour = PumpObject(window.Get(), "Contour", {}, "Error Getting Contour Object");
    const std::vector<std::string> ids = PumpIntegralIds(command);
    for (std::size_t k = 0; k < ids.size(); ++k) {
        // The number is the position in the list, not the id: in "Integrals;3;5" a failure on 5
        // reports 2.
        const std::string failure = "Error Calculating" + std::to_string(k + 1) + "Integral";
        char* end = nullptr;
        const long id = std::strtol(ids[k].c_str(), &end, 10);
        // The end check refuses text such as "3x", and the range check keeps the cast to 16 bits
        // below from changing the id.
        if (ids[k].empty() || *end != '\0' || id < INT16_MIN || id > INT16_MAX)
            throw PumpFailure{failure, {}};
        const auto quantity =
            PumpObject(result.Get(), "GetIntegral",
                       {Variant(static_cast<std::int16_t>(id)), Variant(contour.Get())}, failure);
        const ComClient::LateCallResult abs = ComClient::LateGet(quantity.Get(), "Abs");
        Variant number;
        if (!abs.Ok() || FAILED(VariantChangeType(&number, &abs.value, 0, VT_R8)))
            throw PumpFailure{failure, abs.error};
        // The invariant form: the study program reads it so in any locale.
        WriteRegValue(key, "i" + ids[k], "d" + Forms::InvariantExactNumberText(number.dblVal));
    }
}

}  // namespace

std::string ReportKey(pid_t pid) { return "Async\\I " + std::to_string(pid); }

bool SplitCommandLine(std::string_view afterSlash, std::string& command, std::string& name) {
    std::string rest(afterSlash);
    // The added blank ends the last word too, so the loop consumes the whole text. "Solve My
    // Problem" gives the command "Solve" and the name "My Problem". Two blanks in a row produce an
    // empty part, which the joining below turns back into a blank; a tab comes back as a blank.
    rest += ' ';
    std::vector<std::string> parts;
    while (!rest.empty()) {
        const std::size_t at = rest.find_first_of(" \t");
        if (at == std::string::npos) break;
        parts.push_back(rest.substr(0, at));
        rest.erase(0, at + 1);
    }
    if (parts.size() < 2) return false;
    command = parts[0];
    name = parts[1];
    for (std::size_t i = 2; i < parts.size(); ++i) name += " " + parts[i];
    return true;
}

std::string JoinArguments(const std::vector<std::string>& args) {
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i) line += (i ? " " : "") + args[i];
    return line;
}

bool WriteRegValue(const std::string& key, const std::string& name, const std::string& text) {
    const RegistryKey k = RegistryKey::Create(RegistryHive::LocalMachine, PumpFullKey(key));
    return k && k.SetString(name, text) == RegStatus::Ok;
}

// Negative numbers are stored as their unsigned 32-bit pattern: -1 becomes 4294967295, and a
// reader must convert it back.
bool WriteRegValue(const std::string& key, const std::string& name, std::int32_t number) {
    const RegistryKey k = RegistryKey::Create(RegistryHive::LocalMachine, PumpFullKey(key));
    return k && k.SetDword(name, static_cast<std::uint32_t>(number)) == RegStatus::Ok;
}

std::vector<std::string> ListRegSubkeys(const std::string& key) {
    const RegistryKey k = RegistryKey::Open(RegistryHive::LocalMachine, PumpFullKey(key));
    if (!k) return {};
    return k.SubkeyNames();
}

// The key is deleted through its parent: for "Async\I 1234" the parent ends in "Async" and the
// subtree is "I 1234".
bool DeleteRegTree(const std::string& key) {
    const std::string full = PumpFullKey(key);
    const auto cut = full.rfind('\\');
    if (cut == std::string::npos) return false;
    const RegistryKey parent = RegistryKey::Open(RegistryHive::LocalMachine, full.substr(0, cut));
    return parent && parent.DeleteSubkeyTree(full.substr(cut + 1)) == RegStatus::Ok;
}

void RunAsyncCommand(const std::string& commandLine, pid_t pid) {
    const std::string key = ReportKey(pid);
    // Process ids are reused, so an earlier run's report may sit under this key; its "Reason" or
    // integral values would otherwise mix with the new ones.
    DeleteRegTree(key);
    std::string command, name;
    // Eight characters is the shortest usable line, as in "/Solve A".
    if (commandLine.size() < 8 || commandLine[0] != '/' ||
        !SplitCommandLine(std::string_view(commandLine).substr(1), command, name)) {
        ReportFailure(key, "Invalid Arguments");
        return;
    }
    ComPtr<IDispatch> app;
    if (FAILED(ComClient::CreateObject("Calvora.Application", app.Receive(), nullptr)) || !app) {
        ReportFailure(key, "Error Launch Calvora");
        return;
    }
    struct Operation {
        int code;
        std::string deal;
        bool problem;
        // Empty for integrals, because PumpIntegrals supplies a text for each of its steps.
        std::string failure;
    } op;
    if (command == "Solve")
        op = {1, "Solving '" + name + "' problem", true, "Error Solving Problem"};
    else if (command == "BuildMesh")
        op = {2, "Building mesh for '" + name + "' model", false, "Error Build Mesh"};
    else if (command == "LoadModel")
        op = {3, "Loading model for '" + name + "' problem", true, "Error Loading Model"};
    else if (command == "SaveModel")
        op = {4, "Saving '" + name + "' model", false, "Error Saving Model"};
    else if (command.rfind("Integrals", 0) == 0)
        op = {5, "Calculating integrals for '" + name + "' problem", true, ""};
    else {
        app.Reset();
        ReportFailure(key, "Invalid Arguments");
        return;
    }
    // Written before the work starts, so the key shows the operation while it runs; success later
    // replaces the code with 0, failure with -1.
    WriteRegValue(key, "", op.code);
    WriteRegValue(key, "Deal", op.deal);
    try {
        const std::string missing = op.problem ? "No Such Problem" : "No Such Model";
        const auto docs = PumpObject(app.Get(), op.problem ? "Problems" : "Models", {}, missing);
        const auto doc = PumpObject(docs.Get(), "Item", {Variant(name)}, missing);
        switch (op.code) {
            case 1:
                PumpCall(doc.Get(), "SolveProblem", {Variant(false)}, op.failure);
                break;
            case 2: {
                const auto shapes = PumpObject(doc.Get(), "Shapes", {}, op.failure);
                PumpCall(shapes.Get(), "BuildMesh", {Variant(false), Variant(false)}, op.failure);
                break;
            }
            case 3:
                PumpCall(doc.Get(), "LoadModel", {}, op.failure);
                break;
            case 4: {
                // The model is saved under the full name it already has, so that name must be read
                // first and be a string.
                const ComClient::LateCallResult full = ComClient::LateGet(doc.Get(), "FullName");
                if (!full.Ok() || full.value.vt != VT_BSTR)
                    throw PumpFailure{op.failure, full.error};
                PumpCall(doc.Get(), "SaveAs", {Variant(full.value)}, op.failure);
                break;
            }
            default:
                PumpIntegrals(doc.Get(), command, key);
                break;
        }
    } catch (const PumpFailure& f) {
        // The application is released before the report is written, here and on success; the
        // document pointers went when the try block was left.
        app.Reset();
        ReportFailure(key, f.text, f.reason);
        return;
    }
    app.Reset();
    ReportSuccess(key);
}

}  // namespace Atelpump

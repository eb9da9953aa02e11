// The single-instance channel's command parser: the input is a command
// text as a client sends it. A text that parses must come back the same
// from the formatter: each command formatted alone parses to itself, and the
// formatted commands together parse to the whole list. A text holding a
// zero byte never parses.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/dde_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<Dde::DdeCommand> commands;
    std::string error;
    if (!Dde::ParseDdeCommands(text, &commands, &error)) {
        if (error.empty()) fuzz::Fault("a refused command text without a reason");
        if (!commands.empty()) fuzz::Fault("a refused command text handed out commands");
        return 0;
    }
    if (text.find('\0') != std::string_view::npos) fuzz::Fault("a text with a zero byte parsed");
    if (commands.empty()) fuzz::Fault("a command text parsed to no command");
    std::string all;
    for (const Dde::DdeCommand& command : commands) {
        if (command.name.empty()) fuzz::Fault("a command without a name");
        const std::string formatted = Dde::FormatDdeCommand(command.name, command.args);
        std::vector<Dde::DdeCommand> again;
        if (!Dde::ParseDdeCommands(formatted, &again) || again.size() != 1 ||
            !(again[0] == command))
            fuzz::Fault("a formatted command does not parse back to itself: " + formatted);
        all += formatted;
    }
    std::vector<Dde::DdeCommand> whole;
    if (!Dde::ParseDdeCommands(all, &whole) || whole != commands)
        fuzz::Fault("the formatted commands do not parse back to the list");
    return 0;
}

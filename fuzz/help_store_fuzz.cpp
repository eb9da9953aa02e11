// The help store: the input holds the two tables of a help folder: a 16-bit
// little-endian length L, then L bytes of "contexts.map", then "contexts.strings". The
// folder also holds a topic file and a subfolder with one. Every context id
// the map holds is looked up; a topic that names a file must name one inside
// the folder; text reads into small buffers never write past their end.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/help_store.h"
#include "fuzz/fuzz_support.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        const std::filesystem::path path = fuzz::WorkFolder() / "help";
        std::filesystem::create_directories(path / "kinds");
        const std::uint8_t page[] = "<html></html>";
        fuzz::WriteFile((path / "start.htm").string(), fuzz::Bytes(page, sizeof page - 1));
        fuzz::WriteFile((path / "kinds" / "heat.htm").string(), fuzz::Bytes(page, sizeof page - 1));
        // A file beside the folder that no topic may reach.
        fuzz::WriteFile((fuzz::WorkFolder() / "secret.htm").string(),
                        fuzz::Bytes(page, sizeof page - 1));
        return path.string();
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    const std::string& folder = Folder();
    std::size_t split = 0;
    if (size >= 2) split = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
    const std::uint8_t* map = size >= 2 ? data + 2 : data;
    const std::size_t rest = size >= 2 ? size - 2 : size;
    fuzz::WriteFile(folder + "/" + kHelpMapFile, fuzz::Bytes(map, split));
    fuzz::WriteFile(folder + "/" + kHelpStringsFile, fuzz::Bytes(map + split, rest - split));

    CHelpStore store;
    if (!store.Open(folder)) fuzz::Fault("the help folder does not open");
    if (store.LoadContextMap() != S_OK) return 0;
    if (store.GetContextMap().size() * 8 > split) fuzz::Fault("more map records than bytes");
    int looked = 0;
    for (const HelpMapRecord& record : store.GetContextMap()) {
        if (++looked > 64) break;
        std::string topic;
        if (store.TopicOfContext(record.contextId, &topic) != S_OK) continue;
        std::string anchor;
        const std::string file = store.TopicFile(topic, &anchor);
        if (file.empty()) continue;
        if (!store.Contains(file)) fuzz::Fault("the topic " + topic + " leads outside the store");
        std::error_code ec;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
        const std::string inside = canonical.string();
        if (ec || inside.compare(0, store.GetFolder().size() + 1, store.GetFolder() + "/") != 0)
            fuzz::Fault("the topic " + topic + " names " + file + ", outside the store");
    }
    // Small buffers with a guard behind them.
    const HelpStrings strings(folder + "/" + kHelpStringsFile);
    for (std::uint32_t offset : {0u, 1u, 7u, 63u, 64u}) {
        for (std::size_t capacity : {64u, 65u, 130u}) {
            std::vector<char> buffer(capacity + 8, '\x55');
            strings.Read(offset, buffer.data(), capacity);
            for (std::size_t k = capacity; k < buffer.size(); ++k)
                if (buffer[k] != '\x55') fuzz::Fault("a topic text written past its buffer");
        }
    }
    return 0;
}

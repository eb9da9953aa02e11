/*
 * Stores the names learnt for data-side properties in Assoc.ini and teaches them back later. Each
 * data kind has three sections, for blocks, edges and vertices, whose lines pair a property's
 * default name with another name for it; a blank line ends a section. Reading only adds names to
 * properties that already exist. Writing puts the current kind's sections first and carries the
 * other kinds' sections over from the old file.
 */
#include "converter/associations.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "converter/command_line.h"
#include "converter/name_map.h"
#include "converter/property_model.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/registry/registry.h"
#include "platform/temporary_file.h"

namespace Morphadex {

namespace {

// The order matches the indexes of the side's providers and maps. The closing bracket is included
// because the reader compares the whole rest of the header.
const char* const kAssocWords[3] = {"Block]", "Edge]", "Vertex]"};

// The file's lines, read through the open that refuses a FIFO or a device
// in words rather than waiting on it. Throws CFileException.
std::vector<std::string> AssocReadLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(CFile::ReadAll(path.string()));
    std::string line;
    while (std::getline(in, line)) {
        // The writer ends lines with CR LF; with the CR left on, a blank line would not look empty
        // and no section would end.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::string AssociationFolder() { return UserConfigHome() + "/calvora/morphadex"; }

void ReadAssociations(const std::string& folder, const AssociationSide& side,
                      std::string* refusal) {
    const std::string tag = KindTag(side.dataKind);
    if (tag.empty()) return;
    std::vector<std::string> lines;
    try {
        lines = AssocReadLines(std::filesystem::path(folder) / "Assoc.ini");
    } catch (const CFileException& e) {
        // A missing file is normal and stays silent; other failures are reported if the caller
        // passed a string.
        if (refusal != nullptr && e.m_cause != CFileException::fileNotFound) *refusal = e.what();
        return;
    }
    const std::string start = "[" + tag;
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::string& header = lines[i++];
        // The comparison covers three characters, the bracket and a two-character tag. The word
        // starts at offset 6, so with the tag AB the header "[AB - Edge]" gives "Edge]".
        if (header.compare(0, 3, start) != 0 || header.size() < 3) continue;
        const std::string word = header.size() > 6 ? header.substr(6) : std::string();
        Provider* provider = nullptr;
        for (int k = 0; k < 3; ++k)
            if (word == kAssocWords[k]) provider = side.providers[k];
        // An unknown word skips only the header line. A known word without a provider goes on, so
        // that its lines are consumed below.
        if (!provider && word != kAssocWords[0] && word != kAssocWords[1] && word != kAssocWords[2])
            continue;
        for (; i < lines.size() && !lines[i].empty(); ++i) {
            const std::string& line = lines[i];
            const std::size_t eq = line.find('=');
            // Both sides of the first equals sign must be non-empty; later equals signs belong to
            // the learnt name.
            if (eq == std::string::npos || eq == 0 || eq + 1 >= line.size()) continue;
            if (!provider) continue;
            const auto slot = provider->GetMaterial().Item(line.substr(0, eq));
            if (slot) slot->AddName(line.substr(eq + 1));
        }
    }
}

bool WriteAssociations(const std::string& folder, const AssociationSide& side) {
    const std::string tag = KindTag(side.dataKind);
    if (tag.empty()) return true;
    if (!CreateFolderPath(folder)) return false;
    const std::filesystem::path ini = std::filesystem::path(folder) / "Assoc.ini";
    const std::filesystem::path bak = std::filesystem::path(folder) / "Assoc.bak";
    const std::string prefix = "[" + tag + " - ";
    std::string out;
    for (int k = 0; k < 3; ++k) {
        out += prefix + kAssocWords[k] + "\r\n";
        Provider* provider = side.providers[k];
        const Map* map = side.maps[k];
        if (provider) {
            for (const auto& slot : provider->GetMaterial().Slots()) {
                // The data side is the map's first end when it is the source and its second end
                // otherwise, so the lookup direction changes with it.
                const std::string linked = !map                ? std::string()
                                           : side.sourceIsData ? map->Second(slot->Name())
                                                               : map->First(slot->Name());
                if (!linked.empty()) out += slot->DefName() + "=" + linked + "\r\n";
                // The linked name is already written, so it is left out here to avoid a duplicate
                // line.
                for (const std::string& user : slot->UserNames())
                    if (user != linked) out += slot->DefName() + "=" + user + "\r\n";
            }
        }
        out += "\r\n";
    }
    std::error_code ec;
    const bool hadOld = std::filesystem::exists(ini, ec);
    if (hadOld) {
        std::vector<std::string> old;
        try {
            old = AssocReadLines(ini);
        } catch (const CFileException&) {
            // Giving up before anything is written keeps the other kinds' sections, which would be
            // lost if the file were replaced without them.
            return false;
        }
        std::size_t i = 0;
        while (i < old.size()) {
            // Sections of the current kind are dropped because new ones are already in the output.
            // The others are copied line by line, and a run of blank lines after one shrinks to a
            // single line.
            const bool skip = old[i].compare(0, prefix.size(), prefix) == 0;
            for (; i < old.size() && !old[i].empty(); ++i)
                if (!skip) out += old[i] + "\r\n";
            if (!skip && i < old.size()) out += "\r\n";
            while (i < old.size() && old[i].empty()) ++i;
        }
    }
    // Both files are replaced whole, never written through a name (a link
    // placed under either is replaced, not followed).
    try {
        // The backup has to come first, while the old contents are still in place.
        if (hadOld) {
            try {
                TemporaryFile::ReplaceContents(bak.string(), CFile::ReadAll(ini.string()));
            } catch (const CFileException&) {
                // The backup is a courtesy: the new associations still go.
            }
        }
        TemporaryFile::ReplaceContents(ini.string(), out);
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

}  // namespace Morphadex

/*
 * Reads, writes and locates a help folder with its two tables. A context id goes through
 * LoadContextMap to a record, then through HelpStrings to a topic path, which TopicFile turns into
 * a file on disk after checking that it stays inside the folder. Open must succeed first, because
 * the lookups work from the canonical folder it keeps. WriteHelpTables produces the layout the
 * readers expect, so the two sides have to change together. FindHelpFolder and FindHelpFile search
 * the disk, environment and registry without needing a store.
 */
#include "app/help_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/program_folders.h"
#include "platform/registry/registry.h"
#include "platform/temporary_file.h"

namespace fs = std::filesystem;

namespace {

// The error_code overload turns a failed status query into false instead of an exception.
bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Resolves links and dots as far as the path exists and keeps the rest, so a result does not prove
// that the file is there. An empty text means failure, which callers have to test for.
std::string Canonical(const fs::path& p) {
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(p, ec);
    return ec ? std::string() : c.string();
}

// Built byte by byte, so the result does not depend on the machine's byte order: 10 27 00 00 (hex)
// gives 0x2710, which is 10000. Each byte is widened to unsigned before its shift, since shifting
// a promoted int by 24 could reach the sign bit.
std::uint32_t Le32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void PutLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// "a" + "/" + "b" unless `a` already ends in a separator or a colon.
std::string JoinPath(const std::string& a, const std::string& b) {
    // An empty folder gives the bare name, which then means the current folder; callers that must
    // not look there test for an empty folder themselves.
    if (a.empty()) return b;
    const char last = a.back();
    if (last == '/' || last == '\\' || last == ':') return a + b;
    return a + "/" + b;
}

// A value of an ini file: [section] key=value, names without regard to case.
std::optional<std::string> IniValue(const std::string& file, const std::string& section,
                                    const std::string& key) {
    std::string text;
    try {
        text = CFile::ReadAll(file);
    } catch (const CFileException&) {
        return std::nullopt;
    }
    std::istringstream in(text);
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Carriage return is in the set because getline splits at the line feed only, so a file with
    // CR LF line ends leaves one on each line.
    auto trim = [](std::string s) {
        const auto b = s.find_first_not_of(" \t\r");
        const auto e = s.find_last_not_of(" \t\r");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    std::string line;
    bool inSection = false;
    // Lines of a sane ini file are short; a longer one is not a value of ours.
    while (std::getline(in, line)) {
        if (line.size() > 4096) continue;
        line = trim(line);
        if (!line.empty() && line.front() == '[') {
            // For "[Files]" the bracket is at 6, so substr(1, 5) gives "Files". Without a closing
            // bracket the length is huge and substr takes the rest of the line. A section that
            // appears twice is searched both times, and the first matching key wins.
            inSection = lower(trim(line.substr(1, line.find(']') - 1))) == lower(section);
            continue;
        }
        if (!inSection) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (lower(trim(line.substr(0, eq))) == lower(key)) return trim(line.substr(eq + 1));
    }
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------

bool HelpStrings::Read(std::uint32_t offset, char* buffer, std::size_t capacity) const {
    if (buffer == nullptr || capacity == 0) return false;
    // Emptied before the other checks, so a refused call still leaves a terminated text.
    buffer[0] = '\0';
    if (capacity <= 64) return false;
    CFile in;
    if (!in.Open(m_path, CFile::modeRead | CFile::shareDenyWrite)) return false;
    try {
        if (offset >= in.GetLength()) return false;
        in.Seek(offset, CFile::begin);
    } catch (const CFileException&) {
        return false;
    }
    std::size_t used = 0;
    char piece[64];
    while (used < capacity) {
        // The last piece shrinks to what the buffer has left: with a capacity of 100 the pieces
        // are 64 and then 36 bytes.
        const std::size_t want = std::min(sizeof piece, capacity - used);
        std::size_t got = 0;
        try {
            got = in.Read(piece, static_cast<unsigned>(want));
        } catch (const CFileException&) {
            break;
        }
        if (got == 0) break;
        const char* zero = static_cast<const char*>(std::memchr(piece, '\0', got));
        // The zero is counted in, so the copy ends the text in the buffer too; bytes after it
        // belong to the next text and are dropped.
        const std::size_t take = zero != nullptr ? static_cast<std::size_t>(zero - piece) + 1 : got;
        std::memcpy(buffer + used, piece, take);
        used += take;
        if (zero != nullptr) return true;
        // A short read is taken as the end of the file, so the text has no zero and falls through
        // to the failure below.
        if (got < want) break;
    }
    // Pieces may have been copied already; a cut-off topic path must not pass for a whole one.
    buffer[0] = '\0';
    return false;
}

// ---------------------------------------------------------------------------

bool CHelpStore::Open(const std::string& location, std::string* error) {
    // The old state goes first, so a failed Open leaves the store closed and never pairs the map
    // of one folder with the path of another.
    m_folder.clear();
    m_map.clear();
    m_mapLoaded = false;
    std::error_code ec;
    if (IsFile(location)) {
        if (error) *error = location + ": help archives are not available in this build";
        return false;
    }
    if (!fs::is_directory(location, ec)) {
        if (error) *error = location + ": no such help folder";
        return false;
    }
    // Contains compares against this text and expects a separator right after it, so trailing ones
    // are cut. The size test keeps the root folder "/" from becoming empty, which would read as
    // not open.
    m_folder = Canonical(location);
    while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
    return !m_folder.empty();
}

HRESULT CHelpStore::LoadContextMap() {
    if (!IsOpen()) return STG_E_PATHNOTFOUND;
    if (m_mapLoaded) return S_OK;
    // Opened as every reader opens a file: a FIFO or a device under the
    // name is refused, never waited on.
    CFile in;
    CFileException error;
    if (!in.Open(JoinPath(m_folder, kHelpMapFile), CFile::modeRead | CFile::shareDenyWrite, &error))
        return error.m_cause == CFileException::fileNotFound ? STG_E_FILENOTFOUND : STG_E_READFAULT;
    std::vector<unsigned char> bytes;
    try {
        const std::uint64_t size = in.GetLength();
        unsigned char head[4];
        if (size < 4 || in.Read(head, 4) != 4) return STG_E_READFAULT;
        // The count is believed only as far as the file backs it.
        const std::uint64_t count = std::min<std::uint64_t>(Le32(head), size - 4);
        // Rounded down to whole records. A count of 800 in a 16-byte file is first capped to 12,
        // then 12 / 8 * 8 leaves 8 bytes, one record.
        bytes.resize(static_cast<std::size_t>(count / 8) * 8);
        if (!bytes.empty() &&
            in.Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size())
            return STG_E_READFAULT;
    } catch (const CFileException&) {
        return STG_E_READFAULT;
    }
    m_map.clear();
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8)
        m_map.push_back({Le32(&bytes[i]), Le32(&bytes[i + 4])});
    // Set only after a full read, so a failed load is tried again on the next call, while an empty
    // table counts as loaded.
    m_mapLoaded = true;
    return S_OK;
}

HRESULT CHelpStore::TopicOfContext(std::uint32_t contextId, std::string* topic) {
    const HRESULT hr = LoadContextMap();
    if (FAILED(hr)) return hr;
    const auto it = std::find_if(m_map.begin(), m_map.end(),
                                 [&](const HelpMapRecord& r) { return r.contextId == contextId; });
    if (it == m_map.end()) return E_FAIL;
    // An address has room for 1040 characters; the topic gets what the
    // folder leaves of it.
    char text[1040];
    // A folder path of 40 characters leaves 1040 - 40 - 8 = 992. The comparison comes first
    // because the unsigned subtraction would wrap for a very long folder. With 64 or less left,
    // Read refuses and the answer is E_FAIL.
    const std::size_t room =
        sizeof text > m_folder.size() + 8 ? sizeof text - m_folder.size() - 8 : 0;
    if (!HelpStrings(JoinPath(m_folder, kHelpStringsFile)).Read(it->offset, text, room))
        return E_FAIL;
    if (topic) *topic = text;
    return S_OK;
}

std::string CHelpStore::TopicFile(const std::string& topic, std::string* anchor) const {
    if (!IsOpen() || topic.empty()) return {};
    std::string path = topic;
    std::string fragment;
    if (const auto hash = path.find('#'); hash != std::string::npos) {
        fragment = path.substr(hash + 1);
        path.resize(hash);
    }
    // Only one leading slash is the store's own root. If a second remains, the path is refused
    // below, because joining an absolute path to the folder with the / operator would replace the
    // folder.
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
        path.find(':') != std::string::npos || path.find('\0') != std::string::npos)
        return {};
    // Compared part by part, so a name such as "a..b.htm" stays valid while "x/../y.htm" is
    // refused even though it would end inside.
    for (const auto& part : fs::path(path))
        if (part == "..") return {};
    const std::string full = Canonical(fs::path(m_folder) / path);
    // Checked again after links are resolved: a link inside the folder that points elsewhere
    // passes the text checks above but fails Contains.
    if (full.empty() || !Contains(full) || !IsFile(full)) return {};
    if (anchor) *anchor = fragment;
    return full;
}

bool CHelpStore::Contains(const std::string& pathOrUrl) const {
    if (!IsOpen()) return false;
    std::string path = pathOrUrl;
    if (path.rfind("file://", 0) == 0) path.erase(0, 7);
    if (const auto hash = path.find('#'); hash != std::string::npos) path.resize(hash);
    if (path.empty() || path.front() != '/') return false;
    const std::string full = Canonical(path);
    // The separator test keeps a sibling out: with the folder "/srv/help", the path
    // "/srv/help2/a.htm" shares the prefix but has "2" where "/" is needed. The size test leaves
    // out the folder itself.
    return full.size() > m_folder.size() + 1 && full.compare(0, m_folder.size(), m_folder) == 0 &&
           full[m_folder.size()] == '/';
}

// ---------------------------------------------------------------------------

bool WriteHelpTables(const std::string& folder,
                     const std::vector<std::pair<std::uint32_t, std::string>>& entries,
                     std::string* error) {
    std::string strings(1, '\0');  // offset 0 is the empty text
    std::string map;
    std::map<std::string, std::uint32_t> offsets;
    for (const auto& [id, topic] : entries) {
        auto it = offsets.find(topic);
        if (it == offsets.end()) {
            // The offset is the size before the text is appended. Topics "/a.htm", "/b.htm",
            // "/a.htm" get 1, 8 and 1 again, since each text takes six characters and a zero.
            it = offsets.emplace(topic, static_cast<std::uint32_t>(strings.size())).first;
            strings += topic;
            strings.push_back('\0');
        }
        PutLe32(map, id);
        PutLe32(map, it->second);
    }
    std::string ivb;
    // The count is in bytes, not records: three entries write 24.
    PutLe32(ivb, static_cast<std::uint32_t>(map.size()));
    ivb += map;
    for (const auto& [name, bytes] :
         {std::pair{kHelpMapFile, &ivb}, std::pair{kHelpStringsFile, &strings}}) {
        try {
            TemporaryFile::ReplaceContents(JoinPath(folder, name), *bytes);
        } catch (const CFileException&) {
            if (error) *error = JoinPath(folder, name) + ": cannot be written";
            return false;
        }
    }
    return true;
}

std::string FindHelpFolder(const std::string& exePath) {
    // The variable's folder is returned without looking for the map file, and a wrong value does
    // not fall back to the other places; UsableHelpFolder finds out by opening it.
    if (const char* env = std::getenv(kHelpDirVariable); env != nullptr && *env != '\0')
        return Canonical(env);
    for (const std::string& folder : HelpSearchFolders(fs::path(exePath).parent_path().string()))
        if (IsFile(fs::path(folder) / kHelpMapFile)) return Canonical(folder);
    return {};
}

std::optional<std::string> FindHelpFile(const std::string& name, const std::string& programFolder) {
    std::error_code ec;
    // Any existing entry counts, a folder too. The empty test lets steps without a path drop
    // through.
    auto exists = [&](const std::string& p) { return !p.empty() && fs::exists(p, ec); };
    if (exists(name)) return Canonical(fs::absolute(name, ec));
    std::string fileName = name;
    // Backslashes become slashes so that a Windows path is cut to its last part too:
    // "D:\docs\x.chm" becomes "x.chm".
    std::replace(fileName.begin(), fileName.end(), '\\', '/');
    if (const auto slash = fileName.rfind('/'); slash != std::string::npos)
        fileName.erase(0, slash + 1);
    if (fileName.empty() || fileName == "." || fileName == "..") return std::nullopt;
    // JoinPath would return the bare name for an empty program folder, hence the separate test.
    if (const std::string p = JoinPath(programFolder, fileName);
        !programFolder.empty() && exists(p))
        return Canonical(p);
    if (exists(fileName)) return Canonical(fs::absolute(fileName, ec));

    if (const RegistryKey key = RegistryKey::Open(RegistryHive::LocalMachine,
                                                  "Software\\Microsoft\\Windows\\HTML Help")) {
        if (const auto folder = key.GetString(fileName); folder && !folder->empty())
            if (const std::string p = JoinPath(*folder, fileName); exists(p)) return Canonical(p);
    }
    const char* systemEnv = std::getenv("CALVORA_SYSTEM_DIR");
    const std::string systemFolder = systemEnv != nullptr ? systemEnv : "";
    std::string shared;
    if (const RegistryKey setup = RegistryKey::Open(
            RegistryHive::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Setup"))
        shared = setup.GetString("SharedDir").value_or("");
    // The system folder stands in when the registry names no shared folder; if both are empty,
    // this step is skipped.
    if (shared.empty()) shared = systemFolder;
    if (!shared.empty())
        if (const std::string p = JoinPath(JoinPath(shared, "Help"), fileName); exists(p))
            return Canonical(p);

    if (systemFolder.empty()) return std::nullopt;
    const auto value = IniValue(JoinPath(systemFolder, "hh.ini"), "files", fileName);
    if (!value || value->size() <= 1) return std::nullopt;
    const auto comma = value->find(',');
    // Without a comma the position is npos and substr takes the whole value, so a plain path works
    // too.
    const std::string path = value->substr(0, comma);
    if (exists(path)) return Canonical(path);
    // With no prompt to show there is nothing to ask the user, so a missing file ends the search
    // here.
    if (comma == std::string::npos || comma + 1 >= value->size()) return std::nullopt;
    const std::string prompt = value->substr(comma + 1);
    // The prompt asks for the medium that holds the file; Cancel gives up.
    while (!exists(path))
        if (ShowMessageBox(prompt, MB_OKCANCEL | MB_ICONERROR) != kIdOk) return std::nullopt;
    return Canonical(path);
}

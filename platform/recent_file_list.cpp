#include "platform/recent_file_list.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/document.h"
#include "platform/registry/profile.h"

namespace {

std::string KeyOf(int index) { return "File" + std::to_string(index + 1); }

std::string DoubleAmpersands(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

// Shortens "a/b/c/d/name" to "a/.../name" (keeping as many leading parts as
// fit) when longer than `maxLength`; the file name is never cut.
std::string Abbreviate(const std::string& path, std::size_t maxLength) {
    if (path.size() <= maxLength) return path;
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return path;
    const std::string name = path.substr(slash + 1);
    std::string head;
    std::size_t pos = 0;
    std::string best = ".../" + name;
    if (path[0] == '/') {
        head = "/";
        pos = 1;
        best = "/.../" + name;
    }
    while (pos < slash) {
        const std::size_t next = path.find('/', pos);
        if (next == std::string::npos || next >= slash) break;
        const std::string candidate = head + path.substr(pos, next - pos + 1);
        if (candidate.size() + 4 + name.size() > maxLength) break;
        head = candidate;
        best = head + ".../" + name;
        pos = next + 1;
    }
    return best;
}

}  // namespace

CRecentFileList::CRecentFileList(Profile& profile, int size)
    : m_profile(profile), m_nSize(std::max(1, size)) {}

void CRecentFileList::ReadList() {
    m_entries.clear();
    for (int i = 0; i < m_nSize; ++i) {
        const std::string path = m_profile.GetProfileString(kSection, KeyOf(i));
        if (path.empty()) break;
        // A file listed twice (a hand-edited profile) shows once.
        const bool listed = std::any_of(m_entries.begin(), m_entries.end(),
                                        [&](const auto& e) { return SameDocumentPath(e, path); });
        if (!listed) m_entries.push_back(path);
    }
}

void CRecentFileList::WriteList() const {
    for (int i = 0; i < m_nSize; ++i) {
        if (i < GetSize())
            m_profile.WriteProfileString(kSection, KeyOf(i), m_entries[i]);
        else
            m_profile.DeleteProfileEntry(kSection, KeyOf(i));
    }
}

void CRecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) full = path;
    const std::vector<std::string> before = m_entries;
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const std::string& e) { return SameDocumentPath(e, full); }),
                    m_entries.end());
    m_entries.insert(m_entries.begin(), full);
    if (GetSize() > m_nSize) m_entries.resize(static_cast<std::size_t>(m_nSize));
    // Reopening the file at the top of the list changes nothing: the
    // profile already holds the list (each entry written is a synced
    // registry write, which a client reopening one file for every point
    // would pay each time).
    if (m_entries == before) return;
    Changed();
}

void CRecentFileList::Remove(int index) {
    if (index < 0 || index >= GetSize()) return;
    m_entries.erase(m_entries.begin() + index);
    Changed();
}

void CRecentFileList::Changed() {
    if (m_held) {
        m_unwritten = true;
        return;
    }
    WriteList();
}

void CRecentFileList::HoldWrites(bool hold) {
    m_held = hold;
    if (!hold) Flush();
}

void CRecentFileList::Flush() {
    if (!m_unwritten) return;
    m_unwritten = false;
    WriteList();
}

std::string CRecentFileList::GetMenuText(int index, const std::string& currentFolder,
                                         std::size_t maxLength) const {
    if (index < 0 || index >= GetSize()) return {};
    std::string path = m_entries[static_cast<std::size_t>(index)];
    // A file below the current folder is named from there; the root
    // shortens nothing: "home/u/a.pbm" would read as a path below the
    // current folder, which it is not.
    std::string folder = currentFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!folder.empty() && folder != "/") {
        folder += '/';
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0)
            path = path.substr(folder.size());
    }
    // Entries 1-9 get their digit as the access key; the tenth and later
    // have none.
    const std::string number = std::to_string(index + 1);
    const std::string prefix = index < 9 ? "&" + number + " " : number + " ";
    return prefix + DoubleAmpersands(Abbreviate(path, maxLength));
}

std::string ChooseRecentFile(const std::vector<std::string>& entries,
                             const std::function<RecentFileFit(const std::string&)>& fit) {
    std::string chosen;
    for (const std::string& path : entries) {
        const RecentFileFit f = fit(path);
        if (f == RecentFileFit::Missing) continue;
        chosen = path;
        if (f == RecentFileFit::Native) break;
    }
    return chosen;
}

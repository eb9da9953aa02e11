#pragma once
// The recent-file list: the files the user opened last, newest first, kept
// in the program's profile (section "Recent File List", keys "File1" ...)
// and shown in the File menu.
//
// Adding a file that is already listed (the same path, ASCII case ignored)
// moves it to the front; the list keeps at most its size. Entries are full
// paths. The profile is read once at start and written whenever the list
// changes, so a crash loses nothing the user opened. While writes are held
// (a program no user sees, whose clients may open a file for every point
// of a study) the list changes in memory only and is written once, when
// the writes are released or flushed.

#include <functional>
#include <string>
#include <vector>

class Profile;

class CRecentFileList {
  public:
    static constexpr const char* kSection = "Recent File List";
    static constexpr int kDefaultSize = 8;

    explicit CRecentFileList(Profile& profile, int size = kDefaultSize);

    // Reads the entries from the profile (an empty or missing key ends the
    // list; entries beyond the size are ignored).
    void ReadList();
    // Writes every entry and removes the keys of entries no longer listed.
    void WriteList() const;

    void Add(const std::string& path);
    void Remove(int index);

    // Holding keeps changes in memory; releasing writes them if any were
    // made meanwhile. Flush writes held changes and keeps holding.
    void HoldWrites(bool hold);
    bool WritesHeld() const { return m_held; }
    bool HasUnwrittenChanges() const { return m_unwritten; }
    void Flush();
    int GetSize() const { return static_cast<int>(m_entries.size()); }
    int GetMaxSize() const { return m_nSize; }
    const std::string& operator[](int index) const { return m_entries.at(index); }
    const std::vector<std::string>& Entries() const { return m_entries; }

    // The menu text of an entry: "&<n> " and the file's path, relative to
    // `currentFolder` when it lies below it (never relative to the root,
    // whose paths are listed whole), with the middle folders
    // replaced by "..." when longer than `maxLength` characters (the name
    // is always kept whole). Ampersands in the path are doubled.
    std::string GetMenuText(int index, const std::string& currentFolder,
                            std::size_t maxLength = 40) const;

  private:
    Profile& m_profile;
    int m_nSize;
    std::vector<std::string> m_entries;
    bool m_held = false;
    bool m_unwritten = false;

    void Changed();
};

// How the recent files are weighed at a plain start (no file named).
enum class RecentFileFit {
    Missing,  // the file does not exist
    Foreign,  // exists, but is not the problem template's own kind
    Native,   // the problem template's own kind, or already open
};

// The file a plain start opens: walking the list from the newest, the first
// existing file that fits natively; when no existing file fits natively,
// the last existing one; empty when no listed file exists.
std::string ChooseRecentFile(const std::vector<std::string>& entries,
                             const std::function<RecentFileFit(const std::string&)>& fit);

#pragma once
// The help store: the program's help, a folder of HTML topics with two
// tables beside them that map help context ids to topics.
//
//   "contexts.map"      a 32-bit little-endian byte count N, then N bytes
//                       of 8-byte records: context id (32-bit LE), offset
//                       of the topic's path in "contexts.strings" (32-bit
//                       LE). A remainder of N / 8 is ignored; N is capped by
//                       what the file holds, so a damaged count never makes
//                       the reader allocate or read more than the file.
//   "contexts.strings"  zero-terminated UTF-8 texts; a record's offset
//                       points at the first byte of its topic path
//                       ("/start.htm", "/kinds/heat.htm#x").
// (They stand for the map and string streams of a compiled help file; as
// plain files they carry names that say what they are, beside
// contexts.txt, the list they are made from.)
//
// Topic paths are relative to the store's folder (a leading "/" is the
// folder itself). A topic that would lead out of the folder ("..", a
// drive-like or absolute form after the leading "/", a backslash) has no
// file. A help archive (one file holding the folder) is not available in
// this build: opening a file reports so.
//
// Where the program finds its help: $CALVORA_HELP_DIR when set; else the
// first folder holding "contexts.map" among HelpSearchFolders of the program's
// folder (platform/program_folders.h): "help" beside the program, "../help",
// "../share/calvora/help" (an installed program) and, for a program run
// from its build folder, the source tree's help.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/hresult.h"


inline constexpr const char* kHelpDirVariable = "CALVORA_HELP_DIR";
inline constexpr const char* kHelpMapFile = "contexts.map";
inline constexpr const char* kHelpStringsFile = "contexts.strings";

struct HelpMapRecord {
    std::uint32_t contextId = 0;
    std::uint32_t offset = 0;  // into "contexts.strings"
};

// Reads topic texts out of a "contexts.strings" file.
class HelpStrings {
  public:
    explicit HelpStrings(std::string path) : m_path(std::move(path)) {}

    // Reads the zero-terminated text at `offset` into `buffer` in pieces of
    // 64 bytes, never writing past `capacity` bytes. True when the whole
    // text and its zero fitted. Otherwise (no file, an offset past its end,
    // a text without a zero, a text longer than the buffer, a capacity of 64
    // or less) the buffer holds an empty text (when it has room for one) and
    // the answer is false.
    bool Read(std::uint32_t offset, char* buffer, std::size_t capacity) const;

  private:
    std::string m_path;
};

class CHelpStore {
  public:
    // Opens a help folder. A regular file (an archive) is refused with "not
    // available in this build"; a missing folder with its name.
    bool Open(const std::string& location, std::string* error = nullptr);
    bool IsOpen() const { return !m_folder.empty(); }
    // The folder's canonical path (no trailing "/"), empty when not open.
    const std::string& GetFolder() const { return m_folder; }

    // Reads "contexts.map" once for the life of the store: S_OK, STG_E_PATHNOTFOUND
    // (not open), STG_E_FILENOTFOUND (no table), STG_E_READFAULT (no full
    // count).
    HRESULT LoadContextMap();
    const std::vector<HelpMapRecord>& GetContextMap() const { return m_map; }

    // The topic path of a context id (first record in file order): S_OK, the
    // errors of LoadContextMap, E_FAIL when no record has the id or its text
    // cannot be read.
    HRESULT TopicOfContext(std::uint32_t contextId, std::string* topic);

    // The file of a topic path (its "#anchor" kept apart in `anchor` when
    // given), or an empty text when the topic would lead outside the store
    // or the file is missing.
    std::string TopicFile(const std::string& topic, std::string* anchor = nullptr) const;
    // Whether a file path (or "file:" URL) names a file inside the store.
    bool Contains(const std::string& pathOrUrl) const;

  private:
    std::string m_folder;
    std::vector<HelpMapRecord> m_map;
    bool m_mapLoaded = false;
};

// Writes the two tables of a help folder from (context id, topic path)
// pairs; identical topics share one text. False with a reason on failure.
bool WriteHelpTables(const std::string& folder,
                     const std::vector<std::pair<std::uint32_t, std::string>>& entries,
                     std::string* error = nullptr);

// The program's help folder (see above) for the program at `exePath`; empty
// when none is found.
std::string FindHelpFolder(const std::string& exePath);

// Finds a named help store: the name as given (when it exists); else its
// last path part in the program's folder, then in the current folder; then
// in the folder the registry names for it (HKEY_LOCAL_MACHINE
// "Software\Microsoft\Windows\HTML Help", value = the file name); then in
// "Help" of the shared folder (value "SharedDir" of HKEY_LOCAL_MACHINE
// "Software\Microsoft\Windows\CurrentVersion\Setup", else the system
// folder); then the "hh.ini" of the system folder, section "files", key the
// file name, whose value "path,prompt" names the file and, while it is
// missing, a prompt to show (OK retries, Cancel gives up: not found). The
// system folder is $CALVORA_SYSTEM_DIR; without it the last two steps are
// skipped for lack of one. Answers the full path or nothing.
std::optional<std::string> FindHelpFile(const std::string& name, const std::string& programFolder);

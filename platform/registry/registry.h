#pragma once
// The registry store: three hives (classes root, current user, local machine),
// each a text file under the registry root folder, shared by every process of
// the user.
//
// Keys form a tree below each hive's root key. Key and value names compare
// without regard to case (ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters fold) and keep the case they were created with. A key
// name is 1 to 255 characters without backslash or NUL; a path joins names
// with "\" and may end in one "\"; the empty path is the hive's root key. A
// value name is 0 to 16383 characters without NUL; the empty name is the
// key's default value. Value data are kept byte for byte with their type code,
// whatever the type.
//
// Enumeration order is stable: subkeys sort by their upper-case form, values
// keep the order in which they were first set.
//
// Every write takes an exclusive lock on "<hive file>.lock", re-reads the hive
// when another process changed it, applies the change and replaces the file
// atomically (temporary file beside it, fsync, rename). Every read first looks
// at the file and re-reads it when it was replaced or changed, so readers see
// the latest complete state another process wrote.
//
// A hive file that cannot be parsed reads as an empty hive and is reported
// through the damage reporter. The next write first keeps the damaged file as
// "<hive file>.bad" (".bad.1", ".bad.2", ... when that name is taken) and then
// writes the new hive, so no damaged data is ever overwritten unseen. A hive
// file that exists but cannot be read also reads as empty and is reported;
// writes are refused (AccessDenied or IoError) while it cannot be read.
//
// A write makes the hive's folder, with the folders above it, when the
// store has not seen that folder yet (a first run). A folder the store saw
// (there at its first use, or made or read since) and that was removed
// afterwards is not made again: the write is refused (IoError) and
// reported, so that a program ending after its settings folder was taken
// away (a user's reset, a test's private folder removed) does not bring it
// back.
//
// Keys nest at most 512 deep below the root.
//
// A store may read through to a lower, read-only store (the system layer
// that an installed package carries, see SystemRegistryFolder): reads see
// the union, the store's own keys and values winning over the lower ones;
// writes go to the store's own file only. A write that leaves the union as
// it was (a value the lower layer already holds alike, a key it already
// has) writes nothing, and what the lower layer holds alike is dropped from
// the own file at its next write, so that a user's hive never keeps copies
// of the package's entries, which would outlive the package. Deletes reach
// the own file only: an entry of the lower layer stays visible.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class RegistryHive { ClassesRoot, CurrentUser, LocalMachine };

// Outcome of a store operation.
enum class RegStatus {
    Ok,
    NotFound,      // the named value or subkey does not exist
    KeyDeleted,    // the key the operation starts from no longer exists
    HasSubkeys,    // a plain key delete refuses a key that has subkeys
    InvalidName,   // a key or value name breaks the naming rules above
    InvalidData,   // value data that its type cannot hold
    AccessDenied,  // the file system refused the hive, its folder or its lock
    IoError,       // any other failure to read, lock or write the hive
};

// Type codes of value data; any other 32-bit code is stored as given.
namespace RegType {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t String = 1;        // UTF-8 text with a terminating NUL
inline constexpr std::uint32_t ExpandString = 2;  // the same, holding %VARIABLE% references
inline constexpr std::uint32_t Binary = 3;
inline constexpr std::uint32_t Dword = 4;        // 4 bytes, little-endian
inline constexpr std::uint32_t MultiString = 7;  // NUL-terminated texts, then one more NUL
inline constexpr std::uint32_t Qword = 11;       // 8 bytes, little-endian
}  // namespace RegType

struct RegistryValue {
    std::string name;  // empty for the default value
    std::uint32_t type = RegType::None;
    std::vector<std::uint8_t> data;
};

// One hive file. Thread-safe; several instances (in one process or in many)
// may share one file. Paths are relative to the hive's root key.
class RegistryStore {
  public:
    explicit RegistryStore(std::string filePath);
    // A store over `lower` (read only, never written through this store).
    RegistryStore(std::string filePath, std::shared_ptr<RegistryStore> lower);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    const std::string& FilePath() const;

    // For a read-only layer that lies inside an installed tree: every text
    // value read from the file (String, ExpandString, MultiString) has each
    // kRegistryPrefixToken replaced by `prefix`, the tree's folder, so that
    // the tree can be moved. Set before the first read; never for a store
    // that is written.
    void SetPrefixForToken(std::string prefix);

    // Key `base` followed by `sub` (either may be empty). Ok when it exists,
    // KeyDeleted when `base` is missing, NotFound when only `sub` is.
    RegStatus FindKey(std::string_view base, std::string_view sub);
    // Creates `sub` below `base` with every missing key on the way; `created`
    // (optional) tells whether the last key was new.
    RegStatus CreateKey(std::string_view base, std::string_view sub, bool* created = nullptr);
    // Deletes `sub` below `base`; refuses with HasSubkeys when it has subkeys.
    // An empty `sub` is InvalidName: the root key cannot be deleted this way.
    RegStatus DeleteKey(std::string_view base, std::string_view sub);
    // Deletes `sub` below `base` with all it holds; with an empty `sub`,
    // deletes every value and subkey of `base` and keeps `base` itself.
    RegStatus DeleteTree(std::string_view base, std::string_view sub);

    RegStatus GetValue(std::string_view key, std::string_view name, RegistryValue* out);
    // Adds the value or replaces its type and data (keeping its position and
    // the case of its name).
    RegStatus SetValue(std::string_view key, const RegistryValue& value);
    RegStatus DeleteValue(std::string_view key, std::string_view name);
    // Sets every value of `values` (each under its key, made with its
    // parents when missing) under one lock and one write of the file, all
    // or none: a key or value name that breaks the rules stops the batch
    // before anything changes.
    struct KeyedValue {
        std::string key;
        RegistryValue value;
    };
    RegStatus SetValues(const std::vector<KeyedValue>& values);

    RegStatus SubkeyNames(std::string_view key, std::vector<std::string>* out);
    RegStatus Values(std::string_view key, std::vector<RegistryValue>* out);

    // Why the hive file read as empty the last time it was read ("" when it
    // parsed or did not exist).
    std::string DamageReport();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The user's configuration folder: $XDG_CONFIG_HOME (when absolute), else
// ~/.config (the account's home when $HOME is not set).
std::string UserConfigHome();
// The registry root folder: $CALVORA_REGISTRY_ROOT when set and not empty,
// else $XDG_CONFIG_HOME (when absolute) or ~/.config, followed by
// "/calvora/registry". It is created on the first write.
std::string RegistryRootFolder();
// The registry root folder by the same rules for another environment:
// `lookup` answers a variable's value, or null when it is not set (the
// home of this process's account stands in for a missing $HOME).
std::string RegistryRootFolderWith(const std::function<const char*(const char*)>& lookup);
// What the system layer's texts say for the folder of the installed tree.
inline constexpr const char* kRegistryPrefixToken = "%CALVORA_PREFIX%";

// The folder of the read-only system layer (its texts name the installed
// tree, three folders up, by kRegistryPrefixToken): $CALVORA_SYSTEM_REGISTRY when
// set (empty: no system layer), else "registry" in the folder of this
// library when that folder is an installed "lib/calvora" (an installed
// tree; a build tree has none). "" when there is none.
std::string SystemRegistryFolder();
// File name of a hive inside the root folder ("HKEY_CURRENT_USER.hive", ...).
const char* RegistryHiveFileName(RegistryHive hive);
// The process-wide store of a hive under the current root folder, reading
// through to the same hive of the system layer when there is one (and it is
// not the same file). A change of the root folder or of the system folder
// (of the environment variables) takes effect on the next call; stores
// handed out before keep their files.
std::shared_ptr<RegistryStore> RegistryStoreFor(RegistryHive hive);

// Receives one line of text for every damaged hive file found (once per
// version of the file) and for every damaged copy kept. The default writes to
// standard error. Pass an empty function to restore the default. The reporter
// runs while a store is busy and must not call into the registry.
void SetRegistryDamageReporter(std::function<void(const std::string&)> reporter);

// A key by its path in a store. Copies are cheap. The key is looked up again
// for every call, so a key deleted and created again by someone else is seen
// by an existing `RegistryKey`.
class RegistryKey {
  public:
    RegistryKey() = default;  // no key: IsOpen() is false and every call fails

    // Open gives no key (IsOpen() false) when the key does not exist; Create
    // makes it with every missing parent, and gives no key only on failure.
    static RegistryKey Open(RegistryHive hive, std::string_view path);
    static RegistryKey Create(RegistryHive hive, std::string_view path, bool* created = nullptr);
    static RegistryKey Open(std::shared_ptr<RegistryStore> store, std::string_view path);
    static RegistryKey Create(std::shared_ptr<RegistryStore> store, std::string_view path,
                              bool* created = nullptr);

    bool IsOpen() const { return m_store != nullptr; }
    explicit operator bool() const { return IsOpen(); }
    const std::string& Path() const { return m_path; }
    // Whether the key still exists.
    bool Exists() const;

    RegistryKey OpenSubkey(std::string_view path) const;
    RegistryKey CreateSubkey(std::string_view path, bool* created = nullptr) const;

    std::optional<RegistryValue> Get(std::string_view name) const;
    // Typed reads give no value when the value is missing, has another type or
    // has the wrong size. GetString accepts String and ExpandString (without
    // expanding) and cuts the text at its first NUL.
    std::optional<std::uint32_t> GetDword(std::string_view name) const;
    std::optional<std::uint64_t> GetQword(std::string_view name) const;
    std::optional<std::string> GetString(std::string_view name) const;
    std::optional<std::vector<std::string>> GetMultiString(std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> GetBinary(std::string_view name) const;

    RegStatus Set(std::string_view name, std::uint32_t type, std::vector<std::uint8_t> data) const;
    RegStatus SetDword(std::string_view name, std::uint32_t value) const;
    RegStatus SetQword(std::string_view name, std::uint64_t value) const;
    // Stored with a terminating NUL.
    RegStatus SetString(std::string_view name, std::string_view text) const;
    RegStatus SetExpandString(std::string_view name, std::string_view text) const;
    // Each text must be non-empty and hold no NUL (else InvalidData): an empty
    // text could not be told apart from the list's terminator.
    RegStatus SetMultiString(std::string_view name, const std::vector<std::string>& texts) const;
    RegStatus SetBinary(std::string_view name, std::vector<std::uint8_t> data) const;

    std::vector<std::string> SubkeyNames() const;  // empty on failure
    std::vector<RegistryValue> Values() const;     // empty on failure

    RegStatus DeleteValue(std::string_view name) const;
    RegStatus DeleteSubkey(std::string_view name) const;      // refuses HasSubkeys
    RegStatus DeleteSubkeyTree(std::string_view name) const;  // removes everything below

  private:
    RegistryKey(std::shared_ptr<RegistryStore> store, std::string path)
        : m_store(std::move(store)), m_path(std::move(path)) {}

    std::shared_ptr<RegistryStore> m_store;
    std::string m_path;
};

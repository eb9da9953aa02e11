/*
 * Makes the program's document types known to the registry's classes root and to the Linux
 * desktop, and takes them back. The types come from resource strings through CalvexFileTypes;
 * RegisterShell writes their registry keys first, then a MIME package, a desktop entry and the
 * user's mimeapps.list, and refreshes the desktop caches last. UnregisterShell derives the same
 * types again, so both directions depend on the same resource strings. Most steps carry on after a
 * failure, gathering messages in the caller's error text and returning false at the end.
 */
#include "app/shell_registration.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/registry/registry.h"
#include "platform/resources.h"
#include "platform/temporary_file.h"
#include "platform/text_encoding.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Both paths are relative to a data folder: they are joined to the user's data home and to the
// share folder of the program's own tree.
constexpr const char* kDesktopFile = "applications/calvora-calvex.desktop";
constexpr const char* kMimeFile = "mime/packages/calvora-calvex.xml";
// The document strings of the templates: problems, models, the seven data
// kinds and circuits.
constexpr unsigned kDocStrings[] = {129, 130, 131, 132, 133, 134, 135, 136, 137, 145};

// Keeps the empty field after a final newline, which getline alone would lose: "a\n" gives "a" and
// "", while "a" gives just "a". Field positions matter to CalvexFileTypes.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) out.push_back(line);
    if (!text.empty() && text.back() == '\n') out.push_back({});
    return out;
}

// Messages accumulate one per line, so a caller sees each failure of a run. A null error means
// that the caller wants no text.
void AddError(std::string* error, const std::string& text) {
    if (error == nullptr) return;
    if (!error->empty()) *error += "\n";
    *error += text;
}

// Writes a file beside its place (a new file of a random name: two programs
// registering at once never write one file) and renames it there.
bool WriteFileAtomically(const fs::path& path, const std::string& bytes, std::string* error) {
    // The result of creating the folder is not examined; success is judged by the replacement that
    // follows.
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    try {
        TemporaryFile::ReplaceContents(path.string(), bytes);
    } catch (const CFileException& e) {
        AddError(error, e.what());
        return false;
    }
    return true;
}

// Without valueName the key's default value is written, which the registry addresses by an empty
// name. The key is created if needed.
bool SetDefault(const std::string& key, const std::string& value, const char* valueName = nullptr) {
    const RegistryKey k = RegistryKey::Create(RegistryHive::ClassesRoot, key);
    if (!k) return false;
    return k.SetString(valueName != nullptr ? valueName : "", value) == RegStatus::Ok;
}

constexpr const char* kMimeAppsFile = "applications/mimeapps.list";
constexpr const char* kDesktopId = "calvora-calvex.desktop";
// Headers are looked up as whole lines, brackets included.
constexpr const char* kMimeAppsSections[] = {"[Added Associations]", "[Default Applications]"};

// A mimeapps.list value without our desktop id ("a.desktop;b.desktop;").
std::string WithoutOurId(const std::string& value) {
    // Empty items vanish and each kept one ends in a semicolon:
    // "a.desktop;;calvora-calvex.desktop;b.desktop" becomes "a.desktop;b.desktop;". A value naming
    // only our entry becomes empty, which tells the unregistration to drop the line.
    std::string kept, item;
    std::istringstream in(value);
    while (std::getline(in, item, ';'))
        if (!item.empty() && item != kDesktopId) kept += item + ";";
    return kept;
}

// A lone carriage return counts as blank too, as getline leaves one on lines ending in CR LF.
bool IsBlankLine(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// Edits the user's mimeapps.list: in both sections every one of `types`
// names our desktop entry first (register) or no longer names it
// (unregister); everything else in the file stays as it was. The desktop
// finds the program for a document through this file even where no
// update-desktop-database has built the MIME cache of the applications
// folder. A file left without any association is removed.
bool EditMimeApps(const fs::path& file, const std::vector<std::string>& types, bool add,
                  std::string* error) {
    std::error_code ec;
    // Without a file, registering starts from an empty list of lines and unregistering has nothing
    // to do.
    const bool existed = fs::exists(file, ec);
    std::vector<std::string> lines;
    if (existed) {
        // Read whole through the open that refuses a FIFO or a device in
        // words rather than waiting on it; such a file is left as it is.
        std::string text;
        try {
            text = CFile::ReadAll(file.string());
        } catch (const CFileException& e) {
            if (error) *error = e.what();
            return false;
        }
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    } else if (!add) {
        return true;
    }
    auto isHeader = [](const std::string& line) { return !line.empty() && line.front() == '['; };
    // Lines an unregistration empties (it inserts none, so indexes hold).
    std::vector<bool> dropped(lines.size(), false);
    for (const char* section : kMimeAppsSections) {
        auto head = std::find(lines.begin(), lines.end(), section);
        if (head == lines.end()) {
            if (!add) continue;
            // Parts the new section from the text above it by one blank line, unless there already
            // is one or the file is empty.
            if (!lines.empty() && !IsBlankLine(lines.back())) lines.push_back({});
            lines.push_back(section);
            head = lines.end() - 1;
        }
        // The section's body is the half-open range from start to end, where end is the next
        // header or the end of the file. These are indexes rather than iterators because the
        // insertion below can move the lines.
        const std::size_t start = static_cast<std::size_t>(head - lines.begin()) + 1;
        std::size_t end = start;
        while (end < lines.size() && !isHeader(lines[end])) ++end;
        // Starts as the full list and loses each type whose line is found; what is left over needs
        // a new line when registering.
        std::vector<std::string> missing = types;
        for (std::size_t i = start; i < end; ++i) {
            const std::size_t eq = lines[i].find('=');
            if (eq == std::string::npos) continue;
            const std::string key = lines[i].substr(0, eq);
            const auto type = std::find(missing.begin(), missing.end(), key);
            if (type == missing.end()) continue;
            missing.erase(type);
            // With "b.desktop;a.desktop" as the old value, registering puts our id in front and
            // keeps both others behind it. Registering again gives the same line, since our id is
            // taken out before it is put back.
            const std::string others = WithoutOurId(lines[i].substr(eq + 1));
            if (add)
                lines[i] = key + "=" + kDesktopId + ";" + others;
            else if (others.empty())
                dropped[i] = true;
            else
                lines[i] = key + "=" + others;
        }
        if (add) {
            // New lines follow the section's last line, before the blank
            // lines that part it from the next section.
            std::size_t at = end;
            while (at > start && IsBlankLine(lines[at - 1])) --at;
            // With a header at 0, one entry at 1, a blank line at 2 and the next header at 3,
            // start is 1, end is 3 and the new lines go in at 2.
            std::vector<std::string> added;
            for (const std::string& type : missing) added.push_back(type + "=" + kDesktopId + ";");
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(),
                         added.end());
        }
    }
    std::vector<std::string> kept;
    bool anyAssociation = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Registering may have made lines longer than dropped, hence the bound. No flag is set in
        // that case, so shifted indexes do no harm.
        if (i < dropped.size() && dropped[i]) continue;
        kept.push_back(lines[i]);
        // A line with "=" in any section counts, not just in the two edited here, so other
        // programs' entries keep the file alive.
        if (!isHeader(lines[i]) && lines[i].find('=') != std::string::npos) anyAssociation = true;
    }
    // Applies to unregistering alone; headers and blank lines by themselves are not worth keeping.
    if (!add && !anyAssociation) {
        fs::remove(file, ec);
        if (ec) AddError(error, file.string() + ": " + ec.message());
        return !ec;
    }
    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    return WriteFileAtomically(file, text, error);
}

// Both tools are optional and their exit codes are ignored: a missing or failing tool does not
// fail the registration. They scan the folders, so this must run after the files are written or
// removed.
void RefreshDesktopCaches(const std::string& dataHome) {
    if (ProgramOnPath("update-mime-database"))
        RunProgram({"update-mime-database", (fs::path(dataHome) / "mime").string()});
    if (ProgramOnPath("update-desktop-database"))
        RunProgram({"update-desktop-database", (fs::path(dataHome) / "applications").string()});
}

}  // namespace

// Each resource string is a list of lines counted from 0: 4 holds the extension, 5 the type id and
// 6 the name, which doubles as the description. A line beyond the end reads as empty, and a string
// with neither id nor extension gives no type.
std::vector<ShellFileType> CalvexFileTypes() {
    std::vector<ShellFileType> types;
    for (unsigned id : kDocStrings) {
        const std::vector<std::string> fields = SplitLines(LoadResString(id));
        auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
        ShellFileType type;
        type.typeId = field(5);
        type.typeName = field(6);
        type.extension = field(4);
        type.description = field(6);
        if (!type.typeId.empty() || !type.extension.empty()) types.push_back(type);
    }
    return types;
}

// Registering and unregistering both build their MIME names here, so a change would leave entries
// already written in mimeapps.list unmatched. ".ABC" and "abc" both give
// "application/x-calvora-abc".
std::string MimeTypeOfExtension(const std::string& extension) {
    std::string tail = extension;
    if (!tail.empty() && tail.front() == '.') tail.erase(0, 1);
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // for which it is undefined.
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "application/x-calvora-" + tail;
}

bool RegisterShellFileTypes(const std::vector<ShellFileType>& types, const std::string& exePath,
                            int iconCount, std::string* error) {
    // The path is put between double quotes in the open command, where a quote of its own would
    // end it early.
    if (exePath.find('"') != std::string::npos) {
        AddError(error, exePath + ": a program path with a double quote cannot be registered");
        return false;
    }
    bool ok = true;
    int index = 0;
    for (const ShellFileType& type : types) {
        ++index;
        // Index counts from 1, and icon 0 is the fallback. With an iconCount of 3 the first two
        // types get icons 1 and 2 and the rest 0; with 0 all types get icon 0.
        const int icon = index < iconCount ? index : 0;
        if (!type.typeId.empty()) {
            const std::string& name = type.typeName.empty() ? type.typeId : type.typeName;
            // The chain stops at the first refused value, and the type's extension is then not
            // written, so it never points to a type that failed here.
            const bool written =
                SetDefault(type.typeId, name) &&
                SetDefault(type.typeId + "\\DefaultIcon", exePath + "," + std::to_string(icon)) &&
                SetDefault(type.typeId + "\\shell\\open\\ddeexec", "[open(\"%1\")]") &&
                SetDefault(type.typeId + "\\shell\\open\\command", "\"" + exePath + "\" \"%1\"");
            if (!written) {
                AddError(error, type.typeId + ": the classes root refused the type");
                ok = false;
                continue;
            }
        }
        if (type.extension.empty()) continue;
        const RegistryKey ext = RegistryKey::Open(RegistryHive::ClassesRoot, type.extension);
        const std::string current = ext ? ext.GetString("").value_or("") : std::string();
        // An extension that already names this type is left as it is, its ShellNew key included;
        // one that names another type is taken over below.
        if (!current.empty() && current == type.typeId) continue;
        if (!SetDefault(type.extension, type.typeId) ||
            !SetDefault(type.extension + "\\ShellNew", "", "NullFile")) {
            AddError(error, type.extension + ": the classes root refused the extension");
            ok = false;
        }
    }
    return ok;
}

bool UnregisterShellFileTypes(const std::vector<ShellFileType>& types, std::string* error) {
    bool ok = true;
    const RegistryKey root = RegistryKey::Open(RegistryHive::ClassesRoot, "");
    if (!root) return true;  // nothing was ever written
    for (const ShellFileType& type : types) {
        if (!type.extension.empty()) {
            // The extension's key is deleted only while its default value still names our type, so
            // an extension since claimed by another program stays.
            const RegistryKey ext = root.OpenSubkey(type.extension);
            if (ext && ext.GetString("").value_or("") == type.typeId &&
                root.DeleteSubkeyTree(type.extension) != RegStatus::Ok) {
                AddError(error, type.extension + ": cannot be removed");
                ok = false;
            }
        }
        // An absent type key is no failure, which lets the unregistration be repeated.
        if (!type.typeId.empty() && root.OpenSubkey(type.typeId) &&
            root.DeleteSubkeyTree(type.typeId) != RegStatus::Ok) {
            AddError(error, type.typeId + ": cannot be removed");
            ok = false;
        }
    }
    return ok;
}

std::string XdgDataHome() {
    // An empty or relative value is ignored in favour of the folder under HOME; without HOME the
    // result is "/.local/share".
    if (const char* env = std::getenv("XDG_DATA_HOME"); env != nullptr && env[0] == '/') return env;
    const char* home = std::getenv("HOME");
    return (fs::path(home != nullptr ? home : "/") / ".local/share").string();
}

std::string DesktopExecQuote(const std::string& path) {
    // Inside the quotes, ", `, $ and \ take a backslash; then the value as a
    // whole escapes its backslashes once more, and "%" is doubled.
    std::string quoted = "\"";
    // First pass, the quoting: a dollar sign becomes a backslash and a dollar sign, and a single
    // backslash becomes two.
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    std::string value;
    // Second pass, over the finished quoted text: the backslash before a dollar sign is doubled,
    // and an original backslash ends up as four. The order matters, since the backslashes added by
    // the first pass must be escaped as well.
    for (const char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value.push_back(c);
    }
    return value;
}

namespace {

// Whether the tree the program lies in (<tree>/bin/<program>) installs its
// own desktop entry and MIME types into a folder the desktop reads
// ($XDG_DATA_DIRS, or /usr/local/share and /usr/share when it is unset):
// the package's files then serve every user, and a copy in the user's data
// folder would only outlive the package as a dead menu entry.
bool TreeDesktopFilesServe(const std::string& exePath) {
    // For /usr/bin/calvex this is /usr/share: the program's name and its folder are both taken
    // off.
    const fs::path share = fs::path(exePath).parent_path().parent_path() / "share";
    std::error_code ec;
    // Both files must be there; with just one of them the user's own copies are still written.
    if (!fs::is_regular_file(share / kDesktopFile, ec) || !fs::is_regular_file(share / kMimeFile, ec))
        return false;
    const char* variable = std::getenv("XDG_DATA_DIRS");
    const std::string dirs =
        variable != nullptr && *variable != '\0' ? variable : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // When no colon is left, end is the length of the text and start moves one past it, which ends
    // the loop.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        // Compares the folders themselves rather than their spelling, so a symbolic link or a
        // trailing slash still matches. A folder that does not exist only sets ec and the search
        // goes on.
        if (!dir.empty() && dir.front() == '/' && fs::equivalent(dir, share, ec)) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool RegisterShell(const std::string& exePath, std::string* error) {
    // A line break in the path would split the Exec line of the desktop entry, which is a format
    // of one entry per line.
    if (exePath.empty() || exePath.front() != '/' ||
        exePath.find_first_of("\r\n") != std::string::npos) {
        AddError(error, "the program path must be absolute and on one line: " + exePath);
        return false;
    }
    const std::vector<ShellFileType> types = CalvexFileTypes();
    // An iconCount of 0 gives each type the program's icon 0.
    bool ok = RegisterShellFileTypes(types, exePath, 0, error);

    std::string mimeTypes, mimeXml;
    std::vector<std::string> mimeList;
    mimeXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const ShellFileType& type : types) {
        // An empty extension or a lone dot leaves nothing to name a MIME type by. UnregisterShell
        // applies the same limit.
        if (type.extension.size() < 2) continue;
        const std::string mime = MimeTypeOfExtension(type.extension);
        mimeTypes += mime + ";";
        mimeList.push_back(mime);
        const std::string& comment = type.description.empty() ? type.typeName : type.description;
        mimeXml += "  <mime-type type=\"" + XmlEscaped(mime) + "\">\n    <comment>" +
                   XmlEscaped(comment) + "</comment>\n    <glob pattern=\"*" +
                   XmlEscaped(type.extension) + "\"/>\n  </mime-type>\n";
    }
    mimeXml += "</mime-info>\n";
    const std::string desktop =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Calvex\n"
        "Comment=Two-dimensional finite-element analysis\n"
        "Exec=" +
        DesktopExecQuote(exePath) +
        " %f\n"
        "Terminal=false\n"
        "Categories=Science;Engineering;\n"
        "MimeType=" +
        mimeTypes + "\n";
    // The registry types are already written at this point and stay; only the user's desktop
    // files, the mimeapps.list edit and the cache refresh are skipped.
    if (TreeDesktopFilesServe(exePath)) return ok;
    const fs::path dataHome = XdgDataHome();
    // Each step stands left of the &&, so it runs even when an earlier one failed.
    ok = WriteFileAtomically(dataHome / kMimeFile, mimeXml, error) && ok;
    ok = WriteFileAtomically(dataHome / kDesktopFile, desktop, error) && ok;
    ok = EditMimeApps(dataHome / kMimeAppsFile, mimeList, true, error) && ok;
    RefreshDesktopCaches(dataHome.string());
    return ok;
}

bool UnregisterShell(const std::string&, std::string* error) {
    const std::vector<ShellFileType> types = CalvexFileTypes();
    bool ok = UnregisterShellFileTypes(types, error);
    const fs::path dataHome = XdgDataHome();
    std::vector<std::string> mimeList;
    for (const ShellFileType& type : types)
        if (type.extension.size() >= 2) mimeList.push_back(MimeTypeOfExtension(type.extension));
    // Done without asking whether the program's tree serves its own desktop files: entries left in
    // the user's folder by an earlier registration go in either case.
    ok = EditMimeApps(dataHome / kMimeAppsFile, mimeList, false, error) && ok;
    for (const char* file : {kDesktopFile, kMimeFile}) {
        std::error_code ec;
        // Removing a file that is not there sets no error, so only a real failure is reported.
        fs::remove(dataHome / file, ec);
        if (ec) {
            AddError(error, (dataHome / file).string() + ": " + ec.message());
            ok = false;
        }
    }
    RefreshDesktopCaches(dataHome.string());
    return ok;
}

// Runs the program and waits for it to end. The result is its exit code, or -1 when it could not
// be started or was ended by a signal. The program inherits this one's environment and is searched
// on PATH.
int RunProgram(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    // The pointers refer into argv's own strings, which outlive the call; the list must end in a
    // null pointer, as posix_spawnp expects.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    // A signal may interrupt the wait; it is then resumed, so the child is still collected.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes bare names only: a name with a slash would not be searched on PATH. Empty PATH entries,
// which by convention mean the current folder, are skipped.
bool ProgramOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return false;
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::istringstream in(path);
    std::string folder;
    while (std::getline(in, folder, ':')) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Reads the link that Linux keeps to the running executable, so the result does not depend on how
// the program was called. On failure it is empty, which RegisterShell turns down with a message.
std::string CurrentProgramPath() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

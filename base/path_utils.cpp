#include "base/path_utils.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <system_error>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "platform/text_encoding.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxPath = PathBuffer::kCapacity;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool HasDrive(std::string_view path) {
    return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':';
}

// "\\srv\share...": a network name. "//" alone is a native rooted path.
bool IsNetworkName(std::string_view path) {
    return path.size() >= 2 && path[0] == '\\' && IsSeparator(path[1]);
}

std::size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

// The folder part of a path: up to and including the last separator, else up
// to and including the last ":", else empty.
std::string_view FolderOf(std::string_view path) {
    std::size_t end = LastSeparator(path);
    if (end == std::string_view::npos) end = path.rfind(':');
    return end == std::string_view::npos ? std::string_view{} : path.substr(0, end + 1);
}

// Whether `path` begins with `prefix`, separators equal to each other and,
// unless `exactCase`, ASCII letters equal whatever their case.
bool BeginsWith(std::string_view path, std::string_view prefix, bool exactCase) {
    if (prefix.size() > path.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char a = path[i];
        const char b = prefix[i];
        if (IsSeparator(a) && IsSeparator(b)) continue;
        if (exactCase ? a != b : AsciiLower(a) != AsciiLower(b)) return false;
    }
    return true;
}

// The current folder as a native path, empty when it cannot be read.
std::string CurrentFolder() {
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    return ec ? std::string{} : current.string();
}

// The root of the base folder that a path rooted with a single separator is
// put under.
std::string_view RootOfFolder(std::string_view folder) {
    if (HasDrive(folder)) return folder.substr(0, 2);
    if (IsNetworkName(folder)) {
        const std::size_t serverEnd = folder.find_first_of("\\/", 2);
        if (serverEnd == std::string_view::npos) return {};
        const std::size_t shareEnd = folder.find_first_of("\\/", serverEnd + 1);
        if (shareEnd == std::string_view::npos) {
            // "\\srv\share" without a closing separator still names the share.
            return serverEnd + 1 < folder.size() ? folder : std::string_view{};
        }
        if (shareEnd == serverEnd + 1) return {};  // "\\srv\\": no share
        return folder.substr(0, shareEnd);
    }
    if (!folder.empty() && IsSeparator(folder[0])) return {};  // the path brings the root
    return folder;
}

// Resolves "." and ".." of a path as text and collapses repeated separators,
// keeping the separator characters the path uses. A relative path (other than
// a drive-relative one such as "C:model") is first put under the current
// folder. Returns false for an empty text and when the current folder is
// needed but cannot be read.
bool LexicalFullPath(std::string_view input, std::string& out) {
    if (input.empty()) return false;
    std::string combined;
    if (!HasDrive(input) && !IsSeparator(input[0])) {
        const std::string current = CurrentFolder();
        if (current.empty()) return false;
        combined = current;
        if (!IsSeparator(combined.back())) combined += '/';
        combined += input;
        input = combined;
    }

    // The root: what ".." never climbs above.
    std::string root;
    bool rooted = true;
    char separatorAfterRoot = 0;  // separator between the root and the first component
    std::size_t pos = 0;
    if (IsNetworkName(input)) {
        std::size_t serverEnd = input.find_first_of("\\/", 2);
        if (serverEnd == std::string_view::npos) serverEnd = input.size();
        std::size_t shareEnd = serverEnd;
        if (serverEnd < input.size()) {
            shareEnd = input.find_first_of("\\/", serverEnd + 1);
            if (shareEnd == std::string_view::npos) shareEnd = input.size();
        }
        root = std::string(input.substr(0, shareEnd));
        pos = shareEnd;
        if (pos < input.size()) separatorAfterRoot = input[pos];
    } else if (HasDrive(input)) {
        pos = 2;
        if (pos < input.size() && IsSeparator(input[pos])) {
            ++pos;
        } else {
            rooted = false;  // drive-relative
        }
        root = std::string(input.substr(0, pos));
    } else {
        root = std::string(1, input[0]);
        pos = 1;
    }

    struct Component {
        std::string_view name;
        char separatorAfter;
    };
    std::vector<Component> kept;
    char trailingSeparator = 0;
    while (pos < input.size()) {
        if (IsSeparator(input[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = input.find_first_of("\\/", pos);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view name = input.substr(pos, end - pos);
        const char separator = end < input.size() ? input[end] : 0;
        if (name == "..") {
            if (!kept.empty() && kept.back().name != "..") {
                kept.pop_back();
            } else if (!rooted) {
                kept.push_back({name, separator});
            }
        } else if (name != ".") {
            kept.push_back({name, separator});
        }
        trailingSeparator = separator;
        pos = end;
    }

    out = root;
    if (kept.empty()) {
        if (separatorAfterRoot != 0) out += separatorAfterRoot;
        return true;
    }
    if (separatorAfterRoot != 0) out += separatorAfterRoot;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        out += kept[i].name;
        if (i + 1 < kept.size()) {
            out += kept[i].separatorAfter != 0 ? kept[i].separatorAfter : '\\';
        } else if (trailingSeparator != 0) {
            out += trailingSeparator;
        }
    }
    return true;
}

std::size_t FieldSize(bool shortForm) {
    return shortForm ? kShortStoredPathFieldSize : kStoredPathFieldSize;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::string SystemErrorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

// ---------------------------------------------------------------------------
// PathBuffer

PathBuffer& PathBuffer::Assign(const char* text) {
    return Assign(text == nullptr ? std::string_view{} : std::string_view(text));
}

PathBuffer& PathBuffer::Assign(std::string_view text) {
    m_text = text.size() <= kCapacity ? std::string(text) : CutUtf8AtBoundary(text, kCapacity);
    return *this;
}

std::ostream& operator<<(std::ostream& out, const PathBuffer& path) { return out << path.m_text; }

// ---------------------------------------------------------------------------
// Text operations

PathParts SplitPath(std::string_view path) {
    PathParts parts;
    const std::string_view folder = FolderOf(path);
    const std::string_view rest = path.substr(folder.size());
    const std::size_t dot = rest.rfind('.');
    parts.folder.Assign(folder);
    if (dot == std::string_view::npos) {
        parts.name.Assign(rest);
    } else {
        parts.name.Assign(rest.substr(0, dot));
        if (dot + 1 < rest.size()) parts.extension.Assign(rest.substr(dot));
    }
    return parts;
}

PathBuffer MergePath(std::string_view primary, std::string_view secondary,
                     std::string_view letters) {
    PathParts result = SplitPath(primary);
    const PathParts other = SplitPath(secondary);
    const bool takeFolder = letters.find('p') != std::string_view::npos;
    const bool takeName = letters.find('n') != std::string_view::npos;
    const bool takeExtension = letters.find('e') != std::string_view::npos;
    if (takeFolder && result.folder.empty()) result.folder = other.folder;
    if (takeName && result.name.empty()) result.name = other.name;
    if (takeExtension && result.extension.empty()) result.extension = other.extension;
    std::string merged = result.folder.str();
    merged += result.name.str();
    merged += result.extension.str();
    return PathBuffer(merged);
}

PathBuffer MakeRelativePath(std::string_view path, std::string_view base) {
    if (LastSeparator(path) == std::string_view::npos) return PathBuffer(path);
    std::size_t end = LastSeparator(base);
    if (end == std::string_view::npos) end = base.find(':');
    const std::string_view folder =
        end == std::string_view::npos ? std::string_view{} : base.substr(0, end + 1);
    const bool exactCase = !folder.empty() && folder[0] == '/';
    if (!BeginsWith(path, folder, exactCase)) return PathBuffer(path);
    const std::string_view rest = path.substr(folder.size());
    // The rest must read back as a name inside the folder: not empty (the
    // folder itself would read as no name at all), not beginning like a
    // drive ("T:\x" inside a Linux folder would read back as drive T), and
    // rooted only below a folder that is a drive alone ("C:" + "\x" reads
    // back on drive C; "/home/u/" + "/x" would read back as "/x").
    if (rest.empty() || HasDrive(rest)) return PathBuffer(path);
    const bool driveOnly = !folder.empty() && folder.back() == ':';
    if (IsSeparator(rest[0]) && !driveOnly) return PathBuffer(path);
    return PathBuffer(rest);
}

PathBuffer MakeRelativePath(std::string_view path) {
    if (LastSeparator(path) == std::string_view::npos) return PathBuffer(path);
    std::string base = CurrentFolder();
    if (base.empty()) return PathBuffer(path);
    if (!IsSeparator(base.back())) base += '/';
    return MakeRelativePath(path, base);
}

int MakeAbsolutePath(PathBuffer& path, std::string_view base) {
    const PathBuffer baseFolder = MergePath({}, base, "p");
    std::string_view prefix = baseFolder;
    const std::string_view text = path;
    if (HasDrive(text) || IsNetworkName(text) || (!text.empty() && text[0] == '/')) {
        prefix = {};
    } else if (!text.empty() && text[0] == '\\') {
        prefix = RootOfFolder(prefix);
    }
    if (prefix.size() + text.size() > kMaxPath) return 1;

    std::string combined(prefix);
    combined += text;
    std::string full;
    if (!LexicalFullPath(combined, full) || full.size() > kMaxPath) return 1;
    path.Assign(full);
    return 0;
}

std::string CapitalizeShortFormPath(std::string_view text) {
    std::string out(text);
    bool startsComponent = true;
    for (char& c : out) {
        c = startsComponent ? AsciiUpper(c) : AsciiLower(c);
        startsComponent = c == ':' || IsSeparator(c);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Stored path fields

std::string EncodeStoredPathField(std::string_view path, std::string_view base, bool shortForm) {
    const std::size_t size = FieldSize(shortForm);
    std::string field = CutUtf8AtBoundary(ToStoredForm(MakeRelativePath(path, base)), size - 1);
    field.resize(size, '\0');
    return field;
}

PathBuffer DecodeStoredPathField(const char* field, std::size_t size) {
    if (field == nullptr || size == 0) return PathBuffer();
    const std::string_view whole(field, size);
    const std::size_t nul = whole.find('\0');
    if (nul != std::string_view::npos)
        return PathBuffer(Utf8FromCp1252OrUtf8(whole.substr(0, nul)));

    // A full field without terminator: keep what fits a terminated field of
    // this size, without splitting a UTF-8 character; text in the older 8-bit
    // code page keeps all its size - 1 characters.
    const std::string cut = CutUtf8AtBoundary(whole, size - 1);
    if (IsValidUtf8(cut)) return PathBuffer(cut);
    return PathBuffer(Utf8FromCp1252(whole.substr(0, size - 1)));
}

PathBuffer ResolveStoredPath(std::string_view storedText, std::string_view ownPath,
                             bool shortForm) {
    if (storedText.empty()) return PathBuffer();
    const std::string text =
        shortForm ? CapitalizeShortFormPath(storedText) : std::string(storedText);
    PathBuffer path(ToNativePath(text));
    if (MakeAbsolutePath(path, ownPath) != 0) return path;
    const std::string onDisk = FindExistingPath(path);
    if (!onDisk.empty()) path.Assign(onDisk);
    return path;
}

bool RelativePathFitsShortField(std::string_view path, const CFile& file) {
    return MakeRelativePath(path, file.GetFilePath()).size() < kShortStoredPathFieldSize;
}

void WriteStoredPath(std::string_view path, CFile& file, bool shortForm, std::string_view base) {
    const std::string field = EncodeStoredPathField(
        path, base.empty() ? std::string_view(file.GetFilePath()) : base, shortForm);
    file.Write(field.data(), static_cast<unsigned>(field.size()));
}

PathBuffer ReadStoredPath(CFile& file, bool shortForm) {
    const std::size_t size = FieldSize(shortForm);
    char field[kStoredPathFieldSize] = {};
    const std::size_t got = file.Read(field, static_cast<unsigned>(size));
    if (got < size) ThrowEndOfFile({});
    return ResolveStoredPath(DecodeStoredPathField(field, size), file.GetFilePath(), shortForm);
}

// ---------------------------------------------------------------------------
// File system

TemplateCopyResult CopyTemplateFile(std::string_view source, std::string_view destination) {
    TemplateCopyResult result;
    std::string sourcePath = FindExistingPath(source);
    if (sourcePath.empty()) sourcePath = std::string(source);
    const std::string destinationPath(destination);

    auto fail = [&](TemplateCopyResult::Status status, int error) {
        result.status = status;
        result.osError = error;
        if (status == TemplateCopyResult::Status::sourceUnreadable) {
            result.messageId = kMessageTemplateUnreadable;
            result.message = "The template file \"" + sourcePath +
                             "\" cannot be read: " + SystemErrorText(error) + ".";
        } else if (status == TemplateCopyResult::Status::copyFailed) {
            result.messageId = kMessageTemplateCopyFailed;
            result.message = "The template file could not be copied to \"" + destinationPath +
                             "\": " + SystemErrorText(error) + ".";
        }
        return result;
    };

    // Opening with read sharing tells an absent source from one that is
    // there but cannot be read (no access, a folder, or held by a writer).
    // The copy reads from this open, which refuses a FIFO or a device in
    // words rather than waiting on it.
    CFile in;
    {
        CFileException error;
        if (!in.Open(sourcePath, CFile::modeRead | CFile::shareDenyWrite, &error)) {
            if (error.m_lOsError <= 0) {
                result.status = TemplateCopyResult::Status::sourceUnreadable;
                result.osError = EIO;
                result.messageId = kMessageTemplateUnreadable;
                result.message = "The template file \"" + sourcePath +
                                 "\" cannot be read: " + error.what() + ".";
                return result;
            }
            const int osError = static_cast<int>(error.m_lOsError);
            if (osError == ENOENT || osError == ENOTDIR) {
                result.status = TemplateCopyResult::Status::sourceAbsent;
                return result;
            }
            return fail(TemplateCopyResult::Status::sourceUnreadable, osError);
        }
    }

    errno = 0;
    FileHandle out(std::fopen(destinationPath.c_str(), "wbx"));  // never overwrites
    if (!out) {
        const int error = errno != 0 ? errno : EIO;
        if (error == EEXIST) {
            result.status = TemplateCopyResult::Status::destinationExists;
            return result;
        }
        return fail(TemplateCopyResult::Status::copyFailed, error);
    }

    std::vector<char> buffer(64 * 1024);
    int error = 0;
    for (;;) {
        std::size_t got = 0;
        try {
            got = in.Read(buffer.data(), static_cast<unsigned>(buffer.size()));
        } catch (const CFileException& e) {
            error = e.m_lOsError > 0 ? static_cast<int>(e.m_lOsError) : EIO;
            break;
        }
        errno = 0;
        if (got > 0 && std::fwrite(buffer.data(), 1, got, out.get()) != got) {
            error = errno != 0 ? errno : EIO;
            break;
        }
        if (got == 0) break;
    }
    errno = 0;
    if (std::fclose(out.release()) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) {
        std::remove(destinationPath.c_str());  // created above by us: leave no partial copy
        return fail(TemplateCopyResult::Status::copyFailed, error);
    }
    return result;
}

int CanCreateFile(std::string_view path) {
    if (path.empty()) return 0;
    const std::string name(path);
    std::error_code ec;
    const fs::file_status status = fs::status(name, ec);
    if (fs::is_directory(status)) return EISDIR;
    if (fs::exists(status)) return 0;

    errno = 0;
    std::FILE* file = std::fopen(name.c_str(), "wbx");
    if (file == nullptr) {
        const int error = errno != 0 ? errno : EIO;
        return error == EEXIST ? 0 : error;  // made by someone else meanwhile: it exists
    }
    std::fclose(file);
    std::remove(name.c_str());
    return 0;
}

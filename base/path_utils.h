#pragma once
// Path texts: splitting and merging names, relative and absolute forms, the
// path fields of document files, copying a template problem's files and
// testing whether a file can be created.
//
// The functions in the first half work on texts only. They accept both the
// Windows form of the document files (drive "C:", network names
// "\\srv\share\...", "\" separators) and native Linux paths: "\" and "/" are
// both separators, a leading "/" makes a path absolute (a Linux path has no
// drive). Texts are UTF-8; every limit below counts bytes, and a text cut to
// a limit never ends inside a multi-byte character.
//
// Paths inside the program are native; stored fields hold the Windows form.
// WriteStoredPath and ReadStoredPath convert at that boundary (see
// platform/native_path.h).

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

class CFile;

// A path text of at most 260 bytes: the width of a path buffer (261 bytes
// with its terminator) and of the long stored path field. Every way of
// filling it cuts longer texts at the last character boundary within 260
// bytes, so a PathBuffer always fits a stored field.
class PathBuffer {
  public:
    static constexpr std::size_t kCapacity = 260;

    PathBuffer() = default;
    explicit PathBuffer(std::string_view text) { Assign(text); }

    // Copies the text, cut to kCapacity bytes; a null text gives an empty
    // buffer. Returns this buffer.
    PathBuffer& Assign(const char* text);
    PathBuffer& Assign(std::string_view text);

    const std::string& str() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }
    std::size_t size() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    operator std::string_view() const { return m_text; }

    friend bool operator==(const PathBuffer& a, std::string_view b) { return a.m_text == b; }
    friend bool operator==(const PathBuffer& a, const PathBuffer& b) {
        return a.m_text == b.m_text;
    }
    friend std::ostream& operator<<(std::ostream& out, const PathBuffer& path);

  private:
    std::string m_text;
};

// Sizes of the stored path fields, terminator included: the long form and the
// short form of older files.
inline constexpr std::size_t kStoredPathFieldSize = 261;
inline constexpr std::size_t kShortStoredPathFieldSize = 64;

// ---------------------------------------------------------------------------
// Text operations

// The three parts of a path, each cut to 260 bytes:
// - folder: up to and including the last separator; without one, up to and
//   including the last ":"; else empty;
// - name: the rest up to its last "." (the whole rest when it has none);
// - extension: from that "." to the end, dot included; empty when there is no
//   "." or when the "." is the last character (the name still stops before
//   it).
// "C:\Work\model.v2.mod" gives "C:\Work\", "model.v2", ".mod"; "C:model"
// gives "C:", "model", "". An empty path gives three empty parts.
struct PathParts {
    PathBuffer folder;
    PathBuffer name;
    PathBuffer extension;
};
PathParts SplitPath(std::string_view path);

// Composes folder + name + extension of `primary`, taking each part named in
// `letters` ("p" folder, "n" name, "e" extension, in any order and number)
// from `secondary` when the primary's part is empty; the whole cut to 260
// bytes. MergePath(".res", "D:\Study\coil.pbm", "pn") is "D:\Study\coil.res";
// MergePath("", path, "p") is the folder of path.
PathBuffer MergePath(std::string_view primary, std::string_view secondary,
                     std::string_view letters);

// The path relative to the folder of `base` (up to its last separator, or,
// without one, up to its first ":") when the path begins with that folder;
// otherwise the path unchanged. A path without any separator, and a path
// whose relative name would not read back as one (empty, as the folder
// itself; rooted; beginning like a drive, "T:...") are returned unchanged,
// and no ".." is ever produced. The comparison ignores ASCII case
// for Windows-form bases, as those file systems do; a native base (beginning
// with "/") compares exactly, since Linux names that differ in case are
// different files. "\" and "/" compare equal.
PathBuffer MakeRelativePath(std::string_view path, std::string_view base);

// The same against the current folder (with a separator appended). When the
// current folder cannot be read, the path comes back unchanged.
PathBuffer MakeRelativePath(std::string_view path);

// Turns `path`, stored relative to the folder of `base`, into a full path:
// - a path with a drive ("C:"), a network name ("\\srv...") or a leading "/"
//   is complete already;
// - a path rooted with a single "\" is put under the root of the base: its
//   drive ("C:"), its network share ("\\srv\share"; nothing when the base
//   names no share), nothing for a base rooted at "/" or "\" (the path brings
//   the root itself), else the base's whole folder;
// - any other path is put under the base's folder.
// "." and ".." are then resolved as text (".." never climbs above a drive
// root, a network share or "/") and repeated separators collapse; the
// separators keep the style of the input. A result that is still relative
// is put under the current folder (a drive-relative "C:model" stays as it is:
// there are no per-drive folders here).
// Returns 0 on success. Returns 1 and leaves the path unchanged when the base
// part and the path together exceed 260 bytes, when the full path would, when
// the text is empty or when the current folder is needed and cannot be read.
int MakeAbsolutePath(PathBuffer& path, std::string_view base);

// Short-form stored names were written by systems with upper-case names: the
// text in lower case, then the first character of every component (the
// first one and each after ":", "\" or "/") in upper case. ASCII letters only.
// "C:\DATA\COIL.MOD" gives "C:\Data\Coil.mod".
std::string CapitalizeShortFormPath(std::string_view text);

// ---------------------------------------------------------------------------
// Stored path fields
//
// A stored path field is 261 bytes (long form) or 64 bytes (short form) and
// holds the path relative to the document's folder, with "\" separators,
// followed by a NUL; the pad bytes after it are written as zeros and ignored
// when read.

// The bytes of a field holding `path` made relative to `base` in stored
// form: exactly `fieldSize` bytes, the text cut to fieldSize - 1 bytes and
// always followed by at least one NUL.
std::string EncodeStoredPathField(std::string_view path, std::string_view base, bool shortForm);

// The text of a field of `size` bytes: up to the first NUL and at most
// size - 1 bytes even when the field holds no NUL; bytes that are not valid
// UTF-8 are read as Windows-1252.
PathBuffer DecodeStoredPathField(const char* field, std::size_t size);

// What a stored text means for a document at `ownPath` (a native path): the
// short form's capitals restored, the separators made native, the text made
// absolute against the document's folder and, when the exact name is absent,
// found on disk ignoring case. An empty text stays empty; when the text cannot
// be made absolute it is answered in native form as read.
PathBuffer ResolveStoredPath(std::string_view storedText, std::string_view ownPath, bool shortForm);

// True when the path made relative to the file's own path is shorter than 64
// bytes, so that it fits a short-form field.
bool RelativePathFitsShortField(std::string_view path, const CFile& file);

// Writes the path as a stored field of 64 bytes (short form) or 261 bytes, in
// one write, relative to `base` when that is not empty, else to the file's own
// path. A text longer than the field allows is cut (callers check
// RelativePathFitsShortField before choosing the short form).
void WriteStoredPath(std::string_view path, CFile& file, bool shortForm,
                     std::string_view base = {});

// Reads a stored field of 64 bytes (short form) or 261 bytes and answers the
// native full path it names (ResolveStoredPath against the file's own path).
// A short read throws CFileException(endOfFile, -1) without a file name.
PathBuffer ReadStoredPath(CFile& file, bool shortForm);

// ---------------------------------------------------------------------------
// File system (native paths)

// What CopyTemplateFile did. `messageId` names the message the caller shows
// as a warning box (1023, copy failed, formatted with the destination path)
// or may show (1024, source exists but cannot be read, with the source path);
// it is 0 when there is nothing to report. `message` is that text, ready to
// show; `osError` the errno value behind a failure, else 0.
struct TemplateCopyResult {
    enum class Status {
        copied,             // the destination is a new copy of the source
        sourceAbsent,       // the source or its folder does not exist: nothing done
        destinationExists,  // left untouched, not reported
        sourceUnreadable,   // message 1024
        copyFailed,         // message 1023; no partial copy is left behind
    };
    Status status = Status::copied;
    int messageId = 0;
    std::string message;
    int osError = 0;
};
inline constexpr int kMessageTemplateCopyFailed = 1023;
inline constexpr int kMessageTemplateUnreadable = 1024;

// Copies an existing file to a name that does not exist yet, never
// overwriting. A source absent as spelt is looked for ignoring case.
TemplateCopyResult CopyTemplateFile(std::string_view source, std::string_view destination);

// 0 when the path is empty, names an existing file, or a file of that name
// can be created; otherwise the errno value of the failed creation (ENOENT
// when the folder does not exist, EACCES, ENAMETOOLONG, EISDIR for a
// folder...). A file created for the test is removed again, so nothing is
// left behind.
int CanCreateFile(std::string_view path);

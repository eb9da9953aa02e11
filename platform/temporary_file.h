#pragma once
// Files written beside their final place and renamed over it. The file is
// made new (mkostemp: mode 0600, a name nobody could have chosen
// beforehand), so that a file or link someone placed in the folder under a
// predictable name is never written through; the rename then replaces
// whatever the final name stood for (a link is replaced, never followed),
// and a writer that fails or dies halfway leaves the old file whole.
//
// Every file the program writes beside a problem or a model goes this way:
// the documents' saves, the results of a solve, the exports and the tools'
// generated files.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/file.h"

namespace TemporaryFile {

// Makes a new, empty file beside `target` named ".<name>.<tag>-XXXXXX"
// (hidden, so that a listing of the folder does not show a half-written
// file) and answers its name with its descriptor, open for reading and
// writing, in `fd`. When it cannot be made: empty, `fd` -1 and errno set
// (EACCES when the folder cannot be written: nothing was written then).
std::string MakeBeside(const std::string& target, const char* tag, int& fd);

// The mode a file that replaces `target` takes: the permissions of the
// file there now (not those of a link's target: a link is not the user's
// file), else those a new file gets (0666 less the process's umask).
mode_t ReplacementMode(const std::string& target);

// Gives `temporary` the mode ReplacementMode(target) and renames it over
// `target`. Throws CFileException naming `target` when the rename fails
// (the temporary file is left to the caller then).
void ReplaceWith(const std::string& temporary, const std::string& target);

// Makes `bytes` the contents of `target` through a ReplacingFile: the
// target is replaced whole or, when this throws CFileException (naming the
// target), left as it was.
void ReplaceContents(const std::string& target, std::string_view bytes);

// Writes `bytes` to a new file "<path>.XXXXXX" and answers its name; empty,
// with the system's reason in `error` (may be null), when it cannot be made
// or written (nothing is left behind then).
std::string WriteBeside(const std::string& path, const std::string& bytes,
                        std::string* error = nullptr);

}  // namespace TemporaryFile

// A CFile whose bytes go to a new file beside its target, which replaces
// the target only at Commit. Until then the target is untouched; a file
// never committed (an exception on the way, Discard) is removed. Errors of
// reads and writes name the target, the file the user knows.
class ReplacingFile : public CFile {
  public:
    ReplacingFile() = default;
    // Create(target) or throws its CFileException.
    explicit ReplacingFile(const std::string& target, unsigned shareFlags = shareExclusive);
    // Discards a file not committed.
    ~ReplacingFile() override;

    // Makes the new file beside `target`, open for reading and writing
    // with the share lock `shareFlags` asks for. False, with the cause, the
    // system's error and `target` in `error`, when the folder cannot take a
    // new file (it cannot be written, it is missing): nothing is written.
    bool Create(const std::string& target, unsigned shareFlags = shareExclusive,
                CFileException* error = nullptr);

    // Closes the file and renames it over the target (giving it the old
    // file's mode, or a new file's). Throws CFileException naming the
    // target on failure; the new file is removed then and the target is as
    // it was.
    void Commit();
    // Closes and removes the new file; the target is as it was. Never
    // throws.
    void Discard();
    // Closes the file and leaves it under its own name, which is answered:
    // the caller owns it from here on (a stage hands it to the next one).
    // Throws CFileException naming the target (the file is removed then).
    std::string Release();

    // The file that Commit replaces, and the new file's own name (empty
    // once committed or discarded).
    const std::string& TargetPath() const { return m_target; }
    const std::string& TemporaryPath() const { return m_temporary; }

  private:
    std::string m_target;
    std::string m_temporary;
};

#pragma once
// Files written beside their final place and put there whole at the end.
//
// The folder of a problem or a model may be one that other users can write
// (a shared project folder, 0777 or group-writable). Any name in it may
// then be renamed, removed or replaced by someone else at any moment, so
// the writer never touches its new file by name once it is made:
//  - the new file is made unnamed (O_TMPFILE) in the folder, opened through
//    a descriptor of the folder taken once; where the file system has no
//    unnamed files it is made new under a random hidden name
//    ".<name>.saving-<16 letters and digits>.calvora-part" (O_EXCL, never
//    through a link);
//  - its mode is set and its bytes synced on its descriptor;
//  - it is given a fresh random name (linked in from its descriptor), that
//    name is checked to be this very file (device and inode), and it is
//    renamed over the final name relative to the folder's descriptor; a
//    link standing under the final name is replaced, never followed;
//  - the final name is checked to hold this file afterwards: a save whose
//    bytes did not land at the name fails in words (CFileException), never
//    answers success.
// The new file takes the permissions of the regular file it replaces only
// when that file is the user's own; else those a new file gets (0666 less
// the process's umask): no mode is ever copied from another user's file.
// A writer that fails or dies halfway leaves the old file whole; an unnamed
// file leaves nothing behind, and stale hidden files left by a writer that
// died (named exactly as a writer names them, the user's own regular files,
// no writer holding them, untouched for ten minutes, never through a link)
// are removed the first time the process writes in that folder. A name
// that merely looks alike (a user's ".notes.saving-backup") is never
// removed.
//
// Every file the program writes beside a problem or a model goes this way:
// the documents' saves, the results of a solve, the exports and the tools'
// generated files. The stages of a solve hand their outputs on by
// descriptor (Release), never by a name in the folder.

#include <sys/types.h>

#include <functional>
#include <memory>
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
// regular file there now when the user owns it (not those of a link's
// target, nor of another user's file), else those a new file gets (0666
// less the process's umask).
mode_t ReplacementMode(const std::string& target);

// Makes `bytes` the contents of `target` through a ReplacingFile: the
// target is replaced whole or, when this throws CFileException (naming the
// target), left as it was.
void ReplaceContents(const std::string& target, std::string_view bytes);
// The same for `name` in the folder `folder` (a descriptor the caller
// holds); `target` is the path errors name.
void ReplaceContentsAt(int folder, const std::string& name, const std::string& target,
                       std::string_view bytes);

// Whether `name` is of exactly the form a writer gives its hidden new
// file, ".<name>.saving-<16 letters and digits>.calvora-part": only such
// names are ever removed as stale.
bool IsWritersName(std::string_view name);

// ---- For tests: the moments another user could act ----
// The moments a writer's new file stands under a name in the folder.
enum class NameMoment {
    kNamed,     // it has just been given the name (made, or linked in)
    kRenaming,  // the name was checked to be the file; the rename follows
};
// Called with the new file's full path at each moment, on the writer's
// thread; a test puts a link or another file there as another user would.
// The program installs none. Answers the previous hook.
using NameHook = std::function<void(const std::string& path, NameMoment moment)>;
NameHook SetNameHookForTesting(NameHook hook);
// Whether writers may make unnamed files (true unless a test turned it off
// to exercise the named way a file system without them takes). Answers the
// previous setting.
bool SetUnnamedFilesForTesting(bool allowed);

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
    // As Create, the target being `name` in the folder `folder`, a
    // descriptor of it the caller holds (it is duplicated, not taken): for
    // a writer that keeps its own folder by descriptor, so that no path is
    // looked up again. `target` is the path errors name.
    bool CreateAt(int folder, const std::string& name, const std::string& target,
                  unsigned shareFlags = shareExclusive, CFileException* error = nullptr);

    // Gives the file its mode, syncs it and puts it under the target's
    // name (the header says how). Throws CFileException naming the target
    // on failure, also when another file took the name meanwhile; the new
    // file is removed then and, unless the rename itself was overtaken,
    // the target is as it was.
    void Commit();
    // Closes and removes the new file; the target is as it was. Never
    // throws.
    void Discard();
    // Hands the new file on (a stage to the next one): answers it open for
    // reading and writing at its start, holding its share lock, with no
    // name left in the folder, so nobody else can choose what the next
    // stage reads; it goes when that file is closed. The target is
    // untouched. Throws CFileException naming the target (the new file is
    // removed then).
    std::unique_ptr<CFile> Release();

    // The file that Commit replaces.
    const std::string& TargetPath() const { return m_target; }
    // The new file's own name while it has one in the folder (made where
    // the file system has no unnamed files); empty for an unnamed file and
    // once committed, released or discarded.
    const std::string& TemporaryPath() const { return m_temporary; }

  private:
    // Create's work once the folder is open (`folder`, taken).
    bool CreateIn(int folder, const std::string& folderPath, const std::string& name,
                  const std::string& target, unsigned shareFlags, CFileException* error);
    static bool Refuse(int osError, const std::string& target, CFileException* error);
    // Removes the new file's name when it still names this file.
    void RemoveOwnName(const std::string& name) const;

    std::string m_target;
    std::string m_folderPath;  // the target's folder, with its separator
    std::string m_name;        // the target's name within the folder
    std::string m_temporary;   // full path of a named new file
    std::string m_temporaryName;
    int m_folder = -1;  // the folder, opened once at Create
    dev_t m_device = 0;
    ino_t m_inode = 0;
    unsigned m_shareFlags = shareExclusive;
};

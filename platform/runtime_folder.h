#pragma once
// The user's runtime folder: where the program keeps sockets that other
// processes of the same user reach (the single-instance channel), and what
// the toolkit is given as XDG_RUNTIME_DIR.
//
// A usable one is a real folder (not a symbolic link) owned by the user and
// closed to everyone else. The channel's folder is XDG_RUNTIME_DIR when that
// is an absolute path of a usable folder; else a folder "<temporary
// folder>/calvora-<uid>-XXXXXX" made by mkdtemp, whose name the user's own
// configuration folder keeps ("<config>/calvora/runtime-folder", written
// only by the user). A name fixed in advance would let another user make
// that folder first and leave the program unreachable; a folder made under
// a name no one knows beforehand cannot be taken first. A noted folder that
// is gone or no longer usable (another user's, open to others, a link) is
// replaced by a new one: no socket of the program ever lives where another
// user can reach or swap it. Every process of the user decides the same way
// from the same environment and note, so a second start finds the first
// one's socket.
//
// The toolkit also wants a private runtime folder and complains on standard
// error without one. When the channel's folder is usable the window layer
// gives the toolkit that one; when it is not, the toolkit gets a fresh
// private folder of its own (MakeToolkitRuntimeFolder), which the channel
// never takes for its own: the program then runs without the channel and
// says so once.

#include <string>

namespace RuntimeFolder {

// Whether `path` is a usable runtime folder; false with the reason in `why`
// (may be null): "<path> is not a folder", "<path> belongs to another user",
// "<path> is open to other users", or the system's error.
bool IsPrivateFolder(const std::string& path, std::string* why = nullptr);

// Whether `path` is a real folder (not a link) of the user's own that no
// one else may write into: the rule for a working folder a tool makes in a
// place the user chose, which may be a shared one. Others may read it.
// False with the reason in `why` (may be null), as IsPrivateFolder says it,
// or "<path> is open to other users" when others may write.
bool IsOwnFolder(const std::string& path, std::string* why = nullptr);

// The channel's folder as described above; empty, with the reason in
// `error` (may be null), when there is none.
std::string ChannelFolder(std::string* error = nullptr);

// Makes a fresh private folder "<temporary folder>/calvora-runtime-XXXXXX"
// for the toolkit and remembers it: ChannelFolder passes over
// XDG_RUNTIME_DIR while it names that folder. It is removed, with what it
// holds, when the process ends normally. Empty when none can be made.
std::string MakeToolkitRuntimeFolder();

}  // namespace RuntimeFolder

#pragma once
// A problem the user cannot solve where it lies (a shipped example in a
// system folder, a read-only medium, a colleague's folder) is worked on as
// a copy in the user's own folder, so that a solve never fails for want of
// a place to write its mesh and results.

#include <string>

// Whether a solve of the problem at `problemPath` can write what it writes
// where the problem lies: the problem's folder can be written by this
// process (access(2) with its effective rights, so a read-only file system
// says no too), and each file the solve or its saves write (the problem,
// its results beside it, and the model, data and circuit files it names)
// is a regular file this process may write, or absent from a folder it
// may write. False with `blocker` (may be null) naming the first path that
// stops it. A problem that cannot be read counts as solvable in place: its
// opening then reports what is wrong with it.
bool CanSolveInPlace(const std::string& problemPath, std::string* blocker = nullptr);

// Whether `problemPath` is a problem file this process can read: a regular
// file (not a folder, FIFO, device or socket) that reads as a problem.
// False with `error` (may be null) saying what the path is instead.
bool IsProblemFileToWorkOn(const std::string& problemPath, std::string* error);

// The user's folder for the copy of the problem at `problemPath`:
// "<home>/Calvora/<name of the problem's folder>" ($HOME, else the
// password database's home); empty when no home is known.
std::string DefaultWorkCopyFolder(const std::string& problemPath);

// Copies the problem at `problemPath` into `folder` (made when missing)
// with the model, data and circuit files it names and its results when
// there are any: files below the problem's folder keep their place relative
// to it, others go into the folder by their name and the copied problem
// names them there. Links to other problems keep naming those problems (a
// solve only reads them). The copies belong to the user and can be written
// whatever the originals' modes.
//
// A copy folder records where each of its files came from (the original's
// absolute path, in the hidden file ".calvora-origins", written whole or not
// at all before any file is copied). A problem of that name already in the
// folder from the same original is the user's earlier copy: it is kept and
// opened as it is (`reused` true), and nothing is copied over it. A file of
// another original, or one the record does not know (a copy made before
// records were kept) unless it holds the very bytes of its original, is
// never used for this problem: the copy then goes into the first of
// "<folder>-2", "<folder>-3", ... that holds no such file. Only a folder
// this user owns and nobody else may write (not a link) is a copy folder,
// and only a record of the same kind, no larger than any record this
// program writes, is read: any other folder under the name (another
// user's, in a shared place ~/Calvora links to) is passed over the same
// way, with a note on standard error for a record refused.
//
// Later saves go by the answered path, so it must lead to a folder only the
// user controls: the folder's parent is opened folder by folder from the
// root, every link followed by hand, and each folder on the way must be one
// no other user can rename entries in (its owner the user or the
// super-user; writable by others only with the sticky bit; by a group only
// the user's private one; no ACL entry letting another user or group
// write), each link the user's or the super-user's. Else nothing is made
// and `error` says which folder and why. A copy folder is made by this
// process relative to the parent held (never one that turned up
// meanwhile), opened with no link followed and held; every file goes in
// relative to it through the replacing writer (platform/temporary_file.h),
// and its path is answered only when it leads to that very folder (device
// and inode). On success `copyPath` is the copy's problem (its folder the
// one chosen). False with `error` (the path and the reason); what was
// copied before a failure stays, complete file by file.
bool MakeWorkCopy(const std::string& problemPath, const std::string& folder, std::string* copyPath,
                  bool* reused, std::string* error);

// A path as a message shows it: below the user's home folder as "~/...",
// else whole.
std::string PathShownFromHome(const std::string& path);

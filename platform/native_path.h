#pragma once
// The boundary between the two forms a path takes in this program.
//
// Inside the program paths are native Linux paths. Paths stored in files keep
// the Windows form the file formats were defined with: backslash separators,
// usually relative to the document that holds them, and written by systems
// whose file names ignore case. These functions are the only place where the
// two forms meet: stored texts go through ToNativePath on the way in and
// ToStoredForm on the way out, and FindExistingPath finds the file a stored
// name meant when the disk spells it with other capitals.

#include <string>
#include <string_view>

// Turns a Windows-form path into a Linux one:
// - every "\" becomes "/";
// - a drive ("C:" followed by a separator) is dropped, so "C:\Data\a.mod"
//   becomes "/Data/a.mod": there are no drives here, and the root of the file
//   system is the nearest meaning a drive root has;
// - a network name "\\srv\share\dir" becomes "/srv/share/dir".
// A letter and ":" followed by anything but a separator is kept: "C:model"
// (relative to a drive's current folder) has no Linux meaning, and Linux names
// may contain ":". A path that is already native comes back unchanged.
std::string ToNativePath(std::string_view path);

// The stored form of a native path: every "/" becomes "\". Meant for relative
// paths; an absolute Linux path becomes a rooted backslash path, which
// ToNativePath turns back into the same path. (A Linux name holding a "\"
// cannot survive the round trip; such names are not supported in stored
// paths.)
std::string ToStoredForm(std::string_view path);

// Finds a native path on disk. When the path exists as spelt, it is answered
// unchanged. Otherwise each component is resolved in turn: by its exact name
// when that exists, else by a name of the same folder that differs from it
// only in the case of ASCII letters (among several such names, one that is a
// folder is preferred when more components follow, then the first in byte
// order). The answer is the path as it is spelt on disk, relative when the
// input was relative, or an empty text when some component has no match (and
// for an empty input). Never throws; unreadable folders count as no match.
std::string FindExistingPath(std::string_view path);

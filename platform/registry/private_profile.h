#pragma once
// Settings files of the "[Section]" / "Key=Value" form that tools and
// add-ins keep beside the registry (private profiles).
//
// A bare file name ("Spectrel.INI") lies in the user's configuration
// folder (UserConfigFolder()); a name with a folder is used as it stands.
// Sections and keys match without regard to case. Reads never fail: a
// missing file, section or key, or a value that is no number where a
// number is asked for, gives the caller's default. A name that stands for
// no regular file (a FIFO, a device) is never opened for reading: reads
// give the default and writes fail, leaving it, and the refusal is said on
// standard error ("settings: <file> is a named pipe (FIFO), not a regular
// file"), as is a file there that cannot be read. Writes replace the file
// atomically (a temporary file beside it, then a rename), so a failed write
// keeps the old file; lines the writer does not understand are kept.

#include <string>
#include <string_view>

// The user's configuration folder: $CALVORA_REGISTRY_ROOT when set (tests
// and private runs keep every setting of a user together there), else
// $XDG_CONFIG_HOME (when absolute) or ~/.config, followed by "/calvora".
std::string UserConfigFolder();

// The path a profile name stands for (see above).
std::string PrivateProfilePath(std::string_view fileName);

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view fileName);
// The value read as a decimal integer (optional sign, blanks around it);
// `defaultValue` when absent, not a number or outside the range of int.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         std::string_view fileName);

// Sets a key's value, adding the section and the key where missing; false
// when the file cannot be written (the old file then stays as it was).
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view fileName);
// The value written as "%d".
bool WritePrivateProfileInt(std::string_view section, std::string_view key, int value,
                            std::string_view fileName);

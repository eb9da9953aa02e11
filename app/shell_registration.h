#pragma once
// Registration of Calvex with the desktop: its document types under the
// classes root of the program's registry (platform/registry), and, for the
// Linux desktop, a freedesktop ".desktop" entry and shared-mime-info types
// for its file kinds under the user's data folder ($XDG_DATA_HOME, or
// ~/.local/share when unset or not absolute).
//
// Classes-root entries per file type, in this order (the first failure
// ends that type; its extension is not touched):
//   <type id>                        default: the display name
//   <type id>\DefaultIcon            default: program path "," icon index
//   <type id>\shell\open\ddeexec     default: [open("%1")]
//   <type id>\shell\open\command     default: "<program>" "%1"
//   <extension>                      default: the type id, when it names
//                                    nothing or another type (then also
//                                    <extension>\ShellNew "NullFile" = "")
// An extension that already names the type is left alone; one another
// program took is taken back. Unregistering removes the type keys and the
// extensions that still name our types (never another program's).
//
// Desktop files: "applications/calvora-calvex.desktop" (Exec quoted by the
// desktop-entry rules, one file argument %f) and
// "mime/packages/calvora-calvex.xml" (one type "application/x-calvora-<ext>"
// per extension). Both are written beside and renamed. The user's
// "applications/mimeapps.list" names the desktop entry first for each of
// those types (added associations and defaults; other lines stay), so the
// desktop opens the documents with Calvex even where update-desktop-database
// is not installed. Afterwards the desktop's caches are refreshed with
// update-mime-database and update-desktop-database when they are installed;
// they are started with an argument vector, never through a shell, and
// their absence is no error.

#include <string>
#include <vector>

struct ShellFileType {
    std::string typeId;       // "Calvora.Problem"
    std::string typeName;     // "Calvora problem" (the type id when empty)
    std::string extension;    // ".pbm"
    std::string description;  // for the MIME type's comment (typeName when empty)
};

// The file types of the document templates (document strings 129 to 137 and
// the circuits' 145 of the resource module).
std::vector<ShellFileType> CalvexFileTypes();

// The MIME type of an extension: "application/x-calvora-" + the extension
// without its dot, in lower case.
std::string MimeTypeOfExtension(const std::string& extension);

// The classes-root part. `iconCount` icons are available: the type with
// index n (counted from 1) gets icon n when n < iconCount, else icon 0.
// False when any type failed (the others are still written), with the
// reasons in `error`.
bool RegisterShellFileTypes(const std::vector<ShellFileType>& types, const std::string& exePath,
                            int iconCount, std::string* error = nullptr);
bool UnregisterShellFileTypes(const std::vector<ShellFileType>& types,
                              std::string* error = nullptr);

// The user's data folder.
std::string XdgDataHome();

// The whole registration of the register switch: classes root, desktop
// entry, MIME types, cache refresh. The desktop entry and MIME types are
// not written for a program whose installed tree already puts its own into
// a folder the desktop reads (the package's, under /usr/share): those serve
// every user and go with the package. `exePath` must be absolute and hold no
// line break (else false, nothing written).
bool RegisterShell(const std::string& exePath, std::string* error = nullptr);
// The unregister switch: removes all that RegisterShell wrote.
bool UnregisterShell(const std::string& exePath, std::string* error = nullptr);

// Runs a program found on PATH (or by its path) with exactly these
// arguments, without a shell, and waits for it: its exit status, or -1 when
// it could not be started.
int RunProgram(const std::vector<std::string>& argv);
// Whether a program of that name is on PATH.
bool ProgramOnPath(const std::string& name);

// The running program's own full path (what the register switch and the
// help search want), or an empty text when the system does not tell it.
std::string CurrentProgramPath();

// The desktop-entry form of a program path in an Exec line (quoted, with
// the reserved characters escaped).
std::string DesktopExecQuote(const std::string& path);

#pragma once
// The open and save file dialogs. Tests and unattended runs install a
// presenter that answers for the user; without one, a program with a
// display shows the toolkit's dialog, and one without a display answers as
// if the user cancelled (nothing may wait for a user who is not there). On
// a thread that runs unattended (ScopedThreadUnattended, message_box.h) the
// dialog is cancelled before any presenter is asked, as its message boxes
// take their default answers.

#include <functional>
#include <string>
#include <vector>

#include "platform/win/win_defs.h"

class CWnd;

struct FileDialogRequest {
    bool save = false;
    std::string title;
    // Pairs of description and pattern list separated by "|", ended by
    // "||": "Models (*.mod)|*.mod|All files (*.*)|*.*||".
    std::string filter;
    std::string defaultExtension;  // without the dot; added to a typed name without one
    std::string fileName;          // proposed name or path
    // The folder the dialog opens in when `fileName` names no folder of
    // its own; empty: the toolkit's choice.
    std::string initialFolder;
    int filterIndex = 1;  // 1-based, in and out
    bool overwritePrompt = false;
    // The window the dialog belongs with: it opens centred over that
    // window's frame (kept on the screen's free area). None: over the
    // program's main window; the screen's middle when that is not shown.
    const CWnd* owner = nullptr;
};

// The chosen full path, or empty when cancelled.
std::string ShowFileDialog(FileDialogRequest& request);

using FileDialogPresenter = std::function<std::string(FileDialogRequest& request)>;
// Installs a presenter; returns the previous one.
FileDialogPresenter SetFileDialogPresenter(FileDialogPresenter presenter);

// Shows the toolkit's dialog as the request sets it up and saves a picture
// of it as a PNG file, without waiting for an answer (for pictures of the
// program's windows). False when it cannot be shown or written.
bool SaveFileDialogPicture(const FileDialogRequest& request, const std::string& path);

// The dialog's caption: the request's title, else "Open" or "Save As" by
// its mode (never the program's name, which says nothing of the task).
std::string FileDialogTitle(const FileDialogRequest& request);

// What the toolkit's dialog shows when set up for a request: its caption
// and the shown columns of its detail list (header text, width in pixels,
// width the header text needs).
struct FileDialogLook {
    struct Column {
        std::string header;
        int width = 0;
        int headerTextWidth = 0;
    };
    std::string caption;
    std::vector<Column> columns;
    int listWidth = 0;  // the list's visible width
    CRect frame;        // where it stands on the screen, frame included
};
// Builds, shows and closes the dialog as ShowFileDialog would show it,
// without waiting for an answer. False when no toolkit could be started.
bool LookAtFileDialog(const FileDialogRequest& request, FileDialogLook& look);

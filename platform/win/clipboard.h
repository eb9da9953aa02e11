#pragma once
// The clipboard, and drag and drop between windows.
//
// Formats are numbered as the program knows them: the standard formats
// below and the registered ones (RegisterClipboardFormat, 0xC000 and up).
// Between programs each travels as a MIME type, "application/x-calvora-"
// followed by its name in lower case (CF_TEXT is "cf_text", a registered
// format its registered name, characters other than letters, digits, '.',
// '+' and '-' as '-'). Two formats also travel in the types other programs
// read: CF_TEXT as "text/plain" and "Csv" as "text/csv", each without the
// terminating zero byte the program's own blocks end with (it is added back
// when such data is read). Pictures travel in the picture types as well:
// the registered "PNG" (ClipboardFormatPng) as "image/png" and
// "image/svg+xml" (ClipboardFormatSvg) as "image/svg+xml", byte for byte
// either way. A number that is neither standard nor registered in this
// process is refused.
//
// The clipboard is opened by one window at a time (or by none, with a null
// owner). EmptyClipboard clears it at once; SetClipboardData collects blocks
// that the system clipboard takes over at CloseClipboard (until then the
// opener reads back what it set). A block may be rendered late: a provider
// is asked for the bytes the first time anyone reads the format (once; its
// answer is kept).
//
// Drag and drop. COleDataSource offers blocks as the clipboard does, to the
// clipboard (SetClipboard) or to a drag (DoDragDrop). A window takes drops
// through a COleDropTarget registered on it: the target of a window, or of
// its nearest ancestor that has one, is told when a drag enters, moves over
// and leaves the window and when the data is dropped, each time with the
// point in the window's client coordinates and the key state (MK_ bits). The
// answer of OnDragEnter / OnDragOver (limited to the effects the source
// allows) is what a drop at that point would do; a drop is offered only
// where the last answer was not DROPEFFECT_NONE. With a display, a drag is
// the system's and other programs may take the drop; without one the drag
// runs inside the program, driven by the mouse events that reach its
// windows: moves with the button held go over the windows, the release
// drops, Escape cancels.
//
// Everything here runs on the GUI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/wnd.h"

class CSurface;
class QMimeData;

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_ENHMETAFILE = 14;

using ClipboardBytes = std::vector<std::uint8_t>;
// Renders a format's block when it is first read.
using ClipboardProvider = std::function<ClipboardBytes()>;

// The program's own MIME type of a format; empty for an unknown number.
std::string ClipboardMimeType(UINT format);

bool OpenClipboard(HWND owner);
bool CloseClipboard();
// Clears the clipboard; the clipboard must be open.
bool EmptyClipboard();
// The clipboard must be open; a block of the same format set before is
// replaced.
bool SetClipboardData(UINT format, ClipboardBytes data);
bool SetClipboardData(UINT format, ClipboardProvider provider);
// The block of the format, or nothing; the clipboard must be open.
std::optional<ClipboardBytes> GetClipboardData(UINT format);
// Whether the clipboard holds the format (open or not).
bool IsClipboardFormatAvailable(UINT format);
// How often this program has changed the clipboard's contents (each
// close after a change counts once).
int ClipboardChangeCount();
// The window that opened the clipboard, while it is open.
HWND GetOpenClipboardWindow();

// The registered formats of pictures for other programs: a PNG file, and an
// SVG document (UTF-8, no terminating zero).
UINT ClipboardFormatPng();
UINT ClipboardFormatSvg();

// The MIME types the system clipboard offers, as any program reads them
// (whoever put them there).
std::vector<std::string> ClipboardOfferedTypes();
// The bytes the system clipboard holds under a MIME type, or nothing.
std::optional<ClipboardBytes> GetClipboardType(const std::string& mimeType);

// ---------------------------------------------------------------------------
// Drag and drop.

using DROPEFFECT = DWORD;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0;
inline constexpr DROPEFFECT DROPEFFECT_COPY = 1;
inline constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
inline constexpr DROPEFFECT DROPEFFECT_LINK = 4;
inline constexpr DROPEFFECT DROPEFFECT_SCROLL = 0x80000000;

// Blocks offered to the clipboard or to a drag.
class COleDataSource {
  public:
    COleDataSource();
    ~COleDataSource();
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // A block of the format (replacing one of the same format).
    void CacheGlobalData(UINT format, ClipboardBytes data);
    // A block rendered by `provider` when first read.
    void DelayRenderData(UINT format, ClipboardProvider provider);
    void Empty();
    bool IsEmpty() const;
    std::vector<UINT> GetFormats() const;

    // Puts the blocks on the clipboard (opening and closing it); false when
    // the clipboard is open elsewhere or a format is unknown.
    bool SetClipboard();
    // The picture that follows the cursor during a drag, with the cursor at
    // `hotSpot` inside it.
    void SetDragImage(const CSurface& image, CPoint hotSpot);
    // Runs the drag until the drop or its cancellation and answers what the
    // target did (one of the effects of `allowed`), DROPEFFECT_NONE when
    // nothing took the drop.
    DROPEFFECT DoDragDrop(DROPEFFECT allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);

    // Layer-internal: the blocks as toolkit data (the caller owns it).
    QMimeData* CreateMimeData() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The data of a drop, or of the clipboard.
class COleDataObject {
  public:
    COleDataObject();
    ~COleDataObject();
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    // Reads the clipboard from now on.
    void AttachClipboard();
    bool IsDataAvailable(UINT format) const;
    std::optional<ClipboardBytes> GetGlobalData(UINT format) const;

    // Layer-internal: reads toolkit data (not owned).
    void AttachMimeData(const QMimeData* data);

  private:
    const QMimeData* m_data = nullptr;
    bool m_clipboard = false;
};

// A window's receiver of drops. Registering on a window that has a target
// replaces it; the target leaves its window when it is revoked, destroyed,
// or when the window is destroyed.
class COleDropTarget {
  public:
    COleDropTarget();
    virtual ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    bool Register(CWnd* wnd);
    void Revoke();
    // The window registered on, or null (also once that window is gone).
    HWND GetRegisteredWindow() const;

    // The defaults refuse: DROPEFFECT_NONE, and no drop.
    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual void OnDragLeave(CWnd* wnd);
    virtual bool OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);
    // Asked first at a drop: the effect the drop had (DROPEFFECT_NONE: it
    // was refused), which may differ from the last answer `dropDefault`
    // (a target that asks the user what to do); `dropList` is what the
    // source allows. The default answers kDropNotHandled, and OnDrop runs
    // with the last answer.
    static constexpr DROPEFFECT kDropNotHandled = 0xFFFFFFFF;
    virtual DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT dropDefault,
                                DROPEFFECT dropList, CPoint point);

  private:
    HWND m_hwnd = nullptr;
};

// The target registered on exactly this window, or null.
COleDropTarget* GetDropTarget(HWND hwnd);

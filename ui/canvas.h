#pragma once
// CCanvas: a view's picture on its way to a file or the clipboard. The user
// picks a file and a format (SelectExportFile); Begin prepares the surface
// of that format (a recording for the two metafile formats, a bitmap for
// the five raster ones); the view draws through GetDC; SaveToFile writes
// the file, or GetClipboardData hands out the clipboard block; End lets the
// surface go. A second Begin before End is refused and leaves the prepared
// surface as it was.

#include <optional>
#include <string>

#include "platform/win/clipboard.h"
#include "ui/canvas_options.h"
#include "ui/picture_export.h"

class CCanvas : public CPictureSettings {
  public:
    CCanvas();
    virtual ~CCanvas();
    CCanvas(const CCanvas&) = delete;
    CCanvas& operator=(const CCanvas&) = delete;

    // Shows the save dialog over the seven file formats (the proposed name
    // without its extension, the filter index chosen last). When a file is
    // chosen: the name and format are kept and the filter index remembered;
    // for a raster format the options dialog follows with `size`, and only
    // its OK makes the answer true (the chosen size is then kept for later
    // preparations: the size-fixed flag). False when cancelled, or when the
    // dialog answers a filter index it was not offered.
    bool SelectExportFile(const std::string& proposedName, CSize& size, CWnd* parent = nullptr);

    // Prepares the surface; format 0 keeps the current format. Unless the
    // size is fixed, the format, the size and the depth (24 when not
    // positive) are taken over. A metafile format starts a recording whose
    // clip box is (0, 0, width, height); a raster format creates a bitmap
    // of at least 16 bits (CCVImage::CreateForPicture: y up, one unit a
    // pixel). True when the surface is ready; false for the screen, when
    // already begun, or when the bitmap cannot be made (a size above the
    // surface caps).
    bool Begin(CSize size, int bitsPerPixel, int format = 0);
    // The recording context, when begun with a metafile format; else null.
    CEnhDC* MetafileDC();
    // The context to draw with: the recording context (metafile formats),
    // the bitmap's context (raster formats; each call needs a ReleaseDC),
    // null for the screen or when not begun.
    CDC* GetDC();
    void ReleaseDC();
    // Writes the prepared picture to the chosen file: the recording ends
    // and is written as EMF or WMF, or the bitmap goes through its format's
    // encoder (JPEG at the quality). True only once the file is written;
    // false when not begun, without a file name, for the screen, or when
    // the writer failed (GetLastError says why; the file is then left as it
    // was).
    bool SaveToFile();
    // The clipboard block of the prepared picture (the recording ends): the
    // EMF for CF_ENHMETAFILE, a metafile picture for CF_METAFILEPICT, a
    // packed bitmap (information header first, no file header) for CF_DIB.
    // Nothing for the screen or when not begun.
    std::optional<ClipboardBytes> GetClipboardData();
    // The clipboard format of that block (0 for the screen).
    UINT GetClipboardFormat() const;
    // Destroys the bitmap, drops a recording still running, and clears the
    // begun flag.
    void End();

    bool IsBegun() const { return m_bBegun; }
    bool IsSizeFixed() const { return m_bSizeFixed; }
    const std::string& GetFileName() const { return m_strFileName; }
    void SetFileName(const std::string& name) { m_strFileName = name; }
    const CCVImage& GetImage() const { return m_image; }
    // What went wrong in the last Begin or SaveToFile that failed.
    const std::string& GetLastError() const { return m_strLastError; }

    // The save dialog's filter index chosen last (1 until one is chosen);
    // it lasts for the program's run.
    static int GetExportFilterIndex();
    static void SetExportFilterIndex(int index);

  private:
    // Ends a running recording and keeps its picture.
    void EndRecording();

    std::string m_strFileName;
    CEnhDC m_dc;
    CCVImage m_image;
    bool m_bBegun = false;
    bool m_bSizeFixed = false;
    bool m_bRecording = false;
    std::optional<CMetaFile> m_picture;
    std::string m_strLastError;
};

#pragma once
// Recorded pictures.
//
// CMetaFileDC is a device context that records every call (GdiRecord, in
// logical units) instead of drawing. It measures as its reference device
// (a 96 dpi screen unless another context is given) so that text extents
// and mapping answers are those of that device. Closing it gives a
// CMetaFile: the calls, the device bounds of what they drew and the frame in
// 0.01 mm.
//
// A CMetaFile replays onto any context (Play) and writes itself as an
// enhanced metafile (EMF), a placeable Windows metafile (WMF) or an SVG
// picture; FromEmf reads back an EMF made by ToEmf (the records it writes)
// for replay.
//
// What the formats keep: EMF keeps every call but focus rectangles (a
// screen-only mark), and a blit's bitmap lands upright in the device
// rectangle of its logical one, as this layer draws it. WMF and SVG are
// written in device pixels of the reference device, so the mapping is
// applied as they are written. WMF clips only to rectangles (a clip region
// becomes its bounding box, and a removed clip region stays), draws paths
// as the polygons they outline, and clamps coordinates to 16 bits. SVG has
// no raster operations: XOR drawing is drawn plainly and inverting calls
// are left out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/gdi_record.h"

class CMetaFile {
  public:
    CMetaFile() = default;

    const std::vector<GdiRecord>& Records() const { return m_records; }
    bool IsEmpty() const { return m_records.empty(); }
    // Device pixels of the reference device that the drawing touched
    // (right and bottom outside); empty when nothing was drawn.
    CRect Bounds() const { return m_bounds; }
    // The picture's frame in 0.01 mm (right and bottom outside).
    CRect Frame() const { return m_frame; }
    int ReferenceDpiX() const { return m_dpiX; }
    int ReferenceDpiY() const { return m_dpiY; }
    CSize ReferenceSize() const { return m_referenceSize; }
    const std::string& Description() const { return m_description; }

    // Replays every call onto `dc` between a SaveDC and its RestoreDC, so
    // the context's state is as before afterwards.
    bool Play(CDC& dc) const;
    // Replays the picture scaled into `rect` (logical units of `dc` in its
    // present mapping): the frame, as pixels of the reference device (the
    // bounds when the frame is empty), fills the rectangle, each axis
    // scaled on its own. Every mapping the picture sets (text, anisotropic,
    // the metric modes) keeps its meaning inside the picture: points, pens,
    // fonts and clip regions scale with it. False, nothing drawn, for an
    // empty picture or rectangle.
    bool Play(CDC& dc, const RECT& rect) const;

    std::vector<std::uint8_t> ToEmf() const;
    // A placeable Windows metafile in device pixels of the reference device:
    // the bounding box is the picture's bounds and an inch is the reference
    // resolution.
    std::vector<std::uint8_t> ToWmf() const;
    // An SVG document in device pixels of the reference device, sized by
    // the frame (millimetres) and showing the bounds.
    std::string ToSvg() const;
    // The picture replayed into a white bitmap of `size` pixels (see the
    // scaled Play) and written as a PNG file; empty when the size is not
    // positive or above the surface caps.
    std::vector<std::uint8_t> ToPng(CSize size) const;
    // Reads an EMF made by ToEmf; nullopt (and `error`) when the bytes are
    // not one or hold records it does not read.
    static std::optional<CMetaFile> FromEmf(const std::uint8_t* data, std::size_t size,
                                            std::string* error = nullptr);

  private:
    friend class CMetaFileDC;
    std::vector<GdiRecord> m_records;
    CRect m_bounds;
    CRect m_frame;
    int m_dpiX = kScreenDpi;
    int m_dpiY = kScreenDpi;
    CSize m_referenceSize;
    std::string m_description;
};

class CMetaFileDC : public CDC {
  public:
    // The reference screen: 1920 x 1080 pixels at 96 dpi.
    static constexpr int kReferenceWidth = 1920;
    static constexpr int kReferenceHeight = 1080;

    CMetaFileDC();
    ~CMetaFileDC() override;

    // Starts a recording measured as `reference` (the reference screen when
    // null). `frame` (0.01 mm, may be null) fixes the picture's frame;
    // without it the frame is the bounds of the drawing. A recording already
    // running is dropped.
    bool CreateEnhanced(CDC* reference, const RECT* frame, const char* description);
    // Ends the recording and hands over the picture; the context is empty
    // afterwards.
    CMetaFile CloseEnhanced();
    bool IsRecordingPicture() const { return m_open; }
    // The calls recorded so far.
    const std::vector<GdiRecord>& Records() const { return m_picture.m_records; }

    // A recording context draws on no device: every point is visible, and
    // the clip box is the clip region's (or the frame's, else the reference
    // device's) box.
    bool PtVisible(int x, int y) const override;
    bool RectVisible(const RECT* rect) const override;
    int GetClipBox(RECT* rect) const override;

  protected:
    void OnRecord(const GdiRecord& record) override;

  private:
    CMetaFile m_picture;
    bool m_open = false;
    bool m_frameGiven = false;
};

// The device bounds (right and bottom outside) that a call would touch on
// `dc` in its present state; empty for calls that draw nothing.
CRect RecordDeviceBounds(const CDC& dc, const GdiRecord& record);

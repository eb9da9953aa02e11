/*
 * Turns a drawn picture into something that can leave the program: save dialog text, clipboard
 * blocks or an image file. For the clipboard, a render context records drawing or copies a
 * finished metafile, and GetData then encodes it for the format the caller points to. For a raster
 * file, a bitmap is created, drawn on through a counted context and passed to the picture writer.
 * Every failure is reported by a null, false or E_FAIL result.
 */
#include "ui/picture_export.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/byte_order.h"
#include "platform/resources.h"
#include "platform/win/surface.h"

// ---------------------------------------------------------------------------
// Export formats.

std::string BuildExportFilter(std::span<const ExportFormatEntry> entries, std::vector<int>* types,
                              unsigned mask) {
    struct Texts {
        std::string extension, description;
    };
    // Runs parallel to `entries`, so index i names the same format in both; texts are loaded even
    // for entries the mask leaves out.
    std::vector<Texts> texts;
    texts.reserve(entries.size());
    for (const ExportFormatEntry& entry : entries)
        texts.push_back({LoadResString(entry.extensionId), LoadResString(entry.descriptionId)});

    if (types != nullptr) types->clear();
    std::string filter;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int code = entries[i].code;
        // The range test comes first because shifting a 32-bit value by a negative count or by 32
        // and more is undefined. With mask 0x48, bits 3 and 6 pass, so `types` becomes {3, 6}.
        if (code < 0 || code > 31 || (mask & (1u << code)) == 0) continue;
        filter += FormatText("%s (*.%s)%s*.%s%s", {texts[i].description, texts[i].extension, "|",
                                                   texts[i].extension, "|"});
        if (types != nullptr) types->push_back(code);
    }
    // Each entry already ends in one bar, so this one makes the double bar that closes the list.
    // An empty filter stays empty.
    if (!filter.empty()) filter += '|';
    return filter;
}

// ---------------------------------------------------------------------------
// CEnhDC

int CEnhDC::GetClipBox(RECT* rect) const {
    // The answer is a simple region even when the stored rectangle is empty, so callers must look
    // at the rectangle itself.
    if (rect == nullptr) return RGN_ERROR;
    *rect = m_rcClip;
    return SIMPLEREGION;
}

// ---------------------------------------------------------------------------
// Clipboard metafiles.

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableHeaderSize = 22;

// Appends four bytes in little-endian order whatever the machine's own order; the cast keeps a
// negative value's two's complement bits.
void PutI32(ClipboardBytes& out, std::int32_t value) {
    std::uint8_t bytes[4];
    StoreLittleEndian(bytes, static_cast<std::uint32_t>(value), 4);
    out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace

ClipboardBytes MakeMetafilePictBlock(const CMetaFile& picture) {
    const std::vector<std::uint8_t> wmf = picture.ToWmf();
    // The placeable header only sizes a file; the picture block's extents
    // do that here.
    std::size_t skip = 0;
    // The size test guards the four-byte read. Data without the key is copied from its first byte.
    if (wmf.size() >= kPlaceableHeaderSize && LoadLittleEndian(wmf.data(), 4) == kPlaceableKey)
        skip = kPlaceableHeaderSize;
    const CRect frame = picture.Frame();
    ClipboardBytes block;
    block.reserve(kMetafilePictHeaderSize + wmf.size() - skip);
    PutI32(block, MM_ANISOTROPIC);
    PutI32(block, frame.right - frame.left);
    PutI32(block, frame.bottom - frame.top);
    block.insert(block.end(), wmf.begin() + static_cast<std::ptrdiff_t>(skip), wmf.end());
    return block;
}

// ---------------------------------------------------------------------------
// CRenderContext

CRenderContext::CRenderContext(const std::uint16_t* format, StorageMedium* medium)
    : m_pFormat(format), m_pMedium(medium) {}

CRenderContext::~CRenderContext() = default;

// A null answer does not by itself mean failure: a supplied picture is already stored, and GetData
// can follow without EndMetafile. The flag is set only once the context exists, so EndMetafile
// after a failed start does nothing.
CDC* CRenderContext::BeginMetafile(const CMetaFile* metafile) {
    if (m_pFormat == nullptr || (*m_pFormat != CF_ENHMETAFILE && *m_pFormat != CF_METAFILEPICT))
        return nullptr;
    if (metafile != nullptr) {
        m_metafile = *metafile;
        return nullptr;
    }
    if (!m_dc.CreateEnhanced(nullptr, nullptr, nullptr)) return nullptr;
    m_recording = true;
    return &m_dc;
}

// Closing happens once per recording; a second call returns early and keeps the picture. Until
// this runs, GetData sees whatever picture was held before.
void CRenderContext::EndMetafile() {
    if (!m_recording) return;
    m_metafile = m_dc.CloseEnhanced();
    m_recording = false;
}

// The format is read through the caller's pointer at every call, and the picture is kept, so the
// same picture can be handed out again in the other format.
bool CRenderContext::GetData() {
    if (m_pFormat == nullptr || m_pMedium == nullptr || !m_metafile) return false;
    if (*m_pFormat == CF_ENHMETAFILE) {
        m_pMedium->tymed = TYMED_ENHMF;
        m_pMedium->data = m_metafile->ToEmf();
        return true;
    }
    if (*m_pFormat == CF_METAFILEPICT) {
        m_pMedium->tymed = TYMED_MFPICT;
        m_pMedium->data = MakeMetafilePictBlock(*m_metafile);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// CCVImage

CCVImage::CCVImage() = default;

CCVImage::~CCVImage() { Destroy(); }

// The old image goes first, so any refusal below leaves a null image rather than the previous one.
// The area is computed in 64 bits so that the product cannot overflow an int.
bool CCVImage::Create(int width, int height, int bitsPerPixel) {
    Destroy();
    // The surface refuses these sizes too; checked here first so that no
    // allocation is tried for a size that a damaged setting asked for.
    if (width <= 0 || height <= 0 || width > CSurface::kMaxSide || height > CSurface::kMaxSide ||
        std::int64_t{width} * height > CSurface::kMaxPixels)
        return false;
    const int depths[] = {1, 4, 8, 16, 24, 32};
    if (std::find(std::begin(depths), std::end(depths), bitsPerPixel) == std::end(depths))
        return false;
    if (!m_bitmap.CreateBitmap(width, height, 1, static_cast<UINT>(bitsPerPixel))) {
        m_bitmap.DeleteObject();
        return false;
    }
    return true;
}

// A request of 5 gives 8 bits, 0 or less gives 1, and 24 gives `defaultDepth`, which Create still
// checks against its list.
bool CCVImage::CreateForPicture(CSize size, int requestedDepth, int defaultDepth) {
    int depth = defaultDepth;
    if (requestedDepth <= 16) {
        depth = requestedDepth <= 1 ? 1 : requestedDepth <= 4 ? 4 : requestedDepth <= 8 ? 8 : 16;
    }
    if (!Create(size.cx, size.cy, depth)) return false;
    // Set after Create, because Create calls Destroy, which clears the flag.
    m_pictureMapping = true;
    return true;
}

// The context is released before the bitmap selected into it. The use count is reset too, so
// pointers from GetDC are dead afterwards and a late ReleaseDC does nothing.
void CCVImage::Destroy() {
    m_dc.reset();
    m_dcUses = 0;
    m_pictureMapping = false;
    m_bitmap.DeleteObject();
}

bool CCVImage::IsNull() const { return m_bitmap.GetSurface() == nullptr; }

int CCVImage::GetWidth() const { return IsNull() ? 0 : m_bitmap.GetSurface()->Width(); }

int CCVImage::GetHeight() const { return IsNull() ? 0 : m_bitmap.GetSurface()->Height(); }

int CCVImage::GetBPP() const { return IsNull() ? 0 : m_bitmap.GetSurface()->BitsPerPixel(); }

const CSurface* CCVImage::GetSurface() const { return m_bitmap.GetSurface(); }

CDC* CCVImage::GetDC() {
    if (IsNull()) return nullptr;
    // Nested callers share one context, so a mapping or object one of them changes is seen by the
    // others.
    if (m_dcUses++ > 0) return m_dc.get();
    m_dc = std::make_unique<CDC>();
    m_dc->CreateCompatibleDC(nullptr);
    m_dc->SelectObject(&m_bitmap);
    if (m_pictureMapping) {
        m_dc->SetMapMode(MM_ANISOTROPIC);
        m_dc->SetWindowExt(1000, 1000);
        m_dc->SetViewportExt(1000, -1000);
        // Device y is height minus logical y: in an image 200 pixels high, logical 200 falls on
        // device 0 and logical 0 on device 200.
        m_dc->SetViewportOrg(0, GetHeight());
    }
    return m_dc.get();
}

void CCVImage::ReleaseDC() {
    // A surplus release is ignored, which keeps the count from going negative.
    if (m_dcUses == 0) return;
    if (--m_dcUses == 0) m_dc.reset();
}

HRESULT CCVImage::Save(const std::string& path, std::optional<PictureFormat> type, int quality,
                       std::string* error) const {
    const CSurface* surface = GetSurface();
    if (surface == nullptr) {
        if (error != nullptr) *error = path + ": there is no picture to write";
        return E_FAIL;
    }
    // An explicit type wins over the file name. The metafile types are refused here even when
    // named, since this object holds pixels only.
    if (!type) type = PictureFormatFromExtension(path);
    if (!type || !IsRasterPicture(static_cast<int>(*type))) {
        if (error != nullptr) *error = path + ": no picture writer for this type";
        return E_FAIL;
    }
    PictureOptions options;
    options.quality = quality;
    options.bitsPerPixel = 0;  // the image's own depth
    return SavePicture(*surface, path, *type, options, error) ? S_OK : E_FAIL;
}

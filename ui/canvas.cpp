/*
 * Carries a picture from the choice of file through drawing to a file or clipboard block.
 * m_nFormat decides at each step whether m_dc, a recording, or m_image, a bitmap, is used, and
 * m_bBegun guards access to both. Drawing has to be finished before SaveToFile or
 * GetClipboardData, since either one closes a running recording. The remembered filter index is
 * shared by all canvases.
 */
#include "ui/canvas.h"

#include "platform/resources.h"
#include "platform/win/file_dialog.h"
#include "platform/win/surface.h"

namespace {

constexpr unsigned kIdsExportTitle = 32773;

int g_exportFilterIndex = 1;

// The name without its extension (a dot in a folder name is no extension).
std::string WithoutExtension(const std::string& name) {
    // In "a.b/plot" the dot at 1 lies before the slash at 3, so the name comes back whole;
    // "a.b/plot.emf" has its last dot at 8 and becomes "a.b/plot".
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

}  // namespace

CCanvas::CCanvas() = default;

CCanvas::~CCanvas() = default;

int CCanvas::GetExportFilterIndex() { return g_exportFilterIndex; }

void CCanvas::SetExportFilterIndex(int index) { g_exportFilterIndex = index; }

bool CCanvas::SelectExportFile(const std::string& proposedName, CSize& size, CWnd* parent) {
    std::vector<int> types;
    FileDialogRequest request;
    request.save = true;
    request.overwritePrompt = true;
    request.title = LoadResString(kIdsExportTitle);
    // BuildExportFilter fills types in the order of the filter entries, which lets the chosen
    // index be turned back into a format code below.
    request.filter = BuildExportFilter(kExportFormats, &types, kAllExportFormats);
    if (types.empty()) return false;
    for (const ExportFormatEntry& entry : kExportFormats)
        if (entry.code == types.front())
            request.defaultExtension = LoadResString(entry.extensionId);
    request.fileName = WithoutExtension(proposedName);
    request.filterIndex = g_exportFilterIndex;

    const std::string chosen = ShowFileDialog(request);
    if (chosen.empty()) return false;
    const int index = request.filterIndex;
    // Filter indices count from 1: with seven types, 7 reads types[6], while 0 or 8 is refused
    // before any member changes.
    if (index < 1 || index > static_cast<int>(types.size())) return false;
    m_strFileName = chosen;
    m_nFormat = types[static_cast<std::size_t>(index - 1)];
    g_exportFilterIndex = index;
    if (!IsRasterPicture(m_nFormat)) return !m_strFileName.empty();
    // Cancelling here returns false, yet the file name, format and filter index stored above stay.
    if (!ShowPictureOptions(size, parent)) return false;
    m_bSizeFixed = true;
    return true;
}

bool CCanvas::Begin(CSize size, int bitsPerPixel, int format) {
    if (format == 0) format = m_nFormat;
    if (m_bBegun) return false;
    // Once the options dialog has fixed the size, all three arguments are ignored and the user's
    // format, size and depth stand. Otherwise they are taken over, a depth of 0 becoming 24.
    if (!m_bSizeFixed) {
        m_nFormat = format;
        m_nWidth = size.cx;
        m_nHeight = size.cy;
        m_nBitsPerPixel = bitsPerPixel > 0 ? bitsPerPixel : 24;
    }
    m_strLastError.clear();
    if (IsMetafilePicture(m_nFormat)) {
        m_picture.reset();
        if (!m_dc.CreateEnhanced(nullptr, nullptr, nullptr)) {
            m_strLastError = "the recording of the picture could not be started";
            return false;
        }
        m_dc.SetClip(CRect(0, 0, m_nWidth, m_nHeight));
        m_bRecording = true;
        m_bBegun = true;
    } else if (IsRasterPicture(m_nFormat)) {
        // A depth of 8, as offered for GIF, is raised to 16 for the drawing surface; 24 stays 24.
        if (m_nBitsPerPixel < 16) m_nBitsPerPixel = 16;
        // The flag takes the result directly, so after a failure the canvas counts as not begun
        // and Begin may be tried again.
        m_bBegun = m_image.CreateForPicture(CSize(m_nWidth, m_nHeight), m_nBitsPerPixel, 24);
        if (!m_bBegun)
            m_strLastError =
                FormatText("a picture of %d x %d pixels cannot be made", {m_nWidth, m_nHeight});
    }
    return m_bBegun;
}

CEnhDC* CCanvas::MetafileDC() { return m_bBegun && IsMetafilePicture(m_nFormat) ? &m_dc : nullptr; }

CDC* CCanvas::GetDC() {
    if (!m_bBegun) return nullptr;
    if (IsMetafilePicture(m_nFormat)) return &m_dc;
    if (IsRasterPicture(m_nFormat)) return m_image.GetDC();
    return nullptr;
}

void CCanvas::ReleaseDC() {
    // A recording has nothing to release, so callers can pair GetDC with ReleaseDC for either kind
    // of format. The release must come before End, after which this does nothing.
    if (m_bBegun && IsRasterPicture(m_nFormat)) m_image.ReleaseDC();
}

void CCanvas::EndRecording() {
    // The recording can be closed only once. Later calls return here and reuse m_picture, so one
    // picture can go both to a file and to the clipboard, in either order.
    if (!m_bRecording) return;
    m_picture = m_dc.CloseEnhanced();
    m_bRecording = false;
}

bool CCanvas::SaveToFile() {
    if (!m_bBegun || m_strFileName.empty()) return false;
    m_strLastError.clear();
    if (IsMetafilePicture(m_nFormat)) {
        EndRecording();
        if (!m_picture) return false;
        const PictureFormat format =
            m_nFormat == kPictureEmf ? PictureFormat::Emf : PictureFormat::Wmf;
        return SavePicture(*m_picture, m_strFileName, format, &m_strLastError);
    }
    if (IsRasterPicture(m_nFormat)) {
        // The cast relies on the raster format codes having the same numbers as PictureFormat; the
        // metafile codes are mapped by hand above.
        const HRESULT result = m_image.Save(m_strFileName, static_cast<PictureFormat>(m_nFormat),
                                            m_nQuality, &m_strLastError);
        return SUCCEEDED(result);
    }
    return false;
}

std::optional<ClipboardBytes> CCanvas::GetClipboardData() {
    if (!m_bBegun) return std::nullopt;
    if (IsMetafilePicture(m_nFormat)) {
        EndRecording();
        if (!m_picture) return std::nullopt;
        if (m_nFormat == kPictureEmf) return m_picture->ToEmf();
        return MakeMetafilePictBlock(*m_picture);
    }
    if (IsRasterPicture(m_nFormat) && m_image.GetSurface() != nullptr) {
        ClipboardBytes dib = PackedDib(*m_image.GetSurface());
        if (dib.empty()) return std::nullopt;
        return dib;
    }
    return std::nullopt;
}

// Looks only at m_nFormat, not at the begun flag. Ask after Begin, which may take over another
// format.
UINT CCanvas::GetClipboardFormat() const {
    if (m_nFormat == kPictureEmf) return CF_ENHMETAFILE;
    if (m_nFormat == kPictureWmf) return CF_METAFILEPICT;
    if (IsRasterPicture(m_nFormat)) return CF_DIB;
    return 0;
}

void CCanvas::End() {
    m_image.Destroy();
    // A recording that was never saved still has to be closed; its result is dropped. File name,
    // format and the size-fixed flag survive for the next Begin.
    if (m_bRecording) {
        m_dc.CloseEnhanced();
        m_bRecording = false;
    }
    m_picture.reset();
    m_bBegun = false;
}

/*
 * Prints by drawing each page into a bitmap and placing the finished bitmap on a PDF sheet, or on
 * a sheet image kept for preview. A job is started, takes StartPage and EndPage in turn, and
 * finishes with EndDoc or is dropped by AbortDoc; page calls without a job fail. The bitmap covers
 * only the printable area, so EndPage adds the margin when it places it on the paper.
 */
#include "platform/win/print_dc.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QFile>
#include <cmath>
#include <optional>

#include "platform/exceptions.h"
#include "platform/temporary_file.h"
#include "platform/win/gdi_internal.h"

struct CPrintDC::Job {
    // The PDF goes to a new file beside the one named (`file` writes its
    // descriptor), which replaces it only once the document ended well.
    std::string target;
    ReplacingFile out;
    // Members are destroyed from the bottom up: the painter goes before the writer it paints on,
    // and the writer before the file it writes to. Keep this order.
    QFile file;
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<QPainter> painter;
    PageSetup setup;
    CSurface page;
    int pageWidth = 0;  // paper, pixels
    int pageHeight = 0;
    int margin = 0;
    int pagesWritten = 0;
    bool inPage = false;
    bool preview = false;
    std::vector<CSurface> previewPages;

    explicit Job(const std::string& path) : target(path) {}

    // The file was opened with DontCloseHandle, so closing it leaves the descriptor to `out`; it
    // has to let go before `out` discards the new file.
    void CancelWriting() {
        file.close();
        out.Discard();
    }
    bool Commit() {
        // Checked before closing, so that buffered data that cannot be written stops the
        // replacement and the target keeps its old content.
        const bool flushed = file.flush() && file.error() == QFileDevice::NoError;
        file.close();
        if (!flushed) {
            out.Discard();
            return false;
        }
        // Turned into a return value, so EndDoc reports a failed replacement like its other
        // failures.
        try {
            out.Commit();
        } catch (const CFileException&) {
            return false;
        }
        return true;
    }
};

namespace {

// One setup shared by all print contexts, built on first use and handed out by reference so that
// SetDefaultSetup can overwrite it.
CPrintDC::PageSetup& PrintersDefaultSheet() {
    static CPrintDC::PageSetup setup;
    return setup;
}

}  // namespace

CPrintDC::PageSetup CPrintDC::GetDefaultSetup() { return PrintersDefaultSheet(); }

void CPrintDC::SetDefaultSetup(const PageSetup& setup) { PrintersDefaultSheet() = setup; }

CPrintDC::CPrintDC() { SetPrinting(true); }

// A job still open is dropped, so an unfinished PDF never replaces the target.
CPrintDC::~CPrintDC() { AbortDoc(); }

bool CPrintDC::StartPreview(const std::string& title, const PageSetup& setup) {
    return Start(std::string(), title, setup, true);
}

bool CPrintDC::StartDoc(const std::string& path, const std::string& title, const PageSetup& setup) {
    // An empty path is refused before Start, so a job already running goes on.
    return !path.empty() && Start(path, title, setup, false);
}

// Call this before EndDoc, which drops the job together with its pages. A page still open is not
// included, and a second call gives only pages ended since the first.
std::vector<CSurface> CPrintDC::TakePreviewPages() {
    if (!m_job || !m_job->preview) return {};
    return std::move(m_job->previewPages);
}

bool CPrintDC::Start(const std::string& path, const std::string& title, const PageSetup& setup,
                     bool preview) {
    // The running job is dropped even when the new setup is then refused.
    AbortDoc();
    if (setup.dpi <= 0 || setup.widthMm <= 0 || setup.heightMm <= 0 || setup.marginMm < 0)
        return false;
    auto job = std::make_unique<Job>(path);
    job->setup = setup;
    // At 300 dpi, 210 x 297 mm gives 2480 x 3508 pixels and a 10 mm margin gives 118, leaving a
    // printable area of 2244 x 3272.
    auto pixels = [&](double mm) { return static_cast<int>(std::lround(mm / 25.4 * setup.dpi)); };
    job->pageWidth = pixels(setup.widthMm);
    job->pageHeight = pixels(setup.heightMm);
    job->margin = pixels(setup.marginMm);
    const int w = job->pageWidth - 2 * job->margin, h = job->pageHeight - 2 * job->margin;
    if (w <= 0 || h <= 0 || w > CSurface::kMaxSide || h > CSurface::kMaxSide ||
        std::int64_t{w} * h > CSurface::kMaxPixels)
        return false;
    gdi::ToolkitReady();
    job->preview = preview;
    if (!preview) {
        if (!job->out.Create(job->target)) return false;
        if (!job->file.open(job->out.GetHandle(), QIODevice::WriteOnly,
                            QFileDevice::DontCloseHandle))
            return false;
        job->writer = std::make_unique<QPdfWriter>(&job->file);
        // With the writer at the page's own resolution, one bitmap pixel is one writer unit and
        // EndPage draws without scaling.
        job->writer->setResolution(setup.dpi);
        job->writer->setPageSize(
            QPageSize(QSizeF(setup.widthMm, setup.heightMm), QPageSize::Millimeter));
        // No writer margins: coordinates start at the paper's edge, and EndPage adds the margin
        // itself.
        job->writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        job->writer->setTitle(QString::fromStdString(title));
        job->writer->setCreator("Calvora");
    }
    // Handed over only after every step that can return false, so a failed start leaves the
    // context without a job.
    m_job = std::move(job);
    // Until the first page the context measures as the printer.
    SetReferenceDevice(w, h, setup.dpi, setup.dpi, DT_RASPRINTER);
    CDC::Impl& d = GetImpl();
    d.physicalWidth = m_job->pageWidth;
    d.physicalHeight = m_job->pageHeight;
    d.physicalOffsetX = d.physicalOffsetY = m_job->margin;
    return true;
}

bool CPrintDC::StartPage() {
    if (!m_job) return false;
    if (m_job->inPage) EndPage();
    const int w = m_job->pageWidth - 2 * m_job->margin, h = m_job->pageHeight - 2 * m_job->margin;
    if (!m_job->page.Create(w, h)) return false;
    // The state (mapping, objects, colours, clip) carries over from page to
    // page: only the surface is new.
    CDC::Impl& d = GetImpl();
    // Copied before AttachSurface and put back after it, so that attaching the new page cannot
    // lose the current state or the SaveDC stack. The printer technology and paper measures are
    // set again too.
    const DcState state = d.state;
    const std::vector<DcState> saved = d.saved;
    AttachSurface(&m_job->page, m_job->setup.dpi, m_job->setup.dpi);
    d.state = state;
    d.saved = saved;
    d.technology = DT_RASPRINTER;
    d.physicalWidth = m_job->pageWidth;
    d.physicalHeight = m_job->pageHeight;
    d.physicalOffsetX = d.physicalOffsetY = m_job->margin;
    m_job->inPage = true;
    return true;
}

bool CPrintDC::EndPage() {
    if (!m_job || !m_job->inPage) return false;
    Job& job = *m_job;
    if (job.preview) {
        // The whole sheet, the printable area placed inside its margins.
        CSurface sheet;
        if (!sheet.Create(job.pageWidth, job.pageHeight)) return false;
        QPainter painter(&SurfaceImage(sheet));
        painter.drawImage(job.margin, job.margin, SurfaceImage(job.page));
        // The painter must let go of the sheet's image before the sheet is moved into the list.
        painter.end();
        job.previewPages.push_back(std::move(sheet));
        ++job.pagesWritten;
        job.inPage = false;
        return true;
    }
    // Beginning the painter opens the first PDF page, so newPage is called only from the second
    // page on; otherwise the document would start with a blank sheet.
    if (!job.painter) {
        job.painter = std::make_unique<QPainter>();
        if (!job.painter->begin(job.writer.get())) return false;
        // Keeps the writer from storing page bitmaps as lossy JPEG, which would blur text and thin
        // lines.
        job.painter->setRenderHint(QPainter::LosslessImageRendering);
    } else if (!job.writer->newPage()) {
        return false;
    }
    const QImage& image = SurfaceImage(job.page);
    job.painter->drawImage(QRect(job.margin, job.margin, image.width(), image.height()), image);
    ++job.pagesWritten;
    job.inPage = false;
    return true;
}

bool CPrintDC::EndDoc() {
    if (!m_job) return false;
    // A last page that cannot be written drops the whole document instead of leaving a shortened
    // one.
    if (m_job->inPage && !EndPage()) {
        AbortDoc();
        return false;
    }
    // From here on the context has no job, whichever way this ends.
    std::unique_ptr<Job> job = std::move(m_job);
    if (job->preview) {
        AttachSurface(nullptr);
        return true;
    }
    if (!job->painter) {
        // A document without pages still gets one (blank) page.
        job->painter = std::make_unique<QPainter>();
        if (!job->painter->begin(job->writer.get())) {
            job->CancelWriting();
            return false;
        }
    }
    // The painter ends first, then the writer goes, and only then does Commit flush the file, so
    // the complete PDF is in it.
    const bool ended = job->painter->end();
    job->writer.reset();
    AttachSurface(nullptr);
    if (!ended) {
        job->CancelWriting();
        return false;
    }
    return job->Commit();
}

void CPrintDC::AbortDoc() {
    if (!m_job) return;
    // An active painter has to end before its writer is destroyed.
    if (m_job->painter && m_job->painter->isActive()) m_job->painter->end();
    m_job->writer.reset();
    if (!m_job->preview) m_job->CancelWriting();
    m_job.reset();
    AttachSurface(nullptr);
}

// Counts ended pages, not the open one, and falls back to 0 once the job is gone, so read it
// before EndDoc.
int CPrintDC::GetPageCount() const { return m_job ? m_job->pagesWritten : 0; }

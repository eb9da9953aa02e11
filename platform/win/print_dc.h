#pragma once
// CPrintDC: a printer context that prints to a PDF file. Each page is drawn
// on a page surface at the printer resolution (LOGPIXELSX/Y, 300 dpi unless
// set up otherwise), as on any raster device, and goes into the document at
// EndPage. The context reports itself as printing (IsPrinting, TECHNOLOGY
// DT_RASPRINTER), HORZRES/VERTRES are the printable area in pixels,
// PHYSICALWIDTH/HEIGHT the paper and PHYSICALOFFSETX/Y the margins.
//
// The document is written beside the chosen file and renamed over it by
// EndDoc: an aborted or failed print leaves no file under the name (and an
// older file there as it was).
//
// A preview (StartPreview) draws the same pages but keeps each ended page
// as a picture of the whole sheet (margins white) instead of writing a file.

#include <memory>
#include <string>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/surface.h"

class CPrintDC : public CDC {
  public:
    struct PageSetup {
        double widthMm = 210;  // A4 unless set
        double heightMm = 297;
        double marginMm = 0;  // unprintable margin on every side
        int dpi = 300;
    };

    CPrintDC();
    // Aborts a document that was not ended.
    ~CPrintDC() override;

    // Starts a document written to the PDF file `path`; false when the file
    // cannot be written there or the setup is refused (no paper, or a
    // printable area larger than a surface may be).
    bool StartDoc(const std::string& path, const std::string& title, const PageSetup& setup);
    // With the sheet of GetDefaultSetup (the user's print setup).
    bool StartDoc(const std::string& path, const std::string& title) {
        return StartDoc(path, title, GetDefaultSetup());
    }

    // The sheet of the prints that name none: A4 portrait at 300 dpi until
    // the program sets the user's choice. Process-wide; set and read on the
    // GUI thread, where printing runs.
    static PageSetup GetDefaultSetup();
    static void SetDefaultSetup(const PageSetup& setup);
    // Starts a preview: pages as for a document, kept as pictures; false
    // when the setup is refused.
    bool StartPreview(const std::string& title, const PageSetup& setup);
    // The pages of a preview ended so far (the preview keeps none after
    // this); empty for a document.
    std::vector<CSurface> TakePreviewPages();
    // Starts a page on a white page surface; the context keeps its state
    // (mapping, objects, colours, clip) from the page before.
    bool StartPage();
    // Puts the page into the document.
    bool EndPage();
    // Finishes the document and puts it under its name; false (and no file)
    // when writing failed. A page still open is ended first.
    bool EndDoc();
    void AbortDoc();
    int GetPageCount() const;

    bool IsPrinting() const override { return true; }

  private:
    bool Start(const std::string& path, const std::string& title, const PageSetup& setup,
               bool preview);
    struct Job;
    std::unique_ptr<Job> m_job;
};

/*
 * Checks printing into a PDF file through a printer context. A document runs through StartDoc,
 * then StartPage and EndPage for each page, then EndDoc, and the file appears under its name only
 * at that last step. The tests cover the measurements the context reports, a finished two-page
 * document, one dropped before its end and setups that are refused. Each test works in its own
 * temporary folder, where leftover files can be counted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/print_dc.h"
#include "tests/temp_dir.h"
#include "tests/win/dc_test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DcPrint, PrinterContextMeasuresAsThePaperAtItsResolution) {
    struct Row {
        const char* name;
        CPrintDC::PageSetup setup;
        int horzres, vertres, physicalWidth, offset;
    };
    // A4 is 210 x 297 mm: 827 x 1169 pixels at 100 dpi, 2480 x 3508 at 300.
    const Row rows[] = {
        {"A4 at 100 dpi", {210, 297, 0, 100}, 827, 1169, 827, 0},
        {"A4 at 300 dpi", {210, 297, 0, 300}, 2480, 3508, 2480, 0},
        {"A4 at 100 dpi, 10 mm margins", {210, 297, 10, 100}, 827 - 2 * 39, 1169 - 2 * 39, 827, 39},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPrintDC dc;
        ASSERT_TRUE(dc.StartDoc(dir.File("measure.pdf"), "measure", row.setup));
        ASSERT_TRUE(dc.StartPage());
        EXPECT_TRUE(dc.IsPrinting());
        EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), row.setup.dpi);
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), row.setup.dpi);
        // The printable area leaves out the margin on both sides: 10 mm at 100 dpi is 39.4, so 39
        // pixels, and 827 - 78 = 749 remain across. The physical width still counts the whole
        // paper.
        EXPECT_EQ(dc.GetDeviceCaps(HORZRES), row.horzres);
        EXPECT_EQ(dc.GetDeviceCaps(VERTRES), row.vertres);
        EXPECT_EQ(dc.GetDeviceCaps(PHYSICALWIDTH), row.physicalWidth);
        EXPECT_EQ(dc.GetDeviceCaps(PHYSICALOFFSETX), row.offset);
        dc.AbortDoc();
    }
}

TEST(DcPrint, PagesGoIntoAPdfFileAtTheEnd) {
    TempDir dir;
    const std::string path = dir.File("views.pdf");
    CPrintDC dc;
    ASSERT_TRUE(dc.StartDoc(path, "Two pages", CPrintDC::PageSetup{210, 297, 0, 100}));
    for (int page = 0; page < 2; ++page) {
        ASSERT_TRUE(dc.StartPage());
        // The mapping set on the first page holds on the second.
        if (page == 0) dc.SetMapMode(MM_HIMETRIC);
        EXPECT_EQ(dc.GetMapMode(), MM_HIMETRIC);
        // y is negative because MM_HIMETRIC counts upward from the top of the page; the box starts
        // 10 mm in and 10 mm down.
        dc.Rectangle(1000, -1000, 10000, -5000);
        dc.TextOut(1000, -6000, "Page");
        ASSERT_TRUE(dc.EndPage());
    }
    EXPECT_EQ(dc.GetPageCount(), 2);
    EXPECT_FALSE(fs::exists(path)) << "nothing under the name before the end";
    ASSERT_TRUE(dc.EndDoc());
    const std::string pdf = ReadText(path);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
    // The PDF must be the only entry, so no working file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(DcPrint, AnAbortedPrintLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.Make("views.pdf", "old");
    {
        CPrintDC dc;
        ASSERT_TRUE(dc.StartDoc(path, "aborted", CPrintDC::PageSetup{210, 297, 0, 72}));
        ASSERT_TRUE(dc.StartPage());
        dc.Rectangle(0, 0, 10, 10);
        dc.EndPage();
        // Destroyed without EndDoc.
    }
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(DcPrint, RefusedSetups) {
    TempDir dir;
    struct Row {
        const char* name;
        std::string path;
        CPrintDC::PageSetup setup;
    };
    // Margins of 110 mm on both sides take 220 mm, more than the paper's 210.
    const Row rows[] = {
        {"no resolution", dir.File("a.pdf"), {210, 297, 0, 0}},
        {"margins eat the paper", dir.File("a.pdf"), {210, 297, 110, 100}},
        {"folder missing", dir.File("no/a.pdf"), {210, 297, 0, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPrintDC dc;
        EXPECT_FALSE(dc.StartDoc(row.path, "refused", row.setup));
        // After a refused StartDoc there is no document, so a page cannot start either.
        EXPECT_FALSE(dc.StartPage());
    }
}

}  // namespace

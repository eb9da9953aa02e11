// Grid export settings: defaults, the number format built only from
// allowed parts, names from documents and automation clients.

#include "views/text_export_options.h"

#include <gtest/gtest.h>

#include "base/float_doc.h"

namespace {

// Checks the grid export settings in three ways: the printf format they build for numbers, the
// file name, range and steps they take from a document, and the same values read through an
// automation interface. Doc and Source are the two suppliers of values. Refused input is tested
// beside good input, because a refusal must leave the default file name or the former number
// format in place.
TEST(TextExportOptions, NumberFormats) {
    struct Row {
        const char* name;
        int separator;
        std::uint32_t flags;
        int width, precision;
        char letter;
        const char* format;
    } rows[] = {
        {"defaults", 0, 0xE8, 16, 6, 'g', "%#-16.6g"},
        {"separator 2 is right-aligned", 2, 0xE8, 16, 6, 'g', "%#16.6g"},
        {"binary", 0, 0xEC, 40, 9, 'e', "%#"},
        {"fixed", 1, 0, 10, 3, 'f', "%#-10.3f"},
        // Fields set directly with values no format may hold are mended.
        {"string conversion", 0, 0, 8, 2, 's', "%#-8.2g"},
        {"pointer conversion", 0, 0, 8, 2, 'n', "%#-8.2g"},
        {"huge width", 0, 0, 100000, 2, 'f', "%#-64.2f"},
        {"negative precision", 0, 0, 8, -3, 'E', "%#-8.0E"},
    };
    // The fields are written directly, past SetNumberFormat, so BuildNumberFormat itself has to
    // bring them into range: width 100000 becomes 64, precision -3 becomes 0, and the letters s
    // and n become g. The binary row has 0xEC, which is 0xE8 plus bit 0x04, and gets only the bare
    // prefix.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextExportOptions o;
        o.separator = row.separator;
        o.flags = row.flags;
        o.width = row.width;
        o.precision = row.precision;
        o.letter = row.letter;
        EXPECT_EQ(o.BuildNumberFormat(), row.format);
    }
    TextExportOptions o;
    EXPECT_EQ(o.fileName, "_Export.txt");
    // The step is a single-precision quotient widened to double; the literal 0.05 is a different
    // double and would fail this exact comparison.
    EXPECT_EQ(o.stepX, static_cast<double>(1.0f / 20.0f));
    EXPECT_FALSE(o.SetNumberFormat('s', 8, 2));
    EXPECT_FALSE(o.SetNumberFormat('g', 65, 2));
    EXPECT_FALSE(o.SetNumberFormat('g', 8, 18));
    // The three refused calls changed nothing, so the format is still the default one.
    EXPECT_EQ(o.BuildNumberFormat(), "%#-16.6g");
    EXPECT_TRUE(o.SetNumberFormat('E', 12, 4));
    EXPECT_EQ(o.BuildNumberFormat(), "%#-12.4E");
}

class Doc : public CFloatDoc {
  public:
    Doc() : CFloatDoc(true) {}
};

TEST(TextExportOptions, SeededFromADocument) {
    struct Row {
        const char* name;
        std::string path;
        bool binary;
        bool accepted;
        std::string fileName;
    } rows[] = {
        {"extension replaced", "/data/plate.res", false, true, "/data/plate.txt"},
        {"binary extension", "/data/plate.res", true, true, "/data/plate.bin"},
        {"no extension", "/data.v2/plate", false, true, "/data.v2/plate.txt"},
        {"too long", "/" + std::string(300, 'a') + ".res", false, false, "_Export.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Doc doc;
        doc.SetPathName(row.path, false);
        doc.SetViewParameters(1.0f, 2.0f, 5.0f, 10.0f);
        TextExportOptions o;
        // The flag has to be set before InitFromDocument, which picks .bin or .txt by it.
        if (row.binary) o.flags |= TextExportOptions::kFlagBinary;
        EXPECT_EQ(o.InitFromDocument(doc), row.accepted);
        EXPECT_EQ(o.fileName, row.fileName);
        // Range and steps are checked for the refused row too: its 305-character name is turned
        // down, yet the x span 5 - 1 = 4 still gives a step of 4 / 20 = 0.2.
        EXPECT_EQ(o.range, (FloatRect{1.0f, 2.0f, 5.0f, 10.0f}));
        EXPECT_DOUBLE_EQ(o.startX, 1.0);
        EXPECT_DOUBLE_EQ(o.stepX, static_cast<double>(4.0f / 20.0f));
        EXPECT_DOUBLE_EQ(o.stepY, static_cast<double>(8.0f / 20.0f));
    }
}

class Source : public ITextExportSource {
  public:
    // Assignment binds tighter than the comma, so the value is stored first and S_OK is what gets
    // returned.
    HRESULT GetStartX(double* v) override { return *v = 1, S_OK; }
    HRESULT GetStartY(double* v) override { return *v = 2, S_OK; }
    HRESULT GetEndX(double* v) override { return *v = 3, S_OK; }
    HRESULT GetEndY(double* v) override { return *v = 4, S_OK; }
    HRESULT GetStepX(double* v) override { return *v = 0.5, S_OK; }
    HRESULT GetStepY(double* v) override { return *v = 0.25, S_OK; }
    HRESULT GetFileName(std::string* v) override { return *v = name, S_OK; }
    HRESULT GetMode(std::int32_t* v) override { return *v = mode, S_OK; }
    HRESULT GetBinary(bool* v) override {
        if (!binaryReadable) return E_FAIL;
        *v = binary;
        return S_OK;
    }
    std::string name = "grid.txt";
    std::int32_t mode = 5;
    bool binary = true;
    bool binaryReadable = true;
};

TEST(TextExportOptions, LoadedFromAnAutomationObject) {
    TextExportOptions o;
    EXPECT_EQ(o.LoadFromAutomation(nullptr), S_OK);
    Source s;
    EXPECT_EQ(o.LoadFromAutomation(&s), S_OK);
    EXPECT_EQ(o.mode, 2);  // 5 is stored as 2
    EXPECT_EQ(o.fileName, "grid.txt");
    EXPECT_TRUE(o.flags & TextExportOptions::kFlagBinary);
    EXPECT_EQ(o.range, (FloatRect{1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(o.stepY, 0.25);

    // A name over the limit is refused, not cut to another file.
    TextExportOptions p;
    s.name = std::string(260, 'x');
    s.mode = 1;
    EXPECT_EQ(p.LoadFromAutomation(&s), E_INVALIDARG);
    EXPECT_EQ(p.fileName, "_Export.txt");
    // The refusal does not undo the whole load: the mode read from the same source is kept.
    EXPECT_EQ(p.mode, 1);

    // Without the binary flag the range and steps stay.
    TextExportOptions q;
    s.name = "a.txt";
    s.binaryReadable = false;
    q.LoadFromAutomation(&s);
    // The source offers 1 to 4 here, so the default 0 to 1 shows that its range was not taken.
    EXPECT_EQ(q.range, (FloatRect{0, 0, 1, 1}));
    EXPECT_EQ(q.fileName, "a.txt");
}

}  // namespace

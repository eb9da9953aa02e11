// Against a real Calvex: number texts written in the user's locale reach
// the main program as numbers, and names compared without regard to case
// write into the label the destination already holds.

#include <locale.h>

#include "platform/spreadsheet/workbook_files.h"
#include "tests/converter/converter_e2e_support.h"

namespace Morphadex {
namespace {

// Sets an environment variable for one scope.
class OptionsScopedEnv {
  public:
    OptionsScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        // The text is copied before setenv runs, because that call may change the storage getenv
        // points to.
        if (old) m_old = old;
        ::setenv(name, value, 1);
    }
    // A variable that was unset before is removed again, since an empty value is not the same as
    // no value.
    ~OptionsScopedEnv() {
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

  private:
    std::string m_name, m_old;
    bool m_had = false;
};

// Puts decimal commas into text cells and switches LC_ALL to German just around the conversion.
// The result is read back afterwards through the application, so the test sees both the value and
// its variant type.
TEST(ConverterEndToEnd, NumberTextsInTheUsersLocaleReachCalvexAsNumbers) {
    // newlocale returns a zero handle when the locale is not installed, so it serves as a probe
    // and the handle is freed at once. Without the German rules the comma texts prove nothing, so
    // the test is skipped instead of failed.
    const locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (german == static_cast<locale_t>(0)) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
    freelocale(german);
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();  // started in the session's own locale
    using Spreadsheet::Cell;
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet& blocks = book.Add("Blocks");
    book.Add("Edges");
    Spreadsheet::Worksheet& vertices = book.Add("Vertices");
    // Row 1 holds the headings from column 2 on; column 1 of the rows below holds the label names.
    blocks.Set(1, 2, Cell::Text("Permittivity, x"));
    blocks.Set(1, 3, Cell::Text("Permittivity, y"));
    blocks.Set(1, 4, Cell::Text("Loading"));
    blocks.Set(2, 1, Cell::Text("Glass"));
    blocks.Set(2, 2, Cell::Text("4,5"));
    blocks.Set(2, 3, Cell::Text("4,5"));
    // A decimal comma together with an exponent, which must arrive as 2.5e-6.
    blocks.Set(2, 4, Cell::Text("2,5e-6"));
    vertices.Set(1, 2, Cell::Text("Boundary condition type"));
    vertices.Set(1, 3, Cell::Text("Voltage"));
    vertices.Set(2, 1, Cell::Text("Tip"));
    vertices.Set(2, 2, Cell::Text("Dirichlet"));
    vertices.Set(2, 3, Cell::Text("1,25"));
    const std::string source = session.File("comma.xlsx");
    Spreadsheet::WriteXlsxFile(book, source);
    {
        // LC_ALL outranks LANG and the single LC_ variables, so setting it alone is enough on a
        // machine with other settings. The scope restores it before the result is read.
        OptionsScopedEnv locale("LC_ALL", "de_DE.UTF-8");
        const RunResult result = E2eConvert(session, source, session.File("comma.des"));
        EXPECT_EQ(result.converted, 2);
    }
    const ComPtr<IDispatch> docs = GetObject(open.Get(), "DataDocs", {Variant(std::int32_t{0})});
    const ComPtr<IDispatch> doc = GetObject(docs.Get(), "Open", {Variant(session.File("comma.des"))});
    const ComPtr<IDispatch> glass = E2eContent(doc.Get(), 3, "Glass");
    EXPECT_NEAR(Automation::Number(Automation::Get(glass.Get(), "PermittivityX", {Variant(false)})),
                4.5, 1e-6);
    // Numbers, not formula texts.
    const Variant loading = Automation::Get(glass.Get(), "Loading");
    EXPECT_NE(loading.vt, VT_BSTR);
    // The tolerance is relative to a very small value: 1e-12 on 2.5e-6 is 4 parts in ten million.
    EXPECT_NEAR(Automation::Number(loading), 2.5e-6, 1e-12);
    const Variant tip = Automation::Get(E2eContent(doc.Get(), 1, "Tip").Get(), "Dirichlet");
    EXPECT_NE(tip.vt, VT_BSTR);
    // 1.25 has an exact binary form, so the test can ask for equality here.
    EXPECT_EQ(Automation::Number(tip), 1.25);
    Call(doc.Get(), "Close", {Variant(false), Variant("")});
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
}

// The destination is prepared with the label "Glass", then a workbook row named "GLASS" is
// converted into it with ignoreCase set. Success means one label with the new value, not two
// labels side by side.
TEST(ConverterEndToEnd, NamesWithoutRegardToCaseKeepTheDestinationsSpelling) {
    ConverterCalvexSession session;
    E2eMessages messages;
    const ComPtr<IDispatch> open = E2eApplication();
    const std::string destination = session.File("held.des");
    {
        const ComPtr<IDispatch> docs =
            GetObject(open.Get(), "DataDocs", {Variant(std::int32_t{0})});
        const ComPtr<IDispatch> doc = GetObject(docs.Get(), "Add");
        ComPtr<IDispatch> c;
        const ComPtr<IDispatch> label = E2eAddLabel(doc.Get(), 3, "Glass", &c);
        // The starting value 1 differs from the workbook's 4, so the check at the end tells a
        // label that was written from one left alone.
        PutIndexed(c.Get(), "PermittivityX", {Variant(false), Variant(1.0)});
        PutIndexed(c.Get(), "PermittivityY", {Variant(false), Variant(1.0)});
        Put(label.Get(), "Content", Variant(c.Get()));
        Call(doc.Get(), "SaveAs", {Variant(destination)});
        Call(doc.Get(), "Close", {Variant(false), Variant("")});
    }
    using Spreadsheet::Cell;
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet& blocks = book.Add("Blocks");
    book.Add("Edges");
    book.Add("Vertices");
    blocks.Set(1, 2, Cell::Text("Permittivity, x"));
    blocks.Set(1, 3, Cell::Text("Permittivity, y"));
    blocks.Set(2, 1, Cell::Text("GLASS"));
    blocks.Set(2, 2, Cell::Number(4));
    blocks.Set(2, 3, Cell::Number(4));
    const std::string source = session.File("upper.xlsx");
    Spreadsheet::WriteXlsxFile(book, source);
    RunOptions options;
    options.ignoreCase = true;
    // The empty asker turns any question into a test failure, and the null pointer drops the
    // progress captions.
    const RunResult result = E2eConvert(session, source, destination, {}, nullptr, options);
    EXPECT_EQ(result.converted, 1);

    const ComPtr<IDispatch> docs = GetObject(open.Get(), "DataDocs", {Variant(std::int32_t{0})});
    const ComPtr<IDispatch> doc = GetObject(docs.Get(), "Open", {Variant(destination)});
    const ComPtr<IDispatch> labels = GetObject(doc.Get(), "Labels", {Variant(std::int32_t{3})});
    // A second label "GLASS" would make the count 2. The check is fatal because the value read
    // next would then say nothing about where the row went.
    ASSERT_EQ(Automation::Number(Automation::Get(labels.Get(), "Count")), 1);
    const ComPtr<IDispatch> glass = E2eContent(doc.Get(), 3, "Glass");
    EXPECT_NEAR(Automation::Number(Automation::Get(glass.Get(), "PermittivityX", {Variant(false)})),
                4, 1e-6);
    Call(doc.Get(), "Close", {Variant(false), Variant("")});
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
}

}  // namespace
}  // namespace Morphadex

/*
 * Checks the values and names the converter works with: message texts with placeholders, splines
 * as ordered points, material slots, and property values that may be numbers, texts or objects.
 * Spline points and slots both hold PropValue, and a slot can hold a whole spline, so the rule for
 * what counts as numeric reaches through the spline tests as well. The locale test changes LC_ALL
 * for the whole process and must restore it before it ends.
 */
#include "converter/property_model.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>

#include "converter/spline.h"
#include "converter/string_table.h"

namespace Morphadex {
namespace {

TEST(ConverterStrings, FormatResString) {
    // The first path contains a %2 of its own that must come out unchanged, which shows that
    // inserted text is not scanned for placeholders again. In the rows, "\\n" is a backslash and
    // an n, which the formatting turns into a line break.
    const struct {
        const char* name;
        const char* row;
        const char* expected;
    } rows[] = {
        {"line breaks, paths not scanned", "Converting:\\n%1\\nto\\n%2",
         "Converting:\nC:\\a%2.des\nto\nC:\\b.xls"},
        {"doubled backslash", "a\\\\b", "a\\b"},
        {"backslash before a letter", "a\\qb", "aqb"},
        {"trailing backslash dropped", "end\\", "end"},
        {"trailing percent kept", "100%", "100%"},
        {"percent 5 stays", "%5 and %3", "%5 and three"},
        {"all four", "%4%3%2%1", "fourthreeC:\\b.xlsC:\\a%2.des"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatRowText(row.row, "C:\\a%2.des", "C:\\b.xls", "three", "four"),
                  row.expected);
    }
    EXPECT_EQ(FormatResString(103, "C:\\a.des", "C:\\b.xls"),
              "Converting:\nC:\\a.des\nto\nC:\\b.xls");
    // An unknown id gives an empty text rather than an error.
    EXPECT_EQ(FormatResString(999), "");
    EXPECT_EQ(LoadConverterString(1345) + ".htm", "ErrorNeedNumerical.htm");
    EXPECT_EQ(LoadConverterString(101), "Calvora data converter ");
}

TEST(ConverterSplines, PointsByPositionAndKey) {
    MySpline spline;
    EXPECT_EQ(spline.Count(), 0);
    EXPECT_TRUE(spline.Points().empty());
    // Positions count from 1, and a key is optional. Keys match in either case, so "K" finds the
    // point stored under "k".
    spline.Add(PropValue::Number(1), PropValue::Number(2));
    spline.Add(PropValue::Number(3), PropValue::Number(4), "k");
    EXPECT_EQ(spline.Item(2)->First().AsNumberRaw(), 3);
    EXPECT_EQ(spline.Item("K")->Second().AsNumberRaw(), 4);
    // The key differs only in case from "k", so it is a duplicate. This call and the two below
    // throw and leave the count at 2.
    EXPECT_THROW(spline.Add(PropValue(), PropValue(), "K"), std::invalid_argument);
    EXPECT_THROW(spline.Item(3), std::out_of_range);
    EXPECT_THROW(spline.Remove(0), std::out_of_range);
    EXPECT_EQ(spline.Count(), 2);
    spline.Remove(1);
    // Removing a point moves the later ones down: the former second point is now the first.
    EXPECT_EQ(spline.Item(1)->First().AsNumberRaw(), 3);
}

TEST(ConverterSplines, RemoveNonNumeric) {
    MySpline spline;
    spline.Add(PropValue::Number(1), PropValue::Number(2));
    spline.Add(PropValue::Text("a"), PropValue::Number(3));
    spline.Add(PropValue::Number(4), PropValue::Text("b"));
    spline.Add(PropValue(), PropValue::Text(" 5 "));
    EXPECT_FALSE(spline.Item(2)->Numeric());
    EXPECT_TRUE(spline.Item(4)->Numeric());  // empty counts, a number text counts
    spline.RemoveNonNumeric();
    // One non-numeric half is enough to drop a point, so points 2 and 3 go. They are neighbours,
    // so a removal that stepped past the point moving up would leave one behind. The former point
    // 4 is now at position 2.
    ASSERT_EQ(spline.Count(), 2);
    EXPECT_EQ(spline.Item(1)->First().AsNumberRaw(), 1);
    EXPECT_TRUE(spline.Item(2)->First().IsEmpty());
}

TEST(ConverterMaterial, SlotsFromIdsAndNames) {
    Material m;
    const auto perm = m.AddId(2021, true);
    EXPECT_EQ(perm->Name(), "Permittivity, x");
    EXPECT_EQ(perm->DefNames().size(), 1u);
    const auto nameless = m.AddId(2022, false);  // no text: no names, no key
    EXPECT_EQ(nameless->Name(), "");
    m.AddName("Tension", false);
    // Names are unique whatever their case. The refused call adds no slot: the count of 3 is the
    // two ids and "Tension".
    EXPECT_THROW(m.AddName("tension", false), MaterialError);
    EXPECT_EQ(m.Count(), 3);
    EXPECT_EQ(m.Find("TENSION", false), "Tension");
    // A numeric name is a name, looked up among the keys only.
    m.AddName("2021", false);
    EXPECT_EQ(m.Item("2021")->Name(), "2021");
    EXPECT_EQ(m.Prop(2021), perm);
    EXPECT_EQ(m.Item(2), nameless);
    // Asking for a slot that does not exist gives null, whereas removing one throws.
    EXPECT_EQ(m.Item(9), nullptr);
    EXPECT_EQ(m.Item("missing"), nullptr);
    EXPECT_THROW(m.Remove("missing"), MaterialError);
}

TEST(ConverterMaterial, UserNamesAndTheCurrentName) {
    Material m;
    const auto perm = m.AddId(2021, false);
    perm->AddName("PERMITTIVITY, X");  // its own name: no user name, but current
    EXPECT_TRUE(perm->UserNames().empty());
    EXPECT_EQ(perm->Name(), "PERMITTIVITY, X");
    perm->AddName("Kx");  // later names are only remembered
    EXPECT_EQ(perm->Name(), "PERMITTIVITY, X");
    ASSERT_EQ(perm->UserNames().size(), 1u);
    // The flag picks the name returned for a match: false gives the default name, true the current
    // one.
    EXPECT_EQ(m.Find("kx", false), "Permittivity, x");
    EXPECT_EQ(m.Find("kx", true), "PERMITTIVITY, X");
    perm->SetCurrentName("Ky");  // not its name
    EXPECT_EQ(perm->Name(), "PERMITTIVITY, X");
    perm->SetCurrentName("kx");
    // The current name takes the caller's spelling "kx", not the stored "Kx".
    EXPECT_EQ(perm->Name(), "kx");
    // The default name cannot be deleted; a user name can, in any case.
    EXPECT_FALSE(perm->DelName("Permittivity, x"));
    EXPECT_TRUE(perm->DelName("KX"));
    EXPECT_EQ(perm->Name(), "kx");  // the current name stays
    EXPECT_FALSE(perm->MyName(""));
}

TEST(ConverterMaterial, ClearKeepsValuesAndWellDefined) {
    Material m;
    // With no required slot there is nothing to miss, so an empty material is well defined. The
    // optional slot 2031 never needs a value below.
    EXPECT_TRUE(m.WellDefined());
    const auto a = m.AddId(2021, true);
    m.AddId(2031, false);
    EXPECT_FALSE(m.WellDefined());
    a->SetValue(PropValue::Number(4));
    EXPECT_TRUE(m.WellDefined());
    m.Clear();
    // The slots are still there, since without them the material would count as well defined.
    // Clear makes the required slot count as unset while its old value 4 can still be read.
    EXPECT_FALSE(m.WellDefined());
    EXPECT_EQ(a->Value().AsNumberRaw(), 4);
    auto spline = std::make_shared<MySpline>();
    a->SetValue(PropValue::Object(spline));
    spline->Add(PropValue::Number(1), PropValue::Number(2));
    EXPECT_EQ(a->Value().Spline()->Count(), 1);  // shared, not copied
}


// Number texts read in the user's numeric locale, and in the invariant form
// beside it; the environment is put back afterwards.
TEST(ConverterPropValue, NumberTextsInTheUsersLocale) {
    const char* saved = std::getenv("LC_ALL");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer only tells whether the variable was set.
    const std::string keep = saved ? saved : "";
    // Opened only to learn whether the locale is installed. The skip comes before any change to
    // the environment, so it has nothing to restore.
    const locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (german == static_cast<locale_t>(0)) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
    freelocale(german);
    const struct {
        const char* locale;
        const char* text;
        bool numeric;
        double value;
    } rows[] = {
        {"de_DE.UTF-8", "2,5", true, 2.5},
        {"de_DE.UTF-8", " -1,5e3 ", true, -1500},
        {"de_DE.UTF-8", "2.5", true, 2.5},  // the invariant form still reads
        {"de_DE.UTF-8", "1,000.5", false, 0},
        {"de_DE.UTF-8", "2*x", false, 0},
        {"C", "2,5", false, 0},
        {"C", "2.5", true, 2.5},
    };
    // The rows switch locale within one process, so a locale remembered from the first row would
    // fail the "C" rows.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " " + row.text);
        ::setenv("LC_ALL", row.locale, 1);
        const PropValue v = PropValue::Text(row.text);
        EXPECT_EQ(v.IsNumeric(), row.numeric);
        // A text that is no number converts to 0 without throwing, so only IsNumeric tells it from
        // a real zero.
        EXPECT_EQ(v.ToNumber(), row.value);
    }
    if (saved)
        ::setenv("LC_ALL", keep.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

}  // namespace
}  // namespace Morphadex

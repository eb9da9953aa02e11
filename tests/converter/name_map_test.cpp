/*
 * Pairs the property names of two providers and keeps those pairs in the file Assoc.ini. The map
 * tests either make links by hand or let Init derive them from the slots of two in-memory
 * providers, whose materials are filled directly because the provider calls themselves do nothing
 * here. The association test reads the file into slots, writes it again with a map of links, then
 * reads the result into fresh slots, so the file carries the state from one step to the next.
 */
#include "converter/name_map.h"

#include <gtest/gtest.h>

#include "converter/associations.h"
#include "converter/property_model.h"
#include "tests/temp_dir.h"

namespace Morphadex {
namespace {

// A provider whose slots the test declares.
class MapTestProvider : public Provider {
  public:
    void AddProperty(const std::string&) override {}
    bool DelProperty(const std::string&) override { return false; }
    bool RenameProperty(const std::string&, const std::string&) override { return false; }
    void Load(const std::string&) override {}
    bool Save(const std::string&) override { return true; }
};

TEST(ConverterNameMap, LinkUnlinkFirstSecond) {
    Map m;
    // An empty name on either side makes no link, so the count stays 0.
    m.Link("", "B");
    m.Link("A", "");
    EXPECT_EQ(m.Count(), 0);
    m.Link("A", "B");
    // A first name links once, and another case does not make it a new one: both calls leave A to
    // B as the only link.
    m.Link("A", "C");
    m.Link("a", "C");
    ASSERT_EQ(m.Count(), 1);
    EXPECT_EQ(m.Second("A"), "B");
    // Looking up goes by the exact letters, although Link took "a" for the known "A". Unlink is as
    // strict: "b" below removes nothing.
    EXPECT_EQ(m.Second("a"), "");
    m.Unlink("A", "b");
    EXPECT_EQ(m.Count(), 1);
    // Two first names may share a second one. First answers A while that link exists, and Z once
    // it is gone.
    m.Link("Z", "B");
    EXPECT_EQ(m.First("B"), "A");
    const auto clone = m.Clone();
    m.Unlink("A", "B");
    EXPECT_EQ(m.First("B"), "Z");
    EXPECT_EQ(clone->First("B"), "A");  // the clone is its own
}

TEST(ConverterNameMap, InitFromDataPrefersTheSameName) {
    // Both column orders must give the same links: here the matching name decides, not the
    // position.
    for (const bool userColumnFirst : {true, false}) {
        SCOPED_TRACE(userColumnFirst ? "U first" : "U second");
        MapTestProvider data, book;
        data.GetMaterial().AddId(2021, true)->AddName("U");
        data.GetMaterial().AddId(2031, true);
        // AddName made U current; the column of the default name must win
        // when the slot's current name is the default one again.
        data.GetMaterial().Item(1)->SetCurrentName("Permittivity, x");
        if (userColumnFirst) book.GetMaterial().AddName("U", false);
        book.GetMaterial().AddName("Permittivity, x", false);
        if (!userColumnFirst) book.GetMaterial().AddName("U", false);
        Map m;
        m.Init(data, book, true);
        EXPECT_EQ(m.Second("Permittivity, x"), "Permittivity, x");
        // The column U stays free although the slot knows that name, because the slot is already
        // linked.
        EXPECT_EQ(m.First("U"), "");
        // Unmatched source properties link to their own names.
        EXPECT_EQ(m.Second("Permittivity, y"), "Permittivity, y");
        EXPECT_TRUE(m.Defined(data, book, true));
    }
}

TEST(ConverterNameMap, InitIntoDataTakesTheFirstColumn) {
    MapTestProvider book, data;
    data.GetMaterial().AddId(2021, true)->AddName("Kx");
    data.GetMaterial().AddId(2031, true);
    book.GetMaterial().AddName("kx", false);
    book.GetMaterial().AddName("PERMITTIVITY, X", false);
    Map m;
    m.Init(book, data, false);
    // The slot knows both columns' names, ignoring case, so the first column takes it and the
    // second gets no link, not even to its own name. The link holds the slot's spelling "Kx", not
    // the column's "kx".
    EXPECT_EQ(m.Count(), 1);
    EXPECT_EQ(m.Second("kx"), "Kx");
    EXPECT_EQ(m.Second("PERMITTIVITY, X"), "");
    EXPECT_FALSE(m.Defined(book, data, false));  // Permittivity, y is required and unlinked
    m.Link("Y column", "Permittivity, y");
    EXPECT_TRUE(m.Defined(book, data, false));
}

TEST(ConverterAssociations, WriteKeepsOtherKindsAndReadsBack) {
    test_support::TempDir dir;
    const std::string folder = dir.File("config");
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read. Binary mode keeps the \r\n pairs exact for the comparison below.
    std::ofstream(folder + "/Assoc.ini", std::ios::binary)
        << "[MS - Block]\r\nPermeability, x=mu_x\r\nPermeability, x=MuX\r\n\r\n"
           "[ES - Block]\r\nPermittivity, x=old\r\n\r\n"
           "[es - Edge]\r\nBoundary condition type=lower\r\n\r\n";
    MapTestProvider blocks, edges, vertices, book;
    blocks.GetMaterial().AddId(2021, true);
    blocks.GetMaterial().AddId(2031, true);
    edges.GetMaterial().AddId(2091, true);
    AssociationSide side;
    // Kind 1 goes with the "ES" headers, and the indexes 0, 1 and 2 with Block, Edge and Vertex.
    side.dataKind = 1;
    side.providers[0] = &blocks;
    side.providers[1] = &edges;
    side.providers[2] = &vertices;
    ReadAssociations(folder, side);
    const auto x = blocks.GetMaterial().Item(1);
    EXPECT_EQ(x->Name(), "old");
    EXPECT_TRUE(
        edges.GetMaterial().Item(1)->UserNames().empty());  // a small-letter header is ignored

    Map blockLinks;
    blockLinks.Link("old", "eps_x");
    blockLinks.Link("Permittivity, y", "Permittivity, y");
    side.maps[0] = &blockLinks;
    ASSERT_TRUE(WriteAssociations(folder, side));
    std::ifstream in(folder + "/Assoc.ini", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The sections of the written kind come first, empty where no map was given; the others follow
    // unchanged. The new name eps_x stands before the remembered "old", both under the default
    // name.
    EXPECT_EQ(text,
              "[ES - Block]\r\nPermittivity, x=eps_x\r\nPermittivity, x=old\r\nPermittivity, "
              "y=Permittivity, y\r\n\r\n"
              "[ES - Edge]\r\n\r\n[ES - Vertex]\r\n\r\n"
              "[MS - Block]\r\nPermeability, x=mu_x\r\nPermeability, x=MuX\r\n\r\n"
              "[es - Edge]\r\nBoundary condition type=lower\r\n\r\n");
    EXPECT_TRUE(std::filesystem::exists(folder + "/Assoc.bak"));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 2u);  // nothing left beside

    // Read back into fresh slots: the linked name comes first and is current.
    MapTestProvider again;
    again.GetMaterial().AddId(2021, true);
    again.GetMaterial().AddId(2031, true);
    AssociationSide back;
    back.dataKind = 1;
    back.providers[0] = &again;
    ReadAssociations(folder, back);
    EXPECT_EQ(again.GetMaterial().Item(1)->Name(), "eps_x");
    EXPECT_EQ(again.GetMaterial().Item(1)->UserNames(), (std::vector<std::string>{"eps_x", "old"}));
    EXPECT_EQ(again.GetMaterial().Item(2)->Name(), "Permittivity, y");
    // A line that gives a property its own default name adds no user name.
    EXPECT_TRUE(again.GetMaterial().Item(2)->UserNames().empty());
}

}  // namespace
}  // namespace Morphadex

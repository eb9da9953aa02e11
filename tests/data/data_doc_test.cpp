/*
 * Exercises data documents through their public calls while a DataHooks object stands in for the
 * clock, message boxes, silent mode and window visibility. A test usually creates that object
 * first, then takes a document from NewDoc or from a DataWindows template, acts on it, and checks
 * the label lists, the modified flag and what the hooks recorded. The hook table is shared by the
 * whole process, so replacements a test makes through GetDataDocHooks last until its DataHooks
 * object is destroyed. Label editing also needs a FakeKindScope and an installed sheet script,
 * because the scripted sheet works on FakeProperties.
 */
#include "data/data_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/data_docs.h"
#include "data/data_file.h"
#include "data/label_kinds.h"
#include "platform/clipboard_format.h"
#include "platform/doc_template.h"
#include "platform/exceptions.h"
#include "tests/data/data_doc_fixture.h"
#include "tests/platform/doc_test_objects.h"
#include "tests/temp_dir.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;
using data_test::NewDoc;
using doctest_objects::EventLog;
using doctest_objects::FakeFrame;
using doctest_objects::RecordingView;

// The arguments of one messageBox hook call. The text is copied, so a test can still read it after
// the document call has returned or thrown.
struct ShownMessage {
    unsigned id;
    std::string text;
    unsigned style;
};

// Installs recording hooks for the data documents and restores the old ones.
class DataHooks {
  public:
    // The old table is copied in the initializer list, before the body overwrites it. The lambdas
    // below hold this, so the object must outlive whatever calls the hooks; declaring it before
    // the documents in a test gives that order, since locals are destroyed in reverse.
    DataHooks() : m_saved(GetDataDocHooks()) {
        DataDocHooks& h = GetDataDocHooks();
        // Starting from a default table keeps hooks of an earlier setup out of the test. Hooks not
        // set below, such as loadString or readClipboard, stay at their defaults until a test
        // assigns them.
        h = DataDocHooks{};
        h.currentTime = [this] { return now; };
        h.messageBox = [this](unsigned id, const std::string& text, unsigned style) {
            messages.push_back({id, text, style});
            return answer;
        };
        h.getSilentOpen = [this] { return silent; };
        // The order of the changes is kept as well as the last value, so a test can tell "switched
        // on and back off" from "never touched", both of which end with silent false.
        h.setSilentOpen = [this](bool on) {
            silent = on;
            silentChanges.push_back(on);
        };
        // A frame counts as visible when a test has put its pointer in the set, so a frame the
        // document makes by itself starts out hidden. The pointer is compared and not followed, so
        // an entry for a destroyed frame does no harm by itself.
        h.isFrameVisible = [this](CFrameWnd* frame) { return visibleFrames.count(frame) != 0; };
    }
    ~DataHooks() { GetDataDocHooks() = m_saved; }
    // A copy would restore the table a second time, and the installed lambdas would still point at
    // the first object.
    DataHooks(const DataHooks&) = delete;
    DataHooks& operator=(const DataHooks&) = delete;

    // Fits in 32 bits, so a time stamp taken at this time equals the value itself.
    std::int64_t now = 1'700'000'000;
    // What the message box returns. It is read at the moment of the call, so a test sets it before
    // the action that asks.
    int answer = IDOK;
    bool silent = false;
    std::vector<bool> silentChanges;
    std::vector<ShownMessage> messages;
    std::set<CFrameWnd*> visibleFrames;

  private:
    DataDocHooks m_saved;
};

// Returns the names in the list's own iteration order, which the tests compare exactly. The index
// must be one that GetLabelList accepts: for others, such as 7, it returns null and the loop would
// dereference it.
std::vector<std::string> Names(const CDataDoc& doc, int list) {
    std::vector<std::string> names;
    for (const DataEditor::Item& item : *doc.GetLabelList(list)) names.push_back(item.name);
    return names;
}

// ---------------------------------------------------------------------------
// Kinds

TEST(DataDocKinds, ClassesKindsTypeCodesAndFormats) {
    DataHooks hooks;
    // problemKind is the argument for creation and docKind is what the document then reports. They
    // differ where two problem kinds share a document: 3 gives a document of kind 2, and 7 gives
    // one of kind 1, each with the type code and format of the shared kind.
    struct Row {
        int problemKind;
        int docKind;
        int typeCode;
        const char* format;
    } rows[] = {
        {0, 0, 2, "Electrostatics Data Item"},  {1, 1, 3, "Magnetics Data Item"},
        {2, 2, 4, "Heat Transfer Data Item"},   {3, 2, 4, "Heat Transfer Data Item"},
        {4, 4, 6, "Stress Analysis Data Item"}, {5, 5, 7, "DC Conduction Data Item"},
        {6, 6, 8, "AC Magnetics Data Item"},    {7, 1, 3, "Magnetics Data Item"},
        {8, 8, 9, "AC Conduction Data Item"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("problem kind " + std::to_string(row.problemKind));
        auto doc = NewDoc(row.problemKind);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetProblemKind(), row.docKind);
        EXPECT_EQ(doc->GetTypeCode(), row.typeCode);
        EXPECT_STREQ(DataClipboardFormatName(row.problemKind), row.format);
        // The number the document holds must lead back to the same name that the lookup by problem
        // kind gives, so kinds 2 and 3, for example, can exchange labels through one format.
        EXPECT_EQ(GetClipboardFormatName(doc->GetClipboardFormat()), row.format);
        // Creation already takes the time from the hook, which is why the hooks exist before the
        // document.
        EXPECT_EQ(doc->GetTimeStamp(), static_cast<std::uint32_t>(hooks.now));
        EXPECT_EQ(doc->GetProblemReferenceCount(), 0);
        EXPECT_EQ(doc->GetCommandTarget(), nullptr);
        for (int i = 0; i < CDataDoc::kListCount; ++i) EXPECT_TRUE(doc->GetLabelList(i)->IsEmpty());
    }
    // The first values outside the range 0 to 8 give null. CreateDataDocument is called directly
    // because NewDoc writes to its result without a null check.
    EXPECT_EQ(CreateDataDocument(9), nullptr);
    EXPECT_EQ(CreateDataDocument(-1), nullptr);
    EXPECT_EQ(DataClipboardFormatName(9), nullptr);
}

TEST(DataDocKinds, SameDataKind) {
    // Besides equal kinds, two pairs count as the same data: 7 with 1 and 3 with 2, in either
    // order. The pairs 7 with 3 and 1 with 2 make sure that the two families are not mixed up.
    struct Row {
        int a, b;
        bool same;
    } rows[] = {
        {7, 1, true},  {1, 7, true},  {3, 2, true},  {2, 3, true},   {0, 0, true},
        {7, 7, true},  {7, 3, false}, {1, 2, false}, {3, 7, false},  {0, 4, false},
        {5, 8, false}, {6, 8, false}, {4, 6, false}, {-1, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.a) + " / " + std::to_string(row.b));
        EXPECT_EQ(SameDataKind(row.a, row.b), row.same);
    }
}

TEST(DataDoc, MarkingModifiedSetsTheTimeStamp) {
    DataHooks hooks;
    auto doc = NewDoc(0);
    hooks.now = 0x1'2345'6789;  // the stamp keeps the low 32 bits
    // The clock has already moved, but clearing the flag must not touch the stamp, so the value
    // from creation is still there. Setting the flag then stores the new time: 0x123456789 loses
    // its top digit and becomes 0x23456789.
    doc->SetModifiedFlag(false);
    EXPECT_EQ(doc->GetTimeStamp(), 1'700'000'000u);
    doc->SetModifiedFlag();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetTimeStamp(), 0x2345'6789u);
}

// ---------------------------------------------------------------------------
// Label lists

TEST(DataDocLabelList, UniqueNames) {
    DataHooks hooks;
    // A free name is left alone. For a taken one, a trailing number in parentheses after white
    // space is dropped and numbers are tried from 2 upwards, so "Iron (2)" beside "Iron (2)"
    // becomes "Iron (3)", although plain "Iron" is free. The base is cut so that the result fits
    // 16 bytes: " (2)" leaves room for 12 and " (10)" for 11. The accented letter takes two bytes,
    // the 12th and 13th, so keeping 12 would split it and 11 are kept.
    struct Row {
        const char* name;
        std::vector<std::string> existing;
        std::string added;
        std::string expected;
    } rows[] = {
        {"free name stays", {"Iron"}, "Copper", "Copper"},
        {"second Iron", {"Iron"}, "Iron", "Iron (2)"},
        {"third Iron", {"Iron", "Iron (2)"}, "Iron", "Iron (3)"},
        {"earlier suffix is dropped", {"Iron (2)"}, "Iron (2)", "Iron (3)"},
        {"next free number", {"Iron", "Iron (2)", "Iron (3)"}, "Iron (2)", "Iron (4)"},
        {"suffix without white space is kept", {"Iron(2)"}, "Iron(2)", "Iron(2) (2)"},
        {"letters in parentheses are kept", {"Iron (a)"}, "Iron (a)", "Iron (a) (2)"},
        {"sixteen characters", {"ABCDEFGHIJKLMNOP"}, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL (2)"},
        {"twelve characters fit", {"ABCDEFGHIJKL"}, "ABCDEFGHIJKL", "ABCDEFGHIJKL (2)"},
        {"thirteen characters are cut", {"ABCDEFGHIJKLM"}, "ABCDEFGHIJKLM", "ABCDEFGHIJKL (2)"},
        {"cut name taken too",
         {"ABCDEFGHIJKLM", "ABCDEFGHIJKL (2)"},
         "ABCDEFGHIJKLM",
         "ABCDEFGHIJKL (3)"},
        {"two-digit suffix needs more room",
         {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL (2)", "ABCDEFGHIJKL (3)", "ABCDEFGHIJKL (4)",
          "ABCDEFGHIJKL (5)", "ABCDEFGHIJKL (6)", "ABCDEFGHIJKL (7)", "ABCDEFGHIJKL (8)",
          "ABCDEFGHIJKL (9)"},
         "ABCDEFGHIJKLMNOP",
         "ABCDEFGHIJK (10)"},
        {"cut at a character boundary",
         {"aaaaaaaaaaa\xC3\xA9"},
         "aaaaaaaaaaa\xC3\xA9",
         "aaaaaaaaaaa (2)"},
        {"names compare case-sensitively", {"iron"}, "Iron", "Iron"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DataEditor::ItemList list(2);
        for (const std::string& name : row.existing) list.Add(name, LabelBody{});
        // Add accepts a name that is already in the list, so for a moment two items share it.
        // MakeUniqueName then works on an item that is itself in the list and must not count it as
        // a clash, or "Copper" would be renamed too.
        DataEditor::Item& added = list.Add(row.added, LabelBody{7});
        list.MakeUniqueName(added);
        EXPECT_EQ(added.name, row.expected);
        EXPECT_EQ(added.list, 2);
        EXPECT_EQ(added.body, LabelBody{7});
        std::set<std::string> names;
        for (const DataEditor::Item& item : list) {
            EXPECT_LE(item.name.size(), DataEditor::Item::kMaxNameLength);
            names.insert(item.name);
        }
        // The set drops equal names, so its size matches the number of items when no two names are
        // alike.
        EXPECT_EQ(names.size(), row.existing.size() + 1) << "every name is unique";
    }
}

TEST(DataDocLabelList, PoolOrderReusesFreedPlaces) {
    DataHooks hooks;
    DataEditor::ItemList list(0);
    for (const char* name : {"A", "B", "C"}) list.Add(name, LabelBody{});
    EXPECT_TRUE(list.RemoveByName("B"));
    // B's place in the middle is free, so D goes there instead of to the end. Iteration order is
    // therefore not the order of adding.
    list.Add("D", LabelBody{});
    std::vector<std::string> names;
    for (const auto& item : list) names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "D", "C"}));

    // The place freed last is taken first.
    EXPECT_TRUE(list.RemoveByName("A"));
    EXPECT_TRUE(list.RemoveByName("C"));
    // C's place was freed last, so E takes it. F then takes A's place, and G finds no free one and
    // goes to the end, which gives F, D, E, G.
    list.Add("E", LabelBody{});
    list.Add("F", LabelBody{});
    list.Add("G", LabelBody{});
    names.clear();
    for (const auto& item : list) names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{"F", "D", "E", "G"}));

    EXPECT_FALSE(list.RemoveByName("missing"));
    EXPECT_EQ(list.GetCount(), 4);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.FindByName("F"), nullptr);
}

TEST(DataDocLabelList, AddCutsLongNames) {
    DataEditor::ItemList list(1);
    // Add itself limits the name to 16 bytes, so "longer" loses its last letter here. A caller
    // that looks the item up later has to use the shortened name.
    const auto& item = list.Add("A name far longer than sixteen", LabelBody{});
    EXPECT_EQ(item.name, "A name far longe");
}

TEST(DataDoc, NewLabelsAreNumbered) {
    DataHooks hooks;
    auto doc = NewDoc(0);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        DataEditor::Item* item = doc->NewLabel(0);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->body.empty());
        EXPECT_EQ(item->list, 0);
        names.push_back(item->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"New label", "New label (2)", "New label (3)"}));
    EXPECT_TRUE(doc->IsModified());

    // The base name is fetched through this hook when the label is made, so the new text takes
    // effect at once for the same document. The first three names came from the default table.
    GetDataDocHooks().loadString = [](unsigned id) {
        return id == kStrNewLabelName ? std::string("Neues Label") : std::string();
    };
    EXPECT_EQ(doc->NewLabel(2)->name, "Neues Label");
    // Lists 0 to 2 take new labels. List 3 exists and can be read, as the last check shows, but it
    // is refused here just like an index of -1.
    EXPECT_EQ(doc->NewLabel(3), nullptr) << "reserved lists take no new labels";
    EXPECT_EQ(doc->NewLabel(-1), nullptr);
    EXPECT_TRUE(doc->GetLabelList(3)->IsEmpty());
}

TEST(DataDoc, RenameAndDelete) {
    DataHooks hooks;
    auto doc = NewDoc(1);
    doc->GetLabelList(1)->Add("Rim", LabelBody{1});
    doc->GetLabelList(1)->Add("Axis", LabelBody{2});
    // Start from a clean flag, so that the checks below show what the rename and delete calls do
    // and not what the setup did.
    doc->SetModifiedFlag(false);

    // Onto a name in use: message 101 with the new name, then abandoned.
    EXPECT_THROW(doc->RenameLabel("Rim", "Axis", 1), DataEditor::CUserException);
    // The refused rename shows one message, leaves both names and the order as they were, and does
    // not mark the document as modified. The exception tells the caller that the user has already
    // been informed.
    ASSERT_EQ(hooks.messages.size(), 1u);
    EXPECT_EQ(hooks.messages[0].id, kMsgLabelNameTaken);
    EXPECT_NE(hooks.messages[0].text.find("\"Axis\""), std::string::npos);
    // The style is masked because it may carry further bits besides the icon.
    EXPECT_EQ(hooks.messages[0].style & kDataMsgIconError, kDataMsgIconError);
    EXPECT_EQ(Names(*doc, 1), (std::vector<std::string>{"Rim", "Axis"}));
    EXPECT_FALSE(doc->IsModified());

    // An unknown name and an unknown list are reported by the return value, without a message or
    // an exception, unlike a name that is taken.
    EXPECT_FALSE(doc->RenameLabel("Missing", "Other", 1));
    EXPECT_FALSE(doc->RenameLabel("Rim", "Other", 7));
    EXPECT_FALSE(doc->IsModified());

    // Renaming cuts the name to 16 bytes as Add does, leaving "Outer rim of the". The item keeps
    // its place in the list and its body, and the shortened name is the one that finds it.
    EXPECT_TRUE(doc->RenameLabel("Rim", "Outer rim of the coil", 1));
    EXPECT_EQ(Names(*doc, 1), (std::vector<std::string>{"Outer rim of the", "Axis"}));
    EXPECT_EQ(doc->FindLabel("Outer rim of the", 1)->body, LabelBody{1});
    EXPECT_TRUE(doc->IsModified());

    doc->SetModifiedFlag(false);
    EXPECT_FALSE(doc->DeleteLabel("Axis", 0)) << "another list";
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(doc->DeleteLabel("Axis", 1));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->FindLabel("Axis", 1), nullptr);
    EXPECT_EQ(doc->GetLabelList(7), nullptr);
    EXPECT_EQ(doc->FindLabel("Axis", -1), nullptr);
}

// ---------------------------------------------------------------------------
// Clipboard payload

ByteVector Payload(std::int32_t list, const std::string& name, const ByteVector& body) {
    // Builds the expected bytes by hand, independently of the code under test: a four-byte list
    // index, a two-byte length, a 16-byte name field and the body, with the low byte of each
    // number first. For list 1, "Wall" and a body of three bytes, the length is 16 + 3 = 19 and
    // the whole payload has 4 + 2 + 19 = 25 bytes.
    ByteVector b;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(list >> (8 * i)));
    // The length covers the name field and the body, but neither the index nor the length field
    // itself.
    const std::size_t length = 16 + body.size();
    b.push_back(static_cast<std::uint8_t>(length));
    b.push_back(static_cast<std::uint8_t>(length >> 8));
    std::string field = name;
    // Short names are filled up with zeros. A name of 16 bytes fills the field completely and has
    // no zero after it.
    field.resize(16, '\0');
    b.insert(b.end(), field.begin(), field.end());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST(DataDocClipboard, CopyWritesIndexAndRecord) {
    DataHooks hooks;
    auto doc = NewDoc(2);
    doc->GetLabelList(1)->Add("Wall", LabelBody{0x11, 0x22, 0x33});
    auto source = doc->CopyLabelToDataSource("Wall", 1);
    ASSERT_NE(source, nullptr);
    const ByteVector* data = source->GetData(doc->GetClipboardFormat());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(*data, Payload(1, "Wall", {0x11, 0x22, 0x33}));
    // A label that is not in the given list yields no data source at all, rather than an empty
    // one.
    EXPECT_EQ(doc->CopyLabelToDataSource("Wall", 0), nullptr);
    EXPECT_EQ(doc->CopyLabelToDataSource("Door", 1), nullptr);
}

TEST(DataDocClipboard, PasteRoundTrip) {
    DataHooks hooks;
    // Problem kind 7 creates a document of kind 1, so both documents use the same clipboard format
    // and the payload is accepted across them.
    auto from = NewDoc(7);  // a transient-magnetics template's document
    auto to = NewDoc(1);
    // A conductivity of 1 S/m (item 50).
    const LabelBody iron{6, 0, 50, 0, 0x00, 0x00, 0x80, 0x3F};
    // The first two bytes of the iron body give the length of the rest of the item: 6, made of two
    // bytes for the code 50 and four for the value. The value bytes read as 0x3F800000, which is
    // 1.0 as a 32-bit float.
    from->GetLabelList(0)->Add("Iron", iron);
    // A name that fills the whole field tests reading without a closing zero, and the empty body
    // tests the smallest record, with a length of 16.
    from->GetLabelList(2)->Add("ABCDEFGHIJKLMNOP", LabelBody{});
    for (int list : {0, 2}) {
        for (const DataEditor::Item& item : *from->GetLabelList(list)) {
            SCOPED_TRACE(item.name);
            auto source = from->CopyLabelToDataSource(item.name, list);
            to->SetModifiedFlag(false);
            DataEditor::Item* pasted = to->PasteLabel(source.get());
            ASSERT_NE(pasted, nullptr);
            EXPECT_EQ(pasted->name, item.name);
            EXPECT_EQ(pasted->body, item.body);
            EXPECT_EQ(pasted->list, list);
            // The returned pointer is the item inside the document's list, not a copy, so a caller
            // can go on to select or edit it.
            EXPECT_EQ(to->FindLabel(item.name, list), pasted);
            EXPECT_TRUE(to->IsModified());
        }
    }

    // Into the document it came from: a unique name.
    auto source = from->CopyLabelToDataSource("Iron", 0);
    // Pasting does not use up the source, so the same one can be pasted again. The name in the
    // payload stays "Iron", and each paste looks for the next free number.
    EXPECT_EQ(from->PasteLabel(source.get())->name, "Iron (2)");
    EXPECT_EQ(from->PasteLabel(source.get())->name, "Iron (3)");
    EXPECT_EQ(from->FindLabel("Iron (3)", 0)->body, iron);

    // From the clipboard when no data object is given.
    std::uint16_t askedFormat = 0;
    // Remembers which format was asked for, to show that the document passes its own format number
    // and not a fixed one.
    GetDataDocHooks().readClipboard = [&](std::uint16_t format) -> std::optional<ByteVector> {
        askedFormat = format;
        return Payload(1, "Gap", {2, 0, 140, 0});  // a floating edge
    };
    DataEditor::Item* pasted = to->PasteLabel();
    EXPECT_EQ(askedFormat, to->GetClipboardFormat());
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->name, "Gap");
    EXPECT_EQ(pasted->list, 1);
}

TEST(DataDocClipboard, CorruptedPayloadsAreRefused) {
    DataHooks hooks;
    auto doc = NewDoc(0);
    doc->GetLabelList(0)->Add("Iron", LabelBody{5});
    // The two ways to fail: endOfFile when bytes run out before the record is complete, and
    // badIndex when the record is complete but its list or its body is not acceptable.
    enum class Failure { endOfFile, badIndex };
    // The length field still says 16 + 6 = 22, but after the cut 20 bytes follow it.
    ByteVector shortBody = Payload(0, "Iron", {1, 2, 3, 4, 5, 6});
    shortBody.resize(shortBody.size() - 2);
    // The name field loses three of its 16 bytes. The letters of "Iron" are all still there, yet
    // the field must be complete to be read.
    ByteVector partName = Payload(0, "Iron", {});
    partName.resize(partName.size() - 3);
    // The last three payloads are complete records, so the refusal must come from the body. {2, 0,
    // 99, 0} is one item of length 2 with the code 99. {9, 0, 140, 0} announces nine bytes where
    // two follow. {4, 0, 200, 0, 0, 0} has the announced four bytes, but after the code just two
    // remain for the value.
    struct Row {
        const char* name;
        ByteVector payload;
        Failure failure;
    } rows[] = {
        {"empty", {}, Failure::endOfFile},
        {"part of the index", {0, 0, 0}, Failure::endOfFile},
        {"index without record", {1, 0, 0, 0}, Failure::endOfFile},
        {"part of the length", {1, 0, 0, 0, 16}, Failure::endOfFile},
        {"part of the name", partName, Failure::endOfFile},
        {"body shorter than its length", shortBody, Failure::endOfFile},
        {"reserved list 3", Payload(3, "Iron", {}), Failure::badIndex},
        {"list 6", Payload(6, "Iron", {}), Failure::badIndex},
        {"list 7", Payload(7, "Iron", {}), Failure::badIndex},
        {"negative list", Payload(-1, "Iron", {}), Failure::badIndex},
        {"huge list", Payload(0x7FFFFFFF, "Iron", {}), Failure::badIndex},
        // Bodies the kind's record refuses, as a data file's would be.
        {"a code the kind does not define", Payload(0, "Iron", {2, 0, 99, 0}), Failure::badIndex},
        {"an item that runs past the body", Payload(1, "Iron", {9, 0, 140, 0}), Failure::badIndex},
        {"a payload short of its value", Payload(2, "Iron", {4, 0, 200, 0, 0, 0}),
         Failure::badIndex},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        doc->SetModifiedFlag(false);
        LabelDataSource source;
        // The payload is filed under the document's own format. Otherwise the paste would fail for
        // lack of the format, also with a CFileException, and the endOfFile rows would prove
        // nothing about the content.
        source.CacheData(doc->GetClipboardFormat(), row.payload);
        try {
            doc->PasteLabel(&source);
            ADD_FAILURE() << "accepted";
        } catch (const CFileException& e) {
            EXPECT_EQ(row.failure, Failure::endOfFile);
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        } catch (const CArchiveException& e) {
            EXPECT_EQ(row.failure, Failure::badIndex);
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        }
        // A refused paste must leave no trace: list 0 still holds its one label, the others stay
        // empty, and the flag checked below stays clear. A label added before the payload was
        // fully checked would show up here.
        for (int i = 0; i < CDataDoc::kListCount; ++i) {
            EXPECT_EQ(doc->GetLabelList(i)->GetCount(), i == 0 ? 1 : 0);
        }
        EXPECT_FALSE(doc->IsModified());
    }

    // Every cut of a good payload is the end of the file.
    const ByteVector good = Payload(2, "Node", {1, 2, 3});
    // The payload has 4 + 2 + 16 + 3 = 25 bytes, so the cuts run from 0 to 24 and the whole
    // payload is not pasted. From 22 on the name is complete and part of the body is missing; the
    // expected exception is still the one for a short file, so the shortage has to be noticed
    // before the body's content is judged.
    for (std::size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE("payload cut to " + std::to_string(length));
        LabelDataSource source;
        source.CacheData(doc->GetClipboardFormat(),
                         ByteVector(good.begin(), good.begin() + length));
        EXPECT_THROW(doc->PasteLabel(&source), CFileException);
        EXPECT_TRUE(doc->GetLabelList(2)->IsEmpty());
    }
}

TEST(DataDocClipboard, MissingFormatOrClipboard) {
    DataHooks hooks;
    auto doc = NewDoc(0);
    auto other = NewDoc(4);
    other->GetLabelList(0)->Add("Steel", LabelBody{});
    auto source = other->CopyLabelToDataSource("Steel", 0);
    EXPECT_FALSE(source->IsDataAvailable(doc->GetClipboardFormat()));
    EXPECT_THROW(doc->PasteLabel(source.get()), CFileException) << "another kind's format";
    EXPECT_THROW(doc->PasteLabel(), CFileException) << "no clipboard";
    // Here a clipboard can be asked but has nothing in the format, which the empty optional
    // expresses. It ends in the same exception as having no clipboard.
    GetDataDocHooks().readClipboard = [](std::uint16_t) -> std::optional<ByteVector> { return {}; };
    EXPECT_THROW(doc->PasteLabel(), CFileException) << "format not on the clipboard";
    EXPECT_TRUE(doc->GetLabelList(0)->IsEmpty());
}

// ---------------------------------------------------------------------------
// Label editing

// Properties of a test kind: the body bytes, or a default byte for an empty
// body.
class FakeProperties : public LabelProperties {
  public:
    explicit FakeProperties(LabelBody v) : value(std::move(v)) {}
    // Uses the copy constructor, so the clone owns its own bytes and later changes to one object
    // do not reach the other.
    std::unique_ptr<LabelProperties> Clone() const override {
        return std::make_unique<FakeProperties>(*this);
    }
    // The cast to a reference throws std::bad_cast for any other properties type, so a mix-up
    // fails the test instead of comparing unrelated data.
    bool Differs(const LabelProperties& decoded) const override {
        return value != dynamic_cast<const FakeProperties&>(decoded).value;
    }
    // Replaces the body and leaves the record's name and list as they are.
    void Encode(DataEditor::Item& record) const override { record.body = value; }
    LabelBody value;
};

// Makes the label lists 0 to 2 of one kind decode to FakeProperties while the object lives.
// InstallSheet depends on it, because its hook casts the properties to that type.
class FakeKindScope {
  public:
    explicit FakeKindScope(int kind) {
        for (int list = 0; list < 3; ++list) {
            // An empty body decodes to the byte 0xD, which no test row stores. A test can thus
            // tell whether the sheet was shown defaults and whether those defaults were wrongly
            // written back into the body.
            RegisterLabelDecoder(kind, list, [](const DataEditor::Item& record) {
                return std::make_unique<FakeProperties>(record.body.empty() ? LabelBody{0xD}
                                                                            : record.body);
            });
        }
    }
    // Puts the real decoders back for the tests that follow.
    ~FakeKindScope() { RegisterLabelKinds(); }
};

// ok and change tell the scripted sheet what to do; the other members record what it was given. An
// empty change leaves the properties alone, which is a different case from a change that writes
// the value already there.
struct SheetScript {
    bool ok = false;
    std::optional<LabelBody> change;
    int runs = 0;
    int lastList = -1;
    ProblemSummary lastSummary;
    LabelBody shownValue;
};

// The hook keeps a reference to the script, so the script must live as long as the hook may be
// called. Tests set ok and change beforehand and read the results after EditLabel returns.
void InstallSheet(SheetScript& script) {
    GetDataDocHooks().runLabelSheet = [&script](CDataDoc&, DataEditor::Item& record,
                                                LabelProperties& properties,
                                                const ProblemSummary& summary) {
        ++script.runs;
        script.lastList = record.list;
        script.lastSummary = summary;
        auto& fake = dynamic_cast<FakeProperties&>(properties);
        script.shownValue = fake.value;
        // Applied after the shown value is recorded, and also when the sheet is cancelled, so that
        // a cancelled edit which still reached the label would be noticed.
        if (script.change) fake.value = *script.change;
        return script.ok;
    };
}

TEST(DataDocEdit, RecordFlow) {
    DataHooks hooks;
    FakeKindScope kind(1);
    // A label that does not exist is made for the edit and removed again on cancel. After OK on
    // unchanged defaults it stays with an empty body, not {0xD}, since the properties do not
    // differ from the decoded ones; the document is modified all the same because the label is
    // new. For an existing label, OK counts as a change when the value really differs, so writing
    // {1, 2} over {1, 2} leaves the flag clear.
    struct Row {
        const char* name;
        bool existing;
        bool ok;
        std::optional<LabelBody> change;
        bool kept;
        bool modified;
        LabelBody body;  // afterwards, when kept
        LabelBody shown;
    } rows[] = {
        {"new, cancelled", false, false, LabelBody{4}, false, false, {}, {0xD}},
        {"new, OK unchanged", false, true, std::nullopt, true, true, {}, {0xD}},
        {"new, OK changed", false, true, LabelBody{4, 5}, true, true, {4, 5}, {0xD}},
        {"existing, cancelled", true, false, LabelBody{4}, true, false, {1, 2}, {1, 2}},
        {"existing, OK unchanged", true, true, std::nullopt, true, false, {1, 2}, {1, 2}},
        {"existing, OK same value", true, true, LabelBody{1, 2}, true, false, {1, 2}, {1, 2}},
        {"existing, OK changed", true, true, LabelBody{7}, true, true, {7}, {1, 2}},
    };
    for (const Row& row : rows) {
        for (int list = 0; list < 3; ++list) {
            SCOPED_TRACE(std::string(row.name) + ", list " + std::to_string(list));
            auto doc = NewDoc(1);
            if (row.existing) doc->GetLabelList(list)->Add("Coil", LabelBody{1, 2});
            doc->SetModifiedFlag(false);
            SheetScript script;
            script.ok = row.ok;
            script.change = row.change;
            InstallSheet(script);

            doc->EditLabel("Coil", list);
            EXPECT_EQ(script.runs, 1);
            EXPECT_EQ(script.lastList, list);
            EXPECT_EQ(script.shownValue, row.shown) << "decoded with the kind's defaults";
            const DataEditor::Item* item = doc->FindLabel("Coil", list);
            EXPECT_EQ(item != nullptr, row.kept);
            if (item) {
                EXPECT_EQ(item->body, row.body);
            }
            EXPECT_EQ(doc->IsModified(), row.modified);
            EXPECT_EQ(doc->GetLabelList(list)->GetCount(), row.kept ? 1 : 0);
        }
    }
}

TEST(DataDocEdit, SummaryOfTheKindFamily) {
    DataHooks hooks;
    // Without a problem that uses the document, the summary is filled from the document's kind.
    // The type equals the kind except in two families: kind 1 gives 7 and kind 2 gives 3.
    struct Row {
        int kind;
        int summaryType;
    } rows[] = {{0, 0}, {1, 7}, {2, 3}, {4, 4}, {5, 5}, {6, 6}, {8, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.kind));
        FakeKindScope kind(row.kind);
        SheetScript script;
        InstallSheet(script);
        auto doc = NewDoc(row.kind);
        // The label does not exist and the script's ok is false, so the edit is cancelled and
        // leaves nothing behind. What matters is the summary that the sheet received.
        doc->EditLabel("X", 0);
        ASSERT_EQ(script.runs, 1);
        EXPECT_EQ(script.lastSummary.problemType, row.summaryType);
        EXPECT_EQ(script.lastSummary.frequency, 50.0f);
        EXPECT_EQ(script.lastSummary.precision, 1);
        EXPECT_FALSE(script.lastSummary.transient);
        EXPECT_FALSE(script.lastSummary.circuit);
    }

    // A problem that uses the document fills the summary instead.
    FakeKindScope kind(1);
    SheetScript script;
    InstallSheet(script);
    auto doc = NewDoc(1);
    doc->SetPathName("/data/motor.dat", false);
    CDocument problem;
    GetDataDocHooks().currentProblem = [&] { return &problem; };
    // The link is reported for the library slot alone, so the problem must be found even though
    // the document is not its data file.
    GetDataDocHooks().problemLinksPath = [&](CDocument* p, const std::string& path, int slot) {
        return p == &problem && path == doc->GetPathName() && slot == kLinkLibraryFile;
    };
    // Values unlike the defaults for kind 1, which are type 7 and 50.0, show that the summary came
    // from the problem.
    GetDataDocHooks().assignSummary = [&](CDocument* p, ProblemSummary& s) {
        EXPECT_EQ(p, &problem);
        s.problemType = 1;
        s.frequency = 60.0f;
        s.circuit = true;
    };
    doc->EditLabel("X", 2);
    EXPECT_EQ(script.lastSummary.problemType, 1);
    EXPECT_EQ(script.lastSummary.frequency, 60.0f);
    EXPECT_TRUE(script.lastSummary.circuit);
}

TEST(DataDocEdit, WithoutCodecOrWithFailingSheet) {
    DataHooks hooks;
    auto doc = NewDoc(5);
    // No decoder for the kind: nothing to edit, as a cancelled sheet.
    doc->EditLabel("Plate", 0);
    EXPECT_EQ(doc->FindLabel("Plate", 0), nullptr);
    EXPECT_FALSE(doc->IsModified());

    FakeKindScope kind(5);
    // The return type is spelled out because the body just throws; without it the lambda would
    // return void and would not fit a hook that yields bool.
    GetDataDocHooks().runLabelSheet = [](CDataDoc&, DataEditor::Item&, LabelProperties&,
                                         const ProblemSummary&) -> bool {
        throw CMemoryException();
    };
    EXPECT_THROW(doc->EditLabel("Plate", 0), CMemoryException);
    EXPECT_EQ(doc->FindLabel("Plate", 0), nullptr) << "the label made for the edit is gone";

    // Reserved lists and other indexes are not edited.
    SheetScript script;
    // Counts the runs from here on and replaces the throwing sheet, so a run for a refused list
    // would show as a number instead of an exception.
    InstallSheet(script);
    doc->EditLabel("Plate", 3);
    doc->EditLabel("Plate", -1);
    EXPECT_EQ(script.runs, 0);
    EXPECT_TRUE(doc->GetLabelList(3)->IsEmpty());
}

// ---------------------------------------------------------------------------
// Problems, views and lifetime

class FakeTarget : public DataCommandTarget {
  public:
    // Notes the id before answering, so a command that was offered and declined can be told from
    // one that was not offered.
    bool OnCmdMsg(unsigned id, int, void*, void*) override {
        seen.push_back(id);
        return handles;
    }
    bool handles = true;
    std::vector<unsigned> seen;
};

TEST(DataDoc, CommandTarget) {
    DataHooks hooks;
    auto doc = NewDoc(0);
    FakeTarget first, second;
    doc->SetCommandTarget(&first);
    // Tests both ends of two id ranges, 33100 to 33103 and 32700 to 32709, with their outer
    // neighbours, and the single id 57612. Ids outside these must not reach the target at all,
    // which the size of seen confirms.
    struct Row {
        unsigned id;
        bool routed;
    } rows[] = {{33100, true}, {33103, true},  {33104, false}, {33099, false}, {32700, true},
                {32709, true}, {32710, false}, {32699, false}, {57612, true},  {57611, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        first.seen.clear();
        EXPECT_EQ(doc->OnCmdMsg(row.id, 0, nullptr, nullptr), row.routed);
        EXPECT_EQ(first.seen.size(), row.routed ? 1u : 0u);
    }
    // The target's answer is passed on, so a command it declines counts as not handled by the
    // document.
    first.handles = false;
    EXPECT_FALSE(doc->OnCmdMsg(33100, 0, nullptr, nullptr));

    // The call returns the target that was set before it, whether or not it is cleared. It clears
    // the target when the argument matches, so an object that is going away cannot detach another
    // one that has taken over.
    EXPECT_EQ(doc->ReleaseCommandTarget(&second), &first);
    EXPECT_EQ(doc->GetCommandTarget(), &first) << "another target is not released";
    EXPECT_EQ(doc->ReleaseCommandTarget(&first), &first);
    EXPECT_EQ(doc->GetCommandTarget(), nullptr);
    EXPECT_FALSE(doc->OnCmdMsg(33100, 0, nullptr, nullptr));
}

TEST(DataDoc, UpdatesReachViewsOfUsingProblems) {
    DataHooks hooks;
    auto doc = NewDoc(0);
    CDocument problem, library;
    // A document with this flag set deletes itself once its last view is gone. These two live on
    // the stack and lose their views at the end of the test, so the flag must be off.
    problem.m_bAutoDelete = false;
    library.m_bAutoDelete = false;
    RecordingView own("own"), sender("sender"), inProblem("problem"), inLibrary("library");
    doc->AddView(&own);
    doc->AddView(&sender);
    problem.AddView(&inProblem);
    library.AddView(&inLibrary);
    GetDataDocHooks().collectProblemsUsingDoc = [&](CDataDoc& d, int slot) {
        EXPECT_EQ(&d, doc.get());
        // The first problem is returned for both slots and the library user for one, which sets up
        // the duplicate that must lead to a single update.
        return slot == kLinkDataFile ? std::vector<CDocument*>{&problem}
                                     : std::vector<CDocument*>{&problem, &library};
    };
    std::vector<std::string> names;
    auto record = [&names](RecordingView& v) {
        v.onUpdate = [&names, &v] {
            // The hint object points to the characters of the label name. They are copied while
            // the update runs, so the test does not depend on how long that pointer stays valid.
            names.push_back(static_cast<const char*>(v.updates.back().object));
        };
    };
    for (RecordingView* v : {&own, &sender, &inProblem, &inLibrary}) record(*v);

    // The sender is skipped, and the other three views get one update each, hence three times
    // "Rim".
    doc->UpdateAllViewsWithProblems(&sender, 1, "Rim");
    EXPECT_EQ(own.updates.size(), 1u);
    EXPECT_EQ(sender.updates.size(), 0u);
    EXPECT_EQ(inProblem.updates.size(), 1u) << "a problem linking twice is updated once";
    EXPECT_EQ(inLibrary.updates.size(), 1u);
    EXPECT_EQ(own.updates[0].hint, 1);
    EXPECT_EQ(inLibrary.updates[0].hint, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"Rim", "Rim", "Rim"}));

    // Reaches the document's own views except the one passed in: own stays at one update and
    // sender gets its first.
    doc->UpdateTreeViews(&own, 2, "Axis");
    EXPECT_EQ(own.updates.size(), 1u);
    EXPECT_EQ(sender.updates.size(), 1u);
    EXPECT_EQ(inProblem.updates.size(), 1u) << "problem windows are not data windows";

    // The recorders must go before the next call: an empty name arrives as a null object, and
    // building a string from it would be undefined.
    for (RecordingView* v : {&own, &sender, &inProblem, &inLibrary}) v->onUpdate = nullptr;
    doc->UpdateAllViewsWithProblems(nullptr, 0, "");
    EXPECT_EQ(own.updates.back().object, nullptr) << "no name";
    // The views were declared after the documents and are destroyed before them, so they are
    // detached first; otherwise the documents would be left with pointers to dead views.
    doc->RemoveView(&own);
    doc->RemoveView(&sender);
    problem.RemoveView(&inProblem);
    library.RemoveView(&inLibrary);
}

TEST(DataDoc, FindUsingProblem) {
    DataHooks hooks;
    CDocument current, dataUser, libraryUser;
    // Each row takes away the choice that won in the row before, which fixes the order: the
    // current problem, then a user as data file, then a user as library, then null.
    struct Row {
        const char* name;
        bool currentLinks;
        bool dataUsers;
        bool libraryUsers;
        CDocument* expected;
    } rows[] = {
        {"current problem links it", true, true, true, &current},
        {"first problem using it as data file", false, true, true, &dataUser},
        {"first problem using it as library", false, false, true, &libraryUser},
        {"no problem", false, false, false, nullptr},
    };
    auto doc = NewDoc(2);
    // The lookups go by path, so the document needs one. No file has to exist there.
    doc->SetPathName("/data/heat.dat", false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GetDataDocHooks().currentProblem = [&] { return &current; };
        // Ignores the slot, so the current problem wins in the first row whichever kind of link is
        // asked about. The lambda refers to this row, which is why it is installed anew in each
        // pass.
        GetDataDocHooks().problemLinksPath = [&](CDocument* p, const std::string& path, int) {
            return p == &current && row.currentLinks && path == doc->GetPathName();
        };
        GetDataDocHooks().collectProblemsUsingPath = [&](const std::string&, int slot) {
            std::vector<CDocument*> found;
            if (slot == kLinkDataFile && row.dataUsers) found.push_back(&dataUser);
            if (slot == kLinkLibraryFile && row.libraryUsers) found.push_back(&libraryUser);
            return found;
        };
        EXPECT_EQ(doc->FindUsingProblem(), row.expected);
    }
}

// A data template whose frames are FakeFrames holding one RecordingView.
struct DataWindows {
    // The log and the counter are declared before the template, so they are destroyed after it;
    // the frame factory uses both through this.
    EventLog log;
    int frames = 0;
    CChidDocTemplate docTemplate{
        132, [] { return std::unique_ptr<CDocument>(CreateDataDocument(1)); },
        [this](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
            // Frames are numbered from 1 in the order they are made. As the tests open one
            // document each, "frame2" in the log is a frame that the document asked for itself.
            auto* frame = new FakeFrame("frame" + std::to_string(++frames), &log);
            frame->AddView(doc, "view" + std::to_string(frames));
            return frame;
        }};

    // The empty path asks for a new document. The cast holds because the factory above creates
    // data documents. Whether the frame counts as visible is still up to DataHooks::visibleFrames.
    CDataDoc* Open() { return static_cast<CDataDoc*>(docTemplate.OpenDocumentFile("", true)); }
    // Needs a document with at least one view, and works because the factory puts its views into
    // FakeFrames.
    static FakeFrame* FrameOf(CDataDoc* doc) {
        return static_cast<FakeFrame*>(doc->GetFirstView()->GetParentFrame());
    }
};

TEST(DataDocLifetime, ReleasingAtZeroChangesNothing) {
    DataHooks hooks;
    DataWindows windows;
    CDataDoc* doc = windows.Open();
    ASSERT_NE(doc, nullptr);
    hooks.visibleFrames.insert(DataWindows::FrameOf(doc));
    // With the count already 0 this must neither go below zero nor act as a last release, which
    // would close the document.
    doc->ReleaseProblemReference();
    EXPECT_EQ(doc->GetProblemReferenceCount(), 0);
    EXPECT_TRUE(doc->m_bAutoDelete);
    EXPECT_EQ(windows.docTemplate.GetDocumentCount(), 1u);
    // With no references left, closing removes the document from its template and deletes it, so
    // doc is not used after this line.
    doc->OnCloseDocument();
    EXPECT_EQ(windows.docTemplate.GetDocumentCount(), 0u);
}

TEST(DataDocLifetime, ProblemKeepsDocumentWithHiddenFrame) {
    DataHooks hooks;
    DataWindows windows;
    CDataDoc* doc = windows.Open();
    ASSERT_NE(doc, nullptr);
    FakeFrame* first = DataWindows::FrameOf(doc);
    hooks.visibleFrames.insert(first);
    EXPECT_TRUE(doc->IsVisible());

    auto* view = static_cast<RecordingView*>(doc->GetFirstView());
    const std::size_t updatesBefore = view->updates.size();
    // Two references, so that the first release further down can be seen to keep the document and
    // the second to close it. While referenced, the document has its auto-delete flag off and
    // outlives the loss of its last view.
    doc->AddProblemReference();
    doc->AddProblemReference();
    EXPECT_EQ(doc->GetProblemReferenceCount(), 2);
    EXPECT_FALSE(doc->m_bAutoDelete);
    EXPECT_EQ(view->updates.size(), updatesBefore) << "a visible view needs no first update";

    // The user closes the only window: a hidden frame takes its place.
    hooks.visibleFrames.clear();
    // The visible set was emptied first, so the replacement frame could not pass for visible even
    // if it were allocated at the address of the destroyed one.
    first->DestroyWindow();
    ASSERT_EQ(windows.docTemplate.GetDocumentCount(), 1u);
    ASSERT_EQ(doc->GetViews().size(), 1u);
    EXPECT_EQ(windows.frames, 2);
    EXPECT_EQ(windows.log.Count("frame2:initial-update:hidden"), 1);
    // Silent mode is switched on while the hidden frame is made and switched back afterwards.
    EXPECT_EQ(hooks.silentChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(hooks.silent);
    auto* hiddenView = static_cast<RecordingView*>(doc->GetFirstView());
    EXPECT_EQ(hiddenView->updates.size(), 1u) << "the first update reaches the new view";
    // Visible here does not mean a window on the screen: the one frame is hidden, and the
    // references alone make the answer true.
    EXPECT_TRUE(doc->IsVisible()) << "problems reference it";

    doc->ReleaseProblemReference();
    EXPECT_EQ(windows.docTemplate.GetDocumentCount(), 1u);
    doc->ReleaseProblemReference();  // the last one: closes at once
    EXPECT_EQ(windows.docTemplate.GetDocumentCount(), 0u);
    EXPECT_EQ(windows.log.Count("frame2:destroy"), 1);
    // Closing after the last release destroys the hidden frame without making another one in its
    // place, so the count stays at 2.
    EXPECT_EQ(windows.frames, 2);
}

TEST(DataDocLifetime, VisibleFrameKeepsDocumentOpenAfterRelease) {
    DataHooks hooks;
    DataWindows windows;
    CDataDoc* doc = windows.Open();
    FakeFrame* frame = DataWindows::FrameOf(doc);
    hooks.visibleFrames.insert(frame);
    doc->AddProblemReference();
    // The count returns to 0, but a visible frame remains, so the document stays open and gets its
    // auto-delete flag back. From then on it behaves like any document the user opened, and losing
    // its window closes it with no hidden replacement.
    doc->ReleaseProblemReference();
    EXPECT_EQ(windows.docTemplate.GetDocumentCount(), 1u) << "the user keeps it";
    EXPECT_TRUE(doc->m_bAutoDelete);
    frame->DestroyWindow();  // closing the window now closes the document
    EXPECT_EQ(windows.docTemplate.GetDocumentCount(), 0u);
    EXPECT_EQ(windows.frames, 1);
}

TEST(DataDocLifetime, HiddenViewsGetFirstUpdateOnFirstReference) {
    DataHooks hooks;
    DataWindows windows;
    CDataDoc* doc = windows.Open();
    // Nothing is in the visible set, so the frame counts as hidden and its view is due a first
    // update when a problem starts to use the document.
    auto* view = static_cast<RecordingView*>(doc->GetFirstView());
    const std::size_t before = view->updates.size();
    doc->AddProblemReference();
    EXPECT_EQ(view->updates.size(), before + 1);
    doc->AddProblemReference();
    EXPECT_EQ(view->updates.size(), before + 1) << "only the step from 0 to 1";
    doc->ReleaseProblemReference();
    // The second release brings the count from 1 to 0 with no visible frame, which closes the
    // document, so neither doc nor view may be used afterwards.
    doc->ReleaseProblemReference();
    EXPECT_EQ(windows.docTemplate.GetDocumentCount(), 0u);
}

TEST(DataDocLifetime, ClosingWhileReferencedKeepsTheDocument) {
    DataHooks hooks;
    DataWindows windows;
    CDataDoc* doc = windows.Open();
    doc->GetLabelList(0)->Add("Core", LabelBody{3});
    doc->AddProblemReference();
    // Unlike closing just the window, this takes the document out of the template and makes no
    // hidden frame. The object itself survives, because the reference has switched auto-delete
    // off, and it now belongs to its remaining reference.
    doc->OnCloseDocument();  // the user closes the document itself
    EXPECT_EQ(windows.log.Count("frame1:destroy"), 1);
    EXPECT_EQ(windows.frames, 1) << "no frame is made while the document closes";
    EXPECT_EQ(windows.docTemplate.GetDocumentCount(), 0u);
    ASSERT_NE(doc->FindLabel("Core", 0), nullptr) << "the problem still reads its labels";
    doc->ReleaseProblemReference();  // deletes it; the sanitizer sees any leak
}

TEST(DataDocLifetime, CloseAllFramesLeavesAHiddenFrameWhileReferenced) {
    DataHooks hooks;
    DataWindows windows;
    CDataDoc* doc = windows.Open();
    hooks.visibleFrames.insert(DataWindows::FrameOf(doc));
    doc->AddProblemReference();
    // Closes the windows but not the document, so the reference makes a hidden frame take over and
    // the template still lists the document until the release below.
    doc->CloseAllFrames();
    EXPECT_EQ(windows.log.Count("frame1:destroy"), 1);
    EXPECT_EQ(windows.frames, 2);
    EXPECT_EQ(doc->GetViews().size(), 1u);
    doc->ReleaseProblemReference();
    EXPECT_EQ(windows.docTemplate.GetDocumentCount(), 0u);
}

// ---------------------------------------------------------------------------
// Opening and saving

TEST(DataDocOpen, MissingFile) {
    test_support::TempDir dir;
    // The question is asked when the document is neither opened silently nor embedded. The last
    // two rows set the answer to Cancel and still open, which shows that the answer plays no part
    // there.
    struct Row {
        const char* name;
        bool silent;
        bool embedded;
        int answer;
        bool asked;
        bool opened;
    } rows[] = {
        {"asked, OK", false, false, IDOK, true, true},
        {"asked, Cancel", false, false, IDCANCEL, true, false},
        {"silent", true, false, IDCANCEL, false, true},
        {"embedded", false, true, IDCANCEL, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new object for each row starts with no recorded messages, so the count checked below
        // belongs to this row.
        DataHooks hooks;
        hooks.silent = row.silent;
        hooks.answer = row.answer;
        auto doc = NewDoc(0);
        doc->m_bEmbedded = row.embedded;
        const std::string path = dir.File("missing.dat");
        EXPECT_EQ(doc->OnOpenDocument(path), row.opened);
        ASSERT_EQ(hooks.messages.size(), row.asked ? 1u : 0u);
        if (row.asked) {
            EXPECT_EQ(hooks.messages[0].id, kMsgCreateDataFile);
            EXPECT_NE(hooks.messages[0].text.find(path), std::string::npos);
            EXPECT_EQ(hooks.messages[0].style & kDataMsgOkCancel, kDataMsgOkCancel);
        }
        if (row.opened) {
            // Compares as paths rather than as text, so a stored path written in another form is
            // accepted.
            EXPECT_TRUE(SameDocumentPath(doc->GetPathName(), path));
            EXPECT_FALSE(doc->IsModified());
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written before a save";
    }
}

TEST(DataDocOpen, SaveGoesToThePathOrAsks) {
    DataHooks hooks;
    doctest_objects::HookScope framework;
    test_support::TempDir dir;
    auto doc = NewDoc(8);
    // Gives the document a change to save, so the cleared flag after saving means something.
    doc->NewLabel(0);
    std::vector<std::string> asked;
    DocumentHooks().askSavePath = [&](const CDocument&) {
        asked.push_back("asked");
        return dir.File("chosen.dat");
    };
    EXPECT_TRUE(doc->DoFileSave()) << "an untitled document asks for a path";
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir.File("chosen.dat")));
    EXPECT_FALSE(doc->IsModified());

    doc->NewLabel(1);
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_EQ(asked.size(), 1u) << "a document with a writable path saves there";
    // Reads the file back into a second document of the same kind. The label in list 1 was made
    // after the first save, so finding it proves that the second save reached the file. It has no
    // number although list 0 also holds a "New label", because names are unique within one list.
    auto loaded = NewDoc(8);
    ASSERT_TRUE(loaded->OnOpenDocument(dir.File("chosen.dat")));
    EXPECT_NE(loaded->FindLabel("New label", 1), nullptr);
}

}  // namespace

// The labels of a data document as a script drives them (IDispatch by
// name): listing and finding labels, adding, renaming, copying and removing
// them, the property sheet through Edit, and what held labels and
// collections answer once their record or document is gone.

#include "automation/labels/labels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/document_objects.h"
#include "data/data_docs.h"
#include "data/label_kinds.h"
#include "data/labels_electro.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "problem/app_services.h"
#include "tests/automation/automation_test_support.h"

namespace labels_test {

using namespace Automation;
using test_support::Invoke;
using test_support::ScriptResult;

// The failure code of resource error `id`.
constexpr HRESULT IdError(unsigned id) { return static_cast<HRESULT>(0x80040000u + id); }
// The codes are built from the id: 10000 gives 0x80042710.
constexpr HRESULT kIndexEmpty = IdError(10000);
constexpr HRESULT kIndexOutOfRange = IdError(10001);
constexpr HRESULT kBadLabelKind = IdError(10012);
constexpr HRESULT kCannotCopy = IdError(10018);
constexpr HRESULT kNameTaken = IdError(10019);
// Expected in two cases: from a label whose record was removed, and from a collection whose
// document was destroyed.
constexpr HRESULT kDocumentGone = IdError(10032);
constexpr HRESULT kOtherDataKind = IdError(10061);

// Returns the result by value, so that a call can be nested in an expression and its value taken
// directly.
ScriptResult Script(IDispatch* object, const std::string& name, std::uint16_t flags,
                    std::vector<Variant> args = {}) {
    ScriptResult result;
    Invoke(result, object, name, flags, std::move(args));
    return result;
}
// Both flags are passed, as script engines do when the syntax doesn't tell a property read from a
// method call. This lets the same helper read Count and call Add.
ScriptResult GetMember(IDispatch* object, const std::string& name, std::vector<Variant> args = {}) {
    return Script(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
}
ScriptResult PutMember(IDispatch* object, const std::string& name, Variant value) {
    return Script(object, name,
                  value.vt == VT_DISPATCH ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                  {std::move(value)});
}
// The member's own code, also when it came back as an exception.
HRESULT CodeOf(const ScriptResult& result) {
    return result.hr == DISP_E_EXCEPTION ? result.info.scode : result.hr;
}
// A value of another type and a null object both come back as null, so callers have one test for
// "no object".
ComPtr<IDispatch> DispatchOf(const Variant& value) {
    if (value.vt != VT_DISPATCH || value.pdispVal == nullptr) return nullptr;
    return ComPtr<IDispatch>(value.pdispVal);
}
// The marker differs from the empty string, so a failed read can't pass for an empty name.
std::string Text(const Variant& value) {
    return value.vt == VT_BSTR ? Utf8FromBstr(value.bstrVal) : std::string("<not text>");
}
std::string NameOf(IDispatch* label) { return Text(GetMember(label, "Name").value); }

Variant Str(const std::string& text) {
    Variant value;
    value.vt = VT_BSTR;
    value.bstrVal = BstrFromUtf8(text);
    return value;
}

// A data document of a problem kind with labels, and its object.
class LabelsTest : public ::testing::Test {
  protected:
    // Runs before each test of the fixture, so both registrations have to stand being repeated in
    // one process.
    void SetUp() override {
        InstallDocumentObjects();
        RegisterLabelKinds();
    }
    // The hook is reached through a global accessor, while the functions set by the Edit test
    // capture locals by reference. Clearing it keeps a later test from calling into a finished
    // one.
    void TearDown() override { GetDataDocHooks().runLabelSheet = {}; }

    std::unique_ptr<CDataDoc> NewDoc(int problemKind) {
        auto doc = CreateDataDocument(problemKind, true);
        // The caller's unique_ptr is the owner; the document must not delete itself as well.
        doc->m_bAutoDelete = false;
        return doc;
    }
    // Writes to the document's list directly, past the automation objects, and leaves the modified
    // flag clear; the Remove test depends on that. The list argument is a position from 0 to 2,
    // not a label kind.
    static DataEditor::Item& AddRecord(CDataDoc& doc, int list, const std::string& name,
                                       LabelBody body = {}) {
        return doc.GetLabelList(list)->Add(name, std::move(body));
    }
    // Takes the label kind as scripts see it, from 1 to 3, which is 3 minus the list position.
    // EXPECT is used because ASSERT can't be used in a function that returns a value.
    static ComPtr<IDispatch> Labels(CDataDoc& doc, std::int32_t kind) {
        ComPtr<Corvane::IDataDoc> object;
        EXPECT_EQ(GetDocumentObject(doc, object.Receive()), S_OK);
        ComPtr<Corvane::Labels> labels;
        EXPECT_EQ(object->get_Labels(kind, labels.Receive()), S_OK);
        return labels.As<IDispatch>();
    }
    // Encodes the node data into the generic body that a list record stores; the Edit test decodes
    // it again to see what was saved.
    static LabelBody VoltageBody(float volts) {
        NodeBody body;
        body.kind = NodeBody::dirichlet;
        body.value.SetValue(volts);
        LabelBody out;
        body.Encode(out);
        return out;
    }
};

TEST_F(LabelsTest, ItemFindsByPositionAndExactNameAndRefusesEmptyAndZero) {
    auto doc = NewDoc(0);
    AddRecord(*doc, 0, "Iron");
    AddRecord(*doc, 0, "iron");
    // This name competes with a position: the text "2" must find the second record, "iron", and
    // not this third one.
    AddRecord(*doc, 0, "2");
    ComPtr<IDispatch> labels = Labels(*doc, 3);

    struct Row {
        const char* name;
        Variant index;
        HRESULT code;
        const char* found;  // null: no object
    };
    Variant empty;
    // A miss is not an error: an unknown name, or position 4 of 3, succeeds without an object.
    // Positions below 1 and empty indexes fail with a code. Two names that differ only in case
    // show that the match is exact.
    const Row rows[] = {
        {"first by position", Variant(std::int32_t(1)), S_OK, "Iron"},
        {"text of digits is a position", Str("2"), S_OK, "iron"},
        {"exact name", Str("iron"), S_OK, "iron"},
        {"other case", Str("Iron"), S_OK, "Iron"},
        {"unknown name", Str("Copper"), S_OK, nullptr},
        {"past the end", Variant(std::int32_t(4)), S_OK, nullptr},
        {"position 0", Variant(std::int32_t(0)), kIndexOutOfRange, nullptr},
        {"negative", Variant(std::int32_t(-3)), kIndexOutOfRange, nullptr},
        {"empty text", Str(""), kIndexEmpty, nullptr},
        {"empty variant", empty, kIndexEmpty, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptResult item = GetMember(labels.Get(), "Item", {row.index});
        EXPECT_EQ(CodeOf(item), row.code);
        ComPtr<IDispatch> label = DispatchOf(item.value);
        if (row.found == nullptr) {
            EXPECT_FALSE(label);
        } else {
            ASSERT_TRUE(label);
            EXPECT_EQ(NameOf(label.Get()), row.found);
        }
    }
    EXPECT_EQ(GetMember(labels.Get(), "Count").value.lVal, 3);
    EXPECT_EQ(GetMember(labels.Get(), "Kind").value.lVal, 3);
}

TEST_F(LabelsTest, EachKindListsItsOwnRecordsAndEnumerationAgreesWithItem) {
    auto doc = NewDoc(0);
    AddRecord(*doc, 0, "Air");
    AddRecord(*doc, 1, "Plate");
    AddRecord(*doc, 1, "Ground");
    AddRecord(*doc, 2, "Tip", VoltageBody(5));
    struct Row {
        std::int32_t kind;
        std::vector<std::string> names;
    };
    // The rows run against the list order: kind 3 reads list 0, kind 2 list 1 and kind 1 list 2.
    for (const Row& row : {Row{3, {"Air"}}, Row{2, {"Plate", "Ground"}}, Row{1, {"Tip"}}}) {
        SCOPED_TRACE(row.kind);
        ComPtr<IDispatch> labels = Labels(*doc, row.kind);
        ComPtr<IEnumVARIANT> items;
        // The enumerator is returned as a plain IUnknown and not as an IDispatch, so DispatchOf
        // finds nothing in it.
        ASSERT_EQ(DispatchOf(GetMember(labels.Get(), "_NewEnum").value), nullptr);
        ScriptResult enumerator = GetMember(labels.Get(), "_NewEnum");
        ASSERT_EQ(enumerator.value.vt, VT_UNKNOWN);
        ASSERT_EQ(enumerator.value.punkVal->QueryInterface(
                      IID_IEnumVARIANT, reinterpret_cast<void**>(items.Receive())),
                  S_OK);
        std::vector<std::string> walked;
        Variant next;
        std::uint32_t fetched = 0;
        // Next answers S_FALSE once fewer items are left than were asked for, which ends the walk.
        while (items->Next(1, &next, &fetched) == S_OK) {
            walked.push_back(NameOf(next.pdispVal));
            // Releases the label before the next round, because Next overwrites the variant
            // without clearing it.
            VariantClear(&next);
        }
        EXPECT_EQ(walked, row.names);
        for (std::size_t i = 0; i < row.names.size(); ++i) {
            // Item counts from 1, so name 0 of the row is asked for as position 1.
            ComPtr<IDispatch> label =
                DispatchOf(GetMember(labels.Get(), "Item", {Variant(std::int32_t(i + 1))}).value);
            ASSERT_TRUE(label);
            EXPECT_EQ(NameOf(label.Get()), row.names[i]);
            EXPECT_EQ(GetMember(label.Get(), "Kind").value.lVal, row.kind);
        }
    }
    ComPtr<Corvane::IDataDoc> object;
    ASSERT_EQ(GetDocumentObject(*doc, object.Receive()), S_OK);
    // 0 and 4 lie just outside the valid range of 1 to 3. The refusal must also leave the output
    // pointer null.
    for (std::int32_t bad : {0, 4, -1}) {
        ComPtr<Corvane::Labels> labels;
        EXPECT_EQ(object->get_Labels(bad, labels.Receive()), kBadLabelKind) << bad;
        EXPECT_FALSE(labels);
    }
}

TEST_F(LabelsTest, AddNamesUniquelyWithinSixteenBytesAndMarksTheDocument) {
    auto doc = NewDoc(0);
    ComPtr<IDispatch> labels = Labels(*doc, 2);
    ComPtr<IDispatch> first = DispatchOf(GetMember(labels.Get(), "Add").value);
    // The default name is already taken by the first label, so this one gets a number, starting at
    // 2.
    ComPtr<IDispatch> second = DispatchOf(GetMember(labels.Get(), "Add").value);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(NameOf(first.Get()), "New label");
    EXPECT_EQ(NameOf(second.Get()), "New label (2)");
    EXPECT_TRUE(doc->IsModified());
    // Looks in list 1, where kind 2 keeps its records, to show that the label reached the document
    // and not just the returned object.
    EXPECT_NE(doc->FindLabel("New label (2)", 1), nullptr);

    // A copy of a 16-byte name keeps 16 bytes with its suffix.
    AddRecord(*doc, 1, "ABCDEFGHIJKLMNOP");
    ComPtr<IDispatch> full =
        DispatchOf(GetMember(labels.Get(), "Item", {Str("ABCDEFGHIJKLMNOP")}).value);
    ASSERT_TRUE(full);
    ComPtr<IDispatch> copy =
        DispatchOf(Script(labels.Get(), "AddCopy", DISPATCH_METHOD, {Variant(full.Get())}).value);
    ASSERT_TRUE(copy);
    // The suffix " (2)" takes 4 bytes, so the 16-byte name is cut to its first 12, A to L, before
    // it is appended.
    EXPECT_EQ(NameOf(copy.Get()), "ABCDEFGHIJKL (2)");
}

TEST_F(LabelsTest, NamePutTrimsCutsAndRefusesAnotherLabelsName) {
    auto doc = NewDoc(0);
    AddRecord(*doc, 0, "Air");
    AddRecord(*doc, 0, "Iron");
    ComPtr<IDispatch> labels = Labels(*doc, 3);
    ComPtr<IDispatch> air = DispatchOf(GetMember(labels.Get(), "Item", {Str("Air")}).value);
    ASSERT_TRUE(air);

    struct Row {
        const char* name;
        std::string put;
        HRESULT code;
        std::string stored;
        bool modifies;
    };
    // "é" is two bytes: a cut never splits it.
    const Row rows[] = {
        {"white space trimmed", "  Vacuum\t", S_OK, "Vacuum", true},
        {"same name", "Vacuum", S_OK, "Vacuum", false},
        {"kept to 16 bytes", "ABCDEFGHIJKLMNOPQRST", S_OK, "ABCDEFGHIJKLMNOP", true},
        {"cut at a character", "ABCDEFGHIJKLMNO\xC3\xA9", S_OK, "ABCDEFGHIJKLMNO", true},
        {"another label's name", "Iron", kNameTaken, "ABCDEFGHIJKLMNO", false},
        {"empty after trimming", "   ", S_FALSE, "ABCDEFGHIJKLMNO", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so that the flag read below tells about this put alone.
        doc->SetModifiedFlag(false);
        EXPECT_EQ(CodeOf(PutMember(air.Get(), "Name", Str(row.put))), row.code);
        EXPECT_EQ(NameOf(air.Get()), row.stored);
        // Looks the record up in the document itself, so a name changed just in the label object
        // would be noticed.
        EXPECT_NE(doc->FindLabel(row.stored, 0), nullptr);
        // The other label must survive all puts, above all the one that tries to take its name.
        EXPECT_NE(doc->FindLabel("Iron", 0), nullptr);
        EXPECT_EQ(doc->IsModified(), row.modifies);
    }
}

TEST_F(LabelsTest, AddCopyCopiesTheBodyAndRefusesOtherKindsAndDataKinds) {
    auto doc = NewDoc(0);
    const LabelBody tip = VoltageBody(5);
    AddRecord(*doc, 2, "Tip", tip);
    AddRecord(*doc, 0, "Air");
    ComPtr<IDispatch> vertices = Labels(*doc, 1);
    ComPtr<IDispatch> blocks = Labels(*doc, 3);
    ComPtr<IDispatch> source = DispatchOf(GetMember(vertices.Get(), "Item", {Str("Tip")}).value);
    ASSERT_TRUE(source);

    ScriptResult copy = Script(vertices.Get(), "AddCopy", DISPATCH_METHOD, {Variant(source.Get())});
    ASSERT_EQ(copy.hr, S_OK);
    // The source sits in the same collection and holds the name "Tip", so the copy is numbered.
    EXPECT_EQ(NameOf(DispatchOf(copy.value).Get()), "Tip (2)");
    ASSERT_NE(doc->FindLabel("Tip (2)", 2), nullptr);
    EXPECT_EQ(doc->FindLabel("Tip (2)", 2)->body, tip);

    auto other = NewDoc(0);
    ScriptResult across =
        Script(Labels(*other, 1).Get(), "AddCopy", DISPATCH_METHOD, {Variant(source.Get())});
    EXPECT_EQ(across.hr, S_OK);
    // In the second document the name is free, so the copy keeps it without a suffix. Copying
    // across documents works as long as the data kind is the same.
    EXPECT_EQ(other->FindLabel("Tip", 2)->body, tip);

    struct Row {
        const char* name;
        ComPtr<IDispatch> target;
        HRESULT code;
    };
    auto heat = NewDoc(2);
    // The first target has the source's data kind but another label kind; the second has the same
    // label kind but another data kind. Each mismatch has its own code.
    const Row rows[] = {
        {"vertex into blocks", blocks, kCannotCopy},
        {"into another data kind", Labels(*heat, 1), kOtherDataKind},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Adds up both possible targets, so one comparison serves both rows: one block record in
        // the first document plus none in the other gives 1.
        const int before = doc->GetLabelList(0)->GetCount() + heat->GetLabelList(2)->GetCount();
        ScriptResult refused =
            Script(row.target.Get(), "AddCopy", DISPATCH_METHOD, {Variant(source.Get())});
        EXPECT_EQ(CodeOf(refused), row.code);
        EXPECT_FALSE(DispatchOf(refused.value));
        EXPECT_EQ(doc->GetLabelList(0)->GetCount() + heat->GetLabelList(2)->GetCount(), before);
    }
}

TEST_F(LabelsTest, RemoveOfAnUnknownNameChangesNothingAndAHeldLabelThenAnswersGone) {
    auto doc = NewDoc(0);
    AddRecord(*doc, 1, "Plate");
    ComPtr<IDispatch> labels = Labels(*doc, 2);
    ComPtr<IDispatch> plate = DispatchOf(GetMember(labels.Get(), "Item", {Str("Plate")}).value);
    ASSERT_TRUE(plate);

    // S_FALSE is a success code, so a script that removes an unknown name gets no exception.
    EXPECT_EQ(Script(labels.Get(), "Remove", DISPATCH_METHOD, {Str("Ground")}).hr, S_FALSE);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Script(labels.Get(), "Remove", DISPATCH_METHOD, {Str("Plate")}).hr, S_OK);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->FindLabel("Plate", 1), nullptr);
    // The label object is still alive through this reference although its record is gone. It must
    // notice that and answer with an error instead of reading the removed record.
    EXPECT_EQ(CodeOf(GetMember(plate.Get(), "Name")), kDocumentGone);
    EXPECT_EQ(CodeOf(GetMember(plate.Get(), "Content")), kDocumentGone);

    // Destroys the document while the collection is still held. Reading and adding must both fail
    // cleanly from then on.
    doc.reset();
    EXPECT_EQ(CodeOf(GetMember(labels.Get(), "Count")), kDocumentGone);
    EXPECT_EQ(CodeOf(Script(labels.Get(), "Add", DISPATCH_METHOD)), kDocumentGone);
}

TEST_F(LabelsTest, EditAnswersWhetherTheSheetChangedTheRecord) {
    auto doc = NewDoc(0);
    AddRecord(*doc, 2, "Tip", VoltageBody(5));
    // The collection is a temporary that is released at the end of this statement, so the label
    // has to work without it.
    ComPtr<IDispatch> tip =
        DispatchOf(GetMember(Labels(*doc, 1).Get(), "Item", {Str("Tip")}).value);
    ASSERT_TRUE(tip);

    struct Row {
        const char* name;
        bool ok;
        VARIANT_BOOL answer;
        float stored;
    };
    // Cancel comes first and must leave 5, so the second row starts from the original value and
    // its 7 can come from that row alone.
    for (const Row& row : {Row{"cancel", false, VARIANT_FALSE, 5.0f},
                           Row{"ok after a change", true, VARIANT_TRUE, 7.0f}}) {
        SCOPED_TRACE(row.name);
        GetDataDocHooks().runLabelSheet = [&](CDataDoc&, DataEditor::Item&,
                                              LabelProperties& properties, const ProblemSummary&) {
            // The sheet's properties arrive as a base class. The value is written even when the
            // row cancels, so the first row proves that an edit is dropped unless the hook returns
            // true.
            auto* node = dynamic_cast<LabelRecordOf<NodeBody>*>(&properties);
            if (node != nullptr) node->record.value.SetValue(7.0f);
            return row.ok;
        };
        doc->SetModifiedFlag(false);
        ScriptResult edit = Script(tip.Get(), "Edit", DISPATCH_METHOD);
        ASSERT_EQ(edit.hr, S_OK);
        EXPECT_EQ(edit.value.boolVal, row.answer);
        // Decodes the document's record afresh, so the check sees what was saved and not what the
        // sheet held.
        NodeBody stored;
        stored.Decode(*doc->FindLabel("Tip", 2));
        EXPECT_EQ(stored.value.PlainValue(), row.stored);
        EXPECT_EQ(doc->IsModified(), row.ok);
    }

    // Unattended, no sheet is shown: False, and nothing changes.
    bool shown = false;
    // Would report a change if it were called, so both the flag and the answer of Edit would give
    // it away.
    GetDataDocHooks().runLabelSheet = [&](CDataDoc&, DataEditor::Item&, LabelProperties&,
                                          const ProblemSummary&) {
        shown = true;
        return true;
    };
    ProblemSpace::AppServices& services = ProblemSpace::AppServices::Instance();
    // SetUnattended returns the previous state. It is put back right after the call and before the
    // checks, because the services object is shared by the whole process.
    const bool was = services.SetUnattended(true);
    ScriptResult quiet = Script(tip.Get(), "Edit", DISPATCH_METHOD);
    services.SetUnattended(was);
    EXPECT_EQ(quiet.hr, S_OK);
    EXPECT_EQ(quiet.value.boolVal, VARIANT_FALSE);
    EXPECT_FALSE(shown);
}

}  // namespace labels_test

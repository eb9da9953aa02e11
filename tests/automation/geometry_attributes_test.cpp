// Attributes of a model through the objects: the lifetime of values, one
// object per value, removal, clearing as one undo step, identity checks and
// what a saved model keeps.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/geometry/attribute_objects.h"
#include "tests/automation/geometry_test_support.h"

namespace geometry_test {
namespace {

// A client's own object with the Attribute interface: the members that
// need this program's values must refuse it.
class ForeignAttribute : public DispatchImpl<ForeignAttribute, Corvane::Attribute> {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Attribute>(this, iid);
    }
    // Succeeds with an empty value, so the object works as an attribute in its own right. A
    // refusal must therefore come from whose object it is, not from a call that fails.
    HRESULT get_Value(VARIANT* value) override {
        VariantInit(value);
        return S_OK;
    }
    HRESULT put_Value(VARIANT) override { return S_OK; }
};

class AttributesTest : public GeometryFixture {
  protected:
    // Every test starts with a unit square, which supplies the vertex, the block and the edges 1
    // to 4 that the tests pick by position.
    void SetUp() override {
        GeometryFixture::SetUp();
        Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    }
    // Asks the model for the group each time. Tests call it again after a clear or an undo, when a
    // group object taken earlier may no longer stand for the group in the model.
    ComPtr<Corvane::Attributes> Group(const char* name) {
        ComPtr<Corvane::Attributes> group;
        BStr text(name);
        EXPECT_EQ(Model()->get_Attributes(text.Get(), group.Receive()), S_OK);
        return group;
    }
    // Starts at -1, which is no possible count, so a call that left the number alone would show.
    static std::int32_t CountOf(Corvane::Attributes* group) {
        std::int32_t n = -1;
        EXPECT_EQ(group->get_Count(&n), S_OK);
        return n;
    }
    // An empty Variant means that no value is put after the add. Keep the returned pointer or
    // assign it to a shape: an unassigned value disappears from the group when its last object is
    // released.
    static ComPtr<Corvane::Attribute> Add(Corvane::Attributes* group, Variant value) {
        ComPtr<Corvane::Attribute> attribute;
        EXPECT_EQ(group->Add(attribute.Receive()), S_OK);
        if (attribute && value.vt != VT_EMPTY) EXPECT_EQ(attribute->put_Value(value), S_OK);
        return attribute;
    }
    // The fatal assertion leaves only this helper, not the test that called it, so a failed
    // assignment is reported and the test goes on.
    static void Assign(Corvane::Shape* shape, const char* group, Corvane::Attribute* value) {
        BStr name(group);
        ASSERT_EQ(shape->put_Attribute(name.Get(), value), S_OK);
    }
    // Pass S_FALSE as expected to check that the shape has no value in the group; the returned
    // pointer is then of no use.
    static ComPtr<Corvane::Attribute> ValueOf(Corvane::Shape* shape, const char* group,
                                              HRESULT expected = S_OK) {
        BStr name(group);
        ComPtr<Corvane::Attribute> value;
        EXPECT_EQ(shape->get_Attribute(name.Get(), value.Receive()), expected);
        return value;
    }
    // A failed read or a value that is not text gives a marker, so bstrVal is read only when the
    // type says it is a string.
    static std::string Text(Corvane::Attribute* attribute) {
        Variant value;
        if (attribute->get_Value(&value) != S_OK || value.vt != VT_BSTR) return "<none>";
        return Utf8FromBstr(value.bstrVal);
    }
    // COM promises the same IUnknown pointer for one object whichever interface is asked, so two
    // results can be compared to tell whether they are one object. The reference is released on
    // return: use the result only for comparison, while the caller still holds the object.
    static IUnknown* Identity(IUnknown* object) {
        ComPtr<IUnknown> unknown;
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.Receive()));
        return unknown.Get();
    }
};

TEST_F(AttributesTest, ValuesLiveWhileAssignedOrHeld) {
    ComPtr<Corvane::Attributes> group = Group("material");
    EXPECT_EQ(CountOf(group.Get()), 0);
    ComPtr<Corvane::Attribute> first = Add(group.Get(), Variant("iron"));
    ComPtr<Corvane::Attribute> second = Add(group.Get(), Variant("air"));
    EXPECT_EQ(CountOf(group.Get()), 2);
    ComPtr<Corvane::Attribute> third;
    // Position 3 of a group with two values is an error here, unlike the windows collection, which
    // answers S_FALSE for a position out of range.
    EXPECT_EQ(group->Item(3, third.Receive()), static_cast<HRESULT>(0x80042711));
    EXPECT_FALSE(third);

    // An unassigned value goes with its object.
    second = nullptr;
    EXPECT_EQ(CountOf(group.Get()), 1);

    // An assigned one stays, and its object comes back the same.
    ComPtr<Corvane::Shape> vertex = Item(Vertices().Get(), 1);
    Assign(vertex.Get(), "material", first.Get());
    // The last pointer of the test goes, but the vertex still carries the value, so the count
    // stays at 1.
    first = nullptr;
    EXPECT_EQ(CountOf(group.Get()), 1);
    ComPtr<Corvane::Attribute> again;
    ASSERT_EQ(group->Item(1, again.Receive()), S_OK);
    EXPECT_EQ(Text(again.Get()), "iron");
    // The value is reached by two routes, through the group and through the vertex, while both
    // pointers are held. They must meet in one object.
    ComPtr<Corvane::Attribute> fromVertex = ValueOf(vertex.Get(), "material");
    EXPECT_EQ(Identity(fromVertex.Get()), Identity(again.Get()));
    // Another group of the vertex has no value.
    ValueOf(vertex.Get(), "colour", S_FALSE);
}

// One value sits on edges 1 to 3. A single Remove has to clear all three assignments, since the
// value itself leaves the model.
TEST_F(AttributesTest, RemoveTakesTheValueOffEveryShape) {
    ComPtr<Corvane::Attributes> group = Group("boundary");
    ComPtr<Corvane::Attribute> value = Add(group.Get(), Variant("fixed"));
    ComPtr<Corvane::ShapeRange> edges = Edges();
    for (std::int32_t i = 1; i <= 3; ++i)
        Assign(Item(edges.Get(), i).Get(), "boundary", value.Get());
    // The range is taken before the removal and counted again after it: it must fall from 3 to 0
    // without being asked for anew, so it follows the model and is no fixed list.
    ComPtr<Corvane::ShapeRange> tagged;
    ASSERT_EQ(Shapes()->Attributed(value.Get(), tagged.Receive()), S_OK);
    EXPECT_EQ(Count(tagged.Get()), 3);

    EXPECT_EQ(group->Remove(value.Get()), S_OK);
    for (std::int32_t i = 1; i <= 3; ++i) ValueOf(Item(edges.Get(), i).Get(), "boundary", S_FALSE);
    Variant gone;
    // The object outlives its value. It can still be called, but answers S_FALSE as it has nothing
    // left to read.
    EXPECT_EQ(value->get_Value(&gone), S_FALSE);
    EXPECT_EQ(CountOf(group.Get()), 0);
    EXPECT_EQ(Count(tagged.Get()), 0);
    // A value already removed is a harmless S_FALSE, while a null pointer is an error of the
    // caller.
    EXPECT_EQ(group->Remove(value.Get()), S_FALSE);
    EXPECT_EQ(group->Remove(nullptr), E_POINTER);
}

TEST_F(AttributesTest, ClearIsOneUndoStepAndForgetsTheGroup) {
    ComPtr<Corvane::Attributes> group = Group("zone");
    ComPtr<Corvane::ShapeRange> edges = Edges();
    // Each pointer is released at the end of its round, yet the values stay because the edges
    // carry them: edge 1 has 1.0, edge 2 has 2.0 and so on.
    for (std::int32_t i = 1; i <= 4; ++i) {
        ComPtr<Corvane::Attribute> value = Add(group.Get(), Variant(static_cast<double>(i)));
        Assign(Item(edges.Get(), i).Get(), "zone", value.Get());
    }
    // No shape carries this fifth value; it counts only while this pointer is held.
    ComPtr<Corvane::Attribute> held = Add(group.Get(), Variant("held"));
    ASSERT_EQ(CountOf(group.Get()), 5);
    // A user's edit closes the script's step, so Clear undoes on its own.
    ModelSpace::EditContext view;
    view.grouping = 1;
    doc->BeginOperation(std::make_unique<ModelSpace::AddNodeOperation>(), view);
    doc->EndOperation();
    // Counted after the user's edit, so the difference below belongs to Clear alone.
    const std::int32_t entries = doc->history.count;

    EXPECT_EQ(group->Clear(), S_OK);
    EXPECT_EQ(doc->history.count, entries + 1);
    EXPECT_EQ(CountOf(group.Get()), 0);
    ComPtr<Corvane::Attribute> none;
    // The group object used for Clear is spent: it has no items, adds nothing and has nothing to
    // clear a second time. The name can be asked for again and gives an empty group.
    EXPECT_EQ(group->Item(1, none.Receive()), static_cast<HRESULT>(0x80042711));
    EXPECT_EQ(group->Add(none.Receive()), S_FALSE);
    EXPECT_EQ(group->Clear(), S_FALSE);
    EXPECT_EQ(CountOf(Group("zone").Get()), 0);
    Variant value;
    EXPECT_EQ(held->get_Value(&value), S_FALSE);

    ASSERT_TRUE(doc->Undo());
    // Undo brings back all five values, the one without a shape included. The group is fetched by
    // name again, because the old object was cut off by Clear.
    EXPECT_EQ(CountOf(Group("zone").Get()), 5);
    ComPtr<Corvane::Attribute> back = ValueOf(Item(edges.Get(), 2).Get(), "zone");
    Variant two;
    ASSERT_EQ(back->get_Value(&two), S_OK);
    // The value was put as a double, so both the type and the 2.0 of edge 2 must return.
    EXPECT_EQ(two.vt, VT_R8);
    EXPECT_EQ(two.dblVal, 2.0);
}

// An attribute is part of the model: a script's change of one marks the
// saved model modified, so that closing it asks, and undoing the change
// leaves the model as saved, as with an edit of a shape by hand.
TEST_F(AttributesTest, EveryEditMarksTheModelModifiedAndItsUndoLeavesItSaved) {
    ComPtr<Corvane::Shape> vertex = Item(Vertices().Get(), 1);
    // The temporary attribute lives until the end of the statement, so the vertex has taken the
    // value before its object is released.
    Assign(vertex.Get(), "tag", Add(Group("tag").Get(), Variant("first")).Get());
    struct Row {
        const char* name;
        // Edits the group through its objects, taken afresh: an undo
        // rebuilds the group's values, so earlier objects are let go.
        std::function<void(Corvane::Attributes* group, Corvane::Attribute* value)> edit;
    };
    // Declared outside the rows because the value added there has no shape: if its object were
    // released inside the edit, the new value would go before the checks ran.
    ComPtr<Corvane::Attribute> added;
    const Row rows[] = {
        {"a value put",
         [](Corvane::Attributes*, Corvane::Attribute* value) {
             EXPECT_EQ(value->put_Value(Variant("second")), S_OK);
         }},
        {"a value added",
         [&](Corvane::Attributes* group, Corvane::Attribute*) {
             added = Add(group, Variant("more"));
         }},
        {"a value assigned to another shape",
         [&](Corvane::Attributes*, Corvane::Attribute* value) {
             Assign(Item(Edges().Get(), 1).Get(), "tag", value);
         }},
        {"a value assigned to the model",
         [&](Corvane::Attributes*, Corvane::Attribute* value) {
             BStr name("tag");
             EXPECT_EQ(Model()->put_Attribute(name.Get(), value), S_OK);
         }},
        {"a value removed",
         [](Corvane::Attributes* group, Corvane::Attribute* value) {
             EXPECT_EQ(group->Remove(value), S_OK);
         }},
        {"the group cleared",
         [](Corvane::Attributes* group, Corvane::Attribute*) { EXPECT_EQ(group->Clear(), S_OK); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::Attributes> group = Group("tag");
        // Also checks the undo of the row before: if it had not restored the value on the vertex,
        // this pointer would be null and the test would stop here.
        ComPtr<Corvane::Attribute> value = ValueOf(vertex.Get(), "tag");
        ASSERT_TRUE(value);
        // A user's edit closes the script's step; then the model is saved.
        ModelSpace::EditContext view;
        view.grouping = 1;
        doc->BeginOperation(std::make_unique<ModelSpace::AddNodeOperation>(), view);
        doc->EndOperation();
        // Cleared after the user's edit and before the row's, so that only the row can set the
        // flag again.
        doc->SetModifiedFlag(false);
        const std::int32_t entries = doc->history.count;
        row.edit(group.Get(), value.Get());
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->history.count, entries + 1) << "one undo step";
        // One undo must take back the whole edit and also return the modified flag to its saved
        // state, as the flag was clear when the edit began.
        ASSERT_TRUE(doc->Undo());
        EXPECT_FALSE(doc->IsModified()) << "undone: as saved";
        // Undone, for the next row to start from the first value.
        added = nullptr;
    }
}

TEST_F(AttributesTest, EnumerationWalksTheValuesAndCountLeavesItsPlace) {
    ComPtr<Corvane::Attributes> group = Group("g");
    // Both pointers are kept for the whole test, as neither value is assigned to a shape and the
    // group would otherwise be empty.
    ComPtr<Corvane::Attribute> a = Add(group.Get(), Variant("a"));
    ComPtr<Corvane::Attribute> b = Add(group.Get(), Variant("b"));
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(group->get__NewEnum(unknown.Receive()), S_OK);
    ComPtr<IEnumVARIANT> items = unknown.As<IEnumVARIANT>();
    Variant slot;
    std::uint32_t fetched = 9;
    // Asking for no items succeeds and must not move the walk. The next call takes "a", and the
    // one after Count and Item takes "b", which shows that neither of them shares the walk's
    // position.
    EXPECT_EQ(items->Next(0, &slot, &fetched), S_OK);
    EXPECT_EQ(fetched, 0u);
    ASSERT_EQ(items->Next(1, &slot, &fetched), S_OK);
    EXPECT_EQ(CountOf(group.Get()), 2);
    ComPtr<Corvane::Attribute> item;
    ASSERT_EQ(group->Item(1, item.Receive()), S_OK);
    Variant next;
    ASSERT_EQ(items->Next(1, &next, &fetched), S_OK);
    EXPECT_EQ(Text(ComPtr<IDispatch>(next.pdispVal).As<Corvane::Attribute>().Get()), "b");
    Variant end;
    EXPECT_EQ(items->Next(1, &end, &fetched), S_FALSE);
    // A null target is refused with E_POINTER even though the walk has ended.
    EXPECT_EQ(items->Clone(nullptr), E_POINTER);
}

// A clone starts where its original stood and walks on by itself; a value
// added after the clone was made is met by both.
TEST_F(AttributesTest, ACloneWalksOnFromTheOriginalsPosition) {
    ComPtr<Corvane::Attributes> group = Group("g");
    // Held, as values that no shape carries live while their objects do.
    std::vector<ComPtr<Corvane::Attribute>> held;
    for (const char* text : {"a", "b", "c"}) held.push_back(Add(group.Get(), Variant(text)));
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(group->get__NewEnum(unknown.Receive()), S_OK);
    ComPtr<IEnumVARIANT> items = unknown.As<IEnumVARIANT>();
    // Gives the text of the next value, or "(end)" when the walk yields nothing or something that
    // is no object, so each step can be checked with one comparison.
    auto next = [](IEnumVARIANT* walk) -> std::string {
        Variant slot;
        std::uint32_t fetched = 0;
        if (walk->Next(1, &slot, &fetched) != S_OK || fetched != 1 || slot.vt != VT_DISPATCH)
            return "(end)";
        return Text(ComPtr<IDispatch>(slot.pdispVal).As<Corvane::Attribute>().Get());
    };
    ASSERT_EQ(next(items.Get()), "a");
    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(items->Clone(clone.Receive()), S_OK);
    ASSERT_TRUE(clone);
    EXPECT_EQ(next(clone.Get()), "b");
    EXPECT_EQ(next(clone.Get()), "c");
    // Added while the clone stands behind "c". The clone has not yet reported its end, so "d" is
    // its next value.
    held.push_back(Add(group.Get(), Variant("d")));
    EXPECT_EQ(next(clone.Get()), "d");
    EXPECT_EQ(next(clone.Get()), "(end)");
    // The original did not move with its clone.
    EXPECT_EQ(next(items.Get()), "b");
    // The original stood behind "b"; skipping one passes "c" and leaves "d" as the next value,
    // although the clone has already reached the end.
    EXPECT_EQ(items->Skip(1), S_OK);
    EXPECT_EQ(next(items.Get()), "d");
    // A clone of a clone, after a reset, starts at the first value.
    ASSERT_EQ(clone->Reset(), S_OK);
    ComPtr<IEnumVARIANT> again;
    ASSERT_EQ(clone->Clone(again.Receive()), S_OK);
    EXPECT_EQ(next(again.Get()), "a");
}

TEST_F(AttributesTest, OnlyThisProgramsAttributesAreTaken) {
    // The object comes from a temporary, so the pointer must take its own reference before the
    // statement ends.
    ComPtr<Corvane::Attribute> foreign(ComObject<ForeignAttribute>::Create().Get());
    ComPtr<Corvane::Attributes> group = Group("g");
    ComPtr<Corvane::Shape> vertex = Item(Vertices().Get(), 1);
    BStr name("g");
    ComPtr<Corvane::ShapeRange> range;
    // Each call is kept in a function and run inside the loop, so a failure is reported under the
    // name of its row and the other rows still run.
    struct Row {
        const char* name;
        std::function<HRESULT()> call;
    };
    const Row rows[] = {
        {"Remove", [&] { return group->Remove(foreign.Get()); }},
        {"a shape's Attribute put",
         [&] { return vertex->put_Attribute(name.Get(), foreign.Get()); }},
        {"the model's Attribute put",
         [&] { return Model()->put_Attribute(name.Get(), foreign.Get()); }},
        {"Attributed", [&] { return Shapes()->Attributed(foreign.Get(), range.Receive()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every entry point that takes an attribute must refuse a foreign one in the same way,
        // with the code and with a text for the user.
        EXPECT_EQ(row.call(), E_INVALIDARG);
        EXPECT_FALSE(ErrorText().empty());
    }
    // Null is not treated as a foreign object. The model has no value in this group at this point,
    // so there is nothing to take off and the answer is S_FALSE.
    EXPECT_EQ(Model()->put_Attribute(name.Get(), nullptr), S_FALSE);
    ComPtr<Corvane::Attribute> real = Add(group.Get(), Variant("x"));
    // The empty name is a group like any other.
    ComPtr<Corvane::Attribute> unnamed = Add(Group("").Get(), Variant("y"));
    BStr empty("");
    EXPECT_EQ(Model()->put_Attribute(empty.Get(), unnamed.Get()), S_OK);
    ComPtr<Corvane::Attribute> back;
    EXPECT_EQ(Model()->get_Attribute(empty.Get(), back.Receive()), S_OK);
    Variant y;
    // Fatal, because the value is read through this pointer next.
    ASSERT_NE(back.Get(), nullptr);
    EXPECT_EQ(back->get_Value(&y), S_OK);
    EXPECT_EQ(Utf8FromBstr(y.bstrVal), "y");
}

// Scripts can hold objects longer than the model exists. The group and the value are still held
// when the document goes, and each call must then answer S_FALSE instead of reaching into the
// deleted model.
TEST_F(AttributesTest, ACollectionAnswersFalseOnceItsModelHasGone) {
    ComPtr<Corvane::Attributes> group = Group("g");
    ComPtr<Corvane::Attribute> value = Add(group.Get(), Variant("kept"));
    doc->CloseWithoutDelete();
    doc.reset();
    // Starts at 7: the count must be set to 0 even though the call does not succeed fully, so a
    // script never reads a stale number.
    std::int32_t n = 7;
    EXPECT_EQ(group->get_Count(&n), S_FALSE);
    EXPECT_EQ(n, 0);
    ComPtr<Corvane::Attribute> added;
    EXPECT_EQ(group->Add(added.Receive()), S_FALSE);
    EXPECT_EQ(group->Clear(), S_FALSE);
    Variant gone;
    EXPECT_EQ(value->get_Value(&gone), S_FALSE);
}

TEST_F(AttributesTest, ASavedModelKeepsValuesAndAssignments) {
    ComPtr<Corvane::Attributes> group = Group("material");
    // Two values with four assignments: iron on edges 1 and 2, air on a block and on the model
    // itself. The checks after loading rest on this sharing.
    ComPtr<Corvane::Attribute> iron = Add(group.Get(), Variant("iron"));
    ComPtr<Corvane::Attribute> air = Add(group.Get(), Variant(1.5));
    ComPtr<Corvane::ShapeRange> edges = Edges();
    Assign(Item(edges.Get(), 1).Get(), "material", iron.Get());
    Assign(Item(edges.Get(), 2).Get(), "material", iron.Get());
    Assign(Item(Blocks().Get(), 1).Get(), "material", air.Get());
    BStr name("material");
    ASSERT_EQ(Model()->put_Attribute(name.Get(), air.Get()), S_OK);

    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "calvora_geometry_attributes.mod";
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
    // The old objects are let go before their document is destroyed, so whatever is read later
    // comes from the file.
    iron = nullptr;
    air = nullptr;
    group = nullptr;

    // Called by hand to dismantle the first document before a new one takes its place. The test
    // framework calls it once more at the end, for the document made here.
    TearDown();
    doc = std::make_unique<ModelSpace::CModelDocImpl>();
    // The unique_ptr owns the document, so it must not delete itself on closing, or it would be
    // deleted twice.
    doc->m_bAutoDelete = false;
    ASSERT_TRUE(doc->OnOpenDocument(file.string()));
    std::filesystem::remove(file);

    ComPtr<Corvane::Attribute> modelValue;
    ASSERT_EQ(Model()->get_Attribute(name.Get(), modelValue.Receive()), S_OK);
    Variant number;
    ASSERT_EQ(modelValue->get_Value(&number), S_OK);
    // The type is kept as well as the number: 1.5 comes back as a double and not as text.
    EXPECT_EQ(number.vt, VT_R8);
    EXPECT_EQ(number.dblVal, 1.5);
    // Still two values, not four: the file keeps a shared value once and does not make one for
    // each assignment.
    EXPECT_EQ(CountOf(Group("material").Get()), 2);
    ComPtr<Corvane::Attribute> reread = ValueOf(Item(Edges().Get(), 1).Get(), "material");
    ASSERT_TRUE(reread);
    EXPECT_EQ(Text(reread.Get()), "iron");
    ComPtr<Corvane::ShapeRange> tagged;
    // The value is reached through edge 1, and the search must find edge 2 as well, so both still
    // share iron.
    ASSERT_EQ(Shapes()->Attributed(reread.Get(), tagged.Receive()), S_OK);
    EXPECT_EQ(Count(tagged.Get()), 2);
    ComPtr<Corvane::Attribute> blockValue = ValueOf(Item(Blocks().Get(), 1).Get(), "material");
    // The block and the model must share one value after loading. Two equal copies would have the
    // same number but different identities, and a change to one would then miss the other.
    EXPECT_EQ(Identity(blockValue.Get()), Identity(modelValue.Get()));
}

}  // namespace
}  // namespace geometry_test

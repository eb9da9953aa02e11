// The COM classes of the study library, called the way late-bound clients
// call them: by name through the generated dispatch tables, events through
// connection points, errors as EXCEPINFO.

#include "study/ak/com/ak_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/enum_variant.h"
#include "platform/com/safearray.h"
#include "tests/automation/automation_test_support.h"

namespace {

using test_support::Get;
using test_support::Invoke;
using test_support::ScriptResult;

// Creates the object directly through the library's factory function, so these tests need no
// registry entries and no loaded module. The returned pointer owns the reference.
ComPtr<IDispatch> NewAk(const CLSID& clsid) {
    ComPtr<IDispatch> object;
    EXPECT_EQ(AK::CreateAkObject(clsid, IID_IDispatch, reinterpret_cast<void**>(object.Receive())), S_OK);
    return object;
}

// Converts into a copy, so the caller's variant keeps its type and value whatever it holds.
std::string Text(const Variant& v) {
    Variant copy;
    EXPECT_EQ(VariantChangeType(&copy, &v, 0, VT_BSTR), S_OK);
    return Utf8FromBstr(copy.bstrVal);
}

// The pointer is borrowed: no reference is added, so it is good only as long as the variant lives.
// A variant of another type gives null, just as an empty object reference does.
IDispatch* Object(const Variant& v) { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; }

TEST(AkComParameters, ItemsByPositionAndKeyAndUnkeyedResults) {
    ComPtr<IDispatch> params = NewAk(CVAK::CLSID_Parameters);
    Get(params.Get(), "AddResult", {Variant("Flux"), Variant(1.5)});
    // The name is taken, so this result is kept without a key. Both count, but the key "Flux" goes
    // on leading to the first, with 1.5.
    Get(params.Get(), "AddResult", {Variant("Flux"), Variant(2.5)});
    EXPECT_EQ(test_support::Number(Get(params.Get(), "Count")), 2);

    struct Row {
        const char* name;
        Variant index;
        double value;  // -1: null
    } rows[] = {
        {"position 1", Variant(std::int32_t{1}), 1.5},
        {"position 2 (the unkeyed duplicate)", Variant(std::int32_t{2}), 2.5},
        {"position 0", Variant(std::int32_t{0}), -1},
        {"past Count", Variant(std::int32_t{3}), -1},
        {"key in another case", Variant("fLUX"), 1.5},
        {"unknown key", Variant("Torque"), -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptResult result;
        // Item is the default member: DISPID 0.
        Invoke(result, params.Get(), "Item", DISPATCH_PROPERTYGET, {row.index});
        // A missing item is not an error for the client: the call succeeds and returns a null
        // object. The checks for null and for a value therefore both come after S_OK.
        ASSERT_EQ(result.hr, S_OK);
        if (row.value < 0) {
            EXPECT_EQ(Object(result.value), nullptr);
        } else {
            ASSERT_NE(Object(result.value), nullptr);
            EXPECT_EQ(test_support::Number(Get(Object(result.value), "Value")), row.value);
        }
    }
    EXPECT_EQ(test_support::DispIdOf(params.Get(), "Item"), DISPID_VALUE);

    Variant clone = Get(params.Get(), "Clone");
    ASSERT_NE(Object(clone), nullptr);
    EXPECT_EQ(test_support::Number(Get(Object(clone), "Count")), 2);
    // The inner Get returns a temporary variant that owns the item. It lives until the end of the
    // whole expression, so the borrowed pdispVal is still valid while Value is read.
    EXPECT_EQ(test_support::Number(Get(Get(Object(clone), "Item", {Variant(std::int32_t{2})}).pdispVal, "Value")), 2.5);
}

TEST(AkComParameters, EnumerationWalksEveryItemInOrder) {
    ComPtr<IDispatch> params = NewAk(CVAK::CLSID_Parameters);
    for (const char* name : {"a", "b", "c"}) Get(params.Get(), "AddResult", {Variant(name)});
    EXPECT_EQ(test_support::DispIdOf(params.Get(), "NewEnum"), DISPID_NEWENUM);
    ScriptResult result;
    // The enumerator is asked for by its DISPID, not by name, which is how a For Each loop gets
    // it. The call takes no arguments, hence the empty DISPPARAMS.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    result.hr = params->Invoke(DISPID_NEWENUM, IID_NULL, LCID_ENGLISH_US, DISPATCH_PROPERTYGET, &none,
                               &result.value, &result.info, nullptr);
    ASSERT_EQ(result.hr, S_OK);
    // The enumerator comes as a plain IUnknown, so the test has to query it for IEnumVARIANT
    // before it can step through the items.
    ASSERT_EQ(result.value.vt, VT_UNKNOWN);
    ComPtr<IEnumVARIANT> items;
    ASSERT_EQ(result.value.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(items.Receive())), S_OK);
    std::vector<std::string> seen;
    Variant item;
    // Next answers S_FALSE once no item is left, which ends the loop.
    while (items->Next(1, &item, nullptr) == S_OK) {
        seen.push_back(Text(Get(item.pdispVal, "Description")));
        // Next writes over the variant without releasing what it held, so the reference from this
        // pass has to be given back first.
        VariantClear(&item);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(AkComParameters, FailuresCarryTheCollectionsNumberAndText) {
    ComPtr<IDispatch> params = NewAk(CVAK::CLSID_Parameters);
    // Puts in one parameter with the key "Gap", so position 2 is past the end and "GAP" is a taken
    // key in the rows below.
    Get(params.Get(), "AddNew", {Variant(std::int32_t{0}), Variant("Gap"), Variant("g"), Variant("mm")});
    struct Row {
        const char* name;
        const char* member;
        std::vector<Variant> args;
        // The code is 0x800A0000 plus the Basic error number: 0x800A0005 is error 5, and
        // 0x800A01C9 is error 457, as 0x1C9 is 457.
        std::uint32_t scode;
        const char* text;
    } rows[] = {
        {"remove an unknown key", "Remove", {Variant("Width")}, 0x800A0005u, "Invalid procedure call or argument"},
        {"remove past Count", "Remove", {Variant(std::int32_t{2})}, 0x800A0005u, "Invalid procedure call or argument"},
        {"a taken key", "AddNew", {Variant(std::int32_t{0}), Variant("GAP"), Variant("x"), Variant("")},
         0x800A01C9u, "This key is already associated with an element of this collection"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptResult result;
        Invoke(result, params.Get(), row.member, DISPATCH_METHOD, row.args);
        // Invoke itself reports just that an exception occurred. The number and the text have to
        // be read from the EXCEPINFO.
        EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(static_cast<std::uint32_t>(result.info.scode), row.scode);
        EXPECT_EQ(result.Description(), row.text);
    }
    // None of the three failed calls may have added or removed an entry.
    EXPECT_EQ(test_support::Number(Get(params.Get(), "Count")), 1);
}

// A sink that records the events it is told and answers through the
// by-reference arguments as a host would.
struct AkRecordedEvent {
    DISPID id;
    // The arguments in the order the event passes them, as text; one that cannot be converted is
    // left out.
    std::vector<std::string> texts;
};

TEST(AkComMessenger, EventsReachTheSinkAndByReferenceAnswersReachTheCaller) {
    ComPtr<IDispatch> messenger = NewAk(CVAK::CLSID_Messenger);
    std::vector<AkRecordedEvent> events;
    // The arguments arrive in declaration order, so for State args[0] is the text and args[1] the
    // cancel flag. The sink writes to events by reference, which is why events is declared first
    // and outlives it.
    ComPtr<IDispatch> sink = MakeEventSink(CVAK::DIID___Messenger, [&](DISPID id, std::vector<VARIANT*>& args) {
        AkRecordedEvent e{id, {}};
        for (VARIANT* a : args) {
            Variant t;
            if (SUCCEEDED(VariantChangeType(&t, a, 0, VT_BSTR))) e.texts.push_back(Utf8FromBstr(t.bstrVal));
        }
        // The event is stored before the answers are written, so the log shows what the messenger
        // sent: 65 for the error, not the 99 that the sink puts there.
        events.push_back(e);
        if (id == CVAK::DISPID___Messenger_State) *args[1]->pboolVal = VARIANT_TRUE;  // Cancel
        if (id == CVAK::DISPID___Messenger_Error) *args[0]->plVal = 99;             // ErrNum
    });
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(messenger->QueryInterface(IConnectionPointContainer::kIid,
                                        reinterpret_cast<void**>(container.Receive())), S_OK);
    ComPtr<IConnectionPoint> point;
    // Events are connected in steps: the container is asked for the point of one event interface,
    // and Advise on that point attaches the sink. The cookie is needed to detach it again.
    ASSERT_EQ(container->FindConnectionPoint(CVAK::DIID___Messenger, point.Receive()), S_OK);
    DWORD_COOKIE cookie = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);

    // SetState: the sink's Cancel comes back through the caller's reference.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    ScriptResult state;
    // ByRefArgument passes the address of the local flag, so the sink's answer lands in cancel
    // itself during the call.
    Invoke(state, messenger.Get(), "SetState", DISPATCH_METHOD, {Variant("Solving"), Variant(ByRefArgument(&cancel))});
    EXPECT_EQ(state.hr, S_OK);
    EXPECT_EQ(cancel, VARIANT_TRUE);

    // SetError: the sink changes its copy of the number, not the caller's.
    std::int32_t number = 65;
    VARIANT_BOOL cancel2 = VARIANT_FALSE;
    ScriptResult error;
    Invoke(error, messenger.Get(), "SetError", DISPATCH_METHOD,
           {Variant(ByRefArgument(&number)), Variant("not solved"), Variant(ByRefArgument(&cancel2))});
    EXPECT_EQ(error.hr, S_OK);
    EXPECT_EQ(number, 65);

    // SolveAsync without its optional name raises AsyncSolve("").
    ScriptResult solve;
    Invoke(solve, messenger.Get(), "SolveAsync", DISPATCH_METHOD);
    EXPECT_EQ(solve.hr, S_OK);

    // An assertion, because the lines below index the three events and must not run when one is
    // missing.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].id, CVAK::DISPID___Messenger_State);
    EXPECT_EQ(events[0].texts.front(), "Solving");
    EXPECT_EQ(events[1].id, CVAK::DISPID___Messenger_Error);
    EXPECT_EQ(events[1].texts.front(), "65");
    EXPECT_EQ(events[2].id, CVAK::DISPID___Messenger_AsyncSolve);
    EXPECT_EQ(events[2].texts, std::vector<std::string>{""});

    // Once the sink is detached, SetDone still runs but adds no fourth event.
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    Invoke(solve, messenger.Get(), "SetDone", DISPATCH_METHOD);
    EXPECT_EQ(events.size(), 3u);
}

TEST(AkComIteratorMessenger, OkAnsweredTrueReturnsTrue) {
    ComPtr<IDispatch> messenger = NewAk(CVAK::CLSID_IteratorMessenger);
    int cancels = 0;
    ComPtr<IDispatch> sink = MakeEventSink(CVAK::DIID___IteratorMessenger, [&](DISPID id, std::vector<VARIANT*>& args) {
        if (id == CVAK::DISPID___IteratorMessenger_OK) *args[0]->pboolVal = VARIANT_TRUE;
        if (id == CVAK::DISPID___IteratorMessenger_Cancel) ++cancels;
    });
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(messenger->QueryInterface(IConnectionPointContainer::kIid,
                                        reinterpret_cast<void**>(container.Receive())), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(CVAK::DIID___IteratorMessenger, point.Receive()), S_OK);
    DWORD_COOKIE cookie = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
    VARIANT_BOOL change = VARIANT_FALSE;
    ScriptResult ok;
    // change goes in as false, so the true read afterwards can only come from the sink.
    Invoke(ok, messenger.Get(), "OK", DISPATCH_METHOD, {Variant(ByRefArgument(&change))});
    EXPECT_EQ(ok.hr, S_OK);
    EXPECT_EQ(change, VARIANT_TRUE);
    Invoke(ok, messenger.Get(), "Cancel", DISPATCH_METHOD);
    EXPECT_EQ(cancels, 1);
    IConnectionPoint* other = nullptr;
    // This messenger has a connection point for its own event interface and none for that of the
    // other messenger class, so the request is refused.
    EXPECT_EQ(container->FindConnectionPoint(CVAK::DIID___Messenger, &other), CONNECT_E_NOCONNECTION);
}

TEST(AkComResultTable, PointsRowsAndHeadersThroughTheTable) {
    ComPtr<IDispatch> list = NewAk(CVAK::CLSID_ResultList);
    const double rows[][2] = {{10, 1}, {20, 1}, {30, 1}, {10, 2}, {25, 2}, {30, 2}};
    // Points 0 and 3 start a row, as i % 3 is 0 there. That gives two rows of three points: Count
    // 2, AllCount 6 and HeadCount 3.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        ComPtr<IDispatch> point = NewAk(CVAK::CLSID_ResultPoint);
        Get(point.Get(), "Init", {Variant(std::int16_t{3}), Variant(rows[i][0]), Variant(rows[i][1])});
        ScriptResult add;
        // The test's own reference to the point ends with each pass, so the table has to hold one
        // of its own.
        Invoke(add, list.Get(), "Add", DISPATCH_METHOD,
               {Variant(static_cast<IDispatch*>(point.Get())), Variant(i % 3 == 0)});
        ASSERT_EQ(add.hr, S_OK) << i;
        EXPECT_EQ(Object(add.value), nullptr);
    }
    EXPECT_EQ(test_support::Number(Get(list.Get(), "Count")), 2);
    EXPECT_EQ(test_support::Number(Get(list.Get(), "AllCount")), 6);
    EXPECT_EQ(test_support::Number(Get(list.Get(), "HeadCount")), 3);
    Variant header = Get(list.Get(), "Header", {Variant(std::int32_t{2})});
    ASSERT_NE(Object(header), nullptr);
    // VARIANT_TRUE is -1, so the flag is compared with that constant and not with 1.
    EXPECT_EQ(Get(Object(header), "Different").boolVal, VARIANT_TRUE);
    EXPECT_EQ(Get(list.Get(), "Different").boolVal, VARIANT_TRUE);

    // The default of a left-out parameter value is the no-value mark.
    ComPtr<IDispatch> point = NewAk(CVAK::CLSID_ResultPoint);
    Get(point.Get(), "Init", {Variant(std::int16_t{3})});
    EXPECT_EQ(test_support::Number(Get(point.Get(), "Param", {Variant(std::int16_t{1})})), 1.7e308);
    // Result 4 is past the three that Init made and reads as the same mark as a parameter without
    // a value.
    EXPECT_EQ(test_support::Number(Get(point.Get(), "Value", {Variant(std::int16_t{4})})), 1.7e308);

    // After Clear, adding to the last row fails with the missing-item error.
    Get(list.Get(), "Clear");
    ScriptResult add;
    Invoke(add, list.Get(), "Add", DISPATCH_METHOD, {Variant(static_cast<IDispatch*>(point.Get())), Variant(false)});
    EXPECT_EQ(add.hr, DISP_E_EXCEPTION);
    // Error 5 again, the same number that the parameter collection gives for a missing entry.
    EXPECT_EQ(static_cast<std::uint32_t>(add.info.scode), 0x800A0005u);
}

TEST(AkComResultPoint, LoadReadsTextsIntoACopyAndKeepsThePointOnBadInput) {
    ComPtr<IDispatch> point = NewAk(CVAK::CLSID_ResultPoint);
    const char* texts[] = {"1.5", "-2", "3e2", "x", "4,5"};
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 5);
    for (std::int32_t i = 0; i < 5; ++i) {
        BSTR s = BstrFromUtf8(texts[i]);
        // SafeArrayPutElement stores a copy of the string, so the local one has to be freed after
        // each pass.
        SafeArrayPutElement(array, &i, s);
        SysFreeString(s);
    }
    Variant spl;
    // The type has to say both array and string, as it tells the receiver how to read parray.
    spl.vt = VT_ARRAY | VT_BSTR;
    spl.parray = array;
    ScriptResult load;
    Invoke(load, point.Get(), "Load", DISPATCH_METHOD, {spl, Variant(std::int16_t{3})});
    ASSERT_EQ(load.hr, S_OK);
    // The first two texts are the parameters, numbered from 0. The other three are results 1 to 3,
    // where "x" reads as 0 and "4,5" as 4.
    const double expected[] = {1.5, -2};
    for (std::int16_t i = 0; i < 2; ++i) EXPECT_EQ(test_support::Number(Get(point.Get(), "Param", {Variant(i)})), expected[i]);
    const double values[] = {300, 0, 4};
    for (std::int16_t i = 1; i <= 3; ++i)
        EXPECT_EQ(test_support::Number(Get(point.Get(), "Value", {Variant(i)})), values[i - 1]) << i;

    // Too few texts for the count: refused, and the point keeps its values.
    Invoke(load, point.Get(), "Load", DISPATCH_METHOD, {spl, Variant(std::int16_t{4})});
    EXPECT_EQ(load.hr, DISP_E_EXCEPTION);
    // A count of 4 needs 2 + 4 = 6 texts and the array has five. The code stands for error 9,
    // subscript out of range.
    EXPECT_EQ(static_cast<std::uint32_t>(load.info.scode), 0x800A0009u);
    EXPECT_EQ(test_support::Number(Get(point.Get(), "Value", {Variant(std::int16_t{1})})), 300);
}

}  // namespace

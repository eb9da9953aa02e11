// Connection points: sinks connected to a source object's event interface
// hear its events in order, write back through by-reference arguments, and
// may leave while an event is raised.

#include "platform/com/connection_point.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr IID kTestEvents{0x5248DB99, 0x12C1, 0x4537, {0x9B, 0xB6, 0xC2, 0xFA, 0xA2, 0xCA, 0x56, 0xD0}};

// A source of one event interface.
class EventSourceObject : public IConnectionPointContainer {
  public:
    EventSourceObject() : point(*this, *this, kTestEvents) {}
    // IUnknown and the container interface get the same pointer, which gives the object one
    // identity. The cast matters because the result travels as void*: it has to be the address of
    // that base.
    void* GetInterface(const IID& iid) {
        return iid == IID_IUnknown || iid == IConnectionPointContainer::kIid
                   ? static_cast<IConnectionPointContainer*>(this)
                   : nullptr;
    }
    // Clears the out pointer before looking at the id, so a refused id leaves null there and not
    // an old value.
    HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) override {
        if (ppCP == nullptr) return E_POINTER;
        *ppCP = nullptr;
        if (riid != kTestEvents) return CONNECT_E_NOCONNECTION;
        *ppCP = &point;
        // This reference belongs to the caller; the test's ComPtr takes it over through Receive.
        point.AddRef();
        return S_OK;
    }
    ConnectionPoint point;
};

// An object that is no dispatch interface at all.
class NotASink : public IUnknown {
  public:
    void* GetInterface(const IID& iid) { return iid == IID_IUnknown ? this : nullptr; }
};

TEST(ConnectionPoint, SinksHearEventsAndWriteBackByReference) {
    ComPtr<EventSourceObject> source = ComObject<EventSourceObject>::Create();
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(source->FindConnectionPoint(kTestEvents, point.Receive()), S_OK);
    ComPtr<IConnectionPoint> none;
    EXPECT_EQ(source->FindConnectionPoint(IID_IDispatch, none.Receive()), CONNECT_E_NOCONNECTION);
    IID iid{};
    ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, kTestEvents);

    std::vector<std::string> heard;
    // The handlers capture by reference, so b reads the cookie that Advise stores here later, not
    // this zero.
    DWORD_COOKIE first = 0, second = 0;
    ComPtr<IDispatch> a = MakeEventSink(kTestEvents, [&](DISPID id, std::vector<VARIANT*>& args) {
        heard.push_back("a " + std::to_string(id) + " " + std::to_string(args.size()));
        // The type is tested before the write because pboolVal is the right union member for this
        // vt only. Arguments arrive in the order given to Fire, so the flag is args[1].
        if (id == 1 && args.size() == 2 && args[1]->vt == (VT_BOOL | VT_BYREF))
            *args[1]->pboolVal = VARIANT_TRUE;
    });
    ComPtr<IDispatch> b = MakeEventSink(kTestEvents, [&](DISPID id, std::vector<VARIANT*>& args) {
        std::string text;
        if (!args.empty() && args[0]->vt == VT_BSTR) text = Utf8FromBstr(args[0]->bstrVal);
        heard.push_back("b " + std::to_string(id) + " " + text);
        // Leaves while the event is raised: the first sink still hears the
        // rest, this one nothing more.
        if (id == 3) point->Unadvise(second);
    });
    ASSERT_EQ(point->Advise(a.Get(), &first), S_OK);
    ASSERT_EQ(point->Advise(b.Get(), &second), S_OK);
    EXPECT_NE(first, second);

    VARIANT_BOOL cancel = VARIANT_FALSE;
    source->point.Fire(1, {Variant("meshing"), Variant(ByRefArgument(&cancel))});
    EXPECT_EQ(cancel, VARIANT_TRUE) << "what a sink stores is the caller's";
    source->point.Fire(3);
    source->point.Fire(3);
    // Event 3 carries no arguments, so b's text is empty and its entry ends in a blank. The second
    // event 3 reaches only a, as b has left by then.
    EXPECT_EQ(heard, (std::vector<std::string>{"a 1 2", "b 1 meshing", "a 3 0", "b 3 ", "a 3 0"}));

    // The handler has already used up this cookie, so leaving a second time is an error.
    EXPECT_EQ(point->Unadvise(second), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(first), S_OK);
    EXPECT_EQ(source->point.SinkCount(), 0u);
    ComPtr<NotASink> stranger = ComObject<NotASink>::Create();
    // Starts at 7 so that the zero below proves a refused Advise overwrites it.
    DWORD_COOKIE cookie = 7;
    EXPECT_EQ(point->Advise(stranger.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
}

}  // namespace

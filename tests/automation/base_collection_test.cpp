// The collection template of document entries (BaseCollection) over a fake
// document of named entries: Item's positions and names and its errors,
// Count, separate enumerators, Skip to the end, a Clone that stands where
// its original stood and holds the collection, and item objects that are
// not handed out going again.

#include "automation/base_collection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "tests/automation/automation_test_support.h"

namespace {

using namespace Automation;

// Raised by FakeDevice's constructor and lowered by its destructor, so a test can tell that each
// object it caused to be made has been destroyed.
int g_liveDevices = 0;

// A device that knows its name only.
class FakeDevice : public DispatchImpl<FakeDevice, Corvane::Device> {
  public:
    FakeDevice() { ++g_liveDevices; }
    ~FakeDevice() { --g_liveDevices; }
    // The IUnknown methods stay pure here because the class that gets instantiated is
    // ComObject<FakeDevice>, which supplies them.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Device>(this, iid);
    }
    std::string name;
    HRESULT get_Name(BSTR* value) override {
        *value = BstrFromUtf8(name);
        return S_OK;
    }
    // The tests read nothing but Name; the remaining members exist to complete the interface.
    HRESULT get_Circuit(Corvane::ICircuit**) override { return E_NOTIMPL; }
    HRESULT get_Type(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT put_Name(BSTR) override { return E_NOTIMPL; }
    HRESULT get_Value(VARIANT*) override { return E_NOTIMPL; }
    HRESULT put_Value(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_SecondValue(VARIANT*) override { return E_NOTIMPL; }
    HRESULT put_SecondValue(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_Selected(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_Selected(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_Result(Corvane::IResult**) override { return E_NOTIMPL; }
    HRESULT get_Current(Corvane::ComplexValue**) override { return E_NOTIMPL; }
    HRESULT get_Potential1(Corvane::ComplexValue**) override { return E_NOTIMPL; }
    HRESULT get_Potential2(Corvane::ComplexValue**) override { return E_NOTIMPL; }
    HRESULT get_Voltage(Corvane::ComplexValue**) override { return E_NOTIMPL; }
};

using Device = ComObject<FakeDevice>;

// The document's entries; an empty name is an entry that is no device.
using Entries = std::vector<std::string>;

// Walks the shared list and passes over empty names. The list is shared but the position is the
// iterator's own, so several iterators can stand at different places in one document.
class EntryIterator : public ICVIteratorT<Device> {
  public:
    explicit EntryIterator(std::shared_ptr<Entries> entries) : m_entries(std::move(entries)) {}
    // Looks ahead without moving. It has to search the rest of the list rather than compare m_next
    // with the size, because an entry that is left may be no device.
    bool HasCurrent() const override {
        for (std::size_t i = m_next; i < m_entries->size(); ++i)
            if (!(*m_entries)[i].empty()) return true;
        return false;
    }
    // Makes a new object on each call, and gives null at the end. After R1 (slot 0) m_next is 1;
    // the next call passes the empty slot 1, returns C1 from slot 2 and leaves m_next at 3.
    Device* Next() override {
        while (m_next < m_entries->size() && (*m_entries)[m_next].empty()) ++m_next;
        if (m_next >= m_entries->size()) return nullptr;
        auto* device = new Device();
        device->name = (*m_entries)[m_next++];
        return device;
    }
    void Reset() override { m_next = 0; }

  private:
    std::shared_ptr<Entries> m_entries;
    std::size_t m_next = 0;
};

// The interface methods just forward to the template's NewEnum, ItemOf and CountOf. CreateIterator
// and NameOf are the two hooks through which the template learns about this document's entries.
class FakeDevices : public BaseCollection<FakeDevices, Corvane::Devices, Device, Corvane::Device> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Devices>(this, iid);
    }
    std::shared_ptr<Entries> entries;
    // A new iterator starts at the first entry, whatever position earlier ones have reached.
    ICVIteratorT<Device>* CreateIterator() { return new EntryIterator(entries); }
    std::string NameOf(Device& device) { return device.name; }
    HRESULT get__NewEnum(IUnknown** value) override { return NewEnum(value); }
    HRESULT Item(VARIANT index, Corvane::Device** value) override { return ItemOf(index, value); }
    HRESULT get_Count(std::int32_t* value) override { return CountOf(value); }
};

class BaseCollectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        devices = ComObject<FakeDevices>::Create();
        // Six entries hold four devices: positions 1 to 4 are R1, C1, L1 and V1, from slots 0, 2,
        // 3 and 5.
        devices->entries = std::make_shared<Entries>(Entries{"R1", "", "C1", "L1", "", "V1"});
    }
    // Gives an empty string for anything that is not an object, so a missing item can be compared
    // with "" without a separate branch.
    static std::string NameOfItem(const VARIANT& item) {
        return item.vt == VT_DISPATCH && item.pdispVal != nullptr
                   ? Utf8FromBstr(test_support::Get(item.pdispVal, "Name").bstrVal)
                   : std::string();
    }
    ComPtr<IEnumVARIANT> Enumerator() {
        ComPtr<IUnknown> unknown;
        EXPECT_EQ(devices->get__NewEnum(unknown.Receive()), S_OK);
        return unknown.As<IEnumVARIANT>();
    }
    ComPtr<FakeDevices> devices;
};

TEST_F(BaseCollectionTest, ItemsByPositionAndByNameWithTheirErrors) {
    std::int32_t count = 0;
    ASSERT_EQ(devices->get_Count(&count), S_OK);
    EXPECT_EQ(count, 4) << "entries that are no devices do not count";
    struct Row {
        const char* name;
        Variant index;
        HRESULT result;
        const char* found;  // "": a null result
    };
    // A position past the end succeeds with no object, while zero and negative positions are
    // errors. Empty text and an empty variant share a different error code. The text "2" is taken
    // as position 2 and so finds C1, not a device named 2.
    const Row rows[] = {
        {"the first", Variant(std::int32_t{1}), S_OK, "R1"},
        {"the last", Variant(std::int32_t{4}), S_OK, "V1"},
        {"one past the last", Variant(std::int32_t{5}), S_OK, ""},
        {"position 0", Variant(std::int32_t{0}), static_cast<HRESULT>(0x80042711), ""},
        {"a negative position", Variant(std::int32_t{-2}), static_cast<HRESULT>(0x80042711), ""},
        {"a text of digits is a position", Variant("2"), S_OK, "C1"},
        {"a name", Variant("L1"), S_OK, "L1"},
        {"a name in other case", Variant("l1"), S_OK, ""},
        {"an empty text", Variant(""), static_cast<HRESULT>(0x80042710), ""},
        {"nothing", Variant(), static_cast<HRESULT>(0x80042710), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as a pointer that is neither null nor valid, so the rows that expect nothing pass
        // only if Item itself writes null, on its error paths too.
        Corvane::Device* device = reinterpret_cast<Corvane::Device*>(0x1);
        EXPECT_EQ(devices->Item(row.index, &device), row.result);
        Variant held;
        if (device != nullptr) {
            // The variant takes over the reference Item handed out and releases it at the end of
            // the row; the live count after the loop depends on that.
            held.vt = VT_DISPATCH;
            held.pdispVal = device;
        }
        EXPECT_EQ(NameOfItem(held), row.found);
    }
    // Finding V1 at position 4 passes R1, C1 and L1, so this also covers objects that were made
    // during a search but never returned.
    EXPECT_EQ(g_liveDevices, 0) << "the items made on the way went again";
    // Through IDispatch, as the default member.
    Variant byName = test_support::Get(devices.Get(), "Item", {Variant("C1")});
    EXPECT_EQ(NameOfItem(byName), "C1");
}

TEST_F(BaseCollectionTest, EnumeratorsWalkApartAndTheirClonesHoldTheCollection) {
    ComPtr<IEnumVARIANT> first = Enumerator();
    ComPtr<IEnumVARIANT> second = Enumerator();
    // The name of the next item of a walk ("" at its end).
    auto next = [](IEnumVARIANT* walk) {
        // A fresh variant for each step, so the previous item's reference is gone before the next
        // item is fetched.
        Variant item;
        std::uint32_t fetched = 0;
        return walk->Next(1, &item, &fetched) == S_OK ? NameOfItem(item) : std::string();
    };
    EXPECT_EQ(next(first.Get()), "R1");
    EXPECT_EQ(next(second.Get()), "R1") << "a cursor of its own";
    EXPECT_EQ(next(first.Get()), "C1");
    std::uint32_t fetched = 0;

    // A clone stands where its original stands, then each moves alone; it
    // keeps the collection alive after everyone else let go.
    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(first->Clone(clone.Receive()), S_OK);
    first = nullptr;
    second = nullptr;
    devices = nullptr;
    // The original had given R1 and C1 before it was cloned, so the clone's next two items are L1
    // and V1. By now both walks and the fixture's own reference have been dropped.
    Variant two[2];
    ASSERT_EQ(clone->Next(2, two, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(NameOfItem(two[0]), "L1");
    EXPECT_EQ(NameOfItem(two[1]), "V1");
    // With nothing left, Next reports S_FALSE and zero items and leaves the slots empty.
    Variant rest[2];
    EXPECT_EQ(clone->Next(2, rest, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(rest[0].vt, VT_EMPTY);
}

TEST_F(BaseCollectionTest, SkipToTheEndLeavesNothing) {
    ComPtr<IEnumVARIANT> walk = Enumerator();
    // Four items can be skipped exactly, so this is still S_OK; skipping one more from the end
    // below gives S_FALSE.
    EXPECT_EQ(walk->Skip(4), S_OK);
    Variant item;
    // Starts at 7 so that the zero checked below must have been written by Next.
    std::uint32_t fetched = 7;
    EXPECT_EQ(walk->Next(1, &item, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(walk->Skip(1), S_FALSE);
    EXPECT_EQ(walk->Reset(), S_OK);
    Variant first;
    ASSERT_EQ(walk->Next(1, &first, &fetched), S_OK);
    EXPECT_EQ(NameOfItem(first), "R1");
    // Three items are still left here, so the refusal comes from the null array and not from the
    // end of the walk.
    EXPECT_EQ(walk->Next(1, nullptr, &fetched), E_POINTER);
}

}  // namespace

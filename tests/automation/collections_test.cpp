// The Windows collection over a scope the test supplies: positions and
// names, the errors of bad indexes, and enumeration that follows windows as
// they come and go.

#include "automation/collections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/automation/automation_test_support.h"

namespace {

using namespace Automation;

// A window with a caption and nothing else.
class FakeWindow : public DispatchImpl<FakeWindow, Corvane::Window> {
  public:
    // IUnknown stays pure here, so FakeWindow is abstract on its own; ComObject, used in
    // MakeWindow, supplies the reference counting.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Window>(this, iid);
    }
    std::string caption;
    // The string is made anew for each call and belongs to the caller, which must free it;
    // CaptionOf does so through its BStr.
    HRESULT get_Caption(BSTR* value) override {
        *value = BstrFromUtf8(caption);
        return S_OK;
    }
    // Everything else: not offered.
    HRESULT get_Height(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT put_Height(std::int32_t) override { return E_NOTIMPL; }
    HRESULT get_Width(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT put_Width(std::int32_t) override { return E_NOTIMPL; }
    HRESULT get_Left(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT put_Left(std::int32_t) override { return E_NOTIMPL; }
    HRESULT get_Top(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT put_Top(std::int32_t) override { return E_NOTIMPL; }
    HRESULT get_Visible(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_Visible(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_WindowState(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT put_WindowState(std::int32_t) override { return E_NOTIMPL; }
    HRESULT get_Application(Corvane::IApplication**) override { return E_NOTIMPL; }
    HRESULT put_Caption(BSTR) override { return E_NOTIMPL; }
    HRESULT Close(VARIANT_BOOL, BSTR) override { return E_NOTIMPL; }
    HRESULT PrintOut(std::int32_t) override { return E_NOTIMPL; }
    HRESULT PrintDirect() override { return E_NOTIMPL; }
    HRESULT CopyPicture() override { return E_NOTIMPL; }
    HRESULT get_WindowKind(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT get_Document(Corvane::IDocument**) override { return E_NOTIMPL; }
    HRESULT get_ClientRect(Corvane::Rectangle**) override { return E_NOTIMPL; }
    HRESULT put_ClientRect(Corvane::Rectangle*) override { return E_NOTIMPL; }
    HRESULT ExportPicture(std::int32_t, std::int32_t, std::int32_t) override { return E_NOTIMPL; }
};

// The caption is set while the concrete type is still at hand, because put_Caption answers
// E_NOTIMPL and the interface alone could not set it. The returned pointer holds its own
// reference, so the window outlives the local one.
ComPtr<Corvane::Window> MakeWindow(const std::string& caption) {
    auto window = ComObject<FakeWindow>::Create();
    window->caption = caption;
    return ComPtr<Corvane::Window>(window.Get());
}

// Stands in for the program's list of open windows. Tests keep the shared pointer and change the
// list directly between calls, which is how windows open and close here.
struct FakeScope : WindowsScope {
    std::vector<ComPtr<Corvane::Window>> windows;
    // No test passes -1, so this value means that no arrangement has reached the scope yet.
    int arranged = -1;
    int lists = 0;  // the lists of windows asked for
    // The list goes out by value: the collection works on a snapshot that holds references, and a
    // later change to the vector shows only when it asks again. Each call is counted, which lets a
    // test measure the cost of an operation.
    std::vector<ComPtr<Corvane::Window>> CurrentWindows() override {
        ++lists;
        return windows;
    }
    void Arrange(std::int32_t how) override { arranged = how; }
};

class WindowsCollectionTest : public ::testing::Test {
  protected:
    // Three windows in a fixed order, so position 1 is Coil.pbm, 2 is magnet.mod and 3 is Field.
    // The assertion is fatal: if creation fails, the test body does not run with a null
    // collection.
    void SetUp() override {
        m_scope = std::make_shared<FakeScope>();
        for (const char* caption : {"Coil.pbm", "magnet.mod", "Field"})
            m_scope->windows.push_back(MakeWindow(caption));
        ASSERT_EQ(CoWindows::Create(m_scope, m_windows.Receive()), S_OK);
    }
    std::string CaptionOf(Corvane::Window* window) {
        BStr caption;
        window->get_Caption(caption.Receive());
        return caption.ToUtf8();
    }

    std::shared_ptr<FakeScope> m_scope;
    ComPtr<Corvane::Windows> m_windows;
};

// Positions count from 1, and text that reads as a number is taken as a position, so "2" finds
// magnet.mod. The three kinds of miss differ: a position out of range gives S_FALSE with an error
// text, an unknown name gives S_FALSE without one, and an empty index gives a failure code with a
// text.
TEST_F(WindowsCollectionTest, ItemsByPositionAndByName) {
    struct Row {
        const char* name;
        Variant index;
        HRESULT hr;
        const char* caption;  // null: no item
        bool errorInfo;
    } rows[] = {
        {"first", Variant(std::int32_t{1}), S_OK, "Coil.pbm", false},
        {"last", Variant(std::int32_t{3}), S_OK, "Field", false},
        {"position as text", Variant("2"), S_OK, "magnet.mod", false},
        {"zero", Variant(std::int32_t{0}), S_FALSE, nullptr, true},
        {"one past the end", Variant(std::int32_t{4}), S_FALSE, nullptr, true},
        {"name, case ignored", Variant("COIL.PBM"), S_OK, "Coil.pbm", false},
        {"unknown name", Variant("nothing"), S_FALSE, nullptr, false},
        {"empty text", Variant(""), CustomErrorResult(kIdsIndexEmpty), nullptr, true},
        {"empty", Variant(), CustomErrorResult(kIdsIndexEmpty), nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops any text the row before left unread, so the check at the end of the loop sees only
        // what this row set.
        test_support::TakeErrorText();
        ComPtr<Corvane::Window> item;
        EXPECT_EQ(m_windows->Item(row.index, item.Receive()), row.hr);
        if (row.caption != nullptr) {
            // Fatal, since CaptionOf calls through the pointer.
            ASSERT_TRUE(item);
            EXPECT_EQ(CaptionOf(item.Get()), row.caption);
        } else {
            EXPECT_FALSE(item);
        }
        EXPECT_EQ(!test_support::TakeErrorText().empty(), row.errorInfo);
    }
}

// The first Next takes Coil.pbm. magnet.mod and Field remain, and Table is added behind them, so
// asking for 4 yields 3 and S_FALSE, the answer for fewer items than requested. The fourth slot
// must stay empty.
TEST_F(WindowsCollectionTest, EnumerationFollowsTheScopeAndCountDoesNotDisturbIt) {
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(m_windows->get__NewEnum(unknown.Receive()), S_OK);
    ComPtr<IEnumVARIANT> walk = unknown.As<IEnumVARIANT>();
    ASSERT_TRUE(walk);
    Variant first;
    std::uint32_t fetched = 0;
    ASSERT_EQ(walk->Next(1, &first, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    // Counting in the middle of a walk leaves the walk where it was.
    std::int32_t count = 0;
    ASSERT_EQ(m_windows->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    // A window that opens now is met later in the walk.
    m_scope->windows.push_back(MakeWindow("Table"));
    Variant rest[4];
    ASSERT_EQ(walk->Next(4, rest, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    // The type is checked before pdispVal is read, because a VARIANT is a union and the pointer
    // has a meaning only for VT_DISPATCH.
    ASSERT_EQ(rest[2].vt, VT_DISPATCH);
    EXPECT_EQ(Utf8FromBstr(test_support::Get(rest[2].pdispVal, "Caption").bstrVal), "Table");
    EXPECT_EQ(rest[3].vt, VT_EMPTY);
}

// The walk remembers the window it last gave, not a number. With Coil.pbm erased, a stored index
// of 1 would now yield Field; instead the walk has lost its place and ends.
TEST_F(WindowsCollectionTest, AWalkEndsWhenTheWindowItStoodOnCloses) {
    Variant first;
    // Here the collection object is its own enumerator, so the place of the walk lives in it. A
    // null count pointer is accepted when one item is asked for.
    ASSERT_EQ(static_cast<CoWindows*>(m_windows.Get())->Next(1, &first, nullptr), S_OK);
    m_scope->windows.erase(m_scope->windows.begin());
    Variant next;
    // Starts at 9 so that the zero checked below must have been written by Next.
    std::uint32_t fetched = 9;
    EXPECT_EQ(static_cast<CoWindows*>(m_windows.Get())->Next(1, &next, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

// The same members as a script reaches them, by name through IDispatch. The name lookup ignores
// case, since "_NEWENUM" must give the same id as "_NewEnum".
TEST_F(WindowsCollectionTest, ScriptsCountItemAndArrange) {
    IDispatch* d = m_windows.Get();
    EXPECT_EQ(test_support::Get(d, "Count").lVal, 3);
    Variant item = test_support::Get(d, "Item", {Variant(std::int32_t{2})});
    ASSERT_EQ(item.vt, VT_DISPATCH);
    EXPECT_EQ(Utf8FromBstr(test_support::Get(item.pdispVal, "Caption").bstrVal), "magnet.mod");
    // For Each asks for the enumerator by its fixed member id.
    Variant walker = test_support::Get(d, "_NewEnum");
    ASSERT_EQ(walker.vt, VT_UNKNOWN);
    EXPECT_TRUE(ComPtr<IUnknown>(walker.punkVal).As<IEnumVARIANT>());
    EXPECT_EQ(test_support::DispIdOf(d, "_NEWENUM"), DISPID_NEWENUM);
    EXPECT_EQ(test_support::Call(d, "Arrange", {Variant(std::int32_t{2})}), S_OK);
    EXPECT_EQ(m_scope->arranged, 2);
    // A value outside the known arrangements still succeeds, but must not reach the scope:
    // arranged keeps the 2 of the call before.
    EXPECT_EQ(test_support::Call(d, "Arrange", {Variant(std::int32_t{4})}), S_OK);
    EXPECT_EQ(m_scope->arranged, 2) << "other values do nothing";
}

// A collection without a scope is valid and acts as an empty one: a count of 0, no item at
// position 1, and an Arrange that succeeds without effect. The count starts at -1 to show that the
// zero was written.
TEST(WindowsCollection, WithoutScopeItCountsNothing) {
    ComPtr<Corvane::Windows> windows;
    ASSERT_EQ(CoWindows::Create(nullptr, windows.Receive()), S_OK);
    std::int32_t count = -1;
    windows->get_Count(&count);
    EXPECT_EQ(count, 0);
    ComPtr<Corvane::Window> item;
    EXPECT_EQ(windows->Item(Variant(std::int32_t{1}), item.Receive()), S_FALSE);
    EXPECT_EQ(windows->Arrange(0), S_OK);
}

// Each Count and each Item costs one list of the windows, however many are
// open: a collection that stepped through its own enumeration to count or
// to reach a position asked for a list at every step, and with 1000
// windows open a pass over every Item asked for half a million lists. The
// walk with For Each asks for one list a step. A window met twice in the
// scope (two views of a document in one frame) is counted, found and
// walked twice alike.
TEST(WindowsCollection, CountAndEachItemCostOneListOfTheWindows) {
    auto scope = std::make_shared<FakeScope>();
    constexpr std::int32_t kOpen = 1000;
    for (std::int32_t i = 0; i < kOpen; ++i)
        scope->windows.push_back(MakeWindow("Window " + std::to_string(i + 1)));
    ComPtr<Corvane::Windows> windows;
    ASSERT_EQ(CoWindows::Create(scope, windows.Receive()), S_OK);

    std::int32_t count = 0;
    ASSERT_EQ(windows->get_Count(&count), S_OK);
    EXPECT_EQ(count, kOpen);
    EXPECT_EQ(scope->lists, 1);

    scope->lists = 0;
    // Positions run from 1 and the vector from 0, hence the minus one when the two are compared.
    for (std::int32_t i = 1; i <= kOpen; ++i) {
        ComPtr<Corvane::Window> item;
        ASSERT_EQ(windows->Item(Variant(i), item.Receive()), S_OK);
        ASSERT_EQ(item.Get(), scope->windows[static_cast<std::size_t>(i) - 1].Get()) << i;
    }
    EXPECT_EQ(scope->lists, kOpen);

    scope->lists = 0;
    ComPtr<Corvane::Window> named;
    // The costliest name to find: it matches only the last window, and only with case ignored. It
    // must still need a single list.
    ASSERT_EQ(windows->Item(Variant("window 1000"), named.Receive()), S_OK);
    EXPECT_EQ(named.Get(), scope->windows.back().Get());
    EXPECT_EQ(scope->lists, 1);

    scope->lists = 0;
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(windows->get__NewEnum(unknown.Receive()), S_OK);
    ComPtr<IEnumVARIANT> walk = unknown.As<IEnumVARIANT>();
    ASSERT_TRUE(walk);
    std::int32_t walked = 0;
    // Each pass asks for one window, so a step costs one list. The step that finds the end needs
    // one too, which makes 1000 + 1 = 1001 lists in all.
    for (;;) {
        Variant one;
        std::uint32_t fetched = 0;
        if (walk->Next(1, &one, &fetched) != S_OK) break;
        ASSERT_EQ(one.pdispVal, static_cast<IDispatch*>(scope->windows[walked].Get()));
        ++walked;
    }
    EXPECT_EQ(walked, kOpen);
    EXPECT_EQ(scope->lists, kOpen + 1);

    // The same window twice: counted, found and walked twice.
    auto twice = std::make_shared<FakeScope>();
    // One object stands at positions 1 and 2. A walk that looked up its place by the window alone
    // would find position 1 again after giving position 2, and would hand out the same window
    // without end; the three items fetched below rule that out.
    const ComPtr<Corvane::Window> both = MakeWindow("Both views");
    twice->windows = {both, both, MakeWindow("Other")};
    ComPtr<Corvane::Windows> doubled;
    ASSERT_EQ(CoWindows::Create(twice, doubled.Receive()), S_OK);
    ASSERT_EQ(doubled->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    ComPtr<Corvane::Window> second;
    ASSERT_EQ(doubled->Item(Variant(std::int32_t{2}), second.Receive()), S_OK);
    EXPECT_EQ(second.Get(), both.Get());
    ASSERT_EQ(doubled->get__NewEnum(unknown.Receive()), S_OK);
    walk = unknown.As<IEnumVARIANT>();
    Variant all[4];
    std::uint32_t fetched = 0;
    EXPECT_EQ(walk->Next(4, all, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 3u);
}

}  // namespace

/*
 * Checks the per-thread slot that carries error details from a failing call to its caller. A
 * record is filled through ICreateErrorInfo and read through IErrorInfo on the same object;
 * SetErrorInfo or SetErrorDetails puts one in the slot, and GetErrorInfo or TakeErrorDetails
 * removes it. Because reading empties the slot, the order of calls in each test matters.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/error_info.h"

namespace {

constexpr IID kSomeInterface{
    0xC0E82B56, 0x2FCB, 0x11D3, {0xBE, 0xC8, 0x00, 0x80, 0xAD, 0x0E, 0xBF, 0x00}};

// The slot belongs to the thread and outlives a test, so it is emptied before and after each one.
// Otherwise a record left by one test could be taken by the next.
class ComErrorInfoTest : public ::testing::Test {
  protected:
    void SetUp() override { SetErrorInfo(0, nullptr); }
    void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ComErrorInfoTest, FieldsWrittenThroughTheCreatorAreReadBack) {
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.Receive()), S_OK);
    EXPECT_EQ(create->SetGUID(kSomeInterface), S_OK);
    BStr source("Calvora.Application"), description("Text with ümlaut"), help("Corvane.chm");
    create->SetSource(source);
    create->SetDescription(description);
    create->SetHelpFile(help);
    create->SetHelpContext(0x30000 + 10004);

    // Not a copy: the reader sees the live record, which is why clearing the description through
    // create further down shows up in info.
    ComPtr<IErrorInfo> info = create.As<IErrorInfo>();
    ASSERT_TRUE(info);
    GUID guid{};
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, kSomeInterface);
    BStr text;
    EXPECT_EQ(info->GetDescription(text.Receive()), S_OK);
    EXPECT_EQ(text.ToUtf8(), "Text with ümlaut");
    EXPECT_EQ(info->GetSource(text.Receive()), S_OK);
    EXPECT_EQ(text.ToUtf8(), "Calvora.Application");
    std::uint32_t context = 0;
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 0x30000u + 10004u);

    // A null text clears a field; null out pointers are refused.
    create->SetDescription(nullptr);
    EXPECT_EQ(info->GetDescription(text.Receive()), S_OK);
    EXPECT_EQ(text.Get(), nullptr);
    EXPECT_EQ(info->GetDescription(nullptr), E_POINTER);
    EXPECT_EQ(info->GetGUID(nullptr), E_POINTER);
    EXPECT_EQ(CreateErrorInfo(nullptr), E_POINTER);
}

TEST_F(ComErrorInfoTest, GetErrorInfoTakesTheThreadsInformationOnce) {
    ComPtr<IErrorInfo> none;
    EXPECT_EQ(GetErrorInfo(0, none.Receive()), S_FALSE);
    EXPECT_FALSE(none);

    // The result passed in comes straight back, so a member can return this call directly.
    EXPECT_EQ(SetErrorDetails({kSomeInterface, "src", "first", "", 0}, E_FAIL), E_FAIL);
    EXPECT_EQ(SetErrorDetails({kSomeInterface, "src", "second", "", 0}, E_ABORT), E_ABORT);
    ComPtr<IErrorInfo> taken;
    ASSERT_EQ(GetErrorInfo(0, taken.Receive()), S_OK);
    BStr text;
    taken->GetDescription(text.Receive());
    EXPECT_EQ(text.ToUtf8(), "second");  // the newest replaces the older one
    EXPECT_EQ(GetErrorInfo(0, none.Receive()), S_FALSE);

    // The first argument is reserved and has to be 0. The refused call must not store the record
    // either, as the empty slot on the next line shows.
    EXPECT_EQ(SetErrorInfo(1, taken.Get()), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, none.Receive()), S_FALSE);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_POINTER);
    EXPECT_EQ(SetErrorInfo(0, taken.Get()), S_OK);
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);  // clears
    EXPECT_FALSE(TakeErrorDetails(nullptr));
}

TEST_F(ComErrorInfoTest, EachThreadHasItsOwnSlot) {
    SetErrorDetails({kSomeInterface, "", "main thread", "", 0}, E_FAIL);
    // Starts true, so the false expected at the end can only come from the thread having run and
    // found nothing.
    bool otherSawAny = true;
    std::string otherTook;
    std::thread other([&] {
        otherSawAny = TakeErrorDetails(nullptr);
        SetErrorDetails({kSomeInterface, "", "other thread", "", 0}, E_FAIL);
        ErrorDetails details;
        if (TakeErrorDetails(&details)) otherTook = details.description;
        // Left set on purpose: the thread's slot is released at its exit.
        SetErrorDetails({kSomeInterface, "", "left behind", "", 0}, E_FAIL);
    });
    // The join has to come before the checks: the thread writes these locals without a lock.
    other.join();
    EXPECT_FALSE(otherSawAny);
    EXPECT_EQ(otherTook, "other thread");
    ErrorDetails details;
    ASSERT_TRUE(TakeErrorDetails(&details));
    EXPECT_EQ(details.description, "main thread");
}

TEST_F(ComErrorInfoTest, SupportErrorInfoAnswersOnlyItsInterfaces) {
    // Only the interface list is under test. The object lives on the stack, so its reference
    // counting is a stub with fixed answers.
    struct Support final : SupportErrorInfoImpl<IDispatch, IErrorInfo> {
        HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
        unsigned long AddRef() override { return 1; }
        unsigned long Release() override { return 1; }
    } support;
    struct Row {
        const char* name;
        IID iid;
        HRESULT hr;
    };
    const Row rows[] = {
        {"first listed", IID_IDispatch, S_OK},
        {"second listed", IID_IErrorInfo, S_OK},
        {"unlisted", IID_IUnknown, S_FALSE},
        {"null", IID_NULL, S_FALSE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(support.InterfaceSupportsErrorInfo(row.iid), row.hr);
    }
}

}  // namespace

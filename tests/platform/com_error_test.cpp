#include "platform/com/com_error.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace {

TEST(ComErrorTest, CarriesItsResultAndAMessageNamingIt) {
    struct Row {
        const char* name;
        HRESULT hr;
        const char* message;
    };
    const Row rows[] = {
        {"named code", E_POINTER, "COM error E_POINTER"},
        {"unnamed code", static_cast<HRESULT>(0x80041234u), "COM error 0x80041234"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ComError e(row.hr);
        EXPECT_EQ(e.Error(), row.hr);
        EXPECT_EQ(std::string(e.what()), row.message);
    }
    const ComError own(E_INVALIDARG, "the attribute belongs to another group");
    EXPECT_EQ(own.Error(), E_INVALIDARG);
    EXPECT_STREQ(own.what(), "the attribute belongs to another group");
}

// A model operation's message for an automation caller: caught as a
// ComError, its result is the interface-range code of the message id.
TEST(ComErrorTest, ComExceptionIsAComErrorWithTheMessageIdAsItsResult) {
    try {
        throw CComException(30036, "Cannot open drawing.dxf");
    } catch (const ComError& e) {
        EXPECT_EQ(static_cast<std::uint32_t>(e.Error()), 0x80047554u);  // 30036 = 0x7554
        EXPECT_STREQ(e.what(), "Cannot open drawing.dxf");
        const auto* model = dynamic_cast<const CComException*>(&e);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetMessageId(), 30036u);
        EXPECT_EQ(model->GetText(), "Cannot open drawing.dxf");
    }
    // Everything the framework raises is a CException.
    EXPECT_THROW(throw CComException(30017, "x"), CException);
}

}  // namespace

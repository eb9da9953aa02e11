// The process's running-object registrations: strong ones hold a
// reference, weak ones do not; the first registration of a class is the
// active object; a revoked or unknown cookie is refused.

#include "platform/com/running_object.h"

#include <gtest/gtest.h>

#include "automation/value_objects.h"

namespace {

constexpr CLSID kClass{0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

// Release returns the count that remains, so after the paired AddRef this is the count before the
// call. The caller must hold a reference of its own.
unsigned long RefsOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

TEST(RunningObject, StrongAndWeakRegistrations) {
    ComPtr<Corvane::Point> first, second;
    ASSERT_EQ(Automation::NewPointObject(1, 0, first.Receive()), S_OK);
    ASSERT_EQ(Automation::NewPointObject(2, 0, second.Receive()), S_OK);
    const unsigned long before = RefsOf(first.Get());

    std::uint32_t weak = 0, strong = 0;
    ASSERT_EQ(RegisterActiveObject(first.Get(), kClass, ACTIVEOBJECT_WEAK, &weak), S_OK);
    EXPECT_NE(weak, 0u);
    EXPECT_EQ(RefsOf(first.Get()), before) << "a weak registration holds no reference";
    // The answer is a success code: the class already has a registration, but this one is made too
    // and gets its own cookie.
    EXPECT_EQ(RegisterActiveObject(second.Get(), kClass, ACTIVEOBJECT_STRONG, &strong),
              MK_S_MONIKERALREADYREGISTERED);
    EXPECT_NE(strong, weak);

    ComPtr<IUnknown> active;
    ASSERT_EQ(GetActiveObject(kClass, nullptr, active.Receive()), S_OK);
    EXPECT_EQ(active.Get(), static_cast<IUnknown*>(first.Get())) << "the first one registered";
    // GetActiveObject handed out a reference; it is dropped here and again below so that it does
    // not distort the later counts.
    active = nullptr;

    ASSERT_EQ(RevokeActiveObject(weak, nullptr), S_OK);
    EXPECT_EQ(RevokeActiveObject(weak, nullptr), E_INVALIDARG) << "revoked already";
    // With the first registration gone, the next one for the class becomes the active object.
    ASSERT_EQ(GetActiveObject(kClass, nullptr, active.Receive()), S_OK);
    EXPECT_EQ(active.Get(), static_cast<IUnknown*>(second.Get()));
    active = nullptr;

    const unsigned long held = RefsOf(second.Get());
    ASSERT_EQ(RevokeActiveObject(strong, nullptr), S_OK);
    EXPECT_EQ(RefsOf(second.Get()), held - 1) << "revoking gives the reference back";
    EXPECT_EQ(GetActiveObject(kClass, nullptr, active.Receive()), MK_E_UNAVAILABLE);
    EXPECT_FALSE(active);
}

TEST(RunningObject, BadArguments) {
    // Starts at 5 so that the zero expected below shows that the failing call cleared it. With
    // both the object and the cookie pointer null, the missing cookie pointer decides the error.
    std::uint32_t cookie = 5;
    EXPECT_EQ(RegisterActiveObject(nullptr, kClass, ACTIVEOBJECT_WEAK, &cookie), E_INVALIDARG);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(RegisterActiveObject(nullptr, kClass, ACTIVEOBJECT_WEAK, nullptr), E_POINTER);
    EXPECT_EQ(GetActiveObject(kClass, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(RevokeActiveObject(0, nullptr), E_INVALIDARG);
}

}  // namespace

// The COM object of a generated class, driven through its CVAK interfaces
// as the study program drives it: values read from and written to the
// study library's objects, failures of the class carried as the call's
// error information, and the Asynchronous interface offered only by a class
// that has it.

#include "study/sondara/sdk/exploring_frame.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "study/ak/com/ak_objects.h"
#include "study/ak/cvak.h"

namespace {

class FrameTestClass : public CalvoraStudy::ExploringClass {
  public:
    explicit FrameTestClass(bool async) : m_async(async) {}
    std::string Author() override { return "Frame \"test\""; }
    std::string Name() override { return "FrameTest"; }
    std::string Version() override { return "1.0"; }
    std::string Sketch() override { return ""; }
    // Throws on purpose: the exception must not cross the COM call, but come out of get_Path as a
    // failure code with this text as its description.
    std::string Path() override { throw std::runtime_error("no folder here"); }
    // Builds a new set on each call, so a width changed by the caller lives in the set the caller
    // holds and has to be passed back to Validate or GetResult.
    std::shared_ptr<AK::Parameters> Parameters() override {
        auto p = std::make_shared<AK::Parameters>();
        p->AddNew(AK::ParamType::akGeometrical, "Width", "W", "mm", 10);
        return p;
    }
    void SetParameters(std::shared_ptr<AK::Parameters>) override {}
    // The limit applies whatever the name: 5 passes, 5.5 gives "Width too large". The first value
    // over it ends the loop, and on success errMsg is left untouched, which the "kept" row of the
    // test relies on.
    bool ValidateValues(const std::vector<std::pair<std::string, double>>& values,
                        std::string& errMsg) override {
        for (const auto& [name, value] : values) {
            if (value > 5) {
                errMsg = name + " too large";
                return false;
            }
        }
        return true;
    }
    // A name other than Width gets the range 0 to 0 instead of an error.
    std::pair<double, double> GetMinMaxValues(const std::string& name) override {
        return name == "Width" ? std::pair{1.0, 5.0} : std::pair{0.0, 0.0};
    }
    std::shared_ptr<AK::Parameters> ResultNames() override {
        auto p = std::make_shared<AK::Parameters>();
        p->AddResult("A");
        p->AddResult("B");
        return p;
    }
    // Positions in the point count from 1. With Width at 3, the first value becomes 6.
    void GetResult(const AK::Parameters& prms, AK::ResultPoint& pt) override {
        // Writes only the first value: the second keeps what the point held.
        pt.SetValue(1, prms.Item(std::string("Width"))->Value * 2);
    }
    bool Visible() override { return false; }
    void SetVisible(bool) override {}
    void Init(std::shared_ptr<AK::Messenger>) override {}
    void Terminate() override { ++terminated; }
    bool Asynchronous() const override { return m_async; }

    // Shared by all instances because the test holds just a COM pointer and cannot reach the
    // object behind it. It is not reset, so a test compares it with a reading taken beforehand.
    static inline int terminated = 0;

  private:
    bool m_async;
};

// The flag is a template argument because the class info takes the address of a function called
// without arguments; each value of Async therefore has its own maker.
template <bool Async>
std::unique_ptr<CalvoraStudy::ExploringClass> FrameTestMake() {
    return std::make_unique<FrameTestClass>(Async);
}

constexpr CLSID kFrameTestClsid =
    GUID{0x1234ABCDu, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

// Takes a COM client's route: class object, factory, instance. Each instantiation keeps its own
// static info, so the two variants can share one CLSID. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
template <bool Async>
ComPtr<CVAK::_ExploringObject> FrameTestCreate() {
    static const CalvoraStudy::ExploringClassInfo info{"ExpObj.FrameTest", kFrameTestClsid,
                                                       &FrameTestMake<Async>};
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(CalvoraStudy::GetClassObject(info, kFrameTestClsid, IID_IClassFactory,
                                           reinterpret_cast<void**>(factory.Receive())),
              S_OK);
    ComPtr<CVAK::_ExploringObject> object;
    EXPECT_EQ(factory->CreateInstance(nullptr, CVAK::_ExploringObject::kIid,
                                      reinterpret_cast<void**>(object.Receive())),
              S_OK);
    return object;
}

TEST(SondaraExploringFrame, TheStudyProgramsCallsReachTheClass) {
    const int before = FrameTestClass::terminated;
    {
        // The interface pointers live in this block so that leaving it drops the last reference,
        // and the count of terminations can be checked right after.
        auto object = FrameTestCreate<false>();
        ASSERT_TRUE(object);
        BStr author;
        ASSERT_EQ(object->get_Author(author.Receive()), S_OK);
        EXPECT_EQ(author.ToUtf8(), "Frame \"test\"");

        ComPtr<CVAK::_Parameters> prms;
        ASSERT_EQ(object->get_Parameters(prms.Receive()), S_OK);
        // The library object behind the interface: a Value written through p is what the next call
        // given prms sees.
        const auto p = AK::ParametersOf(prms.Get());
        ASSERT_TRUE(p);
        ASSERT_EQ(p->Count(), 1);
        EXPECT_EQ(p->Item(1L)->Value, 10);

        struct Row {
            const char* name;
            double width;
            bool ok;
            const char* errMsg;
        };
        // The value 5 lies exactly on the limit and still passes, leaving the message alone; 5.5
        // is over it and replaces the message.
        const Row rows[] = {{"inside", 5, true, "kept"},
                            {"outside", 5.5, false, "Width too large"}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            p->Item(1L)->Value = row.width;
            // The message goes in and out: the call may put another string in its place, so what
            // is freed below is whatever err holds afterwards.
            BSTR err = BstrFromUtf8("kept");
            VARIANT_BOOL ok = VARIANT_FALSE;
            ASSERT_EQ(object->Validate(prms.Get(), &err, &ok), S_OK);
            EXPECT_EQ(ok != VARIANT_FALSE, row.ok);
            EXPECT_EQ(Utf8FromBstr(err), row.errMsg);
            SysFreeString(err);
        }

        ComPtr<CVAK::_VarParameter> range;
        ASSERT_EQ(object->GetMinMax(prms.Get(), BStr("Width"), range.Receive()), S_OK);
        const auto v = AK::VarParameterOf(range.Get());
        ASSERT_TRUE(v);
        EXPECT_EQ(v->Description, "Width");
        EXPECT_EQ(v->Min, 1);
        EXPECT_EQ(v->Max, 5);

        // The second value is preset to 7 so that a call which cleared or rebuilt the point would
        // show.
        auto point = std::make_shared<AK::ResultPoint>();
        point->Init(2);
        point->SetValue(2, 7);
        auto pt = ComPtr<CVAK::_ResultPoint>::Adopt(AK::WrapResultPoint(point));
        p->Item(1L)->Value = 3;
        ASSERT_EQ(object->GetResult(prms.Get(), pt.Get()), S_OK);
        EXPECT_EQ(point->Value(1), 6);
        EXPECT_EQ(point->Value(2), 7) << "a value the class does not write is kept";

        // A failure of the class is the call's, with its text.
        BStr path;
        EXPECT_TRUE(FAILED(object->get_Path(path.Receive())));
        ErrorDetails details;
        // Read straight after the failed call, before another call can replace the error
        // information.
        ASSERT_TRUE(TakeErrorDetails(&details));
        EXPECT_EQ(details.description, "no folder here");

        ComPtr<CVAK::_Asynchronous> async;
        EXPECT_EQ(object->QueryInterface(CVAK::_Asynchronous::kIid,
                                         reinterpret_cast<void**>(async.Receive())),
                  E_NOINTERFACE);
        // The object is still referenced here, so Terminate must not have run, not even after the
        // failed calls.
        EXPECT_EQ(FrameTestClass::terminated, before);
    }
    EXPECT_EQ(FrameTestClass::terminated, before + 1) << "released: the class terminates";

    // Same class and CLSID with the flag on: the interface refused above is now granted.
    auto asyncObject = FrameTestCreate<true>();
    ComPtr<CVAK::_Asynchronous> async;
    EXPECT_EQ(asyncObject->QueryInterface(CVAK::_Asynchronous::kIid,
                                          reinterpret_cast<void**>(async.Receive())),
              S_OK);
    EXPECT_TRUE(async);
}

}  // namespace

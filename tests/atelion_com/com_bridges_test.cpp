// The study program's COM bridges: the plug-in's Linear iterator created
// by its catalogue class sweeps a two-parameter grid through the bridge,
// and an exploring object met through _ExploringObject gets results into
// the host's point and reaches the host's messenger.

#include "study/atelion/com/com_bridges.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "study/ak/com/ak_objects.h"
#include "study/ak/cvak.h"
#include "tests/atelion/atelion_test_support.h"

namespace {

// Returns the raw status of std::system, so 0 means that both the shell and the registration tool
// succeeded. The words are joined unquoted: the module path has to be a single shell word. With
// empty switches the line only gains an extra space.
int BridgeRegsvr(const std::string& switches, const char* module) {
    return std::system((std::string(CALVORA_REGSVR) + " /s " + switches + " " + module).c_str());
}

TEST(ComBridges, ThePluginsLinearIteratorSweepsAGrid) {
    // Declared first because locals are destroyed in reverse order: the object below is built on
    // this directory's path.
    atelion_test::StudyRegistry registry;
    ASSERT_EQ(BridgeRegsvr("", CALVORA_AK_MODULE), 0);
    ASSERT_EQ(BridgeRegsvr("", CALVORA_RANDOM_MODULE), 0);
    atelion_test::FakeObject object(registry.dir.Path().string());
    Atelion::SessionDoc doc;
    doc.AllParams = object.Parameters();
    doc.ResNames = object.ResultNames();
    // The deleter does nothing because the object lives on the stack. The document is declared
    // after it and so is destroyed first, which keeps this pointer valid for the document's whole
    // life.
    doc.ExpObj = std::shared_ptr<Atelion::ExploringObject>(&object, [](auto*) {});
    // Parameters are counted from 1 but vary slots from 0, hence i + 1 for the item and i for
    // SetVary. The ranges give 4, 8 for the first parameter and 20, 25, 30 for the second: 2 x 3 =
    // 6 points.
    for (int i = 0; i < 2; ++i) {
        auto v = doc.InitVariable(*doc.AllParams->Item(static_cast<long>(i + 1)));
        v->Min = i == 0 ? 4 : 20;
        v->Max = i == 0 ? 8 : 30;
        v->Step = i == 0 ? 4 : 5;
        doc.SetVary(i, v);
    }
    doc.VaryCount = 2;
    Atelion::IteratorManager manager(Atelion::ComIteratorFactory());
    manager.Init(&doc, nullptr);
    ASSERT_EQ(manager.Count(), 2);
    EXPECT_EQ(manager.Slot(0)->Name(), "Linear");
    EXPECT_EQ(manager.Slot(0)->GetParam(0)->Description, "Inner radius");
    manager.Rewind();
    std::vector<std::tuple<double, double, bool>> seen;
    // The bound of 20, well above the six expected points, makes an iterator that never ends fail
    // the comparison below instead of hanging the test.
    while (!manager.EndIteration() && seen.size() < 20) {
        manager.Value(true);
        auto pt = manager.ValuePoint(false);
        const bool row = manager.NewRow();
        doc.ResValues->Add(pt, row);
        seen.emplace_back(pt->Param(0), pt->Param(1), row);
    }
    // The second parameter runs fastest. The flag is true where the first one takes a new value,
    // at (4, 20) and (8, 20), so each row of results holds one inner radius.
    const std::vector<std::tuple<double, double, bool>> grid = {{4, 20, true},  {4, 25, false},
                                                                {4, 30, false}, {8, 20, true},
                                                                {8, 25, false}, {8, 30, false}};
    EXPECT_EQ(seen, grid);
    EXPECT_EQ(doc.AllParams->Item(std::string("Outer radius"))->Value, 30)
        << "the sweep sets the inputs";
}

// A small exploring object of this process: one input, one result
// (twice the input); GetResult tells the host its state.
class CoTwice : public DispatchImpl<CoTwice, CVAK::_ExploringObject> {
  public:
    // These three stay pure, so CoTwice cannot be created by itself; the tests make it through
    // ComObject<CoTwice>, which has to supply them.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    // _ExploringObject is the one interface named here. The last test relies on _Asynchronous
    // being absent to see the object taken as synchronous.
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_ExploringObject>(this, iid);
    }

    HRESULT get_Author(BSTR* v) override { return Put("Norvelle", v); }
    HRESULT get_Name(BSTR* v) override { return Put("Twice", v); }
    HRESULT get_Version(BSTR* v) override { return Put("1.0", v); }
    HRESULT get_Sketch(BSTR* v) override { return Put("", v); }
    HRESULT get_Path(BSTR* v) override { return Put("/tmp", v); }
    // Each call builds a fresh list, so what a caller changes in one does not show in the next.
    HRESULT get_Parameters(CVAK::_Parameters** out) override {
        auto p = std::make_shared<AK::Parameters>();
        p->AddNew(AK::ParamType::akGeometrical, "x", "x", "m", 1);
        *out = AK::WrapParameters(p);
        return S_OK;
    }
    HRESULT put_Parameters(CVAK::_Parameters*) override { return S_OK; }
    // Rejects every input, yet returns S_OK: a refusal is an answer carried by ok and err, not a
    // failed call.
    HRESULT Validate(CVAK::_Parameters*, BSTR* err, VARIANT_BOOL* ok) override {
        // err is in-out, so the incoming string is released before it is replaced. Null is fine
        // for SysFreeString, but an uninitialised pointer is not.
        SysFreeString(*err);
        *err = BstrFromUtf8("never");
        *ok = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetMinMax(CVAK::_Parameters*, BSTR, CVAK::_VarParameter** out) override {
        auto v = std::make_shared<AK::VarParameter>();
        v->Max = 10;
        *out = AK::WrapVarParameter(v);
        return S_OK;
    }
    HRESULT get_ResultNames(CVAK::_Parameters** out) override {
        auto p = std::make_shared<AK::Parameters>();
        p->AddResult("Twice x");
        *out = AK::WrapParameters(p);
        return S_OK;
    }
    // Reports its state first and computes afterwards, so a cancelled call leaves pt untouched.
    // Without a messenger it goes straight to the result: x = 3.5 gives 7.
    HRESULT GetResult(CVAK::_Parameters* prms, CVAK::_ResultPoint* pt) override {
        if (m_messenger) {
            // Starts as false because the result of SetState is not examined; if the call leaves
            // it unset, the solve goes on.
            VARIANT_BOOL cancel = VARIANT_FALSE;
            BSTR text = BstrFromUtf8("Solving twice");
            m_messenger->SetState(text, &cancel);
            // Freed before the cancel check so that both ways out release it.
            SysFreeString(text);
            if (cancel != VARIANT_FALSE) return AK::AkFailure(1000, "cancelled by the host");
        }
        const double x = AK::ParametersOf(prms)->Item(1L)->Value;
        return pt->put_Value(1, 2 * x);
    }
    HRESULT get_Visible(VARIANT_BOOL* v) override {
        *v = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_Visible(VARIANT_BOOL) override { return S_OK; }
    HRESULT Init(CVAK::_Messenger* m) override {
        m_messenger = ComPtr<CVAK::_Messenger>(m);
        return S_OK;
    }

    // A borrowed pointer that the caller must not release; it is useful only after Init.
    CVAK::_Messenger* HostMessenger() const { return m_messenger.Get(); }

  private:
    // The new string belongs to the caller. The old content of v is overwritten without being
    // freed, as suits a pure out parameter, unlike err in Validate.
    static HRESULT Put(const char* text, BSTR* v) {
        *v = BstrFromUtf8(text);
        return S_OK;
    }
    ComPtr<CVAK::_Messenger> m_messenger;

  protected:
    // Protected, so outside code cannot delete the object directly; its life is governed by its
    // reference count.
    ~CoTwice() = default;
};

// Records what the messenger passes on, for the tests to compare. The word before the name in
// requests tells which kind of call arrived, and cancelNext is the answer given to every state
// report.
class BridgeSink : public AK::MessengerEvents {
  public:
    void State(const std::string& text, bool& cancel) override {
        states.push_back(text);
        cancel = cancelNext;
    }
    void AsyncSolve(const std::string& name) override { requests.push_back("solve " + name); }
    void AsyncBuildMesh(const std::string& name) override { requests.push_back("mesh " + name); }
    void AsyncIntegral(const std::vector<std::int32_t>& list, const std::string& name) override {
        // Replaces the earlier ids, so only the latest request's list is kept.
        ids = list;
        requests.push_back("integrals " + name);
    }
    std::vector<std::string> states, requests;
    std::vector<std::int32_t> ids;
    bool cancelNext = false;
};

TEST(ComBridges, AnExploringObjectAnswersThroughTheBridge) {
    auto co = ComObject<CoTwice>::Create();
    const auto object = Atelion::WrapComExploringObject(co.Get());
    EXPECT_EQ(object->Name(), "Twice");
    EXPECT_EQ(object->Parameters()->Item(1L)->Description, "x");
    EXPECT_EQ(object->ResultNames()->Item(1L)->Description, "Twice x");
    EXPECT_EQ(object->GetMinMax(AK::Parameters(), "x")->Max, 10);
    std::string why;
    EXPECT_FALSE(object->Validate(AK::Parameters(), why));
    EXPECT_EQ(why, "never");

    auto messenger = std::make_shared<AK::Messenger>();
    auto sink = std::make_shared<BridgeSink>();
    messenger->Connect(sink);
    object->Init(messenger);
    AK::Parameters prms;
    prms.AddNew(AK::ParamType::akGeometrical, "x", "x", "m", 3.5);
    AK::ResultPoint pt;
    pt.Init(1, 3.5);
    object->GetResult(prms, pt);
    EXPECT_EQ(pt.Value(1), 7) << "the result lands in the host's point";
    EXPECT_EQ(pt.Param(0), 3.5);
    EXPECT_EQ(sink->states, std::vector<std::string>{"Solving twice"});

    // Now the sink's answer travels back: SetState yields cancel, GetResult returns a failure, and
    // the bridge turns that into an ObjectError which still carries the object's text.
    sink->cancelNext = true;
    try {
        object->GetResult(prms, pt);
        ADD_FAILURE() << "a failed GetResult raises";
    } catch (const Atelion::ObjectError& e) {
        EXPECT_NE(std::string(e.what()).find("cancelled by the host"), std::string::npos)
            << e.what();
    }
}

// A one-dimensional array of `type` from `lower` holding `values`.
Variant BridgeArray(VARTYPE type, std::int32_t lower, const std::vector<Variant>& values) {
    Variant list;
    list.parray = SafeArrayCreateVector(type, lower, static_cast<std::uint32_t>(values.size()));
    list.vt = static_cast<VARTYPE>(VT_ARRAY | type);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // SafeArrayPutElement takes the real index, not an offset: with lower = 1 the first value
        // goes to index 1.
        const std::int32_t at = lower + static_cast<std::int32_t>(i);
        Variant element;
        if (type == VT_VARIANT) {
            // An array of variants takes the address of the whole variant; other element types
            // take the address of the bare value.
            SafeArrayPutElement(list.parray, &at, &values[i]);
            continue;
        }
        // After the conversion the number lies at the start of the variant's union, whose members
        // share one address, so &llVal serves shorts and longs alike. A pointer type such as BSTR
        // would need the pointer itself passed.
        VariantChangeType(&element, &values[i], 0, type);
        SafeArrayPutElement(list.parray, &at, &element.llVal);
    }
    return list;
}

TEST(ComBridges, AnObjectsRequestsReachTheHostAsTheyWereAsked) {
    auto co = ComObject<CoTwice>::Create();
    const auto object = Atelion::WrapComExploringObject(co.Get());
    EXPECT_FALSE(object->Asynchronous()) << "an object without _Asynchronous is synchronous";
    auto messenger = std::make_shared<AK::Messenger>();
    auto sink = std::make_shared<BridgeSink>();
    messenger->Connect(sink);
    object->Init(messenger);
    CVAK::_Messenger* host = co->HostMessenger();
    ASSERT_TRUE(host);
    // The leading and doubled spaces show that the name arrives untrimmed: "solve " plus two
    // spaces gives three in the expected text.
    BSTR name = BstrFromUtf8("  coil  a");
    EXPECT_EQ(host->SolveAsync(name), S_OK);
    EXPECT_EQ(host->BuildMeshAsync(name), S_OK);
    EXPECT_EQ(sink->requests, (std::vector<std::string>{"solve   coil  a", "mesh   coil  a"}));

    // The ids keep their array positions; what is no list of numbers
    // gives no ids.
    SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    Variant twoDimensions;
    twoDimensions.parray = SafeArrayCreate(VT_I4, 2, square);
    // The same type tag as a valid list of longs, so only the number of dimensions tells the two
    // apart.
    twoDimensions.vt = VT_ARRAY | VT_I4;
    // ids is indexed by array position: with lower bound 1, the values 12 and 14 stand at 1 and 2,
    // and position 0 is filled with 0. The variants row mixes a double and a string, and both
    // become integers.
    struct Row {
        const char* name;
        Variant list;
        std::vector<std::int32_t> ids;
    } rows[] = {
        {"longs from 0",
         BridgeArray(VT_I4, 0, {Variant(9), Variant(12), Variant(14)}),
         {9, 12, 14}},
        {"shorts from 1", BridgeArray(VT_I2, 1, {Variant(12), Variant(14)}), {0, 12, 14}},
        {"variants from 1",
         BridgeArray(VT_VARIANT, 1, {Variant(12.0), Variant("14")}),
         {0, 12, 14}},
        {"a number, no array", Variant(5), {}},
        {"two dimensions", std::move(twoDimensions), {}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A marker that no row expects: an empty ids afterwards proves that the request reached
        // the sink with an empty list, rather than not at all.
        sink->ids = {-1};
        EXPECT_EQ(host->GetIntegralAsync(row.list, name), S_OK);
        EXPECT_EQ(sink->ids, row.ids);
    }
    SysFreeString(name);
}

}  // namespace

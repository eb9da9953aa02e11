// The Random plug-in's iterators as the study program meets them: created
// by ProgID from the registered Random.so, driven late-bound over CVAK's
// value classes from AK, and their settings dialog answered through a COM
// IteratorMessenger.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/com/client/activation.h"
#include "platform/com/connection_point.h"
#include "platform/registry/registry.h"
#include "platform/win/win_app.h"
#include "study/ak/com/ak_objects.h"
#include "study/ak/com/study_servers.h"
#include "study/random/com/random_lib.h"
#include "tests/automation/automation_test_support.h"
#include "tests/temp_dir.h"

namespace {

using test_support::Get;
using test_support::Invoke;
using test_support::Number;
using test_support::ScriptResult;

// Registers the plug-in module in a registry of the test's own, creates its iterators by ProgID
// and drives them through IDispatch. The fixture registers before each test and unregisters after
// it, and the helpers build the parameter and point objects that the iterators receive as
// arguments. Values come back through a shared point object, and texts through by-reference
// strings that the test allocates and frees. The dialog test adds an event sink on the messenger,
// which has to be advised before a click can be heard.
std::string RandomComRegistryText(RegistryHive hive, const std::string& key, const std::string& name) {
    const RegistryKey k = RegistryKey::Open(hive, key);
    if (!k) return "(no key)";
    const auto text = k.GetString(name);
    return text ? *text : "(no value)";
}

// The tool runs as a child process and inherits the environment, so the registry root must be set
// before this is called. With empty switches it registers, with /u it unregisters; 0 means
// success.
int RandomComRegsvr(const std::string& switches, const char* module) {
    return std::system((std::string(CALVORA_REGSVR) + " /s " + switches + " " + module).c_str());
}

// A failure is recorded but does not stop the test, so the pointer returned may then be null.
ComPtr<IDispatch> RandomComAk(const CLSID& clsid) {
    ComPtr<IDispatch> object;
    EXPECT_EQ(AK::CreateAkObject(clsid, IID_IDispatch, reinterpret_cast<void**>(object.Receive())), S_OK);
    return object;
}

// The step goes in unchecked, even 0; judging it is left to the iterator's SetParam.
ComPtr<IDispatch> RandomComRange(double min, double max, double step) {
    ComPtr<IDispatch> parameter = RandomComAk(CVAK::CLSID_VarParameter);
    test_support::Put(parameter.Get(), "Min", Variant(min));
    test_support::Put(parameter.Get(), "Max", Variant(max));
    test_support::Put(parameter.Get(), "Step", Variant(step));
    test_support::Put(parameter.Get(), "Description", Variant("Gap"));
    return parameter;
}

// The values a sweep hands out, as the host asks for them (at most 10).
std::vector<double> RandomComSweep(IDispatch* iterator) {
    ComPtr<IDispatch> point = RandomComAk(CVAK::CLSID_ResultPoint);
    Get(point.Get(), "Init", {Variant(std::int16_t{1})});
    Get(iterator, "Rewind");
    std::vector<double> values;
    // EndIteration is asked only once a value has been taken, so the first round always advances.
    // The cap of 10 stops an iterator that never ends.
    for (int i = 0; i < 10 && !(values.size() > 0 && Get(iterator, "EndIteration").boolVal != VARIANT_FALSE); ++i) {
        Get(iterator, "NextValue", {Variant(static_cast<IDispatch*>(point.Get())), Variant()});
        // Value writes into the same point object that NextValue filled, so the number stored is
        // the one Value left there.
        Get(iterator, "Value", {Variant(static_cast<IDispatch*>(point.Get()))});
        values.push_back(Number(Get(point.Get(), "Param", {Variant(std::int16_t{0})})));
    }
    return values;
}

class RandomComTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before the registration, so that the child process and this one both use the
        // registry under the temporary directory.
        ASSERT_EQ(::setenv("CALVORA_REGISTRY_ROOT", m_dir.File("registry").c_str(), 1), 0);
        ASSERT_EQ(RandomComRegsvr("", CALVORA_RANDOM_MODULE), 0);
    }
    void TearDown() override {
        // Unregistering needs the same registry root, so the variable is cleared only afterwards.
        EXPECT_EQ(RandomComRegsvr("/u", CALVORA_RANDOM_MODULE), 0);
        ::unsetenv("CALVORA_REGISTRY_ROOT");
    }
    // The error text is shown only when creation fails; the pointer returned is then not to be
    // relied on.
    ComPtr<IDispatch> Create(const char* progId) {
        ComPtr<IDispatch> object;
        std::string error;
        EXPECT_EQ(ComClient::CreateObject(progId, object.Receive(), &error), S_OK) << error;
        return object;
    }
    test_support::TempDir m_dir;
};

TEST_F(RandomComTest, RegistrationWritesTheCatalogueEntries) {
    const std::string catalogue = "SOFTWARE\\Norvelle\\CVAtelion\\Iterators\\";
    struct Row {
        const char* name;
        RegistryHive hive;
        std::string key;
        const char* value;
        std::string expected;
    } rows[] = {
        {"Random's class", RegistryHive::LocalMachine, catalogue + "Random", "Class", "Iterator.random"},
        {"Random's file", RegistryHive::LocalMachine, catalogue + "Random", "File", CALVORA_RANDOM_MODULE},
        {"Linear's class", RegistryHive::LocalMachine, catalogue + "Linear", "Class", "Iterator.linear"},
        {"the ProgID", RegistryHive::ClassesRoot, "Iterator.random\\CLSID", "",
         GuidToString(RandomIterators::CLSID_random)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RandomComRegistryText(row.hive, row.key, row.value), row.expected);
    }
    // The class the tools probe for is the one registered.
    EXPECT_EQ(AK::RandomProbeClass(), RandomIterators::CLSID_random);
    EXPECT_TRUE(AK::ServerRegistered(AK::RandomProbeClass()));
}

TEST_F(RandomComTest, RandomHandsOutItsPointsLateBound) {
    ComPtr<IDispatch> random = Create("Iterator.random");
    EXPECT_EQ(Utf8FromBstr(Get(random.Get(), "Name").bstrVal), "Random");
    struct InfoRow {
        const char* key;
        VARIANT_BOOL answer;
    } infos[] = {{"ISBUTTON", VARIANT_TRUE}, {"ISEDIT", VARIANT_FALSE}, {"TEXT1", VARIANT_FALSE}};
    for (const InfoRow& info : infos) {
        SCOPED_TRACE(info.key);
        // Passed by reference, so the callee could replace the string. The text has to come back
        // as it was even for the key that answers true, and the test frees whatever the variable
        // holds afterwards.
        BSTR value = BstrFromUtf8("kept");
        EXPECT_EQ(Get(random.Get(), "RequestInfo", {Variant(info.key), Variant(ByRefArgument(&value))}).boolVal,
                  info.answer);
        EXPECT_EQ(Utf8FromBstr(value), "kept");
        SysFreeString(value);
    }
    EXPECT_EQ(RandomComSweep(random.Get()), (std::vector<double>{0, 1}));

    // Bound to 2..5 its two points become the range's ends.
    ComPtr<IDispatch> range = RandomComRange(2, 5, 1);
    BSTR message = BstrFromUtf8("unchanged");
    ScriptResult bind;
    // Called through Invoke to keep the HRESULT. The returned answer is not checked; the sweep
    // below shows that the binding took effect.
    Invoke(bind, random.Get(), "SetParam",
           DISPATCH_METHOD, {Variant(std::int16_t{0}), Variant(static_cast<IDispatch*>(range.Get())),
                             Variant(ByRefArgument(&message))});
    EXPECT_EQ(bind.hr, S_OK);
    EXPECT_EQ(Utf8FromBstr(message), "unchanged");
    SysFreeString(message);
    // The default points 0 and 1 stretch with the range: 0 goes to 2 and 1 goes to 5.
    EXPECT_EQ(RandomComSweep(random.Get()), (std::vector<double>{2, 5}));
    // The variant has to stay alive while its dispatch pointer is used below.
    Variant kept = Get(random.Get(), "GetParam");
    ASSERT_EQ(kept.vt, VT_DISPATCH);
    EXPECT_EQ(Number(Get(kept.pdispVal, "Max")), 5);

    struct Row {
        const char* name;
        const char* text;
        bool accepted;
    } rows[] = {
        {"a points text", "Random 0 1 3 Smooth 0 1 ;.25;", true},
        {"lower-case head", "random 0 1 3 Smooth 0 1 ;.25;", false},
    };
    // The order of the rows matters: the accepted text loads first, so the SaveData check after
    // the loop also proves that the refused one changed nothing.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BSTR buffer = BstrFromUtf8(row.text);
        EXPECT_EQ(Get(random.Get(), "LoadData", {Variant(ByRefArgument(&buffer))}).boolVal != VARIANT_FALSE,
                  row.accepted);
        SysFreeString(buffer);
    }
    EXPECT_EQ(Utf8FromBstr(Get(random.Get(), "SaveData").bstrVal), "Random 0 1 3 Smooth 0 1 ;.25;");
}

TEST_F(RandomComTest, LinearStepsAndRefusesABadStep) {
    ComPtr<IDispatch> linear = Create("Iterator.linear");
    EXPECT_EQ(Utf8FromBstr(Get(linear.Get(), "Name").bstrVal), "Linear");
    struct Row {
        const char* name;
        double step;
        bool accepted;
        // With step .3 the values stop at .9, since 1.2 would pass the maximum of 1; the maximum
        // is handed out only when a step lands on it.
        std::vector<double> values;
    } rows[] = {
        {"step .25", .25, true, {0, .25, .5, .75, 1}},
        {"step .3", .3, true, {0, .3, .6, .9}},
        {"step 0", 0, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<IDispatch> range = RandomComRange(0, 1, row.step);
        // A null BSTR counts as an empty string, so an accepted binding may leave it alone, and
        // SysFreeString accepts null.
        BSTR message = nullptr;
        ScriptResult bind;
        Invoke(bind, linear.Get(), "SetParam", DISPATCH_METHOD,
               {Variant(std::int16_t{0}), Variant(static_cast<IDispatch*>(range.Get())),
                Variant(ByRefArgument(&message))});
        // A refused step is still a successful call: S_OK with a false return value and a message,
        // not a failing HRESULT.
        ASSERT_EQ(bind.hr, S_OK);
        EXPECT_EQ(bind.value.boolVal != VARIANT_FALSE, row.accepted);
        // The message must be empty exactly when the binding is accepted, so a refusal without a
        // reason fails too.
        EXPECT_EQ(Utf8FromBstr(message).empty(), row.accepted) << Utf8FromBstr(message);
        SysFreeString(message);
        // A sweep after a refusal would say nothing about this row's range, and the row lists no
        // values to compare.
        if (!row.accepted) continue;
        const std::vector<double> values = RandomComSweep(linear.Get());
        ASSERT_EQ(values.size(), row.values.size());
        // A tolerance is used because .3 has no exact binary form, so its multiples may differ
        // from .6 and .9 in the last digits. The size check above keeps the index within both
        // lists.
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], row.values[i], 1e-12) << i;
    }
}

TEST_F(RandomComTest, SettingsDialogAnswersThroughTheHostsMessenger) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    ComPtr<IDispatch> random = Create("Iterator.random");
    ComPtr<IDispatch> messenger = RandomComAk(CVAK::CLSID_IteratorMessenger);
    // The sink holds this list by reference, so the list is declared first and outlives it.
    std::vector<std::string> told;
    ComPtr<IDispatch> sink =
        MakeEventSink(CVAK::DIID___IteratorMessenger, [&](DISPID id, std::vector<VARIANT*>& args) {
            if (id == CVAK::DISPID___IteratorMessenger_OK) {
                // The flag is noted before it is overwritten, which shows that it arrives false;
                // the sink then sets it to true to accept the points. A host that leaves it alone
                // therefore refuses.
                told.push_back(*args[0]->pboolVal == VARIANT_FALSE ? "ok(false)" : "ok(true)");
                *args[0]->pboolVal = VARIANT_TRUE;
            } else {
                told.push_back("cancel");
            }
        });
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(messenger->QueryInterface(IConnectionPointContainer::kIid,
                                        reinterpret_cast<void**>(container.Receive())), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(CVAK::DIID___IteratorMessenger, point.Receive()), S_OK);
    DWORD_COOKIE cookie = 0;
    // From here on the messenger's events reach the sink; a click before this would leave no entry
    // in the list.
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);

    ComPtr<IDispatch> own;
    // ClickOK and ClickCancel are called through the class's own interface, asked for by its
    // identifier, rather than through the pointer that creation returned.
    ASSERT_EQ(random->QueryInterface(RandomIterators::_random::kIid, reinterpret_cast<void**>(own.Receive())), S_OK);
    for (const char* click : {"ClickOK", "ClickCancel"}) {
        // Opened anew for each click, because the click before has closed the dialog. Pumping on
        // both sides lets the window open before it is clicked and the answer arrive before the
        // next turn.
        Get(random.Get(), "OnClick", {Variant(static_cast<IDispatch*>(messenger.Get()))});
        WinApp::PumpUntilIdle();
        Get(own.Get(), click);
        WinApp::PumpUntilIdle();
    }
    EXPECT_EQ(told, (std::vector<std::string>{"ok(false)", "cancel"}));
    // With no dialog open a click tells nobody.
    Get(own.Get(), "ClickOK");
    // Still the two entries from the loop, so the extra click neither failed nor raised an event.
    EXPECT_EQ(told.size(), 2u);
}

}  // namespace

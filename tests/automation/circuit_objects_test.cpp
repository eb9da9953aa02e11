// The circuit object and its devices as a script drives them (IDispatch by
// name): the devices listed in element order without wires, items by
// position and name, device types, renames and value texts with their
// refusals, selection in the circuit view, the problem that uses the
// circuit, and what held objects answer once their element or document is
// gone.

#include "automation/circuit_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "automation/collections.h"
#include "automation/document_objects.h"
#include "data/formula.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/doc_template.h"
#include "platform/view.h"
#include "problem/problem_doc.h"
#include "tests/automation/automation_test_support.h"
#include "tests/temp_dir.h"

namespace {

using namespace Automation;
using test_support::Get;
using test_support::Invoke;
using test_support::Put;
using test_support::ScriptResult;

// Item's answer to a position below 1. A position past the last device is no error: it succeeds
// and hands out nothing.
constexpr HRESULT kIndexOutOfRange = static_cast<HRESULT>(0x80042711);
// Item's answer to an empty text as index.
constexpr HRESULT kIndexEmpty = static_cast<HRESULT>(0x80042710);
// Answered by held objects whose document is destroyed or closed. An object whose element alone
// was deleted answers S_FALSE instead.
constexpr HRESULT kDocumentGone = static_cast<HRESULT>(0x80042730);
constexpr HRESULT kNameInUse = static_cast<HRESULT>(0x800413F2);

// The member's own code, also when it came back as an exception.
HRESULT CodeOf(const ScriptResult& result) {
    // A failing member reaches the script as DISP_E_EXCEPTION with its own code in scode, while a
    // success code such as S_FALSE arrives directly in hr. Tests can compare both kinds through
    // this one function.
    return result.hr == DISP_E_EXCEPTION ? result.info.scode : result.hr;
}

ScriptResult Run(IDispatch* object, const std::string& name, std::uint16_t flags,
                 std::vector<Variant> args = {}) {
    ScriptResult result;
    Invoke(result, object, name, flags, std::move(args));
    return result;
}

ScriptResult GetMember(IDispatch* object, const std::string& name, std::vector<Variant> args = {}) {
    // Both flags are set because a script's read does not say whether the name is a property or a
    // method; Item with an index and Count without one go the same way.
    return Run(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
}

ScriptResult PutMember(IDispatch* object, const std::string& name, Variant value) {
    // Uses the plain put for any type of value and keeps the whole result, so a test can read the
    // exception's code and text as well.
    return Run(object, name, DISPATCH_PROPERTYPUT, {std::move(value)});
}

// COM requires an object to answer a query for IUnknown with the same pointer through whichever
// interface it is asked, so two references mean one object exactly when these pointers are equal.
IUnknown* Identity(IUnknown* object) {
    ComPtr<IUnknown> unknown;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.Receive()));
    return unknown.Get();  // the object stays alive through the caller's reference
}

// Null stands for both a value of another type and an object variant without an object, so a test
// needs a single check.
ComPtr<IDispatch> DispatchOf(const Variant& value) {
    if (value.vt != VT_DISPATCH || value.pdispVal == nullptr) return nullptr;
    return ComPtr<IDispatch>(value.pdispVal);
}

std::string Text(const Variant& value) {
    // The marker makes a wrong type show up as a mismatch in the test output instead of reading
    // bstrVal from a variant that holds no string.
    return value.vt == VT_BSTR ? Utf8FromBstr(value.bstrVal) : std::string("<not text>");
}

// A view of the circuit without a window that keeps a selection, as the
// editor's view does.
class SelectingView : public CView, public HeadlessCircuitView {
  public:
    // Counts notifications so that a test can see that a change reached the views.
    void OnUpdate(CView*, std::intptr_t, void*) override { ++updates; }
    int updates = 0;
};

class CircuitObjectsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallDocumentObjects();
        doc = std::make_unique<CCircuitDoc>(true);
        // The unique_ptr owns the document, so the document must not delete itself, for instance
        // when a test removes its last view.
        doc->m_bAutoDelete = false;
    }
    void TearDown() override {
        // The installed source captures templates that are local to a test. A failed ASSERT leaves
        // the test before its own reset, so the source is cleared here as well.
        SetDocumentTemplateSource({});
        circuit = nullptr;
        doc.reset();
    }

    // Slots: 0 R1, 1 a wire, 2 C1, 3 (deleted), 4 L1, 5 V1, 6 I1, 7 the
    // block Coil, 8 a wire.
    void BuildCircuit() {
        Device({0, 0}, 1, "R1");
        doc->AddWire(CCircWire::Between({0, 0}, {0, 100}));
        Device({0, 200}, 3, "C1");
        // R9 is added only to be deleted below. Its slot stays empty, so slot numbers and
        // positions drift apart: L1 is in slot 4 but at position 3.
        const std::int32_t gone = Index(Device({0, 300}, 1, "R9"));
        Device({0, 400}, 2, "L1");
        Device({0, 500}, 4, "V1");
        Device({0, 600}, 5, "I1");
        Device({0, 700}, 6, "Coil");
        doc->AddWire(CCircWire::Between({300, 0}, {300, 100}));
        doc->DeleteElement(gone, nullptr);
        // Building changes the document; starting unmodified lets a test tie the flag to the step
        // it checks.
        doc->SetModifiedFlag(false);
    }
    CCircDevice* Device(CircuitPoint at, std::int32_t code, const std::string& name) {
        CCircDevice* device = doc->AddDevice(at, code);
        EXPECT_NE(device, nullptr) << name;
        // Sets the field directly, past the checks a rename through the automation object makes.
        device->name = name;
        return device;
    }
    // Finds the slot by pointer, not by name, and gives -1 when the element is in no slot.
    std::int32_t Index(const CCircElement* element) const {
        for (std::int32_t i = 0; i < doc->GetSlotCount(); ++i)
            if (doc->GetElement(i) == element) return i;
        return -1;
    }

    IDispatch* Circuit() {
        // Fetched on first use and then held, so a test that destroys the document must drop this
        // reference itself and not call Circuit() afterwards.
        if (!circuit) {
            ComPtr<Corvane::ICircuit> object;
            EXPECT_EQ(GetDocumentObject(*doc, object.Receive()), S_OK);
            circuit = object.As<IDispatch>();
        }
        return circuit.Get();
    }
    ComPtr<IDispatch> Devices() { return DispatchOf(Get(Circuit(), "Devices")); }
    ComPtr<IDispatch> DeviceNamed(const std::string& name) {
        ComPtr<IDispatch> devices = Devices();
        return DispatchOf(Get(devices.Get(), "Item", {Variant(name)}));
    }
    std::string ValueText(const std::string& device) const {
        return doc->FindDeviceByName(device, -1, false)->value;
    }

    std::unique_ptr<CCircuitDoc> doc;
    ComPtr<IDispatch> circuit;
};

TEST_F(CircuitObjectsTest, DevicesAreTheDevicesOfTheListInOrder) {
    BuildCircuit();
    EXPECT_EQ(Get(Circuit(), "Type").lVal, 11);
    ComPtr<IDispatch> devices = Devices();
    ASSERT_TRUE(devices);
    // Nine slots less two wires and one deleted device.
    EXPECT_EQ(Get(devices.Get(), "Count").lVal, 6);

    // Each device's type by its code.
    struct Row {
        const char* name;
        std::int32_t type;
    };
    // The element codes given to AddDevice and the types a script sees are numbered differently:
    // C1 has code 3 and type 1, L1 code 2 and type 2, and R1 code 1 and type 0.
    const Row rows[] = {{"R1", 0}, {"C1", 1}, {"L1", 2}, {"V1", 3}, {"I1", 4}, {"Coil", 5}};
    for (std::int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(rows[i].name);
        ComPtr<IDispatch> device = DispatchOf(Get(devices.Get(), "Item", {Variant(i + 1)}));
        ASSERT_TRUE(device);
        EXPECT_EQ(Text(Get(device.Get(), "Name")), rows[i].name);
        EXPECT_EQ(Get(device.Get(), "Type").lVal, rows[i].type);
        // The device's circuit is the document's one object.
        ComPtr<IDispatch> owner = DispatchOf(Get(device.Get(), "Circuit"));
        ASSERT_TRUE(owner);
        EXPECT_EQ(Identity(owner.Get()), Identity(Circuit()));
    }

    // An enumeration gives the same devices in the same order.
    ComPtr<IUnknown> unknown;
    {
        // The variant lives in a block of its own, so its reference ends there and the enumerator
        // is held by unknown alone.
        Variant enumerator = Get(devices.Get(), "_NewEnum");
        ASSERT_EQ(enumerator.vt, VT_UNKNOWN);
        unknown = ComPtr<IUnknown>(enumerator.punkVal);
    }
    ComPtr<IEnumVARIANT> walk = unknown.As<IEnumVARIANT>();
    ASSERT_TRUE(walk);
    std::vector<std::string> walked;
    for (;;) {
        Variant item;
        std::uint32_t fetched = 0;
        // Any answer other than S_OK with one item ends the loop, so a failing enumerator cannot
        // keep it running; the comparison below then shows what is absent.
        if (walk->Next(1, &item, &fetched) != S_OK || fetched != 1) break;
        walked.push_back(Text(Get(item.pdispVal, "Name")));
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"R1", "C1", "L1", "V1", "I1", "Coil"}));
}

TEST_F(CircuitObjectsTest, ItemByPositionAndByNameWithItsFailures) {
    BuildCircuit();
    ComPtr<IDispatch> devices = Devices();
    struct Row {
        const char* name;
        Variant index;
        HRESULT code;
        const char* found;  // null: nothing handed out
    };
    // Positions count devices, not slots: the text "3" finds L1, after R1 and C1, although L1 is
    // in slot 4. Names are compared with their case, so "coil" misses Coil. R9 was deleted and is
    // not found either, which is a success without an object.
    const Row rows[] = {
        {"the first position", Variant(std::int32_t{1}), S_OK, "R1"},
        {"the last position", Variant(std::int32_t{6}), S_OK, "Coil"},
        {"one past the last", Variant(std::int32_t{7}), S_OK, nullptr},
        {"position 0", Variant(std::int32_t{0}), kIndexOutOfRange, nullptr},
        {"a position as text", Variant("3"), S_OK, "L1"},
        {"a name", Variant("V1"), S_OK, "V1"},
        {"a name in other case", Variant("coil"), S_OK, nullptr},
        {"a name no device has", Variant("R9"), S_OK, nullptr},
        {"an empty name", Variant(""), kIndexEmpty, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptResult result = GetMember(devices.Get(), "Item", {row.index});
        EXPECT_EQ(CodeOf(result), row.code);
        ComPtr<IDispatch> device = DispatchOf(result.value);
        if (row.found == nullptr) {
            EXPECT_FALSE(device);
        } else {
            ASSERT_TRUE(device);
            EXPECT_EQ(Text(Get(device.Get(), "Name")), row.found);
        }
    }
    // Two requests for one device give two objects over the same device.
    ComPtr<IDispatch> a = DeviceNamed("R1");
    ComPtr<IDispatch> b = DeviceNamed("R1");
    // Both objects are held while they are compared. Had the first been released, the second might
    // have been made at the same address and looked like the same one.
    EXPECT_NE(Identity(a.Get()), Identity(b.Get()));
}

TEST_F(CircuitObjectsTest, TheShippedCircuitListsEveryDeviceOfItsFile) {
    test_support::TempDir dir;
    const std::string path = dir.File("coil_circuit.kcr");
    // The document is opened from a copy in a temporary directory, so nothing the test does can
    // touch the example itself.
    std::filesystem::copy_file(CALVORA_FIXTURES_DIR "/../../examples/coil_circuit/coil_circuit.kcr",
                               path);
    ASSERT_TRUE(doc->OnOpenDocument(path));
    // The expected names come from the loaded elements, in element order, so the test need not
    // change when the example does. Empty slots are passed over together with wires.
    std::vector<std::string> names;
    for (const auto& element : doc->GetElements())
        if (element && element->IsDevice()) names.push_back(element->GetData().name);
    ASSERT_FALSE(names.empty());
    // If the file held devices only, a list that failed to leave out wires would pass unnoticed.
    ASSERT_LT(names.size(), doc->GetElements().size()) << "the file has wires too";

    ComPtr<IDispatch> devices = Devices();
    ASSERT_EQ(Get(devices.Get(), "Count").lVal, static_cast<std::int32_t>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ComPtr<IDispatch> device =
            DispatchOf(Get(devices.Get(), "Item", {Variant(static_cast<std::int32_t>(i + 1))}));
        ASSERT_TRUE(device);
        EXPECT_EQ(Text(Get(device.Get(), "Name")), names[i]);
    }
}

TEST_F(CircuitObjectsTest, RenamesAreTrimmedCutAndRefusedForATakenName) {
    BuildCircuit();
    // "\u00e9" twenty times: cut to sixteen characters, never inside one.
    std::string acute;
    // Each of these characters takes two bytes in UTF-8, so sixteen of them are the 32 bytes that
    // the last row keeps.
    for (int i = 0; i < 20; ++i) acute += "\xC3\xA9";
    struct Row {
        const char* name;
        const char* device;
        std::string newName;
        HRESULT code;
        std::string after;  // the device's name afterwards
        bool modified;
    };
    // The rows run on one circuit and build on each other. R1 is looked up three times before the
    // row that renames it to Coil, and Coil is looked up before a second device bears that name.
    // That rename succeeds because a block's name does not count as taken, while a lumped device's
    // name does, even for a block.
    const Row rows[] = {
        // Lumped devices are searched whichever device is renamed.
        {"a block taking a lumped device's name", "Coil", "V1", kNameInUse, "Coil", false},
        {"its own name between blanks", "R1", "  R1  ", S_OK, "R1", false},
        {"blanks only", "R1", "   ", S_FALSE, "R1", false},
        {"another lumped device's name", "R1", "C1", kNameInUse, "R1", false},
        {"a block's name", "R1", "Coil", S_OK, "Coil", true},
        {"twenty characters", "C1", "ABCDEFGHIJKLMNOPQRST", S_OK, "ABCDEFGHIJKLMNOP", true},
        {"twenty characters of two bytes", "L1", acute, S_OK, acute.substr(0, 32), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<IDispatch> device = DeviceNamed(row.device);
        ASSERT_TRUE(device);
        // Cleared for each row, so the check below sees this rename alone: a refusal, blanks, or
        // the device's present name must leave the document unmodified.
        doc->SetModifiedFlag(false);
        ScriptResult result = PutMember(device.Get(), "Name", Variant(row.newName));
        EXPECT_EQ(CodeOf(result), row.code);
        EXPECT_EQ(Text(Get(device.Get(), "Name")), row.after);
        EXPECT_EQ(doc->IsModified(), row.modified);
        if (row.code == kNameInUse)
            EXPECT_EQ(Utf8FromBstr(result.info.bstrDescription),
                      "Another element of the circuit already has this name.");
    }
}

TEST_F(CircuitObjectsTest, ValueTextsReadBackAndBadFormulasLeaveTheOldText) {
    BuildCircuit();
    ComPtr<IDispatch> device = DeviceNamed("R1");
    ASSERT_TRUE(device);
    std::string badMessage;
    // Asks the parser itself for its message, so the test follows its wording, and makes sure that
    // the sample formula really is bad before the rows rely on it.
    ASSERT_FALSE(CheckFormulaText("2*(", &badMessage, 0));

    struct Row {
        const char* name;
        const char* member;  // Value or SecondValue
        Variant put;
        HRESULT code;
        const char* stored;  // the device's text afterwards
    };
    // Order matters: the two bad formulas are checked against the texts left by earlier rows,
    // "2*pi" in Value and "3" in SecondValue. A text that reads as a number is stored in the
    // number's own form, so " 1e3 " becomes "1000", while a formula keeps its wording apart from
    // the blanks around it.
    const Row rows[] = {
        {"a small number", "Value", Variant(0.001), S_OK, "0.001"},
        {"a tenth", "Value", Variant(0.1), S_OK, "0.1"},
        {"a number between two nearest texts", "Value", Variant(0.1 + 0.2), S_OK,
         "0.30000000000000004"},
        {"an integer", "SecondValue", Variant(std::int32_t{3}), S_OK, "3"},
        {"a number written as text", "Value", Variant(" 1e3 "), S_OK, "1000"},
        {"a formula, trimmed", "Value", Variant("  2*pi "), S_OK, "2*pi"},
        {"a formula that does not parse", "Value", Variant("2*("), DISP_E_EXCEPTION, "2*pi"},
        {"the same in the second text", "SecondValue", Variant("2*("), DISP_E_EXCEPTION, "3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        doc->SetModifiedFlag(false);
        ScriptResult result = PutMember(device.Get(), row.member, row.put);
        EXPECT_EQ(result.hr, row.code);
        // Reads the device in the document rather than through the automation object, so a wrong
        // stored text cannot be hidden by the way it is read back. SecondValue is kept in the
        // element's field third.
        const CCircDevice* element = doc->FindDeviceByName("R1", -1, false);
        const std::string& text =
            std::string(row.member) == "Value" ? element->value : element->third;
        EXPECT_EQ(text, row.stored);
        EXPECT_EQ(doc->IsModified(), row.code == S_OK);
        if (row.code == DISP_E_EXCEPTION)
            EXPECT_EQ(Utf8FromBstr(result.info.bstrDescription), badMessage);
    }

    // Numbers come back as the very double that was put; formulas as text.
    for (double number : {0.001, 0.1 + 0.2, 1.0 / 3.0, -2.5e-300, 6.02214076e23}) {
        SCOPED_TRACE(number);
        ASSERT_EQ(Put(device.Get(), "Value", Variant(number)), S_OK);
        Variant back = Get(device.Get(), "Value");
        ASSERT_EQ(back.vt, VT_R8);
        // Exact equality is intended. The number passes through text on its way, so 1.0/3.0
        // returns unchanged only if enough digits were written.
        EXPECT_EQ(back.dblVal, number);
    }
    ASSERT_EQ(Put(device.Get(), "SecondValue", Variant("t*2")), S_OK);
    // A text that is no plain number comes back as a string, not as a double.
    EXPECT_EQ(Text(Get(device.Get(), "SecondValue")), "t*2");
}

TEST_F(CircuitObjectsTest, SelectionGoesThroughTheCircuitView) {
    BuildCircuit();
    ComPtr<IDispatch> device = DeviceNamed("C1");
    // The view's selection is made of slot indexes, not of the positions that Item takes.
    const std::int32_t index = Index(doc->FindDeviceByName("C1", -1, false));
    // No circuit view yet.
    EXPECT_EQ(CodeOf(GetMember(device.Get(), "Selected")), S_FALSE);
    // Without a view, both reading and putting answer S_FALSE, which is a success code, so a
    // script sees no exception.
    EXPECT_EQ(CodeOf(PutMember(device.Get(), "Selected", Variant(true))), S_FALSE);

    SelectingView view;
    doc->AddView(&view);
    struct Row {
        const char* name;
        Variant put;
        bool selected;
    };
    // The rows share one view and follow each other. Putting true twice keeps the device selected,
    // which shows that the put sets a state and does not toggle it.
    const Row rows[] = {
        {"1 selects", Variant(std::int32_t{1}), true},
        {"true again keeps it selected", Variant(true), true},
        {"0 deselects", Variant(std::int32_t{0}), false},
        {"true selects", Variant(true), true},
        {"false deselects", Variant(false), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CodeOf(PutMember(device.Get(), "Selected", row.put)), S_OK);
        // The selection must be exactly this one slot, or empty; merely containing the device
        // would not do.
        EXPECT_EQ(view.GetSelection(), row.selected ? CircuitSelection{index} : CircuitSelection{});
        ScriptResult got = GetMember(device.Get(), "Selected");
        EXPECT_EQ(got.hr, S_OK);
        // VARIANT_TRUE is -1, so a script that puts 1 reads back -1.
        EXPECT_EQ(got.value.boolVal, row.selected ? VARIANT_TRUE : VARIANT_FALSE);
    }
    // A rename updates the document's views.
    const int before = view.updates;
    EXPECT_EQ(Put(device.Get(), "Name", Variant("C7")), S_OK);
    // Checks for at least one update and leaves open how many a rename sends.
    EXPECT_GT(view.updates, before);
    // The view is a local that goes at the end of the test body, while the document lives on until
    // TearDown, so it must leave the document's list first.
    doc->RemoveView(&view);
}

TEST_F(CircuitObjectsTest, EditorDevicesHaveNoResults) {
    BuildCircuit();
    ComPtr<IDispatch> device = DeviceNamed("V1");
    // No result is a success without an object, unlike the four values below, which hand out an
    // object holding zeros.
    EXPECT_EQ(CodeOf(GetMember(device.Get(), "Result")), S_FALSE);
    // An editor device's values are 0 + 0j.
    for (const char* member : {"Current", "Potential1", "Potential2", "Voltage"}) {
        SCOPED_TRACE(member);
        ScriptResult result = GetMember(device.Get(), member);
        ASSERT_EQ(CodeOf(result), S_OK);
        ASSERT_EQ(result.value.vt, VT_DISPATCH);
        ComPtr<Corvane::ComplexValue> value =
            ComPtr<IDispatch>(result.value.pdispVal).As<Corvane::ComplexValue>();
        ASSERT_TRUE(value);
        // Both start at 1, so the zeros below must have been written by the getters.
        double re = 1, im = 1;
        value->get_Re(&re);
        value->get_Im(&im);
        EXPECT_EQ(re, 0.0);
        EXPECT_EQ(im, 0.0);
    }
}

TEST_F(CircuitObjectsTest, TheProblemIsTheFirstOpenProblemUsingTheCircuit) {
    BuildCircuit();
    CMultiDocTemplate problems(100, [] { return std::make_unique<CProblemDoc>(); });
    // The lambda holds problems by reference, so the source has to be cleared before the template
    // goes out of scope.
    SetDocumentTemplateSource([&](std::int32_t kind) -> CDocTemplate* {
        return kind == Corvane::kDocProblems ? &problems : nullptr;
    });
    CCircuitDoc other(true);
    other.m_bAutoDelete = false;
    CProblemDoc elsewhere;
    CProblemDoc first;
    CProblemDoc second;
    elsewhere.SetCircuitDocument(&other);
    first.SetCircuitDocument(doc.get());
    second.SetCircuitDocument(doc.get());

    // Two problems already refer to this circuit here, but none is in the template's list yet, and
    // that list is what decides.
    EXPECT_EQ(CodeOf(GetMember(Circuit(), "Problem")), S_FALSE) << "no open problem";
    // The order is the point of the test: elsewhere comes first but uses another circuit, so it
    // must be passed over, and of the two that match, first precedes second.
    for (CProblemDoc* problem : {&elsewhere, &first, &second}) problems.AddDocument(problem);
    ScriptResult result = GetMember(Circuit(), "Problem");
    EXPECT_EQ(result.hr, S_OK);
    ComPtr<IDispatch> found = DispatchOf(result.value);
    ASSERT_TRUE(found);
    EXPECT_EQ(Identity(found.Get()), Identity(first.GetAutomationObject()));
    // The problem's own Circuit member gives the same circuit object.
    ComPtr<IDispatch> back = DispatchOf(Get(found.Get(), "Circuit"));
    ASSERT_TRUE(back);
    EXPECT_EQ(Identity(back.Get()), Identity(Circuit()));

    // The problems are locals, so they are taken out of the template's list before they are
    // destroyed.
    for (CProblemDoc* problem : {&elsewhere, &first, &second}) problems.RemoveDocument(problem);
    SetDocumentTemplateSource({});
}

TEST_F(CircuitObjectsTest, HeldObjectsOutliveTheirElementAndTheirDocument) {
    BuildCircuit();
    ComPtr<IDispatch> devices = Devices();
    ComPtr<IDispatch> resistor = DeviceNamed("R1");
    ComPtr<IDispatch> capacitor = DeviceNamed("C1");
    ComPtr<IUnknown> unknown;
    {
        Variant enumerator = Get(devices.Get(), "_NewEnum");
        unknown = ComPtr<IUnknown>(enumerator.punkVal);
    }
    ComPtr<IEnumVARIANT> walk = unknown.As<IEnumVARIANT>();
    ASSERT_TRUE(walk);

    // The element leaves the circuit: its object stands for nothing.
    doc->DeleteElement(Index(doc->FindDeviceByName("R1", -1, false)), nullptr);
    // The document still exists, so this is S_FALSE and not the code for a document that is gone;
    // the put on the next line answers the same way and changes nothing.
    EXPECT_EQ(CodeOf(GetMember(resistor.Get(), "Name")), S_FALSE);
    EXPECT_EQ(CodeOf(PutMember(resistor.Get(), "Value", Variant(2.0))), S_FALSE);
    // The collection held since before the deletion counts afresh: six devices less R1.
    EXPECT_EQ(Get(devices.Get(), "Count").lVal, 5);

    // The document goes.
    circuit = nullptr;
    // Held objects do not keep the document alive. The collection, the capacitor and the
    // enumerator are still referenced here and have to notice by themselves that it is gone.
    doc.reset();
    struct Row {
        const char* name;
        IDispatch* object;
        const char* member;
        bool put;
        HRESULT code;
    };
    // Circuit is the one member in the table that answers S_FALSE; the others fail with the code
    // for a document that is gone, whether they are read or put.
    const Row rows[] = {
        {"Count", devices.Get(), "Count", false, kDocumentGone},
        {"Item", devices.Get(), "Item", false, kDocumentGone},
        {"_NewEnum", devices.Get(), "_NewEnum", false, kDocumentGone},
        {"a device's Name", capacitor.Get(), "Name", false, kDocumentGone},
        {"a device's Name put", capacitor.Get(), "Name", true, kDocumentGone},
        {"a device's Value put", capacitor.Get(), "Value", true, kDocumentGone},
        {"a device's Selected", capacitor.Get(), "Selected", false, kDocumentGone},
        {"a device's Circuit", capacitor.Get(), "Circuit", false, S_FALSE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Item is given an index because it needs one; the other members are read without
        // arguments.
        ScriptResult result = row.put
                                  ? PutMember(row.object, row.member, Variant("X1"))
                                  : GetMember(row.object, row.member,
                                              std::string(row.member) == "Item"
                                                  ? std::vector<Variant>{Variant(std::int32_t{1})}
                                                  : std::vector<Variant>{});
        EXPECT_EQ(CodeOf(result), row.code);
    }
    Variant item;
    std::uint32_t fetched = 7;
    // An enumerator whose document is gone behaves as if it stood at its end, so a script's loop
    // just finishes. The 7 above shows that the count is really written.
    EXPECT_EQ(walk->Next(1, &item, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

TEST_F(CircuitObjectsTest, CircuitsOpenThroughTheirTemplate) {
    test_support::TempDir dir;
    // The copy is named with capitals so that the lookup by "coil_circuit" below tests both the
    // dropped extension and the ignored case. Document names differ in this from device names,
    // where case counts.
    const std::string path = dir.File("Coil_Circuit.kcr");
    std::filesystem::copy_file(CALVORA_FIXTURES_DIR "/../../examples/coil_circuit/coil_circuit.kcr",
                               path);
    CMultiDocTemplate circuits(145, [] { return std::make_unique<CCircuitDoc>(); });
    // Answers for circuits alone; a request for another kind of document gets no template.
    SetDocumentTemplateSource([&](std::int32_t kind) -> CDocTemplate* {
        return kind == Corvane::kDocCircuits ? &circuits : nullptr;
    });
    ComPtr<Corvane::Documents> collection;
    ASSERT_EQ(CoDocuments::Create(Corvane::kDocCircuits, true, collection.Receive()), S_OK);
    ComPtr<IDispatch> documents = collection.As<IDispatch>();

    ComPtr<IDispatch> opened = DispatchOf(Get(documents.Get(), "Open", {Variant(path)}));
    ASSERT_TRUE(opened);
    EXPECT_EQ(Get(opened.Get(), "Type").lVal, 11);
    EXPECT_EQ(Text(Get(opened.Get(), "Name")), "Coil_Circuit.kcr");
    ComPtr<IDispatch> devices = DispatchOf(Get(opened.Get(), "Devices"));
    ASSERT_TRUE(devices);
    EXPECT_GT(Get(devices.Get(), "Count").lVal, 0);

    // The same object by a second Open, by name and by position.
    struct Row {
        const char* name;
        const char* member;
        Variant argument;
    };
    // Opening a file that is already open must return the existing object and not load the file
    // again.
    const Row rows[] = {
        {"Open of the open file", "Open", Variant(path)},
        {"the name without extension, other case", "Item", Variant("coil_circuit")},
        {"position 1", "Item", Variant(std::int32_t{1})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<IDispatch> again = DispatchOf(Get(documents.Get(), row.member, {row.argument}));
        ASSERT_TRUE(again);
        EXPECT_EQ(Identity(again.Get()), Identity(opened.Get()));
    }
    // Still one document after the second Open.
    EXPECT_EQ(circuits.GetDocumentCount(), 1u);

    // Add makes an untitled circuit; Close closes them all.
    ComPtr<IDispatch> added = DispatchOf(Get(documents.Get(), "Add"));
    ASSERT_TRUE(added);
    EXPECT_EQ(Get(added.Get(), "Type").lVal, 11);
    EXPECT_EQ(Get(documents.Get(), "Count").lVal, 2);
    // Close without an argument takes both circuits, the opened one and the untitled one.
    EXPECT_EQ(test_support::Call(documents.Get(), "Close"), S_OK);
    EXPECT_EQ(circuits.GetDocumentCount(), 0u);
    // Devices of a closed circuit answer that their document is gone.
    EXPECT_EQ(CodeOf(GetMember(devices.Get(), "Count")), kDocumentGone);
    SetDocumentTemplateSource({});
}

// A text counts as a number only when all of it is a finite decimal number; blanks around it and a
// leading plus are accepted. A decimal comma, a formula, hexadecimal, inf, nan, an empty text and
// 1e999, which exceeds the range of a double, are refused.
TEST(DeviceNumbers, TextsAreReadInTheCLocaleOnly) {
    struct Row {
        const char* text;
        bool number;
        double value;
    };
    const Row rows[] = {
        {"0.001", true, 0.001}, {" 12 ", true, 12.0},  {"+4", true, 4.0},    {"-1e-3", true, -1e-3},
        {"1,5", false, 0.0},    {"2*pi", false, 0.0},  {"", false, 0.0},     {"inf", false, 0.0},
        {"nan", false, 0.0},    {"1e999", false, 0.0}, {"0x10", false, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // A start value that no row expects, so a match below must have been written by the call.
        // For refused texts the output is not checked.
        double value = -99.0;
        EXPECT_EQ(ReadDeviceNumber(row.text, &value), row.number);
        if (row.number) EXPECT_EQ(value, row.value);
    }
}

}  // namespace

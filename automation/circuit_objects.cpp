/*
 * Gives automation clients the devices of a circuit. The collection walks the document's slots
 * through an iterator, and each item remembers its document, its slot and the element it found
 * there. Nearly every member of a device first passes through Live, which checks that this element
 * is still in place, and then reads or edits the document directly. The same classes serve the
 * editor's circuit and the circuit of a result: a held result switches the selection and the
 * solved values to the result's data and makes changes of name and value refused.
 */
#include "automation/circuit_objects.h"

#include <charconv>
#include <cmath>

#include "automation/collections.h"
#include "automation/results/circuit_result_object.h"
#include "automation/results/result_object.h"
#include "automation/results/result_values.h"
#include "data/formula.h"
#include "platform/text_encoding.h"
#include "platform/view.h"
#include "post/circuit_result.h"
#include "post/show_doc.h"
#include "problem/problem_doc.h"

namespace Automation {

namespace {

constexpr std::uint32_t kIdsNameInUse = 5106;
// Names longer than this many characters are cut.
constexpr std::size_t kDeviceNameCharacters = 16;

const IID& DeviceIid() { return Corvane::Device::kIid; }
const IID& DevicesIid() { return Corvane::Devices::kIid; }
const IID& CircuitIid() { return Corvane::ICircuit::kIid; }

// A fixed ASCII set rather than isspace: the locale plays no part, and the bytes of a multi-byte
// UTF-8 character are not taken for blanks.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The first `count` characters of a UTF-8 text (an invalid byte counts as
// one character).
std::string FirstCharacters(const std::string& text, std::size_t count) {
    // A byte offset that moves by whole characters, so the cut does not split a multi-byte one: of
    // a two-byte letter followed by "b", a count of 1 keeps both bytes of the letter. The step of
    // 1 for an undecodable byte keeps the loop moving.
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(text, pos, cp);
        pos += length == 0 ? 1 : length;
    }
    return text.substr(0, pos);
}

// The device slots of a circuit, in list order, from a position on.
class CoDeviceIterator : public ModelSpace::ICVIteratorT<CoDeviceObject> {
  public:
    CoDeviceIterator(CCircuitDoc* doc, Corvane::IResult* result) : m_doc(doc), m_result(result) {}
    // Looks ahead without moving m_next, so asking twice changes nothing. Empty slots are passed
    // over: with devices in slots 0 and 3, the first Next leaves m_next at 1 and Find then answers
    // 3. A position in the collection is therefore not a slot index.
    bool HasCurrent() const override { return Find(m_next) >= 0; }
    CoDeviceObject* Next() override {
        const std::int32_t at = Find(m_next);
        if (at < 0) {
            m_next = End();
            return nullptr;
        }
        m_next = at + 1;
        auto* device = new CoDeviceObject();
        device->Set(m_doc.Get(), at, m_result.Get());
        return device;
    }
    void Reset() override { m_next = 0; }

  private:
    // Asked anew at each step, so a walk follows a document that grows or shrinks meanwhile; a
    // document that is gone counts as having no slots, which ends the walk.
    std::int32_t End() const { return m_doc ? m_doc->GetSlotCount() : 0; }
    // The first slot at or after `from` that holds a device; -1 for none.
    std::int32_t Find(std::int32_t from) const {
        for (std::int32_t i = from; i < End(); ++i)
            if (m_doc->GetDevice(i) != nullptr) return i;
        return -1;
    }

    // Tests false once the document is gone, while the result below is held by reference for as
    // long as the iterator lives.
    ObservingPointer<CCircuitDoc> m_doc;
    ComPtr<Corvane::IResult> m_result;
    std::int32_t m_next = 0;
};

}  // namespace

// The two numberings do not run in step: codes 1, 4, 5 and 6 become one less, code 3 becomes 1,
// and code 2 stays 2. Any other code, 0 or 7 for example, becomes 6.
std::int32_t DeviceTypeOf(std::int32_t code) {
    switch (code) {
        case 1:
            return 0;
        case 3:
            return 1;
        case 2:
            return 2;
        case 4:
            return 3;
        case 5:
            return 4;
        case 6:
            return 5;
        default:
            return 6;
    }
}

// Without a format or precision, to_chars writes the shortest text that reads back as the same
// double, with a decimal point in any locale: 0.1 gives "0.1". Such a text is far shorter than the
// buffer, so the call cannot run out of room.
std::string DeviceNumberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// True only when the whole text, blanks around it aside, is one finite number: " +2.5 " gives 2.5,
// while "10k" stops before the k and is refused. "inf" parses but fails the finite test, and
// "1e999" is out of range. On false `value` is left as it was, and callers treat the text as a
// formula.
bool ReadDeviceNumber(const std::string& text, double* value) {
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty()) return false;
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    // from_chars takes no sign of its own for '+'.
    if (*first == '+') ++first;
    double number = 0.0;
    const auto result = std::from_chars(first, last, number);
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(number)) return false;
    *value = number;
    return true;
}

// ---------------------------------------------------------------------------
// CCircuitDocThunk.

CCircuitDoc* CCircuitDocThunk::GetCircuit() const {
    // Null both when no document is attached and when the attached one is not a circuit.
    return dynamic_cast<CCircuitDoc*>(GetAttachedDocument());
}

HRESULT CCircuitDocThunk::get_Problem(Corvane::IProblem** value) {
    if (const HRESULT hr = Usable(value, CircuitIid()); hr != S_OK) return hr;
    return Guarded(CircuitIid(), [&]() -> HRESULT {
        CCircuitDoc* circuit = GetCircuit();
        CDocTemplate* problems = DocumentTemplateOf(Corvane::kDocProblems);
        if (circuit == nullptr || problems == nullptr) return S_FALSE;
        // The link is followed from the problem's side: the first open problem whose circuit
        // document is this very object is answered. A circuit opened on its own, with no such
        // problem open, gives S_FALSE.
        for (CDocument* doc : problems->GetDocuments()) {
            auto* problem = dynamic_cast<CProblemDoc*>(doc);
            if (problem != nullptr && problem->GetCircuitDocument() == circuit)
                return GetDocumentObject(*problem, value);
        }
        return S_FALSE;
    });
}

HRESULT CCircuitDocThunk::get_Devices(Corvane::Devices** value) {
    if (const HRESULT hr = Usable(value, CircuitIid()); hr != S_OK) return hr;
    return Guarded(CircuitIid(), [&]() -> HRESULT {
        // Create fails for a null circuit; a client sees that, like any other failure to make the
        // collection, as S_FALSE and not as an error.
        return SUCCEEDED(CoDevices::Create(GetCircuit(), value)) ? S_OK : S_FALSE;
    });
}

// ---------------------------------------------------------------------------
// CoDevices.

HRESULT CoDevices::Create(CCircuitDoc* doc, Corvane::Devices** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (doc == nullptr) return E_FAIL;
    ComObject<CoDevices>* object = nullptr;
    if (const HRESULT hr = ComObject<CoDevices>::CreateInstance(&object); FAILED(hr)) return hr;
    object->m_doc = doc;
    // The reference the caller receives and must release.
    object->AddRef();
    *out = object;
    return S_OK;
}

HRESULT CoDevices::CreateForResult(CCircuitDoc* doc, Corvane::IResult* result,
                                   Corvane::Devices** out) {
    const HRESULT hr = Create(doc, out);
    // The cast holds because Create has just made this very class. The result is attached before
    // the collection reaches a client, and CreateIterator passes it on, so each device made from
    // here carries it.
    if (SUCCEEDED(hr)) static_cast<CoDevices*>(*out)->m_result = ComPtr<Corvane::IResult>(result);
    return hr;
}

ModelSpace::ICVIteratorT<CoDeviceObject>* CoDevices::CreateIterator() {
    return new CoDeviceIterator(m_doc.Get(), m_result.Get());
}

// A device that has gone has an empty name. ItemOf refuses an empty text before it compares names,
// so that does not turn into a match.
std::string CoDevices::NameOf(CoDeviceObject& device) {
    const CCircDevice* element = device.GetDevice();
    return element != nullptr ? element->GetData().name : std::string();
}

// Members ask for the document before they walk it. Without that test a closed document would look
// like a circuit without devices, because the iterator then counts no slots.
HRESULT CoDevices::Gone() const { return ReportErrorId(DevicesIid(), kIdsDocumentClosed); }

HRESULT CoDevices::get__NewEnum(IUnknown** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (!m_doc) return Gone();
    return NewEnum(value);
}

HRESULT CoDevices::Item(VARIANT index, Corvane::Device** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (!m_doc) return Gone();
    return ItemOf(index, value);
}

HRESULT CoDevices::get_Count(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = 0;
    if (!m_doc) return Gone();
    return CountOf(value);
}

// ---------------------------------------------------------------------------
// CoDevice.

void CoDevice::Set(CCircuitDoc* doc, std::int32_t index, Corvane::IResult* result) {
    // The index says where to look and the element pointer says what must be found there;
    // GetDevice needs both to recognise the device later.
    m_doc = doc;
    m_result = ComPtr<Corvane::IResult>(result);
    m_nIndex = index;
    m_element = doc != nullptr ? doc->GetElement(index) : nullptr;
}

// A slot can come to hold something else while a client keeps this object. The remembered pointer
// is only compared, not followed, until the document is found to hold the same element in that
// slot; since it is not null, the match also proves `element` is not null. If slot 2 now holds
// another element, the answer is null and not that element's device.
CCircDevice* CoDevice::GetDevice() const {
    if (!m_doc || m_element == nullptr) return nullptr;
    CCircElement* element = m_doc->GetElement(m_nIndex);
    if (element != m_element || !element->IsDevice()) return nullptr;
    return m_doc->GetDevice(m_nIndex);
}

// Two ways of being gone: a closed document is an error with a text, a device no longer in its
// slot is a plain S_FALSE. Both leave `device` null, so callers must test for anything but S_OK;
// FAILED would let S_FALSE through to a null pointer.
HRESULT CoDevice::Live(CCircDevice** device) const {
    *device = nullptr;
    if (!m_doc) return ReportErrorId(DeviceIid(), kIdsDocumentClosed);
    *device = GetDevice();
    return *device != nullptr ? S_OK : S_FALSE;
}

// Call only after Live has answered S_OK, since the document is not tested here. The null sender
// means no view is left out of the update.
void CoDevice::NotifyChanged() {
    m_doc->SetModifiedFlag(true);
    m_doc->UpdateAllViews(nullptr, 0);
}

// The editor's selection belongs to a view and not to the document, so the first circuit view
// found stands for the circuit. Null when the document has none, and the selection members then
// answer S_FALSE.
CircuitViewLink* CoDevice::CircuitView() const {
    if (!m_doc) return nullptr;
    for (CView* view : m_doc->GetViews())
        if (auto* link = dynamic_cast<CircuitViewLink*>(view)) return link;
    return nullptr;
}

HRESULT CoDevice::get_Circuit(Corvane::ICircuit** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return Guarded(DeviceIid(), [&]() -> HRESULT {
        // Needs the document alone, so a client can still get from a deleted device to its
        // circuit. A closed document is S_FALSE here and not the error Live reports.
        if (!m_doc) return S_FALSE;
        return GetDocumentObject(*m_doc, value);
    });
}

HRESULT CoDevice::get_Type(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = 0;
    return Guarded(DeviceIid(), [&]() -> HRESULT {
        CCircDevice* device = nullptr;
        if (const HRESULT hr = Live(&device); hr != S_OK) return hr;
        *value = DeviceTypeOf(device->GetData().code);
        return S_OK;
    });
}

HRESULT CoDevice::get_Name(BSTR* value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return Guarded(DeviceIid(), [&]() -> HRESULT {
        CCircDevice* device = nullptr;
        if (const HRESULT hr = Live(&device); hr != S_OK) return hr;
        *value = BstrFromUtf8(device->GetData().name);
        return *value != nullptr ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT CoDevice::put_Name(BSTR value) {
    return Guarded(DeviceIid(), [&]() -> HRESULT {
        CCircDevice* device = nullptr;
        if (const HRESULT hr = Live(&device); hr != S_OK) return hr;
        // Trimmed before it is cut, so that leading blanks do not use up any of the 16 characters.
        const std::string name =
            FirstCharacters(Trimmed(Utf8FromBstr(value)), kDeviceNameCharacters);
        if (name.empty()) return S_FALSE;
        // Stands before the two refusals below, so writing a device's own name back succeeds even
        // in the circuit of a result, and does not mark the document modified.
        if (name == device->GetData().name) return S_OK;
        if (m_result) return S_FALSE;  // the circuit of results is not edited
        if (m_doc->FindDeviceByName(name, m_nIndex, false) != nullptr)
            return ReportErrorId(DeviceIid(), kIdsNameInUse);
        device->name = name;
        NotifyChanged();
        return S_OK;
    });
}

HRESULT CoDevice::GetText(bool third, VARIANT* value) {
    if (value == nullptr) return E_POINTER;
    VariantInit(value);
    return Guarded(DeviceIid(), [&]() -> HRESULT {
        CCircDevice* device = nullptr;
        if (const HRESULT hr = Live(&device); hr != S_OK) return hr;
        // Kept for the whole member, because `text` refers into it.
        const CCircDeviceData data = device->GetData();
        const std::string& text = third ? data.third : data.value;
        double number = 0.0;
        // The stored text decides the type the client gets: "4.7" comes back as the double 4.7,
        // "2*a" as a string.
        if (ReadDeviceNumber(text, &number)) {
            value->vt = VT_R8;
            value->dblVal = number;
            return S_OK;
        }
        value->bstrVal = BstrFromUtf8(text);
        if (value->bstrVal == nullptr) return E_OUTOFMEMORY;
        // Set only once the string exists. On a failed allocation the variant stays VT_EMPTY, so a
        // client that clears it frees nothing.
        value->vt = VT_BSTR;
        return S_OK;
    });
}

HRESULT CoDevice::PutText(bool third, const VARIANT& value) {
    return Guarded(DeviceIid(), [&]() -> HRESULT {
        CCircDevice* device = nullptr;
        if (const HRESULT hr = Live(&device); hr != S_OK) return hr;
        if (m_result) return S_FALSE;  // the circuit of results is not edited
        Variant copy;
        // Follows a VT_BYREF argument to its value, since script clients may pass a variable by
        // reference.
        if (const HRESULT hr = VariantCopyInd(&copy, &value); FAILED(hr)) return hr;
        std::string text;
        Variant number;
        // Numbers of any variant type become a double and then its shortest text. A string stays
        // out of this conversion and is judged by ReadDeviceNumber, the same rule GetText reads
        // by. The fixed locale keeps the decimal point whatever the user's settings are.
        if (copy.vt != VT_BSTR &&
            SUCCEEDED(VariantChangeTypeEx(&number, &copy, LCID_ENGLISH_US, 0, VT_R8))) {
            if (!std::isfinite(number.dblVal)) return ReportErrorId(DeviceIid(), kIdsNotFinite);
            text = DeviceNumberText(number.dblVal);
        } else {
            Variant string;
            if (const HRESULT hr = VariantChangeTypeEx(&string, &copy, LCID_ENGLISH_US, 0, VT_BSTR);
                FAILED(hr))
                return hr;
            text = Trimmed(Utf8FromBstr(string.bstrVal));
            // A number given as text is stored in the same shortest form.
            double read = 0.0;
            if (ReadDeviceNumber(text, &read)) text = DeviceNumberText(read);
        }
        std::string message;
        // Checked before anything is stored, so a refused text leaves the device and the
        // document's modified flag as they were, and the client reads the reason as the error
        // text.
        if (!CheckFormulaText(text, &message, 0)) return ReportFreeText(DeviceIid(), message);
        (third ? device->third : device->value) = text;
        NotifyChanged();
        return S_OK;
    });
}

HRESULT CoDevice::get_Value(VARIANT* value) { return GetText(false, value); }
HRESULT CoDevice::put_Value(VARIANT value) { return PutText(false, value); }
// The second value is the text stored in the device's `third` field, hence the true.
HRESULT CoDevice::get_SecondValue(VARIANT* value) { return GetText(true, value); }
HRESULT CoDevice::put_SecondValue(VARIANT value) { return PutText(true, value); }

HRESULT CoDevice::get_Selected(VARIANT_BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = VARIANT_FALSE;
    return Guarded(DeviceIid(), [&]() -> HRESULT {
        CCircDevice* device = nullptr;
        if (const HRESULT hr = Live(&device); hr != S_OK) return hr;
        // With a result the selection is a flag in the circuit results, shared by their windows;
        // without one it is read from the editor's view.
        if (m_result) {
            ShowSpace::CShowCircuitDoc* circuit = nullptr;
            if (const HRESULT hr = ResultCircuit(&circuit); hr != S_OK) return hr;
            *value = circuit->IsSelected(m_nIndex) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
        CircuitViewLink* view = CircuitView();
        if (view == nullptr) return S_FALSE;
        *value = view->GetSelection().count(m_nIndex) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT CoDevice::put_Selected(VARIANT_BOOL value) {
    return Guarded(DeviceIid(), [&]() -> HRESULT {
        CCircDevice* device = nullptr;
        if (const HRESULT hr = Live(&device); hr != S_OK) return hr;
        if (m_result) {
            // The results' circuit windows share the selection kept in the
            // circuit results; they take it up from the update.
            ShowSpace::CShowCircuitDoc* circuit = nullptr;
            if (const HRESULT hr = ResultCircuit(&circuit); hr != S_OK) return hr;
            // Only the selected bit is changed and the other flags of the element are carried
            // over. When the bit already stands as asked, nothing is written and no window is
            // updated. Any value but 0 selects, so a client's 1 works like VARIANT_TRUE, which is
            // -1.
            const std::uint32_t flags = circuit->GetFlags(m_nIndex);
            const std::uint32_t wanted = value != 0
                                             ? (flags | ShowSpace::CShowCircuitDoc::kSelected)
                                             : (flags & ~ShowSpace::CShowCircuitDoc::kSelected);
            if (wanted != flags) {
                circuit->SetFlags(m_nIndex, wanted);
                circuit->GetOwner().UpdateAllViews(nullptr, ShowSpace::Hint::kCircuitSelection);
            }
            return S_OK;
        }
        CircuitViewLink* view = CircuitView();
        if (view == nullptr) return S_FALSE;
        const bool selected = view->GetSelection().count(m_nIndex) != 0;
        // The editor's view redraws the element itself; nothing else
        // listens to its selection.
        if (value != 0 && !selected)
            view->AddToSelection(m_nIndex);
        else if (value == 0 && selected)
            view->Deselect(m_nIndex);
        return S_OK;
    });
}

HRESULT CoDevice::get_Result(Corvane::IResult** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return Guarded(DeviceIid(), [&]() -> HRESULT {
        CCircDevice* device = nullptr;
        if (const HRESULT hr = Live(&device); hr != S_OK) return hr;
        if (!m_result) return S_FALSE;  // a device of the editor's circuit has no results
        // QueryInterface gives the client a reference of its own, apart from the one this device
        // holds.
        return m_result->QueryInterface(Corvane::IResult::kIid, reinterpret_cast<void**>(value));
    });
}

// Called only with a result held. It splits failures as Live does: a result whose document has
// closed is an error with a text, a document without circuit results is S_FALSE.
HRESULT CoDevice::ResultCircuit(ShowSpace::CShowCircuitDoc** circuit) const {
    *circuit = nullptr;
    ShowSpace::ShowDoc* doc = ResultDocumentOf(m_result.Get());
    if (doc == nullptr) return ReportErrorId(DeviceIid(), kIdsDocumentClosed);
    *circuit = doc->GetCircuitResult();
    return *circuit != nullptr ? S_OK : S_FALSE;
}

// Code 1 asks for the current, 3 and 4 for the potentials of the first and second node, and 2 for
// the voltage between them. A device without a result is not refused: `z` keeps its initial zero
// and the client gets a zero value with S_OK. An index beyond the circuit results does the same
// for codes 2 to 4.
HRESULT CoDevice::SolvedValue(int code, Corvane::ComplexValue** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return Guarded(DeviceIid(), [&]() -> HRESULT {
        CCircDevice* device = nullptr;
        if (const HRESULT hr = Live(&device); hr != S_OK) return hr;
        std::complex<double> z;
        if (m_result) {
            ShowSpace::CShowCircuitDoc* circuit = nullptr;
            if (const HRESULT hr = ResultCircuit(&circuit); hr != S_OK) return hr;
            if (code == 1) {
                z = circuit->SolvedValue(m_nIndex).current;
            } else if (m_nIndex >= 0 && m_nIndex < circuit->Count()) {
                // Fetched for all nodes of the circuit on each call, even though at most two are
                // used.
                const std::vector<std::complex<double>> potential = CircuitNodePotentials(*circuit);
                const CircuitElementRecord& e = circuit->At(m_nIndex);
                // A node number outside the list, -1 for example, counts as potential zero, so a
                // device with only its first node listed, at 5, has a voltage of 5.
                const auto at = [&](std::int32_t node) {
                    return node >= 0 && static_cast<std::size_t>(node) < potential.size()
                               ? potential[static_cast<std::size_t>(node)]
                               : std::complex<double>();
                };
                // The voltage is first node minus second: 12 and 4+3i give 8-3i. Swapping the
                // nodes would turn its sign.
                z = code == 3 ? at(e.node0) : code == 4 ? at(e.node1) : at(e.node0) - at(e.node1);
            }
        }
        return SUCCEEDED(NewComplexValueObject(z.real(), z.imag(), 0.0, 0.0, value)) ? S_OK
                                                                                     : S_FALSE;
    });
}

HRESULT CoDevice::get_Current(Corvane::ComplexValue** value) { return SolvedValue(1, value); }
HRESULT CoDevice::get_Potential1(Corvane::ComplexValue** value) { return SolvedValue(3, value); }
HRESULT CoDevice::get_Potential2(Corvane::ComplexValue** value) { return SolvedValue(4, value); }
HRESULT CoDevice::get_Voltage(Corvane::ComplexValue** value) { return SolvedValue(2, value); }

}  // namespace Automation

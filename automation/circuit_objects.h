#pragma once
// The objects of a circuit document: the circuit object (ICircuit), the
// collection of its devices (Devices) and one device (Device).
//
// CCircuitDocThunk is the circuit document's cached document object (kind
// 11). Besides the common document members it answers the problem that
// uses the circuit (the first open problem, in the problem template's
// order, whose circuit is this document; S_FALSE when none does) and a new
// Devices collection.
//
// CoDevices and CoDevice are made anew for every request (two requests for
// one device give two objects). Both observe their circuit document: once
// it has gone, their members fail with error 10032 (0x80042730) and an
// enumeration hands out nothing more; Device.Circuit then answers S_FALSE.
// A device object also remembers its element: when that element has left
// the circuit (deleted in the editor, or the list replaced by an undo) the
// object stands for no device and its members answer S_FALSE.
//
// Device members:
//   - Type: 0 resistor (code 1), 1 code 3, 2 code 2, 3 code 4, 4 code 5,
//     5 a block of the field model (code 6), 6 anything else.
//   - Name put: trimmed, cut to 16 characters; an empty name is S_FALSE
//     and changes nothing; the device's own name is S_OK and changes
//     nothing; a name that another non-block device has fails with error
//     5106 (0x800413F2). Blocks are not searched: a lumped device may take
//     a block's name.
//   - Value and SecondValue put: a number is stored as the shortest text
//     that reads back exactly ("0.001"); any other text must parse as a
//     formula, else DISP_E_EXCEPTION with the parser's message and the old
//     text stays. Get: a text that is a number in the C locale comes back
//     as VT_R8, any other text as a string.
//   - Selected: the device's membership of the selection of the first
//     circuit view of the document; S_FALSE without such a view.
//   - Result: S_FALSE (an editor device has no results).
//   - Current, Potential1, Potential2, Voltage: 0 + 0j for an editor device.
// Every change through a device marks the document modified and updates
// its views.
//
// A collection made for circuit results (CreateForResult) walks the circuit
// copy inside a results document and hands out devices that hold that
// document's IResult: their values are the solved ones
// (automation/results/circuit_result_object.h), their puts change nothing.

#include <cstdint>
#include <string>

#include "automation/base_collection.h"
#include "corvane/corvane.h"
#include "automation/document_objects.h"
#include "base/observer.h"
#include "circuit/circuit_doc.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"

namespace ShowSpace {
class CShowCircuitDoc;
}

namespace Automation {

// The device type a client sees for a circuit device code.
std::int32_t DeviceTypeOf(std::int32_t code);
// The text a Value put stores for a number: the shortest that reads back
// to exactly the same double.
std::string DeviceNumberText(double value);
// A value text read as a number in the C locale, the whole text; false for
// anything else (formulas, empty text, infinities).
bool ReadDeviceNumber(const std::string& text, double* value);

class CCircuitDocThunk : public IDocumentThunk<CCircuitDocThunk, Corvane::ICircuit> {
  public:
    CCircuitDoc* GetCircuit() const;
    HRESULT get_Problem(Corvane::IProblem** value) override;
    HRESULT get_Devices(Corvane::Devices** value) override;
};

class CoDevice : public DispatchImpl<CoDevice, Corvane::Device>,
                 public SupportErrorInfoImpl<Corvane::Device> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Device, ISupportErrorInfo>(this, iid);
    }

    // The device in slot `index` of `doc`; `result`: the results object
    // whose circuit copy `doc` is (null for an editor device).
    void Set(CCircuitDoc* doc, std::int32_t index, Corvane::IResult* result = nullptr);
    // The device while it is still in its document's slot; else null.
    CCircDevice* GetDevice() const;
    CCircuitDoc* GetCircuit() const { return m_doc.Get(); }

    HRESULT get_Circuit(Corvane::ICircuit** value) override;
    HRESULT get_Type(std::int32_t* value) override;
    HRESULT get_Name(BSTR* value) override;
    HRESULT put_Name(BSTR value) override;
    HRESULT get_Value(VARIANT* value) override;
    HRESULT put_Value(VARIANT value) override;
    HRESULT get_SecondValue(VARIANT* value) override;
    HRESULT put_SecondValue(VARIANT value) override;
    HRESULT get_Selected(VARIANT_BOOL* value) override;
    HRESULT put_Selected(VARIANT_BOOL value) override;
    HRESULT get_Result(Corvane::IResult** value) override;
    HRESULT get_Current(Corvane::ComplexValue** value) override;
    HRESULT get_Potential1(Corvane::ComplexValue** value) override;
    HRESULT get_Potential2(Corvane::ComplexValue** value) override;
    HRESULT get_Voltage(Corvane::ComplexValue** value) override;

  private:
    // S_OK with the device in *device; 10032 once the document is gone,
    // S_FALSE when the element left the circuit.
    HRESULT Live(CCircDevice** device) const;
    HRESULT GetText(bool third, VARIANT* value);
    HRESULT PutText(bool third, const VARIANT& value);
    // Modified and every view updated.
    void NotifyChanged();
    // The first view of the document that keeps a circuit selection.
    CircuitViewLink* CircuitView() const;
    // A solved value (value code 1 current, 3 and 4 the pin potentials, 2
    // their difference) as a new ComplexValue.
    HRESULT SolvedValue(int code, Corvane::ComplexValue** value);
    // S_OK with the results' circuit; 10032 once the results are gone.
    HRESULT ResultCircuit(ShowSpace::CShowCircuitDoc** circuit) const;

    ObservingPointer<CCircuitDoc> m_doc;
    ComPtr<Corvane::IResult> m_result;
    const CCircElement* m_element = nullptr;  // compared, never read through
    std::int32_t m_nIndex = -1;
};

using CoDeviceObject = ComObject<CoDevice>;

class CoDevices
    : public BaseCollection<CoDevices, Corvane::Devices, CoDeviceObject, Corvane::Device>,
      public SupportErrorInfoImpl<Corvane::Devices> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Devices, ISupportErrorInfo>(this, iid);
    }

    // A new collection over `doc`, one reference in *out.
    static HRESULT Create(CCircuitDoc* doc, Corvane::Devices** out);
    // A new collection over the circuit copy `doc` of the results `result`.
    static HRESULT CreateForResult(CCircuitDoc* doc, Corvane::IResult* result,
                                   Corvane::Devices** out);

    // BaseCollection's supply: an iterator over the devices in list order
    // (over nothing once the document is gone), and a device's name.
    ModelSpace::ICVIteratorT<CoDeviceObject>* CreateIterator();
    std::string NameOf(CoDeviceObject& device);

    HRESULT get__NewEnum(IUnknown** value) override;
    HRESULT Item(VARIANT index, Corvane::Device** value) override;
    HRESULT get_Count(std::int32_t* value) override;

  private:
    HRESULT Gone() const;
    ObservingPointer<CCircuitDoc> m_doc;
    ComPtr<Corvane::IResult> m_result;
};

}  // namespace Automation

// The circuit file and the circuit clipboard payload: the input is read
// both ways. A file that loads must hold its elements in slots 0 to n - 1,
// save to bytes that load to the same records, and keep its netlist when
// tidied; a payload that reads must paste every element it holds, and one
// that is refused must leave the circuit and its undo history untouched.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "circuit/circuit_doc.h"
#include "fuzz/fuzz_support.h"
#include "platform/archive.h"
#include "platform/mem_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts each input through two independent checks, each on a fresh document that already holds one
// device, so a refusal has something it could damage. Parsing runs inside fuzz::Refusable, whose
// false result means the input was turned down, an allowed outcome; a broken rule goes to
// fuzz::Fault. States are compared as record lists copied out beforehand, because loading, tidying
// and pasting change the document in place. Documents have self-deletion switched off, so the
// unique_ptr stays their only owner.
std::unique_ptr<CCircuitDoc> NewDoc() {
    auto doc = std::make_unique<CCircuitDoc>(true);
    doc->m_bAutoDelete = false;
    return doc;
}

void Load(CCircuitDoc& doc, Bytes bytes) {
    CMemFile file;
    file.Attach(std::move(bytes));
    file.SetFilePath("fuzz.kcr");
    CArchive ar(&file, CArchive::load);
    doc.Serialize(ar);
    ar.Close();
}

Bytes Save(CCircuitDoc& doc) {
    // The inner scope closes and destroys the archive before Detach takes the bytes, so nothing is
    // still buffered or attached to the file.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        doc.Serialize(ar);
        ar.Close();
    }
    return file.Detach();
}

bool SameRecords(const std::vector<CircuitFileElement>& a,
                 const std::vector<CircuitFileElement>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const CircuitFileElement& x = a[i];
        const CircuitFileElement& y = b[i];
        if (x.device != y.device || x.Pin(0) != y.Pin(0) || x.Pin(1) != y.Pin(1)) return false;
        // For a slot without a device only the flag and the two pins count; its code, name, value,
        // third and orientation may differ.
        if (x.device && (x.code != y.code || x.name != y.name || x.value != y.value ||
                         x.third != y.third || x.orientation != y.orientation))
            return false;
    }
    return true;
}

// Tidying is quadratic per step; large inputs are read and saved only.
constexpr std::int32_t kTidyLimit = 200;

void AsFile(const std::uint8_t* data, std::size_t size) {
    auto doc = NewDoc();
    doc->AddDevice({500, 500}, CircuitCode::kCapacitor);
    const std::vector<CircuitFileElement> before = doc->GetRecords();
    const bool read = fuzz::Refusable([&] { Load(*doc, Bytes(data, data + size)); });
    if (!read) {
        if (!SameRecords(doc->GetRecords(), before))
            fuzz::Fault("a refused file changed the circuit");
        return;
    }
    for (std::int32_t i = 0; i < doc->GetSlotCount(); ++i) {
        const CCircElement* e = doc->GetElement(i);
        if (e == nullptr || e->index != i)
            fuzz::Fault("a loaded circuit has a hole or a wrong index");
    }
    const std::vector<CircuitFileElement> records = doc->GetRecords();
    auto again = NewDoc();
    // Saving runs inside the wrapper too, so a refusal while writing is a fault just as one while
    // reading back is.
    if (!fuzz::Refusable([&] { Load(*again, Save(*doc)); }))
        fuzz::Fault("a saved circuit does not load again");
    if (!SameRecords(again->GetRecords(), records)) fuzz::Fault("a saved circuit changed");
    if (doc->GetSlotCount() <= kTidyLimit) {
        std::vector<CCircDeviceData> net;
        // This comes after the save comparison because tidying may alter the records; the
        // numbering below is therefore taken from a new GetRecords call, not from the earlier
        // copy.
        doc->CircuitChanged(nullptr);
        doc->GetNetlist(net);
        const std::vector<CCircDeviceData> fromRecords = NumberCircuitNodes(doc->GetRecords());
        // Equal lengths must be settled first, as the loop indexes both lists by the size of net.
        if (net.size() != fromRecords.size()) fuzz::Fault("netlists differ in length");
        for (std::size_t i = 0; i < net.size(); ++i)
            if (net[i].node0 != fromRecords[i].node0 || net[i].node1 != fromRecords[i].node1)
                fuzz::Fault("the document and the records number nodes differently");
    }
}

void AsPayload(const std::uint8_t* data, std::size_t size) {
    auto doc = NewDoc();
    doc->AddDevice({0, 0}, CircuitCode::kResistor);
    const std::vector<CircuitFileElement> before = doc->GetRecords();
    const Bytes payload(data, data + size);
    std::size_t expected = 0;
    // A payload refused here expects 0 elements, so Paste may then either refuse it or return 0,
    // but must not add any.
    if (!fuzz::Refusable([&] { expected = ReadCircuitPayload(payload).elements.size(); }))
        expected = 0;
    if (expected > static_cast<std::size_t>(kTidyLimit)) return;
    HeadlessCircuitView view;
    int pasted = 0;
    const bool read = fuzz::Refusable([&] { pasted = doc->Paste(&payload, true, {}, &view); });
    if (!read) {
        if (!SameRecords(doc->GetRecords(), before) || doc->GetUndoManager().CanUndo())
            fuzz::Fault("a refused payload changed the circuit or its history");
        return;
    }
    if (static_cast<std::size_t>(pasted) != expected) fuzz::Fault("a payload pasted in part");
    // A single Undo has to take back the whole paste: 3 pasted elements must form one step, not
    // three.
    doc->GetUndoManager().Undo(&view);
    if (!SameRecords(doc->GetRecords(), before)) fuzz::Fault("undoing a paste left something");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    AsFile(data, size);
    AsPayload(data, size);
    return 0;
}

/*
 * Hands a results document's circuit values to automation clients and turns solved element
 * voltages into node potentials. The COM object keeps a counted reference to the results
 * document's object and looks the document up again in each call, so it can stay in a client's
 * hands after the document closes. NewCircuitResultObject attaches the owner before it gives the
 * object out. CircuitNodePotentials does not need that object: it works from the netlist and the
 * solved values alone.
 */
#include "automation/results/circuit_result_object.h"

#include <algorithm>
#include <deque>

#include "automation/automation_errors.h"
#include "automation/circuit_objects.h"
#include "automation/results/result_object.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "post/circuit_result.h"
#include "post/show_doc.h"

namespace Automation {

namespace {

const IID& CircuitResultIid() { return Corvane::CircuitResult::kIid; }

class CoCircuitResult : public DispatchImpl<CoCircuitResult, Corvane::CircuitResult>,
                        public SupportErrorInfoImpl<Corvane::CircuitResult> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::CircuitResult, ISupportErrorInfo>(this, iid);
    }
    void Attach(CShowDocThunk* owner) { m_owner = ComPtr<CShowDocThunk>(owner); }

    HRESULT get_Result(Corvane::IResult** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Guarded(CircuitResultIid(), [&]() -> HRESULT {
            ShowSpace::CShowCircuitDoc* circuit = nullptr;
            // The circuit itself is not used here; the call only makes sure that the document is
            // open and has circuit results before the owner is handed out.
            if (const HRESULT hr = Circuit(&circuit); hr != S_OK) return hr;
            return m_owner->QueryInterface(Corvane::IResult::kIid, reinterpret_cast<void**>(value));
        });
    }
    HRESULT get_Devices(Corvane::Devices** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Guarded(CircuitResultIid(), [&]() -> HRESULT {
            ShowSpace::CShowCircuitDoc* circuit = nullptr;
            if (const HRESULT hr = Circuit(&circuit); hr != S_OK) return hr;
            // Without a drawing there is nothing to list devices from, so the answer is S_FALSE
            // with Nothing and not an error.
            if (circuit->GetDrawing() == nullptr) return S_FALSE;
            Corvane::IResult* result = nullptr;
            if (FAILED(m_owner->QueryInterface(Corvane::IResult::kIid,
                                               reinterpret_cast<void**>(&result))))
                return S_FALSE;
            // Adopt takes over the reference QueryInterface added, so it is given back whether or
            // not the collection can be made.
            ComPtr<Corvane::IResult> held = ComPtr<Corvane::IResult>::Adopt(result);
            return SUCCEEDED(CoDevices::CreateForResult(circuit->GetDrawing(), held.Get(), value))
                       ? S_OK
                       : S_FALSE;
        });
    }

  private:
    // S_OK with the document's circuit results; 10032 once the document is
    // gone, S_FALSE when it has none.
    HRESULT Circuit(ShowSpace::CShowCircuitDoc** out) const {
        *out = nullptr;
        ShowSpace::ShowDoc* doc = m_owner ? m_owner->ResultDocument() : nullptr;
        if (doc == nullptr) return ReportErrorId(CircuitResultIid(), kIdsDocumentClosed);
        *out = doc->GetCircuitResult();
        return *out != nullptr ? S_OK : S_FALSE;
    }

    ComPtr<CShowDocThunk> m_owner;
};

}  // namespace

HRESULT NewCircuitResultObject(CShowDocThunk* owner, Corvane::CircuitResult** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoCircuitResult>* object = nullptr;
    if (const HRESULT hr = ComObject<CoCircuitResult>::CreateInstance(&object); FAILED(hr))
        return hr;
    // Held before the owner is attached, so the object goes away by itself when the final
    // QueryInterface fails.
    ComPtr<CoCircuitResult> held(object);
    held->Attach(owner);
    return held->QueryInterface(Corvane::CircuitResult::kIid, reinterpret_cast<void**>(out));
}

std::vector<std::complex<double>> CircuitNodePotentials(const ShowSpace::CShowCircuitDoc& circuit) {
    const CircuitNetlist& netlist = circuit.GetNetlist();
    int nodes = 0;
    // The highest pin number plus one is the size: elements on nodes 0-2 and 2-5 give six entries.
    // An empty netlist gives an empty result.
    for (const CircuitElementRecord& e : netlist.elements)
        nodes = std::max({nodes, e.node0 + 1, e.node1 + 1});
    std::vector<std::complex<double>> potential(static_cast<std::size_t>(nodes));
    std::vector<bool> known(static_cast<std::size_t>(nodes), false);
    // Elements by node, to walk each connected part once.
    std::vector<std::vector<int>> touching(static_cast<std::size_t>(nodes));
    for (std::size_t i = 0; i < netlist.elements.size(); ++i) {
        const CircuitElementRecord& e = netlist.elements[i];
        // A negative pin number is no index into the tables, so such an element takes no part in
        // the walk.
        if (e.node0 < 0 || e.node1 < 0) continue;
        touching[static_cast<std::size_t>(e.node0)].push_back(static_cast<int>(i));
        touching[static_cast<std::size_t>(e.node1)].push_back(static_cast<int>(i));
    }
    // Roots are tried in rising order, so the first unknown node of a part is its smallest; it
    // keeps the 0 it was created with.
    for (int root = 0; root < nodes; ++root) {
        if (known[static_cast<std::size_t>(root)] ||
            touching[static_cast<std::size_t>(root)].empty())
            continue;
        known[static_cast<std::size_t>(root)] = true;
        std::deque<int> open = {root};
        while (!open.empty()) {
            const int node = open.front();
            open.pop_front();
            // The sign depends on the pin the element is entered by. With node 0 at 0 V, an
            // element 0-1 of 5 V puts node 1 at -5 V; an element 2-1 of 3 V, entered from node 1,
            // then puts node 2 at -2 V.
            for (int i : touching[static_cast<std::size_t>(node)]) {
                const CircuitElementRecord& e = netlist.elements[static_cast<std::size_t>(i)];
                const ShowSpace::CircuitElementValue v = circuit.SolvedValue(i);
                const int other = e.node0 == node ? e.node1 : e.node0;
                // The first element to reach a node fixes its potential. Parallel elements and
                // those that close a loop change nothing, and no node is queued twice, so the walk
                // ends.
                if (known[static_cast<std::size_t>(other)]) continue;
                known[static_cast<std::size_t>(other)] = true;
                potential[static_cast<std::size_t>(other)] =
                    e.node0 == node ? potential[static_cast<std::size_t>(node)] - v.voltage
                                    : potential[static_cast<std::size_t>(node)] + v.voltage;
                open.push_back(other);
            }
        }
    }
    return potential;
}

}  // namespace Automation

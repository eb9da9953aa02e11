/*
 * Builds the six prototypes from the symbol templates and the resource texts, then lends them out
 * by reference or copies them into new devices. One mutex guards the making and freeing of the
 * single instance but not its use, so a reference from Get must no longer be in use when Destroy
 * runs.
 */
#include "circuit/device_catalogue.h"

#include <mutex>

#include "platform/resources.h"

namespace {

std::mutex& CatalogueMutex() {
    static std::mutex m;
    return m;
}

std::unique_ptr<DeviceCatalogue>& Instance() {
    static std::unique_ptr<DeviceCatalogue> instance;
    return instance;
}

}  // namespace

std::string CircuitKindText(std::int32_t code, int line) {
    if (code < CircuitCode::kResistor || code > CircuitCode::kBlock) return {};
    return GetNthLine(LoadResString(kCircuitKindTextBase + static_cast<unsigned>(code)), line);
}

DeviceCatalogue::DeviceCatalogue() {
    // Slot 0 is left as a default device, which Prototype answers for codes out of range.
    for (std::int32_t k = CircuitCode::kResistor; k <= CircuitCode::kBlock; ++k) {
        CCircDevice& d = m_prototypes[k];
        const DeviceSymbol* symbol = GetDeviceSymbol(k);
        d.code = k;
        d.value = "1";
        d.third = "0";
        // The loop stays within the codes that have a template, so the pointer is not null here.
        d.shape = DeviceShape(*symbol);
        d.name = CircuitKindText(k, 3);
    }
}

const DeviceCatalogue& DeviceCatalogue::Get() {
    std::lock_guard<std::mutex> lock(CatalogueMutex());
    std::unique_ptr<DeviceCatalogue>& instance = Instance();
    if (!instance) instance.reset(new DeviceCatalogue());
    return *instance;
}

void DeviceCatalogue::Destroy() {
    std::lock_guard<std::mutex> lock(CatalogueMutex());
    Instance().reset();
}

const CCircDevice& DeviceCatalogue::Prototype(std::int32_t code) const {
    if (code < CircuitCode::kResistor || code > CircuitCode::kBlock) return m_prototypes[0];
    return m_prototypes[code];
}

std::unique_ptr<CCircDevice> DeviceCatalogue::CreateDevice(std::int32_t code) const {
    if (code < CircuitCode::kResistor || code > CircuitCode::kBlock) return nullptr;
    return std::make_unique<CCircDevice>(m_prototypes[code]);
}

#include "automation/automation_errors.h"

#include <mutex>
#include <utility>

#include "automation/corvane.h"
#include "platform/com/error_info.h"
#include "platform/resources.h"

namespace Automation {

namespace {

std::mutex& SourceLock() {
    static std::mutex lock;
    return lock;
}

ApplicationSource& Source() {
    static ApplicationSource source;
    return source;
}

}  // namespace

HRESULT ReportError(const IID& iid, HRESULT hr, const std::string& text) {
    ErrorDetails details;
    details.guid = iid;
    details.source = Corvane::kApplicationProgId;
    details.description = text;
    return SetErrorDetails(details, hr);
}

HRESULT ReportErrorId(const IID& iid, std::uint32_t id, const std::string& text) {
    return ReportError(iid, CustomErrorResult(id), text.empty() ? LoadResString(id) : text);
}

HRESULT ReportErrorText(const IID& iid, HRESULT hr, std::uint32_t id) {
    return ReportError(iid, hr, LoadResString(id));
}

HRESULT ReportNotAvailable(const IID& iid, const std::string& what) {
    return ReportError(iid, E_NOTIMPL, FormatResString(kIdsNotAvailable, {what}));
}

void SetApplicationSource(ApplicationSource source) {
    std::lock_guard<std::mutex> guard(SourceLock());
    Source() = std::move(source);
}

HRESULT GetApplicationObject(Corvane::IApplication** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ApplicationSource source;
    {
        std::lock_guard<std::mutex> guard(SourceLock());
        source = Source();
    }
    return source ? source(out) : S_FALSE;
}

}  // namespace Automation

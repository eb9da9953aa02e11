/*
 * Turns failures of the object model into a failure code plus the thread's error details, and
 * keeps two process-wide settings: the help file path and the source of the application object.
 * Functions that report a text end in SetErrorDetails, and its result is what they return. When a
 * body run by Guarded throws, ReportCurrentException picks the code by the exception's type. Both
 * settings share one mutex and are copied out under it.
 */
#include "automation/automation_errors.h"

#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "corvane/corvane.h"
#include "platform/com/com_error.h"
#include "platform/com/error_info.h"
#include "platform/exceptions.h"
#include "platform/resources.h"
#include "platform/win/wnd.h"

namespace Automation {

namespace {

// A local static is built on first use, so a setter called during another file's static
// initialisation still finds its lock and value.
std::mutex& SourceLock() {
    static std::mutex lock;
    return lock;
}

ApplicationSource& Source() {
    static ApplicationSource source;
    return source;
}

std::string& HelpFile() {
    static std::string path;
    return path;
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
    ErrorDetails details;
    details.guid = iid;
    details.source = Corvane::kApplicationProgId;
    details.description = text;
    if (details.description.empty()) details.description = LoadResString(id);
    if (details.description.empty()) details.description = "Unknown Error";
    // Texts are at most 1,023 characters.
    if (details.description.size() > 1023) details.description.resize(1023);
    details.helpFile = GetObjectModelHelpFile();
    // The context goes out only with a help file to look it up in; id 10001 (0x2711) gives
    // 0x32711.
    if (!details.helpFile.empty()) details.helpContext = HelpContextOf(id);
    return SetErrorDetails(details, CustomErrorResult(id));
}

HRESULT ReportFreeText(const IID& iid, const std::string& text) {
    return ReportError(iid, DISP_E_EXCEPTION, text);
}

void SetObjectModelHelpFile(std::string path) {
    std::lock_guard<std::mutex> guard(SourceLock());
    HelpFile() = std::move(path);
}

std::string GetObjectModelHelpFile() {
    std::lock_guard<std::mutex> guard(SourceLock());
    return HelpFile();
}

HRESULT ReportErrorText(const IID& iid, HRESULT hr, std::uint32_t id) {
    return ReportError(iid, hr, LoadResString(id));
}

HRESULT ReportNotAvailable(const IID& iid, const std::string& what) {
    return ReportError(iid, E_NOTIMPL, FormatResString(kIdsNotAvailable, {what}));
}

HRESULT RefuseWhenNobodySees(const IID& iid, const std::string& member) {
    if (!WindowsUnseen()) return S_OK;
    return ReportError(iid, E_ABORT,
                       member +
                           " opens a window for the user to answer, but nobody sees this "
                           "program: show its main window first (MainWindow.Visible = True).");
}

HRESULT ReportCurrentException(const IID& iid) noexcept {
    try {
        // Needs an exception in flight: a bare throw outside a handler ends the program.
        // std::bad_alloc is caught ahead of its base std::exception, or a memory shortage would
        // answer E_FAIL.
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const CMemoryException&) {
        return E_OUTOFMEMORY;
    } catch (const ComError& e) {
        return ReportError(iid, e.Error(), e.what());
    } catch (const std::exception& e) {
        return ReportError(iid, E_FAIL, e.what());
    } catch (...) {
        return ReportError(iid, E_FAIL, "The member failed.");
    }
}

void SetApplicationSource(ApplicationSource source) {
    std::lock_guard<std::mutex> guard(SourceLock());
    Source() = std::move(source);
}

HRESULT GetApplicationObject(Corvane::IApplication** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The copy is called after the lock is released, so a source that comes back into these
    // functions does not deadlock, and one replaced meanwhile lives until its call ends.
    ApplicationSource source;
    {
        std::lock_guard<std::mutex> guard(SourceLock());
        source = Source();
    }
    return source ? source(out) : S_FALSE;
}

}  // namespace Automation

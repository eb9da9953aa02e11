#pragma once
// How the objects of the model report failures with a text, and the link
// from any object to the running application's object.
//
// A failure with a text creates the thread's error information (the
// interface's IID, the source "Calvora.Application", the text) and
// returns the failure code; the objects answer ISupportErrorInfo with S_OK
// for their own interfaces, so clients read the text with GetErrorInfo.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/com/unknown.h"

namespace Corvane {
struct IApplication;
}

namespace Automation {

// Resource strings of the objects' failures.
inline constexpr std::uint32_t kIdsIndexEmpty = 10000;
inline constexpr std::uint32_t kIdsIndexOutOfRange = 10001;
inline constexpr std::uint32_t kIdsViewOptionIndex = 10013;  // a model window's option index
inline constexpr std::uint32_t kIdsWindowClosed = 10040;     // a frame whose window is gone
inline constexpr std::uint32_t kIdsApplicationQuit = 10041;  // after Quit
inline constexpr std::uint32_t kIdsNotAvailable = 10042;     // "%s is not available in this build."
inline constexpr std::uint32_t kIdsNoDocumentWindow = 10043;
inline constexpr std::uint32_t kIdsNotRunning = 10044;
inline constexpr std::uint32_t kIdsCannotSaveAs = 10045;  // "%s" = the file name

// Error information with `text` for interface `iid`; returns `hr`.
HRESULT ReportError(const IID& iid, HRESULT hr, const std::string& text);
// A resource-style error: 0x80040000 + id with `text` (the resource's
// text when empty).
HRESULT ReportErrorId(const IID& iid, std::uint32_t id, const std::string& text = {});
// `hr` with the text of resource string `id`.
HRESULT ReportErrorText(const IID& iid, HRESULT hr, std::uint32_t id);
// A member this build does not offer: E_NOTIMPL with the text
// "<what> is not available in this build."
HRESULT ReportNotAvailable(const IID& iid, const std::string& what);

// The running application's IApplication, as every object's Application
// member answers it: the application sets the source while it runs
// (null when it goes). The source answers a new reference; without one
// the member answers S_FALSE with a null result.
using ApplicationSource = std::function<HRESULT(Corvane::IApplication** out)>;
void SetApplicationSource(ApplicationSource source);
// E_POINTER for a null out pointer; else the source's answer.
HRESULT GetApplicationObject(Corvane::IApplication** out);

}  // namespace Automation

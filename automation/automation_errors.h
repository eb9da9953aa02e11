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

inline constexpr std::uint32_t kIdsDocumentClosed = 10032;  // the object's document is gone
inline constexpr std::uint32_t kIdsNotFinite = 10046;       // a number that is NaN or infinite
inline constexpr std::uint32_t kIdsBusySolving = 10047;     // a setting that needs the documents
inline constexpr std::uint32_t kIdsNoTemplate = 10048;      // Add or Open of a kind without one
inline constexpr std::uint32_t kIdsSaveDependents = 10049;  // "%s" = the document left unsaved
inline constexpr std::uint32_t kIdsNoSuchFile = 10050;      // "%s" = the path Open was given
// Item by a name more than one open document has: the count, the name, their files.
inline constexpr std::uint32_t kIdsNameShared = 10051;
// Integrals of results: a code above 103, a code the results do not offer.
inline constexpr std::uint32_t kIdsNotIntegral = 10020;
inline constexpr std::uint32_t kIdsIntegralNotOffered = 10021;

// Error information with `text` for interface `iid`; returns `hr`.
HRESULT ReportError(const IID& iid, HRESULT hr, const std::string& text);
// A resource-style error: 0x80040000 + id with `text` (the resource's
// text when empty, "Unknown Error" when there is none), the help context
// 0x30000 + id and the object model's help file (when it is known).
HRESULT ReportErrorId(const IID& iid, std::uint32_t id, const std::string& text = {});
// A failure with a free text (a solve's status, a refusal message):
// DISP_E_EXCEPTION with the text and no help context.
HRESULT ReportFreeText(const IID& iid, const std::string& text);
// The full path of the object model's page of the help folder, which
// resource-style errors name as their help file; empty: none is named.
void SetObjectModelHelpFile(std::string path);
std::string GetObjectModelHelpFile();
// The help context of resource-style error `id`.
constexpr std::uint32_t HelpContextOf(std::uint32_t id) { return 0x30000u + id; }
// `hr` with the text of resource string `id`.
HRESULT ReportErrorText(const IID& iid, HRESULT hr, std::uint32_t id);
// A member this build does not offer: E_NOTIMPL with the text
// "<what> is not available in this build."
HRESULT ReportNotAvailable(const IID& iid, const std::string& what);

// A member that opens a window for the user to answer (a property sheet, a
// file chooser, a print preview) in a program whose windows nobody sees
// would wait for an answer nobody can give, and every client would wait
// behind it. Such a member calls this first: S_OK while somebody sees the
// program; else E_ABORT at once, with a text that names `member` and says
// how to show the program (MainWindow.Visible).
HRESULT RefuseWhenNobodySees(const IID& iid, const std::string& member);

// Runs a member's body so that no exception leaves the member, whoever
// calls it (through IDispatch or through the table of functions): an
// exception becomes a failure code with error information for `iid`
// (E_OUTOFMEMORY for memory, E_FAIL with the exception's text otherwise).
HRESULT ReportCurrentException(const IID& iid) noexcept;
template <class Body>
HRESULT Guarded(const IID& iid, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return ReportCurrentException(iid);
    }
}

// The running application's IApplication, as every object's Application
// member answers it: the application sets the source while it runs
// (null when it goes). The source answers a new reference; without one
// the member answers S_FALSE with a null result.
using ApplicationSource = std::function<HRESULT(Corvane::IApplication** out)>;
void SetApplicationSource(ApplicationSource source);
// E_POINTER for a null out pointer; else the source's answer.
HRESULT GetApplicationObject(Corvane::IApplication** out);

}  // namespace Automation

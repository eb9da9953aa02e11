/*
 * Lets COM automation clients drive the analysis that the program's host has active. A client
 * opens a file, starts a series on the active document, sets variation values, solves and reads
 * results; calls that need a series start one themselves when none is running or its document has
 * been replaced. Calls that may solve pass through one guard, which turns away a second call while
 * the first runs and turns exceptions into COM errors. The host must be set before documents can
 * be reached, and failures reach the client as error text with DISP_E_EXCEPTION.
 */
#include "labeltool/app/simple_interface.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/app_strings.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/optimizer.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_error.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/document.h"

namespace {

// Not owned. It is null until SetTgdServerHost is called, so the code below tests it before use.
TgdServerHost* g_tgdServerHost = nullptr;
// Set while a call solves; a call let in by the solve's pumping is refused.
bool g_tgdServerCallRunning = false;

constexpr const char* kTgdSimpleInterfaceProgId = "TGD.SimpleInterface.1";

// While a client's call runs, messages the engine would show go back to the
// client instead, as the call's error text.
class TgdServerCallUi : public EngineUi {
  public:
    // Installs itself for the length of a scope. The previous user interface comes back in the
    // destructor, so instances have to end in the reverse order of their creation.
    TgdServerCallUi() { m_previous = SetEngineUi(this); }
    ~TgdServerCallUi() override { SetEngineUi(m_previous); }
    // The server's log keeps what the user would have been told.
    void ShowMessage(const std::string& text) override { Log(text); }
    // Answering true keeps the engine going with nobody there to ask: SolveAllProblems, for one,
    // goes on to the next problem after an error.
    bool AskOkCancel(const std::string& text) override {
        Log(text);
        return true;
    }
    bool AskYesNo(const std::string& text) override {
        Log(text);
        return true;
    }
    bool GetOwnWindowRect(int* left, int* top, int* width, int* height) override {
        return m_previous != nullptr && m_previous->GetOwnWindowRect(left, top, width, height);
    }
    void Log(const std::string& text) {
        // Only the latest message is kept; Open adds it to its error text.
        lastMessage = text;
        std::fprintf(stderr, "TGD: %s\n", text.c_str());
    }
    std::string lastMessage;

  private:
    EngineUi* m_previous = nullptr;
};

// Splits at spaces only, and a run of spaces yields no empty words: "open  a" gives "open" and
// "a". Tabs stay inside a word.
std::vector<std::string> TgdServerWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ') {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is emptied before the next word
            // is collected.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Each object has its own series state, while the running-call flag is shared by all of them. The
// IUnknown methods stay pure here, so objects are made through ComObject.
class CTGDSimpleInterface : public DispatchImpl<CTGDSimpleInterface, ITGDSimpleInterface>,
                            public SupportErrorInfoImpl<ITGDSimpleInterface> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;

    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<ITGDSimpleInterface, ISupportErrorInfo>(this, iid);
    }
    static const DispatchTable& GetDispatchTable() {
        using M = DispatchMembers<CTGDSimpleInterface>;
        // The numbers are dispatch ids. Clients may have bound to them, so an existing member has
        // to keep its number.
        static const DispatchTable table{
            M::Method<&CTGDSimpleInterface::Open>("Open", 1),
            M::Method<&CTGDSimpleInterface::StartCalc>("StartCalc", 2),
            M::Method<&CTGDSimpleInterface::EndCalc>("EndCalc", 3),
            M::Method<&CTGDSimpleInterface::SetVariation>("SetVariation", 4),
            M::Method<&CTGDSimpleInterface::Solve>("Solve", 5),
            M::Method<&CTGDSimpleInterface::GetResult>("GetResult", 6),
            M::Method<&CTGDSimpleInterface::Command>("Command", 7),
            M::Method<&CTGDSimpleInterface::LastError>("LastError", 8),
            M::Method<&CTGDSimpleInterface::ClearResults>("ClearResults", 9),
        };
        return table;
    }

    ~CTGDSimpleInterface() { EndSeries(); }
    // (A series' document pointer is only used while the host still holds
    // that document.)

    HRESULT Open(BSTR name) override {
        ShowMainWindowOnce();
        // Opening could replace the document the series works on, so the client ends the series
        // first. A series that a call such as SetVariation started by itself counts too.
        if (m_bStarted) return Fail("Open should be called before BeginCalc");
        // Nobody sits at a client's call: what opening tells (a base problem
        // worked on in the user's copy, a file that cannot be read) goes to
        // the server's log, never into a box that would hold the call.
        TgdServerCallUi quiet;
        struct QuietFramework {
            explicit QuietFramework(TgdServerCallUi& ui) : previous(DocumentHooks().reportMessage) {
                DocumentHooks().reportMessage = [&ui](unsigned id, const std::string& detail) {
                    ui.Log("message " + std::to_string(id) + ": " + detail);
                };
            }
            ~QuietFramework() { DocumentHooks().reportMessage = previous; }
            std::function<void(unsigned, const std::string&)> previous;
        };
        bool opened = false;
        {
            // The block puts the framework's hook back right after the opening, while the object
            // that the hook captured by reference still exists.
            QuietFramework framework(quiet);
            opened = g_tgdServerHost != nullptr &&
                     g_tgdServerHost->OpenAnalysisFile(Utf8FromBstr(name));
        }
        if (!opened) {
            if (!quiet.lastMessage.empty()) return Fail("Can not open file: " + quiet.lastMessage);
            return Fail("Can not open file");
        }
        // The old pointer may refer to a document that opening has replaced; the next series takes
        // the active one.
        m_pDoc = nullptr;
        return S_OK;
    }

    HRESULT StartCalc(std::int32_t maxnum, std::int32_t keepResults, std::int32_t* code) override {
        return Guarded([&] { return DoStartCalc(maxnum, keepResults, code); });
    }

    HRESULT EndCalc() override {
        ShowMainWindowOnce();
        EndSeries();
        return S_OK;
    }

    HRESULT SetVariation(std::int32_t num, double variation) override {
        if (HRESULT hr = EnsureSeries(); FAILED(hr)) return hr;
        // Indexes are 0-based: with 3 variables, 0 to 2 are accepted. Any other index ends the
        // series, and the next one starts with all values at zero, so values set earlier are lost.
        if (num >= 0 && num < CountVariables(m_pDoc->m_variations) &&
            num < kMaxOptimizationVariables) {
            m_varValues[static_cast<std::size_t>(num)] = variation;
            return S_OK;
        }
        return ServerError(TgdAppString(835));
    }

    HRESULT Solve(std::int32_t* code) override {
        return Guarded([&]() -> HRESULT {
            if (HRESULT hr = EnsureSeries(); FAILED(hr)) return hr;
            // Only the leading entries that belong to variables are passed; the rest of the
            // fixed-size array is unused.
            std::vector<double> values(m_varValues.begin(),
                                       m_varValues.begin() + CountVariables(m_pDoc->m_variations));
            m_pDoc->SolveVariationValues(&values, false);
            // Filled before the status test, so the code is written for a failed run too. Fail
            // leaves the series running, with its values kept.
            if (code != nullptr) *code = m_pDoc->m_nRunStatus;
            if (m_pDoc->m_nRunStatus == 1) return Fail(TgdAppString(836));
            return S_OK;
        });
    }

    HRESULT GetResult(std::int32_t num, double* result) override {
        if (HRESULT hr = EnsureSeries(); FAILED(hr)) return hr;
        if (!m_pDoc->m_bResultsValid || m_pDoc->m_problems.empty()) {
            return ServerError(TgdAppString(841));
        }
        if (num > static_cast<std::int32_t>(m_pDoc->m_values.size()) || num < -1) {
            return ServerError(FormatText(TgdAppString(842), "num"));
        }
        // The last problem in the list is the one read, whichever run added it.
        if (result != nullptr) *result = m_pDoc->m_problems.back().GetValue(num);
        return S_OK;
    }

    HRESULT Command(BSTR command, BSTR* result) override {
        std::string text = Utf8FromBstr(command);
        std::vector<std::string> words = TgdServerWords(text);
        // Cleared first, so that a line refused later leaves no stale pointer with the caller.
        if (result != nullptr) *result = nullptr;
        if (words.empty()) {
            if (result != nullptr) *result = BstrFromUtf8("");
            return S_OK;
        }
        // Handled ahead of EnsureSeries, which would start a series and so make Open refuse the
        // call. Case does not matter: "OPEN" matches, "opened" does not.
        if (words[0].size() == 4 && (words[0][0] == 'O' || words[0][0] == 'o') &&
            EqualsIgnoringAsciiCase(words[0], "open")) {
            if (words.size() < 2) return ServerError(FormatText(TgdAppString(843), text.c_str()));
            if (result != nullptr) *result = BstrFromUtf8("");
            const HRESULT hr = Open(BStr(words[1]).Get());
            // The one answer a line sends back: a client that opened an
            // analysis whose base problem is worked on in the user's copy is
            // told so, as a user of the window is.
            const CTGDDoc* opened =
                g_tgdServerHost != nullptr ? g_tgdServerHost->ActiveDocument() : nullptr;
            if (SUCCEEDED(hr) && result != nullptr && opened != nullptr &&
                !opened->m_strWorkingCopyNotice.empty()) {
                // The empty string set above has to be freed before its pointer is overwritten.
                SysFreeString(*result);
                *result = BstrFromUtf8(opened->m_strWorkingCopyNotice);
            }
            return hr;
        }
        return Guarded([&]() -> HRESULT {
            if (HRESULT hr = EnsureSeries(); FAILED(hr)) return hr;
            // The document gets the line as it was sent; the split words only serve to recognize
            // "open".
            m_pDoc->InterpretLine(text);
            // A refused line is the client's error (TGDCall ends with 1); run
            // outcomes (not generated, not solved, maximum reached) are answers.
            if (m_pDoc->m_bLineRefused) return Fail(m_pDoc->m_strAnswer);
            if (result != nullptr) *result = BstrFromUtf8(m_pDoc->m_strAnswer);
            return S_OK;
        });
    }

    // Returns the document's latest answer, not the text given to Fail. It remains readable after
    // a series has ended, because EndSeries keeps the pointer, but is empty once Open succeeds or
    // the document is replaced.
    HRESULT LastError(BSTR* message) override {
        if (message == nullptr) return E_POINTER;
        *message = BstrFromUtf8(DocumentStillHeld() ? m_pDoc->m_strAnswer : std::string());
        return S_OK;
    }

    HRESULT ClearResults() override {
        return Guarded([&]() -> HRESULT {
            if (HRESULT hr = EnsureSeries(); FAILED(hr)) return hr;
            m_pDoc->ClearResults();
            m_pDoc->SolveVariationValues(nullptr, true);
            return S_OK;
        });
    }

  private:
    // Only the first argument is lowered, so the second must already be in lower case.
    static bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
        std::string lower = a;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return lower == b;
    }

    template <class Fn>
    HRESULT Guarded(Fn&& fn) {
        // Guarded calls cannot nest: an inner one would find the flag set and be refused. Code
        // already inside uses DoStartCalc instead of StartCalc.
        if (g_tgdServerCallRunning || (g_tgdServerHost != nullptr && g_tgdServerHost->IsBusy())) {
            return Fail("TGD is busy with another client's call; try again when it has finished");
        }
        g_tgdServerCallRunning = true;
        TgdServerCallUi quiet;
        HRESULT hr = E_FAIL;
        try {
            hr = fn();
        } catch (const std::exception& error) {
            hr = Fail(error.what());
        }
        g_tgdServerCallRunning = false;
        return hr;
    }

    HRESULT DoStartCalc(std::int32_t maxnum, std::int32_t keepResults, std::int32_t* code) {
        ShowMainWindowOnce();
        if (m_bStarted) EndSeries();
        CTGDDoc* active = g_tgdServerHost != nullptr ? g_tgdServerHost->ActiveDocument() : nullptr;
        auto* doc = dynamic_cast<COPDoc*>(active);
        // The cast gives null both without an active document and for one of another kind, so both
        // end here.
        if (doc == nullptr) return ServerError(TgdAppString(840));
        m_pDoc = doc;
        m_pDoc->m_bClientCall = true;
        // The limit is passed as text; at kUnlimitedRuns or above, a string from the table
        // replaces the number. If it is refused, ServerError also takes m_bClientCall back.
        if (!m_pDoc->ReadMaxRuns(m_pDoc->m_nMaxRuns >= kUnlimitedRuns
                                     ? std::string(TgdAppString(588))
                                     : std::to_string(m_pDoc->m_nMaxRuns))) {
            return ServerError(TgdAppString(815));
        }
        m_pDoc->StartClientRun(maxnum);
        if (keepResults == 0) {
            m_pDoc->ClearResults();
            m_pDoc->SolveVariationValues(nullptr, true);
        }
        m_varValues.assign(kMaxOptimizationVariables, 0.0);
        // Set last, so a start that failed above does not count as a series.
        m_bStarted = true;
        if (code != nullptr) *code = 0;
        return S_OK;
    }

    // Whether the series' document is still the program's: opening another
    // analysis (by another client too) replaces it.
    bool DocumentStillHeld() const {
        // Compares addresses without reading through m_pDoc, which may point to a document that is
        // gone.
        return m_pDoc != nullptr && g_tgdServerHost != nullptr &&
               g_tgdServerHost->ActiveDocument() == m_pDoc;
    }

    HRESULT EnsureSeries() {
        if (m_bStarted && DocumentStillHeld()) return S_OK;
        // Inside a guarded call the flag is already set, and StartCalc would be refused as busy.
        // Both ways keep earlier results.
        if (g_tgdServerCallRunning) return DoStartCalc(0, 1, nullptr);
        return StartCalc(0, 1, nullptr);
    }

    void EndSeries() {
        // A replaced document must not be touched; then only the flag is reset. m_bStarted is not
        // tested, so EndCalc followed by destruction ends the client run twice.
        if (DocumentStillHeld()) {
            m_pDoc->EndClientRun();
            m_pDoc->m_bClientCall = false;
        }
        m_bStarted = false;
    }

    void ShowMainWindowOnce() {
        // Shown once per object. Without a host the flag stays false, so a later call can still
        // show the window.
        if (m_bWindowShown || g_tgdServerHost == nullptr) return;
        g_tgdServerHost->ShowMainWindow();
        m_bWindowShown = true;
    }

    // An error that ends the series.
    HRESULT ServerError(const std::string& text) {
        EndSeries();
        return Fail(text);
    }

    // Unlike ServerError, this leaves the series as it is, so the client can go on after the
    // error.
    static HRESULT Fail(const std::string& text) {
        return SetErrorDetails({GUID_NULL, kTgdSimpleInterfaceProgId, text, "", 0},
                               DISP_E_EXCEPTION);
    }

    bool m_bWindowShown = false;
    // Not owned, and kept after the series ends; check DocumentStillHeld before using it.
    COPDoc* m_pDoc = nullptr;
    bool m_bStarted = false;
    std::vector<double> m_varValues = std::vector<double>(kMaxOptimizationVariables, 0.0);
};

class CTGDSimpleInterfaceFactory : public IClassFactory {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IClassFactory>(this, iid); }
    HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // Aggregation is not supported. The output pointer is already null by then, as COM expects
        // on failure.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto object = ComObject<CTGDSimpleInterface>::Create();
        return object->QueryInterface(riid, ppv);
    }
    // Locks are counted, so each true needs a matching false before the module can be let go.
    HRESULT LockServer(bool lock) override {
        if (lock) {
            ComModuleLock();
        } else {
            ComModuleUnlock();
        }
        return S_OK;
    }
};

}  // namespace

// Stores the pointer only: the host has to outlive its use here, or be replaced by null first.
void SetTgdServerHost(TgdServerHost* host) { g_tgdServerHost = host; }

ComPtr<IClassFactory> CreateTgdSimpleInterfaceFactory() {
    return ComPtr<IClassFactory>(ComObject<CTGDSimpleInterfaceFactory>::Create());
}

// Makes an object directly, without the class factory, with no series started.
ComPtr<ITGDSimpleInterface> CreateTgdSimpleInterface() {
    return ComPtr<ITGDSimpleInterface>(ComObject<CTGDSimpleInterface>::Create());
}

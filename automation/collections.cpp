/*
 * Implements two COM collections, the open windows and the open documents of one kind, whose
 * members read the current list on request instead of keeping a snapshot. Item turns its index
 * into a position or a name through one shared reader and looks it up in that list. An enumeration
 * runs on a cursor inside the collection object: Next and Skip both move it through NextItem, and
 * Reset rewinds it, so windows or documents may come and go between calls. The documents side
 * reaches its list through a process-wide template source, which has to be set before such a
 * collection shows anything.
 */
#include "automation/collections.h"

#include <strings.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "automation/automation_errors.h"
#include "automation/document_objects.h"
#include "base/float_doc.h"
#include "platform/doc_template.h"
#include "platform/native_path.h"
#include "platform/resources.h"
#include "problem/app_services.h"

namespace Automation {

namespace {

// The interface under which Guarded and ReportErrorId are told to record an error; methods of one
// collection must pass their own.
const IID& WindowsIid() { return Corvane::Windows::kIid; }
const IID& DocumentsIid() { return Corvane::Documents::kIid; }

// How an Item index reads: empty, a 1-based position or a name.
struct Index {
    // Bad is the state before anything was recognised; it leaves ReadIndex only together with a
    // failed `failure`, so callers test `failure` before they look at `kind`.
    enum class Kind { Empty, Position, Name, Bad } kind = Kind::Bad;
    std::int32_t position = 0;
    std::string name;
    HRESULT failure = S_OK;
};

// Tries the readings in a fixed order: empty, then integer, then text. Because the integer comes
// first, a string such as "2" is the position 2, and a window or document whose title is just a
// number cannot be reached by that title.
Index ReadIndex(const VARIANT& index) {
    Index result;
    Variant copy;
    // Follows a by-reference VARIANT, as script clients pass for a variable, so that the type
    // tests below see the value itself. The copy also leaves the caller's argument untouched.
    if (const HRESULT hr = VariantCopyInd(&copy, &index); FAILED(hr)) {
        result.failure = hr;
        return result;
    }
    // An empty string must be caught before the conversions; otherwise it would go on as a name
    // that has no characters.
    if (copy.vt == VT_EMPTY || (copy.vt == VT_BSTR && SysStringLen(copy.bstrVal) == 0)) {
        result.kind = Index::Kind::Empty;
        return result;
    }
    Variant number;
    if (SUCCEEDED(VariantChangeType(&number, &copy, 0, VT_I4))) {
        result.kind = Index::Kind::Position;
        result.position = number.lVal;
        return result;
    }
    Variant text;
    if (SUCCEEDED(VariantChangeType(&text, &copy, 0, VT_BSTR))) {
        result.kind = Index::Kind::Name;
        result.name = Utf8FromBstr(text.bstrVal);
        return result;
    }
    // A value with neither an integer nor a text form is treated like a missing index, so the
    // caller answers with the same "index empty" error.
    result.kind = Index::Kind::Empty;
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// CoWindows.

HRESULT CoWindows::Create(std::shared_ptr<WindowsScope> scope, Corvane::Windows** out) {
    // The result is cleared before anything can fail, so a failed call never leaves a stale
    // pointer with the caller. The object's first reference is taken just before it is handed out
    // and belongs to the caller.
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoWindows>* object = nullptr;
    if (const HRESULT hr = ComObject<CoWindows>::CreateInstance(&object); FAILED(hr)) return hr;
    object->m_scope = std::move(scope);
    object->AddRef();
    *out = object;
    return S_OK;
}

// Asks the scope afresh at every call; a collection without a scope behaves as an empty one. The
// returned list holds references, so its windows stay alive while a caller works through it.
std::vector<ComPtr<Corvane::Window>> CoWindows::Current() const {
    return m_scope != nullptr ? m_scope->CurrentWindows() : std::vector<ComPtr<Corvane::Window>>{};
}

// Finds the next window relative to the one handed out last, not by a bare index. Example: with A,
// B, C the cursor stands on B at 1; A closes and the list becomes B, C. Slot 1 now holds C, so the
// search finds B at 0 and the walk goes on with C, with nothing skipped. If B itself has closed,
// `next` keeps the list's size and the walk ends.
ComPtr<Corvane::Window> CoWindows::NextItem() {
    if (m_scope == nullptr) return nullptr;
    const std::vector<ComPtr<Corvane::Window>> windows = Current();
    std::size_t next = 0;
    if (!m_cursor.restart) {
        // The window handed out last mostly stands where it stood: looked
        // for there first, and only searched for when the list has changed.
        next = windows.size();
        if (m_cursor.last) {
            if (m_cursor.at < windows.size() && windows[m_cursor.at] == m_cursor.last) {
                next = m_cursor.at + 1;
            } else {
                for (std::size_t i = 0; i < windows.size(); ++i)
                    if (windows[i] == m_cursor.last) next = i + 1;
            }
        }
    }
    // Cleared even when the list turns out empty, so a walk that began on an empty list stays
    // finished until Reset.
    m_cursor.restart = false;
    if (next >= windows.size()) {
        // At the end the cursor stays at the end, whatever opens later.
        m_cursor.last = nullptr;
        m_cursor.restart = false;
        return nullptr;
    }
    // Position and window are stored together: the position is the quick guess for the next call,
    // the window is what decides whether the guess still holds.
    m_cursor.at = next;
    m_cursor.last = windows[next];
    return windows[next];
}

// The enumerator is this very object with one more reference, not a separate one. Starting a
// second enumeration therefore rewinds the first; a client that needs two independent walks takes
// a Clone.
HRESULT CoWindows::get__NewEnum(IUnknown** value) {
    return Guarded(WindowsIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        Reset();
        *value = static_cast<IEnumVARIANT*>(this);
        AddRef();
        return S_OK;
    });
}

HRESULT CoWindows::Item(VARIANT index, Corvane::Window** value) {
    return Guarded(WindowsIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        const Index read = ReadIndex(index);
        if (FAILED(read.failure)) return read.failure;
        if (read.kind == Index::Kind::Empty) return ReportErrorId(WindowsIid(), kIdsIndexEmpty);

        // One list of the windows as they are now: a position is one index
        // into it, a caption one pass over it.
        const std::vector<ComPtr<Corvane::Window>> windows = Current();
        ComPtr<Corvane::Window> match;
        if (read.kind == Index::Kind::Position) {
            // The lower bound is tested first because a negative position would become a huge
            // number in the unsigned cast. Out of range records the error but drops its code:
            // `match` stays empty and the call answers S_FALSE.
            if (read.position < 1 || static_cast<std::size_t>(read.position) > windows.size())
                ReportErrorId(WindowsIid(), kIdsIndexOutOfRange);
            else
                match = windows[static_cast<std::size_t>(read.position) - 1];
        } else {
            // The first window with the caption wins, ignoring case. A window that cannot give its
            // caption is passed over and does not fail the lookup.
            for (const ComPtr<Corvane::Window>& window : windows) {
                BStr caption;
                if (SUCCEEDED(window->get_Caption(caption.Receive())) &&
                    strcasecmp(caption.ToUtf8().c_str(), read.name.c_str()) == 0) {
                    match = window;
                    break;
                }
            }
        }
        if (!match) return S_FALSE;
        *value = match.Detach();
        return S_OK;
    });
}

HRESULT CoWindows::get_Count(std::int32_t* value) {
    return Guarded(WindowsIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = static_cast<std::int32_t>(Current().size());
        return S_OK;
    });
}

HRESULT CoWindows::get_Application(Corvane::IApplication** value) {
    return Guarded(WindowsIid(), [&]() -> HRESULT { return GetApplicationObject(value); });
}

// An arrangement outside 0 to 3 is ignored and still answers S_OK, as does a collection without a
// scope.
HRESULT CoWindows::Arrange(std::int32_t arrangement) {
    return Guarded(WindowsIid(), [&]() -> HRESULT {
        if (m_scope != nullptr && arrangement >= 0 && arrangement <= 3)
            m_scope->Arrange(arrangement);
        return S_OK;
    });
}

// Hands out up to `celt` windows and answers S_FALSE when there were fewer: with 2 left and `celt`
// 5, two slots are filled, the count is 2 and the cursor is at the end. A `celt` of 0 gives S_OK
// and moves nothing.
HRESULT CoWindows::Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) {
    return Guarded(WindowsIid(), [&]() -> HRESULT {
        if (rgVar == nullptr) return E_POINTER;
        // Every slot is initialised before the first window is fetched, so the slots beyond the
        // count are empty VARIANTs that the caller can clear like the others.
        for (std::uint32_t i = 0; i < celt; ++i) VariantInit(&rgVar[i]);
        std::uint32_t fetched = 0;
        while (fetched < celt) {
            ComPtr<Corvane::Window> window = NextItem();
            if (!window) break;
            rgVar[fetched].vt = VT_DISPATCH;
            // Detach passes the window's reference on to the VARIANT; the caller releases it by
            // clearing the VARIANT.
            rgVar[fetched].pdispVal = window.Detach();
            ++fetched;
        }
        if (pCeltFetched != nullptr) *pCeltFetched = fetched;
        return fetched < celt ? S_FALSE : S_OK;
    });
}

// Uses the same steps as Next, so skipping past the end leaves the walk finished: with 2 left,
// Skip(3) passes both and answers S_FALSE.
HRESULT CoWindows::Skip(std::uint32_t celt) {
    return Guarded(WindowsIid(), [&]() -> HRESULT {
        for (std::uint32_t i = 0; i < celt; ++i)
            if (!NextItem()) return S_FALSE;
        return S_OK;
    });
}

HRESULT CoWindows::Reset() {
    return Guarded(WindowsIid(), [&]() -> HRESULT {
        m_cursor = Cursor{};
        return S_OK;
    });
}

// The copy shares the scope and starts where this cursor stands; from then on the two move
// independently. The one reference from Create goes to the caller as the enumerator's.
HRESULT CoWindows::Clone(IEnumVARIANT** ppEnum) {
    return Guarded(WindowsIid(), [&]() -> HRESULT {
        if (ppEnum == nullptr) return E_POINTER;
        *ppEnum = nullptr;
        Corvane::Windows* copy = nullptr;
        if (FAILED(Create(m_scope, &copy))) return S_FALSE;
        auto* other = static_cast<CoWindows*>(copy);
        other->m_cursor = m_cursor;
        *ppEnum = static_cast<IEnumVARIANT*>(other);
        return S_OK;
    });
}

// ---------------------------------------------------------------------------
// CoDocuments.

namespace {

// Lock and source are function-local statics, so they are built on first use and can be reached
// from another file's static initialisers.
std::mutex& TemplateLock() {
    static std::mutex lock;
    return lock;
}

DocumentTemplateSource& TemplateSource() {
    static DocumentTemplateSource source;
    return source;
}

}  // namespace

// Collections look their template up at each call and store none, so a new source takes effect at
// once for collections that already exist.
void SetDocumentTemplateSource(DocumentTemplateSource source) {
    std::lock_guard<std::mutex> guard(TemplateLock());
    TemplateSource() = std::move(source);
}

// The source is copied under the lock and called after it is released. The mutex is not recursive,
// so a source that came back into these functions while it was held would deadlock. Without a
// source there is no template.
CDocTemplate* DocumentTemplateOf(std::int32_t kind) {
    DocumentTemplateSource source;
    {
        std::lock_guard<std::mutex> guard(TemplateLock());
        source = TemplateSource();
    }
    return source ? source(kind) : nullptr;
}

// `kind` and `scope` are fixed here for the object's life. With `scope` false the collection finds
// no template, so it is empty and opens nothing.
HRESULT CoDocuments::Create(std::int32_t kind, bool scope, Corvane::Documents** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoDocuments>* object = nullptr;
    if (const HRESULT hr = ComObject<CoDocuments>::CreateInstance(&object); FAILED(hr)) return hr;
    object->m_nKind = kind;
    object->m_bScope = scope;
    object->AddRef();
    *out = object;
    return S_OK;
}

// Compares without case and lets one side leave out its extension. "Plate.pbm" matches "plate":
// just one has a point, so it is cut at its last one. When both have a point the full texts must
// agree, so "coil.v2.pbm" does not match "coil.v2".
bool CoDocuments::SameDocumentName(const std::string& title, const std::string& index) {
    std::string a = title;
    std::string b = index;
    const bool pointA = a.find('.') != std::string::npos;
    const bool pointB = b.find('.') != std::string::npos;
    if (pointA != pointB) {
        std::string& cut = pointA ? a : b;
        cut.erase(cut.rfind('.'));
    }
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// One separator of either style is enough to make an index a path; a bare file name such as
// "plate.pbm" is looked up as a title.
bool CoDocuments::IsDocumentPath(const std::string& index) {
    return index.find_first_of("/\\") != std::string::npos;
}

// A relative index is taken from the current directory. The textual comparison comes first because
// it needs no file on disk; the file system is asked only when the texts differ. A document
// without a path, one not saved yet, never matches.
bool CoDocuments::SameDocumentPath(const std::string& path, const std::string& index) {
    namespace fs = std::filesystem;
    if (path.empty()) return false;
    std::error_code ec;
    const fs::path given = fs::absolute(ToNativePath(index), ec).lexically_normal();
    if (ec) return false;
    if (given == fs::path(path).lexically_normal()) return true;
    // The same file by another way (a link, a folder named twice).
    return fs::equivalent(given, path, ec) && !ec;
}

CDocTemplate* CoDocuments::Template() const {
    return m_bScope ? DocumentTemplateOf(m_nKind) : nullptr;
}

// Keeps the template's order but leaves out documents that are not CFloatDoc, so positions and the
// count refer to the filtered list: with another type in front of A and B, position 1 is A.
std::vector<CFloatDoc*> CoDocuments::Current() const {
    std::vector<CFloatDoc*> result;
    CDocTemplate* docTemplate = Template();
    if (docTemplate == nullptr) return result;
    const std::vector<CDocument*>& docs = docTemplate->GetDocuments();
    result.reserve(docs.size());
    for (CDocument* doc : docs)
        if (auto* floating = dynamic_cast<CFloatDoc*>(doc)) result.push_back(floating);
    return result;
}

// Walks the template's own list, so the cursor's index counts entries that Current leaves out and
// must not be mixed with an Item position. The last document is held as a plain pointer and is
// compared, not read through, since it may have closed meanwhile.
CFloatDoc* CoDocuments::NextItem() {
    CDocTemplate* docTemplate = Template();
    if (docTemplate == nullptr) return nullptr;
    const std::vector<CDocument*>& docs = docTemplate->GetDocuments();
    std::size_t next = 0;
    if (!m_cursor.restart) {
        // The walk goes on from the document handed out last while it is
        // still open; after it closed the walk ends. It mostly stands where
        // it stood, so it is looked for there first.
        next = docs.size();
        if (m_cursor.at < docs.size() && docs[m_cursor.at] == m_cursor.last) {
            next = m_cursor.at + 1;
        } else {
            for (std::size_t i = 0; i < docs.size(); ++i)
                if (docs[i] == m_cursor.last) next = i + 1;
        }
    }
    m_cursor.restart = false;
    // Steps over entries of another document type; the cursor is set only on a document that is
    // handed out.
    for (; next < docs.size(); ++next) {
        if (auto* doc = dynamic_cast<CFloatDoc*>(docs[next])) {
            m_cursor.at = next;
            m_cursor.last = doc;
            return doc;
        }
    }
    m_cursor.last = nullptr;
    return nullptr;
}

HRESULT CoDocuments::get__NewEnum(IUnknown** value) {
    return Guarded(DocumentsIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        Reset();
        *value = static_cast<IEnumVARIANT*>(this);
        AddRef();
        return S_OK;
    });
}

HRESULT CoDocuments::Item(VARIANT index, Corvane::IDocument** value) {
    return Guarded(DocumentsIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        const Index read = ReadIndex(index);
        if (FAILED(read.failure)) return read.failure;
        if (read.kind == Index::Kind::Empty) return ReportErrorId(DocumentsIid(), kIdsIndexEmpty);

        // One list of the documents as they are now: a position is one index
        // into it, a title one pass over it.
        const std::vector<CFloatDoc*> docs = Current();
        CFloatDoc* match = nullptr;
        if (read.kind == Index::Kind::Position) {
            if (read.position < 1 || static_cast<std::size_t>(read.position) > docs.size()) {
                // Recorded although the call answers S_FALSE.
                ReportErrorId(DocumentsIid(), kIdsIndexOutOfRange);
            } else {
                match = docs[static_cast<std::size_t>(read.position) - 1];
            }
        } else if (IsDocumentPath(read.name)) {
            for (CFloatDoc* doc : docs)
                if (SameDocumentPath(doc->GetPathName(), read.name)) match = doc;
        } else {
            // Two open documents may share a name (the user's file and a
            // tool's copy of it): picking one would hand a client the other
            // one's document, so a shared name is refused and the client is
            // told to name the file.
            std::vector<const CFloatDoc*> named;
            // The loop goes on after the first hit because it has to know whether the title is
            // shared.
            for (CFloatDoc* doc : docs) {
                if (SameDocumentName(doc->GetTitle(), read.name)) {
                    if (match == nullptr) match = doc;
                    named.push_back(doc);
                }
            }
            if (named.size() > 1) {
                std::string paths;
                // A document without a path is listed by its title, so each one that shares the
                // name appears in the message.
                for (const CFloatDoc* doc : named)
                    paths += (paths.empty() ? "" : ", ") +
                             (doc->GetPathName().empty() ? doc->GetTitle() : doc->GetPathName());
                return ReportErrorId(DocumentsIid(), kIdsNameShared,
                                     FormatResString(kIdsNameShared, {std::to_string(named.size()),
                                                                      read.name, paths}));
            }
        }
        if (match == nullptr) return S_FALSE;
        return GetDocumentObject(*match, value);
    });
}

HRESULT CoDocuments::get_Count(std::int32_t* value) {
    return Guarded(DocumentsIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = static_cast<std::int32_t>(Current().size());
        return S_OK;
    });
}

HRESULT CoDocuments::get_Application(Corvane::IApplication** value) {
    return Guarded(DocumentsIid(), [&]() -> HRESULT { return GetApplicationObject(value); });
}

// Common end of Add and Open: an empty path makes a new document, any other gives the document
// already open under it or loads it. A collection without a template records the error and answers
// S_FALSE.
HRESULT CoDocuments::OpenOrAdd(const std::string& path, Corvane::IDocument** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    CDocTemplate* docTemplate = Template();
    if (docTemplate == nullptr) {
        ReportErrorId(DocumentsIid(), kIdsNoTemplate);
        return S_FALSE;
    }
    CDocument* doc = nullptr;
    if (!path.empty()) {
        CDocument* open = nullptr;
        // A document that is already open is reused, so its unsaved changes stay and the client
        // shares it with the user. The hook, if one is set, is told that it was asked for again.
        if (docTemplate->MatchDocType(path, open) == CDocTemplate::yesAlreadyOpen &&
            open != nullptr) {
            if (const auto& show = GetDocumentWindowHooks().showOpenedAgain) show(*open);
            doc = open;
        }
    }
    if (doc == nullptr) {
        // Has to be a named object declared before the call: its lifetime is what keeps the
        // unattended state on while the template opens the document, and it ends with this block.
        ProblemSpace::ScopedUnattended quiet(true);
        doc = docTemplate->OpenDocumentFile(path, true);
    }
    auto* floating = dynamic_cast<CFloatDoc*>(doc);
    if (floating == nullptr) return S_FALSE;
    // Set on a reused document as well as on a fresh one, before its document object is requested.
    floating->SetTypeCode(m_nKind);
    return GetDocumentObject(*floating, value);
}

HRESULT CoDocuments::Add(Corvane::IDocument** value) { return OpenOrAdd({}, value); }

// The path is made absolute and normalised before the template sees it, so "a/../b.pbm" and
// "b.pbm" ask for one file. An empty path skips the file check and ends like Add, with a new
// document.
HRESULT CoDocuments::Open(BSTR path, Corvane::IDocument** value) {
    return Guarded(DocumentsIid(), [&]() -> HRESULT {
        std::string file = ToNativePath(Utf8FromBstr(path));
        if (!file.empty()) {
            std::error_code ec;
            const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
            if (!ec) file = absolute.lexically_normal().string();
            // A missing file opens nothing: the templates would otherwise
            // hand out a new, empty document under that name, which a client
            // takes for the file it asked for.
            if (!std::filesystem::exists(file, ec)) {
                if (value == nullptr) return E_POINTER;
                *value = nullptr;
                ReportErrorId(DocumentsIid(), kIdsNoSuchFile,
                              FormatResString(kIdsNoSuchFile, {file}));
                return S_FALSE;
            }
        }
        return OpenOrAdd(file, value);
    });
}

// Closes from the front, one document at a time, and shares the enumeration cursor for that: a
// walk in progress on this object starts over afterwards. When the application object cannot be
// had, `userControl` stays false and the documents are closed without saving.
HRESULT CoDocuments::Close() {
    return Guarded(DocumentsIid(), [&]() -> HRESULT {
        // Whoever controls the program decides: the user's documents are saved,
        // a client's are discarded.
        bool userControl = false;
        ComPtr<Corvane::IApplication> application;
        if (GetApplicationObject(application.Receive()) == S_OK) {
            VARIANT_BOOL flag = VARIANT_FALSE;
            if (SUCCEEDED(application->get_UserControl(&flag))) userControl = flag != 0;
        }
        const CDocument* previous = nullptr;
        for (;;) {
            // Closing changes the list, so each round rewinds and takes whatever document is first
            // now instead of stepping on.
            m_cursor = Cursor{};
            CFloatDoc* first = NextItem();
            // A document that did not close (it could not be saved) ends the
            // loop: it would come first again.
            if (first == nullptr || first == previous) break;
            previous = first;
            ComPtr<Corvane::IDocument> object;
            // Without its document object the document cannot be closed from here, so the loop
            // stops; going on would meet the same document again.
            if (GetDocumentObject(*first, object.Receive()) != S_OK) break;
            object->Close(userControl ? VARIANT_TRUE : VARIANT_FALSE, nullptr);
        }
        m_cursor = Cursor{};
        return S_OK;
    });
}

HRESULT CoDocuments::Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) {
    return Guarded(DocumentsIid(), [&]() -> HRESULT {
        if (rgVar == nullptr) return E_POINTER;
        for (std::uint32_t i = 0; i < celt; ++i) VariantInit(&rgVar[i]);
        std::uint32_t fetched = 0;
        while (fetched < celt) {
            CFloatDoc* doc = NextItem();
            if (doc == nullptr) break;
            // GetDocumentObject delivers a reference, which moves into the VARIANT below without
            // another AddRef.
            Corvane::IDocument* object = nullptr;
            // A document without an object is stepped over.
            if (GetDocumentObject(*doc, &object) != S_OK) continue;
            rgVar[fetched].vt = VT_DISPATCH;
            rgVar[fetched].pdispVal = object;
            ++fetched;
        }
        if (pCeltFetched != nullptr) *pCeltFetched = fetched;
        return fetched < celt ? S_FALSE : S_OK;
    });
}

// Counts documents, not document objects: one that Next would step over for lack of an object
// still uses up one of `celt` here.
HRESULT CoDocuments::Skip(std::uint32_t celt) {
    return Guarded(DocumentsIid(), [&]() -> HRESULT {
        for (std::uint32_t i = 0; i < celt; ++i)
            if (NextItem() == nullptr) return S_FALSE;
        return S_OK;
    });
}

HRESULT CoDocuments::Reset() {
    return Guarded(DocumentsIid(), [&]() -> HRESULT {
        m_cursor = Cursor{};
        return S_OK;
    });
}

// Kind, scope and cursor are what the object consists of, so the copy goes on from the same
// document. The cursor's plain pointer can be copied as it is because it is used for comparison.
HRESULT CoDocuments::Clone(IEnumVARIANT** ppEnum) {
    return Guarded(DocumentsIid(), [&]() -> HRESULT {
        if (ppEnum == nullptr) return E_POINTER;
        *ppEnum = nullptr;
        Corvane::Documents* copy = nullptr;
        if (FAILED(Create(m_nKind, m_bScope, &copy))) return S_FALSE;
        auto* other = static_cast<CoDocuments*>(copy);
        other->m_cursor = m_cursor;
        *ppEnum = static_cast<IEnumVARIANT*>(other);
        return S_OK;
    });
}

}  // namespace Automation

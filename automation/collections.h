#pragma once
// The Windows and Documents collections of the object model.
//
// CoWindows holds no list of its own: each step asks its scope (a
// WindowsScope that the shell supplies: the application's visible document
// windows, active first) for the windows as they are now, so it follows
// windows that open and close. The collection is its own enumerator (For
// Each walks it through IEnumVARIANT); Count and Item leave the cursor
// alone, so they do not disturb a running enumeration. Items are found by
// 1-based position or by caption (ASCII case ignored). An enumeration
// goes on from the window it handed out last only while that window is
// still in the scope; after it is gone the enumeration ends.
//
// CoDocuments: the open documents of one document kind (the documents of
// its template, in the template's order), handed out as their document
// objects. Like CoWindows it is its own enumerator and Count and Item leave
// a running walk alone. Item finds a document by 1-based position or by
// title (see SameDocumentName) or by path (see SameDocumentPath); a title
// that more than one open document has is refused with a text naming
// their files, so that a client never works on a document it did not mean
// (the user's file and a tool's copy of the same name); Open opens a file, or hands out the
// document of that file when it is open already (activating its window);
// Add makes a new untitled document; Close closes every document,
// saving them when the user controls the program and discarding their
// changes otherwise (a document that cannot be saved stays open). Nothing
// asks the user meanwhile. Kinds without a template (5, 10, the data
// documents of the transient kinds) count nothing, and their Add and Open
// answer S_FALSE with a text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/automation_errors.h"
#include "corvane/corvane.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"

class CDocTemplate;
class CDocument;
class CFloatDoc;

namespace Automation {

class WindowsScope {
  public:
    virtual ~WindowsScope() = default;
    // The windows of the scope now, in their order (one reference each).
    virtual std::vector<ComPtr<Corvane::Window>> CurrentWindows() = 0;
    // 0 cascade, 1 tile horizontally, 2 tile vertically, 3 arrange icons;
    // other values are ignored.
    virtual void Arrange(std::int32_t arrangement) = 0;
};

class CoWindows : public DispatchImpl<CoWindows, Corvane::Windows>,
                  public IEnumVARIANT,
                  public SupportErrorInfoImpl<Corvane::Windows> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Windows, IEnumVARIANT, ISupportErrorInfo>(this, iid);
    }

    // A new collection over `scope` (null: a collection without scope,
    // which counts nothing). E_POINTER, E_OUTOFMEMORY.
    static HRESULT Create(std::shared_ptr<WindowsScope> scope, Corvane::Windows** out);

    HRESULT get__NewEnum(IUnknown** value) override;
    HRESULT Item(VARIANT index, Corvane::Window** value) override;
    HRESULT get_Count(std::int32_t* value) override;
    HRESULT get_Application(Corvane::IApplication** value) override;
    HRESULT Arrange(std::int32_t arrangement) override;

    HRESULT Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) override;
    HRESULT Skip(std::uint32_t celt) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** ppEnum) override;

  private:
    struct Cursor {
        bool restart = true;
        ComPtr<Corvane::Window> last;  // the window handed out last
        std::size_t at = 0;            // where it stood in the list then
    };
    // The windows of the scope now (none without a scope): Count is its
    // size and Item one index into it or one pass over it, so each costs
    // one list of the windows.
    std::vector<ComPtr<Corvane::Window>> Current() const;
    // The next window, or null at the end.
    ComPtr<Corvane::Window> NextItem();

    std::shared_ptr<WindowsScope> m_scope;
    Cursor m_cursor;
};

// The document template of a document kind while the program runs (the
// program sets the source; null for the kinds without a template and when
// no program is bound).
using DocumentTemplateSource = std::function<CDocTemplate*(std::int32_t kind)>;
void SetDocumentTemplateSource(DocumentTemplateSource source);
CDocTemplate* DocumentTemplateOf(std::int32_t kind);

class CoDocuments : public DispatchImpl<CoDocuments, Corvane::Documents>,
                    public IEnumVARIANT,
                    public SupportErrorInfoImpl<Corvane::Documents> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Documents, IEnumVARIANT, ISupportErrorInfo>(this, iid);
    }

    // A new collection of document kind `kind`; with `scope` false it has
    // no scope and counts nothing (the program has no main window).
    static HRESULT Create(std::int32_t kind, bool scope, Corvane::Documents** out);
    std::int32_t GetKind() const { return m_nKind; }

    HRESULT get__NewEnum(IUnknown** value) override;
    HRESULT Item(VARIANT index, Corvane::IDocument** value) override;
    HRESULT get_Count(std::int32_t* value) override;
    HRESULT get_Application(Corvane::IApplication** value) override;
    HRESULT Add(Corvane::IDocument** value) override;
    HRESULT Open(BSTR path, Corvane::IDocument** value) override;
    HRESULT Close() override;

    HRESULT Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) override;
    HRESULT Skip(std::uint32_t celt) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** ppEnum) override;

    // The name rule of Item: when exactly one of the two holds a point, it
    // is cut at its last point; then both compare without regard to case.
    static bool SameDocumentName(const std::string& title, const std::string& index);
    // An index holding a folder separator names a file: it is taken
    // against the current folder when relative, and it matches the
    // document of that file (the same file by another path too).
    static bool IsDocumentPath(const std::string& index);
    static bool SameDocumentPath(const std::string& path, const std::string& index);

  private:
    struct Cursor {
        bool restart = true;
        const CDocument* last = nullptr;  // compared, never used
        std::size_t at = 0;               // where it stood in the template's list then
    };
    // The template of the collection's kind while it has scope.
    CDocTemplate* Template() const;
    // The documents of the collection now, in the template's order: Count
    // is its size and Item one index into it or one pass over it.
    std::vector<CFloatDoc*> Current() const;
    // The next document of the walk, or null at the end.
    CFloatDoc* NextItem();
    // Opens (with a path) or creates the document.
    HRESULT OpenOrAdd(const std::string& path, Corvane::IDocument** value);

    std::int32_t m_nKind = Corvane::kDocOther;
    bool m_bScope = false;
    Cursor m_cursor;
};

}  // namespace Automation

#pragma once
// The Windows and Documents collections of the object model.
//
// CoWindows holds no list of its own: each step asks its scope (a
// WindowsScope that the shell supplies: the application's visible document
// windows, active first) for the windows as they are now, so it follows
// windows that open and close. The collection is its own enumerator (For
// Each walks it through IEnumVARIANT); Count and Item save and restore the
// cursor, so they do not disturb a running enumeration. Items are found by
// 1-based position or by caption (ASCII case ignored). An enumeration
// goes on from the window it handed out last only while that window is
// still in the scope; after it is gone the enumeration ends.
//
// CoDocuments knows its document kind and counts the documents of that
// kind; handing out the documents themselves needs the document objects,
// which this build does not have: those members fail with
// "... is not available in this build" (never an empty success).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "automation/automation_errors.h"
#include "automation/corvane.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"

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
    static const DispatchTable& GetDispatchTable();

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
    };
    // The next window, or null at the end.
    ComPtr<Corvane::Window> NextItem();

    std::shared_ptr<WindowsScope> m_scope;
    Cursor m_cursor;
};

class CoDocuments : public DispatchImpl<CoDocuments, Corvane::Documents>,
                    public SupportErrorInfoImpl<Corvane::Documents> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Documents, ISupportErrorInfo>(this, iid);
    }
    static const DispatchTable& GetDispatchTable();

    // Counts the open documents of a document kind (0 for a kind without
    // a template).
    using Counter = std::function<std::int32_t(std::int32_t kind)>;
    // A new collection of document kind `kind`; without a counter it has
    // no scope and counts nothing.
    static HRESULT Create(std::int32_t kind, Counter counter, Corvane::Documents** out);
    std::int32_t GetKind() const { return m_nKind; }

    HRESULT get__NewEnum(IUnknown** value) override;
    HRESULT Item(VARIANT index, IDispatch** value) override;
    HRESULT get_Count(std::int32_t* value) override;
    HRESULT get_Application(Corvane::IApplication** value) override;
    HRESULT Add(IDispatch** value) override;
    HRESULT Open(BSTR path, IDispatch** value) override;
    HRESULT Close() override;

  private:
    std::int32_t m_nKind = Corvane::kDocOther;
    Counter m_counter;
};

}  // namespace Automation

#pragma once
// The links of a problem: the Links collection and the Link object.
//
// A problem takes data from up to three other solved problems (forces,
// temperatures, heat sources, the starting magnetic state). CoLinks lists
// the links of one problem, finds one by 1-based position or by the name
// of its kind (without regard to case: "Electric forces", "Magnetic
// forces", "Temperature field", "Generated heat"), adds, replaces and
// removes links; it keeps no copy of them, so each member sees the
// problem's links as they are now. The collection is its own enumerator
// (Item and Count leave a running walk where it was; Clone holds the
// collection's problem as the original does).
//
// CoLink holds its own copy of one link record, taken when it is made;
// its FileName and Time puts give the changed record to the problem again
// (which replaces the link of the same source kind, or adds one).
//
// Both observe their problem through the problem's object: once the
// problem document is gone, their members fail with error 10032 and an
// enumeration hands out nothing more.
//
// Failures: 10000 for an empty index, 10001 (set, with S_FALSE) for a
// position outside 1 to Count; 20004 for a link kind the problem's kind
// does not take; a refused link (the source cannot be opened, is of a kind
// that does not fit, uses another model file or class, or a fourth source
// kind) fails with DISP_E_EXCEPTION and the refusal text, and leaves the
// problem's links as they were.

#include <cstdint>

#include "automation/automation_errors.h"
#include "corvane/corvane.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "problem/problem_doc.h"

namespace Automation {

class CProblemThunk;

// The name Links.Item matches for a link kind; empty for a kind without
// one.
const std::string& LinkKindName(std::int32_t kind);

class CoLinks : public DispatchImpl<CoLinks, Corvane::Links>,
                public IEnumVARIANT,
                public SupportErrorInfoImpl<Corvane::Links> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Links, IEnumVARIANT, ISupportErrorInfo>(this, iid);
    }

    // A new collection over the problem of `problem` (E_POINTER,
    // E_OUTOFMEMORY).
    static HRESULT Create(CProblemThunk* problem, Corvane::Links** out);

    HRESULT get__NewEnum(IUnknown** value) override;
    HRESULT get_Item(VARIANT index, Corvane::Link** value) override;
    HRESULT get_Count(std::int32_t* value) override;
    HRESULT get_Application(Corvane::IApplication** value) override;
    HRESULT get_Parent(Corvane::IProblem** value) override;
    HRESULT get_Allowed(VARIANT_BOOL* value) override;
    HRESULT Add(std::int32_t kind, BSTR fileName, Corvane::Link** value) override;
    HRESULT Remove(VARIANT index) override;
    HRESULT AddAtTime(std::int32_t kind, BSTR fileName, double time,
                      Corvane::Link** value) override;

    HRESULT Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) override;
    HRESULT Skip(std::uint32_t celt) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** ppEnum) override;

  private:
    // The problem while its document exists, else null.
    CProblemDoc* Problem() const;
    // S_OK with the problem, or error 10032.
    HRESULT Live(CProblemDoc** problem) const;
    // Item's search without the cursor's save; *position gets the link's
    // index (0-based) when found.
    HRESULT Find(const VARIANT& index, int* position);

    ComPtr<CProblemThunk> m_problem;
    int m_nNext = 0;  // index of the next link of an enumeration
    bool m_bRestart = true;
};

class CoLink : public DispatchImpl<CoLink, Corvane::Link>,
               public SupportErrorInfoImpl<Corvane::Link> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Link, ISupportErrorInfo>(this, iid);
    }

    // A new object with a copy of `record` of the problem of `problem`.
    static HRESULT Create(CProblemThunk* problem, const ProblemLink& record, Corvane::Link** out);

    HRESULT get_Application(Corvane::IApplication** value) override;
    HRESULT get_FileName(BSTR* value) override;
    HRESULT put_FileName(BSTR value) override;
    HRESULT get_Parent(Corvane::IProblem** value) override;
    HRESULT get_Kind(std::int32_t* value) override;
    HRESULT get_SourceType(std::int32_t* value) override;
    // The time of a transient source; 0 for a link that names none.
    HRESULT get_Time(double* value) override;
    HRESULT put_Time(double value) override;

  private:
    HRESULT Live(CProblemDoc** problem) const;
    // Gives the object's record to the problem again.
    HRESULT Apply(CProblemDoc& problem);

    ComPtr<CProblemThunk> m_problem;
    ProblemLink m_record;
};

}  // namespace Automation

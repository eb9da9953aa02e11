/*
 * Gives automation clients a view of a problem's links, as a collection that also enumerates
 * itself and as single link objects. The collection holds no records: its calls fetch the document
 * through the problem thunk and read the document's own array, so an index found once need not
 * hold for a later call. Find turns a client's index into a 0-based position for both lookup and
 * removal. A link object carries a copied record instead; its setters change that copy, and Apply
 * hands it back through the document's AddLink, the entry the collection uses for additions too.
 * Successful changes from either side end in LinksChanged.
 */
#include "automation/links.h"

#include <strings.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "automation/problem_object.h"
#include "platform/native_path.h"
#include "problem/app_services.h"

namespace Automation {

namespace {

constexpr std::uint32_t kIdsKindNotAllowed = 20004;

const IID& LinksIid() { return Corvane::Links::kIid; }
const IID& LinkIid() { return Corvane::Link::kIid; }

// Bounds the document's count before it is used to index m_Links: a negative count reads as 0 and
// one above kMaxLinks as kMaxLinks.
int LinkCount(const CProblemDoc& problem) { return std::clamp(problem.m_nLinks, 0, kMaxLinks); }

// A file name from a client as this system names it, absolute against the
// current folder.
std::string SourcePath(const std::string& text) {
    const std::string native = ToNativePath(text);
    std::error_code ec;
    // The error-code form does not throw; when no absolute path can be formed, the native name is
    // used as it is. The normalising is purely textual, so "/a/x/../b" becomes "/a/b" without a
    // look at the disk, and symbolic links are not resolved.
    const std::filesystem::path absolute = std::filesystem::absolute(native, ec);
    return ec ? native : absolute.lexically_normal().string();
}

// The problem's flags follow its links; its windows show them.
void LinksChanged(CProblemDoc& problem) {
    problem.SetModifiedFlag(true);
    // Comes before the views are told, so that they redraw with flags that already match the new
    // set of links.
    problem.CheckConsistency();
    problem.UpdateAllViews(nullptr);
}

HRESULT ParentOf(CProblemThunk* thunk, Corvane::IProblem** value) {
    // A closed document answers S_FALSE with a null parent here, where the other members go
    // through Live and report an error. On success the reference taken by QueryInterface belongs
    // to the caller.
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (thunk == nullptr || thunk->GetProblem() == nullptr) return S_FALSE;
    return thunk->QueryInterface(Corvane::IProblem::kIid, reinterpret_cast<void**>(value));
}

}  // namespace

const std::string& LinkKindName(std::int32_t kind) { return CoupledQuantityName(kind); }

// ---------------------------------------------------------------------------
// CoLinks.

HRESULT CoLinks::Create(CProblemThunk* problem, Corvane::Links** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoLinks>* object = nullptr;
    if (const HRESULT hr = ComObject<CoLinks>::CreateInstance(&object); FAILED(hr)) return hr;
    object->m_problem = problem;
    // This reference is the one the caller receives and must release.
    object->AddRef();
    *out = object;
    return S_OK;
}

CProblemDoc* CoLinks::Problem() const { return m_problem ? m_problem->GetProblem() : nullptr; }

// The document pointer handed out is borrowed and carries no reference, so it is fetched again in
// each call and not kept in the object.
HRESULT CoLinks::Live(CProblemDoc** problem) const {
    *problem = Problem();
    return *problem != nullptr ? S_OK : ReportErrorId(LinksIid(), kIdsDocumentClosed);
}

HRESULT CoLinks::get__NewEnum(IUnknown** value) {
    return Guarded(LinksIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        // The enumerator handed out is this same object, so its position is shared: asking for a
        // new enumeration restarts one already running on the collection. A client that needs two
        // walks at once has to use Clone.
        Reset();
        *value = static_cast<IEnumVARIANT*>(this);
        AddRef();
        return S_OK;
    });
}

// Resolves an index in a fixed order: live document, empty index, number, then kind name. Callers
// may use the position only on S_OK; S_FALSE means nothing matched and leaves -1.
HRESULT CoLinks::Find(const VARIANT& index, int* position) {
    *position = -1;
    CProblemDoc* problem = nullptr;
    if (const HRESULT hr = Live(&problem); hr != S_OK) return hr;
    Variant copy;
    // Follows a by-reference VARIANT to its value, so the type tests below see the real type.
    if (const HRESULT hr = VariantCopyInd(&copy, &index); FAILED(hr)) return hr;
    if (copy.vt == VT_EMPTY || (copy.vt == VT_BSTR && SysStringLen(copy.bstrVal) == 0))
        return ReportErrorId(LinksIid(), kIdsIndexEmpty);
    const int count = LinkCount(*problem);
    Variant number;
    // The number is tried before the name, so text that converts to a number is taken as a
    // position and is never compared with the kind names.
    if (SUCCEEDED(VariantChangeType(&number, &copy, 0, VT_I4))) {
        // With two links, index 2 gives position 1, while 0 and 3 are out of range.
        if (number.lVal < 1 || number.lVal > count) {
            // Recorded although the call answers S_FALSE.
            ReportErrorId(LinksIid(), kIdsIndexOutOfRange);
            return S_FALSE;
        }
        *position = number.lVal - 1;
        return S_OK;
    }
    Variant text;
    if (FAILED(VariantChangeType(&text, &copy, 0, VT_BSTR))) return S_FALSE;
    const std::string name = Utf8FromBstr(text.bstrVal);
    for (int i = 0; i < count; ++i) {
        if (strcasecmp(LinkKindName(problem->m_Links[i].Kind()).c_str(), name.c_str()) == 0) {
            *position = i;
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT CoLinks::get_Item(VARIANT index, Corvane::Link** value) {
    return Guarded(LinksIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        // The enumeration's position is not touched: the search reads the
        // links directly.
        int position = -1;
        const HRESULT hr = Find(index, &position);
        if (hr != S_OK) return hr;
        // Problem() needs no null test at this point, because Find answers S_OK only with a live
        // document and a position inside its links.
        return CoLink::Create(m_problem.Get(), Problem()->m_Links[position], value);
    });
}

HRESULT CoLinks::get_Count(std::int32_t* value) {
    return Guarded(LinksIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Live(&problem); hr != S_OK) return hr;
        *value = LinkCount(*problem);
        return S_OK;
    });
}

HRESULT CoLinks::get_Application(Corvane::IApplication** value) {
    return Guarded(LinksIid(), [&]() -> HRESULT { return GetApplicationObject(value); });
}

HRESULT CoLinks::get_Parent(Corvane::IProblem** value) { return ParentOf(m_problem.Get(), value); }

HRESULT CoLinks::get_Allowed(VARIANT_BOOL* value) {
    return Guarded(LinksIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = VARIANT_FALSE;
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Live(&problem); hr != S_OK) return hr;
        // A problem takes links when the coupling table serves its kind.
        bool allowed = false;
        for (int kind = 0; kind <= 4; ++kind) allowed = allowed || problem->IsLinkKindAllowed(kind);
        *value = allowed ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT CoLinks::Add(std::int32_t kind, BSTR fileName, Corvane::Link** value) {
    // The negative time stands for no time given; CoLink::get_Time shows a time that is not
    // positive as 0.
    return Guarded(LinksIid(), [&]() -> HRESULT { return AddAtTime(kind, fileName, -1.0, value); });
}

HRESULT CoLinks::AddAtTime(std::int32_t kind, BSTR fileName, double time, Corvane::Link** value) {
    return Guarded(LinksIid(), [&]() -> HRESULT {
        // The out pointer is optional here: with null the link is still added, but no object is
        // made for it.
        if (value != nullptr) *value = nullptr;
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Live(&problem); hr != S_OK) return hr;
        const std::string name = Utf8FromBstr(fileName);
        // Tested before the kind, so an empty name gives a quiet S_FALSE even when the kind would
        // be refused with an error.
        if (name.empty()) return S_FALSE;
        if (!problem->IsLinkKindAllowed(kind)) return ReportErrorId(LinksIid(), kIdsKindNotAllowed);
        if (!std::isfinite(time)) return ReportErrorId(LinksIid(), kIdsNotFinite);
        std::string refusal;
        int stored = -1;
        {
            // The guard covers the AddLink call alone and has ended before the views are updated;
            // the reason for a refusal comes back in the string.
            ProblemSpace::ScopedUnattended quiet(true);
            stored = problem->AddLink(kind, SourcePath(name), &refusal, static_cast<float>(time));
        }
        // Reported without a source, as the problem's own refusals are.
        if (stored < 0) return SetErrorDetails({LinksIid(), {}, refusal, {}, 0}, DISP_E_EXCEPTION);
        LinksChanged(*problem);
        if (value == nullptr) return S_OK;
        return CoLink::Create(m_problem.Get(), problem->m_Links[stored], value);
    });
}

HRESULT CoLinks::Remove(VARIANT index) {
    return Guarded(LinksIid(), [&]() -> HRESULT {
        int position = -1;
        // Whatever stops the search, a closed document and an empty index included, is answered as
        // S_FALSE here.
        if (Find(index, &position) != S_OK) return S_FALSE;
        CProblemDoc* problem = Problem();
        // Removal goes by the kind of the link found, not by its position, since the document
        // identifies its links by kind.
        if (problem->RemoveLinkOfKind(problem->m_Links[position].Kind()) < 0) return S_FALSE;
        LinksChanged(*problem);
        return S_OK;
    });
}

HRESULT CoLinks::Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) {
    return Guarded(LinksIid(), [&]() -> HRESULT {
        if (rgVar == nullptr) return E_POINTER;
        // Clears the whole array first, so slots past the last link stay VT_EMPTY and the client
        // can clear all of them.
        for (std::uint32_t i = 0; i < celt; ++i) VariantInit(&rgVar[i]);
        // Reset only raises the flag; the position goes back to 0 here or in Skip, whichever runs
        // first.
        if (m_bRestart) {
            m_nNext = 0;
            m_bRestart = false;
        }
        std::uint32_t fetched = 0;
        CProblemDoc* problem = Problem();
        // The count is read again on every pass, so the walk follows the document's present links;
        // a closed document ends it with nothing fetched.
        while (problem != nullptr && fetched < celt && m_nNext < LinkCount(*problem)) {
            Corvane::Link* link = nullptr;
            if (SUCCEEDED(CoLink::Create(m_problem.Get(), problem->m_Links[m_nNext], &link))) {
                rgVar[fetched].vt = VT_DISPATCH;
                // The reference made by Create passes to the VARIANT, and the client releases it
                // by clearing that VARIANT.
                rgVar[fetched].pdispVal = link;
                ++fetched;
            }
            // Moves on whether or not the object could be made, so a failed creation cannot hold
            // the loop on one link.
            ++m_nNext;
        }
        if (pCeltFetched != nullptr) *pCeltFetched = fetched;
        // With two links, asking for 5 fetches 2 and answers S_FALSE; asking for exactly 2 answers
        // S_OK.
        return fetched < celt ? S_FALSE : S_OK;
    });
}

HRESULT CoLinks::Skip(std::uint32_t celt) {
    return Guarded(LinksIid(), [&]() -> HRESULT {
        if (m_bRestart) {
            m_nNext = 0;
            m_bRestart = false;
        }
        CProblemDoc* problem = Problem();
        const int count = problem != nullptr ? LinkCount(*problem) : 0;
        // Capping the step keeps a huge request from overflowing the int position, yet still
        // carries it past the end. With two links and position 1, skipping 1 lands on 2 with S_OK;
        // skipping 2 reaches 3, is pulled back to 2 and answers S_FALSE.
        m_nNext += static_cast<int>(std::min<std::uint32_t>(celt, kMaxLinks + 1));
        if (m_nNext > count) {
            m_nNext = count;
            return S_FALSE;
        }
        return S_OK;
    });
}

HRESULT CoLinks::Reset() {
    return Guarded(LinksIid(), [&]() -> HRESULT {
        m_bRestart = true;
        return S_OK;
    });
}

HRESULT CoLinks::Clone(IEnumVARIANT** ppEnum) {
    return Guarded(LinksIid(), [&]() -> HRESULT {
        if (ppEnum == nullptr) return E_POINTER;
        *ppEnum = nullptr;
        Corvane::Links* copy = nullptr;
        if (FAILED(Create(m_problem.Get(), &copy))) return S_FALSE;
        auto* other = static_cast<CoLinks*>(copy);
        // Both cursor fields are copied, so a copy taken in mid-walk goes on from the same link,
        // and one taken after Reset starts at the first. The two then move independently.
        other->m_nNext = m_nNext;
        other->m_bRestart = m_bRestart;
        *ppEnum = static_cast<IEnumVARIANT*>(other);
        return S_OK;
    });
}

// ---------------------------------------------------------------------------
// CoLink.

HRESULT CoLink::Create(CProblemThunk* problem, const ProblemLink& record, Corvane::Link** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoLink>* object = nullptr;
    if (const HRESULT hr = ComObject<CoLink>::CreateInstance(&object); FAILED(hr)) return hr;
    object->m_problem = problem;
    // The record is copied, so later changes to the document's link do not show in this object.
    object->m_record = record;
    object->AddRef();
    *out = object;
    return S_OK;
}

HRESULT CoLink::Live(CProblemDoc** problem) const {
    *problem = m_problem ? m_problem->GetProblem() : nullptr;
    return *problem != nullptr ? S_OK : ReportErrorId(LinkIid(), kIdsDocumentClosed);
}

// Setters call this after changing m_record. AddLink receives the whole record, so the fields that
// were not changed go along with the new one.
HRESULT CoLink::Apply(CProblemDoc& problem) {
    std::string refusal;
    int stored = -1;
    {
        ProblemSpace::ScopedUnattended quiet(true);
        stored =
            problem.AddLink(m_record.Kind(), m_record.m_szFile.str(), &refusal, m_record.m_fTime);
    }
    if (stored < 0) return SetErrorDetails({LinkIid(), {}, refusal, {}, 0}, DISP_E_EXCEPTION);
    LinksChanged(problem);
    return S_OK;
}

HRESULT CoLink::get_Application(Corvane::IApplication** value) {
    return Guarded(LinkIid(), [&]() -> HRESULT { return GetApplicationObject(value); });
}

HRESULT CoLink::get_FileName(BSTR* value) {
    return Guarded(LinkIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        CProblemDoc* problem = nullptr;
        // The name comes from the object's own record, yet the getter still insists on a live
        // document, so a link object stops answering once its problem is closed.
        if (const HRESULT hr = Live(&problem); hr != S_OK) return hr;
        *value = BstrFromUtf8(m_record.m_szFile.str());
        return *value != nullptr ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT CoLink::put_FileName(BSTR value) {
    return Guarded(LinkIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Live(&problem); hr != S_OK) return hr;
        const std::string name = Utf8FromBstr(value);
        if (name.empty()) return S_FALSE;
        // Made absolute as in AddAtTime, so a relative name reads back as a full path.
        const std::string path = SourcePath(name);
        if (strcasecmp(m_record.m_szFile.c_str(), path.c_str()) != 0)
            problem->SetModifiedFlag(true);
        m_record.m_szFile.Assign(path);
        return Apply(*problem);
    });
}

HRESULT CoLink::get_Parent(Corvane::IProblem** value) { return ParentOf(m_problem.Get(), value); }

HRESULT CoLink::get_Kind(std::int32_t* value) {
    return Guarded(LinkIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = -1;
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Live(&problem); hr != S_OK) return hr;
        *value = m_record.Kind();
        return S_OK;
    });
}

HRESULT CoLink::get_SourceType(std::int32_t* value) {
    return Guarded(LinkIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = -1;
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Live(&problem); hr != S_OK) return hr;
        *value = m_record.m_nSourceKind;
        return S_OK;
    });
}

HRESULT CoLink::get_Time(double* value) {
    return Guarded(LinkIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = 0.0;
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Live(&problem); hr != S_OK) return hr;
        // A time that is not positive, such as the -1 passed by Add, leaves the 0 set above.
        if (m_record.m_fTime > 0.0f) *value = m_record.m_fTime;
        return S_OK;
    });
}

HRESULT CoLink::put_Time(double value) {
    return Guarded(LinkIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Live(&problem); hr != S_OK) return hr;
        // Must come before the sign test: NaN compares false with 0 and would pass it.
        if (!std::isfinite(value)) return ReportErrorId(LinkIid(), kIdsNotFinite);
        if (value < 0) return S_FALSE;
        // The record keeps single precision, so 0.1 reads back as about 0.10000000149.
        const float stored = static_cast<float>(value);
        if (stored != m_record.m_fTime) problem->SetModifiedFlag(true);
        m_record.m_fTime = stored;
        return Apply(*problem);
    });
}

}  // namespace Automation

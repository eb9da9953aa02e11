/*
 * Offers clients the quantities of a results document as collections and single entries, and
 * translates catalogue codes into automation ids. A factory asks the owner for its document,
 * builds the catalogue of the problem kind, attaches a tester and hands the result to a new list.
 * The list and the entries made from it share that catalogue, because the quantity pointers they
 * hold point into it. The tester runs when a list is read, not when it is filled, so Count, Item
 * and the enumerator see the same filtered view. Texts and descriptors come from the catalogue
 * alone, while values go back to the owner and fail once it has no document.
 */
#include "automation/results/field_quantities.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "automation/automation_errors.h"
#include "automation/results/contour_object.h"
#include "automation/results/quantity_object.h"
#include "automation/results/result_object.h"
#include "automation/value_objects.h"
#include "base/text_utils.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "post/contour.h"
#include "post/eddy/ac_quantities.h"
#include "post/post_geometry.h"
#include "post/post_mesh.h"
#include "post/quantities.h"
#include "post/result_family.h"
#include "post/show_doc.h"
#include "post/stress/stress_family.h"
#include "post/stress/stress_quantities.h"
#include "post/stress/stress_results.h"

namespace Automation {

namespace {

const IID& QuantitiesIid() { return Corvane::FieldQuantities::kIid; }
const IID& QuantityEntryIid() { return Corvane::FieldQuantity::kIid; }

// One catalogue of a document, copied: the entries own their summary.
struct QuantityCatalogue {
    int problemKind = 0;
    bool integral = false;
    // One of these three is filled, according to problemKind, and it owns the quantities that
    // entries points to.
    std::unique_ptr<ShowSpace::IntrinsicQuantityList> general;
    std::unique_ptr<ShowSpaceEddy::IntrinsicQuantityList> ac;
    std::unique_ptr<ShowSpaceStress::IntrinsicQuantityList> stress;
    // Borrowed pointers in catalogue order. They live as long as the catalogue does, so whoever
    // keeps one must keep the shared_ptr as well.
    std::vector<const ShowSpace::PhysicalQuantity*> entries;
    // Set by the factories once the catalogue is built; without one, Passed lets every listed
    // entry through.
    std::unique_ptr<ShowSpace::IQuantityTester> tester;

    // Linear search in which the first match wins. Null is an ordinary answer: Add and Remove get
    // it for ids that lead to no entry.
    const ShowSpace::PhysicalQuantity* FindByCode(int code) const {
        for (const ShowSpace::PhysicalQuantity* q : entries)
            if (q->GetCode() == code) return q;
        return nullptr;
    }
    // The catalogue code of a client's id; -1 when the family has none.
    int CodeOfId(std::int32_t id) const {
        // The integral numbering has to be ruled out first, since the tables below hold local ids
        // only and would read the same number differently.
        if (integral) return IntegralCodeOfId(problemKind, id);
        if (problemKind == 4) return ShowSpaceStress::QuantityIdToCodeSA(id);
        if (problemKind == 6 || problemKind == 8)
            return ShowSpaceEddy::QuantityIdToCodeAC(id, problemKind);
        // Ids and codes of the general family run in different orders: ids 0-13 are the codes
        // themselves, 101-105 become 14-18 and 14-17 become 19-22. So id 103 gives code 16 and id
        // 15 gives code 20. LocalIdOfCode holds the reverse table and has to change together with
        // this one.
        if (id >= 0 && id <= 13) return id;
        if (id >= 101 && id <= 105) return id - 87;
        if (id >= 14 && id <= 17) return id + 5;
        return -1;
    }
};

// Builds the catalogue of a document (general, AC or stress family); null
// when it cannot be built.
std::shared_ptr<QuantityCatalogue> QuantitiesCatalogueOf(const ShowSpace::ShowDoc& doc,
                                                         bool integral) {
    auto catalogue = std::make_shared<QuantityCatalogue>();
    catalogue->problemKind = doc.GetProblemKind();
    catalogue->integral = integral;
    const ProblemSummary summary = ShowSpace::CurrentSummary(doc);
    if (catalogue->problemKind == 4) {
        catalogue->stress = integral ? ShowSpaceStress::BuildIntegralQuantityList(summary)
                                     : ShowSpaceStress::BuildLocalQuantityList(summary);
        // A missing list makes the whole catalogue null, which the factories report to the client
        // as not available.
        if (catalogue->stress == nullptr) return nullptr;
        for (const auto& q : catalogue->stress->Entries()) catalogue->entries.push_back(q.get());
    } else if (catalogue->problemKind == 6 || catalogue->problemKind == 8) {
        catalogue->ac = integral ? ShowSpaceEddy::BuildIntegralQuantityList(summary)
                                 : ShowSpaceEddy::BuildLocalQuantityList(summary);
        if (catalogue->ac == nullptr) return nullptr;
        for (const auto& q : catalogue->ac->Entries()) catalogue->entries.push_back(q.get());
    } else {
        catalogue->general = integral ? ShowSpace::IntrinsicQuantityList::BuildIntegral(summary)
                                      : std::make_unique<ShowSpace::IntrinsicQuantityList>(summary);
        if (catalogue->general == nullptr) return nullptr;
        for (const auto& q : catalogue->general->Elements()) catalogue->entries.push_back(q.get());
    }
    return catalogue;
}

// The local tester of stress results: what the block at the client's point
// lacks (the temperature difference without a linked heat problem, the
// Tsai-Hill criterion without strengths) is decided by the document when
// the list is made, so the list keeps no pointer into the document; the
// entries measured against a contour's direction are left out.
class StressLocalTester final : public ShowSpace::IQuantityTester {
  public:
    // Without a block nothing is recorded as missing, so a list made for no point, or for a point
    // outside the blocks, keeps these quantities.
    StressLocalTester(const ShowSpaceStress::ShowDoc& doc, const ShowSpace::PostBlock* block) {
        for (int code = 0; code < kCodes; ++code)
            m_missing[code] = block != nullptr && doc.IsValueMissing(code, block);
    }
    bool Accepts(const ShowSpace::IQuantity& q) const override {
        if (q.Test(ShowSpace::QuantityTest::Bit1)) return false;
        const int code = q.GetCode();
        // Codes outside the table have no recorded answer and are accepted; the range test also
        // keeps the index inside m_missing.
        return code < 0 || code >= kCodes || !m_missing[code];
    }

  private:
    // Covers the stress codes 0-28, the range that LocalIdOfCode turns into ids 200-228. A further
    // stress code needs both widened.
    static constexpr int kCodes = 29;
    bool m_missing[kCodes] = {};
};

// Takes the text by value because StripFormatting works in place; the caller's own string is not
// altered.
std::string QuantitiesStripped(std::string text) {
    StripFormatting(text);
    return text;
}

// The coordinates of a client's point; false when it is none or cannot be
// read.
bool QuantitiesReadPoint(IDispatch* point, double* x, double* y) {
    if (point == nullptr) return false;
    // A client may pass any automation object here; one that does not answer for the Point
    // interface counts as no point.
    ComPtr<Corvane::Point> given = ComPtr<IDispatch>(point).As<Corvane::Point>();
    return given && SUCCEEDED(given->get_X(x)) && SUCCEEDED(given->get_Y(y));
}

// The sizes are compared first because std::equal reads as many bytes of b as a has. The lambda
// takes unsigned char since std::tolower is undefined for negative values, which UTF-8 bytes
// beyond ASCII would be where char is signed. The comparison goes byte by byte, not by whole
// characters.
bool QuantitiesSameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// ---------------------------------------------------------------------------

class CoFieldQuantity : public DispatchImpl<CoFieldQuantity, Corvane::FieldQuantity>,
                        public SupportErrorInfoImpl<Corvane::FieldQuantity> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::FieldQuantity, ISupportErrorInfo>(this, iid);
    }
    // Must run before any property is read, since the getters use m_entry and m_catalogue
    // unchecked. The entry has to come from the given catalogue, which this object then keeps
    // alive even after the list is released.
    void Bind(CShowDocThunk* owner, std::shared_ptr<QuantityCatalogue> catalogue,
              const ShowSpace::PhysicalQuantity* entry) {
        m_owner = ComPtr<CShowDocThunk>(owner);
        m_catalogue = std::move(catalogue);
        m_entry = entry;
    }

    HRESULT get_Name(BSTR* value) override { return Text(value, m_entry->GetName()); }
    HRESULT get_Symbol(BSTR* value) override { return Text(value, m_entry->GetSymbol()); }
    HRESULT get_Unit(BSTR* value) override { return Text(value, m_entry->GetUnit()); }
    HRESULT get_Id(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        // The stored code means nothing without the problem kind: local code 6 is id 206 in a
        // stress problem but id 6 in the general family.
        const int kind = m_catalogue->problemKind;
        *value = m_catalogue->integral ? IntegralIdOfCode(kind, m_entry->GetCode())
                                       : LocalIdOfCode(kind, m_entry->GetCode());
        return S_OK;
    }
    HRESULT IsAvailable(IDispatch* point, VARIANT, VARIANT_BOOL* result) override {
        if (result == nullptr) return E_POINTER;
        *result = VARIANT_FALSE;
        return Guarded(QuantityEntryIid(), [&]() -> HRESULT {
            if (m_entry->Test(ShowSpace::QuantityTest::Bit1)) {
                // -1 stands for no particular block. It stays when no readable point was given and
                // when the point lies in no block.
                int blockFlags = -1;
                double x = 0.0;
                double y = 0.0;
                if (QuantitiesReadPoint(point, &x, &y)) {
                    // The document is needed only to find the block. Without a readable point the
                    // entry answers by itself, even after the document has closed.
                    ShowSpace::ShowDoc* doc = m_owner ? m_owner->ResultDocument() : nullptr;
                    if (doc == nullptr)
                        return ReportErrorId(QuantityEntryIid(), kIdsDocumentClosed);
                    const ShowSpace::PostBlock* block = ShowSpace::FindBlockAtPoint(
                        *doc, FloatPoint{static_cast<float>(x), static_cast<float>(y)});
                    if (block != nullptr) blockFlags = block->flags;
                }
                *result = m_entry->IsApplicable(blockFlags) ? VARIANT_TRUE : VARIANT_FALSE;
            } else if (m_entry->Test(ShowSpace::QuantityTest::Bit9)) {
                *result = VARIANT_TRUE;
            }
            return S_OK;
        });
    }
    HRESULT GetValue(IDispatch* point, IDispatch* contour, Corvane::Quantity** result) override {
        if (result == nullptr) return E_POINTER;
        *result = nullptr;
        return Guarded(QuantityEntryIid(), [&]() -> HRESULT {
            // Asked for on each call instead of being kept, because the document can close while a
            // client still holds this object.
            ShowSpace::ShowDoc* doc = m_owner ? m_owner->ResultDocument() : nullptr;
            if (doc == nullptr) return ReportErrorId(QuantityEntryIid(), kIdsDocumentClosed);
            if (m_catalogue->integral) {
                ComPtr<Corvane::Contour> given;
                // A null contour is passed on as null, but an object that is not a Contour is
                // refused, so that a wrong argument is not mistaken for no contour.
                if (contour != nullptr) {
                    given = ComPtr<IDispatch>(contour).As<Corvane::Contour>();
                    if (!given)
                        return ReportError(QuantityEntryIid(), E_INVALIDARG,
                                           "The contour is not a contour of this program.");
                }
                // The owner does the integration and takes an automation id, so the catalogue code
                // is translated back first.
                return m_owner->GetIntegral(
                    IntegralIdOfCode(m_catalogue->problemKind, m_entry->GetCode()), given.Get(),
                    result);
            }
            double x = 0.0;
            double y = 0.0;
            // Integral entries have returned above; a local value cannot be worked out without a
            // readable point.
            if (!QuantitiesReadPoint(point, &x, &y))
                return ReportErrorId(QuantityEntryIid(), 10028);
            std::unique_ptr<ShowSpace::IResultFamily> family = ResultFamilyForAutomation(*doc);
            // ValuesAt fills this array as well as the record. Only the record is used afterwards:
            // the entry works out its own value from it.
            float values[ShowSpace::kMaxFamilyCodes] = {};
            ShowSpace::FieldPoint record;
            if (!family->ValuesAt(static_cast<float>(x), static_cast<float>(y), values, &record))
                return ReportErrorId(QuantityEntryIid(), 10029);
            // Kind 1 is a plain number, so the second value is a filler that the Quantity does not
            // read.
            return NewQuantityObject(1, m_entry->LocalValue(*doc, record), 0.0, result);
        });
    }
    HRESULT get_Reserved7(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        return S_OK;
    }
    HRESULT get_IsGeometric(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Bit0);
    }
    HRESULT get_IsPhysical(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::NotBit0);
    }
    // The number in the name is the hexadecimal mask, the one in the enumerator the bit position:
    // 0x4 is bit 2, and in the members below 0x80 is bit 7 and 0x100 is bit 8.
    HRESULT get_DescriptorBit4(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Bit2);
    }
    HRESULT get_IsScalar(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::NoneOfBits3To6);
    }
    HRESULT get_IsVector(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Bit3Only);
    }
    HRESULT get_IsTensor(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Bit4NotBit6);
    }
    HRESULT get_IsComplex(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Bit6Only);
    }
    HRESULT get_IsComplexOrVector(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Bit3Or6NotBits4And5);
    }
    HRESULT get_IsOscillating(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Bit5);
    }
    HRESULT get_Reserved17(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Never);
    }
    HRESULT get_DescriptorBit80(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Bit7);
    }
    HRESULT get_IsLocal(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::NeitherBit8NorBit9);
    }
    // The same bit makes StressLocalTester leave a quantity out and makes IsAvailable look at the
    // block under the point.
    HRESULT get_NeedsDirection(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Bit1);
    }
    HRESULT get_DescriptorBit100(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Bit8);
    }
    HRESULT get_IsIntegral(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Bit9);
    }
    HRESULT get_IsLineIntegral(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Bit9NotBit11);
    }
    HRESULT get_IsIntegralOrArea(VARIANT_BOOL* v) override {
        return Test(v, ShowSpace::QuantityTest::Bit9OrBit11);
    }

  private:
    // Name, symbol and unit all lose their formatting marks here. get_Item compares stripped names
    // for the same reason: a name read from an entry can be used to find that entry again.
    static HRESULT Text(BSTR* value, std::string text) {
        if (value == nullptr) return E_POINTER;
        *value = BstrFromUtf8(QuantitiesStripped(std::move(text)));
        return S_OK;
    }
    // Shared by all the descriptor properties. The bool is translated by hand because VARIANT_TRUE
    // is -1, not 1.
    HRESULT Test(VARIANT_BOOL* value, ShowSpace::QuantityTest test) const {
        if (value == nullptr) return E_POINTER;
        *value = m_entry->Test(test) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    ComPtr<CShowDocThunk> m_owner;
    std::shared_ptr<QuantityCatalogue> m_catalogue;
    const ShowSpace::PhysicalQuantity* m_entry = nullptr;
};

HRESULT NewFieldQuantityObject(CShowDocThunk* owner, std::shared_ptr<QuantityCatalogue> catalogue,
                               const ShowSpace::PhysicalQuantity* entry,
                               Corvane::FieldQuantity** out) {
    ComObject<CoFieldQuantity>* object = nullptr;
    if (const HRESULT hr = ComObject<CoFieldQuantity>::CreateInstance(&object); FAILED(hr))
        return hr;
    // Keeps the object alive through Bind and the query. This reference goes on return, which
    // leaves the client with the one taken by QueryInterface.
    ComPtr<CoFieldQuantity> held(object);
    held->Bind(owner, std::move(catalogue), entry);
    return held->QueryInterface(QuantityEntryIid(), reinterpret_cast<void**>(out));
}

// ---------------------------------------------------------------------------

// The walk of a list as it stood when the enumerator was made.
class CoFieldQuantitiesEnum : public IEnumVARIANT {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IEnumVARIANT>(this, iid); }

    // The position is a parameter so that a fresh walk can start at 0 and a clone where its
    // original stands.
    void Bind(std::vector<ComPtr<Corvane::FieldQuantity>> items, std::size_t next) {
        m_items = std::move(items);
        m_next = next;
    }
    // A short batch answers S_FALSE, with the number delivered in fetched, and the slots beyond it
    // are left untouched. With 5 items and m_next at 3, a request for 4 delivers 2 and leaves
    // m_next at 5.
    HRESULT Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* fetched) override {
        if (rgVar == nullptr) return E_POINTER;
        std::uint32_t n = 0;
        for (; n < celt && m_next < m_items.size(); ++n, ++m_next) {
            VariantInit(&rgVar[n]);
            rgVar[n].vt = VT_DISPATCH;
            Corvane::FieldQuantity* item = m_items[m_next].Get();
            // The variant owns a reference that the client gives up with VariantClear. Without
            // this one, clearing it would take away the reference held by m_items.
            item->AddRef();
            rgVar[n].pdispVal = item;
        }
        if (fetched != nullptr) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(std::uint32_t celt) override {
        const std::size_t left = m_items.size() - m_next;
        // Clamped to the end, because the subtraction above is unsigned and would wrap if m_next
        // ever passed the size. With 2 items left, Skip(4) moves by 2 and answers S_FALSE.
        m_next += std::min<std::size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_next = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** out) override;

  private:
    std::vector<ComPtr<Corvane::FieldQuantity>> m_items;
    std::size_t m_next = 0;
};

// Takes the items by value: get__NewEnum moves a new vector in, while Clone passes a copy that
// holds its own references.
HRESULT NewQuantitiesEnum(std::vector<ComPtr<Corvane::FieldQuantity>> items, std::size_t next,
                          IEnumVARIANT** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoFieldQuantitiesEnum>* object = nullptr;
    if (const HRESULT hr = ComObject<CoFieldQuantitiesEnum>::CreateInstance(&object); FAILED(hr))
        return hr;
    ComPtr<CoFieldQuantitiesEnum> held(object);
    held->Bind(std::move(items), next);
    return held->QueryInterface(IEnumVARIANT::kIid, reinterpret_cast<void**>(out));
}

// Defined after NewQuantitiesEnum, which itself needs the complete class. The clone starts at the
// current position and then moves on its own, but hands out the same entry objects.
HRESULT CoFieldQuantitiesEnum::Clone(IEnumVARIANT** out) {
    return NewQuantitiesEnum(m_items, m_next, out);
}

// The collection a client sees. Its m_list is a private copy of the catalogue's pointers, so Add,
// Remove and Clear change this list only, while the catalogue keeps the full set from which Add
// can bring an entry back.
class CoFieldQuantities : public DispatchImpl<CoFieldQuantities, Corvane::FieldQuantities>,
                          public SupportErrorInfoImpl<Corvane::FieldQuantities> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::FieldQuantities, ISupportErrorInfo>(this, iid);
    }
    void Bind(CShowDocThunk* owner, std::shared_ptr<QuantityCatalogue> catalogue) {
        m_owner = ComPtr<CShowDocThunk>(owner);
        m_catalogue = std::move(catalogue);
        m_list = m_catalogue->entries;
    }

    HRESULT get__NewEnum(IUnknown** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        std::vector<ComPtr<Corvane::FieldQuantity>> items;
        // All entry objects are made up front; if one cannot be made there is no walk at all, and
        // the answer is E_NOTIMPL whatever the cause.
        if (const HRESULT hr = Items(items); FAILED(hr)) return E_NOTIMPL;
        IEnumVARIANT* walk = nullptr;
        if (FAILED(NewQuantitiesEnum(std::move(items), 0, &walk))) return E_NOTIMPL;
        *value = walk;
        return S_OK;
    }
    HRESULT get_Item(VARIANT index, Corvane::FieldQuantity** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Guarded(QuantitiesIid(), [&]() -> HRESULT {
            Variant copy;
            // Script clients may pass the index by reference. VariantCopyInd resolves that, so the
            // type tests below see the value itself.
            if (const HRESULT hr = VariantCopyInd(&copy, &index); FAILED(hr)) return hr;
            if (copy.vt == VT_EMPTY || (copy.vt == VT_BSTR && SysStringLen(copy.bstrVal) == 0))
                return ReportErrorId(QuantitiesIid(), kIdsIndexEmpty);
            // Worked out once, so that the range check and the element access use the same list.
            const std::vector<const ShowSpace::PhysicalQuantity*> passed = Passed();
            // A string is taken as a name even when it consists of digits: "2" looks for a
            // quantity called 2, not for the second one.
            if (copy.vt == VT_BSTR) {
                const std::string wanted = Utf8FromBstr(copy.bstrVal);
                for (const ShowSpace::PhysicalQuantity* q : passed)
                    if (QuantitiesSameName(QuantitiesStripped(q->GetName()), wanted))
                        return NewFieldQuantityObject(m_owner.Get(), m_catalogue, q, value);
                return S_FALSE;
            }
            // Any other type is converted to a whole number, so a floating-point 2.0 works like 2;
            // what cannot be converted is reported as out of range.
            Variant number;
            if (FAILED(VariantChangeType(&number, &copy, 0, VT_I4)))
                return ReportErrorId(QuantitiesIid(), kIdsIndexOutOfRange);
            // Clients count from 1: with three quantities passed, index 3 reads passed[2], while 0
            // and 4 are refused.
            if (number.lVal < 1 || number.lVal > static_cast<std::int32_t>(passed.size()))
                return ReportErrorId(QuantitiesIid(), kIdsIndexOutOfRange);
            return NewFieldQuantityObject(m_owner.Get(), m_catalogue,
                                          passed[static_cast<std::size_t>(number.lVal - 1)], value);
        });
    }
    // Counts what the tester accepts, so the result is the upper limit for a numeric index in
    // get_Item; m_list itself may be longer.
    HRESULT get_Count(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = static_cast<std::int32_t>(Passed().size());
        return S_OK;
    }
    HRESULT get_Application(Corvane::IApplication** value) override {
        return GetApplicationObject(value);
    }
    // An id that leads to no catalogue entry changes nothing, and a quantity already listed is not
    // entered twice. The tester still applies afterwards, so Count grows only if it accepts the
    // new quantity.
    HRESULT Add(std::int32_t id) override {
        const ShowSpace::PhysicalQuantity* q = m_catalogue->FindByCode(m_catalogue->CodeOfId(id));
        if (q == nullptr) return S_FALSE;
        if (std::find(m_list.begin(), m_list.end(), q) == m_list.end()) {
            // In catalogue order, as the list was made.
            std::vector<const ShowSpace::PhysicalQuantity*> ordered;
            // Walks the full catalogue and keeps what was listed plus q. With a catalogue A, B, C,
            // D and a list A, D, adding B gives A, B, D.
            for (const ShowSpace::PhysicalQuantity* e : m_catalogue->entries)
                if (e == q || std::find(m_list.begin(), m_list.end(), e) != m_list.end())
                    ordered.push_back(e);
            m_list = std::move(ordered);
        }
        return S_OK;
    }
    HRESULT Remove(std::int32_t id) override {
        const ShowSpace::PhysicalQuantity* q = m_catalogue->FindByCode(m_catalogue->CodeOfId(id));
        // An unknown id makes q null, which matches no entry, so the list stays as it is.
        m_list.erase(std::remove(m_list.begin(), m_list.end(), q), m_list.end());
        return S_FALSE;
    }
    HRESULT Clear() override {
        m_list.clear();
        return S_OK;
    }

  private:
    // Evaluated anew on each call, so Add, Remove and Clear show at once. A numeric index is
    // therefore good only until the list next changes.
    std::vector<const ShowSpace::PhysicalQuantity*> Passed() const {
        std::vector<const ShowSpace::PhysicalQuantity*> passed;
        for (const ShowSpace::PhysicalQuantity* q : m_list)
            if (m_catalogue->tester == nullptr || m_catalogue->tester->Accepts(*q))
                passed.push_back(q);
        return passed;
    }
    HRESULT Items(std::vector<ComPtr<Corvane::FieldQuantity>>& items) {
        for (const ShowSpace::PhysicalQuantity* q : Passed()) {
            ComPtr<Corvane::FieldQuantity> item;
            if (const HRESULT hr =
                    NewFieldQuantityObject(m_owner.Get(), m_catalogue, q, item.Receive());
                FAILED(hr))
                return hr;
            items.push_back(item);
        }
        return S_OK;
    }

    ComPtr<CShowDocThunk> m_owner;
    std::shared_ptr<QuantityCatalogue> m_catalogue;
    std::vector<const ShowSpace::PhysicalQuantity*> m_list;
};

// Failures of creation and of the query both become S_FALSE. Nothing is cleared here: the two
// factories have set *out to null before they call.
HRESULT NewQuantitiesObject(CShowDocThunk* owner, std::shared_ptr<QuantityCatalogue> catalogue,
                            Corvane::FieldQuantities** out) {
    ComObject<CoFieldQuantities>* object = nullptr;
    if (FAILED(ComObject<CoFieldQuantities>::CreateInstance(&object))) return S_FALSE;
    ComPtr<CoFieldQuantities> held(object);
    held->Bind(owner, std::move(catalogue));
    return SUCCEEDED(held->QueryInterface(QuantitiesIid(), reinterpret_cast<void**>(out)))
               ? S_OK
               : S_FALSE;
}

HRESULT QuantitiesNotHere(const char* what) {
    return ReportNotAvailable(Corvane::IResult::kIid, what);
}

}  // namespace

// Turns a local code into the id a client sees. In the general family codes 14-18 move up to
// 101-105 and codes 19-22 fill the ids 14-17 left free by that, so code 14 is id 101 and code 19
// is id 14.
std::int32_t LocalIdOfCode(int problemKind, int code) {
    if (problemKind == 4) return code >= 0 && code <= 28 ? 200 + code : -1;
    if (problemKind == 6 || problemKind == 8)
        return ShowSpaceEddy::QuantityCodeToIdAC(code, problemKind);
    if (code >= 0 && code <= 13) return code;
    if (code >= 14 && code <= 18) return code + 87;
    if (code >= 19 && code <= 22) return code - 5;
    return -1;
}

// Codes 0-21 and 100-103 have the same ids in every problem kind, while those from 22 on depend on
// it: code 24 is id 5102 in an AC problem, id 5202 in a stress problem and has none elsewhere.
// Each offset already allows for the first code of its block, as in 5078 + 22 = 5100.
// IntegralCodeOfId reverses this and must change with it.
std::int32_t IntegralIdOfCode(int problemKind, int code) {
    if (code >= 0 && code <= 21) return 5000 + code;
    if (code >= 100 && code <= 103) return 5400 + code;
    if ((problemKind == 6 || problemKind == 8) && code >= 22 && code <= 30) return 5078 + code;
    if (problemKind == 4 && code >= 22 && code <= 26) return 5178 + code;
    return -1;
}

HRESULT NewLocalQuantities(CShowDocThunk* owner, bool point, double x, double y,
                           Corvane::FieldQuantities** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ShowSpace::ShowDoc* doc = owner != nullptr ? owner->ResultDocument() : nullptr;
    // A missing document is answered with S_FALSE and a null list, not with the error that
    // GetValue of an entry reports.
    if (doc == nullptr) return S_FALSE;
    std::shared_ptr<QuantityCatalogue> catalogue = QuantitiesCatalogueOf(*doc, false);
    if (catalogue == nullptr)
        return QuantitiesNotHere("Quantity lists of these results (GetLocalQuantities)");
    int blockFlags = -1;
    const ShowSpace::PostBlock* block = nullptr;
    if (point) {
        block = ShowSpace::FindBlockAtPoint(
            *doc, FloatPoint{static_cast<float>(x), static_cast<float>(y)});
        if (block != nullptr) blockFlags = block->flags;
    }
    // The stress tester needs the document and the block to find out which values are missing; the
    // other one needs the block's flags only, -1 meaning no block.
    if (const auto* stress = dynamic_cast<const ShowSpaceStress::ShowDoc*>(doc))
        catalogue->tester = std::make_unique<StressLocalTester>(*stress, block);
    else
        catalogue->tester = std::make_unique<ShowSpace::QuantityTesterLocalPoint>(blockFlags);
    return NewQuantitiesObject(owner, std::move(catalogue), out);
}

HRESULT NewIntegralQuantities(CShowDocThunk* owner, ContourHost* contour,
                              Corvane::FieldQuantities** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ShowSpace::ShowDoc* doc = owner != nullptr ? owner->ResultDocument() : nullptr;
    if (doc == nullptr) return S_FALSE;
    std::shared_ptr<QuantityCatalogue> catalogue = QuantitiesCatalogueOf(*doc, true);
    if (catalogue == nullptr)
        return QuantitiesNotHere("Quantity lists of these results (GetIntegralQuantities)");
    ShowSpace::ContourShape shape;
    if (contour != nullptr) {
        const ShowSpace::CContour& c = contour->Contour();
        shape.branchCount = c.BranchCount();
        const ShowSpace::CBranch* first = c.GetFirstBranch();
        // A closed branch alone is not enough: a single branch must also have a positive area, so
        // one that runs back over itself with area 0 encloses nothing. With two or more branches
        // the area is not looked at.
        shape.enclosesRegion = (c.Flags() & ShowSpace::CContour::kHasClosedBranch) != 0 &&
                               (c.BranchCount() > 1 || (first != nullptr && first->area > 0.0));
    }
    // No contour goes in as null, which keeps it distinct from a contour that exists but has no
    // branches yet.
    catalogue->tester = std::make_unique<ShowSpace::QuantityTesterContour>(
        ShowSpace::CurrentSummary(*doc), contour != nullptr ? &shape : nullptr);
    return NewQuantitiesObject(owner, std::move(catalogue), out);
}

}  // namespace Automation

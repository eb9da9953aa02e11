/*
 * Groups curve quantity codes into families and offers them by index, by code or through
 * iterators. Build chooses the families from the field kind and the presence of time layers, and
 * Make packs each one's ordered codes with a bit mask of those shown. A code of -1 ends a family's
 * list, and both Contains and the code iterator rely on it.
 */
#include "post/time_curve_family.h"

#include "post/show_doc.h"

namespace ShowSpace {

CTimeCurveFamily CTimeCurveFamily::Make(int key, std::initializer_list<int> list,
                                        std::initializer_list<int> shown) {
    CTimeCurveFamily family;
    family.key = key;
    int i = 0;
    for (int code : list) {
        // Codes beyond the array's capacity are dropped silently.
        if (i >= kMaxCodes) break;
        family.codes[static_cast<std::size_t>(i++)] = code;
    }
    // Bit n stands for code n, so {1, 2, 3} gives 2 + 4 + 8 = 14. Codes out of range are skipped,
    // since shifting by a negative or too large count is undefined.
    for (int code : shown)
        if (code >= 0 && code < kMaskBits) family.mask |= std::uint32_t{1} << code;
    return family;
}

bool CTimeCurveFamily::Contains(int code) const {
    for (int c : codes) {
        // Stopping at the end mark also makes a search for -1 itself fail.
        if (c == -1) return false;
        if (c == code) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Iterators

bool CTimeCurveFamilyIterator::HasNext() const {
    return m_index >= 0 && m_index < m_collection.Count();
}

const CTimeCurveFamily* CTimeCurveFamilyIterator::Next() {
    // Once the index is -1, GetAt returns null and the index stays there, so further calls keep
    // returning null.
    const CTimeCurveFamily* family = m_collection.GetAt(m_index);
    if (m_index >= 0) ++m_index;
    if (m_index >= m_collection.Count()) m_index = -1;
    return family;
}

quantity_enum CTimeCurveIterator::Next() {
    if (m_position < 0) return -1;
    const int code = m_family.codes[static_cast<std::size_t>(m_position)];
    const int next = m_position + 1;
    // Looks ahead so that the position becomes -1 along with the last code: {14, 16, 15} yields
    // its three codes, then -1.
    m_position =
        next < CTimeCurveFamily::kMaxCodes && m_family.codes[static_cast<std::size_t>(next)] != -1
            ? next
            : -1;
    return code;
}

// ---------------------------------------------------------------------------
// Collection

CTimeCurveFamilyCollection::~CTimeCurveFamilyCollection() { Clear(); }

void CTimeCurveFamilyCollection::Clear() {
    // Families are released last to first, before the vector drops them.
    for (auto it = m_families.rbegin(); it != m_families.rend(); ++it) it->Release();
    m_families.clear();
}

void CTimeCurveFamilyCollection::Assign(const CTimeCurveFamilyCollection& other) {
    if (&other == this) return;
    m_families.resize(other.m_families.size());
    for (std::size_t i = 0; i < other.m_families.size(); ++i) m_families[i] = other.m_families[i];
}

int CTimeCurveFamilyCollection::IndexOf(const CTimeCurveFamily* family) const {
    if (family == nullptr) return -1;
    int i = 0;
    for (; i < Count(); ++i)
        if (&m_families[static_cast<std::size_t>(i)] == family) return i;
    return i - 1;
}

std::unique_ptr<CTimeCurveFamilyIterator> CTimeCurveFamilyCollection::NewIterator() const {
    return std::make_unique<CTimeCurveFamilyIterator>(*this);
}

CTimeCurveFamily* CTimeCurveFamilyCollection::GetAt(int index) {
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    // The pointer returned refers to the collection's own element and must not outlive a Clear.
    if (static_cast<unsigned>(index) >= m_families.size()) return nullptr;
    return &m_families[static_cast<std::size_t>(index)];
}

const CTimeCurveFamily* CTimeCurveFamilyCollection::GetAt(int index) const {
    if (static_cast<unsigned>(index) >= m_families.size()) return nullptr;
    return &m_families[static_cast<std::size_t>(index)];
}

CTimeCurveFamily* CTimeCurveFamilyCollection::FamilyOfCode(int code) {
    for (CTimeCurveFamily& family : m_families)
        if (family.Contains(code)) return &family;
    return nullptr;
}

int CTimeCurveFamilyCollection::IndexOfFamilyWithCode(int code) const {
    // Negative codes also land here through the cast. Zero is returned for an unknown code too, so
    // the result alone does not show that the first family holds it.
    if (static_cast<unsigned>(code) > 22u) return 0;
    for (int i = 0; i < Count(); ++i)
        if (m_families[static_cast<std::size_t>(i)].Contains(code)) return i;
    return 0;
}

// Families are appended without clearing first, and the order of the calls fixes their indices.
// Kind 1 with time layers gives first codes 0, 1, 4, 14, 17, 8; kind 2 gives only 0, 1, 4.
void CTimeCurveFamilyCollection::Build(int fieldKind, bool hasTimeLayers) {
    Append(CTimeCurveFamily::Make(0, {0}, {0}));
    Append(CTimeCurveFamily::Make(1, {1, 2, 3}, {1, 2, 3}));
    Append(CTimeCurveFamily::Make(4, {4, 5, 6}, {4, 5, 6}));
    // The field gradient of electrostatics: each of its components once
    // and both principal values. Electrostatic results have no time
    // layers, so the family serves saved pictures and automation only.
    if (fieldKind == 0) Append(CTimeCurveFamily::Make(9, {9, 10, 11, 12, 13}, {9, 10, 11, 12, 13}));
    if (fieldKind == 1 && hasTimeLayers) {
        // Total current density first, then the eddy and the source parts.
        Append(CTimeCurveFamily::Make(14, {14, 16, 15}, {14, 15, 16}));
        Append(CTimeCurveFamily::Make(17, {17}, {17}));
    }
    if (fieldKind != 2) Append(CTimeCurveFamily::Make(8, {8}, {8}));
}

void CTimeCurveFamilyCollection::Build(const ShowDoc& doc) {
    Build(doc.GetFieldKind(), doc.HasTimeLayers());
}

}  // namespace ShowSpace

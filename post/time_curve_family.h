#pragma once
// The curve families of the time plot: which local quantities are drawn
// together over time. A family is a short list of local quantity codes that
// belong together (a scalar alone, or a vector's magnitude with its two
// components) and a key code that names the family on the ordinate, in
// menus, in the point dialog and in the legend. The time plot shows one
// family at a time; its legend, the values pane and automation look
// families up by index and by quantity code.
//
// A collection is built once from the document's field kind (Build) and
// not rebuilt when the document changes; it is a plain value that can be
// copied (Assign) into and out of saved plot pictures.
//
// Everything here is headless: the families know codes and masks, not
// values; the plot computes and stores each family's value range.

#include <array>
#include <cfloat>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace ShowSpace {

class ShowDoc;

// The local quantity codes (0-18, and the directional codes 19-22 that no
// family holds), as the plot and the point dialog walk them.
using quantity_enum = int;

class CTimeCurveFamily {
  public:
    static constexpr int kMaxCodes = 10;
    // The codes a mask may name: bits 0-30.
    static constexpr int kMaskBits = 31;

    CTimeCurveFamily() { codes.fill(-1); }
    virtual ~CTimeCurveFamily() = default;
    CTimeCurveFamily(const CTimeCurveFamily&) = default;
    CTimeCurveFamily& operator=(const CTimeCurveFamily&) = default;
    // Called by the collection before it lets the family go; a family holds
    // nothing that needs it.
    virtual void Release() {}

    // A family of `key` over `list` (in display order, at most kMaxCodes;
    // the rest stay -1) whose mask has the bits of `shown`.
    static CTimeCurveFamily Make(int key, std::initializer_list<int> list,
                                 std::initializer_list<int> shown);

    // Whether `code` is one of the family's codes (up to the first -1).
    bool Contains(int code) const;
    // The mask bit of the key alone.
    std::uint32_t KeyBit() const {
        return key >= 0 && key < kMaskBits ? (std::uint32_t{1} << key) : 0u;
    }

    int key = 0;
    // The value limits the plot last computed for the family: FLT_MAX and
    // -FLT_MAX while unset.
    float min = FLT_MAX;
    float max = -FLT_MAX;
    // Bit n set: the curve of code n is drawn (combined with each point's
    // own mask by the plot).
    std::uint32_t mask = 0;
    // Display order, ended by -1.
    std::array<int, kMaxCodes> codes;
};

class CTimeCurveFamilyCollection;

// Walks the families of a collection in order: HasNext while one remains,
// Next answers it and moves on, Reset goes back to the first.
class CTimeCurveFamilyIterator {
  public:
    explicit CTimeCurveFamilyIterator(const CTimeCurveFamilyCollection& collection)
        : m_collection(collection) {}
    virtual ~CTimeCurveFamilyIterator() = default;
    virtual bool HasNext() const;
    // The family at the current index (null past the end); past the last
    // family the index becomes -1.
    virtual const CTimeCurveFamily* Next();
    virtual void Reset() { m_index = m_start; }

  private:
    const CTimeCurveFamilyCollection& m_collection;
    int m_index = 0;
    int m_start = 0;
};

// Walks the codes of one family in display order up to the first -1. The
// first entry is always answered, so a walk yields at least one code.
class CTimeCurveIterator {
  public:
    explicit CTimeCurveIterator(const CTimeCurveFamily& family) : m_family(family) {}
    virtual ~CTimeCurveIterator() = default;
    virtual bool HasNext() const { return m_position >= 0; }
    virtual quantity_enum Next();

  private:
    const CTimeCurveFamily& m_family;
    int m_position = 0;  // -1 once the walk has ended
};

class CTimeCurveFamilyCollection {
  public:
    CTimeCurveFamilyCollection() = default;
    // Releases the families from the last to the first.
    virtual ~CTimeCurveFamilyCollection();
    CTimeCurveFamilyCollection(const CTimeCurveFamilyCollection& other) { Assign(other); }
    CTimeCurveFamilyCollection& operator=(const CTimeCurveFamilyCollection& other) {
        Assign(other);
        return *this;
    }

    // Becomes a copy of `other` (nothing when it is this collection).
    virtual void Assign(const CTimeCurveFamilyCollection& other);
    virtual int Count() const { return static_cast<int>(m_families.size()); }
    // -1 for null; else the position of the family (by address); a family
    // not in the collection answers Count() - 1.
    virtual int IndexOf(const CTimeCurveFamily* family) const;
    virtual std::unique_ptr<CTimeCurveFamilyIterator> NewIterator() const;
    // Null when `index` (taken unsigned) is not below Count().
    virtual CTimeCurveFamily* GetAt(int index);
    virtual const CTimeCurveFamily* GetAt(int index) const;
    // The first family whose codes hold `code`; null when none.
    virtual CTimeCurveFamily* FamilyOfCode(int code);
    // For codes 0-22: the index of the first family holding the code; 0
    // for any other code and when no family holds it.
    virtual int IndexOfFamilyWithCode(int code) const;

    // Appends the families of a document of field kind `fieldKind` (0
    // electrostatics, 1 magnetics, 2 heat, 3 current flow, ...), in order:
    //   key 0 {0}; key 1 {1, 2, 3}; key 4 {4, 5, 6};
    //   field kind 0 only: key 9 {9, 10, 11, 12, 13};
    //   field kind 1 with time layers: key 14 {14, 16, 15}, key 17 {17};
    //   field kind other than 2: key 8 {8}.
    // Every family's mask shows all of its codes.
    void Build(int fieldKind, bool hasTimeLayers);
    // The same for the document's field kind and whether it has time
    // layers (ShowDoc::HasTimeLayers).
    void Build(const ShowDoc& doc);

    void Append(const CTimeCurveFamily& family) { m_families.push_back(family); }
    void Clear();

  private:
    std::vector<CTimeCurveFamily> m_families;
};

}  // namespace ShowSpace

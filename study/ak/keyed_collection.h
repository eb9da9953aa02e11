#pragma once
// The ordered, keyed collection every collection class of the library
// stands on: members at 1-based positions, each with an optional text key
// compared without regard to letter case (an empty key is no key). Members
// are shared: a collection holds the very objects it was given.
//
// Find answers null for a missing member; Item and Remove raise the
// collection's errors (a position out of range or an unknown key: missing
// item), Add a taken key (duplicate key), and leave the collection as it
// was.

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "study/ak/ak_types.h"

namespace AK {

inline bool SameKey(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

template <class T>
class KeyedCollection {
  public:
    using Pointer = std::shared_ptr<T>;

    void Add(Pointer item, const std::string& key = "") {
        if (!key.empty() && IndexOfKey(key) >= 0) throw Error::DuplicateKey();
        m_items.push_back({std::move(item), key});
    }
    Pointer Find(long position) const {
        return position >= 1 && position <= Count() ? m_items[static_cast<std::size_t>(position - 1)].item
                                                    : nullptr;
    }
    Pointer Find(const std::string& key) const {
        const long at = IndexOfKey(key);
        return at >= 0 ? m_items[static_cast<std::size_t>(at)].item : nullptr;
    }
    Pointer Item(long position) const {
        if (Pointer p = Find(position)) return p;
        throw Error::MissingItem();
    }
    Pointer Item(const std::string& key) const {
        if (Pointer p = Find(key)) return p;
        throw Error::MissingItem();
    }
    void Remove(long position) {
        if (position < 1 || position > Count()) throw Error::MissingItem();
        m_items.erase(m_items.begin() + (position - 1));
    }
    void Remove(const std::string& key) {
        const long at = IndexOfKey(key);
        if (at < 0) throw Error::MissingItem();
        m_items.erase(m_items.begin() + at);
    }
    void Clear() { m_items.clear(); }
    long Count() const { return static_cast<long>(m_items.size()); }
    // The key of the member at a position (empty: none).
    std::string KeyAt(long position) const {
        return position >= 1 && position <= Count() ? m_items[static_cast<std::size_t>(position - 1)].key
                                                    : std::string();
    }

  private:
    long IndexOfKey(const std::string& key) const {
        if (key.empty()) return -1;
        for (std::size_t i = 0; i < m_items.size(); ++i)
            if (SameKey(m_items[i].key, key)) return static_cast<long>(i);
        return -1;
    }
    struct Entry {
        Pointer item;
        std::string key;
    };
    std::vector<Entry> m_items;
};

}  // namespace AK

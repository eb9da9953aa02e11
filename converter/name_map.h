#pragma once
// The name links of one label kind: which destination property receives
// the value of which source property. Keys (source names) compare without
// regard to case; every other comparison here is exact.

#include <memory>
#include <string>
#include <vector>

namespace Morphadex {

class Provider;

struct Pair {
    std::string M1;  // source property name
    std::string M2;  // destination property name
};

class Map {
  public:
    std::unique_ptr<Map> Clone() const;
    // Links found by name matching; `fromData` when the source is the data
    // side. Called once on a new, empty map.
    void Init(Provider& src, Provider& dest, bool fromData);
    // Every required property of the data side has a link.
    bool Defined(Provider& src, Provider& dest, bool fromData) const;
    // Adds s -> d unless either is empty or s is linked already.
    void Link(const std::string& s, const std::string& d);
    // Removes s -> d when s is linked exactly to d.
    void Unlink(const std::string& s, const std::string& d);
    std::string Second(const std::string& s) const;
    std::string First(const std::string& d) const;
    int Count() const { return static_cast<int>(m_pairs.size()); }
    const std::vector<Pair>& Pairs() const { return m_pairs; }

  private:
    const Pair* ByKey(const std::string& s) const;
    std::vector<Pair> m_pairs;
};

}  // namespace Morphadex

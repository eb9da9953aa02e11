/*
 * Keeps the links in a plain vector in the order they were added, so a lookup returns the first
 * match. Init fills a new map by matching slot names, Defined then tells whether the required
 * slots are linked, and Clone gives a copy that can be changed on its own. Additions go through
 * Link, which keeps a source from being linked twice.
 */
#include "converter/name_map.h"

#include <algorithm>

#include "converter/property_model.h"
#include "platform/spreadsheet/workbook.h"

namespace Morphadex {

std::unique_ptr<Map> Map::Clone() const {
    auto copy = std::make_unique<Map>();
    for (const Pair& p : m_pairs) copy->Link(p.M1, p.M2);
    return copy;
}

const Pair* Map::ByKey(const std::string& s) const {
    for (const Pair& p : m_pairs)
        if (Spreadsheet::EqualNoCase(p.M1, s)) return &p;
    return nullptr;
}

// The first link of a source stays: after "Flux" -> "B", linking "flux" to "C" does nothing. The
// destination is not checked, so two sources may share one.
void Map::Link(const std::string& s, const std::string& d) {
    if (s.empty() || d.empty() || ByKey(s)) return;
    m_pairs.push_back(Pair{s, d});
}

void Map::Unlink(const std::string& s, const std::string& d) {
    if (s.empty() || d.empty()) return;
    const auto it = std::find_if(m_pairs.begin(), m_pairs.end(),
                                 [&](const Pair& p) { return Spreadsheet::EqualNoCase(p.M1, s); });
    if (it != m_pairs.end() && it->M2 == d) m_pairs.erase(it);
}

// The comparison is exact, unlike the one in Link: with "Flux" linked, asking for "flux" gives an
// empty string.
std::string Map::Second(const std::string& s) const {
    if (s.empty()) return {};
    for (const Pair& p : m_pairs)
        if (p.M1 == s) return p.M2;
    return {};
}

std::string Map::First(const std::string& d) const {
    if (d.empty()) return {};
    for (const Pair& p : m_pairs)
        if (p.M2 == d) return p.M1;
    return {};
}

void Map::Init(Provider& src, Provider& dest, bool fromData) {
    const auto& sourceSlots = src.GetMaterial().Slots();
    const auto& destSlots = dest.GetMaterial().Slots();
    if (fromData) {
        for (const auto& t : destSlots) {
            const std::string& tName = t->Name();
            std::string s;
            for (const auto& p : sourceSlots) {
                if (p->MyName(tName)) {
                    s = p->Name();
                    break;
                }
            }
            if (s.empty()) continue;
            const Pair* existing = ByKey(s);
            if (!existing) {
                Link(s, tName);
            } else if (tName == s && existing->M2 != existing->M1) {
                // A destination of the source's own current name wins.
                const Pair old = *existing;
                // Link refuses a source that is already linked, so the old pair has to go first.
                Unlink(old.M1, old.M2);
                Link(s, tName);
            }
        }
        // A source that no destination claimed is linked to its own name.
        for (const auto& p : sourceSlots)
            if (Second(p->Name()).empty()) Link(p->Name(), p->Name());
    } else {
        for (const auto& s : sourceSlots) {
            std::string d;
            for (const auto& q : destSlots) {
                if (q->MyName(s->Name())) {
                    d = q->Name();
                    break;
                }
            }
            // The first source to match a destination keeps it; later ones stay unlinked.
            if (!d.empty() && First(d).empty()) Link(s->Name(), d);
        }
    }
}

bool Map::Defined(Provider& src, Provider& dest, bool fromData) const {
    if (fromData) {
        for (const auto& p : src.GetMaterial().Slots())
            if (p->Required() && Second(p->Name()).empty()) return false;
    } else {
        // A destination slot also counts as linked when the link uses its default name.
        for (const auto& q : dest.GetMaterial().Slots())
            if (q->Required() && First(q->Name()).empty() && First(q->DefName()).empty())
                return false;
    }
    return true;
}

}  // namespace Morphadex

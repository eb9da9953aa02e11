/*
 * Keeps an ordered set of property slots, each of which answers to several names compared without
 * regard to case. A slot holds default names, from the string table or a single given text, plus
 * user names added later. Material stores slots and their keys in two parallel vectors, and the
 * key is the name a slot had when appended. Look-ups by name or string id therefore first resolve
 * an alias to the slot's default name, then search the keys.
 */
#include "converter/property_model.h"

#include <algorithm>

#include "converter/string_table.h"
#include "platform/spreadsheet/workbook.h"

namespace Morphadex {

namespace {

bool PropModelHas(const std::vector<std::string>& names, const std::string& n) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& m) { return Spreadsheet::EqualNoCase(m, n); });
}

}  // namespace

bool MatProp::MyName(const std::string& n) const {
    if (n.empty()) return false;
    return PropModelHas(m_defNames, n) || PropModelHas(m_userNames, n);
}

void MatProp::Init(std::int32_t resIndex, bool req, const std::string& n) {
    m_defNames.clear();
    m_userNames.clear();
    m_wasSet = false;
    m_required = req;
    if (resIndex != 0) {
        m_name = m_defName = LoadConverterString(resIndex);
        if (m_name.empty()) return;  // no names; never found by name
        // Aliases occupy consecutive ids and end at the first empty string: with texts at 10, 11
        // and 12 and none at 13, Init(10) takes three names, the first being the default.
        for (std::int32_t id = resIndex;; ++id) {
            const std::string text = LoadConverterString(id);
            if (text.empty()) break;
            if (!PropModelHas(m_defNames, text)) m_defNames.push_back(text);
        }
    } else {
        m_name = m_defName = n;
        m_defNames.assign(1, n);
    }
    m_nameIsDefault = true;
}

void MatProp::AddName(const std::string& newName) {
    if (!MyName(newName)) m_userNames.push_back(newName);
    // Only the first name added after Init replaces the current name, even if the slot already
    // knew it; later ones just become further aliases.
    if (m_nameIsDefault) {
        m_name = newName;
        m_nameIsDefault = false;
    }
}

bool MatProp::DelName(const std::string& n) {
    const auto it = std::find_if(m_userNames.begin(), m_userNames.end(), [&](const std::string& m) {
        return Spreadsheet::EqualNoCase(m, n);
    });
    // Default names are not searched, so asking to delete one returns false.
    if (it == m_userNames.end()) return false;
    m_userNames.erase(it);
    return true;
}

void MatProp::SetCurrentName(const std::string& newName) {
    if (MyName(newName)) m_name = newName;
}

std::shared_ptr<MatProp> Material::Append(std::shared_ptr<MatProp> slot) {
    const std::string key = slot->Name();
    // Slots without a name get an empty key, which is exempt from the duplicate check and
    // reachable by position only.
    if (!key.empty() && ByKey(key))
        throw MaterialError("a property named \"" + key + "\" exists already");
    m_slots.push_back(slot);
    m_keys.push_back(key);
    return slot;
}

std::shared_ptr<MatProp> Material::AddId(std::int32_t resIndex, bool req) {
    auto slot = std::make_shared<MatProp>();
    slot->Init(resIndex, req, {});
    return Append(std::move(slot));
}

std::shared_ptr<MatProp> Material::AddName(const std::string& name, bool req) {
    auto slot = std::make_shared<MatProp>();
    slot->Init(0, req, name);
    return Append(std::move(slot));
}

void Material::Clear() {
    for (const auto& slot : m_slots) slot->SetWasSet(false);
}

std::shared_ptr<MatProp> Material::Item(std::int32_t position) const {
    if (position < 1 || position > Count()) return nullptr;
    return m_slots[static_cast<std::size_t>(position - 1)];
}

std::shared_ptr<MatProp> Material::ByKey(const std::string& key) const {
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (!m_keys[i].empty() && Spreadsheet::EqualNoCase(m_keys[i], key)) return m_slots[i];
    return nullptr;
}

std::shared_ptr<MatProp> Material::Item(const std::string& name) const {
    // Text that reads as a number is matched against the keys directly, bypassing aliases.
    if (Spreadsheet::ReadNumberText(name)) return ByKey(name);
    const std::string def = Find(name, false);
    return def.empty() ? nullptr : ByKey(def);
}

std::shared_ptr<MatProp> Material::Prop(std::int32_t id) const {
    const std::string text = LoadConverterString(id);
    if (text.empty()) return nullptr;
    // Any alias id works, not just the first: the text of id 11 finds a slot initialised from id
    // 10 if both belong to one run.
    const std::string def = Find(text, false);
    return def.empty() ? nullptr : ByKey(def);
}

void Material::Remove(std::int32_t position) {
    if (position < 1 || position > Count())
        throw MaterialError("no property at position " + std::to_string(position));
    // Erase from both vectors together, since ByKey uses an index in one to read the other.
    m_slots.erase(m_slots.begin() + (position - 1));
    m_keys.erase(m_keys.begin() + (position - 1));
}

void Material::Remove(const std::string& key) {
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (!m_keys[i].empty() && Spreadsheet::EqualNoCase(m_keys[i], key)) {
            // Positions count from 1, hence the added one.
            Remove(static_cast<std::int32_t>(i + 1));
            return;
        }
    }
    throw MaterialError("no property \"" + key + "\"");
}

std::string Material::Find(const std::string& n, bool current) const {
    for (const auto& slot : m_slots)
        if (slot->MyName(n)) return current ? slot->Name() : slot->DefName();
    return {};
}

bool Material::WellDefined() const {
    // With no required slots, or no slots at all, the result is true.
    return std::none_of(m_slots.begin(), m_slots.end(),
                        [](const auto& slot) { return slot->Required() && !slot->WasSet(); });
}

}  // namespace Morphadex

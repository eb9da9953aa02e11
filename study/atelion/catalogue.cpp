/*
 * Reads and writes the registry entries of exploring objects, iterators and sessions, and holds
 * lists of them in memory. A load method of Register lists the subkeys of one branch, lets a
 * RegItem read each candidate and keeps those whose essential values are there. A RegItem's kind,
 * set by its load methods or the SetIs calls, picks the branch that Save and Delete work on. Both
 * change the registry and not a Register, so a loaded list shows such a change after its next
 * load.
 */
#include "study/atelion/catalogue.h"

#include "study/ak/keyed_collection.h"
#include "study/atelion/study_registry.h"

namespace Atelion {

namespace {

std::string CatalogueExpObjKey(const std::string& name) { return "ExploringObjects\\" + name; }
std::string CatalogueIteratorKey(const std::string& name) { return "Iterators\\" + name; }

std::string CatalogueRead(const std::string& key, const char* name) {
    return RegText(ReadRegValue(key, name));
}

}  // namespace

std::string RegItem::SessionKey(std::int16_t number) {
    // A blank before a non-negative number, as the invariant conversion of
    // older catalogues wrote it.
    return "Sessions\\s" + std::string(number >= 0 ? " " : "") + std::to_string(number);
}

// The kind and the name are set before anything is read, so they stay even when this returns
// false; LoadExpObjs then drops the item.
bool RegItem::LoadExpObj(const std::string& name) {
    SetIsExpObj(true);
    ExpObj = name;
    const std::string key = CatalogueExpObjKey(name);
    FName = CatalogueRead(key, "File");
    Author = CatalogueRead(key, "Author");
    Sketch = CatalogueRead(key, "Sketch");
    // Save writes this value as a number, so the comparison relies on RegText giving the number 1
    // as the text "1".
    Parallel = CatalogueRead(key, "Parallel") == "1";
    return !FName.empty();
}

bool RegItem::LoadIterator(const std::string& name) {
    SetIsIterator(true);
    ExpObj = name;
    const std::string key = CatalogueIteratorKey(name);
    Sketch = CatalogueRead(key, "Class");
    FName = CatalogueRead(key, "File");
    Author = CatalogueRead(key, "Author");
    return !Sketch.empty();
}

bool RegItem::LoadSession(std::int16_t number) {
    SetIsSession(true);
    Session = number;
    const std::string key = SessionKey(number);
    ExpObj = CatalogueRead(key, "ExpObj");
    FName = CatalogueRead(key, "File");
    return !ExpObj.empty() && !FName.empty();
}

bool RegItem::Save() const {
    // Removing the old key first leaves no value of an earlier save behind. The writes below stop
    // at the first failure, and by then the old entry is gone.
    Delete();
    if (IsSession()) {
        const std::string key = SessionKey(Session);
        return WriteRegValue(key, "", static_cast<std::int32_t>(Session)) &&
               WriteRegValue(key, "ExpObj", ExpObj) && WriteRegValue(key, "File", FName);
    }
    if (IsIterator()) {
        const std::string key = CatalogueIteratorKey(ExpObj);
        return WriteRegValue(key, "Class", Sketch) && WriteRegValue(key, "File", FName) &&
               WriteRegValue(key, "Author", Author);
    }
    const std::string key = CatalogueExpObjKey(ExpObj);
    return WriteRegValue(key, "File", FName) && WriteRegValue(key, "Author", Author) &&
           WriteRegValue(key, "Sketch", Sketch) &&
           WriteRegValue(key, "Parallel", static_cast<std::int32_t>(Parallel ? 1 : 0));
}

// An exploring object with an empty name is passed over: its path would be the bare
// "ExploringObjects\" that holds the registered ones.
void RegItem::Delete() const {
    if (IsSession())
        DeleteRegTree(SessionKey(Session));
    else if (IsIterator())
        DeleteRegTree(CatalogueIteratorKey(ExpObj));
    else if (!ExpObj.empty())
        DeleteRegTree(CatalogueExpObjKey(ExpObj));
}

void Register::Add(RegItem item, const std::string& key) {
    m_items.push_back(std::move(item));
    m_keys.push_back(key);
}

// The pointer leads into the list's own storage, so it holds until the list next changes.
const RegItem* Register::Item(long position) const {
    if (position < 1 || position > Count()) return nullptr;
    return &m_items[static_cast<std::size_t>(position - 1)];
}

const RegItem* Register::Item(const std::string& key) const {
    if (key.empty()) return nullptr;
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (AK::SameKey(m_keys[i], key)) return &m_items[i];
    return nullptr;
}

void Register::Remove(long position) {
    if (position < 1 || position > Count()) return;
    m_items.erase(m_items.begin() + (position - 1));
    m_keys.erase(m_keys.begin() + (position - 1));
}

void Register::LoadExpObjs() {
    RemoveAll();
    for (const std::string& name : ListRegSubkeys("ExploringObjects")) {
        RegItem item;
        if (item.LoadExpObj(name)) Add(std::move(item));
    }
}

void Register::LoadIterators() {
    RemoveAll();
    for (const std::string& name : ListRegSubkeys("Iterators")) {
        RegItem item;
        if (item.LoadIterator(name)) Add(std::move(item), name);
    }
}

void Register::LoadSessions() {
    RemoveAll();
    const std::vector<std::string> names = ListRegSubkeys("Sessions");
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const std::string& name = *it;
        // "s" and a number, a blank before it allowed; anything else is no
        // session of ours.
        if (name.size() < 2 || (name[0] != 's' && name[0] != 'S')) continue;
        std::size_t at = 1;
        while (at < name.size() && name[at] == ' ') ++at;
        if (at == name.size()) continue;
        long number = 0;
        bool digits = true;
        for (std::size_t i = at; i < name.size() && digits; ++i) {
            if (name[i] < '0' || name[i] > '9')
                digits = false;
            else
                number = number * 10 + (name[i] - '0');
            // Stopping above 32767 keeps the number within std::int16_t and the arithmetic small:
            // it cannot pass 327679, however many digits follow.
            if (number > 32767) digits = false;
        }
        if (!digits || number < 1) continue;
        RegItem item;
        if (!item.LoadSession(static_cast<std::int16_t>(number))) continue;
        // Descending order of number.
        std::size_t pos = 0;
        while (pos < m_items.size() && m_items[pos].Session > number) ++pos;
        // With 9 and 4 listed, 7 stops at position 1 and goes between them.
        m_items.insert(m_items.begin() + static_cast<long>(pos), item);
        m_keys.insert(m_keys.begin() + static_cast<long>(pos), std::string());
    }
}

// The first match wins, which after LoadSessions is the highest number. 0 can mean none because
// LoadSessions takes no number below 1.
std::int16_t Register::FindSession(const std::string& fileName) const {
    for (const RegItem& item : m_items)
        if (item.FName == fileName) return item.Session;
    return 0;
}

std::int16_t Register::GetFreeSessionNumber() const {
    const long n = Count();
    // Among n entries at least one number from 1 to n + 1 is free, so numbers above n need no
    // mark. Sessions 1, 2 and 4 give n = 3: 4 is skipped, 1 and 2 are marked, and 3 is returned.
    // With 1, 2 and 3 taken the answer is 4.
    std::vector<bool> used(static_cast<std::size_t>(n + 2), false);
    for (const RegItem& item : m_items)
        if (item.Session >= 1 && item.Session <= n)
            used[static_cast<std::size_t>(item.Session)] = true;
    for (long k = 1; k <= n + 1; ++k)
        if (!used[static_cast<std::size_t>(k)]) return static_cast<std::int16_t>(k);
    return static_cast<std::int16_t>(n + 1);
}

}  // namespace Atelion

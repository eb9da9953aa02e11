#pragma once
// The registry catalogue of the study program: the registered exploring
// objects ("ExploringObjects\<name>": File, Author, Sketch, Parallel), the
// iterators ("Iterators\<name>": Class, File, Author) and the recent
// sessions ("Sessions\s <n>": default value n, ExpObj, File), all below the
// study key. RegItem is one entry, Register a list loaded at the moment it
// is needed, so it always shows the registry as it is then.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Atelion {

class RegItem {
  public:
    // The entry's key name: exploring object or iterator name; for a session
    // the DLLName of its exploring object.
    std::string ExpObj;
    std::int16_t Session = 0;
    std::string FName;
    // An exploring object's "Sketch", or an iterator's "Class".
    std::string Sketch;
    std::string Author;
    // An exploring object that may solve its points in separate processes
    // at once (catalogue value "Parallel" = 1).
    bool Parallel = false;

    const std::string& Iterator() const { return ExpObj; }
    const std::string& Class() const { return Sketch; }

    bool IsSession() const { return m_session; }
    bool IsIterator() const { return m_iterator; }
    bool IsExpObj() const { return !m_session && !m_iterator; }
    void SetIsSession(bool v) {
        m_iterator = false;
        m_session = v;
    }
    void SetIsExpObj(bool v) {
        m_iterator = false;
        m_session = !v;
    }
    void SetIsIterator(bool v) {
        m_iterator = v;
        if (v) m_session = false;
    }

    // Each reads its entry; true when the entry's essential value is there
    // ("File", "Class", both "ExpObj" and "File").
    bool LoadExpObj(const std::string& name);
    bool LoadIterator(const std::string& name);
    bool LoadSession(std::int16_t number);
    // Replaces the entry's key by this entry's values; false when a write
    // failed (values written so far stay).
    bool Save() const;
    // Deletes the entry's key with everything below it; failures ignored.
    void Delete() const;

    // The key path of a session number: "Sessions\s <n>".
    static std::string SessionKey(std::int16_t number);

  private:
    bool m_session = false;
    bool m_iterator = false;
};

class Register {
  public:
    void Add(RegItem item, const std::string& key = "");
    // The entry at a 1-based position, or with a key (letter case ignored);
    // null when there is none.
    const RegItem* Item(long position) const;
    const RegItem* Item(const std::string& key) const;
    long Count() const { return static_cast<long>(m_items.size()); }
    void Remove(long position);
    void RemoveAll() { m_items.clear(); }
    const std::vector<RegItem>& Items() const { return m_items; }

    void LoadExpObjs();
    // Keyed by name.
    void LoadIterators();
    // Highest session number first.
    void LoadSessions();
    // The number of the session whose file is exactly `fileName`, or 0.
    std::int16_t FindSession(const std::string& fileName) const;
    // The smallest number from 1 not taken by a listed session.
    std::int16_t GetFreeSessionNumber() const;

  private:
    std::vector<RegItem> m_items;
    std::vector<std::string> m_keys;
};

}  // namespace Atelion

/*
 * Edits the links between the properties of two files, along with the names those properties
 * answer to, for blocks, edges and vertices. A list key's first letter picks the providers and the
 * map, and the rest is the property name. Open has to run first, since it empties the log and
 * takes the map copies that Cancel puts back. Name changes are logged as they happen and undone
 * newest first; link changes are not logged and come back only through the copies. Accept keeps
 * the edits and carries the required marks over.
 */
#include "converter/association_edits.h"

#include <filesystem>

#include "converter/command_line.h"
#include "converter/property_model.h"
#include "converter/string_table.h"
#include "platform/message_box.h"

namespace Morphadex {

namespace {

LabelKind AssocKind(int code) { return static_cast<LabelKind>(code); }
char AssocLetter(int code) { return code == 3 ? 'B' : code == 2 ? 'E' : 'V'; }
// Kind codes fall from 3 to 1 while the copies are stored from 0, so blocks (3) use slot 0, edges
// (2) slot 1 and vertices (1) slot 2.
int AssocSlot(int code) { return 3 - code; }

// The first match in slot order wins. A null provider gives null, which Cancel relies on when it
// looks up each log entry before testing its code.
std::shared_ptr<MatProp> AssocKnowing(Provider* p, const std::string& name) {
    if (!p) return nullptr;
    for (const auto& slot : p->GetMaterial().Slots())
        if (slot->MyName(name)) return slot;
    return nullptr;
}

}  // namespace

// A lone letter is refused like an unknown one, so a nonzero code guarantees that substr(1) is a
// non-empty name.
int AssocKindOfKey(const std::string& key) {
    if (key.size() < 2) return 0;
    return key[0] == 'B' ? 3 : key[0] == 'E' ? 2 : key[0] == 'V' ? 1 : 0;
}

bool AssociationEditor::FromData() const { return SourceIsData(m_conversion.Direction()); }
Provider* AssociationEditor::Source(int code) const {
    return m_conversion.SourceProvider(AssocKind(code));
}
Provider* AssociationEditor::Destination(int code) const {
    return m_conversion.DestinationProvider(AssocKind(code));
}
Map* AssociationEditor::Links(int code) const { return m_conversion.Links(AssocKind(code)); }

// Both directions put the question to the data-side property's MyName, because that is the side
// PrepareLink teaches foreign names to.
std::string AssociationEditor::FindCounterpartName(const std::string& key, bool dataKey) const {
    const int code = AssocKindOfKey(key);
    if (code == 0) return {};
    const std::string n = key.substr(1);
    Provider* data = FromData() ? Source(code) : Destination(code);
    Provider* sheet = FromData() ? Destination(code) : Source(code);
    if (!dataKey) {
        const auto p = AssocKnowing(data, n);
        return p ? p->Name() : std::string();
    }
    const auto d = data ? data->GetMaterial().Item(n) : nullptr;
    if (!d || !sheet) return {};
    for (const auto& slot : sheet->GetMaterial().Slots())
        if (d->MyName(slot->Name())) return slot->Name();
    return {};
}

// The copies must be clones: the edits that follow change the live maps in place.
void AssociationEditor::Open() {
    m_log.clear();
    for (int code = 3; code >= 1; --code)
        m_copies[AssocSlot(code)] = Links(code) ? Links(code)->Clone() : nullptr;
}

// The kinds start at icons 1, 4 and 7, and a required property takes the third of its group, so a
// required edge property gives 4 + 2 = 6.
int AssociationEditor::PropertyIcon(const MatProp& property, int kindCode) {
    const int base = kindCode == 3 ? 1 : kindCode == 2 ? 4 : kindCode == 1 ? 7 : 0;
    if (base == 0) return 0;
    return property.Required() ? base + 2 : base;
}

// Sorts the properties into the three lists, blocks first. A kind that lacks a provider or its map
// adds nothing.
AssocLists AssociationEditor::Fill() const {
    AssocLists lists;
    lists.sourceFile = std::filesystem::path(m_conversion.SourcePath()).filename().string();
    lists.destinationFile =
        std::filesystem::path(m_conversion.DestinationPath()).filename().string();
    const bool fromData = FromData();
    for (int code = 3; code >= 1; --code) {
        Provider* s = Source(code);
        Provider* d = Destination(code);
        const Map* m = Links(code);
        if (!s || !d || !m) continue;
        const std::string letter(1, AssocLetter(code));
        for (const auto& p : s->GetMaterial().Slots()) {
            int icon = PropertyIcon(*p, code);
            const std::string dest = m->Second(p->Name());
            if (dest.empty()) {
                lists.source.push_back({letter + p->Name(), p->Name(), icon, true});
                // With a data file as source, a property that no destination property matches is
                // also offered on the destination side under its own name. It is not bold there,
                // unlike the properties the destination really has.
                if (fromData) {
                    bool answered = false;
                    for (const auto& q : d->GetMaterial().Slots()) answered |= p->MyName(q->Name());
                    if (!answered)
                        lists.dest.push_back({letter + p->Name(), p->Name(), icon, false});
                }
            } else {
                const auto q = d->GetMaterial().Item(dest);
                // A required source property keeps its own icon; otherwise the destination's icon
                // is used, so a required mark at either end shows. If the destination lacks the
                // linked name, the source icon stays and the entry is not bold.
                if (q && !p->Required()) icon = PropertyIcon(*q, code);
                lists.linked.push_back(
                    {letter + p->Name(), p->Name() + " -> " + dest, icon, q != nullptr});
            }
        }
        for (const auto& q : d->GetMaterial().Slots()) {
            std::string src = m->First(q->Name());
            // The link may be recorded under the default name instead of the current one, so both
            // are tried before the property counts as unlinked.
            if (src.empty()) src = m->First(q->DefName());
            if (!src.empty()) continue;
            // A property is also left out when the source property that knows its name is already
            // linked, even if that link goes to another name.
            if (fromData) {
                const auto p = AssocKnowing(s, q->Name());
                if (p && !m->Second(p->Name()).empty()) continue;
            }
            lists.dest.push_back({letter + q->Name(), q->Name(), PropertyIcon(*q, code), true});
        }
    }
    return lists;
}

void AssociationEditor::LinkKeys(const std::string& ks, const std::string& kd) {
    const int code = AssocKindOfKey(ks);
    // Each map holds links of one kind, so keys of different kinds are ignored without a message.
    if (code == 0 || AssocKindOfKey(kd) != code) return;
    if (Map* m = Links(code)) m->Link(ks.substr(1), kd.substr(1));
}

void AssociationEditor::UnlinkKey(const std::string& k) {
    const int code = AssocKindOfKey(k);
    if (code == 0) return;
    Map* m = Links(code);
    if (!m) return;
    const std::string n = k.substr(1);
    const std::string d = m->Second(n);
    if (!d.empty()) m->Unlink(n, d);
}

// The code decides what the names mean: 1 an added property, 2 an added name, 3 a name the
// property still has and the one it lost, 4 the current name before a change, 5 the old and new
// names of a rename.
void AssociationEditor::Log(int code, Provider* provider, const std::string& a,
                            const std::string& b) {
    if (code < 1 || code > 5) return;
    m_log.push_back({code, provider, a, b});
}

// Changes names only; the link itself takes a separate LinkKeys call. The data-side key gives the
// property to teach (x), the other key the name it must learn (n).
bool AssociationEditor::PrepareLink(const std::string& ks, const std::string& kd) {
    const int code = AssocKindOfKey(ks);
    if (code == 0 || AssocKindOfKey(kd) != code) return false;
    const bool fromData = FromData();
    Provider* p = fromData ? Source(code) : Destination(code);
    const std::string x = (fromData ? ks : kd).substr(1);
    const std::string n = (fromData ? kd : ks).substr(1);
    const auto r = p ? p->GetMaterial().Item(x) : nullptr;
    if (!r) return false;
    if (r->MyName(n)) return true;
    if (const auto q = AssocKnowing(p, n)) {
        // A default name cannot move to another property, so message 1024 ends the attempt. A
        // learnt name moves if the user answers OK (1) to message 1025.
        if (q->DefName() == n) {
            ShowMessageBox(FormatResString(1024, n, r->Name()), MB_OK | MB_ICONWARNING);
            return false;
        }
        if (ShowMessageBox(FormatResString(1025, n, r->Name()),
                           MB_OKCANCEL | (fromData ? MB_ICONQUESTION : MB_ICONWARNING)) != 1)
            return false;
        // Entry 3 is written after DelName so that it holds a name q still has. In the undo r
        // loses n first, then q is found by that remaining name and gets n back, and last its
        // former current name is set.
        Log(4, p, q->Name());
        q->DelName(n);
        Log(3, p, q->Name(), n);
        r->AddName(n);
        Log(2, p, n);
        return true;
    }
    Log(4, p, r->Name());
    r->AddName(n);
    Log(2, p, n);
    return true;
}

bool AssociationEditor::EditDestinationName(int code, const std::string& oldName,
                                            const std::string& newName) {
    Provider* s = Source(code);
    Provider* d = Destination(code);
    if (!s || !d) return false;
    // A property needs a name.
    std::string trimmed = newName;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(trimmed.begin());
    if (trimmed.empty()) return false;
    // Another destination property that knows the new name blocks the edit; the one being renamed
    // may know it already.
    for (const auto& t : d->GetMaterial().Slots())
        if (t->MyName(newName) && !t->MyName(oldName)) return false;
    if (oldName.empty()) {
        if (AssocKnowing(s, newName)) return false;
        d->AddProperty(newName);
        Log(1, d, newName);
        return true;
    }
    // Here a is the source property knowing the old name and b the one knowing the new. Two
    // different ones refuse the rename, b alone asks the user, and otherwise it goes ahead without
    // a question.
    std::string a, b;
    for (const auto& p : s->GetMaterial().Slots()) {
        if (p->MyName(oldName)) a = p->Name();
        if (p->MyName(newName)) b = p->Name();
    }
    if (!a.empty() && !b.empty() && a != b) {
        ShowMessageBox(FormatResString(1026, a, b), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (a.empty() && !b.empty() &&
        ShowMessageBox(FormatResString(1027, b), MB_OKCANCEL | MB_ICONQUESTION) != 1)
        return false;
    const auto t = AssocKnowing(d, oldName);
    if (!t) return false;
    // The new name is added before the old one goes, so the property can be found throughout.
    // Renaming Width to W logs 4 (Width), 2 (W) and 3 (W, Width); backwards, that returns Width,
    // removes W and makes Width current.
    Log(4, d, t->Name());
    t->AddName(newName);
    Log(2, d, newName);
    t->SetCurrentName(newName);
    t->DelName(oldName);
    Log(3, d, t->Name(), oldName);
    // The source property that matched the old name learns the new one, so it still recognises the
    // renamed destination.
    if (b.empty() && !a.empty()) {
        if (const auto src = s->GetMaterial().Item(a)) {
            src->AddName(newName);
            Log(2, s, newName);
        }
    }
    d->RenameProperty(oldName, newName);
    Log(5, d, oldName, newName);
    return true;
}

// Links each unlinked source property to its own current name, without checking that the
// destination has it. Existing links stay.
void AssociationEditor::LinkDefaultNames(int code) {
    if (!FromData()) return;
    Provider* s = Source(code);
    Map* m = Links(code);
    if (!s || !m) return;
    const std::string letter(1, AssocLetter(code));
    for (const auto& p : s->GetMaterial().Slots())
        if (m->Second(p->Name()).empty()) LinkKeys(letter + p->Name(), letter + p->Name());
}

bool AssociationEditor::Cancel() {
    for (int code = 3; code >= 1; --code)
        if (!Links(code)) return true;
    while (!m_log.empty()) {
        // Copied, because pop_back destroys the entry. The property is searched for afresh by the
        // name it has at this stage of the undo, which works only in strict reverse order.
        const Restoring e = m_log.back();
        m_log.pop_back();
        const auto knowing = AssocKnowing(e.provider, e.name1);
        switch (e.code) {
            case 1:
                if (knowing) e.provider->DelProperty(e.name1);
                break;
            case 2:
                if (knowing) knowing->DelName(e.name1);
                break;
            case 3:
                if (knowing) knowing->AddName(e.name2);
                break;
            case 4:
                if (knowing) knowing->SetCurrentName(e.name1);
                break;
            case 5:
                if (e.provider) e.provider->RenameProperty(e.name2, e.name1);
                break;
            default:
                break;
        }
    }
    // The copies stay: a later Cancel in the same opening restores them again.
    for (int code = 3; code >= 1; --code)
        if (m_copies[AssocSlot(code)])
            m_conversion.ReplaceLinks(AssocKind(code), m_copies[AssocSlot(code)]->Clone());
    if (m_conversion.AssociationsDefined()) return true;
    ShowMessageBox(FormatResString(1023), MB_OK | MB_ICONERROR);
    return false;
}

bool AssociationEditor::Accept() {
    if (!m_conversion.AssociationsDefined()) {
        ShowMessageBox(FormatResString(1023), MB_OK | MB_ICONERROR);
        return false;
    }
    CopyRequiredFlags();
    return true;
}

// The marks flow from the data side to the other side, whichever of them is the source. Cleared
// marks are copied as well as set ones, and unlinked properties keep theirs.
void AssociationEditor::CopyRequiredFlags() {
    const bool fromData = FromData();
    for (int code = 3; code >= 1; --code) {
        Provider* s = Source(code);
        Provider* d = Destination(code);
        Map* m = Links(code);
        if (!s || !d || !m) continue;
        if (fromData) {
            for (const auto& p : s->GetMaterial().Slots()) {
                const std::string linked = m->Second(p->Name());
                if (linked.empty()) continue;
                if (const auto q = d->GetMaterial().Item(linked)) q->SetRequired(p->Required());
            }
        } else {
            for (const auto& t : d->GetMaterial().Slots()) {
                const std::string linked = m->First(t->Name());
                if (linked.empty()) continue;
                if (const auto p = s->GetMaterial().Item(linked)) p->SetRequired(t->Required());
            }
        }
    }
}

}  // namespace Morphadex

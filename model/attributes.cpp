/*
 * Attaches attributes to a model's entities in named groups, numbers the entities in an id table,
 * and stores both in files. A change normally opens an operation on the host, has the group's
 * state saved before anything is altered, then updates the attribute's users and the group's
 * entity index together. An attribute with a value object holds one reference on it per user, so
 * dropping the last user can end the attribute itself. Files name records by kind and pool index,
 * which the host translates. Notices of moved or removed records pass from the model to its
 * groups.
 */
#include "model/attributes.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "base/binary_io.h"
#include "platform/com/bstr.h"
#include "platform/exceptions.h"
#include "platform/file.h"

namespace ModelSpace {

namespace {

// Smallest sizes of the items of the groups block, used to refuse counts that
// the rest of the file cannot hold before anything is made for them.
constexpr std::uint64_t kMinNameBytes = 4;        // an empty counted string
constexpr std::uint64_t kMinAttributeBytes = 10;  // type, empty string, user count
constexpr std::uint64_t kUserBytes = 6;           // kind, pool index
constexpr std::uint64_t kIdEntryBytes = 10;       // id, kind, pool index

// Divides rather than multiplies, so a huge count cannot overflow the test. With 25 bytes left and
// items of 10 bytes, a count of 2 passes and 3 raises end of file.
void CheckFits(BinaryReader& in, std::uint64_t count, std::uint64_t itemBytes) {
    if (count > in.BytesRemaining() / itemBytes) ThrowEndOfFile(in.GetPath());
}

// Opens an attribute operation and closes it on every path. A failure while
// closing is raised unless another exception is already on its way.
class OperationScope {
  public:
    // The number of exceptions in flight is noted here so that the destructor can tell one raised
    // inside this scope from one already unwinding when it opened. If BeginOperation throws, the
    // destructor does not run and EndOperation is not called.
    OperationScope(AttributeModelHost& host, int nameId)
        : m_host(host), m_exceptions(std::uncaught_exceptions()) {
        m_host.BeginOperation(nameId);
    }
    // A destructor is noexcept by default, so without noexcept(false) a failure of EndOperation
    // would terminate the program. The same would happen if it left here during unwinding, hence
    // the catch that swallows it.
    ~OperationScope() noexcept(false) {
        if (std::uncaught_exceptions() > m_exceptions) {
            try {
                m_host.EndOperation();
            } catch (...) {
            }
        } else {
            m_host.EndOperation();
        }
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

  private:
    AttributeModelHost& m_host;
    int m_exceptions;
};

// Every kind but node and edge comes out as area, so callers must rule out non-record kinds first,
// as ListUsers does with IsRecordKind.
std::int32_t ShapeKindOf(std::int32_t entityKind) {
    switch (entityKind) {
        case kEntityNode:
            return kShapeNode;
        case kEntityEdge:
            return kShapeEdge;
        default:
            return kShapeArea;
    }
}

// A range test: it relies on the record kinds having consecutive values from kEntityNode to
// kEntityArea.
bool IsRecordKind(std::int32_t kind) { return kind >= kEntityNode && kind <= kEntityArea; }

// A run of record lookups on the host for the life of the object.
class RecordLookupScope {
  public:
    explicit RecordLookupScope(AttributeModelHost& host) : m_host(host) {
        m_host.BeginRecordLookups();
    }
    ~RecordLookupScope() { m_host.EndRecordLookups(); }
    RecordLookupScope(const RecordLookupScope&) = delete;
    RecordLookupScope& operator=(const RecordLookupScope&) = delete;

  private:
    AttributeModelHost& m_host;
};

}  // namespace

// ---- CAttribute ----

CAttribute::CAttribute(AttributeGroup* owner) : group(owner) {}

// The group's state is saved first, while the users and the value are still there to be copied.
// The releases come last, through a local pointer, when the attribute no longer refers to the
// object.
CAttribute::~CAttribute() {
    group->Host().SaveGroupState(*group);
    NotifySingleObserver(this);
    observer = nullptr;
    // The observer has let go, so releasing the object cannot call back into
    // this attribute.
    IUnknown* held = object;
    object = nullptr;
    // Counted before the set is cleared, because one reference per user has to be given back
    // below.
    const std::size_t references = users.size();
    for (AttributableEntity* user : users) {
        auto it = group->index.find(user);
        if (it != group->index.end() && it->second == this) group->index.erase(it);
    }
    users.clear();
    value.Clear();
    if (held != nullptr) {
        for (std::size_t i = 0; i < references; ++i) held->Release();
    }
}

// A null source is refused before the operation opens, so it leaves no empty operation behind.
// VariantCopyInd follows a by-reference source, so the attribute stores the value itself and not a
// pointer into the caller's memory.
void CAttribute::SetValue(const VARIANT* newValue) {
    if (newValue == nullptr) throw ComError(E_POINTER);
    OperationScope operation(group->Host(), AttributeOperationId::kSetValue);
    group->Host().SaveGroupState(*group);
    const HRESULT hr = VariantCopyInd(&value, newValue);
    if (FAILED(hr)) throw ComError(hr);
}

void CAttribute::AddEntity(AttributableEntity* entity) {
    group->Host().SaveGroupState(*group);
    // emplace leaves an existing entry alone: an entity still indexed to another attribute of the
    // group would stay there. Callers therefore remove the old use first, as SetAttribute does.
    group->index.emplace(entity, this);
    // One reference per user: an entity that already uses the attribute
    // adds none.
    if (users.insert(entity).second && object != nullptr) object->AddRef();
}

void CAttribute::RemoveEntity(AttributableEntity* entity) {
    group->Host().SaveGroupState(*group);
    auto it = group->index.find(entity);
    // The entry is erased only if it leads to this attribute, so another attribute's claim on the
    // entity survives.
    if (it != group->index.end() && it->second == this) group->index.erase(it);
    // An entity that was not a user had no reference counted for it, so releasing here would take
    // one that belongs to another user.
    if (users.erase(entity) == 0) return;
    if (object != nullptr) object->Release();  // last: may end this attribute
}

void CAttribute::ClearUsers() {
    group->Host().SaveGroupState(*group);
    IUnknown* held = object;
    // This extra reference keeps the object, and with it the attribute, alive while the loop gives
    // back the users' references. Without it the last Release in the loop could destroy the set
    // being walked.
    if (held != nullptr) held->AddRef();
    for (AttributableEntity* user : users) {
        auto it = group->index.find(user);
        if (it != group->index.end() && it->second == this) group->index.erase(it);
        if (object != nullptr) object->Release();
    }
    users.clear();
    if (held != nullptr) held->Release();  // last: may end this attribute
}

// Moves the per-user references from the old object to the new one. With 3 users the new object
// gains 3; the old one gains 1 and loses 4, a net loss of 3. Null only drops the link: no Release
// is called, and an attribute without users is destroyed.
void CAttribute::SetValueObject(IUnknown* newObject) {
    if (newObject == object) return;
    if (newObject != nullptr) {
        for (std::size_t i = 0; i < users.size(); ++i) newObject->AddRef();
        IUnknown* old = object;
        object = newObject;
        if (old != nullptr) {
            // Holds the old object until the loop is done, so that it cannot go away between two
            // of the releases.
            old->AddRef();
            for (std::size_t i = 0; i < users.size(); ++i) old->Release();
            old->Release();
        }
        return;
    }
    NotifySingleObserver(this);
    object = nullptr;
    // Deletes this object, so no member may be touched afterwards.
    if (users.empty()) group->DestroyAttribute(this);
}

// Appends to the list without clearing it, and leaves out users that are not pool records, such as
// the model entity.
void CAttribute::ListUsers(std::vector<AttributeUser>& out) const {
    for (AttributableEntity* user : users) {
        if (!IsRecordKind(user->kind)) continue;
        out.push_back(AttributeUser{ShapeKindOf(user->kind), user});
    }
}

void CAttribute::IndexUsers() {
    for (AttributableEntity* user : users) group->index.emplace(user, this);
}

// ---- AttributeGroup ----

AttributeGroup::AttributeGroup(std::u16string groupName, AttributableModel* owner)
    : name(std::move(groupName)), model(owner), attributes(kChunkBytes) {}

// The attributes are deleted in the body, while the index and the pool still exist, because each
// attribute's destructor looks up and erases its own index entries.
AttributeGroup::~AttributeGroup() {
    for (CAttribute* attribute : Attributes()) attributes.Delete(attribute);
    index.clear();
}

AttributeModelHost& AttributeGroup::Host() const { return model->Host(); }

CAttribute* AttributeGroup::FindAttribute(const AttributableEntity* entity) const {
    auto it = index.find(entity);
    return it == index.end() ? nullptr : it->second;
}

// The state is saved before the pool grows, so the saved copy does not contain the new attribute.
CAttribute* AttributeGroup::NewAttribute() {
    Host().SaveGroupState(*this);
    return attributes.New(this);
}

void AttributeGroup::DestroyAttribute(CAttribute* attribute) {
    if (attribute == nullptr) return;
    Host().SaveGroupState(*this);
    attributes.Delete(attribute);
}

// Returns a snapshot, so callers can delete attributes, or clear users and thereby end attributes,
// without disturbing a running pool iterator.
std::vector<CAttribute*> AttributeGroup::Attributes() const {
    std::vector<CAttribute*> result;
    result.reserve(static_cast<std::size_t>(attributes.GetCount()));
    MemPoolC<CAttribute>::ItemIterator it;
    for (CAttribute* a = it.First(attributes); a != nullptr; a = it.Next()) result.push_back(a);
    return result;
}

// The user sets are the source and the index is derived from them. If two attributes listed the
// same entity, the first in pool order would keep it.
void AttributeGroup::RebuildIndex() {
    index.clear();
    for (CAttribute* attribute : Attributes()) attribute->IndexUsers();
}

// Hands a moved record's attribute over to its new address, or drops the use when the record is
// gone (null target). A record without an attribute in this group costs one lookup.
void AttributeGroup::OnRelocated(AttributableEntity* from, AttributableEntity* to) {
    if (from == to) return;
    auto it = index.find(from);
    if (it == index.end()) return;
    CAttribute* attribute = it->second;
    if (to == nullptr) {
        attribute->RemoveEntity(from);
        return;
    }
    // If the record is the only user, RemoveEntity gives back the last counted reference and could
    // end the attribute before AddEntity runs. The reference held here bridges that gap.
    IUnknown* held = attribute->object;
    if (held != nullptr) held->AddRef();
    attribute->RemoveEntity(from);
    attribute->AddEntity(to);
    if (held != nullptr) held->Release();
}

// Layout: attribute count, then for each attribute its value, its user count and the users at 6
// bytes each. ReadBody must follow the same order.
void AttributeGroup::WriteBody(BinaryWriter& out) const {
    const RecordLookupScope lookups(Host());
    const std::vector<CAttribute*> all = Attributes();
    out.WriteU32(static_cast<std::uint32_t>(all.size()));
    // The users set is ordered by address, which differs from run to run
    // and between a model and the same model loaded again; the file names
    // users by (kind, pool index), and in that order.
    std::vector<std::pair<std::int32_t, std::int32_t>> named;
    for (const CAttribute* attribute : all) {
        WriteAttributeValue(out, attribute->value);
        named.clear();
        named.reserve(attribute->users.size());
        for (const AttributableEntity* user : attribute->users) {
            // A user that is not a pool record gets index -1. For the model entity that is enough,
            // since EntityAt finds it by kind alone.
            named.emplace_back(user->kind, model->IndexOfEntity(user));
        }
        std::sort(named.begin(), named.end());
        out.WriteU32(static_cast<std::uint32_t>(named.size()));
        for (const auto& [kind, position] : named) {
            out.WriteU16(static_cast<std::uint16_t>(kind));
            out.WriteI32(position);
        }
    }
}

// Adds the attributes read to those already in the group; it does not empty the group first.
// RestoreState does that itself before calling.
void AttributeGroup::ReadBody(BinaryReader& in) {
    Host().SaveGroupState(*this);
    const RecordLookupScope lookups(Host());
    const std::uint32_t count = in.ReadU32();
    CheckFits(in, count, kMinAttributeBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        CAttribute* attribute = attributes.New(this);
        ReadAttributeValue(in, &attribute->value);
        const std::uint32_t userCount = in.ReadU32();
        CheckFits(in, userCount, kUserBytes);
        for (std::uint32_t u = 0; u < userCount; ++u) {
            const std::int32_t kind = in.ReadI16();
            const std::int32_t position = in.ReadI32();
            // Both fields are read before the entity is looked up, so a user that cannot be found
            // is skipped without losing the place in the file.
            AttributableEntity* entity = model->EntityAt(kind, position);
            // An entity uses at most one attribute per group: a second claim
            // on it is left out.
            if (entity == nullptr || index.count(entity) != 0) continue;
            // Filled directly and not through AddEntity, so the group's state is not saved again
            // for each user.
            attribute->users.insert(entity);
            index.emplace(entity, attribute);
        }
    }
    RebuildIndex();
}

void AttributeGroup::SaveState(CFile& file) const {
    BinaryWriter out(file);
    WriteBody(out);
}

// Replaces the whole content of the group with the copy in the file. The present state is saved
// first, which lets the restoring itself be undone.
void AttributeGroup::RestoreState(CFile& file) {
    Host().SaveGroupState(*this);
    for (CAttribute* attribute : Attributes()) attributes.Delete(attribute);
    index.clear();
    file.SeekToBegin();
    try {
        BinaryReader in(file);
        ReadBody(in);
    } catch (...) {
        // The file is rewound on failure as on success, so the copy can be read again from its
        // start.
        file.SeekToBegin();
        throw;
    }
    file.SeekToBegin();
}

// ---- AttributableModel ----

AttributableModel::AttributableModel(std::unique_ptr<AttributeModelHost> modelHost)
    : host(std::move(modelHost)) {}

// Clearing here destroys the groups while the host still exists; their attributes call it from
// their destructors.
AttributableModel::~AttributableModel() { Clear(); }

void AttributableModel::Clear() {
    ids.clear();
    groups.clear();
    nextId = 1;
}

AttributeGroup* AttributableModel::FindGroup(std::u16string_view name) {
    auto it = groups.find(name);
    return it == groups.end() ? nullptr : &it->second;
}

// A new group is built in place in the map, because its attributes keep a pointer to it and would
// be left with a stale one if it were moved.
AttributeGroup& AttributableModel::GetGroup(std::u16string_view name) {
    auto it = groups.find(name);
    if (it != groups.end()) return it->second;
    // Every group hears of moved and deleted records through this model's
    // relocation notice, so a new group needs no place of its own in the
    // pools.
    return groups
        .emplace(std::piecewise_construct, std::forward_as_tuple(name),
                 std::forward_as_tuple(std::u16string(name), this))
        .first->second;
}

// A group that does not exist is created, so a saved state can be restored under a name the model
// no longer holds.
void AttributableModel::RestoreGroup(std::u16string_view name, CFile& file) {
    GetGroup(name).RestoreState(file);
}

CAttribute* AttributableModel::FindAttribute(std::u16string_view groupName,
                                             const AttributableEntity* entity) {
    AttributeGroup* group = FindGroup(groupName);
    return group == nullptr ? nullptr : group->FindAttribute(entity);
}

namespace {

// The id table may lag behind the model: a deleted record keeps its entry. An entry counts only
// while the entity still carries that id and, for pool records, the host reports it live.
bool EntryIsCurrent(const AttributeModelHost& host, std::int32_t id,
                    const AttributableEntity* entity) {
    if (entity == nullptr || entity->id != id) return false;
    return !IsRecordKind(entity->kind) || host.IsRecordLive(*entity);
}

}  // namespace

AttributableEntity* AttributableModel::FindEntity(std::int32_t id) const {
    auto it = ids.find(id);
    if (it == ids.end() || !EntryIsCurrent(*host, id, it->second)) return nullptr;
    return it->second;
}

// Only ever raises the counter, and stops at the largest 32-bit value. The parameter has 64 bits
// so that callers can pass id + 1 for the largest id without overflow.
void AttributableModel::RaiseNextId(std::int64_t id) {
    const std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    if (id > nextId) nextId = static_cast<std::int32_t>(std::min(id, limit));
}

// An id of 0 means the entity's own id, and if that is not positive either, the next free one.
// With nextId 7 a new entity gets 7 and nextId becomes 8; registering id 12 then moves it to 13.
void AttributableModel::RegisterEntity(AttributableEntity* entity, std::int32_t id) {
    if (entity == nullptr) return;
    if (id == 0) id = entity->id;
    if (id <= 0) {
        id = nextId;
        RaiseNextId(std::int64_t{id} + 1);
    }
    entity->id = id;
    auto [it, inserted] = ids.emplace(id, entity);
    // An id held by another entity changes hands only when that entry is out of date; a current
    // holder keeps its place in the table.
    if (!inserted && it->second != entity && !EntryIsCurrent(*host, id, it->second)) {
        it->second = entity;
    }
    RaiseNextId(std::int64_t{id} + 1);
}

// The old entry goes only if it still points at the old entity, since the id may have passed to
// another. The new entity must already carry its id, for it is entered under that.
void AttributableModel::ReplaceEntity(AttributableEntity* oldEntity,
                                      AttributableEntity* newEntity) {
    if (oldEntity != nullptr) {
        auto it = ids.find(oldEntity->id);
        if (it != ids.end() && it->second == oldEntity) ids.erase(it);
    }
    if (newEntity != nullptr && newEntity->id > 0) ids.insert_or_assign(newEntity->id, newEntity);
}

// A negative index yields null for records and is ignored for the model entity, which is stored
// with -1.
AttributableEntity* AttributableModel::EntityAt(std::int32_t kind, std::int32_t index) const {
    if (IsRecordKind(kind)) return index < 0 ? nullptr : host->RecordEntityAt(kind, index);
    if (kind == kEntityModel) return &host->ModelEntity();
    return nullptr;
}

std::int32_t AttributableModel::IndexOfEntity(const AttributableEntity* entity) const {
    if (entity == nullptr || !IsRecordKind(entity->kind)) return -1;
    return host->RecordIndexOf(*entity);
}

// A null attribute removes the entity's present one. The entity leaves its old attribute before it
// joins the new one, because the group's index holds one attribute per entity.
void AttributableModel::SetAttribute(std::u16string_view groupName, AttributableEntity* entity,
                                     CAttribute* attribute) {
    if (entity == nullptr) return;
    AttributeGroup* group = FindGroup(groupName);
    // This also refuses any attribute when no group has the given name, since the null group then
    // differs from the attribute's own.
    if (attribute != nullptr && attribute->GetGroup() != group) throw ComError(E_INVALIDARG);
    CAttribute* old = group == nullptr ? nullptr : group->FindAttribute(entity);
    // Covers both setting the same attribute again and removing one that is not there; neither
    // opens an operation.
    if (old == attribute) return;
    OperationScope operation(*host, AttributeOperationId::kSetEntityAttribute);
    IUnknown* held = nullptr;
    // When both attributes share one value object, removing the entity from the old one could
    // release its last reference before the new one adds its own. The object is held across the
    // two steps.
    if (old != nullptr && attribute != nullptr && old->GetValueObject() != nullptr &&
        old->GetValueObject() == attribute->GetValueObject()) {
        held = old->GetValueObject();
        held->AddRef();
    }
    if (old != nullptr) old->RemoveEntity(entity);
    if (attribute != nullptr) attribute->AddEntity(entity);
    if (held != nullptr) held->Release();
}

// Does not delete the attribute directly: ClearUsers gives back the object's references, and the
// attribute ends if that lets the object go.
void AttributableModel::RemoveAttribute(CAttribute* attribute) {
    if (attribute == nullptr) return;
    OperationScope operation(*host, AttributeOperationId::kRemoveAttribute);
    attribute->ClearUsers();
}

void AttributableModel::RemoveGroupAttributes(std::u16string_view groupName) {
    AttributeGroup* group = FindGroup(groupName);
    if (group == nullptr) return;
    OperationScope operation(*host, AttributeOperationId::kRemoveGroupAttributes);
    // Walks the snapshot from Attributes, as ClearUsers may delete the attribute it is called on.
    for (CAttribute* attribute : group->Attributes()) attribute->ClearUsers();
}

// Only a move updates the id table. A removed record's entry stays, and EntryIsCurrent filters it
// out on lookup and on writing.
void AttributableModel::OnRelocated(AttributableEntity* from, AttributableEntity* to) {
    if (to != nullptr) ReplaceEntity(from, to);
    for (auto& [name, group] : groups) group.OnRelocated(from, to);
}

// Counts by the same test that WriteGroups uses to choose what it writes, so the two agree on the
// number of groups.
std::int32_t AttributableModel::CountGroups() const {
    return static_cast<std::int32_t>(std::count_if(groups.begin(), groups.end(), [](auto& entry) {
        return entry.second.AttributeCount() > 0;
    }));
}

// The entries are gathered first because their number precedes them and is known only after the
// outdated ones are dropped. Two entries take 28 bytes: 8 for count and next id, then 10 each.
void AttributableModel::WriteIds(BinaryWriter& out) const {
    struct Entry {
        std::int32_t id;
        std::int32_t kind;
        std::int32_t index;
    };
    std::vector<Entry> entries;
    const RecordLookupScope lookups(*host);
    for (const auto& [id, entity] : ids) {
        if (!EntryIsCurrent(*host, id, entity)) continue;
        if (entity->kind == kEntityModel) {
            entries.push_back(Entry{id, kEntityModel, -1});
            continue;
        }
        const std::int32_t position = IndexOfEntity(entity);
        // A live record that the host cannot name by index is left out, as a reader could not find
        // it again.
        if (position >= 0) entries.push_back(Entry{id, entity->kind, position});
    }
    out.WriteI32(static_cast<std::int32_t>(entries.size()));
    out.WriteI32(nextId);
    for (const Entry& entry : entries) {
        out.WriteI32(entry.id);
        out.WriteU16(static_cast<std::uint16_t>(entry.kind));
        out.WriteI32(entry.index);
    }
}

void AttributableModel::ReadIds(BinaryReader& in) {
    // Older files end before the table: count 0 and next id 1.
    if (in.BytesRemaining() == 0) {
        RaiseNextId(1);
        return;
    }
    // A table that begins must be whole: entries lost to a cut would come
    // back under new ids at the next save, and the attributes that name
    // them by id would lose their entities without a word. (A file that
    // ends inside the count is short: end of file.)
    const std::int32_t count = in.ReadI32();
    const std::int32_t next = in.ReadI32();
    // The next id has been read by now, so the remaining bytes are those for entries. With 25
    // left, a count of 2 passes and 3 is refused, as is any negative count.
    if (count < 0 || std::uint64_t(std::uint32_t(count)) > in.BytesRemaining() / kIdEntryBytes) {
        ThrowBadIndex(in.GetPath(), "the entity-id table counts " + std::to_string(count) +
                                        " entries, but the file holds " +
                                        std::to_string(in.BytesRemaining() / kIdEntryBytes));
    }
    // Raised before the entries are registered, so an entry without a positive id cannot be given
    // a number below the stored next id.
    RaiseNextId(next);
    const RecordLookupScope lookups(*host);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t id = in.ReadI32();
        const std::int32_t kind = in.ReadI16();
        const std::int32_t position = in.ReadI32();
        // An entry whose entity cannot be found is dropped; its fields have been read, so the next
        // entry starts in the right place.
        if (AttributableEntity* entity = EntityAt(kind, position)) RegisterEntity(entity, id);
    }
}

// Writes all names first and then all bodies in the same order, leaving out groups without
// attributes. The number of groups is not written here, yet ReadGroups needs it from its caller.
void AttributableModel::WriteGroups(BinaryWriter& out) const {
    std::vector<const AttributeGroup*> written;
    for (const auto& [name, group] : groups) {
        if (group.AttributeCount() > 0) written.push_back(&group);
    }
    for (const AttributeGroup* group : written) WriteCountedString(out, group->GetName());
    // One run spans all the groups; the runs that WriteBody opens nest inside it.
    const RecordLookupScope lookups(*host);
    for (const AttributeGroup* group : written) group->WriteBody(out);
}

void AttributableModel::ReadGroups(BinaryReader& in, std::int32_t groupCount) {
    // A negative count turns into a huge one, -1 into 4294967295, which CheckFits refuses unless
    // the file really has room for that many names.
    const auto count = static_cast<std::uint32_t>(groupCount);
    CheckFits(in, count, kMinNameBytes);
    std::vector<AttributeGroup*> read;
    read.reserve(count);
    // The group pointers are kept while further groups are added, so the map must not move its
    // elements on insertion.
    for (std::uint32_t i = 0; i < count; ++i) read.push_back(&GetGroup(ReadCountedString(in)));
    const RecordLookupScope lookups(*host);
    for (AttributeGroup* group : read) group->ReadBody(in);
}

// ---- Values and strings of the attribute blocks ----

void WriteCountedString(BinaryWriter& out, std::u16string_view text) {
    // The count is in 16-bit units, not bytes, and no terminator is written.
    out.WriteU32(static_cast<std::uint32_t>(text.size()));
    for (char16_t unit : text) out.WriteU16(static_cast<std::uint16_t>(unit));
}

std::u16string ReadCountedString(BinaryReader& in) {
    const std::uint32_t count = in.ReadU32();
    // Checked before the bytes are read, so a damaged count cannot ask for a huge buffer.
    CheckFits(in, count, 2);
    const std::vector<std::uint8_t> bytes = in.ReadBytes(std::size_t{count} * 2);
    std::u16string text(count, u'\0');
    for (std::size_t i = 0; i < count; ++i) {
        // The low byte comes first: the bytes 0x34 0x12 give the unit 0x1234.
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return text;
}

// Strings go out as type and counted text, anything else as type and a block of fixed size.
// ReadAttributeValue chooses its branch by that leading type.
void WriteAttributeValue(BinaryWriter& out, const VARIANT& value) {
    if (value.vt == VT_BSTR) {
        out.WriteU16(VT_BSTR);
        WriteCountedString(out, BstrView(value.bstrVal));
        return;
    }
    std::uint8_t bytes[kVariantFileBytes];
    // Anything but a plain value (object, array, reference) goes out as the
    // empty value: the bytes are then all zero.
    const HRESULT hr = VariantToBytes16(value, bytes);
    out.WriteU16(hr == S_OK ? value.vt : static_cast<VARTYPE>(VT_EMPTY));
    out.WriteBytes(bytes, sizeof bytes);
}

void ReadAttributeValue(BinaryReader& in, VARIANT* dest) {
    const VARTYPE type = in.ReadU16();
    if (type == VT_BSTR) {
        const std::u16string text = ReadCountedString(in);
        // Cuts the text at its first null unit. Without one, find returns npos and min picks the
        // full size; five units with a null in third place give a length of 2.
        const std::size_t length = std::min(text.find(u'\0'), text.size());
        BSTR string = SysAllocStringLen(text.data(), static_cast<unsigned>(length));
        if (string == nullptr) throw ComError(E_OUTOFMEMORY);
        // The new string is allocated before the old value is cleared, so running out of memory
        // leaves the destination as it was. If clearing fails, the string is still owned here and
        // must be freed.
        const HRESULT hr = VariantClear(dest);
        if (FAILED(hr)) {
            SysFreeString(string);
            throw ComError(hr);
        }
        dest->vt = VT_BSTR;
        // From here the variant owns the string and frees it when it is cleared.
        dest->bstrVal = string;
        return;
    }
    std::uint8_t bytes[kVariantFileBytes];
    in.ReadBytes(bytes, sizeof bytes);
    // The block repeats the type in its first two bytes, low byte first, which allows a check
    // against the leading type.
    const auto embedded = static_cast<VARTYPE>(bytes[0] | (bytes[1] << 8));
    // Only plain values come from a file; a type that could carry a pointer
    // (or bytes that contradict the leading type) leave the value empty.
    if (embedded != type || FAILED(VariantFromBytes16(bytes, dest))) {
        const HRESULT hr = VariantClear(dest);
        if (FAILED(hr)) throw ComError(hr);
    }
}

}  // namespace ModelSpace

#pragma once
// Attributes: named automation values that clients hang on the vertices,
// edges and blocks of a model and on the model itself.
//
// An attribute (CAttribute) is one value shared by a set of entities (its
// users). Attributes of one name form a group (AttributeGroup); an entity
// uses at most one attribute per group. The model's AttributableModel keeps
// the groups by name and a table that gives every entity a stable id, so
// that automation can name entities across edits, squeezes and saves.
//
// Undo. Every change of a group saves the whole group first through the
// host's SaveGroupState (SaveAttributeGroupState, once per operation); the
// undo history restores a group from that copy with RestoreState. Value and
// user changes that clients ask for run inside their own undoable operation
// (AttributeOperation).
//
// Relocation. The record pools tell one entity observer when a record moves
// to another slot or goes away: the attribute model. It re-keys its id table
// and forwards the notice to every group, so every group, not only the
// newest, drops deleted users and follows moved ones.
//
// Files. Two blocks of the model file hold attributes: the attribute-links
// block (the id table, WriteIds/ReadIds) and the attribute-groups block
// (WriteGroups/ReadGroups). Both are little-endian; entities are named by
// (kind, pool index). Only plain values are ever read from a file: a value
// whose type would hold a pointer (object, array, reference) is read as
// empty, and the writer writes such values as empty.
//
// COM failures (a failed value copy, a string that could not be allocated,
// a null value pointer) are raised as ComError (platform/com/com_error.h).
//
// Everything here runs on the GUI thread.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/mem_pool.h"
#include "model/attributable_entity.h"
#include "base/observer.h"
#include "platform/com/com_error.h"
#include "platform/com/variant.h"

class BinaryReader;
class BinaryWriter;
class CFile;

namespace ModelSpace {

class CModelDocImpl;
class AttributeGroup;
class AttributableModel;

// Entity kinds (AttributableEntity::kind).
inline constexpr std::int32_t kEntityNode = 0;
inline constexpr std::int32_t kEntityEdge = 1;
inline constexpr std::int32_t kEntityArea = 2;
inline constexpr std::int32_t kEntityModel = -1;

// Shape kinds of the automation surface (CAttribute::ListUsers).
inline constexpr std::int32_t kShapeArea = 0;
inline constexpr std::int32_t kShapeEdge = 1;
inline constexpr std::int32_t kShapeNode = 2;

// Resource ids naming the undoable attribute operations.
namespace AttributeOperationId {
inline constexpr int kRemoveAttribute = 32150;
inline constexpr int kRemoveGroupAttributes = 32151;
inline constexpr int kSetValue = 32152;
inline constexpr int kSetEntityAttribute = 32153;
}  // namespace AttributeOperationId

// What the attribute model needs of its document. The document supplies an
// implementation (DocumentAttributeHost, model/attribute_host.h); tests
// supply their own.
class AttributeModelHost {
  public:
    virtual ~AttributeModelHost() = default;

    // The entity of the live record at running index `index` of the vertex
    // (kind 0), edge (1) or area (2) pool; null when the index is negative,
    // beyond the pool or names a free slot.
    virtual AttributableEntity* RecordEntityAt(std::int32_t kind, std::int32_t index) const = 0;
    // The running pool index of the record that embeds `entity` (kinds 0, 1,
    // 2); -1 when there is none.
    virtual std::int32_t RecordIndexOf(const AttributableEntity& entity) const = 0;
    // Whether the record that embeds `entity` is live in its pool now.
    virtual bool IsRecordLive(const AttributableEntity& entity) const = 0;
    // The document's own entity (kind -1).
    virtual AttributableEntity& ModelEntity() = 0;

    // Brackets a run of record lookups (the three calls above) that the
    // attribute blocks of a save or load, or an undo copy of a group, make
    // for every entity: the host may answer them from tables built once for
    // the run instead of searching its pools per call. The answers are the
    // same as outside a run. Runs nest; every Begin is paired with one End.
    virtual void BeginRecordLookups() {}
    virtual void EndRecordLookups() {}

    // Opens an AttributeOperation named `nameId` in the document's default
    // edit context; EndOperation closes it. Every BeginOperation is paired
    // with one EndOperation, also when the change in between throws.
    virtual void BeginOperation(int nameId) = 0;
    virtual void EndOperation() = 0;
    // The recording hook: saves a copy of the whole group into the current
    // undo entry once per operation (SaveAttributeGroupState).
    virtual void SaveGroupState(AttributeGroup& group) = 0;
};

// One user of an attribute as the automation surface sees it.
struct AttributeUser {
    std::int32_t shapeKind;  // kShapeArea, kShapeEdge, kShapeNode
    AttributableEntity* entity;
};

// One attribute: a value shared by a set of entities. Lives in its group's
// pool. The automation object that represents it (if any) is held with one
// reference per user, so it lives as long as entities use the attribute;
// that object watches the attribute through the single observer slot.
class CAttribute final : public SinglyPointableObject<CAttribute> {
  public:
    explicit CAttribute(AttributeGroup* owner);
    // Saves the group, tells the observer, clears the users (releasing their
    // object references) and empties the value.
    ~CAttribute();
    CAttribute(const CAttribute&) = delete;
    CAttribute& operator=(const CAttribute&) = delete;

    SlotType& GetObserverList() override { return observer; }

    AttributeGroup* GetGroup() const { return group; }
    const VARIANT& GetValue() const { return value; }
    IUnknown* GetValueObject() const { return object; }
    const std::set<AttributableEntity*>& Users() const { return users; }

    // An undoable change of the value (operation 32152). A reference value
    // is stored as the value it points to, so the attribute never keeps a
    // pointer into a caller's memory. Throws ComError(E_POINTER) for null
    // (no operation is opened then) and ComError with the copy's failure.
    void SetValue(const VARIANT* newValue);
    // Saves the group; the entity uses this attribute (the group index keeps
    // an existing entry), and the object gains one reference.
    void AddEntity(AttributableEntity* entity);
    // Saves the group; the entity stops using this attribute, and the
    // object loses one reference. The release comes last: when it destroys
    // the automation object, that object may destroy this attribute.
    void RemoveEntity(AttributableEntity* entity);
    // Saves the group and removes every user (index entries and object
    // references). The object is held meanwhile; its final release comes
    // last, after which this attribute may be gone.
    void ClearUsers();
    // Binds the automation object: the same object changes nothing; a new
    // one takes one reference per user from the old one. Null (the bound
    // object is being destroyed, which happens only when no user holds it)
    // tells the observer and drops the object; an attribute then left
    // without object and users is destroyed: the caller must not use it
    // afterwards.
    void SetValueObject(IUnknown* newObject);
    // Appends one (shape kind, entity) pair per user; the model's own entity
    // is left out.
    void ListUsers(std::vector<AttributeUser>& out) const;
    // Enters (user, this) into the group index for each user.
    void IndexUsers();

    // Record head, as every pooled model item has: flag word and undo stamp.
    std::uint16_t flags = 0;
    std::int16_t undoStamp = 0;

  private:
    friend class AttributeGroup;

    std::set<AttributableEntity*> users;
    Variant value;
    AttributeGroup* group;
    IUnknown* object = nullptr;
    SlotType observer = nullptr;
};

// The attributes of one name, with the index that tells which attribute an
// entity uses. Owned by the attribute model; lives until the model goes.
class AttributeGroup : public Observer<RelocationData<AttributableEntity>> {
  public:
    static constexpr unsigned kChunkBytes = 2048;

    AttributeGroup(std::u16string groupName, AttributableModel* owner);
    // Destroys every attribute, then the index.
    ~AttributeGroup() override;
    AttributeGroup(const AttributeGroup&) = delete;
    AttributeGroup& operator=(const AttributeGroup&) = delete;

    const std::u16string& GetName() const { return name; }
    AttributableModel* GetModel() const { return model; }
    AttributeModelHost& Host() const;

    // The attribute the entity uses in this group, or null.
    CAttribute* FindAttribute(const AttributableEntity* entity) const;
    // A new attribute with empty value, no users and no object, after the
    // group is saved. It stays until it has neither users nor object after
    // its object was cleared (CAttribute::SetValueObject) or the group is
    // restored or destroyed.
    CAttribute* NewAttribute();
    // Saves the group and destroys the attribute.
    void DestroyAttribute(CAttribute* attribute);
    std::int32_t AttributeCount() const { return attributes.GetCount(); }
    // The attributes in pool order.
    std::vector<CAttribute*> Attributes() const;

    // Empties the index and re-enters the users of every attribute.
    void RebuildIndex();

    // The relocation notice: with `to` null the attribute that `from` uses
    // drops it; otherwise that attribute drops `from` and takes `to`, its
    // object kept alive across the exchange.
    void OnRelocated(AttributableEntity* from, AttributableEntity* to);
    void Notify(RelocationData<AttributableEntity> event) override {
        OnRelocated(event.oldAddress, event.newAddress);
    }

    // The group's own serialisation (the body it has in the groups block):
    // attribute count, then each attribute in pool order (value, users).
    // Users go out ordered by (kind, pool index), so the bytes depend only
    // on the model, never on where its records happen to lie in memory.
    void WriteBody(BinaryWriter& out) const;
    // Saves the group and appends the attributes of a body, then rebuilds
    // the index. Users that name no entity, or an entity that already uses
    // an attribute of this group, are left out. A short body throws the
    // end-of-file file exception (14).
    void ReadBody(BinaryReader& in);

    // The undo history's copy of the group: SaveState writes the body into
    // `file` at its position. RestoreState (saving the group first, which
    // has no effect while undo runs) destroys every attribute, reads the
    // body from the start of `file`, moves the file back to its start so
    // the same copy can be read again, and rebuilds the index.
    void SaveState(CFile& file) const;
    void RestoreState(CFile& file);

    // Operation number in which the group was last saved for undo
    // (SaveAttributeGroupState saves the whole group once per operation).
    std::int16_t undoStamp = 0;

  private:
    friend class CAttribute;

    std::u16string name;
    AttributableModel* model;
    MemPoolC<CAttribute> attributes;
    std::map<const AttributableEntity*, CAttribute*> index;
};

// The attributes of one model: its groups by name and its entity-id table.
class AttributableModel : public Observer<RelocationData<AttributableEntity>> {
  public:
    using GroupMap = std::map<std::u16string, AttributeGroup, std::less<>>;

    // A model over `host` (owned), with no groups, no ids and next id 1.
    explicit AttributableModel(std::unique_ptr<AttributeModelHost> host);
    // The attribute model of a model document (model/attribute_host.cpp):
    // the document's pools, entity, operations and undo hook.
    explicit AttributableModel(CModelDocImpl* document);
    // Empties the id table and destroys every group.
    ~AttributableModel() override;
    // The same, keeping the model: no groups, no ids, next id 1 (a document
    // emptied before it loads another file).
    void Clear();
    AttributableModel(const AttributableModel&) = delete;
    AttributableModel& operator=(const AttributableModel&) = delete;

    AttributeModelHost& Host() const { return *host; }

    AttributeGroup* FindGroup(std::u16string_view name);
    // The group of that name, made (empty) when there is none.
    AttributeGroup& GetGroup(std::u16string_view name);
    const GroupMap& Groups() const { return groups; }
    GroupMap& Groups() { return groups; }
    // The undo history's restore of a group from its saved copy (the group
    // is made when it does not exist).
    void RestoreGroup(std::u16string_view name, CFile& file);

    // The attribute the entity uses in the named group, or null.
    CAttribute* FindAttribute(std::u16string_view groupName, const AttributableEntity* entity);

    // The entity with that id, or null. An entry whose record is no longer
    // live, or no longer carries the id (its slot was reused), answers null.
    AttributableEntity* FindEntity(std::int32_t id) const;
    // Gives the entity an id and enters it into the table. Nothing for null.
    // Id 0 takes the entity's own id; an id then 0 or negative is replaced by
    // the next free one. An existing live entry for the id stays; one whose
    // record is gone is replaced. The next id becomes at least id + 1.
    void RegisterEntity(AttributableEntity* entity, std::int32_t id = 0);
    // Removes the entry of the old entity's id (when it still names the old
    // entity) and enters the new entity under its own id.
    void ReplaceEntity(AttributableEntity* oldEntity, AttributableEntity* newEntity);
    // Kind 0, 1, 2: the entity of the live record at that pool index (null
    // when there is none); kind -1: the model's own entity; other kinds null.
    AttributableEntity* EntityAt(std::int32_t kind, std::int32_t index) const;
    // The pool index of a record's entity; -1 for the model's entity and
    // for null.
    std::int32_t IndexOfEntity(const AttributableEntity* entity) const;
    std::int32_t GetNextId() const { return nextId; }
    // Raises the next id to at least `id` (the copy operator's pasted ids).
    void RaiseNextId(std::int64_t id);
    const std::map<std::int32_t, AttributableEntity*>& Ids() const { return ids; }

    // Undoable (operation 32153): the entity uses `attribute` (null: none)
    // in the named group. Nothing when it uses it already. Throws
    // ComError(E_INVALIDARG) when the attribute belongs to another group.
    void SetAttribute(std::u16string_view groupName, AttributableEntity* entity,
                      CAttribute* attribute);
    // Undoable (operation 32150): the attribute loses every user.
    void RemoveAttribute(CAttribute* attribute);
    // Undoable (operation 32151): every attribute of the group loses every
    // user. Nothing for an unknown group.
    void RemoveGroupAttributes(std::u16string_view groupName);

    // The relocation notice of the record pools: with a new place the id
    // entry follows the entity (a removal keeps it, so undo can bring the
    // record back under its id); then every group is told.
    void OnRelocated(AttributableEntity* from, AttributableEntity* to);
    void Notify(RelocationData<AttributableEntity> event) override {
        OnRelocated(event.oldAddress, event.newAddress);
    }

    // Number of groups that hold at least one attribute (the groups the
    // groups block holds).
    std::int32_t CountGroups() const;

    // The attribute-links block: count, next id, then (id, kind, pool
    // index) for every live entry with a pool index and for the model's own
    // entity, in id order.
    void WriteIds(BinaryWriter& out) const;
    // Reads the attribute-links block. A file that ends right before it
    // (older files) reads as an empty table; one that ends inside it, or a
    // count of entries the file does not hold, is damage
    // (CArchiveException badIndex with the path). Entries that name no
    // entity are skipped.
    void ReadIds(BinaryReader& in);
    // The attribute-groups block: names of the groups with attributes (name
    // order), then their bodies in the same order.
    void WriteGroups(BinaryWriter& out) const;
    // Reads `groupCount` groups (the count the file header carries). Counts
    // and lengths beyond what the file holds, and short reads, throw the
    // end-of-file file exception (14).
    void ReadGroups(BinaryReader& in, std::int32_t groupCount);

  private:
    std::unique_ptr<AttributeModelHost> host;
    GroupMap groups;
    std::map<std::int32_t, AttributableEntity*> ids;
    std::int32_t nextId = 1;
};

// Counted wide string of the attribute blocks: a 32-bit count n, then n
// UTF-16 code units, no terminator.
void WriteCountedString(BinaryWriter& out, std::u16string_view text);
// A count beyond what the file holds throws the end-of-file exception.
std::u16string ReadCountedString(BinaryReader& in);

// A value as the attribute blocks hold it: the type (16-bit), then a string
// as a counted wide string, any other plain value as its 16-byte form, and
// values holding an object, an array or a reference as the empty value.
void WriteAttributeValue(BinaryWriter& out, const VARIANT& value);
// Reads a value into *dest (released first). A string is read up to its
// first zero character. A 16-byte value whose type is not a plain value, or
// differs from the leading type, is read as empty. Throws ComError when a
// string cannot be allocated.
void ReadAttributeValue(BinaryReader& in, VARIANT* dest);

}  // namespace ModelSpace

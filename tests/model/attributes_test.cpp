/*
 * Tests the attribute model against a small fake document: attributes shared by entities, ids,
 * automation objects, the two file blocks and the restoring of a group. The model owns the host,
 * which holds three record pools and the model's own entity, while the fixture keeps a plain
 * pointer to look inside. Calls run both ways: the model asks the host to resolve records and to
 * log operations, and the pools notify the model when a record moves or is deleted. The file tests
 * compare written bytes with hand-built ones, then feed such bytes to a fresh model. The pools
 * must be hooked to the model before records are removed or squeezed, or ids and users would keep
 * old addresses.
 */
#include "model/attributes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/binary_io.h"
#include "platform/com/bstr.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"

namespace {

using ModelSpace::AttributableEntity;
using ModelSpace::AttributableModel;
using ModelSpace::AttributeGroup;
using ModelSpace::AttributeModelHost;
using ModelSpace::AttributeUser;
using ModelSpace::CAttribute;
using Bytes = std::vector<std::uint8_t>;

// A pooled record as the model's records begin: flag word, stamp, spare word,
// then the entity.
struct FakeRecord {
    std::uint16_t flags;
    std::int16_t undoStamp;
    std::uint32_t spare;
    AttributableEntity entity;
};

// A squeezable pool of fake records that tells the entity observer of moves
// and deletions, as the model's record pools do.
class FakePool : public SqueezablePool<FakeRecord, MemPoolC<FakeRecord>> {
  public:
    explicit FakePool(std::int32_t kind) : SqueezablePool(256), m_kind(kind) {}

    // Sets the kind and nothing else, because the host later uses entity.kind to pick the pool a
    // record belongs to. The id is left for RegisterEntity or ReadIds to fill.
    FakeRecord* Add() {
        FakeRecord* record = New();
        record->entity.kind = m_kind;
        return record;
    }
    // A null second address in the notice means deletion. The observer is told before Free, while
    // the entity still holds its id and kind, so the model can drop it from its id table and its
    // groups.
    void Remove(FakeRecord* record) {
        if (entityObserver) entityObserver->Notify({&record->entity, nullptr});
        Free(record);
    }
    // Called for a record that changes slots. The copy comes first, so when the observer gets the
    // old and new addresses the destination already carries the entity's id and kind.
    void MoveItem(void* destination, void* source) override {
        auto* d = static_cast<FakeRecord*>(destination);
        auto* s = static_cast<FakeRecord*>(source);
        *d = *s;
        if (entityObserver) entityObserver->Notify({&s->entity, &d->entity});
    }
    // Steps back from the entity to the start of the record that contains it. This works solely
    // for entities inside a FakeRecord; the host's modelEntity stands alone and must not be
    // passed.
    static FakeRecord* RecordOf(const AttributableEntity& entity) {
        auto* bytes = reinterpret_cast<const std::byte*>(&entity) - offsetof(FakeRecord, entity);
        return reinterpret_cast<FakeRecord*>(const_cast<std::byte*>(bytes));
    }

    // Not owned, and null until Fixture points it at the model; without it, moves and removals go
    // unreported.
    Observer<RelocationData<AttributableEntity>>* entityObserver = nullptr;

  private:
    std::int32_t m_kind;
};

// The document side: three pools, the model's own entity, an operation log
// and an undo stand-in that keeps the first copy of each group per
// operation, the way the undo history does.
class FakeHost : public AttributeModelHost {
  public:
    // The kinds equal the array positions, so pools[entity.kind] finds the owning pool. The
    // model's own entity has kind -1 and lies in no pool.
    FakeHost() : pools{FakePool(0), FakePool(1), FakePool(2)} { modelEntity.kind = -1; }

    // The kind must be 0, 1 or 2, as it indexes the array directly. A slot for which the pool has
    // no record, or whose record lies before the pool's mark, yields null.
    AttributableEntity* RecordEntityAt(std::int32_t kind, std::int32_t index) const override {
        const FakePool& pool = pools[kind];
        auto* record = pool.At(index);
        if (record == nullptr || pool.IsBeforeMark(record)) return nullptr;
        return &record->entity;
    }
    // Like IsRecordLive, this needs an entity from one of the pools, since it goes from the entity
    // back to its record. The model's own entity with kind -1 has to be handled by the caller.
    std::int32_t RecordIndexOf(const AttributableEntity& entity) const override {
        return pools[entity.kind].IndexOf(FakePool::RecordOf(entity));
    }
    bool IsRecordLive(const AttributableEntity& entity) const override {
        const FakePool& pool = pools[entity.kind];
        const FakeRecord* record = FakePool::RecordOf(entity);
        return pool.IndexOf(record) >= 0 && !pool.IsBeforeMark(record);
    }
    AttributableEntity& ModelEntity() override { return modelEntity; }
    // A new stamp per operation lets SaveGroupState tell a group already saved in this operation
    // from one last saved earlier. Operations do not nest here: open is a plain flag that the next
    // EndOperation clears.
    void BeginOperation(int nameId) override {
        ++stamp;
        operations.push_back(nameId);
        open = true;
    }
    void EndOperation() override {
        open = false;
        ++ended;
    }
    // Counts the call first, then copies the group only inside an open operation and once per
    // stamp. The caller must call it before changing the group, because SaveState captures what
    // the group holds at that moment.
    void SaveGroupState(AttributeGroup& group) override {
        ++saveCalls;
        if (!open || group.undoStamp == stamp) return;
        group.undoStamp = static_cast<std::int16_t>(stamp);
        auto file = std::make_unique<CMemFile>(1024);
        group.SaveState(*file);
        // Rewound so that a later RestoreGroup starts reading at the first byte of the copy.
        file->SeekToBegin();
        // try_emplace leaves an existing entry alone, so a group's earliest copy survives later
        // operations until a test clears the map.
        saved.try_emplace(group.GetName(), std::move(file));
    }

    // Mutable because the const lookups above hand out non-const entities.
    mutable FakePool pools[3];
    AttributableEntity modelEntity;
    std::vector<int> operations;
    int ended = 0;
    int saveCalls = 0;
    int stamp = 0;
    bool open = false;
    std::map<std::u16string, std::unique_ptr<CMemFile>> saved;
};

// A model over a fake document with `nodes` vertices, `edges` edges and
// `areas` areas; the model's own entity registered first, then every record.
struct Fixture {
    // Ids follow the order of registration: the model's entity gets 1, then come vertices, edges
    // and areas, so counts of 2, 1 and 1 give the vertices 2 and 3, the edge 4 and the area 5.
    // With registerRecords false the records exist without ids, which lets a test see the ids a
    // file assigns.
    explicit Fixture(int nodes = 3, int edges = 2, int areas = 1, bool registerRecords = true) {
        auto owned = std::make_unique<FakeHost>();
        // Taken before ownership moves into the model; the pointer is valid as long as the model
        // lives.
        host = owned.get();
        model = std::make_unique<AttributableModel>(std::move(owned));
        for (FakePool& pool : host->pools) pool.entityObserver = model.get();
        model->RegisterEntity(&host->modelEntity);
        int counts[3] = {nodes, edges, areas};
        for (int kind = 0; kind < 3; ++kind) {
            for (int i = 0; i < counts[kind]; ++i) {
                FakeRecord* record = host->pools[kind].Add();
                records[kind].push_back(record);
                if (registerRecords) model->RegisterEntity(&record->entity);
            }
        }
    }
    // Goes by the address the record had when it was added. After a squeeze this can be a slot the
    // record has left, so tests then take the entity from the pool instead.
    AttributableEntity* E(int kind, int i) { return &records[kind][i]->entity; }

    FakeHost* host;
    std::unique_ptr<AttributableModel> model;
    std::vector<FakeRecord*> records[3];
};

// An automation object that counts references and lives on the stack.
struct CountedObject : IUnknown {
    long refs = 1;
    HRESULT QueryInterface(const IID&, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return static_cast<unsigned long>(++refs); }
    unsigned long Release() override { return static_cast<unsigned long>(--refs); }
};

Variant MakeI4(std::int32_t v) { return Variant(v); }

// Runs one write call against an empty memory file and returns the bytes up to the file's length,
// ready to compare with a hand-built vector.
Bytes Written(const std::function<void(BinaryWriter&)>& write) {
    CMemFile file;
    BinaryWriter out(file);
    write(out);
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

// Little-endian byte helpers for the hand-written expectations.
void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first: 0x12345678 becomes 78 56 34 12. Negative numbers arrive as their two's
// complement, so -1 is written as four FF bytes.
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutZeros(Bytes& b, std::size_t n) { b.insert(b.end(), n, 0); }

// ---- Attributes, groups, ids ----

TEST(AttributesTest, AttributeIsSharedByEntitiesAndListsThem) {
    Fixture f;
    AttributeGroup& group = f.model->GetGroup(u"Colour");
    CAttribute* red = group.NewAttribute();
    Variant seven = MakeI4(7);
    red->SetValue(&seven);
    f.model->SetAttribute(u"Colour", f.E(0, 0), red);
    f.model->SetAttribute(u"Colour", f.E(1, 1), red);
    f.model->SetAttribute(u"Colour", f.E(2, 0), red);
    f.model->SetAttribute(u"Colour", &f.host->modelEntity, red);

    for (AttributableEntity* e : {f.E(0, 0), f.E(1, 1), f.E(2, 0), &f.host->modelEntity}) {
        EXPECT_EQ(f.model->FindAttribute(u"Colour", e), red);
    }
    EXPECT_EQ(f.model->FindAttribute(u"Colour", f.E(0, 1)), nullptr);
    EXPECT_EQ(f.model->FindAttribute(u"Size", f.E(0, 0)), nullptr);
    EXPECT_EQ(red->GetValue().vt, VT_I4);
    EXPECT_EQ(red->GetValue().lVal, 7);

    std::vector<AttributeUser> users;
    red->ListUsers(users);
    std::map<const AttributableEntity*, int> shapes;
    for (const AttributeUser& u : users) shapes[u.entity] = u.shapeKind;
    // Keyed by entity, the map would also fold a user listed twice into one entry.
    EXPECT_EQ(shapes.size(), 3u);  // the model's own entity is left out
    EXPECT_EQ(shapes[f.E(0, 0)], ModelSpace::kShapeNode);
    EXPECT_EQ(shapes[f.E(1, 1)], ModelSpace::kShapeEdge);
    EXPECT_EQ(shapes[f.E(2, 0)], ModelSpace::kShapeArea);

    // One operation per change, each closed.
    EXPECT_EQ(f.host->operations, (std::vector<int>{32152, 32153, 32153, 32153, 32153}));
    EXPECT_EQ(f.host->ended, 5);
}

TEST(AttributesTest, SettingTheAttributeAnEntityUsesRecordsNothing) {
    Fixture f;
    CAttribute* a = f.model->GetGroup(u"G").NewAttribute();
    f.model->SetAttribute(u"G", f.E(0, 0), a);
    const std::size_t before = f.host->operations.size();
    f.model->SetAttribute(u"G", f.E(0, 0), a);
    f.model->SetAttribute(u"G", f.E(0, 1), nullptr);      // uses none, set to none
    f.model->SetAttribute(u"Other", f.E(0, 1), nullptr);  // unknown group
    EXPECT_EQ(f.host->operations.size(), before);
}

// An entity uses at most one attribute of a group, so setting b must also take the entity out of
// a's users. The abandoned attribute has no automation object and therefore stays in the group
// with an empty user set.
TEST(AttributesTest, MovingAnEntityToAnotherAttributeOfTheGroup) {
    Fixture f;
    AttributeGroup& group = f.model->GetGroup(u"G");
    CAttribute* a = group.NewAttribute();
    CAttribute* b = group.NewAttribute();
    f.model->SetAttribute(u"G", f.E(0, 0), a);
    f.model->SetAttribute(u"G", f.E(0, 0), b);
    EXPECT_EQ(group.FindAttribute(f.E(0, 0)), b);
    EXPECT_TRUE(a->Users().empty());
    EXPECT_EQ(b->Users().size(), 1u);
    f.model->SetAttribute(u"G", f.E(0, 0), nullptr);
    EXPECT_EQ(group.FindAttribute(f.E(0, 0)), nullptr);
    EXPECT_TRUE(b->Users().empty());
    // An attribute of another group is refused.
    CAttribute* other = f.model->GetGroup(u"H").NewAttribute();
    EXPECT_THROW(f.model->SetAttribute(u"G", f.E(0, 0), other), ComError);
}

TEST(AttributesTest, GroupsByNameInUtf16Order) {
    Fixture f;
    EXPECT_EQ(f.model->FindGroup(u"b"), nullptr);
    AttributeGroup& b = f.model->GetGroup(u"b");
    EXPECT_EQ(&f.model->GetGroup(u"b"), &b);
    EXPECT_EQ(f.model->FindGroup(u"b"), &b);
    f.model->GetGroup(u"\uFF21");      // fullwidth A: one unit 0xFF21
    f.model->GetGroup(u"\U0001F600");  // a surrogate pair starting 0xD83D
    f.model->GetGroup(u"B");
    std::vector<std::u16string> names;
    for (const auto& [name, group] : f.model->Groups()) names.push_back(group.GetName());
    // The order compares 16-bit units, not code points: 0x0042, 0x0062, 0xD83D, 0xFF21. By code
    // point the emoji U+1F600 would come after U+FF21, so this pair tells the two orders apart.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"B", u"b", u"\U0001F600", u"\uFF21"}));
}

TEST(AttributesTest, RegisterEntityHandsOutIds) {
    Fixture f(4, 0, 0);  // model 1, nodes 2..5
    EXPECT_EQ(f.host->modelEntity.id, 1);
    EXPECT_EQ(f.E(0, 0)->id, 2);
    EXPECT_EQ(f.E(0, 3)->id, 5);
    EXPECT_EQ(f.model->GetNextId(), 6);
    EXPECT_EQ(f.model->FindEntity(1), &f.host->modelEntity);
    EXPECT_EQ(f.model->FindEntity(3), f.E(0, 1));
    EXPECT_EQ(f.model->FindEntity(6), nullptr);

    struct Row {
        const char* name;
        std::int32_t ownId;
        std::int32_t given;
        std::int32_t expectId;
        std::int32_t expectNext;
    };
    // The rows share one model and depend on their order, as each starts from the counter the
    // previous one left; the first starts at 6. A given id of 0 means the entity's own id is used,
    // and an id that is not positive is replaced by the counter. So after own id 50 the counter is
    // 51, and the next row, with two zeros, receives 51 and leaves 52.
    const Row rows[] = {
        {"explicit id raises the counter", 0, 40, 40, 41},
        {"id 0 takes the entity's own id", 50, 0, 50, 51},
        {"own id 0 gets the next id", 0, 0, 51, 52},
        {"negative own id gets the next id", -3, 0, 52, 53},
        {"negative given id gets the next id", 0, -9, 53, 54},
        {"id below the counter keeps the counter", 0, 10, 10, 54},
        {"largest id saturates the counter", 0, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeRecord* record = f.host->pools[0].Add();
        record->entity.id = row.ownId;
        f.model->RegisterEntity(&record->entity, row.given);
        EXPECT_EQ(record->entity.id, row.expectId);
        EXPECT_EQ(f.model->GetNextId(), row.expectNext);
        EXPECT_EQ(f.model->FindEntity(row.expectId), &record->entity);
    }
    // An id in use stays with its entity.
    FakeRecord* late = f.host->pools[0].Add();
    f.model->RegisterEntity(&late->entity, 3);
    EXPECT_EQ(f.model->FindEntity(3), f.E(0, 1));
    f.model->RegisterEntity(nullptr, 5);  // nothing for null
}

TEST(AttributesTest, IdsAndEveryGroupFollowRelocationAndRemoval) {
    Fixture f(4, 0, 0);
    CAttribute* a = f.model->GetGroup(u"First").NewAttribute();
    CAttribute* b = f.model->GetGroup(u"Second").NewAttribute();
    // Vertices 1 and 3 use an attribute in both groups. One of them will be deleted and the other
    // moved, so a single setup covers both kinds of notice.
    for (int i : {1, 3}) {
        f.model->SetAttribute(u"First", f.E(0, i), a);
        f.model->SetAttribute(u"Second", f.E(0, i), b);
    }
    const std::int32_t id1 = f.E(0, 1)->id;
    const std::int32_t id2 = f.E(0, 2)->id;
    const std::int32_t id3 = f.E(0, 3)->id;

    // Remove vertices 0 and 1, then squeeze: 2 and 3 move to slots 0 and 1.
    FakePool& pool = f.host->pools[0];
    pool.Remove(f.records[0][0]);
    pool.Remove(f.records[0][1]);
    EXPECT_EQ(f.model->FindEntity(id1), nullptr);  // gone from the model
    EXPECT_EQ(a->Users().size(), 1u);              // both groups dropped it
    EXPECT_EQ(b->Users().size(), 1u);
    // Squeezing reaches MoveItem for the records that change slots, and its notice is what lets
    // the model replace the old addresses.
    pool.Squeeze();
    // The squeeze fills slots 0 and 1; each record keeps its id.
    ASSERT_EQ(pool.GetCount(), 2);
    AttributableEntity* moved2 = &pool.At(0)->entity;
    AttributableEntity* moved3 = &pool.At(1)->entity;
    // The test does not rely on which survivor lands in which slot; it sorts the two out by id
    // before checking anything else.
    if (moved2->id != id2) std::swap(moved2, moved3);
    ASSERT_EQ(moved2->id, id2);
    ASSERT_EQ(moved3->id, id3);
    ASSERT_NE(moved3, f.E(0, 3));  // vertex 3 did move
    EXPECT_EQ(f.model->FindEntity(id2), moved2);
    EXPECT_EQ(f.model->FindEntity(id3), moved3);
    EXPECT_EQ(f.model->FindEntity(id1), nullptr);
    // Every group follows the move, not only the newest one.
    EXPECT_EQ(f.model->FindAttribute(u"First", moved3), a);
    EXPECT_EQ(f.model->FindAttribute(u"Second", moved3), b);
    EXPECT_EQ(f.model->FindAttribute(u"First", moved2), nullptr);
    EXPECT_EQ(a->Users(), (std::set<AttributableEntity*>{moved3}));
    EXPECT_EQ(b->Users(), (std::set<AttributableEntity*>{moved3}));
    // A round trip through the pool index: the index taken from the new address must lead back to
    // the same entity. The model's own entity has no slot and answers -1.
    EXPECT_EQ(f.model->EntityAt(0, f.model->IndexOfEntity(moved3)), moved3);
    EXPECT_EQ(f.model->IndexOfEntity(&f.host->modelEntity), -1);
}

// The fake host indexes its pools by kind without a check, so the model has to turn away kinds 3
// and -2 itself. It must also answer kind -1 with its own entity, whatever the index, since no
// pool holds that entity.
TEST(AttributesTest, EntityAtNamesOnlyLiveRecordsOfKnownKinds) {
    Fixture f(2, 1, 1);
    f.host->pools[0].Remove(f.records[0][1]);
    struct Row {
        const char* name;
        std::int32_t kind;
        std::int32_t index;
        AttributableEntity* expect;
    };
    const Row rows[] = {
        {"vertex 0", 0, 0, f.E(0, 0)},
        {"freed vertex slot", 0, 1, nullptr},
        {"beyond the vertex pool", 0, 2, nullptr},
        {"far beyond the pool", 0, 1 << 30, nullptr},
        {"negative index", 1, -1, nullptr},
        {"edge 0", 1, 0, f.E(1, 0)},
        {"area 0", 2, 0, f.E(2, 0)},
        {"the model, any index", -1, 12345, &f.host->modelEntity},
        {"unknown kind 3", 3, 0, nullptr},
        {"unknown kind -2", -2, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(f.model->EntityAt(row.kind, row.index), row.expect);
    }
}

// ---- The automation object and the observer ----

TEST(AttributesTest, ObjectReferencesFollowUsers) {
    Fixture f;
    AttributeGroup& group = f.model->GetGroup(u"G");
    CAttribute* a = group.NewAttribute();
    f.model->SetAttribute(u"G", f.E(0, 0), a);
    f.model->SetAttribute(u"G", f.E(0, 1), a);
    CountedObject object;
    a->SetValueObject(&object);
    // References are counted per user, not per attribute: 1 from the test plus 2 users makes 3,
    // and a third user makes 4.
    EXPECT_EQ(object.refs, 3);  // the test's own and one per user
    f.model->SetAttribute(u"G", f.E(0, 2), a);
    EXPECT_EQ(object.refs, 4);
    a->AddEntity(f.E(0, 2));  // already a user: no new reference
    EXPECT_EQ(object.refs, 4);
    CountedObject other;
    a->SetValueObject(&other);  // the references move to the new object
    EXPECT_EQ(object.refs, 1);
    EXPECT_EQ(other.refs, 4);
    // Removing the attribute gives back the three user references, leaving the test's own, and
    // logs operation 32150.
    f.model->RemoveAttribute(a);
    EXPECT_EQ(other.refs, 1);
    EXPECT_TRUE(a->Users().empty());
    EXPECT_EQ(group.FindAttribute(f.E(0, 0)), nullptr);
    EXPECT_EQ(f.host->operations.back(), 32150);
}

TEST(AttributesTest, LastUserGoesThenObjectGoesThenAttributeGoes) {
    Fixture f;
    AttributeGroup& group = f.model->GetGroup(u"G");
    CAttribute* a = group.NewAttribute();
    f.model->SetAttribute(u"G", f.E(0, 0), a);
    // The watcher turns null when the attribute is destroyed, which lets the test notice the
    // deletion without touching the attribute.
    SingleObservingPointer<CAttribute> watcher(a);
    CountedObject object;
    a->SetValueObject(&object);
    f.model->SetAttribute(u"G", f.E(0, 0), nullptr);
    EXPECT_EQ(group.AttributeCount(), 1);  // kept: the object still holds it
    EXPECT_EQ(watcher.Get(), a);
    // With no users left, the object was the last thing keeping the attribute, so clearing it
    // destroys the attribute. From here on the pointer a dangles and just the watcher may be
    // asked.
    a->SetValueObject(nullptr);  // the automation object goes away
    EXPECT_EQ(group.AttributeCount(), 0);
    EXPECT_EQ(watcher.Get(), nullptr);

    // Without object, the last user leaving keeps the attribute.
    CAttribute* b = group.NewAttribute();
    f.model->SetAttribute(u"G", f.E(0, 1), b);
    f.model->SetAttribute(u"G", f.E(0, 1), nullptr);
    EXPECT_EQ(group.AttributeCount(), 1);
}

TEST(AttributesTest, DestroyingTheModelReleasesObjectsAndClearsObservers) {
    // Both are declared outside the block so they can still be examined once the fixture, and the
    // model with it, is gone.
    CountedObject object;
    SingleObservingPointer<CAttribute> watcher;
    {
        Fixture f;
        CAttribute* a = f.model->GetGroup(u"G").NewAttribute();
        f.model->SetAttribute(u"G", f.E(0, 0), a);
        f.model->SetAttribute(u"G", f.E(1, 0), a);
        a->SetValueObject(&object);
        watcher.Assign(a);
        EXPECT_EQ(object.refs, 3);
    }
    EXPECT_EQ(object.refs, 1);
    EXPECT_EQ(watcher.Get(), nullptr);
}

TEST(AttributesTest, SetValueFailuresAndReferenceValues) {
    Fixture f;
    CAttribute* a = f.model->GetGroup(u"G").NewAttribute();
    try {
        a->SetValue(nullptr);
        FAIL() << "null value accepted";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    // The null check comes before the operation is opened, so a refused call leaves no entry in
    // the log.
    EXPECT_TRUE(f.host->operations.empty());

    // A reference is stored as the value it points to.
    std::int32_t target = 41;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &target;
    a->SetValue(&byRef);
    // Changing the source after the call shows that the number itself was stored: the attribute
    // must still read 41.
    target = 99;
    EXPECT_EQ(a->GetValue().vt, VT_I4);
    EXPECT_EQ(a->GetValue().lVal, 41);

    // A copy that fails raises its own error and still closes the operation.
    VARIANT bad;
    VariantInit(&bad);
    // A type the variant copy refuses, used to make the copy fail while an operation may already
    // be open.
    bad.vt = 0x0FFF;
    EXPECT_THROW(a->SetValue(&bad), ComError);
    EXPECT_EQ(f.host->ended, static_cast<int>(f.host->operations.size()));
}

// ---- The two file blocks ----

// Model 1, vertices 2 and 3, edge 4, area 5; groups:
// "A": "hi" used by vertex 0; 0x12345678 used by vertex 1.
// "B": 1.5 used by edge 0; an object value used by the model itself.
// "C": no attributes (not written).
struct ObjectHolder {
    CountedObject object;  // outlives the model, whose values hold it
};
// The order of the bases matters. They are built left to right and destroyed in reverse, so the
// model in Fixture lets go of the object while ObjectHolder still exists.
struct FileFixture : ObjectHolder, Fixture {
    FileFixture() : Fixture(2, 1, 1) {
        CAttribute* hi = model->GetGroup(u"A").NewAttribute();
        Variant text(std::u16string_view(u"hi"));
        hi->SetValue(&text);
        model->SetAttribute(u"A", E(0, 0), hi);
        CAttribute* number = model->GetGroup(u"A").NewAttribute();
        Variant i4 = MakeI4(0x12345678);
        number->SetValue(&i4);
        model->SetAttribute(u"A", E(0, 1), number);
        CAttribute* real = model->GetGroup(u"B").NewAttribute();
        Variant r8(1.5);
        real->SetValue(&r8);
        model->SetAttribute(u"B", E(1, 0), real);
        CAttribute* obj = model->GetGroup(u"B").NewAttribute();
        Variant dispatch(static_cast<IUnknown*>(&object));
        obj->SetValue(&dispatch);
        model->SetAttribute(u"B", &host->modelEntity, obj);
        // Asking for an unknown group creates it. It has no attributes, so CountGroups reports 2
        // and the written block does not mention it.
        model->GetGroup(u"C");
    }
};

// Layout of the links block: the count and the next id, four bytes each, then ten bytes per entry
// for id, kind (two bytes) and pool index. The five entries make 8 + 50 = 58 bytes. The model's
// own kind -1 and index -1 appear as 0xFFFF and 0xFFFFFFFF.
Bytes ExpectedIds() {
    Bytes b;
    Put32(b, 5);  // count
    Put32(b, 6);  // next id
    const std::uint32_t entries[][3] = {
        {1, 0xFFFF, 0xFFFFFFFF}, {2, 0, 0}, {3, 0, 1}, {4, 1, 0}, {5, 2, 0}};
    for (const auto& e : entries) {
        Put32(b, e[0]);
        Put16(b, e[1]);
        Put32(b, e[2]);
    }
    return b;
}

// The names of the written groups come first, each a length in units plus its UTF-16 units. The
// groups follow in the same order: attribute count, then for each attribute its value, user count
// and users. The number of groups is not part of the block, so a reader must be told it.
Bytes ExpectedGroups() {
    Bytes b;
    Put32(b, 1), Put16(b, 'A');  // names
    Put32(b, 1), Put16(b, 'B');
    // Group A: two attributes.
    Put32(b, 2);
    // A string is type 8, its length in units and the units, with no terminator.
    Put16(b, 8), Put32(b, 2), Put16(b, 'h'), Put16(b, 'i');  // "hi"
    Put32(b, 1), Put16(b, 0), Put32(b, 0);                   // vertex 0
    // Values other than strings take 18 bytes: the type, then a 16-byte variant image that repeats
    // the type, has six zero bytes and ends with eight bytes of payload. An I4 fills the first
    // four payload bytes.
    Put16(b, 3), Put16(b, 3), PutZeros(b, 6), Put32(b, 0x12345678), PutZeros(b, 4);
    Put32(b, 1), Put16(b, 0), Put32(b, 1);  // vertex 1
    // Group B: two attributes.
    Put32(b, 2);
    // 1.5 as a double is 0x3FF8000000000000, so in little-endian order six zero bytes precede the
    // 0x3FF8.
    Put16(b, 5), Put16(b, 5), PutZeros(b, 6), PutZeros(b, 6), Put16(b, 0x3FF8);  // 1.5
    Put32(b, 1), Put16(b, 1), Put32(b, 0);                                       // edge 0
    Put16(b, 0), PutZeros(b, 16);                         // the object, written empty
    Put32(b, 1), Put16(b, 0xFFFF), Put32(b, 0xFFFFFFFF);  // the model itself
    return b;
}

TEST(AttributeFileTest, BlocksAreWrittenByteExact) {
    FileFixture f;
    EXPECT_EQ(f.model->CountGroups(), 2);
    EXPECT_EQ(Written([&](BinaryWriter& w) { f.model->WriteIds(w); }), ExpectedIds());
    EXPECT_EQ(Written([&](BinaryWriter& w) { f.model->WriteGroups(w); }), ExpectedGroups());
}

// Users go out by (kind, pool index), not in the order of their addresses:
// here the areas' chunk is made before the edges' and those before the
// vertices', and the vertices' second chunk may take memory below their
// first (a block of a chunk's size is let go just before it is made).
TEST(AttributeFileTest, UsersAreWrittenByKindAndIndexWhateverTheirAddresses) {
    Fixture f(0, 0, 0);
    FakeRecord* area = f.host->pools[2].Add();
    FakeRecord* edge = f.host->pools[1].Add();
    FakePool& vertices = f.host->pools[0];
    // The size and alignment meant to match a chunk request, so that the allocator may hand the
    // freed block to the second chunk. The test holds whether or not it does, as the expected
    // bytes rest on pool indexes alone.
    const std::size_t chunkBytes =
        MemPool::kChunkHeaderBytes + vertices.ChunkSize() - MemPool::kLogicalChunkHeader;
    void* hole = ::operator new (chunkBytes, std::align_val_t{MemPool::kSlotAlignment});
    std::vector<FakeRecord*> v;
    const auto perChunk = static_cast<int>(vertices.ElementsPerChunk());
    // Adds perChunk - 1 records, leaving one slot of the first chunk free. With the two added
    // below, v holds perChunk + 1 vertices and its last one has index perChunk.
    for (int i = 0; i + 1 < perChunk; ++i) v.push_back(vertices.Add());
    ::operator delete (hole, std::align_val_t{MemPool::kSlotAlignment});
    v.push_back(vertices.Add());  // the last slot: the second chunk is made now
    v.push_back(vertices.Add());  // index perChunk, in the second chunk

    CAttribute* a = f.model->GetGroup(u"U").NewAttribute();
    Variant seven = MakeI4(7);
    a->SetValue(&seven);
    // The users are attached in an order unlike the expected one, so the order of insertion cannot
    // pass for the sorted order.
    for (AttributableEntity* user : {&v.back()->entity, &edge->entity, &area->entity,
                                     &v.front()->entity, &f.host->modelEntity}) {
        f.model->SetAttribute(u"U", user, a);
    }
    Bytes expected;
    Put32(expected, 1), Put16(expected, 'U');
    Put32(expected, 1);
    Put16(expected, 3), Put16(expected, 3), PutZeros(expected, 6), Put32(expected, 7);
    PutZeros(expected, 4);
    Put32(expected, 5);
    // Kinds sort as signed numbers: the model's -1 comes before vertex kind 0, although it is
    // written as 0xFFFF. Within kind 0, index 0 comes before index perChunk.
    const std::uint32_t users[][2] = {
        {0xFFFF, 0xFFFFFFFF}, {0, 0}, {0, static_cast<std::uint32_t>(perChunk)}, {1, 0}, {2, 0}};
    for (const auto& u : users) Put16(expected, u[0]), Put32(expected, u[1]);
    EXPECT_EQ(Written([&](BinaryWriter& w) { f.model->WriteGroups(w); }), expected);
}

TEST(AttributeFileTest, IdsOfRemovedRecordsAreNotWritten) {
    FileFixture f;
    // The pool is not squeezed, so the other vertex keeps index 1. The next id stays 6, as a
    // removed entity's id is not handed out again.
    f.host->pools[0].Remove(f.records[0][0]);  // vertex id 2, slot 0
    Bytes expected;
    Put32(expected, 4);
    Put32(expected, 6);
    const std::uint32_t entries[][3] = {{1, 0xFFFF, 0xFFFFFFFF}, {3, 0, 1}, {4, 1, 0}, {5, 2, 0}};
    for (const auto& e : entries)
        Put32(expected, e[0]), Put16(expected, e[1]), Put32(expected, e[2]);
    EXPECT_EQ(Written([&](BinaryWriter& w) { f.model->WriteIds(w); }), expected);
}

// A links block without entries, as a model without ids writes it.
Bytes NoIds() {
    Bytes b;
    Put32(b, 0);
    Put32(b, 1);
    return b;
}

// Reads both blocks into a fresh model over the same record layout.
struct Reader {
    // Reading happens in the constructor, so a damaged block throws while the Reader is being
    // built and tests for damage construct it inside their try. The two blocks lie back to back in
    // one file: ReadGroups goes on where ReadIds stopped. Users are named by kind and pool index,
    // so groups can be read even when the links block has no entries.
    explicit Reader(const Bytes& ids, const Bytes& groups, std::int32_t groupCount)
        : fresh(2, 1, 1, false) {
        // Fresh records have no ids yet: only the model's own is registered.
        Bytes all = ids;
        all.insert(all.end(), groups.begin(), groups.end());
        file.Attach(all);
        BinaryReader in(file, "model.mod");
        fresh.model->ReadIds(in);
        fresh.model->ReadGroups(in, groupCount);
    }
    Fixture fresh;
    CMemFile file;
};

TEST(AttributeFileTest, BlocksReadBack) {
    Reader r(ExpectedIds(), ExpectedGroups(), 2);
    AttributableModel& m = *r.fresh.model;
    EXPECT_EQ(r.fresh.E(0, 0)->id, 2);
    EXPECT_EQ(r.fresh.E(2, 0)->id, 5);
    EXPECT_EQ(m.FindEntity(4), r.fresh.E(1, 0));
    EXPECT_EQ(m.GetNextId(), 6);

    CAttribute* hi = m.FindAttribute(u"A", r.fresh.E(0, 0));
    ASSERT_NE(hi, nullptr);
    EXPECT_EQ(hi->GetValue().vt, VT_BSTR);
    EXPECT_EQ(BstrView(hi->GetValue().bstrVal), u"hi");
    CAttribute* number = m.FindAttribute(u"A", r.fresh.E(0, 1));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->GetValue().vt, VT_I4);
    EXPECT_EQ(number->GetValue().lVal, 0x12345678);
    CAttribute* real = m.FindAttribute(u"B", r.fresh.E(1, 0));
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->GetValue().vt, VT_R8);
    EXPECT_EQ(real->GetValue().dblVal, 1.5);
    CAttribute* obj = m.FindAttribute(u"B", &r.fresh.host->modelEntity);
    ASSERT_NE(obj, nullptr);
    // The object was written as an empty value. Its attribute and user still come back, with
    // nothing but the value lost.
    EXPECT_EQ(obj->GetValue().vt, VT_EMPTY);
    EXPECT_EQ(m.CountGroups(), 2);
    // Both blocks must be consumed to the last byte, since whatever follows them in a file would
    // otherwise be read from the wrong place.
    EXPECT_EQ(r.file.GetPosition(), r.file.GetLength());
}

// A groups block of one group "G" holding one attribute whose value part is
// `value` and whose users are `users` (kind, index pairs).
Bytes OneAttribute(const Bytes& value, const std::vector<std::pair<int, std::int32_t>>& users) {
    Bytes b;
    Put32(b, 1), Put16(b, 'G');
    Put32(b, 1);
    b.insert(b.end(), value.begin(), value.end());
    Put32(b, static_cast<std::uint32_t>(users.size()));
    for (auto [kind, index] : users) Put16(b, static_cast<std::uint32_t>(kind)), Put32(b, index);
    return b;
}

// Builds the 18-byte form of a value with its two type fields set apart, so a test can make them
// disagree. The payload goes out low half first, like a 64-bit little-endian number.
Bytes RawValue(std::uint32_t leadingType, std::uint32_t embeddedType, std::uint64_t payload) {
    Bytes b;
    Put16(b, leadingType);
    Put16(b, embeddedType);
    PutZeros(b, 6);
    Put32(b, static_cast<std::uint32_t>(payload));
    Put32(b, static_cast<std::uint32_t>(payload >> 32));
    return b;
}

// A pointer stored in a file has no meaning in the process that reads it, so object, by-reference
// and array types must come back empty, as must a value whose two type fields differ. The
// attribute and its user are kept in these cases. A string ends at its first zero: the three units
// a, 0, b read back as "a".
TEST(AttributeFileTest, OnlyPlainValuesAreTakenFromAFile) {
    struct Row {
        const char* name;
        Bytes value;
        VARTYPE expectType;
        std::int64_t expectBits;
    };
    // Stands in for an address in the payload; a reader that took it as a string or an object
    // would go on to use that address.
    const std::uint64_t pointer = 0x00007FFF12345678ull;
    Bytes withZero;
    Put16(withZero, 8), Put32(withZero, 3), Put16(withZero, 'a'), Put16(withZero, 0),
        Put16(withZero, 'b');
    const Row rows[] = {
        {"I4", RawValue(3, 3, 0xFFFFFFFE), VT_I4, -2},
        {"BOOL", RawValue(11, 11, 0xFFFF), VT_BOOL, -1},
        {"dispatch pointer", RawValue(9, 9, pointer), VT_EMPTY, 0},
        {"unknown pointer", RawValue(13, 13, pointer), VT_EMPTY, 0},
        {"by-reference I4", RawValue(0x4003, 0x4003, pointer), VT_EMPTY, 0},
        {"array of I4", RawValue(0x2003, 0x2003, pointer), VT_EMPTY, 0},
        {"string planted as raw bytes", RawValue(3, 8, pointer), VT_EMPTY, 0},
        {"raw string type", RawValue(0x4008, 0x4008, pointer), VT_EMPTY, 0},
        {"leading type contradicts bytes", RawValue(5, 3, 7), VT_EMPTY, 0},
        {"unknown type", RawValue(0x0FFF, 0x0FFF, 7), VT_EMPTY, 0},
        {"string with embedded zero", withZero, VT_BSTR, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reader r(NoIds(), OneAttribute(row.value, {{0, 0}}), 1);
        CAttribute* a = r.fresh.model->FindAttribute(u"G", r.fresh.E(0, 0));
        ASSERT_NE(a, nullptr);
        const VARIANT& v = a->GetValue();
        EXPECT_EQ(v.vt, row.expectType);
        // The expected bits are compared just for numbers and booleans: payload 0xFFFFFFFE reads
        // as -2 and 0xFFFF as -1. For strings the text is checked instead.
        if (row.expectType == VT_I4) {
            EXPECT_EQ(v.lVal, row.expectBits);
        } else if (row.expectType == VT_BOOL) {
            EXPECT_EQ(v.boolVal, row.expectBits);
        } else if (row.expectType == VT_BSTR) {
            EXPECT_EQ(BstrView(v.bstrVal), u"a");
        }
    }
}

TEST(AttributeFileTest, UsersThatNameNoEntityAreLeftOut) {
    struct Row {
        const char* name;
        std::vector<std::pair<int, std::int32_t>> users;
        std::size_t expectUsers;
    };
    // The fresh model has vertices 0 and 1, edge 0 and area 0. A user that names nothing is
    // dropped without stopping the read, so in the row with kinds 7 and 0 vertex 1 still arrives,
    // and a repeated user counts once.
    const Row rows[] = {
        {"vertex and edge", {{0, 0}, {1, 0}}, 2},       {"unknown kind", {{7, 0}, {0, 1}}, 1},
        {"index beyond the pool", {{0, 2}, {2, 0}}, 1}, {"negative index", {{1, -4}}, 0},
        {"the model, kind 0xFFFF", {{0xFFFF, -1}}, 1},  {"same entity twice", {{0, 0}, {0, 0}}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reader r(NoIds(), OneAttribute(RawValue(0, 0, 0), row.users), 1);
        AttributeGroup* g = r.fresh.model->FindGroup(u"G");
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->AttributeCount(), 1);
        EXPECT_EQ(g->Attributes()[0]->Users().size(), row.expectUsers);
        EXPECT_EQ(r.fresh.model->GetNextId(), 2);  // missing links block: unchanged
    }
}

TEST(AttributeFileTest, AnEntityClaimedByTwoAttributesKeepsTheFirst) {
    Bytes b;
    Put32(b, 1), Put16(b, 'G');
    Put32(b, 2);
    // Two attributes, valued 10 and 20, both name vertex 0. The first one read keeps the vertex;
    // the second still enters the group, but without users.
    for (std::uint32_t value : {10u, 20u}) {
        Bytes v = RawValue(3, 3, value);
        b.insert(b.end(), v.begin(), v.end());
        Put32(b, 1), Put16(b, 0), Put32(b, 0);
    }
    Reader r(NoIds(), b, 1);
    CAttribute* a = r.fresh.model->FindAttribute(u"G", r.fresh.E(0, 0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetValue().lVal, 10);
    EXPECT_TRUE(r.fresh.model->FindGroup(u"G")->Attributes()[1]->Users().empty());
}

TEST(AttributeFileTest, TruncatedGroupsBlockRaisesEndOfFile) {
    const Bytes full = ExpectedGroups();
    // Tries each proper prefix of the block, from empty up to one byte short. The links block in
    // front is complete, so the exception must come from the groups.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        try {
            Reader r(NoIds(), Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)),
                     2);
            ADD_FAILURE() << "no exception";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
            EXPECT_EQ(e.m_strFileName, "model.mod");
        }
    }
}

// A count or length larger than the file can hold must end as an end-of-file error. Another
// exception, such as a failed allocation, would escape the catch and fail the test.
TEST(AttributeFileTest, OversizedCountsRaiseEndOfFile) {
    struct Row {
        const char* name;
        Bytes groups;
        std::int32_t groupCount;
    };
    Bytes hugeName;
    Put32(hugeName, 0x7FFFFFFF);
    Put16(hugeName, 'x');
    Bytes hugeAttributes;
    Put32(hugeAttributes, 1), Put16(hugeAttributes, 'G'), Put32(hugeAttributes, 0xFFFFFFFF);
    Bytes hugeUsers = OneAttribute(RawValue(0, 0, 0), {});
    // Cuts off the user count of 0 that OneAttribute wrote, to put a huge one in its place.
    hugeUsers.resize(hugeUsers.size() - 4);
    Put32(hugeUsers, 0x40000000);
    Put16(hugeUsers, 0);
    Bytes hugeString;
    // 0x80000000 units of two bytes are 2^32 bytes, a size that would wrap to 0 in 32-bit
    // arithmetic.
    Put32(hugeString, 1), Put16(hugeString, 'G'), Put32(hugeString, 1), Put16(hugeString, 8),
        Put32(hugeString, 0x80000000u);
    const Row rows[] = {
        {"group count beyond the file", {}, 0x7FFFFFFF},
        {"negative group count", {}, -1},
        {"name length beyond the file", hugeName, 1},
        {"attribute count beyond the file", hugeAttributes, 1},
        {"user count beyond the file", hugeUsers, 1},
        {"string length beyond the file", hugeString, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            Reader r(NoIds(), row.groups, row.groupCount);
            ADD_FAILURE() << "no exception";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        }
    }
}

TEST(AttributeFileTest, AMissingLinksBlockIsAnOlderFileAndACutOneIsDamage) {
    const Bytes full = ExpectedIds();
    {
        SCOPED_TRACE("the file ends before the table");
        Reader r({}, {}, 0);
        EXPECT_EQ(r.fresh.model->GetNextId(), 2);
        EXPECT_EQ(r.fresh.E(0, 0)->id, 0);
    }
    // Every cut inside the table (in its count: end of file; in its
    // entries: damage), and counts the file does not hold.
    std::vector<std::pair<std::string, Bytes>> damaged;
    // The first 8 of the 58 bytes are the count and the next id. Cuts 1 to 7 must raise end of
    // file; cuts 8 to 57 leave a readable count of 5 with too few entries behind it and must raise
    // badIndex.
    for (std::size_t cut = 1; cut < full.size(); ++cut)
        damaged.emplace_back("cut at " + std::to_string(cut),
                             Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
    Bytes tooMany = full;
    // The count's low byte comes first, so this turns 5 into 6: six entries need 60 bytes and 50
    // are there.
    tooMany[0] = 6;
    damaged.emplace_back("count one beyond the entries", tooMany);
    Bytes negative = full;
    // The highest byte of the count, which makes it 0x80000005 and so negative as a signed number.
    negative[3] = 0x80;
    damaged.emplace_back("negative count", negative);
    for (const auto& [name, ids] : damaged) {
        SCOPED_TRACE(name);
        try {
            Reader r(ids, {}, 0);
            ADD_FAILURE() << "read";
        } catch (const CArchiveException& e) {
            EXPECT_GE(ids.size(), 8u) << "a file that ends inside the count is short";
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            EXPECT_EQ(e.m_strFileName, "model.mod");
        } catch (const CFileException& e) {
            EXPECT_LT(ids.size(), 8u) << "a count the file does not hold is damage";
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        }
    }
    // The whole table names vertices 0, 1, edge 0 and area 0 with ids 2..5.
    Reader r(full, {}, 0);
    EXPECT_EQ(r.fresh.model->GetNextId(), 6);
    EXPECT_EQ(r.fresh.E(2, 0)->id, 5);
}

TEST(AttributeFileTest, LinksEntriesThatNameNoEntityAreSkipped) {
    Bytes ids;
    // Four entries and a next id of 3, which raises the fresh model's counter from 2 to 3. The
    // skipped ids 30 and 31 must not raise it further: edge 0 then gets 3, vertex 1 gets 4 and the
    // counter ends at 5.
    Put32(ids, 4), Put32(ids, 3);
    Put32(ids, 30), Put16(ids, 0), Put32(ids, 9);  // beyond the vertex pool
    Put32(ids, 31), Put16(ids, 5), Put32(ids, 0);  // unknown kind
    Put32(ids, 0), Put16(ids, 1), Put32(ids, 0);   // id 0: a new id for edge 0
    Put32(ids, -7), Put16(ids, 0), Put32(ids, 1);  // negative: a new id too
    Reader r(ids, {}, 0);
    EXPECT_EQ(r.fresh.model->FindEntity(30), nullptr);
    EXPECT_EQ(r.fresh.model->FindEntity(31), nullptr);
    EXPECT_EQ(r.fresh.E(1, 0)->id, 3);
    EXPECT_EQ(r.fresh.E(0, 1)->id, 4);
    EXPECT_EQ(r.fresh.model->GetNextId(), 5);
}

// ---- Undo ----

TEST(AttributeUndoTest, GroupComesBackFromItsCopy) {
    FileFixture f;
    AttributeGroup& a = *f.model->FindGroup(u"A");
    CAttribute* hi = f.model->FindAttribute(u"A", f.E(0, 0));
    // Building the fixture already saved a copy of this group, and SaveGroupState would keep that
    // one. Clearing the map makes room for a copy of the finished group.
    f.host->saved.clear();
    // One operation changes the group twice: value, then users.
    f.host->BeginOperation(32152);
    Variant bye(std::u16string_view(u"bye"));
    hi->AddEntity(f.E(1, 0));
    hi->AddEntity(f.E(2, 0));
    f.host->EndOperation();
    // SetValue opens an operation of its own, so the stamp moves on and the group is saved again.
    // The map keeps the earlier copy, which still has the text "hi" and a single user.
    hi->SetValue(&bye);
    ASSERT_EQ(f.host->saved.count(u"A"), 1u);
    EXPECT_EQ(a.undoStamp, f.host->stamp);

    CMemFile& copy = *f.host->saved[u"A"];
    f.model->RestoreGroup(u"A", copy);
    EXPECT_EQ(copy.GetPosition(), 0u);
    // Looked up again instead of reusing hi, since restoring rebuilds the group's contents from
    // the copy. The group object itself stays, so the reference a remains usable.
    CAttribute* back = f.model->FindAttribute(u"A", f.E(0, 0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(BstrView(back->GetValue().bstrVal), u"hi");
    EXPECT_EQ(back->Users().size(), 1u);
    EXPECT_EQ(f.model->FindAttribute(u"A", f.E(1, 0)), nullptr);
    EXPECT_EQ(f.model->FindAttribute(u"A", f.E(0, 1))->GetValue().lVal, 0x12345678);
    EXPECT_EQ(a.AttributeCount(), 2);
    // The same copy can be read again.
    f.model->RestoreGroup(u"A", copy);
    // Restoring replaces the contents instead of adding to them; otherwise the second pass would
    // leave four attributes. The written bytes then show that group B was not touched.
    EXPECT_EQ(a.AttributeCount(), 2);
    EXPECT_EQ(Written([&](BinaryWriter& w) { f.model->WriteGroups(w); }), ExpectedGroups());
}

}  // namespace

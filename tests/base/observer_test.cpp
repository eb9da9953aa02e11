/*
 * Checks two things: an observer list that is changed from inside its own notification walk, and
 * pointers that observe an object and turn null when it announces its end. Recorders write name
 * and event to a log shared within a test, so the log shows the order of calls, while their
 * actions add, remove or notify in the middle of a walk. The small observables hand out their list
 * or slot through GetObserverList, which is where the pointers join and leave. Order of joining
 * matters throughout, because the newest observer is called first.
 */
#include "base/observer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An observer that logs its calls and runs an optional action during them.
struct Recorder : Observer<int> {
    // The log is borrowed, so it must outlive the last call to this recorder.
    explicit Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void Notify(int event) override {
        // The entry is written before the action runs. Entries of a nested walk therefore follow
        // the call that started it, and a throwing action still leaves its entry.
        log->push_back(name + ":" + std::to_string(event));
        if (action) action();
    }
    std::string name;
    std::vector<std::string>* log;
    // Empty means that the call is only logged.
    std::function<void()> action;
};

// An observable whose implementation adds the pointable part as a second
// base, as the model document does with its interface class.
struct Subject {
    // Makes Subject polymorphic, so a Subject pointer can be examined at run time for a part that
    // only a derived class adds.
    virtual ~Subject() = default;
};
struct SubjectImpl : Subject, MultiPointableObject<Subject> {
    ObserverList<const Subject*> observers;
    ObserverList<const Subject*>& GetObserverList() override { return observers; }
    // Sends the object's own address as the event, which a pointer compares with its target.
    // Nothing is destroyed, so tests can still inspect the list afterwards.
    void Close() { observers.Notify(this); }
};

// An observable that derives from its pointable part directly.
struct Direct : MultiPointableObject<Direct> {
    ObserverList<const Direct*> observers;
    ObserverList<const Direct*>& GetObserverList() override { return observers; }
};

// The single-observer form.
struct Single : SinglyPointableObject<Single> {
    Observer<const Single*>* observer = nullptr;
    // Gives a reference to the pointer itself, so a SingleObservingPointer can take the slot and
    // also set it back to null.
    Observer<const Single*>*& GetObserverList() override { return observer; }
};

TEST(ObserverListTest, NotifiesNewestFirstAndRemovesOutsideWalk) {
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log), c("c", &log);
    ObserverList<int> list;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    list.Notify(1);
    EXPECT_EQ(log, (std::vector<std::string>{"c:1", "b:1", "a:1"}));
    // With no walk running the entry goes at once, so the size is 2 right after this call.
    list.Remove(&b);
    EXPECT_FALSE(list.Contains(&b));
    EXPECT_EQ(list.Size(), 2u);
}

// Each row changes the list from inside the walk; `called` is the order of
// calls in that walk and `after` who is called in the next one.
struct WalkRow {
    const char* name;
    // Takes the list and recorders as arguments because they are built anew for each row. The
    // actions it installs keep references to them.
    std::function<void(ObserverList<int>&, Recorder& a, Recorder& b, Recorder& c, Recorder& d)>
        setUp;
    std::vector<std::string> called;
    std::vector<std::string> after;
    // PendingCount as seen by a, the last observer called.
    std::size_t pendingDuringWalk;
};

TEST(ObserverListTest, ChangesDuringWalk) {
    // List order after setup is c, b, a (d is not on the list).
    const WalkRow rows[] = {
        {"self removal is deferred, observer gone after",
         [](ObserverList<int>& l, Recorder&, Recorder& b, Recorder&, Recorder&) {
             // The walk stands on b at this moment, so the removal waits and a is still reached.
             b.action = [&l, &b] { l.Remove(&b); };
         },
         {"c:1", "b:1", "a:1"},
         {"c:2", "a:2"},
         1},
        {"removing a later observer: still called now, gone after",
         [](ObserverList<int>& l, Recorder& a, Recorder&, Recorder& c, Recorder&) {
             // c is called first. The request for a only waits, so a still logs a:1 in this walk.
             c.action = [&l, &a] { l.Remove(&a); };
         },
         {"c:1", "b:1", "a:1"},
         {"c:2", "b:2"},
         1},
        {"removing an earlier observer: gone after",
         [](ObserverList<int>& l, Recorder& a, Recorder&, Recorder& c, Recorder&) {
             // c has already had its call when a, the last in line, asks for its removal.
             a.action = [&l, &c] { l.Remove(&c); };
         },
         {"c:1", "b:1", "a:1"},
         {"b:2", "a:2"},
         1},
        {"adding during a walk: not called in it, called next time",
         [](ObserverList<int>& l, Recorder&, Recorder& b, Recorder&, Recorder& d) {
             // d goes in front of c while the walk is already at b, so the walk goes on to a
             // without meeting d. An addition does not count as pending.
             b.action = [&l, &d, &b] {
                 l.Add(&d);
                 b.action = nullptr;
             };
         },
         {"c:1", "b:1", "a:1"},
         {"d:2", "c:2", "b:2", "a:2"},
         0},
        {"removing a non-member during a walk finds nothing afterwards",
         [](ObserverList<int>& l, Recorder& a, Recorder&, Recorder&, Recorder& d) {
             // The request counts as pending although d is not on the list; carrying it out later
             // finds no entry.
             a.action = [&l, &d] { l.Remove(&d); };
         },
         {"c:1", "b:1", "a:1"},
         {"c:2", "b:2", "a:2"},
         1},
    };
    for (const WalkRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> log;
        Recorder a("a", &log), b("b", &log), c("c", &log), d("d", &log);
        ObserverList<int> list;
        list.Add(&a);
        list.Add(&b);
        list.Add(&c);
        // Has to come before a.action is wrapped below: two rows set a.action themselves, and the
        // wrapper keeps that action as prev.
        row.setUp(list, a, b, c, d);
        std::size_t pendingSeen = 0;
        // The last observer called sees the pending count of the walk.
        a.action = [&list, &pendingSeen, prev = a.action] {
            // Runs first so that a removal requested by a itself is counted. In the row where a
            // removes c, reading the count earlier would give 0 instead of 1.
            if (prev) prev();
            pendingSeen = list.PendingCount();
            EXPECT_TRUE(list.IsNotifying());
        };
        list.Notify(1);
        EXPECT_EQ(log, row.called);
        EXPECT_EQ(pendingSeen, row.pendingDuringWalk);
        EXPECT_FALSE(list.IsNotifying());
        EXPECT_EQ(list.PendingCount(), 0u);
        log.clear();
        // The second walk must only log; leftover actions would change the list again.
        a.action = b.action = c.action = d.action = nullptr;
        list.Notify(2);
        EXPECT_EQ(log, row.after);
    }
}

TEST(ObserverListTest, RemovingNonMemberOutsideWalkChangesNothing) {
    std::vector<std::string> log;
    Recorder a("a", &log), d("d", &log);
    ObserverList<int> list;
    list.Add(&a);
    list.Remove(&d);
    EXPECT_EQ(list.Size(), 1u);
    EXPECT_TRUE(list.Contains(&a));
}

// The list accepts the same observer twice, and one Remove takes back one Add.
TEST(ObserverListTest, RemoveTakesOnlyFirstOccurrence) {
    std::vector<std::string> log;
    Recorder a("a", &log);
    ObserverList<int> list;
    list.Add(&a);
    list.Add(&a);
    list.Remove(&a);
    EXPECT_EQ(list.Count(&a), 1u);
}

TEST(ObserverListTest, NestedWalkKeepsRemovalsUntilOuterWalkEnds) {
    // b removes itself and makes the list notify again from inside the walk;
    // the inner walk must not carry out the removal while the outer walk
    // still stands on b's node.
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log), c("c", &log);
    ObserverList<int> list;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    int depth = 0;
    b.action = [&] {
        // Only the first call of b starts the inner walk. b is called again inside it, since its
        // removal is still waiting, and the raised depth then stops the recursion.
        if (depth++ == 0) {
            list.Remove(&b);
            list.Notify(9);
            EXPECT_TRUE(list.IsNotifying());
            EXPECT_EQ(list.PendingCount(), 1u);
        }
    };
    list.Notify(1);
    // The outer walk gives c:1 and b:1, the inner one runs through c:9, b:9 and a:9, and the outer
    // one then resumes with a:1.
    EXPECT_EQ(log, (std::vector<std::string>{"c:1", "b:1", "c:9", "b:9", "a:9", "a:1"}));
    EXPECT_FALSE(list.Contains(&b));
    EXPECT_EQ(list.Size(), 2u);
}

TEST(ObserverListTest, ObserverThrowingOutOfWalkStillAppliesRemovals) {
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log);
    ObserverList<int> list;
    list.Add(&a);
    list.Add(&b);
    // b is called before a, so the exception leaves Notify with a not yet called and one removal
    // waiting. The list has to end the walk and apply the removal while the exception passes
    // through.
    b.action = [&] {
        list.Remove(&b);
        throw std::runtime_error("boom");
    };
    EXPECT_THROW(list.Notify(1), std::runtime_error);
    EXPECT_FALSE(list.IsNotifying());
    EXPECT_FALSE(list.Contains(&b));
    EXPECT_TRUE(list.Contains(&a));
}

struct Mover {
    int value = 0;
};

struct RelocationRecorder : Observer<RelocationData<Mover>> {
    void Notify(RelocationData<Mover> d) override { seen.push_back(d); }
    std::vector<RelocationData<Mover>> seen;
};

TEST(ObserverListTest, RelocationFormPassesBothAddresses) {
    ObserverList<RelocationData<Mover>> list;
    RelocationRecorder r;
    list.Add(&r);
    Mover m1, m2;
    // The two-argument form packs old and new address into one RelocationData event.
    list.Notify(&m1, &m2);
    list.Notify(&m2, nullptr);
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[0].oldAddress, &m1);
    EXPECT_EQ(r.seen[0].newAddress, &m2);
    EXPECT_EQ(r.seen[1].oldAddress, &m2);
    EXPECT_EQ(r.seen[1].newAddress, nullptr);
}

TEST(ObservingPointerTest, TwoPointersBothClearedOnClose) {
    SubjectImpl model;
    ObservingPointer<Subject> p, q;
    p.Assign(&model);
    q = &model;
    EXPECT_EQ(model.observers.Size(), 2u);
    model.Close();
    EXPECT_EQ(p.Get(), nullptr);
    EXPECT_EQ(q.Get(), nullptr);
    EXPECT_TRUE(model.observers.IsEmpty());
}

TEST(ObservingPointerTest, ClearedAtOnceAndLeavesListWhenWalkEnds) {
    SubjectImpl model;
    ObservingPointer<Subject> p(&model);
    // A spy placed after p (added first, so called last) sees p already
    // cleared but still on the list while the walk runs.
    struct Spy : Observer<const Subject*> {
        ObservingPointer<Subject>* watched = nullptr;
        SubjectImpl* model = nullptr;
        bool sawCleared = false, sawStillListed = false;
        void Notify(const Subject*) override {
            sawCleared = watched->Get() == nullptr;
            sawStillListed = model->observers.Contains(watched);
        }
    } spy;
    spy.watched = &p;
    spy.model = &model;
    // The constructor has already put p on the list. Leaving now and joining again after the spy
    // puts p in front, so p is cleared before the spy looks.
    p.Assign(nullptr);
    model.observers.Add(&spy);
    p.Assign(&model);
    model.Close();
    EXPECT_TRUE(spy.sawCleared);
    EXPECT_TRUE(spy.sawStillListed);
    EXPECT_FALSE(model.observers.Contains(&p));
    EXPECT_TRUE(model.observers.Contains(&spy));
}

TEST(ObservingPointerTest, NotifyWithOtherObjectKeepsTarget) {
    SubjectImpl model, other;
    ObservingPointer<Subject> p(&model);
    // The event names another object, so p must neither clear itself nor leave the list.
    model.observers.Notify(&other);
    EXPECT_EQ(p.Get(), &model);
    EXPECT_TRUE(model.observers.Contains(&p));
}

TEST(ObservingPointerTest, AssignSequences) {
    SubjectImpl m1, m2;
    ObservingPointer<Subject> p;
    p.Assign(&m1);
    p.Assign(&m1);  // current target: nothing happens
    EXPECT_EQ(m1.observers.Count(&p), 1u);
    p.Assign(&m2);
    EXPECT_FALSE(m1.observers.Contains(&p));
    EXPECT_EQ(m2.observers.Count(&p), 1u);
    // A pointer hands out its target's list itself, not a copy, hence the comparison of addresses.
    EXPECT_EQ(&p.GetObserverList(), &m2.observers);
    p.Assign(nullptr);
    EXPECT_TRUE(m2.observers.IsEmpty());
    EXPECT_EQ(p.Get(), nullptr);
}

TEST(ObservingPointerTest, DestructorLeavesList) {
    Direct d;
    {
        ObservingPointer<Direct> p(&d);
        EXPECT_TRUE(d.observers.Contains(&p));
    }
    EXPECT_TRUE(d.observers.IsEmpty());
}

TEST(ObservingPointerTest, DeletedByLaterObserverDuringWalk) {
    // The pointer is called first and clears itself (removal pending); a
    // later observer then deletes it. The deletion asks for no second
    // removal, and the list ends without the pointer.
    SubjectImpl model;
    struct Dropper : Observer<const Subject*> {
        std::unique_ptr<ObservingPointer<Subject>>* owned = nullptr;
        void Notify(const Subject*) override { owned->reset(); }
    } dropper;
    model.observers.Add(&dropper);
    // Built after the dropper joined, so it is called first. In the other order the dropper would
    // delete it ahead of its own call.
    auto owned = std::make_unique<ObservingPointer<Subject>>(&model);
    dropper.owned = &owned;
    model.Close();
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(model.observers.Size(), 1u);
    EXPECT_TRUE(model.observers.Contains(&dropper));
}

TEST(ObservingPointerTest, TargetWithoutPointablePartIsRefused) {
    // Converts to Subject but brings no observer list, which shows only at run time. The refused
    // Assign leaves the pointer null.
    struct Plain : Subject {
    } plain;
    ObservingPointer<Subject> p;
    EXPECT_THROW(p.Assign(&plain), std::invalid_argument);
    EXPECT_EQ(p.Get(), nullptr);
}

TEST(SingleObservingPointerTest, TakesAndLeavesTheSlot) {
    Single s1, s2;
    SingleObservingPointer<Single> p;
    p.Assign(&s1);
    EXPECT_EQ(s1.observer, &p);
    p.Assign(&s2);
    EXPECT_EQ(s1.observer, nullptr);
    EXPECT_EQ(s2.observer, &p);
    s2.NotifySingleObserver(&s2);
    EXPECT_EQ(p.Get(), nullptr);
    EXPECT_EQ(s2.observer, nullptr);
}

TEST(SingleObservingPointerTest, LeavingDoesNotClearAnotherObserversSlot) {
    Single s;
    SingleObservingPointer<Single> p, q;
    p.Assign(&s);
    q.Assign(&s);  // q takes the slot over
    // The slot now holds q, so p may not empty it on leaving; q would otherwise miss the
    // notification.
    p.Assign(nullptr);
    EXPECT_EQ(s.observer, &q);
    { SingleObservingPointer<Single> r(&s); }
    // r displaced q on construction and found itself in the slot on destruction, so the slot is
    // null. The displaced q is not put back.
    EXPECT_EQ(s.observer, nullptr);
}

}  // namespace

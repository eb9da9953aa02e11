#pragma once
// Observers: objects that follow other objects they do not own.
//
// An observable object owns an ObserverList<E> for each kind of event E it
// sends; observers put themselves on the list and are called, in list order
// (newest first), when the object notifies. An observer may take itself, or
// another observer, off the list while a notification runs: that removal is
// only recorded during the walk and carried out when the outermost walk
// ends, so every list node stays valid while the walk runs.
//
// An observing pointer is an observer that holds one pointer to an
// observable object and clears it when that object announces that it goes
// away (the object notifies its list with its own address). The multi form
// (ObservingPointer<T>) joins the target's ObserverList; the single form
// (SingleObservingPointer<T>) takes the target's one observer slot.
//
// Lists and pointers do not lock: they belong to the GUI thread.

#include <algorithm>
#include <iterator>
#include <list>
#include <stdexcept>
#include <type_traits>

// The observer interface for events of type E.
template <class E>
class Observer {
  public:
    virtual void Notify(E event) = 0;
    virtual ~Observer() = default;
};

// A record that moved from `oldAddress` to `newAddress`; `newAddress` is null
// when the record goes away.
template <class T>
struct RelocationData {
    T* oldAddress = nullptr;
    T* newAddress = nullptr;
};

namespace detail {
struct NotARelocation;
template <class E>
struct IsRelocation : std::false_type {
    using Record = NotARelocation;
};
template <class T>
struct IsRelocation<RelocationData<T>> : std::true_type {
    using Record = T;
};
}  // namespace detail

// The observers of one observable object for one event type. The list does
// not own its observers; destroying it calls no one.
template <class E>
class ObserverList {
  public:
    using ObserverType = Observer<E>;

    ObserverList() = default;
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;
    ~ObserverList() = default;

    // Puts the observer at the head, at once, also during a walk; a running
    // walk does not call an observer added during it.
    void Add(ObserverType* observer) { observers.push_front(observer); }

    // Outside a walk: removes the first occurrence of the observer (nothing
    // when it is not there). During a walk: records the removal, which takes
    // effect when the outermost walk ends.
    void Remove(ObserverType* observer) {
        if (notifying) {
            pending.push_back(observer);
        } else {
            EraseFirst(observer);
        }
    }

    // Calls every observer on the list with the event, from the head.
    // Observers removed during the walk but placed after the walk's position
    // are still called in this walk; they are gone once Notify returns. A
    // notification started from inside another one (an observer that makes
    // its object notify again) walks the list too, and the removals of both
    // are carried out when the outer walk ends.
    void Notify(E event) {
        WalkGuard guard(*this);
        for (auto it = observers.begin(); it != observers.end();) {
            auto next = std::next(it);
            (*it)->Notify(event);
            it = next;
        }
    }

    // The relocation form: tells every observer that a record moved from
    // `oldAddress` to `newAddress` (null when it went away).
    using RecordType = typename detail::IsRelocation<E>::Record;
    void Notify(RecordType* oldAddress,
                RecordType* newAddress) requires(detail::IsRelocation<E>::value) {
        Notify(E{oldAddress, newAddress});
    }

    // Queries, for owners and tests.
    bool IsNotifying() const { return notifying; }
    bool Contains(const ObserverType* observer) const {
        return std::find(observers.begin(), observers.end(), observer) != observers.end();
    }
    std::size_t Count(const ObserverType* observer) const {
        return static_cast<std::size_t>(std::count(observers.begin(), observers.end(), observer));
    }
    std::size_t Size() const { return observers.size(); }
    bool IsEmpty() const { return observers.empty(); }
    std::size_t PendingCount() const { return pending.size(); }

    // A plain walk in list order without deferral, for owners that notify
    // observers that never change the list.
    template <class F>
    void ForEach(F&& f) const {
        for (ObserverType* o : observers) f(o);
    }

  private:
    // Counts nested walks; the pending removals run when the count returns
    // to zero, also when an observer throws out of the walk.
    struct WalkGuard {
        explicit WalkGuard(ObserverList& l) : list(l) {
            ++list.depth;
            list.notifying = true;
        }
        ~WalkGuard() {
            if (--list.depth == 0) {
                list.notifying = false;
                for (ObserverType* o : list.pending) list.EraseFirst(o);
                list.pending.clear();
            }
        }
        WalkGuard(const WalkGuard&) = delete;
        WalkGuard& operator=(const WalkGuard&) = delete;
        ObserverList& list;
    };

    void EraseFirst(ObserverType* observer) {
        auto it = std::find(observers.begin(), observers.end(), observer);
        if (it != observers.end()) observers.erase(it);
    }

    bool notifying = false;
    int depth = 0;
    std::list<ObserverType*> observers;  // nodes stay put while a walk runs
    std::list<ObserverType*> pending;
};

// Tags choosing how observing pointers reach an observable object: through
// its ObserverList, or through its single observer slot.
struct MultiObservation {};
struct SingleObservation {};

template <class T, class Mode>
class PointableObject;

// The part of an observable T through which observing pointers reach its
// observer list. The list is a field of the derived class, which answers it
// here; the derived class notifies it with itself when it goes away.
template <class T>
class PointableObject<T, MultiObservation> {
  public:
    using ListType = ObserverList<const T*>;
    virtual ListType& GetObserverList() = 0;

  protected:
    PointableObject() = default;
    PointableObject(const PointableObject&) = default;
    PointableObject& operator=(const PointableObject&) = default;
    ~PointableObject() = default;
};

// The single-observer form: the observable keeps one observer pointer (null
// when none) and answers the place where it is kept.
template <class T>
class PointableObject<T, SingleObservation> {
  public:
    using SlotType = Observer<const T*>*;
    virtual SlotType& GetObserverList() = 0;

  protected:
    PointableObject() = default;
    PointableObject(const PointableObject&) = default;
    PointableObject& operator=(const PointableObject&) = default;
    ~PointableObject() = default;
};

// The bases that observable classes inherit.
template <class T>
class MultiPointableObject : public PointableObject<T, MultiObservation> {};

template <class T>
class SinglyPointableObject : public PointableObject<T, SingleObservation> {
  public:
    // Tells the single observer, if any, that `self` goes away. The observer
    // may clear the slot during the call.
    void NotifySingleObserver(const T* self) {
        if (auto* o = this->GetObserverList()) o->Notify(self);
    }
};

// An observer holding one pointer to an observable T; cleared when T notifies
// its list with its own address. T reaches its pointable part either by
// deriving from it or, for interface classes whose implementation adds the
// part as another base (a model document interface and its implementation),
// through a cross-cast of the dynamic object.
template <class T, class Mode>
class ObservingPointerTemplate : public Observer<const T*> {
  public:
    using Pointable = PointableObject<T, Mode>;

    ObservingPointerTemplate() = default;
    explicit ObservingPointerTemplate(T* p) { Assign(p); }
    // An observing pointer is registered by address; copying would leave the
    // copy off the list, so copies go through Assign.
    ObservingPointerTemplate(const ObservingPointerTemplate&) = delete;
    ObservingPointerTemplate& operator=(const ObservingPointerTemplate&) = delete;

    // Leaves the target's list (deferred during a walk) and clears the
    // target.
    ~ObservingPointerTemplate() override { Leave(); }

    // With p the current target nothing happens (the pointer is never on a
    // list twice). Otherwise leaves the current target, takes p, and when p
    // is not null joins p's list at the head (or takes p's observer slot).
    // Throws std::invalid_argument for a target without a pointable part,
    // which could never clear the pointer.
    void Assign(T* p) {
        if (p == target) return;
        Pointable* pointable = p ? PointableOf(p) : nullptr;
        if (p && !pointable) throw std::invalid_argument("observing pointer: target not pointable");
        Leave();
        target = p;
        if (pointable) Join(*pointable);
    }
    ObservingPointerTemplate& operator=(T* p) {
        Assign(p);
        return *this;
    }

    T* Get() const { return target; }
    T* operator->() const { return target; }
    T& operator*() const { return *target; }
    explicit operator bool() const { return target != nullptr; }

    // The target announces that `obj` goes away: when it is the target, the
    // pointer leaves the list (deferred during a walk) and becomes null.
    void Notify(const T* obj) override {
        if (target && target == obj) Leave();
    }

  protected:
    // The target's observer list (multi form) or observer slot (single
    // form); the target must be set.
    decltype(auto) GetObserverList() const { return PointableOf(target)->GetObserverList(); }

  private:
    static Pointable* PointableOf(T* p) {
        if constexpr (std::is_base_of_v<Pointable, T>) {
            return static_cast<Pointable*>(p);
        } else {
            return dynamic_cast<Pointable*>(p);
        }
    }

    void Join(Pointable& pointable) {
        if constexpr (std::is_same_v<Mode, MultiObservation>) {
            pointable.GetObserverList().Add(this);
        } else {
            pointable.GetObserverList() = this;
        }
    }

    void Leave() {
        if (!target) return;
        Pointable* pointable = PointableOf(target);
        target = nullptr;
        if (!pointable) return;
        if constexpr (std::is_same_v<Mode, MultiObservation>) {
            pointable->GetObserverList().Remove(this);
        } else {
            auto& slot = pointable->GetObserverList();
            if (slot == this) slot = nullptr;
        }
    }

    T* target = nullptr;
};

template <class T>
class ObservingPointer : public ObservingPointerTemplate<T, MultiObservation> {
  public:
    using ObservingPointerTemplate<T, MultiObservation>::ObservingPointerTemplate;
    using ObservingPointerTemplate<T, MultiObservation>::operator=;
    using ObservingPointerTemplate<T, MultiObservation>::GetObserverList;
};

template <class T>
class SingleObservingPointer : public ObservingPointerTemplate<T, SingleObservation> {
  public:
    using ObservingPointerTemplate<T, SingleObservation>::ObservingPointerTemplate;
    using ObservingPointerTemplate<T, SingleObservation>::operator=;
    using ObservingPointerTemplate<T, SingleObservation>::GetObserverList;
};

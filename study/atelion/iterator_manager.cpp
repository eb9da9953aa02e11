/*
 * Keeps the iterators that step a study's one or two varied parameters and drives the sweep with
 * them. Init binds a document and fills the slots, reusing held iterators where they match; slot 0
 * is the outer loop and slot 1 the inner one, unless one doubled iterator in slot 0 serves both
 * parameters. Editing calls change the document's parameters and pass them on to the iterators,
 * while the sweep steps with NextPoint and writes into the document's shared AllParams. Exceptions
 * from iterators are caught while setting up and editing, but pass to the caller during the sweep.
 */
#include "study/atelion/iterator_manager.h"

#include "platform/forms/number_text.h"
#include "platform/message_box.h"
#include "study/atelion/atelion_texts.h"

namespace Atelion {

// Receives the answer of an iterator's own dialog. The owner is a plain pointer, so the manager
// has to outlive every call made here.
class IteratorManager::Events : public AK::IteratorMessengerEvents {
  public:
    explicit Events(IteratorManager* owner) : m_owner(owner) {}
    void OK(bool& change) override {
        // The document decides whether the change may go ahead; without a document the answer is
        // no. The main window, disabled by OnClick, is enabled in either case.
        change = m_owner->m_doc ? m_owner->m_doc->Change() : false;
        if (m_owner->m_window) m_owner->m_window->EnableMainWindow(true);
    }
    void Cancel() override {
        if (m_owner->m_window) m_owner->m_window->EnableMainWindow(true);
    }

  private:
    IteratorManager* m_owner;
};

IteratorManager::IteratorManager(IteratorFactory factory) : m_factory(std::move(factory)) {
    m_catalogue.LoadIterators();
    m_messenger = std::make_shared<AK::IteratorMessenger>();
    m_events = std::make_shared<Events>(this);
    m_messenger->Connect(m_events);
}

// Unknown type, missing factory and a throwing constructor all end as null, so callers have a
// single failure to test for.
std::shared_ptr<AK::Iterator> IteratorManager::CreateByType(const std::string& type) {
    const RegItem* entry = m_catalogue.Item(type);
    if (!entry || !m_factory) return nullptr;
    try {
        return m_factory(entry->Class());
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The order tells the iterator which of its parameters is meant; a doubled iterator is given both,
// one call each.
void IteratorManager::SetParam(const std::shared_ptr<AK::Iterator>& it, int order) {
    if (!it || !m_doc) return;
    std::string err;
    try {
        it->SetParam(order, m_doc->Vary(order), err);
    } catch (const std::exception&) {
        // The iterator keeps what it had; the sweep reports what it gives.
    }
}

// Needs a document that has parameter i. If even "Linear" cannot be created the slot stays empty,
// and the sweep then counts as ended once results exist.
void IteratorManager::CreateIterator(int i) {
    m_slot[i].reset();
    const auto vary = m_doc->Vary(i);
    m_slot[i] = CreateByType(vary->VarType);
    if (!m_slot[i]) {
        // A session may name a type this machine lacks: it is iterated as
        // "Linear", and the user is told once.
        ShowMessageBox(Text(581) + vary->VarType + Text(582), MB_OK | MB_ICONWARNING);
        // Written into the session itself, so the next attach looks for "Linear" and does not
        // repeat the message.
        vary->VarType = "Linear";
        m_slot[i] = CreateByType("Linear");
    }
    SetParam(m_slot[i], i);
}

// Finds an iterator for parameter i, preferring one already held to a new one. Suppose slot 0
// serves A, slot 1 serves B with another type, and the document now lists B first: slot 1 fits,
// the two are swapped, and the later call for parameter 1 finds the iterator of A waiting in its
// slot.
void IteratorManager::AttachIterator(int i) {
    const auto vary = m_doc->Vary(i);
    const std::string type = vary->VarType;
    const std::string description = vary->Description;
    // References to the slots, not copies: assigning or swapping them changes what the manager
    // holds.
    auto& own = m_slot[i];
    auto& other = m_slot[1 - i];
    const auto named = [&](const std::shared_ptr<AK::Iterator>& it) {
        try {
            return it && it->Name() == type;
        } catch (const std::exception&) {
            return false;
        }
    };
    // The flag separates an iterator that holds no parameter from one whose parameter has an empty
    // description.
    const auto heldDescription = [&](const std::shared_ptr<AK::Iterator>& it, bool* holds) {
        try {
            const auto p = it->GetParam(0);
            *holds = p != nullptr;
            return p ? p->Description : std::string();
        } catch (const std::exception&) {
            *holds = false;
            return std::string();
        }
    };
    const auto fits = [&](const std::shared_ptr<AK::Iterator>& it) {
        bool holds = false;
        return named(it) && heldDescription(it, &holds) == description && holds;
    };
    const auto takeOther = [&] {
        // While attaching parameter 0, the displaced iterator moves to slot 1, where the next call
        // may still use it. For parameter 1 slot 0 is already settled and must stay as it is.
        if (i == 0)
            std::swap(own, other);
        else
            own = other;
        SetParam(own, i);
    };
    if (!own) {
        if (fits(other)) {
            own = other;
            SetParam(own, i);
        } else {
            CreateIterator(i);
        }
    } else if (!named(own)) {
        if (!other) {
            // Parked in slot 1 before CreateIterator empties this slot; otherwise the old iterator
            // would be lost before parameter 1 could claim it.
            if (i == 0) other = own;
            CreateIterator(i);
        } else if (fits(other)) {
            takeOther();
        } else if (named(other)) {
            // The other one has the right type but the wrong parameter. After the swap it is the
            // one CreateIterator discards, while the displaced iterator survives in slot 1.
            if (i == 0) std::swap(own, other);
            CreateIterator(i);
        } else {
            CreateIterator(i);
        }
    } else {
        bool holds = false;
        const std::string held = heldDescription(own, &holds);
        // The type is right and nothing contradicts the parameter, so binding it again is enough
        // to pass on new limits.
        if (!holds || held == description) {
            SetParam(own, i);
        } else if (!other) {
            if (i == 0) other = own;
            SetParam(own, i);
        } else if (fits(other)) {
            takeOther();
        } else {
            // Right type, other parameter, and no better match in the other slot: the iterator is
            // bound to the new parameter instead of being replaced.
            SetParam(own, i);
        }
    }
    if (!own) return;
    try {
        if (m_doc->ResNames) own->SetResNames(*m_doc->ResNames);
        std::string data = m_doc->IterData[i];
        if (!data.empty() && !own->LoadData(data))
            ShowMessageBox(own->Name() + ": " + Text(504), MB_OK | MB_ICONWARNING);
    } catch (const std::exception&) {
        ShowMessageBox(Text(504), MB_OK | MB_ICONWARNING);
    }
    // The saved text is used once. Left in place, it would overwrite newer settings at the next
    // Init; Save fills it again.
    m_doc->IterData[i].clear();
}

void IteratorManager::Init(SessionDoc* doc, IteratorWindow* window) {
    m_doc = doc;
    m_window = window;
    if (!m_doc || m_doc->VaryCount == 0) {
        Clear();
        return;
    }
    // Slot 0 has to come first: it may hand an iterator over to slot 1, and its Doubled answer
    // decides whether slot 1 is needed at all.
    AttachIterator(0);
    bool doubled = false;
    if (m_doc->VaryCount == 1) {
        m_slot[1].reset();
        m_count = 1;
    } else {
        try {
            doubled = m_slot[0] && m_slot[0]->Doubled();
        } catch (const std::exception&) {
        }
        if (doubled) {
            // One iterator now runs both parameters, so m_count is 1 although VaryCount is not.
            // Code that needs the number of parameters has to ask the document.
            SetParam(m_slot[0], 1);
            m_slot[1].reset();
            m_count = 1;
        } else {
            AttachIterator(1);
            m_count = 2;
        }
    }
    m_doc->IterCount = static_cast<std::int16_t>(m_count);
    m_newRow = true;
}

void IteratorManager::Clear() {
    m_slot[0].reset();
    m_slot[1].reset();
    m_count = 0;
    m_newRow = true;
    if (m_doc) m_doc->IterCount = 0;
}

// The iterators keep the parameters they were bound to until SetParam is next called for them.
void IteratorManager::SwapIterators() { std::swap(m_slot[0], m_slot[1]); }

// Slot s supplies the data and g names the group of controls; a doubled iterator is shown in both
// groups from slot 0. The value is emptied between requests so that one answer cannot show up
// under the next.
void IteratorManager::ShowIteratorControls(int s, int g) {
    if (!m_window || !m_slot[s]) return;
    try {
        const auto& it = *m_slot[s];
        std::string value;
        m_window->ShowStepBox(g, it.RequestInfo("ISEDIT", value));
        value.clear();
        m_window->ShowCustomButton(g, it.RequestInfo("ISBUTTON", value));
        value.clear();
        const bool text1 = it.RequestInfo("TEXT1", value);
        m_window->ShowStepLabel(g, text1, value);
        value.clear();
        const bool text2 = it.RequestInfo("TEXT2", value);
        m_window->ShowStepUnit(g, text2, value);
        m_window->ShowType(g, it.Name());
    } catch (const std::exception&) {
    }
}

// Order names the type list the user has just chosen from, which is left alone; -1 rebuilds both
// lists.
void IteratorManager::UpdateIterators(int order) {
    if (!m_window) return;
    if (order != 0) m_window->ClearTypes(0);
    if (order != 1) m_window->ClearTypes(1);
    bool doubled0 = false;
    try {
        doubled0 = m_slot[0] && m_slot[0]->Doubled();
    } catch (const std::exception&) {
    }
    // Each registered type is created briefly, just to learn whether it is doubled. One that
    // cannot be created is not offered.
    for (const RegItem& entry : m_catalogue.Items()) {
        std::shared_ptr<AK::Iterator> probe;
        bool doubled = false;
        try {
            probe = m_factory ? m_factory(entry.Class()) : nullptr;
            if (probe) doubled = probe->Doubled();
        } catch (const std::exception&) {
            probe.reset();
        }
        if (!probe) continue;
        // Both conditions mean two varied parameters, either with an iterator each or with one
        // doubled iterator. With a single parameter the doubled types are left out, having no
        // second parameter to run.
        if (m_count == 2 || (m_count == 1 && doubled0)) {
            if (order != 0) m_window->AddType(0, entry.Iterator());
            if (order != 1) m_window->AddType(1, entry.Iterator());
        } else if (m_count == 1 && !doubled && order != 0) {
            m_window->AddType(0, entry.Iterator());
        }
    }
    if (m_count == 1) {
        ShowIteratorControls(0, 0);
        if (doubled0) ShowIteratorControls(0, 1);
    } else if (m_count == 2) {
        ShowIteratorControls(0, 0);
        ShowIteratorControls(1, 1);
    }
}

// False means the type was refused; true also covers a type that was already set and a user who
// kept the results.
bool IteratorManager::ChangeType(const std::string& newType, int order) {
    if (!m_doc || (order != 0 && order != 1) || !m_doc->Vary(order)) return false;
    if (m_doc->Vary(order)->VarType == newType) return true;
    // An unknown type is refused before anything is asked or erased.
    const auto created = CreateByType(newType);
    if (!created) return false;
    if (!m_doc->Change()) {
        // The user kept the results: the box shows the session's type again.
        UpdateIterators(-1);
        return true;
    }
    try {
        // Asked before any slot or session field is touched, so an iterator that throws here
        // leaves the setup as it was.
        bool doubledNew = created->Doubled();
        bool doubled0 = m_slot[0] && m_slot[0]->Doubled();
        // A doubled type takes over both parameters, so both carry its name and slot 1 is emptied.
        if (doubledNew && m_doc->VaryCount == 2) {
            m_count = 1;
            m_slot[1].reset();
            m_slot[0] = created;
            if (m_doc->ResNames) created->SetResNames(*m_doc->ResNames);
            m_doc->Vary(0)->VarType = newType;
            m_doc->Vary(1)->VarType = newType;
            SetParam(created, 0);
            SetParam(created, 1);
        } else if (!doubled0) {
            m_slot[order] = created;
            if (m_doc->ResNames) created->SetResNames(*m_doc->ResNames);
            m_doc->Vary(order)->VarType = newType;
            SetParam(created, order);
        } else {
            // Leaving a doubled iterator splits the sweep in two. If the user picks a new type for
            // parameter 1, slot 1 gets it and slot 0 becomes "Linear", because the doubled
            // iterator cannot serve one parameter alone.
            m_count = 2;
            m_slot[order] = created;
            m_slot[1 - order] = CreateByType("Linear");
            for (int k = 0; k < 2; ++k)
                if (m_slot[k] && m_doc->ResNames) m_slot[k]->SetResNames(*m_doc->ResNames);
            m_doc->Vary(order)->VarType = newType;
            m_doc->Vary(1 - order)->VarType = "Linear";
            SetParam(m_slot[order], order);
            SetParam(m_slot[1 - order], 1 - order);
        }
        m_doc->IterCount = static_cast<std::int16_t>(m_count);
    } catch (const std::exception&) {
    }
    UpdateIterators(order);
    m_newRow = true;
    return true;
}

// A lone iterator in slot 0 answers for order 1 as well, which is how a doubled one receives edits
// of the second parameter.
std::shared_ptr<AK::Iterator> IteratorManager::IteratorOf(int order) const {
    return m_count == 1 ? m_slot[0] : Slot(order);
}

void IteratorManager::ChangeFrom(int order) {
    if (!m_doc || !m_window || !m_doc->Vary(order)) return;
    const auto number = Forms::ParseUserNumber(m_window->FromText(order));
    // Text that is no number leaves the limit as it was, and an equal number does not trouble the
    // user with the question in Change. If the user declines, the method returns before anything
    // is altered.
    if (number && *number != m_doc->Vary(order)->Min) {
        if (!m_doc->Change()) return;
        m_doc->Vary(order)->Min = *number;
    }
    SetParam(IteratorOf(order), order);
}

void IteratorManager::ChangeTo(int order) {
    if (!m_doc || !m_window || !m_doc->Vary(order)) return;
    const auto number = Forms::ParseUserNumber(m_window->ToText(order));
    // The same rules as in ChangeFrom, applied to the upper limit.
    if (number && *number != m_doc->Vary(order)->Max) {
        if (!m_doc->Change()) return;
        m_doc->Vary(order)->Max = *number;
    }
    SetParam(IteratorOf(order), order);
}

void IteratorManager::ChangeStep(int order) {
    if (!m_doc || !m_window || !m_doc->Vary(order)) return;
    const auto number = Forms::ParseUserNumber(m_window->StepText(order));
    // The same rules again, applied to the step.
    if (number && *number != m_doc->Vary(order)->Step) {
        if (!m_doc->Change()) return;
        m_doc->Vary(order)->Step = *number;
    }
    SetParam(IteratorOf(order), order);
}

void IteratorManager::OnClick(int order) {
    const auto it = IteratorOf(order);
    if (!it) return;
    // Disabled before the call, since the iterator may answer through the messenger at once.
    // Normally Events enables it again; after an exception no answer can be relied on, so it is
    // done here.
    if (m_window) m_window->EnableMainWindow(false);
    try {
        it->OnClick(m_messenger);
    } catch (const std::exception&) {
        if (m_window) m_window->EnableMainWindow(true);
    }
}

void IteratorManager::Rewind() {
    if (m_count >= 1 && m_slot[0]) m_slot[0]->Rewind(0, -1);
    if (m_count == 2 && m_slot[1]) m_slot[1]->Rewind(0, -1);
    // Makes the next NextPoint draw an outer value first, even if the inner iterator does not
    // report its end.
    m_innerRewound = true;
    m_newRow = true;
}

std::shared_ptr<AK::ResultPoint> IteratorManager::NewPoint() const {
    auto p = std::make_shared<AK::ResultPoint>();
    const long names = m_doc && m_doc->ResNames ? m_doc->ResNames->Count() : 0;
    // At least one result place is made, even without result names. The places start with the
    // no-value mark, so a point that is not calculated stays out of the plots.
    p->Init(static_cast<int>(names > 0 ? names : 1), AK::kNoValue, AK::kNoValue);
    return p;
}

void IteratorManager::SetInput(int varyIndex, double value) {
    const auto vary = m_doc->Vary(varyIndex);
    if (!vary) return;
    // The input is found by its description; when none matches, nothing is set.
    if (const auto input = m_doc->AllParams->Item(vary->Description)) input->Value = value;
}

void IteratorManager::NextPoint() {
    if (!m_doc) return;
    auto p = NewPoint();
    const AK::ResultList* results = m_doc->ResValues.get();
    if (m_count == 1 && m_slot[0]) {
        m_slot[0]->NextValue(*p, results);
        SetInput(0, p->Param(0));
        if (m_doc->VaryCount == 2) SetInput(1, p->Param(1));
    } else if (m_count == 2 && m_slot[0] && m_slot[1]) {
        // The inner iterator is fresh or used up, so the outer one moves on and the inner one
        // starts over. With 2 outer and 3 inner values, calls 1 and 4 come here and the six points
        // form two rows of three.
        if (m_innerRewound || m_slot[1]->EndIteration()) {
            m_innerRewound = false;
            m_newRow = true;
            m_slot[0]->NextValue(*p, results);
            SetInput(0, p->Param(0));
            m_slot[1]->Rewind(0, -1);
            m_slot[1]->NextValue(*p, results);
            SetInput(1, p->Param(1));
        } else {
            // The outer value stays in AllParams from the earlier call, so just the second input
            // is set.
            m_newRow = false;
            m_slot[1]->NextValue(*p, results);
            SetInput(1, p->Param(1));
        }
    }
}

// Returns the document's own parameter object, which the next step overwrites; a caller that keeps
// the values has to clone it.
std::shared_ptr<AK::Parameters> IteratorManager::Value(bool advance) {
    if (advance) NextPoint();
    return m_doc ? m_doc->AllParams : nullptr;
}

// Reads the iterators' current values into a fresh point. Passing false after Value(true)
// describes the same point without stepping twice.
std::shared_ptr<AK::ResultPoint> IteratorManager::ValuePoint(bool advance) {
    auto p = NewPoint();
    if (advance) NextPoint();
    if (m_count >= 1 && m_slot[0]) m_slot[0]->Value(*p);
    if (m_count == 2 && m_slot[1]) m_slot[1]->Value(*p);
    return p;
}

// With one iterator every point opens its own row, which is the layout GraphPlot reads for a
// single parameter.
bool IteratorManager::NewRow() const { return m_count == 2 ? m_newRow : true; }

bool IteratorManager::EndIteration() const {
    // Without results the sweep has yet to start, so the iterators are not asked.
    if (!m_doc || m_doc->ResValues->Count() == 0) return false;
    if (m_count == 1) return !m_slot[0] || m_slot[0]->EndIteration();
    // Both must have ended: the outer iterator reaches its last value while the inner one still
    // has that row to run.
    if (m_count == 2)
        return !m_slot[0] || !m_slot[1] || (m_slot[0]->EndIteration() && m_slot[1]->EndIteration());
    return true;
}

// Brings the iterators back to where a stored sweep stopped by rewinding and stepping once per
// stored point. With 2 x 3 values and 4 points stored, they stand on the second outer and first
// inner value, and the next step gives the second inner one.
void IteratorManager::Continue() {
    if (!m_doc) return;
    if (m_count == 1 && m_slot[0]) {
        SetParam(m_slot[0], 0);
        bool doubled = false;
        try {
            doubled = m_slot[0]->Doubled();
        } catch (const std::exception&) {
        }
        if (doubled) SetParam(m_slot[0], 1);
        m_slot[0]->Rewind(0, -1);
    } else if (m_count == 2 && m_slot[0] && m_slot[1]) {
        SetParam(m_slot[0], 0);
        SetParam(m_slot[1], 1);
        m_slot[0]->Rewind(0, -1);
        m_slot[1]->Rewind(0, -1);
    }
    m_innerRewound = true;
    const std::int32_t stored = m_doc->ResValues->AllCount();
    for (std::int32_t k = 0; k < stored; ++k) NextPoint();
    // A full last row means that the next point opens a new one.
    if (m_count == 2 && m_slot[1]) m_newRow = m_slot[1]->EndIteration();
}

// Lists the coming points by really stepping the iterators, so their position and the inputs in
// AllParams have changed afterwards.
std::vector<IteratorManager::PlannedPoint> IteratorManager::Plan() {
    std::vector<PlannedPoint> out;
    if (!m_doc) return out;
    // Unlike EndIteration this does not ask for stored results. After a rewind the iterators may
    // still report the end of an earlier run, which m_innerRewound overrides when there are two.
    const auto ended = [&] {
        if (m_count == 1) return !m_slot[0] || m_slot[0]->EndIteration();
        if (m_count == 2)
            return !m_slot[0] || !m_slot[1] ||
                   (!m_innerRewound && m_slot[0]->EndIteration() && m_slot[1]->EndIteration());
        return true;
    };
    // Without results at least one point is planned, even when there is no iterator.
    bool first = m_doc->ResValues->Count() == 0;
    // A bound on the sweep's length keeps a runaway iterator finite.
    constexpr std::size_t kMostPoints = 1000000;
    while ((first || !ended()) && out.size() < kMostPoints) {
        first = false;
        const auto prms = Value(true);
        auto pt = ValuePoint(false);
        // Cloned because each step writes into the same AllParams; without it every entry would
        // show the last point's inputs.
        out.push_back({prms ? prms->Clone() : nullptr, pt, NewRow()});
    }
    return out;
}

void IteratorManager::Save() {
    if (!m_doc) return;
    // A doubled iterator saves once, under index 0. When saving fails the text is cleared, and
    // AttachIterator then loads nothing.
    for (int i = 0; i < m_count; ++i) {
        try {
            m_doc->IterData[i] = m_slot[i] ? m_slot[i]->SaveData() : std::string();
        } catch (const std::exception&) {
            m_doc->IterData[i].clear();
        }
    }
}

}  // namespace Atelion

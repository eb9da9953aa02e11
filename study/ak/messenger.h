#pragma once
// The messengers: a plug-in calls their methods, and each raises the event
// of the same name, synchronously, at every connected sink in the order
// they connected; the method returns when every sink has returned. With no
// sink a method does nothing. Arguments a sink may change (Cancel, Change)
// are the caller's own; SetError's code is a copy, so a sink that changes
// it leaves the caller's value alone. A sink may disconnect itself (or
// another) while an event is raised: sinks connected when the event began
// and still connected are told.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "study/ak/ak_types.h"

namespace AK {

class MessengerEvents {
  public:
    virtual ~MessengerEvents() = default;
    virtual void State(const std::string& text, bool& cancel);
    virtual void Error(std::int32_t& errNum, const std::string& text, bool& cancel);
    virtual void Done();
    virtual void AsyncSolve(const std::string& name);
    virtual void AsyncBuildMesh(const std::string& name);
    virtual void AsyncLoadModel(const std::string& name);
    virtual void AsyncSaveModel(const std::string& name);
    // list[k] is the id at array position k of the caller's array (a
    // position the array does not hold reads 0); the host sends positions
    // 1 and up.
    virtual void AsyncIntegral(const std::vector<std::int32_t>& list, const std::string& name);
};

class IteratorMessengerEvents {
  public:
    virtual ~IteratorMessengerEvents() = default;
    virtual void OK(bool& change);
    virtual void Cancel();
};

// Sinks by connection cookie (1, 2, ...).
template <class Events>
class EventSource {
  public:
    unsigned Connect(std::shared_ptr<Events> sink) {
        m_sinks.push_back({++m_next, std::move(sink)});
        return m_next;
    }
    // False for an unknown cookie.
    bool Disconnect(unsigned cookie) {
        for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
            if (it->cookie == cookie) {
                m_sinks.erase(it);
                return true;
            }
        }
        return false;
    }
    std::size_t SinkCount() const { return m_sinks.size(); }

  protected:
    template <class Call>
    void Raise(Call call) {
        const std::vector<Entry> now = m_sinks;
        for (const Entry& entry : now) {
            const bool still = std::any_of(m_sinks.begin(), m_sinks.end(),
                                           [&](const Entry& e) { return e.cookie == entry.cookie; });
            if (still) call(*entry.sink);
        }
    }

  private:
    struct Entry {
        unsigned cookie;
        std::shared_ptr<Events> sink;
    };
    std::vector<Entry> m_sinks;
    unsigned m_next = 0;
};

class Messenger : public EventSource<MessengerEvents> {
  public:
    std::string CVAK_Version() const { return kVersionText; }
    void SetState(const std::string& text, bool& cancel);
    void SetError(std::int32_t errNum, const std::string& text, bool& cancel);
    void SetDone();
    void SolveAsync(const std::string& problem = "");
    void BuildMeshAsync(const std::string& model = "");
    void LoadModelAsync(const std::string& problem = "");
    void SaveModelAsync(const std::string& model = "");
    void GetIntegralAsync(const std::vector<std::int32_t>& list, const std::string& problem = "");
};

class IteratorMessenger : public EventSource<IteratorMessengerEvents> {
  public:
    std::string CVAK_Version() const { return kVersionText; }
    void OK(bool& change);
    void Cancel();
};

}  // namespace AK

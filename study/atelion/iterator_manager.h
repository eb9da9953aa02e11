#pragma once
// IteratorManager: binds the session's variable parameters to iterator
// objects (created by the "Class" of the iterator catalogue under the
// parameter's iteration type) and combines one or two of them into the
// sweep of points the solve loop walks: with two iterators the first
// parameter is the outer one (one row per value), the second the inner
// one. It keeps a custom iterator (and the settings the user gave it) with
// the parameter it belongs to when the parameters are re-initialised or
// swapped, and moves iterator data texts between iterators and session.
//
// The main window is reached through IteratorWindow (null: headless); the
// iterator objects through a factory, so tests give C++ iterators and the
// program gives COM ones.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "study/ak/iterator.h"
#include "study/atelion/catalogue.h"
#include "study/atelion/session_doc.h"

namespace Atelion {

// What the manager fills and reads in the variable-parameter page; group g
// is 0 or 1.
class IteratorWindow {
  public:
    virtual ~IteratorWindow() = default;
    virtual void ClearTypes(int g) = 0;
    virtual void AddType(int g, const std::string& name) = 0;
    virtual void ShowType(int g, const std::string& name) = 0;
    virtual void ShowStepBox(int g, bool shown) = 0;
    virtual void ShowCustomButton(int g, bool shown) = 0;
    // Hidden when `shown` is false; else shown with the caption.
    virtual void ShowStepLabel(int g, bool shown, const std::string& caption) = 0;
    virtual void ShowStepUnit(int g, bool shown, const std::string& caption) = 0;
    virtual std::string FromText(int g) const = 0;
    virtual std::string ToText(int g) const = 0;
    virtual std::string StepText(int g) const = 0;
    virtual void EnableMainWindow(bool enabled) = 0;
};

// Creates an iterator from a catalogue "Class"; null when it cannot.
using IteratorFactory = std::function<std::shared_ptr<AK::Iterator>(const std::string& className)>;

class IteratorManager {
  public:
    // Loads the iterator catalogue now.
    explicit IteratorManager(IteratorFactory factory);

    void Init(SessionDoc* doc, IteratorWindow* window);
    void Clear();
    void SwapIterators();
    void UpdateIterators(int order);
    // False for a type no iterator of the catalogue has, before anything is
    // asked or erased; true when the type is the session's (already, or
    // after the erase question was answered either way).
    bool ChangeType(const std::string& newType, int order);
    void ChangeFrom(int order);
    void ChangeTo(int order);
    void ChangeStep(int order);
    void OnClick(int order);
    void Rewind();
    void Continue();
    std::shared_ptr<AK::Parameters> Value(bool advance);
    std::shared_ptr<AK::ResultPoint> ValuePoint(bool advance);
    bool NewRow() const;
    bool EndIteration() const;
    void Save();

    // The points still to solve, in sweep order, after Rewind or Continue:
    // each with its inputs (a copy, the varied ones set), its empty result
    // point and whether it starts a row. A sweep of no stored point has at
    // least one.
    struct PlannedPoint {
        std::shared_ptr<AK::Parameters> inputs;
        std::shared_ptr<AK::ResultPoint> point;
        bool newRow = true;
    };
    std::vector<PlannedPoint> Plan();

    int Count() const { return m_count; }
    std::shared_ptr<AK::Iterator> Slot(int i) const {
        return i == 0 || i == 1 ? m_slot[i] : nullptr;
    }
    Register& Catalogue() { return m_catalogue; }

  private:
    class Events;
    void AttachIterator(int i);
    void CreateIterator(int i);
    std::shared_ptr<AK::Iterator> CreateByType(const std::string& type);
    void ShowIteratorControls(int s, int g);
    void NextPoint();
    std::shared_ptr<AK::ResultPoint> NewPoint() const;
    std::shared_ptr<AK::Iterator> IteratorOf(int order) const;
    void SetParam(const std::shared_ptr<AK::Iterator>& it, int order);
    void SetInput(int varyIndex, double value);

    IteratorFactory m_factory;
    Register m_catalogue;
    SessionDoc* m_doc = nullptr;
    IteratorWindow* m_window = nullptr;
    std::shared_ptr<AK::Iterator> m_slot[2];
    int m_count = 0;
    bool m_newRow = true;
    // The inner iterator was rewound and has given no value yet: its first
    // value starts a row, whatever its EndIteration says before it starts.
    bool m_innerRewound = true;
    std::shared_ptr<AK::IteratorMessenger> m_messenger;
    std::shared_ptr<Events> m_events;
};

}  // namespace Atelion

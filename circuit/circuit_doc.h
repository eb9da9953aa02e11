#pragma once
// CCircuitDoc: the circuit document, as far as the problems need it now.
//
// The circuit editor is not built yet. What exists is the document a
// problem binds: a CFloatDoc that observing pointers can follow (it tells
// its observers when it closes or is destroyed), with the problem whose
// circuit it currently is and the time stamp of its file. Opening one for a
// problem goes through ProblemSpace::AppServices::openCircuitDocument.

#include <cstdint>
#include <string>

#include "base/float_doc.h"
#include "base/observer.h"

class CCircuitDoc : public CFloatDoc, public MultiPointableObject<CCircuitDoc> {
  public:
    explicit CCircuitDoc(bool hidden = false);
    // Tells the observing pointers that the document goes away.
    ~CCircuitDoc() override;

    // Reads the header and stamp of the circuit file (the elements come
    // with the circuit editor).
    void Serialize(CArchive& ar) override;
    // Tells the observing pointers, then the base's close.
    void OnCloseDocument() override;

    // The problem whose circuit this is; null for none.
    CDocument* GetCurrentProblem() const { return m_pCurrentProblem; }
    void SetCurrentProblem(CDocument* problem) { m_pCurrentProblem = problem; }
    // Clears the current problem only when it is `problem`.
    void ClearCurrentProblem(CDocument* problem);

    std::int32_t GetTimeStamp() const { return m_nStamp; }
    void SetTimeStamp(std::int32_t stamp) { m_nStamp = stamp; }

    ObserverList<const CCircuitDoc*>& GetObserverList() override { return m_observers; }

  private:
    void NotifyGone();

    CDocument* m_pCurrentProblem = nullptr;
    std::int32_t m_nStamp = 0;
    ObserverList<const CCircuitDoc*> m_observers;
};

#include "circuit/circuit_doc.h"

#include "circuit/circuit_file_header.h"
#include "platform/archive.h"
#include "platform/file.h"

CCircuitDoc::CCircuitDoc(bool hidden) : CFloatDoc(hidden) {}

CCircuitDoc::~CCircuitDoc() { NotifyGone(); }

void CCircuitDoc::NotifyGone() { m_observers.Notify(this); }

void CCircuitDoc::ClearCurrentProblem(CDocument* problem) {
    if (m_pCurrentProblem == problem) m_pCurrentProblem = nullptr;
}

void CCircuitDoc::Serialize(CArchive& ar) {
    ar.Flush();
    CFile& file = *ar.GetFile();
    if (ar.IsStoring()) {
        WriteCircuitHeader(m_nStamp, file);
    } else {
        m_nStamp = ReadCircuitStamp(file);
    }
}

void CCircuitDoc::OnCloseDocument() {
    NotifyGone();
    CFloatDoc::OnCloseDocument();
}

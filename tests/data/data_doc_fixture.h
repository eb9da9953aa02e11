#pragma once
// A data document of a problem kind, owned by the test.

#include <memory>

#include "data/data_docs.h"

namespace data_test {

inline std::unique_ptr<CDataDoc> NewDoc(int kind) {
    auto doc = CreateDataDocument(kind);
    doc->m_bAutoDelete = false;  // owned by the test
    return doc;
}

}  // namespace data_test

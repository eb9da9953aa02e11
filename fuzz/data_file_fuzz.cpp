// The data file: the input is a whole file. It is loaded into a data
// document of the kind its head names (a foreign or unknown kind must be
// refused, which the document of kind 0 tries), every label is decoded by
// the record of its kind and list, and a document that loaded is saved and
// loaded again: the copy must hold the same labels, and the names of each
// list must be unique, as every lookup by name assumes.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/data_docs.h"
#include "data/label_kinds.h"
#include "fuzz/fuzz_support.h"
#include "platform/archive.h"
#include "platform/mem_file.h"

namespace {

std::unique_ptr<CDataDoc> NewDoc(int kind) {
    std::unique_ptr<CDataDoc> doc = CreateDataDocument(kind, true);
    doc->m_bAutoDelete = false;
    return doc;
}

void Load(CDataDoc& doc, std::vector<std::uint8_t> bytes) {
    CMemFile file;
    file.Attach(std::move(bytes));
    file.SetFilePath("fuzz.des");
    CArchive ar(&file, CArchive::load);
    doc.Serialize(ar);
    ar.Close();
}

std::vector<std::uint8_t> Save(CDataDoc& doc) {
    CMemFile file;
    file.SetFilePath("fuzz.des");
    CArchive ar(&file, CArchive::store);
    doc.Serialize(ar);
    ar.Close();
    return file.Detach();
}

struct Label {
    std::string name;
    std::vector<std::uint8_t> body;
    friend bool operator==(const Label&, const Label&) = default;
};

std::vector<std::vector<Label>> LabelsOf(CDataDoc& doc) {
    std::vector<std::vector<Label>> lists;
    for (int i = 0; i < CDataDoc::kListCount; ++i) {
        std::vector<Label>& out = lists.emplace_back();
        for (const DataEditor::Item& item : *doc.GetLabelList(i))
            out.push_back(
                {item.name, std::vector<std::uint8_t>(item.body.begin(), item.body.end())});
    }
    return lists;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    const std::vector<std::uint8_t> bytes(data, data + size);
    // The kind field of the head, where there is one.
    int kind = size >= 12 ? static_cast<std::int16_t>(data[10] | (data[11] << 8)) : 0;
    if (kind < 0 || kind > 8) kind = 0;

    std::unique_ptr<CDataDoc> doc = NewDoc(kind);
    if (!fuzz::Refusable([&] { Load(*doc, bytes); })) return 0;

    const std::vector<std::vector<Label>> labels = LabelsOf(*doc);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        std::set<std::string> names;
        for (const Label& l : labels[i]) {
            if (!names.insert(l.name).second)
                fuzz::Fault("list " + std::to_string(i) + " holds the name \"" + l.name +
                            "\" twice");
        }
    }
    for (int list = 0; list < 3; ++list) {
        for (const DataEditor::Item& item : *doc->GetLabelList(list))
            fuzz::Refusable([&] { DecodeLabel(doc->GetProblemKind(), item); });
    }

    std::vector<std::uint8_t> saved;
    if (!fuzz::Refusable([&] { saved = Save(*doc); })) return 0;
    std::unique_ptr<CDataDoc> copy = NewDoc(doc->GetProblemKind());
    if (!fuzz::Refusable([&] { Load(*copy, saved); }))
        fuzz::Fault("a saved data file does not load");
    if (LabelsOf(*copy) != labels) fuzz::Fault("a saved data file loads other labels");
    return 0;
}

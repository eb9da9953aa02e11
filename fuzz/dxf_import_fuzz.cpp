// DXF import: the input is a whole DXF text, imported into an empty model
// through the editing kernel as an automation client imports it (failures
// raised, not shown). Whatever geometry the import added, also before a
// failure, must make a model that saves and loads again with as many
// records, and undoing the import must leave the model empty.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "model/dxf_import.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "platform/mem_file.h"

namespace {

using ModelSpace::CModelDocImpl;

struct Counts {
    int nodes, edges, areas;
    friend bool operator==(const Counts&, const Counts&) = default;
};

Counts CountsOf(CModelDocImpl& doc) {
    return {doc.nodes.GetCount(), doc.edges.GetCount(), doc.areas.GetCount()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    const std::string path = fuzz::WorkFile("fuzz.dxf");
    fuzz::WriteFile(path, fuzz::Bytes(data, size));

    auto doc = std::make_unique<CModelDocImpl>();
    const Counts empty = CountsOf(*doc);
    ModelSpace::EditContext context;
    context.grouping = 1;  // the import is an undo entry of its own
    fuzz::Refusable([&] {
        ModelSpace::DxfImportRequest request;
        request.path = path;
        doc->ImportDxf(request, context);
    });

    std::vector<std::uint8_t> saved;
    const bool stored = fuzz::Refusable([&] {
        CMemFile file;
        file.SetFilePath("fuzz.mod");
        SaveModelFile(*doc, file);
        saved = file.Detach();
    });
    if (stored) {
        auto copy = std::make_unique<CModelDocImpl>();
        if (!fuzz::Refusable([&] {
                CMemFile file;
                file.Attach(saved);
                file.SetFilePath("fuzz.mod");
                LoadModelFile(*copy, file);
            }))
            fuzz::Fault("the model of an imported drawing does not load once saved");
        if (!(CountsOf(*copy) == CountsOf(*doc)))
            fuzz::Fault("the model of an imported drawing loads another number of records");
    }

    if (doc->Undo()) {
        if (!(CountsOf(*doc) == empty)) fuzz::Fault("undoing an import leaves records behind");
    }
    return 0;
}

#include "study/sondara/ui/output_catalogue.h"

#include "study/sondara/catalogue_code.h"

namespace sondara {

// The page shows the one catalogue the generator and the wizard's texts read
// (catalogue_code.h).
std::vector<WizardCatalogueEntry> WizardCatalogue(int problemKind) {
    std::vector<WizardCatalogueEntry> outputs;
    for (StandardOutput& o : StandardOutputs(problemKind))
        outputs.push_back({std::move(o.key), std::move(o.name), o.image, std::move(o.expression)});
    return outputs;
}

std::string WizardCatalogueCode(int problemKind, const std::string& key) {
    const std::optional<StandardOutput> entry = StandardOutputOfKey(problemKind, key);
    return entry ? entry->expression : std::string();
}

}  // namespace sondara

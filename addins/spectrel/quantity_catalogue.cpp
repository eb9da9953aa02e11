/*
 * A constant table of records drives everything here: it is turned once into one CLQuantity per
 * id, and those objects answer captions, suffixes, images and automation ids by reading their
 * record. A value key packs component and id into one integer; the catalogue unpacks a key, or
 * searches the table for an automation id. Captions picked by position depend on the shared
 * catalogue's ProblemType and ProblemClass, so both must be set before a label is asked for or a
 * tree is built. BuildValuesTree walks a list of ids per problem type and lets each quantity
 * insert its own nodes.
 */
#include "addins/spectrel/quantity_catalogue.h"

#include <array>
#include <memory>

#include "addins/spectrel/spectrel_texts.h"

// One quantity: what its class answers. Components 0 ... count.
struct QuantityRecord {
    int id;
    const char* className;
    int captionIndex;      // >= 0: caption from the problem type's list
    unsigned captionText;  // else this text
    // Highest valid component index, not the number of entries: a vector with a magnitude and X,
    // Y, N, T has count 4 and five used slots.
    int count;
    std::array<const char*, 10> suffixes;  // [c], c = 0 ... count ("" none)
    // Unlisted slots are zero, and 0 is also the real id of the potential, so only slots up to
    // count may be read.
    std::array<int, 10> automationIds;
    std::array<int, 10> images;
    // Set where component 0 has no automation id; the tree node then carries item data 0 instead
    // of a key.
    bool group;
};

namespace {

// Stands for a missing caption index as well as a missing automation id.
constexpr int kNo = -1;
#define SPECTREL_XYNT \
    { "", "X", "Y", "N", "T" }
#define SPECTREL_VECTOR_IMAGES \
    { 6, 8, 9, 31, 32 }
#define SPECTREL_TENSOR_SUFFIXES \
    { "", "XX", "YY", "XY", "1", "2", "Z", "N", "T", "NT" }

// The three lists of a row share the component index and must stay in step: in row 7, component 3
// is suffix N, automation id 16 and image 31. Row order matters to FromAutomationId, which returns
// the first match.
const QuantityRecord kQuantityRecords[] = {
    {5, "CPotentialQuantity", 0, 0, 0, {""}, {0}, {4}, false},
    {6, "CGradQuantity", 1, 0, 4, SPECTREL_XYNT, {1, 2, 3, 14, 15}, SPECTREL_VECTOR_IMAGES, false},
    {7, "CKGradQuantity", 4, 0, 4, SPECTREL_XYNT, {4, 5, 6, 16, 17}, SPECTREL_VECTOR_IMAGES, false},
    {8, "CEnergyQuantity", 8, 0, 0, {""}, {8}, {4}, false},
    {9, "CKQuantity", 7, 0, 0, {""}, {7}, {4}, false},
    {10,
     "CFieldGradientESQuantity",
     kNo,
     kSpectrelTextFieldGradient,
     5,
     {"", "XX", "YY", "XY", "1", "2"},
     {kNo, 9, 10, 11, 12, 13},
     {21, 4, 4, 4, 4, 4},
     true},
    {11,
     "CDisplacementSAQuantity",
     kNo,
     kSpectrelTextDisplacement,
     4,
     SPECTREL_XYNT,
     {200, 212, 213, 227, 228},
     SPECTREL_VECTOR_IMAGES,
     false},
    {12,
     "CStressSAQuantity",
     kNo,
     kSpectrelTextStress,
     9,
     SPECTREL_TENSOR_SUFFIXES,
     {kNo, 209, 210, 211, 206, 207, 208, 221, 222, 223},
     {15, 4, 4, 4, 4, 4, 4, 4, 4, 4},
     true},
    {13,
     "CStrainSAQuantity",
     kNo,
     kSpectrelTextStrain,
     9,
     SPECTREL_TENSOR_SUFFIXES,
     {kNo, 215, 216, 217, 218, 219, 220, 224, 225, 226},
     {16, 4, 4, 4, 4, 4, 4, 4, 4, 4},
     true},
    {14, "CTrescaQuantity", kNo, kSpectrelTextTresca, 0, {""}, {201}, {4}, false},
    {15, "CVonMisesQuantity", kNo, kSpectrelTextVonMises, 0, {""}, {202}, {4}, false},
    {16, "CMohrQuantity", kNo, kSpectrelTextMohr, 0, {""}, {203}, {4}, false},
    {17, "CPragerQuantity", kNo, kSpectrelTextPrager, 0, {""}, {204}, {4}, false},
    {18, "CTsaiHillQuantity", kNo, kSpectrelTextTsaiHill, 0, {""}, {205}, {4}, false},
    {19, "CTemperatureSAQuantity", kNo, kSpectrelTextTemperature, 0, {""}, {214}, {4}, false},
    {47,
     "CPoyntingVectorQuantity",
     12,
     0,
     4,
     SPECTREL_XYNT,
     {106, 107, 108, 112, 113},
     SPECTREL_VECTOR_IMAGES,
     false},
    {48,
     "CCurrentDensityQuantity",
     kNo,
     kSpectrelTextCurrentDensity,
     2,
     {"Total", "Eddy", "Source"},
     {101, 103, 102},
     {2, 4, 4},
     false},
    {49, "CJouleHeatQuantity", kNo, kSpectrelTextJouleHeat, 0, {""}, {104}, {4}, false},
    {50,
     "CJActiveQuantity",
     kNo,
     kSpectrelTextJActive,
     4,
     SPECTREL_XYNT,
     {150, 151, 152, 153, 154},
     SPECTREL_VECTOR_IMAGES,
     false},
    {51,
     "CJReactiveQuantity",
     kNo,
     kSpectrelTextJReactive,
     4,
     SPECTREL_XYNT,
     {155, 156, 157, 158, 159},
     SPECTREL_VECTOR_IMAGES,
     false},
    {52,
     "CJApparentQuantity",
     kNo,
     kSpectrelTextJApparent,
     2,
     {"", "X", "Y"},
     {160, 161, 162},
     {6, 8, 9},
     false},
    {53,
     "CPowerDensityACQuantity",
     kNo,
     kSpectrelTextPower,
     3,
     {"", "Active", "Reactive", "Apparent"},
     {165, 165, 166, 167},
     {2, 4, 4, 4},
     false},
};

#undef SPECTREL_XYNT
#undef SPECTREL_VECTOR_IMAGES
#undef SPECTREL_TENSOR_SUFFIXES

// The quantity objects, one per record, for the library's lifetime.
struct QuantityObjects {
    // Indexed directly by quantity id; slots without a record stay null.
    std::array<std::unique_ptr<CLQuantity>, 1000> byId;
    QuantityObjects() {
        // The index is not checked, so a record id must lie in 0 to 999, and a repeated id would
        // replace the earlier object. Each object keeps a pointer to its row, which lives as long
        // as the static table.
        for (const QuantityRecord& r : kQuantityRecords)
            byId[static_cast<std::size_t>(r.id)] = std::make_unique<CLQuantity>(r);
    }
};

const QuantityObjects& TheQuantityObjects() {
    // Built on the first call; the language guarantees a single initialisation even when threads
    // arrive together.
    static const QuantityObjects objects;
    return objects;
}

// The upper bound is inclusive, so a scalar with count 0 accepts only component 0.
bool QuantityComponentInRange(const QuantityRecord& r, int c) { return c >= 0 && c <= r.count; }

}  // namespace

int CLQuantity::Id() const { return m_record->id; }
const char* CLQuantity::ClassName() const { return m_record->className; }
int CLQuantity::GetComponentCount() const { return m_record->count; }

// The special cases come before the stored index: id 8 gives 11 for problem type 6 and 8
// otherwise, and id 14 gives 201 instead of -1.
int CLQuantity::GetCaptionIndex() const {
    // Energy density stands at position 11 of the AC magnetics list.
    if (m_record->id == 8 && QuantityCatalogue().ProblemType == 6) return 11;
    // The scalar stress quantities are captioned by their texts; their
    // position is their automation id.
    if (m_record->captionIndex < 0 && m_record->count == 0 && m_record->id >= 14 &&
        m_record->id <= 19)
        return m_record->automationIds[0];
    return m_record->captionIndex;
}

std::string CLQuantity::GetCaption() const {
    // Tests the record's field and not GetCaptionIndex(), because that returns 201 for id 14, a
    // position for which FieldQuantityCaption has no text.
    if (m_record->captionIndex >= 0) {
        const CQuantityCatalogue& catalogue = QuantityCatalogue();
        return FieldQuantityCaption(GetCaptionIndex(), catalogue.ProblemType,
                                    catalogue.ProblemClass);
    }
    return SpectrelText(m_record->captionText);
}

std::string CLQuantity::GetComponentSuffix(int c) const {
    if (!QuantityComponentInRange(*m_record, c)) return {};
    // A slot the row does not list holds a null pointer, which must not be used to build a
    // std::string.
    const std::string suffix = m_record->suffixes[static_cast<std::size_t>(c)]
                                   ? m_record->suffixes[static_cast<std::size_t>(c)]
                                   : "";
    // The current density's component names are texts of their own.
    if (m_record->id == 48) {
        // Indexed by component, so this order has to match the record's automation ids 101, 103,
        // 102. The range check above keeps c within the three entries.
        static const unsigned kParts[] = {kSpectrelTextTotal, kSpectrelTextEddy,
                                          kSpectrelTextSource};
        return SpectrelText(kParts[c]);
    }
    // Component 0 is the quantity as a whole and keeps its empty suffix, so component 1 reads
    // entry 0.
    if (m_record->id == 53 && c >= 1) {
        static const unsigned kParts[] = {kSpectrelTextActive, kSpectrelTextReactive,
                                          kSpectrelTextApparent};
        return SpectrelText(kParts[c - 1]);
    }
    return suffix;
}

std::string CLQuantity::GetComponentPrefix(int c) const {
    // These are the tensor suffixes 1, 2 and Z. The prefix text ends in a blank, so stress
    // component 4 is labelled "Principal Stress 1".
    if ((m_record->id == 12 || m_record->id == 13) && c >= 4 && c <= 6)
        return SpectrelText(kSpectrelTextPrincipal);
    return {};
}

int CLQuantity::GetImage(int c) const {
    return QuantityComponentInRange(*m_record, c) ? m_record->images[static_cast<std::size_t>(c)]
                                                  : 4;
}

bool CLQuantity::IsComponentGroup() const { return m_record->group; }

int CLQuantity::GetAutomationId(int c) const {
    // -1 has two sources: a component out of range, or component 0 of a group, whose slot holds
    // kNo.
    return QuantityComponentInRange(*m_record, c)
               ? m_record->automationIds[static_cast<std::size_t>(c)]
               : -1;
}

std::string CLQuantity::GetLabel(int c) const {
    // For problem type 0, component 1 of id 6 has the caption "Strength" and the suffix "X", which
    // gives "Strength X".
    const std::string suffix = GetComponentSuffix(c);
    return GetComponentPrefix(c) + GetCaption() + (suffix.empty() ? "" : " " + suffix);
}

std::intptr_t CLQuantity::InsertTreeNode(QuantityTreeSink& tree, std::intptr_t parent) const {
    // Inserted before the components because its handle is their parent.
    const std::intptr_t node =
        tree.InsertNode(parent, GetLabel(0), GetImage(0), IsComponentGroup() ? 0 : GetKey(0));
    for (int c = 1; c <= GetComponentCount(); ++c) {
        const std::string suffix = GetComponentSuffix(c);
        // A child shows just its suffix, such as X, because the caption stands on the node above.
        // With a prefix the full label is used, so that a principal component does not appear as a
        // bare 1.
        const std::string text =
            !suffix.empty() && GetComponentPrefix(c).empty() ? suffix : GetLabel(c);
        tree.InsertNode(node, text, GetImage(c), GetKey(c));
    }
    return node;
}

const CLQuantity* CQuantityCatalogue::Get(int id) const {
    // The bounds match the object table; an id inside them without a record gives the null held in
    // its slot.
    if (id < 0 || id >= 1000) return nullptr;
    return TheQuantityObjects().byId[static_cast<std::size_t>(id)].get();
}

const CLQuantity* CQuantityCatalogue::FromKey(int key, int* component) const {
    // Key 3012 splits into component 3 and id 12. The component is written before the early
    // return, so the caller gets a defined value for a negative key too. It is not compared with
    // the quantity's count here.
    if (component != nullptr) *component = key < 0 ? 0 : (key / 1000) % 20;
    if (key < 0) return nullptr;
    return Get(key % 1000);
}

const CLQuantity* CQuantityCatalogue::FromAutomationId(int automationId, int* component) const {
    if (component != nullptr) *component = 0;
    // Without this test -1 would match component 0 of the group rows.
    if (automationId < 0) return nullptr;
    // The inverse of the records' id columns; where two components answer
    // one id (the AC power's 165) the later component wins.
    for (const QuantityRecord& r : kQuantityRecords) {
        // Id 165 stands in components 0 and 1 of row 53; counting down finds 1 first.
        for (int c = r.count; c >= 0; --c) {
            if (r.automationIds[static_cast<std::size_t>(c)] != automationId) continue;
            if (component != nullptr) *component = c;
            return Get(r.id);
        }
    }
    return nullptr;
}

CQuantityCatalogue& QuantityCatalogue() {
    // One mutable instance serves all callers: changing its problem type or class changes the
    // captions that are picked by position.
    static CQuantityCatalogue catalogue;
    return catalogue;
}

std::string FieldQuantityCaption(int index, int problemType, int problemClass) {
    // Short captions of the local quantities the catalogue names by
    // position: 0 potential, 1 first vector, 4 second vector, 7 material
    // property, 8 energy, 11 AC energy, 12 Poynting vector.
    struct CaptionRow {
        const char* potential;
        const char* first;
        const char* second;
        const char* property;
        const char* energy;
    };
    static const CaptionRow kRows[] = {
        {"Voltage", "Strength", "Displacement", "Permittivity",
         "Energy Density"},  // 0 electrostatics
        {"Potential", "Flux Density", "Strength", "Permeability",
         "Energy Density"},  // 1 magnetostatics
        {"Temperature", "Gradient", "Heat Flux", "Conductivity",
         "Energy Density"},  // 2 heat transfer
        {"Temperature", "Gradient", "Heat Flux", "Conductivity",
         "Energy Density"},                                                    // 3 transient heat
        {"Displacement", "Stress", "Strain", "Elasticity", "Energy Density"},  // 4 stress analysis
        {"Voltage", "Strength", "Current Density", "Resistivity",
         "Power Density"},  // 5 current flow
        {"Potential", "Flux Density", "Strength", "Permeability",
         "Energy Density"},  // 6 AC magnetics
        {"Potential", "Flux Density", "Strength", "Permeability",
         "Energy Density"},  // 7 transient magnetics
        {"Voltage", "Strength", "Displacement", "Permittivity",
         "Power Density"},  // 8 AC current flow
    };
    // A problem type outside 0 to 8 uses row 1, which keeps the index inside the table.
    const CaptionRow& row = kRows[problemType >= 0 && problemType <= 8 ? problemType : 1];
    // Works from the type as passed, not from the row chosen above, so an unknown type never gets
    // "Flux Function".
    const bool magnetic = problemType == 1 || problemType == 6 || problemType == 7;
    switch (index) {
        case 0:
            return magnetic && problemClass == 1 ? "Flux Function" : row.potential;
        case 1:
            return row.first;
        case 4:
            return row.second;
        case 7:
            return row.property;
        // Positions 8 and 11 share one column, so the AC magnetics position changes the index but
        // not the text.
        case 8:
        case 11:
            return row.energy;
        case 12:
            return "Poynting Vector";
        default:
            return {};
    }
}

void QuantitySelection::SetKey(int key) {
    int c = 0;
    const CLQuantity* quantity = QuantityCatalogue().FromKey(key, &c);
    // The unknown key is kept as given, while the label and automation id are reset so that
    // nothing of an earlier selection remains.
    if (quantity == nullptr) {
        Key = key;
        Label.clear();
        AutomationId = -1;
        return;
    }
    // Rebuilding brings the key to its normal form: 23012 has component 23 % 20 = 3 and becomes
    // 3012.
    Key = quantity->GetKey(c);
    // A snapshot under the current problem type and class; it does not follow a later change of
    // either.
    Label = quantity->GetLabel(c);
    AutomationId = quantity->GetAutomationId(c);
}

// The argument chooses which nodes appear, while their captions follow the catalogue's own
// ProblemType, so the two have to agree.
void BuildValuesTree(QuantityTreeSink& tree, int problemType) {
    const CQuantityCatalogue& catalogue = QuantityCatalogue();
    auto add = [&](int id, std::intptr_t parent) {
        if (const CLQuantity* q = catalogue.Get(id)) q->InsertTreeNode(tree, parent);
    };
    auto addAll = [&](std::initializer_list<int> ids, std::intptr_t parent) {
        for (int id : ids) add(id, parent);
    };
    switch (problemType) {
        case 0:
            addAll({5, 6, 10, 7, 8, 9}, 0);
            break;
        case 2:
        case 3:
            addAll({5, 6, 7, 9}, 0);
            break;
        case 4: {
            addAll({12, 13}, 0);
            // A folder names no value, hence item data 0. Its handle is needed before the criteria
            // can be placed under it.
            const std::intptr_t folder =
                tree.InsertNode(0, SpectrelText(kSpectrelTextFailureCriteria), 17, 0);
            addAll({14, 15, 16, 17, 18}, folder);
            addAll({11, 19}, 0);
            break;
        }
        case 6:
            addAll({5, 6, 7, 47, 48, 49, 8}, 0);
            break;
        case 7:
            addAll({5, 6, 7, 48, 9, 8}, 0);
            break;
        case 8: {
            addAll({5, 6, 7}, 0);
            const std::intptr_t folder =
                tree.InsertNode(0, SpectrelText(kSpectrelTextCurrentDensity), 2, 0);
            addAll({50, 51, 52}, folder);
            add(53, 0);
            break;
        }
        // Serves types 1 and 5 as well as any type outside 0 to 8.
        default:
            addAll({5, 6, 7, 8, 9}, 0);
            break;
    }
}

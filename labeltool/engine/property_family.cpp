/*
 * Describes the changeable properties in one constant table, indexed by property id, and answers
 * questions about a property from its row. A CLProperty holds just its id; name, components,
 * images, owner and linearity are looked up through DefOf on each call. Names taken from a name
 * table also depend on the global g_nProblemType, so the kind must be set before a name is asked
 * for or a property is put into a tree. CreateProperty is the way to get an object, and its range
 * check is what keeps the table lookups within bounds.
 */
#include "labeltool/engine/property_family.h"

#include <array>
#include <memory>
#include <vector>

#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_strings.h"
#include "labeltool/engine/tree_sink.h"

namespace {

// Name tables indexed by problem kind 0..8.
using PropertyNameTable = std::array<int, 9>;
// The five tables must keep the same index order, as GetName picks the entry by g_nProblemType
// whichever table a row names. Kinds 2 and 3 share their strings in each table, and kind 4 has
// string 311 throughout.
constexpr PropertyNameTable kMaterialNames = {308, 309, 310, 310, 311, 312, 239, 239, 308};
constexpr PropertyNameTable kLoadingNames = {313, 314, 315, 315, 311, 316, 314, 314, 314};
constexpr PropertyNameTable kDirichletNames = {317, 318, 319, 319, 311, 317, 318, 318, 317};
constexpr PropertyNameTable kNeumannNames = {320, 321, 322, 322, 311, 323, 321, 321, 323};
constexpr PropertyNameTable kVertexLoadingNames = {324, 325, 326, 326, 311, 327, 325, 325, 327};

// A component: a literal or a string id (0 with a null literal: no name).
struct PropertyComponentDef {
    // Literal and string may both be set; GetComponentName then joins them, literal first.
    const char* literal;
    int stringId;
    int image;
};

constexpr PropertyComponentDef kCompX{"X", 0, 8};
constexpr PropertyComponentDef kCompY{"Y", 0, 9};
constexpr PropertyComponentDef kCompZ{"Z", 0, 4};
constexpr PropertyComponentDef kCompXAbs{nullptr, 202, 8};
constexpr PropertyComponentDef kCompYAbs{nullptr, 203, 9};
constexpr PropertyComponentDef kCompMagnitude{nullptr, 204, 6};
constexpr PropertyComponentDef kCompDirection{nullptr, 205, 19};
constexpr PropertyComponentDef kCompPhase{nullptr, 206, 19};
// With neither literal nor string the component name is empty. InsertIntoTree then shows the
// property's own name for this child, and GetFullName adds nothing to it.
constexpr PropertyComponentDef kCompConstant{nullptr, 0, 4};
constexpr PropertyComponentDef kCompXCoef{nullptr, 200, 8};
constexpr PropertyComponentDef kCompYCoef{nullptr, 201, 9};
constexpr PropertyComponentDef kCompGxx{nullptr, 207, 4};
constexpr PropertyComponentDef kCompAlpha{"Alpha", 0, 4};
constexpr PropertyComponentDef kCompT{"T", 0, 4};
constexpr PropertyComponentDef kCompBeta{"Beta", 0, 4};
constexpr PropertyComponentDef kCompXX{"xx", 0, 4};
constexpr PropertyComponentDef kCompYY{"yy", 0, 4};
// "xy" followed by string 209.
constexpr PropertyComponentDef kCompXYAniso{"xy", 209, 4};

// One row of the table. GetName tries the name sources in a fixed order: the table, then the
// literal, then nameId, so a row should fill just one of them. The empty row for id 0 keeps the
// ids equal to the vector positions.
struct PropertyDef {
    const PropertyNameTable* table;  // a name-list property, else null
    int nameId;                      // a named property's string
    const char* literal;             // a circuit property's literal name
    PropertyOwner owner;
    bool linear;
    int image;  // of the property itself
    // The position is the component number, counted from 1, because component 0 stands for the
    // property itself.
    std::vector<PropertyComponentDef> components;
};

// Returns the rows, built on the first call and constant afterwards, so references into them stay
// valid for the rest of the run. A row's position is its property id: inserting one in the middle
// would shift the ids behind it and change what stored property codes mean. New properties belong
// at the end, together with a new kLastPropertyId.
const std::vector<PropertyDef>& PropertyDefs() {
    using P = PropertyOwner;
    // The order within these lists is part of the property code. Here kCompXAbs is component 3, so
    // for property 1 its code is 1 + 200 x 3 = 601; reordering the list would make existing codes
    // point at another component.
    const std::vector<PropertyComponentDef> aniso = {kCompX, kCompY, kCompXAbs, kCompYAbs};
    const std::vector<PropertyComponentDef> xy = {kCompX, kCompY};
    const std::vector<PropertyComponentDef> xyz = {kCompX, kCompY, kCompZ};
    // The order constant, X coefficient, Y coefficient is shared by the rows marked linear;
    // linPhase keeps it and appends the phase as component 4, so components 1 to 3 mean the same
    // in both.
    const std::vector<PropertyComponentDef> lin = {kCompConstant, kCompXCoef, kCompYCoef};
    const std::vector<PropertyComponentDef> linPhase = {kCompConstant, kCompXCoef, kCompYCoef,
                                                        kCompPhase};
    const std::vector<PropertyComponentDef> phase = {kCompPhase};
    const std::vector<PropertyComponentDef> none;
    static const std::vector<PropertyDef> defs = {
        {},  // id 0 has no class
        {&kMaterialNames, 0, nullptr, P::label, false, 4, aniso},                    // 1
        {&kLoadingNames, 0, nullptr, P::label, false, 4, none},                      // 2
        {nullptr, 247, nullptr, P::label, false, 6, {kCompMagnitude, kCompDirection}},  // 3
        {&kMaterialNames, 0, nullptr, P::label, false, 4, aniso},                    // 4
        {&kLoadingNames, 0, nullptr, P::label, false, 4, none},                      // 5
        {&kMaterialNames, 0, nullptr, P::label, false, 4, xy},                       // 6
        {&kLoadingNames, 0, nullptr, P::label, false, 4, none},                      // 7
        {&kDirichletNames, 0, nullptr, P::label, true, 4, lin},                      // 8
        {&kNeumannNames, 0, nullptr, P::label, false, 4, none},                      // 9
        {&kDirichletNames, 0, nullptr, P::label, false, 4, none},                    // 10
        {&kVertexLoadingNames, 0, nullptr, P::label, false, 4, none},                // 11
        {nullptr, 248, nullptr, P::label, false, 4, {kCompAlpha, kCompT}},           // 12
        {nullptr, 249, nullptr, P::label, false, 4, {kCompBeta, kCompT}},            // 13
        {nullptr, 250, nullptr, P::label, false, 4, none},                           // 14
        {nullptr, 251, nullptr, P::label, false, 4, none},                           // 15
        {&kDirichletNames, 0, nullptr, P::label, false, 4, phase},                   // 16
        {&kVertexLoadingNames, 0, nullptr, P::label, false, 4, phase},               // 17
        {&kDirichletNames, 0, nullptr, P::label, true, 4, linPhase},                 // 18
        {&kNeumannNames, 0, nullptr, P::label, false, 4, phase},                     // 19
        {&kMaterialNames, 0, nullptr, P::label, false, 4, aniso},                    // 20
        {nullptr, 220, nullptr, P::label, false, 4, none},                           // 21
        {&kLoadingNames, 0, nullptr, P::label, false, 4, phase},                     // 22
        {&kMaterialNames, 0, nullptr, P::label, false, 4, xy},                       // 23
        {nullptr, 252, nullptr, P::label, false, 4, xy},                             // 24
        {nullptr, 253, nullptr, P::label, false, 4, xy},                             // 25
        {nullptr, 211, nullptr, P::label, false, 4, xy},                             // 26
        {nullptr, 254, nullptr, P::label, false, 4, xy},                             // 27
        {nullptr, 255, nullptr, P::label, true, 4, lin},                             // 28
        {nullptr, 256, nullptr, P::label, true, 4, lin},                             // 29
        {nullptr, 257, nullptr, P::label, true, 4, lin},                             // 30
        {nullptr, 258, nullptr, P::label, false, 4, xy},                             // 31
        {nullptr, 259, nullptr, P::label, false, 4, xyz},                            // 32
        {nullptr, 260, nullptr, P::label, false, 4, xyz},                            // 33
        {nullptr, 261, nullptr, P::label, false, 4, {kCompGxx}},                     // 34
        {nullptr, 262, nullptr, P::label, false, 4, xyz},                            // 35
        {nullptr, 263, nullptr, P::label, false, 4, none},                           // 36
        {nullptr, 264, nullptr, P::label, true, 4, lin},                             // 37
        {nullptr, 265, nullptr, P::label, true, 4, lin},                             // 38
        {nullptr, 266, nullptr, P::label, false, 4, {kCompXX, kCompYY, kCompXYAniso}},  // 39
        {nullptr, 267, nullptr, P::label, false, 4, {kCompXX, kCompYY, kCompXYAniso}},  // 40
        {nullptr, 220, nullptr, P::label, false, 4, none},                           // 41
        {&kDirichletNames, 0, nullptr, P::label, false, 4, phase},                   // 42
        {&kVertexLoadingNames, 0, nullptr, P::label, false, 4, phase},               // 43
        {&kDirichletNames, 0, nullptr, P::label, true, 4, linPhase},                 // 44
        {&kNeumannNames, 0, nullptr, P::label, false, 4, phase},                     // 45
        {&kMaterialNames, 0, nullptr, P::label, false, 4, aniso},                    // 46
        {nullptr, 452, nullptr, P::label, false, 4, xy},                             // 47
        {nullptr, 453, nullptr, P::problem, false, 4, none},                         // 48
        {nullptr, 574, nullptr, P::problem, false, 4, none},                         // 49
        {nullptr, 0, "R", P::circuit, false, 4, none},                               // 50
        {nullptr, 0, "C", P::circuit, false, 4, none},                               // 51
        {nullptr, 0, "L", P::circuit, false, 4, none},                               // 52
        {nullptr, 0, "U", P::circuit, false, 4, none},                               // 53
        {nullptr, 0, "I", P::circuit, false, 4, none},                               // 54
        {nullptr, 0, "Phi", P::circuit, false, 19, none},                            // 55
    };
    return defs;
}

// Must equal the id of the last row: CreateProperty accepts ids up to this one, and DefOf indexes
// the table without a check of its own.
constexpr int kLastPropertyId = 55;

// Unchecked lookup. It relies on the private constructor of CLProperty, through which
// CreateProperty alone makes objects, with ids 1 to 55.
const PropertyDef& DefOf(int id) { return PropertyDefs()[static_cast<std::size_t>(id)]; }

}  // namespace

// Counts the components without the property itself, so valid component numbers run from 1 to this
// value, and 0 means there are none to choose from.
int CLProperty::GetComponentCount() const {
    return static_cast<int>(DefOf(m_id).components.size());
}

// The text is fetched anew on each call and not kept in the object, since the same shared object
// must answer differently once g_nProblemType changes.
std::string CLProperty::GetName() const {
    const PropertyDef& def = DefOf(m_id);
    if (def.table != nullptr) {
        // A kind outside 0..8 falls back to entry 0 rather than reading past the table. Property 1
        // gives string 312 for kind 5, but string 308 for kind 0 and also for kind 9.
        const int kind = g_nProblemType >= 0 && g_nProblemType < 9 ? g_nProblemType : 0;
        return TgdString((*def.table)[static_cast<std::size_t>(kind)]);
    }
    if (def.literal != nullptr) return def.literal;
    return TgdString(def.nameId);
}

std::string CLProperty::GetComponentName(int component) const {
    const PropertyDef& def = DefOf(m_id);
    // Component 0 and numbers past the list give an empty name, which callers treat as "no
    // component name", not as an error.
    if (component < 1 || component > static_cast<int>(def.components.size())) return {};
    const PropertyComponentDef& c = def.components[static_cast<std::size_t>(component - 1)];
    // Starts from the literal, or from nothing when it is null, and appends the string if there is
    // one: "X" stays as it is, while kCompXYAniso becomes "xy" plus string 209.
    std::string name = c.literal != nullptr ? c.literal : "";
    if (c.stringId != 0) name += TgdString(c.stringId);
    return name;
}

int CLProperty::GetImage(int component) const {
    const PropertyDef& def = DefOf(m_id);
    // Component 0 is the regular way to ask for the property's own image; numbers beyond the list
    // get the same answer.
    if (component < 1 || component > static_cast<int>(def.components.size())) return def.image;
    return def.components[static_cast<std::size_t>(component - 1)].image;
}

PropertyOwner CLProperty::GetOwner() const { return DefOf(m_id).owner; }

bool CLProperty::IsLinear() const { return DefOf(m_id).linear; }

// Inserts the property first, because its item is the parent of the component items. The number
// given with each item is its property code: for property 8, component 2 gets 8 + 200 x 2 = 408,
// which PropertyIdOfCode and ComponentOfCode split back into 8 and 2. The returned item is the
// property's, not the last child's.
std::intptr_t CLProperty::InsertIntoTree(TreeSink& tree, std::intptr_t parent) const {
    const std::string name = GetName();
    const TreeSink::Item item = tree.InsertItem(parent, name, GetImage(0), m_id);
    for (int k = 1; k <= GetComponentCount(); ++k) {
        std::string text = GetComponentName(k);
        // Covers the constant term of linear properties, which has no name of its own and would
        // otherwise appear as a blank item.
        if (text.empty()) text = name;
        tree.InsertItem(item, text, GetImage(k), m_id + kPropertyCodeFactor * k);
    }
    return item;
}

const CLProperty* CreateProperty(int id) {
    // Sized by the code factor, as an id has to stay below 200 to be recovered from a code. The
    // array owns the objects; callers get plain pointers and must not delete them.
    static std::array<std::unique_ptr<CLProperty>, kPropertyCodeFactor> objects;
    if (id < 1 || id > kLastPropertyId) return nullptr;
    auto& slot = objects[static_cast<std::size_t>(id)];
    // Made on first request and reused, so equal ids give the same pointer. Plain new is used
    // because the constructor is private: this function is a friend, std::make_unique is not.
    if (!slot) slot.reset(new CLProperty(id));
    return slot.get();
}

// Component 0, an unknown component and an unnamed one all give the plain property name, without a
// trailing blank.
std::string GetFullName(const CLProperty& property, int component) {
    std::string name = property.GetName();
    const std::string componentName = property.GetComponentName(component);
    if (!componentName.empty()) name += " " + componentName;
    return name;
}

/*
 * Turns a quantity id and a component number into names, tree images, plot numbers and a value
 * read from a field point. One table, built on first use and indexed by id, holds the definitions;
 * FieldDefOf looks an id up there, and the naming, tree and evaluation functions work from what it
 * returns. The table keeps string ids instead of finished texts, so names are resolved at the call
 * and follow g_nQuantityProblemType at that moment. EvaluateAtFieldPoint branches on the
 * definition's read kind and may first set the Component member of the field point, which changes
 * the object passed in.
 */
#include "labeltool/engine/field_quantity_family.h"

#include <cmath>
#include <vector>

#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_strings.h"

namespace {

// Degrees per radian (180 / pi); an Angle of 1.5708 is reported as about 90.
constexpr double kFieldDegrees = 57.29577951308232;
// The electric and magnetic constants in SI units. The material reading divides by them to turn
// absolute material values into relative ones.
constexpr double kFieldEps0 = 8.85418781762039e-12;
constexpr double kFieldMu0 = 1.2566370614359173e-6;

// A component: a literal name or a string id, its tree image, and a
// string id of a prefix put before the quantity's name (0: none).
struct FieldComponentDef {
    // Wins over stringId when it is not null, so a component with a literal leaves stringId at 0.
    const char* literal;
    int stringId;
    int image;
    // The prefix is joined to the quantity's name without a separator, so the text has to bring
    // its own trailing space.
    int prefixId;
};

// How a quantity reads its value at a field point.
enum class FieldRead {
    none,           // circuit quantities: not at a point
    coordinate,     // ids 1..4
    scalar,         // one double member
    vector,         // a Point member: magnitude, X, Y
    material,       // the larger principal value of K, scaled by kind
    tensor,         // an HMatrix member (and a Z member)
    complexValue,   // a ComplexValue member: Abs, phase, Re, Im
    modeCurrent,    // total, eddy or source current density by mode
    scalarCurrent,  // total, eddy or source current density (transient)
    rmsVector,      // a ComplexVector's RMS magnitude
    principal,      // the larger principal value of a DMatrix member
};

// The defaults describe a quantity without a name, components or a reading. The base name is
// looked for in literal, then nameId, then fieldIndex, so an entry named through fieldIndex must
// leave the other two unset.
struct FieldQuantityDef {
    const char* literal = nullptr;  // a literal name
    int nameId = 0;                 // a string-table name
    int fieldIndex = -1;            // a line of the kind's local-value names
    // A mode of 0 or more picks the name prefix and is also stored in the field point before a
    // read, except for mode currents; -1 means the quantity has no modes.
    int mode = -1;                  // 0 momentary, 1 RMS or average, 2 peak
    int image = 4;
    std::vector<FieldComponentDef> components;
    bool group = false;
    int component0NameId = 0;  // a name of component 0 ("Total")
    FieldRead read = FieldRead::none;
    const char* member = nullptr;   // what is read (first member)
    const char* member2 = nullptr;  // the Z member of a tensor
    bool averagePrefix = false;     // "Average " for mode 1 instead of "RMS "
};

// The values stand in the order literal, string id, image, prefix id.
const FieldComponentDef kFieldX{"X", 0, 8, 0};
const FieldComponentDef kFieldY{"Y", 0, 9, 0};

// Position in the returned vector is the quantity id. Adding, dropping or moving an entry shifts
// the ids behind it, and with them the tree codes built from the id and the fixed id tests in the
// functions below (10, 12, 62 and so on).
std::vector<FieldQuantityDef> BuildFieldQuantityDefs() {
    using R = FieldRead;
    const std::vector<FieldComponentDef> xy = {kFieldX, kFieldY};
    // Position plus one is the component number that EvaluateAtFieldPoint branches on: 1 is Phi, 2
    // Re, 3 Im. The absolute value is component 0 and is therefore not listed.
    const std::vector<FieldComponentDef> complex = {
        {"Phi", 0, 19, 0}, {"Re", 0, 8, 0}, {"Im", 0, 9, 0}};
    // Used by id 10, which has no Z member: component 6 does not exist here, and the tensor
    // reading refuses it because member2 is null.
    const std::vector<FieldComponentDef> gradient = {
        {"XX", 0, 4, 0}, {"YY", 0, 4, 0}, {"XY", 0, 4, 0}, {"1", 0, 4, 0}, {"2", 0, 4, 0}};
    // Components 1..3 are matrix entries, 4 and 5 the principal values, 6 the separate Z member.
    // The last three carry prefix string 213, which also makes the tree show them under their full
    // name.
    const std::vector<FieldComponentDef> tensor = {{"XX", 0, 4, 0},  {"YY", 0, 4, 0},
                                                   {"XY", 0, 4, 0},  {"1", 0, 4, 213},
                                                   {"2", 0, 4, 213}, {"Z", 0, 4, 213}};
    // The order is bound to the reading code: component 1 reads Jeddies and component 2 reads
    // Jsource.
    const std::vector<FieldComponentDef> parts = {{nullptr, 244, 4, 0}, {nullptr, 245, 4, 0}};
    // The first entry has to stay component 1, because FieldQuantityDependsOnPhase tests for that
    // number with ids 62 and 63.
    const std::vector<FieldComponentDef> circuit = {{nullptr, 560, 14, 0},
                                                    {"Re", 0, 8, 0},
                                                    {"Im", 0, 9, 0},
                                                    {"Abs", 0, 18, 0},
                                                    {"Phi", 0, 19, 0}};
    const std::vector<FieldComponentDef> impedance = {
        {"Re", 0, 8, 0}, {"Im", 0, 9, 0}, {"Phi", 0, 19, 0}};
    const std::vector<FieldComponentDef> none;

    // Leaves the other fields at their defaults: no mode, image 4 and no components. Several
    // builders below start from it.
    auto named = [](int nameId, R read, const char* member) {
        FieldQuantityDef def;
        def.nameId = nameId;
        def.read = read;
        def.member = member;
        return def;
    };
    auto vector = [&](int nameId, int fieldIndex, const char* member, int mode) {
        FieldQuantityDef def;
        def.nameId = nameId;
        def.fieldIndex = fieldIndex;
        def.mode = mode;
        def.image = 6;
        def.components = xy;
        def.read = R::vector;
        def.member = member;
        return def;
    };
    // The average flag has an effect in mode 1 alone, so passing true for modes 0 and 2 changes
    // nothing in the name.
    auto moded = [&](int nameId, const char* member, int mode, bool average) {
        FieldQuantityDef def = named(nameId, R::scalar, member);
        def.mode = mode;
        def.averagePrefix = average;
        return def;
    };
    auto complexDef = [&](int nameId, const char* member) {
        FieldQuantityDef def = named(nameId, R::complexValue, member);
        def.image = 18;
        def.components = complex;
        return def;
    };
    // No member is stored, since the component decides at reading time between Jtotal, Jeddies and
    // Jsource. Component 0 is the total and gets a name of its own, unlike component 0 of the
    // other quantities.
    auto current = [&](int mode, R read) {
        FieldQuantityDef def = named(231, read, nullptr);
        def.mode = mode;
        def.image = 2;
        def.components = parts;
        def.component0NameId = 246;
        return def;
    };
    // A nameId of 0 sends the name lookup on to the line list of the problem kind, so the same id
    // can carry different names in different kinds.
    auto listed = [&](int fieldIndex, R read, const char* member) {
        FieldQuantityDef def = named(0, read, member);
        def.fieldIndex = fieldIndex;
        return def;
    };
    auto coordinate = [&](const char* name) {
        FieldQuantityDef def;
        def.literal = name;
        def.read = R::coordinate;
        return def;
    };
    // A group's component 0 is a heading: its tree item gets data 0, and reading it succeeds
    // without setting a value.
    auto tensorDef = [&](int nameId, int image, const char* member, const char* zMember,
                         const std::vector<FieldComponentDef>& components) {
        FieldQuantityDef def = named(nameId, R::tensor, member);
        def.member2 = zMember;
        def.image = image;
        def.components = components;
        def.group = true;
        return def;
    };
    auto circuitDef = [&](int nameId, int image, const std::vector<FieldComponentDef>& components) {
        FieldQuantityDef def = named(nameId, R::none, nullptr);
        def.image = image;
        def.components = components;
        return def;
    };
    // The AC magnetic quantities of one mode, ids 25..30 + 6 (mode - 1).
    auto acMagneticModes = [&](std::vector<FieldQuantityDef>& defs, int mode) {
        defs.push_back(moded(226, "Losses", mode, true));
        defs.push_back(moded(227, "Energy", mode, true));
        defs.push_back(moded(228, "Potential", mode, false));
        defs.push_back(vector(229, -1, "Grad", mode));
        defs.push_back(vector(230, -1, "KGrad", mode));
        defs.push_back(current(mode, R::modeCurrent));
    };
    // Three flow quantities of one mode. The calls give ids 49..51, 55..57 and 58..60; the gap
    // comes from the three loss entries pushed between the first two calls.
    auto acFlowModes = [&](std::vector<FieldQuantityDef>& defs, int mode) {
        defs.push_back(moded(228, "Potential", mode, false));
        defs.push_back(vector(230, -1, "Grad", mode));
        defs.push_back(vector(211, -1, "KGrad", mode));
    };

    std::vector<FieldQuantityDef> d(1);  // id 0 has no quantity
    d.push_back(coordinate("X"));
    d.push_back(coordinate("Y"));
    d.push_back(coordinate("R"));
    d.push_back(coordinate("Phi"));
    d.push_back(listed(0, R::scalar, "Potential"));                // 5
    d.push_back(vector(0, 1, "Grad", -1));                         // 6
    d.push_back(vector(0, 4, "KGrad", -1));                        // 7
    d.push_back(listed(8, R::scalar, "Energy"));                   // 8
    d.push_back(listed(7, R::material, "K"));                      // 9
    d.push_back(tensorDef(210, 21, "GradE", nullptr, gradient));   // 10
    d.push_back(vector(211, -1, "Displacement", -1));              // 11
    d.push_back(tensorDef(212, 15, "Stress", "StressZ", tensor));  // 12
    d.push_back(tensorDef(214, 16, "Strain", "StrainZ", tensor));  // 13
    d.push_back(named(215, R::scalar, "StressTresca"));            // 14
    d.push_back(named(216, R::scalar, "StressVonMisas"));          // 15
    d.push_back(named(217, R::scalar, "StressMohr"));              // 16
    d.push_back(named(218, R::scalar, "StressPrager"));            // 17
    d.push_back(named(219, R::scalar, "IndexHill"));               // 18
    d.push_back(named(220, R::scalar, "Coductivity"));             // 19
    d.push_back(complexDef(221, "MagnPotential"));                 // 20
    d.push_back(complexDef(222, "ElectroPotential"));              // 21
    d.push_back(complexDef(223, "Jtotal"));                        // 22
    d.push_back(complexDef(224, "Jeddies"));                       // 23
    d.push_back(complexDef(225, "Jsource"));                       // 24
    // The modes are appended in the order 1, 2, 0, so the momentary values stand last: ids 37..42
    // here and 58..60 for the flow quantities.
    acMagneticModes(d, 1);                                         // 25..30
    acMagneticModes(d, 2);                                         // 31..36
    acMagneticModes(d, 0);                                         // 37..42
    d.push_back(current(-1, R::scalarCurrent));                    // 43
    d.push_back(named(226, R::scalar, "Losses"));                  // 44
    d.push_back(named(220, R::scalar, "Conductivity"));            // 45
    d.push_back(named(446, R::rmsVector, "Jactive"));              // 46
    d.push_back(named(447, R::rmsVector, "Jreactive"));            // 47
    d.push_back(named(448, R::rmsVector, "Japparent"));            // 48
    acFlowModes(d, 1);                                             // 49..51
    d.push_back(named(449, R::scalar, "LossesActive"));            // 52
    d.push_back(named(450, R::scalar, "LossesReactive"));          // 53
    d.push_back(named(451, R::scalar, "LossesApparent"));          // 54
    acFlowModes(d, 2);                                             // 55..57
    acFlowModes(d, 0);                                             // 58..60
    d.push_back(named(220, R::principal, "Conductivity"));         // 61
    // Ids 62..64 have components, and 65..67 repeat their names without any. Their read kind is
    // none, so EvaluateAtFieldPoint returns false for them.
    d.push_back(circuitDef(316, 31, circuit));                     // 62
    d.push_back(circuitDef(561, 32, circuit));                     // 63
    d.push_back(circuitDef(562, 18, impedance));                   // 64
    d.push_back(circuitDef(316, 31, none));                        // 65
    d.push_back(circuitDef(561, 32, none));                        // 66
    d.push_back(circuitDef(562, 28, none));                        // 67
    return d;
}

// The table is built at the first call and then stays unchanged, so the references and pointers
// into it that the lookups hand out remain valid.
const std::vector<FieldQuantityDef>& FieldQuantityDefs() {
    static const std::vector<FieldQuantityDef> defs = BuildFieldQuantityDefs();
    return defs;
}

// An id outside 1..67 falls back to entry 0, the empty definition. Callers then see no components,
// image 4 and no reading, and the index stays within the table.
const FieldQuantityDef& FieldDefOf(int id) {
    return FieldQuantityDefs()[static_cast<std::size_t>(IsFieldQuantityId(id) ? id : 0)];
}

// Components count from 1 and the vector from 0: component 3 of id 12 is entry 2, XY. Component 0
// and numbers past the end give null, which callers treat as the quantity itself or an unknown
// part.
const FieldComponentDef* FieldComponentOf(const FieldQuantityDef& def, int component) {
    if (component < 1 || component > static_cast<int>(def.components.size())) return nullptr;
    return &def.components[static_cast<std::size_t>(component - 1)];
}

// Component 0 stands for the whole quantity and has an empty name unless component0NameId is set,
// as it is for the current densities.
std::string FieldComponentName(const FieldQuantityDef& def, int component) {
    if (component == 0) return def.component0NameId != 0 ? TgdString(def.component0NameId) : "";
    const FieldComponentDef* c = FieldComponentOf(def, component);
    if (c == nullptr) return {};
    return c->literal != nullptr ? c->literal : TgdString(c->stringId);
}

std::string FieldComponentPrefix(const FieldQuantityDef& def, int component) {
    const FieldComponentDef* c = FieldComponentOf(def, component);
    return c != nullptr && c->prefixId != 0 ? TgdString(c->prefixId) : "";
}

std::string FieldModePrefix(const FieldQuantityDef& def) {
    switch (def.mode) {
        case 0:
            return TgdString(328);
        case 1:
            return TgdString(def.averagePrefix ? 441 : 329);
        case 2:
            return TgdString(331);
        default:
            return {};
    }
}

// X, Y or the magnitude of a Point.
double FieldPointComponent(const CvObject& point, int component) {
    const double x = point.Double("X");
    const double y = point.Double("Y");
    if (component == 1) return x;
    if (component == 2) return y;
    // Component 0, like a number other than 1 and 2, gives the magnitude: X = 3 and Y = 4 make 5.
    return std::hypot(x, y);
}

}  // namespace

bool IsFieldQuantityId(int id) { return id >= 1 && id <= kLastFieldQuantity; }

int FieldQuantityComponentCount(int id) {
    return static_cast<int>(FieldDefOf(id).components.size());
}

std::string FieldQuantityBaseName(int id) {
    if (!IsFieldQuantityId(id)) return {};
    const FieldQuantityDef& def = FieldDefOf(id);
    if (def.literal != nullptr) return def.literal;
    if (def.nameId != 0) return TgdString(def.nameId);
    // Reached by ids 5..9, which have neither a literal nor a string id; the result depends on the
    // current problem kind.
    return FieldQuantityName(g_nQuantityProblemType, def.fieldIndex);
}

// For id 12 and component 4 this joins string 213, string 212 and " 1". Component 0 of the same id
// has no prefix and no part, so string 212 stands alone.
std::string FieldQuantityFullName(int id, int component) {
    const FieldQuantityDef& def = FieldDefOf(id);
    std::string name = FieldComponentPrefix(def, component) + FieldQuantityBaseName(id);
    const std::string part = FieldComponentName(def, component);
    if (!part.empty()) name += " " + part;
    return name;
}

// The mode goes in front of the whole name: id 29 with component 1 is string 329, string 230 and "
// X".
std::string FieldQuantityDisplayName(int id, int component) {
    return FieldModePrefix(FieldDefOf(id)) + FieldQuantityFullName(id, component);
}

int FieldQuantityImage(int id, int component) {
    const FieldQuantityDef& def = FieldDefOf(id);
    const FieldComponentDef* c = FieldComponentOf(def, component);
    return c != nullptr ? c->image : def.image;
}

bool FieldQuantityIsGroup(int id) { return FieldDefOf(id).group; }

bool FieldQuantityDependsOnPhase(int id, int component) {
    // Circuit quantities carry no mode, so for these two the component decides. Ids 64..67 fall
    // through to the mode test and give false.
    if (id == 62 || id == 63) return component == 1;
    return IsFieldQuantityId(id) && FieldDefOf(id).mode == 0;
}

// Ids 5..9 add the component to fieldIndex, which gives a run without gaps: id 5 is 0, id 6 is
// 1..3, id 7 is 4..6, id 9 is 7 and id 8 is 8. Components 1..5 of id 10 continue with 9..13.
int FieldQuantityPlotIndex(int id, int component) {
    if (id < 5 || id >= kFirstCircuitQuantity) return -1;
    if (id == 10) return component + 8;
    if (id == 11) return 200;
    if (id == 12 || id == 13) return component + 205;
    return component + FieldDefOf(id).fieldIndex;
}

std::string FieldQuantityName(int problemKind, int index) {
    // Definitions without a line hold -1; they get an empty name here and do not reach
    // GetTextLine.
    if (index < 0) return {};
    if (index == 7 && (problemKind == 6 || problemKind == 8)) return TgdString(239);
    if (index == 0 && (problemKind == 1 || problemKind == 7) && g_nProblemClass == 1) {
        return TgdString(434);
    }
    // The name lists stand at consecutive string ids, one per problem kind: kind 3 reads string
    // 35063 and picks the line from it.
    return GetTextLine(TgdString(35060 + problemKind), index);
}

TreeSink::Item InsertFieldQuantity(TreeSink& tree, TreeSink::Item parent, int id) {
    const FieldQuantityDef& def = FieldDefOf(id);
    const TreeSink::Item item = tree.InsertItem(parent, FieldQuantityFullName(id, 0),
                                                FieldQuantityImage(id, 0), def.group ? 0 : id);
    // The child's data packs component and id into one number: component 4 of id 12 becomes 4012.
    for (int k = 1; k <= FieldQuantityComponentCount(id); ++k) {
        std::string text = FieldComponentName(def, k);
        // Beneath its parent a short part name such as X is enough. A part with a prefix, or one
        // whose name is empty, gets the full display name instead.
        if (text.empty() || !FieldComponentPrefix(def, k).empty())
            text = FieldQuantityDisplayName(id, k);
        tree.InsertItem(item, text, FieldQuantityImage(id, k), k * 1000 + id);
    }
    return item;
}

// On a false result value has not been written, so the caller's own marker can be stored
// afterwards.
bool EvaluateAtFieldPoint(int id, int component, const CvObject& fieldPoint, double moment,
                          double& value) {
    if (!IsFieldQuantityId(id)) return false;
    const FieldQuantityDef& def = FieldDefOf(id);
    // The AC field points read their real members in the selected mode.
    if (def.mode >= 0 && def.read != FieldRead::modeCurrent) {
        // This stays set on the caller's object after the call, so each read in a mode has to set
        // it anew. Mode currents are left out because they take their mode from the complex value
        // itself.
        fieldPoint.Put("Component", Variant(std::int32_t{def.mode}));
    }
    switch (def.read) {
        case FieldRead::coordinate:
            switch (id) {
                case 1:
                    value = fieldPoint.Double("X");
                    return true;
                case 2:
                    value = fieldPoint.Double("Y");
                    return true;
                case 3:
                    value = fieldPoint.Double("R");
                    return true;
                default:
                    value = fieldPoint.Double("Angle") * kFieldDegrees;
                    return true;
            }
        case FieldRead::scalar:
            value = fieldPoint.Double(def.member);
            return true;
        case FieldRead::vector: {
            const CvObject vector = fieldPoint.Object(def.member);
            // An empty object ends the read with false instead of asking it for members.
            if (!vector) return false;
            value = FieldPointComponent(vector, component);
            return true;
        }
        // Kinds 0 and 8 divide by the electric constant: 1.7708e-11 gives about 2. Kinds 1, 6 and
        // 7 invert K and divide by the magnetic constant: 795.77 gives about 1000. Kind 5 inverts
        // without scaling, and the remaining kinds return K as it is.
        case FieldRead::material: {
            const double k = fieldPoint.Object(def.member).Double("Principal");
            switch (g_nQuantityProblemType) {
                case 0:
                case 8:
                    value = k / kFieldEps0;
                    return true;
                case 1:
                case 6:
                case 7:
                    value = 1.0 / k / kFieldMu0;
                    return true;
                case 5:
                    value = 1.0 / k;
                    return true;
                default:
                    value = k;
                    return true;
            }
        }
        case FieldRead::tensor: {
            if (component == 0) return true;  // a heading
            // Z is a plain number on the field point and not a matrix entry, so it is read before
            // the matrix is fetched.
            if (component == 6 && def.member2 != nullptr) {
                value = fieldPoint.Double(def.member2);
                return true;
            }
            if (component < 1 || component > 5) return false;
            const CvObject matrix = fieldPoint.Object(def.member);
            if (!matrix) return false;
            if (component <= 3) {
                value = matrix.Double(component == 1 ? "XX" : component == 2 ? "YY" : "XY");
            } else {
                // Principal of this matrix is an object whose X and Y hold the two values, whereas
                // K and the conductivity of id 61 give a plain number under the same name.
                value = matrix.Object("Principal").Double(component == 4 ? "X" : "Y");
            }
            return true;
        }
        case FieldRead::complexValue: {
            const CvObject z = fieldPoint.Object(def.member);
            if (!z) return false;
            value = component == 1   ? z.Double("Arg")
                    : component == 2 ? z.Double("Re")
                    : component == 3 ? z.Double("Im")
                                     : z.Double("Abs");
            return true;
        }
        // The component picks the current and the mode picks the figure taken from it. This is the
        // one reading that passes moment on.
        case FieldRead::modeCurrent: {
            const CvObject z = fieldPoint.Object(component == 1   ? "Jeddies"
                                                 : component == 2 ? "Jsource"
                                                                  : "Jtotal");
            if (!z) return false;
            value = def.mode == 0   ? z.Double("Instant", {Variant(moment)})
                    : def.mode == 1 ? z.Double("RMS")
                                    : z.Double("Amplitude");
            return true;
        }
        case FieldRead::scalarCurrent:
            value = fieldPoint.Double(component == 1   ? "Jeddies"
                                      : component == 2 ? "Jsource"
                                                       : "Jtotal");
            return true;
        case FieldRead::rmsVector: {
            const CvObject j = fieldPoint.Object(def.member);
            if (!j) return false;
            value = j.Double("RMS");
            return true;
        }
        case FieldRead::principal:
            value = fieldPoint.Object(def.member).Double("Principal");
            return true;
        case FieldRead::none:
            return false;
    }
    return false;
}

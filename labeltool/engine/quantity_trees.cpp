/*
 * Fills the trees in which a result quantity is picked and turns a picked code back into its name.
 * An item carries the code that DecodeQuantityCode understands, while headings carry 0. The tables
 * give id, flags and name of the integrals for a problem kind; the flags decide whether an
 * integral is offered, which components hang below it, and become part of its code. Filling the
 * field or value tree also sets g_nQuantityProblemType, by which the evaluation later decodes and
 * classifies the codes, so the tree filled last decides the kind.
 */
#include "labeltool/engine/quantity_trees.h"

#include <string>
#include <vector>

#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_strings.h"
#include "labeltool/engine/field_quantity_family.h"
#include "labeltool/engine/quantities.h"
#include "labeltool/engine/tree_sink.h"

namespace {

// The flags are multiplied into the item's code, so changing them here changes the code: Heat flux
// with id 5 and flags 0x1 is 1 x 20000 + 200 + 5 = 20205. Codes kept from before would still
// decode with the old flags.
struct IntegralEntry {
    int id;
    int flags;
    const char* name;
};

// Offered for any problem kind. Flag 0x800 keeps these values plain real numbers, without
// components, under the AC kinds too. 0x821 also contains 0x20, so the surface area appears only
// for problem class 1.
const std::vector<IntegralEntry> kGeometricIntegrals = {
    {100, 0xa01, "Contour length"},
    {103, 0xa12, "Cross section area"},
    {101, 0x821, "Surface area"},
    {102, 0x812, "Volume"},
};

// The order in a table is the order in the tree. The same id can mean different things by kind: 5
// is the electrical charge in kind 0, the heat flux in kinds 2 and 3 and the current through a
// surface in kind 5. The tables are static because a reference to them is returned.
const std::vector<IntegralEntry>& PhysicalIntegrals(int kind) {
    static const std::vector<IntegralEntry> electrostatics = {
        {5, 0x9, "Electrical charge"}, {15, 0xd, "Mechanical force"},
        {16, 0x109, "Mechanical torque"}, {12, 0x12, "Stored energy"},
        {10, 0x1, "Surface energy"}, {2, 0x201, "Potential difference"},
        {0, 0x41, "Average surface potential"}, {1, 0x52, "Average volume potential"},
        {6, 0x56, "Average volume strength"}, {8, 0x56, "Average volume displacement"},
        {7, 0x52, "Mean square strength"}, {9, 0x52, "Mean square displacement"},
        {4, 0x201, "Line integral of displacement"}, {3, 0x1, "Surface integral of strength"}};
    static const std::vector<IntegralEntry> magnetostatics = {
        {15, 0xd, "Mechanical force"}, {16, 0x109, "Mechanical torque"},
        {17, 0x12, "Flux linkage per one turn"}, {4, 0x201, "Magnetomotive force"},
        {3, 0x1, "Magnetic flux"}, {13, 0x12, "Magnetic field energy"},
        {14, 0x92, "Magnetic field co-energy"}, {12, 0x92, "Linearised field energy"},
        {10, 0x1, "Surface energy"}, {0, 0x41, "Average surface potential"},
        {1, 0x52, "Average volume potential"}, {6, 0x56, "Average volume flux density"},
        {8, 0x56, "Average volume strength"}, {7, 0x52, "Mean square flux density"},
        {9, 0x52, "Mean square strength"}, {2, 0x201, "Line integral of flux density"},
        {5, 0x1, "Surface integral of strength"}};
    static const std::vector<IntegralEntry> heat = {
        {5, 0x1, "Heat flux"}, {2, 0x201, "Temperature difference"},
        {0, 0x41, "Average surface temperature"}, {1, 0x52, "Average volume temperature"},
        {6, 0x56, "Average volume temperature gradient"},
        {8, 0x56, "Average volume heat flux density"}, {7, 0x52, "Mean square temperature gradient"},
        {9, 0x52, "Mean square heat flux density"}, {4, 0x201, "Line integral of heat flux density"},
        {3, 0x1, "Surface integral of grad(T)"}};
    static const std::vector<IntegralEntry> stress = {
        {18, 0xd, "Force"}, {19, 0x9, "Torque"}, {20, 0x5, "Lengthen"}};
    static const std::vector<IntegralEntry> currentFlow = {
        {5, 0x1, "Current through surface"}, {11, 0x12, "Joule heat in a volume"},
        {2, 0x201, "Potential difference"}, {10, 0x1, "Surface Joule Heat"},
        {0, 0x41, "Average surface potential"}, {1, 0x52, "Average volume potential"},
        {6, 0x56, "Average volume strength"}, {8, 0x56, "Average volume current density"},
        {7, 0x52, "Mean square strength"}, {9, 0x52, "Mean square current density"},
        {3, 0x1, "Surface integral of strength"}, {4, 0x201, "Line integral of current density"}};
    // Flag 0x400 marks the time-averaged integrals. Joule heat has 0x412 here and so gets Average,
    // Peak and Oscillating; in the transient table it has 0x12 and is a single number.
    static const std::vector<IntegralEntry> acMagnetics = {
        {18, 0x212, "Total Current"}, {19, 0x212, "External Current"},
        {20, 0x212, "Eddy Current"}, {21, 0x412, "Joule heat"}, {22, 0x401, "Power flow"},
        {15, 0x40d, "Maxwell force"}, {16, 0x509, "Maxwell torque"},
        {23, 0x416, "Lorentz force"}, {24, 0x512, "Lorentz torque"},
        {13, 0x412, "Magnetic field energy"}, {17, 0x12, "Flux linkage per one turn"},
        {4, 0x201, "Magnetomotive force"}, {3, 0x1, "Magnetic flux"},
        {10, 0x401, "Surface energy"}, {0, 0x41, "Average surface potential"},
        {1, 0x52, "Average volume potential"}, {6, 0x56, "Average volume flux density"},
        {8, 0x56, "Average volume strength"}, {7, 0x452, "Mean square flux density"},
        {9, 0x452, "Mean square strength"}, {2, 0x201, "Line integral of flux density"},
        {5, 0x1, "Surface integral of strength"}};
    static const std::vector<IntegralEntry> transientMagnetics = {
        {18, 0x212, "Total Current"}, {19, 0x212, "External Current"},
        {20, 0x212, "Eddy Current"}, {21, 0x12, "Joule heat"}, {15, 0xd, "Mechanical force"},
        {16, 0x109, "Mechanical torque"}, {17, 0x12, "Flux linkage per one turn"},
        {4, 0x201, "Magnetomotive force"}, {3, 0x1, "Magnetic flux"},
        {13, 0x12, "Magnetic field energy"}, {14, 0x92, "Magnetic field co-energy"},
        {12, 0x92, "Linearised field energy"}, {10, 0x1, "Surface energy"},
        {0, 0x41, "Average surface potential"}, {1, 0x52, "Average volume potential"},
        {6, 0x56, "Average volume flux density"}, {8, 0x56, "Average volume strength"},
        {7, 0x52, "Mean square flux density"}, {9, 0x52, "Mean square strength"},
        {2, 0x201, "Line integral of flux density"}, {5, 0x1, "Surface integral of strength"}};
    static const std::vector<IntegralEntry> acCurrentFlow = {
        {25, 0x1, "Active current through a given surface"},
        {26, 0x1, "Reactive current through a given surface"},
        {27, 0x1, "Apparent current through a given surface"},
        {28, 0x412, "Active power produced in a volume"},
        {29, 0x412, "Reactive power produced in a volume"},
        {30, 0x412, "Apparent power produced in a volume"}, {15, 0x40d, "Mechanical force"},
        {16, 0x509, "Mechanical torque"}, {12, 0x412, "Electric field energy"},
        {10, 0x401, "Surface energy"}, {2, 0x201, "Potential difference"},
        {0, 0x41, "Average surface potential"}, {1, 0x52, "Average volume potential"},
        {6, 0x56, "Average volume strength"}, {8, 0x56, "Average volume displacement"},
        {7, 0x452, "Mean square strength"}, {9, 0x452, "Mean square displacement"},
        {5, 0x201, "Electrical charge"}, {4, 0x201, "Line integral of displacement"},
        {5, 0x9, "Electrical charge"}};
    // An unknown kind gets an empty table, so its physical group stays without items and
    // IntegralName finds only the geometric names.
    static const std::vector<IntegralEntry> none;
    switch (kind) {
        case 0:
            return electrostatics;
        case 1:
            return magnetostatics;
        case 2:
        case 3:
            return heat;
        case 4:
            return stress;
        case 5:
            return currentFlow;
        case 6:
            return acMagnetics;
        case 7:
            return transientMagnetics;
        case 8:
            return acCurrentFlow;
        default:
            return none;
    }
}

// Must name the same kinds as IsAcKind in the evaluation, which chooses the code base and the
// value class by them.
bool IsAcTreeKind(int kind) { return kind == 6 || kind == 8; }

struct IntegralComponent {
    const char* name;
    int image;
};

// The components of an integral class, chosen by the flags and the kind.
std::vector<IntegralComponent> IntegralComponents(int flags, int kind, int& image0) {
    const bool vector = (flags & 0x4) != 0;
    if (!IsAcTreeKind(kind) || (flags & 0x800) != 0) {
        image0 = vector ? 6 : 4;
        if (vector) return {{"Phi", 19}, {"X", 8}, {"Y", 9}};
        return {};
    }
    const bool quadratic = (flags & 0x400) != 0;
    if (!vector && quadratic) {
        image0 = 12;
        return {{"Average", 12}, {"Peak", 11}, {"Oscillating", 29}};
    }
    if (!vector) {
        image0 = 18;
        return {{"Phi", 19}, {"Re", 8}, {"Im", 9}};
    }
    if (quadratic) {
        image0 = 6;
        return {{"Average", 6}, {"Average Phi", 19}, {"Average X", 8}, {"Average Y", 9},
                {"Oscillating", 29}};
    }
    image0 = 7;
    return {{"AX", 8}, {"AY", 9}, {"Phi", 19}, {"Polarization", 30}};
}

void InsertIntegral(TreeSink& tree, TreeSink::Item parent, const IntegralEntry& entry, int kind) {
    int image0 = 4;
    const std::vector<IntegralComponent> components = IntegralComponents(entry.flags, kind, image0);
    // The complex vector is a heading with no value of its own.
    const bool group = IsAcTreeKind(kind) && (entry.flags & 0x800) == 0 && (entry.flags & 0x4) != 0 &&
                       (entry.flags & 0x400) == 0;
    const TreeSink::Item item = tree.InsertItem(
        parent, entry.name, image0, group ? 0 : MakeIntegralCode(entry.flags, 0, entry.id, kind));
    for (std::size_t i = 0; i < components.size(); ++i) {
        // Counted from 1 because 0 stands for the integral itself. Average volume flux density AX
        // under kind 6 becomes 86 x 20000 + 1000 + 450 + 6 = 1721456.
        const int component = static_cast<int>(i) + 1;
        tree.InsertItem(item, std::string(entry.name) + " " + components[i].name, components[i].image,
                        MakeIntegralCode(entry.flags, component, entry.id, kind));
    }
}

// Flag 0x20 limits an integral to problem class 1 and flag 0x100 to class 0; without either flag
// it is offered for any class. The torque with 0x109, for example, is left out unless the class is
// 0.
bool IntegralOffered(int flags, int problemClass) {
    if ((flags & 0x20) != 0 && problemClass != 1) return false;
    if ((flags & 0x100) != 0 && problemClass != 0) return false;
    return true;
}

}  // namespace

// The kind matters for the geometric group too, although its entries are fixed, because it sets
// the base of the codes: Volume is 41320302 outside the AC kinds and 41320552 under them. Only the
// physical group is opened.
void FillIntegralQuantityTree(TreeSink& tree, int kind, int problemClass) {
    const TreeSink::Item geometric = tree.InsertItem(TreeSink::kRoot, "Geometric Quantities", 2, 0);
    for (const auto& entry : kGeometricIntegrals) {
        if (IntegralOffered(entry.flags, problemClass)) InsertIntegral(tree, geometric, entry, kind);
    }
    const TreeSink::Item physical = tree.InsertItem(TreeSink::kRoot, "Physical Quantities", 2, 0);
    for (const auto& entry : PhysicalIntegrals(kind)) {
        if (IntegralOffered(entry.flags, problemClass)) InsertIntegral(tree, physical, entry, kind);
    }
    tree.Expand(physical);
}

// Only kinds 6 and 7 have circuit quantities here; for another kind the tree is left as it was.
// The ids and component numbers are those EvaluateCircuitQuantity switches on, so both must change
// together.
void FillCircuitQuantityTree(TreeSink& tree, int kind) {
    if (kind == 6) {
        const TreeSink::Item group = tree.InsertItem(TreeSink::kRoot, "Complex Values", 13, 0);
        const char* names[] = {"Current", "Voltage", "Impedance"};
        const int images[] = {31, 32, 18};
        for (int i = 0; i < 3; ++i) {
            const int id = 62 + i;
            // The plain id is component 0, which the evaluation reads as the RMS value for current
            // and voltage and as the magnitude for impedance.
            const TreeSink::Item item = tree.InsertItem(group, names[i], images[i], id);
            std::vector<IntegralComponent> components;
            // The impedance has a shorter list in the order of ComplexImpedance's results. The
            // others begin with the momentary value, so Voltage Im is the third entry and gets
            // code 3063.
            if (id == 64) {
                components = {{"Re", 8}, {"Im", 9}, {"Phi", 19}};
            } else {
                components = {{"At phase", 14}, {"Re", 8}, {"Im", 9}, {"Abs", 18}, {"Phi", 19}};
            }
            for (std::size_t c = 0; c < components.size(); ++c) {
                // These are local codes, without flags or a base of 200 or 450: component x 1000 +
                // id.
                tree.InsertItem(item, std::string(names[i]) + " " + components[c].name,
                                components[c].image, static_cast<int>(c + 1) * 1000 + id);
            }
        }
        tree.Expand(group);
    } else if (kind == 7) {
        // Kind 7 gets single items without children, since the evaluation reads one magnitude for
        // these ids.
        tree.InsertItem(TreeSink::kRoot, "Current", 31, 65);
        tree.InsertItem(TreeSink::kRoot, "Voltage", 32, 66);
        tree.InsertItem(TreeSink::kRoot, "Impedance", 28, 67);
    }
}

namespace {

// A group item of the local-value tree: string id and image.
TreeSink::Item InsertQuantityGroup(TreeSink& tree, TreeSink::Item parent, int stringId, int image) {
    return tree.InsertItem(parent, TgdString(stringId), image, 0);
}

void InsertFieldQuantities(TreeSink& tree, TreeSink::Item parent, std::initializer_list<int> ids) {
    for (int id : ids) InsertFieldQuantity(tree, parent, id);
}

// An AC group of quantities, expanded or not.
void InsertAcGroup(TreeSink& tree, TreeSink::Item root, int stringId, int image,
                   std::initializer_list<int> ids, bool expanded, int expandedItemId = 0) {
    const TreeSink::Item group = InsertQuantityGroup(tree, root, stringId, image);
    for (int id : ids) {
        const TreeSink::Item item = InsertFieldQuantity(tree, group, id);
        // The default of 0 opens no item, because the field quantity ids start at 1.
        if (id == expandedItemId) tree.Expand(item);
    }
    if (expanded) tree.Expand(group);
}

}  // namespace

// The ids are listed in the order they are shown, which need not be numeric. The root may be a
// group of a larger tree, as in FillValueTree, and the coordinates come first for any kind.
void FillFieldQuantityTree(TreeSink& tree, int kind, TreeSink::Item root) {
    const TreeSink::Item coordinates = InsertQuantityGroup(tree, root, 393, 2);
    InsertFieldQuantities(tree, coordinates, {1, 2, 3, 4});
    // Set before the kind's own quantities go in, because the quantity family goes by this global,
    // as the save and restore in QuantityCodeDisplayName shows. It keeps this value after the tree
    // is filled.
    g_nQuantityProblemType = kind;
    switch (kind) {
        case 0:
            InsertFieldQuantities(tree, root, {5, 6, 10, 7, 8, 9});
            return;
        case 2:
        case 3:
            InsertFieldQuantities(tree, root, {5, 6, 7, 9});
            return;
        case 4: {
            InsertFieldQuantities(tree, root, {12, 13});
            // The group is inserted between ids 13 and 11, so id 11 follows after it at the outer
            // level.
            const TreeSink::Item criteria = InsertQuantityGroup(tree, root, 403, 17);
            InsertFieldQuantities(tree, criteria, {14, 15, 16, 17, 18});
            InsertFieldQuantities(tree, root, {11});
            return;
        }
        case 6:
            InsertAcGroup(tree, root, 404, 10, {27, 28, 29, 30}, true);
            InsertAcGroup(tree, root, 405, 12, {25, 26}, true);
            InsertAcGroup(tree, root, 406, 11, {33, 34, 35, 36, 31, 32}, true);
            // This group stays closed, as does its counterpart with the same string id under kind
            // 8; the other AC groups are opened.
            InsertAcGroup(tree, root, 407, 14, {39, 40, 41, 42, 37, 38}, false);
            InsertAcGroup(tree, root, 408, 13, {20, 21, 22, 23, 24}, true);
            InsertAcGroup(tree, root, 394, 2, {19, 9}, true);
            return;
        case 7:
            InsertFieldQuantities(tree, root, {5, 6, 7, 8, 43, 44, 45, 9});
            return;
        case 8:
            // Besides the group, the item of id 48 is opened, so its components show at once.
            InsertAcGroup(tree, root, 404, 10, {49, 50, 51, 46, 47, 48}, true, 48);
            InsertAcGroup(tree, root, 405, 12, {52, 53, 54}, true);
            InsertAcGroup(tree, root, 406, 11, {55, 56, 57}, true);
            InsertAcGroup(tree, root, 407, 14, {58, 59, 60}, false);
            InsertAcGroup(tree, root, 394, 2, {61, 9}, true);
            return;
        default:  // magnetostatics, current flow and any other kind
            InsertFieldQuantities(tree, root, {5, 6, 7, 8, 9});
            return;
    }
}

// Gives three items at the top level: the local values with the field tree below them, then the
// geometric and the physical integrals, which FillIntegralQuantityTree puts at the root itself.
void FillValueTree(TreeSink& tree, int kind, int problemClass) {
    g_nQuantityProblemType = kind;
    const TreeSink::Item local = InsertQuantityGroup(tree, TreeSink::kRoot, 435, 2);
    FillFieldQuantityTree(tree, kind, local);
    FillIntegralQuantityTree(tree, kind, problemClass);
}

void FillFieldQuantityTreeFromProblem(TreeSink& tree, const CvObject& problem) {
    FillFieldQuantityTree(tree, static_cast<int>(problem.Long("ProblemType")));
    // Groups may have been opened while filling, so the view is brought back to the first item.
    tree.EnsureVisible(tree.GetRootItem(0));
}

void FillValueTreeFromProblem(TreeSink& tree, const CvObject& problem) {
    FillValueTree(tree, static_cast<int>(problem.Long("ProblemType")),
                  static_cast<int>(problem.Long("Class")));
    tree.EnsureVisible(tree.GetRootItem(0));
}

void FillCircuitQuantityTreeFromProblem(TreeSink& tree, const CvObject& problem) {
    const int kind = static_cast<int>(problem.Long("ProblemType"));
    // FillCircuitQuantityTree does not set the global itself, so it is done here for the
    // evaluation of the codes picked from this tree.
    g_nQuantityProblemType = kind;
    FillCircuitQuantityTree(tree, kind);
    tree.EnsureVisible(tree.GetRootItem(0));
}

// The kind passed in may differ from the global one, so for local quantities the global is
// switched for the call and then put back; otherwise asking for a name would change how later
// codes are decoded. A negative code gives an empty name.
std::string QuantityCodeDisplayName(int code, int kind) {
    QuantityCode q;
    if (!DecodeQuantityCode(code, kind, q)) return {};
    if (!q.integral) {
        const int saved = g_nQuantityProblemType;
        g_nQuantityProblemType = kind;
        const std::string name = FieldQuantityDisplayName(q.id, q.component);
        g_nQuantityProblemType = saved;
        return name;
    }
    std::string name = IntegralName(q.id, kind);
    int image0 = 4;
    const std::vector<IntegralComponent> components = IntegralComponents(q.flags, kind, image0);
    // Component 0 or a number beyond the list adds nothing, which leaves the integral's plain
    // name. Code 20842471 under kind 6 has component 2 and gives "Joule heat Peak".
    if (q.component >= 1 && q.component <= static_cast<int>(components.size())) {
        name += std::string(" ") + components[static_cast<std::size_t>(q.component - 1)].name;
    }
    return name;
}

// The geometric ids 100 to 103 lie apart from the physical ones, which end at 30, so searching
// them first cannot hide a physical name. The returned text is a literal and stays valid; an
// unknown id gives an empty string, not a null pointer.
const char* IntegralName(int id, int kind) {
    for (const auto& entry : kGeometricIntegrals) {
        if (entry.id == id) return entry.name;
    }
    for (const auto& entry : PhysicalIntegrals(kind)) {
        if (entry.id == id) return entry.name;
    }
    return "";
}

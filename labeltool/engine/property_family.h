#pragma once
// The changeable properties: one shared object per property id 1..55 that
// knows the property's name (by the problem kind in use for the names that
// depend on it), its components and their tree images, and inserts itself
// into a property tree. Records carry a property code, id + 200 x component.
//
// Reading and writing values in the main program is LabelPropertyAccess's
// (label_property_access.h).

#include <string>

class TreeSink;

// Values a read yields instead of a number.
inline constexpr double kFormulaValue = 2.308081e16;    // the property is a formula
inline constexpr double kNonlinearValue = 1.101672e16;  // the property is a curve

inline constexpr int kPropertyCodeFactor = 200;
inline constexpr int PropertyIdOfCode(int code) { return code % kPropertyCodeFactor; }
inline constexpr int ComponentOfCode(int code) { return code / kPropertyCodeFactor; }

// Where a property lives.
enum class PropertyOwner { label, problem, circuit };

class CLProperty {
  public:
    virtual ~CLProperty() = default;

    int GetId() const { return m_id; }
    int GetComponentCount() const;
    // The name; for a name-list property the text for g_nProblemType.
    std::string GetName() const;
    // Empty for component 0 and for the constant term of a linear property.
    std::string GetComponentName(int component) const;
    int GetImage(int component) const;
    PropertyOwner GetOwner() const;
    // A linear function of the coordinates (constant, X and Y coefficients).
    bool IsLinear() const;
    // The property item (data: id), then one child per component (data:
    // id + 200 x k, text: the component name or the property's name).
    std::intptr_t InsertIntoTree(TreeSink& tree, std::intptr_t parent) const;

  private:
    friend const CLProperty* CreateProperty(int id);
    explicit CLProperty(int id) : m_id(id) {}
    int m_id;
};

// The shared object of `id`, made on first request; null for ids outside
// 1..55. The objects live until the program ends.
const CLProperty* CreateProperty(int id);
// The name followed, when the component has a name, by a blank and it.
std::string GetFullName(const CLProperty& property, int component);

#pragma once
// The quantities the harmonics add-in analyses along a contour, and their
// value keys: component x 1000 + quantity id (component 0 is the quantity
// as a whole: a vector's magnitude, a scalar's value). The catalogue turns
// a key, or an automation quantity id that a post-processor window reports,
// into a quantity and component; a quantity gives the captions, the tree
// nodes of the Values dialog and the automation id under which the main
// program delivers its values along the contour (column codes below 1000).
//
// One record per quantity id drives the whole family; the class names
// (CPotentialQuantity, CGradQuantity, ...) name the records.

#include <cstdint>
#include <string>

struct QuantityRecord;

// Receives the nodes of the Values dialog's quantity tree. Handles are the
// tree's own; 0 is the root. Item data 0 names no value.
class QuantityTreeSink {
  public:
    virtual ~QuantityTreeSink() = default;
    virtual std::intptr_t InsertNode(std::intptr_t parent, const std::string& text, int image,
                                     int data) = 0;
};

class CLQuantity {
  public:
    explicit CLQuantity(const QuantityRecord& record) : m_record(&record) {}

    int Id() const;
    // The record's class name, e.g. "CGradQuantity".
    const char* ClassName() const;
    int GetComponentCount() const;
    int GetKey(int c) const { return c * 1000 + Id(); }
    // Follows the catalogue's current problem type and class.
    std::string GetCaption() const;
    std::string GetComponentSuffix(int c) const;
    std::string GetComponentPrefix(int c) const;
    int GetImage(int c) const;
    // True when only the components name values (component 0 has no id).
    bool IsComponentGroup() const;
    // The automation id of component c; -1 when it has none.
    int GetAutomationId(int c) const;
    // Position in the program's list of local quantities; -1 for a fixed caption.
    int GetCaptionIndex() const;
    // prefix + caption + (" " + suffix when there is one).
    std::string GetLabel(int c) const;
    // Inserts the quantity's node (collapsed) and one node per component
    // under `parent`; returns the quantity's node.
    std::intptr_t InsertTreeNode(QuantityTreeSink& tree, std::intptr_t parent) const;

  private:
    const QuantityRecord* m_record;
};

class CQuantityCatalogue {
  public:
    int ProblemType = 0;   // 0-8
    int ProblemClass = 0;  // 0 plane-parallel, 1 axisymmetric

    // The quantity of a catalogue id, made once for the library's lifetime;
    // null for an id the catalogue does not hold.
    const CLQuantity* Get(int id) const;
    // The quantity of a key's id (null when none) and the key's component.
    const CLQuantity* FromKey(int key, int* component) const;
    // The quantity an automation id names and its component; null (and
    // component 0) for an id no quantity answers.
    const CLQuantity* FromAutomationId(int automationId, int* component) const;
};

// The library-wide catalogue.
CQuantityCatalogue& QuantityCatalogue();

// The caption of position `index` of a problem type's local quantities.
std::string FieldQuantityCaption(int index, int problemType, int problemClass);

// The choice the Harmonics dialog analyses. A plain value: copies copy every field.
struct QuantitySelection {
    int Key = 0;
    int AutomationId = -1;
    std::string Label;
    int Image = 4;
    // Fills key (rebuilt from its parts), label and automation id; a key of
    // no quantity leaves the label empty and the automation id -1.
    void SetKey(int key);
};

// Inserts the quantity tree of a problem type (the catalogue's problem type
// and class must be set): quantity nodes in the type's order, with the
// folders of stress criteria and AC current densities.
void BuildValuesTree(QuantityTreeSink& tree, int problemType);

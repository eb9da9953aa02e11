#pragma once
// The edits of the association window: links made and broken by list keys
// (a kind letter B, E or V and a property name), names taught to the data
// side before a link is made by dropping, destination names defined and
// renamed, and the undo of all of it. Cancel plays the log back and puts
// back the maps as they were when the window opened, however often it is
// pressed; OK copies the required marks across the links.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "converter/name_map.h"

namespace Morphadex {

class MatProp;
class Provider;
enum class LabelKind : std::int32_t;

// What the edits work on: the six providers, the three maps and the files
// of a conversion (Conversion is one).
class AssociationSides {
  public:
    virtual ~AssociationSides() = default;
    virtual Provider* SourceProvider(LabelKind kind) const = 0;
    virtual Provider* DestinationProvider(LabelKind kind) const = 0;
    virtual Map* Links(LabelKind kind) const = 0;
    virtual void ReplaceLinks(LabelKind kind, std::unique_ptr<Map> links) = 0;
    virtual bool AssociationsDefined() const = 0;
    virtual int Direction() const = 0;
    virtual std::string SourcePath() const = 0;
    virtual std::string DestinationPath() const = 0;
};

struct AssocListItem {
    std::string key;
    std::string text;
    int icon = 0;  // PropertyIcon: 1-3 block, 4-6 edge, 7-9 vertex; the third of each required
    bool bold = false;
};

struct AssocLists {
    std::vector<AssocListItem> linked, source, dest;
    std::string sourceFile, destinationFile;
};

class AssociationEditor {
  public:
    explicit AssociationEditor(AssociationSides& sides) : m_conversion(sides) {}

    // A new empty log and copies of the three maps for Cancel.
    void Open();
    AssocLists Fill() const;
    static int PropertyIcon(const MatProp& property, int kindCode);

    void LinkKeys(const std::string& sourceKey, const std::string& destinationKey);
    void UnlinkKey(const std::string& sourceKey);
    // Teaches the data side the other side's name before a dropped link;
    // false when the link may not be made (after its message, if any).
    bool PrepareLink(const std::string& sourceKey, const std::string& destinationKey);
    // A name typed in the destination list (old empty: a new property).
    // False refuses the edit: an empty name, a name a source property
    // claims for another, or the user's Cancel.
    bool EditDestinationName(int kindCode, const std::string& oldName, const std::string& newName);
    void LinkDefaultNames(int kindCode);
    // True when the window may close (the links are complete); false after
    // message 1023.
    bool Cancel();
    bool Accept();
    void CopyRequiredFlags();
    AssociationSides& Sides() { return m_conversion; }
    // True when the source is the data file.
    bool FromData() const;
    // The name the other side knows for a key's property, offered by the
    // pop-up menus: for a spreadsheet-side key (`dataKey` false) the current
    // name of the first data-side property that knows the key's name; for a
    // data-side key the current name of the first spreadsheet-side property
    // whose name the data-side property knows. Empty when there is none or
    // the key names no label kind.
    std::string FindCounterpartName(const std::string& key, bool dataKey) const;

  private:
    struct Restoring {
        int code = 0;
        Provider* provider = nullptr;
        std::string name1, name2;
    };
    void Log(int code, Provider* provider, const std::string& a, const std::string& b = {});
    Provider* Source(int kindCode) const;
    Provider* Destination(int kindCode) const;
    Map* Links(int kindCode) const;

    AssociationSides& m_conversion;
    std::vector<Restoring> m_log;
    std::array<std::unique_ptr<Map>, 3> m_copies;  // blocks, edges, vertices
};

// The kind code (3 blocks, 2 edges, 1 vertices) of a key's letter; 0 for none.
int AssocKindOfKey(const std::string& key);

}  // namespace Morphadex

#pragma once
// The association file "Assoc.ini": for each problem kind and label kind,
// the spreadsheet names the user linked to the data side's properties
// ("[ES - Block]" sections of "default name=user name" lines, each section
// ended by an empty line). It lives in the user's configuration folder,
// with "Assoc.bak", the file as it was before the last write.

#include <string>

namespace Morphadex {

class Map;
class Provider;

// $XDG_CONFIG_HOME (when absolute) or ~/.config, then "/calvora/morphadex".
std::string AssociationFolder();

// The data side's three providers (blocks, edges, vertices) of data kind
// 1-7; another kind does nothing.
struct AssociationSide {
    int dataKind = 0;
    Provider* providers[3] = {nullptr, nullptr, nullptr};
    const Map* maps[3] = {nullptr, nullptr, nullptr};
    bool sourceIsData = true;
};

// Gives each remembered name of the kind's sections to the slot that
// answers to its default name (as a user name; the first becomes current).
// A missing or unreadable file reads as empty; one that is there but is
// refused (a FIFO or a device under the name, never waited on, or one the
// user may not read) says why in `refusal` when given.
void ReadAssociations(const std::string& folder, const AssociationSide& side,
                      std::string* refusal = nullptr);

// Writes the kind's three sections from the current links and user names,
// then every other section of the old file in its order. The new file is
// written beside and renamed over the old one, which is kept as Assoc.bak.
// False when the folder or the file cannot be written, or the old file is
// there but cannot be read (it is then left as it is).
bool WriteAssociations(const std::string& folder, const AssociationSide& side);

}  // namespace Morphadex

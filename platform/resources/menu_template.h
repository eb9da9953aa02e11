#pragma once
// Menu and accelerator templates, as the window layer builds them into
// menus (LoadMenu) and accelerator tables (LoadAccelerators). The
// program's templates come from its resource module (resource_module.h);
// an id names one menu template and at most one accelerator template.
//
// A menu template is a flat list in display order; each entry's depth says
// where it belongs: depth 0 entries are the menu's own (the titles of a
// menu bar), depth 1 entries belong to the depth 0 pop-up above them, and
// so on. Only a pop-up may be followed by a deeper entry, and by one level
// at most; the layer refuses a template that breaks this.

#include <cstddef>
#include <cstdint>

namespace Resources {

// Flags of a menu entry; the values are the window layer's MF_ flags.
inline constexpr std::uint32_t kMenuGrayed = 0x0001;
inline constexpr std::uint32_t kMenuChecked = 0x0008;
inline constexpr std::uint32_t kMenuPopup = 0x0010;
inline constexpr std::uint32_t kMenuSeparator = 0x0800;

struct MenuEntry {
    int depth;
    // "&" marks the access key ("&&" is an ampersand), a tab starts the
    // shortcut text shown at the right; null for a separator.
    const char* text;
    unsigned id;  // the command; 0 for pop-ups and separators
    std::uint32_t flags;
};

struct MenuTemplate {
    unsigned id;
    const MenuEntry* entries;
    std::size_t count;
};

// Flags of an accelerator; the values are the window layer's F flags.
inline constexpr std::uint8_t kAccelVirtKey = 0x01;  // `key` is a virtual key, else a character
inline constexpr std::uint8_t kAccelShift = 0x04;
inline constexpr std::uint8_t kAccelControl = 0x08;
inline constexpr std::uint8_t kAccelAlt = 0x10;

struct AccelEntry {
    std::uint8_t flags;
    std::uint16_t key;
    std::uint16_t command;
};

struct AccelTemplate {
    unsigned id;
    const AccelEntry* entries;
    std::size_t count;
};

// The template of an id in the program's resource module, or null when the
// module has none.
const MenuTemplate* FindMenuTemplate(unsigned id);
const AccelTemplate* FindAccelTemplate(unsigned id);

}  // namespace Resources

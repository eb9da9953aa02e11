#pragma once
// Registered clipboard formats. A format is named by a text; every window of
// the program, and every other copy of the program, gets the same id for the
// same name, so data copied in one can be pasted in another.

#include <cstdint>
#include <string>

// Registered ids lie in 0xC000..0xFFFF, as the standard formats (CF_TEXT = 1
// and so on) lie below. Names compare without regard to ASCII case.
std::uint16_t RegisterClipboardFormat(const std::string& name);

// The name a registered id was given in this process; empty for an id that
// was never registered here.
std::string GetClipboardFormatName(std::uint16_t id);

/*
 * Looks up texts by id; LoadResString turns null into "", so HasResString distinguishes missing
 * from empty.
 */
#include "platform/resources.h"

#include "platform/resources/resource_module.h"

std::string LoadResString(unsigned id) {
    const char* text = Resources::FindString(id);
    return text != nullptr ? std::string(text) : std::string();
}

bool HasResString(unsigned id) { return Resources::FindString(id) != nullptr; }

/*
 * Gathers the resource language, environment, system settings file and an installation check into
 * one struct, from which ChooseUiLocale decides without reading the machine itself.
 */
#include "app/ui_locale.h"

#include <locale.h>
#include <strings.h>

#include <cstdlib>
#include <fstream>

#include "platform/resources.h"

namespace {

bool IsEnglish(const std::string& locale) {
    // The third character must end the language code: "en_GB" and "EN.UTF-8" match, "enm" does
    // not.
    return locale.size() >= 2 && strncasecmp(locale.c_str(), "en", 2) == 0 &&
           (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
}

bool IsInstalled(const std::string& locale) {
    if (locale.empty()) return false;
    if (locale == "C" || locale == "POSIX") return true;
    // Building a locale object tests the name without changing the process's current locale.
    locale_t handle = newlocale(LC_ALL_MASK, locale.c_str(), static_cast<locale_t>(nullptr));
    if (handle == static_cast<locale_t>(nullptr)) return false;
    freelocale(handle);
    return true;
}

// LANG= in the system's locale settings, "C" when none is set.
std::string SystemLocale() {
    std::ifstream in("/etc/default/locale");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("LANG=", 0) != 0) continue;
        std::string value = line.substr(5);
        // The size test keeps a lone quote from counting as both ends, where size() - 2 would
        // wrap.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (!value.empty()) return value;
    }
    return "C";
}

std::string UserLocale() {
    // A variable set to an empty string counts as unset, so the next name is tried.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    return {};
}

}  // namespace

std::string ChooseUiLocale(const UiLocaleInputs& inputs) {
    if (strcasecmp(inputs.resourceLanguage.c_str(), "Russian") == 0) return kRussianLocale;
    std::string chosen = inputs.userLocale;
    if (chosen.empty() || IsEnglish(chosen)) chosen = inputs.systemLocale;
    // An empty isInstalled would throw if called, so it is tested first; the system's locale is
    // the last resort and is returned even if the check rejects it.
    if (!inputs.isInstalled || !inputs.isInstalled(chosen)) chosen = inputs.systemLocale;
    return chosen.empty() ? "C" : chosen;
}

UiLocaleInputs CurrentUiLocaleInputs() {
    UiLocaleInputs inputs;
    inputs.resourceLanguage = LoadResString(150);
    inputs.userLocale = UserLocale();
    inputs.systemLocale = SystemLocale();
    inputs.isInstalled = &IsInstalled;
    return inputs;
}

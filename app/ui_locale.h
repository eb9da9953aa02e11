#pragma once
// The user-interface locale of the program, chosen once at start.
//
// A resource module that says "Russian" (string 150) makes the interface
// Russian whatever the user's settings. Otherwise the user's own locale is
// taken, except that an English user locale gives way to the system's
// (an English interface on a machine set up for another country keeps that
// country's conventions); a locale that is not installed gives way to the
// system's too. Locales are POSIX names ("de_DE.UTF-8"); solver threads
// take the same one (ProblemSpace::AppServices::GetUiLocale).

#include <functional>
#include <string>

struct UiLocaleInputs {
    std::string resourceLanguage;  // string 150 of the resource module
    std::string userLocale;        // LC_ALL, else LC_MESSAGES, else LANG
    std::string systemLocale;      // the system's default (/etc/default/locale), "C" when none
    // Whether a locale is installed on this machine.
    std::function<bool(const std::string&)> isInstalled;
};

inline constexpr const char* kRussianLocale = "ru_RU.UTF-8";

std::string ChooseUiLocale(const UiLocaleInputs& inputs);

// The inputs of this process and machine.
UiLocaleInputs CurrentUiLocaleInputs();

#pragma once
// Splits an address of the help pane into its scheme and the rest and maps
// the scheme to a number.

#include <map>
#include <string>
#include <string_view>

class URLParser {
  public:
    // Scheme numbers; an unknown or empty scheme is `Unknown`.
    enum Scheme {
        Unknown = 0,
        Http = 1,
        File = 2,
        Ftp = 3,
        MainHelp = 4,
        Support = 5,
        ExamplePath = 6,
        BinPath = 7,
    };

    // Fills the scheme table and parses the address.
    explicit URLParser(std::string_view address = {});
    virtual ~URLParser();

    // Stores the address; the scheme is the text before the first ":" in
    // lower case (empty when there is no ":" or the address begins with it),
    // the rest is the text after it (the whole address when there is no ":").
    // True when the scheme is known.
    bool Parse(std::string_view address);

    int GetSchemeId() const;
    std::string GetRest() const { return m_rest; }
    const std::string& GetScheme() const { return m_scheme; }
    const std::string& GetAddress() const { return m_address; }

  private:
    std::string m_address;
    std::string m_scheme;
    std::string m_rest;
    std::map<std::string, int, std::less<>> m_schemes;
};

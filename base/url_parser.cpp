/*
 * Cuts an address at its first colon and finds the scheme's number in a table filled once by the
 * constructor; the number is looked up on each query, not stored.
 */
#include "base/url_parser.h"

URLParser::URLParser(std::string_view address) {
    m_schemes = {
        {"http", Http},         {"file", File},       {"ftp", Ftp},
        {"mainhelp", MainHelp}, {"support", Support}, {"examplepath", ExamplePath},
        {"binpath", BinPath},
    };
    Parse(address);
}

URLParser::~URLParser() = default;

bool URLParser::Parse(std::string_view address) {
    m_address = std::string(address);
    m_scheme.clear();
    m_rest = m_address;
    const std::size_t colon = m_address.find(':');
    if (colon != std::string::npos) {
        m_scheme = m_address.substr(0, colon);
        m_rest = m_address.substr(colon + 1);
    }
    for (char& c : m_scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return GetSchemeId() != Unknown;
}

int URLParser::GetSchemeId() const {
    const auto found = m_schemes.find(m_scheme);
    return found == m_schemes.end() ? Unknown : found->second;
}

#pragma once
// The HTML Help viewer: what a program or an add-in asks when it opens a
// help book at its index, a page or a context id.
//
// A help book is named as a compiled help file, "<folder>/Name.chm"; its
// pages are the HTML files of the folder "<folder>/name" (the file's base
// name in lower case): "index.htm" is the index, and the book's
// "contexts.txt" maps context ids to pages, one "<id> <page>" a line (the
// id decimal or 0x-hexadecimal, '#' starts a comment). A book is there when
// either the file or the folder is.
//
// The page goes to the program's help viewer when the program has
// installed one (Calvex shows it in its help pane, so an add-in loaded into
// it opens its help there); otherwise the system opens it (ShellOpen). A
// request the book cannot answer (no book, no such page, an id it does not
// map) is told in a message box and opens nothing.

#include <cstdint>
#include <functional>
#include <string>

class CWnd;

// Commands, with the values the viewer's callers pass.
inline constexpr unsigned HH_DISPLAY_TOPIC = 0x0000;  // data: the page's name
inline constexpr unsigned HH_DISPLAY_TOC = 0x0001;
inline constexpr unsigned HH_DISPLAY_INDEX = 0x0002;
inline constexpr unsigned HH_HELP_CONTEXT = 0x000F;  // data: the context id

// The page file of a request; empty (with the reason in *error) when there
// is none. `page` is the page name of HH_DISPLAY_TOPIC (ignored otherwise).
std::string HtmlHelpPage(const std::string& book, unsigned command, std::uint32_t contextId,
                         const std::string& page, std::string* error = nullptr);

// Shows a page file; answers whether it was shown.
using HtmlHelpViewer = std::function<bool(const std::string& pageFile)>;
// Installs the program's viewer (empty: none); answers the previous one.
HtmlHelpViewer SetHtmlHelpViewer(HtmlHelpViewer viewer);

// Opens the page of a request (HH_DISPLAY_TOPIC takes `page`,
// HH_HELP_CONTEXT `contextId`; HH_DISPLAY_TOC and HH_DISPLAY_INDEX the
// index). False, after the message, when there is no page or it was not
// shown.
bool HtmlHelp(CWnd* owner, const std::string& book, unsigned command, std::uint32_t contextId = 0,
              const std::string& page = std::string());

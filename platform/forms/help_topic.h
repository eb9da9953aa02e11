#pragma once
// Help topics of the tools. A topic is named as the tools name it,
// "<folder>/X.chm::/HTML/t.htm" (the folder may be absent); its page is
// the file t.htm of the folder "x" (the help file's base name in lower
// case) in the program's help: in the folders of HelpSearchFolders
// (platform/program_folders.h), else beside the help file the name gives.
// A missing topic is told in a message box; nothing is opened.

#include <string>

class CWnd;

namespace Forms {

// The page of a topic, searched as above from `programFolder`; empty when
// there is none.
std::string HelpTopicFile(const std::string& topic, const std::string& programFolder);
// Opens the topic's page in the help viewer; false (after the message)
// when there is none.
bool ShowHelpTopic(const std::string& topic, CWnd* owner = nullptr);

}  // namespace Forms

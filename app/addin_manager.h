#pragma once
// Add-ins: automation classes (named by ProgID) or programs (a command line)
// that offer commands in the program's menus, context menus and shortcuts.
//
// The list lives in the machine hive under AddinsKeyPath(), one subkey per
// add-in holding its values and one subkey per command. CAddinManager reads
// it, sorts it by display name (upper-case forms), gives every command its
// id (15000 + 40 a + 2 c; + 1 from a context menu), offers the commands to
// menus, builds the shortcut table and runs a command.
//
// The id scheme has room for 100 add-ins of 20 commands each, and the
// shortcut table for 100 entries: loading keeps the first ones and says
// once what it left out, and adding or editing refuses what does not fit,
// so no two commands ever share an id.
//
// Program add-ins start as an argument vector split from their command
// line, never through a shell, and only when the hive and the program are
// owned by the user or root and writable by no one else.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/win/menu.h"

class CMenu;
class CToolBar;
struct MSG;

// The machine hive's key of the add-ins.
const char* AddinsKeyPath();

class CAddinCommand {
  public:
    std::string m_strMenuText;  // "\t" (backslash, t) separates item and shortcut text
    std::string m_strInMenu = "Tools";
    std::string m_strStatusLine;
    std::int32_t m_nViewFlags = -1;
    std::int32_t m_nProblemFlags = -1;
    bool m_bShowInPopup = false;
    std::int32_t m_nPopupFlags = -1;
    bool m_bShowInToolbar = false;
    std::int32_t m_nToolbarIconIndex = 0;  // clamped to 0-26 when read
    bool m_bShowTextInToolbar = false;
    bool m_bUseShortcut = false;
    std::int32_t m_nShortcutKey = 0;        // virtual key, low 16 bits used
    std::int32_t m_nShortcutModifiers = 0;  // bit 0 Shift, bit 1 Ctrl, bit 2 Alt
    std::int32_t m_nCommandId = 0;          // not stored

    // The defaults of a command made new in the editor.
    static CAddinCommand MakeNew();

    // Reads subkey `name` of the add-in key `addinKey`; false when it cannot
    // be opened or has no "MenuText".
    bool ReadFromRegistry(const std::string& addinKey, const std::string& name);
    // Writes subkey "Command<position>" of `addinKey`.
    bool SaveToRegistry(const std::string& addinKey, int position) const;
    // The menu text with its backslash-t escape turned into a tab.
    std::string MenuTextWithTab() const;
};

class CAddin {
  public:
    CAddin() = default;
    CAddin(const CAddin& other);
    CAddin& operator=(const CAddin& other);
    ~CAddin();

    std::int32_t m_nType = 0;  // 0 automation class, 1 program
    std::string m_strServer;
    std::string m_strFriendlyName;
    std::string m_strDescription;
    bool m_bEnabled = false;
    std::vector<CAddinCommand> m_commands;
    std::string m_strKeyName;

    std::string DisplayName() const;
    // The key name an add-in made in the editor gets from its server.
    static std::string KeyNameFromServer(const std::string& server);

    // Reads subkey `keyName` of the add-ins key; true only with "Type",
    // "Server" and at least one command with a menu text.
    bool ReadFromRegistry(const std::string& keyName);
    // Writes the chosen parts under the add-ins key + key name; false when a
    // write failed (what was written before stays).
    bool SaveToRegistry(bool saveEnabled, bool saveDescription, bool saveCommands) const;

    // Appends a command; -1 (after the message) when the add-in already has
    // the most commands the id scheme holds.
    int AddCommand(const CAddinCommand& command, bool save);
    void ReplaceCommand(int position, const CAddinCommand& command);
    void RemoveCommand(int position);

    // Runs one of its commands: a program add-in is started, an automation
    // add-in gets its object on first use ("OnStart" once, when it has one)
    // and "OnCommand" (application, menu text, context flag). Failures are
    // shown as warnings 5003-5008 and answer false.
    bool Invoke(const std::string& menuText, bool context);

    // The object made on first use (null before), without a reference.
    IDispatch* GetObject() const { return m_pObject; }
    void Release();

    // The process a program add-in started last (0: none).
    int LastStartedProcess() const { return m_nLastPid; }

  private:
    bool StartProgram();
    bool CreateAddinObject();
    bool CallMethod(const char* name, bool optional, const std::string* text, int flag);

    IDispatch* m_pObject = nullptr;
    int m_nLastPid = 0;
};

// What the add-in manager asks of the running program. Unset functions
// answer: no application object, the main window enabled, view kind 0.
struct AddinHost {
    // The application's dispatch interface with a reference for the caller.
    std::function<IDispatch*()> application;
    std::function<bool()> mainWindowEnabled;
    std::function<int()> currentViewKind;
};
AddinHost& GetAddinHost();

class CAddinManager {
  public:
    static constexpr int kFirstCommandId = 15000;
    static constexpr int kLastCommandId = 18999;
    static constexpr int kMaxAddins = 100;
    static constexpr int kMaxCommands = 20;
    static constexpr int kMaxShortcuts = 100;
    static constexpr int kIconCount = 27;

    CAddinManager() = default;
    ~CAddinManager();
    CAddinManager(const CAddinManager&) = delete;
    CAddinManager& operator=(const CAddinManager&) = delete;

    // Reads the hive, sorts, assigns ids and builds the shortcut table.
    void LoadAll();
    const std::vector<CAddin>& Addins() const { return m_addins; }
    CAddin& GetAddin(int index) { return m_addins.at(static_cast<std::size_t>(index)); }

    // The index of the new add-in, or -1 (after a message) when the list
    // is full or the record cannot be written.
    int AddAddin(const CAddin& record);
    // Writes the record's key before it removes anything of the old one, so
    // a write that fails keeps the old record.
    bool UpdateAddin(int index, const CAddin& record);
    void RemoveAddin(int index);
    // False (after warning 5034) when another add-in has the same server.
    bool IsServerUnique(const CAddin& record, int index) const;

    void SortAddins();
    void AssignCommandIds();
    // The add-in and command of an id, and whether it came from a context
    // menu; false for ids outside the lists.
    bool DecodeCommandId(int id, int* addin, int* command, bool* context) const;
    const CAddinCommand* CommandOfId(int id) const;

    void BuildAcceleratorTable();
    HACCEL GetAcceleratorTable() const { return m_hAccel; }
    // Translates a key message for `window` through the shortcut table.
    bool TranslateAccelerator(HWND window, const MSG* msg) const;

    // Removes the add-in items of `menu` and offers it the commands for
    // `name` (a main-menu title, or a context name with `context`).
    void PopulateMenu(CMenu* menu, const std::string& name, bool context) const;
    void AddContextMenuCommands(CMenu* menu, const std::string& contextName) const {
        PopulateMenu(menu, contextName, true);
    }
    // A pop-up of `menuBar` opens: its name is the bar item holding it
    // ("System" for the window menu), else the bar's last item.
    void OnInitMenuPopup(CMenu* menuBar, CMenu* popup, bool windowMenu) const;

    // The status prompt of an add-in id: true, *id = 0, *text = prompt.
    bool GetStatusPrompt(UINT* id, std::string* text) const;
    // The tool tip of an add-in id: the menu text up to its tab, at most 79
    // characters.
    bool GetToolTipText(UINT id, std::string* text) const;

    // The bars add-in buttons go on, by the command's view flags: the
    // standard bar (any other flags), the model bar (4), the show bar (8)
    // and the circuit bar (16). A null bar takes no buttons.
    enum AddinBar { kStandardBar, kModelBar, kShowBar, kCircuitBar, kBarCount };
    void SetToolbar(AddinBar which, CToolBar* bar) { m_bars[which] = bar; }
    static AddinBar ToolbarOfViewFlags(std::int32_t viewFlags);
    // Removes the add-in buttons of the bars, then gives every command of
    // every enabled add-in shown in the tool bar (and with bit 1 of its
    // problem flags) a button with its image of bitmap 133, after a
    // separator from the bar's own buttons.
    void MergeToolbarButtons();

    bool ExecuteCommand(int id, int viewKind);
    void ReleaseAll();

  private:
    std::vector<CAddin> m_addins;
    HACCEL m_hAccel = nullptr;
    CToolBar* m_bars[kBarCount] = {};
};

// The one manager of the program, made and loaded on first call. It lives
// until the process ends; shut-down releases its objects (ReleaseAll).
CAddinManager& GetAddinManager();
// Start-up: the manager (made when needed) reads the hive again.
CAddinManager& ReloadAddinManager();
// The manager when one was made, else null (shut-down of a run that never
// loaded add-ins reads nothing).
CAddinManager* FindAddinManager();

// The context kind of a context-menu name ("Model" 2, "Problem" and
// "Label" 1, "Circuit" 4, any other 3).
int AddinContextKind(const std::string& name);
// Menu texts compared skipping one ampersand wherever one stands.
bool AddinMenuTextsEqual(const std::string& a, const std::string& b);
// The argument vector of a program add-in's command line: blanks separate,
// double quotes group, a backslash escapes a double quote.
std::vector<std::string> SplitAddinCommandLine(const std::string& commandLine);
// Whether `path` is owned by the user or root and writable by no one else;
// `why` says what is wrong.
bool IsTrustedAddinFile(const std::string& path, std::string* why);

// The ProgIDs of the classes root's classes marked programmable (a
// "Programmable" subkey, or the programmable category among their
// "Implemented Categories"), each without a final period and digit, once
// each, sorted without regard to case: what a user picks an automation
// add-in from.
std::vector<std::string> ProgrammableProgIds();

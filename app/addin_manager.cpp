/*
 * Loads the add-in records from the LocalMachine hive, offers their commands in menus, toolbars
 * and shortcuts, and runs the command a user picks. A load reads the records, sorts them by name,
 * numbers their commands and then builds the shortcut table; this order matters, because an id is
 * computed from the positions and the table stores ids. Menus and toolbars show commands under
 * these ids, and a chosen id is decoded back to its add-in, which then starts a program or calls
 * an automation object. Edits are written to the hive first and reach the list in memory only when
 * the write succeeds. The host's callbacks, the list of started programs and the one manager
 * object are shared by the whole process.
 */
#include "app/addin_manager.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>

#include "platform/com/bstr.h"
#include "platform/com/client/activation.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"
#include "platform/message_box.h"
#include "platform/registry/registry.h"
#include "platform/resources.h"
#include "platform/win/menu.h"
#include "platform/win/tool_bar.h"

// POSIX leaves this declaration to the program. StartProgram hands the array on, so a started
// program inherits the environment.
extern char** environ;

namespace {

// Message ids of the add-in runtime.
constexpr unsigned kMsgStartFailed = 5003;
constexpr unsigned kMsgNoProgId = 5004;
constexpr unsigned kMsgCreateFailed = 5005;
constexpr unsigned kMsgNoDispatch = 5006;
constexpr unsigned kMsgNoMethod = 5007;
constexpr unsigned kMsgCallFailed = 5008;
constexpr unsigned kMsgServerUsed = 5034;
// While loading, the limit messages come once after the loop, however many entries were left out.
// AddAddin and AddCommand show theirs for each refused addition.
constexpr unsigned kMsgTooManyAddins = 5050;
constexpr unsigned kMsgTooManyCommands = 5051;
constexpr unsigned kMsgTooManyShortcuts = 5052;
constexpr unsigned kMsgUntrusted = 5053;

// A text value counts only with the string type and room for it and its
// terminating zero in 256 bytes.
std::optional<std::string> AddinReadText(const RegistryKey& key, const char* name) {
    // The size tested is that of the raw data, with its zero: a text of 255 bytes just fits, and
    // one of 256 bytes counts as missing.
    auto value = key.Get(name);
    if (!value || value->type != RegType::String || value->data.size() > 256) return std::nullopt;
    return key.GetString(name);
}

// The bits are kept and read as signed, so a stored 0xFFFFFFFF comes back as -1, the value with
// every flag set.
std::optional<std::int32_t> AddinReadNumber(const RegistryKey& key, const char* name) {
    auto value = key.GetDword(name);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

// The terminating zero is part of the stored data and counts towards the limit in AddinReadText.
RegistryValue AddinTextValue(const char* name, const std::string& text) {
    RegistryValue v{name, RegType::String, {}};
    v.data.assign(text.begin(), text.end());
    v.data.push_back(0);
    return v;
}

// The bytes go out lowest first: 0x01020304 is stored as 04 03 02 01, and -1 as four bytes of FF.
// Shifting the unsigned copy keeps this the same for negative numbers.
RegistryValue AddinNumberValue(const char* name, std::int32_t number) {
    const auto u = static_cast<std::uint32_t>(number);
    return {name,
            RegType::Dword,
            {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
             static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)}};
}

// `keyName` must hold no backslash, or the path would lead one level deeper; KeyNameFromServer
// sees to that for new keys.
std::string AddinKeyPathOf(const std::string& keyName) {
    return std::string(AddinsKeyPath()) + "\\" + keyName;
}

std::string AddinCommandKeyName(int position) { return "Command" + std::to_string(position); }

// The order commands are read in: names compared without regard to case,
// a run of digits by its number ("Command2" before "Command10"), so the
// subkeys "Command%d" a save writes come back in their saved order whatever
// order the store lists them in.
bool AddinCommandKeyLess(const std::string& a, const std::string& b) {
    // A plain range test, so the result depends neither on the locale nor on the sign of char.
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            // Leading zeros are skipped but the last digit stays, so "0" and "000" both still have
            // one digit to compare. With the zeros gone, the longer run is the larger number, and
            // no conversion can overflow.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // More significant digits: the larger number; else digit by digit.
            if (ei - si != ej - sj) return ei - si < ej - sj;
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0;
            // The same number: fewer leading zeros first.
            if (ei - i != ej - j) return ei - i < ej - j;
            // The two runs are equal in value and length here, so the comparison goes on behind
            // them.
            i = ei;
            j = ej;
            continue;
        }
        const int ca = std::toupper(static_cast<unsigned char>(a[i]));
        const int cb = std::toupper(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // One name has ended: the one with less left comes first, so "Command" stands before
    // "Command1".
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    // The names differ at most in case here. Comparing the bytes still gives them a fixed order,
    // so the result does not depend on how the store lists them.
    return a < b;
}

// The values are collected, not written, so that a caller can store many commands in one write.
// The command id is left out, as AssignCommandIds computes it anew from the positions. The names
// must match those ReadFromRegistry asks for.
void AddinCommandValues(const CAddinCommand& c, const std::string& key,
                        std::vector<RegistryStore::KeyedValue>* out) {
    auto add = [&](RegistryValue v) { out->push_back({key, std::move(v)}); };
    add(AddinTextValue("MenuText", c.m_strMenuText));
    add(AddinTextValue("InMenu", c.m_strInMenu));
    add(AddinTextValue("StatusLine", c.m_strStatusLine));
    add(AddinNumberValue("ViewFlags", c.m_nViewFlags));
    add(AddinNumberValue("ProblemFlags", c.m_nProblemFlags));
    add(AddinNumberValue("ShowInPopup", c.m_bShowInPopup ? 1 : 0));
    add(AddinNumberValue("PopupFlags", c.m_nPopupFlags));
    add(AddinNumberValue("ShowInToolbar", c.m_bShowInToolbar ? 1 : 0));
    add(AddinNumberValue("ToolbarIconIndex", c.m_nToolbarIconIndex));
    add(AddinNumberValue("ShowTextInToolbar", c.m_bShowTextInToolbar ? 1 : 0));
    add(AddinNumberValue("UseShortcut", c.m_bUseShortcut ? 1 : 0));
    add(AddinNumberValue("ShortcutKey", c.m_nShortcutKey));
    add(AddinNumberValue("ShortcutModifiers", c.m_nShortcutModifiers));
}

// The result serves comparisons only and is not shown or stored. The cast to unsigned char is
// needed because toupper is undefined for negative values, which bytes of UTF-8 text can be.
std::string AddinUpper(const std::string& text) {
    std::string out = text;
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// Programs the add-ins started: each is collected once it ended, at the next
// start and when the add-ins are released, so none stays a zombie for long.
std::vector<pid_t>& AddinStartedPrograms() {
    // Created at the first call and shared by all add-ins, so a program is still collected after
    // its add-in has been removed.
    static std::vector<pid_t> pids;
    return pids;
}

void AddinReapPrograms() {
    auto& pids = AddinStartedPrograms();
    pids.erase(std::remove_if(pids.begin(), pids.end(),
                              [](pid_t pid) {
                                  int status = 0;
                                  // WNOHANG makes the call return 0 at once while the program
                                  // runs, and the pid is then kept for the next round. Waiting for
                                  // each pid by itself leaves other child processes of the
                                  // application alone.
                                  const pid_t r = waitpid(pid, &status, WNOHANG);
                                  // Ended, or collected by someone else.
                                  return r == pid || (r < 0 && errno == ECHILD);
                              }),
               pids.end());
}

void AddinWarn(unsigned id, std::initializer_list<FormatArg> args) {
    ShowMessageBox(FormatResString(id, args), MB_OK | MB_ICONWARNING);
}

// The range takes in the odd ids of context menus as well as the even ones of menu bar, toolbar
// and shortcut.
bool AddinIsCommandId(UINT id) {
    return id >= static_cast<UINT>(CAddinManager::kFirstCommandId) &&
           id <= static_cast<UINT>(CAddinManager::kLastCommandId);
}

// Removes the add-in items of a menu and then a separator left at its end.
void AddinStripMenu(CMenu* menu) {
    // Counting down keeps the positions still to be visited valid after a deletion. A menu of
    // Open, separator and two add-in items is left with Open alone, so it can be filled again
    // without doubling anything.
    for (int i = menu->GetMenuItemCount() - 1; i >= 0; --i)
        if (AddinIsCommandId(menu->GetMenuItemID(i))) menu->DeleteMenu(i, MF_BYPOSITION);
    const int last = menu->GetMenuItemCount() - 1;
    if (last >= 0 && (menu->GetMenuState(last, MF_BYPOSITION) & MF_SEPARATOR) != 0)
        menu->DeleteMenu(last, MF_BYPOSITION);
}

}  // namespace

const char* AddinsKeyPath() { return "software\\Norvelle\\Calvora 5.5 Professional\\AddIns"; }

// A callback of the host may be empty. The code here tests each one before calling it and goes on
// without it.
AddinHost& GetAddinHost() {
    static AddinHost host;
    return host;
}

// ---------------------------------------------------------------------------
// Commands.

CAddinCommand CAddinCommand::MakeNew() {
    CAddinCommand c;
    // The default menu comes from the string resources, whereas a stored command without "InMenu"
    // gets the fixed text "Tools".
    c.m_strInMenu = LoadResString(5020);
    c.m_nPopupFlags = 1;
    return c;
}

// Returns false if the subkey cannot be opened or has no usable "MenuText";
// CAddin::ReadFromRegistry then skips the command. Other missing values get defaults.
bool CAddinCommand::ReadFromRegistry(const std::string& addinKey, const std::string& name) {
    RegistryKey key = RegistryKey::Open(RegistryHive::LocalMachine, addinKey + "\\" + name);
    if (!key) return false;
    auto menuText = AddinReadText(key, "MenuText");
    if (menuText) m_strMenuText = *menuText;
    m_strInMenu = AddinReadText(key, "InMenu").value_or("Tools");
    m_strStatusLine = AddinReadText(key, "StatusLine").value_or("");
    // The default -1 has every bit set, so a command stored without "ViewFlags" passes the view
    // test for any kind of view. The same default for "ProblemFlags" passes the test in
    // MergeToolbarButtons.
    m_nViewFlags = AddinReadNumber(key, "ViewFlags").value_or(-1);
    m_nProblemFlags = AddinReadNumber(key, "ProblemFlags").value_or(-1);
    m_bShowInPopup = AddinReadNumber(key, "ShowInPopup").value_or(0) != 0;
    m_nPopupFlags = AddinReadNumber(key, "PopupFlags").value_or(-1);
    m_bShowInToolbar = AddinReadNumber(key, "ShowInToolbar").value_or(0) != 0;
    // The images of the add-in strip are 0 to 26; an index beyond would
    // show another button's picture or none.
    m_nToolbarIconIndex = std::clamp(AddinReadNumber(key, "ToolbarIconIndex").value_or(0), 0,
                                     CAddinManager::kIconCount - 1);
    m_bShowTextInToolbar = AddinReadNumber(key, "ShowTextInToolbar").value_or(0) != 0;
    m_bUseShortcut = AddinReadNumber(key, "UseShortcut").value_or(0) != 0;
    m_nShortcutKey = AddinReadNumber(key, "ShortcutKey").value_or(0);
    m_nShortcutModifiers = AddinReadNumber(key, "ShortcutModifiers").value_or(0);
    return menuText.has_value();
}

// Writes the one subkey for `position`, counted from 0, and leaves other commands' subkeys as they
// are. The position has to be the command's index in the add-in to agree with what
// CAddin::SaveToRegistry writes.
bool CAddinCommand::SaveToRegistry(const std::string& addinKey, int position) const {
    std::vector<RegistryStore::KeyedValue> values;
    AddinCommandValues(*this, addinKey + "\\" + AddinCommandKeyName(position), &values);
    return RegistryStoreFor(RegistryHive::LocalMachine)->SetValues(values) == RegStatus::Ok;
}

// Turns the two characters backslash and t into a real tab, which menus use to set off the
// shortcut text. The stored text keeps both characters, and it is the stored text that an add-in
// receives in OnCommand. A backslash before any other character, or at the end, is copied as it
// is.
std::string CAddinCommand::MenuTextWithTab() const {
    std::string out;
    for (std::size_t i = 0; i < m_strMenuText.size(); ++i) {
        if (m_strMenuText[i] == '\\' && i + 1 < m_strMenuText.size() &&
            m_strMenuText[i + 1] == 't') {
            out += '\t';
            ++i;
        } else {
            out += m_strMenuText[i];
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Add-ins.

CAddin::CAddin(const CAddin& other)
    : m_nType(other.m_nType),
      m_strServer(other.m_strServer),
      m_strFriendlyName(other.m_strFriendlyName),
      m_strDescription(other.m_strDescription),
      m_bEnabled(other.m_bEnabled),
      m_commands(other.m_commands),
      m_strKeyName(other.m_strKeyName),
      m_pObject(other.m_pObject),
      m_nLastPid(other.m_nLastPid) {
    // Every copy of a record holds its own reference to the object, which its destructor gives
    // back.
    if (m_pObject != nullptr) m_pObject->AddRef();
}

CAddin& CAddin::operator=(const CAddin& other) {
    if (this == &other) return *this;
    // The new reference is taken before the old one is given up. If both records hold the same
    // object, releasing first could destroy it.
    if (other.m_pObject != nullptr) other.m_pObject->AddRef();
    Release();
    m_nType = other.m_nType;
    m_strServer = other.m_strServer;
    m_strFriendlyName = other.m_strFriendlyName;
    m_strDescription = other.m_strDescription;
    m_bEnabled = other.m_bEnabled;
    m_commands = other.m_commands;
    m_strKeyName = other.m_strKeyName;
    m_pObject = other.m_pObject;
    m_nLastPid = other.m_nLastPid;
    return *this;
}

CAddin::~CAddin() { Release(); }

// Clearing the pointer makes a second call harmless. It also makes the next Invoke create the
// object again and call OnStart once more.
void CAddin::Release() {
    if (m_pObject != nullptr) m_pObject->Release();
    m_pObject = nullptr;
}

std::string CAddin::DisplayName() const {
    return m_strFriendlyName.empty() ? m_strServer : m_strFriendlyName;
}

// A backslash separates key levels, so a server such as "tools\calc.exe" would make nested keys;
// it becomes the single key "tools/calc.exe".
std::string CAddin::KeyNameFromServer(const std::string& server) {
    std::string name = server;
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Returns true only for a record with "Type", "Server" and at least one usable command; LoadAll
// leaves out the others. After a false result the record may be partly filled.
bool CAddin::ReadFromRegistry(const std::string& keyName) {
    const std::string path = AddinKeyPathOf(keyName);
    RegistryKey key = RegistryKey::Open(RegistryHive::LocalMachine, path);
    if (!key) return false;
    // The name is kept as the store lists it, so later saves and removals reach this same key even
    // if it differs from what KeyNameFromServer would give.
    m_strKeyName = keyName;
    auto type = AddinReadNumber(key, "Type");
    auto server = AddinReadText(key, "Server");
    m_strFriendlyName = AddinReadText(key, "FriendlyName").value_or("");
    m_strDescription = AddinReadText(key, "Description").value_or("");
    m_bEnabled = AddinReadNumber(key, "LoadBehavior").value_or(0) != 0;
    if (!type || !server) return false;
    m_nType = *type;
    m_strServer = *server;
    m_commands.clear();
    bool dropped = false;
    std::vector<std::string> subkeys = key.SubkeyNames();
    // Sorting comes before the limit is applied, so the commands kept are the first in saved
    // order, not the first the store happens to list.
    std::stable_sort(subkeys.begin(), subkeys.end(), AddinCommandKeyLess);
    for (const std::string& sub : subkeys) {
        CAddinCommand command;
        if (!command.ReadFromRegistry(path, sub)) continue;
        // The limit is tested after the read, so subkeys without a usable command neither use up a
        // place nor cause the warning.
        if (static_cast<int>(m_commands.size()) == CAddinManager::kMaxCommands) {
            dropped = true;
            continue;
        }
        m_commands.push_back(std::move(command));
    }
    if (dropped) AddinWarn(kMsgTooManyCommands, {DisplayName(), CAddinManager::kMaxCommands});
    return !m_commands.empty();
}

// The three flags choose which groups of values are written, so a changed check mark can be stored
// without touching the rest. Values are only added or replaced: subkeys of removed commands remain
// until AddinRemoveStaleCommands deletes them.
bool CAddin::SaveToRegistry(bool saveEnabled, bool saveDescription, bool saveCommands) const {
    const std::string path = AddinKeyPathOf(m_strKeyName);
    std::vector<RegistryStore::KeyedValue> values;
    auto add = [&](RegistryValue v) { values.push_back({path, std::move(v)}); };
    if (saveEnabled) add(AddinNumberValue("LoadBehavior", m_bEnabled ? 1 : 0));
    if (saveDescription) {
        add(AddinNumberValue("Type", m_nType));
        add(AddinTextValue("Server", m_strServer));
        add(AddinTextValue("FriendlyName", m_strFriendlyName));
        add(AddinTextValue("Description", m_strDescription));
    }
    if (saveCommands)
        for (std::size_t i = 0; i < m_commands.size(); ++i)
            AddinCommandValues(m_commands[i],
                               path + "\\" + AddinCommandKeyName(static_cast<int>(i)), &values);
    // With no flag set, or only `saveCommands` and no commands, there is nothing to write and that
    // counts as success.
    if (values.empty()) return true;
    // One write of the hive: the add-in is stored whole or not at all.
    return RegistryStoreFor(RegistryHive::LocalMachine)->SetValues(values) == RegStatus::Ok;
}

// Returns the new command's position, or -1 after a warning when the add-in is full. With `save`
// set, m_strKeyName must already be filled, because the commands are written below that key. The
// new command gets its final id from the next AssignCommandIds.
int CAddin::AddCommand(const CAddinCommand& command, bool save) {
    if (static_cast<int>(m_commands.size()) >= CAddinManager::kMaxCommands) {
        AddinWarn(kMsgTooManyCommands, {DisplayName(), CAddinManager::kMaxCommands});
        return -1;
    }
    m_commands.push_back(command);
    if (save) SaveToRegistry(false, false, true);
    return static_cast<int>(m_commands.size()) - 1;
}

void CAddin::ReplaceCommand(int position, const CAddinCommand& command) {
    if (position < 0 || position >= static_cast<int>(m_commands.size())) return;
    m_commands[static_cast<std::size_t>(position)] = command;
}

// Later commands move down one position, so ids given out before no longer fit until
// AssignCommandIds runs. The hive is unchanged until the add-in is saved.
void CAddin::RemoveCommand(int position) {
    if (position < 0 || position >= static_cast<int>(m_commands.size())) return;
    m_commands.erase(m_commands.begin() + position);
}

// Type 1 is a program, started anew for each command without being told the menu text or the
// context flag. Any other type is an automation object, created at the first command and kept for
// later ones.
bool CAddin::Invoke(const std::string& menuText, bool context) {
    if (m_nType == 1) return StartProgram();
    if (m_pObject == nullptr) {
        if (!CreateAddinObject()) return false;
        // OnStart runs once per created object, before its first OnCommand. Its result is ignored,
        // so an add-in without that method, or one whose OnStart fails, still gets the command.
        CallMethod("OnStart", true, nullptr, 0);
    }
    return CallMethod("OnCommand", false, &menuText, context ? 1 : 0);
}

// Returns as soon as the program is started, without waiting for it to end; true says nothing
// about how the program fares afterwards.
bool CAddin::StartProgram() {
    AddinReapPrograms();
    std::vector<std::string> args = SplitAddinCommandLine(m_strServer.substr(0, 1023));
    std::string why;
    if (args.empty()) why = "the command line is empty";
    const std::string hive = RegistryStoreFor(RegistryHive::LocalMachine)->FilePath();
    // The hive is checked as well as the program because the command line comes from it. `why`
    // carries the outcome: the first reason found skips the later checks, and an empty command
    // line thereby keeps args[0] from being read.
    if (why.empty()) IsTrustedAddinFile(hive, &why);
    if (why.empty()) IsTrustedAddinFile(args[0], &why);
    if (!why.empty()) {
        AddinWarn(kMsgUntrusted, {DisplayName(), why});
        return false;
    }
    // The pointers lead into the strings of `args`, which must stay unchanged until the start. The
    // null pointer at the end marks the end of the array for posix_spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn reports a program that cannot be executed as its result.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        AddinWarn(kMsgStartFailed, {DisplayName(), m_strServer});
        return false;
    }
    m_nLastPid = pid;
    // Remembered so that AddinReapPrograms can collect the program once it has ended.
    AddinStartedPrograms().push_back(pid);
    return true;
}

// Goes from the program id to the class id, then to an object and its IDispatch. Each step that
// fails shows its own message and leaves m_pObject null, so the next command tries again.
bool CAddin::CreateAddinObject() {
    CLSID clsid{};
    if (FAILED(ComClient::ClassIdFromProgId(m_strServer, &clsid))) {
        AddinWarn(kMsgNoProgId, {DisplayName(), m_strServer});
        return false;
    }
    // A library loaded into the program runs as the user: it must come from
    // hives and a file no one else can change.
    const RegistryKey inproc = RegistryKey::Open(
        RegistryHive::ClassesRoot, "CLSID\\" + GuidToString(clsid) + "\\InprocServer32");
    if (const std::optional<std::string> library = inproc ? inproc.GetString("") : std::nullopt) {
        std::string why;
        IsTrustedAddinFile(RegistryStoreFor(RegistryHive::LocalMachine)->FilePath(), &why);
        if (why.empty())
            IsTrustedAddinFile(RegistryStoreFor(RegistryHive::ClassesRoot)->FilePath(), &why);
        if (why.empty()) IsTrustedAddinFile(*library, &why);
        if (!why.empty()) {
            AddinWarn(kMsgUntrusted, {DisplayName(), why});
            return false;
        }
    }
    // Asking for IUnknown first separates a class that cannot be created from an object that
    // offers no IDispatch; each has its own message.
    IUnknown* unknown = nullptr;
    if (FAILED(
            ComClient::CreateInstance(clsid, IID_IUnknown, reinterpret_cast<void**>(&unknown))) ||
        unknown == nullptr) {
        AddinWarn(kMsgCreateFailed, {DisplayName(), m_strServer});
        return false;
    }
    IDispatch* dispatch = nullptr;
    const HRESULT hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    // `dispatch` holds a reference of its own after a successful query, so this one can go in
    // either case.
    unknown->Release();
    if (FAILED(hr) || dispatch == nullptr) {
        AddinWarn(kMsgNoDispatch, {DisplayName(), m_strServer});
        return false;
    }
    // The record takes over the reference from QueryInterface without another AddRef. m_pObject
    // must be null before, or the reference it held would be lost; Invoke creates an object only
    // in that case.
    m_pObject = dispatch;
    return true;
}

// Calls a method by name with the application alone, or, if `text` is given, with application,
// text and flag. m_pObject must not be null. `optional` silences only the message for a missing
// method; a call that fails is still reported.
bool CAddin::CallMethod(const char* name, bool optional, const std::string* text, int flag) {
    BStr method(name);
    LPOLESTR names[1] = {method.Get()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(m_pObject->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        if (!optional) AddinWarn(kMsgNoMethod, {DisplayName(), name});
        return false;
    }
    IDispatch* app = GetAddinHost().application ? GetAddinHost().application() : nullptr;
    // Arguments travel last first.
    VARIANT args[3];
    // Gives every element a defined empty state, including the two that a call with one argument
    // leaves unused.
    for (VARIANT& v : args) VariantInit(&v);
    // OnStart sends args[0] = application. OnCommand sends args[0] = flag, args[1] = text and
    // args[2] = application, which the method receives as application, text, flag. In both cases
    // the application is in the last element used.
    unsigned count = 1;
    if (text != nullptr) {
        args[0].vt = VT_I4;
        args[0].lVal = flag;
        args[1].vt = VT_BSTR;
        args[1].bstrVal = BstrFromUtf8(*text);
        count = 3;
    }
    VARIANT& appArg = args[count - 1];
    appArg.vt = VT_DISPATCH;
    appArg.pdispVal = app;
    DISPPARAMS params{args, nullptr, count, 0};
    EXCEPINFO excep{};
    const HRESULT hr = m_pObject->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                         &params, nullptr, &excep, nullptr);
    // The strings of the exception belong to the caller. The structure starts zeroed and
    // SysFreeString accepts null, so this also holds when no exception was raised.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    // The arguments remain the caller's after Invoke: the text is freed here, and the reference
    // that application() handed over is released next.
    if (text != nullptr) SysFreeString(args[1].bstrVal);
    if (app != nullptr) app->Release();
    if (FAILED(hr)) {
        AddinWarn(kMsgCallFailed, {DisplayName(), name});
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The manager.

CAddinManager::~CAddinManager() {
    ReleaseAll();
    if (m_hAccel != nullptr) DestroyAcceleratorTable(m_hAccel);
}

// Can be called again at any time to read the hive anew: the objects are released and the old
// records dropped first. Without the key the list stays empty and the steps below still run, which
// clears the old shortcut table.
void CAddinManager::LoadAll() {
    ReleaseAll();
    m_addins.clear();
    RegistryKey key = RegistryKey::Open(RegistryHive::LocalMachine, AddinsKeyPath());
    bool dropped = false;
    if (key) {
        for (const std::string& name : key.SubkeyNames()) {
            CAddin addin;
            if (!addin.ReadFromRegistry(name)) continue;
            // The limit applies in the order the store lists the keys, before sorting, so the
            // add-ins left out need not be the last by name.
            if (static_cast<int>(m_addins.size()) == kMaxAddins) {
                dropped = true;
                continue;
            }
            m_addins.push_back(std::move(addin));
        }
    }
    if (dropped) AddinWarn(kMsgTooManyAddins, {kMaxAddins});
    SortAddins();
    AssignCommandIds();
    BuildAcceleratorTable();
}

namespace {

// Removes every subkey of an add-in's key that its record no longer writes
// (commands beyond its count, subkeys of other names).
void AddinRemoveStaleCommands(const CAddin& addin) {
    // Called after a successful save, so a failed write leaves the former commands in place. With
    // two commands, "Command0" and "Command1" stay and a leftover "Command2" goes.
    RegistryKey key =
        RegistryKey::Open(RegistryHive::LocalMachine, AddinKeyPathOf(addin.m_strKeyName));
    if (!key) return;
    std::set<std::string> keep;
    for (std::size_t i = 0; i < addin.m_commands.size(); ++i)
        keep.insert(AddinUpper(AddinCommandKeyName(static_cast<int>(i))));
    for (const std::string& sub : key.SubkeyNames())
        if (keep.count(AddinUpper(sub)) == 0) key.DeleteSubkeyTree(sub);
}

}  // namespace

// Returns the new index, or -1 if the list is full or the write fails; the list is then unchanged.
// The record goes to the end without being sorted or numbered, so SortAddins, AssignCommandIds and
// BuildAcceleratorTable have to follow.
int CAddinManager::AddAddin(const CAddin& record) {
    if (static_cast<int>(m_addins.size()) >= kMaxAddins) {
        AddinWarn(kMsgTooManyAddins, {kMaxAddins});
        return -1;
    }
    CAddin addin = record;
    // The key is named after the server alone, so a second add-in with the same server would
    // overwrite the first one's key. IsServerUnique is the test to make beforehand.
    addin.m_strKeyName = CAddin::KeyNameFromServer(addin.m_strServer);
    if (!addin.SaveToRegistry(true, true, true)) return -1;
    AddinRemoveStaleCommands(addin);
    m_addins.push_back(std::move(addin));
    return static_cast<int>(m_addins.size()) - 1;
}

bool CAddinManager::UpdateAddin(int index, const CAddin& record) {
    if (index < 0 || index >= static_cast<int>(m_addins.size())) return false;
    CAddin& old = m_addins[static_cast<std::size_t>(index)];
    CAddin addin = record;
    // The key moves only when the server changes. Otherwise the present name is kept, whatever the
    // record passed in holds.
    if (addin.m_strServer != old.m_strServer)
        addin.m_strKeyName = CAddin::KeyNameFromServer(addin.m_strServer);
    else
        addin.m_strKeyName = old.m_strKeyName;
    if (!addin.SaveToRegistry(true, true, true)) return false;
    // The old key is removed after the new one is written, so a failed write loses nothing. Names
    // differing only in case count as the same key; deleting the old one would then remove what
    // was just saved.
    if (AddinUpper(addin.m_strKeyName) != AddinUpper(old.m_strKeyName)) {
        RegistryKey::Open(RegistryHive::LocalMachine, AddinsKeyPath())
            .DeleteSubkeyTree(old.m_strKeyName);
    }
    AddinRemoveStaleCommands(addin);
    old = addin;
    return true;
}

void CAddinManager::RemoveAddin(int index) {
    if (index < 0 || index >= static_cast<int>(m_addins.size())) return;
    RegistryKey::Open(RegistryHive::LocalMachine, AddinsKeyPath())
        .DeleteSubkeyTree(m_addins[static_cast<std::size_t>(index)].m_strKeyName);
    // Erasing the record releases its object. Later add-ins move down one index, so their command
    // ids are out of date until AssignCommandIds runs.
    m_addins.erase(m_addins.begin() + index);
}

// `index` is the record's own place in the list and is skipped; -1, for a new add-in, matches no
// place. The comparison ignores case, and the warning is shown here, so a caller need not show
// another.
bool CAddinManager::IsServerUnique(const CAddin& record, int index) const {
    for (std::size_t i = 0; i < m_addins.size(); ++i) {
        if (static_cast<int>(i) == index) continue;
        if (AddinUpper(m_addins[i].m_strServer) == AddinUpper(record.m_strServer)) {
            AddinWarn(kMsgServerUsed, {record.m_strServer});
            return false;
        }
    }
    return true;
}

// The stable sort keeps add-ins with equal names in their former order. Since positions change,
// ids given out before must be assigned again.
void CAddinManager::SortAddins() {
    std::stable_sort(m_addins.begin(), m_addins.end(), [](const CAddin& a, const CAddin& b) {
        return AddinUpper(a.DisplayName()) < AddinUpper(b.DisplayName());
    });
}

// Each add-in has 40 ids, two per command: the even one for menu bar, toolbar and shortcut, the
// odd one after it for context menus. The fourth command of the third add-in (a = 2, c = 3) gets
// kFirstCommandId + 80 + 6. At most 20 commands fit before the next add-in's ids begin, so
// kMaxCommands must not exceed that.
void CAddinManager::AssignCommandIds() {
    for (std::size_t a = 0; a < m_addins.size(); ++a) {
        auto& commands = m_addins[a].m_commands;
        for (std::size_t c = 0; c < commands.size(); ++c)
            commands[c].m_nCommandId =
                kFirstCommandId + 40 * static_cast<int>(a) + 2 * static_cast<int>(c);
    }
}

// Reverses AssignCommandIds: kFirstCommandId + 87 gives add-in 87 / 40 = 2, command 7 / 2 = 3 and,
// being odd, the context menu. The command part is taken from the id itself, so kFirstCommandId
// has to be a multiple of 40. The outputs may be null and are written only on success.
bool CAddinManager::DecodeCommandId(int id, int* addin, int* command, bool* context) const {
    if (id < kFirstCommandId || id > kLastCommandId) return false;
    const int a = (id - kFirstCommandId) / 40;
    const int c = (id % 40) / 2;
    // An id within the range may still belong to no present add-in or command, for example one
    // from a menu filled before a removal.
    if (a >= static_cast<int>(m_addins.size())) return false;
    if (c >= static_cast<int>(m_addins[static_cast<std::size_t>(a)].m_commands.size()))
        return false;
    if (addin) *addin = a;
    if (command) *command = c;
    if (context) *context = (id % 2) != 0;
    return true;
}

// Accepts both ids of a command. The pointer leads into the list and is valid only until add-ins
// or commands are added, removed or sorted.
const CAddinCommand* CAddinManager::CommandOfId(int id) const {
    int a = 0, c = 0;
    if (!DecodeCommandId(id, &a, &c, nullptr)) return nullptr;
    return &m_addins[static_cast<std::size_t>(a)].m_commands[static_cast<std::size_t>(c)];
}

// Has to run again after any change of ids, shortcuts or enabled add-ins, since the table holds
// copies.
void CAddinManager::BuildAcceleratorTable() {
    if (m_hAccel != nullptr) DestroyAcceleratorTable(m_hAccel);
    m_hAccel = nullptr;
    std::vector<ACCEL> entries;
    bool dropped = false;
    for (const CAddin& addin : m_addins) {
        if (!addin.m_bEnabled) continue;
        for (const CAddinCommand& c : addin.m_commands) {
            if (!c.m_bUseShortcut) continue;
            if (static_cast<int>(entries.size()) == kMaxShortcuts) {
                dropped = true;
                continue;
            }
            ACCEL a;
            a.fVirt = FVIRTKEY;
            // The stored bits are 1 for Shift, 2 for Ctrl and 4 for Alt, so 3 means Ctrl+Shift.
            // They differ from the bits of ACCEL and are translated one by one.
            if (c.m_nShortcutModifiers & 2) a.fVirt |= FCONTROL;
            if (c.m_nShortcutModifiers & 4) a.fVirt |= FALT;
            if (c.m_nShortcutModifiers & 1) a.fVirt |= FSHIFT;
            a.key = static_cast<WORD>(c.m_nShortcutKey & 0xFFFF);
            // The even id is used, so a shortcut runs its command as from the menu bar, with
            // context false.
            a.cmd = static_cast<WORD>(c.m_nCommandId);
            entries.push_back(a);
        }
    }
    if (dropped) AddinWarn(kMsgTooManyShortcuts, {kMaxShortcuts});
    // Without shortcuts the handle stays null, which the manager's TranslateAccelerator takes as
    // nothing to translate.
    if (!entries.empty())
        m_hAccel = CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

bool CAddinManager::TranslateAccelerator(HWND window, const MSG* msg) const {
    // The leading :: selects the system function; without it the name would find this member.
    return m_hAccel != nullptr && ::TranslateAccelerator(window, m_hAccel, msg);
}

// Fills a menu each time it is about to open, so the old add-in items go first. The ids must be
// current.
void CAddinManager::PopulateMenu(CMenu* menu, const std::string& name, bool context) const {
    if (menu == nullptr) return;
    AddinStripMenu(menu);
    // Without the callback the view kind is 0, which tests the lowest bit of the view flags.
    const int viewKind = GetAddinHost().currentViewKind ? GetAddinHost().currentViewKind() : 0;
    const int contextKind = AddinContextKind(name);
    for (const CAddin& addin : m_addins) {
        if (!addin.m_bEnabled) continue;
        for (const CAddinCommand& c : addin.m_commands) {
            if (!context) {
                // The view kind is a bit number: view flags of 4 match kind 2 alone, and -1
                // matches every kind.
                if ((c.m_nViewFlags & (1 << viewKind)) == 0) continue;
                if (!AddinMenuTextsEqual(c.m_strInMenu, name)) continue;
            } else {
                if (!c.m_bShowInPopup || (c.m_nViewFlags & (1 << contextKind)) == 0) continue;
                // A command for all views whose pop-up flags are not -1 appears in the "Problem"
                // context menu only. With pop-up flags of -1 it appears in every context menu.
                if (c.m_nViewFlags == -1 && c.m_nPopupFlags != -1 &&
                    !AddinMenuTextsEqual(name, "Problem"))
                    continue;
            }
            // The first add-in item is set off by one separator. Later items find an add-in item
            // last and add none, and neither does an empty menu or one that already ends in a
            // separator.
            const int last = menu->GetMenuItemCount() - 1;
            if (last >= 0 && !AddinIsCommandId(menu->GetMenuItemID(last)) &&
                (menu->GetMenuState(last, MF_BYPOSITION) & MF_SEPARATOR) == 0)
                menu->AppendMenu(MF_SEPARATOR);
            menu->AppendMenu(MF_STRING, static_cast<UINT>(c.m_nCommandId + (context ? 1 : 0)),
                             c.MenuTextWithTab());
        }
    }
}

void CAddinManager::OnInitMenuPopup(CMenu* menuBar, CMenu* popup, bool windowMenu) const {
    if (popup == nullptr) return;
    std::string name;
    if (windowMenu) {
        name = "System";
    } else if (menuBar != nullptr) {
        const int count = menuBar->GetMenuItemCount();
        bool found = false;
        for (int i = 0; i < count && !found; ++i) {
            // Menus are matched by handle, as the wrapper passed in need not be the one GetSubMenu
            // returns. The name may contain '&', which AddinMenuTextsEqual skips.
            CMenu* sub = menuBar->GetSubMenu(i);
            if (sub != nullptr && sub->m_hMenu == popup->m_hMenu) {
                name = menuBar->GetMenuString(i, MF_BYPOSITION);
                found = true;
            }
        }
        // A nested pop-up takes the name of the bar's last item.
        if (!found && count > 0) name = menuBar->GetMenuString(count - 1, MF_BYPOSITION);
    }
    PopulateMenu(popup, name, false);
}

// On success the id becomes 0 and the text is the command's status line, which may be empty. For
// an id that is no add-in command both stay as they were.
bool CAddinManager::GetStatusPrompt(UINT* id, std::string* text) const {
    if (id == nullptr || text == nullptr) return false;
    const CAddinCommand* c = CommandOfId(static_cast<int>(*id));
    if (c == nullptr) return false;
    *id = 0;
    *text = c->m_strStatusLine;
    return true;
}

bool CAddinManager::GetToolTipText(UINT id, std::string* text) const {
    const CAddinCommand* c = CommandOfId(static_cast<int>(id));
    if (c == nullptr || text == nullptr) return false;
    std::string tip = c->MenuTextWithTab();
    if (tip.size() > 79) {
        // Cut at a character boundary, never inside a UTF-8 sequence.
        std::size_t cut = 79;
        while (cut > 0 && (static_cast<unsigned char>(tip[cut]) & 0xC0) == 0x80) --cut;
        tip.resize(cut);
    }
    // The part from the tab on is the shortcut text and is left out of the tip: "Run", tab,
    // "Ctrl+R" gives "Run".
    const auto tab = tip.find('\t');
    if (tab != std::string::npos) tip.resize(tab);
    *text = tip;
    return true;
}

// Only these exact values choose a special toolbar. A combination such as 12, or -1 for all views,
// goes to the standard one.
CAddinManager::AddinBar CAddinManager::ToolbarOfViewFlags(std::int32_t viewFlags) {
    switch (viewFlags) {
        case 4:
            return kModelBar;
        case 8:
            return kShowBar;
        case 16:
            return kCircuitBar;
        default:
            return kStandardBar;
    }
}

void CAddinManager::MergeToolbarButtons() {
    constexpr UINT kAddinBitmap = 133;
    for (CToolBar* bar : m_bars) {
        if (bar == nullptr) continue;
        // Stripping first, from the end, lets this run after every change without doubling
        // buttons. The separator that led the add-in buttons is then last and goes too.
        for (int i = bar->GetCount() - 1; i >= 0; --i)
            if (AddinIsCommandId(bar->GetItemID(i))) bar->DeleteButton(i);
        const int last = bar->GetCount() - 1;
        if (last >= 0 && bar->GetItemID(last) == ID_SEPARATOR) bar->DeleteButton(last);
    }
    for (const CAddin& addin : m_addins) {
        if (!addin.m_bEnabled) continue;
        for (const CAddinCommand& c : addin.m_commands) {
            if (!c.m_bShowInToolbar) continue;
            CToolBar* bar = m_bars[ToolbarOfViewFlags(c.m_nViewFlags)];
            // Bit 2 of the problem flags must be set for a button to appear; the default of -1
            // includes it. A toolbar that is absent is passed over.
            if (bar == nullptr || (c.m_nProblemFlags & 2) == 0) continue;
            const int last = bar->GetCount() - 1;
            if (last >= 0 && !AddinIsCommandId(bar->GetItemID(last)) &&
                bar->GetItemID(last) != ID_SEPARATOR)
                bar->AddButton(ID_SEPARATOR);
            // The index is limited again here because a record need not have come through
            // ReadFromRegistry, which limits it on loading.
            bar->AddButton(static_cast<UINT>(c.m_nCommandId), kAddinBitmap,
                           std::clamp(c.m_nToolbarIconIndex, 0, kIconCount - 1));
        }
    }
}

// Returns true once the command belongs to an add-in and fits the view, even if running it fails;
// Invoke has then shown its own message. It returns false while the host reports its main window
// as disabled.
bool CAddinManager::ExecuteCommand(int id, int viewKind) {
    if (GetAddinHost().mainWindowEnabled && !GetAddinHost().mainWindowEnabled()) return false;
    int a = 0, c = 0;
    bool context = false;
    if (!DecodeCommandId(id, &a, &c, &context)) return false;
    CAddin& addin = m_addins[static_cast<std::size_t>(a)];
    const CAddinCommand command = addin.m_commands[static_cast<std::size_t>(c)];
    // The range test comes first because shifting 1 by a negative count or by more than 31 is
    // undefined; up to 30 the result stays a positive int.
    if (viewKind < 0 || viewKind > 30 || (command.m_nViewFlags & (1 << viewKind)) == 0)
        return false;
    addin.Invoke(command.m_strMenuText, context);
    return true;
}

// The records stay in the list, so a later command creates its object anew.
void CAddinManager::ReleaseAll() {
    for (CAddin& addin : m_addins) addin.Release();
    AddinReapPrograms();
}

namespace {

// Returns the pointer by reference, so the functions below can fill it while FindAddinManager can
// look without creating anything.
CAddinManager*& AddinManagerSlot() {
    static CAddinManager* manager = nullptr;
    return manager;
}

}  // namespace

CAddinManager& GetAddinManager() {
    CAddinManager*& slot = AddinManagerSlot();
    if (slot == nullptr) {
        // The slot is filled before LoadAll runs. LoadAll can show messages, and a call of
        // GetAddinManager meanwhile then gets this manager and does not start a second load.
        slot = new CAddinManager;
        slot->LoadAll();
    }
    return *slot;
}

// Null until GetAddinManager or ReloadAddinManager has run.
CAddinManager* FindAddinManager() { return AddinManagerSlot(); }

// Reads the hive again into the same object, so references to the manager stay valid, though
// pointers to its add-ins and commands do not. A new manager is loaded once, not twice as it would
// be by way of GetAddinManager.
CAddinManager& ReloadAddinManager() {
    CAddinManager*& slot = AddinManagerSlot();
    if (slot == nullptr) slot = new CAddinManager;
    slot->LoadAll();
    return *slot;
}

// ---------------------------------------------------------------------------
// Helpers.

int AddinContextKind(const std::string& name) {
    // The results are bit numbers for the view flags: "Model" gives 2, thus flag 4, and "Circuit"
    // gives 4, thus flag 16, the values ToolbarOfViewFlags uses. Any unlisted name gives 3, thus
    // flag 8.
    if (AddinMenuTextsEqual(name, "Model")) return 2;
    if (AddinMenuTextsEqual(name, "Problem") || AddinMenuTextsEqual(name, "Label")) return 1;
    if (AddinMenuTextsEqual(name, "Circuit")) return 4;
    return 3;
}

// Skips one '&' on either side before each comparison, so "Save &As" equals "Save As". Case
// counts, and two empty texts are equal.
bool AddinMenuTextsEqual(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (true) {
        if (i < a.size() && a[i] == '&') ++i;
        if (j < b.size() && b[j] == '&') ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i] != b[j]) return false;
        ++i;
        ++j;
    }
}

// Splits at blanks and tabs outside quotes: "/opt/my tool/run" in quotes followed by -x gives two
// arguments, the first with its blank and without the quotes. An unclosed quote takes in the rest
// of the line, and a pair of quotes with nothing between gives an empty argument.
std::vector<std::string> SplitAddinCommandLine(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            const char ch = line[i];
            if (!quoted && (ch == ' ' || ch == '\t')) break;
            // A backslash counts as an escape only before a quote, inside or outside quotes;
            // elsewhere it is copied, so paths with backslashes keep them.
            if (ch == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
                arg += '"';
                ++i;
            } else if (ch == '"') {
                quoted = !quoted;
            } else {
                arg += ch;
            }
        }
        out.push_back(std::move(arg));
    }
    return out;
}

// `why` is written only when the result is false, so callers can chain several checks on one
// string and look at that alone. stat follows symbolic links, so the file a link leads to is the
// one judged.
bool IsTrustedAddinFile(const std::string& path, std::string* why) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // A file that is not there cannot be run: the start reports it.
        return true;
    }
    const uid_t me = getuid();
    // The owner has to be the user running the program or root.
    if (st.st_uid != me && st.st_uid != 0) {
        if (why) *why = path + " belongs to another user";
        return false;
    }
    // Write permission for the group or for others refuses the file: mode 0664 fails, 0644 passes.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (why) *why = path + " can be changed by other users";
        return false;
    }
    return true;
}

std::vector<std::string> ProgrammableProgIds() {
    static const char kProgrammableCategory[] = "{40FC6ED5-2438-11CF-A3DB-080036F12502}";
    std::vector<std::string> out;
    std::set<std::string> seen;
    RegistryKey classes = RegistryKey::Open(RegistryHive::ClassesRoot, "CLSID");
    if (!classes) return out;
    for (const std::string& clsid : classes.SubkeyNames()) {
        RegistryKey key = classes.OpenSubkey(clsid);
        // A class counts as programmable by either mark: a "Programmable" subkey or the category
        // listed among those it implements.
        const bool programmable =
            key.OpenSubkey("Programmable").IsOpen() ||
            key.OpenSubkey(std::string("Implemented Categories\\") + kProgrammableCategory)
                .IsOpen();
        if (!programmable) continue;
        RegistryKey progIdKey = key.OpenSubkey("ProgID");
        std::optional<std::string> progId = progIdKey ? progIdKey.GetString("") : std::nullopt;
        if (!progId || progId->empty()) continue;
        std::string name = *progId;
        // Cuts a version of one digit: "Calc.Sheet.1" becomes "Calc.Sheet". A longer one such as
        // ".12" stays, because the character before the last is then a digit and not a dot.
        if (name.size() >= 2 && name[name.size() - 2] == '.' &&
            std::isdigit(static_cast<unsigned char>(name.back())))
            name.resize(name.size() - 2);
        // Several versions of a class can come down to one name. The set compares without regard
        // to case, and the first spelling met is the one listed.
        if (seen.insert(AddinUpper(name)).second) out.push_back(name);
    }
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return AddinUpper(a) < AddinUpper(b);
    });
    return out;
}

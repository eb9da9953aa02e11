#pragma once
// Registry functions with the calling conventions, handles and result codes
// that registry-using code expects, over the registry store
// (platform/registry/registry.h).
//
// Names and texts are UTF-8; every size the functions take or give is in
// bytes (for names: bytes of UTF-8, the terminating NUL counted where the
// caller passes a buffer size). Every function answers a result code and
// never throws; a handle that is not open answers ERROR_INVALID_HANDLE and is
// never dereferenced. Handles are thread-safe and may be shared.
//
// A handle names its key by path: when the key is deleted (by this process or
// another) the handle stays valid but operations on it answer
// ERROR_KEY_DELETED until it is closed, or until a key of that path exists
// again. Access rights given at open time are checked: reading and enumerating
// values needs KEY_QUERY_VALUE, setting and deleting values KEY_SET_VALUE,
// enumerating subkeys KEY_ENUMERATE_SUB_KEYS, creating a subkey that does not
// exist yet KEY_CREATE_SUB_KEY; otherwise ERROR_ACCESS_DENIED. The predefined
// keys have every right. Keys are never volatile, and key classes, security
// attributes and last-write times are not kept.

#include <cstdint>

#include "platform/win_types.h"

using LSTATUS = LONG;
using REGSAM = DWORD;

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;

// The predefined keys: the root keys of the three hives. They need no opening,
// and closing them does nothing.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_WRITE_FAULT = 29;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_KEY_DELETED = 1018;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Creates `subKey` (with every missing key on its path) below `key`, or opens
// it when it exists, and gives a new handle with rights `samDesired`.
// `subKey` "" opens `key` itself; a null `subKey` or `result` is
// ERROR_INVALID_PARAMETER. `disposition` (optional) receives
// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. `keyClass`, `options` and
// `securityAttributes` are accepted and ignored. On failure *result is null.
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, const char* keyClass,
                    DWORD options, REGSAM samDesired, const void* securityAttributes, HKEY* result,
                    DWORD* disposition);
// As RegCreateKeyEx with every right.
LONG RegCreateKey(HKEY key, const char* subKey, HKEY* result);

// Opens an existing key; ERROR_FILE_NOT_FOUND (and *result null) when it does
// not exist. A null or empty `subKey` gives a new handle to `key` itself.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM samDesired, HKEY* result);
// As RegOpenKeyEx with every right.
LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result);

LONG RegCloseKey(HKEY key);

// Stores `size` bytes of `data` (null only when `size` is 0) as value `name`
// (null or "" for the default value) with type `type`, exactly as given.
LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD size);

// Reads value `name` (null or "" for the default value). `type` (optional)
// receives its type. With `size` null, `data` must be null. With `data` null,
// *size receives the data's size. Otherwise *size is the buffer's size: when
// the data fits they are copied and *size becomes their size; when not, the
// buffer is left untouched, *size receives the size needed and the result is
// ERROR_MORE_DATA. Data are given exactly as stored (no NUL is added).
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* size);

// Gives the name of subkey `index` (in the store's stable order) into `name`,
// whose size (NUL included) is *nameSize; on success *nameSize becomes the
// name's length without the NUL. A name that does not fit answers
// ERROR_MORE_DATA and leaves buffer and size untouched. An index past the end
// answers ERROR_NO_MORE_ITEMS. `keyClass` (when given with a size) receives
// "". `lastWriteTime` is not filled.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                  char* keyClass, DWORD* classSize, void* lastWriteTime);
// As RegEnumKeyEx with a buffer of `nameSize` bytes.
LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD nameSize);

// Gives name, type and data of value `index` (in the order values were first
// set). The name follows RegEnumKeyEx's protocol, the data RegQueryValueEx's
// (both are checked before anything is written; on ERROR_MORE_DATA *dataSize
// receives the size needed when the data did not fit).
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* dataSize);

// Counts and longest lengths (in bytes, without NUL) of the key's subkeys and
// values. Every pointer is optional; `keyClass` receives "".
LONG RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                     DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                     DWORD* maxValueNameLength, DWORD* maxValueLength,
                     DWORD* securityDescriptorSize, void* lastWriteTime);

// Deletes subkey `subKey` of `key`. A key with subkeys is refused with
// ERROR_ACCESS_DENIED; a null or empty `subKey` is ERROR_INVALID_PARAMETER.
LONG RegDeleteKey(HKEY key, const char* subKey);
// Deletes value `name` (null or "" for the default value).
LONG RegDeleteValue(HKEY key, const char* name);
// Deletes `subKey` with every key and value below it; with a null `subKey`,
// deletes every value and subkey of `key` and keeps `key`. Needs
// KEY_ENUMERATE_SUB_KEYS and KEY_QUERY_VALUE, and KEY_SET_VALUE for a null
// `subKey`.
LONG RegDeleteTree(HKEY key, const char* subKey);

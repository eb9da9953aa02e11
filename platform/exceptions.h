#pragma once
// The framework's exception family. Readers and writers throw these by value
// and callers catch them by reference (`catch (const CFileException& e)`).
// Cause codes keep the framework's numbers, since documents, automation
// results and messages are keyed on them.

#include <exception>
#include <string>

class CException : public std::exception {
public:
    const char* what() const noexcept override { return m_message.c_str(); }

protected:
    CException() = default;
    explicit CException(std::string message) : m_message(std::move(message)) {}
    std::string m_message;
};

class CFileException : public CException {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    // `osError` is the operating system's error number, -1 when there is none
    // (a short read, for instance). `fileName` is the file's full path; it may
    // be empty when the failing reader does not know it.
    CFileException(int cause = none, long osError = -1, std::string fileName = {});

    // A name that stands for something other than a regular file (`kind`:
    // "a named pipe (FIFO)", "a character device"...): cause accessDenied,
    // no system error, and the text "<file> is <kind>, not a regular file".
    static CFileException NotRegularFile(std::string fileName, const std::string& kind);

    // A file written beside `fileName` that could not be put under its
    // name because another file took its place in the folder meanwhile
    // (someone else can write the folder): cause accessDenied, no system
    // error, and a text that says the file was not saved and why.
    static CFileException OvertakenInFolder(std::string fileName);

    // A failure whose system error alone would not tell the user why:
    // the cause and error as given, and the text "<file>: <reason>".
    static CFileException Explained(int cause, long osError, std::string fileName,
                                    const std::string& reason);

    int m_cause;
    long m_lOsError;
    std::string m_strFileName;
};

class CArchiveException : public CException {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };

    // `detail` says what was wrong and where ("edge record 12 names vertex
    // 4031 of 200"); it goes into what() after the file name.
    CArchiveException(int cause = none, std::string fileName = {}, std::string detail = {});

    // A file of another kind than the reader's (its first bytes are not the
    // kind's): cause badIndex, detail "not <kind>", and the text
    // "<file> is not <kind>", e.g. kind "a problem file".
    static CArchiveException NotOfKind(std::string fileName, const std::string& kind);

    int m_cause;
    std::string m_strFileName;
    std::string m_detail;
};

class CMemoryException : public CException {
public:
    CMemoryException() : CException("out of memory") {}
};

// Throws CFileException(endOfFile, -1, fileName): the one way every exact
// read reports a short read.
[[noreturn]] void ThrowEndOfFile(const std::string& fileName);

// Throws CArchiveException(badIndex, fileName, detail): the one way readers
// refuse a wrong signature, a too new version or a broken reference.
[[noreturn]] void ThrowBadIndex(const std::string& fileName, const std::string& detail = {});

/*
 * Builds the texts of file and archive exceptions and offers short ways to create or throw them.
 * The constructors turn a cause code into a general sentence through FileMessage or
 * ArchiveMessage. The named factories first construct such an exception, then overwrite its
 * message with a more exact one, so code that tests the cause still works while the user reads the
 * better text.
 */
#include "platform/exceptions.h"

#include <string>
#include <utility>

namespace {

// An osError of -1 means there is no system error to show. Cause diskFull with error 28 and name
// "/d/x" gives "/d/x: disk full (system error 28)"; an unlisted cause shows its number.
std::string FileMessage(int cause, long osError, const std::string& fileName) {
    std::string text;
    switch (cause) {
        case CFileException::endOfFile: text = "unexpected end of file"; break;
        case CFileException::fileNotFound: text = "file not found"; break;
        case CFileException::badPath: text = "bad path"; break;
        case CFileException::accessDenied: text = "access denied"; break;
        case CFileException::sharingViolation: text = "sharing violation"; break;
        case CFileException::diskFull: text = "disk full"; break;
        case CFileException::badSeek: text = "bad seek"; break;
        case CFileException::hardIO: text = "input/output error"; break;
        default: text = "file error " + std::to_string(cause); break;
    }
    if (osError != -1) text += " (system error " + std::to_string(osError) + ")";
    if (!fileName.empty()) text = fileName + ": " + text;
    return text;
}

// The name goes in front and the detail behind: badIndex with "x.dat" and "row 3" gives "x.dat:
// invalid or unsupported file contents: row 3".
std::string ArchiveMessage(int cause, const std::string& fileName, const std::string& detail) {
    std::string text;
    switch (cause) {
        case CArchiveException::endOfFile: text = "unexpected end of archive"; break;
        case CArchiveException::badIndex: text = "invalid or unsupported file contents"; break;
        case CArchiveException::badClass: text = "unknown record class"; break;
        case CArchiveException::badSchema: text = "unsupported record version"; break;
        case CArchiveException::readOnly: text = "archive is read-only"; break;
        case CArchiveException::writeOnly: text = "archive is write-only"; break;
        default: text = "archive error " + std::to_string(cause); break;
    }
    if (!detail.empty()) text += ": " + detail;
    if (!fileName.empty()) text = fileName + ": " + text;
    return text;
}

}  // namespace

// The base is initialized before the members, so the message is built from fileName before it is
// moved away.
CFileException::CFileException(int cause, long osError, std::string fileName)
    : CException(FileMessage(cause, osError, fileName)),
      m_cause(cause),
      m_lOsError(osError),
      m_strFileName(std::move(fileName)) {}

CFileException CFileException::NotRegularFile(std::string fileName, const std::string& kind) {
    CFileException e(accessDenied, -1, std::move(fileName));
    // Reads the name from the exception, because the parameter has already been moved from.
    e.m_message = (e.m_strFileName.empty() ? std::string("The file") : e.m_strFileName) + " is " +
                  kind + ", not a regular file";
    return e;
}

CFileException CFileException::OvertakenInFolder(std::string fileName) {
    CFileException e(accessDenied, -1, std::move(fileName));
    e.m_message = (e.m_strFileName.empty() ? std::string("The file") : e.m_strFileName) +
                  " was not saved: while it was being written, another file was put in its "
                  "place in the folder (someone else can write this folder)";
    return e;
}

// The reason replaces the general text, so the system error number is no longer in the message,
// though the exception still holds it with the cause.
CFileException CFileException::Explained(int cause, long osError, std::string fileName,
                                         const std::string& reason) {
    CFileException e(cause, osError, std::move(fileName));
    e.m_message =
        (e.m_strFileName.empty() ? std::string("The file") : e.m_strFileName) + ": " + reason;
    return e;
}

CArchiveException::CArchiveException(int cause, std::string fileName, std::string detail)
    : CException(ArchiveMessage(cause, fileName, detail)),
      m_cause(cause),
      m_strFileName(std::move(fileName)),
      m_detail(std::move(detail)) {}

// The message becomes a plain sentence while the detail keeps the short form: for kind "a table",
// "x.dat is not a table" and "not a table".
CArchiveException CArchiveException::NotOfKind(std::string fileName, const std::string& kind) {
    CArchiveException e(badIndex, std::move(fileName), "not " + kind);
    e.m_message = (e.m_strFileName.empty() ? std::string("The file") : e.m_strFileName) +
                  " is not " + kind;
    return e;
}

// Does not return. It passes -1, so the text carries no system error number.
void ThrowEndOfFile(const std::string& fileName) {
    throw CFileException(CFileException::endOfFile, -1, fileName);
}

void ThrowBadIndex(const std::string& fileName, const std::string& detail) {
    throw CArchiveException(CArchiveException::badIndex, fileName, detail);
}

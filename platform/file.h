#pragma once
// CFile: the framework's file object over a POSIX file descriptor.
//
// Paths are native Linux paths; converting the Windows-form paths stored in
// documents is done before they reach this class. Writes go straight to the
// kernel; small reads come from a block read ahead, invisible to callers
// (platform/file.cpp says how), so reads, seeks and writes mix freely.
//
// Share modes: Linux does not enforce the framework's share modes, so they
// become advisory whole-file locks (flock) taken when the file opens and
// released when it closes. shareExclusive and shareDenyRead take an
// exclusive lock, shareDenyWrite a shared one, shareDenyNone and
// shareCompat none. Two CFile objects that open the same file with
// conflicting modes (in this process or another) therefore see a sharing
// violation, but code that opens the file without these classes is not
// stopped.

#include <cstdint>
#include <string>

class CFileException;

// Maps an errno value to the CFileException cause that describes it best.
int FileExceptionCauseFromErrno(int osError);

// What CFile::GetStatus reports of a file.
struct CFileStatus {
    std::int64_t m_mtime = 0;      // last modification, seconds since 1970
    std::uint64_t m_size = 0;      // length in bytes
    std::uint8_t m_attribute = 0;  // CFile::Attribute bits
    std::string m_szFullName;      // absolute path
};

class CFile {
  public:
    // Open flags; the values are the framework's, since callers combine and
    // store them as numbers (a read-only open with shareDenyWrite is 32).
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };

    enum SeekPosition { begin = 0, current = 1, end = 2 };

    enum Attribute : std::uint8_t {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20,
    };

    CFile();
    // Opens the file or throws CFileException with the cause, errno and the
    // file's path.
    CFile(const std::string& path, unsigned openFlags);
    // Closes the file if it is still open; errors are ignored here (call
    // Close() to see them).
    virtual ~CFile();

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens `path`. On failure returns false and, when `error` is given,
    // fills it with the cause, errno and the file's path. Without
    // modeCreate the file must exist; modeCreate truncates it unless
    // modeNoTruncate is also given. typeText is accepted and ignored: files
    // are always read and written byte for byte.
    virtual bool Open(const std::string& path, unsigned openFlags, CFileException* error = nullptr);

    // Takes over `fd`, a descriptor already open on `path` (a file made new
    // by mkstemp, say), and takes the share lock `openFlags` asks for, as
    // Open would after its open. The object owns the descriptor from here
    // on: on failure it is closed and false returned as from Open.
    bool Adopt(int fd, const std::string& path, unsigned openFlags,
               CFileException* error = nullptr);

    virtual bool IsOpen() const { return m_fd >= 0; }
    // The POSIX descriptor, -1 when closed.
    int GetHandle() const { return m_fd; }

    // Reads up to `count` bytes at the current position and returns how
    // many arrived: fewer only at the end of the file. A short read is not
    // an error; an I/O failure throws CFileException.
    virtual unsigned Read(void* buffer, unsigned count);
    // Writes all `count` bytes or throws CFileException (diskFull when the
    // device is full).
    virtual void Write(const void* buffer, unsigned count);

    // Moves the position and returns the new one. A position before the
    // start throws CFileException(badSeek); one beyond the end is allowed
    // (a later write fills the gap with zeros).
    virtual std::uint64_t Seek(std::int64_t offset, SeekPosition from);
    void SeekToBegin() { Seek(0, begin); }
    std::uint64_t SeekToEnd() { return Seek(0, end); }
    // The position is the one the object's own reads, writes and seeks
    // left; it is asked of the kernel only when the object does not know it
    // (after Adopt).
    virtual std::uint64_t GetPosition() const;
    // The file's length as it is now: asked of the kernel at each call,
    // since the share locks are advisory and a program that ignores them can
    // cut or grow the file under a reader.
    virtual std::uint64_t GetLength() const;
    // Cuts or extends the file (extended bytes read as zeros); the position
    // does not move.
    virtual void SetLength(std::uint64_t newLength);
    // Commits written data to the storage device.
    virtual void Flush();
    // Asks the system to start writing `count` bytes from `offset` to the
    // storage device now, without waiting: a later Flush then waits for
    // less. A hint only: nothing is thrown and no data changes.
    virtual void StartWriteBack(std::uint64_t offset, std::uint64_t count);

    // Closes the file; a failure of the close throws CFileException, but
    // the object is closed either way.
    virtual void Close();
    // Closes without throwing; for clean-up after an error.
    virtual void Abort();

    // The full path the file was opened with (absolute, "." and ".."
    // resolved textually), or what SetFilePath stored.
    const std::string& GetFilePath() const { return m_strFileName; }
    // Stores the path unchanged; it is what exceptions and GetFileName report.
    virtual void SetFilePath(const std::string& path) { m_strFileName = path; }
    // The last component of the path ("model.mod").
    std::string GetFileName() const;
    // The file name without its extension ("model").
    std::string GetFileTitle() const;

    // Status of a named file; false when it does not exist or cannot be
    // examined.
    static bool GetStatus(const std::string& path, CFileStatus& status);
    // Removes or renames a file; failures throw CFileException.
    static void Remove(const std::string& path);
    static void Rename(const std::string& oldPath, const std::string& newPath);
    // The whole contents of the regular file `path` (what Open refuses,
    // such as a FIFO, is refused the same way, never waited on). Throws
    // CFileException.
    static std::string ReadAll(const std::string& path);

  protected:
    // Throws CFileException for `osError` with this file's path.
    [[noreturn]] void ThrowOsError(int osError) const;
    [[noreturn]] void ThrowAccessDenied() const;

    std::string m_strFileName;

  private:
    // Open's last step, shared with Adopt: the share lock, then `fd` kept.
    bool TakeDescriptor(int fd, unsigned openFlags, CFileException* error);

    int m_fd = -1;
};

#pragma once
// ExportFile: a file the post-processor writes (grid and mesh exports,
// table texts) is written beside its target as a new file of a random name
// (ReplacingFile) and renamed over the target only when every byte is
// written (a link under the target's name is replaced, never followed), so a failed or
// refused export never leaves a part of a file, nor destroys the file that
// was there. Writes are buffered; a failure of the system (no room, no
// permission) is kept as a text that names the file, and every later write
// is skipped.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class ReplacingFile;

namespace ShowSpace {

class ExportFile {
  public:
    ExportFile();
    ~ExportFile();  // removes the temporary file unless committed
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // Creates the temporary file beside `target` (an exclusive lock while
    // it is written); false with Error() when it cannot be made.
    bool Open(const std::string& target);
    void Write(std::string_view bytes);
    void WriteInt32(std::int32_t value);
    void WriteFloat(float value);
    void WriteDouble(double value);
    // Flushes, closes and renames the temporary file over the target
    // (keeping the old file's permissions); false with Error() on failure,
    // and the temporary file is removed.
    bool Commit();

    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    const std::string& Target() const { return m_target; }

  private:
    void Flush();
    void Fail(const std::exception& e);
    void Discard();

    std::string m_target;
    std::unique_ptr<ReplacingFile> m_file;
    std::string m_buffer;
    std::string m_error;
    bool m_committed = false;
};

}  // namespace ShowSpace

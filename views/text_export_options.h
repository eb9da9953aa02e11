#pragma once
// TextExportOptions: the settings of the export of field values on a grid
// of points to a file (the post-processors' grid-export dialog and the
// automation export-options object), their defaults, the seeding from a
// document, the filling from an automation object and the number format
// of the values.
//
// The number format is always built here from checked parts: a conversion
// letter of "eEfgG", a width of 0..kMaxWidth and a digit count of
// 0..kMaxPrecision; nothing of it comes from outside as text. File names
// longer than kMaxPath characters are refused, never cut to another name.

#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "platform/com/hresult.h"

class CFloatDoc;

// What the automation export-options object offers the record; each getter
// answers an HRESULT and fills its value on success.
class ITextExportSource {
  public:
    virtual HRESULT GetStartX(double* value) = 0;
    virtual HRESULT GetStartY(double* value) = 0;
    virtual HRESULT GetEndX(double* value) = 0;
    virtual HRESULT GetEndY(double* value) = 0;
    virtual HRESULT GetStepX(double* value) = 0;
    virtual HRESULT GetStepY(double* value) = 0;
    virtual HRESULT GetFileName(std::string* value) = 0;
    virtual HRESULT GetMode(std::int32_t* value) = 0;
    virtual HRESULT GetBinary(bool* value) = 0;

  protected:
    ~ITextExportSource() = default;
};

struct TextExportOptions {
    static constexpr std::size_t kMaxPath = 259;
    static constexpr int kMaxWidth = 64;
    static constexpr int kMaxPrecision = 17;
    static constexpr std::uint32_t kFlagBinary = 4;
    // Resource string of the two file types (line 0 text, line 1 binary).
    static constexpr unsigned kIdsExportTypes = 35439;

    TextExportOptions() { SetDefaults(); }

    void SetDefaults();
    // Range and start from the document's extent, steps a twentieth of it,
    // no quantities, and the document's path with the export extension.
    // False (the file name unchanged) when that name would be longer than
    // kMaxPath.
    bool InitFromDocument(const CFloatDoc& doc);
    // "%#", then unless binary: "-" (not for separator 2), width, ".",
    // precision and the letter.
    std::string BuildNumberFormat() const;
    // Sets letter, width and precision when all are allowed; false and no
    // change otherwise.
    bool SetNumberFormat(char letter, int width, int precision);
    // Sets the file name; false, and no change, for an empty name or one
    // longer than kMaxPath.
    bool SetFileName(const std::string& name);
    // Reads the automation object (nothing for null): start, end and steps
    // (stored only when the binary flag could be read), the file name, the
    // mode (1 stays, other non-zero values become 2) and the binary flag.
    // E_INVALIDARG when the client's file name is too long (the name is then
    // unchanged), else S_OK.
    HRESULT LoadFromAutomation(ITextExportSource* source);

    // The extension of line `line` of the export-types text: the four
    // characters from its first full stop (".txt").
    static std::string ExportExtension(int line);
    // The path with its last extension replaced (or appended).
    static std::string RenameExtension(const std::string& path, const std::string& extension);
    static bool IsAllowedLetter(char letter);

    std::int32_t mode = 0;
    double startX = 0.0, startY = 0.0;
    double stepX = 0.0, stepY = 0.0;
    FloatRect range{0.0f, 0.0f, 1.0f, 1.0f};
    std::uint32_t quantities = 0;
    std::uint32_t flags = 0xE8;
    std::int32_t separator = 0;
    std::int32_t width = 16;
    std::int32_t precision = 6;
    char letter = 'g';
    std::string fileName = "_Export.txt";
};

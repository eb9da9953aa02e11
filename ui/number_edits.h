#pragma once
// Number and file edits bound to a variable of their dialog or page.
//
// A number edit reads its text while the user types (a change the program
// makes is not read) and writes the value into the variable as soon as the
// text is exactly one finite number in the C locale, blanks around it
// allowed. Any other text (a decimal comma, a unit after the number, "inf",
// "nan", a number beyond the variable's range) sets the invalid flag and
// leaves the variable as it was; UpdateText shows the variable again. The
// dialog engine's validation protocol reads the flag (GetErrorText).
//
// A float edit shows its value with as many significant digits as reading
// the text back needs to give the same float (ShortestNumberText), so
// showing and reading a value never changes it.
//
// Zero mode 0 shows 0 as a number; mode 1 shows it as the zero word
// (resource 3042) and reads an empty text or the word in any case as 0; any
// other mode shows 0 as an empty text and reads the same texts as 0.
// Disabling an edit empties it; enabling shows the value again.

#include <string>
#include <vector>

#include "base/path_utils.h"
#include "platform/win/controls.h"

class CDocTemplate;

inline constexpr unsigned kIdsZeroWord = 3042;
inline constexpr unsigned kIdsInvalidNumber = 32775;
inline constexpr unsigned kIdsBrowseTitle = 1101;

class CEditFloat : public CEdit {
  public:
    explicit CEditFloat(float* value = nullptr);

    void PreSubclassWindow() override;
    // Nonzero while the text is not a valid number; then loads the message
    // into `text` when given.
    virtual int GetErrorText(std::string* text);
    // Clears the invalid flag and shows the value.
    virtual void UpdateText();
    void SetValue(double value);
    float GetValue() const { return *m_pValue; }
    void SetZeroMode(int mode) { m_nZeroMode = mode; }
    int GetZeroMode() const { return m_nZeroMode; }
    bool IsInvalid() const { return m_nInvalid != 0; }

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnEnable(bool enable) override;

  protected:
    friend class CEditSync;
    // Reads the text into the variable (scaled by `factor`); false when
    // the text is not taken.
    bool ReadText(double factor);
    // The text of a stored value shown divided by the display factor: the
    // zero word or an empty text for 0 as the zero mode says, else the
    // value with the fewest significant digits that ReadText(factor) takes
    // back as exactly `stored` ("9e+09", "0.1", never "9.e+9").
    std::string FormatValue(float stored, double factor) const;

    float* m_pValue;
    int m_nZeroMode = 0;
    int m_nInvalid = 0;
    float m_fOwn = 0.0f;
};

// A length in metres shown in a length unit (0 metre, 1 millimetre, ...),
// with a sibling control that shows the unit's name.
class CEditLength : public CEditFloat {
  public:
    CEditLength(float* value = nullptr, int unitLabelId = 0);

    void UpdateText() override;
    virtual void UpdateUnitLabel();
    void SetUnit(int unit);
    int GetUnit() const { return m_nUnit; }

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    int m_nUnitLabel;
    int m_nUnit = 0;
};

// A group of float edits with consecutive control ids that may be kept
// equal: while synchronised, typing into one shows the same text and value
// in all.
class CEditSync {
  public:
    class CEditFloatS : public CEditFloat {
      public:
        CEditFloatS(float* value, CEditSync* group) : CEditFloat(value), m_pGroup(group) {}
        bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

      private:
        CEditSync* m_pGroup;
    };

    CEditSync() = default;
    ~CEditSync();
    CEditSync(const CEditSync&) = delete;
    CEditSync& operator=(const CEditSync&) = delete;

    // With `values` the group shows them and is synchronised only when all
    // equal the first; without, it owns its values and starts synchronised.
    void Init(int firstId, int lastId, float* values, int zeroMode);
    void Subclass(CWnd* dialog);
    void Refresh();
    void SetSync(bool sync);
    bool GetSync() const { return m_bSync; }
    // Copies the source edit's text, value and invalid flag to the others.
    void Sync(CEditFloatS* source);
    int GetCurrent() const { return m_nCurrent; }
    int GetCount() const { return m_nCount; }
    CEditFloatS& Edit(int index) { return *m_edits[static_cast<std::size_t>(index)]; }
    float Value(int index) const { return m_values[static_cast<std::size_t>(index)]; }

  private:
    friend class CEditFloatS;
    int m_nFirst = 0;
    int m_nLast = -1;
    int m_nCount = 0;
    bool m_bSync = false;
    float* m_values = nullptr;
    std::vector<float> m_own;
    std::vector<std::unique_ptr<CEditFloatS>> m_edits;
    int m_nCurrent = 0;
    bool m_bSyncing = false;
};

class CEditDouble : public CEdit {
  public:
    explicit CEditDouble(double* value = nullptr, int digits = 6);

    void PreSubclassWindow() override;
    virtual int GetErrorText(std::string* text);
    virtual void UpdateText();
    void SetValue(double value);
    double GetValue() const { return *m_pValue; }
    void SetZeroMode(int mode) { m_nZeroMode = mode; }
    bool IsInvalid() const { return m_nInvalid != 0; }

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnEnable(bool enable) override;

  private:
    double* m_pValue;
    int m_nZeroMode = 0;
    int m_nInvalid = 0;
    int m_nDigits;
    double m_dOwn = 0.0;
};

// An edit for a file name: a default extension, a base folder the path is
// shown relative to, a browse dialog and files dropped from a file manager.
class CFileEdit : public CEdit {
  public:
    CFileEdit() = default;

    void PreSubclassWindow() override;
    // Stores the full path and shows it relative to the base folder.
    void SetPath(const PathBuffer& path);
    const PathBuffer& GetPath() const { return m_path; }
    // Stores both; a set path takes the new extension.
    void SetExtension(const std::string& extension, const std::string& filter);
    void SetDocumentType(const CDocTemplate* docTemplate);
    void SetBaseFolder(const std::string& folder) { m_strBase = folder; }
    // Asks for a file; a chosen one becomes the path.
    void Browse();
    // 0 when the path is empty or the file exists or can be made (a probe
    // file is removed again); 1 with the system's message in `error`.
    int CheckFile(std::string& error);

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    void ShowPath();

    PathBuffer m_path;
    std::string m_strExtension;  // with its dot
    std::string m_strFilter;
    std::string m_strBase;
    bool m_bSettingText = false;
};

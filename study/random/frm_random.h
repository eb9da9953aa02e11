#pragma once
// frmRandom: the settings window of the Random iterator. It edits a
// working copy of the iterator's points in a list and in a plot of the
// curve, imports and exports exchange files, and leaves through OK or
// Cancel, which it hands to its owner (the iterator decides what becomes
// of the copy). The window closes only through those two buttons.
//
// The plot is laid out in twips: abscissa X (point i at X = i) at
// x = (X - 1) / (n - 1) * 3595 + 800, value v at
// y = 2115 - (v - Min) / (Max - Min) * 2055, rounded halves to even.

#include <memory>
#include <string>

#include "platform/forms/common_dialog.h"
#include "platform/forms/form.h"
#include "platform/forms/form_controls.h"
#include "platform/forms/list_view.h"
#include "platform/forms/picture_box.h"
#include "study/random/random_data.h"

class frmAdd;

// What the window calls when the user leaves it.
class RandomEditorOwner {
  public:
    virtual ~RandomEditorOwner() = default;
    virtual void ClickOK() = 0;
    virtual void ClickCancel() = 0;
};

class frmRandom : public Forms::Form {
  public:
    // `pluginFolder` is the folder of the plug-in's library (its help is
    // found from there).
    frmRandom(RandomEditorOwner& owner, RandomData workingCopy, std::string pluginFolder);
    ~frmRandom() override;

    RandomData& WorkingCopy() { return m_data; }
    int SelectionNumber() const { return m_selection; }
    bool SegmentSelected() const { return m_segment; }

    // The plot's scale (twips).
    int PlotX(double abscissa) const;
    int PlotY(double value) const;
    double ValueAt(int y) const;
    // The selection a mouse position x makes: the number, and whether it
    // is a segment.
    void HitTest(int x, int& number, bool& segment) const;

    // Redraws the whole plot.
    void DrawPlot();
    // Refills the list and selects the selection's entry.
    void RefreshList();

    Forms::Label Label1;
    Forms::ListView lvPoints;
    Forms::Label Label2;
    Forms::PictureBox Picture1;
    Forms::CommandButton btnAdd;
    Forms::CommandButton btnDelete;
    Forms::CommandButton btnDivSeg;
    Forms::CommandButton btnDivide;
    Forms::CommandButton btnClear;
    Forms::CommandButton btnExport;
    Forms::CommandButton btnImport;
    Forms::CommandButton btnHelp;
    Forms::CommandButton btnCancel;
    Forms::CommandButton btnOK;
    Forms::CheckBox chkSmooth;
    Forms::PictureBox lineUpright;
    Forms::PictureBox lineAcross;
    Forms::CommonDialog CD;
    // The Add dialog while it is open.
    frmAdd* AddDialog() const { return m_add.get(); }

  protected:
    void CreateControls() override;

  private:
    void DrawSelection(COLORREF colour);
    void DrawMarker(int number, COLORREF colour);
    void DrawSegment(int number, COLORREF colour);
    void ShowValueInList(int number);
    void SelectFromList();
    void OnPlotMouseDown(int button, int x);
    void OnPlotMouseMove(int button, int y);
    void OnPlotMouseUp(int button);
    void OnPlotDblClick();
    void OnAdd();
    void OnDelete();
    void OnDivideSegment();
    void OnImport();
    void OnExport();

    RandomEditorOwner& m_owner;
    RandomData m_data;
    std::string m_pluginFolder;
    int m_selection = 1;
    bool m_segment = false;
    double m_saved = 0;
    std::unique_ptr<Forms::ImageList> m_images;
    std::unique_ptr<frmAdd> m_add;
};

// frmAdd: adds one point to the working copy at a number the user picks,
// proposing a value between its neighbours.
class frmAdd : public Forms::Form {
  public:
    // `added` runs after a point was added (the editor redraws).
    frmAdd(RandomData& data, std::function<void()> added);

    Forms::Label lblNumberCaption;
    Forms::Label lblPointCaption;
    Forms::TextBox edNumber;
    Forms::UpDown udNumber;
    Forms::TextBox edPoint;
    Forms::Label lblPrev;
    Forms::Label lblNext;
    Forms::CommandButton btnOK;
    Forms::CommandButton btnCancel;

  protected:
    void CreateControls() override;

  private:
    void OnNumberChange();
    void OnOK();

    RandomData& m_data;
    std::function<void()> m_added;
};

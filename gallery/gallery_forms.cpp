// Gallery pages of the forms layer: a form holding every kind of control,
// and the Random iterator's points editor with a smooth chain and a
// selected segment, and its Add dialog.

#include <memory>
#include <string>

#include "gallery/gallery_pages.h"
#include "platform/forms/form.h"
#include "platform/forms/form_controls.h"
#include "platform/forms/list_view.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/twips.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "study/random/frm_random.h"

namespace {

// Puts the forms layer on show and hands each finished window to the save callback. The form class
// fills its controls with fixed contents in CreateControls, so a successful Load leaves a form
// that can be saved as it stands. SaveFormsPages saves that form, then builds a point chain, opens
// the points editor on it, selects a segment by a simulated click and opens the Add dialog from
// the editor's own button. Messages are pumped until idle after each such action, so the picture
// shows its result.
class FormsGalleryForm : public Forms::Form {
  public:
    FormsGalleryForm() : Form("Forms gallery", 9000, 6600) {}

    Forms::Label label;
    Forms::TextBox text;
    Forms::Frame frame;
    Forms::OptionButton optionA, optionB;
    Forms::CheckBox check;
    Forms::ComboBox combo;
    Forms::ListBox list;
    Forms::ListView view;
    Forms::TabStrip tabs;
    Forms::PictureBox picture;
    Forms::TextBox spinText;
    Forms::UpDown spin;
    Forms::ProgressBar progress;
    Forms::CommandButton ok, cancel;
    // The form owns the image list, since the list view is given only a raw pointer to it. Keep it
    // alive while the view shows its icons.
    std::unique_ptr<Forms::ImageList> images;

  protected:
    void CreateControls() override {
        label.Create(*this, "Name of the study:", 240, 240, 1800, 255);
        text.Create(*this, "Coil sweep", 2100, 200, 2400, 315);
        frame.Create(*this, "Direction", 240, 720, 2000, 1100);
        // The options are children of the frame, so their positions count from it: the lower one
        // ends at 660 + 255 = 915, within the frame's height of 1100.
        optionA.Create(frame, "Ascending", 150, 300, 1700, 255);
        optionB.Create(frame, "Descending", 150, 660, 1700, 255);
        optionA.SetValue(true);
        check.Create(*this, "Smooth curve", 2500, 760, 2000, 255);
        check.SetValue(1);
        combo.Create(*this, 2500, 1150, 2000, 1500, Forms::ComboBox::Style::kDropDownList);
        for (const char* t : {"Linear", "Random"}) combo.AddItem(t);
        combo.SetListIndex(1);
        list.Create(*this, 240, 2000, 2000, 1300, true);
        for (const char* t : {"Current", "Turns", "Gap", "Width"}) list.AddItem(t);
        list.SetSelected(0, true);
        list.SetSelected(2, true);
        view.Create(*this, 2500, 2000, 3800, 1300);
        view.AddColumn("Parameter", 1700);
        view.AddColumn("Value", 1900);
        images = std::make_unique<Forms::ImageList>(16, 16);
        CSurface dot(16, 16);
        dot.Fill(RGB(255, 0, 255));
        // Pixels 4 to 11 each way make an 8 by 8 dot, leaving a border of 4 in the 16 by 16 image.
        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 12; ++x) dot.SetPixel(x, y, RGB(0, 96, 160));
        images->Add(dot);
        view.SetSmallIcons(images.get());
        const char* rows[][2] = {{"Current", "1.0000e+01"}, {"Turns", "2.0000e+02"}, {"Gap", "1.5000e-03"}};
        for (const auto& row : rows) {
            // The index that Add returns is needed to fill the row's Value column, sub-item 1.
            const int i = view.Add(row[0], row[0], 0);
            view.SetSubItem(i, 1, row[1]);
        }
        view.Select(1);
        tabs.Create(*this, 240, 3500, 6060, 400);
        tabs.AddTab("Input");
        tabs.AddTab("Output");
        tabs.SetSelectedItem(1);
        picture.Create(*this, 240, 4000, 3000, 1500, RGB(0xFF, 0xFF, 0xE0));
        picture.Line(200, 1300, 2800, 1300, RGB(0, 0, 0));
        picture.Line(200, 100, 200, 1300, RGB(0, 0, 0));
        // Each piece starts where the previous one ended, and y grows downwards from the axis at
        // 1300. The last piece, i = 11, runs from (2400, 332) to (2600, 148), still below the top
        // of the vertical axis at 100.
        for (int i = 0; i < 12; ++i)
            picture.Line(200 + i * 200, 1300 - i * i * 8, 400 + i * 200, 1300 - (i + 1) * (i + 1) * 8,
                         RGB(255, 0, 0));
        // Print takes no position, so the text's start is set beforehand.
        picture.currentX = 300;
        picture.currentY = 150;
        picture.Print("Print and Line");
        spinText.Create(*this, "3", 3500, 4000, 700, 315);
        // Starts at 4200, the right edge of its text box (3500 + 700).
        spin.Create(*this, 4200, 3995, 255, 330, &spinText);
        spin.SetRange(1, 10);
        progress.Create(*this, 3500, 4600, 2800, 300);
        progress.SetRange(0, 100);
        progress.SetValue(60);
        ok.Create(*this, "OK", 6600, 240, 1215, 375);
        cancel.Create(*this, "Cancel", 6600, 760, 1215, 375);
        ok.SetDefault(true);
        cancel.SetCancel(true);
    }
};

// The editor needs an owner to answer OK and Cancel; nothing is taken over here, so both do
// nothing.
struct GalleryRandomOwner : RandomEditorOwner {
    void ClickOK() override {}
    void ClickCancel() override {}
};

}  // namespace

void SaveFormsPages(const SaveWindowPicture& save) {
    FormsGalleryForm controls;
    if (controls.Load()) save(controls, "forms-gallery");
    controls.Unload();

    // A smooth chain over 0 to 10 with the third segment selected.
    RandomData chain;
    chain.Init(0, 10, 1, 9);
    const double inner[] = {4, 7.5, 6, 2.5, 5};
    for (int i = 0; i < 5; ++i) chain.AddPoint(inner[i], i + 1);
    chain.SetSmooth(true);
    GalleryRandomOwner owner;
    frmRandom editor(owner, chain, "");
    if (editor.Load()) {
        editor.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        // PlotX answers in twips while the click takes pixels, so both coordinates are converted.
        const int x = editor.PlotX(3.5);
        InputSim::Click(&editor.Picture1, CPoint(Forms::TwipsToPixelsX(x), Forms::TwipsToPixelsY(1000)));
        WinApp::PumpUntilIdle();
        save(editor, "random-points-editor");
        editor.btnAdd.Click();
        WinApp::PumpUntilIdle();
        // Reached only because Click returns with the dialog still open; a modal loop there would
        // block this code. Null means that no dialog opened.
        if (frmAdd* add = editor.AddDialog()) {
            add->edNumber.SetText("4");
            save(*add, "random-add-point");
            add->Unload();
        }
    }
    editor.Unload();
}

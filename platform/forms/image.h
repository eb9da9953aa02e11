#pragma once
// Image: a picture shown in a control, stretched to the control's size
// (the whole picture always shows, whatever its proportions).

#include <string>

#include "platform/win/surface.h"
#include "platform/win/wnd.h"

namespace Forms {

class Image : public CWnd {
  public:
    bool Create(CWnd& container, int left, int top, int width, int height);
    // Shows the picture (a copy); an empty surface clears the control.
    void SetPicture(const CSurface& picture);
    // Reads a picture file (PNG, BMP, JPEG, GIF, TIFF); false with `error`
    // when it cannot be read, and the shown picture stays.
    bool LoadPicture(const std::string& path, std::string* error = nullptr);
    const CSurface& Picture() const { return m_picture; }

    void OnPaint() override;

  private:
    CSurface m_picture;
};

}  // namespace Forms

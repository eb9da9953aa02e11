/*
 * Keeps a picture and scales it to the client area at each paint. LoadPicture ends in SetPicture,
 * which stores the picture and asks for a repaint; it can run before the window exists, and the
 * first paint then shows the picture.
 */
#include "platform/forms/image.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/forms/form_controls.h"
#include "platform/forms/twips.h"
#include "platform/win/dc.h"
#include "platform/win/image_io.h"

namespace Forms {

bool Image::Create(CWnd& container, int left, int top, int width, int height) {
    if (container.m_hWnd == nullptr) return false;
    return CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE | WS_GROUP,
                    TwipsRect(left, top, width, height), &container, NewControlId());
}

void Image::SetPicture(const CSurface& picture) {
    m_picture = picture;
    if (m_hWnd != nullptr) Invalidate();
}

bool Image::LoadPicture(const std::string& path, std::string* error) {
    // Read whole through the open that refuses a FIFO or a device in words
    // rather than waiting on it.
    std::string text;
    try {
        text = CFile::ReadAll(path);
    } catch (const CFileException& e) {
        // A positive OS error is replaced by a message naming the path; otherwise the exception's
        // own text is passed on.
        if (error != nullptr) *error = e.m_lOsError > 0 ? "cannot read " + path : e.what();
        return false;
    }
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    CSurface picture;
    // Decoding goes to a local surface, so a failure leaves m_picture as it was.
    if (!DecodePicture(bytes.data(), bytes.size(), &picture, error)) return false;
    SetPicture(picture);
    return true;
}

void Image::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Painted first, so an empty picture leaves a plain button-face area.
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    if (m_picture.IsNull()) return;
    dc.SetStretchBltMode(HALFTONE);
    dc.StretchDIBits(0, 0, client.Width(), client.Height(), m_picture, SRCCOPY);
}

}  // namespace Forms

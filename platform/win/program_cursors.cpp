/*
 * Finds cursor drawings by resource id and turns them into Qt cursors. The drawings come from a
 * fixed table and from a list that programs extend at run time; FindProgramCursor searches both,
 * and registration, the resource mapping and the hot spot query all go through it. The list is
 * guarded by a mutex, while the constant table needs none. ProgramCursorShape renders a drawing
 * afresh on each call, at the screen's pixel ratio.
 */
#include "platform/win/program_cursors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/wnd.h"

namespace {

// Each cursor is white-edged black ink so that it shows on any picture; a
// device cursor is a cross (where the device lands) with the device's small
// symbol beside it.
#define CALVORA_CROSS                                           \
    "<path d='M8 1v14M1 8h14' stroke='#fff' stroke-width='3'/>" \
    "<path d='M8 1v14M1 8h14' stroke='#000' stroke-width='1'/>"
// The plate spans (13, 13) to (31, 27), below and to the right of the crossing at (8, 8), so the
// symbol drawn on it leaves the hot spot free.
#define CALVORA_PLATE "<rect x='13' y='13' width='18' height='14' fill='#fff' stroke='#000'/>"

// The hot spot is the crossing at (8, 8) for the device cursors and the centre of the circle at
// (12, 12) for 1075. The SVG uses single quotes so that it fits in C strings, and the wrapper
// around it is added in ProgramCursorShape.
const ProgramCursor kCursors[] = {
    {1075,
     {12, 12},
     "<circle cx='12' cy='12' r='9' fill='#e4f0ff' fill-opacity='0.6' stroke='#fff' "
     "stroke-width='4'/><circle cx='12' cy='12' r='9' fill='none' stroke='#000' "
     "stroke-width='2'/><path d='M19 19l9 9' stroke='#000' stroke-width='4' "
     "stroke-linecap='round'/><path d='M8 12h8M12 8v8' stroke='#000' stroke-width='1.5'/>"},
    {1131,
     {8, 8},
     CALVORA_CROSS CALVORA_PLATE
     "<path d='M15 25v-6h14v-4' fill='none' stroke='#2a62b8' stroke-width='2'/>"},
    {1135,
     {8, 8},
     CALVORA_CROSS CALVORA_PLATE
     "<path d='M13 20h3l1.5-4 3 8 3-8 3 8 1.5-4h3' fill='none' stroke='#000' "
     "stroke-width='1.3'/>"},
    {1136,
     {8, 8},
     CALVORA_CROSS CALVORA_PLATE
     "<path d='M13 22h2a2.5 2.5 0 0 1 5 0a2.5 2.5 0 0 1 5 0a2.5 2.5 0 0 1 5 0h1' fill='none' "
     "stroke='#000' stroke-width='1.3'/>"},
    {1137,
     {8, 8},
     CALVORA_CROSS CALVORA_PLATE "<path d='M13 20h7M24 20h7' stroke='#000' stroke-width='1.3'/>"
                                 "<path d='M20 15v10M24 15v10' stroke='#000' stroke-width='2'/>"},
    {1138,
     {8, 8},
     CALVORA_CROSS CALVORA_PLATE
     "<circle cx='22' cy='20' r='5' fill='#fff' stroke='#000'/>"
     "<path d='M18.5 20h2.5M19.75 18.75v2.5M23 20h2.5' stroke='#c0392b'/>"},
    {1139,
     {8, 8},
     CALVORA_CROSS CALVORA_PLATE
     "<circle cx='22' cy='20' r='5' fill='#fff' stroke='#000'/>"
     "<path d='M19 20h5.5M22.5 18l2 2-2 2' fill='none' stroke='#2a62b8'/>"},
    {1015,
     {8, 8},
     CALVORA_CROSS CALVORA_PLATE
     "<rect x='17.5' y='15.5' width='9' height='9' fill='#cfe3ff' stroke='#000'/>"
     "<path d='M18 24l4-8 4 8' fill='none' stroke='#2a62b8'/>"},
};

#undef CALVORA_CROSS
#undef CALVORA_PLATE

// Side of the user space the drawings are made in. The svg element in ProgramCursorShape spells
// out the same 32, so the two have to change together.
constexpr int kCursorSize = 32;

// Cursors the programs on the layer add for themselves. Entries are never
// removed, so the pointers FindProgramCursor answers stay valid.
struct AddedCursors {
    std::mutex lock;
    // Held by pointer so that growth of the vector moves the pointers and not the cursors that
    // callers already refer to.
    std::vector<std::unique_ptr<ProgramCursor>> cursors;
};

// Built on first use, so a registration made during static initialisation finds it ready.
AddedCursors& TheAddedCursors() {
    static AddedCursors added;
    return added;
}

}  // namespace

// The fixed table is searched first and without the lock; the lock covers just the walk over the
// added ones.
const ProgramCursor* FindProgramCursor(int id) {
    const auto it = std::find_if(std::begin(kCursors), std::end(kCursors),
                                 [id](const ProgramCursor& c) { return c.id == id; });
    if (it != std::end(kCursors)) return &*it;
    AddedCursors& added = TheAddedCursors();
    std::lock_guard<std::mutex> guard(added.lock);
    for (const auto& c : added.cursors)
        if (c->id == id) return c.get();
    return nullptr;
}

// Refuses a null drawing and an id that already has one in either place. The text is kept by
// pointer, not copied, so it has to live as long as the program may ask for the cursor.
bool RegisterCursorDrawing(int id, POINT hotSpot, const char* drawing) {
    if (drawing == nullptr || FindProgramCursor(id) != nullptr) return false;
    AddedCursors& added = TheAddedCursors();
    // Taken after the lookup above has returned, since that locks the same mutex, which is not
    // recursive.
    std::lock_guard<std::mutex> guard(added.lock);
    added.cursors.push_back(std::make_unique<ProgramCursor>(ProgramCursor{id, hotSpot, drawing}));
    return true;
}

QCursor ProgramCursorShape(const ProgramCursor& cursor) {
    // Without a running GUI application the cursor is drawn at plain size.
    const qreal ratio =
        qGuiApp != nullptr ? std::max<qreal>(1.0, qGuiApp->devicePixelRatio()) : 1.0;
    // Rounded up to whole pixels: a ratio of 1.5 gives 48, a ratio of 1.1 gives 36 for 35.2.
    const int side = static_cast<int>(std::ceil(kCursorSize * ratio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const std::string document =
        "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32' viewBox='0 0 32 32'>" +
        std::string(cursor.drawing) + "</svg>";
    QSvgRenderer renderer(QByteArray::fromStdString(document));
    {
        // The inner scope ends the painter before the image is turned into a pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // With the ratio set, a 48-pixel picture counts as 32 wide again, so the hot spot is passed on
    // unscaled.
    pixmap.setDevicePixelRatio(ratio);
    return QCursor(pixmap, cursor.hotSpot.x, cursor.hotSpot.y);
}

// Two ids stand for standard cursors; an id with a drawing answers itself, and an unknown one
// becomes the arrow.
int CursorFromResource(int resourceId) {
    switch (resourceId) {
        case 1061:
            return IDC_SIZEWE;
        case 1064:
            return IDC_HAND;
        default:
            return FindProgramCursor(resourceId) != nullptr ? resourceId : IDC_ARROW;
    }
}

// False, with *hotSpot untouched, for an id that has no drawing here, such as a standard cursor.
bool GetCursorHotSpot(int cursorId, POINT* hotSpot) {
    const ProgramCursor* cursor = FindProgramCursor(cursorId);
    if (cursor == nullptr || hotSpot == nullptr) return false;
    *hotSpot = cursor->hotSpot;
    return true;
}

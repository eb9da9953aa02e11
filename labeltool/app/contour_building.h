#pragma once
// The rules of building a compound contour action by action, as the
// compound-contour dialog applies them to the user's Add, Close Contour,
// Change Direction, Delete Last and OK. Each operation changes the contour
// only when it is allowed and answers 0; a refusal leaves the contour as it
// was and answers the id of the message that tells the user why:
//   139 blocks and edges mixed, 140 an edge added after a close,
//   141 closing an empty contour, 142 closing a contour of blocks,
//   143 closing twice, 144 reversing an empty contour,
//   164 deleting from an empty contour, 165 accepting an empty contour.
// A contour of edge labels is a path that may be closed; one of block
// labels is always closed. Both may change direction any number of times.

#include <string>

#include "labeltool/engine/label_records.h"

// Appends the data label `name` of `kind` (kEdgeLabel or kBlockLabel).
unsigned TgdContourAdd(CLContour& contour, const std::string& name, int kind);
unsigned TgdContourClose(CLContour& contour);
unsigned TgdContourReverse(CLContour& contour);
unsigned TgdContourDeleteLast(CLContour& contour);
// Whether the contour may be taken (it has at least one action).
unsigned TgdContourAccept(const CLContour& contour);

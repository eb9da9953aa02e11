/*
 * Answers a picture strip's id through the strip lookup of the current module.
 */
#include "platform/resources/picture_strip.h"

#include "platform/resources/resource_module.h"

namespace Resources {

const PictureStrip* FindPictureStrip(unsigned id) {
    return AskCurrentModule(&ModuleTable::findPictureStrip, id);
}

}  // namespace Resources

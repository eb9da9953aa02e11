/*
 * Defines two shared logarithms and two function-local statics, each static built once on its
 * function's first call.
 */
#include "base/program_values.h"

#include <cmath>

#include "platform/clipboard_format.h"
#include "platform/com/variant.h"

const double g_log10of2 = std::log10(2.0);
const double g_log10of5 = std::log10(5.0);

const VARIANT& EmptyVariant() {
    // VariantInit needs a writable VARIANT, so the lambda fills a local one to initialise the
    // const static.
    static const VARIANT empty = [] {
        VARIANT v;
        VariantInit(&v);
        return v;
    }();
    return empty;
}

std::uint16_t ModelClipboardFormat() {
    static const std::uint16_t id = RegisterClipboardFormat(kModelClipboardFormatName);
    return id;
}

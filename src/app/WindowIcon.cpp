/*
 * Hands out a view of the constant icon table kIcons.
 */
#include "app/WindowIcon.h"

#include <array>

namespace {
#include "app/WindowIconPixels.inc"
}  // namespace

std::span<const WindowIconImage> WindowIconImages() { return kIcons; }

// The reference the run-by-run blitter is held to: the draw through decoded rows.
#pragma once

#include "graphics/blitter.h"

// Draws as Blit does, through a decoded temporary row for every kept row form.
void ReferenceBlit(TImageSlot& slot, BlitTarget target, int dx, int dy, int sx, int sy, int w,
                   int h, float opacity, int mode);

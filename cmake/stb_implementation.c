/* The one place where the stb implementations are compiled; everything else includes the
   headers only (link plenora::stb). */
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_TRUETYPE_IMPLEMENTATION
/* Damaged fonts are refused before they reach stb_truetype; its asserts would stop the process
   on odd but valid ones (point-matched composites), where it otherwise clamps its reads. */
#define STBTT_assert(x) ((void)0)
#include <stb_image.h>
#include <stb_image_write.h>
#include <stb_truetype.h>

#pragma once
// Makes the picture formats of this library known to QImageReader (JPEG 2000: "jp2",
// "j2k", "j2c", "jpf", "jpx"). Call once before pictures are read; calling again is harmless.
namespace picture {
void registerPictureFormats();
}

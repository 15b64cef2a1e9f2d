// The About dialog's texts, with the library versions the build found.
#include "resources/about_text.h"

#include "resources/about_versions.h"

namespace resources {

// The version macro must expand to a string literal, because the compiler joins it to the text
// before it; the returned view therefore points at static storage and stays valid for the whole
// run.
std::string_view AboutProgramLine() { return "Yomite " YOMITE_VERSION; }

// Adjacent literals and version macros merge into one static string, so a macro that expands to a
// number would not compile. Each entry but the last ends in a newline; an entry appended after it
// needs one added first.
std::string_view AboutLibrariesText() {
  return "zlib " ABOUT_ZLIB
         " (c) Jean-loup Gailly and Mark Adler\n"
         "Ogg " ABOUT_OGG ", Vorbis " ABOUT_VORBIS
         " (c) Xiph.Org Foundation\n"
         "libjpeg-turbo " ABOUT_JPEG
         ": this software is based in part on the work of the Independent JPEG Group.\n"
         "FreeType " ABOUT_FREETYPE
         ": portions of this software are copyright (c) The FreeType Project "
         "(www.freetype.org). All rights reserved.\n"
         "fontconfig " ABOUT_FONTCONFIG
         " (c) Keith Packard\n"
         "Qt " ABOUT_QT
         " (c) The Qt Company Ltd. (LGPL 3)\n"
         "SDL2 " ABOUT_SDL2
         " (c) Sam Lantinga\n"
         "FFmpeg: libavformat " ABOUT_AVFORMAT ", libavcodec " ABOUT_AVCODEC " (LGPL 2.1+)";
}

}  // namespace resources

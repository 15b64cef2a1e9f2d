// The verb groups of the `yomite-data` command; each takes the words after its name.
#pragma once

#include <span>
#include <string_view>

namespace tools::cli {

using Args = std::span<const std::string_view>;

// Each returns the process exit status: 0 done, 1 refused input (message on stderr),
// 2 a usage error.
// pk: list, extract and pack .pk archives.
int PkCommand(Args args);
// px: info, to-wav, from-wav and stream of .px sound containers.
int PxCommand(Args args);
// image convert IN.png OUT.png|OUT.bmp: decodes and re-encodes with the product's codecs.
int ImageCommand(Args args);
// sg: info, to-png and from-png of .sg images.
int SgCommand(Args args);
// ocb: assemble script modules from their text form and list compiled ones.
int OcbCommand(Args args);
// cdda check FOLDER: the folder's CD track list and which track files it holds.
int CddaCommand(Args args);
// save info|check FILE: a slot or global file's header and records, and the body's checks.
int SaveCommand(Args args);
// movie make OUT [...]: a test movie; movie info FILE: what the movie engine sees in it.
int MovieCommand(Args args);
// movie info's body, beside the movie engine (it opens the file as a movie would play).
int MovieInfo(std::string_view path);
}  // namespace tools::cli

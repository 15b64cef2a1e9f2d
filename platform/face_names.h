// Which installed Gothic stands for a Windows face name that the game's data uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class FacePitch { kFixed, kProportional };

// The pitch of the Japanese Gothic that a Windows face name asks for, or nothing when the
// name is not one of those faces (it then names an installed face itself). The name is
// UTF-8 and may be written in full-width letters ("ＭＳ Ｐゴシック") or in Latin ones
// ("MS PGothic"), in any case and spacing. An empty name is the default face, the
// fixed-pitch Gothic.
std::optional<FacePitch> WindowsGothicPitch(std::string_view face);

// The name folded for comparison: full-width ASCII to ASCII, ideographic spaces and
// spaces dropped, Latin letters lower-cased; other characters unchanged.
std::string FoldFaceName(std::string_view face);

}  // namespace platform

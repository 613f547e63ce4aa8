// The texts a window shows of its own, beside the engine's messages (messages.h), exactly as the
// user reads them, in UTF-8.
#pragma once

#include <string_view>

namespace window_rules {

inline constexpr std::string_view kCaption = "Morcelo !!";

// The refusal of a size text that is not a number under the user's regional settings.
inline constexpr std::string_view kNotNumericTitle = "Erreur : valeur non numérique";
inline constexpr std::string_view kNotNumeric = " veuillez entrer une valeur numérique";

// The question asked when the window is closed during a command.
inline constexpr std::string_view kAskStopTitle = "Morcelo !!";
inline constexpr std::string_view kAskStop = " Une commande est en cours. Voulez-vous l'arrêter ?";
inline constexpr std::string_view kYes = "Oui";
inline constexpr std::string_view kNo = "Non";

// What each command button does: its tooltip, and its description for screen readers.
inline constexpr std::string_view kDecouperTip =
    "Découper le fichier choisi en morceaux de la taille indiquée";
inline constexpr std::string_view kJoindreTip =
    "Joindre la série dont le fichier choisi est le premier morceau";

// The controls' texts and the names screen readers give them.
inline constexpr std::string_view kSplitButton = "Decouper";
inline constexpr std::string_view kJoinButton = "Joindre";
inline constexpr std::string_view kSizeLabel = "Taille des partitions :";
inline constexpr std::string_view kFoldersName = "Dossiers";
inline constexpr std::string_view kFilesName = "Fichiers";
inline constexpr std::string_view kDriveName = "Lecteur";

// The sizes offered, in this order, and the one shown at start.
inline constexpr std::string_view kOfferedSizes[] = {"2800", "1400", "700", "300"};
inline constexpr std::string_view kStartSize = "1400";

}  // namespace window_rules

// The texts the window shows of its own, beside the engine's messages (messages.h), exactly as
// the user reads them.
#pragma once

#include <QString>
#include <string_view>

namespace window_texts {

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

// A text of the engine or the window as Qt takes it.
inline QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace window_texts

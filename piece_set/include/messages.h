// Every text the engine shows, exactly as the user reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Fonctions::messages {

inline constexpr std::string_view kDoneTitle = "Message ...";
inline constexpr std::string_view kSplitDone = "Découpage Terminé. Souriez ... ";
inline constexpr std::string_view kJoinDone = "Jonction terminée. Heureusement !!";

inline constexpr std::string_view kBadSizeTitle = "Erreur : taille invalide";
inline constexpr std::string_view kBadSize =
    " veuillez entrer une taille comprise entre 1 et 2097151 Ko";
inline constexpr std::string_view kShortNameTitle = "Erreur : nom trop court";
inline constexpr std::string_view kShortName =
    " le nom du fichier doit compter au moins quatre caractères";
inline constexpr std::string_view kEmptyTitle = "Erreur : fichier vide";
inline constexpr std::string_view kEmpty = " ce fichier est vide, il n'y a rien à découper";
inline constexpr std::string_view kTooManyTitle = "Erreur : trop de morceaux";
inline constexpr std::string_view kTooMany =
    " ce découpage donnerait plus de 999 morceaux, veuillez choisir une taille plus grande";
inline constexpr std::string_view kPieceIsSourceTitle = "Erreur : nom de morceau";
inline constexpr std::string_view kPieceIsSource =
    " un morceau porterait le nom du fichier à découper, veuillez le renommer";
inline constexpr std::string_view kUnreadableTitle = "Erreur : lecture impossible";
inline constexpr std::string_view kBadHeaderTitle = "Erreur : en-tête invalide";
inline constexpr std::string_view kBadHeader =
    " ce fichier n'est pas le premier morceau d'un découpage";
inline constexpr std::string_view kUnwritableTitle = "Erreur : écriture impossible";
inline constexpr std::string_view kMissingPieceTitle = "Erreur : morceau manquant";
inline constexpr std::string_view kBusyTitle = "Erreur : dossier occupé";
inline constexpr std::string_view kBusy =
    " une autre commande de Morcelo travaille dans ce dossier, veuillez attendre qu'elle se "
    "termine";
inline constexpr std::string_view kUnlockedTitle = "Message ...";
inline constexpr std::string_view kUnlocked =
    " ce dossier ne peut pas être verrouillé : la commande travaille sans verrou, veuillez n'y "
    "lancer aucune autre commande de Morcelo en même temps";
inline constexpr std::string_view kNoMemoryTitle = "Erreur : mémoire insuffisante";
inline constexpr std::string_view kNoMemory =
    " la mémoire manque pour cette commande, veuillez fermer d'autres programmes";
inline constexpr std::string_view kNameTooLongTitle = "Erreur : nom trop long";
inline constexpr std::string_view kBadNameTitle = "Erreur : nom invalide";
inline constexpr std::string_view kDamagedTitle = "Erreur : morceau altéré";
inline constexpr std::string_view kTooManyOpenTitle = "Erreur : trop de fichiers ouverts";
inline constexpr std::string_view kNoRoomTitle = "Erreur : espace insuffisant";
inline constexpr std::string_view kChecksumListTitle = "Erreur : liste de contrôle";
inline constexpr std::string_view kIncompleteTitle = "Erreur : découpage incomplet";

// The refusal of a join started on a name that does not end in 001; shown by its callers (the
// window, the command line) before they call the engine.
inline constexpr std::string_view kWrongFileTitle = "Erreur : Mauvais fichier ... ";
inline constexpr std::string_view kWrongFile =
    " veuillez selectionner un fichier dont l'extention se termine par 001 !";

// The texts that name a file: sName is its file-name part, without folder.
inline std::string Unreadable(std::string_view sName) {
  return " impossible de lire le fichier " + std::string(sName);
}
inline std::string Unwritable(std::string_view sName) {
  return " impossible d'écrire le fichier " + std::string(sName);
}
inline std::string MissingPiece(std::string_view sName) {
  return " le morceau " + std::string(sName) + " est introuvable";
}
// What a command would write in a folder, and what its file system has left, in bytes; 1 Mo is
// 1,048,576 bytes, the need rounded up and the room left down, so that one never reads as the
// other.
inline std::string NoRoom(std::uint64_t needed, std::uint64_t left) {
  constexpr std::uint64_t kMo = std::uint64_t{1} << 20;
  return " il faudrait " + std::to_string(needed / kMo + (needed % kMo != 0)) +
         " Mo libres dans ce dossier, il en reste " + std::to_string(left / kMo) + " Mo";
}
// A file the system would not open because the process or the system holds too many already.
inline std::string TooManyOpen(std::string_view sName) {
  return " impossible d'ouvrir le fichier " + std::string(sName) +
         ", trop de fichiers sont déjà ouverts";
}
inline std::string BadName(std::string_view sName) {
  return " le nom " + std::string(sName) +
         " n'est pas permis par Windows, veuillez renommer le fichier";
}
inline std::string NameTooLong(std::string_view sName) {
  return " le nom " + std::string(sName) +
         " serait trop long pour ce système, veuillez raccourcir le nom du fichier";
}

// Up to ten names joined by ", ", then " et <n> autres" for the rest.
inline std::string NameList(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 10;
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) {
    list += (i == 0 ? "" : ", ") + names[i];
  }
  if (names.size() > kShown) {
    list += " et " + std::to_string(names.size() - kShown) + " autres";
  }
  return list;
}

// Pieces whose lengths depart from those of the set (at least one).
inline std::string WrongLengths(const std::vector<std::string>& names) {
  if (names.size() == 1) {
    return " le morceau " + names.front() +
           " n'a pas la taille attendue, veuillez le copier à nouveau";
  }
  return " les morceaux " + NameList(names) +
         " n'ont pas la taille attendue, veuillez les copier à nouveau";
}

// Pieces whose bytes do not give the checksum their list holds (at least one).
inline std::string ChecksumMismatches(const std::vector<std::string>& names) {
  if (names.size() == 1) {
    return " le morceau " + names.front() +
           " ne correspond pas à sa somme de contrôle, veuillez le copier à nouveau";
  }
  return " les morceaux " + NameList(names) +
         " ne correspondent pas à leur somme de contrôle, veuillez les copier à nouveau";
}

// A file under the checksum list's name that is not a list of Morcelo's, where a split would
// write one.
inline std::string NotAChecksumList(std::string_view sName) {
  return " le fichier " + std::string(sName) + " existe déjà et n'est pas une liste de contrôle";
}
// A list of Morcelo's that describes other pieces than those of the set.
inline std::string ChecksumListOfAnotherSet(std::string_view sName) {
  return " le fichier " + std::string(sName) + " ne correspond pas à ce découpage";
}

// Files of an earlier, longer set of the same base, numbered beyond the set's count, first to
// last (one file: first and last are the same).
inline std::string StalePieces(std::string_view sFirst, std::string_view sLast) {
  if (sFirst == sLast) {
    return " le fichier " + std::string(sFirst) +
           " d'un découpage plus ancien est resté dans ce dossier";
  }
  return " les fichiers " + std::string(sFirst) + " à " + std::string(sLast) +
         " d'un découpage plus ancien sont restés dans ce dossier";
}

// The last line of a check of a set: every piece is there, with its length and, when the set
// has a list, its checksum.
inline std::string SetComplete(std::size_t count, bool checksummed) {
  return " le découpage est complet : " + std::to_string(count) +
         (count > 1 ? " morceaux" : " morceau") +
         (checksummed ? ", sommes de contrôle vérifiées"
                      : ", tailles vérifiées, pas de liste de contrôle");
}
// Or: bad of the count pieces are missing, unreadable or damaged (at least one).
inline std::string SetIncomplete(std::size_t bad, std::size_t count) {
  std::string text(1, ' ');
  text += std::to_string(bad);
  text += bad > 1 ? " morceaux" : " morceau";
  text += " sur ";
  text += std::to_string(count);
  text += " à copier à nouveau";
  return text;
}

// --- Repair from recovery files ------------------------------------------------------------

// What a check's last line adds when recovery files describe the set (at least one slice).
inline std::string RecoverySlicesHeld(std::size_t slices) {
  return ", " + std::to_string(slices) +
         (slices > 1 ? " blocs de réparation" : " bloc de réparation");
}
// The last line of a check of a set that its recovery files can repair.
inline std::string SetRepairable(std::size_t bad, std::size_t count, std::string_view sPieceOne) {
  std::string text(1, ' ');
  text += std::to_string(bad);
  text += bad > 1 ? " morceaux sur " : " morceau sur ";
  text += std::to_string(count);
  text += bad > 1 ? " altérés ou manquants, réparables" : " altéré ou manquant, réparable";
  text += " : morcelo-cli reparer ";
  text += sPieceOne;
  return text;
}

inline constexpr std::string_view kRepairImpossibleTitle = "Erreur : réparation impossible";
inline constexpr std::string_view kRecoveryFilesTitle = "Erreur : fichiers de réparation";
inline constexpr std::string_view kNothingToRepair = " le découpage est complet : rien à réparer";
// The recovery files of the folder describe no set of these pieces (none there, or all of them
// damaged, or of other files).
inline constexpr std::string_view kNoRecoveryFiles =
    " aucun fichier de réparation ne décrit ce découpage";

// A build without recovery files, asked to repair.
inline constexpr std::string_view kNoRecoveryFilesHere =
    " cette version de Morcelo pour Windows ne lit ni n'écrit de fichiers de réparation";

// The pieces a repair rebuilt in place (at least one).
inline std::string RepairDone(std::size_t count) {
  return " Réparation terminée : " + std::to_string(count) +
         (count > 1 ? " morceaux reconstruits" : " morceau reconstruit");
}
// The pieces a join rebuilt into its copy from the recovery files (at least one).
inline std::string PiecesRebuilt(const std::vector<std::string>& names) {
  if (names.size() == 1) {
    return " le morceau " + names.front() +
           " était altéré ou manquant : il a été reconstruit à partir des fichiers de réparation";
  }
  return " les morceaux " + NameList(names) +
         " étaient altérés ou manquants : ils ont été reconstruits à partir des fichiers de "
         "réparation";
}
// More damaged or missing pieces than the recovery slices left can rebuild.
inline std::string Unrepairable(const std::vector<std::string>& names, std::size_t slices) {
  std::string text;
  if (names.size() == 1) {
    text = " le morceau " + names.front() + " est altéré ou manquant";
  } else {
    text.push_back(' ');
    text += std::to_string(names.size());
    text += " morceaux sont altérés ou manquants (";
    text += NameList(names);
    text += ")";
  }
  text += " et les fichiers de réparation n'en reconstruisent que ";
  text += std::to_string(slices);
  text += ", veuillez copier à nouveau des morceaux ou des fichiers de réparation";
  return text;
}
// A split asked for more recovery volumes than it writes pieces.
inline std::string TooManyVolumes(std::uint64_t pieces) {
  return " un découpage en " + std::to_string(pieces) + (pieces > 1 ? " morceaux" : " morceau") +
         " a au plus " + std::to_string(pieces) + (pieces > 1 ? " fichiers" : " fichier") +
         " de réparation, veuillez en demander moins";
}
// A split with recovery files where a file under the index's name is another program's.
inline std::string RecoveryFileOfAnother(std::string_view sName) {
  return " le fichier " + std::string(sName) + " existe déjà et n'a pas été écrit par Morcelo";
}

}  // namespace Fonctions::messages

// Every text a user reads in the window's boxes, once, as a literal: the engine's messages and the
// window's own texts. A character changed in any of them fails here. The command line's own lines
// are pinned beside it (cli/tests).
#include <QTest>

#include "messages.h"
#include "window_texts.h"

namespace {

namespace msg = Fonctions::messages;
using window_texts::FromView;

// For the messages the engine builds at run time, which come as std::string; the fixed texts go
// through FromView instead. The bytes are decoded as UTF-8, so the two bytes of an "é" become one
// character, as in the expected literal.
QString FromStd(const std::string& text) {
  return QString::fromStdString(text);
}

// Both texts are QString, so they are compared as characters and not as bytes. The braces in
// Rows() fill the fields by position, and the two texts have the same type: exchanging them would
// compile, and a failure report would then take one for the other.
struct Row {
  // A bare pointer, which is enough for the string literals in Rows(). A name built at run time
  // would need an owner that lives as long as the row is used. The names differ, so that a failure
  // points to one message.
  const char* name;
  QString shown;     // as the program makes it
  // Written out by hand, not made from the constants in messages.h or window_texts.h: an expected
  // text taken from the same constant would change with it, and the row would pass whatever the
  // user read.
  QString expected;  // as the user reads it
};

// Builds the whole table at each call. A message that takes arguments is called with values chosen
// for the forms it has: RepairDone(1) must give "1 morceau reconstruit" and RepairDone(3) "3
// morceaux reconstruits". A new plural or variant needs a row of its own, since nothing here finds
// a message that has none.
std::vector<Row> Rows() {
  // Two names more than the ten a message lists in full: the rows that use it expect x.001 to
  // x.010 and then "et 2 autres", 12 - 10 = 2. A shorter list could leave that ending untried.
  const std::vector<std::string> twelve = {"x.001", "x.002", "x.003", "x.004", "x.005", "x.006",
                                           "x.007", "x.008", "x.009", "x.010", "x.011", "x.012"};
  // Spaces at either end of a text count as much as its words, so they must stay in the literals.
  // The text of RecoverySlicesHeld begins with a comma because it continues another: one row
  // appends it to SetComplete(5, true) and checks the joined sentence. In the first row on free
  // room, 42,991,617 bytes needed become 42 Mo and 26,214,399 bytes left become 24 Mo; the second
  // row has exact multiples, which must come out unchanged.
  return {
      // The engine's messages.
      {"done title", FromView(msg::kDoneTitle), "Message ..."},
      {"split done", FromView(msg::kSplitDone), "Découpage Terminé. Souriez ... "},
      {"join done", FromView(msg::kJoinDone), "Jonction terminée. Heureusement !!"},
      {"bad size title", FromView(msg::kBadSizeTitle), "Erreur : taille invalide"},
      {"bad size", FromView(msg::kBadSize),
       " veuillez entrer une taille comprise entre 1 et 2097151 Ko"},
      {"short name title", FromView(msg::kShortNameTitle), "Erreur : nom trop court"},
      {"short name", FromView(msg::kShortName),
       " le nom du fichier doit compter au moins quatre caractères"},
      {"empty title", FromView(msg::kEmptyTitle), "Erreur : fichier vide"},
      {"empty", FromView(msg::kEmpty), " ce fichier est vide, il n'y a rien à découper"},
      {"too many title", FromView(msg::kTooManyTitle), "Erreur : trop de morceaux"},
      {"too many", FromView(msg::kTooMany),
       " ce découpage donnerait plus de 999 morceaux, veuillez choisir une taille plus grande"},
      {"piece is source title", FromView(msg::kPieceIsSourceTitle), "Erreur : nom de morceau"},
      {"piece is source", FromView(msg::kPieceIsSource),
       " un morceau porterait le nom du fichier à découper, veuillez le renommer"},
      {"unreadable title", FromView(msg::kUnreadableTitle), "Erreur : lecture impossible"},
      {"unreadable", FromStd(msg::Unreadable("é.zip")), " impossible de lire le fichier é.zip"},
      {"bad header title", FromView(msg::kBadHeaderTitle), "Erreur : en-tête invalide"},
      {"bad header", FromView(msg::kBadHeader),
       " ce fichier n'est pas le premier morceau d'un découpage"},
      {"unwritable title", FromView(msg::kUnwritableTitle), "Erreur : écriture impossible"},
      {"unwritable", FromStd(msg::Unwritable("é.001")), " impossible d'écrire le fichier é.001"},
      {"missing piece title", FromView(msg::kMissingPieceTitle), "Erreur : morceau manquant"},
      {"missing piece", FromStd(msg::MissingPiece("é.002")), " le morceau é.002 est introuvable"},
      {"busy title", FromView(msg::kBusyTitle), "Erreur : dossier occupé"},
      {"busy", FromView(msg::kBusy),
       " une autre commande de Morcelo travaille dans ce dossier, veuillez attendre qu'elle se "
       "termine"},
      {"unlocked title", FromView(msg::kUnlockedTitle), "Message ..."},
      {"unlocked", FromView(msg::kUnlocked),
       " ce dossier ne peut pas être verrouillé : la commande travaille sans verrou, veuillez "
       "n'y lancer aucune autre commande de Morcelo en même temps"},
      {"no memory title", FromView(msg::kNoMemoryTitle), "Erreur : mémoire insuffisante"},
      {"repair impossible title", FromView(msg::kRepairImpossibleTitle),
       "Erreur : réparation impossible"},
      {"recovery files title", FromView(msg::kRecoveryFilesTitle),
       "Erreur : fichiers de réparation"},
      {"nothing to repair", FromView(msg::kNothingToRepair),
       " le découpage est complet : rien à réparer"},
      {"no recovery files", FromView(msg::kNoRecoveryFiles),
       " aucun fichier de réparation ne décrit ce découpage"},
      {"no recovery files here", FromView(msg::kNoRecoveryFilesHere),
       " cette version de Morcelo pour Windows ne lit ni n'écrit de fichiers de réparation"},
      {"one piece repaired", FromStd(msg::RepairDone(1)),
       " Réparation terminée : 1 morceau reconstruit"},
      {"pieces repaired", FromStd(msg::RepairDone(3)),
       " Réparation terminée : 3 morceaux reconstruits"},
      {"one piece rebuilt", FromStd(msg::PiecesRebuilt({"x.003"})),
       " le morceau x.003 était altéré ou manquant : il a été reconstruit à partir des fichiers de "
       "réparation"},
      {"pieces rebuilt", FromStd(msg::PiecesRebuilt({"x.003", "x.007"})),
       " les morceaux x.003, x.007 étaient altérés ou manquants : ils ont été reconstruits à "
       "partir "
       "des fichiers de réparation"},
      {"one piece unrepairable", FromStd(msg::Unrepairable({"x.003"}, 0)),
       " le morceau x.003 est altéré ou manquant et les fichiers de réparation n'en reconstruisent "
       "que 0, veuillez copier à nouveau des morceaux ou des fichiers de réparation"},
      {"pieces unrepairable", FromStd(msg::Unrepairable({"x.003", "x.007", "x.009"}, 2)),
       " 3 morceaux sont altérés ou manquants (x.003, x.007, x.009) et les fichiers de réparation "
       "n'en reconstruisent que 2, veuillez copier à nouveau des morceaux ou des fichiers de "
       "réparation"},
      {"recovery slices held", FromStd(msg::SetComplete(5, true) + msg::RecoverySlicesHeld(3)),
       " le découpage est complet : 5 morceaux, sommes de contrôle vérifiées, 3 blocs de "
       "réparation"},
      {"one recovery slice held", FromStd(msg::RecoverySlicesHeld(1)), ", 1 bloc de réparation"},
      {"set repairable", FromStd(msg::SetRepairable(3, 749, "film.001")),
       " 3 morceaux sur 749 altérés ou manquants, réparables : morcelo-cli reparer film.001"},
      {"one piece repairable", FromStd(msg::SetRepairable(1, 749, "film.001")),
       " 1 morceau sur 749 altéré ou manquant, réparable : morcelo-cli reparer film.001"},
      {"too many volumes", FromStd(msg::TooManyVolumes(12)),
       " un découpage en 12 morceaux a au plus 12 fichiers de réparation, veuillez en demander "
       "moins"},
      {"too many volumes for one piece", FromStd(msg::TooManyVolumes(1)),
       " un découpage en 1 morceau a au plus 1 fichier de réparation, veuillez en demander moins"},
      {"recovery file of another", FromStd(msg::RecoveryFileOfAnother("x.par2")),
       " le fichier x.par2 existe déjà et n'a pas été écrit par Morcelo"},
      {"no memory", FromView(msg::kNoMemory),
       " la mémoire manque pour cette commande, veuillez fermer d'autres programmes"},
      {"bad name title", FromView(msg::kBadNameTitle), "Erreur : nom invalide"},
      {"bad name", FromStd(msg::BadName("CON.001")),
       " le nom CON.001 n'est pas permis par Windows, veuillez renommer le fichier"},
      {"name too long title", FromView(msg::kNameTooLongTitle), "Erreur : nom trop long"},
      {"name too long", FromStd(msg::NameTooLong("é_Copie.zip")),
       " le nom é_Copie.zip serait trop long pour ce système, veuillez raccourcir le nom du "
       "fichier"},
      {"damaged title", FromView(msg::kDamagedTitle), "Erreur : morceau altéré"},
      {"one wrong length", FromStd(msg::WrongLengths({"x.003"})),
       " le morceau x.003 n'a pas la taille attendue, veuillez le copier à nouveau"},
      {"two wrong lengths", FromStd(msg::WrongLengths({"x.003", "x.007"})),
       " les morceaux x.003, x.007 n'ont pas la taille attendue, veuillez les copier à nouveau"},
      {"twelve wrong lengths", FromStd(msg::WrongLengths(twelve)),
       " les morceaux x.001, x.002, x.003, x.004, x.005, x.006, x.007, x.008, x.009, x.010 et 2 "
       "autres n'ont pas la taille attendue, veuillez les copier à nouveau"},
      {"too many open title", FromView(msg::kTooManyOpenTitle),
       "Erreur : trop de fichiers ouverts"},
      {"too many open", FromStd(msg::TooManyOpen("é.001")),
       " impossible d'ouvrir le fichier é.001, trop de fichiers sont déjà ouverts"},
      {"no room title", FromView(msg::kNoRoomTitle), "Erreur : espace insuffisant"},
      // X rounded up, Y down: 1 Mo is 1,048,576 bytes.
      {"no room", FromStd(msg::NoRoom(41 * 1048576 + 1, 25 * 1048576 - 1)),
       " il faudrait 42 Mo libres dans ce dossier, il en reste 24 Mo"},
      {"no room, whole Mo", FromStd(msg::NoRoom(41 * 1048576, 24 * 1048576)),
       " il faudrait 41 Mo libres dans ce dossier, il en reste 24 Mo"},
      {"checksum mismatch", FromStd(msg::ChecksumMismatches({"x.003"})),
       " le morceau x.003 ne correspond pas à sa somme de contrôle, veuillez le copier à nouveau"},
      {"two checksum mismatches", FromStd(msg::ChecksumMismatches({"x.003", "x.007"})),
       " les morceaux x.003, x.007 ne correspondent pas à leur somme de contrôle, veuillez les "
       "copier à nouveau"},
      {"twelve checksum mismatches", FromStd(msg::ChecksumMismatches(twelve)),
       " les morceaux x.001, x.002, x.003, x.004, x.005, x.006, x.007, x.008, x.009, x.010 et 2 "
       "autres ne correspondent pas à leur somme de contrôle, veuillez les copier à nouveau"},
      {"checksum list title", FromView(msg::kChecksumListTitle), "Erreur : liste de contrôle"},
      {"not a checksum list", FromStd(msg::NotAChecksumList("é.000")),
       " le fichier é.000 existe déjà et n'est pas une liste de contrôle"},
      {"list of another set", FromStd(msg::ChecksumListOfAnotherSet("é.000")),
       " le fichier é.000 ne correspond pas à ce découpage"},
      {"stale pieces", FromStd(msg::StalePieces("é.221", "é.439")),
       " les fichiers é.221 à é.439 d'un découpage plus ancien sont restés dans ce dossier"},
      {"one stale piece", FromStd(msg::StalePieces("é.004", "é.004")),
       " le fichier é.004 d'un découpage plus ancien est resté dans ce dossier"},
      {"set complete, checksums", FromStd(msg::SetComplete(5, true)),
       " le découpage est complet : 5 morceaux, sommes de contrôle vérifiées"},
      {"set complete, lengths", FromStd(msg::SetComplete(5, false)),
       " le découpage est complet : 5 morceaux, tailles vérifiées, pas de liste de contrôle"},
      {"set of one piece complete", FromStd(msg::SetComplete(1, true)),
       " le découpage est complet : 1 morceau, sommes de contrôle vérifiées"},
      {"set incomplete title", FromView(msg::kIncompleteTitle), "Erreur : découpage incomplet"},
      {"one piece to fetch again", FromStd(msg::SetIncomplete(1, 3)),
       " 1 morceau sur 3 à copier à nouveau"},
      {"pieces to fetch again", FromStd(msg::SetIncomplete(2, 5)),
       " 2 morceaux sur 5 à copier à nouveau"},
      {"wrong file title", FromView(msg::kWrongFileTitle), "Erreur : Mauvais fichier ... "},
      {"wrong file", FromView(msg::kWrongFile),
       " veuillez selectionner un fichier dont l'extention se termine par 001 !"},

      // The window's own.
      {"not numeric title", FromView(window_texts::kNotNumericTitle),
       "Erreur : valeur non numérique"},
      {"not numeric", FromView(window_texts::kNotNumeric), " veuillez entrer une valeur numérique"},
      {"ask stop title", FromView(window_texts::kAskStopTitle), "Morcelo !!"},
      {"ask stop", FromView(window_texts::kAskStop),
       " Une commande est en cours. Voulez-vous l'arrêter ?"},
      {"yes", FromView(window_texts::kYes), "Oui"},
      {"no", FromView(window_texts::kNo), "Non"},
      {"split button's tooltip", FromView(window_texts::kDecouperTip),
       "Découper le fichier choisi en morceaux de la taille indiquée"},
      {"join button's tooltip", FromView(window_texts::kJoindreTip),
       "Joindre la série dont le fichier choisi est le premier morceau"},
  };
}

}  // namespace

// Qt Test finds the functions to run through the meta-object, so they have to be private slots of
// a class with Q_OBJECT. As the class is declared in a .cpp file, the code moc makes for it is
// included at the end, where the class is already complete.
class UserTextsTest : public QObject {
  Q_OBJECT

 private slots:
  // Tied to the test below by its name alone, the same with "_data" added. Renaming one of the two
  // without the other cuts the link, and the test then has no table to fetch from.
  void eachTextAsTheUserReadsIt_data();
  // Called once for each row, so a text that differs does not keep the later ones from being
  // checked: one run reports every changed message.
  void eachTextAsTheUserReadsIt();
};

// Qt Test calls this before the first run of the test. The columns have to be declared before any
// row is added, because a row is checked against them as its values are streamed in.
void UserTextsTest::eachTextAsTheUserReadsIt_data() {
  // The name in quotes and the type are what QFETCH asks for. They are matched at run time, so a
  // column renamed here and not there still compiles and fails only when the test is run.
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("expected");
  // The vector that Rows() returns is a temporary, but the range-based for holds it until the loop
  // ends, so the reference to each row stays valid.
  for (const Row& row : Rows()) {
    // The values go to the columns in the order of the addColumn calls: shown first, expected
    // second. The row's name becomes the tag printed with a failure, and it can be given on the
    // command line to run that row alone.
    QTest::newRow(row.name) << row.shown << row.expected;
  }
}

// Has no loop and no condition of its own: which message is under test depends only on the row Qt
// Test has made current. Checks meant for one message alone would therefore need a test function
// of their own.
void UserTextsTest::eachTextAsTheUserReadsIt() {
  // Declares a local variable with the column's name and copies the current row's value into it;
  // the variable and the column cannot have different names.
  QFETCH(QString, shown);
  QFETCH(QString, expected);
  // The actual value comes first and the expected one second, which is how the report labels them.
  // The comparison is exact, with no trimming and no folding of case. On a difference the macro
  // records the failure and returns from the function, so a line added after it would not run for
  // that row.
  QCOMPARE(shown, expected);
}

// Supplies main(), which creates the application object, runs the slots of the class and returns a
// value other than zero when a row has failed; that is what a build script sees.
QTEST_MAIN(UserTextsTest)
#include "user_texts_test.moc"

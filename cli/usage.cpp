/*
 * Holds the command line's help and its one-line usage reminder, in French. The help is two
 * pieces: the commands and options, the same on every platform, and the part on stopping and exit
 * codes, chosen by the preprocessor for Windows or for other systems. HelpText joins them on its
 * first call and hands out a view of the result; UsageLine returns a view of a literal. Nothing
 * here is derived from the parser, so a change to the options must be carried into these texts by
 * hand.
 */
#include "usage.h"

#include <string>

namespace morcelo_cli {

namespace {

// A raw literal keeps every space and line break as typed, so the columns are aligned by hand; a
// closing parenthesis followed by a straight double quote would end it. The blank line at its end
// separates it from kStops. The largest size is 2097151 × 1024 = 2147482624 bytes; one KB more
// would reach 2^31.
constexpr std::string_view kCommands =
    R"(Usage : morcelo-cli decouper [--taille KO] [--controle] [--reparation N]
                             [-d DOSSIER] FICHIER
        morcelo-cli joindre [-d DOSSIER] FICHIER
        morcelo-cli verifier FICHIER
        morcelo-cli reparer FICHIER

Découpe un fichier en morceaux numérotés de taille choisie, ou rejoint un tel
découpage en un seul fichier, identique octet pour octet à l'original.

Commandes :
  decouper FICHIER   écrit à côté de FICHIER les morceaux BASE.001, BASE.002, ...
                     (BASE : le nom de FICHIER sans ses quatre derniers caractères)
  joindre FICHIER    FICHIER, dont le nom se termine par 001, est le premier
                     morceau ; écrit à côté de lui BASE_Copie.EXT, et quand la
                     liste BASE.000 est là, seulement si chaque morceau
                     correspond à sa somme de contrôle ; avec les fichiers de
                     réparation de Morcelo, reconstruit dans la copie les
                     morceaux altérés ou manquants, sans les réécrire
  verifier FICHIER   vérifie, sans rien écrire, que chaque morceau de la série
                     dont FICHIER est le premier est là, a la bonne taille et,
                     avec la liste BASE.000, correspond à sa somme de contrôle ;
                     nomme chaque morceau à copier à nouveau
  reparer FICHIER    réécrit sur place, à partir des fichiers de réparation
                     PAR 2.0 qui sont à côté, les morceaux altérés ou manquants
                     de la série dont FICHIER est le premier morceau ou
                     l'index BASE.par2

Options :
  -t, --taille KO    taille des morceaux en Ko (1 Ko = 1024 octets), nombre
                     entier de 1 à 2097151 ; 1400 par défaut
      --controle     écrit aussi BASE.000, la liste des sommes de contrôle
                     SHA-256 des morceaux, au format que lit sha256sum
      --reparation N écrit aussi les fichiers de réparation PAR 2.0 BASE.par2
                     et N volumes BASE.vol000+01.par2, ... (N de 1 au nombre
                     de morceaux) : reparer, ou par2, reconstruit alors jusqu'à
                     N morceaux altérés ou manquants
  -d, --dossier DOSSIER
                     écrit les morceaux, leur liste et leurs fichiers de
                     réparation (decouper) ou la copie
                     (joindre) dans DOSSIER plutôt qu'à côté de FICHIER
  -q, --quiet        n'affiche ni la progression ni le message de fin
  -h, --help         affiche cette aide
      --version      affiche la version
  --                 les mots qui suivent sont des noms de fichier

Les options peuvent précéder ou suivre la commande. « -t700 », « -qt 700 » et
« --taille=700 » s'écrivent aussi, et un nom d'option long peut être abrégé
tant qu'il reste sans ambiguïté (« --tai 700 »).

Chaque message tient sur une ligne « titre — texte » : le message de fin sur la
sortie standard, les erreurs sur la sortie d'erreur. Quand la sortie d'erreur
est un terminal, une barre y montre les octets copiés (vérifiés pour verifier,
déjà sur le disque pour decouper et joindre), le pourcentage, le débit et le
temps restant, puis la part déjà écrite tant que dure l'« écriture sur le
disque ».

)";

#ifdef _WIN32
// Codes 0, 1 and 2 read the same as in the other branch, so a change to their wording belongs in
// both.
constexpr std::string_view kStops =
    R"(Ctrl-C, Ctrl-Pause, la fermeture de la console ou l'arrêt du système arrête
la commande : ses fichiers temporaires sont retirés et les fichiers déjà
présents restent tels quels. Une seconde demande d'arrêt termine aussitôt.

Codes de sortie :
  0    terminé (verifier : le découpage est complet ; reparer : il l'est
       désormais ou l'était déjà)
  1    erreur (message « Erreur : ... » ; verifier : des morceaux sont à copier
       à nouveau ; reparer : le découpage n'a pas pu être réparé)
  2    ligne de commande incorrecte
  130  arrêté par Ctrl-C ou Ctrl-Pause
  143  arrêté par la fermeture de la console ou l'arrêt du système
)";
#else
// The codes from 129 up are 128 plus the signal's number: SIGINT is 2, so 130, and SIGTERM is 15,
// so 143. 138 and 140 follow from 10 and 12, the usual Linux numbers of SIGUSR1 and SIGUSR2, which
// differ on some other systems.
constexpr std::string_view kStops =
    R"(Ctrl-C, la fermeture du terminal ou un signal de fin (SIGTERM, SIGHUP, SIGPIPE,
SIGUSR1, SIGUSR2) arrête la commande : ses fichiers temporaires sont retirés et
les fichiers déjà présents restent tels quels. Une seconde demande d'arrêt
termine aussitôt. Un signal ignoré au lancement (nohup) le reste.

Codes de sortie :
  0    terminé (verifier : le découpage est complet ; reparer : il l'est
       désormais ou l'était déjà)
  1    erreur (message « Erreur : ... » ; verifier : des morceaux sont à copier
       à nouveau ; reparer : le découpage n'a pas pu être réparé)
  2    ligne de commande incorrecte
  129  arrêté par la fermeture du terminal (SIGHUP)
  130  arrêté par Ctrl-C (SIGINT)
  138  arrêté par SIGUSR1
  140  arrêté par SIGUSR2
  141  arrêté par SIGPIPE
  143  arrêté par SIGTERM
)";
#endif

}  // namespace

std::string_view HelpText() {
  // Static, so that the text is built once and the returned view outlives the call; a plain local
  // would leave it dangling. Both parts become std::string because two string_views cannot be
  // added.
  static const std::string text = std::string(kCommands) + std::string(kStops);
  return text;
}

std::string_view UsageLine() {
  // Adjacent literals join with nothing between them, hence the space that opens each one after
  // the first. The result has no line break. The commands also stand at the top of kCommands, so a
  // new one goes in both.
  return "Usage : morcelo-cli decouper [--taille KO] [--controle] [--reparation N]"
         " [--dossier DOSSIER] FICHIER"
         " | joindre [--dossier DOSSIER] FICHIER | verifier FICHIER | reparer FICHIER"
         " (morcelo-cli --help pour l'aide)";
}

}  // namespace morcelo_cli

#include "arguments.h"

#include <algorithm>
#include <cstddef>

#include "piece_plan.h"

namespace morcelo_cli {

namespace {

bool IsOption(std::string_view word) {
  return word.size() > 1 && word.front() == '-';
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  Arguments& out = parsed.arguments;
  auto refuse = [&parsed](std::string reason) {
    parsed.usageError = std::move(reason);
    return parsed;
  };
  bool wantsHelp = false;
  bool wantsVersion = false;
  bool sizeGiven = false;
  bool optionsEnded = false;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (optionsEnded || !IsOption(word)) {
      words.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "-h" || word == "--help") {
      wantsHelp = true;
    } else if (word == "--version") {
      wantsVersion = true;
    } else if (word == "-q" || word == "--quiet") {
      out.quiet = true;
    } else if (word == "--controle") {
      out.checksumList = true;
    } else if (word == "-t" || word == "--taille") {
      if (i + 1 == args.size()) {
        return refuse("l'option " + word + " attend une taille en Ko");
      }
      out.sizeText = args[++i];
      sizeGiven = true;
    } else if (word.starts_with("--taille=")) {
      out.sizeText = word.substr(std::string_view("--taille=").size());
      sizeGiven = true;
    } else {
      return refuse("option inconnue : " + word);
    }
  }
  if (wantsHelp || wantsVersion) {
    out.action = wantsHelp ? Action::kHelp : Action::kVersion;
    return parsed;
  }
  if (words.empty()) {
    return refuse("commande manquante");
  }
  const std::string& command = words.front();
  if (command == "decouper" || command == "découper") {
    out.action = Action::kSplit;
  } else if (command == "joindre") {
    out.action = Action::kJoin;
  } else if (command == "verifier" || command == "vérifier") {
    out.action = Action::kVerify;
  } else {
    return refuse("commande inconnue : " + command);
  }
  if (words.size() < 2) {
    return refuse("fichier manquant");
  }
  if (words.size() > 2) {
    return refuse("un seul fichier à la fois : " + words[2]);
  }
  if (out.action != Action::kSplit && sizeGiven) {
    return refuse(command + " ne prend pas de taille");
  }
  if (out.action != Action::kSplit && out.checksumList) {
    return refuse(command + " ne prend pas l'option --controle");
  }
  out.file = words[1];
  return parsed;
}

std::optional<std::int32_t> ParseSizeKB(std::string_view sText) {
  // Ten digits already exceed the largest size, so the value never overflows.
  const std::size_t firstSignificant = std::min(sText.find_first_not_of('0'), sText.size());
  if (sText.empty() || sText.size() - firstSignificant > 10 ||
      !std::all_of(sText.begin(), sText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (const char c : sText.substr(firstSignificant)) {
    value = value * 10 + (c - '0');
  }
  if (!Fonctions::IsValidSizeKB(value)) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace morcelo_cli

# Reads what morcelo-cli --help names, for the tests that keep the manual page and the completion
# in step with it. Sourced; each function reads the help text on its standard input.

# Every -x and --word of the help, and a bare -- where it lists one; not the examples of how an
# option may be spelt, which stand between « and ».
help_options() {
  local help
  help=$(grep -v '«')
  grep -oE -- '(^|[][ ,|(])--?[[:alpha:]][-[:alnum:]]*' <<<"$help" | sed 's/^[][ ,|(]//' | sort -u
  if grep -qE -- '(^|[[:space:]])--([[:space:]]|$)' <<<"$help"; then
    echo --
  fi
}

# The words after "morcelo-cli" in the usage lines, and the first word of each line of the
# "Commandes" list.
help_commands() {
  local help
  help=$(cat)
  {
    grep -oE 'morcelo-cli [[:alpha:]]+' <<<"$help" | cut -d' ' -f2
    sed -n '/^Commandes/,/^$/p' <<<"$help" | grep -oE '^  [[:alpha:]]+' | tr -d ' '
  } | sort -u
}

# The numbers that begin the lines of the "Codes de sortie" list.
help_exit_statuses() {
  sed -n '/^Codes de sortie/,/^$/p' | grep -oE '^ +[0-9]+' | tr -d ' '
}

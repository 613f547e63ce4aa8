#!/bin/sh
# The reference of decouper --reparation: GNU split's pieces of SOURCE in FOLDER, then par2's
# recovery files for them, one slice a piece as Morcelo makes them (the piece size and the 8 bytes
# of Morcelo's piece 1 header), on four threads.
# Usage: bench/split_then_par2.sh SOURCE KB VOLUMES FOLDER
set -eu
split -b "${2}k" -d -a 3 --numeric-suffixes=1 "$1" "$4/source."
exec par2 create -q -q -s$(($2 * 1024 + 8)) -c"$3" -t4 "$4/source.par2" "$4"/source.[0-9][0-9][0-9]

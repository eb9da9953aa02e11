#!/bin/sh
# A TGDCall session on the optimisation plate_permittivity.kva: the parallel
# plate of examples/parallel_plate with its top-left vertex labelled "P", one
# variation (the dielectric's relative permittivity, 1 to 5) and one value,
# |D| at P. Each TGDCall sends one line; the answers go to answers.txt.
#
#   session.sh                  the installed programs (the package), from
#                               /usr/share/calvora/examples/tgd or a copy
#   session.sh BUILD_FOLDER     the programs of a build folder
#
# Runs headless in a private registry and runtime folder, so it leaves the
# user's own settings alone. Expect |D| = eps0 eps_r U / d: 1.77e-07 for
# eps_r 2, 2.66e-07 for 3, then "Wrong number of variations: 1 2 " (exit 1).
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cp "$here"/parallel_plate.* "$here"/plate_permittivity.kva "$work"/
export CALVORA_REGISTRY_ROOT="$work/registry" XDG_RUNTIME_DIR="$work"
export QT_QPA_PLATFORM=offscreen
if [ $# -ge 1 ]; then
  build=$(cd "$1" && pwd)
  export CALVORA_MODULE_DIR="$build/calvex"
  tgdcall="$build/labeltool/call/program/TGDCall"
  # A build folder is registered by hand; the package registers its
  # programs for every user.
  "$build/calvex/Calvex" /Regserver
  "$build/labeltool/app/program/TGD" /Register
else
  tgdcall=$(command -v TGDCall) || { echo "TGDCall is not installed; name a build folder" >&2; exit 1; }
fi

"$tgdcall" Open "$work/plate_permittivity.kva"
"$tgdcall" Clear ">$work/answers.txt"
echo >> "$work/answers.txt"
"$tgdcall" 2 ">>$work/answers.txt"
echo >> "$work/answers.txt"
"$tgdcall" 3 ">>$work/answers.txt"
echo >> "$work/answers.txt"
"$tgdcall" 1 2 ">>$work/answers.txt"
echo " (exit $?)" >> "$work/answers.txt"
cat "$work/answers.txt"

# TGD waits 60 seconds after the last TGDCall for the next one, then ends
# with the Calvex it started (TGDCall --help). This script removes its
# private folder now, so it ends them at once: SIGTERM to TGD (its class
# entry names its process), then a wait until every program serving in the
# folder (TGD and its Calvex) has ended.
servers=$(cd "$work/calvora/com" 2>/dev/null && ls -- *.sock 2>/dev/null)
entry=$(readlink "$work/calvora/com/class-{9DE19F70-03FD-4615-97A0-A40E7273BC96}")
[ -n "$entry" ] && kill "${entry%.sock}"
for socket in $servers; do
  pid=${socket%.sock}
  tries=0
  while kill -0 "$pid" 2>/dev/null && [ $tries -lt 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
done
rm -rf "$work"

#!/usr/bin/env bash
# Times manifold-3d (npm, WebAssembly) on the booleans benchmark's solids:
# installs the package into a scratch folder, runs manifold_booleans.mjs
# there, and removes the folder.  Needs Node.js 18 or later and the npm
# registry; nothing is installed into the tree.
#   bench/kernel/polyhedral/manifold_booleans.sh [version]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
version=${1:-2.5.1}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
npm install --prefix "$scratch" --silent --no-audit --no-fund "manifold-3d@$version" >/dev/null
cp "$here/manifold_booleans.mjs" "$scratch/"
node "$scratch/manifold_booleans.mjs"

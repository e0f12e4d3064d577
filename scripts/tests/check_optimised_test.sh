#!/usr/bin/env bash
# check-optimised on a small tree built in batches as CI builds it: a header
# that stops including what a source two includes away leaned on breaks that
# source compiled alone, though its batch still compiles; the check finds it
# against the commit the checked commits start from, however many came after,
# which by default is the newest commit made more than a session before HEAD.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"
mkdir scripts
cp "$here/../check-optimised" "$here/../changed-sources" scripts/
cat >CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(toy CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
option(KYREL_UNITY "" OFF)
if(KYREL_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()
add_library(toy STATIC first.cpp leaner.cpp other.cpp)
CMAKE
printf '#pragma once\n#include <vector>\ninline int one() { return 1; }\n' >inner.h
printf '#pragma once\n#include "inner.h"\n' >outer.h
printf '#include <vector>\nstd::vector<int> first() { return {}; }\n' >first.cpp
# Leans on <vector> coming through outer.h and inner.h.
printf '#include "outer.h"\nstd::vector<int> leaner() { return {one()}; }\n' >leaner.cpp
printf 'int other() { return 2; }\n' >other.cpp
git init -q . && git config user.email t@t && git config user.name t
# commit_at <hour of one day> <message>: the commits' dates decide the base.
commit_at() { GIT_COMMITTER_DATE="2020-01-01T$1:00:00Z" GIT_AUTHOR_DATE="2020-01-01T$1:00:00Z" git commit -qam "$2"; }
git add -A && commit_at 00 base
base=$(git rev-parse HEAD)
build() { cmake -S . -B built -G Ninja -DKYREL_UNITY=ON >/dev/null && ninja -C built >/dev/null; }
fails=0
expect() {  # expect <0|1 exit> <sources compiled or "none"> <what> <arguments...>
  local want=$1 count=$2 what=$3 status=0
  shift 3
  out=$(scripts/check-optimised "$tree/optimised" "$tree/built" "$@" 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then status=1; fi
  if [ "$status" -ne "$want" ] || ! grep -q -- "$count" <<<"$out"; then
    echo "FAIL $what: exit $status, expected $want and '$count'; output:"
    echo "$out"
    fails=$((fails + 1))
  fi
}

# A harmless change to the inner header reaches the source two includes away.
printf '\n// a comment\n' >>inner.h
commit_at 11 'inner header commented'
build
expect 0 "1 sources changed" "harmless change at depth two" HEAD~1

# The planted fault: inner.h drops <vector>, then an unrelated commit follows.
sed -i '/<vector>/d' inner.h
commit_at 11 'inner header drops vector'
echo 'int more() { return 3; }' >>other.cpp
commit_at 12 'unrelated'
build  # the batch still compiles: first.cpp brought <vector> in
expect 0 "1 sources changed" "the last commit alone misses it" HEAD~1
expect 1 "2 sources changed" "from the base the push started from" "$base"
expect 1 "2 sources changed since ${base:0:7}" "from the newest commit older than a session"
# A history with no commit that old: every source.
git checkout -q --orphan young && commit_at 12 young
expect 1 "every source compiled" "with no commit older than a session"
git checkout -q master 2>/dev/null || git checkout -q main
# Mended: nothing is left to find.
printf '#include <vector>\n#include "outer.h"\nstd::vector<int> leaner() { return {one()}; }\n' >leaner.cpp
commit_at 13 'leaner includes what it uses'
build
expect 0 "1 sources changed" "after the mend, the last commit" HEAD~1
expect 0 "2 sources changed since ${base:0:7}" "after the mend, the whole session"
[ "$fails" -eq 0 ] && echo "check-optimised: every case as expected"
exit "$fails"

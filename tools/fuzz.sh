#!/bin/sh
# Builds the reply-parser fuzzer with clang and runs it for a short while per
# parser. Without clang it says so and succeeds: fuzzing is an extra, not a gate.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang not found, skipped"
    exit 0
fi
build="$here/build/fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKV_FUZZ=ON -DKV_WITH_QT=OFF -DKV_TESTS=OFF >/dev/null
nice cmake --build "$build" -j1 --target fuzz_replies
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# The first input byte selects the parser: 0 RTU, 1 ASCII, 2 MBAP, 3 PDU and TelNet.
for parser in 0 1 2 3; do
    mkdir -p "$work/corpus$parser"
    for head in 0 1 2 3 4 5 6 7 8 9 10 11; do
        printf "$(printf '\\%03o' $(( head * 4 + parser )))" > "$work/corpus$parser/seed$head"
    done
    echo "fuzz: parser $parser for ${seconds}s"
    "$build/tarquel/fuzz_replies" -max_total_time="$seconds" -max_len=600 -print_final_stats=0 \
        -artifact_prefix="$work/" "$work/corpus$parser" 2>&1 | tail -n 2
done
echo "fuzz: no crash"

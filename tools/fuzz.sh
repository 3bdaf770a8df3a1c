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
# Crashing inputs are kept where the next person can replay them.
artifacts="$build/artifacts"
mkdir -p "$artifacts"
failed=0
# The first input byte selects the parser: 0 RTU, 1 ASCII, 2 MBAP, 3 PDU and TelNet.
for parser in 0 1 2 3; do
    mkdir -p "$work/corpus$parser"
    for head in 0 1 2 3 4 5 6 7 8 9 10 11; do
        printf "$(printf '\\%03o' $(( head * 4 + parser )))" > "$work/corpus$parser/seed$head"
    done
    echo "fuzz: parser $parser for ${seconds}s"
    if ! "$build/tarquel/fuzz_replies" -max_total_time="$seconds" -max_len=600 -print_final_stats=0 \
        -artifact_prefix="$artifacts/" "$work/corpus$parser" >"$work/log$parser" 2>&1; then
        grep -A 12 -E "ERROR|runtime error|deadly signal" "$work/log$parser" | head -n 40
        tail -n 3 "$work/log$parser"
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "fuzz: CRASH (inputs in $artifacts; replay with $build/tarquel/fuzz_replies FILE)"
    exit 1
fi
echo "fuzz: no crash"

#!/bin/sh
# Builds the fuzzers with clang and runs each for a short while: the library's
# reply parsers (no Qt) and the readers of the stored files (documents, the
# settings file, configuration files, forms with their items, and register words and typed values
# in every display format; these need Qt core, so they get their
# own build with Qt on). Every fuzzer has ASan and UBSan, and UBSan does not
# recover: a signed overflow fails like a crash. Without clang it says so and
# succeeds: fuzzing is an extra, not a gate.
#   FUZZ_SECONDS       seconds per reply parser (default 20)
#   FILE_FUZZ_SECONDS  seconds per file reader (default 20)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
file_seconds=${FILE_FUZZ_SECONDS:-20}
if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang not found, skipped"
    exit 0
fi
build="$here/build/fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKV_FUZZ=ON -DKV_WITH_QT=OFF -DKV_TESTS=OFF >/dev/null
nice cmake --build "$build" -j1 --target fuzz_replies
files="$here/build/fuzz-files"
CC=clang CXX=clang++ cmake -S "$here" -B "$files" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKV_FUZZ=ON -DKV_WITH_QT=ON -DKV_TESTS=OFF >/dev/null
nice cmake --build "$files" -j1 --target fuzz_document fuzz_settings fuzz_configuration fuzz_form fuzz_values fuzz_seeds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# Crashing inputs are kept where the next person can replay them.
artifacts="$build/artifacts"
mkdir -p "$artifacts"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}:halt_on_error=1"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/tools/fuzz-lsan.supp"
export QT_QPA_PLATFORM=offscreen
failed=0

# run NAME BINARY CORPUS SECONDS MAXLEN
run() {
    echo "fuzz: $1 for ${4}s"
    if ! nice "$2" -max_total_time="$4" -max_len="$5" -print_final_stats=0 \
        -artifact_prefix="$artifacts/$1-" "$3" >"$work/log-$1" 2>&1; then
        grep -A 12 -E "ERROR|runtime error|deadly signal" "$work/log-$1" | head -n 40
        tail -n 3 "$work/log-$1"
        echo "fuzz: $1 FAILED (replay with $2 FILE)"
        failed=1
    fi
}

# The first input byte selects the parser: 0 RTU, 1 ASCII, 2 MBAP, 3 PDU and TelNet.
for parser in 0 1 2 3; do
    mkdir -p "$work/corpus$parser"
    for head in 0 1 2 3 4 5 6 7 8 9 10 11; do
        printf "$(printf '\\%03o' $(( head * 4 + parser )))" > "$work/corpus$parser/seed$head"
    done
    run "parser$parser" "$build/tarquel/fuzz_replies" "$work/corpus$parser" "$seconds" 600
done

# The file readers start from the files the file tests build.
"$files/fuzz_seeds" "$work/seeds"
for reader in document settings configuration form; do
    run "$reader" "$files/fuzz_$reader" "$work/seeds/$reader" "$file_seconds" 4096
done

# Register words in every display format, and typed values of every format
# (first byte the format, then function and quantity, then the words or the text).
mkdir -p "$work/values"
printf '\034\002\010KESTROV64 SN-0042' >"$work/values/text"
printf '\014\002\004\102\366\351\171-2.5' >"$work/values/float"
printf '\030\002\00418446744073709551615' >"$work/values/uint64"
run values "$files/fuzz_values" "$work/values" "$file_seconds" 1024

if [ "$failed" -ne 0 ]; then
    echo "fuzz: CRASH (inputs in $artifacts)"
    exit 1
fi
echo "fuzz: no crash"

#!/bin/sh
# Builds the fuzzers with clang and runs each for a short while, one for every
# reader of outside input: the library's reply parsers and kvsim's request
# parsers (no Qt), then, in a build with Qt, the readers of the stored files
# (documents, the settings file, configuration files, forms with their items),
# test scripts with the frames built from them and the replies checked against
# them, connection URLs, register pattern files, the lock-password field, and
# the capture and pcapng writers fed hostile records, and register words and
# typed values in every display format. Every fuzzer has ASan and
# UBSan, and UBSan does not recover: a signed overflow fails like a crash. An
# input that takes longer than its time limit fails the run as a hang. Without
# clang it says so and succeeds: fuzzing is an extra, not a gate.
#   FUZZ_SECONDS        seconds per target (default 5; ./test runs every target)
#   FILE_FUZZ_SECONDS   seconds per Qt target (default FUZZ_SECONDS)
#   FUZZ_INPUT_SECONDS  time limit of one input (default 10)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-5}
file_seconds=${FILE_FUZZ_SECONDS:-$seconds}
input_seconds=${FUZZ_INPUT_SECONDS:-10}
if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang not found, skipped"
    exit 0
fi
build="$here/build/fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKV_FUZZ=ON -DKV_WITH_QT=OFF -DKV_TESTS=OFF >/dev/null
nice cmake --build "$build" -j1 --target fuzz_replies fuzz_requests
files="$here/build/fuzz-files"
CC=clang CXX=clang++ cmake -S "$here" -B "$files" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKV_FUZZ=ON -DKV_WITH_QT=ON -DKV_TESTS=OFF >/dev/null
nice cmake --build "$files" -j1 --target fuzz_document fuzz_settings fuzz_configuration fuzz_form fuzz_script fuzz_devicescan \
    fuzz_url fuzz_pattern fuzz_verifier fuzz_capture fuzz_values fuzz_seeds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# Crashing inputs are kept where the next person can replay them.
artifacts="$build/artifacts"
mkdir -p "$artifacts"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}:halt_on_error=1"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/tools/fuzz-lsan.supp"
export QT_QPA_PLATFORM=offscreen
failed=0

# run NAME BINARY CORPUS SECONDS MAXLEN [INPUT_SECONDS]
run() {
    echo "fuzz: $1 for ${4}s"
    if ! nice "$2" -max_total_time="$4" -max_len="$5" -timeout="${6:-$input_seconds}" -print_final_stats=0 \
        -artifact_prefix="$artifacts/$1-" "$3" >"$work/log-$1" 2>&1; then
        grep -A 12 -E "ERROR|runtime error|deadly signal|ALARM" "$work/log-$1" | head -n 40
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

# The other readers start from a few inputs of their own.
# seed TARGET NAME: stdin becomes one starting input of TARGET.
seed() {
    mkdir -p "$work/corpus-$1"
    cat > "$work/corpus-$1/$2"
}
# kvsim: the first byte picks the parser (0 RTU, 1 ASCII, 2 Modbus/TCP,
# 3 TelNet, 4 control lines, 5 modem), the second the reply faults.
printf '\000\000\001\003\000\000\000\002\304\013' | seed requests rtu
printf '\001\000:010300000002FA\r\n' | seed requests ascii
printf '\002\000\000\001\000\000\000\006\001\003\000\000\000\002' | seed requests mbap
printf '\003\000\377\375\001\001\003\000\000\000\002\304\013' | seed requests telnet
printf '\004\000fault quantity 7 next=2\nset hr 1 5\nget hr 1\nunit 3\nstats\n' | seed requests control
printf '\005\000ATZ\rATDT123\r\001\003\000\000\000\002\304\013' | seed requests modem
# Scripts: framing byte (0 RTU, 1 TCP, 2 ASCII), script length / 16, script, reply.
printf '\000\004Read regs,1,3,0x10,4,0x00020001,0x00040003,%%5\nWrite,1,16,100,3,\\\n,0x00020001,5,R\n' \
    | seed script rtu
printf '\002\002Bits,1,1,1,8,0x49,\n// c\nEND\n:01010149B4\r\n' | seed script ascii
# Device scan replies: framing and probe byte, slave, reply (RTU read, TCP id, ASCII report).
printf '\000\001\001\003\002\000\001\171\204' | seed devicescan read
printf '\007\001\001\053\016\001\001\000\000\003\000\003abc\001\001x\002\0011\000\000' | seed devicescan id
printf '\005\001:0111020FFFDE\r\n' | seed devicescan report
printf 'tcp://[fe80::1%%25eth0]:502?timeout=300&name=Line%%201' | seed url tcp6
printf 'tls://plc:802?cert=/a.crt&key=/a.key&ca=/ca.crt' | seed url tls
printf 'daniel-ascii:/dev/ttyUSB0?baud=9600&parity=E&data=7&stop=1' | seed url serial
printf '\014Kestrov 1.01' | seed pattern words
head -c 120 /dev/zero >> "$work/corpus-pattern/words"
printf '\016Kestrov 1.01FP' | seed pattern floats
head -c 240 /dev/zero >> "$work/corpus-pattern/floats"
printf '$pbkdf2-sha256$1000$AAAAAAAAAAAAAAAAAAAAAA==$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=' | seed verifier verifier
printf 'open sesame' | seed verifier plain
head -c 64 /dev/zero | seed capture zeros
run requests "$build/sim/fuzz_requests" "$work/corpus-requests" "$seconds" 1024
for target in script devicescan url pattern capture; do
    run "$target" "$files/fuzz_$target" "$work/corpus-$target" "$file_seconds" 4096
done
# The most a stored verifier may ask for takes well under a second; one that
# asked for seconds per unlock attempt would fail here.
run verifier "$files/fuzz_verifier" "$work/corpus-verifier" "$file_seconds" 4096 3

# Register words in every display format, and typed values of every format
# (first byte the format, then function and quantity, then the words or the text).
mkdir -p "$work/corpus-values"
printf '\034\002\010KESTROV64 SN-0042' >"$work/corpus-values/text"
printf '\014\002\004\102\366\351\171-2.5' >"$work/corpus-values/float"
printf '\030\002\00418446744073709551615' >"$work/corpus-values/uint64"
run values "$files/fuzz_values" "$work/corpus-values" "$file_seconds" 1024

if [ "$failed" -ne 0 ]; then
    echo "fuzz: CRASH (inputs in $artifacts)"
    exit 1
fi
echo "fuzz: no crash"

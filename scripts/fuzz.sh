#!/usr/bin/env bash
# Builds every fuzz target with clang-16's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs all of them in parallel for SECONDS each (default
# 60), starting from fuzz/corpus/<target>/. New inputs that add coverage are merged into
# that corpus (-merge=1, so it stays small); VELTRO_FUZZ_MERGE=0 leaves it as it is. An
# input that crashes or breaks an invariant lands in fuzz/crashes/, beside a .replay file
# holding the one-line command that replays it. Exits non-zero when any target failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${VELTRO_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${VELTRO_JOBS:-$(nproc)}  # build jobs

[ -n "${VELTRO_DEPS_CHECKED:-}" ] || "$root/scripts/install-deps.sh"
if ! command -v clang++-16 >/dev/null; then
    echo "fuzz: clang++-16 is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

targets=()
for folder in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$folder")"); done

CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELTRO_LIBFUZZER=ON -DVELTRO_SANITIZE=address,undefined \
    -DVELTRO_BUILD_GUI=OFF -DVELTRO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target "${targets[@]/#/fuzz_}"

# Inputs stay small (-max_len); a target that needs a large file makes it from a small input.
work="$build/fuzz-work"
crashes="$root/fuzz/crashes"
mkdir -p "$crashes"
started="$work/started"
mkdir -p "$work" && touch "$started"
declare -A pid
for t in "${targets[@]}"; do
    mkdir -p "$work/$t"
    # New inputs go to the working folder; the kept corpus changes only by the merge below.
    "$build/bin/fuzz_$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$crashes/$t-" "$work/$t" "$root/fuzz/corpus/$t" >"$work/$t.log" 2>&1 &
    pid[$t]=$!
done

failed=()
for t in "${targets[@]}"; do
    if wait "${pid[$t]}"; then status=ok; else status=FAILED; failed+=("$t"); fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -1)
    echo "fuzz: $t: ${runs:-?} executions, $status"
done

for t in "${failed[@]}"; do
    echo "== fuzz: $t failed; the end of its log:"
    grep -v '^#' "$work/$t.log" | tail -25
    # Only what this run found; the folder also keeps earlier findings.
    find "$crashes" -maxdepth 1 -type f -name "$t-*" ! -name '*.replay' -newer "$started" |
        while read -r input; do
            line="$build/bin/fuzz_$t $input"
            echo "$line" >"$input.replay"
            echo "replay: $line"
        done
done

if [ "${VELTRO_FUZZ_MERGE:-1}" != 0 ]; then
    for t in "${targets[@]}"; do
        "$build/bin/fuzz_$t" -merge=1 "$root/fuzz/corpus/$t" "$work/$t" >"$work/$t.merge.log" 2>&1 ||
            echo "fuzz: merging the corpus of $t failed (see $work/$t.merge.log)"
    done
fi

[ ${#failed[@]} -eq 0 ]

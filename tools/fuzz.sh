#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset) and runs each for a fixed time,
# starting from its seed corpus in tests/fuzz/corpus. Any finding (a crash, a
# sanitizer report, a leak, a broken property, a hang) fails the run, and its
# reproducer is printed.
#
#   bash tools/fuzz.sh                       every target, 20 s each
#   VELMORIA_FUZZ_SECONDS=600 bash tools/fuzz.sh minisign
#                                            one target, for longer
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${VELMORIA_FUZZ_SECONDS:-20}"
all_targets=(settings_json release_manifest semantic_version minisign package_unpack utf8_paths
             windows_arguments hand_over_text)
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=("${all_targets[@]}")
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

bin="$PWD/build/fuzz/tests/fuzz"
work="$PWD/build/fuzz/runs"
mkdir -p "$work"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# libFuzzer keeps inputs within 4096 bytes, or its longest seed, and lets the
# limit grow only a few bytes at a time: the JSON readers are given the whole
# length at once (-len_control=0), so that they meet texts deep and long enough
# to overflow a stack that recursed per level.
max_len_of() {
  case $1 in
    settings_json | release_manifest) echo 1048576 ;;
    *) echo 0 ;;
  esac
}

failed=()
report() {
  local target=$1 log=$2 findings=$3
  echo "-- $target found a fault; the end of its log:"
  tail -n 80 "$log"
  local input
  for input in "$findings"/*; do
    [ -e "$input" ] || continue
    echo "-- reproducer $input (Base64):"
    base64 "$input"
    echo "-- run it again with: $bin/fuzz_$target $input"
  done
  failed+=("$target")
}

# The 1 MiB manifest of many keys is read once, as one input: a reader that
# turned quadratic would hang here, which the time-out below reports.
if [[ " ${targets[*]} " == *" release_manifest "* ]]; then
  many_keys="$work/many-key-manifest.json"
  python3 tests/fuzz/many_key_manifest.py >"$many_keys"
  mkdir -p "$work/release_manifest/findings"
  if ! "$bin/fuzz_release_manifest" -timeout=10 \
    -artifact_prefix="$work/release_manifest/findings/" "$many_keys" \
    >"$work/many-key-manifest.log" 2>&1; then
    report release_manifest "$work/many-key-manifest.log" "$work/release_manifest/findings"
  fi
fi

for target in "${targets[@]}"; do
  seeds="tests/fuzz/corpus/$target"
  corpus="$work/$target/corpus"
  findings="$work/$target/findings"
  log="$work/$target/log"
  if [ ! -x "$bin/fuzz_$target" ] || [ ! -d "$seeds" ]; then
    echo "no fuzz target or seed corpus named $target" >&2
    exit 2
  fi
  mkdir -p "$corpus" "$findings"
  rm -f "$findings"/*
  started=$SECONDS
  # New inputs go to the first folder (in the build tree); the seeds are read only.
  length=()
  if [ "$(max_len_of "$target")" -gt 0 ]; then
    length=(-max_len="$(max_len_of "$target")" -len_control=0)
  fi
  if "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${length[@]}" \
    -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1; then
    echo "$target: $(grep -Eo 'Done [0-9]+ runs' "$log" | tail -n 1 | cut -d' ' -f2) runs" \
      "in $((SECONDS - started)) s, no finding"
  else
    report "$target" "$log" "$findings"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi

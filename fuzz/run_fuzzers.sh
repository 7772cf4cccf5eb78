#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on)
# and runs each for a fixed time on its committed seed corpus (and fuzz/<target>.dict, when
# there is one). The inputs kept in fuzz/regressions/<target>/ are replayed first; each must
# pass.
#
# Usage: fuzz/run_fuzzers.sh [SECONDS_PER_TARGET] [TARGET...]
#   SECONDS_PER_TARGET  default 45 (or FUZZ_SECONDS)
#   TARGET              text_file, host_text, file_names, key_script, terminal_input, editor
#                       (default: all
#                       that built)
# Environment:
#   FUZZ_BUILD_DIR  build directory (default build-fuzz in the repository)
#   FUZZ_WORK_DIR   where the grown corpora and crash inputs go (default $FUZZ_BUILD_DIR/work);
#                   the committed corpus is only read
#   FUZZ_JOBS       parallel fuzzing processes per target (default 1)
# A crash, a leak or a timeout stops the script with status 1 and names the input that did it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-${FUZZ_SECONDS:-45}}"
shift || true
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
work="${FUZZ_WORK_DIR:-$build/work}"
jobs="${FUZZ_JOBS:-1}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DEDIT_FUZZ=ON -DEDIT_BENCH=OFF \
  -DEDIT_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(text_file host_text file_names key_script terminal_input editor)
fi

# The longest input each target takes: the editor's is a 4 KiB file and 2000 keys.
max_len() {
  case "$1" in
    file_names) echo 200 ;;
    editor) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

parallel=()
if [ "$jobs" -gt 1 ]; then parallel=(-jobs="$jobs" -workers="$jobs"); fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for t in "${targets[@]}"; do
  bin="$build/fuzz/edit_fuzz_$t"
  mkdir -p "$work/$t"
  if ! cmake --build "$build" -j"$(nproc)" --target "edit_fuzz_$t" >"$work/$t/build.log" 2>&1; then
    if grep -q "No rule to make target\|unknown target" "$work/$t/build.log"; then
      echo "== $t: no such target yet (its layer is missing), skipped"
    else
      echo "== $t: build FAILED, see $work/$t/build.log"
      status=1
    fi
    continue
  fi
  mkdir -p "$work/$t/corpus" "$work/$t/crashes"
  regressions="$root/fuzz/regressions/$t"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "== $t: replaying fuzz/regressions/$t"
    if ! "$bin" -runs=1 "$regressions"/* >"$work/$t/regressions.log" 2>&1; then
      echo "   a regression input fails; see $work/$t/regressions.log"
      status=1
      continue
    fi
  fi
  dict=()
  if [ -f "$root/fuzz/$t.dict" ]; then dict=(-dict="$root/fuzz/$t.dict"); fi
  echo "== $t: fuzzing for ${seconds}s"
  if "$bin" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 "${parallel[@]}" "${dict[@]}" \
    -artifact_prefix="$work/$t/crashes/" "$work/$t/corpus" "$root/fuzz/corpus/$t" \
    >"$work/$t/fuzz.log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' \
      "$work/$t/fuzz.log" | sed 's/^/   /' || true
  else
    echo "   FAILED: see $work/$t/fuzz.log; inputs in $work/$t/crashes/:"
    ls "$work/$t/crashes/" | sed 's/^/     /'
    status=1
  fi
done
exit $status

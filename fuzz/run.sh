#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ and runs each for a bounded time.
#
#   fuzz/run.sh [SECONDS] [TARGET...]      default: 60 s each, all targets
#   fuzz/run.sh --build-only
#
# Targets: input_reader, number_fields, run, ablate_file (fuzz/<target>_fuzzer.cpp). The program's own
# sources are those of the layers the program links (core/ to app/, without app/main.cpp),
# compiled here with -fsanitize=fuzzer-no-link,address,undefined and the same
# floating-point flags as the normal build. Build output goes to $FUZZ_BUILD_DIR (default
# build-fuzz). Each run starts from the seeds in fuzz/corpus/<target>/ and keeps what it
# finds in $FUZZ_BUILD_DIR/corpus/<target>/, so the seed corpus in the repository is only
# read; a crashing input lands in $FUZZ_BUILD_DIR/artifacts/. Exits non-zero when a
# target finds anything. FUZZ_CXX overrides the compiler (default clang++), FUZZ_JOBS the
# number of parallel compilations (default: the processors).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"  # absolute: the run target changes its working directory
cxx="${FUZZ_CXX:-clang++}"
all_targets=(input_reader number_fields run ablate_file)

build_only=0
seconds=60
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
elif [ -n "${1:-}" ] && [ "$1" -eq "$1" ] 2>/dev/null; then
  seconds="$1"
  shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

# The version that --version prints, as the CMake project states it.
version="$(sed -n 's/^project(dravenkoltar VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
# Bit-for-bit arithmetic as in the normal build; floating-point division by zero gives
# INF and NaN here and is not reported.
flags=(-std=c++20 -O1 -g -ffp-contract=off -fno-omit-frame-pointer -I"$root"
       -fsanitize=address,undefined -fno-sanitize=float-divide-by-zero
       -fno-sanitize-recover=all -DDK_VERSION="\"$version\"")

# The sources of the program's layers (every library the program links), without its main.
mapfile -t sources < <(cd "$root" && ls core/*.cpp input/*.cpp model/*.cpp isotopes/*.cpp \
                         report/*.cpp run/*.cpp app/*.cpp | grep -v '^app/main\.cpp$')
# The diffusion-ablation model's file reader, which needs core alone.
sources+=(ablate/ablate_file.cpp)
[ ${#sources[@]} -gt 0 ] || { echo "fuzz: no sources found" >&2; exit 1; }

mkdir -p "$out/obj"
jobs="${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}"
export DK_FUZZ_OUT="$out"
objects=()
for src in "${sources[@]}"; do objects+=("$out/obj/$(echo "$src" | tr / _).o"); done
# Compile the library once, in parallel, then link each target against it.
printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -I{} sh -c 'src="$1"; shift
    exec "$@" -c "$0/$src" -o "$DK_FUZZ_OUT/obj/$(echo "$src" | tr / _).o"' \
    "$root" {} "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link

pids=()
for t in "${all_targets[@]}"; do
  "$cxx" "${flags[@]}" -fsanitize=fuzzer "$root/fuzz/${t}_fuzzer.cpp" "${objects[@]}" \
    -o "$out/${t}_fuzzer" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
echo "fuzz: built ${all_targets[*]} in $out"
[ "$build_only" -eq 0 ] || exit 0

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/artifacts"
  # No single input may take more than 10 s (nothing in the program iterates).
  extra=(-timeout=10)
  # The run target's failure reports on standard error are expected; hide them.
  [ "$t" = run ] && extra+=(-close_fd_mask=2)
  # The fields use 8 bytes and at most 21 more.
  [ "$t" = number_fields ] && extra+=(-max_len=32)
  echo "fuzz: $t for ${seconds}s"
  if ! "$out/${t}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$out/artifacts/$t-" "${extra[@]}" \
       "$out/corpus/$t" "$root/fuzz/corpus/$t" > "$out/$t.log" 2>&1; then
    echo "fuzz: $t FOUND A FAILURE (log: $out/$t.log)"
    tail -n 40 "$out/$t.log"
    status=1
  else
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$out/$t.log" || true
    echo "fuzz: $t passed"
  fi
done
exit "$status"

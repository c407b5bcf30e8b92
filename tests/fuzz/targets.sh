# The fuzz targets and each one's options, for run_fuzzers.sh and explore.sh (sourced).
#   fuzz_targets                   the targets, in the order they run
#   fuzz_options TARGET HERE       -max_len and dictionary of TARGET (HERE: tests/fuzz)
#   fuzz_runs TARGET               the runs of CI's fixed exploration: about 15 s each on
#                                  an unloaded core, so the whole step stays under 2 minutes
# shellcheck disable=SC2034  # used by the scripts that source this one
fuzz_targets="fuzz_numbers fuzz_line_reader fuzz_statements fuzz_fast_paths fuzz_run fuzz_quick_look"

fuzz_options() {
  case $1 in
    fuzz_numbers) echo "-max_len=256 -dict=$2/numbers.dict" ;;
    fuzz_line_reader) echo "-max_len=4096 -dict=$2/lwm.dict" ;;
    fuzz_statements) echo "-max_len=1024 -dict=$2/lwm.dict" ;;
    fuzz_fast_paths) echo "-max_len=128 -dict=$2/lwm.dict" ;;
    fuzz_run) echo "-max_len=4096 -dict=$2/lwm.dict" ;;
    fuzz_quick_look) echo "-max_len=4096 -dict=$2/lwm.dict" ;;
  esac
}

fuzz_runs() {
  case $1 in
    fuzz_numbers) echo 750000 ;;
    fuzz_line_reader) echo 3000 ;;
    fuzz_statements) echo 120000 ;;
    fuzz_fast_paths) echo 1800000 ;;
    fuzz_run) echo 15000 ;;
    fuzz_quick_look) echo 15000 ;;
  esac
}

# The build's folder of the fuzz_* executables (the build directory, or its tests/fuzz).
fuzz_bin_dir() {
  if [ -x "$1/tests/fuzz/fuzz_numbers" ]; then echo "$1/tests/fuzz"; else echo "$1"; fi
}

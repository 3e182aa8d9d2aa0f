#!/usr/bin/env bash
# Installs what is missing, builds, starts a private Firebird server on the loopback address
# for the server tests, runs every test, and stops the server again.
#
#   bash scripts/test.sh              the build in build/
#   bash scripts/test.sh --sanitize   a build with AddressSanitizer and UndefinedBehaviorSanitizer
#                                     in build-asan/; any finding fails its test
#
# A server that does not start fails the run. Every skipped test is listed with its reason;
# with VURIDO_REQUIRE_ALL=1 (CI sets it) a skip fails the run. The server's folder, with its
# logs, is BUILD/fbserver and stays after the run. VURIDO_FB_PORT picks its port (3051).
set -euo pipefail
# Started with a bare environment (env -i), bash searches its own default path but exports
# none, and the tests' programs then find nothing by name: export the path bash uses.
export PATH
cd "$(dirname "$0")/.."
build=build
build_flags=()
case "${1:-}" in
  "") ;;
  --sanitize) build=build-asan; build_flags=(--sanitize) ;;
  *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
esac
bash scripts/setup.sh

reports="$PWD/$build/sanitizer-reports"
if [ "$build" = build-asan ]; then
  # Every process (tests and the programs they start) writes its findings to a file of its own
  # in $reports, so a finding in a program whose exit a test does not check still fails the run.
  # Firebird's and the system libraries' own leaks are listed, each with what it is, in the
  # suppression file.
  rm -rf "$reports"; mkdir -p "$reports"
  # intercept_tls_get_addr=0: the runtime's own record of the thread-local blocks of loaded
  # modules goes stale when the plug-in is unloaded, and the leak check then crashes reading it
  # ("Tracer caught signal 11"); without it the check reads the threads' stacks and static
  # thread-local storage only.
  export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:intercept_tls_get_addr=0"
  export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
fi

bash scripts/build.sh "${build_flags[@]}"

srv="$PWD/$build/fbserver"
port=${VURIDO_FB_PORT:-3051}
trap 'bash scripts/fbserver.sh stop "$srv"' EXIT
if ! server_env=$(bash scripts/fbserver.sh start "$srv" "$port"); then
  echo "test: the private Firebird server did not start on 127.0.0.1:$port (logs in $srv); no test run" >&2
  exit 1
fi
eval "$server_env"
export VURIDO_FB_SERVER ISC_PASSWORD

status=0
junit="$PWD/$build/ctest-junit.xml"
ctest --test-dir "$build" --output-on-failure -j"${VURIDO_JOBS:-$(nproc)}" --timeout 600 \
  --output-junit "$junit" || status=$?
python3 scripts/skipped-tests.py "$junit" || status=1
if [ -d "$reports" ] && [ -n "$(ls -A "$reports")" ]; then
  for f in "$reports"/*; do echo "--- $f"; cat "$f"; done
  echo "test: the sanitizers reported findings (above, and in $reports)" >&2
  status=1
fi
exit "$status"

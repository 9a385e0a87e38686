# The two commands of the README:
#   make run    builds the viewer and opens the bundled demo site
#   make test   builds everything from a clean tree and runs every test
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan

.PHONY: all build run test unit asan terminal fuzz-short fuzz valgrind bench clean

all: build

build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Only the viewer and what it needs: no test, no benchmark (nor GoogleTest).
run:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target quenlow
	./$(BUILD)/quenlow data/demo/index.htm

# Everything from nothing: a fresh build tree, the unit and whole-program
# tests, the same under AddressSanitizer and UBSan, the real-terminal tests
# and a short bounded run of every fuzzer.
test:
	rm -rf $(BUILD) $(ASAN)
	$(MAKE) build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --no-tests=error -LE terminal
	@command -v screen >/dev/null 2>&1 || { apt-get update -qq >/dev/null 2>&1; \
	  apt-get install -y -qq screen >/dev/null 2>&1; } || echo "GNU screen not installed: its walk is skipped"
	ctest --test-dir $(BUILD) -j 4 --output-on-failure --no-tests=error -L terminal
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BENCH=OFF
	cmake --build $(ASAN) -j $(JOBS)
	ctest --test-dir $(ASAN) -j $(JOBS) --output-on-failure --no-tests=error -LE terminal
	@if [ -x tests/fuzz/run_short.sh ]; then tests/fuzz/run_short.sh; fi

# Longer fuzzing: every harness at once for FUZZ_SECONDS (default 30 min),
# the grown corpus kept in build-fuzz/corpus for the next run; findings in
# build-fuzz/findings. One harness: make fuzz FUZZ_HARNESS=fuzz_document
FUZZ_SECONDS ?= 1800
FUZZ_HARNESS ?=
fuzz:
	tests/fuzz/run_short.sh $(FUZZ_SECONDS) $(FUZZ_HARNESS)

# The whole-program suite and two runs of the viewer over a 10 MB page under
# valgrind's memcheck (the huge sparse-file cases are left out: they read
# 2e9 bytes each, hours under valgrind). With its output not a terminal the
# viewer reads no key: it writes the page to standard output, as in a pipe.
# On a terminal of its own it is typed the bytes a terminal sends for PgDn,
# PgDn, Tab, Tab, End, PgUp and Esc; memcheck's report goes to
# $(VALGRIND_BUILD)/valgrind-keys.log.
# It runs a build of its own, linked against the shared libraries: memcheck
# cannot replace malloc in a static program.
VALGRIND_BUILD := build-valgrind
valgrind:
	cmake -S . -B $(VALGRIND_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_STATIC=OFF -DQV_BENCH=OFF
	cmake --build $(VALGRIND_BUILD) -j $(JOBS) --target quenlow quenlow_tests
	valgrind --error-exitcode=9 --leak-check=full --errors-for-leak-kinds=definite \
	  ./$(VALGRIND_BUILD)/quenlow_tests --gtest_filter='-ReliabilityInput.Sparse*:ReliabilityInput.Piece*:ReliabilityLoad.Giga*:LayoutBulk.*'
	python3 -c "import sys; sys.stdout.write('<html><title>Big</title><body>' + ''.join('<p>Paragraph %d <b>bold</b> &amp; &#1040; <a href=\"#a%d\">link</a> words to fill the line.<a name=\"a%d\"></a>\n' % (i, i, i) for i in range(60000)) + '</body></html>')" > $(VALGRIND_BUILD)/valgrind-big.htm
	valgrind --error-exitcode=9 --leak-check=full --errors-for-leak-kinds=definite \
	  ./$(VALGRIND_BUILD)/quenlow $(VALGRIND_BUILD)/valgrind-big.htm </dev/null >/dev/null
	tools/run_in_terminal.py '\033[6~\033[6~\t\t\033[F\033[5~\033' \
	  valgrind -q --error-exitcode=9 --leak-check=full --errors-for-leak-kinds=definite \
	  --log-file=$(VALGRIND_BUILD)/valgrind-keys.log ./$(VALGRIND_BUILD)/quenlow $(VALGRIND_BUILD)/valgrind-big.htm \
	  || { cat $(VALGRIND_BUILD)/valgrind-keys.log; exit 1; }

fuzz-short:
	tests/fuzz/run_short.sh 60

bench: build
	bench/run.sh

clean:
	rm -rf $(BUILD) $(ASAN) build-fuzz $(VALGRIND_BUILD)

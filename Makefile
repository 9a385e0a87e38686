# The two commands of the README:
#   make run    builds the viewer and opens the bundled demo site
#   make test   builds everything from a clean tree and runs every test
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan

.PHONY: all build run test unit asan terminal fuzz-short fuzz bench clean

all: build

build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quenlow data/demo/index.htm

# Everything from nothing: a fresh build tree, the unit and whole-program
# tests, the same under AddressSanitizer and UBSan, the real-terminal tests
# and a short bounded run of every fuzzer.
test:
	rm -rf $(BUILD) $(ASAN)
	$(MAKE) build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure -LE terminal
	ctest --test-dir $(BUILD) -j 4 --output-on-failure -L terminal
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BENCH=OFF
	cmake --build $(ASAN) -j $(JOBS)
	ctest --test-dir $(ASAN) -j $(JOBS) --output-on-failure -LE terminal
	@if [ -x tests/fuzz/run_short.sh ]; then tests/fuzz/run_short.sh; fi

# Longer fuzzing: every harness at once for FUZZ_SECONDS (default 30 min),
# the grown corpus kept in build-fuzz/corpus for the next run; findings in
# build-fuzz/findings. One harness: make fuzz FUZZ_HARNESS=fuzz_document
FUZZ_SECONDS ?= 1800
FUZZ_HARNESS ?=
fuzz:
	tests/fuzz/run_short.sh $(FUZZ_SECONDS) $(FUZZ_HARNESS)

fuzz-short:
	tests/fuzz/run_short.sh 60

bench: build
	bench/run.sh

clean:
	rm -rf $(BUILD) $(ASAN) build-fuzz

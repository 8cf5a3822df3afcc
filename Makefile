# Vorl: the two commands that set up a fresh machine and do the work.
#   make demo   bootstrap, build, render the demo phrase to build/vorl-demo.wav
#   make test   bootstrap, build, run every test
#   make bench  bootstrap, build, time the instrument and each stage
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all bootstrap configure build demo test bench clean

all: build

bootstrap:
	@scripts/bootstrap.sh

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVORL_BUILD_TESTS=ON \
		-DVORL_JUCE_DIR="$$(scripts/bootstrap.sh --juce-dir)" >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

demo: build
	@$(BUILD_DIR)/vorl-render -o $(BUILD_DIR)/vorl-demo.wav
	@echo "Demo written to $(BUILD_DIR)/vorl-demo.wav"

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

bench: build
	@$(BUILD_DIR)/vorl_bench --benchmark_counters_tabular=true

clean:
	@rm -rf $(BUILD_DIR)

# Vorl: the two commands that set up a fresh machine and do the work.
#   make demo   bootstrap, build, render the demo phrase to build/vorl-demo.wav
#   make test   bootstrap, build, run every test
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all bootstrap configure build demo test clean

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

clean:
	@rm -rf $(BUILD_DIR)

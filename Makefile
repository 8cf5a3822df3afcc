# Vorl: the two commands that set up a fresh machine and do the work.
#   make demo   bootstrap, build, render the demo phrase to build/vorl-demo.wav
#   make test   bootstrap, build, run every test: unit and integration tests, a soak run, the
#               whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz
#               targets, and the two-thread test under ThreadSanitizer
#   make bench  bootstrap, build, time the instrument and each stage
#   make install  the VST3 and LV2 bundles into ~/.vst3 and ~/.lv2, the application into ~/.local
#   make package  build/vorl_VERSION_amd64.deb for the whole machine, and a .tar.gz of the same
#   make ARCH=arm64 package  the same for 64-bit ARM, cross-built in build-arm64/
#   make arm64-test  cross-build for arm64 and run that tree's tests under qemu (make test ends with it)
#
# ARCH is the Debian architecture to build for, the build machine's own unless told; arm64 is
# cross-built with cmake/aarch64-linux-gnu.cmake and never runs here except under the emulator.
NATIVE_ARCH := $(shell dpkg --print-architecture 2>/dev/null || echo amd64)
ARCH ?= $(NATIVE_ARCH)
ARM64_DIR ?= build-arm64
ifeq ($(ARCH),$(NATIVE_ARCH))
BUILD_DIR ?= build
NATIVE_DIR ?= $(BUILD_DIR)
else ifeq ($(ARCH),arm64)
BUILD_DIR ?= $(ARM64_DIR)
NATIVE_DIR ?= build
BOOTSTRAP_ARGS = --arm64
CROSS_ARGS = -DCMAKE_TOOLCHAIN_FILE="$(CURDIR)/cmake/aarch64-linux-gnu.cmake" -DVORL_NATIVE_BUILD_DIR="$(abspath $(NATIVE_DIR))"
else
$(error ARCH=$(ARCH): Vorl builds for this machine ($(NATIVE_ARCH)) or for arm64)
endif
SAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SOAK_MINUTES ?= 10
FUZZ_SECONDS ?= 60

JUCE_DIR = $$(scripts/bootstrap.sh --juce-dir)
# Sanitizer trees leave out the plug-in bundles, whose build steps load the plug-in uninstrumented.
SANITIZED = -DCMAKE_BUILD_TYPE=Release -DVORL_PLUGIN_FORMATS=Standalone -DVORL_BUILD_BENCHMARKS=OFF

.PHONY: all bootstrap configure build demo test unit-tests soak sanitize tsan arm64-test bench install package \
	native-only clean

all: build

bootstrap:
	@scripts/bootstrap.sh $(BOOTSTRAP_ARGS)

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVORL_BUILD_TESTS=ON \
		-DVORL_JUCE_DIR="$(JUCE_DIR)" $(CROSS_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

# Targets that run what they build, which a cross-built tree cannot do here.
native-only:
	@[ "$(ARCH)" = "$(NATIVE_ARCH)" ] || { echo "make $(MAKECMDGOALS) runs the programs it builds, so not with ARCH=$(ARCH);" \
		"try make ARCH=$(ARCH) package, or make arm64-test"; exit 1; }

demo: native-only build
	@$(BUILD_DIR)/vorl-render -o $(BUILD_DIR)/vorl-demo.wav
	@echo "Demo written to $(BUILD_DIR)/vorl-demo.wav"

test: unit-tests soak sanitize tsan arm64-test

unit-tests: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

soak: native-only build
	@$(BUILD_DIR)/vorl-render --soak $(SOAK_MINUTES)

sanitize: bootstrap
	@CC=clang CXX=clang++ cmake -S . -B $(SAN_DIR) -G Ninja $(SANITIZED) -DVORL_SANITIZE=address,undefined \
		-DVORL_BUILD_FUZZERS=ON -DVORL_JUCE_DIR="$(JUCE_DIR)" >/dev/null
	@cmake --build $(SAN_DIR) --parallel $(JOBS)
	@cd $(SAN_DIR) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --parallel $(JOBS)
	@LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp scripts/run-fuzzers.sh $(SAN_DIR) $(FUZZ_SECONDS)

tsan: bootstrap
	@cmake -S . -B $(TSAN_DIR) -G Ninja $(SANITIZED) -DVORL_SANITIZE=thread -DVORL_JUCE_DIR="$(JUCE_DIR)" >/dev/null
	@cmake --build $(TSAN_DIR) --parallel $(JOBS) --target vorl_concurrency_tests
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(TSAN_DIR)/tests/vorl_concurrency_tests

# The arm64 tree checks its renderer against this machine's, so the native tree is built first.
arm64-test:
	@$(MAKE) --no-print-directory ARCH=$(NATIVE_ARCH) BUILD_DIR=$(NATIVE_DIR) build
	@$(MAKE) --no-print-directory ARCH=arm64 BUILD_DIR=$(ARM64_DIR) NATIVE_DIR=$(NATIVE_DIR) build
	@cd $(ARM64_DIR) && ctest --output-on-failure --parallel $(JOBS)
	@grep -h "equal to the bit" $(ARM64_DIR)/Testing/Temporary/LastTest.log

install: native-only build
	@cmake --install $(BUILD_DIR) --component user --prefix "$(HOME)/.local"

package: build
	@cd $(BUILD_DIR) && cpack

bench: native-only build
	@$(BUILD_DIR)/vorl_bench --benchmark_counters_tabular=true

clean:
	@rm -rf $(BUILD_DIR) $(SAN_DIR) $(TSAN_DIR) $(ARM64_DIR)

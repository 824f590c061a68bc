# The two set-up commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Where `make install` puts the program, its desktop entry and its icon: the user's own menu by
# default; PREFIX=/usr/local (as root) installs it for every user.
PREFIX ?= $(HOME)/.local
# Compiler cache entries name paths relative to the checkout, so every clone of the project (a
# worktree, CI's fresh clone) reuses what another one compiled.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: deps configure build run test bench soak tsan install clean

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run-app $(BUILD_DIR)/src/app/kestovane

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD_DIR)/bench/kestovane_bench --benchmark_out=$(BUILD_DIR)/bench-results.json --benchmark_out_format=json

# Not part of CI: ten minutes quiet and ten busy by default (SOAK_SECONDS=... to change).
soak: build
	scripts/soak $(BUILD_DIR)

# Not part of CI: the streaming tests built with ThreadSanitizer in a folder of their own, and the
# queue, buffer-pool and program-mix tests (real producer, renderer, tap and consumer threads) run
# there; the long single-threaded comparison with the locked reference is left to the normal build.
TSAN_DIR ?= build-tsan
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
	cmake --build $(TSAN_DIR) --target test_streaming -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" QT_QPA_PLATFORM=offscreen $(TSAN_DIR)/tests/streaming/test_streaming \
	  --gtest_filter='BroadcastPCMQueueTest.*:BroadcastPCMBufferPoolTest.*:Queue/*:Sharing/*:ProgramMixTest.*:OnAirMonitorTest.*-*matchesLockedReference*'

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)
	-update-desktop-database $(PREFIX)/share/applications 2>/dev/null

clean:
	rm -rf $(BUILD_DIR)

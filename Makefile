# The two set-up commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench soak clean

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

clean:
	rm -rf $(BUILD_DIR)

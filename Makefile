# Thin front end over CMake: `make`, `make test`, `make demo`, `make install PREFIX=...`,
# `make package` (a Debian package in build/).
BUILD ?= build
PREFIX ?= /usr/local
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# What the demo runs: the six programs, the sample generator and the binimg command (when built).
DEMO_TARGETS = demo_programs

# CMake's own makefiles are sub-makes too; their "Entering directory" lines are noise here.
MAKEFLAGS += --no-print-directory

.PHONY: all build configure test demo install package clean

all: build

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	sh demo/run.sh $(BUILD)/bin demo/out

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) demo/out

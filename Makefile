# Thin front end over CMake: `make`, `make test`, `make demo`, `make install PREFIX=...`,
# `make package` (a Debian package in build/).
#
# `make demo` and `make test` first install the Debian packages the build needs (and, for the
# tests, the peers they compare with) with tools/setup.sh, from debian-packages.txt; SETUP=no
# leaves that step out, and the configuration then leaves out what it cannot find.
BUILD ?= build
PREFIX ?= /usr/local
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# What the demo runs: the six programs, the sample generator and the binimg command (when built).
DEMO_TARGETS = demo_programs

SETUP ?= yes
# What the set-up installs for each command.
DEMO_PACKAGES = build
TEST_PACKAGES = build peers
# The optional parts whose packages the set-up installs: required (ON) after it, so that one
# it could not make findable stops the configuration instead of being left out quietly; AUTO
# without it. CMAKE_FLAGS comes later on the command line and wins.
OPTIONAL_PARTS = PNG TIFF JPEG COMMAND PYTHON
ifeq ($(SETUP),no)
SETUP_PARTS = $(foreach part,$(OPTIONAL_PARTS),-DBINIMG_$(part)=AUTO)
else
SETUP_PARTS = $(foreach part,$(OPTIONAL_PARTS),-DBINIMG_$(part)=ON)
endif
PART_FLAGS ?=

# CMake's own makefiles are sub-makes too; their "Entering directory" lines are noise here.
MAKEFLAGS += --no-print-directory

.PHONY: all build configure test demo install package clean setup-demo setup-test

all: build

setup-demo:
ifneq ($(SETUP),no)
	sh tools/setup.sh $(DEMO_PACKAGES)
endif

setup-test:
ifneq ($(SETUP),no)
	sh tools/setup.sh $(TEST_PACKAGES)
endif

configure:
	cmake -S . -B $(BUILD) $(PART_FLAGS) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: setup-test
	$(MAKE) build PART_FLAGS="$(SETUP_PARTS)"
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: setup-demo
	$(MAKE) configure PART_FLAGS="$(SETUP_PARTS)"
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	sh demo/run.sh $(BUILD)/bin demo/out

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) demo/out

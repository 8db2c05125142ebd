# Set-up and everyday commands. Each target installs the Debian packages it
# needs when they are missing, so a fresh machine needs nothing else.

BUILD     ?= build
GENERATOR ?= Ninja
CMAKE_ARGS ?=

BUILD_DEPS  := cmake ninja-build g++ make pkgconf qt6-base-dev libgl-dev
TEST_DEPS   := $(BUILD_DEPS) libgtest-dev libgmock-dev locales fonts-wqy-microhei xauth xvfb xdotool
RUN_DEPS    := $(BUILD_DEPS) fonts-wqy-microhei
BENCH_DEPS  := $(BUILD_DEPS) libbenchmark-dev gcc time
FUZZ_DEPS   := $(BUILD_DEPS) clang libclang-rt-14-dev
SHOT_DEPS   := $(BUILD_DEPS) fonts-wqy-microhei xvfb xauth imagemagick xdotool

# Installs whichever of the named packages are missing.
define ensure_packages
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  $$SUDO apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

.PHONY: run test build bench fuzz screenshot install-deps clean format check-headers

run:
	$(call ensure_packages,$(RUN_DEPS))
	@$(MAKE) --no-print-directory build
	@./scripts/run-window.sh $(BUILD)

test:
	$(call ensure_packages,$(TEST_DEPS))
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure

build:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -G "$(GENERATOR)" $(CMAKE_ARGS)
	cmake --build $(BUILD)

# Every C/C++ header of /usr/include through the literal-aware conversion and
# gcc -fpreprocessed -E; prints "N passed, N failed".
check-headers:
	$(call ensure_packages,$(TEST_DEPS))
	@$(MAKE) --no-print-directory build
	./tests/headers/check_headers.sh $(BUILD)/tests/headers/literal_convert

bench:
	$(call ensure_packages,$(BENCH_DEPS))
	@test -f build-bench/CMakeCache.txt || cmake -S . -B build-bench -G "$(GENERATOR)" \
	  -DCMAKE_BUILD_TYPE=Release -DMCUCLEAN_BUILD_TESTS=OFF -DMCUCLEAN_BUILD_APP=OFF -DMCUCLEAN_BUILD_BENCH=ON
	cmake --build build-bench
	./bench/run.sh build-bench

fuzz:
	$(call ensure_packages,$(FUZZ_DEPS))
	@test -f build-fuzz/CMakeCache.txt || CXX=clang++ cmake -S . -B build-fuzz -G "$(GENERATOR)" \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMCUCLEAN_BUILD_TESTS=OFF -DMCUCLEAN_BUILD_APP=OFF -DMCUCLEAN_FUZZ=ON
	cmake --build build-fuzz
	./fuzz/run.sh build-fuzz

screenshot:
	$(call ensure_packages,$(SHOT_DEPS))
	@$(MAKE) --no-print-directory build
	./scripts/screenshot.sh $(BUILD) docs/window.png

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-bench build-fuzz

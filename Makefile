# Set-up and everyday commands. Each target installs the Debian packages it
# needs when they are missing, so a fresh machine needs nothing else.

BUILD     ?= build
GENERATOR ?= Ninja
CMAKE_ARGS ?=

BUILD_DEPS  := cmake ninja-build g++ make pkgconf qt6-base-dev qt6-tools-dev qt6-l10n-tools libgl-dev libcli11-dev libtbb-dev \
               libhwy-dev libre2-dev
# The toolchains and sources that tests/real builds (a sample in make test),
# and those only make check-real builds.
REAL_DEPS   := gcc g++ xz-utils sdcc sdcc-libraries mcu8051ide fp-compiler fpc-source-3.2.2 newlib-source \
               lazarus-src nlohmann-json3-dev libfmt-dev libspdlog-dev catch2
TEST_DEPS   := $(BUILD_DEPS) libgtest-dev libgmock-dev locales fonts-wqy-microhei qt6-translations-l10n qt6-wayland \
               xauth xvfb xdotool desktop-file-utils appstream man-db $(REAL_DEPS)
# dpkg-dev unpacks the Debian source packages that check-real fetches.
CHECK_REAL_DEPS := $(TEST_DEPS) castle-game-engine-src fp-units-gfx-3.2.2 libboost-dev dpkg-dev
RUN_DEPS    := $(BUILD_DEPS) fonts-wqy-microhei qt6-translations-l10n qt6-wayland
BENCH_DEPS  := $(BUILD_DEPS) libbenchmark-dev gcc time cloc
FUZZ_DEPS   := $(BUILD_DEPS) clang
SANITIZE_DEPS := $(TEST_DEPS)
SHOT_DEPS   := $(BUILD_DEPS) libgtest-dev libgmock-dev fonts-wqy-microhei qt6-translations-l10n xvfb xauth imagemagick xdotool
PACKAGE_DEPS := $(BUILD_DEPS) lintian dpkg-dev fakeroot file man-db
# 64-bit Windows: Debian's MinGW-w64 cross compiler, the tools that build the
# libraries from Debian's source packages (dpkg-dev, and perl, python3-six and
# unicode-data for RE2's tables), the host's Qt tools for the Windows Qt,
# icoutils for the programs' icon, NSIS and zip for the downloads, and Wine to
# run the tests (with ImageMagick for the window's photograph).
WINDOWS_DEPS := cmake ninja-build make g++-mingw-w64-x86-64-posix dpkg-dev perl python3 python3-six \
                unicode-data qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n nsis zip \
                icoutils wine wine64
WINDOWS_TEST_DEPS := $(WINDOWS_DEPS) imagemagick g++ pkgconf libcli11-dev libtbb-dev libhwy-dev libre2-dev \
                     libgtest-dev libgmock-dev fonts-wqy-microhei xvfb xauth xdotool
# Where the libraries built for Windows are kept, one folder per library and
# version, and reused by every later build.
WINDOWS_CACHE ?= $(HOME)/.cache/mcuclean-windows
# Tests run at once under Wine.
WINDOWS_TEST_JOBS ?= 8
ARM64_DEPS  := cmake ninja-build make crossbuild-essential-arm64 qemu-user libcli11-dev $(REAL_DEPS) \
               libhwy-dev:arm64 libre2-dev:arm64 libtbb-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64

# Installs whichever of the named packages are missing.
define ensure_packages
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  $$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends $$missing; \
	fi
endef

.PHONY: run test test-sanitize test-arm64 windows test-windows build bench fuzz screenshot package check-headers check-real clean \
        format

# The window and the command line only: no test package is needed, and only
# the two programs are built (the "programs" target).
run:
	$(call ensure_packages,$(RUN_DEPS))
	$(call configure,$(BUILD),,-DMCUCLEAN_BUILD_TESTS=OFF)
	cmake --build $(BUILD) --target programs
	@./scripts/run-window.sh $(BUILD)

test:
	$(call ensure_packages,$(TEST_DEPS))
	$(call configure,$(BUILD),-DMCUCLEAN_BUILD_TESTS=ON)
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure

# Configures DIR ($(1)) when it has no build files yet (never configured, or
# a configure that failed), when CMAKE_ARGS asks for something, or when one of
# the project's own settings it must have (-DMCUCLEAN_NAME=VALUE among $(2))
# differs from its cache. A configure run passes $(2) and the settings it
# takes then ($(3)).
define configure
	@need=""; \
	if [ ! -f $(1)/build.ninja ] && [ ! -f $(1)/Makefile ]; then need=yes; fi; \
	if [ -n "$(strip $(CMAKE_ARGS))" ]; then need=yes; fi; \
	for setting in $(filter -DMCUCLEAN_%,$(2)); do \
	  name=$${setting#-D}; value=$${name#*=}; name=$${name%%=*}; \
	  grep -qx "$$name:[A-Z]*=$$value" $(1)/CMakeCache.txt 2>/dev/null || need=yes; \
	done; \
	if [ -n "$$need" ]; then cmake -S . -B $(1) -G "$(GENERATOR)" $(2) $(3) $(CMAKE_ARGS); fi
endef

# The core, the command line and their tests built for aarch64 and run under
# qemu-user. Not part of `make test`.
test-arm64:
	@dpkg --print-foreign-architectures | grep -qx arm64 || { \
	  if [ "$$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  echo "Adding the arm64 architecture"; $$SUDO dpkg --add-architecture arm64; }
	$(call ensure_packages,$(ARM64_DEPS))
	cmake -S . -B build-arm64 -G "$(GENERATOR)" -DMCUCLEAN_BUILD_APP=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake $(CMAKE_ARGS)
	cmake --build build-arm64
	cd build-arm64 && ctest --output-on-failure

# Both programs cross-built for 64-bit Windows in build-windows/, with the
# installer mcuclean-VERSION-win64-setup.exe and mcuclean-VERSION-win64.zip.
# The tests are built too; ctest runs them under Wine, in a prefix of the build's.
windows:
	$(call ensure_packages,$(WINDOWS_DEPS))
	@prefixes=$$(./scripts/windows/build-libraries.sh "$(WINDOWS_CACHE)") && \
	qt=$${prefixes##*;} && \
	runtime=$$(dirname "$$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)") && \
	cmake -S . -B build-windows -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake \
	  -DMCUCLEAN_WINDOWS_PREFIXES="$$prefixes" -DCMAKE_PREFIX_PATH="$$prefixes" \
	  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake \
	  "-DCMAKE_CROSSCOMPILING_EMULATOR=env;MCUCLEAN_WINEPREFIX=$(CURDIR)/build-windows/wine;MCUCLEAN_WINDOWS_DLLS=$$runtime:/usr/x86_64-w64-mingw32/lib:$$qt/bin;$(CURDIR)/scripts/windows/wine-run.sh" \
	  $(CMAKE_ARGS)
	cmake --build build-windows
	./scripts/windows/package.sh build-windows

# Under Wine: the core's, the command line's and the window's suites through
# ctest, each test with a time-out; the command line's POSIX-form suites built
# for this host against the Windows program; the real window driven on a
# virtual X display (docs/window-windows.png); the installer's silent install
# and uninstall in a fresh prefix. Not part of make test.
test-windows:
	$(call ensure_packages,$(WINDOWS_TEST_DEPS))
	@$(MAKE) --no-print-directory windows
	@# One Wine server for the whole run, started on a prefix made beforehand, so
	@# that the tests do not race to make it.
	@# (A server already serving the prefix does as well.)
	WINEPREFIX=$(CURDIR)/build-windows/wine wineserver -p 60 || true
	MCUCLEAN_WINEPREFIX=$(CURDIR)/build-windows/wine MCUCLEAN_WINDOWS_DLLS= \
	  ./scripts/windows/wine-run.sh build-windows/cli/mcuclean-cli.exe --version
	cd build-windows && ctest --output-on-failure --timeout 300 -j $(WINDOWS_TEST_JOBS)
	cmake -S . -B build-windows/host -G "$(GENERATOR)" -DMCUCLEAN_BUILD_APP=OFF \
	  -DMCUCLEAN_CLI_UNDER_TEST=$(CURDIR)/build-windows/tests/cli/mcuclean-cli-emulated
	cmake --build build-windows/host --target cli_tests cli_documented_suffixes_tests cli_limits_tests
	./scripts/windows/test-cli-under-wine.sh build-windows/host
	MCUCLEAN_WINEPREFIX=$(CURDIR)/build-windows/wine MCUCLEAN_WINDOWS_DLLS= \
	  ./scripts/windows/drive-window.sh build-windows/stage/mcuclean-$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)-win64 docs/window-windows.png
	./scripts/windows/check-resources.sh build-windows
	./scripts/windows/check-installer.sh build-windows/mcuclean-$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)-win64-setup.exe

build:
	$(call configure,$(BUILD),)
	cmake --build $(BUILD)

# The core, the command line and their tests under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test-sanitize:
	$(call ensure_packages,$(SANITIZE_DEPS))
	$(call configure,build-sanitize,-DCMAKE_BUILD_TYPE=Debug -DMCUCLEAN_SANITIZE=ON -DMCUCLEAN_BUILD_APP=OFF)
	cmake --build build-sanitize
	cd build-sanitize && ctest --output-on-failure

# Every C/C++ header of /usr/include through the literal-aware conversion and
# gcc -fpreprocessed -E; prints "N passed, N failed".
check-headers:
	$(call ensure_packages,$(TEST_DEPS))
	@$(MAKE) --no-print-directory build
	./tests/headers/check_headers.sh "$(BUILD)/cli/mcuclean-cli --literals --cpp --any-suffix"

# Real firmware and Pascal trees (Debian's sdcc, mcu8051ide, Free Pascal and
# newlib sources, and C and C++ source packages fetched into
# ~/.cache/mcuclean-real) built from their originals and from cleaned copies,
# object for object; prints a table and "N passed, N failed". First the
# sample of sources and headers that must still compile with -Werror once
# converted.
check-real:
	$(call ensure_packages,$(CHECK_REAL_DEPS))
	$(call configure,$(BUILD),)
	cmake --build $(BUILD) --target mcuclean-cli
	./tests/headers/check_compiles.sh "$(BUILD)/cli/mcuclean-cli --literals --cpp --any-suffix" \
	  tests/headers/compile_sample.txt
	./tests/real/fetch_sources.sh
	./tests/real/check_real.sh "$(abspath $(BUILD))/cli/mcuclean-cli"

bench:
	$(call ensure_packages,$(BENCH_DEPS))
	$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DMCUCLEAN_BUILD_TESTS=OFF -DMCUCLEAN_BUILD_APP=OFF -DMCUCLEAN_BUILD_BENCH=ON)
	cmake --build build-bench
	./bench/run.sh build-bench

fuzz:
	$(call ensure_packages,$(FUZZ_DEPS))
	$(call ensure_packages,libclang-rt-$$(clang -dumpversion | cut -d. -f1)-dev)
	$(call configure,build-fuzz,-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMCUCLEAN_BUILD_TESTS=OFF -DMCUCLEAN_BUILD_APP=OFF -DMCUCLEAN_FUZZ=ON)
	cmake --build build-fuzz
	./fuzz/run.sh build-fuzz

screenshot:
	$(call ensure_packages,$(SHOT_DEPS))
	@$(MAKE) --no-print-directory build
	./scripts/screenshot.sh $(BUILD) docs/window.png
	MCUCLEAN_SCREENSHOT_DIR=$(abspath docs) tests/app/project/run_on_x.sh \
	  $(BUILD)/tests/app/project/tst_project_desktop

# The .deb, built with Debian's hardening flags in a folder of its own, then
# checked by lintian, which fails on any error.
package:
	$(call ensure_packages,$(PACKAGE_DEPS))
	@test -f build-package/CMakeCache.txt || { \
	  export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	  CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  cmake -S . -B build-package -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DMCUCLEAN_BUILD_TESTS=OFF; }
	cmake build-package
	cmake --build build-package --target package
	cmake --build build-package --target lint_package

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-bench build-fuzz build-sanitize build-package build-arm64 build-windows

# Set-up, build, run and test on Debian 12. Everything the build needs comes
# from Debian's packages; missing ones are installed with apt-get.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
PACKAGES := cmake make g++ qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev librsvg2-bin libgtest-dev gputils gpsim libxcb1-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test clean install

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The program it starts and the virtual device the README's first tune goes
# to: the tests and benchmarks wait for make test.
run: configure
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop session." >&2; \
	  exit 1; \
	fi
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tunvale tunvale-device
	./$(BUILD_DIR)/bin/tunvale

# The tests also run minicom and picocom, to check that their locks and ours
# agree, and Xvfb, a display to take away from a window.
TEST_PACKAGES := minicom picocom xvfb
test: build
	@$(MAKE) --no-print-directory deps PACKAGES="$(TEST_PACKAGES)"
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD_DIR)

# The Debian package, tunvale_<version>_amd64.deb in the build folder. CPack
# needs dpkg-shlibdeps (dpkg-dev) for the dependencies and file to find the
# programs to hand to it.
.PHONY: deb
DEB_PACKAGES := dpkg-dev file
deb: build
	@$(MAKE) --no-print-directory deps PACKAGES="$(DEB_PACKAGES)"
	cd $(BUILD_DIR) && cpack -G DEB

# Windows, cross-built with MinGW-w64 into build-windows/bin, no Qt: the
# window Tunvale.exe, the command-line downloader tunvale-cli.exe, the
# installer tunvale-<version>-setup.exe (NSIS) and the zip
# tunvale-<version>-windows.zip, both with the device's firmware (gpasm).
# The icon is rendered with rsvg-convert and packed with icotool.
# .ci/windows runs them under Wine.
.PHONY: windows
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_PACKAGES := cmake make g++ g++-mingw-w64-x86-64-posix librsvg2-bin icoutils nsis zip gputils
windows:
	@$(MAKE) --no-print-directory deps PACKAGES="$(WINDOWS_PACKAGES)"
	@# The toolchain counts only when the folder is first configured.
	@[ -f $(WINDOWS_BUILD_DIR)/CMakeCache.txt ] || \
	  cmake -S . -B $(WINDOWS_BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_BUILD_DIR)

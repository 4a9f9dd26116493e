# `make run` and `make test` do all set-up on a fresh Debian machine.
BUILD ?= build
JOBS ?= $(shell nproc)

# Debian packages the build, the tests and the program need.
DEBS = cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev \
       libbenchmark-dev xvfb xauth xdotool x11-apps imagemagick \
       fonts-dejavu-core fonts-liberation2 xdg-utils \
       desktop-file-utils appstream shared-mime-info clang-14 libclang-rt-14-dev \
       pybind11-dev python3-dev python3-numpy python3-distributed python3-pytest

SUDO = $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

# `make sanitize`: the whole project and its whole test suite again, built
# with AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the
# test that made it). Nothing is suppressed: Qt's libraries, as the tests
# and the program use them, give no report.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
               UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# `make fuzz SECONDS=N`: every libFuzzer target of fuzz/ for N seconds, built
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer. What a target
# finds is left in $(FUZZ_BUILD)/findings/<target>/.
FUZZ_BUILD ?= build-fuzz
SECONDS ?= 60
FUZZ_TARGETS = fuzz_structure fuzz_number fuzz_start_line

.PHONY: all deps configure build test run bench clean install sanitize fuzz

# Where `make install` puts the program; DESTDIR stages it elsewhere.
PREFIX ?= /usr/local

all: build

deps:
	@missing=""; for p in $(DEBS); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

run: build
	./$(BUILD)/orbelin

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@# Let a live desktop see the new file type, entry and icon at once.
	@if [ -z "$(DESTDIR)" ]; then \
	  update-mime-database "$(PREFIX)/share/mime" 2>/dev/null || true; \
	  update-desktop-database "$(PREFIX)/share/applications" 2>/dev/null || true; \
	  gtk-update-icon-cache -q -t "$(PREFIX)/share/icons/hicolor" 2>/dev/null || true; \
	fi

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -f "$$b" ] && [ -x "$$b" ] && "$$b"; done; true
	@if [ -d $(BUILD)/python/orbelin ]; then \
	  PYTHONPATH=$(BUILD)/python /usr/bin/python3 bench/python_bench.py $(BUILD)/orbelin-replay; fi

sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
	  -DORBELIN_PYTHON=OFF
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j$(JOBS)

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-14 -DORBELIN_FUZZ=ON \
	  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DORBELIN_PYTHON=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target $(FUZZ_TARGETS)
	@status=0; out=$(abspath $(FUZZ_BUILD)); for t in $(FUZZ_TARGETS); do \
	  mkdir -p $$out/corpus/$$t $$out/findings/$$t; \
	  echo "== $$t: $(SECONDS) s"; \
	  $(SANITIZE_ENV) $$out/fuzz/$$t -max_total_time=$(SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$$out/findings/$$t/ $$out/corpus/$$t $(CURDIR)/fuzz/corpus/$$t || status=1; \
	done; exit $$status

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)

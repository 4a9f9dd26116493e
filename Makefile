# `make run` and `make test` do all set-up on a fresh Debian machine. `make run`
# builds the program alone; `make test` builds everything (tests, benchmarks
# and the fuzz targets' seed replays) and runs the test suite.
BUILD ?= build
JOBS ?= $(shell nproc)

# Debian packages the build, the tests and the program need.
DEBS = cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev \
       libbenchmark-dev xvfb xauth xdotool x11-apps x11-utils imagemagick openbox \
       fonts-dejavu-core fonts-liberation2 xdg-utils \
       desktop-file-utils appstream shared-mime-info gtk-update-icon-cache groff-base \
       clang-14 libclang-rt-14-dev \
       pybind11-dev python3-dev python3-numpy python3-distributed python3-matplotlib python3-pytest \
       python3-pandas python3-nbclient python3-ipykernel ffmpeg \
       slurmctld slurmd slurm-client munge \
       dpkg-dev file lintian hicolor-icon-theme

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
FUZZ_TARGETS = fuzz_structure fuzz_number fuzz_start_line fuzz_run_file fuzz_sweep_folder

.PHONY: all deps configure build programs test run bench clean install uninstall sanitize fuzz

# Where `make install` puts the program; DESTDIR stages it elsewhere.
# `make uninstall` takes the same two.
PREFIX ?= /usr/local
BENCHES = $(basename $(notdir $(wildcard bench/*_bench.cpp)))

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

# Everything: the programs, every test, the benchmarks, the fuzz seed replays.
build: configure
	cmake --build $(BUILD) -j$(JOBS)

# Only what is installed.
programs: configure
	cmake --build $(BUILD) -j$(JOBS) --target installed_programs

# One test more than the cores: a session's waits for a window or a file
# leave room for it (the computing tests run at a lower priority and take
# that room). More tests at once cost more than they gain: measured on two
# cores, four at a time took 195 s and 385 s of CPU, three 179 s and 325 s.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 1 )))

# The ten slowest tests of the run are listed at its end; a failure's status
# is kept.
test: build
	@cd $(BUILD) && status=0 && ctest --output-on-failure -j$(TEST_JOBS) || status=$$?; \
	echo "The ten slowest tests:"; \
	awk '/^[0-9]+\/[0-9]+ Testing: /{name=$$3} /^Test time = /{printf "%8.1f s  %s\n", $$4, name}' \
	  Testing/Temporary/LastTest.log | sort -rn | head -n 10; \
	exit $$status

run: configure
	cmake --build $(BUILD) -j$(JOBS) --target orbelin
	$(abspath $(BUILD))/orbelin

# The desktop's caches of file types, desktop entries and icons, made again
# from what is installed now, so a live desktop sees an install or an
# uninstall at once. Into a DESTDIR only the caches already there are made
# again: a staged tree gets none it did not have.
define refresh_caches
	@share="$(DESTDIR)$(PREFIX)/share"; \
	if [ -z "$(DESTDIR)" ] || [ -f "$$share/mime/mime.cache" ]; then \
	  update-mime-database "$$share/mime" 2>/dev/null || true; fi; \
	if [ -z "$(DESTDIR)" ] || [ -f "$$share/applications/mimeinfo.cache" ]; then \
	  update-desktop-database "$$share/applications" 2>/dev/null || true; fi; \
	if [ -z "$(DESTDIR)" ] || [ -f "$$share/icons/hicolor/icon-theme.cache" ]; then \
	  gtk-update-icon-cache -q -t -f "$$share/icons/hicolor" 2>/dev/null || true; fi
endef

install: programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	$(refresh_caches)

# Removes every file an install with this PREFIX puts in place, under
# DESTDIR, as $(BUILD)/install_manifest.txt lists them (CMake writes it
# without the DESTDIR). A list made for another PREFIX is refused.
uninstall:
	@manifest="$(BUILD)/install_manifest.txt"; \
	if [ ! -f "$$manifest" ]; then \
	  echo "uninstall: $$manifest not found: nothing was installed from $(BUILD)" >&2; exit 1; fi; \
	if grep -qv "^$(PREFIX)/" "$$manifest"; then \
	  echo "uninstall: $$manifest lists files outside $(PREFIX); give the PREFIX of the install" >&2; exit 1; fi; \
	while IFS= read -r file || [ -n "$$file" ]; do \
	  target="$(DESTDIR)$$file"; \
	  if [ -e "$$target" ] || [ -L "$$target" ]; then echo "Removing $$target"; rm -f "$$target" || exit 1; fi; \
	done < "$$manifest"; \
	rmdir "$(DESTDIR)$(PREFIX)/share/doc/orbelin" 2>/dev/null; true
	$(refresh_caches)

# `make package`: the Debian package $(BUILD)/orbelin_<version>-1_amd64.deb of
# what `make install` installs; `sudo apt install ./$(BUILD)/orbelin_*.deb`.
.PHONY: package
package: programs
	cd $(BUILD) && cpack

bench: configure
	cmake --build $(BUILD) -j$(JOBS) --target $(BENCHES) installed_programs
	@for b in $(BENCHES); do "$(BUILD)/bench/$$b" || exit 1; done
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

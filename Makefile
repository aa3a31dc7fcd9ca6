# The two commands that matter on a fresh Debian 12 machine (as root):
#   make run    builds everything and starts the saver
#   make test   builds everything and runs every test
.PHONY: all setup native win64 tsan prefix test check format format-check unit e2e run run-linux preview config dist deb deb-test bench soak fuzz fuzz-build fresh-check web serve-web bench-web clean

NATIVE := build/native
WIN64 := build/win64
PREFIX := build/wineprefix
FUZZ := build/fuzz
TSAN := build/tsan
JOBS ?= 2
# The end-to-end tests need the Python that has Debian's python3-mido: the
# first python3 on the PATH that imports it (a user's own Python may come first).
PYTHON ?= $(shell for p in $$(which -a python3); do $$p -c 'import mido' 2>/dev/null && echo $$p && break; done)

all: win64

setup:
	@bash scripts/setup.sh

native: setup
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON -DQUORVANE_WERROR=ON \
	  $(if $(PYTHON),-DPython3_EXECUTABLE=$(PYTHON)) \
	  -DQUORVANE_WIN64_DIR=$(CURDIR)/$(WIN64) -DQUORVANE_PREFIX=$(CURDIR)/$(PREFIX) >/dev/null
	cmake --build $(NATIVE) -j$(JOBS)

win64: native
	cmake -S . -B $(WIN64) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DQUORVANE_WERROR=ON -DQUORVANE_NATIVE_DIR=$(CURDIR)/$(NATIVE) >/dev/null
	cmake --build $(WIN64) -j$(JOBS)

# The render threads' tests under ThreadSanitizer: the scheduler, renders on
# every thread count, abandoned renders, the explorer's view.
tsan: setup
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_TSAN=ON -DQUORVANE_WERROR=ON \
	  $(if $(PYTHON),-DPython3_EXECUTABLE=$(PYTHON)) >/dev/null
	cmake --build $(TSAN) -j$(JOBS) --target render_threads_test render_state_test
	ctest --test-dir $(TSAN) --output-on-failure -j$(JOBS) -R '^(RenderThreadsTest|PipelineTest|PreviewRenderTest)\.'

prefix: native
	bash scripts/wine_prefix.sh $(PREFIX) $(NATIVE)/palettes.bin

# The package test makes a Release build of its own, so it runs last and alone
# (make deb-test runs only it). make tsan runs the threads' tests on the way.
test: format-check win64 prefix dist fuzz-build web tsan
	ctest --test-dir $(NATIVE) --output-on-failure -j$(JOBS) -LE package
	ctest --test-dir $(FUZZ) --output-on-failure
	ctest --test-dir $(NATIVE) --output-on-failure -L package

# The edit-test loop: the native tree and its unit tests, in a few minutes.
check: native
	ctest --test-dir $(NATIVE) --output-on-failure -j$(JOBS) -L unit

# Every C++ file in the house's format (.clang-format); make format rewrites them.
CXX_SOURCES = $(shell git ls-files '*.cpp' '*.h' '*.inc' 2>/dev/null)
format-check: setup
	@clang-format --dry-run -Werror $(CXX_SOURCES) && \
	  echo "format-check: $(words $(CXX_SOURCES)) C++ files, all in the format of .clang-format"

format:
	clang-format -i $(CXX_SOURCES)

unit: native
	ctest --test-dir $(NATIVE) --output-on-failure -j$(JOBS) -L unit

e2e: win64 prefix dist web
	ctest --test-dir $(NATIVE) --output-on-failure -j$(JOBS) -L e2e

run: win64 prefix
	bash scripts/run.sh

# The native Linux saver, full screen on $DISPLAY or on a virtual screen with a
# screenshot; make run-linux MODE=window for its resizable window.
MODE ?= saver
run-linux: native
	bash scripts/run_linux.sh $(MODE)

# The saver's preview inside a small parent window.
preview: win64 prefix
	bash scripts/run.sh preview

# The configuration dialog.
config: win64 prefix
	bash scripts/run.sh config

# The installer and a zip for Windows users, in build/dist.
dist: win64
	bash scripts/dist.sh $(NATIVE) $(WIN64)

# The Debian package, build/deb/quorvane_<version>_amd64.deb, from a Release
# build in build/deb-build.
deb: setup
	JOBS=$(JOBS) bash scripts/deb.sh

# Builds the package and checks it (lintian, its files, its Depends).
deb-test: setup
	JOBS=$(JOBS) QUORVANE_SOURCE_DIR=$(CURDIR) python3 tests/linux/test_deb_package.py

# The benchmarks' build does not stop on warnings: GCC 12 at -O3 reports false
# -Wrestrict overlaps in std::string code, which the checked builds never see.
bench: setup
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BENCH=ON \
	  -DQUORVANE_TESTS=OFF -DQUORVANE_WERROR=OFF >/dev/null
	cmake --build build/bench -j$(JOBS) --target quorvane_bench quorvane_video_bench quorvane_cli_bench \
	  quorvane_png_bench quorvane_threads_bench
	build/bench/bench/quorvane_bench
	build/bench/bench/quorvane_cli_bench
	build/bench/bench/quorvane_threads_bench
	build/bench/bench/quorvane_video_bench
	build/bench/bench/quorvane_png_bench

# A long run of the saver and the dialog under wine, counting what each holds:
# make soak MINUTES=30 (make test runs a short one).
MINUTES ?= 30

soak: win64 prefix
	QUORVANE_SOAK_MINUTES=$(MINUTES) QUORVANE_NATIVE_DIR=$(CURDIR)/$(NATIVE) \
	  QUORVANE_WIN64_DIR=$(CURDIR)/$(WIN64) QUORVANE_SOURCE_DIR=$(CURDIR) \
	  QUORVANE_PREFIX=$(CURDIR)/$(PREFIX) python3 tests/e2e/test_soak.py

# Fuzz targets (clang's libFuzzer) of every reader of outside input; make test
# runs each for a few seconds, make fuzz for FUZZ_SECONDS each.
FUZZ_SECONDS ?= 600

fuzz-build: setup
	cmake -S fuzz -B $(FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(FUZZ) -j$(JOBS)

fuzz: fuzz-build
	bash scripts/fuzz.sh $(FUZZ) $(FUZZ_SECONDS) \
	  $$(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$$//')

# The two commands above on a new machine: a fresh Debian 12 root (debootstrap,
# which it installs when missing), a clone of this checkout's HEAD, make run and
# make test as root, and the Linux saver's tests as a user. It takes long: see
# scripts/fresh_check.sh for running it in the background and where its log is.
fresh-check:
	bash scripts/fresh_check.sh

# The browser face: the page in build/web (Emscripten, the palette file of the
# native build, the npm packages of web/package-lock.json).
WEB := build/web
web: setup
	@test -f $(NATIVE)/CMakeCache.txt || $(MAKE) native
	cmake --build $(NATIVE) -j$(JOBS) --target palettes quorvane
	JOBS=$(JOBS) bash web/build.sh $(NATIVE) $(WEB)

# Serves the page on this machine (cross-origin isolated); PORT=0 takes any free port.
PORT ?= 8028
serve-web: web
	python3 web/serve.py $(WEB) --port $(PORT)

# The page's goals beside the native tool's figures, in one run.
bench-web: web
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BENCH=ON \
	  -DQUORVANE_TESTS=OFF -DQUORVANE_WERROR=OFF >/dev/null
	cmake --build build/bench -j$(JOBS) --target quorvane
	node web/bench.js build/bench/quorvane $(WEB) $(if $(ONLY),--only $(ONLY))

clean:
	rm -rf build

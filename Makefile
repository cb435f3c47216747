# Entry points: `make test` (set-up, build, every test tier), `make demo` and `make dist`.
.PHONY: all deps programs build lint test e2e-loaded bench fuzz soak demo dist screenshots clean

# Runs of each fuzz target under `make fuzz`.
FUZZ_RUNS ?= 10000000
FUZZ_TARGETS = fuzz_poll_cycle fuzz_frame_reader fuzz_config_startup fuzz_civsim_parsing

all: build

deps:
	./scripts/setup-deps

# The native tree (core, unit tests, civsim) and the windows tree (PCat.exe,
# its test programs, the release zip): what the Wine runs need.
programs: deps
	cmake --preset native
	cmake --build --preset native
	cmake --preset windows
	cmake --build --preset windows

build: programs
	cmake --preset native-asan
	cmake --build --preset native-asan
	cmake --preset fuzz
	cmake --build --preset fuzz

# The layout of the C++ and Python files and flake8's checks (scripts/lint; --fix mends the layout).
lint: deps
	./scripts/lint

test: lint build
	ctest --preset native-asan
	ctest --preset fuzz
	ctest --preset native

# The end-to-end tier RUNS times in a row with every core kept busy (scripts/e2e_loaded.py;
# E2E_LOAD=--plain for runs without the load).
RUNS ?= 3
E2E_LOAD ?=
e2e-loaded: programs
	python3 scripts/e2e_loaded.py --runs $(RUNS) $(E2E_LOAD)

# The core's benchmarks, then PCat.exe under Wine beside its floor (scripts/bench_wine.py).
bench: programs
	./build/native/tests/pcat_bench
	python3 scripts/bench_wine.py

# Only what the demo runs: civsim and PCat.exe.
demo: deps
	cmake --preset native
	cmake --build --preset native --target civsim
	cmake --preset windows
	cmake --build --preset windows --target PCat
	./scripts/demo

# The release zip build/dist/PCat-<version>-win64.zip: PCat.exe and README.txt.
dist: deps
	cmake --preset windows
	cmake --build --preset windows --target dist

# Each fuzz target for FUZZ_RUNS runs, growing its corpus under build/fuzz;
# ends with a table of runs, coverage and crashes per target.
fuzz: build
	tests/fuzz/run-fuzz.sh --runs $(FUZZ_RUNS) $(addprefix build/fuzz/tests/fuzz/,$(FUZZ_TARGETS))

# PCat.exe under Wine against a paced civsim for CYCLES poll cycles (about
# 160 ms each), with PROFILE "faults" (faults on a schedule) or "day" (a day at
# a station: short dropouts, lost replies); prints handles, memory and updates.
CYCLES ?= 30000
PROFILE ?= faults
soak: programs
	python3 tests/soak/run_soak.py --cycles $(CYCLES) --profile $(PROFILE) --exe build/windows/PCat.exe \
	  --driver build/windows/tests/e2e/ui_driver.exe --civsim build/native/tools/civsim/civsim \
	  --artifacts build/soak-artifacts

# The README's pictures under docs/, from end-to-end scenarios (scripts/docs_screenshots.py).
screenshots: programs
	python3 scripts/docs_screenshots.py

clean:
	rm -rf build

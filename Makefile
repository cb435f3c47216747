# Entry points: `make test` (set-up, build, every test tier) and `make demo`.
.PHONY: all deps build test bench soak demo clean

all: build

deps:
	./scripts/setup-deps

build: deps
	cmake --preset native
	cmake --build --preset native
	cmake --preset native-asan
	cmake --build --preset native-asan
	cmake --preset windows
	cmake --build --preset windows

test: build
	ctest --preset native-asan
	ctest --preset native

bench: build
	./build/native/tests/pcat_bench

# PCat.exe under Wine against a paced civsim with faults on a schedule, for
# CYCLES poll cycles (about 150 ms each); prints handles, memory and updates.
CYCLES ?= 30000
soak: build
	python3 tests/soak/run_soak.py --cycles $(CYCLES) --exe build/windows/PCat.exe \
	  --driver build/windows/tests/e2e/ui_driver.exe --civsim build/native/tools/civsim/civsim \
	  --artifacts build/soak-artifacts

clean:
	rm -rf build

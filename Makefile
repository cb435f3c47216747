# Entry points: `make test` (set-up, build, every test tier) and `make demo`.
.PHONY: all deps build test bench demo clean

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

# The core's benchmarks, then PCat.exe under Wine beside its floor (scripts/bench_wine.py).
bench: deps
	cmake --preset native
	cmake --build --preset native
	cmake --preset windows
	cmake --build --preset windows
	./build/native/tests/pcat_bench
	python3 scripts/bench_wine.py

# Only what the demo runs: civsim and PCat.exe.
demo: deps
	cmake --preset native
	cmake --build --preset native --target civsim
	cmake --preset windows
	cmake --build --preset windows --target PCat
	./scripts/demo

clean:
	rm -rf build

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

bench: build
	./build/native/tests/pcat_bench

clean:
	rm -rf build

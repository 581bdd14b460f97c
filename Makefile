# Plenora: `make run` starts the application, `make test` builds and runs every test.
JOBS ?= $(shell nproc)

.PHONY: all run test bench bootstrap release clean

all: release

bootstrap:
	@scripts/bootstrap

release: bootstrap
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target plenora

run: release
	@build/release/bin/plenora $(ARGS)

test: bootstrap
	@cmake --preset test >/dev/null
	@cmake --build --preset test -j $(JOBS)
	@ctest --preset test -j $(JOBS)

bench: bootstrap
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target benchmarks
	@for b in build/release/bench/*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  echo "== $$b"; scripts/with-display "$$b" --benchmark_min_time=0.05 || exit 1; \
	done

clean:
	rm -rf build

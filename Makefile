# Set-up and the main jobs. `make test` installs what is missing, builds under build/ and runs
# the whole suite through CTest.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES = cmake g++ make pkg-config libxml2-dev libboost-dev libboost-filesystem-dev libboost-system-dev \
           libsqlite3-dev sqlite3 libgtest-dev libgmock-dev libbenchmark-dev libutf8proc-dev \
           libpq-dev postgresql
SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps configure build test demo demo-server bench docs fuzz clean

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The tests' runs of the tool keep their search indexes in the build folder, not in the user's cache.
test: build
	cd $(BUILD) && XDG_CACHE_HOME=$(abspath $(BUILD))/test-cache ctest --output-on-failure -j $(JOBS)

# The demo: the reference host lists and searches the demo central library that the build made.
DEMO_DIR = $(abspath $(BUILD))/demo/library
FFSEARCH = $(abspath $(BUILD))/tools/ffsearch/ffsearch

# Only the tool and the demo library are built, not the test suite.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target ffsearch_tool ffs_demo_library
	@echo '== ffsearch list --library Demo.clb'
	@cd $(DEMO_DIR) && $(FFSEARCH) list --library Demo.clb
	@echo
	@echo '== ffsearch search --library Demo.clb 10k'
	@cd $(DEMO_DIR) && $(FFSEARCH) search --library Demo.clb 10k
	@echo
	@echo '== ffsearch search --library Demo.clb --config DataSources.xml nand gate'
	@cd $(DEMO_DIR) && $(FFSEARCH) search --library Demo.clb --config DataSources.xml nand gate

# The same searches on a library copied onto a throw-away PostgreSQL server that the script starts
# and stops (demo/demo-server.sh).
demo-server: configure
	cmake --build $(BUILD) -j $(JOBS) --target ffsearch_tool ffs_demo_library
	@bash demo/demo-server.sh $(BUILD)

# The benchmarks: every ffs_bench_* binary runs once per size and writes JSON beside itself; one table
# pairs system and anchor. Three repetitions of each, system and anchor in random order, so that a
# spell of load on the machine falls on both and the medians stay comparable.
bench: PACKAGES += python3
bench: deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DFFS_BUILD_TESTS=OFF -DFFS_BUILD_BENCH=ON $(CMAKE_ARGS)
	cmake --build $(BUILD)-bench -j $(JOBS)
	@rm -f $(BUILD)-bench/bench/*.json
	@for b in $(BUILD)-bench/bench/ffs_bench_*; do \
	  [ -x $$b ] || continue; \
	  for size in $$($$b --benchmark_list_tests | cut -d/ -f3 | sort -un); do \
	    $$b --benchmark_filter="/$$size(/|$$)" --benchmark_repetitions=3 \
	      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
	      --benchmark_out=$$b.$$size.json --benchmark_out_format=json || exit 1; done; done
	@echo; python3 bench/bench_table.py $(BUILD)-bench/bench/ffs_bench_*.json

# The API reference of the public headers and the documents, under $(BUILD)/docs/html. Fails on any
# doxygen warning, an undocumented public member among them, on a macro or free function that the
# reference lacks, and on a link that leads nowhere (cmake/check_docs.py).
docs: configure
	@$(MAKE) --no-print-directory deps PACKAGES="doxygen python3"
	rm -rf $(BUILD)/docs && mkdir -p $(BUILD)/docs
	FFS_DOC_VERSION="$$(sed -n 's/^#define FFSEARCH_VERSION_STRING "\(.*\)"/\1/p' host/Version.h)" \
	FFS_DOC_OUTPUT=$(BUILD)/docs \
	FFS_DOC_INPUT="README.md docs $$(tr '\n' ' ' < $(BUILD)/public-headers.txt)" doxygen Doxyfile
	@if [ -s $(BUILD)/docs/warnings.log ]; then cat $(BUILD)/docs/warnings.log; exit 1; fi
	python3 cmake/check_docs.py $(BUILD)/docs/html $(BUILD)/public-headers.txt
	@echo "API reference: $(BUILD)/docs/html/index.html"

# Fuzzing: builds the libFuzzer targets with clang++ under AddressSanitizer and UBSan in
# $(BUILD)-fuzz and runs each for FUZZ_SECONDS (FUZZ_TARGETS picks some). New inputs go to
# $(BUILD)-fuzz/corpus/<target>; a failing input lands in $(BUILD)-fuzz/artifacts/<target>/ and
# stops the run: keep it in fuzz/regressions/<target>/.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= symbol_file configuration_file place_info multi_value central_library parts_database search_database
FUZZ_BUILD = $(BUILD)-fuzz

fuzz: deps
	@dpkg -s clang >/dev/null 2>&1 || $(SUDO) apt-get install -y -qq clang
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFFS_BUILD_TESTS=OFF \
	  -DFFS_BUILD_FUZZ=ON -DFFS_SANITIZE='address;undefined' $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/artifacts/$$t fuzz/regressions/$$t; \
	  echo "== fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz/ffs_fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t/ \
	    $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/fuzz/seeds/$$t fuzz/regressions/$$t || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(BUILD)-*

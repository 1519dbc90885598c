# The two README commands: `make demo` runs caplume on the example profiles,
# `make test` runs the whole test suite. Both install what they need first.
BUILD ?= build
SAN_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
# CI treats warnings in our own code as errors, so none creep back in.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: all setup build build-tool layer minimum demo test test-sanitize format-check goldens bench fuzz clean

all: build

setup:
	@scripts/setup

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAPLUME_WERROR=$(WERROR)

# Everything: the tool, the test programs and the benchmarks.
build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The device-simulation layer: build/layer/libVkLayer_tavrune_profiles.so
# beside its manifest VkLayer_tavrune_profiles.json.
layer: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target VkLayer_tavrune_profiles

# The tool alone (the demo also builds the layer; its library demo is compiled by the
# demo itself), so a newcomer sees it work without waiting for the tests.
build-tool: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target caplume

# The minimum device profiles of Vulkan 1.1 to 1.4 (examples/minimum/), made
# again from their seeds by the required-capabilities pull; the tests check
# that the shipped files are what this makes.
minimum: build-tool
	scripts/make_minimum $(BUILD)/caplume examples/minimum

demo: build-tool layer
	@echo "== caplume version"
	@$(BUILD)/caplume version
	@echo "== caplume summary -i examples/"
	@$(BUILD)/caplume summary -i examples/
	@echo "== caplume schema -o $(BUILD)/demo/profiles-0.8.2-363.json"
	@$(BUILD)/caplume schema -o $(BUILD)/demo/profiles-0.8.2-363.json --verbose
	@echo "== caplume validate -i examples/ -s $(BUILD)/demo/profiles-0.8.2-363.json"
	@$(BUILD)/caplume validate -i examples/ -s $(BUILD)/demo/profiles-0.8.2-363.json --verbose
	@echo "== caplume transform -i examples/ -o $(BUILD)/demo/transformed/"
	@$(BUILD)/caplume transform -i examples/ -o $(BUILD)/demo/transformed/ --verbose
	@echo "== caplume transform -i examples/ -o $(BUILD)/demo/pulled/ --pull required-capabilities"
	@$(BUILD)/caplume transform -i examples/ -o $(BUILD)/demo/pulled/ --pull required-capabilities --verbose
	@echo "== caplume transform -i examples/ -o $(BUILD)/demo/pipeline/ --pull required-capabilities aliases --strip duplication helper-values --consolidate --sort"
	@$(BUILD)/caplume transform -i examples/ -o $(BUILD)/demo/pipeline/ --pull required-capabilities aliases --strip duplication helper-values --consolidate --sort --verbose
	@echo "== caplume validate -i $(BUILD)/demo/pipeline/ -s $(BUILD)/demo/profiles-0.8.2-363.json"
	@$(BUILD)/caplume validate -i $(BUILD)/demo/pipeline/ -s $(BUILD)/demo/profiles-0.8.2-363.json --verbose
	@echo "== caplume summary -i $(BUILD)/demo/pulled/"
	@$(BUILD)/caplume summary -i $(BUILD)/demo/pulled/
	@echo "== caplume validate -i $(BUILD)/demo/pulled/ -s $(BUILD)/demo/profiles-0.8.2-363.json"
	@$(BUILD)/caplume validate -i $(BUILD)/demo/pulled/ -s $(BUILD)/demo/profiles-0.8.2-363.json --verbose
	@echo "== caplume combine -i examples/ -o $(BUILD)/demo/combined.json --mode union"
	@$(BUILD)/caplume combine -i examples/ -o $(BUILD)/demo/combined.json --mode union \
		--profile-name VP_TAVRUNE_everything --verbose
	@echo "== caplume graph -i examples/graph/demo_pipeline.json (writes under build/demo/graph/)"
	@$(BUILD)/caplume graph -i examples/graph/demo_pipeline.json -r $(BUILD)/share/caplume/registry/vk.xml --verbose
	@echo "== caplume library -i examples/ -o $(BUILD)/demo/library/vulkan"
	@mkdir -p $(BUILD)/demo/library/vulkan
	@$(BUILD)/caplume library -i examples/ -o $(BUILD)/demo/library/vulkan --verbose
	@echo "== examples/library_demo.cpp built against it and run on lavapipe"
	@g++ -std=c++17 -Wall -Wextra -Werror -I third_party/vulkan/usr/include -I $(BUILD)/demo/library \
		examples/library_demo.cpp -o $(BUILD)/demo/library_demo -lvulkan
	@VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.json VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.json \
		$(BUILD)/demo/library_demo
	@echo "== caplume doc -i examples/ -o $(BUILD)/demo/profiles.md"
	@$(BUILD)/caplume doc -i examples/ -o $(BUILD)/demo/profiles.md --verbose
	@sed -n '/^## Vulkan Profiles List/,/^## Vulkan Profiles Extensions/p' $(BUILD)/demo/profiles.md
	@echo "== the profiles layer on lavapipe: vulkaninfo with VP_TAVRUNE_mobile_2024 (examples/vp_tavrune_mobile.json)"
	@export VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.json VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.json \
		XDG_RUNTIME_DIR=$$(mktemp -d) && \
	vulkaninfo > $(BUILD)/demo/vulkaninfo-native.txt 2>/dev/null && \
	VK_LAYER_PATH=$(BUILD)/layer VK_INSTANCE_LAYERS=VK_LAYER_TAVRUNE_profiles \
		VK_TAVRUNE_PROFILES_PROFILE_FILE=examples/vp_tavrune_mobile.json \
		VK_TAVRUNE_PROFILES_PROFILE_NAME=VP_TAVRUNE_mobile_2024 \
		VK_TAVRUNE_PROFILES_SIMULATE_CAPABILITIES=SIMULATE_PROPERTIES_BIT \
		vulkaninfo > $(BUILD)/demo/vulkaninfo-simulated.txt 2>/dev/null && \
	rm -rf "$$XDG_RUNTIME_DIR" && \
	printf '  %-32s %10s %10s\n' limit native simulated && \
	for l in maxImageDimension2D maxPerStageDescriptorSamplers maxComputeSharedMemorySize maxSamplerAnisotropy; do \
		printf '  %-32s %10s %10s\n' $$l \
			"$$(sed -n "s/^[[:space:]]*$$l *= *//p" $(BUILD)/demo/vulkaninfo-native.txt | head -n 1)" \
			"$$(sed -n "s/^[[:space:]]*$$l *= *//p" $(BUILD)/demo/vulkaninfo-simulated.txt | head -n 1)"; \
	done
	@echo "== the profiles layer on lavapipe: vulkaninfo on the minimum Vulkan 1.3 device (examples/minimum/vp_tavrune_minimum_1_3.json)"
	@export VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.json VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.json \
		XDG_RUNTIME_DIR=$$(mktemp -d) && \
	VK_LAYER_PATH=$(BUILD)/layer VK_INSTANCE_LAYERS=VK_LAYER_TAVRUNE_profiles \
		VK_TAVRUNE_PROFILES_PROFILE_FILE=examples/minimum/vp_tavrune_minimum_1_3.json \
		VK_TAVRUNE_PROFILES_PROFILE_NAME=VP_TAVRUNE_minimum_1_3 \
		VK_TAVRUNE_PROFILES_SIMULATE_CAPABILITIES=SIMULATE_API_VERSION_BIT,SIMULATE_PROPERTIES_BIT,SIMULATE_FEATURES_BIT \
		vulkaninfo > $(BUILD)/demo/vulkaninfo-minimum-1.3.txt 2>/dev/null && \
	rm -rf "$$XDG_RUNTIME_DIR" && \
	printf '  %-32s %10s %10s\n' value native minimum && \
	for l in apiVersion maxImageDimension2D maxBoundDescriptorSets maxComputeSharedMemorySize geometryShader shaderFloat64; do \
		printf '  %-32s %10s %10s\n' $$l \
			"$$(sed -n "s/^[[:space:]]*$$l *= *\([^ ]*\).*/\1/p" $(BUILD)/demo/vulkaninfo-native.txt | head -n 1)" \
			"$$(sed -n "s/^[[:space:]]*$$l *= *\([^ ]*\).*/\1/p" $(BUILD)/demo/vulkaninfo-minimum-1.3.txt | head -n 1)"; \
	done

test: build
	$(MAKE) format-check
	cd $(BUILD) && ctest --no-tests=error --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitize

# Every C++ source of ours (not templates or generated goldens) must be as clang-format
# (the root .clang-format) writes it, so formatting never shows up in a review.
format-check: setup
	@bad=$$(git ls-files -- '*.cpp' '*.h' '*.hpp' ':!:*/templates/*' ':!:testdata/*' | while read -r f; do \
		clang-format --dry-run -Werror "$$f" >/dev/null 2>&1 || echo "$$f"; done); \
	if [ -n "$$bad" ]; then echo "Not clang-formatted (run clang-format -i on them):"; echo "$$bad"; exit 1; fi

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (the tests that compile and run generated code on lavapipe, and the
# benchmarks, only in the normal build).
test-sanitize: setup
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCAPLUME_SANITIZE=ON -DCAPLUME_BUILD_BENCH=OFF
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --no-tests=error --output-on-failure -j $(JOBS)

# Rewrites the golden files of the generator tests (testdata/golden/) from
# the current output; review the diff before committing it.
goldens: build
	@for t in $(BUILD)/caplume_gen*_tests; do [ -x "$$t" ] || continue; \
		CAPLUME_UPDATE_GOLDENS=1 "$$t" --gtest_brief=1 || exit 1; done
	@git status --short -- testdata/golden

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

# libFuzzer targets under AddressSanitizer and UndefinedBehaviorSanitizer:
# every src/<folder>/<target>_fuzz.cpp (also src/gen/<generator>/), built by
# the main CMake project with -DCAPLUME_FUZZ=ON (clang), and layer_loader_fuzz
# (testdata/layer/loader_fuzz.cpp: the profiles layer's profile loader, its
# source generated by the normal build's caplume), each run FUZZ_SECONDS
# from its committed seeds (testdata/fuzz/<target>/, if any) plus a scratch
# corpus in $(FUZZ_BUILD). Any crash,
# sanitizer report or input taking over 10 s fails the run; the input is left
# in $(FUZZ_BUILD).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= $(sort $(notdir $(basename $(wildcard src/*/*_fuzz.cpp src/*/*/*_fuzz.cpp))) layer_loader_fuzz)
fuzz: setup build-tool
	@# A build folder configured from another source folder (the former fuzz/ project) starts afresh.
	@if [ -f $(FUZZ_BUILD)/CMakeCache.txt ] && ! grep -qx 'CMAKE_HOME_DIRECTORY:INTERNAL=$(CURDIR)' $(FUZZ_BUILD)/CMakeCache.txt; then \
		rm -rf $(FUZZ_BUILD)/CMakeCache.txt $(FUZZ_BUILD)/CMakeFiles; fi
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCAPLUME_FUZZ=ON \
		-DCAPLUME_LAYER_GENERATOR=$(CURDIR)/$(BUILD)/caplume
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
		echo "== $$t ($(FUZZ_SECONDS) s)"; \
		mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings/$$t || exit 1; \
		seeds=testdata/fuzz/$$t; [ -d "$$seeds" ] || seeds=; \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		$(FUZZ_BUILD)/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
			-artifact_prefix=$(FUZZ_BUILD)/findings/$$t/ \
			$(FUZZ_BUILD)/corpus/$$t $$seeds || { echo "FINDING in $$t: see $(FUZZ_BUILD)/findings/$$t/"; exit 1; }; \
	done

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)

# Fuzz targets. Each target is one source defining LLVMFuzzerTestOneInput over
# the parser it drives, with a seed corpus in the tree:
#   vantor_add_fuzzer(NAME SOURCES… LIBRARIES… CORPUS <folder>)
# gives
#   <NAME>_replay and the test <NAME>_corpus_replay, which run every seed once
#     through the target with any compiler, on every build with tests;
#   <NAME>, the libFuzzer program, when VANTOR_BUILD_FUZZERS is on (Clang).
# Every fuzzer is listed in <build>/fuzzers.txt as "<name> <program> <corpus>"
# for scripts/fuzz, and the target `fuzzers` builds them all.

if(VANTOR_BUILD_FUZZERS)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The whole fuzz build is instrumented, so coverage reaches into every
    # library a target drives; undefined behaviour stops the run like a crash.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    add_custom_target(fuzzers)
  else()
    message(WARNING "the fuzz targets need Clang (configure with CXX=clang++-14); not built")
  endif()
endif()

function(vantor_add_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CORPUS" "SOURCES;LIBRARIES")
  if(VANTOR_BUILD_TESTS)
    add_executable(${name}_replay ${arg_SOURCES})
    target_link_libraries(${name}_replay PRIVATE ${arg_LIBRARIES} Vantor::FuzzSupport Vantor::FuzzReplayMain)
    add_test(NAME ${name}_corpus_replay COMMAND ${name}_replay ${arg_CORPUS})
  endif()
  if(VANTOR_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} Vantor::FuzzSupport)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${name})
    set_property(GLOBAL APPEND PROPERTY VANTOR_FUZZERS "${name} $<TARGET_FILE:${name}> ${arg_CORPUS}")
  endif()
endfunction()

# Called once at the end of the top-level list file.
function(vantor_write_fuzzer_list)
  get_property(list GLOBAL PROPERTY VANTOR_FUZZERS)
  if(list)
    list(JOIN list "\n" text)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${text}\n")
  endif()
endfunction()

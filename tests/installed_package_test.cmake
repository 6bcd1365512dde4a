# Installs the build tree into a fresh prefix, runs the installed program on the installed
# example (which must give the reference run reference-h2 byte for byte), then configures,
# builds and runs tests/consumer/ against the installed package: its two programs print
# the shrink rate of that run.
# cmake -P, with BUILD_DIR, SOURCE_DIR, WORK_DIR (emptied first), CONFIG, GENERATOR,
# MAKE_PROGRAM, CXX_COMPILER, CXX_FLAGS, WARNING_AS_ERROR and the install folders BINDIR,
# INCLUDEDIR, LIBDIR and DOCDIR (relative to the prefix).
cmake_minimum_required(VERSION 3.25)

function(run)  # run(COMMAND...): runs it, fails on a nonzero status
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGV}\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(config_args)
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})

set(example ${prefix}/${DOCDIR}/examples/evap_input.dat)
foreach(file ${BINDIR}/dravenkoltar ${BINDIR}/dravenkoltar-sweep
             ${INCLUDEDIR}/dravenkoltar/run/evaluation.h ${INCLUDEDIR}/dravenkoltar/core/run_record.h
             ${LIBDIR}/cmake/dravenkoltar/dravenkoltarConfig.cmake
             ${LIBDIR}/cmake/dravenkoltar/dravenkoltarConfigVersion.cmake
             ${DOCDIR}/README.md ${DOCDIR}/outputs.md ${DOCDIR}/examples/evap_input.dat
             ${DOCDIR}/examples/sweep.sbatch)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${prefix}/${file}")
  endif()
endforeach()

# Every installed header's includes of the project's own headers resolve in the installed
# tree, the layers' subfolders (evolve/ode/, evolve/table/) included; a program's own
# headers (evolve/program/) are not installed, so no installed header may name one.
set(include_root ${prefix}/${INCLUDEDIR}/dravenkoltar)
if(EXISTS ${include_root}/evolve/program)
  message(FATAL_ERROR "installed: ${include_root}/evolve/program, dravenkoltar-evolve's own headers")
endif()
file(GLOB_RECURSE installed_headers RELATIVE ${include_root} ${include_root}/*.h)
list(LENGTH installed_headers header_count)
if(header_count EQUAL 0)
  message(FATAL_ERROR "no header installed under ${include_root}")
endif()
foreach(header ${installed_headers})
  file(STRINGS ${include_root}/${header} includes REGEX "^#include \"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT EXISTS ${include_root}/${included})
      message(FATAL_ERROR "${include_root}/${header} includes \"${included}\", which is not installed")
    endif()
  endforeach()
endforeach()

# The example input is the state of the reference run reference-h2: the installed program
# gives that run's console and files, byte for byte.
set(reference ${SOURCE_DIR}/tests/reference/reference-h2)
set(run_dir ${WORK_DIR}/example-run)
file(MAKE_DIRECTORY ${run_dir})
file(COPY ${example} DESTINATION ${run_dir})
execute_process(COMMAND ${prefix}/${BINDIR}/dravenkoltar WORKING_DIRECTORY ${run_dir}
                RESULT_VARIABLE status OUTPUT_FILE ${run_dir}/stdout.txt)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed program on the installed example: status ${status}")
endif()
file(GLOB reference_files RELATIVE ${reference} ${reference}/*)
list(REMOVE_ITEM reference_files evap_input.dat)
list(LENGTH reference_files count)
if(NOT count EQUAL 13)  # the console, evap_output.dat and the eleven ablateinput files
  message(FATAL_ERROR "${reference} holds ${count} result files, not 13")
endif()
foreach(file ${reference_files})
  run(${CMAKE_COMMAND} -E compare_files ${run_dir}/${file} ${reference}/${file})
endforeach()
# Its shrink rate as the console prints it, "1.055835131568711E-005", is what the
# consumer prints with printf's %.15E, "1.055835131568711E-05".
file(STRINGS ${reference}/stdout.txt drdt_line REGEX "^ dr/dt = ")
if(NOT drdt_line MATCHES "^ dr/dt = +([0-9]\\.[0-9]+)E([-+])0*([0-9][0-9]) cm/s$")
  message(FATAL_ERROR "no shrink rate in ${reference}/stdout.txt: ${drdt_line}")
endif()
set(expected "dr/dt = ${CMAKE_MATCH_1}E${CMAKE_MATCH_2}${CMAKE_MATCH_3} cm/s\n")

# The consumer, built as the tests are (compiler, build type, flags: in a sanitizer build
# the layers are instrumented and the consumer is built and run with the same sanitizers).
set(consumer ${WORK_DIR}/consumer)
set(generator_args -G ${GENERATOR})
if(MAKE_PROGRAM)
  list(APPEND generator_args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
if(NOT CONFIG)
  set(CONFIG Release)
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${consumer} ${generator_args}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_COMPILE_WARNING_AS_ERROR=${WARNING_AS_ERROR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
# The package found must be the one just installed.
file(STRINGS ${consumer}/CMakeCache.txt found REGEX "^dravenkoltar_DIR:")
if(NOT found STREQUAL "dravenkoltar_DIR:PATH=${prefix}/${LIBDIR}/cmake/dravenkoltar")
  message(FATAL_ERROR "the consumer found another package: ${found}")
endif()
run(${CMAKE_COMMAND} --build ${consumer} --config ${CONFIG})

foreach(program shrink_rate shrink_rate_shared)
  file(GLOB_RECURSE exe ${consumer}/${program} ${consumer}/${program}.exe)
  execute_process(COMMAND ${exe} ${example} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "${program}: status ${status}, output \"${out}\", stderr \"${err}\"")
  endif()
endforeach()
message(STATUS "the consumer built and ran against ${prefix}")
